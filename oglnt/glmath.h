// Float-to-integer conversion for values that input can reach. A plain cast
// of NaN, an infinity or a value beyond the integer range is undefined
// behaviour; these saturate instead (NaN gives 0).
#pragma once
#include <cmath>
#include <cstdint>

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
