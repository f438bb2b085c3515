// Realisation of the framebuffer object: changed fields become register words
// in the register shadow (the private copy of the shared block) and dirty
// bits; the three groups the client may load itself go out as register-load
// packets, everything else reaches the kernel with the block at the flush.
#include <cstring>
#include <initializer_list>
#include "fbobj.h"
#include "oglnt/glcontext.h"
#include "oglnt/glmath.h"

namespace {
// The register groups the client loads itself: first register, and the bits
// of change word 0 (merged into dirty word 12) that send each. The line
// stipple sends the raster group but stays dirty until the flush.
constexpr uint32_t kClipGroup = 0x400, kMipmapGroup = 0x500, kRasterGroup = 0x5C0;
constexpr uint32_t kMipmapWords = 13;
constexpr uint32_t kClipGroupBits = FBC0_CLIP | FBC0_MODE | FBC0_WIDTH;
constexpr uint32_t kMipmapGroupBits = FBC0_MIPMAP;
constexpr uint32_t kRasterGroupCleared = FBC0_TEXTURE | FBC0_TEX_BORDER | FBC0_ALPHA_BLEND | FBC0_FOG_COLOR | FBC0_TEX_ENV;
constexpr uint32_t kRasterGroupBits = kRasterGroupCleared | FBC0_LINE_STIPPLE;
static_assert(kClipGroupBits == 0x7 && kRasterGroupBits == 0x80045C0 && kRasterGroupCleared == 0x45C0);
// Control word of a load's first packet (OR the count); later packets carry the count alone.
constexpr uint32_t kLoadFirst = 0xFE000000u;
// Pending work only the kernel loads: in change word 0 or dirty word 12 (bit
// 31 is set only when everything is realised), in change word 2 or dirty word 14.
constexpr uint32_t kKernelLoadsC0 = 0x80000000u | FBC0_BLEND_WORD47 | FBC0_POLY_STIPPLE;
constexpr uint32_t kKernelLoadsC2 = FBC2_STENCIL | FBC2_ZCONST;
// Dirty word 12 bits of a stencil change and of a whole realisation.
constexpr uint32_t kDirtyStencil = 0x10000, kDirtyRealizeAll = 0x10000000;

// Control words.
constexpr uint32_t kTexControlOn = 0x80000000u, kTexControlPolyStipple = 0x40000000, kTexControlFog = 0x20000000,
                   kTexControlDither = 0x10000000;
constexpr uint32_t kWord47Blend = 0x40000000;  // word 47's part of the blend selection
constexpr uint32_t kDepthBits = 0x0FFF0FFF;    // the depth bits of the write and test masks
constexpr uint32_t kStencilBits = 0xF0000000u;
constexpr uint32_t kStencilOpOff = 0x33300000;  // the operation word with stenciling off
constexpr uint32_t kUnitOverlays = 0x10000, kUnitNoAncillary = 0x200;
constexpr uint32_t kDepthControlZConst = 0x10000, kDepthControlBase = 0x200;
constexpr uint32_t kLineStippleOn = 0x80000000u;
// The alpha and blend control's blend factor class (bits 28-29).
constexpr int kBlendClassShift = 28;
constexpr int kUnitAShift = 26, kUnitBShift = 24, kWidthShift = 11, kClipShift = 4;  // clip: sixteenths of a pixel

// Register words of the board's blend pairs, by source code (1..11) and
// destination code (0..7): raster-op and blend word, blend words A and B,
// and bit 30 of word 47. Source codes without a row have no table.
struct BlendRegs {
  uint32_t rop[8], a[8], b[8], w47[8];
};
constexpr uint32_t kDA = 0x2A0A0A0A, kDB = 0x3A0A0A0A, kB30 = kWord47Blend;
constexpr BlendRegs kBlendZero = {{0, 0x30303030, 0xB0B0B0B0, 0xB0B0B0B0, 0xF0F0F0F0, 0xF0F0F0F0, 0x30303030, 0x30303030},
                                  {0, 0, 0, 0, 0, 0, kDA, kDB}, {}, {}};
constexpr BlendRegs kBlendOne = {{0x03030303, 0x10101010, 0x90909090, 0x90909090, 0xD0D0D0D0, 0xD0D0D0D0, 0x10101010,
                                  0x10101010},
                                 {0, 0, 0, 0, 0, 0, kDA, kDB}, {}, {}};
constexpr BlendRegs kBlendSrcAlpha = {
    {0xB0B0B0B0, 0xB0B0B0B0, 0x90909090, 0x90909090, 0xD0D0D0D0, 0xD0D0D0D0, 0x10101010, 0x10101010},
    {0x18080808, 0x19090909, 0, 0, 0, 0, kDA, kDB}, {0, 0, 0x18080808, 0, 0, 0, 0, 0}, {0, 0, kB30, 0, 0, 0, 0, 0}};
constexpr BlendRegs kBlendDstAlpha = {
    {0xB0B0B0B0, 0xB0B0B0B0, 0x90909090, 0x90909090, 0xD0D0D0D0, 0xD0D0D0D0, 0x10101010, 0x10101010},
    {0x28080808, 0x29090909, 0, 0, 0, 0, kDA, kDB},
    {0, 0, 0x28080808, 0, 0x28080808, 0x28080808, 0x28080808, 0x28080808},
    {0, 0, kB30, 0, kB30, kB30, kB30, kB30}};
constexpr BlendRegs kBlendOneMinusDstAlpha = {
    {0xB0B0B0B0, 0xB0B0B0B0, 0x90909090, 0x90909090, 0xD0D0D0D0, 0xD0D0D0D0, 0x10101010, 0x10101010},
    {0x38080808, 0x39090909, 0, 0, 0, 0, kDA, kDB},
    {0, 0, 0x38080808, 0, 0x38080808, 0x38080808, 0x38080808, 0x38080808},
    {0, 0, kB30, 0, kB30, kB30, kB30, kB30}};
constexpr BlendRegs kBlendDstColor = {
    {0xB0B0B0B0, 0xB0B0B0B0, 0x90909090, 0x00000000, 0xD0D0D0D0, 0xD0D0D0D0, 0x10101010, 0x10101010},
    {0, 0x01010101, 0, 0, 0, 0, kDA, kDB}, {}, {0, 0, kB30, 0, kB30, kB30, kB30, kB30}};
constexpr BlendRegs kBlendOneMinusDstColor = {
    {0xB0B0B0B0, 0xB0B0B0B0, 0x90909090, 0x90909090, 0xD0D0D0D0, 0xD0D0D0D0, 0x10101010, 0x10101010},
    {0x04040404, 0x05050505, 0, 0, 0, 0, kDA, kDB},
    {0, 0, 0x04040404, 0, 0x04040404, 0x04040404, 0x04040404, 0x04040404},
    {0, 0, kB30, 0, kB30, kB30, kB30, kB30}};
constexpr BlendRegs kBlendSaturate = {
    {0x50B0B0B0, 0x10909090, 0x90909090, 0x90909090, 0xD0D0D0D0, 0xD0D0D0D0, 0x10101010, 0x10101010},
    {0x00080808, 0x00090909, 0, 0, 0, 0, kDA, kDB}, {}, {}};
constexpr const BlendRegs* kBlendFuncRegTable[12] = {
    nullptr,   &kBlendZero, &kBlendOne, &kBlendSrcAlpha, &kBlendOne, nullptr, nullptr, &kBlendDstAlpha,
    &kBlendOneMinusDstAlpha, &kBlendDstColor, &kBlendOneMinusDstColor, &kBlendSaturate};

const BlendRegs* blendRegs(uint32_t src, uint32_t dst) {
  return src < 12 && dst < 8 ? kBlendFuncRegTable[src] : nullptr;
}

uint32_t textureControl(const GlFrameBuffer* fb) {
  uint32_t w = 0;
  if (fb->texEnable)
    w = kTexControlOn | (fb->texLog2Width << 8) | (fb->texLog2Height << 4) | fb->texMin | fb->texFormat | fb->texBlend |
        fb->texUWrap | fb->texVWrap | fb->texDirectMipSel | fb->texBorderType | fb->texMag | fb->texDimension;
  if (fb->polyStippleEnable) w |= kTexControlPolyStipple;
  if (fb->fogEnable) w |= kTexControlFog;
  if (fb->ditherEnable) w |= kTexControlDither;
  return w;
}

// The border colour as the board takes it: eight bits a component, alpha,
// red, green, blue, whatever the texel format, so that it is used as given.
uint32_t borderColor(const GlFrameBuffer* fb) {
  uint32_t w = 0;
  for (int i = 0; i < 4; ++i)
    w = w << 8 | static_cast<uint32_t>(__glSatIntRange(double(fb->texBorderColor[i]) * 255.0, 0, 255));
  return w;
}

void composeAlphaBlend(GlFrameBuffer* fb, uint32_t* h) {
  const uint32_t alpha = fb->alphaEnable ? (fb->alphaTest | fb->alphaRef) : 0;
  const uint32_t depth = fb->layout.depthCode << 30;
  const BlendRegs* t = nullptr;
  if (!fb->blendEnable || fb->rasterOpEnable) {
    h[GLSHW_ALPHA_BLEND] = depth | alpha | 1u << kBlendClassShift;
    h[GLSHW_ROP_BLEND] = fb->rasterOpEnable ? fb->rasterOp : ZAN_ROP_COPY;
    h[GLSHW_BLEND_A] = 0;
  } else {
    const uint32_t src = fb->srcBlend, dst = fb->dstBlend;
    t = blendRegs(src, dst);
    uint32_t cls = 1, bits = 0;
    if (t) {
      h[GLSHW_ROP_BLEND] = t->rop[dst];
      h[GLSHW_BLEND_A] = t->a[dst];
      h[GLSHW_BLEND_B] = t->b[dst];
      if (src == 3 && dst >= 4) cls = 2;
      if (src == 4) cls = 3;
    }
    if (dst == 3) bits |= 0x40;
    if (dst == 3 || dst == 5) bits |= 0x80;
    h[GLSHW_ALPHA_BLEND] = depth | alpha | bits | cls << kBlendClassShift;
  }
  if (fb->change[0] & FBC0_BLEND_WORD47)
    h[GLSHW_WORD47] = (h[GLSHW_WORD47] & ~kWord47Blend) | (t ? t->w47[fb->dstBlend] : 0);
  if (h[GLSHW_OVERLAY0] && h[GLSHW_OVERLAY1])
    h[GLSHW_ROP_BLEND] = (h[GLSHW_ROP_BLEND] & 0x0FFFFFFF) | (fb->state->constSrcEnable ? ZAN_ROP_CONST_SOURCE : 0);
}

void composeAncillary(GlFrameBuffer* fb, uint32_t* h) {
  const GlFbStateExt* s = fb->state;
  const uint32_t c2 = fb->change[2];
  if (c2 & FBC2_WRITE_MASK) {
    uint32_t w = 0;
    switch (s->writeMaskMode) {
      case 0: w = kStencilBits; break;
      case 1: w = fb->mainPlane ? 0 : kStencilBits; break;
      // The stencil write mask whether stenciling is on or not: the board
      // writes stencil clears and stencil images through it too.
      default: w = fb->stencilWriteMask & kStencilBits; break;
    }
    if (fb->mainPlane && fb->depthWriteEnable) w |= kDepthBits;
    h[GLSHW_WRITE_MASK] = w;
  }
  if (c2 & FBC2_ZCONST) h[GLSHW_ZCONST] = s->zConstB;
  if (c2 & FBC2_DEPTH_MASK) h[GLSHW_DEPTH_MASK] = fb->depthTestEnable ? kDepthBits : 0;
  if (c2 & FBC2_OVERLAY_ROP)
    h[GLSHW_OVERLAY_ROP] = s->zConstA ? ZAN_OVERLAY_ROP_ZCONST : s->overlayRasterOpEnable ? s->overlayRasterOp : ZAN_ROP_COPY;
  if (c2 & FBC2_DEPTH_CONTROL)
    h[GLSHW_DEPTH_CONTROL] = s->unitA << kUnitAShift | s->unitB << kUnitBShift | (s->zConstA ? kDepthControlZConst : 0) |
                             kDepthControlBase | (fb->depthTestEnable ? (fb->depthFunc & 7) : 0);
  if (c2 & FBC2_STENCIL) {
    h[GLSHW_DIRTY12] |= kDirtyStencil;
    h[GLSHW_STENCIL_ENABLE] = fb->stencilEnable;
    if (!fb->stencilEnable) {
      h[GLSHW_STENCIL_MASK] = 0;
      h[GLSHW_STENCIL_OP] = kStencilOpOff;
    } else {
      h[GLSHW_STENCIL_VALUE] = fb->stencilValue;
      h[GLSHW_STENCIL_MASK] = kStencilBits | (fb->stencilMask & 0xFF) << 20;
      h[GLSHW_STENCIL_OP] = fb->stencilFailOp | fb->stencilDepthFailOp | fb->stencilPassOp | fb->stencilTest;
    }
  }
}

// The clip rectangle, inclusive: the scissor rectangle, else the window.
void composeClip(GlFrameBuffer* fb, uint32_t* h) {
  int32_t l, t, r, b;
  if (fb->scissorEnable) {
    l = fb->scissorRect[0], t = fb->scissorRect[1], r = fb->scissorRect[2], b = fb->scissorRect[3];
  } else {
    l = fb->window.left, t = fb->window.top, r = fb->window.right - 1, b = fb->window.bottom - 1;
  }
  h[GLSHW_CLIP + 0] = uint32_t(r) << kClipShift;
  h[GLSHW_CLIP + 1] = uint32_t(b) << kClipShift;
  h[GLSHW_CLIP + 2] = uint32_t(l) << kClipShift;
  h[GLSHW_CLIP + 3] = uint32_t(t) << kClipShift;
}
}  // namespace

void ZanOglRealizeState(GlFrameBuffer* fb) {
  GlFbStateExt* s = fb->state;
  uint32_t* h = s->privateHw->w;
  uint32_t* c = fb->change;
  // A clear request.
  if (s->clearPending) {
    const uint32_t v[10] = {s->clearMask,     s->clearColor,    s->clearDepth,    s->clearStencil,
                            s->clearIndex,    s->clearColorMask, uint32_t(s->clearBorder[0]),
                            uint32_t(s->clearBorder[1]), uint32_t(s->clearBorder[2]), uint32_t(s->clearBorder[3])};
    std::memcpy(&h[GLSHW_CLEAR_REQUEST], v, sizeof v);
    const auto win = [&](unsigned i) { return static_cast<int32_t>(h[i]); };
    const bool covers = s->clearBorder[0] <= win(GLSHW_WIN_LEFT) && s->clearBorder[1] <= win(GLSHW_WIN_TOP) &&
                        win(GLSHW_WIN_RIGHT) <= s->clearBorder[2] && win(GLSHW_WIN_BOTTOM) <= s->clearBorder[3];
    h[GLSHW_FASTCLEAR] = covers ? ZAN_FASTCLEAR_REQUEST | ZAN_FASTCLEAR_COVERS : ZAN_FASTCLEAR_REQUEST;
    s->clearPending = 0;
    s->clearMask = 0;
  }
  // Dirty words; update locations and overlay colour.
  h[GLSHW_DIRTY12] |= c[0];
  h[GLSHW_DIRTY13] |= c[1];
  h[GLSHW_DIRTY14] |= c[2];
  h[GLSHW_DIRTY11] |= c[3];
  if (c[3] & FBC3_MAIN_LOC) h[GLSHW_MAIN_LOC] = fb->updateLocMain;
  if (c[3] & FBC3_OVERLAY_COLOR) h[GLSHW_OVERLAY_COLOR] = s->overlayColor;
  if (c[3] & FBC3_OVERLAY_LOC) h[GLSHW_OVERLAY_LOC] = fb->updateLocOverlay;
  // The raster groups.
  if (c[0] || (c[1] & FBC1_ALPHA_BLEND)) {
    if (c[0] & FBC0_TEXTURE) h[GLSHW_TEXTURE] = textureControl(fb);
    if (c[0] & FBC0_MIPMAP) {
      h[GLSHW_MIP_COUNT] = s->mipBaseCount;
      std::memcpy(&h[GLSHW_MIP], s->mipBase, 4 * s->mipBaseCount);
    }
    if (c[0] & FBC0_POLY_STIPPLE) std::memcpy(&h[GLSHW_POLY_STIPPLE], fb->polyStipple, sizeof fb->polyStipple);
    if (c[0] & FBC0_TEX_ENV) {
      // Eight bits a component: alpha, red, green, blue.
      const float* e = fb->texEnvColor;
      uint32_t argb = 0;
      for (int k = 0; k < 4; ++k) argb = argb << 8 | static_cast<uint32_t>(__glSatIntRange(e[k] * 255.0, 0, 255));
      h[GLSHW_TEX_ENV] = argb;
    }
    if (c[0] & FBC0_TEX_BORDER) h[GLSHW_TEX_BORDER] = borderColor(fb);
    if (c[0] & FBC0_FOG_COLOR) {
      const float* f = fb->fogColor;
      uint32_t w[3];
      for (int k = 0; k < 3; ++k) w[k] = static_cast<uint32_t>(__glSatIntRange(f[k], 0, 1023));
      h[GLSHW_FOG] = (w[0] << 20 | w[2] << 10 | w[1]) << 2;
    }
    if (c[0] & FBC0_LINE_STIPPLE)
      h[GLSHW_LINE_STIPPLE] = (s->lineStippleEnable ? kLineStippleOn : 0) | (s->lineStippleFactor & 0xF) << 27 |
                            (s->lineStipplePattern & 0x7FFFFFF);
    // The width field is bits 11-15: a larger width is held to 31 so that it
    // cannot spill into the format bits above it.
    if (c[0] & FBC0_WIDTH)
      h[GLSHW_WIDTH_FORMAT] = static_cast<uint32_t>(__glSatIntRange(fb->width, 0, 31)) << kWidthShift | s->fbFormat;
    if (c[0] & FBC0_CLIP) composeClip(fb, h);
    if ((c[0] & FBC0_ALPHA_BLEND) || (c[1] & FBC1_ALPHA_BLEND)) composeAlphaBlend(fb, h);
  }
  // Ancillary planes.
  if (s->ancillaryPlanes && c[2]) composeAncillary(fb, h);
  // Colour write mask, overlay colour, unit word.
  if (c[1]) {
    const bool overlays = h[GLSHW_OVERLAY0] && h[GLSHW_OVERLAY1];
    if (c[1] & FBC1_COLOR_MASK) h[GLSHW_COLOR_MASK] = ZanColorMaskWord(fb);
    if (c[1] & FBC1_OVERLAY_COLOR) h[GLSHW_OVERLAY_COLOR_WORD] = overlays ? s->overlayColor << 24 : 0;
    if (c[1] & FBC1_UNIT)
      h[GLSHW_UNIT] = s->unitA << kUnitAShift | s->unitB << kUnitBShift | (overlays ? kUnitOverlays : 0) |
                     (s->ancillaryPlanes ? 0 : kUnitNoAncillary);
  }
  // Mode word.
  if (c[0] & FBC0_MODE) h[GLSHW_MODE] = s->mode;
  c[0] = c[1] = c[2] = c[3] = 0;
}

void ZanOglRealizeAll(GlFrameBuffer* fb) {
  fb->change[0] = fb->change[1] = fb->change[2] = 0xFFFFFFFF;
  fb->change[3] = fb->mainPlane ? ~uint32_t{FBC3_OVERLAY_LOC} : ~uint32_t{FBC3_MAIN_LOC};  // not the other plane's
  ZanOglRealizeState(fb);
  fb->state->privateHw->w[GLSHW_DIRTY12] |= kDirtyRealizeAll;
}

// Whether the only pending work is in change word 0 or dirty word 12, in
// groups the client may load itself.
int MayILoad(GlFrameBuffer* fb) {
  const uint32_t* h = fb->state->privateHw->w;
  const uint32_t* c = fb->change;
  const uint32_t d11 = h[GLSHW_DIRTY11], d12 = h[GLSHW_DIRTY12], d13 = h[GLSHW_DIRTY13], d14 = h[GLSHW_DIRTY14];
  const uint32_t changes = c[0] | c[1] | c[2] | c[3], dirty = d12 | d13 | d14;
  if (d11 || c[3]) return 0;
  if ((c[0] | d12) & kKernelLoadsC0) return 0;
  if ((c[2] | d14) & kKernelLoadsC2) return 0;
  if (!changes && !dirty) return 0;
  if (changes && dirty) return 0;
  if (c[1] || c[2] || d13 || d14) return 0;
  return 1;
}

uint32_t* LoadState(GlFrameBuffer* fb, uint32_t* position, uint32_t** viewPosition, uint32_t** previous) {
  uint32_t* h = fb->state->privateHw->w;
  if (!(h[GLSHW_DIRTY12] | h[GLSHW_DIRTY13] | h[GLSHW_DIRTY14])) return position;
  const uint32_t base = h[GLSHW_REG_BASE];
  uint32_t* const start = position;
  uint32_t first = kLoadFirst;
  uint32_t* last = nullptr;
  auto packet = [&](uint32_t reg, std::initializer_list<uint32_t> data) {
    last = position;
    *position++ = base + reg;
    *position++ = first | static_cast<uint32_t>(data.size());
    for (uint32_t d : data) *position++ = d;
    first = 0;
  };
  uint32_t& d12 = h[GLSHW_DIRTY12];
  if (d12 & kClipGroupBits) {
    packet(kClipGroup, {h[GLSHW_CLIP], h[GLSHW_CLIP + 1], h[GLSHW_CLIP + 2], h[GLSHW_CLIP + 3], h[GLSHW_MODE], h[GLSHW_WIDTH_FORMAT]});
    d12 &= ~kClipGroupBits;
  }
  if (d12 & kMipmapGroupBits) {
    last = position;
    *position++ = base + kMipmapGroup;
    *position++ = first | kMipmapWords;
    std::memcpy(position, &h[GLSHW_MIP], 4 * kMipmapWords);
    position += kMipmapWords;
    first = 0;
    d12 &= ~kMipmapGroupBits;
  }
  if (d12 & kRasterGroupBits) {
    packet(kRasterGroup, {h[GLSHW_TEXTURE], h[GLSHW_TEX_BORDER], h[GLSHW_ALPHA_BLEND], 0, h[GLSHW_FOG], 0, h[GLSHW_LINE_STIPPLE], 0,
                   h[GLSHW_TEX_ENV]});
    d12 &= ~kRasterGroupCleared;
  }
  h[GLSHW_LOAD_MARKER] = 0xFFFFFFFF;
  if (last) *previous = last;
  *viewPosition += position - start;
  return position;
}
