// The generic array engine: every type converted by a converter chosen once
// a draw, index lists, the edge-flag and colour-index arrays; four
// unsigned-byte colours with float normals and positions through the
// one-light fast path's run or the unlit stages taken in.
#include "oglnt/urp/urparrayloop.h"
#include "oglnt/urp/urplitrun.h"
#include "oglnt/urp/urpstate.h"

using namespace urparr;

namespace {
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

// Four unsigned-byte colour components, each c as colorOf does it: c x (1 /
// 255), then x 256, in one multiply (a power of two scales the rounded product
// exactly); R, G, B, A in the lanes.
alignas(16) const float kUbScale[4] = {__glK255 * 256.0f, __glK255 * 256.0f, __glK255 * 256.0f, __glK255 * 256.0f};
inline __m128 ubColourOf(const uint8_t* p) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i bytes = _mm_cvtsi32_si128(static_cast<int>(load<uint32_t>(p, 0)));
  const __m128 f = _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero));
  return _mm_mul_ps(f, _mm_load_ps(kUbScale));
}

// Element k of a draw: consecutive from first, or the index list's entry
// first + k.
inline int64_t drawElement(GLenum indexType, bool indexed, const void* indices, int64_t first, int32_t k) {
  const int64_t at = first + k;
  if (!indexed) return at;
  const auto* ix = static_cast<const uint8_t*>(indices);
  return indexType == GL_UNSIGNED_BYTE    ? load<GLubyte>(ix, static_cast<int>(at))
         : indexType == GL_UNSIGNED_SHORT ? load<GLushort>(ix, static_cast<int>(at))
                                          : static_cast<int64_t>(load<GLuint>(ix, static_cast<int>(at)));
}

// A draw whose arrays are four unsigned-byte colour components, float normals
// (normals) or none, and three-float positions, and nothing else; given: what
// the generic loop adds to the given mask for every element.
struct UbArrays {
  GLenum indexType;
  const void* indices;
  int32_t first;
  bool normals;
  UrpArrayDesc colour, normal, vertex;
  uint32_t given;
};
// Its elements as the runs read them (urpcore.h's element interface),
// numbered as the draw numbers them (Indexed: from the index list).
template <bool Indexed>
struct UbElements : UbArrays {
  static constexpr bool colours() { return true; }
  static constexpr bool furtherRuns() { return false; }
  __m128 fetch(int32_t j, UrpVertex* cv, __m128& obj, const float*& n) const {
    const int64_t e = drawElement(indexType, Indexed, indices, first, j);
    n = normals ? reinterpret_cast<const float*>(element(normal, e)) : cv->normal;
    obj = load3(element(vertex, e), _mm_set_ss(1.0f));
    return urpArgbOf(ubColourOf(element(colour, e)));
  }
  void store(UrpVertex* cv, __m128 obj, const float* n) const {
    if (normals) std::memcpy(cv->normal, n, 3 * sizeof(float));
    urpStore4(cv->obj, obj);
  }
  void done(__m128) const {}
};

// The elements from position i on through a run in the generic engine's loop,
// each into the current record and the given bits as the generic loop does
// them; returns the element the run stopped before, or -1 - it where the run
// does not apply for the rest of the draw. The one-light fast path
// (urpLitRuns) in the projection Kind, and the unlit stage S taken in
// (urpInlineRun), while its function stays installed. (Each run works on a
// copy of its own, which nothing the run writes can alias.)
using UbRun = int32_t (*)(GlContext*, int32_t, int32_t, const UbArrays&);
template <UrpLitKind Kind, bool Indexed>
int32_t ubLitRun(GlContext* gc, int32_t i, int32_t count, const UbArrays& arrays) {
  UbElements<Indexed> elements{arrays};
  bool stay = true;
  const int32_t j = urpLitRuns<Kind>(gc, i, count, elements.given, elements, stay);
  return stay ? j : -1 - j;
}
template <UrpInlineStage S, bool Indexed>
int32_t ubInlineRun(GlContext* gc, int32_t i, int32_t count, const UbArrays& arrays) {
  UbElements<Indexed> elements{arrays};
  return urpInlineRun<S>(gc, urpCoreConsts(gc->urp), i, count, elements.given, elements);
}
// The run for a draw of such elements: the one-light fast path while its
// function is installed, else the unlit stage the installed function is, with
// no colour hook; none otherwise.
template <bool Indexed>
UbRun ubRunOf(GlContext* gc) {
  UbRun run = nullptr;
  if (urpWithLitKind(gc->urp, [&](auto kind) { run = ubLitRun<decltype(kind)::value, Indexed>; })) return run;
  if (gc->urp.procs.colorProc) return nullptr;
  switch (urpInlineStageOf(gc, gc->urp.procs.vertexProc)) {
    case URP_STAGE_ORTHO: return ubInlineRun<URP_STAGE_ORTHO, Indexed>;
    case URP_STAGE_PERSP: return ubInlineRun<URP_STAGE_PERSP, Indexed>;
    case URP_STAGE_PERSP_TRIVIAL: return ubInlineRun<URP_STAGE_PERSP_TRIVIAL, Indexed>;
    default: return nullptr;
  }
}
UbRun ubRunFor(GlContext* gc, bool indexed) { return indexed ? ubRunOf<true>(gc) : ubRunOf<false>(gc); }

// The generic engine's loop. UbColour: the colour array is four unsigned bytes
// a colour, converted in place; FloatNV: the normal array (when enabled) is
// float and the vertex array three floats, copied in place. Every other array
// goes through its converter. With both, and no other array, a draw's
// elements go through the one-light fast path, or the unlit stage taken in,
// in the loop (ubRunFor) while its function is installed.
template <bool UbColour, bool FloatNV>
void genericLoop(GlContext* gc, int32_t first, int32_t count, GLenum indexType, bool indexed, const void* indices,
                 float* lastColour) {
  UrpState& u = gc->urp;
  const UrpArrayState& s = u.arrays;
  const UrpClientArrays& a = s.live;
  const uint32_t en = s.enables;
  const bool indexMode = u.flags.pf & URP_PF_INDEX_MODE;
  // The conversions of the enabled arrays' types, and the colour-material
  // hook, for the whole draw (a glArrayElement is a draw of one).
  const Converter texOf = (en & URP_ENABLE_TEXCOORD_ARRAY) ? valueConverter(a.tex.type, a.tex.size) : nullptr;
  const Converter colourOf =
      (en & URP_ENABLE_COLOR_ARRAY) && !UbColour ? colourConverter(a.color.type, a.color.size == 4 ? 4 : 3) : nullptr;
  const Converter indexOf = (en & URP_ENABLE_INDEX_ARRAY) ? valueConverter(a.index.type, 1) : nullptr;
  const NormalConverter normalOf3 =
      (en & URP_ENABLE_NORMAL_ARRAY) && !FloatNV ? normalConverter(a.normal.type) : nullptr;
  const Converter vertexOf =
      (en & URP_ENABLE_VERTEX_ARRAY) && !FloatNV ? valueConverter(a.vertex.type, a.vertex.size) : nullptr;
  const UrpGcFn hook = u.procs.colorProc;
  // Four coordinates an element divide by their q, as glTexCoord4 has it.
  if ((en & URP_ENABLE_TEXCOORD_ARRAY) && a.tex.size == 4) urpftsTexCoordQ(gc);
  // (a draw: glArrayElement gives one element, and a draw has copied every
  // pending attribute into the records before the engine)
  UbRun ubRun = nullptr;
  UbArrays ubArrays{};
  const UrpVertexFn installed = u.procs.vertexProc;
  if constexpr (UbColour && FloatNV) {
    constexpr uint32_t kOthers = URP_ENABLE_EDGE_ARRAY | URP_ENABLE_TEXCOORD_ARRAY;
    if (count > 1 && !indexMode && !(en & kOthers) && (en & URP_ENABLE_VERTEX_ARRAY) && __glInBegin(gc)) {
      const bool normals = en & URP_ENABLE_NORMAL_ARRAY;
      ubRun = ubRunFor(gc, indexed);
      ubArrays = UbArrays{indexType, indices, first, normals, a.color, a.normal, a.vertex, 0};
    }
  }
  for (int32_t k = 0; k < count; ++k) {
    if (ubRun && u.procs.vertexProc == installed) {
      ubArrays.given = u.masks.colourLaneMask | (ubArrays.normals ? uint32_t{URP_ATTR_NORMAL} : 0u);
      k = ubRun(gc, k, count, ubArrays);
      if (k < 0) k = -1 - k, ubRun = nullptr;
      if (k == count) break;
    }
    const int64_t e = drawElement(indexType, indexed, indices, first, k);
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
      urpStore4(cv->color, urpArgbOf(rgba));
      if (!UbColour && lastColour) urpStore4(lastColour, urpArgbOf(rgba));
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
      if (urpInheritsOf(u.masks, cv)) urpftsInherit(gc, cv, u.currentNode->attrSource);
      issueVertex(gc, cv, a.vertex.size == 4);
    }
  }
}
}  // namespace

__m128 urparr::colourOf(const UrpArrayDesc& d, int64_t e) {
  return colourConverter(d.type, d.size == 4 ? 4 : 3)(element(d, e));
}

namespace {
void processArrayElements(GlContext* gc, int32_t first, int32_t count, GLenum indexType, bool indexed,
                          const void* indices, float* lastColour) {
  const UrpArrayState& s = gc->urp.arrays;
  const UrpClientArrays& a = s.live;
  const bool ubColour = (s.enables & URP_ENABLE_COLOR_ARRAY) && a.color.type == GL_UNSIGNED_BYTE && a.color.size == 4;
  const bool floatNV = (!(s.enables & URP_ENABLE_NORMAL_ARRAY) || a.normal.type == GL_FLOAT) &&
                       a.vertex.type == GL_FLOAT && a.vertex.size == 3;
  const auto loop = ubColour ? (floatNV ? genericLoop<true, true> : genericLoop<true, false>)
                             : (floatNV ? genericLoop<false, true> : genericLoop<false, false>);
  loop(gc, first, count, indexType, indexed, indices, lastColour);
}
}  // namespace

void urpftsProcessArrayElements(GlContext* gc, int32_t first, int32_t count, GLenum indexType, bool indexed,
                                const void* indices) {
  processArrayElements(gc, first, count, indexType, indexed, indices, nullptr);
}
void urpftsProcessArrayElement(GlContext* gc, int32_t i, float* colour) {
  processArrayElements(gc, i, 1, 0, false, nullptr, colour);
}
