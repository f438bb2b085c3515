// The accumulation buffer: its errors in order, load, accumulate, multiply
// and add on the exact 32767 scale, the scissor box as the region, and the
// return to the window.
#include <array>
#include <vector>
#include "context_fixture.h"
#include "nt_test.h"
#include "oglnt/core/pixrect.h"

namespace {
class Accum : public CurrentContext {
 protected:
  const GlDispatchTable* gl() { return gc->dispatch.GlCurrentTable; }
  GLenum error() { return gl()->GetError(gc); }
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
  for (int format : {2, 6}) {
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
  gl()->Accum(gc, GL_ACCUM, 0.5f);  // sums wrap in 16 bits
  EXPECT_EQ(at(199, 99)[0], static_cast<int16_t>(16385 + 8192 + 16384));
  gl()->Accum(gc, GL_MULT, 0.0f);
  EXPECT_EQ(at(199, 99)[0], 0);
  // White loaded and returned gives white again.
  gl()->Accum(gc, GL_LOAD, 1.0f);
  clearTo(0, 0, 0, 0);
  gl()->Accum(gc, GL_RETURN, 1.0f);
  EXPECT_EQ(pixel(10, 10), (std::array<GLubyte, 4>{255, 255, 255, 255}));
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
