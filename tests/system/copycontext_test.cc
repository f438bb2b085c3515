// wglCopyContext as an application sees it: state set in one context, copied
// group by group into another, which then reports it through glGet and draws
// with it. Each frame is read back whole and compared with the picture
// OpenGL's rules give for the copied state.
#include <gtest/gtest.h>
#include <windows.h>
#include <GL/gl.h>
#include <cmath>
#include <functional>
#include <vector>
#include "window.h"

namespace {
constexpr int kWidth = 320, kHeight = 240;

struct Rgb {
  int r, g, b;
};
constexpr Rgb kBlack{0, 0, 0}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kYellow{255, 255, 0};

// The pixels of the window box [x0, x1) x [y0, y1) are those whose centres
// lie inside it (no centre lies on these edges).
bool inBox(int x, int y, double x0, double y0, double x1, double y1) {
  return x + 0.5 > x0 && x + 0.5 < x1 && y + 0.5 > y0 && y + 0.5 < y1;
}
// glRectf(-h, -h, h, h) under identity matrices and the full viewport.
bool inCentre(int x, int y, double h = 0.5) {
  return inBox(x, y, (1 - h) * kWidth / 2, (1 - h) * kHeight / 2, (1 + h) * kWidth / 2, (1 + h) * kHeight / 2);
}

void expectFloats(GLenum name, std::vector<float> want) {
  float got[16] = {};
  glGetFloatv(name, got);
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << "glGet 0x" << std::hex << name << " [" << i << "]";
}
void expectInts(GLenum name, std::vector<GLint> want) {
  GLint got[16] = {};
  glGetIntegerv(name, got);
  EXPECT_EQ(std::vector<GLint>(got, got + want.size()), want) << "glGet 0x" << std::hex << name;
}
void expectInt(GLenum name, GLint want) { expectInts(name, {want}); }

struct Case {
  const char* what;
  GLbitfield mask;
  std::function<void()> source;       // state set in the source
  std::function<void()> destination;  // the destination's own state before the copy
  std::function<void()> draw;         // in the destination after the copy: glGet checks, then drawing
  std::function<Rgb(int, int)> frame;
  int tolerance;
};

TEST(CopyContext, TheDestinationDrawsWithTheStateItWasGiven) {
  const Case cases[] = {
      {"colour buffer: clear colour, blending", GL_COLOR_BUFFER_BIT,
       [] {
         glClearColor(1, 0, 0, 1);
         glBlendFunc(GL_ONE, GL_ONE);
         glEnable(GL_BLEND);
       },
       nullptr,
       [] {
         expectFloats(GL_COLOR_CLEAR_VALUE, {1, 0, 0, 1});
         EXPECT_TRUE(glIsEnabled(GL_BLEND));
         expectInt(GL_BLEND_SRC, GL_ONE);
         expectInt(GL_BLEND_DST, GL_ONE);
         glClear(GL_COLOR_BUFFER_BIT);
         glColor3f(0, 1, 0);
         glRectf(-0.5f, -0.5f, 0.5f, 0.5f);
       },
       [](int x, int y) { return inCentre(x, y) ? kYellow : kRed; }, 0},
      {"current colour", GL_CURRENT_BIT, [] { glColor3f(1, 1, 0); }, nullptr,
       [] {
         expectFloats(GL_CURRENT_COLOR, {1, 1, 0, 1});
         glRectf(-0.5f, -0.5f, 0.5f, 0.5f);
       },
       [](int x, int y) { return inCentre(x, y) ? kYellow : kBlack; }, 0},
      {"depth test, function and clear value", GL_DEPTH_BUFFER_BIT,
       [] {
         glEnable(GL_DEPTH_TEST);
         glDepthFunc(GL_GREATER);
         glClearDepth(0.0);
       },
       nullptr,
       [] {
         EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
         expectInt(GL_DEPTH_FUNC, GL_GREATER);
         expectFloats(GL_DEPTH_CLEAR_VALUE, {0});
         glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
         glColor3f(1, 0, 0);
         glRectf(-0.5f, -0.5f, 0.5f, 0.5f);  // window depth 0.5 > 0: drawn
         glColor3f(0, 1, 0);
         glBegin(GL_QUADS);  // window depth 0.25, not greater than 0.5 where the first is
         glVertex3f(0, 0, -0.5f), glVertex3f(1, 0, -0.5f), glVertex3f(1, 1, -0.5f), glVertex3f(0, 1, -0.5f);
         glEnd();
       },
       [](int x, int y) {
         return inCentre(x, y) ? kRed : inBox(x, y, kWidth / 2, kHeight / 2, kWidth, kHeight) ? kGreen : kBlack;
       },
       0},
      {"point size", GL_POINT_BIT, [] { glPointSize(5); }, nullptr,
       [] {
         expectFloats(GL_POINT_SIZE, {5});
         glColor3f(0, 0, 1);
         glBegin(GL_POINTS);  // window (100.5, 60.5): the 5 x 5 pixels about (100, 60)
         glVertex2f(100.5f / (kWidth / 2) - 1, 60.5f / (kHeight / 2) - 1);
         glEnd();
       },
       [](int x, int y) { return inBox(x, y, 98, 58, 103, 63) ? kBlue : kBlack; }, 0},
      {"polygon: cull the front faces", GL_POLYGON_BIT,
       [] {
         glCullFace(GL_FRONT);
         glEnable(GL_CULL_FACE);
       },
       nullptr,
       [] {
         EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
         expectInt(GL_CULL_FACE_MODE, GL_FRONT);
         glColor3f(1, 0, 0);
         glRectf(-0.5f, -0.5f, 0.5f, 0.5f);  // counter-clockwise: a front face, culled
         glColor3f(0, 1, 0);
         glRectf(0.9f, -0.9f, 0.6f, 0.9f);  // clockwise: a back face, drawn
       },
       [](int x, int y) { return inBox(x, y, 1.6 * kWidth / 2, 0.1 * kHeight / 2, 1.9 * kWidth / 2, 1.9 * kHeight / 2) ? kGreen : kBlack; },
       0},
      {"enables alone: face culling", GL_ENABLE_BIT, [] { glEnable(GL_CULL_FACE); }, nullptr,
       [] {
         EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
         glColor3f(1, 0, 0);
         glRectf(0.5f, -0.5f, -0.5f, 0.5f);  // clockwise: culled as a back face
         glColor3f(0, 1, 0);
         glRectf(0.6f, -0.9f, 0.9f, 0.9f);
       },
       [](int x, int y) { return inBox(x, y, 1.6 * kWidth / 2, 0.1 * kHeight / 2, 1.9 * kWidth / 2, 1.9 * kHeight / 2) ? kGreen : kBlack; },
       0},
      {"enables, into a context whose last command failed: depth test", GL_ENABLE_BIT, [] { glEnable(GL_DEPTH_TEST); },
       [] {
         static const GLfloat none[16] = {};
         glVertexPointer(5, GL_FLOAT, 0, none);  // fails; its error is the destination's to report
       },
       [] {
         EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_VALUE));
         EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
         glColor3f(1, 0, 0);
         glRectf(-0.5f, -0.5f, 0.5f, 0.5f);  // window depth 0.5
         glColor3f(0, 1, 0);
         glBegin(GL_QUADS);  // window depth 0.75: hidden where the first is
         glVertex3f(0, 0, 0.5f), glVertex3f(1, 0, 0.5f), glVertex3f(1, 1, 0.5f), glVertex3f(0, 1, 0.5f);
         glEnd();
       },
       [](int x, int y) {
         return inCentre(x, y) ? kRed : inBox(x, y, kWidth / 2, kHeight / 2, kWidth, kHeight) ? kGreen : kBlack;
       },
       0},
      {"viewport", GL_VIEWPORT_BIT, [] { glViewport(0, 0, 160, 120); }, nullptr,
       [] {
         expectInts(GL_VIEWPORT, {0, 0, 160, 120});
         glColor3f(0, 1, 0);
         glRectf(-1, -1, 1, 1);
       },
       [](int x, int y) { return inBox(x, y, 0, 0, 160, 120) ? kGreen : kBlack; }, 0},
      {"scissor box and test", GL_SCISSOR_BIT,
       [] {
         glScissor(10, 20, 30, 40);
         glEnable(GL_SCISSOR_TEST);
       },
       nullptr,
       [] {
         expectInts(GL_SCISSOR_BOX, {10, 20, 30, 40});
         EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
         glClearColor(0, 0, 1, 1);
         glClear(GL_COLOR_BUFFER_BIT);
       },
       [](int x, int y) { return inBox(x, y, 10, 20, 40, 60) ? kBlue : kBlack; }, 0},
      {"transform: matrix mode and a clip plane", GL_TRANSFORM_BIT,
       [] {
         const GLdouble right[4] = {1, 0, 0, 0};  // keeps x >= 0
         glClipPlane(GL_CLIP_PLANE0, right);
         glEnable(GL_CLIP_PLANE0);
         glMatrixMode(GL_TEXTURE);
       },
       nullptr,
       [] {
         expectInt(GL_MATRIX_MODE, GL_TEXTURE);
         EXPECT_TRUE(glIsEnabled(GL_CLIP_PLANE0));
         GLdouble plane[4] = {};
         glGetClipPlane(GL_CLIP_PLANE0, plane);
         EXPECT_EQ(std::vector<GLdouble>(plane, plane + 4), (std::vector<GLdouble>{1, 0, 0, 0}));
         glScalef(0.5f, 0.5f, 1);  // the texture matrix: the geometry keeps its size
         glColor3f(0, 1, 0);
         glRectf(-0.5f, -0.5f, 0.5f, 0.5f);
       },
       [](int x, int y) { return inCentre(x, y) && x >= kWidth / 2 ? kGreen : kBlack; }, 0},
      {"lighting: a light in eye coordinates and a material", GL_LIGHTING_BIT,
       [] {
         glRotatef(180, 0, 1, 0);
         const GLfloat towardsTheViewer[4] = {0, 0, -1, 0}, red[4] = {1, 0, 0, 1}, none[4] = {0, 0, 0, 1};
         glLightfv(GL_LIGHT0, GL_POSITION, towardsTheViewer);  // eye (0, 0, 1, 0)
         glLoadIdentity();
         glMaterialfv(GL_FRONT, GL_DIFFUSE, red);
         glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
         glEnable(GL_LIGHTING);
         glEnable(GL_LIGHT0);
       },
       [] { glRotatef(180, 0, 1, 0); },  // the copy must not pass the light through this
       [] {
         EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
         EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
         GLfloat p[4] = {};
         glGetLightfv(GL_LIGHT0, GL_POSITION, p);
         const GLfloat eye[4] = {0, 0, 1, 0};  // as the source's rotation left it, to a float's rounding
         for (int i = 0; i < 4; ++i) EXPECT_NEAR(p[i], eye[i], 1e-6) << i;
         glLoadIdentity();
         glNormal3f(0, 0, 1);
         glRectf(-0.5f, -0.5f, 0.5f, 0.5f);  // diffuse red x white light x N.L = 1; nothing else
       },
       [](int x, int y) { return inCentre(x, y) ? kRed : kBlack; }, 1},
  };
  Window w1(0), w2(400);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HGLRC a = wglCreateContext(w1.hdc), b = wglCreateContext(w2.hdc);
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(wglMakeCurrent(w2.hdc, b));
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (c.destination) c.destination();
    ASSERT_TRUE(wglMakeCurrent(w1.hdc, a));
    c.source();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
    ASSERT_TRUE(wglCopyContext(a, b, c.mask));
    ASSERT_TRUE(wglMakeCurrent(w2.hdc, b));
    c.draw();
    std::vector<GLubyte> frame(kWidth * kHeight * 4);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const GLubyte* p = &frame[(y * kWidth + x) * 4];
        const Rgb want = c.frame(x, y);
        if (std::abs(p[0] - want.r) <= c.tolerance && std::abs(p[1] - want.g) <= c.tolerance &&
            std::abs(p[2] - want.b) <= c.tolerance)
          continue;
        if (++wrong <= 3)
          ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << int(p[0]) << " " << int(p[1]) << " " << int(p[2])
                        << ", want " << want.r << " " << want.g << " " << want.b;
      }
    EXPECT_EQ(wrong, 0);
    ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
    EXPECT_TRUE(wglDeleteContext(a));
    EXPECT_TRUE(wglDeleteContext(b));
  }
}
}  // namespace
