// Shared inside the GDI stand-in: its windows, under one lock with the
// device contexts and the message queues.
#pragma once
#include <windows.h>
#include <mutex>
#include <string>

struct GdiWindow {
  RECT rect;  // in screen coordinates; windows have no frame, so this is the client area too
  int pixelFormat = 0;
  WNDPROC proc = nullptr;  // null: DefWindowProcA (a window of an unregistered class)
  LONG style = 0, exStyle = 0, userData = 0, id = 0;  // the window's longs
  HWND parent = nullptr;
  DWORD thread = 0;  // the thread whose queue gets the window's messages
  bool visible = false, invalid = false;
  RECT update{};  // while invalid: the part to be painted, in client coordinates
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
};

extern std::mutex gdiLock;
// The window of a handle, null when there is none; gdiLock held.
GdiWindow* GdiFindWindow(HWND h);
// Whether the handle is a live device context; takes gdiLock.
bool GdiIsDC(HDC hdc);
// Frees a bitmap of LoadImageA; false when the object is none. gdiLock held.
bool GdiDeleteBitmap(HGDIOBJ object);
// A device context GetDC gives for a window every time, which ReleaseDC
// leaves as it is, and its end. gdiLock held.
HDC GdiKeptDC(HWND h);
void GdiEndKeptDC(HDC hdc);
// The desktop window's handle: no window of the set, it stands for the screen.
HWND GdiDesktop();
