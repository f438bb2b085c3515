// Line and point scan conversion: the walk's examples, wide runs, smooth
// colour along long lines, wild ends, and the point squares.
#include <algorithm>
#include <cmath>
#include "sr_fixture.h"

namespace {

using Pixels = std::vector<std::pair<int, int>>;

class LinesPoints : public SoftRaster {
 protected:
  void SetUp() override {
    SoftRaster::SetUp();
    gc->urp.lineWidth = 1;
    gc->urp.pointSizeRound = 1;
  }
  std::vector<Frag> line(SrLineFn fn, UrpVertex a, UrpVertex b) {
    BoardTestReset();
    seen = 0;
    fn(gc, &a, &b);
    return sent();
  }
  static Pixels where(const std::vector<Frag>& f) {
    Pixels p;
    for (const Frag& x : f) p.push_back({x.x, x.y});
    return p;
  }
  // Window coordinates offset into the test window.
  static UrpVertex at(float x, float y, std::array<float, 4> c = {256, 256, 256, 256}, float z = 0) {
    return vertex(kLeft + x, kTop + y, z, c);
  }
  static Pixels offset(Pixels p) {
    for (auto& [x, y] : p) x += kLeft, y += kTop;
    return p;
  }
};

TEST_F(LinesPoints, TheWalksExamples) {
  struct Case {
    float x0, y0, x1, y1;
    Pixels expected;
  } cases[] = {
      {0.5f, 0.5f, 10.5f, 0.5f, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}}},
      // Walked from its first end: that end's pixel is lit, the last end's not.
      {10.5f, 0.5f, 0.5f, 0.5f, {{10, 0}, {9, 0}, {8, 0}, {7, 0}, {6, 0}, {5, 0}, {4, 0}, {3, 0}, {2, 0}, {1, 0}}},
      {2.5f, 8.5f, 2.5f, 3.5f, {{2, 8}, {2, 7}, {2, 6}, {2, 5}, {2, 4}}},
      {2.5f, 3.5f, 2.5f, 8.5f, {{2, 3}, {2, 4}, {2, 5}, {2, 6}, {2, 7}}},
      {0.5f, 0.5f, 0.625f, 0.5f, {}},  // the end lies in the start's diamond
      {0.5f, 0.5f, 0.5625f, 0.5f, {}},
      {3.5f, 3.5f, 3.5f, 3.5f, {}},
      {1.75f, 1.75f, 6.75f, 6.75f, {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}}},
      // The diamond-exit rule's columns; in columns 4 and 9 the walk's row is
      // one below the rule's (3 and 5 for 4 and 6), as OpenGL allows.
      {2.0f, 3.0f, 12.0f, 7.0f, {{2, 3}, {3, 3}, {4, 3}, {5, 4}, {6, 4}, {7, 5}, {8, 5}, {9, 5}, {10, 6}, {11, 6}}},
  };
  // The examples sit at the window's corner; they are moved by a whole
  // number of pixels into it.
  for (const Case& c : cases) {
    for (SrLineFn fn : {urpftsBrSmoothLine, urpftsBrFlatZbufLine, urpftsBrTexLine, urpftsBrSmoothZbufPerspLine}) {
      EXPECT_EQ(where(line(fn, at(c.x0, c.y0), at(c.x1, c.y1))), offset(c.expected)) << c.x0 << "," << c.y0;
    }
  }
}

TEST_F(LinesPoints, WideRunsInBothMajors) {
  struct Case {
    int width;
    float x0, y0, x1, y1;
    Pixels expected;
  } cases[] = {
      // An even width's run starts at the pixel of the line moved half a
      // pixel down (y grows down here) or left: from a pixel centre, the next
      // pixel's edge, which belongs to that pixel.
      {3, 0.5f, 5.5f, 2.5f, 5.5f, {{0, 4}, {0, 5}, {0, 6}, {1, 4}, {1, 5}, {1, 6}}},
      {2, 0.5f, 5.5f, 2.5f, 5.5f, {{0, 5}, {0, 6}, {1, 5}, {1, 6}}},
      {2, 0.5f, 5.25f, 2.5f, 5.25f, {{0, 4}, {0, 5}, {1, 4}, {1, 5}}},
      {3, 5.5f, 0.5f, 5.5f, 2.5f, {{4, 0}, {5, 0}, {6, 0}, {4, 1}, {5, 1}, {6, 1}}},
      {2, 5.5f, 0.5f, 5.5f, 2.5f, {{5, 0}, {6, 0}, {5, 1}, {6, 1}}},
      {2, 5.25f, 0.5f, 5.25f, 2.5f, {{4, 0}, {5, 0}, {4, 1}, {5, 1}}},
  };
  for (const Case& c : cases) {
    gc->urp.lineWidth = c.width;
    for (SrLineFn fn : {urpftsBrWideLine, urpftsBrWideTexZbufLine, urpftsBrWideZbufPerspLine})
      EXPECT_EQ(where(line(fn, at(c.x0, c.y0), at(c.x1, c.y1))), offset(c.expected)) << c.width;
    EXPECT_EQ(gc->sr.pixels.count, 0);
  }
}

TEST_F(LinesPoints, LongSmoothLinesAreShadedEndToEnd) {
  // 2000 pixels along y is more than the window: the window sees its middle.
  // The colour runs from 0 to 255 over the whole line.
  const auto got = line(urpftsBrSmoothLine, vertex(kLeft + 20.5f, kTop - 950.5f, 0, {256, 0, 0, 0}),
                        vertex(kLeft + 20.5f, kTop + 1049.5f, 0, {256, 256, 256, 256}));
  ASSERT_EQ(got.size(), size_t(kHeight));
  for (const Frag& f : got) {
    const int along = f.y - (kTop - 951);
    const int expected = static_cast<int>(along * 255.0 / 2000.0);
    EXPECT_NEAR(static_cast<int>((f.color >> 16) & 0xFF), expected, 2) << f;
  }
}

TEST_F(LinesPoints, DepthColourAndFlatChoice) {
  // Depth of z = 1.0 stays within 24 bits; a channel of 300 is clamped in
  // place and drawn as 255.
  UrpVertex a = at(0.5f, 1.5f, {300, 300, 0, 0}, 1.0f), b = at(8.5f, 1.5f, {300, 300, 0, 0}, 1.0f);
  urpftsBrSmoothZbufLine(gc, &a, &b);
  EXPECT_EQ(a.sr.color[0], 256.0f);
  for (const Frag& f : sent()) EXPECT_EQ(f, (Frag{f.x, f.y, 0xFFFFFF, 0xFFFF0000}));
  // Flat lines of a polygon outline take the polygon's first vertex, of
  // another face's outline the vertex that completed the face; a segment of
  // lines, a strip or a loop its second end (a loop's closing segment ends
  // at the first vertex, not at the one that completed anything).
  UrpAssemblyNode node{};
  UrpVertex last = at(0, 0, {256, 0, 0, 256});
  node.vertex = &last;
  gc->urp.currentNode = &node;
  gc->urp.v[0] = at(0, 0, {256, 0, 256, 0});
  gc->urp.flags.pf |= URP_PF_FLAT;
  for (auto [mode, color] : {std::pair{GL_POLYGON, 0xFF00FF00u}, std::pair{GL_TRIANGLES, 0xFF0000FFu},
                             std::pair{GL_LINES, 0xFFFFFF00u}, std::pair{GL_LINE_STRIP, 0xFFFFFF00u},
                             std::pair{GL_LINE_LOOP, 0xFFFFFF00u}}) {
    gc->urp.openMode = mode;
    for (const Frag& f : line(urpftsBrFlatLine, at(0.5f, 3.5f, {256, 256, 0, 0}), at(9.5f, 3.5f, {256, 256, 256, 0})))
      EXPECT_EQ(f.color, color) << mode;
  }
}

// A stippled line draws fragment i of the counter (the i-th pixel of its
// walk from the first end, a whole run across a wide line) when bit
// (i / factor) mod 16 of the pattern is set; the counter runs on from one
// segment into the next until the pipeline resets it.
TEST_F(LinesPoints, StippleDropsFragmentsByTheCounter) {
  UrpState& u = gc->urp;
  u.openMode = GL_LINE_STRIP;
  u.flags.pf |= URP_PF_STIPPLE;
  const struct {
    uint32_t pattern;
    int factor;
  } patterns[] = {{0x5555, 1}, {0x0F0F, 1}, {0x00FF, 3}, {0x8001, 2}};
  for (const auto& p : patterns) {
    u.stipple = UrpStippleState{p.pattern, p.pattern, p.factor, 0, 0};
    for (int width : {1, 3}) {
      u.lineWidth = width;
      for (SrLineFn fn : {urpftsBrSmoothLine, urpftsBrTexZbufLine, urpftsBrWideLine, urpftsBrSmoothZbufPerspLine}) {
        if ((fn == urpftsBrWideLine) != (width > 1)) continue;
        SCOPED_TRACE(testing::Message() << "pattern " << std::hex << p.pattern << std::dec << " factor " << p.factor
                                        << " width " << width);
        // 40 fragments right along row 5, then 30 down column 50 from
        // the strip's joint.
        Pixels want;
        for (int i = 0; i < 70; ++i) {
          if (!((p.pattern >> ((i / p.factor) % 16)) & 1)) continue;
          for (int k = -(width / 2); k <= width / 2; ++k)
            want.push_back(i < 40 ? std::pair{10 + i, 5 + k} : std::pair{50 + k, 5 + (i - 40)});
        }
        u.stipple.bitIndex = 0, u.stipple.carried = 0;  // the pipeline's reset
        Pixels got = where(line(fn, at(10.5f, 5.5f), at(50.5f, 5.5f)));
        const Pixels second = where(line(fn, at(50.5f, 5.5f), at(50.5f, 35.5f)));
        got.insert(got.end(), second.begin(), second.end());
        std::sort(got.begin(), got.end()), std::sort(want.begin(), want.end());
        EXPECT_EQ(got, offset(want));
      }
    }
  }
  u.flags.pf &= ~URP_PF_STIPPLE;
}

TEST_F(LinesPoints, WildEndsDrawNothingOrDrawClipped) {
  const float inf = INFINITY, nan = NAN;
  const float cases[][4] = {{nan, 5, 50, 5}, {5, 5, inf, 5}, {-1e30f, 30, 1e30f, 30}, {-3e9f, -3e9f, 3e9f, 3e9f},
                            {1e6f, 1e6f, 2e6f, 2e6f}};
  for (const auto& c : cases) {
    for (int width : {1, 3}) {
      gc->urp.lineWidth = width;
      for (SrLineFn fn : {urpftsBrSmoothLine, urpftsBrTexLine, urpftsBrWideLine, urpftsBrSmoothZbufPerspLine,
                          urpftsBrWideTexZbufPerspLine}) {
        for (const Frag& f : line(fn, vertex(c[0], c[1]), vertex(c[2], c[3])))
          ASSERT_TRUE(f.x >= kLeft && f.x < kLeft + kWidth && f.y >= kTop && f.y < kTop + kHeight) << f;
      }
    }
  }
  // A horizontal line through the whole window lights every pixel of its row.
  gc->urp.lineWidth = 1;
  EXPECT_EQ(line(urpftsBrSmoothLine, vertex(-1e30f, kTop + 30.5f), vertex(1e30f, kTop + 30.5f)).size(), size_t(kWidth));
}

// A square of odd size is centred on the pixel the point lies in, one of even
// size on the pixel corner nearest it. A smooth point of size 1 at a pixel
// centre lies within that pixel.
TEST_F(LinesPoints, PointExamples) {
  struct Case {
    SrPointFn fn;
    int size;
    float x, y;
    int x0, y0;  // first column and row of the square, relative to the window
  } cases[] = {{urpftsSizeOnePnt, 1, 3.7f, 2.2f, 3, 2}, {urpftsAAPnt, 1, 3.5f, 2.5f, 3, 2},
               {urpftsSizePnt, 3, 10.4f, 10.6f, 9, 9},  {urpftsSizePnt, 2, 10.4f, 10.6f, 9, 10},
               {urpftsTexPnt, 11, 30.2f, 30.7f, 25, 25}};
  for (const Case& c : cases) {
    gc->urp.pointSizeRound = c.size;
    UrpVertex v = at(c.x, c.y, {256, 128, 64, 32}, 0.5f);
    BoardTestReset();
    seen = 0;
    c.fn(gc, &v);
    Pixels expected;
    for (int col = 0; col < c.size; ++col)
      for (int row = 0; row < c.size; ++row) expected.push_back({kLeft + c.x0 + col, kTop + c.y0 + row});
    const auto got = sent();
    EXPECT_EQ(where(got), expected) << c.size;
    EXPECT_NEAR(got.front().z, 8388607.0, 1.0);
  }
}

TEST_F(LinesPoints, PointFogRoundsTheOnePixelPointAndTruncatesTheSquare) {
  gc->urp.flags.pf |= URP_PF_FOG;
  gc->urp.fog.color[1] = 100, gc->urp.fog.color[2] = 50, gc->urp.fog.color[3] = 0;
  for (auto [fog, one, square] : {std::tuple{255.0f, 0xFFFF8040u, 0xFFFF8040u}, std::tuple{0.0f, 0xFF643200u, 0xFF643200u},
                                  std::tuple{-40.0f, 0xFF643200u, 0xFF643200u}, std::tuple{127.5f, 0xFFB25920u, 0xFFB15920u}}) {
    UrpVertex v = at(20, 20, {256, 256, 128, 64});
    v.sr.fog = fog;
    gc->urp.pointSizeRound = 1;
    urpftsSizeOnePnt(gc, &v);
    EXPECT_EQ(sent().at(0).color, one) << fog;
    gc->urp.pointSizeRound = 2;
    urpftsSizePnt(gc, &v);
    EXPECT_EQ(sent().at(0).color, square) << fog;
  }
}

// A square reaching past the window's corner under software blending reads
// and writes only the shadow copy's own pixels.
TEST_F(LinesPoints, SquareAtTheCornerUnderSoftwareBlendingStaysInside) {
  boardWindow([](int) { return 0x40404040u; });
  sfb().mode = SFB_MODE_BLEND;
  sfb().blendSrc = GL_ONE, sfb().blendDst = GL_ONE, sfb().blendShortcut = SFB_BLEND_GENERAL;
  gc->urp.pointSizeRound = 3;
  UrpVertex v = vertex(kLeft + 0.2f, kTop + 0.2f, 0, {256, 0, 0, 0});
  urpftsSizePnt(gc, &v);
  EXPECT_EQ(where(sent()), (Pixels{{kLeft, kTop}, {kLeft, kTop + 1}, {kLeft + 1, kTop}, {kLeft + 1, kTop + 1}}));
  EXPECT_EQ(shadowAt(kLeft, kTop), 0xFF404040u);
}

}  // namespace
