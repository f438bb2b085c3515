// The board model's texture unit: texture memory and the sampling rule of
// board.h, read from the registers at each primitive.
#pragma once
#include <cstdint>
#include <vector>

struct BoardState;

constexpr uint32_t BOARD_TEX_LINE_BYTES = 0x4000;
constexpr uint32_t BOARD_TEX_LINES = 4096;

struct BoardTexUnit {
  bool on;
  const std::vector<uint8_t>* memory;
  uint32_t base;       // level 0's address
  uint32_t texelBytes;  // 1, 2 or 4
  uint32_t variant, kind;
  int width, height;   // texels without the border
  int border;
  bool twoD, clampU, clampV;
  uint32_t combine;    // 0 decal, 1 modulate, 2 blend
  double env[4];       // a, r, g, b of the blend colour, 0..255
};

BoardTexUnit BoardTexUnitOf(const BoardState& b);
// Textures the colour c (a, r, g, b on the colour registers' 0..255 scale) with
// the texel at (u, v).
void BoardTexture(const BoardTexUnit& t, double u, double v, double c[4]);
