// Client vertex arrays. The setters and enables keep the engine flag word up
// to date, so that glDrawArrays picks its engine with one mask test: the
// generic engine converts every type and reads index lists, the edge-flag and
// colour-index arrays; the optimised one walks all-float layouts by pointer
// increments, one loop per combination of arrays.
#include "oglnt/urp/urparray.h"

#include <array>
#include <cstring>
#include <limits>
#include <type_traits>
#include <emmintrin.h>

#include "oglnt/glcontext.h"
#include "oglnt/urp/urpconvert.h"
#include "oglnt/urp/urpcore.h"
#include "oglnt/urp/urpinput.h"
#include "oglnt/urp/urpstate.h"
#include "oglnt/urp/urplitrun.h"

using namespace urpconv;

namespace {
UrpArrayState& arraysOf(GlContext* gc) { return gc->urp.arrays; }
void fail(GlContext* gc, GLenum code) { __glSetUrpError(gc, code); }

int32_t typeBytes(GLenum type) {
  switch (type) {
    case GL_BYTE: case GL_UNSIGNED_BYTE: return 1;
    case GL_SHORT: case GL_UNSIGNED_SHORT: return 2;
    case GL_DOUBLE: return 8;
    default: return 4;
  }
}
void setFlag(uint32_t& word, uint32_t bit, bool on) { word = on ? word | bit : word & ~bit; }

template <class T>
T load(const uint8_t* p, int k) {
  T v;
  std::memcpy(&v, p + k * sizeof(T), sizeof v);
  return v;
}
// One component of an element by the conversion of its attribute.
float colorAt(const uint8_t* p, GLenum type, int k) {
  switch (type) {
    case GL_BYTE: return colorOf(load<GLbyte>(p, k));
    case GL_UNSIGNED_BYTE: return colorOf(load<GLubyte>(p, k));
    case GL_SHORT: return colorOf(load<GLshort>(p, k));
    case GL_UNSIGNED_SHORT: return colorOf(load<GLushort>(p, k));
    case GL_INT: return colorOf(load<GLint>(p, k));
    case GL_UNSIGNED_INT: return colorOf(load<GLuint>(p, k));
    case GL_DOUBLE: return colorOf(load<GLdouble>(p, k));
    default: return colorOf(load<GLfloat>(p, k));
  }
}
float normalAt(const uint8_t* p, GLenum type, int k) {
  switch (type) {
    case GL_BYTE: return normalOf(load<GLbyte>(p, k));
    case GL_SHORT: return normalOf(load<GLshort>(p, k));
    case GL_INT: return normalOf(load<GLint>(p, k));
    case GL_DOUBLE: return normalOf(load<GLdouble>(p, k));
    default: return normalOf(load<GLfloat>(p, k));
  }
}
float valueAt(const uint8_t* p, GLenum type, int k) {
  switch (type) {
    case GL_UNSIGNED_BYTE: return valueOf(load<GLubyte>(p, k));
    case GL_SHORT: return valueOf(load<GLshort>(p, k));
    case GL_INT: return valueOf(load<GLint>(p, k));
    case GL_DOUBLE: return valueOf(load<GLdouble>(p, k));
    default: return valueOf(load<GLfloat>(p, k));
  }
}

const uint8_t* element(const UrpArrayDesc& d, int64_t e) { return d.pointer + e * d.step; }

// The components of an element by one conversion for one type and count:
// chosen once a draw, so that the generic engine does not test the type of
// every component. The vector ones give the components in lanes 0 to N - 1
// and the defaults in the others (0, 0, 1 for texture coordinates and
// vertices; alpha 256 for colours), built in registers: the record takes them
// in one store, which the vertex stage's 16-byte loads are forwarded from.
using Converter = __m128 (*)(const uint8_t* p);
using NormalConverter = void (*)(const uint8_t* p, float* out);
enum Conversion { COLOUR, NORMAL, VALUE };
template <class T, Conversion K>
inline float convertOne(const uint8_t* p, int k) {
  const T v = load<T>(p, k);
  if constexpr (K == COLOUR) return colorOf(v);
  else if constexpr (K == NORMAL) return normalOf(v);
  else return valueOf(v);
}
template <class T, Conversion K, int N>
__m128 convert(const uint8_t* p) {
  const float d3 = K == COLOUR ? 256.0f : 1.0f;
  const float c0 = convertOne<T, K>(p, 0);
  const float c1 = N > 1 ? convertOne<T, K>(p, 1) : 0.0f;
  const float c2 = N > 2 ? convertOne<T, K>(p, 2) : 0.0f;
  const float c3 = N > 3 ? convertOne<T, K>(p, 3) : d3;
  return _mm_setr_ps(c0, c1, c2, c3);
}
template <class T>
void convertNormal(const uint8_t* p, float* out) {
  for (int k = 0; k < 3; ++k) out[k] = convertOne<T, NORMAL>(p, k);
}
template <class T, Conversion K>
Converter sized(int n) {
  switch (n) {
    case 1: return convert<T, K, 1>;
    case 2: return convert<T, K, 2>;
    case 3: return convert<T, K, 3>;
    default: return convert<T, K, 4>;
  }
}
Converter colourConverter(GLenum type, int n) {
  switch (type) {
    case GL_BYTE: return sized<GLbyte, COLOUR>(n);
    case GL_UNSIGNED_BYTE: return sized<GLubyte, COLOUR>(n);
    case GL_SHORT: return sized<GLshort, COLOUR>(n);
    case GL_UNSIGNED_SHORT: return sized<GLushort, COLOUR>(n);
    case GL_INT: return sized<GLint, COLOUR>(n);
    case GL_UNSIGNED_INT: return sized<GLuint, COLOUR>(n);
    case GL_DOUBLE: return sized<GLdouble, COLOUR>(n);
    default: return sized<GLfloat, COLOUR>(n);
  }
}
NormalConverter normalConverter(GLenum type) {
  switch (type) {
    case GL_BYTE: return convertNormal<GLbyte>;
    case GL_SHORT: return convertNormal<GLshort>;
    case GL_INT: return convertNormal<GLint>;
    case GL_DOUBLE: return convertNormal<GLdouble>;
    default: return convertNormal<GLfloat>;
  }
}
Converter valueConverter(GLenum type, int n) {
  switch (type) {
    case GL_UNSIGNED_BYTE: return sized<GLubyte, VALUE>(n);
    case GL_SHORT: return sized<GLshort, VALUE>(n);
    case GL_INT: return sized<GLint, VALUE>(n);
    case GL_DOUBLE: return sized<GLdouble, VALUE>(n);
    default: return sized<GLfloat, VALUE>(n);
  }
}

// The vertex stage, then the cursor moves along the assembly graph. A positive
// w other than 1 is divided through, as the immediate commands do.
void issueVertex(GlContext* gc, UrpVertex* cv, bool four) {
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

// The elements from i on through the stage S in the engine's loop
// (urpInlineRun): each element into the current record as the optimised loop
// stores it.
template <class Index, int C, bool Normal, UrpInlineStage S>
int32_t fusedRun(GlContext* gc, const UrpCoreConsts& k, int32_t i, int32_t count, const void* indices,
                 const uint8_t*& c, const uint8_t*& n, const uint8_t*& v, int32_t cStep, int32_t nStep, int32_t vStep) {
  static constexpr bool indexed = !std::is_void_v<typename Index::Type>;
  struct Source {
    const void* indices;
    const uint8_t *&c, *&n, *&v;
    int32_t cStep, nStep, vStep;
    __m128 one, scale;
    __m128 load(int32_t j, UrpVertex* cv, __m128i& argb) const {
      const int64_t e = elementOf<Index>(indices, j);
      if (Normal) std::memcpy(cv->normal, indexed ? n + e * nStep : n, 3 * sizeof(float));
      if (C) {
        const uint8_t* const ce = indexed ? c + e * cStep : c;
        const __m128 rgba = C == 4 ? _mm_loadu_ps(reinterpret_cast<const float*>(ce)) : load3(ce, one);
        const __m128 f = _mm_mul_ps(_mm_shuffle_ps(rgba, rgba, _MM_SHUFFLE(2, 1, 0, 3)), scale);
        urpStore4(cv->color, f);
        argb = _mm_castps_si128(f);
      } else {
        argb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cv->color));
      }
      const __m128 obj = load3(indexed ? v + e * vStep : v, one);
      urpStore4(cv->obj, obj);
      return obj;
    }
    void next() {
      if (indexed) return;
      if (C) c += cStep;
      if (Normal) n += nStep;
      v += vStep;
    }
  } source{indices, c, n, v, cStep, nStep, vStep, _mm_set_ss(1.0f), _mm_load_ps(urp256x4)};
  return urpInlineRun<S>(gc, k, i, count, 0, source);
}

// The elements from i on through the one-light fast path in the engine's
// loop (urpLitRuns): each element into the current record, and the colour
// hook, as the optimised loop does them.
// OneStep: the colours, normals and positions share their step, and each
// element's are reached from its colour's, at fixed distances.
template <class Index, int C, bool Normal, bool Trivial, bool OneStep = false>
int32_t litRun(GlContext* gc, int32_t i, int32_t count, const void* indices, UrpGcFn hook, const uint8_t*& c,
               const uint8_t*& n, const uint8_t*& v, int32_t cStep, int32_t nStep, int32_t vStep) {
  static_assert(!OneStep || (C && Normal));
  static constexpr bool indexed = !std::is_void_v<typename Index::Type>;
  // Elements reached from their number: consecutive ones from element i's
  // pointers.
  const int64_t from = indexed ? 0 : i;
  struct Source {
    GlContext* gc;
    UrpGcFn colourHook;
    const void* indices;
    const uint8_t *c, *n, *v;  // element 0 (indexed) or i (consecutive)
    int64_t from;
    int32_t cStep, nStep, vStep;
    __m128 one, scale;
    // Element j's colour (A, R, G, B x 256; none without a colour array), its
    // position and its normal (the record's without a normal array).
    __m128 fetch(int32_t j, UrpVertex* cv, __m128& obj, const float*& normal) const {
      const int64_t e = indexed ? elementOf<Index>(indices, j) : j - from;
      const uint8_t* const ce = C ? c + e * cStep : nullptr;
      normal = Normal ? reinterpret_cast<const float*>(OneStep ? ce + (n - c) : n + e * nStep) : cv->normal;
      obj = load3(OneStep ? ce + (v - c) : v + e * vStep, one);
      if (!C) return _mm_setzero_ps();
      const __m128 rgba = C == 4 ? _mm_loadu_ps(reinterpret_cast<const float*>(ce)) : load3(ce, one);
      return _mm_mul_ps(_mm_shuffle_ps(rgba, rgba, _MM_SHUFFLE(2, 1, 0, 3)), scale);
    }
    void store(UrpVertex* cv, __m128 obj, const float* normal) const {
      if (Normal) std::memcpy(cv->normal, normal, 3 * sizeof(float));
      urpStore4(cv->obj, obj);
    }
    void hook() const {
      if (C && colourHook) colourHook(gc);
    }
    void done(__m128) const {}
  } source{gc, hook, indices, c, n, v, from, cStep, nStep, vStep, _mm_set_ss(1.0f), _mm_load_ps(urp256x4)};
  const int32_t j = urpLitRuns<Trivial, C != 0>(gc, i, count, 0, source);
  if (!indexed) c += (j - i) * cStep, n += (j - i) * nStep, v += (j - i) * vStep;
  return j;
}

// The optimised loop of one all-float combination: texture coordinates of
// size 2, colour of C components (0: none), normals, vertices of size 3; the
// elements consecutive or from an index list. What cannot change inside a
// draw (the colour-material hook, the colour mode, the steps) is read once.
// With a stage S other than URP_STAGE_CALL the loop does the stage's work itself for
// every vertex while its function (fused) stays installed and the vertex
// takes its straight way, and calls the installed function otherwise.
template <class Index, bool Tex, int C, bool Normal, UrpInlineStage S = URP_STAGE_CALL>
void optimizedLoop(GlContext* gc, int32_t first, int32_t count, const void* indices, UrpVertexFn fused) {
  constexpr bool indexed = !std::is_void_v<typename Index::Type>;
  UrpState& u = gc->urp;
  const UrpClientArrays& a = u.arrays.live;
  const bool colour = C && !(u.flags.pf & URP_PF_INDEX_MODE);
  const UrpGcFn hook = u.procs.colorProc;
  if (C) u.masks.given |= u.masks.colourLaneMask | (Tex ? uint32_t{URP_ATTR_TEXCOORD} : 0u) | (Normal ? uint32_t{URP_ATTR_NORMAL} : 0u);
  else if (Tex || Normal) u.masks.given = (Tex ? uint32_t{URP_ATTR_TEXCOORD} : 0u) | (Normal ? uint32_t{URP_ATTR_NORMAL} : 0u);
  const int64_t base = indexed ? 0 : first;
  const uint8_t* t = Tex ? element(a.tex, base) : nullptr;
  const uint8_t* c = C ? element(a.color, base) : nullptr;
  const uint8_t* n = Normal ? element(a.normal, base) : nullptr;
  const uint8_t* v = element(a.vertex, base);
  const int32_t tStep = a.tex.step, cStep = a.color.step, nStep = a.normal.step, vStep = a.vertex.step;
  const __m128 one = _mm_set_ss(1.0f), scale = _mm_load_ps(urp256x4);
  const UrpCoreConsts k = S != URP_STAGE_CALL && S < URP_STAGE_LIT ? urpCoreConsts(u) : UrpCoreConsts{};
  for (int32_t i = 0; i < count; ++i) {
    if constexpr (S == URP_STAGE_LIT || S == URP_STAGE_LIT_TRIVIAL) {
      if (u.procs.vertexProc == fused) {
        constexpr bool trivial = S == URP_STAGE_LIT_TRIVIAL, sharable = C != 0 && Normal;
        i = sharable && cStep == nStep && nStep == vStep
                ? litRun<Index, C, Normal, trivial, sharable>(gc, i, count, indices, hook, c, n, v, cStep, nStep, vStep)
                : litRun<Index, C, Normal, trivial>(gc, i, count, indices, hook, c, n, v, cStep, nStep, vStep);
        if (i == count) break;
      }
    } else if constexpr (S != URP_STAGE_CALL) {
      if (u.procs.vertexProc == fused) {
        i = fusedRun<Index, C, Normal, S>(gc, k, i, count, indices, c, n, v, cStep, nStep, vStep);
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
      // A, R, G, B x 256 in one multiply; three components give A = 256.
      __m128 rgba = C == 4 ? _mm_loadu_ps(reinterpret_cast<const float*>(ce)) : load3(ce, one);
      urpStore4(cv->color, _mm_mul_ps(_mm_shuffle_ps(rgba, rgba, _MM_SHUFFLE(2, 1, 0, 3)), scale));
      if (hook) hook(gc);
    }
    urpStore4(cv->obj, load3(ve, one));
    if (!indexed) {
      if (Tex) t += tStep;
      if (C) c += cStep;
      if (Normal) n += nStep;
      v += vStep;
    }
    u.procs.vertexProc(gc, cv->obj);
    UrpAssemblyNode* node = u.currentNode;
    u.currentVertex = node->nextVertex;
    u.currentNode = node->next;
  }
}
using OptimizedLoop = void (*)(GlContext*, int32_t, int32_t, const void*, UrpVertexFn);
// One loop for each combination and kind of element numbers, and for the
// combinations without texture coordinates (which a textured stage reads)
// one for each stage taken in.
struct OptimizedRow {
  uint32_t flags;  // the low byte of the engine word
  OptimizedLoop loops[4];  // consecutive, unsigned byte, short and int indexes
  OptimizedLoop fused[5][4];  // ORTHO, PERSP, PERSP_TRIVIAL, LIT, LIT_TRIVIAL; none with texture coordinates
};
template <bool Tex, int C, bool Normal, UrpInlineStage S>
constexpr std::array<OptimizedLoop, 4> loopsOf() {
  return {optimizedLoop<NoIndex, Tex, C, Normal, S>, optimizedLoop<IndexOf<GLubyte>, Tex, C, Normal, S>,
          optimizedLoop<IndexOf<GLushort>, Tex, C, Normal, S>, optimizedLoop<IndexOf<GLuint>, Tex, C, Normal, S>};
}
template <bool Tex, int C, bool Normal>
constexpr OptimizedRow row(uint32_t flags) {
  OptimizedRow r{flags, {}, {}};
  const auto plain = loopsOf<Tex, C, Normal, URP_STAGE_CALL>();
  for (int i = 0; i < 4; ++i) r.loops[i] = plain[i];
  if constexpr (!Tex) {
    const std::array<OptimizedLoop, 4> stages[5] = {
        loopsOf<Tex, C, Normal, URP_STAGE_ORTHO>(), loopsOf<Tex, C, Normal, URP_STAGE_PERSP>(),
        loopsOf<Tex, C, Normal, URP_STAGE_PERSP_TRIVIAL>(), loopsOf<Tex, C, Normal, URP_STAGE_LIT>(),
        loopsOf<Tex, C, Normal, URP_STAGE_LIT_TRIVIAL>()};
    for (int s = 0; s < 5; ++s)
      for (int i = 0; i < 4; ++i) r.fused[s][i] = stages[s][i];
  }
  return r;
}
constexpr OptimizedRow kOptimized[] = {
    row<false, 0, false>(0x40), row<true, 0, false>(0x42), row<false, 3, false>(0x44), row<false, 4, false>(0x48),
    row<true, 3, false>(0x46),  row<true, 4, false>(0x4A), row<false, 0, true>(0x60),  row<true, 0, true>(0x62),
    row<false, 3, true>(0x64),  row<false, 4, true>(0x68), row<true, 3, true>(0x66),   row<true, 4, true>(0x6A),
};
int loopOf(GLenum indexType, bool indexed) {
  if (!indexed) return 0;
  return indexType == GL_UNSIGNED_BYTE ? 1 : indexType == GL_UNSIGNED_SHORT ? 2 : 3;
}

bool validMode(GLenum mode) { return mode <= GL_POLYGON; }

// Begin, the inheritance the engines leave out, the engine, End.
template <class Engine>
void drawArrays(GlContext* gc, GLenum mode, Engine engine) {
  UrpState& u = gc->urp;
  const GlDispatchTable* t = gc->dispatch.GlCurrentImmedTable;
  t->Begin(gc, mode);
  const uint32_t m = kModeLanes[u.openMode < 10 ? u.openMode : 0];
  if (u.masks.pending & m) {
    if (u.masks.pending & m & ~u.arrays.lanes) urpftsCopyAttributesToAll(gc);
    u.masks.pending &= ~m;
    u.masks.materialPending &= ~m;
  }
  engine();
  t->End(gc);
}

// The interleaved formats: stride, then size, type and offset of texture
// coordinates, colour, normal and vertex (size 0: absent).
struct InterleavedRow {
  int32_t stride;
  int8_t texSize, texOffset;
  int8_t colorSize;
  GLenum colorType;
  int8_t colorOffset;
  int8_t normalOffset;  // -1: none
  int8_t vertexSize, vertexOffset;
};
constexpr InterleavedRow kInterleaved[] = {
    {8, 0, 0, 0, 0, 0, -1, 2, 0},                     // GL_V2F
    {12, 0, 0, 0, 0, 0, -1, 3, 0},                    // GL_V3F
    {12, 0, 0, 4, GL_UNSIGNED_BYTE, 0, -1, 2, 4},     // GL_C4UB_V2F
    {16, 0, 0, 4, GL_UNSIGNED_BYTE, 0, -1, 3, 4},     // GL_C4UB_V3F
    {24, 0, 0, 3, GL_FLOAT, 0, -1, 3, 12},            // GL_C3F_V3F
    {24, 0, 0, 0, 0, 0, 0, 3, 12},                    // GL_N3F_V3F
    {40, 0, 0, 4, GL_FLOAT, 0, 16, 3, 28},            // GL_C4F_N3F_V3F
    {20, 2, 0, 0, 0, 0, -1, 3, 8},                    // GL_T2F_V3F
    {32, 4, 0, 0, 0, 0, -1, 4, 16},                   // GL_T4F_V4F
    {24, 2, 0, 4, GL_UNSIGNED_BYTE, 8, -1, 3, 12},    // GL_T2F_C4UB_V3F
    {32, 2, 0, 3, GL_FLOAT, 8, -1, 3, 20},            // GL_T2F_C3F_V3F
    {32, 2, 0, 0, 0, 0, 8, 3, 20},                    // GL_T2F_N3F_V3F
    {48, 2, 0, 4, GL_FLOAT, 8, 24, 3, 36},            // GL_T2F_C4F_N3F_V3F
    {60, 4, 0, 4, GL_FLOAT, 16, 32, 4, 44},           // GL_T4F_C4F_N3F_V4F
};
static_assert(std::size(kInterleaved) == GL_T4F_C4F_N3F_V4F - GL_V2F + 1);
}  // namespace

// OpenGL's defaults: four floats a vertex, colour and texture coordinate,
// packed; nothing enabled.
void __QL_InitVertexArraysTS(GlContext* gc) {
  UrpArrayState& s = arraysOf(gc);
  s.live = UrpClientArrays{};
  s.live.edge.step = 1;
  for (UrpArrayDesc* d : {&s.live.tex, &s.live.color, &s.live.vertex}) *d = UrpArrayDesc{nullptr, 16, GL_FLOAT, 4, 0};
  s.live.normal = UrpArrayDesc{nullptr, 12, GL_FLOAT, 3, 0};
  s.live.index = UrpArrayDesc{nullptr, 4, GL_FLOAT, 1, 0};
  s.enables = 0;
  s.lanes = 0;
  s.engine = URP_ARR_NO_VERTEX;
}

// ---- Pointer setters ------------------------------------------------------------------
void __QL_EdgeFlagPointerTS(GlContext* gc, GLsizei stride, const GLvoid* pointer) {
  if (stride < 0) return fail(gc, GL_INVALID_VALUE);
  UrpArrayDesc& d = arraysOf(gc).live.edge;
  d.pointer = static_cast<const uint8_t*>(pointer);
  d.stride = stride;
  d.step = stride ? stride : 1;
}

void __QL_TexCoordPointerTS(GlContext* gc, GLint size, GLenum type, GLsizei stride, const GLvoid* pointer) {
  if (stride < 0 || size < 1 || size > 4) return fail(gc, GL_INVALID_VALUE);
  if (type != GL_SHORT && type != GL_INT && type != GL_FLOAT && type != GL_DOUBLE) return fail(gc, GL_INVALID_ENUM);
  UrpArrayState& s = arraysOf(gc);
  s.live.tex = UrpArrayDesc{static_cast<const uint8_t*>(pointer), stride ? stride : size * typeBytes(type), type, size,
                            stride};
  setFlag(s.engine, URP_ARR_TEX_NOT_FLOAT, type != GL_FLOAT);
  setFlag(s.engine, URP_ARR_TEX_NOT_2, size != 2);
}

void __QL_ColorPointerTS(GlContext* gc, GLint size, GLenum type, GLsizei stride, const GLvoid* pointer) {
  if (stride < 0 || size < 3 || size > 4) return fail(gc, GL_INVALID_VALUE);
  if (type < GL_BYTE || (type > GL_FLOAT && type != GL_DOUBLE)) return fail(gc, GL_INVALID_ENUM);
  UrpArrayState& s = arraysOf(gc);
  s.live.color = UrpArrayDesc{static_cast<const uint8_t*>(pointer), stride ? stride : size * typeBytes(type), type,
                              size, stride};
  setFlag(s.engine, URP_ARR_COLOR_NOT_FLOAT, type != GL_FLOAT);
  if (s.enables & URP_ENABLE_COLOR_ARRAY) {
    setFlag(s.engine, URP_ARR_COLOR3, size == 3);
    setFlag(s.engine, URP_ARR_COLOR4, size == 4);
  }
}

void __QL_IndexPointerTS(GlContext* gc, GLenum type, GLsizei stride, const GLvoid* pointer) {
  if (stride < 0) return fail(gc, GL_INVALID_VALUE);
  if (type != GL_UNSIGNED_BYTE && type != GL_SHORT && type != GL_INT && type != GL_FLOAT && type != GL_DOUBLE)
    return fail(gc, GL_INVALID_ENUM);
  arraysOf(gc).live.index = UrpArrayDesc{static_cast<const uint8_t*>(pointer), stride ? stride : typeBytes(type), type,
                                         1, stride};
}

void __QL_NormalPointerTS(GlContext* gc, GLenum type, GLsizei stride, const GLvoid* pointer) {
  if (stride < 0) return fail(gc, GL_INVALID_VALUE);
  if (type != GL_BYTE && type != GL_SHORT && type != GL_INT && type != GL_FLOAT && type != GL_DOUBLE)
    return fail(gc, GL_INVALID_ENUM);
  UrpArrayState& s = arraysOf(gc);
  s.live.normal = UrpArrayDesc{static_cast<const uint8_t*>(pointer), stride ? stride : 3 * typeBytes(type), type, 3,
                               stride};
  setFlag(s.engine, URP_ARR_NORMAL_NOT_FLOAT, type != GL_FLOAT);
}

void __QL_VertexPointerTS(GlContext* gc, GLint size, GLenum type, GLsizei stride, const GLvoid* pointer) {
  if (stride < 0 || size < 2 || size > 4) return fail(gc, GL_INVALID_VALUE);
  if (type != GL_SHORT && type != GL_INT && type != GL_FLOAT && type != GL_DOUBLE) return fail(gc, GL_INVALID_ENUM);
  UrpArrayState& s = arraysOf(gc);
  s.live.vertex = UrpArrayDesc{static_cast<const uint8_t*>(pointer), stride ? stride : size * typeBytes(type), type,
                               size, stride};
  setFlag(s.engine, URP_ARR_VERTEX_NOT_FLOAT, type != GL_FLOAT);
  setFlag(s.engine, URP_ARR_VERTEX_NOT_3, size != 3);
}

// ---- Enables ----------------------------------------------------------------------------
void __QL_EnableClientStateTS(GlContext* gc, GLenum array) {
  UrpArrayState& s = arraysOf(gc);
  uint32_t& e = s.engine;
  switch (array) {
    case GL_VERTEX_ARRAY:
      s.enables |= URP_ENABLE_VERTEX_ARRAY;
      e = (e | URP_ARR_VERTEX) & ~URP_ARR_NO_VERTEX;
      setFlag(e, URP_ARR_VERTEX_NOT_3, s.live.vertex.size != 3);
      setFlag(e, URP_ARR_VERTEX_NOT_FLOAT, s.live.vertex.type != GL_FLOAT);
      return;
    case GL_NORMAL_ARRAY:
      s.lanes |= URP_ATTR_NORMAL;
      s.enables |= URP_ENABLE_NORMAL_ARRAY;
      e |= URP_ARR_NORMAL;
      setFlag(e, URP_ARR_NORMAL_NOT_FLOAT, s.live.normal.type != GL_FLOAT);
      return;
    case GL_COLOR_ARRAY:
      s.lanes |= 0x99999999u;
      s.enables |= URP_ENABLE_COLOR_ARRAY;
      setFlag(e, URP_ARR_COLOR3, s.live.color.size == 3);
      setFlag(e, URP_ARR_COLOR4, s.live.color.size != 3);
      setFlag(e, URP_ARR_COLOR_NOT_FLOAT, s.live.color.type != GL_FLOAT);
      return;
    case GL_INDEX_ARRAY:
      s.lanes |= URP_ATTR_INDEX;
      s.enables |= URP_ENABLE_INDEX_ARRAY;
      e |= URP_ARR_INDEX;
      return;
    case GL_TEXTURE_COORD_ARRAY:
      s.lanes |= URP_ATTR_TEXCOORD;
      s.enables |= URP_ENABLE_TEXCOORD_ARRAY;
      e |= URP_ARR_TEXCOORD;
      setFlag(e, URP_ARR_TEX_NOT_2, s.live.tex.size != 2);
      setFlag(e, URP_ARR_TEX_NOT_FLOAT, s.live.tex.type != GL_FLOAT);
      return;
    case GL_EDGE_FLAG_ARRAY:
      s.lanes |= URP_ATTR_EDGE;
      s.enables |= URP_ENABLE_EDGE_ARRAY;
      e |= URP_ARR_EDGE;
      return;
    default: return fail(gc, GL_INVALID_ENUM);
  }
}

void __QL_DisableClientStateTS(GlContext* gc, GLenum array) {
  UrpArrayState& s = arraysOf(gc);
  uint32_t& e = s.engine;
  switch (array) {
    case GL_VERTEX_ARRAY:
      s.enables &= ~URP_ENABLE_VERTEX_ARRAY;
      e = (e & ~(URP_ARR_VERTEX | URP_ARR_VERTEX_NOT_FLOAT)) | URP_ARR_NO_VERTEX;
      return;
    case GL_NORMAL_ARRAY:
      s.lanes &= ~URP_ATTR_NORMAL;
      s.enables &= ~URP_ENABLE_NORMAL_ARRAY;
      e &= ~(URP_ARR_NORMAL | URP_ARR_NORMAL_NOT_FLOAT);
      return;
    case GL_COLOR_ARRAY:
      s.lanes &= 0x66666666u;
      s.enables &= ~URP_ENABLE_COLOR_ARRAY;
      e &= ~(URP_ARR_COLOR3 | URP_ARR_COLOR4 | URP_ARR_COLOR_NOT_FLOAT);
      return;
    case GL_INDEX_ARRAY:
      s.lanes &= ~URP_ATTR_INDEX;
      s.enables &= ~URP_ENABLE_INDEX_ARRAY;
      e &= ~URP_ARR_INDEX;
      return;
    case GL_TEXTURE_COORD_ARRAY:
      s.lanes &= ~URP_ATTR_TEXCOORD;
      s.enables &= ~URP_ENABLE_TEXCOORD_ARRAY;
      e &= ~(URP_ARR_TEXCOORD | URP_ARR_TEX_NOT_FLOAT);
      return;
    case GL_EDGE_FLAG_ARRAY:
      s.lanes &= ~URP_ATTR_EDGE;
      s.enables &= ~URP_ENABLE_EDGE_ARRAY;
      e &= ~URP_ARR_EDGE;
      return;
    default: return fail(gc, GL_INVALID_ENUM);
  }
}

void __QL_InterleavedArraysTS(GlContext* gc, GLenum format, GLsizei stride, const GLvoid* pointer) {
  if (__glRejectInBegin(gc, __glSetUrpError)) return;
  if (stride < 0) return fail(gc, GL_INVALID_VALUE);
  if (format < GL_V2F || format > GL_T4F_C4F_N3F_V4F) return fail(gc, GL_INVALID_ENUM);
  const InterleavedRow& r = kInterleaved[format - GL_V2F];
  UrpArrayState& s = arraysOf(gc);
  s.enables = s.engine = s.lanes = 0;
  if (!stride) stride = r.stride;
  const uint8_t* p = static_cast<const uint8_t*>(pointer);
  if (r.texSize) {
    __QL_EnableClientStateTS(gc, GL_TEXTURE_COORD_ARRAY);
    __QL_TexCoordPointerTS(gc, r.texSize, GL_FLOAT, stride, p + r.texOffset);
  }
  if (r.colorSize) {
    __QL_EnableClientStateTS(gc, GL_COLOR_ARRAY);
    __QL_ColorPointerTS(gc, r.colorSize, r.colorType, stride, p + r.colorOffset);
  }
  if (r.normalOffset >= 0) {
    __QL_EnableClientStateTS(gc, GL_NORMAL_ARRAY);
    __QL_NormalPointerTS(gc, GL_FLOAT, stride, p + r.normalOffset);
  }
  __QL_EnableClientStateTS(gc, GL_VERTEX_ARRAY);
  __QL_VertexPointerTS(gc, r.vertexSize, GL_FLOAT, stride, p + r.vertexOffset);
}

// ---- Engines ------------------------------------------------------------------------------
namespace {
// Four unsigned-byte colour components, each c as colorOf does it: c x (1 /
// 255), then x 256; R, G, B, A in the lanes.
inline __m128 ubColourOf(const uint8_t* p) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i bytes = _mm_cvtsi32_si128(static_cast<int>(load<uint32_t>(p, 0)));
  const __m128 f = _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero));
  return _mm_mul_ps(_mm_mul_ps(f, _mm_set1_ps(__glK255)), _mm_load_ps(urp256x4));
}

// The elements from position i on through the one-light fast path in the
// generic engine's loop (urpLitRuns), for a draw whose arrays are four
// unsigned-byte colour components, float normals (Normals) or none, and
// three-float positions, and nothing else: each element into the current
// record, the colour hook and the given bits as the generic loop does them.
template <class Index, bool Normals, bool Trivial>
int32_t ubLitRun(GlContext* gc, int32_t i, int32_t count, int32_t first, const void* indices) {
  static constexpr bool indexed = !std::is_void_v<typename Index::Type>;
  UrpState& u = gc->urp;
  const UrpClientArrays& a = u.arrays.live;
  struct Source {
    GlContext* gc;
    UrpGcFn colourHook;
    const void* indices;
    int32_t first;
    UrpArrayDesc colour, normal, vertex;
    uint32_t given;  // what the loop adds to the given mask for every element
    __m128 fetch(int32_t j, UrpVertex* cv, __m128& obj, const float*& n) const {
      const int64_t e = indexed ? elementOf<Index>(indices, first + j) : int64_t{first} + j;
      n = Normals ? reinterpret_cast<const float*>(element(normal, e)) : cv->normal;
      obj = load3(element(vertex, e), _mm_set_ss(1.0f));
      const __m128 rgba = ubColourOf(element(colour, e));
      return _mm_shuffle_ps(rgba, rgba, _MM_SHUFFLE(2, 1, 0, 3));
    }
    void store(UrpVertex* cv, __m128 obj, const float* n) const {
      if (Normals) std::memcpy(cv->normal, n, 3 * sizeof(float));
      urpStore4(cv->obj, obj);
    }
    void hook() const {
      if (colourHook) colourHook(gc);
      gc->urp.masks.given |= given;
    }
    void done(__m128) const {}
  } source{gc, u.procs.colorProc, indices, first, a.color, a.normal, a.vertex,
           u.masks.colourLaneMask | (Normals ? uint32_t{URP_ATTR_NORMAL} : 0u)};
  return urpLitRuns<Trivial, true>(gc, i, count, source.given, source);
}
using UbLitRun = int32_t (*)(GlContext*, int32_t, int32_t, int32_t, const void*);
template <bool Normals, bool Trivial>
UbLitRun ubLitRunOf(GLenum indexType, bool indexed) {
  if (!indexed) return ubLitRun<NoIndex, Normals, Trivial>;
  return indexType == GL_UNSIGNED_BYTE    ? ubLitRun<IndexOf<GLubyte>, Normals, Trivial>
         : indexType == GL_UNSIGNED_SHORT ? ubLitRun<IndexOf<GLushort>, Normals, Trivial>
                                          : ubLitRun<IndexOf<GLuint>, Normals, Trivial>;
}

// The generic engine's loop. UbColour: the colour array is four unsigned bytes
// a colour, converted in place; FloatNV: the normal array (when enabled) is
// float and the vertex array three floats, copied in place. Every other array
// goes through its converter. With both, and no other array, a draw's
// elements go through the one-light fast path in the loop (ubLitRun) while
// its function is installed.
template <bool UbColour, bool FloatNV>
void genericLoop(GlContext* gc, int32_t first, int32_t count, GLenum indexType, bool indexed, const void* indices) {
  UrpState& u = gc->urp;
  const UrpArrayState& s = u.arrays;
  const UrpClientArrays& a = s.live;
  const uint32_t en = s.enables;
  const bool indexMode = u.flags.pf & URP_PF_INDEX_MODE;
  // The conversions of the arrays' types, and the colour-material hook, for the whole draw.
  const Converter texOf = valueConverter(a.tex.type, a.tex.size);
  const Converter colourOf = colourConverter(a.color.type, a.color.size == 4 ? 4 : 3);
  const Converter indexOf = valueConverter(a.index.type, 1);
  const NormalConverter normalOf3 = normalConverter(a.normal.type);
  const Converter vertexOf = valueConverter(a.vertex.type, a.vertex.size);
  const UrpGcFn hook = u.procs.colorProc;
  // (a draw: glArrayElement gives one element, and a draw has copied every
  // pending attribute into the records before the engine)
  UbLitRun ubRun = nullptr;
  const UrpVertexFn fused = u.procs.vertexProc;
  if constexpr (UbColour && FloatNV) {
    const int lit = urpLitStageOf(gc, fused);
    constexpr uint32_t kOthers = URP_ENABLE_EDGE_ARRAY | URP_ENABLE_TEXCOORD_ARRAY;
    if (lit && count > 1 && !indexMode && !(en & kOthers) && (en & URP_ENABLE_VERTEX_ARRAY) && __glInBegin(gc))
      ubRun = (en & URP_ENABLE_NORMAL_ARRAY) ? (lit == 2 ? ubLitRunOf<true, true>(indexType, indexed)
                                                         : ubLitRunOf<true, false>(indexType, indexed))
              : lit == 2 ? ubLitRunOf<false, true>(indexType, indexed)
                         : ubLitRunOf<false, false>(indexType, indexed);
  }
  for (int32_t k = 0; k < count; ++k) {
    if (ubRun && u.procs.vertexProc == fused) {
      k = ubRun(gc, k, count, first, indices);
      if (k == count) break;
    }
    int64_t e = static_cast<int64_t>(first) + k;
    if (indexed) {
      const auto* ix = static_cast<const uint8_t*>(indices);
      e = indexType == GL_UNSIGNED_BYTE    ? load<GLubyte>(ix, static_cast<int>(e))
          : indexType == GL_UNSIGNED_SHORT ? load<GLushort>(ix, static_cast<int>(e))
                                           : static_cast<int64_t>(load<GLuint>(ix, static_cast<int>(e)));
    }
    UrpVertex* cv = u.currentVertex;
    // The flag compared with the one in force, as glEdgeFlag does it.
    if (en & URP_ENABLE_EDGE_ARRAY) __QL_EdgeFlagvTS(gc, element(a.edge, e));
    if (en & URP_ENABLE_TEXCOORD_ARRAY) {
      urpStore4(cv->tex, texOf(element(a.tex, e)));
      u.masks.given |= URP_ATTR_TEXCOORD;
    }
    if ((en & URP_ENABLE_COLOR_ARRAY) && !indexMode) {
      // R, G, B (A) converted, stored as A, R, G, B in one store.
      __m128 rgba;
      if (UbColour) {
        rgba = ubColourOf(element(a.color, e));
      } else {
        rgba = colourOf(element(a.color, e));
      }
      urpStore4(cv->color, _mm_shuffle_ps(rgba, rgba, _MM_SHUFFLE(2, 1, 0, 3)));
      if (hook) hook(gc);
      u.masks.given |= u.masks.colourLaneMask;
    }
    if ((en & URP_ENABLE_INDEX_ARRAY) && indexMode) {
      cv->color[1] = _mm_cvtss_f32(indexOf(element(a.index, e)));
      cv->color[0] = 256.0f;
      u.masks.given |= URP_ATTR_INDEX;
      u.flags.pf |= URP_PF_MATERIAL_CHANGED;
    }
    if (en & URP_ENABLE_NORMAL_ARRAY) {
      if (FloatNV) std::memcpy(cv->normal, element(a.normal, e), 3 * sizeof(float));
      else normalOf3(element(a.normal, e), cv->normal);
      u.masks.given |= URP_ATTR_NORMAL;
    }
    if ((en & URP_ENABLE_VERTEX_ARRAY) && __glInBegin(gc)) {
      if (FloatNV) {
        urpStore4(cv->obj, load3(element(a.vertex, e), _mm_set_ss(1.0f)));
      } else {
        urpStore4(cv->obj, vertexOf(element(a.vertex, e)));
      }
      if (u.masks.pending & cv->laneMask & (~u.masks.given | URP_ATTR_MATERIAL))
        urpftsInherit(gc, cv, u.currentNode->attrSource);
      issueVertex(gc, cv, a.vertex.size == 4);
    }
  }
}
}  // namespace

void urpftsProcessArrayElements(GlContext* gc, int32_t first, int32_t count, GLenum indexType, bool indexed,
                                const void* indices) {
  const UrpArrayState& s = gc->urp.arrays;
  const UrpClientArrays& a = s.live;
  const bool ubColour = (s.enables & URP_ENABLE_COLOR_ARRAY) && a.color.type == GL_UNSIGNED_BYTE && a.color.size == 4;
  const bool floatNV = (!(s.enables & URP_ENABLE_NORMAL_ARRAY) || a.normal.type == GL_FLOAT) &&
                       a.vertex.type == GL_FLOAT && a.vertex.size == 3;
  const auto loop = ubColour ? (floatNV ? genericLoop<true, true> : genericLoop<true, false>)
                             : (floatNV ? genericLoop<false, true> : genericLoop<false, false>);
  loop(gc, first, count, indexType, indexed, indices);
}

void urpftsProcessArrayElementsOptimized(GlContext* gc, int32_t first, int32_t count, GLenum indexType, bool indexed,
                                         const void* indices) {
  const uint32_t flags = gc->urp.arrays.engine & 0xFF;
  const int loop = loopOf(indexType, indexed);
  const UrpState& u = gc->urp;
  const UrpVertexFn installed = u.procs.vertexProc;
  // (a colour hook, or colour words that hold an index, leave the stage to its function)
  const bool plain = !u.procs.colorProc && (!(u.arrays.engine & (URP_ARR_COLOR3 | URP_ARR_COLOR4)) || !(u.flags.pf & URP_PF_INDEX_MODE));
  const int lit = urpLitStageOf(gc, installed);
  const bool colours = !(u.arrays.engine & (URP_ARR_COLOR3 | URP_ARR_COLOR4)) || !(u.flags.pf & URP_PF_INDEX_MODE);
  const int stage = lit && colours ? URP_STAGE_LIT + lit - 1 : plain ? urpInlineStageOf(gc, installed) : URP_STAGE_CALL;
  for (const OptimizedRow& r : kOptimized) {
    if (r.flags != flags) continue;
    const OptimizedLoop fused = stage != URP_STAGE_CALL ? r.fused[stage - 1][loop] : nullptr;
    return (fused ? fused : r.loops[loop])(gc, first, count, indices, installed);
  }
}

namespace {
// Colour material with lighting off runs no hook per element: the current
// colour becomes the draw's last, which the material takes where it is read
// (urpftsTrackColorMaterial).
void lastColourToCurrent(GlContext* gc, int64_t e) {
  UrpState& u = gc->urp;
  const UrpClientArrays& a = u.arrays.live;
  const __m128 rgba = colourConverter(a.color.type, a.color.size == 4 ? 4 : 3)(element(a.color, e));
  urpStore4(u.currentColor, _mm_shuffle_ps(rgba, rgba, _MM_SHUFFLE(2, 1, 0, 3)));
}
bool colourTracked(const GlContext* gc, int32_t count) {
  const UrpState& u = gc->urp;
  return count > 0 && (u.arrays.enables & URP_ENABLE_COLOR_ARRAY) &&
         (u.flags.pf & (URP_PF_COLOR_MATERIAL | URP_PF_LIGHTING | URP_PF_INDEX_MODE)) == URP_PF_COLOR_MATERIAL;
}
}  // namespace

void __QL_ArrayElementTS(GlContext* gc, GLint i) {
  urpftsProcessArrayElements(gc, i, 1, 0, false, nullptr);
  if (colourTracked(gc, 1)) lastColourToCurrent(gc, i);
}

void __QL_DrawArraysTS(GlContext* gc, GLenum mode, GLint first, GLsizei count) {
  if (__glRejectInBegin(gc, __glSetUrpError)) return;
  if (count < 0) return fail(gc, GL_INVALID_VALUE);
  if (!validMode(mode)) return fail(gc, GL_INVALID_ENUM);
  drawArrays(gc, mode, [&] {
    if (!(gc->urp.arrays.engine & URP_ARR_NOT_OPTIMIZABLE)) urpftsProcessArrayElementsOptimized(gc, first, count);
    else urpftsProcessArrayElements(gc, first, count, 0, false, nullptr);
  });
  if (colourTracked(gc, count)) lastColourToCurrent(gc, int64_t{first} + count - 1);
}

void __QL_DrawElementsTS(GlContext* gc, GLenum mode, GLsizei count, GLenum type, const GLvoid* indices) {
  if (__glRejectInBegin(gc, __glSetUrpError)) return;
  if (count < 0) return fail(gc, GL_INVALID_VALUE);
  if (!validMode(mode)) return fail(gc, GL_INVALID_ENUM);
  if (type != GL_UNSIGNED_BYTE && type != GL_UNSIGNED_SHORT && type != GL_UNSIGNED_INT)
    return fail(gc, GL_INVALID_ENUM);
  // Indexed float data is as common as consecutive: the same mask test.
  drawArrays(gc, mode, [&] {
    if (!(gc->urp.arrays.engine & URP_ARR_NOT_OPTIMIZABLE)) urpftsProcessArrayElementsOptimized(gc, 0, count, type, true, indices);
    else urpftsProcessArrayElements(gc, 0, count, type, true, indices);
  });
  if (colourTracked(gc, count)) {
    const auto* ix = static_cast<const uint8_t*>(indices);
    const int last = count - 1;
    lastColourToCurrent(gc, type == GL_UNSIGNED_BYTE    ? load<GLubyte>(ix, last)
                            : type == GL_UNSIGNED_SHORT ? load<GLushort>(ix, last)
                                                        : static_cast<int64_t>(load<GLuint>(ix, last)));
  }
}

// ---- Snapshots for display lists -------------------------------------------------------
namespace {
struct SnapshotArray {
  uint32_t enable, engine;
  UrpArrayDesc UrpClientArrays::*desc;
  int32_t floats;  // per element; 0: the array's size
};
// In the order the copies are made and freed.
constexpr SnapshotArray kSnapshotArrays[] = {
    {URP_ENABLE_EDGE_ARRAY, URP_ARR_EDGE, &UrpClientArrays::edge, 1},
    {URP_ENABLE_TEXCOORD_ARRAY, URP_ARR_TEXCOORD, &UrpClientArrays::tex, 0},
    {URP_ENABLE_COLOR_ARRAY, 0, &UrpClientArrays::color, 0},
    {URP_ENABLE_NORMAL_ARRAY, URP_ARR_NORMAL, &UrpClientArrays::normal, 3},
    {URP_ENABLE_INDEX_ARRAY, URP_ARR_INDEX, &UrpClientArrays::index, 1},
    {URP_ENABLE_VERTEX_ARRAY, URP_ARR_VERTEX, &UrpClientArrays::vertex, 0},
};

void freeCopies(UrpArraySnapshot* s) {
  for (const SnapshotArray& r : kSnapshotArrays)
    if (s->enables & r.enable) LocalFree(const_cast<uint8_t*>((s->arrays.*r.desc).pointer));
}

// The components of one element as floats; colours without the 256 scale.
void convertElement(const SnapshotArray& r, const UrpArrayDesc& d, int64_t e, float* out) {
  const uint8_t* p = element(d, e);
  if (r.enable == URP_ENABLE_EDGE_ARRAY) {
    const uint32_t word = *p;
    std::memcpy(out, &word, 4);
  } else if (r.enable == URP_ENABLE_COLOR_ARRAY) {
    for (int c = 0; c < d.size; ++c) out[c] = colorAt(p, d.type, c) * (1.0f / 256.0f);
  } else if (r.enable == URP_ENABLE_NORMAL_ARRAY) {
    for (int c = 0; c < 3; ++c) out[c] = normalAt(p, d.type, c);
  } else {
    const int n = r.enable == URP_ENABLE_INDEX_ARRAY ? 1 : d.size;
    for (int c = 0; c < n; ++c) out[c] = valueAt(p, d.type, c);
  }
}
}  // namespace

UrpArraySnapshot* __QL_AllocVertexArraysTS(GlContext* gc, int32_t first, int32_t count, uint32_t mode,
                                           const uint32_t* list) {
  const UrpArrayState& st = arraysOf(gc);
  auto* s = static_cast<UrpArraySnapshot*>(__qlMalloc(sizeof(UrpArraySnapshot)));
  if (!s) return __glSetError(gc, GL_OUT_OF_MEMORY), nullptr;
  std::memset(s, 0, sizeof *s);
  s->enables = 0;
  s->lanes = st.lanes;
  s->mode = mode;
  s->count = count;
  s->engine = URP_ARR_NO_VERTEX;
  for (const SnapshotArray& r : kSnapshotArrays) {
    if (!(st.enables & r.enable)) continue;
    const UrpArrayDesc& from = st.live.*r.desc;
    const int32_t floats = r.floats ? r.floats : from.size;
    const uint64_t bytes = static_cast<uint64_t>(count < 0 ? 0 : count) * static_cast<uint64_t>(floats) * 4;
    void* copy = bytes <= 0x7FFFFFFF ? __qlMalloc(bytes ? static_cast<size_t>(bytes) : 4) : nullptr;
    if (!copy) {
      freeCopies(s);
      LocalFree(s);
      __glSetError(gc, GL_OUT_OF_MEMORY);
      return nullptr;
    }
    s->enables |= r.enable;
    float* out = static_cast<float*>(copy);
    for (int32_t k = 0; k < count; ++k) convertElement(r, from, list[first + k], out + static_cast<int64_t>(k) * floats);
    UrpArrayDesc& d = s->arrays.*r.desc;
    d.pointer = static_cast<const uint8_t*>(copy);
    d.type = GL_FLOAT;
    d.size = from.size;
    d.step = floats * 4;
    uint32_t engine = r.engine;
    if (r.enable == URP_ENABLE_TEXCOORD_ARRAY && from.size != 2) engine |= URP_ARR_TEX_NOT_2;
    if (r.enable == URP_ENABLE_COLOR_ARRAY) engine = from.size == 3 ? URP_ARR_COLOR3 : URP_ARR_COLOR4;
    if (r.enable == URP_ENABLE_VERTEX_ARRAY) {
      s->engine &= ~URP_ARR_NO_VERTEX;
      if (from.size != 3) engine |= URP_ARR_VERTEX_NOT_3;
    }
    s->engine |= engine;
  }
  return s;
}

void __QL_SetupVertexArraysTS(GlContext* gc, const UrpArraySnapshot* s, uint32_t* mode, int32_t* count) {
  UrpArrayState& st = arraysOf(gc);
  st.savedEnables = st.enables, st.savedEngine = st.engine, st.savedLanes = st.lanes;
  st.enables = s->enables, st.engine = s->engine, st.lanes = s->lanes;
  *mode = s->mode;
  *count = s->count;
  for (const SnapshotArray& r : kSnapshotArrays) {
    if (!(s->enables & r.enable)) continue;
    UrpArrayDesc& live = st.live.*r.desc;
    UrpArrayDesc& saved = st.saved.*r.desc;
    const UrpArrayDesc& from = s->arrays.*r.desc;
    saved.pointer = live.pointer, saved.step = live.step, saved.type = live.type, saved.size = live.size;
    live.pointer = from.pointer, live.step = from.step, live.type = from.type, live.size = from.size;
  }
}

void __QL_UnSetupVertexArraysTS(GlContext* gc) {
  UrpArrayState& st = arraysOf(gc);
  for (const SnapshotArray& r : kSnapshotArrays) {
    if (!(st.enables & r.enable)) continue;
    UrpArrayDesc& live = st.live.*r.desc;
    const UrpArrayDesc& saved = st.saved.*r.desc;
    live.pointer = saved.pointer, live.step = saved.step, live.type = saved.type, live.size = saved.size;
  }
  st.enables = st.savedEnables, st.engine = st.savedEngine, st.lanes = st.savedLanes;
}

void __QL_FreeVertexArraysTS(GlContext*, UrpArraySnapshot* s) {
  if (!s) return;
  freeCopies(s);
  LocalFree(s);
}
