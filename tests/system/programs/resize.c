/* A double-buffered window that follows its size: WM_SIZE sets the viewport
 * and projection to the client area, WM_PAINT draws a yellow frame 10 pixels
 * inside the edges on black and swaps. After its first picture the program
 * makes its window larger, as a user dragging its corner would. The window's
 * state is a record that CreateWindow hands to WM_NCCREATE and the procedure
 * keeps in the window's user data. */
#include <windows.h>
#include <GL/gl.h>
#include "rgba_format.h"

typedef struct {
  HDC dc;
  HGLRC rc;
  int width, height, paints;
} View;

static void draw(const View* v) {
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glColor3f(1, 1, 0);
  glBegin(GL_LINE_LOOP);
  glVertex2f(10.5f, 10.5f);
  glVertex2f(v->width - 9.5f, 10.5f);
  glVertex2f(v->width - 9.5f, v->height - 9.5f);
  glVertex2f(10.5f, v->height - 9.5f);
  glEnd();
  glRectf(v->width / 2.0f - 4, v->height / 2.0f - 4, v->width / 2.0f + 4, v->height / 2.0f + 4);
}

static BOOL makeContext(View* v, HWND hWnd) {
  v->dc = GetDC(hWnd);
  if (!setRgbaFormat(v->dc, 32, 0)) return FALSE;
  v->rc = wglCreateContext(v->dc);
  return v->rc && wglMakeCurrent(v->dc, v->rc);
}

LRESULT CALLBACK WndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  View* v = (View*)GetWindowLongPtr(hWnd, GWLP_USERDATA);
  PAINTSTRUCT ps;
  switch (message) {
    case WM_NCCREATE:
      SetWindowLongPtr(hWnd, GWLP_USERDATA, (LONG_PTR)((CREATESTRUCT*)lParam)->lpCreateParams);
      break;
    case WM_CREATE:
      return makeContext(v, hWnd) ? 0 : -1;
    case WM_SIZE:
      v->width = LOWORD(lParam);
      v->height = HIWORD(lParam);
      glViewport(0, 0, v->width, v->height);
      glMatrixMode(GL_PROJECTION);
      glLoadIdentity();
      glOrtho(0, v->width, 0, v->height, -1, 1);
      glMatrixMode(GL_MODELVIEW);
      InvalidateRect(hWnd, NULL, FALSE);
      return 0;
    case WM_PAINT:
      BeginPaint(hWnd, &ps);
      draw(v);
      SwapBuffers(v->dc);
      EndPaint(hWnd, &ps);
      if (++v->paints == 1) SetWindowPos(hWnd, HWND_TOP, 0, 0, 320, 240, SWP_NOMOVE | SWP_NOZORDER);
      return 0;
    case WM_DESTROY:
      wglMakeCurrent(NULL, NULL);
      wglDeleteContext(v->rc);
      ReleaseDC(hWnd, v->dc);
      PostQuitMessage(v->paints >= 2 ? 0 : 3);
      return 0;
  }
  return DefWindowProc(hWnd, message, wParam, lParam);
}

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrev, LPSTR cmdLine, int nCmdShow) {
  static View view;
  WNDCLASS wc = {0};
  HWND hWnd;
  MSG msg;
  wc.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = WndProc;
  wc.hInstance = hInstance;
  wc.hCursor = LoadCursor(NULL, IDC_ARROW);
  wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
  wc.lpszClassName = "ResizeGL";
  RegisterClass(&wc);
  hWnd = CreateWindow("ResizeGL", "Resize", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 60, 160, 120, NULL, NULL,
                      hInstance, &view);
  if (!hWnd) return 1;
  while (GetMessage(&msg, NULL, 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  return (int)msg.wParam;
}
