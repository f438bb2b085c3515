// Software fragment state: defaults and the setters that keep it in step with
// the GL state.
#include "sfb.h"
#include <cstring>
#include "oglnt/core/zanstate.h"
#include "oglnt/glcontext.h"

namespace {
SfbState& S(GlContext* gc) { return gc->sr.sfb; }
// Adds its bit without disturbing changes already pending. The setters for size, viewport, shadow
// buffer and clear values don't raise it.
void fragmentChanged(GlContext* gc) { gc->urp.UrpChangedMask |= URP_CHG_FRAGMENT; }
// Truncates toward zero but doesn't limit to a byte: 300.7 gives 300 and -1 gives 0xFFFFFFFF, so
// callers mask, shift or clamp the result.
uint32_t truncByte(float v) { return static_cast<uint32_t>(static_cast<int32_t>(v)); }
}  // namespace

void ffSetWidthAndHeight(GlContext* gc, int width, int height) {
  // The stencil stride follows the window width, one byte per pixel.
  S(gc).width = S(gc).stencilStride = width;
  S(gc).height = height;
}
void ffSetFrameBuffer(GlContext* gc, void* buffer) { gc->sr.shadowBuffer = buffer; }
void ffSetViewport(GlContext* gc, int x, int y) { S(gc).viewportX = x, S(gc).viewportY = y; }
void ffSetStencilBuffer(GlContext* gc, uint8_t* buffer) { gc->sr.stencilBuffer = buffer, fragmentChanged(gc); }
void ffSetDepthFunc(GlContext* gc, GLenum func) { S(gc).depthFunc = func, fragmentChanged(gc); }
void ffSetStippleBuffer(GlContext* gc, const uint32_t rows[32]) {
  // The 32 rows are copied, so the caller's array need not outlive the call. The size is taken
  // from the member because rows is only a pointer here.
  std::memcpy(gc->sr.stipplePattern, rows, sizeof gc->sr.stipplePattern);
  fragmentChanged(gc);
}
void ffSetStencilFunc(GlContext* gc, GLenum func, int ref, uint32_t mask) {
  S(gc).stencilFunc = func, S(gc).stencilRef = ref, S(gc).stencilValueMask = mask;
  fragmentChanged(gc);
}
void ffSetStencilOp(GlContext* gc, GLenum fail, GLenum zfail, GLenum zpass) {
  S(gc).stencilFail = fail, S(gc).stencilDepthFail = zfail, S(gc).stencilDepthPass = zpass;
  fragmentChanged(gc);
}
void ffSetStencilMask(GlContext* gc, uint32_t mask) { S(gc).stencilWriteMask = mask, fragmentChanged(gc); }
void ffSetScissorBounds(GlContext* gc, int x, int y, int width, int height) {
  SfbState& s = S(gc);
  // The upper bounds are exclusive: x = 10 with width 5 stores 10 and 15 and admits columns 10 to
  // 14.
  s.scissorX0 = x, s.scissorX1 = x + width, s.scissorY0 = y, s.scissorY1 = y + height;
  fragmentChanged(gc);
}
void ffSetAlphaFunc(GlContext* gc, GLenum func, float ref) {
  uint32_t byte = truncByte(ref * 256.0f);
  S(gc).alphaFunc = func;
  // The reference sits in the top byte to compare directly with a colour word masked to its alpha.
  // 0.5 gives 128, stored as 0x80000000; 1.0 gives 256, which is held at 255.
  S(gc).alphaRef = (byte > 255 ? 255 : byte) << 24;
  fragmentChanged(gc);
}
void ffSetBlendFunc(GlContext* gc, GLenum src, GLenum dst) { S(gc).blendSrc = src, S(gc).blendDst = dst, fragmentChanged(gc); }
void ffSetLogicOp(GlContext* gc, GLenum op) { S(gc).logicOp = op, fragmentChanged(gc); }
void ffClearColor(GlContext* gc, float r, float g, float b, float a) {
  // Components are expected on a 0..255 scale and packed as A, R, G, B: (255, 128, 0, 255) gives
  // 0xFFFF8000. Alpha needs no mask, as the shift drops its higher bits.
  S(gc).clearColor = truncByte(a) << 24 | (truncByte(r) & 0xFF) << 16 | (truncByte(g) & 0xFF) << 8 | (truncByte(b) & 0xFF);
}
void ffClearStencil(GlContext* gc, uint32_t s) { S(gc).clearStencil = s; }

// Matches exact pairs. The fragment stages move the first four pairs on unblended and blend the
// saturate pair in a loop of its own; SFB_BLEND_GENERAL takes the full blend.
int32_t SfbBlendShortcut(GLenum src, GLenum dst) {
  if (src == GL_ONE && dst == GL_ZERO) return SFB_BLEND_ONE_ZERO;
  if (src == GL_SRC_ALPHA && dst == GL_ZERO) return SFB_BLEND_SRCALPHA_ZERO;
  if (src == GL_SRC_ALPHA && dst == GL_ONE_MINUS_SRC_ALPHA) return SFB_BLEND_SRCALPHA_INVSRCALPHA;
  if (src == GL_SRC_ALPHA && dst == GL_ONE) return SFB_BLEND_SRCALPHA_ONE;
  if (src == GL_SRC_ALPHA_SATURATE && dst == GL_ONE) return SFB_BLEND_SATURATE_ONE;
  return SFB_BLEND_GENERAL;
}

void fftsInitSfb(GlContext* gc) {
  SfbState& s = S(gc);
  // Points at the context's own array, which ffSetStippleBuffer overwrites in place, so the
  // pointer stays valid.
  gc->sr.stipple = gc->sr.stipplePattern;
  ffSetDepthFunc(gc, GL_LESS);
  ffSetStencilFunc(gc, GL_ALWAYS, 0, 0xFFFFFFFFu);
  ffSetStencilOp(gc, GL_KEEP, GL_KEEP, GL_KEEP);
  ffSetScissorBounds(gc, 0, 0, 1, 1);
  ffSetAlphaFunc(gc, GL_ALWAYS, 0.0f);
  ffSetBlendFunc(gc, GL_ONE, GL_ZERO);
  ffSetLogicOp(gc, GL_COPY);
  ffSetStencilMask(gc, 0xFF);
  s.clearDepth = 0xFFFFFFFFu;
  s.stencilMax = 0xFF;
  ffClearColor(gc, 0, 0, 0, 0);
  ffClearStencil(gc, 0);
  s.mode = 0;
}

void ffSetDepthBuffer(GlContext* gc, uint32_t* buffer) { gc->sr.depthBuffer = buffer, fragmentChanged(gc); }

// The mode word and the blend factors from the GL state: software blending
// when GL_BLEND is on, the board lacks the pair and no logic op replaces
// blending (RGBA mode); the polygon stipple
// whenever it is on, as the board does not stipple the one-pixel packets the
// fragments become (the stage passes the fragments of lines and points).
void ffMungeFramedState(GlContext* gc) {
  SfbState& s = S(gc);
  const GlStateMirror& m = gc->fe.mirror;
  // Assigned afresh, so bits from an earlier call don't linger.
  s.mode = ffHostBlends(gc) ? SFB_MODE_BLEND : 0;
  if (m.enables.polygonStipple) s.mode |= SFB_MODE_STIPPLE;
  s.blendSrc = __glBlendFactorOnPlanes(gc, m.colorBuffer.blendSrc);
  s.blendDst = __glBlendFactorOnPlanes(gc, m.colorBuffer.blendDst);
  s.outputRoute = gc->modes.rgbaMode ? SFB_OUT_BOARD : SFB_OUT_INDEX;
  // Computed from the factors as __glBlendFactorOnPlanes returned them, so it must follow both
  // assignments.
  s.blendShortcut = SfbBlendShortcut(s.blendSrc, s.blendDst);
}

bool ffHostBlends(const GlContext* gc) {
  const GlStateMirror& m = gc->fe.mirror;
  // Outside RGBA mode an enabled colour logic op doesn't stop host blending.
  return m.enables.blend && (gc->urp.flags.pf3 & URP_PF3_BLEND_HOOK) && !(gc->modes.rgbaMode && m.enables.colorLogicOp);
}

bool ffHostAlphaTest(const GlContext* gc) {
  // Reads the mode word, so the answer is current only after ffMungeFramedState has run;
  // ffHostBlends has no such dependence.
  return (gc->sr.sfb.mode & SFB_MODE_BLEND) && gc->fe.mirror.enables.alphaTest && gc->modes.rgbaMode;
}
