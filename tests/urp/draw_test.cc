// Primitives through the pipeline, checked by what the board model decodes:
// every primitive mode and polygon mode draws a known figure with identity
// matrices, and a flush between every two vertices changes nothing the board
// draws.
#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include "context_fixture.h"
#include "oglnt/urp/urpcore.h"
#include "oglnt/urp/urpdma.h"
#include "oglnt/urp/urpinput.h"
#include "oglnt/frontend/gldispatch.h"

namespace {
// A convex hexagon, counter-clockwise, each vertex with its own colour.
constexpr int kVertices = 6;
struct Input {
  float x, y, r, g, b;
};
const Input kFigure[kVertices] = {
    {0.8f, 0.0f, 0.125f, 1.0f, 0.5f},     {0.4f, 0.7f, 0.25f, 0.875f, 0.5f},  {-0.4f, 0.7f, 0.375f, 0.75f, 0.5f},
    {-0.8f, 0.0f, 0.5f, 0.625f, 0.5f},    {-0.4f, -0.7f, 0.625f, 0.5f, 0.5f}, {0.4f, -0.7f, 0.75f, 0.375f, 0.5f},
};

// The window of the fixture: 200 x 100 at (10, 20); board y grows downwards.
float windowX(float x) { return 10 + (x + 1) * 100; }
float windowY(float y) { return 20 + (1 - y) * 50; }

class Draw : public CurrentContext {
 protected:
  const Input* input = kFigure;  // the figure drawn, kVertices vertices
  void polygonMode(GLenum front, GLenum back) {
    gc->urp.face.frontMode = front, gc->urp.face.backMode = back;
    gc->urp.UrpChangedMask |= URP_CHG_FACES;
  }
  // Draws the figure in one primitive; with flushEach, the buffer is made to
  // flush through the vertex functions' own limit test before every vertex.
  void figure(GLenum mode, bool flushEach, int count = kVertices) {
    __QL_BeginTS(gc, mode);
    for (int i = 0; i < count; ++i) {
      const Input& v = input[i];
      if (flushEach && i > 0) gc->urp.pp.softLimit = gc->urp.pp.hardLimit = gc->urp.pp.bufferStart;
      __QL_Color3fTS(gc, v.r, v.g, v.b);
      __QL_Vertex2fTS(gc, v.x, v.y);
    }
    __QL_EndTS(gc);
    urpftsFlushPingPongBuffers(gc);
  }
  // The decoded primitives as the figure's vertex numbers, in order: one
  // group per primitive, its vertices sorted. A vertex whose position or
  // colour matches no input is -1.
  std::string decoded() {
    std::ostringstream out;
    for (const BoardPrimitive& p : BoardTestPrimitives()) {
      std::vector<int> ids;
      for (int k = 0; k < p.count; ++k) ids.push_back(match(p.v[k]));
      std::sort(ids.begin(), ids.end());
      if (out.tellp() > 0) out << '|';
      for (size_t k = 0; k < ids.size(); ++k) out << (k ? " " : "") << ids[k];
    }
    EXPECT_TRUE(BoardTestErrors().empty()) << BoardTestErrors().front();
    return out.str();
  }
  int match(const BoardVertex& b) {
    for (int i = 0; i < kVertices; ++i) {
      const Input& v = input[i];
      if (std::fabs(b.x - windowX(v.x)) < 0.1f && std::fabs(b.y - windowY(v.y)) < 0.1f &&
          std::fabs(b.r - v.r * 256) < 0.01f && std::fabs(b.g - v.g * 256) < 0.01f &&
          std::fabs(b.b - v.b * 256) < 0.01f && b.a == 256.0f)
        return i;
    }
    return -1;
  }
};

struct Case {
  GLenum mode;
  GLenum polygonMode;
  const char* expected;  // primitives as sorted vertex numbers, '|' between primitives
};
const Case kCases[] = {
    {GL_POINTS, GL_FILL, "0|1|2|3|4|5"},
    {GL_LINES, GL_FILL, "0 1|2 3|4 5"},
    {GL_LINE_STRIP, GL_FILL, "0 1|1 2|2 3|3 4|4 5"},
    {GL_LINE_LOOP, GL_FILL, "0 1|1 2|2 3|3 4|4 5|0 5"},
    {GL_TRIANGLES, GL_FILL, "0 1 2|3 4 5"},
    {GL_TRIANGLE_STRIP, GL_FILL, "0 1 2|1 2 3|2 3 4|3 4 5"},
    {GL_TRIANGLE_FAN, GL_FILL, "0 1 2|0 2 3|0 3 4|0 4 5"},
    {GL_QUADS, GL_FILL, "0 1 2|0 2 3"},
    {GL_QUAD_STRIP, GL_FILL, "0 1 2|1 2 3|2 3 4|3 4 5"},
    {GL_POLYGON, GL_FILL, "0 1 2|0 2 3|0 3 4|0 4 5"},
    {GL_TRIANGLES, GL_LINE, "0 1|1 2|0 2|3 4|4 5|3 5"},
    {GL_TRIANGLE_STRIP, GL_LINE, "0 1|0 2|1 2|1 3|2 3|2 4|3 4|3 5|4 5"},
    {GL_TRIANGLE_FAN, GL_LINE, "0 1|1 2|0 2|0 3|2 3|3 4|0 4|0 5|4 5"},
    {GL_QUADS, GL_LINE, "0 1|1 2|2 3|0 3"},
    {GL_QUAD_STRIP, GL_LINE, "0 1|0 2|2 3|1 3|2 4|4 5|3 5"},
    {GL_POLYGON, GL_LINE, "0 1|1 2|2 3|3 4|4 5|0 5"},
    {GL_TRIANGLES, GL_POINT, "0|1|2|3|4|5"},
    {GL_TRIANGLE_STRIP, GL_POINT, "0|1|2|3|1|2|3|4|2|3|4|5"},
    {GL_TRIANGLE_FAN, GL_POINT, "0|1|2|0|3|2|0|3|4|0|5|4"},
    {GL_QUADS, GL_POINT, "0|1|2|3"},
    {GL_QUAD_STRIP, GL_POINT, "2|0|1|3|4|2|3|5"},
    {GL_POLYGON, GL_POINT, "0|1|2|0|3|2|0|3|4|0|5|4"},
};

TEST_F(Draw, EveryModeDrawsTheFigureAndAFlushBetweenVerticesChangesNothing) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " polygon mode 0x" << std::hex << c.polygonMode);
    polygonMode(c.polygonMode, c.polygonMode);
    BoardTestReset();
    figure(c.mode, false);
    EXPECT_EQ(decoded(), c.expected);
    BoardTestReset();
    figure(c.mode, true);
    EXPECT_EQ(decoded(), c.expected) << "with a flush before every vertex";
  }
}
// glRect draws a polygon through the immediate table, whose Begin learns the
// primitive class and picks the host pipeline's tables.
TEST_F(Draw, RectThroughTheImmediateTable) {
  ASSERT_EQ(gc->head.primClass, GL_PRIM_UNSET);
  __QL_Color3fTS(gc, 1, 0, 0);
  __glimql_RectfTS(gc, -0.5f, -0.5f, 0.5f, 0.5f);
  urpftsFlushPingPongBuffers(gc);
  if (gc->dispatch.GlSwImmedTable) {  // the pipeline's own Begin serves while creation makes no tables
    EXPECT_EQ(gc->head.primClass, GL_PRIM_POLYGONS);
    EXPECT_EQ(gc->dispatch.GlCurrentImmedTable, gc->dispatch.GlSwImmedTable);
  }
  std::vector<BoardPrimitive> prims = BoardTestPrimitives();
  ASSERT_EQ(prims.size(), 2u);
  const float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
  const int expected[2][3] = {{0, 1, 2}, {0, 3, 2}};  // the banks as the two half-triangles leave them
  for (int t = 0; t < 2; ++t) {
    EXPECT_EQ(prims[t].kind, BOARD_PRIM_TRIANGLE);
    for (int k = 0; k < 3; ++k) {
      const float* c = corners[expected[t][k]];
      EXPECT_NEAR(prims[t].v[k].x, windowX(c[0]), 0.1f);
      EXPECT_NEAR(prims[t].v[k].y, windowY(c[1]), 0.1f);
      EXPECT_EQ(prims[t].v[k].r, 256.0f);
      EXPECT_EQ(prims[t].v[k].g, 0.0f);
    }
  }
  // Inside a primitive glRect is an error and draws nothing.
  __glimql_BeginTS(gc, GL_POINTS);
  EXPECT_EQ(gc->head.primClass, GL_PRIM_POINTS);
  __glimql_RectfTS(gc, 0, 0, 1, 1);
  EXPECT_EQ(gc->glError, static_cast<GLenum>(GL_INVALID_OPERATION));
  __glimql_EndTS(gc);
  __glimql_BeginTS(gc, 10);
  EXPECT_FALSE(gc->urp.flags.pf & URP_PF_IN_BEGIN);
}

// A polygon whose fan triangles change facing, outlines in front and filled
// behind: each outline step draws its rim edge and the closing edge joins the
// last vertex to the first. The rim counter counts the filled step too, so
// that the outline after it still finds the previous rim vertex.
TEST_F(Draw, PolygonWhoseFacingFlipsKeepsItsOutline) {
  static const Input kFlipping[kVertices] = {
      {0.0f, 0.0f, 0.125f, 1.0f, 0.5f},   {0.5f, 0.0f, 0.25f, 0.875f, 0.5f}, {0.5f, 0.5f, 0.375f, 0.75f, 0.5f},
      {0.8f, 0.2f, 0.5f, 0.625f, 0.5f},   {0.2f, 0.9f, 0.625f, 0.5f, 0.5f},  {-0.5f, 0.5f, 0.75f, 0.375f, 0.5f},
  };  // (0, 2, 3) turns clockwise, the other fan triangles counter-clockwise
  input = kFlipping;
  polygonMode(GL_LINE, GL_FILL);
  figure(GL_POLYGON, false);
  std::vector<std::string> lines;
  std::string all = decoded();
  for (size_t at = 0; at != std::string::npos;) {
    const size_t bar = all.find('|', at);
    const std::string prim = all.substr(at, bar == std::string::npos ? bar : bar - at);
    if (std::count(prim.begin(), prim.end(), ' ') == 1) lines.push_back(prim);
    at = bar == std::string::npos ? bar : bar + 1;
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"0 1", "1 2", "3 4", "4 5", "0 5"}));
}
}  // namespace

