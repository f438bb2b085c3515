// The executors of the Fast records the optimizer makes of a list's vertex
// runs, as templates over the record's attribute set: listfast.cc makes those
// of the sets without texture coordinates, listfasttex.cc those with. Each
// stores what its record carries straight into the current vertex record,
// runs the vertex stage and moves the cursor on: no inheritance, no
// per-command dispatch. Whole runs go to the run routines, which write every
// packet of the run in one loop.
#pragma once
#include <cstring>
#include <emmintrin.h>
#include "listrec.h"
#include "oglnt/urp/urpcore.h"
#include "oglnt/urp/urpinput.h"
#include "oglnt/urp/urplitrun.h"

// (internal to the two units, each of which makes its own instances)
namespace {
// The attribute groups of a set; in a record they come in the order normal,
// colour, texture coordinates, position.
enum : unsigned { kN = 1, kC = 2, kT = 4 };
// Sets 0..7 in opcode order.
constexpr unsigned kSets[8] = {0, kN, kC, kT, kN | kC, kN | kT, kC | kT, kN | kC | kT};

// Payload bytes of one vertex: each group and the skipped word after it, then
// the position.
constexpr uint32_t fastBytes(unsigned a) {
  return ((a & kN) ? 16 : 0) + ((a & kC) ? 20 : 0) + ((a & kT) ? 12 : 0) + 12;
}
static_assert(fastBytes(kSets[0]) == 12 && fastBytes(kSets[4]) == 48 && fastBytes(kSets[7]) == 60);

// Where a Prim record keeps its vertex count: the word after the first group.
constexpr uint32_t primCountAt(unsigned a) { return (a & kN) ? 12 : (a & kC) ? 16 : (a & kT) ? 8 : 12; }

inline void advance(UrpState& u) {
  UrpAssemblyNode* n = u.currentNode;
  u.currentVertex = n->nextVertex;
  u.currentNode = n->next;
}

// Two floats, then the words z and w.
inline __m128 load2(const uint8_t* p, __m128 zw) {
  return _mm_movelh_ps(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(p))), zw);
}

// The groups of one vertex into the current vertex record. A colour is
// ignored in colour-index mode, as glColor is there: the record's colour
// words hold the index.
template <unsigned A>
inline void load(GlContext* gc, const uint8_t* p) {
  UrpState& u = gc->urp;
  UrpVertex* v = u.currentVertex;
  uint32_t given = 0;
  if constexpr (A & kN) {
    std::memcpy(v->normal, p, 12);
    given |= URP_ATTR_NORMAL;
    p += 16;
  }
  if constexpr (A & kC) {
    if (!(u.flags.pf & URP_PF_INDEX_MODE)) {
      // R, G, B, A as recorded; A, R, G, B x 256 in one multiply.
      const __m128 argb = urpColourWords<4>(p);
      urpStore4(v->color, argb);
      urpStore4(u.currentColor, argb);
      given |= u.masks.colourLaneMask;
      // (the hook adds to the masks itself: ours go in before it)
      if (u.procs.colorProc) {
        urpAddGiven(u.masks, given);
        given = 0;
        u.procs.colorProc(gc);
      }
    }
    p += 20;
  }
  if constexpr (A & kT) {
    urpStore4(v->tex, load2(p, _mm_setr_ps(0.0f, 1.0f, 0.0f, 0.0f)));
    given |= URP_ATTR_TEXCOORD;
    p += 12;
  }
  if (given) urpAddGiven(u.masks, given);
  // x, y, then z and 1 (the word after z read as a double would be outside a packed record's last vertex).
  const __m128 z1 = _mm_unpacklo_ps(_mm_load_ss(reinterpret_cast<const float*>(p) + 2), _mm_set_ss(1.0f));
  urpStore4(v->obj, load2(p, z1));
}

template <unsigned A>
inline void fastVertex(GlContext* gc, const uint8_t* p) {
  UrpState& u = gc->urp;
  load<A>(gc, p);
  u.procs.vertexProc(gc, u.currentVertex->obj);
  advance(u);
}

template <unsigned S>
uint32_t execFast(GlContext* gc, const uint8_t* p) {
  fastVertex<kSets[S]>(gc, p);
  return fastBytes(kSets[S]);
}

// Loads the vertex into its bank without completing a primitive: the core
// functions' packet loses its draw command, the general path sees the
// trigger clear.
template <unsigned S>
uint32_t execNoTrigger(GlContext* gc, const uint8_t* p) {
  UrpState& u = gc->urp;
  load<kSets[S]>(gc, p);
  u.flags.pf2 &= ~(URP_PF2_TRIGGER | URP_PF2_TRANSITIONED);
  u.procs.vertexProc(gc, u.currentVertex->obj);
  if (!(u.flags.pf2 & URP_PF2_TRANSITIONED) && !(u.flags.pf & URP_PF_SLOW_PATH)) *u.pp.lastPacketEnd = 0;
  u.flags.pf2 |= URP_PF2_TRIGGER;
  advance(u);
  return fastBytes(kSets[S]);
}

// A repeated strip vertex: dropped on the board's path, performed where the
// host assembles the primitive.
template <unsigned S>
uint32_t execNop(GlContext* gc, const uint8_t* p) {
  if (gc->urp.flags.pf & URP_PF_SLOW_PATH) fastVertex<kSets[S]>(gc, p);
  return fastBytes(kSets[S]);
}

template <unsigned S>
uint32_t sizeFast(const uint8_t*) {
  return fastBytes(kSets[S]);
}

// Room below the soft limit for n packets of the context's stride; the lit
// and texture runs test none of their own.
inline bool runFits(const UrpPingPong& pp, uint32_t n) {
  const uint64_t end = reinterpret_cast<uintptr_t>(pp.writePos) + uint64_t{4} * n * pp.stride;
  return end < reinterpret_cast<uintptr_t>(pp.softLimit);
}

inline const uint32_t* runOf(const uint8_t* p) { return reinterpret_cast<const uint32_t*>(p); }

// The vertices of a Prim record of groups A as the runs read them
// (urpcore.h's element interface, and the textured lit run's texture
// coordinates), each vertex's groups as load<A> stores them.
template <unsigned A>
struct PrimVertices {
  static constexpr bool colours() { return (A & kC) != 0; }
  GlContext* gc;
  const uint8_t* records;  // the Prim record's first vertex
  uint32_t step;
  __m128 fetch(int32_t j, UrpVertex* v, __m128& obj, const float*& normal) const {
    const uint8_t* r = records + static_cast<uint32_t>(j) * step;
    normal = v->normal;
    if constexpr (A & kN) {
      normal = reinterpret_cast<const float*>(r);
      r += 16;
    }
    __m128 argb = _mm_setzero_ps();
    if constexpr (A & kC) {
      argb = urpColourWords<4>(r);
      r += 20;
    }
    if constexpr (A & kT) r += 12;
    const __m128 z1 = _mm_unpacklo_ps(_mm_load_ss(reinterpret_cast<const float*>(r) + 2), _mm_set_ss(1.0f));
    obj = load2(r, z1);
    return argb;
  }
  void store(UrpVertex* v, __m128 obj, const float* normal) const {
    if constexpr (A & kN) std::memcpy(v->normal, normal, 12);
    urpStore4(v->obj, obj);
  }
  // s, t in lanes 0 and 1.
  __m128 texCoord(int32_t j) const
    requires((A & kT) != 0)
  {
    const uint8_t* r = records + static_cast<uint32_t>(j) * step + ((A & kN) ? 16 : 0) + ((A & kC) ? 20 : 0);
    return _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(r)));
  }
  // The current colour: the last vertex's.
  void done(__m128 argb) const {
    if constexpr (A & kC) urpStore4(gc->urp.currentColor, argb);
  }
};
template <unsigned A>
uint32_t primGiven(const UrpState& u) {
  return ((A & kN) ? uint32_t{URP_ATTR_NORMAL} : 0u) | ((A & kC) ? u.masks.colourLaneMask : 0u) |
         ((A & kT) ? uint32_t{URP_ATTR_TEXCOORD} : 0u);
}

// The vertices of a Prim record through the stage S in this loop
// (urpInlineRun) while its function stays installed; the others through
// fastVertex.
template <unsigned A, UrpInlineStage S>
uint32_t inlinePrim(GlContext* gc, const uint8_t* p, uint32_t n, uint32_t step) {
  UrpState& u = gc->urp;
  const UrpVertexFn stage = u.procs.vertexProc;
  const UrpCoreConsts k = urpCoreConsts(u);
  const PrimVertices<A> vertices{gc, p, step};
  const uint32_t given = primGiven<A>(u);
  const int32_t count = static_cast<int32_t>(n);
  for (int32_t i = 0; i < count; ++i) {
    if (u.procs.vertexProc == stage) {
      i = urpInlineRun<S>(gc, k, i, count, given, vertices);
      if (i == count) break;
    }
    fastVertex<A>(gc, p + static_cast<uint32_t>(i) * step);
  }
  return n * step - 4;
}

// The same through the one-light fast path (urpLitRuns), the colour hook
// done as load<A> does it.
template <unsigned A, UrpLitKind Kind>
uint32_t litPrim(GlContext* gc, const uint8_t* p, uint32_t n, uint32_t step) {
  UrpState& u = gc->urp;
  const UrpVertexFn stage = u.procs.vertexProc;
  const PrimVertices<A> vertices{gc, p, step};
  const uint32_t given = primGiven<A>(u);
  const int32_t count = static_cast<int32_t>(n);
  bool stay = true;
  for (int32_t i = 0; i < count; ++i) {
    if (stay && u.procs.vertexProc == stage) {
      i = urpLitRuns<Kind>(gc, i, count, given, vertices, stay);
      if (i == count) break;
    }
    fastVertex<A>(gc, p + static_cast<uint32_t>(i) * step);
  }
  return n * step - 4;
}

template <unsigned S>
uint32_t execPrim(GlContext* gc, const uint8_t* p) {
  constexpr uint32_t step = fastBytes(kSets[S]) + 4;
  const uint32_t n = dl::getWord(p + primCountAt(kSets[S]));
  if constexpr (S == 5) {
    const UrpState& u = gc->urp;
    constexpr uint32_t kRun = URP_PF3_BLAZING_TEXTURE | URP_PF3_LIST_ACCEPT;
    if ((u.flags.pf3 & kRun) == kRun && gc == &QLgc && runFits(u.pp, n)) {
      urpfntsPersp3BlazingFastSimpleTextureTrivialInSmooth(gc, runOf(p));
      return n * step - 4;
    }
  }
  constexpr unsigned A = kSets[S];
  // The unlit inline-output stages taken into the loop while installed (with
  // texture coordinates, the core function's textured packets).
  const UrpState& u = gc->urp;
  const bool plain = !((A & kC) && (u.procs.colorProc || (u.flags.pf & URP_PF_INDEX_MODE)));
  const UrpInlineStage stage = !plain      ? URP_STAGE_CALL
                               : (A & kT) ? urpInlineTexStageOf(gc, u.procs.vertexProc)
                                          : urpInlineStageOf(gc, u.procs.vertexProc);
  if (stage == URP_STAGE_ORTHO) return inlinePrim<A, URP_STAGE_ORTHO>(gc, p, n, step);
  if (stage == URP_STAGE_PERSP) return inlinePrim<A, URP_STAGE_PERSP>(gc, p, n, step);
  if constexpr (!(A & kT))
    if (stage == URP_STAGE_PERSP_TRIVIAL) return inlinePrim<A, URP_STAGE_PERSP_TRIVIAL>(gc, p, n, step);
  // The one-light fast path taken in the same way (with texture coordinates, textured).
  uint32_t bytes = 0;
  if (!((A & kC) && (u.flags.pf & URP_PF_INDEX_MODE)) &&
      urpWithLitKind<true>(u, [&](auto kind) { bytes = litPrim<A, decltype(kind)::value>(gc, p, n, step); }))
    return bytes;
#pragma GCC unroll 4
  for (uint32_t i = 0; i < n; ++i) fastVertex<kSets[S]>(gc, p + i * step);
  return n * step - 4;
}
template <unsigned S>
uint32_t sizePrim(const uint8_t* p) {
  return dl::getWord(p + primCountAt(kSets[S])) * (fastBytes(kSets[S]) + 4) - 4;
}

}  // namespace

// The executors of set S: the Fast, FastNoTrigger and FastNop records' and the Prim record's, with their sizes.
#define DL_FAST(S, Name)                                                                                    \
  uint32_t __QL_##Name##FastTS(GlContext* gc, const uint8_t* p) { return execFast<S>(gc, p); }              \
  uint32_t __QL_##Name##FastNoTriggerTS(GlContext* gc, const uint8_t* p) { return execNoTrigger<S>(gc, p); } \
  uint32_t __QL_##Name##FastNopTS(GlContext* gc, const uint8_t* p) { return execNop<S>(gc, p); }            \
  uint32_t __QLSize_##Name##Fast(const uint8_t* p) { return sizeFast<S>(p); }                               \
  uint32_t __QL_##Name##FastPrimTS(GlContext* gc, const uint8_t* p) { return execPrim<S>(gc, p); }          \
  uint32_t __QLSize_##Name##FastPrim(const uint8_t* p) { return sizePrim<S>(p); }
// The packed forms of the sets but 0 and 1 have the layout of their Prim forms.
#define DL_PACKED_AS_PRIM(S, Name)                                                                       \
  uint32_t __QL_##Name##FastPrimPackedTS(GlContext* gc, const uint8_t* p) { return execPrim<S>(gc, p); } \
  uint32_t __QLSize_##Name##FastPrimPacked(const uint8_t* p) { return sizePrim<S>(p); }
