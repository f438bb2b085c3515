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
    } else if (!sized) {
      srResizeBuffers(gc, w, h);
      f.pf3 |= URP_PF3_BOARD_DRAW;
    }
  }
  srForcePointSize(gc, true);
}
