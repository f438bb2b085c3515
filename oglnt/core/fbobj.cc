// The framebuffer object: creation, geometry and the hooks of the DMA path.
// The board's raster registers are recorded here as the state calls reach it.
#include "fbobj.h"
#include "oglnt/glcontext.h"

const GlFbClass* ZanBoot3DFrameBuffer() {
  static const GlFbClass cls = {"3D framebuffer"};
  return &cls;
}

struct GlFbCreateArgs {
  DWORD kind;
  DWORD unused;
  DWORD screenWidth, screenHeight;
};

GlFrameBuffer* ZanCreateFrameBuffer(GlContext* gc, const void* args) {
  auto* fb = static_cast<GlFrameBuffer*>(__glCalloc(gc, 1, sizeof(GlFrameBuffer)));
  if (!fb) return nullptr;
  const auto* a = static_cast<const GlFbCreateArgs*>(args);
  fb->screen = RECT{0, 0, static_cast<LONG>(a->screenWidth), static_cast<LONG>(a->screenHeight)};
  fb->privateHw = gc->board.privateHw;
  fb->kernelHw = gc->board.kernelHw;
  fb->regBase = gc->board.regBase;
  return fb;
}

void ZanDestroyFrameBuffer(GlContext* gc, GlFrameBuffer* fb) { __glFree(gc, fb); }
void ZanUpdateLayer(GlFrameBuffer* fb, DWORD mainPlane) { fb->layerMain = mainPlane; }
void ZanGeometry(GlFrameBuffer* fb, const RECT* window) { fb->window = *window; }
void ZanSetGeometry(GlFrameBuffer* fb, const RECT* window) { fb->window = *window; }
void ZanUpdateLoc(GlFrameBuffer* fb, DWORD location) { fb->updateLoc = location; }

// Nothing is recorded that the board must receive apart from the stream.
int ZanGetFlushNecessary(GlFrameBuffer*, int) { return 0; }
void ZanSetClearFlags(GlFrameBuffer*, GlSharedHwState*, GlSharedHwState*) {}
void ZanOglRealizeState(GlFrameBuffer*) {}
void ZanRealizeAll(GlFrameBuffer*) {}
int MayILoad(GlFrameBuffer*) { return 1; }
uint32_t* LoadState(GlFrameBuffer*, uint32_t* position, uint32_t*, uint32_t**) { return position; }
