/* Ends with contexts current and drawing not yet sent: a worker thread ends
 * with its context current on its window, then the main thread returns from
 * main with its own current (or only one of the two, as the argument says). Each window is single-buffered and covered
 * twice: by a blue rectangle that a flush sends, then by one that no flush
 * has sent, red on the main thread's window, green on the worker's. */
#include <windows.h>
#include <GL/gl.h>
#include <pthread.h>
#include <string.h>

static HDC window(int x) {
  PIXELFORMATDESCRIPTOR pfd;
  HWND w = CreateWindowExA(0, "exit", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, x, 20, 64, 64, NULL, NULL, NULL, NULL);
  HDC dc = GetDC(w);
  memset(&pfd, 0, sizeof pfd);
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
  pfd.iPixelType = PFD_TYPE_RGBA;
  pfd.cColorBits = 32;
  return SetPixelFormat(dc, ChoosePixelFormat(dc, &pfd), &pfd) ? dc : NULL;
}

/* A context current on a new window: a first picture sent, then a rectangle
 * over all of the window that is not. */
static int drawUnsent(int x, float r, float g) {
  HDC dc = window(x);
  HGLRC rc = dc ? wglCreateContext(dc) : NULL;
  if (!rc || !wglMakeCurrent(dc, rc)) return 0;
  glColor3f(0, 0, 1);
  glRectf(-1, -1, 1, 1);
  glFlush();
  glColor3f(r, g, 0);
  glRectf(-1, -1, 1, 1);
  return 1;
}

static void* worker(void* ok) {
  *(int*)ok = drawUnsent(100, 0, 1);
  return NULL;
}

/* "main" or "worker" draws on that thread only; without an argument both do. */
int main(int argc, char** argv) {
  WNDCLASSA wc;
  pthread_t t;
  int workerOk = 0;
  const int onMain = argc < 2 || !strcmp(argv[1], "main"), onWorker = argc < 2 || !strcmp(argv[1], "worker");
  memset(&wc, 0, sizeof wc);
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "exit";
  if (!RegisterClassA(&wc)) return 2;
  if (onWorker && (pthread_create(&t, NULL, worker, &workerOk) || pthread_join(t, NULL) || !workerOk)) return 3;
  return !onMain || drawUnsent(20, 1, 0) ? 0 : 4;
}
