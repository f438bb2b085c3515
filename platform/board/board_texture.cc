// Texture memory and the model's texturing rule (board.h).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include "board_internal.h"
#include "board_texture.h"

namespace {

constexpr uint32_t kTexEnable = 0x80000000u;
constexpr uint32_t kTex2D = 0x40000;
constexpr uint32_t kTexMagLinear = 0x80000;
constexpr uint32_t kTexClampU = 0x8, kTexClampV = 0x4;
constexpr uint32_t kTexDirectMip = 0x2;
constexpr uint32_t kTexBorder = 0x1;
// Multi-bit fields of the control word: where each starts and its width mask.
struct Field {
  uint32_t shift, mask;
};
constexpr Field kTexSize{26, 3}, kTexVariant{24, 3}, kTexMinFilter{20, 7}, kTexCombine{15, 3}, kTexKind{12, 7};
constexpr Field kTexLog2W{8, 0xF}, kTexLog2H{4, 0xF};
constexpr uint32_t kLineMask = 0xFFF, kByteMask = 0x3FFF;
constexpr double kToColor = 256.0 / 255.0;  // a byte on the colour registers' scale
enum Kind : uint32_t { kL = 0, kLA = 1, kRGB = 2, kRGBA = 3, kA = 4, kI = 5 };

uint32_t fieldOf(uint32_t word, Field f) { return (word >> f.shift) & f.mask; }
uint32_t lineOf(uint32_t address) { return (address >> 14) & kLineMask; }
uint32_t byteOf(uint32_t address) { return address & kByteMask; }

// The word of the texel at image column x, row y (border included) of a level, little-endian.
uint32_t readTexel(const BoardTexUnit& t, uint32_t base, int x, int y) {
  const uint64_t line = uint64_t(lineOf(base)) + uint32_t(y);
  const uint64_t byte = byteOf(base) + uint64_t(uint32_t(x)) * t.texelBytes;
  if (line >= BOARD_TEX_LINES || byte + t.texelBytes > BOARD_TEX_LINE_BYTES) return 0;
  const uint64_t at = line * BOARD_TEX_LINE_BYTES + byte;
  if (at + t.texelBytes > t.memory->size()) return 0;
  uint32_t v = 0;
  for (uint32_t k = 0; k < t.texelBytes; ++k) v |= uint32_t((*t.memory)[at + k]) << (8 * k);
  return v;
}

// A texel word as a, r, g, b on 0..255; narrow fields widen by repeating their
// high bits.
void decode(uint32_t texelBytes, uint32_t variant, uint32_t kind, uint32_t w, double out[4]) {
  uint32_t a = 255, r = 0, g = 0, b = 0;
  switch (texelBytes) {
    case 1:
      w &= 0xFF;
      if (kind == kA) a = w;
      else r = g = b = w;
      if (kind == kI) a = w;
      break;
    case 2:
      w &= 0xFFFF;
      if (variant == 0) a = w >> 8, r = g = b = w & 0xFF;
      else if (variant == 1) a = (w >> 12) * 17, r = (w >> 8 & 0xF) * 17, g = (w >> 4 & 0xF) * 17, b = (w & 0xF) * 17;
      else r = (w >> 11) << 3 | (w >> 13), g = (w >> 5 & 0x3F) << 2 | (w >> 9 & 0x3), b = (w & 0x1F) << 3 | (w >> 2 & 0x7);
      break;
    default: a = w >> 24, r = w >> 16 & 0xFF, g = w >> 8 & 0xFF, b = w & 0xFF; break;
  }
  if (kind == kRGB) a = 255;
  out[0] = a, out[1] = r, out[2] = g, out[3] = b;
}

// The border colour register: a, r, g, b bytes, taken as a texel of the
// level's kind takes them (luminance and intensity from red).
std::array<double, 4> borderOf(uint32_t kind, uint32_t w) {
  const double a = w >> 24, r = w >> 16 & 0xFF, g = w >> 8 & 0xFF, b = w & 0xFF;
  switch (kind) {
    case kL: return {255, r, r, r};
    case kLA: return {a, r, r, r};
    case kRGB: return {255, r, g, b};
    case kI: return {r, r, r, r};
    default: return {a, r, g, b};  // RGBA, and alpha, whose colour is never used
  }
}

// One level: its texels without the border, and where it lies.
struct Level {
  uint32_t base;
  int w, h;
};
Level levelOf(const BoardTexUnit& t, int d) {
  return {t.base[d], std::max(1, (1 << t.log2w) >> d), t.twoD ? std::max(1, (1 << t.log2h) >> d) : 1};
}

// Texel i of a side of n texels under the axis's wrap mode; false when it lies
// outside the level and its border (the border colour is used).
bool wrapIndex(int& i, int n, bool clamp, int border) {
  if (!clamp) {
    i = ((i % n) + n) % n;
    return true;
  }
  return i >= -border && i < n + border;
}

// The texel (i, j) of a level, i and j already wrapped, or the border colour.
void texel(const BoardTexUnit& t, const Level& l, int i, int j, bool in, double out[4]) {
  if (!in) {
    for (int k = 0; k < 4; ++k) out[k] = t.borderColor[k];
    return;
  }
  const int row = t.twoD ? j + t.border : t.border;
  decode(t.texelBytes, t.variant, t.kind, readTexel(t, l.base, i + t.border, row), out);
}

double clamp01(double s) { return !(s > 0) ? 0.0 : s > 1 ? 1.0 : s; }

// A coordinate held to a range where floor() and int conversion are defined;
// the far parts of a repeating texture fold by whole periods first.
double reduce(double s, bool clamp) {
  if (!std::isfinite(s)) return 0.0;
  return clamp ? clamp01(s) : s - std::floor(s);
}

// The nearest texel of a level: i = floor(s * n), s = 1 under clamp giving n - 1.
void nearest(const BoardTexUnit& t, const Level& l, double u, double v, double out[4]) {
  const double s = reduce(u, t.clampU), r = reduce(v, t.clampV);
  int i = std::min(static_cast<int>(std::floor(s * l.w)), l.w - 1);
  int j = t.twoD ? std::min(static_cast<int>(std::floor(r * l.h)), l.h - 1) : 0;
  texel(t, l, i, j, true, out);
}

// The weighted mean of the 2 x 2 texels around (s * n - 1/2, r * m - 1/2).
void linear(const BoardTexUnit& t, const Level& l, double u, double v, double out[4]) {
  const double s = reduce(u, t.clampU) * l.w - 0.5, r = t.twoD ? reduce(v, t.clampV) * l.h - 0.5 : 0.0;
  const int i0 = static_cast<int>(std::floor(s)), j0 = static_cast<int>(std::floor(r));
  const double alpha = s - i0, beta = t.twoD ? r - j0 : 0.0;
  int is[2] = {i0, i0 + 1}, js[2] = {j0, j0 + 1};
  bool iin[2], jin[2];
  for (int k = 0; k < 2; ++k) {
    iin[k] = wrapIndex(is[k], l.w, t.clampU, t.border);
    jin[k] = t.twoD ? wrapIndex(js[k], l.h, t.clampV, t.border) : true;
    if (!t.twoD) js[k] = 0;
  }
  const double wi[2] = {1 - alpha, alpha}, wj[2] = {1 - beta, beta};
  for (int k = 0; k < 4; ++k) out[k] = 0;
  for (int b = 0; b < 2; ++b)
    for (int a = 0; a < 2; ++a) {
      const double weight = wi[a] * wj[b];
      if (weight == 0) continue;
      double tex[4];
      texel(t, l, is[a], js[b], iin[a] && jin[b], tex);
      for (int k = 0; k < 4; ++k) out[k] += weight * tex[k];
    }
}

void sampleLevel(const BoardTexUnit& t, int d, bool linearFilter, double u, double v, double out[4]) {
  const Level l = levelOf(t, d);
  if (linearFilter) linear(t, l, u, v, out);
  else nearest(t, l, u, v, out);
}

// The texel for level of detail lod: magnification below the switch-over
// point, else the minification filter with its level or pair of levels.
void sample(const BoardTexUnit& t, double u, double v, double lod, double out[4]) {
  const uint32_t mip = t.minFilter & 3;
  const bool minLinear = (t.minFilter & 4) != 0;
  // OpenGL's switch-over point: 1/2 for linear magnification beside a
  // minification that is nearest within a level and mipmapped.
  const bool nearestWithin = t.minFilter == BOARD_MIN_NEAREST_MIPMAP_NEAREST || t.minFilter == BOARD_MIN_NEAREST_MIPMAP_LINEAR;
  const double c = t.magLinear && nearestWithin ? 0.5 : 0.0;
  if (!(lod > c)) return sampleLevel(t, 0, t.magLinear, u, v, out);
  const int q = t.maxLevel;
  if (mip == 0) return sampleLevel(t, 0, minLinear, u, v, out);
  if (mip == 1) {
    const int d = lod <= 0.5 ? 0 : lod > q + 0.5 ? q : static_cast<int>(std::ceil(lod + 0.5)) - 1;
    return sampleLevel(t, d, minLinear, u, v, out);
  }
  if (lod >= q) return sampleLevel(t, q, minLinear, u, v, out);
  const int d1 = static_cast<int>(std::floor(lod));
  const double f = lod - d1;
  double a[4], b[4];
  sampleLevel(t, d1, minLinear, u, v, a);
  sampleLevel(t, d1 + 1, minLinear, u, v, b);
  for (int k = 0; k < 4; ++k) out[k] = (1 - f) * a[k] + f * b[k];
}

}  // namespace

BoardTexUnit BoardTexUnitOf(const BoardState& b) {
  BoardTexUnit t{};
  const uint32_t control = b.reg[BOARD_REG_TEXTURE_CONTROL / 4];
  t.on = (control & kTexEnable) != 0;
  if (!t.on) return t;
  t.memory = &b.texture;
  for (int d = 0; d < BOARD_TEX_LEVELS; ++d) t.base[d] = b.reg[BOARD_REG_MIPMAP_GROUP / 4 + d];
  const uint32_t size = fieldOf(control, kTexSize);
  t.texelBytes = size == 1 ? 1 : size == 2 ? 2 : 4;
  t.variant = fieldOf(control, kTexVariant);
  t.kind = fieldOf(control, kTexKind);
  t.twoD = (control & kTex2D) != 0;
  t.log2w = static_cast<int>(fieldOf(control, kTexLog2W));
  t.log2h = t.twoD ? static_cast<int>(fieldOf(control, kTexLog2H)) : 0;
  t.maxLevel = std::min(std::max(t.log2w, t.log2h), BOARD_TEX_LEVELS - 1);
  t.border = (control & kTexBorder) ? 1 : 0;
  t.clampU = (control & kTexClampU) != 0;
  t.clampV = (control & kTexClampV) != 0;
  t.minFilter = fieldOf(control, kTexMinFilter);
  t.magLinear = (control & kTexMagLinear) != 0;
  t.directMip = (control & kTexDirectMip) != 0;
  t.combine = fieldOf(control, kTexCombine);
  const uint32_t env = b.reg[BOARD_REG_TEXTURE_ENV / 4];
  t.env[0] = env >> 24, t.env[1] = env >> 16 & 0xFF, t.env[2] = env >> 8 & 0xFF, t.env[3] = env & 0xFF;
  t.borderColor = borderOf(t.kind, b.reg[BOARD_REG_TEXTURE_BORDER / 4]);
  return t;
}

double BoardTexLod(const BoardTexUnit& t, float kt, double depth) {
  const double k = std::fabs(double(kt));
  if (!(k > 0) || !std::isfinite(k)) return -INFINITY;
  double scale = k / BOARD_KT_DIRECT_SCALE;
  if (!t.directMip && depth >= 0) {
    const double z = depth * 16777216.0;
    scale = k * z * z / BOARD_KT_DEPTH_FACTOR;
  }
  scale *= double(1 << std::max(t.log2w, t.log2h));
  return scale > 0 ? std::log2(scale) : -INFINITY;
}

void BoardTexture(const BoardTexUnit& t, double u, double v, double lod, double c[4]) {
  double tex[4];
  sample(t, u, v, lod, tex);
  const auto mul = [](double p, double q) { return p * q / 255.0; };
  // Texels and the environment colour run on 0..255, the colour on the colour
  // registers' 0..256.
  const auto lerp = [](double from, double to, double f) { return from + (to * kToColor - from) * f / 255.0; };
  const bool colour = t.kind != kA, alpha = t.kind == kLA || t.kind == kRGBA || t.kind == kA || t.kind == kI;
  switch (t.combine) {
    case 1:  // modulate
      if (colour)
        for (int k = 1; k < 4; ++k) c[k] = mul(c[k], tex[k]);
      if (alpha) c[0] = mul(c[0], tex[0]);
      break;
    case 0:  // decal: RGB replaces, RGBA blends by its alpha; other kinds leave the colour
      if (t.kind == kRGB)
        for (int k = 1; k < 4; ++k) c[k] = tex[k] * kToColor;
      else if (t.kind == kRGBA)
        for (int k = 1; k < 4; ++k) c[k] = lerp(c[k], tex[k], tex[0]);
      break;
    default:  // blend with the environment colour
      if (colour)
        for (int k = 1; k < 4; ++k) c[k] = lerp(c[k], t.env[k], tex[k]);
      if (t.kind == kI) c[0] = lerp(c[0], t.env[0], tex[0]);
      else if (alpha) c[0] = mul(c[0], tex[0]);
      break;
  }
}

bool BoardWriteTexture(uint32_t address, uint32_t wordsPerRow, uint32_t rows, const uint32_t* words) {
  const uint64_t line = lineOf(address), byte = byteOf(address);
  if ((address >> 26) || byte % 4 || byte + uint64_t(wordsPerRow) * 4 > BOARD_TEX_LINE_BYTES ||
      line + rows > BOARD_TEX_LINES)
    return false;
  BoardState& b = BoardGet();
  std::lock_guard<std::mutex> hold(b.lock);
  const size_t need = (line + rows) * BOARD_TEX_LINE_BYTES;
  if (b.texture.size() < need) b.texture.resize(need, 0);
  for (uint32_t r = 0; r < rows; ++r)
    std::memcpy(&b.texture[(line + r) * BOARD_TEX_LINE_BYTES + byte], words + size_t(r) * wordsPerRow,
                size_t(wordsPerRow) * 4);
  return true;
}

uint32_t BoardTestTextureWord(uint32_t address) {
  BoardState& b = BoardGet();
  std::lock_guard<std::mutex> hold(b.lock);
  const uint64_t at = uint64_t(lineOf(address)) * BOARD_TEX_LINE_BYTES + (byteOf(address) & ~3u);
  if (at + 4 > b.texture.size()) return 0;
  uint32_t w;
  std::memcpy(&w, &b.texture[at], 4);
  return w;
}
