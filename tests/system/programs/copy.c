/* Two windows side by side, each with its own context. The first draws a
 * triangle on its clear colour and keeps its picture; the second, when it
 * paints, takes the first context's colour-buffer and current state with
 * wglCopyContext, shows the first window's picture at half size in its lower
 * left quarter and a square in the copied current colour at its upper right,
 * on the copied clear colour, and reads its frame back to check both. The
 * first window follows its moves and sizes in WM_WINDOWPOSCHANGED (it lets
 * nothing through to DefWindowProc, so the only WM_SIZE is the one of the
 * window's first show) and keeps the copy
 * beside it; after its first picture the program moves and sizes it and
 * gives it a new clear colour, which the copy must show. */
#include <windows.h>
#include <GL/gl.h>
#include <stdio.h>
#include <stdlib.h>
#include "rgba_format.h"

typedef struct {
  HWND window;
  HDC dc;
  HGLRC rc;
  int width, height;
  int sizes; /* WM_SIZE messages */
} View;

static View source, copy;
static GLubyte* picture;
static int pictureWidth, pictureHeight; /* the source's size when it was taken */
static int paints, windows = 2, failures;
static WINDOWPOS moved;

static void check(int ok, const char* what) {
  if (!ok) {
    printf("failed: %s\n", what);
    failures++;
  }
}

static void paintSource(void) {
  wglMakeCurrent(source.dc, source.rc);
  glViewport(0, 0, source.width, source.height);
  glClear(GL_COLOR_BUFFER_BIT);
  glBegin(GL_TRIANGLES);
  glVertex2f(-0.8f, -0.8f);
  glVertex2f(0.8f, -0.8f);
  glVertex2f(0.0f, 0.8f);
  glEnd();
  free(picture);
  pictureWidth = source.width;
  pictureHeight = source.height;
  picture = malloc((size_t)pictureWidth * pictureHeight * 4);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, source.width, source.height, GL_RGBA, GL_UNSIGNED_BYTE, picture);
  SwapBuffers(source.dc);
  wglMakeCurrent(NULL, NULL);
  InvalidateRect(copy.window, NULL, FALSE);
}

/* A byte of the frame is the colour component times 255, within one step. */
static int within(GLubyte got, GLfloat want) {
  int d = (int)got - (int)(want * 255.0f + 0.5f);
  return d >= -1 && d <= 1;
}

static void checkPixel(int x, int y, const GLfloat* want, const char* what) {
  GLubyte p[4];
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  check(within(p[0], want[0]) && within(p[1], want[1]) && within(p[2], want[2]), what);
}

static void paintCopy(void) {
  GLfloat clearA[4], clearB[4], colourA[4], colourB[4];
  int i;
  wglMakeCurrent(source.dc, source.rc);
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clearA);
  glGetFloatv(GL_CURRENT_COLOR, colourA);
  wglMakeCurrent(NULL, NULL);
  check(wglCopyContext(source.rc, copy.rc, GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT), "wglCopyContext");
  wglMakeCurrent(copy.dc, copy.rc);
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clearB);
  glGetFloatv(GL_CURRENT_COLOR, colourB);
  for (i = 0; i < 4; i++) check(clearA[i] == clearB[i], "the copied clear colour");
  for (i = 0; i < 4; i++) check(colourA[i] == colourB[i], "the copied current colour");
  glViewport(0, 0, copy.width, copy.height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, copy.width, 0, copy.height, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glClear(GL_COLOR_BUFFER_BIT);
  if (picture) {
    glRasterPos2f(0.25f, 0.25f);  /* no pixel centre on a zoomed pixel's edge */
    glPixelZoom(0.5f, 0.5f);
    glDrawPixels(pictureWidth, pictureHeight, GL_RGBA, GL_UNSIGNED_BYTE, picture);
  }
  glRecti(copy.width - 20, copy.height - 20, copy.width - 4, copy.height - 4);
  /* What was drawn shows the copied state: the background right of the
   * picture is the clear colour, the square the current colour. */
  glReadBuffer(GL_BACK);
  checkPixel(copy.width - 30, 2, clearB, "the copy cleared with the copied clear colour");
  checkPixel(copy.width - 12, copy.height - 12, colourB, "the copy drew in the copied current colour");
  SwapBuffers(copy.dc);
  wglMakeCurrent(NULL, NULL);
}

static View* viewOf(HWND hWnd) { return hWnd == source.window ? &source : hWnd == copy.window ? &copy : NULL; }

LRESULT CALLBACK WndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  View* v = viewOf(hWnd);
  PAINTSTRUCT ps;
  switch (message) {
    case WM_PAINT: {
      RECT update;
      check(GetUpdateRect(hWnd, &update, FALSE) && update.right == v->width && update.bottom == v->height,
            "the whole window to paint");
      BeginPaint(hWnd, &ps);
      if (v == &source) paintSource();
      else paintCopy();
      EndPaint(hWnd, &ps);
      check(!GetUpdateRect(hWnd, NULL, FALSE), "nothing left to paint");
      if (v == &source && ++paints == 1) {
        /* The user drags the window somewhere else and makes it wider. */
        wglMakeCurrent(source.dc, source.rc);
        glClearColor(0.6f, 0.2f, 0.2f, 1.0f);
        wglMakeCurrent(NULL, NULL);
        SetWindowPos(source.window, HWND_TOP, 40, 200, 200, 100, SWP_NOZORDER);
        check(moved.x == 40 && moved.y == 200 && moved.cx == 200 && moved.cy == 100 && moved.hwnd == source.window,
              "WM_WINDOWPOSCHANGED tells the new place");
      }
      return 0;
    }
    case WM_WINDOWPOSCHANGED: {
      const WINDOWPOS* pos = (const WINDOWPOS*)lParam;
      if (!v) return 0;
      if (!(pos->flags & SWP_NOSIZE)) {
        v->width = pos->cx;
        v->height = pos->cy;
      }
      if (v == &source) {
        moved = *pos;
        SetWindowPos(copy.window, HWND_TOP, pos->x + pos->cx + 20, pos->y, pos->cx, pos->cy, SWP_NOZORDER);
      }
      return 0;
    }
    case WM_SIZE:
      check(v && ++v->sizes == 1 && LOWORD(lParam) == 160 && HIWORD(lParam) == 120,
            "one WM_SIZE, at the first show, with the window's size, when WM_WINDOWPOSCHANGED is answered");
      return 0;
    case WM_DESTROY:
      if (--windows == 0) PostQuitMessage(0);
      return 0;
  }
  return DefWindowProc(hWnd, message, wParam, lParam);
}

static BOOL open(View* v, const char* title, int x) {
  v->width = 160;
  v->height = 120;
  v->window = CreateWindow("Copy", title, WS_OVERLAPPEDWINDOW, x, 20, v->width, v->height, NULL, NULL,
                           GetModuleHandle(NULL), NULL);
  v->dc = GetDC(v->window);
  if (!setRgbaFormat(v->dc, 24, 0)) return FALSE;
  v->rc = wglCreateContext(v->dc);
  return v->rc != NULL;
}

int main(void) {
  WNDCLASS wc;
  MSG msg;
  memset(&wc, 0, sizeof wc);
  wc.lpfnWndProc = WndProc;
  wc.hInstance = GetModuleHandle(NULL);
  wc.lpszClassName = "Copy";
  RegisterClass(&wc);
  if (!open(&source, "Source", 20) || !open(&copy, "Copy", 200)) return 1;
  wglMakeCurrent(source.dc, source.rc);
  glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
  glColor3f(1.0f, 0.8f, 0.0f);
  wglMakeCurrent(NULL, NULL);
  ShowWindow(source.window, SW_SHOW);
  ShowWindow(copy.window, SW_SHOW);
  while (GetMessage(&msg, NULL, 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  check(paints >= 2, "the source painted again after its move");
  check(source.sizes == 1 && copy.sizes == 1, "each window told its size when first shown");
  wglDeleteContext(source.rc);
  wglDeleteContext(copy.rc);
  free(picture);
  printf(failures ? "copy: %d checks failed\n" : "copy: all checks passed\n", failures);
  return failures ? 1 : 0;
}
