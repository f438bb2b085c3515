// Conversions of attribute components to the pipeline's floats: colours to
// the 0..256 scale, normals to -1..1, everything else by value.
#pragma once
#include <GL/gl.h>
#include <cstdint>
#include "oglnt/glmath.h"

namespace urpconv {
template <class T>
inline float colorOf(T c) {
  return __glIntToFloat(c) * 256.0f;
}
inline float colorOf(GLfloat c) { return c * 256.0f; }
inline float colorOf(GLdouble c) { return static_cast<float>(c * 256.0); }
inline float normalOf(GLbyte c) { return __glIntToFloat(c); }
inline float normalOf(GLshort c) { return __glIntToFloat(c); }
inline float normalOf(GLint c) { return __glIntToFloat(c); }
inline float normalOf(GLfloat c) { return c; }
inline float normalOf(GLdouble c) { return static_cast<float>(c); }
template <class T>
inline float valueOf(T c) {
  return static_cast<float>(c);
}

// The records each primitive mode uses, one byte lane per record.
constexpr uint32_t kModeLanes[10] = {0xFF,     0xFFFF,     0xFFFFFF,   0xFFFF,     0xFFFFFF,
                                     0xFFFFFF, 0xFFFFFF,   0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFF};
}  // namespace urpconv
