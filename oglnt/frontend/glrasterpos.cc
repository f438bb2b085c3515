// The glRasterPos setters: the pipeline's entry, then the change item. The
// vector double forms call the float vector entry of the same size.
#include "oglnt/frontend/glsetters.h"
#include "oglnt/glcontext.h"
#include "oglnt/urp/urpwrap.h"

namespace {
// Last step of every setter here. When the pipeline refused the call, the change item stays
// unmarked.
void marked(GlContext* gc) {
  if (fe::failed(gc)) return;
  __glMarkChange(gc->fe, GLCHG_RASTER_POS);
}
// N is the number of coordinates and must be 2, 3 or 4; any other N would call no entry and still
// reach marked().
template <int N>
void fromDoubles(GlContext* gc, const GLdouble* v) {
  // Starts as z = 0 and w = 1, the GL defaults for coordinates that are not given.
  GLfloat f[4] = {0, 0, 0, 1};
  // Reads exactly N doubles, so the caller's array need not be longer.
  for (int i = 0; i < N; ++i) f[i] = static_cast<GLfloat>(v[i]);
  // Exactly one of the three tests holds for each N used. All three calls compile in each instance
  // because f has four entries.
  if (N == 2) __QL_RasterPos2fvTS(gc, f);
  if (N == 3) __QL_RasterPos3fvTS(gc, f);
  if (N == 4) __QL_RasterPos4fvTS(gc, f);
  marked(gc);
}
}  // namespace

// S is the type letter pasted into both names and T the argument type: (f, GLfloat) yields
// __glimql_RasterPos3fTS calling __QL_RasterPos3fTS.
#define GL_RASTER_POS_SETTERS(S, T)                                                                           \
  void __glimql_RasterPos2##S##TS(GlContext* gc, T x, T y) { __QL_RasterPos2##S##TS(gc, x, y), marked(gc); } \
  void __glimql_RasterPos3##S##TS(GlContext* gc, T x, T y, T z) {                                           \
    __QL_RasterPos3##S##TS(gc, x, y, z), marked(gc);                                                        \
  }                                                                                                          \
  void __glimql_RasterPos4##S##TS(GlContext* gc, T x, T y, T z, T w) {                                      \
    __QL_RasterPos4##S##TS(gc, x, y, z, w), marked(gc);                                                     \
  }
#define GL_RASTER_POS_VECTORS(S, T)                                                                       \
  void __glimql_RasterPos2##S##vTS(GlContext* gc, const T* v) { __QL_RasterPos2##S##vTS(gc, v), marked(gc); } \
  void __glimql_RasterPos3##S##vTS(GlContext* gc, const T* v) { __QL_RasterPos3##S##vTS(gc, v), marked(gc); } \
  void __glimql_RasterPos4##S##vTS(GlContext* gc, const T* v) { __QL_RasterPos4##S##vTS(gc, v), marked(gc); }
// Doubles appear among the scalar forms only. Their vector forms are written out below through
// fromDoubles, so adding d to the vector list would define them twice.
GL_RASTER_POS_SETTERS(f, GLfloat)
GL_RASTER_POS_SETTERS(d, GLdouble)
GL_RASTER_POS_SETTERS(i, GLint)
GL_RASTER_POS_SETTERS(s, GLshort)
GL_RASTER_POS_VECTORS(f, GLfloat)
GL_RASTER_POS_VECTORS(i, GLint)
GL_RASTER_POS_VECTORS(s, GLshort)
#undef GL_RASTER_POS_SETTERS
#undef GL_RASTER_POS_VECTORS
void __glimql_RasterPos2dvTS(GlContext* gc, const GLdouble* v) { fromDoubles<2>(gc, v); }
void __glimql_RasterPos3dvTS(GlContext* gc, const GLdouble* v) { fromDoubles<3>(gc, v); }
void __glimql_RasterPos4dvTS(GlContext* gc, const GLdouble* v) { fromDoubles<4>(gc, v); }
