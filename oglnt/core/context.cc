// The context record's life cycle: creation in its fixed order, making
// current, copying and destruction.
#include "oglnt/core/accum.h"
#include <algorithm>
#include <cstring>
#include "drv.h"
#include "fbobj.h"
#include "oglnt/urp/urpdma.h"
#include "oglnt/urp/urpinput.h"
#include "oglnt/urp/urpstate.h"
#include "oglnt/frontend/glsetters.h"
#include "oglnt/glcontext.h"
#include "oglnt/softrast/sr.h"

GlContext QLgc;
int32_t QLdContextCount;

namespace {
// The context list, in creation order.
struct {
  GlContext* head;
  GlContext* tail;
} __gl;

void appendToList(GlContext* gc) {
  gc->prev = __gl.tail;
  gc->next = nullptr;
  if (__gl.tail) __gl.tail->next = gc;
  else __gl.head = gc;
  __gl.tail = gc;
}

void unlinkFromList(GlContext* gc) {
  if (gc->prev) gc->prev->next = gc->next;
  else if (__gl.head == gc) __gl.head = gc->next;
  if (gc->next) gc->next->prev = gc->prev;
  else if (__gl.tail == gc) __gl.tail = gc->prev;
  gc->next = gc->prev = nullptr;
}

void setDrawableModes(GlContext* gc, const LAYERPLANEDESCRIPTOR& lpd) {
  GlDrawableModes& m = gc->modes;
  m.rgbaMode = lpd.iPixelType == LPD_TYPE_RGBA;
  m.colorIndexMode = !m.rgbaMode;
  m.doubleBuffered = (lpd.dwFlags & LPD_DOUBLEBUFFER) != 0;
  m.stereo = (lpd.dwFlags & LPD_STEREO) != 0;
  m.accumPresent = lpd.cAccumBits != 0;
  m.depthPresent = lpd.cDepthBits != 0;
  m.stencilPresent = lpd.cStencilBits != 0;
  m.auxBuffers = lpd.cAuxBuffers;
  m.colorBits = lpd.cColorBits;
  m.redBits = lpd.cRedBits;
  m.greenBits = lpd.cGreenBits;
  m.blueBits = lpd.cBlueBits;
  m.alphaBits = lpd.cAlphaBits;
}

// Frees what creation made of a context; the record itself unless it is QLgc.
// The board units free their share through the vector; a creation that failed
// before the vector was filled has only the generic share to give back.
void releaseContext(GlContext* gc) {
  __glFreeMatrixStacks(gc);
  __glFreePixelState(gc);
  __glFreeTextureState(gc);
  __glFreeAttributeState(gc);
  __glFreeListState(gc);
  urpftsFreeEvaluatorState(gc);
  if (gc->devProcs.destroy_hooks[0])
    for (auto hook : gc->devProcs.destroy_hooks) hook(gc);
  else
    zanfgeneric_destroy_context(gc);
  if (gc->board.fb) gc->board.fb->m._DestroyFBogl(gc->board.fb);
  gc->board.fb = nullptr;
  ZanFreeFbClass(static_cast<GlFbClass*>(const_cast<void*>(gc->fbClass)));
  gc->fbClass = nullptr;
  __glFree(gc, gc->board.privateHw);
  gc->board.privateHw = nullptr;
  GlThreadBlock* tb = GlGetThreadBlock();
  if (tb && tb->currentContext == gc) GlSetCurrentContext(tb, nullptr);
  __glDestroyImmedTables(gc);
  if (gc != &QLgc) __glFree(nullptr, gc);
}

// Tells the kernel to drop the context it made for a creation that failed here.
void abandonKernelContext(const GlCreateContextReply& reply, int layer) {
  GlDeleteContextIn r{};
  r.hdr = GlHeader(OGLCMD_DELETE_CONTEXT);
  r.layer = static_cast<BYTE>(layer);
  r.sharedHw = reply.sharedHw;
  r.kernelWord = reply.kernelWord;
  GlSendCommand(GlGetThreadBlock()->displayDC, &r, sizeof r, nullptr, 0);
}
}  // namespace

static void __glSoftResetContext(GlContext* gc) {
  __glInitPickProcs(gc);
  __glInitAttributeState(gc);
  __glInitStateMirror(gc);
  __glInitFrontEndDefaults(gc);
  gc->head.renderMode = GL_RENDER;
  __glInitFeedback(gc);
  __glInitSelect(gc);
  __glInitTextureState(gc);
  __glInitListState(gc);
  __glInitPixelState(gc);
  GlColorBufferRec& front = gc->buffers.front;
  for (int k = 0; k < 4; ++k) front.reciprocal[k] = 1.0f / front.scale[k];
}

// The matrix stacks and the transform state.
void zanfgeneric_init_context(GlContext* gc) {
  __glAllocMatrixStacks(gc);
  __glInitTransformState(gc);
  fe::pickAll(gc);
}

static void emptyProc(GlContext*) {}

void zanfsoftrend_init_context(GlContext* gc) {
  __QL_InitTS(gc);
  gc->urp.procs.initSlot2 = gc->urp.procs.initSlot3 = emptyProc;
}

void zanfDSP_init_context(GlContext* gc) {
  if (gc->head.primClass != -1) gc->head.primClass = 2;
  gc->head.lastBeginMode = -1;
}

// The scan-out, pixel-processing and other board units keep no context state.
void zanfSCAN_init_context(GlContext*) {}
void zanfPP_init_context(GlContext*) {}
void zanfotherHW_init_context(GlContext*) {}

// The host buffers: the stencil buffer, the software rasterizer's colour
// copies and the accumulation buffer.
void zanfgeneric_destroy_context(GlContext* gc) {
  srFreeBuffers(gc);
  __glFreeAccum(gc, &gc->accum);
}

void zanfsoftrend_destroy_context(GlContext*) {}
void zanfDSP_destroy_context(GlContext*) {}
void zanfSCAN_destroy_context(GlContext*) {}
void zanfPP_destroy_context(GlContext*) {}
void zanfotherHW_destroy_context(GlContext*) {}

static void pffWEXInitContext(GlContext* gc) {
  _ql_init_context(gc);
  gc->strings.vendor = "Quenlor";
  gc->strings.renderer = "Pelquin/ZEZIdazer Technology";
  gc->strings.version = "1.1 Kestrin Release 3.1";
  gc->strings.extensions = "GL_EXT_bgra";
  _ql_init_tables(gc);
  for (auto hook : gc->devProcs.init_hooks) hook(gc);
  __glInitRenderInfo(gc);
}

static void pffInitContextTS(GlContext* gc, HDC) {
  GlFrameBuffer* fb = gc->board.fb;
  int width = fb->window.right - fb->window.left, height = fb->window.bottom - fb->window.top;
  appendToList(gc);
  urpSetDirectVertex(gc, true);
  __glInitBufferRecords(gc, width, height);
  __glSoftResetContext(gc);
  pffWEXInitContext(gc);
  // The first table choice reads the reasons the hooks set, with the class
  // taken as polygons; the class stays unknown until the first glBegin.
  gc->head.primClass = GL_PRIM_POLYGONS;
  _ql_set_proc_ptrs(gc, 1);
  gc->head.primClass = GL_PRIM_UNSET;
  __QL_ScreenSizeTS(gc, fb->screen.right - fb->screen.left, fb->screen.bottom - fb->screen.top);
  __QL_ViewportTS(gc, 0, 0, width, height);
  ffSetWidthAndHeight(gc, width, height);
  ffSetViewport(gc, 0, 0);
  gc->list.shared = __glCreateListSharedState(gc);
  gc->tex.shared = __glCreateTextureSharedState(gc);
  ZanOglSetUpdateLoc(fb, gc->modes.doubleBuffered ? 3 : 2);  // the first update location
}

GlContext* __glDrvCreateLayerContext(HDC hdc, int pixelFormat, int layer, GlCreateContextReply* reply) {
  GlThreadBlock* tb = GlGetThreadBlock();
  GlContext* previous = tb->currentContext;
  // The record: the static first context while no other lives.
  GlContext* gc;
  if (QLdContextCount == 0) {
    gc = &QLgc;
    std::memset(gc, 0, sizeof *gc);
  } else {
    gc = static_cast<GlContext*>(__glCalloc(nullptr, 1, sizeof(GlContext)));
  }
  if (!gc || !__glCreateImmedTables(gc)) {
    if (gc && gc != &QLgc) __glFree(nullptr, gc);
    abandonKernelContext(*reply, layer);
    return nullptr;
  }
  gc->head.primClass = -1;
  // Drawable modes from the layer plane.
  LAYERPLANEDESCRIPTOR lpd{};
  DrvDescribeLayerPlane(hdc, pixelFormat, layer, sizeof lpd, &lpd);
  setDrawableModes(gc, lpd);
  StereoHookSet(&lpd, pixelFormat);
  // Current on this thread while it is built; the register base.
  GlSetCurrentContext(tb, gc);
  gc->board.regBase = gc->urp.regBase = reply->regBase;
  // The assembly graph, the framebuffer class, the DMA state, the flags.
  __QL_setupVertexNext(gc);
  __QL_InitFbClassTS(gc, ZanBoot3DFrameBuffer());
  __QL_InitPPBuffersTS(gc);
  __QL_InitUrpFlagsTS(gc);
  // The kernel's block and the private copy of it.
  gc->board.kernelHw = GlWordPtr<GlSharedHwState>(reply->sharedHw);
  gc->board.kernelWord = reply->kernelWord;
  gc->board.privateHw = static_cast<GlSharedHwState*>(__glMalloc(gc, sizeof(GlSharedHwState), __FILE__, __LINE__));
  bool ok = gc->board.privateHw != nullptr;
  if (ok) {
    std::memcpy(gc->board.privateHw, gc->board.kernelHw, sizeof(GlSharedHwState));
    // The framebuffer object, from the reply's creation arguments.
    gc->board.reply = *reply;
    GlCreateContextReply& args = gc->board.reply;
    args.fbArgs0 = 2;
    args.innerPtr = GlPtrWord(&args.privateCopy);
    args.privateCopy = GlPtrWord(gc->board.privateHw);
    args.sharedHwCopy = reply->sharedHw;
    args.regBaseCopy = reply->regBase;
    auto* cls = static_cast<GlFbClass*>(const_cast<void*>(gc->fbClass));
    gc->board.fb = cls ? cls->create(cls, nullptr, 0, &args.fbArgs0) : nullptr;
    ok = gc->board.fb != nullptr;
  }
  if (ok) {
    // Window and layer.
    gc->board.hwnd = WindowFromDC(hdc);
    gc->board.layer = static_cast<BYTE>(layer);
    RECT window{reply->left, reply->top, reply->right, reply->bottom};
    ZanSetUpdateLayer(gc->board.fb, layer == 0 ? 1 : 0);
    ZanSetGeometry(gc->board.fb, &window);
    // Context defaults, name spaces, the first update location.
    pffInitContextTS(gc, hdc);
    const GlMatrixStacks& st = gc->stacks;
    ok = gc->list.shared && gc->tex.shared && gc->tex.defaults && st.modelview.records && st.projection.records &&
         st.texture.records;
  }
  if (!ok) {
    // A creation that cannot finish leaves nothing behind, on either side.
    unlinkFromList(gc);
    releaseContext(gc);
    abandonKernelContext(*reply, layer);
    GlSetCurrentContext(tb, previous);
    return nullptr;
  }
  // The first drawable geometry, and the scissor box a context takes from
  // the window it is first attached to (as the viewport does); the registry
  // options.
  const int32_t width = std::max<int32_t>(reply->right - reply->left, 0),
                height = std::max<int32_t>(reply->bottom - reply->top, 0);
  __QL_NewDrawableTS(gc, reply->left, reply->top, width, height);
  __QL_ScissorTS(gc, 0, 0, width, height);
  ConfigureEnvironment();
  ReadDebugRegistry();
  // Creation leaves the caller's current context as it was.
  GlSetCurrentContext(tb, previous);
  return gc;
}

// Makes the context current; a context new to this thread has its whole
// board state loaded again.
static void pff3dContextSwitch(GlContext* gc) {
  GlThreadBlock* tb = GlGetThreadBlock();
  if (tb->currentContext == gc) return;
  gc->urp.UrpChangedMask |= URP_CHG_MODE_SWITCH | URP_CHG_TEXTURE;
  GlSetCurrentContext(tb, gc);
  ZanOglRealizeAll(gc->board.fb);
}

extern const void* const glCltProcTablePtr;

const void* GlMakeContextCurrent(GlContext* gc, const GlSetContextOut& reply) {
  __QL_InitPPBuffersTS(gc);
  pff3dContextSwitch(gc);
  __QL_DrawableTS(gc, reply.left, reply.top, reply.right - reply.left, reply.bottom - reply.top);
  // The viewport and scissor box take the size of the window the context is
  // first attached to (which may have changed since its creation, or be
  // another window of the format).
  if (!gc->board.attached) {
    gc->board.attached = 1;
    const int32_t width = std::max<int32_t>(reply.right - reply.left, 0),
                  height = std::max<int32_t>(reply.bottom - reply.top, 0);
    GlStateMirror& m = gc->fe.mirror;
    if (m.viewport.width != static_cast<float>(width) || m.viewport.height != static_cast<float>(height)) {
      __QL_ViewportTS(gc, 0, 0, width, height);
      m.viewport.x = m.viewport.y = 0;
      m.viewport.width = static_cast<float>(width), m.viewport.height = static_cast<float>(height);
      __QL_ScissorTS(gc, 0, 0, width, height);
      m.scissor = GlScissorMirror{0, 0, width, height};
    }
  }
  RECT window{reply.left, reply.top, reply.right, reply.bottom};
  ZanSetUpdateLayer(gc->board.fb, gc->board.layer == 0 ? 1 : 0);
  ZanSetGeometry(gc->board.fb, &window);
  return glCltProcTablePtr;
}

void zanGCresizebuffersTS(GlContext* gc, int width, int height) {
  if (!(gc->urp.flags.pf & URP_PF_SOFTWARE_RASTER)) return;
  srResizeBuffers(gc, width, height);
  gc->urp.flags.pf3 |= URP_PF3_BOARD_DRAW;
}

void zanGCresizeAccumTS(GlContext* gc, int width, int height) {
  if (gc->modes.accumPresent) gc->accum.resize(gc, &gc->accum, width, height);
}

BOOL pffWEXDestroyContext(GlContext* gc) {
  unlinkFromList(gc);
  releaseContext(gc);
  return TRUE;
}

