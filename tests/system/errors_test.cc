// A command that fails leaves its error for glGetError and nothing else: the
// valid setter after it takes effect, and glGetError reports the first error
// once. The failing commands are those the pipeline answers itself (array
// pointers, colour material, clip planes, drawing arrays), called by the
// application and from a display list.
#include <gtest/gtest.h>
#include <windows.h>
#include <GL/gl.h>
#include <functional>
#include "window.h"

namespace {
struct Case {
  const char* what;
  std::function<void()> failing;
  GLenum error;
  std::function<void()> setter;
  GLenum query;
  float value;  // what glGetFloatv(query) gives after the setter (the setter's own mirror field)
};

const GLfloat kArray[16] = {};
const GLdouble kPlane[4] = {1, 0, 0, 0};

TEST(Errors, AFailedCommandNeverSuppressesTheNextSetter) {
  const Case cases[] = {
      {"glVertexPointer of 5 components, glPointSize", [] { glVertexPointer(5, GL_FLOAT, 0, kArray); },
       GL_INVALID_VALUE, [] { glPointSize(4); }, GL_POINT_SIZE, 4},
      {"glNormalPointer with a negative stride, glLineWidth", [] { glNormalPointer(GL_FLOAT, -1, kArray); },
       GL_INVALID_VALUE, [] { glLineWidth(3); }, GL_LINE_WIDTH, 3},
      {"glColorPointer of an unknown type, glLineStipple", [] { glColorPointer(4, GL_DOUBLE + 1, 0, kArray); },
       GL_INVALID_ENUM, [] { glLineStipple(1, 0x0F0F); }, GL_LINE_STIPPLE_PATTERN, 0x0F0F},
      {"glColorMaterial of an unknown parameter, glPointSize", [] { glColorMaterial(GL_FRONT, GL_FOG); },
       GL_INVALID_ENUM, [] { glPointSize(7); }, GL_POINT_SIZE, 7},
      {"glClipPlane of plane 6, glMatrixMode", [] { glClipPlane(GL_CLIP_PLANE0 + 6, kPlane); }, GL_INVALID_ENUM,
       [] { glMatrixMode(GL_PROJECTION); }, GL_MATRIX_MODE, GL_PROJECTION},
      {"glDrawArrays of an unknown mode, glLineStipple", [] { glDrawArrays(GL_POLYGON + 1, 0, 3); }, GL_INVALID_ENUM,
       [] { glLineStipple(5, 0xF0F0); }, GL_LINE_STIPPLE_REPEAT, 5},
      {"the same pair run from a display list", [] {
         glNewList(1, GL_COMPILE);
         glClipPlane(GL_CLIP_PLANE0 + 6, kPlane);
         glPointSize(6);
         glEndList();
         glCallList(1);
       },
       GL_INVALID_ENUM, nullptr, GL_POINT_SIZE, 6},
  };
  Window w(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HGLRC rc = wglCreateContext(w.hdc);
    ASSERT_TRUE(wglMakeCurrent(w.hdc, rc));
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    c.failing();
    if (c.setter) c.setter();
    GLfloat got[4] = {-1, -1, -1, -1};
    glGetFloatv(c.query, got);
    EXPECT_EQ(got[0], c.value);
    EXPECT_EQ(glGetError(), c.error);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
    EXPECT_TRUE(wglDeleteContext(rc));
  }
}
}  // namespace
