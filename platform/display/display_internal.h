// Shared inside the display driver stand-in.
#pragma once
#include <vector>
#include "display.h"
#include "display_test.h"
#include "escape/glescape.h"
#include <mutex>
#include <string>

struct DispPixelFormat {
  PIXELFORMATDESCRIPTOR pfd;
  int layerCount;  // main plane plus overlay planes
  LAYERPLANEDESCRIPTOR layers[2];
};
const DispPixelFormat* DispFormats(int* count);
const DispPixelFormat* DispFindFormat(int format);

// The size of a sub-command's input record and of the output it fills (0: none,
// -1: as the request says), from the records this driver reads; null for a
// sub-command it has no record of.
struct DispRecordSize {
  DWORD subCommand;
  int inBytes;
  int outBytes;
};
DISP_API const DispRecordSize* DispFindRecordSize(DWORD subCommand);

// The board's register window as the client driver addresses it.
constexpr GlWord kDispBoardRegBase = 0x40000000u;

// Hands a submitted stretch of the stream to the board model; false with the
// board's complaint when the stream is malformed.
bool DispSubmitToBoard(HWND hwnd, const uint8_t* bytes, uint32_t count, bool reemit, const RECT& window,
                       const GlSharedHwState* shared, std::string* error);
// A swap of the window's main plane, and a new screen size, on the board.
void DispBoardSwap(const RECT& window);
// The parts of the screen the window drawn next owns (none: all of it).
void DispBoardSetVisible(const std::vector<RECT>& parts);
// A swap of a single-buffered plane: nothing moves, the frame output is written.
void DispBoardPresent();
void DispBoardScreenSize(LONG width, LONG height);

// Pixel requests (pixels.cc), and what they need of the escape entry.
int DispRefuse(const std::string& why);
// The shared block of a context bound to a window, or null.
const GlSharedHwState* DispBoundContextBlock(GlWord shared);
// Whether [address, address + bytes) lies in mappings of this process that are
// readable (and writable when asked).
bool DispUserRange(uint64_t address, uint64_t bytes, bool write);
// Copies [address, address + bytes) of the caller's memory to `to`; false, with
// nothing promised of `to`, when any of the range cannot be read.
bool DispCopyFromUser(void* to, uint64_t address, uint64_t bytes);
int DispWriteRect(HDC, const DispTarget* t, const void* in, void* out);
int DispWriteRectInverted(HDC, const DispTarget* t, const void* in, void* out);
int DispWriteStencilRect(HDC, const DispTarget* t, const void* in, void* out);
int DispReadRect(HDC, const DispTarget* t, const void* in, int outSize, void* out);
int DispCopyPixels(HDC, const DispTarget* t, const void* in, void* out);
int DispDrawBitmap(HDC, const DispTarget* t, const void* in, void* out);

// Board texture memory (texmem.cc): sub-commands 22 and 27, and the memory's
// size in megabytes (the board's, taken at start; live allocations are dropped).
int DispTextureMemory(HDC, const DispTarget* t, const void* in, void* out);
int DispLoadTextureLevel(HDC, const DispTarget* t, const void* in, void* out);
void DispSetTextureMegabytes(uint32_t megabytes);
// Rows of a level into the board's texture memory.
void DispBoardLoadTexture(uint32_t address, uint32_t wordsPerRow, uint32_t rows, const uint32_t* words);
// The lock every escape holds.
std::recursive_mutex& DispLock();
