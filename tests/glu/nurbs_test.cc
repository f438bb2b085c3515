// The NURBS renderer through the runtime. What a curve or surface sends is
// read back in feedback mode and checked against the test's own reference:
// the spline's basis functions from their recursive definition, Bernstein
// polynomials for a Bezier patch, the radius of rational circles and
// cylinders. Drawn pixels are checked against the region the trims leave in
// each display mode, and misuse against the errors reported.
#include <gtest/gtest.h>
#include <windows.h>
#include <GL/gl.h>
#include <GL/glu.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>
#include "window.h"

namespace {
constexpr double kPi = 3.14159265358979323846;
using V3 = std::array<double, 3>;

// One primitive fed back: its token and its vertices' window position,
// colour and texture coordinates (what the format gives).
struct Vertex {
  V3 at;
  std::array<double, 4> colour, tex;
};
struct Fed {
  GLenum token;
  std::vector<Vertex> v;
};

template <typename Draw>
std::vector<Fed> feedBack(Draw draw, GLenum format = GL_3D) {
  static std::vector<GLfloat> buffer(1 << 20);
  glFeedbackBuffer(GLsizei(buffer.size()), format, buffer.data());
  glRenderMode(GL_FEEDBACK);
  draw();
  const int n = glRenderMode(GL_RENDER);
  EXPECT_GE(n, 0) << "feedback overflowed";
  const int size = format == GL_3D ? 3 : format == GL_3D_COLOR ? 7 : 11;
  const auto vertex = [&](int i) {
    Vertex v{{buffer[i], buffer[i + 1], buffer[i + 2]}, {}, {}};
    for (int c = 0; c < 4 && size > 3; ++c) v.colour[c] = buffer[i + 3 + c];
    for (int c = 0; c < 4 && size > 7; ++c) v.tex[c] = buffer[i + 7 + c];
    return v;
  };
  std::vector<Fed> out;
  for (int i = 0; i < n;) {
    const GLenum token = GLenum(buffer[i++]);
    const int count = token == GL_POLYGON_TOKEN ? int(buffer[i++]) : token == GL_POINT_TOKEN ? 1 : 2;
    Fed f{token == GL_LINE_RESET_TOKEN ? GLenum(GL_LINE_TOKEN) : token, {}};
    for (int k = 0; k < count; ++k, i += size) f.v.push_back(vertex(i));
    out.push_back(f);
  }
  return out;
}

// The basis function N(i, order) of the knots at x, from its recursive
// definition; x at the domain's end counts in the last span.
double basis(const std::vector<float>& k, int i, int order, double x, double hi) {
  if (order == 1) {
    if (x == hi) return k[i] < hi && k[i + 1] >= hi ? 1 : 0;
    return k[i] <= x && x < k[i + 1] ? 1 : 0;
  }
  double sum = 0;
  if (k[i + order - 1] > k[i]) sum += (x - k[i]) / (k[i + order - 1] - k[i]) * basis(k, i, order - 1, x, hi);
  if (k[i + order] > k[i + 1])
    sum += (k[i + order] - x) / (k[i + order] - k[i + 1]) * basis(k, i + 1, order - 1, x, hi);
  return sum;
}

// A curve as a program gives it: knots, control points (x, y, z, w for a
// rational one) and order.
struct Curve {
  std::vector<float> knots;
  std::vector<float> ctl;
  int order;
  GLenum type;
  int dim() const { return type == GL_MAP1_VERTEX_4 ? 4 : 3; }
  double lo() const { return knots[order - 1]; }
  double hi() const { return knots[knots.size() - order]; }
  V3 at(double x) const {
    double p[4] = {};
    for (size_t i = 0; i + order < knots.size(); ++i) {
      const double b = basis(knots, int(i), order, x, hi());
      for (int c = 0; c < dim(); ++c) p[c] += b * ctl[i * dim() + c];
    }
    const double w = dim() == 4 ? p[3] : 1;
    return {p[0] / w, p[1] / w, p[2] / w};
  }
  void draw(GLUnurbs* n) const {
    gluNurbsCurve(n, GLint(knots.size()), const_cast<float*>(knots.data()), dim(), const_cast<float*>(ctl.data()), order,
                  type);
  }
};

// The nine-point rational quadratic circle about (cx, cy), counter-clockwise
// (clockwise when cw) from angle 0, as x, y, w or x, y, z, w.
std::vector<float> circle(double cx, double cy, double r, bool withZ, bool cw = false) {
  const double s = std::sqrt(0.5);
  const double unit[9][3] = {{1, 0, 1}, {1, 1, s}, {0, 1, 1}, {-1, 1, s}, {-1, 0, 1}, {-1, -1, s}, {0, -1, 1}, {1, -1, s}, {1, 0, 1}};
  std::vector<float> out;
  for (const auto& p : unit) {
    const double w = p[2], y = cw ? -p[1] : p[1];
    out.insert(out.end(), {float((cx + r * p[0]) * w), float((cy + r * y) * w)});
    if (withZ) out.push_back(0);
    out.push_back(float(w));
  }
  return out;
}
const std::vector<float> kCircleKnots = {0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4};

double distanceToSegment(V3 q, V3 a, V3 b) {
  const double dx = b[0] - a[0], dy = b[1] - a[1], len2 = dx * dx + dy * dy;
  const double t = len2 > 0 ? std::clamp(((q[0] - a[0]) * dx + (q[1] - a[1]) * dy) / len2, 0.0, 1.0) : 0;
  return std::hypot(q[0] - a[0] - t * dx, q[1] - a[1] - t * dy);
}

std::vector<GLenum> errors;
void onError(GLenum e) { errors.push_back(e); }

// The view: one unit a pixel of the 320 x 240 window, z from -100 to 100.
class Nurbs : public DriverWindowTest {
 protected:
  void SetUp() override {
    DriverWindowTest::SetUp();
    glMatrixMode(GL_PROJECTION);
    glOrtho(0, 320, 0, 240, -100, 100);
    glMatrixMode(GL_MODELVIEW);
    n = gluNewNurbsRenderer();
    ASSERT_NE(n, nullptr);
    gluNurbsCallback(n, GLU_ERROR, reinterpret_cast<_GLUfuncptr>(onError));
    errors.clear();
  }
  void TearDown() override {
    gluDeleteNurbsRenderer(n);
    DriverWindowTest::TearDown();
  }
  // A window z from feedback as the object z it came from.
  static double objectZ(double windowZ) { return 100 * (1 - 2 * windowZ); }
  GLUnurbs* n = nullptr;
};

// The line strip a curve sends: its vertices in order.
std::vector<V3> strip(const std::vector<Fed>& fed) {
  std::vector<V3> out;
  for (const Fed& f : fed) {
    EXPECT_EQ(f.token, GLenum(GL_LINE_TOKEN));
    if (out.empty()) out.push_back(f.v[0].at);
    EXPECT_LT(std::hypot(out.back()[0] - f.v[0].at[0], out.back()[1] - f.v[0].at[1]), 1e-3) << "strip broken";
    out.push_back(f.v[1].at);
  }
  return out;
}
}  // namespace

// Each curve's strip runs from its start to its end through points on the
// curve, with no chord longer than the sampling tolerance and no more than
// twice the chords that needs; a rational circle's points are all at its
// radius.
TEST_F(Nurbs, CurvesRunThroughTheirPointsAtTheSamplingTolerance) {
  struct Case {
    const char* name;
    Curve curve;
    double radius;  // of a circle about (160, 120), or 0
  };
  const Case cases[] = {
      {"uniform cubic B-spline", {{0, 1, 2, 3, 4, 5, 6, 7}, {20, 20, 0, 100, 220, 0, 200, 20, 0, 300, 220, 0}, 4, GL_MAP1_VERTEX_3}, 0},
      {"clamped cubic, an inner knot",
       {{0, 0, 0, 0, 0.3f, 1, 1, 1, 1}, {20, 120, 0, 80, 230, 0, 160, 10, 0, 240, 230, 0, 300, 120, 0}, 4, GL_MAP1_VERTEX_3},
       0},
      {"rational quadratic circle", {kCircleKnots, circle(160, 120, 100, true), 3, GL_MAP1_VERTEX_4}, 100},
      {"quadratic with a double knot",
       {{0, 0, 0, 2, 2, 5, 5, 5}, {30, 30, 0, 30, 200, 0, 160, 200, 0, 290, 200, 0, 290, 30, 0}, 3, GL_MAP1_VERTEX_3},
       0},
  };
  constexpr double kTolerance = 10;
  gluNurbsProperty(n, GLU_SAMPLING_TOLERANCE, kTolerance);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<V3> got = strip(feedBack([&] { c.curve.draw(n); }));
    ASSERT_GE(got.size(), 2u);
    std::vector<V3> ref;
    constexpr int kDense = 4000;
    double length = 0;
    for (int k = 0; k <= kDense; ++k) {
      ref.push_back(c.curve.at(c.curve.lo() + (c.curve.hi() - c.curve.lo()) * k / kDense));
      if (k) length += std::hypot(ref[k][0] - ref[k - 1][0], ref[k][1] - ref[k - 1][1]);
    }
    for (int e : {0, 1}) {
      const V3 want = e ? ref.back() : ref.front(), have = e ? got.back() : got.front();
      EXPECT_NEAR(have[0], want[0], 1e-3);
      EXPECT_NEAR(have[1], want[1], 1e-3);
    }
    for (size_t i = 0; i < got.size(); ++i) {
      double nearest = 1e300;
      for (size_t k = 0; k + 1 < ref.size(); ++k) nearest = std::min(nearest, distanceToSegment(got[i], ref[k], ref[k + 1]));
      EXPECT_LT(nearest, 0.01) << "vertex " << i;
      if (c.radius) {
        EXPECT_NEAR(std::hypot(got[i][0] - 160, got[i][1] - 120), c.radius, 1e-3) << "vertex " << i;
      }
      if (i) {
        EXPECT_LE(std::hypot(got[i][0] - got[i - 1][0], got[i][1] - got[i - 1][1]), kTolerance + 1e-3) << i;
      }
    }
    const size_t spans = c.curve.knots.size();  // a bound on the knot spans
    EXPECT_LE(got.size() - 1, size_t(2 * length / kTolerance) + spans);
  }
  EXPECT_TRUE(errors.empty());
}

// Each sampling method cuts one cubic as it says: path length bounds the
// chords, parametric error how far the strip strays from the curve, domain
// distance the segments a unit of the parameter; with the matrices loaded
// by hand, sampling follows them rather than the view's.
TEST_F(Nurbs, SamplingMethodsCutTheCurveAsTheySay) {
  const Curve c{{0, 0, 0, 0, 2, 2, 2, 2}, {20, 20, 0, 60, 230, 0, 260, -100, 0, 300, 200, 0}, 4, GL_MAP1_VERTEX_3};
  std::vector<V3> ref;
  for (int k = 0; k <= 2000; ++k) ref.push_back(c.at(2.0 * k / 2000));
  const auto longestChord = [](const std::vector<V3>& s) {
    double m = 0;
    for (size_t i = 1; i < s.size(); ++i) m = std::max(m, std::hypot(s[i][0] - s[i - 1][0], s[i][1] - s[i - 1][1]));
    return m;
  };
  const auto strays = [&](const std::vector<V3>& s) {
    double m = 0;
    for (const V3& q : ref) {
      double nearest = 1e300;
      for (size_t i = 1; i < s.size(); ++i) nearest = std::min(nearest, distanceToSegment(q, s[i - 1], s[i]));
      m = std::max(m, nearest);
    }
    return m;
  };
  const auto drawn = [&] { return strip(feedBack([&] { c.draw(n); })); };

  gluNurbsProperty(n, GLU_SAMPLING_TOLERANCE, 6);
  EXPECT_LE(longestChord(drawn()), 6 + 1e-3);
  gluNurbsProperty(n, GLU_SAMPLING_METHOD, GLU_PARAMETRIC_ERROR);
  gluNurbsProperty(n, GLU_PARAMETRIC_TOLERANCE, 0.25f);
  const std::vector<V3> fine = drawn();
  EXPECT_LE(strays(fine), 0.25);
  gluNurbsProperty(n, GLU_PARAMETRIC_TOLERANCE, 4);
  EXPECT_LT(drawn().size(), fine.size());
  EXPECT_LE(strays(drawn()), 4);
  gluNurbsProperty(n, GLU_SAMPLING_METHOD, GLU_DOMAIN_DISTANCE);
  gluNurbsProperty(n, GLU_U_STEP, 7);
  EXPECT_EQ(drawn().size(), 15u);  // 7 a unit over a range of 2

  // Sampling for a view four times the size: chords of a quarter of the
  // tolerance on this one.
  gluNurbsProperty(n, GLU_SAMPLING_METHOD, GLU_PATH_LENGTH);
  gluNurbsProperty(n, GLU_SAMPLING_TOLERANCE, 20);
  GLfloat model[16], proj[16];
  GLint view[4];
  glScalef(4, 4, 1);
  glGetFloatv(GL_MODELVIEW_MATRIX, model);
  glLoadIdentity();
  glGetFloatv(GL_PROJECTION_MATRIX, proj);
  glGetIntegerv(GL_VIEWPORT, view);
  gluLoadSamplingMatrices(n, model, proj, view);
  gluNurbsProperty(n, GLU_AUTO_LOAD_MATRIX, GL_FALSE);
  EXPECT_LE(longestChord(drawn()), 5 + 1e-3);
  gluNurbsProperty(n, GLU_AUTO_LOAD_MATRIX, GL_TRUE);
  EXPECT_GT(longestChord(drawn()), 10);
  EXPECT_TRUE(errors.empty());
}

namespace {
// The patch the surface tests draw: a bicubic Bezier patch whose x and y
// follow u and v evenly over 200 x 200 pixels from (60, 20), z a bump over
// its inner control points; and the trims that cut a hole of radius 50
// pixels from its middle.
struct Patch {
  std::vector<float> knots{0, 0, 0, 0, 1, 1, 1, 1};
  float ctl[4][4][3];
  Patch() {
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j)
        ctl[i][j][0] = 60 + 200 * i / 3.0f, ctl[i][j][1] = 20 + 200 * j / 3.0f,
        ctl[i][j][2] = (i % 3 && j % 3) ? 60 : 0;
  }
  static double bernstein(int i, double t) {
    const double c[4] = {1, 3, 3, 1};
    return c[i] * std::pow(t, i) * std::pow(1 - t, 3 - i);
  }
  static double dBernstein(int i, double t) {
    const double h = 1e-6;
    return (bernstein(i, t + h) - bernstein(i, t - h)) / (2 * h);
  }
  // z at window (x, y), and the surface's unit normal there.
  double zAt(double x, double y) const {
    const double u = (x - 60) / 200, v = (y - 20) / 200;
    double z = 0;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) z += bernstein(i, u) * bernstein(j, v) * ctl[i][j][2];
    return z;
  }
  V3 normalAt(double x, double y) const {
    const double u = (x - 60) / 200, v = (y - 20) / 200;
    double zu = 0, zv = 0;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j)
        zu += dBernstein(i, u) * bernstein(j, v) * ctl[i][j][2], zv += bernstein(i, u) * dBernstein(j, v) * ctl[i][j][2];
    const V3 a{200, 0, zu}, b{0, 200, zv};  // the partial derivatives
    const V3 c{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    const double len = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    return {c[0] / len, c[1] / len, c[2] / len};
  }
  void surface(GLUnurbs* n) {
    gluNurbsSurface(n, 8, knots.data(), 8, knots.data(), 12, 3, &ctl[0][0][0], 4, 4, GL_MAP2_VERTEX_3);
  }
  // The outer square as a polyline in two pieces, the hole as a clockwise
  // rational circle.
  static void trims(GLUnurbs* n) {
    GLfloat lower[3][2] = {{0, 0}, {1, 0}, {1, 1}}, upper[3][2] = {{1, 1}, {0, 1}, {0, 0}};
    gluBeginTrim(n);
    gluPwlCurve(n, 3, &lower[0][0], 2, GLU_MAP1_TRIM_2);
    gluPwlCurve(n, 3, &upper[0][0], 2, GLU_MAP1_TRIM_2);
    gluEndTrim(n);
    std::vector<float> hole = circle(0.5, 0.5, 0.25, false, true), knots = kCircleKnots;
    gluBeginTrim(n);
    gluNurbsCurve(n, GLint(knots.size()), knots.data(), 3, hole.data(), 3, GLU_MAP1_TRIM_3);
    gluEndTrim(n);
  }
  void draw(GLUnurbs* n, bool trimmed) {
    gluBeginSurface(n);
    surface(n);
    if (trimmed) trims(n);
    gluEndSurface(n);
  }
  // The signed distance in pixels from window (x, y) to the edge of the
  // region drawn, positive inside.
  static double inside(double x, double y, bool trimmed) {
    const double square = std::min({x - 60, 260 - x, y - 20, 220 - y});
    return trimmed ? std::min(square, std::hypot(x - 160, y - 120) - 50) : square;
  }
};

double area(const std::vector<Vertex>& v) {
  double a = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    const V3 p = v[i].at, q = v[(i + 1) % v.size()].at;
    a += (p[0] * q[1] - q[0] * p[1]) / 2;
  }
  return a;
}
}  // namespace

// Filled, the patch's polygons face the viewer, cover its region (the
// square less the hole when trimmed) once, and have every vertex on the
// surface, none in the hole. A rational cylinder's vertices all lie at its
// radius, and its front and back cancel.
TEST_F(Nurbs, FilledSurfacesTileTheirRegionWithPointsOnTheSurface) {
  gluNurbsProperty(n, GLU_SAMPLING_TOLERANCE, 8);
  Patch patch;
  // A cylinder of radius 80 about the line x = 160, z = 0: a circle in s,
  // a line in t.
  std::vector<float> ring = circle(160, 0, 80, false), cylinder;
  for (size_t p = 0; p < ring.size(); p += 3)
    for (float y : {40.0f, 200.0f}) cylinder.insert(cylinder.end(), {ring[p], y * ring[p + 2], ring[p + 1], ring[p + 2]});
  std::vector<float> line{0, 0, 1, 1}, knots = kCircleKnots;
  struct Case {
    const char* name;
    std::function<void()> draw;
    std::function<double(V3)> offSurface;  // how far a vertex is from the surface
    double area;
  };
  const Case cases[] = {
      {"bicubic patch", [&] { patch.draw(n, false); }, [&](V3 p) { return std::fabs(objectZ(p[2]) - patch.zAt(p[0], p[1])); }, 40000},
      {"trimmed with a hole", [&] { patch.draw(n, true); },
       [&](V3 p) { return std::max(std::fabs(objectZ(p[2]) - patch.zAt(p[0], p[1])), 49.8 - std::hypot(p[0] - 160, p[1] - 120)); },
       40000 - kPi * 2500},
      {"rational cylinder",
       [&] { gluNurbsSurface(n, 12, knots.data(), 4, line.data(), 8, 4, cylinder.data(), 3, 2, GL_MAP2_VERTEX_4); },
       [&](V3 p) { return std::fabs(std::hypot(p[0] - 160, objectZ(p[2])) - 80); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double total = 0, worst = 0;
    const std::vector<Fed> fed = feedBack(c.draw);
    ASSERT_FALSE(fed.empty());
    for (const Fed& f : fed) {
      ASSERT_EQ(f.token, GLenum(GL_POLYGON_TOKEN));
      if (c.area) {
        EXPECT_GE(area(f.v), -1e-6) << "a polygon faces away";
      }
      total += area(f.v);
      for (const Vertex& v : f.v) worst = std::max(worst, c.offSurface(v.at));
    }
    EXPECT_LT(worst, 0.05);
    EXPECT_NEAR(total, c.area, 40);
  }
  EXPECT_TRUE(errors.empty());
}

// Automatic normals are the surface's own, pointing the way its polygons
// face (lit from the viewer, a vertex's brightness is the normal's z), and
// take the place of a normal map given with it, which counts only while
// they are off; colour and texture-coordinate maps given with the surface
// colour its vertices by their place in the parameter square.
TEST_F(Nurbs, SurfacesTakeTheirNormalsColoursAndTextureCoordinatesFromTheirMaps) {
  gluNurbsProperty(n, GLU_SAMPLING_TOLERANCE, 20);
  Patch patch;
  const GLfloat light[4] = {0, 0, 1, 0}, white[4] = {1, 1, 1, 1}, none[4] = {0, 0, 0, 1};
  glLightfv(GL_LIGHT0, GL_POSITION, light);
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, none);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
  glEnable(GL_LIGHT0);
  glEnable(GL_LIGHTING);
  GLfloat tilted[2][2][3] = {{{0.6f, 0, 0.8f}, {0.6f, 0, 0.8f}}, {{0.6f, 0, 0.8f}, {0.6f, 0, 0.8f}}}, linear[4] = {0, 0, 1, 1};
  const struct {
    const char* name;
    bool autoNormal, normalMap;
  } lighting[] = {{"automatic", true, false}, {"automatic over a map", true, true}, {"the map's", false, true}};
  for (const auto& c : lighting) {
    SCOPED_TRACE(c.name);
    c.autoNormal ? glEnable(GL_AUTO_NORMAL) : glDisable(GL_AUTO_NORMAL);
    const std::vector<Fed> lit = feedBack(
        [&] {
          gluBeginSurface(n);
          patch.surface(n);
          if (c.normalMap) gluNurbsSurface(n, 4, linear, 4, linear, 6, 3, &tilted[0][0][0], 2, 2, GL_MAP2_NORMAL);
          gluEndSurface(n);
        },
        GL_3D_COLOR);
    ASSERT_FALSE(lit.empty());
    double worst = 0;
    for (const Fed& f : lit)
      for (const Vertex& v : f.v)
        worst = std::max(worst, std::fabs(v.colour[0] - (c.autoNormal ? patch.normalAt(v.at[0], v.at[1])[2] : 0.8)));
    EXPECT_LT(worst, 0.01);
  }
  glDisable(GL_LIGHTING);
  glDisable(GL_AUTO_NORMAL);

  // Red to blue along u, no green to full green along v; texture s = 2u, t = v.
  GLfloat colours[2][2][4] = {{{1, 0, 0, 1}, {1, 1, 0, 1}}, {{0, 0, 1, 1}, {0, 1, 1, 1}}};
  GLfloat tex[2][2][2] = {{{0, 0}, {0, 1}}, {{2, 0}, {2, 1}}};
  const std::vector<Fed> painted = feedBack(
      [&] {
        gluBeginSurface(n);
        patch.surface(n);
        gluNurbsSurface(n, 4, linear, 4, linear, 8, 4, &colours[0][0][0], 2, 2, GL_MAP2_COLOR_4);
        gluNurbsSurface(n, 4, linear, 4, linear, 4, 2, &tex[0][0][0], 2, 2, GL_MAP2_TEXTURE_COORD_2);
        gluEndSurface(n);
      },
      GL_3D_COLOR_TEXTURE);
  ASSERT_FALSE(painted.empty());
  for (const Fed& f : painted)
    for (const Vertex& v : f.v) {
      const double u = (v.at[0] - 60) / 200, t = (v.at[1] - 20) / 200;
      EXPECT_NEAR(v.colour[0], 1 - u, 0.01);
      EXPECT_NEAR(v.colour[1], t, 0.01);
      EXPECT_NEAR(v.colour[2], u, 0.01);
      EXPECT_NEAR(v.tex[0], 2 * u, 1e-3);
      EXPECT_NEAR(v.tex[1], t, 1e-3);
    }
  EXPECT_TRUE(errors.empty());
}

// At the path-length tolerance no edge of a surface's mesh is longer on the
// window than the tolerance, over every line of the mesh, and the longest
// comes near it: a unit sphere (rational quadratic, a circle of four spans
// by a half circle of two) filling much of the window under perspective at
// the default tolerance, and the bicubic patch tilted, from a few sides.
TEST_F(Nurbs, SurfaceEdgesOnTheWindowKeepToTheSamplingTolerance) {
  const double s = std::sqrt(0.5);
  const double ring[9][3] = {{1, 0, 1}, {1, 1, s}, {0, 1, 1}, {-1, 1, s}, {-1, 0, 1}, {-1, -1, s}, {0, -1, 1}, {1, -1, s}, {1, 0, 1}};
  const double half[5][3] = {{0, -1, 1}, {1, -1, s}, {1, 0, 1}, {1, 1, s}, {0, 1, 1}};
  std::vector<float> sphere, around = kCircleKnots, up{0, 0, 0, 1, 1, 2, 2, 2};
  for (const auto& a : ring)
    for (const auto& b : half) {
      const double w = a[2] * b[2];
      sphere.insert(sphere.end(), {float(a[0] * b[0] * w), float(a[1] * b[0] * w), float(b[1] * w), float(w)});
    }
  Patch patch;
  const struct {
    const char* name;
    bool sphere;
    double tolerance, distance, turn[3];  // degrees about x, y and z
  } cases[] = {
      {"sphere from the side", true, 50, 3, {90, 0, 0}},   {"sphere close, turned", true, 50, 2.2, {15, 30, 0}},
      {"sphere pole on", true, 50, 3, {0, 0, 0}},          {"sphere tilted", true, 50, 2.6, {60, 30, 10}},
      {"patch face on", false, 10, 400, {0, 0, 0}},        {"patch tilted", false, 10, 350, {-60, 20, 0}},
      {"patch edge first", false, 15, 300, {70, 0, 45}},
  };
  gluNurbsProperty(n, GLU_DISPLAY_MODE, GLU_OUTLINE_POLYGON);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(45, double(Window::kWidth) / Window::kHeight, 0.5, 1000);
  glMatrixMode(GL_MODELVIEW);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gluNurbsProperty(n, GLU_SAMPLING_TOLERANCE, GLfloat(c.tolerance));
    glLoadIdentity();
    glTranslated(0, 0, -c.distance);
    glRotated(c.turn[0], 1, 0, 0), glRotated(c.turn[1], 0, 1, 0), glRotated(c.turn[2], 0, 0, 1);
    if (!c.sphere) glTranslated(-160, -120, 0);
    const std::vector<Fed> fed = feedBack([&] {
      if (c.sphere) gluNurbsSurface(n, 12, around.data(), 8, up.data(), 20, 4, sphere.data(), 3, 3, GL_MAP2_VERTEX_4);
      else patch.draw(n, false);
    });
    ASSERT_FALSE(fed.empty());
    double longest = 0;
    for (const Fed& f : fed) {
      ASSERT_EQ(f.token, GLenum(GL_LINE_TOKEN));
      longest = std::max(longest, std::hypot(f.v[1].at[0] - f.v[0].at[0], f.v[1].at[1] - f.v[0].at[1]));
    }
    EXPECT_LE(longest, c.tolerance + 0.05);
    EXPECT_GT(longest, c.tolerance / 2);
  }
  EXPECT_TRUE(errors.empty());
}

// Drawing a curve or surface with normal, colour and texture-coordinate
// maps (or automatic normals) leaves the current normal, colour and texture
// coordinates as they were, drawn at once or from a display list, and with
// the attribute stack full, which it leaves as it was.
TEST_F(Nurbs, DrawingLeavesTheCurrentValuesAsTheyWere) {
  Patch patch;
  GLfloat linear[4] = {0, 0, 1, 1}, k4[4] = {0, 0, 1, 1};
  GLfloat normals[2][2][3] = {{{1, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, {1, 0, 0}}};
  GLfloat colours[2][2][4] = {{{1, 0, 0, 1}, {1, 1, 0, 1}}, {{0, 0, 1, 1}, {0, 1, 1, 1}}};
  GLfloat tex[2][2][2] = {{{0, 0}, {0, 1}}, {{2, 0}, {2, 1}}};
  GLfloat line[2][3] = {{20, 20, 0}, {300, 220, 0}}, lineNormals[2][3] = {{1, 0, 0}, {0, 1, 0}};
  GLfloat lineColours[2][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}}, lineTex[2][2] = {{0, 0}, {1, 1}};
  const auto surface = [&](bool normalMap) {
    gluBeginSurface(n);
    patch.surface(n);
    if (normalMap) gluNurbsSurface(n, 4, linear, 4, linear, 6, 3, &normals[0][0][0], 2, 2, GL_MAP2_NORMAL);
    gluNurbsSurface(n, 4, linear, 4, linear, 8, 4, &colours[0][0][0], 2, 2, GL_MAP2_COLOR_4);
    gluNurbsSurface(n, 4, linear, 4, linear, 4, 2, &tex[0][0][0], 2, 2, GL_MAP2_TEXTURE_COORD_2);
    gluEndSurface(n);
  };
  const struct {
    const char* name;
    bool autoNormal;
    std::function<void()> draw;
  } cases[] = {
      {"surface with a normal map", false, [&] { surface(true); }},
      {"surface with automatic normals", true, [&] { surface(false); }},
      {"curve",
       false,
       [&] {
         gluBeginCurve(n);
         gluNurbsCurve(n, 4, k4, 3, &line[0][0], 2, GL_MAP1_VERTEX_3);
         gluNurbsCurve(n, 4, k4, 3, &lineNormals[0][0], 2, GL_MAP1_NORMAL);
         gluNurbsCurve(n, 4, k4, 4, &lineColours[0][0], 2, GL_MAP1_COLOR_4);
         gluNurbsCurve(n, 4, k4, 2, &lineTex[0][0], 2, GL_MAP1_TEXTURE_COORD_2);
         gluEndCurve(n);
       }},
  };
  const GLfloat colour[4] = {0.25f, 0.5f, 0.75f, 0.5f}, normal[3] = {0, 0.6f, -0.8f}, coords[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  GLint most = 0;
  glGetIntegerv(GL_MAX_ATTRIB_STACK_DEPTH, &most);
  for (const auto& c : cases)
    for (const char* how : {"at once", "from a list", "with the attribute stack full"}) {
      SCOPED_TRACE(std::string(c.name) + " " + how);
      const bool listed = how[0] == 'f', full = how[0] == 'w';
      c.autoNormal ? glEnable(GL_AUTO_NORMAL) : glDisable(GL_AUTO_NORMAL);
      glColor4fv(colour), glNormal3fv(normal), glTexCoord4fv(coords);
      if (listed) {
        glNewList(1, GL_COMPILE);
        c.draw();
        glEndList();
      }
      if (full)
        for (int i = 0; i < most; ++i) glPushAttrib(GL_LIGHTING_BIT);
      listed ? glCallList(1) : c.draw();
      if (full) {
        GLint depth = 0;
        glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth);
        EXPECT_EQ(depth, most);
        for (int i = 0; i < most; ++i) glPopAttrib();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
      }
      GLfloat got[3][4] = {};
      glGetFloatv(GL_CURRENT_COLOR, got[0]);
      glGetFloatv(GL_CURRENT_NORMAL, got[1]);
      glGetFloatv(GL_CURRENT_TEXTURE_COORDS, got[2]);
      EXPECT_EQ(std::vector<GLfloat>(got[0], got[0] + 4), std::vector<GLfloat>(colour, colour + 4));
      EXPECT_EQ(std::vector<GLfloat>(got[1], got[1] + 3), std::vector<GLfloat>(normal, normal + 3));
      EXPECT_EQ(std::vector<GLfloat>(got[2], got[2] + 4), std::vector<GLfloat>(coords, coords + 4));
    }
  glDisable(GL_AUTO_NORMAL);
  glDeleteLists(1, 1);
  EXPECT_TRUE(errors.empty());
}

// In each display mode, with and without the trims, the pixels drawn are
// those the mode gives the region (the square less the hole): filled, all
// of it and nothing else; as polygon outlines, lines inside it along its
// whole edge and across it; as the patch outline, its edge alone. A pixel
// within 1.5 of the edge may go either way.
TEST_F(Nurbs, DisplayModesDrawTheRegionTheTrimsLeave) {
  Patch patch;
  gluNurbsProperty(n, GLU_SAMPLING_TOLERANCE, 10);
  for (bool trimmed : {false, true})
    for (GLenum mode : {GLU_FILL, GLU_OUTLINE_POLYGON, GLU_OUTLINE_PATCH}) {
      SCOPED_TRACE(std::string(trimmed ? "trimmed " : "whole ") + std::to_string(mode));
      glClear(GL_COLOR_BUFFER_BIT);
      gluNurbsProperty(n, GLU_DISPLAY_MODE, GLfloat(mode));
      patch.draw(n, trimmed);
      const std::vector<uint8_t> px = frame();
      const auto lit = [&](int x, int y) { return px[(size_t(y) * Window::kWidth + x) * 4] > 128; };
      int wrong = 0, deepInside = 0, count = 0;
      for (int y = 0; y < Window::kHeight; ++y)
        for (int x = 0; x < Window::kWidth; ++x) {
          const double d = Patch::inside(x + 0.5, y + 0.5, trimmed);
          count += lit(x, y), deepInside += lit(x, y) && d > 10;
          if (std::fabs(d) <= 1.5) continue;
          const bool want = mode == GLU_FILL && d > 0;
          if (lit(x, y) != want && (mode == GLU_FILL || d < 0 || mode == GLU_OUTLINE_PATCH)) ++wrong;
        }
      EXPECT_EQ(wrong, 0);
      if (mode == GLU_OUTLINE_POLYGON) {
        EXPECT_GT(deepInside, 100);
        EXPECT_LT(count, 20000);
      }
      if (mode == GLU_FILL) continue;
      // Every point of the edge has a lit pixel by it.
      std::vector<std::array<double, 2>> edge;
      for (int k = 0; k < 200; ++k)
        edge.insert(edge.end(), {{60.0 + k, 20}, {260, 20.0 + k}, {260.0 - k, 220}, {60, 220.0 - k}});
      for (int k = 0; trimmed && k < 300; ++k) edge.push_back({160 + 50 * std::cos(k * kPi / 150), 120 + 50 * std::sin(k * kPi / 150)});
      int bare = 0;
      for (const auto& e : edge) {
        bool near = false;
        for (int dy = -2; dy <= 2 && !near; ++dy)
          for (int dx = -2; dx <= 2 && !near; ++dx) {
            const int x = int(std::floor(e[0])) + dx, y = int(std::floor(e[1])) + dy;
            near = x >= 0 && y >= 0 && x < Window::kWidth && y < Window::kHeight && lit(x, y) &&
                   std::hypot(x + 0.5 - e[0], y + 0.5 - e[1]) <= 1.5;
          }
        bare += !near;
      }
      EXPECT_EQ(bare, 0);
    }
  EXPECT_TRUE(errors.empty());
}

// With culling on, a patch half out of the view still draws its visible
// half.
TEST_F(Nurbs, CullingKeepsWhatIsInView) {
  Patch patch;
  gluNurbsProperty(n, GLU_CULLING, GL_TRUE);
  glTranslatef(160, 0, 0);
  const std::vector<Fed> half = feedBack([&] { patch.draw(n, false); });
  double total = 0;
  for (const Fed& f : half) total += area(f.v);
  EXPECT_NEAR(total, 100 * 200, 40);  // x 220 to 420 clipped at 320
  EXPECT_TRUE(errors.empty());
}

// Misuse reports its error and draws nothing of what it spoils (or, for a
// call out of place, leaves the rest as it was); either way a curve drawn
// after it draws with no error.
TEST_F(Nurbs, MisuseReportsItsErrorAndLeavesTheRendererUsable) {
  static GLfloat k8[8] = {0, 0, 0, 0, 1, 1, 1, 1}, pts[5][3] = {{20, 20, 0}, {60, 200, 0}, {200, 20, 0}, {300, 200, 0}, {300, 20, 0}};
  static GLfloat square[5][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
  const auto curve = [](GLUnurbs* n, std::vector<GLfloat> knots, GLint order) {
    gluNurbsCurve(n, GLint(knots.size()), knots.data(), 3, &pts[0][0], order, GL_MAP1_VERTEX_3);
  };
  Patch patch;
  const auto inSurface = [&](std::function<void()> body) {
    gluBeginSurface(n);
    patch.surface(n);
    body();
    gluEndSurface(n);
  };
  struct Case {
    const char* name;
    std::function<void()> calls;
    std::vector<GLenum> errors;
    bool draws;
  };
  const Case cases[] = {
      {"order 0", [&] { curve(n, {0, 1, 2, 3}, 0); }, {GLU_NURBS_ERROR1}, false},
      {"too few knots", [&] { curve(n, {0, 0, 0, 1, 1, 1, 1}, 4); }, {GLU_NURBS_ERROR2}, false},
      {"empty knot range", [&] { curve(n, {0, 0, 0, 0, 0, 0, 0, 0}, 4); }, {GLU_NURBS_ERROR3}, false},
      {"decreasing knots", [&] { curve(n, {0, 0, 0, 0, 1, 0.5f, 1, 1}, 4); }, {GLU_NURBS_ERROR4}, false},
      {"knot repeated past the order", [&] { curve(n, {0, 0, 0.5f, 0.5f, 0.5f, 1, 1}, 2); }, {GLU_NURBS_ERROR5}, false},
      {"curve twice begun", [&] { gluBeginCurve(n), gluBeginCurve(n), curve(n, {k8, k8 + 8}, 4), gluEndCurve(n); },
       {GLU_NURBS_ERROR6}, true},
      {"curve end unbegun", [&] { gluEndCurve(n); }, {GLU_NURBS_ERROR7}, false},
      {"curve without a vertex map",
       [&] { gluBeginCurve(n), gluNurbsCurve(n, 8, k8, 3, &pts[0][0], 4, GL_MAP1_NORMAL), gluEndCurve(n); },
       {GLU_NURBS_ERROR8}, false},
      {"surface end unbegun", [&] { gluEndSurface(n); }, {GLU_NURBS_ERROR13}, false},
      {"surface twice begun", [&] { gluBeginSurface(n), inSurface([] {}), gluEndSurface(n); },
       {GLU_NURBS_ERROR27, GLU_NURBS_ERROR13}, true},
      {"trim outside a surface", [&] { gluBeginTrim(n); }, {GLU_NURBS_ERROR15}, false},
      {"trim end unbegun", [&] { inSurface([&] { gluEndTrim(n); }); }, {GLU_NURBS_ERROR17}, true},
      {"surface end in a trim",
       [&] { inSurface([&] { gluBeginTrim(n), gluPwlCurve(n, 5, &square[0][0], 2, GLU_MAP1_TRIM_2); }); },
       {GLU_NURBS_ERROR12}, false},
      {"empty trim", [&] { inSurface([&] { gluBeginTrim(n), gluEndTrim(n); }); }, {GLU_NURBS_ERROR18}, true},
      {"polyline outside a trim", [&] { gluPwlCurve(n, 5, &square[0][0], 2, GLU_MAP1_TRIM_2); }, {GLU_NURBS_ERROR19}, false},
      {"vertex curve as a trim", [&] { inSurface([&] { gluBeginTrim(n), curve(n, {k8, k8 + 8}, 4), gluEndTrim(n); }); },
       {GLU_NURBS_ERROR14, GLU_NURBS_ERROR18}, false},
      {"trim not closed",
       [&] { inSurface([&] { gluBeginTrim(n), gluPwlCurve(n, 4, &square[0][0], 2, GLU_MAP1_TRIM_2), gluEndTrim(n); }); },
       {GLU_NURBS_ERROR31}, false},
      {"trim pieces with a gap",
       [&] {
         inSurface([&] {
           gluBeginTrim(n), gluPwlCurve(n, 2, &square[0][0], 2, GLU_MAP1_TRIM_2);
           gluPwlCurve(n, 3, &square[2][0], 2, GLU_MAP1_TRIM_2), gluEndTrim(n);
         });
       },
       {GLU_NURBS_ERROR31}, false},
      {"negative stride", [&] { gluNurbsCurve(n, 8, k8, -3, &pts[0][0], 4, GL_MAP1_VERTEX_3); }, {GLU_NURBS_ERROR34}, false},
      {"surface map as a curve", [&] { gluNurbsCurve(n, 8, k8, 3, &pts[0][0], 4, GL_MAP2_VERTEX_3); }, {GLU_NURBS_ERROR35}, false},
      {"no control points", [&] { gluNurbsCurve(n, 8, k8, 3, nullptr, 4, GL_MAP1_VERTEX_3); }, {GLU_NURBS_ERROR36}, false},
      {"unknown property", [&] { gluNurbsProperty(n, GLU_TESS_WINDING_RULE, 1); }, {GLU_INVALID_ENUM}, false},
      {"unknown display mode", [&] { gluNurbsProperty(n, GLU_DISPLAY_MODE, GLU_LINE); }, {GLU_INVALID_VALUE}, false},
      {"negative tolerance", [&] { gluNurbsProperty(n, GLU_SAMPLING_TOLERANCE, -1); }, {GLU_INVALID_VALUE}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    errors.clear();
    EXPECT_EQ(!feedBack(c.calls).empty(), c.draws);
    EXPECT_EQ(errors, c.errors);
    errors.clear();
    EXPECT_FALSE(feedBack([&] { curve(n, {k8, k8 + 8}, 4); }).empty());
    EXPECT_TRUE(errors.empty());
  }
  GLfloat v = 0;
  gluGetNurbsProperty(n, GLU_SAMPLING_TOLERANCE, &v);
  EXPECT_EQ(v, 50);  // the default, kept through the bad value
  for (GLenum e = GLU_NURBS_ERROR1; e <= GLU_NURBS_ERROR37; ++e) EXPECT_NE(gluErrorString(e), nullptr) << e;
}

TEST_F(Nurbs, PropertiesStartAtTheirDefaults) {
  const std::pair<GLenum, GLfloat> defaults[] = {
      {GLU_SAMPLING_TOLERANCE, 50},         {GLU_PARAMETRIC_TOLERANCE, 0.5f},    {GLU_U_STEP, 100},
      {GLU_V_STEP, 100},                    {GLU_DISPLAY_MODE, GLU_FILL},        {GLU_SAMPLING_METHOD, GLU_PATH_LENGTH},
      {GLU_CULLING, GL_FALSE},              {GLU_AUTO_LOAD_MATRIX, GL_TRUE},
  };
  for (const auto& [property, value] : defaults) {
    GLfloat got = -1;
    gluGetNurbsProperty(n, property, &got);
    EXPECT_EQ(got, value) << property;
  }
}
