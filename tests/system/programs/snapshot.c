/* A screenshot saver and viewer. It draws a triangle with OpenGL, copies
 * its window into a bitmap with BitBlt, reads that with GetDIBits as a
 * 24-bit bottom-up DIB (sizes asked of GetDIBits first) and saves it as a
 * .bmp file, which it loads back with LoadImage. Then it draws a new frame
 * and shows the saved picture at half size in the window's upper left
 * quarter with StretchDIBits. It checks each step against what OpenGL reads
 * from the front buffer, and leaves the picture on the screen. */
#include <windows.h>
#include <GL/gl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "rgba_format.h"

#define W 128
#define H 96
static int failures;

static void check(int ok, const char* what) {
  if (!ok) {
    printf("failed: %s\n", what);
    failures++;
  }
}

/* The front buffer as BGR rows from the bottom, padded to four bytes: the
 * layout of a 24-bit bottom-up DIB. */
static void readFront(GLubyte* out) {
  GLubyte rgba[W * 4];
  int x, y;
  glFinish();
  glReadBuffer(GL_FRONT);
  for (y = 0; y < H; ++y) {
    glReadPixels(0, y, W, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    for (x = 0; x < W; ++x) {
      out[y * (W * 3) + 3 * x] = rgba[4 * x + 2];
      out[y * (W * 3) + 3 * x + 1] = rgba[4 * x + 1];
      out[y * (W * 3) + 3 * x + 2] = rgba[4 * x];
    }
  }
}

static void draw(float r, float g, float b) {
  glClearColor(r, g, b, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glColor3f(1, 0, 0);
  glBegin(GL_TRIANGLES);
  glVertex2f(-0.9f, -0.9f);
  glVertex2f(0.9f, -0.9f);
  glVertex2f(0.0f, 0.9f);
  glEnd();
}

/* The screenshot of the window as a 24-bit DIB; its header in info. */
static BYTE* screenshot(HDC window, BITMAPINFO* info) {
  HDC memory = CreateCompatibleDC(window);
  HBITMAP bitmap = CreateCompatibleBitmap(window, W, H);
  HGDIOBJ was = SelectObject(memory, bitmap);
  BYTE* bits;
  check(BitBlt(memory, 0, 0, W, H, window, 0, 0, SRCCOPY), "BitBlt from the window");
  SelectObject(memory, was);
  memset(info, 0, sizeof *info);
  info->bmiHeader.biSize = sizeof info->bmiHeader;
  check(GetDIBits(memory, bitmap, 0, H, NULL, info, DIB_RGB_COLORS) != 0, "the bitmap described");
  check(info->bmiHeader.biWidth == W && info->bmiHeader.biHeight == H, "the bitmap's size");
  info->bmiHeader.biBitCount = 24;
  info->bmiHeader.biCompression = BI_RGB;
  check(GetDIBits(memory, bitmap, 0, H, NULL, info, DIB_RGB_COLORS) != 0, "the rows' size");
  check(info->bmiHeader.biSizeImage == W * 3 * H, "rows of 24 bits, padded to four bytes");
  bits = malloc(info->bmiHeader.biSizeImage);
  check(GetDIBits(memory, bitmap, 0, H, bits, info, DIB_RGB_COLORS) == H, "every scan line copied");
  DeleteObject(bitmap);
  DeleteDC(memory);
  return bits;
}

static void save(const char* path, const BITMAPINFO* info, const BYTE* bits) {
  BITMAPFILEHEADER file;
  FILE* f = fopen(path, "wb");
  memset(&file, 0, sizeof file);
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof file + sizeof info->bmiHeader;
  file.bfSize = file.bfOffBits + info->bmiHeader.biSizeImage;
  fwrite(&file, sizeof file, 1, f);
  fwrite(&info->bmiHeader, sizeof info->bmiHeader, 1, f);
  fwrite(bits, info->bmiHeader.biSizeImage, 1, f);
  fclose(f);
}

/* Whether a pixel of the half-size picture is one of the four it stands for. */
static int fromBlock(const GLubyte* shown, const BYTE* picture, int x, int y) {
  int dx, dy;
  for (dy = 0; dy < 2; ++dy)
    for (dx = 0; dx < 2; ++dx)
      if (!memcmp(shown + y * (W * 3) + 3 * x, picture + (2 * y + dy - H) * (W * 3) + 3 * (2 * x + dx), 3)) return 1;
  return 0;
}

int main(void) {
  HWND window =
      CreateWindow("static", "Snapshot", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, W, H, NULL, NULL, NULL, NULL);
  HDC dc = GetDC(window);
  HGLRC rc;
  BITMAPINFO info;
  BITMAP bm;
  HBITMAP loaded;
  BYTE* shot;
  static GLubyte front[W * 3 * H];
  char path[64];
  int x, y, wrong = 0;

  setRgbaFormat(dc, 24, 0);
  rc = wglCreateContext(dc);
  wglMakeCurrent(dc, rc);
  glViewport(0, 0, W, H);
  draw(0, 0, 1);
  SwapBuffers(dc);
  readFront(front);
  shot = screenshot(dc, &info);
  check(!memcmp(shot, front, sizeof front), "the screenshot is what the screen shows");

  sprintf(path, "snapshot_%lu.bmp", (unsigned long)GetCurrentProcessId());
  save(path, &info, shot);
  loaded = (HBITMAP)LoadImage(NULL, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION);
  remove(path);
  check(loaded && GetObject(loaded, sizeof bm, &bm) == sizeof bm, "the saved file loads");
  check(loaded && bm.bmBitsPixel == 24 && !memcmp(bm.bmBits, shot, sizeof front), "the file holds the screenshot");

  draw(0, 1, 0);
  SwapBuffers(dc);
  check(StretchDIBits(dc, 0, 0, W / 2, H / 2, 0, 0, W, H, shot, &info, DIB_RGB_COLORS, SRCCOPY) == H,
        "StretchDIBits copies the picture's scan lines");
  readFront(front);
  for (y = H / 2; y < H; ++y) /* rows from the bottom: the upper half */
    for (x = 0; x < W / 2; ++x) wrong += !fromBlock(front, shot, x, y);
  check(wrong == 0, "the half-size picture in the upper left quarter");
  check(front[3 * (W - 1)] == 0 && front[3 * (W - 1) + 1] == 255, "the new frame beside it");

  DeleteObject(loaded);
  free(shot);
  wglMakeCurrent(NULL, NULL);
  wglDeleteContext(rc);
  ReleaseDC(window, dc);
  DestroyWindow(window);
  if (failures) return 1;
  printf("snapshot: all checks passed\n");
  return 0;
}
