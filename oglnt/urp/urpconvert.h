// Conversions of attribute components to the pipeline's floats: colours to
// the 0..256 scale, normals to -1..1, everything else by value.
#pragma once
#include <GL/gl.h>
#include <bit>
#include <cstdint>

namespace urpconv {
inline const float k255 = std::bit_cast<float>(0x3B808081u);    // 1/255
inline const float k65535 = std::bit_cast<float>(0x37800080u);  // 1/65535
inline const float k2p32 = std::bit_cast<float>(0x2F800000u);   // 2^-32

inline float colorOf(GLbyte c) { return (2.0f * c + 1.0f) * k255 * 256.0f; }
inline float colorOf(GLubyte c) { return c * k255 * 256.0f; }
inline float colorOf(GLshort c) { return (2.0f * c + 1.0f) * k65535 * 256.0f; }
inline float colorOf(GLushort c) { return c * k65535 * 256.0f; }
inline float colorOf(GLint c) { return (2.0f * static_cast<float>(c) + 1.0f) * k2p32 * 256.0f; }
inline float colorOf(GLuint c) { return static_cast<float>(c) * k2p32 * 256.0f; }
inline float colorOf(GLfloat c) { return c * 256.0f; }
inline float colorOf(GLdouble c) { return static_cast<float>(c * 256.0); }
inline float normalOf(GLbyte c) { return (2.0f * c + 1.0f) * k255; }
inline float normalOf(GLshort c) { return (2.0f * c + 1.0f) * k65535; }
inline float normalOf(GLint c) { return (2.0f * static_cast<float>(c) + 1.0f) * k2p32; }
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
