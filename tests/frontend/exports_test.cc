// The runtime's exported gl* functions: an application built against <GL/gl.h>
// reaches the driver's entries through the current thread's table.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <windows.h>

namespace {
TEST(Exports, WithoutCurrentContextCallsDoNothing) {
  glFlush();
  glFinish();
  glEnable(GL_DEPTH_TEST);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_EQ(glGetString(GL_VENDOR), nullptr);
}

TEST(Exports, JumpThroughTheCurrentTable) {
  HWND hwnd = CreateWindowExA(0, "test", "test", 0, 0, 0, 64, 64, nullptr, nullptr, nullptr, nullptr);
  HDC hdc = GetDC(hwnd);
  PIXELFORMATDESCRIPTOR want{};
  want.nSize = sizeof want;
  want.nVersion = 1;
  want.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  want.iPixelType = PFD_TYPE_RGBA;
  want.cColorBits = 32;
  ASSERT_TRUE(SetPixelFormat(hdc, ChoosePixelFormat(hdc, &want), &want));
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
  ReleaseDC(hwnd, hdc);
  DestroyWindow(hwnd);
}
}  // namespace
