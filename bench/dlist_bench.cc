// Display-list playback against immediate mode on one scene (lit, smooth
// triangle strips and independent triangles), as an application calls it
// through the OpenGL runtime: immediate mode, the list as the optimizer left
// it, and the list as compiled (a context optimizes only its first 1001
// lists, so the unoptimized list is compiled after 1001 others), on the
// static first context and on a second context. The display driver is told
// to check and discard what it is given, so the driver's own cost is
// measured; the DMA bytes each vertex costs are reported too.
#include <windows.h>
#include <GL/gl.h>
#include <chrono>
#include <cstdio>
#include "display/display_test.h"
#include "bench_dma.h"
#include "program_window.h"
#include "oglnt/glescape.h"

namespace {
constexpr int kStrips = 40, kStripVertices = 100;  // per frame
constexpr int kTriangles = 1300;                    // independent, per frame
constexpr int kFrames = 150;
constexpr double kVerticesPerFrame = kStrips * kStripVertices + 3.0 * kTriangles;

void vertex(float x, float y, float z) {
  glNormal3f(0.3f * x, 0.3f * y, 0.9f);
  glColor3f(0.5f + 0.4f * x, 0.5f + 0.4f * y, 0.5f);
  glVertex3f(x, y, z);
}

void scene() {
  for (int s = 0; s < kStrips; ++s) {
    const float y = -0.95f + 1.9f * s / kStrips;
    glBegin(GL_TRIANGLE_STRIP);
    for (int i = 0; i < kStripVertices; ++i) vertex(-0.95f + 1.9f * (i / 2) / (kStripVertices / 2), y + (i & 1 ? 0.04f : 0), 0);
    glEnd();
  }
  glBegin(GL_TRIANGLES);
  for (int t = 0; t < kTriangles; ++t) {
    const float x = -0.9f + 1.8f * (t % 50) / 50, y = -0.9f + 1.8f * (t / 50) / 26;
    vertex(x, y, 0.1f), vertex(x + 0.03f, y, 0.1f), vertex(x, y + 0.03f, 0.1f);
  }
  glEnd();
}

struct Result {
  double verticesPerSecond, bytesPerVertex;
};

template <class F>
Result measure(F&& frame) {
  const double seconds = timeFrames(kFrames, frame);
  const double vertices = kVerticesPerFrame * kFrames;
  return Result{vertices / seconds, static_cast<double>(submittedBytes()) / vertices};
}

void report(const char* context, const char* what, const Result& r, double immediate) {
  std::printf("%-22s %-26s %12.0f vertices/s %6.2fx immediate %8.2f DMA bytes/vertex\n", context, what,
              r.verticesPerSecond, r.verticesPerSecond / immediate, r.bytesPerVertex);
}

void run(const char* context) {
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  glEnable(GL_COLOR_MATERIAL);
  if (glGetError() != GL_NO_ERROR) std::printf("%-22s lighting is not available: unlit\n", context);
  glShadeModel(GL_SMOOTH);
  const GLuint optimized = glGenLists(1);
  glNewList(optimized, GL_COMPILE);
  scene();
  glEndList();
  // The optimizer stops after the first 1001 lists a context ends.
  const GLuint filler = glGenLists(1001);
  for (GLuint n = 0; n < 1001; ++n) glNewList(filler + n, GL_COMPILE), glEndList();
  const GLuint compiled = glGenLists(1);
  glNewList(compiled, GL_COMPILE);
  scene();
  glEndList();
  const Result immediate = measure(scene);
  report(context, "immediate mode", immediate, immediate.verticesPerSecond);
  report(context, "list, optimized", measure([&] { glCallList(optimized); }), immediate.verticesPerSecond);
  report(context, "list, as compiled", measure([&] { glCallList(compiled); }), immediate.verticesPerSecond);
  glDeleteLists(filler, 1001);
  glDeleteLists(optimized, 1), glDeleteLists(compiled, 1);
  if (glGetError() != GL_NO_ERROR) std::printf("%-22s a GL error was recorded\n", context);
}
}  // namespace

int main() {
  SetEnvironmentVariableA("Q7150_BOARD", "discard");
  const ProgramWindow window(0, 0, 640, 480, kBenchFormat, "bench");
  if (!window.format) return 1;
  const HDC hdc = window.hdc;
  // The first context is the static one; the second is allocated.
  HGLRC first = wglCreateContext(hdc);
  HGLRC second = wglCreateContext(hdc);
  if (!first || !second) return 1;
  DispTestRecord(TRUE);
  if (!wglMakeCurrent(hdc, first)) return 1;
  run("first (static) context");
  if (!wglMakeCurrent(hdc, second)) return 1;
  run("second context");
  DispTestRecord(FALSE);
  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(second);
  wglDeleteContext(first);
  return 0;
}
