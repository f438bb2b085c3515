// The raster position: validity from the viewport box (the scissor has no
// effect), the record with its window position and packed colour, and an
// invalid position that keeps the old record.
#include <cmath>
#include <vector>
#include "context_fixture.h"
#include "oglnt/urp/urpcore.h"
#include "oglnt/urp/urpinput.h"
#include "oglnt/urp/urpstate.h"
#include "oglnt/urp/urpwrap.h"

namespace {
class RasterPos : public CurrentContext {};

TEST_F(RasterPos, RecordValidityAndPackedColour) {
  UrpState& u = gc->urp;
  // The fixture's window is 200 x 100; identity matrices.
  __QL_Color4fTS(gc, 0.5f, 1.0f, 0.25f, 1.0f);
  __glimql_RasterPos2fTS(gc, 0, 0);
  EXPECT_EQ(u.rasterPos.invalid, 0u);
  EXPECT_NEAR(u.rasterPos.vertex.xformed[0], 100.063f, 1e-3f);  // drawable-relative, with the +0.063
  EXPECT_NEAR(u.rasterPos.vertex.xformed[1], 50.001f, 1e-3f);   // y up, with the +0.001
  EXPECT_NEAR(u.rasterPos.vertex.xformed[2], 0.5f, 1e-6f);
  EXPECT_EQ(u.rasterPos.packedColor, 0xFF204010u);
  EXPECT_EQ(gc->fe.changeWords[GLCHG_RASTER_POS], gc->fe.attribLevelBit);
  // The scissor does not narrow the valid area.
  __QL_ScissorTS(gc, 0, 0, 10, 10);
  __QL_EnableTS(gc, GL_SCISSOR_TEST);
  __glimql_RasterPos2fTS(gc, 0.5f, 0.5f);
  EXPECT_EQ(u.rasterPos.invalid, 0u);
  const UrpRasterPos kept = u.rasterPos;
  // Beyond x maximum: invalid, the rest of the record as it was.
  __glimql_RasterPos2fTS(gc, 1.5f, 0);
  EXPECT_EQ(u.rasterPos.invalid, 1u);
  EXPECT_EQ(u.rasterPos.vertex.xformed[0], kept.vertex.xformed[0]);
  EXPECT_EQ(u.rasterPos.packedColor, kept.packedColor);
  // Colour words: alpha 256 gives 0xFF, others shift right by 2; the colour is held to 0..256.
  struct {
    float a, r, g, b;
    uint32_t packed;
  } colours[] = {{1, 1, 0.5f, 0}, {0.5f, 1, 0.5f, 0}, {2, 3, -1, 0.5f}};
  const uint32_t want[] = {0xFF402000u, 0x80402000u, 0xFF400020u};
  for (int i = 0; i < 3; ++i) {
    __QL_Color4fTS(gc, colours[i].r, colours[i].g, colours[i].b, colours[i].a);
    __glimql_RasterPos2fTS(gc, 0, 0);
    EXPECT_EQ(u.rasterPos.packedColor, want[i]) << i;
  }
  EXPECT_EQ(u.rasterPos.color[0], 256.0f);
  EXPECT_EQ(u.rasterPos.color[1], 0.0f);
  // Inside glBegin/glEnd: GL_INVALID_OPERATION, nothing changes.
  __QL_BeginTS(gc, GL_POINTS);
  __glimql_RasterPos2fTS(gc, 0.2f, 0.2f);
  EXPECT_EQ(gc->glError, static_cast<GLenum>(GL_INVALID_OPERATION));
  __QL_EndTS(gc);
}

TEST_F(RasterPos, ColourIndexModeWord) {
  UrpState& u = gc->urp;
  u.flags.pf |= URP_PF_INDEX_MODE;
  u.currentVertex->color[1] = 40.0f;  // the index rides in the red word
  __QL_RasterPos2fTS(gc, 0, 0);
  EXPECT_EQ(u.rasterPos.index, 40.0f);
  EXPECT_EQ(u.rasterPos.packedColor, 0x0A0Au);
  u.flags.pf &= ~URP_PF_INDEX_MODE;
}

// In GL_SELECT a valid raster position is one hit at its window z, the z a
// point drawn there hits at; an invalid one is no hit.
TEST_F(RasterPos, SelectionHitAtTheWindowZ) {
  const GlDispatchTable* gl = gc->dispatch.GlCurrentTable;
  std::vector<GLuint> buf(32, 0xDEAD);
  gl->SelectBuffer(gc, 32, buf.data());
  gl->RenderMode(gc, GL_SELECT);
  gl->PushName(gc, 0);
  float z[2];
  for (int persp = 0; persp < 2; ++persp) {
    if (persp) {
      gl->MatrixMode(gc, GL_PROJECTION);
      gl->Frustum(gc, -1, 1, -1, 1, 1, 10);
    }
    const float at[3] = {0.25f, -0.25f, persp ? -2.0f : 0.5f};
    gl->LoadName(gc, 10 + persp);
    gl->RasterPos3f(gc, 100, 0, at[2]);  // outside the window: no hit
    gl->RasterPos3fv(gc, at);
    z[persp] = gc->urp.rasterPos.vertex.xformed[2];
    gl->LoadName(gc, 20 + persp);
    gl->Begin(gc, GL_POINTS);
    gl->Vertex3fv(gc, at);
    gl->End(gc);
  }
  EXPECT_EQ(gl->RenderMode(gc, GL_RENDER), 4);
  EXPECT_NEAR(z[0], 0.75f, 1e-6f);
  // (window z times 2^32 - 1, to the nearest)
  const GLuint zo = static_cast<GLuint>(std::floor(z[0] * 4294967295.0 + 0.5)),
               zp = static_cast<GLuint>(std::floor(z[1] * 4294967295.0 + 0.5));
  const GLuint want[] = {1, zo, zo, 10, 1, zo, zo, 20, 1, zp, zp, 11, 1, zp, zp, 21, 0xDEAD};
  for (size_t k = 0; k < std::size(want); ++k) EXPECT_EQ(buf[k], want[k]) << k;
}

// The values the queries give, as OpenGL defines them: the initial position
// is the window origin with w 1 and texture coordinates (0, 0, 0, 1); w is
// the clip w under either projection; a y less than 0.7 below the window is
// held to its edge (the board's viewport bias of 0.001 may show in y).
TEST_F(RasterPos, QueriedValues) {
  const GlDispatchTable* gl = gc->dispatch.GlCurrentTable;
  auto get = [&](GLenum pname) {
    std::vector<float> v(4, -99);
    gl->GetFloatv(gc, pname, v.data());
    return v;
  };
  EXPECT_EQ(get(GL_CURRENT_RASTER_POSITION), (std::vector<float>{0, 0, 0, 1}));
  EXPECT_EQ(get(GL_CURRENT_RASTER_TEXTURE_COORDS), (std::vector<float>{0, 0, 0, 1}));
  const struct {
    const char* name;
    bool perspective;
    float obj[4];
    float want[4];  // window x, y, z and clip w
  } cases[] = {
      // glOrtho(0, 200, 0, 100, -1, 1) over the fixture's 200 x 100 window.
      {"orthographic, w 2", false, {20, 40, 0, 2}, {10, 20, 0.5f, 2}},
      {"orthographic, w 1", false, {20, 40, 0.5f, 1}, {20, 40, 0.25f, 1}},
      {"orthographic, w 0.5", false, {20, 40, 0, 0.5f}, {40, 80, 0.5f, 0.5f}},
      {"orthographic, just below the window", false, {50, -0.3f, 0, 1}, {50, 0, 0.5f, 1}},
      // glFrustum(-1, 1, -1, 1, 1, 10): the eye's -z is the clip w.
      {"perspective", true, {0.5f, 0.25f, -2, 1}, {125, 56.25f, 0, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gl->MatrixMode(gc, GL_PROJECTION);
    gl->LoadIdentity(gc);
    if (c.perspective) gl->Frustum(gc, -1, 1, -1, 1, 1, 10);
    else gl->Ortho(gc, 0, 200, 0, 100, -1, 1);
    gl->MatrixMode(gc, GL_MODELVIEW);
    gl->RasterPos4fv(gc, c.obj);
    GLboolean valid = GL_FALSE;
    gl->GetBooleanv(gc, GL_CURRENT_RASTER_POSITION_VALID, &valid);
    EXPECT_TRUE(valid);
    const std::vector<float> got = get(GL_CURRENT_RASTER_POSITION);
    EXPECT_NEAR(got[0], c.want[0], 1e-4f);
    EXPECT_NEAR(got[1], c.want[1], 0.0015f);
    // The board's depth is linear in w under perspective: z is not checked there.
    if (!c.perspective) { EXPECT_NEAR(got[2], c.want[2], 1e-4f); }
    EXPECT_EQ(got[3], c.want[3]);
  }
}

// One context through a row of raster positions, each under its own state:
// the queried position, validity, colour, texture coordinates and distance
// are OpenGL's, from the state current at the glRasterPos call (what changes
// after it leaves them), under either projection, lit or not, with texturing
// and fog on or off and s generated from an object or an eye plane.
TEST_F(RasterPos, QueriedStateIsTakenFromTheStateOfTheCall) {
  const GlDispatchTable* gl = gc->dispatch.GlCurrentTable;
  enum Gen { kNoGen, kObjectLinear, kEyeLinear };
  const struct {
    const char* name;
    bool perspective, lit, textured, fog;
    Gen gen;
    bool texMatrix;
    float shift[3];  // the modelview's translation
    float obj[4];
  } cases[] = {
      {"ortho", false, false, false, false, kNoGen, false, {0, 0, 0}, {0.5f, -0.25f, 1, 1}},
      {"ortho, texture matrix", false, false, false, false, kNoGen, true, {0, 0, 0}, {0.5f, -0.25f, 1, 1}},
      {"ortho, moved, w 2", false, false, false, false, kNoGen, false, {0.25f, 0.5f, -1}, {1, -0.5f, 2, 2}},
      {"ortho, lit", false, true, false, false, kNoGen, false, {0, 0, 0}, {-1, 1, -2, 1}},
      {"ortho, right of the volume", false, false, false, false, kNoGen, false, {0, 0, 0}, {2.5f, 0, 0, 1}},
      {"ortho, textured, fog, object plane", false, false, true, true, kObjectLinear, true, {0, 0, 0}, {1, 1, 1, 1}},
      {"ortho, beyond the far plane", false, false, false, false, kNoGen, false, {0, 0, -12}, {0, 0, 0, 1}},
      {"perspective", true, false, false, false, kNoGen, false, {0, 0, -3}, {0.5f, 0.25f, 0, 1}},
      {"perspective, eye plane", true, false, false, false, kEyeLinear, false, {0.5f, 0, -4}, {0.5f, 0.25f, 1, 1}},
      {"perspective, lit, textured, eye plane", true, true, true, false, kEyeLinear, true, {0, 0, -2},
       {-0.5f, 0, 0, 1}},
      {"perspective, fog", true, false, false, true, kNoGen, false, {0, 0, -5}, {1, -1, 1, 1}},
      {"perspective, behind the eye", true, false, false, false, kNoGen, false, {0, 0, 2}, {0, 0, 0, 1}},
      {"perspective, above the volume", true, false, false, false, kNoGen, false, {0, 0, -2}, {0, 3, 0, 1}},
      {"ortho again", false, false, false, false, kNoGen, false, {0, 0, 0}, {-0.5f, 0.5f, 0, 1}},
  };
  // glOrtho(-2, 2, -2, 2, -10, 10), glFrustum(-1, 1, -1, 1, 1, 10); column-major.
  const float ortho[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, -0.1f, 0, 0, 0, 0, 1};
  const float frustum[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -11.0f / 9, -1, 0, 0, -20.0f / 9, 0};
  const float texMatrix[16] = {2, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0.25f, -1, 0, 1};
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const float objectPlane[4] = {1, 2, 0.5f, 0.25f}, eyePlane[4] = {0.5f, -1, 0.25f, 2};
  const float colour[4] = {0.25f, 0.5f, 0.75f, 0.5f}, emission[4] = {0.5f, 0.25f, 0, 1}, tex[4] = {0.5f, 0.75f, 2, 1};
  const GLubyte texel[4] = {255, 255, 255, 255};
  gl->TexImage2D(gc, GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
  gl->Materialfv(gc, GL_FRONT_AND_BACK, GL_EMISSION, emission);
  // The eye plane given under the identity modelview is kept as given.
  gl->TexGenfv(gc, GL_S, GL_EYE_PLANE, eyePlane);
  gl->TexGenfv(gc, GL_S, GL_OBJECT_PLANE, objectPlane);
  auto times = [](const float* m, const float* v, float* out) {
    for (int r = 0; r < 4; ++r) out[r] = m[r] * v[0] + m[4 + r] * v[1] + m[8 + r] * v[2] + m[12 + r] * v[3];
  };
  auto dot = [](const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]; };
  auto able = [&](GLenum cap, bool on) { on ? gl->Enable(gc, cap) : gl->Disable(gc, cap); };
  auto get = [&](GLenum pname) {
    std::vector<float> v(4, -99);
    gl->GetFloatv(gc, pname, v.data());
    return v;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The attributes are taken by a first position; the case's position
    // follows the state changes with nothing given between.
    gl->Color4fv(gc, colour);
    gl->TexCoord4fv(gc, tex);
    gl->RasterPos2f(gc, 0, 0);
    gl->MatrixMode(gc, GL_PROJECTION);
    gl->LoadMatrixf(gc, c.perspective ? frustum : ortho);
    gl->MatrixMode(gc, GL_TEXTURE);
    gl->LoadMatrixf(gc, c.texMatrix ? texMatrix : identity);
    gl->MatrixMode(gc, GL_MODELVIEW);
    gl->LoadIdentity(gc);
    gl->Translatef(gc, c.shift[0], c.shift[1], c.shift[2]);
    able(GL_LIGHTING, c.lit);
    able(GL_TEXTURE_2D, c.textured);
    able(GL_FOG, c.fog);
    able(GL_TEXTURE_GEN_S, c.gen != kNoGen);
    gl->TexGeni(gc, GL_S, GL_TEXTURE_GEN_MODE, c.gen == kEyeLinear ? GL_EYE_LINEAR : GL_OBJECT_LINEAR);
    gl->RasterPos4fv(gc, c.obj);
    // What changes after the call leaves the raster position as it was.
    gl->Color4f(gc, 0, 0, 0, 0);
    gl->TexCoord4f(gc, 9, 9, 9, 9);
    gl->MatrixMode(gc, GL_TEXTURE);
    gl->LoadIdentity(gc);
    gl->MatrixMode(gc, GL_MODELVIEW);
    gl->LoadIdentity(gc);
    ASSERT_EQ(gc->glError, static_cast<GLenum>(GL_NO_ERROR));
    // OpenGL's raster position of the case.
    float eye[4], clip[4], gen[4] = {tex[0], tex[1], tex[2], tex[3]}, want[4];
    for (int k = 0; k < 3; ++k) eye[k] = c.obj[k] + c.shift[k] * c.obj[3];
    eye[3] = c.obj[3];
    times(c.perspective ? frustum : ortho, eye, clip);
    bool inside = true;
    for (int k = 0; k < 3; ++k) inside = inside && -clip[3] < clip[k] && clip[k] < clip[3];
    GLboolean valid = !inside;
    gl->GetBooleanv(gc, GL_CURRENT_RASTER_POSITION_VALID, &valid);
    EXPECT_EQ(valid, inside ? GL_TRUE : GL_FALSE);
    if (!inside) continue;
    const std::vector<float> at = get(GL_CURRENT_RASTER_POSITION);
    EXPECT_NEAR(at[0], (clip[0] / clip[3] + 1) * 100, 1e-3f);
    EXPECT_NEAR(at[1], (clip[1] / clip[3] + 1) * 50, 0.0015f);
    // (the board's depth is linear in w under perspective)
    if (!c.perspective) { EXPECT_NEAR(at[2], (clip[2] / clip[3] + 1) / 2, 1e-5f); }
    EXPECT_EQ(at[3], clip[3]);
    // Lit without a light: the emission plus the default ambients' product, the diffuse alpha.
    const std::vector<float> rgba = get(GL_CURRENT_RASTER_COLOR);
    for (int k = 0; k < 4; ++k)
      EXPECT_NEAR(rgba[k], c.lit ? (k < 3 ? emission[k] + 0.2f * 0.2f : 1.0f) : colour[k], 1.0f / 255) << k;
    if (c.gen == kObjectLinear) gen[0] = dot(objectPlane, c.obj);
    if (c.gen == kEyeLinear) gen[0] = dot(eyePlane, eye);
    times(c.texMatrix ? texMatrix : identity, gen, want);
    const std::vector<float> st = get(GL_CURRENT_RASTER_TEXTURE_COORDS);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(st[k], want[k], 1e-5f) << k;
    float distance = -99;
    gl->GetFloatv(gc, GL_CURRENT_RASTER_DISTANCE, &distance);
    EXPECT_NEAR(distance, std::fabs(eye[2] / eye[3]), 1e-5f);
  }
}
}  // namespace
