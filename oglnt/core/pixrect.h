// Pixel transfers between the host and the board's planes: colour and
// stencil rectangle writes, rectangle reads of any plane, and the store-pixel
// procedure that draws one fragment as a board point. Columns and rows are
// absolute screen positions; y is the bottom-most row, later rows above it.
#pragma once
#include <cstdint>
#include "oglnt/core/buffers.h"

struct GlContext;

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
// The context's store-pixel procedure, as the pick procedures chose it.
void __glStorePixel(GlContext* gc, const GlFragment* f);
