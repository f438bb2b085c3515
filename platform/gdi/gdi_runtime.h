// What the OpenGL runtime asks of gdi32: a frame shown, for the window
// manager, and the glyphs of a font, for wglUseFontBitmaps.
#pragma once
#include <windows.h>

extern "C" {
// A frame was shown on the window of the device context (a swap): it counts
// toward the frames after which the user closes the windows.
WINGDIAPI void GdiFrameShown(HDC hdc);

// A glyph of the font selected in the device context: its cell, top row
// first, one byte a row with bit 7 the left column, as glBitmap takes it.
typedef struct {
  int cellWidth, cellHeight;  // the advance and the cell's height
  int ascent;                 // rows of the cell above the base line
  BYTE rows[16];
} GdiGlyphBits;
WINGDIAPI BOOL GdiGetGlyph(HDC hdc, UINT code, GdiGlyphBits* glyph);
}
