// Records of the commands that carry client data: what they capture at
// compile time, how they replay, and what a list owns through them.
#include "listrec.h"

namespace {
uint32_t word(const uint8_t* p, uint32_t at) { return dl::getWord(p + at); }
}  // namespace

// Components of an evaluator target; -1 for an unknown target.
int32_t __QL_EvalComputeKTS(GLenum target) {
  switch (target) {
    case GL_MAP1_INDEX:
    case GL_MAP2_INDEX:
    case GL_MAP1_TEXTURE_COORD_1:
    case GL_MAP2_TEXTURE_COORD_1: return 1;
    case GL_MAP1_TEXTURE_COORD_2:
    case GL_MAP2_TEXTURE_COORD_2: return 2;
    case GL_MAP1_NORMAL:
    case GL_MAP2_NORMAL:
    case GL_MAP1_TEXTURE_COORD_3:
    case GL_MAP2_TEXTURE_COORD_3:
    case GL_MAP1_VERTEX_3:
    case GL_MAP2_VERTEX_3: return 3;
    case GL_MAP1_COLOR_4:
    case GL_MAP2_COLOR_4:
    case GL_MAP1_TEXTURE_COORD_4:
    case GL_MAP2_TEXTURE_COORD_4:
    case GL_MAP1_VERTEX_4:
    case GL_MAP2_VERTEX_4: return 4;
    default: return -1;
  }
}

namespace {
// Stored control values of a map record: k of its target times its orders.
uint32_t mapValues(GLenum target, uint32_t uorder, uint32_t vorder) {
  const int32_t k = __QL_EvalComputeKTS(target);
  return k > 0 ? static_cast<uint32_t>(k) * uorder * vorder : 0;
}
}  // namespace

// Payload sizes, from each record's own leading fields.
uint32_t __glleSize_Bitmap(const uint8_t* p) {
  const uint64_t rows = static_cast<int32_t>(word(p, 4)) > 0 ? word(p, 4) : 0;
  const uint64_t width = static_cast<int32_t>(word(p, 0)) > 0 ? word(p, 0) : 0;
  return 24 + static_cast<uint32_t>(dl::round4((width + 7) / 8 * rows));
}
uint32_t __glleSize_PolygonStipple(const uint8_t*) { return 148; }
uint32_t __glleSize_TexImage1D(const uint8_t*) { return 8; }
uint32_t __glleSize_TexImage2D(const uint8_t*) { return 8; }
uint32_t __glleSize_Map1d(const uint8_t* p) { return 24 + 4 * mapValues(word(p, 16), word(p, 20), 1); }
uint32_t __glleSize_Map1f(const uint8_t* p) { return 16 + 4 * mapValues(word(p, 0), word(p, 12), 1); }
uint32_t __glleSize_Map2d(const uint8_t* p) { return 44 + 4 * mapValues(word(p, 32), word(p, 36), word(p, 40)); }
uint32_t __glleSize_Map2f(const uint8_t* p) { return 28 + 4 * mapValues(word(p, 0), word(p, 12), word(p, 24)); }
uint32_t __glleSize_DrawPixels(const uint8_t*) { return 4; }
uint32_t __glleSize_ArrayElement(const uint8_t*) { return 4; }
uint32_t __glleSize_DrawArrays(const uint8_t*) { return 4; }
uint32_t __glleSize_DrawElements(const uint8_t*) { return 4; }
uint32_t __glleSize_TexSubImage1D(const uint8_t* p) { return 28 + word(p, 24); }
uint32_t __glleSize_TexSubImage2D(const uint8_t* p) { return 36 + word(p, 32); }

uint32_t __glle_BitmapTS(GlContext*, const uint8_t* p) { return __glleSize_Bitmap(p); }
uint32_t __glleql_BitmapTS(GlContext*, const uint8_t* p) { return __glleSize_Bitmap(p); }
uint32_t __glle_PolygonStippleTS(GlContext*, const uint8_t* p) { return __glleSize_PolygonStipple(p); }
uint32_t __glleql_TexImage1DTS(GlContext*, const uint8_t* p) { return __glleSize_TexImage1D(p); }
uint32_t __glleql_TexImage2DTS(GlContext*, const uint8_t* p) { return __glleSize_TexImage2D(p); }
uint32_t __glle_Map1dTS(GlContext*, const uint8_t* p) { return __glleSize_Map1d(p); }
uint32_t __glle_Map1fTS(GlContext*, const uint8_t* p) { return __glleSize_Map1f(p); }
uint32_t __glle_Map2dTS(GlContext*, const uint8_t* p) { return __glleSize_Map2d(p); }
uint32_t __glle_Map2fTS(GlContext*, const uint8_t* p) { return __glleSize_Map2f(p); }
uint32_t __glle_DrawPixelsTS(GlContext*, const uint8_t* p) { return __glleSize_DrawPixels(p); }
uint32_t __glleql_DrawPixelsTS(GlContext*, const uint8_t* p) { return __glleSize_DrawPixels(p); }
uint32_t __glle_ArrayElementTS(GlContext*, const uint8_t* p) { return __glleSize_ArrayElement(p); }
uint32_t __glle_DrawArraysTS(GlContext*, const uint8_t* p) { return __glleSize_DrawArrays(p); }
uint32_t __glle_DrawElementsTS(GlContext*, const uint8_t* p) { return __glleSize_DrawElements(p); }
uint32_t __glle_TexSubImage1DTS(GlContext*, const uint8_t* p) { return __glleSize_TexSubImage1D(p); }
uint32_t __glle_TexSubImage2DTS(GlContext*, const uint8_t* p) { return __glleSize_TexSubImage2D(p); }

void __ql_FreeListOwned(GlContext*, ListBody*) {}
