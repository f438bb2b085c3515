// The software rasterizer's output wrappers with recording raster slots: the
// points and triangles each primitive mode hands on, in order, with their
// flat colours; the quad whose second half turns to a culled face; and no
// packet of a wrapped vertex left in the buffer.
#include <cmath>
#include <string>
#include <vector>
#include "context_fixture.h"
#include "oglnt/urp/urpcore.h"
#include "oglnt/urp/urpdma.h"
#include "oglnt/urp/urpinput.h"
#include "oglnt/urp/urpstate.h"
#include "oglnt/urp/urpwrap.h"

namespace {
struct Pt {
  float x, y;
};

// What a recording slot was handed: the input vertex of each record, by its
// window position, and the red byte of its snapshot colour.
std::vector<std::vector<int>> gCalls;
std::vector<float> gReds;
const std::vector<Pt>* gInput;

int inputOf(const UrpVertex* v) {
  for (size_t i = 0; i < gInput->size(); ++i) {
    const float x = 10 + ((*gInput)[i].x + 1) * 100, y = 20 + (1 - (*gInput)[i].y) * 50;
    if (std::fabs(v->sr.window[0] - x) < 0.2f && std::fabs(v->sr.window[1] - y) < 0.2f) return static_cast<int>(i);
  }
  return -1;
}
void recordPoint(GlContext*, UrpVertex* a) {
  gCalls.push_back({inputOf(a)});
  gReds.push_back(a->sr.color[1]);
}
void recordTriangle(GlContext*, UrpVertex* a, UrpVertex* b, UrpVertex* c) {
  gCalls.push_back({inputOf(a), inputOf(b), inputOf(c)});
}

class Wrap : public CurrentContext {
 protected:
  // Draws through the software rasterizer's wrappers (the stencil test puts
  // the context there) with the recording slots in place of the
  // rasterizer's; edge flags are given per vertex.
  void draw(GLenum mode, const std::vector<Pt>& v, const std::vector<int>& edges = {}) {
    UrpState& u = gc->urp;
    gCalls.clear(), gReds.clear();
    gInput = &v;
    gl()->Begin(gc, mode);
    ASSERT_TRUE(u.flags.pf & URP_PF_SOFTWARE_RASTER);
    ASSERT_TRUE(u.flags.pf & URP_PF_OUTPUT_WRAPPED);
    if (u.procs.rasterPointProc) u.procs.rasterPointProc = recordPoint;
    if (u.procs.rasterTriangleProc) u.procs.rasterTriangleProc = recordTriangle;
    const size_t before = BoardTestPrimitives().size();
    for (size_t i = 0; i < v.size(); ++i) {
      gl()->Color3f(gc, 0.1f * static_cast<float>(i + 1), 0, 0);
      if (!edges.empty()) gl()->EdgeFlag(gc, edges[i] ? GL_TRUE : GL_FALSE);
      uint32_t* at = u.pp.writePos;
      gl()->Vertex2f(gc, v[i].x, v[i].y);
      EXPECT_EQ(u.pp.writePos, at) << "vertex " << i << ": a wrapped vertex leaves no packet";
    }
    gl()->End(gc);
    urpftsFlushPingPongBuffers(gc);
    EXPECT_EQ(BoardTestPrimitives().size(), before);
    gl()->EdgeFlag(gc, GL_TRUE);
  }
  void SetUp() override {
    CurrentContext::SetUp();
    gl()->Enable(gc, GL_STENCIL_TEST);
  }
};

const std::vector<Pt> kQuad = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
const std::vector<Pt> kStrip = {{-0.8f, -0.5f}, {-0.8f, 0.5f}, {0, -0.5f}, {0, 0.5f}, {0.8f, -0.5f}, {0.8f, 0.5f}};
using Calls = std::vector<std::vector<int>>;

TEST_F(Wrap, TrianglesPerMode) {
  const struct {
    const char* name;
    GLenum mode;
    const std::vector<Pt>& v;
    Calls want;
  } cases[] = {
      {"triangles", GL_TRIANGLES, kStrip, {{0, 1, 2}, {3, 4, 5}}},
      // OpenGL's order, which keeps the face's winding: an odd triangle of a
      // strip has its first two vertices swapped.
      {"strip", GL_TRIANGLE_STRIP, kStrip, {{0, 1, 2}, {2, 1, 3}, {2, 3, 4}, {4, 3, 5}}},
      {"fan", GL_TRIANGLE_FAN, kQuad, {{0, 1, 2}, {0, 2, 3}}},
      {"quads", GL_QUADS, kQuad, {{0, 1, 2}, {2, 3, 0}}},
      // (S, N, P) and (P, O, S): each quad 0-1-3-2 of the strip cut along 1-2.
      {"quad strip", GL_QUAD_STRIP, kStrip, {{2, 0, 1}, {1, 3, 2}, {4, 2, 3}, {3, 5, 4}}},
      {"polygon", GL_POLYGON, kQuad, {{0, 1, 2}, {0, 2, 3}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    draw(c.mode, c.v);
    EXPECT_EQ(gCalls, c.want);
  }
}

// Faces drawn as points: the points each mode hands on, edge flags honoured
// where the mode has them, and under flat shading every point of a primitive
// in the colour of its colour source.
TEST_F(Wrap, PointsPerMode) {
  gl()->PolygonMode(gc, GL_FRONT_AND_BACK, GL_POINT);
  const struct {
    const char* name;
    GLenum mode;
    const std::vector<Pt>& v;
    std::vector<int> edges;
    Calls want;
  } cases[] = {
      {"points", GL_POINTS, kQuad, {}, {{0}, {1}, {2}, {3}}},
      {"triangles", GL_TRIANGLES, kStrip, {1, 0, 1, 0, 1, 1}, {{0}, {2}, {4}, {5}}},
      {"strip", GL_TRIANGLE_STRIP, kQuad, {}, {{0}, {1}, {2}, {3}, {1}, {2}}},
      {"quads", GL_QUADS, kQuad, {1, 1, 0, 1}, {{0}, {1}, {3}}},
      {"quad strip", GL_QUAD_STRIP, kStrip, {}, {{0}, {1}, {3}, {2}, {2}, {3}, {5}, {4}}},
      {"polygon", GL_POLYGON, kQuad, {1, 1, 1, 0}, {{0}, {1}, {2}}},
  };
  for (GLenum shade : {GL_SMOOTH, GL_FLAT}) {
    gl()->ShadeModel(gc, shade);
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << (shade == GL_FLAT ? " flat" : ""));
      draw(c.mode, c.v, c.edges);
      EXPECT_EQ(gCalls, c.want);
    }
  }
  // A flat strip: each triangle's three points take its last vertex's colour.
  draw(GL_TRIANGLE_STRIP, kStrip);
  ASSERT_EQ(gReds.size(), 12u);
  for (size_t t = 0; t < 4; ++t)
    for (size_t k = 0; k < 3; ++k)
      EXPECT_NEAR(gReds[3 * t + k], 25.6f * static_cast<float>(t + 3), 0.5f) << "triangle " << t << " point " << k;
}

// A quad whose facing turns between its halves to a culled face: the first
// half is handed on, the second is dropped; with nothing culled both go.
TEST_F(Wrap, QuadWhoseSecondHalfTurnsCulled) {
  // (0, 1, 2) turns counter-clockwise, (2, 3, 0) clockwise.
  const std::vector<Pt> bowtie = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {0.6f, 0.0f}};
  // The strip's quad 0-1-3-2: (2, 0, 1) counter-clockwise, (1, 3, 2) clockwise.
  const std::vector<Pt> twisted = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {-0.5f, 0.5f}, {-0.2f, -0.2f}};
  const struct {
    const char* name;
    GLenum mode, polygonMode;
    const std::vector<Pt>& v;
    Calls uncut, culled;
  } cases[] = {
      {"quads, fill", GL_QUADS, GL_FILL, bowtie, {{0, 1, 2}, {2, 3, 0}}, {{0, 1, 2}}},
      {"quads, point", GL_QUADS, GL_POINT, bowtie, {{0}, {1}, {2}, {3}}, {{0}, {1}}},
      {"quad strip, fill", GL_QUAD_STRIP, GL_FILL, twisted, {{2, 0, 1}, {1, 3, 2}}, {{2, 0, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gl()->PolygonMode(gc, GL_FRONT_AND_BACK, c.polygonMode);
    gl()->Disable(gc, GL_CULL_FACE);
    draw(c.mode, c.v);
    EXPECT_EQ(gCalls, c.uncut);
    gl()->CullFace(gc, GL_BACK);
    gl()->Enable(gc, GL_CULL_FACE);
    draw(c.mode, c.v);
    EXPECT_EQ(gCalls, c.culled);
  }
}
}  // namespace
