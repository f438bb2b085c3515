// The fragment back end: every mode and stage on small records, checked in
// the packets the board decoded, in the shadow copy and in the board's pixels.
#include "sr_fixture.h"

namespace {

std::vector<Frag> spanFrags(const SrSpan& s, const std::vector<int>& which) {
  std::vector<Frag> out;
  for (int i : which) out.push_back({s.x + i, s.y, s.depth[i], s.color[i]});
  return out;
}

TEST_F(SoftRaster, MoveAllSendsOnePointPerFragmentWithTheRunningDepthSum) {
  fillSpan(100, 40, 5, 0x80FF4020, 1000, 2.5f);
  fftsControlSpan(gc);
  const std::vector<Frag> expected = {{100, 40, 1000, 0x80FF4020}, {101, 40, 1002, 0x80FF4020},
                                      {102, 40, 1005, 0x80FF4020}, {103, 40, 1007, 0x80FF4020},
                                      {104, 40, 1010, 0x80FF4020}};
  EXPECT_EQ(sent(), expected);
  EXPECT_EQ(boardPixel(102, 40), 0x80FF4020u);
}

TEST_F(SoftRaster, IndexFragmentsStayInTheShadowCopy) {
  std::vector<uint8_t> bytes(kWidth * kHeight, 0);
  ffSetFrameBuffer(gc, bytes.data());
  sfb().outputRoute = SFB_OUT_INDEX;
  fillSpan(30, 25, 3, 0);
  for (int i = 0; i < 3; ++i) span().color[i] = (0x41u + i) << 16 | 0xEE;
  fftsControlSpan(gc);
  SrPixelArray& a = pixels();
  a.count = 1, a.px[0] = {kLeft, kTop, 0, 0x7Fu << 16};
  fftsControlArray(gc);
  EXPECT_TRUE(sent().empty());
  const uint8_t* row = static_cast<uint8_t*>(GetMeAPtrToMyFBPixel(gc, 30, 25));
  EXPECT_EQ(row, bytes.data() + (kHeight + kTop - 25 - 1) * kWidth + (30 - kLeft));
  EXPECT_EQ(std::vector<uint8_t>(row, row + 3), (std::vector<uint8_t>{0x41, 0x42, 0x43}));
  EXPECT_EQ(bytes[(kHeight - 1) * kWidth], 0x7F);  // the window's top row is the shadow's last
}

TEST_F(SoftRaster, FullBlendIsExactInTheShadowThePacketAndTheFrame) {
  boardWindow([](int) { return 0x80402010u; });
  sfb().mode = SFB_MODE_BLEND;
  sfb().blendSrc = GL_ONE_MINUS_DST_ALPHA, sfb().blendDst = GL_ONE_MINUS_SRC_COLOR;
  sfb().blendShortcut = SfbBlendShortcut(sfb().blendSrc, sfb().blendDst);
  fillSpan(50, 30, 3, 0xFF00FF00);
  fftsControlSpan(gc);
  for (const Frag& f : sent()) EXPECT_EQ(f.color, 0x80407F10u) << f;
  for (int x = 50; x < 53; ++x) {
    EXPECT_EQ(shadowAt(x, 30), 0x80407F10u);
    EXPECT_EQ(boardPixel(x, 30), 0x80407F10u);
  }
  EXPECT_EQ(shadowAt(53, 30), 0x80402010u);
}

TEST_F(SoftRaster, BlendTakesTheShadowRowOfTheFragmentsOwnRow) {
  // Top half of the window one colour, bottom half another; the shadow copy
  // holds the bottom row first.
  boardWindow([](int y) { return y < kTop + kHeight / 2 ? 0xFF0000FFu : 0x8000FF00u; });
  sfb().mode = SFB_MODE_BLEND;
  sfb().blendSrc = GL_DST_COLOR, sfb().blendDst = GL_ZERO, sfb().blendShortcut = SFB_BLEND_GENERAL;
  SrPixelArray& a = pixels();
  a.count = 2;
  a.px[0] = {40, kTop, 0, 0xFFFFFFFF};
  a.px[1] = {40, kTop + kHeight - 1, 0, 0xFFFFFFFF};
  fftsControlArray(gc);
  const std::vector<Frag> expected = {{40, kTop, 0, 0xFF0000FF}, {40, kTop + kHeight - 1, 0, 0x8000FF00}};
  EXPECT_EQ(sent(), expected);
  EXPECT_EQ(shadow[(kHeight - 1) * kWidth + 30], 0xFF0000FFu);
  EXPECT_EQ(shadow[30], 0x8000FF00u);
}

TEST_F(SoftRaster, SaturateShortcutAndBoardPairsInModeTwo) {
  boardWindow([](int) { return 0xC0204060u; });
  sfb().mode = SFB_MODE_BLEND;
  fillSpan(60, 60, 1, 0x80FF8000);
  sfb().blendShortcut = SFB_BLEND_SATURATE_ONE;
  fftsControlSpan(gc);
  // f = min(0x80, 0xFF - 0xC0) + 1 = 0x40; A = min(255, 0xC0 + 0x80).
  const uint32_t sat = 0xFFu << 24 | (0x20 + ((0xFF * 0x40) >> 8)) << 16 | (0x40 + ((0x80 * 0x40) >> 8)) << 8 | 0x60;
  EXPECT_EQ(sent(), (std::vector<Frag>{{60, 60, 0, sat}}));
  EXPECT_EQ(shadowAt(60, 60), sat);
  sfb().blendShortcut = SFB_BLEND_SRCALPHA_INVSRCALPHA;  // the board blends: moved unchanged
  fillSpan(61, 60, 1, 0x80FF8000);
  fftsControlSpan(gc);
  EXPECT_EQ(sent(), (std::vector<Frag>{{61, 60, 0, 0x80FF8000}}));
  EXPECT_EQ(shadowAt(61, 60), 0xC0204060u);
}

TEST_F(SoftRaster, ArrayOf2048IsBlendedAndSentWhole) {
  boardWindow([](int) { return 0x00000000u; });
  sfb().mode = SFB_MODE_BLEND;
  sfb().blendSrc = GL_ONE, sfb().blendDst = GL_ONE_MINUS_DST_ALPHA, sfb().blendShortcut = SFB_BLEND_GENERAL;
  SrPixelArray& a = pixels();
  a.count = 2048;
  for (int i = 0; i < 2048; ++i) a.px[i] = {kLeft + i % kWidth, kTop + i / kWidth, 0, 0x01020304};
  fftsControlArray(gc);
  const auto out = sent();
  ASSERT_EQ(out.size(), 2048u);
  for (const Frag& f : out) ASSERT_EQ(f.color, 0x01020304u);
}

// Kill bits are taken eight at a time while more than eight remain; the tail
// is tested one by one. The scissor sets the bits.
TEST_F(SoftRaster, MoveSurvivorsByGroupsOfEight) {
  struct Case {
    int count, keepFrom, keepTo;
  } cases[] = {{8, 2, 5}, {9, 0, 9}, {9, 8, 9}, {9, 0, 8}, {17, 8, 16}, {17, 3, 12}, {2048, 5, 2000}};
  sfb().mode = SFB_MODE_SCISSOR;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    fillSpan(0, 50, c.count, 0xFF112233, 7, 0);
    ffSetScissorBounds(gc, c.keepFrom, 0, c.keepTo - c.keepFrom, 1000);
    // A span starting left of the window: every fragment is there to be
    // killed, only those inside the window and the box are sent.
    span().x = kLeft;
    sfb().scissorX0 += kLeft, sfb().scissorX1 += kLeft;
    fftsControlSpan(gc);
    std::vector<Frag> expected;
    for (int i = c.keepFrom; i < c.keepTo && i < kWidth; ++i) expected.push_back({kLeft + i, 50, 7, 0xFF112233});
    EXPECT_EQ(sent(), expected);
  }
}

TEST_F(SoftRaster, AFlushInTheMiddleOfASpanKeepsThePacketsWholeAndInOrder) {
  UrpPingPong& pp = gc->urp.pp;
  pp.softLimit = pp.writePos + 128 + 8 * 10 + 3;  // within 512 bytes after about ten packets
  fillSpan(20, 70, 40, 0xFFABCDEF, 500, 1.0f);
  const uint32_t before = BoardTestCounters().submissions;
  fftsControlSpan(gc);
  std::vector<Frag> expected;
  for (int i = 0; i < 40; ++i) expected.push_back({20 + i, 70, 500u + i, 0xFFABCDEF});
  EXPECT_EQ(sent(), expected);
  EXPECT_GE(BoardTestCounters().submissions, before + 2);
}

TEST_F(SoftRaster, FragmentsOutsideTheWindowAreDroppedBeforeAddressingAnything) {
  boardWindow([](int) { return 0u; });
  sfb().mode = SFB_MODE_BLEND;
  sfb().blendSrc = GL_ONE, sfb().blendDst = GL_ONE, sfb().blendShortcut = SFB_BLEND_GENERAL;
  // A span from 3 left of the window to 5 right of it, depths counted from its start.
  fillSpan(kLeft - 3, kTop, kWidth + 8, 0x10101010, 100, 1.0f);
  fftsControlSpan(gc);
  auto out = sent();
  ASSERT_EQ(out.size(), static_cast<size_t>(kWidth));
  EXPECT_EQ(out.front(), (Frag{kLeft, kTop, 103, 0x10101010}));
  EXPECT_EQ(out.back().x, kLeft + kWidth - 1);
  fillSpan(kLeft, kTop - 1, 4, 0x10101010);  // a row above the window
  fftsControlSpan(gc);
  fillSpan(kLeft, kTop + kHeight, 4, 0x10101010);  // below it
  fftsControlSpan(gc);
  SrPixelArray& a = pixels();
  a.count = 4;
  a.px[0] = {kLeft - 1, kTop, 0, 1}, a.px[1] = {kLeft, kTop - 1, 0, 2};
  a.px[2] = {kLeft + kWidth, kTop, 0, 3}, a.px[3] = {kLeft + 1, kTop + 1, 0, 4};
  fftsControlArray(gc);
  EXPECT_EQ(sent(), (std::vector<Frag>{{kLeft + 1, kTop + 1, 0, 4}}));
}

TEST_F(SoftRaster, LongArraysRunThroughTheMasksInRunsOf2048) {
  sfb().mode = SFB_MODE_SCISSOR | SFB_MODE_ALPHA;
  ffSetScissorBounds(gc, 0, 0, 10000, 10000);
  sfb().alphaFunc = GL_GEQUAL, sfb().alphaRef = 0x80u << 24;
  SrPixelArray& a = pixels();
  a.count = SR_ARRAY_MAX;
  for (int i = 0; i < SR_ARRAY_MAX; ++i)
    a.px[i] = {kLeft + i % kWidth, kTop + i / kWidth % kHeight, 0, (i % 3 ? 0xFFu : 0x7Fu) << 24};
  fftsControlArray(gc);
  size_t expected = 0;
  for (int i = 0; i < SR_ARRAY_MAX; ++i) expected += i % 3 != 0;
  EXPECT_EQ(sent().size(), expected);
}

// Depth 999..1002 against a stored 1000, by each function, on the fast path
// (mode 1) and the general path.
TEST_F(SoftRaster, DepthTestByFunction) {
  struct Case {
    GLenum func;
    std::vector<int> pass;
  } cases[] = {{GL_NEVER, {}},           {GL_LESS, {0}},      {GL_EQUAL, {1}},           {GL_LEQUAL, {0, 1}},
               {GL_GREATER, {2, 3}},     {GL_NOTEQUAL, {0, 2, 3}}, {GL_GEQUAL, {1, 2, 3}}, {GL_ALWAYS, {0, 1, 2, 3}}};
  std::vector<uint32_t> depth(kWidth * kHeight);
  ffSetDepthBuffer(gc, depth.data());
  for (int mode : {int(SFB_MODE_DEPTH), SFB_MODE_DEPTH | SFB_MODE_DITHER}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " func " << c.func);
      std::fill(depth.begin(), depth.end(), 1000u);
      sfb().mode = mode, sfb().depthFunc = c.func;
      fillSpan(20, 30, 4, 0xFF000000 | c.func, 999, 1.0f);
      fftsControlSpan(gc);
      EXPECT_EQ(sent(), spanFrags(span(), c.pass));
      for (int i = 0; i < 4; ++i) {
        const bool passed = std::find(c.pass.begin(), c.pass.end(), i) != c.pass.end();
        EXPECT_EQ(depth[(30 - kTop) * kWidth + 20 + i - kLeft], passed ? 999u + i : 1000u);
      }
    }
  }
}

TEST_F(SoftRaster, PolygonStippleAndAlphaTest) {
  // Pattern rows count GL rows up from the window's bottom, columns from its
  // left edge: screen row y is pattern row (kTop + kHeight - 1 - y) mod 32.
  uint32_t rows[32] = {};
  const auto rowOf = [](int y) { return (kTop + kHeight - 1 - y) & 31; };
  rows[rowOf(30)] = 1u << (31 - (21 - kLeft)) | 1u << (31 - (23 - kLeft));
  rows[rowOf(31)] = 0xFFFFFFFF;
  ffSetStippleBuffer(gc, rows);
  sfb().mode = SFB_MODE_STIPPLE;
  for (int y : {30, 31, 32}) {
    fillSpan(20, y, 4, 0xFF0000FF);
    fftsControlSpan(gc);
    const std::vector<int> keep = y == 30 ? std::vector<int>{1, 3} : y == 31 ? std::vector<int>{0, 1, 2, 3}
                                                                          : std::vector<int>{};
    EXPECT_EQ(sent(), spanFrags(span(), keep)) << y;
  }
  struct Case {
    GLenum func;
    std::vector<int> pass;
  } cases[] = {{GL_NEVER, {}}, {GL_LESS, {0, 1}}, {GL_EQUAL, {2}}, {GL_GREATER, {3}}, {GL_ALWAYS, {0, 1, 2, 3}}};
  sfb().mode = SFB_MODE_ALPHA;
  ffSetAlphaFunc(gc, GL_ALWAYS, 0.5f);
  EXPECT_EQ(sfb().alphaRef, 0x80u << 24);
  for (const Case& c : cases) {
    sfb().alphaFunc = c.func;
    fillSpan(20, 40, 4, 0);
    const uint32_t alpha[4] = {0x00, 0x7F, 0x80, 0xFF};
    for (int i = 0; i < 4; ++i) span().color[i] = alpha[i] << 24 | 0x123456;
    fftsControlSpan(gc);
    EXPECT_EQ(sent(), spanFrags(span(), c.pass)) << c.func;
  }
}

// Stencil values 0..3 under four fragments, reference 2; the fail, depth-fail
// and depth-pass operations each land on their own fragments, through the
// write mask.
TEST_F(SoftRaster, StencilTestAndUpdate) {
  std::vector<uint8_t> stencil(kWidth * kHeight);
  std::vector<uint32_t> depth(kWidth * kHeight, 1000);
  ffSetStencilBuffer(gc, stencil.data());
  ffSetDepthBuffer(gc, depth.data());
  uint8_t* row = stencil.data() + (30 - kTop) * kWidth + (20 - kLeft);
  struct Case {
    int mode;
    GLenum func;
    GLenum fail, zfail, zpass;
    uint32_t writeMask;
    std::vector<int> pass;
    std::vector<uint8_t> after;
  } cases[] = {
      {SFB_MODE_STENCIL, GL_LESS, GL_INCR, GL_KEEP, GL_REPLACE, 0xFF, {3}, {1, 2, 3, 2}},
      {SFB_MODE_STENCIL, GL_NEVER, GL_INVERT, GL_KEEP, GL_KEEP, 0x0F, {}, {0x0F, 0x0E, 0x0D, 0x0C}},
      {SFB_MODE_STENCIL, GL_GEQUAL, GL_DECR, GL_KEEP, GL_ZERO, 0xFF, {0, 1, 2}, {0, 0, 0, 2}},
      // Depth 999..1002 against 1000 under GL_LESS: only the first passes depth.
      {SFB_MODE_STENCIL | SFB_MODE_DEPTH, GL_GEQUAL, GL_ZERO, GL_INCR, GL_REPLACE, 0xFF, {0}, {2, 2, 3, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.func);
    for (int i = 0; i < 4; ++i) row[i] = static_cast<uint8_t>(i);
    std::fill(depth.begin(), depth.end(), 1000u);
    sfb().mode = c.mode;
    ffSetDepthFunc(gc, GL_LESS);
    ffSetStencilFunc(gc, c.func, 2, 0xFF);
    ffSetStencilOp(gc, c.fail, c.zfail, c.zpass);
    ffSetStencilMask(gc, c.writeMask);
    fillSpan(20, 30, 4, 0xFFFFFFFF, 999, 1.0f);
    fftsControlSpan(gc);
    EXPECT_EQ(sent(), spanFrags(span(), c.pass));
    EXPECT_EQ(std::vector<uint8_t>(row, row + 4), c.after);
  }
}

// The logic op and the dither work on the shadow copy after the fragment is
// sent unchanged.
TEST_F(SoftRaster, LogicOpAndDitherChangeOnlyTheShadowCopy) {
  boardWindow([](int) { return 0x0F0F0F0Fu; });
  sfb().mode = SFB_MODE_LOGICOP;
  struct Case {
    GLenum op;
    uint32_t result;
  } ops[] = {{GL_CLEAR, 0},           {GL_AND, 0x000F000F},     {GL_AND_REVERSE, 0x00F000F0}, {GL_COPY, 0x00FF00FF},
             {GL_AND_INVERTED, 0x0F000F00}, {GL_NOOP, 0x0F0F0F0F}, {GL_XOR, 0x0FF00FF0},     {GL_OR, 0x0FFF0FFF},
             {GL_NOR, 0xF000F000},    {GL_EQUIV, 0xF00FF00F},   {GL_INVERT, 0xF0F0F0F0},    {GL_OR_REVERSE, 0xF0FFF0FF},
             {GL_COPY_INVERTED, 0xFF00FF00}, {GL_OR_INVERTED, 0xFF0FFF0F}, {GL_NAND, 0xFFF0FFF0}, {GL_SET, 0xFFFFFFFF}};
  for (const Case& c : ops) {
    shadowAt(20, 30) = 0x0F0F0F0F;
    sfb().logicOp = c.op;
    fillSpan(20, 30, 1, 0x00FF00FF);
    fftsControlSpan(gc);
    EXPECT_EQ(sent(), (std::vector<Frag>{{20, 30, 0, 0x00FF00FF}}));
    EXPECT_EQ(shadowAt(20, 30), c.result) << c.op;
  }
  // Dither raises R, G and B of half the positions of a 4 x 4 cell by one,
  // stopping at 255; with the logic op it adds one to the source word.
  sfb().mode = SFB_MODE_DITHER;
  for (int y = 24; y < 28; ++y) {
    for (int x = 20; x < 24; ++x) shadowAt(x, y) = 0x10FF2030;
    fillSpan(20, y, 4, 0);
    fftsControlSpan(gc);
    for (int x = 20; x < 24; ++x)
      EXPECT_EQ(shadowAt(x, y), fdDitherTable[(y & 3) * 4 + (x & 3)] > 15 ? 0x10FF2131u : 0x10FF2030u);
  }
  sent();
  sfb().mode = SFB_MODE_DITHER | SFB_MODE_LOGICOP, sfb().logicOp = GL_COPY;
  fillSpan(20, 24, 2, 0x00000010);  // (20, 24) does not raise, (21, 24) does
  fftsControlSpan(gc);
  EXPECT_EQ(shadowAt(20, 24), 0x10u);
  EXPECT_EQ(shadowAt(21, 24), 0x11u);
}

TEST_F(SoftRaster, DerivedModeFollowsBlendAndTheBoardsPairs) {
  GlStateMirror& m = gc->fe.mirror;
  struct Case {
    GLboolean blend;
    bool hook;
    GLenum src, dst;
    int mode, shortcut;
  } cases[] = {{GL_TRUE, false, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, 0, SFB_BLEND_SRCALPHA_INVSRCALPHA},
               {GL_TRUE, true, GL_ONE_MINUS_DST_ALPHA, GL_ONE_MINUS_SRC_COLOR, SFB_MODE_BLEND, SFB_BLEND_GENERAL},
               {GL_FALSE, true, GL_ONE_MINUS_DST_ALPHA, GL_ONE_MINUS_SRC_COLOR, 0, SFB_BLEND_GENERAL},
               {GL_FALSE, false, GL_ONE, GL_ZERO, 0, SFB_BLEND_ONE_ZERO}};
  for (const Case& c : cases) {
    m.enables.blend = c.blend;
    m.colorBuffer.blendSrc = c.src, m.colorBuffer.blendDst = c.dst;
    gc->urp.flags.pf3 = c.hook ? gc->urp.flags.pf3 | URP_PF3_BLEND_HOOK : gc->urp.flags.pf3 & ~URP_PF3_BLEND_HOOK;
    ffMungeFramedState(gc);
    EXPECT_EQ(sfb().mode, c.mode);
    EXPECT_EQ(sfb().blendShortcut, c.shortcut);
    EXPECT_EQ(sfb().outputRoute, SFB_OUT_BOARD);
  }
}

}  // namespace
