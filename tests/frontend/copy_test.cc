// Copying a context's state: the groups of the mask, in the mirror and in the pipeline.
#include "context_fixture.h"
#include "nt_test.h"
#include "oglnt/frontend/glsetters.h"

extern "C" BOOL DrvCopyContext(HGLRC, HGLRC, UINT);

namespace {
class Copy : public CurrentContext {};

TEST_F(Copy, TheMaskChoosesTheGroupsAndThePipelineTakesThem) {
  const GlDispatchTable* gl = gc->dispatch.GlCurrentTable;
  gl->LineWidth(gc, 3.0f);
  gl->DepthFunc(gc, GL_GREATER);
  gl->Enable(gc, GL_DEPTH_TEST);
  gl->Scissor(gc, 1, 2, 30, 40);
  gl->Enable(gc, GL_SCISSOR_TEST);
  gl->ShadeModel(gc, GL_FLAT);
  ASSERT_EQ(gc->glError, static_cast<GLenum>(GL_NO_ERROR));
  struct Case {
    GLbitfield mask;
    bool line, depth, scissor, shade;
  } cases[] = {
      {GL_LINE_BIT, true, false, false, false},
      {GL_DEPTH_BUFFER_BIT | GL_SCISSOR_BIT, false, true, true, false},
      {GL_LIGHTING_BIT, false, false, false, true},
      {GL_ALL_ATTRIB_BITS, true, true, true, true},
  };
  for (const Case& c : cases) {
    GlContext* other = create();
    ASSERT_NE(other, nullptr);
    const GlStateMirror before = other->fe.mirror;
    const UrpState pipe = other->urp;
    ASSERT_TRUE(DrvCopyContext(reinterpret_cast<HGLRC>(gc), reinterpret_cast<HGLRC>(other), c.mask)) << c.mask;
    const GlStateMirror& m = other->fe.mirror;
    EXPECT_EQ(m.line.width, c.line ? 3.0f : before.line.width) << c.mask;
    EXPECT_EQ(m.depth.function, c.depth ? GLenum(GL_GREATER) : before.depth.function) << c.mask;
    EXPECT_EQ(m.enables.depthTest, c.depth ? GL_TRUE : before.enables.depthTest) << c.mask;
    EXPECT_EQ(m.scissor.width, c.scissor ? 30 : before.scissor.width) << c.mask;
    EXPECT_EQ(m.enables.scissorTest, c.scissor ? GL_TRUE : before.enables.scissorTest) << c.mask;
    EXPECT_EQ(m.lighting.shadeModel, c.shade ? GLenum(GL_FLAT) : before.lighting.shadeModel) << c.mask;
    // The pipeline of the destination takes the copied groups and keeps the others.
    const UrpState& u = other->urp;
    EXPECT_EQ(u.lineWidth, c.line ? gc->urp.lineWidth : pipe.lineWidth) << c.mask;
    EXPECT_EQ(u.viewport.scissorWidth, c.scissor ? 30 : pipe.viewport.scissorWidth) << c.mask;
    EXPECT_EQ(u.flags.pf & URP_PF_FLAT, c.shade ? uint32_t(URP_PF_FLAT) : pipe.flags.pf & URP_PF_FLAT) << c.mask;
    // What the source's records carry points into the source: the destination keeps its own pointers.
    EXPECT_EQ(u.currentVertex->front.specularTable, u.specular[0].table) << c.mask;
    EXPECT_EQ(u.currentVertex->back.specularTable, u.specular[1].table) << c.mask;
    const UrpVertex& raster = u.rasterPos.vertex;
    EXPECT_EQ(raster.front.specularTable, pipe.rasterPos.vertex.front.specularTable) << c.mask;
    EXPECT_EQ(raster.back.specularTable, pipe.rasterPos.vertex.back.specularTable) << c.mask;
    EXPECT_EQ(raster.material, pipe.rasterPos.vertex.material) << c.mask;
    DrvDeleteContext(reinterpret_cast<HGLRC>(other));
  }
  EXPECT_TRUE(DrvCopyContext(reinterpret_cast<HGLRC>(gc), reinterpret_cast<HGLRC>(gc), GL_ALL_ATTRIB_BITS));  // nothing to do
}

// Each allocation of a pixel-mode copy failing in turn: a copy refused whole
// leaves the destination's map; a copy made takes each map whole or, with
// GL_OUT_OF_MEMORY recorded, leaves it as it was; nothing is left over.
TEST_F(Copy, EachPixelMapIsCopiedWholeOrLeft) {
  const GLfloat four[4] = {0.25f, 0.5f, 0.75f, 1.0f}, zero[1] = {0.0f};
  __glimql_PixelMapfvTS(gc, GL_PIXEL_MAP_R_TO_R, 4, four);
  GlContext* other = create();
  ASSERT_NE(other, nullptr);
  const unsigned live = NtTestLiveBlocks();
  const PixMap& map = other->fe.mirror.pixel.maps.map[GL_PIXEL_MAP_R_TO_R - GL_PIXEL_MAP_I_TO_I];
  for (unsigned n = 1;; ++n) {
    __glimql_PixelMapfvTS(other, GL_PIXEL_MAP_R_TO_R, 1, zero);
    other->glError = 0;
    NtTestFailAllocation(n);
    const BOOL ok = DrvCopyContext(reinterpret_cast<HGLRC>(gc), reinterpret_cast<HGLRC>(other), GL_PIXEL_MODE_BIT);
    NtTestFailAllocation(0);
    const bool copied = map.size == 4 && std::memcmp(map.base, four, sizeof four) == 0;
    const bool kept = map.size == 1 && *static_cast<const float*>(map.base) == 0.0f;
    EXPECT_TRUE(copied || kept) << "allocation " << n;
    EXPECT_EQ(NtTestLiveBlocks(), live) << "allocation " << n;
    if (ok && other->glError == GL_NO_ERROR) {
      EXPECT_TRUE(copied) << "allocation " << n;
      break;  // the copy made no more allocations than this
    }
    if (ok) {
      EXPECT_EQ(other->glError, static_cast<GLenum>(GL_OUT_OF_MEMORY)) << "allocation " << n;
    } else {
      EXPECT_TRUE(kept) << "allocation " << n;
    }
    ASSERT_LT(n, 100u);
  }
  DrvDeleteContext(reinterpret_cast<HGLRC>(other));
}
}  // namespace
