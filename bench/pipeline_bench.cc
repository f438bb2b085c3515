// Vertices per second through glBegin/glColor/glVertex/glEnd, as an
// application calls them through the OpenGL runtime: triangle strips and
// independent triangles, flat and smooth, and the cases off the core path
// (strips crossing the guard band, back faces culled, user clip planes, fog,
// a sloped polygon offset, a host-stippled line strip). The display driver is
// told to check and discard what it is given, so the driver's own cost is
// measured; the DMA bytes each vertex costs are reported too. With a case name
// and a primitive count it runs only that case, that many times, and prints
// the vertices it sent (tools/bench.sh runs it so under callgrind).
#include <windows.h>
#include <GL/gl.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "display/display_test.h"
#include "bench_dma.h"
#include "oglnt/glescape.h"
#include "program_window.h"

namespace {
// Where the strip's vertices go.
enum Shape {
  ACROSS,    // a band across the window
  CROSSING,  // every tenth vertex far beyond the guard band: 3 triangles in 10 cross it
  TURNING,   // forwards then backwards: half the triangles face away
};

struct Run {
  const char* name;
  GLenum mode;
  GLenum shade;
  Shape shape;
  void (*state)(bool on);  // sets the case's state up, and back
  bool normal;             // a glNormal3f before every vertex too
};

void enable(GLenum cap, bool on) { on ? glEnable(cap) : glDisable(cap); }
void cull(bool on) { enable(GL_CULL_FACE, on); }
void planes(bool on) {
  const GLdouble right[4] = {-1, 0, 0, 0.72}, below[4] = {0, 1, 0, 0.9};
  glClipPlane(GL_CLIP_PLANE0, right);
  glClipPlane(GL_CLIP_PLANE1, below);
  enable(GL_CLIP_PLANE0, on);
  enable(GL_CLIP_PLANE1, on);
}
void fog(bool on) {
  glFogi(GL_FOG_MODE, GL_EXP);
  glFogf(GL_FOG_DENSITY, 0.5f);
  enable(GL_FOG, on);
}
void offset(bool on) {
  glPolygonOffset(1, 1);
  enable(GL_POLYGON_OFFSET_FILL, on);
}
void stipple(bool on) {
  glLineStipple(3, 0x0F0F);
  enable(GL_LINE_STIPPLE, on);
}

void position(Shape shape, int i, int n, float* x, float* y) {
  float t = static_cast<float>(i) / n;
  if (shape == TURNING) {
    const int j = i % 40;
    t = (j < 20 ? j : 40 - j) / 20.0f;
  }
  *x = -0.9f + 1.8f * t;
  *y = (i & 1) ? 0.5f : -0.5f;
  if (shape == CROSSING && i % 10 == 5) *y *= 6;
}

constexpr int kPerPrimitive = 300;  // vertices per glBegin/glEnd

void measure(const Run& run, int primitives) {
  glShadeModel(run.shade);
  if (run.state) run.state(true);
  if (glGetError() != GL_NO_ERROR) {
    std::printf("%-44s skipped: its state is not available\n", run.name);
    if (run.state) run.state(false);
    return;
  }
  glFlush();
  submittedBytes();
  auto start = std::chrono::steady_clock::now();
  for (int p = 0; p < primitives; ++p) {
    glBegin(run.mode);
    for (int i = 0; i < kPerPrimitive; ++i) {
      float x, y;
      position(run.shape, i, kPerPrimitive, &x, &y);
      glColor3f(0.5f, static_cast<float>(i & 7) * 0.125f, 0.25f);
      if (run.normal) glNormal3f(0.0f, static_cast<float>(i & 3) * 0.25f, 1.0f);
      glVertex3f(x, y, 0.0f);
    }
    glEnd();
  }
  glFinish();
  const double seconds = secondsSince(start);
  const double vertices = static_cast<double>(kPerPrimitive) * primitives;
  std::printf("%-44s %12.0f vertices/s %8.2f DMA bytes/vertex\n", run.name, vertices / seconds,
              static_cast<double>(submittedBytes()) / vertices);
  if (run.state) run.state(false);
}
}  // namespace

int main(int argc, char** argv) {
  const char* only = argc > 2 ? argv[1] : nullptr;
  const int primitives = only ? std::atoi(argv[2]) : 20000;
  if (primitives <= 0) return 1;
  SetEnvironmentVariableA("Q7150_BOARD", "discard");
  ProgramWindow window(0, 0, 640, 480, {PFD_DOUBLEBUFFER, PFD_TYPE_RGBA, 32, 0}, "bench");
  if (!window.format) return 1;
  const HDC hdc = window.hdc;
  HGLRC rc = wglCreateContext(hdc);
  if (!rc || !wglMakeCurrent(hdc, rc)) return 1;
  DispTestRecord(TRUE);
  const Run runs[] = {
      {"triangle strip, smooth", GL_TRIANGLE_STRIP, GL_SMOOTH, ACROSS, nullptr},
      {"strip, smooth, colour+normal+vertex", GL_TRIANGLE_STRIP, GL_SMOOTH, ACROSS, nullptr, true},
      {"independent triangles, smooth", GL_TRIANGLES, GL_SMOOTH, ACROSS, nullptr},
      {"triangle strip, flat", GL_TRIANGLE_STRIP, GL_FLAT, ACROSS, nullptr},
      {"independent triangles, flat", GL_TRIANGLES, GL_FLAT, ACROSS, nullptr},
      {"strip, 30% crossing the guard band", GL_TRIANGLE_STRIP, GL_SMOOTH, CROSSING, nullptr},
      {"strip, half back-facing, GL_CULL_FACE", GL_TRIANGLE_STRIP, GL_SMOOTH, TURNING, cull},
      {"strip, two user clip planes", GL_TRIANGLE_STRIP, GL_SMOOTH, ACROSS, planes},
      {"strip, GL_EXP fog", GL_TRIANGLE_STRIP, GL_SMOOTH, ACROSS, fog},
      {"strip, polygon offset factor 1", GL_TRIANGLE_STRIP, GL_SMOOTH, ACROSS, offset},
      {"line strip, host stipple factor 3", GL_LINE_STRIP, GL_SMOOTH, ACROSS, stipple},
  };
  for (const Run& r : runs) {
    if (only && std::strcmp(only, r.name) != 0) continue;
    measure(r, primitives);
    if (only) std::printf("vertices %d\n", kPerPrimitive * primitives);
  }
  DispTestRecord(FALSE);
  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(rc);
  return 0;
}
