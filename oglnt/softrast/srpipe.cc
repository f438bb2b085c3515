// The software rasterizer's hold on the pipeline: its host buffers (the
// shadow copy of the window and the stencil buffer), the shadow refresh from
// the board, the rasterizer choice at validation, and the board state it
// forces while it draws.
#include "oglnt/core/pixrect.h"
#include "oglnt/urp/urpcore.h"
#include "oglnt/urp/urpdma.h"
#include "oglnt/urp/urpfeedback.h"
#include <cstring>
#include "srsetup.h"

// The shadow copy is the draw colour record's storage, the stencil buffer the
// stencil record's; every new base is handed to the fragment code. A buffer
// is cleared when its storage or its size changes; one resized to the size it
// has keeps its contents (the shadow copy is marked stale by the caller).
namespace {
template <class Rec>
void resizeAndClear(GlContext* gc, Rec* b, int width, int height, size_t elementSize) {
  const void* base = b->base;
  const bool same = base && b->width == width && b->height == height;
  __glResizeBuffer(gc, b, width, height);
  if (b->base && !(same && b->base == base)) std::memset(b->base, 0, size_t(width) * size_t(height) * elementSize);
}
}  // namespace

bool srResizeBuffers(GlContext* gc, int width, int height) {
  width = width > 0 ? width : 0, height = height > 0 ? height : 0;
  const size_t pixels = size_t(width) * size_t(height);
  GlColorBufferRec* cb = gc->head.drawBuffer;
  gc->sr.boardDepthValid = 0;
  resizeAndClear(gc, cb, width, height, cb->elementSize);
  cb->outerWidth = width;
  ffSetFrameBuffer(gc, cb->base);
  ffSetWidthAndHeight(gc, width, height);
  if (!cb->base && pixels) return false;
  if (gc->modes.stencilPresent) {
    GlStencilBufferRec& sb = gc->buffers.stencil;
    resizeAndClear(gc, &sb, width, height, 1);
    ffSetStencilBuffer(gc, static_cast<uint8_t*>(sb.base));
    if (!sb.base && pixels) return false;
  }
  return true;
}

void srFreeBuffers(GlContext* gc) {
  GlBufferRecords& r = gc->buffers;
  __glFreeBuffer(gc, &r.front);
  __glFreeBuffer(gc, &r.back);
  __glFreeBuffer(gc, &r.stencil);
  gc->sr.shadowBuffer = nullptr, gc->sr.stencilBuffer = nullptr;
  __glFree(gc, gc->sr.boardDepth);
  gc->sr.boardDepth = nullptr, gc->sr.boardDepthPixels = gc->sr.boardDepthValid = 0;
}

// Reads the board's depth plane under the window into the host's copy,
// bottom row first as the shadow copy, when the board depth-tests.
void srReadBoardDepth(GlContext* gc) {
  GlSoftRaster& r = gc->sr;
  GlFrameBuffer* fb = gc->board.fb;
  r.boardDepthValid = 0;
  if (!fb || !fb->depthTestEnable || !gc->modes.depthPresent) return;
  const RECT w = fb->window;
  const int width = w.right - w.left, height = w.bottom - w.top;
  if (width <= 0 || height <= 0) return;
  const uint32_t pixels = uint32_t(width) * uint32_t(height);
  if (pixels > r.boardDepthPixels) {
    __glFree(gc, r.boardDepth);
    r.boardDepth = static_cast<uint32_t*>(GL_MALLOC(gc, size_t(pixels) * 4));
    r.boardDepthPixels = r.boardDepth ? pixels : 0;
    if (!r.boardDepth) return;
  }
  const int32_t failed = gc->pix.readFailed;
  gc->pix.readFailed = 0;
  zanfOglReadRect(gc, w.left, w.bottom - 1, width, height, GLPLANE_DEPTH, r.boardDepth);
  r.boardDepthValid = gc->pix.readFailed ? 0 : 1;
  gc->pix.readFailed |= failed;
}

// Sizes the shadow copy to the window and reads the window's colour plane
// into it, bottom row first.
void urpftsUpdateFBShadowCopy(GlContext* gc) {
  GlFrameBuffer* fb = gc->board.fb;
  if (!fb) return;
  // What is pending goes first: its submission may report a window change,
  // which resizes the buffers (the shadow copy too) to the new window.
  urpftsFlushPingPongBuffers(gc);
  const RECT w = fb->window;
  const int width = w.right - w.left, height = w.bottom - w.top;
  if (!srResizeBuffers(gc, width, height) || !gc->modes.rgbaMode || width <= 0 || height <= 0) return;
  const GLenum draw = gc->fe.mirror.colorBuffer.drawBuffer;
  const int plane = draw == GL_FRONT || draw == GL_FRONT_LEFT ? GLPLANE_FRONT : GLPLANE_BACK;
  zanfOglReadRect(gc, w.left, w.bottom - 1, width, height, plane, static_cast<uint32_t*>(gc->head.drawBuffer->base));
  srReadBoardDepth(gc);
}

void urpftsSetupRasterState(GlContext* gc) {
  UrpState& u = gc->urp;
  UrpStageProcs& p = u.procs;
  const uint32_t pf = u.flags.pf, pf2 = u.flags.pf2;
  const SrTriangleFn* tri = (pf2 & URP_PF2_SOFT_TRIANGLES) ? SRDrawTriangleFunctPtrTables : SRDrawFastTriangleFunctPtrTables;
  p.rasterTriangleProc = tri[srTriangleSlot(pf, pf2)];
  p.rasterLineProc = SRDrawLineFunctPtrTables[srLineSlot(pf, pf2, u.lineWidth)];
  p.rasterPointProc = SRDrawPointFunctPtrTables[srPointSlot(pf, pf2, u.pointSizeRound)];
  urpftsSetupRenderModeSlots(gc);  // feedback and selection replace all three
}

// While the software rasterizer draws, its fragments go out as points of
// size 1; when the board draws again it gets the pipeline's own size back.
void srForcePointSize(GlContext* gc, bool software) {
  GlSoftRaster& r = gc->sr;
  GlFrameBuffer* fb = gc->board.fb;
  if (!fb) return;
  if (software) {
    if (fb->width != 1.0f) gc->urp.UrpChangedMask |= URP_CHG_HW_RASTER;
    ZanSetPointSize(fb, 1.0f);
    r.pointSizeForced = 1;
  } else if (r.pointSizeForced) {
    r.pointSizeForced = 0;
    urpftsSetHWRasterState(gc);
    gc->urp.UrpChangedMask |= URP_CHG_HW_RASTER;
  }
}

// Before software drawing: a shadow copy of the window's size to draw into,
// read back from the board when software blending needs it and the copy is
// stale.
void srBeginSoftware(GlContext* gc) {
  UrpPipeFlags& f = gc->urp.flags;
  if (GlFrameBuffer* fb = gc->board.fb) {
    const int w = fb->window.right - fb->window.left, h = fb->window.bottom - fb->window.top;
    const SfbState& s = gc->sr.sfb;
    const bool sized = gc->sr.shadowBuffer && gc->sr.shadowBuffer == gc->head.drawBuffer->base && s.width == w &&
                       s.height == h;
    const bool softBlend = (f.pf3 & URP_PF3_BLEND) && (f.pf3 & URP_PF3_BLEND_HOOK) && gc->modes.rgbaMode;
    if (softBlend && ((f.pf3 & URP_PF3_BOARD_DRAW) || !sized)) {
      urpftsUpdateFBShadowCopy(gc);
      f.pf3 &= ~URP_PF3_BOARD_DRAW;
    } else if (softBlend && fb->depthTestEnable && !gc->sr.boardDepthValid) {
      srReadBoardDepth(gc);  // the depth test came on over a current copy
    } else if (!sized) {
      srResizeBuffers(gc, w, h);
      f.pf3 |= URP_PF3_BOARD_DRAW;
    }
  }
  srForcePointSize(gc, true);
}
