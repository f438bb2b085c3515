// The board's frame-buffer planes: front and back colour, depth and stencil,
// one 32-bit word a pixel, sized to the screen. Swaps, clears and rectangle
// transfers; everything is clipped to the screen.
#include <algorithm>
#include <cstring>
#include "board_internal.h"

namespace {

constexpr int kDefaultWidth = 1280, kDefaultHeight = 1024;

BoardRect clipToScreen(const BoardState& b, BoardRect r) {
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  r.right = std::min(r.right, b.width);
  r.bottom = std::min(r.bottom, b.height);
  return r;
}

// The part on the screen of width x height pixels from (x, y): the far corner
// is computed wide, as a caller may give any coordinates.
BoardRect clipToScreen(const BoardState& b, int x, int y, int width, int height) {
  const auto inside = [](int64_t v, int limit) { return static_cast<int>(std::clamp<int64_t>(v, 0, limit)); };
  return {inside(x, b.width), inside(y, b.height), inside(int64_t{x} + std::max(width, 0), b.width),
          inside(int64_t{y} + std::max(height, 0), b.height)};
}

void resize(BoardState& b, int width, int height) {
  width = std::clamp(width, 0, 8192);
  height = std::clamp(height, 0, 8192);
  for (auto* plane : {&b.front, &b.back, &b.depth, &b.stencil}) {
    std::vector<uint32_t> next(static_cast<size_t>(width) * height, 0);
    const int w = std::min(width, b.width), h = std::min(height, b.height);
    for (int y = 0; y < h; ++y)
      std::memcpy(&next[static_cast<size_t>(y) * width], &(*plane)[static_cast<size_t>(y) * b.width], 4 * w);
    plane->swap(next);
  }
  b.width = width;
  b.height = height;
  b.sized = true;
}

}  // namespace

void BoardEnsurePlanes(BoardState& b) {
  if (!b.sized) resize(b, kDefaultWidth, kDefaultHeight);
}

std::vector<uint32_t>* BoardPlane(BoardState& b, int plane) {
  switch (plane) {
    case BOARD_PLANE_FRONT: return &b.front;
    case BOARD_PLANE_BACK: return &b.back;
    case BOARD_PLANE_STENCIL: return &b.stencil;
    case BOARD_PLANE_DEPTH: return &b.depth;
    default: return nullptr;
  }
}

void BoardClearLocked(BoardState& b, const BoardRect& rect, uint32_t mask, uint32_t updateLoc, uint32_t color,
                      uint32_t colorMask, uint32_t depth, uint32_t stencil, uint32_t stencilMask) {
  BoardEnsurePlanes(b);
  BoardEachVisiblePart(b, clipToScreen(b, rect), [&](const BoardRect& r) {
    auto fill = [&](std::vector<uint32_t>& plane, uint32_t value, uint32_t keep) {
      for (int y = r.top; y < r.bottom; ++y) {
        uint32_t* row = &plane[static_cast<size_t>(y) * b.width];
        for (int x = r.left; x < r.right; ++x) row[x] = (row[x] & keep) | (value & ~keep);
      }
    };
    if (mask & BOARD_CLEAR_COLOR) {
      if (BoardUpdatesFront(updateLoc)) fill(b.front, color, ~colorMask);
      if (BoardUpdatesBack(updateLoc)) fill(b.back, color, ~colorMask);
    }
    if (mask & BOARD_CLEAR_DEPTH) fill(b.depth, depth & 0xFFFFFF, 0);
    if (mask & BOARD_CLEAR_STENCIL) fill(b.stencil, stencil & 0xF, ~stencilMask & 0xF);
  });
  ++b.counters.clears;
}

void BoardSetScreenSize(int width, int height) {
  BoardState& b = BoardGet();
  std::lock_guard<std::mutex> hold(b.lock);
  resize(b, width, height);
}

void BoardGetScreenSize(int* width, int* height) {
  BoardState& b = BoardGet();
  std::lock_guard<std::mutex> hold(b.lock);
  BoardEnsurePlanes(b);
  *width = b.width;
  *height = b.height;
}

void BoardSwap(const BoardRect* window) {
  BoardState& b = BoardGet();
  std::lock_guard<std::mutex> hold(b.lock);
  BoardEnsurePlanes(b);
  BoardEachVisiblePart(b, clipToScreen(b, *window), [&](const BoardRect& r) {
    for (int y = r.top; y < r.bottom && r.left < r.right; ++y) {
      const size_t at = static_cast<size_t>(y) * b.width + r.left;
      std::memcpy(&b.front[at], &b.back[at], 4 * static_cast<size_t>(r.right - r.left));
    }
  });
  ++b.counters.swaps;
  BoardOutputFrameLocked(b);
}

void BoardSetVisible(const BoardRect* parts, int count) {
  BoardState& b = BoardGet();
  std::lock_guard<std::mutex> hold(b.lock);
  b.visible.assign(parts, parts + (parts && count > 0 ? count : 0));
}

void BoardPresent() {
  BoardState& b = BoardGet();
  std::lock_guard<std::mutex> hold(b.lock);
  BoardOutputFrameLocked(b);
}

void BoardClear(const BoardRect* rect, uint32_t mask, uint32_t updateLoc, uint32_t color, uint32_t colorMask,
                uint32_t depth, uint32_t stencil) {
  BoardState& b = BoardGet();
  std::lock_guard<std::mutex> hold(b.lock);
  BoardClearLocked(b, *rect, mask, updateLoc, color, colorMask, depth, stencil, 0xF);
}

// Calls rowFn(screen row pointer, caller row pointer, pixels) for each row of
// the part of the rectangle on the screen; the caller's rows are `pitch` apart.
template <class Pixel, class RowFn>
void eachRow(BoardState& b, std::vector<uint32_t>& plane, int x, int y, int width, int height, Pixel* caller,
             int pitch, RowFn rowFn) {
  const BoardRect r = clipToScreen(b, x, y, width, height);
  if (r.right <= r.left) return;
  for (int sy = r.top; sy < r.bottom; ++sy) {
    const int64_t at = (int64_t{sy} - y) * pitch + (int64_t{r.left} - x);
    rowFn(&plane[static_cast<size_t>(sy) * b.width + r.left], caller + static_cast<ptrdiff_t>(at),
          4 * static_cast<size_t>(r.right - r.left));
  }
}

bool BoardReadRect(int plane, int x, int y, int width, int height, uint32_t* out, int pitch) {
  BoardState& b = BoardGet();
  std::lock_guard<std::mutex> hold(b.lock);
  BoardEnsurePlanes(b);
  std::vector<uint32_t>* p = BoardPlane(b, plane);
  if (!p) return false;
  for (int row = 0; row < height; ++row) std::fill_n(out + static_cast<ptrdiff_t>(row) * pitch, std::max(width, 0), 0u);
  eachRow(b, *p, x, y, width, height, out, pitch, [](uint32_t* screen, uint32_t* mine, size_t bytes) {
    std::memcpy(mine, screen, bytes);
  });
  return true;
}

bool BoardWriteRect(int plane, int x, int y, int width, int height, const uint32_t* in, int pitch) {
  BoardState& b = BoardGet();
  std::lock_guard<std::mutex> hold(b.lock);
  BoardEnsurePlanes(b);
  std::vector<uint32_t>* p = BoardPlane(b, plane);
  if (!p) return false;
  eachRow(b, *p, x, y, width, height, in, pitch, [](uint32_t* screen, const uint32_t* mine, size_t bytes) {
    std::memcpy(screen, mine, bytes);
  });
  return true;
}

// Only pixels whose source and destination both lie on the screen are
// copied: the rectangle is clipped at both ends before a pixel is touched.
bool BoardCopyRect(int srcPlane, int sx, int sy, int dstPlane, int dx, int dy, int width, int height) {
  BoardState& b = BoardGet();
  std::lock_guard<std::mutex> hold(b.lock);
  BoardEnsurePlanes(b);
  std::vector<uint32_t>* src = BoardPlane(b, srcPlane);
  std::vector<uint32_t>* dst = BoardPlane(b, dstPlane);
  if (!src || !dst) return false;
  // The columns [c0, c1) and rows [r0, r1) of the rectangle that lie on the
  // screen at both ends, counted from its corner.
  const int64_t c0 = std::max({int64_t{0}, -int64_t{sx}, -int64_t{dx}});
  const int64_t c1 = std::min({int64_t{width}, int64_t{b.width} - sx, int64_t{b.width} - dx});
  const int64_t r0 = std::max({int64_t{0}, -int64_t{sy}, -int64_t{dy}});
  const int64_t r1 = std::min({int64_t{height}, int64_t{b.height} - sy, int64_t{b.height} - dy});
  if (c1 <= c0 || r1 <= r0) return true;
  const size_t bytes = 4 * static_cast<size_t>(c1 - c0);
  const auto at = [&](std::vector<uint32_t>& plane, int64_t x, int64_t y) {
    return &plane[static_cast<size_t>(y) * b.width + static_cast<size_t>(x)];
  };
  if (!b.visible.empty()) {
    // Only the destination's visible parts are written, from a copy of the
    // source taken first (the parts do not overlap, the source and the
    // destination may).
    const int64_t w = c1 - c0, h = r1 - r0;
    std::vector<uint32_t> from(static_cast<size_t>(w * h));
    for (int64_t k = 0; k < h; ++k)
      std::memcpy(&from[static_cast<size_t>(k * w)], at(*src, sx + c0, sy + r0 + k), bytes);
    const BoardRect whole{static_cast<int32_t>(dx + c0), static_cast<int32_t>(dy + r0), static_cast<int32_t>(dx + c1),
                          static_cast<int32_t>(dy + r1)};
    BoardEachVisiblePart(b, whole, [&](const BoardRect& part) {
      for (int64_t y = part.top; y < part.bottom; ++y)
        std::memcpy(at(*dst, part.left, y), &from[static_cast<size_t>((y - whole.top) * w + (part.left - whole.left))],
                    4 * static_cast<size_t>(part.right - part.left));
    });
    return true;
  }
  // Within one plane the rows go in the order that reads each source row
  // before it is overwritten, and memmove takes care of a row's own overlap:
  // the rectangle moves as a whole without a copy of it.
  const bool bottomUp = src == dst && dy > sy;
  for (int64_t k = 0; k < r1 - r0; ++k) {
    const int64_t row = bottomUp ? r1 - 1 - k : r0 + k;
    std::memmove(at(*dst, dx + c0, dy + row), at(*src, sx + c0, sy + row), bytes);
  }
  return true;
}

bool BoardWritePixel(int plane, int x, int y, uint32_t value) {
  BoardState& b = BoardGet();
  std::lock_guard<std::mutex> hold(b.lock);
  BoardEnsurePlanes(b);
  std::vector<uint32_t>* p = BoardPlane(b, plane);
  if (!p) return false;
  if (x >= 0 && y >= 0 && x < b.width && y < b.height) (*p)[static_cast<size_t>(y) * b.width + x] = value;
  return true;
}

uint32_t BoardTestPixel(int plane, int x, int y) {
  BoardState& b = BoardGet();
  std::lock_guard<std::mutex> hold(b.lock);
  BoardEnsurePlanes(b);
  std::vector<uint32_t>* p = BoardPlane(b, plane);
  if (!p || x < 0 || y < 0 || x >= b.width || y >= b.height) return 0;
  return (*p)[static_cast<size_t>(y) * b.width + x];
}
