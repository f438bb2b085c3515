// The runtime's exported gl* functions: an application built against <GL/gl.h>
// reaches the driver's entries through the current thread's table.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <windows.h>
#include "window.h"

namespace {
TEST(Exports, WithoutCurrentContextCallsDoNothing) {
  glFlush();
  glFinish();
  glEnable(GL_DEPTH_TEST);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_EQ(glGetString(GL_VENDOR), nullptr);
}

TEST(Exports, JumpThroughTheCurrentTable) {
  Window w(0);
  HDC hdc = w.hdc;
  HGLRC rc = wglCreateContext(hdc);
  ASSERT_NE(rc, nullptr);
  ASSERT_TRUE(wglMakeCurrent(hdc, rc));
  // Positions far apart in the table, each telling which entry it reached.
  EXPECT_STREQ(reinterpret_cast<const char*>(glGetString(GL_VENDOR)), "Quenlor");
  EXPECT_STREQ(reinterpret_cast<const char*>(glGetString(GL_VERSION)), "1.1 Kestrin Release 3.1");
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_EQ(glGetString(0), nullptr);
  EXPECT_EQ(glGetError(), GLenum(GL_INVALID_ENUM));
  glHint(GL_FOG_HINT, GL_NICEST);
  glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
  glPopClientAttrib();
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
  EXPECT_EQ(glGetString(GL_VENDOR), nullptr);
  EXPECT_TRUE(wglDeleteContext(rc));
}
}  // namespace
