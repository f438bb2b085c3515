// A program on the runtime draws with a perspective projection and the
// matrix stack; the board model's decoder gives the window coordinates it
// received.
#include <gtest/gtest.h>
#include <windows.h>
#include <GL/gl.h>
#include <cmath>
#include <vector>
#include "board/board_test.h"
#include "frustum_view.h"
#include "window.h"

namespace {
TEST(Transform, PerspectiveAndTheMatrixStackReachTheBoard) {
  CurrentWindow w(0);  // board y grows downwards from the window's top at 40
  ASSERT_TRUE(w.current());
  BoardTestReset();

  glViewport(0, 0, 320, 240);
  setFrustumView({-1, 1, -1, 1, 1, 10, 0, 0, -2});
  glEnable(GL_DEPTH_TEST);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glPushMatrix();
  glRotatef(90, 0, 0, 1);  // (x, y) becomes (-y, x)
  glBegin(GL_TRIANGLES);
  glVertex3f(1, 0, 0);
  glVertex3f(0, 1, 0);
  glVertex3f(-1, -1, 0);
  glEnd();
  glPopMatrix();
  glBegin(GL_POINTS);
  glVertex3f(1, 1, -2);  // twice as far: half the offset from the centre
  glEnd();
  glFlush();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  const std::vector<BoardPrimitive> prims = BoardTestPrimitives();
  EXPECT_TRUE(BoardTestErrors().empty());
  ASSERT_EQ(prims.size(), 2u);
  ASSERT_EQ(prims[0].kind, BOARD_PRIM_TRIANGLE);
  // Eye distance 2 and a frustum of half-width 1 at distance 1: the normalised
  // coordinates are half the eye coordinates.
  const float want3[3][2] = {{160, 100}, {80, 160}, {240, 220}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(prims[0].v[i].x, want3[i][0], 0.1f) << i;
    EXPECT_NEAR(prims[0].v[i].y, want3[i][1], 0.1f) << i;
  }
  ASSERT_EQ(prims[1].kind, BOARD_PRIM_POINT);
  EXPECT_NEAR(prims[1].v[0].x, 200, 0.1f);
  EXPECT_NEAR(prims[1].v[0].y, 130, 0.1f);
  // Farther is deeper.
  EXPECT_GT(prims[1].v[0].z, prims[0].v[0].z);

}
// A projection whose depth row is negated reverses depth: under
// glScalef(1, 1, -1) and glFrustum(-1, 1, -1, 1, 1, 3) window z is
// 1.5 / w - 0.5, 1 at the near plane and 0 at the far one. Cleared to 0 and
// tested GL_GREATER, a nearer square drawn after a farther one covers it and
// one between them drawn last shows nowhere; the depths read back are the
// window z of each, as feedback gives them.
TEST(Transform, NegatedDepthRowReversesDepth) {
  PixelWindow w;
  glViewport(0, 0, Window::kWidth, Window::kHeight);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glScalef(1, 1, -1);
  glFrustum(-1, 1, -1, 1, 1, 3);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_GREATER);
  glClearDepth(0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // A square of half side s (in units of its eye depth) at eye depth t.
  const auto square = [](float s, float t) {
    glBegin(GL_QUADS);
    glVertex3f(-s * t, -s * t, -t), glVertex3f(s * t, -s * t, -t), glVertex3f(s * t, s * t, -t);
    glVertex3f(-s * t, s * t, -t);
    glEnd();
  };
  glColor3f(0, 1, 0);
  square(0.8f, 2.5f);
  glColor3f(1, 0, 0);
  square(0.4f, 1.5f);
  glColor3f(0, 0, 1);
  square(0.3f, 2.0f);
  GLfloat fb[8] = {};
  glFeedbackBuffer(8, GL_3D, fb);
  glRenderMode(GL_FEEDBACK);
  glBegin(GL_POINTS);
  glVertex3f(0, 0, -1.5f);
  glVertex3f(0, 0, -2.5f);
  glEnd();
  ASSERT_EQ(glRenderMode(GL_RENDER), 8);
  EXPECT_NEAR(fb[3], 0.5f, 1e-5f);
  EXPECT_NEAR(fb[7], 0.1f, 1e-5f);
  const auto at = [](int x, int y, GLubyte* rgb, GLfloat* z) {
    glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, z);
  };
  GLubyte rgb[3];
  GLfloat z;
  at(Window::kWidth / 2, Window::kHeight / 2, rgb, &z);  // the nearer square
  EXPECT_EQ(rgb[0], 255);
  EXPECT_EQ(rgb[2], 0);
  EXPECT_NEAR(z, 0.5f, 1e-4f);
  at(Window::kWidth / 2 + 0.35 * Window::kWidth, Window::kHeight / 2, rgb, &z);  // the farther one alone
  EXPECT_EQ(rgb[1], 255);
  EXPECT_EQ(rgb[2], 0);
  EXPECT_NEAR(z, 0.1f, 1e-4f);
  glDepthFunc(GL_LESS);
  glClearDepth(1);
  glDisable(GL_DEPTH_TEST);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
}  // namespace

namespace {
// A viewport larger than the window keeps its size and scale: the maximum is
// a fixed one, and what falls outside the window is clipped at the window.
// In a 320 x 240 window a 512 x 512 viewport maps x = -1..1 to pixels
// 0..512; the triangle (-1, -1), (1, -1), (-1, 1) covers the pixels whose
// centres have x + y < 512, cut at the window's top and right edges.
TEST(Transform, AViewportLargerThanTheWindowIsClippedAtTheWindow) {
  BoardTestReset();
  PixelWindow w;
  GLint dims[2] = {0, 0};
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
  EXPECT_EQ(dims[0], 16384);
  EXPECT_EQ(dims[1], 16384);
  glViewport(0, 0, 512, 512);
  GLint box[4] = {};
  glGetIntegerv(GL_VIEWPORT, box);
  EXPECT_EQ(box[2], 512);
  EXPECT_EQ(box[3], 512);
  glViewport(0, 0, 20000, 30000);  // held to the maximum only
  glGetIntegerv(GL_VIEWPORT, box);
  EXPECT_EQ(box[2], 16384);
  EXPECT_EQ(box[3], 16384);
  glViewport(0, 0, 512, 512);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glClear(GL_COLOR_BUFFER_BIT);
  glColor3f(1, 1, 1);
  glBegin(GL_TRIANGLES);
  glVertex2f(-1, -1), glVertex2f(1, -1), glVertex2f(-1, 1);
  glEnd();
  SwapBuffers(w.hdc);
  int wrong = 0;
  for (int y = 0; y < Window::kHeight; ++y)
    for (int x = 0; x < Window::kWidth; ++x) {
      const double s = x + 0.5 + y + 0.5;
      if (std::fabs(s - 512) < 1.5) continue;  // the hypotenuse, within the board's nudge
      wrong += (PixelWindow::front(x, y) == 0xFFFFFFu) != (s < 512);
    }
  EXPECT_EQ(wrong, 0);
  // The drawing stays inside the window.
  EXPECT_EQ(BoardTestPixel(BOARD_PLANE_FRONT, Window::kWidth, Window::kTop + 10) & 0xFFFFFF, 0u);
  EXPECT_EQ(BoardTestPixel(BOARD_PLANE_FRONT, 10, Window::kTop - 1) & 0xFFFFFF, 0u);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
}  // namespace
