// Board state calls: alpha, blend, clear values, masks, depth function,
// logic op, stencil, read buffer and polygon stipple. Each validates, keeps
// the value in the state mirror, hands the board's code to the framebuffer
// object, marks its change item and passes the GL value to the software
// fragment state. The board hooks decide when blending or stenciling needs
// the software rasterizer.
#include "zanstate.h"
#include <cstring>
#include "fbobj.h"
#include "oglnt/frontend/glsetters.h"
#include "oglnt/glcontext.h"
#include "oglnt/glmath.h"

// Rows are source indices and columns destination indices, both from MapBlendingModeToTableIndex.
// GL_SRC_ALPHA with GL_ONE_MINUS_SRC_ALPHA is entry [4][5], a 1, so the board blends it; GL_ONE
// with GL_ONE_MINUS_SRC_COLOR is [1][3], a 0. There is no column for index 8, so a destination
// index must be tested before it is used here.
const int32_t BlendFuncHWTable[9][8] = {
    {1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 0, 1, 1, 1, 1}, {1, 1, 1, 0, 1, 1, 1, 1},
    {1, 1, 1, 0, 1, 1, 1, 1}, {1, 1, 1, 0, 1, 1, 1, 1}, {1, 1, 0, 0, 1, 1, 1, 1},
    {1, 1, 1, 0, 1, 1, 1, 1}, {1, 1, 1, 0, 1, 1, 1, 1}, {1, 1, 0, 0, 0, 0, 0, 0},
};

// The two colour pairs share indices 2 and 3 because GL takes GL_DST_COLOR only as a source factor
// and GL_SRC_COLOR only as a destination factor. The index alone therefore does not tell which of
// the two was meant; isBlendSrc and isBlendDst keep the wrong one out beforehand.
int MapBlendingModeToTableIndex(GLenum factor) {
  switch (factor) {
    case GL_ZERO: return 0;
    case GL_ONE: return 1;
    case GL_SRC_COLOR: case GL_DST_COLOR: return 2;
    case GL_ONE_MINUS_SRC_COLOR: case GL_ONE_MINUS_DST_COLOR: return 3;
    case GL_SRC_ALPHA: return 4;
    case GL_ONE_MINUS_SRC_ALPHA: return 5;
    case GL_DST_ALPHA: return 6;
    case GL_ONE_MINUS_DST_ALPHA: return 7;
    case GL_SRC_ALPHA_SATURATE: return 8;
    default: return -1;
  }
}

namespace {
// The board's stencil planes: four bits.
constexpr GLint kStencilMax = 0xF;

// The eight comparison functions are consecutive values, so a function that passes here gives 0 to
// 7 when GL_NEVER is taken off. The code tables below are indexed that way without another check.
bool isTestFunc(GLenum f) { return f >= GL_NEVER && f <= GL_ALWAYS; }
using fe::pickAll, fe::hwRaster;
float clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }  // NaN gives 0
// The front colour record's first mask word: the index mask in colour-index mode.
uint32_t indexMask(GlContext* gc) { return gc->buffers.front.mask[0]; }

// Board codes, by the GL comparison function less GL_NEVER.
constexpr uint32_t kAlphaCode[8] = {0x0E000000, 0x0C000000, 0x0A000000, 0x08000000,
                                    0x06000000, 0x04000000, 0x02000000, 0};
constexpr uint32_t kDepthCode[8] = {4, 7, 2, 5, 1, 6, 3, 0};
// The same codes with the ordering tests exchanged: GL_LESS gets 1, which is GL_GREATER's code in
// kDepthCode, and GL_LEQUAL gets 3, which is GL_GEQUAL's. It has to stay in step with
// mirroredTest, which makes the same exchange for the software side.
constexpr uint32_t kDepthCodeReversed[8] = {4, 1, 2, 3, 7, 6, 5, 0};
constexpr uint32_t kStencilCode[8] = {0x40000, 0x70000, 0x20000, 0x50000, 0x10000, 0x60000, 0x30000, 0};

// Stencil operation codes; -1 for an operation that is none.
int stencilOpCode(GLenum op) {
  switch (op) {
    case GL_ZERO: return 0;
    case GL_KEEP: return 1;
    case GL_INVERT: return 2;
    case GL_REPLACE: return 3;
    case GL_INCR: return 4;
    case GL_DECR: return 5;
    default: return -1;
  }
}

// Blend codes of the framebuffer object; a source factor without a code
// gets its table index.
uint32_t srcBlendCode(GLenum f) {
  switch (f) {
    case GL_ZERO: return 1;
    case GL_ONE: return 2;
    case GL_SRC_ALPHA: return 3;
    case GL_ONE_MINUS_SRC_ALPHA: return 4;
    case GL_DST_ALPHA: return 7;
    case GL_ONE_MINUS_DST_ALPHA: return 8;
    case GL_DST_COLOR: return 9;
    case GL_ONE_MINUS_DST_COLOR: return 10;
    case GL_SRC_ALPHA_SATURATE: return 11;
    // Every factor that isBlendSrc accepts has a case above, so a factor validated by
    // __glim_BlendFuncTS does not get here.
    default: return static_cast<uint32_t>(MapBlendingModeToTableIndex(f));
  }
}
uint32_t dstBlendCode(GLenum f) {
  // The destination colour factors are taken out first because the table index would give them 2
  // and 3, the codes of the source colour factors. They, GL_SRC_ALPHA_SATURATE (index 8) and
  // unknown values all end as 0, the code of GL_ZERO.
  const int i = f == GL_DST_COLOR || f == GL_ONE_MINUS_DST_COLOR ? -1 : MapBlendingModeToTableIndex(f);
  return i >= 0 && i <= 7 ? static_cast<uint32_t>(i) : 0;
}

// The range runs from GL_SRC_ALPHA through the destination alpha and destination colour factors to
// GL_SRC_ALPHA_SATURATE. The source colour factors lie just below it and are refused.
bool isBlendSrc(GLenum f) { return f == GL_ZERO || f == GL_ONE || (f >= GL_SRC_ALPHA && f <= GL_SRC_ALPHA_SATURATE); }
bool isBlendDst(GLenum f) { return f == GL_ZERO || f == GL_ONE || (f >= GL_SRC_COLOR && f <= GL_ONE_MINUS_DST_ALPHA); }
}  // namespace

// ---- Board hooks -----------------------------------------------------------------

GLenum __glBlendFactorOnPlanes(const GlContext* gc, GLenum f) {
  const GlFrameBuffer* fb = gc->board.fb;
  // Either source of alpha planes is enough to keep the factor: the mode's alpha bits or the
  // ancillary planes of the framebuffer object. Without a framebuffer object the mode alone
  // decides.
  if (gc->modes.alphaBits > 0 || (fb && fb->state->ancillaryPlanes)) return f;
  switch (f) {
    case GL_DST_ALPHA: return GL_ONE;
    case GL_ONE_MINUS_DST_ALPHA: return GL_ZERO;
    case GL_SRC_ALPHA_SATURATE: return GL_ZERO;  // min(As, 1 - 1); alpha itself is not kept
    default: return f;
  }
}

// Works from the mirror alone, so the factors and the blend enable must be stored there before the
// call. It resolves the factors for the planes at hand, looks the pair up in BlendFuncHWTable to
// choose between board and software, and then loads the board's codes in either case.
void zanfhw_set_blend(GlContext* gc) {
  if (gc->modes.colorIndexMode) return;
  const GlColorBufferMirror& c = gc->fe.mirror.colorBuffer;
  const bool on = gc->fe.mirror.enables.blend != 0;
  const GLenum srcFactor = __glBlendFactorOnPlanes(gc, c.blendSrc), dstFactor = __glBlendFactorOnPlanes(gc, c.blendDst);
  const int si = MapBlendingModeToTableIndex(srcFactor), di = MapBlendingModeToTableIndex(dstFactor);
  // The di < 8 test keeps the lookup inside the table's eight columns. A factor without an index
  // also counts as software, and with blending off no pair does.
  const bool software = on && !(si >= 0 && di >= 0 && di < 8 && BlendFuncHWTable[si][di] == 1);
  UrpPipeFlags& f = gc->urp.flags;
  if (software) {
    ql_set_render_info(gc, SWREASON_BLEND, GL_CLASS_ALL);
    f.pf3 |= URP_PF3_BOARD_DRAW | URP_PF3_BLEND_HOOK;
  } else {
    ql_clear_render_info(gc, SWREASON_BLEND, GL_CLASS_ALL);
    // Only the hook's own bit is taken back; URP_PF3_BOARD_DRAW stays as it is.
    f.pf3 &= ~URP_PF3_BLEND_HOOK;
  }
  // Disabled blending is loaded as GL_ONE (source code 2) and GL_ZERO (destination code 0), which
  // leaves the source colour unchanged.
  const uint32_t src = on ? srcBlendCode(srcFactor) : 2, dst = on ? dstBlendCode(dstFactor) : 0;
  gc->urp.blendWords[1] = static_cast<int32_t>(src);
  gc->urp.blendWords[2] = static_cast<int32_t>(dst);
  // The codes are already kept in blendWords, so without a framebuffer object only this hand-over
  // is left out.
  if (GlFrameBuffer* fb = gc->board.fb) ZanSetSrcBlend(fb, src), ZanSetDstBlend(fb, dst);
  gc->urp.UrpChangedMask |= URP_CHG_BLEND | URP_CHG_HW_RASTER;
}

void zanfhw_set_stencil(GlContext* gc) {
  // The choice depends on the enable alone and covers every primitive class. That is why the
  // stencil setters below, which change functions, masks and operations, do not call this hook.
  if (gc->fe.mirror.enables.stencilTest == 1) ql_set_render_info(gc, SWREASON_STENCIL, GL_CLASS_ALL);
  else ql_clear_render_info(gc, SWREASON_STENCIL, GL_CLASS_ALL);
}

// No logic op is a reason for the software rasterizer here, so there is nothing to decide;
// __glim_LogicOpTS hands the raster operation to the board itself.
void zanfhw_set_logicop(GlContext*) {}

// Smoothing in colour-index mode is the software rasterizer's.
static void smoothCI(GlContext* gc, GLenum capability, bool on) {
  // In RGBA mode no reason is set or cleared, so smoothing has no say there in the choice of
  // rasterizer.
  if (!gc->modes.colorIndexMode) return;
  uint32_t reason, classes;
  switch (capability) {
    case GL_POINT_SMOOTH: reason = SWREASON_POINT_SMOOTH_CI, classes = GL_CLASS_POINTS; break;
    case GL_LINE_SMOOTH: reason = SWREASON_LINE_SMOOTH_CI, classes = GL_CLASS_LINES; break;
    case GL_POLYGON_SMOOTH: reason = SWREASON_POLYGON_SMOOTH_CI, classes = GL_CLASS_POLYGONS; break;
    default: return;
  }
  if (on) ql_set_render_info(gc, reason, classes);
  else ql_clear_render_info(gc, reason, classes);
}
void zanfhw_enable(GlContext* gc, GLenum capability) { smoothCI(gc, capability, true); }
void zanfhw_disable(GlContext* gc, GLenum capability) { smoothCI(gc, capability, false); }

void __glConvertStipple(GlContext* gc) {
  // The words are put together byte by byte, so the result does not depend on the host's byte
  // order: the first byte of a row lands in bits 31 to 24. A row of 80 00 00 01 (hex) becomes
  // 0x80000001. The mirror's bytes must be in place before the call.
  const auto* b = reinterpret_cast<const uint8_t*>(gc->fe.mirror.polygonStipple);
  for (int row = 0; row < 32; ++row, b += 4)
    gc->fe.convertedStipple[row] = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}

// ---- Immediate implementations ------------------------------------------------------

void __glim_AlphaFuncTS(GlContext* gc, GLenum func, GLclampf ref) {
  if (__glRejectInBegin(gc)) return;
  if (!isTestFunc(func)) return __glSetError(gc, GL_INVALID_ENUM);
  // Clamped before it is stored, so that the mirror, the board and the software fragment state all
  // hold the same reference.
  ref = clamp01(ref);
  GlColorBufferMirror& c = gc->fe.mirror.colorBuffer;
  c.alphaFunction = func, c.alphaReference = ref;
  pickAll(gc);
  // GL_GREATER, for example, is GL_NEVER + 4 and so takes entry 4, 0x06000000.
  ZanSetAlphaTest(gc->board.fb, kAlphaCode[func - GL_NEVER]);
  ZanSetAlphaRef(gc->board.fb, ref);
  __glMarkChange(gc->fe, GLCHG_ALPHA_FUNC);
  hwRaster(gc);
  ffSetAlphaFunc(gc, func, ref);
}

void __glim_BlendFuncTS(GlContext* gc, GLenum src, GLenum dst) {
  // This test comes first, so in colour-index mode the call is dropped without an error even when
  // its factors are invalid.
  if (gc->modes.colorIndexMode) return;
  if (__glRejectInBegin(gc)) return;
  if (!isBlendSrc(src) || !isBlendDst(dst)) return __glSetError(gc, GL_INVALID_ENUM);
  GlColorBufferMirror& c = gc->fe.mirror.colorBuffer;
  c.blendSrc = src, c.blendDst = dst;
  // The hook reads the factors from the mirror, so it has to follow the store above. It also
  // raises the blend and raster change bits, which is why this setter has no hwRaster call of its
  // own.
  zanfhw_set_blend(gc);
  pickAll(gc);
  __glMarkChange(gc->fe, GLCHG_BLEND_FUNC);
  // The mirror keeps the factors as the application gave them, while the software fragment state
  // gets them resolved for the planes, as the board does. Without alpha planes GL_DST_ALPHA stays
  // in the mirror but is passed on as GL_ONE.
  ffSetBlendFunc(gc, __glBlendFactorOnPlanes(gc, src), __glBlendFactorOnPlanes(gc, dst));
}

void __glim_ClearColorTS(GlContext* gc, GLclampf r, GLclampf g, GLclampf b, GLclampf a) {
  if (__glRejectInBegin(gc)) return;
  r = clamp01(r), g = clamp01(g), b = clamp01(b), a = clamp01(a);
  float* c = gc->fe.mirror.colorBuffer.clearColor;
  c[0] = r, c[1] = g, c[2] = b, c[3] = a;
  ZanSetClearColorRGBA(gc->board.fb, r, g, b, a);
  if (gc->modes.rgbaMode) __glSetColorRecordsClear(gc);
  __glMarkChange(gc->fe, GLCHG_COLOR_CLEAR);
  // The software side takes the clear value from the front buffer's record and not from the
  // arguments, so the records have to be brought up to date first.
  const float* v = gc->buffers.front.clear;
  ffClearColor(gc, v[0], v[1], v[2], v[3]);
}

void __glim_ClearDepthTS(GlContext* gc, GLclampd depth) {
  if (__glRejectInBegin(gc)) return;
  GlDepthMirror& d = gc->fe.mirror.depth;
  // The comparison is made before clamping: 2.0 with 1.0 stored gets past it and just stores 1.0
  // again. A NaN gets past too and clamps to 0.
  if (depth == d.clear) return;
  depth = depth > 0.0 ? (depth < 1.0 ? depth : 1.0) : 0.0;
  d.clear = depth;
  ZanSetClearDepth(gc->board.fb, static_cast<float>(depth));
  hwRaster(gc);
  __glMarkChange(gc->fe, GLCHG_DEPTH_CLEAR);
}

void __glim_ClearIndexTS(GlContext* gc, GLfloat index) {
  if (__glRejectInBegin(gc)) return;
  // The index is held with four fraction bits, and the index mask is widened to match. With a mask
  // of 0xFF, 300.5 becomes 4808 (0x12C8), is masked to 0x2C8 and is kept as 44.5; the board gets
  // the whole part, 44.
  const uint32_t i = static_cast<uint32_t>(__glSatInt(double(index) * 16.0)) & ((indexMask(gc) << 4) | 0xF);
  gc->fe.mirror.colorBuffer.clearIndex = static_cast<float>(i) * 0.0625f;
  if (gc->modes.colorIndexMode) __glSetColorRecordsClear(gc);
  ZanSetClearColorIndex(gc->board.fb, i >> 4);
  hwRaster(gc);
  __glMarkChange(gc->fe, GLCHG_INDEX_CLEAR);
}

void __glim_ClearStencilTS(GlContext* gc, GLint s) {
  if (__glRejectInBegin(gc)) return;
  GlStencilMirror& m = gc->fe.mirror.stencil;
  // The clear value is masked to the stencil planes, where __glim_StencilFuncTS clamps its
  // reference: 0x12 becomes 2 here but 15 there. Without stencil planes the call does nothing and
  // records no error.
  if (!gc->modes.stencilPresent || (s & kStencilMax) == m.clear) return;
  m.clear = s & kStencilMax;
  ZanSetClearStencil(gc->board.fb, static_cast<uint32_t>(m.clear));
  __glMarkChange(gc->fe, GLCHG_STENCIL_CLEAR);
  hwRaster(gc);
  ffClearStencil(gc, static_cast<uint32_t>(m.clear));
}

void __glim_IndexMaskTS(GlContext* gc, GLuint mask) {
  if (__glRejectInBegin(gc)) return;
  gc->fe.mirror.colorBuffer.indexWritemask = mask & indexMask(gc);
  __glMarkChange(gc->fe, GLCHG_WRITEMASK);
}

namespace {
// The comparison that gives func's result on stored depths: mirrored where
// they run the other way to window z, under a reversed range in flip mode
// (drawn as a forward one) or in a buffer whose metric stores them so.
bool depthTestMirrored(const GlContext* gc) {
  const bool flipped = (gc->urp.flags.pf2 & DEPTH_FLIP_MODE) &&
                       gc->fe.mirror.viewport.depthNear > gc->fe.mirror.viewport.depthFar;
  // Two reversals cancel out: a reversed range in flip mode on a buffer that stores its depths
  // reversed uses the plain comparison, and just one of the two mirrors it.
  return flipped != urpDepthOrderReversed(gc->urp.bufferDepth);
}
// Only the four ordering tests have a mirror image. Equality, inequality, never and always give
// the same result whichever way the depths run.
GLenum mirroredTest(GLenum func) {
  switch (func) {
    case GL_LESS: return GL_GREATER;
    case GL_GREATER: return GL_LESS;
    case GL_LEQUAL: return GL_GEQUAL;
    case GL_GEQUAL: return GL_LEQUAL;
    default: return func;
  }
}
}  // namespace

void urpLoadDepthTest(GlContext* gc) {
  // The table lookup below has no range check, so the mirror must already hold a valid function.
  // The result also depends on flip mode, the depth range and the buffer's depth order, so it can
  // change while the function stays the same.
  const GLenum func = gc->fe.mirror.depth.function;
  const bool mirrored = depthTestMirrored(gc);
  ZanSetDepthTest(gc->board.fb, (mirrored ? kDepthCodeReversed : kDepthCode)[func - GL_NEVER]);
  ffSetDepthFunc(gc, mirrored ? mirroredTest(func) : func);
  hwRaster(gc);
}

void __glim_DepthFuncTS(GlContext* gc, GLenum func) {
  if (__glRejectInBegin(gc)) return;
  if (!isTestFunc(func)) return __glSetError(gc, GL_INVALID_ENUM);
  GlStateMirror& m = gc->fe.mirror;
  // An unchanged function is skipped only outside flip mode. In flip mode the comparison also
  // follows the order of the depth range, so the same function may need a different code now.
  if (!(gc->urp.flags.pf2 & DEPTH_FLIP_MODE) && func == m.depth.function) return;
  m.depth.function = func;
  pickAll(gc);
  __glMarkChange(gc->fe, GLCHG_DEPTH_FUNC);
  urpLoadDepthTest(gc);
}

void __glim_LogicOpTS(GlContext* gc, GLenum op) {
  if (__glRejectInBegin(gc)) return;
  if (op < GL_CLEAR || op > GL_SET) return __glSetError(gc, GL_INVALID_ENUM);
  GlColorBufferMirror& c = gc->fe.mirror.colorBuffer;
  if (op == c.logicOp) return;
  c.logicOp = op;
  pickAll(gc);
  // The sixteen operations are consecutive from GL_CLEAR, and the multiplication copies the
  // operation's number into all four bytes: GL_COPY is number 3 and gives 0x03030303.
  ZanOglSetRasterOp(gc->board.fb, (op - GL_CLEAR) * 0x01010101u);
  __glMarkChange(gc->fe, GLCHG_LOGIC_OP);
  hwRaster(gc);
  ffSetLogicOp(gc, op);
}

void __glim_StencilFuncTS(GlContext* gc, GLenum func, GLint ref, GLuint mask) {
  if (__glRejectInBegin(gc) || !gc->modes.stencilPresent) return;
  if (!isTestFunc(func)) return __glSetError(gc, GL_INVALID_ENUM);
  // The reference is clamped to the range of the stencil planes.
  ref = ref < 0 ? 0 : ref > kStencilMax ? kStencilMax : ref;
  GlStencilMirror& m = gc->fe.mirror.stencil;
  m.function = func, m.reference = ref, m.valueMask = mask & kStencilMax;
  GlFrameBuffer* fb = gc->board.fb;
  ZanSetStencilTest(fb, kStencilCode[func - GL_NEVER]);
  ZanSetStencilValue(fb, static_cast<uint32_t>(ref));
  ZanSetStencilMask(fb, mask & kStencilMax);
  hwRaster(gc);
  __glMarkChange(gc->fe, GLCHG_STENCIL_FUNC);
  ffSetStencilFunc(gc, func, ref, mask & 0xFF);
}

void __glim_StencilMaskTS(GlContext* gc, GLuint mask) {
  if (__glRejectInBegin(gc)) return;
  GlStencilMirror& m = gc->fe.mirror.stencil;
  if (!gc->modes.stencilPresent || (mask & kStencilMax) == m.writemask) return;
  m.writemask = mask & kStencilMax;
  ZanSetStencilWriteMask(gc->board.fb, m.writemask);
  hwRaster(gc);
  __glMarkChange(gc->fe, GLCHG_STENCIL_WRITEMASK);
  ffSetStencilMask(gc, mask);
}

void __glim_StencilOpTS(GlContext* gc, GLenum fail, GLenum zfail, GLenum zpass) {
  if (__glRejectInBegin(gc) || !gc->modes.stencilPresent) return;
  // All three operations are decoded before anything is stored, so one bad value leaves the whole
  // stencil state as it was.
  const int f = stencilOpCode(fail), zf = stencilOpCode(zfail), zp = stencilOpCode(zpass);
  if (f < 0 || zf < 0 || zp < 0) return __glSetError(gc, GL_INVALID_ENUM);
  GlStencilMirror& m = gc->fe.mirror.stencil;
  m.fail = fail, m.depthFail = zfail, m.depthPass = zpass;
  // The board's call takes the operations in the order pass, depth fail, fail, the reverse of GL's
  // argument order.
  ZanSetStencilUpdate(gc->board.fb, uint32_t(zp) << ZAN_STENCIL_PASS_SHIFT, uint32_t(zf) << ZAN_STENCIL_DEPTH_FAIL_SHIFT,
                      uint32_t(f) << ZAN_STENCIL_FAIL_SHIFT, 0);
  __glMarkChange(gc->fe, GLCHG_STENCIL_OP);
  hwRaster(gc);
  ffSetStencilOp(gc, fail, zfail, zpass);
}

// FRONT and LEFT name the front left buffer, BACK the back left one and
// RIGHT the front right one; a buffer the drawable lacks (back when
// single-buffered, right when not stereo, a missing auxiliary one) records
// GL_INVALID_OPERATION and changes nothing.
void __glim_ReadBufferTS(GlContext* gc, GLenum mode) {
  if (__glRejectInBegin(gc)) return;
  GlPixelMirror& m = gc->fe.mirror.pixel;
  const bool db = gc->modes.doubleBuffered, stereo = gc->modes.stereo;
  GLenum read = mode;
  bool exists = true;
  switch (mode) {
    case GL_FRONT_LEFT: case GL_FRONT: read = GL_FRONT; break;
    // GL_LEFT is stored as GL_FRONT_LEFT, while GL_FRONT and GL_FRONT_LEFT are stored as GL_FRONT.
    // Code that tests readBuffer meets both values for the front left buffer.
    case GL_LEFT: read = GL_FRONT_LEFT; break;
    case GL_FRONT_RIGHT: case GL_RIGHT: read = GL_FRONT_RIGHT, exists = stereo; break;
    case GL_BACK_LEFT: case GL_BACK: read = GL_BACK, exists = db; break;
    case GL_BACK_RIGHT: exists = db && stereo; break;
    case GL_AUX0: case GL_AUX1: case GL_AUX2: case GL_AUX3:
      // With two auxiliary buffers GL_AUX1 passes (1 < 2), and GL_AUX2 is a valid name for a
      // missing buffer, so it records GL_INVALID_OPERATION.
      exists = static_cast<int32_t>(mode - GL_AUX0) < gc->modes.auxBuffers;
      break;
    default: return __glSetError(gc, GL_INVALID_ENUM);
  }
  if (!exists) return __glSetError(gc, GL_INVALID_OPERATION);
  m.readBuffer = read, m.readBufferMode = mode;
  pickAll(gc);
}

// The 32 x 32 bitmap is unpacked under the unpack modes in force into four
// bytes a row, most significant bit first.
void __glim_PolygonStippleTS(GlContext* gc, const GLubyte* pattern) {
  if (__glRejectInBegin(gc) || !pattern) return;
  // The order matters: the image is unpacked into the mirror, the conversion reads the mirror, and
  // the board and the software side take the converted rows. __glle_PolygonStippleTS repeats the
  // later steps for a stored pattern, so a change here belongs there too.
  __glFillImage(gc, 32, 32, GL_COLOR_INDEX, GL_BITMAP, pattern, gc->fe.mirror.polygonStipple);
  __glConvertStipple(gc);
  ZanSetPolyStipple(gc->board.fb, gc->fe.convertedStipple);
  hwRaster(gc);
  ffSetStippleBuffer(gc, gc->fe.convertedStipple);
}
