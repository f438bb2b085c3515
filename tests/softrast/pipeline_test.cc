// The software rasterizer in the pipeline: the rasterizer choice at
// validation, the End functions' closing segments, the shadow copy read back
// from the board, and the board state forced while software draws.
#include "oglnt/core/pixrect.h"
#include "sr_fixture.h"

namespace {

class Pipeline : public SoftRaster {};

TEST_F(Pipeline, RasterizerChoiceBySlot) {
  struct Case {
    uint32_t pf, pf2;
    int width, size;
    int tri, line, point;
  } cases[] = {
      {0, 0, 1, 1, 0, 0, 4},
      {URP_PF_FLAT, URP_PF2_DEPTH_TEST, 1, 2, 3, 3, 0},
      {URP_PF_FLAT | URP_PF_FOG, URP_PF2_DEPTH_TEST, 1, 1, 2, 2, 4},
      {URP_PF_TEXTURE, URP_PF2_DEPTH_TEST, 1, 1, 6, 5, 2},
      {URP_PF_TEXTURE | URP_PF_PERSPECTIVE, 0, 3, 1, 7, 13, 2},
      {URP_PF_PERSPECTIVE, 0, 1, 1, 5, 10, 4},
      {0, URP_PF2_POLYGON_SMOOTH | URP_PF2_LINE_SMOOTH | URP_PF2_POINT_SMOOTH, 2, 1, 8, 14, 1},
      {URP_PF_TEXTURE | URP_PF_PERSPECTIVE, URP_PF2_POLYGON_SMOOTH | URP_PF2_LINE_SMOOTH, 1, 1, 11, 17, 2},
      {0, URP_PF2_DEPTH_TEST, 4, 3, 2, 7, 0},
      {URP_PF_TEXTURE, 0, 2, 1, 6, 8, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(srTriangleSlot(c.pf, c.pf2), c.tri) << c.pf << " " << c.pf2;
    EXPECT_EQ(srLineSlot(c.pf, c.pf2, c.width), c.line) << c.pf << " " << c.pf2;
    EXPECT_EQ(srPointSlot(c.pf, c.pf2, c.size), c.point) << c.pf << " " << c.pf2;
  }
  UrpState& u = gc->urp;
  u.flags.pf = URP_PF_FLAT, u.flags.pf2 = URP_PF2_DEPTH_TEST | URP_PF2_SOFT_TRIANGLES;
  u.lineWidth = 1, u.pointSizeRound = 1;
  urpftsSetupRasterState(gc);
  EXPECT_EQ(u.procs.rasterTriangleProc, urpftsFlatZbufScanTri);
  EXPECT_EQ(u.procs.rasterLineProc, urpftsBrFlatZbufLine);
  EXPECT_EQ(u.procs.rasterPointProc, urpftsSizeOnePnt);
  u.flags.pf2 = URP_PF2_DEPTH_TEST;
  urpftsSetupRasterState(gc);
  EXPECT_EQ(u.procs.rasterTriangleProc, urpftsFlatZbufScanTriFast);
  EXPECT_EQ(SRDrawLineFunctPtrTables[SR_LINE_SLOTS], nullptr);
  EXPECT_EQ(SRDrawPointFunctPtrTables[SR_POINT_SLOTS], nullptr);
}

TEST_F(Pipeline, InitialisersLeaveTheTwoInitSlotsCallable) {
  EXPECT_NE(gc->urp.procs.initSlot2, nullptr);
  EXPECT_NE(gc->urp.procs.initSlot3, nullptr);
  EXPECT_EQ(gc->urp.procs.initSlot2, gc->urp.procs.initSlot3);
}

// The End function of the software path closes a line loop and a polygon
// outline with the segment between the records that hold its ends.
UrpVertex* gFrom;
UrpVertex* gTo;
int gCalls;
void record(GlContext*, UrpVertex* a, UrpVertex* b) { gFrom = a, gTo = b, ++gCalls; }

TEST_F(Pipeline, SoftwareEndClosesWithTheNamedVertexPairs) {
  UrpState& u = gc->urp;
  struct Case {
    GLenum mode;
    int node;
    int from, to;  // records; -1: no call
  } cases[] = {{GL_LINE_LOOP, 12, 0, 2}, {GL_LINE_LOOP, 11, 1, 2}, {GL_LINE_LOOP, 10, -1, -1},
               {GL_POLYGON, 34, 2, 0},   {GL_POLYGON, 35, 1, 0},   {GL_POLYGON, 33, -1, -1}};
  for (const Case& c : cases) {
    gCalls = 0;
    u.flags.pf = URP_PF_SOFTWARE_RASTER;
    u.openMode = c.mode;
    u.currentNode = &u.graph.nodes[c.node];
    u.procs.rasterLineProc = record;
    urpftsEndSoftRasterizer(gc);
    if (c.from < 0) {
      EXPECT_EQ(gCalls, 0) << c.node;
      continue;
    }
    EXPECT_EQ(gCalls, 1) << c.node;
    EXPECT_EQ(gFrom, &u.v[c.from]) << c.node;
    EXPECT_EQ(gTo, &u.v[c.to]) << c.node;
  }
}

// The shadow copy holds the window bottom row first, read back through the
// board's rectangle read after every packet before it.
TEST_F(Pipeline, ShadowCopyIsReadBottomRowFirstAfterThePacketsBeforeIt) {
  std::vector<uint32_t> rows(kWidth * kHeight);
  for (int r = 0; r < kHeight; ++r)
    for (int c = 0; c < kWidth; ++c) rows[r * kWidth + c] = 0xFF000000u | (r << 8) | c;
  BoardWriteRect(BOARD_PLANE_BACK, kLeft, kTop, kWidth, kHeight, rows.data(), kWidth);
  gc->fe.mirror.colorBuffer.drawBuffer = GL_BACK;
  // A fragment still in the stream when the read starts.
  sfb().mode = 0;
  fillSpan(kLeft + 5, kTop + 7, 1, 0xFFABCDEF);
  fftsControlSpan(gc);
  urpftsUpdateFBShadowCopy(gc);
  const uint32_t* shadow = static_cast<uint32_t*>(gc->sr.shadowBuffer);
  ASSERT_NE(shadow, nullptr);
  EXPECT_EQ(shadow[0], 0xFF000000u | ((kHeight - 1) << 8));  // the window's bottom-left pixel
  EXPECT_EQ(shadow[(kHeight - 1) * kWidth + 3], 0xFF000003u);  // its top row
  EXPECT_EQ(shadowAt(kLeft + 5, kTop + 7), 0xFFABCDEFu);
  EXPECT_EQ(shadowAt(kLeft + 9, kTop + 60), 0xFF000000u | (60 << 8) | 9);
}

// Growing the host buffers moves the stencil storage: the fragment code is
// handed the new base every time, and its stencil writes land in the stencil
// record's storage.
TEST_F(Pipeline, TheFragmentCodeFollowsTheStencilStorage) {
  ASSERT_TRUE(gc->modes.stencilPresent);
  NtTestMoveEveryReAlloc(TRUE);
  sfb().mode = SFB_MODE_STENCIL;
  ffSetStencilFunc(gc, GL_ALWAYS, 7, 0xFF);
  ffSetStencilOp(gc, GL_KEEP, GL_KEEP, GL_REPLACE);
  ffSetStencilMask(gc, 0xFF);
  const void* before = gc->buffers.stencil.base;
  for (auto [w, h] : {std::pair{4, 4}, {300, 200}, {2, 2}, {640, 480}}) {
    ASSERT_TRUE(srResizeBuffers(gc, w, h));
    EXPECT_EQ(gc->sr.stencilBuffer, gc->buffers.stencil.base) << w << " x " << h;
    EXPECT_EQ(gc->sr.shadowBuffer, gc->head.drawBuffer->base) << w << " x " << h;
  }
  EXPECT_NE(gc->buffers.stencil.base, before);  // it moved
  ffSetWidthAndHeight(gc, kWidth, kHeight);
  ffSetFrameBuffer(gc, shadow.data());
  fillSpan(kLeft + 3, kTop + 2, 2, 0xFFFFFFFF);
  fftsControlSpan(gc);
  const uint8_t* st = static_cast<const uint8_t*>(gc->buffers.stencil.base);
  EXPECT_EQ(st[2 * kWidth + 3], 7);
  EXPECT_EQ(st[2 * kWidth + 4], 7);
  EXPECT_EQ(st[2 * kWidth + 5], 0);
  NtTestMoveEveryReAlloc(FALSE);
}

TEST_F(Pipeline, SoftwareDrawingForcesPointSizeOneAndGivesItBack) {
  GlFrameBuffer* fb = gc->board.fb;
  gc->urp.pointSizeTrunc = gc->urp.pointSizeRound = 5, gc->urp.openMode = GL_POINTS;  // after glPointSize(5)
  ZanSetPointSize(fb, 5.0f);
  gc->urp.flags.pf3 &= ~(URP_PF3_BLEND | URP_PF3_BLEND_HOOK);
  srBeginSoftware(gc);
  EXPECT_EQ(fb->width, 1.0f);
  ASSERT_NE(gc->sr.shadowBuffer, nullptr);  // allocated when software drawing starts
  ZanSetPointSize(fb, 5.0f);  // a later validation sets the pipeline's size again
  srBeginSoftware(gc);
  EXPECT_EQ(fb->width, 1.0f);
  srForcePointSize(gc, false);
  EXPECT_EQ(fb->width, 5.0f);
}

TEST_F(Pipeline, IndexFragmentsHaveAShadowFromTheStart) {
  gc->modes.rgbaMode = GL_FALSE;
  srFreeBuffers(gc);
  srBeginSoftware(gc);
  ASSERT_NE(gc->sr.shadowBuffer, nullptr);
  sfb().outputRoute = SFB_OUT_INDEX;
  UrpVertex v = vertex(kLeft + 3, kTop + 4, 0, {256, 100, 0, 0});
  urpftsSizeOnePnt(gc, &v);
  EXPECT_EQ(*static_cast<uint8_t*>(GetMeAPtrToMyFBPixel(gc, kLeft + 3, kTop + 4)), 100);  // trunc(100 * 255/256 + 0.5)
  EXPECT_TRUE(sent().empty());
  gc->modes.rgbaMode = GL_TRUE;
}

// A fragment packet is a board point: it lights exactly its own pixel with
// depth z x 16777215, through the depth test, the depth write mask, the
// scissor and the colour mask the registers hold.
TEST_F(Pipeline, FragmentPacketsLightExactlyTheirPixelThroughTheBoardsState) {
  const GlDispatchTable* gl = gc->dispatch.GlCurrentTable;
  gc->urp.currentNode = &gc->urp.graph.nodes[0];  // the fixture leaves none
  const BoardRect window{kLeft, kTop, kLeft + kWidth, kTop + kHeight};
  BoardClear(&window, BOARD_CLEAR_DEPTH | BOARD_CLEAR_COLOR, BOARD_UPDATE_BACK, 0x11111111, 0xFFFFFFFF, 0xFFFFFF, 0);
  gl->Enable(gc, GL_DEPTH_TEST);
  gl->DepthFunc(gc, GL_LESS);
  gl->ColorMask(gc, GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE);
  gl->Scissor(gc, 0, 0, 60, 60);  // window x 0..59, rows counted from the bottom
  gl->Enable(gc, GL_SCISSOR_TEST);
  __QL_BeginTS(gc, GL_POINTS);
  __QL_EndTS(gc);
  const int x = kLeft + 20, y = kTop + kHeight - 10;
  urpmPutPixel(x, y, 0x800000, 0xFFFFFFFF);
  urpmPutPixel(x, y, 0x900000, 0xFF000000);                // behind: fails the depth test
  urpmPutPixel(kLeft + 70, y, 0x100000, 0xFFFFFFFF);       // outside the scissor box
  std::vector<uint32_t> read(9);
  zanfOglReadRect(gc, x - 1, y + 1, 3, 3, GLPLANE_BACK, read.data());
  const uint32_t lit = 0xFFFF11FF;  // green kept by the colour mask
  EXPECT_EQ(read, (std::vector<uint32_t>{0x11111111, 0x11111111, 0x11111111, 0x11111111, lit, 0x11111111, 0x11111111,
                                         0x11111111, 0x11111111}));
  EXPECT_EQ(BoardTestPixel(BOARD_PLANE_DEPTH, x, y), 0x800000u);
  EXPECT_EQ(BoardTestPixel(BOARD_PLANE_BACK, kLeft + 70, y), 0x11111111u);
  gl->DepthMask(gc, GL_FALSE);
  __QL_BeginTS(gc, GL_POINTS);
  __QL_EndTS(gc);
  urpmPutPixel(x, y, 0x400000, 0xFF000000);
  urpftsFlushPingPongBuffers(gc);
  EXPECT_EQ(BoardTestPixel(BOARD_PLANE_DEPTH, x, y), 0x800000u);
  EXPECT_EQ(BoardTestPixel(BOARD_PLANE_BACK, x, y), 0xFF001100u);  // drawn, depth kept
}

// One-pixel packets go through the board's stencil test between the alpha
// and the depth test: the pixel is lit only when the test passes, and the
// plane value changes by the fail, depth-fail or pass operation through the
// write mask.
TEST_F(Pipeline, FragmentPacketsThroughTheBoardsStencil) {
  const GlDispatchTable* gl = gc->dispatch.GlCurrentTable;
  ASSERT_TRUE(gc->modes.stencilPresent);
  gc->urp.currentNode = &gc->urp.graph.nodes[0];
  const BoardRect window{kLeft, kTop, kLeft + kWidth, kTop + kHeight};
  struct Case {
    const char* name;
    GLenum func;
    GLint ref;
    GLuint mask;
    uint32_t plane;  // the stencil value before
    GLenum fail, zfail, zpass;
    GLuint writemask;
    bool behind;  // the fragment fails the depth test
    bool lit;
    uint32_t after;
  } cases[] = {
      {"always, replace", GL_ALWAYS, 5, 0xF, 0, GL_KEEP, GL_KEEP, GL_REPLACE, 0xF, false, true, 5},
      {"never, fail increments", GL_NEVER, 5, 0xF, 7, GL_INCR, GL_KEEP, GL_REPLACE, 0xF, false, false, 8},
      {"equal passes", GL_EQUAL, 3, 0xF, 3, GL_ZERO, GL_ZERO, GL_INVERT, 0xF, false, true, 0xC},
      {"equal under the mask", GL_EQUAL, 0x3, 0x3, 0x7, GL_ZERO, GL_ZERO, GL_KEEP, 0xF, false, true, 7},
      {"not equal fails", GL_NOTEQUAL, 3, 0xF, 3, GL_DECR, GL_KEEP, GL_KEEP, 0xF, false, false, 2},
      {"less: ref below the plane", GL_LESS, 2, 0xF, 9, GL_ZERO, GL_KEEP, GL_INCR, 0xF, false, true, 10},
      {"greater fails, decrement held at 0", GL_GREATER, 0, 0xF, 0, GL_DECR, GL_KEEP, GL_KEEP, 0xF, false, false, 0},
      {"increment held at 15", GL_ALWAYS, 0, 0xF, 15, GL_KEEP, GL_KEEP, GL_INCR, 0xF, false, true, 15},
      {"depth fail", GL_ALWAYS, 6, 0xF, 1, GL_KEEP, GL_REPLACE, GL_ZERO, 0xF, true, false, 6},
      {"write mask", GL_ALWAYS, 0xF, 0xF, 0, GL_KEEP, GL_KEEP, GL_REPLACE, 0x5, false, true, 5},
  };
  const int x = kLeft + 30, y = kTop + 40;
  gc->board.fb->state->writeMaskMode = 2;  // the board takes the stencil write mask
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoardClear(&window, BOARD_CLEAR_DEPTH | BOARD_CLEAR_COLOR | BOARD_CLEAR_STENCIL, BOARD_UPDATE_BACK, 0x11111111,
               0xFFFFFFFF, 0x800000, c.plane);
    gl->Enable(gc, GL_STENCIL_TEST);
    gl->Enable(gc, GL_DEPTH_TEST);
    gl->StencilFunc(gc, c.func, c.ref, c.mask);
    gl->StencilOp(gc, c.fail, c.zfail, c.zpass);
    gl->StencilMask(gc, c.writemask);
    __QL_BeginTS(gc, GL_POINTS);
    __QL_EndTS(gc);
    urpmPutPixel(x, y, c.behind ? 0x900000 : 0x400000, 0xFF00FF00);
    urpftsFlushPingPongBuffers(gc);
    EXPECT_EQ(BoardTestPixel(BOARD_PLANE_BACK, x, y), c.lit ? 0xFF00FF00u : 0x11111111u);
    EXPECT_EQ(BoardTestPixel(BOARD_PLANE_STENCIL, x, y), c.after);
    EXPECT_EQ(BoardTestPixel(BOARD_PLANE_STENCIL, x + 1, y), c.plane);  // its neighbour is untouched
  }
  gl->StencilMask(gc, 0xF);
  gl->Disable(gc, GL_STENCIL_TEST);
  gc->board.fb->state->writeMaskMode = 0;
}

}  // namespace
