// The rectangle heap: a two-dimensional allocator that places a texture's
// mipmap levels inside the texture's rectangle of board memory. A heap lives
// on its caller's stack for one placement and is then discarded whole.
#pragma once
#include <cstdint>

struct RmaNode {
  int32_t state;  // 0 free, 1 allocated, -1 spare
  int32_t x, y, width, height;
  RmaNode* next;
  RmaNode* prev;
  uint32_t sizeKey;  // width * 65536 + height
  RmaNode* left;
  RmaNode* up;
  RmaNode* right;
  RmaNode* down;
  uint32_t reserved[3];
};
static_assert(sizeof(RmaNode) == 60);

struct RmaHeap {
  int32_t width, height;
  RmaNode freeList;  // sentinel; the list is sorted by ascending size key
  RmaNode usedList;  // sentinel; next is the latest allocation
  RmaNode* spare;
  void* blocks;      // node blocks the heap allocated, linked through their first word
};

// The widest and highest heap whose size keys stay below the sentinel's.
constexpr int32_t RMA_MAX_SIDE = 32767;
constexpr uint32_t RMA_ALLOCATE_OR_FAIL = 0x1;

int rmafbEnableTexHeapFreeList(RmaHeap* heap, int32_t width, int32_t height, RmaNode* nodes, int32_t count);
RmaNode* rmafpohAllocate(RmaHeap* heap, int32_t width, int32_t height, uint32_t flags);
void rmafvDisableHeap(RmaHeap* heap);
RmaNode* rmafpohMakeRoomAnywhere(RmaHeap* heap, int32_t width, int32_t height, uint32_t flags);
int rmafbFreeRightAndBottomSpace(RmaHeap* heap, RmaNode* node, int32_t width, int32_t height, int exact);
RmaNode* rmafpohNewNode(RmaHeap* heap);
void rmafvOhFreeNode(RmaHeap* heap, RmaNode* node);
