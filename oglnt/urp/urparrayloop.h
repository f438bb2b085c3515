// The array engines' shared parts: how elements are reached and converted,
// and the optimised loop of one all-float combination, which urparrayopt.cc
// instantiates for the unlit stages and urparraylit.cc for the one-light fast
// path.
#pragma once
#include <array>
#include <cstring>
#include <limits>
#include <type_traits>
#include <emmintrin.h>

#include "oglnt/glcontext.h"
#include "oglnt/urp/urparray.h"
#include "oglnt/urp/urpconvert.h"
#include "oglnt/urp/urpcore.h"
#include "oglnt/urp/urpinput.h"

namespace urparr {
using namespace urpconv;

template <class T>
inline T load(const uint8_t* p, int k) {
  T v;
  std::memcpy(&v, p + k * sizeof(T), sizeof v);
  return v;
}

inline const uint8_t* element(const UrpArrayDesc& d, int64_t e) { return d.pointer + e * d.step; }

// The vertex stage, then the cursor moves along the assembly graph. A positive
// w other than 1 is divided through, as the immediate commands do.
inline void issueVertex(GlContext* gc, UrpVertex* cv, bool four) {
  UrpState& u = gc->urp;
  float* o = cv->obj;
  if (four && o[3] != 1.0f && o[3] > 0.0f && o[3] < std::numeric_limits<float>::infinity()) {
    const double r = 1.0 / o[3];
    o[0] = static_cast<float>(o[0] * r), o[1] = static_cast<float>(o[1] * r), o[2] = static_cast<float>(o[2] * r);
    o[3] = 1.0f;
  }
  (four ? u.procs.vertex4Proc : u.procs.vertexProc)(gc, o);
  UrpAssemblyNode* n = u.currentNode;
  u.currentVertex = n->nextVertex;
  u.currentNode = n->next;
}

// The element numbers of a draw: consecutive from first, or read from an
// index list of bytes, shorts or ints.
struct NoIndex {
  using Type = void;
};
template <class T>
struct IndexOf {
  using Type = T;
};

// Three floats and a fourth word: (p[0], p[1], p[2], w), without reading past p[2].
inline __m128 load3(const uint8_t* p, __m128 w) {
  const __m128 xy = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(p)));
  const __m128 z = _mm_load_ss(reinterpret_cast<const float*>(p) + 2);
  return _mm_movelh_ps(xy, _mm_unpacklo_ps(z, w));
}

// Consecutive elements, or the index list's element i.
template <class Index>
inline int64_t elementOf(const void* indices, int32_t i) {
  using I = typename Index::Type;
  if constexpr (std::is_void_v<I>) {
    return 0;
  } else {
    I ix;
    std::memcpy(&ix, static_cast<const uint8_t*>(indices) + static_cast<int64_t>(i) * sizeof(I), sizeof ix);
    return static_cast<int64_t>(ix);
  }
}

// A draw's elements as the runs read them (urpcore.h's element interface):
// colours of C float components (0: none), normals (Normal), three-float
// positions; numbered from the index list, or consecutive, element from
// reached from the pointers given. OneStep: the colours, normals and positions
// share their step, and each element's are reached from its colour's, at
// fixed distances.
template <class Index, int C, bool Normal, bool OneStep = false>
struct ArrayElements {
  static_assert(!OneStep || (C && Normal));
  static constexpr bool indexed = !std::is_void_v<typename Index::Type>;
  static constexpr bool colours() { return C != 0; }
  // (the loops of byte and int indexes leave the positional light to the
  // per-vertex function, which keeps their units' size down)
  static constexpr bool pointRuns() { return !indexed || std::is_same_v<typename Index::Type, GLushort>; }
  const void* indices;
  const uint8_t *c, *n, *v;  // element 0 (indexed) or from (consecutive)
  int64_t from;
  int32_t cStep, nStep, vStep;
  __m128 one;
  __m128 fetch(int32_t j, UrpVertex* cv, __m128& obj, const float*& normal) const {
    const int64_t e = indexed ? elementOf<Index>(indices, j) : j - from;
    const uint8_t* const ce = C ? c + e * cStep : nullptr;
    normal = Normal ? reinterpret_cast<const float*>(OneStep ? ce + (n - c) : n + e * nStep) : cv->normal;
    obj = load3(OneStep ? ce + (v - c) : v + e * vStep, one);
    if constexpr (C == 0) return _mm_setzero_ps();
    else return urpColourWords<C>(ce);
  }
  void store(UrpVertex* cv, __m128 obj, const float* normal) const {
    if (Normal) std::memcpy(cv->normal, normal, 3 * sizeof(float));
    urpStore4(cv->obj, obj);
  }
  void done(__m128) const {}
};
// The same with texture coordinates of two floats (t, tStep; element 0 or
// from as the others), which the textured lit run reads.
template <class Index, int C, bool Normal>
struct TexArrayElements : ArrayElements<Index, C, Normal> {
  const uint8_t* t;
  int32_t tStep;
  static constexpr bool pointRuns() { return false; }
  // s, t in lanes 0 and 1.
  __m128 texCoord(int32_t j) const {
    const int64_t e = this->indexed ? elementOf<Index>(this->indices, j) : j - this->from;
    return _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(t + e * tStep)));
  }
};
// The pointers of consecutive elements moved on from element i to element j.
template <class Index, int C, bool Normal, bool Tex = false>
inline void advance(int32_t i, int32_t j, const uint8_t*& c, const uint8_t*& n, const uint8_t*& v, int32_t cStep,
                    int32_t nStep, int32_t vStep, const uint8_t** t = nullptr, int32_t tStep = 0) {
  if constexpr (std::is_void_v<typename Index::Type>) {
    if (Tex) *t += static_cast<int64_t>(j - i) * tStep;
    if (C) c += static_cast<int64_t>(j - i) * cStep;
    if (Normal) n += static_cast<int64_t>(j - i) * nStep;
    v += static_cast<int64_t>(j - i) * vStep;
  }
}

// What every element of the arrays gives its record: the other records lose
// it (pending in their lanes) as each element is stored, as after glTexCoord
// and the rest.
template <bool Tex, int C, bool Normal>
inline uint32_t arraysGive(const UrpState& u) {
  return (C ? u.masks.colourLaneMask : 0u) | (Tex ? uint32_t{URP_ATTR_TEXCOORD} : 0u) |
         (Normal ? uint32_t{URP_ATTR_NORMAL} : 0u);
}

// The elements from i on through the stage S in the engine's loop
// (urpInlineRun), each element into the current record as the optimised loop
// stores it; the texture coordinates t only where Tex.
template <class Index, bool Tex, int C, bool Normal, UrpInlineStage S>
int32_t inlineRun(GlContext* gc, const UrpCoreConsts& k, int32_t i, int32_t count, const void* indices,
                  const uint8_t*& t, const uint8_t*& c, const uint8_t*& n, const uint8_t*& v, int32_t tStep,
                  int32_t cStep, int32_t nStep, int32_t vStep) {
  const ArrayElements<Index, C, Normal> plain{indices, c, n, v, i, cStep, nStep, vStep, _mm_set_ss(1.0f)};
  const uint32_t given = arraysGive<Tex, C, Normal>(gc->urp);
  int32_t j;
  if constexpr (Tex) {
    TexArrayElements<Index, C, Normal> elements{plain, t, tStep};
    j = urpInlineRun<S>(gc, k, i, count, given, elements);
  } else {
    auto elements = plain;
    j = urpInlineRun<S>(gc, k, i, count, given, elements);
  }
  advance<Index, C, Normal, Tex>(i, j, c, n, v, cStep, nStep, vStep, &t, tStep);
  return j;
}

// The elements from i on through the one-light fast path in the engine's loop
// (urparraylit.h); the texture coordinates t only where Tex.
template <class Index, bool Tex, int C, bool Normal, UrpLitKind Kind, bool OneStep = false>
int32_t litRun(GlContext* gc, int32_t i, int32_t count, const void* indices, const uint8_t*& t, const uint8_t*& c,
               const uint8_t*& n, const uint8_t*& v, int32_t tStep, int32_t cStep, int32_t nStep, int32_t vStep,
               bool& stay);

// The optimised loop of one all-float combination: texture coordinates of
// size 2, colour of C components (0: none), normals, vertices of size 3; the
// elements consecutive or from an index list. What cannot change inside a
// draw (the colour-material hook, the colour mode, the steps) is read once.
// With a stage S other than URP_STAGE_CALL the loop does the stage's work itself for
// every vertex while its function (installed) stays installed and the vertex
// takes its straight way, and calls the installed function otherwise.
template <class Index, bool Tex, int C, bool Normal, UrpInlineStage S = URP_STAGE_CALL>
void optimizedLoop(GlContext* gc, int32_t first, int32_t count, const void* indices, UrpVertexFn installed) {
  constexpr bool indexed = !std::is_void_v<typename Index::Type>;
  UrpState& u = gc->urp;
  const UrpClientArrays& a = u.arrays.live;
  const bool colour = C && !(u.flags.pf & URP_PF_INDEX_MODE);
  const UrpGcFn hook = u.procs.colorProc;
  const uint32_t given = arraysGive<Tex, C, Normal>(u);
  const int64_t base = indexed ? 0 : first;
  const uint8_t* t = Tex ? element(a.tex, base) : nullptr;
  const uint8_t* c = C ? element(a.color, base) : nullptr;
  const uint8_t* n = Normal ? element(a.normal, base) : nullptr;
  const uint8_t* v = element(a.vertex, base);
  const int32_t tStep = a.tex.step, cStep = a.color.step, nStep = a.normal.step, vStep = a.vertex.step;
  const __m128 one = _mm_set_ss(1.0f);
  const UrpCoreConsts k = S != URP_STAGE_CALL && S < URP_STAGE_LIT ? urpCoreConsts(u) : UrpCoreConsts{};
  bool lit = S == URP_STAGE_LIT;
  for (int32_t i = 0; i < count; ++i) {
    if constexpr (S == URP_STAGE_LIT) {
      if (lit && urpWithLitKind(u, [&](auto kind) {
            constexpr bool sharable = !Tex && C != 0 && Normal;
            constexpr UrpLitKind K = decltype(kind)::value;
            i = sharable && cStep == nStep && nStep == vStep
                    ? litRun<Index, Tex, C, Normal, K, sharable>(gc, i, count, indices, t, c, n, v, tStep, cStep, nStep, vStep, lit)
                    : litRun<Index, Tex, C, Normal, K>(gc, i, count, indices, t, c, n, v, tStep, cStep, nStep, vStep, lit);
          }) && i == count)
        break;
    } else if constexpr (S != URP_STAGE_CALL) {
      if (u.procs.vertexProc == installed) {
        i = inlineRun<Index, Tex, C, Normal, S>(gc, k, i, count, indices, t, c, n, v, tStep, cStep, nStep, vStep);
        if (i == count) break;
      }
    }
    const int64_t e = elementOf<Index>(indices, i);
    const uint8_t* const te = indexed && Tex ? t + e * tStep : t;
    const uint8_t* const ce = indexed && C ? c + e * cStep : c;
    const uint8_t* const ne = indexed && Normal ? n + e * nStep : n;
    const uint8_t* const ve = indexed ? v + e * vStep : v;
    UrpVertex* cv = u.currentVertex;
    if (Normal) std::memcpy(cv->normal, ne, 3 * sizeof(float));
    if (Tex) {
      const __m128 st = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(te)));
      urpStore4(cv->tex, _mm_movelh_ps(st, _mm_unpacklo_ps(_mm_setzero_ps(), one)));  // s, t, 0, 1
    }
    if (C && colour) {
      urpStore4(cv->color, urpColourWords<C ? C : 4>(ce));
      if (hook) hook(gc);
    }
    urpStore4(cv->obj, load3(ve, one));
    if (!indexed) {
      if (Tex) t += tStep;
      if (C) c += cStep;
      if (Normal) n += nStep;
      v += vStep;
    }
    u.masks.given |= given;
    u.procs.vertexProc(gc, cv->obj);
    UrpAssemblyNode* node = u.currentNode;
    u.currentVertex = node->nextVertex;
    u.currentNode = node->next;
  }
}
using OptimizedLoop = void (*)(GlContext*, int32_t, int32_t, const void*, UrpVertexFn);
// The engine word's bits of a combination of arrays, which pick its loop.
constexpr uint32_t kEngineRowBits = URP_ARR_TEXCOORD | URP_ARR_COLOR3 | URP_ARR_COLOR4 | URP_ARR_NORMAL | URP_ARR_VERTEX;
constexpr uint32_t engineRow(bool tex, int c, bool normal) {
  return URP_ARR_VERTEX | (tex ? URP_ARR_TEXCOORD : 0u) | (c == 3 ? URP_ARR_COLOR3 : c == 4 ? URP_ARR_COLOR4 : 0u) |
         (normal ? URP_ARR_NORMAL : 0u);
}
template <bool Tex, int C, bool Normal, UrpInlineStage S>
constexpr std::array<OptimizedLoop, 4> loopsOf() {
  return {optimizedLoop<NoIndex, Tex, C, Normal, S>, optimizedLoop<IndexOf<GLubyte>, Tex, C, Normal, S>,
          optimizedLoop<IndexOf<GLushort>, Tex, C, Normal, S>, optimizedLoop<IndexOf<GLuint>, Tex, C, Normal, S>};
}
// The lit loop of a combination (flags: the engine word's bits of it) for the
// index kind (0 consecutive, 1 to 3 unsigned byte, short, int indexes), null
// for the others (urparraylit.cc, urparraylitindexed.cc; those with texture
// coordinates urparraylittex.cc).
OptimizedLoop litLoop(uint32_t flags, int index);
OptimizedLoop litTexLoop(uint32_t flags, int index);

// R, G, B (A) of element e of the colour array d, as the generic engine
// converts them, in lanes 0 to 3 (urparraygeneric.cc).
__m128 colourOf(const UrpArrayDesc& d, int64_t e);
}  // namespace urparr
