// Display-list name space, list objects and record blocks.
#pragma once
#include <cstdint>
#include <GL/gl.h>

struct GlContext;
struct ListBody;

constexpr unsigned LIST_HASH_SIZE = 1021;
constexpr unsigned LIST_BLOCK_SIZE = 4088;
constexpr unsigned LIST_RECORD_HEADROOM = 84;

// A range of reserved names; the chain is sorted, disjoint and never adjacent.
struct GlNameRange {
  GlNameRange* next;
  uint32_t first;
  uint32_t count;
};
static_assert(sizeof(GlNameRange) == 12);

struct ListBlock {
  int32_t used;
  int32_t capacity;
  ListBlock* next;
  // capacity data bytes follow
  uint8_t* data() { return reinterpret_cast<uint8_t*>(this + 1); }
};
static_assert(sizeof(ListBlock) == 12);

struct ListObject {
  uint32_t name;
  ListObject* next;
  ListBlock* firstBlock;
  ListBlock* currentBlock;
  ListBody* body;
};

// One list name space, shared by the contexts of a share group.
struct ListSharedState {
  ListObject** buckets;  // LIST_HASH_SIZE heads, allocated at the first insert
  GlNameRange* ranges;
  int32_t refCount;
  void* texCacheHead;  // the share group's texture residency cache
};

// The list-compile region of the context.
struct GlListState {
  ListSharedState* shared;
  ListObject* openList;
  uint8_t* writePtr;
  GLenum mode;
  int32_t callDepth;
  void* optScratch[3];  // the optimizer's scratch buffers
};

ListSharedState* __glCreateListSharedState(GlContext* gc);
ListSharedState* __glShareListSharedState(GlContext* gc);
void __glFreeListState(GlContext* gc);
void __glInitListState(GlContext* gc);
// Frees what a list body owns; the list executor fills this in.
void __ql_FreeList(GlContext* gc, ListBody* body);
