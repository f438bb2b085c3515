// The buffer records: their initialisers, the shared resize, the colour
// records' procedures and the context's pick procedures.
#include "oglnt/core/buffers.h"

#include <cstring>

#include "oglnt/core/accum.h"
#include "oglnt/glcontext.h"
#include "oglnt/image/pixdraw.h"

namespace {
void nopNone() {}
void nopTwo(GlContext*, GlBufferRec*) {}
GLboolean depthPass(GlDepthBufferRec*, int32_t, int32_t, uint32_t) { return GL_TRUE; }
uint32_t depthFetch(GlDepthBufferRec*, int32_t, int32_t) { return 0; }
uint32_t stencilFetch(GlStencilBufferRec*, int32_t, int32_t) { return 0; }

// A colour record takes storage only through __glResizeBuffer; its own resize
// keeps the size.
void resizeColor(GlContext*, GlBufferRec* b, int32_t width, int32_t height) {
  // The storage fields stay untouched: base, allocation and allocatedSize keep their values while
  // the recorded row length follows the new width.
  b->width = width, b->height = height;
  b->outerWidth = width;
}

void pickColor(GlContext* gc, GlColorBufferRec* cb) {
  cb->store = gc->modes.rgbaMode ? _ql_StoreRGBTS : _ql_Store8;
  // Mask bits beyond the buffer's depth are dropped: with 8 colour bits mask[0] is 255, so an
  // index writemask of 0x1FF becomes 0xFF.
  cb->sourceWriteMask = gc->fe.mirror.colorBuffer.indexWritemask & cb->mask[0];
}

void pickDepth(GlContext*, GlDepthBufferRec* db) { db->test[2] = depthPass; }

void __glInitGenericCB(GlContext* gc, GlColorBufferRec* cb) {
  cb->context = gc;
  cb->readSpan = _ql_readSpan;
}

void __glInitFBPtrs(GlContext*, GlColorBufferRec* cb) {
  cb->pick = pickColor;
  cb->resize = resizeColor;
  cb->nop0 = nopNone;
  cb->store = nullptr;  // chosen by pick
  cb->nop1 = cb->nop2 = cb->nop3 = nopTwo;
}
}  // namespace

// Records the dimensions even when no storage follows. An empty size keeps the block already held,
// and outerWidth is left to the caller, as __glResizeAccum sets it afterwards.
void __glResizeBuffer(GlContext* gc, GlBufferRec* b, int32_t width, int32_t height) {
  b->width = width, b->height = height;
  if (width <= 0 || height <= 0 || b->elementSize == 0) return;
  // Room for the pixels plus elementSize - 1 bytes of alignment slack: 10 x 10 at 8 bytes needs
  // 101 * 8 - 1 = 807, which is 800 + 7. The 64-bit operands keep 65536 x 65536 from wrapping to
  // 0.
  const uint64_t needed = (uint64_t(width) * uint64_t(height) + 1) * b->elementSize - 1;
  if (needed <= b->allocatedSize) return;
  void* block = nullptr;
  if (needed <= 0x7FFFFFFF) {
    block = b->allocation ? __glRealloc(gc, b->allocation, b->allocatedSize, static_cast<size_t>(needed))
                          : GL_MALLOC(gc, static_cast<size_t>(needed));
  } else {
    __glSetError(gc, GL_OUT_OF_MEMORY);
  }
  if (!block) {
    // The old block is of no use at the new size: give it back.
    __glFreeBuffer(gc, b);
    return;
  }
  const uintptr_t e = b->elementSize;
  b->allocation = block;
  // Rounds up to a multiple of e by division, so sizes that are not powers of two work as well.
  // With e = 8, a block at 0x1003 gives base 0x1008, within the slack counted above.
  b->base = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(block) + e - 1) / e * e);
  b->allocatedSize = static_cast<uint32_t>(needed);
}

// Zeroing allocatedSize together with the pointers sends the next non-empty resize past the growth
// check and into a fresh allocation instead of a realloc.
void __glFreeBuffer(GlContext* gc, GlBufferRec* b) {
  __glFree(gc, b->allocation);
  b->allocation = b->base = nullptr;
  b->allocatedSize = 0;
}

void __glInitRGB(GlContext* gc, GlColorBufferRec* cb) {
  __glInitGenericCB(gc, cb);
  cb->kind = GL_BUFFER_RGBA_COLOR, cb->elementSize = 4;
  cb->mask[0] = cb->mask[1] = cb->mask[2] = 255;
  // __glInitAccum64 and the soft reset divide by these scales, so none may be zero.
  for (float& s : cb->scale) s = 255.0f;  // also without alpha bits
  cb->sourceWriteMask = 255;
  __glInitFBPtrs(gc, cb);
}

void __glInitCI(GlContext* gc, GlColorBufferRec* cb) {
  __glInitGenericCB(gc, cb);
  cb->kind = GL_BUFFER_INDEX_COLOR, cb->elementSize = 1;
  const int bits = gc->modes.colorBits;
  // Shifting a 32-bit value by 32 is undefined, hence the separate case; 8 bits give 255.
  cb->mask[0] = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
  cb->scale[0] = 255.0f, cb->scale[1] = cb->scale[2] = cb->scale[3] = 1.0f;
  cb->sourceWriteMask = cb->mask[0];
  __glInitFBPtrs(gc, cb);
}

void __glInitDepth(GlContext* gc, GlDepthBufferRec* db) {
  // Clears the common fields alone; the depth members after them are each assigned below.
  std::memset(static_cast<GlBufferRec*>(db), 0, sizeof(GlBufferRec));
  db->context = gc;
  db->kind = GL_BUFFER_DEPTH, db->elementSize = 3;
  db->depthMax = 0xFFFFFF;
  db->pick = pickDepth;
  for (auto& t : db->test) t = depthPass;
  db->fetch = depthFetch;
}

void __glInitStencil8(GlContext* gc, GlStencilBufferRec* sb) {
  sb->context = gc;
  sb->kind = GL_BUFFER_STENCIL, sb->elementSize = 1;
  sb->fetch = stencilFetch;
}

// The colours as the buffer holds them: the pixel transfer's scales, biases
// and maps are for pixel rectangles, and glAccum takes none of them.
void _ql_readSpan(GlColorBufferRec* cb, int32_t x, int32_t y, float* destination, int32_t count) {
  // This is a reference to the live mirror, which the pixel read is meant to see changed. The
  // whole state is put back afterwards, so nothing may return between the two. The record supplies
  // just its context; it does not itself select the buffer read.
  PixTransferState& t = cb->context->fe.mirror.pixel.transfer;
  const PixTransferState kept = t;
  t.redScale = t.greenScale = t.blueScale = t.alphaScale = 1.0f;
  t.redBias = t.greenBias = t.blueBias = t.alphaBias = 0.0f;
  t.mapColor = GL_FALSE;
  __glDoReadPixels(cb->context, x, y, count, 1, GL_RGBA, GL_FLOAT, destination);
  t = kept;
}

// The colour records come first because __glInitAccum64 derives its scales from the front
// record's, 32767 / 255 in RGBA mode. Accumulation storage is not allocated here but by the resize
// that each operation in accum.cc starts with.
void __glInitBufferRecords(GlContext* gc, int32_t width, int32_t height) {
  GlBufferRecords& r = gc->buffers;
  void (*const initColor)(GlContext*, GlColorBufferRec*) = gc->modes.rgbaMode ? __glInitRGB : __glInitCI;
  initColor(gc, &r.front);
  gc->head.drawBuffer = &r.front;
  if (gc->modes.doubleBuffered) {
    initColor(gc, &r.back);
    gc->head.drawBuffer = &r.back;
  }
  if (gc->modes.accumPresent) __glInitAccum64(gc, &gc->accum);
  if (gc->modes.depthPresent) {
    __glInitDepth(gc, &r.depth);
    r.depth.depthMax = 0xFFFFFF;
  }
  if (gc->modes.stencilPresent) {
    __glInitStencil8(gc, &r.stencil);
    __glResizeBuffer(gc, &r.stencil, width, height);
    ffSetStencilBuffer(gc, static_cast<uint8_t*>(r.stencil.base));
    // The base is null after a failed allocation or for an empty window. One byte a pixel makes
    // width x height the full size.
    if (r.stencil.base) std::memset(r.stencil.base, 0, size_t(r.stencil.width) * size_t(r.stencil.height));
  }
}

void __glSetColorRecordsClear(GlContext* gc) {
  GlBufferRecords& r = gc->buffers;
  const GlColorBufferMirror& m = gc->fe.mirror.colorBuffer;
  for (GlColorBufferRec* cb : {&r.front, &r.back}) {
    if (gc->modes.rgbaMode) {
      // The front scale serves both records, since the back one is not initialised when
      // single-buffered. A clear component of 0.5 is stored as 127.5.
      for (int k = 0; k < 4; ++k) cb->clear[k] = m.clearColor[k] * r.front.scale[k];
    } else {
      cb->clear[0] = m.clearIndex;
    }
  }
}

void __glInitPickProcs(GlContext* gc) {
  gc->fe.pickBufferProcs = __glGenericPickBufferProcs;
  gc->fe.pickAllProcs = __glGenericPickAllProcs;
}

void __glGenericPickBufferProcs(GlContext* gc) {
  GlBufferRecords& r = gc->buffers;
  switch (gc->fe.mirror.colorBuffer.drawBuffer) {
    case GL_FRONT: gc->head.drawBuffer = &r.front; break;
    case GL_BACK: gc->head.drawBuffer = &r.back; break;
    // The head holds one draw record, so drawing to both is represented by the back record when
    // there is one.
    case GL_FRONT_AND_BACK: gc->head.drawBuffer = gc->modes.doubleBuffered ? &r.back : &r.front; break;
    default: break;  // glDrawBuffer chose it
  }
  switch (gc->fe.mirror.pixel.readBuffer) {
    case GL_FRONT: gc->head.readBuffer = &r.front; break;
    case GL_BACK: gc->head.readBuffer = &r.back; break;
    default: break;
  }
}

// Order matters: the colour picks choose each record's store procedure, then the buffer pick
// settles which record is drawn to, and last that record's procedure is copied to the head.
// Copying earlier could leave storeProc null or belonging to the previous draw buffer.
void __glGenericPickAllProcs(GlContext* gc) {
  GlBufferRecords& r = gc->buffers;
  r.front.pick(gc, &r.front);
  if (gc->modes.doubleBuffered) r.back.pick(gc, &r.back);
  if (gc->modes.depthPresent) r.depth.pick(gc, &r.depth);
  gc->fe.pickBufferProcs(gc);
  gc->head.storeProc = gc->head.drawBuffer->store;
}
