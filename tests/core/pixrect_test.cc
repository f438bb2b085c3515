// The rectangle transfers: a read takes exactly the part of its rectangle on
// the screen, at every edge and corner, and the display driver refuses one
// that is not on it; the store-pixel procedure's bounds; a stencil write of
// negative height sends nothing, a colour write of negative height goes down.
#include <functional>
#include <vector>
#include "context_fixture.h"
#include "oglnt/core/drv.h"
#include "oglnt/core/pixrect.h"
#include "oglnt/glescape.h"
#include "oglnt/urp/urpdma.h"

namespace {
class PixRect : public CurrentContext {
 protected:
  // The pixel a colour write left, in whichever colour plane it went to.
  static uint32_t colour(int x, int y) { return BoardTestPixel(BOARD_PLANE_FRONT, x, y) | BoardTestPixel(BOARD_PLANE_BACK, x, y); }
  static uint32_t pattern(int64_t x, int64_t y) { return static_cast<uint32_t>(0x10000000 + (y << 12) + x); }
  // Sub-commands of the requests sent while f runs.
  static std::vector<DWORD> sent(const std::function<void()>& f) {
    DispTestRecord(TRUE);
    f();
    std::vector<DWORD> subs;
    for (const DispRequest& r : DispTestTakeRequests())
      if (r.subCommand != OGLCMD_FLUSH_DMA) subs.push_back(r.subCommand);
    DispTestRecord(FALSE);
    return subs;
  }
};

TEST_F(PixRect, ReadsTakeThePartOnTheScreenAtEveryEdge) {
  urpftsFlushPingPongBuffers(gc);  // the pipeline takes the screen size
  LONG SW, SH;
  DispGetScreenSize(&SW, &SH);
  ASSERT_EQ(gc->urp.xform.screenWidth, static_cast<float>(SW));
  struct Case {
    const char* name;
    int x, y, w, h;  // y: the screen row of the first row; the others above it
  } cases[] = {
      {"inside", 10, 20, 4, 3},
      {"left edge", -2, 20, 5, 3},
      {"right edge", SW - 3, 20, 5, 3},
      {"top edge", 7, 1, 3, 4},
      {"bottom edge: the first two rows skipped", 7, SH + 1, 3, 5},
      {"left and right edges", -3, 30, SW + 7, 2},
      {"all four edges", -1, SH, SW + 2, SH + 2},
      {"top-left corner", -2, 1, 4, 4},
      {"bottom-right corner", SW - 2, SH + 1, 4, 4},
      {"left of the screen", -5, 20, 5, 3},
      {"right of the screen", SW, 20, 5, 3},
      {"above the screen", 7, -1, 3, 3},
      {"below the screen", 7, SH + 3, 3, 4},
      {"no width", 7, 20, 0, 3},
  };
  constexpr uint32_t kKept = 0xDEADBEEF;
  for (const Case& c : cases) {
    auto onScreen = [&](int64_t x, int64_t y) { return x >= 0 && x < SW && y >= 0 && y < SH; };
    for (int64_t r = 0; r < c.h; ++r)
      for (int64_t i = 0; i < c.w; ++i)
        if (onScreen(c.x + i, c.y - r)) BoardWritePixel(BOARD_PLANE_FRONT, c.x + i, c.y - r, pattern(c.x + i, c.y - r));
    std::vector<uint32_t> got(static_cast<size_t>(c.w) * c.h, kKept);
    DispTestClearRefusal();
    zanfOglReadRect(gc, c.x, c.y, c.w, c.h, BOARD_PLANE_FRONT, got.data());
    EXPECT_EQ(DispTestLastRefusal(), "") << c.name;
    int wrong = 0;
    for (int64_t r = 0; r < c.h; ++r)
      for (int64_t i = 0; i < c.w; ++i) {
        const uint32_t want = onScreen(c.x + i, c.y - r) ? pattern(c.x + i, c.y - r) : kKept;
        if (got[r * c.w + i] != want && ++wrong <= 3)
          ADD_FAILURE() << c.name << ": row " << r << " column " << i << " " << std::hex << got[r * c.w + i];
      }
  }
}

// Rectangles the display driver refuses: a read not wholly on the screen, a
// write wholly off it. A write that reaches the screen is clipped to it.
TEST_F(PixRect, TheDisplayDriverRefusesRectanglesOffTheScreen) {
  gc->dispatch.GlCurrentTable->Clear(gc, GL_COLOR_BUFFER_BIT);  // the board state for writes
  urpftsFlushPingPongBuffers(gc);
  LONG SW, SH;
  DispGetScreenSize(&SW, &SH);
  const GlWord hw = GlPtrWord(gc->board.kernelHw);
  std::vector<uint32_t> buffer(64, 0x70000077);  // a colour, and stencil 7 in bits 28-31
  const GlWord pixels = GlPtrWord(buffer.data());
  struct Case {
    const char* name;
    GlSubCommand sub;
    LONG x, y, w, h;  // y: the bottom-most row (the top row for the inverted write)
    bool accepted;
  } cases[] = {
      {"read inside", OGLCMD_READ_RECT, 0, SH - 1, 4, 4, true},
      {"read across the left edge", OGLCMD_READ_RECT, -1, 10, 4, 4, false},
      {"read across the right edge", OGLCMD_READ_RECT, SW - 3, 10, 4, 4, false},
      {"read across the top edge", OGLCMD_READ_RECT, 0, 2, 4, 4, false},
      {"read across the bottom edge", OGLCMD_READ_RECT, 0, SH, 4, 4, false},
      {"write across the left edge", OGLCMD_WRITE_RECT, -2, 10, 4, 4, true},
      {"write across the bottom edge", OGLCMD_WRITE_RECT, 0, SH + 2, 4, 4, true},
      {"write left of the screen", OGLCMD_WRITE_RECT, -4, 10, 4, 4, false},
      {"write below the screen", OGLCMD_WRITE_RECT, 0, SH + 3, 4, 4, false},
      {"write above the screen", OGLCMD_WRITE_RECT, 0, -1, 4, 4, false},
      {"inverted write right of the screen", OGLCMD_WRITE_RECT_INVERTED, SW, 10, 4, 4, false},
      {"inverted write below the screen", OGLCMD_WRITE_RECT_INVERTED, 0, SH, 4, 4, false},
      {"inverted write across the top edge", OGLCMD_WRITE_RECT_INVERTED, 0, -3, 4, 4, true},
      {"stencil write right of the screen", OGLCMD_WRITE_STENCIL_RECT, SW, 10, 4, 4, false},
      {"stencil write across the right edge", OGLCMD_WRITE_STENCIL_RECT, SW - 1, 10, 4, 4, true},
  };
  for (const Case& c : cases) {
    int result = 0;
    std::vector<uint32_t> reply(16);
    if (c.sub == OGLCMD_READ_RECT) {
      GlReadRectIn r{GlHeader(c.sub), c.x, c.y, c.w, c.h, hw, BOARD_PLANE_FRONT};
      result = GlSendCommand(hdc, &r, sizeof r, reply.data(), static_cast<int>(reply.size() * 4));
    } else if (c.sub == OGLCMD_WRITE_RECT) {
      GlWriteRectIn r{GlHeader(c.sub), c.x, c.y, c.w, c.h, gc->board.kernelHw->w[GLSHW_MAIN_LOC], hw, pixels};
      result = GlSendCommand(hdc, &r, sizeof r, nullptr, 0);
    } else if (c.sub == OGLCMD_WRITE_RECT_INVERTED) {
      GlWriteRectInvertedIn r{GlHeader(c.sub), c.x, c.y, c.w, c.h, static_cast<DWORD>(c.w) * 4,
                              gc->board.kernelHw->w[GLSHW_MAIN_LOC], pixels, hw};
      result = GlSendCommand(hdc, &r, sizeof r, nullptr, 0);
    } else {
      GlWriteStencilRectIn r{GlHeader(c.sub), c.x, c.y, c.w, c.h, hw, pixels};
      result = GlSendCommand(hdc, &r, sizeof r, nullptr, 0);
    }
    EXPECT_EQ(result > 0, c.accepted) << c.name << ": " << DispTestLastRefusal();
  }
  // The clipped writes drew their pixels on the screen.
  for (auto [x, y] : {std::pair{0, 10}, {3, SH - 1}, {3, 0}}) EXPECT_EQ(colour(x, y), 0x70000077u) << x << ", " << y;
  EXPECT_EQ(BoardTestPixel(BOARD_PLANE_STENCIL, SW - 1, 10), 7u);
}

// A fragment is drawn inside the clamped drawing rectangle, the upper bounds
// excluded.
TEST_F(PixRect, TheStoreProcedureTakesHalfOpenBounds) {
  gc->dispatch.GlCurrentTable->Viewport(gc, 0, 0, 200, 100);
  gc->dispatch.GlCurrentTable->Begin(gc, GL_POINTS);  // validation sets the drawing rectangle
  gc->dispatch.GlCurrentTable->End(gc);
  const float* r = gc->urp.drawRect;
  const int x0 = static_cast<int>(r[0]), x1 = static_cast<int>(r[1]), y0 = static_cast<int>(r[2]),
            y1 = static_cast<int>(r[3]);
  ASSERT_LT(x0, x1);
  ASSERT_LT(y0, y1);
  struct Case {
    int x, y;
    bool drawn;
  } cases[] = {{x0, y0, true},      {x1 - 1, y1 - 1, true}, {x1, y0, false},    {x0, y1, false},
               {x0 - 1, y0, false}, {x0, y0 - 1, false},    {x1, y1, false},    {(x0 + x1) / 2, y1 - 1, true}};
  for (const Case& c : cases) {
    BoardTestReset();
    const GlFragment f{c.x, c.y, 0.5f, 255, 0, 0, 255};
    __glStorePixel(gc, &f);
    urpftsFlushPingPongBuffers(gc);
    EXPECT_EQ(BoardTestPrimitives().size(), c.drawn ? 1u : 0u) << c.x << ", " << c.y;
  }
}

TEST_F(PixRect, NegativeHeights) {
  const uint32_t words[4] = {1, 2, 3, 4};
  EXPECT_EQ(sent([&] { _ql_StoreStencil(gc, 10, 10, 2, -2, words); }), std::vector<DWORD>{});
  EXPECT_EQ(sent([&] { _ql_StoreRGBNoZ(gc, 10, 10, 2, -2, words); }), std::vector<DWORD>{OGLCMD_WRITE_RECT_INVERTED});
  // Its first row at row 10, the second below it.
  EXPECT_EQ(colour(11, 10), 2u);
  EXPECT_EQ(colour(10, 11), 3u);
}
}  // namespace
