// The OpenGL utility library (glu32): the projection and viewing helpers,
// image scaling and mipmap building, and the quadrics a program draws, all
// through the runtime's gl* calls. The polygon tessellator is in tess.cc,
// the NURBS renderer in nurbs.cc.
#include <windows.h>
#include <GL/gl.h>
#include <GL/glu.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string>
#include <utility>
#include <vector>

struct GLUquadric {
  GLenum drawStyle = GLU_FILL;
  GLenum normals = GLU_SMOOTH;
  GLenum orientation = GLU_OUTSIDE;
  GLboolean texture = GL_FALSE;
  void (*error)(GLenum) = nullptr;  // the GLU_ERROR callback
};

namespace {
constexpr double kPi = 3.14159265358979323846;

// The power of two nearest v, the larger one of a tie.
GLint nearestPowerOfTwo(GLint v) {
  GLint p = 1;
  while (p * 2 <= v) p *= 2;
  return 2 * int64_t{v} >= 3 * int64_t{p} ? 2 * p : p;
}

// One point of a quadric's surface: its outward normal, texture coordinates
// and position.
struct SurfacePoint {
  double n[3], s, t, p[3];
};

// The sine and cosine of angle(k) for the whole k 0..n, each computed once,
// for the rings and slices a quadric's grid visits again and again; any
// other k (the middle of a flat facet) as it is asked.
template <typename Angle>
class SinCosTable {
 public:
  SinCosTable(GLint n, Angle angle) : angle_(angle) {
    for (GLint k = 0; k <= n; ++k) {
      const double a = angle(static_cast<double>(k));
      sin_.push_back(std::sin(a)), cos_.push_back(std::cos(a));
    }
  }
  void of(double k, double& s, double& c) const {
    const double whole = std::floor(k);
    if (whole == k && k >= 0 && k < static_cast<double>(sin_.size())) {
      const size_t i = static_cast<size_t>(k);
      s = sin_[i], c = cos_[i];
      return;
    }
    const double a = angle_(k);
    s = std::sin(a), c = std::cos(a);
  }

 private:
  Angle angle_;
  std::vector<double> sin_, cos_;
};

// The point's vertex: its normal (flipped for an inside orientation) where
// the quadric gives one at each vertex, texture coordinates when asked.
void vertex(const GLUquadric* q, const SurfacePoint& v) {
  if (q->normals == GLU_SMOOTH) {
    const double sign = q->orientation == GLU_INSIDE ? -1.0 : 1.0;
    glNormal3d(sign * v.n[0], sign * v.n[1], sign * v.n[2]);
  }
  if (q->texture) glTexCoord2d(v.s, v.t);
  glVertex3d(v.p[0], v.p[1], v.p[2]);
}

// The facets between rings 0..rings at angles 0..slices: ring i + 1 first in
// each pair of ring i's strip when upperFirst says so (which gives the
// facing). at(ring, angle) is the surface point, fractions between them too.
// Smooth normals: a quad strip for each ring. Flat: separate quads, each
// with the one normal of its middle.
template <typename At>
void grid(const GLUquadric* q, GLint rings, GLint slices, bool upperFirst, At at) {
  for (GLint i = 0; i < rings; ++i) {
    const GLint a = upperFirst ? i + 1 : i, b = upperFirst ? i : i + 1;
    if (q->normals == GLU_FLAT) {
      const double sign = q->orientation == GLU_INSIDE ? -1.0 : 1.0;
      glBegin(GL_QUADS);
      for (GLint j = 0; j < slices; ++j) {
        const SurfacePoint middle = at(i + 0.5, j + 0.5);
        glNormal3d(sign * middle.n[0], sign * middle.n[1], sign * middle.n[2]);
        vertex(q, at(a, j)), vertex(q, at(b, j)), vertex(q, at(b, j + 1)), vertex(q, at(a, j + 1));
      }
      glEnd();
      continue;
    }
    glBegin(GL_QUAD_STRIP);
    for (GLint j = 0; j <= slices; ++j) vertex(q, at(a, j)), vertex(q, at(b, j));
    glEnd();
  }
}

// The quadric as its lines and points take it: they have no facets, so a
// flat quadric's normals are the surface's at each vertex too.
GLUquadric faceless(const GLUquadric* q) {
  GLUquadric smooth = *q;
  if (smooth.normals == GLU_FLAT) smooth.normals = GLU_SMOOTH;
  return smooth;
}

// A line strip through the surface points at(0) .. at(n), with the
// surface's normals and texture coordinates.
template <typename At>
void lineStrip(const GLUquadric* q, GLint n, At at) {
  const GLUquadric smooth = faceless(q);
  glBegin(GL_LINE_STRIP);
  for (GLint k = 0; k <= n; ++k) vertex(&smooth, at(k));
  glEnd();
}

// The wireframe (GLU_LINE) or the points (GLU_POINT) of the surface over
// rings 0..rings and angles 0..slices: every edge and every vertex once, as
// lines and points, which culling and the polygon mode leave alone. A
// closed surface's angle slices is its angle 0; ring i is one point where
// isPoint(i) says so (a pole, a disk's centre).
template <typename IsPoint, typename At>
void wire(const GLUquadric* q, GLint rings, GLint slices, bool closed, IsPoint isPoint, At at) {
  const GLint spokes = closed ? slices : slices + 1;
  if (q->drawStyle == GLU_POINT) {
    const GLUquadric smooth = faceless(q);
    glBegin(GL_POINTS);
    for (GLint i = 0; i <= rings; ++i)
      for (GLint j = 0; j < (isPoint(i) ? 1 : spokes); ++j) vertex(&smooth, at(i, j));
    glEnd();
    return;
  }
  for (GLint i = 0; i <= rings; ++i)
    if (!isPoint(i)) lineStrip(q, slices, [&](GLint j) { return at(i, j); });
  for (GLint j = 0; j < spokes; ++j) lineStrip(q, rings, [&](GLint i) { return at(i, j); });
}
}  // namespace

extern "C" void gluOrtho2D(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top) {
  glOrtho(left, right, bottom, top, -1.0, 1.0);
}

extern "C" void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar) {
  const double half = fovy * kPi / 360.0, sine = std::sin(half), depth = zFar - zNear;
  if (depth == 0 || sine == 0 || aspect == 0) return;
  const double f = std::cos(half) / sine;
  const GLdouble m[16] = {f / aspect, 0, 0, 0, 0, f, 0, 0, 0, 0, -(zFar + zNear) / depth, -1,
                          0, 0, -2 * zNear * zFar / depth, 0};
  glMultMatrixd(m);
}

extern "C" void gluLookAt(GLdouble ex, GLdouble ey, GLdouble ez, GLdouble cx, GLdouble cy, GLdouble cz, GLdouble ux,
                          GLdouble uy, GLdouble uz) {
  double f[3] = {cx - ex, cy - ey, cz - ez};
  auto normalize = [](double* v) {
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l != 0) v[0] /= l, v[1] /= l, v[2] /= l;
  };
  normalize(f);
  double s[3] = {f[1] * uz - f[2] * uy, f[2] * ux - f[0] * uz, f[0] * uy - f[1] * ux};
  normalize(s);
  const double u[3] = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2], s[0] * f[1] - s[1] * f[0]};
  const GLdouble m[16] = {s[0], u[0], -f[0], 0, s[1], u[1], -f[1], 0, s[2], u[2], -f[2], 0, 0, 0, 0, 1};
  glMultMatrixd(m);
  glTranslated(-ex, -ey, -ez);
}

namespace {
// out = a * b, column-major as gl matrices are.
void multiply(const double* a, const double* b, double* out) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += a[k * 4 + r] * b[c * 4 + k];
      out[c * 4 + r] = s;
    }
}

void transform(const double* m, const double in[4], double out[4]) {
  for (int r = 0; r < 4; ++r) out[r] = m[r] * in[0] + m[4 + r] * in[1] + m[8 + r] * in[2] + m[12 + r] * in[3];
}

// Gauss-Jordan with partial pivoting; false for a singular matrix.
bool invert(const double* m, double* out) {
  double a[4][8];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) a[r][c] = m[c * 4 + r], a[r][c + 4] = r == c;
  for (int c = 0; c < 4; ++c) {
    int pivot = c;
    for (int r = c + 1; r < 4; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
    if (a[pivot][c] == 0) return false;
    std::swap(a[c], a[pivot]);
    const double d = a[c][c];
    for (double& v : a[c]) v /= d;
    for (int r = 0; r < 4; ++r)
      if (r != c) {
        const double f = a[r][c];
        for (int k = 0; k < 8; ++k) a[r][k] -= f * a[c][k];
      }
  }
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out[c * 4 + r] = a[r][c + 4];
  return true;
}
}  // namespace

extern "C" GLint gluProject(GLdouble x, GLdouble y, GLdouble z, const GLdouble model[16], const GLdouble proj[16],
                            const GLint viewport[4], GLdouble* wx, GLdouble* wy, GLdouble* wz) {
  double pm[16], clip[4];
  const double in[4] = {x, y, z, 1};
  multiply(proj, model, pm);
  transform(pm, in, clip);
  if (clip[3] == 0) return GL_FALSE;
  *wx = viewport[0] + viewport[2] * (clip[0] / clip[3] + 1) / 2;
  *wy = viewport[1] + viewport[3] * (clip[1] / clip[3] + 1) / 2;
  *wz = (clip[2] / clip[3] + 1) / 2;
  return GL_TRUE;
}

extern "C" GLint gluUnProject(GLdouble wx, GLdouble wy, GLdouble wz, const GLdouble model[16], const GLdouble proj[16],
                              const GLint viewport[4], GLdouble* x, GLdouble* y, GLdouble* z) {
  double pm[16], inverse[16], obj[4];
  multiply(proj, model, pm);
  if (!invert(pm, inverse) || viewport[2] == 0 || viewport[3] == 0) return GL_FALSE;
  const double ndc[4] = {2 * (wx - viewport[0]) / viewport[2] - 1, 2 * (wy - viewport[1]) / viewport[3] - 1,
                         2 * wz - 1, 1};
  transform(inverse, ndc, obj);
  if (obj[3] == 0) return GL_FALSE;
  *x = obj[0] / obj[3], *y = obj[1] / obj[3], *z = obj[2] / obj[3];
  return GL_TRUE;
}

// The projection that fills the viewport with the dx by dy box around
// (x, y), for selection.
extern "C" void gluPickMatrix(GLdouble x, GLdouble y, GLdouble dx, GLdouble dy, GLint viewport[4]) {
  if (dx <= 0 || dy <= 0) return;
  glTranslated((viewport[2] - 2 * (x - viewport[0])) / dx, (viewport[3] - 2 * (y - viewport[1])) / dy, 0);
  glScaled(viewport[2] / dx, viewport[3] / dy, 1);
}

extern "C" GLboolean gluCheckExtension(const GLubyte* name, const GLubyte* list) {
  if (!name || !list) return GL_FALSE;
  const std::string n(reinterpret_cast<const char*>(name)), l(reinterpret_cast<const char*>(list));
  for (size_t at = l.find(n); at != std::string::npos; at = l.find(n, at + 1))
    if ((at == 0 || l[at - 1] == ' ') && (at + n.size() == l.size() || l[at + n.size()] == ' ')) return GL_TRUE;
  return GL_FALSE;
}

namespace {
// The NURBS renderer's errors, GLU_NURBS_ERROR1 onwards.
constexpr const char* kNurbsErrors[] = {
    "spline order not supported",
    "too few knots for the order",
    "the knots leave an empty parameter range",
    "knots decrease",
    "a knot repeats more often than the order",
    "gluBeginCurve while a curve is open",
    "gluEndCurve without gluBeginCurve",
    "missing or extra vertex data",
    "piecewise linear curve outside a trim",
    "missing or extra domain data",
    "missing or extra domain data",
    "gluEndSurface while a trim is open",
    "gluEndSurface without gluBeginSurface",
    "trim curve of a type trims do not take",
    "gluBeginTrim outside a surface",
    "gluBeginTrim while a trim is open",
    "gluEndTrim without gluBeginTrim",
    "trim without a curve",
    "gluPwlCurve outside a trim",
    "piecewise linear trim curve given twice",
    "piecewise linear and NURBS trim curves mixed",
    "trim data of a type trims do not take",
    "NURBS curve given twice",
    "NURBS and piecewise linear trim curves mixed",
    "NURBS surface given twice",
    "invalid property",
    "gluBeginSurface while a surface is open",
    "trim curves cross or run the wrong way",
    "trim curves cross",
    "unused",
    "trim curves do not join",
    "knot error",
    "negative point count",
    "negative stride",
    "unknown map type",
    "no control points",
    "piecewise linear trim curve repeats a point",
};
static_assert(std::size(kNurbsErrors) == GLU_NURBS_ERROR37 - GLU_NURBS_ERROR1 + 1);
}  // namespace

extern "C" const GLubyte* gluErrorString(GLenum error) {
  if (error >= GLU_NURBS_ERROR1 && error <= GLU_NURBS_ERROR37)
    return reinterpret_cast<const GLubyte*>(kNurbsErrors[error - GLU_NURBS_ERROR1]);
  const char* text = nullptr;
  switch (error) {
    case GL_NO_ERROR: text = "no error"; break;
    case GL_INVALID_ENUM: case GLU_INVALID_ENUM: text = "invalid enumerant"; break;
    case GL_INVALID_VALUE: case GLU_INVALID_VALUE: text = "invalid value"; break;
    case GL_INVALID_OPERATION: case GLU_INVALID_OPERATION: text = "invalid operation"; break;
    case GL_STACK_OVERFLOW: text = "stack overflow"; break;
    case GL_STACK_UNDERFLOW: text = "stack underflow"; break;
    case GL_OUT_OF_MEMORY: case GLU_OUT_OF_MEMORY: text = "out of memory"; break;
    case GLU_TESS_MISSING_BEGIN_POLYGON: text = "polygon call outside gluTessBeginPolygon"; break;
    case GLU_TESS_MISSING_BEGIN_CONTOUR: text = "contour call outside gluTessBeginContour"; break;
    case GLU_TESS_MISSING_END_POLYGON: text = "gluTessEndPolygon missing"; break;
    case GLU_TESS_MISSING_END_CONTOUR: text = "gluTessEndContour missing"; break;
    case GLU_TESS_COORD_TOO_LARGE: text = "tessellation coordinate too large"; break;
    case GLU_TESS_NEED_COMBINE_CALLBACK: text = "tessellation needs a combine callback"; break;
    case GLU_TESS_ERROR7: case GLU_TESS_ERROR8: text = "tessellation error"; break;
  }
  return reinterpret_cast<const GLubyte*>(text);
}

extern "C" const GLubyte* gluGetString(GLenum name) {
  const char* text = name == GLU_VERSION ? "1.2" : name == GLU_EXTENSIONS ? "" : nullptr;
  return reinterpret_cast<const GLubyte*>(text);
}

namespace {
// ---- Pixel images ---------------------------------------------------------------
// The utility library's images are read and written as glDrawPixels and
// glReadPixels would: every OpenGL 1.1 format and type under the pixel-store
// modes. Values go through doubles: a scaled image's texels are the box
// filter's area-weighted means.

// An element type: its bytes (0 for GL_BITMAP, whose elements are bits),
// whether it is signed, and 2^bits - 1 for the integers.
struct ElementType {
  GLenum type;
  int bytes;
  bool isSigned;
  double max;
};
constexpr ElementType kElementTypes[] = {
    {GL_UNSIGNED_BYTE, 1, false, 255.0},         {GL_BYTE, 1, true, 255.0},
    {GL_UNSIGNED_SHORT, 2, false, 65535.0},      {GL_SHORT, 2, true, 65535.0},
    {GL_UNSIGNED_INT, 4, false, 4294967295.0},   {GL_INT, 4, true, 4294967295.0},
    {GL_FLOAT, 4, true, 0},                      {GL_BITMAP, 0, false, 1.0},
};

const ElementType* elementType(GLenum type) {
  for (const ElementType& t : kElementTypes)
    if (t.type == type) return &t;
  return nullptr;
}

bool isIndex(GLenum format) { return format == GL_COLOR_INDEX || format == GL_STENCIL_INDEX; }

int components(GLenum format) {
  switch (format) {
    case GL_COLOR_INDEX: case GL_STENCIL_INDEX: case GL_DEPTH_COMPONENT:
    case GL_RED: case GL_GREEN: case GL_BLUE: case GL_ALPHA: case GL_LUMINANCE: return 1;
    case GL_LUMINANCE_ALPHA: return 2;
    case GL_RGB: case GL_BGR_EXT: return 3;
    case GL_RGBA: case GL_BGRA_EXT: return 4;  // the runtime's BGRA extension: the components scale alike
  }
  return 0;
}

// A format and type an image may have: bitmaps hold indices only.
bool legal(GLenum format, GLenum type) {
  return components(format) && elementType(type) && (type != GL_BITMAP || isIndex(format));
}

// The pixel-store modes, in the order of the names below; kTight is the
// layout of the images made here.
enum { kSwapBytes, kLsbFirst, kRowLength, kSkipRows, kSkipPixels, kAlignment, kStoreModes };
using PixelStore = std::array<GLint, kStoreModes>;
constexpr PixelStore kTight = {0, 0, 0, 0, 0, 1};
constexpr GLenum kUnpackModes[kStoreModes] = {GL_UNPACK_SWAP_BYTES, GL_UNPACK_LSB_FIRST, GL_UNPACK_ROW_LENGTH,
                                              GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS, GL_UNPACK_ALIGNMENT};
constexpr GLenum kPackModes[kStoreModes] = {GL_PACK_SWAP_BYTES, GL_PACK_LSB_FIRST, GL_PACK_ROW_LENGTH,
                                            GL_PACK_SKIP_ROWS, GL_PACK_SKIP_PIXELS, GL_PACK_ALIGNMENT};

PixelStore currentStore(const GLenum (&names)[kStoreModes]) {
  PixelStore s;
  for (int i = 0; i < kStoreModes; ++i) glGetIntegerv(names[i], &s[i]);
  return s;
}

// Where the pixels of a width x height image lie: bytes from one row to the
// next, bytes to the first row's first pixel, and for a bitmap the bits
// into each row before it.
struct Layout {
  const ElementType* type;
  int n;
  bool index, swap, lsbFirst;
  GLint width, height;
  uint64_t row, first, bit;
};

Layout place(GLenum format, GLenum type, GLint width, GLint height, const PixelStore& s) {
  Layout l{elementType(type), components(format), isIndex(format), s[kSwapBytes] != 0, s[kLsbFirst] != 0,
           width, height, 0, 0, 0};
  const uint64_t length = s[kRowLength] > 0 ? s[kRowLength] : width, align = std::max(1, s[kAlignment]);
  const uint64_t pixel = static_cast<uint64_t>(l.n) * l.type->bytes, skip = std::max(0, s[kSkipPixels]);
  l.row = ((pixel ? length * pixel : (length + 7) / 8) + align - 1) / align * align;
  l.first = std::max(0, s[kSkipRows]) * l.row + skip * pixel;
  l.bit = pixel ? 0 : skip;
  return l;
}

template <typename T>
double load(const GLubyte* b) {
  T v;
  std::memcpy(&v, b, sizeof v);
  return v;
}

template <typename T>
void keep(GLubyte* b, double v) {
  const T t = static_cast<T>(v);
  std::memcpy(b, &t, sizeof t);
}

// One element, its bytes swapped when the store says so.
double element(const Layout& l, const GLubyte* p) {
  GLubyte b[4];
  const int size = l.type->bytes;
  for (int i = 0; i < size; ++i) b[i] = p[l.swap ? size - 1 - i : i];
  switch (l.type->type) {
    case GL_BYTE: return static_cast<GLbyte>(b[0]);
    case GL_UNSIGNED_SHORT: return load<GLushort>(b);
    case GL_SHORT: return load<GLshort>(b);
    case GL_UNSIGNED_INT: return load<GLuint>(b);
    case GL_INT: return load<GLint>(b);
    case GL_FLOAT: return load<GLfloat>(b);
  }
  return b[0];
}

// v, already a value of the layout's type, into one element.
void putElement(const Layout& l, GLubyte* p, double v) {
  GLubyte b[4];
  switch (l.type->type) {
    case GL_BYTE: keep<GLbyte>(b, v); break;
    case GL_UNSIGNED_SHORT: keep<GLushort>(b, v); break;
    case GL_SHORT: keep<GLshort>(b, v); break;
    case GL_UNSIGNED_INT: keep<GLuint>(b, v); break;
    case GL_INT: keep<GLint>(b, v); break;
    case GL_FLOAT: keep<GLfloat>(b, v); break;
    default: keep<GLubyte>(b, v); break;
  }
  const int size = l.type->bytes;
  for (int i = 0; i < size; ++i) p[l.swap ? size - 1 - i : i] = b[i];
}

// A component or depth of a type as a fraction: 0..1 for the unsigned
// types, -1..1 for the signed ones, as the pixel transfer takes them; and
// back, clamped.
double toFraction(const ElementType& t, double v) {
  return t.type == GL_FLOAT ? v : t.isSigned ? (2 * v + 1) / t.max : v / t.max;
}
double fromFraction(const ElementType& t, double f) {
  if (t.type == GL_FLOAT) return f;
  return t.isSigned ? (t.max * std::clamp(f, -1.0, 1.0) - 1) / 2 : t.max * std::clamp(f, 0.0, 1.0);
}

// A value read as `from` as a value of `to` (where the types are one, its
// value). Indices keep their integer part, masked to the bits of another
// type as glReadPixels masks them; components and depths keep their
// fraction and round to the nearest integer of the type.
double convert(double v, const ElementType& from, const ElementType& to, bool index) {
  if (v != v) v = 0;  // NaN
  if (to.type == GL_FLOAT && (index || from.type == GL_FLOAT)) return v;
  const double high = to.isSigned ? (to.max - 1) / 2 : to.max, low = to.isSigned ? -high - 1 : 0.0;
  if (index) {
    v = std::floor(std::clamp(v, -0x1p62, 0x1p62));
    if (from.type == to.type) return std::clamp(v, low, high);
    return static_cast<double>(static_cast<uint64_t>(static_cast<int64_t>(v)) & static_cast<uint64_t>(high));
  }
  if (from.type != to.type) v = fromFraction(to, toFraction(from, v));
  return to.type == GL_FLOAT ? v : std::clamp(std::floor(v + 0.5), low, high);
}

// Row y's elements, width * n of them.
void readRow(const Layout& l, const void* data, int64_t y, double* out) {
  const GLubyte* row = static_cast<const GLubyte*>(data) + l.first + y * l.row;
  if (!l.type->bytes) {
    for (int64_t x = 0; x < l.width; ++x) {
      const uint64_t bit = l.bit + x;
      out[x] = row[bit / 8] >> (l.lsbFirst ? bit % 8 : 7 - bit % 8) & 1;
    }
    return;
  }
  const int64_t count = int64_t{l.width} * l.n;
  for (int64_t i = 0; i < count; ++i) out[i] = element(l, row + i * l.type->bytes);
}

// Row y from width * n values of type `from`; a bitmap's other bits stay.
void writeRow(const Layout& l, void* data, int64_t y, const double* in, const ElementType& from) {
  GLubyte* row = static_cast<GLubyte*>(data) + l.first + y * l.row;
  const int64_t count = int64_t{l.width} * l.n;
  for (int64_t i = 0; i < count; ++i) {
    const double v = convert(in[i], from, *l.type, l.index);
    if (l.type->bytes) {
      putElement(l, row + i * l.type->bytes, v);
      continue;
    }
    const uint64_t bit = l.bit + i;
    const GLubyte mask = static_cast<GLubyte>(1u << (l.lsbFirst ? bit % 8 : 7 - bit % 8));
    row[bit / 8] = static_cast<GLubyte>(v != 0 ? row[bit / 8] | mask : row[bit / 8] & ~mask);
  }
}

// The box filter along one axis scaled from `in` texels to `out`: output i
// covers [i * in / out, (i + 1) * in / out) of the input, and each input
// texel in that span counts by the share of it that it covers.
// taps[first[i] .. first[i + 1]) serve output i.
struct Tap {
  int64_t at;
  double weight;
};
void footprints(GLint in, GLint out, std::vector<Tap>& taps, std::vector<size_t>& first) {
  first.assign(1, 0);
  for (int64_t i = 0; i < out; ++i) {
    const double lo = static_cast<double>(i * in) / out, hi = static_cast<double>((i + 1) * in) / out;
    for (int64_t u = static_cast<int64_t>(lo); u < hi && u < in; ++u) {
      const double share = std::min(hi, u + 1.0) - std::max(lo, static_cast<double>(u));
      if (share > 0) taps.push_back({u, share / (hi - lo)});
    }
    first.push_back(taps.size());
  }
}

// Scales the image `from` places in `in` to the one `to` places in `out`,
// one output row at a time from the input rows under it.
GLint scaleImage(const Layout& from, const void* in, const Layout& to, void* out) {
  const int n = from.n;
  // Sizes are positive here; an axis has at most in + out taps.
  const uint64_t inCount = static_cast<uint64_t>(from.width) * n, outCount = static_cast<uint64_t>(to.width) * n,
                 taps = static_cast<uint64_t>(from.width) + to.width + from.height + to.height;
  std::vector<Tap> xTaps, yTaps;
  std::vector<size_t> xFirst, yFirst;
  std::vector<double> row, sum;
  if (std::max(inCount, outCount) > row.max_size() || taps > xTaps.max_size()) return GLU_OUT_OF_MEMORY;
  try {
    footprints(from.width, to.width, xTaps, xFirst);
    footprints(from.height, to.height, yTaps, yFirst);
    row.resize(inCount), sum.resize(outCount);
  } catch (const std::bad_alloc&) {
    return GLU_OUT_OF_MEMORY;
  }
  for (int64_t y = 0; y < to.height; ++y) {
    std::fill(sum.begin(), sum.end(), 0.0);
    for (size_t k = yFirst[y]; k < yFirst[y + 1]; ++k) {
      readRow(from, in, yTaps[k].at, row.data());
      for (int64_t x = 0; x < to.width; ++x)
        for (size_t t = xFirst[x]; t < xFirst[x + 1]; ++t) {
          const double w = yTaps[k].weight * xTaps[t].weight;
          for (int c = 0; c < n; ++c) sum[x * n + c] += w * row[xTaps[t].at * n + c];
        }
    }
    writeRow(to, out, y, sum.data(), *from.type);
  }
  return 0;
}

void setStore(const GLenum (&names)[kStoreModes], const PixelStore& s) {
  for (int i = 0; i < kStoreModes; ++i) glPixelStorei(names[i], s[i]);
}
}  // namespace

// The input is read under the unpack modes, the output written under the
// pack modes.
extern "C" GLint gluScaleImage(GLenum format, GLsizei wIn, GLsizei hIn, GLenum typeIn, const void* dataIn, GLsizei wOut,
                               GLsizei hOut, GLenum typeOut, GLvoid* dataOut) {
  if (!legal(format, typeIn) || !legal(format, typeOut)) return GLU_INVALID_ENUM;
  if (wIn < 0 || hIn < 0 || wOut < 0 || hOut < 0) return GLU_INVALID_VALUE;
  if (!wIn || !hIn || !wOut || !hOut) return 0;
  return scaleImage(place(format, typeIn, wIn, hIn, currentStore(kUnpackModes)), dataIn,
                    place(format, typeOut, wOut, hOut, currentStore(kPackModes)), dataOut);
}

namespace {
// Room for an image of a tight layout; false when there is none.
bool holdImage(std::vector<GLubyte>& image, const Layout& l) {
  const uint64_t bytes = l.row * static_cast<uint64_t>(l.height);
  if (bytes > image.max_size()) return false;
  try {
    image.resize(static_cast<size_t>(bytes));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Level 0 is the image scaled to the powers of two nearest its size (within
// the largest texture), each further level half the one before, all of the
// image's type (a bitmap's indices as unsigned bytes);
// upload(level, width, height, type, texels) loads one.
template <typename Upload>
GLint buildMipmaps(GLsizei width, GLsizei height, GLenum format, GLenum type, const void* data, Upload upload) {
  // The formats of a texture image.
  if (!legal(format, type) || format == GL_STENCIL_INDEX || format == GL_DEPTH_COMPONENT) return GLU_INVALID_ENUM;
  if (width < 1 || height < 1) return GLU_INVALID_VALUE;
  GLint largest = 1;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
  const GLenum levelType = type == GL_BITMAP ? GL_UNSIGNED_BYTE : type;
  Layout from = place(format, type, width, height, currentStore(kUnpackModes));
  Layout to = place(format, levelType, std::min(nearestPowerOfTwo(width), largest),
                    std::min(nearestPowerOfTwo(height), largest), kTight);
  std::vector<GLubyte> level, next;
  if (!holdImage(level, to)) return GLU_OUT_OF_MEMORY;
  if (const GLint error = scaleImage(from, data, to, level.data())) return error;
  // The levels made here are tight; the caller's unpack state is put back
  // after (the client attribute stack of this driver keeps nothing).
  const PixelStore saved = currentStore(kUnpackModes);
  setStore(kUnpackModes, kTight);
  GLint error = 0;
  for (GLint i = 0;; ++i) {
    upload(i, to.width, to.height, levelType, level.data());
    if (to.width == 1 && to.height == 1) break;
    from = to;
    to = place(format, levelType, std::max(1, from.width / 2), std::max(1, from.height / 2), kTight);
    if (!holdImage(next, to)) {
      error = GLU_OUT_OF_MEMORY;
      break;
    }
    if ((error = scaleImage(from, level.data(), to, next.data()))) break;
    level.swap(next);
  }
  setStore(kUnpackModes, saved);
  return error;
}
}  // namespace

extern "C" GLint gluBuild2DMipmaps(GLenum target, GLint internalFormat, GLsizei width, GLsizei height, GLenum format,
                                   GLenum type, const void* data) {
  return buildMipmaps(width, height, format, type, data,
                      [&](GLint level, GLint w, GLint h, GLenum levelType, const GLubyte* texels) {
                        glTexImage2D(target, level, internalFormat, w, h, 0, format, levelType, texels);
                      });
}

extern "C" GLint gluBuild1DMipmaps(GLenum target, GLint internalFormat, GLsizei width, GLenum format, GLenum type,
                                   const void* data) {
  return buildMipmaps(width, 1, format, type, data,
                      [&](GLint level, GLint w, GLint, GLenum levelType, const GLubyte* texels) {
                        glTexImage1D(target, level, internalFormat, w, 0, format, levelType, texels);
                      });
}

// ---- Quadrics -----------------------------------------------------------------
// Around the z axis; s runs from the +y axis toward +x, t from the low end
// to the high one.

extern "C" GLUquadric* gluNewQuadric(void) { return new (std::nothrow) GLUquadric; }
extern "C" void gluDeleteQuadric(GLUquadric* q) { delete q; }
namespace {
// Tells the quadric's GLU_ERROR callback, if it has one, of an error.
void quadricError(const GLUquadric* q, GLenum error) {
  if (q->error) q->error(error);
}

// Sets one of the quadric's modes to value where it is one of the values
// the mode takes.
void setMode(GLUquadric* q, GLenum& mode, GLenum value, std::initializer_list<GLenum> values) {
  if (std::find(values.begin(), values.end(), value) == values.end()) {
    quadricError(q, GLU_INVALID_ENUM);
    return;
  }
  mode = value;
}
}  // namespace

extern "C" void gluQuadricDrawStyle(GLUquadric* q, GLenum style) {
  setMode(q, q->drawStyle, style, {GLU_FILL, GLU_LINE, GLU_POINT, GLU_SILHOUETTE});
}
extern "C" void gluQuadricNormals(GLUquadric* q, GLenum normals) {
  setMode(q, q->normals, normals, {GLU_NONE, GLU_FLAT, GLU_SMOOTH});
}
extern "C" void gluQuadricOrientation(GLUquadric* q, GLenum orientation) {
  setMode(q, q->orientation, orientation, {GLU_OUTSIDE, GLU_INSIDE});
}
extern "C" void gluQuadricTexture(GLUquadric* q, GLboolean texture) { q->texture = texture; }
// GLU_ERROR is the one callback a quadric has; a null function removes it.
extern "C" void gluQuadricCallback(GLUquadric* q, GLenum which, _GLUfuncptr fn) {
  if (which != GLU_ERROR) {
    quadricError(q, GLU_INVALID_ENUM);
    return;
  }
  q->error = reinterpret_cast<void (*)(GLenum)>(fn);
}

extern "C" void gluCylinder(GLUquadric* q, GLdouble base, GLdouble top, GLdouble height, GLint slices, GLint stacks) {
  if (base < 0 || top < 0 || height < 0 || slices < 2 || stacks < 1) {
    quadricError(q, GLU_INVALID_VALUE);
    return;
  }
  const double slope = height != 0 ? (base - top) / height : 0, nr = 1 / std::sqrt(1 + slope * slope),
               nz = slope * nr;
  const SinCosTable around(slices, [&](double j) { return 2 * kPi * (j == slices ? 0 : j) / slices; });
  const auto at = [&](double stack, double j) {
    double sa, ca;
    around.of(j, sa, ca);
    const double t = stack / stacks, r = base + (top - base) * t;
    return SurfacePoint{{sa * nr, ca * nr, nz}, j / slices, t, {r * sa, r * ca, height * t}};
  };
  if (q->drawStyle == GLU_SILHOUETTE) {
    // The facets of one slice lie in one plane: its lines along the wall
    // and the two end rings.
    for (GLint j = 0; j < slices; ++j) lineStrip(q, stacks, [&](GLint i) { return at(i, j); });
    for (const GLint stack : {0, stacks}) lineStrip(q, slices, [&](GLint j) { return at(stack, j); });
    return;
  }
  if (q->drawStyle != GLU_FILL) {
    // A cone's apex is a point.
    const auto apex = [&](GLint stack) { return (stack == 0 ? base : stack == stacks ? top : 1) == 0; };
    return wire(q, stacks, slices, true, apex, at);
  }
  // Outside: the lower ring first in each pair.
  grid(q, stacks, slices, q->orientation == GLU_INSIDE, at);
}

extern "C" void gluSphere(GLUquadric* q, GLdouble radius, GLint slices, GLint stacks) {
  if (radius < 0 || slices < 2 || stacks < 1) {
    quadricError(q, GLU_INVALID_VALUE);
    return;
  }
  // Stacks count down from +z.
  const SinCosTable around(slices, [&](double j) { return 2 * kPi * (j == slices ? 0 : j) / slices; });
  const SinCosTable down(stacks, [&](double stack) { return kPi * stack / stacks; });
  const auto at = [&](double stack, double j) {
    double sa, ca, sp, cp;
    around.of(j, sa, ca), down.of(stack, sp, cp);
    return SurfacePoint{{sp * sa, sp * ca, cp}, j / slices, 1 - stack / stacks,
                        {radius * sp * sa, radius * sp * ca, radius * cp}};
  };
  // No two facets share a plane: a silhouette is every line. The poles are
  // points.
  if (q->drawStyle != GLU_FILL)
    return wire(q, stacks, slices, true, [&](GLint stack) { return stack == 0 || stack == stacks; }, at);
  // Outside: the lower ring first in each pair.
  grid(q, stacks, slices, q->orientation != GLU_INSIDE, at);
}

// In the z = 0 plane, facing +z; angles in degrees from +y toward +x.
extern "C" void gluPartialDisk(GLUquadric* q, GLdouble inner, GLdouble outer, GLint slices, GLint loops,
                               GLdouble start, GLdouble sweep) {
  if (inner < 0 || inner > outer || slices < 2 || loops < 1) {
    quadricError(q, GLU_INVALID_VALUE);
    return;
  }
  if (outer == 0) return;
  sweep = std::clamp(sweep, -360.0, 360.0);
  const SinCosTable around(slices, [&](double j) { return (start + sweep * j / slices) * kPi / 180; });
  const auto at = [&](double loop, double j) {
    double sa, ca;
    around.of(j, sa, ca);
    const double r = inner + (outer - inner) * loop / loops;
    return SurfacePoint{{0, 0, 1}, 0.5 + r * sa / (2 * outer), 0.5 + r * ca / (2 * outer), {r * sa, r * ca, 0}};
  };
  if (q->drawStyle == GLU_SILHOUETTE) {
    // Every facet lies in the plane: the rim alone, the outer and inner
    // arcs and the two straight edges of a part of a disk.
    const auto ring = [&](GLint loop) { lineStrip(q, slices, [&](GLint j) { return at(loop, j); }); };
    const auto radius = [&](GLint j) { lineStrip(q, loops, [&](GLint loop) { return at(loop, j); }); };
    ring(loops);
    if (inner > 0) ring(0);
    if (std::fabs(sweep) < 360) radius(0), radius(slices);
    return;
  }
  if (q->drawStyle != GLU_FILL)
    return wire(q, loops, slices, std::fabs(sweep) >= 360, [&](GLint loop) { return loop == 0 && inner == 0; }, at);
  // Outside: the outer ring first in each pair, the inner one where the
  // angle runs the other way.
  grid(q, loops, slices, (q->orientation != GLU_INSIDE) != (sweep < 0), at);
}

extern "C" void gluDisk(GLUquadric* q, GLdouble inner, GLdouble outer, GLint slices, GLint loops) {
  gluPartialDisk(q, inner, outer, slices, loops, 0, 360);
}
