// Points and lines drawn through the runtime and the client driver, the board
// model drawing them, against OpenGL 1.1's rasterization rules computed here:
// the line stipple counted from each line's first end in every direction and
// along a strip, the point sizes, and the coverage of smooth primitives.
//
// The board places a vertex at window x + 0.063, y + 0.001 (its viewport
// nudge): the line references take the vertices where the board has them;
// the points' coordinates keep every pixel's decision clear of it.
#include <gtest/gtest.h>
#include <windows.h>
#include <GL/gl.h>
#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <utility>
#include <vector>
#include "board/board.h"
#include "window.h"

namespace {

constexpr int kW = 320, kH = 240;
constexpr double kNudgeX = 0.063, kNudgeY = 0.001;
using Pixel = std::pair<int, int>;

class Drawn : public DriverWindowTest {
 protected:
  void SetUp() override {
    DriverWindowTest::SetUp();
    if (HasFatalFailure()) return;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kW, 0, kH, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1, 1, 1);
  }
  static std::set<Pixel> lit(const std::vector<uint8_t>& px) {
    std::set<Pixel> out;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        if (px[(size_t(y) * kW + x) * 4 + 1]) out.insert({x, y});
    return out;
  }
};

// The fragments of a segment from a to b by the diamond-exit rule, in order
// from a: a pixel's fragment comes when the segment meets the open diamond
// |x - cx| + |y - cy| < 1/2 about its centre, unless b lies in it. The
// distance to the centre is convex along the segment, so its least value is
// at an end or where x or y passes the centre.
std::vector<Pixel> fragments(double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  std::vector<std::pair<double, Pixel>> found;
  for (int y = int(std::floor(std::min(ay, by))) - 1; y <= int(std::floor(std::max(ay, by))) + 1; ++y)
    for (int x = int(std::floor(std::min(ax, bx))) - 1; x <= int(std::floor(std::max(ax, bx))) + 1; ++x) {
      const double cx = x + 0.5, cy = y + 0.5;
      const auto g = [&](double t) { return std::fabs(ax + t * dx - cx) + std::fabs(ay + t * dy - cy); };
      double least = std::min(g(0), g(1));
      for (double t : {dx ? (cx - ax) / dx : -1.0, dy ? (cy - ay) / dy : -1.0})
        if (t > 0 && t < 1) least = std::min(least, g(t));
      if (least < 0.5 && !(g(1) < 0.5)) found.push_back({(cx - ax) * dx + (cy - ay) * dy, {x, y}});
    }
  std::sort(found.begin(), found.end());
  std::vector<Pixel> out;
  for (const auto& f : found) out.push_back(f.second);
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
      {"x-major, up and right", {{2.3, 3.4}, {50.3, 20.6}}},
      {"x-major, down and left", {{50.3, 20.6}, {2.3, 3.4}}},
      {"x-major, down and right", {{2.3, 20.6}, {50.3, 3.4}}},
      {"x-major, up and left", {{50.3, 3.4}, {2.3, 20.6}}},
      {"y-major, up and right", {{3.4, 2.3}, {20.6, 50.3}}},
      {"y-major, down and left", {{20.6, 50.3}, {3.4, 2.3}}},
      {"y-major, down and right", {{3.4, 50.3}, {20.6, 2.3}}},
      {"y-major, up and left", {{20.6, 2.3}, {3.4, 50.3}}},
      {"a strip of diagonals", {{5.3, 5.4}, {60.3, 20.6}, {45.6, 70.3}, {8.2, 40.7}, {30.4, 9.9}}},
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
      segments.push_back(fragments(c.strip[k - 1].first + kNudgeX, c.strip[k - 1].second + kNudgeY,
                                   c.strip[k].first + kNudgeX, c.strip[k].second + kNudgeY));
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

// A strip's, a loop's and separate lines' segments, each by the rule from its
// first vertex to its second: an inner vertex inside a pixel's diamond lights
// that pixel once (the segment leaving it), and the strip's last does not.
TEST_F(Drawn, StripsLoopsAndLinesExitEachVertexDiamondOnce) {
  const std::vector<std::pair<double, double>> shapes[] = {
      {{12.8, 17.6}, {17.6, 17.6}, {22.4, 17.6}},
      {{10.6, 10.6}, {20.6, 10.6}, {22.4, 18.6}, {20.6, 28.4}, {12.4, 25.6}},
      {{10.6, 10.6}, {20.6, 10.6}, {22.4, 18.6}, {20.6, 28.4}, {12.4, 25.6}, {10.6, 20.6}},
  };
  for (const GLenum mode : {GL_LINE_STRIP, GL_LINE_LOOP, GL_LINES})
    for (const auto& v : shapes) {
      // (separate lines: each segment of the strip as a line of its own)
      std::vector<std::pair<size_t, size_t>> segments;
      for (size_t k = 1; k < v.size(); ++k) segments.push_back({k - 1, k});
      if (mode == GL_LINE_LOOP) segments.push_back({v.size() - 1, 0});
      glClear(GL_COLOR_BUFFER_BIT);
      glBegin(mode);
      if (mode == GL_LINES)
        for (const auto& s : segments) glVertex2d(v[s.first].first, v[s.first].second), glVertex2d(v[s.second].first, v[s.second].second);
      else
        for (const auto& p : v) glVertex2d(p.first, p.second);
      glEnd();
      std::set<Pixel> want;
      for (const auto& s : segments)
        for (const Pixel& p : fragments(v[s.first].first + kNudgeX, v[s.first].second + kNudgeY,
                                        v[s.second].first + kNudgeX, v[s.second].second + kNudgeY))
          want.insert(p);
      EXPECT_EQ(lit(frame()), want) << "mode " << mode << ", " << v.size() << " vertices";
    }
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
    const double cx = n % 2 ? std::floor(px) + 0.5 : std::floor(px + 0.5);
    const double cy = n % 2 ? std::floor(py) + 0.5 : std::floor(py + 0.5);
    std::set<Pixel> want;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        if (std::fabs(x + 0.5 - cx) < n / 2.0 && std::fabs(y + 0.5 - cy) < n / 2.0) want.insert({x, y});
    EXPECT_EQ(lit(frame()), want) << "size " << k + 0.5;
  }
}

// A point whose centre lies outside the clip volume is not drawn, however far
// a wide one would reach into the viewport or the window: points just past
// each edge of a viewport inside the window, and of the whole window, then
// points just inside the small viewport, drawn whole.
TEST_F(Drawn, WidePointsOutsideTheViewportDrawNothing) {
  glPointSize(6);
  const auto draw = [](std::initializer_list<std::pair<double, double>> at) {
    glClear(GL_COLOR_BUFFER_BIT);
    glBegin(GL_POINTS);
    for (const auto& p : at) glVertex2d(p.first, p.second);
    glEnd();
  };
  glViewport(100, 80, 64, 64);
  draw({{kW / 2.0, kH * 1.05}, {kW / 2.0, -kH * 0.05}, {-kW * 0.05, kH / 2.0}, {kW * 1.05, kH / 2.0}});
  EXPECT_TRUE(lit(frame()).empty()) << "past the viewport";
  glViewport(0, 0, kW, kH);
  draw({{kW / 2.0, kH + 1.5}, {kW / 2.0, -1.5}, {-1.5, kH / 2.0}, {kW + 1.5, kH / 2.0}});
  EXPECT_TRUE(lit(frame()).empty()) << "past the window";
  glViewport(100, 80, 64, 64);
  draw({{kW / 2.0, kH * 0.95}, {kW / 2.0, kH * 0.05}, {kW * 0.05, kH / 2.0}, {kW * 0.95, kH / 2.0}});
  EXPECT_EQ(lit(frame()).size(), 4u * 36u) << "inside the viewport";
  glViewport(0, 0, kW, kH);
  glPointSize(1);
}

// Only the primitive's clipping follows the viewport: a wide point whose
// centre lies inside it, a wide line inside it, a pixel rectangle and a
// bitmap at a valid raster position draw their fragments past its edge as far
// as the window; a scissored clear covers its box wherever the viewport is.
// A filled quad over the whole viewport, drawn before, between and after
// them, stays cut to the viewport. On the board and on the software path.
class Past : public Drawn, public ::testing::WithParamInterface<bool> {};
INSTANTIATE_TEST_SUITE_P(BoardAndSoftware, Past, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Software" : "Board"; });

TEST_P(Past, FragmentsReachPastTheViewportAsFarAsTheWindow) {
  constexpr int kX = 100, kY = 80, kN = 64;  // the viewport; coordinates in it are its pixels
  glViewport(kX, kY, kN, kN);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, kN, 0, kN, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glStencilFunc(GL_ALWAYS, 0, 0xFF);
  if (GetParam()) glEnable(GL_STENCIL_TEST);
  const auto box = [](int x0, int y0, int x1, int y1) {
    std::set<Pixel> out;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) out.insert({x, y});
    return out;
  };
  const std::set<Pixel> viewport = box(kX, kY, kX + kN, kY + kN);
  const auto quad = [] {
    glBegin(GL_QUADS);
    glVertex2i(-20, -20), glVertex2i(84, -20), glVertex2i(84, 84), glVertex2i(-20, 84);
    glEnd();
  };
  std::set<Pixel> line;  // 5 wide along the bottom edge: rows -2 .. 2 of each column
  for (const Pixel& p : fragments(10 + kNudgeX, 0.5 + kNudgeY, 49.7 + kNudgeX, 0.5 + kNudgeY))
    for (int d = -2; d <= 2; ++d) line.insert({kX + p.first, kY + p.second + d});
  const std::vector<uint8_t> ones(16 * 16 * 4, 0xFF);
  const auto wideLine = [](double y, double x1) {
    glLineWidth(5);
    glBegin(GL_LINES);
    glVertex2d(10, y), glVertex2d(x1, y);
    glEnd();
    glLineWidth(1);
  };
  struct Case {
    const char* what;
    std::function<void()> draw;
    std::set<Pixel> want;
  } cases[] = {
      {"quad", quad, viewport},
      {"point", [] { glPointSize(7); glBegin(GL_POINTS); glVertex2d(1.6, 32.3); glEnd(); glPointSize(1); },
       box(kX - 2, kY + 29, kX + 5, kY + 36)},
      {"quad after the point", quad, viewport},
      {"line", [&] { wideLine(0.5, 49.7); }, line},
      {"line outside", [&] { wideLine(-1.5, 50); }, {}},
      {"pixels", [&] { glRasterPos2i(56, 10); glDrawPixels(16, 16, GL_RGBA, GL_UNSIGNED_BYTE, ones.data()); },
       box(kX + 56, kY + 10, kX + 72, kY + 26)},
      {"quad after the pixels", quad, viewport},
      {"bitmap", [&] { glRasterPos2i(10, 60); glBitmap(16, 16, 0, 0, 0, 0, ones.data()); },
       box(kX + 10, kY + 60, kX + 26, kY + 76)},
      {"quad after the bitmap", quad, viewport},
      {"scissored clear",
       [] {
         glClearColor(1, 1, 1, 1);
         glScissor(20, 30, 200, 150);
         glEnable(GL_SCISSOR_TEST);
         glClear(GL_COLOR_BUFFER_BIT);
         glDisable(GL_SCISSOR_TEST);
         glClearColor(0, 0, 0, 0);
       },
       box(20, 30, 220, 180)},
  };
  for (const Case& c : cases) {
    glClear(GL_COLOR_BUFFER_BIT);
    c.draw();
    EXPECT_EQ(lit(frame()), c.want) << c.what;
  }
  glDisable(GL_STENCIL_TEST);
  glViewport(0, 0, kW, kH);
}

// A window at the screen's origin and a viewport 50 pixels past each of its
// edges: the clip volume reaches to negative screen coordinates. A wide point
// whose centre lies in it, just off the window, draws the part of its square
// inside the window; a line crossing the window's left or top edge is not cut
// there, and a wide one keeps the pixels across it that lie in the window.
TEST_P(Past, WidePointsAndLinesCrossTheWindowEdgeAtTheScreenOrigin) {
  MoveWindow(w.hwnd, 0, 0, kW, kH, TRUE);
  glViewport(-50, -50, kW + 100, kH + 100);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-50, kW + 50, -50, kH + 50, -1, 1);  // one unit a window pixel
  glMatrixMode(GL_MODELVIEW);
  glStencilFunc(GL_ALWAYS, 0, 0xFF);
  if (GetParam()) glEnable(GL_STENCIL_TEST);
  const auto inWindow = [](int x, int y) { return x >= 0 && x < kW && y >= 0 && y < kH; };
  const std::pair<double, double> points[] = {{-1.7, 100.3}, {90.3, kH + 1.7}, {-2.7, kH + 2.6}, {-4.3, 60.4}};
  for (const int size : {1, 5, 10})
    for (const auto& [px, py] : points) {
      glClear(GL_COLOR_BUFFER_BIT);
      glPointSize(float(size));
      glBegin(GL_POINTS);
      glVertex2d(px, py);
      glEnd();
      // Odd squares centred on the pixel holding the point, even ones on the nearest corner.
      const double cx = size % 2 ? std::floor(px) + 0.5 : std::floor(px + 0.5);
      const double cy = size % 2 ? std::floor(py) + 0.5 : std::floor(py + 0.5);
      std::set<Pixel> want;
      for (int y = int(cy) - size; y <= int(cy) + size; ++y)
        for (int x = int(cx) - size; x <= int(cx) + size; ++x)
          if (inWindow(x, y) && std::fabs(x + 0.5 - cx) < size / 2.0 && std::fabs(y + 0.5 - cy) < size / 2.0)
            want.insert({x, y});
      EXPECT_EQ(lit(frame()), want) << "point of size " << size << " at " << px << ", " << py;
    }
  glPointSize(1);
  const struct {
    const char* name;
    double ax, ay, bx, by;
    bool yMajor;
  } lines[] = {
      {"x-major across the left edge", -20.3, 60.4, 30.6, 75.2, false},
      {"y-major across the left edge", -1.6, 20.3, 1.2, 90.6, true},
      {"x-major across the top edge", 20.3, kH - 1.4, 90.6, kH + 2.6, false},
      {"y-major across the top edge", 60.3, kH - 30.4, 75.6, kH + 20.2, true},
  };
  // Each line is drawn at the edge and moved whole into the window: inside
  // the window the first leaves what the second leaves there, moved back. On
  // the board both are the diamond-exit rule's pixels (the host walks the
  // rule on a sixteenth-pixel grid, within the tolerance OpenGL allows).
  const auto draw = [](double ax, double ay, double bx, double by) {
    glClear(GL_COLOR_BUFFER_BIT);
    glBegin(GL_LINES);
    glVertex2d(ax, ay), glVertex2d(bx, by);
    glEnd();
    return lit(frame());
  };
  for (const int width : {1, 4})
    for (const auto& l : lines) {
      glLineWidth(float(width));
      const std::set<Pixel> atEdge = draw(l.ax, l.ay, l.bx, l.by);
      const int mx = std::min(l.ax, l.bx) < 0 ? 60 : 0, my = std::max(l.ay, l.by) > kH ? -60 : 0;
      std::set<Pixel> moved;
      for (const Pixel& p : draw(l.ax + mx, l.ay + my, l.bx + mx, l.by + my))
        if (inWindow(p.first - mx, p.second - my)) moved.insert({p.first - mx, p.second - my});
      EXPECT_EQ(atEdge, moved) << l.name << ", width " << width;
      if (GetParam()) continue;
      // The line moved (width - 1) / 2 down (y-major: left), each of its
      // fragments the first of width across it.
      const double dx = l.yMajor ? (width - 1) / 2.0 : 0, dy = l.yMajor ? 0 : (width - 1) / 2.0;
      std::set<Pixel> want;
      const double ax = l.ax - dx + kNudgeX, ay = l.ay - dy + kNudgeY, bx = l.bx - dx + kNudgeX, by = l.by - dy + kNudgeY;
      for (const Pixel& p : fragments(ax, ay, bx, by))
        for (int k = 0; k < width; ++k) {
          const Pixel q = l.yMajor ? Pixel{p.first + k, p.second} : Pixel{p.first, p.second + k};
          if (inWindow(q.first, q.second)) want.insert(q);
        }
      EXPECT_EQ(atEdge, want) << l.name << ", width " << width;
    }
  glLineWidth(1);
  glDisable(GL_STENCIL_TEST);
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
