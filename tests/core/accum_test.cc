// The accumulation buffer: its errors in order, load, accumulate, multiply
// and add on the exact 32767 scale, the scissor box as the region, and the
// return to the window.
#include <array>
#include <limits>
#include <string>
#include <vector>
#include "context_fixture.h"
#include "nt_test.h"
#include "oglnt/core/pixrect.h"

namespace {
class Accum : public CurrentContext {
 protected:
  const int16_t* at(int x, int y) { return static_cast<const int16_t*>(gc->accum.base) + (int64_t(y) * gc->accum.outerWidth + x) * 4; }
  std::array<GLubyte, 4> pixel(int x, int y) {
    std::array<GLubyte, 4> p{};
    gl()->ReadPixels(gc, x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    return p;
  }
  void clearTo(float r, float g, float b, float a) {
    gl()->ClearColor(gc, r, g, b, a);
    gl()->Clear(gc, GL_COLOR_BUFFER_BIT);
  }
};

TEST_F(Accum, ErrorsInTheirOrder) {
  gl()->Begin(gc, GL_POINTS);
  gl()->Accum(gc, 0x1234, 1);
  gl()->End(gc);
  EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
  gl()->Accum(gc, GL_ADD + 1, 1);
  EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_ENUM));
  gl()->ClearAccum(gc, 2, -3, 0.5f, 0);
  float c[4];
  gl()->GetFloatv(gc, GL_ACCUM_CLEAR_VALUE, c);
  EXPECT_EQ(c[0], 1.0f);
  EXPECT_EQ(c[1], -1.0f);
  EXPECT_EQ(c[2], 0.5f);
  EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
}

// Without an accumulation buffer, and in colour-index mode, every glAccum is
// an invalid operation, a bad op too: that test comes before the op's.
TEST_F(Accum, WithoutTheBufferEveryOpIsAnInvalidOperation) {
  for (int format : {2, kFormatIndex}) {
    HWND w = CreateWindowExA(0, "", "", 0, 10, 20, 64, 32, nullptr, nullptr, nullptr, nullptr);
    HDC dc = GetDC(w);
    ASSERT_TRUE(SetPixelFormat(dc, format, nullptr));
    auto* g = reinterpret_cast<GlContext*>(DrvCreateLayerContext(dc, 0));
    ASSERT_NE(g, nullptr);
    ASSERT_NE(DrvSetContext(dc, reinterpret_cast<HGLRC>(g), nullptr), nullptr);
    const GlDispatchTable* t = g->dispatch.GlCurrentTable;
    for (GLenum op : {GLenum(GL_LOAD), GLenum(GL_ADD + 1), GLenum(GL_RETURN)}) {
      t->Accum(g, op, 1.0f);
      EXPECT_EQ(t->GetError(g), static_cast<GLenum>(GL_INVALID_OPERATION)) << format << " " << op;
    }
    EXPECT_EQ(g->accum.base, nullptr) << format;
    ASSERT_NE(DrvSetContext(hdc, reinterpret_cast<HGLRC>(gc), nullptr), nullptr);
    DrvDeleteContext(reinterpret_cast<HGLRC>(g));
    ReleaseDC(w, dc);
    DestroyWindow(w);
  }
}

TEST_F(Accum, LoadMultiplyAddAndReturn) {
  clearTo(1, 1, 1, 1);
  gl()->Accum(gc, GL_LOAD, 1.0f);
  EXPECT_EQ(at(5, 5)[0], 32767);
  EXPECT_EQ(at(5, 5)[3], 32767);
  gl()->Accum(gc, GL_MULT, 1.0f);  // the identity
  EXPECT_EQ(at(5, 5)[1], 32767);
  gl()->Accum(gc, GL_LOAD, 0.5f);
  EXPECT_EQ(at(0, 0)[2], 16384);  // 16383.5, ties to even
  gl()->Accum(gc, GL_ADD, 1.0f / 32767.0f);
  EXPECT_EQ(at(0, 0)[2], 16385);
  gl()->Accum(gc, GL_ACCUM, 0.25f);
  EXPECT_EQ(at(199, 99)[0], 16385 + 8192);
  gl()->Accum(gc, GL_ACCUM, 0.5f);  // sums stop at full intensity
  EXPECT_EQ(at(199, 99)[0], 32767);
  gl()->Accum(gc, GL_ADD, -3.0f);  // and at its negative
  EXPECT_EQ(at(199, 99)[0], -32767);
  gl()->Accum(gc, GL_ADD, 2.0f);
  EXPECT_EQ(at(199, 99)[0], 32767);
  gl()->Accum(gc, GL_MULT, 0.0f);
  EXPECT_EQ(at(199, 99)[0], 0);
  // White loaded and returned gives white again.
  gl()->Accum(gc, GL_LOAD, 1.0f);
  clearTo(0, 0, 0, 0);
  gl()->Accum(gc, GL_RETURN, 1.0f);
  EXPECT_EQ(pixel(10, 10), (std::array<GLubyte, 4>{255, 255, 255, 255}));
  EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
}

// Load and accumulate take the colours as the buffer holds them: the pixel
// transfer's scales, biases and colour maps, set during each, change nothing.
TEST_F(Accum, LoadAndAccumulateTakeNoPixelTransfer) {
  const GLfloat one[2] = {1, 1};
  gl()->PixelMapfv(gc, GL_PIXEL_MAP_R_TO_R, 2, one);
  const struct {
    const char* name;
    GLenum op, parameter;
    float value, reset;
  } cases[] = {{"red scale, load", GL_LOAD, GL_RED_SCALE, 0.5f, 1},
               {"green bias, load", GL_LOAD, GL_GREEN_BIAS, 0.25f, 0},
               {"colour maps, load", GL_LOAD, GL_MAP_COLOR, 1, 0},
               {"blue scale, accumulate", GL_ACCUM, GL_BLUE_SCALE, 0, 1},
               {"alpha bias, accumulate", GL_ACCUM, GL_ALPHA_BIAS, -0.5f, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clearTo(0.2f, 0.4f, 0.6f, 0.8f);
    const float weight = c.op == GL_ACCUM ? 0.5f : 1.0f;  // an accumulation adds half to half loaded
    gl()->Accum(gc, GL_LOAD, weight);
    gl()->PixelTransferf(gc, c.parameter, c.value);
    gl()->Accum(gc, c.op, weight);
    gl()->PixelTransferf(gc, c.parameter, c.reset);
    clearTo(0, 0, 0, 0);
    gl()->Accum(gc, GL_RETURN, 1.0f);
    EXPECT_EQ(pixel(10, 10), (std::array<GLubyte, 4>{51, 102, 153, 204}));
  }
  EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
}

// The return writes as OpenGL 1.1 says: of the per-fragment operations only
// the scissor test (and the colour mask) apply; the stencil test, the logic
// op, blending and the depth test, all on here, change nothing.
TEST_F(Accum, ReturnTakesNoStencilTestLogicOpBlendOrDepthTest) {
  ASSERT_TRUE(gc->modes.stencilPresent);
  clearTo(1, 0, 1, 1);
  gl()->Accum(gc, GL_LOAD, 1.0f);
  clearTo(0, 0, 0, 0);
  gl()->Enable(gc, GL_STENCIL_TEST);
  gl()->StencilFunc(gc, GL_NEVER, 0, 0xF);
  gl()->Enable(gc, GL_COLOR_LOGIC_OP);
  gl()->LogicOp(gc, GL_CLEAR);
  gl()->Enable(gc, GL_BLEND);
  gl()->BlendFunc(gc, GL_ZERO, GL_ONE);
  gl()->Enable(gc, GL_DEPTH_TEST);
  gl()->DepthFunc(gc, GL_NEVER);
  gl()->Accum(gc, GL_RETURN, 1.0f);
  for (GLenum cap : {GLenum(GL_STENCIL_TEST), GLenum(GL_COLOR_LOGIC_OP), GLenum(GL_BLEND), GLenum(GL_DEPTH_TEST)})
    gl()->Disable(gc, cap);
  EXPECT_EQ(pixel(10, 10), (std::array<GLubyte, 4>{255, 0, 255, 255}));
  EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
}

// Weights that sum to 1, accumulated from a red window and from a white one,
// return the full value exactly: no pass wraps and rounding does not pile up.
// Black components stay 0.
TEST_F(Accum, WeightsSummingToOneReturnTheFullValue) {
  struct Case {
    const char* name;
    std::vector<float> weights;
  } cases[] = {
      {"2 x 0.5", {0.5f, 0.5f}},
      {"8 x 0.125", std::vector<float>(8, 0.125f)},
      {"3 x 1/3", std::vector<float>(3, 1.0f / 3.0f)},
      {"10 x 0.1", std::vector<float>(10, 0.1f)},
      {"16 x 1/16", std::vector<float>(16, 1.0f / 16.0f)},
      {"0.75 + 0.25", {0.75f, 0.25f}},
      {"0.6 + 0.3 + 0.1", {0.6f, 0.3f, 0.1f}},
  };
  for (const Case& c : cases)
    for (bool white : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (white ? " of white" : " of red"));
      gl()->Clear(gc, GL_ACCUM_BUFFER_BIT);
      clearTo(1, white ? 1.0f : 0.0f, white ? 1.0f : 0.0f, 1);
      for (float w : c.weights) gl()->Accum(gc, GL_ACCUM, w);
      clearTo(0, 0, 0, 0);
      gl()->Accum(gc, GL_RETURN, 1.0f);
      const GLubyte o = white ? 255 : 0;
      EXPECT_EQ(pixel(10, 10), (std::array<GLubyte, 4>{255, o, o, 255}));
      EXPECT_EQ(pixel(199, 99), (std::array<GLubyte, 4>{255, o, o, 255}));
    }
  // GL_MULT by 1 and GL_ADD of one step stay exact at the top of the range.
  clearTo(1, 0, 0, 1);
  gl()->Accum(gc, GL_LOAD, 1.0f);
  gl()->Accum(gc, GL_MULT, 1.0f);
  EXPECT_EQ(at(3, 3)[0], 32767);
  gl()->Accum(gc, GL_ADD, -1.0f / 32767.0f);
  EXPECT_EQ(at(3, 3)[0], 32766);
  EXPECT_EQ(at(3, 3)[1], -1);  // black green, one step below 0
  gl()->Accum(gc, GL_ADD, 1.0f / 32767.0f);
  EXPECT_EQ(at(3, 3)[0], 32767);
  EXPECT_EQ(at(3, 3)[1], 0);
  EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
}

// A NaN value changes nothing; infinite values saturate, and a zero
// component times infinity stays 0. No conversion of these is undefined.
TEST_F(Accum, NonFiniteValues) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  clearTo(1, 0, 0.5f, 1);  // red full, green 0, blue half
  gl()->Accum(gc, GL_LOAD, 0.5f);
  const std::array<int16_t, 4> loaded{at(7, 7)[0], at(7, 7)[1], at(7, 7)[2], at(7, 7)[3]};
  const std::array<GLubyte, 4> window = pixel(7, 7);
  ASSERT_EQ(loaded[0], 16384);
  for (GLenum op : {GLenum(GL_ACCUM), GLenum(GL_LOAD), GLenum(GL_MULT), GLenum(GL_ADD), GLenum(GL_RETURN)}) {
    gl()->Accum(gc, op, nan);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(at(7, 7)[k], loaded[k]) << op << " " << k;
  }
  EXPECT_EQ(pixel(7, 7), window);  // GL_RETURN with NaN drew nothing
  struct Case {
    GLenum op;
    float value;
    std::array<int16_t, 4> after;  // from the loaded (16384, 0, about 8192, 16384)
  } cases[] = {
      {GL_MULT, inf, {32767, 0, 32767, 32767}},
      {GL_MULT, -inf, {-32767, 0, -32767, -32767}},
      {GL_ADD, inf, {32767, 32767, 32767, 32767}},
      {GL_ADD, -inf, {-32767, -32767, -32767, -32767}},
      {GL_ACCUM, inf, {32767, 0, 32767, 32767}},
      {GL_ACCUM, -inf, {-32767, 0, -32767, -32767}},
      {GL_LOAD, inf, {32767, 0, 32767, 32767}},
      {GL_MULT, 1e30f, {32767, 0, 32767, 32767}},
  };
  for (const Case& c : cases) {
    gl()->Accum(gc, GL_LOAD, 0.5f);
    gl()->Accum(gc, c.op, c.value);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(at(7, 7)[k], c.after[k]) << c.op << " " << c.value << " " << k;
  }
  // Returned with an infinite value: full where the buffer holds anything
  // positive, 0 elsewhere.
  gl()->Accum(gc, GL_LOAD, 0.5f);
  gl()->Accum(gc, GL_RETURN, inf);
  EXPECT_EQ(pixel(7, 7), (std::array<GLubyte, 4>{255, 0, 255, 255}));
  EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
}

// A resize whose allocation fails keeps no storage and leaks the old block
// nowhere; the next operation tries again.
TEST_F(Accum, AFailedResizeFreesTheOldStorage) {
  clearTo(1, 1, 1, 1);
  gl()->Accum(gc, GL_LOAD, 1.0f);
  ASSERT_NE(gc->accum.base, nullptr);
  const unsigned live = NtTestLiveBlocks();
  MoveWindow(hwnd, 10, 20, 300, 200, TRUE);
  NtTestFailAllocation(1);
  gl()->Accum(gc, GL_LOAD, 1.0f);
  NtTestFailAllocation(0);
  EXPECT_EQ(gc->accum.base, nullptr);
  EXPECT_EQ(gc->accum.allocatedSize, 0u);
  EXPECT_EQ(error(), static_cast<GLenum>(GL_OUT_OF_MEMORY));
  EXPECT_EQ(NtTestLiveBlocks(), live - 1);
  gl()->Accum(gc, GL_MULT, 0.5f);  // nothing to work on
  gl()->Accum(gc, GL_RETURN, 1.0f);
  clearTo(1, 1, 1, 1);
  gl()->Accum(gc, GL_LOAD, 1.0f);
  ASSERT_NE(gc->accum.base, nullptr);
  EXPECT_EQ(at(299, 199)[0], 32767);
  EXPECT_EQ(NtTestLiveBlocks(), live);
}

// The row buffer of a load or an accumulation is the command's own: when it
// cannot be had, the command records GL_OUT_OF_MEMORY and leaves the buffer.
TEST_F(Accum, ARowBufferThatCannotBeHadChangesNothing) {
  clearTo(1, 1, 1, 1);
  gl()->Accum(gc, GL_LOAD, 0.5f);
  ASSERT_NE(gc->accum.base, nullptr);
  clearTo(0, 0, 0, 0);
  const unsigned live = NtTestLiveBlocks();
  for (GLenum op : {GLenum(GL_LOAD), GLenum(GL_ACCUM)}) {
    NtTestFailAllocation(1);
    gl()->Accum(gc, op, 1.0f);
    NtTestFailAllocation(0);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_OUT_OF_MEMORY)) << op;
    EXPECT_EQ(at(3, 3)[0], 16384) << op;  // 0.5 of full scale, rounded
    EXPECT_EQ(NtTestLiveBlocks(), live) << op;
  }
  gl()->Accum(gc, GL_LOAD, 1.0f);  // with room again
  EXPECT_EQ(at(3, 3)[0], 0);
  EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(Accum, OnlyTheScissorBoxIsTouched) {
  clearTo(1, 1, 1, 1);
  gl()->Accum(gc, GL_LOAD, 1.0f);
  gl()->Scissor(gc, 20, 10, 30, 40);
  gl()->Enable(gc, GL_SCISSOR_TEST);
  gl()->Accum(gc, GL_MULT, 0.0f);
  EXPECT_EQ(at(20, 10)[0], 0);
  EXPECT_EQ(at(49, 49)[0], 0);
  EXPECT_EQ(at(50, 49)[0], 32767);
  EXPECT_EQ(at(19, 10)[0], 32767);
  EXPECT_EQ(at(20, 50)[0], 32767);
  gl()->ClearAccum(gc, 0.25f, 0, 0, 0);
  gl()->Clear(gc, GL_ACCUM_BUFFER_BIT);
  EXPECT_EQ(at(25, 15)[0], 8191);
  EXPECT_EQ(at(60, 60)[0], 32767);
}

// A 2,560-wide window on a screen of the two-chip board's widest mode: wider
// than the load's row buffer. Only the scissor box changes; the rows reach
// the window's right edge.
class WideAccum : public Accum {
 protected:
  static constexpr int kWidth = 2560, kHeight = 24;
  void SetUp() override {
    DispTestSetScreenSize(kWidth, 1024);
    Accum::SetUp();
    MoveWindow(hwnd, 0, 0, kWidth, kHeight, TRUE);
    gl()->Viewport(gc, 0, 0, kWidth, kHeight);
  }
  void TearDown() override {
    Accum::TearDown();
    DispTestSetScreenSize(1280, 1024);
  }
};

TEST_F(WideAccum, OperationsOnRowsWiderThanTheRowBuffer) {
  clearTo(1, 1, 1, 1);
  gl()->Accum(gc, GL_LOAD, 1.0f);
  ASSERT_NE(gc->accum.base, nullptr);
  ASSERT_EQ(gc->accum.width, kWidth);
  for (int x : {0, 2047, 2048, kWidth - 1}) EXPECT_EQ(at(x, kHeight - 1)[0], 32767) << x;
  // A box across the row buffer's end, up to the window's right edge.
  const int bx = 2000, by = 4, bw = kWidth - bx, bh = 10;
  gl()->Scissor(gc, bx, by, bw, bh);
  gl()->Enable(gc, GL_SCISSOR_TEST);
  struct Step {
    GLenum op;
    float value;
    int16_t inside;  // every component of the box afterwards
  } steps[] = {
      {GL_MULT, 0.5f, 16384},            // 16383.5, ties to even
      {GL_MULT, 1.0f, 16384},            // the identity
      {GL_ADD, 1.0f / 32767.0f, 16385},  // adds one
      {GL_ADD, -1.0f / 32767.0f, 16384},
      {GL_ACCUM, 0.25f, 16384 + 8192},   // the window's white added, read in chunks
      {GL_LOAD, 0.0f, 0},
      {GL_LOAD, 1.0f, 32767},            // white again, from the window
      {GL_MULT, -0.0f, 0},
      {GL_LOAD, 1.0f, 32767},
  };
  for (const Step& s : steps) {
    gl()->Accum(gc, s.op, s.value);
    for (int x = 0; x < kWidth; ++x)
      for (int y : {by - 1, by, by + bh - 1, by + bh}) {
        const bool in = x >= bx && y >= by && y < by + bh;
        for (int k = 0; k < 4; ++k)
          ASSERT_EQ(at(x, y)[k], in ? s.inside : 32767) << s.op << " " << s.value << " at " << x << ", " << y;
      }
  }
  // White returned: 255 inside the box; the window outside keeps its black.
  gl()->Disable(gc, GL_SCISSOR_TEST);
  clearTo(0, 0, 0, 0);
  gl()->Enable(gc, GL_SCISSOR_TEST);
  gl()->Accum(gc, GL_RETURN, 1.0f);
  for (int x : {0, bx - 1, bx, 2047, 2048, kWidth - 1})
    for (int y : {by - 1, by, by + bh - 1, by + bh}) {
      const bool in = x >= bx && y >= by && y < by + bh;
      const GLubyte v = in ? 255 : 0;
      EXPECT_EQ(pixel(x, y), (std::array<GLubyte, 4>{v, v, v, v})) << x << ", " << y;
    }
  EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
}
}  // namespace
