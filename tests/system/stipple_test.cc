// Stippled lines on the software path (the stencil test puts drawing there)
// follow OpenGL's pattern: along a horizontal line the pixel at step i is
// drawn when bit (i / factor) mod 16 of the pattern is set, the counter
// running on across the segments of a strip; on the board path the same.
// The polygon stipple lights a filled polygon's pixel (x, y) when bit
// (x mod 32, y mod 32) of the pattern is set, window coordinates, on the
// board and on both software paths; it leaves lines and points alone.
#include <gtest/gtest.h>
#include <windows.h>
#include <GL/gl.h>
#include <array>
#include <cmath>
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
// A slanted line counts its fragments along the major axis, as a horizontal
// one does: the pixel at major step i is drawn when bit (i / factor) mod 16
// of the pattern is set, whatever the slope and the factor, on both paths.
TEST(LineStipple, SlantedLinesCountFragmentsAlongTheMajorAxis) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  glColor3f(1, 1, 1);
  glStencilFunc(GL_ALWAYS, 0, 0xFF);
  glEnable(GL_LINE_STIPPLE);
  const struct {
    float dx, dy;  // from (20.5, 20.5), 200 steps along the major axis
  } slopes[] = {{200, 40}, {200, 130}, {45, 200}, {-150, 200}};
  for (bool software : {false, true})
    for (GLint factor : {2, 3, 5, 7})
      for (const auto& d : slopes) {
        SCOPED_TRACE(testing::Message() << (software ? "software" : "board") << ", factor " << factor << ", slope "
                                        << d.dx << " : " << d.dy);
        software ? glEnable(GL_STENCIL_TEST) : glDisable(GL_STENCIL_TEST);
        const GLushort pattern = 0x1C47;
        glLineStipple(factor, pattern);
        glClear(GL_COLOR_BUFFER_BIT);
        const float x0 = d.dx < 0 ? 220.5f : 20.5f, y0 = 20.5f;
        glBegin(GL_LINES);
        glVertex2f(x0, y0), glVertex2f(x0 + d.dx, y0 + d.dy);
        glEnd();
        SwapBuffers(w.hdc);
        const bool xMajor = std::abs(d.dx) >= std::abs(d.dy);
        const float major = xMajor ? std::abs(d.dx) : d.dy;
        const auto bitAt = [&](int i) { return ((pattern >> ((i / factor) % 16)) & 1) != 0; };
        int wrong = 0;
        for (int i = 2; i < major - 2; ++i) {
          // Away from dash ends, which the rasterizers' rounding may move by a pixel.
          if (bitAt(i - 1) != bitAt(i) || bitAt(i + 1) != bitAt(i)) continue;
          const float t = (i + 0.5f) / major;
          const int cx = static_cast<int>(x0 + t * d.dx), cy = static_cast<int>(y0 + t * d.dy);
          bool got = false;
          for (int k = -1; k <= 1; ++k)
            got |= PixelWindow::front(xMajor ? cx : cx + k, xMajor ? cy + k : cy) != 0;
          wrong += got != bitAt(i);
        }
        EXPECT_EQ(wrong, 0);
      }
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_LINE_STIPPLE);
}

// The counter starts at 0 with the first fragment a segment produces, also
// where the diamond-exit rule leaves out the pixel of the first vertex (a
// start past its pixel's centre), and runs on fragment by fragment across a
// strip's or a loop's joins; GL_LINES restarts it at each segment. Each
// segment's fragments are those the same path draws for it unstippled,
// taken in order from its first vertex; a pixel is lit when the pattern bit
// of one of its fragments is set.
TEST(LineStipple, TheFirstFragmentProducedTakesBitZero) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  glColor3f(1, 1, 1);
  glStencilFunc(GL_ALWAYS, 0, 0xFF);
  struct Case {
    const char* name;
    GLenum mode;
    std::vector<std::array<float, 2>> v;
  };
  // Starts at y = .0 lie on a row boundary, outside the start pixel's
  // diamond; at y = .5 inside it.
  const Case cases[] = {
      {"x-major right, start past the centre", GL_LINES, {{10.9f, 10.0f}, {160.9f, 22.0f}}},
      {"x-major right, start inside", GL_LINES, {{10.9f, 30.5f}, {160.9f, 42.0f}}},
      {"x-major right, start before the centre", GL_LINES, {{10.2f, 50.0f}, {160.9f, 62.0f}}},
      {"x-major left, start past the centre", GL_LINES, {{160.3f, 72.0f}, {10.9f, 80.0f}}},
      {"x-major left, start inside", GL_LINES, {{160.1f, 90.5f}, {10.9f, 98.0f}}},
      {"y-major up, start past the centre", GL_LINES, {{200.0f, 10.9f}, {212.0f, 180.9f}}},
      {"y-major up, start inside", GL_LINES, {{220.5f, 10.9f}, {232.0f, 180.9f}}},
      {"y-major down, start past the centre", GL_LINES, {{240.0f, 180.3f}, {250.0f, 10.9f}}},
      {"y-major down, start inside", GL_LINES, {{260.5f, 180.2f}, {270.0f, 10.9f}}},
      {"two segments", GL_LINES, {{10.9f, 110.0f}, {60.9f, 114.0f}, {70.7f, 120.0f}, {150.9f, 126.0f}}},
      {"strip", GL_LINE_STRIP, {{10.9f, 140.0f}, {80.6f, 146.0f}, {90.3f, 220.7f}, {20.9f, 200.0f}}},
      {"loop", GL_LINE_LOOP, {{100.9f, 140.0f}, {180.9f, 150.0f}, {150.4f, 230.6f}}},
  };
  struct Pattern {
    GLint factor;
    GLushort bits;
  };
  const Pattern patterns[] = {{1, 0x0001}, {1, 0xC3A5}, {2, 0x0001}, {2, 0x6B1D}, {3, 0x0001}, {3, 0x0F0F}};
  const auto lit = [] {
    std::vector<bool> on(kWidth * kHeight);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) on[y * kWidth + x] = PixelWindow::front(x, y) != 0;
    return on;
  };
  const auto draw = [&](GLenum mode, const std::vector<std::array<float, 2>>& v) {
    glClear(GL_COLOR_BUFFER_BIT);
    glBegin(mode);
    for (const auto& p : v) glVertex2f(p[0], p[1]);
    glEnd();
    SwapBuffers(w.hdc);
    return lit();
  };
  for (bool software : {false, true})
    for (const Case& c : cases)
      for (const Pattern& p : patterns) {
        SCOPED_TRACE(testing::Message() << (software ? "software, " : "board, ") << c.name << ", factor " << p.factor
                                        << " pattern 0x" << std::hex << p.bits);
        software ? glEnable(GL_STENCIL_TEST) : glDisable(GL_STENCIL_TEST);
        glDisable(GL_LINE_STIPPLE);
        const size_t n = c.v.size();
        const size_t segments = c.mode == GL_LINES ? n / 2 : c.mode == GL_LINE_STRIP ? n - 1 : n;
        std::vector<bool> want(kWidth * kHeight);
        int s = 0, firsts = 0;
        for (size_t k = 0; k < segments; ++k) {
          const auto& a = c.mode == GL_LINES ? c.v[2 * k] : c.v[k];
          const auto& b = c.mode == GL_LINES ? c.v[2 * k + 1] : c.v[(k + 1) % n];
          if (c.mode == GL_LINES) s = 0;
          const std::vector<bool> on = draw(GL_LINES, {a, b});
          const bool xMajor = std::fabs(b[0] - a[0]) >= std::fabs(b[1] - a[1]);
          const bool up = xMajor ? b[0] > a[0] : b[1] > a[1];
          // Thin lines: one fragment per column (row), in order along the axis.
          for (int i = 0; i < (xMajor ? kWidth : kHeight); ++i) {
            const int m = up ? i : (xMajor ? kWidth : kHeight) - 1 - i;
            for (int j = 0; j < (xMajor ? kHeight : kWidth); ++j) {
              const int x = xMajor ? m : j, y = xMajor ? j : m;
              if (!on[y * kWidth + x]) continue;
              if ((p.bits >> ((s / p.factor) % 16)) & 1) want[y * kWidth + x] = true;
              firsts += s == 0;
              ++s;
            }
          }
        }
        ASSERT_EQ(firsts, c.mode == GL_LINES ? static_cast<int>(segments) : 1);
        glEnable(GL_LINE_STIPPLE);
        glLineStipple(p.factor, p.bits);
        const std::vector<bool> got = draw(c.mode, c.v);
        int wrong = 0;
        for (int i = 0; i < kWidth * kHeight; ++i)
          if (got[i] != want[i] && wrong++ < 4)
            ADD_FAILURE() << "pixel (" << i % kWidth << ", " << i / kWidth << ") " << (got[i] ? "lit" : "dark");
        EXPECT_EQ(wrong, 0);
      }
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_LINE_STIPPLE);
}

// Each of GL_LINES's segments restarts the pattern, also after one that the
// clipper cut at the window's edge, on the board and on the software path.
TEST(LineStipple, ASegmentAfterAClippedOneRestartsThePattern) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  glColor3f(1, 1, 1);
  glStencilFunc(GL_ALWAYS, 0, 0xFF);
  glEnable(GL_LINE_STIPPLE);
  glLineStipple(1, 0x00FF);
  for (bool software : {false, true}) {
    SCOPED_TRACE(software ? "software" : "board");
    software ? glEnable(GL_STENCIL_TEST) : glDisable(GL_STENCIL_TEST);
    glClear(GL_COLOR_BUFFER_BIT);
    glBegin(GL_LINES);
    glVertex2f(300.5f, 80.5f), glVertex2f(400.5f, 80.5f);  // leaves the window at x = 320
    glVertex2f(10.5f, 50.5f), glVertex2f(58.5f, 50.5f);
    glEnd();
    SwapBuffers(w.hdc);
    // Pixels 10 to 57 from the pattern's start; away from the dash ends,
    // which the board's viewport nudge may move by one pixel.
    for (int i = 1; i < 47; ++i) {
      if (i % 8 == 0 || i % 8 == 7) continue;
      const bool want = (0x00FF >> (i % 16)) & 1;
      const bool got = (PixelWindow::front(10 + i, 50) | PixelWindow::front(10 + i, 51)) != 0;
      EXPECT_EQ(got, want) << "pixel " << 10 + i;
    }
  }
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_LINE_STIPPLE);
}

// Feedback says where the pattern restarts, whether the stipple is on or
// not and whether the clipper cut the segment: before each of GL_LINES's
// segments, and before the first of a strip or a loop only.
TEST(LineStipple, FeedbackTellsWhereThePatternRestarts) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  const float reset = GL_LINE_RESET_TOKEN, line = GL_LINE_TOKEN;
  const struct {
    GLenum mode;
    int vertices;
    std::vector<float> tokens;
  } cases[] = {{GL_LINES, 6, {reset, reset, reset}},
               {GL_LINE_STRIP, 4, {reset, line, line}},
               {GL_LINE_LOOP, 3, {reset, line, line}}};
  for (bool stippled : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "mode " << c.mode << (stippled ? ", stippled" : ""));
      stippled ? glEnable(GL_LINE_STIPPLE) : glDisable(GL_LINE_STIPPLE);
      std::vector<GLfloat> buf(64);
      glFeedbackBuffer(static_cast<GLsizei>(buf.size()), GL_2D, buf.data());
      glRenderMode(GL_FEEDBACK);
      glBegin(c.mode);
      // (the second vertex lies right of the window: the first segments are clipped)
      for (int i = 0; i < c.vertices; ++i) glVertex2f(i == 1 ? 400.5f : 20.5f + 30 * i, 40.5f + 20 * (i % 2));
      glEnd();
      ASSERT_EQ(glRenderMode(GL_RENDER), 5 * static_cast<int>(c.tokens.size()));
      for (size_t k = 0; k < c.tokens.size(); ++k) EXPECT_EQ(buf[5 * k], c.tokens[k]) << "segment " << k;
    }
  }
  glDisable(GL_LINE_STIPPLE);
}

TEST(PolygonStipple, BoardAndSoftwarePathsLightThePatternsPixels) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  // Bit (x, y) of a pattern without symmetries that would hide a wrong row or
  // column origin.
  const auto bit = [](int x, int y) { return (x * 3 + y * 5 + x * y) % 7 < 3; };
  GLubyte pattern[128] = {};
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      if (bit(x, y)) pattern[y * 4 + x / 8] |= GLubyte(0x80 >> (x % 8));
  glPolygonStipple(pattern);
  glClearColor(0, 0, 0, 0);
  glColor3f(1, 1, 1);
  glStencilFunc(GL_ALWAYS, 0, 0xF);
  enum Path { BOARD, STENCIL, SOFT_BLEND };
  for (Path path : {BOARD, STENCIL, SOFT_BLEND}) {
    SCOPED_TRACE(path == BOARD ? "board" : path == STENCIL ? "stencil test" : "a blend the board lacks");
    path == STENCIL ? glEnable(GL_STENCIL_TEST) : glDisable(GL_STENCIL_TEST);
    path == SOFT_BLEND ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
    glBlendFunc(GL_ONE_MINUS_DST_ALPHA, GL_ONE_MINUS_SRC_COLOR);  // over alpha 0: the source
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_POLYGON_STIPPLE);
    glRecti(40, 30, 104, 94);  // 64 x 64 pixels
    // Neither a line nor a point is stippled.
    glBegin(GL_LINES);
    glVertex2f(10.5f, 150.5f), glVertex2f(300.5f, 150.5f);
    glEnd();
    glBegin(GL_POINTS);
    for (int x = 20; x < 60; ++x) glVertex2f(x + 0.5f, 170.5f);
    glEnd();
    glDisable(GL_POLYGON_STIPPLE);
    SwapBuffers(w.hdc);
    int lit = 0, wrong = 0;
    for (int y = 30; y < 94; ++y)
      for (int x = 40; x < 104; ++x) {
        const bool got = PixelWindow::front(x, y) != 0;
        lit += got;
        wrong += got != bit(x % 32, y % 32);
      }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(lit, 0);
    int lineGaps = 0, pointGaps = 0;
    for (int x = 20; x < 290; ++x) lineGaps += PixelWindow::front(x, 150) == 0 && PixelWindow::front(x, 151) == 0;
    for (int x = 20; x < 60; ++x) pointGaps += PixelWindow::front(x, 170) == 0;
    EXPECT_EQ(lineGaps, 0);
    EXPECT_EQ(pointGaps, 0);
  }
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_BLEND);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
}  // namespace
