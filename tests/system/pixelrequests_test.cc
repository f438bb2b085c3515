// The display driver's pixel requests sent straight to it on a window with a
// bound context: what the board's planes show afterwards, and the requests it
// must refuse (bad sizes, plane or buffer codes, addresses) without a crash.
#include <gtest/gtest.h>
#include <windows.h>
#include <GL/gl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <cstring>
#include <vector>
#include "board/board_test.h"
#include "display/display_test.h"
#include "oglnt/glescape.h"
#include "window.h"

namespace {

template <class T>
T header(GlSubCommand sub, DWORD param = 1) {
  T r{};
  r.hdr = GlCmdHeader{sub, param, 0, 0};
  return r;
}

class PixelRequests : public WindowContextTest {
 protected:
  PixelRequests() : WindowContextTest(100) {}
  GlWord shared = 0;
  void SetUp() override {
    WindowContextTest::SetUp();
    if (HasFatalFailure()) return;
    DispTestRecord(TRUE);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glFlush();
    for (const DispRequest& r : DispTestTakeRequests())
      if (r.subCommand == OGLCMD_FLUSH_DMA) std::memcpy(&shared, r.in.data() + offsetof(UrpFlushDmaRequest, sharedHw), 4);
    DispTestRecord(FALSE);
    ASSERT_NE(shared, 0u);
    BoardTestReset();
  }
  template <class T>
  int send(const T& r, void* out = nullptr, int outSize = 0) {
    return ExtEscape(w.hdc, OPENGL_CMD, sizeof r, reinterpret_cast<LPCSTR>(&r), outSize, static_cast<LPSTR>(out));
  }
  GlSharedHwState* block() { return GlWordPtr<GlSharedHwState>(shared); }
};

TEST_F(PixelRequests, WriteReadAndCopyRectangles) {
  // 3 x 2, bottom row first: the bottom row lands on screen row 20.
  const uint32_t px[6] = {1, 2, 3, 4, 5, 6};
  auto wr = header<GlWriteRectIn>(OGLCMD_WRITE_RECT);
  wr.x = 10, wr.y = 20, wr.width = 3, wr.height = 2, wr.sharedHw = shared, wr.pixels = GlPtrWord(px);
  block()->w[BOARD_HW_UPDATE_LOC] = BOARD_UPDATE_BACK;
  ASSERT_GT(send(wr), 0) << DispTestLastRefusal();
  EXPECT_EQ(BoardTestPixel(BOARD_PLANE_BACK, 10, 20), 1u);
  EXPECT_EQ(BoardTestPixel(BOARD_PLANE_BACK, 12, 19), 6u);
  EXPECT_EQ(BoardTestPixel(BOARD_PLANE_FRONT, 10, 20), 0u);

  uint32_t got[6] = {};
  auto rd = header<GlReadRectIn>(OGLCMD_READ_RECT);
  rd.x = 10, rd.y = 20, rd.width = 3, rd.height = 2, rd.sharedHw = shared, rd.plane = BOARD_PLANE_BACK;
  ASSERT_GT(send(rd, got, sizeof got), 0) << DispTestLastRefusal();
  EXPECT_EQ(0, std::memcmp(got, px, sizeof px));

  // Overlapping copy one column right and one row down, top rows named.
  auto cp = header<GlCopyPixelsIn>(OGLCMD_COPY_PIXELS);
  cp.srcX = 10, cp.srcTop = 19, cp.dstX = 11, cp.dstTop = 20, cp.width = 3, cp.height = 2, cp.sharedHw = shared;
  cp.readCode = BOARD_PLANE_BACK, cp.drawCode = BOARD_PLANE_BACK;
  ASSERT_GT(send(cp), 0) << DispTestLastRefusal();
  const uint32_t want[2][4] = {{1, 4, 5, 6}, {0, 1, 2, 3}};  // screen rows 20 and 21, columns 10..13
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(BoardTestPixel(BOARD_PLANE_BACK, 10 + c, 20 + r), want[r][c]) << r << c;
}

TEST_F(PixelRequests, ConstantDepthThroughTheDepthTest) {
  for (int x = 0; x < 4; ++x) BoardWritePixel(BOARD_PLANE_DEPTH, x, 5, x < 2 ? 100 : 300);
  GlSharedHwState* s = block();
  s->w[BOARD_HW_UPDATE_LOC] = BOARD_UPDATE_FRONT;
  s->w[BOARD_HW_DEPTH_MASK] = 0x0FFF0FFF;               // depth test on
  s->w[BOARD_HW_DEPTH_CONTROL] = BOARD_DEPTH_CONTROL_ZCONST | 7;  // less
  s->w[BOARD_HW_WRITE_MASK] = 0x0FFF0FFF;
  s->w[BOARD_HW_ZCONST] = 200;
  const uint32_t px[4] = {0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF};
  auto wr = header<GlWriteRectIn>(OGLCMD_WRITE_RECT);
  wr.x = 0, wr.y = 5, wr.width = 4, wr.height = 1, wr.sharedHw = shared, wr.pixels = GlPtrWord(px);
  ASSERT_GT(send(wr), 0);
  for (int x = 0; x < 4; ++x) {
    EXPECT_EQ(BoardTestPixel(BOARD_PLANE_FRONT, x, 5), x < 2 ? 0u : 0xFF0000FFu) << x;
    EXPECT_EQ(BoardTestPixel(BOARD_PLANE_DEPTH, x, 5), x < 2 ? 100u : 200u) << x;
  }
}

TEST_F(PixelRequests, BitmapAndStencilRectangles) {
  // Two rows of 10 bits after 3 skipped pixels; row 0 is the bottom row.
  const uint8_t bits[4] = {0x1F, 0xFF, 0x10, 0x00};  // row 0: bits 3..12 = 1111111111; row 1: only bit 3
  auto bm = header<GlDrawBitmapIn>(OGLCMD_DRAW_BITMAP);
  bm.x = 50, bm.y = 30, bm.width = 10, bm.height = 2, bm.skipPixels = 3, bm.rowStride = 2, bm.color = 0xFFFFFFFF;
  bm.sharedHw = shared, bm.bits = GlPtrWord(bits);
  block()->w[BOARD_HW_UPDATE_LOC] = BOARD_UPDATE_FRONT;
  ASSERT_GT(send(bm), 0) << DispTestLastRefusal();
  for (int c = 0; c < 10; ++c) EXPECT_EQ(BoardTestPixel(BOARD_PLANE_FRONT, 50 + c, 30), 0xFFFFFFFFu) << c;
  EXPECT_EQ(BoardTestPixel(BOARD_PLANE_FRONT, 50, 29), 0xFFFFFFFFu);
  EXPECT_EQ(BoardTestPixel(BOARD_PLANE_FRONT, 51, 29), 0u);

  const uint32_t st[2] = {0x50000000, 0xF0000000};
  auto sr = header<GlWriteStencilRectIn>(OGLCMD_WRITE_STENCIL_RECT);
  sr.x = 0, sr.y = 1, sr.width = 1, sr.height = 2, sr.sharedHw = shared, sr.values = GlPtrWord(st);
  ASSERT_GT(send(sr), 0);
  // The request's bits 28-31 are the plane's values, and a read gives them back there.
  EXPECT_EQ(BoardTestPixel(BOARD_PLANE_STENCIL, 0, 1), 5u);
  EXPECT_EQ(BoardTestPixel(BOARD_PLANE_STENCIL, 0, 0), 0xFu);
  uint32_t back[2] = {};
  auto rr = header<GlReadRectIn>(OGLCMD_READ_RECT);
  rr.x = 0, rr.y = 1, rr.width = 1, rr.height = 2, rr.sharedHw = shared, rr.plane = BOARD_PLANE_STENCIL;
  ASSERT_GT(send(rr, back, sizeof back), 0) << DispTestLastRefusal();
  EXPECT_EQ(back[0], 0x50000000u);
  EXPECT_EQ(back[1], 0xF0000000u);
}

// Column c of a bitmap request's row is bit skip + c of the row's bytes, most
// or least significant bit first, and only the columns on the screen are
// drawn: each layout against the bits read one by one.
TEST_F(PixelRequests, BitmapColumnsFollowTheSkippedBitsAndTheScreenEdge) {
  static const uint8_t bits[2][3] = {{0x96, 0x3C, 0xA5}, {0x0F, 0x00, 0xF1}};  // rows 0 (the bottom) and 1
  const struct {
    int x, skip;
    bool lsbFirst;
    int width;
  } cases[] = {{40, 0, false, 24}, {40, 5, false, 17}, {40, 5, true, 17}, {40, 3, true, 20}, {-6, 2, false, 20},
               {-11, 1, true, 21}};
  constexpr uint32_t kColor = 0xFF123456;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "x " << c.x << ", skip " << c.skip << (c.lsbFirst ? ", lsb first" : ""));
    BoardTestReset();
    block()->w[BOARD_HW_UPDATE_LOC] = BOARD_UPDATE_FRONT;
    auto bm = header<GlDrawBitmapIn>(OGLCMD_DRAW_BITMAP);
    bm.x = c.x, bm.y = 30, bm.width = c.width, bm.height = 2, bm.skipPixels = c.skip, bm.rowStride = 3;
    bm.lsbFirst = c.lsbFirst, bm.color = kColor, bm.sharedHw = shared, bm.bits = GlPtrWord(bits);
    ASSERT_GT(send(bm), 0) << DispTestLastRefusal();
    for (int r = 0; r < 2; ++r)
      for (int x = 0; x < 72; ++x) {
        const int column = x - c.x, bit = c.skip + column;
        const bool set = column >= 0 && column < c.width &&
                         (bits[r][bit / 8] & (c.lsbFirst ? 1 << (bit % 8) : 0x80 >> (bit % 8)));
        EXPECT_EQ(BoardTestPixel(BOARD_PLANE_FRONT, x, 30 - r), set ? kColor : 0u) << "row " << r << ", x " << x;
      }
  }
}

TEST_F(PixelRequests, BadRequestsAreRefusedAndTouchNothing) {
  // A page that may be read but not written, and one that may not be touched at all.
  auto* ro = static_cast<uint32_t*>(mmap(nullptr, 8192, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(ro, MAP_FAILED);
  mprotect(ro, 4096, PROT_READ);
  mprotect(reinterpret_cast<char*>(ro) + 4096, 4096, PROT_NONE);
  const uint32_t px[4] = {7, 7, 7, 7};
  uint32_t out[4] = {};
  auto good = header<GlWriteRectIn>(OGLCMD_WRITE_RECT);
  good.x = 0, good.y = 0, good.width = 2, good.height = 2, good.sharedHw = shared, good.pixels = GlPtrWord(px);
  std::vector<GlWriteRectIn> writes(6, good);
  writes[0].sharedHw = shared + 4;            // not a context's block
  writes[1].width = -1;                       // size
  writes[2].height = 100000;
  writes[3].pixels = 0;                       // addresses
  writes[4].pixels = GlPtrWord(ro) + 4096;    // not readable
  writes[5].pixels = GlPtrWord(ro) + 4092;    // runs into it
  for (size_t i = 0; i < writes.size(); ++i) EXPECT_EQ(send(writes[i]), 0) << i;

  auto rd = header<GlReadRectIn>(OGLCMD_READ_RECT);
  rd.x = 0, rd.y = 1, rd.width = 2, rd.height = 2, rd.sharedHw = shared, rd.plane = BOARD_PLANE_FRONT;
  auto badPlane = rd;
  badPlane.plane = 1;
  EXPECT_EQ(send(badPlane, out, sizeof out), 0);
  EXPECT_EQ(send(rd, out, 8), 0);                 // reply buffer too small
  EXPECT_EQ(send(rd, ro, 16), 0);                 // not writable
  EXPECT_EQ(send(rd, nullptr, 16), 0);

  auto cp = header<GlCopyPixelsIn>(OGLCMD_COPY_PIXELS);
  cp.width = cp.height = 2, cp.sharedHw = shared, cp.readCode = 2;
  for (DWORD code : {0u, 1u, 4u, 0xFFFFFFFEu, 6u}) {
    cp.drawCode = code;
    EXPECT_EQ(send(cp), 0) << code;
  }

  auto bm = header<GlDrawBitmapIn>(OGLCMD_DRAW_BITMAP);
  bm.width = 16, bm.height = 2, bm.rowStride = 1, bm.sharedHw = shared, bm.bits = GlPtrWord(px);
  EXPECT_EQ(send(bm), 0);  // a row wider than its stride
  bm.rowStride = 2, bm.bits = GlPtrWord(ro) + 4094;
  EXPECT_EQ(send(bm), 0);  // runs into the page that may not be read

  auto sr = header<GlWriteStencilRectIn>(OGLCMD_WRITE_STENCIL_RECT);
  sr.x = 0, sr.y = 1, sr.width = 1, sr.height = 2, sr.sharedHw = shared;
  sr.values = GlPtrWord(ro) + 4092;
  EXPECT_EQ(send(sr), 0);  // its second value lies in the page that may not be read
  sr.values = 0;
  EXPECT_EQ(send(sr), 0);

  GlWriteRectIn shortRecord = good;
  EXPECT_EQ(ExtEscape(w.hdc, OPENGL_CMD, sizeof shortRecord - 4, reinterpret_cast<LPCSTR>(&shortRecord), 0, nullptr), 0);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(BoardTestPixel(BOARD_PLANE_FRONT, x, y), 0u);
  for (int y = 0; y < 2; ++y) EXPECT_EQ(BoardTestPixel(BOARD_PLANE_STENCIL, 0, y), 0u) << y;
  munmap(ro, 8192);
}
// A reply buffer is checked at each read: memory a read was once written
// into and whose rights were taken away since, or which was unmapped, is
// refused, and a page that is writable again is written again.
TEST_F(PixelRequests, ReadRepliesFollowTheMemoryAsItIsNow) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  void* pages = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(pages, MAP_FAILED);
  auto* mem = static_cast<uint32_t*>(pages);
  auto rd = header<GlReadRectIn>(OGLCMD_READ_RECT);
  rd.x = 0, rd.y = 1, rd.width = 2, rd.height = 2, rd.sharedHw = shared, rd.plane = BOARD_PLANE_FRONT;
  ASSERT_GT(send(rd, mem, 16), 0) << DispTestLastRefusal();
  ASSERT_EQ(mprotect(mem, page, PROT_READ), 0);
  EXPECT_EQ(send(rd, mem, 16), 0);
  ASSERT_EQ(mprotect(mem, page, PROT_READ | PROT_WRITE), 0);
  mem[0] = 7;
  EXPECT_GT(send(rd, mem, 16), 0) << DispTestLastRefusal();
  EXPECT_EQ(mem[0], BoardTestPixel(BOARD_PLANE_FRONT, 0, 0));
  ASSERT_EQ(munmap(mem, page), 0);
  EXPECT_EQ(send(rd, mem, 16), 0);
  EXPECT_EQ(send(rd, mem + page / 4 - 2, 16), 0);  // runs from the page gone into the one left
  EXPECT_GT(send(rd, mem + page / 4, 16), 0) << DispTestLastRefusal();
  munmap(mem + page / 4, page);
}

// Copies of any size and place: cut to the pixels whose source and
// destination both lie on the screen before a pixel moves, and refused when
// nothing is left. Every case starts from a pattern on both planes and is
// checked over the whole screen, overlapping copies included.
TEST_F(PixelRequests, CopiesAreCutToTheScreenFirst) {
  int sw = 0, sh = 0;
  BoardGetScreenSize(&sw, &sh);
  const size_t n = static_cast<size_t>(sw) * sh;
  const auto pattern = [&](int plane) {
    std::vector<uint32_t> p(n);
    for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint32_t>(i) * 2 + (plane == BOARD_PLANE_FRONT);
    return p;
  };
  const std::vector<uint32_t> front = pattern(BOARD_PLANE_FRONT), back = pattern(BOARD_PLANE_BACK);
  struct Case {
    const char* what;
    LONG srcX, srcTop, dstX, dstTop, width, height;
    DWORD from;
    bool accepted;
  };
  constexpr LONG kMax = 0x7FFFFFFF, kMin = -0x7FFFFFFF - 1, kBig = 8192;
  const Case cases[] = {
      {"8192 x 8192 down and right", 0, 0, 16, 8, kBig, kBig, BOARD_PLANE_BACK, true},
      {"8192 x 8192 up and left", 16, 8, 0, 0, kBig, kBig, BOARD_PLANE_BACK, true},
      {"8192 x 8192 from the front", 0, 0, 3, 0, kBig, kBig, BOARD_PLANE_FRONT, true},
      {"left along one row", 7, 5, 3, 5, 300, 1, BOARD_PLANE_BACK, true},
      {"source partly left of the screen", -10, 4, 100, 20, 30, 5, BOARD_PLANE_BACK, true},
      {"destination partly below the screen", 40, 10, 60, sh - 3, 20, 8, BOARD_PLANE_BACK, true},
      {"source x 0x7FFFFFFF", kMax, 0, 0, 0, kBig, kBig, BOARD_PLANE_BACK, false},
      {"destination x 0x7FFFFFFF", 0, 0, kMax, 0, kBig, kBig, BOARD_PLANE_BACK, false},
      {"source row 0x7FFFFFFF", 0, kMax, 0, 0, 16, 16, BOARD_PLANE_BACK, false},
      {"destination far up and left", 0, 0, kMin, kMin, kBig, kBig, BOARD_PLANE_BACK, false},
      {"source right of the screen", sw, 0, 0, 0, 16, 16, BOARD_PLANE_BACK, false},
      {"ends that never meet the screen together", -50, 0, sw - 50, 0, 100, 4, BOARD_PLANE_BACK, false},
      {"no columns", 0, 0, 10, 10, 0, 16, BOARD_PLANE_BACK, false},
      {"no rows", 0, 0, 10, 10, 16, 0, BOARD_PLANE_BACK, false},
  };
  std::vector<uint32_t> got(n);
  for (const Case& c : cases) {
    BoardWriteRect(BOARD_PLANE_FRONT, 0, 0, sw, sh, front.data(), sw);
    BoardWriteRect(BOARD_PLANE_BACK, 0, 0, sw, sh, back.data(), sw);
    auto cp = header<GlCopyPixelsIn>(OGLCMD_COPY_PIXELS);
    cp.srcX = c.srcX, cp.srcTop = c.srcTop, cp.dstX = c.dstX, cp.dstTop = c.dstTop, cp.width = c.width,
    cp.height = c.height, cp.sharedHw = shared, cp.readCode = c.from, cp.drawCode = BOARD_PLANE_BACK;
    EXPECT_EQ(send(cp) > 0, c.accepted) << c.what << ": " << DispTestLastRefusal();
    // The back plane as it should be: a pixel changes where its source and
    // itself lie on the screen; the source is the plane before the copy.
    const std::vector<uint32_t>& src = c.from == BOARD_PLANE_FRONT ? front : back;
    std::vector<uint32_t> want = back;
    for (int64_t y = 0; y < sh; ++y)
      for (int64_t x = 0; x < sw; ++x) {
        const int64_t i = x - c.dstX, j = y - c.dstTop, fx = c.srcX + i, fy = c.srcTop + j;
        if (i >= 0 && i < c.width && j >= 0 && j < c.height && fx >= 0 && fx < sw && fy >= 0 && fy < sh)
          want[y * sw + x] = src[fy * sw + fx];
      }
    ASSERT_TRUE(BoardReadRect(BOARD_PLANE_BACK, 0, 0, sw, sh, got.data(), sw));
    size_t differ = 0;
    for (size_t i = 0; i < n; ++i) differ += got[i] != want[i];
    EXPECT_EQ(differ, 0u) << c.what;
  }
}

// The board's own rectangle entries, called with corners that do not fit in
// 32 bits: the part on the screen, if any, is what they touch.
TEST_F(PixelRequests, BoardRectanglesFarOffTheScreenTouchOnlyTheScreen) {
  int sw = 0, sh = 0;
  BoardGetScreenSize(&sw, &sh);
  constexpr int kMax = 0x7FFFFFFF, kMin = -0x7FFFFFFF - 1, kBig = 8192;
  std::vector<uint32_t> row(kBig, 5);
  struct Case {
    const char* what;
    int x, y, width, height;
    int onScreen;  // columns of row 0 that the write reaches, from x 0
  } const cases[] = {
      {"x 0x7FFFFFFF", kMax, 0, kBig, 1, 0},        {"y 0x7FFFFFFF", 0, kMax, kBig, 1, 0},
      {"x INT_MIN", kMin, 0, kBig, 1, 0},           {"width 0x7FFFFFFF", 10, 0, kMax, 1, sw - 10},
      {"from the left, 8192 wide", -8000, 0, kBig, 1, 192},
  };
  for (const Case& c : cases) {
    BoardTestReset();
    // Only the first row of the caller's pixels exists: a write of one row.
    EXPECT_TRUE(BoardWriteRect(BOARD_PLANE_BACK, c.x, c.y, std::min(c.width, kBig), 1, row.data(), kBig)) << c.what;
    int written = 0;
    for (int x = 0; x < sw; ++x) written += BoardTestPixel(BOARD_PLANE_BACK, x, 0) == 5;
    EXPECT_EQ(written, std::min(c.onScreen, c.width)) << c.what;
    EXPECT_TRUE(BoardReadRect(BOARD_PLANE_BACK, c.x, c.y, std::min(c.width, kBig), 1, row.data(), kBig)) << c.what;
    EXPECT_TRUE(BoardCopyRect(BOARD_PLANE_BACK, c.x, c.y, BOARD_PLANE_FRONT, 0, 0, c.width, c.height)) << c.what;
    EXPECT_TRUE(BoardCopyRect(BOARD_PLANE_BACK, 0, 0, BOARD_PLANE_FRONT, c.x, c.y, c.width, c.height)) << c.what;
    row.assign(kBig, 5);
  }
}

// Q7150_BOARD: drawing by default; discard keeps only the display driver's
// own checks of a submission and decodes nothing, so a stream the board would
// refuse is accepted; check runs the board's checks too and still drops it.
TEST_F(PixelRequests, BoardModesCheckAndDropSubmissions) {
  DispTestRecord(TRUE);
  glBegin(GL_POINTS);
  glVertex2f(0, 0);
  glEnd();
  glFlush();
  UrpFlushDmaRequest good{};
  for (const DispRequest& r : DispTestTakeRequests())
    if (r.subCommand == OGLCMD_FLUSH_DMA && r.result > 0) std::memcpy(&good, r.in.data(), sizeof good);
  DispTestRecord(FALSE);
  ASSERT_GT(good.bytes, 4u);
  // The first word addresses a register: 0 lies below the register window.
  uint32_t* first = GlWordPtr<uint32_t>(good.first);
  const uint32_t saved = *first;
  UrpFlushDmaRequest odd = good;
  odd.bytes = 2;
  struct Case {
    const char* mode;  // null: unset
    bool badPacket;
    const UrpFlushDmaRequest* request;
    bool accepted;
    uint32_t boardSubmissions;
  };
  const Case cases[] = {
      {nullptr, false, &good, true, 1},    {nullptr, true, &good, false, 0},
      {"check", false, &good, true, 0},    {"check", true, &good, false, 0},
      {"discard", false, &good, true, 0},  {"discard", true, &good, true, 0},
      {"discard", false, &odd, false, 0},
  };
  for (const Case& c : cases) {
    SetEnvironmentVariableA("Q7150_BOARD", c.mode);
    BoardTestReset();
    DispTestClearRefusal();
    *first = c.badPacket ? 0 : saved;
    const std::string what = std::string(c.mode ? c.mode : "draw") + (c.badPacket ? " bad" : "") +
                             (c.request == &odd ? " odd" : "");
    EXPECT_EQ(send(*c.request) > 0, c.accepted) << what << ": " << DispTestLastRefusal();
    const BoardCounters n = BoardTestCounters();
    EXPECT_EQ(n.submissions, c.boardSubmissions) << what;
    EXPECT_EQ(n.packets == 0, c.boardSubmissions == 0) << what;
    EXPECT_EQ(n.refused, c.mode || c.accepted ? 0u : 1u) << what;
  }
  *first = saved;
  SetEnvironmentVariableA("Q7150_BOARD", nullptr);
}

}  // namespace
