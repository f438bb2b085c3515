// A 320 x 240 window at (x, 40) of the screen with an RGBA pixel format and
// a depth buffer (double-buffered unless asked otherwise), as a program makes
// it before it creates a context.
#pragma once
#include <windows.h>

struct Window {
  HWND hwnd;
  HDC hdc;
  explicit Window(int x, DWORD buffering = PFD_DOUBLEBUFFER) {
    hwnd = CreateWindowExA(0, "test", "test", WS_OVERLAPPEDWINDOW, x, 40, 320, 240, nullptr, nullptr, nullptr,
                           nullptr);
    hdc = GetDC(hwnd);
    PIXELFORMATDESCRIPTOR want{};
    want.nSize = sizeof want;
    want.nVersion = 1;
    want.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | buffering;
    want.iPixelType = PFD_TYPE_RGBA;
    want.cColorBits = 32;
    want.cDepthBits = 24;
    SetPixelFormat(hdc, ChoosePixelFormat(hdc, &want), &want);
  }
  ~Window() {
    ReleaseDC(hwnd, hdc);
    DestroyWindow(hwnd);
  }
};
