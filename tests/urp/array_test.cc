// Client vertex arrays: the setters' errors and steps, the engine choice, the
// decoded stream of glDrawArrays and glDrawElements against the same vertices
// given one by one, the interleaved formats, and the snapshots lists keep.
#include <algorithm>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>
#include "context_fixture.h"
#include "loop_runs.h"
#include "nt_test.h"
#include "oglnt/urp/urparray.h"
#include "oglnt/urp/urpconvert.h"
#include "oglnt/urp/urpcore.h"
#include "oglnt/urp/urpdma.h"
#include "oglnt/urp/urpinput.h"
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

// A program's sequence in one context: colours, normals and materials given
// between draws for the arrays left disabled, colour material and lighting
// switched, glArrayElement inside glBegin and glEnd among immediate
// attributes; every draw against the same vertices given one by one, in a
// fresh context taken through the same sequence.
TEST_F(Arrays, DrawsSeeWhatIsGivenBetweenThem) {
  float normals[kN][3];
  for (int i = 0; i < kN; ++i) normals[i][0] = 0.1f * i, normals[i][1] = 0.5f, normals[i][2] = 1 - 0.1f * i;
  static const GLushort kIndices[] = {2, 0, 1, 7, 5, 6, 3, 4};
  const float direction[4] = {0.3f, 0.4f, 1, 0}, specular[4] = {0.6f, 0.6f, 0.6f, 1}, black[4] = {0, 0, 0, 1};
  using Step = std::function<void(const GlDispatchTable*)>;
  const Step kBetween[] = {
      [&](auto t) { t->Enable(gc, GL_LIGHTING); },
      [&](auto t) { __QL_DisableClientStateTS(gc, GL_NORMAL_ARRAY), t->Normal3f(gc, 0, 0.6f, 0.8f); },
      [&](auto t) { t->Normal3f(gc, 0.6f, 0, 0.8f); },
      [&](auto t) { t->ColorMaterial(gc, GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE), t->Enable(gc, GL_COLOR_MATERIAL); },
      [&](auto t) { __QL_DisableClientStateTS(gc, GL_COLOR_ARRAY), t->Color4f(gc, 0.9f, 0.1f, 0.2f, 1); },
      [&](auto t) { t->Color4f(gc, 0.1f, 0.9f, 0.3f, 0.5f); },
      [&](auto t) { t->Materialfv(gc, GL_FRONT_AND_BACK, GL_SPECULAR, black); },
      [&](auto t) { __QL_EnableClientStateTS(gc, GL_COLOR_ARRAY), t->Materialfv(gc, GL_FRONT_AND_BACK, GL_SPECULAR, specular); },
      [&](auto t) { __QL_EnableClientStateTS(gc, GL_NORMAL_ARRAY), t->Disable(gc, GL_LIGHTING); },
      [&](auto t) { __QL_DisableClientStateTS(gc, GL_COLOR_ARRAY), t->Color4f(gc, 0.3f, 0.2f, 0.7f, 1); },
      [&](auto t) { t->Enable(gc, GL_LIGHTING), t->Normal3f(gc, 0, 0, 1); },
  };
  // arrays: the draws as glDrawArrays and glDrawElements, else as the same
  // vertices given one by one; the draw after each step, and one inside
  // glBegin and glEnd with glArrayElement among immediate colours and normals.
  const auto sequence = [&](bool arrays) {
    renew();
    auto t = gl();
    t->Lightfv(gc, GL_LIGHT0, GL_POSITION, direction);
    t->Enable(gc, GL_LIGHT0);
    t->Materialfv(gc, GL_FRONT_AND_BACK, GL_SPECULAR, specular);
    t->Materialf(gc, GL_FRONT_AND_BACK, GL_SHININESS, 16);
    __QL_VertexPointerTS(gc, 3, GL_FLOAT, 0, kPos);
    __QL_ColorPointerTS(gc, 4, GL_FLOAT, 0, kColor);
    __QL_NormalPointerTS(gc, GL_FLOAT, 0, normals);
    for (GLenum a : {GL_VERTEX_ARRAY, GL_COLOR_ARRAY, GL_NORMAL_ARRAY}) __QL_EnableClientStateTS(gc, a);
    const auto element = [&](int i) {
      if (arrays) return t->ArrayElement(gc, i);
      if (gc->urp.arrays.enables & URP_ENABLE_COLOR_ARRAY) t->Color4fv(gc, kColor[i]);
      if (gc->urp.arrays.enables & URP_ENABLE_NORMAL_ARRAY) t->Normal3fv(gc, normals[i]);
      t->Vertex3fv(gc, &kPos[i].x);
    };
    std::vector<std::string> streams;
    int k = 0;
    for (const Step& between : kBetween) {
      between(t);
      const bool indexed = k++ & 1;
      if (arrays && indexed) t->DrawElements(gc, GL_TRIANGLE_STRIP, kN, GL_UNSIGNED_SHORT, kIndices);
      else if (arrays) t->DrawArrays(gc, GL_TRIANGLE_STRIP, 0, kN);
      else {
        t->Begin(gc, GL_TRIANGLE_STRIP);
        for (int i = 0; i < kN; ++i) element(indexed ? kIndices[i] : i);
        t->End(gc);
      }
      streams.push_back(stream());
      t->Begin(gc, GL_TRIANGLES);
      t->Color4f(gc, 0.5f, 0.25f, 1, 1), element(k % kN);
      t->Normal3f(gc, 0.8f, 0, 0.6f), element((k + 3) % kN), element((k + 5) % kN);
      t->End(gc);
      streams.push_back(stream());
    }
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    return streams;
  };
  const std::vector<std::string> want = sequence(false), got = sequence(true);
  ASSERT_EQ(got.size(), want.size());
  for (size_t k = 0; k < want.size(); ++k) {
    EXPECT_NE(want[k], "");
    EXPECT_EQ(got[k], want[k]) << "draw " << k;
  }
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
// The optimised engine's loops that do the work of the unlit inline-output
// core stages or of the one-light fast path themselves leave everything as the
// stage's function called for every element (loop_runs.h), in every set-up
// they serve (a row: context, projection, lighting) and for every combination
// of arrays (no, three or four colour components, or four colour bytes, which
// the generic engine's lit run takes; normals; colour, normal and position
// interleaved), consecutive and indexed elements, all inside the window, a
// vertex outside it halfway, the buffer's soft limit reached after three
// packets; in strips, fans (the first vertex's record used by none after it),
// triangles and lines.
// The colour layouts: none, three or four float components, four unsigned
// bytes (the generic engine's lit run), colour, normal and position
// interleaved; texture coordinates (textured, modulated) with no colour or
// four float components, which the textured lit run takes, and with no
// colour under a mipmapped texture, whose level of detail the run takes per
// primitive.
enum Layout { NO_COLOUR, RGB, RGBA, BYTES, INTERLEAVED, TEX, TEX_RGBA, TEX_MIPMAP };
class ArrayLoops : public Arrays, public testing::WithParamInterface<std::tuple<loopruns::SetUp, Layout, bool>> {};
TEST_P(ArrayLoops, EqualTheStageCalledPerElement) {
  const loopruns::SetUp& s = std::get<0>(GetParam());
  const Layout layout = std::get<1>(GetParam());
  const bool withNormal = std::get<2>(GetParam());  // a normal array
  if (layout == INTERLEAVED && !withNormal) GTEST_SKIP() << "interleaved arrays have normals";
  const bool textured = layout == TEX || layout == TEX_RGBA || layout == TEX_MIPMAP;
  if (textured && (!withNormal || s.projection == loopruns::PERSP_TRIVIAL))
    GTEST_SKIP() << "textured lit models have normals; the trivially-inside forms are untextured";
  GlContext* const first = gc;
  if (s.second) {
    gc = create();
    ASSERT_NE(gc, nullptr);
    ASSERT_NE(DrvSetContext(hdc, reinterpret_cast<HGLRC>(gc), nullptr), nullptr);
  }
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
  const UrpVertexFn forced = loopruns::apply(gc, t, s);
  // (texture coordinates inside and outside the board's range, 128 either
  // side of 0, which folds them)
  float texCoords[kN][2];
  for (int i = 0; i < kN; ++i) texCoords[i][0] = -1.3f + 0.7f * i, texCoords[i][1] = 2.5f - 0.45f * i;
  texCoords[3][0] = 140.25f, texCoords[6][1] = -200.5f;
  const GLubyte texels[4 * 4 * 3] = {10, 200, 30, 250, 40, 90};
  t->TexParameteri(gc, GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, layout == TEX_MIPMAP ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
  t->TexParameteri(gc, GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  for (int level = 0; level < 3; ++level)
    t->TexImage2D(gc, GL_TEXTURE_2D, level, GL_RGB, 4 >> level, 4 >> level, 0, GL_RGB, GL_UNSIGNED_BYTE, texels);
  textured ? t->Enable(gc, GL_TEXTURE_2D) : t->Disable(gc, GL_TEXTURE_2D);
  __QL_TexCoordPointerTS(gc, 2, GL_FLOAT, 0, texCoords);
  textured ? __QL_EnableClientStateTS(gc, GL_TEXTURE_COORD_ARRAY) : __QL_DisableClientStateTS(gc, GL_TEXTURE_COORD_ARRAY);
  // The stage the row takes into the loops: textured, the core function (or
  // its twin), which the textured lit run takes in under one directional light.
  const bool lit = s.lighting != loopruns::UNLIT;
  const bool texturedRun = textured && lit && !loopruns::pointLight(s.lighting) && s.lighting != loopruns::LIT_FLAT;
  const UrpVertexFn want =
      textured ? loopruns::expectedTexturedStage(gc, s, texturedRun) : loopruns::expectedStage(gc, s, forced);
  // (interleaved: colour, normal and position of a vertex in one record, the
  // three arrays sharing their step)
  struct Interleaved {
    float colour[4], normal[3];
    Vtx position;
  } interleaved[kN];
  constexpr GLsizei kStep = sizeof(Interleaved);
  // (colour 5: four unsigned bytes, which the generic engine takes)
  GLubyte colourBytes[kN][4];
  for (int i = 0; i < kN; ++i)
    for (int c = 0; c < 4; ++c) colourBytes[i][c] = static_cast<GLubyte>(kColor[i][c] * 255 - 40 * (i & 1) * kColor[i][c]);
  const bool oneStep = layout == INTERLEAVED;
  const int colour = layout == NO_COLOUR || layout == TEX || layout == TEX_MIPMAP ? 0 : layout == RGB ? 3 : layout == BYTES ? 5 : 4;
  for (bool out : {false, true})
        for (bool nearLimit : {false, true}) {
            if (s.projection == loopruns::PERSP_TRIVIAL && out) continue;  // trivially inside: every vertex is
            // (lit under glOrtho, a draw after one whose vertex outside the
            // window the general path took lights differently from the same
            // draw made again, with or without these loops: left out here)
            if (s.projection == loopruns::ORTHO && lit && out) continue;
            const bool generic = colour == 5;
            SCOPED_TRACE(testing::Message() << "outside " << out << " near the limit " << nearLimit);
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
            for (GLenum mode : {GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN, GL_TRIANGLES, GL_LINES})
              for (const Elements& e : kElements) {
                const auto run = [&](bool perElement) {
                  loopruns::beforeDraw(gc, s);
                  return loopruns::draw(
                      gc, perElement, forced, nearLimit, [&] { t->Begin(gc, mode); },
                      [&] {
                        // (as a draw starts: what is pending in the mode's lanes copied to every record)
                        UrpState& u = gc->urp;
                        const uint32_t m = urpconv::kModeLanes[u.openMode < 10 ? u.openMode : 0];
                        if (u.masks.pending & m & ~u.arrays.lanes) urpftsCopyAttributesToAll(gc);
                        u.masks.pending &= ~m, u.masks.materialPending &= ~m;
                        (generic ? urpftsProcessArrayElements : urpftsProcessArrayElementsOptimized)(
                            gc, 0, e.count, e.type, e.indices != nullptr, e.indices);
                      },
                      [&] { t->End(gc), urpftsFlushPingPongBuffers(gc); });
                };
                SCOPED_TRACE(testing::Message() << "mode " << mode << " index type " << e.type);
                const loopruns::Run called = run(true), looped = run(false);
                EXPECT_EQ(looped.installed, want);
                EXPECT_EQ(looped.litTextured, texturedRun);
                loopruns::expectSame(looped, called);
              }
          }
  EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
  if (s.second) {
    ASSERT_NE(DrvSetContext(hdc, reinterpret_cast<HGLRC>(first), nullptr), nullptr);
    DrvDeleteContext(reinterpret_cast<HGLRC>(gc));
    gc = first;
  }
}
std::string rowName(const testing::TestParamInfo<ArrayLoops::ParamType>& info) {
  static const char* const kLayouts[] = {"NoColour", "Rgb", "Rgba", "Bytes", "Interleaved", "Tex", "TexRgba", "TexMipmap"};
  const testing::TestParamInfo<loopruns::SetUp> setUp(std::get<0>(info.param), info.index);
  return loopruns::nameOf(setUp) + kLayouts[std::get<1>(info.param)] + (std::get<2>(info.param) ? "Normals" : "");
}
INSTANTIATE_TEST_SUITE_P(EverySetUp, ArrayLoops,
                         testing::Combine(testing::ValuesIn(loopruns::setUps()),
                                          testing::Values(NO_COLOUR, RGB, RGBA, BYTES, INTERLEAVED, TEX, TEX_RGBA, TEX_MIPMAP),
                                          testing::Bool()),
                         rowName);
}  // namespace
