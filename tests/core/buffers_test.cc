// The buffer records of a context: what creation makes of them in each
// drawable mode, the clear values both colour records take, the shared resize
// (sizes, alignment, growth, failure), and the store procedure pick chooses.
#include <vector>
#include "context_fixture.h"
#include "nt_test.h"
#include "oglnt/core/accum.h"
#include "oglnt/core/pixrect.h"
#include "oglnt/image/pixdraw.h"

namespace {
class Buffers : public CurrentContext {
 protected:
  const GlDispatchTable* gl(GlContext* g) { return g->dispatch.GlCurrentTable; }
  // A context on a window of its own with the given pixel format, current.
  GlContext* open(int format) {
    HWND w = CreateWindowExA(0, "", "", 0, 10, 20, 64, 32, nullptr, nullptr, nullptr, nullptr);
    HDC dc = GetDC(w);
    EXPECT_TRUE(SetPixelFormat(dc, format, nullptr));
    auto* g = reinterpret_cast<GlContext*>(DrvCreateLayerContext(dc, 0));
    if (g) { EXPECT_NE(DrvSetContext(dc, reinterpret_cast<HGLRC>(g), nullptr), nullptr); }
    windows.push_back({w, dc});
    return g;
  }
  void close(GlContext* g) {
    ASSERT_NE(DrvSetContext(hdc, reinterpret_cast<HGLRC>(gc), nullptr), nullptr);
    DrvDeleteContext(reinterpret_cast<HGLRC>(g));
  }
  void TearDown() override {
    for (auto [w, dc] : windows) ReleaseDC(w, dc), DestroyWindow(w);
    CurrentContext::TearDown();
  }
  std::vector<std::pair<HWND, HDC>> windows;
};

// Formats: 1 double-buffered RGBA with depth, stencil and accumulation; 3
// single-buffered RGBA with depth and stencil; 4 double-buffered RGBA colour
// only; the colour-index ones, double-buffered with depth and single-buffered
// with nothing else.
TEST_F(Buffers, ANewContextsRecordsFollowItsDrawable) {
  struct Case {
    int format;
    bool rgba, db, depth, stencil, accum;
  } cases[] = {
      {1, true, true, true, true, true},   {3, true, false, true, true, false}, {4, true, true, false, false, false},
      {kFormatIndex, false, true, true, false, false}, {kFormatIndexSingle, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    GlContext* g = open(c.format);
    ASSERT_NE(g, nullptr);
    GlBufferRecords& r = g->buffers;
    std::vector<GlColorBufferRec*> colour{&r.front};
    if (c.db) colour.push_back(&r.back);
    for (GlColorBufferRec* cb : colour) {
      EXPECT_EQ(cb->kind, c.rgba ? GL_BUFFER_RGBA_COLOR : GL_BUFFER_INDEX_COLOR);
      EXPECT_EQ(cb->elementSize, c.rgba ? 4u : 1u);
      EXPECT_EQ(cb->context, g);
      EXPECT_EQ(cb->mask[0], 255u);  // eight bits: the red mask, or the index mask
      EXPECT_EQ(cb->mask[1], c.rgba ? 255u : 0u);
      EXPECT_EQ(cb->mask[2], c.rgba ? 255u : 0u);
      const float scale[4] = {255.0f, c.rgba ? 255.0f : 1.0f, c.rgba ? 255.0f : 1.0f, c.rgba ? 255.0f : 1.0f};
      for (int k = 0; k < 4; ++k) EXPECT_EQ(cb->scale[k], scale[k]) << k;
      EXPECT_EQ(cb->sourceWriteMask, c.rgba ? 0u : 255u);  // the index writemask AND the index mask
      EXPECT_EQ(cb->store, c.rgba ? _ql_StoreRGBTS : _ql_Store8);
      EXPECT_EQ(cb->readSpan, _ql_readSpan);
      ASSERT_NE(cb->pick, nullptr);
      ASSERT_NE(cb->resize, nullptr);
      cb->nop0(), cb->nop1(g, cb), cb->nop2(g, cb), cb->nop3(g, cb);  // callable, do nothing
      EXPECT_EQ(cb->base, nullptr);  // storage comes with software drawing only
    }
    for (int k = 0; k < 4; ++k) EXPECT_EQ(r.front.reciprocal[k], 1.0f / r.front.scale[k]) << k;
    if (!c.db) { EXPECT_EQ(r.back.kind | r.back.elementSize, 0u); }
    GlColorBufferRec* drawn = c.db ? &r.back : &r.front;
    EXPECT_EQ(g->head.drawBuffer, drawn);
    EXPECT_EQ(g->head.readBuffer, drawn);
    EXPECT_EQ(g->head.storeProc, drawn->store);
    EXPECT_EQ(r.depth.kind, c.depth ? GL_BUFFER_DEPTH : 0u);
    EXPECT_EQ(r.depth.elementSize, c.depth ? 3u : 0u);
    EXPECT_EQ(r.depth.depthMax, c.depth ? 0xFFFFFFu : 0u);
    if (c.depth) {
      for (auto test : r.depth.test) EXPECT_EQ(test(&r.depth, 1, 2, 3), GL_TRUE);
      EXPECT_EQ(r.depth.fetch(&r.depth, 1, 2), 0u);
      EXPECT_EQ(r.depth.base, nullptr);
    }
    EXPECT_EQ(r.stencil.kind, c.stencil ? GL_BUFFER_STENCIL : 0u);
    EXPECT_EQ(r.stencil.elementSize, c.stencil ? 1u : 0u);
    if (c.stencil) {
      // Sized to the drawable, zero-filled and handed to the fragment code.
      EXPECT_EQ(r.stencil.width, 64);
      EXPECT_EQ(r.stencil.height, 32);
      EXPECT_EQ(r.stencil.allocatedSize, 64u * 32u);
      ASSERT_NE(r.stencil.base, nullptr);
      EXPECT_EQ(g->sr.stencilBuffer, r.stencil.base);
      const auto* s = static_cast<const uint8_t*>(r.stencil.base);
      EXPECT_EQ(std::vector<uint8_t>(s, s + 64 * 32), std::vector<uint8_t>(64 * 32, 0));
      EXPECT_EQ(r.stencil.fetch(&r.stencil, 0, 0), 0u);
    } else {
      EXPECT_EQ(r.stencil.base, nullptr);
      EXPECT_EQ(g->sr.stencilBuffer, nullptr);
    }
    EXPECT_EQ(g->accum.kind, c.accum ? GL_BUFFER_ACCUM : 0u);
    EXPECT_EQ(g->accum.elementSize, c.accum ? 8u : 0u);
    if (c.accum) {
      for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(g->accum.scale[k], 32767.0f / 255.0f) << k;
        EXPECT_EQ(g->accum.reciprocal[k], 1.0f / g->accum.scale[k]) << k;
      }
    }
    close(g);
  }
}

// glClearColor reaches both colour records in RGBA mode, glClearIndex in
// colour-index mode; the other command leaves them; glPopAttrib sets them
// again from the restored values.
TEST_F(Buffers, ClearValuesReachBothColourRecords) {
  for (int format : {1, kFormatIndex}) {
    SCOPED_TRACE(format);
    GlContext* g = open(format);
    ASSERT_NE(g, nullptr);
    const GlDispatchTable* t = gl(g);
    const bool rgba = format == 1;
    GlBufferRecords& r = g->buffers;
    auto clears = [&](const float (&want)[4]) {
      for (GlColorBufferRec* cb : {&r.front, &r.back})
        for (int k = 0; k < 4; ++k) EXPECT_EQ(cb->clear[k], want[k]) << (cb == &r.front ? "front " : "back ") << k;
    };
    t->ClearColor(g, 0.5f, 2.0f, 0.25f, -1.0f);
    t->ClearIndex(g, 5.5f);
    if (rgba) {
      clears({127.5f, 255.0f, 63.75f, 0.0f});
      EXPECT_EQ(g->sr.sfb.clearColor, 0x007FFF3Fu);  // the software clear takes the front record's values
    } else {
      clears({5.5f, 0, 0, 0});
    }
    t->PushAttrib(g, GL_COLOR_BUFFER_BIT);
    t->ClearColor(g, 1, 1, 1, 1);
    t->ClearIndex(g, 9.0f);
    t->PopAttrib(g);
    if (rgba) clears({127.5f, 255.0f, 63.75f, 0.0f});
    else clears({5.5f, 0, 0, 0});
    EXPECT_EQ(t->GetError(g), static_cast<GLenum>(GL_NO_ERROR));
    close(g);
  }
}

// needed = (width x height + 1) x element size - 1; the base is aligned to
// the element size and the elements fit behind it; the storage only grows.
TEST_F(Buffers, ResizeSizesAlignsAndOnlyGrows) {
  const unsigned live = NtTestLiveBlocks();
  for (uint32_t e : {1u, 3u, 4u, 8u}) {
    SCOPED_TRACE(e);
    GlBufferRec b{};
    b.context = gc, b.elementSize = e;
    struct Step {
      int32_t w, h;
      uint32_t allocated;
    } steps[] = {
        {0, 5, 0},
        {3, 1, (3 + 1) * e - 1},
        {17, 9, (17 * 9 + 1) * e - 1},
        {4, 4, (17 * 9 + 1) * e - 1},  // smaller: kept
        {-2, 7, (17 * 9 + 1) * e - 1},
        {200, 100, (200 * 100 + 1) * e - 1},
    };
    void* last = nullptr;
    uint32_t lastAllocated = 0;
    for (const Step& s : steps) {
      __glResizeBuffer(gc, &b, s.w, s.h);
      EXPECT_EQ(b.width, s.w);
      EXPECT_EQ(b.height, s.h);
      EXPECT_EQ(b.allocatedSize, s.allocated) << s.w << " x " << s.h;
      if (!s.allocated) {
        EXPECT_EQ(b.base, nullptr);
        continue;
      }
      const auto base = reinterpret_cast<uintptr_t>(b.base), block = reinterpret_cast<uintptr_t>(b.allocation);
      EXPECT_EQ(base % e, 0u);
      EXPECT_GE(base, block);
      if (s.allocated == lastAllocated) { EXPECT_EQ(b.base, last) << s.w << " x " << s.h; }
      if (s.w > 0 && s.h > 0) {
        EXPECT_LE(base + uint64_t(s.w) * s.h * e, block + b.allocatedSize);
        std::memset(b.base, 0x5A, size_t(s.w) * size_t(s.h) * e);  // asan: inside the block
      }
      last = b.base, lastAllocated = b.allocatedSize;
    }
    __glFreeBuffer(gc, &b);
    EXPECT_EQ(b.base, nullptr);
    EXPECT_EQ(b.allocatedSize, 0u);
  }
  EXPECT_EQ(NtTestLiveBlocks(), live);
}

// A failed growth gives the old block back and leaves no storage; the next
// resize tries again. The accumulation record resizes through the same code.
TEST_F(Buffers, AFailedResizeFreesTheOldBlock) {
  const unsigned live = NtTestLiveBlocks();
  GlStencilBufferRec s{};
  __glInitStencil8(gc, &s);
  GlAccumBufferRec a{};
  __glInitAccum64(gc, &a);
  for (GlBufferRec* b : {static_cast<GlBufferRec*>(&s), static_cast<GlBufferRec*>(&a)}) {
    SCOPED_TRACE(b->kind);
    __glResizeBuffer(gc, b, 16, 8);
    ASSERT_NE(b->base, nullptr);
    EXPECT_EQ(NtTestLiveBlocks(), live + 1);
    NtTestFailAllocation(1);
    if (b == &a) __glResizeAccum(gc, &a, 64, 32);
    else __glResizeBuffer(gc, b, 64, 32);
    NtTestFailAllocation(0);
    EXPECT_EQ(b->base, nullptr);
    EXPECT_EQ(b->allocation, nullptr);
    EXPECT_EQ(b->allocatedSize, 0u);
    EXPECT_EQ(b->width, 64);
    EXPECT_EQ(gl(gc)->GetError(gc), static_cast<GLenum>(GL_OUT_OF_MEMORY));
    EXPECT_EQ(NtTestLiveBlocks(), live);
    __glResizeBuffer(gc, b, 64, 32);
    ASSERT_NE(b->base, nullptr);
    EXPECT_EQ(b->allocatedSize, (64u * 32u + 1) * b->elementSize - 1);
    __glFreeBuffer(gc, b);
  }
  EXPECT_EQ(NtTestLiveBlocks(), live);
}

// Pick chooses the store procedure by mode, the source write mask from the
// index writemask, and the context takes the draw record's procedure.
TEST_F(Buffers, PickChoosesTheStoreProcedureByMode) {
  for (int format : {1, kFormatIndex}) {
    SCOPED_TRACE(format);
    GlContext* g = open(format);
    ASSERT_NE(g, nullptr);
    const bool rgba = format == 1;
    GlColorBufferRec& f = g->buffers.front;
    f.store = nullptr, g->head.storeProc = nullptr;
    g->fe.mirror.colorBuffer.indexWritemask = 0x1F3;
    gl(g)->AlphaFunc(g, GL_LESS, 0.5f);  // a setter that runs the pick procedures
    EXPECT_EQ(f.store, rgba ? _ql_StoreRGBTS : _ql_Store8);
    EXPECT_EQ(g->head.storeProc, rgba ? _ql_StoreRGBTS : _ql_Store8);
    EXPECT_EQ(f.sourceWriteMask, 0xF3u);
    close(g);
  }
}

// The draw record follows glDrawBuffer on a double-buffered drawable, and a
// single-buffered one always draws to the front; glPopAttrib restores it.
TEST_F(Buffers, TheDrawRecordFollowsTheDrawBuffer) {
  const GlDispatchTable* t = gl(gc);
  GlBufferRecords& r = gc->buffers;
  ASSERT_TRUE(gc->modes.doubleBuffered);
  struct Case {
    GLenum mode;
    GlColorBufferRec* want;
  } cases[] = {
      {GL_FRONT, &r.front},      {GL_BACK, &r.back},       {GL_FRONT_LEFT, &r.front}, {GL_BACK_RIGHT, &r.back},
      {GL_FRONT_AND_BACK, &r.back}, {GL_FRONT_RIGHT, &r.front}, {GL_NONE, &r.front},  {GL_BACK_LEFT, &r.back},
      {GL_LEFT, &r.back},        {0x1234, &r.back},
  };
  for (const Case& c : cases) {
    t->DrawBuffer(gc, c.mode);
    EXPECT_EQ(gc->head.drawBuffer, c.want) << c.mode;
    EXPECT_EQ(gc->head.storeProc, _ql_StoreRGBTS) << c.mode;
  }
  t->DrawBuffer(gc, GL_BACK);
  t->PushAttrib(gc, GL_COLOR_BUFFER_BIT);
  t->DrawBuffer(gc, GL_FRONT);
  EXPECT_EQ(gc->head.drawBuffer, &r.front);
  t->PopAttrib(gc);
  EXPECT_EQ(gc->head.drawBuffer, &r.back);
  t->GetError(gc);
  GlContext* single = open(3);
  ASSERT_NE(single, nullptr);
  for (GLenum mode : {GL_BACK, GL_BACK_LEFT, GL_FRONT_AND_BACK, GL_RIGHT}) {
    gl(single)->DrawBuffer(single, mode);
    EXPECT_EQ(single->head.drawBuffer, &single->buffers.front) << mode;
  }
  close(single);
}
}  // namespace

namespace {
// glAccum's five operations and glClear's accumulation part go through the
// accumulation record's procedures; a window change resizes it.
std::vector<std::pair<int, float>> accumCalls;
template <int N>
void recordOp(GlAccumBufferRec*, float v) { accumCalls.push_back({N, v}); }
void recordClear(GlAccumBufferRec*) { accumCalls.push_back({-1, 0.0f}); }

TEST_F(Buffers, TheAccumulationRecordsProceduresServeGlAccumAndGlClear) {
  GlAccumBufferRec& a = gc->accum;
  ASSERT_TRUE(gc->modes.accumPresent);
  EXPECT_EQ(a.resize, __glResizeAccum);
  EXPECT_EQ(a.ret, accumReturn);
  a.pick(gc, &a), a.nop(gc, &a);  // do nothing
  a.accumulate = recordOp<0>, a.load = recordOp<1>, a.ret = recordOp<2>, a.multiply = recordOp<3>, a.add = recordOp<4>;
  a.clear = recordClear;
  accumCalls.clear();
  const GlDispatchTable* t = gl(gc);
  for (GLenum op : {GL_ACCUM, GL_LOAD, GL_RETURN, GL_MULT, GL_ADD}) t->Accum(gc, op, 0.25f * (op - GL_ACCUM));
  t->Clear(gc, GL_ACCUM_BUFFER_BIT);
  t->Clear(gc, GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(accumCalls, (std::vector<std::pair<int, float>>{{0, 0.0f}, {1, 0.25f}, {2, 0.5f}, {3, 0.75f}, {4, 1.0f},
                                                            {-1, 0.0f}}));
  __glInitAccum64(gc, &a);
  zanGCresizeAccumTS(gc, 40, 30);
  EXPECT_EQ(a.width, 40);
  EXPECT_EQ(a.outerWidth, 40);
  EXPECT_EQ(a.allocatedSize, (40u * 30u + 1) * 8 - 1);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a.base) % 8, 0u);
}
}  // namespace
