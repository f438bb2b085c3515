// The board model's reference rasterizer: points, lines and triangles, flat
// or smooth, depth-tested when the kernel-loaded registers ask for it, into
// the colour buffers of the update location, through the alpha test, the
// blend pair or raster op and the colour write mask. Pixel centres sit at
// +0.5; triangles follow the top-left rule, lines OpenGL's diamond-exit rule
// (one pixel per step along their major axis, the last end excluded: the
// newest of the two banks, the vertex that completed the line, as a strip's
// segments alternate between the banks), points one pixel. Fragments are textured by the rule of board.h (board_texture.cc).
// As the raster registers give them:
// - fog (texture control bit 29): each fragment becomes f * colour +
//   (1 - f) * fog colour, f the interpolated fog word / 255 held in 0..1;
// - polygon stipple (bit 30, triangles only): a pixel is drawn when bit
//   31 - (x mod 32) of row (y mod 32) is set, x and y relative to the
//   window's left and bottom edges, y up;
// - line stipple (stipple word bit 31): the line runs from the end the
//   driver's bank order and offset name (lineStart below); the pixel at major
//   coordinate m has the counter c = m + the offset in bits 21-31 of the
//   line's draw word (offset - m when the line runs down its major axis), and
//   is drawn when pattern bit (c mod 16f) / f is set, f the repeat factor;
// - line width and point size (width word bits 11-15, at least 1): a line
//   lights that many pixels across its minor axis at each step, from the
//   pixel of the line moved (width - 1) / 2 down (left for y-major lines), as
//   OpenGL has it; a point lights a square of that side centred on it;
// - antialiasing (both mode-word bits 0x44): coverage instead (below);
// - stencil (the stencil enable word), between the alpha and the depth test,
//   for the pixels of pixel requests too:
//   (reference AND value mask) is compared with (plane value AND value
//   mask) by the function code, as depth codes compare the incoming with the
//   stored value; a fragment that fails it, fails the depth test or passes
//   both changes the plane value by the fail, depth-fail or pass operation
//   (0 zero, 1 keep, 2 invert, 3 replace, 4 increment and 5 decrement, both
//   held to 0..15), written through the write-mask word's bits 28-31.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include "board_fragment.h"
#include "board_internal.h"
#include "board_texture.h"

namespace {

// Depth function codes 0..7 as the bits of the relations that pass
// (less 4, equal 2, greater 1).
constexpr uint8_t kDepthPass[8] = {7, 1, 2, 3, 0, 6, 5, 4};
constexpr uint32_t kDepthWriteBits = 0x0FFF0FFF;

struct Target {
  uint32_t* color[2];
  int colors;
  uint32_t* depth;
  bool depthTest, depthWrite;
  int depthFunc;
  int width;
  BoardRect clip;
  BoardFragment fragment;
  int size;  // line width or point size
  bool fog;
  double fogColor[3];  // red, green, blue on the colour registers' scale
  bool polyStipple;
  const uint32_t* stippleRows;
  int windowLeft, windowBottom;
  bool lineStipple;
  uint32_t pattern;
  int factor;
  int32_t stippleOffset;
  bool pixelPacket;  // a point of size 1: the one-pixel packet's depth rule
  bool stencilTest;
  uint32_t* stencil;
  int stencilFunc;
  uint32_t stencilRef, stencilMask, stencilWrite;
  uint32_t stencilOps[3];  // fail, depth fail, pass
  BoardTexUnit tex;
  bool perspective;  // the draw word's perspective bit
  float kt;          // the primitive's Kt word
  // The screen slopes of the interpolated u, v and q (Attr) along x and y; a
  // line's along its length, with no y slope. Points have none.
  bool slopes;
  double slope[2][3];
};

enum StencilCase { STENCIL_FAIL, STENCIL_DEPTH_FAIL, STENCIL_PASS };

void stencilUpdate(const Target& t, uint32_t& s, StencilCase c) {
  uint32_t v = s;
  switch (t.stencilOps[c]) {
    case 0: v = 0; break;
    case 2: v = ~s & 0xF; break;
    case 3: v = t.stencilRef; break;
    case 4: v = s < 15 ? s + 1 : 15; break;
    case 5: v = s > 0 ? s - 1 : 0; break;
    default: break;  // keep
  }
  s = ((s & ~t.stencilWrite) | (v & t.stencilWrite)) & 0xF;
}

// The stencil test, the depth test of the depth word d (when depthTest) and
// the stencil operation their outcome selects, for the fragment at plane
// index i; whether the fragment goes on. Without the depth test a fragment
// passes it.
bool stencilAndDepthPass(const Target& t, size_t i, bool depthTest, uint32_t d) {
  if (t.stencilTest) {
    const uint32_t ref = t.stencilRef & t.stencilMask, held = t.stencil[i] & t.stencilMask;
    const int relation = ref < held ? 4 : ref == held ? 2 : 1;
    if (!(kDepthPass[t.stencilFunc] & relation)) {
      stencilUpdate(t, t.stencil[i], STENCIL_FAIL);
      return false;
    }
  }
  if (depthTest) {
    const uint32_t old = t.depth[i];
    const int relation = d < old ? 4 : d == old ? 2 : 1;
    if (!(kDepthPass[t.depthFunc] & relation)) {
      if (t.stencilTest) stencilUpdate(t, t.stencil[i], STENCIL_DEPTH_FAIL);
      return false;
    }
    if (t.depthWrite) t.depth[i] = d;
  }
  if (t.stencilTest) stencilUpdate(t, t.stencil[i], STENCIL_PASS);
  return true;
}

// A colour register value as an 8-bit component: colour registers run on
// 0..256 (a byte b as b x 256/255, 1.0 as 256), and the component is the
// nearest byte, at most 255; NaN and negative values 0.
uint32_t component(double c) {
  const double b = c * (255.0 / 256.0) + 0.5;
  if (!(b > 0.0)) return 0;
  if (b >= 255.0) return 255;
  return static_cast<uint32_t>(b);
}

// Window depth 0..1 as the 24-bit fixed-point fraction of the depth plane:
// one step is 2^-24, the smallest depth difference the pipeline resolves.
uint32_t depthWord(double z) {
  const double v = z * 16777216.0;
  if (!(v > 0.0)) return 0;
  if (v >= 16777215.0) return 0xFFFFFF;
  return static_cast<uint32_t>(v);
}

// One-pixel packets, as the software rasterizer sends its fragments: a point
// of size 1 lights exactly its pixel, and its window depth is the fragment's
// depth word scaled back by 1/16777215, so the plane gets that word again:
// trunc(z x 16777215).
uint32_t pixelDepthWord(double z) {
  const double v = z * 16777215.0;
  if (!(v > 0.0)) return 0;
  if (v >= 16777215.0) return 0xFFFFFF;
  return static_cast<uint32_t>(v);
}

int clampInt(double v, int lo, int hi) {
  if (!(v >= lo)) return lo;
  if (v >= hi) return hi;
  return static_cast<int>(v);
}

// The attributes interpolated across a primitive. Under the perspective bit
// u and v are carried as u/w and v/w beside q = 1/w, w being the w-linear
// depth, so that their screen-linear mix divided by q's is the perspective-
// correct value; otherwise q is 1. The depth itself is then 1 / q: w varies
// across the screen as the reciprocal of a linear function, so that two
// primitives meet where their eye depths do.
struct Attr {
  double z, a, r, g, b, fog, u, v, q;
};
Attr attrOf(const BoardVertex& v, bool perspective) {
  const double q = perspective && v.z > 0 ? 1.0 / v.z : 1.0;
  return {v.z, v.a, v.r, v.g, v.b, v.fog, v.u * q, v.v * q, q};
}
// Depth and q are taken as the first vertex's plus the weighted differences
// from it, so that vertices of one depth give exactly that depth everywhere
// (weights that sum to 1 only up to rounding would not).
Attr mix(const Attr* at, const double* w, int n) {
  Attr o{};
  o.z = at[0].z, o.q = at[0].q;
  for (int i = 0; i < n; ++i) {
    if (i > 0) o.z += w[i] * (at[i].z - at[0].z), o.q += w[i] * (at[i].q - at[0].q);
    o.a += w[i] * at[i].a;
    o.r += w[i] * at[i].r;
    o.g += w[i] * at[i].g;
    o.b += w[i] * at[i].b;
    o.fog += w[i] * at[i].fog;
    o.u += w[i] * at[i].u;
    o.v += w[i] * at[i].v;
  }
  return o;
}

// The slopes of a triangle's u, v and q: the gradients of the planes through
// the three vertices' values.
void triangleSlopes(Target& t, const BoardVertex& a, const BoardVertex& b, const BoardVertex& c) {
  const Attr at[3] = {attrOf(a, t.perspective), attrOf(b, t.perspective), attrOf(c, t.perspective)};
  const double x1 = double(b.x) - a.x, y1 = double(b.y) - a.y, x2 = double(c.x) - a.x, y2 = double(c.y) - a.y;
  const double det = x1 * y2 - x2 * y1;
  const double d1[3] = {at[1].u - at[0].u, at[1].v - at[0].v, at[1].q - at[0].q};
  const double d2[3] = {at[2].u - at[0].u, at[2].v - at[0].v, at[2].q - at[0].q};
  t.slopes = det != 0 && std::isfinite(det);
  for (int k = 0; k < 3 && t.slopes; ++k) {
    t.slope[0][k] = (d1[k] * y2 - d2[k] * y1) / det;
    t.slope[1][k] = (d2[k] * x1 - d1[k] * x2) / det;
  }
}

// The slopes of a line's u, v and q along it, per pixel of its length (the
// sign, which the line's direction gives, changes no level of detail).
void lineSlopes(Target& t, const BoardVertex& a, const BoardVertex& b) {
  const Attr ends[2] = {attrOf(a, t.perspective), attrOf(b, t.perspective)};
  const double length = std::hypot(double(b.x) - a.x, double(b.y) - a.y);
  t.slopes = length > 0 && std::isfinite(length);
  const double d[3] = {ends[1].u - ends[0].u, ends[1].v - ends[0].v, ends[1].q - ends[0].q};
  for (int k = 0; k < 3 && t.slopes; ++k) t.slope[0][k] = d[k] / length, t.slope[1][k] = 0;
}

// A fragment's level of detail: log2 of OpenGL's scale factor, the longer of
// the texel-space derivative vectors (du/dx, dv/dx) and (du/dy, dv/dy) of
// level 0, from the slopes of the interpolated u/w, v/w and 1/w (u = U / Q
// gives du = (dU - u dQ) / Q). A Kt word of 0 asks for no level of detail (the
// filters agree or the primitive is a point); points keep the word's rule.
double fragmentLod(const Target& t, const Attr& at) {
  // The depth that the word's level of detail scales with: w from the mix of 1/w.
  const double depth = t.perspective && at.q > 0 ? 1.0 / at.q : -1.0;
  if (!t.slopes || t.kt == 0) return BoardTexLod(t.tex, t.kt, depth);
  const double u = at.u / at.q, v = at.v / at.q;
  const double w = double(1 << t.tex.log2w), h = t.tex.twoD ? double(1 << t.tex.log2h) : 0.0;
  double rho = 0;
  for (const double* s : t.slope) {
    const double du = (s[0] - u * s[2]) / at.q * w, dv = (s[1] - v * s[2]) / at.q * h;
    rho = std::max(rho, std::hypot(du, dv));
  }
  return rho > 0 && std::isfinite(rho) ? std::log2(rho) : -INFINITY;
}

// One fragment; an antialiased primitive's coverage of the pixel multiplies
// its alpha after texturing.
void plot(const Target& t, int x, int y, const Attr& at, const Attr* flat, double coverage = 1.0) {
  const size_t i = static_cast<size_t>(y) * t.width + x;
  const Attr& src = flat ? *flat : at;
  double c[4] = {src.a, src.r, src.g, src.b};
  if (t.tex.on) BoardTexture(t.tex, at.u / at.q, at.v / at.q, fragmentLod(t, at), c);
  c[0] *= coverage;
  if (!BoardAlphaPasses(t.fragment, component(c[0]))) return;
  const double z = t.perspective && at.q > 0 ? 1.0 / at.q : at.z;
  const uint32_t d = !t.depthTest ? 0 : t.pixelPacket ? pixelDepthWord(at.z) : depthWord(z);
  if (!stencilAndDepthPass(t, i, t.depthTest, d)) return;
  double r = c[1], g = c[2], b = c[3];
  if (t.fog) {
    const double f = !(at.fog > 0) ? 0.0 : at.fog >= 255 ? 1.0 : at.fog / 255;
    r = f * r + (1 - f) * t.fogColor[0];
    g = f * g + (1 - f) * t.fogColor[1];
    b = f * b + (1 - f) * t.fogColor[2];
  }
  const uint32_t argb = component(c[0]) << 24 | component(r) << 16 | component(g) << 8 | component(b);
  for (int k = 0; k < t.colors; ++k) t.color[k][i] = BoardCombine(t.fragment, argb, t.color[k][i]);
}

bool inClip(const Target& t, int x, int y) {
  return x >= t.clip.left && x < t.clip.right && y >= t.clip.top && y < t.clip.bottom;
}

void point(const Target& target, const BoardVertex& v, const Attr* flat) {
  if (!std::isfinite(v.x) || !std::isfinite(v.y)) return;
  Target t = target;
  t.pixelPacket = t.size == 1;
  // A square of the point size, centred on the point.
  const double half = t.size / 2.0 - 0.5;
  const double fx = std::floor(double(v.x) - half), fy = std::floor(double(v.y) - half);
  if (!(std::fabs(fx) < 1e9 && std::fabs(fy) < 1e9)) return;
  for (int j = 0; j < t.size; ++j)
    for (int i = 0; i < t.size; ++i) {
      const int x = static_cast<int>(fx) + i, y = static_cast<int>(fy) + j;
      if (inClip(t, x, y)) plot(t, x, y, attrOf(v, t.perspective), flat);
    }
}

// The part of the line through the diamond |x - c| + |y - r| < 1/2 around a
// pixel centre, as offsets t- < 0 < t+ along the major axis from the centre
// column: delta is the line's minor offset from the pixel centre at that
// column (|delta| < 1/2), k its slope (|k| <= 1).
void diamondSpan(double delta, double k, double& tLo, double& tHi) {
  const auto pick = [](double a, bool aOk, double b, bool bOk) {
    return aOk && bOk ? std::min(std::fabs(a), std::fabs(b)) : aOk ? std::fabs(a) : std::fabs(b);
  };
  // t > 0: t + |delta + k t| = 1/2; t < 0: -t + |delta + k t| = 1/2.
  const double h1 = 1 + k > 0 ? (0.5 - delta) / (1 + k) : INFINITY;
  const double h2 = 1 - k > 0 ? (0.5 + delta) / (1 - k) : INFINITY;
  tHi = pick(h1, delta + k * h1 >= 0, h2, delta + k * h2 <= 0);
  const double l1 = 1 - k > 0 ? -(0.5 - delta) / (1 - k) : -INFINITY;
  const double l2 = 1 + k > 0 ? -(0.5 + delta) / (1 + k) : -INFINITY;
  tLo = -pick(l1, delta + k * l1 >= 0, l2, delta + k * l2 <= 0);
}

// Where a stippled line starts and which way it runs, from the driver's
// encoding of banks 0 and 1 and the draw word's offset: the start a goes into
// bank 1 exactly when an x-major line's dx and dy (b - a, 0 counting as
// positive) have the same sign, or a y-major line's differ, so that bank 1
// minus bank 0 has a minor part below 0 (x-major) or above 0 (y-major)
// exactly when the line runs up its major axis. The offset is
// trunc(c - a_major) running up the axis and trunc(a_major + c) running down,
// c being the pattern distance carried from the strip's earlier segments
// (0 <= c < 16 x factor). A line without a minor extent has both ends in the
// same banks whichever way it runs: its direction is the reading whose
// carried distance lies in that range (the smaller one when both do).
bool runsUp(const Target& t, const BoardVertex& v0, const BoardVertex& v1, int major) {
  const double w[2] = {double(v1.x) - v0.x, double(v1.y) - v0.y};
  const int minor = 1 - major;
  if (w[minor] != 0) return major == 0 ? w[minor] < 0 : w[minor] > 0;
  const double lowEnd = std::min(major == 0 ? v0.x : v0.y, major == 0 ? v1.x : v1.y);
  const double highEnd = std::max(major == 0 ? v0.x : v0.y, major == 0 ? v1.x : v1.y);
  const double up = t.stippleOffset + lowEnd, down = t.stippleOffset - highEnd;
  const double period = 16.0 * t.factor;
  const auto fits = [&](double c) { return c > -1 && c < period + 1; };
  if (fits(up) != fits(down)) return fits(up);
  return std::fabs(up) <= std::fabs(down);
}

// The start and end of a line: bank 0 then bank 1, or as the stipple
// encoding gives them.
void lineStart(const Target& t, const BoardVertex*& va, const BoardVertex*& vb) {
  if (!t.lineStipple) return;
  const int axis = std::fabs(double(vb->x) - va->x) >= std::fabs(double(vb->y) - va->y) ? 0 : 1;
  const bool up = runsUp(t, *va, *vb, axis);
  const double m0 = axis == 0 ? va->x : va->y, m1 = axis == 0 ? vb->x : vb->y;
  if (up != (m1 > m0)) std::swap(va, vb);
}

// Whether the line stipple lights the pixel at major coordinate m of a line
// that runs up (or down) its major axis.
bool stippleLights(const Target& t, int m, bool up) {
  if (!t.lineStipple) return true;
  const int period = 16 * t.factor;
  const int counter = up ? m + t.stippleOffset : t.stippleOffset - m;
  const int bit = (counter % period + period) % period;
  return (t.pattern >> (bit / t.factor)) & 1;
}

// A line from a to b by OpenGL's diamond-exit rule: the pixel of each column
// (row for y-major lines) whose diamond the segment crosses, unless b lies in
// it. A stippled line runs from the start the driver's encoding gives and
// counts its pattern from there: the pixel at major coordinate m has the
// counter m + offset running up the axis, offset - m running down.
void line(const Target& t, const BoardVertex& v0, const BoardVertex& v1, const Attr* flat) {
  const BoardVertex *va = &v0, *vb = &v1;
  lineStart(t, va, vb);
  const double p0[2] = {va->x, va->y}, p1[2] = {vb->x, vb->y};
  if (!std::isfinite(p0[0] + p0[1] + p1[0] + p1[1])) return;
  const double d[2] = {p1[0] - p0[0], p1[1] - p0[1]};
  const int major = std::fabs(d[0]) >= std::fabs(d[1]) ? 0 : 1, minor = 1 - major;
  if (d[major] == 0.0) return;
  const double k = d[minor] / d[major];
  const int lo[2] = {t.clip.left, t.clip.top}, hi[2] = {t.clip.right, t.clip.bottom};
  const int first = clampInt(std::floor(std::min(p0[major], p1[major])) - 1, lo[major], hi[major]);
  const int last = clampInt(std::ceil(std::max(p0[major], p1[major])) + 1, lo[major], hi[major]);
  const Attr ends[2] = {attrOf(*va, t.perspective), attrOf(*vb, t.perspective)};
  // A wide line's run across the minor axis starts, as OpenGL rasterizes it,
  // at the pixel of the line moved (size - 1) / 2 down (y-major: left); y
  // runs down here, so an x-major run ends at that pixel.
  const double shift = (t.size - 1) * 0.5;
  const double segLo = std::min(p0[major], p1[major]), segHi = std::max(p0[major], p1[major]);
  for (int m = first; m < last; ++m) {
    const double c = m + 0.5;
    const double minorAt = p0[minor] + (c - p0[major]) * k;
    const double n = std::floor(minorAt);
    if (!std::isfinite(n)) continue;
    double tLo, tHi;
    diamondSpan(minorAt - (n + 0.5), k, tLo, tHi);
    if (!(segLo < c + tHi && segHi > c + tLo)) continue;     // the segment misses the diamond
    if (p1[major] > c + tLo && p1[major] < c + tHi) continue;  // b ends inside it
    if (!stippleLights(t, m, d[major] > 0)) continue;
    const double s = std::clamp((c - p0[major]) / d[major], 0.0, 1.0);
    const double w[2] = {1.0 - s, s};
    const Attr at = mix(ends, w, 2);
    const double runStart = major == 0 ? std::floor(minorAt + shift) - (t.size - 1) : std::floor(minorAt - shift);
    for (int j = 0; j < t.size; ++j) {
      const double nk = runStart + j;
      if (nk < lo[minor] || nk >= hi[minor]) continue;
      const int xy[2] = {major == 0 ? m : static_cast<int>(nk), major == 0 ? static_cast<int>(nk) : m};
      plot(t, xy[0], xy[1], at, flat);
    }
  }
}

double edge(const BoardVertex& a, const BoardVertex& b, double px, double py) {
  return (double(b.x) - a.x) * (py - a.y) - (double(b.y) - a.y) * (px - a.x);
}
bool topLeft(const BoardVertex& a, const BoardVertex& b) {
  const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
  return dy < 0.0 || (dy == 0.0 && dx > 0.0);
}

// An edge from p to q as the edge function's terms, in the order edge()
// takes them, so that value() gives the same bits as edge(p, q, x, y).
struct Edge {
  double dx, dy, px, py;
  double rowPart(double y) const { return dx * (y - py); }
  double value(double row, double x) const { return row - dy * (x - px); }
};
Edge edgeOf(const BoardVertex& p, const BoardVertex& q) {
  return {double(q.x) - p.x, double(q.y) - p.y, p.x, p.y};
}

void triangle(const Target& t, const BoardVertex& a, const BoardVertex& b0, const BoardVertex& c0, const Attr* flat) {
  const BoardVertex* v[3] = {&a, &b0, &c0};
  double area = edge(a, b0, c0.x, c0.y);
  if (!std::isfinite(area) || area == 0.0) return;
  if (area < 0.0) {
    std::swap(v[1], v[2]);
    area = -area;
  }
  const double xs[3] = {v[0]->x, v[1]->x, v[2]->x}, ys[3] = {v[0]->y, v[1]->y, v[2]->y};
  const int x0 = clampInt(std::floor(*std::min_element(xs, xs + 3)), t.clip.left, t.clip.right);
  const int x1 = clampInt(std::ceil(*std::max_element(xs, xs + 3)) + 1, t.clip.left, t.clip.right);
  const int y0 = clampInt(std::floor(*std::min_element(ys, ys + 3)), t.clip.top, t.clip.bottom);
  const int y1 = clampInt(std::ceil(*std::max_element(ys, ys + 3)) + 1, t.clip.top, t.clip.bottom);
  // Edge k is the one opposite vertex k.
  const Edge E[3] = {edgeOf(*v[1], *v[2]), edgeOf(*v[2], *v[0]), edgeOf(*v[0], *v[1])};
  const bool tl[3] = {topLeft(*v[1], *v[2]), topLeft(*v[2], *v[0]), topLeft(*v[0], *v[1])};
  const Attr at[3] = {attrOf(*v[0], t.perspective), attrOf(*v[1], t.perspective), attrOf(*v[2], t.perspective)};
  // Along a row each edge is linear in x and changes sign at the row's root,
  // which moves by a fixed step from row to row: a rising edge bounds the span
  // from the left, a falling one from the right, a level one leaves the whole
  // row in or out. The roots only narrow the pixels tested, each widened by a
  // margin far above its rounding error (a millionth of the magnitudes it is
  // computed from); the exact edge test decides each pixel.
  struct Bound {
    double root0, step;  // the widened root at row y0 and its change per row
  } left[3], right[3];
  int lefts = 0, rights = 0, levels = 0, level[3];
  const double span = std::fabs(double(x0)) + std::fabs(double(x1));
  for (int k = 0; k < 3; ++k) {
    if (E[k].dy == 0) {
      level[levels++] = k;
      continue;
    }
    const double root0 = E[k].px - 0.5 + E[k].rowPart(y0 + 0.5) / E[k].dy, step = E[k].dx / E[k].dy;
    const double rise = std::fabs(y0 + 0.5 - E[k].py) + (y1 - y0);
    const double margin = 1e-6 * (1 + span + std::fabs(E[k].px) + std::fabs(step) * rise);
    if (E[k].dy < 0) left[lefts++] = {root0 - margin, step};  // inside where x > root
    else right[rights++] = {root0 + margin, step};           // inside where x < root
  }
  const double lowest = x0 - 1.0, highest = x1 + 1.0;
  for (int y = y0; y < y1; ++y) {
    const double rows = y - y0;
    double lo = lowest, hi = highest;
    for (int i = 0; i < lefts; ++i) lo = std::max(lo, left[i].root0 + rows * left[i].step);
    for (int i = 0; i < rights; ++i) hi = std::min(hi, right[i].root0 + rows * right[i].step);
    if (!(lo < hi)) continue;
    // The first pixel past each end: lo and hi are held at -1 or more (the
    // clip's left edge is never negative), where truncation is the floor.
    const int xa = std::max(x0, static_cast<int>(std::min(lo, highest) + 1.0));
    const int xb = std::min(x1, static_cast<int>(std::max(hi, lowest) + 1.0));
    if (xa >= xb) continue;
    const double cy = y + 0.5;
    const double row[3] = {E[0].rowPart(cy), E[1].rowPart(cy), E[2].rowPart(cy)};
    bool empty = false;
    for (int i = 0; i < levels; ++i) empty = empty || row[level[i]] < 0;
    if (empty) continue;
    for (int x = xa; x < xb; ++x) {
      const double cx = x + 0.5;
      const double e[3] = {E[0].value(row[0], cx), E[1].value(row[1], cx), E[2].value(row[2], cx)};
      bool inside = true;
      for (int k = 0; k < 3; ++k) inside = inside && (e[k] > 0.0 || (e[k] == 0.0 && tl[k]));
      if (!inside) continue;
      if (t.polyStipple) {
        const uint32_t stippleRow = t.stippleRows[(t.windowBottom - 1 - y) & 31];
        if (!((stippleRow >> (31 - ((x - t.windowLeft) & 31))) & 1)) continue;
      }
      const double w[3] = {e[0] / area, e[1] / area, e[2] / area};
      plot(t, x, y, mix(at, w, 3), flat);
    }
  }
}

// ---- Antialiasing -------------------------------------------------------------------
// With the mode word's antialiasing bits, a primitive covers the pixels its
// exact shape reaches, each with the share of the pixel it covers: a disc of
// the point size's diameter, a rectangle of the line width along the segment,
// the triangle itself. The share is counted on 8 x 8 sample points a pixel;
// the fragment's attributes are those at the pixel centre, held to the shape.
constexpr int kAaSamples = 8;

template <class Inside>
double coverage(int x, int y, Inside inside) {
  // The shapes are convex: a pixel whose corners all lie inside is covered.
  if (inside(x, y) && inside(x + 1, y) && inside(x, y + 1) && inside(x + 1, y + 1)) return 1.0;
  int n = 0;
  for (int j = 0; j < kAaSamples; ++j)
    for (int i = 0; i < kAaSamples; ++i) n += inside(x + (i + 0.5) / kAaSamples, y + (j + 0.5) / kAaSamples);
  return double(n) / (kAaSamples * kAaSamples);
}

// Runs fn(x, y) over the pixels of the clip that a box reaches.
template <class Fn>
void eachClipPixel(const Target& t, double x0, double y0, double x1, double y1, Fn fn) {
  const int xa = clampInt(std::floor(x0), t.clip.left, t.clip.right);
  const int xb = clampInt(std::ceil(x1), t.clip.left, t.clip.right);
  const int ya = clampInt(std::floor(y0), t.clip.top, t.clip.bottom);
  const int yb = clampInt(std::ceil(y1), t.clip.top, t.clip.bottom);
  for (int y = ya; y < yb; ++y)
    for (int x = xa; x < xb; ++x) fn(x, y);
}

void aaPoint(const Target& t, const BoardVertex& v, const Attr* flat) {
  if (!std::isfinite(v.x) || !std::isfinite(v.y)) return;
  const double r = t.size / 2.0, cx = v.x, cy = v.y;
  const Attr at = attrOf(v, t.perspective);
  eachClipPixel(t, cx - r, cy - r, cx + r, cy + r, [&](int x, int y) {
    const double c = coverage(x, y, [&](double px, double py) {
      return (px - cx) * (px - cx) + (py - cy) * (py - cy) < r * r;
    });
    if (c > 0) plot(t, x, y, at, flat, c);
  });
}

void aaLine(const Target& t, const BoardVertex& v0, const BoardVertex& v1, const Attr* flat) {
  const BoardVertex *va = &v0, *vb = &v1;
  lineStart(t, va, vb);
  const double ax = va->x, ay = va->y, dx = double(vb->x) - ax, dy = double(vb->y) - ay;
  const double length = std::hypot(dx, dy);
  if (!std::isfinite(length) || length == 0) return;
  const double ux = dx / length, uy = dy / length, half = t.size / 2.0;
  const int major = std::fabs(dx) >= std::fabs(dy) ? 0 : 1;
  const bool up = (major == 0 ? dx : dy) > 0;
  const Attr ends[2] = {attrOf(*va, t.perspective), attrOf(*vb, t.perspective)};
  const double ex = std::fabs(uy) * half, ey = std::fabs(ux) * half;
  eachClipPixel(t, std::min(ax, ax + dx) - ex, std::min(ay, ay + dy) - ey, std::max(ax, ax + dx) + ex,
                std::max(ay, ay + dy) + ey, [&](int x, int y) {
    if (!stippleLights(t, major == 0 ? x : y, up)) return;
    const double c = coverage(x, y, [&](double px, double py) {
      const double along = (px - ax) * ux + (py - ay) * uy, across = (px - ax) * uy - (py - ay) * ux;
      return along >= 0 && along < length && std::fabs(across) <= half;
    });
    if (c <= 0) return;
    const double s = std::clamp(((x + 0.5 - ax) * ux + (y + 0.5 - ay) * uy) / length, 0.0, 1.0);
    const double w[2] = {1 - s, s};
    plot(t, x, y, mix(ends, w, 2), flat, c);
  });
}

void aaTriangle(const Target& t, const BoardVertex& a, const BoardVertex& b, const BoardVertex& c, const Attr* flat) {
  const double area = edge(a, b, c.x, c.y);
  if (!std::isfinite(area) || area == 0.0) return;
  const BoardVertex* v[3] = {&a, &b, &c};
  const Attr at[3] = {attrOf(a, t.perspective), attrOf(b, t.perspective), attrOf(c, t.perspective)};
  // The barycentric weights of a point (edge k is opposite vertex k).
  const auto weights = [&](double px, double py, double w[3]) {
    w[0] = edge(*v[1], *v[2], px, py) / area;
    w[1] = edge(*v[2], *v[0], px, py) / area;
    w[2] = edge(*v[0], *v[1], px, py) / area;
  };
  const double xs[3] = {a.x, b.x, c.x}, ys[3] = {a.y, b.y, c.y};
  eachClipPixel(t, *std::min_element(xs, xs + 3), *std::min_element(ys, ys + 3), *std::max_element(xs, xs + 3),
                *std::max_element(ys, ys + 3), [&](int x, int y) {
    if (t.polyStipple) {
      const uint32_t stippleRow = t.stippleRows[(t.windowBottom - 1 - y) & 31];
      if (!((stippleRow >> (31 - ((x - t.windowLeft) & 31))) & 1)) return;
    }
    const double cov = coverage(x, y, [&](double px, double py) {
      double w[3];
      weights(px, py, w);
      return w[0] >= 0 && w[1] >= 0 && w[2] >= 0;
    });
    if (cov <= 0) return;
    double w[3];
    weights(x + 0.5, y + 0.5, w);
    double sum = 0;
    for (double& k : w) sum += (k = std::max(k, 0.0));
    for (double& k : w) k /= sum;
    plot(t, x, y, mix(at, w, 3), flat, cov);
  });
}

// The buffers and tests the kernel-loaded state selects.
Target targetOf(BoardState& b) {
  Target t{};
  t.width = b.width;
  if (BoardUpdatesFront(b.updateLoc)) t.color[t.colors++] = b.front.data();
  if (BoardUpdatesBack(b.updateLoc)) t.color[t.colors++] = b.back.data();
  t.depth = b.depth.data();
  t.depthTest = b.depthMask != 0;
  t.depthFunc = static_cast<int>(b.depthControl & 7);
  t.depthWrite = t.depthTest && (b.writeMask & kDepthWriteBits) != 0;
  t.fragment = BoardDecodeFragment(b);
  t.stencilTest = b.stencilEnable != 0;
  t.stencil = b.stencil.data();
  t.stencilFunc = static_cast<int>((b.stencilOp >> 16) & 7);
  t.stencilRef = b.stencilValue & 0xF;
  t.stencilMask = (b.stencilMask >> 20) & 0xF;
  t.stencilWrite = BoardStencilWriteBits(b);
  for (int k = 0; k < 3; ++k) t.stencilOps[k] = (b.stencilOp >> (28 - 4 * k)) & 0xF;
  return t;
}

// One pixel of a pixel request, a fragment as a primitive's: the stencil
// test, the constant depth through the depth test when both are on, the
// stencil operations, then the blend or raster op and the colour mask.
void putPixel(const Target& t, bool zConst, uint32_t z, int x, int y, uint32_t argb) {
  const size_t i = static_cast<size_t>(y) * t.width + x;
  if (!stencilAndDepthPass(t, i, zConst && t.depthTest, z)) return;
  for (int k = 0; k < t.colors; ++k) t.color[k][i] = BoardCombine(t.fragment, argb, t.color[k][i]);
}

// The pixels of a request of one colour, as putPixel writes them, with what
// does not vary across the request decided once: whether a fragment meets a
// test at all, and, when the blend or raster op does not read the pixel
// under it, the bits the fragment leaves and the bits it writes.
struct OneColor {
  OneColor(const Target& target, bool zConst, uint32_t z, uint32_t argb)
      : t(target), depthTest(zConst && target.depthTest), tested(depthTest || target.stencilTest),
        constant(BoardCombineIgnoresDst(target.fragment)), z(z), argb(argb), keep(~target.fragment.colorMask),
        put(BoardCombine(target.fragment, argb, 0)) {}
  void operator()(size_t i) const {
    if (tested && !stencilAndDepthPass(t, i, depthTest, z)) return;
    for (int k = 0; k < t.colors; ++k) {
      uint32_t& p = t.color[k][i];
      p = constant ? (p & keep) | put : BoardCombine(t.fragment, argb, p);
    }
  }
  const Target& t;
  const bool depthTest, tested, constant;
  const uint32_t z, argb, keep, put;
};

// Runs fn(screen y, first column, end column, row) over the rows of a request
// whose row r lies at screen row y0 + dir * r, with the columns that lie on
// the screen (a non-empty run, so that they fit an int as the width does).
template <class Fn>
void eachRow(const BoardState& b, int x0, int y0, int width, int height, int dir, Fn fn) {
  const int64_t c0 = std::max<int64_t>(0, -int64_t{x0}), c1 = std::min<int64_t>(width, int64_t{b.width} - x0);
  if (c0 >= c1) return;
  if (b.visible.empty()) {
    for (int64_t r = 0; r < height; ++r) {
      const int64_t y = y0 + dir * r;
      if (y < 0 || y >= b.height) continue;
      fn(static_cast<int>(y), static_cast<int>(c0), static_cast<int>(c1), static_cast<int>(r));
    }
    return;
  }
  for (int64_t r = 0; r < height; ++r) {
    const int64_t y = y0 + dir * r;
    if (y < 0 || y >= b.height) continue;
    // (the row's runs in the visible parts, which do not overlap)
    for (const BoardRect& v : b.visible) {
      if (y < v.top || y >= v.bottom) continue;
      const int64_t from = std::max<int64_t>(c0, int64_t{v.left} - x0);
      const int64_t to = std::min<int64_t>(c1, int64_t{v.right} - x0);
      if (from < to) fn(static_cast<int>(y), static_cast<int>(from), static_cast<int>(to), static_cast<int>(r));
    }
  }
}

// Each byte's bits in the reverse order, so that a most significant bit
// first bitmap's columns are its bits from the least significant up.
constexpr auto kReversedBits = [] {
  std::array<uint8_t, 256> r{};
  for (int v = 0; v < 256; ++v)
    for (int k = 0; k < 8; ++k)
      if (v >> k & 1) r[v] |= static_cast<uint8_t>(0x80 >> k);
  return r;
}();

// Runs fn(column) for the set bits of columns c0 to c1 - 1 of a bitmap row
// whose column 0 is bit `skip`, byte by byte, from set bit to set bit.
template <class Fn>
void eachSetBit(const uint8_t* row, int skip, int c0, int c1, bool lsbFirst, Fn fn) {
  for (int c = c0; c < c1;) {
    const int bit = skip + c, first = bit % 8, last = std::min(8, first + c1 - c);
    const uint32_t byte = lsbFirst ? row[bit / 8] : kReversedBits[row[bit / 8]];
    const int column0 = c - first;  // the column of the byte's first bit
    for (uint32_t v = byte & ((1u << last) - 1) & ~((1u << first) - 1); v; v &= v - 1)
      fn(column0 + std::countr_zero(v));
    c = column0 + last;
  }
}

// Runs fn(board, target, zConst, z) for a pixel request, under the lock,
// with the state of the request's block.
template <class Fn>
void pixelRequest(const uint32_t* hw, Fn fn) {
  BoardState& b = BoardGet();
  std::lock_guard<std::mutex> hold(b.lock);
  BoardEnsurePlanes(b);
  BoardTakeKernelState(b, hw);
  const Target t = targetOf(b);
  const bool zConst = (b.depthControl & BOARD_DEPTH_CONTROL_ZCONST) != 0;
  fn(b, t, zConst, b.zConst & 0xFFFFFF);
}

}  // namespace

void BoardDrawRect(const uint32_t* hw, int x, int y, int width, int height, const uint32_t* in, int pitch) {
  pixelRequest(hw, [&](const BoardState& b, const Target& t, bool zConst, uint32_t z) {
    // (with no test to meet and the copy raster op, each pixel is the
    // caller's through the colour mask: an image drawn as it stands)
    const bool copies = !(zConst && t.depthTest) && !t.stencilTest && BoardCombineCopies(t.fragment);
    const uint32_t mask = t.fragment.colorMask;
    eachRow(b, x, y, width, height, 1, [&](int sy, int c0, int c1, int r) {
      const uint32_t* const from = in + static_cast<ptrdiff_t>(r) * pitch;
      if (copies) {
        for (int k = 0; k < t.colors; ++k) {
          uint32_t* const line = t.color[k] + static_cast<size_t>(sy) * t.width;
          for (int c = c0; c < c1; ++c) {
            uint32_t& p = line[x + c];
            p = (p & ~mask) | (from[c] & mask);
          }
        }
        return;
      }
      for (int c = c0; c < c1; ++c) putPixel(t, zConst, z, x + c, sy, from[c]);
    });
  });
}

void BoardDrawStencilRect(const uint32_t* hw, int x, int y, int width, int height, const uint32_t* values, int pitch) {
  pixelRequest(hw, [&](const BoardState& b, const Target& t, bool, uint32_t) {
    eachRow(b, x, y, width, height, 1, [&](int sy, int c0, int c1, int r) {
      for (int c = c0; c < c1; ++c) {
        uint32_t& s = t.stencil[static_cast<size_t>(sy) * t.width + static_cast<size_t>(x + c)];
        s = (s & ~t.stencilWrite) | (values[static_cast<ptrdiff_t>(r) * pitch + c] & t.stencilWrite);
      }
    });
  });
}

void BoardDrawBitmap(const uint32_t* hw, int x, int y, int width, int height, const uint8_t* bits, int skipPixels,
                     int stride, bool lsbFirst, uint32_t color) {
  pixelRequest(hw, [&](const BoardState& b, const Target& t, bool zConst, uint32_t z) {
    const OneColor write(t, zConst, z, color);
    // (with no test to meet and a colour that does not depend on the pixel
    // under it, a set bit is one masked store in each buffer: text drawn
    // glyph by glyph spends most of its time here)
    const bool stores = !write.tested && write.constant;
    eachRow(b, x, y, width, height, -1, [&](int sy, int c0, int c1, int r) {
      const size_t row = static_cast<size_t>(sy) * t.width;
      const uint8_t* const rowBits = bits + static_cast<ptrdiff_t>(r) * stride;
      if (stores) {
        for (int k = 0; k < t.colors; ++k) {
          uint32_t* const line = t.color[k] + row;
          eachSetBit(rowBits, skipPixels, c0, c1, lsbFirst, [&](int c) {
            uint32_t& p = line[x + c];
            p = (p & write.keep) | write.put;
          });
        }
      } else {
        eachSetBit(rowBits, skipPixels, c0, c1, lsbFirst, [&](int c) { write(row + static_cast<size_t>(x + c)); });
      }
    });
  });
}

void BoardRaster(BoardState& b, const BoardPrimitive& sent, const BoardRect& window) {
  Target t = targetOf(b);
  if (t.colors == 0 && !t.depthWrite && !t.stencilTest) return;
  // The colour registers take each vertex's colour held to 0..256 (NaN to 0)
  // before it is interpolated, so that a colour beyond the range shades as
  // its limit does.
  BoardPrimitive p = sent;
  for (BoardVertex& v : p.v)
    for (float* c : {&v.a, &v.r, &v.g, &v.b}) *c = *c > 0.0f ? std::min(*c, 256.0f) : 0.0f;

  t.clip = {std::max(window.left, 0), std::max(window.top, 0), std::min(window.right, b.width),
            std::min(window.bottom, b.height)};
  const uint32_t* clip = &b.reg[BOARD_REG_CLIP_GROUP / 4];
  if (clip[0] | clip[1] | clip[2] | clip[3]) {
    // Right, bottom, left, top, inclusive, in sixteenths of a pixel.
    const auto sixteenths = [](uint32_t w) { return static_cast<int32_t>(w) >> 4; };
    t.clip.right = std::min(t.clip.right, sixteenths(clip[0]) + 1);
    t.clip.bottom = std::min(t.clip.bottom, sixteenths(clip[1]) + 1);
    t.clip.left = std::max(t.clip.left, sixteenths(clip[2]));
    t.clip.top = std::max(t.clip.top, sixteenths(clip[3]));
  }
  if (t.clip.left >= t.clip.right || t.clip.top >= t.clip.bottom) return;

  // The raster registers.
  const uint32_t control = b.reg[BOARD_REG_TEXTURE_CONTROL / 4];
  const uint32_t width = (b.reg[BOARD_REG_WIDTH_FORMAT / 4] >> BOARD_WIDTH_SHIFT) & BOARD_WIDTH_MASK;
  t.size = width < 1 ? 1 : static_cast<int>(width);
  t.fog = control & BOARD_TEXCTL_FOG;
  const uint32_t fogWord = b.reg[BOARD_REG_FOG_COLOR / 4];
  const uint32_t fogRgb[3] = {(fogWord >> 22) & 0x3FF, (fogWord >> 12) & 0x3FF, (fogWord >> 2) & 0x3FF};
  for (int k = 0; k < 3; ++k) t.fogColor[k] = std::min<uint32_t>(fogRgb[k], 255) * (256.0 / 255.0);
  t.polyStipple = control & BOARD_TEXCTL_POLY_STIPPLE;
  t.stippleRows = b.polyStipple;
  t.windowLeft = window.left, t.windowBottom = window.bottom;
  const uint32_t stipple = b.reg[BOARD_REG_LINE_STIPPLE / 4];
  t.lineStipple = stipple & BOARD_STIPPLE_ON;
  t.factor = 1 << ((stipple >> 27) & 0xF);
  t.pattern = stipple & 0xFFFF;
  t.stippleOffset = static_cast<int32_t>(p.command) >> BOARD_DRAW_STIPPLE_SHIFT;
  t.tex = BoardTexUnitOf(b);
  t.perspective = (p.command & BOARD_DRAW_PERSPECTIVE) != 0;
  t.kt = p.v[p.flatVertex].kt;  // the newest vertex carries the primitive's word

  Attr flatColor;
  const Attr* flat = nullptr;
  if (p.flat) {
    flatColor = attrOf(p.v[p.flatVertex], false);
    flat = &flatColor;
  }
  const bool aa = (b.reg[BOARD_REG_MODE / 4] & BOARD_MODE_ANTIALIAS) == BOARD_MODE_ANTIALIAS;
  if (p.kind == BOARD_PRIM_LINE) lineSlopes(t, p.v[0], p.v[1]);
  if (p.kind == BOARD_PRIM_TRIANGLE) triangleSlopes(t, p.v[0], p.v[1], p.v[2]);
  const auto rasterize = [&](const Target& t) {
    switch (p.kind) {
      case BOARD_PRIM_POINT: aa ? aaPoint(t, p.v[0], flat) : point(t, p.v[0], flat); break;
      case BOARD_PRIM_LINE:
        if (aa) aaLine(t, p.v[0], p.v[1], flat);
        else if (!t.lineStipple && p.flatVertex == 0) line(t, p.v[1], p.v[0], flat);  // (ends at the newest)
        else line(t, p.v[0], p.v[1], flat);
        break;
      case BOARD_PRIM_TRIANGLE:
        aa ? aaTriangle(t, p.v[0], p.v[1], p.v[2], flat) : triangle(t, p.v[0], p.v[1], p.v[2], flat);
        break;
    }
  };
  // The window's visible parts one by one, each as the clip.
  if (b.visible.empty()) return rasterize(t);
  BoardEachVisiblePart(b, t.clip, [&](const BoardRect& part) {
    Target inPart = t;
    inPart.clip = part;
    rasterize(inPart);
  });
}
