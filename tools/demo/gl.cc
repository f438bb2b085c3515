// The OpenGL side of the demo: an ordinary program on the runtime.
#include <windows.h>
#include "demo.h"
#include "opengl32_test.h"

bool DemoRunOpenGL() {
  HWND hwnd = CreateWindowExA(0, "demo", "Q7150 demo", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 80, 640, 480, nullptr,
                              nullptr, nullptr, nullptr);
  HDC hdc = GetDC(hwnd);
  PIXELFORMATDESCRIPTOR want{};
  want.nSize = sizeof want;
  want.nVersion = 1;
  want.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  want.iPixelType = PFD_TYPE_RGBA;
  want.cColorBits = 32;
  want.cDepthBits = 24;
  int format = ChoosePixelFormat(hdc, &want);
  if (!format || !SetPixelFormat(hdc, format, &want)) {
    DEMO_SAY("gl: no pixel format");
    return false;
  }
  PIXELFORMATDESCRIPTOR pfd;
  DescribePixelFormat(hdc, format, sizeof pfd, &pfd);
  DEMO_SAY("gl: window 640x480 at (100,80), pixel format %d: %d-bit RGBA, depth %d, %s", format, pfd.cColorBits,
           pfd.cDepthBits, pfd.dwFlags & PFD_DOUBLEBUFFER ? "double-buffered" : "single-buffered");

  LAYERPLANEDESCRIPTOR lpd{};
  BOOL described = wglDescribeLayerPlane(hdc, format, 0, sizeof lpd, &lpd);
  if (const char* log = OglTestLoadLog()) std::printf("%s", log);
  if (!described) {
    DEMO_SAY("gl: the driver did not describe the main plane");
    return false;
  }
  DEMO_SAY("gl: main plane through the escape channel: %s, %d colour bits, depth %d, stencil %d",
           lpd.iPixelType == LPD_TYPE_RGBA ? "RGBA" : "colour index", lpd.cColorBits, lpd.cDepthBits,
           lpd.cStencilBits);

  HGLRC rc = wglCreateContext(hdc);
  if (!rc) {
    DEMO_SAY("gl: context creation failed");
    return false;
  }
  DEMO_SAY("gl: context created");
  if (!wglMakeCurrent(hdc, rc)) {
    DEMO_SAY("gl: make-current failed");
    return false;
  }
  DEMO_SAY("gl: context current on the window");
  wglMakeCurrent(nullptr, nullptr);
  bool deleted = wglDeleteContext(rc);
  DEMO_SAY(deleted ? "gl: context deleted" : "gl: context deletion refused");
  ReleaseDC(hwnd, hdc);
  DestroyWindow(hwnd);
  return deleted;
}
