// Vertices per second through glBegin/glColor/glVertex/glEnd, as an
// application calls them through the OpenGL runtime, for triangle strips and
// independent triangles, flat and smooth. The display driver is told to
// check and discard what it is given, so the driver's own cost is measured;
// the DMA bytes each vertex costs are reported too. With a case name and a
// primitive count it runs only that case, that many times, and prints the
// vertices it sent (tools/bench.sh runs it so under callgrind).
#include <windows.h>
#include <GL/gl.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "display/display_test.h"
#include "oglnt/glescape.h"
#include "program_window.h"

namespace {
struct Run {
  const char* name;
  GLenum mode;
  GLenum shade;
};

// DMA bytes the display driver was handed since the last call.
uint64_t submittedBytes() {
  uint64_t total = 0;
  for (const DispRequest& r : DispTestTakeRequests()) {
    if (r.subCommand != OGLCMD_FLUSH_DMA || r.in.size() < sizeof(UrpFlushDmaRequest)) continue;
    total += reinterpret_cast<const UrpFlushDmaRequest*>(r.in.data())->bytes;
  }
  return total;
}

constexpr int kPerPrimitive = 300;  // vertices per glBegin/glEnd

void measure(const Run& run, int primitives) {
  glShadeModel(run.shade);
  if (glGetError() != GL_NO_ERROR && run.shade != GL_SMOOTH) {  // smooth is the default
    std::printf("%-30s skipped: glShadeModel is not available\n", run.name);
    return;
  }
  glFlush();
  submittedBytes();
  auto start = std::chrono::steady_clock::now();
  for (int p = 0; p < primitives; ++p) {
    glBegin(run.mode);
    for (int i = 0; i < kPerPrimitive; ++i) {
      const float x = -0.9f + 1.8f * static_cast<float>(i) / kPerPrimitive, y = (i & 1) ? 0.5f : -0.5f;
      glColor3f(0.5f, static_cast<float>(i & 7) * 0.125f, 0.25f);
      glVertex3f(x, y, 0.0f);
    }
    glEnd();
  }
  glFinish();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double vertices = static_cast<double>(kPerPrimitive) * primitives;
  std::printf("%-30s %12.0f vertices/s %8.2f DMA bytes/vertex\n", run.name, vertices / seconds,
              static_cast<double>(submittedBytes()) / vertices);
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
      {"triangle strip, smooth", GL_TRIANGLE_STRIP, GL_SMOOTH},
      {"independent triangles, smooth", GL_TRIANGLES, GL_SMOOTH},
      {"triangle strip, flat", GL_TRIANGLE_STRIP, GL_FLAT},
      {"independent triangles, flat", GL_TRIANGLES, GL_FLAT},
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
