// The software rasterizer's hold on the pipeline: its host buffers (the
// shadow copy of the window and the stencil buffer), the shadow refresh from
// the board, the rasterizer choice at validation, and the board state it
// forces while it draws.
#include "oglnt/core/pixrect.h"
#include "oglnt/urp/urpcore.h"
#include "oglnt/urp/urpfeedback.h"
#include <cstring>
#include "srsetup.h"

namespace {

// Grows a host buffer to at least `bytes`; false when memory runs out.
bool reserve(GlContext* gc, void*& store, uint32_t& have, uint32_t bytes) {
  if (bytes <= have && store) return true;
  void* fresh = GL_MALLOC(gc, bytes ? bytes : 1);
  if (!fresh) return false;
  __glFree(gc, store);
  store = fresh, have = bytes;
  return true;
}

}  // namespace

bool srResizeBuffers(GlContext* gc, int width, int height) {
  GlSoftRaster& r = gc->sr;
  width = width > 0 ? width : 0, height = height > 0 ? height : 0;
  const uint32_t pixels = static_cast<uint32_t>(width) * static_cast<uint32_t>(height);
  const uint32_t bytes = pixels * (gc->modes.rgbaMode ? 4u : 1u);
  if (!reserve(gc, r.shadowStore, r.shadowBytes, bytes)) return false;
  std::memset(r.shadowStore, 0, bytes);
  ffSetFrameBuffer(gc, r.shadowStore);
  ffSetWidthAndHeight(gc, width, height);
  if (gc->modes.stencilPresent) {
    void* store = r.stencilStore;
    if (!reserve(gc, store, r.stencilBytes, pixels)) return false;
    r.stencilStore = static_cast<uint8_t*>(store);
    std::memset(r.stencilStore, 0, pixels);
    ffSetStencilBuffer(gc, r.stencilStore);
  }
  return true;
}

void srFreeBuffers(GlContext* gc) {
  GlSoftRaster& r = gc->sr;
  __glFree(gc, r.shadowStore);
  __glFree(gc, r.stencilStore);
  r.shadowStore = nullptr, r.stencilStore = nullptr, r.shadowBytes = r.stencilBytes = 0;
  r.shadowBuffer = nullptr, r.stencilBuffer = nullptr;
}

// Sizes the shadow copy to the window and reads the window's colour plane
// into it, bottom row first.
void urpftsUpdateFBShadowCopy(GlContext* gc) {
  GlFrameBuffer* fb = gc->board.fb;
  if (!fb) return;
  const RECT w = fb->window;
  const int width = w.right - w.left, height = w.bottom - w.top;
  if (!srResizeBuffers(gc, width, height) || !gc->modes.rgbaMode || width <= 0 || height <= 0) return;
  const GLenum draw = gc->fe.mirror.colorBuffer.drawBuffer;
  const int plane = draw == GL_FRONT || draw == GL_FRONT_LEFT ? GLPLANE_FRONT : GLPLANE_BACK;
  zanfOglReadRect(gc, w.left, w.bottom - 1, width, height, plane, static_cast<uint32_t*>(gc->sr.shadowStore));
}

void urpftsSetupRasterState(GlContext* gc) {
  UrpState& u = gc->urp;
  UrpStageProcs& p = u.procs;
  const uint32_t pf = u.flags.pf, pf2 = u.flags.pf2;
  const SrTriangleFn* tri = (pf2 & URP_PF2_SOFT_TRIANGLES) ? SRDrawTriangleFunctPtrTables : SRDrawFastTriangleFunctPtrTables;
  p.rasterTriangleProc = tri[srTriangleSlot(pf, pf2)];
  p.rasterLineProc = SRDrawLineFunctPtrTables[srLineSlot(pf, pf2, u.lineWidth)];
  p.rasterPointProc = SRDrawPointFunctPtrTables[srPointSlot(pf, pf2, u.pointSizeTrunc)];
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
    const bool sized = gc->sr.shadowBuffer && s.width == w && s.height == h;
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
