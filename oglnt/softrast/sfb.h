// The software fragment state of a context and its setters.
#pragma once
#include <cstdint>
#include <GL/gl.h>
#include "srrec.h"

struct GlContext;

enum : int32_t {
  SFB_MODE_DEPTH = 0x01,
  SFB_MODE_BLEND = 0x02,
  SFB_MODE_SCISSOR = 0x04,
  SFB_MODE_STIPPLE = 0x08,
  SFB_MODE_ALPHA = 0x10,
  SFB_MODE_STENCIL = 0x20,
  SFB_MODE_DITHER = 0x40,
  SFB_MODE_LOGICOP = 0x80,
};
enum : int32_t {
  SFB_BLEND_GENERAL,
  SFB_BLEND_ONE_ZERO,
  SFB_BLEND_SRCALPHA_ZERO,
  SFB_BLEND_SRCALPHA_INVSRCALPHA,
  SFB_BLEND_SRCALPHA_ONE,
  SFB_BLEND_SATURATE_ONE,
};
enum : int32_t { SFB_OUT_BOARD = 1, SFB_OUT_INDEX = 2 };

constexpr int SFB_MASK_WORDS = 65;

struct SfbState {
  int32_t mode;
  GLenum depthFunc;
  int32_t width, height;
  int32_t viewportX, viewportY;
  uint32_t killMask[SFB_MASK_WORDS];
  int32_t scissorX0, scissorX1, scissorY0, scissorY1;
  uint32_t alphaRef;  // reference byte in bits 24-31
  GLenum alphaFunc;
  uint32_t stencilFailMask[SFB_MASK_WORDS];
  uint32_t depthFailMask[SFB_MASK_WORDS];
  uint32_t stencilWriteMask;
  int32_t stencilRef;
  GLenum stencilFunc;
  int32_t stencilStride;
  GLenum stencilFail, stencilDepthFail, stencilDepthPass;
  uint32_t stencilMax;
  GLenum blendSrc, blendDst;
  int32_t blendShortcut;
  GLenum logicOp;
  int32_t outputRoute;
  uint32_t clearDepth, clearStencil, clearColor;
  uint32_t stencilValueMask;
};

// Fragment state and the host buffers it works on.
struct GlSoftRaster {
  SfbState sfb;
  uint32_t blendArrays[2048][4];  // SfbBlendArrays
  uint8_t* stencilBuffer;
  void* shadowBuffer;  // SfbShadowBuffer
  uint32_t* depthBuffer;
  // The board's depth plane under the window, laid out as the shadow copy,
  // read with it when the board depth-tests: host blending writes its copy
  // only where the board keeps the fragment. Valid until the board draws or
  // clears depth, or the window changes.
  uint32_t* boardDepth;
  uint32_t boardDepthPixels, boardDepthValid;
  const uint32_t* stipple;
  uint32_t stipplePattern[32];
  SrSpan span;
  SrPixelArray pixels;
  uint8_t texel[SR_SPAN_MAX][4];  // sampled texels, A, R, G, B
  SrTexture texture;
  uint32_t pointSizeForced;  // the board's point size is held at 1 for software drawing
  // The fragment stages are running: they hold pointers into the host
  // buffers, which a window change applied by a flush of theirs would
  // reallocate; the change waits for a flush outside them.
  uint32_t staging;
  bool windowChangeWaits;  // a change seen while staging, taken by the next flush outside it
};

void fftsInitSfb(GlContext* gc);
void ffSetWidthAndHeight(GlContext* gc, int width, int height);
void ffSetFrameBuffer(GlContext* gc, void* buffer);
void ffSetViewport(GlContext* gc, int x, int y);
void ffSetStencilBuffer(GlContext* gc, uint8_t* buffer);
void ffSetDepthFunc(GlContext* gc, GLenum func);
void ffSetStippleBuffer(GlContext* gc, const uint32_t rows[32]);
void ffSetStencilFunc(GlContext* gc, GLenum func, int ref, uint32_t mask);
void ffSetStencilOp(GlContext* gc, GLenum fail, GLenum zfail, GLenum zpass);
void ffSetStencilMask(GlContext* gc, uint32_t mask);
void ffSetScissorBounds(GlContext* gc, int x, int y, int width, int height);
void ffSetAlphaFunc(GlContext* gc, GLenum func, float ref);
// Whether a fragment of alpha byte `alpha` passes the alpha test as set
// (function and reference; whether the test is on is the caller's).
bool ffAlphaTestPasses(GlContext* gc, uint32_t alpha);
void ffSetBlendFunc(GlContext* gc, GLenum src, GLenum dst);
void ffSetLogicOp(GlContext* gc, GLenum op);
void ffClearColor(GlContext* gc, float r, float g, float b, float a);
void ffClearStencil(GlContext* gc, uint32_t s);
void ffSetDepthBuffer(GlContext* gc, uint32_t* buffer);
void ffMungeFramedState(GlContext* gc);
// Whether the host blends: GL_BLEND on with a pair the board lacks, and no
// logic op in its place (RGBA mode). It follows the state alone, before any
// validation has munged it into the mode word.
bool ffHostBlends(const GlContext* gc);
// The alpha test comes before blending: where the host blends, it tests the
// fragments' own alpha itself, and the board (which would test the blended
// alpha of the packets) leaves its test off.
bool ffHostAlphaTest(const GlContext* gc);
// The blend shortcut of a factor pair.
int32_t SfbBlendShortcut(GLenum src, GLenum dst);
