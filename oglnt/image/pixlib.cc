// The pixel library: sizes of formats and types, unpacking client images
// into tightly packed ones and packing them back under the store modes,
// reading one pixel group out of an image, pixel transfer, and writing a
// group back in a format and type. Bitmaps are most significant bit first
// inside the driver; LSB-first is applied at the client-memory edge only.
#include <algorithm>
#include <bit>
#include <array>
#include <cmath>
#include <cstring>
#include "oglnt/glcontext.h"
#include "oglnt/glmath.h"
#include "oglnt/image/pixel.h"

namespace {
// Entries come from a division by 255, not from a product with a rounded reciprocal, so 0 gives
// exactly 0 and 255 exactly 1.
constexpr std::array<float, 256> makeByteToFloat() {
  std::array<float, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<float>(i) / 255.0f;
  return t;
}
// Bit b moves to bit 7 - b: 0x01 becomes 0x80 and 0x06 becomes 0x60. Reversing twice restores the
// byte, so one table serves both for reading LSB-first client bytes and for writing them back.
constexpr std::array<uint8_t, 256> makeReversed() {
  std::array<uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) {
    int r = 0;
    for (int b = 0; b < 8; ++b) r |= ((i >> b) & 1) << (7 - b);
    t[i] = static_cast<uint8_t>(r);
  }
  return t;
}
}  // namespace

// Both tables have constant initializers, so they are filled before any dynamic initializer of the
// program runs.
extern const std::array<float, 256> byteToFloatTable = makeByteToFloat();
extern const std::array<uint8_t, 256> __glMsbToLsbTable = makeReversed();

namespace {
const auto& kByteToFloat = byteToFloatTable;
const auto& kReversed = __glMsbToLsbTable;

// Single-precision conversion constants.
const float k8 = __glK255;
const float k16 = __glK65535;

// n counts elements of T, not bytes: a 16-bit element 3 starts at byte 6. Copying through memcpy
// lets the image lie at any address, since client pointers need not be aligned for T.
template <class T>
T load(const void* image, int64_t n) {
  T v;
  std::memcpy(&v, static_cast<const uint8_t*>(image) + n * static_cast<int64_t>(sizeof(T)), sizeof v);
  return v;
}
// The counterpart of load. T fixes both the stride and the width written, so callers name it
// explicitly rather than let it be deduced from the value.
template <class T>
void store(void* image, int64_t n, T v) {
  std::memcpy(static_cast<uint8_t*>(image) + n * static_cast<int64_t>(sizeof(T)), &v, sizeof v);
}
// Bit 0 is the top bit of byte 0. For n = 10 the byte is 1 and the shift is 5, which selects mask
// 0x20. LSB-first data must have been reversed before it gets here.
bool bitAt(const void* image, int64_t n) {
  return (static_cast<const uint8_t*>(image)[n >> 3] >> (7 - (n & 7))) & 1;
}

// Element n as a colour or depth component.
float component(const void* image, int64_t n, GLenum type) {
  switch (type) {
    case GL_UNSIGNED_BYTE: return kByteToFloat[load<uint8_t>(image, n)];
    // The signed types use 2c + 1, which makes the range symmetric: -128 gives -255 * k8 and 127
    // gives 255 * k8. No stored value maps to exactly 0, as 0 itself gives k8.
    case GL_BYTE: return static_cast<float>((2.0 * load<int8_t>(image, n) + 1.0) * k8);
    case GL_UNSIGNED_SHORT: return static_cast<float>(double(load<uint16_t>(image, n)) * k16);
    case GL_SHORT: return static_cast<float>((2.0 * load<int16_t>(image, n) + 1.0) * k16);
    // The 32-bit types are scaled in double by 2^-32. The largest value falls just short of 1
    // there and rounds to 1.0f in the final conversion to float.
    case GL_UNSIGNED_INT: return static_cast<float>(double(load<uint32_t>(image, n)) * 0x1p-32);
    case GL_INT: return static_cast<float>((2.0 * load<int32_t>(image, n) + 1.0) * 0x1p-32);
    // Floats pass through unclamped, NaN included; limiting them is left to the transfer step.
    case GL_FLOAT: return load<float>(image, n);
    default: return 0.0f;
  }
}

// Element n as a 16.16 index.
void indexOf(const void* image, int64_t n, GLenum type, PixGroup* g) {
  // Cleared first because the float case alone produces a fraction; the integer types and bitmaps
  // are whole indices.
  g->fraction = 0;
  switch (type) {
    case GL_UNSIGNED_BYTE: g->index = load<uint8_t>(image, n); break;
    case GL_BYTE: g->index = load<int8_t>(image, n); break;
    case GL_UNSIGNED_SHORT: g->index = load<uint16_t>(image, n); break;
    case GL_SHORT: g->index = load<int16_t>(image, n); break;
    // Keeps the bit pattern, so values from 2^31 up become negative indices. The later masking by
    // a map's size still picks the entry their low bits name.
    case GL_UNSIGNED_INT: g->index = static_cast<int32_t>(load<uint32_t>(image, n)); break;
    case GL_INT: g->index = load<int32_t>(image, n); break;
    case GL_FLOAT: {
      // Rounding down, not toward zero, keeps the fraction non-negative: -1.25 becomes index -2
      // with fraction 0.75 * 65536 = 49152.
      const double v = load<float>(image, n), fl = std::floor(v);
      g->index = __glSatInt(fl);
      g->fraction = __glSatInt((v - fl) * 65536.0) & 0xFFFF;
      break;
    }
    case GL_BITMAP: g->index = bitAt(image, n); break;
    default: break;
  }
}

// A colour-map entry; a map without entries reads 0.
float floatEntry(const PixMap& m, int32_t i) { return m.base ? static_cast<const float*>(m.base)[i] : 0.0f; }
// Like floatEntry, this checks for a missing map but not the range of i; masked or a clamp has to
// bring i inside the map first.
int32_t intEntry(const PixMap& m, int32_t i) { return m.base ? static_cast<const int32_t*>(m.base)[i] : 0; }
// Relies on the ten map enumerants being consecutive. The argument is not checked, so it must be
// one of them.
const PixMap& mapOf(GlContext* gc, GLenum map) { return gc->fe.mirror.pixel.maps.map[map - GL_PIXEL_MAP_I_TO_I]; }
// Wraps an index into the map with a bit mask, which is a true modulo for power-of-two sizes: with
// 256 entries 300 reads entry 44 and -1 reads entry 255. An empty map gives 0, which the entry
// readers turn into a value of 0.
int32_t masked(const PixMap& m, int32_t i) { return m.size > 0 ? i & (m.size - 1) : 0; }
// An index map's entry replaces the index, fraction and all.
void mapIndex(const PixMap& m, PixGroup* g) {
  g->index = intEntry(m, masked(m, g->index));
  g->fraction = 0;
}

// The 16.16 index shifted by s bits (left for s > 0), kept in two words.
void shiftIndex(PixGroup* g, int32_t s) {
  // Joins both words into one 64-bit value so that bits cross between index and fraction. Index 3
  // with no fraction, shifted by -1, ends as index 1 with fraction 0x8000, that is 1.5.
  // Multiplying instead of shifting handles negative indices without a left shift of a negative
  // number.
  int64_t v = int64_t{g->index} * 65536 + (g->fraction & 0xFFFF);
  // The left shift is done unsigned so that overflow just drops high bits. Counts are capped at 63
  // because a shift by 64 or more is undefined, and s is widened before negation because INT32_MIN
  // has no 32-bit negative.
  if (s > 0) v = static_cast<int64_t>(static_cast<uint64_t>(v) << std::min(s, 63));
  else if (s < 0) v >>= std::min(-int64_t{s}, int64_t{63});
  // Takes bits 16 to 47; anything shifted above them is lost, so the index wraps to 32 bits.
  g->index = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v) >> 16));
  g->fraction = static_cast<int32_t>(v & 0xFFFF);
}

// Turns a colour index into a colour through the four I_TO_R to I_TO_A maps, which follow one
// another in the table. Each map has its own size, so the index is masked anew for each one. The
// fraction plays no part, and the format becomes GL_RGBA so that later steps treat the group as a
// colour.
void indexToRgba(GlContext* gc, PixGroup* g) {
  const PixMapTable& t = gc->fe.mirror.pixel.maps;
  const PixMap* m = &t.map[GL_PIXEL_MAP_I_TO_R - GL_PIXEL_MAP_I_TO_I];
  g->red = __glClamp01(floatEntry(m[0], masked(m[0], g->index)));
  g->green = __glClamp01(floatEntry(m[1], masked(m[1], g->index)));
  g->blue = __glClamp01(floatEntry(m[2], masked(m[2], g->index)));
  g->alpha = __glClamp01(floatEntry(m[3], masked(m[3], g->index)));
  g->format = GL_RGBA;
}

// Scale, bias and (with map colour) the colour maps of a colour group.
void transferColor(GlContext* gc, PixGroup* g) {
  const PixTransferState& t = gc->fe.mirror.pixel.transfer;
  // Nothing is clamped at this point: values may leave 0..1 and the caller decides whether to
  // bring them back with clampColor.
  g->red = g->red * t.redScale + t.redBias;
  g->green = g->green * t.greenScale + t.greenBias;
  g->blue = g->blue * t.blueScale + t.blueBias;
  g->alpha = g->alpha * t.alphaScale + t.alphaBias;
  // The lookup clamps its input itself, but the entry it returns is taken as stored, so a map can
  // still yield a value outside 0..1.
  if (t.mapColor) {
    g->red = __glMapComponentTS(gc, GL_PIXEL_MAP_R_TO_R, g->red);
    g->green = __glMapComponentTS(gc, GL_PIXEL_MAP_G_TO_G, g->green);
    g->blue = __glMapComponentTS(gc, GL_PIXEL_MAP_B_TO_B, g->blue);
    g->alpha = __glMapComponentTS(gc, GL_PIXEL_MAP_A_TO_A, g->alpha);
  }
}
// Also sets the format to GL_RGBA.
void clampColor(PixGroup* g) {
  g->red = __glClamp01(g->red), g->green = __glClamp01(g->green);
  g->blue = __glClamp01(g->blue), g->alpha = __glClamp01(g->alpha);
  g->format = GL_RGBA;
}

// Fills the group of a format from its first element e.
void extract(PixGroup* g, int64_t e, GLenum type, GLenum format, const void* image) {
  // e is the element of the group's first component; the lambda reads the k-th element after it.
  auto c = [&](int64_t k) { return component(image, e + k, type); };
  switch (format) {
    // The format is kept as it is, because __glModifyPixel applies different maps to colour and
    // stencil indices.
    case GL_COLOR_INDEX:
    case GL_STENCIL_INDEX: indexOf(image, e, type, g), g->format = format; return;
    // Writes the depth alone and leaves g->format as the caller had it, unlike the index and
    // colour cases.
    case GL_DEPTH_COMPONENT: g->depth = c(0); return;
    // Components the format lacks are filled in as OpenGL defines: 0 for colours and 1 for alpha.
    // The group leaves as GL_RGBA whatever colour format it came from.
    case GL_RED: g->red = c(0), g->green = g->blue = 0, g->alpha = 1; break;
    case GL_GREEN: g->green = c(0), g->red = g->blue = 0, g->alpha = 1; break;
    case GL_BLUE: g->blue = c(0), g->red = g->green = 0, g->alpha = 1; break;
    case GL_ALPHA: g->alpha = c(0), g->red = g->green = g->blue = 0; break;
    case GL_RGB: g->red = c(0), g->green = c(1), g->blue = c(2), g->alpha = 1; break;
    case GL_RGBA: g->red = c(0), g->green = c(1), g->blue = c(2), g->alpha = c(3); break;
    case GL_LUMINANCE: g->red = g->green = g->blue = c(0), g->alpha = 1; break;
    case GL_LUMINANCE_ALPHA: g->red = g->green = g->blue = c(0), g->alpha = c(1); break;
    case GL_BGR_EXT: g->blue = c(0), g->green = c(1), g->red = c(2), g->alpha = 1; break;
    case GL_BGRA_EXT: g->blue = c(0), g->green = c(1), g->red = c(2), g->alpha = c(3); break;
    default: return;
  }
  g->format = GL_RGBA;
}

// The next 8 bits of a bit row from bit position `bit` (most significant
// first), reading bytes through the LSB-first table when asked; bits past
// `end` read 0.
uint8_t bitsAt(const uint8_t* row, int64_t bit, int64_t end, bool lsb) {
  uint32_t v = 0;
  // Each step shifts v even when no bit is read, so the bits stay aligned to the top. With bit = 3
  // and end = 8 the five bits 3 to 7 land in the upper five places and the low three are 0.
  for (int64_t k = bit; k < bit + 8; ++k) {
    v <<= 1;
    // The test also keeps the byte behind `end` from being touched, which may lie beyond the
    // client's image.
    if (k < end) {
      uint8_t byte = row[k >> 3];
      if (lsb) byte = kReversed[byte];
      v |= (byte >> (7 - (k & 7))) & 1;
    }
  }
  return static_cast<uint8_t>(v);
}

// Copies elements of b bytes with their byte order reversed: 11 22 33 44 becomes 44 33 22 11.
// Source and destination must not overlap, since a byte written early may still be needed as
// input.
void swapCopy(uint8_t* dst, const uint8_t* src, int64_t elements, int32_t b) {
  for (int64_t i = 0; i < elements; ++i, dst += b, src += b)
    for (int32_t k = 0; k < b; ++k) dst[k] = src[b - 1 - k];
}
}  // namespace

const uint8_t __glLowBitsMask[9] = {0x00, 0x01, 0x03, 0x07, 0x0F, 0x1F, 0x3F, 0x7F, 0xFF};
const uint8_t __glHighBitsMask[9] = {0x00, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE, 0xFF};

// ---- Geometry ---------------------------------------------------------------

float __glBytesPerElement(GLenum type) {
  switch (type) {
    case GL_BYTE: case GL_UNSIGNED_BYTE: return 1.0f;
    case GL_SHORT: case GL_UNSIGNED_SHORT: return 2.0f;
    // An eighth of a byte lets ElementOffset count bits as elements with the same formula as for
    // the other types.
    case GL_BITMAP: return 0.125f;
    default: return 4.0f;
  }
}

int32_t __glBytesPerElementInt(GLenum type) {
  switch (type) {
    case GL_BYTE: case GL_UNSIGNED_BYTE: return 1;
    case GL_SHORT: case GL_UNSIGNED_SHORT: return 2;
    // A bit has no whole byte size, so the size and stride code here tests for GL_BITMAP before it
    // uses this value.
    case GL_BITMAP: return 0;
    default: return 4;
  }
}

// Takes pixel formats, sized internal formats and the plain component counts 2, 3 and 4 alike. The
// range tests rely on the sized enumerants being consecutive; whatever matches none of them, such
// as index, depth or luminance, counts as one element.
int32_t __glElementsPerGroup(GLenum f) {
  if (f == 2 || f == GL_LUMINANCE_ALPHA || (f >= GL_LUMINANCE4_ALPHA4 && f <= GL_LUMINANCE16_ALPHA16)) return 2;
  if (f == 3 || f == GL_RGB || f == GL_BGR_EXT || f == GL_R3_G3_B2 || (f >= GL_RGB4 && f <= GL_RGB16)) return 3;
  if (f == 4 || f == GL_RGBA || f == GL_BGRA_EXT || (f >= GL_RGBA2 && f <= GL_RGBA16)) return 4;
  return 1;
}

uint64_t __glImageSize(int64_t width, int64_t height, GLenum format, GLenum type) {
  if (width <= 0 || height <= 0) return 0;
  const uint64_t e = static_cast<uint64_t>(__glElementsPerGroup(format));
  // Bitmap rows are padded to whole bytes: one 10 pixels wide takes 2 bytes a row.
  if (type == GL_BITMAP) return e * ((static_cast<uint64_t>(width) + 7) / 8) * static_cast<uint64_t>(height);
  return e * static_cast<uint64_t>(__glBytesPerElementInt(type)) * static_cast<uint64_t>(width) *
         static_cast<uint64_t>(height);
}

bool __glIsIndex(GLenum format) { return format == GL_COLOR_INDEX || format == GL_STENCIL_INDEX; }

int64_t ElementOffset(int64_t x, int64_t y, GLenum type, GLenum format, int64_t width, int64_t) {
  const int64_t e = __glElementsPerGroup(format);
  const double b = __glBytesPerElement(type);
  // r is the length of a row in elements, padding included. A bitmap 10 wide needs ceil(1.25) = 2
  // bytes, so r is 16 and pixel (3, 2) is element 3 + 2 * 16 = 35. This must agree with the packed
  // rows __glFillImageModes writes; the client's store modes do not enter here.
  const int64_t r = static_cast<int64_t>(std::ceil(double(e) * b * double(width)) / b);
  return x * e + y * r;
}

uint64_t __glRowStride(const PixStoreModes& m, int64_t width, GLenum format, GLenum type) {
  const uint64_t e = static_cast<uint64_t>(__glElementsPerGroup(format));
  // A row length of 0 means that the rows are as long as the image is wide.
  const uint64_t l = static_cast<uint64_t>(m.rowLength > 0 ? m.rowLength : std::max<int64_t>(width, 0));
  const uint64_t a = static_cast<uint64_t>(m.alignment > 0 ? m.alignment : 1);
  const uint64_t bytes = type == GL_BITMAP ? (e * l + 7) / 8 : e * static_cast<uint64_t>(__glBytesPerElementInt(type)) * l;
  // Rounds up to the next multiple of the alignment: five RGB byte pixels take 15 bytes, which
  // alignment 4 turns into 16.
  return (bytes + a - 1) / a * a;
}

// ---- Client images ------------------------------------------------------------

void __glFillImageModes(const PixStoreModes& m, GLint width, GLint height, GLenum format, GLenum type,
                        const void* client, void* packed) {
  if (width <= 0 || height <= 0) return;
  const int64_t e = __glElementsPerGroup(format);
  const uint64_t stride = __glRowStride(m, width, format, type);
  // The casts assume skip values that are not negative; a negative one would become a huge offset.
  const auto* src = static_cast<const uint8_t*>(client) + static_cast<uint64_t>(m.skipRows) * stride;
  auto* dst = static_cast<uint8_t*>(packed);
  if (type == GL_BITMAP) {
    // Skipping is counted in bits. With 11 pixels skipped and a width of 10, src moves on 1 byte,
    // reading starts at bit 3 and ends before bit 13, and out is 2 bytes a row.
    const int64_t p = e * m.skipPixels, bits = e * width, out = (bits + 7) / 8;
    src += p / 8;
    // src advances by the client's stride while dst simply runs on, so packed rows follow each
    // other without alignment; the unused bits of a row's last byte are 0.
    for (GLint row = 0; row < height; ++row, src += stride)
      for (int64_t k = 0; k < out; ++k) *dst++ = bitsAt(src, (p % 8) + 8 * k, (p % 8) + bits, m.lsbFirst);
    return;
  }
  const int32_t b = __glBytesPerElementInt(type);
  const uint64_t rowBytes = static_cast<uint64_t>(e * b) * static_cast<uint64_t>(width);
  src += static_cast<uint64_t>(m.skipPixels) * static_cast<uint64_t>(e * b);
  if (m.swapBytes && b > 1) {
    for (GLint row = 0; row < height; ++row, src += stride, dst += rowBytes) swapCopy(dst, src, e * width, b);
  } else if (stride == rowBytes) {
    std::memcpy(dst, src, rowBytes * static_cast<uint64_t>(height));
  } else {
    for (GLint row = 0; row < height; ++row, src += stride, dst += rowBytes) std::memcpy(dst, src, rowBytes);
  }
}

void __glEmptyImageModes(const PixStoreModes& m, GLint width, GLint height, GLenum format, GLenum type,
                         const void* packed, void* client) {
  if (width <= 0 || height <= 0) return;
  const int64_t e = __glElementsPerGroup(format);
  const uint64_t stride = __glRowStride(m, width, format, type);
  auto* dst = static_cast<uint8_t*>(client) + static_cast<uint64_t>(m.skipRows) * stride;
  const auto* src = static_cast<const uint8_t*>(packed);
  if (type == GL_BITMAP) {
    const int64_t p = e * m.skipPixels, bits = e * width, in = (bits + 7) / 8;
    // o is where the image starts inside its first destination byte, and bytes counts the
    // destination bytes a row touches. For o = 3 and 10 pixels that is (3 + 10 + 7) / 8 = 2.
    const int64_t o = p % 8, bytes = (o + bits + 7) / 8;
    dst += p / 8;
    for (GLint row = 0; row < height; ++row, dst += stride, src += in) {
      for (int64_t j = 0; j < bytes; ++j) {
        // Destination byte j holds row bits 8j - o .. 8j - o + 7.
        const int64_t first = 8 * j - o;
        // mask marks which bits of this byte belong to the image. In the example with o = 3 and 10
        // pixels it is 0x1F for the first byte and 0xF8 for the second.
        uint32_t bitsIn = 0, mask = 0;
        for (int k = 0; k < 8; ++k) {
          const int64_t n = first + k;
          bitsIn <<= 1, mask <<= 1;
          if (n >= 0 && n < bits) bitsIn |= bitAt(src, n), mask |= 1;
        }
        // The client's byte is read and merged so that pixels beside the rectangle survive. For
        // LSB-first memory it is reversed before the merge and again after it, as the mask is most
        // significant bit first.
        uint8_t old = dst[j];
        if (m.lsbFirst) old = kReversed[old];
        uint8_t v = static_cast<uint8_t>((old & ~mask) | (bitsIn & mask));
        dst[j] = m.lsbFirst ? kReversed[v] : v;
      }
    }
    return;
  }
  const int32_t b = __glBytesPerElementInt(type);
  const uint64_t rowBytes = static_cast<uint64_t>(e * b) * static_cast<uint64_t>(width);
  dst += static_cast<uint64_t>(m.skipPixels) * static_cast<uint64_t>(e * b);
  if (m.swapBytes && b > 1) {
    for (GLint row = 0; row < height; ++row, dst += stride, src += rowBytes) swapCopy(dst, src, e * width, b);
  } else if (stride == rowBytes) {
    std::memcpy(dst, src, rowBytes * static_cast<uint64_t>(height));
  } else {
    // Copies just the image's bytes of each row, so the client's alignment padding and the pixels
    // beyond the width stay untouched.
    for (GLint row = 0; row < height; ++row, dst += stride, src += rowBytes) std::memcpy(dst, src, rowBytes);
  }
}

void __glFillImage(GlContext* gc, GLint width, GLint height, GLenum format, GLenum type, const void* client,
                   void* packed) {
  __glFillImageModes(gc->fe.mirror.pixel.unpack, width, height, format, type, client, packed);
}
void __glEmptyImage(GlContext* gc, GLint width, GLint height, GLenum format, GLenum type, const void* packed,
                    void* client) {
  __glEmptyImageModes(gc->fe.mirror.pixel.pack, width, height, format, type, packed, client);
}

// ---- Pixel groups -----------------------------------------------------------------

void __glExtractPixel(GlContext*, PixGroup* g, int64_t x, int64_t y, GLenum type, GLenum format, int64_t width,
                      int64_t height, const void* image) {
  extract(g, ElementOffset(x, y, type, format, width, height), type, format, image);
}

void __glExtractPixelFast(GlContext*, PixGroup* g, int64_t element, GLenum type, GLenum format, const void* image) {
  // A shortcut for the common byte colours, where the element number is also the byte offset. It
  // reads the same table as the general path, so both give identical groups.
  if (type == GL_UNSIGNED_BYTE && (format == GL_RGB || format == GL_RGBA)) {
    const uint8_t* p = static_cast<const uint8_t*>(image) + element;
    g->red = kByteToFloat[p[0]], g->green = kByteToFloat[p[1]], g->blue = kByteToFloat[p[2]];
    g->alpha = format == GL_RGBA ? kByteToFloat[p[3]] : 1.0f;
    g->format = GL_RGBA;
    return;
  }
  extract(g, element, type, format, image);
}

// The component, clamped to 0..1, scaled by one less than the table's size and
// rounded to the nearest entry.
float __glMapComponentTS(GlContext* gc, GLenum map, float c) {
  const PixMap& m = mapOf(gc, map);
  // An empty map gives last = 0, and the lookup then reads 0.
  const int32_t last = std::max(m.size - 1, 0);
  const float x = c > 0 ? (c < 1 ? c : 1.0f) : 0.0f;  // NaN to 0
  // With 256 entries a component of 0.5 gives 0.5 * 255 + 0.5 = 128. The clamp holds the result
  // inside the map, whose size need not be a power of two here.
  return floatEntry(m, std::clamp(__glSatInt(x * static_cast<float>(last) + 0.5f), 0, last));
}

void __glModifyPixel(GlContext* gc, PixGroup* g) {
  const PixTransferState& t = gc->fe.mirror.pixel.transfer;
  if (__glIsIndex(g->format)) {
    shiftIndex(g, t.indexShift);
    // The addition is done unsigned so that an offset past the 32-bit range wraps instead of being
    // a signed overflow, which is undefined.
    g->index = static_cast<int32_t>(static_cast<uint32_t>(g->index) + static_cast<uint32_t>(t.indexOffset));
    // In RGBA mode a colour index is converted whether or not map colour is on, and the colour so
    // made skips scale and bias. Stencil indices stay indices in either mode.
    if (gc->modes.rgbaMode && g->format == GL_COLOR_INDEX) return indexToRgba(gc, g);
    if (t.mapColor && g->format == GL_COLOR_INDEX) mapIndex(mapOf(gc, GL_PIXEL_MAP_I_TO_I), g);
    else if (t.mapStencil && g->format == GL_STENCIL_INDEX) mapIndex(mapOf(gc, GL_PIXEL_MAP_S_TO_S), g);
    return;
  }
  if (g->format == GL_DEPTH_COMPONENT) return __glModifyPixelDepth(gc, g);
  transferColor(gc, g);
  // Outside RGBA mode the colour is left unclamped and its format unchanged.
  if (gc->modes.rgbaMode) clampColor(g);
}

void __glModifyPixelDepth(GlContext* gc, PixGroup* g) {
  const PixTransferState& t = gc->fe.mirror.pixel.transfer;
  // The clamp comes after scale and bias: 0.75 * 2 - 0.25 = 1.25 ends as 1.
  g->depth = __glClamp01(g->depth * t.depthScale + t.depthBias);
}

// Differs from __glModifyPixel in having no depth or stencil handling, and in leaving colour
// texels as they are when the context is not in RGBA mode.
void __glModifyTexel(GlContext* gc, PixGroup* g) {
  const PixTransferState& t = gc->fe.mirror.pixel.transfer;
  if (g->format == GL_COLOR_INDEX) {
    shiftIndex(g, t.indexShift);
    g->index = static_cast<int32_t>(static_cast<uint32_t>(g->index) + static_cast<uint32_t>(t.indexOffset));
    if (gc->modes.rgbaMode) return indexToRgba(gc, g);
    if (t.mapColor) mapIndex(mapOf(gc, GL_PIXEL_MAP_I_TO_I), g);
    return;
  }
  if (!gc->modes.rgbaMode) return;
  transferColor(gc, g);
  clampColor(g);
}

int64_t __glPixSigned(float c, double steps) {
  // For bytes, steps = 255: 1 gives floor(127.504) = 127 and -1 gives floor(-127.496) = -128, so
  // both ends of the type are reached. A stored 5 reads as 11/255 and comes back as floor(5.504) =
  // 5.
  const double v = std::floor(steps * c * 0.5 + 1.0 / 256);
  // v == v fails for NaN alone, which becomes 0. The clamp must come before the cast, because
  // converting a double outside the integer's range is undefined.
  return v == v ? static_cast<int64_t>(std::clamp(v, -0x1p62, 0x1p62)) : 0;
}

void WriteElement(GlContext* gc, PixGroup* g, GLenum type, GLenum format, int64_t n, int component, void* image) {
  if (type == GL_BITMAP) {
    if (!__glIsIndex(format)) __glError(gc, 0);  // bitmaps must have index format
    // One bit of the byte is replaced and its seven neighbours are kept, so bits left unwritten
    // hold what the buffer had before.
    uint8_t& byte = static_cast<uint8_t*>(image)[n >> 3];
    const uint8_t bit = static_cast<uint8_t>(0x80u >> (n & 7));
    byte = (g->index & 1) ? (byte | bit) : (byte & ~bit);  // an index masked to its lowest bit
    return;
  }
  if (__glIsIndex(format)) {
    // An index is masked to the type's bits; a signed type keeps only its positive ones.
    const int32_t i = g->index;
    switch (type) {
      case GL_UNSIGNED_BYTE: store<uint8_t>(image, n, static_cast<uint8_t>(i)); break;
      case GL_BYTE: store<uint8_t>(image, n, static_cast<uint8_t>(i & 0x7F)); break;
      case GL_UNSIGNED_SHORT: store<uint16_t>(image, n, static_cast<uint16_t>(i)); break;
      case GL_SHORT: store<uint16_t>(image, n, static_cast<uint16_t>(i & 0x7FFF)); break;
      case GL_UNSIGNED_INT: store<int32_t>(image, n, i); break;
      case GL_INT: store<int32_t>(image, n, i & 0x7FFFFFFF); break;
      // Float is the one type here that keeps the fraction: index 7 with fraction 0x8000 is stored
      // as 7.5.
      case GL_FLOAT: store<float>(image, n, static_cast<float>(i + g->fraction * 0x1p-16)); break;
      default: break;
    }
    return;
  }
  // Component 4, like any number outside 0 to 3, selects the depth.
  const float v = component == 0 ? g->red : component == 1 ? g->green : component == 2 ? g->blue
                : component == 3 ? g->alpha : g->depth;
  switch (type) {
    // Ties go to even, so 0.5 gives 127.5 and is stored as 128. The cast keeps the low 8 bits, so
    // the component has to be within 0..1 already: 2.0 would give 510 and be stored as 254.
    case GL_UNSIGNED_BYTE: store<uint8_t>(image, n, static_cast<uint8_t>(__glPixRoundEven(float(v * 255.0)))); break;
    case GL_BYTE: store<int8_t>(image, n, static_cast<int8_t>(__glPixSigned(v, 255.0))); break;
    case GL_UNSIGNED_SHORT:
      store<uint16_t>(image, n, static_cast<uint16_t>(__glPixRoundEven(float(v * 65535.0))));
      break;
    case GL_SHORT:
      store<int16_t>(image, n, static_cast<int16_t>(__glPixSigned(v, 65535.0)));
      break;
    // (in double, which holds 32 bits: a float would round them to 24)
    case GL_UNSIGNED_INT: {
      const double f = std::floor(4294967295.0 * v + 0.5);
      // The negated test sends NaN to 0 along with negative values, and the upper bound is tested
      // before the cast, which would be undefined beyond the type's range.
      store<uint32_t>(image, n, !(f > 0) ? 0u : f >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(f));
      break;
    }
    case GL_INT: {
      const int64_t r = __glPixSigned(v, 4294967295.0);
      // -1 and 1 reach exactly INT32_MIN and INT32_MAX; the clamp matters for components beyond
      // them.
      store<int32_t>(image, n, static_cast<int32_t>(std::clamp<int64_t>(r, INT32_MIN, INT32_MAX)));
      break;
    }
    case GL_FLOAT: store<float>(image, n, v); break;
    default: break;
  }
}

void __glInsertPixel(GlContext* gc, PixGroup* g, int64_t x, int64_t y, GLenum type, GLenum format, int64_t width,
                     int64_t height, void* image, PixElementWriter w) {
  // The image is addressed as a tightly packed one. The writer gets the element to write and the
  // component to take: 0 to 3 for red, green, blue and alpha, 4 for depth.
  const int64_t e = ElementOffset(x, y, type, format, width, height);
  switch (format) {
    case GL_COLOR_INDEX: case GL_STENCIL_INDEX: case GL_RED: w(gc, g, type, format, e, 0, image); break;
    case GL_GREEN: w(gc, g, type, format, e, 1, image); break;
    case GL_BLUE: w(gc, g, type, format, e, 2, image); break;
    case GL_ALPHA: w(gc, g, type, format, e, 3, image); break;
    case GL_DEPTH_COMPONENT: w(gc, g, type, format, e, 4, image); break;
    case GL_RGB: case GL_RGBA:
      for (int k = 0; k < (format == GL_RGB ? 3 : 4); ++k) w(gc, g, type, format, e + k, k, image);
      break;
    case GL_BGR_EXT: case GL_BGRA_EXT: {
      // Maps the place in memory to the component stored there: blue first, then green, red and
      // alpha.
      static constexpr int order[4] = {2, 1, 0, 3};
      for (int k = 0; k < (format == GL_BGR_EXT ? 3 : 4); ++k) w(gc, g, type, format, e + k, order[k], image);
      break;
    }
    case GL_LUMINANCE: case GL_LUMINANCE_ALPHA:
      // Luminance is the sum of the three colours, so 0.5, 0.25 and 0.5 give 1.25, held to 1. The
      // sum replaces the group's red, so the group no longer holds its original colour after this
      // call.
      g->red = __glClamp01(g->red + g->green + g->blue);
      w(gc, g, type, format, e, 0, image);
      if (format == GL_LUMINANCE_ALPHA) w(gc, g, type, format, e + 1, 3, image);
      break;
    default: break;
  }
}

void __glInsertPixelDepth(PixGroup* g, int64_t element, GLenum type, void* image) {
  // WriteElement is called with a null context below, and it uses the context just to report a
  // bitmap of a non-index format, so bitmaps have to be turned away here.
  if (type == GL_BITMAP) return;
  WriteElement(nullptr, g, type, GL_DEPTH_COMPONENT, element, 4, image);
}
