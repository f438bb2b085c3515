// The pipeline's texture state: its entries' validation and change marks, the
// fold into the board's coordinate range, and, through the board model's
// decoder, the texture control word, the packet colours and each vertex's u,
// v and Kt for every matrix class and generation mode.
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>
#include "context_fixture.h"
#include "oglnt/urp/urpcore.h"
#include "oglnt/urp/urpdma.h"
#include "oglnt/urp/urpinput.h"
#include "oglnt/urp/urpoutput.h"
#include "oglnt/urp/urpstate.h"
#include "oglnt/urp/urptex.h"
#include "oglnt/urp/urplight.h"

namespace {
constexpr uint32_t kTextureControl = 0x5C0;
// The Kt register of each vertex bank.
constexpr uint32_t kKtRegister[3] = {0x218, 0x258, 0x298};

class Texture : public CurrentContext {
 protected:
  // The pipeline's texture state, compared whole after a refused call.
  struct Snapshot {
    UrpTexParams params[2];
    UrpTexGenRecord gen[4];
    UrpTexImage image[2];
    GLenum envMode, envPname;
    float envColor[4];
  };
  Snapshot snapshot() const {
    const UrpState& u = gc->urp;
    Snapshot s;
    std::memset(&s, 0, sizeof s);
    std::memcpy(s.params, u.texParams, sizeof s.params);
    std::memcpy(s.gen, u.texGen, sizeof s.gen);
    std::memcpy(s.image, u.texImage, sizeof s.image);
    s.envMode = u.texEnvMode, s.envPname = u.texEnvPname;
    std::memcpy(s.envColor, u.texEnvColor, sizeof s.envColor);
    return s;
  }
  void texturing2D(GLenum internalFormat = GL_RGB, int log2w = 6, int log2h = 6) {
    __QL_TexImage2DTS(gc, 0, 3, internalFormat, log2w, log2h, 0);
    __QL_EnableTS(gc, GL_TEXTURE_2D);
  }
  void filters(GLenum min, GLenum mag) {
    const GLint mi = static_cast<GLint>(min), ma = static_cast<GLint>(mag);
    __QL_TexParameterivTS(gc, GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &mi);
    __QL_TexParameterivTS(gc, GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &ma);
  }
  void envMode(GLenum mode) {
    const GLint m = static_cast<GLint>(mode);
    __QL_TexEnvivTS(gc, GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &m);
  }
  void textureMatrix(const float m[16]) {
    __QL_MatrixModeTS(gc, GL_TEXTURE);
    __QL_LoadMatrixfTS(gc, m);
    __QL_MatrixModeTS(gc, GL_MODELVIEW);
  }
  // One triangle at object (-0.5, -0.5), (0.5, -0.5), (-0.5, 0.5): window
  // x 60, 160, 60 and y 95, 95, 45 in the fixture's window.
  struct TexVertex {
    float s, t, r, q;
  };
  void triangle(const TexVertex tc[3], bool fourComponents = false) {
    const float xy[3][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {-0.5f, 0.5f}};
    __QL_BeginTS(gc, GL_TRIANGLES);
    for (int i = 0; i < 3; ++i) {
      __QL_Color4fTS(gc, 0.25f, 0.5f, 0.75f, 0.5f);
      if (fourComponents) __QL_TexCoord4fTS(gc, tc[i].s, tc[i].t, tc[i].r, tc[i].q);
      else __QL_TexCoord2fTS(gc, tc[i].s, tc[i].t);
      __QL_Vertex2fTS(gc, xy[i][0], xy[i][1]);
    }
    __QL_EndTS(gc);
    urpftsFlushPingPongBuffers(gc);
  }
  std::vector<BoardPrimitive> drawn() {
    std::vector<BoardPrimitive> p = BoardTestPrimitives();
    EXPECT_TRUE(BoardTestErrors().empty()) << BoardTestErrors().front();
    return p;
  }
};


// A refused call records its error in both words and leaves the state as it was.
TEST_F(Texture, RefusedArgumentsRecordTheirErrorAndChangeNothing) {
  struct Case {
    const char* name;
    std::function<void(GlContext*)> call;
    GLenum error;
  };
  const GLfloat modulateAndAHalf = 8448.5f, clampAndAHalf = 10496.5f, sphere = 9218.0f;
  const GLint sphereMap = GL_SPHERE_MAP, mipmapLinear = GL_LINEAR_MIPMAP_LINEAR, replace = GL_REPLACE;
  const GLint badTarget = GL_TEXTURE_3D, clamp = GL_CLAMP;
  const GLdouble eyeLinearAndAHalf = 9216.5;
  const Case cases[] = {
      {"env mode 8448.5", [&](GlContext* g) { __QL_TexEnvfvTS(g, GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &modulateAndAHalf); },
       GL_INVALID_ENUM},
      {"env target", [&](GlContext* g) { __QL_TexEnvivTS(g, GL_TEXTURE_2D, GL_TEXTURE_ENV_MODE, &replace); },
       GL_INVALID_ENUM},
      {"env pname", [&](GlContext* g) { __QL_TexEnvivTS(g, GL_TEXTURE_ENV, GL_TEXTURE_WRAP_S, &replace); },
       GL_INVALID_ENUM},
      {"sphere map on q", [&](GlContext* g) { __QL_TexGenivTS(g, GL_Q, GL_TEXTURE_GEN_MODE, &sphereMap); },
       GL_INVALID_ENUM},
      {"sphere map on r (float)", [&](GlContext* g) { __QL_TexGenfvTS(g, GL_R, GL_TEXTURE_GEN_MODE, &sphere); },
       GL_INVALID_ENUM},
      {"gen mode 9216.5 (double)",
       [&](GlContext* g) { __QL_TexGendvTS(g, GL_S, GL_TEXTURE_GEN_MODE, &eyeLinearAndAHalf); }, GL_INVALID_ENUM},
      {"gen coord", [&](GlContext* g) { __QL_TexGenivTS(g, GL_S - 1, GL_TEXTURE_GEN_MODE, &sphereMap); },
       GL_INVALID_ENUM},
      {"gen pname", [&](GlContext* g) { __QL_TexGenivTS(g, GL_S, GL_TEXTURE_ENV_MODE, &sphereMap); },
       GL_INVALID_ENUM},
      {"mag filter mipmap", [&](GlContext* g) { __QL_TexParameterivTS(g, GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, &mipmapLinear); },
       GL_INVALID_ENUM},
      {"wrap 10496.5", [&](GlContext* g) { __QL_TexParameterfvTS(g, GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &clampAndAHalf); },
       GL_INVALID_ENUM},
      {"parameter target", [&](GlContext* g) { __QL_TexParameterivTS(g, badTarget, GL_TEXTURE_WRAP_S, &clamp); },
       GL_INVALID_ENUM},
      {"parameter pname", [&](GlContext* g) { __QL_TexParameterivTS(g, GL_TEXTURE_2D, GL_TEXTURE_ENV_MODE, &clamp); },
       GL_INVALID_ENUM},
      {"inside Begin",
       [&](GlContext* g) {
         g->urp.flags.pf |= URP_PF_IN_BEGIN;
         __QL_TexParameterivTS(g, GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &clamp);
         g->urp.flags.pf &= ~URP_PF_IN_BEGIN;
       },
       GL_INVALID_OPERATION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gc->glError = gc->urpError = 0;
    const Snapshot before = snapshot();
    c.call(gc);
    EXPECT_EQ(gc->urpError, c.error);
    EXPECT_EQ(gc->glError, c.error);
    const Snapshot after = snapshot();
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  }
}

// Values the entries accept: exact bit patterns for the float forms of enums,
// truncation for filters, (2c + 1) / 2^32 for integer colours, the packed
// border texel.
TEST_F(Texture, AcceptedValuesAreStoredAsTheBoardUsesThem) {
  const UrpState& u = gc->urp;
  const GLfloat linearAndAHalf = 9729.5f, clampF = 10496.0f, sphere = 9218.0f;
  __QL_TexParameterfvTS(gc, GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &linearAndAHalf);
  __QL_TexParameterfvTS(gc, GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &clampF);
  __QL_TexGenfvTS(gc, GL_T, GL_TEXTURE_GEN_MODE, &sphere);
  EXPECT_EQ(gc->urpError, 0u);
  EXPECT_EQ(u.texParams[1].minFilter, static_cast<GLenum>(GL_LINEAR));
  EXPECT_EQ(u.texParams[1].boardMin, 0x400000u);
  EXPECT_EQ(u.texParams[1].wrapT, static_cast<GLenum>(GL_CLAMP));
  EXPECT_EQ(u.texParams[0].wrapT, static_cast<GLenum>(GL_REPEAT));
  EXPECT_EQ(u.texGen[1].mode, static_cast<GLenum>(GL_SPHERE_MAP));

  // Integer colours, also over a stored 1.0 (stored alpha first).
  const GLfloat ones[4] = {1, 1, 1, 1};
  __QL_TexParameterfvTS(gc, GL_TEXTURE_1D, GL_TEXTURE_BORDER_COLOR, ones);
  const GLint c[4] = {2147483647, 0, 1, 2147483647};
  __QL_TexParameterivTS(gc, GL_TEXTURE_1D, GL_TEXTURE_BORDER_COLOR, c);
  const float* b = u.texParams[0].border;
  EXPECT_EQ(b[0], 1.0f);
  EXPECT_EQ(b[1], 1.0f);
  EXPECT_EQ(b[2], std::ldexp(1.0f, -32));
  EXPECT_EQ(b[3], 3 * std::ldexp(1.0f, -32));
  __QL_TexEnvivTS(gc, GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, c);
  EXPECT_EQ(u.texEnvColor[2], std::ldexp(1.0f, -32));
  // The environment colour is clamped as it is given (alpha first): glGetTexEnv gives it back so.
  const GLfloat wide[4] = {2, -1, 0.5f, 3};
  __QL_TexEnvfvTS(gc, GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, wide);
  EXPECT_EQ(std::vector<float>(u.texEnvColor, u.texEnvColor + 4), (std::vector<float>{1, 1, 0, 0.5f}));
  const GLint negative[4] = {-2147483647 - 1, 0, 0, 0};
  __QL_TexEnvivTS(gc, GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, negative);
  EXPECT_EQ(u.texEnvColor[1], 0.0f);
  // Border texel: each component times 255, truncated, limited to 0..255.
  const GLfloat rgba[4] = {0.5f, 1.5f, -0.25f, 0.25f};
  __QL_TexParameterfvTS(gc, GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, rgba);
  EXPECT_EQ(u.texParams[1].borderTexel, 0x3F7FFF00u);
  EXPECT_EQ(gc->urpError, 0u);
}

// A change is marked only while texturing is on, and only when it changes
// something: the same mode twice marks once, a colour in between marks again.
TEST_F(Texture, ChangesAreMarkedOnceAndOnlyWhileTexturing) {
  UrpState& u = gc->urp;
  const auto marked = [&](const std::function<void()>& call) {
    u.UrpChangedMask = 0;
    call();
    return (u.UrpChangedMask & URP_CHG_TEXTURE) != 0;
  };
  const GLint decal = GL_DECAL;
  const GLfloat colour[4] = {0.5f, 0.5f, 0.5f, 1};
  const auto mode = [&] { __QL_TexEnvivTS(gc, GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &decal); };
  EXPECT_FALSE(marked(mode)) << "texturing off";
  __QL_EnableTS(gc, GL_TEXTURE_2D);
  const GLint modulate = GL_MODULATE;
  __QL_TexEnvivTS(gc, GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &modulate);
  EXPECT_TRUE(marked(mode));
  EXPECT_FALSE(marked(mode)) << "same mode again";
  EXPECT_TRUE(marked([&] { __QL_TexEnvfvTS(gc, GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, colour); }));
  EXPECT_TRUE(marked(mode)) << "the colour was set last";
  EXPECT_FALSE(marked([&] { __QL_TexEnvivTS(gc, GL_TEXTURE_ENV, 108000, &decal); })) << "private pname";
  EXPECT_TRUE(marked([&] { __QL_TexImage2DTS(gc, 0, 4, GL_RGBA, 5, 4, 0); }));
  EXPECT_FALSE(marked([&] { __QL_TexImage2DTS(gc, 0, 4, GL_RGBA, 5, 4, 0); }));
  EXPECT_FALSE(marked([&] { __QL_TexImageInternal(gc, 0, -1); })) << "no maximum level";
  EXPECT_TRUE(marked([&] { __QL_TexImageInternal(gc, 0, 6); }));
  EXPECT_EQ(u.texMaxLevel, 6 << 8);
  const GLint plane[4] = {1, 2, 3, 4};
  u.UrpChangedMask = 0;
  __QL_TexGenivTS(gc, GL_R, GL_OBJECT_PLANE, plane);
  EXPECT_EQ(u.UrpChangedMask, URP_CHG_TEXTURE | URP_CHG_TEXTURE_MATRIX);
}

// Board u, v are folded by whole periods when either leaves the range;
// clamped axes are held at the range's end instead.
TEST_F(Texture, CoordinatesFoldIntoTheBoardRange) {
  struct Case {
    float u, v;
    bool clampU, clampV;
    float wantU, wantV;
  };
  const Case cases[] = {
      {1000, -300, false, false, 104, -44},   // 1000 - 7 * 128, -300 + 2 * 128
      {100, -50, false, false, 100, -50},     // inside: unchanged
      {1000, 5, false, false, 104, 5},        // the axis inside keeps its value
      {128.5f, 0.25f, false, false, 0.5f, 0.25f},
      {128.5f, 0.25f, true, false, 128, 0.25f},  // clamped: the edge, not the interior
      {-300, 1000, true, true, -128, 128},
      {-300, 1000, false, true, -44, 128},
      {-0.0f, 0, false, false, -0.0f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.u << ", " << c.v << " clamps " << c.clampU << c.clampV);
    UrpTexRange r = gc->urp.texRange;
    r.clampU = c.clampU, r.clampV = c.clampV;
    float u = c.u, v = c.v;
    urpftsReduceTexUV(r, &u, &v);
    EXPECT_EQ(u, c.wantU);
    EXPECT_EQ(v, c.wantV);
  }
}

// The texture control word the board receives for each environment, format
// and filter, and the colour the packets carry with it.
TEST_F(Texture, ControlWordAndPacketColourPerEnvironmentFormatAndFilter) {
  struct Case {
    const char* name;
    GLenum env, format, minFilter, magFilter, wrapS, wrapT;
    uint32_t word;  // beyond enable, size 6 x 5, 2D and the orthographic direct mip select
    bool white;     // the packet colour is white (replace or decal of a texture without alpha)
    float alpha;    // the packet alpha
  };
  const uint32_t kRGB565 = 0x0a002000, kARGB4444 = 0x09003000, kI8 = 0x04005000, kL8 = 0x04000000;
  const uint32_t kLA88 = 0x08001000;
  const Case cases[] = {
      {"modulate RGB", GL_MODULATE, GL_RGB, GL_NEAREST, GL_NEAREST, GL_REPEAT, GL_REPEAT, kRGB565 | 0x8000, false, 128},
      {"decal RGB", GL_DECAL, GL_RGB, GL_LINEAR, GL_LINEAR, GL_REPEAT, GL_REPEAT, kRGB565 | 0x400000 | 0x80000, true, 128},
      {"decal RGBA", GL_DECAL, GL_RGBA, GL_NEAREST, GL_NEAREST, GL_CLAMP, GL_REPEAT, kARGB4444 | 8, false, 128},
      {"blend LA", GL_BLEND, GL_LUMINANCE_ALPHA, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST, GL_REPEAT, GL_CLAMP,
       kLA88 | 0x10000 | 0x100000 | 4, false, 128},
      {"replace L", GL_REPLACE, GL_LUMINANCE, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, GL_CLAMP, GL_CLAMP,
       kL8 | 0x8000 | 0x500000 | 0x80000 | 12, true, 128},
      {"replace RGBA", GL_REPLACE, GL_RGBA, GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR, GL_REPEAT, GL_REPEAT,
       kARGB4444 | 0x8000 | 0x200000 | 0x80000, true, 256},
      {"replace intensity takes the texel's alpha", GL_REPLACE, GL_INTENSITY, GL_LINEAR_MIPMAP_LINEAR, GL_NEAREST,
       GL_REPEAT, GL_REPEAT, kI8 | 0x8000 | 0x600000, true, 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoardTestReset();
    __QL_TexImage2DTS(gc, 0, 3, c.format, 6, 5, 0);
    __QL_EnableTS(gc, GL_TEXTURE_2D);
    envMode(c.env);
    filters(c.minFilter, c.magFilter);
    const GLint ws = static_cast<GLint>(c.wrapS), wt = static_cast<GLint>(c.wrapT);
    __QL_TexParameterivTS(gc, GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &ws);
    __QL_TexParameterivTS(gc, GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wt);
    const TexVertex tc[3] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}};
    triangle(tc);
    const uint32_t dither = 0x10000000;  // on by default, in the same word
    EXPECT_EQ(BoardTestRegister(kTextureControl), 0x80000000u | dither | 6 << 8 | 5 << 4 | 0x40000 | 2 | c.word);
    const std::vector<BoardPrimitive> p = drawn();
    ASSERT_EQ(p.size(), 1u);
    const BoardVertex& v = p[0].v[2];
    EXPECT_EQ(v.a, c.alpha);
    EXPECT_EQ(v.r, c.white ? 256.0f : 64.0f);
    EXPECT_EQ(v.b, c.white ? 256.0f : 192.0f);
    EXPECT_EQ(gc->urpError, 0u);
  }
  // Texturing off switches the board's texture unit off.
  __QL_DisableTS(gc, GL_TEXTURE_2D);
  const TexVertex tc[3] = {};
  triangle(tc);
  EXPECT_EQ(BoardTestRegister(kTextureControl) & 0x80000000u, 0u);
}

// Each vertex's u, v through the three classes of texture matrix, a q of the
// vertex's own, and each generation mode; Kt of the completing vertex.
TEST_F(Texture, PerVertexCoordinatesAndKtForEachMatrixClassAndGeneration) {
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const float translate[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.25f, 0.5f, 0, 1};
  const float projective[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2};
  const float planeS[4] = {1, 0, 0, 0.5f}, planeT[4] = {0, 2, 0, 0};
  struct Case {
    const char* name;
    const float* matrix;
    GLenum genS, genT;  // 0: not generated
    bool fourComponents;
    float q;
    GLenum minFilter;   // GL_LINEAR: no Kt
    int log2w, log2h;
    float u[3], v[3];
    uint32_t kt;        // of the completing vertex; the others carry 0
    UrpVertexRecFn routine;
  };
  const Case cases[] = {
      {"identity", identity, 0, 0, false, 1, GL_LINEAR, 6, 6, {0, 1, 0}, {0, 0, 1}, 0, urpftsCalculate2DTexUVIdentity},
      {"identity with Kt", identity, 0, 0, false, 1, GL_NEAREST, 6, 6, {0, 1, 0}, {0, 0, 1}, 0x3d75c280,
       urpftsCalculate2DTexUVIdentity},
      {"Kt of a non-square texture", identity, 0, 0, false, 1, GL_NEAREST, 7, 5, {0, 1, 0}, {0, 0, 1}, 0x3d3851e0,
       urpftsCalculate2DTexUVIdentity},
      {"translation only", translate, 0, 0, false, 1, GL_LINEAR, 6, 6, {0.25f, 1.25f, 0.25f}, {0.5f, 0.5f, 1.5f}, 0,
       urpftsCalculate2DTexUVNoQ},
      {"projective", projective, 0, 0, false, 1, GL_LINEAR, 6, 6, {0, 0.5f, 0}, {0, 0, 0.5f}, 0,
       urpftsCalculate2DTexUV},
      {"a q of the vertex's own", identity, 0, 0, true, 4, GL_LINEAR, 6, 6, {0, 0.25f, 0}, {0, 0, 0.25f}, 0,
       urpftsCalculate2DTexUV},
      {"object linear", translate, GL_OBJECT_LINEAR, GL_OBJECT_LINEAR, false, 1, GL_LINEAR, 6, 6,
       {0.25f, 1.25f, 0.25f}, {-0.5f, -0.5f, 1.5f}, 0, urpftsGenTexUV},
      {"eye linear", translate, GL_EYE_LINEAR, GL_EYE_LINEAR, false, 1, GL_LINEAR, 6, 6, {0.25f, 1.25f, 0.25f},
       {-0.5f, -0.5f, 1.5f}, 0, urpftsGenTexUVFastEye},
      {"eye linear with Kt", translate, GL_EYE_LINEAR, GL_EYE_LINEAR, false, 1, GL_NEAREST, 6, 6,
       {0.25f, 1.25f, 0.25f}, {-0.5f, -0.5f, 1.5f}, 0x3dccccc0, urpftsGenTexUV},
      {"sphere map", identity, GL_SPHERE_MAP, GL_SPHERE_MAP, false, 1, GL_LINEAR, 6, 6, {0.25f, 0.75f, 0.25f},
       {0.25f, 0.25f, 0.75f}, 0, urpftsGenTexUV},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoardTestReset();
    UrpState& u = gc->urp;
    texturing2D(GL_RGB, c.log2w, c.log2h);
    filters(c.minFilter, GL_LINEAR);
    textureMatrix(c.matrix);
    const GLint sMode = static_cast<GLint>(c.genS), tMode = static_cast<GLint>(c.genT);
    if (c.genS) {
      __QL_TexGenivTS(gc, GL_S, GL_TEXTURE_GEN_MODE, &sMode);
      __QL_TexGenivTS(gc, GL_T, GL_TEXTURE_GEN_MODE, &tMode);
      __QL_TexGenfvTS(gc, GL_S, c.genS == GL_EYE_LINEAR ? GL_EYE_PLANE : GL_OBJECT_PLANE, planeS);
      __QL_TexGenfvTS(gc, GL_T, c.genS == GL_EYE_LINEAR ? GL_EYE_PLANE : GL_OBJECT_PLANE, planeT);
      __QL_EnableTS(gc, GL_TEXTURE_GEN_S);
      __QL_EnableTS(gc, GL_TEXTURE_GEN_T);
    } else {
      __QL_DisableTS(gc, GL_TEXTURE_GEN_S);
      __QL_DisableTS(gc, GL_TEXTURE_GEN_T);
    }
    // Texture coordinates the generation must override.
    const float s = c.genS ? 7.0f : 0.0f;
    const TexVertex tc[3] = {{s, s, 0, c.q}, {s ? s : 1, s, 0, c.q}, {s, s ? s : 1, 0, c.q}};
    triangle(tc, c.fourComponents);
    EXPECT_EQ(u.procs.texUVProc, c.routine);
    const std::vector<BoardPrimitive> p = drawn();
    ASSERT_EQ(p.size(), 1u);
    const float tolerance = c.genS == GL_SPHERE_MAP ? 2e-3f : 1e-6f;  // the table inverse square root
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(p[0].v[i].u, c.u[i], tolerance) << "vertex " << i;
      EXPECT_NEAR(p[0].v[i].v, c.v[i], tolerance) << "vertex " << i;
    }
    EXPECT_EQ(BoardTestRegister(kKtRegister[0]), 0u);
    EXPECT_EQ(BoardTestRegister(kKtRegister[1]), 0u);
    EXPECT_EQ(BoardTestRegister(kKtRegister[2]), c.kt);
    EXPECT_EQ(gc->urpError, 0u);
  }
}

// Eye-linear generation follows the modelview: a plane given under one
// modelview generates, under another, the eye-space value of the vertex.
TEST_F(Texture, EyeLinearPlanesFollowTheModelview) {
  UrpState& u = gc->urp;
  const float shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.25f, 0, 0, 1};
  const float other[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, 0, 0, 1};
  __QL_LoadMatrixfTS(gc, shift);
  const GLint eye = GL_EYE_LINEAR;
  const GLfloat plane[4] = {1, 0, 0, 0};
  __QL_TexGenivTS(gc, GL_S, GL_TEXTURE_GEN_MODE, &eye);
  __QL_TexGenfvTS(gc, GL_S, GL_EYE_PLANE, plane);
  EXPECT_EQ(u.texGen[0].eyePlaneEye[3], -0.25f);  // p times the inverse of the modelview
  EXPECT_EQ(u.texGen[0].modelPlane[3], 0.0f);     // and back: object x
  __QL_EnableTS(gc, GL_TEXTURE_GEN_S);
  __QL_LoadMatrixfTS(gc, other);
  texturing2D();
  const TexVertex tc[3] = {};
  triangle(tc);
  EXPECT_EQ(u.texGen[0].modelPlane[3], 0.25f);  // eye x - 0.25 = object x + 0.25
  const std::vector<BoardPrimitive> p = drawn();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_FLOAT_EQ(p[0].v[0].u, -0.25f);
  EXPECT_FLOAT_EQ(p[0].v[1].u, 0.75f);
}

// The sphere map reflects the eye direction off the eye normal, which the
// model-view's inverse transposed gives (here a scale by 2, 1/2 and 1, under
// which the model-view itself turns normals the wrong way), normalised under
// GL_NORMALIZE: s, t = r / m + 1/2 with m = 2 |r + (0, 0, 1)|. The same
// model-view negated as a whole (eye w -1) names the same eye points and
// reflects the same: the eye direction is that of (x, y, z) / w, and r does
// not change with the normal's sign. The projection, clip w = -2 z, negated
// with it, keeps clip w at 1.
TEST_F(Texture, SphereMapsReflectOffTheEyeNormal) {
  for (const float k : {1.0f, -1.0f}) {
    SCOPED_TRACE(k);
    BoardTestReset();
    const float project[16] = {k, 0, 0, 0, 0, k, 0, 0, 0, 0, k, -2 * k, 0, 0, 0, 0};
    const float scale[16] = {2 * k, 0, 0, 0, 0, 0.5f * k, 0, 0, 0, 0, k, 0, 0, 0, -0.5f * k, k};
    __QL_MatrixModeTS(gc, GL_PROJECTION);
    __QL_LoadMatrixfTS(gc, project);
    __QL_MatrixModeTS(gc, GL_MODELVIEW);
    __QL_LoadMatrixfTS(gc, scale);
    __QL_EnableTS(gc, GL_NORMALIZE);
    texturing2D();
    filters(GL_LINEAR, GL_LINEAR);
    const GLint sphere = GL_SPHERE_MAP;
    __QL_TexGenivTS(gc, GL_S, GL_TEXTURE_GEN_MODE, &sphere);
    __QL_TexGenivTS(gc, GL_T, GL_TEXTURE_GEN_MODE, &sphere);
    __QL_EnableTS(gc, GL_TEXTURE_GEN_S);
    __QL_EnableTS(gc, GL_TEXTURE_GEN_T);
    __QL_Normal3fTS(gc, 0.6f, 0.8f, 0);
    const TexVertex tc[3] = {};
    triangle(tc);
    const std::vector<BoardPrimitive> p = drawn();
    ASSERT_EQ(p.size(), 1u);
    const double xy[3][2] = {{-0.5, -0.5}, {0.5, -0.5}, {-0.5, 0.5}};
    const double n[3] = {0.3 / std::hypot(0.3, 1.6), 1.6 / std::hypot(0.3, 1.6), 0};
    for (int i = 0; i < 3; ++i) {
      const double e[3] = {2 * xy[i][0], 0.5 * xy[i][1], -0.5};
      const double len = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
      const double d = 2 * (n[0] * e[0] + n[1] * e[1]) / len;
      const double r[3] = {e[0] / len - d * n[0], e[1] / len - d * n[1], e[2] / len};
      const double m = 2 * std::sqrt(r[0] * r[0] + r[1] * r[1] + (r[2] + 1) * (r[2] + 1));
      EXPECT_NEAR(p[0].v[i].u, r[0] / m + 0.5, 2e-3) << "vertex " << i;  // the table inverse square root
      EXPECT_NEAR(p[0].v[i].v, r[1] / m + 0.5, 2e-3) << "vertex " << i;
    }
    // The raster position's coordinates are generated the same way.
    gl()->RasterPos2f(gc, -0.5f, -0.5f);
    GLfloat raster[4];
    gl()->GetFloatv(gc, GL_CURRENT_RASTER_TEXTURE_COORDS, raster);
    EXPECT_NEAR(raster[0], p[0].v[0].u, 1e-6);
    EXPECT_NEAR(raster[1], p[0].v[0].v, 1e-6);
    EXPECT_EQ(gc->urpError, 0u);
  }
}

// The plane is the one given, in eye space, whatever the modelview did while
// the coordinate was not generated eye-linearly: a draw after the modelview
// changed with generation off, or in another mode, generates the eye-space
// value under the modelview of the draw. Each step inherits the one before.
TEST_F(Texture, EyeLinearPlanesHoldWhileGenerationIsOff) {
  const auto translateX = [&](float x) {
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, 0, 0, 1};
    __QL_LoadMatrixfTS(gc, m);
  };
  const auto mode = [&](GLint m) { __QL_TexGenivTS(gc, GL_S, GL_TEXTURE_GEN_MODE, &m); };
  texturing2D();
  translateX(0.25f);
  mode(GL_EYE_LINEAR);
  const GLfloat plane[4] = {1, 0, 0, 0};
  __QL_TexGenfvTS(gc, GL_S, GL_EYE_PLANE, plane);  // eye x - 0.25 in the plane's own space
  struct Step {
    const char* name;
    std::function<void()> change;
    float s0, s1;  // s of the first two vertices (object x -0.5 and 0.5)
  } steps[] = {
      {"generation off, modelview moved", [&] { __QL_DisableTS(gc, GL_TEXTURE_GEN_S), translateX(0.5f); }, 0, 0},
      {"generation on again", [&] { __QL_EnableTS(gc, GL_TEXTURE_GEN_S); }, -0.25f, 0.75f},
      {"object linear, modelview moved", [&] { mode(GL_OBJECT_LINEAR), translateX(0.75f); }, -0.5f, 0.5f},
      {"eye linear again", [&] { mode(GL_EYE_LINEAR); }, 0, 1},
  };
  for (const Step& k : steps) {
    SCOPED_TRACE(k.name);
    BoardTestReset();
    k.change();
    const TexVertex tc[3] = {};
    triangle(tc);
    const std::vector<BoardPrimitive> p = drawn();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_FLOAT_EQ(p[0].v[0].u, k.s0);
    EXPECT_FLOAT_EQ(p[0].v[1].u, k.s1);
  }
}

// The eye plane is p M^-1 whatever the modelview's bottom row: read back so,
// and generating p . x_object at every vertex, in a draw and at the raster
// position. Plane s = x + 1/2 in object space, so s is 0, 1, 0 at the vertices.
TEST_F(Texture, EyeLinearPlanesUnderAModelviewWithAWRow) {
  const struct {
    const char* what;
    float m[16];
    float eye[4];  // p M^-1, worked by hand
  } cases[] = {
      // w_e = w + x/4: w = w_e - x_e/4.
      {"w follows x", {1, 0, 0, 0.25f, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {0.875f, 0, 0, 0.5f}},
      // w_e = 2w, y_e = y + w: w = w_e/2, y = y_e - w_e/2.
      {"w doubled, moved in y", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 2}, {1, 0, 0, 0.25f}},
  };
  const GLint eyeLinear = GL_EYE_LINEAR;
  const GLfloat plane[4] = {1, 0, 0, 0.5f};
  texturing2D();
  __QL_TexGenivTS(gc, GL_S, GL_TEXTURE_GEN_MODE, &eyeLinear);
  __QL_EnableTS(gc, GL_TEXTURE_GEN_S);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BoardTestReset();
    __QL_LoadMatrixfTS(gc, c.m);
    __QL_TexGenfvTS(gc, GL_S, GL_EYE_PLANE, plane);
    GLfloat got[4];
    gl()->GetTexGenfv(gc, GL_S, GL_EYE_PLANE, got);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(got[i], c.eye[i]) << i;
    const TexVertex tc[3] = {};
    triangle(tc);
    const std::vector<BoardPrimitive> p = drawn();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_NEAR(p[0].v[0].u, 0, 1e-6);
    EXPECT_NEAR(p[0].v[1].u, 1, 1e-6);
    EXPECT_NEAR(p[0].v[2].u, 0, 1e-6);
    gl()->RasterPos2f(gc, 0.5f, -0.5f);
    GLfloat raster[4];
    gl()->GetFloatv(gc, GL_CURRENT_RASTER_TEXTURE_COORDS, raster);
    EXPECT_NEAR(raster[0], 1, 1e-6);
  }
  EXPECT_EQ(gc->urpError, 0u);
}

// Kt of a triangle without extent, and of texture coordinates that make the
// divisions overflow, is the constant word rather than infinity or NaN.
TEST_F(Texture, KtWithoutAFiniteValueIsTheConstantWord) {
  struct Case {
    const char* name;
    float x[3], y[3];
    float u[3];
  };
  const Case cases[] = {
      {"no extent in x", {60, 60, 60}, {95, 95, 45}, {0, 1, 0}},
      {"no extent in y", {60, 160, 60}, {95, 95, 95}, {0, 1, 0}},
      {"overflowing", {60, 160, 60}, {95, 95, 45}, {0, 3e38f, -3e38f}},
  };
  UrpState& u = gc->urp;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < 3; ++i) {
      u.v[i].window[0] = c.x[i], u.v[i].window[1] = c.y[i];
      u.v[i].boardU = c.u[i], u.v[i].boardV = 0;
    }
    u.v[2].kt = 1.0f;
    urpftsCalcKtOrthoFill(gc, &u.v[2]);
    EXPECT_EQ(std::bit_cast<uint32_t>(u.v[2].kt), 0u);
  }
  // The lines' forms: a zero denominator.
  u.v[0].window[0] = u.v[1].window[0] = u.xform.xOffset;
  u.v[0].window[1] = u.v[1].window[1] = u.xform.yOffset;
  u.v[2].kt = 1.0f;
  urpftsCalcKtOrthoLines(gc, &u.v[2]);
  EXPECT_EQ(std::bit_cast<uint32_t>(u.v[2].kt), 0u);
}

// The table square root of the Kt routines: exponent halved, the mantissa
// from the table, the low 16 bits clear; a few per cent at most from the root.
TEST_F(Texture, KtSquareRootComesFromTheTable) {
  for (float x : {1.0f, 2.0f, 3.0f, 0.5f, 1e-10f, 12345.0f, 7e30f}) {
    SCOPED_TRACE(x);
    const float r = urpftsKtSqrt(gc, x);
    EXPECT_EQ(std::bit_cast<uint32_t>(r) & 0xFFFF, 0u);
    EXPECT_NEAR(r / std::sqrt(x), 1.0, 0.01);
  }
  EXPECT_EQ(urpftsKtSqrt(gc, 4.0f), 2.0f);
  EXPECT_EQ(urpftsKtSqrt(gc, 0.0f), 0.0f);
  EXPECT_EQ(urpftsKtSqrt(gc, -1.0f), 0.0f);
}
// The perspective forms from window x, y and depth: Kt of a fill triangle
// (scaled by the Kt factor) and of a line, against golden words.
TEST_F(Texture, PerspectiveKtFromWindowDepth) {
  UrpState& u = gc->urp;
  u.xform.xOffset = 100, u.xform.yOffset = 50;
  u.texLodDepthScale = 1000;
  u.ktFactor = 0.0635f;
  u.openMode = GL_TRIANGLES;
  const float window[3][3] = {{110, 60, 0.5f}, {130, 60, 0.5f}, {110, 80, 0.25f}};
  const float uv[3][2] = {{0, 0}, {1, 0}, {0, 1}};
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 3; ++k) u.v[i].window[k] = window[i][k];
    u.v[i].boardU = uv[i][0], u.v[i].boardV = uv[i][1];
  }
  urpftsCalcKtPerspFill(gc, &u.v[2]);
  EXPECT_EQ(std::bit_cast<uint32_t>(u.v[2].kt), 0x260165d0u);
  u.ktFactor = 0;  // "QL_KT_FACTOR" = 0
  urpftsCalcKtPerspFill(gc, &u.v[2]);
  EXPECT_EQ(std::bit_cast<uint32_t>(u.v[2].kt), 0u);
  u.openMode = GL_LINE_STRIP;
  urpftsCalcKtPerspLines(gc, &u.v[1]);
  EXPECT_EQ(std::bit_cast<uint32_t>(u.v[1].kt), 0xa4a3d700u);
}
// A fill triangle's perspective Kt is, to the bit, OpenGL-free arithmetic in
// single precision: eye-like points P = (s z, (y - y0) z, (x - x0) z) of the
// three records, N = (P0 - P2) x (P0 - P1), the texture area A, and
// Kt = k 2^-48 s sqrt(A |N|) / (N.P0) with the table square roots, its low
// four bits cleared; random triangles, and ones whose N.P0 is 0.
TEST_F(Texture, PerspectiveKtEqualsItsRuleOnRandomTriangles) {
  UrpState& u = gc->urp;
  u.openMode = GL_TRIANGLES;
  uint32_t seed = 12345;
  const auto next = [&seed](float lo, float hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(seed >> 8) / 16777216.0f;
  };
  const auto dot = [](const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
  for (int trial = 0; trial < 20000; ++trial) {
    u.xform.xOffset = next(0, 400), u.xform.yOffset = next(0, 300);
    u.texLodDepthScale = next(100, 5000), u.ktFactor = next(0.01f, 0.2f);
    const bool flat = trial % 10 == 0;  // all three at one depth through the origin's line: N.P0 may be 0
    for (int i = 0; i < 3; ++i) {
      UrpVertex& r = u.v[i];
      r.window[0] = next(0, 640), r.window[1] = next(0, 480), r.window[2] = flat ? 0.5f : next(0.01f, 1);
      if (flat && i == 2) r.window[0] = r.window[1] = 0, r.window[2] = 0;
      r.boardU = next(-3, 3), r.boardV = next(-3, 3);
    }
    float P[3][3];
    for (int i = 0; i < 3; ++i) {
      const float* w = u.v[i].window;
      P[i][0] = u.texLodDepthScale * w[2], P[i][1] = (w[1] - u.xform.yOffset) * w[2];
      P[i][2] = (w[0] - u.xform.xOffset) * w[2];
    }
    const float e1[3] = {P[0][0] - P[2][0], P[0][1] - P[2][1], P[0][2] - P[2][2]};
    const float e2[3] = {P[0][0] - P[1][0], P[0][1] - P[1][1], P[0][2] - P[1][2]};
    const float N[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const float np = dot(N, P[0]);
    const UrpVertex *a = &u.v[0], *b = &u.v[1], *c = &u.v[2];
    const float A = std::fabs((a->boardU - b->boardU) * (a->boardV - c->boardV) - (a->boardU - c->boardU) * (a->boardV - b->boardV));
    float want = u.texRange.defaultKt;
    if (np != 0.0f) {
      const float kt = u.ktFactor * 3.5527136788005009e-15f * u.texLodDepthScale *
                       urpftsKtSqrt(gc, A * urpftsKtSqrt(gc, dot(N, N))) / np;
      if (std::isfinite(kt)) want = std::bit_cast<float>(std::bit_cast<uint32_t>(kt) & ~0xFu);
    }
    urpftsCalcKtPerspFill(gc, &u.v[2]);
    ASSERT_EQ(std::bit_cast<uint32_t>(u.v[2].kt), std::bit_cast<uint32_t>(want)) << "trial " << trial;
  }
}
// Points never compute Kt, whatever the filters; the next triangle does.
TEST_F(Texture, PointsNeverComputeKt) {
  texturing2D();
  filters(GL_NEAREST, GL_LINEAR);
  const float xy[3][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {-0.5f, 0.5f}};
  const float st[3][2] = {{0, 0}, {1, 0}, {0, 1}};
  __QL_BeginTS(gc, GL_POINTS);
  for (int i = 0; i < 3; ++i) __QL_TexCoord2fTS(gc, st[i][0], st[i][1]), __QL_Vertex2fTS(gc, xy[i][0], xy[i][1]);
  __QL_EndTS(gc);
  urpftsFlushPingPongBuffers(gc);
  EXPECT_EQ(gc->urp.flags.pf2 & URP_PF2_TEX_KT, 0u);
  EXPECT_EQ(BoardTestRegister(kKtRegister[0]), 0u);
  EXPECT_EQ(drawn().size(), 3u);
  const TexVertex tc[3] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}};
  triangle(tc);
  EXPECT_EQ(BoardTestRegister(kKtRegister[2]), 0x3d75c280u);
}
}  // namespace

// Primitives that go through the general path (two-sided lighting, culling,
// front and back modes that differ) carry the same u and v as the fast path.
TEST_F(Texture, GeneralPathCarriesTheCoordinates) {
  const float translate[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.25f, 0.5f, 0, 1};
  struct Case {
    const char* name;
    std::function<void()> set;
  };
  const GLfloat two = 1, one = 0;
  const Case cases[] = {
      {"fast path", [] {}},
      {"one-sided lighting", [&] { __QL_EnableTS(gc, GL_LIGHTING); __QL_LightModelfvTS(gc, GL_LIGHT_MODEL_TWO_SIDE, &one); }},
      {"two-sided lighting", [&] { __QL_EnableTS(gc, GL_LIGHTING); __QL_LightModelfvTS(gc, GL_LIGHT_MODEL_TWO_SIDE, &two); }},
      {"culling", [&] { __QL_CullFaceTS(gc, GL_BACK); __QL_EnableTS(gc, GL_CULL_FACE); }},
      {"back faces as lines", [&] { __QL_PolygonModeTS(gc, GL_BACK, GL_LINE); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoardTestReset();
    texturing2D();
    filters(GL_LINEAR, GL_LINEAR);
    textureMatrix(translate);
    c.set();
    const TexVertex tc[3] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}};
    triangle(tc);
    const std::vector<BoardPrimitive> p = drawn();
    ASSERT_EQ(p.size(), 1u);
    const float uu[3] = {0.25f, 1.25f, 0.25f}, vv[3] = {0.5f, 0.5f, 1.5f};
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(p[0].v[i].u, uu[i], 1e-6f) << "vertex " << i;
      EXPECT_NEAR(p[0].v[i].v, vv[i], 1e-6f) << "vertex " << i;
    }
    __QL_DisableTS(gc, GL_LIGHTING);
    __QL_DisableTS(gc, GL_CULL_FACE);
    __QL_PolygonModeTS(gc, GL_FRONT_AND_BACK, GL_FILL);
  }
}
