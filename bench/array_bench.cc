// Vertex arrays against immediate mode on the same triangle strips, as an
// application calls them through the OpenGL runtime: glDrawArrays and
// glDrawElements (unsigned short indices) with float normals and vertices
// (the all-float engine) and with unsigned-byte colours added (the generic
// engine), unlit and with one light; the same strips from a display list on
// the static first context and on a second context; and glAccum(GL_ACCUM)
// over a 1024 x 768 window. The display driver checks and discards what it is
// given, so the driver's own cost is measured; DMA bytes per vertex are
// reported too.
#include <windows.h>
#include <GL/gl.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>
#include "bench_dma.h"
#include "frustum_view.h"
#include "program_window.h"
#include "display/display_test.h"

namespace {
constexpr int kStrips = 40, kStripVertices = 200, kFrames = 100;
constexpr double kVertices = double{kStrips} * kStripVertices * kFrames;

struct Arrays {
  std::vector<float> positions, normals;
  std::vector<unsigned char> colors;
  std::vector<GLushort> indices;
};

Arrays makeArrays() {
  Arrays a;
  for (int s = 0; s < kStrips; ++s)
    for (int i = 0; i < kStripVertices; ++i) {
      const float x = -0.95f + 1.9f * static_cast<float>(i / 2) / (kStripVertices / 2);
      const float y = -0.95f + 1.9f * static_cast<float>(s) / kStrips + ((i & 1) ? 0.04f : 0.0f);
      a.positions.insert(a.positions.end(), {x, y, 0});
      a.normals.insert(a.normals.end(), {0.3f * x, 0.3f * y, 0.9f});
      a.colors.insert(a.colors.end(), {static_cast<unsigned char>(128 + 100 * x), static_cast<unsigned char>(128 + 100 * y), 128, 255});
    }
  for (int i = 0; i < kStripVertices; ++i) a.indices.push_back(static_cast<GLushort>(i));
  return a;
}

template <class F>
double seconds(F&& frame) {
  return timeFrames(kFrames, frame);
}

void report(const char* context, const char* what, double s, double immediate) {
  const double rate = kVertices / s;
  std::printf("%-22s %-50s %12.0f vertices/s %6.2fx immediate %8.2f DMA bytes/vertex\n", context, what, rate,
              immediate > 0 ? rate / immediate : 1.0, static_cast<double>(submittedBytes()) / kVertices);
}

void immediate(const Arrays& a, bool colours) {
  for (int s = 0; s < kStrips; ++s) {
    glBegin(GL_TRIANGLE_STRIP);
    for (int i = 0; i < kStripVertices; ++i) {
      const size_t k = static_cast<size_t>(s) * kStripVertices + i;
      if (colours) glColor4ubv(&a.colors[4 * k]);
      glNormal3fv(&a.normals[3 * k]);
      glVertex3fv(&a.positions[3 * k]);
    }
    glEnd();
  }
}

void arrays(const Arrays& a, bool colours, bool elements) {
  for (int s = 0; s < kStrips; ++s) {
    const size_t first = static_cast<size_t>(s) * kStripVertices;
    glVertexPointer(3, GL_FLOAT, 0, &a.positions[3 * first]);
    glNormalPointer(GL_FLOAT, 0, &a.normals[3 * first]);
    if (colours) glColorPointer(4, GL_UNSIGNED_BYTE, 0, &a.colors[4 * first]);
    if (elements) glDrawElements(GL_TRIANGLE_STRIP, kStripVertices, GL_UNSIGNED_SHORT, a.indices.data());
    else glDrawArrays(GL_TRIANGLE_STRIP, 0, kStripVertices);
  }
}

// A perspective view of the strips at z = -2, all inside the window: the
// static context's fast paths and list runs apply.
void run(const char* context, const Arrays& a) {
  setFrustumView({-1, 1, -1, 1, 1, 10, 0, 0, -2});
  glEnable(GL_COLOR_MATERIAL);
  for (bool lit : {false, true}) {
    lit ? glEnable(GL_LIGHTING) : glDisable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    for (bool colours : {false, true}) {
      char what[80];
      const char* kind = colours ? "ub colours, normals (generic)" : "normals (all-float)";
      const double im = kVertices / seconds([&] { immediate(a, colours); });
      std::snprintf(what, sizeof what, "%s, immediate, %s", lit ? "lit" : "unlit", kind);
      report(context, what, kVertices / im, 0);
      glEnableClientState(GL_VERTEX_ARRAY);
      glEnableClientState(GL_NORMAL_ARRAY);
      if (colours) glEnableClientState(GL_COLOR_ARRAY);
      for (bool elements : {false, true}) {
        const double s = seconds([&] { arrays(a, colours, elements); });
        std::snprintf(what, sizeof what, "%s, %s, %s", lit ? "lit" : "unlit", elements ? "DrawElements" : "DrawArrays",
                      kind);
        report(context, what, s, im);
      }
      glDisableClientState(GL_COLOR_ARRAY);
      glDisableClientState(GL_NORMAL_ARRAY);
      glDisableClientState(GL_VERTEX_ARRAY);
      const GLuint list = glGenLists(1);
      glNewList(list, GL_COMPILE);
      immediate(a, colours);
      glEndList();
      const double s = seconds([&] { glCallList(list); });
      std::snprintf(what, sizeof what, "%s, display list, %s", lit ? "lit" : "unlit", kind);
      report(context, what, s, im);
      glDeleteLists(list, 1);
    }
  }
  glDisable(GL_LIGHTING);
  if (glGetError() != GL_NO_ERROR) std::printf("%-22s a GL error was recorded\n", context);
}

// glAccum(GL_ACCUM) over the whole window: pixels per second.
void accumulate(HDC hdc) {
  HGLRC rc = wglCreateContext(hdc);
  if (!rc || !wglMakeCurrent(hdc, rc)) return;
  glClearAccum(0, 0, 0, 0);
  glClear(GL_ACCUM_BUFFER_BIT);
  constexpr int kPasses = 10;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kPasses; ++i) glAccum(GL_ACCUM, 0.1f);
  glFinish();
  const double s = secondsSince(start);
  if (glGetError() != GL_NO_ERROR) std::printf("glAccum: a GL error was recorded\n");
  std::printf("%-22s %-50s %12.0f pixels/s\n", "accumulation", "glAccum(GL_ACCUM) over 1024 x 768",
              1024.0 * 768.0 * kPasses / s);
  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(rc);
}

// Both engines and list playback on the static first context and on an allocated one.
int arrays() {
  const ProgramWindow window(0, 0, 640, 480, kBenchFormat, "bench");
  if (!window.format) return 1;
  const HDC hdc = window.hdc;
  // The first context is the static one; the second is allocated.
  HGLRC first = wglCreateContext(hdc);
  HGLRC second = wglCreateContext(hdc);
  if (!first || !second) return 1;
  const Arrays a = makeArrays();
  DispTestRecord(TRUE);
  if (!wglMakeCurrent(hdc, first)) return 1;
  run("first (static) context", a);
  if (!wglMakeCurrent(hdc, second)) return 1;
  run("second context", a);
  DispTestRecord(FALSE);
  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(second);
  wglDeleteContext(first);
  return 0;
}
}  // namespace

int main() {
  SetEnvironmentVariableA("Q7150_BOARD", "discard");
  if (arrays()) return 1;
  ProgramWindowFormat withAccum = kBenchFormat;
  withAccum.accumBits = 64;
  const ProgramWindow big(0, 0, 1024, 768, withAccum, "bench");
  if (big.format) accumulate(big.hdc);
  return 0;
}
