// Lists of the commands that carry client data: what they capture when
// compiled, and that they replay the same after the application changes its
// store modes and memory.
#include <algorithm>
#include <array>
#include "board/board.h"
#include "dlist_fixture.h"
#include "oglnt/urp/urparray.h"

namespace {
class Client : public Lists {
 protected:
  // The window's pixels of both colour planes.
  std::vector<uint32_t> frame() {
    glFinish();
    std::vector<uint32_t> f;
    for (int plane : {BOARD_PLANE_FRONT, BOARD_PLANE_BACK})
      for (int y = 20; y < 120; y += 2)
        for (int x = 10; x < 210; x += 2) f.push_back(BoardTestPixel(plane, x, y));
    return f;
  }
  void clear() {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  // The second record of list 1 (after its StartList).
  const uint8_t* record() {
    const ListObject* l = find(1);
    return l->firstBlock->data() + 4 + sizeof(ListSectionBox);
  }
};

TEST_F(Client, BitmapAndDrawPixelsReplayWithTheModesOfTheirCompile) {
  std::array<uint8_t, 64> bits{};
  for (size_t i = 0; i < bits.size(); ++i) bits[i] = static_cast<uint8_t>(0x5A ^ (i * 37));
  std::array<uint8_t, 4 * 12 * 6> rgba{};
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i * 7);
  const auto draw = [&] {
    glColor3f(1, 1, 0);
    glBitmap(13, 5, -30, -20, 0, 0, bits.data());
    glDrawPixels(12, 6, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  };
  glPixelStorei(GL_UNPACK_LSB_FIRST, GL_TRUE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  clear();
  draw();
  const std::vector<uint32_t> immediate = frame();
  ASSERT_NE(static_cast<size_t>(std::count(immediate.begin(), immediate.end(), 0u)), immediate.size());
  glNewList(1, GL_COMPILE);
  draw();
  glEndList();
  // Other modes and other memory at execution time change nothing.
  glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 2);
  bits.fill(0xFF), rgba.fill(0x11);
  clear();
  glCallList(1);
  EXPECT_EQ(frame(), immediate);
  EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
  // A 10 x 3 bitmap stores two bytes a row, six bytes padded to eight.
  glNewList(1, GL_COMPILE);
  glBitmap(10, 3, 0, 0, 0, 0, bits.data());
  glEndList();
  EXPECT_EQ(__glListSizeTable[LISTOP_Bitmap](record() + 4), 24u + 8u);
}

TEST_F(Client, PolygonStippleKeepsThePatternItWasCompiledWith) {
  std::array<uint8_t, 128> pattern{};
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i * 13 + 1);
  glPolygonStipple(pattern.data());
  std::array<uint32_t, 32> wanted;
  std::memcpy(wanted.data(), gc->fe.mirror.polygonStipple, sizeof wanted);
  glNewList(1, GL_COMPILE);
  glPolygonStipple(pattern.data());
  glEndList();
  glPixelStorei(GL_UNPACK_LSB_FIRST, GL_TRUE);
  pattern.fill(0);
  glPolygonStipple(pattern.data());
  glCallList(1);
  EXPECT_EQ(std::memcmp(gc->fe.mirror.polygonStipple, wanted.data(), sizeof wanted), 0);
}

TEST_F(Client, MapsAreStoredTightlyAndCheckedWhenTheyRun) {
  const GLdouble points[10] = {1, 2, 3, 99, 99, 4, 5, 6, 99, 99};
  glNewList(1, GL_COMPILE);
  glMap1d(GL_MAP1_VERTEX_3, 0, 1, 5, 2, points);
  glEndList();
  const uint8_t* r = record();
  EXPECT_EQ(dl::getWord(r), LISTOP_Map1d);
  float stored[6];
  std::memcpy(stored, r + 28, sizeof stored);
  EXPECT_EQ(std::vector<float>(stored, stored + 6), (std::vector<float>{1, 2, 3, 4, 5, 6}));
  const GLfloat grid[4 * 31 * 2] = {};
  glNewList(2, GL_COMPILE);
  glMap2f(GL_MAP2_VERTEX_4, 0, 1, 4, 31, 0, 1, 4 * 31, 2, grid);
  glMap1f(GL_COLOR_INDEX, 0, 1, 1, 1, grid);
  glEndList();
  EXPECT_EQ(opcodes(find(2)), (std::vector<uint32_t>{LISTOP_StartList, LISTOP_Error, LISTOP_Error, LISTOP_EndList}));
  EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
  glCallList(2);
  EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_VALUE));
}

TEST_F(Client, TextureImagesAndArrays) {
  // A proxy target runs at once and records nothing.
  glNewList(1, GL_COMPILE);
  glTexImage2D(GL_PROXY_TEXTURE_2D, 0, 4, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glEndList();
  EXPECT_EQ(opcodes(find(1)), (std::vector<uint32_t>{LISTOP_StartList, LISTOP_EndList}));
  glGetError();
  // No pixels: the sub-image is zeros.
  glNewList(1, GL_COMPILE);
  glTexSubImage1D(GL_TEXTURE_1D, 0, 0, 3, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
  glEndList();
  const uint8_t* r = record();
  EXPECT_EQ(dl::getWord(r), LISTOP_TexSubImage1D);
  EXPECT_EQ(dl::getWord(r + 28), 12u);
  EXPECT_EQ(std::vector<uint8_t>(r + 32, r + 41), std::vector<uint8_t>(9, 0));
  // DrawElements becomes DrawArrays over the elements in index order.
  const GLushort idx[2] = {2, 0};
  glNewList(1, GL_COMPILE);
  glDrawElements(GL_TRIANGLES, 2, GL_UNSIGNED_SHORT, idx);
  glDrawElements(GL_TRIANGLES, 2, GL_FLOAT, idx);
  glDrawArrays(GL_POLYGON + 1, 0, 3);
  glEndList();
  EXPECT_EQ(opcodes(find(1)), (std::vector<uint32_t>{LISTOP_StartList, LISTOP_DrawArrays, LISTOP_Error,
                                                     LISTOP_Error, LISTOP_EndList}));
  const auto* snap = GlWordPtr<UrpArraySnapshot>(dl::getWord(record() + 4));
  EXPECT_EQ(snap->mode, static_cast<uint32_t>(GL_TRIANGLES));
  EXPECT_EQ(snap->count, 2);
  EXPECT_EQ(dl::getWord(record() + 8 + 4), static_cast<uint32_t>(GL_INVALID_ENUM));
  // A texture image becomes a list-owned copy, freed with the list.
  const uint8_t texel[16] = {1, 2, 3, 4};
  glNewList(3, GL_COMPILE);
  glTexImage2D(GL_TEXTURE_2D, 0, 4, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
  glEndList();
  EXPECT_NE(find(3)->body->texLevels, nullptr);
  glDeleteLists(1, 3);
  glGetError();
}

// An array list keeps its elements: it replays the same vertices after the
// application has changed its array, and gives the application's arrays back.
TEST_F(Client, ArrayListsKeepTheirElements) {
  float v[3][3] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0, 0.5f, 0}};
  glVertexPointer(3, GL_FLOAT, 0, v);
  glEnableClientState(GL_VERTEX_ARRAY);
  const GLubyte idx[3] = {0, 1, 2};
  glNewList(4, GL_COMPILE);
  glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_BYTE, idx);
  glEndList();
  BoardTestReset();
  glCallList(4);
  glFlush();
  std::vector<BoardPrimitive> first = BoardTestPrimitives();
  ASSERT_EQ(first.size(), 1u);
  v[0][0] = 0.9f;  // the application's array changes
  BoardTestReset();
  glCallList(4);
  glFlush();
  std::vector<BoardPrimitive> again = BoardTestPrimitives();
  ASSERT_EQ(again.size(), 1u);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(again[0].v[k].x, first[0].v[k].x) << k;
  GLvoid* p = nullptr;
  glGetPointerv(GL_VERTEX_ARRAY_POINTER, &p);
  EXPECT_EQ(p, static_cast<GLvoid*>(v));
  glDeleteLists(4, 1);
  EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
}

// An array command whose index list or snapshot cannot be allocated is not
// recorded: GL_OUT_OF_MEMORY stands, the list holds no record of it and
// nothing is left allocated.
TEST_F(Client, AnArrayCommandWithoutMemoryIsNotRecorded) {
  float v[4][3] = {{0, 0, 0}, {0.5f, 0, 0}, {0, 0.5f, 0}, {0.5f, 0.5f, 0}};
  const GLubyte colours[4][4] = {};
  glVertexPointer(3, GL_FLOAT, 0, v);
  glColorPointer(4, GL_UNSIGNED_BYTE, 0, colours);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glNewList(1, GL_COMPILE);  // the name space's own blocks come with the first list
  glEndList();
  glDeleteLists(1, 1);
  const unsigned live = NtTestLiveBlocks();
  bool recorded = false;
  unsigned refused = 0;
  for (unsigned failing = 1; failing <= 8 && !recorded; ++failing) {
    glNewList(1, GL_COMPILE);
    NtTestFailAllocation(failing);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    NtTestFailAllocation(0);
    glEndList();
    const std::vector<uint32_t> ops = opcodes(find(1));
    recorded = std::find(ops.begin(), ops.end(), LISTOP_DrawArrays) != ops.end();
    if (!recorded) {
      ++refused;
      EXPECT_EQ(error(), static_cast<GLenum>(GL_OUT_OF_MEMORY)) << failing;
      EXPECT_EQ(find(1)->body->vertexArrays, nullptr) << failing;
    }
    glDeleteLists(1, 1);
    EXPECT_EQ(NtTestLiveBlocks(), live) << failing;
  }
  EXPECT_TRUE(recorded);
  EXPECT_GE(refused, 3u);  // the index list, the snapshot, its copies
  EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
}
}  // namespace
