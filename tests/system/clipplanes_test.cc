// A user clip plane cuts what is drawn from the primitive after its glEnable
// on, whatever the context drew before it and whether or not the matrices
// changed, and stops cutting after its glDisable: every primitive kind and
// face mode, immediate mode, arrays and a list, one after another in one
// context.
#include <gtest/gtest.h>
#include <windows.h>
#include <GL/gl.h>
#include <string>
#include "window.h"

namespace {
// The lit pixels of the window right of x = 160 (the plane keeps x <= 160).
int litRightOfThePlane() {
  int n = 0;
  for (int y = 0; y < Window::kHeight; ++y)
    for (int x = 170; x < Window::kWidth; ++x) n += PixelWindow::front(x, y) != 0;
  return n;
}

TEST(ClipPlanes, APlaneCutsFromTheFirstPrimitiveAfterItsEnable) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  static const GLfloat triangle[6] = {40, 40, 280, 40, 40, 200};
  glVertexPointer(2, GL_FLOAT, 0, triangle);
  const double plane[4] = {-1, 0, 0, 160};  // x <= 160, set under the identity modelview
  glClipPlane(GL_CLIP_PLANE0, plane);
  glNewList(1, GL_COMPILE);
  glBegin(GL_TRIANGLES);
  for (int i = 0; i < 3; ++i) glVertex2fv(triangle + 2 * i);
  glEnd();
  glEndList();
  const struct {
    const char* what;
    GLenum face;
    void (*draw)();
  } cases[] = {
      {"list triangles", GL_FILL, [] { glCallList(1); }},
      {"list outline", GL_LINE, [] { glCallList(1); }},
      {"array triangles", GL_FILL,
       [] {
         glEnableClientState(GL_VERTEX_ARRAY);
         glDrawArrays(GL_TRIANGLES, 0, 3);
         glDisableClientState(GL_VERTEX_ARRAY);
       }},
      {"polygon points", GL_POINT,
       [] {
         glBegin(GL_POLYGON);
         for (int i = 0; i < 3; ++i) glVertex2fv(triangle + 2 * i);
         glEnd();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    glPolygonMode(GL_FRONT_AND_BACK, c.face);
    glPointSize(c.face == GL_POINT ? 3 : 1);
    glClear(GL_COLOR_BUFFER_BIT);
    c.draw();  // before the enable: whole
    SwapBuffers(w.hdc);
    EXPECT_GT(litRightOfThePlane(), 0);
    glEnable(GL_CLIP_PLANE0);
    glClear(GL_COLOR_BUFFER_BIT);
    c.draw();
    SwapBuffers(w.hdc);
    EXPECT_EQ(litRightOfThePlane(), 0);
    glDisable(GL_CLIP_PLANE0);
    glClear(GL_COLOR_BUFFER_BIT);
    c.draw();
    SwapBuffers(w.hdc);
    EXPECT_GT(litRightOfThePlane(), 0);
  }
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glPointSize(1);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A plane is stored as p M^-1 whatever the modelview's bottom row, so that a
// vertex is kept where p . x_object >= 0. Plane z >= -0.5 in object space; the
// points sit at z = -0.55 (cut) and -0.45 (kept), at x 1 and 0.
TEST(ClipPlanes, APlaneGivenUnderAModelviewWithAWRowKeepsItsObjectSpaceSide) {
  CurrentWindow w(0);
  ASSERT_TRUE(w.current());
  const struct {
    const char* what;
    GLfloat m[16];
    double eye[4];  // p M^-1, worked by hand
  } cases[] = {
      // w_e = w + x/4: w = w_e - x_e/4.
      {"w follows x", {1, 0, 0, 0.25f, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {-0.125, 0, 1, 0.5}},
      // w_e = 2w, x_e = x + 1: w = w_e/2, x = x_e - w_e/2.
      {"w doubled, moved in x", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2}, {0, 0, 1, 0.25}},
      // w_e = w - z/2: w = w_e + z_e/2.
      {"w follows z", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -0.5f, 0, 0, 0, 1}, {0, 0, 1.25, 0.5}},
  };
  const double plane[4] = {0, 0, 1, 0.5};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    glLoadMatrixf(c.m);
    glClipPlane(GL_CLIP_PLANE0, plane);
    glEnable(GL_CLIP_PLANE0);
    double got[4];
    glGetClipPlane(GL_CLIP_PLANE0, got);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], c.eye[i], 1e-6) << i;
    GLfloat fb[16];
    glFeedbackBuffer(16, GL_3D, fb);
    glRenderMode(GL_FEEDBACK);
    glBegin(GL_POINTS);
    glVertex3f(1, 0, -0.55f);
    glVertex3f(0, 0, -0.45f);
    glEnd();
    ASSERT_EQ(glRenderMode(GL_RENDER), 4);  // one point token
    const double wEye = c.m[15];             // of the kept point (0, 0, -0.45)
    EXPECT_NEAR(fb[1], Window::kWidth / 2.0 * (1 + c.m[12] / (wEye - 0.45 * c.m[11])), 1e-3);
    glDisable(GL_CLIP_PLANE0);
  }
  glLoadIdentity();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
}  // namespace
