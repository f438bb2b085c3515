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

// A command's error comes when the command runs: at once for one compiled
// and executed (GL_COMPILE_AND_EXECUTE) and at glCallList for one compiled
// only; and glClear's mask is checked in feedback and selection too.
TEST(Errors, ACommandsErrorComesWhenItRuns) {
  static const GLfloat v[6] = {0, 0, 1, 0, 1, 1};
  static const GLubyte indices[3] = {0, 1, 2};
  const struct {
    const char* what;
    void (*command)();
    GLenum error;
  } cases[] = {
      {"glDrawArrays of an unknown mode", [] { glDrawArrays(0xFFFF, 0, 3); }, GL_INVALID_ENUM},
      {"glDrawArrays of count -1", [] { glDrawArrays(GL_TRIANGLES, 0, -1); }, GL_INVALID_VALUE},
      {"glDrawElements of an unknown mode", [] { glDrawElements(0xFFFF, 3, GL_UNSIGNED_BYTE, indices); },
       GL_INVALID_ENUM},
      {"glDrawElements of count -1", [] { glDrawElements(GL_TRIANGLES, -1, GL_UNSIGNED_BYTE, indices); },
       GL_INVALID_VALUE},
      {"glDrawElements of GL_INT indices", [] { glDrawElements(GL_TRIANGLES, 3, GL_INT, indices); }, GL_INVALID_ENUM},
      {"glTexImage2D 3 texels wide", [] { glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 3, 1, 0, GL_RGBA, GL_FLOAT, v); },
       GL_INVALID_VALUE},
      {"glTexImage1D of border 2", [] { glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA, 2, 2, GL_RGBA, GL_FLOAT, v); },
       GL_INVALID_VALUE},
      {"glDrawPixels -1 wide", [] { glDrawPixels(-1, 1, GL_RGBA, GL_FLOAT, v); }, GL_INVALID_VALUE},
      {"glDrawPixels of GL_BITMAP colours", [] { glDrawPixels(1, 1, GL_RGBA, GL_BITMAP, v); }, GL_INVALID_ENUM},
  };
  Window w(0);
  HGLRC rc = wglCreateContext(w.hdc);
  ASSERT_TRUE(wglMakeCurrent(w.hdc, rc));
  glVertexPointer(2, GL_FLOAT, 0, v);
  glEnableClientState(GL_VERTEX_ARRAY);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    glNewList(1, GL_COMPILE_AND_EXECUTE);
    c.command();
    EXPECT_EQ(glGetError(), c.error);
    glEndList();
    glCallList(1);
    EXPECT_EQ(glGetError(), c.error);
    glNewList(2, GL_COMPILE);
    c.command();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glEndList();
    glCallList(2);
    EXPECT_EQ(glGetError(), c.error);
  }
  GLfloat feedback[16];
  GLuint names[16];
  glFeedbackBuffer(16, GL_2D, feedback);
  glSelectBuffer(16, names);
  for (const GLenum mode : {GL_RENDER, GL_FEEDBACK, GL_SELECT}) {
    glRenderMode(mode);
    glClear(GL_COLOR_BUFFER_BIT | 0x80);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_VALUE)) << std::hex << mode;
    glRenderMode(GL_RENDER);
  }
  ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
  EXPECT_TRUE(wglDeleteContext(rc));
}
}  // namespace
