// Evaluators: the nine one- and nine two-dimensional maps, their grids, the
// Bernstein basis cache, and the mesh-cache records.
#pragma once
#include <GL/gl.h>
#include <cstdint>

struct GlContext;

constexpr int URP_EVAL_MAX_ORDER = 30;
constexpr int URP_EVAL_MAPS = 9;  // per dimension: COLOR_4, INDEX, NORMAL, TEXTURE_COORD_1..4, VERTEX_3, VERTEX_4
enum : int {
  URP_EVAL_COLOR = 0,
  URP_EVAL_INDEX,
  URP_EVAL_NORMAL,
  URP_EVAL_TEX1,
  URP_EVAL_TEX2,
  URP_EVAL_TEX3,
  URP_EVAL_TEX4,
  URP_EVAL_VERTEX3,
  URP_EVAL_VERTEX4,
};

// A map's shape: a 1D map uses k, uOrder, u1, u2 (vOrder stays 1).
struct UrpEvalMap {
  int32_t k;
  int32_t uOrder, vOrder;
  float u1, u2, v1, v2;
};

struct UrpEvalAxis {
  float a, b;  // first and last parameter
  int32_t n;   // steps
};
struct UrpEvalGrid {
  UrpEvalAxis g1;     // the 1D grid
  UrpEvalAxis u, v;   // the 2D grid
};

struct UrpEvalBasisDir {
  int32_t order;  // 0: nothing cached
  float t;
  uint32_t hasDerivs;
  float basis[URP_EVAL_MAX_ORDER];
  float derivs[URP_EVAL_MAX_ORDER];
};
struct UrpEvalBasisCache {
  UrpEvalBasisDir u, v;
};

// One evaluated point as the mesh commands keep it for the next row.
enum : uint32_t {
  URP_EVPT_COLOR = 0x1,  // colour or index
  URP_EVPT_NORMAL = 0x2,
  URP_EVPT_TEX = 0x4,
  URP_EVPT_VERTEX3 = 0x8,
  URP_EVPT_VERTEX4 = 0x10,
};
struct UrpEvalPoint {
  uint32_t flags;
  float color[4];  // or the index in color[0]
  float normal[4];
  float tex[4];
  float vertex[4];
};

struct UrpEvalState {
  UrpEvalMap maps[2 * URP_EVAL_MAPS];  // MAP1 targets, then MAP2 targets
  float* points[2 * URP_EVAL_MAPS];    // k x order (x v order) floats, u-major
  UrpEvalGrid grid;
  UrpEvalBasisCache cache;
};

void urpftsInitEvaluatorState(GlContext* gc);
void urpftsFreeEvaluatorState(GlContext* gc);
// Replaces the grids, as the attribute stack restores them.
void urpftsSetEvalGrid(GlContext* gc, const UrpEvalGrid& grid);

void urpftsBernsteinBasis(int32_t order, float t, float* basis);
void urpftsBernsteinBasisDerivs(int32_t order, float t, float* basis, float* derivs);

// What the display-list code records maps with (the context is not used).
int32_t urpftsMap1f_size(GlContext* gc, int32_t k, int32_t order);
int32_t urpftsMap1d_size(GlContext* gc, int32_t k, int32_t order);
int32_t urpftsMap2f_size(GlContext* gc, int32_t k, int32_t uOrder, int32_t vOrder);
int32_t urpftsMap2d_size(GlContext* gc, int32_t k, int32_t uOrder, int32_t vOrder);
void urpftsFillMap1f(GlContext* gc, int32_t k, int32_t order, int32_t stride, const GLfloat* src, GLfloat* dst);
void urpftsFillMap1d(GlContext* gc, int32_t k, int32_t order, int32_t stride, const GLdouble* src, GLfloat* dst);
void urpftsFillMap2f(GlContext* gc, int32_t k, int32_t uOrder, int32_t vOrder, int32_t uStride, int32_t vStride,
                     const GLfloat* src, GLfloat* dst);
void urpftsFillMap2d(GlContext* gc, int32_t k, int32_t uOrder, int32_t vOrder, int32_t uStride, int32_t vStride,
                     const GLdouble* src, GLfloat* dst);

// The entries.
void __QL_Map1fTS(GlContext* gc, GLenum target, GLfloat u1, GLfloat u2, GLint stride, GLint order,
                  const GLfloat* points);
void __QL_Map1dTS(GlContext* gc, GLenum target, GLdouble u1, GLdouble u2, GLint stride, GLint order,
                  const GLdouble* points);
void __QL_Map2fTS(GlContext* gc, GLenum target, GLfloat u1, GLfloat u2, GLint uStride, GLint uOrder, GLfloat v1,
                  GLfloat v2, GLint vStride, GLint vOrder, const GLfloat* points);
void __QL_Map2dTS(GlContext* gc, GLenum target, GLdouble u1, GLdouble u2, GLint uStride, GLint uOrder, GLdouble v1,
                  GLdouble v2, GLint vStride, GLint vOrder, const GLdouble* points);
void __QL_MapGrid1fTS(GlContext* gc, GLint n, GLfloat u1, GLfloat u2);
void __QL_MapGrid1dTS(GlContext* gc, GLint n, GLdouble u1, GLdouble u2);
void __QL_MapGrid2fTS(GlContext* gc, GLint un, GLfloat u1, GLfloat u2, GLint vn, GLfloat v1, GLfloat v2);
void __QL_MapGrid2dTS(GlContext* gc, GLint un, GLdouble u1, GLdouble u2, GLint vn, GLdouble v1, GLdouble v2);
void __QL_EvalCoord1fTS(GlContext* gc, GLfloat u);
void __QL_EvalCoord1dTS(GlContext* gc, GLdouble u);
void __QL_EvalCoord1fvTS(GlContext* gc, const GLfloat* u);
void __QL_EvalCoord1dvTS(GlContext* gc, const GLdouble* u);
void __QL_EvalCoord2fTS(GlContext* gc, GLfloat u, GLfloat v);
void __QL_EvalCoord2dTS(GlContext* gc, GLdouble u, GLdouble v);
void __QL_EvalCoord2fvTS(GlContext* gc, const GLfloat* u);
void __QL_EvalCoord2dvTS(GlContext* gc, const GLdouble* u);
void __QL_EvalPoint1TS(GlContext* gc, GLint i);
void __QL_EvalPoint2TS(GlContext* gc, GLint i, GLint j);
void __QL_EvalMesh1TS(GlContext* gc, GLenum mode, GLint i1, GLint i2);
void __QL_EvalMesh2TS(GlContext* gc, GLenum mode, GLint i1, GLint i2, GLint j1, GLint j2);
