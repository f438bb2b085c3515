// Pixel transfers between device contexts and from DIBs: BitBlt,
// StretchDIBits and SetDIBitsToDevice, and FillRect. Each is one transfer of a source
// rectangle onto a destination rectangle, stretched or mirrored as their
// extents say; what lies outside either surface is left out. The screen is
// the display driver's: a window's device context reads what the screen
// shows in the window and draws there.
#include <windows.h>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>
#include "display/display.h"
#include "gdi_internal.h"

namespace {
// A rectangle, its corner and extents; a negative extent runs from the corner
// the other way, so the rectangle holds the columns x + width to x - 1.
struct Area {
  int64_t x, y, width, height;
};

// Columns or rows [from, to) of an extent, or none.
struct Span {
  int64_t from, to;
  bool empty() const { return to <= from; }
};
Span clip(int64_t at, int64_t extent, int64_t size) { return {std::max<int64_t>(at, 0), std::min(at + extent, size)}; }

// Makes the extent positive; true when it was negative.
bool normalize(int64_t& at, int64_t& extent) {
  if (extent >= 0) return false;
  at += extent, extent = -extent;
  return true;
}

// The block of columns xs and rows ys of a surface, 0x00RRGGBB, row by row.
void readBlock(const GdiSurface& s, Span xs, Span ys, std::vector<DWORD>& out) {
  const LONG w = LONG(xs.to - xs.from), h = LONG(ys.to - ys.from);
  out.resize(size_t(w) * size_t(h));
  if (s.screen) return DispReadScreen(s.area.left + LONG(xs.from), s.area.top + LONG(ys.from), w, h, out.data());
  for (LONG r = 0; r < h; ++r)
    for (LONG c = 0; c < w; ++c) out[size_t(r) * w + c] = GdiGetPixel(s.pixels, LONG(xs.from) + c, LONG(ys.from) + r);
}

void writeBlock(const GdiSurface& s, Span xs, Span ys, const std::vector<DWORD>& in) {
  const LONG w = LONG(xs.to - xs.from), h = LONG(ys.to - ys.from);
  if (s.screen) return DispWriteScreen(s.area.left + LONG(xs.from), s.area.top + LONG(ys.from), w, h, in.data());
  for (LONG r = 0; r < h; ++r)
    for (LONG c = 0; c < w; ++c) GdiSetPixel(s.pixels, LONG(xs.from) + c, LONG(ys.from) + r, in[size_t(r) * w + c]);
}

// The source pixel of destination pixel i of an extent of n taken from one of
// m starting at from: the one under the destination pixel's centre.
int64_t sourceOf(int64_t i, int64_t n, int64_t from, int64_t m, bool mirror) {
  if (mirror) i = n - 1 - i;
  return from + (2 * i + 1) * m / (2 * n);
}

// Copies the source area of src onto the destination area of dst. Both
// surfaces are valid while gdiLock is held.
void transfer(const GdiSurface& dst, Area d, const GdiSurface& src, Area s) {
  const bool mirrorX = normalize(d.x, d.width) != normalize(s.x, s.width);
  const bool mirrorY = normalize(d.y, d.height) != normalize(s.y, s.height);
  const Span dx = clip(d.x, d.width, dst.width()), dy = clip(d.y, d.height, dst.height());
  const Span sx = clip(s.x, s.width, src.width()), sy = clip(s.y, s.height, src.height());
  if (dx.empty() || dy.empty() || sx.empty() || sy.empty()) return;
  std::vector<DWORD> from, to;
  readBlock(src, sx, sy, from);
  readBlock(dst, dx, dy, to);  // what the source does not reach stays as it is
  const int64_t fromWidth = sx.to - sx.from, toWidth = dx.to - dx.from;
  for (int64_t y = dy.from; y < dy.to; ++y) {
    const int64_t v = sourceOf(y - d.y, d.height, s.y, s.height, mirrorY);
    if (v < sy.from || v >= sy.to) continue;
    for (int64_t x = dx.from; x < dx.to; ++x) {
      const int64_t u = sourceOf(x - d.x, d.width, s.x, s.width, mirrorX);
      if (u >= sx.from && u < sx.to)
        to[size_t((y - dy.from) * toWidth + (x - dx.from))] = from[size_t((v - sy.from) * fromWidth + (u - sx.from))];
    }
  }
  writeBlock(dst, dx, dy, to);
}

// A DIB of the caller's as a source; its rectangle's y measured from the
// bottom row when the DIB is bottom-up becomes one from the top.
bool dibSource(const BITMAPINFO* info, const void* bits, Area* s, GdiSurface* surface) {
  *surface = GdiSurface{};
  if (!GdiDibPixels(info, bits, &surface->pixels)) return false;
  if (!surface->pixels.topDown) s->y = surface->pixels.height - s->y - s->height;
  return true;
}

bool sourceCopy(DWORD rop) {
  if (rop == SRCCOPY) return true;
  SetLastError(ERROR_INVALID_PARAMETER);  // the only raster operation here
  return false;
}

template <class F>
auto guarded(F f, decltype(f()) failed) -> decltype(f()) {
  try {
    std::lock_guard<std::mutex> g(gdiLock);
    return f();
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return failed;
  }
}
}  // namespace

extern "C" BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop) {
  if (!sourceCopy(rop)) return FALSE;
  return guarded(
      [&]() -> BOOL {
        GdiSurface to, from;
        if (!GdiSurfaceOf(dst, &to) || !GdiSurfaceOf(src, &from)) {
          SetLastError(ERROR_INVALID_HANDLE);
          return FALSE;
        }
        transfer(to, {x, y, width, height}, from, {srcX, srcY, width, height});
        return TRUE;
      },
      FALSE);
}

extern "C" int StretchDIBits(HDC hdc, int x, int y, int width, int height, int srcX, int srcY, int srcWidth,
                             int srcHeight, const void* bits, const BITMAPINFO* info, UINT, DWORD rop) {
  if (!sourceCopy(rop) || width == 0 || height == 0 || srcWidth == 0 || srcHeight == 0) return 0;
  return guarded(
      [&]() -> int {
        GdiSurface to, from;
        Area s{srcX, srcY, srcWidth, srcHeight};
        if (!GdiSurfaceOf(hdc, &to) || !dibSource(info, bits, &s, &from)) {
          SetLastError(ERROR_INVALID_PARAMETER);
          return 0;
        }
        transfer(to, {x, y, width, height}, from, s);
        return static_cast<int>(std::min<int64_t>(std::abs(int64_t{srcHeight}), INT32_MAX));
      },
      0);
}

// bits holds rows startScan.. of the DIB only: they are a DIB of their own,
// and the source rectangle's rows are counted from the first of them.
extern "C" int SetDIBitsToDevice(HDC hdc, int x, int y, DWORD width, DWORD height, int srcX, int srcY,
                                 UINT startScan, UINT lines, const void* bits, const BITMAPINFO* info, UINT) {
  if (!info || lines == 0) return 0;
  const int64_t dibHeight = std::abs(int64_t{info->bmiHeader.biHeight});
  if (startScan >= dibHeight || dibHeight > INT32_MAX) return 0;
  lines = static_cast<UINT>(std::min<int64_t>(lines, dibHeight - startScan));
  BITMAPINFO band = *info;
  band.bmiHeader.biHeight = info->bmiHeader.biHeight < 0 ? -LONG(lines) : LONG(lines);
  const int64_t w = std::min<DWORD>(width, INT32_MAX), h = std::min<DWORD>(height, INT32_MAX);
  return guarded(
      [&]() -> int {
        GdiSurface to, from;
        Area s{srcX, int64_t{srcY} - startScan, w, h};
        if (!GdiSurfaceOf(hdc, &to) || !dibSource(&band, bits, &s, &from)) {
          SetLastError(ERROR_INVALID_PARAMETER);
          return 0;
        }
        transfer(to, {x, y, w, h}, from, s);
        return static_cast<int>(lines);
      },
      0);
}

extern "C" int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return guarded(
      [&]() -> int {
        GdiSurface s;
        bool fills = false;
        DWORD rgb = 0;
        if (!GdiSurfaceOf(hdc, &s) || !GdiBrushFill(brush, &fills, &rgb)) {
          SetLastError(ERROR_INVALID_HANDLE);
          return 0;
        }
        const Span xs = clip(rect->left, int64_t{rect->right} - rect->left, s.width());
        const Span ys = clip(rect->top, int64_t{rect->bottom} - rect->top, s.height());
        if (fills && !xs.empty() && !ys.empty())
          writeBlock(s, xs, ys, std::vector<DWORD>(size_t((xs.to - xs.from) * (ys.to - ys.from)), rgb));
        return 1;
      },
      0);
}
