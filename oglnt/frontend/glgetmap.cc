// glGetMap*: the control points, orders and domain of one evaluator map.
#include <cmath>
#include <type_traits>

#include "oglnt/glcontext.h"
#include "oglnt/glmath.h"

namespace {
// Copies the answer of one query of a map as T (integers rounded to the nearest).
template <class T>
void getMap(GlContext* gc, GLenum target, GLenum query, T* out) {
  if (__glRejectInBegin(gc)) return;
  int slot;
  // The target names are consecutive, so the offset is the slot: one-dimensional maps fill 0 to
  // URP_EVAL_MAPS - 1, and GL_MAP2_COLOR_4 starts at URP_EVAL_MAPS.
  if (target >= GL_MAP1_COLOR_4 && target < GL_MAP1_COLOR_4 + URP_EVAL_MAPS) {
    slot = static_cast<int>(target - GL_MAP1_COLOR_4);
  } else if (target >= GL_MAP2_COLOR_4 && target < GL_MAP2_COLOR_4 + URP_EVAL_MAPS) {
    slot = URP_EVAL_MAPS + static_cast<int>(target - GL_MAP2_COLOR_4);
  } else {
    return __glSetError(gc, GL_INVALID_ENUM);
  }
  const UrpEvalState& e = gc->urp.eval;
  const UrpEvalMap& m = e.maps[slot];
  const bool two = slot >= URP_EVAL_MAPS;
  auto put = [out](const float* v, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      // Decided at compile time: integer results are rounded with saturation, float and double
      // results keep the stored value.
      if constexpr (std::is_integral_v<T>) out[i] = static_cast<T>(__glSatRound(v[i]));
      else out[i] = static_cast<T>(v[i]);
    }
  };
  switch (query) {
    case GL_COEFF:
      // A map without stored points writes nothing and raises no error. The count includes vOrder
      // for one-dimensional maps too, so theirs has to be 1.
      if (e.points[slot]) put(e.points[slot], static_cast<size_t>(m.k) * m.uOrder * m.vOrder);
      break;
    case GL_ORDER:
      out[0] = static_cast<T>(m.uOrder);
      if (two) out[1] = static_cast<T>(m.vOrder);
      break;
    case GL_DOMAIN: {
      // The u pair comes first, so a one-dimensional map returns just the first two values.
      const float d[4] = {m.u1, m.u2, m.v1, m.v2};
      put(d, two ? 4 : 2);
      break;
    }
    // An unknown query leaves the caller's memory untouched.
    default: __glSetError(gc, GL_INVALID_ENUM);
  }
}
}  // namespace

void __glim_GetMapfvTS(GlContext* gc, GLenum target, GLenum query, GLfloat* v) { getMap(gc, target, query, v); }
void __glim_GetMapdvTS(GlContext* gc, GLenum target, GLenum query, GLdouble* v) { getMap(gc, target, query, v); }
void __glim_GetMapivTS(GlContext* gc, GLenum target, GLenum query, GLint* v) { getMap(gc, target, query, v); }
