// The board's reference rasterizer, its planes and its outputs.
#include <string>
#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include "board_fixture.h"

namespace {

// The shared block as the display driver hands it: kernel-loaded registers.
struct HwState {
  uint32_t w[BOARD_HW_WORDS] = {};
  HwState() {
    w[BOARD_HW_UPDATE_LOC] = BOARD_UPDATE_FRONT;
    w[BOARD_HW_COLOR_MASK] = 0xFFFFFFFF;
    w[BOARD_HW_ROP_BLEND] = 0x03030303;
    w[BOARD_HW_WRITE_MASK] = 0xFFFF0FFF;  // every stencil and depth bit writable, as the driver composes it
  }
  HwState& depth(uint32_t functionCode) {
    w[BOARD_HW_DEPTH_MASK] = 0x0FFF0FFF;
    w[BOARD_HW_DEPTH_CONTROL] = 0x200 | functionCode;
    return *this;
  }
  HwState& clear(uint32_t mask, uint32_t color, BoardRect border, uint32_t fast = BOARD_FAST_CLEAR_REQUEST) {
    w[BOARD_HW_FAST_CLEAR] = fast;
    w[BOARD_HW_CLEAR_MASK] = mask;
    w[BOARD_HW_CLEAR_COLOR] = color;
    w[BOARD_HW_CLEAR_COLOR_MASK] = 0x00FFFFFF;
    w[BOARD_HW_CLEAR_DEPTH] = 0xFFFFFF;
    w[BOARD_HW_CLEAR_STENCIL] = 5;
    w[BOARD_HW_CLEAR_BORDER] = border.left, w[BOARD_HW_CLEAR_BORDER + 1] = border.top;
    w[BOARD_HW_CLEAR_BORDER + 2] = border.right, w[BOARD_HW_CLEAR_BORDER + 3] = border.bottom;
    return *this;
  }
};

StreamVertex at(float x, float y, float z = 0.5f, float r = 256, float g = 0, float b = 0) {
  return {x, y, z, 256, r, g, b};
}

Stream tri(StreamVertex a, StreamVertex b, StreamVertex c) {
  Stream s;
  s.vertex(0, a, 0).vertex(1, b, 0).vertex(2, c, BOARD_DRAW_TRIANGLE);
  return s;
}

int countPixels(int plane, uint32_t value) {
  int n = 0;
  for (int y = 0; y < kScreenH; ++y)
    for (int x = 0; x < kScreenW; ++x) n += BoardTestPixel(plane, x, y) == value;
  return n;
}
int countDrawn(int plane = BOARD_PLANE_FRONT) { return kScreenW * kScreenH - countPixels(plane, 0); }

constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00;

// Two triangles that share the diagonal of a 16 x 16 square cover each of its
// pixels exactly once.
TEST_F(BoardTest, TrianglesSharingAnEdgeCoverEachPixelOnce) {
  const StreamVertex a = at(8, 8), b = at(24, 8), c = at(24, 24), d = at(8, 24);
  ASSERT_EQ(submit(tri(a, b, c)), "");
  const int first = countDrawn();
  BoardTestReset();
  ASSERT_EQ(submit(tri(a, d, c)), "");  // the other winding order
  const int second = countDrawn();
  ASSERT_EQ(submit(tri(a, b, c)), "");
  EXPECT_EQ(first + second, 256);
  EXPECT_EQ(countDrawn(), 256);
  EXPECT_EQ(BoardTestPixel(BOARD_PLANE_FRONT, 8, 8), kRed);
  EXPECT_EQ(BoardTestPixel(BOARD_PLANE_FRONT, 23, 23), kRed);
  EXPECT_EQ(BoardTestPixel(BOARD_PLANE_FRONT, 24, 23), 0u);
  EXPECT_EQ(BoardTestPixel(BOARD_PLANE_FRONT, 7, 8), 0u);
}

// Fans of many thin triangles drawn with XOR: a pixel drawn twice turns black
// again, one missed stays black. Every pixel well inside the polygon is drawn
// exactly once and none well outside it, whatever the edges' slopes and sizes.
TEST_F(BoardTest, FansOfThinTrianglesCoverTheirPolygonOnce) {
  const struct {
    const char* name;
    float cx, cy, radius;
    int vertices;
    bool fromCentre;  // a fan around the centre, else from a vertex of the rim
  } cases[] = {
      {"from the rim", 32, 24, 20, 900, false},
      {"from the centre", 31.3f, 23.7f, 22, 700, true},
      {"from the rim, far beyond the screen", 40, 20, 6000, 3000, false},
      {"from the centre, off the screen's corner", 2, 3, 30, 500, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BoardTestReset();
    HwState hw;
    hw.w[BOARD_HW_ROP_BLEND] = 0x06060606;
    const auto rim = [&](int k) {
      const double a = 2 * M_PI * k / c.vertices;
      return at(static_cast<float>(c.cx + c.radius * std::cos(a)), static_cast<float>(c.cy + c.radius * std::sin(a)),
                0.5f, 256, 256, 256);
    };
    Stream s;
    if (c.fromCentre) {
      s.vertex(0, at(c.cx, c.cy, 0.5f, 256, 256, 256), 0).vertex(1, rim(0), 0);
      for (int k = 1; k <= c.vertices; ++k) s.vertex(k % 2 ? 2 : 1, rim(k % c.vertices), BOARD_DRAW_TRIANGLE);
    } else {
      s.vertex(0, rim(0), 0).vertex(1, rim(1), 0);
      for (int k = 2; k < c.vertices; ++k) s.vertex(k % 2 ? 1 : 2, rim(k), BOARD_DRAW_TRIANGLE);
    }
    ASSERT_EQ(submit(s, hw.w), "");
    const double inner = c.radius * std::cos(M_PI / c.vertices) - 0.01, outer = c.radius + 0.01;
    int wrong = 0;
    for (int y = 0; y < kScreenH; ++y)
      for (int x = 0; x < kScreenW; ++x) {
        const double d = std::hypot(x + 0.5 - c.cx, y + 0.5 - c.cy);
        const uint32_t p = BoardTestPixel(BOARD_PLANE_FRONT, x, y);
        if ((d < inner && p != 0xFFFFFFFF) || (d > outer && p != 0) || (p != 0 && p != 0xFFFFFFFF))
          wrong += 1, ADD_FAILURE() << "pixel " << x << ", " << y << " at distance " << d << ": " << std::hex << p;
        if (wrong > 5) return;
      }
  }
}

// Colour registers run on 0..256 (1.0 as 256, a byte b as b x 256/255); a
// fragment's component is the nearest byte, held to 0..255.
TEST_F(BoardTest, ColourRegistersBecomeTheNearestSaturatedBytes) {
  const struct {
    float value;
    uint32_t byte;
  } cases[] = {{256, 255},        {300, 255},          {200 * 256.0f / 255, 200}, {1 * 256.0f / 255, 1},
               {0.1f * 256, 26},  {0.75f * 256, 191},  {0.5f * 256, 128},        {0.25f * 256, 64},
               {0.4f, 0},         {-3, 0},             {NAN, 0},                 {INFINITY, 255}};
  Stream s;
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    const float c = cases[i].value;
    s.vertex(0, {i + 0.5f, 0.5f, 0.5f, c, c, c, c}, BOARD_DRAW_POINT0);
  }
  ASSERT_EQ(submit(s), "");
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i)
    EXPECT_EQ(BoardTestPixel(BOARD_PLANE_FRONT, i, 0), cases[i].byte * 0x01010101u) << cases[i].value;
}

TEST_F(BoardTest, LinesInterpolateAndFlatLinesTakeTheLastVertex) {
  Stream s;
  s.vertex(0, at(0.5f, 4.5f, 0.5f, 0, 0, 256), 0).vertex(1, at(32.5f, 4.5f, 0.5f, 256, 0, 0), BOARD_DRAW_LINE01);
  s.vertex(1, at(4.5f, 10, 0.5f, 0, 256, 0), 0, 8, true).vertex(2, at(4.5f, 30, 0.5f, 256, 0, 0), BOARD_DRAW_LINE12, 8, true);
  ASSERT_EQ(submit(s), "");
  const uint32_t mid = BoardTestPixel(BOARD_PLANE_FRONT, 16, 4);
  EXPECT_EQ(mid, 0xFF800080u);  // half way: red and blue 128
  EXPECT_EQ(BoardTestPixel(BOARD_PLANE_FRONT, 0, 4), 0xFF0000FFu);
  EXPECT_EQ(BoardTestPixel(BOARD_PLANE_FRONT, 32, 4), 0u);  // the end point is left for the next line
  EXPECT_EQ(countPixels(BOARD_PLANE_FRONT, kRed), 20);      // the flat line: rows 10 to 29, all red
  EXPECT_EQ(BoardTestPixel(BOARD_PLANE_FRONT, 4, 10), kRed);
}

TEST_F(BoardTest, DepthTestFollowsTheKernelLoadedRegisters) {
  struct Case {
    const char* name;
    bool depth;
    uint32_t functionCode;
    uint32_t centre;  // the pixel both triangles cover, after near red then far green
  };
  const Case cases[] = {
      {"off", false, 0, kGreen}, {"less", true, 7, kRed}, {"greater", true, 1, 0}, {"always", true, 0, kGreen},
      {"never", true, 4, 0},
  };
  for (const Case& c : cases) {
    BoardTestReset();
    HwState hw;
    hw.clear(BOARD_CLEAR_DEPTH, 0, kWholeScreen, BOARD_FAST_CLEAR_REQUEST | BOARD_FAST_CLEAR_COVERS);
    if (c.depth) hw.depth(c.functionCode);
    Stream s = tri(at(0, 0, 0.25f), at(40, 0, 0.25f), at(0, 40, 0.25f));
    s.vertex(0, at(0, 0, 0.75f, 0, 256), 0).vertex(1, at(40, 0, 0.75f, 0, 256), 0);
    s.vertex(2, at(0, 40, 0.75f, 0, 256), BOARD_DRAW_TRIANGLE);
    ASSERT_EQ(submit(s, hw.w), "") << c.name;
    EXPECT_EQ(BoardTestPixel(BOARD_PLANE_FRONT, 10, 10), c.centre) << c.name;
    if (c.depth && c.functionCode == 7) {
      EXPECT_EQ(BoardTestPixel(BOARD_PLANE_DEPTH, 10, 10), static_cast<uint32_t>(0.25 * 0xFFFFFF + 0.5)) << c.name;
    }
  }
}

TEST_F(BoardTest, DrawingStaysInsideTheWindowAndTheClipRegisters) {
  const Stream cover = tri(at(-100, -100), at(300, -100), at(-100, 300));
  ASSERT_EQ(submit(cover, nullptr, {5, 6, 25, 16}), "");
  EXPECT_EQ(countDrawn(), 20 * 10);
  EXPECT_EQ(BoardTestPixel(BOARD_PLANE_FRONT, 5, 6), kRed);
  EXPECT_EQ(BoardTestPixel(BOARD_PLANE_FRONT, 25, 15), 0u);

  BoardTestReset();
  Stream clipped;
  clipped.load(BOARD_REG_CLIP_GROUP, {19 << 4, 14 << 4, 10 << 4, 12 << 4, 0, 0}).raw(cover.w);
  ASSERT_EQ(submit(clipped), "");
  EXPECT_EQ(countDrawn(), 10 * 3);  // columns 10..19, rows 12..14
  EXPECT_EQ(BoardTestPixel(BOARD_PLANE_FRONT, 19, 14), kRed);
}

TEST_F(BoardTest, UpdateLocationPicksTheBufferAndSwapShowsIt) {
  HwState hw;
  hw.w[BOARD_HW_UPDATE_LOC] = BOARD_UPDATE_BACK;
  ASSERT_EQ(submit(tri(at(0, 0), at(64, 0), at(0, 64)), hw.w), "");
  EXPECT_EQ(countDrawn(BOARD_PLANE_FRONT), 0);
  const int back = countDrawn(BOARD_PLANE_BACK);
  EXPECT_GT(back, 0);
  const BoardRect window = {0, 0, 10, 10};
  BoardSwap(&window);
  EXPECT_EQ(countDrawn(BOARD_PLANE_FRONT), 100);
  EXPECT_EQ(BoardTestCounters().swaps, 1u);

  hw.w[BOARD_HW_UPDATE_LOC] = BOARD_UPDATE_NONE;
  ASSERT_EQ(submit(tri(at(0, 0, 0.5f, 0, 256), at(64, 0), at(0, 64)), hw.w), "");
  EXPECT_EQ(countDrawn(BOARD_PLANE_BACK), back);
  EXPECT_EQ(countPixels(BOARD_PLANE_BACK, kGreen), 0);
}

// A fast clear of the shared block clears the window, or its part inside the
// border, before the stream draws; the colour write mask keeps alpha.
TEST_F(BoardTest, SharedBlockClearsBeforeTheStreamDraws) {
  uint32_t px[4] = {0x11000000, 0x11000000, 0x11000000, 0x11000000};
  BoardWriteRect(BOARD_PLANE_FRONT, 0, 0, 2, 2, px, 2);
  HwState hw;
  hw.clear(BOARD_CLEAR_COLOR | BOARD_CLEAR_DEPTH | BOARD_CLEAR_STENCIL, 0xFF123456, {1, 0, 100, 100});
  Stream s;
  s.vertex(0, at(3.5f, 3.5f), BOARD_DRAW_POINT0);
  ASSERT_EQ(submit(s, hw.w, {0, 0, 4, 4}), "");
  EXPECT_EQ(BoardTestPixel(BOARD_PLANE_FRONT, 0, 0), 0x11000000u);  // left of the border
  EXPECT_EQ(BoardTestPixel(BOARD_PLANE_FRONT, 1, 1), 0x11123456u);
  EXPECT_EQ(BoardTestPixel(BOARD_PLANE_FRONT, 2, 2), 0x00123456u);
  EXPECT_EQ(BoardTestPixel(BOARD_PLANE_FRONT, 3, 3), kRed);
  EXPECT_EQ(BoardTestPixel(BOARD_PLANE_FRONT, 4, 3), 0u);  // outside the window
  EXPECT_EQ(BoardTestPixel(BOARD_PLANE_DEPTH, 3, 0), 0xFFFFFFu);
  EXPECT_EQ(BoardTestPixel(BOARD_PLANE_STENCIL, 3, 0), 5u);
  EXPECT_EQ(BoardTestCounters().clears, 1u);

  hw.w[BOARD_HW_FAST_CLEAR] |= BOARD_FAST_CLEAR_COVERS;  // the border is ignored
  ASSERT_EQ(submit(Stream{}, hw.w, {0, 0, 4, 4}), "");
  EXPECT_EQ(BoardTestPixel(BOARD_PLANE_FRONT, 0, 0), 0x11123456u);
}

TEST_F(BoardTest, RectanglesAreClippedToTheScreen) {
  const uint32_t in[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_TRUE(BoardWriteRect(BOARD_PLANE_BACK, kScreenW - 2, kScreenH - 1, 3, 2, in, 3));
  uint32_t out[6];
  EXPECT_TRUE(BoardReadRect(BOARD_PLANE_BACK, kScreenW - 2, kScreenH - 1, 3, 2, out, 3));
  EXPECT_EQ(std::vector<uint32_t>(out, out + 6), (std::vector<uint32_t>{1, 2, 0, 0, 0, 0}));
  EXPECT_TRUE(BoardCopyRect(BOARD_PLANE_BACK, kScreenW - 2, kScreenH - 1, BOARD_PLANE_STENCIL, 0, 0, 2, 1));
  EXPECT_EQ(BoardTestPixel(BOARD_PLANE_STENCIL, 1, 0), 2u);
  // Overlapping copy inside one plane moves the rectangle as a whole.
  EXPECT_TRUE(BoardCopyRect(BOARD_PLANE_STENCIL, 0, 0, BOARD_PLANE_STENCIL, 1, 0, 2, 1));
  EXPECT_EQ(BoardTestPixel(BOARD_PLANE_STENCIL, 1, 0), 1u);
  EXPECT_EQ(BoardTestPixel(BOARD_PLANE_STENCIL, 2, 0), 2u);
  EXPECT_TRUE(BoardWritePixel(BOARD_PLANE_DEPTH, 3, 3, 9));
  EXPECT_EQ(BoardTestPixel(BOARD_PLANE_DEPTH, 3, 3), 9u);
  EXPECT_FALSE(BoardReadRect(7, 0, 0, 1, 1, out, 1));
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(BoardTest, TraceAndFrameOutputs) {
  const std::string trace = ::testing::TempDir() + "board_trace_" + std::to_string(getpid()) + ".txt",
                    frame = ::testing::TempDir() + "board_frame_" + std::to_string(getpid()) + ".png";
  ASSERT_TRUE(BoardSetOutputs(trace.c_str(), frame.c_str()));
  Stream s;
  s.vertex(0, {10, 20, 0.25f, 256, 128, 64, 32, 0, 0.5f, 0.75f}, 0, 12).vertex(1, at(30.5f, 22), 0);
  s.vertex(2, at(12, 40.125f), BOARD_DRAW_TRIANGLE).command(BOARD_DRAW_POINT2);
  ASSERT_EQ(submit(s), "");
  Stream bad;
  bad.raw({0, 0});
  EXPECT_NE(submit(bad), "");
  const BoardRect window = {0, 0, 8, 8};
  BoardSwap(&window);
  ASSERT_TRUE(BoardSetOutputs(nullptr, nullptr));

  std::istringstream lines(readFile(trace));
  std::string line;
  std::vector<std::string> got;
  while (std::getline(lines, line))
    if (line[0] != '#' || line.find("refused") != std::string::npos) got.push_back(line);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0], "tri 10 20 0.25 256 128 64 32 0.5 0.75 30.5 22 0.5 256 256 0 0 0 0 12 40.125 0.5 256 256 0 0 0 0");
  EXPECT_EQ(got[1], "point 12 40.125 0.5 256 256 0 0 0 0");
  EXPECT_EQ(got[2], "flush " + std::to_string(s.bytes()));
  EXPECT_EQ(got[3].rfind("# refused: byte 0: unknown packet header", 0), 0u) << got[3];

  const std::string png = readFile(frame);
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  const auto be32 = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(png[at]) << 24 | static_cast<uint8_t>(png[at + 1]) << 16 |
                                 static_cast<uint8_t>(png[at + 2]) << 8 | static_cast<uint8_t>(png[at + 3]));
  };
  EXPECT_EQ(be32(16), static_cast<uint32_t>(kScreenW));
  EXPECT_EQ(be32(20), static_cast<uint32_t>(kScreenH));
  std::remove(trace.c_str());
  std::remove(frame.c_str());
}

// The frame file holds the front buffer as the last swap left it: a swap that
// changes nothing leaves the file as it is, a file newly named gets the frame
// at the next swap whatever changed, and a changed front is written.
TEST_F(BoardTest, FrameOutputFollowsTheFrontAcrossSwaps) {
  const std::string first = ::testing::TempDir() + "board_frame_a_" + std::to_string(getpid()) + ".png",
                    second = ::testing::TempDir() + "board_frame_b_" + std::to_string(getpid()) + ".png";
  const BoardRect window = {0, 0, 8, 8};
  ASSERT_TRUE(BoardSetOutputs(nullptr, first.c_str()));
  ASSERT_TRUE(BoardWritePixel(BOARD_PLANE_BACK, 2, 2, 0xFFFF0000u));
  BoardSwap(&window);
  const std::string red = readFile(first);
  EXPECT_EQ(red.substr(1, 3), "PNG");
  ASSERT_TRUE(BoardSetOutputs(nullptr, second.c_str()));
  BoardSwap(&window);
  EXPECT_EQ(readFile(second), red);
  ASSERT_TRUE(BoardWritePixel(BOARD_PLANE_BACK, 2, 2, 0xFF0000FFu));
  BoardSwap(&window);
  const std::string blue = readFile(second);
  EXPECT_EQ(blue.substr(1, 3), "PNG");
  EXPECT_NE(blue, red);
  EXPECT_EQ(readFile(first), red);
  ASSERT_TRUE(BoardSetOutputs(nullptr, nullptr));
  std::remove(first.c_str());
  std::remove(second.c_str());
}

}  // namespace

// The fragment stage as the kernel-loaded words select it: a half-transparent
// red triangle over an opaque blue pixel.
TEST_F(BoardTest, FragmentStageAlphaTestBlendPairsRasterOpsAndColourMask) {
  struct Case {
    const char* name;
    uint32_t control, rop, a, b, word47, colorMask;
    uint32_t pixel;
  } cases[] = {
      {"copy", 0, 0x03030303, 0, 0, 0, 0xFFFFFFFF, 0x80FF0000},
      {"src alpha, one minus src alpha", 0x20000080, 0xD0D0D0D0, 0, 0, 0, 0xFFFFFFFF, 0xBF80007F},
      {"one, one", 0x10000000, 0x10101010, 0, 0, 0, 0xFFFFFFFF, 0xFFFF00FF},
      {"one minus dst alpha, one", 0x10000000, 0xB0B0B0B0, 0x39090909, 0, 0, 0xFFFFFFFF, 0xFF0000FF},
      {"words of no pair write the source", 0x10000040, 0x90909090, 0, 0, 0, 0xFFFFFFFF, 0x80FF0000},
      {"xor", 0, 0x06060606, 0, 0, 0, 0xFFFFFFFF, 0x7FFF00FF},
      {"clear", 0, 0, 0, 0, 0, 0xFFFFFFFF, 0},
      {"red only", 0, 0x03030303, 0, 0, 0, 0x00FF0000, 0xFFFF00FF},
      {"alpha greater than 128 fails", 0x06000000 | 0x80 << 16, 0x03030303, 0, 0, 0, 0xFFFFFFFF, 0xFF0000FF},
      {"alpha at least 128 passes", 0x02000000 | 0x80 << 16, 0x03030303, 0, 0, 0, 0xFFFFFFFF, 0x80FF0000},
      {"alpha never", 0x0E000000, 0x03030303, 0, 0, 0, 0xFFFFFFFF, 0xFF0000FF},
  };
  for (const Case& c : cases) {
    BoardTestReset();
    ASSERT_TRUE(BoardWritePixel(BOARD_PLANE_FRONT, 10, 10, 0xFF0000FF));
    HwState hw;
    hw.w[BOARD_HW_REG5C0_BLEND] = 0xC0000000 | c.control;
    hw.w[BOARD_HW_ROP_BLEND] = c.rop;
    hw.w[BOARD_HW_BLEND_A] = c.a, hw.w[BOARD_HW_BLEND_B] = c.b;
    hw.w[BOARD_HW_WORD47] = c.word47;
    hw.w[BOARD_HW_COLOR_MASK] = c.colorMask;
    StreamVertex v[3] = {at(8, 8, 0.5f, 256), at(14, 8, 0.5f, 256), at(8, 14, 0.5f, 256)};
    for (StreamVertex& x : v) x.a = 128;
    ASSERT_EQ(submit(tri(v[0], v[1], v[2]), hw.w), "") << c.name;
    EXPECT_EQ(BoardTestPixel(BOARD_PLANE_FRONT, 10, 10), c.pixel) << c.name;
  }
}

namespace {
// The pixels of a small area as text, one string a row: '#' drawn, '.' not.
std::vector<std::string> picture(int x0, int y0, int w, int h) {
  std::vector<std::string> rows;
  for (int y = y0; y < y0 + h; ++y) {
    std::string r;
    for (int x = x0; x < x0 + w; ++x) r += BoardTestPixel(BOARD_PLANE_FRONT, x, y) ? '#' : '.';
    rows.push_back(r);
  }
  return rows;
}
Stream line(StreamVertex a, StreamVertex b, uint32_t command = BOARD_DRAW_LINE01) {
  Stream s;
  s.vertex(0, a, 0).vertex(1, b, command);
  return s;
}
}  // namespace

// Fog blends each fragment with the fog colour by the interpolated fog word.
TEST_F(BoardTest, FogWordsBlendTowardsTheFogColour) {
  Stream s;
  s.load(BOARD_REG_TEXTURE_CONTROL, {BOARD_TEXCTL_FOG});
  s.load(BOARD_REG_FOG_COLOR, {0u << 22 | 255u << 12 | 0u << 2});  // green fog
  for (float fog : {0.0f, 255.0f, 127.5f}) {
    const int x = fog == 0 ? 2 : fog == 255 ? 10 : 18;
    StreamVertex a = at(x, 2), b = at(x + 6, 2), c = at(x, 8);
    a.fog = b.fog = c.fog = fog;
    s.vertex(0, a, 0, 9).vertex(1, b, 0, 9).vertex(2, c, BOARD_DRAW_TRIANGLE, 9);
  }
  ASSERT_EQ(submit(s), "");
  EXPECT_EQ(BoardTestPixel(BOARD_PLANE_FRONT, 3, 3), kGreen);  // all fog
  EXPECT_EQ(BoardTestPixel(BOARD_PLANE_FRONT, 11, 3), kRed);   // none
  EXPECT_EQ(BoardTestPixel(BOARD_PLANE_FRONT, 19, 3), 0xFF808000u);
}

// Line stipple: pattern bits by the counter, the draw word's offset moving
// the pattern; wide lines and large points.
TEST_F(BoardTest, LineStippleWidthAndPointSize) {
  Stream s;
  s.load(BOARD_REG_LINE_STIPPLE, {BOARD_STIPPLE_ON | 1u << 27 | 0x0F0F});  // factor 2: 8 on, 8 off
  // Rightward lines from x = 0, their start in bank 1 as the driver writes them.
  s.raw(line(at(32, 1.5f), at(0, 1.5f)).w);
  const int32_t offset = 3;
  s.raw(line(at(32, 3.5f), at(0, 3.5f), BOARD_DRAW_LINE01 | static_cast<uint32_t>(offset) << 21).w);
  ASSERT_EQ(submit(s), "");
  EXPECT_EQ(picture(0, 1, 32, 3), (std::vector<std::string>{"########........########........",
                                                             "................................",
                                                             "#####........########........###"}));
  BoardTestReset();
  Stream w;
  w.load(BOARD_REG_WIDTH_FORMAT, {3u << 11 | 0x11});
  w.raw(line(at(1, 3.5f), at(7, 3.5f)).w);
  w.vertex(0, at(12.5f, 3.5f), BOARD_DRAW_POINT0);  // 3 x 3 around pixel (12, 3)
  ASSERT_EQ(submit(w), "");
  EXPECT_EQ(picture(0, 1, 15, 5), (std::vector<std::string>{"...............", ".######....###.",
                                                             ".######....###.", ".######....###.",
                                                             "..............."}));
}

// Polygon stipple: rows from the window's bottom, bit 31 at its left edge.
TEST_F(BoardTest, PolygonStippleFollowsTheWindow) {
  HwState hw;
  for (int r = 0; r < 32; ++r) hw.w[BOARD_HW_POLY_STIPPLE + r] = (r & 1) ? 0xAAAAAAAAu : 0x55555555u;
  hw.w[BOARD_HW_POLY_STIPPLE] = 0xF0000000u;  // the bottom row
  Stream s;
  s.load(BOARD_REG_TEXTURE_CONTROL, {BOARD_TEXCTL_POLY_STIPPLE});
  s.raw(tri(at(4, 4), at(40, 4), at(4, 40)).w).raw(tri(at(40, 4), at(40, 40), at(4, 40)).w);
  ASSERT_EQ(submit(s, hw.w, {4, 4, 40, 40}), "");
  // The window's bottom row is screen row 39; its first four pixels drawn.
  EXPECT_EQ(picture(4, 36, 6, 4), (std::vector<std::string>{"#.#.#.", ".#.#.#", "#.#.#.", "####.."}));
}
