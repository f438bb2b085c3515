// The utility library's NURBS renderer. The curves and surfaces a program
// gives between begin and end are kept (a copy of their knots and control
// points) and drawn at the end: each map is evaluated by de Boor's algorithm
// at parameters that cut every knot span into as many segments as the
// sampling method asks (pixels along the span's image on the window, its
// bend, or a step in the parameter), and the result goes out as ordinary
// gl* calls, so it draws, compiles and feeds back as any geometry does. A
// trimmed surface's region (left of its loops: outer loops counter-clockwise,
// holes clockwise) is cut from the parameter grid: cells wholly inside go
// out as quads, cells a loop crosses are clipped to the loops and
// triangulated by the library's tessellator.
#include <windows.h>
#include <GL/gl.h>
#include <GL/glu.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <new>
#include <vector>

namespace {
// Orders up to this are drawn; more is reported as unsupported.
constexpr int kMaxOrder = 24;
// The most segments one knot span is cut into, and the fewest points a span
// is looked at to measure it.
constexpr int kMaxSegments = 256, kProbes = 8;

enum class Role { Vertex, Normal, Color, Index, Texture, Trim };
// A map type: what it gives, its coordinates (a rational map's last is the
// weight) and whether it is a surface's.
struct MapType {
  GLenum type;
  Role role;
  int dim;
  bool rational, surface;
};
constexpr MapType kMapTypes[] = {
    {GL_MAP1_VERTEX_3, Role::Vertex, 3, false, false},       {GL_MAP1_VERTEX_4, Role::Vertex, 4, true, false},
    {GL_MAP1_NORMAL, Role::Normal, 3, false, false},         {GL_MAP1_COLOR_4, Role::Color, 4, false, false},
    {GL_MAP1_INDEX, Role::Index, 1, false, false},           {GL_MAP1_TEXTURE_COORD_1, Role::Texture, 1, false, false},
    {GL_MAP1_TEXTURE_COORD_2, Role::Texture, 2, false, false}, {GL_MAP1_TEXTURE_COORD_3, Role::Texture, 3, false, false},
    {GL_MAP1_TEXTURE_COORD_4, Role::Texture, 4, false, false}, {GL_MAP2_VERTEX_3, Role::Vertex, 3, false, true},
    {GL_MAP2_VERTEX_4, Role::Vertex, 4, true, true},         {GL_MAP2_NORMAL, Role::Normal, 3, false, true},
    {GL_MAP2_COLOR_4, Role::Color, 4, false, true},          {GL_MAP2_INDEX, Role::Index, 1, false, true},
    {GL_MAP2_TEXTURE_COORD_1, Role::Texture, 1, false, true}, {GL_MAP2_TEXTURE_COORD_2, Role::Texture, 2, false, true},
    {GL_MAP2_TEXTURE_COORD_3, Role::Texture, 3, false, true}, {GL_MAP2_TEXTURE_COORD_4, Role::Texture, 4, false, true},
    {GLU_MAP1_TRIM_2, Role::Trim, 2, false, false},          {GLU_MAP1_TRIM_3, Role::Trim, 3, true, false},
};
constexpr int kRoles = 6;

const MapType* mapType(GLenum type) {
  for (const MapType& t : kMapTypes)
    if (t.type == type) return &t;
  return nullptr;
}

// The knots of one parameter and the spline's order; its domain runs from
// knot order-1 to knot count (the number of control points).
struct Knots {
  std::vector<double> k;
  int order = 0;
  int count() const { return int(k.size()) - order; }
  double lo() const { return k[order - 1]; }
  double hi() const { return k[count()]; }
};

// A map as the program gave it: its control points in s-major order, the
// t knots empty for a curve's.
struct Map {
  const MapType* type = nullptr;
  Knots s, t;
  std::vector<double> ctl;
};

// The error a knot sequence has, or 0.
GLenum knotError(const GLfloat* knots, GLint count, GLint order) {
  if (order < 1 || order > kMaxOrder) return GLU_NURBS_ERROR1;
  if (count < 2 * order) return GLU_NURBS_ERROR2;
  for (GLint i = 1; i < count; ++i)
    if (knots[i] < knots[i - 1]) return GLU_NURBS_ERROR4;
  if (!(knots[order - 1] < knots[count - order])) return GLU_NURBS_ERROR3;
  for (GLint i = 0, run = 1; i + 1 < count; ++i) {
    run = knots[i + 1] == knots[i] ? run + 1 : 1;
    if (run > order) return GLU_NURBS_ERROR5;
  }
  return 0;
}

Knots knotsOf(const GLfloat* knots, GLint count, GLint order) { return {std::vector<double>(knots, knots + count), order}; }

// The span i holding x (clamped to the domain): k[i] <= x < k[i+1], the last
// span taking the domain's end.
int spanOf(const Knots& kn, double& x) {
  x = std::clamp(x, kn.lo(), kn.hi());
  const int last = kn.count() - 1;
  int i = int(std::upper_bound(kn.k.begin(), kn.k.end(), x) - kn.k.begin()) - 1;
  i = std::clamp(i, kn.order - 1, last);
  while (i > kn.order - 1 && kn.k[i] == kn.k[i + 1]) --i;  // x at the domain's end in a repeated knot
  return i;
}

using Scratch = std::array<double, kMaxOrder * 4>;

// de Boor's algorithm on the order points d (dim each) of span i at x: the
// value, and the first derivative where deriv is given.
void deBoor(const Knots& kn, int i, double x, double* d, int dim, double* value, double* deriv) {
  const int p = kn.order - 1;
  for (int r = 1; r <= p; ++r) {
    if (r == p && deriv) {
      const double h = kn.k[i + 1] - kn.k[i];
      for (int c = 0; c < dim; ++c) deriv[c] = p * (d[p * dim + c] - d[(p - 1) * dim + c]) / h;
    }
    for (int j = p; j >= r; --j) {
      const double a0 = kn.k[j + i - p], a = (x - a0) / (kn.k[j + 1 + i - r] - a0);
      for (int c = 0; c < dim; ++c) d[j * dim + c] = (1 - a) * d[(j - 1) * dim + c] + a * d[j * dim + c];
    }
  }
  if (deriv && p == 0)
    for (int c = 0; c < dim; ++c) deriv[c] = 0;
  for (int c = 0; c < dim; ++c) value[c] = d[p * dim + c];
}

// A curve map at x.
void evalCurve(const Map& m, double x, double* value, double* deriv = nullptr) {
  const int dim = m.type->dim, i = spanOf(m.s, x), p = m.s.order - 1;
  Scratch d;
  std::copy_n(&m.ctl[size_t(i - p) * dim], size_t(p + 1) * dim, d.begin());
  deBoor(m.s, i, x, d.data(), dim, value, deriv);
}

// A surface map at (s, t): each of the s span's rows in t, then across them
// in s; the partial derivatives where asked.
void evalSurface(const Map& m, double s, double t, double* value, double* ds = nullptr, double* dt = nullptr) {
  const int dim = m.type->dim, i = spanOf(m.s, s), j = spanOf(m.t, t);
  const int ps = m.s.order - 1, pt = m.t.order - 1, tCount = m.t.count();
  Scratch rows, rowsDt, d;
  for (int r = 0; r <= ps; ++r) {
    std::copy_n(&m.ctl[(size_t(i - ps + r) * tCount + (j - pt)) * dim], size_t(pt + 1) * dim, d.begin());
    deBoor(m.t, j, t, d.data(), dim, &rows[r * dim], dt ? &rowsDt[r * dim] : nullptr);
  }
  deBoor(m.s, i, s, rows.data(), dim, value, ds);
  if (dt) deBoor(m.s, i, s, rowsDt.data(), dim, dt, nullptr);
}

// A point of a curve or surface with whatever its maps give.
struct Sample {
  double pos[4] = {0, 0, 0, 1};
  double normal[3] = {0, 0, 0}, color[4] = {0, 0, 0, 1}, tex[4] = {0, 0, 0, 1}, index = 0;
  bool hasNormal = false;
};

// The point's position's window x and y through clip (the projection times
// the modelview) and the viewport; false for a point at or behind the eye.
struct View {
  double clip[16];
  double viewport[4];
};
bool toWindow(const View& v, const double* h, double out[2]) {
  double c[4];
  for (int r = 0; r < 4; ++r) c[r] = v.clip[r] * h[0] + v.clip[4 + r] * h[1] + v.clip[8 + r] * h[2] + v.clip[12 + r] * h[3];
  if (!(c[3] > 1e-12)) return false;
  out[0] = v.viewport[0] + (c[0] / c[3] + 1) * v.viewport[2] / 2;
  out[1] = v.viewport[1] + (c[1] / c[3] + 1) * v.viewport[3] / 2;
  return true;
}

using UV = std::array<double, 2>;

// One piece of a trim loop: a polyline or a trim curve.
struct TrimPiece {
  std::vector<UV> points;  // a polyline's
  Map curve;               // a curve's, when it has a type
};

enum class Phase { Idle, Curve, Surface, Trim };
}  // namespace

struct GLUnurbs {
  GLfloat samplingTolerance = 50, parametricTolerance = 0.5, uStep = 100, vStep = 100;
  GLenum displayMode = GLU_FILL, samplingMethod = GLU_PATH_LENGTH;
  bool culling = false, autoLoad = true;
  double model[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  double proj[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  double viewport[4] = {0, 0, 1, 1};
  void (*error)(GLenum) = nullptr;

  Phase phase = Phase::Idle;
  bool failed = false;                       // an error dropped what is being given
  std::array<std::vector<Map>, kRoles> maps;  // of the curve or surface, by role
  std::vector<std::vector<TrimPiece>> trims;  // the surface's loops, the last one open in a trim
  GLUtesselator* tess = nullptr;

  void report(GLenum e) {
    if (error) error(e);
  }
  void reset() {
    phase = Phase::Idle, failed = false, trims.clear();
    for (auto& m : maps) m.clear();
  }
};

namespace {
// ---- Sampling ------------------------------------------------------------------

View viewOf(const GLUnurbs* n) {
  double model[16] = {}, proj[16] = {};
  View v;
  if (n->autoLoad) {
    GLint vp[4] = {};
    glGetDoublev(GL_MODELVIEW_MATRIX, model);
    glGetDoublev(GL_PROJECTION_MATRIX, proj);
    glGetIntegerv(GL_VIEWPORT, vp);
    std::copy_n(vp, 4, v.viewport);
  } else {
    std::copy_n(n->model, 16, model), std::copy_n(n->proj, 16, proj), std::copy_n(n->viewport, 4, v.viewport);
  }
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += proj[k * 4 + r] * model[c * 4 + k];
      v.clip[c * 4 + r] = sum;
    }
  return v;
}

int segmentCount(double m) { return int(std::clamp(std::ceil(m), 1.0, double(kMaxSegments))); }

// The segments span [a, b] of a curve in object space, at(x) its homogeneous
// point, is cut into (evenly in the parameter): enough that no chord is
// longer on the window than the sampling tolerance (path length: as many
// as the fastest of a few probes asks, then more while a chord is too long),
// that no chord strays further from the curve than the parametric
// tolerance (its bend, from second differences), or step segments a unit of
// the parameter (domain distance).
template <typename At>
int segmentsFor(const GLUnurbs* n, const View& view, double a, double b, double step, At at) {
  if (n->samplingMethod == GLU_DOMAIN_DISTANCE) return segmentCount(step * (b - a));
  std::vector<std::array<double, 2>> w;
  std::vector<char> seen;
  const auto probe = [&](int m) {
    w.resize(m + 1), seen.resize(m + 1);
    for (int k = 0; k <= m; ++k) seen[k] = toWindow(view, at(a + (b - a) * k / m).data(), w[k].data());
    double longest = 0;
    for (int k = 0; k < m; ++k)
      if (seen[k] && seen[k + 1]) longest = std::max(longest, std::hypot(w[k + 1][0] - w[k][0], w[k + 1][1] - w[k][1]));
    return longest;
  };
  const double longest = probe(kProbes);
  if (n->samplingMethod == GLU_PARAMETRIC_ERROR) {
    double bend = 0;
    for (int k = 1; k < kProbes; ++k)
      if (seen[k - 1] && seen[k] && seen[k + 1])
        bend = std::max(bend, std::hypot(w[k - 1][0] - 2 * w[k][0] + w[k + 1][0], w[k - 1][1] - 2 * w[k][1] + w[k + 1][1]));
    // bend is the second derivative times (span / kProbes)^2; a chord over a
    // fraction f of the span strays by at most f^2 kProbes^2 bend / 8.
    return segmentCount(kProbes * std::sqrt(bend / (8 * n->parametricTolerance)));
  }
  int m = segmentCount(kProbes * longest / n->samplingTolerance);
  for (double chord; m < kMaxSegments && (chord = probe(m)) > n->samplingTolerance;)
    m = std::max(m + 1, segmentCount(m * chord / n->samplingTolerance));
  return m;
}

// The segments count(a, b) asks for in each of a direction's knot spans
// (the empty ones left out).
template <typename Count>
std::vector<int> segmentsOf(const Knots& kn, Count count) {
  std::vector<int> out;
  for (int i = kn.order - 1; i < kn.count(); ++i)
    if (kn.k[i] < kn.k[i + 1]) out.push_back(count(kn.k[i], kn.k[i + 1]));
  return out;
}

// The parameters a direction is sampled at: the ends of its knot spans and
// the given segments of each between them.
std::vector<double> samplesAt(const Knots& kn, const std::vector<int>& segments) {
  std::vector<double> out{kn.lo()};
  size_t span = 0;
  for (int i = kn.order - 1; i < kn.count(); ++i) {
    const double a = kn.k[i], b = kn.k[i + 1];
    if (!(a < b)) continue;
    const int m = segments[span++];
    for (int k = 1; k < m; ++k) out.push_back(a + (b - a) * k / m);
    out.push_back(b);
  }
  return out;
}

template <typename Count>
std::vector<double> samplesOf(const Knots& kn, Count count) {
  return samplesAt(kn, segmentsOf(kn, count));
}

// The homogeneous object point of a vertex map's value.
std::array<double, 4> homogeneous(const Map& m, const double* v) {
  return m.type->dim == 4 ? std::array<double, 4>{v[0], v[1], v[2], v[3]} : std::array<double, 4>{v[0], v[1], v[2], 1};
}

// Whether culling drops the map: every control point outside one plane of
// the view volume, which keeps the whole curve or surface out.
bool culled(const GLUnurbs* n, const View& view, const Map& m) {
  if (!n->culling) return false;
  const int dim = m.type->dim;
  std::array<int, 6> outside{};
  const size_t points = m.ctl.size() / dim;
  for (size_t p = 0; p < points; ++p) {
    const auto h = homogeneous(m, &m.ctl[p * dim]);
    double c[4];
    for (int r = 0; r < 4; ++r)
      c[r] = view.clip[r] * h[0] + view.clip[4 + r] * h[1] + view.clip[8 + r] * h[2] + view.clip[12 + r] * h[3];
    for (int k = 0; k < 3; ++k) outside[2 * k] += c[k] > c[3], outside[2 * k + 1] += c[k] < -c[3];
  }
  return std::any_of(outside.begin(), outside.end(), [&](int o) { return size_t(o) == points; });
}

// ---- Evaluation and output -----------------------------------------------------

// The maps of the curve or surface being drawn, one of each role at most,
// and whether normals come from the surface's derivatives (GL_AUTO_NORMAL,
// which as for evaluators takes the place of a normal map).
struct Patch {
  const Map* of[kRoles] = {};
  bool autoNormal = false;
  const Map& vertex() const { return *of[int(Role::Vertex)]; }
};

Patch patchOf(const GLUnurbs* n, bool surface) {
  Patch p;
  for (int r = 0; r < kRoles; ++r)
    if (!n->maps[r].empty()) p.of[r] = &n->maps[r].front();
  p.autoNormal = surface && glIsEnabled(GL_AUTO_NORMAL);
  if (p.autoNormal) p.of[int(Role::Normal)] = nullptr;
  return p;
}

// Fills the sample's attributes from the maps other than the vertex one; eval
// gives a map's value at the point.
template <typename Eval>
void attributes(const Patch& p, Sample& s, Eval eval) {
  if (const Map* m = p.of[int(Role::Normal)]) eval(*m, s.normal), s.hasNormal = true;
  if (const Map* m = p.of[int(Role::Color)]) eval(*m, s.color);
  if (const Map* m = p.of[int(Role::Index)]) eval(*m, &s.index);
  if (const Map* m = p.of[int(Role::Texture)]) eval(*m, s.tex);
}

Sample curveAt(const Patch& p, double x) {
  Sample s;
  double v[4];
  evalCurve(p.vertex(), x, v);
  const auto h = homogeneous(p.vertex(), v);
  std::copy(h.begin(), h.end(), s.pos);
  attributes(p, s, [&](const Map& m, double* out) { evalCurve(m, x, out); });
  return s;
}

// The surface's point at (u, v); with automatic normals, the cross product
// of its partial derivatives (of the point divided by its weight).
Sample surfaceAt(const Patch& p, double u, double v) {
  Sample s;
  const Map& vm = p.vertex();
  double h[4], du[4] = {}, dv[4] = {};
  evalSurface(vm, u, v, h, p.autoNormal ? du : nullptr, p.autoNormal ? dv : nullptr);
  const auto hh = homogeneous(vm, h);
  std::copy(hh.begin(), hh.end(), s.pos);
  if (p.autoNormal) {
    const double w = s.pos[3];
    double a[3], b[3];
    for (int c = 0; c < 3; ++c) {
      const double x = s.pos[c] / w;
      a[c] = vm.type->dim == 4 ? (du[c] - x * du[3]) / w : du[c];
      b[c] = vm.type->dim == 4 ? (dv[c] - x * dv[3]) / w : dv[c];
    }
    const double nrm[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    const double len = std::sqrt(nrm[0] * nrm[0] + nrm[1] * nrm[1] + nrm[2] * nrm[2]);
    if (len > 0) {
      for (int c = 0; c < 3; ++c) s.normal[c] = nrm[c] / len;
      s.hasNormal = true;
    }
  }
  attributes(p, s, [&](const Map& m, double* out) { evalSurface(m, u, v, out); });
  return s;
}

void emit(const Patch& p, const Sample& s) {
  if (s.hasNormal) glNormal3dv(s.normal);
  if (p.of[int(Role::Color)]) glColor4dv(s.color);
  if (p.of[int(Role::Index)]) glIndexd(s.index);
  if (const Map* m = p.of[int(Role::Texture)]) {
    switch (m->type->dim) {
      case 1: glTexCoord1dv(s.tex); break;
      case 2: glTexCoord2dv(s.tex); break;
      case 3: glTexCoord3dv(s.tex); break;
      default: glTexCoord4dv(s.tex); break;
    }
  }
  if (p.vertex().type->dim == 4) glVertex4dv(s.pos);
  else glVertex3dv(s.pos);
}

void drawCurve(const GLUnurbs* n, const View& view) {
  const Patch p = patchOf(n, false);
  const Map& vm = p.vertex();
  const auto at = [&](double x) { return std::to_array(curveAt(p, x).pos); };
  const std::vector<double> xs =
      samplesOf(vm.s, [&](double a, double b) { return segmentsFor(n, view, a, b, n->uStep, at); });
  glBegin(GL_LINE_STRIP);
  for (double x : xs) emit(p, curveAt(p, x));
  glEnd();
}

// ---- Trimmed surfaces ----------------------------------------------------------

using Loop = std::vector<UV>;  // closed: its last point runs back to its first

double crossAt(UV o, UV a, UV b) { return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]); }

// The winding number of the loops about q.
int windingAt(const std::vector<Loop>& loops, UV q) {
  int w = 0;
  for (const Loop& c : loops)
    for (size_t i = 0; i < c.size(); ++i) {
      const UV a = c[i], b = c[(i + 1) % c.size()];
      if (a[1] <= q[1] && b[1] > q[1] && crossAt(a, b, q) > 0) ++w;
      if (b[1] <= q[1] && a[1] > q[1] && crossAt(a, b, q) < 0) --w;
    }
  return w;
}

// The loop clipped to the cell lo..hi, one side at a time; what lies along
// the cell's sides twice over, once each way, divides nothing.
Loop clipLoop(const Loop& loop, UV lo, UV hi) {
  Loop in = loop, out;
  for (int side = 0; side < 4 && !in.empty(); ++side) {
    const int axis = side / 2;
    const double edge = side % 2 ? hi[axis] : lo[axis];
    const auto inside = [&](UV p) { return side % 2 ? p[axis] <= edge : p[axis] >= edge; };
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
      const UV a = in[i], b = in[(i + 1) % in.size()];
      if (inside(a)) out.push_back(a);
      if (inside(a) != inside(b)) {
        const double f = (edge - a[axis]) / (b[axis] - a[axis]);
        UV x{a[0] + f * (b[0] - a[0]), a[1] + f * (b[1] - a[1])};
        x[axis] = edge;
        out.push_back(x);
      }
    }
    std::swap(in, out);
  }
  return in;
}

// The triangles the tessellator makes of one cell, in the parameter square.
struct CellTriangles {
  std::deque<UV> made;  // the points given and combined (stable addresses)
  std::vector<UV> corners;
};
void cellVertex(void* v, void* out) { static_cast<CellTriangles*>(out)->corners.push_back(*static_cast<UV*>(v)); }
void cellEdgeFlag(GLboolean, void*) {}  // asks for separate triangles
void cellCombine(GLdouble xyz[3], void*[4], GLfloat[4], void** out, void* data) {
  auto* cell = static_cast<CellTriangles*>(data);
  cell->made.push_back({xyz[0], xyz[1]});
  *out = &cell->made.back();
}

// The parameter grid of a surface and which of its cells its loops keep.
struct Grid {
  std::vector<double> u, v;
  std::vector<Sample> at;  // the surface at each grid point, u fastest
  const Sample& point(size_t i, size_t j) const { return at[j * u.size() + i]; }
  size_t cells() const { return (u.size() - 1) * (v.size() - 1); }
};
enum class Cell : char { Out, In, Cut };

// The cells lo..hi along one direction that a span from a to b can reach
// (both neighbours of a grid line it touches).
std::pair<size_t, size_t> cellRange(const std::vector<double>& g, double a, double b) {
  const auto [lo, hi] = std::minmax(a, b);
  const long last = long(g.size()) - 2;
  const long first = std::clamp(long(std::lower_bound(g.begin(), g.end(), lo) - g.begin()) - 1, 0L, last);
  const long end = std::clamp(long(std::upper_bound(g.begin(), g.end(), hi) - g.begin()) - 1, 0L, last);
  return {size_t(first), size_t(end)};
}

std::vector<Cell> classify(const Grid& g, const std::vector<Loop>& loops) {
  const size_t nu = g.u.size() - 1;
  std::vector<Cell> cells(g.cells(), loops.empty() ? Cell::In : Cell::Out);
  for (const Loop& c : loops)
    for (size_t k = 0; k < c.size(); ++k) {
      const UV a = c[k], b = c[(k + 1) % c.size()];
      const auto [i0, i1] = cellRange(g.u, a[0], b[0]);
      const auto [j0, j1] = cellRange(g.v, a[1], b[1]);
      for (size_t j = j0; j <= j1; ++j)
        for (size_t i = i0; i <= i1; ++i) cells[j * nu + i] = Cell::Cut;
    }
  if (!loops.empty())
    for (size_t j = 0; j + 1 < g.v.size(); ++j)
      for (size_t i = 0; i < nu; ++i)
        if (cells[j * nu + i] != Cell::Cut)
          cells[j * nu + i] = windingAt(loops, {(g.u[i] + g.u[i + 1]) / 2, (g.v[j] + g.v[j + 1]) / 2}) > 0 ? Cell::In : Cell::Out;
  return cells;
}

// The part of cell (i, j) the loops keep, as triangles counter-clockwise in
// the parameter square: each loop clipped to the cell, or, where it does not
// reach the cell, the cell itself as often as the loop winds about it.
std::vector<UV> cutCell(GLUtesselator* tess, const Grid& g, const std::vector<Loop>& loops, size_t i, size_t j) {
  const UV lo{g.u[i], g.v[j]}, hi{g.u[i + 1], g.v[j + 1]};
  CellTriangles cell;
  gluTessBeginPolygon(tess, &cell);
  const auto contour = [&](const Loop& c) {
    gluTessBeginContour(tess);
    for (const UV& p : c) {
      cell.made.push_back(p);
      GLdouble xyz[3] = {p[0], p[1], 0};
      gluTessVertex(tess, xyz, &cell.made.back());
    }
    gluTessEndContour(tess);
  };
  for (const Loop& c : loops) {
    UV bl{1e300, 1e300}, tr{-1e300, -1e300};
    for (const UV& p : c)
      for (int k = 0; k < 2; ++k) bl[k] = std::min(bl[k], p[k]), tr[k] = std::max(tr[k], p[k]);
    if (tr[0] >= lo[0] && bl[0] <= hi[0] && tr[1] >= lo[1] && bl[1] <= hi[1]) {
      contour(clipLoop(c, lo, hi));
      continue;
    }
    const int w = windingAt({c}, {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2});
    Loop box{lo, {hi[0], lo[1]}, hi, {lo[0], hi[1]}};
    if (w < 0) std::reverse(box.begin(), box.end());
    for (int k = 0; k < std::abs(w); ++k) contour(box);
  }
  gluTessEndPolygon(tess);
  return cell.corners;
}

// The loop with a point added wherever it crosses a grid line, so that its
// image on the surface bends as the surface does.
Loop alongGrid(const Grid& g, const Loop& c) {
  Loop out;
  for (size_t k = 0; k < c.size(); ++k) {
    const UV a = c[k], b = c[(k + 1) % c.size()];
    std::vector<double> cuts;
    for (int axis = 0; axis < 2; ++axis)
      for (double line : axis ? g.v : g.u)
        if ((a[axis] < line && line < b[axis]) || (b[axis] < line && line < a[axis]))
          cuts.push_back((line - a[axis]) / (b[axis] - a[axis]));
    std::sort(cuts.begin(), cuts.end());
    out.push_back(a);
    for (double f : cuts) out.push_back({a[0] + f * (b[0] - a[0]), a[1] + f * (b[1] - a[1])});
  }
  return out;
}

// The surface over the cells kept: runs of whole cells as quad strips (or
// their outlines), cut cells as triangles; or the loops themselves on the
// surface (the domain's edge where there are none) for the patch outline.
void drawSurfaceRegion(const GLUnurbs* n, const Patch& p, const Grid& g, const std::vector<Loop>& loops) {
  const size_t nu = g.u.size() - 1;
  const auto sample = [&](UV q) { return surfaceAt(p, q[0], q[1]); };
  if (n->displayMode == GLU_OUTLINE_PATCH) {
    const Loop edge{{g.u.front(), g.v.front()}, {g.u.back(), g.v.front()}, {g.u.back(), g.v.back()}, {g.u.front(), g.v.back()}};
    for (const Loop& c : loops.empty() ? std::vector<Loop>{edge} : loops) {
      glBegin(GL_LINE_LOOP);
      for (const UV& q : alongGrid(g, c)) emit(p, sample(q));
      glEnd();
    }
    return;
  }
  const std::vector<Cell> cells = classify(g, loops);
  const bool fill = n->displayMode == GLU_FILL;
  for (size_t j = 0; j + 1 < g.v.size(); ++j)
    for (size_t i = 0; i < nu; ++i) {
      if (cells[j * nu + i] != Cell::In) continue;
      if (!fill) {
        glBegin(GL_LINE_LOOP);
        emit(p, g.point(i, j)), emit(p, g.point(i + 1, j)), emit(p, g.point(i + 1, j + 1)), emit(p, g.point(i, j + 1));
        glEnd();
        continue;
      }
      glBegin(GL_QUAD_STRIP);
      emit(p, g.point(i, j + 1)), emit(p, g.point(i, j));
      for (; i < nu && cells[j * nu + i] == Cell::In; ++i) emit(p, g.point(i + 1, j + 1)), emit(p, g.point(i + 1, j));
      glEnd();
    }
  if (loops.empty()) return;
  for (size_t j = 0; j + 1 < g.v.size(); ++j)
    for (size_t i = 0; i < nu; ++i) {
      if (cells[j * nu + i] != Cell::Cut) continue;
      const std::vector<UV> corners = cutCell(n->tess, g, loops, i, j);
      if (fill) glBegin(GL_TRIANGLES);
      for (size_t k = 0; k + 2 < corners.size(); k += 3) {
        if (!fill) glBegin(GL_LINE_LOOP);
        for (int c = 0; c < 3; ++c) emit(p, sample(corners[k + c]));
        if (!fill) glEnd();
      }
      if (fill) glEnd();
    }
}

// A trim curve's point in the parameter square.
UV trimAt(const Map& m, double x) {
  double v[3];
  evalCurve(m, x, v);
  return m.type->dim == 3 ? UV{v[0] / v[2], v[1] / v[2]} : UV{v[0], v[1]};
}

// The loop a trim's pieces make, each curve sampled as its image on the
// surface asks, each piece's first point (its predecessor's last) and the
// loop's last (its first) dropped.
Loop loopOf(const GLUnurbs* n, const View& view, const Patch& p, const std::vector<TrimPiece>& pieces) {
  Loop out;
  for (const TrimPiece& piece : pieces) {
    std::vector<UV> pts = piece.points;
    if (piece.curve.type) {
      const auto at = [&](double x) {
        const UV q = trimAt(piece.curve, x);
        return std::to_array(surfaceAt(p, q[0], q[1]).pos);
      };
      const double step = std::max(n->uStep, n->vStep);
      for (double x : samplesOf(piece.curve.s, [&](double a, double b) { return segmentsFor(n, view, a, b, step, at); }))
        pts.push_back(trimAt(piece.curve, x));
    }
    out.insert(out.end(), pts.begin() + (out.empty() ? 0 : 1), pts.end());
  }
  if (out.size() > 1) out.pop_back();
  return out;
}

// A surface's homogeneous point at (u, v).
std::array<double, 4> positionAt(const Map& vm, double u, double v) {
  double h[4];
  evalSurface(vm, u, v, h);
  return homogeneous(vm, h);
}

// For path length: cuts finer each span of either direction (its segments
// in segments[0] for u, [1] for v) where an edge of the grid, on any line
// of the other direction, is longer on the window than the tolerance;
// whether any was. The probes that gave the segments look at a few lines
// only, and the longest edge may lie between them.
bool refined(const GLUnurbs* n, const View& view, const Map& vm, const Grid& g, std::array<std::vector<int>, 2>& segments) {
  const size_t nu = g.u.size();
  std::vector<std::array<double, 2>> w(nu * g.v.size());
  std::vector<char> seen(w.size());
  for (size_t j = 0; j < g.v.size(); ++j)
    for (size_t i = 0; i < nu; ++i)
      seen[j * nu + i] = toWindow(view, positionAt(vm, g.u[i], g.v[j]).data(), w[j * nu + i].data());
  bool any = false;
  for (int d = 0; d < 2; ++d) {
    // Point k along direction d on line l of the other.
    const auto at = [&](size_t k, size_t l) { return d ? k * nu + l : l * nu + k; };
    const size_t lines = (d ? g.u : g.v).size();
    size_t first = 0;
    for (int& m : segments[d]) {
      double longest = 0;
      for (size_t l = 0; l < lines; ++l)
        for (size_t k = first; k < first + m; ++k) {
          const size_t a = at(k, l), b = at(k + 1, l);
          if (seen[a] && seen[b]) longest = std::max(longest, std::hypot(w[b][0] - w[a][0], w[b][1] - w[a][1]));
        }
      first += m;
      if (longest > n->samplingTolerance && m < kMaxSegments) {
        m = std::max(m + 1, segmentCount(m * longest / n->samplingTolerance));
        any = true;
      }
    }
  }
  return any;
}

void drawSurface(GLUnurbs* n, const View& view) {
  Patch p = patchOf(n, true);
  const Map& vm = p.vertex();
  if (!n->trims.empty() && !n->tess) {
    n->tess = gluNewTess();
    if (!n->tess) return n->report(GLU_OUT_OF_MEMORY);
    gluTessProperty(n->tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_POSITIVE);
    gluTessNormal(n->tess, 0, 0, 1);
    gluTessCallback(n->tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(cellVertex));
    gluTessCallback(n->tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<_GLUfuncptr>(cellEdgeFlag));
    gluTessCallback(n->tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(cellCombine));
  }
  // A direction's segments over a span start at the most any line of the
  // other direction (at its knots and their midpoints) asks for; with path
  // length, the grid they give is then cut finer until its edges fit.
  const auto probes = [](const Knots& kn) {
    std::vector<double> at;
    for (int i = kn.order - 1; i <= kn.count(); ++i) {
      at.push_back(kn.k[i]);
      if (i < kn.count()) at.push_back((kn.k[i] + kn.k[i + 1]) / 2);
    }
    return at;
  };
  const auto segmentsAlong = [&](bool alongV) {
    const std::vector<double> lines = probes(alongV ? vm.s : vm.t);
    const double step = alongV ? n->vStep : n->uStep;
    return segmentsOf(alongV ? vm.t : vm.s, [&](double a, double b) {
      int m = 1;
      for (double l : lines) {
        const auto at = [&](double x) { return alongV ? positionAt(vm, l, x) : positionAt(vm, x, l); };
        m = std::max(m, segmentsFor(n, view, a, b, step, at));
      }
      return m;
    });
  };
  std::array<std::vector<int>, 2> segments = {segmentsAlong(false), segmentsAlong(true)};
  Grid g;
  do {
    g.u = samplesAt(vm.s, segments[0]), g.v = samplesAt(vm.t, segments[1]);
  } while (n->samplingMethod == GLU_PATH_LENGTH && refined(n, view, vm, g, segments));
  for (double v : g.v)
    for (double u : g.u) g.at.push_back(surfaceAt(p, u, v));
  std::vector<Loop> loops;
  for (const auto& pieces : n->trims) loops.push_back(loopOf(n, view, p, pieces));
  drawSurfaceRegion(n, p, g, loops);
}

// ---- Giving curves and surfaces ------------------------------------------------

// The error in a map's data, or 0.
GLenum dataError(const GLfloat* knots, GLint count, GLint order, GLint stride, const GLfloat* ctl) {
  if (!knots || !ctl) return GLU_NURBS_ERROR36;
  if (stride < 0) return GLU_NURBS_ERROR34;
  return knotError(knots, count, order);
}

// Draws what was given between begin and end: the one vertex map with the
// others of its curve or surface, unless an error dropped it, nothing was
// given, or culling keeps it out of view. The normals, colours and texture
// coordinates sent go as evaluation would give them: the current ones are
// left as they were.
// The current values the drawing sets (colour, normal, texture coordinates,
// edge flag), put back after it as evaluation leaves them: through the
// attribute stack, so that a list compiled with the drawing puts them back
// when it runs, or read back and set again where the stack is full outside a
// list (a push there would fail and the pop take the program's own entry).
class CurrentValues {
 public:
  CurrentValues() {
    GLint depth = 0, most = 0, list = 0;
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth);
    glGetIntegerv(GL_MAX_ATTRIB_STACK_DEPTH, &most);
    glGetIntegerv(GL_LIST_INDEX, &list);
    pushed_ = depth < most || list != 0;
    if (pushed_) {
      glPushAttrib(GL_CURRENT_BIT);
      return;
    }
    glGetFloatv(GL_CURRENT_COLOR, colour_);
    glGetFloatv(GL_CURRENT_NORMAL, normal_);
    glGetFloatv(GL_CURRENT_TEXTURE_COORDS, coords_);
    glGetBooleanv(GL_EDGE_FLAG, &edge_);
  }
  void restore() const {
    if (pushed_) return glPopAttrib();
    glColor4fv(colour_), glNormal3fv(normal_), glTexCoord4fv(coords_), glEdgeFlag(edge_);
  }

 private:
  bool pushed_;
  GLfloat colour_[4], normal_[3], coords_[4];
  GLboolean edge_;
};

void finish(GLUnurbs* n, bool surface) {
  const auto& vertex = n->maps[int(Role::Vertex)];
  bool any = false;
  for (const auto& m : n->maps) any = any || !m.empty();
  if (!n->failed && any && vertex.size() != 1) n->report(GLU_NURBS_ERROR8);
  if (!n->failed && vertex.size() == 1) {
    const View view = viewOf(n);
    if (!culled(n, view, vertex.front())) {
      CurrentValues kept;
      surface ? drawSurface(n, view) : drawCurve(n, view);
      kept.restore();
    }
  }
  n->reset();
}

// The error of a begin-like call while something else is open: the "end
// must follow" of what is open.
GLenum openError(Phase phase) {
  return phase == Phase::Curve ? GLU_NURBS_ERROR6 : phase == Phase::Surface ? GLU_NURBS_ERROR27 : GLU_NURBS_ERROR16;
}
}  // namespace

extern "C" GLUnurbs* gluNewNurbsRenderer(void) { return new (std::nothrow) GLUnurbs; }

extern "C" void gluDeleteNurbsRenderer(GLUnurbs* n) {
  if (!n) return;
  if (n->tess) gluDeleteTess(n->tess);
  delete n;
}

extern "C" void gluNurbsCallback(GLUnurbs* n, GLenum which, _GLUfuncptr fn) {
  if (which != GLU_ERROR) return n->report(GLU_INVALID_ENUM);
  n->error = reinterpret_cast<void (*)(GLenum)>(fn);
}

extern "C" void gluNurbsProperty(GLUnurbs* n, GLenum property, GLfloat value) {
  const auto positive = [&](GLfloat& field) {
    if (!(value > 0)) return n->report(GLU_INVALID_VALUE);
    field = value;
  };
  const auto oneOf = [&](GLenum& field, std::initializer_list<GLenum> values) {
    if (std::find(values.begin(), values.end(), GLenum(value)) == values.end()) return n->report(GLU_INVALID_VALUE);
    field = GLenum(value);
  };
  switch (property) {
    case GLU_SAMPLING_TOLERANCE: return positive(n->samplingTolerance);
    case GLU_PARAMETRIC_TOLERANCE: return positive(n->parametricTolerance);
    case GLU_U_STEP: return positive(n->uStep);
    case GLU_V_STEP: return positive(n->vStep);
    case GLU_DISPLAY_MODE: return oneOf(n->displayMode, {GLU_FILL, GLU_OUTLINE_POLYGON, GLU_OUTLINE_PATCH});
    case GLU_SAMPLING_METHOD: return oneOf(n->samplingMethod, {GLU_PATH_LENGTH, GLU_PARAMETRIC_ERROR, GLU_DOMAIN_DISTANCE});
    case GLU_CULLING: n->culling = value != 0; return;
    case GLU_AUTO_LOAD_MATRIX: n->autoLoad = value != 0; return;
    default: n->report(GLU_INVALID_ENUM);
  }
}

extern "C" void gluGetNurbsProperty(GLUnurbs* n, GLenum property, GLfloat* value) {
  switch (property) {
    case GLU_SAMPLING_TOLERANCE: *value = n->samplingTolerance; return;
    case GLU_PARAMETRIC_TOLERANCE: *value = n->parametricTolerance; return;
    case GLU_U_STEP: *value = n->uStep; return;
    case GLU_V_STEP: *value = n->vStep; return;
    case GLU_DISPLAY_MODE: *value = GLfloat(n->displayMode); return;
    case GLU_SAMPLING_METHOD: *value = GLfloat(n->samplingMethod); return;
    case GLU_CULLING: *value = n->culling; return;
    case GLU_AUTO_LOAD_MATRIX: *value = n->autoLoad; return;
    default: n->report(GLU_INVALID_ENUM);
  }
}

// The matrices and viewport sampling and culling use while
// GLU_AUTO_LOAD_MATRIX is off.
extern "C" void gluLoadSamplingMatrices(GLUnurbs* n, const GLfloat* model, const GLfloat* perspective, const GLint* view) {
  std::copy_n(model, 16, n->model);
  std::copy_n(perspective, 16, n->proj);
  std::copy_n(view, 4, n->viewport);
}

extern "C" void gluBeginCurve(GLUnurbs* n) {
  if (n->phase != Phase::Idle) return n->report(openError(n->phase));
  n->phase = Phase::Curve;
}

extern "C" void gluEndCurve(GLUnurbs* n) {
  if (n->phase != Phase::Curve) return n->report(GLU_NURBS_ERROR7);
  finish(n, false);
}

extern "C" void gluBeginSurface(GLUnurbs* n) {
  if (n->phase != Phase::Idle) return n->report(openError(n->phase));
  n->phase = Phase::Surface;
}

// An open trim is dropped with the surface.
extern "C" void gluEndSurface(GLUnurbs* n) {
  if (n->phase == Phase::Trim) {
    n->report(GLU_NURBS_ERROR12);
    return n->reset();
  }
  if (n->phase != Phase::Surface) return n->report(GLU_NURBS_ERROR13);
  finish(n, true);
}

extern "C" void gluBeginTrim(GLUnurbs* n) {
  if (n->phase == Phase::Trim) return n->report(GLU_NURBS_ERROR16);
  if (n->phase != Phase::Surface) return n->report(GLU_NURBS_ERROR15);
  n->phase = Phase::Trim;
  n->trims.emplace_back();
}

// A trim's pieces must run on from each other and close; a trim that does
// not drops its surface.
extern "C" void gluEndTrim(GLUnurbs* n) {
  if (n->phase != Phase::Trim) return n->report(GLU_NURBS_ERROR17);
  n->phase = Phase::Surface;
  const std::vector<TrimPiece>& pieces = n->trims.back();
  if (pieces.empty()) {
    n->report(GLU_NURBS_ERROR18);
    n->trims.pop_back();
    return;
  }
  const auto ends = [](const TrimPiece& t) {
    if (!t.curve.type) return std::pair{t.points.front(), t.points.back()};
    return std::pair{trimAt(t.curve, t.curve.s.lo()), trimAt(t.curve, t.curve.s.hi())};
  };
  for (size_t i = 0; i < pieces.size(); ++i) {
    const UV last = ends(pieces[i]).second, next = ends(pieces[(i + 1) % pieces.size()]).first;
    if (std::hypot(last[0] - next[0], last[1] - next[1]) > 1e-5 * std::max({1.0, std::fabs(next[0]), std::fabs(next[1])})) {
      n->report(GLU_NURBS_ERROR31);
      n->failed = true;
      return;
    }
  }
}

extern "C" void gluPwlCurve(GLUnurbs* n, GLint count, GLfloat* data, GLint stride, GLenum type) {
  if (n->phase != Phase::Trim) return n->report(GLU_NURBS_ERROR19);
  GLenum e = 0;
  if (type != GLU_MAP1_TRIM_2 && type != GLU_MAP1_TRIM_3) e = GLU_NURBS_ERROR22;
  else if (count < 2) e = count < 0 ? GLU_NURBS_ERROR33 : GLU_NURBS_ERROR18;
  else if (!data) e = GLU_NURBS_ERROR36;
  else if (stride < 0) e = GLU_NURBS_ERROR34;
  if (e) {
    n->report(e);
    n->failed = true;
    return;
  }
  TrimPiece piece;
  for (GLint i = 0; i < count; ++i) {
    const GLfloat* q = data + size_t(i) * stride;
    piece.points.push_back(type == GLU_MAP1_TRIM_3 ? UV{q[0] / double(q[2]), q[1] / double(q[2])} : UV{q[0], q[1]});
  }
  n->trims.back().push_back(std::move(piece));
}

// Outside begin and end, a curve is a curve of its own; in a trim it is a
// piece of the loop.
extern "C" void gluNurbsCurve(GLUnurbs* n, GLint knotCount, GLfloat* knots, GLint stride, GLfloat* control, GLint order,
                              GLenum type) {
  if (n->phase == Phase::Idle) {
    gluBeginCurve(n);
    gluNurbsCurve(n, knotCount, knots, stride, control, order, type);
    return gluEndCurve(n);
  }
  const MapType* t = mapType(type);
  GLenum e = dataError(knots, knotCount, order, stride, control);
  if (n->phase == Phase::Surface) e = GLU_NURBS_ERROR8;
  else if (n->phase == Phase::Trim && (!t || t->role != Role::Trim)) e = GLU_NURBS_ERROR14;
  else if (!t || t->surface || (t->role == Role::Trim && n->phase != Phase::Trim)) e = GLU_NURBS_ERROR35;
  if (e) {
    n->report(e);
    n->failed = true;
    return;
  }
  Map m{t, knotsOf(knots, knotCount, order), {}, {}};
  for (GLint i = 0; i < m.s.count(); ++i) m.ctl.insert(m.ctl.end(), control + size_t(i) * stride, control + size_t(i) * stride + t->dim);
  if (n->phase == Phase::Trim) return n->trims.back().push_back({{}, std::move(m)});
  n->maps[int(t->role)].push_back(std::move(m));
}

extern "C" void gluNurbsSurface(GLUnurbs* n, GLint sKnotCount, GLfloat* sKnots, GLint tKnotCount, GLfloat* tKnots,
                                GLint sStride, GLint tStride, GLfloat* control, GLint sOrder, GLint tOrder, GLenum type) {
  if (n->phase == Phase::Idle) {
    gluBeginSurface(n);
    gluNurbsSurface(n, sKnotCount, sKnots, tKnotCount, tKnots, sStride, tStride, control, sOrder, tOrder, type);
    return gluEndSurface(n);
  }
  const MapType* t = mapType(type);
  GLenum e = dataError(sKnots, sKnotCount, sOrder, sStride, control);
  if (!e) e = dataError(tKnots, tKnotCount, tOrder, tStride, control);
  if (n->phase != Phase::Surface) e = openError(n->phase);
  else if (!t || !t->surface) e = GLU_NURBS_ERROR35;
  if (e) {
    n->report(e);
    if (n->phase == Phase::Surface) n->failed = true;
    return;
  }
  Map m{t, knotsOf(sKnots, sKnotCount, sOrder), knotsOf(tKnots, tKnotCount, tOrder), {}};
  for (GLint i = 0; i < m.s.count(); ++i)
    for (GLint j = 0; j < m.t.count(); ++j) {
      const GLfloat* q = control + size_t(i) * sStride + size_t(j) * tStride;
      m.ctl.insert(m.ctl.end(), q, q + t->dim);
    }
  n->maps[int(t->role)].push_back(std::move(m));
}
