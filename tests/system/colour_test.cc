// Byte colours reach the frame as they were given: glColor3ub(r, g, b) on an
// unlit, untextured, unblended fill leaves exactly r, g, b in the frame for
// every byte value, on the board and on the software path (the stencil test
// puts drawing there).
#include <gtest/gtest.h>
#include <windows.h>
#include <GL/gl.h>
#include <cmath>
#include <cstring>
#include <string>
#include "window.h"

namespace {
constexpr int kWidth = Window::kWidth, kHeight = Window::kHeight;

TEST(Colour, EveryByteValueComesBackAsItself) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  glStencilFunc(GL_ALWAYS, 0, 0xFF);
  for (bool software : {false, true}) {
    SCOPED_TRACE(software ? "software" : "board");
    software ? glEnable(GL_STENCIL_TEST) : glDisable(GL_STENCIL_TEST);
    glClear(GL_COLOR_BUFFER_BIT);
    // Column v of rows 10..13: the colour (v, 255 - v, v ^ 0x5A).
    glBegin(GL_QUADS);
    for (int v = 0; v < 256; ++v) {
      glColor3ub(static_cast<GLubyte>(v), static_cast<GLubyte>(255 - v), static_cast<GLubyte>(v ^ 0x5A));
      glVertex2i(v, 10), glVertex2i(v + 1, 10), glVertex2i(v + 1, 14), glVertex2i(v, 14);
    }
    glEnd();
    SwapBuffers(w.hdc);
    int wrong = 0;
    for (int v = 0; v < 256; ++v) {
      const uint32_t want = static_cast<uint32_t>(v) << 16 | static_cast<uint32_t>(255 - v) << 8 | (v ^ 0x5A);
      const uint32_t got = PixelWindow::front(v, 12);
      if (got != want && ++wrong <= 5) ADD_FAILURE() << "value " << v << ": 0x" << std::hex << got << ", want 0x" << want;
    }
    EXPECT_EQ(wrong, 0);
  }
}
// Whether a byte is the one OpenGL's conversion gives a float component: the
// nearest (either one of a tie, within float rounding).
bool nearestByte(uint32_t got, float c) { return std::fabs(got - double(c) * 255.0) <= 0.5 + 1e-4; }

// Float colours become the nearest bytes: in clears (alpha too, where the
// format keeps it) and in flat and smooth fills of one colour, on the board and
// on the software path, one after the other in one context.
TEST(Colour, FloatColoursBecomeTheNearestBytes) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  const float values[] = {0.1f, 0.75f, 0.25f, 0.5f, 0.125f, 0.9f, 1 / 3.0f, 0.002f, 0.998f, 0.6f, 0.7f, 0.3f};
  const int n = static_cast<int>(std::size(values));
  GLint alphaBits = 0;
  glGetIntegerv(GL_ALPHA_BITS, &alphaBits);
  glStencilFunc(GL_ALWAYS, 0, 0xFF);
  for (const float v : values) {
    glClearColor(v, v / 2, 1 - v, v / 4);
    glClear(GL_COLOR_BUFFER_BIT);
    GLubyte px[4];
    glReadPixels(5, 5, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    EXPECT_TRUE(nearestByte(px[0], v)) << "clear red " << v << ": " << int(px[0]);
    EXPECT_TRUE(nearestByte(px[1], v / 2)) << "clear green " << v / 2 << ": " << int(px[1]);
    EXPECT_TRUE(nearestByte(px[2], 1 - v)) << "clear blue " << 1 - v << ": " << int(px[2]);
    if (alphaBits >= 8) {
      EXPECT_TRUE(nearestByte(px[3], v / 4)) << "clear alpha " << v / 4 << ": " << int(px[3]);
    }
  }
  glClearColor(0, 0, 0, 1);
  for (bool software : {false, true})
    for (GLenum shade : {GL_FLAT, GL_SMOOTH}) {
      SCOPED_TRACE(std::string(software ? "software, " : "board, ") + (shade == GL_FLAT ? "flat" : "smooth"));
      software ? glEnable(GL_STENCIL_TEST) : glDisable(GL_STENCIL_TEST);
      glShadeModel(shade);
      glClear(GL_COLOR_BUFFER_BIT);
      for (int i = 0; i < n; ++i) {
        glColor3f(values[i], values[i] / 2, 1 - values[i]);
        glRecti(4 * i, 10, 4 * i + 4, 14);
      }
      SwapBuffers(w.hdc);
      for (int i = 0; i < n; ++i) {
        const float v = values[i];
        const uint32_t got = PixelWindow::front(4 * i + 2, 12);
        EXPECT_TRUE(nearestByte(got >> 16, v) && nearestByte(got >> 8 & 0xFF, v / 2) && nearestByte(got & 0xFF, 1 - v))
            << "value " << v << ": 0x" << std::hex << got;
      }
    }
  glDisable(GL_STENCIL_TEST);
  glShadeModel(GL_SMOOTH);
}

// glReadPixels of a colour in every integer type gives the nearest value of
// its byte / 255 in the type (OpenGL's conversion of a component to an
// integer): white the type's largest, black 0.
TEST(Colour, ReadPixelsGivesTheNearestValueOfEachType) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  const struct Case {
    GLenum type;
    double largest;  // 2^n - 1 of an unsigned type, (2^n - 1) / 2 rounded down of a signed one
    bool isSigned;
    int size;
  } cases[] = {{GL_UNSIGNED_BYTE, 255, false, 1},       {GL_BYTE, 127, true, 1},
               {GL_UNSIGNED_SHORT, 65535, false, 2},    {GL_SHORT, 32767, true, 2},
               {GL_UNSIGNED_INT, 4294967295.0, false, 4}, {GL_INT, 2147483647.0, true, 4}};
  for (const uint32_t byte : {255u, 0u, 128u, 51u}) {
    const float c = byte / 255.0f;
    glClearColor(c, c, c, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    for (const Case& k : cases) {
      uint8_t raw[16] = {};
      glReadPixels(7, 7, 1, 1, GL_RGB, k.type, raw);
      // OpenGL's c (2^n - 1) for unsigned types, ((2^n - 1) c - 1) / 2 for
      // signed ones; a tie may go either way.
      const double exact = k.isSigned ? ((2 * k.largest + 1) * byte / 255.0 - 1) / 2 : k.largest * byte / 255.0;
      for (int ch = 0; ch < 3; ++ch) {
        double got = 0;
        if (k.size == 1) got = k.isSigned ? double(int8_t(raw[ch])) : double(raw[ch]);
        if (k.size == 2) {
          uint16_t u;
          std::memcpy(&u, raw + 2 * ch, 2);
          got = k.isSigned ? double(int16_t(u)) : double(u);
        }
        if (k.size == 4) {
          uint32_t u;
          std::memcpy(&u, raw + 4 * ch, 4);
          got = k.isSigned ? double(int32_t(u)) : double(u);
        }
        EXPECT_LE(std::fabs(got - exact), 0.5 + 1e-9) << "type 0x" << std::hex << k.type << std::dec << ", byte " << byte
                                                      << ": " << got << " for " << exact;
      }
    }
  }
  glClearColor(0, 0, 0, 1);
}
}  // namespace
