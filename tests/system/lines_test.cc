// A line lights the pixels OpenGL's diamond-exit rule gives, on the board and
// on the host's path alike (a stencil-tested draw goes through the host): a
// fragment for each pixel whose diamond |x - xf| + |y - yf| < 1/2 the segment
// crosses, unless the segment's last end lies in it. The lines run along an
// axis, either way along it, with both ends inside the diamonds of
// their pixels (an end between diamonds may move the host's first or last
// pixel by one, as OpenGL allows), and stay so under the board's viewport
// nudge (+0.063 in x, +0.001 in y). One context draws the cases in turn.
#include <gtest/gtest.h>
#include <windows.h>
#include <GL/gl.h>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>
#include "window.h"

namespace {
using Pixels = std::set<std::pair<int, int>>;
constexpr int kArea = 80;  // the cases lie in the window's lower left kArea x kArea pixels

// The diamond-exit rule for a segment along x (or along y when vertical).
Pixels diamondExit(double x0, double y0, double x1, double y1) {
  const bool vertical = x0 == x1;
  const double a = vertical ? y0 : x0, b = vertical ? y1 : x1, across = vertical ? x0 : y0;
  const int line = static_cast<int>(std::floor(across));
  const double half = 0.5 - std::fabs(across - (line + 0.5));  // the diamond's half extent along the line
  Pixels p;
  for (int c = static_cast<int>(std::floor(std::min(a, b))) - 1; c <= static_cast<int>(std::ceil(std::max(a, b))); ++c) {
    const double lo = c + 0.5 - half, hi = c + 0.5 + half;
    const bool crosses = std::min(a, b) < hi && std::max(a, b) > lo;
    const bool endInside = b > lo && b < hi;
    if (crosses && !endInside) p.insert(vertical ? std::make_pair(line, c) : std::make_pair(c, line));
  }
  return p;
}

Pixels lit() {
  std::vector<uint32_t> rgba(kArea * kArea);
  glReadPixels(0, 0, kArea, kArea, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  Pixels p;
  for (int y = 0; y < kArea; ++y)
    for (int x = 0; x < kArea; ++x)
      if (rgba[y * kArea + x] & 0xFFFFFF) p.insert({x, y});
  return p;
}

std::string text(const Pixels& p) {
  std::string s;
  for (const auto& [x, y] : p) s += "(" + std::to_string(x) + "," + std::to_string(y) + ")";
  return s;
}

TEST(Lines, BoardAndHostLightTheDiamondExitPixels) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  struct Case {
    float x0, y0, x1, y1;
  } cases[] = {
      {60.3f, 50.4f, 60.3f, 40.6f},  // vertical, left of the column's centre
      {60.7f, 50.6f, 60.7f, 40.4f},  // right of it
      {20.4f, 30.5f, 20.4f, 20.5f},  // from centre to centre
      {10.4f, 20.3f, 30.4f, 20.3f},  // horizontal, ends left of their centres
      {10.6f, 20.7f, 30.5f, 20.7f},  // the first right of its centre, the last on it
      {5.3f, 60.5f, 6.2f, 60.5f},    // across one pixel edge
      {30.4f, 20.3f, 10.4f, 20.3f},  // right to left
      {60.3f, 40.6f, 60.3f, 50.4f},  // bottom to top
  };
  for (bool host : {false, true}) {
    host ? glEnable(GL_STENCIL_TEST) : glDisable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 0, 0xFF);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(host ? "host" : "board") + " line from " + std::to_string(c.x0) + ", " +
                   std::to_string(c.y0) + " to " + std::to_string(c.x1) + ", " + std::to_string(c.y1));
      glClear(GL_COLOR_BUFFER_BIT);
      glColor3f(1, 1, 1);
      glBegin(GL_LINES);
      glVertex2f(c.x0, c.y0), glVertex2f(c.x1, c.y1);
      glEnd();
      const Pixels want = diamondExit(c.x0, c.y0, c.x1, c.y1), got = lit();
      EXPECT_EQ(got, want) << "got " << text(got) << "\nwant " << text(want);
    }
  }
  glDisable(GL_STENCIL_TEST);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
}  // namespace
namespace {
// A line w pixels wide lights, at each step along its major axis, a run of w
// pixels across it whose lowest (leftmost for a y-major line) is the pixel of
// the line moved (w - 1) / 2 down (left), as OpenGL rasterizes it: for even
// widths the run's side follows where the line lies within its pixel. The
// lines lie 0.3 and 0.7 of a pixel into their row and column, away from the
// ties the board's viewport nudge could move.
TEST(Lines, WideRunsStartAtTheMovedLinesPixel) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  for (bool host : {false, true}) {
    host ? glEnable(GL_STENCIL_TEST) : glDisable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 0, 0xFF);
    for (int width = 2; width <= 4; ++width) {
      for (float o : {0.3f, 0.7f}) {
        SCOPED_TRACE(std::string(host ? "host" : "board") + " width " + std::to_string(width) + " at " +
                     std::to_string(o));
        glClear(GL_COLOR_BUFFER_BIT);
        glLineWidth(static_cast<float>(width));
        glColor3f(1, 1, 1);
        glBegin(GL_LINES);
        glVertex2f(10.5f, 20 + o), glVertex2f(30.5f, 20 + o);  // x-major
        glVertex2f(40 + o, 10.5f), glVertex2f(40 + o, 30.5f);  // y-major
        glEnd();
        const int first = static_cast<int>(std::floor(o - (width - 1) * 0.5));
        std::set<int> rows, cols, wantRows, wantCols;
        for (const auto& [x, y] : lit()) {
          if (x == 15) rows.insert(y);
          if (y == 15) cols.insert(x);
        }
        for (int k = 0; k < width; ++k) wantRows.insert(20 + first + k), wantCols.insert(40 + first + k);
        EXPECT_EQ(rows, wantRows);
        EXPECT_EQ(cols, wantCols);
      }
    }
  }
  glLineWidth(1);
  glDisable(GL_STENCIL_TEST);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
// A flat, textured line loop (whose closing edge the general path draws)
// closes once: what follows it, a pixel request (which validates through an
// empty primitive of the last mode), an empty loop or a loop of one vertex,
// draws nothing more. Each segment keeps its second vertex's colour.
// A wireframe overlay as programs draw it: the line width and point size set
// once, then frame after frame a filled polygon, the same polygon as an
// outline and as points (glPolygonMode), and plain lines and points. Each
// draws with its own size whatever the one before it drew with.
TEST(Lines, OutlinesAndPointsTakeTheirSizeAfterAFilledPolygon) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  glLineWidth(3);
  glPointSize(5);
  // A square's left edge at x = 20.5, or a point at (20.5, 40.5); the size is
  // how many pixels of row 40 it lights from x = 10.
  const auto square = [](GLenum face) {
    glPolygonMode(GL_FRONT_AND_BACK, face);
    glBegin(GL_POLYGON);
    glVertex2f(20.5f, 40.5f), glVertex2f(60.5f, 10.5f), glVertex2f(100.5f, 40.5f), glVertex2f(60.5f, 70.5f);
    glEnd();
  };
  const auto across = [] {
    GLubyte row[20][4];
    glReadPixels(10, 40, 20, 1, GL_RGBA, GL_UNSIGNED_BYTE, row);
    int n = 0;
    for (const auto& p : row) n += p[1] > 128;
    return n;
  };
  struct Step {
    const char* what;
    void (*draw)();
    int size;
  } steps[] = {
      {"outline", [] {}, 3},
      {"polygon points", [] {}, 5},
      {"points", [] { glBegin(GL_POINTS), glVertex2f(20.5f, 40.5f), glEnd(); }, 5},
      {"line", [] { glBegin(GL_LINES), glVertex2f(20.5f, 10.5f), glVertex2f(20.5f, 70.5f), glEnd(); }, 3},
  };
  for (int frame = 0; frame < 2; ++frame)
    for (int k = 0; k < 4; ++k) {
      SCOPED_TRACE(std::string(steps[k].what) + ", frame " + std::to_string(frame));
      glClear(GL_COLOR_BUFFER_BIT);
      glColor3f(0.5f, 0, 0);
      square(GL_FILL);
      glColor3f(0, 1, 0);
      if (k < 2) square(k == 0 ? GL_LINE : GL_POINT);
      else steps[k].draw();
      glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
      EXPECT_EQ(across(), steps[k].size);
    }
  glLineWidth(1);
  glPointSize(1);
}

TEST(Lines, ALoopClosesOnceWhateverFollowsIt) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  const GLubyte white[4] = {255, 255, 255, 255};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glEnable(GL_TEXTURE_2D);
  glShadeModel(GL_FLAT);
  const float xy[3][2] = {{20.5f, 20.5f}, {200.5f, 20.5f}, {200.5f, 200.5f}};
  const GLubyte colours[3][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  for (int after = 0; after < 4; ++after) {
    SCOPED_TRACE(after);
    glClear(GL_COLOR_BUFFER_BIT);
    glTexCoord2f(0.5f, 0.5f);
    glBegin(GL_LINE_LOOP);
    for (int i = 0; i < 3; ++i) glColor3ubv(colours[i]), glVertex2fv(xy[i]);
    glEnd();
    GLubyte pixel[4];
    if (after == 1) glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    if (after >= 2) {
      glBegin(GL_LINE_LOOP);
      if (after == 3) glVertex2f(300, 10);
      glEnd();
    }
    SwapBuffers(w.hdc);
    EXPECT_EQ(PixelWindow::front(110, 20), 0x00FF00u);  // the first segment: the second vertex's colour
    EXPECT_EQ(PixelWindow::front(200, 110), 0x0000FFu);
  }
  glShadeModel(GL_SMOOTH);
  glDisable(GL_TEXTURE_2D);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
}  // namespace
