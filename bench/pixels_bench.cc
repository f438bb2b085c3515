// Pixels per second of glDrawPixels and glReadPixels for a 512 x 512 image,
// in GL_BGRA_EXT / GL_UNSIGNED_BYTE (the direct path) and in GL_RGB /
// GL_FLOAT (the general path), of whole-window reads in the common byte
// formats, and the rate of selection passes, through the OpenGL runtime and
// the board model.
// With a case name and a count, runs that case's body so many times after
// one untimed call and prints the units done ("units N"), for instruction
// counts: two runs of different counts, the difference over the difference.
#include <windows.h>
#include <GL/gl.h>
#include "program_window.h"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace {
constexpr int kSide = 512, kRepeats = 20;
constexpr int kWidth = 640, kHeight = 640;  // the window
constexpr int kNames = 100;                 // quads of a selection pass

struct Case {
  const char* name;
  const char* unit;
  double units;  // a body's
  std::function<void()> body;
};

void measure(const Case& c) {
  c.body();  // the first call sizes the scratch blocks
  glFinish();
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRepeats; ++i) c.body();
  glFinish();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%-48s %14.0f %s/s\n", c.name, c.units * kRepeats / seconds, c.unit);
}

GLuint selectBuffer[4 * kNames + 64];

// 100 named 5 x 5 quads in selection mode, then the hits.
void selectionPass() {
  glSelectBuffer(sizeof selectBuffer / sizeof selectBuffer[0], selectBuffer);
  glRenderMode(GL_SELECT);
  glInitNames();
  glPushName(0);
  for (int i = 0; i < kNames; ++i) {
    const float x = float(i % 10) * 0.2f - 0.95f, y = float(i / 10) * 0.2f - 0.95f;
    glLoadName(i);
    glBegin(GL_QUADS);
    glVertex2f(x, y), glVertex2f(x + 0.01f, y), glVertex2f(x + 0.01f, y + 0.01f), glVertex2f(x, y + 0.01f);
    glEnd();
  }
  if (glRenderMode(GL_RENDER) != kNames) std::fprintf(stderr, "selection: wrong hit count\n");
}
}  // namespace

int main(int argc, char** argv) {
  ProgramWindow window(0, 0, kWidth, kHeight, {PFD_DOUBLEBUFFER, PFD_TYPE_RGBA, 32, 0}, "bench");
  if (!window.format) return 1;
  HGLRC rc = wglCreateContext(window.hdc);
  if (!rc || !wglMakeCurrent(window.hdc, rc)) return 1;
  glRasterPos2f(-1, -1);  // window (0, 0)
  if (glGetError() != GL_NO_ERROR) glBitmap(0, 0, 0, 0, -320, -320, nullptr);  // from the default, the centre
  std::vector<unsigned char> bgra(size_t(kSide) * kSide * 4);
  std::vector<float> rgb(size_t(kSide) * kSide * 3);
  std::vector<unsigned char> frame(size_t(kWidth) * kHeight * 4);
  for (size_t i = 0; i < bgra.size(); ++i) bgra[i] = static_cast<unsigned char>(i * 7);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<float>(i % 251) / 250.0f;
  const double side = double(kSide) * kSide, whole = double(kWidth) * kHeight;
  const auto readWhole = [&](GLenum format) {
    return [&frame, format] { glReadPixels(0, 0, kWidth, kHeight, format, GL_UNSIGNED_BYTE, frame.data()); };
  };
  const Case cases[] = {
      {"glDrawPixels GL_BGRA_EXT/UNSIGNED_BYTE", "pixels", side,
       [&] { glDrawPixels(kSide, kSide, GL_BGRA_EXT, GL_UNSIGNED_BYTE, bgra.data()); }},
      {"glDrawPixels GL_RGB/FLOAT", "pixels", side, [&] { glDrawPixels(kSide, kSide, GL_RGB, GL_FLOAT, rgb.data()); }},
      {"glReadPixels GL_BGRA_EXT/UNSIGNED_BYTE", "pixels", side,
       [&] { glReadPixels(0, 0, kSide, kSide, GL_BGRA_EXT, GL_UNSIGNED_BYTE, bgra.data()); }},
      {"glReadPixels GL_RGB/FLOAT", "pixels", side,
       [&] { glReadPixels(0, 0, kSide, kSide, GL_RGB, GL_FLOAT, rgb.data()); }},
      {"glReadPixels window GL_RGBA/UNSIGNED_BYTE", "pixels", whole, readWhole(GL_RGBA)},
      {"glReadPixels window GL_RGB/UNSIGNED_BYTE", "pixels", whole, readWhole(GL_RGB)},
      {"glReadPixels window GL_LUMINANCE/UNSIGNED_BYTE", "pixels", whole, readWhole(GL_LUMINANCE)},
      {"glReadPixels 32x32 GL_RGBA/UNSIGNED_BYTE", "pixels", 32 * 32,
       [&] { glReadPixels(0, 0, 32, 32, GL_RGBA, GL_UNSIGNED_BYTE, frame.data()); }},
      {"selection pass, 100 named quads", "passes", 1, selectionPass},
      {"glRenderMode to GL_SELECT and back", "switches", 2, [] {
         glSelectBuffer(sizeof selectBuffer / sizeof selectBuffer[0], selectBuffer);
         glRenderMode(GL_SELECT);
         glRenderMode(GL_RENDER);
       }},
  };
  if (argc > 2) {
    const int count = std::atoi(argv[2]);
    for (const Case& c : cases) {
      if (std::strcmp(c.name, argv[1]) != 0) continue;
      c.body();
      for (int i = 0; i < count; ++i) c.body();
      glFinish();
      std::printf("units %.0f\n", c.units * count);
    }
  } else {
    for (const Case& c : cases) measure(c);
  }
  const GLenum error = glGetError();
  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(rc);
  return error == GL_NO_ERROR ? 0 : 2;
}
