// Shared by the rasterizers: the rasterizer copy of a vertex, colour clamping,
// the provoking vertex of flat shading, and the window the fragments may reach.
#pragma once
#include <algorithm>
#include <cmath>
#include "oglnt/core/fbobj.h"
#include "oglnt/glcontext.h"
#include "oglnt/glmath.h"
#include "oglnt/urp/urpclip.h"
#include "sr.h"

namespace sr {

// Colour channels of the rasterizer copy below 0 become 0, above 256 become
// 256 (NaN 0), stored back.
inline void clampColor(UrpVertex* v) {
  for (float& c : v->sr.color) c = c > 0.0f ? (c < 256.0f ? c : 256.0f) : 0.0f;
}

// The vertex whose colour a flat-shaded primitive takes (urpFlatSource),
// its colour clamped.
inline UrpVertex* provoking(GlContext* gc, UrpVertex* fallback) {
  UrpVertex* v = urpFlatSource(gc->urp);
  v = v ? v : fallback;
  clampColor(v);
  return v;
}

inline float fogFactor(float fog) {
  const float f = fog * __glK255;
  return f > 0.0f ? (f < 1.0f ? f : 1.0f) : 0.0f;
}
inline const float* fogColor(GlContext* gc) { return gc->urp.fog.color + 1; }  // R, G, B on 0..255

// The window in the rasterizers' coordinates: columns left .. right - 1,
// rows top .. bottom - 1.
struct Bounds {
  int32_t left, top, right, bottom;
};
inline Bounds bounds(GlContext* gc) {
  const SfbState& s = gc->sr.sfb;
  Bounds b{0, 0, s.width, s.height};
  if (GlFrameBuffer* fb = gc->board.fb) b.left = fb->window.left, b.top = fb->window.top;
  b.right = b.left + s.width, b.bottom = b.top + s.height;
  return b;
}

inline int32_t trunc32(double v) { return __glSatInt(v); }
// The pixel (or sub-pixel step) holding a window coordinate, saturating:
// points and lines of a viewport reaching past the screen's left or top edge
// start at negative coordinates, where truncation is not the floor.
inline int32_t floor32(double v) { return __glSatInt(std::floor(v)); }
// A pixel coordinate held to lo .. hi (v finite or not).
inline int32_t clampTo(double v, int32_t lo, int32_t hi) {
  return static_cast<int32_t>(std::clamp(v, static_cast<double>(lo), static_cast<double>(hi)));
}
// The samples of pixel (x, y), of 8 x 8 as the board counts them, that the
// shape inside(px, py) covers: all 64 where the pixel's four corners lie
// inside, else those whose sample points do.
template <class Inside>
int pixelCoverage(int64_t x, int64_t y, const Inside& inside) {
  const double X = static_cast<double>(x), Y = static_cast<double>(y);
  if (inside(X, Y) && inside(X + 1, Y) && inside(X, Y + 1) && inside(X + 1, Y + 1)) return 64;
  int n = 0;
  for (int j = 0; j < 8; ++j)
    for (int i = 0; i < 8; ++i) n += inside(X + (i + 0.5) / 8, Y + (j + 0.5) / 8);
  return n;
}
// The alpha byte of a fragment covering n of a pixel's 64 samples, from its
// alpha on 0..255 with the rounding half added already.
inline uint32_t coveredAlpha(double alpha, int n) {
  return static_cast<uint32_t>(std::clamp((alpha - 0.5) * n / 64.0 + 0.5, 0.0, 255.0));
}
// A textured fragment's alpha, after texturing, times its covered share.
inline void scaleAlpha(uint32_t& c, float share) {
  const int32_t a = __glSatIntRange(static_cast<float>(c >> 24) * share + 0.5f, 0, 255);
  c = (c & 0xFFFFFFu) | static_cast<uint32_t>(a) << 24;
}
// Window depth z as the board's rasterizer stores a fragment of its own
// primitives: 2^-24 steps, truncated, held to 0 .. 2^24 - 1.
inline uint32_t boardDepthWord(double z) {
  const double v = z * 16777216.0;
  if (!(v > 0.0)) return 0;
  return v >= 16777215.0 ? 0xFFFFFFu : static_cast<uint32_t>(v);
}
// Truncates, saturating at +-10^18 so that differences of two results fit.
inline int64_t trunc64(double v) {
  if (!(v == v)) return 0;
  if (v >= 1e18) return INT64_C(1000000000000000000);
  if (v <= -1e18) return -INT64_C(1000000000000000000);
  return static_cast<int64_t>(v);
}

// Under GL_REPEAT, texture coordinates are moved by whole periods so that
// the smallest lies in [0, 1): the sampled texels stay the same and the
// scaled coordinates stay within 32 bits.
inline void reducePeriods(float* c, int n, GLenum wrap) {
  if (wrap != GL_REPEAT) return;
  float lo = c[0];
  for (int k = 1; k < n; ++k) lo = c[k] < lo ? c[k] : lo;
  if (!std::isfinite(lo)) return;
  const float whole = std::floor(lo);
  for (int k = 0; k < n; ++k) c[k] -= whole;
}

}  // namespace sr
