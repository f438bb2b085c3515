// The board's texel formats: texel size in bits 26-27 (1 8-bit, 2 16-bit,
// 3 32-bit), a variant in bits 24-25, the kind in bits 12-14 (0 luminance,
// 1 luminance-alpha, 2 RGB, 3 RGBA, 4 alpha, 5 intensity).
#pragma once
#include <cstdint>
#include <GL/gl.h>

struct GlContext;

enum TexBoardFormat : uint32_t {
  TEXFMT_L8 = 0x04000000,
  TEXFMT_A8 = 0x04004000,
  TEXFMT_I8 = 0x04005000,
  TEXFMT_LA88 = 0x08001000,
  TEXFMT_RGB565 = 0x0a002000,
  TEXFMT_ARGB4444 = 0x09003000,
  TEXFMT_XRGB8888 = 0x0d002000,
  TEXFMT_ARGB8888 = 0x0d003000,
};

// The board format of a level with the given stored internal format; an
// unknown format leaves *out as it is. Returns out.
uint32_t* urpftsSetTexelFormat(GlContext* gc, GLenum internalFormat, uint32_t* out);
