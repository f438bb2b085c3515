// Pixels per second of glDrawPixels and glReadPixels for a 512 x 512 image,
// in GL_BGRA_EXT / GL_UNSIGNED_BYTE (the direct path) and in GL_RGB /
// GL_FLOAT (the general path), through the OpenGL runtime and the board model.
#include <windows.h>
#include <GL/gl.h>
#include "program_window.h"
#include <chrono>
#include <cstdio>
#include <vector>

namespace {
constexpr int kSide = 512, kRepeats = 20;

template <class Fn>
void measure(const char* name, Fn fn) {
  fn();  // the first call sizes the scratch blocks
  glFinish();
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRepeats; ++i) fn();
  glFinish();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%-36s %14.0f pixels/s\n", name, double(kSide) * kSide * kRepeats / seconds);
}
}  // namespace

int main() {
  ProgramWindow window(0, 0, 640, 640, {PFD_DOUBLEBUFFER, PFD_TYPE_RGBA, 32, 0}, "bench");
  if (!window.format) return 1;
  HGLRC rc = wglCreateContext(window.hdc);
  if (!rc || !wglMakeCurrent(window.hdc, rc)) return 1;
  glRasterPos2f(-1, -1);  // window (0, 0)
  if (glGetError() != GL_NO_ERROR) glBitmap(0, 0, 0, 0, -320, -320, nullptr);  // from the default, the centre
  std::vector<unsigned char> bgra(size_t(kSide) * kSide * 4);
  std::vector<float> rgb(size_t(kSide) * kSide * 3);
  for (size_t i = 0; i < bgra.size(); ++i) bgra[i] = static_cast<unsigned char>(i * 7);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<float>(i % 251) / 250.0f;
  measure("glDrawPixels GL_BGRA_EXT/UNSIGNED_BYTE", [&] {
    glDrawPixels(kSide, kSide, GL_BGRA_EXT, GL_UNSIGNED_BYTE, bgra.data());
  });
  measure("glDrawPixels GL_RGB/FLOAT", [&] { glDrawPixels(kSide, kSide, GL_RGB, GL_FLOAT, rgb.data()); });
  measure("glReadPixels GL_BGRA_EXT/UNSIGNED_BYTE", [&] {
    glReadPixels(0, 0, kSide, kSide, GL_BGRA_EXT, GL_UNSIGNED_BYTE, bgra.data());
  });
  measure("glReadPixels GL_RGB/FLOAT", [&] { glReadPixels(0, 0, kSide, kSide, GL_RGB, GL_FLOAT, rgb.data()); });
  const GLenum error = glGetError();
  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(rc);
  return error == GL_NO_ERROR ? 0 : 2;
}
