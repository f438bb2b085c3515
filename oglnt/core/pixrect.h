// Pixel transfers between the host and the board's planes: colour and
// stencil rectangle writes, rectangle reads of any plane, and the store-pixel
// procedure that draws one fragment as a board point. Columns and rows are
// absolute screen positions; y is the bottom-most row, later rows above it.
#pragma once
#include <cstdint>

struct GlContext;

// The host accumulation buffer's record: the common buffer fields and the
// factors between accumulation and colour values. Each pixel holds four
// signed 16-bit components, red, green, blue, alpha; row 0 is the window's
// bottom row.
struct GlAccumBufferRec {
  uint32_t kind;  // 4
  GlContext* context;
  int32_t width, height;
  int16_t* base;
  void* allocation;
  uint32_t allocatedSize;
  uint32_t elementSize;  // 8
  int32_t outerWidth;    // pixels per row of the storage
  float scale[4];        // colour to accumulation: 32767 / 255
  float reciprocal[4];   // accumulation to colour
};

// One fragment: colour on the pipeline's 0..255 unit, depth 0..1.
struct GlFragment {
  int32_t x, y;
  float z;
  float red, green, blue, alpha;
};

// A rectangle of 0xAARRGGBB words, bottom row first (height < 0: |height|
// rows, first row at y and later rows below it).
void _ql_StoreRGBNoZ(GlContext* gc, int x, int y, int width, int height, const uint32_t* pixels);
// A rectangle of stencil words (the 4-bit value in bits 28-31); a negative
// height sends nothing.
void _ql_StoreStencil(GlContext* gc, int x, int y, int width, int height, const uint32_t* values);
// Reads h rows of w words of a plane (GLPLANE_*), the first at screen row y
// and the next ones above it. Only the part on the screen is read; the rest
// of the destination keeps its contents.
void zanfOglReadRect(GlContext* gc, int x, int y, int w, int h, int plane, uint32_t* destination);
// The context's store-pixel procedure: a point in RGBA contexts when the
// fragment lies in the window clip rectangle; nothing in colour-index ones.
void _ql_StoreRGBTS(GlContext* gc, const GlFragment* f);
void _ql_Store8(GlContext* gc, const GlFragment* f);
// The store-pixel procedure of the context's mode.
void __glStorePixel(GlContext* gc, const GlFragment* f);
