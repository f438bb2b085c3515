// glReadPixels and glCopyPixels. Reads go through a band buffer of 2048
// words: a band is as many whole rows as fit, and a row wider than the
// buffer is read in pieces of 2048 columns. Board words become client
// elements through a whole-band packer when transfer is the identity (and
// unsigned-byte luminance through one of its own), a per-pixel packer for the
// other colour formats, or pixel groups and the library's element writers.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include "oglnt/core/drv.h"
#include "oglnt/core/fbobj.h"
#include "oglnt/core/pixrect.h"
#include "oglnt/glcontext.h"
#include "oglnt/glmath.h"
#include "oglnt/image/pixdraw.h"
#include "oglnt/urp/urpdma.h"

namespace {

constexpr int kBandWords = 2048;
constexpr float kChannelScale = __glK255;  // board channel to [0, 1]

bool zero(float v) { return v == 0.0f; }

bool frontRead(GLenum b) {
  return b == GL_FRONT_LEFT || b == GL_FRONT_RIGHT || b == GL_FRONT || b == GL_LEFT || b == GL_RIGHT;
}

bool alphaPresent(GlContext* gc) { return gc->modes.alphaBits > 0 || gc->board.fb->state->ancillaryPlanes; }

bool identityTransfer(const PixTransferState& t) {
  return t.redScale == 1.0f && t.greenScale == 1.0f && t.blueScale == 1.0f && t.alphaScale == 1.0f &&
         zero(t.redBias) && zero(t.greenBias) && zero(t.blueBias) && zero(t.alphaBias) && !t.mapColor;
}

int64_t roundNear(double v) { return static_cast<int64_t>(std::floor(v + 0.5)); }

// Component order of a colour format in the destination: indexes into r, g, b, a.
int order(GLenum format, int out[4]) {
  switch (format) {
    case GL_RED: out[0] = 0; return 1;
    case GL_GREEN: out[0] = 1; return 1;
    case GL_BLUE: out[0] = 2; return 1;
    case GL_ALPHA: out[0] = 3; return 1;
    case GL_RGB: out[0] = 0, out[1] = 1, out[2] = 2; return 3;
    case GL_RGBA: out[0] = 0, out[1] = 1, out[2] = 2, out[3] = 3; return 4;
    case GL_BGR_EXT: out[0] = 2, out[1] = 1, out[2] = 0; return 3;
    case GL_BGRA_EXT: out[0] = 2, out[1] = 1, out[2] = 0, out[3] = 3; return 4;
    default: return 0;
  }
}

template <class T>
void put(void* dst, int64_t element, T v) {
  std::memcpy(static_cast<uint8_t*>(dst) + element * static_cast<int64_t>(sizeof(T)), &v, sizeof v);
}

// One component f in [0, 1] in a client type, rounding to nearest.
void putComponent(void* dst, int64_t element, GLenum type, float f) {
  switch (type) {
    case GL_UNSIGNED_BYTE: put<uint8_t>(dst, element, static_cast<uint8_t>(roundNear(255.0 * f))); break;
    case GL_BYTE: put<int8_t>(dst, element, static_cast<int8_t>(__glPixSigned(f, 255.0))); break;
    case GL_UNSIGNED_SHORT: put<uint16_t>(dst, element, static_cast<uint16_t>(roundNear(65535.0 * f))); break;
    case GL_SHORT: put<int16_t>(dst, element, static_cast<int16_t>(__glPixSigned(f, 65535.0))); break;
    case GL_UNSIGNED_INT: put<uint32_t>(dst, element, static_cast<uint32_t>(roundNear(4294967295.0 * f))); break;
    case GL_INT: put<int32_t>(dst, element, static_cast<int32_t>(roundNear((4294967295.0 * f - 1) / 2))); break;
    case GL_FLOAT: put<float>(dst, element, f); break;
    default: break;
  }
}

// The destination frame of a read: GL rows counted up from the window's
// bottom edge, columns from its left edge.
struct ReadFrame {
  int32_t left, bottom;  // the drawable's left column and bottom edge (exclusive) on the screen
};
ReadFrame frameOf(GlContext* gc) {
  return ReadFrame{__glSatInt(gc->urp.xform.drawLeft), __glSatInt(gc->urp.xform.drawBottom)};
}

// Reads rows [y, y + h) and columns [x, x + w) of a plane (GL window
// coordinates) in bands through the board's frame-read procedure; calls
// fn(words, count, first element index) per band row piece, in image order.
// A band that cannot be read ends the reading (GL_OUT_OF_MEMORY recorded):
// it and what follows reach nobody.
template <class Fn>
void readBands(GlContext* gc, int32_t x, int32_t y, int32_t w, int32_t h, int plane, Fn fn) {
  uint32_t band[kBandWords];
  const GLenum buffer = plane == GLPLANE_DEPTH     ? GL_DEPTH
                        : plane == GLPLANE_STENCIL ? GL_STENCIL
                        : plane == GLPLANE_BACK    ? GL_BACK
                                                   : GL_FRONT;
  gc->devProcs.validate_window(gc);
  const int32_t piece = std::min(w, kBandWords);
  const int32_t rows = std::max(1, kBandWords / std::max(piece, 1));
  for (int32_t done = 0; done < h;) {
    const int32_t n = std::min(rows, h - done);
    for (int32_t c0 = 0; c0 < w; c0 += piece) {
      const int32_t cols = std::min(piece, w - c0);
      std::memset(band, 0, sizeof band);
      // In 64 bits: a rectangle reaching past the integer range is off the screen there.
      gc->pix.readFailed = 0;
      gc->devProcs.get_fb_words(gc, buffer, __glSatInt(double(int64_t{x} + c0)), __glSatInt(double(int64_t{y} + done)),
                                cols, n, band);
      if (gc->pix.readFailed) return;
      for (int32_t r = 0; r < n; ++r) fn(band + static_cast<size_t>(r) * cols, cols, int64_t(done + r) * w + c0);
    }
    done += n;
  }
}

void modifyRgba(GlContext* gc, PixGroup* g) {
  const PixTransferState& t = gc->fe.mirror.pixel.transfer;
  float* c[4] = {&g->red, &g->green, &g->blue, &g->alpha};
  const float scale[4] = {t.redScale, t.greenScale, t.blueScale, t.alphaScale};
  const float bias[4] = {t.redBias, t.greenBias, t.blueBias, t.alphaBias};
  static constexpr GLenum maps[4] = {GL_PIXEL_MAP_R_TO_R, GL_PIXEL_MAP_G_TO_G, GL_PIXEL_MAP_B_TO_B,
                                     GL_PIXEL_MAP_A_TO_A};
  for (int k = 0; k < 4; ++k) {
    float v = *c[k] * scale[k] + bias[k];
    if (t.mapColor) v = __glMapComponentTS(gc, maps[k], v);
    if (std::signbit(v) && v != 0.0f) v = 0.0f;
    else if (v > 1.0f) v = 1.0f;
    *c[k] = v;
  }
  g->format = GL_RGBA;
}

// The colour group of a board word.
PixGroup colorGroup(GlContext* gc, uint32_t word, GLenum format, bool withIndex) {
  PixGroup g{};
  g.format = gc->modes.rgbaMode ? GL_RGBA : GL_COLOR_INDEX;
  g.red = ((word >> 16) & 0xFF) * kChannelScale;
  g.green = ((word >> 8) & 0xFF) * kChannelScale;
  g.blue = (word & 0xFF) * kChannelScale;
  g.alpha = (alphaPresent(gc) ? (word >> 24) : 255u) * kChannelScale;
  if (withIndex) g.index = static_cast<int32_t>(word >> 24);
  (void)format;
  return g;
}

// A stored depth as window z, by the metric the buffer holds whatever
// projection is in force now.
float depthOf(GlContext* gc, uint32_t word) {
  const float d = static_cast<float>(word & 0xFFFFFF) / __glDepthScale;
  return static_cast<float>(urpWindowDepth(gc->urp.bufferDepth, d));
}

void writeUbRgba(GlContext*, PixGroup* g, GLenum, GLenum, int64_t n, int component, void* image) {
  const float v = component == 0 ? g->red : component == 1 ? g->green : component == 2 ? g->blue : g->alpha;
  put<uint8_t>(image, n, static_cast<uint8_t>(__glSatInt(v * 255.0f + 0.5f)));
}
void writeFloatRgba(GlContext*, PixGroup* g, GLenum, GLenum, int64_t n, int component, void* image) {
  put<float>(image, n, component == 0 ? g->red : component == 1 ? g->green : component == 2 ? g->blue : g->alpha);
}

// Unsigned-byte luminance (and alpha) of a band under the identity
// transfer: what the group path gives, the channels taken to [0, 1] and
// clamped, their sum clamped, and each rounded to a byte.
void packLuminanceBytes(const uint32_t* band, uint8_t* out, int count, bool withAlpha, bool alpha) {
  static const auto level = [] {
    std::array<float, 256> t{};
    for (uint32_t c = 0; c < 256; ++c) t[c] = __glClamp01(static_cast<float>(c) * kChannelScale);
    return t;
  }();
  // (as the element writer converts an unsigned byte)
  const auto toByte = [](float v) { return static_cast<uint8_t>(__glPixRoundEven(float(v * 255.0))); };
  const int step = withAlpha ? 2 : 1;
  for (int i = 0; i < count; ++i, out += step) {
    const uint32_t w = band[i];
    out[0] = toByte(__glClamp01(level[w >> 16 & 0xFF] + level[w >> 8 & 0xFF] + level[w & 0xFF]));
    if (withAlpha) out[1] = toByte(level[alpha ? w >> 24 : 255u]);
  }
}

int planeOf(GlContext* gc, GLenum format) {
  if (format == GL_STENCIL_INDEX) return GLPLANE_STENCIL;
  if (format == GL_DEPTH_COMPONENT) return GLPLANE_DEPTH;
  return frontRead(gc->fe.mirror.pixel.readBuffer) ? GLPLANE_FRONT : GLPLANE_BACK;
}

void setConversionValues(GlContext* gc, GLenum format, GLenum type) {
  GlPixelState& p = gc->pix;
  p.globalElementsPerGroup = __glElementsPerGroup(format);
  p.globalBytesPerElement = __glBytesPerElement(type);
  p.globalInvBytesPerElement = 1.0f / p.globalBytesPerElement;
  p.globalBytesPerElementInt = __glBytesPerElementInt(type);
  p.globalBytesPerElementShift = p.globalBytesPerElementInt == 1 ? 0 : p.globalBytesPerElementInt == 2 ? 1 : 2;
}
}  // namespace

// ---- Packers -----------------------------------------------------------------------

namespace {
// Red, green, blue, alpha channel of a board word.
inline uint32_t channel(uint32_t w, int k) { return k == 3 ? w >> 24 : (w >> (16 - 8 * k)) & 0xFF; }

// The whole-band packer for one client type: conv turns a channel into the
// type's value.
template <class T, class Conv>
void packBand(const uint32_t* band, void* dst, int64_t element, int elements, int count, const int* ord, int n,
              uint32_t opaque, Conv conv) {
  auto* out = static_cast<uint8_t*>(dst) + element * static_cast<int64_t>(sizeof(T));
  const size_t step = static_cast<size_t>(elements) * sizeof(T);
  for (int i = 0; i < count; ++i, out += step) {
    const uint32_t w = band[i] | opaque;
    for (int k = 0; k < n; ++k) {
      const T v = conv(channel(w, ord[k]));
      std::memcpy(out + k * sizeof(T), &v, sizeof v);
    }
  }
}

// Unsigned bytes, the common layouts as whole words or bytes.
void packBandBytes(const uint32_t* band, uint8_t* out, int count, GLenum format, const int* ord, int n,
                   uint32_t opaque) {
  switch (format) {
    case GL_BGRA_EXT:  // the board word's own byte order
    case GL_RGBA: {    // red and blue swapped
      const bool swap = format == GL_RGBA;
      if (!opaque && !swap) return (void)std::memcpy(out, band, static_cast<size_t>(count) * 4);
      int i = 0;
      const __m128i o = _mm_set1_epi32(static_cast<int>(opaque)), ag = _mm_set1_epi32(int(0xFF00FF00u)),
                    low = _mm_set1_epi32(0xFF);
      for (; i + 4 <= count; i += 4, out += 16) {
        __m128i w = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(band + i)), o);
        if (swap)
          w = _mm_or_si128(_mm_and_si128(w, ag), _mm_or_si128(_mm_and_si128(_mm_srli_epi32(w, 16), low),
                                                              _mm_slli_epi32(_mm_and_si128(w, low), 16)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), w);
      }
      for (; i < count; ++i, out += 4) {
        uint32_t w = band[i] | opaque;
        if (swap) w = (w & 0xFF00FF00u) | (w >> 16 & 0xFFu) | (w & 0xFFu) << 16;
        std::memcpy(out, &w, 4);
      }
      return;
    }
    case GL_RGB:
      for (int i = 0; i < count; ++i, out += 3) {
        const uint32_t w = band[i];
        out[0] = static_cast<uint8_t>(w >> 16), out[1] = static_cast<uint8_t>(w >> 8), out[2] = static_cast<uint8_t>(w);
      }
      return;
    default:
      if (n == 1) {
        for (int i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(channel(band[i] | opaque, ord[0]));
        return;
      }
      return packBand<uint8_t>(band, out, 0, n, count, ord, n, opaque, [](uint32_t c) { return uint8_t(c); });
  }
}
}  // namespace

void __glInsertPixelsBlazinglyFast(const uint32_t* band, void* dst, int64_t element, int elements, int count,
                                   GLenum type, GLenum format, bool alpha) {
  int ord[4];
  const int n = order(format, ord);
  const uint32_t opaque = alpha ? 0u : 0xFF000000u;
  // A channel value c (0..255) in a client type by repeating its bits, which
  // gives the nearest value of c / 255 in the type: 255 the type's largest (for
  // the signed types the halves up of __glPixSigned). The type is chosen once a band.
  const auto pack = [&](auto conv) {
    packBand<decltype(conv(0u))>(band, dst, element, elements, count, ord, n, opaque, conv);
  };
  switch (type) {
    case GL_UNSIGNED_BYTE:
      if (elements != n) return pack([](uint32_t c) { return uint8_t(c); });
      return packBandBytes(band, static_cast<uint8_t*>(dst) + element, count, format, ord, n, opaque);
    case GL_BYTE: return pack([](uint32_t c) { return int8_t(c >> 1); });
    case GL_UNSIGNED_SHORT: return pack([](uint32_t c) { return uint16_t(c * 0x101u); });
    case GL_SHORT: return pack([](uint32_t c) { return int16_t(c << 7 | c >> 1); });
    case GL_UNSIGNED_INT: return pack([](uint32_t c) { return c * 0x01010101u; });
    case GL_INT: return pack([](uint32_t c) { return int32_t(c << 23 | c << 15 | c << 7 | c >> 1); });
    case GL_FLOAT: return pack([](uint32_t c) { return static_cast<float>(c) / 255.0f; });
    default: return;
  }
}

void __glInsertPixelAtElementFast(const PixGroup* g, GLenum type, GLenum format, void* dst, int64_t element) {
  int ord[4];
  const int n = order(format, ord);
  const float c[4] = {g->red, g->green, g->blue, g->alpha};
  for (int k = 0; k < n; ++k) putComponent(dst, element + k, type, c[ord[k]]);
}

void __glInsertPixelAtElement(GlContext* gc, PixGroup* g, GLenum format, GLenum type, void* dst,
                              PixElementWriter writer, int64_t e) {
  switch (format) {
    case GL_COLOR_INDEX: case GL_STENCIL_INDEX: case GL_RED: writer(gc, g, type, format, e, 0, dst); break;
    case GL_GREEN: writer(gc, g, type, format, e, 1, dst); break;
    case GL_BLUE: writer(gc, g, type, format, e, 2, dst); break;
    case GL_ALPHA: writer(gc, g, type, format, e, 3, dst); break;
    case GL_DEPTH_COMPONENT: writer(gc, g, type, format, e, 4, dst); break;
    case GL_RGB: case GL_RGBA: case GL_BGR_EXT: case GL_BGRA_EXT: {
      int ord[4];
      const int n = order(format, ord);
      for (int k = 0; k < n; ++k) writer(gc, g, type, format, e + k, ord[k], dst);
      break;
    }
    case GL_LUMINANCE: case GL_LUMINANCE_ALPHA: {
      const float l = g->red + g->green + g->blue;
      g->red = __glClamp01(l);
      writer(gc, g, type, format, e, 0, dst);
      if (format == GL_LUMINANCE_ALPHA) writer(gc, g, type, format, e + 1, 3, dst);
      break;
    }
    default: break;
  }
}

// ---- glReadPixels -----------------------------------------------------------------------

bool __glCheckReadPixelArgs(GlContext* gc, GLsizei width, GLsizei height, GLenum format, GLenum type) {
  GLenum error = 0;
  if (width < 0 || height < 0) error = GL_INVALID_VALUE;
  else {
    switch (format) {
      case GL_COLOR_INDEX: if (gc->modes.rgbaMode) error = GL_INVALID_OPERATION; break;
      case GL_STENCIL_INDEX: if (!gc->modes.stencilPresent) error = GL_INVALID_OPERATION; break;
      case GL_DEPTH_COMPONENT: if (!gc->modes.depthPresent) error = GL_INVALID_OPERATION; break;
      case GL_RED: case GL_GREEN: case GL_BLUE: case GL_ALPHA: case GL_RGB: case GL_RGBA: case GL_LUMINANCE:
      case GL_LUMINANCE_ALPHA: case GL_BGR_EXT: case GL_BGRA_EXT: break;
      default: error = GL_INVALID_ENUM; break;
    }
    if (!error && !(type >= GL_BYTE && type <= GL_FLOAT) && type != GL_BITMAP) error = GL_INVALID_ENUM;
    // Bitmaps hold indexes only.
    if (!error && type == GL_BITMAP && format != GL_COLOR_INDEX && format != GL_STENCIL_INDEX) error = GL_INVALID_ENUM;
    // (a stencil bitmap is read in either mode: the colour-index one is refused in RGBA above)
  }
  if (error) __glSetError(gc, error);
  return error == 0;
}

void __glDoReadPixels(GlContext* gc, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                      void* dst) {
  PixElementWriter writer = WriteElement;
  if (format == GL_RGBA && type == GL_UNSIGNED_BYTE) writer = writeUbRgba;
  if (format == GL_RGBA && type == GL_FLOAT) writer = writeFloatRgba;
  const int plane = planeOf(gc, format);
  setConversionValues(gc, format, type);
  const PixTransferState& t = gc->fe.mirror.pixel.transfer;
  const bool fast = format != GL_COLOR_INDEX && format != GL_LUMINANCE && format != GL_LUMINANCE_ALPHA &&
                    type != GL_BITMAP && gc->board.kernelHw->w[0x78 / 4] == 0;
  const float s = kChannelScale * 255.0f;
  const bool band = fast && s > 0.9999f && s < 1.0001f && identityTransfer(t);
  const int e = gc->pix.globalElementsPerGroup;
  const bool alpha = alphaPresent(gc);
  const bool identityDepth = t.depthScale == 1.0f && zero(t.depthBias);
  const bool luminanceBytes = (format == GL_LUMINANCE || format == GL_LUMINANCE_ALPHA) && type == GL_UNSIGNED_BYTE &&
                              gc->modes.rgbaMode && identityTransfer(t);
  // Elements of a row of the packed image: a bitmap's rows start on whole bytes.
  const int64_t rowElements = type == GL_BITMAP ? (int64_t{width} * e + 7) / 8 * 8 : int64_t{width} * e;
  readBands(gc, x, y, width, height, plane, [&](const uint32_t* words, int32_t count, int64_t first) {
    int64_t element = first / width * rowElements + first % width * e;
    if (format == GL_STENCIL_INDEX || format == GL_DEPTH_COMPONENT) {
      for (int32_t i = 0; i < count; ++i, element += e) {
        PixGroup g{};
        g.format = format;
        if (format == GL_STENCIL_INDEX) {
          g.index = static_cast<int32_t>(words[i] >> 28);
          __glModifyPixel(gc, &g);
          __glInsertPixelAtElement(gc, &g, format, type, dst, writer, element);
        } else {
          g.depth = depthOf(gc, words[i]);
          if (!identityDepth) __glModifyPixelDepth(gc, &g);
          __glInsertPixelDepth(&g, element, type, dst);
        }
      }
      return;
    }
    if (band) return __glInsertPixelsBlazinglyFast(words, dst, element, e, count, type, format, alpha);
    if (luminanceBytes) return packLuminanceBytes(words, static_cast<uint8_t*>(dst) + element, count, e == 2, alpha);
    for (int32_t i = 0; i < count; ++i, element += e) {
      PixGroup g = colorGroup(gc, words[i], format, !fast);
      if (format == GL_RGBA && g.format == GL_RGBA) modifyRgba(gc, &g);
      else __glModifyPixel(gc, &g);
      if (fast) __glInsertPixelAtElementFast(&g, type, format, dst, element);
      else __glInsertPixelAtElement(gc, &g, format, type, dst, writer, element);
    }
  });
}

void __glimql_ReadPixelsTS(GlContext* gc, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                           GLenum type, GLvoid* pixels) {
  if (__glRejectInBegin(gc)) return;
  __glPixValidate(gc);
  if (!__glCheckReadPixelArgs(gc, width, height, format, type)) return;
  const uint64_t size = __glImageSize(width, height, format, type);
  if (size > PIX_IMAGE_LIMIT) return __glSetError(gc, GL_OUT_OF_MEMORY);
  if (width == 0 || size == 0 || !pixels) return;
  alignas(8) uint8_t small[100];
  void* image = small;
  if (size > 99 && !(image = GL_MALLOC(gc, static_cast<size_t>(size)))) return;
  // Every element is written but the bits of a bitmap.
  if (type == GL_BITMAP) std::memset(image, 0, static_cast<size_t>(size));
  gc->pix.readFailed = 0;
  __glDoReadPixels(gc, x, y, width, height, format, type, image);
  // A frame that could not be read reaches nobody: the application's memory stays as it was.
  if (!gc->pix.readFailed) __glEmptyImage(gc, width, height, format, type, image, pixels);
  if (image != small) __glFree(gc, image);
}

// ---- glCopyPixels -------------------------------------------------------------------------

namespace {
// The board's code of a colour buffer, 0 for none that one request reaches.
DWORD drawCode(GLenum b) {
  if (b == GL_FRONT || b == GL_FRONT_LEFT || b == GL_FRONT_RIGHT) return GLPLANE_FRONT;
  if (b == GL_BACK || b == GL_BACK_LEFT || b == GL_BACK_RIGHT) return GLPLANE_BACK;
  return 0;
}

// Whether a fragment operation could make a colour copy's result differ
// from its source: then the copy goes through the fragment path, not the
// board's raw copy.
bool copyMeetsFragmentOps(GlContext* gc) {
  const GlStateMirror& m = gc->fe.mirror;
  const GlEnableMirror& e = m.enables;
  const GLboolean* mask = m.colorBuffer.colorWritemask;
  return (e.depthTest && gc->modes.depthPresent) || (e.stencilTest && gc->modes.stencilPresent) || e.blend ||
         e.alphaTest || e.colorLogicOp || e.fog || e.texture1D || e.texture2D || !mask[0] || !mask[1] || !mask[2] ||
         !mask[3];
}

// Cuts [a, a + n) to [lo, hi), moving the partner range b by the same amount.
void cut(int64_t& a, int64_t& b, int64_t& n, int64_t lo, int64_t hi) {
  if (a < lo) b += lo - a, n -= lo - a, a = lo;
  if (a + n > hi) n = hi - a;
}
// The plane a copy reads: depth, stencil, or the colour buffer glReadBuffer names.
int sourcePlane(const GlStateMirror& m, GLenum type) {
  if (type == GL_DEPTH) return GLPLANE_DEPTH;
  if (type == GL_STENCIL) return GLPLANE_STENCIL;
  const GLenum b = m.pixel.readBuffer;
  return frontRead(b) && b != GL_LEFT && b != GL_RIGHT && b != GL_FRONT_RIGHT ? GLPLANE_FRONT : GLPLANE_BACK;
}

// A copy's rectangle: source and destination corners (GL window coordinates
// of the drawable) and its size.
struct CopyRect {
  int64_t sx, sy, dx, dy, cw, ch;
};

// What every copy needs of where it lands.
struct CopyPlace {
  PixWindow w;
  ReadFrame f;
  int64_t winW, winH;  // the drawable's size
};
CopyPlace copyPlaceOf(GlContext* gc) {
  const UrpState& u = gc->urp;
  return CopyPlace{__glPixWindow(gc), frameOf(gc), __glSatInt(u.xform.drawRight - u.xform.drawLeft),
                   __glSatInt(u.xform.drawBottom - u.xform.drawTop)};
}

// Whether the board's own copy gives the result: colour, unzoomed, RGBA,
// no transfer, one reachable draw buffer and no fragment operation.
bool copyOnBoard(GlContext* gc, GLenum type, DWORD code) {
  const PixTransferState& t = gc->fe.mirror.pixel.transfer;
  return type == GL_COLOR && t.zoomX == 1.0f && t.zoomY == 1.0f && gc->modes.rgbaMode && identityTransfer(t) &&
         code != 0 && !copyMeetsFragmentOps(gc);
}

// The board's copy: source within the window, destination within the
// window clip rectangle too, sent as one request.
void boardCopy(GlContext* gc, const CopyPlace& p, CopyRect r, int plane, DWORD code) {
  UrpState& u = gc->urp;
  const PixWindow& w = p.w;
  const ReadFrame& f = p.f;
  const int64_t clipL = w.left - f.left, clipR = w.right - f.left;
  const int64_t clipB = f.bottom - w.bottom, clipT = f.bottom - w.top;
  cut(r.sx, r.dx, r.cw, 0, p.winW);
  cut(r.dx, r.sx, r.cw, clipL, clipR);
  cut(r.sy, r.dy, r.ch, 0, p.winH);
  cut(r.dy, r.sy, r.ch, clipB, clipT);
  if (r.cw <= 0 || r.ch <= 0) return;
  GlFrameBuffer* fb = gc->board.fb;
  ZanOglEnableConstSrc(fb, 0);
  u.UrpChangedMask |= URP_CHG_BUFFER;
  urpftsFlushPingPongBuffers(gc);
  if (u.flags.pf2 & URP_PF2_OPTIMIZED_CORE) u.flags.pf3 |= URP_PF3_REEMIT;
  GlCopyPixelsIn in{GlHeader(OGLCMD_COPY_PIXELS),
                    static_cast<LONG>(f.left + r.sx),
                    static_cast<LONG>(f.bottom - (r.sy + r.ch)),
                    static_cast<LONG>(f.left + r.dx),
                    static_cast<LONG>(f.bottom - (r.dy + r.ch)),
                    static_cast<LONG>(r.cw),
                    static_cast<LONG>(r.ch),
                    GlPtrWord(gc->board.kernelHw),
                    static_cast<DWORD>(plane),
                    code};
  GlSendCommand(GlGetThreadBlock()->currentDC, &in, sizeof in, nullptr, 0);
  ZanOglEnableConstSrc(fb, 1);
  u.flags.pf3 &= ~URP_PF3_REEMIT;
}

// One source word as a pixel group with the transfer applied; colour takes
// the raster position's depth.
void copyGroupOf(GlContext* gc, GLenum type, uint32_t word, bool identity, float rasterDepth, PixGroup& g) {
  g = PixGroup{};
  if (type == GL_DEPTH) {
    g.format = GL_DEPTH_COMPONENT;
    g.depth = depthOf(gc, word);
    __glModifyPixelDepth(gc, &g);
  } else if (type == GL_STENCIL) {
    g.format = GL_STENCIL_INDEX;
    g.index = static_cast<int32_t>(word >> 28);
    __glModifyPixel(gc, &g);
  } else {
    g = colorGroup(gc, word, GL_RGBA, false);
    if (!gc->modes.rgbaMode) g.index = static_cast<int32_t>(word & 0xFF);
    if (!identity) __glModifyPixel(gc, &g);
    g.depth = rasterDepth;
  }
}

// The source rectangle read as pixel groups with the transfer applied; null
// when they could not be allocated (GL_OUT_OF_MEMORY recorded).
PixGroup* readCopyGroups(GlContext* gc, const CopyRect& r, int plane, GLenum type) {
  // Only the source groups are sized here: DoZoomedPixels clips the zoomed
  // image to the window before it allocates for it.
  const uint64_t groupsBytes = uint64_t(r.cw) * uint64_t(r.ch) * sizeof(PixGroup);
  if (groupsBytes > PIX_IMAGE_LIMIT) {
    __glSetError(gc, GL_OUT_OF_MEMORY);
    return nullptr;
  }
  auto* groups = static_cast<PixGroup*>(GL_MALLOC(gc, static_cast<size_t>(groupsBytes)));
  if (!groups) return nullptr;
  const float rasterDepth = gc->urp.rasterPos.vertex.xformed[2];
  const bool identity = identityTransfer(gc->fe.mirror.pixel.transfer);
  const auto fill = [&](const uint32_t* words, int32_t count, int64_t first) {
    for (int32_t i = 0; i < count; ++i) copyGroupOf(gc, type, words[i], identity, rasterDepth, groups[first + i]);
  };
  readBands(gc, static_cast<int32_t>(r.sx), static_cast<int32_t>(r.sy), static_cast<int32_t>(r.cw),
            static_cast<int32_t>(r.ch), plane, fill);
  return groups;
}

// Through pixel groups: the source cut to the window, the destination moved
// with it; DoZoomedPixels clips the destination.
void groupCopy(GlContext* gc, const CopyPlace& p, CopyRect r, int plane, GLenum type) {
  const PixTransferState& t = gc->fe.mirror.pixel.transfer;
  const PixWindow& w = p.w;
  const float zx = t.zoomX, zy = t.zoomY;
  int64_t ox = 0, oy = 0;
  cut(r.sx, ox, r.cw, 0, p.winW);
  cut(r.sy, oy, r.ch, 0, p.winH);
  if (r.cw <= 0 || r.ch <= 0) return;
  // The source cut moves the destination by the cut times the zoom (none
  // without a cut, an infinite zoom too).
  const float X = __glPixZoomOrigin(w.x, w.xExact, zx) + (ox ? ox * zx : 0.0f);
  const float Yrow =
      static_cast<float>(p.f.bottom - 1) - (__glPixZoomOrigin(w.y, w.yExact, zy) + (oy ? oy * zy : 0.0f));
  PixGroup* groups = readCopyGroups(gc, r, plane, type);
  if (!groups) return;
  // Drawn zoomed (by 1 as well), clipped to the window clip rectangle on all
  // four sides; its right and bottom bounds are the last usable ones.
  DoZoomedPixels(gc, static_cast<int>(r.cw), X, Yrow, zx, zy, static_cast<int>(r.ch), groups,
                 static_cast<float>(w.left), static_cast<float>(w.right - 1), static_cast<float>(w.top),
                 static_cast<float>(w.bottom - 1));
  __glFree(gc, groups);
}
}  // namespace

void __glDoCopyPixels(GlContext* gc, GLint x, GLint y, GLsizei width, GLsizei height, GLenum type) {
  const UrpState& u = gc->urp;
  const GlStateMirror& m = gc->fe.mirror;
  if (u.rasterPos.invalid || u.renderMode == GL_SELECT) return;
  if (u.renderMode == GL_FEEDBACK) return urpftsFeedbackPixelToken(gc, static_cast<float>(GL_COPY_PIXEL_TOKEN));
  const CopyPlace p = copyPlaceOf(gc);
  // Destination in GL window coordinates: the column and bottom row whose
  // centres the copy's first pixel covers at zoom 1 (the zoomed path places
  // from the position itself).
  const CopyRect r{x, y, int64_t{__glSatInt(std::ceil(double{p.w.x} - 0.5))} - p.f.left,
                   __glSatInt(std::ceil(double{p.w.y} - 0.5)), width, height};
  const int plane = sourcePlane(m, type);
  const DWORD code = drawCode(m.colorBuffer.drawBuffer);
  if (copyOnBoard(gc, type, code)) return boardCopy(gc, p, r, plane, code);
  groupCopy(gc, p, r, plane, type);
}

void __glimql_CopyPixelsTS(GlContext* gc, GLint x, GLint y, GLsizei width, GLsizei height, GLenum type) {
  if (__glRejectInBegin(gc)) return;
  __glPixDrawValidate(gc);
  if (width < 0 || height < 0) return __glSetError(gc, GL_INVALID_VALUE);
  if (type != GL_COLOR && type != GL_DEPTH && type != GL_STENCIL) return __glSetError(gc, GL_INVALID_ENUM);
  if ((type == GL_STENCIL && !gc->modes.stencilPresent) || (type == GL_DEPTH && !gc->modes.depthPresent))
    return __glSetError(gc, GL_INVALID_OPERATION);
  __glDoCopyPixels(gc, x, y, width, height, type);
}
