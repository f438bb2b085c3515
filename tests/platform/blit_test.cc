// GDI's pixel transfers as programs use them: DIB sections in memory device
// contexts, BitBlt between them and from a window OpenGL drew in, GetDIBits
// of a screenshot, StretchDIBits and SetDIBitsToDevice showing an image,
// FillRect, monochrome bitmaps, palettes, and the text measures against the
// glyphs wglUseFontBitmaps draws. DIB rows are read here by the documented
// layout: rows padded to four bytes, bottom row first unless the height is
// negative.
#include <gtest/gtest.h>
#include <windows.h>
#include <GL/gl.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "program_window.h"

namespace {
typedef uint32_t Rgb;  // 0xRRGGBB

int strideOf(int width, int bits) { return (width * bits + 31) / 32 * 4; }

// A DIB of the caller's memory, or a DIB section (bits then its memory).
struct Dib {
  int width, height, bits;
  bool topDown;
  BITMAPINFO info{};
  std::vector<BYTE> own;
  BYTE* data = nullptr;
  HBITMAP section = nullptr;

  Dib(int w, int h, int b, bool down, bool asSection = false) : width(w), height(h), bits(b), topDown(down) {
    info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), w, down ? -h : h, 1, WORD(b), BI_RGB, 0, 0, 0, 0, 0};
    if (asSection) {
      void* p = nullptr;
      section = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
      data = static_cast<BYTE*>(p);
    } else {
      own.assign(size_t(stride()) * h, 0);
      data = own.data();
    }
  }
  ~Dib() {
    if (section) DeleteObject(section);
  }
  int stride() const { return strideOf(width, bits); }
  BYTE* pixel(int x, int y) { return data + size_t(stride()) * (topDown ? y : height - 1 - y) + x * bits / 8; }
  Rgb at(int x, int y) {  // y from the top of the picture
    const BYTE* p = pixel(x, y);
    return Rgb(p[2]) << 16 | Rgb(p[1]) << 8 | p[0];
  }
  void set(int x, int y, Rgb c) {
    BYTE* p = pixel(x, y);
    p[0] = BYTE(c), p[1] = BYTE(c >> 8), p[2] = BYTE(c >> 16);
  }
  void paint(Rgb (*colour)(int x, int y)) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) set(x, y, colour(x, y));
  }
};

Rgb pattern(int x, int y) { return Rgb(0x10 * (x + 1)) << 16 | Rgb(0x20 * (y + 1)) << 8 | 0x5A; }

// A memory device context with a bitmap selected, given back at the end.
struct MemoryDC {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ was;
  explicit MemoryDC(HBITMAP b) : was(SelectObject(dc, b)) {}
  ~MemoryDC() {
    SelectObject(dc, was);
    DeleteDC(dc);
  }
};

// A window OpenGL draws in, its context current.
struct GlWindow : ProgramWindow {
  HGLRC rc;
  GlWindow(int x, int y, int w, int h) : ProgramWindow(x, y, w, h), rc(wglCreateContext(hdc)) {
    wglMakeCurrent(hdc, rc);
  }
  ~GlWindow() {
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(rc);
  }
  // What the screen shows of the window, rows from the bottom as OpenGL reads them.
  std::vector<Rgb> front(int w, int h) {
    std::vector<GLubyte> p(size_t(w) * h * 4);
    glFinish();
    glReadBuffer(GL_FRONT);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    std::vector<Rgb> rgb(size_t(w) * h);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = Rgb(p[4 * i]) << 16 | Rgb(p[4 * i + 1]) << 8 | p[4 * i + 2];
    return rgb;
  }
};
}  // namespace

// A copy between DIB sections of each depth and row order moves the picture
// as it is seen, converts the depth, and leaves the padding of the rows alone.
TEST(Blits, BitBltBetweenDibSectionsOfEachDepthAndRowOrder) {
  struct Case {
    int srcBits;
    bool srcDown;
    int dstBits;
    bool dstDown;
  };
  const Case cases[] = {{24, false, 24, false}, {24, false, 32, true}, {32, true, 24, false},
                        {32, false, 32, true},  {24, true, 24, false}};
  for (const Case& c : cases) {
    Dib src(3, 4, c.srcBits, c.srcDown, true), dst(3, 4, c.dstBits, c.dstDown, true);
    ASSERT_NE(src.section, nullptr);
    ASSERT_NE(dst.data, nullptr);
    src.paint(pattern);
    for (int y = 0; y < 4; ++y)  // the bytes past each row's pixels
      std::memset(dst.pixel(0, y) + 3 * c.dstBits / 8, 0xAB, size_t(dst.stride() - 3 * c.dstBits / 8));
    MemoryDC from(src.section), to(dst.section);
    ASSERT_TRUE(BitBlt(to.dc, 0, 0, 3, 4, from.dc, 0, 0, SRCCOPY));
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 3; ++x)
        EXPECT_EQ(dst.at(x, y), pattern(x, y)) << c.srcBits << "->" << c.dstBits << " " << x << "," << y;
      for (int i = 3 * c.dstBits / 8; i < dst.stride(); ++i) EXPECT_EQ(dst.pixel(0, y)[i], 0xAB);
    }
  }
}

// The rectangles are in the device contexts' coordinates, top-left origin;
// what lies outside either bitmap is left out, the rest stays as it was; only
// SRCCOPY is known, and a handle of no device context fails.
TEST(Blits, BitBltPlacesClipsAndRefuses) {
  Dib src(4, 4, 24, false, true), dst(4, 4, 32, true, true);
  src.paint(pattern);
  MemoryDC from(src.section), to(dst.section);
  ASSERT_TRUE(BitBlt(to.dc, -1, 2, 4, 4, from.dc, 1, 0, SRCCOPY));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const bool reached = y >= 2 && x < 2;
      EXPECT_EQ(dst.at(x, y), reached ? pattern(x + 2, y - 2) : 0u) << x << "," << y;
    }
  EXPECT_FALSE(BitBlt(to.dc, 0, 0, 1, 1, from.dc, 0, 0, 0x00EE0086));  // SRCPAINT
  EXPECT_FALSE(BitBlt(to.dc, 0, 0, 1, 1, reinterpret_cast<HDC>(&src), 0, 0, SRCCOPY));
  EXPECT_EQ(dst.at(0, 0), 0u);
}

// A screenshot: the window OpenGL drew in is copied from its device context
// into a bitmap of the screen's kind and read with GetDIBits, and into a DIB
// section; both hold what OpenGL reads from the front buffer. The desktop's
// device context shows the same pixels at the window's place on the screen.
TEST(Blits, AWindowOpenGlDrewInCopiedIntoBitmapsAsAScreenshot) {
  constexpr int W = 40, H = 30;
  GlWindow w(24, 16, W, H);
  ASSERT_EQ(wglGetCurrentContext(), w.rc);
  glClearColor(0.2f, 0.4f, 0.6f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glColor3f(1, 0.5f, 0);
  glRectf(-1, -1, 0, 0.5f);  // the lower left: columns 0-19, rows 0-22 from the bottom
  SwapBuffers(w.hdc);
  const std::vector<Rgb> shown = w.front(W, H);
  ASSERT_NE(shown[0], shown[size_t(W) * H - 1]);

  HDC screen = GetDC(nullptr);
  for (HDC source : {w.hdc, GetWindowDC(w.hwnd), screen}) {
    const int x0 = source == screen ? 24 : 0, y0 = source == screen ? 16 : 0;
    HDC memory = CreateCompatibleDC(w.hdc);
    HBITMAP shot = CreateCompatibleBitmap(w.hdc, W, H);
    BITMAP bm{};
    ASSERT_EQ(GetObjectA(shot, sizeof bm, &bm), int(sizeof bm));
    EXPECT_EQ(bm.bmBitsPixel, 32);
    HGDIOBJ was = SelectObject(memory, shot);
    ASSERT_TRUE(BitBlt(memory, 0, 0, W, H, source, x0, y0, SRCCOPY));
    SelectObject(memory, was);
    Dib read(W, H, 24, false);
    EXPECT_EQ(GetDIBits(memory, shot, 0, H, read.data, &read.info, DIB_RGB_COLORS), H);
    Dib section(W, H, 32, true, true);
    MemoryDC into(section.section);
    ASSERT_TRUE(BitBlt(into.dc, 0, 0, W, H, source, x0, y0, SRCCOPY));
    int differing = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const Rgb want = shown[size_t(H - 1 - y) * W + x];
        differing += read.at(x, y) != want || section.at(x, y) != want;
      }
    EXPECT_EQ(differing, 0);
    DeleteObject(shot);
    DeleteDC(memory);
    if (source != w.hdc && source != screen) ReleaseDC(w.hwnd, source);
  }
  ReleaseDC(nullptr, screen);
}

// GetDIBits counts scan lines from the DIB's first row in memory (the
// bottom unless top-down) and writes the rows it copies to the start of the
// buffer; it returns how many. With no buffer it describes the bitmap or the
// size of its rows; formats it cannot write, and bad handles, give 0.
TEST(Blits, GetDIBitsCopiesTheScanLinesAskedFor) {
  constexpr int W = 3, H = 4;
  Dib picture(W, H, 32, true, true);
  picture.paint(pattern);
  HDC screen = GetDC(nullptr);
  HBITMAP device = CreateCompatibleBitmap(screen, W, H);
  {
    MemoryDC from(picture.section), to(device);
    ASSERT_TRUE(BitBlt(to.dc, 0, 0, W, H, from.dc, 0, 0, SRCCOPY));
  }
  struct Case {
    bool topDown;
    UINT start, lines;
    int copied;
    int firstPictureRow;  // of the buffer's first row in memory
  };
  const Case cases[] = {{false, 0, 4, 4, 3}, {false, 1, 2, 2, 2}, {false, 2, 9, 2, 1}, {true, 1, 2, 2, 1},
                        {true, 0, 4, 4, 0},  {false, 4, 1, 0, 0}};
  for (const Case& c : cases) {
    Dib out(W, H, 24, c.topDown);
    std::memset(out.data, 0xEE, out.own.size());
    EXPECT_EQ(GetDIBits(screen, device, c.start, c.lines, out.data, &out.info, DIB_RGB_COLORS), c.copied)
        << c.topDown << " " << c.start << "+" << c.lines;
    for (int r = 0; r < c.copied; ++r) {
      const int y = c.firstPictureRow + (c.topDown ? r : -r);
      const BYTE* row = out.data + size_t(out.stride()) * r;
      for (int x = 0; x < W; ++x)
        EXPECT_EQ(Rgb(row[3 * x + 2]) << 16 | Rgb(row[3 * x + 1]) << 8 | row[3 * x], pattern(x, y)) << r << " " << x;
    }
    if (c.copied < H) {
      EXPECT_EQ(out.data[size_t(out.stride()) * c.copied], 0xEE);  // nothing past the copied rows
    }
  }
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  EXPECT_NE(GetDIBits(screen, device, 0, H, nullptr, &info, DIB_RGB_COLORS), 0);
  EXPECT_EQ(info.bmiHeader.biWidth, W);
  EXPECT_EQ(info.bmiHeader.biHeight, H);
  EXPECT_EQ(info.bmiHeader.biBitCount, 32);
  info.bmiHeader.biBitCount = 24, info.bmiHeader.biSizeImage = 0;
  EXPECT_NE(GetDIBits(screen, device, 0, H, nullptr, &info, DIB_RGB_COLORS), 0);
  EXPECT_EQ(info.bmiHeader.biSizeImage, DWORD(strideOf(W, 24) * H));
  Dib eight(W, H, 8, false);
  EXPECT_EQ(GetDIBits(screen, device, 0, H, eight.data, &eight.info, DIB_RGB_COLORS), 0);
  Dib out(W, H, 24, false);
  EXPECT_EQ(GetDIBits(nullptr, device, 0, H, out.data, &out.info, DIB_RGB_COLORS), 0);
  EXPECT_EQ(GetDIBits(screen, reinterpret_cast<HBITMAP>(&out), 0, H, out.data, &out.info, DIB_RGB_COLORS), 0);
  DeleteObject(device);
  ReleaseDC(nullptr, screen);
}

// StretchDIBits takes the source rectangle from the DIB's lower left corner
// when it is bottom-up, scales it onto the destination by the pixel under
// each destination pixel's centre, mirrors where the extents' signs differ,
// and returns the source's scan lines; a zero extent or a DIB it cannot read
// gives 0.
TEST(Blits, StretchDIBitsScalesAndMirrorsTheSourceRectangle) {
  Dib image(4, 4, 24, false);
  image.paint(pattern);
  struct Case {
    int x, y, w, h, sx, sy, sw, sh;
    Rgb (*want)(int x, int y);  // of destination pixel (x, y); 0: untouched
  };
  const Case cases[] = {
      // The upper right 2 by 2 of the picture (rows 0-1 from the top are
      // rows 2-3 from the bottom), doubled.
      {0, 0, 4, 4, 2, 2, 2, 2, [](int x, int y) { return pattern(2 + x / 2, y / 2); }},
      // The whole picture halved, mirrored left to right, at (1, 1).
      {3, 1, -2, 2, 0, 0, 4, 4, [](int x, int y) {
         return x >= 1 && x < 3 && y >= 1 && y < 3 ? pattern(3 - 2 * (x - 1), 2 * (y - 1) + 1) : 0u;
       }},
      // Upside down: a negative source height from its top row.
      {0, 0, 4, 4, 0, 4, 4, -4, [](int x, int y) { return pattern(x, 3 - y); }},
  };
  for (const Case& c : cases) {
    Dib out(4, 4, 32, false, true);
    MemoryDC dc(out.section);
    EXPECT_EQ(StretchDIBits(dc.dc, c.x, c.y, c.w, c.h, c.sx, c.sy, c.sw, c.sh, image.data, &image.info,
                            DIB_RGB_COLORS, SRCCOPY),
              std::abs(c.sh));
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_EQ(out.at(x, y), c.want(x, y)) << &c - cases << ": " << x << "," << y;
  }
  Dib out(4, 4, 32, false, true);
  MemoryDC dc(out.section);
  EXPECT_EQ(StretchDIBits(dc.dc, 0, 0, 0, 4, 0, 0, 4, 4, image.data, &image.info, DIB_RGB_COLORS, SRCCOPY), 0);
  Dib eight(4, 4, 8, false);
  EXPECT_EQ(StretchDIBits(dc.dc, 0, 0, 4, 4, 0, 0, 4, 4, eight.data, &eight.info, DIB_RGB_COLORS, SRCCOPY), 0);
  EXPECT_EQ(StretchDIBits(dc.dc, 0, 0, 4, 4, 0, 0, 4, 4, nullptr, &image.info, DIB_RGB_COLORS, SRCCOPY), 0);
  EXPECT_EQ(out.at(0, 0), 0u);
}

// SetDIBitsToDevice given a bottom-up DIB in bands: each call holds only its
// scan lines, counted from the bottom, and draws the part of the source
// rectangle they cover; together they draw the whole picture upright. The
// return is the scan lines given (those the DIB has).
TEST(Blits, SetDIBitsToDeviceDrawsAPictureGivenInBands) {
  constexpr int W = 3, H = 5;
  Dib image(W, H, 24, false);
  image.paint(pattern);
  Dib out(W + 2, H + 2, 32, true, true);
  MemoryDC dc(out.section);
  const int stride = image.stride();
  // Rows 0-1 from the bottom, then 2-4 asked as 2-7.
  EXPECT_EQ(SetDIBitsToDevice(dc.dc, 1, 1, W, H, 0, 0, 0, 2, image.data, &image.info, DIB_RGB_COLORS), 2);
  for (int y = 0; y < H + 2; ++y)
    EXPECT_EQ(out.at(1, y), y == 4 || y == 5 ? pattern(0, y - 1) : 0u) << y;
  EXPECT_EQ(SetDIBitsToDevice(dc.dc, 1, 1, W, H, 0, 0, 2, 6, image.data + 2 * stride, &image.info, DIB_RGB_COLORS), 3);
  for (int y = 0; y < H + 2; ++y)
    for (int x = 0; x < W + 2; ++x) {
      const bool inside = x >= 1 && x <= W && y >= 1 && y <= H;
      EXPECT_EQ(out.at(x, y), inside ? pattern(x - 1, y - 1) : 0u) << x << "," << y;
    }
  EXPECT_EQ(SetDIBitsToDevice(dc.dc, 0, 0, W, H, 0, 0, H, 1, image.data, &image.info, DIB_RGB_COLORS), 0);
  BITMAPINFO tall = image.info;
  tall.bmiHeader.biHeight = INT32_MIN;
  EXPECT_EQ(SetDIBitsToDevice(dc.dc, 0, 0, W, H, 0, 0, 0, 1, image.data, &tall, DIB_RGB_COLORS), 0);
}

// An image shown in a window with StretchDIBits and a rectangle filled there
// with a brush are what the screen shows: OpenGL reads them from the front
// buffer.
TEST(Blits, AnImageAndAFilledRectangleShownInAWindow) {
  constexpr int W = 16, H = 12;
  GlWindow w(80, 60, W, H);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  SwapBuffers(w.hdc);
  Dib image(4, 3, 24, true);
  image.paint(pattern);
  EXPECT_EQ(StretchDIBits(w.hdc, 0, 0, 8, 6, 0, 0, 4, 3, image.data, &image.info, DIB_RGB_COLORS, SRCCOPY), 3);
  HBRUSH brush = CreateSolidBrush(RGB(0x12, 0x34, 0x56));
  const RECT r{10, 8, 14, 11};
  EXPECT_NE(FillRect(w.hdc, &r, brush), 0);
  const RECT all{0, 0, W, H};
  EXPECT_NE(FillRect(w.hdc, &all, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH))), 0);
  const std::vector<Rgb> shown = w.front(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      Rgb want = 0;
      if (x < 8 && y < 6) want = pattern(x / 2, y / 2);
      if (x >= 10 && x < 14 && y >= 8 && y < 11) want = 0x123456;
      EXPECT_EQ(shown[size_t(H - 1 - y) * W + x], want) << x << "," << y;
    }
  EXPECT_TRUE(DeleteObject(brush));
  EXPECT_EQ(FillRect(w.hdc, &r, brush), 0);
}

// Stock brushes fill with their greys; a brush deleted while selected leaves
// the device context with the white one.
TEST(Blits, FillRectWithStockAndSolidBrushes) {
  Dib out(6, 1, 24, false, true);
  MemoryDC dc(out.section);
  const int stock[] = {WHITE_BRUSH, LTGRAY_BRUSH, GRAY_BRUSH, DKGRAY_BRUSH, BLACK_BRUSH};
  const Rgb grey[] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0x000000};
  for (int i = 0; i < 5; ++i) {
    const RECT r{i, 0, i + 1, 1};
    EXPECT_NE(FillRect(dc.dc, &r, static_cast<HBRUSH>(GetStockObject(stock[i]))), 0);
  }
  const RECT last{5, 0, 9, 9}, empty{5, 0, 4, 1};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  EXPECT_NE(FillRect(dc.dc, &last, red), 0);
  EXPECT_NE(FillRect(dc.dc, &empty, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))), 0);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(out.at(i, 0), grey[i]);
  EXPECT_EQ(out.at(5, 0), 0xFF0000u);
  EXPECT_EQ(SelectObject(dc.dc, red), GetStockObject(WHITE_BRUSH));
  EXPECT_TRUE(DeleteObject(red));
  EXPECT_EQ(SelectObject(dc.dc, GetStockObject(BLACK_BRUSH)), GetStockObject(WHITE_BRUSH));
  // A system colour's index plus one fills with that colour, as GetSysColor gives it.
  for (const int colour : {COLOR_WINDOW, COLOR_APPWORKSPACE, COLOR_BTNFACE, COLOR_BACKGROUND}) {
    const RECT r{0, 0, 1, 1};
    EXPECT_NE(FillRect(dc.dc, &r, reinterpret_cast<HBRUSH>(static_cast<intptr_t>(colour + 1))), 0) << colour;
    const DWORD c = GetSysColor(colour);
    EXPECT_EQ(out.at(0, 0), Rgb(GetRValue(c)) << 16 | Rgb(GetGValue(c)) << 8 | GetBValue(c)) << colour;
  }
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
}

// A memory device context starts with a 1 by 1 monochrome bitmap, so a
// bitmap compatible with it is monochrome: colours go in as white (white)
// and black (every other), and come out as black and white.
TEST(Blits, AMonochromeBitmapKeepsWhiteAndMakesTheRestBlack) {
  HDC memory = CreateCompatibleDC(nullptr);
  HBITMAP mono = CreateCompatibleBitmap(memory, 3, 1);
  BITMAP bm{};
  ASSERT_EQ(GetObjectA(mono, sizeof bm, &bm), int(sizeof bm));
  EXPECT_EQ(bm.bmBitsPixel, 1);
  Dib colour(3, 1, 24, false, true);
  colour.set(0, 0, 0xFFFFFF), colour.set(1, 0, 0xFEFFFF), colour.set(2, 0, 0x000000);
  HGDIOBJ first = SelectObject(memory, mono);
  BITMAP one{};
  ASSERT_EQ(GetObjectA(first, sizeof one, &one), int(sizeof one));
  EXPECT_EQ(one.bmWidth, 1);
  EXPECT_EQ(one.bmBitsPixel, 1);
  {
    MemoryDC from(colour.section);
    ASSERT_TRUE(BitBlt(memory, 0, 0, 3, 1, from.dc, 0, 0, SRCCOPY));
    std::memset(colour.data, 0x77, 9);
    ASSERT_TRUE(BitBlt(from.dc, 0, 0, 3, 1, memory, 0, 0, SRCCOPY));
  }
  EXPECT_EQ(colour.at(0, 0), 0xFFFFFFu);
  EXPECT_EQ(colour.at(1, 0), 0u);
  EXPECT_EQ(colour.at(2, 0), 0u);
  SelectObject(memory, first);
  DeleteObject(mono);
  DeleteDC(memory);
}

// A bitmap is selected in one memory device context at a time, never in a
// window's, and is not deleted while selected; deleting the device context
// lets it go.
TEST(Blits, ABitmapIsSelectedInOneMemoryDeviceContextAtATime) {
  Dib d(2, 2, 24, false, true);
  HDC a = CreateCompatibleDC(nullptr), b = CreateCompatibleDC(a), screen = GetDC(nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(SelectObject(a, d.section), nullptr);
  EXPECT_EQ(SelectObject(b, d.section), nullptr);
  EXPECT_EQ(SelectObject(screen, d.section), nullptr);
  EXPECT_FALSE(DeleteObject(d.section));
  EXPECT_TRUE(DeleteDC(a));
  ASSERT_NE(SelectObject(b, d.section), nullptr);
  EXPECT_TRUE(DeleteDC(b));
  EXPECT_EQ(CreateCompatibleDC(reinterpret_cast<HDC>(&d)), nullptr);
  ReleaseDC(nullptr, screen);
  BITMAPINFO eight = d.info;
  eight.bmiHeader.biBitCount = 8;
  void* bits = &d;
  EXPECT_EQ(CreateDIBSection(nullptr, &eight, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
  EXPECT_EQ(bits, nullptr);
}

// The palette of an 8-bit program: selected into the window's device
// context in place of the default one, realized (the display is true
// colour: nothing to map), and selected back out; deleted while selected, it
// leaves the default palette there.
TEST(Palettes, SelectRealizeAndSelectBack) {
  std::vector<BYTE> storage(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY));
  auto* lp = reinterpret_cast<LOGPALETTE*>(storage.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = 256;
  for (int i = 0; i < 256; ++i) lp->palPalEntry[i] = PALETTEENTRY{BYTE(i), BYTE(255 - i), BYTE(i / 2), PC_NOCOLLAPSE};
  ProgramWindow w(0, 0, 32, 32, {PFD_DOUBLEBUFFER, PFD_TYPE_COLORINDEX, 8, 0});
  HPALETTE palette = CreatePalette(lp);
  ASSERT_NE(palette, nullptr);
  HPALETTE defaults = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
  EXPECT_EQ(SelectPalette(w.hdc, palette, FALSE), defaults);
  EXPECT_NE(RealizePalette(w.hdc), UINT(GDI_ERROR));
  EXPECT_EQ(SelectPalette(w.hdc, defaults, FALSE), palette);
  EXPECT_EQ(SelectPalette(w.hdc, palette, TRUE), defaults);
  EXPECT_TRUE(DeleteObject(palette));
  EXPECT_EQ(SelectPalette(w.hdc, defaults, FALSE), defaults);
  EXPECT_EQ(SelectPalette(w.hdc, palette, FALSE), nullptr);
  EXPECT_EQ(RealizePalette(nullptr), UINT(GDI_ERROR));
  lp->palNumEntries = 0;
  EXPECT_EQ(CreatePalette(lp), nullptr);
  EXPECT_EQ(CreatePalette(nullptr), nullptr);
}

// The measures GDI gives of the font selected, whichever a program created,
// are those of the glyphs the font's bitmap lists draw: each advances the
// raster position by the average (and widest) width, a string's extent is
// the advances' sum by the cell's height, and every lit pixel lies between
// the descent below the base line and the ascent above it. The wide form
// draws the same glyphs.
TEST(Text, MetricsAndExtentsMeasureTheBitmapGlyphs) {
  constexpr int W = 96, H = 32, baseX = 4, baseY = 10;
  GlWindow w(0, 0, W, H);
  LOGFONTA lf{};
  lf.lfHeight = -20, lf.lfWeight = FW_BOLD;
  std::strcpy(lf.lfFaceName, "Serif");
  HFONT font = CreateFontIndirectA(&lf);
  ASSERT_NE(font, nullptr);
  HGDIOBJ was = SelectObject(w.hdc, font);
  TEXTMETRICA tm{};
  ASSERT_TRUE(GetTextMetricsA(w.hdc, &tm));
  EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
  EXPECT_EQ(tm.tmAveCharWidth, tm.tmMaxCharWidth);
  EXPECT_EQ(tm.tmPitchAndFamily & TMPF_FIXED_PITCH, 0);  // clear: a fixed pitch
  const char text[] = "Mgjy|";
  SIZE extent{};
  ASSERT_TRUE(GetTextExtentPoint32A(w.hdc, text, 5, &extent));
  EXPECT_EQ(extent.cx, 5 * tm.tmAveCharWidth);
  EXPECT_EQ(extent.cy, tm.tmHeight);
  SIZE none{};
  EXPECT_TRUE(GetTextExtentPoint32A(w.hdc, "", 0, &none));
  EXPECT_EQ(none.cx, 0);
  EXPECT_FALSE(GetTextExtentPoint32A(nullptr, text, 5, &extent));
  EXPECT_FALSE(GetTextExtentPoint32A(w.hdc, text, INT32_MAX, &none));  // wider than a LONG holds

  const GLuint wide = glGenLists(256), narrow = glGenLists(256);
  ASSERT_TRUE(wglUseFontBitmapsA(w.hdc, 0, 256, narrow));
  ASSERT_TRUE(wglUseFontBitmapsW(w.hdc, 0, 256, wide));
  glViewport(0, 0, W, H);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, W, 0, H, -1, 1);
  glReadBuffer(GL_BACK);
  std::vector<GLubyte> drawn[2];
  for (int i = 0; i < 2; ++i) {
    glClear(GL_COLOR_BUFFER_BIT);
    glRasterPos2i(baseX, baseY);
    glListBase(i ? wide : narrow);
    glCallLists(5, GL_UNSIGNED_BYTE, text);
    GLint raster[4];
    glGetIntegerv(GL_CURRENT_RASTER_POSITION, raster);
    EXPECT_EQ(raster[0] - baseX, extent.cx);
    drawn[i].resize(size_t(W) * H);
    glReadPixels(0, 0, W, H, GL_RED, GL_UNSIGNED_BYTE, drawn[i].data());
  }
  EXPECT_EQ(drawn[0], drawn[1]);
  int lowest = H, highest = -1, right = -1;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      if (drawn[0][size_t(y) * W + x])
        lowest = std::min(lowest, y), highest = std::max(highest, y), right = std::max(right, x);
  EXPECT_GE(lowest, baseY - tm.tmDescent);
  EXPECT_LT(highest, baseY + tm.tmAscent);
  EXPECT_LT(lowest, baseY);  // the descenders reach below the base line
  EXPECT_LT(right, baseX + extent.cx);
  SelectObject(w.hdc, was);
  DeleteObject(font);
}
