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

void ZanSetScissorEnable(GlFrameBuffer* fb, int on) { fb->raster.scissorEnable = on; }
void ZanSetScissorRect(GlFrameBuffer* fb, int x0, int y0, int x1, int y1) {
  int32_t* r = fb->raster.scissorRect;
  r[0] = x0, r[1] = y0, r[2] = x1, r[3] = y1;
}
void ZanSetClearBorder(GlFrameBuffer* fb, int left, int top, int right, int bottom) {
  int32_t* r = fb->raster.clearBorder;
  r[0] = left, r[1] = top, r[2] = right, r[3] = bottom;
}
void ZanSetDepthBufWriteEnable(GlFrameBuffer* fb, int on) { fb->raster.depthWrite = on; }
void ZanSetAntialiasingEnable(GlFrameBuffer* fb, int on) { fb->raster.antialias = on; }
void ZanSetLineWidth(GlFrameBuffer* fb, float width) { fb->raster.lineWidth = width; }
void ZanSetPointSize(GlFrameBuffer* fb, float size) { fb->raster.pointSize = size; }
void ZanSetPolyStippleEnable(GlFrameBuffer* fb, int on) { fb->raster.polyStipple = on; }
void ZanSetFogEnable(GlFrameBuffer* fb, int on) { fb->raster.fog = on; }
void ZanSetFogColor(GlFrameBuffer* fb, float red, float blue, float green, float unused) {
  float* c = fb->raster.fogColor;
  c[0] = red, c[1] = blue, c[2] = green, c[3] = unused;
}
void ZanSetTexEnable(GlFrameBuffer* fb, int on) { fb->raster.texture = on; }
void ZanSetBlendEnable(GlFrameBuffer* fb, int on) { fb->raster.blend = on; }
void ZanSetTexDirectMipSel(GlFrameBuffer* fb, int on) { fb->raster.texDirectMipSel = on; }
void ZanSetLineStippleEnable(GlFrameBuffer* fb, int on) { fb->raster.lineStippleEnable = on; }
void ZanSetLineStipple(GlFrameBuffer* fb, int code, uint32_t pattern) {
  fb->raster.lineStippleCode = code;
  fb->raster.lineStipplePattern = pattern;
}
