// The output wrappers: when stippled lines are split on the host or
// primitives go to the software rasterizer (or feedback and selection), a
// wrapper stands in outputProc. It keeps the vertex on the host in its
// record's snapshot, hands each primitive the vertex completes to the raster
// slots or to the line-stipple splitter, and takes the vertex's packet back
// out of the DMA buffer, so no packet of a wrapped vertex reaches the board.
#include <emmintrin.h>
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cmath>
#include <cstring>
#include "oglnt/core/drv.h"
#include "oglnt/glmath.h"
#include "urpclip.h"
#include "urpcore.h"
#include "urpfeedback.h"
#include "urpfog.h"
#include "urpinput.h"
#include "urpoutput.h"
#include "urptex.h"
#include "urpwrap.h"

namespace {
// The segments each primitive mode hands on, as record pairs.
struct Segment {
  UrpVertex* a;
  UrpVertex* b;
  bool drawn;  // false: an edge whose flag is off (the stipple restarts after it)
};

bool completes(const UrpState& u) {
  const UrpAssemblyNode* n = u.currentNode;
  if ((u.flags.pf & URP_PF_NODRAW) && u.openMode != GL_QUADS && u.openMode != GL_QUAD_STRIP) return n->needsDraw;
  return n->drawFn != nullptr;
}

void capture(GlContext* gc, bool transitionAware) {
  UrpState& u = gc->urp;
  if (transitionAware && u.general.inTransition) return urpftsTransitionOutputVertexCapture(gc);
  urpftsOutputVertexCapture(gc, 0, 0);
  // The core functions keep no clip w; feedback reports it.
  UrpVertex* v = u.currentVertex;
  const float* m = u.compositeMatrix;
  const float* o = v->obj;
  v->clipW = (u.flags.pf & URP_PF_PERSPECTIVE) ? m[3] * o[0] + m[7] * o[1] + m[11] * o[2] + m[15] * o[3] : o[3] * m[15];
}

// Takes the packet back: the vertex function's own advance then leaves the
// buffer as it was.
void takeBack(GlContext* gc, bool softWrapper) {
  UrpState& u = gc->urp;
  if (softWrapper && u.general.inTransition) return;
  u.pp.writePos -= u.pp.stride;
}

// The quad's second half after the first, with the facing looked at again.
bool secondHalfDrawn(GlContext* gc) {
  UrpState& u = gc->urp;
  if (u.facing.reevaluate) {
    urpftsSetDirection(gc, 1);
    u.facing.reevaluate = 0;
  }
  return !(u.flags.pf & URP_PF_CULLED);
}

// Edges of the completed primitive for the line wrappers: up to four, the
// halves of a quad split after the second when `half` is given.
int edges(UrpState& u, Segment* s, int* half, uint32_t command) {
  UrpVertex* V = u.v;
  UrpAssemblyNode* n = u.currentNode;
  *half = -1;
  auto e = [](UrpVertex* v) { return v->edgeFlag != 0; };
  switch (u.openMode) {
    case GL_LINES:
    case GL_LINE_STRIP:
    case GL_LINE_LOOP:
      (void)command;
      s[0] = {n->attrSource, n->vertex, true};
      return 1;
    case GL_TRIANGLES:
      s[0] = {&V[0], &V[1], e(&V[0])}, s[1] = {&V[1], &V[2], e(&V[1])}, s[2] = {&V[2], &V[0], e(&V[2])};
      return 3;
    case GL_TRIANGLE_STRIP:
    case GL_TRIANGLE_FAN: {
      const int b = static_cast<int>(n->bankIndex);
      for (int k = 0; k < 3; ++k) {
        const int i = (b + 1 + k) % 3;
        s[k] = {&V[i], &V[(i + 1) % 3], true};
      }
      return 3;
    }
    case GL_QUADS:
      s[0] = {&V[0], &V[1], e(&V[0])}, s[1] = {&V[1], &V[2], e(&V[1])};
      s[2] = {&V[2], &V[3], e(&V[2])}, s[3] = {&V[3], &V[0], e(&V[3])};
      *half = 2;
      return 4;
    case GL_QUAD_STRIP: {
      UrpVertex* O = n->vertex;
      UrpVertex* S = n->attrSource;
      UrpVertex* N = n->nextVertex;
      UrpVertex* P = n->prev->attrSource;
      s[0] = {S, N, true}, s[1] = {N, P, true}, s[2] = {P, O, true}, s[3] = {O, S, true};
      *half = 2;
      return 4;
    }
    case GL_POLYGON:
      if (n == &u.graph.nodes[URP_NODE_POLYGON_3]) {
        s[0] = {&V[0], &V[1], e(&V[0])}, s[1] = {&V[1], &V[2], e(&V[1])};
        return 2;
      }
      s[0] = {n->attrSource, n->vertex, e(n->attrSource)};
      return 1;
    default:
      return 0;
  }
}

template <class Draw>
void handEdges(GlContext* gc, uint32_t command, bool cullTest, Draw draw) {
  UrpState& u = gc->urp;
  if (u.openMode == GL_LINES || u.openMode == GL_QUAD_STRIP) u.flags.pf |= URP_PF_STIPPLE_RESET;
  Segment s[4];
  int half;
  const int n = edges(u, s, &half, command);
  for (int i = 0; i < n; ++i) {
    if (i == half && !secondHalfDrawn(gc)) return;
    if (!s[i].drawn) {
      u.flags.pf |= URP_PF_STIPPLE_RESET;
      continue;
    }
    if (cullTest && (u.flags.pf & URP_PF_CULLED)) return;
    draw(s[i].a, s[i].b);
  }
}

void flatColour(const UrpVertex* from, UrpVertex* to) { std::memcpy(to->sr.color, from->sr.color, sizeof to->sr.color); }
}  // namespace

void urpftsOutputLineStipple(GlContext* gc, uint32_t, uint32_t command) {
  UrpState& u = gc->urp;
  capture(gc, false);
  if (completes(u) && (!(u.flags.pf & URP_PF_CULLED) || u.openMode == GL_POLYGON))
    handEdges(gc, command, u.openMode != GL_POLYGON, [&](UrpVertex* a, UrpVertex* b) { urpftsLineStipple(gc, a, b); });
  takeBack(gc, false);
}

void urpftsOutputSoftRasterizerLine(GlContext* gc, uint32_t, uint32_t command) {
  UrpState& u = gc->urp;
  capture(gc, true);
  if (completes(u) && !(u.flags.pf & URP_PF_CULLED) && u.procs.rasterLineProc)
    handEdges(gc, command, true, [&](UrpVertex* a, UrpVertex* b) { urpftsRasterLine(gc, a, b); });
  takeBack(gc, true);
}

void urpftsOutputSoftRasterizerPoint(GlContext* gc, uint32_t, uint32_t command) {
  UrpState& u = gc->urp;
  capture(gc, true);
  UrpVertex* V = u.v;
  UrpAssemblyNode* n = u.currentNode;
  const bool flat = u.flags.pf & URP_PF_FLAT;
  auto point = [&](UrpVertex* v, bool on) {
    if (on && !(u.flags.pf & URP_PF_CULLED)) u.procs.rasterPointProc(gc, v);
  };
  auto e = [](UrpVertex* v) { return v->edgeFlag != 0; };
  if (completes(u) && !(u.flags.pf & URP_PF_CULLED) && u.procs.rasterPointProc) {
    switch (u.openMode) {
      case GL_POINTS: point(&V[0], true); break;
      case GL_LINES:
      case GL_LINE_STRIP:
      case GL_LINE_LOOP:
        if (flat) flatColour(&V[1], &V[0]);
        point(command == u.drawCommand[URP_CMD_LINE] ? &V[0] : &V[1], true);
        break;
      case GL_TRIANGLES:
        if (flat) flatColour(&V[2], &V[0]), flatColour(&V[2], &V[1]);
        point(&V[0], e(&V[0])), point(&V[1], e(&V[1])), point(&V[2], e(&V[2]));
        break;
      case GL_TRIANGLE_STRIP:
      case GL_TRIANGLE_FAN:
        if (flat)
          for (UrpVertex* v : {&V[0], &V[1], &V[2]})
            if (v != n->vertex) flatColour(n->vertex, v);
        point(&V[0], true), point(&V[1], true), point(&V[2], true);
        break;
      case GL_QUADS:
        if (flat) flatColour(&V[3], &V[0]), flatColour(&V[3], &V[1]), flatColour(&V[3], &V[2]);
        point(&V[0], e(&V[0])), point(&V[1], e(&V[1]));
        if (secondHalfDrawn(gc)) point(&V[2], e(&V[2])), point(&V[3], e(&V[3]));
        break;
      case GL_QUAD_STRIP: {
        UrpVertex *O = n->vertex, *S = n->attrSource, *N = n->nextVertex, *P = n->prev->attrSource;
        if (flat) flatColour(O, S), flatColour(O, N), flatColour(O, P);
        u.flags.pf |= URP_PF_STIPPLE_RESET;
        point(N, true), point(P, true);
        if (secondHalfDrawn(gc)) point(O, true), point(S, true);
        break;
      }
      case GL_POLYGON:
        if (n == &u.graph.nodes[URP_NODE_POLYGON_3]) {
          if (flat) flatColour(&V[0], &V[1]), flatColour(&V[0], &V[2]);
          point(&V[0], e(&V[0])), point(&V[1], e(&V[1])), point(&V[2], e(&V[2]));
        } else {
          if (flat) flatColour(&V[0], n->vertex);
          point(n->vertex, e(n->vertex));
        }
        break;
      default: break;
    }
  }
  takeBack(gc, true);
}

void urpftsOutputSoftRasterizerTriangle(GlContext* gc, uint32_t, uint32_t) {
  UrpState& u = gc->urp;
  capture(gc, true);
  UrpVertex* V = u.v;
  UrpAssemblyNode* n = u.currentNode;
  if (completes(u) && !(u.flags.pf & URP_PF_CULLED) && u.procs.rasterTriangleProc && u.openMode >= GL_TRIANGLES) {
    auto tri = [&](UrpVertex* a, UrpVertex* b, UrpVertex* c) { u.procs.rasterTriangleProc(gc, a, b, c); };
    if (u.openMode == GL_QUADS) {
      tri(&V[0], &V[1], &V[2]);
      if (secondHalfDrawn(gc)) tri(&V[2], &V[3], &V[0]);
    } else if (u.openMode == GL_QUAD_STRIP) {
      UrpVertex *O = n->vertex, *S = n->attrSource, *N = n->nextVertex, *P = n->prev->attrSource;
      tri(S, N, P);
      if (secondHalfDrawn(gc)) tri(P, O, S);
    } else if (u.openMode == GL_TRIANGLE_STRIP) {
      // OpenGL's order: (v[i], v[i+1], v[i+2]), the first two swapped for odd i.
      UrpVertex *O = n->vertex, *S = n->attrSource, *P = n->prev->attrSource;
      n->reversed ? tri(S, P, O) : tri(P, S, O);
    } else if (u.openMode == GL_TRIANGLE_FAN || u.openMode == GL_POLYGON) {
      tri(&V[0], n->attrSource, n->vertex);
    } else {
      tri(&V[0], &V[1], &V[2]);
    }
  }
  takeBack(gc, true);
}

// ---- Raster position ----------------------------------------------------------------

namespace {
inline float clamp256(float c) { return c > 0 ? (c < 256 ? c : 256) : 0; }  // NaN to 0
// The raster position's viewport box, x minimum, x maximum, y minimum, y
// maximum, in four lanes:
//   x0 = max(floor(xOffset - 0.063 - xScale + 0.5), max(0, drawLeft))
//   x1 = min(floor(xOffset - 0.063 + xScale + 0.5), min(screenWidth, drawRight))
//   y0 = max(floor(yOffset + 0.001 + yScale + 0.5), max(0, drawTop))
//   y1 = min(floor(yOffset + 0.001 - yScale + 0.5), min(screenHeight, drawBottom))
// with max and min those of the C library (of two equal values the first, of
// a NaN and a number the number). A minimum is the negated maximum of the
// negated values, bit for bit, so the x1 and y1 lanes are taken negated.
__m128 maxOfLanes(__m128 a, __m128 b) {
  const __m128 first = _mm_or_ps(_mm_cmpge_ps(a, b), _mm_cmpunord_ps(b, b));
  return _mm_or_ps(_mm_and_ps(first, a), _mm_andnot_ps(first, b));
}
// The viewport box alone, before the limits. It takes the board's nudge (the
// window position carries it: x + 0.063, y - 0.001 from the top), with a
// little to spare either way: a position on the box's right or top edge,
// clip x or y = w, is inside.
__m128 rasterViewportBox(const UrpWindowTransform& t) {
  __m128 e = _mm_add_ps(_mm_setr_ps(t.xOffset, t.xOffset, t.yOffset, t.yOffset),
                        _mm_setr_ps(-0.063f, -0.063f, 0.001f, 0.001f));
  e = _mm_add_ps(_mm_add_ps(e, _mm_setr_ps(-t.xScale, t.xScale, t.yScale, -t.yScale)), _mm_set1_ps(0.5f));
  // floor: below 2^23 in size through the integers, keeping the sign (of a
  // zero too); an edge left of or above the screen rounds down as one on it.
  const __m128 sign = _mm_set1_ps(-0.0f);
  const __m128 small = _mm_cmplt_ps(_mm_andnot_ps(sign, e), _mm_set1_ps(8388608.0f));
  const __m128 cut = _mm_or_ps(_mm_cvtepi32_ps(_mm_cvttps_epi32(e)), _mm_and_ps(sign, e));
  const __m128 down = _mm_sub_ps(cut, _mm_and_ps(_mm_cmpgt_ps(cut, e), _mm_set1_ps(1.0f)));
  const __m128 box = _mm_or_ps(_mm_and_ps(small, down), _mm_andnot_ps(small, e));
  return _mm_add_ps(box, _mm_setr_ps(0.0625f, 0.0635f, -0.0015f, -0.0005f));
}
__m128 rasterBox(const UrpWindowTransform& t, __m128 e) {
  const __m128 negated = _mm_setr_ps(0.0f, -0.0f, 0.0f, -0.0f);
  const __m128 limit = maxOfLanes(_mm_xor_ps(_mm_setr_ps(0.0f, t.screenWidth, 0.0f, t.screenHeight), negated),
                                  _mm_xor_ps(_mm_setr_ps(t.drawLeft, t.drawRight, t.drawTop, t.drawBottom), negated));
  return _mm_xor_ps(maxOfLanes(_mm_xor_ps(e, negated), limit), negated);
}
using urpbits::sbits;

// The raster position lit as a vertex at its eye point: a w other than 1 and
// 0 is divided through for the lighting alone, while texture generation
// takes the position as given.
void shadeAtEyePoint(GlContext* gc, UrpVertex* v) {
  float* o = v->obj;
  const float w = o[3];
  if (w == 1.0f || w == 0.0f || !std::isfinite(w)) return urpftsShade(gc, v, 0);
  const float given[4] = {o[0], o[1], o[2], w};
  const double r = 1.0 / w;
  for (int i = 0; i < 3; ++i) o[i] = static_cast<float>(o[i] * r);
  o[3] = 1.0f;
  urpftsShade(gc, v, 0);
  std::memcpy(o, given, sizeof given);
}
}  // namespace

void urpftsInitRasterPos(GlContext* gc) {
  UrpRasterPos& r = gc->urp.rasterPos;
  // The window origin as a raster position is stored: with the viewport's
  // biases, which the queries take out again.
  r.vertex.xformed[0] = 0.063f + (bUnigraphicsSupport ? 0.0625f : 0.0f);
  r.vertex.xformed[1] = 0.001f;
  r.vertex.xformed[2] = 0;
  r.vertex.clipW = 1.0f;
  r.vertex.tex[0] = r.vertex.tex[1] = r.vertex.tex[2] = 0, r.vertex.tex[3] = 1;
  r.invalid = 0;
  r.packedColor = 0xFFFFFFFF;
  for (float& c : r.color) c = 256;
  r.index = 1.0f;
  r.eyeDistance = 0;
}

void urpRefreshRasterBoxes(UrpState& u) {
  const __m128 e = rasterViewportBox(u.xform);
  _mm_storeu_ps(u.rasterViewport, e);
  _mm_storeu_ps(u.rasterBounds, rasterBox(u.xform, e));
}

void urpftsDrawRasterPos(GlContext* gc) {
  UrpState& u = gc->urp;
  UrpVertex* v = u.currentVertex;
  UrpAssemblyNode* node = u.currentNode;
  const UrpAttrMasks& m = u.masks;
  if (urpInheritsOf(m, v)) urpftsInherit(gc, v, node->attrSource);
  // The viewport box held to the drawable and the screen: the scissor does
  // not narrow where a raster position is valid.
  const UrpWindowTransform& t = u.xform;
  const __m128 box = _mm_loadu_ps(u.rasterBounds);
  // The transform tests the bounds themselves, not their lanes, which stay
  // as they are for the bounds put back.
  UrpWindowBounds& b = u.bounds;
  static_assert(offsetof(UrpWindowBounds, xMax) == 4 && offsetof(UrpWindowBounds, yMin) == 8 &&
                offsetof(UrpWindowBounds, yMax) == 12);
  __m128i* xy = reinterpret_cast<__m128i*>(&b.xMin);  // x minimum, x maximum, y minimum, y maximum
  const __m128i saved = _mm_loadu_si128(xy);
  _mm_storeu_si128(xy, _mm_castps_si128(box));
  urpftsXformRasterPos(gc, v);
  _mm_storeu_si128(xy, saved);
  urpAttributeBookkeeping(u, v->laneMask);
  UrpRasterPos& r = u.rasterPos;
  // Validity is the clip volume's, not the window's: a position outside the
  // drawable or the screen but inside the viewport box is valid (what is
  // drawn there is clipped to the drawable). The bounds compare bit patterns,
  // which order no negative values, so such a position is tested here.
  constexpr uint32_t kXY = URP_CLIP_XMIN | URP_CLIP_XMAX | URP_CLIP_YMIN | URP_CLIP_YMAX;
  if ((v->clipCode & kXY) && !(v->clipCode & ~kXY)) {
    const float* lim = u.rasterViewport;
    const float x = v->window[0], y = v->window[1];
    // (a y just above the maximum is on it, as the transform takes it)
    const bool onBound = y > lim[3] && y < lim[3] + kUrpRasterOnBound;
    if (x >= lim[0] && x <= lim[1] && y >= lim[2] && (y <= lim[3] || onBound)) {
      v->clipCode = 0;
      if (onBound) urpRasterYOnBound(u, v, lim[3]);
    }
  }
  if (v->clipCode) {
    r.invalid = 1;
    return;
  }
  if (u.flags.pf & URP_PF_LIGHTING) shadeAtEyePoint(gc, v);
  else std::memcpy(v->litColor, v->color, sizeof v->litColor);  // the shading of an unlit vertex
  // Of the vertex record the raster position's readers take the window
  // position, the w and the texture coordinates, all set below.
  r.invalid = 0;
  // Its texture coordinates are generated and taken through the texture matrix.
  urpftsTexCoordsOf(gc, v, r.vertex.tex);
  // Its eye distance |z / w| in eye coordinates, for the fog of pixel rectangles and bitmaps.
  r.eyeDistance = urpEyeDistance(u.modelview, v->obj);
  // Window position: drawable-relative, y up.
  const float W = v->clipW, R = 1.0f / W, S = 1.0f / t.drawableScale;
  // Under orthographic projection the transform leaves the position divided
  // by w and its w at 1; the raster position keeps the clip w.
  const bool persp = u.flags.pf & URP_PF_PERSPECTIVE;
  UrpVertex& p = r.vertex;
  p.xformed[0] = (v->xformed[0] * R - t.drawLeft) * S;
  p.xformed[1] = (t.drawBottom - v->xformed[1] * R) * S;
  // Window z under either projection: the buffer's metric is applied where
  // the raster position's depth is stored.
  p.xformed[2] = v->xformed[2] * R;
  p.clipW = persp ? W : urpOrthoClipW(u, v->obj[3] * u.compositeMatrix[15]);
  // Colour, and the packed word a bitmap may take.
  const float* c = v->litColor;  // A, R, G, B
  r.packedColor = 0;
  if (u.flags.pf & URP_PF_INDEX_MODE) {
    r.index = c[1];
    if (sbits(c[1]) > 0) {
      const uint32_t k = static_cast<uint32_t>(__glSatInt(c[1])) >> 2;
      r.packedColor = k | k << 8;
    }
  } else {
    const float argb[4] = {clamp256(c[0]), clamp256(c[1]), clamp256(c[2]), clamp256(c[3])};
    r.color[0] = argb[1], r.color[1] = argb[2], r.color[2] = argb[3], r.color[3] = argb[0];
    // (held to 0..256, a component is above 0 where its bit pattern is, and
    // one at 0 gives 0 anyway)
    const auto whole = [](float k) { return static_cast<uint32_t>(static_cast<int32_t>(k)); };
    r.packedColor = (argb[0] == 256.0f ? 255u : whole(argb[0])) << 24 | (whole(argb[1]) >> 2) << 16 |
                    (whole(argb[2]) >> 2) << 8 | whole(argb[3]) >> 2;
  }
  if (u.renderMode == GL_SELECT) urpftsSelectHit(gc, p.xformed[2]);
}

// The glRasterPos entries: outside glBegin/glEnd only; the position is taken
// as given (no division by w).
namespace {
void rasterPos(GlContext* gc, float x, float y, float z, float w) {
  UrpState& u = gc->urp;
  if (__glRejectInBegin(gc, __glSetUrpError)) return;
  urpftsEmptyPointsPrimitive(gc);
  float* o = u.currentVertex->obj;
  o[0] = x, o[1] = y, o[2] = z, o[3] = w;
  urpftsDrawRasterPos(gc);
}
template <class T>
float val(T v) {
  return static_cast<float>(v);
}
}  // namespace

#define URP_RASTER_POS(S, T)                                                                                  \
  void __QL_RasterPos2##S##TS(GlContext* gc, T x, T y) { rasterPos(gc, val(x), val(y), 0, 1); }              \
  void __QL_RasterPos2##S##vTS(GlContext* gc, const T* v) { rasterPos(gc, val(v[0]), val(v[1]), 0, 1); }     \
  void __QL_RasterPos3##S##TS(GlContext* gc, T x, T y, T z) { rasterPos(gc, val(x), val(y), val(z), 1); }    \
  void __QL_RasterPos3##S##vTS(GlContext* gc, const T* v) {                                                  \
    rasterPos(gc, val(v[0]), val(v[1]), val(v[2]), 1);                                                       \
  }                                                                                                          \
  void __QL_RasterPos4##S##TS(GlContext* gc, T x, T y, T z, T w) {                                           \
    rasterPos(gc, val(x), val(y), val(z), val(w));                                                           \
  }                                                                                                          \
  void __QL_RasterPos4##S##vTS(GlContext* gc, const T* v) {                                                  \
    rasterPos(gc, val(v[0]), val(v[1]), val(v[2]), val(v[3]));                                               \
  }
URP_RASTER_POS(f, GLfloat)
URP_RASTER_POS(d, GLdouble)
URP_RASTER_POS(i, GLint)
URP_RASTER_POS(s, GLshort)
#undef URP_RASTER_POS
