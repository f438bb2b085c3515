// The board model's texture unit: texture memory and the sampling rule of
// board.h, read from the registers at each primitive.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

struct BoardState;

constexpr uint32_t BOARD_TEX_LINE_BYTES = 0x4000;
constexpr uint32_t BOARD_TEX_LINES = 4096;
constexpr int BOARD_TEX_LEVELS = 13;  // the mipmap group's words

// Minification filter codes (control bits 20-22): bit 2 linear within a
// level, bits 0-1 none, nearest or linear between levels.
enum BoardTexMin : uint32_t {
  BOARD_MIN_NEAREST = 0, BOARD_MIN_NEAREST_MIPMAP_NEAREST = 1, BOARD_MIN_NEAREST_MIPMAP_LINEAR = 2,
  BOARD_MIN_LINEAR = 4, BOARD_MIN_LINEAR_MIPMAP_NEAREST = 5, BOARD_MIN_LINEAR_MIPMAP_LINEAR = 6,
};

// The level-of-detail scales of the Kt word: a triangle's word under direct
// mip selection is three times its texel-to-pixel scale of the largest level
// dimension; a perspective word times the square of the depth word (24 bits)
// is the scale times this factor.
constexpr double BOARD_KT_DIRECT_SCALE = 3.0;
constexpr double BOARD_KT_DEPTH_FACTOR = 0.0635;

struct BoardTexUnit {
  bool on;
  const std::vector<uint8_t>* memory;
  uint32_t base[BOARD_TEX_LEVELS];  // each level's address
  int maxLevel;                     // the last level: its larger side is 1
  uint32_t texelBytes;              // 1, 2 or 4
  uint32_t variant, kind;
  int log2w, log2h;                 // level 0 without the border (log2h 0 in one dimension)
  int border;
  bool twoD, clampU, clampV;
  uint32_t minFilter;               // BoardTexMin
  bool magLinear;
  bool directMip;
  uint32_t combine;                 // 0 decal, 1 modulate, 2 blend
  double env[4];                    // a, r, g, b of the blend colour, 0..255
  std::array<double, 4> borderColor;  // a, r, g, b, 0..255
};

BoardTexUnit BoardTexUnitOf(const BoardState& b);
// The level of detail (log2 of the texel-to-pixel scale of level 0) that a
// fragment's Kt word gives; `depth` is the fragment's w-linear window depth
// (0..1) when the perspective bit is set, else negative. -infinity for a word
// of 0 (no level of detail: magnification).
double BoardTexLod(const BoardTexUnit& t, float kt, double depth);
// Textures the colour c (a, r, g, b on the colour registers' 0..256 scale) with
// the filtered texel at (u, v) for level of detail lod.
void BoardTexture(const BoardTexUnit& t, double u, double v, double lod, double c[4]);
