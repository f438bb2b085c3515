// The list name space: reserved ranges, lookup, list objects and their
// blocks, opening and closing lists, and sharing between contexts.
#include <climits>
#include "dlist_fixture.h"

namespace {
using Names = Lists;

TEST_F(Names, GenListsPlacesNamesAfterExistingRanges) {
  EXPECT_EQ(glGenLists(3), 1u);
  EXPECT_EQ(glGenLists(2), 4u);
  EXPECT_EQ(ranges(), (Ranges{{1, 5}}));
  glDeleteLists(1, 3);
  EXPECT_EQ(ranges(), (Ranges{{4, 2}}));
  EXPECT_EQ(glGenLists(1), 6u);
  glDeleteLists(4, 3);
  EXPECT_EQ(ranges(), Ranges{});
  EXPECT_EQ(glGenLists(1), 1u);  // every range gone: from 1 again
  EXPECT_EQ(glGenLists(0), 0u);
  EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(glGenLists(-1), 0u);
  EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_VALUE));
}

TEST_F(Names, RangesMergeWhenTheyMeet) {
  glNewList(10, GL_COMPILE), glEndList();
  glNewList(12, GL_COMPILE), glEndList();
  EXPECT_EQ(ranges(), (Ranges{{10, 1}, {12, 1}}));
  glNewList(11, GL_COMPILE), glEndList();  // just after a range, and just before the next
  EXPECT_EQ(ranges(), (Ranges{{10, 3}}));
  glNewList(9, GL_COMPILE), glEndList();  // just before the first
  glNewList(20, GL_COMPILE), glEndList();
  EXPECT_EQ(ranges(), (Ranges{{9, 4}, {20, 1}}));
  EXPECT_EQ(glGenLists(7), 13u);  // fills the gap exactly and merges
  EXPECT_EQ(ranges(), (Ranges{{9, 12}}));
  glNewList(5, GL_COMPILE), glEndList();
  EXPECT_EQ(ranges(), (Ranges{{5, 1}, {9, 12}}));
}

TEST_F(Names, EndListReservesItsNameAndIsListSeesReservedNames) {
  glNewList(10, GL_COMPILE);
  glEndList();
  EXPECT_TRUE(glIsList(10));
  EXPECT_EQ(glGenLists(1), 11u);
  EXPECT_TRUE(glIsList(11));  // reserved, no list yet
  EXPECT_FALSE(glIsList(0));
  EXPECT_FALSE(glIsList(12));
}

TEST_F(Names, DeleteListsSplitsARange) {
  EXPECT_EQ(glGenLists(10), 1u);
  glDeleteLists(5, 2);
  EXPECT_EQ(ranges(), (Ranges{{1, 4}, {7, 4}}));
  glDeleteLists(0, 2);  // trims the head
  EXPECT_EQ(ranges(), (Ranges{{2, 3}, {7, 4}}));
  glDeleteLists(3, 6);  // across both
  EXPECT_EQ(ranges(), (Ranges{{2, 1}, {9, 2}}));
  glDeleteLists(1, -1);
  EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_VALUE));
}

// Names near 2^32 neither wrap nor hang.
TEST_F(Names, HugeRangesUseWideBounds) {
  glNewList(0xFFFFFFF0u, GL_COMPILE), glEndList();
  glNewList(3, GL_COMPILE), glEndList();
  glDeleteLists(0xFFFFFFF0u, INT_MAX);  // ends at 2^32 - 1, not past it
  EXPECT_EQ(ranges(), (Ranges{{3, 1}}));
  EXPECT_EQ(find(0xFFFFFFF0u), nullptr);
  glDeleteLists(1, INT_MAX);  // walks the lists, not two billion names
  EXPECT_EQ(ranges(), Ranges{});
  EXPECT_EQ(find(3), nullptr);
  EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
}

// glGenLists finds free names wherever they lie: past 2^31, and below the
// first range when nothing fits after one. It answers 0 only when no run of
// free names is long enough.
TEST_F(Names, GenListsFindsFreeNamesAnywhere) {
  const struct {
    std::vector<GLuint> lists;  // finished lists first
    std::vector<GLsizei> gens;  // then names reserved with glGenLists
    GLsizei freed;              // then names deleted from 1
    GLsizei range;
    GLuint want;
    Ranges after;
  } cases[] = {
      {{0x7FFFFFF0u}, {}, 0, 10, 0x7FFFFFF1u, {{0x7FFFFFF0u, 11}}},
      {{0x7FFFFFFFu}, {}, 0, 10, 0x80000000u, {{0x7FFFFFFFu, 11}}},
      {{0x80000000u}, {}, 0, 10, 0x80000001u, {{0x80000000u, 11}}},
      {{0xC0000000u}, {}, 0, 10, 0xC0000001u, {{0xC0000000u, 11}}},
      {{0xFFFFFFFFu}, {}, 0, 10, 1, {{1, 10}, {0xFFFFFFFFu, 1}}},
      {{0xFFFFFFFFu}, {}, 0, INT_MAX, 1, {{1, INT_MAX}, {0xFFFFFFFFu, 1}}},
      {{}, {INT_MAX}, 0, 10, 0x80000000u, {{1, 0x80000009u}}},
      {{}, {INT_MAX, INT_MAX}, 0, 2, 0, {{1, 0xFFFFFFFEu}}},
      {{}, {INT_MAX, INT_MAX}, 0, 1, 0xFFFFFFFFu, {{1, 0xFFFFFFFFu}}},
      {{0xFFFFFFFFu}, {INT_MAX, INT_MAX}, 11, 10, 1, {{1, 10}, {12, 0xFFFFFFF4u}}},
      {{0xFFFFFFFFu}, {INT_MAX, INT_MAX}, 11, 11, 1, {{1, 0xFFFFFFFFu}}},  // merged with the first
      {{0xFFFFFFFFu}, {INT_MAX, INT_MAX}, 11, 12, 0, {{12, 0xFFFFFFF4u}}},
  };
  for (const auto& c : cases) {
    glDeleteLists(1, INT_MAX), glDeleteLists(0x80000000u, INT_MAX), glDeleteLists(0xFFFFFFFFu, 1);
    ASSERT_EQ(ranges(), Ranges{});
    for (GLuint l : c.lists) glNewList(l, GL_COMPILE), glEndList();
    for (GLsizei g : c.gens) glGenLists(g);
    if (c.freed) glDeleteLists(1, c.freed);
    EXPECT_EQ(glGenLists(c.range), c.want) << c.range;
    EXPECT_EQ(ranges(), c.after) << c.range;
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

TEST_F(Names, NewAndEndListRefuseWhatTheyCannotDo) {
  glEndList();
  EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
  glNewList(0, GL_COMPILE);
  EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_VALUE));
  glNewList(1, GL_RENDER);
  EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_ENUM));
  glNewList(1, GL_COMPILE);
  ListObject* open = gc->list.openList;
  glNewList(2, GL_COMPILE);
  EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
  EXPECT_EQ(gc->list.openList, open);
  glEndList();
  EXPECT_EQ(gc->list.openList, nullptr);
  EXPECT_NE(find(1), nullptr);
}

// The compile table is reached while a list is open, and nothing is drawn.
TEST_F(Names, AnOpenListTakesTheVertices) {
  glNewList(1, GL_COMPILE);
  EXPECT_TRUE(gc->dispatch.GlCurrentTable == &__glqlLCompTable || gc->dispatch.GlCurrentTable == &__glurpLCompTable);
  EXPECT_FALSE(gc->urp.flags.pf2 & URP_PF2_DIRECT_VERTEX);
  glBegin(GL_TRIANGLES);
  glVertex2f(0, 0), glVertex2f(1, 0), glVertex2f(0, 1);
  glEnd();
  glFinish();
  EXPECT_TRUE(BoardTestPrimitives().empty());
  glEndList();
  EXPECT_EQ(opcodes(find(1)), (std::vector<uint32_t>{LISTOP_StartList, LISTOP_Begin, LISTOP_Vertex2fv,
                                                     LISTOP_Vertex2fv, LISTOP_Vertex2fv, LISTOP_End,
                                                     LISTOP_EndList}));
  EXPECT_TRUE(gc->urp.flags.pf2 & URP_PF2_DIRECT_VERTEX);
  EXPECT_EQ(gc->dispatch.GlCurrentTable, gc->dispatch.GlCurrentImmedTable);
}

// The reselection itself decides by the open list, not by the table it finds.
TEST_F(Names, TableChoiceFollowsTheOpenList) {
  ListObject fake{};
  gc->list.openList = &fake;
  _ql_set_proc_ptrs(gc, 1);
  EXPECT_NE(gc->dispatch.GlCurrentTable, gc->dispatch.GlCurrentImmedTable);
  gc->list.openList = nullptr;
  _ql_set_proc_ptrs(gc, 1);
  EXPECT_EQ(gc->dispatch.GlCurrentTable, gc->dispatch.GlCurrentImmedTable);
}

TEST_F(Names, ARedefinedListStaysCallableUntilItsEndList) {
  glNewList(7, GL_COMPILE);
  glEnable(GL_CULL_FACE);
  glEndList();
  ListObject* old = find(7);
  glNewList(7, GL_COMPILE);
  glDisable(GL_CULL_FACE);
  glCallList(7);  // compiled, not run
  EXPECT_EQ(find(7), old);
  glEndList();
  EXPECT_NE(find(7), old);
  EXPECT_EQ(opcodes(find(7)),
            (std::vector<uint32_t>{LISTOP_StartList, LISTOP_Disable, LISTOP_CallList, LISTOP_EndList}));
}

// Records fill several blocks, with the headroom kept after each; ending the
// list shrinks every block to its records, also when each resize moves it.
TEST_F(Names, BlocksKeepHeadroomAndShrinkWhenTheyMove) {
  for (BOOL move : {FALSE, TRUE}) {
    NtTestMoveEveryReAlloc(move);
    glNewList(1, GL_COMPILE);
    for (int i = 0; i < 1000; ++i) {
      glEnable(GL_LIGHT0 + (i & 7));
      const ListBlock* b = gc->list.openList->currentBlock;
      ASSERT_GE(b->capacity - b->used, static_cast<int32_t>(LIST_RECORD_HEADROOM));
    }
    glEndList();
    const ListObject* l = find(1);
    int blocks = 0;
    for (const ListBlock* b = l->firstBlock; b; b = b->next, ++blocks) EXPECT_EQ(b->capacity, b->used);
    EXPECT_GE(blocks, 2);
    EXPECT_EQ(l->body->head->firstRecord, l->firstBlock->data());
    const std::vector<uint32_t> ops = opcodes(l);
    ASSERT_EQ(ops.size(), 1002u);
    const ListBlock* last = l->firstBlock;
    while (last->next) last = last->next;
    EXPECT_EQ(l->body->head->recordsEnd, last->data() + last->used);
    EXPECT_EQ(gc->dispatch.GlCurrentTable, gc->dispatch.GlCurrentImmedTable);
    glDeleteLists(1, 1);
  }
}

TEST_F(Names, ARecordLongerThanABlockGetsItsOwnBlock) {
  std::vector<GLuint> names(2000, 5);
  glNewList(1, GL_COMPILE);
  glCallLists(2000, GL_UNSIGNED_INT, names.data());
  const ListBlock* b = gc->list.openList->firstBlock->next;
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->used, 8012);
  EXPECT_GE(b->capacity, 8012 + static_cast<int32_t>(LIST_RECORD_HEADROOM));
  glEndList();
  EXPECT_EQ(opcodes(find(1)), (std::vector<uint32_t>{LISTOP_StartList, LISTOP_CallLists, LISTOP_EndList}));
}

// Each allocation of glNewList, the records and glEndList failing in turn:
// GL_OUT_OF_MEMORY, nothing leaked, and the list state still usable.
TEST_F(Names, AllocationFailuresLeaveConsistentLists) {
  glNewList(3, GL_COMPILE), glEnable(GL_FOG), glEndList();
  for (unsigned n = 1; n <= 12; ++n) {
    NtTestFailAllocation(n);
    glNewList(1, GL_COMPILE);
    for (int i = 0; i < 600; ++i) glEnable(GL_LIGHT0);
    glEndList();
    NtTestFailAllocation(0);
    glGetError();
    EXPECT_EQ(gc->list.openList, nullptr);
    if (ListObject* l = find(1)) {
      for (uint32_t op : opcodes(l)) EXPECT_TRUE(op == LISTOP_Enable || op == LISTOP_StartList || op == LISTOP_EndList);
    }
    EXPECT_NE(find(3), nullptr);
    glDeleteLists(1, 1);
  }
}

// A failed bucket table at the first glEndList drops the new list only.
TEST_F(Names, AFailedBucketTableDropsTheNewList) {
  glNewList(1, GL_COMPILE);
  glEnable(GL_FOG);
  NtTestFailAllocation(1);
  glEndList();
  EXPECT_EQ(error(), static_cast<GLenum>(GL_OUT_OF_MEMORY));
  EXPECT_EQ(gc->list.openList, nullptr);
  EXPECT_EQ(gc->list.shared->buckets, nullptr);
  EXPECT_FALSE(glIsList(1));
}

TEST_F(Names, ListBaseIsStateAndRefusedInsideBegin) {
  glListBase(40);
  EXPECT_EQ(gc->fe.mirror.list.base, 40u);
  glBegin(GL_POINTS);
  glListBase(50);
  glEnd();
  EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
  EXPECT_EQ(gc->fe.mirror.list.base, 40u);
}

// Two contexts of one share group see one name space; sharing into a context
// that has ended a list is refused, into one that only reserved names it is not.
TEST_F(Names, SharedContextsSeeOneNameSpace) {
  GlContext* other = create();
  ASSERT_NE(other, nullptr);
  glGenLists(4);
  // Names reserved are the context's own: it cannot join while it holds them.
  EXPECT_FALSE(DrvShareLists(reinterpret_cast<HGLRC>(other), reinterpret_cast<HGLRC>(gc)));
  EXPECT_NE(gc->list.shared, other->list.shared);
  glDeleteLists(1, 4);
  EXPECT_TRUE(DrvShareLists(reinterpret_cast<HGLRC>(other), reinterpret_cast<HGLRC>(gc)));
  EXPECT_EQ(gc->list.shared, other->list.shared);
  glNewList(5, GL_COMPILE), glEnable(GL_FOG), glEndList();
  GlContext* third = create();
  glNewList(9, GL_COMPILE), glEndList();
  glDeleteLists(9, 1);
  EXPECT_FALSE(DrvShareLists(reinterpret_cast<HGLRC>(third), reinterpret_cast<HGLRC>(gc)));
  ASSERT_NE(DrvSetContext(hdc, reinterpret_cast<HGLRC>(other), nullptr), nullptr);
  EXPECT_TRUE(glIsList(5));
  glCallList(5);
  EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
  DrvDeleteContext(reinterpret_cast<HGLRC>(other));
  DrvDeleteContext(reinterpret_cast<HGLRC>(third));
  ASSERT_NE(DrvSetContext(hdc, reinterpret_cast<HGLRC>(gc), nullptr), nullptr);
  EXPECT_TRUE(glIsList(5));
}
}  // namespace
