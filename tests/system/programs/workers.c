/* Worker threads that draw until the process ends: the main thread starts
 * three, each drawing its square into its own window and swapping, waits
 * until each has shown a few frames and returns from main while they are
 * still drawing (with the argument "exit", ends the process with
 * ExitProcess instead). With the argument "busy" a fourth thread counts in a
 * loop that calls nothing of the system's, and a fifth waits for ever for an
 * event. The process must end by itself, with main's exit code, and the
 * frame at exit show each window's last picture: its square, still, on grey. */
#include <windows.h>
#include <GL/gl.h>
#include <stdio.h>
#include <string.h>
#include "rgba_format.h"

#define DRAWING 3
#define SIZE 96

static const GLfloat colours[DRAWING][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
static HWND windows[DRAWING];
static volatile LONG frames[DRAWING];
static volatile unsigned long spins;

static DWORD WINAPI draw(LPVOID parameter) {
  const int i = (int)(INT_PTR)parameter;
  HDC dc = GetDC(windows[i]);
  HGLRC rc;
  if (!setRgbaFormat(dc, 24, 0)) return 1;
  rc = wglCreateContext(dc);
  if (!rc || !wglMakeCurrent(dc, rc)) return 2;
  glViewport(0, 0, SIZE, SIZE);
  glClearColor(0.2f, 0.2f, 0.2f, 1);
  for (;;) { /* until the process ends */
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3fv(colours[i]);
    glRectf(-0.5f, -0.5f, 0.5f, 0.5f);
    SwapBuffers(dc);
    frames[i]++;
  }
}

static DWORD WINAPI spin(LPVOID unused) {
  (void)unused;
  for (;;) spins++;
  return 0; /* not reached: the process ends the thread */
}

static DWORD WINAPI waitForEver(LPVOID event) { return WaitForSingleObject((HANDLE)event, INFINITE); }

/* The user's closing changes nothing: the windows stay while their threads draw. */
static LRESULT CALLBACK WndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) return 0;
  return DefWindowProc(hWnd, message, wParam, lParam);
}

int main(int argc, char** argv) {
  WNDCLASS wc;
  MSG msg;
  int i, shown = 0, busy = 0, viaExit = 0;
  for (i = 1; i < argc; ++i) {
    busy |= !strcmp(argv[i], "busy");
    viaExit |= !strcmp(argv[i], "exit");
  }
  memset(&wc, 0, sizeof wc);
  wc.lpfnWndProc = WndProc;
  wc.lpszClassName = "Workers";
  if (!RegisterClass(&wc)) return 2;
  for (i = 0; i < DRAWING; ++i) {
    windows[i] = CreateWindow("Workers", "", WS_POPUP | WS_VISIBLE, 10 + i * (SIZE + 14), 10, SIZE, SIZE, NULL,
                              NULL, NULL, NULL);
    if (!windows[i] || !CreateThread(NULL, 0, draw, (LPVOID)(INT_PTR)i, 0, NULL)) return 3;
  }
  if (busy && (!CreateThread(NULL, 0, spin, NULL, 0, NULL) ||
               !CreateThread(NULL, 0, waitForEver, CreateEvent(NULL, TRUE, FALSE, NULL), 0, NULL)))
    return 4;
  while (shown < DRAWING) {
    while (PeekMessage(&msg, NULL, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    Sleep(1);
    for (shown = 0, i = 0; i < DRAWING; ++i) shown += frames[i] >= 2;
  }
  printf("workers: %d threads drawing%s as main returns\n", DRAWING, busy ? ", one counting, one waiting" : "");
  fflush(stdout);
  if (viaExit) ExitProcess(7);
  return 7;
}
