// The software fragment back end: runs the per-fragment stages the mode word
// selects over a span or a pixel array and sends every surviving fragment to
// its destination (a one-pixel packet to the board, or the index byte into
// the shadow copy). Every stage is one template over the record it walks.
#include <algorithm>
#include <cstring>
#include "oglnt/core/fbobj.h"
#include "oglnt/glcontext.h"
#include "oglnt/urp/urpoutput.h"
#include "sr.h"

SrBackEndFn slufpProcessPixelSpan = fftsControlSpan;
SrBackEndFn slufpProcessPixelSpanWithZ = fftsControlSpanWithZ;
SrBackEndFn slufpProcessPixelArray = fftsControlArray;

void srSetBackEnd() {
  slufpProcessPixelSpan = fftsControlSpan;
  slufpProcessPixelSpanWithZ = fftsControlSpanWithZ;
  slufpProcessPixelArray = fftsControlArray;
}

const int32_t fdDitherTable[16] = {8, 16, 10, 18, 20, 12, 22, 14, 11, 19, 9, 17, 23, 15, 21, 13};

namespace {

// The window the shadow copy and the stencil buffer cover, in the
// coordinates the rasterizers produce.
struct Window {
  int32_t left, top, width, height;
};
Window windowOf(GlContext* gc) {
  const SfbState& s = gc->sr.sfb;
  Window w{0, 0, s.width, s.height};
  if (GlFrameBuffer* fb = gc->board.fb) w.left = fb->window.left, w.top = fb->window.top;
  return w;
}

// The fragments of a span, from its first one on.
struct SpanView {
  static constexpr bool span = true;
  SrSpan* s;
  int n;
  int x(int i) const { return s->x + i; }
  int y(int) const { return s->y; }
  uint32_t& color(int i) const { return s->color[i]; }
  uint32_t& z(int i) const { return s->depth[i]; }
};
// A run of at most SR_SPAN_MAX pixel-array entries.
struct ArrayView {
  static constexpr bool span = false;
  SrPixel* p;
  int n;
  int x(int i) const { return p[i].x; }
  int y(int i) const { return p[i].y; }
  uint32_t& color(int i) const { return p[i].color; }
  uint32_t& z(int i) const { return p[i].z; }
};

inline bool bit(const uint32_t* m, int i) { return (m[i >> 5] >> (i & 31)) & 1; }
inline void setBit(uint32_t* m, int i) { m[i >> 5] |= 1u << (i & 31); }
inline uint32_t ch(uint32_t c, int k) { return (c >> (24 - 8 * k)) & 0xFF; }  // k: 0 A, 1 R, 2 G, 3 B
inline uint32_t pack(const uint32_t r[4]) { return r[0] << 24 | r[1] << 16 | r[2] << 8 | r[3]; }
inline uint32_t min255(uint32_t v) { return v > 255 ? 255 : v; }

bool passes(GLenum func, uint32_t a, uint32_t b) {
  switch (func) {
    case GL_NEVER: return false;
    case GL_LESS: return a < b;
    case GL_EQUAL: return a == b;
    case GL_LEQUAL: return a <= b;
    case GL_GREATER: return a > b;
    case GL_NOTEQUAL: return a != b;
    case GL_GEQUAL: return a >= b;
    default: return true;
  }
}

void emit(GlContext* gc, int x, int y, uint32_t z, uint32_t color) {
  UrpVertex v;
  v.window[0] = static_cast<float>(x);
  v.window[1] = static_cast<float>(y);
  // (word z + 1 in 2^-24 steps: the board stores trunc(z' x (2^24 - 1)), which is z)
  v.window[2] = static_cast<float>(std::min<uint64_t>(uint64_t{z} + 1, 0x1000000u)) * 5.9604645e-8f;
  // Bytes on the colour registers' 0..256 scale.
  for (int k = 0; k < 4; ++k) v.litColor[k] = static_cast<float>(ch(color, k)) * (256.0f / 255.0f);
  urpftsOutputSimplePixel(gc, &v);
}

uint32_t* shadowWord(GlContext* gc, const Window& w, int x, int y) {
  uint32_t* base = static_cast<uint32_t*>(gc->sr.shadowBuffer);
  return base ? base + static_cast<ptrdiff_t>(w.height + w.top - y - 1) * w.width + (x - w.left) : nullptr;
}
uint8_t* shadowByte(GlContext* gc, const Window& w, int x, int y) {
  uint8_t* base = static_cast<uint8_t*>(gc->sr.shadowBuffer);
  return base ? base + static_cast<ptrdiff_t>(w.height + w.top - y - 1) * w.width + (x - w.left) : nullptr;
}
uint8_t* stencilByte(GlContext* gc, const Window& w, int x, int y) {
  uint8_t* base = gc->sr.stencilBuffer;
  return base ? base + static_cast<ptrdiff_t>(y - w.top) * w.width + (x - w.left) : nullptr;
}
// The host depth buffer is laid out as the stencil buffer is: one word per
// window pixel, top row first.
uint32_t* depthWord(GlContext* gc, const Window& w, int x, int y) {
  uint32_t* base = gc->sr.depthBuffer;
  return base ? base + static_cast<ptrdiff_t>(y - w.top) * w.width + (x - w.left) : nullptr;
}

// Sends one fragment by the output route.
template <class V>
inline void output(GlContext* gc, const Window& w, const V& v, int i) {
  if (gc->sr.sfb.outputRoute == SFB_OUT_INDEX) {
    if (uint8_t* p = shadowByte(gc, w, v.x(i), v.y(i))) *p = static_cast<uint8_t>(v.color(i) >> 16);
  } else {
    emit(gc, v.x(i), v.y(i), v.z(i), v.color(i));
  }
}

template <class V>
void moveAll(GlContext* gc, const Window& w, const V& v) {
  for (int i = 0; i < v.n; ++i) output(gc, w, v, i);
}

// Survivors by groups of eight kill bits: a clear group moves whole, a full
// one is skipped whole, a mixed one is tested bit by bit.
template <class V>
void moveSurvivors(GlContext* gc, const Window& w, const V& v) {
  const uint8_t* mask = reinterpret_cast<const uint8_t*>(gc->sr.sfb.killMask);
  int g = 0;
  for (; g + 8 < v.n; g += 8) {
    const uint8_t m = mask[g >> 3];
    if (m == 0xFF) continue;
    for (int i = g; i < g + 8; ++i)
      if (!m || !((m >> (i - g)) & 1)) output(gc, w, v, i);
  }
  for (int i = g; i < v.n; ++i)
    if (!bit(gc->sr.sfb.killMask, i)) output(gc, w, v, i);
}

template <class V>
void depthTestMove(GlContext* gc, const Window& w, const V& v) {
  const GLenum f = gc->sr.sfb.depthFunc;
  for (int i = 0; i < v.n; ++i) {
    uint32_t* d = depthWord(gc, w, v.x(i), v.y(i));
    if (d && !passes(f, v.z(i), *d)) continue;
    output(gc, w, v, i);
    if (d) *d = v.z(i);
  }
}

template <class V>
void depthTestMasks(GlContext* gc, const Window& w, const V& v) {
  SfbState& s = gc->sr.sfb;
  for (int i = 0; i < v.n; ++i) {
    if (bit(s.killMask, i)) continue;
    uint32_t* d = depthWord(gc, w, v.x(i), v.y(i));
    if (s.depthFunc == GL_NEVER || (d && !passes(s.depthFunc, v.z(i), *d))) {
      setBit(s.killMask, i), setBit(s.depthFailMask, i);
    } else if (d) {
      *d = v.z(i);
    }
  }
}

// Source factors {A, R, G, B}, 1..256, of a fragment over its shadow word.
inline void sourceFactors(GLenum f, uint32_t s, uint32_t d, uint32_t* fs) {
  uint32_t v;
  switch (f) {
    case GL_ZERO: v = 1; break;
    case GL_SRC_ALPHA: v = ch(s, 0) + 1; break;
    case GL_ONE_MINUS_SRC_ALPHA: v = 256 - ch(s, 0); break;
    case GL_DST_ALPHA: v = ch(d, 0) + 1; break;
    case GL_ONE_MINUS_DST_ALPHA: v = 256 - ch(d, 0); break;
    case GL_DST_COLOR:
      for (int k = 0; k < 4; ++k) fs[k] = ch(d, k) + 1;
      return;
    case GL_ONE_MINUS_DST_COLOR:
      for (int k = 0; k < 4; ++k) fs[k] = 256 - ch(d, k);
      return;
    case GL_SRC_ALPHA_SATURATE: {
      const uint32_t sa = ch(s, 0), room = 255 - ch(d, 0);
      fs[0] = 256;
      fs[1] = fs[2] = fs[3] = (sa < room ? sa : room) + 1;
      return;
    }
    default: v = 256; break;
  }
  fs[0] = fs[1] = fs[2] = fs[3] = v;
}

// One channel of the destination term for the factor D.
template <GLenum D>
inline uint32_t combine(uint32_t sc, uint32_t f, uint32_t dc, uint32_t sa, uint32_t da) {
  const uint32_t src = sc * f;
  switch (D) {
    case GL_ZERO: return src >> 8;
    case GL_ONE: return min255(dc + (src >> 8));
    case GL_SRC_COLOR: return min255((src + dc * (sc + 1)) >> 8);
    case GL_ONE_MINUS_SRC_COLOR: return min255((src + dc * (256 - sc)) >> 8);
    case GL_SRC_ALPHA: return min255((src + dc * (sa + 1)) >> 8);
    case GL_ONE_MINUS_SRC_ALPHA: return min255((src + dc * (256 - sa)) >> 8);
    case GL_DST_ALPHA: return min255((src + dc * (da + 1)) >> 8);
    default: return min255((src + dc * (256 - da)) >> 8);  // GL_ONE_MINUS_DST_ALPHA
  }
}

// What the board keeps of a one-pixel packet, so that the shadow copy stays
// equal to the frame: the packet inside the board's clip rectangle (the
// scissor rectangle the pipeline loads, else the window), passing the board's
// depth test against the host's copy of the depth plane, and only the
// channels the colour mask writes.
struct BoardKeep {
  int32_t left, top, right, bottom;  // inclusive
  uint32_t writeMask;                // shadow word bits the board writes
  int32_t depthRelations;            // relations (4 less, 2 equal, 1 greater) that pass; -1 without the test
  bool depthWrite;
  uint32_t* depth;  // the host's copy of the depth plane, indexed as the shadow copy
  const uint32_t* shadow;
};
// Relations passing each board depth-function code, as the board compares the
// incoming word with the stored one.
constexpr int32_t kBoardDepthPass[8] = {7, 1, 2, 3, 0, 6, 5, 4};

BoardKeep boardKeep(GlContext* gc, const Window& w) {
  BoardKeep k{w.left, w.top, w.left + w.width - 1, w.top + w.height - 1, 0xFFFFFFFFu, -1, false, nullptr,
              static_cast<const uint32_t*>(gc->sr.shadowBuffer)};
  GlFrameBuffer* fb = gc->board.fb;
  if (!fb) return k;
  if (fb->scissorEnable) {
    k.left = std::max(k.left, fb->scissorRect[0]), k.top = std::max(k.top, fb->scissorRect[1]);
    k.right = std::min(k.right, fb->scissorRect[2]), k.bottom = std::min(k.bottom, fb->scissorRect[3]);
  }
  k.writeMask = (fb->colorMask[3] ? 0xFF000000u : 0) | (fb->colorMask[0] ? 0xFF0000u : 0) |
                (fb->colorMask[1] ? 0xFF00u : 0) | (fb->colorMask[2] ? 0xFFu : 0);
  if (fb->depthTestEnable && gc->sr.boardDepthValid && gc->sr.boardDepth) {
    k.depthRelations = kBoardDepthPass[fb->depthFunc & 7];
    k.depthWrite = fb->depthWriteEnable != 0;
    k.depth = gc->sr.boardDepth;
  }
  return k;
}

// Writes a blended colour into the shadow word dp where the board keeps the
// packet at (x, y) of host depth z (the plane stores min(z, 2^24 - 1)).
inline void keepInShadow(const BoardKeep& k, uint32_t* dp, int x, int y, uint32_t z, uint32_t out) {
  if (!dp || x < k.left || x > k.right || y < k.top || y > k.bottom) return;
  if (k.depthRelations >= 0) {
    uint32_t& held = k.depth[dp - k.shadow];
    const uint32_t d = z < 0xFFFFFFu ? z : 0xFFFFFFu;
    const int32_t relation = d < held ? 4 : d == held ? 2 : 1;
    if (!(k.depthRelations & relation)) return;
    if (k.depthWrite) held = d;
  }
  *dp = (out & k.writeMask) | (*dp & ~k.writeMask);
}

template <GLenum D, bool Check, class V>
void blendLoop(GlContext* gc, const Window& w, const V& v) {
  const BoardKeep keep = boardKeep(gc, w);
  const uint32_t* kill = gc->sr.sfb.killMask;
  uint32_t(*fs)[4] = gc->sr.blendArrays;
  uint32_t* dst = V::span ? shadowWord(gc, w, v.x(0), v.y(0)) : nullptr;
  for (int i = 0; i < v.n; ++i) {
    uint32_t* dp = V::span ? (dst ? dst + i : nullptr) : shadowWord(gc, w, v.x(i), v.y(i));
    if (Check && bit(kill, i)) continue;
    const uint32_t s = v.color(i), d = dp ? *dp : 0;
    uint32_t r[4];
    for (int k = 0; k < 4; ++k) r[k] = combine<D>(ch(s, k), fs[i][k], ch(d, k), ch(s, 0), ch(d, 0));
    const uint32_t out = pack(r);
    keepInShadow(keep, dp, v.x(i), v.y(i), v.z(i), out);
    emit(gc, v.x(i), v.y(i), v.z(i), out);
  }
}

// The full blend: all source factors of the record first, then one loop per
// destination factor.
template <bool Check, class V>
void fullBlend(GlContext* gc, const Window& w, const V& v) {
  const SfbState& s = gc->sr.sfb;
  uint32_t* dst = V::span ? shadowWord(gc, w, v.x(0), v.y(0)) : nullptr;
  for (int i = 0; i < v.n; ++i) {
    const uint32_t* dp = V::span ? (dst ? dst + i : nullptr) : shadowWord(gc, w, v.x(i), v.y(i));
    sourceFactors(s.blendSrc, v.color(i), dp ? *dp : 0, gc->sr.blendArrays[i]);
  }
  switch (s.blendDst) {
    case GL_ZERO: blendLoop<GL_ZERO, Check>(gc, w, v); break;
    case GL_ONE: blendLoop<GL_ONE, Check>(gc, w, v); break;
    case GL_SRC_COLOR: blendLoop<GL_SRC_COLOR, Check>(gc, w, v); break;
    case GL_ONE_MINUS_SRC_COLOR: blendLoop<GL_ONE_MINUS_SRC_COLOR, Check>(gc, w, v); break;
    case GL_SRC_ALPHA: blendLoop<GL_SRC_ALPHA, Check>(gc, w, v); break;
    case GL_ONE_MINUS_SRC_ALPHA: blendLoop<GL_ONE_MINUS_SRC_ALPHA, Check>(gc, w, v); break;
    case GL_DST_ALPHA: blendLoop<GL_DST_ALPHA, Check>(gc, w, v); break;
    default: blendLoop<GL_ONE_MINUS_DST_ALPHA, Check>(gc, w, v); break;
  }
}

template <bool Check, class V>
void blendAndMove(GlContext* gc, const Window& w, const V& v) {
  const SfbState& s = gc->sr.sfb;
  if (s.blendShortcut >= SFB_BLEND_ONE_ZERO && s.blendShortcut <= SFB_BLEND_SRCALPHA_ONE) {
    Check ? moveSurvivors(gc, w, v) : moveAll(gc, w, v);
  } else if (s.blendShortcut == SFB_BLEND_SATURATE_ONE) {
    const BoardKeep keep = boardKeep(gc, w);
    for (int i = 0; i < v.n; ++i) {
      if (Check && bit(s.killMask, i)) continue;
      uint32_t* dp = shadowWord(gc, w, v.x(i), v.y(i));
      const uint32_t c = v.color(i), d = dp ? *dp : 0, sa = ch(c, 0), room = 255 - ch(d, 0);
      const uint32_t f = (sa < room ? sa : room) + 1;
      uint32_t r[4] = {min255(ch(d, 0) + sa), 0, 0, 0};
      for (int k = 1; k < 4; ++k) r[k] = min255(ch(d, k) + ((ch(c, k) * f) >> 8));
      keepInShadow(keep, dp, v.x(i), v.y(i), v.z(i), pack(r));
      emit(gc, v.x(i), v.y(i), v.z(i), pack(r));
    }
  } else {
    fullBlend<Check>(gc, w, v);
  }
}

template <class V>
void scissor(GlContext* gc, const V& v) {
  SfbState& s = gc->sr.sfb;
  for (int i = 0; i < v.n; ++i) {
    const int x = v.x(i), y = v.y(i);
    if (x < s.scissorX0 || x >= s.scissorX1 || y < s.scissorY0 || y >= s.scissorY1) setBit(s.killMask, i);
  }
}

// The polygon stipple, for the spans of polygons only (lines and points come
// as pixel arrays): pattern row (GL window row mod 32), bit 31 - (window
// column mod 32); rows count up from the window's bottom row, whose pattern
// row is 0.
template <class V>
void stipple(GlContext* gc, const Window& w, const V& v) {
  if (!V::span) return;
  SfbState& s = gc->sr.sfb;
  const uint32_t* pattern = gc->sr.stipple ? gc->sr.stipple : gc->sr.stipplePattern;
  const uint32_t row = pattern[(w.top + w.height - 1 - v.y(0)) & 31];
  if (row == 0xFFFFFFFFu) return;
  for (int i = 0; i < v.n; ++i)
    if (!((row >> (31 - ((v.x(i) - w.left) & 31))) & 1)) setBit(s.killMask, i);
}

template <class V>
void alphaTest(GlContext* gc, const V& v) {
  SfbState& s = gc->sr.sfb;
  for (int i = 0; i < v.n; ++i)
    if (!passes(s.alphaFunc, v.color(i) & 0xFF000000u, s.alphaRef)) setBit(s.killMask, i);
}

template <class V>
void stencilTest(GlContext* gc, const Window& w, const V& v) {
  SfbState& s = gc->sr.sfb;
  std::memset(s.stencilFailMask, 0, sizeof s.stencilFailMask);
  const uint32_t ref = static_cast<uint32_t>(s.stencilRef) & s.stencilValueMask;
  for (int i = 0; i < v.n; ++i) {
    if (bit(s.killMask, i)) continue;
    const uint8_t* p = stencilByte(gc, w, v.x(i), v.y(i));
    if (!p && s.stencilFunc != GL_NEVER) continue;
    if (s.stencilFunc == GL_NEVER || !passes(s.stencilFunc, ref, *p & s.stencilValueMask))
      setBit(s.killMask, i), setBit(s.stencilFailMask, i);
  }
}

uint8_t stencilApply(const SfbState& s, GLenum op, uint8_t old) {
  uint32_t v = old;
  switch (op) {
    case GL_ZERO: v = 0; break;
    case GL_REPLACE: v = static_cast<uint32_t>(s.stencilRef); break;
    case GL_INCR: v = old < s.stencilMax ? old + 1u : old; break;
    case GL_DECR: v = old > 0 ? old - 1u : 0; break;
    case GL_INVERT: v = ~old; break;
    default: return old;
  }
  const uint32_t wm = s.stencilWriteMask & 0xFF;
  return static_cast<uint8_t>((old & ~wm) | (v & wm));
}

template <class V>
void stencilOp(GlContext* gc, const Window& w, const V& v) {
  const SfbState& s = gc->sr.sfb;
  for (int i = 0; i < v.n; ++i) {
    uint8_t* p = stencilByte(gc, w, v.x(i), v.y(i));
    if (!p) continue;
    if (bit(s.stencilFailMask, i)) *p = stencilApply(s, s.stencilFail, *p);
    else if (bit(s.depthFailMask, i)) *p = stencilApply(s, s.stencilDepthFail, *p);
    else if (!bit(s.killMask, i)) *p = stencilApply(s, s.stencilDepthPass, *p);
  }
}

uint32_t logicApply(GLenum op, uint32_t s, uint32_t d) {
  switch (op) {
    case GL_CLEAR: return 0;
    case GL_AND: return s & d;
    case GL_AND_REVERSE: return s & ~d;
    case GL_COPY: return s;
    case GL_AND_INVERTED: return ~s & d;
    case GL_NOOP: return d;
    case GL_XOR: return s ^ d;
    case GL_OR: return s | d;
    case GL_NOR: return ~(s | d);
    case GL_EQUIV: return ~(s ^ d);
    case GL_INVERT: return ~d;
    case GL_OR_REVERSE: return s | ~d;
    case GL_COPY_INVERTED: return ~s;
    case GL_OR_INVERTED: return ~s | d;
    case GL_NAND: return ~(s & d);
    default: return 0xFFFFFFFFu;  // GL_SET
  }
}

inline bool ditherRaises(int x, int y) { return fdDitherTable[(y & 3) * 4 + (x & 3)] > 15; }

template <bool Dither, class V>
void logicOp(GlContext* gc, const Window& w, const V& v) {
  const SfbState& s = gc->sr.sfb;
  for (int i = 0; i < v.n; ++i) {
    if (bit(s.killMask, i)) continue;
    uint32_t src = v.color(i);
    if (Dither && ditherRaises(v.x(i), v.y(i))) src += 1;
    if (s.outputRoute == SFB_OUT_INDEX) {
      if (uint8_t* p = shadowByte(gc, w, v.x(i), v.y(i)))
        *p = static_cast<uint8_t>(logicApply(s.logicOp, src >> 16, *p));
    } else if (uint32_t* p = shadowWord(gc, w, v.x(i), v.y(i))) {
      *p = logicApply(s.logicOp, src, *p);
    }
  }
}

template <class V>
void ditherShadow(GlContext* gc, const Window& w, const V& v) {
  const SfbState& s = gc->sr.sfb;
  if (s.outputRoute == SFB_OUT_INDEX) return;
  for (int i = 0; i < v.n; ++i) {
    if (bit(s.killMask, i) || !ditherRaises(v.x(i), v.y(i))) continue;
    uint32_t* p = shadowWord(gc, w, v.x(i), v.y(i));
    if (!p) continue;
    uint32_t r[4];
    for (int k = 0; k < 4; ++k) r[k] = k ? min255(ch(*p, k) + 1) : ch(*p, 0);
    *p = pack(r);
  }
}

void clearMasks(SfbState& s, int n) {
  const size_t words = static_cast<size_t>(n >> 5) + 1;
  std::memset(s.killMask, 0, words * 4);
  std::memset(s.depthFailMask, 0, words * 4);
}

template <class V>
void control(GlContext* gc, const Window& w, const V& v) {
  SfbState& s = gc->sr.sfb;
  const int mode = ffHostAlphaTest(gc) ? s.mode | SFB_MODE_ALPHA : s.mode;
  switch (mode) {
    case 0: moveAll(gc, w, v); return;
    case SFB_MODE_DEPTH: depthTestMove(gc, w, v); return;
    case SFB_MODE_BLEND: blendAndMove<false>(gc, w, v); return;
    case SFB_MODE_DEPTH | SFB_MODE_BLEND:
      clearMasks(s, v.n);
      depthTestMasks(gc, w, v);
      blendAndMove<true>(gc, w, v);
      return;
    default: break;
  }
  clearMasks(s, v.n);
  if (mode & 0x3D) {
    if (mode & SFB_MODE_SCISSOR) scissor(gc, v);
    if (mode & SFB_MODE_STIPPLE) stipple(gc, w, v);
    if (mode & SFB_MODE_ALPHA) alphaTest(gc, v);
    const bool stencil = mode & SFB_MODE_STENCIL, depth = mode & SFB_MODE_DEPTH;
    if (stencil) stencilTest(gc, w, v);
    if (depth) depthTestMasks(gc, w, v);
    if (stencil) stencilOp(gc, w, v);
  }
  if (!(mode & (SFB_MODE_LOGICOP | SFB_MODE_DITHER | SFB_MODE_BLEND))) {
    moveSurvivors(gc, w, v);
  } else if (mode & SFB_MODE_LOGICOP) {
    moveSurvivors(gc, w, v);
    (mode & SFB_MODE_DITHER) ? logicOp<true>(gc, w, v) : logicOp<false>(gc, w, v);
  } else if (mode & SFB_MODE_BLEND) {
    blendAndMove<true>(gc, w, v);
    if (mode & SFB_MODE_DITHER) ditherShadow(gc, w, v);
  } else {
    moveSurvivors(gc, w, v);
    ditherShadow(gc, w, v);
  }
}

// Clips a span to the window: rows outside give nothing, columns outside are
// cut off (the depth array is expanded already).
bool clipSpan(SrSpan& s, const Window& w) {
  if (s.count <= 0 || s.y < w.top || s.y >= w.top + w.height) return false;
  if (s.count > SR_SPAN_MAX) s.count = SR_SPAN_MAX;
  const int cut = s.x < w.left ? w.left - s.x : 0;
  int end = s.x + s.count;
  if (end > w.left + w.width) end = w.left + w.width;
  const int n = end - (s.x + cut);
  if (n <= 0) return false;
  if (cut) {
    std::memmove(s.color, s.color + cut, n * sizeof s.color[0]);
    std::memmove(s.depth, s.depth + cut, n * sizeof s.depth[0]);
    s.x += cut;
  }
  s.count = n;
  return true;
}

void expandDepth(SrSpan& s) {
  float z = static_cast<float>(s.startDepth);
  const int n = s.count < SR_SPAN_MAX ? s.count : SR_SPAN_MAX;
  for (int i = 0; i < n; ++i) {
    s.depth[i] = z > 0.0f ? (z < 4294967040.0f ? static_cast<uint32_t>(z) : 0xFFFFFFFFu) : 0u;
    z += s.depthSlope;
  }
}

void controlSpan(GlContext* gc, bool expand) {
  SrSpan& s = gc->sr.span;
  if (expand) expandDepth(s);
  const Window w = windowOf(gc);
  if (!clipSpan(s, w)) return;
  ++gc->sr.staging;
  control(gc, w, SpanView{&s, s.count});
  --gc->sr.staging;
}

SpanView spanView(GlContext* gc) {
  SrSpan& s = gc->sr.span;
  return {&s, s.count < 0 ? 0 : s.count > SR_SPAN_MAX ? SR_SPAN_MAX : s.count};
}
ArrayView arrayView(GlContext* gc) {
  SrPixelArray& a = gc->sr.pixels;
  return {a.px, a.count < 0 ? 0 : a.count > SR_SPAN_MAX ? SR_SPAN_MAX : a.count};
}

}  // namespace

void fftsControlSpan(GlContext* gc) { controlSpan(gc, true); }
void fftsControlSpanWithZ(GlContext* gc) { controlSpan(gc, false); }

// Entries outside the window are dropped first; the rest goes through the
// stages in runs of at most SR_SPAN_MAX, the capacity of the masks and the
// blend arrays.
void fftsControlArray(GlContext* gc) {
  SrPixelArray& a = gc->sr.pixels;
  const Window w = windowOf(gc);
  const int count = a.count < 0 ? 0 : a.count > SR_ARRAY_MAX ? SR_ARRAY_MAX : a.count;
  int n = 0;
  for (int i = 0; i < count; ++i) {
    const SrPixel& p = a.px[i];
    if (p.x < w.left || p.x >= w.left + w.width || p.y < w.top || p.y >= w.top + w.height) continue;
    a.px[n++] = p;
  }
  a.count = n;
  ++gc->sr.staging;
  for (int base = 0; base < n; base += SR_SPAN_MAX) {
    const int run = n - base < SR_SPAN_MAX ? n - base : SR_SPAN_MAX;
    control(gc, w, ArrayView{a.px + base, run});
  }
  --gc->sr.staging;
}

bool ffAlphaTestPasses(GlContext* gc, uint32_t alpha) {
  const SfbState& s = gc->sr.sfb;
  return passes(s.alphaFunc, alpha << 24, s.alphaRef);
}

void urpmPutPixel(int x, int y, uint32_t z, uint32_t color) {
  if (GlContext* gc = GlGetCurrentContext()) emit(gc, x, y, z, color);
}

void* GetMeAPtrToMyFBPixel(GlContext* gc, int x, int y) {
  const Window w = windowOf(gc);
  return gc->sr.sfb.outputRoute == SFB_OUT_INDEX ? static_cast<void*>(shadowByte(gc, w, x, y))
                                                 : static_cast<void*>(shadowWord(gc, w, x, y));
}

// Named stage instances over the context's records as they stand.
void ffLoadDepthSpan(GlContext* gc) { expandDepth(gc->sr.span); }
void ffMoveToFrameSpan(GlContext* gc) { moveAll(gc, windowOf(gc), spanView(gc)); }
void fmMoveToFrameWithCheckSpan(GlContext* gc) { moveSurvivors(gc, windowOf(gc), spanView(gc)); }
void fmDepthTestWCheckSpanLT(GlContext* gc) { depthTestMasks(gc, windowOf(gc), spanView(gc)); }
#define SR_STAGE_PAIR(name, call)                          \
  void name##Span(GlContext* gc) {                         \
    const Window w = windowOf(gc);                         \
    const SpanView v = spanView(gc);                       \
    (void)w;                                               \
    call;                                                  \
  }                                                        \
  void name##Array(GlContext* gc) {                        \
    const Window w = windowOf(gc);                         \
    const ArrayView v = arrayView(gc);                     \
    (void)w;                                               \
    call;                                                  \
  }
SR_STAGE_PAIR(ffDepthBufferWithMoveFunct, depthTestMove(gc, w, v))
SR_STAGE_PAIR(ffDepthBufferFunctWithCheck, depthTestMasks(gc, w, v))
SR_STAGE_PAIR(ffBlendAndMoveFunct, blendAndMove<false>(gc, w, v))
SR_STAGE_PAIR(ffBlendAndMoveFunctWithCheck, blendAndMove<true>(gc, w, v))
SR_STAGE_PAIR(ffBlendFullFunctionality, fullBlend<true>(gc, w, v))
SR_STAGE_PAIR(ffScissor, scissor(gc, v))
SR_STAGE_PAIR(ffPolygonStippleWithCheck, stipple(gc, w, v))
SR_STAGE_PAIR(ffAlphaTestWithCheck, alphaTest(gc, v))
SR_STAGE_PAIR(ffStencilFunctWithCheck, stencilTest(gc, w, v))
SR_STAGE_PAIR(ffStencilOpWithCheck, stencilOp(gc, w, v))
SR_STAGE_PAIR(ffLogicOpFunctWithCheck, logicOp<false>(gc, w, v))
SR_STAGE_PAIR(ffDitherAndLogicOpFunctWithCheck, logicOp<true>(gc, w, v))
SR_STAGE_PAIR(ffDitherInFrameBufferWithCheck, ditherShadow(gc, w, v))
#undef SR_STAGE_PAIR
