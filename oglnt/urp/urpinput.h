// Vertex and attribute input: the pipeline's entries for glVertex, glColor,
// glNormal, glTexCoord, glIndex and glRect, and the attribute inheritance
// between the vertex records.
#pragma once
#include <emmintrin.h>
#include <xmmintrin.h>
#include <cstddef>
#include <limits>
#include "oglnt/glcontext.h"
#include "urpconvert.h"
#include "urplight.h"

#define URP_INPUT_TYPES(X) X(d, GLdouble) X(f, GLfloat) X(i, GLint) X(s, GLshort)
#define URP_COLOR_TYPES(X) \
  X(b, GLbyte) X(d, GLdouble) X(f, GLfloat) X(i, GLint) X(s, GLshort) X(ub, GLubyte) X(ui, GLuint) X(us, GLushort)
#define URP_NORMAL_TYPES(X) X(b, GLbyte) X(d, GLdouble) X(f, GLfloat) X(i, GLint) X(s, GLshort)

#define URP_DECLARE_VERTEX(S, T)                                   \
  void __QL_Vertex2##S##TS(GlContext* gc, T x, T y);               \
  void __QL_Vertex2##S##vTS(GlContext* gc, const T* v);            \
  void __QL_Vertex3##S##TS(GlContext* gc, T x, T y, T z);          \
  void __QL_Vertex3##S##vTS(GlContext* gc, const T* v);            \
  void __QL_Vertex4##S##TS(GlContext* gc, T x, T y, T z, T w);     \
  void __QL_Vertex4##S##vTS(GlContext* gc, const T* v);            \
  void __QL_TexCoord1##S##TS(GlContext* gc, T s);                  \
  void __QL_TexCoord1##S##vTS(GlContext* gc, const T* v);          \
  void __QL_TexCoord2##S##TS(GlContext* gc, T s, T t);             \
  void __QL_TexCoord2##S##vTS(GlContext* gc, const T* v);          \
  void __QL_TexCoord3##S##TS(GlContext* gc, T s, T t, T r);        \
  void __QL_TexCoord3##S##vTS(GlContext* gc, const T* v);          \
  void __QL_TexCoord4##S##TS(GlContext* gc, T s, T t, T r, T q);   \
  void __QL_TexCoord4##S##vTS(GlContext* gc, const T* v);          \
  void __QL_Index##S##TS(GlContext* gc, T c);                      \
  void __QL_Index##S##vTS(GlContext* gc, const T* c);              \
  void __glimql_Rect##S##TS(GlContext* gc, T x1, T y1, T x2, T y2); \
  void __glimql_Rect##S##vTS(GlContext* gc, const T* v1, const T* v2);
URP_INPUT_TYPES(URP_DECLARE_VERTEX)
#undef URP_DECLARE_VERTEX

#define URP_DECLARE_COLOR(S, T)                                  \
  void __QL_Color3##S##TS(GlContext* gc, T r, T g, T b);         \
  void __QL_Color3##S##vTS(GlContext* gc, const T* v);           \
  void __QL_Color4##S##TS(GlContext* gc, T r, T g, T b, T a);    \
  void __QL_Color4##S##vTS(GlContext* gc, const T* v);
URP_COLOR_TYPES(URP_DECLARE_COLOR)
#undef URP_DECLARE_COLOR

#define URP_DECLARE_NORMAL(S, T)                           \
  void __QL_Normal3##S##TS(GlContext* gc, T x, T y, T z); \
  void __QL_Normal3##S##vTS(GlContext* gc, const T* v);
URP_NORMAL_TYPES(URP_DECLARE_NORMAL)
#undef URP_DECLARE_NORMAL

// The colour index as a float word, stored unchanged.
void __QL_IndexTS(GlContext* gc, GLfloat index);
void __glqlRectTS(GlContext* gc, GLfloat x1, GLfloat y1, GLfloat x2, GLfloat y2);

// Stores four floats as one vector of floats, not through the intrinsic, so
// that the store may not alias the state's pointers and those stay in
// registers; the vertex stage's one 16-byte loads of the position and colour
// are then forwarded from it (separate smaller stores could not be).
using UrpFloat4 = float __attribute__((vector_size(16), aligned(4)));
inline void urpStore4(float* to, __m128 v) { *reinterpret_cast<UrpFloat4*>(to) = reinterpret_cast<UrpFloat4>(v); }

// A, R, G, B, the order of a record's colour words, of R, G, B, A.
inline __m128 urpArgbOf(__m128 rgba) { return _mm_shuffle_ps(rgba, rgba, _MM_SHUFFLE(2, 1, 0, 3)); }
// The colour words (A, R, G, B x 256) of the C float components at p, three
// giving A = 256, read no further than the last component: R and G, then G and
// B, in two 8-byte loads, the first spread with 1 into R, 1, G, 0.
template <int C>
inline __m128 urpColourWords(const void* p) {
  static_assert(C == 3 || C == 4);
  const float* f = static_cast<const float*>(p);
  if constexpr (C == 4) {
    return _mm_mul_ps(urpArgbOf(_mm_loadu_ps(f)), _mm_load_ps(urp256x4));
  } else {
    const __m128 rg = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(f)));
    const __m128 gb = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(f + 1)));
    const __m128 r1 = _mm_unpacklo_ps(rg, _mm_set_ss(1.0f));
    return _mm_mul_ps(_mm_shuffle_ps(r1, gb, _MM_SHUFFLE(1, 0, 0, 1)), _mm_load_ps(urp256x4));
  }
}

// ORs bits into the given mask in one 8-byte store of the given and material
// given words, which the vertex stage's bookkeeping loads as one: a 4-byte
// store there could not be forwarded to that load, which a tight loop of
// vertices would wait for.
inline void urpAddGiven(UrpAttrMasks& m, uint32_t bits) {
  static_assert(offsetof(UrpAttrMasks, materialGiven) == offsetof(UrpAttrMasks, given) + 4);
  __m128i* at = reinterpret_cast<__m128i*>(&m.given);
  _mm_storel_epi64(at, _mm_or_si128(_mm_loadl_epi64(at), _mm_cvtsi32_si128(static_cast<int>(bits))));
}

void urpftsCopyAttributes(GlContext* gc);
void urpftsCopyAttributesToAll(GlContext* gc);

// Whether vertex data goes straight to the pipeline (no list is being
// compiled): the vertex entries' flag, and the colour entries' one, which
// holds only in RGBA mode (a colour command in colour-index mode changes
// nothing).
inline void urpSetDirectVertex(GlContext* gc, bool direct) {
  uint32_t& pf2 = gc->urp.flags.pf2;
  if (direct) pf2 |= URP_PF2_DIRECT_VERTEX | (gc->modes.colorIndexMode ? 0u : uint32_t{URP_PF2_DIRECT_RGBA});
  else pf2 &= ~(URP_PF2_DIRECT_VERTEX | URP_PF2_DIRECT_RGBA | URP_PF2_DIRECT_IN_BEGIN);
}

// What the record v has still to inherit: the lanes pending for it that its
// vertex was not given (material always, as a material given may leave other
// properties pending). The inheritance test of a vertex command or of Begin.
inline uint32_t urpInheritsOf(const UrpAttrMasks& m, const UrpVertex* v) {
  return m.pending & v->laneMask & (~m.given | URP_ATTR_MATERIAL);
}
// Copies into v what it inherits from the attribute source s.
void urpftsInherit(GlContext* gc, UrpVertex* v, UrpVertex* s);

// The colour-material hook of a colour command, after the colour is stored
// into the current record cv: colour material in its default mode with the
// one-light fast path runs the hook's body here on the colour at hand; other
// modes call their hook. (Out of the colour entries' way, with its arguments
// in registers, so that an entry without a hook keeps none for it.)
[[gnu::noinline, gnu::regparm(3)]] void urpftsColorHooked(GlContext* gc, UrpVertex* cv, __m128 argb);

// The generic in-Begin step of glVertex3f: the record completed, the stage in
// vertexProc, the cursor on (urpin::vertexInBegin).
[[gnu::regparm(1), gnu::sseregparm]] void urpftsVertexInBegin(GlContext* gc, float x, float y, float z);

// The bodies of the vertex-data commands, inline under the same names, so that
// the gl* entries store straight into the current record without a further
// call; the functions above run the same bodies.
namespace urpin {
using namespace urpconv;

// The cursor on to the next node, after the node n's vertex.
inline void advanceCursor(UrpState& u, const UrpAssemblyNode* n) {
  u.currentVertex = n->nextVertex;
  u.currentNode = n->next;
}
// The position obj (x, y, z, w) of a vertex with N components, inside glBegin/glEnd.
template <int N>
inline void vertexInBegin(GlContext* gc, __m128 obj) {
  UrpState& u = gc->urp;
  UrpVertex* cv = u.currentVertex;
  // One store of the whole position (urpStore4).
  urpStore4(cv->obj, obj);
  const UrpAttrMasks& m = u.masks;
  if (urpInheritsOf(m, cv)) urpftsInherit(gc, cv, u.currentNode->attrSource);
  // The record read again (it is the same one), so that no register has to
  // keep it across the inheritance call.
  (N == 4 ? u.procs.vertex4Proc : u.procs.vertexProc)(gc, u.currentVertex->obj);
  advanceCursor(u, u.currentNode);
}
// The in-Begin step of an instance for the core function Core, which runs
// Core's body inline: whether it takes that way, Core being still the
// installed vertexProc and the record inheriting nothing, with the record's
// position then stored; else the instance runs the generic step (vertexProc
// may change within a primitive: the general path, the culling and the reject
// functions take it over).
template <UrpVertexFn Core>
[[gnu::always_inline]] inline bool vertexInBeginInline(GlContext* gc, float x, float y, float z) {
  UrpState& u = gc->urp;
  UrpVertex* cv = u.currentVertex;
  const UrpAttrMasks& m = u.masks;
  if (u.procs.vertexProc != Core || urpInheritsOf(m, cv)) [[unlikely]]
    return false;
  urpStore4(cv->obj, _mm_setr_ps(x, y, z, 1.0f));
  return true;
}
// The same anywhere: ignored outside glBegin/glEnd.
template <int N>
inline void vertexAt(GlContext* gc, __m128 obj) {
  if (__glInBegin(gc)) vertexInBegin<N>(gc, obj);
}
// Two and three components inside glBegin/glEnd go to the step the
// validation chose (UrpState::vertexInBeginProc), which gives the record the
// same position (x, y, z, 1) as vertexInBegin<3>.
template <int N>
inline void vertex(GlContext* gc, float x, float y, float z, float w) {
  if (N < 4) {
    if (__glInBegin(gc)) gc->urp.vertexInBeginProc(gc, x, y, z);
    return;
  }
  // A positive w other than 1 is divided through; a negative w stays
  // homogeneous so that clipping sees the vertex as OpenGL defines it.
  if (w != 1.0f && w > 0.0f && w < std::numeric_limits<float>::infinity()) {
    const double r = 1.0 / w;
    x = static_cast<float>(x * r), y = static_cast<float>(y * r), z = static_cast<float>(z * r), w = 1.0f;
  }
  vertexAt<N>(gc, _mm_setr_ps(x, y, z, w));
}

// glVertex3f and glVertex2f(v) inside glBegin/glEnd, as the vertex entries
// take them there: the step the validation chose.
namespace inBegin {
inline void __QL_Vertex3fTS(GlContext* gc, GLfloat x, GLfloat y, GLfloat z) {
  return gc->urp.vertexInBeginProc(gc, x, y, z);
}
inline void __QL_Vertex2fTS(GlContext* gc, GLfloat x, GLfloat y) { return gc->urp.vertexInBeginProc(gc, x, y, 0.0f); }
inline void __QL_Vertex2fvTS(GlContext* gc, const GLfloat* v) {
  return gc->urp.vertexInBeginProc(gc, v[0], v[1], 0.0f);
}
}  // namespace inBegin

// The colour as A, R, G, B on the 0..256 scale in RGBA mode, stored whole to
// both records, then the colour-material hook, if any, last (it only adds to
// the given masks), so that it is a jump.
inline void colorRgba(GlContext* gc, __m128 argb) {
  UrpState& u = gc->urp;
  UrpVertex* cv = u.currentVertex;
  _mm_storeu_ps(cv->color, argb);
  _mm_storeu_ps(u.currentColor, argb);
  if (u.procs.colorProc) return urpftsColorHooked(gc, cv, argb);
  u.masks.given |= u.masks.colourLaneMask;
}
// The same in either mode: ignored in colour-index mode.
inline void color(GlContext* gc, __m128 argb) {
  if (gc->urp.flags.pf & URP_PF_INDEX_MODE) return;
  colorRgba(gc, argb);
}

// The components in the register's lanes: converted one by one, or for
// floats scaled by 256 in one multiply (an alpha of 1 becomes 256 exactly).
template <class T>
inline __m128 argbOf(float a, T r, T g, T b) {
  return _mm_setr_ps(a, colorOf(r), colorOf(g), colorOf(b));
}
inline __m128 scaledArgb(float a, float r, float g, float b) {
  return _mm_mul_ps(_mm_setr_ps(a, r, g, b), _mm_load_ps(urp256x4));
}
template <class T>
inline __m128 argb3(T r, T g, T b) {
  return argbOf(256.0f, r, g, b);
}
inline __m128 argb3(GLfloat r, GLfloat g, GLfloat b) { return scaledArgb(1.0f, r, g, b); }
template <class T>
inline __m128 argb4(T r, T g, T b, T a) {
  return argbOf(colorOf(a), r, g, b);
}
inline __m128 argb4(GLfloat r, GLfloat g, GLfloat b, GLfloat a) { return scaledArgb(a, r, g, b); }

// Texture coordinates of one to three components (q = 1) into the current record.
inline void texCoord(GlContext* gc, float s, float t, float r, float q) {
  UrpState& u = gc->urp;
  float* c = u.currentVertex->tex;
  c[0] = s, c[1] = t, c[2] = r, c[3] = q;
  u.masks.given |= URP_ATTR_TEXCOORD;
}

inline void normal(GlContext* gc, float x, float y, float z) {
  UrpState& u = gc->urp;
  float* n = u.currentVertex->normal;
  n[0] = x, n[1] = y, n[2] = z;
  u.masks.given |= URP_ATTR_NORMAL;
}

#define URP_INLINE_VERTEX(S, T)                                                                                 \
  inline void __QL_Vertex2##S##TS(GlContext* gc, T x, T y) { vertex<2>(gc, valueOf(x), valueOf(y), 0, 1); }   \
  inline void __QL_Vertex2##S##vTS(GlContext* gc, const T* v) {                                               \
    vertex<2>(gc, valueOf(v[0]), valueOf(v[1]), 0, 1);                                                        \
  }                                                                                                           \
  inline void __QL_Vertex3##S##TS(GlContext* gc, T x, T y, T z) {                                             \
    vertex<3>(gc, valueOf(x), valueOf(y), valueOf(z), 1);                                                     \
  }                                                                                                           \
  inline void __QL_Vertex3##S##vTS(GlContext* gc, const T* v) {                                               \
    vertex<3>(gc, valueOf(v[0]), valueOf(v[1]), valueOf(v[2]), 1);                                            \
  }                                                                                                           \
  inline void __QL_Vertex4##S##TS(GlContext* gc, T x, T y, T z, T w) {                                        \
    vertex<4>(gc, valueOf(x), valueOf(y), valueOf(z), valueOf(w));                                            \
  }                                                                                                           \
  inline void __QL_Vertex4##S##vTS(GlContext* gc, const T* v) {                                               \
    vertex<4>(gc, valueOf(v[0]), valueOf(v[1]), valueOf(v[2]), valueOf(v[3]));                                \
  }                                                                                                           \
  inline void __QL_TexCoord1##S##TS(GlContext* gc, T s) { texCoord(gc, valueOf(s), 0, 0, 1); }                \
  inline void __QL_TexCoord1##S##vTS(GlContext* gc, const T* v) { texCoord(gc, valueOf(v[0]), 0, 0, 1); }     \
  inline void __QL_TexCoord2##S##TS(GlContext* gc, T s, T t) { texCoord(gc, valueOf(s), valueOf(t), 0, 1); }  \
  inline void __QL_TexCoord2##S##vTS(GlContext* gc, const T* v) {                                             \
    texCoord(gc, valueOf(v[0]), valueOf(v[1]), 0, 1);                                                         \
  }                                                                                                           \
  inline void __QL_TexCoord3##S##TS(GlContext* gc, T s, T t, T r) {                                           \
    texCoord(gc, valueOf(s), valueOf(t), valueOf(r), 1);                                                      \
  }                                                                                                           \
  inline void __QL_TexCoord3##S##vTS(GlContext* gc, const T* v) {                                             \
    texCoord(gc, valueOf(v[0]), valueOf(v[1]), valueOf(v[2]), 1);                                            \
  }                                                                                                           \
  using ::__QL_TexCoord4##S##TS, ::__QL_TexCoord4##S##vTS;
URP_INPUT_TYPES(URP_INLINE_VERTEX)
#undef URP_INLINE_VERTEX

#define URP_INLINE_COLOR(S, T, Step)                                                                       \
  inline void __QL_Color3##S##TS(GlContext* gc, T r, T g, T b) { Step(gc, argb3(r, g, b)); }              \
  inline void __QL_Color3##S##vTS(GlContext* gc, const T* v) { Step(gc, argb3(v[0], v[1], v[2])); }       \
  inline void __QL_Color4##S##TS(GlContext* gc, T r, T g, T b, T a) { Step(gc, argb4(r, g, b, a)); }      \
  inline void __QL_Color4##S##vTS(GlContext* gc, const T* v) { Step(gc, argb4(v[0], v[1], v[2], v[3])); }
#define URP_INLINE_COLOR_EITHER(S, T) URP_INLINE_COLOR(S, T, color)
#define URP_INLINE_COLOR_RGBA(S, T) URP_INLINE_COLOR(S, T, colorRgba)
URP_COLOR_TYPES(URP_INLINE_COLOR_EITHER)
// The colour commands in RGBA mode, as the colour entries take them there.
namespace rgba {
URP_COLOR_TYPES(URP_INLINE_COLOR_RGBA)
}  // namespace rgba
#undef URP_INLINE_COLOR_RGBA
#undef URP_INLINE_COLOR_EITHER
#undef URP_INLINE_COLOR

#define URP_INLINE_NORMAL(S, T)                                                                             \
  inline void __QL_Normal3##S##TS(GlContext* gc, T x, T y, T z) {                                          \
    normal(gc, normalOf(x), normalOf(y), normalOf(z));                                                     \
  }                                                                                                        \
  inline void __QL_Normal3##S##vTS(GlContext* gc, const T* v) {                                            \
    normal(gc, normalOf(v[0]), normalOf(v[1]), normalOf(v[2]));                                            \
  }
URP_NORMAL_TYPES(URP_INLINE_NORMAL)
#undef URP_INLINE_NORMAL
}  // namespace urpin
