// Culling and facing, and line stipple: strips that turn draw exactly the
// triangles GL keeps, object-space facing agrees with the window-space test,
// host dashes follow a reference stipple across the joins of a strip, and the
// board's stipple offsets and banks by octant.
#include <algorithm>
#include <bit>
#include <cmath>
#include <random>
#include <vector>
#include "context_fixture.h"
#include "oglnt/urp/urpclip.h"
#include "oglnt/urp/urpcore.h"
#include "oglnt/urp/urpdma.h"
#include "oglnt/urp/urpinput.h"
#include "oglnt/urp/urpstate.h"
#include "oglnt/urp/urpwrap.h"

namespace {
struct Pt {
  float x, y;
};

class Cull : public CurrentContext {
 protected:
  void cull(GLenum face) {
    gc->urp.face.cullFace = face;
    __QL_EnableTS(gc, GL_CULL_FACE);
  }
  // A decoded triangle as the sorted index triple of the input points.
  static std::array<int, 3> indicesOf(const BoardPrimitive& p, const std::vector<Pt>& in) {
    std::array<int, 3> t{};
    for (int k = 0; k < 3; ++k) {
      t[k] = -1;
      for (size_t i = 0; i < in.size(); ++i)
        if (std::fabs(p.v[k].x - windowX(in[i].x)) < 0.2f && std::fabs(p.v[k].y - windowY(in[i].y)) < 0.2f)
          t[k] = static_cast<int>(i);
    }
    std::sort(t.begin(), t.end());
    return t;
  }
  // The decoded triangles as sorted index triples of the input points.
  std::vector<std::array<int, 3>> decodedTriangles(const std::vector<Pt>& in) {
    std::vector<std::array<int, 3>> out;
    for (const BoardPrimitive& p : BoardTestPrimitives())
      if (p.kind == BOARD_PRIM_TRIANGLE) out.push_back(indicesOf(p, in));
    std::sort(out.begin(), out.end());
    return out;
  }
  // The fixture's window: 200 x 100 at (10, 20), identity matrices.
  static float windowX(float x) { return 10 + (x + 1) * 100; }
  static float windowY(float y) { return 20 + (1 - y) * 50; }
};

// GL's facing of strip triangle i: counter-clockwise is front, every second
// triangle taken in swapped order.
bool frontFacing(const std::vector<Pt>& v, size_t i) {
  const Pt& a = v[i];
  const Pt& b = v[i + 1];
  const Pt& c = v[i + 2];
  const double area = (double(b.x) - a.x) * (double(c.y) - a.y) - (double(c.x) - a.x) * (double(b.y) - a.y);
  return (area > 0) != (i % 2 == 1);
}

TEST_F(Cull, TurningStripsDrawWhatGlKeeps) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> r(-0.8f, 0.8f);
  for (GLenum face : {GL_BACK, GL_FRONT, GL_FRONT_AND_BACK}) {
    cull(face);
    for (int n = 0; n < 40; ++n) {
      std::vector<Pt> v;
      for (int i = 0; i < 12; ++i) v.push_back({r(rng), r(rng)});
      for (bool flushEach : {false, true}) {
        SCOPED_TRACE(testing::Message() << "face 0x" << std::hex << face << std::dec << " strip " << n
                                        << (flushEach ? " flushing" : ""));
        BoardTestReset();
        __QL_BeginTS(gc, GL_TRIANGLE_STRIP);
        for (size_t i = 0; i < v.size(); ++i) {
          if (flushEach && i > 0) gc->urp.pp.softLimit = gc->urp.pp.hardLimit = gc->urp.pp.bufferStart;
          __QL_Vertex2fTS(gc, v[i].x, v[i].y);
        }
        __QL_EndTS(gc);
        urpftsFlushPingPongBuffers(gc);
        std::vector<std::array<int, 3>> want;
        for (size_t i = 0; i + 2 < v.size(); ++i) {
          const bool front = frontFacing(v, i);
          const bool kept = face == GL_BACK ? front : face == GL_FRONT ? !front : false;
          if (kept) want.push_back({int(i), int(i + 1), int(i + 2)});
        }
        std::sort(want.begin(), want.end());
        EXPECT_EQ(decodedTriangles(v), want);
        EXPECT_TRUE(BoardTestErrors().empty());
      }
    }
  }
}

// The general path's object-space facing agrees with the window-space test
// of the core functions, under orthographic and perspective projection.
TEST_F(Cull, ObjectSpaceFacingAgreesWithWindowSpace) {
  UrpState& u = gc->urp;
  cull(GL_BACK);
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> r(-1, 1);
  for (bool persp : {false, true}) {
    __QL_MatrixModeTS(gc, GL_PROJECTION);
    __QL_LoadIdentityTS(gc);
    if (persp) __QL_FrustumTS(gc, -1, 1, -1, 1, 1, 10);
    __QL_MatrixModeTS(gc, GL_MODELVIEW);
    __QL_LoadIdentityTS(gc);
    __QL_RotatefTS(gc, 30, 1, 2, 3);
    int agree = 0, total = 0;
    for (int n = 0; n < 300; ++n) {
      __QL_BeginTS(gc, GL_TRIANGLES);
      float obj[3][3];
      for (auto& p : obj) p[0] = r(rng), p[1] = r(rng), p[2] = persp ? -3 + r(rng) : r(rng) * 0.5f;
      // Window area of the triangle as the core functions see it.
      double win[3][2];
      for (int k = 0; k < 3; ++k) {
        UrpVertex t{};
        t.obj[0] = obj[k][0], t.obj[1] = obj[k][1], t.obj[2] = obj[k][2], t.obj[3] = 1;
        urpftsXform(gc, &t);
        win[k][0] = t.window[0], win[k][1] = t.window[1];
      }
      const double area = (win[1][0] - win[0][0]) * (win[2][1] - win[0][1]) -
                          (win[2][0] - win[0][0]) * (win[1][1] - win[0][1]);
      // The core functions' facing of a triangle is (window area > 0).
      const uint32_t windowFacing = area > 0 ? 1u : 0u;
      for (int k = 0; k < 3; ++k) {
        u.v[k].obj[0] = obj[k][0], u.v[k].obj[1] = obj[k][1], u.v[k].obj[2] = obj[k][2], u.v[k].obj[3] = 1;
      }
      u.currentNode = &u.graph.nodes[15];  // the node that completes a triangle
      u.facing.facing = 0;
      urpftsTransitionCulling(gc);  // flips to the triangle's own facing
      agree += u.facing.facing == windowFacing;
      ++total;
      u.currentNode = u.graph.entry[GL_TRIANGLES];
      __QL_EndTS(gc);
    }
    EXPECT_EQ(agree, total) << (persp ? "perspective" : "orthographic");
  }
}

class Stipple : public CurrentContext {
 protected:
  void SetUp() override {
    CurrentContext::SetUp();
    validate();
  }
  void validate() {
    __QL_BeginTS(gc, GL_LINES);
    __QL_EndTS(gc);
  }
  UrpVertex at(float x, float y) {
    UrpVertex v{};
    v.sr.window[0] = x, v.sr.window[1] = y, v.sr.window[2] = 0.5f;
    for (float& c : v.sr.color) c = 256;
    return v;
  }
  void hostStipple(uint32_t pattern, int factor) {
    UrpState& u = gc->urp;
    u.stipple.pattern = pattern, u.stipple.factor = factor;
    u.flags.pf |= URP_PF_STIPPLE | URP_PF_STIPPLE_RESET;
    u.flags.pf3 &= ~URP_PF3_HW_STIPPLE;
  }
};

// The columns the diamond-exit rule lights for a line packet along a pixel
// row's centre, drawn from its bank 0 end: the diamond of column x spans
// x to x + 1 there, and the far end's own diamond is left out.
void litAlongRow(const BoardPrimitive& p, std::vector<int>& lit) {
  const float x0 = std::min(p.v[0].x, p.v[1].x), x1 = std::max(p.v[0].x, p.v[1].x);
  const bool rightward = p.v[1].x > p.v[0].x;
  for (int x = 0; x < static_cast<int>(lit.size()); ++x)
    if (rightward ? x + 1 > x0 && x + 1 <= x1 : x < x1 && x >= x0) lit[x] = 1;
}

// Host dashes of a strip of horizontal segments against a reference whose
// pattern counter runs on across the joins.
TEST_F(Stipple, HostDashesFollowTheReferenceAcrossJoins) {
  const struct {
    uint32_t pattern;
    int factor;
  } cases[] = {{0x00FF, 1}, {0x0F0F, 3}, {0x3333, 5}, {0xF00F, 7}, {0x0001, 2}, {0xFFFE, 3}};
  const float joins[] = {20, 27, 41, 42, 60, 93};  // x of the strip's vertices; y = 50.5
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.pattern << std::dec << " x" << c.factor);
    BoardTestReset();
    hostStipple(c.pattern, c.factor);
    for (size_t i = 0; i + 1 < std::size(joins); ++i) {
      UrpVertex a = at(joins[i], 50.5f), b = at(joins[i + 1], 50.5f);
      urpftsLineStipple(gc, &a, &b);
    }
    urpftsFlushPingPongBuffers(gc);
    // The pixels the board lights for the packets it was given.
    std::vector<int> got(100, 0), want(100, 0);
    for (const BoardPrimitive& p : BoardTestPrimitives()) {
      if (p.kind == BOARD_PRIM_POINT) got[static_cast<int>(std::floor(p.v[0].x))] = 1;
      if (p.kind == BOARD_PRIM_LINE) litAlongRow(p, got);
    }
    for (int x = 20; x < 93; ++x) {
      const int counter = x - 20;
      want[x] = (c.pattern >> ((counter / c.factor) & 15)) & 1;
    }
    EXPECT_EQ(got, want);
  }
}

// Pattern 0xFFFF draws each segment as one dash; a one-pixel dash is a point.
TEST_F(Stipple, WholeDashesAndOnePixelPoints) {
  hostStipple(0xFFFF, 3);
  UrpVertex a = at(10, 30.5f), b = at(40, 30.5f);
  urpftsLineStipple(gc, &a, &b);
  urpftsFlushPingPongBuffers(gc);
  ASSERT_EQ(BoardTestPrimitives().size(), 1u);
  BoardTestReset();
  hostStipple(0x0001, 1);
  UrpVertex c = at(10, 30.5f), d = at(26, 30.5f);
  urpftsLineStipple(gc, &c, &d);
  urpftsFlushPingPongBuffers(gc);
  const auto prims = BoardTestPrimitives();
  ASSERT_EQ(prims.size(), 1u);
  EXPECT_EQ(prims[0].kind, BOARD_PRIM_POINT);
  // A horizontal line of length 0.5 draws nothing.
  BoardTestReset();
  UrpVertex e = at(10, 30.5f), f = at(10.5f, 30.5f);
  urpftsLineStipple(gc, &e, &f);
  urpftsFlushPingPongBuffers(gc);
  EXPECT_EQ(BoardTestPrimitives().size(), 0u);
}

// Board stipple: the start end's bank and the offset in the draw word, per
// octant. The first end lies on a pixel corner: running up its major axis the
// line lights that pixel first (the counter's 5 there), running down the one
// below.
TEST_F(Stipple, BoardOffsetsAndBanksPerOctant) {
  UrpState& u = gc->urp;
  u.stipple.factor = 2;
  const struct {
    float dx, dy;
    int startBank;  // the bank the segment's first end goes to
    int32_t offset;
  } octants[] = {
      {10, 3, 1, 5 - 50},  {3, 10, 0, 5 - 40},   {-3, 10, 1, 5 - 40},  {-10, 3, 0, 49 + 5},
      {-10, -3, 1, 49 + 5}, {-3, -10, 0, 39 + 5}, {3, -10, 1, 39 + 5},  {10, -3, 0, 5 - 50},
  };
  for (const auto& o : octants) {
    SCOPED_TRACE(testing::Message() << o.dx << ", " << o.dy);
    BoardTestReset();
    u.stipple.carried = 5;
    UrpVertex a = at(50, 40), b = at(50 + o.dx, 40 + o.dy);
    a.sr.color[1] = 0;  // tells the ends apart
    const uint32_t b0 = u.regBase + URP_REG_VERTEX_BANK0, b1 = u.regBase + URP_REG_VERTEX_BANK1;
    urpftsHwLineStipple(gc, &a, &b, u.drawCommand[URP_CMD_LINE], b0, b1);
    urpftsFlushPingPongBuffers(gc);
    const auto prims = BoardTestPrimitives();
    ASSERT_EQ(prims.size(), 1u);
    const BoardPrimitive& p = prims[0];
    const int aAt = p.v[0].r == 0 ? p.v[0].bank : p.v[1].bank;
    EXPECT_EQ(aAt, o.startBank);
    EXPECT_EQ(static_cast<int32_t>(p.command) >> 21, o.offset);
    // The fragments drawn (10) are kept modulo the pattern's length.
    EXPECT_FLOAT_EQ(u.stipple.carried, 15.0f);
  }
}
}  // namespace

namespace {
// A stippled line strip through the core path: the wrapper hands each
// segment to the splitter, no packet of a wrapped vertex stays in the buffer,
// and the pattern runs on across the joins and the loop's closing segment.
TEST_F(Stipple, WrappedStripRunsOnAcrossJoins) {
  UrpState& u = gc->urp;
  __QL_LineStippleTS(gc, 3, 0x0F0F);
  __QL_EnableTS(gc, GL_LINE_STIPPLE);
  const float xs[] = {20, 33, 52, 70};
  auto objX = [](float X) { return (X - 110) / 100; };
  __QL_BeginTS(gc, GL_LINE_STRIP);
  EXPECT_EQ(u.procs.outputProc, urpftsOutputLineStipple);
  EXPECT_FALSE(u.flags.pf & URP_PF_DIRECT_OUTPUT);
  for (float x : xs) {
    __QL_Vertex2fTS(gc, objX(x), 0.39f);
  }
  __QL_EndTS(gc);
  urpftsFlushPingPongBuffers(gc);
  std::vector<int> got(100, 0), want(100, 0);
  for (const BoardPrimitive& p : BoardTestPrimitives()) {
    ASSERT_EQ(p.kind, BOARD_PRIM_LINE);
    litAlongRow(p, got);
  }
  for (int x = 20; x < 70; ++x) want[x] = (0x0F0F >> (((x - 20) / 3) & 15)) & 1;
  EXPECT_EQ(got, want);
  EXPECT_TRUE(BoardTestErrors().empty());
}

std::vector<std::pair<int, int>> gLines;
UrpVertex* gBase;
void recordLine(GlContext*, UrpVertex* a, UrpVertex* b) {
  gLines.push_back({static_cast<int>(a - gBase), static_cast<int>(b - gBase)});
}

// The line wrapper with a recording raster slot: a triangle's outline skips
// the edge whose flag is off and restarts the stipple after it, and nothing
// of the wrapped vertices is left in the buffer.
TEST_F(Stipple, SoftLineWrapperHandsOnTheOutline) {
  UrpState& u = gc->urp;
  u.face.frontMode = u.face.backMode = GL_LINE;
  u.UrpChangedMask |= URP_CHG_FACES;
  gBase = u.v;
  __QL_BeginTS(gc, GL_TRIANGLES);
  u.procs.rasterLineProc = recordLine;
  u.procs.savedOutputProc = u.procs.outputProc;
  u.procs.outputProc = urpftsOutputSoftRasterizerLine;
  u.flags.pf |= URP_PF_OUTPUT_WRAPPED;
  u.flags.pf &= ~URP_PF_STIPPLE_RESET;
  uint32_t* before = u.pp.writePos;
  for (int k = 0; k < 3; ++k) u.v[k].edgeFlag = k != 1;  // the edge from the second vertex is off
  __QL_Vertex2fTS(gc, 0, 0);
  __QL_Vertex2fTS(gc, 0.5f, 0);
  __QL_Vertex2fTS(gc, 0, 0.5f);
  EXPECT_EQ(u.pp.writePos, before);
  EXPECT_EQ(gLines, (std::vector<std::pair<int, int>>{{0, 1}, {2, 0}}));
  EXPECT_TRUE(u.flags.pf & URP_PF_STIPPLE_RESET);
  __QL_EndTS(gc);
  u.procs.rasterLineProc = nullptr;
  for (UrpVertex& v : u.v) v.edgeFlag = 1;
  u.UrpChangedMask |= URP_CHG_FACES;
}
}  // namespace

namespace {
// The facing is state that changes only where a strip turns: after each
// vertex that completes a triangle the facing is that triangle's, and the
// facing was set again (URP_CHG_FACES raised) at exactly the vertices whose
// triangle faces the other way than the one before it.
TEST_F(Cull, FacingIsSetAgainOnlyAtTheTurns) {
  UrpState& u = gc->urp;
  std::mt19937 rng(23);
  std::uniform_real_distribution<float> r(-0.8f, 0.8f);
  for (GLenum face : {GL_BACK, GL_FRONT, GL_FRONT_AND_BACK}) {
    cull(face);
    for (int n = 0; n < 30; ++n) {
      std::vector<Pt> v;
      for (int i = 0; i < 14; ++i) v.push_back({r(rng), r(rng)});
      for (bool flushEach : {false, true}) {
        SCOPED_TRACE(testing::Message() << "face 0x" << std::hex << face << std::dec << " strip " << n
                                        << (flushEach ? " flushing" : ""));
        __QL_BeginTS(gc, GL_TRIANGLE_STRIP);
        // Validation takes the first triangle to face the side GL_BACK keeps.
        bool front = face == GL_BACK;
        ASSERT_EQ(u.facing.facing == u.face.clockwise, front);
        for (size_t i = 0; i < v.size(); ++i) {
          if (flushEach && i > 0) u.pp.softLimit = u.pp.hardLimit = u.pp.bufferStart;
          u.UrpChangedMask &= ~URP_CHG_FACES;
          __QL_Vertex2fTS(gc, v[i].x, v[i].y);
          const bool set = u.UrpChangedMask & URP_CHG_FACES;
          if (i < 2) {
            EXPECT_FALSE(set) << i;
            continue;
          }
          const bool want = frontFacing(v, i - 2);
          EXPECT_EQ(set, want != front) << "vertex " << i;
          EXPECT_EQ(u.facing.facing == u.face.clockwise, want) << "vertex " << i;
          front = want;
        }
        u.UrpChangedMask |= URP_CHG_FACES;
        __QL_EndTS(gc);
        urpftsFlushPingPongBuffers(gc);
      }
    }
  }
}

// Two-sided lighting on a strip that turns: every triangle is drawn with the
// material of the side it shows, so the vertices it shares with a triangle
// of the other side are shaded again for it.
TEST_F(Cull, TwoSidedStripReshadesSharedVertices) {
  const GlDispatchTable* gl = gc->dispatch.GlCurrentTable;
  const float black[4] = {0, 0, 0, 1}, red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1};
  gl->LightModelfv(gc, GL_LIGHT_MODEL_AMBIENT, black);
  gl->LightModeli(gc, GL_LIGHT_MODEL_TWO_SIDE, 1);
  for (GLenum pname : {GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR}) gl->Materialfv(gc, GL_FRONT_AND_BACK, pname, black);
  gl->Materialfv(gc, GL_FRONT, GL_EMISSION, red);
  gl->Materialfv(gc, GL_BACK, GL_EMISSION, green);
  gl->Enable(gc, GL_LIGHTING);
  std::mt19937 rng(31);
  std::uniform_real_distribution<float> r(-0.8f, 0.8f);
  for (GLenum shade : {GL_SMOOTH, GL_FLAT}) {
    gl->ShadeModel(gc, shade);
    for (int n = 0; n < 20; ++n) {
      SCOPED_TRACE(testing::Message() << (shade == GL_FLAT ? "flat" : "smooth") << " strip " << n);
      std::vector<Pt> v;
      for (int i = 0; i < 10; ++i) v.push_back({r(rng), r(rng)});
      BoardTestReset();
      gl->Begin(gc, GL_TRIANGLE_STRIP);
      for (const Pt& p : v) gl->Vertex2f(gc, p.x, p.y);
      gl->End(gc);
      urpftsFlushPingPongBuffers(gc);
      ASSERT_EQ(decodedTriangles(v).size(), v.size() - 2);  // nothing is culled
      for (const BoardPrimitive& p : BoardTestPrimitives()) {
        if (p.kind != BOARD_PRIM_TRIANGLE) continue;
        const int t = indicesOf(p, v)[0];  // strip triangle t joins t, t + 1, t + 2
        ASSERT_GE(t, 0);
        const bool front = frontFacing(v, t);
        for (int k = 0; k < 3; ++k) {
          if (shade == GL_FLAT && k != p.flatVertex) continue;
          EXPECT_GT(front ? p.v[k].r : p.v[k].g, 200.0f) << "triangle " << t << " vertex " << k;
          EXPECT_EQ(front ? p.v[k].g : p.v[k].r, 0.0f) << "triangle " << t << " vertex " << k;
        }
      }
    }
  }
}
}  // namespace

namespace {
// A flat quad after a quad whose second half turned culled: the turn is
// forgotten with the primitive, so both halves of the next quad take the
// colour of its last vertex.
TEST_F(Cull, FlatQuadsAfterASecondHalfTurnedCulled) {
  const GlDispatchTable* gl = gc->dispatch.GlCurrentTable;
  const std::vector<Pt> bowtie = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {0.6f, 0.0f}};
  const std::vector<Pt> square = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
  gl->ShadeModel(gc, GL_FLAT);
  cull(GL_BACK);
  auto quad = [&](const std::vector<Pt>& v) {
    BoardTestReset();
    gl->Begin(gc, GL_QUADS);
    for (size_t i = 0; i < v.size(); ++i) {
      gl->Color3f(gc, 0.2f * static_cast<float>(i + 1), 0, 0);
      gl->Vertex2f(gc, v[i].x, v[i].y);
    }
    gl->End(gc);
    urpftsFlushPingPongBuffers(gc);
  };
  quad(bowtie);
  EXPECT_EQ(decodedTriangles(bowtie), (std::vector<std::array<int, 3>>{{0, 1, 2}}));
  quad(square);
  const auto prims = BoardTestPrimitives();
  ASSERT_EQ(prims.size(), 2u);
  for (const BoardPrimitive& p : prims) {
    ASSERT_TRUE(p.flat);
    EXPECT_NEAR(p.v[p.flatVertex].r, 0.8f * 255, 2.0f);
  }
}
}  // namespace
