// Triangle scan conversion: the shared vertex set-up and order, the affine
// edge walk (flat, smooth, depth, textured), the perspective-correct walk and
// the smooth triangle, which covers the pixels its edges cross by their share.
// Rows and columns are limited to the window before anything is stepped
// across them, so huge or non-finite vertices cost nothing and reach no
// record out of bounds; a row wider than a span goes out as several spans.
#include <algorithm>
#include <emmintrin.h>
#include <utility>
#include "srsetup.h"

namespace {

using sr::trunc32;
using sr::trunc64;

enum : unsigned { TRI_DEPTH = 1, TRI_SMOOTH = 2, TRI_TEX = 4 };
// Attributes of a set-up record, in the order they are interpolated.
enum { AT_DEPTH, AT_R, AT_G, AT_B, AT_A, AT_S, AT_T, AT_LOD, AT_FOG, AT_COUNT };

inline void attrs(const SrTriVertex& v, float* a) {
  a[AT_DEPTH] = v.depth, a[AT_R] = v.r, a[AT_G] = v.g, a[AT_B] = v.b, a[AT_A] = v.a;
  a[AT_S] = v.s, a[AT_T] = v.t, a[AT_LOD] = v.lod, a[AT_FOG] = v.fog;
}

// Fills the three set-up records and returns them ordered top, middle, bottom.
struct Ordered {
  SrTriVertex rec[3];
  const SrTriVertex *T, *M, *B;
};
void setup(GlContext* gc, UrpVertex* a, UrpVertex* b, UrpVertex* c, bool tex, bool persp, Ordered& o) {
  const uint32_t pf = gc->urp.flags.pf;
  UrpVertex* in[3] = {a, b, c};
  for (UrpVertex* v : in) sr::clampColor(v);
  UrpVertex* flat = (pf & URP_PF_FLAT) ? sr::provoking(gc, c) : nullptr;
  const bool fog = pf & URP_PF_FOG;
  const float* fc = sr::fogColor(gc);
  const UrpDepthFromW& dw = gc->urp.depthFromW;
  float su[3] = {a->sr.u, b->sr.u, c->sr.u}, tv[3] = {a->sr.v, b->sr.v, c->sr.v};
  if (tex) sr::reducePeriods(su, 3, gc->sr.texture.wrapS), sr::reducePeriods(tv, 3, gc->sr.texture.wrapT);
  for (int k = 0; k < 3; ++k) {
    const UrpVertex* v = in[k];
    SrTriVertex& r = o.rec[k];
    r.x = v->sr.window[0] + 0.5f;
    r.y = v->sr.window[1] + 0.5f;
    r.depth = v->sr.window[2] * __glDepthScale;
    r.w = persp ? (v->sr.window[2] - dw.depthOffset) / dw.depthScale : 1.0f;
    const float* col = (flat ? flat : v)->sr.color;
    float rgb[3] = {col[1] * __glColorToByte + 0.5f, col[2] * __glColorToByte + 0.5f, col[3] * __glColorToByte + 0.5f};
    r.a = col[0] * __glColorToByte + 0.5f;
    r.fog = r.s = r.t = r.lod = 0;
    if (tex) {
      if (fog) r.fog = v->sr.fog;
      r.s = su[k] * 65535.0f;
      r.t = tv[k] * 65535.0f;
    } else if (fog) {
      const float f = sr::fogFactor(v->sr.fog);
      for (int i = 0; i < 3; ++i) rgb[i] = f * rgb[i] + (1.0f - f) * fc[i];
    }
    r.r = rgb[0], r.g = rgb[1], r.b = rgb[2];
  }
  if (tex) slufCalculateDTriangle(gc, &o.rec[0], &o.rec[1], &o.rec[2], persp);
  const SrTriVertex* T = &o.rec[0];
  const SrTriVertex* M = &o.rec[1];
  if (o.rec[1].y < o.rec[0].y) T = &o.rec[1], M = &o.rec[0];
  const SrTriVertex* B = &o.rec[2];
  if (T->y > o.rec[2].y) B = T, T = &o.rec[2];
  if (B->y < M->y) std::swap(M, B);
  o.T = T, o.M = M, o.B = B;
}

// The depth word the board gives pixel (x, y) of the triangle a, b, c when
// it draws the triangle itself: the plane through the window positions
// evaluated in double at the pixel centre, by the board's edge functions and
// weights (1 / z mixed under perspective), as 2^-24 steps. The host's
// fragments take it, so that the same triangle leaves the same depths on
// either path (a second pass under GL_EQUAL finds the first's).
struct BoardPlane {
  double x[3], y[3], z[3], q[3], area;
  bool perspective;
  bool swapped;  // the plane holds a, c, b, so that its area is positive
  BoardPlane(const UrpVertex* a, const UrpVertex* b, const UrpVertex* c, bool persp) : perspective(persp) {
    const UrpVertex* v[3] = {a, b, c};
    area = (double(b->sr.window[0]) - a->sr.window[0]) * (double(c->sr.window[1]) - a->sr.window[1]) -
           (double(b->sr.window[1]) - a->sr.window[1]) * (double(c->sr.window[0]) - a->sr.window[0]);
    swapped = area < 0.0;
    if (swapped) std::swap(v[1], v[2]), area = -area;
    for (int k = 0; k < 3; ++k) {
      x[k] = v[k]->sr.window[0], y[k] = v[k]->sr.window[1], z[k] = v[k]->sr.window[2];
      q[k] = persp && z[k] > 0 ? 1.0 / z[k] : 1.0;
    }
  }
  // The words of pixels px to px + n - 1 of row py into out, two pixels at
  // a time in the lanes (each lane's operations those of one pixel).
  void rowWords(int64_t px, int64_t py, int n, uint32_t* out) const {
    const double cy = static_cast<double>(py) + 0.5;
    __m128d row[3], dy[3], x0[3];
    for (int k = 0; k < 3; ++k) {
      const int i = (k + 1) % 3, j = (k + 2) % 3;  // edge k runs from vertex i to vertex j
      row[k] = _mm_set1_pd((x[j] - x[i]) * (cy - y[i]));
      dy[k] = _mm_set1_pd(y[j] - y[i]);
      x0[k] = _mm_set1_pd(x[i]);
    }
    const __m128d a = _mm_set1_pd(area), two = _mm_set1_pd(2.0);
    __m128d cx = _mm_setr_pd(static_cast<double>(px) + 0.5, static_cast<double>(px) + 1.5);
    for (int p = 0; p < n; p += 2, cx = _mm_add_pd(cx, two)) {
      __m128d zs = _mm_set1_pd(z[0]), qs = _mm_set1_pd(q[0]);
      for (int k = 1; k < 3; ++k) {
        const __m128d w = _mm_div_pd(_mm_sub_pd(row[k], _mm_mul_pd(dy[k], _mm_sub_pd(cx, x0[k]))), a);
        zs = _mm_add_pd(zs, _mm_mul_pd(w, _mm_set1_pd(z[k] - z[0])));
        if (perspective) qs = _mm_add_pd(qs, _mm_mul_pd(w, _mm_set1_pd(q[k] - q[0])));
      }
      alignas(16) double zv[2], qv[2];
      _mm_store_pd(zv, zs), _mm_store_pd(qv, qs);
      for (int l = 0; l < 2 && p + l < n; ++l) {
        out[p + l] = sr::boardDepthWord(perspective && qv[l] > 0 ? 1.0 / qv[l] : zv[l]);
      }
    }
  }
  // The weights of the plane's vertices at (px, py), by the edge functions
  // of rowWords.
  void weights(double px, double py, double* w) const {
    for (int k = 0; k < 3; ++k) {
      const int i = (k + 1) % 3, j = (k + 2) % 3;
      w[k] = ((x[j] - x[i]) * (py - y[i]) - (y[j] - y[i]) * (px - x[i])) / area;
    }
  }
  // Whether pixel (px, py) lies wholly outside one edge: the weight is
  // linear, so its largest value over the pixel is at a corner.
  bool misses(int64_t px, int64_t py) const {
    double w[3];
    weights(static_cast<double>(px), static_cast<double>(py), w);
    for (int k = 0; k < 3; ++k) {
      const int i = (k + 1) % 3, j = (k + 2) % 3;
      if (w[k] + std::max(-(y[j] - y[i]) / area, 0.0) + std::max((x[j] - x[i]) / area, 0.0) < 0) return true;
    }
    return false;
  }
  // The depth word of the vertices mixed by weights w.
  uint32_t word(const double* w) const {
    double zs = z[0], qs = q[0];
    for (int k = 1; k < 3; ++k) zs += w[k] * (z[k] - z[0]), qs += w[k] * (q[k] - q[0]);
    return sr::boardDepthWord(perspective && qs > 0 ? 1.0 / qs : zs);
  }
};

inline float recip(float h) { return h == 0.0f ? 1.0e20f : 1.0f / h; }
inline uint32_t byteOf(uint32_t fixed) { return (fixed >> 16) & 0xFF; }
inline uint32_t truncByte(float c) {
  const int32_t v = trunc32(c);
  return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// The rows a triangle covers inside the window: from the first below the top
// vertex to the last above the bottom one; mid is the last row above the
// middle vertex.
struct Rows {
  int64_t first, last, mid;
};
inline Rows rowsOf(const sr::Bounds& bd, const SrTriVertex& T, const SrTriVertex& M, const SrTriVertex& B) {
  return {std::max<int64_t>(trunc64(T.y) + 1, bd.top + 1), std::min<int64_t>(trunc64(B.y), bd.bottom), trunc64(M.y)};
}

// The row loop of both walks. A row's ends are the long and the short edge's
// x, ordered by the side the long edge is on; draw(i, xLeft, start, end, cs,
// ce) fills the columns cs..ce of a row that has any inside the window, and
// step() moves the walk's edges to the next row. At the first row below the
// middle vertex lower(i) turns the short edge towards the bottom vertex.
template <class Lower, class Draw, class Step>
[[gnu::always_inline]] inline void eachRow(const sr::Bounds& bd, const Rows& rows, bool longLeft, const float& xLong,
                                           const float& xShort, Lower lower, Draw draw, Step step) {
  bool below = false;
  for (int64_t i = rows.first; i <= rows.last; ++i) {
    if (!below && i > rows.mid) {
      below = true;
      lower(i);
    }
    const float xLeft = longLeft ? xLong : xShort, xRight = longLeft ? xShort : xLong;
    const int64_t start = trunc64(xLeft) + 1, end = trunc64(xRight);
    const int64_t cs = std::max<int64_t>(start, bd.left + 1), ce = std::min<int64_t>(end, bd.right);
    if (ce >= cs) draw(i, xLeft, start, end, cs, ce);
    step();
  }
}

// The left edge of the affine walk: its values and their gradient per row,
// and the colour's also in 16.16 fixed point.
struct AffineEdge {
  float g[AT_COUNT], val[AT_COUNT];
  int32_t cv[4], cstep[4];
  void start(const float* from, const float* grad, float dy) {
    for (int k = 0; k < AT_COUNT; ++k) g[k] = grad[k], val[k] = from[k] + grad[k] * dy;
    for (int k = 0; k < 4; ++k) {
      cv[k] = trunc32(65536.0 * (from[AT_R + k] + grad[AT_R + k] * dy));
      cstep[k] = trunc32(65536.0 * grad[AT_R + k]);
    }
  }
  void step() {
    for (int k = 0; k < AT_COUNT; ++k) val[k] += g[k];
    for (int k = 0; k < 4; ++k) cv[k] = static_cast<int32_t>(static_cast<uint32_t>(cv[k]) + cstep[k]);
  }
};

// What is the same on every row of an affine triangle: the attributes'
// gradient per column (the colour's in 16.16 fixed point), the flat colour
// and whether texels take fog.
struct AffineAcross {
  float gX[AT_COUNT];
  int32_t cx[4];
  uint32_t flatColor;
  bool fog;
};

// The gradients of the affine walk: along the long edge, the upper short
// edge and across a row.
void affineGradients(const float* aT, const float* aM, const float* aB, float invL, float invM, float invd, float t,
                     float* gL, float* gS, float* gX) {
  for (int k = 0; k < AT_COUNT; ++k) {
    gL[k] = (aB[k] - aT[k]) * invL;
    gS[k] = (aM[k] - aT[k]) * invM;
    gX[k] = (aM[k] - (aT[k] + (aB[k] - aT[k]) * t)) * invd;
  }
}

// The span fill of the affine walk: the columns cs..ce of row i, from the
// left edge's values at xLeft, as spans of at most SR_SPAN_MAX pixels.
template <unsigned F>
[[gnu::always_inline]] inline void fillAffineRow(GlContext* gc, const AffineEdge& e, const AffineAcross& x,
                                                 const BoardPlane& plane, int64_t i, float xLeft, int64_t start,
                                                 int64_t cs, int64_t ce) {
  constexpr bool depth = F & (TRI_DEPTH | TRI_TEX), smooth = F & (TRI_SMOOTH | TRI_TEX), tex = F & TRI_TEX;
  SrSpan& span = gc->sr.span;
  uint32_t col[4];
  int32_t tv[3], tstep[3];
  float fogv = 0;
  // The edge's colour is at xLeft: the first column's centre lies start - xLeft
  // on, then one step a column.
  const uint32_t skip = static_cast<uint32_t>(cs - start);
  const float lead = static_cast<float>(start) - xLeft;
  for (int k = 0; k < 4; ++k)
    col[k] = static_cast<uint32_t>(e.cv[k]) + static_cast<uint32_t>(trunc32(65536.0 * lead * x.gX[AT_R + k])) +
             skip * static_cast<uint32_t>(x.cx[k]);
  const float dx = static_cast<float>(cs) - xLeft;
  if (tex) {
    for (int k = 0; k < 3; ++k) {
      tv[k] = trunc32(16.0 * (e.val[AT_S + k] + dx * x.gX[AT_S + k]));
      tstep[k] = trunc32(16.0 * x.gX[AT_S + k]);
    }
    fogv = e.val[AT_FOG] + dx * x.gX[AT_FOG];
  }
  span.y = static_cast<int32_t>(i - 1);
  for (int64_t x0 = cs; x0 <= ce; x0 += SR_SPAN_MAX) {
    const int n = static_cast<int>(std::min<int64_t>(ce - x0 + 1, SR_SPAN_MAX));
    span.x = static_cast<int32_t>(x0 - 1);
    span.startDepth = 0, span.depthSlope = 0.0f;  // (the depths are the board plane's, per pixel)
    if (depth) plane.rowWords(x0 - 1, i - 1, n, span.depth);
    for (int p = 0; p < n; ++p) {
      if (tex) {
        span.texColor[p] = {static_cast<int32_t>(byteOf(col[0])), static_cast<int32_t>(byteOf(col[1])),
                            static_cast<int32_t>(byteOf(col[2])), span.texColor[p].unused};
        span.color[p] = byteOf(col[3]) << 24;
        span.tex[p] = {tv[0] >> 4, tv[1] >> 4, tv[2] >> 4};
        for (int k = 0; k < 3; ++k) tv[k] = static_cast<int32_t>(static_cast<uint32_t>(tv[k]) + tstep[k]);
        if (x.fog) span.fog[p] = fogv + static_cast<float>(x0 - cs + p) * x.gX[AT_FOG];
      } else if (smooth) {
        span.color[p] = byteOf(col[3]) << 24 | byteOf(col[0]) << 16 | byteOf(col[1]) << 8 | byteOf(col[2]);
      } else {
        span.color[p] = x.flatColor;
      }
      for (int k = 0; k < 4; ++k) col[k] += static_cast<uint32_t>(x.cx[k]);
    }
    span.count = n;
    if (tex) sluftsTexture2dSpan(gc);
    depth ? slufpProcessPixelSpanWithZ(gc) : slufpProcessPixelSpan(gc);
  }
}

// The affine rasterizers.
template <unsigned F>
void scanTri(GlContext* gc, UrpVertex* a, UrpVertex* b, UrpVertex* c) {
  constexpr bool tex = F & TRI_TEX;
  Ordered o;
  setup(gc, a, b, c, tex, false, o);
  const BoardPlane plane(a, b, c, false);
  const SrTriVertex &T = *o.T, &M = *o.M, &B = *o.B;
  const float invM = recip(M.y - T.y), invL = recip(B.y - T.y);
  const float t = B.y - T.y == 0.0f ? 0.0f : (M.y - T.y) * invL;
  const float d = M.x - (T.x + (B.x - T.x) * t);
  if (!(d != 0.0f) || d != d) return;
  const float invd = (d < -1.0f || d > 1.0f) ? 1.0f / d : 0.0f;
  const bool longLeft = d > 0;

  float aT[AT_COUNT], aM[AT_COUNT], aB[AT_COUNT], gL[AT_COUNT], gS[AT_COUNT];
  AffineAcross across;
  attrs(T, aT), attrs(M, aM), attrs(B, aB);
  affineGradients(aT, aM, aB, invL, invM, invd, t, gL, gS, across.gX);
  const sr::Bounds bd = sr::bounds(gc);
  const Rows rows = rowsOf(bd, T, M, B);
  if (rows.last < rows.first) return;
  const int64_t iFirst = rows.first;

  const float sL = (B.x - T.x) * invL;
  float sS = (M.x - T.x) * invM;
  float xL = T.x + (iFirst - T.y) * sL, xS = T.x + (iFirst - T.y) * sS;
  AffineEdge edge;
  edge.start(aT, longLeft ? gL : gS, static_cast<float>(iFirst) - T.y);
  for (int k = 0; k < 4; ++k) across.cx[k] = trunc32(65536.0 * across.gX[AT_R + k]);
  across.flatColor = truncByte(T.a) << 24 | truncByte(T.r) << 16 | truncByte(T.g) << 8 | truncByte(T.b);
  across.fog = tex && (gc->urp.flags.pf & URP_PF_FOG);
  auto lower = [&](int64_t i) {
    const float invB = recip(B.y - M.y);
    sS = (B.x - M.x) * invB;
    xS = M.x + (static_cast<float>(i) - M.y) * sS;
    if (xS < xL && !longLeft) {
      float gB[AT_COUNT];
      for (int k = 0; k < AT_COUNT; ++k) gB[k] = (aB[k] - aM[k]) * invB;
      edge.start(aM, gB, static_cast<float>(i) - M.y);
    }
  };
  auto draw = [&](int64_t i, float xLeft, int64_t start, int64_t, int64_t cs, int64_t ce) {
    fillAffineRow<F>(gc, edge, across, plane, i, xLeft, start, cs, ce);
  };
  auto step = [&] {
    xL += sL, xS += sS;
    edge.step();
  };
  eachRow(bd, rows, longLeft, xL, xS, lower, draw, step);
}

// One edge of the perspective walk: its upper and lower vertex, x and the
// first row it is walked on.
struct PerspEdge {
  const SrTriVertex *A, *B;
  float x, slope;
  int64_t first;
  // The perspective-correct values at row Y: w, then the attributes
  // (linear in the screen where linear, as an orthographic primitive's are).
  void at(int64_t row, int n, const int* which, bool linear, float& w, float* out) const {
    const float Y = static_cast<float>(row);
    float a[AT_COUNT], b[AT_COUNT];
    attrs(*A, a), attrs(*B, b);
    const float r = A->w / B->w, up = Y - A->y, down = B->y - Y, den = r * up + down;
    w = A->w * (B->y - A->y) / den;
    for (int k = 0; k < n; ++k) {
      const int q = which[k];
      out[q] = linear ? (b[q] * up + a[q] * down) / (up + down) : (r * b[q] * up + a[q] * down) / den;
    }
  }
};

// The attributes the perspective walk interpolates (its depths are the
// board's plane's): colour, and with a texture its coordinates and fog;
// linear: linear in the screen (an orthographic primitive drawn into a
// perspective depth buffer, whose depths alone take that buffer's metric).
struct PerspAttrs {
  const int* which;
  int n;
  bool linear;
};

// One row of the perspective walk between its left and right edge: the
// attributes at a column as the quotient of two linear functions of x.
struct PerspRow {
  float al[AT_COUNT], ar[AT_COUNT], na[AT_COUNT], nb[AT_COUNT];
  float da, db;
  bool single;  // the row's ends are one column

  PerspRow(const PerspEdge& le, const PerspEdge& re, const PerspAttrs& pa, int64_t i, float xLeft, int64_t start,
           int64_t end) {
    float wl, wr;
    le.at(i, pa.n, pa.which, pa.linear, wl, al);
    re.at(i, pa.n, pa.which, pa.linear, wr, ar);
    // (the values belong where the edges cross the row, xLeft and the right
    // edge's x, not at the first and last columns inside them)
    const float rh = pa.linear ? 1.0f : wl / wr, X0 = xLeft, E = re.x;
    for (int k = 0; k < pa.n; ++k) {
      const int q = pa.which[k];
      na[q] = rh * ar[q] - al[q];
      nb[q] = al[q] * E - rh * ar[q] * X0;
    }
    da = rh - 1.0f, db = E - rh * X0;
    single = start == end || !(E != X0);
  }
  // The attributes at column x into v.
  void pixel(int64_t x, const PerspAttrs& pa, float* v) const {
    if (single) {
      for (int j = 0; j < pa.n; ++j) v[pa.which[j]] = al[pa.which[j]];
    } else {
      const float X = static_cast<float>(x), den = da * X + db;
      for (int j = 0; j < pa.n; ++j) v[pa.which[j]] = (na[pa.which[j]] * X + nb[pa.which[j]]) / den;
    }
  }

};

// The span fill of the perspective walk: the columns cs..ce of a row, as
// spans of at most SR_SPAN_MAX pixels.
template <bool Tex>
[[gnu::always_inline]] inline void fillPerspRow(GlContext* gc, const PerspRow& row, const PerspAttrs& pa,
                                                const BoardPlane& plane, bool fog, int64_t i, int64_t cs, int64_t ce) {
  SrSpan& span = gc->sr.span;
  span.y = static_cast<int32_t>(i - 1);
  for (int64_t x0 = cs; x0 <= ce; x0 += SR_SPAN_MAX) {
    const int cnt = static_cast<int>(std::min<int64_t>(ce - x0 + 1, SR_SPAN_MAX));
    span.x = static_cast<int32_t>(x0 - 1);
    plane.rowWords(x0 - 1, i - 1, cnt, span.depth);
    for (int p = 0; p < cnt; ++p) {
      float v[AT_COUNT];
      row.pixel(x0 + p, pa, v);
      const uint32_t r = static_cast<uint32_t>(trunc32(v[AT_R])) & 0xFF, g = static_cast<uint32_t>(trunc32(v[AT_G])) & 0xFF;
      const uint32_t bl = static_cast<uint32_t>(trunc32(v[AT_B])) & 0xFF, al8 = static_cast<uint32_t>(trunc32(v[AT_A])) & 0xFF;
      if (Tex) {
        span.texColor[p] = {static_cast<int32_t>(r), static_cast<int32_t>(g), static_cast<int32_t>(bl),
                            span.texColor[p].unused};
        span.color[p] = al8 << 24;
        const int32_t s = trunc32(v[AT_S]), t = trunc32(v[AT_T]);
        span.tex[p] = {s, t, slufPerspectiveLod(gc, s, t, span.depth[p])};
        if (fog) span.fog[p] = v[AT_FOG];
      } else {
        span.color[p] = al8 << 24 | r << 16 | g << 8 | bl;
      }
    }
    span.count = cnt;
    if (Tex) sluftsTexture2dSpan(gc);
    slufpProcessPixelSpanWithZ(gc);
  }
}

template <bool Tex>
void scanPerspTri(GlContext* gc, UrpVertex* a, UrpVertex* b, UrpVertex* c) {
  Ordered o;
  setup(gc, a, b, c, Tex, true, o);
  const BoardPlane plane(a, b, c, true);
  const SrTriVertex &T = *o.T, &M = *o.M, &B = *o.B;
  const float dyM = M.y - T.y, dyL = B.y - T.y, invM = recip(dyM), invL = recip(dyL);
  const float t = dyL == 0.0f ? 1.0f : dyM * invL;
  // The sign of the middle vertex's distance from the long edge chooses the
  // sides; a triangle with the middle vertex on the edge draws nothing.
  const float d = M.x - (T.x + (B.x - T.x) * t);
  if (!(d != 0.0f) || d != d) return;
  const bool longLeft = d > 0;
  const sr::Bounds bd = sr::bounds(gc);
  const int64_t i0 = trunc64(T.y) + 1;
  const Rows rows = rowsOf(bd, T, M, B);
  if (rows.last < rows.first) return;
  // (Each pixel's depth is the board's plane's, w-linear as the board
  // interpolates it; its level of detail comes from its own coordinates and
  // depth.)
  static constexpr int kColor[] = {AT_R, AT_G, AT_B, AT_A};
  static constexpr int kTex[] = {AT_R, AT_G, AT_B, AT_A, AT_S, AT_T, AT_FOG};
  const PerspAttrs pa{Tex ? kTex : kColor, Tex ? 7 : 4, gc->urp.orthographic != 0};
  const float fi = static_cast<float>(rows.first);
  PerspEdge L{&T, &B, 0, (B.x - T.x) * invL, i0};
  PerspEdge S{&T, &M, 0, (M.x - T.x) * invM, i0};
  L.x = T.x + (fi - T.y) * L.slope;
  S.x = T.x + (fi - T.y) * S.slope;
  const bool fog = Tex && (gc->urp.flags.pf & URP_PF_FOG);
  auto lower = [&](int64_t i) {
    const float invB = recip(B.y - M.y);
    S = {&M, &B, 0, (B.x - M.x) * invB, rows.mid + 1};
    S.x = M.x + (static_cast<float>(i) - M.y) * S.slope;
  };
  auto draw = [&](int64_t i, float xLeft, int64_t start, int64_t end, int64_t cs, int64_t ce) {
    const PerspRow row(longLeft ? L : S, longLeft ? S : L, pa, i, xLeft, start, end);
    fillPerspRow<Tex>(gc, row, pa, plane, fog, i, cs, ce);
  };
  eachRow(bd, rows, longLeft, L.x, S.x, lower, draw, [&] { L.x += L.slope, S.x += S.slope; });
}

// The smooth triangle: every pixel the triangle reaches, each row's runs of
// them as spans, with the share of the pixel the triangle covers (8 x 8
// sample points, as the board counts it) multiplying the alpha, a textured
// triangle's after texturing. Attributes and depth are those at the pixel
// centre, its weights held to the triangle as the board holds them; under
// perspective the attributes are weighted by 1 / w as the perspective walk's.
template <bool Tex, bool Persp>
void smoothTri(GlContext* gc, UrpVertex* a, UrpVertex* b, UrpVertex* c) {
  const BoardPlane plane(a, b, c, Persp);
  if (!(plane.area > 0) || !std::isfinite(plane.area)) return;
  Ordered o;
  setup(gc, a, b, c, Tex, Persp, o);
  const SrTriVertex* r[3] = {&o.rec[0], &o.rec[plane.swapped ? 2 : 1], &o.rec[plane.swapped ? 1 : 2]};
  float at[3][AT_COUNT];
  for (int k = 0; k < 3; ++k) attrs(*r[k], at[k]);
  const bool linear = !Persp || gc->urp.orthographic, fog = Tex && (gc->urp.flags.pf & URP_PF_FOG);
  const sr::Bounds bd = sr::bounds(gc);
  const int32_t xa = sr::clampTo(std::floor(std::min({plane.x[0], plane.x[1], plane.x[2]})), bd.left, bd.right);
  const int32_t xb = sr::clampTo(std::ceil(std::max({plane.x[0], plane.x[1], plane.x[2]})), bd.left, bd.right);
  const int32_t ya = sr::clampTo(std::floor(std::min({plane.y[0], plane.y[1], plane.y[2]})), bd.top, bd.bottom);
  const int32_t yb = sr::clampTo(std::ceil(std::max({plane.y[0], plane.y[1], plane.y[2]})), bd.top, bd.bottom);
  const auto inside = [&](double px, double py) {
    double w[3];
    plane.weights(px, py, w);
    return w[0] >= 0 && w[1] >= 0 && w[2] >= 0;
  };
  SrSpan& span = gc->sr.span;
  float share[SR_SPAN_MAX];
  int n = 0;
  const auto flush = [&] {
    if (n == 0) return;
    span.count = n, n = 0;
    if (Tex) {
      sluftsTexture2dSpan(gc);
      for (int p = 0; p < span.count; ++p) sr::scaleAlpha(span.color[p], share[p]);
    }
    slufpProcessPixelSpanWithZ(gc);
  };
  for (int32_t y = ya; y < yb; ++y) {
    for (int32_t x = xa; x < xb; ++x) {
      const int cover = plane.misses(x, y) ? 0 : sr::pixelCoverage(x, y, inside);
      if (cover == 0 || n == SR_SPAN_MAX) flush();
      if (cover == 0) continue;
      if (n == 0) span.x = x, span.y = y, span.startDepth = 0, span.depthSlope = 0.0f;
      double w[3], sum = 0;
      plane.weights(x + 0.5, y + 0.5, w);
      for (double& k : w) sum += (k = std::max(k, 0.0));
      for (double& k : w) k /= sum;
      span.depth[n] = plane.word(w);
      if (!linear) {
        double p[3], ps = 0;
        for (int k = 0; k < 3; ++k) ps += (p[k] = w[k] / r[k]->w);
        if (ps > 0 && std::isfinite(ps))
          for (int k = 0; k < 3; ++k) w[k] = p[k] / ps;
      }
      float v[AT_COUNT];
      for (int q = 0; q < AT_COUNT; ++q) v[q] = static_cast<float>(w[0] * at[0][q] + w[1] * at[1][q] + w[2] * at[2][q]);
      if (Tex) {
        const int32_t s = trunc32(v[AT_S]), t = trunc32(v[AT_T]);
        span.tex[n] = {s, t, Persp ? slufPerspectiveLod(gc, s, t, span.depth[n]) : trunc32(v[AT_LOD])};
        span.texColor[n] = {static_cast<int32_t>(truncByte(v[AT_R])), static_cast<int32_t>(truncByte(v[AT_G])),
                            static_cast<int32_t>(truncByte(v[AT_B])), span.texColor[n].unused};
        span.color[n] = truncByte(v[AT_A]) << 24;
        if (fog) span.fog[n] = v[AT_FOG];
        share[n] = static_cast<float>(cover / 64.0);
      } else {
        span.color[n] = sr::coveredAlpha(v[AT_A], cover) << 24 | truncByte(v[AT_R]) << 16 | truncByte(v[AT_G]) << 8 |
                        truncByte(v[AT_B]);
      }
      ++n;
    }
    flush();
  }
}

}  // namespace

#define SR_TRI_INSTANCE(name, body) \
  void name(GlContext* gc, UrpVertex* a, UrpVertex* b, UrpVertex* c) { body(gc, a, b, c); }
SR_TRI_INSTANCE(urpftsSmoothScanTri, scanTri<TRI_SMOOTH>)
SR_TRI_INSTANCE(urpftsFlatScanTri, scanTri<0>)
SR_TRI_INSTANCE(urpftsSmoothZbufScanTri, scanTri<TRI_SMOOTH | TRI_DEPTH>)
SR_TRI_INSTANCE(urpftsFlatZbufScanTri, scanTri<TRI_DEPTH>)
SR_TRI_INSTANCE(urpftsSmoothScanTriFast, scanTri<TRI_SMOOTH>)
SR_TRI_INSTANCE(urpftsFlatScanTriFast, scanTri<0>)
SR_TRI_INSTANCE(urpftsSmoothZbufScanTriFast, scanTri<TRI_SMOOTH | TRI_DEPTH>)
SR_TRI_INSTANCE(urpftsFlatZbufScanTriFast, scanTri<TRI_DEPTH>)
SR_TRI_INSTANCE(urpftsAATri, (smoothTri<false, false>))
SR_TRI_INSTANCE(urpftsSmoothZbufScanTexTri, scanTri<TRI_TEX>)
SR_TRI_INSTANCE(urpftsAATexTri, (smoothTri<true, false>))
SR_TRI_INSTANCE(urpftsSmoothZbufScanPerspTri, scanPerspTri<false>)
SR_TRI_INSTANCE(urpftsAAPerspTri, (smoothTri<false, true>))
SR_TRI_INSTANCE(urpftsSmoothZbufScanPerspTexTri, scanPerspTri<true>)
SR_TRI_INSTANCE(urpftsAAPerspTexTri, (smoothTri<true, true>))
#undef SR_TRI_INSTANCE
