// Pixel rectangles through the runtime in a window whose left and top are not
// 0: glDrawPixels then glReadPixels for every format and type, the path each
// image takes to the board, zoom and clipping, stencil and depth images, wide
// reads, glCopyPixels and glBitmap.
#include <gtest/gtest.h>
#include <windows.h>
#include <GL/gl.h>
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <tuple>
#include <utility>
#include <vector>
#include "board/board_test.h"
#include "display/display_test.h"
#include "nt/nt_test.h"
#include "oglnt/glcontext.h"
#include "window.h"

namespace {
constexpr int kLeft = 100, kTop = 40, kW = 320, kH = 240;

class PixelsRuntime : public WindowContextTest {
 protected:
  PixelsRuntime() : WindowContextTest(kLeft) {}
  void SetUp() override {
    WindowContextTest::SetUp();
    if (HasFatalFailure()) return;
    glDrawBuffer(GL_FRONT);
    glReadBuffer(GL_FRONT);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glFlush();
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  GlContext* gc() { return GlGetCurrentContext(); }
  // The raster position at GL window (x, y) with depth z.
  void rasterPos(float x, float y, float z = 0.0f) {
    UrpRasterPos& r = gc()->urp.rasterPos;
    r.vertex.xformed[0] = x + 0.063f, r.vertex.xformed[1] = y + 0.001f, r.vertex.xformed[2] = z;
    r.invalid = 0;
  }
  // The front buffer's pixel at GL window (x, y).
  uint32_t pixel(int x, int y) { return BoardTestPixel(BOARD_PLANE_FRONT, kLeft + x, kTop + kH - 1 - y); }
  std::vector<uint32_t> readBgra(int x, int y, int width, int height) {
    std::vector<uint32_t> out(size_t(width) * height, 0xDEADBEEF);
    glReadPixels(x, y, width, height, GL_BGRA_EXT, GL_UNSIGNED_BYTE, out.data());
    return out;
  }
  void resetPixelModes() {
    glPixelZoom(1, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
  }
};

// Bytes of an image of w x h pixels, each component value v(pixel, element).
template <class T>
std::vector<uint8_t> image(int n, int elements, T (*value)(int, int)) {
  std::vector<uint8_t> bytes(size_t(n) * elements * sizeof(T));
  for (int p = 0; p < n; ++p)
    for (int e = 0; e < elements; ++e) {
      T v = value(p, e);
      std::memcpy(&bytes[(size_t(p) * elements + e) * sizeof(T)], &v, sizeof v);
    }
  return bytes;
}

TEST_F(PixelsRuntime, DrawThenReadReturnsTheImageForEveryFormatAndType) {
  struct Format {
    GLenum format;
    int elements;
  } formats[] = {{GL_RED, 1},  {GL_GREEN, 1}, {GL_BLUE, 1}, {GL_ALPHA, 1},     {GL_RGB, 3},           {GL_RGBA, 4},
                 {GL_BGR_EXT, 3}, {GL_BGRA_EXT, 4}, {GL_LUMINANCE, 1}, {GL_LUMINANCE_ALPHA, 2}};
  const int W = 4, H = 3, N = W * H;
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // Byte levels 0, 17, 34, ... exact in every type; luminance kept at or below a third.
  auto level = [](int p, int e) { return (p * 5 + e * 3) % 16 * 17 / 3; };
  for (const Format& f : formats) {
    for (GLenum type : {GL_UNSIGNED_BYTE, GL_UNSIGNED_SHORT, GL_UNSIGNED_INT, GL_FLOAT, GL_BYTE}) {
      SCOPED_TRACE(std::to_string(f.format) + "/" + std::to_string(type));
      std::vector<uint8_t> in, out;
      const int E = f.elements;
      switch (type) {
        case GL_UNSIGNED_BYTE:
          in.resize(N * E);
          for (int i = 0; i < N * E; ++i) in[i] = uint8_t(level(i / E, i % E));
          break;
        case GL_UNSIGNED_SHORT: {
          std::vector<uint16_t> v(N * E);
          for (int i = 0; i < N * E; ++i) v[i] = uint16_t(level(i / E, i % E) * 257);
          in.assign(reinterpret_cast<uint8_t*>(v.data()), reinterpret_cast<uint8_t*>(v.data() + v.size()));
          break;
        }
        case GL_UNSIGNED_INT: {
          std::vector<uint32_t> v(N * E);
          for (int i = 0; i < N * E; ++i) v[i] = uint32_t(level(i / E, i % E) * 16843009u);
          in.assign(reinterpret_cast<uint8_t*>(v.data()), reinterpret_cast<uint8_t*>(v.data() + v.size()));
          break;
        }
        case GL_BYTE:  // c draws (2c + 1) / 255: the odd levels
          in.resize(N * E);
          for (int i = 0; i < N * E; ++i) in[i] = uint8_t(level(i / E, i % E) / 2);
          break;
        default: {
          std::vector<float> v(N * E);
          for (int i = 0; i < N * E; ++i) v[i] = level(i / E, i % E) / 255.0f;
          in.assign(reinterpret_cast<uint8_t*>(v.data()), reinterpret_cast<uint8_t*>(v.data() + v.size()));
          break;
        }
      }
      glClear(GL_COLOR_BUFFER_BIT);
      rasterPos(10, 20);
      glDrawPixels(W, H, f.format, type, in.data());
      ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
      // Read back in unsigned bytes: every component is a byte level.
      std::vector<uint8_t> got(N * E, 0xAB);
      glReadPixels(10, 20, W, H, f.format, GL_UNSIGNED_BYTE, got.data());
      for (int i = 0; i < N * E; ++i) {
        int want = level(i / E, i % E);
        if (type == GL_BYTE) want = want / 2 * 2 + 1;
        if (f.format == GL_LUMINANCE || (f.format == GL_LUMINANCE_ALPHA && i % E == 0)) want = std::min(255, 3 * want);
        ASSERT_EQ(got[i], want) << "element " << i;
      }
      // In floats the image itself comes back (luminance is the clamped sum).
      if (type == GL_FLOAT && f.format != GL_LUMINANCE && f.format != GL_LUMINANCE_ALPHA) {
        std::vector<float> back(N * E, -1.0f);
        glReadPixels(10, 20, W, H, f.format, GL_FLOAT, back.data());
        ASSERT_EQ(std::memcmp(back.data(), in.data(), in.size()), 0);
      }
    }
  }
}

// Components of unsigned shorts draw the nearest byte of v / 65535, not the
// high byte: values whose low byte moves the nearest one.
TEST_F(PixelsRuntime, ShortImagesDrawTheNearestBytes) {
  const std::vector<uint16_t> v = {1000, 65000, 0x80FF, 0xFFFF, 0, 200, 0x7F80, 12345, 40000};
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  rasterPos(10, 20);
  glDrawPixels(3, 1, GL_RGB, GL_UNSIGNED_SHORT, v.data());
  std::vector<uint8_t> got(9, 0xAB);
  glReadPixels(10, 20, 3, 1, GL_RGB, GL_UNSIGNED_BYTE, got.data());
  for (size_t i = 0; i < v.size(); ++i) EXPECT_EQ(got[i], std::lround(v[i] * 255.0 / 65535)) << "short " << v[i];
}

TEST_F(PixelsRuntime, SignedTypesMapTwoCPlusOneOverTwoToTheNMinusOne) {
  const int8_t b[4] = {127, 127, 64, 0};  // blue, green, red, alpha
  rasterPos(0, 0);
  glDrawPixels(1, 1, GL_BGRA_EXT, GL_BYTE, b);
  EXPECT_EQ(pixel(0, 0) & 0xFFFFFF, 0x81FFFFu);  // 127 draws 255, 64 draws 129
  const int16_t s[3] = {32767, 0, -5};
  rasterPos(1, 0);
  glDrawPixels(1, 1, GL_RGB, GL_SHORT, s);
  EXPECT_EQ(pixel(1, 0), 0xFFFF0000u);  // 32767: the nearest byte of its value, 255
}

// Every channel value c read back as an integer type of b bits is OpenGL's
// (2^b - 1) c / 255 (unsigned) or ((2^b - 1) c / 255 - 1) / 2 (signed) to the
// nearest, whichever path the read takes: the whole-band packer (no
// transfer), the per-pixel packer (a transfer that leaves red alone) and the
// library's writers (luminance, here red alone). The 8- and 16-bit types give
// one value on every path; the 32-bit ones, computed from a float component
// on the paths that transfer, lie within that float's precision of it, and
// black and white are exact (the library's writers gave white 2^32 - 512).
TEST_F(PixelsRuntime, IntegerReadsGiveOneValueOnEveryPath) {
  std::vector<uint32_t> reds(256);
  for (uint32_t c = 0; c < 256; ++c) reds[c] = 0xFF000000u | c;  // RGBA bytes: red c, green and blue 0
  rasterPos(0, 0);
  glDrawPixels(256, 1, GL_RGBA, GL_UNSIGNED_BYTE, reds.data());
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  const auto read = [](GLenum format, GLenum type, int elements, auto one) {
    std::vector<decltype(one)> v(size_t(256) * elements);
    glReadPixels(0, 0, 256, 1, format, type, v.data());
    std::vector<double> red(256);
    for (int c = 0; c < 256; ++c) red[c] = static_cast<double>(v[size_t(c) * elements]);
    return red;
  };
  const auto paths = [&](GLenum type, auto one) {
    std::vector<std::vector<double>> r;
    r.push_back(read(GL_RGB, type, 3, one));
    glPixelTransferf(GL_GREEN_BIAS, 0.25f);
    r.push_back(read(GL_RGB, type, 3, one));
    glPixelTransferf(GL_GREEN_BIAS, 0.0f);
    r.push_back(read(GL_LUMINANCE, type, 1, one));
    return r;
  };
  const char* names[] = {"band", "per pixel", "luminance"};
  struct Type {
    GLenum type;
    int bits;
    bool signedType;
    std::vector<std::vector<double>> r;
  } types[] = {{GL_UNSIGNED_BYTE, 8, false, paths(GL_UNSIGNED_BYTE, uint8_t{})},
               {GL_BYTE, 8, true, paths(GL_BYTE, int8_t{})},
               {GL_UNSIGNED_SHORT, 16, false, paths(GL_UNSIGNED_SHORT, uint16_t{})},
               {GL_SHORT, 16, true, paths(GL_SHORT, int16_t{})},
               {GL_UNSIGNED_INT, 32, false, paths(GL_UNSIGNED_INT, uint32_t{})},
               {GL_INT, 32, true, paths(GL_INT, int32_t{})}};
  for (const Type& t : types) {
    const double steps = std::ldexp(1.0, t.bits) - 1;
    // (a float component near c / 255 after the transfer's arithmetic: two
    // units of a float's last place below 1)
    const double slack = t.bits == 32 ? std::ldexp(1.0, t.bits - 23) : 0.5;
    for (int c = 0; c < 256; ++c) {
      const double exact = t.signedType ? (steps * c / 255 - 1) / 2 : steps * c / 255;
      for (int k = 0; k < 3; ++k) {
        const double got = t.r[k][c];
        EXPECT_LE(std::fabs(got - exact), c == 0 || c == 255 ? 0.5 : slack)
            << names[k] << " type " << t.type << " channel " << c;
        if (t.bits < 32) {
          EXPECT_EQ(got, t.r[0][c]) << names[k] << " type " << t.type << " channel " << c;
        }
      }
    }
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(PixelsRuntime, PathChoiceThroughTheEscapeRecorder) {
  std::vector<uint32_t> img(8 * 8, 0xFF336699);
  rasterPos(5, 5);
  DispTestRecord(TRUE);
  glDrawPixels(8, 8, GL_BGRA_EXT, GL_UNSIGNED_BYTE, img.data());
  auto writes = [] {
    std::vector<GlWriteRectIn> r;
    for (const DispRequest& q : DispTestTakeRequests())
      if (q.subCommand == OGLCMD_WRITE_RECT) {
        GlWriteRectIn w;
        std::memcpy(&w, q.in.data(), sizeof w);
        r.push_back(w);
      }
    return r;
  };
  std::vector<GlWriteRectIn> got = writes();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].pixels, GlPtrWord(img.data()));  // the client's memory itself
  EXPECT_EQ(got[0].x, kLeft + 5);
  EXPECT_EQ(got[0].y, kTop + kH - 1 - 5);
  // Clipped at the left edge: the packed path, from the scratch block.
  rasterPos(-3, 5);
  glDrawPixels(8, 8, GL_BGRA_EXT, GL_UNSIGNED_BYTE, img.data());
  got = writes();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_NE(got[0].pixels, GlPtrWord(img.data()));
  EXPECT_EQ(got[0].x, kLeft);
  EXPECT_EQ(got[0].width, 5);
  // Under the alpha test: points, and point size and smoothing come back.
  glPointSize(3.0f);
  glEnable(GL_POINT_SMOOTH);
  glEnable(GL_ALPHA_TEST);
  const uint32_t pf2 = gc()->urp.flags.pf2;
  glDrawPixels(2, 2, GL_BGRA_EXT, GL_UNSIGNED_BYTE, img.data());
  glFlush();
  EXPECT_TRUE(writes().empty());
  EXPECT_EQ(gc()->urp.pointSize, 3.0f);
  EXPECT_EQ(gc()->urp.flags.pf2 & URP_PF2_POINT_SMOOTH, pf2 & URP_PF2_POINT_SMOOTH);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_POINT_SMOOTH);
  DispTestRecord(FALSE);
  EXPECT_EQ(pixel(0, 5), 0xFF336699u);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(PixelsRuntime, ZoomAndClippingGiveThePixelsTheyDefine) {
  // A 4 x 2 image of distinct pixels; pixel (c, r) is 0xFF0000rc.
  uint32_t img[8];
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 4; ++c) img[r * 4 + c] = 0xFF000000u | uint32_t(r << 4 | c);
  struct Case {
    const char* name;
    float x, y, zx, zy;
    int col(int outCol) const;  // not used
  };
  auto draw = [&](float x, float y, float zx, float zy) {
    glClear(GL_COLOR_BUFFER_BIT);
    glPixelZoom(zx, zy);
    rasterPos(x, y);
    glDrawPixels(4, 2, GL_BGRA_EXT, GL_UNSIGNED_BYTE, img);
    glPixelZoom(1, 1);
  };
  auto src = [&](int c, int r) { return img[r * 4 + c]; };
  // Zoom 2: every pixel doubled both ways.
  draw(10, 10, 2, 2);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(pixel(10 + x, 10 + y), src(x / 2, y / 2)) << x << "," << y;
  EXPECT_EQ(pixel(18, 10), 0u);
  // Zoom 0.5: pixel centres lie where source pixels 1 and 3 of row 1 begin.
  draw(10, 10, 0.5f, 0.5f);
  EXPECT_EQ(pixel(10, 10), src(1, 1));
  EXPECT_EQ(pixel(11, 10), src(3, 1));
  EXPECT_EQ(pixel(12, 10), 0u);
  EXPECT_EQ(pixel(10, 11), 0u);
  // Zoom 1.5: a pixel centre on the boundary of two zoomed pixels belongs to
  // the one that begins there: pixels repeated 1, 2, 1, 2 times (6 columns),
  // rows 1, 2.
  draw(10, 10, 1.5f, 1.5f);
  const int cols[6] = {0, 1, 1, 2, 3, 3};
  for (int x = 0; x < 6; ++x) {
    EXPECT_EQ(pixel(10 + x, 10), src(cols[x], 0)) << x;
    EXPECT_EQ(pixel(10 + x, 11), src(cols[x], 1)) << x;
    EXPECT_EQ(pixel(10 + x, 12), src(cols[x], 1)) << x;
  }
  EXPECT_EQ(pixel(16, 10), 0u);
  // Zoom -1 in x: mirrored, source column 0 covering [19, 20), left of the
  // raster position.
  draw(20, 10, -1, 1);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(pixel(16 + x, 10), src(3 - x, 0)) << x;
  EXPECT_EQ(pixel(20, 10), 0u);
  // Zoom -1 in y: row 0 in the row below the raster position, row 1 below it.
  draw(20, 10, 1, -1);
  EXPECT_EQ(pixel(20, 10), 0u);
  EXPECT_EQ(pixel(20, 9), src(0, 0));
  EXPECT_EQ(pixel(20, 8), src(0, 1));
  // Clipping at each window edge drops exactly the hidden pixels.
  draw(-2, 5, 1, 1);
  EXPECT_EQ(pixel(0, 5), src(2, 0));
  EXPECT_EQ(pixel(1, 5), src(3, 0));
  EXPECT_EQ(BoardTestPixel(BOARD_PLANE_FRONT, kLeft - 1, kTop + kH - 1 - 5), 0u);
  draw(kW - 2, 5, 1, 1);
  EXPECT_EQ(pixel(kW - 2, 5), src(0, 0));
  EXPECT_EQ(pixel(kW - 1, 5), src(1, 0));
  EXPECT_EQ(BoardTestPixel(BOARD_PLANE_FRONT, kLeft + kW, kTop + kH - 1 - 5), 0u);
  draw(5, kH - 1, 1, 1);
  EXPECT_EQ(pixel(5, kH - 1), src(0, 0));
  EXPECT_EQ(BoardTestPixel(BOARD_PLANE_FRONT, kLeft + 5, kTop - 1), 0u);
  draw(5, -1, 1, 1);
  EXPECT_EQ(pixel(5, 0), src(0, 1));
  EXPECT_EQ(BoardTestPixel(BOARD_PLANE_FRONT, kLeft + 5, kTop + kH), 0u);
  // Zoom 2 with one hidden output column: source column 0 keeps its visible
  // half, the others are whole.
  draw(-1, 5, 2, 1);
  const int narrow[7] = {0, 1, 1, 2, 2, 3, 3};
  for (int x = 0; x < 7; ++x) EXPECT_EQ(pixel(x, 5), src(narrow[x], 0)) << x;
  EXPECT_EQ(pixel(7, 5), 0u);
}

TEST_F(PixelsRuntime, StencilAndDepthImagesReadBackAsDrawn) {
  // The window's pixel format has depth; its stencil comes with the board's planes.
  const uint8_t st[6] = {5, 17, 0, 15, 3, 1};
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  rasterPos(30, 30);
  if (gc()->modes.stencilPresent) {
    glDrawPixels(3, 2, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, st);
    uint8_t got[6] = {};
    glReadPixels(30, 30, 3, 2, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, got);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i], st[i] & 0xF) << i << " board " << std::hex << BoardTestPixel(BOARD_PLANE_STENCIL, kLeft + 30 + i % 3, kTop + kH - 1 - 30 - i / 3);
    EXPECT_EQ(BoardTestPixel(BOARD_PLANE_STENCIL, kLeft + 30, kTop + kH - 1 - 30), 5u);
  }
  const float depth[4] = {0.0f, 0.25f, 0.5f, 1.0f};
  glEnable(GL_DEPTH_TEST);  // depth is written through the depth test
  glDepthFunc(GL_ALWAYS);
  glDrawPixels(4, 1, GL_DEPTH_COMPONENT, GL_FLOAT, depth);
  glDisable(GL_DEPTH_TEST);
  float back[4] = {};
  glReadPixels(30, 30, 4, 1, GL_DEPTH_COMPONENT, GL_FLOAT, back);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(back[i], depth[i], 1e-6) << i << " board " << std::hex << BoardTestPixel(BOARD_PLANE_DEPTH, kLeft + 30 + i, kTop + kH - 1 - 30);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(PixelsRuntime, AReadWiderThanTheBandIsComplete) {
  // 3000 columns from x = -1000: the visible part reads the window, the rest 0.
  std::vector<uint32_t> row(kW, 0);
  for (int x = 0; x < kW; ++x) row[x] = 0xFF000000u | uint32_t(x);
  rasterPos(0, 7);
  glDrawPixels(kW, 1, GL_BGRA_EXT, GL_UNSIGNED_BYTE, row.data());
  std::vector<uint32_t> got(3 * 3000, 0xDEADBEEF);
  glReadPixels(-1000, 6, 3000, 3, GL_BGRA_EXT, GL_UNSIGNED_BYTE, got.data());
  for (int x = 0; x < 3000; ++x) {
    const int wx = x - 1000;
    ASSERT_EQ(got[3000 + x], wx >= 0 && wx < kW ? row[wx] : BoardTestPixel(BOARD_PLANE_FRONT, kLeft + wx, kTop + kH - 8))
        << x;
    ASSERT_NE(got[x], 0xDEADBEEFu) << x;
  }
}

TEST_F(PixelsRuntime, ReadsSeeEveryPacketBeforeThem) {
  glColor3f(1, 0, 0);
  glBegin(GL_POINTS);
  glVertex2f(0, 0);  // the centre of the viewport
  glEnd();
  const std::vector<uint32_t> got = readBgra(kW / 2, kH / 2, 1, 1);  // no glFlush
  EXPECT_EQ(got[0], 0xFFFF0000u);
}

TEST_F(PixelsRuntime, CopyPixelsOverlapping) {
  uint32_t img[16];
  for (int i = 0; i < 16; ++i) img[i] = 0xFF000000u | uint32_t(i + 1);
  rasterPos(10, 10);
  glDrawPixels(4, 4, GL_BGRA_EXT, GL_UNSIGNED_BYTE, img);
  // Zoom 1: one copy request, one pixel up and right, overlapping.
  DispTestRecord(TRUE);
  rasterPos(11, 11);
  glCopyPixels(10, 10, 4, 4, GL_COLOR);
  int copies = 0;
  for (const DispRequest& q : DispTestTakeRequests()) copies += q.subCommand == OGLCMD_COPY_PIXELS;
  DispTestRecord(FALSE);
  EXPECT_EQ(copies, 1);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(pixel(11 + c, 11 + r), img[r * 4 + c]) << c << "," << r;
  EXPECT_EQ(pixel(10, 10), img[0]);
  // Zoom 2 goes through pixel groups, from the same (overlapping) place.
  glClear(GL_COLOR_BUFFER_BIT);
  rasterPos(10, 10);
  glDrawPixels(4, 4, GL_BGRA_EXT, GL_UNSIGNED_BYTE, img);
  DispTestRecord(TRUE);
  glPixelZoom(2, 2);
  rasterPos(12, 12);
  glCopyPixels(10, 10, 4, 4, GL_COLOR);
  glPixelZoom(1, 1);
  copies = 0;
  for (const DispRequest& q : DispTestTakeRequests()) copies += q.subCommand == OGLCMD_COPY_PIXELS;
  DispTestRecord(FALSE);
  EXPECT_EQ(copies, 0);
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) EXPECT_EQ(pixel(12 + c, 12 + r), img[(r / 2) * 4 + c / 2]) << c << "," << r;
  // A copy whose source lies partly left of the window copies only the visible part.
  glClear(GL_COLOR_BUFFER_BIT);
  rasterPos(0, 0);
  glDrawPixels(4, 4, GL_BGRA_EXT, GL_UNSIGNED_BYTE, img);
  rasterPos(50, 50);
  glCopyPixels(-2, 0, 4, 1, GL_COLOR);
  EXPECT_EQ(pixel(50, 50), 0u);
  EXPECT_EQ(pixel(52, 50), img[0]);
  EXPECT_EQ(pixel(53, 50), img[1]);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(PixelsRuntime, BitmapFastAndPerBitPathsAgree) {
  // 10 x 3, rows of 2 bytes; row 0 (bottom) first.
  const GLubyte bits[6] = {0xC0, 0x40, 0x3F, 0x80, 0x81, 0xC0};
  glColor3f(0, 1, 0);
  auto draw = [&](bool perBit, float x, float y) {
    glClear(GL_COLOR_BUFFER_BIT);
    rasterPos(x, y);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (perBit) glPixelStorei(GL_UNPACK_ROW_LENGTH, 16);  // same layout, the per-bit path
    gc()->urp.rasterPos.color[0] = 0, gc()->urp.rasterPos.color[1] = 256, gc()->urp.rasterPos.color[2] = 0;
    glBitmap(10, 3, 0, 0, 11, 0, bits);
    glFlush();
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    std::vector<uint32_t> frame;
    for (int r = -1; r < 4; ++r)
      for (int c = -1; c < 12; ++c) frame.push_back(pixel(int(x) + c, int(y) + r));
    return frame;
  };
  const std::vector<uint32_t> fast = draw(false, 40, 40), slow = draw(true, 40, 40);
  EXPECT_EQ(fast, slow);
  // Bit (c, r) set lands at (40 + c, 40 + r).
  EXPECT_NE(fast[1 * 13 + 1], 0u);   // row 0, column 0
  EXPECT_EQ(fast[1 * 13 + 3], 0u);   // row 0, column 2
  EXPECT_NE(fast[3 * 13 + 1 + 9], 0u);  // row 2, column 9
  EXPECT_EQ(gc()->urp.rasterPos.vertex.xformed[0], 40 + 11 + 0.063f);
  // At the window's left edge: clipped, per bit.
  std::vector<uint32_t> clipped = draw(false, -1, 40);
  EXPECT_NE(pixel(0, 40), 0u);  // column 1 of row 0
  EXPECT_EQ(BoardTestPixel(BOARD_PLANE_FRONT, kLeft - 1, kTop + kH - 1 - 40), 0u);
  // At GL row 0 the bottom row is kept.
  draw(false, 5, 0);
  EXPECT_NE(pixel(5, 0), 0u);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// glOrtho over a width x height window in pixels: glRasterPos gives window
// coordinates through the transform, inexact in float (in a 64 x 48 window
// row 5 comes out a hair below 5, in this 320 x 240 one column 5).
void pixelOrtho(int width = kW, int height = kH) {
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, width, 0, height, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

// OpenGL puts a bitmap's lower left corner at floor(x - xorig),
// floor(y - yorig). Positions are given in hundredths so that the reference
// is exact; the driver allows 0.0001 below a whole pixel for the transform's
// float error. Each case is drawn in two windows, on the one-request path,
// bit by bit and from a display list; only pixels inside the window are
// expected (a position outside the viewport draws nothing).
TEST_F(PixelsRuntime, BitmapLandsAtTheFloorOfTheRasterPositionLessItsOrigin) {
  struct Case {
    int x, y, xorig, yorig;  // hundredths of a pixel
  } cases[] = {
      {500, 500, 0, 0},        {530, 770, 0, 0},      {530, 770, 30, 70},    {1050, 2025, 0, 0},
      {1050, 2025, 50, 25},    {1000, 1000, -125, 75}, {1000, 1000, 370, -220}, {1, 99, 0, 0},
      {700, 300, 250, 150},    {12345, 6789, 1234, 567}, {6300, 4700, 0, 0},  {3100, 2300, 3000, 2000},
      {100, 100, 200, 0},      {5000, 23950, 0, 0},   {31950, 1000, 0, 0},   {100, 100, 0, 150},
      {0, 0, 0, 0},            {2000, 0, 0, 0},       {0, 4000, 0, 0},       {6000, 4500, 0, 0},
  };
  auto floorDiv = [](int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
  // 3 x 2: column 0 of the bottom row and column 2 of the top row.
  const GLubyte bits[2] = {0x80, 0x20};
  ProgramWindow small(kLeft + kW + 10, kTop, 64, 48);
  HGLRC smallRc = wglCreateContext(small.hdc);
  for (auto [hdc, rc, W, H] : {std::tuple{w.hdc, this->rc, kW, kH}, std::tuple{small.hdc, smallRc, 64, 48}}) {
    ASSERT_TRUE(wglMakeCurrent(hdc, rc));
    glDrawBuffer(GL_FRONT);
    glReadBuffer(GL_FRONT);
    pixelOrtho(W, H);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glColor3f(1, 1, 1);
    for (const Case& c : cases)
      for (int path = 0; path < 3; ++path) {
        SCOPED_TRACE(::testing::Message() << W << " x " << H << ": " << c.x << "/100, " << c.y << "/100 less "
                                          << c.xorig << "/100, " << c.yorig << "/100, path " << path);
        glClear(GL_COLOR_BUFFER_BIT);
        glRasterPos2f(c.x / 100.0f, c.y / 100.0f);
        const float xo = c.xorig / 100.0f, yo = c.yorig / 100.0f;
        if (path == 2) {
          glNewList(1, GL_COMPILE);
          glBitmap(3, 2, xo, yo, 0, 0, bits);
          glEndList();
          glCallList(1);
          glDeleteLists(1, 1);
        } else {
          if (path == 1) glPixelStorei(GL_UNPACK_ROW_LENGTH, 8);  // the same bytes, bit by bit
          glBitmap(3, 2, xo, yo, 0, 0, bits);
          glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        }
        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        const int X = floorDiv(c.x - c.xorig, 100), Y = floorDiv(c.y - c.yorig, 100);
        std::vector<std::pair<int, int>> want, got;
        if (c.x <= W * 100 && c.y <= H * 100)
          for (auto [px, py] : {std::pair{X, Y}, std::pair{X + 2, Y + 1}})
            if (px >= 0 && px < W && py >= 0 && py < H) want.emplace_back(px, py);
        const std::vector<uint32_t> frame = readBgra(0, 0, W, H);
        for (int py = 0; py < H; ++py)
          for (int px = 0; px < W; ++px)
            if (frame[size_t(py) * W + px] & 0xFFFFFF) got.emplace_back(px, py);
        EXPECT_EQ(got, want);
      }
  }
  ASSERT_TRUE(wglMakeCurrent(w.hdc, rc));
  wglDeleteContext(smallRc);
}

// Pixel rectangles drawn point by point (depth copies and depth images, a
// colour image under the alpha test) cover one pixel per output pixel, at any
// point size, and leave the point size as it was.
TEST_F(PixelsRuntime, PixelRectanglesTakeNoPointSize) {
  struct Case {
    const char* name;
    float zoom;
    int kind;  // 0 depth copy, 1 depth image, 2 colour image under the alpha test, 3 bitmap bit by bit
    int side;  // of the square drawn
  } cases[] = {{"depth copy", 1, 0, 4},          {"depth copy, zoom 2", 2, 0, 8},
               {"depth image", 1, 1, 4},         {"depth image, zoom 3", 3, 1, 12},
               {"colour image under the alpha test", 1, 2, 4}, {"bitmap bit by bit", 1, 3, 4}};
  const GLubyte bits[4] = {0xF0, 0xF0, 0xF0, 0xF0};
  const float depth[16] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f,
                           0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
  std::vector<uint32_t> colour(16, 0xFF00FF00);
  pixelOrtho();
  for (const Case& c : cases)
    for (bool smooth : {false, true}) {
      SCOPED_TRACE(::testing::Message() << c.name << (smooth ? ", smooth points" : ""));
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      glPointSize(8);
      if (smooth) glEnable(GL_POINT_SMOOTH);
      glPixelZoom(c.zoom, c.zoom);
      glColor3f(1, 1, 1);
      glRasterPos2i(20, 30);
      if (c.kind == 0) {
        glCopyPixels(0, 0, 4, 4, GL_DEPTH);
      } else if (c.kind == 1) {
        glDrawPixels(4, 4, GL_DEPTH_COMPONENT, GL_FLOAT, depth);
      } else if (c.kind == 2) {
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(GL_ALWAYS, 0);
        glDrawPixels(4, 4, GL_BGRA_EXT, GL_UNSIGNED_BYTE, colour.data());
        glDisable(GL_ALPHA_TEST);
      } else {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 8);
        glBitmap(4, 4, 0, 0, 0, 0, bits);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
      }
      glPixelZoom(1, 1);
      glDisable(GL_POINT_SMOOTH);
      float size = 0;
      glGetFloatv(GL_POINT_SIZE, &size);
      EXPECT_EQ(size, 8.0f);
      glFinish();
      const std::vector<uint32_t> frame = readBgra(0, 0, kW, kH);
      int inside = 0, outside = 0;
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          if (!(frame[size_t(y) * kW + x] & 0xFFFFFF)) continue;
          const bool in = x >= 20 && x < 20 + c.side && y >= 30 && y < 30 + c.side;
          (in ? inside : outside)++;
        }
      EXPECT_EQ(inside, c.side * c.side);
      EXPECT_EQ(outside, 0);
      ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
  glPointSize(1);
}

// One axis of a zoomed pixel rectangle by OpenGL's rule: source pixel i
// covers [r + z i, r + z (i + 1)) (its ends in order), and window pixel p
// (centre p + 0.5) takes the source pixel whose span holds its centre; -1
// where none does. Cases keep every centre away from a span's end, where
// the driver's 0.0001 tolerance would decide.
int zoomSource(double r, double z, int n, int p) {
  for (int i = 0; i < n; ++i) {
    double a = r + (i ? z * i : 0.0), b = r + z * (i + 1);
    if (z < 0) std::swap(a, b);
    if (a <= p + 0.5 && p + 0.5 < b) return i;
  }
  return -1;
}

// glDrawPixels at raster positions through glOrtho, with zooms of both signs
// from 0.5 to infinity, inside the window and clipped at each edge: every
// window pixel shows what OpenGL's rule gives, on the rectangle path (direct
// and general) and point by point (under the alpha test).
TEST_F(PixelsRuntime, DrawPixelsCoversThePixelsWhoseCentresItsZoomedPixelsHold) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    int x, y;  // hundredths of a pixel
    float zx, zy;
    int w, h;
  } cases[] = {
      {1030, 2070, 1, 1, 8, 6},         {1070, 2030, 1, 1, 8, 6},       {1000, 2000, -1, 1, 8, 6},
      {1000, 2000, 1, -1, 8, 6},        {1030, 2030, -1.5f, -1.5f, 8, 6}, {1030, 2070, 2, 2, 8, 6},
      {1030, 2070, -2, 3, 8, 6},        {1020, 2090, 0.5f, 0.5f, 8, 6},  {1020, 2090, -0.5f, -0.5f, 8, 6},
      {1030, 2070, 1.5f, -2.5f, 8, 6},  {230, 1030, -1.5f, 1, 8, 6},     {530, 230, -2, -2, 8, 6},
      {31730, 23870, 1.5f, 1.5f, 8, 6}, {31730, 23870, -1.5f, -1.5f, 8, 6}, {1030, 23870, 2, 2, 8, 6},
      {370, 370, -1, -1, 8, 6},         {1170, 1000, -1, 1, 20, 1},      {31770, 1000, 1, 1, 20, 1},
      {1030, 2070, 4096, 4096, 2, 2},   {1030, 2070, 1e6f, 1e6f, 2, 2},  {1030, 2070, -1e6f, -1e6f, 2, 2},
      {1030, 2070, inf, inf, 2, 2},     {1030, 2070, -inf, 1, 2, 2},     {31730, 1030, 1e6f, -3, 3, 2},
      // Whole raster positions: pixel centres on the ends of zoomed pixels.
      {1000, 1000, 1.5f, 1.5f, 5, 4},   {1000, 1000, -1.5f, -1.5f, 5, 4}, {1000, 1000, 2.5f, 0.5f, 5, 4},
  };
  pixelOrtho();
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (const Case& c : cases) {
    // Pixel (i, j): red 0x10 + 16 i, green 0x20 + 16 j, blue 0x80, alpha full.
    std::vector<uint8_t> img(size_t(c.w + 1) * c.h * 4);
    auto word = [](int i, int j) { return 0xFF000080u | uint32_t(0x10 + 16 * i) << 16 | uint32_t(0x20 + 16 * j) << 8; };
    for (int path = 0; path < 3; ++path) {
      SCOPED_TRACE(::testing::Message() << c.x << "/100, " << c.y << "/100 zoom " << c.zx << ", " << c.zy << " "
                                        << c.w << " x " << c.h << " path " << path);
      // Path 1 reads rows one pixel longer than the image: the general path at zoom 1 too.
      const int stride = path == 1 ? c.w + 1 : c.w;
      std::fill(img.begin(), img.end(), 0);
      for (int j = 0; j < c.h; ++j)
        for (int i = 0; i < c.w; ++i) {
          const uint32_t v = word(i, j);
          uint8_t* q = &img[(size_t(j) * stride + i) * 4];
          q[0] = uint8_t(v >> 16), q[1] = uint8_t(v >> 8), q[2] = uint8_t(v), q[3] = 0xFF;
        }
      glClear(GL_COLOR_BUFFER_BIT);
      glPixelZoom(c.zx, c.zy);
      glRasterPos2f(c.x / 100.0f, c.y / 100.0f);
      if (path == 1) glPixelStorei(GL_UNPACK_ROW_LENGTH, stride);
      if (path == 2) glEnable(GL_ALPHA_TEST);
      glDrawPixels(c.w, c.h, GL_RGBA, GL_UNSIGNED_BYTE, img.data());
      glDisable(GL_ALPHA_TEST);
      glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
      glPixelZoom(1, 1);
      ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
      const std::vector<uint32_t> frame = readBgra(0, 0, kW, kH);
      int bad = 0;
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          const int i = zoomSource(c.x / 100.0, c.zx, c.w, x), j = zoomSource(c.y / 100.0, c.zy, c.h, y);
          const uint32_t want = i >= 0 && j >= 0 ? word(i, j) : 0;
          if (frame[size_t(y) * kW + x] != want && bad++ < 4)
            ADD_FAILURE() << "at " << x << ", " << y << ": " << std::hex << frame[size_t(y) * kW + x] << " want "
                          << want;
        }
      EXPECT_EQ(bad, 0);
    }
  }
}

// glCopyPixels with zooms of both signs, huge and infinite ones too, from a
// 16 x 16 source: the zoomed image is clipped to the window before anything
// is sized, and every window pixel shows what OpenGL's rule gives (the
// source as it was before the copy, or what the window held). Raster
// positions in hundredths; zoom 1 takes the board's copy request.
TEST_F(PixelsRuntime, ZoomedCopiesCoverThePixelsWhoseCentresTheirPixelsHold) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    int x, y;
    float zx, zy;
  } cases[] = {{4000, 5000, 2, -3},     {4000, 5000, -1, 1},       {4000, 5000, -1, -1},   {4000, 5000, 4096, 4096},
               {4000, 5000, 1e6f, 1e6f}, {4000, 5000, -1e6f, -1e6f}, {4000, 5000, inf, inf}, {4000, 5000, -inf, 2},
               {30000, 23000, 3, 3},     {1000, 1000, -4096, 1e6f}, {20000, 10000, 1e6f, -inf},
               {4070, 5030, 1, 1},       {4030, 5070, 1, 1},        {4070, 5030, -1.5f, 2.5f}, {4030, 5070, -2, -1},
               {4000, 5000, 1.5f, 1.5f}, {4000, 5000, -1.5f, 2.5f}};
  std::vector<uint32_t> src(16 * 16);
  for (int j = 0; j < 16; ++j)
    for (int i = 0; i < 16; ++i) src[j * 16 + i] = 0xFF000000u | uint32_t(i * 16) << 16 | uint32_t(j * 16) << 8 | 0x40;
  pixelOrtho();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y << " zoom " << c.zx << ", " << c.zy);
    glClear(GL_COLOR_BUFFER_BIT);
    glRasterPos2i(0, 0);
    glDrawPixels(16, 16, GL_BGRA_EXT, GL_UNSIGNED_BYTE, src.data());
    const std::vector<uint32_t> before = readBgra(0, 0, kW, kH);
    glPixelZoom(c.zx, c.zy);
    glRasterPos2f(c.x / 100.0f, c.y / 100.0f);
    glCopyPixels(0, 0, 16, 16, GL_COLOR);
    glPixelZoom(1, 1);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const std::vector<uint32_t> frame = readBgra(0, 0, kW, kH);
    int bad = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const int i = zoomSource(c.x / 100.0, c.zx, 16, x), j = zoomSource(c.y / 100.0, c.zy, 16, y);
        const uint32_t want = i >= 0 && j >= 0 ? src[j * 16 + i] : before[size_t(y) * kW + x];
        if (frame[size_t(y) * kW + x] != want && bad++ < 4)
          ADD_FAILURE() << "at " << x << ", " << y << ": " << std::hex << frame[size_t(y) * kW + x] << " want " << want;
      }
    EXPECT_EQ(bad, 0);
  }
}

// A stencil mask drawn as a pixel rectangle (directly, zoomed, or copied) is
// what the stencil test sees afterwards: reads of the stencil return it, and
// a quad, lines and points drawn with glStencilFunc(GL_EQUAL, 1, 1) land
// inside it only, GL_NOTEQUAL outside it only.
TEST_F(PixelsRuntime, StencilImagesAreWhatTheStencilTestSees) {
  ASSERT_TRUE(gc()->modes.stencilPresent);
  std::vector<uint8_t> ones(16 * 16, 1);
  struct Case {
    const char* name;
    int kind;  // 0 drawn, 1 drawn with zoom 2, 2 copied from a mask drawn at (0, 0)
    int side;  // of the mask, at (40, 30)
  } cases[] = {{"drawn", 0, 16}, {"zoomed", 1, 32}, {"copied", 2, 16}};
  pixelOrtho();
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // A cleared value reads back as it was given.
  glClearStencil(9);
  glClear(GL_STENCIL_BUFFER_BIT);
  uint8_t cleared[4] = {};
  glReadPixels(100, 100, 2, 2, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, cleared);
  for (uint8_t v : cleared) EXPECT_EQ(v, 9);
  for (const Case& c : cases)
    for (GLenum func : {GLenum(GL_EQUAL), GLenum(GL_NOTEQUAL)}) {
      SCOPED_TRACE(::testing::Message() << c.name << (func == GL_EQUAL ? " equal" : " not equal"));
      glDisable(GL_STENCIL_TEST);
      glClearStencil(0);
      glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
      if (c.kind == 2) {
        glRasterPos2i(0, 0);
        glDrawPixels(16, 16, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, ones.data());
        glRasterPos2i(40, 30);
        glCopyPixels(0, 0, 16, 16, GL_STENCIL);
        // The source is cleared again: only the copy remains.
        const std::vector<uint8_t> zeros(16 * 16, 0);
        glRasterPos2i(0, 0);
        glDrawPixels(16, 16, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, zeros.data());
      } else {
        glPixelZoom(c.kind == 1 ? 2.0f : 1.0f, c.kind == 1 ? 2.0f : 1.0f);
        glRasterPos2i(40, 30);
        glDrawPixels(16, 16, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, ones.data());
        glPixelZoom(1, 1);
      }
      auto inMask = [&](int x, int y) { return x >= 40 && x < 40 + c.side && y >= 30 && y < 30 + c.side; };
      std::vector<uint8_t> st(size_t(kW) * kH, 0xEE);
      glReadPixels(0, 0, kW, kH, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, st.data());
      int badStencil = 0;
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) badStencil += st[size_t(y) * kW + x] != (inMask(x, y) ? 1 : 0);
      EXPECT_EQ(badStencil, 0);
      glEnable(GL_STENCIL_TEST);
      glStencilFunc(func, 1, 1);
      glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
      glColor3f(1, 0, 0);
      glBegin(GL_QUADS);  // the left half of the window
      glVertex2i(0, 0), glVertex2i(kW / 2, 0), glVertex2i(kW / 2, kH), glVertex2i(0, kH);
      glEnd();
      glColor3f(0, 1, 0);
      glBegin(GL_LINES);  // rows 34 and 40, across the window
      glVertex2f(-5, 34.25f), glVertex2f(kW + 5, 34.25f), glVertex2f(-5, 40.25f), glVertex2f(kW + 5, 40.25f);
      glEnd();
      glColor3f(0, 0, 1);
      glBegin(GL_POINTS);
      for (int x = 200; x < 240; ++x) glVertex2f(x + 0.5f, 35.5f);
      glEnd();
      glDisable(GL_STENCIL_TEST);
      glFinish();
      const std::vector<uint32_t> frame = readBgra(0, 0, kW, kH);
      int bad = 0;
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          const bool pass = inMask(x, y) == (func == GL_EQUAL);
          uint32_t want = 0;
          if (pass) {
            if (x >= 200 && x < 240 && y == 35) want = 0xFF0000FF;
            else if (y == 34 || y == 40) want = 0xFF00FF00;
            else if (x < kW / 2) want = 0xFFFF0000;
          }
          if ((frame[size_t(y) * kW + x] | 0xFF000000u) != (want ? want : 0xFF000000u) && bad++ < 4)
            ADD_FAILURE() << "at " << x << ", " << y << ": " << std::hex << frame[size_t(y) * kW + x] << " want "
                          << want;
        }
      EXPECT_EQ(bad, 0);
      ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

// A valid raster position moves with every glBitmap, inside the window or
// not: out past the right edge and on, out and back, and text that starts
// left of the window walks into it. Moves far out (or to an infinity) draw
// nothing afterwards and overflow nothing.
TEST_F(PixelsRuntime, BitmapMovesTheRasterPositionWhereverItLies) {
  GLubyte bits[32];  // 8 x 8, rows 4 bytes apart under the default alignment
  std::memset(bits, 0xFF, sizeof bits);
  pixelOrtho();
  glColor3f(1, 1, 1);
  auto position = [] {
    float p[4];
    glGetFloatv(GL_CURRENT_RASTER_POSITION, p);
    return std::pair{p[0], p[1]};
  };
  glRasterPos2i(0, 0);
  for (int k = 1; k <= 6; ++k) {
    glBitmap(8, 8, 0, 0, 100, 0, bits);
    EXPECT_NEAR(position().first, 100.0f * k, 1e-3) << k;
  }
  glRasterPos2i(50, 60);
  glBitmap(8, 8, 0, 0, -100, -100, bits);
  glBitmap(8, 8, 0, 0, -100, -100, bits);
  EXPECT_NEAR(position().first, -150.0f, 1e-3);
  EXPECT_NEAR(position().second, -140.0f, 1e-3);
  glBitmap(8, 8, 0, 0, 100, 100, bits);
  glBitmap(8, 8, 0, 0, 100, 100, bits);
  EXPECT_NEAR(position().first, 50.0f, 1e-3);
  EXPECT_NEAR(position().second, 60.0f, 1e-3);
  // From x = 5 moved to -35, then 8-pixel rows 8 apart: columns 0 to 20 of
  // row 5 are drawn, the first of them by the row at -3.
  glClear(GL_COLOR_BUFFER_BIT);
  glRasterPos2i(5, 5);
  glBitmap(8, 1, 0, 0, -40, 0, bits);
  for (int k = 0; k < 7; ++k) glBitmap(8, 1, 0, 0, 8, 0, bits);
  glFinish();
  for (int x = 0; x < 21; ++x) EXPECT_NE(pixel(x, 5) & 0xFFFFFF, 0u) << x;
  EXPECT_EQ(pixel(21, 5), 0u);
  EXPECT_EQ(pixel(5, 4), 0u);
  EXPECT_EQ(pixel(5, 6), 0u);
  const float inf = std::numeric_limits<float>::infinity();
  struct Far {
    float dx, dy;
  } far[] = {{3e9f, 0}, {-3e9f, 0}, {0, 3e9f}, {0, -3e9f}, {inf, 0}, {-inf, 0}, {0, inf}, {0, -inf}, {-inf, -inf}};
  for (const Far& f : far) {
    SCOPED_TRACE(::testing::Message() << f.dx << ", " << f.dy);
    glRasterPos2i(5, 5);
    glBitmap(8, 8, 0, 0, f.dx, f.dy, bits);
    glClear(GL_COLOR_BUFFER_BIT);
    glBitmap(8, 8, 0, 0, 1, 1, bits);  // lies far away: nothing
    GLboolean valid = GL_FALSE;
    glGetBooleanv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
    EXPECT_TRUE(valid);
    glFinish();
    for (uint32_t p : readBgra(0, 0, kW, kH)) ASSERT_EQ(p & 0xFFFFFF, 0u);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

// A viewport reaching past every edge of the window: a raster position inside
// it is valid wherever it lies against the window, and what is drawn there
// shows its part inside the window and nothing beyond it; outside the
// viewport the position is invalid.
TEST_F(PixelsRuntime, RasterPositionsInsideTheViewportBeyondTheWindowAreValid) {
  constexpr int kReach = 40;
  glViewport(-kReach, -kReach, kW + 2 * kReach, kH + 2 * kReach);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-kReach, kW + kReach, -kReach, kH + kReach, -1, 1);  // object x, y = window x, y
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  const std::vector<uint32_t> white(16 * 16, 0xFFFFFFFFu);
  struct Case {
    float x, y;
    bool valid;
  } cases[] = {{-8, 100, true},      {kW - 8, 100, true},     {100, -8, true},          {100, kH - 8, true},
               {-8, -8, true},       {-kReach - 1, 100, false}, {100, kH + kReach + 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y);
    glClear(GL_COLOR_BUFFER_BIT);
    glRasterPos2f(c.x, c.y);
    GLboolean valid = !c.valid;
    glGetBooleanv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
    EXPECT_EQ(valid, c.valid);
    if (!c.valid) continue;
    float p[4];
    glGetFloatv(GL_CURRENT_RASTER_POSITION, p);
    EXPECT_NEAR(p[0], c.x, 0.1f);
    EXPECT_NEAR(p[1], c.y, 0.1f);
    glDrawPixels(16, 16, GL_BGRA_EXT, GL_UNSIGNED_BYTE, white.data());
    glFinish();
    // every window pixel of the image's square white, every other black
    const std::vector<uint32_t> got = readBgra(0, 0, kW, kH);
    int lit = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const bool in = x >= c.x && x < c.x + 16 && y >= c.y && y < c.y + 16;
        lit += in;
        ASSERT_EQ(got[size_t(y) * kW + x] & 0xFFFFFF, in ? 0xFFFFFFu : 0u) << x << ", " << y;
      }
    EXPECT_EQ(lit, (std::min(c.x + 16, float(kW)) - std::max(c.x, 0.0f)) * (std::min(c.y + 16, float(kH)) - std::max(c.y, 0.0f)));
    // nothing beyond the window's edges on the screen
    for (int k = 1; k <= 8; ++k) {
      EXPECT_EQ(BoardTestPixel(BOARD_PLANE_FRONT, kLeft - k, kTop + kH - 1 - int(c.y) - 4), 0u);
      EXPECT_EQ(BoardTestPixel(BOARD_PLANE_FRONT, kLeft + kW - 1 + k, kTop + kH - 1 - int(c.y) - 4), 0u);
    }
  }
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
}  // namespace

namespace {
// Under GL_MAP_COLOR a component in 0..1 takes the table's entry nearest to
// it scaled by one less than the table's size, on the way to the screen
// (glDrawPixels, glCopyPixels) and back (glReadPixels).
TEST_F(PixelsRuntime, ColourMapsTakeTheNearestEntry) {
  constexpr int kN = 65, kSize = 8;
  float table[kSize], row[kN * 3];
  for (int k = 0; k < kSize; ++k) table[k] = static_cast<float>(k) * 32 / 255;  // 0, 32, ... 224 as bytes
  for (int j = 0; j < kN; ++j) row[3 * j] = row[3 * j + 1] = row[3 * j + 2] = static_cast<float>(j) / 64;
  glPixelMapfv(GL_PIXEL_MAP_R_TO_R, kSize, table);
  enum { kDraw, kCopy, kRead };
  for (const auto path : {kDraw, kCopy, kRead}) {
    SCOPED_TRACE(path == kDraw ? "draw" : path == kCopy ? "copy" : "read");
    glPixelTransferi(GL_MAP_COLOR, path == kDraw);
    rasterPos(0, 0);
    glDrawPixels(kN, 1, GL_RGB, GL_FLOAT, row);
    int y = 0;
    if (path == kCopy) {
      glPixelTransferi(GL_MAP_COLOR, GL_TRUE);
      rasterPos(0, 1);
      glCopyPixels(0, 0, kN, 1, GL_COLOR);
      y = 1;
    }
    glPixelTransferi(GL_MAP_COLOR, path == kRead);
    float back[kN * 3];
    glReadPixels(0, y, kN, 1, GL_RGB, GL_FLOAT, back);
    glPixelTransferi(GL_MAP_COLOR, GL_FALSE);
    for (int j = 0; j < kN; ++j) {
      // a read maps what the screen holds, the component as a byte
      const float c = path == kRead ? std::round(row[3 * j] * 255) / 255 : row[3 * j];
      const int entry = static_cast<int>(std::lround(c * (kSize - 1)));
      EXPECT_NEAR(back[3 * j], table[entry], 1.5f / 255) << j;
      EXPECT_EQ(back[3 * j + 1], 0.0f) << j;  // green: the default map, one entry of 0
    }
  }
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A colour image lacking components gets them first (red, green and blue 0,
// alpha 1), and the transfer (scale, bias, then the colour maps) takes all
// four alike: with every scale 0.5 and every bias 0.25 a present 0.6 draws
// 140, a missing colour 64 and a missing alpha 191, in every type.
TEST_F(PixelsRuntime, MissingComponentsAreTransferredLikeThePresentOnes) {
  const uint8_t bytes[4] = {153, 153, 153, 153};
  const float floats[4] = {0.6f, 0.6f, 0.6f, 0.6f};
  const uint16_t shorts[4] = {39321, 39321, 39321, 39321};
  constexpr uint32_t P = 140, M = 64, A = 191;
  const struct {
    GLenum format;
    uint32_t want;  // 0xAARRGGBB
  } cases[] = {
      {GL_RED, A << 24 | P << 16 | M << 8 | M},   {GL_GREEN, A << 24 | M << 16 | P << 8 | M},
      {GL_BLUE, A << 24 | M << 16 | M << 8 | P},  {GL_ALPHA, P << 24 | M << 16 | M << 8 | M},
      {GL_RGB, A << 24 | P << 16 | P << 8 | P},   {GL_BGR_EXT, A << 24 | P << 16 | P << 8 | P},
      {GL_LUMINANCE, A << 24 | P << 16 | P << 8 | P}, {GL_RGBA, P << 24 | P << 16 | P << 8 | P},
  };
  const auto transfer = [](float scale, float bias) {
    for (GLenum e : {GL_RED_SCALE, GL_GREEN_SCALE, GL_BLUE_SCALE, GL_ALPHA_SCALE}) glPixelTransferf(e, scale);
    for (GLenum e : {GL_RED_BIAS, GL_GREEN_BIAS, GL_BLUE_BIAS, GL_ALPHA_BIAS}) glPixelTransferf(e, bias);
  };
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  transfer(0.5f, 0.25f);
  for (const auto& c : cases)
    for (const auto& [type, data] : {std::pair<GLenum, const void*>{GL_UNSIGNED_BYTE, bytes}, {GL_UNSIGNED_SHORT, shorts},
                                     {GL_FLOAT, floats}}) {
      SCOPED_TRACE(testing::Message() << std::hex << "format " << c.format << " type " << type);
      rasterPos(6, 6);
      glDrawPixels(1, 1, c.format, type, data);
      EXPECT_EQ(pixel(6, 6), c.want);
    }
  // The colour maps take the missing components too: green 0 is G_TO_G's
  // entry 0, alpha 1 A_TO_A's last entry.
  transfer(1.0f, 0.0f);
  const GLfloat green[1] = {0.5f}, alpha[2] = {1.0f, 0.2f}, red[2] = {0.0f, 1.0f};
  glPixelMapfv(GL_PIXEL_MAP_R_TO_R, 2, red);
  glPixelMapfv(GL_PIXEL_MAP_G_TO_G, 1, green);
  glPixelMapfv(GL_PIXEL_MAP_A_TO_A, 2, alpha);
  glPixelTransferi(GL_MAP_COLOR, GL_TRUE);
  rasterPos(7, 6);
  glDrawPixels(1, 1, GL_RED, GL_UNSIGNED_BYTE, bytes);
  EXPECT_EQ(pixel(7, 6), 0x33FF8000u);  // red 1, green 0.5, blue B_TO_B's 0, alpha 0.2
  glPixelTransferi(GL_MAP_COLOR, GL_FALSE);
  const GLfloat zero[1] = {0.0f};
  for (GLenum m : {GL_PIXEL_MAP_R_TO_R, GL_PIXEL_MAP_G_TO_G, GL_PIXEL_MAP_A_TO_A}) glPixelMapfv(m, 1, zero);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A window reaching past the screen's left or top edge: a raster position
// anywhere in its viewport is valid, and an image drawn from its top left
// corner writes every pixel of it that lies on the screen.
TEST_F(PixelsRuntime, RasterPositionsInAWindowPastTheScreensEdgeAreValid) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  const std::vector<uint32_t> white(16 * 16, 0xFFFFFFFFu);
  const int places[][2] = {{-10, kTop}, {kLeft, -7}, {-10, -7}};
  for (const auto& at : places) {
    SCOPED_TRACE(::testing::Message() << "window at " << at[0] << ", " << at[1]);
    MoveWindow(w.hwnd, at[0], at[1], kW, kH, TRUE);
    glViewport(0, 0, kW, kH);
    glClear(GL_COLOR_BUFFER_BIT);
    for (float x : {-1.0f, 0.0f, 1.0f})
      for (float y : {-1.0f, 0.0f, 1.0f}) {
        glRasterPos4f(x, y, 0, 1);
        GLboolean valid = GL_FALSE;
        glGetBooleanv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
        EXPECT_TRUE(valid) << "clip " << x << ", " << y;
      }
    glRasterPos4f(-1, 1 - 32.0f / kH, 0, 1);  // window (0, kH - 16)
    glDrawPixels(16, 16, GL_BGRA_EXT, GL_UNSIGNED_BYTE, white.data());
    glFinish();
    int written = 0, onScreen = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const int sx = at[0] + x, sy = at[1] + y;
        if (sx < 0 || sy < 0) continue;
        ++onScreen;
        written += (BoardTestPixel(BOARD_PLANE_FRONT, sx, sy) & 0xFFFFFF) == 0xFFFFFFu;
      }
    EXPECT_GT(onScreen, 0);
    EXPECT_EQ(written, onScreen);
  }
  MoveWindow(w.hwnd, kLeft, kTop, kW, kH, TRUE);
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The view volume is closed: a raster position on any edge or corner of the
// viewport is valid, one just outside it is not, in the whole window and in
// a viewport inside it. A bitmap set to end at the right edge and an image
// drawn leftwards from it (zoom -1) both draw.
TEST_F(PixelsRuntime, RasterPositionsOnTheViewportsEdgesAreValid) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  const int viewports[][4] = {{0, 0, kW, kH}, {30, 20, 100, 80}};
  for (const auto& vp : viewports) {
    glViewport(vp[0], vp[1], vp[2], vp[3]);
    for (float x : {-1.0f, 0.0f, 1.0f})
      for (float y : {-1.0f, 0.0f, 1.0f})
        for (float out : {0.0f, 1.02f}) {
          SCOPED_TRACE(::testing::Message() << "viewport " << vp[0] << " clip " << x << ", " << y << " scaled " << out);
          const bool outside = out != 0 && (x != 0 || y != 0);
          glRasterPos4f(out ? x * out : x, out ? y * out : y, 0, 1);
          GLboolean valid = outside;
          glGetBooleanv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
          EXPECT_EQ(valid, !outside);
        }
  }
  glViewport(0, 0, kW, kH);
  const std::vector<uint32_t> white(16 * 16, 0xFFFFFFFFu);
  const std::vector<GLubyte> ones(4 * 16, 0xFF);  // rows of 2 bytes at the default alignment of 4
  for (bool image : {false, true}) {
    SCOPED_TRACE(image ? "image drawn leftwards" : "bitmap ending at the edge");
    glClear(GL_COLOR_BUFFER_BIT);
    glRasterPos4f(1, 0, 0, 1);  // x = kW, y = kH / 2
    if (image) {
      glPixelZoom(-1, 1);
      glDrawPixels(16, 16, GL_BGRA_EXT, GL_UNSIGNED_BYTE, white.data());
      glPixelZoom(1, 1);
    } else {
      glBitmap(16, 16, 16, 0, 0, 0, ones.data());
    }
    glFinish();
    const std::vector<uint32_t> got = readBgra(kW - 20, kH / 2 - 2, 20, 20);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) {
        const bool in = x >= 4 && y >= 2 && y < 18;
        ASSERT_EQ(got[size_t(y) * 20 + x] & 0xFFFFFF, in ? 0xFFFFFFu : 0u) << x << ", " << y;
      }
  }
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
}  // namespace

namespace {
TEST_F(PixelsRuntime, SizesThatWouldWrapAreRefused) {
  uint32_t small[16] = {};
  rasterPos(10, 10);
  glPixelZoom(0.001f, 0.001f);  // a 100 x 100 output of a 100000 x 100000 image
  glDrawPixels(100000, 100000, GL_RGBA, GL_UNSIGNED_BYTE, small);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_OUT_OF_MEMORY));
  glPixelZoom(1, 1);
  glReadPixels(0, 0, 100000, 100000, GL_RGBA, GL_FLOAT, small);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_OUT_OF_MEMORY));
  for (uint32_t v : small) EXPECT_EQ(v, 0u);
  EXPECT_EQ(pixel(10, 10), 0u);
}

// A bitmap holds indexes: a read of colours or depth as bitmaps names a wrong
// enumerant; one of colour indexes in an RGBA window is a wrong operation.
TEST_F(PixelsRuntime, ReadsAsBitmapsOfAnythingButIndexesAreRefused) {
  const struct {
    GLenum format, error;
  } cases[] = {
      {GL_RGBA, GL_INVALID_ENUM}, {GL_RED, GL_INVALID_ENUM}, {GL_LUMINANCE, GL_INVALID_ENUM},
      {GL_DEPTH_COMPONENT, GL_INVALID_ENUM}, {GL_COLOR_INDEX, GL_INVALID_OPERATION},
  };
  for (const auto& c : cases) {
    uint8_t out[64];
    std::memset(out, 0xA5, sizeof out);
    glReadPixels(0, 0, 8, 8, c.format, GL_BITMAP, out);
    EXPECT_EQ(glGetError(), c.error) << std::hex << c.format;
    for (uint8_t b : out) ASSERT_EQ(b, 0xA5) << std::hex << c.format;
  }
}

// A stencil read as GL_BITMAP packs each value's lowest bit, in either bit
// order, as OpenGL allows in an RGBA context too.
TEST_F(PixelsRuntime, StencilReadsAsBitmapsPackEachValuesLowestBit) {
  GLint bits = 0;
  glGetIntegerv(GL_STENCIL_BITS, &bits);
  if (bits < 2) GTEST_SKIP() << "no stencil buffer of two bits";
  glClearStencil(2);
  glClear(GL_STENCIL_BUFFER_BIT);
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, 4, 8);
  glClearStencil(3);
  glClear(GL_STENCIL_BUFFER_BIT);  // columns 0 to 3 odd, 4 to 7 even
  glDisable(GL_SCISSOR_TEST);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  for (const GLint lsbFirst : {GL_FALSE, GL_TRUE}) {
    glPixelStorei(GL_PACK_LSB_FIRST, lsbFirst);
    uint8_t out[8];
    std::memset(out, 0xA5, sizeof out);
    glReadPixels(0, 0, 8, 8, GL_STENCIL_INDEX, GL_BITMAP, out);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    for (uint8_t b : out) EXPECT_EQ(b, lsbFirst ? 0x0F : 0xF0) << lsbFirst;
  }
  glPixelStorei(GL_PACK_LSB_FIRST, GL_FALSE);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glClearStencil(0);
}

// A stencil read as GL_BITMAP of a width that is no multiple of 8: each row
// packs its own pixels' bits from the start of its own row of the pack
// layout (row length, alignment, skips, bit order); the bits and bytes
// around them stay as they were.
TEST_F(PixelsRuntime, StencilBitmapRowsEachPackTheirOwnPixels) {
  if (!gc()->modes.stencilPresent) GTEST_SKIP() << "no stencil buffer";
  constexpr int W = 12, H = 4;
  uint8_t st[W * H];
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) st[y * W + x] = (x + y) % 3 == 0 ? 1 : 2;  // the lowest bit decides
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  rasterPos(10, 10);
  glDrawPixels(W, H, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, st);
  struct Layout {
    GLint alignment, lsbFirst, rowLength, skipPixels, skipRows;
  } layouts[] = {{1, GL_FALSE, 0, 0, 0}, {1, GL_TRUE, 0, 0, 0}, {4, GL_FALSE, 0, 0, 0}, {2, GL_TRUE, 20, 3, 1}, {8, GL_FALSE, 0, 5, 2}};
  for (const Layout& l : layouts) {
    SCOPED_TRACE(testing::Message() << "alignment " << l.alignment << " lsb " << l.lsbFirst << " row length "
                                    << l.rowLength << " skips " << l.skipPixels << ", " << l.skipRows);
    glPixelStorei(GL_PACK_ALIGNMENT, l.alignment);
    glPixelStorei(GL_PACK_LSB_FIRST, l.lsbFirst);
    glPixelStorei(GL_PACK_ROW_LENGTH, l.rowLength);
    glPixelStorei(GL_PACK_SKIP_PIXELS, l.skipPixels);
    glPixelStorei(GL_PACK_SKIP_ROWS, l.skipRows);
    const int bits = l.rowLength ? l.rowLength : W;
    const int stride = ((bits + 7) / 8 + l.alignment - 1) / l.alignment * l.alignment;
    std::vector<uint8_t> want(size_t(stride) * (l.skipRows + H) + 4, 0xA5), got = want;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const int n = l.skipPixels + x;
        uint8_t& b = want[size_t(l.skipRows + y) * stride + n / 8];
        const uint8_t bit = uint8_t(l.lsbFirst ? 1 << (n % 8) : 0x80 >> (n % 8));
        b = st[y * W + x] & 1 ? b | bit : b & ~bit;
      }
    glReadPixels(10, 10, W, H, GL_STENCIL_INDEX, GL_BITMAP, got.data());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(got, want);
  }
  glPixelStorei(GL_PACK_LSB_FIRST, GL_FALSE);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

// A stencil index read in an integer type is masked to the type's bits, a
// signed type's positive ones (2^7 - 1, 2^15 - 1, 2^31 - 1); a float keeps it.
TEST_F(PixelsRuntime, StencilIndicesReadMaskedToTheTypesPositiveBits) {
  if (!gc()->modes.stencilPresent) GTEST_SKIP() << "no stencil buffer";
  glClearStencil(5);
  glClear(GL_STENCIL_BUFFER_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  const struct {
    GLint offset;
    GLenum type;
    double want;
  } cases[] = {
      {-7, GL_UNSIGNED_BYTE, 254},      {-7, GL_BYTE, 126},       {-7, GL_UNSIGNED_SHORT, 65534},
      {-7, GL_SHORT, 32766},            {-7, GL_UNSIGNED_INT, 4294967294.0}, {-7, GL_INT, 2147483646},
      {-7, GL_FLOAT, -2},               {200, GL_BYTE, 205 & 0x7F}, {200, GL_UNSIGNED_BYTE, 205},
      {40000, GL_SHORT, 40005 & 0x7FFF}, {40000, GL_INT, 40005},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "offset " << c.offset << " type " << std::hex << c.type);
    glPixelTransferi(GL_INDEX_OFFSET, c.offset);
    uint8_t out[4];
    glReadPixels(1, 1, 1, 1, GL_STENCIL_INDEX, c.type, out);
    double got = 0;
    switch (c.type) {
      case GL_UNSIGNED_BYTE: got = out[0]; break;
      case GL_BYTE: got = static_cast<int8_t>(out[0]); break;
      case GL_UNSIGNED_SHORT: got = std::bit_cast<uint16_t>(std::array<uint8_t, 2>{out[0], out[1]}); break;
      case GL_SHORT: got = std::bit_cast<int16_t>(std::array<uint8_t, 2>{out[0], out[1]}); break;
      case GL_UNSIGNED_INT: got = std::bit_cast<uint32_t>(std::array<uint8_t, 4>{out[0], out[1], out[2], out[3]}); break;
      case GL_INT: got = std::bit_cast<int32_t>(std::array<uint8_t, 4>{out[0], out[1], out[2], out[3]}); break;
      default: got = std::bit_cast<float>(std::array<uint8_t, 4>{out[0], out[1], out[2], out[3]}); break;
    }
    EXPECT_EQ(got, c.want);
  }
  glPixelTransferi(GL_INDEX_OFFSET, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glClearStencil(0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A display request the display driver refuses is reported as
// GL_OUT_OF_MEMORY: a read writes nothing, a texture whose texels did not
// reach the board draws untextured, and the next drawing tries again.
TEST_F(PixelsRuntime, ARefusedDisplayRequestIsReportedAndWritesNothing) {
  const uint32_t red = 0xFF0000FF;
  rasterPos(4, 4);
  glDrawPixels(1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &red);
  ASSERT_EQ(pixel(4, 4) & 0xFFFFFF, 0xFF0000u);
  struct Case {
    const char* what;
    DWORD request;
    std::function<void()> run, check;
  };
  uint32_t out[4];
  const uint32_t green[4] = {0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00};
  const auto quad = [] {
    texturedSquare();
    glFinish();
  };
  const Case cases[] = {
      {"a read", OGLCMD_READ_RECT,
       [&] {
         std::fill(std::begin(out), std::end(out), 0xDEADBEEF);
         glReadPixels(4, 4, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, out);
       },
       [&] {
         for (uint32_t v : out) EXPECT_EQ(v, 0xDEADBEEFu);
         glReadPixels(4, 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, out);  // the next read reads
         EXPECT_EQ(out[0], red);
       }},
      {"a texture's texels", OGLCMD_LOAD_TEXTURE_LEVEL,
       [&] {
         glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
         glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, green);
         glEnable(GL_TEXTURE_2D);
         glColor3f(0, 0, 1);
         quad();
       },
       [&] {
         EXPECT_EQ(pixel(4, 4) & 0xFFFFFF, 0x0000FFu);  // untextured: the current colour
         glColor3f(1, 1, 1);
         quad();
         EXPECT_EQ(pixel(4, 4) & 0xFFFFFF, 0x00FF00u);
         glDisable(GL_TEXTURE_2D);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DispTestFailSubCommand(c.request, 1);
    c.run();
    DispTestFailSubCommand(c.request, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_OUT_OF_MEMORY));
    c.check();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

TEST_F(PixelsRuntime, IndexShiftsOfThirtyTwoAndMoreAreDefined) {
  const GLfloat red[2] = {0.25f, 1.0f};
  glPixelMapfv(GL_PIXEL_MAP_I_TO_R, 2, red);
  const GLubyte index = 1;
  for (GLint shift : {40, 32, -32, -100}) {
    glPixelTransferi(GL_INDEX_SHIFT, shift);
    rasterPos(3, 3);
    glDrawPixels(1, 1, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, &index);
    EXPECT_EQ((pixel(3, 3) >> 16) & 0xFF, 64u) << shift;  // index 0 in every case: 0.25, the nearest byte
  }
  glPixelTransferi(GL_INDEX_SHIFT, 0);
  glDrawPixels(1, 1, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, &index);
  EXPECT_EQ((pixel(3, 3) >> 16) & 0xFF, 255u);
}

// A NaN component, of NaN data or of 0 under an infinite scale, converts to
// 0: drawn, read back and stored in a texture.
TEST_F(PixelsRuntime, NaNComponentsConvertToZero) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const GLfloat withNaN[3] = {nan, 0.5f, 1.0f}, black[3] = {0.0f, 0.5f, 1.0f};
  rasterPos(2, 2);
  glDrawPixels(1, 1, GL_RGB, GL_FLOAT, withNaN);
  EXPECT_EQ(pixel(2, 2) & 0xFFFFFFu, 0x0080FFu);
  glPixelTransferf(GL_RED_SCALE, inf);
  rasterPos(3, 2);
  glDrawPixels(1, 1, GL_RGB, GL_FLOAT, black);
  EXPECT_EQ(pixel(3, 2) & 0xFFFFFFu, 0x0080FFu);
  // (the window's pixel at (5, 5) is the clear colour, black)
  GLfloat read[3] = {-1, -1, -1};
  glReadPixels(5, 5, 1, 1, GL_RGB, GL_FLOAT, read);
  EXPECT_EQ(read[0], 0.0f);
  EXPECT_EQ(read[1], 0.0f);
  glPixelTransferf(GL_RED_SCALE, 1);
  const GLfloat texel[4] = {nan, 1.0f, 1.0f, 1.0f};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_FLOAT, texel);
  GLfloat stored[4] = {-1, -1, -1, -1};
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, stored);
  EXPECT_EQ(stored[0], 0.0f);
  EXPECT_EQ(stored[1], 1.0f);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(PixelsRuntime, ZoomedCopiesStopAtTheWindowEdges) {
  uint32_t img[4] = {0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF};
  rasterPos(0, 0);
  glDrawPixels(2, 2, GL_BGRA_EXT, GL_UNSIGNED_BYTE, img);
  glPixelZoom(2, -2);  // towards the right and bottom edges: columns kW - 3 on, rows 1 down
  rasterPos(kW - 3, 2);
  glCopyPixels(0, 0, 2, 2, GL_COLOR);
  glPixelZoom(1, 1);
  EXPECT_EQ(pixel(kW - 1, 0), 0xFF0000FFu);
  EXPECT_EQ(pixel(kW - 3, 1), 0xFF0000FFu);
  EXPECT_EQ(pixel(kW - 3, 2), 0u);
  EXPECT_EQ(BoardTestPixel(BOARD_PLANE_FRONT, kLeft + kW, kTop + kH - 1), 0u);
  EXPECT_EQ(BoardTestPixel(BOARD_PLANE_FRONT, kLeft + kW - 1, kTop + kH), 0u);
}

TEST_F(PixelsRuntime, CopyBufferCodesAndClipping) {
  uint32_t img[4] = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004};
  rasterPos(0, 0);
  glDrawPixels(2, 2, GL_BGRA_EXT, GL_UNSIGNED_BYTE, img);
  auto copyRequests = [] {
    std::vector<GlCopyPixelsIn> r;
    for (const DispRequest& q : DispTestTakeRequests())
      if (q.subCommand == OGLCMD_COPY_PIXELS) {
        GlCopyPixelsIn c;
        std::memcpy(&c, q.in.data(), sizeof c);
        r.push_back(c);
      }
    return r;
  };
  DispTestRecord(TRUE);
  rasterPos(40, 40);
  glCopyPixels(0, 0, 2, 2, GL_COLOR);
  std::vector<GlCopyPixelsIn> got = copyRequests();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].readCode, 2u);
  EXPECT_EQ(got[0].drawCode, 2u);
  EXPECT_EQ(got[0].srcTop, kTop + kH - 2);
  EXPECT_EQ(got[0].dstTop, kTop + kH - 1 - 41);
  // Front and back: no single buffer code, so through pixel groups.
  glDrawBuffer(GL_FRONT_AND_BACK);
  rasterPos(60, 60);
  glCopyPixels(0, 0, 2, 2, GL_COLOR);
  EXPECT_TRUE(copyRequests().empty());
  EXPECT_EQ(pixel(61, 61), img[3]);
  EXPECT_EQ(BoardTestPixel(BOARD_PLANE_BACK, kLeft + 61, kTop + kH - 1 - 61), img[3]);
  glDrawBuffer(GL_FRONT);
  // A source partly below the window: only its visible rows are copied.
  rasterPos(80, 80);
  glCopyPixels(0, -1, 2, 2, GL_COLOR);
  got = copyRequests();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].height, 1);
  EXPECT_EQ(pixel(80, 81), img[0]);
  EXPECT_EQ(pixel(80, 80), 0u);
  DispTestRecord(FALSE);
}

TEST_F(PixelsRuntime, BitmapRequestLeavesNoEscapeFlag) {
  const GLubyte bits[8] = {0xFF, 0, 0, 0, 0xFF, 0, 0, 0};  // rows 4 bytes apart
  gc()->urp.flags.pf2 |= URP_PF2_OPTIMIZED_CORE;
  rasterPos(20, 20);
  DispTestRecord(TRUE);
  glBitmap(8, 2, 0, 0, 0, 0, bits);
  int bitmaps = 0;
  for (const DispRequest& q : DispTestTakeRequests()) bitmaps += q.subCommand == OGLCMD_DRAW_BITMAP;
  DispTestRecord(FALSE);
  EXPECT_EQ(bitmaps, 1);
  EXPECT_EQ(gc()->urp.flags.pf3 & URP_PF3_REEMIT, 0u);
  gc()->urp.flags.pf2 &= ~URP_PF2_OPTIMIZED_CORE;
  EXPECT_NE(pixel(20, 20), 0u);
  EXPECT_NE(pixel(27, 21), 0u);
}

}  // namespace
