// Triangle scan conversion: the coverage rule against a point-sampling
// reference, gradients, flat colours, clamping, wild vertices, and the
// perspective walk against a 1/w-weighted reference.
#include <cmath>
#include <map>
#include <random>
#include <set>
#include "sr_fixture.h"

namespace {

using Pixel = std::pair<int, int>;

class Triangles : public SoftRaster {
 protected:
  std::map<Pixel, Frag> draw(SrTriangleFn fn, UrpVertex a, UrpVertex b, UrpVertex c) {
    BoardTestReset();  // keeps the board's primitive log from filling up
    seen = 0;
    fn(gc, &a, &b, &c);
    std::map<Pixel, Frag> out;
    for (const Frag& f : sent()) EXPECT_TRUE(out.emplace(Pixel{f.x, f.y}, f).second) << "drawn twice: " << f;
    return out;
  }
  static std::set<Pixel> pixels(const std::map<Pixel, Frag>& m) {
    std::set<Pixel> s;
    for (auto& [p, f] : m) s.insert(p);
    return s;
  }
};

// The coverage rule stated directly: a pixel is drawn when its centre lies
// strictly below the top vertex and at or above the bottom one, strictly
// right of the left edge and at or left of the right edge (window coordinates,
// y down). Ties are decided by the same float expressions as the rule.
std::set<Pixel> ruleCoverage(float x0, float y0, float x1, float y1, float x2, float y2) {
  struct P { float x, y; } v[3] = {{x0 + 0.5f, y0 + 0.5f}, {x1 + 0.5f, y1 + 0.5f}, {x2 + 0.5f, y2 + 0.5f}};
  std::sort(v, v + 3, [](P a, P b) { return a.y < b.y; });
  std::set<Pixel> out;
  const auto xAt = [](P a, P b, float y) { return a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y); };
  for (int r = kTop; r < kTop + kHeight; ++r) {
    const float y = r + 1.0f;
    if (!(v[0].y < y && y <= v[2].y)) continue;
    const float xl = xAt(v[0], v[2], y);
    const float xs = y <= v[1].y ? xAt(v[0], v[1], y) : xAt(v[1], v[2], y);
    const float lo = std::min(xl, xs), hi = std::max(xl, xs);
    for (int c = kLeft; c < kLeft + kWidth; ++c)
      if (lo < c + 1.0f && c + 1.0f <= hi) out.insert({c, r});
  }
  return out;
}

TEST_F(Triangles, TieRulesOnEveryKindOfBoundary) {
  struct Case {
    const char* what;
    float x[3], y[3];
  } cases[] = {
      {"centres on the top, left and bottom edges", {10.5f, 20.5f, 10.5f}, {30.5f, 30.5f, 40.5f}},
      {"centres on the right and bottom edges", {20.5f, 20.5f, 10.5f}, {30.5f, 40.5f, 40.5f}},
      {"a flat top switches edges at its first row", {30, 50, 40}, {30, 30, 45}},
      {"a flat bottom never switches", {40, 30, 50}, {30, 45, 45}},
      {"a diagonal through centres", {60.5f, 70.5f, 60.5f}, {50.5f, 60.5f, 60.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto got = pixels(draw(urpftsFlatScanTri, vertex(c.x[0] + kLeft, c.y[0] + kTop), vertex(c.x[1] + kLeft, c.y[1] + kTop),
                                 vertex(c.x[2] + kLeft, c.y[2] + kTop)));
    EXPECT_EQ(got, ruleCoverage(c.x[0] + kLeft, c.y[0] + kTop, c.x[1] + kLeft, c.y[1] + kTop, c.x[2] + kLeft,
                                c.y[2] + kTop));
    EXPECT_FALSE(got.empty());
  }
  // The first case pixel by pixel: the top row (centres on the top edge) and
  // the left column are out, the bottom row and the diagonal are in.
  const auto got = pixels(draw(urpftsFlatScanTri, vertex(kLeft + 10.5f, kTop + 30.5f), vertex(kLeft + 20.5f, kTop + 30.5f),
                               vertex(kLeft + 10.5f, kTop + 40.5f)));
  EXPECT_FALSE(got.count({kLeft + 15, kTop + 30}));
  EXPECT_FALSE(got.count({kLeft + 10, kTop + 35}));
  EXPECT_TRUE(got.count({kLeft + 11, kTop + 31}));
  EXPECT_TRUE(got.count({kLeft + 11, kTop + 39}));
  EXPECT_FALSE(got.count({kLeft + 11, kTop + 40}));  // the bottom vertex itself: an empty row
  EXPECT_TRUE(got.count({kLeft + 15, kTop + 35}));  // on the diagonal
}

// Random triangles against a plain point-sampling reference (edge functions
// in double), leaving out pixels whose centre lies within a hair of an edge.
TEST_F(Triangles, CoverageMatchesPointSamplingAwayFromTies) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> X(kLeft - 20.0f, kLeft + kWidth + 20.0f), Y(kTop - 20.0f, kTop + kHeight + 20.0f);
  for (int n = 0; n < 60; ++n) {
    const float x[3] = {X(rng), X(rng), X(rng)}, y[3] = {Y(rng), Y(rng), Y(rng)};
    const SrTriangleFn fns[] = {urpftsFlatScanTri, urpftsSmoothZbufScanTri, urpftsSmoothZbufScanPerspTri};
    const auto got = pixels(draw(fns[n % 3], vertex(x[0], y[0], 0.5f), vertex(x[1], y[1], 0.5f), vertex(x[2], y[2], 0.5f)));
    for (int r = kTop; r < kTop + kHeight; ++r) {
      for (int c = kLeft; c < kLeft + kWidth; ++c) {
        const double px = c + 0.5, py = r + 0.5;
        double e[3], len[3];
        for (int k = 0; k < 3; ++k) {
          const int j = (k + 1) % 3;
          e[k] = (double(x[j]) - x[k]) * (py - y[k]) - (double(y[j]) - y[k]) * (px - x[k]);
          len[k] = std::hypot(double(x[j]) - x[k], double(y[j]) - y[k]);
        }
        bool near = false, inside = (e[0] > 0 && e[1] > 0 && e[2] > 0) || (e[0] < 0 && e[1] < 0 && e[2] < 0);
        for (int k = 0; k < 3; ++k) near = near || std::fabs(e[k]) < 1e-3 * len[k] + 1e-3;
        if (near || (n % 3 == 2 && std::fabs(e[0] + e[1] + e[2]) < 2.0 * (len[0] + len[1] + len[2]))) continue;
        ASSERT_EQ(got.count({c, r}) == 1, inside) << "triangle " << n << " pixel " << c << "," << r << " " << x[0] << "," << y[0] << " " << x[1] << "," << y[1] << " " << x[2] << "," << y[2];
      }
    }
  }
}

TEST_F(Triangles, NoHorizontalGradientWithinOneUnitOfTheLongEdge) {
  // The middle vertex lies 0.8 right of the long edge: every pixel of a row
  // takes the left edge's colour and depth.
  const auto got = draw(urpftsSmoothZbufScanTri, vertex(kLeft + 10, kTop + 10, 0.1f, {256, 0, 0, 0}),
                        vertex(kLeft + 10.8f, kTop + 30, 0.9f, {256, 256, 256, 256}),
                        vertex(kLeft + 10, kTop + 50, 0.1f, {256, 0, 0, 0}));
  ASSERT_FALSE(got.empty());
  std::map<int, std::set<std::pair<uint32_t, uint32_t>>> rows;
  for (auto& [p, f] : got) rows[p.second].insert({f.color, f.z});
  for (auto& [r, values] : rows) EXPECT_EQ(values.size(), 1u) << "row " << r;
}

TEST_F(Triangles, FlatColourComesFromTheProvokingVertexOfTheMode) {
  UrpVertex a = vertex(kLeft + 10, kTop + 10, 0, {256, 256, 0, 0});
  UrpVertex b = vertex(kLeft + 40, kTop + 12, 0, {256, 0, 256, 0});
  UrpVertex c = vertex(kLeft + 20, kTop + 40, 0, {256, 0, 0, 256});
  UrpAssemblyNode node{};
  gc->urp.currentNode = &node;
  gc->urp.flags.pf |= URP_PF_FLAT;
  struct Case {
    GLenum mode;
    UrpVertex* provoking;
    uint32_t color;
  } cases[] = {{GL_TRIANGLES, &c, 0xFF0000FF}, {GL_TRIANGLE_FAN, &b, 0xFF00FF00}, {GL_QUADS, &a, 0xFFFF0000},
               {GL_POLYGON, nullptr, 0xFF808080}};
  for (const Case& k : cases) {
    gc->urp.openMode = k.mode;
    node.vertex = k.provoking;
    gc->urp.v[0] = vertex(0, 0, 0, {256, 128, 128, 128});  // the polygon's first vertex
    for (SrTriangleFn fn : {urpftsFlatScanTri, urpftsFlatZbufScanTriFast, urpftsSmoothScanTri}) {
      const auto got = draw(fn, a, b, c);
      ASSERT_FALSE(got.empty());
      for (auto& [p, f] : got) ASSERT_EQ(f.color, k.color) << k.mode;
    }
  }
}

TEST_F(Triangles, ColoursAreClampedInPlace) {
  UrpVertex a = vertex(kLeft + 10, kTop + 10, 0, {300, 300, -5, 256});
  UrpVertex b = vertex(kLeft + 40, kTop + 12, 0, {300, 300, -5, 256});
  UrpVertex c = vertex(kLeft + 20, kTop + 40, 0, {300, 300, -5, 256});
  urpftsSmoothScanTri(gc, &a, &b, &c);
  EXPECT_EQ(a.sr.color[0], 256.0f);
  EXPECT_EQ(a.sr.color[2], 0.0f);
  for (const Frag& f : sent()) ASSERT_EQ(f.color, 0xFFFF00FFu);
}

TEST_F(Triangles, TwinsDrawTheSamePixels) {
  const UrpVertex a = vertex(kLeft + 3.3f, kTop + 7.1f, 0.2f, {256, 10, 200, 30});
  const UrpVertex b = vertex(kLeft + 77.9f, kTop + 30.6f, 0.7f, {100, 250, 20, 90});
  const UrpVertex c = vertex(kLeft + 30.2f, kTop + 88.4f, 0.4f, {180, 60, 128, 250});
  const std::pair<SrTriangleFn, SrTriangleFn> twins[] = {{urpftsSmoothScanTri, urpftsSmoothScanTriFast},
                                                        {urpftsFlatScanTri, urpftsFlatScanTriFast},
                                                        {urpftsSmoothZbufScanTri, urpftsSmoothZbufScanTriFast},
                                                        {urpftsFlatZbufScanTri, urpftsFlatZbufScanTriFast}};
  for (auto [one, two] : twins) {
    const auto x = draw(one, a, b, c), y = draw(two, a, b, c);
    EXPECT_FALSE(x.empty());
    EXPECT_TRUE(x == y);
  }
  // A smooth triangle draws its twin's pixels and the edge pixels it reaches
  // besides; a pixel it covers whole takes the twin's colour and depth, each
  // within a step.
  const auto whole = [&](const Pixel& p) {
    const UrpVertex* v[3] = {&a, &b, &c};
    for (int k = 0; k < 3; ++k)
      for (int corner = 0; corner < 4; ++corner) {
        const float *i = v[k]->sr.window, *j = v[(k + 1) % 3]->sr.window;
        const double px = p.first + corner % 2, py = p.second + corner / 2;
        if ((double(j[0]) - i[0]) * (py - i[1]) - (double(j[1]) - i[1]) * (px - i[0]) < 0) return false;
      }
    return true;
  };
  const std::pair<SrTriangleFn, SrTriangleFn> smooths[] = {{urpftsSmoothZbufScanTri, urpftsAATri},
                                                          {urpftsSmoothZbufScanPerspTri, urpftsAAPerspTri}};
  for (auto [plain, smooth] : smooths) {
    const auto x = draw(plain, a, b, c), y = draw(smooth, a, b, c);
    EXPECT_GT(y.size(), x.size() + 100);
    int wholes = 0;
    for (auto& [p, f] : x) {
      ASSERT_TRUE(y.count(p)) << p.first << "," << p.second;
      if (!whole(p)) continue;
      const Frag& g = y.at(p);
      ++wholes;
      EXPECT_NEAR(double(g.z), double(f.z), 1.0) << g;
      for (int k = 0; k < 32; k += 8) EXPECT_NEAR(int(g.color >> k & 0xFF), int(f.color >> k & 0xFF), 1) << g << f;
    }
    EXPECT_GT(wholes, 2000);
  }
}

TEST_F(Triangles, WildVerticesDrawNothingOrDrawClipped) {
  const float inf = INFINITY, nan = NAN;
  struct Case {
    float x[3], y[3];
    bool whole;  // covers the whole window
  } cases[] = {{{nan, 50, 60}, {30, 40, 50}, false},     {{30, 50, 60}, {nan, 40, 50}, false},
               {{-inf, 50, inf}, {30, 40, 50}, false},    {{30, 30, 30}, {10, 40, 90}, false},
               {{40, 40, 40}, {40, 40, 40}, false},       {{-1e30f, 1e30f, 0}, {-1e30f, -1e30f, 1e30f}, true},
               {{-3e9f, 3e9f, 100}, {-3e9f, -3e9f, 3e9f}, true}, {{5e4f, 6e4f, 5e4f}, {5e4f, 5e4f, 6e4f}, false}};
  for (const Case& c : cases) {
    for (SrTriangleFn fn : {urpftsSmoothZbufScanTri, urpftsSmoothZbufScanPerspTri, urpftsSmoothZbufScanTexTri,
                            urpftsSmoothZbufScanPerspTexTri}) {
      const auto got = draw(fn, vertex(c.x[0], c.y[0], 0.5f), vertex(c.x[1], c.y[1], 0.5f), vertex(c.x[2], c.y[2], 0.5f));
      for (auto& [p, f] : got) {
        ASSERT_TRUE(p.first >= kLeft && p.first < kLeft + kWidth && p.second >= kTop && p.second < kTop + kHeight);
      }
      if (c.whole && (fn == urpftsSmoothZbufScanTri)) { EXPECT_EQ(got.size(), size_t(kWidth * kHeight)); }
      if (!c.whole) { EXPECT_TRUE(got.empty()); }
    }
  }
}

// Under perspective the window depth carries clip w; colours follow the
// 1/w-weighted interpolation of the vertex colours, and the depth is that of
// the pixel's own w, so that surfaces meet where their eye depths do.
TEST_F(Triangles, PerspectiveColoursAndDepthMatchTheWeightedReference) {
  gc->urp.flags.pf |= URP_PF_PERSPECTIVE, gc->urp.orthographic = 0;  // a perspective projection
  gc->urp.depthFromW.depthScale = 0.1f, gc->urp.depthFromW.depthOffset = 0.0f;
  const float w[3] = {1.0f, 4.0f, 8.0f};
  const float x[3] = {kLeft + 5.2f, kLeft + 150.7f, kLeft + 60.1f}, y[3] = {kTop + 4.3f, kTop + 40.9f, kTop + 95.6f};
  const float col[3][4] = {{256, 160, 100, 120}, {200, 100, 160, 100}, {180, 120, 120, 170}};
  UrpVertex v[3];
  for (int k = 0; k < 3; ++k)
    v[k] = vertex(x[k], y[k], w[k] * 0.1f, {col[k][0], col[k][1], col[k][2], col[k][3]});
  const auto got = draw(urpftsSmoothZbufScanPerspTri, v[0], v[1], v[2]);
  ASSERT_GT(got.size(), 3000u);
  int worst = 0;
  double worstDepth = 0;
  for (auto& [p, f] : got) {
    const double px = p.first + 0.5, py = p.second + 0.5;
    double l[3];
    for (int k = 0; k < 3; ++k) {
      const int i = (k + 1) % 3, j = (k + 2) % 3;
      l[k] = (x[j] - x[i]) * (py - y[i]) - (y[j] - y[i]) * (px - x[i]);
    }
    const double sum = l[0] / w[0] + l[1] / w[1] + l[2] / w[2];
    const double depth = 0.1 * (l[0] + l[1] + l[2]) / sum * 16777215.0;
    worstDepth = std::max(worstDepth, std::fabs(depth - f.z) / 16777215.0);
    for (int c = 0; c < 4; ++c) {
      double a = 0;
      for (int k = 0; k < 3; ++k) a += l[k] / w[k] * (col[k][c] * 0.99609375 + 0.5);
      const int ref = static_cast<int>(a / sum), shift = c == 0 ? 24 : 24 - 8 * c;
      worst = std::max(worst, std::abs(ref - static_cast<int>((f.color >> shift) & 0xFF)));
    }
  }
  EXPECT_LE(worst, 2);
  EXPECT_LT(worstDepth, 1e-5);
}

TEST_F(Triangles, PerspectiveKeepsSliversTheAffineWalkKeeps) {
  gc->urp.flags.pf |= URP_PF_PERSPECTIVE, gc->urp.orthographic = 0;  // a perspective projection
  gc->urp.depthFromW.depthScale = 0.5f, gc->urp.depthFromW.depthOffset = 0.0f;
  // The middle vertex lies 1.4 right of the long edge, within one unit of
  // the long edge's truncated position.
  const UrpVertex a = vertex(kLeft + 10.9f, kTop + 10, 0.5f), b = vertex(kLeft + 12.3f, kTop + 30, 0.5f),
                  c = vertex(kLeft + 10.9f, kTop + 50, 0.5f);
  const auto affine = pixels(draw(urpftsSmoothZbufScanTri, a, b, c));
  EXPECT_FALSE(affine.empty());
  EXPECT_EQ(pixels(draw(urpftsSmoothZbufScanPerspTri, a, b, c)), affine);
}

TEST_F(Triangles, PerspectiveDepthRampsAcrossEachRow) {
  gc->urp.flags.pf |= URP_PF_PERSPECTIVE, gc->urp.orthographic = 0;  // a perspective projection
  gc->urp.depthFromW.depthScale = 0.25f, gc->urp.depthFromW.depthOffset = 0.0f;
  const auto got = draw(urpftsSmoothZbufScanPerspTri, vertex(kLeft + 10, kTop + 10, 0.25f),
                        vertex(kLeft + 100, kTop + 10, 0.5f), vertex(kLeft + 10, kTop + 60, 0.75f));
  // Along a row the depth rises from the left edge; it stops short of the
  // right edge by one step.
  std::map<int, std::vector<uint32_t>> rows;
  for (auto& [p, f] : got) rows[p.second].push_back(f.z);
  for (auto& [r, z] : rows)
    for (size_t i = 1; i < z.size(); ++i) ASSERT_GE(z[i], z[i - 1]) << r;
}

}  // namespace
