// Copying a context's state: the groups of the mask, in the mirror and in the pipeline.
#include "context_fixture.h"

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
    EXPECT_EQ(u.currentVertex->front.specularTable, u.specularTables[0]) << c.mask;
    EXPECT_EQ(u.currentVertex->back.specularTable, u.specularTables[1]) << c.mask;
    const UrpVertex& raster = u.rasterPos.vertex;
    EXPECT_EQ(raster.front.specularTable, pipe.rasterPos.vertex.front.specularTable) << c.mask;
    EXPECT_EQ(raster.back.specularTable, pipe.rasterPos.vertex.back.specularTable) << c.mask;
    EXPECT_EQ(raster.material, pipe.rasterPos.vertex.material) << c.mask;
    DrvDeleteContext(reinterpret_cast<HGLRC>(other));
  }
  EXPECT_TRUE(DrvCopyContext(reinterpret_cast<HGLRC>(gc), reinterpret_cast<HGLRC>(gc), GL_ALL_ATTRIB_BITS));  // nothing to do
}
}  // namespace
