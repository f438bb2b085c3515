// The executors of the Fast and Prim records of the sets without texture
// coordinates, and the packed forms of positions and normals.
#include "listfast.h"

DL_FAST(0, Vertex)
DL_FAST(1, NormalVertex)
DL_FAST(2, ColorVertex)
DL_FAST(4, NormalColorVertex)

namespace {
uint32_t sizePacked(const uint8_t* p, uint32_t each) { return 4 + each * dl::getWord(p); }
}  // namespace

// Packed positions: the count, then x, y, z of each vertex. On the static
// context an unlit line strip goes to its run routine, which tests the room
// itself.
uint32_t __QL_VertexFastPrimPackedTS(GlContext* gc, const uint8_t* p) {
  UrpState& u = gc->urp;
  const uint32_t n = dl::getWord(p);
  if (u.procs.vertexProc == urpfntsPersp3FastLineStrips && gc == &QLgc) {
    if ((u.flags.pf3 & URP_PF3_LIST_ACCEPT) && u.depthFromW.depthOffset == 0.0f)
      urpfntsPersp3BlazingLineStripsTrivialIn(gc, runOf(p));
    else
      urpfntsPersp3BlazingLineStrips(gc, runOf(p));
    return 4 + 12 * n;
  }
  const uint8_t* v = p + 4;
#pragma GCC unroll 4
  for (uint32_t i = 0; i < n; ++i) fastVertex<0>(gc, v + 12 * i);
  return 4 + 12 * n;
}
uint32_t __QLSize_VertexFastPrimPacked(const uint8_t* p) { return sizePacked(p, 12); }

// Packed normal and position pairs: the count, then six words a vertex. On the
// static context geometry lit by one directional light goes to the lit run.
uint32_t __QL_NormalVertexFastPrimPackedTS(GlContext* gc, const uint8_t* p) {
  UrpState& u = gc->urp;
  const uint32_t n = dl::getWord(p);
  if (u.procs.vertexProc == urpfntsPersp3FastSimpleLightTrivialInSmooth && gc == &QLgc && !u.lit.normalize &&
      !u.flatBankOffset && runFits(u.pp, n)) {
    urpfntsPersp3BlazingFastSimpleLightTrivialInSmooth(gc, runOf(p));
    return 4 + 24 * n;
  }
  const uint8_t* v = p + 4;
  for (uint32_t i = 0; i < n; ++i) {
    std::memcpy(u.currentVertex->normal, v + 24 * i, 12);
    u.masks.given |= URP_ATTR_NORMAL;
    fastVertex<0>(gc, v + 24 * i + 12);
  }
  return 4 + 24 * n;
}
uint32_t __QLSize_NormalVertexFastPrimPacked(const uint8_t* p) { return sizePacked(p, 24); }

DL_PACKED_AS_PRIM(2, ColorVertex)
DL_PACKED_AS_PRIM(4, NormalColorVertex)

// A spacer of B bytes, its count word included.
uint32_t __QL_NopPrimTS(GlContext*, const uint8_t* p) { return dl::getWord(p); }
uint32_t __QLSize_NopPrim(const uint8_t* p) { return dl::getWord(p); }
