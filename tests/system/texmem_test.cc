// The display driver's board texture memory sent straight to it: page-aligned
// first-fit allocations, frees of exactly what was handed out, downloads into
// live allocations, and the requests it refuses without acting.
#include <gtest/gtest.h>
#include <windows.h>
#include <sys/mman.h>
#include <unistd.h>
#include <cstring>
#include <vector>
#include "board/board_test.h"
#include "display/display_test.h"
#include "oglnt/glescape.h"
#include "window.h"

namespace {

constexpr uint32_t kLine = 0x4000;
constexpr uint32_t size(uint32_t bytes, uint32_t lines) { return bytes | lines << 14; }

class TextureMemory : public ::testing::Test {
 protected:
  Window w{100};
  HDC display = nullptr;
  void SetUp() override {
    DispTestSetTextureMemory(1);  // 64 lines: 4 rows of 512 pages
    display = CreateDCA("display", nullptr, nullptr, nullptr);
    ASSERT_NE(display, nullptr);
    BoardTestReset();
    DispTestClearRefusal();
  }
  void TearDown() override {
    DeleteDC(display);
    DispTestSetTextureMemory(32);
  }
  // One request of sub-command 22 on a device context: the escape's result,
  // the reply in `words` (word 0, base, size, word 3).
  int memory(HDC dc, DWORD op, const uint32_t in[4], uint32_t words[4]) {
    GlTextureMemoryIn r{};
    r.hdr = GlCmdHeader{OGLCMD_TEXTURE_MEMORY, 0, 0, 0};
    r.operation = op, r.word0 = in[0], r.word1 = in[1], r.word2 = in[2], r.word3 = in[3];
    GlTextureMemoryOut o{};
    const int result = ExtEscape(dc, OPENGL_CMD, sizeof r, reinterpret_cast<LPCSTR>(&r), sizeof o,
                                 reinterpret_cast<LPSTR>(&o));
    const uint32_t reply[4] = {o.word0, o.word1, o.word2, o.word3};
    std::memcpy(words, reply, sizeof reply);
    return result;
  }
  // An allocation of a size word: its four reply words (base -1 when there was no room).
  std::vector<uint32_t> alloc(uint32_t sizeWord) {
    const uint32_t in[4] = {0, 0xFFFFFFFF, sizeWord, 0};
    uint32_t out[4];
    EXPECT_GT(memory(display, TEXMEM_ALLOC, in, out), 0) << DispTestLastRefusal();
    return {out, out + 4};
  }
  int release(const std::vector<uint32_t>& a) {
    uint32_t out[4];
    return memory(display, TEXMEM_FREE, a.data(), out);
  }
  int download(HDC dc, uint32_t address, uint32_t wordsPerRow, uint32_t rows, const void* image, DWORD border = 0) {
    GlLoadTextureLevelIn r{};
    r.hdr = GlCmdHeader{OGLCMD_LOAD_TEXTURE_LEVEL, 1, 0, 0};
    r.boardAddr = address, r.wordsPerRow = wordsPerRow, r.rows = rows, r.border = border;
    r.image = GlPtrWord(image);
    return ExtEscape(dc, OPENGL_CMD, sizeof r, reinterpret_cast<LPCSTR>(&r), 0, nullptr);
  }
};

TEST_F(TextureMemory, AllocationsArePageAlignedRectanglesPlacedFirstFit) {
  const struct {
    uint32_t size, base;
  } steps[] = {
      {size(40, 10), 0},                       // 2 x 1 pages at the top left
      {size(32, 16), 64},                      // beside it
      {size(16383, 17), 16 * kLine},           // the whole width, two page rows: below
      {size(64, 16), 96},                      // back in the first row
      {size(32, 17), 0xFFFFFFFF},              // no two free page rows are left
  };
  std::vector<std::vector<uint32_t>> live;
  for (const auto& s : steps) {
    std::vector<uint32_t> a = alloc(s.size);
    EXPECT_EQ(a[1], s.base) << std::hex << s.size;
    if (a[1] != 0xFFFFFFFF) {
      EXPECT_EQ(a[2], s.size);
      live.push_back(a);
    }
  }
  DWORD pages = 0;
  EXPECT_EQ(DispTestTextureAllocations(&pages), 4);
  EXPECT_EQ(pages, 2u + 1 + 2 * 512 + 2);
  // Freed pages are used again: two page rows fit from column 5 of the first row.
  ASSERT_GT(release(live[2]), 0) << DispTestLastRefusal();
  live[2] = alloc(size(32, 17));
  EXPECT_EQ(live[2][1], 5 * 32u);
  for (const auto& a : live) EXPECT_GT(release(a), 0) << DispTestLastRefusal();
  EXPECT_EQ(DispTestTextureAllocations(nullptr), 0);
}

TEST_F(TextureMemory, RefusesWhatNoAllocationCanMeanAndFreesOfWhatItDidNotHandOut) {
  const std::vector<uint32_t> a = alloc(size(64, 16));
  const struct {
    const char* name;
    bool onWindow;
    DWORD op;
    std::vector<uint32_t> words;
  } cases[] = {
      {"size word bits above 25", false, TEXMEM_ALLOC, {0, 0xFFFFFFFF, size(32, 16) | 1u << 26, 0}},
      {"empty rectangle", false, TEXMEM_ALLOC, {0, 0xFFFFFFFF, size(0, 16), 0}},
      {"more lines than the memory", false, TEXMEM_ALLOC, {0, 0xFFFFFFFF, size(32, 65), 0}},
      {"on a window's device context", true, TEXMEM_ALLOC, {0, 0xFFFFFFFF, size(32, 16), 0}},
      {"unknown operation", false, 13, {0, 0xFFFFFFFF, size(32, 16), 0}},
      {"free of an unknown handle", false, TEXMEM_FREE, {a[0] + 4, a[1], a[2], a[3]}},
      {"free with another base", false, TEXMEM_FREE, {a[0], a[1] + 32, a[2], a[3]}},
      {"free with another size", false, TEXMEM_FREE, {a[0], a[1], a[2] + 32, a[3]}},
      {"free with another last word", false, TEXMEM_FREE, {a[0], a[1], a[2], a[3] + 1}},
  };
  for (const auto& c : cases) {
    DispTestClearRefusal();
    uint32_t out[4];
    EXPECT_EQ(memory(c.onWindow ? w.hdc : display, c.op, c.words.data(), out), 0) << c.name;
    EXPECT_NE(DispTestLastRefusal(), "") << c.name;
    EXPECT_EQ(DispTestTextureAllocations(nullptr), 1) << c.name;
  }
  EXPECT_GT(release(a), 0) << DispTestLastRefusal();
  EXPECT_EQ(release(a), 0);  // a second free of the same words
  EXPECT_EQ(DispTestTextureAllocations(nullptr), 0);
}

TEST_F(TextureMemory, DownloadsLandInsideLiveAllocationsOnly) {
  const std::vector<uint32_t> a = alloc(size(64, 20));  // 2 x 2 pages at the top left
  const uint32_t image[4] = {0x11, 0x22, 0x33, 0x44};
  ASSERT_GT(download(w.hdc, a[1] + 3 * kLine + 56, 2, 2, image), 0) << DispTestLastRefusal();
  EXPECT_EQ(BoardTestTextureWord(3 * kLine + 56), 0x11u);
  EXPECT_EQ(BoardTestTextureWord(3 * kLine + 60), 0x22u);
  EXPECT_EQ(BoardTestTextureWord(4 * kLine + 56), 0x33u);
  EXPECT_EQ(BoardTestTextureWord(4 * kLine + 60), 0x44u);

  const struct {
    const char* name;
    bool onWindow;
    uint32_t address, wordsPerRow, rows;
    const void* image;
    DWORD border;
  } refused[] = {
      {"past the allocation's right edge", true, 60, 2, 1, image, 0},
      {"past its last line", true, 31 * kLine, 1, 2, image, 0},
      {"outside every allocation", true, 32 * kLine, 1, 1, image, 0},
      {"address bits above 25", true, 1u << 26, 1, 1, image, 0},
      {"image the caller cannot read", true, 0, 1, 1, reinterpret_cast<const void*>(16), 0},
      {"border 2", true, 0, 1, 1, image, 2},
      {"on a display device context", false, 0, 1, 1, image, 0},
  };
  for (const auto& c : refused) {
    DispTestClearRefusal();
    EXPECT_EQ(download(c.onWindow ? w.hdc : display, c.address, c.wordsPerRow, c.rows, c.image, c.border), 0) << c.name;
    EXPECT_NE(DispTestLastRefusal(), "") << c.name;
  }
  EXPECT_EQ(BoardTestTextureWord(60), 0u);
  ASSERT_GT(release(a), 0);
  EXPECT_EQ(download(w.hdc, 0, 1, 1, image), 0);  // freed memory is no longer live
}

// Caller memory that cannot be read is refused, whatever the caller did to it
// since an earlier download, and nothing of it reaches texture memory.
TEST_F(TextureMemory, DownloadsRefuseCallerMemoryThatCannotBeReadNow) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  ASSERT_LT(page, kLine);
  const std::vector<uint32_t> a = alloc(size(static_cast<uint32_t>(page), 16));  // rows of one memory page
  // Three pages: the first stays readable, the second is read once and then
  // taken away, the third is never readable.
  auto* pages = static_cast<uint8_t*>(mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(pages, MAP_FAILED);
  auto* words = reinterpret_cast<uint32_t*>(pages);
  for (size_t i = 0; i < 2 * page / 4; ++i) words[i] = 0xA0000000u + static_cast<uint32_t>(i);
  ASSERT_EQ(mprotect(pages + 2 * page, page, PROT_NONE), 0);
  const uint32_t rowWords = static_cast<uint32_t>(page / 4);  // one page a row
  const uint8_t* second = pages + page;
  ASSERT_GT(download(w.hdc, a[1], rowWords, 1, second), 0) << DispTestLastRefusal();
  const uint32_t landed = 0xA0000001u + rowWords;
  EXPECT_EQ(BoardTestTextureWord(4), landed);

  ASSERT_EQ(mprotect(pages + page, page, PROT_NONE), 0);
  const struct {
    const char* name;
    const uint8_t* image;
    uint32_t rows;
  } refused[] = {
      {"the page of the good download, its rights taken away", second, 1},
      {"the same range once more", second, 1},
      {"a page never readable", pages + 2 * page, 1},
      {"a readable row, then one that is not", pages, 2},
      {"a row that turns unreadable halfway", pages + page / 2, 1},
  };
  for (const auto& c : refused) {
    DispTestClearRefusal();
    EXPECT_EQ(download(w.hdc, a[1], rowWords, c.rows, c.image), 0) << c.name;
    EXPECT_NE(DispTestLastRefusal(), "") << c.name;
    EXPECT_EQ(BoardTestTextureWord(4), landed) << c.name;  // nothing of a refused download lands
  }
  ASSERT_EQ(mprotect(pages + page, page, PROT_READ), 0);  // readable again: downloads again
  ASSERT_GT(download(w.hdc, a[1], rowWords, 2, pages), 0) << DispTestLastRefusal();
  EXPECT_EQ(BoardTestTextureWord(4), 0xA0000001u);
  EXPECT_EQ(BoardTestTextureWord(kLine + 4), landed);
  munmap(pages, 3 * page);
  ASSERT_GT(release(a), 0);
}

}  // namespace
