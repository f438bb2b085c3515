// Point scan conversion: the one-pixel point, the square of the point size,
// the textured square, and the smooth point: a disc of the point size's
// diameter whose coverage of each pixel multiplies the fragment's alpha.
#include "srsetup.h"

namespace {

using sr::trunc32;

inline uint32_t byteClamp(int32_t v) { return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// What every fragment of a point shares: depth, colour (fog applied to an
// untextured one), and for a textured point the bytes and coordinates the
// texture stage reads. put() adds one fragment to the pixel array.
template <bool Tex>
struct PointFragments {
  uint32_t z, color;
  float alpha;  // the alpha channel on 0..255, unrounded
  int32_t b[4];
  float fogv = 0;
  SrTexCoord tc;

  PointFragments(GlContext* gc, UrpVertex* v) {
    const uint32_t pf = gc->urp.flags.pf;
    z = static_cast<uint32_t>(trunc32(v->sr.window[2] * __glDepthScale));
    if (!Tex) sr::clampColor(v);
    alpha = v->sr.color[0] * __glColorToByte;
    for (int k = 0; k < 4; ++k) b[k] = trunc32(v->sr.color[k] * __glColorToByte + 0.5f);  // A, R, G, B
    if (Tex) {
      // Bytes for the texture stage stay within 0..255.
      for (int32_t& c : b) c = static_cast<int32_t>(byteClamp(c));
      fogv = v->sr.fog < 0 ? 0 : v->sr.fog > 255 ? 255 : v->sr.fog;
    } else if (pf & URP_PF_FOG) {
      const float f = sr::fogFactor(v->sr.fog);
      const float* fc = sr::fogColor(gc);
      for (int k = 0; k < 3; ++k) b[1 + k] = trunc32(f * static_cast<float>(b[1 + k]) + (1.0f - f) * fc[k]);
    }
    color = (static_cast<uint32_t>(b[0]) & 0xFF) << 24 | (static_cast<uint32_t>(b[1]) & 0xFF) << 16 |
            (static_cast<uint32_t>(b[2]) & 0xFF) << 8 | (static_cast<uint32_t>(b[3]) & 0xFF);
    float su = v->sr.u, tv = v->sr.v;
    if (Tex) sr::reducePeriods(&su, 1, gc->sr.texture.wrapS), sr::reducePeriods(&tv, 1, gc->sr.texture.wrapT);
    // A point's texture does not change across it: lambda 0, magnification.
    tc = {trunc32(su * 65535.0f), trunc32(tv * 65535.0f), 0};
  }
  // Coordinates far outside any window wrap harmlessly: the back end drops them.
  void put(GlContext* gc, int64_t x, int64_t y, uint32_t c) const {
    SrPixelArray& pa = gc->sr.pixels;
    SrSpan& span = gc->sr.span;
    const int k = pa.count++;
    pa.px[k] = {static_cast<int32_t>(x), static_cast<int32_t>(y), z, Tex ? c & 0xFF000000u : c};
    if (Tex) {
      span.texColor[k] = {b[1], b[2], b[3], span.texColor[k].unused};
      span.tex[k] = tc;
      span.fog[k] = fogv;
    }
  }
};

// Fills the square column by column, from its first column and, within a
// column, from its first row; one batch when it fits, else one per column.
template <bool Tex>
void square(GlContext* gc, UrpVertex* v) {
  const int size = gc->urp.pointSizeRound < 1 ? 1 : gc->urp.pointSizeRound, half = size >> 1;
  // An odd square is centred on the pixel the point lies in, an even one on
  // the pixel corner nearest it.
  const float toCentre = (size & 1) ? 0.0f : 0.5f;
  const int64_t x0 = static_cast<int64_t>(sr::floor32(v->sr.window[0] + toCentre)) - half;
  const int64_t y0 = static_cast<int64_t>(sr::floor32(v->sr.window[1] + toCentre)) - half;
  if (!std::isfinite(v->sr.window[0] + v->sr.window[1])) return;
  const PointFragments<Tex> f(gc, v);
  SrPixelArray& pa = gc->sr.pixels;
  const bool whole = size * size < SR_SPAN_MAX;
  pa.count = 0;
  auto flush = [&] {
    if (Tex) sluftsTexture2dArray(gc);
    slufpProcessPixelArray(gc);
    pa.count = 0;
  };
  for (int c = 0; c < size; ++c) {
    for (int r = 0; r < size; ++r) f.put(gc, x0 + c, y0 + r, f.color);
    if (!whole) flush();
  }
  if (whole) flush();
}

// The share of pixel (x, y) the disc of radius r about (cx, cy) covers.
double discCoverage(int64_t x, int64_t y, double cx, double cy, double r) {
  const auto inside = [&](double px, double py) { return (px - cx) * (px - cx) + (py - cy) * (py - cy) < r * r; };
  return sr::pixelCoverage(x, y, inside) / 64.0;
}

// The smooth point: the pixels the disc of the point size's diameter about
// the point reaches, column by column, each with its coverage multiplying
// the alpha (a textured point's after texturing).
template <bool Tex>
void disc(GlContext* gc, UrpVertex* v) {
  const double cx = v->sr.window[0], cy = v->sr.window[1];
  if (!std::isfinite(cx + cy)) return;
  const double r = (gc->urp.pointSizeRound < 1 ? 1 : gc->urp.pointSizeRound) / 2.0;
  const PointFragments<Tex> f(gc, v);
  const int64_t xa = sr::floor32(cx - r), xb = sr::floor32(cx + r), ya = sr::floor32(cy - r), yb = sr::floor32(cy + r);
  SrPixelArray& pa = gc->sr.pixels;
  float share[SR_SPAN_MAX];
  pa.count = 0;
  auto flush = [&] {
    if (Tex) {
      sluftsTexture2dArray(gc);
      for (int k = 0; k < pa.count; ++k) sr::scaleAlpha(pa.px[k].color, share[k]);
    }
    slufpProcessPixelArray(gc);
    pa.count = 0;
  };
  for (int64_t x = xa; x <= xb; ++x)
    for (int64_t y = ya; y <= yb; ++y) {
      const double c = discCoverage(x, y, cx, cy, r);
      if (c <= 0) continue;
      if (pa.count == SR_SPAN_MAX) flush();
      share[pa.count] = static_cast<float>(c);
      const uint32_t a = Tex ? 0 : byteClamp(trunc32(f.alpha * static_cast<float>(c) + 0.5f));
      f.put(gc, x, y, Tex ? f.color : (f.color & 0xFFFFFFu) | a << 24);
    }
  flush();
}

}  // namespace

void urpftsSizeOnePnt(GlContext* gc, UrpVertex* v) {
  if (!std::isfinite(v->sr.window[0] + v->sr.window[1])) return;
  const int32_t col = sr::floor32(v->sr.window[0]), row = sr::floor32(v->sr.window[1]);
  const uint32_t z = static_cast<uint32_t>(trunc32(v->sr.window[2] * __glDepthScale));
  sr::clampColor(v);
  float c[3];
  for (int k = 0; k < 3; ++k) c[k] = v->sr.color[1 + k] * __glColorToByte;
  const uint32_t a = byteClamp(trunc32(v->sr.color[0] * __glColorToByte + 0.5f));
  uint32_t rgb[3];
  const bool fog = gc->urp.flags.pf & URP_PF_FOG;
  const float f = sr::fogFactor(v->sr.fog);
  const float* fc = sr::fogColor(gc);
  for (int k = 0; k < 3; ++k) rgb[k] = byteClamp(trunc32((fog ? f * c[k] + (1.0f - f) * fc[k] : c[k]) + 0.5f));
  SrPixelArray& pa = gc->sr.pixels;
  pa.px[0] = {col, row, z, a << 24 | rgb[0] << 16 | rgb[1] << 8 | rgb[2]};
  pa.count = 1;
  slufpProcessPixelArray(gc);
}

void urpftsSizePnt(GlContext* gc, UrpVertex* v) { square<false>(gc, v); }
void urpftsAAPnt(GlContext* gc, UrpVertex* v) { disc<false>(gc, v); }
void urpftsTexPnt(GlContext* gc, UrpVertex* v) { square<true>(gc, v); }
void urpftsAATexPnt(GlContext* gc, UrpVertex* v) { disc<true>(gc, v); }
