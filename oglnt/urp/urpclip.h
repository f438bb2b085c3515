// The general path, the clipper and what they share: clip codes, the
// thread's clipper scratch, the user clip planes and the trivial-reject
// functions.
#pragma once
#include <emmintrin.h>
#include <bit>
#include <cstddef>
#include <functional>
#include "oglnt/glcontext.h"

// Clip-code bits; user planes follow from 0x40 up.
enum : uint32_t {
  URP_CLIP_XMIN = 0x01,
  URP_CLIP_XMAX = 0x02,
  URP_CLIP_YMIN = 0x04,
  URP_CLIP_YMAX = 0x08,
  URP_CLIP_ZMIN = 0x10,
  URP_CLIP_ZMAX = 0x20,
  URP_CLIP_BOUNDS = 0x3F,
  URP_CLIP_USER = 0x40,
};

// The current node completes a primitive: it has a draw function, or, while
// the board assembles primitives, it is marked as needing a draw.
inline bool urpCompletesPrimitive(const UrpState& u) {
  const UrpAssemblyNode* n = u.currentNode;
  if ((u.flags.pf & URP_PF_NODRAW) && u.openMode != GL_QUADS && u.openMode != GL_QUAD_STRIP) return n->needsDraw;
  return n->drawFn != nullptr;
}

// The vertex whose colour a flat-shaded primitive takes: the polygon's first
// vertex in GL_POLYGON, the loop's first vertex (V2) for a line loop's closing
// segment, else the vertex that completed the primitive (none outside one).
inline UrpVertex* urpFlatSource(UrpState& u) {
  if (u.openMode == GL_POLYGON) return &u.v[0];
  if (u.openMode == GL_LINE_LOOP && (u.flags.pf2 & URP_PF2_CLOSING)) return &u.v[2];
  return u.currentNode ? u.currentNode->vertex : nullptr;
}

// The six bounds of a point in homogeneous window coordinates: x and y in
// window pixels times W, z in window depth times W. The same test decides
// the clipper's planes and the bounding-box accept of list sections.
inline uint32_t urpClipCodeOf(const UrpWindowBounds& b, float X, float Y, float Z, float W) {
  auto f = [](uint32_t w) { return std::bit_cast<float>(w); };
  uint32_t code = 0;
  if (!(f(b.xMin) * W <= X)) code |= URP_CLIP_XMIN;
  if (!(X < f(b.xMax) * W)) code |= URP_CLIP_XMAX;
  if (!(f(b.yMin) * W < Y)) code |= URP_CLIP_YMIN;
  if (!(Y <= f(b.yMax) * W)) code |= URP_CLIP_YMAX;
  if (!(f(b.zMin) * W <= Z)) code |= URP_CLIP_ZMIN;
  if (!(Z <= f(b.zMax) * W)) code |= URP_CLIP_ZMAX;
  return code;
}

// Whether window x and y lie inside the x and y bounds, closed at every end,
// by the integer test of their bit patterns.
inline bool urpInsideXY(const UrpWindowBounds& b, float x, float y) {
  const int32_t ix = static_cast<int32_t>(std::bit_cast<uint32_t>(x));
  const int32_t iy = static_cast<int32_t>(std::bit_cast<uint32_t>(y));
  return ix >= urpLowerBoundWord(b.xMin) && ix <= urpUpperBoundWord(b.xMax) && iy >= urpLowerBoundWord(b.yMin) &&
         iy <= urpUpperBoundWord(b.yMax);
}

// Edge-flag bits beyond the flag (bit 0) that a polygon's fan triangles carry
// through the clipper while drawn as points: the edge from the vertex lies
// inside the polygon (a fan diagonal, or the closing edge, which End draws),
// so cuts on it make no vertex; the vertex is not drawn (it is drawn once,
// with another triangle).
enum : uint32_t {
  URP_EDGE_INNER = 0x2,
  URP_EDGE_UNDRAWN = 0x4,
};

// The clipper's working vertex.
struct UrpClipVertex {
  UrpVertex* source;  // null for a vertex made by an intersection
  float obj[4];
  float pos[4];  // position and clip w as the general path stores them
  float u, v;
  uint32_t edgeFlag;
  float color[4];  // lit colour A, R, G, B
  float tex[4];    // in feedback: s, t, r, q as it reports them
};

constexpr int URP_CLIP_POOL = 24;
constexpr int URP_CLIP_PLANES = 12;

// Attributes given to the current vertex become pending for the other records:
// pending = (given | pending) without the vertex's lane, the same for the
// material words, and both given words cleared. The four words lie together,
// so two 8-byte loads, four operations and one store do it on every vertex.
inline void urpAttributeBookkeeping(UrpState& u, uint32_t lane) {
  static_assert(offsetof(UrpAttrMasks, materialGiven) == 4 && offsetof(UrpAttrMasks, pending) == 8 &&
                offsetof(UrpAttrMasks, materialPending) == 12);
  __m128i* m = reinterpret_cast<__m128i*>(&u.masks);
  const __m128i given = _mm_loadl_epi64(m);  // given, material given, 0, 0
  const __m128i pending = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&u.masks.pending));
  const __m128i merged = _mm_or_si128(given, pending);  // given | pending, material given | pending, 0, 0
  const __m128i kept = _mm_andnot_si128(_mm_set1_epi32(static_cast<int>(lane)), merged);
  _mm_storeu_si128(m, _mm_slli_si128(kept, 8));  // 0, 0, pending, material pending
}

// The per-thread clipper scratch (the thread block's clipper work area).
struct UrpClipScratch {
  uint32_t drawEdge;  // urpftsClipDraw: edge flag of the previous vertex
  UrpVertex* drawPrev;
  float* feedbackCount;  // urpftsClipDraw in feedback: the count of the polygon it reports (none once dropped)
  UrpVertex made[3];  // generated vertices drawn: index 0, odd, even from 2
  uint32_t inEdge;    // urpftsClipDrawIn: edge flag of the previous vertex
  UrpVertex* inPrev;
  UrpClipVertex pool[URP_CLIP_POOL];
  int poolUsed;
  int count[URP_CLIP_PLANES];
  uint32_t inside[URP_CLIP_PLANES];
  UrpClipVertex* prev[URP_CLIP_PLANES];
  UrpClipVertex* first[URP_CLIP_PLANES];
  int nextIndex;
  UrpClipVertex input[4];
  UrpVertex* outlineFirst;
  uint32_t exhausted;  // the pool ran out: the rest of the primitive is dropped
};
static_assert(sizeof(UrpClipScratch) <= kClipperScratchBytes, "the clipper scratch fits the thread's work area");

inline UrpClipScratch& urpClipScratch() {
  return *static_cast<UrpClipScratch*>(GlGetThreadBlock()->clipperScratch);
}
// A vertex the clipper made: its texture coordinates are the interpolated
// ones feedback reports.
inline bool urpClipMade(const UrpVertex* v) {
  const UrpVertex* made = urpClipScratch().made;
  return std::less_equal<const UrpVertex*>()(made, v) && std::less<const UrpVertex*>()(v, made + 3);
}

// ---- General path ------------------------------------------------------------------
void urpftsXformAll(GlContext* gc);
void urpftsXform(GlContext* gc, UrpVertex* v);
void urpftsXformRasterPos(GlContext* gc, UrpVertex* v);
// A raster position's window y above the y maximum by less than this counts
// as on it, and is set to it.
constexpr float kUrpRasterOnBound = 0.7f;
inline void urpRasterYOnBound(const UrpState& u, UrpVertex* v, float yMax) {
  v->xformed[1] = (u.flags.pf & URP_PF_PERSPECTIVE) ? yMax * v->clipW : yMax;
  v->window[1] = v->sr.window[1] = yMax;
}
void urpftsShadeAll(GlContext* gc);
void urpftsTransitionClip(GlContext* gc);
void urpftsRestoreVertex(GlContext* gc, uint32_t bank, UrpVertex* v);
void urpftsSetupRejectFunctions(GlContext* gc);
void urpftsTransCalcPolyOffset(GlContext* gc);
void urpftsTransUncalcPolyOffset(GlContext* gc);
void urpfTransitionCapture(GlContext* gc);
// Cancels the half-triangle of a quad the board holds when its last vertex leaves the core path.
void urpftsCancelQuadHalf(GlContext* gc);
void urpftsTransitionOutputVertexCapture(GlContext* gc);

// ---- Clipper and user planes ---------------------------------------------------------
void urpftsClip(GlContext* gc, uint32_t clipOr, int index, UrpVertex* v);
void urpftsClipIt(GlContext* gc, int planes, int index, UrpClipVertex* v);
void urpftsClipVertex(GlContext* gc, int plane, UrpClipVertex* out, const UrpClipVertex* in, const UrpClipVertex* outside);
void urpftsClipDraw(GlContext* gc, int index, UrpClipVertex* v);
void urpftsClipDrawIn(GlContext* gc, int index, UrpVertex* v);
void urpftsClipLine(GlContext* gc, uint32_t clipOr, UrpVertex* a, UrpVertex* b);
void __QL_ClipPlaneTS(GlContext* gc, GLenum plane, const GLdouble* equation);
void urpftsBeginChangedClipPlanes(GlContext* gc);
void urpftsModelClip3(GlContext* gc, const float* v);
void urpftsModelClip4(GlContext* gc, const float* v);
void urpftsModelClipOut(GlContext* gc, const float* v);
// True while the active list has a plane.
inline bool urpUserPlanesActive(const UrpState& u) { return u.general.active[0].enable != 0; }

// ---- Facing and stipple ------------------------------------------------------------
void urpftsTransitionCulling(GlContext* gc);
void urpftsLineStipple(GlContext* gc, UrpVertex* a, UrpVertex* b);
void urpftsHwLineStipple(GlContext* gc, UrpVertex* a, UrpVertex* b, uint32_t command, uint32_t bank0,
                         uint32_t bank1);
void urpftsSoftRastLineStipple(GlContext* gc, UrpVertex* a, UrpVertex* b, uint32_t command, uint32_t bank0,
                               uint32_t bank1);
// A segment for the software rasterizer's line slot, split into dashes while
// stippling in GL_RENDER.
void urpftsRasterLine(GlContext* gc, UrpVertex* a, UrpVertex* b);
void urpftsLineStippleReset(GlContext* gc);
