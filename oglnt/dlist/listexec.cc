// List execution: list bodies and their nodes, the record commit every writer
// performs, glCallList and glCallLists with their nesting limit and single
// precision, the interpreter, and the release of what a list owns.
#include <algorithm>
#include <cmath>
#include "listrec.h"
#include "oglnt/frontend/glsetters.h"
#include "oglnt/glmath.h"

// ---- Bodies and nodes --------------------------------------------------------
ListBody* __ql_NewListTS(GlContext* gc, GLuint name, GLenum) {
  gc->render.flushProc(gc);
  auto* body = static_cast<ListBody*>(__glCalloc(gc, 1, sizeof(ListBody)));
  if (!body) return nullptr;
  body->name = name;
  body->stateRecordPtr = body->stateRecord;
  body->spareBufferSlot = &gc->list.spareBuffer;
  gc->devProcs.new_list_hook(gc, body);
  return body;
}

ListNode* __ql_NewNodeTS(GlContext* gc, uint32_t kind, ListBody*) {
  auto* n = static_cast<ListNode*>(__glCalloc(gc, 1, sizeof(ListNode)));
  if (!n) return nullptr;
  n->kind = kind;
  n->vertexMask = 0xFFFF;
  n->contextWord = static_cast<uint32_t>(gc->head.primClass);
  return n;
}

void ql_cleanup_listTS(GlContext* gc, ListObject* list) {
  if (ListBody* body = list->body) {
    gc->devProcs.list_cleanup_hook(gc, body, body->tail);
    gc->devProcs.end_list_hook(gc, body);
  }
  if (__glListOptimizerEnabled) urpftsOptimizeDisplayLists(gc, list);
}

// The old block is gone: its addresses are compared as numbers only.
void __qlListRelocate(ListObject* list, uintptr_t oldStart, uintptr_t oldEnd, uint8_t* newStart) {
  const auto move = [&](uint8_t*& p) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    if (p && a >= oldStart && a <= oldEnd) p = newStart + (a - oldStart);
  };
  for (ListNode* n = list->body->head; n; n = n->next) {
    if (n->kind != 1) continue;
    move(n->firstRecord);
    move(n->recordsEnd);
  }
}

// Levels, pixel objects and array snapshots go with their own code; the nodes
// and the body are freed here.
void __ql_FreeListOwned(GlContext* gc, ListBody* body);

void __ql_FreeList(GlContext* gc, ListObject* list) {
  ListBody* body = list->body;
  if (!body) return;
  __ql_FreeListOwned(gc, body);
  for (ListNode* n = body->head; n;) {
    ListNode* next = n->next;
    gc->devProcs.free_node_hook(gc, n);
    __glFree(gc, n);
    n = next;
  }
  __glFree(gc, body);
  list->body = nullptr;
}

// ---- Record commit -------------------------------------------------------------
uint8_t* __glListReserveRoom(GlContext* gc, uint64_t bytes, uint64_t room) {
  if (bytes <= LIST_RECORD_HEADROOM) room = bytes;
  else if (room == 0) room = bytes + LIST_RECORD_HEADROOM;
  ListBlock* b = gc->list.openList->currentBlock;
  if (b && static_cast<uint64_t>(b->capacity - b->used) >= room) return gc->list.writePtr;
  if (!__glMakeNewSpaceInList(gc, std::max(room, bytes + LIST_RECORD_HEADROOM))) return nullptr;
  return gc->list.writePtr;
}

void __glListCommitRecord(GlContext* gc, uint32_t bytes) {
  GlListState& s = gc->list;
  ListObject* list = s.openList;
  ListBlock* b = list->currentBlock;
  uint8_t* record = s.writePtr;
  b->used += static_cast<int32_t>(bytes);
  s.writePtr = b->data() + b->used;
  ListBody* body = list->body;
  if (!body->tail) {
    ListNode* n = __ql_NewNodeTS(gc, 1, body);
    if (!n) {
      // The record cannot be reached by any node: take it back.
      b->used -= static_cast<int32_t>(bytes);
      s.writePtr = record;
      return;
    }
    body->tail = n;
    if (!body->head) body->head = n;
  }
  if (!body->tail->firstRecord) body->tail->firstRecord = record;
  body->tail->recordsEnd = s.writePtr;
  if (b->capacity - b->used < static_cast<int32_t>(LIST_RECORD_HEADROOM))
    __glMakeNewSpaceInList(gc, LIST_RECORD_HEADROOM);
}

// ---- Execution -------------------------------------------------------------------
namespace {
// Pulls the next five cache lines of records ahead of execution.
inline int urpftsPreloadL1Cache(GlContext*, const uint8_t* p, const uint8_t* limit) {
  if (limit <= p + 128) return 0;
  return static_cast<int8_t>(p[0] | p[32] | p[64] | p[96] | p[128]);
}

inline void runRecords(GlContext* gc, const uint8_t*& p, const uint8_t* limit) {
  while (p < limit) {
    urpftsPreloadL1Cache(gc, p, limit);
    for (int k = 0; k < 6 && p < limit; ++k) {
      const uint32_t op = dl::getWord(p);
      p += 4;
      fe::beginCommand(gc);  // each record is a command of its own
      p += __glListExecTable[op](gc, p);
    }
  }
}

// Single precision for the whole of a glCallList or glCallLists.
struct SinglePrecision {
  GlContext* gc;
  explicit SinglePrecision(GlContext* c) : gc(c) {
    gc->list.savedControlWord = _controlfp(0, 0);
    _controlfp(_PC_24, _MCW_PC);
  }
  ~SinglePrecision() { _controlfp(gc->list.savedControlWord, _MCW_PC); }
};
}  // namespace

void __ql_CallList(GlContext* gc, ListObject* list, GLuint) {
  ListBlock* b = list->firstBlock;
  if (!b || !list->body) return;
  for (ListNode* n = list->body->head; n; n = n->next) {
    if (n->firstRecord == n->recordsEnd) continue;
    const uint8_t* p = n->firstRecord;
    const uint8_t* end = b->data() + b->used;
    for (;;) {
      while (p >= end && b->next) {
        b = b->next;
        p = b->data();
        end = p + b->used;
      }
      const uint8_t* limit = b->next ? end : n->recordsEnd;
      runRecords(gc, p, limit);
      if (p == n->recordsEnd || !b->next) break;
    }
  }
}

// The list is held while it runs, so that another thread may delete or
// replace it meanwhile: the last to let go frees it.
void __glDoCallList(GlContext* gc, GLuint name) {
  ListObject* list = __glLookupList(gc, name);
  if (!list) return;
  int32_t& depth = gc->list.callDepth;
  if (++depth <= LIST_MAX_NESTING) __ql_CallList(gc, list, name);
  --depth;
  __glReleaseList(gc, list);
}

void dl::callNames(GlContext* gc, GLsizei n, GLenum type, const void* names) {
  const uint32_t base = gc->fe.mirror.list.base;
  const auto* b = static_cast<const uint8_t*>(names);
  const auto each = [&](auto name) {
    for (GLsizei i = 0; i < n; ++i) __glDoCallList(gc, name(i));
  };
  switch (type) {
    case GL_BYTE: return each([&](GLsizei i) { return base + static_cast<uint32_t>(static_cast<int8_t>(b[i])); });
    case GL_UNSIGNED_BYTE: return each([&](GLsizei i) { return base + b[i]; });
    case GL_SHORT:
      return each([&](GLsizei i) {
        int16_t v;
        std::memcpy(&v, b + 2 * i, 2);
        return base + static_cast<uint32_t>(v);
      });
    case GL_UNSIGNED_SHORT:
      return each([&](GLsizei i) {
        uint16_t v;
        std::memcpy(&v, b + 2 * i, 2);
        return base + v;
      });
    case GL_INT:
    case GL_UNSIGNED_INT: return each([&](GLsizei i) { return base + getWord(b + 4 * i); });
    case GL_FLOAT:
      for (GLsizei i = 0; i < n; ++i) {
        float v;
        std::memcpy(&v, b + 4 * i, 4);
        const float name = v + static_cast<float>(base);
        // A name that is no number calls nothing; the others saturate.
        if (!std::isfinite(name)) continue;
        __glDoCallList(gc, name <= 0.0f ? 0u : name >= 4294967295.0f ? 0xFFFFFFFFu : static_cast<uint32_t>(name));
      }
      return;
    case GL_2_BYTES: return each([&](GLsizei i) { return base + (uint32_t{b[2 * i]} << 8 | b[2 * i + 1]); });
    case GL_3_BYTES:
      return each([&](GLsizei i) {
        const uint8_t* e = b + 3 * i;
        return base + (uint32_t{e[0]} << 16 | uint32_t{e[1]} << 8 | e[2]);
      });
    case GL_4_BYTES:
      return each([&](GLsizei i) {
        const uint8_t* e = b + 4 * i;
        return base + (uint32_t{e[0]} << 24 | uint32_t{e[1]} << 16 | uint32_t{e[2]} << 8 | e[3]);
      });
    default: __glSetError(gc, GL_INVALID_ENUM);
  }
}

void __glim_CallListTS(GlContext* gc, GLuint name) {
  SinglePrecision sp(gc);
  gc->list.callDepth = 0;
  __glDoCallList(gc, name);
}

void __glim_CallListsTS(GlContext* gc, GLsizei n, GLenum type, const GLvoid* names) {
  SinglePrecision sp(gc);
  if (n < 0) return __glSetError(gc, GL_INVALID_VALUE);
  if (n == 0) {
    // Nothing to run, but a type that is none is still an error.
    if (__glCallLists_size(0, type) < 0) __glSetError(gc, GL_INVALID_ENUM);
    return;
  }
  gc->list.callDepth = 0;
  dl::callNames(gc, n, type, names);
}

// ---- The executors of the list machinery -------------------------------------------
uint32_t __glle_CallListTS(GlContext* gc, const uint8_t* p) {
  __glDoCallList(gc, dl::getWord(p));
  return 4;
}
uint32_t __glleSize_CallList(const uint8_t*) { return 4; }

uint32_t __glleSize_CallLists(const uint8_t* p) {
  const int32_t b = __glCallLists_size(static_cast<GLsizei>(dl::getWord(p)), dl::getWord(p + 4));
  return 8 + static_cast<uint32_t>(dl::round4(b > 0 ? static_cast<uint32_t>(b) : 0));
}
uint32_t __glle_CallListsTS(GlContext* gc, const uint8_t* p) {
  dl::callNames(gc, static_cast<GLsizei>(dl::getWord(p)), dl::getWord(p + 4), p + 8);
  return __glleSize_CallLists(p);
}

uint32_t __glle_ErrorTS(GlContext* gc, const uint8_t* p) {
  __glSetError(gc, dl::getWord(p));
  return 4;
}
uint32_t __glleSize_Error(const uint8_t*) { return 4; }

// glIndexub is compiled as glIndexf: nothing writes this record.
uint32_t __glle_IndexubvTS(GlContext*, const uint8_t*) { return 4; }
uint32_t __glleSize_Indexubv(const uint8_t*) { return 4; }

// The section markers are executed by the pipeline, which takes the box for
// its trivial-accept test.
uint32_t __QLSize_StartList(const uint8_t*) { return sizeof(ListSectionBox); }
uint32_t __QLSize_EndList(const uint8_t*) { return 0; }
uint32_t __QL_ListSpacer(GlContext*, const uint8_t* p) { return 4 * dl::getWord(p); }
uint32_t __QLSize_ListSpacer(const uint8_t* p) { return 4 * dl::getWord(p); }

// Pixel maps: map, size m, then m values; the values of a 16-bit map are padded.
uint32_t __glleSize_PixelMapfv(const uint8_t* p) { return 8 + 4 * dl::getWord(p + 4); }
uint32_t __glleSize_PixelMapuiv(const uint8_t* p) { return 8 + 4 * dl::getWord(p + 4); }
uint32_t __glleSize_PixelMapusv(const uint8_t* p) {
  return 8 + static_cast<uint32_t>(dl::round4(2 * uint64_t{dl::getWord(p + 4)}));
}
uint32_t __glle_PixelMapfvTS(GlContext* gc, const uint8_t* p) {
  dl::immed(gc)->PixelMapfv(gc, dl::getWord(p), static_cast<GLsizei>(dl::getWord(p + 4)),
                            reinterpret_cast<const GLfloat*>(p + 8));
  return __glleSize_PixelMapfv(p);
}
uint32_t __glle_PixelMapuivTS(GlContext* gc, const uint8_t* p) {
  dl::immed(gc)->PixelMapuiv(gc, dl::getWord(p), static_cast<GLsizei>(dl::getWord(p + 4)),
                             reinterpret_cast<const GLuint*>(p + 8));
  return __glleSize_PixelMapuiv(p);
}
uint32_t __glle_PixelMapusvTS(GlContext* gc, const uint8_t* p) {
  dl::immed(gc)->PixelMapusv(gc, dl::getWord(p), static_cast<GLsizei>(dl::getWord(p + 4)),
                             reinterpret_cast<const GLushort*>(p + 8));
  return __glleSize_PixelMapusv(p);
}

// n, then n names, then n priorities.
uint32_t __glleSize_PrioritizeTextures(const uint8_t* p) { return 4 + 8 * dl::getWord(p); }
uint32_t __glle_PrioritizeTexturesTS(GlContext* gc, const uint8_t* p) {
  const uint32_t n = dl::getWord(p);
  dl::immed(gc)->PrioritizeTextures(gc, static_cast<GLsizei>(n), reinterpret_cast<const GLuint*>(p + 4),
                                    reinterpret_cast<const GLclampf*>(p + 4 + 4 * n));
  return __glleSize_PrioritizeTextures(p);
}
