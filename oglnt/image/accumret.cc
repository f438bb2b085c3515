// glAccum(GL_RETURN): the accumulation buffer times the value, clamped to the
// colour range, written back to the window as one rectangle with the
// board's fragment operations other than the scissor and the colour mask
// switched off for the write.
#include <algorithm>
#include <cmath>
#include "oglnt/core/fbobj.h"
#include "oglnt/core/pixrect.h"
#include "oglnt/glcontext.h"
#include "oglnt/glmath.h"
#include "oglnt/image/pixdraw.h"

void accumReturn(GlAccumBufferRec* a, float value) {
  GlContext* gc = a->context;
  if (!gc || !a->base) return;
  const UrpState& u = gc->urp;
  const GlStateMirror& m = gc->fe.mirror;
  // The region in GL window coordinates: the scissor box or the whole window,
  // cut on all four sides to the window and to the buffer's storage.
  const int64_t W = std::min<int64_t>(__glSatInt(u.xform.drawRight - u.xform.drawLeft), a->width);
  const int64_t H = std::min<int64_t>(__glSatInt(u.xform.drawBottom - u.xform.drawTop), a->height);
  int64_t x0 = 0, y0 = 0, x1 = W, y1 = H;
  if (m.enables.scissorTest) {
    x0 = std::max<int64_t>(x0, m.scissor.x), y0 = std::max<int64_t>(y0, m.scissor.y);
    x1 = std::min<int64_t>(x1, int64_t{m.scissor.x} + m.scissor.width);
    y1 = std::min<int64_t>(y1, int64_t{m.scissor.y} + m.scissor.height);
  }
  if (x1 <= x0 || y1 <= y0) return;
  const int64_t w = x1 - x0, h = y1 - y0;
  const uint64_t bytes = uint64_t(w) * uint64_t(h) * 4;
  if (bytes > PIX_IMAGE_LIMIT) return __glSetError(gc, GL_OUT_OF_MEMORY);
  auto* words = static_cast<uint32_t*>(GL_MALLOC(gc, static_cast<size_t>(bytes)));
  if (!words) return;
  float scale[4];
  for (int k = 0; k < 4; ++k) scale[k] = value * a->reciprocal[k];
  const float maxc = 255.0f;  // the colour buffer's channel maximum
  for (int64_t j = 0; j < h; ++j) {
    const int16_t* row = static_cast<const int16_t*>(a->base) + ((y0 + j) * a->outerWidth + x0) * 4;
    for (int64_t i = 0; i < w; ++i) {
      uint32_t c[4];
      for (int k = 0; k < 4; ++k) {
        const float v = std::clamp(row[i * 4 + k] * scale[k], 0.0f, maxc);
        c[k] = static_cast<uint32_t>(__glPixRoundEven(v)) & 0xFF;  // to nearest: a full value gives 255
      }
      words[j * w + i] = c[3] << 24 | c[0] << 16 | c[1] << 8 | c[2];
    }
  }
  // Blending, the logic op, the depth and the stencil test are off on the
  // board while the words go: of the fragment operations only the scissor
  // test and the colour mask apply to the return.
  GlFrameBuffer* fb = gc->board.fb;
  const bool stencil = m.enables.stencilTest && gc->modes.stencilPresent;
  if (m.enables.blend) ZanSetBlendEnable(fb, 0);
  if (m.enables.depthTest) ZanSetDepthTestEnable(fb, 0);
  if (m.enables.colorLogicOp) ZanOglSetRasterOpEnable(fb, 0);
  if (stencil) ZanSetStencilEnable(fb, 0);
  _ql_StoreRGBNoZ(gc, __glSatInt(u.xform.drawLeft) + static_cast<int>(x0),
                  __glSatInt(u.xform.drawBottom) - 1 - static_cast<int>(y0), static_cast<int>(w), static_cast<int>(h),
                  words);
  if (m.enables.blend) ZanSetBlendEnable(fb, 1);
  if (m.enables.depthTest) ZanSetDepthTestEnable(fb, 1);
  if (m.enables.colorLogicOp) ZanOglSetRasterOpEnable(fb, 1);
  if (stencil) ZanSetStencilEnable(fb, 1);
  gc->urp.UrpChangedMask |= URP_CHG_HW_RASTER;
  __glFree(gc, words);
}
