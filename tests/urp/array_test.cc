// Client vertex arrays: the setters' errors and steps, the engine choice, the
// decoded stream of glDrawArrays and glDrawElements against the same vertices
// given one by one, the interleaved formats, and the snapshots lists keep.
#include <algorithm>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>
#include "context_fixture.h"
#include "nt_test.h"
#include "oglnt/urp/urparray.h"
#include "oglnt/urp/urpcore.h"
#include "oglnt/urp/urpdma.h"
#include "oglnt/urp/urplight.h"

namespace {
class Arrays : public CurrentContext {};

// A strip of eight vertices with colour and normal, in floats and in other types.
constexpr int kN = 8;
struct Vtx {
  float x, y, z;
};
const Vtx kPos[kN] = {{-0.9f, -0.5f, 0.1f}, {-0.8f, 0.5f, 0.2f}, {-0.4f, -0.4f, 0.3f}, {-0.2f, 0.6f, 0.4f},
                      {0.1f, -0.5f, 0.5f},  {0.3f, 0.4f, 0.6f},  {0.6f, -0.3f, 0.7f},  {0.9f, 0.5f, 0.8f}};
const float kColor[kN][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 0.5f},
                             {1, 0, 1, 1}, {0, 1, 1, 1}, {0.5f, 0.5f, 0.5f, 1}, {0.25f, 0.75f, 0, 1}};
const GLubyte kColorUb[kN][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 128},
                                 {255, 0, 255, 255}, {0, 255, 255, 255}, {128, 128, 128, 255}, {64, 192, 0, 255}};

TEST_F(Arrays, SetterErrorsAndSteps) {
  auto& a = gc->urp.arrays;
  int data[16] = {};
  __QL_EdgeFlagPointerTS(gc, 0, data);
  EXPECT_EQ(a.live.edge.step, 1);
  __QL_NormalPointerTS(gc, GL_SHORT, 0, data);
  EXPECT_EQ(a.live.normal.step, 6);
  __QL_ColorPointerTS(gc, 3, GL_FLOAT, 0, data);
  EXPECT_EQ(a.live.color.step, 12);
  __QL_VertexPointerTS(gc, 2, GL_DOUBLE, 40, data);
  EXPECT_EQ(a.live.vertex.step, 40);
  EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
  const UrpArrayState before = a;
  struct Bad {
    std::function<void()> call;
    GLenum error;
  } bad[] = {
      {[&] { __QL_IndexPointerTS(gc, GL_UNSIGNED_INT, 0, data); }, GL_INVALID_ENUM},
      {[&] { __QL_VertexPointerTS(gc, 1, GL_FLOAT, 0, data); }, GL_INVALID_VALUE},
      {[&] { __QL_VertexPointerTS(gc, 3, GL_FLOAT, -4, data); }, GL_INVALID_VALUE},
      {[&] { __QL_VertexPointerTS(gc, 3, GL_UNSIGNED_BYTE, 0, data); }, GL_INVALID_ENUM},
      {[&] { __QL_ColorPointerTS(gc, 2, GL_FLOAT, 0, data); }, GL_INVALID_VALUE},
      {[&] { __QL_TexCoordPointerTS(gc, 5, GL_FLOAT, 0, data); }, GL_INVALID_VALUE},
      {[&] { __QL_NormalPointerTS(gc, GL_UNSIGNED_SHORT, 0, data); }, GL_INVALID_ENUM},
      {[&] { __QL_EnableClientStateTS(gc, GL_VERTEX_ARRAY - 1); }, GL_INVALID_ENUM},
      {[&] { __QL_InterleavedArraysTS(gc, GL_V2F - 1, 0, data); }, GL_INVALID_ENUM},
      {[&] { __QL_DrawArraysTS(gc, GL_POINTS, 0, -1); }, GL_INVALID_VALUE},
      {[&] { __QL_DrawArraysTS(gc, 10, 0, 1); }, GL_INVALID_ENUM},
      {[&] { __QL_DrawElementsTS(gc, GL_POINTS, 1, GL_SHORT, data); }, GL_INVALID_ENUM},
  };
  for (const Bad& b : bad) {
    b.call();
    EXPECT_EQ(error(), b.error);
    EXPECT_EQ(std::memcmp(&a, &before, sizeof a), 0);
  }
  EXPECT_EQ(stream(), "");  // no Begin or End reached the board
  // Inside Begin the drawing commands are errors too.
  gl()->Begin(gc, GL_POINTS);
  __QL_DrawArraysTS(gc, GL_POINTS, 0, 1);
  gl()->End(gc);
  EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
}

TEST_F(Arrays, DrawArraysAndElementsEqualImmediateMode) {
  auto t = gl();
  auto immediate = [&](const std::vector<int>& order, GLenum mode, bool withColor) {
    t->Begin(gc, mode);
    for (int i : order) {
      if (withColor) t->Color4fv(gc, kColor[i]);
      t->Vertex3fv(gc, &kPos[i].x);
    }
    t->End(gc);
    return stream();
  };
  const std::vector<int> all = {0, 1, 2, 3, 4, 5, 6, 7};
  for (GLenum mode : {GL_POINTS, GL_LINES, GL_LINE_STRIP, GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_QUADS, GL_POLYGON}) {
    SCOPED_TRACE(mode);
    // Float colour and vertex: the optimised engine.
    __QL_VertexPointerTS(gc, 3, GL_FLOAT, 0, kPos);
    __QL_ColorPointerTS(gc, 4, GL_FLOAT, 0, kColor);
    __QL_EnableClientStateTS(gc, GL_VERTEX_ARRAY);
    __QL_EnableClientStateTS(gc, GL_COLOR_ARRAY);
    EXPECT_EQ(gc->urp.arrays.engine & URP_ARR_NOT_OPTIMIZABLE, 0u);
    const std::string want = immediate(all, mode, true);
    ASSERT_NE(want, "");
    t->DrawArrays(gc, mode, 0, kN);
    EXPECT_EQ(stream(), want) << "optimised";
    // Unsigned-byte colours: the generic engine, the same stream.
    __QL_ColorPointerTS(gc, 4, GL_UNSIGNED_BYTE, 0, kColorUb);
    EXPECT_NE(gc->urp.arrays.engine & URP_ARR_NOT_OPTIMIZABLE, 0u);
    std::string ub;
    {
      t->Begin(gc, mode);
      for (int i = 0; i < kN; ++i) t->Color4ubv(gc, kColorUb[i]), t->Vertex3fv(gc, &kPos[i].x);
      t->End(gc);
      ub = stream();
    }
    t->DrawArrays(gc, mode, 0, kN);
    EXPECT_EQ(stream(), ub) << "generic";
    // Indices, in every index type.
    const GLubyte i8[] = {2, 0, 1, 7, 5, 6, 3, 4};
    const GLushort i16[] = {2, 0, 1, 7, 5, 6, 3, 4};
    const GLuint i32[] = {2, 0, 1, 7, 5, 6, 3, 4};
    __QL_ColorPointerTS(gc, 4, GL_FLOAT, 0, kColor);
    const std::string indexed = immediate({2, 0, 1, 7, 5, 6, 3, 4}, mode, true);
    t->DrawElements(gc, mode, kN, GL_UNSIGNED_BYTE, i8);
    EXPECT_EQ(stream(), indexed);
    t->DrawElements(gc, mode, kN, GL_UNSIGNED_SHORT, i16);
    EXPECT_EQ(stream(), indexed);
    t->DrawElements(gc, mode, kN, GL_UNSIGNED_INT, i32);
    EXPECT_EQ(stream(), indexed);
    __QL_DisableClientStateTS(gc, GL_COLOR_ARRAY);
  }
  EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
}

// Every byte value in every lane of an unsigned-byte colour array becomes the
// colour glColor4ubv gives, with float and with short vertices and normals.
TEST_F(Arrays, EveryUnsignedByteColourConvertsAsTheColourCommand) {
  auto t = gl();
  std::vector<GLubyte> colours;
  std::vector<float> positions, normals;
  std::vector<GLshort> shortPositions, shortNormals;
  for (int b = 0; b < 256; ++b) {
    colours.insert(colours.end(), {GLubyte(b), GLubyte(255 - b), GLubyte(b * 7), GLubyte(b ^ 0x5A)});
    const float x = -0.9f + 1.8f * b / 256;
    positions.insert(positions.end(), {x, 0.25f, 0});
    normals.insert(normals.end(), {0, 0, 1});
    shortPositions.insert(shortPositions.end(), {GLshort(b % 2), 0, 0});
    shortNormals.insert(shortNormals.end(), {0, 0, 32767});
  }
  for (bool floats : {true, false}) {
    SCOPED_TRACE(floats ? "float vertices and normals" : "short vertices and normals");
    t->Begin(gc, GL_POINTS);
    for (int b = 0; b < 256; ++b) {
      t->Color4ubv(gc, &colours[4 * b]);
      if (floats) t->Vertex3fv(gc, &positions[3 * b]);
      else t->Vertex3sv(gc, &shortPositions[3 * b]);
    }
    t->End(gc);
    const std::string want = stream();
    ASSERT_NE(want, "");
    __QL_ColorPointerTS(gc, 4, GL_UNSIGNED_BYTE, 0, colours.data());
    if (floats) {
      __QL_VertexPointerTS(gc, 3, GL_FLOAT, 0, positions.data());
      __QL_NormalPointerTS(gc, GL_FLOAT, 0, normals.data());
    } else {
      __QL_VertexPointerTS(gc, 3, GL_SHORT, 0, shortPositions.data());
      __QL_NormalPointerTS(gc, GL_SHORT, 0, shortNormals.data());
    }
    for (GLenum array : {GL_VERTEX_ARRAY, GL_COLOR_ARRAY, GL_NORMAL_ARRAY}) __QL_EnableClientStateTS(gc, array);
    t->DrawArrays(gc, GL_POINTS, 0, 256);
    EXPECT_EQ(stream(), want);
    for (GLenum array : {GL_VERTEX_ARRAY, GL_COLOR_ARRAY, GL_NORMAL_ARRAY}) __QL_DisableClientStateTS(gc, array);
  }
  EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(Arrays, ArrayElementConversionsAndNoVertexArray) {
  const GLubyte c[2][3] = {{255, 0, 128}, {0, 0, 0}};
  const GLbyte n[2][3] = {{127, 0, -128}, {0, 0, 0}};
  const float tc[2] = {0.5f, 9};
  __QL_ColorPointerTS(gc, 3, GL_UNSIGNED_BYTE, 0, c);
  __QL_NormalPointerTS(gc, GL_BYTE, 0, n);
  __QL_TexCoordPointerTS(gc, 1, GL_FLOAT, 0, tc);
  __QL_VertexPointerTS(gc, 3, GL_FLOAT, 0, kPos);
  for (GLenum a : {GL_COLOR_ARRAY, GL_NORMAL_ARRAY, GL_TEXTURE_COORD_ARRAY, GL_VERTEX_ARRAY})
    __QL_EnableClientStateTS(gc, a);
  __QL_ArrayElementTS(gc, 0);  // outside Begin: the current vertex takes the attributes, no vertex goes out
  const UrpVertex* v = gc->urp.currentVertex;
  EXPECT_EQ(v->color[1], 256.0f);
  EXPECT_EQ(v->color[0], 256.0f);
  EXPECT_EQ(v->normal[0], 1.0f);
  EXPECT_EQ(v->normal[2], -1.0f);
  EXPECT_EQ(v->tex[0], 0.5f);
  EXPECT_EQ(v->tex[1], 0.0f);
  EXPECT_EQ(v->tex[3], 1.0f);
  EXPECT_EQ(stream(), "");
  // With the vertex array off, glDrawArrays runs Begin and End and sends no vertex.
  __QL_DisableClientStateTS(gc, GL_VERTEX_ARRAY);
  gl()->DrawArrays(gc, GL_TRIANGLES, 0, 2);
  EXPECT_EQ(stream(), "");
  GLboolean on = GL_TRUE;
  gl()->GetBooleanv(gc, GL_VERTEX_ARRAY, &on);
  EXPECT_EQ(on, GL_FALSE);
  gl()->GetBooleanv(gc, GL_COLOR_ARRAY, &on);
  EXPECT_EQ(on, GL_TRUE);
  GLint size = 0;
  gl()->GetIntegerv(gc, GL_COLOR_ARRAY_SIZE, &size);
  EXPECT_EQ(size, 3);
}

TEST_F(Arrays, InterleavedFormats) {
  float data[64] = {};
  const GLenum formats[] = {GL_V2F,        GL_V3F,         GL_C4UB_V2F,     GL_C4UB_V3F,     GL_C3F_V3F,
                            GL_N3F_V3F,    GL_C4F_N3F_V3F, GL_T2F_V3F,      GL_T4F_V4F,      GL_T2F_C4UB_V3F,
                            GL_T2F_C3F_V3F, GL_T2F_N3F_V3F, GL_T2F_C4F_N3F_V3F, GL_T4F_C4F_N3F_V4F};
  const int strides[] = {8, 12, 12, 16, 24, 24, 40, 20, 32, 24, 32, 32, 48, 60};
  const uint32_t enables[] = {0x20, 0x20, 0x24, 0x24, 0x24, 0x30, 0x34, 0x22, 0x22, 0x26, 0x26, 0x32, 0x36, 0x36};
  auto& a = gc->urp.arrays;
  __QL_EnableClientStateTS(gc, GL_EDGE_FLAG_ARRAY);
  for (int k = 0; k < 14; ++k) {
    SCOPED_TRACE(formats[k]);
    __QL_InterleavedArraysTS(gc, formats[k], 0, data);
    EXPECT_EQ(a.enables, enables[k]);
    EXPECT_EQ(a.live.vertex.step, strides[k]);
    EXPECT_EQ(a.lanes & URP_ATTR_EDGE, 0u);
  }
  __QL_InterleavedArraysTS(gc, GL_T2F_C4UB_V3F, 0, data);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(data);
  EXPECT_EQ(a.live.color.pointer, p + 8);
  EXPECT_EQ(a.live.color.type, static_cast<GLenum>(GL_UNSIGNED_BYTE));
  EXPECT_EQ(a.live.vertex.pointer, p + 12);
  EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
}

// A snapshot replays the converted elements and gives the application's
// arrays back byte for byte; each allocation failing in turn leaves nothing.
TEST_F(Arrays, SnapshotsRoundTrip) {
  auto t = gl();
  __QL_VertexPointerTS(gc, 3, GL_FLOAT, 0, kPos);
  __QL_ColorPointerTS(gc, 4, GL_UNSIGNED_BYTE, 0, kColorUb);
  __QL_EnableClientStateTS(gc, GL_VERTEX_ARRAY);
  __QL_EnableClientStateTS(gc, GL_COLOR_ARRAY);
  const uint32_t elements[] = {0, 1, 1, 2};
  t->DrawElements(gc, GL_LINES, 4, GL_UNSIGNED_INT, elements);
  const std::string want = stream();
  ASSERT_NE(want, "");
  const UrpArrayState before = gc->urp.arrays;
  UrpArraySnapshot* s = __QL_AllocVertexArraysTS(gc, 0, 4, GL_LINES, elements);
  ASSERT_NE(s, nullptr);
  uint32_t mode;
  int32_t count;
  __QL_SetupVertexArraysTS(gc, s, &mode, &count);
  EXPECT_EQ(gc->urp.arrays.engine & URP_ARR_NOT_OPTIMIZABLE, 0u);  // all floats now
  __QL_DrawArraysTS(gc, mode, 0, count);
  __QL_UnSetupVertexArraysTS(gc);
  EXPECT_EQ(stream(), want);
  EXPECT_EQ(std::memcmp(&gc->urp.arrays.live, &before.live, sizeof before.live), 0);
  EXPECT_EQ(gc->urp.arrays.enables, before.enables);
  EXPECT_EQ(gc->urp.arrays.engine, before.engine);
  EXPECT_EQ(gc->urp.arrays.lanes, before.lanes);
  __QL_FreeVertexArraysTS(gc, s);
  const unsigned live = NtTestLiveBlocks();
  for (unsigned failing = 1; failing <= 3; ++failing) {
    NtTestFailAllocation(failing);
    UrpArraySnapshot* f = __QL_AllocVertexArraysTS(gc, 0, 4, GL_LINES, elements);
    NtTestFailAllocation(0);
    if (failing <= 3) { EXPECT_EQ(f, nullptr) << failing; }
    __QL_FreeVertexArraysTS(gc, f);
    EXPECT_EQ(NtTestLiveBlocks(), live) << failing;
  }
  gc->glError = 0;
}

// Each of the twelve all-float combinations the optimised engine serves (no,
// three or four colour components; texture coordinates; normals) sends what
// the generic engine sends for the same arrays, under lighting when there are
// normals and texturing when there are coordinates; texture u, v compared too;
// on consecutive elements and through index lists of every type.
TEST_F(Arrays, TheOptimisedEngineEqualsTheGenericOneInEveryCombination) {
  auto t = gl();
  const GLubyte texels[4 * 4 * 4] = {};
  t->TexParameteri(gc, GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  t->TexImage2D(gc, GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  t->Enable(gc, GL_LIGHT0);
  float normals[kN][3], tex[kN][2];
  for (int i = 0; i < kN; ++i) {
    normals[i][0] = 0.1f * i, normals[i][1] = 0.5f, normals[i][2] = 1 - 0.1f * i;
    tex[i][0] = 0.125f * i, tex[i][1] = 1 - 0.25f * i;
  }
  const auto words = [&] {
    urpftsFlushPingPongBuffers(gc);
    std::vector<float> w;
    for (const BoardPrimitive& p : BoardTestPrimitives())
      for (int k = 0; k < p.count; ++k) {
        const BoardVertex& v = p.v[k];
        w.insert(w.end(), {v.x, v.y, v.z, v.a, v.r, v.g, v.b, v.u, v.v});
      }
    BoardTestReset();
    return w;
  };
  // Consecutive elements, and index lists of each type that revisit and skip elements.
  static const GLubyte kUbyte[] = {3, 0, 1, 1, 4, 2, 5};
  static const GLushort kUshort[] = {5, 4, 3, 0, 0, 2, 1};
  static const GLuint kUint[] = {1, 5, 2, 4, 3, 3, 0};
  struct Elements {
    GLenum type;
    const void* indices;
    int count;
  };
  const Elements kElements[] = {
      {0, nullptr, kN}, {GL_UNSIGNED_BYTE, kUbyte, 7}, {GL_UNSIGNED_SHORT, kUshort, 7}, {GL_UNSIGNED_INT, kUint, 7}};
  for (int colour : {0, 3, 4})
    for (bool withTex : {false, true})
      for (bool withNormal : {false, true}) {
        SCOPED_TRACE(testing::Message() << "colour " << colour << " texture " << withTex << " normal " << withNormal);
        __QL_VertexPointerTS(gc, 3, GL_FLOAT, 0, kPos);
        __QL_EnableClientStateTS(gc, GL_VERTEX_ARRAY);
        __QL_ColorPointerTS(gc, colour ? colour : 4, GL_FLOAT, colour == 3 ? 16 : 0, kColor);
        __QL_TexCoordPointerTS(gc, 2, GL_FLOAT, 0, tex);
        __QL_NormalPointerTS(gc, GL_FLOAT, 0, normals);
        const std::pair<GLenum, bool> arrays[] = {
            {GL_COLOR_ARRAY, colour != 0}, {GL_TEXTURE_COORD_ARRAY, withTex}, {GL_NORMAL_ARRAY, withNormal}};
        for (auto [array, on] : arrays) on ? __QL_EnableClientStateTS(gc, array) : __QL_DisableClientStateTS(gc, array);
        withNormal ? t->Enable(gc, GL_LIGHTING) : t->Disable(gc, GL_LIGHTING);
        withTex ? t->Enable(gc, GL_TEXTURE_2D) : t->Disable(gc, GL_TEXTURE_2D);
        ASSERT_EQ(gc->urp.arrays.engine & URP_ARR_NOT_OPTIMIZABLE, 0u);
        for (GLenum mode : {GL_TRIANGLE_STRIP, GL_LINES})
          for (const Elements& e : kElements) {
            t->Begin(gc, mode);
            urpftsProcessArrayElements(gc, 0, e.count, e.type, e.indices != nullptr, e.indices);
            t->End(gc);
            const std::vector<float> generic = words();
            ASSERT_FALSE(generic.empty());
            t->Begin(gc, mode);
            urpftsProcessArrayElementsOptimized(gc, 0, e.count, e.type, e.indices != nullptr, e.indices);
            t->End(gc);
            EXPECT_EQ(words(), generic) << mode << " index type " << e.type;
          }
      }
  EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
}
}  // namespace

namespace {
// The installed stage function called through a function of another address,
// so that the optimised engine calls it for every element instead of taking
// its work into its own loop.
UrpVertexFn gStage;
void throughCall(GlContext* gc, const float* v) { gStage(gc, v); }

// The optimised engine's loops that do the work of the unlit inline-output
// core stages or of the one-light fast path themselves leave everything as the
// stage's function called for every element: the board words, the attribute
// masks, the four vertex records and the packet pointers. Every combination
// they serve (no, three or four colour components; normals; and the generic
// engine's lit run, four colour bytes), orthographic,
// perspective, lit with and without colour material (each perspective form
// also trivially inside), consecutive and indexed elements, all inside the
// window, a vertex outside it halfway, the buffer's soft limit reached after
// three packets.
TEST_F(Arrays, TheEngineLoopsWithTheCoreStageInsideEqualTheStageCalledPerElement) {
  // On the static context (the urpfnts stages and the lit path) and on a
  // second one (the urpfts stages).
  const auto check = [&] {
    auto t = gl();
    float normals[kN][3];
    Vtx outside[kN];
    for (int i = 0; i < kN; ++i) {
      normals[i][0] = 0.1f * i, normals[i][1] = 0.5f, normals[i][2] = 1 - 0.1f * i;
      outside[i] = kPos[i];
    }
    outside[4].x = 1.5f;
    static const GLubyte kUbyte[] = {3, 0, 1, 1, 4, 2, 5, 6, 7};
    static const GLushort kUshort[] = {5, 4, 3, 0, 0, 2, 1, 7, 6};
    static const GLuint kUint[] = {1, 5, 2, 4, 3, 3, 0, 6, 7};
    struct Elements {
      GLenum type;
      const void* indices;
      int count;
    };
    const Elements kElements[] = {
        {0, nullptr, kN}, {GL_UNSIGNED_BYTE, kUbyte, 9}, {GL_UNSIGNED_SHORT, kUshort, 9}, {GL_UNSIGNED_INT, kUint, 9}};
    struct Run {
      std::vector<float> words;
      UrpAttrMasks masks;
      UrpVertex v[4];
      float base[4], premulDiffuse[3];  // what the lighting keeps of the last colour
      ptrdiff_t writePos, lastPacketEnd, prevPacketEnd, softLimit;
      uint32_t changed;
      UrpVertexFn after;
    };
    bool generic = false;  // the generic engine (the colours in bytes), or the optimised one
    const auto draw = [&](bool perElement, UrpVertexFn forced, bool nearLimit, GLenum mode, const Elements& e) {
      Run r;
      t->Begin(gc, mode);
      UrpState& u = gc->urp;
      if (forced) u.procs.vertexProc = forced;
      gStage = u.procs.vertexProc;
      if (perElement) u.procs.vertexProc = throughCall;
      if (nearLimit) u.pp.softLimit = u.pp.writePos + 3 * u.pp.stride;
      (generic ? urpftsProcessArrayElements : urpftsProcessArrayElementsOptimized)(gc, 0, e.count, e.type,
                                                                                   e.indices != nullptr, e.indices);
      r.after = u.procs.vertexProc == throughCall ? gStage : u.procs.vertexProc;
      r.masks = u.masks;
      std::memcpy(r.v, u.v, sizeof r.v);
      r.writePos = u.pp.writePos - u.pp.bufferStart, r.lastPacketEnd = u.pp.lastPacketEnd - u.pp.bufferStart;
      r.prevPacketEnd = u.pp.prevPacketEnd - u.pp.bufferStart, r.softLimit = u.pp.softLimit - u.pp.bufferStart;
      r.changed = u.UrpChangedMask;
      std::memcpy(r.base, &u.lightPipe.diffuseAlpha, sizeof r.base);
      std::memcpy(r.premulDiffuse, u.lights[u.lightPipe.firstLight & 7].premulDiffuse, sizeof r.premulDiffuse);
      t->End(gc);
      urpftsFlushPingPongBuffers(gc);
      for (const BoardPrimitive& p : BoardTestPrimitives())
        for (int k = 0; k < p.count; ++k) {
          const BoardVertex& v = p.v[k];
          r.words.insert(r.words.end(), {v.x, v.y, v.z, v.a, v.r, v.g, v.b});
        }
      BoardTestReset();
      return r;
    };
    std::vector<UrpVertexFn> stages;
    const float direction[4] = {0.3f, 0.4f, 1, 0}, specular[4] = {0.6f, 0.6f, 0.6f, 1};
    t->Lightfv(gc, GL_LIGHT0, GL_POSITION, direction);
    t->Materialfv(gc, GL_FRONT_AND_BACK, GL_SPECULAR, specular);
    t->Materialf(gc, GL_FRONT_AND_BACK, GL_SHININESS, 16);
    t->Enable(gc, GL_LIGHT0);
    // Unlit: orthographic, perspective, trivially inside; lit by one directional
    // light (the one-light fast path), with and without colour material, with
    // the window test and trivially inside (on the static context).
    for (int projection = 0; projection < 7; ++projection) {
      const bool persp = projection > 0, lit = projection >= 3;
      const bool trivial = projection == 2 || projection >= 5, material = projection == 4 || projection == 6;
      if ((trivial || lit) && gc != &QLgc) continue;  // those forms work on the static context alone
      t->MatrixMode(gc, GL_PROJECTION);
      t->LoadIdentity(gc);
      if (persp) t->Frustum(gc, -1, 1, -1, 1, 1, 10);
      t->MatrixMode(gc, GL_MODELVIEW);
      t->LoadIdentity(gc);
      if (persp) t->Translatef(gc, 0, 0, -2);
      lit ? t->Enable(gc, GL_LIGHTING) : t->Disable(gc, GL_LIGHTING);
      material ? t->Enable(gc, GL_COLOR_MATERIAL) : t->Disable(gc, GL_COLOR_MATERIAL);
      // With colour material: the default mode (its hook done in the loop),
      // the same with a material refresh pending when the draw starts (as
      // after a glMaterial), the diffuse mode and the emission mode (whose hook
      // the loop calls).
      for (int tracking = 0; tracking < (material ? 4 : 1); ++tracking) {
        static constexpr GLenum kModes[] = {GL_AMBIENT_AND_DIFFUSE, GL_AMBIENT_AND_DIFFUSE, GL_DIFFUSE, GL_EMISSION};
        if (material) t->ColorMaterial(gc, GL_FRONT_AND_BACK, kModes[tracking]);
        // (the lit forms installed by hand, as the trivially inside ones)
        const UrpVertexFn forced = !lit      ? (trivial ? urpfntsPersp3NoCullOutputTrivialIn : nullptr)
                                   : trivial ? urpfntsPersp3FastSimpleLightTrivialInSmooth
                                             : urpfntsPersp3FastSimpleLight;
        // (interleaved: colour, normal and position of a vertex in one record,
        // the three arrays sharing their step)
        struct Interleaved {
          float colour[4], normal[3];
          Vtx position;
        } interleaved[kN];
        constexpr GLsizei kStep = sizeof(Interleaved);
        // (colour 5: four unsigned bytes, which the generic engine takes)
        GLubyte colourBytes[kN][4];
        for (int i = 0; i < kN; ++i)
          for (int c = 0; c < 4; ++c) colourBytes[i][c] = static_cast<GLubyte>(kColor[i][c] * 255 - 40 * (i & 1) * kColor[i][c]);
        for (int colour : {0, 3, 4, 5})
          for (bool withNormal : {false, true})
            for (bool out : {false, true})
              for (bool nearLimit : {false, true})
                for (bool oneStep : {false, true}) {
                if (trivial && out) continue;  // trivially inside: every vertex is
                if (oneStep && !(colour && withNormal && colour != 5)) continue;
                generic = colour == 5;
                SCOPED_TRACE(testing::Message() << "projection " << projection << " tracking " << tracking << " colour "
                                                << colour << " normal " << withNormal << " outside " << out
                                                << " near the limit " << nearLimit << " interleaved " << oneStep);
                const Vtx* const positions = out ? outside : kPos;
                for (int i = 0; i < kN; ++i) {
                  std::memcpy(interleaved[i].colour, kColor[i], sizeof kColor[i]);
                  std::memcpy(interleaved[i].normal, normals[i], sizeof normals[i]);
                  interleaved[i].position = positions[i];
                }
                __QL_VertexPointerTS(gc, 3, GL_FLOAT, oneStep ? kStep : 0, oneStep ? &interleaved[0].position : positions);
                __QL_EnableClientStateTS(gc, GL_VERTEX_ARRAY);
                if (generic) __QL_ColorPointerTS(gc, 4, GL_UNSIGNED_BYTE, 0, colourBytes);
                else if (oneStep) __QL_ColorPointerTS(gc, colour, GL_FLOAT, kStep, interleaved[0].colour);
                else __QL_ColorPointerTS(gc, colour ? colour : 4, GL_FLOAT, colour == 3 ? 16 : 0, kColor);
                __QL_NormalPointerTS(gc, GL_FLOAT, oneStep ? kStep : 0, oneStep ? interleaved[0].normal : normals[0]);
                colour ? __QL_EnableClientStateTS(gc, GL_COLOR_ARRAY) : __QL_DisableClientStateTS(gc, GL_COLOR_ARRAY);
                withNormal ? __QL_EnableClientStateTS(gc, GL_NORMAL_ARRAY) : __QL_DisableClientStateTS(gc, GL_NORMAL_ARRAY);
                ASSERT_EQ((gc->urp.arrays.engine & URP_ARR_NOT_OPTIMIZABLE) != 0, generic);
                for (GLenum mode : {GL_TRIANGLE_STRIP, GL_TRIANGLES, GL_LINES})
                  for (const Elements& e : kElements) {
                    if (tracking == 1) gc->urp.flags.pf |= URP_PF_MATERIAL_CHANGED;
                    const Run called = draw(true, forced, nearLimit, mode, e);
                    if (tracking == 1) gc->urp.flags.pf |= URP_PF_MATERIAL_CHANGED;
                    const Run fused = draw(false, forced, nearLimit, mode, e);
                    ASSERT_FALSE(called.words.empty());
                    stages.push_back(gStage);
                    EXPECT_EQ(fused.words, called.words) << mode << " index type " << e.type;
                    EXPECT_EQ(std::memcmp(&fused.masks, &called.masks, sizeof called.masks), 0) << std::hex << fused.masks.given << " " << called.masks.given << " " << fused.masks.materialGiven << " " << called.masks.materialGiven << " " << fused.masks.pending << " " << called.masks.pending << " " << fused.masks.materialPending << " " << called.masks.materialPending;
                    EXPECT_EQ(std::memcmp(fused.v, called.v, sizeof called.v), 0);
                    EXPECT_EQ(fused.writePos, called.writePos);
                    EXPECT_EQ(fused.lastPacketEnd, called.lastPacketEnd);
                    EXPECT_EQ(fused.prevPacketEnd, called.prevPacketEnd);
                    EXPECT_EQ(fused.softLimit, called.softLimit);
                    EXPECT_EQ(fused.changed, called.changed);
                    EXPECT_EQ(std::memcmp(fused.base, called.base, sizeof called.base), 0);
                    EXPECT_EQ(std::memcmp(fused.premulDiffuse, called.premulDiffuse, sizeof called.premulDiffuse), 0);
                    EXPECT_EQ(fused.after, called.after);
                  }
              }
      }
      if (material) t->ColorMaterial(gc, GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    }
    // Each stage the loops take in was the one installed.
    const bool nts = gc == &QLgc;
    for (UrpVertexFn f : {nts ? urpfntsOrtho3NoCullOutput : urpftsOrtho3NoCullOutput,
                          nts ? urpfntsPersp3NoCullOutput : urpftsPersp3NoCullOutput})
      EXPECT_NE(std::find(stages.begin(), stages.end(), f), stages.end());
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
  };
  check();
  GlContext* const first = gc;
  gc = create();
  ASSERT_NE(gc, nullptr);
  ASSERT_NE(DrvSetContext(hdc, reinterpret_cast<HGLRC>(gc), nullptr), nullptr);
  check();
  ASSERT_NE(DrvSetContext(hdc, reinterpret_cast<HGLRC>(first), nullptr), nullptr);
  DrvDeleteContext(reinterpret_cast<HGLRC>(gc));
  gc = first;
}
}  // namespace
