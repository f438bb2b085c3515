// The list name space of a share group: creation, sharing and release.
#include "oglnt/glcontext.h"

void __glInitListState(GlContext* gc) {
  gc->list.shared = nullptr;
  gc->list.openList = nullptr;
  gc->list.writePtr = nullptr;
}

ListSharedState* __glCreateListSharedState(GlContext* gc) {
  auto* s = static_cast<ListSharedState*>(__glCalloc(gc, 1, sizeof(ListSharedState)));
  if (s) s->refCount = 1;
  return s;
}

ListSharedState* __glShareListSharedState(GlContext* gc) {
  if (!gc->list.shared) gc->list.shared = __glCreateListSharedState(gc);
  else ++gc->list.shared->refCount;
  return gc->list.shared;
}

void __ql_FreeList(GlContext*, ListBody*) {}

static void freeListObject(GlContext* gc, ListObject* list) {
  __glFreeChain(gc, list->firstBlock);
  __ql_FreeList(gc, list->body);
  __glFree(gc, list);
}

void __glFreeListState(GlContext* gc) {
  for (void*& p : gc->list.optScratch) {
    __glFree(gc, p);
    p = nullptr;
  }
  ListSharedState* s = gc->list.shared;
  if (!s) return;
  if (s->refCount > 1) {
    --s->refCount;
    return;
  }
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
  __glFree(gc, s);
  gc->list.shared = nullptr;
}
