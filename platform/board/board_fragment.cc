// The board's fragment stage: the alpha test from the alpha and blend
// control register, the blend pair or raster op from the raster-op and
// blend words, and the colour write mask.
#include "board_fragment.h"
#include <algorithm>
#include <cmath>
#include "board_internal.h"

namespace {
// The blend pairs the board has, by the words that select them: raster-op and
// blend word, blend words A and B, the control register's class and
// complement bits (0x300000C0), and bit 30 of word 47. Zero-zero and one-zero
// are the raster ops clear and copy.
struct BlendPair {
  // The first five fields are the lookup key and must all match exactly. The control field may
  // hold only bits of 0x300000C0, because the decoder masks the register down to those bits before
  // comparing; a row with another bit set could not match.
  uint32_t rop, a, b, control;
  bool word47;
  BoardBlendFactor src, dst;
};
// Rows are searched from the top and the first match wins. Source times destination is listed
// twice under the same key, as zero with source colour and as destination colour with zero; both
// give s * d, so their order does not change a pixel.
constexpr BlendPair kPairs[] = {
    {0x30303030, 0x00000000, 0x00000000, 0x10000000, false, BF_ZERO, BF_ONE},
    {0xB0B0B0B0, 0x00000000, 0x00000000, 0x10000000, false, BF_ZERO, BF_SRC_COLOR},
    {0xB0B0B0B0, 0x00000000, 0x00000000, 0x100000C0, false, BF_ZERO, BF_ONE_MINUS_SRC_COLOR},
    {0xF0F0F0F0, 0x00000000, 0x00000000, 0x10000000, false, BF_ZERO, BF_SRC_ALPHA},
    {0xF0F0F0F0, 0x00000000, 0x00000000, 0x10000080, false, BF_ZERO, BF_ONE_MINUS_SRC_ALPHA},
    {0x30303030, 0x2A0A0A0A, 0x00000000, 0x10000000, false, BF_ZERO, BF_DST_ALPHA},
    {0x30303030, 0x3A0A0A0A, 0x00000000, 0x10000000, false, BF_ZERO, BF_ONE_MINUS_DST_ALPHA},
    {0x10101010, 0x00000000, 0x00000000, 0x10000000, false, BF_ONE, BF_ONE},
    {0x90909090, 0x00000000, 0x00000000, 0x10000000, false, BF_ONE, BF_SRC_COLOR},
    {0xD0D0D0D0, 0x00000000, 0x00000000, 0x10000000, false, BF_ONE, BF_SRC_ALPHA},
    {0xD0D0D0D0, 0x00000000, 0x00000000, 0x10000080, false, BF_ONE, BF_ONE_MINUS_SRC_ALPHA},
    {0x10101010, 0x2A0A0A0A, 0x00000000, 0x10000000, false, BF_ONE, BF_DST_ALPHA},
    {0x10101010, 0x3A0A0A0A, 0x00000000, 0x10000000, false, BF_ONE, BF_ONE_MINUS_DST_ALPHA},
    {0xB0B0B0B0, 0x18080808, 0x00000000, 0x10000000, false, BF_SRC_ALPHA, BF_ZERO},
    {0xB0B0B0B0, 0x19090909, 0x00000000, 0x10000000, false, BF_SRC_ALPHA, BF_ONE},
    {0x90909090, 0x00000000, 0x18080808, 0x10000000, true, BF_SRC_ALPHA, BF_SRC_COLOR},
    {0xD0D0D0D0, 0x00000000, 0x00000000, 0x20000000, false, BF_SRC_ALPHA, BF_SRC_ALPHA},
    {0xD0D0D0D0, 0x00000000, 0x00000000, 0x20000080, false, BF_SRC_ALPHA, BF_ONE_MINUS_SRC_ALPHA},
    {0x10101010, 0x2A0A0A0A, 0x00000000, 0x20000000, false, BF_SRC_ALPHA, BF_DST_ALPHA},
    {0x10101010, 0x3A0A0A0A, 0x00000000, 0x20000000, false, BF_SRC_ALPHA, BF_ONE_MINUS_DST_ALPHA},
    {0x03030303, 0x00000000, 0x00000000, 0x30000000, false, BF_ONE_MINUS_SRC_ALPHA, BF_ZERO},
    {0x10101010, 0x00000000, 0x00000000, 0x30000000, false, BF_ONE_MINUS_SRC_ALPHA, BF_ONE},
    {0xD0D0D0D0, 0x00000000, 0x00000000, 0x30000000, false, BF_ONE_MINUS_SRC_ALPHA, BF_SRC_ALPHA},
    {0xD0D0D0D0, 0x00000000, 0x00000000, 0x30000080, false, BF_ONE_MINUS_SRC_ALPHA, BF_ONE_MINUS_SRC_ALPHA},
    {0x10101010, 0x2A0A0A0A, 0x00000000, 0x30000000, false, BF_ONE_MINUS_SRC_ALPHA, BF_DST_ALPHA},
    {0x10101010, 0x3A0A0A0A, 0x00000000, 0x30000000, false, BF_ONE_MINUS_SRC_ALPHA, BF_ONE_MINUS_DST_ALPHA},
    {0xB0B0B0B0, 0x28080808, 0x00000000, 0x10000000, false, BF_DST_ALPHA, BF_ZERO},
    {0xB0B0B0B0, 0x29090909, 0x00000000, 0x10000000, false, BF_DST_ALPHA, BF_ONE},
    {0x90909090, 0x00000000, 0x28080808, 0x10000000, true, BF_DST_ALPHA, BF_SRC_COLOR},
    {0xD0D0D0D0, 0x00000000, 0x28080808, 0x10000000, true, BF_DST_ALPHA, BF_SRC_ALPHA},
    {0xD0D0D0D0, 0x00000000, 0x28080808, 0x10000080, true, BF_DST_ALPHA, BF_ONE_MINUS_SRC_ALPHA},
    {0x10101010, 0x2A0A0A0A, 0x28080808, 0x10000000, true, BF_DST_ALPHA, BF_DST_ALPHA},
    {0x10101010, 0x3A0A0A0A, 0x28080808, 0x10000000, true, BF_DST_ALPHA, BF_ONE_MINUS_DST_ALPHA},
    {0xB0B0B0B0, 0x38080808, 0x00000000, 0x10000000, false, BF_ONE_MINUS_DST_ALPHA, BF_ZERO},
    {0xB0B0B0B0, 0x39090909, 0x00000000, 0x10000000, false, BF_ONE_MINUS_DST_ALPHA, BF_ONE},
    {0x90909090, 0x00000000, 0x38080808, 0x10000000, true, BF_ONE_MINUS_DST_ALPHA, BF_SRC_COLOR},
    {0xD0D0D0D0, 0x00000000, 0x38080808, 0x10000000, true, BF_ONE_MINUS_DST_ALPHA, BF_SRC_ALPHA},
    {0xD0D0D0D0, 0x00000000, 0x38080808, 0x10000080, true, BF_ONE_MINUS_DST_ALPHA, BF_ONE_MINUS_SRC_ALPHA},
    {0x10101010, 0x2A0A0A0A, 0x38080808, 0x10000000, true, BF_ONE_MINUS_DST_ALPHA, BF_DST_ALPHA},
    {0x10101010, 0x3A0A0A0A, 0x38080808, 0x10000000, true, BF_ONE_MINUS_DST_ALPHA, BF_ONE_MINUS_DST_ALPHA},
    {0xB0B0B0B0, 0x00000000, 0x00000000, 0x10000000, false, BF_DST_COLOR, BF_ZERO},
    {0xB0B0B0B0, 0x01010101, 0x00000000, 0x10000000, false, BF_DST_COLOR, BF_ONE},
    {0x90909090, 0x00000000, 0x00000000, 0x10000000, true, BF_DST_COLOR, BF_SRC_COLOR},
    {0xD0D0D0D0, 0x00000000, 0x00000000, 0x10000000, true, BF_DST_COLOR, BF_SRC_ALPHA},
    {0xD0D0D0D0, 0x00000000, 0x00000000, 0x10000080, true, BF_DST_COLOR, BF_ONE_MINUS_SRC_ALPHA},
    {0x10101010, 0x2A0A0A0A, 0x00000000, 0x10000000, true, BF_DST_COLOR, BF_DST_ALPHA},
    {0x10101010, 0x3A0A0A0A, 0x00000000, 0x10000000, true, BF_DST_COLOR, BF_ONE_MINUS_DST_ALPHA},
    {0xB0B0B0B0, 0x04040404, 0x00000000, 0x10000000, false, BF_ONE_MINUS_DST_COLOR, BF_ZERO},
    {0xB0B0B0B0, 0x05050505, 0x00000000, 0x10000000, false, BF_ONE_MINUS_DST_COLOR, BF_ONE},
    {0x90909090, 0x00000000, 0x04040404, 0x10000000, true, BF_ONE_MINUS_DST_COLOR, BF_SRC_COLOR},
    {0xD0D0D0D0, 0x00000000, 0x04040404, 0x10000000, true, BF_ONE_MINUS_DST_COLOR, BF_SRC_ALPHA},
    {0xD0D0D0D0, 0x00000000, 0x04040404, 0x10000080, true, BF_ONE_MINUS_DST_COLOR, BF_ONE_MINUS_SRC_ALPHA},
    {0x10101010, 0x2A0A0A0A, 0x04040404, 0x10000000, true, BF_ONE_MINUS_DST_COLOR, BF_DST_ALPHA},
    {0x10101010, 0x3A0A0A0A, 0x04040404, 0x10000000, true, BF_ONE_MINUS_DST_COLOR, BF_ONE_MINUS_DST_ALPHA},
    {0x50B0B0B0, 0x00080808, 0x00000000, 0x10000000, false, BF_SRC_ALPHA_SATURATE, BF_ZERO},
    {0x10909090, 0x00090909, 0x00000000, 0x10000000, false, BF_SRC_ALPHA_SATURATE, BF_ONE},
};

// Bits 25-27 of the control word: relations that pass (less 4, equal 2, greater 1).
constexpr uint8_t kAlphaPass[8] = {7, 3, 5, 1, 6, 2, 4, 0};

// Both arrays run alpha, red, green, blue, so element 0 is alpha whichever channel is being
// computed. For channel 0 the colour factors therefore yield alpha too.
double factor(BoardBlendFactor f, const double s[4], const double d[4], int channel) {
  switch (f) {
    case BF_ZERO: return 0.0;
    case BF_ONE: return 1.0;
    case BF_SRC_COLOR: return s[channel];
    case BF_ONE_MINUS_SRC_COLOR: return 1.0 - s[channel];
    case BF_SRC_ALPHA: return s[0];
    case BF_ONE_MINUS_SRC_ALPHA: return 1.0 - s[0];
    case BF_DST_ALPHA: return d[0];
    case BF_ONE_MINUS_DST_ALPHA: return 1.0 - d[0];
    case BF_DST_COLOR: return d[channel];
    case BF_ONE_MINUS_DST_COLOR: return 1.0 - d[channel];
    // The alpha channel takes the source whole; the colours are limited by the room left in
    // destination alpha. With source alpha 0.8 over destination alpha 0.5 the colour factor is
    // min(0.8, 0.5) = 0.5.
    case BF_SRC_ALPHA_SATURATE: return channel == 0 ? 1.0 : std::min(s[0], 1.0 - d[0]);
  }
  return 0.0;
}

// The 16 logic ops on one 8-bit channel.
uint32_t logicOp(uint32_t op, uint32_t s, uint32_t d) {
  uint32_t r = 0;
  // The caller shifts the raster-op word down without masking it, so the ops of higher channels
  // are still above the low nibble and have to be cut off here.
  switch (op & 0xF) {
    case 0: r = 0; break;
    case 1: r = s & d; break;
    case 2: r = s & ~d; break;
    case 3: r = s; break;
    case 4: r = ~s & d; break;
    case 5: r = d; break;
    case 6: r = s ^ d; break;
    case 7: r = s | d; break;
    case 8: r = ~(s | d); break;
    case 9: r = ~(s ^ d); break;
    case 10: r = ~d; break;
    case 11: r = s | ~d; break;
    case 12: r = ~s; break;
    case 13: r = ~s | d; break;
    case 14: r = ~(s & d); break;
    case 15: r = 0xFF; break;
  }
  // The complements work on 32 bits: op 12 on 0x0F gives 0xFFFFFFF0. Without the mask the extra
  // bits would spill into the higher channels once the caller shifts the result into place.
  return r & 0xFF;
}
}  // namespace

// Takes a snapshot of the state: later register changes show only after decoding again. It takes
// no lock itself.
BoardFragment BoardDecodeFragment(const BoardState& b) {
  // Zeroing matters when no pair matches: known then stays false and both factors stay BF_ZERO.
  BoardFragment f{};
  const uint32_t control = b.reg[BOARD_REG_ALPHA_BLEND / 4];
  // Three bits keep the value in 0..7, so it can index kAlphaPass without a range check.
  f.alphaFunc = static_cast<int>((control >> 25) & 7);
  f.alphaRef = (control >> 16) & 0xFF;
  f.colorMask = b.colorMask;
  // Stored even when blending, but it holds logic ops only while blend is false; the functions
  // below test blend before reading it.
  f.rasterOp = b.ropBlend;
  // A raster op has no high nibble in any channel; one minus source alpha
  // with zero has the copy's word, which its class tells apart.
  f.blend = (b.ropBlend & 0xF0F0F0F0) != 0 || (b.ropBlend == 0x03030303 && (control & 0x30000000) == 0x30000000);
  if (f.blend) {
    const bool w47 = (b.word47 & 0x40000000) != 0;
    // The match is on whole words, with no nearest choice. A blend word with an unlisted
    // companion, such as 0x03030303 in class 0x30000000 with a nonzero blend word A, stays unknown
    // and is written as plain source.
    for (const BlendPair& p : kPairs)
      if (p.rop == b.ropBlend && p.a == b.blendA && p.b == b.blendB && p.control == (control & 0x300000C0) &&
          p.word47 == w47) {
        f.src = p.src, f.dst = p.dst, f.known = true;
        break;
      }
  }
  return f;
}

bool BoardAlphaPasses(const BoardFragment& f, uint32_t a) {
  // Exactly one relation bit is set, and the table's mask says whether it passes. With function 1
  // (mask 3) and reference 128, alpha 128 gives 2 and passes, while alpha 127 gives 4 and fails.
  const int relation = a < f.alphaRef ? 4 : a == f.alphaRef ? 2 : 1;
  return (kAlphaPass[f.alphaFunc] & relation) != 0;
}

// Computes all four channels by raster op, plain source or blend pair, then applies the colour
// mask once at the end, so the mask holds for every path.
uint32_t BoardCombine(const BoardFragment& f, uint32_t src, uint32_t dst) {
  uint32_t out = 0;
  if (!f.blend) {
    for (int shift = 0; shift < 32; shift += 8)
      out |= logicOp(f.rasterOp >> shift, (src >> shift) & 0xFF, (dst >> shift) & 0xFF) << shift;
  } else if (!f.known) {
    out = src;  // words the board does not know: it writes the source
  } else {
    double s[4], d[4];  // alpha, red, green, blue in 0..1
    for (int c = 0; c < 4; ++c) {
      // Channel 0 comes from bits 24-31 and channel 3 from bits 0-7, matching the order factor()
      // expects.
      s[c] = ((src >> (24 - 8 * c)) & 0xFF) / 255.0;
      d[c] = ((dst >> (24 - 8 * c)) & 0xFF) / 255.0;
    }
    for (int c = 0; c < 4; ++c) {
      // Source alpha with one minus source alpha, 0x80FF0000 over 0xFF0000FF: red is 128, blue
      // 127, and alpha 128 * 128 / 255 + 127 = 191.25, rounded to 191, giving 0xBF80007F.
      const double v = s[c] * factor(f.src, s, d, c) + d[c] * factor(f.dst, s, d, c);
      // Sums can exceed 1, as with one and one. Unclamped, 0x80 + 0x90 would be 0x110 and carry
      // into the neighbouring channel.
      out |= static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)) << (24 - 8 * c);
    }
  }
  // Set mask bits take the new value and clear bits keep dst: 0x00FFFFFF preserves destination
  // alpha, and a mask of 0 returns dst unchanged.
  return (dst & ~f.colorMask) | (out & f.colorMask);
}

bool BoardCombineCopies(const BoardFragment& f) {
  // Mirrors the unknown-word branch of BoardCombine; the two must change together. A known pair is
  // reported as no copy, whatever its factors.
  if (f.blend) return !f.known;
  for (int shift = 0; shift < 32; shift += 8)
    if (((f.rasterOp >> shift) & 0xF) != 3) return false;
  return true;
}

// Raster ops of the source alone (clear, copy, inverted copy, set) in every
// channel; words the board does not know (it writes the source); blend pairs
// with a destination factor of zero whose source factor reads no destination.
bool BoardCombineIgnoresDst(const BoardFragment& f) {
  if (!f.blend) {
    for (int shift = 0; shift < 32; shift += 8) {
      const uint32_t op = (f.rasterOp >> shift) & 0xF;
      // These are the four ops whose formula in logicOp has no d. One other channel is enough to
      // refuse: 0x03030306 copies three channels but xors blue with the destination.
      if (op != 0 && op != 3 && op != 12 && op != 15) return false;
    }
    return true;
  }
  if (!f.known) return true;
  // A new source factor that reads the destination must be added to these cases, or the default
  // would treat it as depending on the source alone.
  switch (f.src) {
    case BF_DST_ALPHA:
    case BF_ONE_MINUS_DST_ALPHA:
    case BF_DST_COLOR:
    case BF_ONE_MINUS_DST_COLOR:
    case BF_SRC_ALPHA_SATURATE: return false;
    // Any other destination factor lets d into the sum. Source alpha with zero returns true; one
    // with one returns false.
    default: return f.dst == BF_ZERO;
  }
}
