// Float-to-integer conversion for values that input can reach, and the small
// vector and matrix helpers the pipeline and the front end share. A plain cast
// of NaN, an infinity or a value beyond the integer range is undefined
// behaviour; the conversions saturate instead (NaN gives 0).
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>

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
