// The general path and the clipper, checked through the board model's
// decoder against a double-precision reference clip: primitives crossing the
// window edges and passing behind the eye, the clip codes with their
// tolerance bands, the vertex-slot states, user clip planes, and vertices
// without a finite position.
#include <algorithm>
#include <array>
#include <cstring>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>
#include "context_fixture.h"
#include "oglnt/urp/urpclip.h"
#include "oglnt/urp/urpcore.h"
#include "oglnt/urp/urpdma.h"
#include "oglnt/urp/urpinput.h"

namespace {
struct P4 {
  double x, y, z, w;
};
using Poly = std::vector<P4>;

float fb(uint32_t w) { return std::bit_cast<float>(w); }

class Clip : public CurrentContext {
 protected:
  void validate() {
    __QL_BeginTS(gc, GL_POINTS);
    __QL_EndTS(gc);
  }
  void perspective() {
    // A frustum with near 1 and far 10.
    const float p[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -11.0f / 9, -1, 0, 0, -20.0f / 9, 0};
    std::copy(p, p + 16, gc->urp.projection);
    gc->urp.UrpChangedMask |= URP_CHG_PROJECTION;
    validate();
  }
  void polygonMode(GLenum m) {
    gc->urp.face.frontMode = gc->urp.face.backMode = m;
    gc->urp.UrpChangedMask |= URP_CHG_FACES;
  }
  void draw(GLenum mode, const std::vector<std::array<float, 4>>& v, bool flushEach = false) {
    __QL_BeginTS(gc, mode);
    for (size_t i = 0; i < v.size(); ++i) {
      if (flushEach && i > 0) gc->urp.pp.softLimit = gc->urp.pp.hardLimit = gc->urp.pp.bufferStart;
      __QL_Color3fTS(gc, 0.25f * (i % 4), 0.5f, 1.0f);
      __QL_Vertex4fTS(gc, v[i][0], v[i][1], v[i][2], v[i][3]);
    }
    __QL_EndTS(gc);
    urpftsFlushPingPongBuffers(gc);
  }
  // Homogeneous window coordinates of an object point, in double.
  P4 window(const std::array<float, 4>& o) {
    const float* m = gc->urp.compositeMatrix;
    double r[4];
    for (int k = 0; k < 4; ++k) r[k] = double(m[k]) * o[0] + double(m[4 + k]) * o[1] + double(m[8 + k]) * o[2] + double(m[12 + k]) * o[3];
    if (!(gc->urp.flags.pf & URP_PF_PERSPECTIVE)) r[3] = o[3] * double(m[15]);
    return {r[0], r[1], r[2], r[3]};
  }
  // Reference clip against the six bounds, moved inwards as the clipper
  // places its cuts, and the active user planes (object points beside).
  Poly referenceClip(const std::vector<std::array<float, 4>>& in, bool closed) {
    const UrpWindowBounds& b = gc->urp.bounds;
    struct V {
      P4 p;
      double obj[4];
    };
    std::vector<V> poly;
    for (const auto& o : in) poly.push_back({window(o), {o[0], o[1], o[2], o[3]}});
    auto planeOf = [&](int i, const V& v) {
      const P4& p = v.p;
      switch (i) {
        case 0: return p.x - (fb(b.xMin) + 0.002) * p.w;
        case 1: return (fb(b.xMax) - 0.0943) * p.w - p.x;
        case 2: return p.y - (fb(b.yMin) + 0.0323) * p.w;
        case 3: return (fb(b.yMax) - 0.0333) * p.w - p.y;
        case 4: return p.z - fb(b.zMin) * p.w;
        case 5: return fb(b.zMax) * p.w - p.z;
        default: {
          const UrpClipPlane& c = gc->urp.general.active[i - 6];
          if (!c.enable) return 1.0;
          return c.a * v.obj[0] + c.b * v.obj[1] + c.c * v.obj[2] + c.d * v.obj[3];
        }
      }
    };
    for (int i = 0; i < 12 && !poly.empty(); ++i) {
      std::vector<V> out;
      const size_t n = poly.size();
      for (size_t k = 0; k < (closed ? n : n - 1); ++k) {
        const V& a = poly[k];
        const V& c = poly[(k + 1) % n];
        const double da = planeOf(i, a), dc = planeOf(i, c);
        if (da >= 0) out.push_back(a);
        if ((da >= 0) != (dc >= 0)) {
          const double t = da / (da - dc);
          V m;
          m.p = {a.p.x + t * (c.p.x - a.p.x), a.p.y + t * (c.p.y - a.p.y), a.p.z + t * (c.p.z - a.p.z),
                 a.p.w + t * (c.p.w - a.p.w)};
          for (int q = 0; q < 4; ++q) m.obj[q] = a.obj[q] + t * (c.obj[q] - a.obj[q]);
          out.push_back(m);
        }
        if (!closed && k == n - 2 && dc >= 0) out.push_back(c);
      }
      poly = out;
    }
    Poly r;
    for (const V& v : poly) r.push_back({v.p.x / v.p.w, v.p.y / v.p.w, v.p.z / v.p.w, 1});
    return r;
  }
  static double area(const Poly& p) {
    double a = 0;
    for (size_t i = 0; i < p.size(); ++i) {
      const P4& u = p[i];
      const P4& v = p[(i + 1) % p.size()];
      a += u.x * v.y - v.x * u.y;
    }
    return std::fabs(a) / 2;
  }
  // Area of what the board was given to fill, and whether every vertex lies
  // inside the moved bounds.
  double decodedArea(bool* inside = nullptr) {
    double a = 0;
    const UrpWindowBounds& b = gc->urp.bounds;
    if (inside) *inside = true;
    for (const BoardPrimitive& p : BoardTestPrimitives()) {
      if (p.kind != BOARD_PRIM_TRIANGLE) continue;
      Poly t{{p.v[0].x, p.v[0].y, 0, 1}, {p.v[1].x, p.v[1].y, 0, 1}, {p.v[2].x, p.v[2].y, 0, 1}};
      a += area(t);
      for (int k = 0; k < 3; ++k)
        if (inside && !(p.v[k].x >= fb(b.xMin) && p.v[k].x <= fb(b.xMax) - 0.0943f && p.v[k].y >= fb(b.yMin) &&
                        p.v[k].y <= fb(b.yMax) - 0.063f && p.v[k].z >= 0 && p.v[k].z <= 1.0f))
          *inside = false;
    }
    EXPECT_TRUE(BoardTestErrors().empty());
    return a;
  }
  std::string decoded() {
    std::ostringstream out;
    for (const BoardPrimitive& p : BoardTestPrimitives()) {
      out << p.kind << ":";
      std::vector<std::string> vs;
      for (int k = 0; k < p.count; ++k) {
        char s[64];
        snprintf(s, sizeof s, "%.2f,%.2f,%.3f", p.v[k].x, p.v[k].y, p.v[k].z);
        vs.push_back(s);
      }
      std::sort(vs.begin(), vs.end());
      for (auto& s : vs) out << s << " ";
      out << "|";
    }
    return out.str();
  }
};

// A triangle, a line and a quad strip with a vertex behind the eye draw
// exactly their visible part.
TEST_F(Clip, BehindTheEyeDrawsTheVisiblePart) {
  perspective();
  const std::vector<std::array<float, 4>> tri = {{-0.5f, -0.5f, -2, 1}, {0.5f, -0.5f, -2, 1}, {0, 0.5f, 1, 1}};
  draw(GL_TRIANGLES, tri);
  bool inside;
  const double got = decodedArea(&inside);
  const double want = area(referenceClip(tri, true));
  EXPECT_GT(want, 100.0);
  EXPECT_NEAR(got, want, want * 0.01);
  EXPECT_TRUE(inside);

  BoardTestReset();
  const std::vector<std::array<float, 4>> line = {{-0.5f, 0.2f, -2, 1}, {0.5f, 0.3f, 1, 1}};
  draw(GL_LINES, line);
  const Poly ref = referenceClip(line, false);
  std::vector<BoardPrimitive> prims = BoardTestPrimitives();
  ASSERT_EQ(prims.size(), 1u);
  ASSERT_EQ(ref.size(), 2u);
  for (int k = 0; k < 2; ++k) {
    EXPECT_NEAR(prims[0].v[k].x, ref[k].x, 0.15);
    EXPECT_NEAR(prims[0].v[k].y, ref[k].y, 0.15);
  }

  BoardTestReset();
  const std::vector<std::array<float, 4>> strip = {{-1, -0.5f, -3, 1}, {-1, 0.5f, -3, 1}, {0, -0.5f, -2, 1},
                                                   {0, 0.5f, -2, 1},   {1, -0.5f, 1, 1},  {1, 0.5f, -3, 1}};
  draw(GL_QUAD_STRIP, strip);
  // Each quad as the two triangles the board's own halves make.
  double want2 = 0;
  for (int k = 0; k + 2 < 6; ++k) want2 += area(referenceClip({strip[k], strip[k + 1], strip[k + 2]}, true));
  EXPECT_NEAR(decodedArea(&inside), want2, want2 * 0.01);
  EXPECT_TRUE(inside);
}

// Clip codes: orthographic and perspective bounds with their tolerance bands
// and nudges, user planes, and the clamp of a zero clip w.
TEST_F(Clip, ClipCodeTable) {
  UrpState& u = gc->urp;
  validate();
  const float x1 = fb(u.bounds.xMax), y0 = fb(u.bounds.yMin), y1 = fb(u.bounds.yMax), x0 = fb(u.bounds.xMin);
  // The composite is identity: window = object.
  const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::copy(id, id + 16, u.compositeMatrix);
  UrpVertex v{};
  struct {
    float x, y, z;
    uint32_t code;
    float wx, wy;
  } ortho[] = {
      {(x0 + x1) / 2, (y0 + y1) / 2, 0.5f, 0, (x0 + x1) / 2, (y0 + y1) / 2},
      {x0 - 1, 50, 0.5f, URP_CLIP_XMIN, x0 - 1, 50},
      {x1 + 1, 50, 0.5f, URP_CLIP_XMAX, x1 + 1, 50},
      {x1 + 0.001f, 50, 0.5f, 0, x1 + 0.001f - 0.126f, 50},  // pulled left inside the band
      {100, y1 + 1, 0.5f, URP_CLIP_YMAX, 100, y1 + 1},
      {100, y0 - 0.0015f, 0.5f, 0, 100, y0 - 0.0015f + 0.064f},  // pushed down inside the band
      {100, y0 - 0.01f, 0.5f, URP_CLIP_YMIN, 100, y0 - 0.01f},
      {100, 50, -0.5f, URP_CLIP_ZMIN, 100, 50},
      {100, 50, 1.5f, URP_CLIP_ZMAX, 100, 50},
  };
  for (const auto& c : ortho) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << ", " << c.z);
    v.obj[0] = c.x, v.obj[1] = c.y, v.obj[2] = c.z, v.obj[3] = 1;
    urpftsXform(gc, &v);
    EXPECT_EQ(v.clipCode, c.code);
    EXPECT_NEAR(v.window[0], c.wx, 1e-3f);
    EXPECT_NEAR(v.window[1], c.wy, 1e-3f);
  }
  // Behind the eye under orthographic projection: homogeneous, outside near.
  v.obj[0] = 100, v.obj[1] = 50, v.obj[2] = 0.5f, v.obj[3] = -1;
  urpftsXform(gc, &v);
  EXPECT_TRUE(v.clipCode & URP_CLIP_ZMIN);
  EXPECT_EQ(v.clipW, -1.0f);

  // Two user planes: outside only the first gives 0x80, only the second 0x40.
  u.general.active[0] = {1, 1, 0, 0, -50};   // x >= 50
  u.general.active[1] = {1, 0, 1, 0, -40};   // y >= 40
  u.general.active[2] = {};
  struct {
    float x, y;
    uint32_t code;
  } user[] = {{60, 45, 0}, {40, 45, 0x80}, {60, 30, 0x40}, {40, 30, 0xC0}};
  for (const auto& c : user) {
    v.obj[0] = c.x, v.obj[1] = c.y, v.obj[2] = 0.5f, v.obj[3] = 1;
    urpftsXform(gc, &v);
    EXPECT_EQ(v.clipCode, c.code) << c.x << ", " << c.y;
  }
  u.general.active[0] = u.general.active[1] = {};

  // Perspective: w = 0 with clip x = 2, y = 5 becomes 1 / (10 x 10^6).
  perspective();
  const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};  // w row 0
  std::copy(m, m + 16, u.compositeMatrix);
  v.obj[0] = 2, v.obj[1] = 5, v.obj[2] = 0, v.obj[3] = 1;
  urpftsXform(gc, &v);
  EXPECT_FLOAT_EQ(v.clipW, 1e-7f);
  v.obj[0] = 0;
  urpftsXform(gc, &v);
  EXPECT_FLOAT_EQ(v.clipW, 1e-20f);
  // Non-finite coordinates lie outside every bound.
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  for (float bad : {nan, inf, -inf}) {
    v.obj[0] = bad, v.obj[1] = 1, v.obj[2] = 1, v.obj[3] = 1;
    urpftsXform(gc, &v);
    EXPECT_EQ(v.clipCode & URP_CLIP_BOUNDS, URP_CLIP_BOUNDS);
  }
}

// A list section's box is accepted exactly when each of its eight corners
// has clip code 0 (and a clip w other than 0) by the corner test: corners
// lying on each bound (closed or open as the codes have it) or a step across
// it under the identity, then random boxes under random composites.
TEST_F(Clip, ASectionBoxIsAcceptedWhenEveryCornerIs) {
  UrpState& u = gc->urp;
  validate();
  const auto accepted = [&](const float box[6]) {
    std::copy(box, box + 6, u.listSectionBox);
    u.listBoxValid = 1;
    u.acceptMemo.tested = 0;
    urpftsCheckBoundingBoxTrivialAccept(gc);
    return (u.flags.pf3 & URP_PF3_LIST_ACCEPT) != 0;
  };
  const auto reference = [&](const float box[6]) {
    for (int corner = 0; corner < 8; ++corner)
      if (urpftsCheckBoundingVertexTrivialAccept(gc, box[(corner & 1) ? 3 : 0], box[(corner & 2) ? 4 : 1],
                                                 box[(corner & 4) ? 5 : 2]) != 0)
        return false;
    return true;
  };
  const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::copy(id, id + 16, u.compositeMatrix);
  const float lo[3] = {fb(u.bounds.xMin), fb(u.bounds.yMin), fb(u.bounds.zMin)};
  const float hi[3] = {fb(u.bounds.xMax), fb(u.bounds.yMax), fb(u.bounds.zMax)};
  const float inf = std::numeric_limits<float>::infinity();
  for (int axis = 0; axis < 3; ++axis) {
    for (int end = 0; end < 2; ++end) {
      for (int step = 0; step < 2; ++step) {
        SCOPED_TRACE(testing::Message() << "axis " << axis << (end ? " maximum" : " minimum") << " step " << step);
        float box[6];
        for (int i = 0; i < 3; ++i) box[i] = box[3 + i] = (lo[i] + hi[i]) / 2;
        const float bound = end ? hi[axis] : lo[axis];
        box[3 * end + axis] = step ? std::nextafter(bound, end ? inf : -inf) : bound;
        // On the bound: x's and z's minimum and y's and z's maximum are closed.
        const bool closed = !step && (axis == 2 || (axis == 0) != (end == 1));
        EXPECT_EQ(reference(box), closed);
        EXPECT_EQ(accepted(box), closed);
      }
    }
  }
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> any(-2, 2), near(-0.01f, 0.01f);
  int accepts = 0;
  for (int n = 0; n < 4000; ++n) {
    float m[16];
    for (int i = 0; i < 16; ++i) m[i] = near(rng);
    for (int r = 0; r < 3; ++r) m[12 + r] = (lo[r] + hi[r]) / 2 + (hi[r] - lo[r]) * any(rng) / 3;
    m[0] = (hi[0] - lo[0]) * any(rng) / 4, m[5] = (hi[1] - lo[1]) * any(rng) / 4, m[10] = any(rng) / 4;
    m[15] = n % 7 ? 1.0f : any(rng);
    if (n % 11 == 0) m[3] = m[7] = m[11] = m[15] = 0;  // clip w 0 at every corner
    std::copy(m, m + 16, u.compositeMatrix);
    float box[6];
    for (int i = 0; i < 3; ++i) {
      const float a = any(rng), b = any(rng);
      box[i] = std::min(a, b), box[3 + i] = std::max(a, b);
    }
    SCOPED_TRACE(n);
    const bool want = reference(box);
    accepts += want;
    ASSERT_EQ(accepted(box), want);
  }
  EXPECT_GT(accepts, 200);
  EXPECT_LT(accepts, 3800);
}

// Core -> general -> core along a strip; a reject function installed while
// the strip is wholly outside, and left when it comes back.
TEST_F(Clip, VertexSlotStates) {
  UrpState& u = gc->urp;
  __QL_BeginTS(gc, GL_TRIANGLE_STRIP);
  const UrpVertexFn core = u.procs.vertexProc;
  auto vertex = [&](float x, float y) { __QL_Vertex2fTS(gc, x, y); };
  vertex(-0.5f, -0.5f), vertex(-0.5f, 0.5f), vertex(0, -0.5f);
  EXPECT_EQ(u.procs.vertexProc, core);
  vertex(3, 0.5f);  // beyond the guard band
  EXPECT_EQ(u.procs.vertexProc, urpftsTransition);
  vertex(0.2f, -0.5f);  // still part of a triangle that crosses
  EXPECT_EQ(u.procs.vertexProc, urpftsTransition);
  vertex(0.2f, 0.5f), vertex(0.4f, -0.5f);  // wholly inside again
  EXPECT_EQ(u.procs.vertexProc, core);
  vertex(5, 0), vertex(5, 1), vertex(5, -1);  // wholly beyond x maximum
  EXPECT_EQ(u.procs.vertexProc, urpftsOrthoOutMaxX);
  EXPECT_TRUE(u.flags.pf & URP_PF_REJECTING);
  vertex(0.5f, 0);
  EXPECT_EQ(u.procs.vertexProc, urpftsTransition);
  __QL_EndTS(gc);
  EXPECT_EQ(u.procs.vertexProc, core);
  urpftsFlushPingPongBuffers(gc);
  EXPECT_TRUE(BoardTestErrors().empty());
}

// Direct drawing after the general path: the banks each mode writes.
TEST_F(Clip, DirectDrawingBankWrites) {
  UrpState& u = gc->urp;
  // A sloped polygon offset keeps every polygon on the general path.
  u.offsetFactor = 1, u.flags.pf2 |= URP_PF2_OFFSET_FILL;
  u.UrpChangedMask |= URP_CHG_FACES;
  struct {
    GLenum mode;
    int vertices;
    const char* banks;  // bank of each triangle's vertices as decoded
  } cases[] = {
      {GL_TRIANGLES, 3, "012|"},
      {GL_TRIANGLE_STRIP, 4, "012|012|"},
      {GL_TRIANGLE_FAN, 4, "012|012|"},
      {GL_QUADS, 4, "012|012|"},
      {GL_QUAD_STRIP, 4, "012|012|"},
      {GL_POLYGON, 4, "012|012|"},
  };
  const float pts[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    BoardTestReset();
    __QL_BeginTS(gc, c.mode);
    EXPECT_EQ(u.procs.vertexProc, urpftsTransition);
    for (int i = 0; i < c.vertices; ++i) __QL_Vertex2fTS(gc, pts[i][0], pts[i][1]);
    __QL_EndTS(gc);
    urpftsFlushPingPongBuffers(gc);
    std::string banks;
    for (const BoardPrimitive& p : BoardTestPrimitives()) {
      for (int k = 0; k < p.count; ++k) banks += char('0' + p.v[k].bank);
      banks += '|';
    }
    EXPECT_EQ(banks, c.banks);
    EXPECT_NEAR(decodedArea(), c.vertices == 3 ? 2500 : 5000, 1);
  }
}

// For every mode, a figure crossing the window edges gives the same decoded
// primitives with a flush forced between every two vertices.
TEST_F(Clip, FlushBetweenVerticesChangesNothing) {
  std::vector<std::array<float, 4>> hexagon;
  for (int i = 0; i < 6; ++i) {
    const double a = i * M_PI / 3 + 0.2;
    hexagon.push_back({float(1.7 * std::cos(a)), float(1.7 * std::sin(a)), 0, 1});
  }
  for (GLenum pm : {GL_FILL, GL_LINE, GL_POINT}) {
    polygonMode(pm);
    for (GLenum mode = GL_POINTS; mode <= GL_POLYGON; ++mode) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " polygon mode 0x" << std::hex << pm);
      BoardTestReset();
      draw(mode, hexagon);
      const std::string once = decoded();
      BoardTestReset();
      draw(mode, hexagon, true);
      EXPECT_EQ(decoded(), once);
      EXPECT_TRUE(BoardTestErrors().empty());
    }
  }
}

// Random convex polygons against the six bounds and against six more user
// planes match the reference clip and stay inside the moved bounds.
TEST_F(Clip, RandomConvexPolygonsMatchTheReference) {
  UrpState& u = gc->urp;
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> r(-2.5f, 2.5f);
  for (int planes : {0, 6}) {
    for (int i = 0; i < 6; ++i) u.clipPlaneEnable[i] = i < planes;
    for (int i = 0; i < 6; ++i) {
      GLdouble e[4] = {std::cos(i * 1.1), std::sin(i * 1.1), 0, 0.9};
      __QL_ClipPlaneTS(gc, GL_CLIP_PLANE0 + i, e);
    }
    u.UrpChangedMask |= URP_CHG_CLIP_PLANES;
    validate();
    EXPECT_EQ(urpUserPlanesActive(u), planes > 0);
    for (int n = 0; n < 100; ++n) {
      // A triangle: convex by construction; random z crosses near and far.
      std::vector<std::array<float, 4>> t;
      for (int k = 0; k < 3; ++k) t.push_back({r(rng), r(rng), r(rng) * 0.6f, 1});
      BoardTestReset();
      draw(GL_TRIANGLES, t);
      bool inside;
      const double got = decodedArea(&inside);
      const double want = area(referenceClip(t, true));
      EXPECT_NEAR(got, want, 2.0 + want * 0.01) << n;
      EXPECT_TRUE(inside) << n;
    }
    // General convex polygons of 4 to 16 vertices: points of an ellipse in
    // angle order, on a plane that crosses near and far.
    std::uniform_int_distribution<int> count(4, 16);
    std::uniform_real_distribution<float> turn(0.0f, 1.0f);
    for (int n = 0; n < 100; ++n) {
      const int k = count(rng);
      std::vector<float> angles;
      for (int i = 0; i < k; ++i) angles.push_back(turn(rng) * 6.2831853f);
      std::sort(angles.begin(), angles.end());
      const float cx = r(rng) * 0.5f, cy = r(rng) * 0.5f, ax = 0.3f + turn(rng) * 2, ay = 0.3f + turn(rng) * 2;
      const float zx = r(rng) * 0.4f, zy = r(rng) * 0.4f, z0 = r(rng) * 0.3f;
      std::vector<std::array<float, 4>> poly;
      for (float a : angles) {
        const float x = cx + ax * std::cos(a), y = cy + ay * std::sin(a);
        poly.push_back({x, y, z0 + zx * x + zy * y, 1});
      }
      SCOPED_TRACE(testing::Message() << "polygon " << n << " of " << k);
      BoardTestReset();
      draw(GL_POLYGON, poly);
      bool inside;
      const double got = decodedArea(&inside);
      const double want = area(referenceClip(poly, true));
      EXPECT_NEAR(got, want, 2.0 + want * 0.01);
      EXPECT_TRUE(inside);
    }
  }
  for (int i = 0; i < 6; ++i) u.clipPlaneEnable[i] = 0;
  u.UrpChangedMask |= URP_CHG_CLIP_PLANES;
}

// Outlines of non-convex quads against many user planes never overrun the
// intersection pool; vertices without a finite position draw nothing.
TEST_F(Clip, PoolBoundAndNonFiniteVertices) {
  UrpState& u = gc->urp;
  for (int i = 0; i < 6; ++i) {
    u.clipPlaneEnable[i] = 1;
    GLdouble e[4] = {i % 2 ? 1.0 : -1.0, 0, 0, 0.1 * (i + 1)};  // slabs across a zig-zag
    __QL_ClipPlaneTS(gc, GL_CLIP_PLANE0 + i, e);
  }
  u.UrpChangedMask |= URP_CHG_CLIP_PLANES;
  polygonMode(GL_LINE);
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> r(-1.5f, 1.5f);
  for (int n = 0; n < 300; ++n) {
    std::vector<std::array<float, 4>> q;
    for (int k = 0; k < 4; ++k) q.push_back({r(rng), r(rng), 0, 1});
    draw(GL_QUADS, q);
    EXPECT_LE(urpClipScratch().poolUsed, URP_CLIP_POOL);
  }
  for (int i = 0; i < 6; ++i) u.clipPlaneEnable[i] = 0;
  u.UrpChangedMask |= URP_CHG_CLIP_PLANES;
  polygonMode(GL_FILL);
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  for (GLenum mode : {GL_POINTS, GL_LINES, GL_LINE_STRIP, GL_TRIANGLES, GL_QUADS, GL_POLYGON}) {
    for (float bad : {nan, inf, -inf}) {
      BoardTestReset();
      draw(mode, {{bad, 0, 0, 1}, {0.5f, bad, 0, 1}, {0, 0.5f, bad, 1}, {0.2f, 0.2f, 0, bad}});
      EXPECT_EQ(BoardTestCounters().primitives, 0u) << mode;
    }
  }
}

// glClipPlane: errors change no plane; a plane is stored in eye space, the
// active list in object space with the enabled planes first.
TEST_F(Clip, ClipPlaneErrorsAndActiveList) {
  UrpState& u = gc->urp;
  const GLdouble e[4] = {1, 2, 3, 4};
  __QL_ClipPlaneTS(gc, GL_CLIP_PLANE0, e);
  const auto before = u.general;
  __QL_ClipPlaneTS(gc, GL_CLIP_PLANE0 + 6, e);
  EXPECT_EQ(gc->urpError, static_cast<GLenum>(GL_INVALID_ENUM));
  gc->urpError = 0;
  __QL_BeginTS(gc, GL_POINTS);
  __QL_ClipPlaneTS(gc, GL_CLIP_PLANE1, e);
  EXPECT_EQ(gc->urpError, static_cast<GLenum>(GL_INVALID_OPERATION));
  gc->urpError = 0;
  __QL_ClipPlaneTS(gc, GL_CLIP_PLANE0 + 6, e);
  EXPECT_EQ(gc->urpError, static_cast<GLenum>(GL_INVALID_ENUM));
  gc->urpError = 0;
  __QL_EndTS(gc);
  EXPECT_EQ(std::memcmp(&before, &u.general, sizeof before), 0);
  // A model-view that moves x by 1: the eye-space plane x = 0 is object x = -1.
  const float mv[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1};
  std::copy(mv, mv + 16, u.modelview);
  const GLdouble px[4] = {1, 0, 0, 0};
  __QL_ClipPlaneTS(gc, GL_CLIP_PLANE2, px);
  EXPECT_FLOAT_EQ(u.general.planes[2].a, 1);
  EXPECT_FLOAT_EQ(u.general.planes[2].d, -1);
  u.clipPlaneEnable[0] = u.clipPlaneEnable[2] = 1;
  urpftsBeginChangedClipPlanes(gc);
  EXPECT_EQ(u.general.active[0].enable, 1u);
  EXPECT_FLOAT_EQ(u.general.active[0].d, u.general.planes[0].a * 1 + u.general.planes[0].d);
  EXPECT_EQ(u.general.active[1].enable, 1u);
  EXPECT_FLOAT_EQ(u.general.active[1].a, 1);
  EXPECT_FLOAT_EQ(u.general.active[1].d, 0);  // back in the object space the plane was given in
  for (int i = 2; i < 7; ++i) EXPECT_EQ(u.general.active[i].enable, 0u);
  u.clipPlaneEnable[0] = u.clipPlaneEnable[2] = 0;
}
}  // namespace
