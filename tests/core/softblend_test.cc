// A blend pair the board lacks puts the primitive on the software rasterizer:
// the window, at a left and top other than 0, shows the host-blended colour.
#include "context_fixture.h"
#include "oglnt/urp/urpdma.h"

namespace {
class SoftBlend : public CurrentContext {};

TEST_F(SoftBlend, ABlendPairTheBoardLacksShowsBlendedPixels) {
  const GlDispatchTable* t = gc->dispatch.GlCurrentTable;
  t->DrawBuffer(gc, GL_FRONT);
  t->ClearColor(gc, 0, 0, 1, 1);
  t->Clear(gc, GL_COLOR_BUFFER_BIT);
  t->Enable(gc, GL_BLEND);
  t->BlendFunc(gc, GL_ONE, GL_ONE_MINUS_SRC_COLOR);  // dst x (1 - src) has no board pair
  t->PointSize(gc, 5);  // fragments still go out one pixel each
  t->Begin(gc, GL_TRIANGLES);
  t->Color3f(gc, 0, 1, 0);
  t->Vertex2f(gc, -0.5f, -0.5f);
  t->Vertex2f(gc, 0.5f, -0.5f);
  t->Vertex2f(gc, 0, 0.5f);
  t->End(gc);
  urpftsFlushPingPongBuffers(gc);
  // The window is 200 x 100 at (10, 20); its centre row and column.
  EXPECT_EQ(BoardTestPixel(BOARD_PLANE_FRONT, 10 + 100, 20 + 50) & 0xFFFFFF, 0x00FFFFu);  // green over blue
  EXPECT_EQ(BoardTestPixel(BOARD_PLANE_FRONT, 10 + 5, 20 + 5) & 0xFFFFFF, 0x0000FFu);     // untouched
  // Just outside the corners nothing is lit.
  EXPECT_EQ(BoardTestPixel(BOARD_PLANE_FRONT, 10 + 50 - 2, 20 + 75 + 1) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(BoardTestPixel(BOARD_PLANE_FRONT, 10 + 150 + 1, 20 + 75 + 1) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(BoardTestPixel(BOARD_PLANE_FRONT, 10 + 100, 20 + 25 - 2) & 0xFFFFFF, 0x0000FFu);
}
}  // namespace
