// The client attribute stack in a program on the runtime: glPushClientAttrib
// saves the pixel store modes and the vertex arrays its mask names,
// glPopClientAttrib brings them back (the next drawing reads the arrays
// restored), the stack is sixteen deep with its two errors and its depth
// query, and neither command is compiled into a display list.
#include <gtest/gtest.h>
#include <windows.h>
#include <GL/gl.h>
#include <functional>
#include <vector>
#include "board/board_test.h"
#include "window.h"

namespace {
class ClientAttrib : public WindowContextTest {
 protected:
  void TearDown() override {
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    WindowContextTest::TearDown();
  }
  static GLint integer(GLenum name) {
    GLint v = -1;
    glGetIntegerv(name, &v);
    return v;
  }
  static const void* pointer(GLenum name) {
    GLvoid* p = nullptr;
    glGetPointerv(name, &p);
    return p;
  }
  // The window x, y and red of every vertex the board decoded while f ran.
  static std::vector<float> sent(const std::function<void()>& f) {
    BoardTestReset();
    f();
    glFinish();
    EXPECT_TRUE(BoardTestErrors().empty());
    std::vector<float> words;
    for (const BoardPrimitive& p : BoardTestPrimitives())
      for (int k = 0; k < p.count; ++k) words.insert(words.end(), {float(p.kind), p.v[k].x, p.v[k].y, p.v[k].r});
    return words;
  }
};

// Two triangles of vertices and of colours, in different layouts.
const GLfloat kFlat[6] = {-0.5f, -0.5f, 0.5f, -0.5f, 0, 0.5f};                          // x, y
const GLfloat kPadded[12] = {0, 0, 0, 9, 0.75f, 0, 0, 9, 0.75f, 0.75f, 0, 9};          // x, y, z, unused
const GLubyte kReds[9] = {255, 0, 0, 128, 0, 0, 64, 0, 0};

TEST_F(ClientAttrib, PixelStoreModesComeBackAndDrawingReadsThem) {
  // Each step inherits what the one before left.
  glPixelStorei(GL_PACK_SKIP_ROWS, 2);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  EXPECT_EQ(integer(GL_CLIENT_ATTRIB_STACK_DEPTH), 1);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 7);
  glPixelStorei(GL_UNPACK_LSB_FIRST, GL_TRUE);
  glPixelStorei(GL_PACK_SKIP_ROWS, 5);
  glPopClientAttrib();
  EXPECT_EQ(integer(GL_CLIENT_ATTRIB_STACK_DEPTH), 0);
  EXPECT_EQ(integer(GL_UNPACK_ALIGNMENT), 4);
  EXPECT_EQ(integer(GL_UNPACK_ROW_LENGTH), 0);
  EXPECT_EQ(integer(GL_UNPACK_LSB_FIRST), GL_FALSE);
  EXPECT_EQ(integer(GL_PACK_SKIP_ROWS), 2);
  // An image of two rows of 3 RGB pixels, each row padded to 12 bytes as
  // alignment 4 asks: the second row starts at byte 12.
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  const GLubyte image[24] = {255, 0, 0, 255, 0, 0, 255, 0, 0, 1, 2, 3, 0, 255, 0, 0, 255, 0, 0, 255, 0, 4, 5, 6};
  glDrawBuffer(GL_FRONT);
  glReadBuffer(GL_FRONT);
  glRasterPos2f(-1, -1);
  glDrawPixels(3, 2, GL_RGB, GL_UNSIGNED_BYTE, image);
  GLubyte back[24] = {};
  glReadPixels(0, 0, 3, 2, GL_RGB, GL_UNSIGNED_BYTE, back);
  for (int i : {0, 3, 6}) EXPECT_EQ(back[i], 255) << i;
  for (int i : {13, 16, 19}) EXPECT_EQ(back[i], 255) << i;
  EXPECT_EQ(back[12], 0);
}

TEST_F(ClientAttrib, VertexArraysComeBackAndTheNextDrawingUsesThem) {
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(2, GL_FLOAT, 0, kFlat);
  const std::vector<float> before = sent([] { glDrawArrays(GL_TRIANGLES, 0, 3); });
  ASSERT_EQ(before.size(), 12u);

  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glVertexPointer(3, GL_FLOAT, 16, kPadded);
  glColorPointer(3, GL_UNSIGNED_BYTE, 0, kReds);
  glEnableClientState(GL_COLOR_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  glPopClientAttrib();

  EXPECT_EQ(pointer(GL_VERTEX_ARRAY_POINTER), kFlat);
  EXPECT_EQ(integer(GL_VERTEX_ARRAY_SIZE), 2);
  EXPECT_EQ(integer(GL_VERTEX_ARRAY_STRIDE), 0);
  EXPECT_EQ(integer(GL_VERTEX_ARRAY_TYPE), GL_FLOAT);
  EXPECT_EQ(pointer(GL_COLOR_ARRAY_POINTER), nullptr);
  EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));
  EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
  EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY));
  EXPECT_EQ(sent([] { glDrawArrays(GL_TRIANGLES, 0, 3); }), before);

  // Interleaved arrays set inside a push are undone by its pop too.
  glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
  glInterleavedArrays(GL_C3F_V3F, 0, kPadded);
  glPopClientAttrib();
  EXPECT_EQ(pointer(GL_VERTEX_ARRAY_POINTER), kFlat);
  EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
  EXPECT_EQ(sent([] { glDrawArrays(GL_TRIANGLES, 0, 3); }), before);
}

TEST_F(ClientAttrib, TheMaskChoosesWhatComesBack) {
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, 2);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(2, GL_FLOAT, 0, kFlat);
  glPopClientAttrib();
  EXPECT_EQ(integer(GL_PACK_ALIGNMENT), 4);
  EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));  // not pushed: kept
  EXPECT_EQ(pointer(GL_VERTEX_ARRAY_POINTER), kFlat);

  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, 8);
  glDisableClientState(GL_VERTEX_ARRAY);
  glPopClientAttrib();
  EXPECT_EQ(integer(GL_PACK_ALIGNMENT), 8);
  EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));

  // The server attribute stack leaves the store modes alone: they are client state.
  glPushAttrib(GL_PIXEL_MODE_BIT);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelTransferf(GL_RED_SCALE, 2);
  glPopAttrib();
  EXPECT_EQ(integer(GL_UNPACK_ALIGNMENT), 1);
  GLfloat scale = 0;
  glGetFloatv(GL_RED_SCALE, &scale);
  EXPECT_EQ(scale, 1.0f);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

TEST_F(ClientAttrib, SixteenLevelsThenOverflowAndUnderflow) {
  EXPECT_EQ(integer(GL_MAX_CLIENT_ATTRIB_STACK_DEPTH), 16);
  for (int level = 1; level <= 16; ++level) {
    glPixelStorei(GL_UNPACK_ROW_LENGTH, level);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    ASSERT_EQ(integer(GL_CLIENT_ATTRIB_STACK_DEPTH), level);
  }
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 99);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_STACK_OVERFLOW));
  EXPECT_EQ(integer(GL_CLIENT_ATTRIB_STACK_DEPTH), 16);
  for (int level = 16; level >= 1; --level) {
    glPopClientAttrib();
    ASSERT_EQ(integer(GL_UNPACK_ROW_LENGTH), level);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  glPopClientAttrib();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_STACK_UNDERFLOW));
  EXPECT_EQ(integer(GL_CLIENT_ATTRIB_STACK_DEPTH), 0);
  EXPECT_EQ(integer(GL_UNPACK_ROW_LENGTH), 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

TEST_F(ClientAttrib, NeitherCommandIsCompiledIntoAList) {
  glNewList(1, GL_COMPILE);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);  // acts now
  glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
  glPopClientAttrib();
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glEndList();
  EXPECT_EQ(integer(GL_CLIENT_ATTRIB_STACK_DEPTH), 1);
  EXPECT_EQ(integer(GL_UNPACK_ALIGNMENT), 4);
  glCallList(1);
  glCallList(1);
  EXPECT_EQ(integer(GL_CLIENT_ATTRIB_STACK_DEPTH), 1);
  glPopClientAttrib();
  EXPECT_EQ(integer(GL_CLIENT_ATTRIB_STACK_DEPTH), 0);
  glDeleteLists(1, 1);
}
}  // namespace
