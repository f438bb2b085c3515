/* Immediate-mode vertices per second of one small OpenGL 1.1 program, built
 * twice: against the OpenGL runtime of this tree (PEER_BENCH_OSMESA undefined,
 * the display driver discarding what it is given) and against an independent
 * implementation through its off-screen interface (PEER_BENCH_OSMESA defined,
 * every face culled so that it does not rasterize either). Both builds draw the
 * same strips with the same calls from the same tables; tools/bench.sh runs
 * both in turn and prints the ratio of their bests. Output: one line per
 * case, "<case>: <vertices/s>" (the best of the timed runs). */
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

enum { kWidth = 640, kHeight = 480, kPerStrip = 300, kStrips = 2000, kRepetitions = 7 };

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

/* What each vertex of a strip is given, computed once before any timing, so
 * that the loop costs both sides the same few instructions beside the calls. */
static float colors[kPerStrip][3], normals[kPerStrip][3], unitNormals[kPerStrip][3], positions[kPerStrip][3];

static void fillTables(void) {
  int i;
  for (i = 0; i < kPerStrip; ++i) {
    const float t = (float)i / kPerStrip;
    const float nx = 0.3f * sinf(9 * t), r = 1.0f / sqrtf(nx * nx + 0.2f * 0.2f + 1.0f);
    colors[i][0] = 0.5f, colors[i][1] = (float)(i & 7) * 0.125f, colors[i][2] = 0.25f;
    normals[i][0] = 0.0f, normals[i][1] = (float)(i & 3) * 0.25f, normals[i][2] = 1.0f;
    unitNormals[i][0] = nx * r, unitNormals[i][1] = 0.2f * r, unitNormals[i][2] = r;
    positions[i][0] = -0.9f + 1.8f * t, positions[i][1] = (i & 1) ? 0.5f : -0.5f, positions[i][2] = 0.0f;
  }
}

/* Unlit smooth strips, a colour, a normal and a position for every vertex. */
static void unlitStrip(void) {
  int i;
  for (i = 0; i < kPerStrip; ++i) {
    glColor3f(colors[i][0], colors[i][1], colors[i][2]);
    glNormal3f(normals[i][0], normals[i][1], normals[i][2]);
    glVertex3f(positions[i][0], positions[i][1], positions[i][2]);
  }
}

/* One directional light with specular: a unit normal and a position a vertex. */
static void litStrip(void) {
  int i;
  for (i = 0; i < kPerStrip; ++i) {
    glNormal3f(unitNormals[i][0], unitNormals[i][1], unitNormals[i][2]);
    glVertex3f(positions[i][0], positions[i][1], positions[i][2]);
  }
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

static void strips(int n, void (*strip)(void)) {
  int s;
  for (s = 0; s < n; ++s) {
    glBegin(GL_TRIANGLE_STRIP);
    strip();
    glEnd();
  }
  glFinish();
}

/* A first short run warms up what either side builds on first use; then the
 * best of several timed runs, as the machine may be busy with other work. */
static void measure(const char* name, void (*state)(void), void (*strip)(void)) {
  double best = 0;
  int r;
  state();
  strips(kStrips / 10, strip);
  for (r = 0; r < kRepetitions; ++r) {
    const double start = now();
    double rate;
    strips(kStrips, strip);
    rate = (double)kPerStrip * kStrips / (now() - start);
    if (rate > best) best = rate;
  }
  printf("%s: %.0f\n", name, best);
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
  fillTables();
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
