// Depth as a program sees it: which surface is in front at each pixel and
// what glReadPixels gives back, judged by OpenGL's window z. The reference
// casts the ray of each pixel centre through the scene; a pixel whose front
// surface changes within a pixel's distance (an edge, or where two surfaces
// cross) is left out, as the board's viewport nudge may move it.
#include <gtest/gtest.h>
#include <windows.h>
#include <GL/gl.h>
#include <array>
#include <cmath>
#include <vector>
#include "board/board_test.h"
#include "window.h"

namespace {
using Vec = std::array<double, 3>;
Vec sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec cross(const Vec& a, const Vec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A planar convex quad in eye coordinates and its colour.
struct Quad {
  Vec v[4];
  uint32_t rgb;
};

void draw(const Quad& q) {
  glColor3ub(q.rgb >> 16, (q.rgb >> 8) & 0xFF, q.rgb & 0xFF);
  glBegin(GL_QUADS);
  for (const Vec& p : q.v) glVertex3d(p[0], p[1], p[2]);
  glEnd();
}

// The eye distance (along -z) at which the ray through (0, 0, 0) with
// direction d meets the quad, or infinity.
double hit(const Quad& q, const Vec& d) {
  const Vec n = cross(sub(q.v[1], q.v[0]), sub(q.v[2], q.v[0]));
  const double den = dot(n, d);
  if (den == 0) return INFINITY;
  const double t = dot(n, q.v[0]) / den;
  if (!(t > 0)) return INFINITY;
  const Vec p = {d[0] * t, d[1] * t, d[2] * t};
  for (int i = 0; i < 4; ++i)
    if (dot(cross(sub(q.v[(i + 1) % 4], q.v[i]), sub(p, q.v[i])), n) < 0) return INFINITY;
  return -p[2];
}

// glFrustum(-r, r, -t, t, n, f) over the whole window.
struct Frustum {
  double r, t, n, f;
  Vec ray(double wx, double wy) const {
    return {(2 * wx / Window::kWidth - 1) * r / n, (2 * wy / Window::kHeight - 1) * t / n, -1};
  }
  double windowZ(double eyeDistance) const {  // depth range 0..1
    const double ndc = ((f + n) - 2 * f * n / eyeDistance) / (f - n);
    return (ndc + 1) / 2;
  }
};

// The front quad at a window position (-1 for none) and its eye distance.
int front(const std::vector<Quad>& scene, const Frustum& fr, double wx, double wy, double* distance = nullptr) {
  int best = -1;
  double nearest = INFINITY;
  for (size_t i = 0; i < scene.size(); ++i) {
    const double t = hit(scene[i], fr.ray(wx, wy));
    if (t < nearest && t < fr.f) nearest = t, best = static_cast<int>(i);
  }
  if (distance) *distance = nearest;
  return best;
}

// Two walls standing on a floor, crossing each other at a slant, and their
// reflection in it drawn below the floor first, as reflection programs do.
// Every quad is large and deep, so that its depth across the screen is far
// from linear in window space.
TEST(Depth, TheFrontSurfaceUnderPerspectiveIsTheOneOfOpenGLsWindowZ) {
  PixelWindow w;
  const Frustum fr{1.0, 0.75, 1.0, 30.0};
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(-fr.r, fr.r, -fr.t, fr.t, fr.n, fr.f);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  const Quad wallA{{{-2.5, -1, -3}, {2.0, -1, -9}, {2.0, 1.2, -9}, {-2.5, 1.2, -3}}, 0xFF0000};
  const Quad wallB{{{-2.0, -1, -12}, {2.5, -1, -3.5}, {2.5, 0.8, -3.5}, {-2.0, 0.8, -12}}, 0x00FF00};
  const Quad floor{{{-4, -1, -2}, {4, -1, -2}, {4, -1, -20}, {-4, -1, -20}}, 0x0000FF};
  auto mirrored = [](const Quad& q, uint32_t rgb) {
    Quad m = q;
    for (Vec& p : m.v) p[1] = -2 - p[1];
    m.rgb = rgb;
    return m;
  };
  const std::vector<Quad> scene = {mirrored(wallA, 0xFFFF00), mirrored(wallB, 0x00FFFF), floor, wallA, wallB};
  for (const Quad& q : scene) draw(q);
  SwapBuffers(w.hdc);
  std::vector<float> depth(Window::kWidth * Window::kHeight);
  glReadPixels(0, 0, Window::kWidth, Window::kHeight, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
  int checked = 0, wrongColour = 0, wrongDepth = 0;
  int shown[5] = {};
  for (int y = 0; y < Window::kHeight; ++y)
    for (int x = 0; x < Window::kWidth; ++x) {
      const double cx = x + 0.5, cy = y + 0.5;
      double distance;
      const int want = front(scene, fr, cx, cy, &distance);
      bool settled = true;
      for (const auto& o : {std::array{-1.2, 0.0}, {1.2, 0.0}, {0.0, -1.2}, {0.0, 1.2}})
        settled = settled && front(scene, fr, cx + o[0], cy + o[1]) == want;
      if (!settled) continue;
      ++checked;
      const uint32_t got = PixelWindow::front(x, y);
      const uint32_t rgb = want < 0 ? 0u : scene[want].rgb;
      if (got != rgb) {
        if (++wrongColour <= 5) ADD_FAILURE() << "pixel " << x << ", " << y << ": " << std::hex << got << " for " << rgb;
        continue;
      }
      if (want >= 0) ++shown[want];
      const double z = want < 0 ? 1.0 : fr.windowZ(distance);
      if (std::fabs(depth[y * Window::kWidth + x] - z) > 2e-4 && ++wrongDepth <= 5)
        ADD_FAILURE() << "pixel " << x << ", " << y << ": depth " << depth[y * Window::kWidth + x] << " for " << z;
    }
  EXPECT_GT(checked, Window::kWidth * Window::kHeight * 8 / 10);
  EXPECT_EQ(wrongColour, 0);
  EXPECT_EQ(wrongDepth, 0);
  for (int i = 0; i < 5; ++i) EXPECT_GT(shown[i], 100) << "quad " << i;  // every surface shows somewhere
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
}  // namespace
