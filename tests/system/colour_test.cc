// Byte colours reach the frame as they were given: glColor3ub(r, g, b) on an
// unlit, untextured, unblended fill leaves exactly r, g, b in the frame for
// every byte value, on the board and on the software path (the stencil test
// puts drawing there). Signed integer colours, normals and image components
// take OpenGL's (2c + 1) / (2^n - 1).
#include <gtest/gtest.h>
#include <windows.h>
#include <GL/gl.h>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>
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

// A signed component c of n bits as OpenGL converts it: (2c + 1) / (2^n - 1).
double signedComponent(int64_t c, int bits) { return (2.0 * static_cast<double>(c) + 1) / (std::ldexp(1.0, bits) - 1); }
double clamped(double f) { return f < 0 ? 0 : f > 1 ? 1 : f; }

// glColor3/4 and glNormal3 of signed bytes, shorts and ints, immediate and
// from a list, on the board and on the software path; signed images drawn on
// the board's rectangle path and point by point (the alpha test), and loaded
// as a texture. Each case inherits the state the one before left.
TEST(Colour, SignedIntegersTakeTwoCPlusOneOverTwoToTheNMinusOne) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  struct Value {
    int64_t r, g, b, a;
  };
  const struct Type {
    GLenum type;
    int bits;
    std::vector<Value> values;
  } types[] = {
      {GL_BYTE, 8, {{127, 64, 0, 100}, {-1, -128, 1, 127}, {63, 126, 31, 0}}},
      {GL_SHORT, 16, {{32767, 16383, 0, 12850}, {-1, -32768, 257, 32767}, {64, 321, 64, 16448}}},  // 64, 321: ties of 2c
      {GL_INT, 32, {{INT_MAX, 1 << 30, 0, 1 << 29}, {-1, INT_MIN, 8421504, INT_MAX}}},
  };
  GLint alphaBits = 0;
  glGetIntegerv(GL_ALPHA_BITS, &alphaBits);
  glStencilFunc(GL_ALWAYS, 0, 0xFF);
  const auto colour = [](const Type& t, const Value& v) {
    if (t.type == GL_BYTE) glColor4b(GLbyte(v.r), GLbyte(v.g), GLbyte(v.b), GLbyte(v.a));
    if (t.type == GL_SHORT) glColor4s(GLshort(v.r), GLshort(v.g), GLshort(v.b), GLshort(v.a));
    if (t.type == GL_INT) glColor4i(GLint(v.r), GLint(v.g), GLint(v.b), GLint(v.a));
  };
  const auto normal = [](const Type& t, const Value& v) {
    if (t.type == GL_BYTE) glNormal3b(GLbyte(v.r), GLbyte(v.g), GLbyte(v.b));
    if (t.type == GL_SHORT) glNormal3s(GLshort(v.r), GLshort(v.g), GLshort(v.b));
    if (t.type == GL_INT) glNormal3i(GLint(v.r), GLint(v.g), GLint(v.b));
  };
  const auto expectPixel = [&](const uint8_t* px, const Type& t, const Value& v, bool alpha, const char* what) {
    const int64_t c[4] = {v.r, v.g, v.b, v.a};
    for (int k = 0; k < (alpha && alphaBits >= 8 ? 4 : 3); ++k)
      EXPECT_TRUE(nearestByte(px[k], static_cast<float>(clamped(signedComponent(c[k], t.bits)))))
          << what << ", type 0x" << std::hex << t.type << std::dec << ", component " << k << " of " << c[k] << ": "
          << int(px[k]);
  };
  for (const Type& t : types)
    for (const Value& v : t.values) {
      // Colours: immediate and listed, board and software.
      for (bool software : {false, true})
        for (bool listed : {false, true}) {
          software ? glEnable(GL_STENCIL_TEST) : glDisable(GL_STENCIL_TEST);
          glClear(GL_COLOR_BUFFER_BIT);
          if (listed) glNewList(1, GL_COMPILE);
          colour(t, v);
          glBegin(GL_QUADS);
          glVertex2i(10, 10), glVertex2i(20, 10), glVertex2i(20, 20), glVertex2i(10, 20);
          glEnd();
          if (listed) glEndList(), glCallList(1);
          uint8_t px[4];
          glReadPixels(15, 15, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
          expectPixel(px, t, v, false, software ? (listed ? "software, listed" : "software") : (listed ? "listed" : "board"));
          float current[4];
          glGetFloatv(GL_CURRENT_COLOR, current);
          const int64_t c[4] = {v.r, v.g, v.b, v.a};
          for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(current[k], signedComponent(c[k], t.bits), 1e-5) << "current colour " << k;  // unclamped
        }
      glDisable(GL_STENCIL_TEST);
      // Normals, immediate and listed: the current normal as given, not normalised.
      for (bool listed : {false, true}) {
        glNormal3f(0, 0, 1);
        if (listed) glNewList(1, GL_COMPILE);
        normal(t, v);
        if (listed) glEndList(), glCallList(1);
        float n[3];
        glGetFloatv(GL_CURRENT_NORMAL, n);
        const int64_t c[3] = {v.r, v.g, v.b};
        for (int k = 0; k < 3; ++k)
          EXPECT_NEAR(n[k], signedComponent(c[k], t.bits), 1e-5) << (listed ? "listed " : "") << "normal " << k;
      }
      // One pixel of the type drawn on the rectangle path and point by point.
      const int size = t.bits / 8;
      std::vector<uint8_t> img(4 * size);
      const int64_t c[4] = {v.r, v.g, v.b, v.a};
      for (int k = 0; k < 4; ++k) {
        if (size == 1) img[k] = static_cast<uint8_t>(c[k]);
        if (size == 2) { const int16_t s16 = static_cast<int16_t>(c[k]); std::memcpy(&img[2 * k], &s16, 2); }
        if (size == 4) { const int32_t s32 = static_cast<int32_t>(c[k]); std::memcpy(&img[4 * k], &s32, 4); }
      }
      for (bool points : {false, true}) {
        points ? glEnable(GL_ALPHA_TEST) : glDisable(GL_ALPHA_TEST);
        glAlphaFunc(GL_ALWAYS, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glRasterPos2i(30, 30);
        glDrawPixels(1, 1, GL_RGBA, t.type, img.data());
        uint8_t px[4];
        glReadPixels(30, 30, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        expectPixel(px, t, v, true, points ? "image point by point" : "image");
      }
      glDisable(GL_ALPHA_TEST);
      // The same pixel as a texture's texels.
      std::vector<uint8_t> texels(4 * 4 * size);
      for (int p = 0; p < 4; ++p) std::memcpy(&texels[p * 4 * size], img.data(), 4 * size);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, t.type, texels.data());
      uint8_t back[16];
      glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back);
      GLint redBits = 0;
      glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_RED_SIZE, &redBits);
      if (redBits >= 8) expectPixel(back, t, v, true, "texel");
    }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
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

// Flat-shaded quads, quad strips and polygons take their provoking vertex's
// colour (a quad's last, a polygon's first) in both halves, on the board and
// on the software path, whole or cut by the window's edge or a user clip
// plane (which puts them through the clipper), each quad after one of other
// colours in the same primitive.
// A vertex colour beyond 0..1 (a float above 1, a negative signed integer)
// is clamped before it is interpolated: half-way between red 2 and red 0 is
// half red, not nearly full red. Smooth quads, unlit, from a list, on the
// board and on the software path, and an alpha beyond the range blended.
TEST(Colour, VertexColoursAreClampedBeforeTheyAreInterpolated) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  glStencilFunc(GL_ALWAYS, 0, 0xFF);
  struct Case {
    const char* what;
    float left[4], right[4];
    uint32_t want;  // at x = 128, half-way
  } cases[] = {
      {"red 2 to 0", {2, 0, 0, 1}, {0, 0, 0, 1}, 0x800000},
      {"red -1 to 1", {-1, 0, 0, 1}, {1, 0, 0, 1}, 0x800000},
      {"green 3 to -1, blue -2 to 1", {0, 3, -2, 1}, {0, -1, 1, 1}, 0x008080},
      {"alpha 3 to -1 over blue", {1, 1, 1, 3}, {1, 1, 1, -1}, 0x8080FF},
  };
  const auto near = [](uint32_t got, uint32_t want) {
    for (int shift : {0, 8, 16})
      if (std::abs(int(got >> shift & 0xFF) - int(want >> shift & 0xFF)) > 2) return false;
    return true;
  };
  for (const bool software : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(software ? "software: " : "board: ") + c.what);
      software ? glEnable(GL_STENCIL_TEST) : glDisable(GL_STENCIL_TEST);
      const bool blend = c.left[3] != 1;
      glClearColor(0, 0, blend ? 1 : 0, 0);
      glClear(GL_COLOR_BUFFER_BIT);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      blend ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
      glNewList(1, GL_COMPILE_AND_EXECUTE);
      glBegin(GL_QUADS);
      glColor4fv(c.left), glVertex2i(0, 10), glColor4fv(c.right), glVertex2i(256, 10);
      glVertex2i(256, 20), glColor4fv(c.left), glVertex2i(0, 20);
      glEnd();
      glEndList();
      SwapBuffers(w.hdc);
      EXPECT_TRUE(near(PixelWindow::front(128, 15), c.want)) << std::hex << PixelWindow::front(128, 15);
      glClear(GL_COLOR_BUFFER_BIT);
      glCallList(1);
      SwapBuffers(w.hdc);
      EXPECT_TRUE(near(PixelWindow::front(128, 15), c.want)) << "list: " << std::hex << PixelWindow::front(128, 15);
    }
  glDisable(GL_BLEND);
  glDisable(GL_STENCIL_TEST);
  glClearColor(0, 0, 0, 0);
}

TEST(Colour, FlatQuadsAndPolygonsTakeTheirProvokingColourWhenCut) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  glShadeModel(GL_FLAT);
  glStencilFunc(GL_ALWAYS, 0, 0xFF);
  // The quad k: x from x0 to x0 + 60 (the first from -15 when cut by the
  // window), y from 20 to 100; vertex i's colour, byte values.
  const auto x0 = [](int k, bool edge) { return k == 0 && edge ? -15 : 10 + 80 * k; };
  const auto colour = [](int k, int i) { return 0x102030u * (i + 1) + 0x400000u * k + (i == 3 ? 0x0F0F0Fu : 0u); };
  const auto give = [&](int k, int i, bool edge) {
    const uint32_t c = colour(k, i);
    glColor3ub(static_cast<GLubyte>(c >> 16), static_cast<GLubyte>(c >> 8), static_cast<GLubyte>(c));
    const int x = x0(k, edge), xs[4] = {x, x + 60, x + 60, x}, ys[4] = {20, 20, 100, 100};
    glVertex2i(xs[i], ys[i]);
  };
  for (const bool software : {false, true})
    for (const GLenum mode : {GL_QUADS, GL_QUAD_STRIP, GL_POLYGON})
      for (const int cut : {0, 1, 2}) {  // whole, by the window's left edge, by a plane through the first half
        SCOPED_TRACE(std::string(software ? "software" : "board") + ", mode " + std::to_string(mode) + ", cut " +
                     std::to_string(cut));
        software ? glEnable(GL_STENCIL_TEST) : glDisable(GL_STENCIL_TEST);
        // (x + y >= 85 + 80 k keeps all of quad k but a corner of its first half)
        const double plane[4] = {1, 1, 0, -85};
        glClipPlane(GL_CLIP_PLANE0, plane);
        cut == 2 ? glEnable(GL_CLIP_PLANE0) : glDisable(GL_CLIP_PLANE0);
        glClear(GL_COLOR_BUFFER_BIT);
        const int quads = cut == 2 ? 1 : 3;
        if (mode == GL_QUADS) {
          glBegin(GL_QUADS);
          for (int k = 0; k < quads; ++k)
            for (int i = 0; i < 4; ++i) give(k, i, cut == 1);
          glEnd();
        } else {
          // A strip of separate quads' pairs, or one polygon each.
          for (int k = 0; k < quads; ++k) {
            glBegin(mode);
            for (const int i : mode == GL_QUAD_STRIP ? std::vector<int>{0, 3, 1, 2} : std::vector<int>{0, 1, 2, 3})
              give(k, i, cut == 1);
            glEnd();
          }
        }
        SwapBuffers(w.hdc);
        for (int k = 0; k < quads; ++k) {
          // The strip's pair order makes its last vertex the quad's vertex 2.
          const uint32_t want = colour(k, mode == GL_QUADS ? 3 : mode == GL_QUAD_STRIP ? 2 : 0);
          const int x = std::max(x0(k, cut == 1), 0);
          // Inside both halves: near the bottom right and the top left corners.
          for (const auto& [px, py] : {std::pair{x0(k, cut == 1) + 52, 28}, std::pair{x + 6, 92}})
            EXPECT_EQ(PixelWindow::front(px, py), want & 0xFFFFFF)
                << "quad " << k << " at (" << px << ", " << py << ")";
        }
      }
  glDisable(GL_CLIP_PLANE0);
  glDisable(GL_STENCIL_TEST);
  glShadeModel(GL_SMOOTH);
}

// Flat faces drawn as points or outlines (glPolygonMode) take each face's
// provoking colour at every one of its points and edges, a later face's
// over an earlier one's where they share one, for every polygon primitive, on
// the board and on the software path.
TEST(Colour, FlatFacesAsPointsAndOutlinesTakeEachFacesColour) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  const double at[6][2] = {{-0.9, -0.8}, {0.2, -0.9}, {0.8, 0.1}, {0.5, 0.9}, {-0.4, 0.7}, {-0.8, 0.2}};
  const uint32_t colours[6] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF};
  const auto x = [&](int v) { return 160 + 90 * at[v][0]; };
  const auto y = [&](int v) { return 120 + 90 * at[v][1]; };
  struct Face {
    std::vector<int> rim;  // in order round the face
    int provoking;
  };
  const auto facesOf = [](GLenum mode) {
    switch (mode) {
      case GL_TRIANGLES: return std::vector<Face>{{{0, 1, 2}, 2}, {{3, 4, 5}, 5}};
      case GL_TRIANGLE_STRIP: return std::vector<Face>{{{0, 1, 2}, 2}, {{2, 1, 3}, 3}, {{2, 3, 4}, 4}, {{4, 3, 5}, 5}};
      case GL_TRIANGLE_FAN: return std::vector<Face>{{{0, 1, 2}, 2}, {{0, 2, 3}, 3}, {{0, 3, 4}, 4}, {{0, 4, 5}, 5}};
      case GL_QUADS: return std::vector<Face>{{{0, 1, 2, 3}, 3}};
      case GL_QUAD_STRIP: return std::vector<Face>{{{0, 1, 3, 2}, 3}, {{2, 3, 5, 4}, 5}};
      default: return std::vector<Face>{{{0, 1, 2, 3, 4, 5}, 0}};
    }
  };
  glShadeModel(GL_FLAT);
  glStencilFunc(GL_ALWAYS, 0, 0xFF);
  glPointSize(5);
  glLineWidth(3);
  for (const bool software : {false, true})
    for (const GLenum polygonMode : {GL_POINT, GL_LINE})
      for (const GLenum mode : {GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN, GL_QUADS, GL_QUAD_STRIP, GL_POLYGON}) {
        SCOPED_TRACE(std::string(software ? "software" : "board") + (polygonMode == GL_POINT ? ", points" : ", lines") +
                     ", mode " + std::to_string(mode));
        software ? glEnable(GL_STENCIL_TEST) : glDisable(GL_STENCIL_TEST);
        glPolygonMode(GL_FRONT_AND_BACK, polygonMode);
        glClear(GL_COLOR_BUFFER_BIT);
        glBegin(mode);
        for (int v = 0; v < 6; ++v) {
          glColor3ub(static_cast<GLubyte>(colours[v] >> 16), static_cast<GLubyte>(colours[v] >> 8),
                     static_cast<GLubyte>(colours[v]));
          glVertex2d(x(v), y(v));
        }
        glEnd();
        SwapBuffers(w.hdc);
        // Each point, or each edge's middle, in the colour of the last face drawn through it.
        std::map<std::pair<int, int>, uint32_t> want;
        for (const Face& f : facesOf(mode))
          for (size_t k = 0; k < f.rim.size(); ++k) {
            const int a = f.rim[k], b = f.rim[(k + 1) % f.rim.size()];
            const double px = polygonMode == GL_POINT ? x(a) : (x(a) + x(b)) / 2;
            const double py = polygonMode == GL_POINT ? y(a) : (y(a) + y(b)) / 2;
            want[{static_cast<int>(px), static_cast<int>(py)}] = colours[f.provoking];
          }
        for (const auto& [p, colour] : want)
          EXPECT_EQ(PixelWindow::front(p.first, p.second), colour) << "at (" << p.first << ", " << p.second << ")";
      }
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glDisable(GL_STENCIL_TEST);
  glPointSize(1);
  glLineWidth(1);
  glShadeModel(GL_SMOOTH);
}
}  // namespace
