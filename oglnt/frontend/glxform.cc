// The front end's matrix commands: the order of checks, the matrix stacks
// with a changed flag per level, and the compatibility shift of glOrtho. The
// pipeline owns the current matrices and does the arithmetic.
#include <cmath>
#include <cstring>
#include <initializer_list>
#include "oglnt/frontend/glsetters.h"
#include "oglnt/glcontext.h"
#include "oglnt/glmath.h"
#include "oglnt/urp/urpstate.h"

namespace {
using fe::failed;
// The stack of the mirror's matrix mode; null (with the error) for any other,
// and for a stack whose memory creation could not get (GL_OUT_OF_MEMORY was
// recorded then).
GlMatrixStack* currentStack(GlContext* gc, int32_t* capacity) {
  GlMatrixStack* s;
  switch (gc->fe.mirror.matrixMode) {
    case GL_MODELVIEW: *capacity = GL_MODELVIEW_LEVELS, s = &gc->stacks.modelview; break;
    case GL_PROJECTION: *capacity = GL_PROJECTION_LEVELS, s = &gc->stacks.projection; break;
    case GL_TEXTURE: *capacity = GL_TEXTURE_LEVELS, s = &gc->stacks.texture; break;
    default: __glSetError(gc, GL_INVALID_ENUM); return nullptr;
  }
  return s->records ? s : nullptr;
}
const float* pipelineMatrix(GlContext* gc, GLenum mode) {
  return mode == GL_PROJECTION ? gc->urp.projection : mode == GL_TEXTURE ? gc->urp.texture : gc->urp.modelview;
}
// The current level of the current mode's stack was changed.
void levelChanged(GlContext* gc) {
  int32_t capacity;
  if (GlMatrixStack* s = currentStack(gc, &capacity)) s->changed[s->depth] = 1;
}
using glmath::identity;
// Geometry the primitive buffer holds goes out before a matrix changes.
void flush(GlContext* gc) { gc->render.flushProc(gc); }
}  // namespace

void __glNormalize(const float in[3], float out[3]) {
  const float n = in[0] * in[0] + in[1] * in[1] + in[2] * in[2];
  if (!(n > 0.0f)) {
    out[0] = out[1] = out[2] = 0.0f;
  } else if (n == 1.0f) {
    out[0] = in[0], out[1] = in[1], out[2] = in[2];
  } else {
    const float r = std::sqrt(n);
    out[0] = in[0] / r, out[1] = in[1] / r, out[2] = in[2] / r;
  }
}

namespace {
// Marks the current level and offers the matrix to the board.
void multiplied(GlContext* gc, const float m[16]) {
  levelChanged(gc);
  gc->devProcs.mult_matrix_hook(gc, m);
}
}  // namespace

void __glDoRotate(GlContext* gc, float angle, float x, float y, float z) {
  const float in[3] = {x, y, z};
  float a[3];
  __glNormalize(in, a);
  const float r = angle * 0.017453292f, c = std::cos(r), s = std::sin(r), t = 1.0f - c;
  const float m[16] = {t * a[0] * a[0] + c,        t * a[0] * a[1] + s * a[2], t * a[0] * a[2] - s * a[1], 0,
                       t * a[0] * a[1] - s * a[2], t * a[1] * a[1] + c,        t * a[1] * a[2] + s * a[0], 0,
                       t * a[0] * a[2] + s * a[1], t * a[1] * a[2] - s * a[0], t * a[2] * a[2] + c,        0,
                       0,                          0,                          0,                          1};
  multiplied(gc, m);
}

void __glDoScale(GlContext* gc, float x, float y, float z) {
  const float m[16] = {x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1};
  multiplied(gc, m);
}

void __glDoTranslate(GlContext* gc, float x, float y, float z) {
  const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
  multiplied(gc, m);
}

void __glim_LoadIdentityTS(GlContext* gc) {
  if (__glRejectInBegin(gc)) return;
  flush(gc);
  int32_t capacity;
  if (GlMatrixStack* s = currentStack(gc, &capacity)) identity(s->top->matrix), s->changed[s->depth] = 1;
  __QL_LoadIdentityTS(gc);
  if (failed(gc)) return;
  gc->devProcs.load_identity_hook(gc);
}

void __glim_LoadMatrixfTS(GlContext* gc, const GLfloat* m) {
  if (__glRejectInBegin(gc)) return;
  flush(gc);
  levelChanged(gc);
  __QL_LoadMatrixfTS(gc, m);
  if (failed(gc)) return;
  gc->devProcs.load_matrix_hook(gc, m);
}

void __glim_LoadMatrixdTS(GlContext* gc, const GLdouble* m) {
  if (__glRejectInBegin(gc)) return;
  flush(gc);
  float f[16];
  for (int i = 0; i < 16; ++i) f[i] = static_cast<float>(m[i]);
  levelChanged(gc);
  __QL_LoadMatrixfTS(gc, f);
  if (failed(gc)) return;
  gc->devProcs.load_matrix_hook(gc, f);
}

void __glim_MultMatrixfTS(GlContext* gc, const GLfloat* m) {
  flush(gc);
  __QL_MultMatrixfTS(gc, m);
  if (failed(gc)) return;
  float copy[16];
  std::memcpy(copy, m, sizeof copy);
  multiplied(gc, copy);
}

void __glim_MultMatrixdTS(GlContext* gc, const GLdouble* m) {
  flush(gc);
  __QL_MultMatrixdTS(gc, m);
  if (failed(gc)) return;
  float f[16];
  for (int i = 0; i < 16; ++i) f[i] = static_cast<float>(m[i]);
  multiplied(gc, f);
}

// The float and double forms. A rotation about no axis changes nothing;
// inside glBegin/glEnd it is an error like any other matrix command.
#define GL_TRANSFORM_FORMS(S, T)                                                                  \
  void __glim_Rotate##S##TS(GlContext* gc, T angle, T x, T y, T z) {                              \
    if (x == 0 && y == 0 && z == 0) return static_cast<void>(__glRejectInBegin(gc));              \
    flush(gc);                                                                                    \
    __QL_Rotate##S##TS(gc, angle, x, y, z);                                                       \
    if (!failed(gc)) __glDoRotate(gc, float(angle), float(x), float(y), float(z));                \
  }                                                                                               \
  void __glim_Scale##S##TS(GlContext* gc, T x, T y, T z) {                                        \
    flush(gc);                                                                                    \
    __QL_Scale##S##TS(gc, x, y, z);                                                               \
    if (!failed(gc)) __glDoScale(gc, float(x), float(y), float(z));                               \
  }                                                                                               \
  void __glim_Translate##S##TS(GlContext* gc, T x, T y, T z) {                                    \
    flush(gc);                                                                                    \
    __QL_Translate##S##TS(gc, x, y, z);                                                           \
    if (!failed(gc)) __glDoTranslate(gc, float(x), float(y), float(z));                           \
  }
GL_TRANSFORM_FORMS(f, GLfloat)
GL_TRANSFORM_FORMS(d, GLdouble)
#undef GL_TRANSFORM_FORMS

void __glim_FrustumTS(GlContext* gc, GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f) {
  flush(gc);
  __QL_FrustumTS(gc, l, r, b, t, n, f);
  if (failed(gc)) return;
  const float m[16] = {float(2 * n / (r - l)),   0, 0, 0, 0, float(2 * n / (t - b)), 0, 0,
                       float((r + l) / (r - l)), float((t + b) / (t - b)), float(-(f + n) / (f - n)), -1,
                       0, 0, float(-2 * f * n / (f - n)), 0};
  multiplied(gc, m);
}

void __glim_OrthoTS(GlContext* gc, GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f) {
  if (__glCompatWord(gc)) {
    auto half = [](double v) { return v - std::trunc(v) == 0.5; };
    if ((l > 0 && r > 0 && (half(l) || half(r))) || (l == -0.5 && r == 1279.5)) l += 0.5, r += 0.5;
  }
  // An empty extent is refused before the pipeline sees the call; inside
  // glBegin/glEnd the position is the error.
  if (__glRejectInBegin(gc)) return;
  if (r - l == 0 || t - b == 0 || f - n == 0) return __glSetError(gc, GL_INVALID_VALUE);
  flush(gc);
  __QL_OrthoTS(gc, l, r, b, t, n, f);
  if (failed(gc)) return;
  const float m[16] = {float(2 / (r - l)), 0, 0, 0, 0, float(2 / (t - b)), 0, 0, 0, 0, float(-2 / (f - n)), 0,
                       float(-(r + l) / (r - l)), float(-(t + b) / (t - b)), float(-(f + n) / (f - n)), 1};
  multiplied(gc, m);
}

void __glim_PushMatrixTS(GlContext* gc) {
  if (__glRejectInBegin(gc)) return;
  flush(gc);
  int32_t capacity;
  GlMatrixStack* s = currentStack(gc, &capacity);
  if (!s) return;
  std::memcpy(s->top->matrix, pipelineMatrix(gc, gc->fe.mirror.matrixMode), sizeof s->top->matrix);
  if (s->depth == capacity - 1) return __glSetError(gc, GL_STACK_OVERFLOW);
  s->top[1] = s->top[0];
  ++s->top;
  ++s->depth;
  s->changed[s->depth] = 0;
}

void __glim_PopMatrixTS(GlContext* gc) {
  if (__glRejectInBegin(gc)) return;
  flush(gc);
  int32_t capacity;
  GlMatrixStack* s = currentStack(gc, &capacity);
  if (!s) return;
  if (s->depth == 0) return __glSetError(gc, GL_STACK_UNDERFLOW);
  --s->top;
  // An unchanged level left the pipeline's matrix equal to the saved one.
  if (s->changed[s->depth]) {
    __QL_LoadMatrixfTS(gc, s->top->matrix);
    gc->devProcs.load_matrix_hook(gc, s->top->matrix);
  }
  --s->depth;
}

// The mirror's depth range, clamped, with the depth scale and offset of the
// depth buffer's maximum.
void glqlSetDepthRange(GlContext* gc, double zNear, double zFar) {
  auto clamp01 = [](double v) { return v < 0 ? 0.0 : !(v <= 1) ? 1.0 : v; };
  zNear = clamp01(zNear), zFar = clamp01(zFar);
  GlViewportMirror& v = gc->fe.mirror.viewport;
  v.depthNear = zNear, v.depthFar = zFar;
  const double depthMax = __glDepthScale;
  v.depthScale = static_cast<float>(depthMax * 0.5 * (zFar - zNear));
  v.depthOffset = static_cast<float>(depthMax * 0.5 * (zFar + zNear));
}

void __glInitTransformState(GlContext* gc) {
  GlStateMirror& m = gc->fe.mirror;
  m.matrixMode = GL_MODELVIEW;
  glqlSetDepthRange(gc, 0.0, 1.0);
  for (GlMatrixStack* s : {&gc->stacks.modelview, &gc->stacks.projection, &gc->stacks.texture}) {
    s->top = s->records;
    s->depth = 0;
    if (!s->records) continue;
    identity(s->top->matrix);
    identity(s->top->second);
    s->changed[0] = 0;
  }
  m.current.normal[2] = 1.0f;
  m.enables.normalize = GL_FALSE;
}

// Allocates the three stacks (records and one changed flag per level) and sets
// up the transform state; a stack whose memory could not be had stays null.
void __glAllocMatrixStacks(GlContext* gc) {
  struct {
    GlMatrixStack* stack;
    int32_t levels;
  } const stacks[] = {{&gc->stacks.modelview, GL_MODELVIEW_LEVELS},
                      {&gc->stacks.projection, GL_PROJECTION_LEVELS},
                      {&gc->stacks.texture, GL_TEXTURE_LEVELS}};
  for (const auto& e : stacks) {
    e.stack->records = static_cast<GlMatrixRecord*>(__qlMalloc(e.levels * sizeof(GlMatrixRecord)));
    e.stack->changed = static_cast<uint32_t*>(__qlMalloc(e.levels * sizeof(uint32_t)));
    if (!e.stack->records || !e.stack->changed) {
      __glFree(gc, e.stack->records);
      __glFree(gc, e.stack->changed);
      e.stack->records = nullptr;
      e.stack->changed = nullptr;
    }
    e.stack->depth = 0;
  }
}

void __glFreeMatrixStacks(GlContext* gc) {
  for (GlMatrixStack* s : {&gc->stacks.modelview, &gc->stacks.projection, &gc->stacks.texture}) {
    __glFree(gc, s->records);
    __glFree(gc, s->changed);
    *s = GlMatrixStack{};
  }
}
