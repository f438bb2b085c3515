// Board texture memory: the allocation and free requests and the level
// downloads. The memory is 16 KB wide and as many lines as the board's texture
// megabytes give (64 lines a megabyte); allocations are rectangles of whole
// pages (32 bytes by 16 lines), placed first-fit from the top-left page. Every
// request is checked before it acts: size words within bits 0-25 and the
// memory, frees of exactly what an allocation handed out, downloads inside
// one live allocation from memory the caller may read.
#include <cstring>
#include <map>
#include <vector>
#include "board/board.h"
#include "display_internal.h"

namespace {

constexpr uint32_t kLineBytes = 0x4000;
constexpr uint32_t kPageBytes = 32, kPageLines = 16;
constexpr uint32_t kColumns = kLineBytes / kPageBytes;
constexpr uint32_t kLinesPerMegabyte = 0x100000 / kLineBytes;
constexpr uint32_t kMaxMegabytes = 64;  // the 12-bit line field
constexpr uint32_t kWordMask = 0x3FFFFFF;  // bits 0-25 of an address or size word
constexpr uint32_t kNone = 0xFFFFFFFFu;

struct Allocation {
  uint32_t base, size, check;
  uint32_t column, row, columns, rows;  // in pages
};

struct TextureMemory {
  uint32_t lines = 32 * kLinesPerMegabyte;
  std::vector<uint8_t> used = std::vector<uint8_t>(kColumns * (32 * kLinesPerMegabyte / kPageLines), 0);
  std::map<uint32_t, Allocation> live;  // by handle
  uint32_t nextHandle = 0x7E000;
  uint32_t serial = 0;
};
TextureMemory& mem() {
  static TextureMemory* m = new TextureMemory;
  return *m;
}

template <class T>
const T& rec(const void* in) {
  return *static_cast<const T*>(in);
}

uint32_t bytesOf(uint32_t word) { return word & 0x3FFF; }
uint32_t linesOf(uint32_t word) { return (word >> 14) & 0xFFF; }

void mark(TextureMemory& m, const Allocation& a, uint8_t v) {
  for (uint32_t r = a.row; r < a.row + a.rows; ++r)
    std::memset(&m.used[size_t(r) * kColumns + a.column], v, a.columns);
}

bool fits(const TextureMemory& m, uint32_t column, uint32_t row, uint32_t columns, uint32_t rows) {
  for (uint32_t r = row; r < row + rows; ++r)
    for (uint32_t c = column; c < column + columns; ++c)
      if (m.used[size_t(r) * kColumns + c]) return false;
  return true;
}

int allocate(const GlTextureMemoryIn& r, GlTextureMemoryOut* o) {
  TextureMemory& m = mem();
  if (r.word2 & ~kWordMask) return DispRefuse("texture memory: size word has bits above 25");
  const uint32_t bytes = bytesOf(r.word2), lines = linesOf(r.word2);
  if (!bytes || !lines) return DispRefuse("texture memory: empty rectangle");
  const uint32_t columns = (bytes + kPageBytes - 1) / kPageBytes, rows = (lines + kPageLines - 1) / kPageLines;
  if (columns > kColumns || rows * kPageLines > m.lines) return DispRefuse("texture memory: larger than the memory");
  *o = GlTextureMemoryOut{0, 0, kNone, r.word2, 0};
  const uint32_t pageRows = m.lines / kPageLines;
  for (uint32_t row = 0; row + rows <= pageRows; ++row)
    for (uint32_t column = 0; column + columns <= kColumns; ++column) {
      if (!fits(m, column, row, columns, rows)) continue;
      Allocation a{row * kPageLines << 14 | column * kPageBytes, r.word2, ++m.serial, column, row, columns, rows};
      const uint32_t handle = m.nextHandle += 4;
      mark(m, a, 1);
      m.live[handle] = a;
      *o = GlTextureMemoryOut{handle, 0, a.base, a.size, a.check};
      return 1;
    }
  return 1;  // no room: the reply's base address stays -1
}

int release(const GlTextureMemoryIn& r, GlTextureMemoryOut* o) {
  TextureMemory& m = mem();
  auto it = m.live.find(r.word0);
  if (it == m.live.end() || it->second.base != r.word1 || it->second.size != r.word2 || it->second.check != r.word3)
    return DispRefuse("texture memory: free of an allocation this driver did not hand out");
  mark(m, it->second, 0);
  m.live.erase(it);
  *o = GlTextureMemoryOut{r.word0, 0, r.word1, r.word2, r.word3};
  return 1;
}

// The live allocation that holds [x, x + bytes) x [y, y + lines), or null.
const Allocation* holder(uint32_t x, uint32_t y, uint64_t bytes, uint64_t lines) {
  for (const auto& [h, a] : mem().live) {
    const uint64_t ax = a.base & 0x3FFF, ay = a.base >> 14;
    const uint64_t aw = uint64_t(a.columns) * kPageBytes, ah = uint64_t(a.rows) * kPageLines;
    if (x >= ax && y >= ay && x + bytes <= ax + aw && y + lines <= ay + ah && x < ax + aw && y < ay + ah) return &a;
  }
  return nullptr;
}

}  // namespace

// Sub-command 22, on the thread's display device context.
int DispTextureMemory(HDC, const DispTarget* t, const void* in, void* out) {
  const auto& r = rec<GlTextureMemoryIn>(in);
  if (t->hwnd) return DispRefuse("texture memory requests travel on a display device context");
  auto* o = static_cast<GlTextureMemoryOut*>(out);
  if (r.operation == TEXMEM_ALLOC) return allocate(r, o);
  if (r.operation == TEXMEM_FREE) return release(r, o);
  return DispRefuse("texture memory: unknown operation");
}

// Sub-command 27, on a window's device context: the level's rows into texture
// memory. Submissions reach the board synchronously, so the level lands after
// every stream submitted before it.
int DispLoadTextureLevel(HDC, const DispTarget* t, const void* in, void*) {
  const auto& r = rec<GlLoadTextureLevelIn>(in);
  if (!t->hwnd) return DispRefuse("a texture download needs a window's device context");
  if (r.border > 1) return DispRefuse("texture download: border not 0 or 1");
  if (r.boardAddr & ~kWordMask) return DispRefuse("texture download: address has bits above 25");
  const uint32_t x = bytesOf(r.boardAddr), y = linesOf(r.boardAddr);
  const uint64_t bytes = uint64_t(r.wordsPerRow) * 4;
  if (x % 4 || !holder(x, y, bytes, r.rows)) return DispRefuse("texture download outside a live allocation");
  if (!bytes || !r.rows) return 1;
  // The rows are copied out of the caller's memory first; the board reads the copy.
  static std::vector<uint32_t>* staging = new std::vector<uint32_t>;
  staging->resize(size_t(r.wordsPerRow) * r.rows);
  if (!DispCopyFromUser(staging->data(), r.image, bytes * r.rows))
    return DispRefuse("texture image outside the caller's memory");
  DispBoardLoadTexture(r.boardAddr, r.wordsPerRow, r.rows, staging->data());
  return 1;
}

void DispSetTextureMegabytes(uint32_t megabytes) {
  TextureMemory& m = mem();
  if (megabytes < 1) megabytes = 1;
  if (megabytes > kMaxMegabytes) megabytes = kMaxMegabytes;
  m.lines = megabytes * kLinesPerMegabyte;
  m.used.assign(size_t(kColumns) * (m.lines / kPageLines), 0);
  m.live.clear();
}

DISP_API void DispTestSetTextureMemory(DWORD megabytes) {
  std::lock_guard<std::recursive_mutex> g(DispLock());
  DispSetTextureMegabytes(megabytes);
}

DISP_API int DispTestTextureAllocations(DWORD* pagesUsed) {
  std::lock_guard<std::recursive_mutex> g(DispLock());
  DWORD pages = 0;
  for (const auto& [h, a] : mem().live) pages += a.columns * a.rows;
  if (pagesUsed) *pagesUsed = pages;
  return static_cast<int>(mem().live.size());
}
