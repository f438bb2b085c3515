// Rectangle transfers and the store-pixel procedures. Every transfer first
// submits the DMA stream so that the board sees pixels and primitives in the
// order the application issued them.
#include "pixrect.h"
#include <algorithm>
#include <cstring>
#include "oglnt/core/drv.h"
#include "oglnt/core/fbobj.h"
#include "oglnt/glcontext.h"
#include "oglnt/urp/urpdma.h"
#include "oglnt/urp/urpoutput.h"

namespace {
// Submits the stream; the open primitive is re-emitted after the request.
void submitFirst(GlContext* gc) {
  UrpState& u = gc->urp;
  u.UrpChangedMask |= URP_CHG_BUFFER;
  urpftsFlushPingPongBuffers(gc);
  if (u.flags.pf2 & URP_PF2_OPTIMIZED_CORE) u.flags.pf3 |= URP_PF3_REEMIT;
}

template <class Request>
void sendPixels(Request& r) {
  if (!zanfAllocSharedPixelBuffer(&r)) return;
  GlSendCommand(GlGetThreadBlock()->currentDC, &r, sizeof r, nullptr, 0);
  zanfFreeSharedBuffer();
}
}  // namespace

void _ql_StoreRGBNoZ(GlContext* gc, int x, int y, int width, int height, const uint32_t* pixels) {
  GlFrameBuffer* fb = gc->board.fb;
  ZanOglEnableConstSrc(fb, 0);
  submitFirst(gc);
  const GlWord hw = GlPtrWord(gc->board.kernelHw);
  const DWORD transfer = gc->board.kernelHw->w[GLSHW_MAIN_LOC];
  if (height >= 0) {
    GlWriteRectIn r{GlHeader(OGLCMD_WRITE_RECT), x, y, width, height, transfer, hw, GlPtrWord(pixels)};
    sendPixels(r);
  } else {
    GlWriteRectInvertedIn r{GlHeader(OGLCMD_WRITE_RECT_INVERTED), x, y, width, -height,
                            static_cast<DWORD>(width) * 4, transfer, GlPtrWord(pixels), hw};
    sendPixels(r);
  }
  ZanOglEnableConstSrc(fb, 1);
  gc->urp.flags.pf3 &= ~URP_PF3_REEMIT;
}

void _ql_StoreStencil(GlContext* gc, int x, int y, int width, int height, const uint32_t* values) {
  submitFirst(gc);
  if (height < 0) return;
  GlWriteStencilRectIn r{GlHeader(OGLCMD_WRITE_STENCIL_RECT), x, y, width, height, GlPtrWord(gc->board.kernelHw),
                         GlPtrWord(values)};
  sendPixels(r);
}

// The part on the screen is read on all four sides; a rectangle wholly on it
// goes straight into the destination. A read the display driver refuses, or
// one without room for its part, records GL_OUT_OF_MEMORY and says so in the
// context's read-failed word; the destination is left as it was.
void zanfOglReadRect(GlContext* gc, int x, int y, int w, int h, int plane, uint32_t* destination) {
  UrpState& u = gc->urp;
  urpftsFlushPingPongBuffers(gc);
  if (u.flags.pf2 & URP_PF2_OPTIMIZED_CORE) u.flags.pf3 |= URP_PF3_REEMIT;
  const int64_t SW = static_cast<int64_t>(u.xform.screenWidth), SH = static_cast<int64_t>(u.xform.screenHeight);
  // Columns c0..c1 and rows (counted from the first) r0..r1 that are on the screen.
  const int64_t c0 = std::max<int64_t>(0, -int64_t{x}), c1 = std::min<int64_t>(w, SW - x);
  const int64_t r0 = std::max<int64_t>(0, int64_t{y} - (SH - 1)), r1 = std::min<int64_t>(h, int64_t{y} + 1);
  auto read = [&](int64_t col, int64_t row, int64_t cols, int64_t rows, uint32_t* out) {
    GlReadRectIn r{GlHeader(OGLCMD_READ_RECT), static_cast<LONG>(col), static_cast<LONG>(row), static_cast<LONG>(cols),
                   static_cast<LONG>(rows), GlPtrWord(gc->board.kernelHw), static_cast<DWORD>(plane)};
    const bool ok = GlSendCommand(GlGetThreadBlock()->currentDC, &r, sizeof r, out, static_cast<int>(cols * rows * 4)) > 0;
    if (!ok) __glSetError(gc, GL_OUT_OF_MEMORY);
    return ok;
  };
  if (w > 0 && h > 0 && c0 < c1 && r0 < r1) {
    const int64_t cols = c1 - c0, rows = r1 - r0;
    if (cols == w && rows == h) {
      if (!read(x, y, w, h, destination)) gc->pix.readFailed = 1;
    } else if (auto* part = static_cast<uint32_t*>(GL_MALLOC(gc, static_cast<size_t>(cols * rows * 4)))) {
      if (read(x + c0, y - r0, cols, rows, part))
        for (int64_t r = 0; r < rows; ++r)
          std::memcpy(destination + (r0 + r) * w + c0, part + r * cols, static_cast<size_t>(cols) * 4);
      else
        gc->pix.readFailed = 1;
      __glFree(gc, part);
    } else {
      gc->pix.readFailed = 1;
    }
  }
  if (u.flags.pf2 & URP_PF2_OPTIMIZED_CORE) u.flags.pf3 &= ~URP_PF3_REEMIT;
}

void _ql_StoreRGBTS(GlContext* gc, const GlFragment* f) {
  const float* r = gc->urp.windowRect;  // x min, x max, y min, y max; max exclusive
  const float fx = static_cast<float>(f->x), fy = static_cast<float>(f->y);
  if (!(fx >= r[0] && fx < r[1] && fy >= r[2] && fy < r[3])) return;
  UrpVertex v{};
  // The fragment's window z as the depth buffer stores it.
  UrpState& u = gc->urp;
  if (u.flags.pf2 & URP_PF2_DEPTH_TEST) u.depthUntouched = 0;
  v.window[0] = fx, v.window[1] = fy, v.window[2] = static_cast<float>(urpStoredDepth(u.bufferDepth, f->z));
  // The colour registers run on 0..256.
  constexpr float k = 256.0f / 255.0f;
  v.litColor[0] = f->alpha * k, v.litColor[1] = f->red * k, v.litColor[2] = f->green * k, v.litColor[3] = f->blue * k;
  urpftsOutputVertex(gc, gc->urp.regBase + URP_REG_VERTEX_BANK0, &v, gc->urp.drawCommand[URP_CMD_POINT]);
}

void _ql_Store8(GlContext*, const GlFragment*) {}

void __glStorePixel(GlContext* gc, const GlFragment* f) { gc->head.storeProc(gc, f); }
