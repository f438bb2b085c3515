// Depth as a program sees it: which surface is in front at each pixel and
// what glReadPixels gives back, judged by OpenGL's window z. The reference
// casts the ray of each pixel centre through the scene; a pixel whose front
// surface changes within a pixel's distance (an edge, or where two surfaces
// cross) is left out, as the board's viewport nudge may move it.
#include <gtest/gtest.h>
#include <algorithm>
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

namespace {
// A model-view whose bottom row is not (0, 0, 0, 1) gives each vertex its own
// eye w; the window depth is that of the clip coordinates, z_c / w_c, under an
// orthographic projection as under a perspective one.
TEST(Depth, AProjectiveModelViewGivesTheWindowDepthOfTheClipCoordinates) {
  BoardTestReset();
  PixelWindow w;
  glViewport(0, 0, Window::kWidth, Window::kHeight);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  // Orthographic, eye w = 1 + z / 2: z 0, 0.4, -0.4 give window z
  // (1 - z / w) / 2 = 0.5, 1/3, 0.75.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-1, 1, -1, 1, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  const GLfloat projective[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0.5f, 0, 0, 0, 1};
  glLoadMatrixf(projective);
  const float tri[3][3] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0.4f}, {0, 0.5f, -0.4f}};
  const double want[3] = {0.5, 1.0 / 3, 0.75};
  GLfloat fb[64];
  glFeedbackBuffer(64, GL_3D, fb);
  glRenderMode(GL_FEEDBACK);
  for (int pass = 0; pass < 2; ++pass) {
    glBegin(GL_TRIANGLES);
    for (const auto& v : tri) glVertex3fv(v);
    glEnd();
    if (pass == 0) {
      ASSERT_EQ(glRenderMode(GL_RENDER), 11);  // token, count, three vertices
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(fb[2 + 3 * i + 2], want[i], 1e-5) << "feedback vertex " << i;
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      glColor3f(1, 1, 1);
      BoardTestReset();
    }
  }
  glFlush();
  std::vector<BoardPrimitive> prims = BoardTestPrimitives();
  ASSERT_EQ(prims.size(), 1u);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(prims[0].v[i].z, want[i], 1e-5) << "board vertex " << i;
  SwapBuffers(w.hdc);
  const double cx = (-0.5 / 1.0 + 0.5 / 1.2 + 0) / 3, cy = (-0.5 - 0.5 / 1.2 + 0.5 / 0.8) / 3;
  EXPECT_EQ(PixelWindow::front(int((cx + 1) * 160), int((cy + 1) * 120)), 0xFFFFFFu);  // drawn, in front of the clear

  // Perspective: the model-view 2 x identity (eye w 2) puts (0, 0, -2) at eye
  // depth 2, where (0, 0, -2) lies with the identity: both get one depth, and
  // the quad drawn with it stands in front of one at eye depth 3.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(-1, 1, -0.75, 0.75, 1, 10);
  glMatrixMode(GL_MODELVIEW);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  auto quad = [](float z) {
    glBegin(GL_QUADS);
    glVertex3f(-0.5f, -0.5f, z), glVertex3f(0.5f, -0.5f, z), glVertex3f(0.5f, 0.5f, z), glVertex3f(-0.5f, 0.5f, z);
    glEnd();
  };
  BoardTestReset();
  glLoadIdentity();
  glColor3f(1, 0, 0);
  quad(-3);
  const GLfloat twice[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2};
  glLoadMatrixf(twice);
  glColor3f(0, 1, 0);
  quad(-2);
  glLoadIdentity();
  glBegin(GL_POINTS);
  glVertex3f(0, 0, -2);
  glEnd();
  SwapBuffers(w.hdc);
  prims = BoardTestPrimitives();
  ASSERT_GE(prims.size(), 3u);
  const float pointZ = prims.back().v[0].z;
  EXPECT_NEAR(prims[prims.size() - 2].v[0].z, pointZ, 1e-6f);
  EXPECT_EQ(PixelWindow::front(160, 120), 0x00FF00u);
  float z = 0;
  glReadPixels(160, 120, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &z);
  EXPECT_NEAR(z, (11.0 - 20.0 / 2) / 9 / 2 + 0.5, 1e-4);  // window z of eye depth 2
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
}  // namespace

namespace {
// glFrustum(-1, 1, -0.75, 0.75, n, f): the window z of eye depth t.
double frustumZ(double n, double f, double t) { return ((f + n) - 2 * f * n / t) / (f - n) / 2 + 0.5; }

float depthAt(int x, int y) {
  float z = -1;
  glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &z);
  return z;
}
uint32_t rgbAt(int x, int y) {
  GLubyte c[3] = {};
  glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, c);
  return uint32_t{c[0]} << 16 | uint32_t{c[1]} << 8 | c[2];
}

// A rectangle of the window (pixels x0..x1, y0..y1) at eye depth t under
// glFrustum(-1, 1, -0.75, 0.75, n, ...).
void eyeRect(double n, double t, int x0, int y0, int x1, int y1) {
  auto ex = [&](int x) { return (2.0 * x / Window::kWidth - 1) * t / n; };
  auto ey = [&](int y) { return (2.0 * y / Window::kHeight - 1) * 0.75 * t / n; };
  glBegin(GL_QUADS);
  glVertex3d(ex(x0), ey(y0), -t), glVertex3d(ex(x1), ey(y0), -t);
  glVertex3d(ex(x1), ey(y1), -t), glVertex3d(ex(x0), ey(y1), -t);
  glEnd();
}

// An 8 x 8 checkered texture, black and white, nearest texels replacing the
// colour; and a view down a long frustum (near 0.1, far 20) from the origin.
void checkeredTexture() {
  GLubyte checks[8][8][3];
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j)
      for (int k = 0; k < 3; ++k) checks[i][j][k] = (i + j) % 2 ? 255 : 0;
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 8, 8, 0, GL_RGB, GL_UNSIGNED_BYTE, checks);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
}
void recedingView() {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(-0.1, 0.1, -0.075, 0.075, 0.1, 20);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

// A green square at eye depth 6, a red one at 3, the green one again, each
// filling the same part of the view: the colour at the window's centre (red
// where the depth test keeps the near one in front).
uint32_t nearOverFar() {
  for (const double t : {6.0, 3.0, 6.0}) {
    t == 3 ? glColor3f(1, 0, 0) : glColor3f(0, 1, 0);
    glBegin(GL_QUADS);
    glVertex3d(-t / 2, -t / 2, -t), glVertex3d(t / 2, -t / 2, -t), glVertex3d(t / 2, t / 2, -t);
    glVertex3d(-t / 2, t / 2, -t);
    glEnd();
  }
  return rgbAt(Window::kWidth / 2, Window::kHeight / 2);
}

// A floor at y = -1 from eye depth 0.5 to 10, four texture repeats each way.
void longFloor() {
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0), glVertex3f(-2, -1, -0.5f);
  glTexCoord2f(4, 0), glVertex3f(2, -1, -0.5f);
  glTexCoord2f(4, 4), glVertex3f(2, -1, -10);
  glTexCoord2f(0, 4), glVertex3f(-2, -1, -10);
  glEnd();
}

// A floor at y = -1 receding from eye depth 2 to 6, t running along it.
void floorFrom2To6() {
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0), glVertex3f(-1, -1, -2);
  glTexCoord2f(1, 0), glVertex3f(1, -1, -2);
  glTexCoord2f(1, 1), glVertex3f(1, -1, -6);
  glTexCoord2f(0, 1), glVertex3f(-1, -1, -6);
  glEnd();
}

// The projection of the window's pixels, and glFrustum(-1, 1, -1, 1, 1, 10),
// each with the model-view left as it is.
void pixelProjection() {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, Window::kWidth, 0, Window::kHeight, -1, 1);
  glMatrixMode(GL_MODELVIEW);
}
void unitFrustum() {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(-1, 1, -1, 1, 1, 10);
  glMatrixMode(GL_MODELVIEW);
}

// A texture of two texels along t, red then green, replacing the colour.
void redAndGreenHalves() {
  const uint8_t halves[2 * 4] = {255, 0, 0, 255, 0, 255, 0, 255};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, halves);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
}

// A clear leaves the clear depth everywhere, whatever projection and depth
// test are in force, also under projections whose w follows eye x where
// their z does not (no depth there is a function of w alone); a point then
// drawn at the window's centre reads back as its window z.
TEST(Depth, AClearLeavesTheClearDepthUnderEveryProjection) {
  PixelWindow w;
  glEnable(GL_DEPTH_TEST);
  const GLfloat identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const struct {
    const char* name;
    GLfloat wFromX, zFromY;  // projection entries m[3] and m[6]
    bool frustum, rotated;
    GLfloat z;  // the point's object z
    double depth;  // and its window z
  } cases[] = {
      {"glFrustum", 0, 0, true, false, -2, frustumZ(1, 10, 2)},
      {"glFrustum, then a turn about the view axis", 0, 0, true, true, -2, frustumZ(1, 10, 2)},
      {"w following x", -0.375f, 0, false, false, 0.5f, 0.75},
      {"w following x, z following y", -0.375f, -0.0625f, false, false, 0.5f, 0.75},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(identity);
    if (c.frustum) glFrustum(-1, 1, -1, 1, 1, 10);
    if (c.rotated) glRotatef(30, 0, 0, 1);
    if (!c.frustum) {
      GLfloat m[16];
      std::copy(identity, identity + 16, m);
      m[3] = c.wFromX, m[6] = c.zFromY;
      glLoadMatrixf(m);
    }
    glMatrixMode(GL_MODELVIEW);
    for (const GLenum test : {GLenum(GL_GREATER), GLenum(GL_LESS)})
      for (const double clear : {1.0, 0.25}) {
        glDepthFunc(test);
        glClearDepth(clear);
        glClear(GL_DEPTH_BUFFER_BIT);
        EXPECT_NEAR(depthAt(5, 5), clear, 1e-6) << "clear " << clear;
        EXPECT_NEAR(depthAt(160, 120), clear, 1e-6) << "clear " << clear;
      }
    glClearDepth(1.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    glDepthFunc(GL_ALWAYS);
    glBegin(GL_POINTS);
    glVertex3f(0, 0, c.z);
    glEnd();
    EXPECT_NEAR(depthAt(160, 120), c.depth, 1e-5);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Projections whose w follows x or y, or only scales it, give OpenGL's window
// z (z_c / w_c) to drawn depths, feedback and selection, and report the
// clip w in 4D feedback and the raster position. A w scale and an eye w of
// either sign, whose product is the clip w (clip = P M v exactly), keep the
// vertex where that product is positive and clip it where it is negative.
TEST(Depth, ProjectionsWithAnUnusualWRowGiveWindowZAndClipW) {
  PixelWindow w;
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_ALWAYS);
  const GLfloat point[3] = {0.25f, 0.5f, -0.5f};
  const struct {
    const char* name;
    int at[2];
    GLfloat value[2];
    GLfloat eyeW = 1;  // the modelview's last element
  } cases[] = {{"w following x and z", {3, 11}, {0.5f, -1}},
               {"w following y", {7, 7}, {0.5f, 0.5f}},
               {"w following x", {3, 3}, {0.25f, 0.25f}},
               {"w scaled", {15, 15}, {2, 2}},
               {"w scaled, eye w 2", {15, 15}, {2, 2}, 2},
               {"w negated, eye w -1", {15, 15}, {-1, -1}, -1},
               {"w negated", {15, 15}, {-1, -1}},
               {"eye w -1", {15, 15}, {1, 1}, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GLfloat m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 2; ++i) m[c.at[i]] = c.value[i];
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(m);
    glMatrixMode(GL_MODELVIEW);
    const GLfloat mv[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, c.eyeW};
    glLoadMatrixf(mv);
    // (by OpenGL's rules: clip = m x (point, eye w), window z = (z_c / w_c + 1) / 2)
    const auto clip = [&m, &c](const GLfloat* p, int row) {
      return m[row] * p[0] + m[4 + row] * p[1] + m[8 + row] * p[2] + m[12 + row] * c.eyeW;
    };
    const double wc = clip(point, 3), z = (clip(point, 2) / wc + 1) / 2;
    const bool kept = wc > 0;  // (|x_c|, |y_c|, |z_c| are below |w_c| in every case)
    GLfloat fed[16] = {};  // the point's token, window x, y, z, clip w, colour and texture coordinates
    glFeedbackBuffer(16, GL_4D_COLOR_TEXTURE, fed);
    glRenderMode(GL_FEEDBACK);
    glBegin(GL_POINTS);
    glVertex3fv(point);
    glEnd();
    ASSERT_EQ(glRenderMode(GL_RENDER), kept ? 13 : 0);
    if (kept) {
      EXPECT_NEAR(fed[1], (clip(point, 0) / wc + 1) * Window::kWidth / 2, 1e-3) << "feedback x";
      EXPECT_NEAR(fed[3], z, 1e-5) << "feedback z";
      EXPECT_NEAR(fed[4], wc, 1e-5) << "feedback w";
    }
    GLfloat raster[4];
    GLboolean valid = GL_FALSE;
    glRasterPos3fv(point);
    glGetFloatv(GL_CURRENT_RASTER_POSITION, raster);
    glGetBooleanv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
    EXPECT_EQ(valid, kept ? GL_TRUE : GL_FALSE);
    if (kept) {
      EXPECT_NEAR(raster[2], z, 1e-5) << "raster z";
      EXPECT_NEAR(raster[3], wc, 1e-5) << "raster w";
    }
    GLuint hits[8] = {};
    glSelectBuffer(8, hits);
    glRenderMode(GL_SELECT);
    glInitNames();
    glPushName(1);
    glBegin(GL_POINTS);
    glVertex3fv(point);
    glEnd();
    ASSERT_EQ(glRenderMode(GL_RENDER), kept ? 1 : 0);
    if (kept) {
      EXPECT_NEAR(hits[1] / 4294967295.0, z, 1e-5) << "selection depth";
    }
    // A square at z = -0.5 around the origin: its depth at the window's
    // centre, or the clear depth where it is clipped.
    glClear(GL_DEPTH_BUFFER_BIT);
    glBegin(GL_QUADS);
    glVertex3f(-0.25f, -0.25f, -0.5f), glVertex3f(0.25f, -0.25f, -0.5f), glVertex3f(0.25f, 0.25f, -0.5f),
        glVertex3f(-0.25f, 0.25f, -0.5f);
    glEnd();
    const GLfloat centre[3] = {0, 0, -0.5f};
    EXPECT_NEAR(depthAt(160, 120), kept ? (clip(centre, 2) / clip(centre, 3) + 1) / 2 : 1.0, 2e-3) << "drawn depth";
  }
  glLoadIdentity();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Depths from every projection compare as their window z do, and read back
// as window z whatever projection is in force: a scene under glFrustum, an
// overlay under glOrtho, a clear to 0.5, and a second frustum drawing into
// the first one's depths.
TEST(Depth, EveryProjectionComparesAndReadsBackInWindowZ) {
  PixelWindow w;  // glOrtho(0, 320, 0, 240, -1, 1): window z = (1 - z) / 2
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  auto frustum = [](double n, double f) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-1, 1, -0.75, 0.75, n, f);
    glMatrixMode(GL_MODELVIEW);
  };
  auto ortho = [] {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, Window::kWidth, 0, Window::kHeight, -1, 1);
    glMatrixMode(GL_MODELVIEW);
  };
  auto rect = [](float z, int x0, int y0, int x1, int y1) {
    glBegin(GL_QUADS);
    glVertex3f(x0, y0, z), glVertex3f(x1, y0, z), glVertex3f(x1, y1, z), glVertex3f(x0, y1, z);
    glEnd();
  };
  for (int frame = 0; frame < 2; ++frame) {  // the second frame starts from the first one's state
    SCOPED_TRACE(frame);
    frustum(1, 100);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glColor3f(1, 0, 0);
    eyeRect(1, 50, 0, 0, Window::kWidth, Window::kHeight);
    const double back = frustumZ(1, 100, 50);  // 0.9899
    EXPECT_NEAR(depthAt(160, 120), back, 1e-4);
    ortho();
    EXPECT_NEAR(depthAt(160, 120), back, 1e-4);  // the same depth under another projection
    glColor3f(0, 1, 0);
    rect(0.0f, 20, 20, 60, 60);       // window z 0.5: in front
    rect(-0.99f, 100, 20, 140, 60);   // window z 0.995: behind
    glColor3f(0, 0, 1);
    rect(-0.97f, 180, 20, 220, 60);   // window z 0.985: in front, just
    SwapBuffers(w.hdc);
    EXPECT_EQ(PixelWindow::front(40, 40), 0x00FF00u);
    EXPECT_EQ(PixelWindow::front(120, 40), 0xFF0000u);
    EXPECT_EQ(PixelWindow::front(200, 40), 0x0000FFu);
    EXPECT_NEAR(depthAt(40, 40), 0.5, 1e-4);
    EXPECT_NEAR(depthAt(200, 40), 0.985, 1e-4);
    // A second frustum draws into the first one's depths: eye depth 30 lies
    // at window z 0.972 in front of 0.9899, eye depth 45 at 0.9954 behind.
    frustum(2, 50);
    glColor3f(1, 1, 0);
    eyeRect(2, 30, 20, 100, 60, 140);
    eyeRect(2, 45, 100, 100, 140, 140);
    SwapBuffers(w.hdc);
    EXPECT_EQ(PixelWindow::front(40, 120), 0xFFFF00u);
    EXPECT_EQ(PixelWindow::front(120, 120), 0xFF0000u);
    EXPECT_NEAR(depthAt(40, 120), frustumZ(2, 50, 30), 1e-4);
    EXPECT_NEAR(depthAt(120, 120), back, 1e-4);
  }
  // A clear to 0.5 under glOrtho, then the first frustum: eye depth 50 lies
  // behind it, eye depth 1.5 (window z 0.337) in front.
  ortho();
  glClearDepth(0.5);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  EXPECT_NEAR(depthAt(10, 10), 0.5, 1e-4);
  frustum(1, 100);
  EXPECT_NEAR(depthAt(10, 10), 0.5, 1e-4);
  glColor3f(1, 0, 0);
  eyeRect(1, 50, 0, 0, 160, 240);
  glColor3f(0, 1, 0);
  eyeRect(1, 1.5, 160, 0, 320, 240);
  SwapBuffers(w.hdc);
  EXPECT_EQ(PixelWindow::front(80, 120), 0x000000u);
  EXPECT_EQ(PixelWindow::front(240, 120), 0x00FF00u);
  EXPECT_NEAR(depthAt(80, 120), 0.5, 1e-4);
  EXPECT_NEAR(depthAt(240, 120), frustumZ(1, 100, 1.5), 1e-4);
  // The raster position's depth is window z, for queries and for what a
  // depth-tested bitmap compares.
  GLfloat rp[4];
  glRasterPos3f(0, 0, -50);
  glGetFloatv(GL_CURRENT_RASTER_POSITION, rp);
  EXPECT_NEAR(rp[2], frustumZ(1, 100, 50), 1e-4);
  // A reversed depth range: far is 0, and GL_GREATER keeps the nearer.
  glDepthRange(1, 0);
  glDepthFunc(GL_GREATER);
  glClearDepth(0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glColor3f(1, 0, 0);
  eyeRect(1, 50, 0, 0, 320, 240);
  glColor3f(0, 1, 0);
  eyeRect(1, 1.5, 160, 0, 320, 240);
  ortho();
  glColor3f(0, 0, 1);
  rect(0.0f, 20, 20, 300, 60);  // window z 0.5: in front of eye depth 50 only
  SwapBuffers(w.hdc);
  EXPECT_EQ(PixelWindow::front(80, 120), 0xFF0000u);
  EXPECT_EQ(PixelWindow::front(240, 120), 0x00FF00u);
  EXPECT_EQ(PixelWindow::front(80, 40), 0x0000FFu);
  EXPECT_EQ(PixelWindow::front(240, 40), 0x00FF00u);
  EXPECT_NEAR(depthAt(80, 120), 1 - frustumZ(1, 100, 50), 1e-4);
  EXPECT_NEAR(depthAt(240, 120), 1 - frustumZ(1, 100, 1.5), 1e-4);
  EXPECT_NEAR(depthAt(80, 40), 0.5, 1e-4);
  glDepthRange(0, 1);
  glDepthFunc(GL_LESS);
  frustum(1, 100);
  // Feedback and selection report window z too.
  GLfloat fb[8];
  glFeedbackBuffer(8, GL_3D, fb);
  glRenderMode(GL_FEEDBACK);
  glBegin(GL_POINTS);
  glVertex3f(0, 0, -50);
  glEnd();
  ASSERT_EQ(glRenderMode(GL_RENDER), 4);
  EXPECT_NEAR(fb[3], frustumZ(1, 100, 50), 1e-4);
  GLuint hits[8];
  glSelectBuffer(8, hits);
  glRenderMode(GL_SELECT);
  glInitNames();
  glPushName(1);
  glBegin(GL_POINTS);
  glVertex3f(0, 0, -50);
  glEnd();
  ASSERT_EQ(glRenderMode(GL_RENDER), 1);
  EXPECT_NEAR(hits[1] / 4294967295.0, frustumZ(1, 100, 50), 1e-4);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
// A clear with the scissor test on, its box holding the whole window (as a
// program that scissors to its one viewport clears), leaves the buffer to
// the perspective drawing that follows as a whole clear does: a floor
// receding from eye depth 2 to 6, textured red then green along it, changes
// colour where eye depth 4 projects (window row 90), not half-way up the
// screen (row 80) as texture coordinates run without perspective.
TEST(Depth, AScissoredClearOfTheWholeWindowKeepsPerspectiveTextures) {
  PixelWindow w;
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, Window::kWidth, Window::kHeight);
  redAndGreenHalves();
  glEnable(GL_TEXTURE_2D);
  unitFrustum();
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    floorFrom2To6();
    SwapBuffers(w.hdc);
    EXPECT_EQ(PixelWindow::front(160, 70), 0xFF0000u);
    EXPECT_EQ(PixelWindow::front(160, 85), 0xFF0000u);
    EXPECT_EQ(PixelWindow::front(160, 95), 0x00FF00u);
  }
}
// A program's first frame, cleared under the projection the window was left
// with and drawn under its own frustum after, is the frame every later one
// is: perspective textures (the floor of the test above changes colour at
// row 90) and linear fog of the eye distance (a white square facing the eye at
// depth 5 under fog from 1 to 9, to black: half grey). Fog stays so when an
// orthographic overlay is drawn into the first frame's buffer first, whose
// depths the frustum's then draws in.
TEST(Depth, TheFirstFrameClearedBeforeItsProjectionKeepsPerspectiveAndFog) {
  for (const bool overlayFirst : {false, true}) {
    SCOPED_TRACE(overlayFirst ? "an overlay first" : "the scene alone");
    PixelWindow w;  // a new context, left with an orthographic projection
    glEnable(GL_DEPTH_TEST);
    redAndGreenHalves();
    const float black[4] = {0, 0, 0, 1};
    glFogfv(GL_FOG_COLOR, black);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_START, 1);
    glFogf(GL_FOG_END, 9);
    for (int frame = 0; frame < 2; ++frame) {
      SCOPED_TRACE(frame);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      const bool overlay = overlayFirst && frame == 0;
      if (overlay) {
        pixelProjection();
        glColor3f(0, 0, 1);
        glRecti(0, 200, 20, 220);
      }
      unitFrustum();
      glEnable(GL_TEXTURE_2D);
      floorFrom2To6();
      glDisable(GL_TEXTURE_2D);
      glEnable(GL_FOG);
      glColor3f(1, 1, 1);
      glBegin(GL_QUADS);
      glVertex3f(-1, 0.5f, -5), glVertex3f(1, 0.5f, -5), glVertex3f(1, 1.5f, -5), glVertex3f(-1, 1.5f, -5);
      glEnd();
      glDisable(GL_FOG);
      SwapBuffers(w.hdc);
      if (!overlay) {  // (under the overlay's depths the floor is textured without perspective)
        EXPECT_EQ(PixelWindow::front(160, 85), 0xFF0000u);
        EXPECT_EQ(PixelWindow::front(160, 95), 0x00FF00u);
      }
      const uint32_t grey = PixelWindow::front(160, 144);
      EXPECT_NEAR(static_cast<int>(grey & 0xFF), 128, 2) << std::hex << grey;
    }
  }
}
// A program that leaves a perspective view for orthographic ones (as a
// modeller switches views) draws them in their own depth metric from the
// second orthographic frame on: a textured square tilted back under glOrtho
// with the depth test on has its texture coordinates linear in the window,
// red below the middle row, green above, as in the frames before the
// perspective one. (The first orthographic frame draws in the perspective
// frame's metric, which the buffer was cleared in.)
TEST(Depth, OrthographicFramesAfterAPerspectiveOneTextureLinearly) {
  PixelWindow w;
  glEnable(GL_DEPTH_TEST);
  redAndGreenHalves();
  const bool perspective[] = {false, true, false, false, false};
  for (int frame = 0; frame < 5; ++frame) {
    SCOPED_TRACE(frame);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    perspective[frame] ? glFrustum(-1, 1, -1, 1, 2, 10) : glOrtho(-1.5, 1.5, -1.5, 1.5, -2, 2);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (perspective[frame]) glTranslatef(0, 0, -4);
    glRotatef(65, 1, 0, 0);  // its top half away from the eye
    glEnable(GL_TEXTURE_2D);
    texturedSquare();
    glDisable(GL_TEXTURE_2D);
    SwapBuffers(w.hdc);
    if (perspective[frame] || frame == 2) continue;
    for (const int row : {100, 112, 117})  // the square spans rows 86 to 154
      EXPECT_EQ(PixelWindow::front(160, row), 0xFF0000u) << "row " << row;
    for (const int row : {123, 128, 140}) EXPECT_EQ(PixelWindow::front(160, row), 0x00FF00u) << "row " << row;
  }
}
// A frame that draws an orthographic pass first (as one rendered to a
// texture), clears, draws an orthographic backdrop and then its perspective
// scene keeps the scene's perspective textures from the second frame on: the
// frames' perspective drawing settles the metric of both clears.
TEST(Depth, APassBeforeThePerspectiveSceneKeepsItsTexturesFromTheSecondFrame) {
  PixelWindow w;
  glEnable(GL_DEPTH_TEST);
  redAndGreenHalves();
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(frame);
    for (int pass = 0; pass < 2; ++pass) {
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      pixelProjection();
      glLoadIdentity();
      glColor3f(0, 0, 1);
      glRecti(0, 200, 40, 240);  // the pass's picture, then the backdrop
    }
    unitFrustum();
    glEnable(GL_TEXTURE_2D);
    floorFrom2To6();
    glDisable(GL_TEXTURE_2D);
    SwapBuffers(w.hdc);
    if (frame == 0) continue;  // (a context's first frame draws it into the backdrop's window z)
    EXPECT_EQ(PixelWindow::front(160, 85), 0xFF0000u);
    EXPECT_EQ(PixelWindow::front(160, 95), 0x00FF00u);
  }
}
// A frame that draws its perspective scene, clears the depths and draws an
// orthographic view (as a modeller's perspective and orthographic panes)
// draws that view in its own metric from the second frame on: a textured
// square tilted back under glOrtho with the depth test on has its texture
// coordinates linear in the window, red below the middle row, green above,
// whether the scene was textured or not and however the orthographic matrix
// is given.
TEST(Depth, AnOrthographicViewAfterThePerspectiveSceneOfItsFrameTexturesLinearly) {
  struct Case {
    bool sceneTextured, loadedMatrix;
  };
  for (const Case c : {Case{true, false}, Case{false, false}, Case{true, true}}) {
    SCOPED_TRACE(testing::Message() << "scene textured " << c.sceneTextured << ", loaded matrix " << c.loadedMatrix);
    PixelWindow w;
    glEnable(GL_DEPTH_TEST);
    redAndGreenHalves();
    for (int frame = 0; frame < 3; ++frame) {
      SCOPED_TRACE(frame);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      unitFrustum();
      glLoadIdentity();
      if (c.sceneTextured) glEnable(GL_TEXTURE_2D);
      floorFrom2To6();
      glClear(GL_DEPTH_BUFFER_BIT);
      glMatrixMode(GL_PROJECTION);
      glLoadIdentity();
      // glOrtho(-1.5, 1.5, -1.5, 1.5, -2, 2)
      const float orthoMatrix[16] = {1 / 1.5f, 0, 0, 0, 0, 1 / 1.5f, 0, 0, 0, 0, -0.5f, 0, 0, 0, 0, 1};
      c.loadedMatrix ? glLoadMatrixf(orthoMatrix) : glOrtho(-1.5, 1.5, -1.5, 1.5, -2, 2);
      glMatrixMode(GL_MODELVIEW);
      glRotatef(65, 1, 0, 0);  // its top half away from the eye
      glEnable(GL_TEXTURE_2D);
      texturedSquare();
      glDisable(GL_TEXTURE_2D);
      SwapBuffers(w.hdc);
      if (frame == 0) continue;  // (the first frame's second clear takes the scene's metric)
      for (const int row : {100, 112, 117})  // the square spans rows 86 to 154
        EXPECT_EQ(PixelWindow::front(160, row), 0xFF0000u) << "row " << row;
      for (const int row : {123, 128, 140}) EXPECT_EQ(PixelWindow::front(160, row), 0x00FF00u) << "row " << row;
    }
  }
}

// A depth range narrowed for a perspective drawing and then reset leaves the
// buffer free to hold every depth after a clear: a depth image of 0.05 to
// 0.95 and squares drawn under glOrtho at window z 0.2 and 0.9 read back as
// written, whatever range the perspective triangle was drawn under.
TEST(Depth, AClearAfterANarrowedDepthRangeIsResetHoldsEveryDepth) {
  PixelWindow w;  // glOrtho(0, 320, 0, 240, -1, 1): window z = (1 - z) / 2
  glEnable(GL_DEPTH_TEST);
  const double ranges[][2] = {{-1e30, 0.5}, {0.2, 0.6}, {0, 1}};
  for (const auto& r : ranges) {
    SCOPED_TRACE(testing::Message() << "a triangle drawn under the depth range " << r[0] << " to " << r[1]);
    glDepthFunc(GL_LESS);
    glDepthRange(r[0], r[1]);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glFrustum(-1, 1, -1, 1, 2, 30);
    glMatrixMode(GL_MODELVIEW);
    glBegin(GL_TRIANGLES);
    glVertex3f(0, 0, -14), glVertex3f(1, 0, -14), glVertex3f(0, 1, -14);
    glEnd();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glDepthRange(0, 1);
    glClear(GL_DEPTH_BUFFER_BIT);
    glDepthFunc(GL_ALWAYS);
    float image[10], back[10];
    for (int i = 0; i < 10; ++i) image[i] = 0.05f + 0.1f * i;
    glRasterPos2i(20, 20);
    glDrawPixels(10, 1, GL_DEPTH_COMPONENT, GL_FLOAT, image);
    glReadPixels(20, 20, 10, 1, GL_DEPTH_COMPONENT, GL_FLOAT, back);
    for (int i = 0; i < 10; ++i) EXPECT_NEAR(back[i], image[i], 1e-5) << "image element " << i;
    for (const float z : {0.2f, 0.9f}) {
      glBegin(GL_QUADS);
      glVertex3f(100, 100, 1 - 2 * z), glVertex3f(120, 100, 1 - 2 * z), glVertex3f(120, 120, 1 - 2 * z),
          glVertex3f(100, 120, 1 - 2 * z);
      glEnd();
      float d = 0;
      glReadPixels(110, 110, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &d);
      EXPECT_NEAR(d, z, 1e-5) << "square at window z " << z;
    }
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Primitives whose vertices share one window z give every fragment that z:
// a second shape at the same depth over a window-filling quad passes
// GL_EQUAL at each of its pixels and GL_LESS at none, whatever its shape,
// under narrowed and full depth ranges, on the board and the software path.
TEST(Depth, CoplanarShapesAtOneWindowDepthCompareEqualEverywhere) {
  PixelWindow w;  // glOrtho(0, 320, 0, 240, -1, 1)
  constexpr int kWidth = Window::kWidth, kHeight = Window::kHeight;
  glEnable(GL_DEPTH_TEST);
  glStencilFunc(GL_ALWAYS, 0, 0xFF);
  const struct {
    double n, f;
    float z;
  } depths[] = {{0.5, 0.5, 0.3f}, {0.25, 0.25, -0.4f}, {0, 1, 0}, {0, 1, -0.7f}, {0.2, 0.9, 0.37f}, {1, 0, 0.61f}};
  const struct {
    const char* name;
    GLenum mode;
    std::vector<std::array<float, 2>> v;
  } shapes[] = {
      {"rectangle", GL_QUADS, {{20.2f, 20.3f}, {208.7f, 20.3f}, {208.7f, 200.1f}, {20.2f, 200.1f}}},
      {"thin triangle", GL_TRIANGLES, {{3.1f, 7.9f}, {317.4f, 31.2f}, {150.6f, 52.7f}}},
      {"tall triangle", GL_TRIANGLES, {{250.3f, 2.2f}, {301.9f, 236.6f}, {231.7f, 180.4f}}},
      {"fan", GL_TRIANGLE_FAN, {{160.5f, 120.5f}, {100.1f, 60.8f}, {220.4f, 70.3f}, {260.9f, 190.2f}, {90.6f, 210.7f}}},
  };
  const auto count = [] {
    int n = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) n += PixelWindow::front(x, y) == 0x00FF00;
    return n;
  };
  for (bool software : {false, true})
    for (const auto& d : depths)
      for (const auto& sh : shapes) {
        SCOPED_TRACE(testing::Message() << (software ? "software, " : "board, ") << sh.name << ", range " << d.n << " to "
                                        << d.f << ", z " << d.z);
        software ? glEnable(GL_STENCIL_TEST) : glDisable(GL_STENCIL_TEST);
        glDepthRange(d.n, d.f);
        int passed[3];
        const GLenum funcs[3] = {GL_ALWAYS, GL_EQUAL, GL_LESS};
        for (int i = 0; i < 3; ++i) {
          glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
          glDepthFunc(GL_ALWAYS);
          glColor3f(1, 0, 0);
          glBegin(GL_QUADS);
          glVertex3f(-1, -1, d.z), glVertex3f(kWidth + 1, -1, d.z), glVertex3f(kWidth + 1, kHeight + 1, d.z),
              glVertex3f(-1, kHeight + 1, d.z);
          glEnd();
          glDepthFunc(funcs[i]);
          glColor3f(0, 1, 0);
          glBegin(sh.mode);
          for (const auto& p : sh.v) glVertex3f(p[0], p[1], d.z);
          glEnd();
          SwapBuffers(w.hdc);
          passed[i] = count();
        }
        EXPECT_GT(passed[0], 1000);
        EXPECT_EQ(passed[1], passed[0]) << "GL_EQUAL";
        EXPECT_EQ(passed[2], 0) << "GL_LESS";
      }
  glDisable(GL_STENCIL_TEST);
  glDepthRange(0, 1);
  glDepthFunc(GL_LESS);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The near and far planes follow glDepthRange at once: a square beyond either
// plane draws nothing and one inside draws whole, after the range changes
// between frames, under both projections and by each way of drawing.
TEST(Depth, ADepthRangeChangeMovesTheClipPlanesAtOnce) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  glViewport(0, 0, 64, 64);
  const float square[4][3] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
  glVertexPointer(3, GL_FLOAT, 0, square);
  glEnableClientState(GL_VERTEX_ARRAY);
  const GLuint list = glGenLists(1);
  glNewList(list, GL_COMPILE);
  glDrawArrays(GL_QUADS, 0, 4);
  glEndList();
  glColor3f(0, 1, 0);
  const auto drawn = [] {
    std::vector<GLubyte> px(64 * 64 * 4);
    glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    int n = 0;
    for (int k = 0; k < 64 * 64; ++k) n += px[4 * k + 1] > 128;
    return n;
  };
  for (bool perspective : {false, true})
    for (int way = 0; way < 3; ++way)
      for (const auto& range : {std::array<double, 2>{0, 1}, {0.25, 0.75}, {0.75, 0.25}, {0, 1}}) {
        SCOPED_TRACE(testing::Message() << (perspective ? "perspective" : "orthographic") << ", way " << way
                                        << ", range " << range[0] << " to " << range[1]);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        if (perspective) glFrustum(-0.5, 0.5, -0.5, 0.5, 1, 3);
        else glOrtho(-1, 1, -1, 1, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glDepthRange(range[0], range[1]);
        // eye z of a square beyond the far plane, inside, and before the near plane
        const float depths[3] = {perspective ? -3.5f : -1.5f, perspective ? -2.0f : 0.5f, perspective ? -0.5f : 1.5f};
        for (int k = 0; k < 3; ++k) {
          glClear(GL_COLOR_BUFFER_BIT);
          glLoadIdentity();
          glTranslatef(0, 0, depths[k]);
          if (perspective) glScalef(-depths[k] / 2, -depths[k] / 2, 1);  // the same square on the screen
          if (way == 0) {
            glBegin(GL_QUADS);
            for (const auto& v : square) glVertex3fv(v);
            glEnd();
          } else if (way == 1) {
            glDrawArrays(GL_QUADS, 0, 4);
          } else {
            glCallList(list);
          }
          EXPECT_EQ(drawn(), k == 1 ? 32 * 32 : 0) << "square " << k;
        }
      }
  glDepthRange(0, 1);
  glLoadIdentity();
  glDisableClientState(GL_VERTEX_ARRAY);
  glDeleteLists(list, 1);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A vertex exactly on a face of the clip volume lies inside it, under every
// depth range: with identity matrices (at w 1 and at w 2) and under a frustum
// whose near and far planes lie at eye depths 1 and 3, a point, a line and a
// triangle lying on any face are fed back whole, those on the near and far
// faces at window z n and f, and those are drawn.
TEST(Depth, PrimitivesOnAClipFaceAreKeptUnderEveryDepthRange) {
  PixelWindow w;
  glPointSize(3);
  glColor3f(1, 1, 1);
  glViewport(0, 0, Window::kWidth, Window::kHeight);
  enum Setup { kIdentity, kIdentityW2, kFrustum };
  // A primitive's vertices in two coordinates along the face.
  struct Prim {
    GLenum mode;
    int values;  // fed back in GL_3D
    std::vector<std::array<float, 2>> at;
  };
  const Prim prims[] = {{GL_POINTS, 4, {{0.003f, 0.004f}}},
                        {GL_LINES, 7, {{-0.5f, 0.004f}, {0.5f, 0.004f}}},
                        {GL_TRIANGLES, 11, {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0, 0.5f}}}};
  const double ranges[][2] = {{0, 1}, {0.2, 0.7}, {0.1, 0.9}, {0.33, 0.66}, {0.7, 0.2}, {1, 0}, {0.9, 0.1}};
  for (const Setup setup : {kIdentity, kIdentityW2, kFrustum}) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (setup == kFrustum) glFrustum(-1, 1, -1, 1, 1, 3);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The vertex at normalized device coordinates p (p[2] -1 or 1 on the near
    // or far face, else the middle of the volume's depth).
    const auto vertex = [setup](std::array<float, 3> p) {
      if (setup == kFrustum) {
        const float t = p[2] < -0.5f ? 1.0f : p[2] > 0.5f ? 3.0f : 2.0f;  // eye depth
        glVertex3f(p[0] * t, p[1] * t, -t);
      } else {
        const float wc = setup == kIdentityW2 ? 2.0f : 1.0f;
        glVertex4f(p[0] * wc, p[1] * wc, p[2] * wc, wc);
      }
    };
    for (const auto& r : ranges)
      for (int face = 0; face < 6; ++face)
        for (const Prim& prim : prims) {
          SCOPED_TRACE(testing::Message() << "setup " << setup << ", range " << r[0] << " to " << r[1] << ", face "
                                          << face << ", mode " << prim.mode);
          glDepthRange(r[0], r[1]);
          const int axis = face / 2;
          const float side = face % 2 ? 1.0f : -1.0f;
          const auto draw = [&] {
            glBegin(prim.mode);
            for (const auto& a : prim.at) {
              std::array<float, 3> p;
              for (int c = 0, j = 0; c < 3; ++c) p[c] = c == axis ? side : a[j++];
              vertex(p);
            }
            glEnd();
          };
          GLfloat fb[16] = {};
          glFeedbackBuffer(16, GL_3D, fb);
          glRenderMode(GL_FEEDBACK);
          draw();
          ASSERT_EQ(glRenderMode(GL_RENDER), prim.values);
          if (axis == 2) {
            const int first = prim.mode == GL_TRIANGLES ? 2 : 1, n = static_cast<int>(prim.at.size());
            for (int k = 0; k < n; ++k) EXPECT_NEAR(fb[first + 3 * k + 2], r[face % 2], 1e-6) << "vertex " << k;
            glClear(GL_COLOR_BUFFER_BIT);
            draw();
            GLubyte px[4] = {};
            glReadPixels(Window::kWidth / 2, Window::kHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
            EXPECT_EQ(px[1], 255);
          }
        }
  }
  glDepthRange(0, 1);
  glPointSize(1);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
// Under a depth range from far to near the depth test and polygon offset
// work on window z as OpenGL has them, on the board and the software path:
// cleared to the far end and tested GL_GREATER (GL_LESS under a forward
// range), a near square drawn after a far one covers it, one between them
// drawn last shows nowhere, and each reads back its own window z; a receding
// floor drawn again over itself with an offset towards the eye (positive
// under a reversed range) passes everywhere, and with one away from it
// nowhere.
TEST(Depth, AReversedRangeTestsAndOffsetsDepthsAsWindowZ) {
  PixelWindow w;
  constexpr int kWidth = Window::kWidth, kHeight = Window::kHeight;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(-1, 1, -0.75, 0.75, 1, 10);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_DEPTH_TEST);
  glStencilFunc(GL_ALWAYS, 0, 0xFF);
  const auto count = [](uint32_t rgb) {
    int n = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) n += PixelWindow::front(x, y) == rgb;
    return n;
  };
  for (bool software : {false, true})
    for (const auto& r : {std::array<double, 2>{1, 0}, std::array<double, 2>{0.7, 0.2}, std::array<double, 2>{0, 1}}) {
      SCOPED_TRACE(testing::Message() << (software ? "software, " : "board, ") << "range " << r[0] << " to " << r[1]);
      software ? glEnable(GL_STENCIL_TEST) : glDisable(GL_STENCIL_TEST);
      const bool reversed = r[0] > r[1];
      const auto windowZ = [&](double t) { return r[0] + (r[1] - r[0]) * frustumZ(1, 10, t); };
      glDepthRange(r[0], r[1]);
      glClearDepth(r[1]);
      glDepthFunc(reversed ? GL_GREATER : GL_LESS);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      glColor3f(0, 1, 0);
      eyeRect(1, 6, 20, 20, 300, 220);
      glColor3f(1, 0, 0);
      eyeRect(1, 3, 100, 60, 220, 180);
      glColor3f(0, 0, 1);
      eyeRect(1, 4.5, 120, 80, 200, 160);
      SwapBuffers(w.hdc);
      EXPECT_EQ(count(0x0000FF), 0);
      EXPECT_EQ(PixelWindow::front(160, 120), 0xFF0000u);
      EXPECT_EQ(PixelWindow::front(40, 120), 0x00FF00u);
      EXPECT_NEAR(depthAt(160, 120), windowZ(3), 1e-5);
      EXPECT_NEAR(depthAt(40, 120), windowZ(6), 1e-5);
      EXPECT_NEAR(depthAt(5, 5), r[1], 1e-6);
      // The floor's slope and a unit each, towards the eye and away from it.
      const float towards = reversed ? 1.0f : -1.0f;
      for (const float sign : {towards, -towards}) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glColor3f(0, 1, 0);
        glBegin(GL_QUADS);
        glVertex3f(-3, -1, -1.5f), glVertex3f(3, -1, -1.5f), glVertex3f(3, -1, -9), glVertex3f(-3, -1, -9);
        glEnd();
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(sign, sign);
        glColor3f(1, 0, 0);
        glBegin(GL_QUADS);
        glVertex3f(-3, -1, -1.5f), glVertex3f(3, -1, -1.5f), glVertex3f(3, -1, -9), glVertex3f(-3, -1, -9);
        glEnd();
        glDisable(GL_POLYGON_OFFSET_FILL);
        SwapBuffers(w.hdc);
        SCOPED_TRACE(sign == towards ? "towards the eye" : "away from it");
        EXPECT_EQ(count(sign == towards ? 0x00FF00 : 0xFF0000), 0);
        EXPECT_GT(count(sign == towards ? 0xFF0000 : 0x00FF00), 10000);
      }
    }
  glDisable(GL_STENCIL_TEST);
  glPolygonOffset(0, 0);
  glDepthRange(0, 1);
  glClearDepth(1);
  glDepthFunc(GL_LESS);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A program that reverses the depth range every frame in place of clearing
// depth, (0, 0.5) tested GL_LEQUAL then (1, 0.5) tested GL_GEQUAL, so that
// each frame's depths lie wholly before the last's, and clears only its
// colour: once the reversals are seen to come every frame, each frame of
// either orientation shows what a frame drawn after a whole clear shows (a
// wall drawn before the textured floor it stands in), also where each frame
// ends by setting the full range for an overlay and reading the frame back.
TEST(Depth, ARangeReversedEveryFrameInPlaceOfDepthClearsDrawsEachFrameWhole) {
  PixelWindow w;
  constexpr int kWidth = Window::kWidth, kHeight = Window::kHeight;
  checkeredTexture();
  recedingView();
  glEnable(GL_DEPTH_TEST);
  const auto scene = [] {
    glColor3f(1, 0, 0);
    glBegin(GL_QUADS);
    glVertex3f(-0.5f, -1.5f, -3), glVertex3f(0.5f, -1.5f, -3), glVertex3f(0.5f, 0, -3), glVertex3f(-0.5f, 0, -3);
    glEnd();
    glEnable(GL_TEXTURE_2D);
    longFloor();
    glDisable(GL_TEXTURE_2D);
  };
  const auto frame = [] {
    std::vector<GLubyte> p(kWidth * kHeight * 3);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, p.data());
    return p;
  };
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  scene();
  const std::vector<GLubyte> whole = frame();
  // Each frame alone, or ending with the full range set back for an overlay
  // and the frame read back.
  for (const bool overlay : {false, true}) {
    glDepthRange(0, 1);
    glClear(GL_DEPTH_BUFFER_BIT);
    for (int n = 0; n < 12; ++n) {
      SCOPED_TRACE(testing::Message() << (overlay ? "an overlay's range, " : "") << "frame " << n);
      SwapBuffers(w.hdc);
      glClear(GL_COLOR_BUFFER_BIT);
      if (n % 2) glDepthRange(1, 0.5), glDepthFunc(GL_GEQUAL);
      else glDepthRange(0, 0.5), glDepthFunc(GL_LEQUAL);
      scene();
      const std::vector<GLubyte> p = frame();
      if (overlay) glDepthRange(0, 1), frame();
      if (n < 6) continue;  // (the reversals not yet seen to come every frame)
      int differ = 0;
      for (size_t i = 0; i < p.size(); i += 3)
        differ += p[i] != whole[i] || p[i + 1] != whole[i + 1] || p[i + 2] != whole[i + 2];
      EXPECT_EQ(differ, 0);
    }
  }
  glDepthRange(0, 1);
  glDepthFunc(GL_LESS);
  glClear(GL_DEPTH_BUFFER_BIT);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// After a run of reversals has put the depth range in flip mode, a depth
// clear and a forward range test in the normal orientation again, with the
// same GL_LEQUAL in force throughout: a near square drawn after a far one
// covers it, and the far one drawn again does not show.
TEST(Depth, AfterTheReversalsStopTheDepthTestRunsForwardAgain) {
  PixelWindow w;
  unitFrustum();
  glLoadIdentity();
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  for (int i = 0; i < 7; ++i) i % 2 ? glDepthRange(0, 1) : glDepthRange(1, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glDepthRange(0, 1);
  EXPECT_EQ(nearOverFar(), 0xFF0000u);
  glDepthFunc(GL_LESS);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A clear to the window's far end (1, or 0 under a range from far to near)
// reads back as that end under a narrowed range, frame after frame of
// perspective drawing, though drawn depths stop short of it; what is drawn
// reads back as its own window z.
TEST(Depth, AClearToTheFarEndReadsBackAsItUnderANarrowRange) {
  PixelWindow w;
  unitFrustum();
  glLoadIdentity();
  glEnable(GL_DEPTH_TEST);
  for (const auto& r : {std::array<double, 2>{0.2, 0.7}, std::array<double, 2>{0.25, 0.5},
                        std::array<double, 2>{0.7, 0.2}}) {
    const bool reversed = r[0] > r[1];
    glDepthRange(r[0], r[1]);
    glDepthFunc(reversed ? GL_GREATER : GL_LESS);
    glClearDepth(reversed ? 0 : 1);
    for (int frame = 0; frame < 3; ++frame) {
      SCOPED_TRACE(testing::Message() << "range " << r[0] << " to " << r[1] << ", frame " << frame);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      EXPECT_EQ(depthAt(5, 5), reversed ? 0.0f : 1.0f);
      glBegin(GL_QUADS);
      glVertex3f(-1, -1, -2), glVertex3f(1, -1, -2), glVertex3f(1, 1, -2), glVertex3f(-1, 1, -2);
      glEnd();
      EXPECT_EQ(depthAt(5, 5), reversed ? 0.0f : 1.0f);
      EXPECT_NEAR(depthAt(Window::kWidth / 2, Window::kHeight / 2), r[0] + (r[1] - r[0]) * frustumZ(1, 10, 2), 1e-5);
      SwapBuffers(w.hdc);
    }
  }
  glDepthRange(0, 1);
  glClearDepth(1);
  glDepthFunc(GL_LESS);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A clear keeps its value wherever nothing is drawn, whatever range the
// drawing after it takes: a perspective triangle the depth test rejects,
// drawn under a range that holds no such depth (or under a range of one
// depth), leaves the cleared depth reading back as it was; one drawn under a
// range of one depth reads back as that depth.
TEST(Depth, AClearKeepsItsValueWhateverRangeTheDrawingAfterItTakes) {
  PixelWindow w;
  unitFrustum();
  glLoadIdentity();
  glEnable(GL_DEPTH_TEST);
  const struct {
    double clear, n1, f1, n2, f2;
  } cases[] = {{0.5, 0, 1, 0, 0.25},     {0.25, 1, 0, 0.75, 0.5}, {1, 0, 1, 0.2, 0.7},
               {0.5, 0, 1, 0.5, 0.5},    {0.5, 0, 1, 0, 0},       {0.75, 0.2, 0.7, 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "clear " << c.clear << " under " << c.n1 << " to " << c.f1 << ", drawn under "
                                    << c.n2 << " to " << c.f2);
    for (const GLenum func : {GLenum(GL_NEVER), GLenum(GL_ALWAYS)}) {
      glDepthRange(c.n1, c.f1);
      glClearDepth(c.clear);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      glDepthRange(c.n2, c.f2);
      glDepthFunc(func);
      glBegin(GL_TRIANGLES);
      glVertex3f(-3, -3, -3), glVertex3f(-2.4f, -3, -3), glVertex3f(-3, -2.4f, -3);
      glEnd();
      EXPECT_NEAR(depthAt(Window::kWidth - 5, Window::kHeight - 5), c.clear, 1e-5) << "func " << func;
      const double drawn = func == GL_NEVER ? c.clear : c.n2 + (c.f2 - c.n2) * frustumZ(1, 10, 3);
      EXPECT_NEAR(depthAt(3, 3), drawn, 1e-5) << "func " << func;
    }
  }
  glDepthRange(0, 1);
  glClearDepth(1);
  glDepthFunc(GL_LESS);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// While reversals keep the range in flip mode, glPopAttrib restoring a range
// of the other orientation is a reversal as glDepthRange makes one: after an
// overlay's (0, 1) pushed and popped under (1, 0.5) with GL_GEQUAL, a near
// square drawn after a far one covers it, and the far one drawn again does
// not show.
TEST(Depth, APopThatReversesTheRangeInFlipModeTestsAsTheRangeSays) {
  PixelWindow w;
  unitFrustum();
  glLoadIdentity();
  glEnable(GL_DEPTH_TEST);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  for (int i = 0; i < 7; ++i) i % 2 ? glDepthRange(0, 0.5) : glDepthRange(1, 0.5);
  glDepthFunc(GL_GEQUAL);
  glPushAttrib(GL_VIEWPORT_BIT);
  glDepthRange(0, 1);
  glPopAttrib();
  EXPECT_EQ(nearOverFar(), 0xFF0000u);
  glDepthRange(0, 1);
  glDepthFunc(GL_LESS);
  glClear(GL_DEPTH_BUFFER_BIT);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A backdrop drawn last under a range of the far end alone, glDepthRange(1, 1)
// with GL_LEQUAL (or (0, 0) with GL_GEQUAL under a reversed range), fills
// every pixel left at the clear and none that the scene drew, frame after
// frame of perspective drawing.
TEST(Depth, ABackdropAtTheFarEndFillsWhatTheSceneLeftAtTheClear) {
  PixelWindow w;
  unitFrustum();
  glLoadIdentity();
  glEnable(GL_DEPTH_TEST);
  const struct {
    double n, f, sky;
    GLenum func;
  } cases[] = {{0, 1, 1, GL_LEQUAL}, {1, 0, 0, GL_GEQUAL}, {0.2, 0.7, 1, GL_LEQUAL}};
  for (const auto& c : cases) {
    for (int frame = 0; frame < 3; ++frame) {
      SCOPED_TRACE(testing::Message() << "range " << c.n << " to " << c.f << ", frame " << frame);
      glDepthRange(c.n, c.f);
      glDepthFunc(c.func);
      glClearDepth(c.sky);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      glColor3f(1, 0, 0);  // the scene: the left half, at eye depth 3
      glBegin(GL_QUADS);
      glVertex3f(-3, -3, -3), glVertex3f(0, -3, -3), glVertex3f(0, 3, -3), glVertex3f(-3, 3, -3);
      glEnd();
      glDepthRange(c.sky, c.sky);
      glColor3f(0, 0, 1);  // the backdrop, over the whole view at eye depth 9
      glBegin(GL_QUADS);
      glVertex3f(-9, -9, -9), glVertex3f(9, -9, -9), glVertex3f(9, 9, -9), glVertex3f(-9, 9, -9);
      glEnd();
      EXPECT_EQ(rgbAt(Window::kWidth / 4, Window::kHeight / 2), 0xFF0000u);
      EXPECT_EQ(rgbAt(3 * Window::kWidth / 4, Window::kHeight / 2), 0x0000FFu);
      SwapBuffers(w.hdc);
    }
  }
  glDepthRange(0, 1);
  glClearDepth(1);
  glDepthFunc(GL_LESS);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A depth range that does not start at 0, or runs from far to near, moves
// depth and nothing else: a receding checkered floor under a frustum shows
// the same texels under (0.5, 1), (0.2, 0.7), (1, 0) and (0.7, 0.2) as under
// (0, 1), and reads back the depths of (0, 1) mapped into the range,
// n + (f - n) z, where the floor is.
TEST(Depth, ARangeAwayFromZeroBendsNeitherTexturesNorDepths) {
  PixelWindow w;
  checkeredTexture();
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_ALWAYS);
  recedingView();
  const auto floor = [] {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    longFloor();
  };
  const int x = Window::kWidth / 2 + 7;
  std::vector<uint32_t> image;
  std::vector<float> depths;
  glDepthRange(0, 1);
  floor();
  for (int y = 0; y < Window::kHeight / 2; ++y) image.push_back(rgbAt(x, y)), depths.push_back(depthAt(x, y));
  for (const auto& r : {std::array<double, 2>{0.5, 1}, std::array<double, 2>{0.2, 0.7}, std::array<double, 2>{1, 0},
                        std::array<double, 2>{0.7, 0.2}}) {
    SCOPED_TRACE(testing::Message() << "range " << r[0] << " to " << r[1]);
    glDepthRange(r[0], r[1]);
    floor();
    int texels = 0;
    for (int y = 0; y < Window::kHeight / 2; ++y) {
      texels += rgbAt(x, y) != image[y];
      if (depths[y] < 1) {
        EXPECT_NEAR(depthAt(x, y), r[0] + (r[1] - r[0]) * depths[y], 2e-5) << "at " << y;
      }
    }
    EXPECT_EQ(texels, 0);
  }
  glDepthRange(0, 1);
  glDisable(GL_TEXTURE_2D);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
}  // namespace
