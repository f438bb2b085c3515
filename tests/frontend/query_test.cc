// The typed state queries: every name of the table writes exactly its count,
// the conversions between source kinds and result types, the values a setter
// leaves, and the errors that write nothing.
#include <cmath>
#include <cstring>
#include <vector>
#include "context_fixture.h"
#include "oglnt/frontend/glget.h"

namespace {
// Exercises state queries on one current context, calling its procedures through gl() with gc
// passed explicitly, so a setter and the getter after it work on the same state. Two tests sweep
// or misuse the typed getters, using canary values to reveal writes, and one feeds hand-built
// values straight to the converter. The rest set state and read it back. GetError clears what it
// reports, so each provoked error is read before the next call that provokes one. A derived
// fixture repeats the current index checks under a colour index pixel format.
class Queries : public CurrentContext {};

// Exactly representable in float, so widening it to fill the double array loses nothing and the
// equality test on d[count] is exact.
constexpr float kCanaryF = -12345.625f;
constexpr GLint kCanaryI = 0x5A5A5A5A;

TEST_F(Queries, EveryNameWritesExactlyItsCountInEveryType) {
  const GLenum* names;
  int n = __glQueryNames(&names);
  // A short or empty table would let the loop below pass having checked almost nothing.
  ASSERT_GT(n, 150);
  for (int k = 0; k < n; ++k) {
    SCOPED_TRACE(names[k]);
    const int count = __glQueryCount(names[k]);
    ASSERT_GE(count, 1);
    // The arrays hold 17 elements: up to 16 values, as for a 4 x 4 matrix, and one canary. The
    // assertion stops the test before a larger count could index past them.
    ASSERT_LE(count, 16);
    float f[17];
    double d[17];
    GLint i[17];
    GLboolean b[17];
    std::fill(std::begin(f), std::end(f), kCanaryF);
    std::fill(std::begin(d), std::end(d), kCanaryF);
    std::fill(std::begin(i), std::end(i), kCanaryI);
    std::memset(b, 0x5A, sizeof b);
    gl()->GetFloatv(gc, names[k], f);
    gl()->GetDoublev(gc, names[k], d);
    gl()->GetIntegerv(gc, names[k], i);
    gl()->GetBooleanv(gc, names[k], b);
    EXPECT_EQ(gc->glError, static_cast<GLenum>(GL_NO_ERROR));
    // Only the element just past the count is examined, which catches a getter that writes one
    // value too many.
    EXPECT_EQ(f[count], kCanaryF);
    EXPECT_EQ(d[count], kCanaryF);
    EXPECT_EQ(i[count], kCanaryI);
    EXPECT_EQ(b[count], 0x5A);
    // The fill byte 0x5A is neither GL_TRUE nor GL_FALSE, so this also fails for an element the
    // getter left unwritten.
    for (int c = 0; c < count; ++c) EXPECT_TRUE(b[c] == GL_TRUE || b[c] == GL_FALSE) << c;
  }
}

TEST_F(Queries, UnknownNamesAndQueriesInsideBeginWriteNothing) {
  GLint i[2] = {kCanaryI, kCanaryI};
  gl()->GetIntegerv(gc, 0x1234, i);
  EXPECT_EQ(gl()->GetError(gc), static_cast<GLenum>(GL_INVALID_ENUM));
  EXPECT_EQ(i[0], kCanaryI);
  gl()->Begin(gc, GL_POINTS);
  gl()->GetIntegerv(gc, GL_MATRIX_MODE, i);
  EXPECT_EQ(i[0], kCanaryI);
  EXPECT_EQ(gl()->GetError(gc), static_cast<GLenum>(GL_NO_ERROR));  // itself an error inside Begin
  gl()->End(gc);
  // The query and the GetError made inside Begin are both errors, yet one GL_INVALID_OPERATION
  // comes out and the next call finds none: the first error is kept and reading it clears it.
  EXPECT_EQ(gl()->GetError(gc), static_cast<GLenum>(GL_INVALID_OPERATION));
  EXPECT_EQ(gl()->GetError(gc), static_cast<GLenum>(GL_NO_ERROR));
}

// Each source kind into each result type.
TEST_F(Queries, ConversionMatrix) {
  // Expected integers differ by kind. A plain float rounds to the nearest with halves going up
  // (2.5 to 3, -2.5 to -2), clamps at the integer range and turns NaN into 0. A colour fits a
  // scale of 2^31 with clamping: 0.5 gives 1073741824, -1 gives INT32_MIN, and 1 and 3 both stop
  // at 2147483647.
  struct Case {
    int kind;
    float f;
    int32_t i;
    float asFloat;
    double asDouble;
    GLint asInt;
    GLboolean asBool;
  } cases[] = {
      {GLQ_FLOAT, -1.7f, 0, -1.7f, static_cast<double>(-1.7f), -2, GL_TRUE},
      {GLQ_FLOAT, 2.5f, 0, 2.5f, 2.5, 3, GL_TRUE},
      {GLQ_FLOAT, -2.5f, 0, -2.5f, -2.5, -2, GL_TRUE},
      {GLQ_FLOAT, -0.0f, 0, -0.0f, -0.0, 0, GL_FALSE},
      {GLQ_FLOAT, NAN, 0, NAN, NAN, 0, GL_TRUE},
      {GLQ_FLOAT, 1e20f, 0, 1e20f, static_cast<double>(1e20f), INT32_MAX, GL_TRUE},
      {GLQ_INT, 0, -7, -7.0f, -7.0, -7, GL_TRUE},
      {GLQ_INT, 0, 0, 0.0f, 0.0, 0, GL_FALSE},
      {GLQ_COLOR, 1.0f, 0, 1.0f, 1.0, 2147483647, GL_TRUE},
      {GLQ_COLOR, 0.5f, 0, 0.5f, 0.5, 1073741824, GL_TRUE},
      {GLQ_COLOR, -1.0f, 0, -1.0f, -1.0, INT32_MIN, GL_TRUE},
      {GLQ_COLOR, 3.0f, 0, 3.0f, 3.0, 2147483647, GL_TRUE},
      {GLQ_COLOR, -0.0f, 0, -0.0f, -0.0, 0, GL_FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " " << c.f << " " << c.i);
    GlQueryValues v{};
    // Both sources are filled whatever the kind, so the kind alone has to select one: the GLQ_INT
    // row with -7 has 0 in f, and reading the wrong source would give 0.
    v.f[0] = c.f, v.i[0] = c.i;
    float f;
    double d;
    GLint i;
    GLboolean b;
    __glConvertResult(gc, c.kind, v, GLQ_RESULT_FLOAT, &f, 1);
    __glConvertResult(gc, c.kind, v, GLQ_RESULT_DOUBLE, &d, 1);
    __glConvertResult(gc, c.kind, v, GLQ_RESULT_INT, &i, 1);
    __glConvertResult(gc, c.kind, v, GLQ_RESULT_BOOLEAN, &b, 1);
    // NaN never compares equal and its bits may vary, so it is only tested for being NaN.
    if (std::isnan(c.asFloat)) {
      EXPECT_TRUE(std::isnan(f) && std::isnan(d));
    } else {
      // Comparing bytes tells -0.0 from 0.0, which == treats as equal; the sign of zero must
      // survive into both floating types.
      EXPECT_EQ(std::memcmp(&f, &c.asFloat, 4), 0) << f;
      EXPECT_EQ(std::memcmp(&d, &c.asDouble, 8), 0) << d;
    }
    EXPECT_EQ(i, c.asInt);
    EXPECT_EQ(b, c.asBool);
  }
  // Booleans become 0 and 1; buffer-scaled colours come back on the GL scale,
  // four values whatever the count.
  GlQueryValues v{};
  v.b[0] = 1;
  GLint i = 7;
  __glConvertResult(gc, GLQ_BOOL, v, GLQ_RESULT_INT, &i, 1);
  EXPECT_EQ(i, 1);
  v = GlQueryValues{};
  v.f[0] = 255, v.f[1] = 127.5f, v.f[2] = 0, v.f[3] = -255;
  float f[4] = {};
  // The destination needs room for four floats even though the count is 1. The values divide by
  // 255: 127.5 becomes 0.5 and -255 becomes -1.
  __glConvertResult(gc, GLQ_SCALED, v, GLQ_RESULT_FLOAT, f, 1);
  EXPECT_FLOAT_EQ(f[0], 1.0f);
  EXPECT_FLOAT_EQ(f[1], 0.5f);
  EXPECT_FLOAT_EQ(f[3], -1.0f);
  GLint si[4];
  __glConvertResult(gc, GLQ_SCALED, v, GLQ_RESULT_INT, si, 4);
  EXPECT_EQ(si[0], 2147483647);
  EXPECT_EQ(si[2], 0);
  EXPECT_EQ(si[3], INT32_MIN);
  __glConvertResult(gc, GLQ_SCALED, v, GLQ_RESULT_INT, si, 0);  // a count of 0 writes nothing
}

// What a setter leaves is what the query answers.
TEST_F(Queries, SettersAndTheirAnswers) {
  auto t = gl();
  GLint type = 0;  // GL_2D before any glFeedbackBuffer
  t->GetIntegerv(gc, GL_FEEDBACK_BUFFER_TYPE, &type);
  EXPECT_EQ(type, GL_2D);
  // The -1 is kept unclamped, which is why the integer answer below reaches INT32_MIN.
  t->Color4f(gc, 1, 0.5f, 0, -1);
  GLint ic[4];
  t->GetIntegerv(gc, GL_CURRENT_COLOR, ic);
  EXPECT_EQ(ic[0], 2147483647);
  EXPECT_EQ(ic[1], 1073741824);
  EXPECT_EQ(ic[2], 0);
  EXPECT_EQ(ic[3], INT32_MIN);

  t->Fogf(gc, GL_FOG_START, -1.7f);
  GLint i;
  float f;
  t->GetIntegerv(gc, GL_FOG_START, &i);
  // A fog distance is not a colour, so it is rounded instead of scaled to the integer range.
  EXPECT_EQ(i, -2);
  // The inputs separate truncation from its neighbours: -2.5 must give -2 where floor gives -3,
  // and 3.5 must give 3 where rounding gives 4.
  for (const float index : {-2.5f, -1.0f, 3.5f}) {  // the index as an integer, sign kept
    t->Fogf(gc, GL_FOG_INDEX, index);
    t->GetFloatv(gc, GL_FOG_INDEX, &f);
    EXPECT_EQ(f, std::trunc(index)) << index;
  }
  t->AlphaFunc(gc, GL_LESS, 0.5f);
  t->GetFloatv(gc, GL_ALPHA_TEST_REF, &f);
  EXPECT_EQ(f, 0.5f);
  t->GetIntegerv(gc, GL_ALPHA_TEST_REF, &i);  // an alpha: mapped as colours are, 1 to the largest integer
  EXPECT_EQ(i, 1073741824);
  t->GetIntegerv(gc, GL_ALPHA_TEST_FUNC, &i);
  EXPECT_EQ(i, GL_LESS);

  t->PointSize(gc, 2.5f);  // the value set, not the size in use
  t->GetFloatv(gc, GL_POINT_SIZE, &f);
  EXPECT_EQ(f, 2.5f);
  t->GetFloatv(gc, GL_POINT_SIZE_GRANULARITY, &f);
  EXPECT_EQ(f, 0.125f);
  t->LineWidth(gc, 2.25f);
  t->GetFloatv(gc, GL_LINE_WIDTH, &f);
  EXPECT_EQ(f, 2.25f);

  t->DepthRange(gc, 0.2, 0.8);
  double dr[2];
  t->GetDoublev(gc, GL_DEPTH_RANGE, dr);
  // The arguments are doubles but the state holds floats, so the expected value is 0.2 after a
  // trip through float, which is not equal to the double 0.2.
  EXPECT_EQ(dr[0], static_cast<double>(0.2f));
  EXPECT_EQ(dr[1], static_cast<double>(0.8f));
  t->DepthRange(gc, 1, 0);  // the reversed range keeps the values as given
  t->GetDoublev(gc, GL_DEPTH_RANGE, dr);
  EXPECT_EQ(dr[0], 1.0);
  EXPECT_EQ(dr[1], 0.0);

  float fog[4] = {0.25f, 0.5f, 0.75f, 1};
  t->Fogfv(gc, GL_FOG_COLOR, fog);
  float got[4];
  t->GetFloatv(gc, GL_FOG_COLOR, got);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], fog[k], 1e-6) << k;

  t->Viewport(gc, 10, 20, 100, 50);
  GLint vp[4];
  t->GetIntegerv(gc, GL_VIEWPORT, vp);
  EXPECT_EQ(vp[0], 10);
  EXPECT_EQ(vp[1], 20);
  EXPECT_EQ(vp[2], 100);
  EXPECT_EQ(vp[3], 50);

  t->MatrixMode(gc, GL_PROJECTION);
  // Matrices are column-major, so a translation applied to the initial identity lands in elements
  // 12 to 14.
  t->Translatef(gc, 1, 2, 3);
  float mat[16];
  t->GetFloatv(gc, GL_PROJECTION_MATRIX, mat);
  EXPECT_EQ(mat[12], 1);
  EXPECT_EQ(mat[13], 2);
  EXPECT_EQ(mat[14], 3);
  t->GetIntegerv(gc, GL_MATRIX_MODE, &i);
  EXPECT_EQ(i, GL_PROJECTION);
  // Pushes the projection stack, since the matrix mode is still GL_PROJECTION. The depth counts
  // the current matrix, so one push takes it from 1 to 2.
  t->PushMatrix(gc);
  t->GetIntegerv(gc, GL_PROJECTION_STACK_DEPTH, &i);
  EXPECT_EQ(i, 2);

  t->Enable(gc, GL_CULL_FACE);
  GLboolean b;
  t->GetBooleanv(gc, GL_CULL_FACE, &b);
  EXPECT_EQ(b, GL_TRUE);
  t->FrontFace(gc, GL_CW);
  t->GetIntegerv(gc, GL_FRONT_FACE, &i);
  EXPECT_EQ(i, GL_CW);

  t->GetIntegerv(gc, GL_STEREO, &i);  // the fixture's pixel format is not stereo
  EXPECT_EQ(i, 0);
  t->GetIntegerv(gc, GL_CLIENT_ATTRIB_STACK_DEPTH, &i);
  EXPECT_EQ(i, 0);
  t->GetFloatv(gc, GL_CURRENT_INDEX, &f);  // RGBA context
  EXPECT_EQ(f, 1.0f);
  // Nothing above calls GetError, so a glError raised by an earlier call would still be set here.
  EXPECT_EQ(gc->glError, static_cast<GLenum>(GL_NO_ERROR));
}
}  // namespace

namespace {
TEST_F(Queries, ObjectQueries) {
  auto t = gl();
  const float ambient[4] = {0.25f, 0.5f, 1.0f, -1.0f};
  t->Lightfv(gc, GL_LIGHT1, GL_AMBIENT, ambient);
  t->Lightf(gc, GL_LIGHT1, GL_SPOT_CUTOFF, 45.5f);
  float f[4] = {};
  GLint i[4] = {};
  t->GetLightfv(gc, GL_LIGHT1, GL_AMBIENT, f);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(f[k], ambient[k]) << k;
  t->GetLightiv(gc, GL_LIGHT1, GL_AMBIENT, i);
  // Light colours use the colour scale: 0.25 of 2^31 is 536870912.
  EXPECT_EQ(i[0], 536870912);
  EXPECT_EQ(i[2], 2147483647);
  EXPECT_EQ(i[3], INT32_MIN);
  t->GetLightiv(gc, GL_LIGHT1, GL_SPOT_CUTOFF, i);
  EXPECT_EQ(i[0], 46);  // rounded to the nearest, as every value but a colour
  // A directional light's position is answered as it is stored.
  const float pos[4] = {1, 2, 3, 2};
  // The modelview is still the identity, so the transform applied to a position changes nothing.
  // With w at 2, the check also shows that the values are not divided through by w.
  t->Lightfv(gc, GL_LIGHT1, GL_POSITION, pos);
  t->GetLightfv(gc, GL_LIGHT1, GL_POSITION, f);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(f[k], pos[k]) << k;

  const float diffuse[4] = {0.5f, 0.25f, 0.125f, 1};
  // Setting different parameters on opposite faces makes each query depend on the face it names.
  t->Materialfv(gc, GL_BACK, GL_DIFFUSE, diffuse);
  t->Materialf(gc, GL_FRONT, GL_SHININESS, 49.7f);
  t->GetMaterialfv(gc, GL_BACK, GL_DIFFUSE, f);
  for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(f[k], diffuse[k]) << k;
  t->GetMaterialiv(gc, GL_FRONT, GL_SHININESS, i);
  EXPECT_EQ(i[0], 50);

  const GLdouble plane[4] = {1, -2, 0.5, 3};
  t->ClipPlane(gc, GL_CLIP_PLANE2, plane);
  GLdouble d[4];
  t->GetClipPlane(gc, GL_CLIP_PLANE2, d);  // eye space: the identity modelview keeps it
  for (int k = 0; k < 4; ++k) EXPECT_EQ(d[k], plane[k]) << k;

  const float rmap[3] = {0, 0.5f, 1};
  t->PixelMapfv(gc, GL_PIXEL_MAP_R_TO_R, 3, rmap);
  GLuint ui[3];
  GLushort us[3];
  // These getters take no count and write the whole map, so each destination must hold at least
  // its 3 entries. Entries scale to the full range of the type: 1 gives 4294967295, and 0.5 gives
  // 32767.5, rounded to 32768.
  t->GetPixelMapfv(gc, GL_PIXEL_MAP_R_TO_R, f);
  t->GetPixelMapuiv(gc, GL_PIXEL_MAP_R_TO_R, ui);
  t->GetPixelMapusv(gc, GL_PIXEL_MAP_R_TO_R, us);
  EXPECT_EQ(f[1], 0.5f);
  EXPECT_EQ(ui[2], 4294967295u);
  EXPECT_EQ(us[1], 32768);
  GLint size;
  t->GetIntegerv(gc, GL_PIXEL_MAP_R_TO_R_SIZE, &size);
  EXPECT_EQ(size, 3);

  GLubyte pattern[128], back[128];
  // 37 is odd, so the 128 bytes are all different modulo 256 (k = 7 gives 260, stored as 4), and a
  // misplaced byte or row cannot go unnoticed.
  for (int k = 0; k < 128; ++k) pattern[k] = static_cast<GLubyte>(k * 37 + 1);
  t->PolygonStipple(gc, pattern);
  t->GetPolygonStipple(gc, back);
  EXPECT_EQ(std::memcmp(pattern, back, sizeof back), 0);

  float fb[4];
  t->FeedbackBuffer(gc, 4, GL_2D, fb);
  GLvoid* p = nullptr;
  __glimql_GetPointervTS(gc, GL_FEEDBACK_BUFFER_POINTER, &p);
  EXPECT_EQ(p, fb);
  EXPECT_EQ(t->GetError(gc), static_cast<GLenum>(GL_NO_ERROR));

  // Names outside the accepted sets write nothing.
  f[0] = -3;
  // Light 8 and clip plane 6 are one past the last that exist, and a material query accepts a
  // single face only. Each error is read at once, because a pending one would hide the next.
  t->GetLightfv(gc, GL_LIGHT0 + 8, GL_AMBIENT, f);
  EXPECT_EQ(t->GetError(gc), static_cast<GLenum>(GL_INVALID_ENUM));
  t->GetMaterialfv(gc, GL_FRONT_AND_BACK, GL_AMBIENT, f);
  EXPECT_EQ(t->GetError(gc), static_cast<GLenum>(GL_INVALID_ENUM));
  t->GetClipPlane(gc, GL_CLIP_PLANE0 + 6, d);
  EXPECT_EQ(t->GetError(gc), static_cast<GLenum>(GL_INVALID_ENUM));
  t->GetPixelMapfv(gc, GL_PIXEL_MAP_A_TO_A + 1, f);
  EXPECT_EQ(t->GetError(gc), static_cast<GLenum>(GL_INVALID_ENUM));
  EXPECT_EQ(f[0], -3.0f);
}
}  // namespace

namespace {
class IndexQueries : public CurrentContext {
  // Gives the fixture a colour index pixel format in place of its default.
  int format() override { return kFormatIndex; }
};

// An index context's current index starts at 1, as the query, a fed-back
// vertex and the raster position give it, before any glIndex.
TEST_F(IndexQueries, TheCurrentIndexStartsAtOne) {
  auto t = gl();
  float f = 0;
  t->GetFloatv(gc, GL_CURRENT_INDEX, &f);
  EXPECT_EQ(f, 1.0f);
  float fb[8] = {};
  // The buffer has to be set before RenderMode enters feedback.
  t->FeedbackBuffer(gc, 8, GL_3D_COLOR, fb);
  t->RenderMode(gc, GL_FEEDBACK);
  t->Begin(gc, GL_POINTS);
  t->Vertex2f(gc, 0, 0);
  t->End(gc);
  // Leaving feedback returns the number of floats written: the point token, x, y, z and a single
  // index, because index mode feeds back one value where RGBA gives four. That puts the index in
  // fb[4].
  EXPECT_EQ(t->RenderMode(gc, GL_RENDER), 5);
  EXPECT_EQ(fb[0], static_cast<float>(GL_POINT_TOKEN));
  EXPECT_EQ(fb[4], 1.0f);
  // The raster position takes the current index at the time of the call, so this comes before
  // Indexf changes it to 200.
  t->RasterPos2f(gc, 0, 0);
  t->GetFloatv(gc, GL_CURRENT_RASTER_INDEX, &f);
  EXPECT_EQ(f, 1.0f);
  t->Indexf(gc, 200);
  t->GetFloatv(gc, GL_CURRENT_INDEX, &f);
  EXPECT_EQ(f, 200.0f);
  EXPECT_EQ(t->GetError(gc), static_cast<GLenum>(GL_NO_ERROR));
}
}  // namespace
