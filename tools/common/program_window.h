// A program's window on the runtime with the pixel format it asks for, and the
// window's device context: what a program makes before it creates a context.
// Shared by the demo, the benchmarks and the tests.
#pragma once
#include <windows.h>

struct ProgramWindowFormat {
  DWORD buffering = PFD_DOUBLEBUFFER;  // or 0 for a single-buffered format
  BYTE pixelType = PFD_TYPE_RGBA;
  BYTE colorBits = 32;
  BYTE depthBits = 24;
  BYTE accumBits = 0;
};

struct ProgramWindow {
  HWND hwnd;
  HDC hdc;
  int format;  // the pixel format set on the window, 0 when none could be

  ProgramWindow(int x, int y, int width, int height, const ProgramWindowFormat& f = {}, const char* title = "")
      : hwnd(CreateWindowExA(0, "program", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, x, y, width, height, nullptr,
                             nullptr, nullptr, nullptr)),
        hdc(GetDC(hwnd)),
        format(0) {
    PIXELFORMATDESCRIPTOR want{};
    want.nSize = sizeof want;
    want.nVersion = 1;
    want.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | f.buffering;
    want.iPixelType = f.pixelType;
    want.cColorBits = f.colorBits;
    want.cDepthBits = f.depthBits;
    want.cAccumBits = f.accumBits;
    const int chosen = hdc ? ChoosePixelFormat(hdc, &want) : 0;
    if (chosen && SetPixelFormat(hdc, chosen, &want)) format = chosen;
  }
  ~ProgramWindow() {
    ReleaseDC(hwnd, hdc);
    DestroyWindow(hwnd);
  }
  ProgramWindow(const ProgramWindow&) = delete;
  ProgramWindow& operator=(const ProgramWindow&) = delete;
};
