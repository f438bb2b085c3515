// Quad strips whose middle quad leaves the fast path (culled, crossing the top
// of the window, cut by a user clip plane) and come back to it: every later
// quad draws what OpenGL's rules give, and the same pixels as the same
// vertices drawn as a triangle strip. The quad that leaves the fast path is
// moved along the strip so that it ends at each position of the board's
// three vertex banks.
#include <gtest/gtest.h>
#include <windows.h>
#include <GL/gl.h>
#include <algorithm>
#include <cmath>
#include <vector>
#include "window.h"

namespace {
constexpr int kWidth = Window::kWidth, kHeight = Window::kHeight;

struct Pt {
  double x, y;
};

enum Feature { kCulled, kWindowTop, kClipPlane };
const char* const kFeatureNames[] = {"culled", "window top", "clip plane"};

// Pairs of a strip along x, top vertex first (front-facing quads); quad k of
// the strip is the one that takes the general path.
std::vector<Pt> strip(Feature f, int k) {
  std::vector<Pt> v;
  const int pairs = 9;
  for (int j = 0; j < pairs; ++j) {
    double x = 20 + 32 * j + 3 * (j % 2);
    double top = 170 + 9 * (j % 3), bottom = 60 - 7 * (j % 2);
    // Culled: the strip folds back over quad k, which then faces away.
    if (f == kCulled && j > k) x -= 44;
    if (f == kWindowTop && j == k + 1) top = 320;
    if (f == kClipPlane && j == k + 1) top = 225;
    v.push_back({x, top});
    v.push_back({x, bottom});
  }
  return v;
}

// The user plane of the clip-plane cases: y <= 190.
const double kPlane[4] = {0, -1, 0, 190};

// Signed distance of p from the directed edge a->b, positive on the left.
double edge(const Pt& a, const Pt& b, const Pt& p) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  return (dx * (p.y - a.y) - dy * (p.x - a.x)) / std::hypot(dx, dy);
}

// OpenGL's answer for each pixel: 1 when its centre lies inside a kept
// triangle of the strip by more than a quarter pixel, 0 when it lies outside
// every kept triangle by as much, -1 in between (the board's viewport nudge
// of 0.063 pixel and its edge rule may decide either way there).
std::vector<int> reference(const std::vector<Pt>& v, bool cull, bool plane) {
  std::vector<int> want(kWidth * kHeight, 0);
  constexpr double m = 0.25;
  for (size_t i = 0; i + 2 < v.size(); ++i) {
    // Triangle i of a strip is (i, i+1, i+2), every second one taken in the
    // other order; it faces front when counter-clockwise.
    Pt a = v[i], b = v[i + 1], c = v[i + 2];
    if (i % 2) std::swap(a, b);
    const double area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    if (area == 0 || (cull && area < 0)) continue;
    if (area < 0) std::swap(a, b);
    const int x0 = std::max(0, static_cast<int>(std::min({a.x, b.x, c.x})) - 1);
    const int x1 = std::min(kWidth, static_cast<int>(std::max({a.x, b.x, c.x})) + 2);
    const int y0 = std::max(0, static_cast<int>(std::min({a.y, b.y, c.y})) - 1);
    const int y1 = std::min(kHeight, static_cast<int>(std::max({a.y, b.y, c.y})) + 2);
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const Pt p{x + 0.5, y + 0.5};
        double d = std::min({edge(a, b, p), edge(b, c, p), edge(c, a, p)});
        if (plane) d = std::min(d, kPlane[1] * p.y + kPlane[3]);
        int& w = want[y * kWidth + x];
        if (d > m) w = 1;
        else if (d > -m && w == 0) w = -1;
      }
  }
  return want;
}

std::vector<int> frame(HDC hdc, GLenum mode, const std::vector<Pt>& v) {
  glClear(GL_COLOR_BUFFER_BIT);
  glBegin(mode);
  for (const Pt& p : v) glVertex2d(p.x, p.y);
  glEnd();
  SwapBuffers(hdc);
  std::vector<int> got(kWidth * kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      got[y * kWidth + x] = PixelWindow::front(x, y) != 0;
  return got;
}

TEST(QuadStrip, QuadsAfterTheGeneralPathDrawWhatGlGives) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  glColor3f(1, 1, 1);
  glClipPlane(GL_CLIP_PLANE0, kPlane);
  // Flat shading draws quads through the board's quad halves.
  for (GLenum shade : {GL_SMOOTH, GL_FLAT})
  for (Feature f : {kCulled, kWindowTop, kClipPlane}) {
    glShadeModel(shade);
    f == kCulled ? glEnable(GL_CULL_FACE) : glDisable(GL_CULL_FACE);
    f == kClipPlane ? glEnable(GL_CLIP_PLANE0) : glDisable(GL_CLIP_PLANE0);
    // Quad k ends at vertex 2k + 3: k = 2, 3, 4 give each bank phase mod 3.
    for (int k = 2; k <= 4; ++k) {
      SCOPED_TRACE(testing::Message() << kFeatureNames[f] << ", quad " << k << ", bank phase " << (2 * k + 3) % 3
                                      << (shade == GL_FLAT ? ", flat" : ""));
      const std::vector<Pt> v = strip(f, k);
      const std::vector<int> want = reference(v, f == kCulled, f == kClipPlane);
      const std::vector<int> quads = frame(w.hdc, GL_QUAD_STRIP, v), triangles = frame(w.hdc, GL_TRIANGLE_STRIP, v);
      int missing = 0, extra = 0, differ = 0, lit = 0;
      for (size_t i = 0; i < want.size(); ++i) {
        missing += want[i] == 1 && !quads[i];
        extra += want[i] == 0 && quads[i];
        differ += quads[i] != triangles[i];
        lit += want[i] == 1;
      }
      EXPECT_GT(lit, 20000);
      EXPECT_EQ(missing, 0);
      EXPECT_EQ(extra, 0);
      EXPECT_EQ(differ, 0) << "pixels that differ from the triangle strip";
    }
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A tube drawn as one quad strip under perspective, culled, turning through
// a full circle: each orientation covers the pixels of the same vertices as
// a triangle strip (whose triangles are the quads' halves).
TEST(QuadStrip, CulledTubeMatchesTheTriangleStripInEveryOrientation) {
  CurrentWindow w(0);
  ASSERT_TRUE(w.current());
  glMatrixMode(GL_PROJECTION);
  glFrustum(-0.4, 0.4, -0.3, 0.3, 1, 10);
  glMatrixMode(GL_MODELVIEW);
  glEnable(GL_CULL_FACE);
  glClearColor(0, 0, 0, 1);
  glColor3f(1, 1, 1);
  std::vector<float> ring;
  constexpr int kSides = 14;
  for (int i = 0; i <= kSides; ++i) {
    const double a = 2 * M_PI * i / kSides;
    ring.push_back(static_cast<float>(std::cos(a))), ring.push_back(static_cast<float>(std::sin(a)));
  }
  auto frameOf = [&](GLenum mode, int step) {
    glClear(GL_COLOR_BUFFER_BIT);
    glLoadIdentity();
    glTranslatef(0, 0, -5);
    glRotatef(5.0f * step, 1, 0.3f, 0);
    glRotatef(2.5f * step, 0, 0, 1);
    glBegin(mode);
    for (int i = 0; i <= kSides; ++i) {
      glVertex3f(ring[2 * i], ring[2 * i + 1], -1.2f);
      glVertex3f(ring[2 * i], ring[2 * i + 1], 1.2f);
    }
    glEnd();
    SwapBuffers(w.hdc);
    std::vector<bool> lit(kWidth * kHeight);
    int count = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        count += lit[y * kWidth + x] = (BoardTestPixel(BOARD_PLANE_FRONT, x, 40 + y) & 0xFFFFFF) != 0;
    return std::make_pair(lit, count);
  };
  for (int step = 0; step < 72; ++step) {
    const auto quads = frameOf(GL_QUAD_STRIP, step), triangles = frameOf(GL_TRIANGLE_STRIP, step);
    int differ = 0;
    for (size_t i = 0; i < quads.first.size(); ++i) differ += quads.first[i] != triangles.first[i];
    EXPECT_GT(triangles.second, 3000) << "orientation " << step;
    EXPECT_EQ(differ, 0) << "orientation " << step << ": " << quads.second << " pixels, triangle strip "
                         << triangles.second;
  }
}
}  // namespace

namespace {
// Outlines of quads that turn away from the eye part-way (their second half
// back-facing), culled: no more is lit than the outlines drawn without
// culling light, drawn immediately and from arrays, as a quad strip and as
// quads, under glFrustum and glOrtho. (A culled quad's first half-triangle
// once reached the board filled.)
TEST(QuadStrip, CulledOutlinesOfQuadsTurningAwayFillNothing) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  // A strip of pairs along x over a wave, tilted so that its last quads turn away.
  GLfloat strip[12][3], quads[20][3];
  for (int i = 0; i < 12; ++i) {
    const float x = -8 + 2.0f * (i / 2), y = (i & 1) ? -8.0f : -6.0f;
    strip[i][0] = x, strip[i][1] = y, strip[i][2] = 2.5f * std::sin(x / 4) * std::cos(y / 4);
  }
  for (int q = 0; q < 5; ++q)
    for (int k = 0; k < 4; ++k) std::copy_n(strip[2 * q + (k < 2 ? k : 5 - k)], 3, quads[4 * q + k]);
  glColor3f(1, 1, 1);
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  glVertexPointer(3, GL_FLOAT, 0, strip);
  for (const bool ortho : {false, true})
    for (const GLenum mode : {GL_QUAD_STRIP, GL_QUADS})
      for (const bool arrays : {false, true}) {
        SCOPED_TRACE(std::string(ortho ? "glOrtho" : "glFrustum") + (mode == GL_QUADS ? ", quads" : ", strip") +
                     (arrays ? ", arrays" : ""));
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        ortho ? glOrtho(-10, 10, -10, 10, -40, 40) : glFrustum(-1, 1, -1, 1, 2, 60);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(0, 0, -20);
        glRotatef(100, 1, 0.3f, 0);
        glRotatef(180, 0, 1, 0);
        const GLfloat(*v)[3] = mode == GL_QUADS ? quads : strip;
        const int n = mode == GL_QUADS ? 20 : 12;
        int lit[2] = {};
        for (const bool cull : {false, true}) {
          cull ? glEnable(GL_CULL_FACE) : glDisable(GL_CULL_FACE);
          glClear(GL_COLOR_BUFFER_BIT);
          if (arrays) {
            glVertexPointer(3, GL_FLOAT, 0, v);
            glEnableClientState(GL_VERTEX_ARRAY);
            glDrawArrays(mode, 0, n);
            glDisableClientState(GL_VERTEX_ARRAY);
          } else {
            glBegin(mode);
            for (int i = 0; i < n; ++i) glVertex3fv(v[i]);
            glEnd();
          }
          SwapBuffers(w.hdc);
          for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) lit[cull] += PixelWindow::front(x, y) != 0;
        }
        EXPECT_GT(lit[0], 100);
        EXPECT_LE(lit[1], lit[0]);
      }
  glDisable(GL_CULL_FACE);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}
}  // namespace
