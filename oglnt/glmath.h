// The driver's number conversions: GL's integer components as floats, the
// depth and colour scales, float-to-integer conversion for values that input
// can reach, and the small vector and matrix helpers the pipeline and the
// front end share. A plain cast of NaN, an infinity or a value beyond the
// integer range is undefined behaviour; the conversions to integers saturate
// instead (NaN gives 0).
#pragma once
#include <GL/gl.h>
#include <cmath>
#include <cstdint>
#include <cstring>

// ---- GL integer components as floats --------------------------------------------
// A signed component c of n bits stands for (2c + 1) / (2^n - 1), in -1..1; an
// unsigned one for c / (2^n - 1), in 0..1. The 32-bit types scale by 2^-32.
inline constexpr float __glK255 = 1.0f / 255.0f;
inline constexpr float __glK65535 = 1.0f / 65535.0f;
inline constexpr float __glK2p32 = 1.0f / 4294967296.0f;

// In single precision, as the per-vertex paths compute it.
inline float __glIntToFloat(GLbyte c) { return (2.0f * c + 1.0f) * __glK255; }
inline float __glIntToFloat(GLshort c) { return (2.0f * c + 1.0f) * __glK65535; }
inline float __glIntToFloat(GLint c) { return (2.0f * static_cast<float>(c) + 1.0f) * __glK2p32; }
inline float __glIntToFloat(GLubyte c) { return c * __glK255; }
inline float __glIntToFloat(GLushort c) { return c * __glK65535; }
inline float __glIntToFloat(GLuint c) { return static_cast<float>(c) * __glK2p32; }
// In double precision, rounded once to float: what state and list commands
// store (for the 32-bit types the nearer float).
inline float __glIntToFloatDouble(GLbyte c) { return static_cast<float>((2.0 * c + 1.0) * double{__glK255}); }
inline float __glIntToFloatDouble(GLshort c) { return static_cast<float>((2.0 * c + 1.0) * double{__glK65535}); }
inline float __glIntToFloatDouble(GLint c) { return static_cast<float>((2.0 * c + 1.0) * double{__glK2p32}); }
inline float __glIntToFloatDouble(GLubyte c) { return static_cast<float>(c * double{__glK255}); }
inline float __glIntToFloatDouble(GLushort c) { return static_cast<float>(c * double{__glK65535}); }
inline float __glIntToFloatDouble(GLuint c) { return static_cast<float>(c * double{__glK2p32}); }

// ---- Depth and colour scales ----------------------------------------------------
// Window z in 0..1 times this is the 24-bit depth word.
inline constexpr float __glDepthScale = 16777215.0f;
// The pipeline's colours run 0..256; times this they run 0..255 (255 / 256).
inline constexpr float __glColorToByte = 0.99609375f;

// ---- Float to integer -----------------------------------------------------------

// Truncates toward zero, saturating at the 32-bit range.
inline int32_t __glSatInt(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}
// Rounds to the nearest integer (halves away from zero), saturating.
inline int32_t __glSatRound(double v) { return __glSatInt(std::round(v)); }
// Truncates, then limits to [lo, hi].
inline int32_t __glSatIntRange(double v, int32_t lo, int32_t hi) {
  int32_t i = __glSatInt(v);
  return i < lo ? lo : i > hi ? hi : i;
}

namespace glmath {
// The dot product of two 3-vectors, in single precision.
inline float dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// Sets a 4x4 matrix to the identity.
inline void identity(float m[16]) {
  std::memset(m, 0, 16 * sizeof(float));
  m[0] = m[5] = m[10] = m[15] = 1.0f;
}
}  // namespace glmath
