// The rectangle heap. Free rectangles are kept sorted by width, then height,
// so the first fit is the narrowest rectangle that fits and, among those, the
// lowest. An allocation cuts its rectangle at the top-left corner and leaves
// at most two free pieces, right and below.
#include "oglnt/core/rmaheap.h"

#include <windows.h>
#include "oglnt/glmem.h"

namespace {
// With 4-byte pointers a block holds one link word and 66 nodes of 60 bytes, 4 + 3960 = 3964
// bytes.
constexpr int kNodesPerBlock = 66;
constexpr size_t kBlockBytes = 4000;
static_assert(sizeof(void*) + kNodesPerBlock * sizeof(RmaNode) <= kBlockBytes);
// Above the largest real key: 32767 x 32767 gives 0x7FFF7FFF.
constexpr uint32_t kSentinelKey = 0x7FFFFFFF;

// Width fills the high half, so comparing keys compares widths first and heights only on a tie: 64
// x 32 gives 0x00400020.
uint32_t keyOf(int32_t width, int32_t height) {
  return static_cast<uint32_t>(width) * 65536u + static_cast<uint32_t>(height);
}
void unlink(RmaNode* n) {
  n->prev->next = n->next;
  n->next->prev = n->prev;
}
void insertBefore(RmaNode* at, RmaNode* n) {
  n->next = at;
  n->prev = at->prev;
  at->prev->next = n;
  at->prev = n;
}
// Into the free list before the first node whose key is at least its own.
void insertFree(RmaHeap* heap, RmaNode* n) {
  RmaNode* at = heap->freeList.next;
  while (at != &heap->freeList && at->sizeKey < n->sizeKey) at = at->next;
  insertBefore(at, n);
}
}  // namespace

// Only the spare link of the returned node has been used; the caller fills in the other fields.
RmaNode* rmafpohNewNode(RmaHeap* heap) {
  if (!heap->spare) {
    void* block = __qlMalloc(kBlockBytes);  // records GL_OUT_OF_MEMORY on a failure
    if (!block) return nullptr;
    *static_cast<void**>(block) = heap->blocks;
    heap->blocks = block;
    auto* nodes = reinterpret_cast<RmaNode*>(static_cast<uint8_t*>(block) + sizeof(void*));
    for (int k = 0; k < kNodesPerBlock; ++k) nodes[k].next = k + 1 < kNodesPerBlock ? &nodes[k + 1] : nullptr;
    heap->spare = nodes;
  }
  RmaNode* n = heap->spare;
  heap->spare = n->next;
  return n;
}

// The node must already be off the free and used lists, because its next link is overwritten
// without unlinking it.
void rmafvOhFreeNode(RmaHeap* heap, RmaNode* node) {
  if (!node) return;
  node->state = -1;
  node->next = heap->spare;
  heap->spare = node;
}

// The caller's nodes serve first and stay the caller's; with a count of 0 the first request
// allocates a block. The lists are set up before the size check, so rmafvDisableHeap also works
// after a failure.
int rmafbEnableTexHeapFreeList(RmaHeap* heap, int32_t width, int32_t height, RmaNode* nodes, int32_t count) {
  heap->spare = count > 0 ? nodes : nullptr;
  for (int32_t k = 0; k < count; ++k) nodes[k].next = k + 1 < count ? &nodes[k + 1] : nullptr;
  heap->blocks = nullptr;
  RmaNode* const sentinel = &heap->freeList;
  sentinel->state = 0;
  sentinel->width = sentinel->height = static_cast<int32_t>(kSentinelKey);
  sentinel->sizeKey = kSentinelKey;
  sentinel->next = sentinel->prev = sentinel;
  heap->usedList.state = 1;
  heap->usedList.next = heap->usedList.prev = &heap->usedList;
  heap->width = width, heap->height = height;
  // Wider or higher heaps would give keys at or past the sentinel's.
  if (width < 0 || height < 0 || width > RMA_MAX_SIDE || height > RMA_MAX_SIDE) return 0;
  RmaNode* n = rmafpohNewNode(heap);
  if (!n) return 0;
  n->state = 0;
  n->x = n->y = 0;
  n->width = width, n->height = height;
  n->sizeKey = keyOf(width, height);
  n->left = n->up = n->right = n->down = sentinel;
  insertBefore(sentinel, n);
  return 1;
}

// The node returned is still in the free list. The key search settles the width only: for 32 x 64
// (0x00200040) a free 64 x 16 (0x00400010) passes it but is too low, so the second loop goes on by
// height.
RmaNode* rmafpohMakeRoomAnywhere(RmaHeap* heap, int32_t width, int32_t height, uint32_t flags) {
  if (width < 0 || height < 0 || width > heap->width || height > heap->height) return nullptr;
  if (!(flags & RMA_ALLOCATE_OR_FAIL)) return nullptr;  // giving up allocations to make room is not done
  const uint32_t key = keyOf(width, height);
  RmaNode* n = heap->freeList.next;
  while (n != &heap->freeList && n->sizeKey < key) n = n->next;
  while (n != &heap->freeList && n->height < height) n = n->next;
  if (n == &heap->freeList) return nullptr;
  return rmafbFreeRightAndBottomSpace(heap, n, width, height, 0) ? n : nullptr;
}

int rmafbFreeRightAndBottomSpace(RmaHeap* heap, RmaNode* node, int32_t w, int32_t h, int exact) {
  const int32_t W = node->width, H = node->height;
  // R and B are the leftover width and height. Unless exact, a leftover below 4 stays in the node,
  // so an allocation can be up to 3 larger each way. The larger leftover gets the full side: 32 x
  // 32 cut from 64 x 64 leaves 64 x 32 below and 32 x 32 to the right.
  const int32_t R = W - w, B = H - h;
  const int32_t keep = exact ? 1 : 4;
  const bool bottomFull = B >= R;
  // Both nodes are obtained before the rectangle is touched, so a failure leaves it whole.
  RmaNode* right = R >= keep ? rmafpohNewNode(heap) : nullptr;
  if (R >= keep && !right) return 0;
  RmaNode* bottom = nullptr;
  if (B >= keep) {
    bottom = rmafpohNewNode(heap);
    if (!bottom) {
      rmafvOhFreeNode(heap, right);
      return 0;
    }
  }
  RmaNode* const oldRight = node->right;
  RmaNode* const oldDown = node->down;
  RmaNode* const oldUp = node->up;
  if (bottom) {
    bottom->state = 0;
    bottom->x = node->x, bottom->y = node->y + h;
    bottom->width = bottomFull ? W : w, bottom->height = B;
    bottom->sizeKey = keyOf(bottom->width, bottom->height);
    bottom->up = node;
    bottom->left = node->left, bottom->right = oldRight, bottom->down = oldDown;
    insertFree(heap, bottom);
    node->height = h;
  }
  if (right) {
    right->state = 0;
    right->x = node->x + w, right->y = node->y;
    // With a full-width bottom piece, node->height has already been cut to h above.
    right->width = R, right->height = bottomFull ? node->height : H;
    right->sizeKey = keyOf(right->width, right->height);
    right->left = node;
    right->up = oldUp, right->right = oldRight, right->down = oldDown;
    insertFree(heap, right);
    node->width = w;
  }
  if (bottom) node->down = bottom;
  if (right) node->right = right;
  if (bottom && right) {
    if (right->height == node->height) right->down = bottom;
    if (bottom->width == node->width) bottom->right = right;
  }
  // The new key may be out of order in the free list, so the caller must unlink the node next.
  node->sizeKey = keyOf(node->width, node->height);
  return 1;
}

RmaNode* rmafpohAllocate(RmaHeap* heap, int32_t width, int32_t height, uint32_t flags) {
  RmaNode* n = rmafpohMakeRoomAnywhere(heap, width, height, flags);
  if (!n) return nullptr;
  unlink(n);
  n->state = 1;
  insertBefore(heap->usedList.next, n);
  return n;
}

// Every node from a block dies here, returned allocations included; the lists are not reset, so
// the heap must be enabled again before reuse.
void rmafvDisableHeap(RmaHeap* heap) {
  for (void* b = heap->blocks; b;) {
    void* next = *static_cast<void**>(b);
    LocalFree(b);
    b = next;
  }
  heap->blocks = nullptr;
  heap->spare = nullptr;
}
