// The Fast records the optimizer makes of a list's vertex runs: each carries
// a vertex with its normal, colour and texture coordinate, and the Prim forms
// carry a run of them.
#include "listrec.h"
#include "oglnt/urp/urpinput.h"

namespace {
enum : unsigned { kN = 1, kC = 2, kT = 4 };
// The Fast kinds 0..7 in opcode order: which attributes each carries.
constexpr unsigned kKinds[8] = {0, kN, kC, kT, kN | kC, kN | kT, kC | kT, kN | kC | kT};

// Payload bytes of a Fast record: each attribute and the inner opcode word
// after it, then the position.
constexpr uint32_t fastBytes(unsigned a) {
  return ((a & kN) ? 16 : 0) + ((a & kC) ? 20 : 0) + ((a & kT) ? 12 : 0) + 12;
}

template <unsigned A>
inline void fastVertex(GlContext* gc, const uint8_t* p) {
  if constexpr (A & kN) __QL_Normal3fvTS(gc, reinterpret_cast<const GLfloat*>(p)), p += 16;
  if constexpr (A & kC) __QL_Color4fvTS(gc, reinterpret_cast<const GLfloat*>(p)), p += 20;
  if constexpr (A & kT) __QL_TexCoord2fvTS(gc, reinterpret_cast<const GLfloat*>(p)), p += 12;
  __QL_Vertex3fvTS(gc, reinterpret_cast<const GLfloat*>(p));
}

// A Fast record, and the NoTrigger and Nop forms, which this pipeline performs
// as their Fast form: it has no load without a draw, and performing a repeated
// strip vertex draws what the unoptimized list draws.
template <unsigned K>
uint32_t execFast(GlContext* gc, const uint8_t* p) {
  fastVertex<kKinds[K]>(gc, p);
  return fastBytes(kKinds[K]);
}
template <unsigned K>
uint32_t sizeFast(const uint8_t*) {
  return fastBytes(kKinds[K]);
}

// Where a Prim record keeps its vertex count: the first inner word.
constexpr uint32_t primCountAt(unsigned a) {
  return (a & kN) ? 12 : (a & kC) ? 16 : (a & kT) ? 8 : 12;
}
template <unsigned K>
uint32_t sizePrim(const uint8_t* p) {
  return dl::getWord(p + primCountAt(kKinds[K])) * (fastBytes(kKinds[K]) + 4) - 4;
}
template <unsigned K>
uint32_t execPrim(GlContext* gc, const uint8_t* p) {
  constexpr uint32_t step = fastBytes(kKinds[K]) + 4;
  const uint32_t n = dl::getWord(p + primCountAt(kKinds[K]));
  for (uint32_t i = 0; i < n; ++i) fastVertex<kKinds[K]>(gc, p + i * step);
  return n * step - 4;
}

// Packed runs: the count, then the positions (or normal and position pairs).
uint32_t sizePacked(const uint8_t* p, uint32_t each) { return 4 + each * dl::getWord(p); }
}  // namespace

#define DL_FAST(K, Name)                                                                        \
  uint32_t __QL_##Name##FastTS(GlContext* gc, const uint8_t* p) { return execFast<K>(gc, p); } \
  uint32_t __QL_##Name##FastNoTriggerTS(GlContext* gc, const uint8_t* p) { return execFast<K>(gc, p); } \
  uint32_t __QL_##Name##FastNopTS(GlContext* gc, const uint8_t* p) { return execFast<K>(gc, p); } \
  uint32_t __QLSize_##Name##Fast(const uint8_t* p) { return sizeFast<K>(p); }                  \
  uint32_t __QL_##Name##FastPrimTS(GlContext* gc, const uint8_t* p) { return execPrim<K>(gc, p); } \
  uint32_t __QLSize_##Name##FastPrim(const uint8_t* p) { return sizePrim<K>(p); }
DL_FAST(0, Vertex)
DL_FAST(1, NormalVertex)
DL_FAST(2, ColorVertex)
DL_FAST(3, TexCoordVertex)
DL_FAST(4, NormalColorVertex)
DL_FAST(5, NormalTexCoordVertex)
DL_FAST(6, ColorTexCoordVertex)
DL_FAST(7, NormalColorTexCoordVertex)
#undef DL_FAST

uint32_t __QL_VertexFastPrimPackedTS(GlContext* gc, const uint8_t* p) {
  const uint32_t n = dl::getWord(p);
  const auto* v = reinterpret_cast<const GLfloat*>(p + 4);
  for (uint32_t i = 0; i < n; ++i) __QL_Vertex3fvTS(gc, v + 3 * i);
  return 4 + 12 * n;
}
uint32_t __QLSize_VertexFastPrimPacked(const uint8_t* p) { return sizePacked(p, 12); }
uint32_t __QL_NormalVertexFastPrimPackedTS(GlContext* gc, const uint8_t* p) {
  const uint32_t n = dl::getWord(p);
  const auto* v = reinterpret_cast<const GLfloat*>(p + 4);
  for (uint32_t i = 0; i < n; ++i) {
    __QL_Normal3fvTS(gc, v + 6 * i);
    __QL_Vertex3fvTS(gc, v + 6 * i + 3);
  }
  return 4 + 24 * n;
}
uint32_t __QLSize_NormalVertexFastPrimPacked(const uint8_t* p) { return sizePacked(p, 24); }

// The packed forms of the other kinds are never written; they have the layout
// of their Prim forms.
#define DL_PACKED_AS_PRIM(K, Name)                                                                       \
  uint32_t __QL_##Name##FastPrimPackedTS(GlContext* gc, const uint8_t* p) { return execPrim<K>(gc, p); } \
  uint32_t __QLSize_##Name##FastPrimPacked(const uint8_t* p) { return sizePrim<K>(p); }
DL_PACKED_AS_PRIM(2, ColorVertex)
DL_PACKED_AS_PRIM(3, TexCoordVertex)
DL_PACKED_AS_PRIM(4, NormalColorVertex)
DL_PACKED_AS_PRIM(5, NormalTexCoordVertex)
DL_PACKED_AS_PRIM(6, ColorTexCoordVertex)
DL_PACKED_AS_PRIM(7, NormalColorTexCoordVertex)
#undef DL_PACKED_AS_PRIM
