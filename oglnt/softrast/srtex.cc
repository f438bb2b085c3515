// Software texturing: texel fetch from board-layout levels (widened as the
// board widens them), OpenGL's nearest and linear filters and the mipmap
// filters, OpenGL's environment table by base format, fog, and the level of
// detail of triangles and lines. Sampling and combining are separate passes
// over the record; all of it is integer arithmetic.
#include <algorithm>
#include <cmath>
#include <cstring>
#include "oglnt/glmath.h"
#include "oglnt/image/texlevel.h"
#include "srsetup.h"

namespace {

enum { MIP_NONE, MIP_NEAREST, MIP_LINEAR };

struct Texel {
  int32_t a, r, g, b;
};

inline Texel fetch(const SrTexture& t, const SrTexLevel& l, int u, int v) {
  uint8_t out[4] = {0, 0, 0, 0};
  slufGetTexel(out, u, v, t.texelBits, t.components, &l);
  return {out[0], out[1], out[2], out[3]};
}

// A level's texel coordinate in 16.16 fixed point of s or t (65535 = 1.0):
// s * n / 65535, by 65537 / 2^32 for 1 / 65535.
inline int64_t texelCoord(int32_t s, int log2n) { return (int64_t{s} * 65537 * (int64_t{1} << log2n)) >> 16; }
inline int32_t clamped(int32_t s, GLenum wrap) { return wrap == GL_REPEAT ? s : s < 0 ? 0 : s > 65535 ? 65535 : s; }

int wrapNearest(int64_t u, int n, GLenum wrap) {
  if (wrap == GL_REPEAT) return static_cast<int>(u & (n - 1));
  return u < 0 ? 0 : u > n - 1 ? n - 1 : static_cast<int>(u);
}

// OpenGL's nearest texel: i = floor(s n), held to the level under GL_CLAMP.
Texel nearest(const SrTexture& t, const SrTexLevel& l, int32_t s, int32_t tc) {
  const int u = wrapNearest(texelCoord(s, l.log2Width) >> 16, l.width, t.wrapS);
  const int v = t.oneD ? 0 : wrapNearest(texelCoord(tc, l.log2Height) >> 16, l.height, t.wrapT);
  return fetch(t, l, u, v);
}

// The border colour as given, in bytes trunc(c * 255), taken as a texel of
// the texture's components takes them (luminance and intensity from red).
Texel borderTexel(const SrTexture& t) {
  int32_t c[4];
  for (int k = 0; k < 4; ++k) c[k] = __glSatIntRange(double(t.borderColor[k]) * 255.0, 0, 255);
  switch (t.components) {
    case 2: return {c[0], c[1], c[1], c[1]};
    case 3: return {255, c[1], c[2], c[3]};
    case 4: return {c[0], c[1], c[2], c[3]};
    default: return t.single == SR_TEX_ALPHA ? Texel{c[0], c[0], c[0], c[0]} : Texel{c[1], c[1], c[1], c[1]};
  }
}

// One axis of the linear filter: texels i0 = floor(u - 1/2) and i0 + 1 with
// the weight of the second in 1/256; an index outside the level and its
// border under GL_CLAMP takes the border colour (in[k] false).
void linearAxis(int32_t s, int log2n, int n, int border, GLenum wrap, int i[2], bool in[2], int& f) {
  // Half a texel back, and rounded to the weights' 1/256.
  const int64_t u = texelCoord(clamped(s, wrap), log2n) - 32768 + 128;
  const int64_t i0 = u >> 16;
  f = static_cast<int>((u >> 8) & 0xFF);
  for (int k = 0; k < 2; ++k) {
    const int64_t ik = i0 + k;
    if (wrap == GL_REPEAT) {
      i[k] = static_cast<int>(ik & (n - 1)), in[k] = true;
    } else {
      in[k] = ik >= -border && ik < n + border;
      i[k] = in[k] ? static_cast<int>(ik) : 0;
    }
  }
}

// The weighted mean of the 2 x 2 texels around (s n - 1/2, t m - 1/2).
Texel unilevel(const SrTexture& t, const SrTexLevel& l, int32_t s, int32_t tc) {
  int is[2], js[2] = {0, 0}, fs, ft = 0;
  bool iin[2], jin[2] = {true, true};
  linearAxis(s, l.log2Width, l.width, l.border, t.wrapS, is, iin, fs);
  if (!t.oneD) linearAxis(tc, l.log2Height, l.height, l.border, t.wrapT, js, jin, ft);
  const int wi[2] = {256 - fs, fs}, wj[2] = {256 - ft, ft};
  int32_t sum[4] = {32768, 32768, 32768, 32768};
  bool haveBorder = false;
  Texel bc{};
  for (int b = 0; b < 2; ++b)
    for (int a = 0; a < 2; ++a) {
      const int32_t w = wi[a] * wj[b];
      if (w == 0) continue;
      Texel x;
      if (iin[a] && jin[b]) {
        x = fetch(t, l, is[a], js[b]);
      } else {
        if (!haveBorder) bc = borderTexel(t), haveBorder = true;
        x = bc;
      }
      sum[0] += w * x.a, sum[1] += w * x.r, sum[2] += w * x.g, sum[3] += w * x.b;
    }
  return {sum[0] >> 16, sum[1] >> 16, sum[2] >> 16, sum[3] >> 16};
}

inline int32_t lerp(int32_t a, int32_t b, int f) { return (a + (((b - a) * (f + 1)) >> 8)) & 0xFF; }
inline Texel lerp(const Texel& a, const Texel& b, int f) {
  return {lerp(a.a, b.a, f), lerp(a.r, b.r, f), lerp(a.g, b.g, f), lerp(a.b, b.b, f)};
}

inline int clampLevel(int d, int max) { return d < 0 ? 0 : d > max ? max : d; }

// OpenGL's choice for level of detail lambda (256 a level): the
// magnification filter on level 0 up to the switch-over point, else the
// minification filter with its level or pair of levels.
template <bool Linear, int Mip>
Texel sample(const SrTexture& t, const SrTexCoord& c, int32_t switchOver, bool magLinear) {
  auto level = [&](int d, bool linear) {
    const SrTexLevel& l = t.levels[d];
    return linear ? unilevel(t, l, c.s, c.t) : nearest(t, l, c.s, c.t);
  };
  if (c.lod <= switchOver) return level(0, magLinear);
  if (Mip == MIP_NONE) return level(0, Linear);
  // d = ceil(lambda + 1/2) - 1, or 0 up to 1/2.
  if (Mip == MIP_NEAREST) return level(clampLevel((c.lod + 127) >> 8, t.maxLevel), Linear);
  if (c.lod >= t.maxLevel * 256) return level(t.maxLevel, Linear);
  const int d = c.lod >> 8;
  return lerp(level(d, Linear), level(d + 1, Linear), c.lod & 0xFF);
}

// The fragments of a span or of a pixel array with their texturing entries.
struct SpanRec {
  SrSpan* s;
  uint32_t& color(int i) const { return s->color[i]; }
};
struct ArrayRec {
  SrSpan* s;
  SrPixel* p;
  uint32_t& color(int i) const { return p[i].color; }
};

// OpenGL's switch-over point c between magnification and minification, 256 a level.
int32_t switchOverOf(const SrTexture& t) {
  const bool nearestWithin = t.minFilter == GL_NEAREST_MIPMAP_NEAREST || t.minFilter == GL_NEAREST_MIPMAP_LINEAR;
  return t.magFilter == GL_LINEAR && nearestWithin ? 128 : 0;
}

template <bool Linear, int Mip>
void filter(GlContext* gc, int n) {
  const SrTexture& t = gc->sr.texture;
  const int32_t switchOver = switchOverOf(t);
  const bool magLinear = t.magFilter == GL_LINEAR;
  for (int i = 0; i < n; ++i) {
    const Texel x = sample<Linear, Mip>(t, gc->sr.span.tex[i], switchOver, magLinear);
    uint8_t* o = gc->sr.texel[i];
    o[0] = static_cast<uint8_t>(x.a), o[1] = static_cast<uint8_t>(x.r), o[2] = static_cast<uint8_t>(x.g);
    o[3] = static_cast<uint8_t>(x.b);
  }
}

enum Env { ENV_REPLACE, ENV_MODULATE, ENV_BLEND, ENV_DECAL, ENV_NONE };
// The texture's base format, as OpenGL's environment table tells them apart.
enum Kind { KIND_L, KIND_LA, KIND_RGB, KIND_RGBA, KIND_A, KIND_I };

// OpenGL's texture environment for each base format (texels carry their
// luminance or intensity in R, G and B): an alpha texture leaves the colour,
// luminance and RGB ones the alpha; intensity blends its alpha with the
// environment's; decal changes only RGB and RGBA textures' colours.
template <Env E, Kind K, class R>
void environment(GlContext* gc, const R& rec, int n) {
  constexpr bool texColour = K != KIND_A;
  constexpr bool texAlpha = K == KIND_LA || K == KIND_RGBA || K == KIND_A || K == KIND_I;
  const SrTexture& t = gc->sr.texture;
  int32_t env[4];
  for (int k = 0; k < 4; ++k) env[k] = sr::trunc32(t.envColor[k] * 255.0);
  for (int i = 0; i < n; ++i) {
    const uint8_t* x = gc->sr.texel[i];
    const SrTexColor& cf = gc->sr.span.texColor[i];
    const int32_t f[3] = {cf.r, cf.g, cf.b};
    uint32_t& col = rec.color(i);
    int32_t A = static_cast<int32_t>(col >> 24), out[3];
    const int32_t ta = x[0];
    for (int k = 0; k < 3; ++k) {
      const int32_t tex = x[1 + k];
      out[k] = f[k];
      if (E == ENV_REPLACE && texColour) out[k] = tex;
      if (E == ENV_MODULATE && texColour) out[k] = ((tex + 1) * f[k]) >> 8;
      if (E == ENV_BLEND && texColour) out[k] = ((256 - tex) * f[k] + (tex + 1) * env[1 + k]) >> 8;
      if (E == ENV_DECAL && K == KIND_RGB) out[k] = tex;
      if (E == ENV_DECAL && K == KIND_RGBA) out[k] = (tex * (ta + 1) + (256 - ta) * f[k]) >> 8;
    }
    if (E == ENV_REPLACE && texAlpha) A = ta;
    if ((E == ENV_MODULATE || (E == ENV_BLEND && K != KIND_I)) && texAlpha) A = ((ta + 1) * A) >> 8;
    if (E == ENV_BLEND && K == KIND_I) A = ((256 - ta) * A + (ta + 1) * env[0]) >> 8;
    col = static_cast<uint32_t>(A & 0xFF) << 24 | static_cast<uint32_t>(out[0] & 0xFF) << 16 |
          static_cast<uint32_t>(out[1] & 0xFF) << 8 | static_cast<uint32_t>(out[2] & 0xFF);
  }
}

template <class R>
void fog(GlContext* gc, const R& rec, int n) {
  const float* fc = sr::fogColor(gc);
  for (int i = 0; i < n; ++i) {
    const float f = sr::fogFactor(gc->sr.span.fog[i]);
    uint32_t& col = rec.color(i);
    uint32_t out = col & 0xFF000000u;
    for (int k = 0; k < 3; ++k) {
      const float c = static_cast<float>((col >> (16 - 8 * k)) & 0xFF);
      out |= (static_cast<uint32_t>(sr::trunc32(c * f + fc[k] * (1.0f - f))) & 0xFF) << (16 - 8 * k);
    }
    col = out;
  }
}

// A texture the filter can sample: level 0 present, and with a mipmap
// filter every level up to the maximum.
bool complete(const SrTexture& t, bool mip) {
  if (t.maxLevel < 0 || t.maxLevel > 10 || t.components < 1 || t.components > 4) return false;
  const int last = mip ? t.maxLevel : 0;
  for (int k = 0; k <= last; ++k)
    if (!t.levels[k].image || t.levels[k].width <= 0 || t.levels[k].height <= 0) return false;
  return true;
}

Kind kindOf(const SrTexture& t) {
  switch (t.components) {
    case 2: return KIND_LA;
    case 3: return KIND_RGB;
    case 4: return KIND_RGBA;
    default: return t.single == SR_TEX_ALPHA ? KIND_A : t.single == SR_TEX_INTENSITY ? KIND_I : KIND_L;
  }
}

template <Env E, class R>
void environmentByKind(GlContext* gc, const R& rec, int n, Kind k) {
  switch (k) {
    case KIND_L: environment<E, KIND_L>(gc, rec, n); break;
    case KIND_LA: environment<E, KIND_LA>(gc, rec, n); break;
    case KIND_RGB: environment<E, KIND_RGB>(gc, rec, n); break;
    case KIND_RGBA: environment<E, KIND_RGBA>(gc, rec, n); break;
    case KIND_A: environment<E, KIND_A>(gc, rec, n); break;
    default: environment<E, KIND_I>(gc, rec, n); break;
  }
}

template <class R>
void textureStage(GlContext* gc, const R& rec, int n) {
  n = n < 0 ? 0 : n > SR_SPAN_MAX ? SR_SPAN_MAX : n;
  const SrTexture& t = gc->sr.texture;
  const GLenum mf = t.minFilter;
  const bool mip = mf != GL_NEAREST && mf != GL_LINEAR;
  if (!complete(t, mip)) {
    // An incomplete texture draws untextured.
    environment<ENV_NONE, KIND_RGBA>(gc, rec, n);
  } else {
    switch (mf) {
      case GL_NEAREST: filter<false, MIP_NONE>(gc, n); break;
      case GL_LINEAR: filter<true, MIP_NONE>(gc, n); break;
      case GL_LINEAR_MIPMAP_NEAREST: filter<true, MIP_NEAREST>(gc, n); break;
      case GL_NEAREST_MIPMAP_LINEAR: filter<false, MIP_LINEAR>(gc, n); break;
      case GL_LINEAR_MIPMAP_LINEAR: filter<true, MIP_LINEAR>(gc, n); break;
      default: filter<false, MIP_NEAREST>(gc, n); break;
    }
    const Kind k = kindOf(t);
    switch (t.envMode) {
      case GL_BLEND: environmentByKind<ENV_BLEND>(gc, rec, n, k); break;
      case GL_REPLACE: environmentByKind<ENV_REPLACE>(gc, rec, n, k); break;
      case GL_MODULATE: environmentByKind<ENV_MODULATE>(gc, rec, n, k); break;
      case GL_DECAL: environmentByKind<ENV_DECAL>(gc, rec, n, k); break;
      default: break;
    }
  }
  if (gc->urp.flags.pf & URP_PF_FOG) fog(gc, rec, n);
}

// The level of detail 256 * log2(x^power), held to the range of a 32-bit
// value: x is rho squared (power 1/2) or rho (power 1).
constexpr int32_t kLodReach = 32 * 256;
// The window depth of one step of a depth word (2^-24).
constexpr float kDepthStep = 5.9604652e-8f;
int32_t lambdaOf(double x, double power) {
  if (!(x > 0)) return -kLodReach;  // no change of the texture across the pixel, or no texture
  const double lod = 256.0 * power * std::log2(x);
  return !(lod < kLodReach) ? kLodReach : lod < -kLodReach ? -kLodReach : static_cast<int32_t>(std::lround(lod));
}

int32_t clampLod(GlContext* gc, int32_t lod) {
  const SrTexture& t = gc->sr.texture;
  return lod < t.lodMin ? t.lodMin : lod > t.lodMax ? t.lodMax : lod;
}

}  // namespace

void __QL_CurrentTexture(GlContext* gc, const SrTexture* texture) { gc->sr.texture = *texture; }

void __QL_CurrentTexture(GlContext* gc, const TexMachine* machine, const UrpTexParams* params) {
  SrTexture t{};
  const TexLevel* base = machine->levels[0].level;
  if (base && base->boardImage) {
    const uint32_t size = base->texelBits & TEXFMT_SIZE_MASK;
    t.texelBits = size == TEXFMT_SIZE_32 ? 32 : size == TEXFMT_SIZE_16 ? 16 : 8;
    // The components the board format carries.
    switch (__glTexBoardFormat(gc, base->storedFormat)) {
      case TEXFMT_A8: t.components = 1, t.single = SR_TEX_ALPHA; break;
      case TEXFMT_I8: t.components = 1, t.single = SR_TEX_INTENSITY; break;
      case TEXFMT_LA88: t.components = 2; break;
      case TEXFMT_RGB565:
      case TEXFMT_XRGB8888: t.components = 3; break;
      case TEXFMT_ARGB4444:
      case TEXFMT_ARGB8888: t.components = 4; break;
      default: t.components = 1; break;
    }
  }
  t.maxLevel = machine->maxLevel < 0 ? -1 : machine->maxLevel > 10 ? 10 : machine->maxLevel;
  for (int k = 0; k <= t.maxLevel; ++k) {
    const TexLevel* l = machine->levels[k].level;
    // A level of another texel size cannot be sampled with level 0's rule.
    if (!l || !l->boardImage || (l->texelBits & TEXFMT_SIZE_MASK) != (base->texelBits & TEXFMT_SIZE_MASK)) continue;
    t.levels[k] = {l->boardImage, l->w, l->h, l->log2w, l->log2h, l->border,
                   static_cast<int32_t>(TexWordsPerRow(l->texelBits & TEXFMT_SIZE_MASK, static_cast<uint32_t>(l->W)))};
  }
  t.oneD = machine->dimension == 1;
  t.minFilter = params->minFilter, t.magFilter = params->magFilter, t.wrapS = params->wrapS, t.wrapT = params->wrapT;
  std::memcpy(t.borderColor, params->border, sizeof t.borderColor);
  const UrpState& u = gc->urp;
  t.envMode = u.texEnvMode;
  std::memcpy(t.envColor, u.texEnvColor, sizeof t.envColor);
  // Far enough past level 0 and the last level for every choice, near enough
  // that interpolating between vertices stays exact.
  t.lodMin = -kLodReach, t.lodMax = kLodReach;
  gc->sr.texture = t;
}

void sluftsTexture2dSpan(GlContext* gc) { textureStage(gc, SpanRec{&gc->sr.span}, gc->sr.span.count); }
void sluftsTexture2dArray(GlContext* gc) {
  textureStage(gc, ArrayRec{&gc->sr.span, gc->sr.pixels.px}, gc->sr.pixels.count);
}

void slufGetTexel(uint8_t out[4], int u, int v, int texelBits, int components, const SrTexLevel* l) {
  const int x = u + l->border, y = v + l->border;
  const int W = l->width + 2 * l->border, H = l->height + 2 * l->border;
  if (x < 0 || x >= W || y < 0 || y >= H) return;  // outside the image: the buffer keeps its bytes
  const int perWord = texelBits == 8 ? 4 : texelBits == 16 ? 2 : 1;
  const uint32_t word = l->image[y * l->wordsPerRow + x / perWord];
  // Narrow fields widen by repeating their high bits, as the board does; an
  // 8-bit texel's value stands in all four bytes (luminance, alpha or
  // intensity, which the environment tells apart).
  if (texelBits == 8) {
    const uint8_t b = static_cast<uint8_t>(word >> (8 * (x % 4)));
    out[0] = out[1] = out[2] = out[3] = b;
  } else if (texelBits == 16) {
    const uint32_t w = (word >> (16 * (x % 2))) & 0xFFFF;
    if (components == 2) {
      out[0] = static_cast<uint8_t>(w >> 8);
      out[1] = out[2] = out[3] = static_cast<uint8_t>(w);
    } else if (components == 3) {
      out[0] = 0xFF, out[1] = static_cast<uint8_t>((w >> 11) << 3 | w >> 13);
      out[2] = static_cast<uint8_t>((w >> 5 & 0x3F) << 2 | (w >> 9 & 0x3));
      out[3] = static_cast<uint8_t>((w & 0x1F) << 3 | (w >> 2 & 0x7));
    } else {
      out[0] = static_cast<uint8_t>((w >> 12) * 17), out[1] = static_cast<uint8_t>((w >> 8 & 0xF) * 17);
      out[2] = static_cast<uint8_t>((w >> 4 & 0xF) * 17), out[3] = static_cast<uint8_t>((w & 0xF) * 17);
    }
  } else {
    out[0] = components == 3 ? 0xFF : static_cast<uint8_t>(word >> 24);
    out[1] = static_cast<uint8_t>(word >> 16), out[2] = static_cast<uint8_t>(word >> 8);
    out[3] = static_cast<uint8_t>(word);
  }
}

namespace {
// rho squared: p1 scales the derivatives, du/dy, du/dx, dv/dy, dv/dx are -p2,
// p3, -p4, p5 over p1.
double rhoSquared(float p1, float p2, float p3, float p4, float p5) {
  const double x = double(p3) * p3 + double(p5) * p5, y = double(p2) * p2 + double(p4) * p4;
  return std::max(x, y) / (double(p1) * p1);
}
}  // namespace

int32_t slufCalcD(float p1, float p2, float p3, float p4, float p5) {
  return lambdaOf(rhoSquared(p1, p2, p3, p4, p5), 0.5);
}

int32_t slufPerspectiveLod(GlContext* gc, int32_t s, int32_t t, uint32_t depth) {
  const SrTexture& tx = gc->sr.texture;
  const UrpDepthFromW& dw = gc->urp.depthFromW;
  const double w = (depth * double(kDepthStep) - dw.depthOffset) / dw.depthScale;
  const double u = s * (tx.levels[0].width / 65535.0), v = tx.oneD ? 0.0 : t * (tx.levels[0].height / 65535.0);
  // d(u)/dx = w (d(u/w)/dx - u d(1/w)/dx), and so on.
  const float* g = tx.lodPlanes;
  const double ux = w * (g[0] - u * g[4]), uy = w * (g[1] - u * g[5]);
  const double vx = w * (g[2] - v * g[4]), vy = w * (g[3] - v * g[5]);
  return clampLod(gc, lambdaOf(std::max(ux * ux + vx * vx, uy * uy + vy * vy), 0.5));
}

void slufCalculateDTriangle(GlContext* gc, SrTriVertex* v0, SrTriVertex* v1, SrTriVertex* v2) {
  slufCalculateDTriangle(gc, v0, v1, v2, false);
}

void slufCalculateDTriangle(GlContext* gc, SrTriVertex* v0, SrTriVertex* v1, SrTriVertex* v2, bool perPixel) {
  SrTriVertex* v[3] = {v0, v1, v2};
  float X[3], Y[3], S[3], T[3], q[3] = {1, 1, 1};
  const bool persp = perPixel || (gc->urp.flags.pf & URP_PF_PERSPECTIVE);
  const UrpDepthFromW& dw = gc->urp.depthFromW;
  // s and t in texels of level 0.
  const SrTexLevel& base = gc->sr.texture.levels[0];
  const float sScale = float(base.width) / 65535.0f, tScale = gc->sr.texture.oneD ? 0.0f : float(base.height) / 65535.0f;
  for (int k = 0; k < 3; ++k) {
    X[k] = v[k]->x, Y[k] = v[k]->y;
    S[k] = v[k]->s * sScale, T[k] = v[k]->t * tScale;
    if (persp) q[k] = (v[k]->depth * kDepthStep - dw.depthOffset) / dw.depthScale;
  }
  float dx10 = X[1] - X[0], dy10 = Y[1] - Y[0], ds10 = S[1] - S[0], dt10 = T[1] - T[0];
  float dx21 = X[2] - X[1], dy21 = Y[2] - Y[1], ds21 = S[2] - S[1], dt21 = T[2] - T[1];
  float dx02 = X[0] - X[2], dy02 = Y[0] - Y[2], ds02 = S[0] - S[2], dt02 = T[0] - T[2];
  float area = dy02 * dx10 - dy10 * dx02;
  if (persp) {
    ds10 *= q[2], dt10 *= q[2], ds21 *= q[0], dt21 *= q[0], ds02 *= q[1], dt02 *= q[1];
    area *= q[0] * q[1] * q[2];
  }
  if (!persp) {
    const int32_t lod = slufCalcD(area, ds10 * dx02 - ds02 * dx10, ds10 * dy02 - ds02 * dy10,
                                  dt10 * dx02 - dt02 * dx10, dt10 * dy02 - dt02 * dy10);
    for (int k = 0; k < 3; ++k) v[k]->lod = static_cast<float>(clampLod(gc, lod));
    return;
  }
  const double rho2[3] = {
      rhoSquared(area / (q[0] * q[0]), ds10 * dx02 - ds02 * dx10, ds10 * dy02 - ds02 * dy10, dt10 * dx02 - dt02 * dx10,
                 dt10 * dy02 - dt02 * dy10),
      rhoSquared(area / (q[1] * q[1]), ds21 * dx10 - ds10 * dx21, ds21 * dy10 - ds10 * dy21, dt21 * dx10 - dt10 * dx21,
                 dt21 * dy10 - dt10 * dy21),
      rhoSquared(area / (q[2] * q[2]), ds02 * dx21 - ds21 * dx02, ds02 * dy21 - ds21 * dy02, dt02 * dx21 - dt21 * dx02,
                 dt02 * dy21 - dt21 * dy02)};
  // Each vertex's own lambda, which an affine walk interpolates.
  for (int k = 0; k < 3; ++k) v[k]->lod = static_cast<float>(clampLod(gc, lambdaOf(rho2[k], 0.5)));
  if (!perPixel) return;
  // The perspective walk takes each pixel's own lambda from the planes of
  // u / w, v / w and 1 / w (slufPerspectiveLod).
  float* g = gc->sr.texture.lodPlanes;
  const double ex1 = double(X[1]) - X[0], ey1 = double(Y[1]) - Y[0], ex2 = double(X[2]) - X[0], ey2 = double(Y[2]) - Y[0];
  const double det = ex1 * ey2 - ex2 * ey1;
  // A triangle without area: the coarsest choice.
  for (int k = 0; k < 6; ++k) g[k] = k < 4 ? 1e30f : 0.0f;
  if (!(std::fabs(det) > 0) || !std::isfinite(det)) return;
  const auto plane = [&](const double f[3], float* out) {
    const double d1 = f[1] - f[0], d2 = f[2] - f[0];
    out[0] = static_cast<float>((d1 * ey2 - d2 * ey1) / det);
    out[1] = static_cast<float>((d2 * ex1 - d1 * ex2) / det);
  };
  const double D[3] = {1.0 / q[0], 1.0 / q[1], 1.0 / q[2]};
  const double uD[3] = {S[0] * D[0], S[1] * D[1], S[2] * D[2]}, vD[3] = {T[0] * D[0], T[1] * D[1], T[2] * D[2]};
  plane(uD, g), plane(vD, g + 2), plane(D, g + 4);
}

void slufCalculateDLine(GlContext* gc, float* lod0, float* lod1, float X0, float Y0, float Z0, float s0, float t0,
                        float X1, float Y1, float Z1, float s1, float t1) {
  // Texels of level 0 per pixel along the line (window coordinates in 1/16).
  const SrTexLevel& base = gc->sr.texture.levels[0];
  const double length = std::hypot(double(X1) - X0, double(Y1) - Y0) / 16.0;
  const double du = std::fabs(double(s1) - s0) * base.width / 65535.0;
  const double dv = gc->sr.texture.oneD ? 0.0 : std::fabs(double(t1) - t0) * base.height / 65535.0;
  const double rho = std::max(du, dv) / length;
  if (!(gc->urp.flags.pf & URP_PF_VERTEX4)) {
    *lod0 = *lod1 = static_cast<float>(clampLod(gc, lambdaOf(rho, 1.0)));
    return;
  }
  // Each end's scale follows its own depth.
  const UrpDepthFromW& dw = gc->urp.depthFromW;
  const double w0 = (Z0 - dw.depthOffset) / dw.depthScale, w1 = (Z1 - dw.depthOffset) / dw.depthScale;
  *lod0 = static_cast<float>(clampLod(gc, lambdaOf(std::fabs(rho * w0 / w1), 1.0)));
  *lod1 = static_cast<float>(clampLod(gc, lambdaOf(std::fabs(rho * w1 / w0), 1.0)));
}
