// Drawing that goes through the host (selection, feedback, a stencil-tested
// draw) leaves the board's fog, texturing and antialiasing as the state says: the same
// primitive drawn before and after comes out the same, fogged or smoothed as
// OpenGL's rules give it. Pixel rectangles and bitmaps take the host's
// fragment stages the state asks for, whatever drew before them.
#include <gtest/gtest.h>
#include <windows.h>
#include <GL/gl.h>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>
#include "window.h"

namespace {
constexpr int kWidth = Window::kWidth, kHeight = Window::kHeight;

struct Detour {
  const char* name;
  std::function<void(const std::function<void()>&)> run;
};

// The ways a program sends a primitive through the host, each leaving the
// state as it found it.
std::vector<Detour> detours() {
  return {
      {"selection",
       [](const std::function<void()>& draw) {
         GLuint names[64];
         glSelectBuffer(64, names);
         glRenderMode(GL_SELECT);
         glInitNames();
         glPushName(1);
         draw();
         glRenderMode(GL_RENDER);
       }},
      {"feedback",
       [](const std::function<void()>& draw) {
         static GLfloat buf[4096];
         glFeedbackBuffer(4096, GL_3D_COLOR, buf);
         glRenderMode(GL_FEEDBACK);
         draw();
         glRenderMode(GL_RENDER);
       }},
      {"stencil-tested draw",
       [](const std::function<void()>& draw) {
         glEnable(GL_STENCIL_TEST);
         glStencilFunc(GL_ALWAYS, 0, 0xFF);
         draw();
         glDisable(GL_STENCIL_TEST);
       }},
  };
}

uint32_t channel(uint32_t p, int shift) { return (p >> shift) & 0xFF; }

// Linear fog from eye distance 0 to 1, towards blue.
void fogToBlue() {
  glEnable(GL_FOG);
  glFogi(GL_FOG_MODE, GL_LINEAR);
  glFogf(GL_FOG_START, 0);
  glFogf(GL_FOG_END, 1);
  const GLfloat blue[4] = {0, 0, 1, 1};
  glFogfv(GL_FOG_COLOR, blue);
}

// A red quad at eye depth 0.5 under linear fog from 0 to 1 towards blue:
// OpenGL's fog factor is (end - z) / (end - start) = 0.5, so the pixel is
// half red, half blue, after every detour and in every later frame.
TEST(SoftwareAfter, FogStaysOn) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-1, 1, -1, 1, 0, 1);
  glMatrixMode(GL_MODELVIEW);
  fogToBlue();
  const auto quad = [] {
    glColor3f(1, 0, 0);
    glBegin(GL_QUADS);
    glVertex3f(-0.5f, -0.5f, -0.5f), glVertex3f(0.5f, -0.5f, -0.5f);
    glVertex3f(0.5f, 0.5f, -0.5f), glVertex3f(-0.5f, 0.5f, -0.5f);
    glEnd();
  };
  const auto expectFogged = [&](const std::string& when) {
    glClear(GL_COLOR_BUFFER_BIT);
    quad();
    SwapBuffers(w.hdc);
    const uint32_t p = PixelWindow::front(kWidth / 2, kHeight / 2);
    EXPECT_NEAR(static_cast<int>(channel(p, 16)), 128, 3) << when << ": red of 0x" << std::hex << p;
    EXPECT_EQ(channel(p, 8), 0u) << when;
    EXPECT_NEAR(static_cast<int>(channel(p, 0)), 128, 3) << when << ": blue of 0x" << std::hex << p;
  };
  expectFogged("before");
  for (const Detour& d : detours()) {
    d.run(quad);
    for (int frame = 0; frame < 2; ++frame) expectFogged(std::string("after ") + d.name + ", frame " + std::to_string(frame));
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A smooth line blended over black: OpenGL gives its rim pixels a partial
// coverage, so the column across the line holds values strictly between 0
// and full; the same column after each detour.
TEST(SoftwareAfter, SmoothLinesKeepTheirCoverage) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  glEnable(GL_LINE_SMOOTH);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glLineWidth(2);
  const auto line = [] {
    glColor3f(1, 1, 1);
    glBegin(GL_LINES);
    glVertex2f(20, 100.3f), glVertex2f(300, 130.7f);
    glEnd();
  };
  const auto column = [&] {
    glClear(GL_COLOR_BUFFER_BIT);
    line();
    SwapBuffers(w.hdc);
    std::vector<uint32_t> c;
    for (int y = 100; y < 136; ++y) c.push_back(channel(PixelWindow::front(160, y), 8));
    return c;
  };
  const std::vector<uint32_t> before = column();
  int partial = 0;
  for (uint32_t v : before) partial += v > 0 && v < 255;
  ASSERT_GE(partial, 1) << "no partly covered pixel in the smooth line";
  for (const Detour& d : detours()) {
    d.run(line);
    EXPECT_EQ(column(), before) << "after " << d.name;
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
// A quad textured with one green texel, replacing: green after every detour.
TEST(SoftwareAfter, TextureStaysOn) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  const GLubyte green[4 * 4] = {0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, green);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glEnable(GL_TEXTURE_2D);
  const auto quad = [] {
    glColor3f(1, 0, 0);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0), glVertex2f(100, 80), glTexCoord2f(1, 0), glVertex2f(200, 80);
    glTexCoord2f(1, 1), glVertex2f(200, 160), glTexCoord2f(0, 1), glVertex2f(100, 160);
    glEnd();
  };
  const auto expectGreen = [&](const std::string& when) {
    glClear(GL_COLOR_BUFFER_BIT);
    quad();
    SwapBuffers(w.hdc);
    EXPECT_EQ(PixelWindow::front(150, 120), 0x00FF00u) << when;
  };
  expectGreen("before");
  for (const Detour& d : detours()) {
    d.run(quad);
    expectGreen(std::string("after ") + d.name);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Bitmaps and images take the fog of the raster position's eye distance (0.5
// here, half red, half blue) in a sequence a program runs in one context: on
// the board, with a square drawn on the host just before them (stencil test
// on, or a blend pair the board lacks, which over black leaves the source),
// and on the board again before any primitive has gone there.
TEST(SoftwareAfter, BitmapsAndImagesStayFogged) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  fogToBlue();
  enum Path { BOARD, STENCIL, BLEND_PAIR };
  const struct {
    Path path;
    bool square;  // a fogged square on that path first
  } steps[] = {{BOARD, false}, {STENCIL, true},     {BOARD, false},      {BLEND_PAIR, false},
               {BLEND_PAIR, true}, {BLEND_PAIR, false}, {STENCIL, false}, {BOARD, true}};
  const char* names[] = {"board", "stencil test", "blend pair"};
  const std::vector<GLubyte> bits(8 * 4, 0xFF);  // 8 x 8, rows 4 bytes apart
  const std::vector<uint32_t> red(8 * 8, 0xFF0000FFu);  // RGBA bytes
  int i = 0;
  for (const auto& s : steps) {
    const std::string step = "step " + std::to_string(i++) + ", " + names[s.path] + (s.square ? " after a square" : "");
    if (s.path == STENCIL) glEnable(GL_STENCIL_TEST), glStencilFunc(GL_ALWAYS, 0, 0xFF);
    if (s.path == BLEND_PAIR) glEnable(GL_BLEND), glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_COLOR);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1, 0, 0);
    if (s.square) glPushMatrix(), glTranslatef(0, 0, -0.5f), glRectf(100, 100, 110, 110), glPopMatrix();
    glRasterPos3f(20, 20, -0.5f);
    glBitmap(8, 8, 0, 0, 0, 0, bits.data());
    glRasterPos3f(40, 20, -0.5f);
    glDrawPixels(8, 8, GL_RGBA, GL_UNSIGNED_BYTE, red.data());
    glDisable(GL_STENCIL_TEST), glDisable(GL_BLEND);
    SwapBuffers(w.hdc);
    const struct {
      const char* what;
      int x, y;
    } places[] = {{"bitmap", 24, 24}, {"image", 44, 24}, {"square", 105, 105}};
    for (const auto& at : places) {
      if (at.x == 105 && !s.square) continue;
      const uint32_t p = PixelWindow::front(at.x, at.y);
      EXPECT_NEAR(static_cast<int>(channel(p, 16)), 128, 3) << step << ": " << at.what << " 0x" << std::hex << p;
      EXPECT_NEAR(static_cast<int>(channel(p, 0)), 128, 3) << step << ": " << at.what << " 0x" << std::hex << p;
    }
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
// An image, a copy and a bitmap under a blend pair the board lacks (one, one
// minus source colour), the stencil test, or both, drawn first in a context,
// after a primitive on the board or after one on the host: every fragment is
// blended (s + d (1 - s) in each channel) and stencil-tested as OpenGL treats
// any fragment. The target's left half holds stencil 1, its right half 0; the
// test passes on 1 and increments, fails on 0 and inverts (to 15 of the four
// bits). A bitmap's clear bits make no fragment.
TEST(SoftwareAfter, PixelRectanglesAndBitmapsBlendAndStencilAsTheStateSays) {
  constexpr int X = 40, Y = 30, W = 16, H = 6, SX = 100, SY = 120;  // the target and the copy's source
  constexpr uint32_t kD = 0x8040C0, kRaster = 0x339966;
  enum Op { DRAW, COPY, BITMAP };
  enum State { BLEND = 1, STENCIL = 2, BOTH = 3 };
  enum Before { FIRST, BOARD_PRIMITIVE, HOST_PRIMITIVE };
  const char* opNames[] = {"image", "copy", "bitmap"};
  const char* stateNames[] = {"", "blend pair", "stencil test", "blend pair and stencil test"};
  const char* beforeNames[] = {"first", "after a board primitive", "after a host primitive"};
  const auto S = [](int i, int j) {
    return 0xFF000000u | uint32_t(0x10 + 12 * i) << 16 | uint32_t(0xF0 - 30 * j) << 8 | uint32_t(0x30 + 8 * (i + j));
  };
  static const GLubyte bits[H][2] = {{0xFF, 0xFF}, {0xA5, 0x5A}, {0x00, 0xFF},
                                     {0xF0, 0x0F}, {0x81, 0x18}, {0xFF, 0x00}};
  std::vector<uint32_t> image(W * H);
  std::vector<GLubyte> halves(W * H);
  for (int j = 0; j < H; ++j)
    for (int i = 0; i < W; ++i) image[j * W + i] = S(i, j), halves[j * W + i] = i < W / 2;
  const auto blend = [](uint32_t s, uint32_t d) {
    uint32_t out = 0;
    for (int k = 0; k < 24; k += 8) {
      const uint32_t sc = (s >> k) & 0xFF, dc = (d >> k) & 0xFF;
      out |= uint32_t(std::lround(sc + dc * (255.0 - sc) / 255.0)) << k;
    }
    return out;
  };
  const auto close = [](uint32_t a, uint32_t b) {
    for (int k = 0; k < 24; k += 8)
      if (std::abs(int((a >> k) & 0xFF) - int((b >> k) & 0xFF)) > 1) return false;
    return true;
  };
  for (const Op op : {DRAW, COPY, BITMAP})
    for (const State state : {BLEND, STENCIL, BOTH})
      for (const Before before : {FIRST, BOARD_PRIMITIVE, HOST_PRIMITIVE}) {
        SCOPED_TRACE(std::string(opNames[op]) + ", " + stateNames[state] + ", " + beforeNames[before]);
        PixelWindow w;
        ASSERT_TRUE(w.current());
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glClearColor(0.5f, 0.25f, 0.75f, 1);  // kD
        glClearStencil(0);
        glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glRasterPos2i(X, Y);
        glDrawPixels(W, H, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, halves.data());
        glRasterPos2i(SX, SY);
        glDrawPixels(W, H, GL_BGRA_EXT, GL_UNSIGNED_BYTE, image.data());  // the copy's source
        glColor3ub(0x33, 0x99, 0x66);  // kRaster
        if (before == BOARD_PRIMITIVE) glRecti(200, 10, 210, 20);
        if (state & BLEND) glEnable(GL_BLEND), glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_COLOR);
        if (state & STENCIL) {
          glEnable(GL_STENCIL_TEST);
          glStencilFunc(GL_EQUAL, 1, 0xF);
          glStencilOp(GL_INVERT, GL_KEEP, GL_INCR);
        }
        if (before == HOST_PRIMITIVE) glRecti(200, 10, 210, 20);
        glRasterPos2i(X, Y);
        if (op == DRAW) glDrawPixels(W, H, GL_BGRA_EXT, GL_UNSIGNED_BYTE, image.data());
        if (op == COPY) glCopyPixels(SX, SY, W, H, GL_COLOR);
        if (op == BITMAP) glBitmap(W, H, 0, 0, 0, 0, &bits[0][0]);
        glDisable(GL_BLEND), glDisable(GL_STENCIL_TEST);
        std::vector<GLubyte> rgb(W * H * 3), stencil(W * H);
        glReadPixels(X, Y, W, H, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        glReadPixels(X, Y, W, H, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil.data());
        int bad = 0;
        for (int j = 0; j < H; ++j)
          for (int i = 0; i < W; ++i) {
            const bool fragment = op != BITMAP || (bits[j][i / 8] & (0x80 >> (i % 8)));
            const bool passes = !(state & STENCIL) || i < W / 2;
            const uint32_t s = op == BITMAP ? kRaster : S(i, j) & 0xFFFFFF;
            const uint32_t colour = !fragment || !passes ? kD : (state & BLEND) ? blend(s, kD) : s;
            const int st = !fragment || !(state & STENCIL) ? i < W / 2 : passes ? 2 : 15;
            const GLubyte* c = &rgb[3 * (j * W + i)];
            const uint32_t got = uint32_t{c[0]} << 16 | uint32_t{c[1]} << 8 | c[2];
            if ((!close(got, colour) || stencil[j * W + i] != st) && bad++ < 3)
              ADD_FAILURE() << "at " << i << ", " << j << ": " << std::hex << got << " want " << colour << std::dec
                            << ", stencil " << int(stencil[j * W + i]) << " want " << st;
          }
        EXPECT_EQ(bad, 0);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
      }
}
}  // namespace
