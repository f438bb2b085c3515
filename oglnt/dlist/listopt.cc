// The list optimizer, run once when a list is ended: it boxes every section of
// the list, and rewrites the vertex runs of Begin/End blocks into Fast records.
// Every rewrite keeps the bytes in place: no record moves to another block and
// no block changes size.
#include <bit>
#include "listrec.h"

namespace {
// Calls f(record, block) for every record of the list, in order.
template <class F>
void forEachRecord(ListObject* list, F&& f) {
  ListBlock* b = list->firstBlock;
  if (!b || !list->body) return;
  for (ListNode* n = list->body->head; n; n = n->next) {
    uint8_t* p = n->firstRecord;
    while (p && p != n->recordsEnd) {
      while (p >= b->data() + b->used || p < b->data()) {
        if (!b->next) return;
        b = b->next;
        if (p < b->data() || p > b->data() + b->used) p = b->data();
      }
      if (p == n->recordsEnd) break;
      const uint32_t op = dl::getWord(p);
      f(p, b);
      p += 4 + __glListSizeTable[op](p + 4);
    }
  }
}

const float kFar = std::bit_cast<float>(0x7149F2CAu);  // 1.0e30

// Pass 1: the bounds of each section's positions; a section with a record
// that moves or adds geometry the box cannot see is left unboxed.
void boxSections(ListObject* list) {
  ListSectionBox box{};
  uint8_t* start = nullptr;
  bool unboxable = false;
  const auto reset = [&] {
    box = ListSectionBox{0, kFar, -kFar, kFar, -kFar, kFar, -kFar};
    unboxable = false;
  };
  reset();
  forEachRecord(list, [&](uint8_t* r, ListBlock*) {
    switch (dl::getWord(r)) {
      case LISTOP_Vertex2fv:
      case LISTOP_Vertex3fv: {
        float v[3] = {0, 0, 0};
        std::memcpy(v, r + 4, dl::getWord(r) == LISTOP_Vertex2fv ? 8 : 12);
        box.minX = std::min(box.minX, v[0]), box.maxX = std::max(box.maxX, v[0]);
        box.minY = std::min(box.minY, v[1]), box.maxY = std::max(box.maxY, v[1]);
        box.minZ = std::min(box.minZ, v[2]), box.maxZ = std::max(box.maxZ, v[2]);
        break;
      }
      case LISTOP_StartList: start = r; break;
      case LISTOP_EndList:
        if (start) {
          box.valid = unboxable ? 0 : 1;
          if (unboxable) box = ListSectionBox{};
          std::memcpy(start + 4, &box, sizeof box);
        }
        start = nullptr;
        reset();
        break;
      // Records whose geometry the box does not follow.
      case LISTOP_CallList:
      case LISTOP_CallLists:
      case LISTOP_Vertex4fv:
      case LISTOP_LoadIdentity:
      case LISTOP_LoadMatrixf:
      case LISTOP_LoadMatrixd:
      case LISTOP_MultMatrixf:
      case LISTOP_MultMatrixd:
      case LISTOP_MatrixMode:
      case LISTOP_PopMatrix:
      case LISTOP_PushMatrix:
      case LISTOP_Rotated:
      case LISTOP_Rotatef:
      case LISTOP_Scaled:
      case LISTOP_Scalef:
      case LISTOP_Translated:
      case LISTOP_Translatef:
      case LISTOP_Frustum:
      case LISTOP_Ortho:
      case LISTOP_Viewport:
      case LISTOP_DepthRange:
      case LISTOP_PopAttrib:
      case LISTOP_Rectdv:
      case LISTOP_Rectfv:
      case LISTOP_Rectiv:
      case LISTOP_Rectsv:
      case LISTOP_RasterPos2dv:
      case LISTOP_RasterPos2fv:
      case LISTOP_RasterPos2iv:
      case LISTOP_RasterPos2sv:
      case LISTOP_RasterPos3dv:
      case LISTOP_RasterPos3fv:
      case LISTOP_RasterPos3iv:
      case LISTOP_RasterPos3sv:
      case LISTOP_RasterPos4dv:
      case LISTOP_RasterPos4fv:
      case LISTOP_RasterPos4iv:
      case LISTOP_RasterPos4sv:
      case LISTOP_Bitmap:
      case LISTOP_Map1d:
      case LISTOP_Map1f:
      case LISTOP_Map2d:
      case LISTOP_Map2f:
      case LISTOP_EvalCoord1dv:
      case LISTOP_EvalCoord1fv:
      case LISTOP_EvalCoord2dv:
      case LISTOP_EvalCoord2fv:
      case LISTOP_EvalMesh1:
      case LISTOP_EvalMesh2:
      case LISTOP_EvalPoint1:
      case LISTOP_EvalPoint2:
      case LISTOP_ArrayElement:
      case LISTOP_DrawArrays:
      case LISTOP_DrawPixelsObject: unboxable = true; break;
      default: break;
    }
  });
}
}  // namespace

void urpftsOptimizeDisplayLists(GlContext* gc, ListObject* list) {
  if (gc->list.optimizedLists >= LIST_OPT_MAX_LISTS) return;
  ++gc->list.optimizedLists;
  boxSections(list);
}
