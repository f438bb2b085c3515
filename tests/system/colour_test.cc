// Byte colours reach the frame as they were given: glColor3ub(r, g, b) on an
// unlit, untextured, unblended fill leaves exactly r, g, b in the frame for
// every byte value, on the board and on the software path (the stencil test
// puts drawing there).
#include <gtest/gtest.h>
#include <windows.h>
#include <GL/gl.h>
#include "window.h"

namespace {
constexpr int kWidth = Window::kWidth, kHeight = Window::kHeight;

TEST(Colour, EveryByteValueComesBackAsItself) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  glStencilFunc(GL_ALWAYS, 0, 0xFF);
  for (bool software : {false, true}) {
    SCOPED_TRACE(software ? "software" : "board");
    software ? glEnable(GL_STENCIL_TEST) : glDisable(GL_STENCIL_TEST);
    glClear(GL_COLOR_BUFFER_BIT);
    // Column v of rows 10..13: the colour (v, 255 - v, v ^ 0x5A).
    glBegin(GL_QUADS);
    for (int v = 0; v < 256; ++v) {
      glColor3ub(static_cast<GLubyte>(v), static_cast<GLubyte>(255 - v), static_cast<GLubyte>(v ^ 0x5A));
      glVertex2i(v, 10), glVertex2i(v + 1, 10), glVertex2i(v + 1, 14), glVertex2i(v, 14);
    }
    glEnd();
    SwapBuffers(w.hdc);
    int wrong = 0;
    for (int v = 0; v < 256; ++v) {
      const uint32_t want = static_cast<uint32_t>(v) << 16 | static_cast<uint32_t>(255 - v) << 8 | (v ^ 0x5A);
      const uint32_t got = PixelWindow::front(v, 12);
      if (got != want && ++wrong <= 5) ADD_FAILURE() << "value " << v << ": 0x" << std::hex << got << ", want 0x" << want;
    }
    EXPECT_EQ(wrong, 0);
  }
}
}  // namespace
