// The attribute stack: each group comes back after a change, only what changed
// is re-issued, nested levels restore their own values, errors change nothing,
// and a push whose allocations fail leaves a working stack.
#include <algorithm>
#include <cstring>
#include <array>
#include <functional>
#include <vector>
#include "context_fixture.h"
#include "nt_test.h"
#include "oglnt/core/fbobj.h"
#include "oglnt/urp/urpdma.h"

namespace {
class Attrib : public CurrentContext {
 protected:
  // Reads n values of a state through the public query, converted to float, so two snapshots can
  // be compared with ==. The query writes as many values as the state has, so n must be no smaller
  // than that or the write runs past the vector.
  std::vector<float> getf(GLenum pname, int n) {
    std::vector<float> v(n);
    gl()->GetFloatv(gc, pname, v.data());
    return v;
  }
};

using Fn = std::function<void(const GlDispatchTable*, GlContext*)>;
// One row of the table: bit is pushed, change runs between the push and the pop, and count values
// of pname are compared before and after. Several rows may share a bit, so that different members
// of the same group are tried separately.
struct GroupCase {
  const char* name;
  GLbitfield bit;
  Fn change;
  GLenum pname;
  int count;
};

TEST_F(Attrib, EachGroupComesBack) {
  // The fog colour row captures this array by reference, so it has to stay in scope for as long as
  // the rows are run.
  const float red[4] = {1, 0, 0, 1};
  // The rows run in order on one context, so a row starts from what the earlier pops restored. A
  // change must move the queried value away from that starting state. Raster colour and texture
  // coordinates are taken over when the raster position is set, which is why those rows call
  // RasterPos2f after changing the current value. The empty bitmap draws nothing and just moves
  // the raster position by (7, 3).
  const GroupCase cases[] = {
      {"current colour", GL_CURRENT_BIT, [](auto t, auto g) { t->Color3f(g, 0.25f, 0.5f, 0.75f); }, GL_CURRENT_COLOR, 4},
      {"current normal", GL_CURRENT_BIT, [](auto t, auto g) { t->Normal3f(g, 1, 0, 0); }, GL_CURRENT_NORMAL, 3},
      {"texture coordinates", GL_CURRENT_BIT, [](auto t, auto g) { t->TexCoord2f(g, 3, 4); }, GL_CURRENT_TEXTURE_COORDS, 4},
      {"raster position", GL_CURRENT_BIT, [](auto t, auto g) { t->RasterPos2f(g, 0.25f, -0.5f); }, GL_CURRENT_RASTER_POSITION, 4},
      {"raster colour", GL_CURRENT_BIT, [](auto t, auto g) { t->Color3f(g, 0, 1, 0), t->RasterPos2f(g, 0, 0); }, GL_CURRENT_RASTER_COLOR, 4},
      {"raster texture coordinates", GL_CURRENT_BIT, [](auto t, auto g) { t->TexCoord2f(g, 5, 6), t->RasterPos2f(g, 0, 0); }, GL_CURRENT_RASTER_TEXTURE_COORDS, 4},
      {"raster validity", GL_CURRENT_BIT, [](auto t, auto g) { t->RasterPos2f(g, 5, 0); }, GL_CURRENT_RASTER_POSITION_VALID, 1},
      {"raster moved by a bitmap", GL_CURRENT_BIT, [](auto t, auto g) { t->Bitmap(g, 0, 0, 0, 0, 7, 3, nullptr, GL_FALSE); }, GL_CURRENT_RASTER_POSITION, 4},
      {"point size", GL_POINT_BIT, [](auto t, auto g) { t->PointSize(g, 4); }, GL_POINT_SIZE, 1},
      {"point smooth", GL_POINT_BIT, [](auto t, auto g) { t->Enable(g, GL_POINT_SMOOTH); }, GL_POINT_SMOOTH, 1},
      {"line width", GL_LINE_BIT, [](auto t, auto g) { t->LineWidth(g, 3); }, GL_LINE_WIDTH, 1},
      {"line stipple", GL_LINE_BIT, [](auto t, auto g) { t->LineStipple(g, 3, 0xF0F0); }, GL_LINE_STIPPLE_PATTERN, 1},
      {"cull face", GL_POLYGON_BIT, [](auto t, auto g) { t->CullFace(g, GL_FRONT); }, GL_CULL_FACE_MODE, 1},
      {"front face", GL_POLYGON_BIT, [](auto t, auto g) { t->FrontFace(g, GL_CW); }, GL_FRONT_FACE, 1},
      {"polygon mode", GL_POLYGON_BIT, [](auto t, auto g) { t->PolygonMode(g, GL_FRONT_AND_BACK, GL_LINE); }, GL_POLYGON_MODE, 2},
      {"offset factor", GL_POLYGON_BIT, [](auto t, auto g) { t->PolygonOffset(g, 1.5f, 0); }, GL_POLYGON_OFFSET_FACTOR, 1},
      {"offset units", GL_POLYGON_BIT, [](auto t, auto g) { t->PolygonOffset(g, 0, 2.5f); }, GL_POLYGON_OFFSET_UNITS, 1},
      {"offset fill", GL_POLYGON_BIT, [](auto t, auto g) { t->Enable(g, GL_POLYGON_OFFSET_FILL); }, GL_POLYGON_OFFSET_FILL, 1},
      {"offset line", GL_POLYGON_BIT, [](auto t, auto g) { t->Enable(g, GL_POLYGON_OFFSET_LINE); }, GL_POLYGON_OFFSET_LINE, 1},
      {"offset point", GL_ENABLE_BIT, [](auto t, auto g) { t->Enable(g, GL_POLYGON_OFFSET_POINT); }, GL_POLYGON_OFFSET_POINT, 1},
      {"offset fill enable", GL_ENABLE_BIT, [](auto t, auto g) { t->Enable(g, GL_POLYGON_OFFSET_FILL); }, GL_POLYGON_OFFSET_FILL, 1},
      {"shade model", GL_LIGHTING_BIT, [](auto t, auto g) { t->ShadeModel(g, GL_FLAT); }, GL_SHADE_MODEL, 1},
      {"lighting", GL_LIGHTING_BIT, [](auto t, auto g) { t->Enable(g, GL_LIGHTING); }, GL_LIGHTING, 1},
      {"light 0", GL_LIGHTING_BIT, [](auto t, auto g) { t->Enable(g, GL_LIGHT0); }, GL_LIGHT0, 1},
      {"fog density", GL_FOG_BIT, [](auto t, auto g) { t->Fogf(g, GL_FOG_DENSITY, 0.5f); }, GL_FOG_DENSITY, 1},
      {"fog mode", GL_FOG_BIT, [](auto t, auto g) { t->Fogi(g, GL_FOG_MODE, GL_LINEAR); }, GL_FOG_MODE, 1},
      {"fog colour", GL_FOG_BIT, [&](auto t, auto g) { t->Fogfv(g, GL_FOG_COLOR, red); }, GL_FOG_COLOR, 4},
      {"depth function", GL_DEPTH_BUFFER_BIT, [](auto t, auto g) { t->DepthFunc(g, GL_GREATER); }, GL_DEPTH_FUNC, 1},
      {"depth mask", GL_DEPTH_BUFFER_BIT, [](auto t, auto g) { t->DepthMask(g, GL_FALSE); }, GL_DEPTH_WRITEMASK, 1},
      {"depth test", GL_DEPTH_BUFFER_BIT, [](auto t, auto g) { t->Enable(g, GL_DEPTH_TEST); }, GL_DEPTH_TEST, 1},
      {"stencil operations", GL_STENCIL_BUFFER_BIT, [](auto t, auto g) { t->StencilOp(g, GL_ZERO, GL_INCR, GL_INVERT); }, GL_STENCIL_FAIL, 1},
      {"stencil function", GL_STENCIL_BUFFER_BIT, [](auto t, auto g) { t->StencilFunc(g, GL_EQUAL, 3, 7); }, GL_STENCIL_FUNC, 1},
      {"viewport", GL_VIEWPORT_BIT, [](auto t, auto g) { t->Viewport(g, 5, 6, 70, 80); }, GL_VIEWPORT, 4},
      {"depth range", GL_VIEWPORT_BIT, [](auto t, auto g) { t->DepthRange(g, 0.2, 0.8); }, GL_DEPTH_RANGE, 2},
      {"scissor box", GL_SCISSOR_BIT, [](auto t, auto g) { t->Scissor(g, 1, 2, 30, 40); }, GL_SCISSOR_BOX, 4},
      {"scissor test", GL_SCISSOR_BIT, [](auto t, auto g) { t->Enable(g, GL_SCISSOR_TEST); }, GL_SCISSOR_TEST, 1},
      {"matrix mode", GL_TRANSFORM_BIT, [](auto t, auto g) { t->MatrixMode(g, GL_PROJECTION); }, GL_MATRIX_MODE, 1},
      {"normalize", GL_TRANSFORM_BIT, [](auto t, auto g) { t->Enable(g, GL_NORMALIZE); }, GL_NORMALIZE, 1},
      {"enable bit", GL_ENABLE_BIT, [](auto t, auto g) { t->Enable(g, GL_COLOR_LOGIC_OP); }, GL_COLOR_LOGIC_OP, 1},
      {"clear colour", GL_COLOR_BUFFER_BIT, [](auto t, auto g) { t->ClearColor(g, 1, 0.5f, 0, 1); }, GL_COLOR_CLEAR_VALUE, 4},
      {"blend function", GL_COLOR_BUFFER_BIT, [](auto t, auto g) { t->BlendFunc(g, GL_SRC_ALPHA, GL_ONE); }, GL_BLEND_DST, 1},
      {"alpha function", GL_COLOR_BUFFER_BIT, [](auto t, auto g) { t->AlphaFunc(g, GL_LESS, 0.5f); }, GL_ALPHA_TEST_REF, 1},
      {"colour mask", GL_COLOR_BUFFER_BIT, [](auto t, auto g) { t->ColorMask(g, 1, 0, 1, 0); }, GL_COLOR_WRITEMASK, 4},
      {"blend enable", GL_COLOR_BUFFER_BIT, [](auto t, auto g) { t->Enable(g, GL_BLEND); }, GL_BLEND, 1},
      {"red scale", GL_PIXEL_MODE_BIT, [](auto t, auto g) { t->PixelTransferf(g, GL_RED_SCALE, 2); }, GL_RED_SCALE, 1},
      {"list base", GL_LIST_BIT, [](auto t, auto g) { t->ListBase(g, 7); }, GL_LIST_BASE, 1},
      {"accumulation clear", GL_ACCUM_BUFFER_BIT, [](auto t, auto g) { t->ClearAccum(g, 0.5f, 0, 0, 0); }, GL_ACCUM_CLEAR_VALUE, 4},
      {"hint", GL_HINT_BIT, [](auto t, auto g) { t->Hint(g, GL_FOG_HINT, GL_NICEST); }, GL_FOG_HINT, 1},
      {"zoom", GL_PIXEL_MODE_BIT, [](auto t, auto g) { t->PixelZoom(g, 2, 3); }, GL_ZOOM_X, 1},
  };
  for (const GroupCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> before = getf(c.pname, c.count);
    gl()->PushAttrib(gc, c.bit);
    c.change(gl(), gc);
    // Guards against a row that proves nothing: if the change left the value as it was, the
    // comparison after the pop would hold even with a pop that did nothing.
    EXPECT_NE(getf(c.pname, c.count), before) << "the change did not take";
    gl()->PopAttrib(gc);
    // Compared exactly, with no tolerance: a value that came back slightly altered, say by being
    // scaled or converted again, counts as a failure.
    EXPECT_EQ(getf(c.pname, c.count), before);
    // Checked inside the loop so that an error is reported under the name of the row that raised
    // it.
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
  }
  // The pipeline and the board got them back too.
  EXPECT_EQ(gc->urp.pointSize, 1.0f);
  // The shade model row set GL_FLAT, so a bit still set here would mean the pop restored the
  // queried value without telling the pipeline.
  EXPECT_FALSE(gc->urp.flags.pf & URP_PF_FLAT);
  EXPECT_EQ(gc->urp.face.frontMode, static_cast<GLenum>(GL_FILL));
  // The matrix mode row selected the projection matrix. If the pipeline still pointed there, later
  // matrix calls would change the wrong matrix while the query reported model-view.
  EXPECT_EQ(gc->urp.currentMatrix, gc->urp.modelview);
  // The depth mask row turned depth writes off, and this reads the frame buffer object itself to
  // see them on again.
  EXPECT_EQ(gc->board.fb->depthWriteEnable, 1u);
}

// A user clip plane comes back exactly, in the query and in what is clipped.
TEST_F(Attrib, ClipPlaneEquationsComeBack) {
  auto t = gl();
  // The planes cut different parts away: keep accepts x >= -0.25, while other accepts y >= 2x. The
  // corner (0.9, -0.9) gives 1.15 with keep, which is inside, and -1.35 with other, which is
  // outside.
  const double keep[4] = {1, 0, 0, 0.25}, other[4] = {-1, 0.5, 0, 0};
  t->ClipPlane(gc, GL_CLIP_PLANE2, keep);
  double before[4], got[4];
  // The baseline is what the query answers, not the array passed in, so the check is that the pop
  // leaves the answer unchanged.
  t->GetClipPlane(gc, GL_CLIP_PLANE2, before);
  // The equation belongs to the transform group, while the plane's enable belongs to both the
  // transform and the enable group. The second mask therefore has two groups restoring the same
  // enable in one pop.
  for (GLbitfield mask : {GLbitfield{GL_TRANSFORM_BIT}, GLbitfield{GL_TRANSFORM_BIT | GL_ENABLE_BIT}}) {
    t->PushAttrib(gc, mask);
    t->ClipPlane(gc, GL_CLIP_PLANE2, other);
    t->Enable(gc, GL_CLIP_PLANE2);
    t->PopAttrib(gc);
    t->GetClipPlane(gc, GL_CLIP_PLANE2, got);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(got[k], before[k]) << k;
    EXPECT_FALSE(t->IsEnabled(gc, GL_CLIP_PLANE2));
  }
  // Enabled, the restored plane is the one that clips: x >= -0.25 keeps the
  // right part of a triangle across the window (the fixture's window is
  // 200 pixels wide at x = 10).
  t->Enable(gc, GL_CLIP_PLANE2);
  // The plane stays enabled throughout and just its equation changes, so the restored equation has
  // to reach the clipper without an enable to trigger it.
  t->PushAttrib(gc, GL_TRANSFORM_BIT);
  t->ClipPlane(gc, GL_CLIP_PLANE2, other);
  t->PopAttrib(gc);
  BoardTestReset();
  t->Begin(gc, GL_TRIANGLES);
  t->Vertex2f(gc, -0.9f, -0.9f), t->Vertex2f(gc, 0.9f, -0.9f), t->Vertex2f(gc, 0, 0.9f);
  t->End(gc);
  // Has to come before the primitives are read, since vertices may still be waiting in a buffer
  // after End.
  urpftsFlushPingPongBuffers(gc);
  // Starts far above any window coordinate, so the first triangle vertex replaces it.
  float xmin = 1e9f;
  int triangles = 0;
  for (const BoardPrimitive& p : BoardTestPrimitives()) {
    if (p.kind != BOARD_PRIM_TRIANGLE) continue;
    ++triangles;
    for (int k = 0; k < 3; ++k) xmin = std::min(xmin, p.v[k].x);
  }
  // With no triangles xmin would stay at 1e9 and the next check would fail with a puzzling number;
  // this one names the cause.
  EXPECT_GT(triangles, 0);
  // The plane's edge x = -0.25 lands at 10 + 0.75 * 100 = 85. The triangle's left corner, x =
  // -0.9, lands at 10 + 0.1 * 100 = 20. Both no clipping and clipping by the other plane keep that
  // corner, so either mistake gives 20 and fails.
  EXPECT_NEAR(xmin, 10 + (1 - 0.25f) * 100, 0.5f);
  t->Disable(gc, GL_CLIP_PLANE2);
  EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(Attrib, NestedLevelsAndUnchangedPops) {
  auto t = gl();
  // A pop of a level where nothing changed re-issues nothing (the stipple
  // group is always sent again).
  t->PushAttrib(gc, GL_ALL_ATTRIB_BITS & ~GL_POLYGON_STIPPLE_BIT);
  // Cleared after the push, so that what the mask holds afterwards was set by the pop.
  gc->urp.UrpChangedMask = 0;
  t->PopAttrib(gc);
  // The hardware raster bit is left out of the comparison, so the pop may set it. Any other bit
  // means that a group was re-issued although nothing in it had changed.
  EXPECT_EQ(gc->urp.UrpChangedMask & ~URP_CHG_HW_RASTER, 0u);
  // The outer level saves the point group and the inner one just the line group. The size set
  // inside both must still be noted for the outer level, or its pop would find nothing to restore
  // and leave 4.
  t->PushAttrib(gc, GL_POINT_BIT);
  t->PushAttrib(gc, GL_LINE_BIT);
  t->PointSize(gc, 4);  // changed at a level that did not save the point group
  t->PopAttrib(gc);
  t->PopAttrib(gc);
  EXPECT_EQ(gc->urp.pointSize, 1.0f);
  // The pipeline also keeps an integer form of the size, which must return from 4 along with the
  // float one.
  EXPECT_EQ(gc->urp.pointSizeTrunc, 1);
  // A state changed at depth 2 and at depth 1 comes back to each level's value.
  t->PushAttrib(gc, GL_LINE_BIT);
  t->LineWidth(gc, 2);
  // This level saves width 2, not the original 1, so the first pop must give 2 and the second 1. A
  // pop that went straight to the default would fail at the first check.
  t->PushAttrib(gc, GL_LINE_BIT);
  t->LineWidth(gc, 3);
  t->PopAttrib(gc);
  EXPECT_EQ(gc->urp.lineWidth, 2);
  t->PopAttrib(gc);
  EXPECT_EQ(gc->urp.lineWidth, 1);
  EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
}

// Material that colour material changed inside the push comes back with the
// lighting group, whichever groups go with it, lit or not: the defaults (0.8
// diffuse, 0.2 ambient, no emission), not the colour given inside.
TEST_F(Attrib, MaterialColourMaterialChangedComesBack) {
  auto t = gl();
  // The colour material call takes face and mode; queryFace is separate because a material query
  // accepts a single face, so the row for both faces asks about the front. The want value is
  // expected in red and green alike, and alpha is 1 in all rows.
  const struct {
    GLbitfield bits;
    GLenum face, mode, queryFace, query;
    float want;
  } cases[] = {
      {GL_LIGHTING_BIT, GL_FRONT, GL_AMBIENT_AND_DIFFUSE, GL_FRONT, GL_DIFFUSE, 0.8f},
      {GL_LIGHTING_BIT, GL_BACK, GL_AMBIENT, GL_BACK, GL_AMBIENT, 0.2f},
      {GL_LIGHTING_BIT, GL_FRONT_AND_BACK, GL_EMISSION, GL_FRONT, GL_EMISSION, 0.0f},
      {GL_LIGHTING_BIT | GL_CURRENT_BIT, GL_FRONT, GL_DIFFUSE, GL_FRONT, GL_DIFFUSE, 0.8f},
      {GL_ALL_ATTRIB_BITS, GL_FRONT, GL_DIFFUSE, GL_FRONT, GL_DIFFUSE, 0.8f},
  };
  // Lighting is switched outside the push, so it holds for a whole pass over the rows and is not
  // what the pop has to undo.
  for (const bool lit : {false, true}) {
    lit ? t->Enable(gc, GL_LIGHTING) : t->Disable(gc, GL_LIGHTING);
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << (lit ? "lit, " : "") << "bits " << std::hex << c.bits << ", mode " << c.mode);
      // Rows without GL_CURRENT_BIT leave the current colour at the inner value, so white is set
      // again to give all rows the same start. It does not reach the material, because the
      // previous pop has switched colour material off.
      t->Color3f(gc, 1, 1, 1);
      t->PushAttrib(gc, c.bits);
      // Face and mode are chosen before the enable. In the other order the material would first
      // follow the current colour, here white, with the face and mode in force until then.
      t->ColorMaterial(gc, c.face, c.mode);
      t->Enable(gc, GL_COLOR_MATERIAL);
      t->Color3f(gc, 0.1f, 0.9f, 0.3f);
      t->PopAttrib(gc);
      // The zeros make a query that writes nothing visible: the emission row wants 0 in red and
      // green and would pass on them, but alpha must be 1.
      float m[4] = {};
      t->GetMaterialfv(gc, c.queryFace, c.query, m);
      // The colour given inside had 0.1 in red and 0.9 in green, neither of which is wanted in any
      // row, so a material that kept it cannot pass.
      EXPECT_FLOAT_EQ(m[0], c.want);
      EXPECT_FLOAT_EQ(m[1], c.want);
      EXPECT_FLOAT_EQ(m[3], 1.0f);
    }
  }
  t->Disable(gc, GL_LIGHTING);
  EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(Attrib, EyeSpaceLightsSurviveAModelviewChange) {
  auto t = gl();
  const float pos[4] = {1, 2, 3, 1};
  t->Lightfv(gc, GL_LIGHT0, GL_POSITION, pos);
  float before[4];
  // Copied out, because the light's record is overwritten in place by the second position below.
  std::memcpy(before, gc->urp.lights[0].eyePosition, sizeof before);
  t->PushAttrib(gc, GL_LIGHTING_BIT);
  // The matrix is in no attribute group and stays translated through the pop. A restore that sent
  // the saved position through the normal light call would transform it again and move x by 10.
  t->Translatef(gc, 10, 0, 0);
  const float other[4] = {5, 5, 5, 1};
  t->Lightfv(gc, GL_LIGHT0, GL_POSITION, other);
  t->PopAttrib(gc);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(gc->urp.lights[0].eyePosition[k], before[k]) << k;
}

// A light changed inside an earlier push at the same depth, then set again
// outside any, under another model-view: a later pop at that depth that
// changed no light leaves the light's eye position and spot direction alone.
TEST_F(Attrib, APopThatChangedNoLightLeavesItsEyePositionAlone) {
  auto t = gl();
  const float first[4] = {1, 2, 3, 1}, spot[3] = {0, 0, -1};
  // This first round leaves the light noted as changed at depth 1, with its old position. If that
  // note survived the pop, the later push at the same depth would act on it.
  t->PushAttrib(gc, GL_LIGHTING_BIT);
  t->Lightfv(gc, GL_LIGHT0, GL_POSITION, first);
  t->Lightfv(gc, GL_LIGHT0, GL_SPOT_DIRECTION, spot);
  t->PopAttrib(gc);
  // Set with the stack empty and different from the first round in both position and direction, so
  // old values put back by mistake would show.
  const float pos[4] = {0.5f, 0.5f, 2, 1}, dir[3] = {0, 1, -1};
  t->Lightfv(gc, GL_LIGHT0, GL_POSITION, pos);
  t->Lightfv(gc, GL_LIGHT0, GL_SPOT_DIRECTION, dir);
  float before[4], spotBefore[3];
  t->GetLightfv(gc, GL_LIGHT0, GL_POSITION, before);
  t->GetLightfv(gc, GL_LIGHT0, GL_SPOT_DIRECTION, spotBefore);
  // Both calls are needed. A translation moves the position but not a direction, so just the
  // rotation can reveal a spot direction that was transformed a second time.
  t->Translatef(gc, 0, 0, -4);
  t->Rotatef(gc, 30, 1, 0, 0);
  t->PushAttrib(gc, GL_LIGHTING_BIT);
  // Changes a member of the lighting group without touching a light, so the pop has something to
  // restore in the group while the lights must be left as they are.
  t->ColorMaterial(gc, GL_FRONT, GL_EMISSION);
  t->PopAttrib(gc);
  float after[4], spotAfter[3];
  t->GetLightfv(gc, GL_LIGHT0, GL_POSITION, after);
  t->GetLightfv(gc, GL_LIGHT0, GL_SPOT_DIRECTION, spotAfter);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(after[k], before[k]) << k;
  for (int k = 0; k < 3; ++k) EXPECT_EQ(spotAfter[k], spotBefore[k]) << k;
  t->LoadIdentity(gc);
  EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(Attrib, ErrorsLeaveTheStack) {
  auto t = gl();
  // The stack is empty here, so this pop must record underflow and change nothing.
  t->PopAttrib(gc);
  EXPECT_EQ(error(), static_cast<GLenum>(GL_STACK_UNDERFLOW));
  for (int k = 0; k < 16; ++k) t->PushAttrib(gc, 0xFFFFFFFF);  // unknown bits are ignored
  EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
  GLint depth;
  t->GetIntegerv(gc, GL_ATTRIB_STACK_DEPTH, &depth);
  EXPECT_EQ(depth, 16);
  // One push more than the 16 levels. The depth read further down shows that it was refused and
  // not half made.
  t->PushAttrib(gc, GL_POINT_BIT);
  EXPECT_EQ(error(), static_cast<GLenum>(GL_STACK_OVERFLOW));
  t->Begin(gc, GL_POINTS);
  t->PopAttrib(gc);
  // The error is read after End, since an error query is itself not allowed between Begin and End.
  t->End(gc);
  EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
  t->GetIntegerv(gc, GL_ATTRIB_STACK_DEPTH, &depth);
  EXPECT_EQ(depth, 16);
  // Exactly as many pops as successful pushes. An underflow here would mean that one of the
  // refused calls had moved the stack.
  for (int k = 0; k < 16; ++k) t->PopAttrib(gc);
  EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
  // With the stack empty the level bit must be back at 1, the value that later changes are noted
  // under.
  EXPECT_EQ(gc->fe.attribLevelBit, 1u);
}

// Each allocation of a push failing in turn: nothing leaks, nothing stays
// pushed on a failure, and the stack works afterwards.
TEST_F(Attrib, FailingAllocationsLeaveAWorkingStack) {
  auto t = gl();
  // Gives the context a pixel map of its own before the stack is tried. The temporary array lives
  // until the end of the statement, long enough for the call.
  t->PixelMapfv(gc, GL_PIXEL_MAP_R_TO_R, 2, std::array<float, 2>{0, 1}.data());
  // Counted after the map is loaded, so its memory belongs to the baseline.
  const unsigned live = NtTestLiveBlocks();
  // The number is which allocation of the push is to fail. If the push makes fewer than that, it
  // simply succeeds, and the round checks an ordinary push and pop.
  for (unsigned failing = 1; failing < 8; ++failing) {
    SCOPED_TRACE(failing);
    NtTestFailAllocation(failing);
    t->PushAttrib(gc, GL_ALL_ATTRIB_BITS);
    // Switched off straight after the push, so that the pop and the clean-up cannot be the ones to
    // hit the failure.
    NtTestFailAllocation(0);
    GLint depth;
    t->GetIntegerv(gc, GL_ATTRIB_STACK_DEPTH, &depth);
    // Depth is 0 if the push was refused and 1 if it was made, so the round ends with an empty
    // stack either way.
    if (depth) t->PopAttrib(gc);
    // Memory the stack keeps for later pushes would otherwise count as left over. Freeing it also
    // makes the next round allocate again, so the failure number has something to act on.
    __glFreeAttributeState(gc);
    EXPECT_EQ(NtTestLiveBlocks(), live);
    gc->glError = 0;
  }
  t->PushAttrib(gc, GL_POINT_BIT);
  t->PointSize(gc, 3);
  t->PopAttrib(gc);
  EXPECT_EQ(gc->urp.pointSize, 1.0f);
}

// A context deleted with pixel-mode pushes still on its stack frees the maps
// those records saved; maps a pop handed back to the context are freed once.
TEST_F(Attrib, DeletingAContextFreesThePixelMapsItsStackSaved) {
  // A script of stack operations for a fresh context. Zero can stand for a pop because no row
  // pushes an empty mask.
  struct Case {
    const char* name;
    std::vector<GLbitfield> ops;  // a push of the bits, or 0 for a pop
  } cases[] = {
      {"two pending pixel pushes", {GL_PIXEL_MODE_BIT, GL_PIXEL_MODE_BIT}},
      {"one pending, under a pending push of everything", {GL_ALL_ATTRIB_BITS, GL_PIXEL_MODE_BIT}},
      {"pushed and popped", {GL_PIXEL_MODE_BIT, 0}},
      {"popped, then pushed again", {GL_PIXEL_MODE_BIT, 0, GL_PIXEL_MODE_BIT}},
      {"a pending push of other groups", {GL_POINT_BIT | GL_LINE_BIT}},
  };
  const std::array<float, 4> ramp{0, 0.25f, 0.5f, 1};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken before the context exists, so the final comparison covers the context and everything
    // it allocated.
    const unsigned live = NtTestLiveBlocks();
    GlContext* g = create();
    ASSERT_NE(g, nullptr);
    // The new context has to be current before its commands are called.
    ASSERT_NE(DrvSetContext(hdc, reinterpret_cast<HGLRC>(g), nullptr), nullptr);
    const GlDispatchTable* t = g->dispatch.GlCurrentTable;
    for (GLenum map : {GL_PIXEL_MAP_R_TO_R, GL_PIXEL_MAP_I_TO_G, GL_PIXEL_MAP_A_TO_A})
      t->PixelMapfv(g, map, 4, ramp.data());
    // Pushes that the script leaves without a pop are still on the stack when the context is
    // deleted, which is the situation under test.
    for (GLbitfield op : c.ops) op ? t->PushAttrib(g, op) : t->PopAttrib(g);
    // Shows that the script ran as written: a pop too many would have recorded an underflow here.
    EXPECT_EQ(t->GetError(g), static_cast<GLenum>(GL_NO_ERROR));
    // The fixture's context is made current again first, so the other one is not current when it
    // is deleted.
    ASSERT_NE(DrvSetContext(hdc, reinterpret_cast<HGLRC>(gc), nullptr), nullptr);
    DrvDeleteContext(reinterpret_cast<HGLRC>(g));
    EXPECT_EQ(NtTestLiveBlocks(), live);
  }
}
// The pixel maps belong to no attribute group: a map loaded between a push and
// its pop stays, while the pixel-mode values pushed come back.
TEST_F(Attrib, PixelMapsStayThroughAPop) {
  auto t = gl();
  const std::array<float, 4> ramp{0, 0.25f, 0.5f, 1};
  const std::array<float, 2> half{0, 0.5f};
  for (GLbitfield bits : {GLbitfield(GL_PIXEL_MODE_BIT), GLbitfield(GL_ALL_ATTRIB_BITS)}) {
    SCOPED_TRACE(bits);
    // Loaded anew in both rounds, since the first round ends with the two-entry map in place.
    t->PixelMapfv(gc, GL_PIXEL_MAP_R_TO_R, 4, ramp.data());
    t->PushAttrib(gc, bits);
    t->PixelTransferf(gc, GL_RED_SCALE, 2);
    // This level saves the red scale of 2 and the outer one saved 1, so it takes both pops to
    // reach the default.
    t->PushAttrib(gc, bits);
    // Loaded two levels deep, so neither pop may bring the four-entry map back.
    t->PixelMapfv(gc, GL_PIXEL_MAP_R_TO_R, 2, half.data());
    t->PopAttrib(gc);
    t->PopAttrib(gc);
    EXPECT_EQ(getf(GL_RED_SCALE, 1)[0], 1.0f);
    EXPECT_EQ(getf(GL_PIXEL_MAP_R_TO_R_SIZE, 1)[0], 2.0f);
    // Neither map holds -1, so an entry still at -1 was not written. Room for four keeps the query
    // inside the array even if the longer map came back. The second entry tells the maps apart:
    // 0.5 in the short one, 0.25 in the long one.
    std::array<float, 4> entries{-1, -1, -1, -1};
    t->GetPixelMapfv(gc, GL_PIXEL_MAP_R_TO_R, entries.data());
    EXPECT_EQ(entries[0], 0.0f);
    EXPECT_EQ(entries[1], 0.5f);
    EXPECT_EQ(entries[2], -1.0f);
    EXPECT_EQ(t->GetError(gc), static_cast<GLenum>(GL_NO_ERROR));
  }
}
}  // namespace
