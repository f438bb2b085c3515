// The utility library's polygon tessellator. The contours a program gives
// are projected onto the plane of the polygon's normal and cut wherever they
// cross or touch into a planar arrangement of edges; each face of the
// arrangement takes the winding number of the contours about it, and the
// faces the winding rule keeps come out as triangles (ear clipping, each hole
// joined to its face's outer boundary by a slit) or as the loops that bound
// them. Everything is in double precision; crossings are found by an O(n^2)
// pass over the edges, ample for the polygons programs tessellate.
#include <windows.h>
#include <GL/gl.h>
#include <GL/glu.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <new>
#include <numeric>
#include <type_traits>
#include <utility>
#include <vector>

namespace {
using Vec3 = std::array<double, 3>;

// A point in the plane of projection.
struct Pt {
  double s, t;
};
Pt operator-(Pt a, Pt b) { return {a.s - b.s, a.t - b.t}; }
double cross(Pt a, Pt b) { return a.s * b.t - a.t * b.s; }
double dot(Pt a, Pt b) { return a.s * b.s + a.t * b.t; }
// Twice the signed area of a, b, c: positive when they turn counter-clockwise.
double orient(Pt a, Pt b, Pt c) { return cross(b - a, c - a); }
// Whether segments a-b and c-d cross at a point inside both.
bool crossInside(Pt a, Pt b, Pt c, Pt d) {
  auto straddle = [](double o1, double o2) { return (o1 > 0 && o2 < 0) || (o1 < 0 && o2 > 0); };
  return straddle(orient(a, b, c), orient(a, b, d)) && straddle(orient(c, d, a), orient(c, d, b));
}

// Projected points are scaled into [-1, 1]; points closer than this are one
// point, and a point this close to an edge lies on it.
constexpr double kEps = 1e-12;

// A vertex as the program gave it or as a crossing made it: its place, its
// point in the plane, and the data the vertex callback passes back.
struct TessVertex {
  Vec3 xyz;
  Pt p;
  void* data;
};

enum class TessState { Dormant, InPolygon, InContour };

using CombineFn = void (*)(GLdouble[3], void*[4], GLfloat[4], void**);
using CombineDataFn = void (*)(GLdouble[3], void*[4], GLfloat[4], void**, void*);
}  // namespace

struct GLUtesselator {
  // The callbacks; where a program sets both forms of one, the form taking
  // the polygon data is called.
  void (*begin)(GLenum) = nullptr;
  void (*beginData)(GLenum, void*) = nullptr;
  void (*edgeFlag)(GLboolean) = nullptr;
  void (*edgeFlagData)(GLboolean, void*) = nullptr;
  void (*vertex)(void*) = nullptr;
  void (*vertexData)(void*, void*) = nullptr;
  void (*end)() = nullptr;
  void (*endData)(void*) = nullptr;
  void (*error)(GLenum) = nullptr;
  void (*errorData)(GLenum, void*) = nullptr;
  CombineFn combine = nullptr;
  CombineDataFn combineData = nullptr;

  GLenum windingRule = GLU_TESS_WINDING_ODD;
  bool boundaryOnly = false;
  double tolerance = 0;  // kept for gluGetTessProperty; merging is exact
  Vec3 normal{0, 0, 0};

  TessState state = TessState::Dormant;
  void* polygonData = nullptr;
  std::vector<std::vector<TessVertex>> contours;

  void fail(GLenum code) {
    if (errorData) errorData(code, polygonData);
    else if (error) error(code);
  }
  void emitBegin(GLenum type) {
    if (beginData) beginData(type, polygonData);
    else if (begin) begin(type);
  }
  void emitEdgeFlag(bool flag) {
    if (edgeFlagData) edgeFlagData(flag, polygonData);
    else if (edgeFlag) edgeFlag(flag);
  }
  void emitVertex(void* data) {
    if (vertexData) vertexData(data, polygonData);
    else if (vertex) vertex(data);
  }
  void emitEnd() {
    if (endData) endData(polygonData);
    else if (end) end();
  }
  bool wantsEdgeFlags() const { return edgeFlag || edgeFlagData; }
  // The data of a new vertex from the combine callback, or null when there is
  // none to call or it gave none.
  void* combined(Vec3 xyz, void* from[4], GLfloat weight[4]) {
    void* out = nullptr;
    if (combineData) combineData(xyz.data(), from, weight, &out, polygonData);
    else if (combine) combine(xyz.data(), from, weight, &out);
    return out;
  }
};

namespace {
// ---- Projection ------------------------------------------------------------

// The parallel projection along the normal onto the coordinate plane most
// nearly perpendicular to it, turned so that counter-clockwise about the
// normal is counter-clockwise in the plane. Along an axis it keeps the other
// two coordinates exactly.
struct Projection {
  int a, b, c;
  double kb, kc, sign;
  Pt operator()(const Vec3& v) const { return {v[b] - v[a] * kb, sign * (v[c] - v[a] * kc)}; }
};

Projection projectionAlong(const Vec3& n) {
  int a = 0;
  for (int i = 1; i < 3; ++i)
    if (std::fabs(n[i]) > std::fabs(n[a])) a = i;
  const int b = (a + 1) % 3, c = (a + 2) % 3;
  return {a, b, c, n[b] / n[a], n[c] / n[a], n[a] > 0 ? 1.0 : -1.0};
}

Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 cross3(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double length3(const Vec3& a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

// The sum over the contours of their area vectors: along the polygon's
// normal, its sign making the contours' total signed area positive.
Vec3 areaVector(const std::vector<std::vector<TessVertex>>& contours) {
  Vec3 n{0, 0, 0};
  for (const auto& c : contours)
    for (size_t i = 0; i < c.size(); ++i) {
      const Vec3 term = cross3(c[i].xyz, c[(i + 1) % c.size()].xyz);
      for (int k = 0; k < 3; ++k) n[k] += term[k];
    }
  return n;
}

// The plane of the vertices alone, for contours whose areas cancel: the
// widest triangle from the first vertex, the farthest one and a third.
Vec3 widestTriangleNormal(const std::vector<const Vec3*>& pts) {
  const Vec3& p0 = *pts[0];
  const Vec3* far = pts[0];
  for (const Vec3* p : pts)
    if (length3(sub(*p, p0)) > length3(sub(*far, p0))) far = p;
  Vec3 best{0, 0, 0};
  for (const Vec3* p : pts) {
    const Vec3 n = cross3(sub(*far, p0), sub(*p, p0));
    if (length3(n) > length3(best)) best = n;
  }
  return best;
}

double signedArea(const std::vector<std::vector<TessVertex>>& contours, const Projection& proj) {
  double area = 0;
  for (const auto& c : contours)
    for (size_t i = 0; i < c.size(); ++i) area += cross(proj(c[i].xyz), proj(c[(i + 1) % c.size()].xyz));
  return area;
}

// The normal GLU takes when the program gives (0, 0, 0): the vertices'
// plane, facing so that the contours' total signed area is not negative;
// where the areas cancel, toward the positive side of its largest component.
// False when the vertices span no plane.
bool computedNormal(const std::vector<std::vector<TessVertex>>& contours, Vec3& n) {
  std::vector<const Vec3*> pts;
  for (const auto& c : contours)
    for (const auto& v : c) pts.push_back(&v.xyz);
  if (pts.empty()) return false;
  double extent = 0;
  for (const Vec3* p : pts) extent = std::max(extent, length3(sub(*p, *pts[0])));
  const double tiny = 1e-12 * extent * extent;
  n = areaVector(contours);
  if (length3(n) > tiny) return true;
  n = widestTriangleNormal(pts);
  if (!(length3(n) > tiny)) return false;
  const Projection proj = projectionAlong(n);
  const double area = signedArea(contours, proj);
  if (std::fabs(area) > tiny ? area < 0 : n[proj.a] < 0) n = {-n[0], -n[1], -n[2]};
  return true;
}

// ---- The arrangement -------------------------------------------------------

// The vertices, at least kEps apart, and the edges between them, each with
// how many times the contours run along it forwards less backwards.
struct Edge {
  int a, b, count;
};
struct Mesh {
  std::vector<TessVertex> v;
  std::vector<Edge> e;
};

Pt at(const Mesh& m, int i) { return m.v[i].p; }

// The vertex within kEps of p, or -1.
int vertexNear(const Mesh& m, Pt p) {
  for (size_t i = 0; i < m.v.size(); ++i)
    if (std::fabs(m.v[i].p.s - p.s) <= kEps && std::fabs(m.v[i].p.t - p.t) <= kEps) return int(i);
  return -1;
}

// The contours' vertices projected and scaled by a power of two (which keeps
// them exact) into [-1, 1], coincident ones merged into the first, and the
// contours' edges between them.
Mesh meshOf(const std::vector<std::vector<TessVertex>>& contours, const Projection& proj) {
  double largest = 0;
  for (const auto& c : contours)
    for (const auto& v : c) largest = std::max({largest, std::fabs(proj(v.xyz).s), std::fabs(proj(v.xyz).t)});
  int exponent = 0;
  std::frexp(largest, &exponent);
  Mesh m;
  for (const auto& c : contours) {
    std::vector<int> ids;
    for (TessVertex v : c) {
      const Pt p = proj(v.xyz);
      v.p = {std::ldexp(p.s, -exponent), std::ldexp(p.t, -exponent)};
      int id = vertexNear(m, v.p);
      if (id < 0) id = int(m.v.size()), m.v.push_back(v);
      ids.push_back(id);
    }
    for (size_t i = 0; i < ids.size(); ++i)
      if (ids[i] != ids[(i + 1) % ids.size()]) m.e.push_back({ids[i], ids[(i + 1) % ids.size()], 1});
  }
  return m;
}

// Whether x lies on edge a-b between its ends: within kEps of its line.
bool onEdge(Pt x, Pt a, Pt b) {
  const Pt d = b - a;
  const double len2 = dot(d, d), along = dot(x - a, d), off = cross(d, x - a);
  return along > 0 && along < len2 && off * off <= kEps * kEps * len2;
}

void splitEdge(Mesh& m, size_t k, int x) {
  const Edge e = m.e[k];
  m.e[k] = {e.a, x, e.count};
  m.e.push_back({x, e.b, e.count});
}

// The vertex where edges i and j cross properly, new unless one lies within
// kEps, made by the combine callback with the four ends' data weighted by
// where it lies along each edge; -1 when they do not cross, -2 when the
// vertex could not be made.
int crossingVertex(Mesh& m, const Edge& ei, const Edge& ej, GLUtesselator* tess) {
  const Pt A = at(m, ei.a), B = at(m, ei.b), C = at(m, ej.a), D = at(m, ej.b);
  if (!crossInside(A, B, C, D)) return -1;
  const double o1 = orient(A, B, C), o2 = orient(A, B, D), o3 = orient(C, D, A), o4 = orient(C, D, B);
  const double t = o3 / (o3 - o4), u = o1 / (o1 - o2);
  const Pt x{A.s + t * (B.s - A.s), A.t + t * (B.t - A.t)};
  const int near = vertexNear(m, x);
  if (near >= 0) return near;
  const int ends[4] = {ei.a, ei.b, ej.a, ej.b};
  const double w[4] = {(1 - t) / 2, t / 2, (1 - u) / 2, u / 2};
  Vec3 xyz{0, 0, 0};
  void* from[4];
  GLfloat weight[4];
  for (int k = 0; k < 4; ++k) {
    from[k] = m.v[ends[k]].data, weight[k] = GLfloat(w[k]);
    for (int c = 0; c < 3; ++c) xyz[c] += w[k] * m.v[ends[k]].xyz[c];
  }
  void* data = tess->combined(xyz, from, weight);
  if (!data) return -2;
  m.v.push_back({xyz, x, data});
  return int(m.v.size()) - 1;
}

// Cuts edges i and j where they meet: at an end of one inside the other, or
// where they cross. False when a crossing needed a vertex the program did
// not make.
bool cutPair(Mesh& m, size_t i, size_t j, GLUtesselator* tess) {
  for (;;) {
    const Edge ei = m.e[i], ej = m.e[j];
    const Pt A = at(m, ei.a), B = at(m, ei.b), C = at(m, ej.a), D = at(m, ej.b);
    if (std::max(A.s, B.s) + kEps < std::min(C.s, D.s) || std::max(C.s, D.s) + kEps < std::min(A.s, B.s) ||
        std::max(A.t, B.t) + kEps < std::min(C.t, D.t) || std::max(C.t, D.t) + kEps < std::min(A.t, B.t))
      return true;
    if (ej.a != ei.a && ej.a != ei.b && onEdge(C, A, B)) { splitEdge(m, i, ej.a); continue; }
    if (ej.b != ei.a && ej.b != ei.b && onEdge(D, A, B)) { splitEdge(m, i, ej.b); continue; }
    if (ei.a != ej.a && ei.a != ej.b && onEdge(A, C, D)) { splitEdge(m, j, ei.a); continue; }
    if (ei.b != ej.a && ei.b != ej.b && onEdge(B, C, D)) { splitEdge(m, j, ei.b); continue; }
    const int x = crossingVertex(m, ei, ej, tess);
    if (x == -2) return false;
    if (x < 0) return true;
    if (x != ei.a && x != ei.b) splitEdge(m, i, x);
    if (x != ej.a && x != ej.b) splitEdge(m, j, x);
  }
}

// Every edge cut at every point where it meets another, so that edges meet
// only at their ends. An edge cut is rechecked, as its pieces are, against
// every edge before it.
enum class Cut { Done, NeedCombine, RunAway };
Cut cutAll(Mesh& m, GLUtesselator* tess) {
  const size_t limit = 4 * (m.e.size() + 1) * (m.e.size() + 1);  // only tangled rounding could pass it
  for (size_t i = 0; i < m.e.size(); ++i)
    for (size_t j = 0; j < i; ++j) {
      if (!cutPair(m, i, j, tess)) return Cut::NeedCombine;
      if (m.e.size() > limit) return Cut::RunAway;
    }
  return Cut::Done;
}

// Edges along the same two vertices become one, their counts summed with
// direction; an edge the contours run along as often each way divides
// nothing and goes.
void mergeEdges(Mesh& m) {
  std::map<std::pair<int, int>, int> net;
  for (const Edge& e : m.e) {
    if (e.a < e.b) net[{e.a, e.b}] += e.count;
    else net[{e.b, e.a}] -= e.count;
  }
  m.e.clear();
  for (const auto& [ends, count] : net)
    if (count) m.e.push_back({ends.first, ends.second, count});
}

// ---- Faces -----------------------------------------------------------------
// Half-edge 2k runs along edge k from a to b, 2k + 1 back; each has its face
// on its left. A face is bounded by one counter-clockwise cycle of
// half-edges, and holds as holes the outer (clockwise) cycles of the
// arrangement's pieces that lie inside it; face 0 is the unbounded one.

int origin(const Mesh& m, int h) { return h & 1 ? m.e[h >> 1].b : m.e[h >> 1].a; }
int countAlong(const Mesh& m, int h) { return h & 1 ? -m.e[h >> 1].count : m.e[h >> 1].count; }

struct Faces {
  std::vector<int> next;                 // the half-edge after each round its face
  std::vector<int> cycleOf;              // each half-edge's cycle
  std::vector<std::vector<int>> cycles;  // each cycle's half-edges in order
  std::vector<double> area;              // each cycle's signed area
  std::vector<bool> outer;               // whether a cycle is its piece's outer one
  std::vector<int> faceOf;               // each cycle's face
  std::vector<int> winding;              // each face's winding number
  std::vector<bool> interior;            // each face's place under the rule
  int face(int h) const { return faceOf[cycleOf[h]]; }
};

// next[h]: at h's end, the half-edge leaving it just clockwise of h's twin.
std::vector<int> linkHalfEdges(const Mesh& m) {
  const int halves = int(m.e.size()) * 2;
  std::vector<std::vector<int>> leaving(m.v.size());
  for (int h = 0; h < halves; ++h) leaving[origin(m, h)].push_back(h);
  std::vector<int> rank(halves), next(halves);
  for (auto& out : leaving) {
    auto angle = [&](int h) {
      const Pt d = at(m, origin(m, h ^ 1)) - at(m, origin(m, h));
      return std::atan2(d.t, d.s);
    };
    std::sort(out.begin(), out.end(), [&](int g, int h) { return angle(g) < angle(h); });
    for (size_t k = 0; k < out.size(); ++k) rank[out[k]] = int(k);
  }
  for (int h = 0; h < halves; ++h) {
    const auto& out = leaving[origin(m, h ^ 1)];
    next[h] = out[(rank[h ^ 1] + out.size() - 1) % out.size()];
  }
  return next;
}

void traceCycles(const Mesh& m, Faces& f) {
  f.next = linkHalfEdges(m);
  f.cycleOf.assign(f.next.size(), -1);
  for (int h = 0; h < int(f.next.size()); ++h) {
    if (f.cycleOf[h] >= 0) continue;
    std::vector<int> cycle;
    double area = 0;
    for (int g = h; f.cycleOf[g] < 0; g = f.next[g]) {
      f.cycleOf[g] = int(f.cycles.size());
      cycle.push_back(g);
      area += cross(at(m, origin(m, g)), at(m, origin(m, g ^ 1)));
    }
    f.cycles.push_back(std::move(cycle));
    f.area.push_back(area / 2);
  }
}

int findRoot(std::vector<int>& parent, int x) {
  while (parent[x] != x) x = parent[x] = parent[parent[x]];
  return x;
}

// Each piece of the arrangement (a set of edges joined at vertices): its
// cycles, and which of them bounds it from outside, the one of least area.
std::vector<int> markOuterCycles(const Mesh& m, Faces& f) {
  std::vector<int> parent(m.v.size());
  std::iota(parent.begin(), parent.end(), 0);
  for (const Edge& e : m.e) parent[findRoot(parent, e.a)] = findRoot(parent, e.b);
  std::vector<int> pieceOf(f.cycles.size()), outerOfPiece(m.v.size(), -1);
  for (size_t c = 0; c < f.cycles.size(); ++c) {
    const int piece = pieceOf[c] = findRoot(parent, origin(m, f.cycles[c][0]));
    int& o = outerOfPiece[piece];
    if (o < 0 || f.area[c] < f.area[o]) o = int(c);
  }
  f.outer.assign(f.cycles.size(), false);
  for (int o : outerOfPiece)
    if (o >= 0) f.outer[o] = true;
  return pieceOf;
}

// Whether p lies inside the cycle (crossings of a rightward ray).
bool insideCycle(const Mesh& m, const std::vector<int>& cycle, Pt p) {
  bool in = false;
  for (int h : cycle) {
    const Pt a = at(m, origin(m, h)), b = at(m, origin(m, h ^ 1));
    if ((a.t > p.t) != (b.t > p.t) && p.s < a.s + (p.t - a.t) * (b.s - a.s) / (b.t - a.t)) in = !in;
  }
  return in;
}

// Every cycle's face: a counter-clockwise cycle bounds a face of its own; a
// piece's outer cycle is a hole in the smallest such cycle of another piece
// around it, or in the unbounded face.
void assignFaces(const Mesh& m, Faces& f) {
  const std::vector<int> pieceOf = markOuterCycles(m, f);
  f.faceOf.assign(f.cycles.size(), 0);
  int faces = 1;
  for (size_t c = 0; c < f.cycles.size(); ++c)
    if (!f.outer[c]) f.faceOf[c] = faces++;
  for (size_t c = 0; c < f.cycles.size(); ++c) {
    if (!f.outer[c]) continue;
    const Pt p = at(m, origin(m, f.cycles[c][0]));
    double best = HUGE_VAL;
    for (size_t z = 0; z < f.cycles.size(); ++z)
      if (!f.outer[z] && pieceOf[z] != pieceOf[c] && f.area[z] < best && insideCycle(m, f.cycles[z], p))
        best = f.area[z], f.faceOf[c] = f.faceOf[z];
  }
  f.winding.assign(faces, 0);
}

// Winding numbers from the unbounded face's 0 outwards: crossing half-edge h
// from its left face to its right one takes away the count along h.
void windFaces(const Mesh& m, Faces& f) {
  std::vector<std::vector<int>> cyclesOfFace(f.winding.size());
  for (size_t c = 0; c < f.cycles.size(); ++c) cyclesOfFace[f.faceOf[c]].push_back(int(c));
  std::vector<bool> done(f.winding.size(), false);
  std::vector<int> queue{0};
  done[0] = true;
  for (size_t q = 0; q < queue.size(); ++q)
    for (int c : cyclesOfFace[queue[q]])
      for (int h : f.cycles[c]) {
        const int other = f.face(h ^ 1);
        if (done[other]) continue;
        done[other] = true;
        f.winding[other] = f.winding[queue[q]] - countAlong(m, h);
        queue.push_back(other);
      }
}

bool keeps(GLenum rule, int w) {
  switch (rule) {
    case GLU_TESS_WINDING_ODD: return w & 1;
    case GLU_TESS_WINDING_NONZERO: return w != 0;
    case GLU_TESS_WINDING_POSITIVE: return w > 0;
    case GLU_TESS_WINDING_NEGATIVE: return w < 0;
    default: return w >= 2 || w <= -2;  // GLU_TESS_WINDING_ABS_GEQ_TWO
  }
}

Faces facesOf(const Mesh& m, GLenum rule) {
  Faces f;
  traceCycles(m, f);
  assignFaces(m, f);
  windFaces(m, f);
  for (int w : f.winding) f.interior.push_back(keeps(rule, w));
  return f;
}

// ---- Output ----------------------------------------------------------------

// The interior's boundary as loops with the interior on their left: from
// each half-edge between an interior face (left) and an exterior one, on
// clockwise round its end through interior faces to the next such one.
void emitLoops(GLUtesselator* tess, const Mesh& m, const Faces& f) {
  auto boundary = [&](int h) { return f.interior[f.face(h)] && !f.interior[f.face(h ^ 1)]; };
  std::vector<bool> used(f.next.size(), false);
  for (int h = 0; h < int(f.next.size()); ++h) {
    if (used[h] || !boundary(h)) continue;
    tess->emitBegin(GL_LINE_LOOP);
    for (int g = h; !used[g];) {
      used[g] = true;
      tess->emitVertex(m.v[origin(m, g)].data);
      g = f.next[g];
      while (!boundary(g)) g = f.next[g ^ 1];
    }
    tess->emitEnd();
  }
}

// A polygon being triangulated: its vertices in order, each with whether the
// edge to the next one bounds the interior.
struct Corner {
  int v;
  bool boundary;
};
using Ring = std::vector<Corner>;

struct Triangle {
  Corner c[3];
};

// Whether direction x from corner p (between a before it and b after it,
// the inside on the left) points into the inside.
bool inWedge(Pt a, Pt p, Pt b, Pt x) {
  const bool left1 = orient(a, p, x) > 0, left2 = orient(p, b, x) > 0;
  return orient(a, p, b) >= 0 ? left1 && left2 : left1 || left2;
}

// Whether segment h-p meets no edge of the rings other than at h and p.
bool clearSight(const Mesh& m, int h, int p, const std::vector<const Ring*>& rings) {
  const Pt H = at(m, h), P = at(m, p);
  for (const Ring* r : rings)
    for (size_t k = 0; k < r->size(); ++k) {
      const int q1 = (*r)[k].v, q2 = (*r)[(k + 1) % r->size()].v;
      const Pt Q1 = at(m, q1), Q2 = at(m, q2);
      if ((q1 != h && q1 != p && onEdge(Q1, H, P)) || (q2 != h && q2 != p && onEdge(Q2, H, P))) return false;
      if (q1 != h && q1 != p && q2 != h && q2 != p && crossInside(H, P, Q1, Q2)) return false;
    }
  return true;
}

// The corner of ring r at vertex v whose inside takes direction toward x, or -1.
int cornerFacing(const Mesh& m, const Ring& r, int v, Pt x) {
  for (size_t k = 0; k < r.size(); ++k)
    if (r[k].v == v) {
      const Pt a = at(m, r[(k + r.size() - 1) % r.size()].v), b = at(m, r[(k + 1) % r.size()].v);
      if (inWedge(a, at(m, v), b, x)) return int(k);
    }
  return -1;
}

// Joins the hole to the ring along a slit, run both ways, from the hole's
// rightmost vertex to the nearest ring vertex right of it that it sees past
// the ring and the holes still to join (one such always exists).
void joinHole(const Mesh& m, Ring& ring, const Ring& hole, const std::vector<const Ring*>& rest) {
  size_t hk = 0;
  for (size_t k = 1; k < hole.size(); ++k)
    if (at(m, hole[k].v).s > at(m, hole[hk].v).s) hk = k;
  const int h = hole[hk].v;
  const Pt H = at(m, h);
  std::vector<size_t> order;
  for (size_t k = 0; k < ring.size(); ++k)
    if (at(m, ring[k].v).s > H.s) order.push_back(k);
  auto dist = [&](size_t k) { const Pt d = at(m, ring[k].v) - H; return dot(d, d); };
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return dist(a) < dist(b); });
  std::vector<const Ring*> rings = rest;
  rings.push_back(&ring);
  for (size_t k : order) {
    const int p = ring[k].v;
    const int pc = cornerFacing(m, ring, p, H), hc = cornerFacing(m, hole, h, at(m, p));
    if (pc < 0 || !clearSight(m, h, p, rings)) continue;
    const size_t start = hc < 0 ? hk : size_t(hc);
    Ring slit;
    for (size_t i = 0; i < hole.size(); ++i) slit.push_back(hole[(start + i) % hole.size()]);
    slit.push_back({h, false});
    slit.push_back(ring[pc]);
    ring[pc].boundary = false;
    ring.insert(ring.begin() + pc + 1, slit.begin(), slit.end());
    return;
  }
}

// Ear clipping: a corner turning left whose triangle holds no other corner
// (corners at the same vertex aside) is cut off, its diagonal becoming an
// inner edge; corners brought together at one vertex are joined. When no
// corner is an ear, one that turns by nothing goes; when there is none of
// those either, the rest is given up (it has no area, or rounding has
// tangled it).
struct EarClipper {
  const Mesh& m;
  Ring r;
  std::vector<Triangle>& out;
  std::vector<int> prev, next;
  int left, any = 0;  // corners left, and one of them

  EarClipper(const Mesh& mesh, Ring ring, std::vector<Triangle>& triangles)
      : m(mesh), r(std::move(ring)), out(triangles), prev(r.size()), next(r.size()), left(int(r.size())) {
    for (int k = 0; k < left; ++k) prev[k] = (k + left - 1) % left, next[k] = (k + 1) % left;
  }
  Pt pt(int k) const { return at(m, r[k].v); }
  void unlink(int k) {
    next[prev[k]] = next[k], prev[next[k]] = prev[k];
    --left, any = next[k];
  }
  // Removes corner b, then the one before it if it now stands at the same vertex as its next.
  void remove(int b) {
    const int a = prev[b];
    unlink(b);
    if (left > 1 && r[a].v == r[next[a]].v) unlink(a);
  }
  // Whether a, b, c turn left, b standing off the line from a to c by more than kEps.
  bool turnsLeft(int a, int b, int c) const {
    const Pt d = pt(c) - pt(a);
    const double o = orient(pt(a), pt(b), pt(c));
    return o > 0 && o * o > kEps * kEps * dot(d, d);
  }
  // Whether p is left of the line from corner u to corner v or within kEps of it.
  bool touches(int u, int v, Pt p) const {
    const Pt d = pt(v) - pt(u);
    const double o = orient(pt(u), pt(v), p);
    return o >= 0 || o * o <= kEps * kEps * dot(d, d);
  }
  bool isEar(int b) const {
    const int a = prev[b], c = next[b];
    if (!turnsLeft(a, b, c)) return false;
    for (int k = next[c]; k != a; k = next[k]) {
      const int v = r[k].v;
      if (v == r[a].v || v == r[b].v || v == r[c].v) continue;
      if (touches(a, b, pt(k)) && touches(b, c, pt(k)) && touches(c, a, pt(k))) return false;
    }
    return true;
  }
  bool dropFlat() {
    for (int k = 0, b = any; k < left; ++k, b = next[b]) {
      const Pt a = pt(prev[b]), c = pt(next[b]), d = c - a;
      const double off = orient(a, pt(b), c);
      if (off * off > kEps * kEps * std::max(dot(d, d), kEps * kEps)) continue;
      r[prev[b]].boundary = r[prev[b]].boundary && r[b].boundary;
      remove(b);
      return true;
    }
    return false;
  }
  void run() {
    for (int b = any, misses = 0; left > 3;) {
      if (isEar(b)) {
        const int a = prev[b], c = next[b];
        out.push_back({{r[a], r[b], {r[c].v, false}}});
        r[a].boundary = false;
        remove(b);
        b = any, misses = 0;
      } else if (++misses > left) {
        if (!dropFlat()) return;
        b = any, misses = 0;
      } else {
        b = next[b];
      }
    }
    const int a = any, b = next[a], c = next[b];
    if (left == 3 && turnsLeft(a, b, c)) out.push_back({{r[a], r[b], r[c]}});
  }
};

// The ring of a cycle: its vertices, each edge marked as bounding the
// interior when the face across it is outside.
Ring ringOf(const Mesh& m, const Faces& f, const std::vector<int>& cycle) {
  Ring r;
  for (int h : cycle) r.push_back({origin(m, h), !f.interior[f.face(h ^ 1)]});
  return r;
}

// Each interior face as triangles: its holes joined to its outer cycle,
// rightmost hole first, then its ears clipped.
std::vector<Triangle> triangulate(const Mesh& m, const Faces& f) {
  std::vector<Ring> outerRing(f.winding.size());
  std::vector<std::vector<Ring>> holes(f.winding.size());
  for (size_t c = 0; c < f.cycles.size(); ++c) {
    if (!f.interior[f.faceOf[c]]) continue;
    if (f.outer[c]) holes[f.faceOf[c]].push_back(ringOf(m, f, f.cycles[c]));
    else outerRing[f.faceOf[c]] = ringOf(m, f, f.cycles[c]);
  }
  std::vector<Triangle> out;
  for (size_t face = 1; face < f.winding.size(); ++face) {
    if (!f.interior[face]) continue;
    auto rightmost = [&](const Ring& r) {
      double s = -HUGE_VAL;
      for (const Corner& c : r) s = std::max(s, at(m, c.v).s);
      return s;
    };
    auto& hs = holes[face];
    std::sort(hs.begin(), hs.end(), [&](const Ring& a, const Ring& b) { return rightmost(a) > rightmost(b); });
    for (size_t k = 0; k < hs.size(); ++k) {
      std::vector<const Ring*> rest;
      for (size_t j = k + 1; j < hs.size(); ++j) rest.push_back(&hs[j]);
      joinHole(m, outerRing[face], hs[k], rest);
    }
    if (outerRing[face].size() >= 3) EarClipper(m, outerRing[face], out).run();
  }
  return out;
}

// The triangles as one GL_TRIANGLES primitive; with an edge flag callback
// each vertex is preceded by the flag of the edge it starts whenever the flag
// changes.
void emitTriangles(GLUtesselator* tess, const Mesh& m, const std::vector<Triangle>& tris) {
  if (tris.empty()) return;
  const bool flags = tess->wantsEdgeFlags();
  int last = -1;
  tess->emitBegin(GL_TRIANGLES);
  for (const Triangle& t : tris)
    for (const Corner& c : t.c) {
      if (flags && int(c.boundary) != last) tess->emitEdgeFlag(c.boundary), last = c.boundary;
      tess->emitVertex(m.v[c.v].data);
    }
  tess->emitEnd();
}

// The polygon the program gave, tessellated into the callbacks.
void tessellate(GLUtesselator* tess, const std::vector<std::vector<TessVertex>>& contours) {
  Vec3 n = tess->normal;
  if (n[0] == 0 && n[1] == 0 && n[2] == 0 && !computedNormal(contours, n)) return;
  Mesh m = meshOf(contours, projectionAlong(n));
  const Cut cut = cutAll(m, tess);
  if (cut == Cut::NeedCombine) tess->fail(GLU_TESS_NEED_COMBINE_CALLBACK);
  if (cut != Cut::Done) return;
  mergeEdges(m);
  if (m.e.empty()) return;
  const Faces f = facesOf(m, tess->windingRule);
  if (tess->boundaryOnly) emitLoops(tess, m, f);
  else emitTriangles(tess, m, triangulate(m, f));
}

// Brings the tessellator forward to the state a call needs, reporting each
// call the program left out as GLU does and making it.
void reach(GLUtesselator* tess, TessState want) {
  if (tess->state == TessState::Dormant && want != TessState::Dormant) {
    tess->polygonData = nullptr;
    tess->fail(GLU_TESS_MISSING_BEGIN_POLYGON);
    tess->state = TessState::InPolygon;
    tess->contours.clear();
  }
  if (tess->state == TessState::InPolygon && want == TessState::InContour) {
    tess->fail(GLU_TESS_MISSING_BEGIN_CONTOUR);
    tess->state = TessState::InContour;
    tess->contours.emplace_back();
  }
}
}  // namespace

extern "C" GLUtesselator* gluNewTess() { return new (std::nothrow) GLUtesselator; }

extern "C" void gluDeleteTess(GLUtesselator* tess) { delete tess; }

extern "C" void gluTessCallback(GLUtesselator* tess, GLenum which, _GLUfuncptr fn) {
  auto set = [fn](auto& slot) { slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(fn); };
  switch (which) {
    case GLU_TESS_BEGIN: set(tess->begin); break;
    case GLU_TESS_BEGIN_DATA: set(tess->beginData); break;
    case GLU_TESS_EDGE_FLAG: set(tess->edgeFlag); break;
    case GLU_TESS_EDGE_FLAG_DATA: set(tess->edgeFlagData); break;
    case GLU_TESS_VERTEX: set(tess->vertex); break;
    case GLU_TESS_VERTEX_DATA: set(tess->vertexData); break;
    case GLU_TESS_END: set(tess->end); break;
    case GLU_TESS_END_DATA: set(tess->endData); break;
    case GLU_TESS_ERROR: set(tess->error); break;
    case GLU_TESS_ERROR_DATA: set(tess->errorData); break;
    case GLU_TESS_COMBINE: set(tess->combine); break;
    case GLU_TESS_COMBINE_DATA: set(tess->combineData); break;
    default: tess->fail(GLU_INVALID_ENUM);
  }
}

extern "C" void gluTessProperty(GLUtesselator* tess, GLenum which, GLdouble value) {
  switch (which) {
    case GLU_TESS_WINDING_RULE: {
      const GLenum rule = GLenum(value);
      if (value != double(rule) || rule < GLU_TESS_WINDING_ODD || rule > GLU_TESS_WINDING_ABS_GEQ_TWO)
        return tess->fail(GLU_INVALID_VALUE);
      tess->windingRule = rule;
      return;
    }
    case GLU_TESS_BOUNDARY_ONLY: tess->boundaryOnly = value != 0; return;
    case GLU_TESS_TOLERANCE:
      if (!(value >= 0 && value <= 1)) return tess->fail(GLU_INVALID_VALUE);
      tess->tolerance = value;
      return;
    default: tess->fail(GLU_INVALID_ENUM);
  }
}

extern "C" void gluGetTessProperty(GLUtesselator* tess, GLenum which, GLdouble* value) {
  switch (which) {
    case GLU_TESS_WINDING_RULE: *value = tess->windingRule; return;
    case GLU_TESS_BOUNDARY_ONLY: *value = tess->boundaryOnly; return;
    case GLU_TESS_TOLERANCE: *value = tess->tolerance; return;
    default: *value = 0, tess->fail(GLU_INVALID_ENUM);
  }
}

extern "C" void gluTessNormal(GLUtesselator* tess, GLdouble x, GLdouble y, GLdouble z) { tess->normal = {x, y, z}; }

// A polygon begun inside another is reported and the other one dropped.
extern "C" void gluTessBeginPolygon(GLUtesselator* tess, GLvoid* data) {
  if (tess->state != TessState::Dormant) tess->fail(GLU_TESS_MISSING_END_POLYGON);
  tess->state = TessState::InPolygon, tess->polygonData = data;
  tess->contours.clear();
}

extern "C" void gluTessBeginContour(GLUtesselator* tess) {
  if (tess->state == TessState::InContour) tess->fail(GLU_TESS_MISSING_END_CONTOUR);
  else reach(tess, TessState::InPolygon);
  tess->state = TessState::InContour;
  tess->contours.emplace_back();
}

// The vertex's coordinates are copied; one beyond GLU_TESS_MAX_COORD (or not
// a number) is reported and clamped.
extern "C" void gluTessVertex(GLUtesselator* tess, GLdouble* location, GLvoid* data) {
  reach(tess, TessState::InContour);
  Vec3 xyz{location[0], location[1], location[2]};
  bool tooLarge = false;
  for (double& c : xyz)
    if (!(std::fabs(c) <= GLU_TESS_MAX_COORD)) {
      tooLarge = true;
      c = std::isnan(c) ? 0 : std::copysign(GLU_TESS_MAX_COORD, c);
    }
  if (tooLarge) tess->fail(GLU_TESS_COORD_TOO_LARGE);
  tess->contours.back().push_back({xyz, {0, 0}, data});
}

extern "C" void gluTessEndContour(GLUtesselator* tess) {
  reach(tess, TessState::InContour);
  tess->state = TessState::InPolygon;
}

// The polygon's output goes to the callbacks before this returns; the
// tessellator is free for the next polygon while they run, and outside a
// polygon the data callbacks are given null.
extern "C" void gluTessEndPolygon(GLUtesselator* tess) {
  if (tess->state == TessState::Dormant) return tess->fail(GLU_TESS_MISSING_BEGIN_POLYGON);
  if (tess->state == TessState::InContour) tess->fail(GLU_TESS_MISSING_END_CONTOUR);
  tess->state = TessState::Dormant;
  const std::vector<std::vector<TessVertex>> contours = std::move(tess->contours);
  tess->contours.clear();
  tessellate(tess, contours);
  tess->polygonData = nullptr;
}

// The older interface: one polygon whose contours follow each other; the
// contour type is a hint the winding numbers make needless.
extern "C" void gluBeginPolygon(GLUtesselator* tess) {
  gluTessBeginPolygon(tess, nullptr);
  gluTessBeginContour(tess);
}

extern "C" void gluNextContour(GLUtesselator* tess, GLenum type) {
  gluTessEndContour(tess);
  gluTessBeginContour(tess);
}

extern "C" void gluEndPolygon(GLUtesselator* tess) {
  gluTessEndContour(tess);
  gluTessEndPolygon(tess);
}
