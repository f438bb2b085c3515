// Vertex and attribute input. Attribute commands write straight into the
// current vertex record; a vertex command completes the record, inherits what
// it still lacks from the record before it, runs the vertex stage and moves the
// cursor along the assembly graph.
#include "urpinput.h"
#include <bit>
#include <cstring>
#include <limits>
#include "oglnt/core/drv.h"
#include "urpconvert.h"
#include "urpcore.h"
#include "urptex.h"

namespace {
using namespace urpconv;
inline void copy4(float* d, const float* s) { std::memcpy(d, s, 4 * sizeof(float)); }
inline void copy3(float* d, const float* s) { std::memcpy(d, s, 3 * sizeof(float)); }

// Material properties by their bit in a lane: the blocks one bit stands for,
// alpha too (lighting reads only the diffuse alpha, but colour material and
// glMaterial set all four, and the query reads them from any record).
void copyMaterial(UrpVertex* v, const UrpVertex* s, uint32_t bits) {
  for (int side = 0; side < 2; ++side) {
    UrpMaterial& d = side ? v->back : v->front;
    const UrpMaterial& m = side ? s->back : s->front;
    const uint32_t b = bits >> (4 * side);
    if (b & 0x1) copy4(d.ambient, m.ambient);
    if (b & 0x2) copy4(d.diffuse, m.diffuse);
    if (b & 0x4) copy4(d.specular, m.specular);
    if (b & 0x8) {
      copy4(d.emission, m.emission);
      d.ambientIndex = m.ambientIndex, d.diffuseIndex = m.diffuseIndex, d.specularIndex = m.specularIndex;
    }
  }
}

// The lane of a record's mask moved down to bit 0.
inline uint32_t laneBits(uint32_t mask, uint32_t laneMask) {
  const int shift = std::countr_zero(laneMask);
  return (mask & laneMask) >> shift;
}

void copyAttributes(UrpVertex* v, const UrpVertex* s, uint32_t m) {
  if (m & urpLane(URP_ATTR_NORMAL)) copy3(v->normal, s->normal);
  if (m & urpLane(URP_ATTR_INDEX)) v->color[0] = s->color[0], v->color[1] = s->color[1];
  if (m & urpLane(URP_ATTR_EDGE)) v->edgeFlag = s->edgeFlag;
  if (m & urpLane(URP_ATTR_SHININESS_FRONT))
    v->front.shininess = s->front.shininess, v->front.specularEpsilon = s->front.specularEpsilon;
  if (m & urpLane(URP_ATTR_SHININESS_BACK))
    v->back.shininess = s->back.shininess, v->back.specularEpsilon = s->back.specularEpsilon;
  if (m & urpLane(URP_ATTR_TEXCOORD)) copy4(v->tex, s->tex);
  if (m & urpLane(URP_ATTR_COLOR)) copy4(v->color, s->color);
}

using urpin::texCoord;

inline void texCoord4(GlContext* gc, float s, float t, float r, float q) {
  texCoord(gc, s, t, r, q);
  urpftsTexCoordQ(gc);
}

inline void index(GlContext* gc, float i) {
  UrpState& u = gc->urp;
  if (!(u.flags.pf & URP_PF_INDEX_MODE)) return;
  float* c = u.currentVertex->color;
  c[0] = 256.0f, c[1] = i, c[2] = c[3] = 0;
  u.masks.given |= URP_ATTR_INDEX;
  u.flags.pf |= URP_PF_MATERIAL_CHANGED;
}
}  // namespace

void urpftsInherit(GlContext* gc, UrpVertex* v, UrpVertex* s) {
  const UrpAttrMasks& k = gc->urp.masks;
  const uint32_t m = urpInheritsOf(k, v);
  if (!m) return;
  // The material bit alone, with every pending material property given again
  // (colour material at each vertex), leaves nothing of it to copy; the
  // attributes copied here are the colour, the normal and the texture
  // coordinates, the others the whole copy's.
  constexpr uint32_t copiedWhole = URP_ATTR_INDEX | URP_ATTR_SHININESS_FRONT | URP_ATTR_SHININESS_BACK | URP_ATTR_EDGE;
  if ((m & copiedWhole) || ((m & URP_ATTR_MATERIAL) && (k.materialPending & ~k.materialGiven & v->laneMask)))
    return urpftsCopyAttributes(gc);
  if (m & URP_ATTR_COLOR) copy4(v->color, s->color);
  if (m & URP_ATTR_NORMAL) copy3(v->normal, s->normal);
  if (m & URP_ATTR_TEXCOORD) copy4(v->tex, s->tex);
}

void urpftsCopyAttributes(GlContext* gc) {
  UrpState& u = gc->urp;
  UrpVertex* v = u.currentVertex;
  const UrpVertex* s = u.currentNode->attrSource;
  const UrpAttrMasks& k = u.masks;
  const uint32_t L = v->laneMask;
  const uint32_t mm = ~k.materialGiven & k.materialPending & L;
  if (mm == (L & 0x33333333u)) {
    for (int side = 0; side < 2; ++side) {
      UrpMaterial& d = side ? v->back : v->front;
      const UrpMaterial& m = side ? s->back : s->front;
      copy4(d.ambient, m.ambient);
      copy4(d.diffuse, m.diffuse);
    }
  } else if (mm) {
    copyMaterial(v, s, laneBits(mm, L));
  }
  const uint32_t m = ~k.given & k.pending & L & ~URP_ATTR_MATERIAL;
  if (m) copyAttributes(v, s, laneBits(m, L));
}

void urpftsCopyAttributesToAll(GlContext* gc) {
  UrpState& u = gc->urp;
  const uint32_t lanes = kModeLanes[u.openMode < 10 ? u.openMode : 0];
  const UrpVertex* s = u.currentNode->attrSource;
  // An attribute pending in any record the mode uses goes to all four.
  const auto anyLane = [](uint32_t m) { return (m | m >> 8 | m >> 16 | m >> 24) & 0xFF; };
  const uint32_t mm = anyLane(u.masks.materialPending & lanes);
  const uint32_t m = anyLane(u.masks.pending & lanes & ~URP_ATTR_MATERIAL);
  for (UrpVertex& v : u.v) {
    if (&v == s) continue;
    if (mm) copyMaterial(&v, s, mm);
    if (m) copyAttributes(&v, s, m);
  }
}

#define URP_DEFINE_VERTEX(S, T)                                                                                  \
  void __QL_Vertex2##S##TS(GlContext* gc, T x, T y) { urpin::__QL_Vertex2##S##TS(gc, x, y); }                  \
  void __QL_Vertex2##S##vTS(GlContext* gc, const T* v) { urpin::__QL_Vertex2##S##vTS(gc, v); }                 \
  void __QL_Vertex3##S##TS(GlContext* gc, T x, T y, T z) { urpin::__QL_Vertex3##S##TS(gc, x, y, z); }           \
  void __QL_Vertex3##S##vTS(GlContext* gc, const T* v) { urpin::__QL_Vertex3##S##vTS(gc, v); }                 \
  void __QL_Vertex4##S##TS(GlContext* gc, T x, T y, T z, T w) { urpin::__QL_Vertex4##S##TS(gc, x, y, z, w); }   \
  void __QL_Vertex4##S##vTS(GlContext* gc, const T* v) { urpin::__QL_Vertex4##S##vTS(gc, v); }                 \
  void __QL_TexCoord1##S##TS(GlContext* gc, T s) { urpin::__QL_TexCoord1##S##TS(gc, s); }                      \
  void __QL_TexCoord1##S##vTS(GlContext* gc, const T* v) { urpin::__QL_TexCoord1##S##vTS(gc, v); }             \
  void __QL_TexCoord2##S##TS(GlContext* gc, T s, T t) { urpin::__QL_TexCoord2##S##TS(gc, s, t); }              \
  void __QL_TexCoord2##S##vTS(GlContext* gc, const T* v) { urpin::__QL_TexCoord2##S##vTS(gc, v); }             \
  void __QL_TexCoord3##S##TS(GlContext* gc, T s, T t, T r) { urpin::__QL_TexCoord3##S##TS(gc, s, t, r); }      \
  void __QL_TexCoord3##S##vTS(GlContext* gc, const T* v) { urpin::__QL_TexCoord3##S##vTS(gc, v); }             \
  void __QL_TexCoord4##S##TS(GlContext* gc, T s, T t, T r, T q) {                                             \
    texCoord4(gc, valueOf(s), valueOf(t), valueOf(r), valueOf(q));                                            \
  }                                                                                                            \
  void __QL_TexCoord4##S##vTS(GlContext* gc, const T* v) {                                                    \
    texCoord4(gc, valueOf(v[0]), valueOf(v[1]), valueOf(v[2]), valueOf(v[3]));                                \
  }                                                                                                            \
  void __QL_Index##S##TS(GlContext* gc, T c) { index(gc, valueOf(c)); }                                        \
  void __QL_Index##S##vTS(GlContext* gc, const T* c) { index(gc, valueOf(c[0])); }                             \
  void __glimql_Rect##S##TS(GlContext* gc, T x1, T y1, T x2, T y2) {                                          \
    __glqlRectTS(gc, valueOf(x1), valueOf(y1), valueOf(x2), valueOf(y2));                                    \
  }                                                                                                            \
  void __glimql_Rect##S##vTS(GlContext* gc, const T* v1, const T* v2) {                                       \
    __glqlRectTS(gc, valueOf(v1[0]), valueOf(v1[1]), valueOf(v2[0]), valueOf(v2[1]));                         \
  }
URP_INPUT_TYPES(URP_DEFINE_VERTEX)
#undef URP_DEFINE_VERTEX

void urpftsVertexInBegin(GlContext* gc, float x, float y, float z) {
  urpin::vertexInBegin<3>(gc, _mm_setr_ps(x, y, z, 1.0f));
}

namespace {
// Another hook than the inline one: called, out of the inline one's way.
[[gnu::noinline, gnu::regparm(1)]] void callColourHook(GlContext* gc) {
  UrpState& u = gc->urp;
  u.masks.given |= u.masks.colourLaneMask;
  u.procs.colorProc(gc);
}
}  // namespace

// (the inline mode's material bit goes in alone: a hook is installed only while
// lighting is on, when the colour lane mask is empty)
void urpftsColorHooked(GlContext* gc, UrpVertex* cv, __m128 argb) {
  UrpState& u = gc->urp;
  if (u.procs.colorProc != urpftsColorToFrontAndBackAmbientAndDiffuseFast) return callColourHook(gc);
  u.masks.given |= URP_ATTR_MATERIAL;
  urpColorMaterialTo<3, URP_CM_AMBIENT | URP_CM_DIFFUSE, true>(gc, cv, argb);
}

alignas(16) const float urpOnes4[4] = {1.0f, 1.0f, 1.0f, 1.0f};
alignas(16) const float urp256x4[4] = {256.0f, 256.0f, 256.0f, 256.0f};

#define URP_DEFINE_COLOR(S, T)                                                                              \
  void __QL_Color3##S##TS(GlContext* gc, T r, T g, T b) { urpin::__QL_Color3##S##TS(gc, r, g, b); }            \
  void __QL_Color3##S##vTS(GlContext* gc, const T* v) { urpin::__QL_Color3##S##vTS(gc, v); }                   \
  void __QL_Color4##S##TS(GlContext* gc, T r, T g, T b, T a) { urpin::__QL_Color4##S##TS(gc, r, g, b, a); }    \
  void __QL_Color4##S##vTS(GlContext* gc, const T* v) { urpin::__QL_Color4##S##vTS(gc, v); }
URP_COLOR_TYPES(URP_DEFINE_COLOR)
#undef URP_DEFINE_COLOR

#define URP_DEFINE_NORMAL(S, T)                                                                             \
  void __QL_Normal3##S##TS(GlContext* gc, T x, T y, T z) { urpin::__QL_Normal3##S##TS(gc, x, y, z); }          \
  void __QL_Normal3##S##vTS(GlContext* gc, const T* v) { urpin::__QL_Normal3##S##vTS(gc, v); }
URP_NORMAL_TYPES(URP_DEFINE_NORMAL)
#undef URP_DEFINE_NORMAL

void __QL_IndexTS(GlContext* gc, GLfloat i) { index(gc, i); }

// A rectangle is a polygon of its four corners, so that flat shading takes
// the first corner's colour, through the context's immediate table, so that
// the table's Begin keeps its class bookkeeping.
void __glqlRectTS(GlContext* gc, GLfloat x1, GLfloat y1, GLfloat x2, GLfloat y2) {
  if (__glRejectInBegin(gc)) return;
  const GLfloat v[4][2] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
  if (const GlDispatchTable* t = gc->dispatch.GlCurrentImmedTable) {
    t->Begin(gc, GL_POLYGON);
    for (const auto& p : v) t->Vertex2fv(gc, p);
    t->End(gc);
    return;
  }
  __QL_BeginTS(gc, GL_POLYGON);
  for (const auto& p : v) __QL_Vertex2fvTS(gc, p);
  __QL_EndTS(gc);
}
