// The pixel state of a context (store modes, transfer, zoom and the ten
// pixel maps), the pixel group in transit, and the pixel library through
// which every pixel path reads, converts and writes client images.
#pragma once
#include <GL/gl.h>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

struct GlContext;

struct PixTransferState {
  float redScale, greenScale, blueScale, alphaScale, depthScale;
  float redBias, greenBias, blueBias, alphaBias, depthBias;
  float zoomX, zoomY;
  int32_t indexShift, indexOffset;
  GLboolean mapColor, mapStencil;
};

struct PixStoreModes {
  GLboolean swapBytes, lsbFirst;
  int32_t rowLength, skipRows, skipPixels, alignment;
};

// Ten maps in the order of their enumerants from GL_PIXEL_MAP_I_TO_I; I_TO_I
// and S_TO_S hold int32 entries, the others floats.
constexpr int PIX_MAP_COUNT = 10;
constexpr int32_t PIX_MAP_MAX = 65536;
struct PixMap {
  int32_t size;
  void* base;
};
struct PixMapTable {
  PixMap map[PIX_MAP_COUNT];
};

// The pixel group of the state mirror.
struct GlPixelMirror {
  PixTransferState transfer;
  PixStoreModes pack, unpack;
  PixMapTable maps;
  GLenum readBuffer, readBufferMode;  // read from, and asked for
};

// One pixel group; the index is 16.16 fixed point in two words.
struct PixGroup {
  GLenum format;
  float red, green, blue, alpha;
  float depth;
  int32_t index, fraction;
};

// The context's pixel fields: the conversion scratch block of drawing and
// the conversion values that reading sets.
struct GlPixelState {
  void* scratch;
  uint32_t scratchBytes;
  int32_t globalElementsPerGroup;
  float globalBytesPerElement, globalInvBytesPerElement;
  int32_t globalBytesPerElementInt, globalBytesPerElementShift;
  int32_t globalFastTexProcessing;  // texels skip the pixel transfer
  int32_t globalClampTex;           // texel components are clamped to [0, 1]
  int32_t readFailed;               // a frame read failed since the reader cleared it
};

// Images larger than this (in bytes, or in bytes of a work buffer) are
// refused with GL_OUT_OF_MEMORY.
constexpr uint64_t PIX_IMAGE_LIMIT = uint64_t{1} << 30;

extern const std::array<float, 256> byteToFloatTable;       // i / 255
extern const std::array<uint8_t, 256> __glMsbToLsbTable;    // i with its bits reversed
extern const uint8_t __glLowBitsMask[9];   // k low bits set
extern const uint8_t __glHighBitsMask[9];  // k high bits set

// State entries.
void __glimql_PixelZoomTS(GlContext* gc, GLfloat x, GLfloat y);
void __glInitDefaultPixelMap(GlContext* gc, GLenum map);
void __glInitPixelState(GlContext* gc);
void __glFreePixelState(GlContext* gc);

// Image geometry.
float __glBytesPerElement(GLenum type);
int32_t __glBytesPerElementInt(GLenum type);
int32_t __glElementsPerGroup(GLenum format);
uint64_t __glImageSize(int64_t width, int64_t height, GLenum format, GLenum type);
bool __glIsIndex(GLenum format);
int64_t ElementOffset(int64_t x, int64_t y, GLenum type, GLenum format, int64_t width, int64_t height);
// Client row stride in bytes under a set of store modes.
uint64_t __glRowStride(const PixStoreModes& m, int64_t width, GLenum format, GLenum type);

// Client images under the unpack and pack modes.
void __glFillImage(GlContext* gc, GLint width, GLint height, GLenum format, GLenum type, const void* client,
                   void* packed);
void __glEmptyImage(GlContext* gc, GLint width, GLint height, GLenum format, GLenum type, const void* packed,
                    void* client);
// The same with the modes given.
void __glFillImageModes(const PixStoreModes& m, GLint width, GLint height, GLenum format, GLenum type,
                        const void* client, void* packed);
void __glEmptyImageModes(const PixStoreModes& m, GLint width, GLint height, GLenum format, GLenum type,
                         const void* packed, void* client);

// A colour or depth component held to 0..1, NaN (a component of NaN data, or
// 0 under an infinite scale) to 0, so that what a component converts to is
// always defined.
inline float __glClamp01(float v) { return !(v > 0.0f) ? 0.0f : v > 1.0f ? 1.0f : v; }

// Pixel groups.
typedef void (*PixElementWriter)(GlContext* gc, PixGroup* g, GLenum type, GLenum format, int64_t element,
                                 int component, void* image);
void __glExtractPixel(GlContext* gc, PixGroup* g, int64_t x, int64_t y, GLenum type, GLenum format, int64_t width,
                      int64_t height, const void* image);
void __glExtractPixelFast(GlContext* gc, PixGroup* g, int64_t element, GLenum type, GLenum format,
                          const void* image);
void __glModifyPixel(GlContext* gc, PixGroup* g);
void __glModifyPixelDepth(GlContext* gc, PixGroup* g);
void __glModifyTexel(GlContext* gc, PixGroup* g);
float __glMapComponentTS(GlContext* gc, GLenum map, float component);
void __glInsertPixel(GlContext* gc, PixGroup* g, int64_t x, int64_t y, GLenum type, GLenum format, int64_t width,
                     int64_t height, void* image, PixElementWriter writer);
void WriteElement(GlContext* gc, PixGroup* g, GLenum type, GLenum format, int64_t element, int component,
                  void* image);
void __glInsertPixelDepth(PixGroup* g, int64_t element, GLenum type, void* image);

// Float to integer as the writers convert: ties to even, saturating; NaN 0.
// Below 2^23 adding and taking away 2^23 rounds as the rounding mode does.
inline int64_t __glPixRoundEven(float v) {
  if (std::fabs(v) < 0x1p23f) {
    const float m = std::copysign(0x1p23f, v);
    return static_cast<int32_t>((v + m) - m);
  }
  if (!(v == v)) return 0;
  if (v >= 0x1p62f) return INT64_C(1) << 62;
  if (v <= -0x1p62f) return -(INT64_C(1) << 62);
  return std::llrint(v);
}
// A component c in [0, 1] as a signed type, steps = 2^bits - 1: OpenGL's
// (steps c - 1) / 2 to the nearest, halves up, that is floor(steps c / 2).
// Every even channel value read back lands on a half, which the float c may
// miss by a little: 1/256 of a step of slack keeps it there.
int64_t __glPixSigned(float c, double steps);
