// The context record: one zero-filled record per context, region by region,
// each region's layout owned by the code that initialises it.
#pragma once
#include "oglnt/core/hwprim.h"
#include <windows.h>
#include <GL/gl.h>
#include "glescape.h"
#include "glmem.h"
#include "glthread.h"
#include "dlist/dlist.h"
#include "image/texobj.h"
#include "image/texcache.h"
#include "frontend/gldispatch.h"
#include "frontend/glmatrix.h"
#include "urp/urp.h"
#include "softrast/sfb.h"
#include "core/renderinfo.h"
#include "core/devprocs.h"
#include "frontend/glstate.h"
#include "core/pixrect.h"

// Drawable modes, from the layer plane's descriptor.
struct GlDrawableModes {
  GLboolean colorIndexMode;
  GLboolean rgbaMode;
  int32_t auxBuffers;
  GLboolean accumPresent;
  GLboolean doubleBuffered;
  GLboolean depthPresent;
  GLboolean stencilPresent;
  int32_t colorBits, redBits, greenBits, blueBits, alphaBits;
  GLboolean stereo;
};

struct GlStrings {
  const char* vendor;
  const char* renderer;
  const char* version;
  const char* extensions;
};

struct GlFrameBuffer;

// The board link: what ties the context to its kernel side.
struct GlBoardLink {
  GlFrameBuffer* fb;
  HWND hwnd;
  BYTE layer;
  GlWord kernelHandle;
  GlSharedHwState* privateHw;  // the register shadow, a copy of the kernel block's layout
  GlSharedHwState* kernelHw;   // mapped by the kernel
  DWORD kernelWord;            // from the create reply, returned at deletion
  GlWord regBase;              // board register base
  GlCreateContextReply reply;  // the create reply, kept for the framebuffer object
  BYTE attached;               // made current once: the first attach set the viewport and scissor box
};

// The context head: primitive class and the last Begin mode.
struct GlContextHead {
  int32_t primClass;  // -1 until the first glBegin tells it
  int32_t lastBeginMode;
  GLenum renderMode;  // GL_RENDER, GL_FEEDBACK or GL_SELECT
  GlHwPrimHead hwPrim;  // the primitive-buffer path (no record in this system)
  GlColorBufferRec* drawBuffer;  // the colour record drawn to, front or back
  GlColorBufferRec* readBuffer;
  void (*storeProc)(GlContext* gc, const GlFragment* f);  // the draw record's, by pick
};

struct GlContext {
  GlContextHead head;
  GlRenderInfo render;
  GlFrontState fe;
  GlTexLinks tex;
  GlTexResidency texResidency;
  GlMatrixStacks stacks;
  GlDrawableModes modes;
  GlBufferRecords buffers;
  GlListState list;
  GlDispatchState dispatch;
  GlStrings strings;
  GlContext* next;  // context list, in creation order
  GlContext* prev;
  UrpState urp;
  GlSoftRaster sr;
  GLenum glError;
  GLenum urpError;
  uint32_t depthFlipCount;  // depth-range orientation changes since the last depth clear
  const void* fbClass;
  GlBoardLink board;
  GlPixelState pix;
  GlAccumBufferRec accum;
  GlDeviceProcs devProcs;
};

// Nonzero switches on the viewport and orthographic compatibility adjustments.
inline uint32_t __glCompatWord(const GlContext* gc) { return gc->urp.dma.option[0]; }

// The static first context, used whenever no other context is live.
extern GlContext QLgc;
extern int32_t QLdContextCount;

// Context life cycle.
GlContext* __glDrvCreateLayerContext(HDC hdc, int pixelFormat, int layer, GlCreateContextReply* reply);
BOOL pffWEXDestroyContext(GlContext* gc);
void zanGCresizebuffersTS(GlContext* gc, int width, int height);
void zanGCresizeAccumTS(GlContext* gc, int width, int height);

// Inside glBegin/glEnd. The commands not allowed there call __glRejectInBegin:
// it records GL_INVALID_OPERATION (the pipeline's entries through
// __glSetUrpError, so that their front-end setters stop too) and answers true.
inline bool __glInBegin(const GlContext* gc) { return (gc->urp.flags.pf & URP_PF_IN_BEGIN) != 0; }
inline bool __glRejectInBegin(GlContext* gc, void (*record)(GlContext*, GLenum) = __glSetError) {
  if (!__glInBegin(gc)) return false;
  record(gc, GL_INVALID_OPERATION);
  return true;
}
