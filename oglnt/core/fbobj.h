// The framebuffer (board-state) object of a context. Its setters only store a
// value and mark change bits in four change words; realisation composes the
// changed fields into register words in the register shadow (the private
// copy of the shared hardware-state block), from where they reach the board
// as register-load packets or through the kernel's copy of the block.
#pragma once
#include <windows.h>
#include <cstdint>

struct GlContext;
struct GlSharedHwState;
struct GlFrameBuffer;

// The method slots, generated from fbmethods.def.
#define FB_METHOD(name, result, params) result(*name) params;
#define FB_EXT_METHOD(name, result, params)
struct GlFbMethods {
#include "fbmethods.def"
};
#undef FB_METHOD
#undef FB_EXT_METHOD
#define FB_METHOD(name, result, params)
#define FB_EXT_METHOD(name, result, params) result(*name) params;
struct GlFbOglExt {
#include "fbmethods.def"
};
#undef FB_METHOD
#undef FB_EXT_METHOD
#define FB_METHOD(name, result, params) result name params;
#define FB_EXT_METHOD(name, result, params) result name params;
#include "fbmethods.def"
#undef FB_METHOD
#undef FB_EXT_METHOD

// How colours are packed into a board pixel.
struct GlFbPixelLayout {
  uint32_t depthCode;  // colour depth code: 1 or 2 four bits a component, else eight
  uint32_t redMask, greenMask, blueMask, alphaMask;
  uint8_t redMax, greenMax, blueMax, alphaMax;
  uint8_t redShift, blueShift, greenShift, alphaShift;
};

// The board state the kernel receives through the block rather than packets.
struct GlFbStateExt {
  GlSharedHwState* privateHw;  // the register shadow
  GlSharedHwState* kernelHw;
  uint32_t mipBaseCount;
  uint32_t mipBase[12];
  uint32_t clearPending;
  uint32_t clearMask;
  uint32_t clearColor;  // packed
  uint32_t clearDepth;  // 24-bit
  uint32_t clearStencil;
  uint32_t clearIndex;
  uint32_t clearColorMask;
  int32_t clearBorder[4];  // left, top, right, bottom
  uint32_t zConstB;
  uint32_t mode;  // default 0x180
  uint32_t unitA, unitB;
  uint32_t zConstA;  // non-zero turns the Z constant on
  uint32_t constSrcEnable;
  uint32_t overlayColor;
  uint32_t overlayRasterOp, overlayRasterOpEnable;
  uint32_t ancillaryPlanes;  // the drawable has board alpha, depth and stencil planes
  uint32_t fbFormat;         // depth/visual code << 16 | pixel format code
  uint32_t zWriteMode;
  uint32_t writeMaskMode;  // 0, 1 or 2
  uint32_t lineStippleEnable, lineStippleFactor, lineStipplePattern;
};

// Change words: c0..c3. Bits named where realisation reads them.
enum : uint32_t {
  FBC0_CLIP = 0x1,
  FBC0_MODE = 0x2,
  FBC0_WIDTH = 0x4,
  FBC0_MIPMAP = 0x10,
  FBC0_POLY_STIPPLE = 0x20,
  FBC0_TEXTURE = 0x40,
  FBC0_TEX_BORDER = 0x80,
  FBC0_ALPHA_BLEND = 0x100,
  FBC0_FOG_COLOR = 0x400,
  FBC0_TEX_ENV = 0x4000,
  FBC0_BLEND_WORD47 = 0x10000,
  FBC0_LINE_STIPPLE = 0x8000000,
  FBC1_COLOR_MASK = 0x1,
  FBC1_OVERLAY_COLOR = 0x4,
  FBC1_RASTER_OP = 0x100,  // the raster op, its enable or the constant source
  FBC1_UNIT = 0x400,
  FBC1_BLEND = 0x14000,  // the blend enable or a blend factor
  FBC1_ALPHA_BLEND = FBC1_RASTER_OP | FBC1_BLEND,  // any of these recomposes the alpha and blend words
  FBC2_WRITE_MASK = 0x2,
  FBC2_ZCONST = 0x8,
  FBC2_DEPTH_MASK = 0x80,
  FBC2_OVERLAY_ROP = 0x200,
  FBC2_DEPTH_CONTROL = 0x800,
  FBC2_STENCIL = 0x80000,
  FBC3_OVERLAY_LOC = 0x8000000,
  FBC3_MAIN_LOC = 0x20000000,
  FBC3_SCISSOR = 0x40000000,
  FBC3_OVERLAY_COLOR = 0x80000000,
};
static_assert(FBC1_ALPHA_BLEND == 0x14100);

// Board clear bits, as ZanOglClear takes them.
enum : uint32_t {
  ZAN_CLEAR_DEPTH = 0x1,
  ZAN_CLEAR_COLOR = 0x8,
  ZAN_CLEAR_STENCIL = 0x10,
  ZAN_CLEAR_ACCUM = 0x20,  // the accumulation buffer: nothing for the board
};

// The mode word (register 152): its value at creation and the bits the setters flip.
enum : uint32_t {
  ZAN_MODE_DEFAULT = 0x180,
  ZAN_MODE_ZP_W = 0x10,       // depth from the vertex w
  ZAN_MODE_ANTIALIAS = 0x44,  // points, lines and polygons antialiased
};

// Raster-op words: one byte a channel.
constexpr uint32_t ZAN_ROP_COPY = 0x03030303;           // the copy raster op in every channel
constexpr uint32_t ZAN_ROP_CONST_SOURCE = 0x60000000;   // with overlays: the constant source, in the top four bits
constexpr uint32_t ZAN_OVERLAY_ROP_ZCONST = 0x63636363;
// Fast-clear word of the shared block: a depth clear is requested; the request covers the window.
constexpr uint32_t ZAN_FASTCLEAR_REQUEST = 0x1000, ZAN_FASTCLEAR_COVERS = 0x2000;

// Fields of the texture control word, as the texture setters take them.
// Minification (bits 20-22): bit 22 linear within a level, bits 20-21 none,
// nearest or linear between levels.
constexpr uint32_t ZAN_TEX_MIN_NEAREST = 0, ZAN_TEX_MIN_LINEAR = 0x400000;
constexpr uint32_t ZAN_TEX_MIN_NEAREST_MIPMAP_NEAREST = 0x100000, ZAN_TEX_MIN_LINEAR_MIPMAP_NEAREST = 0x500000;
constexpr uint32_t ZAN_TEX_MIN_NEAREST_MIPMAP_LINEAR = 0x200000, ZAN_TEX_MIN_LINEAR_MIPMAP_LINEAR = 0x600000;
constexpr uint32_t ZAN_TEX_MAG_NEAREST = 0, ZAN_TEX_MAG_LINEAR = 0x80000;
constexpr uint32_t ZAN_TEX_DIMENSION_1D = 0, ZAN_TEX_DIMENSION_2D = 0x40000;
constexpr uint32_t ZAN_TEX_BLEND_DECAL = 0, ZAN_TEX_BLEND_MODULATE = 0x8000, ZAN_TEX_BLEND_BLEND = 0x10000;
constexpr uint32_t ZAN_TEX_U_CLAMP = 0x8, ZAN_TEX_V_CLAMP = 0x4;
// The stencil update: an operation code for each case in its own field.
constexpr unsigned ZAN_STENCIL_PASS_SHIFT = 20, ZAN_STENCIL_DEPTH_FAIL_SHIFT = 24, ZAN_STENCIL_FAIL_SHIFT = 28;
constexpr uint32_t ZAN_STENCIL_OP_KEEP = 1;

struct GlFrameBuffer {
  uint32_t kind;  // 2: OpenGL rendering
  GlFbMethods m;
  GlFbPixelLayout layout;
  uint16_t defaultAlpha;
  RECT screen;  // 0, 0, screen width, screen height
  uint32_t polyStipple[32];
  uint32_t polyStippleEnable;
  uint32_t rasterOp, rasterOpEnable;
  uint32_t ditherEnable;
  uint32_t scissorEnable;
  int32_t scissorRect[4];  // left, top, right, bottom, inclusive
  // Texture fields, each the bit field of the board's texture control word.
  uint32_t texEnable, texBorderType, texLog2Width, texLog2Height, texDimension, texFormat;
  uint32_t texUWrap, texVWrap;
  float texBorderColor[4];
  float texEnvColor[4];
  uint32_t texMag, texMin, texBlend, texDirectMipSel;
  uint32_t stencilEnable, stencilTest, stencilMask, stencilWriteMask, stencilValue;
  uint32_t stencilPassOp, stencilDepthFailOp, stencilFailOp;
  uint32_t alphaTest, alphaRef, alphaEnable;
  uint32_t fogEnable;
  float fogColor[3];
  uint32_t blendEnable, dstBlend, srcBlend;
  uint32_t depthFunc, depthTestEnable, depthWriteEnable;
  uint32_t colorMask[4];  // red, green, blue, alpha
  float width;  // line width and point size
  uint32_t antialiasEnable;
  RECT window;  // the drawable on the screen
  DWORD updateLocOverlay, updateLocMain;
  DWORD mainPlane;  // 1 in the main plane, 0 in an overlay or underlay plane
  float clearRed, clearGreen, clearBlue, clearAlpha;  // times 255
  uint32_t clearIndex;
  float clearDepth;  // times 16777215
  uint32_t clearStencil;
  uint32_t change[4];
  GlFbStateExt* state;
  int32_t highestExt;
  uint32_t allocBytes;
  void** ext;  // by extension index; index 0 is the GlFbOglExt
};

// The class record: makes framebuffer objects.
struct GlFbExtDesc {
  uint32_t bytes;
  int32_t index;
};
struct GlFbClass {
  GlFrameBuffer* (*create)(GlFbClass* cls, const GlFbExtDesc* extensions, int count, const void* args);
  int (*getExtensionIndex)(GlFbClass* cls, const char* name);
  uint16_t extensionCount;
  const char** extensionNames;
};
GlFbClass* ZanBoot3DFrameBuffer();
GlFrameBuffer* ZanCreateFB(GlFbClass* cls, const GlFbExtDesc* extensions, int count, const void* args);
// Frees the class record made by ZanBoot3DFrameBuffer.
void ZanFreeFbClass(GlFbClass* cls);

inline GlFbOglExt* ZanOglExt(GlFrameBuffer* fb) { return static_cast<GlFbOglExt*>(fb->ext[0]); }

// Also called directly: the fast-clear request at a flush, and the packets.
void ZanSetClearFlags(GlFrameBuffer* fb, GlSharedHwState* privateHw, GlSharedHwState* kernelHw);
uint32_t ZanColorMaskWord(GlFrameBuffer* fb);
int MayILoad(GlFrameBuffer* fb);
// Appends register-load packets for the dirty groups of the shadow at the
// given position; returns the position past them, advances *viewPosition (the
// same place in the buffer's second view) by as many bytes, and stores the
// last packet's address in *previous (left as it was when nothing is written).
uint32_t* LoadState(GlFrameBuffer* fb, uint32_t* position, uint32_t** viewPosition, uint32_t** previous);
