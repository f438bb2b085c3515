// The board's pixel formats and their layer planes. The board's depth, stencil
// and alpha planes come together: a format with depth has all three.
#include "display_internal.h"
#include <cstring>

namespace {
PIXELFORMATDESCRIPTOR rgba(DWORD flags, BYTE depth, BYTE stencil, BYTE alpha, BYTE accum) {
  PIXELFORMATDESCRIPTOR p{};
  p.nSize = sizeof p;
  p.nVersion = 1;
  p.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | flags;
  p.iPixelType = PFD_TYPE_RGBA;
  p.cColorBits = 32;
  p.cRedBits = 8, p.cRedShift = 16, p.cGreenBits = 8, p.cGreenShift = 8, p.cBlueBits = 8, p.cBlueShift = 0;
  p.cAlphaBits = alpha, p.cAlphaShift = alpha ? 24 : 0;
  p.cAccumBits = accum;
  if (accum) p.cAccumRedBits = p.cAccumGreenBits = p.cAccumBlueBits = p.cAccumAlphaBits = 16;
  p.cDepthBits = depth;
  p.cStencilBits = stencil;
  p.iLayerType = PFD_MAIN_PLANE;
  return p;
}
PIXELFORMATDESCRIPTOR colorIndex(DWORD flags, BYTE depth) {
  PIXELFORMATDESCRIPTOR p{};
  p.nSize = sizeof p;
  p.nVersion = 1;
  p.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | flags;
  p.iPixelType = PFD_TYPE_COLORINDEX;
  p.cColorBits = 8;
  p.cDepthBits = depth;
  return p;
}
DispPixelFormat make(PIXELFORMATDESCRIPTOR p, bool overlay) {
  DispPixelFormat f{};
  f.pfd = p;
  if (overlay) {
    f.pfd.bReserved = 1;  // one overlay plane
    f.pfd.dwFlags |= PFD_SWAP_LAYER_BUFFERS;
  }
  LAYERPLANEDESCRIPTOR& m = f.layers[0];
  m.nSize = sizeof m;
  m.nVersion = 1;
  m.dwFlags = LPD_SUPPORT_OPENGL | (p.dwFlags & PFD_DOUBLEBUFFER ? LPD_DOUBLEBUFFER : 0) |
              (p.dwFlags & PFD_STEREO ? LPD_STEREO : 0);
  m.iPixelType = p.iPixelType == PFD_TYPE_RGBA ? LPD_TYPE_RGBA : LPD_TYPE_COLORINDEX;
  std::memcpy(&m.cColorBits, &p.cColorBits, 17);  // colour through auxiliary-buffer counts match
  m.iLayerPlane = 0;
  f.layerCount = 1;
  if (overlay) {
    LAYERPLANEDESCRIPTOR& o = f.layers[1];
    o.nSize = sizeof o;
    o.nVersion = 1;
    o.dwFlags = LPD_SUPPORT_OPENGL | LPD_DOUBLEBUFFER | LPD_TRANSPARENT | LPD_SWAP_EXCHANGE;
    o.iPixelType = LPD_TYPE_COLORINDEX;
    o.cColorBits = 8;
    o.iLayerPlane = 1;
    o.crTransparent = 0;
    f.layerCount = 2;
  }
  return f;
}
}  // namespace

namespace {
bool offerIndexFormats = false;
}

// The colour-index formats come last and only while a test asks for them:
// the board keeps no index plane, so colour-index drawing, clears and reads
// cannot work on it.
const DispPixelFormat* DispFormats(int* count) {
  static const DispPixelFormat table[] = {
      make(rgba(PFD_DOUBLEBUFFER, 24, 4, 8, 64), true),  // 1: full RGBA, overlay plane
      make(rgba(PFD_DOUBLEBUFFER, 24, 4, 8, 0), false),  // 2: double-buffered with depth
      make(rgba(0, 24, 4, 8, 0), false),                 // 3: single-buffered with depth
      make(rgba(PFD_DOUBLEBUFFER, 0, 0, 0, 0), false),   // 4: double-buffered colour only
      make(rgba(PFD_DOUBLEBUFFER | PFD_STEREO, 24, 4, 8, 0), false),  // 5: stereo
      make(rgba(0, 24, 4, 8, 64), false),                // 6: single-buffered with accumulation and stencil
      make(rgba(0, 0, 0, 0, 64), false),                 // 7: single-buffered colour and accumulation only
      make(colorIndex(PFD_DOUBLEBUFFER, 24), false),     // 8: colour index (tests only)
      make(colorIndex(0, 0), false),                     // 9: single-buffered colour index (tests only)
  };
  constexpr int kIndexFormats = 2;
  *count = static_cast<int>(sizeof table / sizeof table[0]) - (offerIndexFormats ? 0 : kIndexFormats);
  return table;
}

DISP_API void DispTestOfferIndexFormats(BOOL on) { offerIndexFormats = on != FALSE; }

const DispPixelFormat* DispFindFormat(int format) {
  int n;
  const DispPixelFormat* t = DispFormats(&n);
  return format >= 1 && format <= n ? &t[format - 1] : nullptr;
}

DISP_API int DispDescribePixelFormat(int format, UINT bytes, PIXELFORMATDESCRIPTOR* pfd) {
  int n;
  DispFormats(&n);
  if (pfd) {
    const DispPixelFormat* f = DispFindFormat(format);
    if (!f) return 0;
    std::memcpy(pfd, &f->pfd, bytes < sizeof f->pfd ? bytes : sizeof f->pfd);
  }
  return n;
}
