// The board model's drawing side as the display driver reaches it: the DMA
// stream decoder with its register file, the frame-buffer planes (front and
// back colour, depth, stencil) sized to the screen, swaps, clears, rectangle
// transfers, and the trace and frame outputs.
//
// Colour planes hold 0xAARRGGBB words, the depth plane 24-bit integers
// (0xFFFFFF is the far plane), the stencil plane one value per word. A
// primitive's depth is interpolated linearly in window space, or, with the
// draw word's perspective bit (0x10), where the vertex depths are w-linear,
// as the reciprocal of the window-linear mix of their reciprocals.
#pragma once
#include <cstdint>

#define BOARD_API extern "C" __attribute__((visibility("default")))

// Screen pixels; right and bottom exclusive.
struct BoardRect {
  int32_t left, top, right, bottom;
};

// Plane codes (as the rectangle reads name them).
enum : int {
  BOARD_PLANE_FRONT = 2,
  BOARD_PLANE_BACK = 3,
  BOARD_PLANE_STENCIL = 4,
  BOARD_PLANE_DEPTH = 16,
};
// Update locations (which colour buffers drawing and colour clears reach).
// The board keeps one (left) pair of colour buffers: the left locations reach
// them as front, back and both do, the right ones reach nothing.
enum : uint32_t {
  BOARD_UPDATE_NONE = 0, BOARD_UPDATE_FRONT = 2, BOARD_UPDATE_BACK = 3, BOARD_UPDATE_LEFT = 4, BOARD_UPDATE_RIGHT = 5,
  BOARD_UPDATE_FRONT_RIGHT = 6, BOARD_UPDATE_BACK_RIGHT = 7, BOARD_UPDATE_FRONT_LEFT = 8, BOARD_UPDATE_BACK_LEFT = 9,
  BOARD_UPDATE_BOTH = 16
};
inline bool BoardUpdatesFront(uint32_t loc) {
  return loc == BOARD_UPDATE_FRONT || loc == BOARD_UPDATE_FRONT_LEFT || loc == BOARD_UPDATE_LEFT || loc == BOARD_UPDATE_BOTH;
}
inline bool BoardUpdatesBack(uint32_t loc) {
  return loc == BOARD_UPDATE_BACK || loc == BOARD_UPDATE_BACK_LEFT || loc == BOARD_UPDATE_LEFT || loc == BOARD_UPDATE_BOTH;
}
// Clear bits.
enum : uint32_t { BOARD_CLEAR_DEPTH = 0x1, BOARD_CLEAR_COLOR = 0x8, BOARD_CLEAR_STENCIL = 0x10 };

// Words of the context's shared hardware-state block that the board takes
// (word indexes into its 126 words): the kernel-loaded registers.
enum : uint32_t {
  BOARD_HW_WORDS = 126,
  BOARD_HW_FAST_CLEAR = 15,  // bit 0x1000: clear requested; 0x3000: the border covers the window
  BOARD_HW_CLEAR_MASK = 16,
  BOARD_HW_CLEAR_COLOR = 17,
  BOARD_HW_CLEAR_DEPTH = 18,
  BOARD_HW_CLEAR_STENCIL = 19,
  BOARD_HW_CLEAR_COLOR_MASK = 21,
  BOARD_HW_CLEAR_BORDER = 22,  // left, top, right, bottom
  BOARD_HW_UPDATE_LOC = 29,
  BOARD_HW_REG400 = 34,        // clip group, 6 words
  BOARD_HW_REG5C0_TEXTURE = 41,
  BOARD_HW_REG5C0_BORDER = 42,
  BOARD_HW_REG5C0_BLEND = 43,
  BOARD_HW_REG5C0_FOG = 44,
  BOARD_HW_REG5C0_ENV = 45,
  BOARD_HW_REG5C0_STIPPLE = 46,
  BOARD_HW_WORD47 = 47,        // bit 30: part of the blend selection
  BOARD_HW_REG500 = 49,        // mipmap group, 13 words
  BOARD_HW_COLOR_MASK = 93,    // colour write mask: the pixel bits drawing writes
  BOARD_HW_ROP_BLEND = 97,     // per channel (alpha high): high nibble 0 a raster op, else the blend
  BOARD_HW_POLY_STIPPLE = 61,  // 32 rows of the polygon stipple, bottom row first
  BOARD_HW_BLEND_A = 101,      // blend unit words
  BOARD_HW_BLEND_B = 102,
  BOARD_HW_WRITE_MASK = 107,   // 0x0FFF0FFF: depth writes on
  BOARD_HW_ZCONST = 108,       // the constant depth (bits 0-23)
  BOARD_HW_DEPTH_MASK = 110,   // non-zero: depth test on
  BOARD_HW_DEPTH_CONTROL = 112,  // low 3 bits: depth function code
  BOARD_HW_STENCIL_ENABLE = 117,  // non-zero: stencil test on
  BOARD_HW_STENCIL_MASK = 118,    // bits 20-27: the value mask
  BOARD_HW_STENCIL_OP = 119,      // bits 16-19 function code; 20-23 pass, 24-27 depth fail, 28-31 fail operation
  BOARD_HW_STENCIL_VALUE = 120,   // the reference
};
constexpr uint32_t BOARD_FAST_CLEAR_REQUEST = 0x1000;
constexpr uint32_t BOARD_FAST_CLEAR_COVERS = 0x2000;
// Depth-control bit: incoming pixels take the constant depth.
constexpr uint32_t BOARD_DEPTH_CONTROL_ZCONST = 0x10000;

// One submission, handed over synchronously at a flush.
struct BoardSubmission {
  const void* data;      // the first word (a register address word)
  uint32_t bytes;        // multiple of 4; 0 is an empty submission
  uint32_t regBase;      // board register base the packets address registers by
  BoardRect window;      // the drawable's window on the screen: drawing stays inside
  uint32_t reemit;       // the stream ends inside a primitive that the next one re-emits
  const uint32_t* hwState;  // the context's shared block (BOARD_HW_WORDS words) or null
};

// Takes the kernel-loaded registers from the shared block (and carries out a
// clear it requests), then decodes and draws the stream. A stream with an
// unknown header, a register outside the board's windows, an unknown draw
// command or a packet past the submitted bytes is refused whole, before any
// of it acts: the error text is returned (valid until the thread's next call)
// and kept in the error log. Null when accepted.
BOARD_API const char* BoardSubmit(const BoardSubmission* s);
// Only the checks of BoardSubmit: touches no state and logs nothing.
BOARD_API const char* BoardCheckStream(const void* data, uint32_t bytes, uint32_t regBase);

// The screen the planes cover; the overlapping part of each plane is kept.
BOARD_API void BoardSetScreenSize(int width, int height);
BOARD_API void BoardGetScreenSize(int* width, int* height);
// Copies the back colour buffer to the front one inside the window, then
// writes the frame output when one is set.
BOARD_API void BoardSwap(const BoardRect* window);
// The parts of the screen the window drawn next owns (count 0: the whole
// screen): primitives, clears, pixel requests and swaps leave every other
// pixel alone, so that a window's drawing does not reach the child windows
// over it. The display driver sets them around each request of a window.
BOARD_API void BoardSetVisible(const BoardRect* parts, int count);
// Writes the frame output when one is set, swapping nothing: the swap of a
// single-buffered window, whose picture is already in the front buffer.
BOARD_API void BoardPresent();
// Clears the buffers of the mask inside the rectangle; colour goes to the
// buffers of the update location, through the colour write mask.
BOARD_API void BoardClear(const BoardRect* rect, uint32_t mask, uint32_t updateLoc, uint32_t color,
                          uint32_t colorMask, uint32_t depth, uint32_t stencil);

// Rectangle transfers; pixels outside the screen are skipped (reads give 0).
// `pitch` is in words between rows of the caller's pixels. False for an
// unknown plane.
BOARD_API bool BoardReadRect(int plane, int x, int y, int width, int height, uint32_t* out, int pitch);
BOARD_API bool BoardWriteRect(int plane, int x, int y, int width, int height, const uint32_t* in, int pitch);
BOARD_API bool BoardCopyRect(int srcPlane, int sx, int sy, int dstPlane, int dx, int dy, int width, int height);
BOARD_API bool BoardWritePixel(int plane, int x, int y, uint32_t value);

// Pixel requests of a context, with the kernel-loaded state of its shared
// block (BOARD_HW_WORDS words). The rules:
// - A colour rectangle goes to the colour buffers of the update location
//   through the stencil test and operations as a primitive's fragments do,
//   then the blend or raster op and the colour write mask. When the block
//   has constant depth and the depth test on, each pixel takes the constant
//   depth through the depth test, and writes it under the depth write mask.
//   Row r of `in` (`pitch` words apart) is screen row y + r.
// - A bitmap draws each set bit in `color` at the constant depth under the
//   same rules (without constant depth, no depth test). Bit c of row r lies at
//   bit skipPixels + c of the row that starts r * stride bytes into `bits`,
//   most significant bit first unless lsbFirst; row 0 is screen row y and
//   later rows lie above it.
// - A stencil rectangle writes its values (one a word, 0..15) into the
//   stencil plane through the stencil bits of the write-mask word; row r of
//   `values` (`pitch` words apart) is screen row y + r.
// - Copies between planes go through a copy of the source: overlapping
//   rectangles of one plane copy as a whole.
// - Every request acts at once, so a read sees every packet submitted before it.
// Everything is clipped to the screen.
BOARD_API void BoardDrawRect(const uint32_t* hwState, int x, int y, int width, int height, const uint32_t* in,
                             int pitch);
BOARD_API void BoardDrawStencilRect(const uint32_t* hwState, int x, int y, int width, int height,
                                    const uint32_t* values, int pitch);
BOARD_API void BoardDrawBitmap(const uint32_t* hwState, int x, int y, int width, int height, const uint8_t* bits,
                               int skipPixels, int stride, bool lsbFirst, uint32_t color);

// Texturing: while bit 31 of the texture control word (register 0x5C0) is
// set, each fragment of a point, line or triangle is combined with a texel
// filtered as OpenGL 1.1's texture rules give from the unit's registers.
// - Level d lies at the texture-memory address in mipmap-group word d
//   (register 0x500 + 4d), row 0 first, one line per row; a texel of 8, 16 or
//   32 bits (control bits 26-27: 1, 2, 3) at x * its byte size in the row,
//   little-endian. Control bits 12-14 give the kind (0 luminance,
//   1 luminance-alpha, 2 RGB, 3 RGBA, 4 alpha, 5 intensity), bits 24-25 with
//   the size the packing: 8-bit L, A or I; 16-bit A << 8 | L (variant 0),
//   ARGB 4444 (1), RGB 565 (2); 32-bit ARGB 8888 (RGB kinds take alpha 255).
// - Bit 18 set: two dimensions, level 0 2^(bits 8-11) by 2^(bits 4-7) texels;
//   clear: one dimension, 2^(bits 8-11) texels (v is not used). Each level
//   halves both sides down to 1; the last level is the one whose larger side
//   is 1. Bit 0 set: every level has a one-texel border around its texels.
// - u and v (1.0 spans a level once) are interpolated across the primitive in
//   window space, or, with the draw word's perspective bit (0x10), as u/w, v/w
//   and 1/w with w proportional to the w-linear depth register.
// - Filters: bits 20-22 the minification filter (0 nearest, 4 linear, 1 and 5
//   nearest or linear within the nearest level, 2 and 6 within the two nearest
//   levels blended), bit 19 linear magnification. A Kt word of 0 on the
//   primitive's newest vertex magnifies. Otherwise a triangle's or a line's
//   fragment takes the level of detail log2 rho, rho the longer of the texel
//   derivatives (du/dx, dv/dx) and (du/dy, dv/dy) of level 0 at the fragment
//   (a line's along its length), from the slopes of what is interpolated; a
//   point's is log2 of a scale from the word: with direct mip selection
//   (bit 1) Kt x 2^n / 3, else Kt x Z^2 x 2^n / 0.0635, n the larger of level
//   0's log2 sides and Z the fragment's depth in 24-bit units. Magnification
//   and minification switch over at 0 (0.5 for linear magnification with a
//   nearest-level minification).
// - Wrap: bit 3 clamps u to 0..1, else u repeats; bit 2 likewise v. Under
//   clamp a linear filter's samples outside the level take the border texels
//   (bit 0) or the border colour of register 0x5C4, a texel of the level's
//   format.
// - Bits 15-16 choose the combination, per the kind as OpenGL 1.1 defines its
//   environments: 1 (0x8000) modulate, 0 decal, 2 (0x10000) blend with the
//   colour of register 0x5E0 (red in bits 16-23, green 8-15, blue 0-7, alpha
//   24-31). A replacing environment reaches the board as modulate with the
//   vertex colour the driver sends for it.
// - The result then goes through fog and the fragment stage as an untextured
//   fragment's colour would.
//
// Board texture memory: 16 KB wide, addressed by a word with the byte
// position in a line in bits 0-13 and the line in bits 14-25 (one line per
// 0x4000). Writes `rows` rows of `wordsPerRow` words from `words`, row r at
// address + r * 0x4000. False, writing nothing, when a row would leave its line
// or the last line (4096 lines).
BOARD_API bool BoardWriteTexture(uint32_t address, uint32_t wordsPerRow, uint32_t rows, const uint32_t* words);

// Outputs: a text trace of every primitive drawn and every submission, and a
// PNG of the front colour buffer at each swap and at process end. Null or
// empty turns an output off. False when the trace file cannot be opened.
BOARD_API bool BoardSetOutputs(const char* tracePath, const char* framePath);
// Writes the front colour buffer as a PNG now.
BOARD_API bool BoardWriteFrame(const char* path);
