// The host records of the drawable's buffers: front and back colour, stencil,
// depth and accumulation. The board holds the real planes; a record gives the
// rest of the driver the buffer's kind, scales and procedures, and the host
// storage that only some buffers get (the software rasterizer's copy of the
// colour buffer drawn to, the stencil buffer, the accumulation buffer).
#pragma once
#include <GL/gl.h>
#include <cstdint>

struct GlContext;
struct GlFragment;

enum GlBufferKind : uint32_t {
  GL_BUFFER_INDEX_COLOR = 0,
  GL_BUFFER_RGBA_COLOR = 1,
  GL_BUFFER_STENCIL = 2,
  GL_BUFFER_DEPTH = 3,
  GL_BUFFER_ACCUM = 4,
};

// The fields every buffer record begins with.
struct GlBufferRec {
  uint32_t kind;  // GlBufferKind
  GlContext* context;
  int32_t width, height;  // as last given to the resize procedure
  void* base;             // storage aligned to the element size; null while there is none
  void* allocation;       // the block as allocated
  uint32_t allocatedSize;
  uint32_t elementSize;  // bytes a pixel
  int32_t outerWidth;    // pixels a row of the storage
};

struct GlColorBufferRec : GlBufferRec {
  uint32_t mask[3];         // red, green, blue; colour-index mode: the index mask in the first
  float scale[4];           // component scales, red, green, blue, alpha
  float reciprocal[4];      // 1 / scale (the front record's, set by the soft reset)
  float clear[4];           // clear colour x scale; colour-index mode: the clear index first
  uint32_t sourceWriteMask;
  void (*pick)(GlContext* gc, GlColorBufferRec* cb);
  void (*resize)(GlContext* gc, GlBufferRec* b, int32_t width, int32_t height);
  void (*nop0)();
  void (*store)(GlContext* gc, const GlFragment* f);
  void (*nop1)(GlContext* gc, GlBufferRec* b);
  void (*nop2)(GlContext* gc, GlBufferRec* b);
  // count pixels of row y from x as four floats each (0..1)
  void (*readSpan)(GlColorBufferRec* cb, int32_t x, int32_t y, float* destination, int32_t count);
  void (*nop3)(GlContext* gc, GlBufferRec* b);
};

// Depth lives on the board only: the host tests pass every fragment.
struct GlDepthBufferRec : GlBufferRec {
  uint32_t depthMax;  // 0xFFFFFF, the 24-bit plane
  void (*pick)(GlContext* gc, GlDepthBufferRec* db);
  GLboolean (*test[5])(GlDepthBufferRec* db, int32_t x, int32_t y, uint32_t z);
  uint32_t (*fetch)(GlDepthBufferRec* db, int32_t x, int32_t y);
};

// One 8-bit value a pixel; the software fragment code works on the storage.
struct GlStencilBufferRec : GlBufferRec {
  uint32_t (*fetch)(GlStencilBufferRec* sb, int32_t x, int32_t y);
};

// Four signed 16-bit components a pixel, red, green, blue, alpha, on a scale
// where 32767 is full intensity; row 0 is the window's bottom row.
struct GlAccumBufferRec : GlBufferRec {
  float scale[4];       // colour to accumulation: 32767 / the colour scale
  float reciprocal[4];  // accumulation to colour
  void (*pick)(GlContext* gc, GlAccumBufferRec* a);
  void (*resize)(GlContext* gc, GlAccumBufferRec* a, int32_t width, int32_t height);
  void (*nop)(GlContext* gc, GlAccumBufferRec* a);
  void (*clear)(GlAccumBufferRec* a);  // glClear's part
  // glAccum's operations, on the region
  void (*accumulate)(GlAccumBufferRec* a, float value);
  void (*load)(GlAccumBufferRec* a, float value);
  void (*ret)(GlAccumBufferRec* a, float value);  // the pixel code's return
  void (*multiply)(GlAccumBufferRec* a, float value);
  void (*add)(GlAccumBufferRec* a, float value);
};

// The four records the context holds besides the accumulation record.
struct GlBufferRecords {
  GlColorBufferRec front, back;
  GlStencilBufferRec stencil;
  GlDepthBufferRec depth;
};

// Sizes the storage for width x height elements: it only grows, and its base
// is aligned to the element size. A failure leaves the record without storage
// (allocated size 0, GL_OUT_OF_MEMORY recorded), so the next resize tries
// again.
void __glResizeBuffer(GlContext* gc, GlBufferRec* b, int32_t width, int32_t height);
void __glFreeBuffer(GlContext* gc, GlBufferRec* b);

void __glInitRGB(GlContext* gc, GlColorBufferRec* cb);
void __glInitCI(GlContext* gc, GlColorBufferRec* cb);
void __glInitDepth(GlContext* gc, GlDepthBufferRec* db);
void __glInitStencil8(GlContext* gc, GlStencilBufferRec* sb);

// Reads count pixels of row y from x through the pixel read, as RGBA floats.
void _ql_readSpan(GlColorBufferRec* cb, int32_t x, int32_t y, float* destination, int32_t count);

// The records of a new context, by the drawable's modes: the colour records
// (the back one when double-buffered) and those of the depth, stencil and
// accumulation buffers the drawable has. The stencil buffer is sized to
// width x height and handed to the software fragment code.
void __glInitBufferRecords(GlContext* gc, int32_t width, int32_t height);
// The clear colour (0..1) and clear index into both colour records.
void __glSetColorRecordsClear(GlContext* gc);

// The context's pick procedures: the buffer procedures, the draw and read
// records, and the store-pixel procedure of the draw record.
void __glInitPickProcs(GlContext* gc);
void __glGenericPickBufferProcs(GlContext* gc);
void __glGenericPickAllProcs(GlContext* gc);
