// A state change that asks for Begin-time revalidation: the next glBegin takes
// the slow path once and draws as usual.
#include <gtest/gtest.h>
#include <windows.h>
#include <GL/gl.h>
#include "board/board_test.h"
#include "window.h"

namespace {
TEST(State, ShadeModelChangeThenDrawing) {
  Window w(0);
  HGLRC rc = wglCreateContext(w.hdc);
  ASSERT_TRUE(wglMakeCurrent(w.hdc, rc));
  BoardTestReset();
  for (GLenum shade : {GL_FLAT, GL_SMOOTH, GL_FLAT}) {
    glShadeModel(shade);
    for (int i = 0; i < 2; ++i) {  // the second primitive takes the fast Begin again
      glBegin(GL_TRIANGLES);
      glColor3f(1, 0, 0), glVertex2f(0, 0);
      glColor3f(0, 1, 0), glVertex2f(0.5f, 0);
      glColor3f(0, 0, 1), glVertex2f(0, 0.5f);
      glEnd();
    }
  }
  glFlush();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  std::vector<BoardPrimitive> prims = BoardTestPrimitives();
  ASSERT_EQ(prims.size(), 6u);
  const bool flat[6] = {true, true, false, false, true, true};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(prims[i].flat, flat[i]) << i;
  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(rc);
}
}  // namespace
