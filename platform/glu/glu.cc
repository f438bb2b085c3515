// The OpenGL utility library (glu32): the projection and viewing helpers,
// image scaling and mipmap building, and the quadrics a program draws,
// all through the runtime's gl* calls.
#include <windows.h>
#include <GL/gl.h>
#include <GL/glu.h>
#include <algorithm>
#include <cmath>
#include <new>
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
size_t rowBytes(GLint width, int size, GLenum rowLength, GLenum alignment) {
  GLint length = 0, align = 4;
  glGetIntegerv(rowLength, &length);
  glGetIntegerv(alignment, &align);
  const size_t bytes = static_cast<size_t>(length > 0 ? length : width) * size;
  return (bytes + align - 1) / align * align;
}

// Box filter: each output texel is the mean of the input texels its area
// covers (at least one), so it shrinks and grows alike.
void scale(int n, GLint wIn, GLint hIn, const GLubyte* in, size_t inRow, GLint wOut, GLint hOut, GLubyte* out,
           size_t outRow) {
  for (GLint y = 0; y < hOut; ++y) {
    const GLint y0 = y * hIn / hOut, y1 = std::max(y0 + 1, (y + 1) * hIn / hOut);
    for (GLint x = 0; x < wOut; ++x) {
      const GLint x0 = x * wIn / wOut, x1 = std::max(x0 + 1, (x + 1) * wIn / wOut);
      for (int c = 0; c < n; ++c) {
        unsigned sum = 0;
        for (GLint v = y0; v < y1; ++v)
          for (GLint u = x0; u < x1; ++u) sum += in[v * inRow + u * n + c];
        const unsigned count = static_cast<unsigned>((y1 - y0) * (x1 - x0));
        out[y * outRow + x * n + c] = static_cast<GLubyte>((sum + count / 2) / count);
      }
    }
  }
}

GLint floorPowerOfTwo(GLint v) {
  GLint p = 1;
  while (p * 2 <= v) p *= 2;
  return p;
}

// Draws as the quadric's style asks: lines and points through the polygon mode.
template <typename Draw>
void styled(const GLUquadric* q, Draw draw) {
  const bool mode = q->drawStyle != GLU_FILL;
  if (mode) {
    glPushAttrib(GL_POLYGON_BIT);
    glPolygonMode(GL_FRONT_AND_BACK, q->drawStyle == GLU_POINT ? GL_POINT : GL_LINE);
  }
  draw();
  if (mode) glPopAttrib();
}

// Quad strips between rings 0..rings at angles 0..slices: strip i joins
// rings i and i + 1, ring i + 1 first in each pair when upperFirst says so
// (which gives the facing). point(ring, angle) makes the vertex.
template <typename Point>
void grid(const GLUquadric* q, GLint rings, GLint slices, bool upperFirst, Point point) {
  styled(q, [&] {
    for (GLint i = 0; i < rings; ++i) {
      glBegin(GL_QUAD_STRIP);
      for (GLint j = 0; j <= slices; ++j)
        for (int k = 0; k < 2; ++k) point(upperFirst ? i + 1 - k : i + k, j);
      glEnd();
    }
  });
}

// One vertex of a quadric: its normal (outward, flipped for an inside
// orientation), texture coordinates when asked, position.
void vertex(const GLUquadric* q, double nx, double ny, double nz, double s, double t, double x, double y, double z) {
  if (q->normals != GLU_NONE) {
    const double sign = q->orientation == GLU_INSIDE ? -1.0 : 1.0;
    glNormal3d(sign * nx, sign * ny, sign * nz);
  }
  if (q->texture) glTexCoord2d(s, t);
  glVertex3d(x, y, z);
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

// Level 0 is the image scaled to the powers of two at or below its size
// (within the largest texture), each further level half the one before.
extern "C" GLint gluBuild2DMipmaps(GLenum target, GLint internalFormat, GLsizei width, GLsizei height, GLenum format,
                                   GLenum type, const void* data) {
  const int n = components(format);
  if (!n || type != GL_UNSIGNED_BYTE) return GLU_INVALID_ENUM;
  if (width < 1 || height < 1) return GLU_INVALID_VALUE;
  GLint largest = 1;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
  GLint w = std::min(floorPowerOfTwo(width), largest), h = std::min(floorPowerOfTwo(height), largest);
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
    glTexImage2D(target, i, internalFormat, w, h, 0, format, GL_UNSIGNED_BYTE, level.data());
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

// ---- Quadrics -----------------------------------------------------------------
// Around the z axis; s runs from the +y axis toward +x, t from the low end
// to the high one.

extern "C" GLUquadric* gluNewQuadric(void) { return new (std::nothrow) GLUquadric; }
extern "C" void gluDeleteQuadric(GLUquadric* q) { delete q; }
extern "C" void gluQuadricDrawStyle(GLUquadric* q, GLenum style) { q->drawStyle = style; }
extern "C" void gluQuadricNormals(GLUquadric* q, GLenum normals) { q->normals = normals; }
extern "C" void gluQuadricOrientation(GLUquadric* q, GLenum orientation) { q->orientation = orientation; }
extern "C" void gluQuadricTexture(GLUquadric* q, GLboolean texture) { q->texture = texture; }

extern "C" void gluCylinder(GLUquadric* q, GLdouble base, GLdouble top, GLdouble height, GLint slices, GLint stacks) {
  if (slices < 2 || stacks < 1) return;
  const double slope = height != 0 ? (base - top) / height : 0, nr = 1 / std::sqrt(1 + slope * slope),
               nz = slope * nr;
  // Outside: the lower ring first in each pair.
  grid(q, stacks, slices, q->orientation == GLU_INSIDE, [&](GLint stack, GLint j) {
    const double a = 2 * kPi * (j == slices ? 0 : j) / slices, sa = std::sin(a), ca = std::cos(a);
    const double t = static_cast<double>(stack) / stacks, r = base + (top - base) * t;
    vertex(q, sa * nr, ca * nr, nz, static_cast<double>(j) / slices, t, r * sa, r * ca, height * t);
  });
}

extern "C" void gluSphere(GLUquadric* q, GLdouble radius, GLint slices, GLint stacks) {
  if (slices < 2 || stacks < 1) return;
  // Stacks count down from +z; outside: the lower ring first in each pair.
  grid(q, stacks, slices, q->orientation != GLU_INSIDE, [&](GLint stack, GLint j) {
    const double a = 2 * kPi * (j == slices ? 0 : j) / slices, sa = std::sin(a), ca = std::cos(a);
    const double p = kPi * stack / stacks, sp = std::sin(p), cp = std::cos(p);
    vertex(q, sp * sa, sp * ca, cp, static_cast<double>(j) / slices, 1 - static_cast<double>(stack) / stacks,
           radius * sp * sa, radius * sp * ca, radius * cp);
  });
}

// In the z = 0 plane, facing +z; angles in degrees from +y toward +x.
extern "C" void gluPartialDisk(GLUquadric* q, GLdouble inner, GLdouble outer, GLint slices, GLint loops,
                               GLdouble start, GLdouble sweep) {
  if (slices < 2 || loops < 1 || outer <= 0) return;
  // Outside: the outer ring first in each pair.
  grid(q, loops, slices, q->orientation != GLU_INSIDE, [&](GLint loop, GLint j) {
    const double a = (start + sweep * j / slices) * kPi / 180, sa = std::sin(a), ca = std::cos(a);
    const double r = inner + (outer - inner) * loop / loops;
    vertex(q, 0, 0, 1, 0.5 + r * sa / (2 * outer), 0.5 + r * ca / (2 * outer), r * sa, r * ca, 0);
  });
}

extern "C" void gluDisk(GLUquadric* q, GLdouble inner, GLdouble outer, GLint slices, GLint loops) {
  gluPartialDisk(q, inner, outer, slices, loops, 0, 360);
}
