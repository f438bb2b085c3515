// The rectangle heap: the placements of a fresh heap, random requests that
// never overlap or leave the heap while the free list stays sorted, and node
// blocks that come and go.
#include <gtest/gtest.h>
#include <random>
#include <vector>
#include "context_fixture.h"
#include "nt_test.h"
#include "oglnt/core/rmaheap.h"

namespace {
std::vector<int> rect(const RmaNode* n) { return {n->x, n->y, n->width, n->height}; }
// The free list is circular and its head is a node inside the heap itself, so the walk in
// freeNodes ends only on reaching that head's own address. Keep a Heap where it was built: a
// copied head would have another address. The node array is lent by this struct and has to outlive
// the heap, which the destructor disables first.
struct Heap {
  RmaHeap heap{};
  RmaNode nodes[50];
  Heap(int w, int h, int count = 50) { EXPECT_EQ(rmafbEnableTexHeapFreeList(&heap, w, h, nodes, count), 1); }
  ~Heap() { rmafvDisableHeap(&heap); }
  std::vector<const RmaNode*> freeNodes() const {
    std::vector<const RmaNode*> v;
    for (const RmaNode* n = heap.freeList.next; n != &heap.freeList; n = n->next) v.push_back(n);
    return v;
  }
};

TEST(RmaHeap, PlacementsOfAFreshHeap) {
  {
    Heap h(64, 32);
    const RmaNode* n = rmafpohAllocate(&h.heap, 10, 10, RMA_ALLOCATE_OR_FAIL);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(rect(n), (std::vector<int>{0, 0, 10, 10}));
    auto f = h.freeNodes();
    ASSERT_EQ(f.size(), 2u);
    // A 10x10 corner cut from 64x32 leaves a strip under it, 10 wide and 32 - 10 = 22 high, and
    // one beside it, 64 - 10 = 54 wide at the full height. The order of the two checks is the
    // order of the list.
    EXPECT_EQ(rect(f[0]), (std::vector<int>{0, 10, 10, 22}));
    EXPECT_EQ(rect(f[1]), (std::vector<int>{10, 0, 54, 32}));
    EXPECT_EQ(h.heap.usedList.next, n);
  }
  {
    Heap h(64, 32);
    const RmaNode* n = rmafpohAllocate(&h.heap, 62, 32, RMA_ALLOCATE_OR_FAIL);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->width, 64);  // a 2-pixel remainder is not kept
    EXPECT_TRUE(h.freeNodes().empty());
  }
  {
    Heap h(64, 32);
    // The refusal must cost nothing: the next request still gets the whole 64x32 area.
    EXPECT_EQ(rmafpohAllocate(&h.heap, 65, 1, RMA_ALLOCATE_OR_FAIL), nullptr);
    const RmaNode* n = rmafpohAllocate(&h.heap, 64, 32, RMA_ALLOCATE_OR_FAIL);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(rect(n), (std::vector<int>{0, 0, 64, 32}));
    EXPECT_EQ(rmafpohAllocate(&h.heap, 1, 1, RMA_ALLOCATE_OR_FAIL), nullptr);
  }
  // Heaps wider than the keys allow are refused.
  RmaHeap wide{};
  RmaNode one[1];
  EXPECT_EQ(rmafbEnableTexHeapFreeList(&wide, 32768, 8, one, 1), 0);
  rmafvDisableHeap(&wide);
}

TEST(RmaHeap, RandomRequestsNeverOverlapAndTheFreeListStaysSorted) {
  // The fixed seed repeats the same requests on every run, so a failure can be reproduced.
  std::mt19937 rng(7);
  for (int round = 0; round < 40; ++round) {
    Heap h(256, 256);
    std::vector<const RmaNode*> got;
    for (int k = 0; k < 120; ++k) {
      const int w = 1 + static_cast<int>(rng() % 64), ht = 1 + static_cast<int>(rng() % 64);
      const RmaNode* n = rmafpohAllocate(&h.heap, w, ht, RMA_ALLOCATE_OR_FAIL);
      // Refusals are expected here: 120 requests average about 1,056 pixels each, roughly twice
      // the 65,536 the heap has.
      if (!n) continue;
      EXPECT_GE(n->width, w);
      EXPECT_GE(n->height, ht);
      EXPECT_GE(n->x, 0);
      EXPECT_GE(n->y, 0);
      EXPECT_LE(n->x + n->width, 256);
      EXPECT_LE(n->y + n->height, 256);
      // Edges may touch: a node ending at x = 10 and one starting there do not overlap. The
      // granted sizes are compared, since they can exceed the requested ones.
      for (const RmaNode* o : got)
        EXPECT_FALSE(n->x < o->x + o->width && o->x < n->x + n->width && n->y < o->y + o->height &&
                     o->y < n->y + n->height);
      got.push_back(n);
      auto f = h.freeNodes();
      for (size_t i = 1; i < f.size(); ++i) EXPECT_LE(f[i - 1]->sizeKey, f[i]->sizeKey);
      for (const RmaNode* fr : f)
        for (const RmaNode* o : got)
          EXPECT_FALSE(fr->x < o->x + o->width && o->x < fr->x + fr->width && fr->y < o->y + o->height &&
                       o->y < fr->y + fr->height);
    }
    // Guards against a heap that refuses nearly everything, which would pass the checks above
    // without testing them.
    EXPECT_GT(got.size(), 10u);
  }
}

TEST(RmaHeap, NodeBlocksComeAndGo) {
  const unsigned live = NtTestLiveBlocks();
  {
    Heap h(1024, 1024, 3);
    int placed = 0;
    // Sixty 16x16 squares need only 15,360 of 1,048,576 pixels, so the three starting nodes run
    // out long before the space does.
    for (int k = 0; k < 60; ++k) placed += rmafpohAllocate(&h.heap, 16, 16, RMA_ALLOCATE_OR_FAIL) != nullptr;
    EXPECT_EQ(placed, 60);
    EXPECT_NE(h.heap.blocks, nullptr);
  }
  // Compared after the inner scope closes, once the destructor has disabled the heap.
  EXPECT_EQ(NtTestLiveBlocks(), live);
  // A node block that cannot be had: null, and the heap as it was.
  Heap h(64, 64, 1);
  NtTestFailAllocation(1);
  EXPECT_EQ(rmafpohAllocate(&h.heap, 8, 8, RMA_ALLOCATE_OR_FAIL), nullptr);
  NtTestFailAllocation(0);
  auto f = h.freeNodes();
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0]->width, 64);
  EXPECT_EQ(f[0]->height, 64);
}

// With a current context the failed node block stands as GL_OUT_OF_MEMORY.
class RmaHeapInContext : public CurrentContext {};
TEST_F(RmaHeapInContext, ANodeBlockFailureIsOutOfMemory) {
  Heap h(64, 64, 1);
  NtTestFailAllocation(1);
  EXPECT_EQ(rmafpohAllocate(&h.heap, 8, 8, RMA_ALLOCATE_OR_FAIL), nullptr);
  NtTestFailAllocation(0);
  EXPECT_EQ(gc->dispatch.GlCurrentTable->GetError(gc), static_cast<GLenum>(GL_OUT_OF_MEMORY));
  // The same request now succeeds, so the earlier failure left the heap usable.
  EXPECT_NE(rmafpohAllocate(&h.heap, 8, 8, RMA_ALLOCATE_OR_FAIL), nullptr);  // the next block is had
}
}  // namespace
