// Lines and outlines on the software path (the stencil test puts drawing
// there) as OpenGL rasterizes them: the line stipple counts every fragment,
// a flat loop's closing segment takes the first vertex's colour, and each
// face of a triangle is drawn in its own polygon mode with the point size or
// the line width of that mode, an orthographic primitive drawn into the
// depths of a perspective scene keeps its colours linear, smooth colours are
// those at the pixels' centres, and a triangle leaves the same depths as the
// board gives it.
#include <gtest/gtest.h>
#include <windows.h>
#include <GL/gl.h>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>
#include "window.h"

namespace {

// The lit pixels of row y from x0 to x1 - 1, as '#' and '.'.
std::string row(int y, int x0, int x1) {
  std::string s;
  for (int x = x0; x < x1; ++x) s += PixelWindow::front(x, y) ? '#' : '.';
  return s;
}

// A fresh context on the pixel window, drawing on the software path (the
// stencil test on, always passing); the test ends with no GL error.
class SoftPath : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(w.current());
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 0, 0xFF);
    glColor3f(1, 1, 1);
  }
  void TearDown() override { EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)); }
  PixelWindow w;
};

// Fragments first .. first + n - 1 of a stippled line as '#' (drawn) and '.'.
std::string fragments(GLushort pattern, int factor, int first, int n) {
  std::string s;
  for (int i = first; i < first + n; ++i) s += (pattern >> ((i / factor) % 16)) & 1 ? '#' : '.';
  return s;
}

// A blend pair the board lacks reads the window into the software path's
// copy at the next glBegin; after the window was resized with drawing
// pending, the read takes the window's new size (the copy is not freed
// under it) and the blend sees what the window holds.
TEST_F(SoftPath, ABlendAfterAResizeReadsTheWindowAsItIs) {
  glDisable(GL_STENCIL_TEST);
  for (const auto& [width, height] : {std::pair{238, 106}, std::pair{300, 220}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_COLOR);
    MoveWindow(w.hwnd, 0, PixelWindow::kTop, width, height, TRUE);
    glEnable(GL_BLEND);
    glColor3f(0, 0, 1);
    glRecti(0, 0, 64, 64);
    glDisable(GL_BLEND);
    GLubyte px[4] = {};
    glReadPixels(32, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    EXPECT_EQ(std::vector<int>(px, px + 3), (std::vector<int>{255, 0, 255}));  // blue over red
  }
  glClearColor(0, 0, 0, 1);
}

// The same with the software path already drawing when the window is
// resized: the change reaches the driver at a flush in the middle of the
// next polygon, which fills the output buffer more than once. The blend loop
// holds the shadow copy there, so the change waits for the next flush after
// it (the sanitizer build watches the copy); later drawing blends right.
TEST_F(SoftPath, AResizeSeenInTheMiddleOfABlendedPolygonWaitsForIt) {
  glDisable(GL_STENCIL_TEST);
  const auto square = [](float r, float g, float b) {
    glColor3f(r, g, b);
    glBegin(GL_POLYGON);
    glVertex2i(0, 0), glVertex2i(256, 0), glVertex2i(256, 250), glVertex2i(0, 250);
    glEnd();
  };
  square(1, 0, 0);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_COLOR);
  glEnable(GL_BLEND);
  glBegin(GL_TRIANGLES);  // the software path is drawing
  glColor4f(0, 0, 0, 0), glVertex2i(0, 0), glVertex2i(4, 0), glVertex2i(0, 4);
  glEnd();
  MoveWindow(w.hwnd, 0, PixelWindow::kTop, 256, 250, TRUE);
  square(0, 0, 1);
  glDisable(GL_BLEND);
  square(1, 0, 0);
  glEnable(GL_BLEND);
  square(0, 0, 1);
  glDisable(GL_BLEND);
  GLubyte px[4] = {};
  glReadPixels(200, 200, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
  EXPECT_EQ(std::vector<int>(px, px + 3), (std::vector<int>{255, 0, 255}));  // blue over red
  MoveWindow(w.hwnd, 0, PixelWindow::kTop, PixelWindow::kWidth, PixelWindow::kHeight, TRUE);
}

// A window grown while nothing waits to be sent: the change is first seen
// at a flush of the next polygon's fragments, and must not be lost there (the
// status it comes in goes back to the kernel without it): the next clear,
// under a scissor box of the whole window, reaches the window's new edges.
TEST_F(SoftPath, AResizeSeenWhileTheFragmentStagesRunIsTakenAfterThem) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-1, 1, -1, 1, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  MoveWindow(w.hwnd, 0, PixelWindow::kTop, 223, 228, TRUE);
  glRecti(-1, -1, 1, 1);
  glFinish();
  MoveWindow(w.hwnd, 0, PixelWindow::kTop, 242, 214, TRUE);
  glRecti(-1, -1, 1, 1);
  glScissor(0, 0, 242, 214);
  glEnable(GL_SCISSOR_TEST);
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0, 0, 0, 1);
  std::vector<GLubyte> px(242 * 4);
  glReadPixels(0, 100, 242, 1, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  int cleared = 0;
  for (int x = 0; x < 242; ++x) cleared += px[4 * x] == 0 && px[4 * x + 2] == 255;
  EXPECT_EQ(cleared, 242);
  MoveWindow(w.hwnd, 0, PixelWindow::kTop, PixelWindow::kWidth, PixelWindow::kHeight, TRUE);
}

// A smooth quad whose colour runs along x and y takes at every pixel the
// colour at the pixel's centre, on the board and on the software path alike
// (also along the diagonal where its two triangles meet).
TEST_F(SoftPath, SmoothColoursAreTakenAtPixelCentres) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, PixelWindow::kWidth, 0, PixelWindow::kHeight, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  constexpr int kSide = 24;
  for (bool software : {false, true}) {
    SCOPED_TRACE(software ? "software path" : "board");
    software ? glEnable(GL_STENCIL_TEST) : glDisable(GL_STENCIL_TEST);
    glClear(GL_COLOR_BUFFER_BIT);
    glShadeModel(GL_SMOOTH);
    glBegin(GL_QUADS);
    glColor3f(0, 0, 0), glVertex2i(10, 10);
    glColor3f(1, 0, 0), glVertex2i(10 + kSide, 10);
    glColor3f(1, 1, 0), glVertex2i(10 + kSide, 10 + kSide);
    glColor3f(0, 1, 0), glVertex2i(10, 10 + kSide);
    glEnd();
    GLubyte px[kSide * kSide * 4];
    glReadPixels(10, 10, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, px);
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        const GLubyte* p = px + (y * kSide + x) * 4;
        EXPECT_NEAR(p[0], 255.0 * (x + 0.5) / kSide, 2) << x << ", " << y;
        EXPECT_NEAR(p[1], 255.0 * (y + 0.5) / kSide, 2) << x << ", " << y;
      }
  }
}

// Along a line from pixel centre to pixel centre the software path lights
// the pixels from the first end's to the one before the last end's; from
// pixel edge to pixel edge the same (the pixel before the last end may be
// left out, as OpenGL allows). Fragment i of the counter is drawn when bit
// (i / factor) mod 16 of the pattern is set. The counter restarts for each
// segment of GL_LINES and runs on across a strip's joints and into a loop's
// closing segment, either way along a row.
TEST_F(SoftPath, LineStippleCountsEveryFragment) {
  glEnable(GL_LINE_STIPPLE);
  const struct {
    GLint factor;
    GLushort pattern;
  } patterns[] = {{1, 0x5555}, {1, 0x0F0F}, {2, 0x5555}, {3, 0x00FF}, {1, 0x8001}, {5, 0x7FFE}};
  for (const auto& p : patterns) {
    SCOPED_TRACE(testing::Message() << "factor " << p.factor << " pattern 0x" << std::hex << p.pattern);
    auto fragments = [&p](int first, int n) { return ::fragments(p.pattern, p.factor, first, n); };
    glLineStipple(p.factor, p.pattern);
    glClear(GL_COLOR_BUFFER_BIT);
    glBegin(GL_LINES);  // two segments, each from the pattern's start
    glVertex2f(10.5f, 20.5f), glVertex2f(74.5f, 20.5f);
    glVertex2f(10, 30.5f), glVertex2f(74, 30.5f);
    glEnd();
    glBegin(GL_LINE_STRIP);  // joints at 33.5 and 51.5
    glVertex2f(10.5f, 40.5f), glVertex2f(33.5f, 40.5f), glVertex2f(51.5f, 40.5f), glVertex2f(74.5f, 40.5f);
    glEnd();
    // Up 8 fragments, down to the left in 64, and closing along row 50 from
    // fragment 72: pixel 20 is fragment 82.
    glBegin(GL_LINE_LOOP);
    glVertex2f(74.5f, 50.5f), glVertex2f(74.5f, 58.5f), glVertex2f(10.5f, 50.5f);
    glEnd();
    SwapBuffers(w.hdc);
    EXPECT_EQ(row(20, 10, 74), fragments(0, 64));
    EXPECT_EQ(row(30, 10, 73), fragments(0, 63));
    EXPECT_EQ(row(40, 10, 74), fragments(0, 64));
    EXPECT_EQ(row(50, 20, 74), fragments(82, 54));
  }
}

// A polygon outline is stippled as a loop of its edges, each walked from its
// vertex to the next, also where the general path draws it (front and back
// faces in different modes): 48 fragments an edge here.
TEST_F(SoftPath, OutlineEdgesRunOnInTheirOwnOrder) {
  glEnable(GL_LINE_STIPPLE);
  glLineStipple(1, 0x00FF);
  glPolygonMode(GL_FRONT, GL_LINE);
  glClear(GL_COLOR_BUFFER_BIT);
  glBegin(GL_QUADS);
  glVertex2f(10.5f, 10.5f), glVertex2f(58.5f, 10.5f), glVertex2f(58.5f, 58.5f), glVertex2f(10.5f, 58.5f);
  glEnd();
  SwapBuffers(w.hdc);
  std::string left;  // the last edge, from the top down: rows 56 .. 12
  for (int y = 56; y >= 12; --y) left += PixelWindow::front(10, y) ? '#' : '.';
  EXPECT_EQ(row(10, 12, 57), fragments(0x00FF, 1, 2, 45));
  EXPECT_EQ(left, fragments(0x00FF, 1, 146, 45));
}

// Flat shading: segment i of a strip or loop takes vertex i + 1's colour, the
// closing segment of a loop the first vertex's; on the board and on the
// software path.
TEST_F(SoftPath, FlatLoopClosesInTheFirstVertexsColour) {
  glShadeModel(GL_FLAT);
  const float xy[4][2] = {{20.5f, 20.5f}, {120.5f, 20.5f}, {120.5f, 100.5f}, {20.5f, 100.5f}};
  const GLubyte colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
  for (bool software : {false, true}) {
    SCOPED_TRACE(software ? "software" : "board");
    software ? glEnable(GL_STENCIL_TEST) : glDisable(GL_STENCIL_TEST);
    for (bool stippled : {false, true}) {
      SCOPED_TRACE(stippled ? "stippled" : "plain");
      stippled ? glEnable(GL_LINE_STIPPLE) : glDisable(GL_LINE_STIPPLE);
      glLineStipple(1, 0xFFF0);
      glClear(GL_COLOR_BUFFER_BIT);
      glBegin(GL_LINE_LOOP);
      for (int i = 0; i < 4; ++i) glColor3ubv(colours[i]), glVertex2fv(xy[i]);
      glEnd();
      SwapBuffers(w.hdc);
      // Pixels a few fragments into each segment, which every pattern draws.
      EXPECT_EQ(PixelWindow::front(24, 20), 0x00FF00u);
      EXPECT_EQ(PixelWindow::front(120, 24), 0x0000FFu);
      EXPECT_EQ(PixelWindow::front(116, 100), 0xFFFF00u);
      EXPECT_EQ(PixelWindow::front(20, 96), 0xFF0000u);  // the closing segment
    }
  }
}

// Front and back faces in different polygon modes, a CCW and a CW triangle
// in one primitive: the POINT face as three squares of the point size at its
// vertices, the LINE face as an outline of the line width.
TEST_F(SoftPath, EachFaceTakesItsOwnModesSize) {
  glPointSize(5);
  glLineWidth(3);
  // Counts the lit pixels in [x0, x1) x [y0, y1).
  auto lit = [](int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += PixelWindow::front(x, y) != 0;
    return n;
  };
  for (bool frontLines : {true, false}) {
    SCOPED_TRACE(frontLines ? "front lines, back points" : "front points, back lines");
    glPolygonMode(GL_FRONT, frontLines ? GL_LINE : GL_POINT);
    glPolygonMode(GL_BACK, frontLines ? GL_POINT : GL_LINE);
    glClear(GL_COLOR_BUFFER_BIT);
    glBegin(GL_TRIANGLES);
    glVertex2f(20, 20), glVertex2f(80, 20), glVertex2f(20, 80);     // CCW: front
    glVertex2f(120, 20), glVertex2f(120, 80), glVertex2f(180, 20);  // CW: back
    glEnd();
    SwapBuffers(w.hdc);
    const int pointsX = frontLines ? 120 : 20, linesX = frontLines ? 20 : 120;
    // Three 5 x 5 squares, nothing else.
    EXPECT_EQ(lit(pointsX - 10, 10, pointsX + 70, 90), 75);
    EXPECT_EQ(lit(pointsX - 3, 17, pointsX + 3, 23), 25);
    // The outline's bottom edge, 3 pixels across, in a column between the ends.
    int across = 0;
    for (int y = 10; y < 30; ++y) across += PixelWindow::front(linesX + 30, y) != 0;
    EXPECT_EQ(across, 3);
  }
}

// A smooth quad and a line whose depth runs across them, drawn in an
// orthographic projection into the depth buffer a perspective triangle has
// just drawn into (whose depths the quad's take on): red to blue linear in the
// window, as before the perspective drawing.
TEST_F(SoftPath, OrthographicDrawingAfterPerspectiveKeepsLinearColours) {
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_DITHER);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(-1, 1, -1, 1, 1, 10);
  glMatrixMode(GL_MODELVIEW);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glBegin(GL_TRIANGLES);
  glVertex3f(-1, -1, -2), glVertex3f(1, -1, -2), glVertex3f(0, 1, -3);
  glEnd();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, Window::kWidth, 0, Window::kHeight, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glBegin(GL_QUADS);
  glColor3f(1, 0, 0), glVertex3f(4, 4, -0.9f), glVertex3f(132, 4, -0.9f);
  glColor3f(0, 0, 1), glVertex3f(132, 132, 0.9f), glVertex3f(4, 132, 0.9f);
  glEnd();
  glBegin(GL_LINES);
  glColor3f(1, 0, 0), glVertex3f(140, 150.5f, -0.9f);
  glColor3f(0, 0, 1), glVertex3f(268, 150.5f, 0.9f);
  glEnd();
  SwapBuffers(w.hdc);
  for (int k = 1; k < 8; ++k) {
    const double t = (16.0 * k + 0.5) / 128;  // along the quad's height and the line's length
    const uint32_t up = PixelWindow::front(64, 4 + 16 * k), along = PixelWindow::front(140 + 16 * k, 150);
    EXPECT_NEAR(double(up >> 16), 255 * (1 - t), 4) << "quad, row " << 4 + 16 * k;
    EXPECT_NEAR(double(up & 0xFF), 255 * t, 4) << "quad, row " << 4 + 16 * k;
    EXPECT_NEAR(double(along >> 16), 255 * (1 - t), 4) << "line, column " << 140 + 16 * k;
  }
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_DITHER);
}

// A second pass under GL_EQUAL over the same triangle passes on every pixel
// the first drew, whichever of the two passes the software path draws (the
// stencil test on), in both projections; and a line strip drawn by each path
// leaves the same depth wherever both draw (the paths may choose a different
// pixel across a line).
TEST_F(SoftPath, ASecondPassUnderEqualFindsTheFirstPassesDepths) {
  glEnable(GL_DEPTH_TEST);
  const size_t pixels = size_t(Window::kWidth) * Window::kHeight;
  std::vector<GLubyte> px(pixels * 4);
  std::vector<GLuint> depths[2] = {std::vector<GLuint>(pixels), std::vector<GLuint>(pixels)};
  for (const bool perspective : {false, true}) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (perspective) glFrustum(-1, 1, -1, 1, 1, 5);
    glMatrixMode(GL_MODELVIEW);
    const auto draw = [perspective](GLenum mode) {
      glBegin(mode);
      if (perspective) glVertex3f(-0.9f, -0.8f, -1.2f), glVertex3f(0.9f, -0.6f, -3.5f), glVertex3f(0.1f, 0.9f, -2.0f);
      else glVertex3f(-0.95f, -0.9f, 0.9f), glVertex3f(0.9f, -0.8f, -0.8f), glVertex3f(-0.1f, 0.95f, 0.35f);
      glEnd();
    };
    for (const bool hostFirst : {true, false}) {
      SCOPED_TRACE(testing::Message() << (perspective ? "perspective" : "orthographic")
                                      << (hostFirst ? ", host first" : ", board first"));
      glDepthFunc(GL_LESS);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      hostFirst ? glEnable(GL_STENCIL_TEST) : glDisable(GL_STENCIL_TEST);
      glColor3f(1, 0, 0), draw(GL_TRIANGLES);
      hostFirst ? glDisable(GL_STENCIL_TEST) : glEnable(GL_STENCIL_TEST);
      glDepthFunc(GL_EQUAL);
      glColor3f(0, 1, 0), draw(GL_TRIANGLES);
      glReadPixels(0, 0, Window::kWidth, Window::kHeight, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
      int first = 0, failed = 0;
      for (size_t i = 0; i < px.size(); i += 4) {
        first += px[i] || px[i + 1];
        failed += px[i] == 255;
      }
      EXPECT_GT(first, 1000);
      EXPECT_EQ(failed, 0);
    }
    glDepthFunc(GL_LESS);
    for (int host = 0; host < 2; ++host) {
      glClear(GL_DEPTH_BUFFER_BIT);
      host ? glEnable(GL_STENCIL_TEST) : glDisable(GL_STENCIL_TEST);
      draw(GL_LINE_STRIP);
      glReadPixels(0, 0, Window::kWidth, Window::kHeight, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, depths[host].data());
    }
    int both = 0, differ = 0;
    for (size_t i = 0; i < pixels; ++i) {
      if (depths[0][i] == 0xFFFFFFFFu || depths[1][i] == 0xFFFFFFFFu) continue;
      ++both;
      differ += depths[0][i] != depths[1][i];
    }
    EXPECT_GT(both, 50) << "line strip";
    EXPECT_EQ(differ, 0) << "line strip";
  }
  glEnable(GL_STENCIL_TEST);
  glDisable(GL_DEPTH_TEST);
}

// Enabling the stencil test changes no fragment's depth: a strip, fan or
// quad strip whose later triangles the screen's top edge cuts (the window in
// its corner) leaves the same depth word on every pixel whichever path draws it.
TEST_F(SoftPath, ACutStripFanOrQuadStripLeavesTheBoardsDepths) {
  struct Case {
    const char* name;
    GLenum mode;
    std::vector<std::array<float, 3>> v;
  };
  const Case cases[] = {
      {"strip",
       GL_TRIANGLE_STRIP,
       {{0.66f, 0.9f, 0.4393245f}, {0.66f, 0.78f, 0.4267924f}, {0.78f, 0.9f, 0.484941f}, {0.78f, 0.78f, 0.4686205f},
        {0.9f, 0.9f, 0.5322318f}}},
      {"fan",
       GL_TRIANGLE_FAN,
       {{0.9f, 0.9f, 0.5322318f}, {0.66f, 0.78f, 0.4267924f}, {0.72f, 0.74f, 0.45f}, {0.84f, 0.74f, 0.49f},
        {0.9f, 0.78f, 0.51f}}},
      {"quad strip",
       GL_QUAD_STRIP,
       {{0.6f, 0.74f, 0.42f}, {0.66f, 0.8f, 0.43f}, {0.78f, 0.74f, 0.47f}, {0.9f, 0.9f, 0.5322318f},
        {0.9f, 0.7f, 0.5f}, {0.98f, 0.8f, 0.52f}}},
  };
  constexpr int kSide = 200;
  ProgramWindow corner(0, 0, kSide, kSide);
  const HGLRC rc = wglCreateContext(corner.hdc);
  ASSERT_TRUE(wglMakeCurrent(corner.hdc, rc));
  glViewport(0, 0, kSide, kSide);
  glMatrixMode(GL_PROJECTION);
  glOrtho(-1, 1, -1, 1, -2, 2);
  glMatrixMode(GL_MODELVIEW);
  glRotatef(-35, 1, 0, 0), glRotatef(20, 0, 0, 1), glScalef(0.8f, 0.8f, 0.8f);
  glEnable(GL_DEPTH_TEST);
  glStencilFunc(GL_ALWAYS, 0, 0xFF);
  std::vector<GLuint> depths[2] = {std::vector<GLuint>(kSide * kSide), std::vector<GLuint>(kSide * kSide)};
  for (const Case& c : cases) {
    for (int host = 0; host < 2; ++host) {
      glClear(GL_DEPTH_BUFFER_BIT);
      host ? glEnable(GL_STENCIL_TEST) : glDisable(GL_STENCIL_TEST);
      glBegin(c.mode);
      for (const auto& v : c.v) glVertex3fv(v.data());
      glEnd();
      glReadPixels(0, 0, kSide, kSide, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, depths[host].data());
    }
    int drawn = 0, differ = 0;
    for (size_t i = 0; i < depths[0].size(); ++i) {
      drawn += depths[0][i] != 0xFFFFFFFFu;
      differ += depths[0][i] != depths[1][i];
    }
    EXPECT_GT(drawn, 100) << c.name;
    EXPECT_EQ(differ, 0) << c.name;
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  wglMakeCurrent(w.hdc, w.rc);
  wglDeleteContext(rc);
}

}  // namespace

namespace {
void rect(float r, float g, float b, float x0, float y0, float x1, float y1, float z) {
  glColor3f(r, g, b);
  glBegin(GL_QUADS);
  glVertex3f(x0, y0, z), glVertex3f(x1, y0, z), glVertex3f(x1, y1, z), glVertex3f(x0, y1, z);
  glEnd();
}
// An orange square drawn with only red (or nothing) written, then a blue one
// in front of the depth it left.
void underMask(GLboolean red) {
  glEnable(GL_BLEND);
  glColorMask(red, GL_FALSE, GL_FALSE, GL_FALSE);
  rect(1, 0.5f, 0, 0, 0, 64, 64, 0);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  rect(0, 0, 1, 16, 16, 48, 48, 0.9f);
}
}  // namespace

// Blending on the host reads its copy of the window, which must hold what the
// frame holds: fragments that the depth test, the colour mask or the clip
// volume discard leave no trace there. Each scene draws under blending, then
// blends one more rectangle over the pixel read; the expected colours follow
// from the frame by OpenGL's rules, the same for a blend pair the board
// lacks, that pair with the stencil test on, and a pair the board has with
// the stencil test on (both ONE source terms over the unmasked colours).
TEST_F(SoftPath, BlendingReadsOnlyWhatTheFrameKept) {
  struct Scene {
    const char* name;
    void (*draw)();
    std::vector<int> expected;
  };
  const Scene scenes[] = {
      {"behind an opaque square",
       [] {
         rect(0, 1, 0, 8, 8, 56, 56, 0.5f);  // unblended, in front
         glEnable(GL_BLEND);
         rect(1, 0.5f, 0, 0, 0, 64, 64, -0.5f);  // behind: discarded
         rect(0, 0, 1, 16, 16, 48, 48, 0.9f);
       },
       {0, 255, 255}},
      {"behind a blended square",
       [] {
         glEnable(GL_BLEND);
         rect(1, 0.5f, 0, 8, 8, 56, 56, 0.5f);  // kept, its depth written
         rect(0, 0, 1, 0, 0, 64, 64, -0.5f);    // behind it: discarded
         rect(0, 1, 0, 16, 16, 48, 48, 0.9f);
       },
       {255, 255, 0}},
      {"under a colour mask of none", [] { underMask(GL_FALSE); }, {0, 0, 255}},
      {"under a colour mask of red", [] { underMask(GL_TRUE); }, {255, 0, 255}},
      {"beside a small viewport",
       [] {
         // A triangle reaching far past the right edge of the viewport.
         glEnable(GL_BLEND);
         glViewport(0, 0, 32, 32);
         glMatrixMode(GL_PROJECTION), glPushMatrix(), glLoadIdentity();
         glMatrixMode(GL_MODELVIEW);
         glColor3f(1, 0.5f, 0);
         glBegin(GL_TRIANGLES);
         glVertex2f(0.2f, -0.5f), glVertex2f(4, 0), glVertex2f(0.2f, 0.5f);
         glEnd();
         glMatrixMode(GL_PROJECTION), glPopMatrix(), glMatrixMode(GL_MODELVIEW);
         glViewport(0, 0, PixelWindow::kWidth, PixelWindow::kHeight);
         rect(0, 0, 1, 32, 0, 48, 48, 0);
       },
       {0, 0, 255}},
  };
  struct Path {
    const char* name;
    GLenum dst;
    bool stencil;
  };
  const Path paths[] = {{"a pair the board lacks", GL_ONE_MINUS_SRC_COLOR, false},
                        {"that pair, stencil on", GL_ONE_MINUS_SRC_COLOR, true},
                        {"a pair the board has, stencil on", GL_ONE, true}};
  glEnable(GL_DEPTH_TEST);
  for (const Path& p : paths) {
    for (const Scene& s : scenes) {
      SCOPED_TRACE(std::string(s.name) + ", " + p.name);
      p.stencil ? glEnable(GL_STENCIL_TEST) : glDisable(GL_STENCIL_TEST);
      glDisable(GL_BLEND);
      glBlendFunc(GL_ONE, p.dst);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      s.draw();
      GLubyte px[4] = {};
      glReadPixels(34, 20, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
      EXPECT_EQ(std::vector<int>(px, px + 3), s.expected);
    }
  }
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
}

// A smooth primitive's fragments take the share of each pixel its shape
// covers as their alpha, on the software path as on the board: blended over
// black, the red channels sum to the disc's, the line rectangle's or the
// polygon's area, and each pixel matches the board's within a step or two.
// A textured shape's red texels are full, its green and blue ones run across
// it; a perspective one is drawn at eye depths that give the same window
// positions; a quad's two triangles add up under the saturating blend.
TEST_F(SoftPath, SmoothPrimitivesCoverTheirShapesShare) {
  constexpr double kPi = 3.14159265358979;
  constexpr int kSide = 48;
  enum : unsigned { TEXTURED = 1, PERSPECTIVE = 2, SATURATE = 4 };
  struct Shape {
    const char* name;
    GLenum smooth, mode;
    float size;                            // point size or line width
    std::vector<std::array<float, 2>> at;  // window positions
    double area;                           // 0: the polygon's
    unsigned how;
  };
  const Shape shapes[] = {
      {"point of size 1", GL_POINT_SMOOTH, GL_POINTS, 1, {{20.3f, 20.6f}}, kPi / 4, 0},
      {"point of size 2", GL_POINT_SMOOTH, GL_POINTS, 2, {{20.5f, 20.5f}}, kPi, 0},
      {"point of size 5", GL_POINT_SMOOTH, GL_POINTS, 5, {{20.8f, 20.1f}}, kPi * 6.25, 0},
      {"point of size 6", GL_POINT_SMOOTH, GL_POINTS, 6, {{20.3f, 20.6f}}, kPi * 9, 0},
      {"point of size 11", GL_POINT_SMOOTH, GL_POINTS, 11, {{20.4f, 20.2f}}, kPi * 30.25, 0},
      {"line of width 1", GL_LINE_SMOOTH, GL_LINES, 1, {{5, 9}, {40, 30}}, 40.8167, 0},
      {"line of width 3", GL_LINE_SMOOTH, GL_LINES, 3, {{6.2f, 40.5f}, {42.7f, 38.1f}}, 3 * 36.5788, 0},
      {"steep line of width 2", GL_LINE_SMOOTH, GL_LINES, 2, {{30.5f, 4.1f}, {24.3f, 44.9f}}, 2 * 41.2685, 0},
      {"textured line of width 3", GL_LINE_SMOOTH, GL_LINES, 3, {{6.2f, 40.5f}, {42.7f, 30.1f}}, 3 * 37.9527,
       TEXTURED},
      {"textured perspective line of width 2", GL_LINE_SMOOTH, GL_LINES, 2, {{30.5f, 4.1f}, {24.3f, 44.9f}},
       2 * 41.2685, TEXTURED | PERSPECTIVE},
      {"triangle", GL_POLYGON_SMOOTH, GL_TRIANGLES, 1, {{4.3f, 5.6f}, {41.2f, 12.9f}, {17.7f, 43.1f}}, 0, 0},
      {"sliver", GL_POLYGON_SMOOTH, GL_TRIANGLES, 1, {{3.1f, 7.2f}, {44.6f, 10.3f}, {20.2f, 9.1f}}, 0, 0},
      {"textured triangle", GL_POLYGON_SMOOTH, GL_TRIANGLES, 1, {{40.7f, 3.2f}, {44.1f, 41.5f}, {5.4f, 22.8f}}, 0,
       TEXTURED},
      {"perspective triangle", GL_POLYGON_SMOOTH, GL_TRIANGLES, 1, {{4.3f, 5.6f}, {41.2f, 12.9f}, {17.7f, 43.1f}}, 0,
       PERSPECTIVE},
      {"quad", GL_POLYGON_SMOOTH, GL_QUADS, 1, {{6.5f, 4.2f}, {40.1f, 9.8f}, {35.6f, 42.3f}, {3.9f, 30.7f}}, 0,
       SATURATE},
      {"textured perspective quad", GL_POLYGON_SMOOTH, GL_QUADS, 1,
       {{6.5f, 4.2f}, {40.1f, 9.8f}, {35.6f, 42.3f}, {3.9f, 30.7f}}, 0, TEXTURED | PERSPECTIVE | SATURATE},
  };
  // Red full, green along s and blue along t, filtered linearly.
  GLubyte texels[4][4][4];
  for (int t = 0; t < 4; ++t)
    for (int s = 0; s < 4; ++s) {
      GLubyte* texel = texels[t][s];
      texel[0] = 255, texel[1] = GLubyte(70 * s), texel[2] = GLubyte(80 * t), texel[3] = 255;
    }
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glEnable(GL_BLEND);
  glClearColor(0, 0, 0, 0);
  glColor4f(1, 1, 1, 1);
  for (const Shape& s : shapes) {
    SCOPED_TRACE(s.name);
    double area = s.area;
    for (size_t k = 0; s.area == 0 && k < s.at.size(); ++k) {
      const auto &p = s.at[k], &q = s.at[(k + 1) % s.at.size()];
      area += (double(p[0]) * q[1] - double(q[0]) * p[1]) / 2;  // counter-clockwise
    }
    std::vector<GLubyte> px[2];
    for (bool software : {false, true}) {
      software ? glEnable(GL_STENCIL_TEST) : glDisable(GL_STENCIL_TEST);
      glClear(GL_COLOR_BUFFER_BIT);
      glEnable(s.smooth);
      if (s.how & TEXTURED) glEnable(GL_TEXTURE_2D);
      s.how & SATURATE ? glBlendFunc(GL_SRC_ALPHA_SATURATE, GL_ONE) : glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glPointSize(s.size), glLineWidth(s.size);
      glMatrixMode(GL_PROJECTION), glPushMatrix();
      if (s.how & PERSPECTIVE) glLoadIdentity(), glFrustum(-1, 1, -1, 1, 1, 5);
      glBegin(s.mode);
      for (size_t k = 0; k < s.at.size(); ++k) {
        const float x = s.at[k][0], y = s.at[k][1];
        glTexCoord2f(x / kSide, y / kSide);
        // The eye position that the frustum puts at window (x, y).
        const float z = -1.5f - static_cast<float>(k);
        if (s.how & PERSPECTIVE) {
          glVertex3f((2 * x / PixelWindow::kWidth - 1) * -z, (2 * y / PixelWindow::kHeight - 1) * -z, z);
        } else {
          glVertex2f(x, y);
        }
      }
      glEnd();
      glPopMatrix(), glMatrixMode(GL_MODELVIEW);
      glDisable(s.smooth), glDisable(GL_TEXTURE_2D);
      px[software].resize(kSide * kSide * 4);
      glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, px[software].data());
    }
    for (int p = 0; p < 2; ++p) {
      double sum = 0;
      for (int i = 0; i < kSide * kSide; ++i) sum += px[p][4 * i] / 255.0;
      EXPECT_NEAR(sum, area, 0.02 * area + 0.15) << (p ? "software path" : "board");
    }
    int worst = 0;
    for (int i = 0; i < kSide * kSide * 4; ++i)
      if (i % 4 != 3) worst = std::max(worst, std::abs(px[0][i] - px[1][i]));
    EXPECT_LE(worst, 2);
  }
  glPointSize(1), glLineWidth(1);
  glDisable(GL_BLEND);
  glClearColor(0, 0, 0, 1);
}
