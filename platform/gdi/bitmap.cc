// Bitmaps read from .bmp files by LoadImageA, described by GetObjectA and
// freed by DeleteObject: a DIB section keeps the file's pixels as they are,
// a device bitmap holds them in the screen's 32-bit form.
#include <windows.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>
#include "gdi_internal.h"

namespace {
constexpr WORD kBitmapFileType = 0x4D42;  // "BM"
constexpr DWORD kCoreHeaderSize = 12;      // the older header of 16-bit sizes
// The largest device bitmap made, in pixels (256 MB).
constexpr uint64_t kMostDevicePixels = 1u << 26;

struct Bitmap {
  BITMAP bm;
  BITMAPINFOHEADER header;  // what a DIB section was made from
  bool dibSection;
  std::vector<BYTE> bits;
};
std::set<Bitmap*> bitmaps;  // gdiLock guards it

Bitmap* find(HANDLE h) {
  auto* b = static_cast<Bitmap*>(h);
  return bitmaps.count(b) ? b : nullptr;
}

LONG strideOf(LONG width, int bitsPerPixel) { return ((width * bitsPerPixel + 31) / 32) * 4; }

template <class T>
bool readAt(const std::vector<BYTE>& file, size_t at, T* out) {
  if (at > file.size() || file.size() - at < sizeof(T)) return false;
  std::memcpy(out, file.data() + at, sizeof(T));
  return true;
}

// The file's header in the long form, its colour table and where its rows
// start; false for what is no uncompressed bitmap of a depth kept here.
bool parse(const std::vector<BYTE>& file, BITMAPINFOHEADER* h, std::vector<RGBQUAD>* colours, size_t* rows) {
  BITMAPFILEHEADER f;
  DWORD size;
  if (!readAt(file, 0, &f) || f.bfType != kBitmapFileType || !readAt(file, sizeof f, &size)) return false;
  size_t table = sizeof f + size;
  int entrySize = 4;
  if (size == kCoreHeaderSize) {
    struct {
      DWORD size;
      WORD width, height, planes, bitCount;
    } core;
    if (!readAt(file, sizeof f, &core)) return false;
    *h = BITMAPINFOHEADER{40, core.width, core.height, core.planes, core.bitCount, BI_RGB, 0, 0, 0, 0, 0};
    entrySize = 3;
  } else if (size < sizeof(BITMAPINFOHEADER) || !readAt(file, sizeof f, h)) {
    return false;
  }
  const int bpp = h->biBitCount;
  if (h->biCompression != BI_RGB || h->biPlanes != 1 || h->biWidth <= 0 || h->biHeight == 0 ||
      h->biWidth > 32768 || h->biHeight > 32768 || h->biHeight < -32768 ||
      (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32))
    return false;
  const DWORD entries = bpp <= 8 ? (h->biClrUsed && h->biClrUsed < (1u << bpp) ? h->biClrUsed : 1u << bpp) : 0;
  colours->assign(entries, RGBQUAD{});
  for (DWORD i = 0; i < entries; ++i) {
    if (table + entrySize * (i + 1) > file.size()) return false;
    std::memcpy(&(*colours)[i], file.data() + table + entrySize * i, 3);
  }
  h->biSize = sizeof(BITMAPINFOHEADER);
  h->biClrUsed = entries;
  const LONG height = h->biHeight < 0 ? -h->biHeight : h->biHeight;
  const uint64_t image = static_cast<uint64_t>(strideOf(h->biWidth, bpp)) * static_cast<uint64_t>(height);
  *rows = f.bfOffBits ? f.bfOffBits : table + entrySize * entries;
  if (*rows > file.size() || file.size() - *rows < image) return false;
  h->biSizeImage = static_cast<DWORD>(image);
  return true;
}

// The colour of a pixel of the file's rows, as the screen's 32-bit word.
DWORD pixelAt(const BYTE* row, LONG x, int bpp, const std::vector<RGBQUAD>& colours) {
  if (bpp >= 24) {
    const BYTE* p = row + x * (bpp / 8);
    return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16;
  }
  const int perByte = 8 / bpp;
  const unsigned index = row[x / perByte] >> (8 - bpp * (x % perByte + 1)) & ((1u << bpp) - 1);
  const RGBQUAD c = index < colours.size() ? colours[index] : RGBQUAD{};
  return DWORD(c.rgbBlue) | DWORD(c.rgbGreen) << 8 | DWORD(c.rgbRed) << 16;
}

Bitmap* fromFile(const std::vector<BYTE>& file, bool dibSection) {
  BITMAPINFOHEADER h;
  std::vector<RGBQUAD> colours;
  size_t rows;
  if (!parse(file, &h, &colours, &rows)) return nullptr;
  auto b = std::make_unique<Bitmap>();
  const LONG height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  b->dibSection = dibSection;
  b->header = h;
  if (dibSection) {
    b->bits.assign(file.begin() + static_cast<long>(rows), file.begin() + static_cast<long>(rows + h.biSizeImage));
    b->bm = BITMAP{0, h.biWidth, height, strideOf(h.biWidth, h.biBitCount), 1, h.biBitCount, nullptr};
    b->bm.bmBits = b->bits.data();
    return b.release();
  }
  const LONG stride = strideOf(h.biWidth, h.biBitCount);
  if (static_cast<uint64_t>(h.biWidth) * static_cast<uint64_t>(height) > kMostDevicePixels) return nullptr;
  b->bm = BITMAP{0, h.biWidth, height, h.biWidth * 4, 1, 32, nullptr};
  b->bits.resize(static_cast<size_t>(b->bm.bmWidthBytes) * height);
  for (LONG y = 0; y < height; ++y) {  // top row first
    const BYTE* row = file.data() + rows + stride * (h.biHeight < 0 ? y : height - 1 - y);
    for (LONG x = 0; x < h.biWidth; ++x) {
      const DWORD c = pixelAt(row, x, h.biBitCount, colours);
      std::memcpy(&b->bits[(static_cast<size_t>(y) * h.biWidth + x) * 4], &c, 4);
    }
  }
  return b.release();
}

bool readFile(std::string path, std::vector<BYTE>* out) {
  for (char& c : path)
    if (c == '\\') c = '/';
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!f) return false;
  BYTE chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f.get())) > 0) out->insert(out->end(), chunk, chunk + n);
  return true;
}
}  // namespace

// Colour and transparency options change nothing here: the file's colours
// are taken as they are.
extern "C" HANDLE LoadImageA(HINSTANCE, LPCSTR name, UINT type, int cx, int cy, UINT flags) {
  if (type != IMAGE_BITMAP || !name || cx < 0 || cy < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!(flags & LR_LOADFROMFILE) || IS_INTRESOURCE(name)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  std::vector<BYTE> file;
  Bitmap* b = nullptr;
  try {
    if (!readFile(name, &file)) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return nullptr;
    }
    b = fromFile(file, (flags & LR_CREATEDIBSECTION) != 0);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (!b) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  if ((cx && cx != b->bm.bmWidth) || (cy && cy != b->bm.bmHeight)) {  // no stretching here
    delete b;
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::lock_guard<std::mutex> g(gdiLock);
  try {
    bitmaps.insert(b);
  } catch (const std::bad_alloc&) {
    delete b;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return b;
}

extern "C" int GetObjectA(HANDLE object, int size, LPVOID buffer) {
  std::lock_guard<std::mutex> g(gdiLock);
  Bitmap* b = find(object);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (b->dibSection && (!buffer || size >= static_cast<int>(sizeof(DIBSECTION)))) {
    if (!buffer) return sizeof(DIBSECTION);
    DIBSECTION d{b->bm, b->header, {0, 0, 0}, nullptr, 0};
    std::memcpy(buffer, &d, sizeof d);
    return sizeof d;
  }
  if (!buffer) return sizeof(BITMAP);
  if (size < static_cast<int>(sizeof(BITMAP))) return 0;
  std::memcpy(buffer, &b->bm, sizeof b->bm);
  return sizeof b->bm;
}

extern "C" LONG GetBitmapBits(HBITMAP bitmap, LONG size, LPVOID bits) {
  std::lock_guard<std::mutex> g(gdiLock);
  Bitmap* b = find(bitmap);
  if (!b || size < 0 || !bits) return 0;
  const LONG n = std::min<LONG>(size, static_cast<LONG>(b->bits.size()));
  std::memcpy(bits, b->bits.data(), static_cast<size_t>(n));
  return n;
}

bool GdiDeleteBitmap(HGDIOBJ object) {
  auto* b = find(object);
  if (!b) return false;
  bitmaps.erase(b);
  delete b;
  return true;
}
