// Bitmaps from .bmp files: LoadImageA as a program loads a texture with it,
// GetObjectA's description, the bits of both kinds of bitmap, and the files
// it refuses.
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {
// A pixel as the file's colours give it: 0xRRGGBB.
typedef uint32_t Rgb;

struct Picture {
  int width, height;
  std::vector<Rgb> pixels;  // top row first
};
const Picture picture{3, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x808040}};

// The bytes of a .bmp file of the picture at the depth given (a palette of
// its colours below 24 bits; bits 1 uses only its first two colours), bottom
// row first unless topDown; the core header, with 16-bit sizes, when core.
std::vector<BYTE> bmpFile(const Picture& p, int bits, bool topDown = false, bool core = false) {
  std::vector<Rgb> palette;
  std::vector<int> index;
  for (Rgb c : p.pixels) {
    size_t i = 0;
    while (i < palette.size() && palette[i] != c) ++i;
    if (i == palette.size()) palette.push_back(c);
    index.push_back(static_cast<int>(bits == 1 ? i % 2 : i));
  }
  const int entries = bits <= 8 ? 1 << bits : 0, entrySize = core ? 3 : 4;
  const int headerSize = core ? 12 : 40, stride = ((p.width * bits + 31) / 32) * 4;
  const int offset = 14 + headerSize + entries * entrySize;
  std::vector<BYTE> f(static_cast<size_t>(offset + stride * p.height));
  auto put = [&](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) f[at + i] = static_cast<BYTE>(v >> (8 * i));
  };
  put(0, 0x4D42, 2);
  put(2, static_cast<uint32_t>(f.size()), 4);
  put(10, static_cast<uint32_t>(offset), 4);
  put(14, static_cast<uint32_t>(headerSize), 4);
  if (core) {
    put(18, static_cast<uint32_t>(p.width), 2), put(20, static_cast<uint32_t>(p.height), 2);
    put(22, 1, 2), put(24, static_cast<uint32_t>(bits), 2);
  } else {
    put(18, static_cast<uint32_t>(p.width), 4), put(22, static_cast<uint32_t>(topDown ? -p.height : p.height), 4);
    put(26, 1, 2), put(28, static_cast<uint32_t>(bits), 2);
  }
  for (int i = 0; i < entries; ++i) put(14 + headerSize + i * entrySize, i < (int)palette.size() ? palette[i] : 0, 3);
  for (int y = 0; y < p.height; ++y) {
    const size_t row = offset + static_cast<size_t>(stride) * (topDown ? y : p.height - 1 - y);
    for (int x = 0; x < p.width; ++x) {
      const int i = y * p.width + x;
      if (bits >= 24) put(row + x * (bits / 8), p.pixels[i], 3);
      else f[row + x * bits / 8] |= static_cast<BYTE>(index[i] << (8 - bits - (x * bits) % 8));
    }
  }
  return f;
}

std::string writeFile(const std::vector<BYTE>& bytes, const char* name) {
  const std::string path = ::testing::TempDir() + "bitmap_test_" + std::to_string(GetCurrentProcessId()) + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return path;
}

// The picture's colour at (x, y) as a file of that depth keeps it.
Rgb expected(const Picture& p, int bits, int x, int y) {
  if (bits != 1) return p.pixels[y * p.width + x];
  return (y * p.width + x) % 2 == 0 ? p.pixels[0] : p.pixels[1];  // its first two colours in turn
}

struct Depth {
  int bits;
  bool topDown, core;
};
const Depth depths[] = {{24, false, false}, {32, false, false}, {8, false, false}, {4, false, false},
                        {1, false, false},  {24, true, false},  {24, false, true}};

// A DIB section keeps the file's rows as they are, so that a program hands
// bmBits to glTexImage2D; GetObject tells it what they are.
TEST(Bitmaps, ADibSectionKeepsTheFilesRowsAndDescribesThem) {
  for (const Depth& d : depths) {
    const std::vector<BYTE> file = bmpFile(picture, d.bits, d.topDown, d.core);
    const std::string path = writeFile(file, ".bmp");
    HBITMAP b = static_cast<HBITMAP>(LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0,
                                               LR_CREATEDIBSECTION | LR_LOADFROMFILE));
    std::remove(path.c_str());
    ASSERT_NE(b, nullptr) << d.bits;
    EXPECT_EQ(GetObjectA(b, 0, nullptr), static_cast<int>(sizeof(DIBSECTION)));
    BITMAP bm{};
    ASSERT_EQ(GetObjectA(b, sizeof bm, &bm), static_cast<int>(sizeof bm)) << d.bits;
    const int stride = ((picture.width * d.bits + 31) / 32) * 4;
    EXPECT_EQ(bm.bmWidth, picture.width);
    EXPECT_EQ(bm.bmHeight, picture.height);
    EXPECT_EQ(bm.bmBitsPixel, d.bits);
    EXPECT_EQ(bm.bmPlanes, 1);
    EXPECT_EQ(bm.bmWidthBytes, stride);
    ASSERT_NE(bm.bmBits, nullptr);
    const size_t rows = file.size() - static_cast<size_t>(stride * picture.height);
    EXPECT_EQ(std::memcmp(bm.bmBits, file.data() + rows, static_cast<size_t>(stride * picture.height)), 0)
        << d.bits;
    DIBSECTION ds{};
    ASSERT_EQ(GetObjectA(b, sizeof ds, &ds), static_cast<int>(sizeof ds));
    EXPECT_EQ(ds.dsBm.bmBits, bm.bmBits);
    EXPECT_EQ(ds.dsBmih.biBitCount, d.bits);
    EXPECT_EQ(ds.dsBmih.biHeight, d.topDown ? -picture.height : picture.height);
    EXPECT_EQ(ds.dsBmih.biSizeImage, static_cast<DWORD>(stride * picture.height));
    EXPECT_TRUE(DeleteObject(b));
    EXPECT_EQ(GetObjectA(b, sizeof bm, &bm), 0);
    EXPECT_FALSE(DeleteObject(b));
  }
}

// Without LR_CREATEDIBSECTION the bitmap is the screen's: 32 bits a pixel,
// top row first, whatever the file held; its bits are copied out.
TEST(Bitmaps, ADeviceBitmapHoldsThePictureInTheScreensForm) {
  for (const Depth& d : depths) {
    const std::string path = writeFile(bmpFile(picture, d.bits, d.topDown, d.core), ".bmp");
    HANDLE b = LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
    std::remove(path.c_str());
    ASSERT_NE(b, nullptr) << d.bits;
    BITMAP bm{};
    EXPECT_EQ(GetObjectA(b, sizeof(DIBSECTION), &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmBitsPixel, 32);
    EXPECT_EQ(bm.bmWidthBytes, 4 * picture.width);
    EXPECT_EQ(bm.bmBits, nullptr);
    std::vector<uint32_t> bits(static_cast<size_t>(picture.width * picture.height));
    EXPECT_EQ(GetBitmapBits(static_cast<HBITMAP>(b), static_cast<LONG>(bits.size() * 4), bits.data()),
              static_cast<LONG>(bits.size() * 4));
    for (int y = 0; y < picture.height; ++y)
      for (int x = 0; x < picture.width; ++x)
        EXPECT_EQ(bits[y * picture.width + x] & 0xFFFFFF, expected(picture, d.bits, x, y))
            << d.bits << (d.topDown ? " top-down " : " ") << x << "," << y;
    EXPECT_TRUE(DeleteObject(b));
  }
}

TEST(Bitmaps, WhatIsNoBitmapFileIsRefusedWithTheReason) {
  std::vector<BYTE> good = bmpFile(picture, 24);
  std::vector<BYTE> rle = good, truncated = good, notBmp = good, twoPlanes = good;
  rle[30] = 1;  // BI_RLE8
  truncated.resize(good.size() - 1);
  notBmp[0] = 'X';
  twoPlanes[26] = 2;
  const std::string goodPath = writeFile(good, "good.bmp");
  struct Case {
    const char* what;
    std::vector<BYTE>* file;  // null: the good file
    UINT type, flags;
    int cx;
    DWORD error;
  } const cases[] = {
      {"missing", nullptr, IMAGE_BITMAP, LR_LOADFROMFILE, 0, ERROR_FILE_NOT_FOUND},
      {"compressed", &rle, IMAGE_BITMAP, LR_LOADFROMFILE, 0, ERROR_INVALID_DATA},
      {"truncated", &truncated, IMAGE_BITMAP, LR_LOADFROMFILE, 0, ERROR_INVALID_DATA},
      {"not a bitmap", &notBmp, IMAGE_BITMAP, LR_LOADFROMFILE, 0, ERROR_INVALID_DATA},
      {"two planes", &twoPlanes, IMAGE_BITMAP, LR_LOADFROMFILE, 0, ERROR_INVALID_DATA},
      {"an icon", nullptr, IMAGE_ICON, LR_LOADFROMFILE, 0, ERROR_INVALID_PARAMETER},
      {"a resource", nullptr, IMAGE_BITMAP, 0, 0, 1814},  // ERROR_RESOURCE_NAME_NOT_FOUND
      {"stretched", nullptr, IMAGE_BITMAP, LR_LOADFROMFILE, 64, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    const std::string path = c.file ? writeFile(*c.file, "bad.bmp")
                                    : std::string(c.error == ERROR_FILE_NOT_FOUND ? "no/such/file.bmp" : goodPath);
    SetLastError(0);
    EXPECT_EQ(LoadImageA(nullptr, path.c_str(), c.type, c.cx, 0, c.flags), nullptr) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
    if (c.file) std::remove(path.c_str());
  }
  // The platform's separators name the same file.
  std::string backslashed = goodPath;
  for (char& ch : backslashed)
    if (ch == '/') ch = '\\';
  HANDLE b = LoadImageA(nullptr, backslashed.c_str(), IMAGE_BITMAP, picture.width, picture.height, LR_LOADFROMFILE);
  EXPECT_NE(b, nullptr);
  EXPECT_TRUE(DeleteObject(b));
  std::remove(goodPath.c_str());
}
}  // namespace
