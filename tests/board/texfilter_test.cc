// Textured quads drawn through the runtime and the client driver, the board
// model drawing them, against references computed here from OpenGL 1.1's
// texture rules: nearest and linear filters, the four mipmap filters with
// their levels, repeat and clamp per axis with the border colour and texture
// borders, and perspective-correct coordinates. Most are drawn on the host's
// software path as well.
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
#include "board/board.h"
#include "window.h"

namespace {

constexpr int kW = 320, kH = 240;
constexpr double kNudgeX = 0.063, kNudgeY = 0.001;

using Rgba = std::array<double, 4>;  // r, g, b, a on 0..255

// A texture as the program specifies it: one image per level, RGBA bytes, row
// 0 first, each with a border of `border` texels around its w x h.
struct Texture {
  int log2w, log2h;
  std::vector<std::vector<uint8_t>> levels;
  int border = 0;
  int w(int d) const { return std::max(1, (1 << log2w) >> d); }
  int h(int d) const { return std::max(1, (1 << log2h) >> d); }
  int maxLevel() const { return std::max(log2w, log2h); }
};

// Every level filled with texels whose channels are multiples of 17, which
// every board texel format holds exactly.
Texture randomTexture(int log2w, int log2h, unsigned seed, int border = 0) {
  std::mt19937 rng(seed);
  Texture t{log2w, log2h, {}, border};
  for (int d = 0; d <= t.maxLevel(); ++d) {
    std::vector<uint8_t> px(size_t(t.w(d) + 2 * border) * (t.h(d) + 2 * border) * 4);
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
  const int b = t.border;
  if (i < -b || i >= w + b || j < -b || j >= h + b) return p.border;  // outside: the border colour
  const uint8_t* c = &t.levels[d][(size_t(j + b) * (w + 2 * b) + i + b) * 4];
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
  const bool nearestWithin = p.minFilter == GL_NEAREST_MIPMAP_NEAREST || p.minFilter == GL_NEAREST_MIPMAP_LINEAR;
  const double c = p.magFilter == GL_LINEAR && nearestWithin ? 0.5 : 0.0;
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

class TexFilter : public DriverWindowTest {
 protected:
  bool software = false;  // draw on the host's software path (the stencil test sends drawing there)

  void load(const Texture& t, const Params& p, bool mipmaps) const {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const int levels = mipmaps ? t.maxLevel() + 1 : 1;
    for (int d = 0; d < levels; ++d)
      glTexImage2D(GL_TEXTURE_2D, d, GL_RGBA, t.w(d) + 2 * t.border, t.h(d) + 2 * t.border, t.border, GL_RGBA,
                   GL_UNSIGNED_BYTE, t.levels[d].data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, p.minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, p.magFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, p.wrapS);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, p.wrapT);
    const float border[4] = {float(p.border[0] / 255), float(p.border[1] / 255), float(p.border[2] / 255),
                             float(p.border[3] / 255)};
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glEnable(GL_TEXTURE_2D);
    glStencilFunc(GL_ALWAYS, 0, 0xFF);
    software ? glEnable(GL_STENCIL_TEST) : glDisable(GL_STENCIL_TEST);
  }
};

// The same drawn on the board and on the software path.
class TexFilterOnEachPath : public TexFilter, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    TexFilter::SetUp();
    software = GetParam();
  }
};
INSTANTIATE_TEST_SUITE_P(BoardAndSoftware, TexFilterOnEachPath, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Software" : "Board"; });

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
TEST_P(TexFilterOnEachPath, OrthographicQuadsFollowEachFilterAndWrapMode) {
  const Rgba border = {204, 51, 102, 255};
  const struct Case {
    const char* name;
    Params p;
    bool mipmaps;
    int log2;
    double x0, y0, x1, y1, s0, t0, s1, t1;
    int border = 0;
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
      {"linear, clamp, a texture border", {GL_LINEAR, GL_LINEAR, GL_CLAMP, GL_CLAMP, border}, false, 3,
       20, 20, 148, 148, -0.5, -0.25, 1.5, 1.75, 1},
      {"linear, repeat, a texture border", {GL_LINEAR, GL_LINEAR, GL_REPEAT, GL_REPEAT, border}, false, 3,
       20, 20, 148, 148, -0.5, -0.25, 1.5, 1.75, 1},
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
      // lambda log2(32 / 26) = 0.3: below the switch-over point 1/2 of these filters, magnified.
      {"nearest mipmap linear, lambda 0.3", {GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR, GL_REPEAT, GL_REPEAT}, true, 5,
       30, 30, 56, 56, 0, 0, 1, 1},
      {"nearest mipmap nearest, lambda 0.3", {GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR, GL_REPEAT, GL_REPEAT}, true, 5,
       30, 30, 56, 56, 0, 0, 1, 1},
  };
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, kW, 0, kH, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  unsigned seed = 1;
  for (const Case& c : cases) {
    const Texture tex = randomTexture(c.log2, c.log2, seed++, c.border);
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

// A floor seen through glFrustum(-1, 1, -0.75, 0.75, 1, 30): the quad at eye
// y = -1 from x = -1.2 to 1.2 and z = -1.5 to -20, s running 0..sSpan across
// it and t 0..tSpan into the distance. Maps a window pixel centre to (s, t),
// false off the quad (with a pixel's margin).
struct Floor {
  double sSpan, tSpan;
  static constexpr double kX = 1.2, kNear = 1.5, kFar = 20;
  void draw() const {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-1, 1, -0.75, 0.75, 1, 30);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glBegin(GL_QUADS);
    glTexCoord2d(0, 0), glVertex3d(-kX, -1, -kNear);
    glTexCoord2d(sSpan, 0), glVertex3d(kX, -1, -kNear);
    glTexCoord2d(sSpan, tSpan), glVertex3d(kX, -1, -kFar);
    glTexCoord2d(0, tSpan), glVertex3d(-kX, -1, -kFar);
    glEnd();
  }
  bool st(double X, double Y, double& s, double& t) const {
    const double xn = (X - kNudgeX) / (kW / 2.0) - 1, yn = (Y - kNudgeY) / (kH / 2.0) - 1;
    if (!(yn < 0)) return false;
    const double depth = -1 / (0.75 * yn), xe = xn * depth;  // -z and x in the eye
    s = (xe + kX) / (2 * kX) * sSpan;
    t = (depth - kNear) / (kFar - kNear) * tSpan;
    return std::fabs(xe) < kX && depth > kNear && depth < kFar;
  }
  bool inside(int x, int y) const {
    double s, t;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (!st(x + 0.5 + dx, y + 0.5 + dy, s, t)) return false;
    return true;
  }
  // The texel derivatives at a pixel of a level of 2^log2 texels a side:
  // du/dx, dv/dx, du/dy, dv/dy.
  std::array<double, 4> derivatives(int x, int y, int log2) const {
    const double n = 1 << log2, h = 0.25;
    double s0 = 0, t0 = 0, s1 = 0, t1 = 0, s2 = 0, t2 = 0, s3 = 0, t3 = 0;
    st(x + 0.5 - h, y + 0.5, s0, t0), st(x + 0.5 + h, y + 0.5, s1, t1);
    st(x + 0.5, y + 0.5 - h, s2, t2), st(x + 0.5, y + 0.5 + h, s3, t3);
    return {n * (s1 - s0) / (2 * h), n * (t1 - t0) / (2 * h), n * (s3 - s2) / (2 * h), n * (t3 - t2) / (2 * h)};
  }
};

// Without mipmaps a perspective floor's texture follows the eye's texture
// coordinates at every pixel (no warp along the quad's diagonal), where the
// texture is not much minified.
TEST_P(TexFilterOnEachPath, PerspectiveCoordinatesFollowTheEye) {
  const Params p = {GL_LINEAR, GL_LINEAR, GL_REPEAT, GL_REPEAT};
  const Texture tex = randomTexture(3, 3, 77);
  const Floor floor{2, 4};
  load(tex, p, false);
  glClear(GL_COLOR_BUFFER_BIT);
  floor.draw();
  const Compare r = compare(frame(), [&](int x, int y, Rgba& ref) {
    double s, t;
    if (!floor.inside(x, y) || !floor.st(x + 0.5, y + 0.5, s, t)) return false;
    const auto d = floor.derivatives(x, y, 3);
    if (std::max(std::hypot(d[0], d[1]), std::hypot(d[2], d[3])) > 0.5) return false;
    ref = textureValue(tex, p, s, t, 0);
    return true;
  });
  EXPECT_GT(r.compared, 2000);
  EXPECT_LE(r.worst, 2) << "at (" << r.worstX << ", " << r.worstY << ")";
}

// Whether every pixel of a frame where `texelScale` gives the derivatives of
// u and v shows the level (or the blend of two) that OpenGL's selection gives
// for a scale factor between the larger of the derivatives of u and v and
// their sum, the range OpenGL 1.1 allows for it; the texture has one colour
// per level. Counts the pixels compared and the levels seen.
struct LevelCheck {
  int compared = 0, wrong = 0, levels = 0;
};
LevelCheck checkLevels(const std::vector<uint8_t>& got, const Texture& tex, const Params& p, double margin,
                       const std::function<bool(int, int, std::array<double, 4>&)>& texelScale) {
  LevelCheck c;
  bool seen[8] = {};
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      std::array<double, 4> d;
      if (!texelScale(x, y, d)) continue;
      const uint8_t* g = &got[(size_t(y) * kW + x) * 4];
      const double mu = std::max(std::fabs(d[0]), std::fabs(d[2])), mv = std::max(std::fabs(d[1]), std::fabs(d[3]));
      const double lo = std::log2(std::max(mu, mv)) - margin, hi = std::log2(mu + mv) + margin;
      ++c.compared;
      bool ok = false;
      for (double lambda = lo; lambda <= hi + 1e-9 && !ok; lambda += 0.002) {
        const Rgba ref = textureValue(tex, p, 0, 0, lambda);
        ok = std::abs(g[0] - ref[0]) <= 2 && std::abs(g[1] - ref[1]) <= 2 && std::abs(g[2] - ref[2]) <= 2;
      }
      if (!ok && c.wrong++ < 5)
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") lambda " << lo << ".." << hi << " shows " << int(g[0])
                      << ", " << int(g[1]) << ", " << int(g[2]);
      for (int k = 0; k <= tex.maxLevel() && k < 8; ++k)
        if (g[0] == tex.levels[k][0] && g[1] == tex.levels[k][1] && g[2] == tex.levels[k][2]) seen[k] = true;
    }
  c.levels = static_cast<int>(std::count(seen, seen + 8, true));
  return c;
}

// A mipmapped floor with one colour per level (the filter within a level
// changes nothing), the texture as square on the floor as its texels: each
// pixel shows a level OpenGL's selection allows.
TEST_P(TexFilterOnEachPath, PerspectiveMipmapsShowTheLevelsOpenGLSelects) {
  const int log2 = 6;
  const Texture tex = levelColours(log2);
  const Floor floor{4, 4 * (Floor::kFar - Floor::kNear) / (2 * Floor::kX)};
  for (GLenum filter : {GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST, GL_NEAREST_MIPMAP_LINEAR,
                        GL_LINEAR_MIPMAP_LINEAR}) {
    const Params p = {filter, GL_NEAREST, GL_REPEAT, GL_REPEAT};
    load(tex, p, true);
    glClear(GL_COLOR_BUFFER_BIT);
    floor.draw();
    const LevelCheck r = checkLevels(frame(), tex, p, 0.05, [&](int x, int y, std::array<double, 4>& d) {
      if (!floor.inside(x, y)) return false;
      d = floor.derivatives(x, y, log2);
      return true;
    });
    EXPECT_GT(r.compared, 5000);
    EXPECT_EQ(r.wrong, 0) << "of " << r.compared;
    if (filter == GL_NEAREST_MIPMAP_NEAREST) {
      EXPECT_GE(r.levels, 4);  // the floor runs through the levels
    }
  }
}

// Textures stretched more one way than the other, one after the other in one
// context: floors whose texels are long across or along the view, and a
// screen-facing quad of 128 x 128 pixels (window 96..224, 56..184) whose t
// runs much further than its s, or s alone (t constant, or a 1D texture of
// the same levels), under glFrustum(-1, 1, -1, 1, 1, 10) at eye z = -2 and
// under glOrtho. Each pixel shows a level OpenGL's selection allows for its
// own derivatives.
TEST_P(TexFilterOnEachPath, StretchedMipmapsShowTheLevelsOpenGLSelects) {
  const int log2 = 5;
  const Texture tex = levelColours(log2);
  const Params p = {GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST, GL_REPEAT, GL_REPEAT};
  load(tex, p, true);
  constexpr double kX0 = 96, kX1 = 224, kY0 = 56, kY1 = 184;
  const auto facingQuad = [&](bool perspective, double sSpan, double tSpan) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (perspective) glFrustum(-1, 1, -1, 1, 1, 10);
    else glOrtho(0, kW, 0, kH, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // A window point as the eye point that projects to it.
    const auto vertex = [&](double X, double Y) {
      if (perspective) glVertex3d(2 * (X / (kW / 2.0) - 1), 2 * (Y / (kH / 2.0) - 1), -2);
      else glVertex2d(X, Y);
    };
    glBegin(GL_QUADS);
    glTexCoord2d(0, 0), vertex(kX0, kY0);
    glTexCoord2d(sSpan, 0), vertex(kX1, kY0);
    glTexCoord2d(sSpan, tSpan), vertex(kX1, kY1);
    glTexCoord2d(0, tSpan), vertex(kX0, kY1);
    glEnd();
  };
  // The same levels as a 1D texture (each level's first row), drawn in place of the 2D one.
  for (int d = 0; d <= log2; ++d)
    glTexImage1D(GL_TEXTURE_1D, d, GL_RGBA, tex.w(d), 0, GL_RGBA, GL_UNSIGNED_BYTE, tex.levels[d].data());
  glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, p.minFilter);
  glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, p.magFilter);
  const double n = 1 << log2;
  const struct Case {
    const char* name;
    double floorS, floorT;  // a floor's spans, or 0 for the facing quad
    bool perspective;
    double tSpan;
    int levels;  // at least this many seen
    double sSpan = 1;
    bool oneD = false;
  } cases[] = {
      {"floor, texels long along the view", 1, 40, true, 0, 3},
      {"floor, texels long across it", 16, 4, true, 0, 3},
      {"facing quad in perspective, t 0..16", 0, 0, true, 16, 1},
      {"facing quad in perspective, t 0..64", 0, 0, true, 64, 1},
      {"facing quad, orthographic, t 0..16", 0, 0, false, 16, 1},
      {"facing quad, orthographic, t 0..64", 0, 0, false, 64, 1},
      {"facing quad in perspective, s 0..12, t constant", 0, 0, true, 0, 1, 12},
      {"facing quad in perspective, a 1D texture, s 0..12", 0, 0, true, 0, 1, 12, true},
      {"facing quad, orthographic, a 1D texture, s 0..12", 0, 0, false, 0, 1, 12, true},
  };
  for (const Case& c : cases) {
    glClear(GL_COLOR_BUFFER_BIT);
    const Floor floor{c.floorS, c.floorT};
    c.oneD ? glDisable(GL_TEXTURE_2D) : glEnable(GL_TEXTURE_2D);
    c.oneD ? glEnable(GL_TEXTURE_1D) : glDisable(GL_TEXTURE_1D);
    if (c.floorS > 0) floor.draw();
    else facingQuad(c.perspective, c.sSpan, c.tSpan);
    const LevelCheck r = checkLevels(frame(), tex, p, 0.02, [&](int x, int y, std::array<double, 4>& d) {
      if (c.floorS > 0) {
        if (!floor.inside(x, y)) return false;
        d = floor.derivatives(x, y, log2);
        return true;
      }
      if (x + 0.5 < kX0 + 1 || x + 0.5 > kX1 - 1 || y + 0.5 < kY0 + 1 || y + 0.5 > kY1 - 1) return false;
      d = {n * c.sSpan / (kX1 - kX0), 0, 0, n * c.tSpan / (kY1 - kY0)};
      return true;
    });
    EXPECT_GT(r.compared, 5000) << c.name;
    EXPECT_EQ(r.wrong, 0) << c.name << ": of " << r.compared;
    EXPECT_GE(r.levels, c.levels) << c.name;
  }
  glDisable(GL_TEXTURE_1D);
}

// Textured lines under glOrtho, across and along the window and off its
// centre: a line's scale factor is its texel change per pixel of its length,
// the same at every pixel, and every pixel it lights shows that level.
TEST_P(TexFilterOnEachPath, LinesShowTheLevelOfTheirTexelsPerPixel) {
  const int log2 = 5;
  const Texture tex = levelColours(log2);
  const Params p = {GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST, GL_REPEAT, GL_REPEAT};
  load(tex, p, true);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, kW, 0, kH, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  const struct Case {
    double x0, y0, x1, y1, s1, t1;  // s and t run from 0
  } cases[] = {
      {20, 100.5, 148, 100.5, 16, 0}, {200.5, 10, 200.5, 138, 0, 64},  {30, 30, 286, 200, 2, 40},
      {300, 20, 180, 220, 8, 1},      {10, 230.5, 310, 230.5, 0, 100}, {150.5, 220, 150.5, 190, 3, 0},
  };
  for (const Case& c : cases) {
    glClear(GL_COLOR_BUFFER_BIT);
    glBegin(GL_LINES);
    glTexCoord2d(0, 0), glVertex2d(c.x0, c.y0);
    glTexCoord2d(c.s1, c.t1), glVertex2d(c.x1, c.y1);
    glEnd();
    const std::vector<uint8_t> got = frame();
    const double length = std::hypot(c.x1 - c.x0, c.y1 - c.y0), n = 1 << log2;
    const double lambda = std::log2(std::hypot(c.s1, c.t1) * n / length);
    const Rgba want = textureValue(tex, p, 0, 0, lambda);
    int lit = 0, wrong = 0;
    for (int i = 0; i < kW * kH; ++i) {
      const uint8_t* g = &got[size_t(i) * 4];
      if (!(g[0] | g[1] | g[2])) continue;
      ++lit;
      if (g[0] != want[0] || g[1] != want[1] || g[2] != want[2]) ++wrong;
    }
    EXPECT_GT(lit, 25) << "line to (" << c.x1 << ", " << c.y1 << ")";
    EXPECT_EQ(wrong, 0) << "line to (" << c.x1 << ", " << c.y1 << "), lambda " << lambda << ", of " << lit;
  }
}

}  // namespace
