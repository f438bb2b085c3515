// Matrix validation, the core functions' window test, vertex and colour input,
// and the general path's hand-over, on a context made current on a window.
#include <bit>
#include <cmath>
#include <limits>
#include "context_fixture.h"
#include "oglnt/core/fbobj.h"
#include "oglnt/glmath.h"
#include "oglnt/urp/urpcore.h"
#include "oglnt/urp/urpdma.h"
#include "oglnt/urp/urpinput.h"

namespace {
class Core : public CurrentContext {
 protected:
  void setMatrix(float* m, std::initializer_list<float> columnMajor) {
    int i = 0;
    for (float f : columnMajor) m[i++] = f;
  }
};

TEST(GlMath, SaturatingConversion) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(__glSatInt(nan), 0);
  EXPECT_EQ(__glSatInt(1e30), INT32_MAX);
  EXPECT_EQ(__glSatInt(-inf), INT32_MIN);
  EXPECT_EQ(__glSatInt(-2.7), -2);
  EXPECT_EQ(__glSatRound(2.5), 3);
  EXPECT_EQ(__glSatIntRange(1e10, 1, 64), 64);
}

TEST_F(Core, AffineInverseAndModelScale) {
  // A rotation about z by 90 degrees, scaled by 2, then moved.
  float m[16] = {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 3, 4, 5, 1}, inv[16];
  EXPECT_EQ(urpftsInvertMatrixAffine(gc, inv, m), 1);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += m[4 * k + r] * inv[4 * c + k];
      EXPECT_NEAR(s, r == c ? 1.0f : 0.0f, 1e-6f) << r << c;
    }
  float singular[16] = {1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1};
  EXPECT_EQ(urpftsInvertMatrixAffine(gc, inv, singular), 0);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(inv[i], 0.0f) << i;
  EXPECT_EQ(inv[15], 1.0f);

  struct {
    std::initializer_list<float> m;
    float scale;
  } cases[] = {
      {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 1.0f},
      {{0, 3, 0, 0, -3, 0, 0, 0, 0, 0, 3, 0, 1, 1, 1, 1}, 3.0f},
      {{1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 0.0f},
      {{1, 0, 0, 0.5f, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 0.0f},
  };
  for (const auto& c : cases) {
    setMatrix(gc->urp.modelview, c.m);
    urpftsCheckIfModelMatrixInverts(gc);
    EXPECT_NEAR(gc->urp.modelScale, c.scale, 1e-6f);
  }
}

TEST_F(Core, PerspectiveDepthFromW) {
  UrpState& u = gc->urp;
  // A frustum with near 1, far 3.
  setMatrix(u.projection, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -2, -1, 0, 0, -3, 0});
  u.UrpChangedMask |= URP_CHG_PROJECTION;
  __QL_BeginTS(gc, GL_TRIANGLES);
  __QL_EndTS(gc);
  EXPECT_TRUE(u.flags.pf & URP_PF_PERSPECTIVE);
  EXPECT_EQ(u.drawCommand[URP_CMD_TRIANGLE], 3u | 0x10u);
  EXPECT_NEAR(std::bit_cast<float>(u.bounds.wMin), 1.0f, 1e-5f);
  EXPECT_NEAR(std::bit_cast<float>(u.bounds.wMax), 3.0f, 1e-5f);
  // Window depth is linear in w: the far plane at the far end of the range.
  EXPECT_NEAR(u.depthFromW.depthScale * 3.0f + u.depthFromW.depthOffset, 1.0f, 1e-5f);
  // k just off 1 is taken as the float above 1.
  setMatrix(u.projection, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.00000005f, 1, 0, 0, -1, 0});
  urpftsPerspectiveCorrection(gc);
  EXPECT_EQ(std::bit_cast<uint32_t>(u.depthFromW.k), 0x3F800001u);
  // A negative k flips the depth scale's sign once, not at every rebuild.
  setMatrix(u.projection, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, -1, 0, 0, -3, 0});
  const float zScale = u.xform.zScale;
  urpftsPerspectiveCorrection(gc);
  const float first = u.depthFromW.depthScale;
  urpftsPerspectiveCorrection(gc);
  EXPECT_EQ(u.depthFromW.depthScale, first);
  EXPECT_EQ(u.xform.zScale, zScale);
}

// The window test's open and closed ends, on the bit patterns.
TEST_F(Core, WindowTestEnds) {
  UrpState& u = gc->urp;
  __QL_BeginTS(gc, GL_POINTS);
  // Window = object; the x row's other terms are -0 so that x = -0 stays -0.
  setMatrix(u.compositeMatrix, {1, 0, 0, 0, -0.0f, 1, 0, 0, -0.0f, 0, 1, 0, -0.0f, 0, 0, 1});
  auto f = [](float v) { return std::bit_cast<uint32_t>(v); };
  u.bounds.xMin = f(0), u.bounds.xMax = f(100), u.bounds.yMin = f(10), u.bounds.yMax = f(50);
  u.bounds.zMin = f(0), u.bounds.zMax = f(1);
  urpRefreshBoundLanes(u);
  struct {
    float x, y;
    bool inside3, inside4;
  } cases[] = {
      {0, 50, true, true},       // x = xmin and y = ymax are inside
      {100, 20, false, true},    // x = xmax is outside, except for four components
      {20, 10, false, true},     // y = ymin too
      {-0.0f, 20, false, false}, // -0.0 is below a bound of +0.0
      {50, 30, true, true},
  };
  for (const auto& c : cases) {
    for (int four = 0; four < 2; ++four) {
      SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << (four ? " four components" : ""));
      u.procs.vertexProc = urpftsOrtho3NoCullNoDraw;
      u.procs.vertex4Proc = urpftsPersp4;
      uint32_t* before = u.pp.writePos;
      u.flags.pf2 &= ~URP_PF2_TRANSITIONED;
      u.currentVertex->laneMask = 0xFF;
      if (four) __QL_Vertex4fTS(gc, c.x, c.y, 0.5f, 1.0f);
      else __QL_Vertex3fTS(gc, c.x, c.y, 0.5f);
      const bool inside = four ? c.inside4 : c.inside3;
      EXPECT_EQ(u.pp.writePos != before && !(u.flags.pf2 & URP_PF2_TRANSITIONED), inside);
    }
  }
  __QL_EndTS(gc);
}

TEST_F(Core, FourComponentVertices) {
  UrpState& u = gc->urp;
  __QL_BeginTS(gc, GL_POINTS);
  struct {
    float in[4], out[4];
  } cases[] = {
      {{2, 4, 6, 2}, {1, 2, 3, 1}},
      {{2, 4, 6, 0}, {2, 4, 6, 0}},
      {{2, 4, 6, -2}, {2, 4, 6, -2}},  // left homogeneous for the clip path
  };
  for (const auto& c : cases) {
    UrpVertex* v = u.currentVertex;
    __QL_Vertex4fvTS(gc, c.in);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(v->obj[i], c.out[i]) << i;
  }
  __QL_EndTS(gc);
  urpftsFlushPingPongBuffers(gc);
  // The homogeneous point lies behind the eye: nothing of it is drawn.
  EXPECT_EQ(BoardTestCounters().primitives, 0u);
}

TEST_F(Core, ColourConversionAndBeginEndErrors) {
  UrpState& u = gc->urp;
  const float k = std::bit_cast<float>(0x3B808081u) * 256.0f;
  struct {
    void (*set)(GlContext*);
    float argb[4];
  } cases[] = {
      {[](GlContext* g) { __QL_Color3ubTS(g, 255, 0, 0); }, {256, 256, 0, 0}},
      {[](GlContext* g) { __QL_Color4bTS(g, 127, 0, 0, 127); }, {256, 256, k, k}},
      {[](GlContext* g) { __QL_Color4fTS(g, 0.5f, 0.25f, 0, 1); }, {256, 128, 64, 0}},
  };
  for (const auto& c : cases) {
    c.set(gc);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(u.currentVertex->color[i], c.argb[i]) << i;
  }
  __QL_EndTS(gc);
  EXPECT_EQ(gc->glError, static_cast<GLenum>(GL_INVALID_OPERATION));
  gc->glError = gc->urpError = 0;
  __QL_BeginTS(gc, GL_LINES);
  __QL_BeginTS(gc, GL_POINTS);
  EXPECT_EQ(gc->urpError, static_cast<GLenum>(GL_INVALID_OPERATION));
  EXPECT_EQ(u.openMode, static_cast<GLenum>(GL_LINES));  // the first primitive goes on
  __QL_EndTS(gc);
}

// Primitives that leave the window bounds go to the general path: wholly
// beyond one bound they are rejected, partly outside or behind the eye they
// are clipped.
TEST_F(Core, GeneralPathRejectsOrDrawsWholePrimitives) {
  struct {
    float v[3][4];
    uint32_t drawn;
  } cases[] = {
      {{{0, 0, 0, 1}, {0.5f, 0, 0, 1}, {0, 0.5f, 0, 1}}, 1},
      {{{0, 0, 0, 1}, {3, 0, 0, 1}, {0, 0.5f, 0, 1}}, 2},
      {{{3, 0, 0, 1}, {3.5f, 0, 0, 1}, {3, 0.5f, 0, 1}}, 0},
      {{{0, 0, 0, 1}, {0.5f, 0, 0, -1}, {0, 0.5f, 0, 1}}, 3},
  };
  for (const auto& c : cases) {
    BoardTestReset();
    __QL_BeginTS(gc, GL_TRIANGLES);
    for (const auto& v : c.v) __QL_Vertex4fvTS(gc, v);
    __QL_EndTS(gc);
    urpftsFlushPingPongBuffers(gc);
    EXPECT_EQ(BoardTestCounters().primitives, c.drawn);
    EXPECT_EQ(gc->urp.procs.vertexProc, gc->urp.procs.baseVertexProcs[0]);  // the slots are back after End
  }
}

// A window move reported by a flush inside an open primitive: the vertices
// after the flush go to the new window.
TEST_F(Core, WindowMoveAtAFlushInsideBeginMovesTheNextVertices) {
  BoardTestReset();
  __QL_BeginTS(gc, GL_POINTS);
  __QL_Vertex2fTS(gc, 0, 0);
  MoveWindow(hwnd, 50, 60, 200, 100, TRUE);
  gc->urp.pp.softLimit = gc->urp.pp.hardLimit = gc->urp.pp.bufferStart;  // the next vertex flushes first
  __QL_Vertex2fTS(gc, 0, 0);
  __QL_Vertex2fTS(gc, 0, 0);
  __QL_EndTS(gc);
  urpftsFlushPingPongBuffers(gc);
  const std::vector<BoardPrimitive> prims = BoardTestPrimitives();
  ASSERT_EQ(prims.size(), 3u);
  const float want[3][2] = {{110, 70}, {150, 110}, {150, 110}};  // the window's centre, before and after
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(prims[i].v[0].x, want[i][0], 0.1f) << i;
    EXPECT_NEAR(prims[i].v[0].y, want[i][1], 0.1f) << i;
  }
}

// A viewport at the integer limit with no extent: an empty scissor rectangle,
// and drawing computes nothing out of range.
TEST_F(Core, ViewportAtTheIntegerLimit) {
  gc->dispatch.GlCurrentTable->Viewport(gc, INT32_MIN, INT32_MIN, 0, 0);
  __QL_BeginTS(gc, GL_TRIANGLES);
  __QL_Vertex2fTS(gc, 0, 0), __QL_Vertex2fTS(gc, 1, 0), __QL_Vertex2fTS(gc, 0, 1);
  __QL_EndTS(gc);
  urpftsFlushPingPongBuffers(gc);
  const int32_t* r = gc->board.fb->scissorRect;
  EXPECT_LT(r[2], r[0]);
  EXPECT_LT(r[3], r[1]);
  EXPECT_EQ(gc->glError, 0u);
}

// Software rasterizing takes the board's drawing away only when the host
// blends (the blend hook): then the board no longer holds the latest picture.
TEST_F(Core, SoftwareRasterizingKeepsBoardDrawingUnlessTheHostBlends) {
  UrpState& u = gc->urp;
  const struct {
    uint32_t blendBits;
    bool boardDraws;
  } cases[] = {{0, true}, {URP_PF3_BLEND, true}, {URP_PF3_BLEND | URP_PF3_BLEND_HOOK, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.blendBits);
    u.flags.pf3 = (u.flags.pf3 & ~(URP_PF3_BLEND | URP_PF3_BLEND_HOOK)) | c.blendBits | URP_PF3_BOARD_DRAW;
    u.flags.pf2 |= URP_PF2_SOFTWARE_ASKED;
    u.UrpChangedMask |= URP_CHG_FRAGMENT;
    __QL_BeginTS(gc, GL_TRIANGLES);
    __QL_EndTS(gc);
    EXPECT_EQ((u.flags.pf3 & URP_PF3_BOARD_DRAW) != 0, c.boardDraws);
  }
  u.flags.pf2 &= ~URP_PF2_SOFTWARE_ASKED;
}
}  // namespace

