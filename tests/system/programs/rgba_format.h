/* The pixel format most of these programs draw in: double-buffered RGBA of
 * the colour and depth bits given, chosen and set on a window's device
 * context. */
#ifndef RGBA_FORMAT_H
#define RGBA_FORMAT_H
#include <windows.h>
#include <string.h>

static BOOL setRgbaFormat(HDC dc, BYTE colourBits, BYTE depthBits) {
  PIXELFORMATDESCRIPTOR pfd;
  memset(&pfd, 0, sizeof pfd);
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  pfd.iPixelType = PFD_TYPE_RGBA;
  pfd.cColorBits = colourBits;
  pfd.cDepthBits = depthBits;
  return SetPixelFormat(dc, ChoosePixelFormat(dc, &pfd), &pfd);
}
#endif
