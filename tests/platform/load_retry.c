/* The driver's first load fails: the heap refuses the first allocation of its
 * process attach. The program's next wgl call loads it, and a context is
 * made and drawn with. Exits 0 when so, with the step that failed else. */
#include <windows.h>
#include <GL/gl.h>
#include <string.h>

void NtTestFailAllocation(unsigned n);

int main(void) {
  PIXELFORMATDESCRIPTOR pfd;
  HWND w = CreateWindowExA(0, "load", "", WS_POPUP | WS_VISIBLE, 0, 0, 32, 32, NULL, NULL, NULL, NULL);
  HDC dc = GetDC(w);
  HGLRC rc;
  memset(&pfd, 0, sizeof pfd);
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
  pfd.iPixelType = PFD_TYPE_RGBA;
  if (!SetPixelFormat(dc, ChoosePixelFormat(dc, &pfd), &pfd)) return 2;
  NtTestFailAllocation(1);
  if (wglCreateContext(dc)) return 3; /* the load should have failed */
  NtTestFailAllocation(0);
  rc = wglCreateContext(dc);
  if (!rc) return 4;
  if (!wglMakeCurrent(dc, rc)) return 5;
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glFinish();
  if (glGetError() != GL_NO_ERROR) return 6;
  wglMakeCurrent(NULL, NULL);
  if (!wglDeleteContext(rc)) return 7;
  ReleaseDC(w, dc);
  DestroyWindow(w);
  return 0;
}
