// Evaluators: map errors, the basis against a double-precision reference,
// automatic normals, grid points, the current values kept, meshes against the
// same points given one by one, the grid on the attribute stack and glGetMap.
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>
#include "context_fixture.h"
#include "nt_test.h"
#include "oglnt/urp/urpdma.h"
#include "oglnt/urp/urpeval.h"

// Declared at global scope on purpose: inside the unnamed namespace below it would name a
// different, internal function and the test would not link.
int32_t __QL_EvalComputeKTS(GLenum target);

namespace {
// The calls an evaluation makes, recorded and then passed on.
struct Call {
  char what;  // 'c' colour, 'n' normal, 't' texture, 'v' vertex
  float v[4];
};
// The recorder's state lives at namespace scope because the lambdas in record() become plain
// function pointers and so cannot capture the fixture.
std::vector<Call> calls;
const GlVertexProcs* real;
// W tags the call and N is its component count. Only N floats are read from v, so the rest of
// Call::v stays 0 for the shorter calls.
template <char W, int N>
void logCall(const float* v) {
  Call c{W, {0, 0, 0, 0}};
  std::memcpy(c.v, v, sizeof(float) * N);
  calls.push_back(c);
}

class Eval : public CurrentContext {
 protected:
  // Routes the vertex procedures through the recorder.
  void record() {
    // Copies the table in use, replaces five entries and installs the copy, so every other entry
    // still goes straight to its usual function. Call it once per test: a second call would take
    // rec itself as real, and the lambdas would then call themselves without end.
    real = gc->dispatch.vertexProcs;
    rec = *real;
    // The comma operator logs before forwarding, so calls holds the arguments in the order the
    // evaluator issued them.
    rec.Color4fv = [](GlContext* g, const GLfloat* v) { logCall<'c', 4>(v), real->Color4fv(g, v); };
    rec.Normal3fv = [](GlContext* g, const GLfloat* v) { logCall<'n', 3>(v), real->Normal3fv(g, v); };
    rec.TexCoord2fv = [](GlContext* g, const GLfloat* v) { logCall<'t', 2>(v), real->TexCoord2fv(g, v); };
    rec.Vertex3fv = [](GlContext* g, const GLfloat* v) { logCall<'v', 3>(v), real->Vertex3fv(g, v); };
    rec.Vertex4fv = [](GlContext* g, const GLfloat* v) { logCall<'v', 4>(v), real->Vertex4fv(g, v); };
    gc->dispatch.vertexProcs = &rec;
    calls.clear();
  }
  void TearDown() override {
    // rec is a member of the fixture, so the context must stop pointing at it before the base
    // class tears down. If another table has been installed meanwhile, it is left alone.
    if (gc->dispatch.vertexProcs == &rec) gc->dispatch.vertexProcs = real;
    CurrentContext::TearDown();
  }
  const Call* last(char what) {
    for (size_t k = calls.size(); k-- > 0;)
      if (calls[k].what == what) return &calls[k];
    return nullptr;
  }
  GlVertexProcs rec;
};

// Double-precision de Casteljau of one component.
double deCasteljau(std::vector<double> p, double t) {
  // Each pass blends neighbours in place and shortens the polygon by one. Going upwards is safe
  // because p[i + 1] still holds the previous level. With {0, 1, 4} and t = 0.5 the passes give
  // {0.5, 2.5}, then 1.5. One point returns unchanged; p must not be empty, and it is taken by
  // value so that callers keep theirs.
  for (size_t n = p.size(); n > 1; --n)
    for (size_t i = 0; i + 1 < n; ++i) p[i] = (1 - t) * p[i] + t * p[i + 1];
  return p[0];
}

TEST_F(Eval, ErrorsLeaveMapsUnchanged) {
  // Valid maps are loaded first, so that a rejected call has real contents it could damage.
  const float line[6] = {0, 0, 0, 1, 1, 1};
  __QL_Map1fTS(gc, GL_MAP1_VERTEX_3, 0, 1, 3, 2, line);
  const float plane[12] = {0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0};
  __QL_Map2fTS(gc, GL_MAP2_VERTEX_3, 0, 1, 6, 2, 0, 1, 3, 2, plane);
  ASSERT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
  const UrpEvalState& e = gc->urp.eval;
  const UrpEvalState before = e;
  // The control points are saved by value, apart from the state copy. Slot 7 is the 1D vertex
  // map's place among the nine 1D targets; the 2D targets follow, so its 2D counterpart is 9 + 7 =
  // 16.
  const std::vector<float> line0(e.points[7], e.points[7] + 6), plane0(e.points[16], e.points[16] + 12);
  const float p[64] = {};
  const double d[64] = {};
  // Each entry breaks one rule: a stride of 2 below the 3 components, an order of 0 or 31 outside
  // 1..30, an empty domain such as 0.5..0.5, a target of the other dimension, a grid count below
  // 1, or a mesh mode that is not a polygon mode. The calls are wrapped in functions so that the
  // loop can check the state after each one.
  struct Bad {
    std::function<void()> call;
    GLenum error;
  } bad[] = {
      {[&] { __QL_Map1fTS(gc, GL_MAP1_VERTEX_3, 0, 1, 2, 4, p); }, GL_INVALID_VALUE},
      {[&] { __QL_Map1fTS(gc, GL_MAP1_VERTEX_3, 0, 1, 3, 31, p); }, GL_INVALID_VALUE},
      {[&] { __QL_Map1fTS(gc, GL_MAP1_VERTEX_3, 0, 1, 3, 0, p); }, GL_INVALID_VALUE},
      {[&] { __QL_Map1dTS(gc, GL_MAP1_VERTEX_3, 0.5, 0.5, 3, 2, d); }, GL_INVALID_VALUE},
      {[&] { __QL_Map1fTS(gc, GL_MAP2_VERTEX_3, 0, 1, 3, 2, p); }, GL_INVALID_ENUM},
      {[&] { __QL_Map2fTS(gc, GL_MAP1_VERTEX_3, 0, 1, 6, 2, 0, 1, 3, 2, p); }, GL_INVALID_ENUM},
      {[&] { __QL_Map2fTS(gc, GL_MAP2_VERTEX_3, 0, 1, 6, 2, 0, 1, 2, 2, p); }, GL_INVALID_VALUE},
      {[&] { __QL_Map2dTS(gc, GL_MAP2_VERTEX_3, 0, 1, 6, 2, 1, 1, 3, 2, d); }, GL_INVALID_VALUE},
      {[&] { __QL_Map2fTS(gc, GL_MAP2_VERTEX_3, 0, 1, 6, 2, 0, 1, 3, 31, p); }, GL_INVALID_VALUE},
      {[&] { __QL_MapGrid1fTS(gc, 0, 0, 1); }, GL_INVALID_VALUE},
      {[&] { __QL_MapGrid2dTS(gc, 1, 0, 1, -1, 0, 1); }, GL_INVALID_VALUE},
      {[&] { __QL_EvalMesh1TS(gc, GL_FILL, 0, 1); }, GL_INVALID_ENUM},
      {[&] { __QL_EvalMesh2TS(gc, GL_POINTS, 0, 1, 0, 1); }, GL_INVALID_ENUM},
      {[&] {
         gl()->Begin(gc, GL_POINTS);
         // The arguments are valid here, so being between Begin and End is the only reason left
         // for the error.
         __QL_Map1fTS(gc, GL_MAP1_VERTEX_3, 0, 1, 3, 2, p);
         gl()->End(gc);
       },
       GL_INVALID_OPERATION},
  };
  for (const Bad& b : bad) {
    b.call();
    EXPECT_EQ(error(), b.error);
    EXPECT_EQ(std::memcmp(&e.maps, &before.maps, sizeof e.maps), 0);
    EXPECT_EQ(std::memcmp(&e.grid, &before.grid, sizeof e.grid), 0);
    EXPECT_EQ(std::vector<float>(e.points[7], e.points[7] + 6), line0);
    EXPECT_EQ(std::vector<float>(e.points[16], e.points[16] + 12), plane0);
  }
  // Nothing may have reached the board, neither from the two refused meshes nor from the Begin/End
  // pair without vertices.
  EXPECT_EQ(stream(), "");
  // The result is the component count of a map target, 2 here, and -1 for an enum that is no map
  // target.
  EXPECT_EQ(__QL_EvalComputeKTS(GL_MAP2_TEXTURE_COORD_2), 2);
  EXPECT_EQ(__QL_EvalComputeKTS(GL_MAP1_GRID_DOMAIN), -1);
}

TEST_F(Eval, OrdersOneToThirtyMatchDeCasteljau) {
  // The fixed seed gives the same control points on each run, so a failing order can be
  // reproduced.
  std::mt19937 rng(13);
  std::uniform_real_distribution<float> val(-1.0f, 1.0f);
  record();
  gl()->Enable(gc, GL_MAP1_VERTEX_3);
  gl()->Enable(gc, GL_MAP2_VERTEX_3);
  for (int order = 1; order <= 30; ++order) {
    SCOPED_TRACE(order);
    // A 1D curve over -2..3 with stride 4, and a surface of orders order x (31 - order).
    std::vector<float> pts(4 * order);
    // The fourth float of every point is random too. It is padding under the stride of 4, so a
    // wrong stride would pull it into the curve and miss the reference.
    for (float& x : pts) x = val(rng);
    __QL_Map1fTS(gc, GL_MAP1_VERTEX_3, -2, 3, 4, order, pts.data());
    // The orders run against each other, 1 x 30, 2 x 29 up to 30 x 1, so both directions cover the
    // whole range.
    const int vOrder = 31 - order;
    std::vector<double> surf(3 * order * vOrder);
    // The values are drawn as floats and only stored as doubles, so narrowing them in Map2d loses
    // nothing and the tolerance covers evaluation alone.
    for (double& x : surf) x = val(rng);
    // Points lie u-major: one step in u skips a whole row of vOrder points, one step in v skips 3
    // doubles. For order 2 the strides are 87 and 3.
    __QL_Map2dTS(gc, GL_MAP2_VERTEX_3, 0, 1, 3 * vOrder, order, 1, 2, 3, vOrder, surf.data());
    ASSERT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    for (float u : {-2.0f, -0.75f, 0.5f, 3.0f}) {
      calls.clear();
      __QL_EvalCoord1fTS(gc, u);
      ASSERT_EQ(calls.size(), 1u);
      // Maps the domain -2..3 onto 0..1 for the reference; u = -0.75 becomes 0.25.
      const double t = (u + 2.0) / 5.0;
      for (int c = 0; c < 3; ++c) {
        std::vector<double> col;
        for (int i = 0; i < order; ++i) col.push_back(pts[4 * i + c]);
        EXPECT_NEAR(calls[0].v[c], deCasteljau(col, t), 2e-6);
      }
    }
    for (float s : {0.0f, 0.3f, 1.0f}) {
      for (float t : {1.0f, 1.6f, 2.0f}) {
        calls.clear();
        __QL_EvalCoord2fTS(gc, s, t);
        ASSERT_EQ(calls.size(), 1u);
        for (int c = 0; c < 3; ++c) {
          std::vector<double> rows;
          for (int i = 0; i < order; ++i) {
            std::vector<double> col;
            for (int j = 0; j < vOrder; ++j) col.push_back(surf[(i * vOrder + j) * 3 + c]);
            // The reference collapses each row along v first and then the results along u. The v
            // domain 1..2 has length one, so subtracting 1 is enough; s already runs over 0..1.
            rows.push_back(deCasteljau(col, t - 1.0));
          }
          EXPECT_NEAR(calls[0].v[c], deCasteljau(rows, s), 4e-6);
        }
      }
    }
  }
}

TEST_F(Eval, PlaneAutoNormalIsZ) {
  record();
  // x follows u, y follows v; the same plane in homogeneous form with w = 2.
  const float plane3[12] = {0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0};
  // Each point is plane3's multiplied by w = 2, so the surface after division is the same and the
  // normal must not change.
  const float plane4[16] = {0, 0, 0, 2, 0, 2, 0, 2, 2, 0, 0, 2, 2, 2, 0, 2};
  gl()->Enable(gc, GL_AUTO_NORMAL);
  // The second round leaves the three-component map enabled, so it also checks that the
  // four-component one wins when both are on.
  for (bool four : {false, true}) {
    SCOPED_TRACE(four);
    if (four) {
      __QL_Map2fTS(gc, GL_MAP2_VERTEX_4, 0, 1, 8, 2, 0, 1, 4, 2, plane4);
      gl()->Enable(gc, GL_MAP2_VERTEX_4);
    } else {
      __QL_Map2fTS(gc, GL_MAP2_VERTEX_3, 0, 1, 6, 2, 0, 1, 3, 2, plane3);
      gl()->Enable(gc, GL_MAP2_VERTEX_3);
    }
    calls.clear();
    __QL_EvalCoord2fTS(gc, 0.25f, 0.75f);
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0].what, 'n');
    EXPECT_NEAR(calls[0].v[0], 0.0f, 1e-6);
    EXPECT_NEAR(calls[0].v[1], 0.0f, 1e-6);
    EXPECT_NEAR(calls[0].v[2], 1.0f, 1e-6);
    EXPECT_EQ(calls[1].what, 'v');
    // The recorder sees the vertex before the division by w: u = 0.25 gives x = 0.5 with w = 2.
    EXPECT_FLOAT_EQ(calls[1].v[0], four ? 0.5f : 0.25f);
  }
}

TEST_F(Eval, EvalPointAtNGivesU2Exactly) {
  record();
  const float line[6] = {0, 0, 0, 1, 0, 0};  // x = u over 0..1
  __QL_Map1fTS(gc, GL_MAP1_VERTEX_3, 0, 1, 3, 2, line);
  gl()->Enable(gc, GL_MAP1_VERTEX_3);
  const float a = 0.1f, b = 0.7f;
  const int n = 3;
  __QL_MapGrid1fTS(gc, n, a, b);
  __QL_EvalPoint1TS(gc, n);
  ASSERT_EQ(calls.size(), 1u);
  // Compared exactly: the last grid point must be b itself, since 3 * ((b - a) / 3) + a may round
  // to a neighbouring float. The line maps u to x unchanged, so x shows the parameter used.
  EXPECT_EQ(calls[0].v[0], b);
  __QL_EvalPoint1TS(gc, 1);
  // Interior points use the step formula, written here with the same float operations so that
  // exact equality can hold.
  EXPECT_EQ(calls[1].v[0], 1.0f * ((b - a) / n) + a);
}

TEST_F(Eval, CurrentValuesComeBackAndColoursClamp) {
  record();
  // Both control points are equal, so the colour is constant along the curve; 2 and -1 lie outside
  // 0..1 and must arrive as 1 and 0.
  const float colors[8] = {2, -1, 0.5f, 1, 2, -1, 0.5f, 1};
  const float tex[4] = {0.25f, 0.5f, 0.25f, 0.5f};
  const float normals[6] = {1, 0, 0, 1, 0, 0};
  const float line[6] = {0, 0, 0, 1, 0, 0};
  __QL_Map1fTS(gc, GL_MAP1_COLOR_4, 0, 1, 4, 2, colors);
  __QL_Map1fTS(gc, GL_MAP1_TEXTURE_COORD_2, 0, 1, 2, 2, tex);
  __QL_Map1fTS(gc, GL_MAP1_NORMAL, 0, 1, 3, 2, normals);
  __QL_Map1fTS(gc, GL_MAP1_VERTEX_3, 0, 1, 3, 2, line);
  for (GLenum cap : {GL_MAP1_COLOR_4, GL_MAP1_TEXTURE_COORD_2, GL_MAP1_NORMAL, GL_MAP1_VERTEX_3})
    gl()->Enable(gc, cap);
  gl()->Color3f(gc, 1, 0, 0);
  gl()->Normal3f(gc, 0, 1, 0);
  // All four coordinates are set although the map supplies only two: a two-component call resets r
  // to 0 and q to 1, so those must be restored as well.
  gl()->TexCoord4f(gc, 0.125f, 0.375f, 0.5f, 0.75f);
  calls.clear();
  __QL_EvalCoord1fTS(gc, 0.5f);
  // The evaluation: clamped colour, (s, t), normal, then the vertex.
  const Call* c = &calls[0];
  ASSERT_EQ(c->what, 'c');
  EXPECT_EQ(std::vector<float>(c->v, c->v + 4), (std::vector<float>{1, 0, 0.5f, 1}));
  EXPECT_EQ(calls[1].what, 't');
  EXPECT_EQ(calls[2].what, 'n');
  // The vertex has to come last, because it takes the attributes current at that moment.
  EXPECT_EQ(calls[3].what, 'v');
  float v[4];
  gl()->GetFloatv(gc, GL_CURRENT_COLOR, v);
  EXPECT_EQ(std::vector<float>(v, v + 4), (std::vector<float>{1, 0, 0, 1}));
  gl()->GetFloatv(gc, GL_CURRENT_NORMAL, v);
  EXPECT_EQ(std::vector<float>(v, v + 3), (std::vector<float>{0, 1, 0}));
  gl()->GetFloatv(gc, GL_CURRENT_TEXTURE_COORDS, v);
  EXPECT_EQ(std::vector<float>(v, v + 4), (std::vector<float>{0.125f, 0.375f, 0.5f, 0.75f}));
  // A mesh puts them back too.
  __QL_MapGrid1fTS(gc, 4, 0, 1);
  __QL_EvalMesh1TS(gc, GL_LINE, 0, 4);
  gl()->GetFloatv(gc, GL_CURRENT_COLOR, v);
  EXPECT_EQ(std::vector<float>(v, v + 4), (std::vector<float>{1, 0, 0, 1}));
}

// A coloured surface the window shows whole.
class EvalMesh : public Eval {
 protected:
  void SetUp() override {
    Eval::SetUp();
    float pts[3][3][3], col[2][2][4];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        // Three points each way span -0.9..0.9, and z is raised by 0.3 where i + j is odd, so the
        // surface is curved.
        pts[i][j][0] = -0.9f + 0.9f * i;
        pts[i][j][1] = -0.9f + 0.9f * j;
        pts[i][j][2] = 0.3f * ((i + j) % 2);
      }
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j) col[i][j][0] = i, col[i][j][1] = j, col[i][j][2] = 0.5f, col[i][j][3] = 1;
    __QL_Map2fTS(gc, GL_MAP2_VERTEX_3, 0, 1, 9, 3, 0, 1, 3, 3, &pts[0][0][0]);
    __QL_Map2fTS(gc, GL_MAP2_COLOR_4, 0, 1, 8, 2, 0, 1, 4, 2, &col[0][0][0]);
    gl()->Enable(gc, GL_MAP2_VERTEX_3);
    gl()->Enable(gc, GL_MAP2_COLOR_4);
  }
  // The mesh as OpenGL defines it, point by point.
  std::string byPoints(GLenum mode, int i1, int i2, int j1, int j2) {
    auto t = gl();
    if (mode == GL_FILL) {
      // One strip per row of cells, alternating between row j and row j + 1. The order of strips
      // and vertices matters, since the callers compare the board's output as text.
      for (int j = j1; j < j2; ++j) {
        t->Begin(gc, GL_QUAD_STRIP);
        for (int i = i1; i <= i2; ++i) __QL_EvalPoint2TS(gc, i, j), __QL_EvalPoint2TS(gc, i, j + 1);
        t->End(gc);
      }
    } else if (mode == GL_LINE) {
      // All lines along u come first, then all lines along v; the mesh must keep this order to
      // match.
      for (int j = j1; j <= j2; ++j) {
        t->Begin(gc, GL_LINE_STRIP);
        for (int i = i1; i <= i2; ++i) __QL_EvalPoint2TS(gc, i, j);
        t->End(gc);
      }
      for (int i = i1; i <= i2; ++i) {
        t->Begin(gc, GL_LINE_STRIP);
        for (int j = j1; j <= j2; ++j) __QL_EvalPoint2TS(gc, i, j);
        t->End(gc);
      }
    } else {
      t->Begin(gc, GL_POINTS);
      for (int j = j1; j <= j2; ++j)
        for (int i = i1; i <= i2; ++i) __QL_EvalPoint2TS(gc, i, j);
      t->End(gc);
    }
    // The comparison relies on stream() returning only what was drawn since its previous call.
    return stream();
  }
};

TEST_F(EvalMesh, EqualsThePointsOneByOne) {
  struct Case {
    int un, vn, i1, i2, j1, j2;
  } cases[] = {
      {2, 2, 0, 2, 0, 2},
      {4, 6, 1, 3, -2, 5},         // a negative first column
      {2, 1100, 0, 2, 0, 1100},    // wider than the cache
      {2, 1100, 0, 2, -40, 1060},  // wider, from a negative column
      {1100, 2, -40, 1060, 0, 2},  // wider along u, from a negative column
  };
  for (const Case& k : cases) {
    for (GLenum mode : {GL_FILL, GL_LINE, GL_POINT}) {
      SCOPED_TRACE(testing::Message() << k.vn << ' ' << k.j1 << ' ' << mode);
      __QL_MapGrid2fTS(gc, k.un, 0, 1, k.vn, 0, 1);
      const std::string want = byPoints(mode, k.i1, k.i2, k.j1, k.j2);
      // Guards against two empty streams comparing equal.
      ASSERT_NE(want, "");
      __QL_EvalMesh2TS(gc, mode, k.i1, k.i2, k.j1, k.j2);
      EXPECT_EQ(stream(), want);
    }
  }
}

TEST_F(EvalMesh, FillWindsAsOpenGLDefinesIt) {
  __QL_MapGrid2fTS(gc, 2, 0, 1, 2, 0, 1);
  // u along x, v along y: each strip along u takes v, then the next v, so the
  // quads wind clockwise: back faces, culled with them, kept with the front ones.
  gl()->Enable(gc, GL_CULL_FACE);
  gl()->CullFace(gc, GL_BACK);
  // The first cell's quad runs (0,0), (0,1), (1,1), (1,0) in (u, v), which is clockwise on the
  // window.
  __QL_EvalMesh2TS(gc, GL_FILL, 0, 2, 0, 2);
  EXPECT_EQ(stream(), "");
  gl()->CullFace(gc, GL_FRONT);
  __QL_EvalMesh2TS(gc, GL_FILL, 0, 2, 0, 2);
  EXPECT_NE(stream(), "");
}

TEST_F(Eval, GridOnTheAttributeStackAndGetMap) {
  __QL_MapGrid2fTS(gc, 3, 0, 1, 5, 2, 4);
  gl()->PushAttrib(gc, GL_EVAL_BIT);
  __QL_MapGrid2fTS(gc, 7, -1, 1, 9, 0, 1);
  // The 1D grid is changed only after the push, so the pop must bring back its default of one
  // segment, checked below.
  __QL_MapGrid1fTS(gc, 4, 0, 2);
  gl()->PopAttrib(gc);
  GLint n[2];
  GLfloat d[4];
  gl()->GetIntegerv(gc, GL_MAP2_GRID_SEGMENTS, n);
  EXPECT_EQ(n[0], 3);
  EXPECT_EQ(n[1], 5);
  gl()->GetFloatv(gc, GL_MAP2_GRID_DOMAIN, d);
  EXPECT_EQ(std::vector<float>(d, d + 4), (std::vector<float>{0, 1, 2, 4}));
  gl()->GetIntegerv(gc, GL_MAP1_GRID_SEGMENTS, n);
  EXPECT_EQ(n[0], 1);
  EXPECT_EQ(gc->urp.eval.grid.u.n, 3);
  EXPECT_EQ(gc->urp.eval.grid.v.b, 4.0f);

  // Control points packed u-major from strided doubles.
  const double src[2][3][2] = {{{1.5, 9}, {-2.5, 9}, {3.25, 9}}, {{4, 9}, {5, 9}, {6.75, 9}}};
  // The u stride of 6 doubles is a row of three points, the v stride of 2 steps over the 9s, and
  // none of those may appear in the packed result.
  __QL_Map2dTS(gc, GL_MAP2_TEXTURE_COORD_1, 0, 1, 6, 2, -1, 2.5, 2, 3, &src[0][0][0]);
  GLfloat coeff[6];
  gl()->GetMapfv(gc, GL_MAP2_TEXTURE_COORD_1, GL_COEFF, coeff);
  EXPECT_EQ(std::vector<float>(coeff, coeff + 6), (std::vector<float>{1.5f, -2.5f, 3.25f, 4, 5, 6.75f}));
  GLint ic[6], order[2];
  gl()->GetMapiv(gc, GL_MAP2_TEXTURE_COORD_1, GL_COEFF, ic);
  // Halves round away from zero: 1.5 gives 2 and -2.5 gives -3.
  EXPECT_EQ(std::vector<int>(ic, ic + 6), (std::vector<int>{2, -3, 3, 4, 5, 7}));  // rounded to the nearest
  gl()->GetMapiv(gc, GL_MAP2_TEXTURE_COORD_1, GL_ORDER, order);
  EXPECT_EQ(order[0], 2);
  EXPECT_EQ(order[1], 3);
  GLdouble dom[4];
  gl()->GetMapdv(gc, GL_MAP2_TEXTURE_COORD_1, GL_DOMAIN, dom);
  EXPECT_EQ(std::vector<double>(dom, dom + 4), (std::vector<double>{0, 1, -1, 2.5}));
  gl()->GetMapfv(gc, GL_MAP1_NORMAL, GL_COEFF, coeff);  // the default
  EXPECT_EQ(std::vector<float>(coeff, coeff + 3), (std::vector<float>{0, 0, 1}));
  // Reads the error before the deliberate failures, so that an earlier one cannot pass for them.
  EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
  gl()->GetMapfv(gc, GL_MAP1_GRID_DOMAIN, GL_COEFF, coeff);
  EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_ENUM));
  gl()->GetMapfv(gc, GL_MAP1_NORMAL, GL_MAP1_NORMAL, coeff);
  EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_ENUM));

  float dst[6] = {};
  const float fsrc[5] = {1, 2, 3, 4, 5};
  // Packs two points of two components from stride 3, dropping the 3 between them. The source
  // needs just five floats, as nothing is read after the last point's components.
  urpftsFillMap1f(gc, 2, 2, 3, fsrc, dst);
  EXPECT_EQ(std::vector<float>(dst, dst + 4), (std::vector<float>{1, 2, 4, 5}));
  // The size is the plain product 4 * 3 * 5, with no factor for the element size.
  EXPECT_EQ(urpftsMap2d_size(gc, 4, 3, 5), 60);
}
}  // namespace
