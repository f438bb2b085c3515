// Fog words: the power of two by the board's polynomial, the three modes,
// and the eye distance taken from window depth under glFrustum and glOrtho,
// checked through the board model's decoder.
#include <bit>
#include <cmath>
#include <limits>
#include "context_fixture.h"
#include "oglnt/urp/urpcore.h"
#include "oglnt/urp/urpdma.h"
#include "oglnt/urp/urpfog.h"
#include "oglnt/urp/urpinput.h"
#include "oglnt/urp/urpstate.h"

namespace {
class Fog : public CurrentContext {
 protected:
  void fog(GLenum mode, float density, float start, float end) {
    const float m = static_cast<float>(mode);
    __QL_FogfvTS(gc, GL_FOG_MODE, &m);
    __QL_FogfvTS(gc, GL_FOG_DENSITY, &density);
    __QL_FogfvTS(gc, GL_FOG_START, &start);
    __QL_FogfvTS(gc, GL_FOG_END, &end);
    __QL_EnableTS(gc, GL_FOG);
  }
  void projection(bool frustum) {
    __QL_MatrixModeTS(gc, GL_PROJECTION);
    __QL_LoadIdentityTS(gc);
    if (frustum) __QL_FrustumTS(gc, -1, 1, -1, 1, 1, 20);
    else __QL_OrthoTS(gc, -1, 1, -1, 1, 1, 20);
    __QL_MatrixModeTS(gc, GL_MODELVIEW);
  }
  // The fog word the board decodes for a vertex at eye depth -d (in view).
  float fogAt(float d, bool frustum) {
    BoardTestReset();
    // A small triangle (points take their fog on the host).
    __QL_BeginTS(gc, GL_TRIANGLES);
    const float s = frustum ? d * 0.1f : 0.1f;
    __QL_Vertex3fTS(gc, 0, 0, -d);
    __QL_Vertex3fTS(gc, s, 0, -d);
    __QL_Vertex3fTS(gc, 0, s, -d);
    __QL_EndTS(gc);
    urpftsFlushPingPongBuffers(gc);
    const auto prims = BoardTestPrimitives();
    EXPECT_EQ(prims.size(), 1u);
    return prims.empty() ? -1 : prims[0].v[0].fog;
  }
};

TEST(FogWords, PowerOfTwoByThePolynomial) {
  EXPECT_EQ(urpFogPow2Word(0), 255.0f);                    // density 0: all fragment
  EXPECT_EQ(urpFogPow2Word(-64), 0.0f);                    // the cut-off
  EXPECT_GT(urpFogPow2Word(-63.9f), 0.0f);                 // just above it: tiny
  EXPECT_LT(urpFogPow2Word(-63.9f), 1e-15f);
  EXPECT_EQ(urpFogPow2Word(std::numeric_limits<float>::quiet_NaN()), 0.0f);
  EXPECT_EQ(urpFogPow2Word(-std::numeric_limits<float>::infinity()), 0.0f);
  // GL_EXP and GL_EXP2 within 0.1% of 255 exp over the range that shows.
  for (double x = 0; x < 25; x += 0.01) {
    const float a = static_cast<float>(-x) * std::bit_cast<float>(0x3FB8AA14u);
    const double want = 255.0 * std::exp(-x);
    EXPECT_NEAR(urpFogPow2Word(a), want, want * 0.001) << x;
  }
}

TEST_F(Fog, DistanceIsTheEyeDepthForFrustumAndOrtho) {
  for (bool frustum : {true, false}) {
    SCOPED_TRACE(frustum ? "glFrustum" : "glOrtho");
    projection(frustum);
    fog(GL_EXP, 0.2f, 0, 1);
    for (float d : {1.5f, 5.0f, 12.0f}) EXPECT_NEAR(fogAt(d, frustum), 255 * std::exp(-0.2 * d), 0.3) << d;
    fog(GL_EXP2, 0.1f, 0, 1);
    for (float d : {1.5f, 5.0f, 12.0f}) EXPECT_NEAR(fogAt(d, frustum), 255 * std::exp(-0.01 * d * d), 0.3) << d;
    fog(GL_LINEAR, 1, 4, 10);
    EXPECT_EQ(fogAt(2, frustum), 255.0f);  // nearer than the start
    EXPECT_NEAR(fogAt(7, frustum), 127.5f, 0.3);
    EXPECT_EQ(fogAt(15, frustum), 0.0f);  // beyond the end
    // No ramp: all fragment nearer than the end, all fog beyond it, never NaN.
    fog(GL_LINEAR, 1, 6, 6);
    EXPECT_EQ(fogAt(3, frustum), 255.0f);
    EXPECT_EQ(fogAt(9, frustum), 0.0f);
  }
}
}  // namespace
