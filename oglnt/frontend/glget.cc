// The typed state queries: one handler per name collects the values in their
// source kind, and one conversion turns them into the caller's type.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "oglnt/core/drv.h"
#include "oglnt/dlist/dlist.h"
#include "oglnt/core/fbobj.h"
#include "oglnt/glcontext.h"
#include "oglnt/glmath.h"
#include "oglnt/frontend/glget.h"

namespace {
bool indexMode(const GlContext* gc) { return (gc->urp.flags.pf & URP_PF_INDEX_MODE) != 0; }
void copy(float* to, const float* from, int n) { std::memcpy(to, from, n * sizeof(float)); }

void refreshFogColor(GlContext* gc, float* out) {
  __glRefreshFogColor(gc);
  copy(out, gc->fe.mirror.fog.color, 4);
}
void depthRange(GlContext* gc, float* out) {
  __glRefreshViewportMirror(gc);
  const GlViewportMirror& m = gc->fe.mirror.viewport;
  out[0] = static_cast<float>(m.depthNear);
  out[1] = static_cast<float>(m.depthFar);
}
// The pipeline's matrix goes into the top record of its stack first.
void matrix(GlContext* gc, GlMatrixStack& stack, const float* pipeline, float* out) {
  if (stack.top) copy(stack.top->matrix, pipeline, 16);
  copy(out, pipeline, 16);
}

// Drawable-relative with the window transform's biases, which are taken out.
void rasterPosition(GlContext* gc, float* out) {
  const UrpVertex& r = gc->urp.rasterPos.vertex;
  float* m = gc->fe.mirror.current.rasterPos;  // w, x, y, z
  out[0] = r.xformed[0] - 0.063f - (bUnigraphicsSupport ? 0.0625f : 0.0f);
  out[1] = r.xformed[1] - 0.001f;
  out[2] = r.xformed[2];
  out[3] = r.clipW;
  m[0] = out[3], m[1] = out[0], m[2] = out[1], m[3] = out[2];
}

using Handler = void (*)(GlContext* gc, GlQueryValues& v);
struct QueryRow {
  GLenum pname;
  int8_t kind;
  int8_t count;
  Handler fill;
};

constexpr QueryRow kQueries[] = {
#define GLGET_ENABLE(cap) \
  {cap, GLQ_BOOL, 1, [](GlContext* gc, GlQueryValues& v) { v.b[0] = __glimql_IsEnabledTS(gc, cap); }},
#define GLGET(pname, kind, count, ...)                          \
  {pname, GLQ_##kind, count, [](GlContext* gc, GlQueryValues& v) { \
     GlStateMirror& m = gc->fe.mirror;                           \
     UrpState& u = gc->urp;                                      \
     (void)m, (void)u;                                           \
     __VA_ARGS__;                                                \
   }},
#include "glget.def"
#undef GLGET
#undef GLGET_ENABLE
};

// The rows by name, for a binary search (a program may ask for its matrices
// every frame); of rows of one name the first, as the table lists them.
const QueryRow* rowOf(GLenum pname) {
  static const auto byName = [] {
    std::array<const QueryRow*, std::size(kQueries)> rows{};
    for (size_t k = 0; k < rows.size(); ++k) rows[k] = &kQueries[k];
    std::stable_sort(rows.begin(), rows.end(),
                     [](const QueryRow* a, const QueryRow* b) { return a->pname < b->pname; });
    return rows;
  }();
  const auto at = std::lower_bound(byName.begin(), byName.end(), pname,
                                   [](const QueryRow* r, GLenum name) { return r->pname < name; });
  return at != byName.end() && (*at)->pname == pname ? *at : nullptr;
}

// floor(c * 2^31), 1.0 giving the largest integer.
int32_t colorToInt(double c) {
  if (!(c == c)) return 0;
  if (c >= 1.0) return INT32_MAX;
  if (c <= -1.0) return INT32_MIN;
  return static_cast<int32_t>(std::floor(c * 2147483648.0));
}
bool floatTrue(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return (bits & 0x7FFFFFFF) != 0;
}
}  // namespace

// The pipeline keeps colours alpha first on the 0..256 scale.
void __glRefreshCurrentColor(GlContext* gc) {
  const float* c = gc->urp.currentColor;
  float* m = gc->fe.mirror.current.color;
  const float s = 1.0f / 256.0f;
  m[0] = c[1] * s, m[1] = c[2] * s, m[2] = c[3] * s, m[3] = c[0] * s;
}
// The index rides in the red word of the current vertex.
float __glCurrentIndex(GlContext* gc) {
  if (gc->board.layer) return static_cast<float>(ZanGetOverlayColor(gc->board.fb));
  return gc->urp.currentVertex->color[1];
}
void __glRefreshFogColor(GlContext* gc) {
  const float* c = gc->urp.fog.color;  // A, R, G, B on 0..255
  float* m = gc->fe.mirror.fog.color;
  m[0] = c[1], m[1] = c[2], m[2] = c[3], m[3] = c[0];
}
// The box as floats; the depth range too, except in the flip mode, where the
// mirror keeps the application's values.
void __glRefreshViewportMirror(GlContext* gc) {
  const UrpViewportState& p = gc->urp.viewport;
  GlViewportMirror& m = gc->fe.mirror.viewport;
  m.x = static_cast<float>(p.x), m.y = static_cast<float>(p.y);
  m.width = static_cast<float>(p.width), m.height = static_cast<float>(p.height);
  if (!(gc->urp.flags.pf2 & DEPTH_FLIP_MODE)) m.depthNear = p.depthNear, m.depthFar = p.depthFar;
}

float __glFrontColorScale(const GlContext* gc, int component) {
  return gc->modes.rgbaMode || component == 0 ? 255.0f : 1.0f;
}

void __glConvertResult(GlContext* gc, int kind, const GlQueryValues& v, int resultType, void* out, int count) {
  if (count <= 0) return;
  float* of = static_cast<float*>(out);
  if (kind == GLQ_FLOAT && resultType == GLQ_RESULT_FLOAT) {  // (the matrices and most values: as they are)
    for (int k = 0; k < count; ++k) of[k] = static_cast<float>(static_cast<double>(v.f[k]));
    return;
  }
  double* od = static_cast<double*>(out);
  GLint* oi = static_cast<GLint*>(out);
  GLboolean* ob = static_cast<GLboolean*>(out);
  if (kind == GLQ_SCALED && resultType != GLQ_RESULT_BOOLEAN) count = 4;
  float unscaled[4] = {};
  if (kind == GLQ_SCALED) __glUnScaleColorf(gc, unscaled, v.f);
  for (int k = 0; k < count; ++k) {
    double d = 0;  // the value as a number of the result's kind
    bool truth = false;
    switch (kind) {
      case GLQ_INT: d = v.i[k], truth = v.i[k] != 0; break;
      case GLQ_BOOL: d = v.b[k] ? 1 : 0, truth = v.b[k] != 0; break;
      case GLQ_SCALED: d = unscaled[k], truth = floatTrue(v.f[k]); break;
      default: d = v.f[k], truth = floatTrue(v.f[k]); break;
    }
    switch (resultType) {
      case GLQ_RESULT_FLOAT: of[k] = kind == GLQ_INT ? static_cast<float>(v.i[k]) : static_cast<float>(d); break;
      case GLQ_RESULT_DOUBLE: od[k] = kind == GLQ_SCALED ? static_cast<double>(static_cast<float>(d)) : d; break;
      case GLQ_RESULT_BOOLEAN: ob[k] = truth ? GL_TRUE : GL_FALSE; break;
      default:
        if (kind == GLQ_INT) oi[k] = v.i[k];
        else if (kind == GLQ_BOOL) oi[k] = v.b[k] ? 1 : 0;
        else if (kind == GLQ_COLOR || kind == GLQ_SCALED) oi[k] = colorToInt(static_cast<float>(d));
        else oi[k] = __glSatInt(std::floor(d + 0.5));
        break;
    }
  }
}

void __glDoGetTS(GlContext* gc, GLenum pname, void* out, int resultType) {
  if (__glRejectInBegin(gc)) return;
  const QueryRow* r = rowOf(pname);
  if (!r) {
    __glSetError(gc, GL_INVALID_ENUM);
    return;
  }
  GlQueryValues v{};
  r->fill(gc, v);
  __glConvertResult(gc, r->kind, v, resultType, out, r->count);
}

void __glim_GetBooleanvTS(GlContext* gc, GLenum pname, GLboolean* out) {
  __glDoGetTS(gc, pname, out, GLQ_RESULT_BOOLEAN);
}
void __glim_GetIntegervTS(GlContext* gc, GLenum pname, GLint* out) { __glDoGetTS(gc, pname, out, GLQ_RESULT_INT); }
void __glim_GetFloatvTS(GlContext* gc, GLenum pname, GLfloat* out) { __glDoGetTS(gc, pname, out, GLQ_RESULT_FLOAT); }
void __glim_GetDoublevTS(GlContext* gc, GLenum pname, GLdouble* out) {
  __glDoGetTS(gc, pname, out, GLQ_RESULT_DOUBLE);
}

int __glQueryCount(GLenum pname) {
  const QueryRow* r = rowOf(pname);
  return r ? r->count : 0;
}
int __glQueryNames(const GLenum** names) {
  static const auto table = [] {
    std::array<GLenum, std::size(kQueries)> t{};
    for (size_t k = 0; k < t.size(); ++k) t[k] = kQueries[k].pname;
    return t;
  }();
  *names = table.data();
  return static_cast<int>(table.size());
}
