// Points of a size that is not an integer: OpenGL rounds the size to the
// nearest integer, so glPointSize(k + 0.5) draws a (k + 1) x (k + 1) square,
// on the board and on the software path (the stencil test puts drawing
// there).
#include <gtest/gtest.h>
#include <windows.h>
#include <GL/gl.h>
#include <algorithm>
#include "window.h"

namespace {
constexpr int kWidth = Window::kWidth, kHeight = Window::kHeight;

TEST(Points, HalfSizesRoundUp) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  glStencilFunc(GL_ALWAYS, 0, 0xFF);
  for (bool software : {false, true}) {
    software ? glEnable(GL_STENCIL_TEST) : glDisable(GL_STENCIL_TEST);
    for (int k = 1; k <= 8; ++k) {
      SCOPED_TRACE(testing::Message() << (software ? "software" : "board") << ", size " << k << ".5");
      glClear(GL_COLOR_BUFFER_BIT);
      glFinish();
      BoardTestReset();
      glPointSize(k + 0.5f);
      glColor3f(1, 1, 1);
      // At the centre of pixel (100, 80).
      glBegin(GL_POINTS);
      glVertex2f(100.5f, 80.5f);
      glEnd();
      glFinish();
      // The board draws one point; the software path sends its pixels.
      int points = 0;
      for (const BoardPrimitive& p : BoardTestPrimitives()) points += p.kind == BOARD_PRIM_POINT;
      EXPECT_EQ(points, software ? (k + 1) * (k + 1) : 1);
      SwapBuffers(w.hdc);
      int lit = 0, x0 = kWidth, x1 = -1, y0 = kHeight, y1 = -1;
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
          if (!PixelWindow::front(x, y)) continue;
          ++lit;
          x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
      // A filled square of side k + 1 around the point's own pixel; where an
      // even square lies about the centre may differ by the board's viewport
      // nudge, so only the side and the covering are checked.
      EXPECT_EQ(lit, (k + 1) * (k + 1));
      EXPECT_EQ(x1 - x0 + 1, k + 1);
      EXPECT_EQ(y1 - y0 + 1, k + 1);
      EXPECT_TRUE(x0 <= 100 && 100 <= x1 && y0 <= 80 && 80 <= y1) << x0 << ".." << x1 << ", " << y0 << ".." << y1;
    }
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
}  // namespace
