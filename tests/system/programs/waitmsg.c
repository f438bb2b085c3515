/* The loop of the most followed tutorials: PeekMessage takes what is queued,
 * the scene is drawn while the program is active, and while it is not it
 * waits with WaitMessage. The window is shown without activation and the
 * program is paused until its timer comes; then it draws a frame each turn
 * until the user closes the window. It prints what its loop did. */
#include <windows.h>
#include <GL/gl.h>
#include <stdio.h>
#include "rgba_format.h"

static BOOL active, done;
static int waits, frames, paints;

static LRESULT CALLBACK WndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_TIMER: /* the pause is over */
      KillTimer(hWnd, wParam);
      active = TRUE;
      return 0;
    case WM_PAINT:
      paints++;
      ValidateRect(hWnd, NULL);
      return 0;
    case WM_CLOSE:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProc(hWnd, message, wParam, lParam);
}

int main(void) {
  WNDCLASS wc;
  HWND window;
  HDC dc;
  HGLRC rc;
  MSG msg;
  memset(&wc, 0, sizeof wc);
  wc.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
  wc.lpfnWndProc = WndProc;
  wc.hInstance = GetModuleHandle(NULL);
  wc.hbrBackground = (HBRUSH)(COLOR_APPWORKSPACE + 1);
  wc.lpszClassName = "WaitMessage";
  if (!RegisterClass(&wc)) return 2;
  window = CreateWindowEx(WS_EX_APPWINDOW, "WaitMessage", "waitmsg", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, HWND_DESKTOP,
                          NULL, wc.hInstance, NULL);
  if (!window) return 3;
  dc = GetDC(window);
  if (!setRgbaFormat(dc, 24, 0)) return 4;
  rc = wglCreateContext(dc);
  if (!rc || !wglMakeCurrent(dc, rc)) return 5;
  ShowWindow(window, SW_SHOWNA);
  SetTimer(window, 1, 30, NULL);
  while (!done) {
    if (PeekMessage(&msg, NULL, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) done = TRUE;
      else DispatchMessage(&msg);
    } else if (active) {
      glClearColor(0.0f, 0.5f, 0.25f * (frames % 2), 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      SwapBuffers(dc);
      frames++;
    } else {
      waits++;
      if (!WaitMessage()) return 6;
    }
  }
  wglMakeCurrent(NULL, NULL);
  wglDeleteContext(rc);
  ReleaseDC(window, dc);
  DestroyWindow(window);
  printf("waitmsg: %d waits, %d paints, %d frames\n", waits, paints, frames);
  return 0;
}
