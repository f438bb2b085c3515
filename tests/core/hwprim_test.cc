// The primitive-buffer procedures: nothing written without a record; with a
// record (made by the fixture, as nothing in the driver makes one) the state
// packets, the appends, and the restart of a full buffer.
#include <array>
#include <cstring>
#include <functional>
#include <vector>
#include "context_fixture.h"
#include "nt_test.h"
#include "oglnt/core/hwprim.h"

namespace {
class HwPrim : public CurrentContext {
 protected:
  void SetUp() override {
    CurrentContext::SetUp();
    const uint32_t count[14] = {0, 5, 5, 2, 5, 5, 5, 5, 2, 4, 3, 4, 5, 2};
    for (int k = 1; k <= 13; ++k) head[k] = (0x200u + k) << 16 | count[k];
  }
  void TearDown() override {
    gc->head.hwPrim = GlHwPrimHead{};
    gc->urp.flags.pf &= ~URP_PF_IN_BEGIN;
    CurrentContext::TearDown();
  }
  // Installs a record over a buffer with a guard area behind it.
  void install() {
    std::memcpy(gc->head.hwPrim.header, head, sizeof head);
    words.assign(GL_PB_WORDS + 64, 0xDEADBEEF);
    pb = GlPrimBuffer{};
    pb.start = pb.write = words.data();
    pb.remaining = -1;
    gc->head.hwPrim.pb = &pb;
  }
  // Opens a primitive the way glBegin would for this path.
  void begin(GLenum mode) {
    *pb.write++ = (GL_PB_KIND_BEGIN + mode) << 16 | 1;
    pb.inPrimitive = 1;
    gc->urp.flags.pf |= URP_PF_IN_BEGIN;
  }
  size_t used() const { return static_cast<size_t>(pb.write - pb.start); }
  uint32_t head[14];
  std::vector<uint32_t> words;
  GlPrimBuffer pb;
};

const float kV[4] = {1.5f, -2, 3, 1};

void callAll(GlContext* gc) {
  const double d[4] = {1, 2, 3, 1};
  {
    const GlVertexProcs* p = &HWprocp;
    p->Normal3fv(gc, kV), p->TexCoord1fv(gc, kV), p->TexCoord2fv(gc, kV), p->TexCoord3fv(gc, kV);
    p->TexCoord4fv(gc, kV), p->Vertex3fv(gc, kV), p->Vertex4fv(gc, kV), p->Vertex3dv(gc, d), p->Vertex4dv(gc, d);
  }
}

TEST_F(HwPrim, WithoutARecordNothingIsWritten) {
  std::memcpy(gc->head.hwPrim.header, head, sizeof head);
  const GlContextHead before = gc->head;
  callAll(gc);
  gc->urp.flags.pf |= URP_PF_IN_BEGIN;
  callAll(gc);
  gc->urp.flags.pf &= ~URP_PF_IN_BEGIN;
  EXPECT_EQ(std::memcmp(&before, &gc->head, sizeof before), 0);
  EXPECT_EQ(gc->dispatch.GlCurrentTable->GetError(gc), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(HwPrim, OutsideAPrimitiveOnlyTheStatePacketChanges) {
  install();
  HWprocp.Normal3fv(gc, kV);
  HWprocp.TexCoord2fv(gc, kV);
  HWprocp.Vertex3fv(gc, kV);  // before any primitive: nothing
  EXPECT_EQ(used(), 0u);
  EXPECT_EQ(pb.remaining, -1);
  EXPECT_EQ(pb.normal[0], head[GL_PB_NORMAL]);
  float n[3], t[4];
  std::memcpy(n, pb.normal + 1, sizeof n);
  std::memcpy(t, pb.tex + 1, sizeof t);
  EXPECT_EQ(std::vector<float>(n, n + 3), (std::vector<float>{1.5f, -2, 3}));
  EXPECT_EQ(std::vector<float>(t, t + 4), (std::vector<float>{1.5f, -2, 0, 1}));
  EXPECT_EQ(words[0], 0xDEADBEEF);
}

TEST_F(HwPrim, AppendsAndRestartsAFullBuffer) {
  install();
  HWprocp.Normal3fv(gc, kV);
  begin(GL_TRIANGLE_STRIP);
  const uint32_t vtx = head[GL_PB_VERTEX2 + 1];
  HWprocp.Vertex3fv(gc, kV);
  EXPECT_NE(pb.primFlags & GL_PB_FIRST_VERTEX, 0u);
  EXPECT_EQ(used(), 1u + 4u);
  EXPECT_EQ(pb.remaining, static_cast<int32_t>(GL_PB_WORDS) - 5);
  EXPECT_EQ(words[1], vtx);
  HWprocp.Normal3fv(gc, kV);
  EXPECT_EQ(words[5], head[GL_PB_NORMAL]);
  EXPECT_EQ(used(), 9u);
  // Vertices until the room left is smaller than a vertex packet.
  float x[3] = {0, 0, 0};
  while (pb.remaining >= 4) x[0] += 1, HWprocp.Vertex3fv(gc, x);
  ASSERT_GT(pb.remaining, 0);  // some room left, but less than the packet
  const float lastX = x[0];
  x[0] += 1;
  HWprocp.Vertex3fv(gc, x);
  // The buffer restarted: begin word, the normal packet, the strip's last two
  // vertices, then the new one; nothing past its end.
  EXPECT_EQ(words[0] >> 16, GL_PB_KIND_BEGIN + GL_TRIANGLE_STRIP);
  EXPECT_EQ(words[1], head[GL_PB_NORMAL]);
  float got[3];
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(words[5 + 4 * i], vtx);
    std::memcpy(got, &words[6 + 4 * i], 4);
    EXPECT_EQ(got[0], lastX - 1 + i);
  }
  EXPECT_EQ(used(), 17u);
  for (size_t i = GL_PB_WORDS; i < words.size(); ++i) EXPECT_EQ(words[i], 0xDEADBEEF);
}
}  // namespace

namespace {
float fl(uint32_t w) {
  float f;
  std::memcpy(&f, &w, 4);
  return f;
}
uint32_t wd(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

// The values the record holds and the pipeline lacks reach the pipeline once;
// without a record the word is only cleared.
TEST_F(HwPrim, LocalChangesReachThePipeline) {
  gc->render.localChanges = GL_LOCAL_COLOR | GL_LOCAL_NORMAL | GL_LOCAL_TEXCOORD;
  const float normal[3] = {gc->urp.currentVertex->normal[0], gc->urp.currentVertex->normal[1],
                           gc->urp.currentVertex->normal[2]};
  update_local_changes(gc);
  EXPECT_EQ(gc->render.localChanges, 0u);
  EXPECT_EQ(std::memcmp(normal, gc->urp.currentVertex->normal, sizeof normal), 0);
  install();
  const uint32_t color[5] = {head[GL_PB_COLOR], wd(0.25f), wd(0.5f), wd(0.75f), wd(1.0f)};
  const uint32_t n[4] = {head[GL_PB_NORMAL], wd(0), wd(0.6f), wd(0.8f)};
  const uint32_t tex[5] = {head[GL_PB_TEX1 + 3], wd(0.1f), wd(0.2f), wd(0.3f), wd(0.4f)};
  std::memcpy(pb.color, color, sizeof color), std::memcpy(pb.normal, n, sizeof n), std::memcpy(pb.tex, tex, sizeof tex);
  gc->render.localChanges = GL_LOCAL_COLOR | GL_LOCAL_NORMAL | GL_LOCAL_TEXCOORD;
  update_local_changes(gc);
  EXPECT_EQ(gc->render.localChanges, 0u);
  const UrpVertex* v = gc->urp.currentVertex;
  EXPECT_EQ(gc->urp.currentColor[0], 256.0f);  // alpha first, on the 0..256 scale
  EXPECT_EQ(gc->urp.currentColor[1], 64.0f);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(v->normal[i], fl(n[1 + i]));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(v->tex[i], fl(tex[1 + i]));
}
}  // namespace

namespace {
// The forms of other types and counts: converted, then kept in the state
// packet (outside a primitive) or appended (inside one).
TEST_F(HwPrim, OtherFormsConvertTheirComponents) {
  install();
  struct Form {
    const char* name;
    std::function<void(GlContext*)> call;
    int kind;
    std::vector<float> data;
  };
  const float k255 = 1.0f / 255;
  const Form forms[] = {
      {"Normal3b", [](GlContext* g) { __glimql_Normal3bTS(g, 127, 0, -128); }, GL_PB_NORMAL, {1.0f, k255, -1.0f}},
      {"Normal3sv", [](GlContext* g) { const GLshort v[3] = {0, 32767, 0}; __glimql_Normal3svTS(g, v); }, GL_PB_NORMAL,
       {1.0f / 65535, 1.0f, 1.0f / 65535}},
      {"Normal3d", [](GlContext* g) { __glimql_Normal3dTS(g, 0.5, 0, -0.5); }, GL_PB_NORMAL, {0.5f, 0, -0.5f}},
      {"TexCoord2s", [](GlContext* g) { __glimql_TexCoord2sTS(g, 3, 4); }, GL_PB_TEX1 + 1, {3, 4, 0, 1}},
      {"TexCoord1iv", [](GlContext* g) { const GLint v = 7; __glimql_TexCoord1ivTS(g, &v); }, GL_PB_TEX1, {7, 0, 0, 1}},
      {"TexCoord4d", [](GlContext* g) { __glimql_TexCoord4dTS(g, 1, 2, 3, 4); }, GL_PB_TEX1 + 3, {1, 2, 3, 4}},
      {"EdgeFlag", [](GlContext* g) { __glimql_EdgeFlagTS(g, GL_FALSE); }, GL_PB_EDGE, {}},
  };
  for (const Form& f : forms) {
    f.call(gc);
    const uint32_t* packet = f.kind == GL_PB_NORMAL ? pb.normal : f.kind == GL_PB_EDGE ? pb.edge : pb.tex;
    EXPECT_EQ(packet[0], head[f.kind]) << f.name;
    for (size_t c = 0; c < f.data.size(); ++c) EXPECT_FLOAT_EQ(fl(packet[1 + c]), f.data[c]) << f.name << " " << c;
  }
  EXPECT_EQ(pb.edge[1], 0u);
  __glimql_EdgeFlagvTS(gc, std::array<GLboolean, 1>{GL_TRUE}.data());
  EXPECT_EQ(pb.edge[1], 1u);
  EXPECT_EQ(used(), 0u);  // outside a primitive nothing is appended
  // Vertices of every count inside a primitive.
  begin(GL_POINTS);
  __glimql_Vertex2iTS(gc, 1, 2);
  __glimql_Vertex3sTS(gc, 3, 4, 5);
  const GLshort v4[4] = {6, 7, 8, 9};
  __glimql_Vertex4svTS(gc, v4);
  __glimql_Vertex2fvTS(gc, std::array<GLfloat, 2>{10, 11}.data());
  const std::vector<uint32_t> want = {words[0],          head[GL_PB_VERTEX2], wd(1), wd(2),
                                      head[GL_PB_VERTEX2 + 1], wd(3), wd(4), wd(5),
                                      head[GL_PB_VERTEX2 + 2], wd(6), wd(7), wd(8), wd(9),
                                      head[GL_PB_VERTEX2], wd(10), wd(11)};
  EXPECT_EQ(std::vector<uint32_t>(words.begin(), words.begin() + static_cast<long>(used())), want);
}

// With table bit 0x8000 the values the pipeline lacks go in front of the
// primitive's first vertex, counted by its begin word; without it they do not.
TEST_F(HwPrim, FirstVertexTakesTheLocalChanges) {
  for (bool bit : {false, true}) {
    install();
    __glimql_Normal3fvTS(gc, kV);
    __glimql_TexCoord2fvTS(gc, kV);
    gc->render.localChanges = GL_LOCAL_NORMAL | GL_LOCAL_TEXCOORD;
    gc->render.tableBits = bit ? gc->render.tableBits | GL_TABLES_FIRST_VERTEX_STATE
                               : gc->render.tableBits & ~GL_TABLES_FIRST_VERTEX_STATE;
    begin(GL_TRIANGLES);
    __glimql_Vertex3fvTS(gc, kV);
    std::vector<uint32_t> want = {(GL_PB_KIND_BEGIN + GL_TRIANGLES) << 16 | (bit ? 1u + 5 + 4 : 1u)};
    if (bit) {
      want.insert(want.end(), {head[GL_PB_TEX1 + 1], wd(kV[0]), wd(kV[1]), 0, wd(1)});
      want.insert(want.end(), {head[GL_PB_NORMAL], wd(kV[0]), wd(kV[1]), wd(kV[2])});
    }
    want.insert(want.end(), {head[GL_PB_VERTEX2 + 1], wd(kV[0]), wd(kV[1]), wd(kV[2])});
    EXPECT_EQ(std::vector<uint32_t>(words.begin(), words.begin() + static_cast<long>(used())), want) << bit;
    gc->render.localChanges = 0;
    gc->render.tableBits &= ~GL_TABLES_FIRST_VERTEX_STATE;
  }
}
}  // namespace
