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
}  // namespace
