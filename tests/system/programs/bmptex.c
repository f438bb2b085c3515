/* Textures from a .bmp file as the common loader does it: LoadImage with
 * LR_LOADFROMFILE and LR_CREATEDIBSECTION, GetObject for the size and the
 * bits, glTexImage2D of those bits as BGR rows padded to four bytes, bottom
 * row first, then DeleteObject. The program first writes its 4 x 4 picture
 * (a 24-bit file) beside the frame it is given, then draws it over its
 * 128 x 128 window at (0, 0) with GL_NEAREST, so that each texel fills a
 * 32 x 32 square, and reads each square's middle back to check it. */
#include <windows.h>
#include <GL/gl.h>
#include <stdio.h>
#include "rgba_format.h"

#ifndef GL_BGR_EXT
#define GL_BGR_EXT 0x80E0
#endif
#define SIZE 128

/* The texels, bottom row first, as 0xRRGGBB. */
static const DWORD texels[4][4] = {{0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF},
                                   {0x000000, 0xFFFF00, 0x00FFFF, 0xFF00FF},
                                   {0x808080, 0x804000, 0x004080, 0x408000},
                                   {0x102030, 0x302010, 0xC0C0C0, 0x400040}};
static int failures;

/* A pixel is the texel's colour within the texture's precision, which OpenGL
 * leaves to the implementation (this board keeps three components in 16
 * bits): 4 steps of 255 a component. */
static int near(const GLubyte* p, DWORD want) {
  int i;
  for (i = 0; i < 3; ++i) {
    const int d = (int)p[i] - (int)(want >> (16 - 8 * i) & 0xFF);
    if (d < -4 || d > 4) return 0;
  }
  return 1;
}

static void put(FILE* f, DWORD v, int bytes) {
  while (bytes--) fputc((int)(v & 0xFF), f), v >>= 8;
}

/* The picture as a .bmp file: rows of 12 bytes, already a multiple of four. */
static int writePicture(const char* path) {
  int x, y;
  FILE* f = fopen(path, "wb");
  if (!f) return 0;
  put(f, 0x4D42, 2), put(f, 14 + 40 + 48, 4), put(f, 0, 4), put(f, 14 + 40, 4);
  put(f, 40, 4), put(f, 4, 4), put(f, 4, 4), put(f, 1, 2), put(f, 24, 2);
  put(f, BI_RGB, 4), put(f, 48, 4), put(f, 2835, 4), put(f, 2835, 4), put(f, 0, 4), put(f, 0, 4);
  for (y = 0; y < 4; ++y)
    for (x = 0; x < 4; ++x) put(f, texels[y][x], 3); /* blue, green, red */
  return fclose(f) == 0;
}

static GLuint loadTexture(const char* path) {
  BITMAP bm;
  GLuint name = 0;
  HBITMAP bitmap = (HBITMAP)LoadImage(GetModuleHandle(NULL), path, IMAGE_BITMAP, 0, 0,
                                      LR_CREATEDIBSECTION | LR_LOADFROMFILE);
  if (!bitmap) return 0;
  GetObject(bitmap, sizeof bm, &bm);
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, 3, bm.bmWidth, bm.bmHeight, 0, GL_BGR_EXT, GL_UNSIGNED_BYTE, bm.bmBits);
  DeleteObject(bitmap);
  return glGetError() == GL_NO_ERROR ? name : 0;
}

int main(void) {
  char path[MAX_PATH];
  HWND window;
  HDC dc;
  HGLRC rc;
  MSG msg;
  int x, y;
  const char* frame = getenv("Q7150_FRAME");
  _snprintf(path, sizeof path, "%s.bmp", frame && *frame ? frame : "bmptex");
  path[sizeof path - 1] = 0;
  if (!writePicture(path)) return 2;
  window = CreateWindow("static", "bmptex", WS_POPUP | WS_VISIBLE, 0, 0, SIZE, SIZE, NULL, NULL, NULL, NULL);
  dc = GetDC(window);
  if (!setRgbaFormat(dc, 24, 0)) return 3;
  rc = wglCreateContext(dc);
  if (!rc || !wglMakeCurrent(dc, rc)) return 4;
  if (!loadTexture(path)) return 5;
  remove(path);
  glViewport(0, 0, SIZE, SIZE);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  while (GetMessage(&msg, NULL, 0, 0)) { /* until the user closes the window */
    if (msg.message != WM_PAINT) {
      DispatchMessage(&msg);
      continue;
    }
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0), glVertex2f(-1, -1);
    glTexCoord2f(1, 0), glVertex2f(1, -1);
    glTexCoord2f(1, 1), glVertex2f(1, 1);
    glTexCoord2f(0, 1), glVertex2f(-1, 1);
    glEnd();
    glReadBuffer(GL_BACK);
    for (y = 0; y < 4; ++y)
      for (x = 0; x < 4; ++x) {
        GLubyte p[4];
        glReadPixels(x * 32 + 16, y * 32 + 16, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        if (!near(p, texels[y][x])) failures++;
      }
    SwapBuffers(dc);
    ValidateRect(window, NULL);
  }
  wglMakeCurrent(NULL, NULL);
  wglDeleteContext(rc);
  ReleaseDC(window, dc); /* the window itself the user's closing destroyed */
  printf(failures ? "bmptex: %d texels wrong\n" : "bmptex: every texel right\n", failures);
  return failures ? 1 : 0;
}
