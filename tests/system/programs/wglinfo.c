/* A lister of what the driver offers, as such tools are written for the
 * platform: the pixel formats from DescribePixelFormat, a line each, then
 * the strings of a context on a window, the extensions sorted one a line.
 * It includes no C header but <stdio.h>: malloc, free, qsort, va_start and
 * the runtime's own _snprintf, _vsnprintf, _stricmp, _strdup and _itoa come
 * with <windows.h>, as they do on the platform. */
#include <windows.h>
#include <GL/gl.h>
#include <stdio.h>

static void print(const char* format, ...) {
  char line[256];
  va_list args;
  va_start(args, format);
  if (_vsnprintf(line, sizeof line - 1, format, args) < 0) line[sizeof line - 2] = '\n';
  line[sizeof line - 1] = 0;
  va_end(args);
  fputs(line, stdout);
}

static int byName(const void* a, const void* b) { return _stricmp(*(char* const*)a, *(char* const*)b); }

static void formats(HDC dc) {
  PIXELFORMATDESCRIPTOR p;
  char count[16];
  int i, n = DescribePixelFormat(dc, 1, sizeof p, NULL);
  print("pixel formats: %s\n", _itoa(n, count, 10));
  for (i = 1; i <= n; ++i) {
    char text[128];
    DescribePixelFormat(dc, i, sizeof p, &p);
    _snprintf(text, sizeof text, "%s %s%s colour %d depth %d stencil %d accum %d", p.iPixelType ? "index" : "rgba",
              p.dwFlags & PFD_DOUBLEBUFFER ? "double" : "single", p.dwFlags & PFD_STEREO ? " stereo" : "",
              p.cColorBits, p.cDepthBits, p.cStencilBits, p.cAccumBits);
    text[sizeof text - 1] = 0;
    print("format %d: %s\n", i, text);
  }
}

static void strings(void) {
  const char* all = (const char*)glGetString(GL_EXTENSIONS);
  char* copy = _strdup(all ? all : "");
  char** names = (char**)malloc(sizeof(char*) * (strlen(copy) / 2 + 1));
  int n = 0, i;
  char* next;
  print("vendor: %s\nrenderer: %s\nversion: %s\n", (const char*)glGetString(GL_VENDOR),
        (const char*)glGetString(GL_RENDERER), (const char*)glGetString(GL_VERSION));
  for (next = strtok(copy, " "); next; next = strtok(NULL, " ")) names[n++] = _strdup(next);
  qsort(names, (size_t)n, sizeof names[0], byName);
  print("extensions: %d\n", n);
  for (i = 0; i < n; ++i) {
    print("  %s\n", names[i]);
    free(names[i]);
  }
  free(names);
  free(copy);
}

int main(void) {
  PIXELFORMATDESCRIPTOR want;
  HWND window = CreateWindow("static", "wglinfo", WS_POPUP, 0, 0, 16, 16, NULL, NULL, NULL, NULL);
  HDC dc = GetDC(window);
  HGLRC rc;
  formats(dc);
  memset(&want, 0, sizeof want);
  want.nSize = sizeof want;
  want.nVersion = 1;
  want.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
  want.iPixelType = PFD_TYPE_RGBA;
  if (!SetPixelFormat(dc, ChoosePixelFormat(dc, &want), &want)) return 2;
  rc = wglCreateContext(dc);
  if (!rc || !wglMakeCurrent(dc, rc)) return 3;
  strings();
  wglMakeCurrent(NULL, NULL);
  wglDeleteContext(rc);
  ReleaseDC(window, dc);
  DestroyWindow(window);
  return 0;
}
