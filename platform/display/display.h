// The board's kernel-mode display driver, as GDI reaches it.
#pragma once
#include <windows.h>

#define DISP_API extern "C" __attribute__((visibility("default")))

// What GDI knows of the device context an escape travels on.
struct DispTarget {
  HWND hwnd;        // null for a display device context
  int pixelFormat;  // the window's pixel format, 0 when none is set
};

DISP_API int DispEscape(HDC hdc, const DispTarget* target, int escape, int inSize, const void* in, int outSize,
                        void* out);
// Pixel formats of the board: fills pfd when given, returns the number of formats.
DISP_API int DispDescribePixelFormat(int format, UINT bytes, PIXELFORMATDESCRIPTOR* pfd);
// Window creation, moves and resizes (screen rectangle of the client area), and
// destruction (rect null).
DISP_API void DispWindowChanged(HWND hwnd, const RECT* screenRect);
// The parts of a window's client area it owns, in screen rectangles that do
// not overlap (what its shown children, the siblings above it and its
// parents' edges leave it, as the window manager works them out): its OpenGL
// drawing keeps to them. Count 0: none; count below 0: its whole client area.
DISP_API void DispWindowVisible(HWND hwnd, const RECT* parts, int count);
DISP_API void DispGetScreenSize(LONG* width, LONG* height);
// GDI's drawing on the screen: the pixels it shows (the front colour
// buffer) as 0x00RRGGBB words, `width` a row and row 0 the top. Pixels off
// the screen read 0 and are not written; a write keeps the buffer's alpha.
DISP_API void DispReadScreen(LONG x, LONG y, LONG width, LONG height, DWORD* out);
DISP_API void DispWriteScreen(LONG x, LONG y, LONG width, LONG height, const DWORD* in);
// A swap of the main plane of a window's drawable.
DISP_API BOOL DispSwapBuffers(HWND hwnd);

// The display mode in use, and the miniport's modes (display/video_start.cc).
struct DispMode {
  LONG width, height, bitsPerPixel, refresh, stride;
  ULONG modeIndex;
};
// Starts on the video port's first device: takes the valid modes and sets
// the registry's mode or the default one. FALSE when no miniport answers
// (the screen then stays 1280 x 1024 at 32 bits, 60 Hz).
DISP_API BOOL DispStartOnVideoPort(void);
DISP_API void DispStop(void);
DISP_API void DispCurrentMode(DispMode* mode);
DISP_API BOOL DispEnumMode(DWORD n, DispMode* mode);
// DISP_CHANGE_* of a test or a change of the mode, saved in the registry when asked.
DISP_API LONG DispChangeMode(const DispMode* mode, BOOL test, BOOL updateRegistry);
