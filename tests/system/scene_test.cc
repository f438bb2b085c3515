// A scene as a program draws it: clear, depth test, blending, scissor and a
// colour mask through the runtime; the board's front buffer after the swap
// shows each of them.
#include <unistd.h>
#include <gtest/gtest.h>
#include <windows.h>
#include <GL/gl.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include "board/board.h"
#include "board/board_test.h"
#include "png_read.h"
#include "window.h"

namespace {
void rect(float x0, float y0, float x1, float y1, float z, float r, float g, float b, float a) {
  glBegin(GL_QUADS);
  glColor4f(r, g, b, a);
  glVertex3f(x0, y0, z), glVertex3f(x1, y0, z), glVertex3f(x1, y1, z), glVertex3f(x0, y1, z);
  glEnd();
}

bool near(uint32_t got, uint32_t want) {
  for (int s = 0; s < 32; s += 8)
    if (std::abs(int((got >> s) & 0xFF) - int((want >> s) & 0xFF)) > 2) return false;
  return true;
}

TEST(Scene, DepthBlendingScissorAndMasksShowInTheFrame) {
  CurrentWindow w(0);  // 320 x 240 at (0, 40)
  ASSERT_TRUE(w.current());
  // Screen pixel of normalised device coordinates.
  const auto pixel = [](float x, float y) {
    return BoardTestPixel(BOARD_PLANE_FRONT, static_cast<int>((x + 1) * 160), static_cast<int>(40 + (1 - y) * 120));
  };
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  rect(-1, -1, 0, 1, -0.5f, 1, 0, 0, 1);  // red, near, the left half
  rect(-1, -1, 1, 1, 0.5f, 0, 1, 0, 1);   // green, far, everything
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  rect(-1, -0.3f, 1, -0.1f, -0.9f, 1, 1, 1, 0.5f);  // white at half alpha over a band
  glDisable(GL_BLEND);
  glEnable(GL_SCISSOR_TEST);
  glScissor(160, 0, 160, 60);  // the right half of the bottom quarter
  rect(-1, -1, 1, 1, -0.95f, 1, 1, 0, 1);
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_FALSE, GL_FALSE, GL_FALSE);
  rect(0.2f, 0.6f, 0.6f, 0.9f, -0.95f, 1, 1, 1, 1);  // only red reaches the green
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  SwapBuffers(w.hdc);

  EXPECT_EQ(pixel(-0.5f, 0.5f), 0xFFFF0000u);  // red in front of green
  EXPECT_EQ(pixel(0.5f, 0.5f), 0xFF00FF00u);
  EXPECT_PRED2(near, pixel(-0.5f, -0.2f), 0xBFFF8080u);  // half white over red
  EXPECT_PRED2(near, pixel(0.5f, -0.2f), 0xBF80FF80u);   // half white over green
  EXPECT_EQ(pixel(0.5f, -0.8f), 0xFFFFFF00u);            // inside the scissor
  EXPECT_EQ(pixel(-0.5f, -0.8f), 0xFFFF0000u);           // outside it
  EXPECT_EQ(pixel(0.4f, 0.75f), 0xFFFFFF00u);            // green with red written
}
// A single-buffered program draws into the front buffer and calls SwapBuffers
// as most programs do: the swap changes no pixel, and the frame output shows
// the picture.
TEST(Scene, SingleBufferedProgramShowsItsPictureAtSwap) {
  const std::string path = ::testing::TempDir() + "q7150_single_buffered_" + std::to_string(getpid()) + ".png";
  std::remove(path.c_str());
  setenv("Q7150_FRAME", path.c_str(), 1);  // as the program's environment would set it
  BoardSetOutputs(nullptr, path.c_str());
  Window w(0, 0);
  PIXELFORMATDESCRIPTOR pfd{};
  DescribePixelFormat(w.hdc, GetPixelFormat(w.hdc), sizeof pfd, &pfd);
  ASSERT_FALSE(pfd.dwFlags & PFD_DOUBLEBUFFER);
  HGLRC rc = wglCreateContext(w.hdc);
  ASSERT_TRUE(wglMakeCurrent(w.hdc, rc));
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  rect(-1, -1, 0, 1, 0, 1, 0, 0, 1);  // red, the left half
  EXPECT_TRUE(SwapBuffers(w.hdc));
  EXPECT_EQ(BoardTestPixel(BOARD_PLANE_FRONT, 80, 160), 0xFFFF0000u);
  EXPECT_EQ(BoardTestPixel(BOARD_PLANE_FRONT, 240, 160), 0xFF0000FFu);
  int width = 0, height = 0, channels = 0;
  unsigned char* png = stbi_load(path.c_str(), &width, &height, &channels, 3);
  ASSERT_NE(png, nullptr);
  const auto at = [&](int x, int y) {
    const unsigned char* p = png + 3 * (static_cast<size_t>(y) * width + x);
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  };
  EXPECT_EQ(at(80, 160), 0xFF0000u);
  EXPECT_EQ(at(240, 160), 0x0000FFu);
  stbi_image_free(png);
  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(rc);
  BoardSetOutputs(nullptr, nullptr);
  unsetenv("Q7150_FRAME");
  std::remove(path.c_str());
}
}  // namespace
