// The pixel requests: colour and stencil rectangle writes, rectangle reads,
// board-to-board copies and bitmaps. Each is checked as a kernel driver must
// before anything is read or written: the context's shared block, the
// rectangle's size, plane and buffer codes, and that every byte the request
// points to lies in memory the caller may pass (readable, and writable for a
// read's reply; what is read is copied first, through the kernel's read of
// the caller's memory), and where the rectangle lies: a read must lie on the screen,
// a write must reach it (the board clips it to the screen; a window may lie
// partly off the screen), a copy is cut to what lies on the screen at both of
// its ends.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>
#include "board/board.h"
#include "display_internal.h"

namespace {

constexpr int64_t kMaxSide = 8192;  // the board's largest screen side

template <class T>
const T& rec(const void* in) {
  return *static_cast<const T*>(in);
}

bool sizeOk(LONG width, LONG height) { return width >= 0 && height >= 0 && width <= kMaxSide && height <= kMaxSide; }

// A rectangle of columns x.. and rows top.. against the screen: whether any of
// it lies on the screen, and whether all of it does. An empty one is neither
// refused nor drawn.
struct Span {
  int64_t x, top, width, height;
  bool empty() const { return width == 0 || height == 0; }
};
bool touchesScreen(const Span& s) {
  LONG sw, sh;
  DispGetScreenSize(&sw, &sh);
  return s.empty() || (s.x < sw && s.x + s.width > 0 && s.top < sh && s.top + s.height > 0);
}
bool insideScreen(const Span& s) {
  LONG sw, sh;
  DispGetScreenSize(&sw, &sh);
  return s.empty() || (s.x >= 0 && s.x + s.width <= sw && s.top >= 0 && s.top + s.height <= sh);
}
// Rows going up from y, the bottom-most row.
Span upFrom(LONG x, LONG y, LONG w, LONG h) { return {x, int64_t{y} - h + 1, w, h}; }

// The context's block, or null with the refusal given.
const GlSharedHwState* block(const DispTarget* t, GlWord shared) {
  if (!t->hwnd) {
    DispRefuse("a pixel request needs a window's device context");
    return nullptr;
  }
  const GlSharedHwState* s = DispBoundContextBlock(shared);
  if (!s) DispRefuse("unknown or unbound shared state block");
  return s;
}

bool planeOk(DWORD plane) {
  return plane == BOARD_PLANE_FRONT || plane == BOARD_PLANE_BACK || plane == BOARD_PLANE_STENCIL ||
         plane == BOARD_PLANE_DEPTH;
}
bool colorCodeOk(DWORD code) { return code == BOARD_PLANE_FRONT || code == BOARD_PLANE_BACK; }

// The count elements of T at the caller's address as the board is to read
// them: a copy made through the kernel's read of the caller's memory, which
// refuses what cannot be read now and leaves the caller nothing to change
// after the check. Where no copy can be had, the caller's own memory once its
// mappings allow reading it; null where neither does.
template <class T>
const T* userCopy(std::vector<T>& copy, uint64_t address, uint64_t count) {
  if (count > SIZE_MAX / sizeof(T)) return nullptr;  // more than this address space holds
  try {
    copy.resize(static_cast<size_t>(count));
  } catch (const std::bad_alloc&) {
    return DispUserRange(address, count * sizeof(T), false) ? GlWordPtr<const T>(address) : nullptr;
  }
  return DispCopyFromUser(copy.data(), address, count * sizeof(T)) ? copy.data() : nullptr;
}

// Rows go up from y (the bottom-most row) unless `down`.
int writeColor(const GlSharedHwState* s, LONG x, LONG y, LONG w, LONG h, GlWord pixels, int64_t pitch, bool down) {
  if (!w || !h) return 1;
  std::vector<uint32_t> copy;
  const uint32_t* in = userCopy(copy, pixels, uint64_t(h - 1) * uint64_t(pitch) + uint64_t(w));
  if (!in) return DispRefuse("pixels outside the caller's memory");
  if (down) BoardDrawRect(s->w, x, y, w, h, in, static_cast<int>(pitch));
  else BoardDrawRect(s->w, x, y - h + 1, w, h, in + (h - 1) * pitch, -static_cast<int>(pitch));
  return 1;
}

}  // namespace

int DispWriteRect(HDC, const DispTarget* t, const void* in, void*) {
  const auto& r = rec<GlWriteRectIn>(in);
  const GlSharedHwState* s = block(t, r.sharedHw);
  if (!s) return 0;
  if (!sizeOk(r.width, r.height)) return DispRefuse("write rectangle: bad size");
  if (!touchesScreen(upFrom(r.x, r.y, r.width, r.height))) return DispRefuse("write rectangle: off the screen");
  return writeColor(s, r.x, r.y, r.width, r.height, r.pixels, r.width, false);
}

int DispWriteRectInverted(HDC, const DispTarget* t, const void* in, void*) {
  const auto& r = rec<GlWriteRectInvertedIn>(in);
  const GlSharedHwState* s = block(t, r.sharedHw);
  if (!s) return 0;
  if (!sizeOk(r.width, r.height)) return DispRefuse("inverted write rectangle: bad size");
  if (r.pitch % 4 || r.pitch / 4 < static_cast<DWORD>(r.width) || r.pitch / 4 > kMaxSide)
    return DispRefuse("inverted write rectangle: bad pitch");
  if (!touchesScreen({r.x, r.y, r.width, r.height})) return DispRefuse("inverted write rectangle: off the screen");
  return writeColor(s, r.x, r.y, r.width, r.height, r.pixels, r.pitch / 4, true);
}

int DispWriteStencilRect(HDC, const DispTarget* t, const void* in, void*) {
  const auto& r = rec<GlWriteStencilRectIn>(in);
  const GlSharedHwState* s = block(t, r.sharedHw);
  if (!s) return 0;
  if (!sizeOk(r.width, r.height)) return DispRefuse("stencil rectangle: bad size");
  if (!touchesScreen(upFrom(r.x, r.y, r.width, r.height))) return DispRefuse("stencil rectangle: off the screen");
  if (!r.width || !r.height) return 1;
  std::vector<uint32_t> copy;
  const uint32_t* values = userCopy(copy, r.values, uint64_t(r.width) * uint64_t(r.height));
  if (!values) return DispRefuse("stencil values outside the caller's memory");
  // The request carries each value in bits 28-31; the board's plane holds one
  // value a word, as its stencil test and clear take it; it writes them
  // through the stencil write mask of the context's block.
  std::vector<uint32_t> plane(size_t(r.width) * size_t(r.height));
  for (size_t i = 0; i < plane.size(); ++i) plane[i] = values[i] >> 28;
  BoardDrawStencilRect(s->w, r.x, r.y - r.height + 1, r.width, r.height, plane.data() + size_t(r.height - 1) * r.width,
                       -r.width);
  return 1;
}

// Rows from y upward into the reply buffer. Only pixels that exist are read:
// the caller reads the part of a rectangle that lies on the screen.
int DispReadRect(HDC, const DispTarget* t, const void* in, int outSize, void* out) {
  const auto& r = rec<GlReadRectIn>(in);
  if (!block(t, r.sharedHw)) return 0;
  if (!sizeOk(r.width, r.height)) return DispRefuse("read rectangle: bad size");
  if (!insideScreen(upFrom(r.x, r.y, r.width, r.height))) return DispRefuse("read rectangle: not inside the screen");
  if (!planeOk(r.plane)) return DispRefuse("read rectangle: unknown plane");
  const uint64_t bytes = uint64_t(r.width) * uint64_t(r.height) * 4;
  if (outSize < 0 || uint64_t(outSize) < bytes) return DispRefuse("read rectangle: reply buffer too small");
  auto* dst = static_cast<uint32_t*>(out);
  if (!DispUserRange(reinterpret_cast<uintptr_t>(dst), bytes, true)) return DispRefuse("reply buffer outside the caller's memory");
  if (r.width && r.height) {
    BoardReadRect(static_cast<int>(r.plane), r.x, r.y - r.height + 1, r.width, r.height, dst + (r.height - 1) * r.width,
                  -r.width);
    // Stencil values go back in bits 28-31, as they came.
    if (r.plane == BOARD_PLANE_STENCIL)
      for (uint64_t i = 0; i < uint64_t(r.width) * uint64_t(r.height); ++i) dst[i] <<= 28;
  }
  return 1;
}

// The copy is cut to the pixels whose source and destination both lie on the
// screen before the board is asked, so that its work (and the time the
// display lock is held) is bounded by the screen whatever the request says;
// a copy of which nothing is left is refused.
int DispCopyPixels(HDC, const DispTarget* t, const void* in, void*) {
  const auto& r = rec<GlCopyPixelsIn>(in);
  if (!block(t, r.sharedHw)) return 0;
  if (!sizeOk(r.width, r.height)) return DispRefuse("copy: bad size");
  if (!colorCodeOk(r.readCode) || !colorCodeOk(r.drawCode)) return DispRefuse("copy: buffer code not 2 or 3");
  LONG sw, sh;
  DispGetScreenSize(&sw, &sh);
  // Columns [c0, c1) and rows [r0, r1) of the rectangle, from its corner.
  const int64_t c0 = std::max({int64_t{0}, -int64_t{r.srcX}, -int64_t{r.dstX}});
  const int64_t c1 = std::min({int64_t{r.width}, int64_t{sw} - r.srcX, int64_t{sw} - r.dstX});
  const int64_t r0 = std::max({int64_t{0}, -int64_t{r.srcTop}, -int64_t{r.dstTop}});
  const int64_t r1 = std::min({int64_t{r.height}, int64_t{sh} - r.srcTop, int64_t{sh} - r.dstTop});
  if (c1 <= c0 || r1 <= r0) return DispRefuse("copy: nothing of it on the screen");
  // Every value below lies on the screen.
  BoardCopyRect(static_cast<int>(r.readCode), static_cast<int>(r.srcX + c0), static_cast<int>(r.srcTop + r0),
                static_cast<int>(r.drawCode), static_cast<int>(r.dstX + c0), static_cast<int>(r.dstTop + r0),
                static_cast<int>(c1 - c0), static_cast<int>(r1 - r0));
  return 1;
}

int DispDrawBitmap(HDC, const DispTarget* t, const void* in, void*) {
  const auto& r = rec<GlDrawBitmapIn>(in);
  const GlSharedHwState* s = block(t, r.sharedHw);
  if (!s) return 0;
  if (!sizeOk(r.width, r.height)) return DispRefuse("bitmap: bad size");
  if (r.skipRows > kMaxSide || r.skipPixels > 8 * kMaxSide || r.rowStride > kMaxSide ||
      uint64_t(r.skipPixels) + uint64_t(r.width) > 8 * uint64_t(r.rowStride))
    return DispRefuse("bitmap: bad layout");
  if (r.width == 0 || r.height == 0) return 1;
  const uint64_t first = uint64_t(r.skipRows) * r.rowStride;
  const uint64_t bytes = uint64_t(r.height - 1) * r.rowStride + (uint64_t(r.skipPixels) + r.width + 7) / 8;
  std::vector<uint8_t> copy;
  const uint8_t* bits = userCopy(copy, uint64_t(r.bits) + first, bytes);
  if (!bits) return DispRefuse("bitmap outside the caller's memory");
  BoardDrawBitmap(s->w, r.x, r.y, r.width, r.height, bits, static_cast<int>(r.skipPixels),
                  static_cast<int>(r.rowStride), r.lsbFirst != 0, r.color);
  return 1;
}

// GDI's reads and writes of what the screen shows, for its transfers to and
// from windows and the display: the front colour buffer, its alpha kept.
namespace {
constexpr uint32_t kColourBits = 0x00FFFFFF;
}

DISP_API void DispReadScreen(LONG x, LONG y, LONG width, LONG height, DWORD* out) {
  if (width <= 0 || height <= 0) return;
  std::lock_guard<std::recursive_mutex> g(DispLock());
  BoardReadRect(BOARD_PLANE_FRONT, x, y, width, height, out, width);
  for (size_t i = 0; i < size_t(width) * size_t(height); ++i) out[i] &= kColourBits;
}

DISP_API void DispWriteScreen(LONG x, LONG y, LONG width, LONG height, const DWORD* in) {
  if (width <= 0 || height <= 0) return;
  std::lock_guard<std::recursive_mutex> g(DispLock());
  std::vector<uint32_t> block(size_t(width) * size_t(height));
  BoardReadRect(BOARD_PLANE_FRONT, x, y, width, height, block.data(), width);
  for (size_t i = 0; i < block.size(); ++i) block[i] = (block[i] & ~kColourBits) | (in[i] & kColourBits);
  BoardWriteRect(BOARD_PLANE_FRONT, x, y, width, height, block.data(), width);
}
