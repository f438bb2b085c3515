// Texture memory and the model's texturing rule (board.h).
#include <cmath>
#include <cstring>
#include "board_internal.h"
#include "board_texture.h"

namespace {

constexpr uint32_t kTexEnable = 0x80000000u;
constexpr uint32_t kTex2D = 0x40000;
constexpr uint32_t kTexClampU = 0x8, kTexClampV = 0x4;
constexpr uint32_t kTexBorder = 0x1;
constexpr uint32_t kLineMask = 0xFFF, kByteMask = 0x3FFF;
enum Kind : uint32_t { kL = 0, kLA = 1, kRGB = 2, kRGBA = 3, kA = 4, kI = 5 };

uint32_t lineOf(uint32_t address) { return (address >> 14) & kLineMask; }
uint32_t byteOf(uint32_t address) { return address & kByteMask; }

// The texel x, y of the level, little-endian.
uint32_t readTexel(const BoardTexUnit& t, int x, int y) {
  const uint64_t line = uint64_t(lineOf(t.base)) + uint32_t(y);
  const uint64_t byte = byteOf(t.base) + uint64_t(uint32_t(x)) * t.texelBytes;
  if (line >= BOARD_TEX_LINES || byte + t.texelBytes > BOARD_TEX_LINE_BYTES) return 0;
  const uint64_t at = line * BOARD_TEX_LINE_BYTES + byte;
  if (at + t.texelBytes > t.memory->size()) return 0;
  uint32_t v = 0;
  for (uint32_t k = 0; k < t.texelBytes; ++k) v |= uint32_t((*t.memory)[at + k]) << (8 * k);
  return v;
}

// A texel as a, r, g, b on 0..255; narrow fields widen by repeating their
// high bits.
void decode(const BoardTexUnit& t, uint32_t w, double out[4]) {
  uint32_t a = 255, r = 0, g = 0, b = 0;
  switch (t.texelBytes) {
    case 1:
      if (t.kind == kA) a = w;
      else r = g = b = w;
      if (t.kind == kI) a = w;
      break;
    case 2:
      if (t.variant == 0) a = w >> 8, r = g = b = w & 0xFF;
      else if (t.variant == 1) a = (w >> 12) * 17, r = (w >> 8 & 0xF) * 17, g = (w >> 4 & 0xF) * 17, b = (w & 0xF) * 17;
      else r = (w >> 11) << 3 | (w >> 13), g = (w >> 5 & 0x3F) << 2 | (w >> 9 & 0x3), b = (w & 0x1F) << 3 | (w >> 2 & 0x7);
      break;
    default: a = w >> 24, r = w >> 16 & 0xFF, g = w >> 8 & 0xFF, b = w & 0xFF; break;
  }
  if (t.kind == kRGB) a = 255;
  out[0] = a, out[1] = r, out[2] = g, out[3] = b;
}

int wrap(double s, int size, bool clamp) {
  const double f = std::floor(s);
  if (clamp || !std::isfinite(f)) {
    if (!(f > 0)) return 0;
    return f >= size - 1 ? size - 1 : static_cast<int>(f);
  }
  const double m = f - std::floor(f / size) * size;
  const int x = static_cast<int>(m);
  return x < 0 ? 0 : x >= size ? size - 1 : x;
}

}  // namespace

BoardTexUnit BoardTexUnitOf(const BoardState& b) {
  BoardTexUnit t{};
  const uint32_t control = b.reg[BOARD_REG_TEXTURE_CONTROL / 4];
  t.on = (control & kTexEnable) != 0;
  if (!t.on) return t;
  t.memory = &b.texture;
  t.base = b.reg[BOARD_REG_MIPMAP_GROUP / 4];
  const uint32_t size = (control >> 26) & 3;
  t.texelBytes = size == 1 ? 1 : size == 2 ? 2 : 4;
  t.variant = (control >> 24) & 3;
  t.kind = (control >> 12) & 7;
  t.twoD = (control & kTex2D) != 0;
  t.width = 1 << ((control >> 8) & 0xF);
  t.height = t.twoD ? 1 << ((control >> 4) & 0xF) : 1;
  t.border = (control & kTexBorder) ? 1 : 0;
  t.clampU = (control & kTexClampU) != 0;
  t.clampV = (control & kTexClampV) != 0;
  t.combine = (control >> 15) & 3;
  const uint32_t env = b.reg[BOARD_REG_TEXTURE_ENV / 4];
  t.env[0] = env >> 24, t.env[1] = env >> 16 & 0xFF, t.env[2] = env >> 8 & 0xFF, t.env[3] = env & 0xFF;
  return t;
}

void BoardTexture(const BoardTexUnit& t, double u, double v, double c[4]) {
  const int x = wrap(u * t.width, t.width, t.clampU) + t.border;
  const int y = (t.twoD ? wrap(v * t.height, t.height, t.clampV) : 0) + t.border;
  double tex[4];
  decode(t, readTexel(t, x, y), tex);
  const auto mul = [](double p, double q) { return p * q / 255.0; };
  const auto lerp = [](double from, double to, double f) { return from + (to - from) * f / 255.0; };
  const bool colour = t.kind != kA, alpha = t.kind == kLA || t.kind == kRGBA || t.kind == kA || t.kind == kI;
  switch (t.combine) {
    case 1:  // modulate
      if (colour)
        for (int k = 1; k < 4; ++k) c[k] = mul(c[k], tex[k]);
      if (alpha) c[0] = mul(c[0], tex[0]);
      break;
    case 0:  // decal: RGB replaces, RGBA blends by its alpha; other kinds leave the colour
      if (t.kind == kRGB)
        for (int k = 1; k < 4; ++k) c[k] = tex[k];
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
