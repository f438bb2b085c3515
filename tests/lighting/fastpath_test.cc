// The fast paths: what the board decodes from the per-vertex functions equals
// what the general functions send; the
// lit run's packet sizes and alpha; the texture run's alpha; the line-strip
// runs' pixel thinning and their plain/thinning cycle.
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>
#include "context_fixture.h"
#include "frustum_view.h"
#include "oglnt/urp/urparray.h"
#include "oglnt/urp/urpcore.h"
#include "oglnt/urp/urpdma.h"
#include "oglnt/urp/urplight.h"

namespace {
uint32_t word(float f) { return std::bit_cast<uint32_t>(f); }

class FastPaths : public CurrentContext {
 protected:
  // A perspective view of the unit square at z = -2 and one directional light with specular.
  void litScene(GlContext* g) {
    const GlDispatchTable* t = g->dispatch.GlCurrentTable;
    setFrustumView({-1, 1, -1, 1, 1, 10, 0, 0, -2}, *t, g);
    const float light[4] = {0.3f, 0.4f, 1, 0}, specular[4] = {0.6f, 0.6f, 0.6f, 1}, diffuse[4] = {0.5f, 0.6f, 0.7f, 0.8f};
    t->Lightfv(g, GL_LIGHT0, GL_POSITION, light);
    t->Materialfv(g, GL_FRONT, GL_SPECULAR, specular);
    t->Materialfv(g, GL_FRONT, GL_DIFFUSE, diffuse);
    t->Materialf(g, GL_FRONT, GL_SHININESS, 16);
    t->Enable(g, GL_LIGHT0);
    t->Enable(g, GL_LIGHTING);
  }
  // (textured: texture coordinates a vertex, some outside the texture's range)
  static void strip(GlContext* g, GLenum mode, int n, bool lit, bool textured = false) {
    const GlDispatchTable* t = g->dispatch.GlCurrentTable;
    t->Begin(g, mode);
    for (int i = 0; i < n; ++i) {
      const float a = 0.4f * i;
      if (textured) t->TexCoord2f(g, 0.7f * i - 2.1f, (i & 1) ? 1.4f : -0.3f);
      if (lit) t->Normal3f(g, std::sin(a), 0.3f, std::cos(a));
      t->Vertex3f(g, -0.8f + 0.2f * i, (i & 1) ? 0.5f : -0.5f, 0.1f * (i % 3));
    }
    t->End(g);
  }
  std::vector<BoardPrimitive> drawn(GlContext* g) {
    urpftsFlushPingPongBuffers(g);
    EXPECT_TRUE(BoardTestErrors().empty()) << BoardTestErrors().front();
    std::vector<BoardPrimitive> p = BoardTestPrimitives();
    BoardTestReset();
    return p;
  }
  // (textured: the texture registers too)
  void expectSame(const std::vector<BoardPrimitive>& a, const std::vector<BoardPrimitive>& b, bool textured = false) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
      ASSERT_EQ(a[i].count, b[i].count) << i;
      EXPECT_EQ(a[i].flat, b[i].flat) << i;
      EXPECT_EQ(a[i].flatVertex, b[i].flatVertex) << i;
      for (int k = 0; k < a[i].count; ++k) {
        const BoardVertex &x = a[i].v[k], &y = b[i].v[k];
        const float ax[7] = {x.x, x.y, x.z, x.a, x.r, x.g, x.b}, bx[7] = {y.x, y.y, y.z, y.a, y.r, y.g, y.b};
        // (a flat primitive is drawn in its flat vertex's colour alone: the
        // general functions light no other vertex)
        const int compared = a[i].flat && k != a[i].flatVertex ? 3 : 7;
        for (int c = 0; c < compared; ++c) EXPECT_NEAR(ax[c], bx[c], 1e-3f * std::max(1.0f, std::fabs(bx[c]))) << i << " " << k << " " << c;
        if (textured) {
          EXPECT_EQ(std::vector<float>({x.u, x.v, x.kt, x.fog}), std::vector<float>({y.u, y.v, y.kt, y.fog})) << i << " " << k;
        }
      }
    }
  }
  // The data-word counts of the packets from a write position to the current one.
  std::vector<uint32_t> packetSizes(const uint32_t* from) {
    std::vector<uint32_t> sizes;
    for (const uint32_t* p = from; p < gc->urp.pp.writePos;) {
      const uint32_t n = p[0] & 0xFF;
      sizes.push_back(n);
      p += n + 2;
    }
    return sizes;
  }
  // A lit run of vertices along x; lit chooses normals towards or away from the light.
  std::vector<uint32_t> litRun(const std::vector<bool>& lit) {
    std::vector<uint32_t> run{static_cast<uint32_t>(lit.size())};
    for (size_t i = 0; i < lit.size(); ++i) {
      const float s = lit[i] ? 1.0f : -1.0f;
      const float v[6] = {0.3f * s, 0.4f * s, s, -0.8f + 0.2f * i, (i & 1) ? 0.5f : -0.5f, 0};
      for (float f : v) run.push_back(word(f));
    }
    return run;
  }
};

// Each set-up the one-light fast path serves, on either context, against the
// general functions: the same context with a second light enabled that every
// normal faces away from (which takes the fused routines of several lights
// and the core functions;
// the unlit line strip, which no light changes, against the second context).
// The cases run one after another in the two contexts, each setting what it
// changes.
TEST_F(FastPaths, PerVertexFunctionsSendWhatTheGeneralFunctionsSend) {
  ASSERT_EQ(gc, &QLgc);
  GlContext* other = create();
  ASSERT_NE(other, nullptr);
  // (spot: a directional light inside a cut-off of 60 degrees, whose
  // constant spot factor is about 0.77; bright: an emission beyond the scale,
  // which the vertices facing away from the light get clamped too; arrays:
  // the same strip from vertex arrays, through the array engine's lit run;
  // black: the default material's black specular, which the path leaves out;
  // normalize: GL_NORMALIZE, the strip's normals 4 % longer than a unit;
  // point: the light positional, near the strip; atten: with attenuation;
  // tex: a texture and coordinates a vertex, the static context's core
  // function that lights and writes the textured packet itself against the
  // core function and the smooth texture output; mipmap: through the
  // coordinate routine of a mipmapped texture; fog: linear fog)
  enum : unsigned {
    SECOND = 1, ORTHO = 2, BLACK = 4, NORMALIZE = 8, FLAT = 16, SPOT = 32, BRIGHT = 64, ARRAYS = 128, POINT = 256,
    ATTEN = 512, TEX = 1024, MIPMAP = 2048, FOG = 4096
  };
  struct Case {
    GLenum mode;
    unsigned set;
    UrpVertexFn fast;
  } cases[] = {{GL_LINE_STRIP, 0, urpfntsPersp3FastLineStrips},
               {GL_TRIANGLE_STRIP, 0, urpfntsPersp3FastSimpleLight},
               {GL_TRIANGLE_STRIP, SPOT, urpfntsPersp3FastSimpleLight},
               {GL_TRIANGLE_STRIP, BRIGHT, urpfntsPersp3FastSimpleLight},
               {GL_TRIANGLE_STRIP, BRIGHT | ARRAYS, urpfntsPersp3FastSimpleLight},
               {GL_TRIANGLE_STRIP, ORTHO, urpfntsOrtho3FastSimpleLight},
               {GL_TRIANGLE_STRIP, ORTHO | BRIGHT | ARRAYS, urpfntsOrtho3FastSimpleLight},
               {GL_TRIANGLE_STRIP, BLACK, urpfntsPersp3FastSimpleLight},
               {GL_TRIANGLE_STRIP, ORTHO | BLACK | ARRAYS, urpfntsOrtho3FastSimpleLight},
               {GL_TRIANGLE_STRIP, NORMALIZE, urpfntsPersp3FastSimpleLight},
               {GL_TRIANGLE_STRIP, NORMALIZE | BLACK | ARRAYS, urpfntsPersp3FastSimpleLight},
               {GL_TRIANGLE_STRIP, FLAT, urpfntsPersp3FastSimpleLight},
               {GL_TRIANGLES, FLAT | ORTHO | ARRAYS, urpfntsOrtho3FastSimpleLight},
               {GL_TRIANGLE_STRIP, SECOND, urpftsPersp3FastSimpleLight},
               {GL_TRIANGLE_STRIP, SECOND | ORTHO | NORMALIZE | ARRAYS, urpftsOrtho3FastSimpleLight},
               {GL_TRIANGLE_STRIP, SECOND | BLACK | FLAT | ARRAYS, urpftsPersp3FastSimpleLight},
               {GL_TRIANGLE_STRIP, POINT, urpfntsPersp3FastPointLight},
               {GL_TRIANGLE_STRIP, POINT | ATTEN | BRIGHT | ARRAYS, urpfntsPersp3FastPointLight},
               {GL_TRIANGLE_STRIP, POINT | ATTEN | NORMALIZE | ORTHO, urpfntsOrtho3FastPointLight},
               {GL_TRIANGLES, POINT | BLACK | FLAT | ARRAYS, urpfntsPersp3FastPointLight},
               {GL_TRIANGLE_STRIP, SECOND | POINT | ATTEN, urpftsPersp3FastPointLight},
               {GL_TRIANGLE_STRIP, SECOND | POINT | NORMALIZE | ORTHO | ARRAYS, urpftsOrtho3FastPointLight},
               {GL_TRIANGLE_STRIP, TEX, urpfntsPersp3NoCullTextureLights},
               {GL_TRIANGLE_STRIP, TEX | ORTHO | NORMALIZE, urpfntsOrtho3NoCullTextureLights},
               {GL_TRIANGLE_STRIP, TEX | BLACK | BRIGHT | SPOT, urpfntsPersp3NoCullTextureLights},
               {GL_TRIANGLES, TEX | MIPMAP, urpfntsPersp3NoCullTextureLights},
               {GL_TRIANGLE_STRIP, TEX | FOG | ORTHO, urpfntsOrtho3NoCullTextureLights},
               {GL_TRIANGLE_STRIP, TEX | MIPMAP | FOG | NORMALIZE, urpfntsPersp3NoCullTextureLights}};
  float normals[9][3], positions[9][3];
  for (int i = 0; i < 9; ++i) {
    const float a = 0.4f * i;
    normals[i][0] = std::sin(a), normals[i][1] = 0.3f, normals[i][2] = std::cos(a);
    positions[i][0] = -0.8f + 0.2f * i, positions[i][1] = (i & 1) ? 0.5f : -0.5f, positions[i][2] = 0.1f * (i % 3);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " set-up " << c.set);
    const bool lit = c.mode != GL_LINE_STRIP;
    GlContext* fast = (c.set & SECOND) ? other : gc;
    std::vector<BoardPrimitive> sent[2];
    for (int k = 0; k < 2; ++k) {
      GlContext* g = !lit && k == 1 ? other : fast;
      ASSERT_NE(DrvSetContext(hdc, reinterpret_cast<HGLRC>(g), nullptr), nullptr);
      const GlDispatchTable* t = g->dispatch.GlCurrentTable;
      litScene(g);
      const float point[4] = {0.2f, 0.6f, 1.5f, 1};
      if (c.set & POINT) t->Lightfv(g, GL_LIGHT0, GL_POSITION, point);
      t->Lightf(g, GL_LIGHT0, GL_CONSTANT_ATTENUATION, (c.set & ATTEN) ? 0.5f : 1.0f);
      t->Lightf(g, GL_LIGHT0, GL_LINEAR_ATTENUATION, (c.set & ATTEN) ? 0.3f : 0.0f);
      t->Lightf(g, GL_LIGHT0, GL_QUADRATIC_ATTENUATION, (c.set & ATTEN) ? 0.1f : 0.0f);
      if (c.set & ORTHO) {
        t->MatrixMode(g, GL_PROJECTION);
        t->LoadIdentity(g);
        t->Ortho(g, -1, 1, -1, 1, 1, 10);
        t->MatrixMode(g, GL_MODELVIEW);
      }
      const float black[4] = {0, 0, 0, 1};
      if (c.set & BLACK) t->Materialfv(g, GL_FRONT, GL_SPECULAR, black), t->Materialf(g, GL_FRONT, GL_SHININESS, 0);
      (c.set & NORMALIZE) ? t->Enable(g, GL_NORMALIZE) : t->Disable(g, GL_NORMALIZE);
      t->ShadeModel(g, (c.set & FLAT) ? GL_FLAT : GL_SMOOTH);
      if (!lit) t->Disable(g, GL_LIGHTING);
      const float below[4] = {0, -1, 0, 0}, white[4] = {1, 1, 1, 1};
      t->Lightfv(g, GL_LIGHT1, GL_POSITION, below);
      t->Lightfv(g, GL_LIGHT1, GL_DIFFUSE, white);
      (k == 1 && lit) ? t->Enable(g, GL_LIGHT1) : t->Disable(g, GL_LIGHT1);
      t->Lightf(g, GL_LIGHT0, GL_SPOT_CUTOFF, (c.set & SPOT) ? 60.0f : 180.0f);
      t->Lightf(g, GL_LIGHT0, GL_SPOT_EXPONENT, (c.set & SPOT) ? 2.0f : 0.0f);
      const GLubyte texels[4 * 4 * 4] = {200, 10, 90, 255, 30, 220, 60, 128};
      t->TexParameteri(g, GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, (c.set & MIPMAP) ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
      for (int level = 0; level < 3; ++level)
        t->TexImage2D(g, GL_TEXTURE_2D, level, GL_RGBA, 4 >> level, 4 >> level, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
      (c.set & TEX) ? t->Enable(g, GL_TEXTURE_2D) : t->Disable(g, GL_TEXTURE_2D);
      t->Fogi(g, GL_FOG_MODE, GL_LINEAR), t->Fogf(g, GL_FOG_START, 1), t->Fogf(g, GL_FOG_END, 4);
      (c.set & FOG) ? t->Enable(g, GL_FOG) : t->Disable(g, GL_FOG);
      BoardTestReset();
      t->Begin(g, c.mode);
      if (k == 0) EXPECT_EQ(g->urp.procs.vertexProc, c.fast);
      else EXPECT_NE(g->urp.procs.vertexProc, c.fast);
      t->End(g);
      const float emission[4] = {1.5f, 1.2f, 0.2f, 1}, none[4] = {0, 0, 0, 1};
      t->Materialfv(g, GL_FRONT, GL_EMISSION, (c.set & BRIGHT) ? emission : none);
      if (c.set & ARRAYS) {
        __QL_NormalPointerTS(g, GL_FLOAT, 0, normals);
        __QL_VertexPointerTS(g, 3, GL_FLOAT, 0, positions);
        __QL_EnableClientStateTS(g, GL_NORMAL_ARRAY);
        __QL_EnableClientStateTS(g, GL_VERTEX_ARRAY);
        t->DrawArrays(g, c.mode, 0, 9);
        __QL_DisableClientStateTS(g, GL_NORMAL_ARRAY);
        __QL_DisableClientStateTS(g, GL_VERTEX_ARRAY);
      } else {
        strip(g, c.mode, 9, lit, c.set & TEX);
      }
      sent[k] = drawn(g);
      t->Disable(g, GL_LIGHT1);
      t->Disable(g, GL_TEXTURE_2D), t->Disable(g, GL_FOG);
    }
    EXPECT_FALSE(sent[0].empty());
    expectSame(sent[0], sent[1], c.set & TEX);
  }
  DrvDeleteContext(reinterpret_cast<HGLRC>(other));
  ASSERT_NE(DrvSetContext(hdc, reinterpret_cast<HGLRC>(gc), nullptr), nullptr);
}

TEST_F(FastPaths, LitRunPacketSizesAndAlpha) {
  ASSERT_EQ(gc, &QLgc);
  litScene(gc);
  const std::vector<bool> F(8, false);
  std::vector<bool> fourthLit = F;
  fourthLit[3] = true;
  struct Case {
    const char* name;
    std::vector<bool> lit;
    std::vector<uint32_t> sizes;
  } cases[] = {
      // The run's first packet into each bank carries the alpha: 8 words.
      {"eight unlit", F, {8, 8, 8, 4, 4, 4, 4, 4}},
      {"fourth lit", fourthLit, {8, 8, 8, 7, 7, 7, 7, 4}},
      {"five unlit", std::vector<bool>(5, false), {8, 8, 8, 4, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A blended primitive before the run leaves another alpha in the banks.
    gl()->Disable(gc, GL_LIGHTING);
    gl()->Color4f(gc, 1, 1, 1, 0.25f);
    strip(gc, GL_TRIANGLE_STRIP, 3, false);
    gl()->Enable(gc, GL_LIGHTING);
    drawn(gc);
    gl()->Begin(gc, GL_TRIANGLE_STRIP);
    ASSERT_EQ(gc->urp.procs.vertexProc, urpfntsPersp3FastSimpleLight);
    const uint32_t* from = gc->urp.pp.writePos;
    const std::vector<uint32_t> run = litRun(c.lit);
    urpfntsPersp3BlazingFastSimpleLightTrivialInSmooth(gc, run.data());
    EXPECT_EQ(packetSizes(from), c.sizes);
    const UrpLightPipe& p = gc->urp.lightPipe;
    if (c.sizes.back() == 4) {
      EXPECT_EQ(gc->urp.currentVertex->color[1], p.baseColor[0]);
      EXPECT_EQ(gc->urp.pp.prevPacketEnd, gc->urp.pp.lastPacketEnd - 6);
    }
    gl()->End(gc);
    const std::vector<BoardPrimitive> prims = drawn(gc);
    ASSERT_EQ(prims.size(), c.lit.size() - 2);
    for (const BoardPrimitive& t : prims)
      for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(t.v[k].a, 0.8f * 256);
  }
}

TEST_F(FastPaths, TextureRunAlpha) {
  ASSERT_EQ(gc, &QLgc);
  litScene(gc);
  gl()->Begin(gc, GL_TRIANGLES);
  gc->urp.pp.dataWords = 12, gc->urp.pp.stride = 14;  // the packet size of replace texturing
  std::vector<uint32_t> run(3 * 11, 0);
  run[3] = 3;
  for (int i = 0; i < 3; ++i) {
    run[11 * i + 4] = word(0.5f * i), run[11 * i + 5] = word(0.25f);
    run[11 * i + 7] = word(0.2f * i), run[11 * i + 8] = word(0.1f * i), run[11 * i + 9] = 0;
  }
  const uint32_t* from = gc->urp.pp.writePos;
  gc->urp.flags.pf2 &= ~URP_PF2_TEX_KEEP_ALPHA;
  urpfntsPersp3BlazingFastSimpleTextureTrivialInSmooth(gc, run.data());
  EXPECT_EQ(packetSizes(from), (std::vector<uint32_t>{12, 12, 12}));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(from[(12 + 2) * i + 5], word(256.0f));
  EXPECT_EQ(gc->urp.currentVertex->tex[0], 1.0f);
  gc->urp.flags.pf2 |= URP_PF2_TEX_KEEP_ALPHA;
  from = gc->urp.pp.writePos;
  urpfntsPersp3BlazingFastSimpleTextureTrivialInSmooth(gc, run.data());
  EXPECT_EQ(from[5], word(0.8f * 256));  // lighting on: the material's diffuse alpha
  gl()->End(gc);
  gc->urp.pp.dataWords = 8, gc->urp.pp.stride = 10;
  drawn(gc);
}

// Window x of each vertex (y equal) and the vertices the thinning run sends.
TEST_F(FastPaths, PixelThinningAndThePlainThinningCycle) {
  ASSERT_EQ(gc, &QLgc);
  struct Case {
    std::vector<float> x;
    int sent;
  } cases[] = {{{10.4f, 10.6f}, 2}, {{10.4f, 9.6f}, 1}, {{10.5f, 11.5f}, 2}, {{3, 3.2f, 3.4f, 7}, 2}};
  litScene(gc);
  gl()->Disable(gc, GL_LIGHTING);
  gl()->Begin(gc, GL_LINE_STRIP);
  ASSERT_EQ(gc->urp.procs.vertexProc, urpfntsPersp3FastLineStrips);
  float* m = gc->urp.compositeMatrix;  // window = object, w = 1
  std::memset(m, 0, 16 * sizeof(float));
  m[0] = m[5] = m[10] = m[15] = 1;
  gc->urp.depthFromW.depthScale = 1;
  auto runOf = [](const std::vector<float>& x) {
    std::vector<uint32_t> run{static_cast<uint32_t>(x.size())};
    for (float v : x) run.push_back(word(v)), run.push_back(word(20)), run.push_back(0);
    return run;
  };
  for (const Case& c : cases) {
    gc->urp.lineStripCounter = 0;
    const uint32_t* from = gc->urp.pp.writePos;
    urpfntsPersp3BlazingLineStripsTrivialIn(gc, runOf(c.x).data());
    EXPECT_EQ(packetSizes(from).size(), static_cast<size_t>(c.sent)) << c.x[0] << " " << c.x[1];
  }
  // From 0: thinning adds, plain subtracts while above 0, then thinning again.
  gc->urp.lineStripCounter = 0;
  const int counts[4] = {5, 3, 4, 2};
  const int32_t after[4] = {5, 2, -2, 0};
  for (int r = 0; r < 4; ++r) {
    std::vector<float> x;
    for (int i = 0; i < counts[r]; ++i) x.push_back(10.0f + 3 * i);
    urpfntsPersp3BlazingLineStripsTrivialIn(gc, runOf(x).data());
    EXPECT_EQ(gc->urp.lineStripCounter, after[r]) << r;
  }
  // A flush of the static context restarts the cycle; another context's does not.
  urpftsFlushPingPongBuffers(gc);
  EXPECT_EQ(gc->urp.lineStripCounter, 0);
  gl()->End(gc);
  drawn(gc);
}
}  // namespace

// Colour material with one light and one-sided lighting, in each face and in
// the modes the fast hooks serve, lights every vertex exactly as the same
// colours given per vertex by glMaterialfv do (which refresh the fused
// routines' colours in full); an emission set inside the strip reaches the
// vertices after it either way.
TEST_F(FastPaths, ColourMaterialLightsAsTheSameMaterialsGivenPerVertex) {
  ASSERT_EQ(gc, &QLgc);
  litScene(gc);
  const GLenum faces[] = {GL_FRONT, GL_FRONT_AND_BACK};
  const GLenum modes[] = {GL_AMBIENT_AND_DIFFUSE, GL_DIFFUSE, GL_AMBIENT};
  const auto draw = [&](GLenum face, GLenum mode, bool colourMaterial) {
    colourMaterial ? gl()->Enable(gc, GL_COLOR_MATERIAL) : gl()->Disable(gc, GL_COLOR_MATERIAL);
    const float emission[4] = {0, 0, 0, 1}, glow[4] = {0.1f, 0.05f, 0, 1};
    gl()->Materialfv(gc, face, GL_EMISSION, emission);
    gl()->Begin(gc, GL_TRIANGLE_STRIP);
    if (colourMaterial) { EXPECT_EQ(gc->urp.procs.colorProc, gc->urp.procs.colorMaterialProcs[1]); }
    for (int i = 0; i < 12; ++i) {
      const float a = 0.4f * i, rgba[4] = {0.2f + 0.05f * i, 0.9f - 0.06f * i, 0.5f, 0.25f + 0.05f * i};
      if (i == 6) gl()->Materialfv(gc, face, GL_EMISSION, glow);
      if (colourMaterial) gl()->Color4fv(gc, rgba);
      else gl()->Materialfv(gc, face, mode, rgba);
      gl()->Normal3f(gc, std::sin(a), 0.3f, std::cos(a));
      gl()->Vertex3f(gc, -0.8f + 0.12f * i, (i & 1) ? 0.5f : -0.5f, 0.05f * (i % 3));
    }
    gl()->End(gc);
    return drawn(gc);
  };
  for (GLenum face : faces)
    for (GLenum mode : modes) {
      SCOPED_TRACE(testing::Message() << "face " << face << " mode " << mode);
      gl()->ColorMaterial(gc, face, mode);
      const std::vector<BoardPrimitive> hooked = draw(face, mode, true), given = draw(face, mode, false);
      ASSERT_EQ(hooked.size(), given.size());
      ASSERT_FALSE(hooked.empty());
      for (size_t p = 0; p < hooked.size(); ++p)
        for (int k = 0; k < hooked[p].count; ++k) {
          const BoardVertex &x = hooked[p].v[k], &y = given[p].v[k];
          EXPECT_EQ(std::vector<float>({x.a, x.r, x.g, x.b}), std::vector<float>({y.a, y.r, y.g, y.b})) << p << " " << k;
        }
    }
}

// Every colour command form, in every face and mode of colour material with
// one light (where the fast hooks serve, and the default mode's body runs in
// the colour entry itself): outside a primitive the tracked properties take
// the colour, alpha too, as in OpenGL, the rest stay; inside a strip the
// vertices light as with the same colours given by glMaterialfv.
TEST_F(FastPaths, ColourFormsInEveryColourMaterialModeAndFace) {
  ASSERT_EQ(gc, &QLgc);
  litScene(gc);
  using Form = void (*)(const GlDispatchTable*, GlContext*, const float*);
  struct FormRow {
    const char* name;
    Form put;
    float step;  // the values the form gives exactly: multiples of 1 / step
  };
  const FormRow forms[] = {
      {"3f", [](auto t, auto g, const float* c) { t->Color3f(g, c[0], c[1], c[2]); }, 0},
      {"4fv", [](auto t, auto g, const float* c) { t->Color4fv(g, c); }, 0},
      {"3d", [](auto t, auto g, const float* c) { t->Color3d(g, c[0], c[1], c[2]); }, 0},
      {"4ub", [](auto t, auto g, const float* c) {
         const auto b = [](float x) { return static_cast<GLubyte>(std::lround(x * 255)); };
         t->Color4ub(g, b(c[0]), b(c[1]), b(c[2]), b(c[3]));
       }, 255},
      {"3usv", [](auto t, auto g, const float* c) {
         const GLushort s[3] = {static_cast<GLushort>(std::lround(c[0] * 65535)), static_cast<GLushort>(std::lround(c[1] * 65535)),
                                static_cast<GLushort>(std::lround(c[2] * 65535))};
         t->Color3usv(g, s);
       }, 65535},
  };
  const bool four[] = {false, true, false, true, false};
  const GLenum faces[] = {GL_FRONT, GL_BACK, GL_FRONT_AND_BACK};
  const GLenum modes[] = {GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_EMISSION, GL_AMBIENT_AND_DIFFUSE};
  const GLenum properties[] = {GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_EMISSION};
  // Each property of each face its own colour and alpha.
  const auto setMaterials = [&] {
    for (int f = 0; f < 2; ++f)
      for (int k = 0; k < 4; ++k) {
        const float m[4] = {0.1f * k, 0.05f * f, 0.3f, 0.2f + 0.1f * k + 0.05f * f};
        gl()->Materialfv(gc, f ? GL_BACK : GL_FRONT, properties[k], m);
      }
  };
  const auto given = [](const FormRow& form, bool four, const float* c, float* out) {
    for (int i = 0; i < 4; ++i) out[i] = i == 3 && !four ? 1.0f : form.step ? std::round(c[i] * form.step) / form.step : c[i];
  };
  for (size_t fi = 0; fi < std::size(forms); ++fi)
    for (GLenum face : faces)
      for (GLenum mode : modes) {
        const FormRow& form = forms[fi];
        SCOPED_TRACE(testing::Message() << form.name << " face " << face << " mode " << mode);
        gl()->Disable(gc, GL_COLOR_MATERIAL);
        setMaterials();
        float before[2][4][4];
        for (int f = 0; f < 2; ++f)
          for (int k = 0; k < 4; ++k) gl()->GetMaterialfv(gc, f ? GL_BACK : GL_FRONT, properties[k], before[f][k]);
        gl()->ColorMaterial(gc, face, mode);
        gl()->Enable(gc, GL_COLOR_MATERIAL);
        const float colour[4] = {0.6f, 0.2f, 0.8f, 0.4f};
        form.put(gl(), gc, colour);
        float want[4];
        given(form, four[fi], colour, want);
        for (int f = 0; f < 2; ++f)
          for (int k = 0; k < 4; ++k) {
            const bool onFace = face == GL_FRONT_AND_BACK || (face == GL_BACK) == (f == 1);
            const bool tracked = onFace && (mode == properties[k] || (mode == GL_AMBIENT_AND_DIFFUSE && k < 2));
            float got[4];
            gl()->GetMaterialfv(gc, f ? GL_BACK : GL_FRONT, properties[k], got);
            for (int i = 0; i < 4; ++i) {
              const float w = !tracked ? before[f][k][i] : want[i];
              EXPECT_NEAR(got[i], w, 1e-6f) << "face " << f << " property " << k << " component " << i;
            }
          }
        // A strip with a colour a vertex, then the same colours as materials.
        const auto draw = [&](bool colourMaterial) {
          colourMaterial ? gl()->Enable(gc, GL_COLOR_MATERIAL) : gl()->Disable(gc, GL_COLOR_MATERIAL);
          setMaterials();
          gl()->Begin(gc, GL_TRIANGLE_STRIP);
          for (int i = 0; i < 8; ++i) {
            const float a = 0.4f * i, c[4] = {0.2f + 0.05f * i, 0.9f - 0.06f * i, 0.5f, 0.25f + 0.05f * i};
            float m[4];
            given(form, four[fi], c, m);
            if (colourMaterial) form.put(gl(), gc, c);
            else gl()->Materialfv(gc, face, mode, m);
            gl()->Normal3f(gc, std::sin(a), 0.3f, std::cos(a));
            gl()->Vertex3f(gc, -0.8f + 0.12f * i, (i & 1) ? 0.5f : -0.5f, 0.05f * (i % 3));
          }
          gl()->End(gc);
          return drawn(gc);
        };
        const std::vector<BoardPrimitive> hooked = draw(true);
        ASSERT_FALSE(hooked.empty());
        expectSame(hooked, draw(false));
      }
  EXPECT_EQ(gc->glError, 0u);
}

// The one-light path's window test at each bound: the last position along
// one object axis whose window x, y and w' lie within the closed bounds (as
// bit patterns) stays on the fast path and reaches the board as projected; the
// next float out goes to the general path, which keeps what it draws within
// the bounds. Under the first viewport, after a glViewport between
// draws, and after a raster position (which bounds its own test for a while).
TEST_F(FastPaths, WindowTestAtEachBound) {
  ASSERT_EQ(gc, &QLgc);
  litScene(gc);
  const UrpState& u = gc->urp;
  const UrpWindowBounds& b = u.bounds;
  auto window = [&](const float (&o)[4], float p[4]) {
    __m128 w;
    _mm_storeu_ps(p, urpProjectRecord(u, o, w));
    p[3] = _mm_cvtss_f32(w);
  };
  auto inside = [&](const float (&o)[4]) {
    float p[4];
    window(o, p);
    auto in = [](float v, uint32_t lo, uint32_t hi) {
      const int32_t i = std::bit_cast<int32_t>(v);
      return i >= static_cast<int32_t>(lo) && i <= static_cast<int32_t>(hi);
    };
    return in(p[0], b.xMin, b.xMax) && in(p[1], b.yMin, b.yMax) && in(p[3], b.wMin, b.wMax);
  };
  // One object coordinate from the middle of the view outwards: x and y both
  // ways, z towards the near plane and beyond the far one (the eye is 2 away).
  struct Way {
    int axis;
    float to;
  } ways[] = {{0, -1e4f}, {0, 1e4f}, {1, -1e4f}, {1, 1e4f}, {2, 1.9f}, {2, -1e4f}};
  uint32_t firstXMax = 0;
  for (int round = 0; round < 3; ++round) {
    if (round == 1) gl()->Viewport(gc, 30, 10, 120, 60);
    if (round == 2) gl()->RasterPos3f(gc, 0.5f, 0.5f, 0);
    for (const Way& way : ways)
      for (bool in : {true, false}) {
        SCOPED_TRACE(testing::Message() << "round " << round << " axis " << way.axis << " to " << way.to
                                        << (in ? " in" : " out"));
        gl()->Normal3f(gc, 0.3f, 0.4f, 1);
        gl()->Begin(gc, GL_TRIANGLE_STRIP);
        ASSERT_EQ(u.procs.vertexProc, urpfntsPersp3FastSimpleLight);
        if (round == 0) {
          firstXMax = b.xMax;
        } else {
          EXPECT_NE(b.xMax, firstXMax);  // the viewport's bounds
        }
        // Bisection to two adjacent floats, the one inside and the one outside.
        float o[4] = {0.05f, 0.1f, 0, 1};
        float lo = o[way.axis], hi = way.to;
        for (;;) {
          const float mid = lo + (hi - lo) / 2;
          if (mid == lo || mid == hi) break;
          o[way.axis] = mid;
          (inside(o) ? lo : hi) = mid;
        }
        o[way.axis] = lo;
        ASSERT_TRUE(inside(o));
        o[way.axis] = hi;
        ASSERT_FALSE(inside(o));
        o[way.axis] = in ? lo : hi;
        float p[4];
        window(o, p);
        gl()->Vertex3f(gc, -0.1f, -0.1f, 0);
        gl()->Vertex3f(gc, 0.1f, -0.1f, 0);
        gc->urp.flags.pf2 &= ~URP_PF2_TRANSITIONED;  // (the general path sets it, and may hand back)
        gl()->Vertex3f(gc, o[0], o[1], o[2]);
        EXPECT_EQ(!(u.flags.pf2 & URP_PF2_TRANSITIONED), in);
        gl()->End(gc);
        const std::vector<BoardPrimitive> prims = drawn(gc);
        if (in) {
          ASSERT_EQ(prims.size(), 1u);
          EXPECT_EQ(word(prims[0].v[2].x), word(p[0]));
          EXPECT_EQ(word(prims[0].v[2].y), word(p[1]));
          continue;
        }
        const float f[6] = {std::bit_cast<float>(b.xMin), std::bit_cast<float>(b.xMax), std::bit_cast<float>(b.yMin),
                            std::bit_cast<float>(b.yMax), std::bit_cast<float>(b.zMin), std::bit_cast<float>(b.zMax)};
        for (const BoardPrimitive& t : prims)
          for (int k = 0; k < t.count; ++k) {
            const float v[3] = {t.v[k].x, t.v[k].y, t.v[k].z};
            for (int c = 0; c < 3; ++c) {
              const float slack = 1e-4f * std::max(1.0f, std::fabs(f[2 * c + 1]));
              EXPECT_GE(v[c], f[2 * c] - slack) << c;
              EXPECT_LE(v[c], f[2 * c + 1] + slack) << c;
            }
          }
      }
  }
  EXPECT_EQ(gc->glError, 0u);
}
