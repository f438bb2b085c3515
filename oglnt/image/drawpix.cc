// glDrawPixels: the image is placed at the raster position with the zoom,
// clipped against the window, converted to board words (or stencil or depth
// values) and written as one rectangle, or drawn point by point when the
// board cannot take a rectangle (depth images, alpha test, fog, a source
// blend factor other than GL_ONE, a blend pair the board lacks). Also the
// list object of a compiled glDrawPixels and DoZoomedPixels, the zoomed
// writer of pixel groups.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include "oglnt/core/fbobj.h"
#include "oglnt/core/pixrect.h"
#include "oglnt/glcontext.h"
#include "oglnt/glmath.h"
#include "oglnt/image/pixdraw.h"
#include "oglnt/softrast/sr.h"
#include "oglnt/urp/urpcore.h"
#include "oglnt/urp/urpdma.h"
#include "oglnt/urp/urpfog.h"
#include "oglnt/urp/urpstate.h"

namespace {

constexpr float kInv255 = __glK255;
constexpr float kInv65535 = __glK65535;

bool isColorFormat(GLenum f) {
  switch (f) {
    case GL_RED: case GL_GREEN: case GL_BLUE: case GL_ALPHA: case GL_RGB: case GL_RGBA: case GL_LUMINANCE:
    case GL_LUMINANCE_ALPHA: case GL_BGR_EXT: case GL_BGRA_EXT: return true;
    default: return false;
  }
}
bool isNumericType(GLenum t) { return t >= GL_BYTE && t <= GL_FLOAT; }
bool zero(float v) { return v == 0.0f; }  // +0.0 and -0.0

// Scales exactly 1 and biases zero for the four colour components.
bool identityColor(const PixTransferState& t) {
  return t.redScale == 1.0f && t.greenScale == 1.0f && t.blueScale == 1.0f && t.alphaScale == 1.0f &&
         zero(t.redBias) && zero(t.greenBias) && zero(t.blueBias) && zero(t.alphaBias);
}

// The board can take a colour rectangle: no alpha test, no fog (the board's
// rectangle has no fog word; the points carry the raster position's), and no
// blending or a source factor of GL_ONE with a pair the board has (else the
// host blends the fragments).
bool rectangleWritable(const GlContext* gc) {
  const GlStateMirror& m = gc->fe.mirror;
  return !m.enables.alphaTest && !(gc->urp.flags.pf & URP_PF_FOG) &&
         (!m.enables.blend || (m.colorBuffer.blendSrc == GL_ONE && !ffHostBlends(gc)));
}

// One axis of a zoomed pixel rectangle, as OpenGL rasterizes it: source
// pixel i covers [r + z i, r + z (i + 1)) (its ends in order), and window
// pixel p, whose centre is p + 0.5, belongs to the source pixel whose span
// holds its centre. In double, so that any zoom (a huge or infinite one too)
// places the image without overflow; on an unzoomed axis r carries the
// 0.0001 tolerance of the raster position (__glPixZoomOrigin).
struct ZoomAxis {
  double r, z;
  int32_t n;
  int64_t first = 0, end = 0;  // the window pixels covered, within the limits

  // The covered pixels within [lo, hi); false when none (a NaN covers none).
  bool place(int64_t lo, int64_t hi) {
    double a = r, b = r + z * n;
    if (z < 0) std::swap(a, b);
    const double f = std::ceil(a - 0.5), e = std::ceil(b - 0.5);
    if (!(f < double(hi) && e > double(lo))) return false;
    first = f > double(lo) ? static_cast<int64_t>(f) : lo;
    end = e < double(hi) ? static_cast<int64_t>(e) : hi;
    return first < end;
  }
  // The source pixel of window pixel p (a covered one).
  int32_t source(int64_t p) const {
    const double t = (double(p) + 0.5 - r) / z;
    const double i = z > 0 ? std::floor(t) : std::ceil(t) - 1.0;
    return static_cast<int32_t>(std::clamp(i, 0.0, double(n - 1)));
  }
  // The kept source pixels [lo, hi) (the sources of the first and last pixels).
  void kept(int32_t* lo, int32_t* hi) const {
    const int32_t s0 = source(first), s1 = source(end - 1);
    *lo = std::min(s0, s1), *hi = std::max(s0, s1) + 1;
  }
};

// The placed and clipped image: output column j is screen column col + j,
// output row k the screen row row - k (rows go up from the bottom-most).
struct Placement {
  ZoomAxis x, y;  // x in screen columns, y in GL rows of the drawable
  int32_t col, row;
  int32_t firstRow, endRow, firstCol, endCol;  // kept source rows and columns
  int32_t outW, outH;
  bool clipped;
};

// Places the image and cuts it to the clip rectangle; false when nothing is drawn.
bool place(GlContext* gc, int32_t width, int32_t height, float zx, float zy, Placement* p) {
  const PixWindow w = __glPixWindow(gc);
  if (w.left >= w.right || w.bottom <= w.top) return false;
  // GL rows of the clip rectangle: screen row s is GL row bottom - 1 - s.
  const int64_t bottom = __glSatInt(gc->urp.xform.drawBottom);
  p->x = ZoomAxis{__glPixZoomOrigin(w.x, w.xExact, zx), zx, width};
  p->y = ZoomAxis{__glPixZoomOrigin(w.y, w.yExact, zy), zy, height};
  if (!p->x.place(w.left, w.right) || !p->y.place(bottom - w.bottom, bottom - w.top)) return false;
  p->col = static_cast<int32_t>(p->x.first);
  p->row = static_cast<int32_t>(bottom - 1 - p->y.first);
  p->outW = static_cast<int32_t>(p->x.end - p->x.first);
  p->outH = static_cast<int32_t>(p->y.end - p->y.first);
  p->x.kept(&p->firstCol, &p->endCol);
  p->y.kept(&p->firstRow, &p->endRow);
  p->clipped = p->firstCol != 0 || p->endCol != width || p->firstRow != 0 || p->endRow != height;
  return true;
}

// Reads the client image under a set of store modes.
struct Source {
  const uint8_t* base;  // first byte of row 0 (skip rows applied)
  uint64_t stride;
  int64_t skip;         // elements skipped at the start of each row
  int32_t e, b;         // elements per group, bytes per element
  GLenum type;
  bool swap, lsb;

  // Element k of group (col, row) as its raw value.
  double raw(int64_t col, int64_t row, int k) const {
    const int64_t n = skip + col * e + k;
    const uint8_t* r = base + static_cast<uint64_t>(row) * stride;
    if (type == GL_BITMAP) {
      uint8_t byte = r[n >> 3];
      if (lsb) byte = __glMsbToLsbTable[byte];
      return (byte >> (7 - (n & 7))) & 1;
    }
    uint8_t v[4];
    std::memcpy(v, r + n * b, static_cast<size_t>(b));
    if (swap) std::reverse(v, v + b);
    switch (type) {
      case GL_UNSIGNED_BYTE: return v[0];
      case GL_BYTE: return static_cast<int8_t>(v[0]);
      case GL_UNSIGNED_SHORT: return std::bit_cast<uint16_t>(std::array<uint8_t, 2>{v[0], v[1]});
      case GL_SHORT: return std::bit_cast<int16_t>(std::array<uint8_t, 2>{v[0], v[1]});
      case GL_UNSIGNED_INT: return std::bit_cast<uint32_t>(std::array<uint8_t, 4>{v[0], v[1], v[2], v[3]});
      case GL_INT: return std::bit_cast<int32_t>(std::array<uint8_t, 4>{v[0], v[1], v[2], v[3]});
      default: return std::bit_cast<float>(std::array<uint8_t, 4>{v[0], v[1], v[2], v[3]});
    }
  }
  // As a colour or depth component.
  float component(int64_t col, int64_t row, int k) const {
    const double c = raw(col, row, k);
    switch (type) {
      case GL_UNSIGNED_BYTE: return static_cast<float>(c) * kInv255;
      // Signed types take (2c + 1) / (2^n - 1).
      case GL_BYTE: return static_cast<float>((2.0 * c + 1.0) / 255.0);
      case GL_UNSIGNED_SHORT: return static_cast<float>(c) * kInv65535;
      case GL_SHORT: return static_cast<float>((2.0 * c + 1.0) / 65535.0);
      case GL_UNSIGNED_INT: return static_cast<float>(c * 0x1p-32);
      case GL_INT: return static_cast<float>((2.0 * c + 1.0) / 4294967295.0);
      default: return static_cast<float>(c);
    }
  }
  // As an index times 256.
  uint32_t index256(int64_t col, int64_t row) const {
    const double c = raw(col, row, 0);
    if (type == GL_FLOAT) return static_cast<uint32_t>(__glSatInt(c * 256.0));
    if (type == GL_BITMAP) return c != 0 ? 256u : 0u;
    return static_cast<uint32_t>(static_cast<int64_t>(c) * 256);
  }
};

Source sourceOf(const PixStoreModes& m, int32_t width, GLenum format, GLenum type, const void* pixels) {
  Source s{};
  s.e = __glElementsPerGroup(format);
  s.b = __glBytesPerElementInt(type);
  s.type = type;
  s.stride = __glRowStride(m, width, format, type);
  s.base = static_cast<const uint8_t*>(pixels) + static_cast<uint64_t>(m.skipRows) * s.stride;
  s.skip = static_cast<int64_t>(m.skipPixels) * s.e;
  s.swap = m.swapBytes && s.b > 1;
  s.lsb = m.lsbFirst;
  return s;
}

// A component in 0..1 as the nearest byte.
uint32_t byteOf(float c) { return static_cast<uint32_t>(c * 255.0f + 0.5f); }

// A colour component through scale, bias, map and clamp.
float transfer(GlContext* gc, float c, float scale, float bias, GLenum map) {
  c = c * scale + bias;
  if (gc->fe.mirror.pixel.transfer.mapColor) c = __glMapComponentTS(gc, map, c);
  return __glClamp01(c);
}

// The ×256 index shifted by the index shift and offset (shifts of 32 bits
// and more give 0).
uint32_t shiftedIndex(const PixTransferState& t, uint32_t i256) {
  const int64_t s = int64_t{t.indexShift} - 8;
  uint32_t i = s > 0 ? (s < 32 ? i256 << s : 0u) : (-s < 32 ? i256 >> -s : 0u);
  return i + static_cast<uint32_t>(t.indexOffset);
}

float mapEntry(const PixMap& m, uint32_t i) {
  if (!m.base || m.size <= 0) return 0.0f;
  float v = static_cast<const float*>(m.base)[i & static_cast<uint32_t>(m.size - 1)];
  return __glClamp01(v);
}

// Converts one source pixel of the general path into its board word (or
// stencil word, or depth as float bits).
struct Converter {
  GlContext* gc;
  const Source* src;
  GLenum format;
  bool skipTransfer;

  uint32_t operator()(int64_t col, int64_t row) const {
    const PixTransferState& t = gc->fe.mirror.pixel.transfer;
    const PixMapTable& maps = gc->fe.mirror.pixel.maps;
    if (format == GL_COLOR_INDEX) {
      const uint32_t i = shiftedIndex(t, src->index256(col, row));
      const PixMap* m = &maps.map[GL_PIXEL_MAP_I_TO_R - GL_PIXEL_MAP_I_TO_I];
      return byteOf(mapEntry(m[3], i)) << 24 | byteOf(mapEntry(m[0], i)) << 16 | byteOf(mapEntry(m[1], i)) << 8 |
             byteOf(mapEntry(m[2], i));
    }
    if (format == GL_STENCIL_INDEX) {
      uint32_t i = shiftedIndex(t, src->index256(col, row));
      if (t.mapStencil) {
        const PixMap& m = maps.map[GL_PIXEL_MAP_S_TO_S - GL_PIXEL_MAP_I_TO_I];
        if (m.base && m.size > 0) i = static_cast<uint32_t>(static_cast<const int32_t*>(m.base)[i & (m.size - 1)]);
      }
      return i << 28;
    }
    if (format == GL_DEPTH_COMPONENT) {
      float d = src->component(col, row, 0);
      if (!skipTransfer) d = d * t.depthScale + t.depthBias;
      d = __glClamp01(d);
      return std::bit_cast<uint32_t>(d);
    }
    // The components in red, green, blue, alpha order, a missing colour 0 and
    // a missing alpha 1: the transfer then applies to all four alike.
    auto c = [&](int k) { return src->component(col, row, k); };
    float rgba[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    switch (format) {
      case GL_RED: rgba[0] = c(0); break;
      case GL_GREEN: rgba[1] = c(0); break;
      case GL_BLUE: rgba[2] = c(0); break;
      case GL_ALPHA: rgba[3] = c(0); break;
      case GL_RGB: rgba[0] = c(0), rgba[1] = c(1), rgba[2] = c(2); break;
      case GL_BGR_EXT: rgba[0] = c(2), rgba[1] = c(1), rgba[2] = c(0); break;
      case GL_RGBA: rgba[0] = c(0), rgba[1] = c(1), rgba[2] = c(2), rgba[3] = c(3); break;
      case GL_BGRA_EXT: rgba[0] = c(2), rgba[1] = c(1), rgba[2] = c(0), rgba[3] = c(3); break;
      case GL_LUMINANCE: rgba[0] = rgba[1] = rgba[2] = c(0); break;
      case GL_LUMINANCE_ALPHA: rgba[0] = rgba[1] = rgba[2] = c(0), rgba[3] = c(1); break;
      default: return 0;
    }
    static constexpr GLenum kMaps[4] = {GL_PIXEL_MAP_R_TO_R, GL_PIXEL_MAP_G_TO_G, GL_PIXEL_MAP_B_TO_B,
                                        GL_PIXEL_MAP_A_TO_A};
    const float scale[4] = {t.redScale, t.greenScale, t.blueScale, t.alphaScale};
    const float bias[4] = {t.redBias, t.greenBias, t.blueBias, t.alphaBias};
    uint32_t b[4];
    for (int k = 0; k < 4; ++k)
      b[k] = byteOf(skipTransfer ? __glClamp01(rgba[k]) : transfer(gc, rgba[k], scale[k], bias[k], kMaps[k]));
    return b[3] << 24 | b[0] << 16 | b[1] << 8 | b[2];
  }
};

// Board word of the direct unsigned-byte path from the pixel's client bytes.
uint32_t packBytes(GLenum format, const uint8_t* c) {
  switch (format) {
    case GL_RED: return 0xFF000000u | uint32_t{c[0]} << 16;
    case GL_GREEN: return 0xFF000000u | uint32_t{c[0]} << 8;
    case GL_BLUE: return 0xFF000000u | c[0];
    case GL_ALPHA: return uint32_t{c[0]} << 24;
    case GL_RGB: return 0xFF000000u | uint32_t{c[0]} << 16 | uint32_t{c[1]} << 8 | c[2];
    case GL_RGBA: return uint32_t{c[3]} << 24 | uint32_t{c[0]} << 16 | uint32_t{c[1]} << 8 | c[2];
    case GL_LUMINANCE: return 0xFF000000u | uint32_t{c[0]} * 0x010101u;
    case GL_LUMINANCE_ALPHA: return uint32_t{c[1]} << 24 | uint32_t{c[0]} * 0x010101u;
    case GL_BGR_EXT: return 0xFF000000u | uint32_t{c[2]} << 16 | uint32_t{c[1]} << 8 | c[0];
    case GL_BGRA_EXT: return uint32_t{c[3]} << 24 | uint32_t{c[2]} << 16 | uint32_t{c[1]} << 8 | c[0];
    default: return 0;
  }
}

// Grows PixScratch to at least `bytes`; null (GL_OUT_OF_MEMORY recorded) on failure.
void* scratch(GlContext* gc, uint64_t bytes) {
  GlPixelState& p = gc->pix;
  if (bytes > PIX_IMAGE_LIMIT) {
    __glSetError(gc, GL_OUT_OF_MEMORY);
    return nullptr;
  }
  if (p.scratchBytes < bytes) {
    __glFree(gc, p.scratch);
    p.scratch = GL_MALLOC(gc, static_cast<size_t>(bytes));
    p.scratchBytes = p.scratch ? static_cast<uint32_t>(bytes) : 0;
  }
  return p.scratch;
}

// One point per output pixel of width x height board words (or depths as
// float bits) whose bottom-left pixel is screen column x0, row y0: depth
// images with the raster colour, colour images with the raster depth.
void storePoints(GlContext* gc, GLenum format, int32_t x0, int32_t y0, int32_t width, int32_t height,
                 const uint32_t* words, const PixTexturing& tex) {
  PixPointByPoint points(gc);
  const UrpRasterPos& rp = gc->urp.rasterPos;
  const float depth = rp.vertex.xformed[2];
  const uint32_t textured = __glPixRasterColorTextured(gc, tex);
  for (int32_t r = 0; r < height; ++r)
    for (int32_t c = 0; c < width; ++c) {
      const uint32_t w = words[static_cast<size_t>(r) * width + c];
      GlFragment f{x0 + c, y0 - r, depth, 0, 0, 0, 0};
      if (format == GL_DEPTH_COMPONENT) {
        f.z = std::bit_cast<float>(w);
        f.red = rp.color[0] * __glColorToByte, f.green = rp.color[1] * __glColorToByte;
        f.blue = rp.color[2] * __glColorToByte, f.alpha = rp.color[3] * __glColorToByte;
        if (tex.on) {
          f.red = static_cast<float>((textured >> 16) & 0xFF), f.green = static_cast<float>((textured >> 8) & 0xFF);
          f.blue = static_cast<float>(textured & 0xFF), f.alpha = static_cast<float>(textured >> 24);
        }
      } else {
        f.red = static_cast<float>((w >> 16) & 0xFF), f.green = static_cast<float>((w >> 8) & 0xFF);
        f.blue = static_cast<float>(w & 0xFF), f.alpha = static_cast<float>(w >> 24);
      }
      points.put(f);
    }
}

// Colour words of n fragments textured (nothing while texturing is off).
void texture(const PixTexturing& tex, uint32_t* words, size_t n) {
  if (tex.on)
    for (size_t i = 0; i < n; ++i) words[i] = __glPixTexture(tex, words[i]);
}

// Writes the board words of an image: a rectangle where the board can take
// one, else one point per pixel. Colour words are textured first.
void output(GlContext* gc, GLenum format, const Placement& p, uint32_t* words, const PixTexturing& tex) {
  GlFrameBuffer* fb = gc->board.fb;
  UrpState& u = gc->urp;
  const int col = p.col, row = p.row;
  if (format == GL_STENCIL_INDEX) {
    _ql_StoreStencil(gc, col, row, p.outW, p.outH, words);
    ZanOglSetZConst(fb, 0, 0);
    u.UrpChangedMask |= URP_CHG_HW_RASTER;
    return;
  }
  if (format != GL_DEPTH_COMPONENT) texture(tex, words, size_t(p.outW) * size_t(p.outH));
  if (format != GL_DEPTH_COMPONENT && rectangleWritable(gc)) {
    ZanOglSetZConst(fb, 1, __glPixRasterDepth(gc));
    urpftsFlushPingPongBuffers(gc);
    _ql_StoreRGBNoZ(gc, col, row, p.outW, p.outH, words);
    ZanOglSetZConst(fb, 0, 0);
    u.UrpChangedMask |= URP_CHG_HW_RASTER;
    return;
  }
  storePoints(gc, format, col, row, p.outW, p.outH, words, tex);
  ZanOglSetZConst(fb, 0, 0);
  u.UrpChangedMask |= URP_CHG_HW_RASTER;
}

// Everything of glDrawPixels after the argument check, reading the image
// under the given store modes.
void drawImage(GlContext* gc, int32_t width, int32_t height, GLenum format, GLenum type, const void* pixels,
               const PixStoreModes& modes) {
  UrpState& u = gc->urp;
  if (u.rasterPos.invalid) return;
  if (u.renderMode == GL_FEEDBACK) return urpftsFeedbackPixelToken(gc, static_cast<float>(GL_DRAW_PIXEL_TOKEN));
  if (u.renderMode == GL_SELECT) return;
  const PixTransferState& t = gc->fe.mirror.pixel.transfer;
  if (zero(t.zoomX) || zero(t.zoomY) || width == 0 || height == 0 || !pixels) return;
  Placement p{};
  if (!place(gc, width, height, t.zoomX, t.zoomY, &p)) return;
  const PixTexturing tex = __glPixTexturing(gc);
  const bool plainBytes = type == GL_UNSIGNED_BYTE && (modes.rowLength == 0 || modes.rowLength == width) &&
                          modes.skipPixels == 0 && modes.alignment != 8 && t.zoomX == 1.0f && t.zoomY == 1.0f &&
                          identityColor(t) && !t.mapColor && rectangleWritable(gc);
  GlFrameBuffer* fb = gc->board.fb;
  const Source src = sourceOf(modes, width, format, type, pixels);
  const int32_t keptW = p.endCol - p.firstCol, keptH = p.endRow - p.firstRow;
  // Direct BGRA path: the client's memory goes to the board as it is.
  if (plainBytes && format == GL_BGRA_EXT && !p.clipped && !tex.on) {
    ZanOglSetZConst(fb, 1, __glPixRasterDepth(gc));
    urpftsFlushPingPongBuffers(gc);
    _ql_StoreRGBNoZ(gc, p.col, p.row, width, height, reinterpret_cast<const uint32_t*>(src.base));
    ZanOglSetZConst(fb, 0, 0);
    u.UrpChangedMask |= URP_CHG_HW_RASTER;
    return;
  }
  // The scratch block: the converted kept source, the output words, and the
  // source column and row of each output column and row.
  const uint64_t F = (uint64_t(keptW) + 8) * (uint64_t(keptH) + 8) * 16;
  const uint64_t P = (uint64_t(p.outW) + 8) * (uint64_t(p.outH) + 8) * 4;
  const uint64_t T = (uint64_t(p.outW) + uint64_t(p.outH)) * 4;
  auto* block = static_cast<uint8_t*>(scratch(gc, F + P + T));
  if (!block) return;
  auto* conv = reinterpret_cast<uint32_t*>(block);
  auto* out = reinterpret_cast<uint32_t*>(block + F);
  auto* colOf = reinterpret_cast<int32_t*>(block + F + P);
  int32_t* rowOf = colOf + p.outW;
  for (int32_t j = 0; j < p.outW; ++j) colOf[j] = p.x.source(p.x.first + j);
  for (int32_t k = 0; k < p.outH; ++k) rowOf[k] = p.y.source(p.y.first + k);
  // Direct unsigned-byte path (zoom 1): packed byte by byte.
  if (plainBytes && isColorFormat(format)) {
    for (int32_t k = 0; k < p.outH; ++k) {
      const uint8_t* row = src.base + uint64_t(rowOf[k]) * src.stride;
      for (int32_t j = 0; j < p.outW; ++j) out[size_t(k) * p.outW + j] = packBytes(format, row + int64_t(colOf[j]) * src.e);
    }
    return output(gc, format, p, out, tex);
  }
  // General path: convert the kept pixels, then give each output pixel its
  // source's word; a row or column repeating its neighbour's source is copied.
  const bool unsignedType = type == GL_UNSIGNED_BYTE || type == GL_UNSIGNED_SHORT || type == GL_UNSIGNED_INT;
  const bool identityDepth = t.depthScale == 1.0f && zero(t.depthBias);
  const Converter convert{gc, &src, format,
                          unsignedType && !t.mapColor && (format == GL_DEPTH_COMPONENT ? identityDepth : identityColor(t))};
  for (int32_t r = 0; r < keptH; ++r)
    for (int32_t c = 0; c < keptW; ++c) conv[size_t(r) * keptW + c] = convert(p.firstCol + c, p.firstRow + r);
  if (t.zoomX == 1.0f && t.zoomY == 1.0f) return output(gc, format, p, conv, tex);
  for (int32_t k = 0; k < p.outH; ++k) {
    uint32_t* o = out + size_t(k) * p.outW;
    if (k > 0 && rowOf[k] == rowOf[k - 1]) {
      std::memcpy(o, o - p.outW, size_t(p.outW) * 4);
      continue;
    }
    const uint32_t* in = conv + size_t(rowOf[k] - p.firstRow) * keptW;
    for (int32_t j = 0; j < p.outW; ++j) o[j] = j > 0 && colOf[j] == colOf[j - 1] ? o[j - 1] : in[colOf[j] - p.firstCol];
  }
  output(gc, format, p, out, tex);
}

constexpr PixStoreModes kPackedModes = {0, 0, 0, 0, 0, 1};
}  // namespace

// ---- Shared helpers --------------------------------------------------------------

namespace {
// The software path or the board, as the current state asks. A change of the
// software reasons leaves the choice to the next glBegin (the class unset);
// pixel rectangles and bitmaps do not wait for one. The reasons every class
// shares decide: the smoothing ones never reach pixel fragments.
void choosePath(GlContext* gc) {
  if (gc->head.primClass != GL_PRIM_UNSET) return;
  const GlRenderInfo& r = gc->render;
  uint32_t shared = ~0u;
  for (int c = 0; c < 3; ++c) shared &= r.reasons[c] & r.softwareRasterMask[c];
  UrpPipeFlags& f = gc->urp.flags;
  const bool software = shared || (f.pf3 & URP_PF3_WIDE);
  if (software == static_cast<bool>(f.pf2 & URP_PF2_SOFTWARE_ASKED)) return;
  f.pf2 ^= URP_PF2_SOFTWARE_ASKED;
  gc->urp.UrpChangedMask |= URP_CHG_FRAGMENT;
}
}  // namespace

PixPointByPoint::PixPointByPoint(GlContext* g) : gc(g) {
  UrpState& u = gc->urp;
  urpftsFlushPingPongBuffers(gc);
  u.UrpChangedMask |= URP_CHG_POINT_LINE;
  savedPf2 = u.flags.pf2;
  savedSize = u.pointSize;
  u.flags.pf2 &= ~URP_PF2_POINT_SMOOTH;
  // The host textures the fragments: the board must not texture the points
  // again with coordinates they do not carry, so the pipeline leaves
  // texturing out while they go.
  savedTexture = u.flags.pf & URP_PF_TEXTURE;
  if (savedTexture) u.flags.pf &= ~URP_PF_TEXTURE, u.UrpChangedMask |= URP_CHG_HW_RASTER;
  __QL_PointSizeTS(gc, 1.0f);
  __glPixDrawValidate(gc);
  // The software path leaves the board's fog off (the next board primitive
  // turns it on again), and the points still go to the board: their colours
  // are fogged here, as under the point form.
  if ((u.flags.pf & URP_PF_FOG) && (u.flags.pf & URP_PF_SOFTWARE_RASTER)) u.flags.pf2 |= URP_PF2_POINT_FOG;
  // Every point takes the fog of the raster position's eye distance.
  savedFog = u.procs.fogProc;
  if (savedFog) u.procs.fogProc = urpftsFogRasterPos;
  host = ffHostBlends(gc) && (u.flags.pf & URP_PF_SOFTWARE_RASTER);
  fogWeight = 1.0f;
  if (host && (u.flags.pf & URP_PF_FOG)) {
    UrpVertex v{};
    urpftsFogRasterPos(gc, &v);
    fogWeight = v.fog > 0.0f ? std::min(v.fog * kInv255, 1.0f) : 0.0f;
  }
  gc->sr.pixels.count = 0;
}

// The host's fragment as the software rasterizer gives it: the colour fogged
// (the board's fog is off) as bytes, the depth as the word the board's point
// would leave for the stored depth.
void PixPointByPoint::put(const GlFragment& f, void (*board)(GlContext*, const GlFragment*)) {
  if (!host) return board(gc, &f);
  UrpState& u = gc->urp;
  const float* r = u.windowRect;  // x min, x max, y min, y max; max exclusive
  const float fx = static_cast<float>(f.x), fy = static_cast<float>(f.y);
  if (!(fx >= r[0] && fx < r[1] && fy >= r[2] && fy < r[3])) return;
  if (u.flags.pf2 & URP_PF2_DEPTH_TEST) u.depthUntouched = 0;
  const auto byte = [](float c) {
    c += 0.5f;
    return c > 0.0f ? (c < 255.0f ? static_cast<uint32_t>(c) : 255u) : 0u;  // NaN gives 0
  };
  const float* fog = u.fog.color;  // A, R, G, B on 0..255
  const auto fogged = [&](float c, int k) { return byte(fogWeight * c + (1.0f - fogWeight) * fog[k]); };
  const float d = static_cast<float>(urpStoredDepth(u.bufferDepth, f.z));
  SrPixelArray& a = gc->sr.pixels;
  a.px[a.count++] = SrPixel{f.x, f.y, static_cast<uint32_t>(double{d} * double{__glDepthScale}),
                            byte(f.alpha) << 24 | fogged(f.red, 1) << 16 | fogged(f.green, 2) << 8 | fogged(f.blue, 3)};
  if (a.count == SR_ARRAY_MAX) slufpProcessPixelArray(gc), a.count = 0;
}

PixPointByPoint::~PixPointByPoint() {
  UrpState& u = gc->urp;
  if (host && gc->sr.pixels.count) slufpProcessPixelArray(gc);
  gc->sr.pixels.count = 0;
  if (savedFog) u.procs.fogProc = savedFog;
  u.flags.pf2 = savedPf2;
  u.UrpChangedMask |= URP_CHG_POINT_LINE;
  if (savedTexture) u.flags.pf |= savedTexture, u.UrpChangedMask |= URP_CHG_HW_RASTER;
  __QL_PointSizeTS(gc, savedSize);
}

// A pixel rectangle reaches past the viewport: the scissor is the window's
// while it draws, and the next primitive validates again to take the
// viewport's back.
namespace {
void validate(GlContext* gc, bool reads) {
  UrpState& u = gc->urp;
  const GLenum mode = u.openMode <= GL_POLYGON ? u.openMode : GL_POINTS;
  const bool differ = urpScissorsDiffer(u);
  if (differ && !u.scissorWide) u.UrpChangedMask |= URP_CHG_HW_RASTER;
  u.pixelDraw = true, u.pixelRead = reads;
  __QL_BeginTS(gc, mode);
  __QL_EndTS(gc);
  u.pixelDraw = u.pixelRead = false;
  if (differ && !u.tightBounds) u.UrpChangedMask |= URP_CHG_HW_RASTER;
}
}  // namespace

void __glPixValidate(GlContext* gc) { validate(gc, true); }

void __glPixDrawValidate(GlContext* gc) {
  choosePath(gc);
  validate(gc, false);
}

PixWindow __glPixWindow(GlContext* gc) {
  const UrpState& u = gc->urp;
  const float* r = u.windowRect;
  const float vw = static_cast<float>(u.viewport.width), vh = static_cast<float>(u.viewport.height);
  const float xr = u.rasterPos.vertex.xformed[0], yr = u.rasterPos.vertex.xformed[1];
  const float gx = vw != 0 ? ((xr - 0.063f) * 2.0f / vw) * vw * 0.5f : xr - 0.063f;
  const float gy = vh != 0 ? ((yr - 0.001f) * 2.0f / vh) * vh * 0.5f : yr - 0.001f;
  PixWindow w{};
  w.xExact = gx + u.xform.drawLeft;
  w.yExact = gy;
  w.x = w.xExact + 0.0001f;
  w.y = gy + 0.0001f;
  w.yGl = std::floor(w.y);
  w.left = std::max(__glSatInt(r[0]), 0);
  w.right = std::min(__glSatInt(r[1]), __glSatInt(u.xform.screenWidth));
  w.top = std::max(__glSatInt(r[2]), 0);
  w.bottom = std::min(__glSatInt(r[3]), __glSatInt(u.xform.screenHeight));
  return w;
}

// The raster position's window z as the depth buffer stores it; a pixel
// request at that depth writes the buffer when the depth test is on.
uint32_t __glPixRasterDepth(GlContext* gc) {
  UrpState& u = gc->urp;
  if (u.flags.pf2 & URP_PF2_DEPTH_TEST) u.depthUntouched = 0;
  const double d = urpStoredDepth(u.bufferDepth, u.rasterPos.vertex.xformed[2]);
  const float z = static_cast<float>(double{__glDepthScale} * d);
  return static_cast<uint32_t>(std::clamp<int64_t>(__glPixRoundEven(z), 0, 0xFFFFFF));
}

// ---- glDrawPixels -------------------------------------------------------------------

bool __glCheckDrawPixelArgs(GlContext* gc, GLsizei width, GLsizei height, GLenum format, GLenum type) {
  if (width < 0 || height < 0) {
    __glSetError(gc, GL_INVALID_VALUE);
    return false;
  }
  const bool index = format == GL_COLOR_INDEX || format == GL_STENCIL_INDEX;
  if (format == GL_STENCIL_INDEX && !gc->modes.stencilPresent) {
    __glSetError(gc, GL_INVALID_OPERATION);
    return false;
  }
  if (isColorFormat(format) && gc->modes.colorIndexMode) {
    __glSetError(gc, GL_INVALID_OPERATION);
    return false;
  }
  if (!index && format != GL_DEPTH_COMPONENT && !isColorFormat(format)) {
    __glSetError(gc, GL_INVALID_ENUM);
    return false;
  }
  if (!isNumericType(type) && !(type == GL_BITMAP && index)) {
    __glSetError(gc, GL_INVALID_ENUM);
    return false;
  }
  return true;
}

void __glimql_DrawPixelsTS(GlContext* gc, GLsizei width, GLsizei height, GLenum format, GLenum type,
                           const GLvoid* pixels) {
  if (__glRejectInBegin(gc)) return;
  __glPixDrawValidate(gc);
  if (!__glCheckDrawPixelArgs(gc, width, height, format, type)) return;
  drawImage(gc, width, height, format, type, pixels, gc->fe.mirror.pixel.unpack);
}

// ---- The list object ------------------------------------------------------------------

DrawPixelsObject* CreateQLDrawPixels(GlContext* gc, GLsizei height, GLsizei width, GLenum format, GLenum type,
                                     const void* pixels) {
  auto* o = static_cast<DrawPixelsObject*>(GL_MALLOC(gc, sizeof(DrawPixelsObject)));
  if (!o) return nullptr;
  *o = DrawPixelsObject{nullptr, 0, width, height, 0, 0, nullptr};
  if (!pixels) return o;
  const uint64_t bytes = __glImageSize(width, height, format, type);
  if (bytes > PIX_IMAGE_LIMIT) {
    __glSetError(gc, GL_OUT_OF_MEMORY);
    return o;
  }
  void* image = bytes ? GL_MALLOC(gc, static_cast<size_t>(bytes)) : nullptr;
  if (bytes && !image) return o;
  __glFillImage(gc, width, height, format, type, pixels, image);
  o->image = image, o->imageBytes = static_cast<uint32_t>(bytes), o->format = format, o->type = type;
  return o;
}

void UpdateDrawPixels(GlContext* gc, DrawPixelsObject* o) {
  if (!o || !o->image) return;
  if (__glRejectInBegin(gc)) return;
  __glPixDrawValidate(gc);
  drawImage(gc, o->width, o->height, o->format, o->type, o->image, kPackedModes);
}

int __glleql_DrawPixelsTS(GlContext* gc, const void* payload) {
  DrawPixelsObject* o;
  std::memcpy(&o, payload, sizeof o);
  UpdateDrawPixels(gc, o);
  return 4;
}

int zanfhw_pixmap_delete_level(GlContext* gc, DrawPixelsObject* o) {
  if (!o) return 0;
  __glFree(gc, o->image);
  __glFree(gc, o);
  return 1;
}

// ---- Zoomed pixel groups ------------------------------------------------------------

void DoZoomedPixels(GlContext* gc, int width, float x, float y, float zx, float zy, int height, const PixGroup* g,
                    float clipLeft, float clipRight, float clipTop, float clipBottom) {
  // A position this far out (the copy moved it by a huge zoom) leaves the image off every screen.
  if (width <= 0 || height <= 0 || zero(zx) || zero(zy) || !(std::fabs(x) < 0x1p40f && std::fabs(y) < 0x1p40f)) return;
  // Columns as they are; rows counted upwards: screen row s is row base - 1 - s,
  // and the image starts at the bottom edge of screen row y.
  const double base = std::floor(double{y}) + 1.0;
  ZoomAxis ax{x, zx, width}, ay{std::floor(double{y}) - y, zy, height};
  const int64_t L = __glSatInt(clipLeft), R = __glSatInt(clipRight), T = __glSatInt(clipTop), B = __glSatInt(clipBottom);
  if (!ax.place(L, R + 1) || !ay.place(static_cast<int64_t>(base) - 1 - B, static_cast<int64_t>(base) - T)) return;
  const int64_t c0 = ax.first, r1 = static_cast<int64_t>(base) - 1 - ay.first;  // left column, bottom row
  const int64_t DW = ax.end - ax.first, DH = ay.end - ay.first;
  auto groupAt = [&](int64_t c, int64_t r) -> const PixGroup& {
    return g[int64_t{ay.source(ay.first + r)} * width + ax.source(ax.first + c)];
  };
  const uint64_t bytes = uint64_t(DW) * uint64_t(DH) * 4;
  GlFrameBuffer* fb = gc->board.fb;
  const PixTexturing tex = __glPixTexturing(gc);
  if (g[0].format == GL_DEPTH_COMPONENT) {
    PixPointByPoint points(gc);
    const UrpRasterPos& rp = gc->urp.rasterPos;
    const uint32_t textured = __glPixRasterColorTextured(gc, tex);
    for (int64_t r = 0; r < DH; ++r)
      for (int64_t c = 0; c < DW; ++c) {
        GlFragment f{int32_t(c0 + c), int32_t(r1 - r), groupAt(c, r).depth, rp.color[0] * __glColorToByte,
                     rp.color[1] * __glColorToByte, rp.color[2] * __glColorToByte, rp.color[3] * __glColorToByte};
        if (tex.on) {
          f.red = static_cast<float>((textured >> 16) & 0xFF), f.green = static_cast<float>((textured >> 8) & 0xFF);
          f.blue = static_cast<float>(textured & 0xFF), f.alpha = static_cast<float>(textured >> 24);
        }
        points.put(f);
      }
    return;
  }
  if (bytes > PIX_IMAGE_LIMIT) return __glSetError(gc, GL_OUT_OF_MEMORY);
  auto* words = static_cast<uint32_t*>(GL_MALLOC(gc, static_cast<size_t>(bytes)));
  if (!words) return;
  // Destination rows from the bottom-most upward.
  const bool stencil = g[0].format == GL_STENCIL_INDEX;
  const float maxc = 255.0f;
  auto chan = [&](float v) { return static_cast<uint32_t>(__glPixRoundEven(v * maxc)) & 0xFF; };
  for (int64_t r = 0; r < DH; ++r)
    for (int64_t c = 0; c < DW; ++c) {
      const PixGroup& p = groupAt(c, r);
      words[r * DW + c] = stencil ? static_cast<uint32_t>(p.index) << 28
                                  : chan(p.alpha) << 24 | chan(p.red) << 16 | chan(p.green) << 8 | chan(p.blue);
    }
  if (!stencil) texture(tex, words, size_t(DW) * size_t(DH));
  if (stencil) {
    _ql_StoreStencil(gc, int(c0), int(r1), int(DW), int(DH), words);
  } else if (!rectangleWritable(gc)) {
    storePoints(gc, GL_RGBA, int32_t(c0), int32_t(r1), int32_t(DW), int32_t(DH), words, PixTexturing{});
  } else {
    ZanOglSetZConst(fb, 1, __glPixRasterDepth(gc));
    _ql_StoreRGBNoZ(gc, int(c0), int(r1), int(DW), int(DH), words);
    ZanOglSetZConst(fb, 0, 0);
    gc->urp.UrpChangedMask |= URP_CHG_HW_RASTER;
  }
  __glFree(gc, words);
}
