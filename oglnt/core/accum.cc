// glAccum and glClearAccum on the host accumulation buffer. Every operation
// but return works on the region (the scissor box within the window, or the
// whole window) row by row; the return is the pixel code's.
#include "oglnt/core/accum.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "oglnt/core/fbobj.h"
#include "oglnt/core/pixrect.h"
#include "oglnt/glcontext.h"
#include "oglnt/glmath.h"
#include "oglnt/image/pixdraw.h"

namespace {
constexpr float kFullScale = 32767.0f;
constexpr int kRowPixels = 2048;  // the row buffer; wider regions go in chunks

struct Region {
  int32_t x0, y0, x1, y1;  // GL window coordinates, right and top exclusive
  bool empty() const { return x1 <= x0 || y1 <= y0; }
};

// The window's size as the display driver has it, the storage sized to it,
// and the region; the operations that read the window validate it first.
Region regionOf(GlContext* gc, GlAccumBufferRec* a, bool validate = true) {
  int32_t window[4];
  gc->devProcs.get_win_info(gc, window);
  const int32_t W = window[2], H = window[3];
  a->resize(gc, a, W, H);
  if (validate) gc->devProcs.validate_window(gc);
  Region r{0, 0, W, H};
  const GlStateMirror& m = gc->fe.mirror;
  if (m.enables.scissorTest) {
    r.x0 = std::max(r.x0, m.scissor.x), r.y0 = std::max(r.y0, m.scissor.y);
    r.x1 = static_cast<int32_t>(std::min<int64_t>(r.x1, int64_t{m.scissor.x} + m.scissor.width));
    r.y1 = static_cast<int32_t>(std::min<int64_t>(r.y1, int64_t{m.scissor.y} + m.scissor.height));
  }
  return r;
}
int16_t* elementOf(GlAccumBufferRec* a, int32_t i, int32_t j) {
  return static_cast<int16_t*>(a->base) + (static_cast<int64_t>(j) * a->outerWidth + i) * 4;
}
// Round to nearest, ties to even, saturated at the buffer's range so that no
// sum wraps: weights that add up to 1 leave full intensity at 32767, and the
// error of each rounding stays below half a step. NaN (an infinite value
// times a zero component) gives 0.
int16_t to16(double v) {
  if (!(v == v)) return 0;
  return static_cast<int16_t>(std::nearbyint(std::clamp(v, -double{kFullScale}, double{kFullScale})));
}

// Load and accumulate read the region's rows from the read buffer, through
// the draw record's span reader, into a row buffer of the command's own: when
// it cannot be had the command records GL_OUT_OF_MEMORY and changes nothing.
template <bool Add>
void loadRows(GlContext* gc, GlAccumBufferRec* a, const Region& r, float value) {
  GlColorBufferRec* cb = gc->head.drawBuffer;
  const int32_t width = std::min(kRowPixels, r.x1 - r.x0);
  auto* row = static_cast<float*>(GL_MALLOC(gc, static_cast<size_t>(width) * 4 * sizeof(float)));
  if (!row) return;
  for (int32_t y = r.y0; y < r.y1; ++y) {
    for (int32_t x = r.x0; x < r.x1; x += kRowPixels) {
      const int32_t n = std::min(kRowPixels, r.x1 - x);
      cb->readSpan(cb, x, y, row, n);
      int16_t* e = elementOf(a, x, y);
      // The sum is rounded once, so rounding errors do not pile up over passes.
      for (int32_t k = 0; k < 4 * n; ++k)
        e[k] = to16((Add ? static_cast<double>(e[k]) : 0.0) + static_cast<double>(kFullScale) * value * row[k]);
    }
  }
  __glFree(gc, row);
}

template <class F>
void eachElement(GlAccumBufferRec* a, const Region& r, F f) {
  for (int32_t y = r.y0; y < r.y1; ++y) {
    int16_t* e = elementOf(a, r.x0, y);
    for (int64_t k = 0; k < int64_t{4} * (r.x1 - r.x0); ++k) f(e[k], static_cast<int>(k & 3));
  }
}
}  // namespace

void __glFreeAccum(GlContext* gc, GlAccumBufferRec* a) { __glFreeBuffer(gc, a); }

void __glResizeAccum(GlContext* gc, GlAccumBufferRec* a, int32_t width, int32_t height) {
  __glResizeBuffer(gc, a, width, height);
  a->outerWidth = width;
}

namespace {
void accumPick(GlContext*, GlAccumBufferRec*) {}
void accumNop(GlContext*, GlAccumBufferRec*) {}

// The clear value into the region; the window is not validated first.
void accumClear(GlAccumBufferRec* a) {
  GlContext* gc = a->context;
  const Region r = regionOf(gc, a, false);
  if (!a->base || r.empty()) return;
  int16_t v[4];
  for (int k = 0; k < 4; ++k) v[k] = static_cast<int16_t>(std::trunc(kFullScale * gc->fe.mirror.accumClear[k]));
  eachElement(a, r, [&](int16_t& e, int k) { e = v[k]; });
}

template <bool Add>
void accumRead(GlAccumBufferRec* a, float value) {
  GlContext* gc = a->context;
  const Region r = regionOf(gc, a);
  if (a->base && !r.empty()) loadRows<Add>(gc, a, r, value);
}

void accumMult(GlAccumBufferRec* a, float value) {
  const Region r = regionOf(a->context, a);
  if (!a->base || r.empty()) return;
  if (value == 0.0f) return eachElement(a, r, [](int16_t& e, int) { e = 0; });
  eachElement(a, r, [&](int16_t& e, int) { e = to16(static_cast<double>(value) * e); });
}

void accumAdd(GlAccumBufferRec* a, float value) {
  const Region r = regionOf(a->context, a);
  if (!a->base || r.empty()) return;
  const double add = static_cast<double>(kFullScale) * value;
  eachElement(a, r, [&](int16_t& e, int) { e = to16(e + add); });
}
}  // namespace

void __glInitAccum64(GlContext* gc, GlAccumBufferRec* a) {
  std::memset(a, 0, sizeof *a);
  a->kind = GL_BUFFER_ACCUM;
  a->context = gc;
  a->elementSize = 8;
  if (gc->modes.rgbaMode) {
    for (int k = 0; k < 4; ++k) {
      a->scale[k] = kFullScale / gc->buffers.front.scale[k];
      a->reciprocal[k] = 1.0f / a->scale[k];
    }
  }
  a->pick = accumPick;
  a->resize = __glResizeAccum;
  a->nop = accumNop;
  a->clear = accumClear;
  a->accumulate = accumRead<true>;
  a->load = accumRead<false>;
  a->ret = accumReturn;
  a->multiply = accumMult;
  a->add = accumAdd;
}

void __glim_ClearAccumTS(GlContext* gc, GLfloat r, GLfloat g, GLfloat b, GLfloat alpha) {
  if (__glRejectInBegin(gc)) return;
  float* c = gc->fe.mirror.accumClear;
  const float in[4] = {r, g, b, alpha};
  for (int k = 0; k < 4; ++k) c[k] = !(in[k] >= -1.0f) ? -1.0f : in[k] > 1.0f ? 1.0f : in[k];
  ZanSetClearAccum(gc->board.fb, c[0], c[1], c[2], c[3]);
  gc->urp.UrpChangedMask |= URP_CHG_HW_RASTER;
}

void __glim_AccumTS(GlContext* gc, GLenum op, GLfloat value) {
  if (__glRejectInBegin(gc)) return;
  if (!gc->modes.accumPresent || gc->modes.colorIndexMode) return __glSetError(gc, GL_INVALID_OPERATION);
  if (op < GL_ACCUM || op > GL_ADD) return __glSetError(gc, GL_INVALID_ENUM);
  if (value != value) return;  // NaN scales nothing: the buffer and the window stay as they are
  GlAccumBufferRec* a = &gc->accum;
  void (*const proc[5])(GlAccumBufferRec*, float) = {a->accumulate, a->load, a->ret, a->multiply, a->add};
  proc[op - GL_ACCUM](a, value);
}
