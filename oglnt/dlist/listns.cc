// The list name space of a share group (reserved ranges, the bucket table of
// finished lists), list objects and their record blocks, and the commands
// glGenLists, glIsList, glDeleteLists, glNewList, glEndList and glListBase.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include "listrec.h"
#include "oglnt/core/renderinfo.h"

bool __glListOptimizerEnabled = true;

namespace {
// Every context of a share group reads and changes its buckets (lookups move
// a list to the front), its name ranges and the lists' reference counts: one
// lock per share group, kept beside its state. Running a list takes no lock.
struct ListSharedBlock {
  ListSharedState state;
  std::mutex lock;
};
std::mutex& groupLock(ListSharedState* s) { return reinterpret_cast<ListSharedBlock*>(s)->lock; }

GlNameRange* newRange(GlContext* gc, GlNameRange* next, uint32_t first, uint32_t count) {
  auto* r = static_cast<GlNameRange*>(GL_MALLOC(gc, sizeof(GlNameRange)));
  if (r) *r = GlNameRange{next, first, count};
  return r;
}

// Reselects the tables for glNewList and glEndList, with the class taken as
// polygons while it is not yet known.
void reselectTables(GlContext* gc) {
  const bool unset = gc->head.primClass == GL_PRIM_UNSET;
  if (unset) gc->head.primClass = GL_PRIM_POLYGONS;
  _ql_set_proc_ptrs(gc, 1);
  if (unset) gc->head.primClass = GL_PRIM_UNSET;
}

void freeListObject(GlContext* gc, ListObject* list) {
  __glFreeChain(gc, list->firstBlock);
  __ql_FreeList(gc, list);
  __glFree(gc, list);
}
}  // namespace

// ---- Shared state --------------------------------------------------------------
void __glInitListState(GlContext* gc) {
  // The nested-call executors are the static entries 0 and 1 of the table.
  static_assert(LISTOP_CallList == 0 && LISTOP_CallLists == 1);
  gc->fe.mirror.list.base = 0;
  gc->list.shared = nullptr;
  gc->list.openList = nullptr;
  gc->list.writePtr = nullptr;
}

ListSharedState* __glCreateListSharedState(GlContext* gc) {
  void* p = __glCalloc(gc, 1, sizeof(ListSharedBlock));
  if (!p) return nullptr;
  auto* b = new (p) ListSharedBlock{};
  b->state.refCount = 1;
  b->state.texCacheHead = QL_CreateTexCache(gc);  // null: textures stay on the software path
  return &b->state;
}

ListSharedState* __glShareListSharedState(GlContext* gc) {
  if (!gc->list.shared) {
    gc->list.shared = __glCreateListSharedState(gc);
  } else {
    std::lock_guard<std::mutex> hold(groupLock(gc->list.shared));
    ++gc->list.shared->refCount;
  }
  return gc->list.shared;
}

void __glFreeListState(GlContext* gc) {
  for (void*& p : gc->list.optScratch) {
    __glFree(gc, p);
    p = nullptr;
  }
  __glFree(gc, gc->list.spareBuffer);
  gc->list.spareBuffer = nullptr;
  if (ListObject* open = gc->list.openList) {
    freeListObject(gc, open);
    gc->list.openList = nullptr;
    gc->list.writePtr = nullptr;
  }
  ListSharedState* s = gc->list.shared;
  if (!s) return;
  {
    std::lock_guard<std::mutex> hold(groupLock(s));
    if (s->refCount > 1) {
      --s->refCount;
      return;
    }
  }
  // The last context of the group: nobody else can reach the state.
  if (s->buckets) {
    for (unsigned i = 0; i < LIST_HASH_SIZE; ++i) {
      while (ListObject* l = s->buckets[i]) {
        s->buckets[i] = l->next;
        freeListObject(gc, l);
      }
    }
    __glFree(gc, s->buckets);
  }
  __glFreeChain(gc, s->ranges);
  QL_FreeTexCache(gc, s);  // the group's resident textures and their board memory
  auto* b = reinterpret_cast<ListSharedBlock*>(s);
  b->~ListSharedBlock();
  __glFree(gc, b);
  gc->list.shared = nullptr;
}

// ---- Lookup ----------------------------------------------------------------------
namespace {
std::atomic_ref<int32_t> refs(ListObject* l) { return std::atomic_ref<int32_t>(l->refCount); }

// The bucket table, allocated at the first insert; null when it cannot be had.
ListObject** bucketsLocked(GlContext* gc, ListSharedState* s) {
  if (!s->buckets) s->buckets = static_cast<ListObject**>(__glCalloc(gc, LIST_HASH_SIZE, sizeof(ListObject*)));
  return s->buckets;
}

// Enters a list at the front of its bucket, which then holds it.
void linkLocked(ListSharedState* s, ListObject* list) {
  ListObject** head = &s->buckets[list->name % LIST_HASH_SIZE];
  list->next = *head;
  *head = list;
  list->refCount = 1;
}

// Takes the list of a name out of its bucket; the bucket's reference goes with
// it to the caller. Null when no list has the name.
ListObject* unlinkLocked(ListSharedState* s, GLuint name) {
  if (!s->buckets) return nullptr;
  for (ListObject** link = &s->buckets[name % LIST_HASH_SIZE]; *link; link = &(*link)->next) {
    ListObject* l = *link;
    if (l->name != name) continue;
    *link = l->next;
    l->next = nullptr;
    return l;
  }
  return nullptr;
}

// Lets go of lists taken out of their buckets, chained through next; a list
// that a call still runs is freed when that call ends.
void releaseChain(GlContext* gc, ListObject* l) {
  while (l) {
    ListObject* next = l->next;
    __glReleaseList(gc, l);
    l = next;
  }
}
}  // namespace

ListObject* __glLookupList(GlContext* gc, GLuint name) {
  ListSharedState* s = gc->list.shared;
  if (!s) return nullptr;
  std::lock_guard<std::mutex> hold(groupLock(s));
  if (!s->buckets) return nullptr;
  ListObject** head = &s->buckets[name % LIST_HASH_SIZE];
  for (ListObject** link = head; *link; link = &(*link)->next) {
    ListObject* l = *link;
    if (l->name != name) continue;
    if (link != head) {
      *link = l->next;
      l->next = *head;
      *head = l;
    }
    refs(l).fetch_add(1, std::memory_order_relaxed);
    return l;
  }
  return nullptr;
}

void __glReleaseList(GlContext* gc, ListObject* list) {
  if (refs(list).fetch_sub(1, std::memory_order_acq_rel) == 1) freeListObject(gc, list);
}

// ---- Names ------------------------------------------------------------------------
// The name ranges change only under the group's lock.
GLuint __glim_GenListsTS(GlContext* gc, GLsizei range) {
  if (__glRejectInBegin(gc)) return 0;
  if (range < 0) {
    __glSetError(gc, GL_INVALID_VALUE);
    return 0;
  }
  ListSharedState* s = gc->list.shared;
  if (range == 0 || !s) return 0;
  std::lock_guard<std::mutex> hold(groupLock(s));
  if (!s->ranges) {
    s->ranges = newRange(gc, nullptr, 1, static_cast<uint32_t>(range));
    return s->ranges ? 1 : 0;
  }
  // First fit after an existing range; the names never pass 2^32 - 1.
  for (GlNameRange* r = s->ranges; r; r = r->next) {
    const uint64_t c = uint64_t{r->first} + r->count;
    const uint64_t end = c + static_cast<uint64_t>(range);  // one past the last new name
    if (end > 0x100000000ull) break;  // nor after any later range
    GlNameRange* n = r->next;
    if (!n || n->first > end) {
      r->count += static_cast<uint32_t>(range);
      return static_cast<GLuint>(c);
    }
    if (n->first == end) {
      r->count += static_cast<uint32_t>(range) + n->count;
      r->next = n->next;
      __glFree(gc, n);
      return static_cast<GLuint>(c);
    }
  }
  // Otherwise the names below the first range, from 1.
  GlNameRange* h = s->ranges;
  const uint64_t end = 1 + static_cast<uint64_t>(range);
  if (end > h->first) return 0;
  if (end == h->first) {
    h->first = 1, h->count += static_cast<uint32_t>(range);
  } else if (GlNameRange* n = newRange(gc, h, 1, static_cast<uint32_t>(range))) {
    s->ranges = n;
  } else {
    return 0;
  }
  return 1;
}

// Marks one name as used, keeping the chain sorted, disjoint and never
// adjacent; false when the chain cannot take a new range.
bool __glMarkNameUsed(GlContext* gc, GlNameRange*& ranges, GLuint a) {
  GlNameRange* r = ranges;
  if (!r || uint64_t{a} + 1 < r->first) {
    GlNameRange* n = newRange(gc, r, a, 1);
    if (n) ranges = n;
    return n != nullptr;
  }
  while (r->next && uint64_t{r->first} + r->count < a && uint64_t{r->next->first} - 1 <= a) r = r->next;
  const uint64_t e = uint64_t{r->first} + r->count;
  if (r->first <= a && a < e) return true;
  if (uint64_t{a} + 1 == r->first) {
    --r->first, ++r->count;
  } else if (a == e) {
    ++r->count;
    if (GlNameRange* n = r->next; n && uint64_t{n->first} == e + 1) {
      r->count += n->count;
      r->next = n->next;
      __glFree(gc, n);
    }
  } else if (GlNameRange* n = newRange(gc, r->next, a, 1)) {
    r->next = n;
  } else {
    return false;
  }
  return true;
}

GLboolean __glim_IsListTS(GlContext* gc, GLuint name) {
  if (__glRejectInBegin(gc)) return GL_FALSE;
  ListSharedState* s = gc->list.shared;
  if (!s) return GL_FALSE;
  std::lock_guard<std::mutex> hold(groupLock(s));
  for (const GlNameRange* r = s->ranges; r && r->first <= name; r = r->next)
    if (name - r->first < r->count) return GL_TRUE;
  return GL_FALSE;
}

namespace {
// Takes the lists of the reserved names in [lo, hi) out of their buckets onto
// the chain doomed. A range wider than the number of lists walks the lists
// instead of the names.
void unlinkListsIn(ListSharedState* s, uint64_t lo, uint64_t hi, ListObject*& doomed) {
  if (!s->buckets) return;
  const auto take = [&](ListObject* l) {
    l->next = doomed;
    doomed = l;
  };
  if (hi - lo <= LIST_HASH_SIZE) {
    for (uint64_t n = lo; n < hi; ++n)
      if (ListObject* l = unlinkLocked(s, static_cast<GLuint>(n))) take(l);
    return;
  }
  for (unsigned i = 0; i < LIST_HASH_SIZE; ++i) {
    ListObject** link = &s->buckets[i];
    while (ListObject* l = *link) {
      if (l->name >= lo && l->name < hi) {
        *link = l->next;
        take(l);
      } else {
        link = &l->next;
      }
    }
  }
}
}  // namespace

void __glim_DeleteListsTS(GlContext* gc, GLuint list, GLsizei range) {
  if (__glRejectInBegin(gc)) return;
  if (range < 0) return __glSetError(gc, GL_INVALID_VALUE);
  ListSharedState* s = gc->list.shared;
  if (range == 0 || !s) return;
  const uint64_t end = std::min<uint64_t>(uint64_t{list} + static_cast<uint64_t>(range), 0x100000000ull);
  ListObject* doomed = nullptr;
  {
    std::lock_guard<std::mutex> hold(groupLock(s));
    GlNameRange** link = &s->ranges;
    while (GlNameRange* r = *link) {
      const uint64_t f = r->first, e = f + r->count;
      if (f >= end) break;
      if (e <= list) {
        link = &r->next;
        continue;
      }
      const uint64_t lo = std::max<uint64_t>(list, f), hi = std::min(end, e);
      unlinkListsIn(s, lo, hi, doomed);
      if (f < lo) {
        r->count = static_cast<uint32_t>(lo - f);
        if (e > hi) {
          // The rest lies past the deleted names: the walk ends at it.
          GlNameRange* n = newRange(gc, r->next, static_cast<uint32_t>(hi), static_cast<uint32_t>(e - hi));
          if (n) r->next = n;
        }
        link = &r->next;
      } else if (e > hi) {
        r->first = static_cast<uint32_t>(hi);
        r->count = static_cast<uint32_t>(e - hi);
        link = &r->next;
      } else {
        *link = r->next;
        __glFree(gc, r);
      }
    }
  }
  // Freed outside the lock: a list's release may reach the board.
  releaseChain(gc, doomed);
}

void __glim_ListBaseTS(GlContext* gc, GLuint base) {
  if (__glRejectInBegin(gc)) return;
  gc->fe.mirror.list.base = base;
}

// ---- Blocks ---------------------------------------------------------------------------
ListBlock* __glNewItem(GlContext* gc, uint32_t capacity) {
  auto* b = static_cast<ListBlock*>(GL_MALLOC(gc, sizeof(ListBlock) + size_t{capacity}));
  if (b) *b = ListBlock{0, static_cast<int32_t>(capacity), nullptr};
  return b;
}

ListBlock* __glListResize(GlContext* gc, ListBlock* block, uint32_t size, bool exact) {
  const uint32_t capacity = exact ? size : size + sizeof(ListBlock);
  auto* b = static_cast<ListBlock*>(__glRealloc(gc, block, sizeof(ListBlock) + size_t(block->capacity),
                                                sizeof(ListBlock) + size_t{capacity}));
  if (b) b->capacity = static_cast<int32_t>(capacity);
  return b;
}

bool __glMakeNewSpaceInList(GlContext* gc, uint64_t need) {
  ListObject* list = gc->list.openList;
  // A block holds at most what its signed used count can say.
  if (need > 0x7FFFFFFFu - sizeof(ListBlock)) {
    __glSetError(gc, GL_OUT_OF_MEMORY);
    return false;
  }
  ListBlock* b = __glNewItem(gc, std::max<uint32_t>(LIST_BLOCK_SIZE, static_cast<uint32_t>(need)));
  if (!b) return false;
  ListBlock* last = list->firstBlock;
  while (last->next) last = last->next;
  last->next = b;
  list->currentBlock = b;
  gc->list.writePtr = b->data();
  return true;
}

namespace {
// Whether a Begin/End block is still open after the records of b, given
// whether one was open before them. The last block is not walked: nothing
// after it could be joined to it, so its answer is never used.
bool openAfter(const ListBlock* b, bool open) {
  if (!b->next) return open;
  for (const uint8_t* p = b->data(); p < b->data() + b->used; p += dl::recordBytes(p)) {
    const uint32_t op = dl::getWord(p);
    if (op == LISTOP_Begin) open = true;
    else if (op == LISTOP_End) open = false;
  }
  return open;
}

// Joins the blocks from *link to last (inclusive) into one block of exactly
// their records; the nodes' record pointers follow. Returns the joined block,
// or null, and nothing changes, when the memory cannot be had (no error: the
// join only lets the optimizer see a vertex run whole).
ListBlock* joinBlocks(GlContext* gc, ListObject* list, ListBlock** link, ListBlock* last) {
  uint64_t total = 0;
  for (ListBlock* b = *link;; b = b->next) {
    total += static_cast<uint32_t>(b->used);
    if (b == last) break;
  }
  if (total > 0x7FFFFFFFu - sizeof(ListBlock)) return nullptr;
  auto* joined = static_cast<ListBlock*>(GL_MALLOC(nullptr, sizeof(ListBlock) + total));
  if (!joined) return nullptr;
  *joined = ListBlock{static_cast<int32_t>(total), static_cast<int32_t>(total), last->next};
  uint8_t* to = joined->data();
  for (ListBlock* b = *link;;) {
    ListBlock* next = b->next;
    const uint32_t used = static_cast<uint32_t>(b->used);
    std::memcpy(to, b->data(), used);
    const uintptr_t from = reinterpret_cast<uintptr_t>(b->data());
    __qlListRelocate(list, from, from + used, to);
    if (gc->list.writePtr == b->data() + used) gc->list.writePtr = to + used;
    to += used;
    const bool end = b == last;
    __glFree(gc, b);
    if (end) break;
    b = next;
  }
  *link = joined;
  return joined;
}

// A Begin/End block whose records run on into the next list block: the
// blocks it spans become one, so that no vertex run is cut at a block's end.
void joinOpenBlocks(GlContext* gc, ListObject* list) {
  bool open = false;
  for (ListBlock** link = &list->firstBlock; *link;) {
    ListBlock* last = *link;
    open = openAfter(last, open);
    bool spans = false;
    while (open && last->next) {
      last = last->next;
      open = openAfter(last, open);
      spans = true;
    }
    ListBlock* joined = spans ? joinBlocks(gc, list, link, last) : nullptr;
    link = joined ? &joined->next : &last->next;
  }
}
}  // namespace

void __glReclaimListSpace(GlContext* gc) {
  ListObject* list = gc->list.openList;
  joinOpenBlocks(gc, list);
  ListBlock** link = &list->firstBlock;
  while (ListBlock* b = *link) {
    if (b->used == 0 && (b != list->firstBlock || b->next)) {
      // An empty block is dropped, never resized to nothing.
      *link = b->next;
      __glFree(gc, b);
      continue;
    }
    if (b->capacity != b->used) {
      const uintptr_t oldAddr = reinterpret_cast<uintptr_t>(b->data());
      const int32_t used = b->used;
      ListBlock* moved = __glListResize(gc, b, static_cast<uint32_t>(used), true);
      if (moved && moved != b) {
        *link = moved;
        gc->list.writePtr = moved->data() + used;
        __qlListRelocate(list, oldAddr, oldAddr + static_cast<uint32_t>(used), moved->data());
      }
      if (moved) b = moved;
    }
    link = &b->next;
  }
  list->currentBlock = nullptr;
}

// ---- Opening and closing a list ---------------------------------------------------------
void __glim_NewListTS(GlContext* gc, GLuint name, GLenum mode) {
  if (__glRejectInBegin(gc)) return;
  GlListState& s = gc->list;
  if (s.openList) return __glSetError(gc, GL_INVALID_OPERATION);
  if (name == 0) return __glSetError(gc, GL_INVALID_VALUE);
  if (mode != GL_COMPILE && mode != GL_COMPILE_AND_EXECUTE) return __glSetError(gc, GL_INVALID_ENUM);
  if (!s.shared) return __glSetError(gc, GL_OUT_OF_MEMORY);
  s.mode = mode;
  auto* list = static_cast<ListObject*>(__glCalloc(gc, 1, sizeof(ListObject)));
  ListBlock* block = list ? __glNewItem(gc, LIST_BLOCK_SIZE) : nullptr;
  ListBody* body = block ? __ql_NewListTS(gc, name, mode) : nullptr;
  if (!body) {
    __glFree(gc, block);
    __glFree(gc, list);
    return;
  }
  list->name = name;
  list->firstBlock = list->currentBlock = block;
  list->body = body;
  s.openList = list;
  s.writePtr = block->data();
  reselectTables(gc);
  __QL_InsertStartListNodeTS(gc);
}

void __glim_EndListTS(GlContext* gc) {
  GlListState& s = gc->list;
  if (__glInBegin(gc) || !s.openList) return __glSetError(gc, GL_INVALID_OPERATION);
  ListObject* list = s.openList;
  __QL_InsertEndListNodeTS(gc);
  ListSharedState* shared = s.shared;
  bool table;
  {
    // The table first: when it cannot be had the old list stays.
    std::lock_guard<std::mutex> hold(groupLock(shared));
    table = bucketsLocked(gc, shared) != nullptr;
  }
  if (!table) {
    freeListObject(gc, list);
  } else {
    // Shrunk and optimised while only this context can reach it: other
    // threads see the list only once its blocks have stopped moving.
    __glReclaimListSpace(gc);
    ql_cleanup_listTS(gc, list);
    ListObject* old;
    {
      // One step for every other thread: the old list or the new one.
      std::lock_guard<std::mutex> hold(groupLock(shared));
      old = unlinkLocked(shared, list->name);
      linkLocked(shared, list);
      __glMarkNameUsed(gc, shared->ranges, list->name);
    }
    if (old) __glReleaseList(gc, old);
  }
  s.openList = nullptr;
  s.writePtr = nullptr;
  reselectTables(gc);
}

// ---- Error records -----------------------------------------------------------------------
void __gllc_ErrorTS(GlContext* gc, GLenum error) {
  uint8_t* r = __glListReserve(gc, 8);
  if (!r) return;
  dl::putWord(r, LISTOP_Error);
  dl::putWord(r + 4, error);
  __glListCommit(gc, 8);
}

int32_t __glCallLists_size(GLsizei n, GLenum type) {
  if (n < 0) return -GL_INVALID_VALUE;
  int32_t e;
  switch (type) {
    case GL_BYTE:
    case GL_UNSIGNED_BYTE: e = 1; break;
    case GL_SHORT:
    case GL_UNSIGNED_SHORT:
    case GL_2_BYTES: e = 2; break;
    case GL_3_BYTES: e = 3; break;
    case GL_INT:
    case GL_UNSIGNED_INT:
    case GL_FLOAT:
    case GL_4_BYTES: e = 4; break;
    default: return -GL_INVALID_ENUM;
  }
  // Sizes beyond what a record can hold saturate; the compile member refuses them.
  const int64_t bytes = int64_t{n} * e;
  return bytes > 0x7FFFFFF0 ? 0x7FFFFFF0 : static_cast<int32_t>(bytes);
}
