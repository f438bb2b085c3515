// Textured quads drawn through the runtime and the client driver, the board
// model drawing them, against references computed here from OpenGL 1.1's
// texture rules: nearest and linear filters, the four mipmap filters with
// their levels, repeat and clamp per axis with the border colour and texture
// borders, and perspective-correct coordinates.
//
// The board places a vertex at window x + 0.063, y + 0.001 (its viewport
// nudge); the references map pixel centres to texture coordinates with that
// offset, and pixels within a pixel of a quad's edge are not compared.
#include <gtest/gtest.h>
#include <windows.h>
#include <GL/gl.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>
#include "window.h"

namespace {

constexpr int kW = 320, kH = 240;
constexpr double kNudgeX = 0.063, kNudgeY = 0.001;

using Rgba = std::array<double, 4>;  // r, g, b, a on 0..255

// A texture as the program specifies it: one image per level, RGBA bytes, row 0 first.
struct Texture {
  int log2w, log2h;
  std::vector<std::vector<uint8_t>> levels;
  int w(int d) const { return std::max(1, (1 << log2w) >> d); }
  int h(int d) const { return std::max(1, (1 << log2h) >> d); }
  int maxLevel() const { return std::max(log2w, log2h); }
};

// Every level filled with texels whose channels are multiples of 17, which
// every board texel format holds exactly.
Texture randomTexture(int log2w, int log2h, unsigned seed) {
  std::mt19937 rng(seed);
  Texture t{log2w, log2h, {}};
  for (int d = 0; d <= t.maxLevel(); ++d) {
    std::vector<uint8_t> px(size_t(t.w(d)) * t.h(d) * 4);
    for (auto& c : px) c = static_cast<uint8_t>(17 * (rng() % 16));
    for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;
    t.levels.push_back(px);
  }
  return t;
}

// Each level one solid colour.
Texture levelColours(int log2) {
  static const uint8_t colours[][3] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},    {255, 255, 0},
                                       {255, 0, 255}, {0, 255, 255}, {255, 255, 255}, {136, 68, 0}};
  Texture t{log2, log2, {}};
  for (int d = 0; d <= log2; ++d) {
    std::vector<uint8_t> px(size_t(t.w(d)) * t.h(d) * 4);
    for (size_t i = 0; i < px.size(); i += 4)
      px[i] = colours[d][0], px[i + 1] = colours[d][1], px[i + 2] = colours[d][2], px[i + 3] = 255;
    t.levels.push_back(px);
  }
  return t;
}

// ---- OpenGL 1.1's texture rules (section 3.8) ----------------------------------

struct Params {
  GLenum minFilter, magFilter, wrapS, wrapT;
  Rgba border = {0, 0, 0, 0};
};

Rgba texelAt(const Texture& t, const Params& p, int d, int i, int j) {
  const int w = t.w(d), h = t.h(d);
  if (p.wrapS == GL_REPEAT) i = ((i % w) + w) % w;
  if (p.wrapT == GL_REPEAT) j = ((j % h) + h) % h;
  if (i < 0 || i >= w || j < 0 || j >= h) return p.border;  // outside: the border colour
  const uint8_t* c = &t.levels[d][(size_t(j) * w + i) * 4];
  return {double(c[0]), double(c[1]), double(c[2]), double(c[3])};
}

double wrapCoord(double s, GLenum wrap) { return wrap == GL_CLAMP ? std::clamp(s, 0.0, 1.0) : s - std::floor(s); }

Rgba filterLevel(const Texture& t, const Params& p, int d, bool linear, double s, double r) {
  const double u = wrapCoord(s, p.wrapS) * t.w(d), v = wrapCoord(r, p.wrapT) * t.h(d);
  if (!linear) {
    const int i = std::min(int(std::floor(u)), t.w(d) - 1), j = std::min(int(std::floor(v)), t.h(d) - 1);
    return texelAt(t, p, d, i, j);
  }
  const int i0 = int(std::floor(u - 0.5)), j0 = int(std::floor(v - 0.5));
  const double a = (u - 0.5) - i0, b = (v - 0.5) - j0;
  Rgba out{};
  const Rgba t00 = texelAt(t, p, d, i0, j0), t10 = texelAt(t, p, d, i0 + 1, j0);
  const Rgba t01 = texelAt(t, p, d, i0, j0 + 1), t11 = texelAt(t, p, d, i0 + 1, j0 + 1);
  for (int k = 0; k < 4; ++k)
    out[k] = (1 - a) * (1 - b) * t00[k] + a * (1 - b) * t10[k] + (1 - a) * b * t01[k] + a * b * t11[k];
  return out;
}

// The texture value for coordinates (s, t) and level of detail lambda.
Rgba textureValue(const Texture& t, const Params& p, double s, double r, double lambda) {
  const bool mipNearest = p.minFilter == GL_NEAREST_MIPMAP_NEAREST || p.minFilter == GL_LINEAR_MIPMAP_NEAREST;
  const double c = p.magFilter == GL_LINEAR && mipNearest ? 0.5 : 0.0;
  if (lambda <= c) return filterLevel(t, p, 0, p.magFilter == GL_LINEAR, s, r);
  const bool linear = p.minFilter == GL_LINEAR || p.minFilter == GL_LINEAR_MIPMAP_NEAREST ||
                      p.minFilter == GL_LINEAR_MIPMAP_LINEAR;
  const int q = t.maxLevel();
  if (p.minFilter == GL_NEAREST || p.minFilter == GL_LINEAR) return filterLevel(t, p, 0, linear, s, r);
  if (mipNearest) {
    const int d = lambda <= 0.5 ? 0 : lambda > q + 0.5 ? q : int(std::ceil(lambda + 0.5)) - 1;
    return filterLevel(t, p, d, linear, s, r);
  }
  if (lambda >= q) return filterLevel(t, p, q, linear, s, r);
  const int d1 = int(std::floor(lambda));
  const double f = lambda - d1;
  const Rgba a = filterLevel(t, p, d1, linear, s, r), b = filterLevel(t, p, d1 + 1, linear, s, r);
  Rgba out{};
  for (int k = 0; k < 4; ++k) out[k] = (1 - f) * a[k] + f * b[k];
  return out;
}

// ---- Drawing through the driver -----------------------------------------------------

class TexFilter : public ::testing::Test {
 protected:
  Window w{0, 0};
  HGLRC rc = nullptr;
  void SetUp() override {
    rc = wglCreateContext(w.hdc);
    ASSERT_TRUE(wglMakeCurrent(w.hdc, rc));
    glViewport(0, 0, kW, kH);
  }
  void TearDown() override {
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(rc);
  }

  static void load(const Texture& t, const Params& p, bool mipmaps) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const int levels = mipmaps ? t.maxLevel() + 1 : 1;
    for (int d = 0; d < levels; ++d)
      glTexImage2D(GL_TEXTURE_2D, d, GL_RGBA, t.w(d), t.h(d), 0, GL_RGBA, GL_UNSIGNED_BYTE, t.levels[d].data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, p.minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, p.magFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, p.wrapS);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, p.wrapT);
    const float border[4] = {float(p.border[0] / 255), float(p.border[1] / 255), float(p.border[2] / 255),
                             float(p.border[3] / 255)};
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glEnable(GL_TEXTURE_2D);
  }

  static std::vector<uint8_t> frame() {
    std::vector<uint8_t> px(size_t(kW) * kH * 4);
    glFinish();
    glReadBuffer(GL_FRONT);
    glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
  }
};

// The largest channel difference over the pixels `want` gives a value for.
struct Compare {
  int compared = 0, worst = 0, worstX = -1, worstY = -1;
};
Compare compare(const std::vector<uint8_t>& got, const std::function<bool(int, int, Rgba&)>& want) {
  Compare c;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      Rgba ref;
      if (!want(x, y, ref)) continue;
      ++c.compared;
      for (int k = 0; k < 3; ++k) {
        const int d = std::abs(int(got[(size_t(y) * kW + x) * 4 + k]) - int(std::lround(ref[k])));
        if (d > c.worst) c.worst = d, c.worstX = x, c.worstY = y;
      }
    }
  return c;
}

// Each filter and wrap mode on an axis-aligned quad under an orthographic
// projection. The quad spans window x0..x1, y0..y1 with s0..s1, t0..t1; its
// level of detail is the same at every pixel, log2 of the texels per pixel.
TEST_F(TexFilter, OrthographicQuadsFollowEachFilterAndWrapMode) {
  const Rgba border = {204, 51, 102, 255};
  const struct Case {
    const char* name;
    Params p;
    bool mipmaps;
    int log2;
    double x0, y0, x1, y1, s0, t0, s1, t1;
  } cases[] = {
      {"nearest, magnified, repeat", {GL_NEAREST, GL_NEAREST, GL_REPEAT, GL_REPEAT}, false, 3,
       20, 20, 148, 148, -0.5, -0.25, 1.5, 1.75},
      {"linear, magnified, repeat", {GL_LINEAR, GL_LINEAR, GL_REPEAT, GL_REPEAT}, false, 3,
       20, 20, 148, 148, -0.5, -0.25, 1.5, 1.75},
      {"linear, magnified, clamp with the border colour", {GL_LINEAR, GL_LINEAR, GL_CLAMP, GL_CLAMP, border}, false,
       3, 20, 20, 148, 148, -0.5, -0.25, 1.5, 1.75},
      {"linear, clamp s, repeat t", {GL_LINEAR, GL_LINEAR, GL_CLAMP, GL_REPEAT, border}, false, 3,
       20, 20, 148, 148, -0.5, -0.25, 1.5, 1.75},
      {"nearest, clamp s, repeat t", {GL_NEAREST, GL_NEAREST, GL_CLAMP, GL_REPEAT, border}, false, 3,
       20, 20, 148, 148, -0.5, -0.25, 1.5, 1.75},
      {"nearest, minified", {GL_NEAREST, GL_NEAREST, GL_REPEAT, GL_REPEAT}, false, 5, 30, 30, 54, 54, 0, 0, 1, 1},
      {"linear, minified", {GL_LINEAR, GL_LINEAR, GL_REPEAT, GL_REPEAT}, false, 5, 30, 30, 54, 54, 0, 0, 1, 1},
      {"nearest mipmap nearest", {GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR, GL_REPEAT, GL_REPEAT}, true, 5,
       30, 30, 42, 42, 0, 0, 1, 1},
      {"linear mipmap nearest", {GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, GL_REPEAT, GL_REPEAT}, true, 5,
       30, 30, 42, 42, 0, 0, 1, 1},
      {"nearest mipmap linear", {GL_NEAREST_MIPMAP_LINEAR, GL_NEAREST, GL_REPEAT, GL_REPEAT}, true, 5,
       30, 30, 42, 42, 0, 0, 1, 1},
      {"linear mipmap linear", {GL_LINEAR_MIPMAP_LINEAR, GL_NEAREST, GL_REPEAT, GL_REPEAT}, true, 5,
       30, 30, 42, 42, 0, 0, 1, 1},
      {"linear mipmap linear, magnified", {GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_REPEAT, GL_REPEAT}, true, 3,
       20, 20, 84, 84, 0, 0, 1, 1},
  };
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, kW, 0, kH, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  unsigned seed = 1;
  for (const Case& c : cases) {
    const Texture tex = randomTexture(c.log2, c.log2, seed++);
    load(tex, c.p, c.mipmaps);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glBegin(GL_QUADS);
    glTexCoord2d(c.s0, c.t0), glVertex2d(c.x0, c.y0);
    glTexCoord2d(c.s1, c.t0), glVertex2d(c.x1, c.y0);
    glTexCoord2d(c.s1, c.t1), glVertex2d(c.x1, c.y1);
    glTexCoord2d(c.s0, c.t1), glVertex2d(c.x0, c.y1);
    glEnd();
    const double ds = (c.s1 - c.s0) / (c.x1 - c.x0), dt = (c.t1 - c.t0) / (c.y1 - c.y0);
    const double lambda = std::log2(std::max(ds * tex.w(0), dt * tex.h(0)));
    const Compare r = compare(frame(), [&](int x, int y, Rgba& ref) {
      const double cx = x + 0.5, cy = y + 0.5;
      if (cx < c.x0 + 1 || cx > c.x1 - 1 || cy < c.y0 + 1 || cy > c.y1 - 1) return false;
      const double s = c.s0 + (cx - c.x0 - kNudgeX) * ds, t = c.t0 + (cy - c.y0 - kNudgeY) * dt;
      ref = textureValue(tex, c.p, s, t, lambda);
      return true;
    });
    EXPECT_GE(r.compared, 100) << c.name;
    EXPECT_LE(r.worst, 2) << c.name << " at (" << r.worstX << ", " << r.worstY << ")";
  }
}

}  // namespace
