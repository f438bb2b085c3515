// The pixel formats a program can choose: single-buffered RGBA formats with
// an accumulation buffer (and stencil), and glAccum working on them; no
// colour-index format, which the board cannot draw.
#include <gtest/gtest.h>
#include <algorithm>
#include <windows.h>
#include <GL/gl.h>
#include <vector>
#include "program_window.h"

namespace {

struct Want {
  BYTE depth, accum;
  bool stencil;
};

TEST(Formats, SingleBufferedProgramsGetTheAccumulationBufferTheyAskFor) {
  for (const Want& want : {Want{24, 64, true}, Want{0, 64, false}, Want{24, 0, true}}) {
    SCOPED_TRACE(testing::Message() << "depth " << int(want.depth) << ", accumulation " << int(want.accum));
    ProgramWindow w(10, 40, 64, 48, {0, PFD_TYPE_RGBA, 32, want.depth, want.accum});
    ASSERT_NE(w.format, 0);
    PIXELFORMATDESCRIPTOR pfd{};
    DescribePixelFormat(w.hdc, w.format, sizeof pfd, &pfd);
    EXPECT_FALSE(pfd.dwFlags & PFD_DOUBLEBUFFER);
    EXPECT_GE(pfd.cAccumBits, want.accum);
    EXPECT_GE(pfd.cDepthBits, want.depth);
    if (want.stencil) {
      EXPECT_GT(pfd.cStencilBits, 0);
    }
    HGLRC rc = wglCreateContext(w.hdc);
    ASSERT_TRUE(wglMakeCurrent(w.hdc, rc));
    GLint accumRed = 0;
    glGetIntegerv(GL_ACCUM_RED_BITS, &accumRed);
    EXPECT_EQ(accumRed > 0, want.accum > 0);
    if (want.accum) {
      // Half of a red frame plus half of a blue one, returned to the window.
      glViewport(0, 0, 64, 48);
      glClearColor(1, 0, 0, 1);
      glClear(GL_COLOR_BUFFER_BIT);
      glAccum(GL_LOAD, 0.5f);
      glClearColor(0, 0, 1, 1);
      glClear(GL_COLOR_BUFFER_BIT);
      glAccum(GL_ACCUM, 0.5f);
      glAccum(GL_RETURN, 1.0f);
      EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
      std::vector<uint8_t> px(64 * 48 * 4);
      glReadPixels(0, 0, 64, 48, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
      for (size_t i : {size_t(0), size_t(64 * 24 + 32), size_t(64 * 48 - 1)}) {
        EXPECT_NEAR(px[4 * i], 128, 2) << i;
        EXPECT_EQ(px[4 * i + 1], 0) << i;
        EXPECT_NEAR(px[4 * i + 2], 128, 2) << i;
      }
    }
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(rc);
  }
}

// Every format offered is RGBA: the board keeps no index plane, so no
// colour-index format is offered and a request for one finds none.
TEST(Formats, NoColourIndexFormatIsOffered) {
  ProgramWindow w(10, 40, 64, 48, {PFD_DOUBLEBUFFER});
  const int n = DescribePixelFormat(w.hdc, 1, 0, nullptr);
  EXPECT_GE(n, 7);
  for (int i = 1; i <= n; ++i) {
    PIXELFORMATDESCRIPTOR pfd{};
    ASSERT_NE(DescribePixelFormat(w.hdc, i, sizeof pfd, &pfd), 0);
    EXPECT_EQ(pfd.iPixelType, PFD_TYPE_RGBA) << "format " << i;
  }
  for (DWORD buffering : {DWORD{PFD_DOUBLEBUFFER}, DWORD{0}}) {
    PIXELFORMATDESCRIPTOR want{};
    want.nSize = sizeof want, want.nVersion = 1;
    want.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | buffering;
    want.iPixelType = PFD_TYPE_COLORINDEX, want.cColorBits = 8;
    EXPECT_EQ(ChoosePixelFormat(w.hdc, &want), 0) << buffering;
  }
}

// A request for a buffer deeper than any format has gets the deepest one
// offered, not a format without it: depth of 16, 24, 32 or 48 bits, stencil
// and accumulation of more bits than offered.
TEST(Formats, ADeeperRequestThanOfferedTakesTheDeepestBuffer) {
  ProgramWindow w(10, 40, 64, 48, {PFD_DOUBLEBUFFER});
  const int n = DescribePixelFormat(w.hdc, 1, 0, nullptr);
  BYTE most[3] = {};  // depth, stencil, accumulation among double-buffered window formats
  for (int i = 1; i <= n; ++i) {
    PIXELFORMATDESCRIPTOR p{};
    DescribePixelFormat(w.hdc, i, sizeof p, &p);
    if (!(p.dwFlags & PFD_DOUBLEBUFFER) || (p.dwFlags & PFD_STEREO) || !(p.dwFlags & PFD_DRAW_TO_WINDOW)) continue;
    most[0] = std::max(most[0], p.cDepthBits), most[1] = std::max(most[1], p.cStencilBits);
    most[2] = std::max(most[2], p.cAccumBits);
  }
  ASSERT_GT(most[0], 0);
  const struct {
    BYTE depth, stencil, accum;
  } requests[] = {{16, 0, 0}, {24, 0, 0}, {32, 0, 0}, {48, 0, 0}, {32, 16, 0}, {24, 8, 128}};
  for (const auto& r : requests) {
    SCOPED_TRACE(testing::Message() << "depth " << int(r.depth) << " stencil " << int(r.stencil) << " accumulation "
                                    << int(r.accum));
    PIXELFORMATDESCRIPTOR want{};
    want.nSize = sizeof want, want.nVersion = 1;
    want.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    want.iPixelType = PFD_TYPE_RGBA, want.cColorBits = 32;
    want.cDepthBits = r.depth, want.cStencilBits = r.stencil, want.cAccumBits = r.accum;
    const int chosen = ChoosePixelFormat(w.hdc, &want);
    ASSERT_GT(chosen, 0);
    PIXELFORMATDESCRIPTOR got{};
    DescribePixelFormat(w.hdc, chosen, sizeof got, &got);
    EXPECT_GE(got.cDepthBits, std::min(r.depth, most[0]));
    EXPECT_GE(got.cStencilBits, std::min(r.stencil, most[1]));
    EXPECT_GE(got.cAccumBits, std::min(r.accum, most[2]));
  }
}

}  // namespace
