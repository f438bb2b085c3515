// The per-fragment operations and the write masks as OpenGL 1.1 applies them
// to every source of fragments and to clears: the stencil write mask on
// primitives, clears, stencil images and stencil copies; the depth and colour
// masks on clears; the stencil test and operations on the fragments of colour
// images, copies and bitmaps. All in one context, each case inheriting what
// the one before left; results are read back through glReadPixels.
#include <gtest/gtest.h>
#include <windows.h>
#include <GL/gl.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>
#include "window.h"

namespace {
constexpr int kW = Window::kWidth, kH = Window::kHeight;

class FragmentOps : public WindowContextTest {
 protected:
  FragmentOps() : WindowContextTest(0, 0) {}  // single-buffered: drawing and reads use the front buffer
  void SetUp() override {
    WindowContextTest::SetUp();
    if (HasFatalFailure()) return;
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
    WindowContextTest::TearDown();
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
  // The pixels of the n x n block at (x, y) more than 2 off in a component
  // from expect(i, j), the first four reported.
  template <class Expect>
  static int offInBlock(int x, int y, int n, Expect expect) {
    int bad = 0;
    for (int j = 0; j < n; ++j) {
      const std::vector<uint32_t> row = rgbRow(x, y + j, n);
      for (int i = 0; i < n; ++i) {
        const uint32_t want = expect(i, j) & 0xFFFFFF;
        bool near = true;
        for (int k = 0; k < 24; k += 8) near &= std::abs(int(row[i] >> k & 0xFF) - int(want >> k & 0xFF)) <= 2;
        if (!near && bad++ < 4) ADD_FAILURE() << "at " << i << ", " << j << ": " << std::hex << row[i] << " want " << want;
      }
    }
    return bad;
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

// A dissolve: a random stencil pattern written as a stencil image picks, at
// each pixel, which of two colour images shows, the two drawn under
// glStencilFunc(GL_EQUAL, 0 or 1, 1). Colour images directly, zoomed and
// point by point, copies and bitmaps are stenciled as a primitive is; a
// second pass shows their stencil operations (fail inverts, pass
// increments).
TEST_F(FragmentOps, PixelRectanglesAndBitmapsDissolveThroughAStencilPattern) {
  constexpr int X = 20, Y = 20, IW = 64, IH = 48;
  enum Kind { DRAW, ZOOMED, POINTS, COPY, BITMAP };
  const struct {
    const char* name;
    Kind kind;
  } cases[] = {{"drawn", DRAW}, {"zoomed", ZOOMED}, {"point by point", POINTS}, {"copied", COPY}, {"bitmap", BITMAP}};
  std::vector<GLubyte> pattern(size_t(IW) * IH);
  uint32_t seed = 12345;
  for (GLubyte& p : pattern) p = ((seed = seed * 1103515245u + 12345u) >> 16) & 1;
  // The two images and the colour of each at (i, j) for a kind; a zoomed
  // image repeats the pixel (i / 2, j / 2) of its half-size source.
  auto colour = [](int which, int i, int j) -> uint32_t {
    return which ? (0xFF0000u - uint32_t(4 * i) * 0x10000) | 0x8000 | uint32_t(4 * j) : uint32_t(4 * i) << 16 | uint32_t(4 * j) << 8 | 0x40;
  };
  auto want = [&](Kind k, int which, int i, int j) -> uint32_t {
    if (k == BITMAP) return which ? 0x0000FFu : 0xFF0000u;
    if (k == ZOOMED) return colour(which, 2 * (i / 2), 2 * (j / 2));
    return colour(which, i, j);
  };
  std::vector<GLubyte> full[2], half[2];
  for (int which = 0; which < 2; ++which) {
    for (int j = 0; j < IH; ++j)
      for (int i = 0; i < IW; ++i) {
        const uint32_t c = colour(which, i, j);
        for (std::vector<GLubyte>* img : {&full[which], &half[which]}) {
          if (img == &half[which] && (i % 2 || j % 2)) continue;
          img->insert(img->end(), {GLubyte(c >> 16), GLubyte(c >> 8), GLubyte(c), 0xFF});
        }
      }
  }
  const std::vector<GLubyte> ones(size_t(IW / 8) * IH, 0xFF);
  auto draw = [&](Kind k, int which) {
    glRasterPos2i(X, Y);
    switch (k) {
      case DRAW: glDrawPixels(IW, IH, GL_RGBA, GL_UNSIGNED_BYTE, full[which].data()); break;
      case ZOOMED:
        glPixelZoom(2, 2);
        glDrawPixels(IW / 2, IH / 2, GL_RGBA, GL_UNSIGNED_BYTE, half[which].data());
        glPixelZoom(1, 1);
        break;
      case POINTS:
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(GL_ALWAYS, 0);
        glDrawPixels(IW, IH, GL_RGBA, GL_UNSIGNED_BYTE, full[which].data());
        glDisable(GL_ALPHA_TEST);
        break;
      case COPY: glCopyPixels(which ? 200 : 100, 150, IW, IH, GL_COLOR); break;
      case BITMAP:
        glColor3f(which ? 0.0f : 1.0f, 0.0f, which ? 1.0f : 0.0f);
        glRasterPos2i(X, Y);
        glBitmap(IW, IH, 0, 0, 0, 0, ones.data());
        break;
    }
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    glDisable(GL_STENCIL_TEST);
    stencilTo(0);
    glClear(GL_COLOR_BUFFER_BIT);
    // The copies' sources, beside the pattern.
    for (int which = 0; which < 2; ++which) {
      glRasterPos2i(which ? 200 : 100, 150);
      glDrawPixels(IW, IH, GL_RGBA, GL_UNSIGNED_BYTE, full[which].data());
    }
    glRasterPos2i(X, Y);
    glDrawPixels(IW, IH, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, pattern.data());
    glEnable(GL_STENCIL_TEST);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    for (int which = 0; which < 2; ++which) {
      glStencilFunc(GL_EQUAL, which, 1);
      draw(c.kind, which);
    }
    // The second pass draws the pattern's second image again where it shows.
    glStencilFunc(GL_EQUAL, 1, 1);
    glStencilOp(GL_INVERT, GL_KEEP, GL_INCR);
    draw(c.kind, 1);
    glDisable(GL_STENCIL_TEST);
    std::vector<GLubyte> stencil(size_t(IW) * IH);
    glReadPixels(X, Y, IW, IH, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil.data());
    int badColour = 0, badStencil = 0;
    for (int j = 0; j < IH; ++j) {
      const std::vector<uint32_t> row = rgbRow(X, Y + j, IW);
      for (int i = 0; i < IW; ++i) {
        const int p = pattern[size_t(j) * IW + i];
        const uint32_t expect = want(c.kind, p, i, j);
        if (row[i] != expect && badColour++ < 4)
          ADD_FAILURE() << "colour at " << i << ", " << j << ": " << std::hex << row[i] << " want " << expect;
        badStencil += stencil[size_t(j) * IW + i] != (p ? 2 : 15);
      }
    }
    EXPECT_EQ(badColour, 0);
    EXPECT_EQ(badStencil, 0);
  }
}

// Pixel rectangles and bitmaps at the raster depth through the depth test:
// where a nearer quad hides them the depth-fail operation runs, elsewhere the
// pass operation, and only passing fragments are drawn.
TEST_F(FragmentOps, HiddenPixelRectanglesTakeTheDepthFailOperation) {
  const std::vector<GLubyte> image(16 * 16 * 4, 0xFF), ones(2 * 16, 0xFF);
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kind == 0 ? "image" : kind == 1 ? "copy" : "bitmap");
    glDisable(GL_STENCIL_TEST);
    stencilTo(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glRasterPos2i(100, 100);
    glDrawPixels(16, 16, GL_RGBA, GL_UNSIGNED_BYTE, image.data());  // the copy's source
    // A quad at window depth 0.25 over the left half, drawing nothing.
    glEnable(GL_DEPTH_TEST);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glBegin(GL_QUADS);
    glVertex3f(0, 0, 0.5f), glVertex3f(28, 0, 0.5f), glVertex3f(28, 100, 0.5f), glVertex3f(0, 100, 0.5f);
    glEnd();
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 5, 0xF);
    glStencilOp(GL_KEEP, GL_REPLACE, GL_INCR);
    glColor3f(1, 1, 1);
    glRasterPos3f(20, 20, -0.9f);  // window depth 0.95
    if (kind == 0) glDrawPixels(16, 16, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
    if (kind == 1) glCopyPixels(100, 100, 16, 16, GL_COLOR);
    if (kind == 2) glBitmap(16, 16, 0, 0, 0, 0, ones.data());
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_DEPTH_TEST);
    for (int x : {20, 27, 28, 35}) {
      SCOPED_TRACE(x);
      const bool hidden = x < 28;
      EXPECT_EQ(stencilAt(x, 25), hidden ? 5 : 1);
      EXPECT_EQ(rgbAt(x, 25), hidden ? 0u : 0xFFFFFFu);
      EXPECT_NEAR(depthAt(x, 25), hidden ? 0.25f : 0.95f, 1e-4f);
    }
  }
}

// The fragment operations that change what a fragment of colour s leaves over
// the pixel d (0xAARRGGBB), by OpenGL's rule for each; each set by set() and
// undone by undoFragmentOps(). The depth cases draw at window depth 0.95 over
// a destination at 0.25 (overDepthQuarter).
struct FragmentOp {
  const char* name;
  void (*set)();
  uint32_t (*rule)(uint32_t s, uint32_t d);
};
constexpr FragmentOp kFragmentOps[] = {
    {"no operation", [] {}, [](uint32_t s, uint32_t) { return s; }},
    {"depth test hides", [] { glEnable(GL_DEPTH_TEST), glDepthFunc(GL_LESS); }, [](uint32_t, uint32_t d) { return d; }},
    {"depth test passes", [] { glEnable(GL_DEPTH_TEST), glDepthFunc(GL_GREATER); },
     [](uint32_t s, uint32_t) { return s; }},
    {"blend one, one", [] { glEnable(GL_BLEND), glBlendFunc(GL_ONE, GL_ONE); },
     [](uint32_t s, uint32_t d) {
       uint32_t out = 0;
       for (int k = 0; k < 3; ++k) out |= std::min<uint32_t>(255, ((s >> (16 - 8 * k)) & 0xFF) + ((d >> (16 - 8 * k)) & 0xFF)) << (16 - 8 * k);
       return out;
     }},
    {"colour mask", [] { glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE); },
     [](uint32_t s, uint32_t d) { return (s & 0xFF00FF) | (d & 0x00FF00); }},
    {"logic op xor", [] { glEnable(GL_COLOR_LOGIC_OP), glLogicOp(GL_XOR); }, [](uint32_t s, uint32_t d) { return s ^ d; }},
    {"alpha test", [] { glEnable(GL_ALPHA_TEST), glAlphaFunc(GL_GREATER, 0.5f); },
     [](uint32_t s, uint32_t d) { return s >> 24 >= 0x80 ? s : d; }},
};
void undoFragmentOps() {
  glDisable(GL_DEPTH_TEST), glDepthFunc(GL_LESS);
  glDisable(GL_BLEND), glBlendFunc(GL_ONE, GL_ZERO);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDisable(GL_COLOR_LOGIC_OP), glLogicOp(GL_COPY);
  glDisable(GL_ALPHA_TEST);
}
// The depth of an n x n square at (x, y): 0.25, under a quad drawn again
// through the depth test with nothing written but depth.
void overDepthQuarter(int x, int y, int n) {
  glEnable(GL_DEPTH_TEST);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glBegin(GL_QUADS);
  glVertex3f(x - 2, y - 2, 0.5f), glVertex3f(x + n + 2, y - 2, 0.5f), glVertex3f(x + n + 2, y + n + 2, 0.5f),
      glVertex3f(x - 2, y + n + 2, 0.5f);
  glEnd();
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDisable(GL_DEPTH_TEST);
}

// Over a clear, an n x n copy source at (sx, sy) and destination at (dx, dy),
// both 0xAARRGGBB words, the destination's depth 0.25.
void sourceOverDestination(int sx, int sy, int dx, int dy, int n, const std::vector<uint32_t>& src,
                           const std::vector<uint32_t>& dst) {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glRasterPos2i(sx, sy);
  glDrawPixels(n, n, GL_BGRA_EXT, GL_UNSIGNED_BYTE, src.data());
  glRasterPos2i(dx, dy);
  glDrawPixels(n, n, GL_BGRA_EXT, GL_UNSIGNED_BYTE, dst.data());
  overDepthQuarter(dx, dy, n);
}

// glCopyPixels at zoom 1 under each fragment operation that changes what it
// leaves: an 8 x 8 source S copied over a destination D gives what OpenGL's
// rule for the operation gives from S and D, pixel by pixel.
TEST_F(FragmentOps, CopiesAtZoomOneGoThroughTheFragmentOperations) {
  constexpr int SX = 4, SY = 4, DX = 30, DY = 34, N = 8;
  auto S = [](int i, int j) {
    return uint32_t(0x40 + 24 * i) << 24 | uint32_t(0x20 + 16 * i) << 16 | uint32_t(0x30 + 16 * j) << 8 | 0x90;
  };
  auto D = [](int i, int j) { return 0xFF600000u | uint32_t(0x10 + 8 * i) << 8 | uint32_t(0x40 + 8 * j); };
  std::vector<uint32_t> src(N * N), dst(N * N);
  for (int j = 0; j < N; ++j)
    for (int i = 0; i < N; ++i) src[j * N + i] = S(i, j), dst[j * N + i] = D(i, j);
  for (const FragmentOp& c : kFragmentOps) {
    SCOPED_TRACE(c.name);
    sourceOverDestination(SX, SY, DX, DY, N, src, dst);
    ASSERT_NEAR(depthAt(DX + 3, DY + 3), 0.25f, 1e-4f);
    c.set();
    glRasterPos3f(DX, DY, -0.9f);  // window depth 0.95
    glCopyPixels(SX, SY, N, N, GL_COLOR);
    undoFragmentOps();
    int bad = 0;
    for (int j = 0; j < N; ++j) {
      const std::vector<uint32_t> row = rgbRow(DX, DY + j, N);
      for (int i = 0; i < N; ++i) {
        const uint32_t expect = c.rule(S(i, j), D(i, j)) & 0xFFFFFF;
        if (row[i] != expect && bad++ < 4)
          ADD_FAILURE() << "at " << i << ", " << j << ": " << std::hex << row[i] << " want " << expect;
      }
    }
    EXPECT_EQ(bad, 0);
  }
}

// A bitmap drawn as one request, under each fragment operation and under
// those whose result does not depend on the pixel under the fragment: every
// set bit, and no other, leaves what OpenGL's rule gives from the raster
// colour and the pixel there. The bitmap is 20 bits wide (its rows' third
// bytes hold bits past the width), with empty and full bytes, most and least
// significant bit first.
TEST_F(FragmentOps, BitmapsGoThroughTheFragmentOperations) {
  constexpr int X = 30, Y = 34, W = 20, H = 4;
  constexpr uint32_t kS = 0x99CC6633;  // the raster colour
  static const GLubyte bits[H][3] = {{0xA5, 0x00, 0xF0}, {0xFF, 0x81, 0x3C}, {0x00, 0x00, 0xE0}, {0x5A, 0xC3, 0xFF}};
  auto D = [](int i, int j) { return 0xFF600000u | uint32_t(0x10 + 8 * i) << 8 | uint32_t(0x40 + 16 * j); };
  const FragmentOp sourceOnly[] = {
      {"blend source alpha, zero", [] { glEnable(GL_BLEND), glBlendFunc(GL_SRC_ALPHA, GL_ZERO); },
       [](uint32_t s, uint32_t) {
         uint32_t out = 0;
         for (int k = 0; k < 3; ++k) out |= uint32_t(std::lround(((s >> (16 - 8 * k)) & 0xFF) * (s >> 24) / 255.0)) << (16 - 8 * k);
         return out;
       }},
      {"logic op copy inverted", [] { glEnable(GL_COLOR_LOGIC_OP), glLogicOp(GL_COPY_INVERTED); },
       [](uint32_t s, uint32_t) { return ~s; }},
      {"logic op set, colour mask", [] { glEnable(GL_COLOR_LOGIC_OP), glLogicOp(GL_SET), glColorMask(GL_FALSE, GL_TRUE, GL_TRUE, GL_TRUE); },
       [](uint32_t, uint32_t d) { return (d & 0xFF0000) | 0x00FFFF; }},
  };
  std::vector<uint32_t> dst(W * H);
  for (int j = 0; j < H; ++j)
    for (int i = 0; i < W; ++i) dst[j * W + i] = D(i, j);
  std::vector<FragmentOp> ops(std::begin(kFragmentOps), std::end(kFragmentOps));
  ops.insert(ops.end(), std::begin(sourceOnly), std::end(sourceOnly));
  for (const bool lsbFirst : {false, true}) {
    glPixelStorei(GL_UNPACK_LSB_FIRST, lsbFirst);
    for (const FragmentOp& c : ops) {
      SCOPED_TRACE(testing::Message() << c.name << (lsbFirst ? ", least significant bit first" : ""));
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      glRasterPos2i(X, Y);
      glDrawPixels(W, H, GL_BGRA_EXT, GL_UNSIGNED_BYTE, dst.data());
      overDepthQuarter(X, Y, W);
      c.set();
      glColor4ub(0xCC, 0x66, 0x33, 0x99);
      glRasterPos3f(X, Y, -0.9f);  // window depth 0.95
      glBitmap(W, H, 0, 0, 0, 0, &bits[0][0]);
      undoFragmentOps();
      int bad = 0;
      for (int j = 0; j < H; ++j) {
        const std::vector<uint32_t> row = rgbRow(X, Y + j, W + 8);  // and the cleared pixels past the bitmap
        for (int i = 0; i < W + 8; ++i) {
          const bool set = i < W && bits[j][i / 8] & (lsbFirst ? 1 << (i % 8) : 0x80 >> (i % 8));
          const uint32_t expect = i >= W ? 0 : (set ? c.rule(kS, D(i, j)) : D(i, j)) & 0xFFFFFF;
          if (row[i] != expect && bad++ < 4)
            ADD_FAILURE() << "at " << i << ", " << j << ": " << std::hex << row[i] << " want " << expect;
        }
      }
      EXPECT_EQ(bad, 0);
    }
  }
  glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
}

// A blend rule by channel: f(s, d, source alpha) on 0..1.
using Channel = double (*)(double s, double d, double sa);
// Each colour channel of s and d through f, back to bytes.
uint32_t each(uint32_t s, uint32_t d, Channel f) {
  const auto at = [](uint32_t c, int k) { return ((c >> k) & 0xFF) / 255.0; };
  uint32_t out = 0;
  for (int k = 0; k < 24; k += 8) out |= uint32_t(std::lround(255 * f(at(s, k), at(d, k), at(s, 24)))) << k;
  return out;
}

// Under a blend pair the board lacks (one, one minus source colour: s + d
// (1 - s) in each channel) the host blends every fragment of an image (as one
// rectangle, zoomed, or one of floats), a copy and a bitmap, and the other
// operations hold as for a primitive's: the depth test at the raster depth,
// the alpha test of the fragment's own alpha (before blending), the colour
// mask, fog (before blending), a logic op in blending's place, and a pair
// whose source factor is not one.
TEST_F(FragmentOps, UnderABlendPairTheBoardLacksTheOtherOperationsHold) {
  constexpr int SX = 4, SY = 4, DX = 30, DY = 34, N = 8;
  constexpr uint32_t kRaster = 0x66CC6633;  // the bitmap's colour, alpha 0.4
  auto S = [](int i, int j) {
    return uint32_t(0x40 + 24 * i) << 24 | uint32_t(0x20 + 16 * i) << 16 | uint32_t(0x30 + 16 * j) << 8 | 0x90;
  };
  auto D = [](int i, int j) { return 0xFF600000u | uint32_t(0x10 + 8 * i) << 8 | uint32_t(0x40 + 8 * j); };
  static constexpr Channel kLacking = [](double s, double d, double) { return s + d * (1 - s); };
  static constexpr Channel kOther = [](double s, double d, double sa) { return std::min(1.0, s * sa + d * (1 - s)); };
  static constexpr Channel kHalfway = [](double s, double d, double) { return (s + d) / 2; };
  constexpr uint32_t kBlue = 0x0000FF;  // the fog colour
  const FragmentOp ops[] = {
      {"blend", [] {}, [](uint32_t s, uint32_t d) { return each(s, d, kLacking); }},
      {"depth test hides", [] { glEnable(GL_DEPTH_TEST), glDepthFunc(GL_LESS); },
       [](uint32_t, uint32_t d) { return d; }},
      {"depth test passes", [] { glEnable(GL_DEPTH_TEST), glDepthFunc(GL_GREATER); },
       [](uint32_t s, uint32_t d) { return each(s, d, kLacking); }},
      // (the blended alpha would fail where the fragment's passes)
      {"alpha test", [] { glEnable(GL_ALPHA_TEST), glAlphaFunc(GL_LESS, 0.5f); },
       [](uint32_t s, uint32_t d) { return s >> 24 < 0x80 ? each(s, d, kLacking) : d; }},
      {"colour mask", [] { glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE); },
       [](uint32_t s, uint32_t d) { return (each(s, d, kLacking) & 0xFF00FF) | (d & 0x00FF00); }},
      {"logic op xor", [] { glEnable(GL_COLOR_LOGIC_OP), glLogicOp(GL_XOR); },
       [](uint32_t s, uint32_t d) { return s ^ d; }},
      // Linear fog from 0 to 1.8 at the raster distance 0.9: halfway to blue.
      {"fog",
       [] {
         const GLfloat blue[4] = {0, 0, 1, 1};
         glEnable(GL_FOG), glFogi(GL_FOG_MODE, GL_LINEAR), glFogf(GL_FOG_START, 0), glFogf(GL_FOG_END, 1.8f);
         glFogfv(GL_FOG_COLOR, blue);
       },
       [](uint32_t s, uint32_t d) { return each((s & 0xFF000000u) | each(s, kBlue, kHalfway), d, kLacking); }},
      {"source alpha, one minus source colour", [] { glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_COLOR); },
       [](uint32_t s, uint32_t d) { return each(s, d, kOther); }},
  };
  enum Kind { IMAGE, ZOOMED, FLOATS, COPY, BITMAP };
  const char* kinds[] = {"image", "zoomed image", "image of floats", "copy", "bitmap"};
  std::vector<uint32_t> src(N * N), dst(N * N), half(N * N / 4);
  std::vector<GLfloat> floats;
  for (int j = 0; j < N; ++j)
    for (int i = 0; i < N; ++i) {
      src[j * N + i] = S(i, j), dst[j * N + i] = D(i, j);
      for (int k : {16, 8, 0, 24}) floats.push_back(((S(i, j) >> k) & 0xFF) / 255.0f);
      if (i % 2 == 0 && j % 2 == 0) half[j / 2 * N / 2 + i / 2] = S(i, j);
    }
  const std::vector<GLubyte> ones(N, 0xFF);
  glDisable(GL_DITHER);
  for (const FragmentOp& c : ops)
    for (const Kind kind : {IMAGE, ZOOMED, FLOATS, COPY, BITMAP}) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << kinds[kind]);
      sourceOverDestination(SX, SY, DX, DY, N, src, dst);
      glEnable(GL_BLEND), glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_COLOR);
      c.set();
      glColor4ub(0xCC, 0x66, 0x33, 0x66);
      glRasterPos3f(DX, DY, -0.9f);  // window depth 0.95, eye distance 0.9
      if (kind == IMAGE) glDrawPixels(N, N, GL_BGRA_EXT, GL_UNSIGNED_BYTE, src.data());
      if (kind == ZOOMED) {
        glPixelZoom(2, 2);
        glDrawPixels(N / 2, N / 2, GL_BGRA_EXT, GL_UNSIGNED_BYTE, half.data());
        glPixelZoom(1, 1);
      }
      if (kind == FLOATS) glDrawPixels(N, N, GL_RGBA, GL_FLOAT, floats.data());
      if (kind == COPY) glCopyPixels(SX, SY, N, N, GL_COLOR);
      if (kind == BITMAP) glBitmap(N, N, 0, 0, 0, 0, ones.data());
      undoFragmentOps();
      glDisable(GL_FOG);
      EXPECT_EQ(offInBlock(DX, DY, N,
                           [&](int i, int j) {
                             const uint32_t s = kind == BITMAP ? kRaster : kind == ZOOMED ? S(i & ~1, j & ~1) : S(i, j);
                             return c.rule(s, D(i, j));
                           }),
                0);
    }
  glEnable(GL_DITHER);
}

// The fragments of a bitmap and of an image meet the operations in force when
// they are drawn, whether those were set before or after glRasterPos (which
// only fixes the position, colour and depth): both leave what a quad of the
// raster colour at the raster depth leaves, and what OpenGL's rule for the
// operation gives, on the board, with the host blending and on the software
// path (the stencil test).
TEST_F(FragmentOps, PixelsMeetTheOperationsSetAfterTheRasterPosition) {
  constexpr int X = 30, Y = 34, N = 8;
  constexpr uint32_t kS = 0x99CC6633;  // the raster colour, alpha 0.6
  auto D = [](int i, int j) { return 0xFF600000u | uint32_t(0x10 + 8 * i) << 8 | uint32_t(0x40 + 8 * j); };
  static constexpr Channel kOver = [](double s, double d, double sa) { return s * sa + d * (1 - sa); };
  static constexpr Channel kHalfway = [](double s, double d, double) { return (s + d) / 2; };
  std::vector<FragmentOp> ops(std::begin(kFragmentOps), std::end(kFragmentOps));
  const FragmentOp more[] = {
      {"blend source alpha, one minus source alpha",
       [] { glEnable(GL_BLEND), glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); },
       [](uint32_t s, uint32_t d) { return each(s, d, kOver); }},
      {"the same on the software path",
       [] {
         glEnable(GL_STENCIL_TEST), glStencilFunc(GL_ALWAYS, 0, 0xF);
         glEnable(GL_BLEND), glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
       },
       [](uint32_t s, uint32_t d) { return each(s, d, kOver); }},
      {"stencil test fails", [] { glEnable(GL_STENCIL_TEST), glStencilFunc(GL_NEVER, 0, 0xF); },
       [](uint32_t, uint32_t d) { return d; }},
      {"alpha test fails", [] { glEnable(GL_ALPHA_TEST), glAlphaFunc(GL_LESS, 0.5f); },
       [](uint32_t, uint32_t d) { return d; }},
      // Linear fog from 0 to 1.8 at the raster distance 0.9: halfway to blue.
      {"fog",
       [] {
         const GLfloat blue[4] = {0, 0, 1, 1};
         glEnable(GL_FOG), glFogi(GL_FOG_MODE, GL_LINEAR), glFogf(GL_FOG_START, 0), glFogf(GL_FOG_END, 1.8f);
         glFogfv(GL_FOG_COLOR, blue);
       },
       [](uint32_t s, uint32_t) { return each(s, 0x0000FF, kHalfway); }},
  };
  ops.insert(ops.end(), std::begin(more), std::end(more));
  enum Kind { BITMAP, IMAGE, QUAD };
  const char* kinds[] = {"bitmap", "image", "quad"};
  std::vector<uint32_t> dst(N * N), src(N * N, kS);
  for (int j = 0; j < N; ++j)
    for (int i = 0; i < N; ++i) dst[j * N + i] = D(i, j);
  const std::vector<GLubyte> ones(N, 0xFF);
  glDisable(GL_DITHER);
  for (const FragmentOp& c : ops)
    for (const bool after : {false, true})
      for (const Kind kind : {BITMAP, IMAGE, QUAD}) {
        SCOPED_TRACE(testing::Message() << c.name << (after ? ", set after" : ", set before") << " the raster position, "
                                        << kinds[kind]);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glRasterPos2i(X, Y);
        glDrawPixels(N, N, GL_BGRA_EXT, GL_UNSIGNED_BYTE, dst.data());
        overDepthQuarter(X, Y, N);
        glColor4ub(0xCC, 0x66, 0x33, 0x99);
        if (!after) c.set();
        glRasterPos3f(X, Y, -0.9f);  // window depth 0.95, eye distance 0.9
        if (after) c.set();
        if (kind == BITMAP) glBitmap(N, N, 0, 0, 0, 0, ones.data());
        if (kind == IMAGE) glDrawPixels(N, N, GL_BGRA_EXT, GL_UNSIGNED_BYTE, src.data());
        if (kind == QUAD) {
          glBegin(GL_QUADS);
          glVertex3f(X, Y, -0.9f), glVertex3f(X + N, Y, -0.9f), glVertex3f(X + N, Y + N, -0.9f), glVertex3f(X, Y + N, -0.9f);
          glEnd();
        }
        undoFragmentOps();
        glDisable(GL_FOG), glDisable(GL_STENCIL_TEST);
        EXPECT_EQ(offInBlock(X, Y, N, [&](int i, int j) { return c.rule(kS, D(i, j)); }), 0);
      }
  glEnable(GL_DITHER);
}

// With GL_TEXTURE_2D on, every fragment of a pixel rectangle, a copy or a
// bitmap takes the raster position's texture coordinates: one texel of a
// 2 x 2 texture (red, cyan / yellow, blue, rows from the bottom) combined with
// the fragment's colour (0.2, 1, 0.4) by the environment's rule. A texel
// component of 0 or 1 makes every rule exact in bytes.
TEST_F(FragmentOps, PixelRectanglesCopiesAndBitmapsAreTextured) {
  const GLubyte texels[16] = {0xFF, 0, 0, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0xFF, 0, 0, 0xFF, 0xFF};
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  const GLfloat envColour[4] = {0.5f, 0.25f, 0.125f, 1.0f};
  glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, envColour);
  constexpr uint32_t kF = 0x33FF66;  // the fragments' colour
  enum Kind { DRAW, ZOOMED, POINTS, COPY, BITMAP };
  struct Case {
    const char* name;
    Kind kind;
    GLenum env;
    float s, t;
    uint32_t want;
  } cases[] = {
      {"image, modulate, red", DRAW, GL_MODULATE, 0.25f, 0.25f, 0x330000},
      {"image, modulate, cyan", DRAW, GL_MODULATE, 0.75f, 0.25f, 0x00FF66},
      {"image, modulate, repeated yellow", DRAW, GL_MODULATE, 1.25f, -0.25f, 0x33FF00},
      {"image, replace", DRAW, GL_REPLACE, 0.75f, 0.75f, 0x0000FF},
      {"image, decal", DRAW, GL_DECAL, 0.75f, 0.25f, 0x00FFFF},
      {"image, blend", DRAW, GL_BLEND, 0.75f, 0.25f, 0x334020},
      {"zoomed image", ZOOMED, GL_MODULATE, 0.75f, 0.25f, 0x00FF66},
      {"image point by point", POINTS, GL_MODULATE, 0.25f, 0.75f, 0x33FF00},
      {"copy", COPY, GL_MODULATE, 0.75f, 0.25f, 0x00FF66},
      {"bitmap", BITMAP, GL_MODULATE, 0.75f, 0.25f, 0x00FF66},
      {"bitmap, replace", BITMAP, GL_REPLACE, 0.25f, 0.25f, 0xFF0000},
  };
  const std::vector<GLubyte> image = [] {
    std::vector<GLubyte> v;
    for (int i = 0; i < 8 * 8; ++i) v.insert(v.end(), {0x33, 0xFF, 0x66, 0xFF});
    return v;
  }();
  const std::vector<GLubyte> ones(8, 0xFF);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    glDisable(GL_TEXTURE_2D);
    glClear(GL_COLOR_BUFFER_BIT);
    glRasterPos2i(100, 100);
    glDrawPixels(8, 8, GL_RGBA, GL_UNSIGNED_BYTE, image.data());  // the copy's source
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, c.env);
    glColor3ub(0x33, 0xFF, 0x66);
    glTexCoord2f(c.s, c.t);
    glRasterPos2i(20, 20);
    switch (c.kind) {
      case DRAW: glDrawPixels(8, 8, GL_RGBA, GL_UNSIGNED_BYTE, image.data()); break;
      case ZOOMED: glPixelZoom(2, 2), glDrawPixels(4, 4, GL_RGBA, GL_UNSIGNED_BYTE, image.data()), glPixelZoom(1, 1); break;
      case POINTS:
        glEnable(GL_ALPHA_TEST), glAlphaFunc(GL_ALWAYS, 0);
        glDrawPixels(8, 8, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
        glDisable(GL_ALPHA_TEST);
        break;
      case COPY: glCopyPixels(100, 100, 8, 8, GL_COLOR); break;
      case BITMAP: glBitmap(8, 8, 0, 0, 0, 0, ones.data()); break;
    }
    glDisable(GL_TEXTURE_2D);
    int bad = 0;
    for (int j = 0; j < 8; ++j)
      for (uint32_t got : rgbRow(20, 20 + j, 8)) bad += got != c.want;
    EXPECT_EQ(bad, 0) << std::hex << rgbAt(20, 20) << " want " << c.want;
    EXPECT_EQ(rgbAt(100, 100), kF);  // the source is untouched
    // A triangle drawn next is textured by its own coordinates again.
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBegin(GL_QUADS);
    glTexCoord2f(0.25f, 0.75f), glVertex2i(40, 40), glVertex2i(48, 40), glVertex2i(48, 48), glVertex2i(40, 48);
    glEnd();
    glDisable(GL_TEXTURE_2D);
    EXPECT_EQ(rgbAt(44, 44), 0xFFFF00u);
  }
  // Without texturing the same image keeps its colour.
  glRasterPos2i(20, 20);
  glDrawPixels(8, 8, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
  EXPECT_EQ(rgbAt(23, 23), kF);
  glDeleteTextures(1, &name);
}

using Rgba = std::array<float, 4>;
constexpr GLenum kBlendSources[] = {GL_ZERO,          GL_ONE,       GL_DST_COLOR,           GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA,
                                    GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE};
constexpr GLenum kBlendDestinations[] = {GL_ZERO,      GL_ONE,                 GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR,
                                         GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA};
// Channel c of source s blended over destination d by OpenGL's factors.
float blended(GLenum sf, GLenum df, const Rgba& s, const Rgba& d, int c) {
  const auto factor = [&](GLenum f) {
    switch (f) {
      case GL_ZERO: return 0.0f;
      case GL_ONE: return 1.0f;
      case GL_SRC_COLOR: return s[c];
      case GL_ONE_MINUS_SRC_COLOR: return 1 - s[c];
      case GL_DST_COLOR: return d[c];
      case GL_ONE_MINUS_DST_COLOR: return 1 - d[c];
      case GL_SRC_ALPHA: return s[3];
      case GL_ONE_MINUS_SRC_ALPHA: return 1 - s[3];
      case GL_DST_ALPHA: return d[3];
      case GL_ONE_MINUS_DST_ALPHA: return 1 - d[3];
      default: return c == 3 ? 1.0f : std::min(s[3], 1 - d[3]);  // saturate
    }
  };
  return std::clamp(s[c] * factor(sf) + d[c] * factor(df), 0.0f, 1.0f);
}
// Every pair in turn: a square of s over a clear to clear, which the buffer
// holds as d, its first `channels` channels against OpenGL's sums.
void expectEveryPair(const Rgba& s, const Rgba& d, const Rgba& clear, int channels) {
  glClearColor(clear[0], clear[1], clear[2], clear[3]);
  for (GLenum sf : kBlendSources)
    for (GLenum df : kBlendDestinations) {
      glClear(GL_COLOR_BUFFER_BIT);
      glBlendFunc(sf, df);
      glColor4fv(s.data());
      glRecti(10, 10, 20, 20);
      GLubyte got[4] = {};
      glReadPixels(14, 14, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, got);
      for (int c = 0; c < channels; ++c)
        EXPECT_NEAR(got[c], blended(sf, df, s, d, c) * 255, 3) << std::hex << "source " << sf << " destination " << df
                                                               << " channel " << c;
    }
}

// Every pair of blend factors OpenGL 1.1 has, one after another in one
// context (pairs the board has after pairs the host blends, and back), each
// over a fresh clear: the blend equation S x sf + D x df, clamped. Then the
// saturate factor against a destination alpha that a clear has just changed,
// and a logic op, which replaces blending of every pair.
TEST_F(FragmentOps, EveryBlendPairBlendsInTurn) {
  const Rgba S = {0.8f, 0.4f, 0.2f, 0.3f}, D = {0.2f, 0.4f, 0.6f, 0.5f};
  const auto rgbaAt = [](int x, int y) {
    GLubyte c[4] = {};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, c);
    return std::array<int, 4>{c[0], c[1], c[2], c[3]};
  };
  const auto expectBlend = [&](GLenum sf, GLenum df, const Rgba& s, const Rgba& d) {
    const std::array<int, 4> got = rgbaAt(14, 14);
    for (int c = 0; c < 4; ++c) {
      const float v = blended(sf, df, s, d, c);
      EXPECT_NEAR(got[c], v * 255, 3) << std::hex << "source " << sf << " destination " << df << " channel " << c;
    }
  };
  glDisable(GL_DITHER);
  glEnable(GL_BLEND);
  expectEveryPair(S, D, D, 4);
  // Saturate against the alpha a clear has just left (the square drawn first left 1).
  const Rgba opaque = {0.8f, 0.4f, 0.2f, 1.0f};
  glBlendFunc(GL_SRC_ALPHA_SATURATE, GL_ONE_MINUS_SRC_ALPHA);
  glColor4fv(opaque.data());
  glRecti(10, 10, 20, 20);
  glClear(GL_COLOR_BUFFER_BIT);
  glRecti(10, 10, 20, 20);
  expectBlend(GL_SRC_ALPHA_SATURATE, GL_ONE_MINUS_SRC_ALPHA, opaque, D);
  // A logic op replaces blending: GL_COPY writes the source as it is.
  glEnable(GL_COLOR_LOGIC_OP);
  glLogicOp(GL_COPY);
  for (GLenum sf : {GL_SRC_ALPHA_SATURATE, GL_SRC_ALPHA}) {
    glClear(GL_COLOR_BUFFER_BIT);
    glBlendFunc(sf, GL_ONE_MINUS_SRC_ALPHA);
    glColor4fv(S.data());
    glRecti(10, 10, 20, 20);
    expectBlend(GL_ONE, GL_ZERO, S, D);
  }
  glDisable(GL_COLOR_LOGIC_OP);
  glDisable(GL_BLEND);
  glEnable(GL_DITHER);
}

// The alpha test against a reference of 1: only alpha 1 is equal to it or
// above it, on the board and on the host (under the stencil test), and the
// query gives back what was set.
TEST_F(FragmentOps, AnAlphaTestAgainstOneTakesOnlyOne) {
  struct Case {
    GLenum func;
    bool opaquePasses, nearlyPasses;  // alpha 1, alpha 254 / 255
  } cases[] = {{GL_EQUAL, true, false}, {GL_GEQUAL, true, false}, {GL_LESS, false, true}, {GL_NOTEQUAL, false, true}};
  glEnable(GL_ALPHA_TEST);
  for (bool host : {false, true}) {
    if (host) glEnable(GL_STENCIL_TEST), glStencilFunc(GL_ALWAYS, 0, 0xF);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << std::hex << c.func << (host ? " on the host" : " on the board"));
      glClear(GL_COLOR_BUFFER_BIT);
      glAlphaFunc(c.func, 1.0f);
      GLint func = 0;
      GLfloat ref = -1;
      glGetIntegerv(GL_ALPHA_TEST_FUNC, &func);
      glGetFloatv(GL_ALPHA_TEST_REF, &ref);
      EXPECT_EQ(func, static_cast<GLint>(c.func));
      EXPECT_EQ(ref, 1.0f);
      glColor4f(1, 1, 1, 1), glRecti(10, 10, 20, 20);
      glColor4f(1, 1, 1, 254 / 255.0f), glRecti(30, 10, 40, 20);
      EXPECT_EQ(rgbAt(15, 15), c.opaquePasses ? 0xFFFFFFu : 0u);
      EXPECT_EQ(rgbAt(35, 15), c.nearlyPasses ? 0xFFFFFFu : 0u);
    }
  }
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_ALPHA_TEST);
}

// The alpha test looks at the fragment's own alpha, before blending: over a
// clear to alpha 0.5, squares of alpha 0.1 and 0.6 against the reference 0.3
// under pairs the board blends and pairs the host blends, each drawn (and
// blended) exactly where its own alpha passes. Then, with the host blending,
// images take the test of their own alpha, and squares after them and after a
// copy into a texture again.
TEST_F(FragmentOps, TheAlphaTestComesBeforeBlending) {
  const Rgba D = {0.2f, 0.4f, 0.6f, 0.5f};
  const struct {
    GLenum sf, df;
  } pairs[] = {{GL_ONE, GL_ZERO}, {GL_ONE, GL_ONE_MINUS_SRC_ALPHA}, {GL_ONE, GL_ONE_MINUS_SRC_COLOR},
               {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_COLOR}, {GL_ONE, GL_SRC_COLOR}};
  const struct {
    GLenum func;
    bool low, high;  // alpha 0.1, alpha 0.6 passes against 0.3
  } funcs[] = {{GL_LESS, true, false}, {GL_GREATER, false, true}, {GL_GEQUAL, false, true}};
  const auto rgbaAt = [](int x, int y) {
    GLubyte c[4] = {};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, c);
    return std::array<int, 4>{c[0], c[1], c[2], c[3]};
  };
  glDisable(GL_DITHER);
  glClearColor(D[0], D[1], D[2], D[3]);
  glEnable(GL_BLEND);
  glEnable(GL_ALPHA_TEST);
  for (const auto& p : pairs)
    for (const auto& f : funcs) {
      glClear(GL_COLOR_BUFFER_BIT);
      glBlendFunc(p.sf, p.df);
      glAlphaFunc(f.func, 0.3f);
      for (int k = 0; k < 2; ++k) {
        const Rgba S = {0.8f, 0.4f, 0.2f, k ? 0.6f : 0.1f};
        glColor4fv(S.data());
        glRecti(10 + 20 * k, 10, 20 + 20 * k, 20);
        const bool passes = k ? f.high : f.low;
        const std::array<int, 4> got = rgbaAt(14 + 20 * k, 14);
        for (int c = 0; c < 4; ++c)
          EXPECT_NEAR(got[c], (passes ? blended(p.sf, p.df, S, D, c) : D[c]) * 255, 3)
              << std::hex << "source " << p.sf << " destination " << p.df << " function " << f.func << " alpha "
              << S[3] << " channel " << c;
      }
    }
  // The host blends; the images are tested on their own alpha.
  glClear(GL_COLOR_BUFFER_BIT);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_COLOR);
  glAlphaFunc(GL_LESS, 0.3f);
  glColor4f(1, 1, 1, 0.1f);
  glRecti(10, 30, 20, 40);
  for (int k = 0; k < 2; ++k) {
    const std::vector<uint32_t> image(8 * 8, k ? 0x80FFFFFFu : 0x1AFFFFFFu);  // RGBA bytes, alpha 0.5 or 0.1
    glRasterPos2i(30 + 20 * k, 30);
    glDrawPixels(8, 8, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
  }
  glRecti(70, 30, 80, 40);
  // A copy into a texture validates after a change of reference, before the next square.
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glAlphaFunc(GL_LESS, 0.35f);
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, 8, 8);
  glRecti(90, 30, 100, 40);
  glDeleteTextures(1, &name);
  const int clearRed = static_cast<int>(D[0] * 255 + 0.5f);
  EXPECT_EQ(rgbaAt(14, 34)[0], 255) << "square";
  EXPECT_EQ(rgbaAt(34, 34)[0], 255) << "image of alpha 0.1";
  EXPECT_EQ(rgbaAt(54, 34)[0], clearRed) << "image of alpha 0.5";
  EXPECT_EQ(rgbaAt(74, 34)[0], 255) << "square after the images";
  EXPECT_EQ(rgbaAt(94, 34)[0], 255) << "square after a texture copy";
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_BLEND);
  glClearColor(0, 0, 0, 0);
  glEnable(GL_DITHER);
}

// A bitmap's fragments take the raster colour through the alpha test, drawn
// as one request, bit by bit (cut by the window's edge) or on the host (under
// the stencil test).
TEST_F(FragmentOps, BitmapsTakeTheAlphaTestOfTheRasterColour) {
  static const GLubyte solid[8 * 4] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                       0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                       0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  const struct {
    GLenum func;
    bool drawn;  // raster alpha 0.7 against the reference 0.5
  } cases[] = {{GL_LESS, false}, {GL_NEVER, false}, {GL_GREATER, true}, {GL_NOTEQUAL, true}};
  glEnable(GL_ALPHA_TEST);
  for (int way = 0; way < 3; ++way) {
    if (way == 2) glEnable(GL_STENCIL_TEST), glStencilFunc(GL_ALWAYS, 0, 0xF);
    const int x = way == 1 ? kW - 16 : 20;  // (the bitmap is 32 wide)
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "way " << way << ", function " << std::hex << c.func);
      glClear(GL_COLOR_BUFFER_BIT);
      glAlphaFunc(c.func, 0.5f);
      glColor4f(1, 1, 1, 0.7f);
      glRasterPos2i(x, 10);
      glBitmap(32, 8, 0, 0, 0, 0, solid);
      EXPECT_EQ(rgbAt(x + 4, 12), c.drawn ? 0xFFFFFFu : 0u);
    }
  }
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_ALPHA_TEST);
}

// A format without alpha planes blends as if every destination alpha were 1,
// as it reads back: the destination-alpha factors are constants, on the board
// and on the host (the pairs the board lacks).
TEST(FormatsWithoutAlpha, BlendWithADestinationAlphaOfOne) {
  ProgramWindow w(0, Window::kTop, kW, kH, ProgramWindowFormat{PFD_DOUBLEBUFFER, PFD_TYPE_RGBA, 32, 0});
  const HGLRC rc = wglCreateContext(w.hdc);
  ASSERT_TRUE(wglMakeCurrent(w.hdc, rc));
  GLint alphaBits = -1;
  glGetIntegerv(GL_ALPHA_BITS, &alphaBits);
  ASSERT_EQ(alphaBits, 0);
  glViewport(0, 0, kW, kH);
  glMatrixMode(GL_PROJECTION);
  glOrtho(0, kW, 0, kH, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glDisable(GL_DITHER);
  const Rgba S = {0.8f, 0.4f, 0.2f, 0.3f}, D = {0.2f, 0.4f, 0.6f, 1.0f};
  glEnable(GL_BLEND);
  expectEveryPair(S, D, {D[0], D[1], D[2], 0.0f}, 3);  // (the alpha cleared to is not kept)
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(rc);
}

}  // namespace
