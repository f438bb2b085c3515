/* Four threads, each drawing into its own window with its own context, all
 * at once. The main thread owns the windows and pumps their messages with
 * MsgWaitForMultipleObjects, which also tells it when a thread has ended.
 * When the user closes a window its thread is told to stop: it draws a last,
 * still frame, reads it back to check it, lets go of its context and ends
 * (the last one with ExitThread), and the main thread destroys the window. */
#include <windows.h>
#include <GL/gl.h>
#include <stdio.h>
#include "rgba_format.h"

#define THREADS 4
#define SIZE 128

typedef struct {
  int index;
  HWND window;
  HANDLE stop;
  HANDLE thread;
  int frames;
} Worker;

static Worker workers[THREADS];
static CRITICAL_SECTION statsLock;
static int totalFrames;
static const GLfloat colours[THREADS][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}};

static void drawFrame(const Worker* w, float angle) {
  const GLfloat* c = colours[w->index];
  glClearColor(0.2f, 0.2f, 0.2f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glLoadIdentity();
  glRotatef(angle, 0, 0, 1);
  glColor3fv(c);
  glBegin(GL_QUADS);
  glVertex2f(-0.5f, -0.5f);
  glVertex2f(0.5f, -0.5f);
  glVertex2f(0.5f, 0.5f);
  glVertex2f(-0.5f, 0.5f);
  glEnd();
}

/* The last frame, still, as OpenGL must draw it: the square's middle in the
 * thread's colour, the corners grey. */
static BOOL checkLastFrame(const Worker* w) {
  GLubyte middle[4], corner[4];
  const GLfloat* c = colours[w->index];
  drawFrame(w, 0);
  glReadBuffer(GL_BACK);
  glReadPixels(SIZE / 2, SIZE / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, middle);
  glReadPixels(2, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, corner);
  SwapBuffers(wglGetCurrentDC());
  return middle[0] == (GLubyte)(c[0] * 255) && middle[1] == (GLubyte)(c[1] * 255) &&
         middle[2] == (GLubyte)(c[2] * 255) && corner[0] == 51 && corner[1] == 51 && corner[2] == 51;
}

static DWORD WINAPI draw(LPVOID parameter) {
  Worker* w = (Worker*)parameter;
  HDC dc = GetDC(w->window);
  HGLRC rc;
  BOOL ok;
  float angle = 15.0f * w->index;

  if (!setRgbaFormat(dc, 24, 0)) return 10;
  rc = wglCreateContext(dc);
  if (!rc || !wglMakeCurrent(dc, rc)) return 11;
  glViewport(0, 0, SIZE, SIZE);
  while (WaitForSingleObject(w->stop, 0) == WAIT_TIMEOUT) {
    drawFrame(w, angle);
    SwapBuffers(dc);
    angle += 7.0f;
    w->frames++;
    EnterCriticalSection(&statsLock);
    totalFrames++;
    LeaveCriticalSection(&statsLock);
    Sleep(1);
  }
  ok = checkLastFrame(w) && glGetError() == GL_NO_ERROR;
  wglMakeCurrent(NULL, NULL);
  wglDeleteContext(rc);
  ReleaseDC(w->window, dc);
  if (w->index == THREADS - 1) ExitThread(ok ? 0 : 12);
  return ok ? 0 : 12;
}

LRESULT CALLBACK WndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  int i;
  if (message == WM_CLOSE) {
    for (i = 0; i < THREADS; i++)
      if (workers[i].window == hWnd) SetEvent(workers[i].stop);
    return 0;
  }
  return DefWindowProc(hWnd, message, wParam, lParam);
}

int main(void) {
  WNDCLASS wc;
  HANDLE running[THREADS];
  int owner[THREADS];
  int live = THREADS, failed = 0, i;
  MSG msg;

  memset(&wc, 0, sizeof wc);
  wc.lpfnWndProc = WndProc;
  wc.hInstance = GetModuleHandle(NULL);
  wc.lpszClassName = "Threads";
  RegisterClass(&wc);
  InitializeCriticalSection(&statsLock);
  for (i = 0; i < THREADS; i++) {
    Worker* w = &workers[i];
    DWORD id;
    w->index = i;
    w->window = CreateWindow("Threads", "Thread", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10 + (i % 2) * 140,
                             10 + (i / 2) * 140, SIZE, SIZE, NULL, NULL, wc.hInstance, NULL);
    w->stop = CreateEvent(NULL, TRUE, FALSE, NULL);
    w->thread = CreateThread(NULL, 0, draw, w, 0, &id);
    if (!w->window || !w->stop || !w->thread) {
      fprintf(stderr, "could not start thread %d\n", i);
      return 1;
    }
    running[i] = w->thread;
    owner[i] = i;
  }
  while (live > 0) {
    DWORD r = MsgWaitForMultipleObjects(live, running, FALSE, INFINITE, QS_ALLINPUT);
    if (r == WAIT_OBJECT_0 + live) {
      while (PeekMessage(&msg, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
      }
    } else if (r < WAIT_OBJECT_0 + live) {
      Worker* w = &workers[owner[r - WAIT_OBJECT_0]];
      DWORD code = 99;
      GetExitCodeThread(w->thread, &code);
      printf("thread %d: %d frames, exit code %lu\n", w->index, w->frames, (unsigned long)code);
      if (code != 0) failed++;
      CloseHandle(w->thread);
      CloseHandle(w->stop);
      DestroyWindow(w->window);
      live--;
      running[r - WAIT_OBJECT_0] = running[live];
      owner[r - WAIT_OBJECT_0] = owner[live];
    } else {
      fprintf(stderr, "wait failed\n");
      return 1;
    }
  }
  printf("%d frames from %d threads, %d failed\n", totalFrames, THREADS, failed);
  DeleteCriticalSection(&statsLock);
  return failed ? 2 : 0;
}
