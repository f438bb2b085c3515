// Bitmaps: read from .bmp files by LoadImageA, made by CreateDIBSection and
// CreateCompatibleBitmap, described by GetObjectA, read by GetDIBits and
// freed by DeleteObject. A DIB section keeps its pixels as the DIB lays them
// out; a device bitmap holds them in the screen's 32-bit form (or one bit a
// pixel, when monochrome), top row first.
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

constexpr RGBQUAD kMonoColours[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
constexpr DWORD kWhite = 0xFFFFFF;

struct Bitmap {
  BITMAP bm;
  BITMAPINFOHEADER header;  // what a DIB section was made from
  bool dibSection;
  std::vector<BYTE> bits;
  std::vector<RGBQUAD> colours;  // a DIB section's colour table
  bool mono = false;             // a monochrome device bitmap
  HDC selectedIn = nullptr;
};
std::set<Bitmap*> bitmaps;  // gdiLock guards it

// The 1 by 1 monochrome bitmap a memory device context starts with, made
// when the library loads: no call has to allocate it.
Bitmap stockBitmap{BITMAP{0, 1, 1, 2, 1, 1, nullptr}, BITMAPINFOHEADER{}, false, std::vector<BYTE>(2), {}, true};
Bitmap* defaultBitmap() { return &stockBitmap; }

Bitmap* find(HANDLE h) {
  auto* b = static_cast<Bitmap*>(h);
  return b == defaultBitmap() || bitmaps.count(b) ? b : nullptr;
}

// A row's bytes, padded to four; in 64 bits, as the caller's width may be any.
LONG strideOf(LONG width, int bitsPerPixel) {
  return static_cast<LONG>((int64_t{width} * bitsPerPixel + 31) / 32 * 4);
}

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
DWORD pixelAt(const BYTE* row, LONG x, int bpp, const RGBQUAD* colours, size_t count) {
  if (bpp >= 24) {
    const BYTE* p = row + x * (bpp / 8);
    return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16;
  }
  const int perByte = 8 / bpp;
  const unsigned index = row[x / perByte] >> (8 - bpp * (x % perByte + 1)) & ((1u << bpp) - 1);
  const RGBQUAD c = index < count ? colours[index] : RGBQUAD{};
  return DWORD(c.rgbBlue) | DWORD(c.rgbGreen) << 8 | DWORD(c.rgbRed) << 16;
}

// The entry of the colour table a colour is written as: its own, else the
// nearest one.
unsigned nearestIndex(const GdiPixels& p, DWORD rgb) {
  unsigned best = 0;
  long bestDistance = -1;
  for (int i = 0; i < p.colourCount; ++i) {
    const RGBQUAD& c = p.colours[i];
    const long dr = long(rgb >> 16 & 0xFF) - c.rgbRed, dg = long(rgb >> 8 & 0xFF) - c.rgbGreen,
               db = long(rgb & 0xFF) - c.rgbBlue, d = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || d < bestDistance) best = static_cast<unsigned>(i), bestDistance = d;
  }
  return best;
}

BYTE* rowOf(const GdiPixels& p, LONG y) { return p.bits + size_t(p.stride) * size_t(p.topDown ? y : p.height - 1 - y); }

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
    b->colours = colours;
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
      const DWORD c = pixelAt(row, x, h.biBitCount, colours.data(), colours.size());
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
  if (b == defaultBitmap()) return true;  // a stock object
  bitmaps.erase(b);
  delete b;
  return true;
}

DWORD GdiGetPixel(const GdiPixels& p, LONG x, LONG y) {
  return pixelAt(rowOf(p, y), x, p.bitsPerPixel, p.colours, static_cast<size_t>(p.colourCount));
}

void GdiSetPixel(const GdiPixels& p, LONG x, LONG y, DWORD rgb) {
  BYTE* row = rowOf(p, y);
  if (p.bitsPerPixel >= 24) {
    BYTE* q = row + x * (p.bitsPerPixel / 8);
    q[0] = static_cast<BYTE>(rgb), q[1] = static_cast<BYTE>(rgb >> 8), q[2] = static_cast<BYTE>(rgb >> 16);
    if (p.bitsPerPixel == 32) q[3] = 0;
    return;
  }
  // Colour to monochrome: the background colour (white) is white, every other colour black.
  const unsigned index = p.mono ? (rgb & kWhite) == kWhite : nearestIndex(p, rgb);
  const int perByte = 8 / p.bitsPerPixel, shift = 8 - p.bitsPerPixel * (x % perByte + 1);
  BYTE& byte = row[x / perByte];
  byte = static_cast<BYTE>((byte & ~(((1u << p.bitsPerPixel) - 1) << shift)) | index << shift);
}

namespace {
// A header of a DIB this GDI makes or converts: 24 or 32 bits, BI_RGB, of a
// size the device bitmaps may have.
bool dibHeaderOk(const BITMAPINFOHEADER& h) {
  const int64_t height = h.biHeight < 0 ? -int64_t{h.biHeight} : h.biHeight;
  return h.biSize >= sizeof(BITMAPINFOHEADER) && h.biPlanes == 1 && h.biCompression == BI_RGB &&
         (h.biBitCount == 24 || h.biBitCount == 32) && h.biWidth > 0 && height > 0 &&
         uint64_t(h.biWidth) * uint64_t(height) <= kMostDevicePixels;
}

GdiPixels pixelsOf(Bitmap* b) {
  GdiPixels p;
  p.width = b->bm.bmWidth, p.height = b->bm.bmHeight, p.stride = b->bm.bmWidthBytes;
  p.bitsPerPixel = b->bm.bmBitsPixel;
  p.topDown = !b->dibSection || b->header.biHeight < 0;
  p.mono = b->mono;
  p.bits = b->bits.data();
  if (b->mono) p.colours = kMonoColours, p.colourCount = 2;
  else p.colours = b->colours.data(), p.colourCount = static_cast<int>(b->colours.size());
  return p;
}

// Stores a new bitmap; null (with the reason as the last error) when out of memory.
HGDIOBJ keep(std::unique_ptr<Bitmap> b) {
  try {
    bitmaps.insert(b.get());
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return b.release();
}

// A cleared DIB section of the header's format and size; gdiLock held.
HGDIOBJ newDibSection(BITMAPINFOHEADER h, const std::vector<RGBQUAD>& colours) {
  const LONG height = h.biHeight < 0 ? -h.biHeight : h.biHeight, stride = strideOf(h.biWidth, h.biBitCount);
  h.biSize = sizeof h;
  h.biSizeImage = static_cast<DWORD>(stride * height);
  h.biClrUsed = static_cast<DWORD>(colours.size());
  try {
    auto b = std::make_unique<Bitmap>(Bitmap{BITMAP{0, h.biWidth, height, stride, 1, h.biBitCount, nullptr}, h,
                                             true, std::vector<BYTE>(h.biSizeImage), colours});
    b->bm.bmBits = b->bits.data();
    return keep(std::move(b));
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}
}  // namespace

bool GdiDibPixels(const BITMAPINFO* info, const void* bits, GdiPixels* p) {
  if (!info || !bits || !dibHeaderOk(info->bmiHeader)) return false;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  *p = GdiPixels{};
  p->width = h.biWidth;
  p->height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  p->stride = strideOf(h.biWidth, h.biBitCount);
  p->bitsPerPixel = h.biBitCount;
  p->topDown = h.biHeight < 0;
  p->bits = static_cast<BYTE*>(const_cast<void*>(bits));
  return true;
}

HGDIOBJ GdiDefaultBitmap() { return defaultBitmap(); }
bool GdiIsBitmap(HGDIOBJ object) { return find(object) != nullptr; }

bool GdiBitmapPixels(HGDIOBJ bitmap, GdiPixels* p) {
  Bitmap* b = find(bitmap);
  if (b) *p = pixelsOf(b);
  return b != nullptr;
}

HDC GdiBitmapSelectedIn(HGDIOBJ bitmap) {
  Bitmap* b = find(bitmap);
  return b && b != defaultBitmap() ? b->selectedIn : nullptr;
}

void GdiSetBitmapSelection(HGDIOBJ bitmap, HDC hdc) {
  if (Bitmap* b = find(bitmap)) b->selectedIn = hdc;
}

HGDIOBJ GdiNewDeviceBitmap(LONG width, LONG height, bool mono) {
  if (width <= 0 || height <= 0 || uint64_t(width) * uint64_t(height) > kMostDevicePixels) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const LONG stride = mono ? (width + 15) / 16 * 2 : width * 4;  // device rows are whole 16-bit words
  try {
    auto b = std::make_unique<Bitmap>(Bitmap{BITMAP{0, width, height, stride, 1, WORD(mono ? 1 : 32), nullptr},
                                             BITMAPINFOHEADER{}, false, std::vector<BYTE>(size_t(stride) * height),
                                             {}, mono});
    return keep(std::move(b));
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

HGDIOBJ GdiNewBitmapLike(HGDIOBJ model, LONG width, LONG height) {
  Bitmap* m = find(model);
  if (!m || !m->dibSection) return GdiNewDeviceBitmap(width, height, m && m->mono);
  BITMAPINFOHEADER h = m->header;
  h.biWidth = width;
  h.biHeight = h.biHeight < 0 ? -height : height;
  if (width <= 0 || height <= 0 || uint64_t(width) * uint64_t(height) > kMostDevicePixels) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return newDibSection(h, m->colours);
}

extern "C" HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT, void** bits, HANDLE section, DWORD) {
  if (bits) *bits = nullptr;
  if (!info || section || !dibHeaderOk(info->bmiHeader)) {  // no file mappings here
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::lock_guard<std::mutex> g(gdiLock);
  auto* b = static_cast<Bitmap*>(newDibSection(info->bmiHeader, {}));
  if (b && bits) *bits = b->bits.data();
  return reinterpret_cast<HBITMAP>(b);
}

// Rows of the DIB are counted from its bottom unless it is top-down; the
// bitmap's row for DIB row r is found the same way from the bitmap's height.
extern "C" int GetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT) {
  if (!GdiIsDC(hdc) || !info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard<std::mutex> g(gdiLock);
  Bitmap* b = find(bitmap);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  BITMAPINFOHEADER& h = info->bmiHeader;
  if (!bits && h.biBitCount == 0) {  // what the bitmap is
    h = BITMAPINFOHEADER{sizeof h, b->bm.bmWidth, b->bm.bmHeight, 1, b->bm.bmBitsPixel, BI_RGB,
                         static_cast<DWORD>(strideOf(b->bm.bmWidth, b->bm.bmBitsPixel) * b->bm.bmHeight), 0, 0, 0, 0};
    return 1;
  }
  GdiPixels out;
  if (!dibHeaderOk(h)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const LONG dibHeight = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  if (!bits) {
    h.biSizeImage = static_cast<DWORD>(strideOf(h.biWidth, h.biBitCount) * dibHeight);
    return 1;
  }
  GdiDibPixels(info, bits, &out);
  const GdiPixels in = pixelsOf(b);
  const LONG first = static_cast<LONG>(std::min<UINT>(start, static_cast<UINT>(in.height)));
  const LONG end = static_cast<LONG>(std::min<uint64_t>(uint64_t{start} + lines, static_cast<uint64_t>(in.height)));
  // The caller's buffer holds rows start.. only: it is read as a DIB of those rows.
  out.height = std::max<LONG>(end - first, 0);
  const LONG width = std::min(in.width, out.width);
  for (LONG r = first; r < end; ++r) {
    const LONG bitmapRow = h.biHeight < 0 ? r : in.height - 1 - r;
    const LONG bufferRow = h.biHeight < 0 ? r - first : out.height - 1 - (r - first);
    for (LONG x = 0; x < width; ++x) GdiSetPixel(out, x, bufferRow, GdiGetPixel(in, x, bitmapRow));
  }
  return end - first;
}
