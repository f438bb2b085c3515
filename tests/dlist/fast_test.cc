// Fast records: optimized lists draw what their vertices draw given one by one,
// on the static context (whose runs go to the run routines) and on a second
// context; the forms that load without drawing and that drop a vertex; the
// sizes the executors return; the room test of the lit run; the end of a
// section's trivial accept; colour-index mode.
#include <algorithm>
#include <bit>
#include <cstring>
#include <cmath>
#include <functional>
#include <string>
#include <tuple>
#include <vector>
#include "dlist_fixture.h"
#include "loop_runs.h"
#include "frustum_view.h"
#include "oglnt/urp/urpcore.h"
#include "oglnt/urp/urplight.h"

// The lit and texture run routines, counted (the executable links with --wrap
// for both): which runs reached them.
int litRuns, textureRuns;
extern "C" {
void __real__Z50urpfntsPersp3BlazingFastSimpleLightTrivialInSmoothP9GlContextPKj(GlContext*, const uint32_t*);
void __real__Z52urpfntsPersp3BlazingFastSimpleTextureTrivialInSmoothP9GlContextPKj(GlContext*, const uint32_t*);
void __wrap__Z50urpfntsPersp3BlazingFastSimpleLightTrivialInSmoothP9GlContextPKj(GlContext* gc, const uint32_t* run) {
  ++litRuns;
  __real__Z50urpfntsPersp3BlazingFastSimpleLightTrivialInSmoothP9GlContextPKj(gc, run);
}
void __wrap__Z52urpfntsPersp3BlazingFastSimpleTextureTrivialInSmoothP9GlContextPKj(GlContext* gc, const uint32_t* run) {
  ++textureRuns;
  __real__Z52urpfntsPersp3BlazingFastSimpleTextureTrivialInSmoothP9GlContextPKj(gc, run);
}
}

namespace {
enum Attr : unsigned { N = 1, C = 2, T = 4 };

// A perspective view of z = -2, where x and y within 0.8 of the centre are
// inside the window.
void perspective() {
  setFrustumView({-1, 1, -1, 1, 1, 10, 0, 0, -2});
}
// One directional light, the infinite viewer.
void light() {
  const float position[4] = {0.3f, 0.4f, 1, 0}, diffuse[4] = {0.5f, 0.6f, 0.7f, 0.8f}, specular[4] = {0.6f, 0.6f, 0.6f, 1};
  glLightfv(GL_LIGHT0, GL_POSITION, position);
  glMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
  glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
  glMaterialf(GL_FRONT, GL_SHININESS, 16);
  glEnable(GL_LIGHT0);
  glEnable(GL_LIGHTING);
}

// Vertices zigzag along x, 0.1 apart (several pixels); normals turn towards
// and away from the light.
void vertices(GLenum mode, unsigned attrs, int n) {
  glBegin(mode);
  for (int i = 0; i < n; ++i) {
    const float a = 0.7f * static_cast<float>(i);
    if (attrs & N) glNormal3f(std::sin(a), 0.3f, std::cos(a));
    if (attrs & C) glColor4f(0.1f * static_cast<float>(i % 10), 0.5f, 1 - 0.05f * static_cast<float>(i), 0.75f);
    if (attrs & T) glTexCoord2f(0.1f * static_cast<float>(i), 0.5f);
    glVertex3f(-0.75f + 0.1f * static_cast<float>(i), (i & 1) ? 0.4f : -0.4f, -0.1f * static_cast<float>(i % 3));
  }
  glEnd();
}

bool near(float a, float b) { return std::fabs(a - b) <= 1e-3f * std::max(1.0f, std::fabs(b)); }
// Position and colour of every vertex; with texture also u and v.
void expectSame(const std::vector<BoardPrimitive>& got, const std::vector<BoardPrimitive>& want, const char* what,
                bool texture = false) {
  ASSERT_EQ(got.size(), want.size()) << what;
  const int words = texture ? 9 : 7;
  for (size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(got[i].count, want[i].count) << what << " primitive " << i;
    for (int k = 0; k < got[i].count; ++k) {
      const BoardVertex &x = got[i].v[k], &y = want[i].v[k];
      const float a[9] = {x.x, x.y, x.z, x.a, x.r, x.g, x.b, x.u, x.v}, b[9] = {y.x, y.y, y.z, y.a, y.r, y.g, y.b, y.u, y.v};
      for (int c = 0; c < words; ++c) EXPECT_TRUE(near(a[c], b[c])) << what << " primitive " << i << " vertex " << k << " word " << c << ": " << a[c] << " " << b[c];
    }
  }
}

class FastRecords : public Lists {
 protected:
  std::vector<BoardPrimitive> drawn(const std::function<void()>& f) {
    BoardTestReset();
    f();
    glFinish();
    EXPECT_TRUE(BoardTestErrors().empty()) << BoardTestErrors().front();
    return BoardTestPrimitives();
  }
  static bool holds(GlContext* g, GLuint name, uint32_t op) {
    ListObject* l = __glLookupList(g, name);
    if (!l) return false;
    const std::vector<uint32_t> ops = opcodes(l);
    __glReleaseList(g, l);
    return std::find(ops.begin(), ops.end(), op) != ops.end();
  }
  // The data-word counts of the packets from a write position to the current one.
  std::vector<uint32_t> packetSizes(const uint32_t* from) {
    std::vector<uint32_t> sizes;
    for (const uint32_t* p = from; p < gc->urp.pp.writePos; p += (p[0] & 0xFF) + 2) sizes.push_back(p[0] & 0xFF);
    return sizes;
  }
  uint32_t exec(uint32_t op, const std::vector<uint32_t>& payload) {
    return __glListExecTable[op](gc, reinterpret_cast<const uint8_t*>(payload.data()));
  }
  // f on the static context and on a second one, each made current in turn.
  void onBothContexts(const std::function<void(GlContext*, const std::string& where)>& f) {
    GlContext* second = create();
    ASSERT_NE(second, nullptr);
    for (GlContext* g : {gc, second}) {
      ASSERT_NE(DrvSetContext(hdc, reinterpret_cast<HGLRC>(g), nullptr), nullptr);
      f(g, g == &QLgc ? "static context" : "second context");
    }
    ASSERT_NE(DrvSetContext(hdc, reinterpret_cast<HGLRC>(gc), nullptr), nullptr);
    DrvDeleteContext(reinterpret_cast<HGLRC>(second));
  }
  // What draw draws in immediate mode against its optimized list called once
  // and twice (the second call starts from the vertex records the first
  // left): the list holds op, and runs counts the calls of a run routine.
  void compareWithList(GlContext* g, const std::function<void()>& draw, uint32_t op, const std::string& what,
                       bool texture, const int& runs, bool wantRuns) {
    const std::vector<BoardPrimitive> immediate = drawn(draw);
    ASSERT_FALSE(immediate.empty()) << what;
    glNewList(1, GL_COMPILE);
    draw();
    glEndList();
    EXPECT_TRUE(holds(g, 1, op)) << what;
    const int before = runs;
    expectSame(drawn([] { glCallList(1); }), immediate, what.c_str(), texture);
    EXPECT_EQ(runs > before, wantRuns) << what;
    std::vector<BoardPrimitive> twice = immediate;
    twice.insert(twice.end(), immediate.begin(), immediate.end());
    expectSame(drawn([] { glCallList(1), glCallList(1); }), twice, (what + ", called twice").c_str(), texture);
    glDeleteLists(1, 1);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR)) << what;
  }
};

struct Case {
  const char* name;
  GLenum mode;
  unsigned attrs;
  int n;
  bool lit;
  uint32_t op;  // a record the optimized list holds
  UrpVertexFn run = nullptr;  // on the static context: the vertex function a run routine stands for
};
const Case kCases[] = {
    {"positions", GL_TRIANGLES, 0, 6, false, LISTOP_VertexFast},
    {"normals", GL_TRIANGLES, N, 6, true, LISTOP_NormalVertexFast},
    {"colours", GL_TRIANGLES, C, 6, false, LISTOP_ColorVertexFast},
    {"texture coordinates", GL_TRIANGLES, T, 6, false, LISTOP_TexCoordVertexFast},
    {"normals and colours", GL_TRIANGLES, N | C, 6, true, LISTOP_NormalColorVertexFast},
    {"normals and texture coordinates", GL_TRIANGLES, N | T, 6, true, LISTOP_NormalTexCoordVertexFast},
    {"colours and texture coordinates", GL_TRIANGLES, C | T, 6, false, LISTOP_ColorTexCoordVertexFast},
    {"everything", GL_TRIANGLES, N | C | T, 6, true, LISTOP_NormalColorTexCoordVertexFast},
    {"packed strip", GL_TRIANGLE_STRIP, 0, 14, false, LISTOP_VertexFastPrimPacked},
    {"packed line strip", GL_LINE_STRIP, 0, 14, false, LISTOP_VertexFastPrimPacked, urpfntsPersp3FastLineStrips},
    {"packed lit strip", GL_TRIANGLE_STRIP, N, 14, true, LISTOP_NormalVertexFastPrimPacked,
     urpfntsPersp3FastSimpleLightTrivialInSmooth},
    {"packed lit triangles", GL_TRIANGLES, N, 15, true, LISTOP_NormalVertexFastPrimPacked,
     urpfntsPersp3FastSimpleLightTrivialInSmooth},
    {"coloured line strip", GL_LINE_STRIP, C, 12, false, LISTOP_ColorVertexFastPrim},
    {"strip of texture coordinates", GL_TRIANGLE_STRIP, T, 12, false, LISTOP_TexCoordVertexFastPrim},
    {"lit coloured strip", GL_TRIANGLE_STRIP, N | C, 12, true, LISTOP_NormalColorVertexFastPrim},
    {"lit textured strip", GL_TRIANGLE_STRIP, N | T, 12, true, LISTOP_NormalTexCoordVertexFastPrim},
    {"coloured textured fan", GL_TRIANGLE_FAN, C | T, 12, false, LISTOP_ColorTexCoordVertexFastPrim},
    {"lit everything", GL_QUAD_STRIP, N | C | T, 12, true, LISTOP_NormalColorTexCoordVertexFastPrim},
};

// Each case in immediate mode and from its optimized list, on the static
// context (lit runs counted) and on a second one.
TEST_F(FastRecords, DrawWhatTheirVerticesDrawOneByOne) {
  onBothContexts([&](GlContext* g, const std::string& where) {
    perspective();
    for (const Case& c : kCases) {
      const std::string what = std::string(c.name) + ", " + where;
      if (c.lit) light();
      const bool litRun = c.run == urpfntsPersp3FastSimpleLightTrivialInSmooth && g == &QLgc;
      compareWithList(g, [&] { vertices(c.mode, c.attrs, c.n); }, c.op, what, false, litRuns, litRun);
      if (c.run && g == &QLgc) {
        EXPECT_EQ(g->urp.procs.vertexProc, c.run) << what;
      }
      glDisable(GL_LIGHTING);
      glColor4f(1, 1, 1, 1);
    }
  });
}

// A 4 x 4 texture of the format, nearest filtering, under the environment mode.
void texture(GLenum format, GLenum env) {
  std::vector<uint8_t> texels(4 * 4 * 4);
  for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<uint8_t>(37 * i);
  glBindTexture(GL_TEXTURE_2D, 1);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, format, 4, 4, 0, format, GL_UNSIGNED_BYTE, texels.data());
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, env);
  glEnable(GL_TEXTURE_2D);
}

struct TextureCase {
  const char* name;
  GLenum env, format, mode, shade;
  unsigned attrs;
  bool lit, fog;
  uint32_t op;
  bool run;  // on the static context the list's runs go to the texture run
};
const TextureCase kTextureCases[] = {
    {"replace, lit strip", GL_REPLACE, GL_RGBA, GL_TRIANGLE_STRIP, GL_SMOOTH, N | T, true, false,
     LISTOP_NormalTexCoordVertexFastPrim, true},
    {"replace, unlit triangles", GL_REPLACE, GL_RGBA, GL_TRIANGLES, GL_SMOOTH, N | T, false, false,
     LISTOP_NormalTexCoordVertexFastPrim, true},
    {"replace, flat lit polygon", GL_REPLACE, GL_RGBA, GL_POLYGON, GL_FLAT, N | T, true, false,
     LISTOP_NormalTexCoordVertexFastPrim, true},
    {"replace, lit quads", GL_REPLACE, GL_RGB, GL_QUADS, GL_SMOOTH, N | T, true, false,
     LISTOP_NormalTexCoordVertexFastPrim, true},
    {"decal of RGB, lit fan", GL_DECAL, GL_RGB, GL_TRIANGLE_FAN, GL_SMOOTH, N | T, true, false,
     LISTOP_NormalTexCoordVertexFastPrim, true},
    {"replace, lit line loop", GL_REPLACE, GL_RGBA, GL_LINE_LOOP, GL_SMOOTH, N | T, true, false,
     LISTOP_NormalTexCoordVertexFastPrim, true},
    {"replace, lit line strip", GL_REPLACE, GL_RGBA, GL_LINE_STRIP, GL_SMOOTH, N | T, true, false,
     LISTOP_NormalTexCoordVertexFastPrim, true},
    {"replace, lit lines", GL_REPLACE, GL_RGBA, GL_LINES, GL_SMOOTH, N | T, true, false,
     LISTOP_NormalTexCoordVertexFastPrim, true},
    {"replace, lit points", GL_REPLACE, GL_RGBA, GL_POINTS, GL_SMOOTH, N | T, true, false,
     LISTOP_NormalTexCoordVertexFastPrim, true},
    {"replace, flat quad strip", GL_REPLACE, GL_RGBA, GL_QUAD_STRIP, GL_FLAT, N | T, true, false,
     LISTOP_NormalTexCoordVertexFastPrim, false},
    {"replace, lit quad strip", GL_REPLACE, GL_RGBA, GL_QUAD_STRIP, GL_SMOOTH, N | T, true, false,
     LISTOP_NormalTexCoordVertexFastPrim, true},
    {"decal of RGBA, lit strip", GL_DECAL, GL_RGBA, GL_TRIANGLE_STRIP, GL_SMOOTH, N | T, true, false,
     LISTOP_NormalTexCoordVertexFastPrim, false},
    {"modulate, lit strip", GL_MODULATE, GL_RGBA, GL_TRIANGLE_STRIP, GL_SMOOTH, N | T, true, false,
     LISTOP_NormalTexCoordVertexFastPrim, false},
    {"replace with fog, lit strip", GL_REPLACE, GL_RGBA, GL_TRIANGLE_STRIP, GL_SMOOTH, N | T, true, true,
     LISTOP_NormalTexCoordVertexFastPrim, false},
    {"replace, coloured strip", GL_REPLACE, GL_RGBA, GL_TRIANGLE_STRIP, GL_SMOOTH, C | T, false, false,
     LISTOP_ColorTexCoordVertexFastPrim, false},
    {"replace, lit everything", GL_REPLACE, GL_RGBA, GL_TRIANGLE_STRIP, GL_SMOOTH, N | C | T, true, false,
     LISTOP_NormalColorTexCoordVertexFastPrim, false},
    {"replace, single records", GL_REPLACE, GL_RGBA, GL_TRIANGLES, GL_SMOOTH, N | T, true, false,
     LISTOP_NormalTexCoordVertexFast, false},
};

// Textured cases in immediate mode and from their optimized lists, texture
// coordinates compared too; on the static context the replace and decal runs
// go to the texture run.
TEST_F(FastRecords, TexturedRecordsDrawWhatTheirVerticesDrawOneByOne) {
  onBothContexts([&](GlContext* g, const std::string& where) {
    perspective();
    for (const TextureCase& c : kTextureCases) {
      texture(c.format, c.env);
      glShadeModel(c.shade);
      if (c.lit) light();
      if (c.fog) glEnable(GL_FOG);
      const int n = c.op == LISTOP_NormalTexCoordVertexFast ? 6 : 12;
      compareWithList(g, [&] { vertices(c.mode, c.attrs, n); }, c.op, std::string(c.name) + ", " + where, true,
                      textureRuns, c.run && g == &QLgc);
      glDisable(GL_LIGHTING), glDisable(GL_FOG), glDisable(GL_TEXTURE_2D);
      glShadeModel(GL_SMOOTH);
    }
  });
}

// A list whose runs went to a run routine in GL_RENDER gives what its vertices
// give one by one afterwards in feedback, in selection and under the host's
// line stipple: none of those may be bypassed by a run.
TEST_F(FastRecords, RunsGiveWayToFeedbackSelectionAndHostStipple) {
  ASSERT_EQ(gc, &QLgc);
  perspective();
  const struct {
    const char* name;
    GLenum mode;
    unsigned attrs;
    bool lit, textured;
    uint32_t op;
  } cases[] = {
      {"lit run", GL_TRIANGLE_STRIP, N, true, false, LISTOP_NormalVertexFastPrimPacked},
      {"line-strip run", GL_LINE_STRIP, 0, false, false, LISTOP_VertexFastPrimPacked},
      {"texture run", GL_TRIANGLE_STRIP, N | T, true, true, LISTOP_NormalTexCoordVertexFastPrim},
      {"texture run of a line strip", GL_LINE_STRIP, N | T, true, true, LISTOP_NormalTexCoordVertexFastPrim},
  };
  // The values a render mode returns for f: feedback values, or the words of
  // the selection records.
  auto reported = [](GLenum mode, const std::function<void()>& f) {
    std::vector<float> b(4096, -7.0f);
    glFeedbackBuffer(static_cast<GLsizei>(b.size()), GL_4D_COLOR_TEXTURE, b.data());
    glSelectBuffer(static_cast<GLsizei>(b.size()), reinterpret_cast<GLuint*>(b.data()));
    glRenderMode(mode);
    if (mode == GL_SELECT) glInitNames(), glPushName(7);
    f();
    const int n = glRenderMode(GL_RENDER);
    size_t words = n > 0 ? static_cast<size_t>(n) : 0;
    if (mode == GL_SELECT) words = std::find(b.begin(), b.end(), -7.0f) - b.begin();
    b.resize(words);
    return std::make_pair(n, b);
  };
  constexpr int n = 14;
  for (const auto& c : cases) {
    for (GLenum mode : {GL_LINE_STIPPLE, GL_SELECT, GL_FEEDBACK}) {
      SCOPED_TRACE(testing::Message() << c.name << ", "
                                      << (mode == GL_FEEDBACK ? "feedback" : mode == GL_SELECT ? "selection" : "host stipple"));
      if (c.textured) texture(GL_RGBA, GL_REPLACE);
      if (c.lit) light();
      glNewList(1, GL_COMPILE);
      vertices(c.mode, c.attrs, n);
      glEndList();
      ASSERT_TRUE(holds(gc, 1, c.op));
      drawn([] { glCallList(1); });  // the runs in GL_RENDER first
      const int runsBefore = textureRuns + litRuns;
      if (mode == GL_LINE_STIPPLE) {
        // A factor of 3 is no power of two: the host splits the dashes.
        glLineStipple(3, 0x0101);
        glEnable(GL_LINE_STIPPLE);
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        const std::vector<BoardPrimitive> got = drawn([] { glCallList(1); });
        EXPECT_EQ(textureRuns + litRuns, runsBefore);
        expectSame(got, drawn([&] { vertices(c.mode, c.attrs, n); }), c.name, c.textured);
        glDisable(GL_LINE_STIPPLE);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
      } else {
        BoardTestReset();
        const auto got = reported(mode, [] { glCallList(1); });
        EXPECT_EQ(textureRuns + litRuns, runsBefore);
        glFinish();
        EXPECT_TRUE(BoardTestPrimitives().empty());
        const auto want = reported(mode, [&] { vertices(c.mode, c.attrs, n); });
        EXPECT_GT(want.first, 0);
        EXPECT_EQ(got.first, want.first);
        ASSERT_EQ(got.second.size(), want.second.size());
        for (size_t k = 0; k < got.second.size(); ++k) EXPECT_TRUE(near(got.second[k], want.second[k])) << k;
      }
      glDeleteLists(1, 1);
      glDisable(GL_LIGHTING), glDisable(GL_TEXTURE_2D);
      EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    }
  }
}

int vertexCalls;
void countVertex(GlContext*, const float*) { ++vertexCalls; }

// The texture run is taken for both set-5 run forms only on the static
// context inside an accepted section with room for the whole run; otherwise
// the vertices go through the vertex function one by one.
TEST_F(FastRecords, TheTextureRunNeedsAnAcceptedSectionAndRoom) {
  perspective();
  texture(GL_RGBA, GL_REPLACE);
  constexpr uint32_t kN = 6;
  std::vector<uint32_t> run;
  for (uint32_t i = 0; i < kN; ++i) {
    const std::vector<uint32_t> v = {fw(0), fw(0), fw(1), i ? LISTOP_NormalTexCoordVertexFast : kN, fw(0.1f * i), fw(0.5f),
                                     LISTOP_NormalTexCoordVertexFast, fw(-0.5f + 0.2f * i), fw(i & 1 ? 0.4f : -0.4f), fw(0)};
    run.insert(run.end(), v.begin(), v.end());
    if (i + 1 < kN) run.push_back(LISTOP_NormalTexCoordVertexFast);
  }
  const std::vector<uint32_t> box = {1, fw(-0.5f), fw(0.5f), fw(-0.4f), fw(0.4f), fw(0), fw(0)};
  struct Case {
    bool section;
    int spare;  // words of room beyond one stride a vertex
    int calls;
  } cases[] = {{true, 1, 0}, {true, 0, kN}, {false, 1, kN}};
  for (uint32_t op : {LISTOP_NormalTexCoordVertexFastPrim, LISTOP_NormalTexCoordVertexFastPrimPacked})
    for (const Case& c : cases) {
      if (c.section) exec(LISTOP_StartList, box);
      glBegin(GL_TRIANGLE_STRIP);
      ASSERT_TRUE(gc->urp.flags.pf3 & URP_PF3_BLAZING_TEXTURE);
      UrpPingPong& pp = gc->urp.pp;
      pp.softLimit = pp.writePos + kN * pp.stride + c.spare;
      ASSERT_LE(pp.softLimit, pp.hardLimit);
      const UrpVertexFn saved = gc->urp.procs.vertexProc;
      gc->urp.procs.vertexProc = countVertex;
      vertexCalls = textureRuns = 0;
      EXPECT_EQ(exec(op, run), kN * 44 - 4);
      EXPECT_EQ(vertexCalls, c.calls) << op << " section " << c.section << " spare " << c.spare;
      EXPECT_EQ(textureRuns, c.calls ? 0 : 1) << op;
      gc->urp.procs.vertexProc = saved;
      glEnd();
      if (c.section) exec(LISTOP_EndList, {});
    }
  glFinish();
}

// A vertex of set 0 at x, y on the z = 0 plane of the default view.
std::vector<uint32_t> at(float x, float y) { return {fw(x), fw(y), fw(0)}; }

// The form that loads without drawing and the form that drops a repeated
// vertex, on the board's path and where the host assembles the primitive.
TEST_F(FastRecords, NoTriggerAndNopFollowTheSlowPathBit) {
  struct Form {
    uint32_t op;
    bool slow;
    bool packet;        // the third vertex writes a packet
    uint32_t commands;  // its draw command is kept (1) or cleared (0)
    size_t triangles;
  } forms[] = {
      {LISTOP_VertexFastNoTrigger, false, true, 0, 0},
      {LISTOP_VertexFastNoTrigger, true, true, 1, 1},
      {LISTOP_VertexFastNop, false, false, 0, 0},
      {LISTOP_VertexFastNop, true, true, 1, 1},
  };
  for (const Form& f : forms) {
    BoardTestReset();
    glBegin(GL_TRIANGLES);
    gc->urp.flags.pf = f.slow ? gc->urp.flags.pf | URP_PF_SLOW_PATH : gc->urp.flags.pf & ~URP_PF_SLOW_PATH;
    EXPECT_EQ(exec(LISTOP_VertexFast, at(0, 0)), 12u);
    EXPECT_EQ(exec(LISTOP_VertexFast, at(0.5f, 0)), 12u);
    const uint32_t* before = gc->urp.pp.writePos;
    const UrpAssemblyNode* node = gc->urp.currentNode;
    EXPECT_EQ(exec(f.op, at(0, 0.5f)), 12u) << f.op;
    EXPECT_EQ(gc->urp.pp.writePos != before, f.packet) << f.op << " slow " << f.slow;
    EXPECT_EQ(gc->urp.currentNode != node, f.packet) << f.op << " slow " << f.slow;
    if (f.packet) {
      EXPECT_EQ(*gc->urp.pp.lastPacketEnd, f.commands ? *node->drawCommand : 0u) << f.op;
    }
    EXPECT_TRUE(gc->urp.flags.pf2 & URP_PF2_TRIGGER);
    glEnd();
    glFinish();
    EXPECT_EQ(BoardTestPrimitives().size(), f.triangles) << f.op << " slow " << f.slow;
  }
}

int colorCalls;
void countColor(GlContext*) { ++colorCalls; }

// Sizes of the counted forms, with their vertices performed.
TEST_F(FastRecords, ReturnTheSizesOfTheirPayloads) {
  perspective();
  // Colours: three vertices of set 2 in one Prim record, colour kept by a hook.
  std::vector<uint32_t> prim;
  for (int i = 0; i < 3; ++i) {
    const std::vector<uint32_t> v = {fw(0.1f * i), fw(0.2f), fw(0.3f), fw(1), i ? LISTOP_ColorVertexFast : 3u,
                                     fw(-0.5f + 0.4f * i), fw(i & 1 ? 0.3f : -0.3f), fw(0)};
    prim.insert(prim.end(), v.begin(), v.end());
    if (i < 2) prim.push_back(LISTOP_ColorVertexFast);
  }
  glBegin(GL_TRIANGLES);
  const UrpGcFn saved = gc->urp.procs.colorProc;
  gc->urp.procs.colorProc = countColor;
  colorCalls = 0;
  EXPECT_EQ(exec(LISTOP_ColorVertexFastPrim, prim), 104u);
  EXPECT_EQ(colorCalls, 3);
  gc->urp.procs.colorProc = saved;
  glEnd();
  // A hundred packed positions, on the line-strip run and vertex by vertex.
  std::vector<uint32_t> packed{100};
  for (int i = 0; i < 100; ++i) {
    const std::vector<uint32_t> v = at(-0.7f + 0.014f * i, (i & 1) ? 0.5f : -0.5f);
    packed.insert(packed.end(), v.begin(), v.end());
  }
  for (GLenum mode : {GL_LINE_STRIP, GL_TRIANGLE_STRIP}) {
    glBegin(mode);
    EXPECT_EQ(gc->urp.procs.vertexProc == urpfntsPersp3FastLineStrips, mode == GL_LINE_STRIP);
    EXPECT_EQ(exec(LISTOP_VertexFastPrimPacked, packed), 1204u) << mode;
    glEnd();
  }
  // The last and longest single form; a spacer of 40 bytes.
  std::vector<uint32_t> all(15, fw(0.25f));
  glBegin(GL_POINTS);
  EXPECT_EQ(exec(LISTOP_NormalColorTexCoordVertexFast, all), 60u);
  glEnd();
  EXPECT_EQ(exec(LISTOP_NopPrim, {40, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 40u);
  glFinish();
  EXPECT_TRUE(BoardTestErrors().empty());
}

// The lit run writes no buffer test of its own: a run that would reach the
// soft limit goes through the vertex function, packet by packet.
TEST_F(FastRecords, ALitRunThatWouldPassTheSoftLimitGoesVertexByVertex) {
  perspective();
  light();
  constexpr uint32_t kN = 8;
  std::vector<uint32_t> run{kN};
  for (uint32_t i = 0; i < kN; ++i) {
    const float s = (i % 3) ? 1.0f : -1.0f;  // some vertices face away from the light
    const std::vector<uint32_t> v = {fw(0.3f * s), fw(0.4f * s), fw(s), fw(-0.6f + 0.15f * i), fw(i & 1 ? 0.4f : -0.4f), fw(0)};
    run.insert(run.end(), v.begin(), v.end());
  }
  // The box of the vertices, inside the window.
  const std::vector<uint32_t> box = {1, fw(-0.6f), fw(0.6f), fw(-0.4f), fw(0.4f), fw(0), fw(0)};
  std::vector<BoardPrimitive> drawnBy[2];
  for (int spare : {1, 0}) {
    BoardTestReset();
    exec(LISTOP_StartList, box);
    glBegin(GL_TRIANGLE_STRIP);
    UrpPingPong& pp = gc->urp.pp;
    ASSERT_EQ(gc->urp.procs.vertexProc, urpfntsPersp3FastSimpleLightTrivialInSmooth);
    const uint32_t* from = pp.writePos;
    pp.softLimit = pp.writePos + kN * pp.stride + spare;
    ASSERT_LE(pp.softLimit, pp.hardLimit);
    EXPECT_EQ(exec(LISTOP_NormalVertexFastPrimPacked, run), 4 + 24 * kN);
    const std::vector<uint32_t> sizes = packetSizes(from);
    EXPECT_EQ(std::count(sizes.begin(), sizes.end(), 8u), spare ? 3 : kN) << "spare " << spare;
    glEnd();
    exec(LISTOP_EndList, {});
    glFinish();
    drawnBy[spare] = BoardTestPrimitives();
  }
  expectSame(drawnBy[1], drawnBy[0], "run and vertex by vertex");
}

// Core functions chosen for a section whose box is inside the window are
// chosen again when the section ends: what follows is clipped.
TEST_F(FastRecords, TrivialAcceptEndsWithTheSection) {
  perspective();
  const auto outside = [] {
    glBegin(GL_TRIANGLES);
    glVertex3f(-0.5f, -0.5f, 0), glVertex3f(3, -0.5f, 0), glVertex3f(-0.5f, 0.5f, 0);
    glEnd();
  };
  const std::vector<BoardPrimitive> clipped = drawn(outside);
  glNewList(1, GL_COMPILE);
  vertices(GL_TRIANGLES, 0, 9);
  glEndList();
  drawn([] {
    glBegin(GL_POINTS), glVertex3f(0, 0, 0), glEnd();
    glCallList(1);
  });
  // The section's box was accepted with the list's Begin.
  EXPECT_EQ(gc->urp.procs.vertexProc, urpfntsPersp3NoCullOutputTrivialIn);
  expectSame(drawn(outside), clipped, "after the section");
  // Accepted also when the mode stays.
  drawn([] { glCallList(1); });
  EXPECT_EQ(gc->urp.procs.vertexProc, urpfntsPersp3NoCullOutputTrivialIn);
}

// A lit coloured strip of 240 vertices inside the window: 52 bytes a vertex,
// over three list blocks.
constexpr int kLongStrip = 240;
void longStrip() {
  glBegin(GL_TRIANGLE_STRIP);
  for (int i = 0; i < kLongStrip; ++i) {
    const float f = static_cast<float>(i), a = 0.7f * f;
    glColor4f(0.1f * static_cast<float>(i % 10), 0.5f, 1 - f / kLongStrip, 0.75f);
    glNormal3f(std::sin(a), 0.3f, std::cos(a));
    glVertex3f(-0.75f + 1.5f * f / kLongStrip, (i & 1) ? 0.4f : -0.4f, -0.1f * static_cast<float>(i % 3));
  }
  glEnd();
}

// A lit coloured strip longer than a list block is one Prim record after its
// first vertices (which give each vertex record its attributes), and calls of
// its list, with the state changed between them as a program changes it,
// draw what its vertices draw given one by one in the same sequence.
TEST_F(FastRecords, AStripOverSeveralBlocksIsOneRecordWhateverChangesBetweenCalls) {
  glNewList(1, GL_COMPILE);
  longStrip();
  glEndList();
  std::vector<uint32_t> prims;
  const ListObject* l = find(1);
  for (const ListBlock* b = l->firstBlock; b; b = b->next)
    for (const uint8_t* p = b->data(); p < b->data() + b->used; p += 4 + __glListSizeTable[dl::getWord(p)](p + 4))
      if (dl::getWord(p) == LISTOP_NormalColorVertexFastPrim) prims.push_back(dl::getWord(p + 16));
  EXPECT_EQ(prims, std::vector<uint32_t>{kLongStrip - 3});
  const float red[4] = {0.9f, 0.1f, 0.1f, 1}, dim[4] = {0.2f, 0.2f, 0.2f, 1};
  struct Change {
    const char* name;
    std::function<void()> between;
  };
  const Change kChanges[] = {
      {"nothing", [] {}},
      {"the material", [&] { glMaterialfv(GL_FRONT, GL_DIFFUSE, red), glMaterialfv(GL_FRONT, GL_SPECULAR, dim); }},
      {"colour material on", [] { glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE), glEnable(GL_COLOR_MATERIAL); }},
      {"the colour material mode", [] { glColorMaterial(GL_FRONT, GL_DIFFUSE); }},
      {"a projection that puts vertices outside the window",
       [] { glMatrixMode(GL_PROJECTION), glTranslatef(3.0f, 0, 0), glMatrixMode(GL_MODELVIEW); }},
      {"the projection back", [] { perspective(); }},
      {"the light off", [] { glDisable(GL_LIGHTING); }},
  };
  // Each change starts from what the one before left, in both runs.
  const float ambient[4] = {0.2f, 0.2f, 0.2f, 1};
  for (bool fromList : {false, true}) {
    glDisable(GL_COLOR_MATERIAL);
    glMaterialfv(GL_FRONT, GL_AMBIENT, ambient);
    perspective();
    light();
    std::vector<std::vector<BoardPrimitive>> drawnAfter;
    for (const Change& c : kChanges) {
      c.between();
      drawnAfter.push_back(drawn([&] { fromList ? glCallList(1) : longStrip(); }));
    }
    static std::vector<std::vector<BoardPrimitive>> immediate;
    if (!fromList) immediate = drawnAfter;
    else
      for (size_t i = 0; i < drawnAfter.size(); ++i)
        expectSame(drawnAfter[i], immediate[i], (std::string("after ") + kChanges[i].name).c_str());
  }
  glDisable(GL_LIGHTING), glDisable(GL_COLOR_MATERIAL);
  glDeleteLists(1, 1);
  EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
}

// Blocks that cannot be joined for want of memory stay as compiled, with no
// error: the list draws what its vertices draw, run by run.
TEST_F(FastRecords, AStripWhoseBlocksCannotBeJoinedStaysAsCompiled) {
  perspective();
  light();
  const std::vector<BoardPrimitive> immediate = drawn(longStrip);
  // The list made once first (the optimizer's scratch, the name reserved),
  // then again counting what its glEndList allocates, the join last; then
  // with that allocation failing.
  glNewList(1, GL_COMPILE), longStrip(), glEndList();
  for (bool fail : {false, true}) {
    glNewList(1, GL_COMPILE);
    longStrip();
    const unsigned before = NtTestAllocationCount();
    static unsigned atEnd;
    if (fail) NtTestFailAllocation(atEnd);
    glEndList();
    NtTestFailAllocation(0);
    if (!fail) atEnd = NtTestAllocationCount() - before;
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR)) << fail;
    int blocks = 0;
    for (const ListBlock* b = find(1)->firstBlock; b; b = b->next) ++blocks;
    EXPECT_EQ(blocks, fail ? 4 : 1);
    expectSame(drawn([] { glCallList(1); }), immediate, fail ? "blocks left" : "blocks joined");
  }
  glDeleteLists(1, 1);
  glDisable(GL_LIGHTING);
}

// The Prim records whose loop does the work of the unlit inline-output core
// stages or of the one-light fast path itself (without texture coordinates;
// with them, textured, the textured lit run) leave everything as the stage's
// function called for every vertex (loop_runs.h), in every set-up they serve
// (a row: context, projection, lighting), for each set of groups, all inside
// the window or a vertex outside it halfway, the buffer's soft limit reached
// after three packets; in strips, fans (the first vertex's record used by
// none after it), triangles and lines.
class PrimLoops : public FastRecords, public testing::WithParamInterface<std::tuple<loopruns::SetUp, int>> {};
TEST_P(PrimLoops, EqualTheStageCalledPerVertex) {
  const loopruns::SetUp& s = std::get<0>(GetParam());
  GlContext* const first = gc;
  if (s.second) {
    gc = create();
    ASSERT_NE(gc, nullptr);
    ASSERT_NE(DrvSetContext(hdc, reinterpret_cast<HGLRC>(gc), nullptr), nullptr);
  }
  struct Set {
    unsigned attrs;
    uint32_t op;
    bool mipmaps = false;  // textured: a mipmapped texture, whose level of detail the run takes per primitive
  };
  const Set kSets[] = {{0, LISTOP_VertexFastPrim},
                       {N, LISTOP_NormalVertexFastPrim},
                       {C, LISTOP_ColorVertexFastPrim},
                       {N | C, LISTOP_NormalColorVertexFastPrim},
                       {N | T, LISTOP_NormalTexCoordVertexFastPrim},
                       {N | C | T, LISTOP_NormalColorTexCoordVertexFastPrim},
                       {N | T, LISTOP_NormalTexCoordVertexFastPrim, true}};
  constexpr int kVertices = 9;
  // Each vertex: the normal and a word, the colour and a word, s, t and a
  // word (some outside the board's range, 128 either side of 0), x, y, z, a
  // word; the vertex count in the word after the first group.
  const auto payload = [&](unsigned attrs, bool outside) {
    std::vector<uint32_t> w;
    const auto put = [&](float f) { w.push_back(std::bit_cast<uint32_t>(f)); };
    for (int i = 0; i < kVertices; ++i) {
      const float f = static_cast<float>(i);
      if (attrs & N) put(std::sin(f)), put(0.3f), put(std::cos(f)), w.push_back(0);
      if (attrs & C) put(0.1f * f), put(0.5f), put(1 - 0.05f * f), put(0.75f), w.push_back(0);
      if (attrs & T) put(i == 3 ? 140.25f : 0.3f * f - 1), put(i == 6 ? -200.5f : 2 - 0.2f * f), w.push_back(0);
      put(outside && i == 4 ? 1.5f : -0.75f + 0.1f * f), put((i & 1) ? 0.4f : -0.4f), put(-0.1f * static_cast<float>(i % 3));
      w.push_back(0);
    }
    w[(attrs & N) ? 3 : (attrs & C) ? 4 : 3] = kVertices;
    return w;
  };
  const Set& set = kSets[std::get<1>(GetParam())];
  const bool textured = set.attrs & T;
  if (textured && s.projection == loopruns::PERSP_TRIVIAL) GTEST_SKIP() << "the trivially-inside forms are untextured";
  const UrpVertexFn forced = loopruns::apply(gc, gc->dispatch.GlCurrentTable, s);
  const bool lit = s.lighting != loopruns::UNLIT;
  // Textured: modulated, linear filters; the core function stays installed.
  const GLubyte texels[4 * 4 * 3] = {10, 200, 30, 250, 40, 90};
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, set.mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  for (int level = 0; level < 3; ++level)
    glTexImage2D(GL_TEXTURE_2D, level, GL_RGB, 4 >> level, 4 >> level, 0, GL_RGB, GL_UNSIGNED_BYTE, texels);
  textured ? glEnable(GL_TEXTURE_2D) : glDisable(GL_TEXTURE_2D);
  const bool texturedRun = textured && lit && !loopruns::pointLight(s.lighting) && s.lighting != loopruns::LIT_FLAT;
  const UrpVertexFn want =
      textured ? loopruns::expectedTexturedStage(gc, s, texturedRun) : loopruns::expectedStage(gc, s, forced);
  for (bool outside : {false, true})
      for (bool nearLimit : {false, true})
        for (GLenum mode : {GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN, GL_TRIANGLES, GL_LINES}) {
          if (s.projection == loopruns::PERSP_TRIVIAL && outside) continue;  // trivially inside: every vertex is
          // (lit under glOrtho, a draw after one whose vertex outside the
          // window the general path took lights differently from the same
          // draw made again, with or without these loops: left out here)
          if (s.projection == loopruns::ORTHO && lit && outside) continue;
          SCOPED_TRACE(testing::Message() << "outside " << outside << " near the limit " << nearLimit << " mode " << mode);
          const std::vector<uint32_t> records = payload(set.attrs, outside);
          const auto run = [&](bool perVertex) {
            loopruns::beforeDraw(gc, s);
            return loopruns::draw(
                gc, perVertex, forced, nearLimit, [&] { glBegin(mode); }, [&] { exec(set.op, records); },
                [&] { glEnd(), glFinish(); });
          };
          // (the row's first draw once before: right after the set-up's
          // glMaterial calls, the first vertex of a list's colours is lit
          // from the material as it was, whichever loop draws it, and the
          // same draw made again from the material given)
          if (!outside && !nearLimit && mode == GL_TRIANGLE_STRIP) run(true);
          const loopruns::Run called = run(true), looped = run(false);
          EXPECT_EQ(looped.installed, want);
          EXPECT_EQ(looped.litTextured, texturedRun);
          loopruns::expectSame(looped, called);
        }
  EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
  if (s.second) {
    ASSERT_NE(DrvSetContext(hdc, reinterpret_cast<HGLRC>(first), nullptr), nullptr);
    DrvDeleteContext(reinterpret_cast<HGLRC>(gc));
    gc = first;
  }
}
std::string rowName(const testing::TestParamInfo<PrimLoops::ParamType>& info) {
  static const char* const kGroups[] = {"Position",  "Normal",          "Colour",         "NormalColour",
                                       "NormalTex", "NormalColourTex", "NormalTexMipmap"};
  const testing::TestParamInfo<loopruns::SetUp> setUp(std::get<0>(info.param), info.index);
  return loopruns::nameOf(setUp) + kGroups[std::get<1>(info.param)];
}
INSTANTIATE_TEST_SUITE_P(EverySetUp, PrimLoops,
                         testing::Combine(testing::ValuesIn(loopruns::setUps()), testing::Range(0, 7)), rowName);

// In colour-index mode a Fast record's colour is ignored as glColor is: the
// vertices keep the current index.
class IndexFastRecords : public FastRecords {
  int format() override { return kFormatIndex; }
};
TEST_F(IndexFastRecords, KeepTheCurrentIndex) {
  ASSERT_TRUE(gc->urp.flags.pf & URP_PF_INDEX_MODE);
  const auto draw = [] {
    glIndexi(9);
    vertices(GL_TRIANGLES, C, 9);
  };
  const std::vector<BoardPrimitive> immediate = drawn(draw);
  glNewList(1, GL_COMPILE);
  draw();
  glEndList();
  ASSERT_TRUE(holds(gc, 1, LISTOP_ColorVertexFastPrim));
  expectSame(drawn([] { glCallList(1); }), immediate, "index mode");
}
}  // namespace
