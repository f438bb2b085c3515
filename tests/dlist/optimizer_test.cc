// The optimizer's rewrites of an ended list: section boxes, Fast records in
// canonical order, Prim runs and packing, and its limits.
#include "dlist_fixture.h"

namespace {
using Optimizer = Lists;

// Checks the bounding box that opens a compiled list. The box is valid only when everything
// recorded can be bounded while compiling.
TEST_F(Optimizer, SectionsGetTheirBoundsOrNone) {
  glNewList(1, GL_COMPILE);
  glBegin(GL_TRIANGLES);
  // The extremes come from different vertices: x spans -4 (second) to 1 (first), y -2 to 5, z -6
  // (third) to 3. Tracking only the first or last vertex would fail.
  glVertex3f(1, -2, 3), glVertex3f(-4, 5, 0.5f), glVertex3f(0, 0, -6);
  glEnd();
  glEndList();
  ListSectionBox box;
  // The box follows the block's leading 4-byte word and is copied out rather than read through a
  // cast pointer.
  std::memcpy(&box, find(1)->firstBlock->data() + 4, sizeof box);
  EXPECT_EQ(box.valid, 1u);
  EXPECT_EQ(std::vector<float>({box.minX, box.maxX, box.minY, box.maxY, box.minZ, box.maxZ}),
            (std::vector<float>{-4, 1, -2, 5, -6, 3}));
  // Each round adds one call that rules a box out, then a plain vertex that alone would allow one.
  // Calling list 1 counts too, although that list has a valid box of its own.
  for (int unboxable = 0; unboxable < 3; ++unboxable) {
    glNewList(2, GL_COMPILE);
    if (unboxable == 0) glVertex4f(0, 0, 0, 1);
    if (unboxable == 1) glCallList(1);
    if (unboxable == 2) glTranslatef(1, 0, 0);
    glVertex3f(1, 1, 1);
    glEndList();
    std::memcpy(&box, find(2)->firstBlock->data() + 4, sizeof box);
    EXPECT_EQ(box.valid, 0u) << unboxable;
  }
}

TEST_F(Optimizer, VertexRunsBecomeFastPrimAndPackedRecords) {
  // A first block gives each vertex record its attributes once.
  glNewList(1, GL_COMPILE);
  for (int pass = 0; pass < 2; ++pass) {
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < 6; ++i) glVertex3f(static_cast<float>(i), 1, 0);
    glEnd();
  }
  glEndList();
  const std::vector<uint32_t> ops = opcodes(find(1));
  // The second block: VertexFastPrimPacked (8 + 72 bytes) and a spacer of count 3.
  const std::vector<uint32_t> tail(ops.end() - 5, ops.end());
  // Six vertices recorded singly take 6 * (4 + 12) = 96 bytes. The packed record takes 80, so the
  // spacer covers the other 16: its opcode and three words.
  EXPECT_EQ(tail, (std::vector<uint32_t>{LISTOP_Begin, LISTOP_VertexFastPrimPacked, LISTOP_ListSpacer, LISTOP_End,
                                         LISTOP_EndList}))
      << ::testing::PrintToString(ops);
}

TEST_F(Optimizer, AttributesAreReorderedIntoFastRecords) {
  glNewList(1, GL_COMPILE);
  for (int pass = 0; pass < 2; ++pass) {
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < 3; ++i) {
      glColor3f(1, 0, 0);
      glNormal3f(0, 0, 1);
      glVertex3f(static_cast<float>(i), 0, 0);
    }
    glEnd();
  }
  glEndList();
  const std::vector<uint32_t> ops = opcodes(find(1));
  // The first block's vertices are the first to reach their vertex records.
  EXPECT_EQ(std::vector<uint32_t>(ops.end() - 6, ops.end()),
            (std::vector<uint32_t>{LISTOP_Begin, LISTOP_NormalColorVertexFast, LISTOP_NormalColorVertexFast,
                                   LISTOP_NormalColorVertexFast, LISTOP_End, LISTOP_EndList}));
  // In the first block the colour keeps a record of its own; only the later block folds normal,
  // colour and vertex into one record, whatever order they were given in.
  EXPECT_EQ(ops[2], static_cast<uint32_t>(LISTOP_Color4fv));
}

TEST_F(Optimizer, TwoFloatVerticesAndTheLimitLeaveListsAsCompiled) {
  glNewList(1, GL_COMPILE);
  for (int pass = 0; pass < 2; ++pass) {
    glBegin(GL_TRIANGLES);
    glVertex2f(0, 0), glVertex3f(1, 0, 0), glVertex3f(0, 1, 0);
    glEnd();
  }
  glEndList();
  // The Fast opcodes are tested as one contiguous range that ends just before LISTOP_StartList.
  const auto fast = [](uint32_t op) { return op >= LISTOP_VertexFast && op < LISTOP_StartList; };
  for (uint32_t op : opcodes(find(1))) EXPECT_FALSE(fast(op));
  // With the counter already at its maximum, list 2 must stay as compiled, though its blocks have
  // the shape that is packed in the test above.
  gc->list.optimizedLists = LIST_OPT_MAX_LISTS;
  glNewList(2, GL_COMPILE);
  for (int pass = 0; pass < 2; ++pass) {
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < 6; ++i) glVertex3f(static_cast<float>(i), 1, 0);
    glEnd();
  }
  glEndList();
  for (uint32_t op : opcodes(find(2))) EXPECT_FALSE(fast(op));
}
TEST_F(Optimizer, SpacersSinkPastTheRunsAfterThemAndMerge) {
  glNewList(1, GL_COMPILE);
  // Three passes are needed because the first block is not packed, and merging takes two packed
  // runs.
  for (int pass = 0; pass < 3; ++pass) {
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < 6; ++i) glVertex3f(static_cast<float>(i), 1, 0);
    glEnd();
  }
  glEndList();
  const std::vector<uint32_t> ops = opcodes(find(1));
  // No spacer remains in the second block. Its gap has moved behind the third block's run and
  // joined the gap there, so one spacer stands before the last End.
  EXPECT_EQ(std::vector<uint32_t>(ops.end() - 8, ops.end()),
            (std::vector<uint32_t>{LISTOP_Begin, LISTOP_VertexFastPrimPacked, LISTOP_End, LISTOP_Begin,
                                   LISTOP_VertexFastPrimPacked, LISTOP_ListSpacer, LISTOP_End, LISTOP_EndList}))
      << ::testing::PrintToString(ops);
}

}  // namespace
