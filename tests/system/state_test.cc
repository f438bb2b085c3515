// A state change that asks for Begin-time revalidation: the next glBegin takes
// the slow path once and draws as usual; the buffers drawing reaches.
#include <gtest/gtest.h>
#include <windows.h>
#include <GL/gl.h>
#include "board/board_test.h"
#include "window.h"

namespace {
TEST(State, ShadeModelChangeThenDrawing) {
  CurrentWindow w(0);
  ASSERT_TRUE(w.current());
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
}
// Clears and drawing reach the buffers glDrawBuffer names: the left buffers of
// a mono drawable are its front and back (GL_LEFT both in a double-buffered
// one), one mode after the other in one context, double- and single-buffered.
TEST(State, DrawBuffersReachTheBuffersTheyName) {
  for (DWORD buffering : {DWORD{PFD_DOUBLEBUFFER}, DWORD{0}}) {
    const bool db = buffering != 0;
    SCOPED_TRACE(db ? "double-buffered" : "single-buffered");
    CurrentWindow w(0, buffering);
    ASSERT_TRUE(w.current());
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
  }
}

// A draw or read buffer the drawable lacks (the right ones of a mono drawable,
// the back ones of a single-buffered one, an auxiliary one) records
// GL_INVALID_OPERATION and leaves the buffer as it was; every mode naming an
// existing buffer is taken. One mode after the other in one context.
TEST(State, BuffersTheDrawableLacksAreRefused) {
  for (DWORD buffering : {DWORD{PFD_DOUBLEBUFFER}, DWORD{0}}) {
    const bool db = buffering != 0;
    SCOPED_TRACE(db ? "double-buffered" : "single-buffered");
    CurrentWindow w(0, buffering);
    ASSERT_TRUE(w.current());
    GLboolean stereo = GL_TRUE;
    GLint aux = -1;
    glGetBooleanv(GL_STEREO, &stereo);
    glGetIntegerv(GL_AUX_BUFFERS, &aux);
    ASSERT_FALSE(stereo);
    ASSERT_EQ(aux, 0);
    const struct {
      GLenum mode;
      bool draw, read;  // exists for glDrawBuffer, for glReadBuffer
    } cases[] = {
        {GL_FRONT, true, true},        {GL_RIGHT, false, false},       {GL_BACK, db, db},
        {GL_FRONT_RIGHT, false, false}, {GL_LEFT, true, true},          {GL_BACK_RIGHT, false, false},
        {GL_FRONT_LEFT, true, true},   {GL_BACK_LEFT, db, db},         {GL_AUX0, false, false},
        {GL_FRONT_AND_BACK, true, false}, {GL_NONE, true, false},      {GL_FRONT, true, true},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "mode 0x" << std::hex << c.mode);
      GLint drawBefore = 0, readBefore = 0, after = 0;
      glGetIntegerv(GL_DRAW_BUFFER, &drawBefore);
      glDrawBuffer(c.mode);
      EXPECT_EQ(glGetError(), static_cast<GLenum>(c.draw ? GL_NO_ERROR : GL_INVALID_OPERATION));
      glGetIntegerv(GL_DRAW_BUFFER, &after);
      if (!c.draw) { EXPECT_EQ(after, drawBefore); }
      glGetIntegerv(GL_READ_BUFFER, &readBefore);
      glReadBuffer(c.mode);
      const GLenum readError = c.read ? GL_NO_ERROR
                               : c.mode == GL_FRONT_AND_BACK || c.mode == GL_NONE ? GL_INVALID_ENUM
                                                                                  : GL_INVALID_OPERATION;
      EXPECT_EQ(glGetError(), readError);
      glGetIntegerv(GL_READ_BUFFER, &after);
      if (!c.read) { EXPECT_EQ(after, readBefore); }
    }
    // A refused mode leaves drawing where it was: the front of a
    // single-buffered drawable still takes a clear.
    glDrawBuffer(GL_FRONT);
    glDrawBuffer(GL_BACK_RIGHT);
    glGetError();
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    EXPECT_EQ(BoardTestPixel(BOARD_PLANE_FRONT, 50, Window::kTop + 50) & 0xFFFFFF, 0x0000FFu);
  }
}
// A new context takes its window's size as its scissor box, as it does its
// viewport: a program that saves the box, scissors a part and puts the box
// back still draws over the whole window with the test on.
TEST(State, TheFirstScissorBoxIsTheWindow) {
  CurrentWindow w(0);
  ASSERT_TRUE(w.current());
  GLint box[4] = {-1, -1, -1, -1}, viewport[4] = {};
  glGetIntegerv(GL_SCISSOR_BOX, box);
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(std::vector<GLint>(box, box + 4), (std::vector<GLint>{0, 0, Window::kWidth, Window::kHeight}));
  EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), std::vector<GLint>(box, box + 4));
  glEnable(GL_SCISSOR_TEST);
  glScissor(10, 10, 20, 20);
  glScissor(box[0], box[1], box[2], box[3]);
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glFinish();
  for (const auto& [x, y] : {std::pair{0, 0}, {Window::kWidth - 1, 0}, {0, Window::kHeight - 1}, {160, 120}})
    EXPECT_EQ(BoardTestPixel(BOARD_PLANE_BACK, x, Window::kTop + y) & 0xFFFFFF, 0x00FF00u) << x << " " << y;
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
}  // namespace
