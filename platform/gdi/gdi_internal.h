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
};

extern std::mutex gdiLock;
// The window of a handle, null when there is none; gdiLock held.
GdiWindow* GdiFindWindow(HWND h);
// Whether the handle is a live device context; takes gdiLock.
bool GdiIsDC(HDC hdc);
// Frees a bitmap of LoadImageA; false when the object is none. gdiLock held.
bool GdiDeleteBitmap(HGDIOBJ object);
// The desktop window's handle: no window of the set, it stands for the screen.
HWND GdiDesktop();
