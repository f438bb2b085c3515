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
}  // namespace
