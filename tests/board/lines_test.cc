// Points and lines drawn through the runtime and the client driver, the board
// model drawing them, against OpenGL 1.1's rasterization rules computed here:
// the line stipple counted from each line's first end in every direction and
// along a strip, the point sizes, and a smooth line's coverage.
//
// The board places a vertex at window x + 0.063, y + 0.001 (its viewport
// nudge); the coordinates below keep every pixel's decision clear of it.
#include <gtest/gtest.h>
#include <windows.h>
#include <GL/gl.h>
#include <cmath>
#include <set>
#include <utility>
#include <vector>
#include "board/board.h"
#include "window.h"

namespace {

constexpr int kW = 320, kH = 240;
using Pixel = std::pair<int, int>;

class Drawn : public ::testing::Test {
 protected:
  Window w{0, 0};
  HGLRC rc = nullptr;
  void SetUp() override {
    BoardSetScreenSize(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    rc = wglCreateContext(w.hdc);
    ASSERT_TRUE(wglMakeCurrent(w.hdc, rc));
    glViewport(0, 0, kW, kH);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kW, 0, kH, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1, 1, 1);
  }
  void TearDown() override {
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(rc);
  }
  static std::vector<uint8_t> frame() {
    std::vector<uint8_t> px(size_t(kW) * kH * 4);
    glFinish();
    glReadBuffer(GL_FRONT);
    glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
  }
  static std::set<Pixel> lit(const std::vector<uint8_t>& px) {
    std::set<Pixel> out;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        if (px[(size_t(y) * kW + x) * 4 + 1]) out.insert({x, y});
    return out;
  }
};

// The fragments of an axis-parallel segment from a to b, in order from a, by
// the diamond-exit rule: pixel m's diamond spans m + 1/2 -+ h on the line,
// h = 1/2 - |f - 1/2| for the line's fraction f across its row or column; a
// fragment comes from each diamond the segment reaches, except the one b
// lies in.
std::vector<Pixel> axisFragments(double ax, double ay, double bx, double by) {
  const bool horizontal = ay == by;
  const double a = horizontal ? ax : ay, b = horizontal ? bx : by, across = horizontal ? ay : ax;
  const double f = across - std::floor(across), h = 0.5 - std::fabs(f - 0.5);
  const int fixed = static_cast<int>(std::floor(across)), step = b > a ? 1 : -1;
  std::vector<Pixel> out;
  for (int m = static_cast<int>(std::floor(a)) - 1 * step; m != static_cast<int>(std::floor(b)) + 2 * step; m += step) {
    const double lo = m + 0.5 - h, hi = m + 0.5 + h;
    const bool reaches = std::min(a, b) < hi && std::max(a, b) > lo, ends = b > lo && b < hi;
    if (reaches && !ends) out.push_back(horizontal ? Pixel{m, fixed} : Pixel{fixed, m});
  }
  return out;
}

// Each fragment i of the whole strip is drawn when bit (i / factor) mod 16 of
// the pattern is set.
std::set<Pixel> stippled(const std::vector<std::vector<Pixel>>& segments, int factor, unsigned pattern) {
  std::set<Pixel> out;
  int i = 0;
  for (const auto& s : segments)
    for (const Pixel& p : s) {
      if ((pattern >> ((i / factor) % 16)) & 1) out.insert(p);
      ++i;
    }
  return out;
}

TEST_F(Drawn, LineStippleCountsFromTheFirstEndInEveryDirection) {
  const struct {
    const char* name;
    std::vector<std::pair<double, double>> strip;
  } cases[] = {
      {"leftwards", {{40.3, 15.3}, {2.3, 15.3}}},
      {"rightwards", {{2.3, 15.3}, {40.3, 15.3}}},
      {"upwards", {{15.3, 2.3}, {15.3, 40.3}}},
      {"downwards", {{15.3, 40.3}, {15.3, 2.3}}},
      {"a strip round a square", {{2.3, 15.3}, {40.3, 15.3}, {40.3, 45.3}, {2.3, 45.3}, {2.3, 15.3}}},
  };
  glLineStipple(1, 0x000F);
  glEnable(GL_LINE_STIPPLE);
  for (const auto& c : cases) {
    glClear(GL_COLOR_BUFFER_BIT);
    glBegin(GL_LINE_STRIP);
    for (const auto& v : c.strip) glVertex2d(v.first, v.second);
    glEnd();
    std::vector<std::vector<Pixel>> segments;
    for (size_t k = 1; k < c.strip.size(); ++k)
      segments.push_back(axisFragments(c.strip[k - 1].first, c.strip[k - 1].second, c.strip[k].first, c.strip[k].second));
    EXPECT_EQ(lit(frame()), stippled(segments, 1, 0x000F)) << c.name;
  }
  // The example in OpenGL's terms: x 37 to 40, 21 to 24 and 5 to 8.
  glClear(GL_COLOR_BUFFER_BIT);
  glBegin(GL_LINES);
  glVertex2d(40.3, 15.3), glVertex2d(2.3, 15.3);
  glEnd();
  std::set<Pixel> want;
  for (int x : {37, 38, 39, 40, 21, 22, 23, 24, 5, 6, 7, 8}) want.insert({x, 15});
  EXPECT_EQ(lit(frame()), want);
}

// glPointSize(k + 0.5) draws squares of k + 1 pixels a side: odd sides centred
// on the pixel that holds the point, even ones on the nearest pixel corner.
TEST_F(Drawn, PointSizesRoundToTheNearestInteger) {
  const double px = 100.3, py = 100.3;
  for (int k = 1; k <= 8; ++k) {
    glClear(GL_COLOR_BUFFER_BIT);
    glPointSize(k + 0.5f);
    glBegin(GL_POINTS);
    glVertex2d(px, py);
    glEnd();
    const int n = k + 1;
    const double cx = n % 2 ? std::floor(px) + 0.5 : std::floor(px + 0.5), cy = n % 2 ? std::floor(py) + 0.5 : std::floor(py + 0.5);
    std::set<Pixel> want;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        if (std::fabs(x + 0.5 - cx) < n / 2.0 && std::fabs(y + 0.5 - cy) < n / 2.0) want.insert({x, y});
    EXPECT_EQ(lit(frame()), want) << "size " << k + 0.5;
  }
}

// A smooth horizontal line at y = 50.25 covers the rectangle y 49.75 .. 50.75:
// three quarters of row 50 and a quarter of row 49, which the blend shows as
// their share of white over black.
TEST_F(Drawn, SmoothLinesCoverThePixelsBesideTheirCentre) {
  glEnable(GL_LINE_SMOOTH);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glBegin(GL_LINES);
  glVertex2d(20, 50.25), glVertex2d(100, 50.25);
  glEnd();
  const std::vector<uint8_t> px = frame();
  const auto green = [&](int x, int y) { return int(px[(size_t(y) * kW + x) * 4 + 1]); };
  for (int x = 30; x < 90; x += 7) {
    EXPECT_NEAR(green(x, 50), 0.75 * 255, 8) << x;
    EXPECT_NEAR(green(x, 49), 0.25 * 255, 8) << x;
    EXPECT_EQ(green(x, 51), 0) << x;
    EXPECT_EQ(green(x, 48), 0) << x;
  }
}

// A smooth point covers a disc of its size's diameter; a smooth triangle the
// shares of its edge pixels that lie inside it.
TEST_F(Drawn, SmoothPointsAndPolygonsCoverTheirShapes) {
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_POINT_SMOOTH);
  glPointSize(4);
  glBegin(GL_POINTS);
  glVertex2d(60.5, 120.5);
  glEnd();
  glDisable(GL_POINT_SMOOTH);
  glEnable(GL_POLYGON_SMOOTH);
  glBegin(GL_TRIANGLES);
  glVertex2d(150, 100.25), glVertex2d(250, 100.25), glVertex2d(150, 200);
  glEnd();
  const std::vector<uint8_t> px = frame();
  const auto green = [&](int x, int y) { return int(px[(size_t(y) * kW + x) * 4 + 1]); };
  double area = 0;
  for (int y = 115; y < 126; ++y)
    for (int x = 55; x < 66; ++x) area += green(x, y) / 255.0;
  EXPECT_NEAR(area, 3.14159 * 2 * 2, 0.3);  // pi r^2
  EXPECT_EQ(green(60, 120), 255);
  EXPECT_GT(green(58, 120), 0);
  EXPECT_LT(green(58, 120), 255);  // the disc's edge crosses the pixel
  for (int x = 160; x < 200; x += 9) {
    EXPECT_NEAR(green(x, 100), 0.75 * 255, 8) << x;
    EXPECT_EQ(green(x, 110), 255) << x;
    EXPECT_EQ(green(x, 99), 0) << x;
  }
}

}  // namespace
