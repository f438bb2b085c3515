// The toolkit's shapes, solid (facing out, with outward normals) or wire
// (the same edges as lines, with the same normals). Curved surfaces are a
// grid of points over two parameters u and v whose derivatives' cross
// product, du x dv, points out; polyhedra are faces turned to face away from
// the centre. The teapot is a shape of this toolkit's own: a body and lid
// turned about y from one profile, a spout and a handle swept along curves;
// each part's vertices carry texture coordinates, its u and v from 0 to 1.
#include <windows.h>
#include <GL/glut.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {
constexpr double kPi = 3.14159265358979323846;

struct V3 {
  double x, y, z;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(double s, V3 a) { return {s * a.x, s * a.y, s * a.z}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V3 unit(V3 a) {
  const double l = std::sqrt(dot(a, a));
  return l > 0 ? (1.0 / l) * a : a;
}

struct Vertex {
  V3 p, n;
  bool textured = false;
  double s = 0, t = 0;
};

void emit(const Vertex& v) {
  if (v.textured) glTexCoord2d(v.s, v.t);
  glNormal3d(v.n.x, v.n.y, v.n.z);
  glVertex3d(v.p.x, v.p.y, v.p.z);
}

// The grid of at(i, j), i over 0..nu and j over 0..nv: quad strips along v,
// or the lines of constant u and of constant v.
template <typename At>
void grid(bool solid, int nu, int nv, At at) {
  if (nu < 1 || nv < 1) return;
  if (solid) {
    for (int i = 0; i < nu; ++i) {
      glBegin(GL_QUAD_STRIP);
      for (int j = 0; j <= nv; ++j) {
        emit(at(i, j));
        emit(at(i + 1, j));
      }
      glEnd();
    }
    return;
  }
  for (int i = 0; i <= nu; ++i) {
    glBegin(GL_LINE_STRIP);
    for (int j = 0; j <= nv; ++j) emit(at(i, j));
    glEnd();
  }
  for (int j = 0; j <= nv; ++j) {
    glBegin(GL_LINE_STRIP);
    for (int i = 0; i <= nu; ++i) emit(at(i, j));
    glEnd();
  }
}

double angle(int i, int n) { return 2.0 * kPi * i / n; }

// A flat face of a convex solid centred at the origin, its corners in turn
// either way round; it is turned to face out.
void face(bool solid, std::vector<V3> corners) {
  V3 centre{0, 0, 0};
  for (const V3& c : corners) centre = centre + c;
  V3 n = unit(cross(corners[1] - corners[0], corners[2] - corners[0]));
  if (dot(n, centre) < 0) {
    std::reverse(corners.begin(), corners.end());
    n = -1.0 * n;
  }
  glBegin(solid ? GL_POLYGON : GL_LINE_LOOP);
  for (const V3& c : corners) emit({c, n});
  glEnd();
}

// ---- The regular solids --------------------------------------------------------

// The icosahedron's corners on the unit sphere, and its faces as corner
// indexes: the triples whose corners are all an edge apart.
const std::vector<V3>& icosahedronCorners() {
  static const std::vector<V3> c = [] {
    const double phi = (1.0 + std::sqrt(5.0)) / 2.0;
    std::vector<V3> v;
    for (double a : {-1.0, 1.0})
      for (double b : {-phi, phi}) {
        v.push_back(unit({0, a, b}));
        v.push_back(unit({a, b, 0}));
        v.push_back(unit({b, 0, a}));
      }
    return v;
  }();
  return c;
}

const std::vector<std::array<int, 3>>& icosahedronFaces() {
  static const std::vector<std::array<int, 3>> f = [] {
    const std::vector<V3>& v = icosahedronCorners();
    double edge = 10;
    for (size_t j = 1; j < v.size(); ++j) edge = std::min(edge, std::sqrt(dot(v[0] - v[j], v[0] - v[j])));
    auto adjacent = [&](int a, int b) { return std::fabs(std::sqrt(dot(v[a] - v[b], v[a] - v[b])) - edge) < 1e-6; };
    std::vector<std::array<int, 3>> out;
    const int n = static_cast<int>(v.size());
    for (int a = 0; a < n; ++a)
      for (int b = a + 1; b < n; ++b)
        for (int c = b + 1; c < n; ++c)
          if (adjacent(a, b) && adjacent(b, c) && adjacent(a, c)) out.push_back({a, b, c});
    return out;
  }();
  return f;
}

void icosahedron(bool solid) {
  const std::vector<V3>& v = icosahedronCorners();
  for (const auto& f : icosahedronFaces()) face(solid, {v[f[0]], v[f[1]], v[f[2]]});
}

// The dodecahedron is the icosahedron's dual: a corner at each of its faces'
// centres, a face about each of its corners, radius sqrt(3).
void dodecahedron(bool solid) {
  const std::vector<V3>& v = icosahedronCorners();
  const auto& faces = icosahedronFaces();
  for (size_t k = 0; k < v.size(); ++k) {
    const V3 axis = v[k];
    const V3 e1 = unit(cross(axis, std::fabs(axis.x) < 0.9 ? V3{1, 0, 0} : V3{0, 1, 0}));
    const V3 e2 = cross(axis, e1);
    std::vector<std::pair<double, V3>> around;
    for (const auto& f : faces) {
      if (f[0] != static_cast<int>(k) && f[1] != static_cast<int>(k) && f[2] != static_cast<int>(k)) continue;
      const V3 c = std::sqrt(3.0) * unit(v[f[0]] + v[f[1]] + v[f[2]]);
      around.push_back({std::atan2(dot(c, e2), dot(c, e1)), c});
    }
    std::sort(around.begin(), around.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<V3> corners;
    for (const auto& a : around) corners.push_back(a.second);
    face(solid, corners);
  }
}

void tetrahedron(bool solid) {
  const V3 v[4] = {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}};
  for (int skip = 0; skip < 4; ++skip) {
    std::vector<V3> corners;
    for (int i = 0; i < 4; ++i)
      if (i != skip) corners.push_back(v[i]);
    face(solid, corners);
  }
}

void octahedron(bool solid) {
  for (double sx : {-1.0, 1.0})
    for (double sy : {-1.0, 1.0})
      for (double sz : {-1.0, 1.0}) face(solid, {{sx, 0, 0}, {0, sy, 0}, {0, 0, sz}});
}

void cube(bool solid, double size) {
  const double h = size / 2.0;
  for (int axis = 0; axis < 3; ++axis)
    for (double s : {-h, h}) {
      std::vector<V3> corners;
      for (auto [a, b] : {std::pair{-h, -h}, {h, -h}, {h, h}, {-h, h}}) {
        double p[3];
        p[axis] = s, p[(axis + 1) % 3] = a, p[(axis + 2) % 3] = b;
        corners.push_back({p[0], p[1], p[2]});
      }
      face(solid, corners);
    }
}

// ---- Surfaces ------------------------------------------------------------------

// About z: u the longitude, v the latitude from the south pole.
void sphere(bool solid, double radius, int slices, int stacks) {
  grid(solid, slices, stacks, [&](int i, int j) {
    const double phi = angle(i, slices), theta = kPi * j / stacks - kPi / 2;
    const V3 n{std::cos(theta) * std::cos(phi), std::cos(theta) * std::sin(phi), std::sin(theta)};
    return Vertex{radius * n, n};
  });
}

// Its base on z = 0, its apex at z = height: the side, then the base.
void cone(bool solid, double base, double height, int slices, int stacks) {
  const double slant = std::sqrt(base * base + height * height);
  grid(solid, slices, stacks, [&](int i, int j) {
    const double phi = angle(i, slices), t = static_cast<double>(j) / stacks;
    const V3 n{height * std::cos(phi) / slant, height * std::sin(phi) / slant, base / slant};
    return Vertex{{(1 - t) * base * std::cos(phi), (1 - t) * base * std::sin(phi), t * height}, n};
  });
  grid(solid, slices, 1, [&](int i, int j) {
    const double phi = angle(i, slices);
    return Vertex{{j * base * std::cos(phi), j * base * std::sin(phi), 0}, {0, 0, -1}};
  });
}

// About z: u around the ring, v around the tube.
void torus(bool solid, double inner, double outer, int sides, int rings) {
  grid(solid, rings, sides, [&](int i, int j) {
    const double theta = angle(i, rings), psi = angle(j, sides);
    const V3 n{std::cos(psi) * std::cos(theta), std::cos(psi) * std::sin(theta), std::sin(psi)};
    return Vertex{{(outer + inner * std::cos(psi)) * std::cos(theta), (outer + inner * std::cos(psi)) * std::sin(theta),
                   inner * std::sin(psi)},
                  n};
  });
}

// ---- The teapot -------------------------------------------------------------------

// A cubic Bezier curve in a plane and its derivative.
struct Curve {
  double p[4][2];
  std::array<double, 2> at(double t) const {
    const double s = 1 - t, b[4] = {s * s * s, 3 * s * s * t, 3 * s * t * t, t * t * t};
    return {b[0] * p[0][0] + b[1] * p[1][0] + b[2] * p[2][0] + b[3] * p[3][0],
            b[0] * p[0][1] + b[1] * p[1][1] + b[2] * p[2][1] + b[3] * p[3][1]};
  }
  std::array<double, 2> slope(double t) const {
    const double s = 1 - t, d[3] = {3 * s * s, 6 * s * t, 3 * t * t};
    return {d[0] * (p[1][0] - p[0][0]) + d[1] * (p[2][0] - p[1][0]) + d[2] * (p[3][0] - p[2][0]),
            d[0] * (p[1][1] - p[0][1]) + d[1] * (p[2][1] - p[1][1]) + d[2] * (p[3][1] - p[2][1])};
  }
};

// The profile of body and lid as (radius, height) from the middle of the
// bottom to the top of the knob, for a teapot of size 1: as wide as 2 and
// about 1.55 high, the bottom at y = -0.75.
constexpr Curve kProfile[] = {
    {{{0.0, -0.75}, {0.3, -0.75}, {0.5, -0.75}, {0.72, -0.75}}},   // bottom
    {{{0.72, -0.75}, {1.05, -0.70}, {1.10, 0.20}, {0.72, 0.47}}},   // body
    {{{0.72, 0.47}, {0.72, 0.58}, {0.30, 0.58}, {0.10, 0.63}}},     // lid
    {{{0.10, 0.63}, {0.24, 0.67}, {0.20, 0.80}, {0.0, 0.80}}},      // knob
};

// Spout and handle: a centre line in the x-y plane, the tube's radius at
// each end.
struct Tube {
  Curve centre;
  double r0, r1;
};
constexpr Tube kSpout{{{{0.75, -0.25}, {1.30, -0.20}, {1.20, 0.30}, {1.62, 0.50}}}, 0.22, 0.08};
constexpr Tube kHandle{{{{-0.80, 0.30}, {-1.55, 0.40}, {-1.55, -0.45}, {-0.85, -0.35}}}, 0.07, 0.07};

constexpr int kAround = 16, kAlong = 8;

// About y: u the angle, v along the profile (x = r cos u, z = -r sin u
// makes du x dv point out of the profile's right side).
void turned(bool solid, double size, const Curve& c) {
  grid(solid, kAround, kAlong, [&](int i, int j) {
    const double phi = angle(i, kAround), t = static_cast<double>(j) / kAlong;
    const auto p = c.at(t), d = c.slope(t);
    const double l = std::hypot(d[0], d[1]), nr = l > 0 ? d[1] / l : 0, ny = l > 0 ? -d[0] / l : 1;
    return Vertex{size * V3{p[0] * std::cos(phi), p[1], -p[0] * std::sin(phi)},
                  {nr * std::cos(phi), ny, -nr * std::sin(phi)},
                  true,
                  static_cast<double>(i) / kAround,
                  t};
  });
}

// u around the tube, v along its centre line.
void swept(bool solid, double size, const Tube& tube) {
  grid(solid, kAround / 2, kAlong, [&](int i, int j) {
    const double a = angle(i, kAround / 2), t = static_cast<double>(j) / kAlong;
    const auto p = tube.centre.at(t), d = tube.centre.slope(t);
    const V3 along = unit({d[0], d[1], 0});
    const V3 side{-along.y, along.x, 0}, z{0, 0, 1};
    const V3 n = std::cos(a) * side + std::sin(a) * z;
    const double radius = tube.r0 + (tube.r1 - tube.r0) * t;
    return Vertex{size * (V3{p[0], p[1], 0} + radius * n), n, true, static_cast<double>(i) / (kAround / 2), t};
  });
}

// The program's current texture coordinate (and normal) are left as they
// were.
void teapot(bool solid, double size) {
  glPushAttrib(GL_CURRENT_BIT);
  for (const Curve& c : kProfile) turned(solid, size, c);
  swept(solid, size, kSpout);
  swept(solid, size, kHandle);
  glPopAttrib();
}
}  // namespace

extern "C" void glutSolidSphere(GLdouble r, GLint slices, GLint stacks) { sphere(true, r, slices, stacks); }
extern "C" void glutWireSphere(GLdouble r, GLint slices, GLint stacks) { sphere(false, r, slices, stacks); }
extern "C" void glutSolidCone(GLdouble b, GLdouble h, GLint slices, GLint stacks) { cone(true, b, h, slices, stacks); }
extern "C" void glutWireCone(GLdouble b, GLdouble h, GLint slices, GLint stacks) { cone(false, b, h, slices, stacks); }
extern "C" void glutSolidCube(GLdouble size) { cube(true, size); }
extern "C" void glutWireCube(GLdouble size) { cube(false, size); }
extern "C" void glutSolidTorus(GLdouble in, GLdouble out, GLint sides, GLint rings) { torus(true, in, out, sides, rings); }
extern "C" void glutWireTorus(GLdouble in, GLdouble out, GLint sides, GLint rings) { torus(false, in, out, sides, rings); }
extern "C" void glutSolidDodecahedron(void) { dodecahedron(true); }
extern "C" void glutWireDodecahedron(void) { dodecahedron(false); }
extern "C" void glutSolidOctahedron(void) { octahedron(true); }
extern "C" void glutWireOctahedron(void) { octahedron(false); }
extern "C" void glutSolidTetrahedron(void) { tetrahedron(true); }
extern "C" void glutWireTetrahedron(void) { tetrahedron(false); }
extern "C" void glutSolidIcosahedron(void) { icosahedron(true); }
extern "C" void glutWireIcosahedron(void) { icosahedron(false); }
extern "C" void glutSolidTeapot(GLdouble size) { teapot(true, size); }
extern "C" void glutWireTeapot(GLdouble size) { teapot(false, size); }
