/* Immediate-mode vertices per second of one small OpenGL 1.1 program, built
 * twice: against the OpenGL runtime of this tree (PEER_BENCH_OSMESA undefined,
 * the display driver discarding what it is given) and against an independent
 * implementation through its off-screen interface (PEER_BENCH_OSMESA defined,
 * every face culled so that it does not rasterize either). Both builds draw the
 * same strips with the same calls; tools/bench.sh runs both and prints the
 * ratio. Output: one line per case, "<case>: <vertices/s>". */
#include <stdio.h>
#include <time.h>
#ifdef PEER_BENCH_OSMESA
#include <GL/osmesa.h>
#include <stdlib.h>
#else
#include <windows.h>
#endif
#include <GL/gl.h>
#include <math.h>

enum { kWidth = 640, kHeight = 480, kPerStrip = 300, kStrips = 4000 };

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

/* Unlit smooth strips, a colour, a normal and a position for every vertex. */
static void unlitStrip(int i) {
  const float t = (float)i / kPerStrip;
  glColor3f(0.5f, (float)(i & 7) * 0.125f, 0.25f);
  glNormal3f(0.0f, (float)(i & 3) * 0.25f, 1.0f);
  glVertex3f(-0.9f + 1.8f * t, (i & 1) ? 0.5f : -0.5f, 0.0f);
}

/* One directional light with specular: a unit normal and a position a vertex. */
static void litStrip(int i) {
  const float t = (float)i / kPerStrip;
  const float nx = 0.3f * sinf(9 * t), r = 1.0f / sqrtf(nx * nx + 0.2f * 0.2f + 1.0f);
  glNormal3f(nx * r, 0.2f * r, r);
  glVertex3f(-0.9f + 1.8f * t, (i & 1) ? 0.5f : -0.5f, 0.0f);
}

static void unlitState(void) {
  glDisable(GL_LIGHTING);
  glShadeModel(GL_SMOOTH);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

static void litState(void) {
  const float grey[4] = {0.3f, 0.3f, 0.3f, 1}, dir[4] = {0, 0.3f, 2.5f, 0}, specular[4] = {0.8f, 0.8f, 0.8f, 1};
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(-1, 1, -1, 1, 1, 10);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(0, 0, -2);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, grey);
  glLightfv(GL_LIGHT0, GL_SPECULAR, grey);
  glLightfv(GL_LIGHT0, GL_POSITION, dir);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 24);
  glEnable(GL_LIGHT0);
  glEnable(GL_LIGHTING);
}

static void strips(int n, void (*vertex)(int)) {
  int s, i;
  for (s = 0; s < n; ++s) {
    glBegin(GL_TRIANGLE_STRIP);
    for (i = 0; i < kPerStrip; ++i) vertex(i);
    glEnd();
  }
  glFinish();
}

/* A first short run warms up what either side builds on first use. */
static void measure(const char* name, void (*state)(void), void (*vertex)(int)) {
  double start;
  state();
  strips(kStrips / 10, vertex);
  start = now();
  strips(kStrips, vertex);
  printf("%s: %.0f\n", name, (double)kPerStrip * kStrips / (now() - start));
}

int main(void) {
#ifdef PEER_BENCH_OSMESA
  void* pixels = malloc(kWidth * kHeight * 4);
  OSMesaContext ctx = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, NULL);
  if (!pixels || !ctx || !OSMesaMakeCurrent(ctx, pixels, GL_UNSIGNED_BYTE, kWidth, kHeight)) return 1;
  glEnable(GL_CULL_FACE);
  glCullFace(GL_FRONT_AND_BACK);
#else
  PIXELFORMATDESCRIPTOR want = {0};
  HWND hwnd;
  HDC hdc;
  HGLRC rc;
  SetEnvironmentVariableA("Q7150_BOARD", "discard");
  hwnd = CreateWindowExA(0, "peer", "peer", WS_OVERLAPPEDWINDOW, 0, 0, kWidth, kHeight, NULL, NULL, NULL, NULL);
  hdc = GetDC(hwnd);
  want.nSize = sizeof want;
  want.nVersion = 1;
  want.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  want.iPixelType = PFD_TYPE_RGBA;
  want.cColorBits = 32;
  want.cDepthBits = 24;
  if (!SetPixelFormat(hdc, ChoosePixelFormat(hdc, &want), &want)) return 1;
  rc = wglCreateContext(hdc);
  if (!rc || !wglMakeCurrent(hdc, rc)) return 1;
#endif
  glViewport(0, 0, kWidth, kHeight);
  measure("unlit smooth strip, colour+normal+vertex", unlitState, unlitStrip);
  measure("one directional light, specular", litState, litStrip);
#ifdef PEER_BENCH_OSMESA
  OSMesaDestroyContext(ctx);
  free(pixels);
#else
  wglMakeCurrent(NULL, NULL);
  wglDeleteContext(rc);
  ReleaseDC(hwnd, hdc);
  DestroyWindow(hwnd);
#endif
  return 0;
}
