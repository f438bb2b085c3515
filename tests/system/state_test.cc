// A state change that asks for Begin-time revalidation: the next glBegin takes
// the slow path once and draws as usual; the buffers drawing reaches.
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
// Clears and drawing reach the buffers glDrawBuffer names: the left buffers of
// a mono drawable are its front and back (GL_LEFT both in a double-buffered
// one), one mode after the other in one context, double- and single-buffered.
TEST(State, DrawBuffersReachTheBuffersTheyName) {
  for (DWORD buffering : {DWORD{PFD_DOUBLEBUFFER}, DWORD{0}}) {
    const bool db = buffering != 0;
    SCOPED_TRACE(db ? "double-buffered" : "single-buffered");
    Window w(0, buffering);
    HGLRC rc = wglCreateContext(w.hdc);
    ASSERT_TRUE(wglMakeCurrent(w.hdc, rc));
    glMatrixMode(GL_PROJECTION);
    glOrtho(0, Window::kWidth, 0, Window::kHeight, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    const auto at = [](int plane, int x, int y) {
      glFinish();
      return BoardTestPixel(plane, x, Window::kTop + Window::kHeight - 1 - y) & 0xFFFFFF;
    };
    const struct Case {
      GLenum mode;
      bool front, back;  // double-buffered; single-buffered every mode reaches the front
    } cases[] = {{GL_LEFT, true, true},  {GL_FRONT_LEFT, true, false}, {GL_BACK_LEFT, false, true},
                 {GL_FRONT, true, false}, {GL_BACK, false, true},      {GL_FRONT_AND_BACK, true, true}};
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "mode 0x" << std::hex << c.mode);
      glDrawBuffer(db ? GL_FRONT_AND_BACK : GL_FRONT);
      glClearColor(0, 0, 0, 1);
      glClear(GL_COLOR_BUFFER_BIT);
      glDrawBuffer(c.mode);
      glGetError();  // a back buffer of a single-buffered drawable reports an error and draws to the front
      glClearColor(1, 0, 0, 1);
      glClear(GL_COLOR_BUFFER_BIT);
      glColor3f(0, 1, 0);
      glRecti(10, 10, 20, 20);
      const bool front = db ? c.front : true, back = db && c.back;
      EXPECT_EQ(at(BOARD_PLANE_FRONT, 50, 50), front ? 0xFF0000u : 0u);
      EXPECT_EQ(at(BOARD_PLANE_FRONT, 15, 15), front ? 0x00FF00u : 0u);
      if (db) {
        EXPECT_EQ(at(BOARD_PLANE_BACK, 50, 50), back ? 0xFF0000u : 0u);
        EXPECT_EQ(at(BOARD_PLANE_BACK, 15, 15), back ? 0x00FF00u : 0u);
      }
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(rc);
  }
}
}  // namespace
