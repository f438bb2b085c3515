// Stippled lines on the software path (the stencil test puts drawing there)
// follow OpenGL's pattern: along a horizontal line the pixel at step i is
// drawn when bit (i / factor) mod 16 of the pattern is set, the counter
// running on across the segments of a strip; on the board path the same.
#include <gtest/gtest.h>
#include <windows.h>
#include <GL/gl.h>
#include <vector>
#include "window.h"

namespace {
constexpr int kWidth = Window::kWidth, kHeight = Window::kHeight;

TEST(LineStipple, SoftwareAndBoardPathsFollowThePattern) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  glColor3f(1, 1, 1);
  glStencilFunc(GL_ALWAYS, 0, 0xFF);
  glEnable(GL_LINE_STIPPLE);
  const struct {
    GLint factor;
    GLushort pattern;
  } patterns[] = {{1, 0xFFFF}, {1, 0x00FF}, {3, 0x0101}, {2, 0x3333}, {5, 0xF0F0}};
  for (bool software : {false, true})
    for (const auto& p : patterns)
      for (GLenum mode : {GL_LINES, GL_LINE_STRIP}) {
        SCOPED_TRACE(testing::Message() << (software ? "software" : "board") << ", factor " << p.factor << " pattern 0x"
                                        << std::hex << p.pattern << (mode == GL_LINES ? ", lines" : ", strip"));
        software ? glEnable(GL_STENCIL_TEST) : glDisable(GL_STENCIL_TEST);
        glLineStipple(p.factor, p.pattern);
        p.pattern == 0xFFFF ? glDisable(GL_LINE_STIPPLE) : glEnable(GL_LINE_STIPPLE);
        glClear(GL_COLOR_BUFFER_BIT);
        // Row 50 from x = 10 to 250 (pixel centres 10.5 .. 249.5); the strip
        // has a joint at x = 90.5 and 170.5.
        glBegin(mode);
        if (mode == GL_LINES) {
          glVertex2f(10.5f, 50.5f), glVertex2f(250.5f, 50.5f);
        } else {
          glVertex2f(10.5f, 50.5f), glVertex2f(90.5f, 50.5f), glVertex2f(170.5f, 50.5f), glVertex2f(250.5f, 50.5f);
        }
        glEnd();
        SwapBuffers(w.hdc);
        int lit = 0, wrong = 0, dashed = 0;
        for (int x = 10; x < 250; ++x) {
          const int i = x - 10;
          const bool want = (p.pattern >> ((i / p.factor) % 16)) & 1;
          dashed += want;
          // The line lies on the boundary of rows 50 and 51: the software
          // line rasterizer takes row 51, the board row 50.
          const bool got = (PixelWindow::front(x, 50) | PixelWindow::front(x, 51)) != 0;
          lit += got;
          // The board's viewport nudge may move a dash end by one pixel: only
          // pixels away from a dash end are compared.
          const bool edge = (i % p.factor == 0 || (i + 1) % p.factor == 0) && i > 0 &&
                            (((p.pattern >> (((i - 1) / p.factor) % 16)) & 1) != want ||
                             ((p.pattern >> (((i + 1) / p.factor) % 16)) & 1) != want);
          // Where a segment starts and ends the rasterizers have end-point
          // rules of their own (the board leaves out the first pixel, the
          // software rasterizer the last): those pixels are not compared.
          auto near = [x](int e) { return x == e || x == e - 1; };
          const bool end = near(10) || near(250) || (mode == GL_LINE_STRIP && (near(90) || near(170)));
          if (!edge && !end && got != want) ++wrong;
        }
        EXPECT_GT(lit, dashed / 2);
        EXPECT_EQ(wrong, 0);
      }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
}  // namespace
