// Board texture memory and residency inside the driver: page rounding, the
// placement of a mipmap chain in one allocation, the eviction passes, and
// levels dropped from the cache, against the display stand-in's memory.
#include <vector>
#include "context_fixture.h"
#include "oglnt/image/texcache.h"
#include "oglnt/image/texlevel.h"

namespace {

constexpr uint32_t size(uint32_t bytes, uint32_t lines) { return bytes | lines << 14; }

// Levels of a square chain of one texel size: level i is 2^(log2 - i) wide.
struct Chain {
  std::vector<TexLevel> levels;
  TexLevelSlot slots[TEX_MAX_LEVELS] = {};
  Chain(int log2, int count, uint32_t texelBits, int border = 0) : levels(count) {
    for (int i = 0; i < count; ++i) {
      TexLevel& l = levels[i];
      l = TexLevel{};
      l.log2w = l.log2h = log2 - i > 0 ? log2 - i : 0;
      l.w = l.h = 1 << l.log2w;
      l.border = border;
      l.W = l.H = l.w + 2 * border;
      l.texelBits = texelBits;
      l.serial = 100 + i;
      slots[i] = TexLevelSlot{&l, 1, 0, l.serial};
    }
  }
};

TEST(TexPlacement, PageRoundingTakesWholePagesOfThirtyTwoBytesBySixteenLines) {
  const struct {
    uint32_t in, out;
  } cases[] = {
      {size(0, 0), size(0, 0)},       {size(32, 16), size(32, 16)},   {size(33, 16), size(64, 16)},
      {size(32, 17), size(32, 32)},   {size(1, 1), size(32, 16)},     {size(16352, 16), size(16352, 16)},
      {size(16353, 16), size(0, 17)},  // a carry out of the byte field enters the line field
  };
  for (const auto& c : cases) EXPECT_EQ(round_to_full_page(c.in), c.out) << std::hex << c.in;
}

TEST(TexPlacement, RowsAndLinesOfALevelFollowItsTexelSize) {
  const struct {
    uint32_t texelBits;
    int log2, border;
    uint32_t u, v;
  } cases[] = {
      {TEXFMT_SIZE_32, 2, 0, 4, 4}, {TEXFMT_SIZE_16, 2, 1, 3, 6}, {TEXFMT_SIZE_8, 2, 1, 2, 6},
      {TEXFMT_SIZE_8, 0, 0, 1, 1},  {TEXFMT_SIZE_16, 8, 0, 128, 256},
  };
  for (const auto& c : cases) {
    Chain chain(c.log2, 1, c.texelBits, c.border);
    EXPECT_EQ(ql_tex_calc_size_u(&chain.slots[0]), c.u) << c.log2 << " " << c.border;
    EXPECT_EQ(ql_tex_calc_size_v(&chain.slots[0]), c.v) << c.log2 << " " << c.border;
  }
}

// A 256 x 256 16-bit chain of 9 levels: level 1 right of level 0, the rest
// in the column beside it below level 1, none overlapping, each on a page.
TEST(TexPlacement, MipmapChainPacksIntoOneAllocation) {
  Chain chain(8, 9, TEXFMT_SIZE_16);
  const uint32_t s = ql_compute_tex_size(chain.slots, 9);
  EXPECT_EQ(s, size(768, 256));
  const uint32_t base = 7 * TEX_ADDR_LINE * 16 + 64;
  ql_compute_tex_level_addr(chain.slots, 9, base, s);
  // Line and byte of each level within the allocation.
  const uint32_t at[9][2] = {{0, 0},     {0, 512},   {128, 512}, {128, 640}, {128, 704},
                             {128, 736}, {144, 704}, {144, 736}, {160, 640}};
  uint32_t want[9];
  for (int i = 0; i < 9; ++i) want[i] = base + at[i][0] * TEX_ADDR_LINE + at[i][1];
  for (int i = 0; i < 9; ++i) EXPECT_EQ(chain.slots[i].boardAddr, want[i]) << i;

  Chain one(8, 1, TEXFMT_SIZE_16);
  EXPECT_EQ(ql_compute_tex_size(one.slots, 1), size(512, 256));
  ql_compute_tex_level_addr(one.slots, 1, 40, size(512, 256));
  EXPECT_EQ(one.slots[0].boardAddr, 64u);  // the base rounded to its page
}

// A level wider than a line of board memory cannot be written as a size:
// the computation gives up with the word no allocation satisfies.
TEST(TexPlacement, SizesThatCannotBeWrittenGiveUp) {
  Chain wide(12, 2, TEXFMT_SIZE_32);
  EXPECT_EQ(ql_compute_tex_size(wide.slots, 1), TEX_SIZE_GIVE_UP);
  EXPECT_EQ(ql_compute_tex_size(wide.slots, 2), TEX_SIZE_GIVE_UP);
  EXPECT_FALSE(ql_tex_area_less_than(size(32, 16), size(64, 16)));  // larger in bytes only
  EXPECT_TRUE(ql_tex_area_less_than(size(32, 16), size(64, 32)));
}

// The cache of a context's share group, filled by hand: entries without board
// memory, so that eviction only unlinks them.
class TexCacheTest : public CurrentContext {
 protected:
  TexCache* cache() { return static_cast<TexCache*>(gc->list.shared->texCacheHead); }
  TexCacheEntry* add(uint32_t stamp, uint32_t sizeWord) {
    auto* e = static_cast<TexCacheEntry*>(__glCalloc(gc, 1, sizeof(TexCacheEntry)));
    e->frameStamp = stamp, e->sizeWord = sizeWord;
    TexCacheEntry** p = &cache()->head;
    while (*p) p = &(*p)->next;
    *p = e;  // appended: the list order is the order of the calls
    return e;
  }
  std::vector<TexCacheEntry*> list() {
    std::vector<TexCacheEntry*> v;
    for (TexCacheEntry* e = cache()->head; e; e = e->next) v.push_back(e);
    return v;
  }
  void TearDown() override {
    while (TexCacheEntry* e = cache()->head) QL_FreeTexture(gc, e);
    CurrentContext::TearDown();
  }
};

TEST_F(TexCacheTest, EvictionFreesOneEntryByTheFivePasses) {
  const uint32_t r = size(256, 64), big = size(512, 128), wide = size(512, 64), small = size(64, 16);
  struct Entry {
    uint32_t stamp, size;
  };
  const struct {
    const char* name;
    std::vector<Entry> entries;  // head first
    uint32_t frame;
    int freed;  // index, -1 for all
  } cases[] = {
      {"the older of two equal sizes", {{5, r}, {3, r}}, 9, 1},
      {"equal stamps: the later entry", {{3, r}, {3, r}}, 9, 1},
      {"the bound starts at the first eligible entry", {{0, big}, {6, r}, {4, r}}, 9, 2},
      {"older frames before the current one", {{9, r}, {7, r}}, 9, 1},
      {"larger in both fields when no size is equal", {{2, wide}, {6, big}, {5, small}}, 9, 1},
      {"the current frame's equal size", {{9, big}, {9, r}}, 9, 1},
      {"the current frame's larger size", {{9, small}, {9, big}}, 9, 1},
      {"all when nothing fits", {{4, small}, {9, wide}}, 9, -1},
  };
  for (const auto& c : cases) {
    std::vector<TexCacheEntry*> made;
    for (const Entry& e : c.entries) made.push_back(add(e.stamp, e.size));
    cache()->frame = c.frame;
    uint32_t request[4] = {0, 0xFFFFFFFF, r, 0};
    zanfClearTexCache(gc, request);
    std::vector<TexCacheEntry*> want;
    for (size_t i = 0; i < made.size(); ++i)
      if (c.freed >= 0 && int(i) != c.freed) want.push_back(made[i]);
    EXPECT_EQ(list(), want) << c.name;
    while (TexCacheEntry* e = cache()->head) QL_FreeTexture(gc, e);
  }
}

// An entry that uses a level in one of its levels is freed with its board
// memory; the bound textures forget the level.
TEST_F(TexCacheTest, FreeingALevelDropsTheEntriesThatUseIt) {
  TexLevel a{}, b{};
  TexCacheEntry* both = add(1, size(32, 16));
  both->maxLevel = 1, both->levels[0].level = &a, both->levels[1].level = &b;
  TexCacheEntry* other = add(1, size(32, 16));
  other->maxLevel = 0, other->levels[0].level = &a, other->levels[1].level = &b;  // past its levels: not used
  uint32_t request[4] = {0, 0xFFFFFFFF, size(64, 32), 0};
  qlZanTexAlloc(gc, TEXMEM_OP_ALLOC, request);
  ASSERT_NE(request[1], 0xFFFFFFFFu);
  both->reply0 = request[0], both->base = request[1], both->sizeWord = request[2], both->reply3 = request[3];
  both->allocated = 1;
  const int live = DispTestTextureAllocations(nullptr);
  gc->tex.boundMachine[1]->levels[1].level = &b;

  QL_FreeTextureLevel(gc, &b);
  EXPECT_EQ(list(), std::vector<TexCacheEntry*>{other});
  EXPECT_EQ(DispTestTextureAllocations(nullptr), live - 1);
  EXPECT_EQ(gc->tex.boundMachine[1]->levels[1].level, nullptr);
}

// glClear and a flip of the depth range start a frame of the share group.
TEST_F(TexCacheTest, FramesAdvanceForTheWholeShareGroup) {
  GlContext* other = create();
  ASSERT_TRUE(DrvShareLists(reinterpret_cast<HGLRC>(gc), reinterpret_cast<HGLRC>(other)));
  ASSERT_EQ(other->list.shared, gc->list.shared);
  const uint32_t f = cache()->frame;
  __QL_ClearTS(other, GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(cache()->frame, f + 1);
  gc->dispatch.GlCurrentTable->DepthRange(gc, 1, 0);
  EXPECT_EQ(cache()->frame, f + 2);
  DrvDeleteContext(reinterpret_cast<HGLRC>(other));
}

}  // namespace
