// The board's texel formats and the converters that build board-layout
// images from client images and software images, and read them back.
//
// Every builder packs a component into a field of n bits by one rule,
// rint(c * (2^n - 1)) with c limited to [0, 1], so the same texel packs to
// the same word whichever way it reaches the board, and a software image
// rebuilt from a board-layout image packs back to the same words.
#include <algorithm>
#include <array>
#include <cstring>
#include <emmintrin.h>
#include "oglnt/glcontext.h"
#include "oglnt/glmath.h"
#include "oglnt/image/pixel.h"
#include "oglnt/image/texlevel.h"

namespace {
inline uint32_t field(float c, uint32_t max) {
  if (!(c > 0.0f)) return 0;  // NaN too
  if (c >= 1.0f) return max;
  return static_cast<uint32_t>(c * static_cast<float>(max) + 0.5f);
}

// A byte's field of n bits: the rule above for c = b / 255.
constexpr std::array<uint8_t, 256> byteFields(uint32_t max) {
  std::array<uint8_t, 256> t{};
  for (uint32_t b = 0; b < 256; ++b) t[b] = static_cast<uint8_t>((b * max + 127) / 255);
  return t;
}
constexpr std::array<uint8_t, 256> kTo4 = byteFields(15), kTo5 = byteFields(31), kTo6 = byteFields(63);

// One texel's components as bytes.
struct Rgba8 {
  uint32_t r, g, b, a;
};

// Packs by the packer's kind code (1 L, 2 LA, 3 RGB, 4 RGBA, 5 A, 6 I); the
// luminance of L and LA is the red component.
inline uint32_t packBytes(uint32_t kindCode, uint32_t texelBits, Rgba8 c) {
  if (texelBits == TEXFMT_SIZE_8) return kindCode == TEXKIND_A + 1 ? c.a : c.r;
  if (texelBits == TEXFMT_SIZE_16) {
    switch (kindCode) {
      case TEXKIND_L + 1: return 0xFF00u | c.r;
      case TEXKIND_LA + 1: return c.a << 8 | c.r;
      case TEXKIND_RGB + 1: return uint32_t{kTo5[c.r]} << 11 | uint32_t{kTo6[c.g]} << 5 | kTo5[c.b];
      case TEXKIND_RGBA + 1:
        return uint32_t{kTo4[c.a]} << 12 | uint32_t{kTo4[c.r]} << 8 | uint32_t{kTo4[c.g]} << 4 | kTo4[c.b];
      default: return c.r;
    }
  }
  switch (kindCode) {
    case TEXKIND_L + 1: return 0xFF000000u | c.r << 16 | c.r << 8 | c.r;
    case TEXKIND_LA + 1: return c.a << 24 | c.r << 16 | c.r << 8 | c.r;
    case TEXKIND_RGB + 1: return 0xFF000000u | c.r << 16 | c.g << 8 | c.b;
    case TEXKIND_RGBA + 1: return c.a << 24 | c.r << 16 | c.g << 8 | c.b;
    default: return c.r;
  }
}

// The same from float components: 16-bit fields are rounded from the float
// itself, never from its byte.
inline uint32_t packFloats(uint32_t kindCode, uint32_t texelBits, float r, float g, float b, float a) {
  if (texelBits == TEXFMT_SIZE_16 && kindCode == TEXKIND_RGB + 1)
    return field(r, 31) << 11 | field(g, 63) << 5 | field(b, 31);
  if (texelBits == TEXFMT_SIZE_16 && kindCode == TEXKIND_RGBA + 1)
    return field(a, 15) << 12 | field(r, 15) << 8 | field(g, 15) << 4 | field(b, 15);
  return packBytes(kindCode, texelBits, Rgba8{field(r, 255), field(g, 255), field(b, 255), field(a, 255)});
}

constexpr uint32_t bitsPerTexel(uint32_t texelBits) {
  return texelBits == TEXFMT_SIZE_32 ? 32 : texelBits == TEXFMT_SIZE_16 ? 16 : 8;
}

// The row and word walk of every builder: texel(x, y) gives the packed texel,
// pad the value of a place past the end of a row.
template <class Texel>
void buildWords(uint32_t* out, uint32_t texelBits, int32_t W, int32_t H, uint32_t pad, Texel texel) {
  const uint32_t t = TexTexelsPerWord(texelBits), bits = bitsPerTexel(texelBits);
  for (int32_t y = 0; y < H; ++y) {
    for (int32_t x = 0; x < W; x += static_cast<int32_t>(t)) {
      uint32_t word = 0;
      for (uint32_t k = 0; k < t; ++k) {
        const int32_t xk = x + static_cast<int32_t>(k);
        word |= (xk < W ? texel(xk, y) : pad) << (k * bits);
      }
      *out++ = word;
    }
  }
}

// Place past the end of a row in the builders from client bytes and software
// images.
constexpr uint32_t padOf(TexBoardFormat f) { return f == TEXFMT_ARGB4444 ? 0xF000u : 0; }

uint32_t imageWords(const TexLevel* l, uint32_t texelBits) {
  return TexWordsPerRow(texelBits, static_cast<uint32_t>(l->W)) * static_cast<uint32_t>(l->H);
}

void storeImage(TexLevel* l, uint32_t* image, uint32_t texelBits) {
  l->boardImage = image;
  l->boardBytes = imageWords(l, texelBits) * 4;
  l->boardSize = TexLayoutWord(texelBits, static_cast<uint32_t>(l->W), static_cast<uint32_t>(l->H));
  l->texelBits = texelBits;
}

// Reallocates a level's board-layout image to its words plus 8 bytes.
uint32_t* reallocBoardImage(GlContext* gc, TexLevel* l, uint32_t texelBits) {
  const uint32_t bytes = imageWords(l, texelBits) * 4 + 8;
  auto* image = static_cast<uint32_t*>(__glRealloc(gc, l->boardImage, l->boardBytes, bytes));
  if (!image) {
    // The old image, if any, is still allocated and described by the level.
    return nullptr;
  }
  l->boardImage = image;
  return image;
}

// ---- Direct conversion of 8-bit client texels into board words ----------------------------
// The element of red, green, blue and alpha in a client texel of a format the
// direct converters read (alpha -1: none, 255 stands in).
struct ClientLayout {
  int32_t elements, r, g, b, a;
};
constexpr ClientLayout layoutOf(GLenum format) {
  switch (format) {
    case GL_RGB: return {3, 0, 1, 2, -1};
    case GL_RGBA: return {4, 0, 1, 2, 3};
    case GL_BGR_EXT: return {3, 2, 1, 0, -1};
    case GL_BGRA_EXT: return {4, 2, 1, 0, 3};
    case GL_LUMINANCE_ALPHA: return {2, 0, 0, 0, 1};
    default: return {1, 0, 0, 0, -1};  // GL_LUMINANCE: every component from its one element
  }
}

// One client texel of bytes as the board texel of format F: the packer with
// its kind and size known, so that each reduces to its few shifts and lookups.
template <TexBoardFormat F, GLenum Format>
inline uint32_t texelOf(const uint8_t* t) {
  constexpr ClientLayout c = layoutOf(Format);
  return packBytes(TexFormatKind(F) + 1, F & TEXFMT_SIZE_MASK,
                   Rgba8{t[c.r], t[c.g], t[c.b], c.a < 0 ? 255u : t[c.a]});
}

// ---- Texels a step at a time in the SSE2 lanes ---------------------------------------------
// Four client texels of RGB, RGBA, BGR or BGRA bytes, one a lane in the
// client's element order; a texel of three elements gets 255 as its fourth.
// Reads 16 bytes whatever the client format.
template <GLenum Format>
inline __m128i clientLanes(const uint8_t* s) {
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  if (layoutOf(Format).elements == 3) {
    // Texel k's bytes start at byte 3k: gather them into lane k.
    const __m128i lo = _mm_unpacklo_epi32(v, _mm_srli_si128(v, 3));
    const __m128i hi = _mm_unpacklo_epi32(_mm_srli_si128(v, 6), _mm_srli_si128(v, 9));
    v = _mm_or_si128(_mm_unpacklo_epi64(lo, hi), _mm_set1_epi32(static_cast<int>(0xFF000000u)));
  }
  return v;
}

// A byte's field of n bits in a 16-bit lane, (b * max + 127) / 255, is
// ((b + bias) * factor) >> 16 for every byte b: an add and a high multiply.
struct FieldRule {
  int16_t bias, factor;
};
constexpr FieldRule fieldRuleOf(int32_t max) {
  return max == 15 ? FieldRule{8, 3856} : max == 31 ? FieldRule{4, 7971} : max == 63 ? FieldRule{2, 16192} : FieldRule{0, 0};
}
static_assert([] {
  for (int32_t max : {15, 31, 63})
    for (int32_t b = 0; b < 256; ++b)
      if ((b + fieldRuleOf(max).bias) * fieldRuleOf(max).factor >> 16 != (b * max + 127) / 255) return false;
  return true;
}());
inline __m128i fieldLanes(__m128i e, __m128i bias, __m128i factor) {
  return _mm_mulhi_epu16(_mm_add_epi16(e, bias), factor);
}

// A 16-bit board texel's field size and place for element k of the client
// layout c (the fourth element is alpha).
struct FieldOf {
  int16_t max, place;  // place: the multiplier 2^shift
};
constexpr FieldOf fieldOf(TexBoardFormat f, ClientLayout c, int32_t k) {
  const bool rgb565 = f == TEXFMT_RGB565;
  if (k == 3) return rgb565 ? FieldOf{0, 0} : FieldOf{15, 4096};
  if (k == c.r) return rgb565 ? FieldOf{31, 2048} : FieldOf{15, 256};
  if (k == c.g) return rgb565 ? FieldOf{63, 32} : FieldOf{15, 16};
  return rgb565 ? FieldOf{31, 1} : FieldOf{15, 1};
}

// Four RGB, RGBA, BGR or BGRA texels from s as 32-bit board texels of F at out.
template <TexBoardFormat F, GLenum Format>
inline void storeWideLanes(uint32_t* out, const uint8_t* s) {
  __m128i v = clientLanes<Format>(s);
  if (layoutOf(Format).r == 0) {  // red in the low byte: swap it with blue
    const __m128i rb = _mm_and_si128(v, _mm_set1_epi32(0x00FF00FF));
    v = _mm_or_si128(_mm_and_si128(v, _mm_set1_epi32(static_cast<int>(0xFF00FF00u))),
                     _mm_or_si128(_mm_slli_epi32(rb, 16), _mm_srli_epi32(rb, 16)));
  }
  if (F == TEXFMT_XRGB8888) v = _mm_or_si128(v, _mm_set1_epi32(static_cast<int>(0xFF000000u)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
}

// Four RGB, RGBA, BGR or BGRA texels from s as 16-bit board texels of F, one
// a 32-bit lane.
template <TexBoardFormat F, GLenum Format>
inline __m128i narrowLanes(const uint8_t* s) {
  constexpr ClientLayout c = layoutOf(Format);
  const __m128i v = clientLanes<Format>(s);
  // Every element in a 16-bit lane, two texels a register; each becomes its
  // field, and a multiply-add of each texel's fields by their places leaves
  // two halves of the texel, summed after.
  constexpr FieldOf f0 = fieldOf(F, c, 0), f1 = fieldOf(F, c, 1), f2 = fieldOf(F, c, 2), f3 = fieldOf(F, c, 3);
  constexpr FieldRule r0 = fieldRuleOf(f0.max), r1 = fieldRuleOf(f1.max), r2 = fieldRuleOf(f2.max),
                      r3 = fieldRuleOf(f3.max);
  const __m128i bias = _mm_setr_epi16(r0.bias, r1.bias, r2.bias, r3.bias, r0.bias, r1.bias, r2.bias, r3.bias);
  const __m128i factor =
      _mm_setr_epi16(r0.factor, r1.factor, r2.factor, r3.factor, r0.factor, r1.factor, r2.factor, r3.factor);
  const __m128i place = _mm_setr_epi16(f0.place, f1.place, f2.place, f3.place, f0.place, f1.place, f2.place, f3.place);
  auto halves = [&](__m128i e) { return _mm_madd_epi16(fieldLanes(e, bias, factor), place); };
  const __m128i zero = _mm_setzero_si128();
  const __m128 lo = _mm_castsi128_ps(halves(_mm_unpacklo_epi8(v, zero)));
  const __m128 hi = _mm_castsi128_ps(halves(_mm_unpackhi_epi8(v, zero)));
  return _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0))),
                       _mm_castps_si128(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1))));
}

// Eight texels from s as 16-bit board texels of F at out.
template <TexBoardFormat F, GLenum Format>
inline void storeNarrowLanes(uint32_t* out, const uint8_t* s) {
  // Lanes hold 16-bit values: narrow them by the signed pack, biased.
  const __m128i offset = _mm_set1_epi32(0x8000);
  const __m128i lo = _mm_sub_epi32(narrowLanes<F, Format>(s), offset);
  const __m128i hi = _mm_sub_epi32(narrowLanes<F, Format>(s + 4 * layoutOf(Format).elements), offset);
  const __m128i t = _mm_xor_si128(_mm_packs_epi32(lo, hi), _mm_set1_epi16(static_cast<short>(0x8000)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), t);
}

// Four RGB, RGBA, BGR or BGRA texels from s as the 16-bit values of an 8-bit
// board format F (alpha for A8, else red) or of LA88 (alpha << 8 | red), one a
// 32-bit lane.
template <TexBoardFormat F, GLenum Format>
inline __m128i greyOfColourLanes(const uint8_t* s) {
  const __m128i v = clientLanes<Format>(s), low = _mm_set1_epi32(0xFF);
  const __m128i alpha = _mm_srli_epi32(v, 24);
  if (F == TEXFMT_A8) return alpha;
  const __m128i red = _mm_and_si128(_mm_srli_epi32(v, 8 * layoutOf(Format).r), low);
  return F == TEXFMT_LA88 ? _mm_or_si128(red, _mm_slli_epi32(alpha, 8)) : red;
}

// Sixteen colour texels as an 8-bit format, or eight as LA88, at out.
template <TexBoardFormat F, GLenum Format>
inline void storeGreyOfColourLanes(uint32_t* out, const uint8_t* s) {
  constexpr int32_t step = 4 * layoutOf(Format).elements;
  const __m128i offset = _mm_set1_epi32(0x8000);
  // The signed pack of 32-bit lanes narrows values below 65536 once biased.
  auto narrow = [&](const uint8_t* at) {
    const __m128i lo = _mm_sub_epi32(greyOfColourLanes<F, Format>(at), offset);
    const __m128i hi = _mm_sub_epi32(greyOfColourLanes<F, Format>(at + step), offset);
    return _mm_xor_si128(_mm_packs_epi32(lo, hi), _mm_set1_epi16(static_cast<short>(0x8000)));
  };
  if constexpr (F == TEXFMT_LA88) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), narrow(s));
  } else {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(narrow(s), narrow(s + 2 * step)));
  }
}

// Eight texels' luminance and alpha, one a 16-bit lane, as board texels of F
// at out (two, four or eight words).
template <TexBoardFormat F>
inline void storeGreyLanes(uint32_t* out, __m128i l, __m128i a) {
  auto* o = reinterpret_cast<__m128i*>(out);
  if constexpr ((F & TEXFMT_SIZE_MASK) == TEXFMT_SIZE_8) {
    const __m128i b = F == TEXFMT_A8 ? a : l;
    _mm_storel_epi64(o, _mm_packus_epi16(b, b));
  } else if constexpr ((F & TEXFMT_SIZE_MASK) == TEXFMT_SIZE_32) {
    // Bytes l, l, l, a of each texel: the low half l | l << 8, the high l | a << 8.
    const __m128i lo = _mm_or_si128(l, _mm_slli_epi16(l, 8));
    const __m128i hi = _mm_or_si128(l, _mm_slli_epi16(F == TEXFMT_XRGB8888 ? _mm_set1_epi16(255) : a, 8));
    _mm_storeu_si128(o, _mm_unpacklo_epi16(lo, hi));
    _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(lo, hi));
  } else if constexpr (F == TEXFMT_LA88) {
    _mm_storeu_si128(o, _mm_or_si128(l, _mm_slli_epi16(a, 8)));
  } else {
    auto fields = [](__m128i e, int32_t max) {
      const FieldRule r = fieldRuleOf(max);
      return fieldLanes(e, _mm_set1_epi16(r.bias), _mm_set1_epi16(r.factor));
    };
    if constexpr (F == TEXFMT_RGB565) {
      const __m128i f5 = fields(l, 31);
      _mm_storeu_si128(o, _mm_or_si128(_mm_or_si128(_mm_slli_epi16(f5, 11), _mm_slli_epi16(fields(l, 63), 5)), f5));
    } else {  // ARGB4444: the luminance field in red, green and blue
      _mm_storeu_si128(o, _mm_or_si128(_mm_mullo_epi16(fields(l, 15), _mm_set1_epi16(0x111)),
                                       _mm_slli_epi16(fields(a, 15), 12)));
    }
  }
}

// A step of the lane forms: the texels it converts and the bytes it reads.
struct LaneStep {
  int32_t texels, reads;
};
template <TexBoardFormat F, GLenum Format>
constexpr LaneStep laneStepOf() {
  constexpr int32_t e = layoutOf(Format).elements;
  if (e == 1) return {16, 16};
  if (e == 2) return {8, 16};
  if (F == TEXFMT_XRGB8888 || F == TEXFMT_ARGB8888) return {4, 16};
  if (F == TEXFMT_RGB565 || F == TEXFMT_ARGB4444 || F == TEXFMT_LA88) return {8, 4 * e + 16};
  return {16, 12 * e + 16};  // the 8-bit formats
}

// One step's texels from s as board texels of F at out, the same as texelOf gives.
template <TexBoardFormat F, GLenum Format>
inline void storeLanes(uint32_t* out, const uint8_t* s) {
  constexpr int32_t e = layoutOf(Format).elements;
  if constexpr (e >= 3) {
    if constexpr ((F & TEXFMT_SIZE_MASK) == TEXFMT_SIZE_32) storeWideLanes<F, Format>(out, s);
    else if constexpr (F == TEXFMT_RGB565 || F == TEXFMT_ARGB4444) storeNarrowLanes<F, Format>(out, s);
    else storeGreyOfColourLanes<F, Format>(out, s);
    return;
  }
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  if constexpr (e == 1) {
    // Sixteen luminance bytes; alpha 255.
    if constexpr (F == TEXFMT_L8 || F == TEXFMT_I8) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
    } else if constexpr (F == TEXFMT_A8) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_set1_epi8(-1));
    } else {
      constexpr int32_t half = 8 / static_cast<int32_t>(TexTexelsPerWord(F & TEXFMT_SIZE_MASK));
      const __m128i zero = _mm_setzero_si128(), opaque = _mm_set1_epi16(255);
      storeGreyLanes<F>(out, _mm_unpacklo_epi8(v, zero), opaque);
      storeGreyLanes<F>(out + half, _mm_unpackhi_epi8(v, zero), opaque);
    }
  } else if constexpr (F == TEXFMT_LA88) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);  // luminance low, alpha high: the client's order
  } else {
    // Eight luminance-alpha pairs.
    storeGreyLanes<F>(out, _mm_and_si128(v, _mm_set1_epi16(255)), _mm_srli_epi16(v, 8));
  }
}

// A rectangle of client rows (row stride in bytes) into a board-layout image
// of W texels a row, at texel (x0, y0). Whole words are written whole; the
// texels of a word the rectangle shares with others are merged in, and a row
// that ends the image fills the rest of its last word with the pad.
template <TexBoardFormat F, GLenum Format>
void convertRect(uint32_t* image, int32_t W, int32_t x0, int32_t y0, int32_t width, int32_t height,
                 const uint8_t* base, uint64_t stride) {
  constexpr uint32_t bits = F & TEXFMT_SIZE_MASK, t = TexTexelsPerWord(bits), shift = bitsPerTexel(bits);
  constexpr uint32_t mask = shift == 32 ? 0xFFFFFFFFu : (1u << shift) - 1;
  constexpr int32_t e = layoutOf(Format).elements;
  constexpr LaneStep step = laneStepOf<F, Format>();
  const uint32_t rowWords = TexWordsPerRow(bits, static_cast<uint32_t>(W));
  const uint32_t pad = padOf(F);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* s = base + static_cast<uint64_t>(y) * stride;
    uint32_t* row = image + static_cast<uint64_t>(y0 + y) * rowWords;
    int32_t x = x0;
    const int32_t end = x0 + width;
    // The texels before the first whole word, one by one.
    for (; x < end && x % static_cast<int32_t>(t) != 0; ++x, s += e) {
      const uint32_t at = static_cast<uint32_t>(x) % t * shift;
      uint32_t& w = row[x / static_cast<int32_t>(t)];
      w = (w & ~(mask << at)) | texelOf<F, Format>(s) << at;
    }
    // A step at a time while the step's read stays in the row.
    const int32_t left = (end - x) * e, steps = left >= step.reads ? (left - step.reads) / (step.texels * e) + 1 : 0;
    uint32_t* out = row + x / static_cast<int32_t>(t);
    for (int32_t i = 0; i < steps; ++i)
      storeLanes<F, Format>(out + i * (step.texels / static_cast<int32_t>(t)), s + i * step.texels * e);
    x += step.texels * steps, s += step.texels * e * steps;
    for (; x + static_cast<int32_t>(t) <= end; x += static_cast<int32_t>(t)) {
      uint32_t w = 0;
      for (uint32_t k = 0; k < t; ++k, s += e) w |= texelOf<F, Format>(s) << (k * shift);
      row[x / static_cast<int32_t>(t)] = w;
    }
    if (x < end) {
      uint32_t& w = row[x / static_cast<int32_t>(t)];
      if (end == W) w = 0;
      for (uint32_t k = 0; x < end; ++x, ++k, s += e) {
        const uint32_t at = k * shift;
        w = (w & ~(mask << at)) | texelOf<F, Format>(s) << at;
      }
      if (end == W)
        for (uint32_t k = static_cast<uint32_t>(x) % t; k < t; ++k) w |= pad << (k * shift);
    }
  }
}

using RectConverter = void (*)(uint32_t*, int32_t, int32_t, int32_t, int32_t, int32_t, const uint8_t*, uint64_t);
template <TexBoardFormat F>
constexpr std::array<RectConverter, 6> convertersOf() {
  return {convertRect<F, GL_LUMINANCE>, convertRect<F, GL_LUMINANCE_ALPHA>, convertRect<F, GL_RGB>,
          convertRect<F, GL_RGBA>,      convertRect<F, GL_BGR_EXT>,         convertRect<F, GL_BGRA_EXT>};
}
struct ConverterRow {
  TexBoardFormat format;
  std::array<RectConverter, 6> byClient;  // L, LA, RGB, RGBA, BGR, BGRA
};
constexpr ConverterRow kConverters[] = {
    {TEXFMT_L8, convertersOf<TEXFMT_L8>()},           {TEXFMT_A8, convertersOf<TEXFMT_A8>()},
    {TEXFMT_I8, convertersOf<TEXFMT_I8>()},           {TEXFMT_LA88, convertersOf<TEXFMT_LA88>()},
    {TEXFMT_RGB565, convertersOf<TEXFMT_RGB565>()},   {TEXFMT_ARGB4444, convertersOf<TEXFMT_ARGB4444>()},
    {TEXFMT_XRGB8888, convertersOf<TEXFMT_XRGB8888>()}, {TEXFMT_ARGB8888, convertersOf<TEXFMT_ARGB8888>()},
};
RectConverter converterOf(TexBoardFormat f, GLenum format) {
  int32_t client;
  switch (format) {
    case GL_LUMINANCE: client = 0; break;
    case GL_LUMINANCE_ALPHA: client = 1; break;
    case GL_RGB: client = 2; break;
    case GL_RGBA: client = 3; break;
    case GL_BGR_EXT: client = 4; break;
    case GL_BGRA_EXT: client = 5; break;
    default: return nullptr;
  }
  for (const ConverterRow& r : kConverters)
    if (r.format == f) return r.byClient[static_cast<size_t>(client)];
  return nullptr;
}

}  // namespace

bool __glTexTransferIsIdentity(const GlContext* gc) {
  const PixTransferState& t = gc->fe.mirror.pixel.transfer;
  return t.redScale == 1.0f && t.greenScale == 1.0f && t.blueScale == 1.0f && t.alphaScale == 1.0f &&
         t.redBias == 0.0f && t.greenBias == 0.0f && t.blueBias == 0.0f && t.alphaBias == 0.0f && !t.mapColor;
}

void urpftsSetTexelFormat(GlContext* gc, GLenum f, TexBoardFormat* out) {
  if (f == 1 || f == GL_LUMINANCE || (f >= GL_LUMINANCE4 && f <= GL_LUMINANCE16)) {
    *out = TEXFMT_L8;
  } else if (f == 2 || f == GL_LUMINANCE_ALPHA || (f >= GL_LUMINANCE4_ALPHA4 && f <= GL_LUMINANCE16_ALPHA16)) {
    *out = TEXFMT_LA88;
  } else if (f == 3 || f == GL_RGB || f == GL_R3_G3_B2 || f == GL_RGB4 || f == GL_RGB5 || f == GL_BGR_EXT) {
    *out = TEXFMT_RGB565;
  } else if (f == 4 || f == GL_RGBA || f == GL_RGBA2 || f == GL_RGBA4 || f == GL_BGRA_EXT) {
    *out = TEXFMT_ARGB4444;
  } else if (f == GL_ALPHA || (f >= GL_ALPHA4 && f <= GL_ALPHA16)) {
    *out = TEXFMT_A8;
  } else if (f == GL_INTENSITY || (f >= GL_INTENSITY4 && f <= GL_INTENSITY16)) {
    *out = TEXFMT_I8;
  } else if (f >= GL_RGB8 && f <= GL_RGB16) {
    *out = TEXFMT_XRGB8888;
  } else if (f == GL_RGB5_A1 || (f >= GL_RGBA8 && f <= GL_RGBA16)) {
    *out = TEXFMT_ARGB8888;
  }
  if (gc->urp.flags.pf2 & URP_PF2_THREAD_FEATURE2) {
    if (f == 3 || f == GL_RGB) *out = TEXFMT_XRGB8888;
    if (f == 4 || f == GL_RGBA) *out = TEXFMT_ARGB8888;
  }
}

TexBoardFormat __glTexBoardFormat(GlContext* gc, GLenum internalFormat) {
  TexBoardFormat f = 0;
  urpftsSetTexelFormat(gc, internalFormat, &f);
  return f;
}

uint32_t ql_munge_zan_texel(GlContext* gc, uint32_t kindCode, uint32_t texelBits, PixGroup* g) {
  // Colour indices always become colours through the index maps.
  if (!gc->pix.globalFastTexProcessing || g->format == GL_COLOR_INDEX) {
    __glModifyTexel(gc, g);
  } else if (gc->pix.globalClampTex) {
    g->red = __glClamp01(g->red);
    g->green = __glClamp01(g->green);
    g->blue = __glClamp01(g->blue);
    g->alpha = __glClamp01(g->alpha);
  }
  return packFloats(kindCode, texelBits, g->red, g->green, g->blue, g->alpha);
}

void __glSetTexConversionValues(GlContext* gc, GLenum format, GLenum type) {
  GlPixelState& p = gc->pix;
  p.globalElementsPerGroup = __glElementsPerGroup(format);
  p.globalBytesPerElement = __glBytesPerElement(type);
  p.globalInvBytesPerElement = p.globalBytesPerElement > 0.0f ? 1.0f / p.globalBytesPerElement : 0.0f;
  p.globalBytesPerElementInt = __glBytesPerElementInt(type);
  p.globalBytesPerElementShift = p.globalBytesPerElementInt == 4 ? 2 : p.globalBytesPerElementInt == 2 ? 1 : 0;
  p.globalFastTexProcessing = __glTexTransferIsIdentity(gc) && gc->modes.rgbaMode;
  p.globalClampTex = type == GL_FLOAT;
}

GLboolean QL_CreateHWLevel(GlContext* gc, TexLevel* l, GLenum format, GLenum type, const void* image) {
  __glSetTexConversionValues(gc, format, type);
  const GlPixelState& p = gc->pix;
  const TexBoardFormat f = __glTexBoardFormat(gc, l->storedFormat);
  const uint32_t bits = f & TEXFMT_SIZE_MASK, kindCode = TexFormatKind(f) + 1;
  auto* words = static_cast<uint32_t*>(__qlMalloc(imageWords(l, bits) * 4 + 8));
  if (!words) {
    __glSetError(gc, GL_OUT_OF_MEMORY);
    return GL_FALSE;
  }
  // Elements per client row of the tightly packed image.
  const int64_t rowElements = ElementOffset(0, 1, type, format, l->W, l->H);
  const int64_t e = p.globalElementsPerGroup;
  const uint32_t pad = packBytes(kindCode, bits, Rgba8{0, 0, 0, 255});
  buildWords(words, bits, l->W, l->H, pad, [&](int32_t x, int32_t y) {
    PixGroup g{};
    if (type == GL_BITMAP)
      __glExtractPixel(gc, &g, x, y, type, format, l->W, l->H, image);
    else
      __glExtractPixelFast(gc, &g, y * rowElements + x * e, type, format, image);
    return ql_munge_zan_texel(gc, kindCode, bits, &g);
  });
  if (l->boardImage) __glFree(gc, l->boardImage);
  storeImage(l, words, bits);
  return GL_TRUE;
}

void QLCreateTextureDirect(GlContext* gc, TexMachine* machine, int32_t index, int32_t xoffset, int32_t yoffset,
                           int32_t width, int32_t height, GLenum format, GLenum type, const void* pixels,
                           GLboolean packed) {
  TexLevel* l = machine->levels[index].level;
  if (!l) return;
  const TexBoardFormat f = __glTexBoardFormat(gc, l->storedFormat);
  const uint32_t bits = f & TEXFMT_SIZE_MASK, kindCode = TexFormatKind(f) + 1;
  uint32_t* words = reallocBoardImage(gc, l, bits);
  if (!words) return;
  storeImage(l, words, bits);

  // Source element of red, green, blue and alpha, and the client row layout.
  const int32_t e = __glElementsPerGroup(format);
  int32_t ri = 0, gi = 0, bi = 0, ai = -1;
  switch (format) {
    case GL_RGB: gi = 1, bi = 2; break;
    case GL_RGBA: gi = 1, bi = 2, ai = 3; break;
    case GL_BGR_EXT: ri = 2, gi = 1; break;
    case GL_BGRA_EXT: ri = 2, gi = 1, ai = 3; break;
    case GL_LUMINANCE_ALPHA: ai = 1; break;
    default: break;  // GL_LUMINANCE: every component from its one element
  }
  const PixStoreModes packedModes{GL_FALSE, GL_FALSE, 0, 0, 0, 1};
  const PixStoreModes& m = packed ? packedModes : gc->fe.mirror.pixel.unpack;
  const int32_t bytes = type == GL_UNSIGNED_SHORT ? 2 : 1;
  const uint64_t stride = __glRowStride(m, width, format, type);
  const auto* base = static_cast<const uint8_t*>(pixels) + static_cast<uint64_t>(m.skipRows) * stride +
                     static_cast<uint64_t>(m.skipPixels) * static_cast<uint64_t>(e * bytes);
  auto element = [&](const uint8_t* texel, int32_t k) -> uint32_t { return k < 0 ? 255u : texel[k]; };
  // A short as the general path reads it, v / 65535, so that each texel field
  // is the nearest to the short's value.
  auto shortValue = [&](const uint8_t* texel, int32_t k) -> float {
    if (k < 0) return 1.0f;
    const uint8_t* p = texel + 2 * k;
    const uint32_t v = m.swapBytes ? uint32_t{p[0]} << 8 | p[1] : uint32_t{p[1]} << 8 | p[0];
    return static_cast<float>(double(v) * __glK65535);
  };
  // The region lies at (xoffset, yoffset) from the first texel inside the
  // border; the fast path only covers whole levels.
  const int32_t x0 = xoffset + l->border, y0 = yoffset + l->border;
  if (type == GL_UNSIGNED_BYTE && x0 == 0 && y0 == 0 && width == l->W && height == l->H)
    if (const RectConverter convert = converterOf(f, format)) return convert(words, l->W, 0, 0, width, height, base, stride);
  buildWords(words, bits, l->W, l->H, padOf(f), [&](int32_t x, int32_t y) -> uint32_t {
    const int32_t cx = x - x0, cy = y - y0;
    if (cx < 0 || cy < 0 || cx >= width || cy >= height) return 0;
    const uint8_t* t = base + static_cast<uint64_t>(cy) * stride + static_cast<uint64_t>(cx) * (e * bytes);
    if (bytes == 2) return packFloats(kindCode, bits, shortValue(t, ri), shortValue(t, gi), shortValue(t, bi), shortValue(t, ai));
    return packBytes(kindCode, bits, Rgba8{element(t, ri), element(t, gi), element(t, bi), element(t, ai)});
  });
}

namespace {
// One software texel of n components as a board texel.
inline uint32_t packSoftTexel(uint32_t kindCode, uint32_t bits, int32_t n, const float* c) {
  switch (n) {
    case 1: return packFloats(kindCode, bits, c[0], c[0], c[0], c[0]);
    case 2: return packFloats(kindCode, bits, c[0], c[0], c[0], c[1]);
    case 3: return packFloats(kindCode, bits, c[0], c[1], c[2], 1.0f);
    default: return packFloats(kindCode, bits, c[0], c[1], c[2], c[3]);
  }
}
}  // namespace

GLboolean QL_CreateHWLevelfromSI(GlContext* gc, TexLevel* l) {
  const TexBoardFormat f = __glTexBoardFormat(gc, l->storedFormat);
  const uint32_t bits = f & TEXFMT_SIZE_MASK, kindCode = TexFormatKind(f) + 1;
  if (!l->softImage) return GL_FALSE;
  uint32_t* words = reallocBoardImage(gc, l, bits);
  if (!words) return GL_FALSE;
  const float* s = l->softImage;
  const int32_t n = l->components, W = l->W;
  buildWords(words, bits, l->W, l->H, padOf(f), [&](int32_t x, int32_t y) -> uint32_t {
    return packSoftTexel(kindCode, bits, n, s + (static_cast<int64_t>(y) * W + x) * n);
  });
  storeImage(l, words, bits);
  __glFree(gc, l->softImage);
  l->softImage = nullptr;
  return GL_TRUE;
}

GLboolean QL_UpdateHWLevelRect(GlContext* gc, TexLevel* l, int32_t x0, int32_t y0, int32_t width, int32_t height,
                               const float* texels) {
  const TexBoardFormat f = __glTexBoardFormat(gc, l->storedFormat);
  const uint32_t bits = f & TEXFMT_SIZE_MASK, kindCode = TexFormatKind(f) + 1;
  const bool whole = x0 == 0 && y0 == 0 && width == l->W && height == l->H;
  uint32_t* words = l->boardImage;
  if (whole) {
    if (!(words = reallocBoardImage(gc, l, bits))) return GL_FALSE;
    storeImage(l, words, bits);
  } else if (!words || l->softImage || l->texelBits != bits) {
    return GL_FALSE;
  }
  const uint32_t t = TexTexelsPerWord(bits), shift = bitsPerTexel(bits);
  const uint32_t mask = bits == TEXFMT_SIZE_32 ? 0xFFFFFFFFu : (1u << shift) - 1;
  const uint32_t rowWords = TexWordsPerRow(bits, static_cast<uint32_t>(l->W));
  const int32_t n = l->components;
  const float* c = texels;
  for (int32_t y = y0; y < y0 + height; ++y) {
    uint32_t* row = words + static_cast<int64_t>(y) * rowWords;
    for (int32_t x = x0; x < x0 + width; ++x, c += n) {
      const uint32_t at = static_cast<uint32_t>(x) % t * shift;
      uint32_t& w = row[static_cast<uint32_t>(x) / t];
      w = (w & ~(mask << at)) | packSoftTexel(kindCode, bits, n, c) << at;
    }
  }
  // Every row's places past its end hold the pad, as a rebuilt image has.
  if (const uint32_t used = static_cast<uint32_t>(l->W) % t) {
    uint32_t keep = 0, pad = 0;
    for (uint32_t k = 0; k < t; ++k) (k < used ? keep : pad) |= (k < used ? mask : padOf(f)) << (k * shift);
    for (int32_t y = 0; y < l->H; ++y) {
      uint32_t& w = words[static_cast<int64_t>(y) * rowWords + rowWords - 1];
      w = (w & keep) | pad;
    }
  }
  if (l->softImage) {
    __glFree(gc, l->softImage);
    l->softImage = nullptr;
  }
  return GL_TRUE;
}

GLboolean QL_CreateSILevelfromHW(GlContext* gc, TexLevel* l) {
  if (l->softImage || !l->boardImage) return GL_FALSE;
  auto* s = static_cast<float*>(GL_MALLOC(gc, l->softBytes ? l->softBytes : 4));
  if (!s) return GL_FALSE;
  const TexBoardFormat f = __glTexBoardFormat(gc, l->storedFormat);
  const uint32_t bits = f & TEXFMT_SIZE_MASK, t = TexTexelsPerWord(bits), shift = bitsPerTexel(bits);
  const uint32_t u = TexWordsPerRow(bits, static_cast<uint32_t>(l->W));
  const uint32_t mask = bits == TEXFMT_SIZE_32 ? 0xFFFFFFFFu : (1u << shift) - 1;
  const int32_t n = l->components;
  const float* b255 = byteToFloatTable.data();
  for (int32_t y = 0; y < l->H; ++y) {
    for (int32_t x = 0; x < l->W; ++x) {
      const uint32_t v = l->boardImage[y * u + x / t] >> (x % t * shift) & mask;
      float* c = s + (static_cast<int64_t>(y) * l->W + x) * n;
      switch (f) {
        case TEXFMT_LA88: c[0] = b255[v & 0xFF], c[1] = b255[v >> 8]; break;
        case TEXFMT_RGB565:
          c[0] = static_cast<float>(v >> 11) / 31.0f, c[1] = static_cast<float>(v >> 5 & 63) / 63.0f;
          c[2] = static_cast<float>(v & 31) / 31.0f;
          break;
        case TEXFMT_ARGB4444:
          c[0] = static_cast<float>(v >> 8 & 15) / 15.0f, c[1] = static_cast<float>(v >> 4 & 15) / 15.0f;
          c[2] = static_cast<float>(v & 15) / 15.0f, c[3] = static_cast<float>(v >> 12) / 15.0f;
          break;
        case TEXFMT_XRGB8888:
        case TEXFMT_ARGB8888:
          c[0] = b255[v >> 16 & 0xFF], c[1] = b255[v >> 8 & 0xFF], c[2] = b255[v & 0xFF];
          if (n == 4) c[3] = b255[v >> 24];
          break;
        default: c[0] = b255[v]; break;  // 8-bit formats
      }
    }
  }
  l->softImage = s;
  return GL_TRUE;
}

GLboolean QLSubTextureDirect(GlContext* gc, TexMachine* machine, int32_t index, int32_t xoffset, int32_t yoffset,
                             int32_t width, int32_t height, GLenum format, const void* pixels) {
  const TexLevel* l = machine->levels[index].level;
  if (!l || !pixels || width <= 0 || height <= 0) return GL_FALSE;
  const TexBoardFormat f = __glTexBoardFormat(gc, l->storedFormat);
  const RectConverter convert = converterOf(f, format);
  if (!convert || !l->boardImage || l->softImage || l->texelBits != (f & TEXFMT_SIZE_MASK)) return GL_FALSE;
  // A level a list shares is copied first; short of memory the command ends quietly.
  if (!EnsureLPImmed(gc, machine, index)) return GL_TRUE;
  TexLevel* mine = machine->levels[index].level;
  const PixStoreModes& m = gc->fe.mirror.pixel.unpack;
  const uint64_t stride = __glRowStride(m, width, format, GL_UNSIGNED_BYTE);
  const auto* base = static_cast<const uint8_t*>(pixels) + static_cast<uint64_t>(m.skipRows) * stride +
                     static_cast<uint64_t>(m.skipPixels) * static_cast<uint64_t>(__glElementsPerGroup(format));
  convert(mine->boardImage, mine->W, xoffset + mine->border, yoffset + mine->border, width, height, base, stride);
  return GL_TRUE;
}
