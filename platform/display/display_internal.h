// Shared inside the display driver stand-in.
#pragma once
#include "display.h"
#include "display_test.h"
#include "oglnt/glescape.h"
#include <string>

struct DispPixelFormat {
  PIXELFORMATDESCRIPTOR pfd;
  int layerCount;  // main plane plus overlay planes
  LAYERPLANEDESCRIPTOR layers[2];
};
const DispPixelFormat* DispFormats(int* count);
const DispPixelFormat* DispFindFormat(int format);

// The board's register window as the client driver addresses it.
constexpr GlWord kDispBoardRegBase = 0x40000000u;

// Hands a submitted stretch of the stream to the board model; false with the
// board's complaint when the stream is malformed.
bool DispSubmitToBoard(HWND hwnd, const uint8_t* bytes, uint32_t count, bool reemit, const RECT& window,
                       const GlSharedHwState* shared, std::string* error);
// A swap of the window's main plane, and a new screen size, on the board.
void DispBoardSwap(const RECT& window);
// A swap of a single-buffered plane: nothing moves, the frame output is written.
void DispBoardPresent();
void DispBoardScreenSize(LONG width, LONG height);
