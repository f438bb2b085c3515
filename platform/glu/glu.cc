// The OpenGL utility library (glu32): the projection and viewing helpers,
// image scaling and mipmap building, and the quadrics a program draws,
// all through the runtime's gl* calls.
#include <windows.h>
#include <GL/gl.h>
#include <GL/glu.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <string>
#include <utility>
#include <vector>

struct GLUquadric {
  GLenum drawStyle = GLU_FILL;
  GLenum normals = GLU_SMOOTH;
  GLenum orientation = GLU_OUTSIDE;
  GLboolean texture = GL_FALSE;
};

namespace {
constexpr double kPi = 3.14159265358979323846;

int components(GLenum format) {
  switch (format) {
    case GL_RED: case GL_GREEN: case GL_BLUE: case GL_ALPHA: case GL_LUMINANCE: return 1;
    case GL_LUMINANCE_ALPHA: return 2;
    case GL_RGB: return 3;
    case GL_RGBA: return 4;
  }
  return 0;
}

// Bytes from one row of an image to the next under a pixel-store state.
uint64_t rowBytes(GLint width, int size, GLenum rowLength, GLenum alignment) {
  GLint length = 0, align = 4;
  glGetIntegerv(rowLength, &length);
  glGetIntegerv(alignment, &align);
  const uint64_t bytes = static_cast<uint64_t>(length > 0 ? length : width) * size;
  return (bytes + align - 1) / align * align;
}

// Box filter: each output texel is the mean of the input texels its area
// covers (at least one), so it shrinks and grows alike.
void scale(int n, GLint wIn, GLint hIn, const GLubyte* in, uint64_t inRow, GLint wOut, GLint hOut, GLubyte* out,
           uint64_t outRow) {
  // Positions and sums in 64 bits: the caller's sizes may be large.
  for (int64_t y = 0; y < hOut; ++y) {
    const int64_t y0 = y * hIn / hOut, y1 = std::max(y0 + 1, (y + 1) * hIn / hOut);
    for (int64_t x = 0; x < wOut; ++x) {
      const int64_t x0 = x * wIn / wOut, x1 = std::max(x0 + 1, (x + 1) * wIn / wOut);
      for (int c = 0; c < n; ++c) {
        uint64_t sum = 0;
        for (int64_t v = y0; v < y1; ++v)
          for (int64_t u = x0; u < x1; ++u) sum += in[v * inRow + u * n + c];
        const uint64_t count = static_cast<uint64_t>((y1 - y0) * (x1 - x0));
        out[y * outRow + x * n + c] = static_cast<GLubyte>((sum + count / 2) / count);
      }
    }
  }
}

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

extern "C" const GLubyte* gluErrorString(GLenum error) {
  const char* text = nullptr;
  switch (error) {
    case GL_NO_ERROR: text = "no error"; break;
    case GL_INVALID_ENUM: case GLU_INVALID_ENUM: text = "invalid enumerant"; break;
    case GL_INVALID_VALUE: case GLU_INVALID_VALUE: text = "invalid value"; break;
    case GL_INVALID_OPERATION: case GLU_INVALID_OPERATION: text = "invalid operation"; break;
    case GL_STACK_OVERFLOW: text = "stack overflow"; break;
    case GL_STACK_UNDERFLOW: text = "stack underflow"; break;
    case GL_OUT_OF_MEMORY: case GLU_OUT_OF_MEMORY: text = "out of memory"; break;
  }
  return reinterpret_cast<const GLubyte*>(text);
}

extern "C" const GLubyte* gluGetString(GLenum name) {
  const char* text = name == GLU_VERSION ? "1.1" : name == GLU_EXTENSIONS ? "" : nullptr;
  return reinterpret_cast<const GLubyte*>(text);
}

// Unsigned bytes only. The input rows follow the unpack state, the output
// rows the pack state, as for glReadPixels and glTexImage2D.
extern "C" GLint gluScaleImage(GLenum format, GLsizei wIn, GLsizei hIn, GLenum typeIn, const void* dataIn, GLsizei wOut,
                               GLsizei hOut, GLenum typeOut, GLvoid* dataOut) {
  const int n = components(format);
  if (!n || typeIn != GL_UNSIGNED_BYTE || typeOut != GL_UNSIGNED_BYTE) return GLU_INVALID_ENUM;
  if (wIn < 0 || hIn < 0 || wOut < 0 || hOut < 0) return GLU_INVALID_VALUE;
  if (!wIn || !hIn || !wOut || !hOut) return 0;
  scale(n, wIn, hIn, static_cast<const GLubyte*>(dataIn), rowBytes(wIn, n, GL_UNPACK_ROW_LENGTH, GL_UNPACK_ALIGNMENT),
        wOut, hOut, static_cast<GLubyte*>(dataOut), rowBytes(wOut, n, GL_PACK_ROW_LENGTH, GL_PACK_ALIGNMENT));
  return 0;
}

namespace {
// Level 0 is the image scaled to the powers of two nearest its size (within
// the largest texture), each further level half the one before;
// upload(level, width, height, texels) loads one.
template <typename Upload>
GLint buildMipmaps(GLsizei width, GLsizei height, GLenum format, GLenum type, const void* data, Upload upload) {
  const int n = components(format);
  if (!n || type != GL_UNSIGNED_BYTE) return GLU_INVALID_ENUM;
  if (width < 1 || height < 1) return GLU_INVALID_VALUE;
  GLint largest = 1;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
  GLint w = std::min(nearestPowerOfTwo(width), largest), h = std::min(nearestPowerOfTwo(height), largest);
  std::vector<GLubyte> level, next;
  try {
    level.resize(static_cast<size_t>(w) * h * n);
  } catch (const std::bad_alloc&) {
    return GLU_OUT_OF_MEMORY;
  }
  scale(n, width, height, static_cast<const GLubyte*>(data),
        rowBytes(width, n, GL_UNPACK_ROW_LENGTH, GL_UNPACK_ALIGNMENT), w, h, level.data(), static_cast<size_t>(w) * n);
  // The levels made here are packed rows; the caller's unpack state is put
  // back after (the client attribute stack of this driver keeps nothing).
  const GLenum store[4] = {GL_UNPACK_ALIGNMENT, GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS};
  GLint saved[4];
  for (int i = 0; i < 4; ++i) {
    glGetIntegerv(store[i], &saved[i]);
    glPixelStorei(store[i], i == 0 ? 1 : 0);
  }
  for (GLint i = 0;; ++i) {
    upload(i, w, h, level.data());
    if (w == 1 && h == 1) break;
    const GLint w2 = std::max(1, w / 2), h2 = std::max(1, h / 2);
    next.resize(static_cast<size_t>(w2) * h2 * n);
    scale(n, w, h, level.data(), static_cast<size_t>(w) * n, w2, h2, next.data(), static_cast<size_t>(w2) * n);
    level.swap(next);
    w = w2, h = h2;
  }
  for (int i = 0; i < 4; ++i) glPixelStorei(store[i], saved[i]);
  return 0;
}
}  // namespace

extern "C" GLint gluBuild2DMipmaps(GLenum target, GLint internalFormat, GLsizei width, GLsizei height, GLenum format,
                                   GLenum type, const void* data) {
  return buildMipmaps(width, height, format, type, data, [&](GLint level, GLint w, GLint h, const GLubyte* texels) {
    glTexImage2D(target, level, internalFormat, w, h, 0, format, GL_UNSIGNED_BYTE, texels);
  });
}

extern "C" GLint gluBuild1DMipmaps(GLenum target, GLint internalFormat, GLsizei width, GLenum format, GLenum type,
                                   const void* data) {
  return buildMipmaps(width, 1, format, type, data, [&](GLint level, GLint w, GLint, const GLubyte* texels) {
    glTexImage1D(target, level, internalFormat, w, 0, format, GL_UNSIGNED_BYTE, texels);
  });
}

// ---- Quadrics -----------------------------------------------------------------
// Around the z axis; s runs from the +y axis toward +x, t from the low end
// to the high one.

extern "C" GLUquadric* gluNewQuadric(void) { return new (std::nothrow) GLUquadric; }
extern "C" void gluDeleteQuadric(GLUquadric* q) { delete q; }
extern "C" void gluQuadricDrawStyle(GLUquadric* q, GLenum style) { q->drawStyle = style; }
extern "C" void gluQuadricNormals(GLUquadric* q, GLenum normals) { q->normals = normals; }
extern "C" void gluQuadricOrientation(GLUquadric* q, GLenum orientation) { q->orientation = orientation; }
extern "C" void gluQuadricTexture(GLUquadric* q, GLboolean texture) { q->texture = texture; }
// The quadrics here report no errors: there is nothing to call back.
extern "C" void gluQuadricCallback(GLUquadric*, GLenum, _GLUfuncptr) {}

extern "C" void gluCylinder(GLUquadric* q, GLdouble base, GLdouble top, GLdouble height, GLint slices, GLint stacks) {
  if (slices < 2 || stacks < 1) return;
  const double slope = height != 0 ? (base - top) / height : 0, nr = 1 / std::sqrt(1 + slope * slope),
               nz = slope * nr;
  const auto at = [&](double stack, double j) {
    const double a = 2 * kPi * (j == slices ? 0 : j) / slices, sa = std::sin(a), ca = std::cos(a);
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
  if (slices < 2 || stacks < 1) return;
  // Stacks count down from +z.
  const auto at = [&](double stack, double j) {
    const double a = 2 * kPi * (j == slices ? 0 : j) / slices, sa = std::sin(a), ca = std::cos(a);
    const double p = kPi * stack / stacks, sp = std::sin(p), cp = std::cos(p);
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
  if (slices < 2 || loops < 1 || outer <= 0) return;
  const auto at = [&](double loop, double j) {
    const double a = (start + sweep * j / slices) * kPi / 180, sa = std::sin(a), ca = std::cos(a);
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
  // Outside: the outer ring first in each pair.
  grid(q, loops, slices, q->orientation != GLU_INSIDE, at);
}

extern "C" void gluDisk(GLUquadric* q, GLdouble inner, GLdouble outer, GLint slices, GLint loops) {
  gluPartialDisk(q, inner, outer, slices, loops, 0, 360);
}
