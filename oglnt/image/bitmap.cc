// glBitmap: a bitmap wholly inside the window goes to the board as one
// request; one that needs clipping (or a client layout the request cannot
// describe) is drawn bit by bit through the store-pixel procedure. The
// bitmap's bottom row lies at GL row floor(yr - yorig), its first column at
// floor(xr - xorig), with the small tolerance the pixel paths give a raster
// position that the transform left just below a whole pixel; a valid raster
// position then moves, wherever the bitmap lay.
#include <algorithm>
#include <bit>
#include <cmath>
#include "oglnt/core/drv.h"
#include "oglnt/core/fbobj.h"
#include "oglnt/core/pixrect.h"
#include "oglnt/glcontext.h"
#include "oglnt/glmath.h"
#include "oglnt/image/pixdraw.h"
#include "oglnt/softrast/sfb.h"
#include "oglnt/urp/urpdma.h"

namespace {
constexpr float kColorToByte = __glColorToByte;

// Where the bitmap lands; once it meets the window clip rectangle both fit
// in 32 bits.
struct BitmapPlace {
  int64_t x;    // screen column of the first bit
  int64_t row;  // screen row of the bottom row
};

// Row r of the bitmap in client memory and the bit of its column 0.
struct BitmapLayout {
  const uint8_t* base;
  uint64_t stride;
  int64_t skipBits;
  bool lsb;
};

BitmapLayout layoutOf(GlContext* gc, GLsizei width, const GLubyte* bits, bool fromList) {
  if (fromList) return BitmapLayout{bits, uint64_t(width + 7) / 8, 0, false};
  const PixStoreModes& m = gc->fe.mirror.pixel.unpack;
  const uint64_t stride = __glRowStride(m, width, GL_COLOR_INDEX, GL_BITMAP);
  return BitmapLayout{bits + uint64_t(m.skipRows) * stride, stride, m.skipPixels, m.lsbFirst != 0};
}

void drawFast(GlContext* gc, GLsizei width, GLsizei height, const BitmapPlace& at, const GLubyte* bits, bool fromList) {
  UrpState& u = gc->urp;
  GlFrameBuffer* fb = gc->board.fb;
  // The raster alpha too, so that both paths leave the same pixels.
  const uint32_t argb = __glPixRasterColorTextured(gc, __glPixTexturing(gc));
  const uint32_t color = ZanPackColorAGRB(fb, argb >> 24, (argb >> 8) & 0xFF, (argb >> 16) & 0xFF, argb & 0xFF);
  ZanOglSetZConst(fb, 1, __glPixRasterDepth(gc));
  u.UrpChangedMask |= URP_CHG_BUFFER;
  urpftsFlushPingPongBuffers(gc);
  GlDrawBitmapIn r{};
  r.hdr = GlHeader(OGLCMD_DRAW_BITMAP);
  r.x = static_cast<LONG>(at.x), r.y = static_cast<LONG>(at.row), r.width = width, r.height = height;
  if (fromList) {
    r.rowStride = static_cast<DWORD>((width + 7) >> 3);
  } else {
    const PixStoreModes& m = gc->fe.mirror.pixel.unpack;
    r.lsbFirst = m.lsbFirst ? 1 : 0;
    r.skipRows = static_cast<DWORD>(std::max(0, m.skipRows));
    r.skipPixels = static_cast<DWORD>(m.skipPixels);
    r.rowGap = m.rowLength > 0 ? static_cast<DWORD>(m.rowLength - m.skipPixels - width) : 0;
    const DWORD a = static_cast<DWORD>(m.alignment);
    r.rowStride = (static_cast<DWORD>((width + 7) >> 3) + a - 1) / a * a;
  }
  r.color = color;
  r.sharedHw = GlPtrWord(gc->board.kernelHw);
  r.bits = GlPtrWord(bits);
  if (u.flags.pf2 & URP_PF2_OPTIMIZED_CORE) u.flags.pf3 |= URP_PF3_REEMIT;
  if (zanfAllocSharedBitmapBuffer(&r)) {
    GlSendCommand(GlGetThreadBlock()->currentDC, &r, sizeof r, nullptr, 0);
    zanfFreeSharedBuffer();
  }
  // The escape is over: the next flush must not re-emit the open primitive.
  u.flags.pf3 &= ~URP_PF3_REEMIT;
  ZanOglSetZConst(fb, 0, 0);
  u.UrpChangedMask |= URP_CHG_HW_RASTER;
}

void drawPerBit(GlContext* gc, GLsizei width, GLsizei height, const BitmapPlace& at, const GLubyte* bits,
                bool fromList) {
  UrpState& u = gc->urp;
  PixPointByPoint points(gc);
  const UrpRasterPos& rp = u.rasterPos;
  GlFragment f{0, 0, rp.vertex.xformed[2], rp.color[0] * kColorToByte, rp.color[1] * kColorToByte,
               rp.color[2] * kColorToByte, rp.color[3] * kColorToByte};
  const PixTexturing tex = __glPixTexturing(gc);
  if (tex.on) {
    const uint32_t c = __glPixRasterColorTextured(gc, tex);
    f.red = static_cast<float>((c >> 16) & 0xFF), f.green = static_cast<float>((c >> 8) & 0xFF);
    f.blue = static_cast<float>(c & 0xFF), f.alpha = static_cast<float>(c >> 24);
  }
  const BitmapLayout l = layoutOf(gc, width, bits, fromList);
  // Only the bitmap's rows and columns inside the drawing rectangle are walked.
  const int64_t left = __glSatInt(u.windowRect[0]), right = __glSatInt(u.windowRect[1]);
  const int64_t top = __glSatInt(u.windowRect[2]), bottom = __glSatInt(u.windowRect[3]);
  const int64_t r0 = std::max<int64_t>(0, at.row - (bottom - 1)), r1 = std::min<int64_t>(height, at.row - top + 1);
  const int64_t c0 = std::max<int64_t>(0, left - at.x), c1 = std::min<int64_t>(width, right - at.x);
  for (int64_t r = r0; r < r1; ++r) {
    const int64_t row = at.row - r;
    const uint8_t* p = l.base + uint64_t(r) * l.stride;
    for (int64_t c = c0; c < c1; ++c) {
      const int64_t bit = l.skipBits + c;
      const uint8_t mask = l.lsb ? uint8_t(1u << (bit & 7)) : uint8_t(0x80u >> (bit & 7));
      if (!(p[bit >> 3] & mask)) continue;
      f.x = static_cast<int32_t>(at.x + c), f.y = static_cast<int32_t>(row);
      points.put(f, _ql_StoreRGBTS);
    }
  }
}
// Every fragment of a bitmap has the raster colour, so the alpha test passes
// all of them or none: decided once here, as the requests and the points do
// not take the test.
bool alphaTestPasses(GlContext* gc) {
  if (!gc->fe.mirror.enables.alphaTest || !gc->modes.rgbaMode) return true;
  return ffAlphaTestPasses(gc, __glPixRasterColorTextured(gc, __glPixTexturing(gc)) >> 24);
}
}  // namespace

void __QL_BitmapTS(GlContext* gc, GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig, GLfloat xmove,
                   GLfloat ymove, const GLubyte* bitmap, GLboolean fromList) {
  UrpState& u = gc->urp;
  if (__glRejectInBegin(gc, __glSetUrpError)) return;
  if (width < 0 || height < 0) return __glSetError(gc, GL_INVALID_VALUE);
  UrpRasterPos& rp = u.rasterPos;
  if (rp.invalid) return;
  if (u.renderMode == GL_SELECT || u.renderMode == GL_FEEDBACK) {
    if (u.renderMode == GL_FEEDBACK) urpftsFeedbackPixelToken(gc, static_cast<float>(GL_BITMAP_TOKEN));
    rp.vertex.xformed[0] += xmove, rp.vertex.xformed[1] += ymove;
    return;
  }
  // The fragments meet the operations in force now, whatever changed since
  // the raster position was set: state changed since the last validation
  // (the path, blending, fog, the clip rectangle, the board's state) is
  // validated before anything below reads it. The marks a pixel draw leaves
  // for the next primitive (send the raster state and the buffer again, the
  // point state) ask nothing of the bitmap's own fragments, so that bitmap
  // after bitmap goes out without a validation.
  constexpr uint32_t kLeftByPixelDraws = URP_CHG_HW_RASTER | URP_CHG_BUFFER | URP_CHG_POINT_LINE;
  const bool draws = width != 0 && height != 0 && bitmap;
  if (draws && (u.UrpChangedMask & ~kLeftByPixelDraws)) __glPixDrawValidate(gc);
  const PixWindow w = __glPixWindow(gc);
  // In double: a raster position moved far (or to an infinity) gives a place
  // far outside every window, not an overflow.
  const double x = std::floor(double{w.x} - xorig);
  const double yGl = std::floor(double{rp.vertex.xformed[1] - 0.001f} - yorig + 0.0001);
  const double row = std::floor(double{u.xform.drawBottom}) - 1.0 - yGl;
  rp.vertex.xformed[0] += xmove, rp.vertex.xformed[1] += ymove;
  if (!draws || !alphaTestPasses(gc)) return;
  // A bitmap that misses the window clip rectangle draws nothing (NaN misses too).
  if (!(x < w.right && x + width > w.left && row - height + 1 < w.bottom && row >= w.top)) return;
  const BitmapPlace at{static_cast<int64_t>(x), static_cast<int64_t>(row)};
  const bool clip = at.row >= w.bottom || at.row - height + 1 < w.top || at.x + width > w.right || at.x < w.left;
  const PixStoreModes& m = gc->fe.mirror.pixel.unpack;
  // Under fog the bits go as points, which carry the raster position's fog;
  // where the host blends, as fragments through its stages.
  const bool fogged = u.flags.pf & URP_PF_FOG;
  const bool fast =
      !fogged && !ffHostBlends(gc) && (fromList ? !clip : (m.rowLength == 0 && m.skipPixels == 0 && !clip));
  if (fast) drawFast(gc, width, height, at, bitmap, fromList);
  else drawPerBit(gc, width, height, at, bitmap, fromList);
}

GlBitmapHeader* __glAllocBitmap(GlContext* gc, GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig,
                                GLfloat xmove, GLfloat ymove) {
  auto* h = static_cast<GlBitmapHeader*>(GL_MALLOC(gc, sizeof(GlBitmapHeader)));
  if (h) *h = GlBitmapHeader{width, height, xorig, yorig, xmove, ymove};
  return h;
}
