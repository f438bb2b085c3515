// Software texturing: texel unpacking, the filters and wraps, the mipmap
// chain, the environment functions and fog, and textured primitives against
// a reference sampler.
#include <cmath>
#include <map>
#include "oglnt/image/texlevel.h"
#include "sr_fixture.h"

namespace {

// A board-layout level built from 32-bit ARGB texels (or 8-bit values in
// the low byte), bottom row first.
struct Level {
  std::vector<uint32_t> words;
  SrTexLevel level;
  Level(int w, int h, int bits, const std::vector<uint32_t>& texels) {
    const int perWord = 32 / bits, wpr = (w + perWord - 1) / perWord;
    words.assign(wpr * h, 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        words[y * wpr + x / perWord] |= (texels[y * w + x] & (bits == 32 ? ~0u : (1u << bits) - 1)) << (bits * (x % perWord));
    level = {words.data(), w, h, __builtin_ctz(w), __builtin_ctz(h), 0, wpr};
  }
};

class Texturing : public SoftRaster {
 protected:
  SrTexture tex(int bits, int comps, GLenum filter, GLenum env, GLenum wrap = GL_REPEAT) {
    SrTexture t{};
    t.texelBits = bits, t.components = comps, t.minFilter = filter, t.envMode = env;
    t.magFilter = filter == GL_LINEAR ? GL_LINEAR : GL_NEAREST;
    t.lodMin = -100000, t.lodMax = 100000;
    t.wrapS = t.wrapT = wrap;
    t.maxLevel = 0;
    return t;
  }
  // Textures one fragment with coordinates (s, t, lod) and untextured colour cf.
  uint32_t shade(const SrTexture& t, int32_t s, int32_t tc, int32_t lod = 0, uint32_t cf = 0xFFFFFFFF) {
    __QL_CurrentTexture(gc, &t);
    SrSpan& sp = span();
    sp.count = 1;
    sp.tex[0] = {s, tc, lod};
    sp.texColor[0] = {int32_t((cf >> 16) & 0xFF), int32_t((cf >> 8) & 0xFF), int32_t(cf & 0xFF), 0};
    sp.color[0] = cf & 0xFF000000u;
    sluftsTexture2dSpan(gc);
    return sp.color[0];
  }
};

// Texels widen as the board widens them: narrow fields repeat their high
// bits (0 stays 0, all ones give 255); an 8-bit value stands in all four.
TEST_F(Texturing, TexelFormatsUnpack) {
  struct Case {
    int bits, comps;
    uint32_t word;
    uint8_t argb[4];
  } cases[] = {{16, 3, 0xF800, {0xFF, 0xFF, 0x00, 0x00}}, {16, 3, 0x0000, {0xFF, 0x00, 0x00, 0x00}},
               {16, 3, 0x8410, {0xFF, 0x84, 0x82, 0x84}}, {16, 3, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF}},
               {16, 4, 0x8421, {0x88, 0x44, 0x22, 0x11}}, {16, 4, 0x0000, {0x00, 0x00, 0x00, 0x00}},
               {16, 4, 0xF0FF, {0xFF, 0x00, 0xFF, 0xFF}}, {16, 2, 0x80FF, {0x80, 0xFF, 0xFF, 0xFF}},
               {32, 3, 0x11223344, {0xFF, 0x22, 0x33, 0x44}}, {32, 4, 0x11223344, {0x11, 0x22, 0x33, 0x44}},
               {8, 1, 0x5A, {0x5A, 0x5A, 0x5A, 0x5A}}};
  for (const Case& c : cases) {
    Level l(2, 2, c.bits, {c.word, c.word, c.word, c.word});
    uint8_t out[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    slufGetTexel(out, 1, 1, c.bits, c.comps, &l.level);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), std::vector<uint8_t>(c.argb, c.argb + 4)) << c.word;
  }
}

// OpenGL's filters on a 4 x 1 row of luminance 10, 20, 30, 40: nearest
// texel floor(s n); linear between floor(s n - 1/2) and the next, which
// wraps under GL_REPEAT and is the border colour beyond the edge under
// GL_CLAMP (s held to 0..1 first).
TEST_F(Texturing, NearestWrapsAndLinearEdges) {
  Level row(4, 2, 8, {10, 20, 30, 40, 10, 20, 30, 40});
  SrTexture t = tex(8, 1, GL_NEAREST, GL_REPLACE);
  t.levels[0] = row.level;
  auto lum = [](uint32_t c) { return int((c >> 16) & 0xFF); };
  EXPECT_EQ(lum(shade(t, -1, 0)), 40);
  EXPECT_EQ(lum(shade(t, 65535, 0)), 40);
  EXPECT_EQ(lum(shade(t, 65536, 0)), 10);
  t.wrapS = GL_CLAMP;
  EXPECT_EQ(lum(shade(t, -70000, 0)), 10);
  EXPECT_EQ(lum(shade(t, 200000, 0)), 40);
  const auto at = [](double s) { return static_cast<int32_t>(s * 65535.0); };
  const struct {
    GLenum wrap;
    double s, want;
  } linear[] = {
      {GL_REPEAT, 0.375, 20},            // texel 1's centre
      {GL_REPEAT, 0.5, 25},              // between texels 1 and 2
      {GL_REPEAT, 0.9375, 32.5},         // three quarters from texel 3 towards texel 0
      {GL_REPEAT, 1.0, 25},              // half texel 3, half texel 0
      {GL_REPEAT, 0.0, 25},
      {GL_CLAMP, 0.125, 10},             // texel 0's centre
      {GL_CLAMP, 0.0, (10 + 255) / 2.0},  // half the border colour
      {GL_CLAMP, 1.0, (40 + 255) / 2.0},
      {GL_CLAMP, 1.25, (40 + 255) / 2.0},  // s held to 1
      {GL_CLAMP, 0.9375, 40 * 0.75 + 255 * 0.25},
  };
  t = tex(8, 1, GL_LINEAR, GL_REPLACE);
  t.levels[0] = row.level;
  t.borderColor[1] = 1.0f;  // red 255: the luminance of the border
  for (const auto& c : linear) {
    t.wrapS = t.wrapT = c.wrap;
    EXPECT_NEAR(lum(shade(t, at(c.s), at(0.25))), c.want, 1.01) << (c.wrap == GL_CLAMP ? "clamp " : "repeat ") << c.s;
  }
  // The magnification filter serves lambda 0 and below, the minification
  // filter above: at s just short of 1/2, nearest gives texel 1, linear the
  // mean of texels 1 and 2.
  t.wrapS = t.wrapT = GL_REPEAT;
  t.minFilter = GL_NEAREST, t.magFilter = GL_LINEAR;
  EXPECT_NEAR(lum(shade(t, at(0.5), at(0.25), 0)), 25, 1.01);
  EXPECT_NEAR(lum(shade(t, at(0.5), at(0.25), -700)), 25, 1.01);
  EXPECT_EQ(lum(shade(t, at(0.5), at(0.25), 1)), 20);
  t.minFilter = GL_LINEAR, t.magFilter = GL_NEAREST;
  EXPECT_EQ(lum(shade(t, at(0.5), at(0.25), 0)), 20);
  EXPECT_NEAR(lum(shade(t, at(0.5), at(0.25), 256)), 25, 1.01);
}

TEST_F(Texturing, EnvironmentFunctions) {
  struct Case {
    GLenum env;
    int bits, comps;
    uint32_t texel, cf, expected;
  } cases[] = {
      {GL_MODULATE, 8, 1, 255, 0x80C06030, 0x80C06030},
      {GL_MODULATE, 8, 1, 0, 0x80C06030, 0x80000000},
      {GL_DECAL, 32, 4, 0x00FFFFFF, 0x80C06030, 0x80C06030},
      {GL_DECAL, 32, 4, 0xFF123456, 0x80C06030, 0x80123456},
      {GL_REPLACE, 32, 4, 0x40123456, 0x80C06030, 0x40123456},
      {GL_REPLACE, 32, 3, 0x40123456, 0x80C06030, 0x80123456},
      {GL_MODULATE, 32, 4, 0x7F7F3F00, 0xFFFFFFFF, 0x7F7F3F00},
      {GL_BLEND, 8, 1, 255, 0x80C06030, 0x80FF0000},  // env colour red: L = 255 gives it
  };
  for (const Case& c : cases) {
    Level l(1, 1, c.bits, {c.texel});
    SrTexture t = tex(c.bits, c.comps, GL_NEAREST, c.env);
    t.levels[0] = l.level;
    t.envColor[1] = 1.0f;
    EXPECT_EQ(shade(t, 0, 0, 0, c.cf), c.expected) << std::hex << c.env << " " << c.texel;
  }
}

TEST_F(Texturing, MipmapChainLevelsAndIncompleteChains) {
  // Levels 0 (4 x 4, value 40), 1 (2 x 2, 20), 2 (1 x 1, 10); lod is
  // OpenGL's lambda, 256 a level.
  Level l0(4, 4, 8, std::vector<uint32_t>(16, 40)), l1(2, 2, 8, std::vector<uint32_t>(4, 20)), l2(1, 1, 8, {10});
  SrTexture t = tex(8, 1, GL_NEAREST_MIPMAP_NEAREST, GL_REPLACE);
  t.levels[0] = l0.level, t.levels[1] = l1.level, t.levels[2] = l2.level;
  t.maxLevel = 2;
  auto lum = [](uint32_t c) { return int((c >> 16) & 0xFF); };
  EXPECT_EQ(lum(shade(t, 0, 0, 512)), 10);
  EXPECT_EQ(lum(shade(t, 0, 0, 256)), 20);
  EXPECT_EQ(lum(shade(t, 0, 0, 128)), 40);  // d = ceil(lambda + 1/2) - 1
  EXPECT_EQ(lum(shade(t, 0, 0, 129)), 20);
  EXPECT_EQ(lum(shade(t, 0, 0, 16 * 256)), 10);  // beyond the chain: the coarsest level
  EXPECT_EQ(lum(shade(t, 0, 0, -300)), 40);      // magnified: level 0
  t.minFilter = GL_NEAREST_MIPMAP_LINEAR;
  EXPECT_EQ(lum(shade(t, 0, 0, 256 + 128)), 20 + (((10 - 20) * 129) >> 8));
  // The switch-over point: 1/2 for linear magnification beside a minification
  // nearest within a level and mipmapped, else 0.
  EXPECT_EQ(lum(shade(t, 0, 0, 77)), 40 + (((20 - 40) * 78) >> 8));
  t.magFilter = GL_LINEAR;
  EXPECT_EQ(lum(shade(t, 0, 0, 77)), 40);
  EXPECT_EQ(lum(shade(t, 0, 0, 129)), 40 + (((20 - 40) * 130) >> 8));
  t.minFilter = GL_LINEAR_MIPMAP_LINEAR;
  EXPECT_EQ(lum(shade(t, 0, 0, 77)), 40 + (((20 - 40) * 78) >> 8));
  EXPECT_EQ(lum(shade(t, 0, 0, 256 + 255)), 10);
  // A missing level: mipmap filters draw untextured, GL_LINEAR still samples level 0.
  t.levels[1].image = nullptr;
  EXPECT_EQ(shade(t, 0, 0, 256, 0xFF102030), 0xFF102030u);
  t.minFilter = GL_LINEAR;
  EXPECT_EQ(lum(shade(t, 0, 0, 256, 0xFF102030)), 40);
}

TEST_F(Texturing, FogAndLevelOfDetail) {
  gc->urp.flags.pf |= URP_PF_FOG;
  gc->urp.fog.color[1] = 0, gc->urp.fog.color[2] = 100, gc->urp.fog.color[3] = 200;
  Level l(1, 1, 32, {0xFF808080});
  SrTexture t = tex(32, 4, GL_NEAREST, GL_REPLACE);
  t.levels[0] = l.level;
  __QL_CurrentTexture(gc, &t);
  for (auto [fog, expected] : {std::pair{255.0f, 0xFF808080u}, std::pair{0.0f, 0xFF0064C8u}, std::pair{300.0f, 0xFF808080u}}) {
    span().fog[0] = fog;
    EXPECT_EQ(shade(t, 0, 0), expected) << fog;
  }
  // Triangles of P x P pixels over a 64 x 64 texture (or 64 x 16): lambda is
  // log2 of rho, the larger length of the texel change per pixel along x and
  // along y, 256 a level.
  Level big(64, 64, 32, std::vector<uint32_t>(64 * 64, 0)), wide(64, 16, 32, std::vector<uint32_t>(64 * 16, 0));
  const struct {
    const SrTexLevel* level;
    float size, s1x, t1x, s1y, t1y;  // s and t at (size, 0) and at (0, size); 0 at (0, 0)
    float lambda;
  } triangles[] = {
      {&big.level, 16, 1, 0, 0, 1, 2},     {&big.level, 32, 1, 0, 0, 1, 1},
      {&big.level, 64, 1, 0, 0, 1, 0},     {&big.level, 128, 1, 0, 0, 1, -1},
      {&big.level, 32, 4, 0, 0, 1, 3},     // stretched: the longer way counts
      {&wide.level, 32, 1, 0, 0, 1, 1},    // texels of level 0, not texture coordinates
      {&big.level, 32, 1, 0, 1, 0, 1},     // s along x and y alike: rho is 2, not 2 * sqrt(2)
      {&big.level, 32, 1, 1, 0, 0, 1.5f},  // s and t along x: rho is 2 * sqrt(2)
  };
  for (const auto& c : triangles) {
    t.levels[0] = *c.level;
    __QL_CurrentTexture(gc, &t);
    SrTriVertex r[3] = {};
    r[1].x = c.size, r[1].s = c.s1x * 65535, r[1].t = c.t1x * 65535;
    r[2].y = c.size, r[2].s = c.s1y * 65535, r[2].t = c.t1y * 65535;
    slufCalculateDTriangle(gc, &r[0], &r[1], &r[2]);
    for (const SrTriVertex& v : r) EXPECT_NEAR(v.lod, 256 * c.lambda, 1.0f) << c.size << " " << c.s1x << " " << c.t1y;
  }
  // Lines (window coordinates in 1/16): rho is the texel change per pixel of length.
  t.levels[0] = big.level;
  __QL_CurrentTexture(gc, &t);
  const struct {
    float x1, y1, s1, t1, lambda;
  } lines[] = {{128, 0, 2, 0, 0}, {128, 0, 8, 0, 2}, {0, 64, 0, 0.5f, -1}, {96, 128, 0, 5, 1}};
  for (const auto& c : lines) {
    float lod0 = 0, lod1 = 0;
    slufCalculateDLine(gc, &lod0, &lod1, 0, 0, 0, 0, 0, c.x1 * 16, c.y1 * 16, 0, c.s1 * 65535, c.t1 * 65535);
    EXPECT_NEAR(lod0, 256 * c.lambda, 1.0f) << c.x1 << "," << c.y1;
    EXPECT_EQ(lod0, lod1);
  }
}

// An 8 x 8 texture on an 8 x 8 pixel square of two affine triangles, one
// texel per pixel centre, under GL_NEAREST: every pixel shows its own texel
// (smooth or not).
// (The perspective walk gives each row's first pixel the edge's own values,
// so it is not texel-exact at the edges.)
TEST_F(Texturing, NearestTrianglesMatchTheReferenceTexelForTexel) {
  for (int bits : {32, 8}) {
    std::vector<uint32_t> texels(64);
    for (int i = 0; i < 64; ++i) texels[i] = bits == 32 ? 0xFF000000u | (i * 0x030507u) : uint32_t(i * 3);
    Level l(8, 8, bits, texels);
    SrTexture t = tex(bits, bits == 32 ? 4 : 1, GL_NEAREST, GL_REPLACE);
    t.levels[0] = l.level;
    __QL_CurrentTexture(gc, &t);
    gc->urp.flags.pf |= URP_PF_TEXTURE;
    const float x0 = kLeft + 40, y0 = kTop + 30;
    // Texture row 0 is the square's bottom row (the largest window y).
    auto v = [&](float dx, float dy) { return vertex(x0 + dx, y0 + dy, 0.5f, {256, 256, 256, 256}, dx / 8, 1 - dy / 8); };
    for (SrTriangleFn fn : {urpftsSmoothZbufScanTexTri, urpftsAATexTri}) {
      UrpVertex a = v(0, 0), b = v(8, 0), c = v(8, 8), d = v(0, 8);
      fn(gc, &a, &b, &c);
      fn(gc, &a, &c, &d);
      std::map<std::pair<int, int>, uint32_t> got;
      for (const Frag& f : sent()) got[{f.x, f.y}] = f.color;
      ASSERT_EQ(got.size(), 64u);
      for (int r = 0; r < 8; ++r)
        for (int col = 0; col < 8; ++col) {
          const uint32_t texel = texels[(7 - r) * 8 + col];
          const uint32_t expected = bits == 32 ? texel : 0xFF000000u | texel * 0x010101u;
          const uint32_t g = got[std::make_pair(int(x0) + col, int(y0) + r)];
          // The smooth square's two triangles each cover part of a diagonal pixel.
          if (fn == urpftsAATexTri && col == r) {
            EXPECT_EQ(g & 0xFFFFFFu, expected & 0xFFFFFFu) << bits << " " << col << "," << r;
            EXPECT_LT(g >> 24, 255u);
          } else {
            EXPECT_EQ(g, expected) << bits << " " << col << "," << r;
          }
        }
    }
  }
}

TEST_F(Texturing, RepeatCoordinatesFarFromZeroSampleAsNearZero) {
  Level l(4, 4, 32, std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  SrTexture t = tex(32, 3, GL_NEAREST, GL_REPLACE);
  t.levels[0] = l.level;
  __QL_CurrentTexture(gc, &t);
  gc->urp.flags.pf |= URP_PF_TEXTURE;
  auto draw = [&](float base) {
    UrpVertex a = vertex(kLeft + 10, kTop + 10, 0, {256, 256, 256, 256}, base, base);
    UrpVertex b = vertex(kLeft + 30, kTop + 10, 0, {256, 256, 256, 256}, base + 1, base);
    UrpVertex c = vertex(kLeft + 10, kTop + 30, 0, {256, 256, 256, 256}, base, base + 1);
    urpftsSmoothZbufScanTexTri(gc, &a, &b, &c);
    UrpVertex p = vertex(kLeft + 50, kTop + 50, 0, {256, 256, 256, 256}, base + 0.3f, base + 0.6f);
    gc->urp.pointSizeRound = 1;
    urpftsTexPnt(gc, &p);
    return sent();
  };
  EXPECT_EQ(draw(100000.0f), draw(0.0f));
}

}  // namespace

namespace {
// The bound texture as glTexImage2D built it becomes the current texture:
// under GL_NEAREST and GL_REPLACE every texel centre samples its client
// texel, for a 32-bit and an 8-bit board format; with the default mipmap
// filter and only level 0 the texture is incomplete and draws untextured.
TEST_F(Texturing, BoundLevelsSampleTexelForTexel) {
  const GlDispatchTable* gl = gc->dispatch.GlCurrentTable;
  constexpr int W = 4, H = 2;
  std::vector<uint8_t> rgba, lum;
  for (int k = 0; k < W * H; ++k) {
    const uint8_t t[4] = {uint8_t(5 + 30 * k), uint8_t(255 - 20 * k), uint8_t(7 * k), uint8_t(250 - 9 * k)};
    rgba.insert(rgba.end(), t, t + 4);
    lum.push_back(uint8_t(3 + 31 * k));
  }
  const struct {
    const char* name;
    GLint internal;
    GLenum format;
    const std::vector<uint8_t>& pixels;
  } cases[] = {{"ARGB8888", GL_RGBA8, GL_RGBA, rgba}, {"L8", GL_LUMINANCE, GL_LUMINANCE, lum}};
  gc->urp.flags.pf2 |= URP_PF2_THREAD_FEATURE2;  // 32-bit texels for 8-bit components
  gc->urp.texEnvMode = GL_REPLACE;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gl->PixelStorei(gc, GL_UNPACK_ALIGNMENT, 1);
    gl->TexImage2D(gc, GL_TEXTURE_2D, 0, c.internal, W, H, 0, c.format, GL_UNSIGNED_BYTE, c.pixels.data());
    ASSERT_EQ(gc->glError, static_cast<GLenum>(GL_NO_ERROR));
    const TexMachine* m = gc->tex.boundMachine[TEX_TARGET_2D];
    for (GLenum filter : {GL_NEAREST, GL_NEAREST_MIPMAP_LINEAR}) {
      gc->urp.texParams[TEX_TARGET_2D].minFilter = filter;
      __QL_CurrentTexture(gc, m, &gc->urp.texParams[TEX_TARGET_2D]);
      SrSpan& sp = span();
      sp.count = W * H;
      for (int k = 0; k < W * H; ++k) {
        const int x = k % W, y = k / W;
        sp.tex[k] = {(2 * x + 1) * 65535 / (2 * W), (2 * y + 1) * 65535 / (2 * H), 0};
        sp.texColor[k] = {0x11, 0x22, 0x33, 0};
        sp.color[k] = 0x44000000;
      }
      sluftsTexture2dSpan(gc);
      for (int k = 0; k < W * H; ++k) {
        uint32_t want = 0x44112233;  // untextured
        if (filter == GL_NEAREST) {
          const uint8_t* p = c.format == GL_RGBA ? &c.pixels[4 * k] : nullptr;
          const uint32_t l = c.pixels[k];
          want = p ? uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]
                   : 0x44000000u | l << 16 | l << 8 | l;
        }
        EXPECT_EQ(sp.color[k], want) << "texel " << k << (filter == GL_NEAREST ? "" : ", mipmap filter");
      }
    }
  }
  gc->urp.flags.pf2 &= ~uint32_t{URP_PF2_THREAD_FEATURE2};
}
}  // namespace
