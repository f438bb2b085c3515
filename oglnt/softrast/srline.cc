// Line scan conversion: a Bresenham walk on a 1/16-pixel grid taking sixteen
// sub-pixel steps per pixel, from pixel edge to pixel edge, so that a line
// along an axis lights the pixels of OpenGL's diamond-exit rule: the pixel
// before each edge the segment reaches, in the row (column) the segment lies
// in; thin lines into the pixel array, wide lines as
// runs across the line, textured and perspective-weighted forms. A segment
// reaching far outside the window is cut to a margin around it first, so
// the walk never runs over more than the window's pixels. A stippled line
// drops the fragments whose pattern bit is off, one counter step a fragment.
#include <algorithm>
#include <cmath>
#include "srsetup.h"

namespace {

using sr::trunc32;
using sr::trunc64;

enum : unsigned { LN_FLAT = 1, LN_TEX = 2, LN_WIDE = 4, LN_PERSP = 8 };
constexpr float kMargin = 64.0f;

// One end of a segment as the walk takes it.
struct End {
  int64_t X, Y;    // sub-pixel coordinates
  int64_t Z;       // depth, 0 .. 2^24 - 1
  int64_t C[4];    // red, green, blue, alpha in 16.16
  float s, t, lod, fog;
};

// The rasterizer copy of a vertex, cut along a segment.
struct Copy {
  float window[3], color[4], fog, u, v;
};
Copy copyOf(const UrpVertex* v) {
  Copy c;
  for (int k = 0; k < 3; ++k) c.window[k] = v->sr.window[k];
  for (int k = 0; k < 4; ++k) c.color[k] = v->sr.color[k];
  c.fog = v->sr.fog, c.u = v->sr.u, c.v = v->sr.v;
  return c;
}
Copy mix(const Copy& a, const Copy& b, double t) {
  Copy c;
  auto m = [t](float x, float y) { return static_cast<float>(x + (double(y) - x) * t); };
  for (int k = 0; k < 3; ++k) c.window[k] = m(a.window[k], b.window[k]);
  for (int k = 0; k < 4; ++k) c.color[k] = m(a.color[k], b.color[k]);
  c.fog = m(a.fog, b.fog), c.u = m(a.u, b.u), c.v = m(a.v, b.v);
  return c;
}

// Cuts the segment to the window and its margin; false when nothing is left
// or a coordinate is not finite. A cut end lies exactly on the bound that cut
// it, whatever the length of the segment.
bool cut(GlContext* gc, Copy& a, Copy& b) {
  const double p0[2] = {a.window[0], a.window[1]}, p1[2] = {b.window[0], b.window[1]};
  if (!std::isfinite(p0[0] + p0[1] + p1[0] + p1[1])) return false;
  const sr::Bounds bd = sr::bounds(gc);
  const double lo[2] = {bd.left - kMargin, bd.top - kMargin}, hi[2] = {bd.right + kMargin, bd.bottom + kMargin};
  const double d[2] = {p1[0] - p0[0], p1[1] - p0[1]};
  double t0 = 0, t1 = 1, at0[2] = {p0[0], p0[1]}, at1[2] = {p1[0], p1[1]};
  int axis0 = -1, axis1 = -1;
  for (int k = 0; k < 2; ++k) {
    if (d[k] == 0) {
      if (p0[k] < lo[k] || p0[k] > hi[k]) return false;
      continue;
    }
    const double enter = d[k] > 0 ? lo[k] : hi[k], leave = d[k] > 0 ? hi[k] : lo[k];
    const double ta = (enter - p0[k]) / d[k], tb = (leave - p0[k]) / d[k];
    if (ta > t0) t0 = ta, axis0 = k, at0[k] = enter;
    if (tb < t1) t1 = tb, axis1 = k, at1[k] = leave;
  }
  if (t0 > t1) return false;
  const Copy A = a, B = b;
  auto place = [&](Copy& c, double t, int axis, const double* exact) {
    if (axis < 0) return;
    c = mix(A, B, t);
    for (int k = 0; k < 2; ++k) {
      const double v = k == axis ? exact[k] : std::min(hi[k], std::max(lo[k], p0[k] + t * d[k]));
      c.window[k] = static_cast<float>(v);
    }
  };
  place(a, t0, axis0, at0);
  place(b, t1, axis1, at1);
  return true;
}

// The walk of one segment on the 1/16-pixel grid, from its first end to its
// last: the Bresenham terms, and the steps of colour, texture, level of detail
// and fog per sub-pixel step. A segment whose major coordinate falls is
// walked mirrored (major coordinates negated), so that either way the pixel
// of the first end is lit and that of the last end is not, as the
// diamond-exit rule has it.
struct Walk {
  bool yMajor;
  bool mirrored;  // the major coordinates are negated
  int64_t S, M, N, m, err, Ediag, Eaxis, u, sign;
  int64_t n;      // pixels walked
  int64_t msign;  // the minor direction as the walk runs towards larger major coordinates
  int64_t k16;    // minor steps per pixel, one more where the error is not negative
  int64_t E;      // the major coordinate of the far end
  int64_t D[4];
  float dS, dT, dL, dF;
};

// The line stipple over the walk's fragments: fragment s of the counter is
// drawn when bit (s / factor) mod 16 of the pattern is set. The counter runs
// on in the pipeline's stipple record (the bit, and the fragments of it
// already taken), which the pipeline resets where the pattern restarts.
struct Stipple {
  bool on;
  uint32_t pattern;
  int32_t factor, index, used;
  explicit Stipple(GlContext* gc) {
    const UrpStippleState& st = gc->urp.stipple;
    on = gc->urp.flags.pf & URP_PF_STIPPLE;
    pattern = st.pattern, factor = st.factor < 1 ? 1 : st.factor;
    index = static_cast<int32_t>(st.bitIndex & 15);
    used = st.carried >= 0 && st.carried < factor ? static_cast<int32_t>(st.carried) : 0;
  }
  // Whether the next fragment is drawn; the counter moves past it.
  bool next() {
    if (!on) return true;
    const bool draw = (pattern >> index) & 1;
    if (++used == factor) used = 0, index = (index + 1) & 15;
    return draw;
  }
  void store(GlContext* gc) const {
    if (!on) return;
    gc->urp.stipple.bitIndex = static_cast<uint32_t>(index);
    gc->urp.stipple.carried = static_cast<float>(used);
  }
};

// The two ends as the walk takes them: cut to the window and its margin,
// flat colour, texture periods reduced, in fixed point with the fog applied
// to untextured colour; false when the cut leaves nothing.
template <unsigned F>
[[gnu::always_inline]] inline bool ends(GlContext* gc, UrpVertex* first, UrpVertex* second, End e[2]) {
  constexpr bool tex = F & LN_TEX, flatAlg = F & LN_FLAT;
  const uint32_t pf = gc->urp.flags.pf;
  sr::clampColor(first), sr::clampColor(second);
  Copy cp[2] = {copyOf(first), copyOf(second)};
  if (pf & URP_PF_FLAT) {
    // A segment of lines, a strip or a loop takes its second end's colour
    // (the closing segment of a loop thereby the first vertex's); a polygon
    // outline's edge the face's provoking vertex.
    const GLenum mode = gc->urp.openMode;
    const bool lineMode = mode == GL_LINES || mode == GL_LINE_STRIP || mode == GL_LINE_LOOP;
    const float* c = (lineMode ? second : sr::provoking(gc, second))->sr.color;
    for (Copy& e : cp) std::copy(c, c + 4, e.color);
  }
  if (!cut(gc, cp[0], cp[1])) return false;
  if (tex) {
    float su[2] = {cp[0].u, cp[1].u}, tv[2] = {cp[0].v, cp[1].v};
    sr::reducePeriods(su, 2, gc->sr.texture.wrapS), sr::reducePeriods(tv, 2, gc->sr.texture.wrapT);
    cp[0].u = su[0], cp[1].u = su[1], cp[0].v = tv[0], cp[1].v = tv[1];
  }
  const bool fog = pf & URP_PF_FOG;
  const float* fc = sr::fogColor(gc);
  for (int k = 0; k < 2; ++k) {
    const Copy& c = cp[k];
    e[k].X = sr::floor32(c.window[0] * 16.0f);
    e[k].Y = sr::floor32(c.window[1] * 16.0f);
    e[k].Z = trunc32(c.window[2] * __glDepthScale);
    const float a = c.color[0] * __glColorToByte + 0.5f;
    e[k].C[3] = trunc32(a * 65536.0f);
    const float f = sr::fogFactor(c.fog);
    for (int j = 0; j < 3; ++j) {
      const float v = c.color[1 + j] * __glColorToByte + 0.5f;
      e[k].C[j] = !tex && fog ? trunc32((1.0f - f) * fc[j] * 65536.0f + f * v * 65536.0f) : trunc32(v * 65536.0f);
    }
    e[k].s = c.u * 65535.0f, e[k].t = c.v * 65535.0f, e[k].lod = 0;
    e[k].fog = c.fog < 0 ? 0 : c.fog > 255 ? 255 : c.fog;
  }
  if (flatAlg) std::copy(e[0].C, e[0].C + 4, e[1].C);
  if (tex)
    slufCalculateDLine(gc, &e[0].lod, &e[1].lod, float(e[0].X), float(e[0].Y), float(e[0].Z), e[0].s, e[0].t,
                       float(e[1].X), float(e[1].Y), float(e[1].Z), e[1].s, e[1].t);
  return true;
}

// The walk between the ends: s is set to the end it starts from (the first),
// t to the other. The error and minor coordinate are advanced to the first
// whole pixel on the major axis.
[[gnu::always_inline]] inline Walk walkOf(const End e[2], const End*& sp, const End*& tp) {
  Walk w;
  const int64_t dx = std::abs(e[1].X - e[0].X), dy = std::abs(e[1].Y - e[0].Y);
  const int64_t xdir = e[1].X < e[0].X ? -1 : 1, ydir = e[1].Y < e[0].Y ? -1 : 1;
  w.sign = xdir == ydir ? 1 : -1;
  w.yMajor = dx < dy;
  w.M = w.yMajor ? dy : dx, w.N = w.yMajor ? dx : dy;
  auto major = [&](const End& x) { return w.yMajor ? x.Y : x.X; };
  auto minor = [&](const End& x) { return w.yMajor ? x.X : x.Y; };
  const End& s = e[0];
  const End& t = e[1];
  sp = &s, tp = &t;
  w.mirrored = major(t) < major(s);
  w.msign = minor(t) >= minor(s) ? 1 : -1;
  w.S = w.mirrored ? -major(s) : major(s), w.m = minor(s);
  w.Ediag = 2 * (w.N - w.M), w.Eaxis = 2 * w.N, w.err = 2 * w.N - w.M;
  w.u = (-w.S) & 15;
  w.n = w.u >= w.M - 1 ? 0 : (w.M - 1 - w.u + 15) / 16;
  const int64_t M = w.M;
  if (M > 0) {
    const int64_t k = w.u * w.N / M;
    if (w.err < 0) w.m += w.msign * k, w.err += k * w.Ediag + (w.u - k) * w.Eaxis;
    else w.m += w.msign * (k + 1), w.err += (k + 1) * w.Ediag + (w.u - k - 1) * w.Eaxis;
  }
  w.k16 = M > 0 ? 16 * w.N / M : 0;
  // Colour per sub-pixel step in 16.16, from the difference in quarter byte
  // steps, in 64 bits so that long lines keep their gradient.
  for (int j = 0; j < 4; ++j) w.D[j] = M > 0 ? (((t.C[j] >> 14) - (s.C[j] >> 14)) * 16384) / M : 0;
  const float inv = M > 0 ? 1.0f / static_cast<float>(M) : 0.0f;
  w.dS = (t.s - s.s) * inv, w.dT = (t.t - s.t) * inv, w.dL = (t.lod - s.lod) * inv, w.dF = (t.fog - s.fog) * inv;
  w.E = w.S + M;
  return w;
}

// The depth word the board gives pixel (x, y) of the line from a to b when it
// draws the line itself: the mix of the ends' window z (of 1 / z under
// perspective) at the pixel centre's share of the way along the board's
// major axis, in double. The host's fragments take it, so that the same line
// leaves the same depths on either path.
struct BoardLineDepth {
  double p0[2], d[2], z[2], q[2];
  int major;
  bool perspective;
  BoardLineDepth(const UrpVertex* a, const UrpVertex* b, bool persp) : perspective(persp) {
    for (int k = 0; k < 2; ++k) p0[k] = a->sr.window[k], d[k] = double(b->sr.window[k]) - a->sr.window[k];
    major = std::fabs(d[0]) >= std::fabs(d[1]) ? 0 : 1;
    z[0] = a->sr.window[2], z[1] = b->sr.window[2];
    for (int k = 0; k < 2; ++k) q[k] = persp && z[k] > 0 ? 1.0 / z[k] : 1.0;
  }
  uint32_t word(int32_t x, int32_t y) const {
    if (d[major] == 0.0) return 0;
    const double c = (major == 0 ? x : y) + 0.5;
    const double s = std::clamp((c - p0[major]) / d[major], 0.0, 1.0);
    const double zs = z[0] + s * (z[1] - z[0]), qs = q[0] + s * (q[1] - q[0]);
    return sr::boardDepthWord(perspective && qs > 0 ? 1.0 / qs : zs);
  }
};

// The error and minor coordinate one pixel on along the major axis.
[[gnu::always_inline]] inline void advance(Walk& w) {
  if (w.err < 0) w.m += w.msign * w.k16, w.err += w.k16 * w.Ediag + (16 - w.k16) * w.Eaxis;
  else w.m += w.msign * (w.k16 + 1), w.err += (w.k16 + 1) * w.Ediag + (15 - w.k16) * w.Eaxis;
}

// One pixel per major step: thin lines fill the pixel array (and the span
// records of a textured line), wide lines go out as runs across the line,
// each run one fragment of the stipple.
template <unsigned F>
[[gnu::always_inline]] inline void walk(GlContext* gc, Walk w, const End& s, const End& t, const BoardLineDepth& depth) {
  constexpr bool tex = F & LN_TEX, wide = F & LN_WIDE, persp = F & LN_PERSP;
  SrPixelArray& pa = gc->sr.pixels;
  SrLineColor col{};
  SrLineTexCoord tc{};
  SrSpan& span = gc->sr.span;
  const int capacity = tex ? SR_SPAN_MAX : SR_ARRAY_MAX;
  const bool fogTex = tex && (gc->urp.flags.pf & URP_PF_FOG);
  Stipple stipple(gc);
  const bool linear = persp && gc->urp.orthographic;
  for (int64_t i = 0; i < w.n; ++i) {
    if (!stipple.next()) {
      advance(w);
      continue;
    }
    const int64_t steps = w.u + 16 * i;
    int64_t c[4];
    float sv, tv, lv, fv;
    // Under perspective the values are weighted by the ends' depths (an
    // orthographic line drawn into a perspective depth buffer's values are
    // linear along it); the depth itself is the board's (BoardLineDepth).
    if (persp) {
      const double p = static_cast<double>(w.S + 16 * i);
      const double num = (p - w.S) * static_cast<double>(s.Z);
      const double den = (w.E - p) * static_cast<double>(t.Z) + num;
      const double om = den != 0 ? num / den : 0.0;
      const double oa = linear && w.E != w.S ? (p - w.S) / static_cast<double>(w.E - w.S) : om;
      for (int j = 0; j < 4; ++j) c[j] = trunc64(s.C[j] + oa * static_cast<double>(t.C[j] - s.C[j]));
      sv = static_cast<float>(s.s + oa * (t.s - s.s)), tv = static_cast<float>(s.t + oa * (t.t - s.t));
      lv = static_cast<float>(s.lod + oa * (t.lod - s.lod)), fv = static_cast<float>(s.fog + oa * (t.fog - s.fog));
    } else {
      for (int j = 0; j < 4; ++j) c[j] = s.C[j] + steps * w.D[j];
      sv = s.s + static_cast<float>(w.u) * w.dS + 16.0f * static_cast<float>(i) * w.dS;
      tv = s.t + static_cast<float>(w.u) * w.dT + 16.0f * static_cast<float>(i) * w.dT;
      lv = s.lod + static_cast<float>(w.u) * w.dL + 16.0f * static_cast<float>(i) * w.dL;
      fv = s.fog + static_cast<float>(w.u) * w.dF + 16.0f * static_cast<float>(i) * w.dF;
    }


    // (mirrored: the pixel j of the negated coordinates is -j - 1)
    const int64_t mm = (w.S >> 4) + i, ma = w.mirrored ? -mm - 1 : mm, mi = w.m >> 4;
    const int32_t x = static_cast<int32_t>(w.yMajor ? mi : ma), y = static_cast<int32_t>(w.yMajor ? ma : mi);
    const int64_t z = depth.word(x, y);
    auto b = [](int64_t v) { return static_cast<uint32_t>(v >> 16) & 0xFF; };
    if (wide) {
      col = {static_cast<int32_t>(c[0]), static_cast<int32_t>(c[1]), static_cast<int32_t>(c[2]),
             static_cast<int32_t>(c[3]), fv};
      tc = {sv, tv, lv};
      const int dir = w.yMajor ? 1 : 0;
      // The run across the minor axis starts at the pixel of the line moved
      // (width - 1) / 2 down (y-major: left), at the pixel's centre, half a
      // step back from where the walk stands; y runs down, so an x-major run
      // ends at that pixel.
      const int64_t width = gc->urp.lineWidth > 1 ? gc->urp.lineWidth : 1;
      const int64_t centre = w.m - (w.M > 0 ? w.msign * (8 * w.N / w.M) : 0);
      const int64_t from = w.yMajor ? (centre - 8 * (width - 1)) >> 4 : ((centre + 8 * (width - 1)) >> 4) - (width - 1);
      const int32_t rx = w.yMajor ? static_cast<int32_t>(from) : x, ry = w.yMajor ? y : static_cast<int32_t>(from);
      if (tex) sluftsDrawWPixelIntZBufTex(gc, rx, ry, static_cast<int32_t>(z), &col, &tc, dir);
      else sluftsDrawWPixelIntZBuf(gc, rx, ry, static_cast<int32_t>(z), &col, dir);
    } else {
      const int k = pa.count;
      SrPixel& px = pa.px[k];
      px.x = x, px.y = y, px.z = static_cast<uint32_t>(z);
      if (tex) {
        px.color = b(c[3]) << 24;
        span.tex[k] = {trunc32(sv), trunc32(tv), trunc32(lv)};
        span.texColor[k] = {static_cast<int32_t>(b(c[0])), static_cast<int32_t>(b(c[1])),
                            static_cast<int32_t>(b(c[2])), span.texColor[k].unused};
        if (fogTex) span.fog[k] = fv;
      } else {
        px.color = b(c[3]) << 24 | b(c[0]) << 16 | b(c[1]) << 8 | b(c[2]);
      }
      if (++pa.count == capacity) {
        if (tex) sluftsTexture2dArray(gc);
        slufpProcessPixelArray(gc);
        pa.count = 0;
      }
    }
    advance(w);
  }
  stipple.store(gc);
  if (wide) {
    pa.count = 0;
  } else {
    if (tex) sluftsTexture2dArray(gc);
    slufpProcessPixelArray(gc);
  }
}

template <unsigned F>
void line(GlContext* gc, UrpVertex* first, UrpVertex* second) {
  gc->sr.pixels.count = 0;
  End e[2];
  if (!ends<F>(gc, first, second, e)) {
    if (!(F & LN_WIDE)) slufpProcessPixelArray(gc);
    return;
  }
  const End *s, *t;
  const Walk w = walkOf(e, s, t);
  walk<F>(gc, w, *s, *t, BoardLineDepth(first, second, F & LN_PERSP));
}

// The smooth line: the pixels the rectangle of the line width along the
// segment reaches, each with the share of it the rectangle covers (8 x 8
// sample points, as the board counts it) multiplying the alpha, a textured
// line's after texturing; colour at the pixel centre's share of the way
// along the segment (texture coordinates, level of detail and fog under
// perspective weighted by the ends' depths, as the walk's), depth the
// board's. A stippled line takes the bit of the pixel's major coordinate
// counted from the first end's.
template <unsigned F>
void smoothLine(GlContext* gc, UrpVertex* first, UrpVertex* second) {
  constexpr bool tex = F & LN_TEX;
  SrPixelArray& pa = gc->sr.pixels;
  SrSpan& span = gc->sr.span;
  float share[SR_SPAN_MAX];
  pa.count = 0;
  const auto flush = [&] {
    if (tex) {
      sluftsTexture2dArray(gc);
      for (int k = 0; k < pa.count; ++k) sr::scaleAlpha(pa.px[k].color, share[k]);
    }
    slufpProcessPixelArray(gc);
    pa.count = 0;
  };
  const double ax = first->sr.window[0], ay = first->sr.window[1];
  const double dx = double(second->sr.window[0]) - ax, dy = double(second->sr.window[1]) - ay;
  const double length = std::hypot(dx, dy);
  End e[2];
  if (!std::isfinite(length) || length == 0 || !ends<F>(gc, first, second, e)) return flush();
  const BoardLineDepth depth(first, second, F & LN_PERSP);
  const double ux = dx / length, uy = dy / length, half = gc->urp.lineWidth / 2.0;
  const double ex = std::fabs(uy) * half, ey = std::fabs(ux) * half;
  const sr::Bounds bd = sr::bounds(gc);
  const int32_t xa = sr::clampTo(std::floor(std::min(ax, ax + dx) - ex), bd.left, bd.right);
  const int32_t xb = sr::clampTo(std::ceil(std::max(ax, ax + dx) + ex), bd.left, bd.right);
  const int32_t ya = sr::clampTo(std::floor(std::min(ay, ay + dy) - ey), bd.top, bd.bottom);
  const int32_t yb = sr::clampTo(std::ceil(std::max(ay, ay + dy) + ey), bd.top, bd.bottom);
  // The cut ends, for the colours along the segment.
  const double p0[2] = {e[0].X / 16.0, e[0].Y / 16.0}, d[2] = {e[1].X / 16.0 - p0[0], e[1].Y / 16.0 - p0[1]};
  const double dd = d[0] * d[0] + d[1] * d[1];
  const bool xMajor = std::fabs(dx) >= std::fabs(dy);
  const bool linear = !(F & LN_PERSP) || gc->urp.orthographic, fogTex = tex && (gc->urp.flags.pf & URP_PF_FOG);
  const int capacity = tex ? SR_SPAN_MAX : SR_ARRAY_MAX;
  const Stipple stipple(gc);
  const int64_t m0 = sr::floor32(xMajor ? ax : ay);
  const auto inside = [&](double px, double py) {
    const double along = (px - ax) * ux + (py - ay) * uy, across = (px - ax) * uy - (py - ay) * ux;
    return along >= 0 && along < length && std::fabs(across) <= half;
  };
  for (int32_t y = ya; y < yb; ++y)
    for (int32_t x = xa; x < xb; ++x) {
      if (stipple.on) {
        const int64_t step = std::abs((xMajor ? x : y) - m0) + stipple.index * stipple.factor + stipple.used;
        if (!((stipple.pattern >> ((step / stipple.factor) & 15)) & 1)) continue;
      }
      const int n = sr::pixelCoverage(x, y, inside);
      if (n == 0) continue;
      const double sv = dd > 0 ? std::clamp(((x + 0.5 - p0[0]) * d[0] + (y + 0.5 - p0[1]) * d[1]) / dd, 0.0, 1.0) : 0;
      int64_t c[4];
      for (int j = 0; j < 4; ++j) c[j] = e[0].C[j] + trunc64(sv * static_cast<double>(e[1].C[j] - e[0].C[j]));
      auto b = [](int64_t v) { return static_cast<uint32_t>(v >> 16) & 0xFF; };
      const int k = pa.count++;
      if (tex) {
        const double num = sv * static_cast<double>(e[0].Z), den = (1 - sv) * static_cast<double>(e[1].Z) + num;
        const double o = linear ? sv : den != 0 ? num / den : 0.0;
        const auto along = [o](float from, float to) { return static_cast<float>(from + o * (to - from)); };
        span.tex[k] = {trunc32(along(e[0].s, e[1].s)), trunc32(along(e[0].t, e[1].t)),
                       trunc32(along(e[0].lod, e[1].lod))};
        span.texColor[k] = {static_cast<int32_t>(b(c[0])), static_cast<int32_t>(b(c[1])), static_cast<int32_t>(b(c[2])),
                            span.texColor[k].unused};
        if (fogTex) span.fog[k] = along(e[0].fog, e[1].fog);
        share[k] = static_cast<float>(n / 64.0);
        pa.px[k] = {x, y, depth.word(x, y), b(c[3]) << 24};
      } else {
        // The alpha in 16.16 holds the rounding half already.
        const uint32_t a = sr::coveredAlpha(static_cast<double>(c[3]) / 65536.0, n);
        pa.px[k] = {x, y, depth.word(x, y), a << 24 | b(c[0]) << 16 | b(c[1]) << 8 | b(c[2])};
      }
      if (pa.count == capacity) flush();
    }
  if (stipple.on) {
    Stipple after = stipple;
    const int64_t steps = std::abs(sr::floor32(xMajor ? ax + dx : ay + dy) - m0);
    for (int64_t i = 0; i < steps % (16 * stipple.factor); ++i) after.next();
    after.store(gc);
  }
  flush();
}

// The run of one wide-line pixel: width pixels across the line from (x, y) on
// (down the rows, or along the columns for direction 1), one back-end call
// each.
template <bool Tex>
void run(GlContext* gc, int x, int y, int z, const SrLineColor* c, const SrLineTexCoord* t, int direction) {
  SrPixelArray& pa = gc->sr.pixels;
  SrSpan& span = gc->sr.span;
  const int width = gc->urp.lineWidth;
  auto b = [](int32_t v) { return static_cast<uint32_t>(v >> 16) & 0xFF; };
  SrPixel& px = pa.px[0];
  px.x = x, px.y = y, px.z = static_cast<uint32_t>(z);
  const int n = width <= 1 ? 1 : width;
  for (int k = 0; k < n; ++k) {
    if (Tex) {
      px.color = b(c->a) << 24;
      span.texColor[0] = {static_cast<int32_t>(b(c->r)), static_cast<int32_t>(b(c->g)), static_cast<int32_t>(b(c->b)),
                          span.texColor[0].unused};
      span.tex[0] = {trunc32(t->s), trunc32(t->t), trunc32(t->lod)};
      span.fog[0] = c->fog;
    } else {
      px.color = b(c->a) << 24 | b(c->r) << 16 | b(c->g) << 8 | b(c->b);
    }
    pa.count = 1;
    if (Tex) sluftsTexture2dArray(gc);
    const SrPixel keep = px;
    slufpProcessPixelArray(gc);
    px = keep;
    (direction == 0 ? px.y : px.x) += 1;
  }
}

}  // namespace

void sluftsDrawWPixelIntZBuf(GlContext* gc, int x, int y, int z, SrLineColor* colour, int direction) {
  run<false>(gc, x, y, z, colour, nullptr, direction);
}
void sluftsDrawWPixelIntZBufTex(GlContext* gc, int x, int y, int z, SrLineColor* colour, SrLineTexCoord* texture,
                                int direction) {
  run<true>(gc, x, y, z, colour, texture, direction);
}

#define SR_LINE_INSTANCE(name, flags) \
  void name(GlContext* gc, UrpVertex* a, UrpVertex* b) { line<flags>(gc, a, b); }
SR_LINE_INSTANCE(urpftsBrSmoothLine, 0)
SR_LINE_INSTANCE(urpftsBrFlatLine, LN_FLAT)
SR_LINE_INSTANCE(urpftsBrSmoothZbufLine, 0)
SR_LINE_INSTANCE(urpftsBrFlatZbufLine, LN_FLAT)
SR_LINE_INSTANCE(urpftsBrTexLine, LN_TEX)
SR_LINE_INSTANCE(urpftsBrTexZbufLine, LN_TEX)
SR_LINE_INSTANCE(urpftsBrWideLine, LN_WIDE)
SR_LINE_INSTANCE(urpftsBrWideZbufLine, LN_WIDE)
SR_LINE_INSTANCE(urpftsBrWideTexLine, LN_WIDE | LN_TEX)
SR_LINE_INSTANCE(urpftsBrWideTexZbufLine, LN_WIDE | LN_TEX)
SR_LINE_INSTANCE(urpftsBrSmoothZbufPerspLine, LN_PERSP)
SR_LINE_INSTANCE(urpftsBrTexZbufPerspLine, LN_PERSP | LN_TEX)
SR_LINE_INSTANCE(urpftsBrWideZbufPerspLine, LN_PERSP | LN_WIDE)
SR_LINE_INSTANCE(urpftsBrWideTexZbufPerspLine, LN_PERSP | LN_WIDE | LN_TEX)
#undef SR_LINE_INSTANCE

void urpftsAALine(GlContext* gc, UrpVertex* a, UrpVertex* b) { smoothLine<0>(gc, a, b); }
void urpftsAAPerspLine(GlContext* gc, UrpVertex* a, UrpVertex* b) { smoothLine<LN_PERSP>(gc, a, b); }
void urpftsAATexLine(GlContext* gc, UrpVertex* a, UrpVertex* b) { smoothLine<LN_TEX>(gc, a, b); }
void urpftsAAPerspTexLine(GlContext* gc, UrpVertex* a, UrpVertex* b) { smoothLine<LN_PERSP | LN_TEX>(gc, a, b); }
