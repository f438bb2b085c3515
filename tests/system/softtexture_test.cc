// Textures drawn by the software rasterizer (the stencil test sends drawing
// there) look as OpenGL's rules and the board draw them: texels widened as
// stored, alpha and intensity textures by their own rows of the environment
// table, the linear filter centred on the texels. One context draws every
// case, on the board and then on the software path.
#include <gtest/gtest.h>
#include <windows.h>
#include <GL/gl.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>
#include "window.h"

namespace {
constexpr int N = 4;             // texels a side
constexpr int kX = 40, kY = 40;  // the quad's lower left corner
constexpr int kSize = 32;        // pixels a side: 8 a texel

using Rgba = std::array<double, 4>;  // 0..1

struct Format {
  const char* name;
  GLint internal;
  GLenum base;  // and the format of the client image and of the read-back
  int elements;
};
const Format kFormats[] = {
    {"RGB", GL_RGB, GL_RGB, 3},           {"RGBA", GL_RGBA, GL_RGBA, 4},       {"RGBA8", GL_RGBA8, GL_RGBA, 4},
    {"RGB8", GL_RGB8, GL_RGB, 3},
    {"alpha", GL_ALPHA, GL_ALPHA, 1},     {"luminance", GL_LUMINANCE, GL_LUMINANCE, 1},
    {"intensity", GL_INTENSITY, GL_LUMINANCE, 1}, {"luminance alpha", GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, 2},
};

// Texel colour as OpenGL takes it from the stored components: R, G, B, A.
Rgba texelOf(const Format& f, const std::vector<uint8_t>& stored, int i) {
  const uint8_t* p = &stored[size_t(i) * f.elements];
  const auto c = [](uint8_t b) { return b / 255.0; };
  if (f.internal == GL_INTENSITY) return {c(p[0]), c(p[0]), c(p[0]), c(p[0])};
  switch (f.base) {
    case GL_RGB: return {c(p[0]), c(p[1]), c(p[2]), 1};
    case GL_RGBA: return {c(p[0]), c(p[1]), c(p[2]), c(p[3])};
    case GL_ALPHA: return {0, 0, 0, c(p[0])};
    case GL_LUMINANCE: return {c(p[0]), c(p[0]), c(p[0]), 1};
    default: return {c(p[0]), c(p[0]), c(p[0]), c(p[1])};
  }
}

// OpenGL's environment table for the base format (Cf fragment, Ct texel, Cc environment colour).
Rgba environment(GLenum mode, const Format& f, const Rgba& cf, const Rgba& ct, const Rgba& cc) {
  const bool alphaOnly = f.base == GL_ALPHA, intensity = f.internal == GL_INTENSITY;
  const bool texAlpha = f.base == GL_ALPHA || f.base == GL_LUMINANCE_ALPHA || f.base == GL_RGBA || intensity;
  Rgba out = cf;
  for (int k = 0; k < 3; ++k) {
    if (alphaOnly) break;
    if (mode == GL_REPLACE) out[k] = ct[k];
    if (mode == GL_MODULATE) out[k] = cf[k] * ct[k];
    if (mode == GL_BLEND) out[k] = cf[k] * (1 - ct[k]) + cc[k] * ct[k];
    if (mode == GL_DECAL && f.base == GL_RGB) out[k] = ct[k];
    if (mode == GL_DECAL && f.base == GL_RGBA) out[k] = cf[k] * (1 - ct[3]) + ct[k] * ct[3];
  }
  if (texAlpha && mode == GL_REPLACE) out[3] = ct[3];
  if (texAlpha && (mode == GL_MODULATE || (mode == GL_BLEND && !intensity))) out[3] = cf[3] * ct[3];
  if (intensity && mode == GL_BLEND) out[3] = cf[3] * (1 - ct[3]) + cc[3] * ct[3];
  return out;
}

// The filtered texel at (s, t): nearest, or linear with the border colour beyond a clamped edge.
Rgba sample(const Format& f, const std::vector<uint8_t>& stored, GLenum filter, GLenum wrap, const Rgba& border,
            double s, double t) {
  if (wrap == GL_CLAMP) s = std::fmin(std::fmax(s, 0), 1), t = std::fmin(std::fmax(t, 0), 1);
  const auto index = [&](double u, int& i) {
    const int fl = static_cast<int>(std::floor(u));
    if (wrap == GL_REPEAT) return i = ((fl % N) + N) % N, true;
    i = fl;
    return fl >= 0 && fl < N;
  };
  if (filter == GL_NEAREST) {
    int i, j;
    // Under GL_CLAMP s = 1 takes the last texel.
    const double top = wrap == GL_CLAMP ? N - 1e-9 : 1e300;
    index(std::fmin(s * N, top), i), index(std::fmin(t * N, top), j);
    return texelOf(f, stored, j * N + i);
  }
  const double u = s * N - 0.5, v = t * N - 0.5;
  const double a = u - std::floor(u), b = v - std::floor(v);
  Rgba out{};
  for (int dj = 0; dj < 2; ++dj)
    for (int di = 0; di < 2; ++di) {
      int i, j;
      const bool in = index(std::floor(u) + di, i) & index(std::floor(v) + dj, j);
      const Rgba x = in ? texelOf(f, stored, j * N + i) : border;
      const double w = (di ? a : 1 - a) * (dj ? b : 1 - b);
      for (int k = 0; k < 4; ++k) out[k] += w * x[k];
    }
  return out;
}

TEST(SoftwareTexturing, DrawsAsTheRuleAndTheBoard) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  GLint alphaBits = 0;
  glGetIntegerv(GL_ALPHA_BITS, &alphaBits);
  glStencilFunc(GL_ALWAYS, 0, 0xFF);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  const Rgba cf = {0.8, 0.6, 0.4, 0.7}, cc = {0.2, 0.4, 0.9, 0.5};
  glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, std::array<float, 4>{0.2f, 0.4f, 0.9f, 0.5f}.data());
  glEnable(GL_TEXTURE_2D);
  for (const Format& f : kFormats) {
    // Texels with 0, full and middle values in each component.
    std::vector<uint8_t> image(size_t(N) * N * f.elements);
    for (size_t k = 0; k < image.size(); ++k) image[k] = k % 7 == 0 ? 0 : k % 5 == 0 ? 255 : uint8_t((k * 53 + 11) % 256);
    glTexImage2D(GL_TEXTURE_2D, 0, f.internal, N, N, 0, f.base, GL_UNSIGNED_BYTE, image.data());
    std::vector<uint8_t> stored(image.size());
    glGetTexImage(GL_TEXTURE_2D, 0, f.base, GL_UNSIGNED_BYTE, stored.data());
    for (GLenum filter : {GL_NEAREST, GL_LINEAR})
      for (GLenum wrap : {GL_REPEAT, GL_CLAMP})
        for (GLenum mode : {GL_MODULATE, GL_REPLACE, GL_BLEND, GL_DECAL}) {
          if (mode == GL_DECAL && f.base != GL_RGB && f.base != GL_RGBA) continue;  // undefined there
          const std::string what = std::string(f.name) + (filter == GL_LINEAR ? ", linear" : ", nearest") +
                                   (wrap == GL_CLAMP ? ", clamp" : ", repeat") + ", mode 0x" + std::to_string(mode);
          SCOPED_TRACE(what);
          glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(filter));
          glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(filter));
          glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(wrap));
          glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(wrap));
          const float borderColour[4] = {1, 0.5f, 0, 1};
          glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, borderColour);
          glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<GLint>(mode));
          // The border colour as given, taken as the base format takes a
          // colour (luminance from red; an alpha texture's colour is never used).
          Rgba border = {1, 0.5, 0, 1};
          if (f.base == GL_ALPHA) border = {0, 0, 0, 1};
          if (f.base == GL_LUMINANCE || f.base == GL_LUMINANCE_ALPHA) border = {1, 1, 1, 1};
          for (double& c : border) c = std::trunc(c * 255) / 255;  // the board's eight bits
          std::vector<uint8_t> drawn[2];
          for (int software = 0; software < 2; ++software) {
            software ? glEnable(GL_STENCIL_TEST) : glDisable(GL_STENCIL_TEST);
            glClearColor(0, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT);
            glColor4d(cf[0], cf[1], cf[2], cf[3]);
            // s and t from -1/8 to 9/8: the clamped edges show.
            glBegin(GL_QUADS);
            glTexCoord2f(-0.125f, -0.125f), glVertex2i(kX, kY);
            glTexCoord2f(1.125f, -0.125f), glVertex2i(kX + kSize, kY);
            glTexCoord2f(1.125f, 1.125f), glVertex2i(kX + kSize, kY + kSize);
            glTexCoord2f(-0.125f, 1.125f), glVertex2i(kX, kY + kSize);
            glEnd();
            drawn[software].resize(size_t(kSize) * kSize * 4);
            glReadPixels(kX, kY, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, drawn[software].data());
          }
          glDisable(GL_STENCIL_TEST);
          int bad = 0;
          for (int y = 1; y < kSize - 1; ++y)  // the quad's edge pixels may move with the board's nudge
            for (int x = 1; x < kSize - 1; ++x) {
              const double s = -0.125 + 1.25 * (x + 0.5) / kSize, t = -0.125 + 1.25 * (y + 0.5) / kSize;
              const Rgba ct = sample(f, stored, filter, wrap, border, s, t);
              const Rgba want = environment(mode, f, cf, ct, cc);
              for (int k = 0; k < (alphaBits >= 8 ? 4 : 3); ++k) {
                const int board = drawn[0][(size_t(y) * kSize + x) * 4 + k];
                const int soft = drawn[1][(size_t(y) * kSize + x) * 4 + k];
                const double rule = want[k] * 255;
                // A linear sample moves by the board's viewport nudge: a few steps where texels differ most.
                const double tolerance = filter == GL_LINEAR ? 6 : 2;
                if ((std::fabs(soft - rule) > tolerance || std::fabs(board - rule) > tolerance) && ++bad <= 3)
                  ADD_FAILURE() << "pixel " << x << ", " << y << " component " << k << ": software " << soft
                                << ", board " << board << ", rule " << rule;
              }
            }
          EXPECT_EQ(bad, 0);
        }
  }
  glDisable(GL_TEXTURE_2D);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A flat-shaded face or segment takes its provoking vertex's colour and
// alpha into the environment, whatever the texture: blended over grey, each
// face of every primitive kind shows the rule with that vertex's colour, drawn
// vertex by vertex, from arrays and from a list, on the board and on the
// software path.
TEST(SoftwareTexturing, FlatPrimitivesTakeTheirProvokingVertexsColourAndAlpha) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  glClearColor(0.5f, 0.5f, 0.5f, 1);
  glStencilFunc(GL_ALWAYS, 0, 0xFF);
  glShadeModel(GL_FLAT);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glLineWidth(3);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // Eight vertices, every alpha unlike its neighbours'; a zig-zag (even ones
  // at the bottom) for the strips and lines, a circle for fans, polygons and quads.
  constexpr int kN = 8;
  float colours[kN][4], tex[kN][2], zigzag[kN][2], circle[kN][2];
  const float alphas[kN] = {1, 0.25f, 0.75f, 0, 0.5f, 1, 0.25f, 0.625f};
  for (int i = 0; i < kN; ++i) {
    const float c[4] = {0.2f + 0.1f * i, 0.9f - 0.1f * i, i % 2 ? 0.3f : 0.8f, alphas[i]};
    std::copy(c, c + 4, colours[i]);
    tex[i][0] = 0.1f * i, tex[i][1] = 1 - 0.1f * i;
    zigzag[i][0] = 10.0f + 16 * (i / 2), zigzag[i][1] = i % 2 ? 58.0f : 10.0f;
    const double a = (2 * i + 1) * M_PI / kN;
    circle[i][0] = static_cast<float>(34 + 26 * std::cos(a)), circle[i][1] = static_cast<float>(34 + 26 * std::sin(a));
  }
  struct Kind {
    GLenum mode;
    bool round;                                // on the circle
    std::vector<std::vector<int>> pieces;      // each face's triangle or segment, its provoking vertex last
  };
  const Kind kinds[] = {
      {GL_TRIANGLES, false, {{0, 1, 2}, {3, 4, 5}}},
      {GL_TRIANGLE_STRIP, false, {{0, 1, 2}, {1, 2, 3}, {2, 3, 4}, {3, 4, 5}, {4, 5, 6}, {5, 6, 7}}},
      {GL_TRIANGLE_FAN, true, {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 5}, {0, 5, 6}, {0, 6, 7}}},
      {GL_QUADS, true, {{0, 1, 3}, {1, 2, 3}, {4, 5, 7}, {5, 6, 7}}},
      {GL_QUAD_STRIP, false, {{0, 1, 3}, {0, 2, 3}, {2, 3, 5}, {2, 4, 5}, {4, 5, 7}, {4, 6, 7}}},
      {GL_POLYGON, true, {{1, 2, 0}, {3, 4, 0}, {5, 6, 0}, {6, 7, 0}}},
      {GL_LINES, false, {{0, 1}, {2, 3}, {4, 5}, {6, 7}}},
      {GL_LINE_STRIP, false, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}}},
  };
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glColorPointer(4, GL_FLOAT, 0, colours);
  glTexCoordPointer(2, GL_FLOAT, 0, tex);
  glEnable(GL_TEXTURE_2D);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  for (const Format& f : kFormats) {
    // One texel value throughout: the face's colour alone varies.
    const uint8_t texel[4] = {200, 90, 40, 160};
    std::vector<uint8_t> image(4 * size_t(f.elements));
    for (size_t k = 0; k < image.size(); ++k) image[k] = texel[k % f.elements];
    glTexImage2D(GL_TEXTURE_2D, 0, f.internal, 2, 2, 0, f.base, GL_UNSIGNED_BYTE, image.data());
    std::vector<uint8_t> stored(image.size());
    glGetTexImage(GL_TEXTURE_2D, 0, f.base, GL_UNSIGNED_BYTE, stored.data());
    const Rgba ct = texelOf(f, stored, 0);
    for (const auto& [mode, modeName] : {std::pair{GL_MODULATE, "modulate"}, std::pair{GL_REPLACE, "replace"},
                                         std::pair{GL_BLEND, "blend"}, std::pair{GL_DECAL, "decal"}}) {
      if (mode == GL_DECAL && f.base != GL_RGB && f.base != GL_RGBA) continue;  // undefined there
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<GLint>(mode));
      for (const Kind& kind : kinds)
        for (int software = 0; software < 2; ++software)
          for (const char* way : {"vertices", "arrays", "list"}) {
            SCOPED_TRACE(std::string(f.name) + ", " + modeName + ", primitive " + std::to_string(kind.mode) +
                         (software ? ", software, " : ", board, ") + way);
            software ? glEnable(GL_STENCIL_TEST) : glDisable(GL_STENCIL_TEST);
            const float(*at)[2] = kind.round ? circle : zigzag;
            glClear(GL_COLOR_BUFFER_BIT);
            if (way[0] == 'a') {
              glVertexPointer(2, GL_FLOAT, 0, at);
              glDrawArrays(kind.mode, 0, kN);
            } else {
              if (way[0] == 'l') glNewList(1, GL_COMPILE);
              glBegin(kind.mode);
              for (int i = 0; i < kN; ++i) glColor4fv(colours[i]), glTexCoord2fv(tex[i]), glVertex2fv(at[i]);
              glEnd();
              if (way[0] == 'l') glEndList(), glCallList(1);
            }
            SwapBuffers(w.hdc);
            for (const std::vector<int>& piece : kind.pieces) {
              double x = 0, y = 0;
              for (int i : piece) x += at[i][0] / piece.size(), y += at[i][1] / piece.size();
              const float* c = colours[piece.back()];
              const Rgba want = environment(mode, f, {c[0], c[1], c[2], c[3]}, ct, {0, 0, 0, 0});
              const uint32_t got = PixelWindow::front(static_cast<int>(x), static_cast<int>(y));
              for (int k = 0; k < 3; ++k) {
                const double rule = (want[k] * want[3] + 0.5 * (1 - want[3])) * 255;
                const int byte = static_cast<int>(got >> (16 - 8 * k) & 0xFF);
                EXPECT_NEAR(byte, rule, 3) << "component " << k << " at (" << x << ", " << y << ")";
              }
            }
          }
    }
  }
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glDisable(GL_STENCIL_TEST);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
}  // namespace
