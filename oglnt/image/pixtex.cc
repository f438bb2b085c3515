// Texturing of the fragments of pixel rectangles and bitmaps: while a
// texture target is on, each fragment takes the texture coordinates of the
// raster position. They do not change across the rectangle, so the level of
// detail is that of magnification: every fragment takes the one texel the
// magnification filter gives from level 0 there, through the texture
// environment of OpenGL's table for the texture's base format. Texels are
// read from the level's board image and widened as the board widens them.
#include <cmath>
#include "oglnt/glcontext.h"
#include "oglnt/glmath.h"
#include "oglnt/image/pixdraw.h"
#include "oglnt/image/texlevel.h"
#include "oglnt/image/texobj.h"

namespace {

// Texel (i, j) of the level (border texels at -1 and w or h), as A, R, G, B on
// 0..255; the border colour outside the level and its border.
void texelAt(GlContext* gc, const TexMachine& m, const TexLevel& l, int i, int j, double out[4]) {
  const int x = i + l.border, y = j + l.border;
  if (x < 0 || x >= l.W || y < 0 || y >= l.H) {
    const float* b = m.borderColor;  // red, green, blue, alpha
    out[0] = b[3] * 255.0, out[1] = b[0] * 255.0, out[2] = b[1] * 255.0, out[3] = b[2] * 255.0;
    return;
  }
  const uint32_t size = l.texelBits & TEXFMT_SIZE_MASK;
  const uint32_t* row = l.boardImage + size_t(y) * TexWordsPerRow(size, static_cast<uint32_t>(l.W));
  const TexBoardFormat f = __glTexBoardFormat(gc, l.storedFormat);
  uint32_t a = 255, r = 0, g = 0, b = 0;
  if (size == TEXFMT_SIZE_8) {
    const uint32_t w = (row[x / 4] >> (8 * (x % 4))) & 0xFF;
    if (f == TEXFMT_A8) a = w;
    else r = g = b = w;
    if (f == TEXFMT_I8) a = w;
  } else if (size == TEXFMT_SIZE_16) {
    const uint32_t w = (row[x / 2] >> (16 * (x % 2))) & 0xFFFF;
    if (f == TEXFMT_LA88) a = w >> 8, r = g = b = w & 0xFF;
    else if (f == TEXFMT_ARGB4444) a = (w >> 12) * 17, r = (w >> 8 & 0xF) * 17, g = (w >> 4 & 0xF) * 17, b = (w & 0xF) * 17;
    else r = (w >> 11) << 3 | (w >> 13), g = (w >> 5 & 0x3F) << 2 | (w >> 9 & 0x3), b = (w & 0x1F) << 3 | (w >> 2 & 0x7);
  } else {
    const uint32_t w = row[x];
    a = f == TEXFMT_XRGB8888 ? 255 : w >> 24, r = w >> 16 & 0xFF, g = w >> 8 & 0xFF, b = w & 0xFF;
  }
  out[0] = a, out[1] = r, out[2] = g, out[3] = b;
}

// One axis at coordinate c (s or t) of n texels: the texel indexes and their
// weights, by the filter and the wrap mode (a clamped index may reach the
// border at -1 or n).
int axis(double c, int n, GLenum wrap, bool linear, int index[2], double weight[2]) {
  const bool repeat = wrap == GL_REPEAT;
  if (!repeat) c = c < 0 ? 0 : c > 1 ? 1 : c;
  const double u = c * n;
  const auto wrapped = [&](double i) {
    if (repeat) return static_cast<int>(std::fmod(std::fmod(i, n) + n, n));
    return static_cast<int>(i < -1 ? -1 : i > n ? n : i);
  };
  if (!linear) {
    const double i = std::floor(u);
    index[0] = repeat ? wrapped(i) : static_cast<int>(i >= n ? n - 1 : i);
    weight[0] = 1;
    return 1;
  }
  const double i0 = std::floor(u - 0.5), frac = u - 0.5 - i0;
  index[0] = wrapped(i0), index[1] = wrapped(i0 + 1);
  weight[0] = 1 - frac, weight[1] = frac;
  return 2;
}

uint32_t byteOf(double v) { return static_cast<uint32_t>(std::lround(v < 0 ? 0 : v > 1 ? 255.0 : v * 255.0)); }

}  // namespace

PixTexturing __glPixTexturing(GlContext* gc) {
  PixTexturing p{};
  const UrpState& u = gc->urp;
  const uint32_t targets = u.flags.pf3 & (URP_PF3_TEXTURE_1D | URP_PF3_TEXTURE_2D);
  if (!targets || !gc->modes.rgbaMode || !gc->tex.boundMachine) return p;
  const bool twoD = targets & URP_PF3_TEXTURE_2D;
  const TexMachine* m = gc->tex.boundMachine[twoD ? TEX_TARGET_2D : TEX_TARGET_1D];
  const TexLevel* l = m ? m->levels[0].level : nullptr;
  if (!l || !l->boardImage || l->w <= 0 || l->h <= 0) return p;
  const float* tc = u.rasterPos.vertex.tex;
  const double q = tc[3] != 0.0f ? tc[3] : 1.0;
  const double s = tc[0] / q, t = tc[1] / q;
  if (!std::isfinite(s) || !std::isfinite(t)) return p;
  const bool linear = m->magFilter == GL_LINEAR;
  int is[2], js[2] = {0, 0};
  double ws[2], wt[2] = {1, 0};
  const int ni = axis(s, l->w, m->wrapS, linear, is, ws);
  const int nj = twoD ? axis(t, l->h, m->wrapT, linear, js, wt) : 1;
  double sum[4] = {0, 0, 0, 0};
  for (int b = 0; b < nj; ++b)
    for (int a = 0; a < ni; ++a) {
      double x[4];
      texelAt(gc, *m, *l, is[a], js[b], x);
      for (int k = 0; k < 4; ++k) sum[k] += ws[a] * wt[b] * x[k];
    }
  for (int k = 0; k < 4; ++k) p.texel[k] = sum[k] / 255.0;
  p.on = true;
  p.mode = u.texEnvMode;
  for (int k = 0; k < 4; ++k) p.envColor[k] = u.texEnvColor[k];
  p.baseFormat = l->baseFormat;
  return p;
}

// OpenGL's texture environment table: f the fragment's colour, t the texel,
// c the environment colour, each A, R, G, B on 0..1.
uint32_t __glPixTexture(const PixTexturing& tx, uint32_t argb) {
  if (!tx.on) return argb;
  const double f[4] = {(argb >> 24) / 255.0, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0,
                       (argb & 0xFF) / 255.0};
  const double* t = tx.texel;
  const float* c = tx.envColor;
  const GLenum b = tx.baseFormat;
  const bool texAlpha = b == GL_ALPHA || b == GL_LUMINANCE_ALPHA || b == GL_INTENSITY || b == GL_RGBA;
  const bool texColor = b != GL_ALPHA;
  // The texel's colour: luminance and intensity stand in all three.
  const double tc[3] = {t[1], b == GL_RGB || b == GL_RGBA ? t[2] : t[1], b == GL_RGB || b == GL_RGBA ? t[3] : t[1]};
  const double ta = b == GL_INTENSITY ? t[1] : t[0];
  double out[4] = {f[0], f[1], f[2], f[3]};
  for (int k = 0; k < 3; ++k) {
    double& o = out[1 + k];
    switch (tx.mode) {
      case GL_REPLACE: if (texColor) o = tc[k]; break;
      case GL_MODULATE: if (texColor) o = f[1 + k] * tc[k]; break;
      case GL_DECAL:
        if (b == GL_RGB) o = tc[k];
        else if (b == GL_RGBA) o = f[1 + k] * (1 - ta) + tc[k] * ta;
        break;
      case GL_BLEND: if (texColor) o = f[1 + k] * (1 - tc[k]) + c[1 + k] * tc[k]; break;
      default: break;
    }
  }
  if (texAlpha) {
    switch (tx.mode) {
      case GL_REPLACE: out[0] = ta; break;
      case GL_MODULATE: out[0] = f[0] * ta; break;
      case GL_BLEND: out[0] = b == GL_INTENSITY ? f[0] * (1 - ta) + c[0] * ta : f[0] * ta; break;
      default: break;
    }
  }
  return byteOf(out[0]) << 24 | byteOf(out[1]) << 16 | byteOf(out[2]) << 8 | byteOf(out[3]);
}

uint32_t __glPixRasterColorTextured(GlContext* gc, const PixTexturing& t) {
  const float* c = gc->urp.rasterPos.color;
  auto byte = [](float v) { return static_cast<uint32_t>(__glSatIntRange(std::round(v * __glColorToByte), 0, 255)); };
  return __glPixTexture(t, byte(c[3]) << 24 | byte(c[0]) << 16 | byte(c[1]) << 8 | byte(c[2]));
}
