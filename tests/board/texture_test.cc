// The board model's texturing rule: texel formats, wrap modes, the
// combinations, borders and one-dimensional levels, and texture memory writes.
#include <vector>
#include "board_fixture.h"

namespace {

constexpr uint32_t kEnable = 0x80000000u, k2D = 0x40000, kBorder = 0x1, kClampU = 0x8, kClampV = 0x4;
constexpr uint32_t kModulate = 0x8000, kDecal = 0, kBlend = 0x10000;
constexpr uint32_t kLine = 0x4000;
constexpr uint32_t kBase = 3 * kLine + 64;  // line 3, byte 64

// Formats as the control word carries them (size, variant and kind bits).
constexpr uint32_t kL8 = 0x04000000, kA8 = 0x04004000, kI8 = 0x04005000, kLA88 = 0x08001000,
                   kRGB565 = 0x0a002000, kARGB4444 = 0x09003000, kXRGB8888 = 0x0d002000, kARGB8888 = 0x0d003000;

uint32_t texelBytes(uint32_t format) { return format >> 26 == 1 ? 1 : format >> 26 == 2 ? 2 : 4; }

// Writes a level of w x h texels (row 0 first) at an address, packed as the format's size says.
void writeLevel(uint32_t address, uint32_t format, int w, int h, const std::vector<uint32_t>& texels) {
  const uint32_t bytes = texelBytes(format), perWord = 4 / bytes, words = (w + perWord - 1) / perWord;
  std::vector<uint32_t> image(words * h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image[y * words + x / perWord] |= texels[y * w + x] << (8 * bytes * (x % perWord));
  ASSERT_TRUE(BoardWriteTexture(address, words, h, image.data()));
}

// A 16 x 16 square at the origin whose u and v run from 0 to `span` across it.
Stream texturedSquare(uint32_t control, uint32_t env, StreamVertex colour, float span = 1) {
  Stream s;
  s.load(BOARD_REG_MIPMAP_GROUP, {kBase}).load(BOARD_REG_TEXTURE_CONTROL, {control}, false);
  s.load(BOARD_REG_TEXTURE_ENV, {env}, false);
  const float corner[4][4] = {{0, 0, 0, 0}, {16, 0, span, 0}, {16, 16, span, span}, {0, 16, 0, span}};
  auto v = [&](int k) {
    StreamVertex p = colour;
    p.x = corner[k][0], p.y = corner[k][1], p.u = corner[k][2], p.v = corner[k][3];
    return p;
  };
  s.vertex(0, v(0), 0, 12).vertex(1, v(1), 0, 12).vertex(2, v(2), BOARD_DRAW_TRIANGLE, 12);
  s.vertex(1, v(3), BOARD_DRAW_TRIANGLE, 12);
  return s;
}

StreamVertex colour(float a, float r, float g, float b) { return {0, 0, 0.5f, a, r, g, b}; }
const StreamVertex kWhite = colour(256, 256, 256, 256);

uint32_t pixel(int x, int y) { return BoardTestPixel(BOARD_PLANE_FRONT, x, y); }

using TextureTest = BoardTest;

// Each format's texel at (1, 0) of a 2 x 2 level, modulated by white: the
// pixel over it shows the texel as the board unpacks it.
TEST_F(TextureTest, EachFormatUnpacksItsTexels) {
  const struct {
    const char* name;
    uint32_t format, texel, argb;
  } cases[] = {
      {"L8", kL8, 0x40, 0xFF404040},
      {"A8", kA8, 0x40, 0x40FFFFFF},
      {"I8", kI8, 0x40, 0x40404040},
      {"LA88", kLA88, 0x8040, 0x80404040},
      {"RGB565", kRGB565, 0xF81F, 0xFFFF00FF},
      {"RGB565 mid", kRGB565, 0x8410, 0xFF848284},
      {"ARGB4444", kARGB4444, 0x8F0A, 0x88FF00AA},
      {"XRGB8888", kXRGB8888, 0x00123456, 0xFF123456},
      {"ARGB8888", kARGB8888, 0x80123456, 0x80123456},
  };
  for (const auto& c : cases) {
    BoardTestReset();
    writeLevel(kBase, c.format, 2, 2, {0, c.texel, 0, 0});
    ASSERT_EQ(submit(texturedSquare(kEnable | k2D | 1 << 8 | 1 << 4 | c.format | kModulate, 0, kWhite)), "") << c.name;
    EXPECT_EQ(pixel(12, 3), c.argb) << c.name;
    EXPECT_EQ(pixel(3, 3), c.format == kA8 ? 0x00FFFFFFu : c.format == kXRGB8888 || c.format == kRGB565 ||
                                                              c.format == kL8 ? 0xFF000000u : 0u) << c.name;
  }
}

// u and v run over two periods of a 4 x 4 level: repeat shows texel 0 again in
// the second half, clamp holds the last texel.
TEST_F(TextureTest, WrapBitsRepeatOrClampEachAxis) {
  std::vector<uint32_t> texels(16);
  for (int i = 0; i < 16; ++i) texels[i] = 0xFF000000u | uint32_t(i) << 16 | uint32_t(i);
  const struct {
    uint32_t wrap;
    uint32_t at12x2, at2x12;  // texel index under pixel (12, 2) and (2, 12)
  } cases[] = {{0, 6, 9}, {kClampU, 7, 9}, {kClampV, 6, 13}, {kClampU | kClampV, 7, 13}};
  for (const auto& c : cases) {
    BoardTestReset();
    writeLevel(kBase, kARGB8888, 4, 4, texels);
    ASSERT_EQ(submit(texturedSquare(kEnable | k2D | 2 << 8 | 2 << 4 | kARGB8888 | kModulate | c.wrap, 0, kWhite, 2)),
              "");
    EXPECT_EQ(pixel(12, 2), texels[c.at12x2]) << c.wrap;
    EXPECT_EQ(pixel(2, 12), texels[c.at2x12]) << c.wrap;
  }
}

// The three combinations on an RGBA and an intensity texel, with a grey,
// half-transparent vertex colour and a green blend colour.
TEST_F(TextureTest, CombinationsFollowTheEnvironmentOfEachKind) {
  const uint32_t env = 0x8000FF00;  // alpha 128, green
  const StreamVertex grey = colour(128, 128, 128, 128);
  const struct {
    const char* name;
    uint32_t format, texel, combine, argb;
  } cases[] = {
      {"modulate RGBA", kARGB8888, 0x80FF0000, kModulate, 0x40800000},
      {"decal RGBA", kARGB8888, 0x80FF0000, kDecal, 0x80C04040},
      {"blend RGBA", kARGB8888, 0x80FF0000, kBlend, 0x40008080},
      {"decal RGB", kXRGB8888, 0x00FF0000, kDecal, 0x80FF0000},
      {"modulate I", kI8, 0xFF, kModulate, 0x80808080},
      {"blend I", kI8, 0xFF, kBlend, 0x8000FF00},
      {"decal I leaves the colour", kI8, 0xFF, kDecal, 0x80808080},
  };
  for (const auto& c : cases) {
    BoardTestReset();
    writeLevel(kBase, c.format, 1, 1, {c.texel});
    ASSERT_EQ(submit(texturedSquare(kEnable | k2D | c.format | c.combine, env, grey)), "") << c.name;
    EXPECT_EQ(pixel(8, 8), c.argb) << c.name;
  }
}

// A bordered 2 x 2 level (4 x 4 with the border) samples only its inner
// texels; a one-dimensional level ignores v and reads its middle row.
TEST_F(TextureTest, BordersAreSkippedAndOneDimensionalLevelsIgnoreV) {
  std::vector<uint32_t> texels(16, 0xFF0000FF);  // border blue
  texels[1 * 4 + 1] = 0xFF110000, texels[1 * 4 + 2] = 0xFF220000;
  texels[2 * 4 + 1] = 0xFF330000, texels[2 * 4 + 2] = 0xFF440000;
  writeLevel(kBase, kARGB8888, 4, 4, texels);
  ASSERT_EQ(submit(texturedSquare(kEnable | k2D | kBorder | 1 << 8 | 1 << 4 | kARGB8888 | kModulate, 0, kWhite)), "");
  EXPECT_EQ(pixel(0, 0), 0xFF110000u);
  EXPECT_EQ(pixel(15, 0), 0xFF220000u);
  EXPECT_EQ(pixel(0, 15), 0xFF330000u);
  EXPECT_EQ(pixel(15, 15), 0xFF440000u);

  BoardTestReset();
  writeLevel(kBase, kARGB8888, 4, 3, {0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF010000,
                                      0xFF020000, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF});
  ASSERT_EQ(submit(texturedSquare(kEnable | kBorder | 1 << 8 | 1 << 4 | kARGB8888 | kModulate, 0, kWhite)), "");
  EXPECT_EQ(pixel(3, 1), 0xFF010000u);
  EXPECT_EQ(pixel(3, 14), 0xFF010000u);
  EXPECT_EQ(pixel(12, 14), 0xFF020000u);
}

TEST_F(TextureTest, TextureMemoryWritesStayInsideTheirLines) {
  const uint32_t row[2] = {0x11111111, 0x22222222};
  const struct {
    uint32_t address, wordsPerRow, rows;
    bool ok;
  } cases[] = {
      {kLine - 8, 2, 1, true},         // ends at the line's last byte
      {kLine - 4, 2, 1, false},        // would leave the line
      {4095 * kLine, 1, 1, true},      // the last line
      {4095 * kLine, 1, 2, false},     // past the last line
      {1u << 26, 1, 1, false},         // bits above 25
      {2, 1, 1, false},                // not word-aligned
  };
  for (const auto& c : cases) {
    BoardTestReset();
    EXPECT_EQ(BoardWriteTexture(c.address, c.wordsPerRow, c.rows, row), c.ok) << std::hex << c.address;
    EXPECT_EQ(BoardTestTextureWord(c.address & 0x3FFFFFC), c.ok ? row[0] : 0u) << std::hex << c.address;
  }
}

}  // namespace
