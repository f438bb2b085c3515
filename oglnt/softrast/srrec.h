// The software rasterizer's output records: the span a triangle row becomes,
// the pixel array lines and points fill, and the texture it samples.
#pragma once
#include <cstdint>
#include <GL/gl.h>

constexpr int SR_SPAN_MAX = 2048;   // fragments of a span, entries of the texture arrays
constexpr int SR_ARRAY_MAX = 4096;  // entries of a pixel array

struct SrTexCoord {
  int32_t s, t, lod;  // s and t with 65535 = 1.0; lod: OpenGL's lambda, 256 a level
};
struct SrTexColor {
  int32_t r, g, b, unused;  // the untextured colour, 0..255
};

struct SrSpan {
  int32_t x, y;
  int32_t startDepth;
  float depthSlope;
  int32_t count;
  uint32_t color[SR_SPAN_MAX];  // 0xAARRGGBB
  uint32_t depth[SR_SPAN_MAX];
  SrTexCoord tex[SR_SPAN_MAX];
  SrTexColor texColor[SR_SPAN_MAX];
  float fog[SR_SPAN_MAX];  // fog factor times 255
};

struct SrPixel {
  int32_t x, y;
  uint32_t z;
  uint32_t color;
};
struct SrPixelArray {
  int32_t count;
  SrPixel px[SR_ARRAY_MAX];
};

// One texture level as the board lays it out: rows of 32-bit words, bottom
// row first, each texel at column x + border of row y + border.
struct SrTexLevel {
  const uint32_t* image;  // null: the level is missing
  int32_t width, height;  // of the level proper, powers of two
  int32_t log2Width, log2Height;
  int32_t border;         // 0 or 1
  int32_t wordsPerRow;
};

enum : int32_t { SR_TEX_LUMINANCE = 0, SR_TEX_ALPHA = 1, SR_TEX_INTENSITY = 2 };

// The texture the software path samples, with its parameters.
struct SrTexture {
  SrTexLevel levels[11];
  int32_t maxLevel;
  int32_t texelBits;   // 8, 16 or 32
  int32_t components;  // 1..4 (of level 0)
  int32_t single;      // a one-component texture's kind: SR_TEX_LUMINANCE, SR_TEX_ALPHA or SR_TEX_INTENSITY
  int32_t oneD;        // a 1D texture: t plays no part
  GLenum minFilter, magFilter, wrapS, wrapT;
  float borderColor[4];  // A, R, G, B on 0..1
  GLenum envMode;
  float envColor[4];     // A, R, G, B on 0..1
  int32_t lodMin, lodMax;  // the range the level of detail is held to, 256 a level
  // The perspective triangle being drawn: the window gradients (x, y) of
  // u / w, v / w and 1 / w, u and v in texels of level 0.
  float lodPlanes[6];
};
