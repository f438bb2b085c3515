// The board's fragment stage after the depth test: alpha test, the blend
// pairs the board has (or a raster op), and the colour write mask, as the
// registers select them.
#pragma once
#include <cstdint>

struct BoardState;

enum BoardBlendFactor : uint8_t {
  BF_ZERO, BF_ONE, BF_SRC_COLOR, BF_ONE_MINUS_SRC_COLOR, BF_SRC_ALPHA, BF_ONE_MINUS_SRC_ALPHA, BF_DST_ALPHA,
  BF_ONE_MINUS_DST_ALPHA, BF_DST_COLOR, BF_ONE_MINUS_DST_COLOR, BF_SRC_ALPHA_SATURATE,
};

struct BoardFragment {
  int alphaFunc;     // 0 always ... 7 never, as the alpha-test code's bits 25-27
  uint32_t alphaRef;  // 0..255
  bool blend;        // else the raster op
  uint32_t rasterOp;  // per channel, alpha in the high byte: a 4-bit logic op each
  BoardBlendFactor src, dst;
  bool known;        // the words select a blend pair the board has
  uint32_t colorMask;
};

BoardFragment BoardDecodeFragment(const BoardState& b);
// Whether a fragment of alpha a (0..255) passes the alpha test.
bool BoardAlphaPasses(const BoardFragment& f, uint32_t a);
// The pixel written for source colour src over the pixel dst (0xAARRGGBB).
uint32_t BoardCombine(const BoardFragment& f, uint32_t src, uint32_t dst);
// Whether BoardCombine reads dst only through the colour mask: then it is
// (dst & ~colorMask) | BoardCombine(f, src, 0) for every dst.
bool BoardCombineIgnoresDst(const BoardFragment& f);
// Whether the combination writes the source as it stands (the copy raster
// op in every channel, or a word the board does not know), through the
// colour mask.
bool BoardCombineCopies(const BoardFragment& f);
