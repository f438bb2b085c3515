// The polygon tessellator through its callbacks. For a table of polygons
// under every winding rule, the winding numbers are computed here from the
// contours: the triangles must cover each sample point of the rule's
// interior once and no other, the boundary loops must wind once about the
// interior and nowhere else, edge flags must mark exactly the edges on its
// boundary, and each crossing must come from one combine call. Misuse is
// reported through the error callback; one test draws through the driver.
#include <gtest/gtest.h>
#include <windows.h>
#include <GL/gl.h>
#include <GL/glu.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>
#include "window.h"

namespace {
using P2 = std::array<double, 2>;
using P3 = std::array<double, 3>;
using Contours = std::vector<std::vector<P2>>;

const GLenum kRules[] = {GLU_TESS_WINDING_ODD, GLU_TESS_WINDING_NONZERO, GLU_TESS_WINDING_POSITIVE,
                         GLU_TESS_WINDING_NEGATIVE, GLU_TESS_WINDING_ABS_GEQ_TWO};

bool ruleKeeps(GLenum rule, int w) {
  switch (rule) {
    case GLU_TESS_WINDING_ODD: return w % 2 != 0;
    case GLU_TESS_WINDING_NONZERO: return w != 0;
    case GLU_TESS_WINDING_POSITIVE: return w > 0;
    case GLU_TESS_WINDING_NEGATIVE: return w < 0;
    default: return std::abs(w) >= 2;
  }
}

double cross(P2 o, P2 a, P2 b) { return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]); }

// The winding number of the closed loops about q (q on none of them).
int windingAt(const Contours& loops, P2 q) {
  int w = 0;
  for (const auto& c : loops)
    for (size_t i = 0; i < c.size(); ++i) {
      const P2 a = c[i], b = c[(i + 1) % c.size()];
      if (a[1] <= q[1] && b[1] > q[1] && cross(a, b, q) > 0) ++w;
      if (b[1] <= q[1] && a[1] > q[1] && cross(a, b, q) < 0) --w;
    }
  return w;
}

double signedArea(const Contours& loops) {
  double a = 0;
  for (const auto& c : loops)
    for (size_t i = 0; i < c.size(); ++i) a += cross({0, 0}, c[i], c[(i + 1) % c.size()]) / 2;
  return a;
}

double distanceToSegment(P2 q, P2 a, P2 b) {
  const double dx = b[0] - a[0], dy = b[1] - a[1], len2 = dx * dx + dy * dy;
  const double t = len2 > 0 ? std::clamp(((q[0] - a[0]) * dx + (q[1] - a[1]) * dy) / len2, 0.0, 1.0) : 0;
  return std::hypot(q[0] - a[0] - t * dx, q[1] - a[1] - t * dy);
}

// Whether q lies within a hair of an edge, where its winding number is ambiguous.
bool onAnEdge(const Contours& cs, P2 q) {
  for (const auto& c : cs)
    for (size_t k = 0; k < c.size(); ++k)
      if (distanceToSegment(q, c[k], c[(k + 1) % c.size()]) <= 1e-9) return true;
  return false;
}

// A grid of points over the contours' box, none on an edge; made once for
// each polygon.
std::vector<P2> gridOf(const Contours& cs) {
  double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
  for (const auto& c : cs)
    for (P2 p : c)
      for (int k = 0; k < 2; ++k) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
  std::vector<P2> out;
  constexpr int kSteps = 71;
  for (int i = 0; i < kSteps; ++i)
    for (int j = 0; j < kSteps; ++j) {
      const P2 q{lo[0] + (hi[0] - lo[0]) * (i + 0.4142) / kSteps, lo[1] + (hi[1] - lo[1]) * (j + 0.2718) / kSteps};
      if (!onAnEdge(cs, q)) out.push_back(q);
    }
  return out;
}
const std::vector<P2>& samplePoints(const Contours& cs) {
  static std::map<const Contours*, std::vector<P2>> made;
  auto it = made.find(&cs);
  return it != made.end() ? it->second : made[&cs] = gridOf(cs);
}

// ---- Recording the callbacks ----------------------------------------------

struct Primitive {
  GLenum type;
  std::vector<const P3*> v;
  std::vector<bool> flag;  // the edge flag in force at each vertex
};

struct Combine {
  P3 at;
  std::array<const P3*, 4> from;
  std::array<float, 4> weight;
};

// What one polygon's callbacks were given; the polygon data of every _DATA callback.
struct Record {
  std::deque<P3> points;  // the vertices given, then those combined (stable addresses)
  std::vector<Primitive> prims;
  std::vector<Combine> combines;
  std::vector<GLenum> errors;
  bool flag = true, combineGivesNull = false;
  int flagCalls = 0;
  bool known(const void* p) const {
    for (const P3& q : points)
      if (&q == p) return true;
    return false;
  }
};
Record& rec(void* data) { return *static_cast<Record*>(data); }

void onBegin(GLenum type, void* d) { rec(d).prims.push_back({type, {}, {}}); }
void onVertex(void* v, void* d) {
  rec(d).prims.back().v.push_back(static_cast<const P3*>(v));
  rec(d).prims.back().flag.push_back(rec(d).flag);
}
void onEnd(void*) {}
void onEdgeFlag(GLboolean f, void* d) { rec(d).flag = f, ++rec(d).flagCalls; }
void onError(GLenum e, void* d) { rec(d).errors.push_back(e); }
void onCombine(GLdouble at[3], void* from[4], GLfloat w[4], void** out, void* d) {
  Record& r = rec(d);
  r.combines.push_back({{at[0], at[1], at[2]},
                        {static_cast<P3*>(from[0]), static_cast<P3*>(from[1]), static_cast<P3*>(from[2]), static_cast<P3*>(from[3])},
                        {w[0], w[1], w[2], w[3]}});
  r.points.push_back({at[0], at[1], at[2]});
  *out = r.combineGivesNull ? nullptr : &r.points.back();
}

template <typename F>
void callback(GLUtesselator* t, GLenum which, F f) {
  gluTessCallback(t, which, reinterpret_cast<_GLUfuncptr>(f));
}

// How a polygon is given: the plane its 2D contours are laid in (origin plus
// x along u, y along v), the normal given, and the outputs asked for.
struct Given {
  GLenum rule = GLU_TESS_WINDING_ODD;
  P3 normal{0, 0, 0};
  P3 u{1, 0, 0}, v{0, 1, 0}, origin{0, 0, 0};
  bool boundaryOnly = false, edgeFlags = false, combine = true;
};

Record tessellate(const Contours& cs, const Given& s, Record r = {}) {
  GLUtesselator* t = gluNewTess();
  callback(t, GLU_TESS_BEGIN_DATA, onBegin);
  callback(t, GLU_TESS_VERTEX_DATA, onVertex);
  callback(t, GLU_TESS_END_DATA, onEnd);
  callback(t, GLU_TESS_ERROR_DATA, onError);
  if (s.edgeFlags) callback(t, GLU_TESS_EDGE_FLAG_DATA, onEdgeFlag);
  if (s.combine) callback(t, GLU_TESS_COMBINE_DATA, onCombine);
  gluTessProperty(t, GLU_TESS_WINDING_RULE, s.rule);
  gluTessProperty(t, GLU_TESS_BOUNDARY_ONLY, s.boundaryOnly);
  gluTessNormal(t, s.normal[0], s.normal[1], s.normal[2]);
  gluTessBeginPolygon(t, &r);
  for (const auto& c : cs) {
    gluTessBeginContour(t);
    for (P2 p : c) {
      r.points.push_back({});
      for (int k = 0; k < 3; ++k) r.points.back()[k] = s.origin[k] + p[0] * s.u[k] + p[1] * s.v[k];
      P3 copy = r.points.back();  // the tessellator must copy the coordinates
      gluTessVertex(t, copy.data(), &r.points.back());
    }
    gluTessEndContour(t);
  }
  gluTessEndPolygon(t);
  gluDeleteTess(t);
  return r;
}

// A recorded point back in the contours' 2D coordinates.
P2 flat(const Given& s, const P3& p) {
  P2 q{0, 0};
  for (int k = 0; k < 3; ++k) q[0] += (p[k] - s.origin[k]) * s.u[k], q[1] += (p[k] - s.origin[k]) * s.v[k];
  return q;
}

// The triangles of any mix of triangle primitives, each with its edge flags.
struct Tri {
  P2 p[3];
  bool flag[3];
};
std::vector<Tri> trianglesOf(const Record& r, const Given& s) {
  std::vector<Tri> out;
  for (const Primitive& pr : r.prims) {
    auto add = [&](size_t a, size_t b, size_t c) {
      out.push_back({{flat(s, *pr.v[a]), flat(s, *pr.v[b]), flat(s, *pr.v[c])}, {pr.flag[a], pr.flag[b], pr.flag[c]}});
    };
    for (size_t i = 2; i < pr.v.size(); ++i) {
      if (pr.type == GL_TRIANGLES && i % 3 == 2) add(i - 2, i - 1, i);
      if (pr.type == GL_TRIANGLE_FAN) add(0, i - 1, i);
      if (pr.type == GL_TRIANGLE_STRIP) i % 2 ? add(i - 1, i - 2, i) : add(i - 2, i - 1, i);
    }
  }
  return out;
}

bool insideTriangle(const Tri& t, P2 q) {
  return cross(t.p[0], t.p[1], q) > 0 && cross(t.p[1], t.p[2], q) > 0 && cross(t.p[2], t.p[0], q) > 0;
}

// ---- The polygons ----------------------------------------------------------

std::vector<P2> ellipse(double cx, double cy, double rx, double ry, int n, bool ccw) {
  std::vector<P2> out;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * M_PI * (ccw ? i : -i) / n;
    out.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
  }
  return out;
}

std::vector<P2> star(int points, int step, double r) {
  std::vector<P2> out;
  for (int i = 0; i < points; ++i) {
    const double a = 2 * M_PI * i * step / points + 0.3;
    out.push_back({r * std::cos(a), r * std::sin(a)});
  }
  return out;
}

struct Polygon {
  const char* name;
  Contours contours;
};

const Polygon kPolygons[] = {
    {"concave", {{{0, 0}, {6, 0}, {6, 4}, {4, 4}, {4, 1}, {2, 1}, {2, 4}, {0, 4}}}},
    {"hole", {{{0, 0}, {6, 0}, {6, 6}, {0, 6}}, {{2, 2}, {2, 4}, {4, 4}, {4, 2}}}},
    {"nested", {{{0, 0}, {6, 0}, {6, 6}, {0, 6}}, {{2, 2}, {4, 2}, {4, 4}, {2, 4}}}},
    {"twice", {{{0, 0}, {3, 0}, {3, 3}, {0, 3}}, {{0, 0}, {3, 0}, {3, 3}, {0, 3}}}},
    {"star", {star(5, 2, 5)}},
    {"hexagram", {star(3, 1, 5), {{0, -5.5}, {4.3, 2.2}, {-4.1, 2.4}}}},
    {"overlap", {{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {{2, 2}, {6, 2}, {6, 6}, {2, 6}}}},
    {"opposed", {{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {{2, 2}, {2, 6}, {6, 6}, {6, 2}}}},
    {"bowtie", {{{0, 0}, {4, 4}, {4, 0}, {0, 4}}}},
    {"concurrent", {{{0, 0}, {4, 4}, {4, 0}, {0, 4}}, {{2, -1}, {3, -1}, {2, 5}}}},
    {"touching", {{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {{4, 2}, {6, 0}, {6, 4}}, {{4, 4}, {5, 6}, {3, 6}}}},
    {"shared edge", {{{0, 0}, {3, 0}, {3, 3}, {0, 3}}, {{3, 1}, {6, 1}, {6, 4}, {3, 4}}}},
    {"letter A",  // outer contour clockwise, its hole counter-clockwise, as outline fonts give them
     {{{0, 0}, {3, 10}, {5, 10}, {8, 0}, {6, 0}, {5.4, 2}, {2.6, 2}, {2, 0}}, {{3.2, 4}, {4.8, 4}, {4, 7}}}},
    {"letter O", {ellipse(5, 5, 5, 6, 32, true), ellipse(5.3, 5, 3, 4, 24, false)}},
    // Crossings landing exactly on other edges and vertices, corners left flat by them.
    {"tangle", {{{2, 4}, {2, 2}, {3, 1}, {0, 4}, {4, 3}},
                {{4, 4}, {4, 1}, {3, 3}, {1, 5}, {1, 2}, {5, 0}, {1, 5}, {2, 1}, {5, 0}, {0, 4}},
                {{1, 3}, {1, 4}, {4, 1}, {1, 2}, {1, 3}}}},
    // Edges run back over themselves, cancelling, and leaving a crossing vertex on a straight edge.
    {"spurs", {{{1, 2}, {4, 2}, {0, 3}, {2, 5}, {2, 2}, {2, 4}}, {{2, 4}, {1, 1}, {2, 4}, {3, 4}}}},
    {"ring over square", {ellipse(0, 0, 4, 4, 20, true), ellipse(0, 0, 2, 2, 16, false), {{-1, -5}, {5, -5}, {5, 1}, {-1, 1}}}},
};

// The distinct points where two of the contours' edges cross, other than
// the vertices given (which need no new vertex).
size_t crossingsOf(const Contours& cs) {
  std::vector<std::pair<P2, P2>> edges;
  std::vector<P2> points;
  for (const auto& c : cs)
    for (size_t i = 0; i < c.size(); ++i) edges.push_back({c[i], c[(i + 1) % c.size()]}), points.push_back(c[i]);
  const size_t given = points.size();
  for (size_t i = 0; i < edges.size(); ++i)
    for (size_t j = 0; j < i; ++j) {
      const auto [a, b] = edges[i];
      const auto [c, d] = edges[j];
      if (!(cross(a, b, c) * cross(a, b, d) < 0 && cross(c, d, a) * cross(c, d, b) < 0)) continue;
      const double t = cross(c, d, a) / (cross(c, d, a) - cross(c, d, b));
      const P2 x{a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1])};
      bool seen = false;
      for (P2 q : points) seen = seen || std::hypot(q[0] - x[0], q[1] - x[1]) < 1e-9;
      if (!seen) points.push_back(x);
    }
  return points.size() - given;
}

// The signs that turn the contours' own winding numbers into those about the
// normal: the normal's facing or, when none is given, GLU's rule (total
// signed area not negative), which allows both when the areas cancel.
std::vector<int> facings(const Contours& cs, const Given& s) {
  const P3 n{s.u[1] * s.v[2] - s.u[2] * s.v[1], s.u[2] * s.v[0] - s.u[0] * s.v[2], s.u[0] * s.v[1] - s.u[1] * s.v[0]};
  const double along = s.normal[0] * n[0] + s.normal[1] * n[1] + s.normal[2] * n[2];
  if (along != 0) return {along > 0 ? 1 : -1};
  const double area = signedArea(cs);
  if (std::fabs(area) < 1e-9) return {1, -1};
  return {area > 0 ? 1 : -1};
}

std::string where(P2 p) { return std::to_string(p[0]) + "," + std::to_string(p[1]); }

// What is wrong with one polygon's triangles about a normal of this facing, or "".
std::string trianglesFault(const Contours& cs, const Given& s, const Record& r, int sign) {
  auto interior = [&](P2 q) { return ruleKeeps(s.rule, sign * windingAt(cs, q)); };
  const std::vector<Tri> tris = trianglesOf(r, s);
  for (const Primitive& p : r.prims) {
    if (s.edgeFlags && p.type != GL_TRIANGLES) return "a primitive other than GL_TRIANGLES with edge flags";
    for (const P3* v : p.v)
      if (!r.known(v)) return "a vertex neither given nor combined";
  }
  for (const Tri& t : tris) {
    if (!(sign * cross(t.p[0], t.p[1], t.p[2]) > 0)) return "a triangle clockwise about the normal at " + where(t.p[0]);
    const P2 centroid{(t.p[0][0] + t.p[1][0] + t.p[2][0]) / 3, (t.p[0][1] + t.p[1][1] + t.p[2][1]) / 3};
    if (!onAnEdge(cs, centroid) && !interior(centroid)) return "a triangle outside at " + where(centroid);
    for (int k = 0; s.edgeFlags && k < 3; ++k) {
      // Just outside the triangle across the edge's middle.
      const P2 a = t.p[k], b = t.p[(k + 1) % 3];
      const double d = 1e-7 * sign / std::hypot(b[0] - a[0], b[1] - a[1]);
      const P2 out{(a[0] + b[0]) / 2 + d * (b[1] - a[1]), (a[1] + b[1]) / 2 - d * (b[0] - a[0])};
      if (!onAnEdge(cs, out) && t.flag[k] == interior(out)) return "edge flag " + std::to_string(t.flag[k]) + " from " + where(a) + " to " + where(b);
    }
  }
  for (P2 q : samplePoints(cs)) {
    int covers = 0;
    for (const Tri& t : tris) covers += insideTriangle(sign > 0 ? t : Tri{{t.p[0], t.p[2], t.p[1]}, {}}, q);
    if (covers != (interior(q) ? 1 : 0)) return "point " + where(q) + " covered " + std::to_string(covers) + " times";
  }
  return "";
}

// What is wrong with one polygon's boundary loops about a normal of this facing, or "".
std::string loopsFault(const Contours& cs, const Given& s, const Record& r, int sign) {
  Contours loops;
  for (const Primitive& p : r.prims) {
    if (p.type != GL_LINE_LOOP) return "a primitive other than GL_LINE_LOOP";
    loops.emplace_back();
    for (const P3* v : p.v) loops.back().push_back(flat(s, *v));
  }
  for (P2 q : samplePoints(cs)) {
    const int w = sign * windingAt(loops, q);
    if (w != (ruleKeeps(s.rule, sign * windingAt(cs, q)) ? 1 : 0)) return "loops wind " + std::to_string(w) + " about " + where(q);
  }
  return "";
}

// The fault of the first facing allowed, or "" when one of them has none.
template <typename Check>
std::string faultOf(const Contours& cs, const Given& s, const Record& r, Check check) {
  std::string first;
  for (int sign : facings(cs, s)) {
    const std::string fault = check(cs, s, r, sign);
    if (fault.empty()) return "";
    if (first.empty()) first = fault;
  }
  return first;
}

// Each combine call: weights summing to 1 over given vertices, a place that
// is their weighted sum and lies where two edges cross.
void expectCombines(const Contours& cs, const Given& s, const Record& r) {
  for (const Combine& c : r.combines) {
    P3 sum{0, 0, 0};
    double total = 0;
    for (int k = 0; k < 4; ++k) {
      if (!c.from[k]) continue;
      EXPECT_TRUE(r.known(c.from[k]));
      total += c.weight[k];
      for (int j = 0; j < 3; ++j) sum[j] += c.weight[k] * (*c.from[k])[j];
    }
    EXPECT_NEAR(1, total, 1e-6);
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(c.at[j], sum[j], 1e-5);
    int near = 0;
    for (const auto& ct : cs)
      for (size_t k = 0; k < ct.size(); ++k) near += distanceToSegment(flat(s, c.at), ct[k], ct[(k + 1) % ct.size()]) < 1e-9;
    EXPECT_GE(near, 2);
  }
}

class Tess : public ::testing::TestWithParam<Polygon> {};

TEST_P(Tess, EveryRuleKeepsItsInteriorAsTrianglesLoopsAndEdgeFlags) {
  const Polygon& poly = GetParam();
  for (GLenum rule : kRules)
    for (P3 normal : {P3{0, 0, 1}, P3{0, 0, 0}, P3{0, 0, -1}}) {
      SCOPED_TRACE(::testing::Message() << "rule " << rule - GLU_TESS_WINDING_ODD << " normal z " << normal[2]);
      Given s;
      s.rule = rule, s.normal = normal;
      const Record plain = tessellate(poly.contours, s);
      EXPECT_EQ("", faultOf(poly.contours, s, plain, trianglesFault));
      EXPECT_EQ(crossingsOf(poly.contours), plain.combines.size());
      expectCombines(poly.contours, s, plain);
      EXPECT_TRUE(plain.errors.empty());
      s.edgeFlags = true;
      EXPECT_EQ("", faultOf(poly.contours, s, tessellate(poly.contours, s), trianglesFault));
      s.edgeFlags = false, s.boundaryOnly = true;
      EXPECT_EQ("", faultOf(poly.contours, s, tessellate(poly.contours, s), loopsFault));
    }
}

INSTANTIATE_TEST_SUITE_P(Polygons, Tess, ::testing::ValuesIn(kPolygons), [](const auto& info) {
  std::string name = info.param.name;
  for (char& c : name)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
});

// Input with no area gives no output and no error, under every rule and mode.
TEST(TessDegenerate, InputWithoutAreaDrawsNothing) {
  const Contours kCases[] = {
      {},
      {{}},
      {{{1, 1}}},
      {{{0, 0}, {1, 1}}},
      {{{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {{{0, 0}, {4, 0}, {4, 0}, {0, 0}}},
      {{{0, 0}, {4, 0}, {2, 0}}},
      {{{0, 0}, {2, 0}, {2, 2}, {0, 2}}, {{0, 0}, {0, 2}, {2, 2}, {2, 0}}},
      {{{0, 0}, {1, 1}}, {{1, 1}, {2, 2}, {3, 3}}},
  };
  for (size_t i = 0; i < std::size(kCases); ++i)
    for (GLenum rule : kRules)
      for (bool boundaryOnly : {false, true})
        for (P3 normal : {P3{0, 0, 0}, P3{0, 0, 1}}) {
          Given s;
          s.rule = rule, s.boundaryOnly = boundaryOnly, s.normal = normal;
          const Record r = tessellate(kCases[i], s);
          EXPECT_TRUE(r.prims.empty() && r.errors.empty() && r.combines.empty()) << "case " << i << " rule " << rule;
        }
}

// A crossing needs a combine callback that makes a vertex: without one, or
// with one giving null, the error comes and nothing is drawn. Vertices at
// one place merge without one.
TEST(TessCombine, CrossingsNeedAVertexFromTheProgram) {
  const Contours star5{star(5, 2, 5)};
  Given s;
  s.combine = false;
  Record r = tessellate(star5, s);
  EXPECT_EQ(std::vector<GLenum>{GLU_TESS_NEED_COMBINE_CALLBACK}, r.errors);
  EXPECT_TRUE(r.prims.empty());
  Record givesNull;
  givesNull.combineGivesNull = true;
  r = tessellate(star5, Given{}, givesNull);
  EXPECT_EQ(std::vector<GLenum>{GLU_TESS_NEED_COMBINE_CALLBACK}, r.errors);
  EXPECT_TRUE(r.prims.empty());
  // The first vertex given again at the end, and two squares sharing a corner.
  const Contours repeats{{{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}}, {{2, 2}, {4, 2}, {4, 4}, {2, 4}}};
  r = tessellate(repeats, s);
  EXPECT_TRUE(r.errors.empty());
  EXPECT_EQ("", faultOf(repeats, s, r, trianglesFault));
}

// Calls out of order are reported as GLU names them, the missing call made
// so that the polygon still comes out; bad callbacks and properties are
// reported and change nothing.
std::vector<GLenum> gErrors;
void onPlainError(GLenum e) { gErrors.push_back(e); }
int gVertices = 0;
void onPlainVertex(void*) { ++gVertices; }

TEST(TessErrors, MisuseIsReportedAndRecoveredFrom) {
  static GLdouble corner[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  auto triangle = [](GLUtesselator* t) {
    for (auto& c : corner) gluTessVertex(t, c, c);
  };
  GLdouble huge[3] = {1e151, 0, 0};
  struct Case {
    const char* name;
    std::function<void(GLUtesselator*)> calls;
    std::vector<GLenum> errors;
    int vertices;
  };
  const Case kCases[] = {
      {"vertex outside a polygon", [&](auto t) { triangle(t), gluTessEndContour(t), gluTessEndPolygon(t); },
       {GLU_TESS_MISSING_BEGIN_POLYGON, GLU_TESS_MISSING_BEGIN_CONTOUR}, 3},
      {"contour outside a polygon", [&](auto t) { gluTessBeginContour(t), triangle(t), gluTessEndContour(t), gluTessEndPolygon(t); },
       {GLU_TESS_MISSING_BEGIN_POLYGON}, 3},
      {"vertex outside a contour", [&](auto t) { gluTessBeginPolygon(t, nullptr), triangle(t), gluTessEndPolygon(t); },
       {GLU_TESS_MISSING_BEGIN_CONTOUR, GLU_TESS_MISSING_END_CONTOUR}, 3},
      {"contour end outside a contour", [&](auto t) { gluTessBeginPolygon(t, nullptr), gluTessEndContour(t), gluTessEndPolygon(t); },
       {GLU_TESS_MISSING_BEGIN_CONTOUR}, 0},
      {"contour inside a contour", [&](auto t) { gluTessBeginPolygon(t, nullptr), gluTessBeginContour(t), triangle(t),
                                                  gluTessBeginContour(t), gluTessEndContour(t), gluTessEndPolygon(t); },
       {GLU_TESS_MISSING_END_CONTOUR}, 3},
      {"polygon inside a polygon", [&](auto t) { gluTessBeginPolygon(t, nullptr), gluTessBeginContour(t), triangle(t),
                                                  gluTessBeginPolygon(t, nullptr), gluTessEndPolygon(t); },
       {GLU_TESS_MISSING_END_POLYGON}, 0},
      {"polygon end outside a polygon", [&](auto t) { gluTessEndPolygon(t); }, {GLU_TESS_MISSING_BEGIN_POLYGON}, 0},
      {"coordinate too large", [&](auto t) { gluTessBeginPolygon(t, nullptr), gluTessBeginContour(t), triangle(t),
                                              gluTessVertex(t, huge, corner[0]), gluTessEndContour(t), gluTessEndPolygon(t); },
       {GLU_TESS_COORD_TOO_LARGE}, 0},
      {"callback", [&](auto t) { gluTessCallback(t, GL_TRIANGLES, nullptr); }, {GLU_INVALID_ENUM}, 0},
      {"property", [&](auto t) { gluTessProperty(t, GLU_TESS_ERROR1, 0); }, {GLU_INVALID_ENUM}, 0},
      {"winding rule", [&](auto t) { gluTessProperty(t, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD - 1);
                                      gluTessProperty(t, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD + 0.5); },
       {GLU_INVALID_VALUE, GLU_INVALID_VALUE}, 0},
      {"tolerance", [&](auto t) { gluTessProperty(t, GLU_TESS_TOLERANCE, -0.1), gluTessProperty(t, GLU_TESS_TOLERANCE, 1.5); },
       {GLU_INVALID_VALUE, GLU_INVALID_VALUE}, 0},
      {"property asked", [&](auto t) { GLdouble v = 7; gluGetTessProperty(t, GLU_TESS_ERROR1, &v); EXPECT_EQ(0, v); },
       {GLU_INVALID_ENUM}, 0},
  };
  for (const Case& c : kCases) {
    GLUtesselator* t = gluNewTess();
    callback(t, GLU_TESS_ERROR, onPlainError);
    callback(t, GLU_TESS_VERTEX, onPlainVertex);
    gErrors.clear(), gVertices = 0;
    c.calls(t);
    EXPECT_EQ(c.errors, gErrors) << c.name;
    EXPECT_EQ(c.vertices, gVertices) << c.name;
    GLdouble v[3];
    gluGetTessProperty(t, GLU_TESS_WINDING_RULE, &v[0]);
    gluGetTessProperty(t, GLU_TESS_BOUNDARY_ONLY, &v[1]);
    gluGetTessProperty(t, GLU_TESS_TOLERANCE, &v[2]);
    EXPECT_EQ(GLU_TESS_WINDING_ODD, v[0]) << c.name;
    EXPECT_EQ(0, v[1]) << c.name;
    EXPECT_EQ(0, v[2]) << c.name;
    gluDeleteTess(t);
  }
  for (GLenum e = GLU_TESS_ERROR1; e <= GLU_TESS_ERROR8; ++e) EXPECT_NE(nullptr, gluErrorString(e)) << e;
}

TEST(TessProperties, ReadBackAsSet) {
  GLUtesselator* t = gluNewTess();
  for (GLenum rule : kRules) {
    gluTessProperty(t, GLU_TESS_WINDING_RULE, rule);
    GLdouble v = 0;
    gluGetTessProperty(t, GLU_TESS_WINDING_RULE, &v);
    EXPECT_EQ(rule, v);
  }
  const std::pair<GLenum, GLdouble> kSet[] = {{GLU_TESS_BOUNDARY_ONLY, 1}, {GLU_TESS_TOLERANCE, 0.25}};
  for (auto [which, value] : kSet) {
    gluTessProperty(t, which, value);
    GLdouble v = 0;
    gluGetTessProperty(t, which, &v);
    EXPECT_EQ(value, v) << which;
  }
  gluDeleteTess(t);
}

// Contours in a slanted plane, projected along the normal given or along
// the plane's own when none is: a normal facing the other way turns the
// winding numbers over.
TEST(TessPlanes, ContoursAreTakenAboutTheNormal) {
  const P3 kNormals[] = {{0, 0, 0}, {-0.8, 0, 0.6}, {0.8, 0, -0.6}, {0, 0, 1}, {1, 0, 0}, {-1, 2, 0.5}};
  for (const Polygon& poly : {kPolygons[1], kPolygons[4], kPolygons[12]})
    for (P3 n : kNormals)
      for (GLenum rule : {GLU_TESS_WINDING_POSITIVE, GLU_TESS_WINDING_NEGATIVE}) {
        Given s;
        s.rule = rule, s.normal = n, s.u = {0.6, 0, 0.8}, s.v = {0, 1, 0}, s.origin = {1, 2, 3}, s.edgeFlags = true;
        const Record r = tessellate(poly.contours, s);
        EXPECT_EQ("", faultOf(poly.contours, s, r, trianglesFault)) << poly.name << " normal " << n[0] << "," << n[1] << "," << n[2];
        expectCombines(poly.contours, s, r);
      }
  // Where the areas cancel GLU allows either facing; this one faces the
  // positive side of the plane's main axis, as the contours' plane z = 0 is
  // taken when the normal given is (0, 0, 1).
  Given s;
  s.rule = GLU_TESS_WINDING_NONZERO;
  EXPECT_EQ("", trianglesFault(kPolygons[8].contours, s, tessellate(kPolygons[8].contours, s), 1));
}

// The older interface with the older callback names, and the _DATA form
// of a callback called in place of the plain one when both are set.
Record* gRecord = nullptr;
void onOldBegin(GLenum type) { onBegin(type, gRecord); }
void onOldVertex(void* v) { onVertex(v, gRecord); }
void onOldEdgeFlag(GLboolean f) { onEdgeFlag(f, gRecord); }
void onOldEnd() {}

TEST(TessOlderInterface, ContoursFollowEachOther) {
  const Contours& hole = kPolygons[1].contours;
  Record r;
  gRecord = &r;
  GLUtesselator* t = gluNewTess();
  callback(t, GLU_BEGIN, onOldBegin);
  callback(t, GLU_VERTEX, onOldVertex);
  callback(t, GLU_EDGE_FLAG, onOldEdgeFlag);
  callback(t, GLU_END, onOldEnd);
  callback(t, GLU_ERROR, onPlainError);
  gErrors.clear();
  gluBeginPolygon(t);
  for (size_t c = 0; c < hole.size(); ++c) {
    if (c) gluNextContour(t, GLU_INTERIOR);
    for (P2 p : hole[c]) {
      r.points.push_back({p[0], p[1], 0});
      gluTessVertex(t, r.points.back().data(), &r.points.back());
    }
  }
  gluEndPolygon(t);
  Given s;
  s.edgeFlags = true;
  EXPECT_EQ("", faultOf(hole, s, r, trianglesFault));
  EXPECT_TRUE(gErrors.empty());
  EXPECT_GT(r.flagCalls, 0);

  // With both forms of the vertex callback set, the plain one is not called.
  gVertices = 0;
  callback(t, GLU_TESS_VERTEX, onPlainVertex);
  Record data = tessellate(hole, s);
  EXPECT_FALSE(data.prims.empty());
  gluDeleteTess(t);
  t = gluNewTess();
  callback(t, GLU_TESS_VERTEX, onPlainVertex);
  callback(t, GLU_TESS_VERTEX_DATA, onVertex);
  callback(t, GLU_TESS_BEGIN_DATA, onBegin);
  gluTessBeginPolygon(t, &data);
  gluTessBeginContour(t);
  for (P3& p : r.points) gluTessVertex(t, p.data(), &p);
  gluTessEndContour(t);
  gluTessEndPolygon(t);
  EXPECT_EQ(0, gVertices);
  gluDeleteTess(t);
}

// Through the driver: a concave polygon and a square with a hole, drawn
// with the gl calls themselves as callbacks, fill what they cover and
// nothing else.
TEST(TessDrawing, ConcaveAndHoledPolygonsFillTheirInsides) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  glClear(GL_COLOR_BUFFER_BIT);
  glColor3f(1, 1, 1);
  const Contours shapes[] = {
      {{{20, 20}, {140, 20}, {140, 200}, {100, 200}, {100, 60}, {60, 60}, {60, 200}, {20, 200}}},
      {{{180, 20}, {300, 20}, {300, 200}, {180, 200}}, {{210, 60}, {210, 160}, {270, 160}, {270, 60}}},
  };
  GLUtesselator* t = gluNewTess();
  callback(t, GLU_TESS_BEGIN, glBegin);
  callback(t, GLU_TESS_VERTEX, glVertex3dv);
  callback(t, GLU_TESS_END, glEnd);
  std::deque<P3> points;
  for (const Contours& shape : shapes) {
    gluTessBeginPolygon(t, nullptr);
    for (const auto& c : shape) {
      gluTessBeginContour(t);
      for (P2 p : c) {
        points.push_back({p[0], p[1], 0});
        gluTessVertex(t, points.back().data(), points.back().data());
      }
      gluTessEndContour(t);
    }
    gluTessEndPolygon(t);
  }
  gluDeleteTess(t);
  SwapBuffers(w.hdc);
  EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
  struct Probe {
    int x, y;
    bool lit;
  };
  const Probe kProbes[] = {{40, 100, true}, {120, 190, true}, {80, 40, true}, {80, 100, false}, {80, 199, false},
                           {10, 10, false}, {190, 100, true}, {240, 30, true}, {240, 190, true}, {240, 110, false},
                           {215, 70, false}, {160, 100, false}};
  for (const Probe& p : kProbes) EXPECT_EQ(p.lit ? 0xFFFFFFu : 0u, PixelWindow::front(p.x, p.y)) << p.x << "," << p.y;
}
}  // namespace
