// The per-fragment operations and the write masks as OpenGL 1.1 applies them
// to every source of fragments and to clears: the stencil write mask on
// primitives, clears, stencil images and stencil copies; the depth and colour
// masks on clears; the stencil test and operations on the fragments of colour
// images, copies and bitmaps. All in one context, each case inheriting what
// the one before left; results are read back through glReadPixels.
#include <gtest/gtest.h>
#include <windows.h>
#include <GL/gl.h>
#include <cstdint>
#include <vector>
#include "window.h"

namespace {
constexpr int kW = Window::kWidth, kH = Window::kHeight;

class FragmentOps : public ::testing::Test {
 protected:
  Window w{0, 0};  // single-buffered: drawing and reads use the front buffer
  HGLRC rc = nullptr;
  void SetUp() override {
    rc = wglCreateContext(w.hdc);
    ASSERT_TRUE(wglMakeCurrent(w.hdc, rc));
    glViewport(0, 0, kW, kH);
    glMatrixMode(GL_PROJECTION);
    glOrtho(0, kW, 0, kH, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glClearColor(0, 0, 0, 0);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    GLint bits = 0;
    glGetIntegerv(GL_STENCIL_BITS, &bits);
    ASSERT_EQ(bits, 4);
  }
  void TearDown() override {
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(rc);
  }
  static int stencilAt(int x, int y) {
    GLubyte v = 0xEE;
    glReadPixels(x, y, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &v);
    return v;
  }
  static float depthAt(int x, int y) {
    GLfloat v = -1;
    glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &v);
    return v;
  }
  // 0xRRGGBB of window pixel (x, y).
  static uint32_t rgbAt(int x, int y) {
    GLubyte c[3] = {};
    glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, c);
    return uint32_t{c[0]} << 16 | uint32_t{c[1]} << 8 | c[2];
  }
  static std::vector<uint32_t> rgbRow(int x, int y, int n) {
    std::vector<GLubyte> c(size_t(n) * 3);
    glReadPixels(x, y, n, 1, GL_RGB, GL_UNSIGNED_BYTE, c.data());
    std::vector<uint32_t> out(n);
    for (int i = 0; i < n; ++i) out[i] = uint32_t{c[3 * i]} << 16 | uint32_t{c[3 * i + 1]} << 8 | c[3 * i + 2];
    return out;
  }
  // The stencil plane set to v everywhere, every bit writable.
  static void stencilTo(int v) {
    glStencilMask(0xF);
    glClearStencil(v);
    glClear(GL_STENCIL_BUFFER_BIT);
  }
};

// glStencilMask decides which stencil bits every writer changes: the stencil
// operations of primitives (with the test on), clears, stencil images and
// stencil copies (with the test on or off). OpenGL: new = (old & ~mask) |
// (value & mask).
TEST_F(FragmentOps, TheStencilMaskLimitsEveryStencilWrite) {
  enum Kind { RECT_REPLACE, RECT_INCR, CLEAR, DRAW_IMAGE, DRAW_ZOOMED, COPY };
  struct Case {
    const char* name;
    Kind kind;
    bool test;  // the stencil test enabled while writing
    int start, mask, value;
  } cases[] = {
      {"primitive, replace", RECT_REPLACE, true, 0, 2, 15},   {"primitive keeps other bits", RECT_REPLACE, true, 8, 3, 5},
      {"primitive, increment", RECT_INCR, true, 3, 0xC, 0},   {"primitive, mask 0", RECT_REPLACE, true, 6, 0, 9},
      {"clear", CLEAR, false, 0, 3, 15},                      {"clear keeps other bits", CLEAR, true, 12, 5, 3},
      {"clear, mask 0", CLEAR, false, 7, 0, 0},               {"stencil image", DRAW_IMAGE, false, 0, 1, 15},
      {"stencil image keeps other bits", DRAW_IMAGE, true, 10, 6, 4}, {"zoomed stencil image", DRAW_ZOOMED, false, 5, 0xA, 15},
      {"stencil copy", COPY, false, 0, 9, 15},                {"stencil copy, test on", COPY, true, 15, 4, 0},
  };
  const std::vector<GLubyte> image(16 * 16, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The copy's source, written with every bit open.
    stencilTo(c.start);
    if (c.kind == COPY) {
      std::vector<GLubyte> src(16 * 16, GLubyte(c.value));
      glRasterPos2i(100, 100);
      glDrawPixels(16, 16, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, src.data());
    }
    c.test ? glEnable(GL_STENCIL_TEST) : glDisable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, c.kind == RECT_REPLACE ? c.value : 0, 0xF);
    glStencilOp(GL_KEEP, GL_KEEP, c.kind == RECT_INCR ? GL_INCR : GL_REPLACE);
    glStencilMask(c.mask);
    std::vector<GLubyte> values(16 * 16, GLubyte(c.value));
    switch (c.kind) {
      case RECT_REPLACE: case RECT_INCR: glRecti(10, 10, 26, 26); break;
      case CLEAR: glClearStencil(c.value), glClear(GL_STENCIL_BUFFER_BIT); break;
      case DRAW_IMAGE: glRasterPos2i(10, 10), glDrawPixels(16, 16, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, values.data()); break;
      case DRAW_ZOOMED:
        glPixelZoom(2, 2), glRasterPos2i(10, 10);
        glDrawPixels(8, 8, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, values.data());
        glPixelZoom(1, 1);
        break;
      case COPY: glRasterPos2i(10, 10), glCopyPixels(100, 100, 16, 16, GL_STENCIL); break;
    }
    glDisable(GL_STENCIL_TEST);
    const int written = c.kind == RECT_INCR ? c.start + 1 : c.value;
    const int want = (c.start & ~c.mask) | (written & c.mask);
    EXPECT_EQ(stencilAt(10, 10), want);
    EXPECT_EQ(stencilAt(25, 25), want);
    // Outside the rectangle only a clear writes.
    EXPECT_EQ(stencilAt(40, 40), c.kind == CLEAR ? want : c.start);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  glStencilMask(0xF);
}

// The depth and colour write masks keep glClear off what they mask, with the
// depth test on or off; opening them again lets the next clear through.
TEST_F(FragmentOps, ClearsKeepToTheDepthAndColourMasks) {
  for (bool depthTest : {false, true}) {
    SCOPED_TRACE(depthTest ? "depth test on" : "depth test off");
    depthTest ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glClearDepth(1.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    glDepthMask(GL_FALSE);
    glClearDepth(0.25);
    glClear(GL_DEPTH_BUFFER_BIT);
    EXPECT_EQ(depthAt(50, 50), 1.0f);
    glClear(GL_DEPTH_BUFFER_BIT | GL_COLOR_BUFFER_BIT);  // with another buffer too
    EXPECT_EQ(depthAt(50, 50), 1.0f);
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    EXPECT_NEAR(depthAt(50, 50), 0.25f, 1e-6f);
  }
  glDisable(GL_DEPTH_TEST);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE);
  glClearColor(1, 1, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(rgbAt(60, 60), 0xFF00FFu);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(rgbAt(60, 60), 0xFF00FFu);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(rgbAt(60, 60), 0u);
}

}  // namespace
