// The pipeline's matrix entries: the current matrix (modelview, projection or
// texture) changed in place. Each change marks the matrix's changed bit; the
// matrix validation rebuilds what depends on it at the next glBegin.
#include <cmath>
#include <cstring>
#include "urpstate.h"

namespace {
// Changes the current 4x4 matrix, sixteen floats stored by columns, so element (row, column) sits
// at 4 * column + row. __QL_MatrixModeTS selects a matrix and its changed bit as a pair, and the
// other entries work through that pair without knowing which matrix it is. Translate, scale and
// rotate write only the columns they can alter, while ortho and frustum build a whole double
// matrix and hand it to multiply. Except in __QL_LoadMatrixfTS, the glBegin test comes first and a
// rejected call leaves the matrix alone.
void changed(UrpState& u) { u.UrpChangedMask |= u.currentMatrixChanged; }

// T = T x M, M column-major; the products are summed in double.
template <class E>
void multiply(UrpState& u, const E* m) {
  float* t = u.currentMatrix;
  // Each result column reads all four old columns of t, so the product is gathered in out and
  // copied back only when complete. Writing into t directly would feed new values into later
  // columns.
  float out[16];
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      out[4 * c + r] = static_cast<float>(double{t[r]} * m[4 * c] + double{t[4 + r]} * m[4 * c + 1] +
                                          double{t[8 + r]} * m[4 * c + 2] + double{t[12 + r]} * m[4 * c + 3]);
  std::memcpy(t, out, sizeof out);
  changed(u);
}

// Column 3 += x column 0 + y column 1 + z column 2.
void translate(UrpState& u, double x, double y, double z) {
  float* t = u.currentMatrix;
  // Columns 0 to 2 are only read, so this can run in place. On an identity matrix, translate(2, 3,
  // 4) leaves 2, 3 and 4 in t[12], t[13] and t[14].
  for (int r = 0; r < 4; ++r) t[12 + r] = static_cast<float>(t[12 + r] + x * t[r] + y * t[4 + r] + z * t[8 + r]);
  changed(u);
}

// Multiplying by a diagonal matrix on the right scales whole columns: x for column 0, y for 1, z
// for 2. Column 3, the translation, stays as it was.
void scale(UrpState& u, double x, double y, double z) {
  float* t = u.currentMatrix;
  for (int r = 0; r < 4; ++r) {
    t[r] = static_cast<float>(t[r] * x);
    t[4 + r] = static_cast<float>(t[4 + r] * y);
    t[8 + r] = static_cast<float>(t[8 + r] * z);
  }
  changed(u);
}
}  // namespace

void __QL_MatrixModeTS(GlContext* gc, GLenum mode) {
  UrpState& u = gc->urp;
  if (__glRejectInBegin(gc, __glSetUrpError)) return;
  // Pointer and bit must change together, or a later edit would mark the wrong matrix. An unknown
  // mode sets GL_INVALID_ENUM and keeps the previous pair.
  switch (mode) {
    case GL_MODELVIEW: u.currentMatrix = u.modelview, u.currentMatrixChanged = URP_CHG_MODELVIEW; break;
    case GL_PROJECTION: u.currentMatrix = u.projection, u.currentMatrixChanged = URP_CHG_PROJECTION; break;
    case GL_TEXTURE: u.currentMatrix = u.texture, u.currentMatrixChanged = URP_CHG_TEXTURE_MATRIX; break;
    default: return __glSetUrpError(gc, GL_INVALID_ENUM);
  }
  __glMarkChange(gc->fe, GLCHG_MATRIX_MODE);
}

// No Begin test: the callers make it before they reload a matrix.
void __QL_LoadMatrixfTS(GlContext* gc, const GLfloat* m) {
  std::memcpy(gc->urp.currentMatrix, m, 16 * sizeof(float));
  changed(gc->urp);
}

void __QL_LoadIdentityTS(GlContext* gc) {
  if (__glRejectInBegin(gc, __glSetUrpError)) return;
  float* t = gc->urp.currentMatrix;
  std::memset(t, 0, 16 * sizeof(float));
  t[0] = t[5] = t[10] = t[15] = 1.0f;
  changed(gc->urp);
}

// The float and double forms of the commands that multiply in their own type.
#define URP_TRANSFORM_FORMS(S, T)                                                    \
  void __QL_MultMatrix##S##TS(GlContext* gc, const T* m) {                           \
    if (!__glRejectInBegin(gc, __glSetUrpError)) multiply(gc->urp, m);               \
  }                                                                                  \
  void __QL_Translate##S##TS(GlContext* gc, T x, T y, T z) {                         \
    if (!__glRejectInBegin(gc, __glSetUrpError)) translate(gc->urp, x, y, z);        \
  }                                                                                  \
  void __QL_Scale##S##TS(GlContext* gc, T x, T y, T z) {                             \
    if (!__glRejectInBegin(gc, __glSetUrpError)) scale(gc->urp, x, y, z);            \
  }
URP_TRANSFORM_FORMS(f, GLfloat)
URP_TRANSFORM_FORMS(d, GLdouble)
#undef URP_TRANSFORM_FORMS

void __QL_RotatefTS(GlContext* gc, GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
  if (__glRejectInBegin(gc, __glSetUrpError)) return;
  const double inv = 1.0 / std::sqrt(double{x} * x + double{y} * y + double{z} * z);
  const double ax = x * inv, ay = y * inv, az = z * inv;
  // Degrees to radians with pi rounded to single precision.
  const double a = angle * 0.017453293005625408;
  const double c = std::cos(a), s = std::sin(a), k = 1 - c;
  // R is stored by columns as well. For 90 degrees about z, c is about 0 and s about 1, so column
  // 0 is (0, 1, 0) and column 1 is (-1, 0, 0).
  const double R[9] = {ax * ax * k + c,      ay * ax * k + az * s, az * ax * k - ay * s,
                       ax * ay * k - az * s, ay * ay * k + c,      az * ay * k + ax * s,
                       ax * az * k + ay * s, ay * az * k - ax * s, az * az * k + c};
  // Only columns 0 to 2 change.
  float* t = gc->urp.currentMatrix;
  float out[12];
  for (int col = 0; col < 3; ++col)
    for (int r = 0; r < 4; ++r)
      out[4 * col + r] =
          static_cast<float>(t[r] * R[3 * col] + t[4 + r] * R[3 * col + 1] + t[8 + r] * R[3 * col + 2]);
  std::memcpy(t, out, sizeof out);
  changed(gc->urp);
}

void __QL_RotatedTS(GlContext* gc, GLdouble angle, GLdouble x, GLdouble y, GLdouble z) {
  __QL_RotatefTS(gc, static_cast<float>(angle), static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}


// No argument checks: equal bounds give infinite coefficients.
void __QL_OrthoTS(GlContext* gc, GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f) {
  if (__glRejectInBegin(gc, __glSetUrpError)) return;
  const double m[16] = {2 / (r - l),        0, 0, 0, 0, 2 / (t - b), 0, 0, 0, 0, 2 / (n - f), 0,
                        -(r + l) / (r - l), -(t + b) / (t - b), -(f + n) / (f - n), 1};
  multiply(gc->urp, m);
}

void __QL_FrustumTS(GlContext* gc, GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f) {
  if (__glRejectInBegin(gc, __glSetUrpError)) return;
  // Written as !(n > 0), the test also catches NaN. The differences are compared after narrowing
  // to float, so one too small for a float counts as zero.
  if (!(n > 0) || !(f > 0) || static_cast<float>(r - l) == 0.0f || static_cast<float>(t - b) == 0.0f ||
      static_cast<float>(f - n) == 0.0f)
    return __glSetUrpError(gc, GL_INVALID_VALUE);
  // With n = 1 and f = 3 the z row holds -2 and -3: z = -1 gives -1 with w = 1, and z = -3 gives 3
  // with w = 3, so the depths divide to -1 and 1.
  const double m[16] = {2 * n / (r - l),   0, 0, 0, 0, 2 * n / (t - b), 0, 0, (r + l) / (r - l), (t + b) / (t - b),
                        (f + n) / (n - f), -1, 0, 0, 2 * f * n / (n - f), 0};
  multiply(gc->urp, m);
}
