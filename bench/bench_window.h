// The benchmarks' window: a double-buffered 32-bit RGBA window of the given
// size at (0, 0) with a current context; null when any step fails.
#pragma once
#include <windows.h>

inline HGLRC BenchOpenWindow(int width, int height, HWND* hwnd, HDC* hdc) {
  *hwnd = CreateWindowExA(0, "bench", "bench", WS_OVERLAPPEDWINDOW, 0, 0, width, height, nullptr, nullptr, nullptr,
                          nullptr);
  *hdc = GetDC(*hwnd);
  PIXELFORMATDESCRIPTOR want{};
  want.nSize = sizeof want;
  want.nVersion = 1;
  want.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  want.iPixelType = PFD_TYPE_RGBA;
  want.cColorBits = 32;
  if (!SetPixelFormat(*hdc, ChoosePixelFormat(*hdc, &want), &want)) return nullptr;
  HGLRC rc = wglCreateContext(*hdc);
  return rc && wglMakeCurrent(*hdc, rc) ? rc : nullptr;
}
