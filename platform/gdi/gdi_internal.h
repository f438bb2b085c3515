// Shared inside the GDI stand-in: its windows, under one lock with the
// device contexts and the message queues.
#pragma once
#include <windows.h>
#include <mutex>
#include <string>
#include <cstdint>
#include <vector>

struct GdiWindow {
  RECT rect;  // in screen coordinates; windows have no frame, so this is the client area too
  int pixelFormat = 0;
  WNDPROC proc = nullptr;  // null: DefWindowProcA (a window of an unregistered class)
  LONG style = 0, exStyle = 0, userData = 0, id = 0;  // the window's longs
  HWND parent = nullptr;
  DWORD thread = 0;  // the thread whose queue gets the window's messages
  bool visible = false, invalid = false;
  RECT update{};  // while invalid: the part to be painted, in client coordinates
  bool erase = false;  // while invalid: whether the next BeginPaint erases the background
  HBRUSH background = nullptr;  // its class's brush, which WM_ERASEBKGND paints
  int frames = 0;  // shown, for the user who closes it: swaps and WM_PAINTs that did not validate
  int ticks = 0;  // timer messages, for the same user
  bool paintUnanswered = false;  // a WM_PAINT was retrieved and nothing has validated the window since
  bool closeAsked = false;  // the user has closed it once
  bool placed = false;  // WM_SIZE and WM_MOVE have told it its place (at the latest when first shown)
  bool destroying = false;
  std::string title;
  // Minimized or maximized (WS_MINIMIZE or WS_MAXIMIZE in the style): the
  // place it is restored to, in its parent's coordinates, and whether a
  // minimized window is restored maximized.
  RECT restore{};
  bool restoreMaximized = false;
  // A window of a CS_OWNDC class has its own device context from its creation
  // to its end, one of a CS_CLASSDC class its class's; GetDC gives it every time.
  HDC keptDC = nullptr;
  bool classDC = false;
  // Its place among its siblings: a window lies above those of a lower rank
  // (a new window above every other, SetWindowPos moves it).
  int64_t rank = 0;
  // What the display driver was last told of the parts of its client area it
  // owns (visibleWhole: all of it).
  std::vector<RECT> visibleTold;
  bool visibleWhole = true;
};

extern std::mutex gdiLock;
// DefWindowProcA's WM_ERASEBKGND: the client area filled with the class's brush.
LRESULT GdiEraseBackground(HWND h, HDC hdc);
// The window of a handle, null when there is none; gdiLock held.
GdiWindow* GdiFindWindow(HWND h);
// Whether the handle is a live device context; takes gdiLock.
bool GdiIsDC(HDC hdc);

// A bitmap's or a DIB's pixels as GDI converts them: x from the left, y from
// the top row whichever way the rows lie in memory; colours are 0x00RRGGBB.
struct GdiPixels {
  LONG width = 0, height = 0, stride = 0;  // stride: bytes from one row in memory to the next
  int bitsPerPixel = 0;                    // 1, 4, 8 (through the colour table), 24 or 32
  bool topDown = false;
  bool mono = false;  // a monochrome device bitmap: only white is written as white
  BYTE* bits = nullptr;
  const RGBQUAD* colours = nullptr;
  int colourCount = 0;
};
DWORD GdiGetPixel(const GdiPixels& p, LONG x, LONG y);
void GdiSetPixel(const GdiPixels& p, LONG x, LONG y, DWORD rgb);
// The pixels of a caller's DIB of 24 or 32 bits (BI_RGB) of the header's
// size; false for another format or a bad header.
bool GdiDibPixels(const BITMAPINFO* info, const void* bits, GdiPixels* p);

// Bitmap objects (gdiLock held). A bitmap is selected in at most one memory
// device context. The default one, which a memory device context starts
// with, is never deleted.
HGDIOBJ GdiDefaultBitmap();
bool GdiIsBitmap(HGDIOBJ object);
bool GdiBitmapPixels(HGDIOBJ bitmap, GdiPixels* p);
HDC GdiBitmapSelectedIn(HGDIOBJ bitmap);
void GdiSetBitmapSelection(HGDIOBJ bitmap, HDC hdc);  // hdc null: none
// A bitmap of width by height in the format of the one given (its kind and
// depth), null when it cannot be made.
HGDIOBJ GdiNewBitmapLike(HGDIOBJ model, LONG width, LONG height);
// A bitmap of the screen's form (32 bits a pixel), or a monochrome one.
HGDIOBJ GdiNewDeviceBitmap(LONG width, LONG height, bool mono);
// Frees a bitmap; false when the object is none. gdiLock held.
bool GdiDeleteBitmap(HGDIOBJ object);

// What a device context draws on: the screen inside `area` (a window's
// rectangle or the whole screen), or the pixels of a memory device context's
// bitmap. False for a handle of no device context. gdiLock held.
struct GdiSurface {
  bool screen = false;
  RECT area{};
  GdiPixels pixels;
  LONG width() const { return screen ? area.right - area.left : pixels.width; }
  LONG height() const { return screen ? area.bottom - area.top : pixels.height; }
};
bool GdiSurfaceOf(HDC hdc, GdiSurface* s);
// What a brush fills with: nothing for NULL_BRUSH (fills false), else the
// colour as 0x00RRGGBB. False for a handle of no brush. gdiLock held.
bool GdiBrushFill(HBRUSH brush, bool* fills, DWORD* rgb);
// A device context GetDC gives for a window every time, which ReleaseDC
// leaves as it is, and its end. gdiLock held.
HDC GdiKeptDC(HWND h);
void GdiEndKeptDC(HDC hdc);
// The desktop window's handle: no window of the set, it stands for the screen.
HWND GdiDesktop();
