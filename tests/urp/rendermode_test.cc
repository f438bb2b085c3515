// Render modes: glRenderMode with its counts and errors, the feedback forms of
// the raster slots and their tokens, selection hit records and the name stack.
#include <algorithm>
#include <cstring>
#include <vector>
#include "context_fixture.h"
#include "oglnt/urp/urparray.h"
#include "oglnt/urp/urpdma.h"
#include "oglnt/urp/urpfeedback.h"

namespace {
class RenderModes : public CurrentContext {
 protected:
  // A vertex as the pipeline leaves it for the raster slots: window position
  // with the window transform's offsets, colour alpha first on 0..256, its
  // texture coordinates as given.
  UrpVertex vertex(float x, float y, float z, float r = 256, float g = 0, float b = 0, float a = 256) {
    UrpVertex v{};
    const UrpWindowTransform& t = gc->urp.xform;
    v.sr.window[0] = t.drawLeft + x + 0.063f;
    v.sr.window[1] = t.drawBottom - y - 0.001f;
    v.sr.window[2] = v.window[2] = z;
    v.sr.color[0] = a, v.sr.color[1] = r, v.sr.color[2] = g, v.sr.color[3] = b;
    v.tex[0] = 0.25f, v.tex[1] = 0.5f, v.tex[2] = 0, v.tex[3] = 1;
    v.clipW = 2;
    return v;
  }
};

TEST_F(RenderModes, ErrorsChangeNothing) {
  float fb[8];
  GLuint sb[8];
  EXPECT_EQ(gl()->RenderMode(gc, GL_FEEDBACK), 0);
  EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
  EXPECT_EQ(gl()->RenderMode(gc, GL_SELECT), 0);
  EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
  EXPECT_EQ(gl()->RenderMode(gc, 0x1234), 0);
  EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_ENUM));
  gl()->FeedbackBuffer(gc, -1, 0x1234, fb);  // the type is tested first
  EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_ENUM));
  gl()->FeedbackBuffer(gc, -1, GL_2D, fb);
  EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_VALUE));
  gl()->SelectBuffer(gc, -1, sb);
  EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_VALUE));
  EXPECT_EQ(gc->fe.feedback.base, nullptr);
  EXPECT_EQ(gc->head.renderMode, static_cast<GLenum>(GL_RENDER));
  // A null array with a positive size is taken, and the mode then refused.
  gl()->FeedbackBuffer(gc, 8, GL_2D, nullptr);
  EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(gl()->RenderMode(gc, GL_FEEDBACK), 0);
  EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
  // Each buffer may be given in the other mode, not in its own.
  gl()->FeedbackBuffer(gc, 8, GL_2D, fb);
  gl()->SelectBuffer(gc, 8, sb);
  gl()->RenderMode(gc, GL_FEEDBACK);
  gl()->SelectBuffer(gc, 8, sb);
  EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
  gl()->FeedbackBuffer(gc, 8, GL_3D, fb);
  EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
  EXPECT_EQ(gc->fe.feedback.type, static_cast<GLenum>(GL_2D));
  EXPECT_EQ(gc->render.reasons[0] & (1u << SWREASON_RENDER_MODE), 1u << SWREASON_RENDER_MODE);
  gl()->RenderMode(gc, GL_SELECT);
  gl()->SelectBuffer(gc, 8, sb);
  EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
  gl()->RenderMode(gc, GL_RENDER);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(gc->render.reasons[c] & (1u << SWREASON_RENDER_MODE), 0u) << c;
}

// Tokens, values and counts for each feedback type; nothing past the array.
TEST_F(RenderModes, FeedbackTokensAndCounts) {
  struct Case {
    GLenum type;
    int point;  // floats for one point
  } cases[] = {{GL_2D, 3}, {GL_3D, 4}, {GL_3D_COLOR, 8}, {GL_3D_COLOR_TEXTURE, 12}, {GL_4D_COLOR_TEXTURE, 13}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    std::vector<float> buf(64, -7.0f);
    gl()->FeedbackBuffer(gc, 60, c.type, buf.data());
    gl()->RenderMode(gc, GL_FEEDBACK);
    UrpVertex a = vertex(10.5f, 20.25f, 0.5f), b = vertex(30, 40, 0.25f, 0, 128, 0, 64);
    urpftsFeedbackPnt(gc, &a);
    EXPECT_EQ(gl()->RenderMode(gc, GL_RENDER), c.point);
    EXPECT_EQ(buf[0], 1793.0f);
    EXPECT_NEAR(buf[1], 10.5f, 1e-4);
    EXPECT_NEAR(buf[2], 20.25f, 1e-4);
    if (c.type != GL_2D) { EXPECT_EQ(buf[3], 0.5f); }
    int k = 4;
    if (c.type == GL_4D_COLOR_TEXTURE) {
      EXPECT_EQ(buf[k], 2.0f);  // the clip w
      k++;
    }
    if (c.type >= GL_3D_COLOR) {
      EXPECT_EQ(buf[k], 1.0f);
      EXPECT_EQ(buf[k + 1], 0.0f);
      EXPECT_EQ(buf[k + 3], 1.0f);
      k += 4;
    }
    if (c.type >= GL_3D_COLOR_TEXTURE) {
      EXPECT_EQ(buf[k], 0.25f);
      EXPECT_EQ(buf[k + 1], 0.5f);
      EXPECT_EQ(buf[k + 3], 1.0f);
    }
    EXPECT_EQ(buf[c.point], -7.0f);
    // A line, then a triangle: the stipple restarts only where the flag says.
    gl()->RenderMode(gc, GL_FEEDBACK);
    gc->urp.flags.pf |= URP_PF_STIPPLE_RESET;
    urpftsFeedbackLine(gc, &a, &b);
    urpftsFeedbackLine(gc, &b, &a);
    const int vtx = c.point - 1;
    EXPECT_EQ(buf[0], 1799.0f);
    EXPECT_EQ(buf[1 + 2 * vtx], 1794.0f);
    urpftsFeedbackTri(gc, &a, &b, &a);
    EXPECT_EQ(buf[2 + 4 * vtx], 1795.0f);
    EXPECT_EQ(buf[3 + 4 * vtx], 3.0f);
    const int total = 4 + 7 * vtx;
    if (total <= 60) EXPECT_EQ(gl()->RenderMode(gc, GL_RENDER), total);
    else EXPECT_EQ(gl()->RenderMode(gc, GL_RENDER), -1);
    for (int g = 60; g < 64; ++g) EXPECT_EQ(buf[g], -7.0f) << g;
  }
  // Colour index mode reports one value for the colour; a size of 0 overflows
  // at the first value; nothing fed back counts 0.
  float idx[16];
  gl()->FeedbackBuffer(gc, 16, GL_3D_COLOR, idx);
  gl()->RenderMode(gc, GL_FEEDBACK);
  gc->urp.flags.pf |= URP_PF_INDEX_MODE;
  UrpVertex i = vertex(1, 2, 0, 5);
  urpftsFeedbackPnt(gc, &i);
  gc->urp.flags.pf &= ~URP_PF_INDEX_MODE;
  EXPECT_EQ(gl()->RenderMode(gc, GL_RENDER), 5);
  EXPECT_EQ(idx[4], 5.0f);
  gl()->FeedbackBuffer(gc, 0, GL_2D, idx);
  gl()->RenderMode(gc, GL_FEEDBACK);
  EXPECT_EQ(gl()->RenderMode(gc, GL_RENDER), 0);
  gl()->RenderMode(gc, GL_FEEDBACK);
  urpftsFeedbackPnt(gc, &i);
  EXPECT_EQ(gl()->RenderMode(gc, GL_RENDER), -1);
  // glPassThrough writes only in feedback.
  gl()->FeedbackBuffer(gc, 16, GL_2D, idx);
  gl()->PassThrough(gc, 9);
  gl()->RenderMode(gc, GL_FEEDBACK);
  gl()->PassThrough(gc, 9);
  EXPECT_EQ(gl()->RenderMode(gc, GL_RENDER), 2);
  EXPECT_EQ(idx[0], 1792.0f);
  EXPECT_EQ(idx[1], 9.0f);
}

TEST_F(RenderModes, SelectionHitsAndTheNameStack) {
  std::vector<GLuint> buf(16, 0xDEAD);
  gl()->SelectBuffer(gc, 15, buf.data());
  gl()->PushName(gc, 5);  // in GL_RENDER the name commands do nothing
  EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
  gl()->RenderMode(gc, GL_SELECT);
  EXPECT_EQ(gc->fe.select.top, gc->fe.select.names);
  gl()->LoadName(gc, 1);
  EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
  gl()->PopName(gc);
  EXPECT_EQ(error(), static_cast<GLenum>(GL_STACK_UNDERFLOW));
  gl()->PushName(gc, 7);
  gl()->PushName(gc, 8);
  UrpVertex a = vertex(0, 0, 0.5f), b = vertex(0, 0, 0.25f), n = vertex(0, 0, 0.0f), f = vertex(0, 0, 1.0f);
  urpftsSelectPnt(gc, &a);
  urpftsSelectLine(gc, &a, &b);  // widens the open record
  gl()->LoadName(gc, 9);        // closes it
  urpftsSelectPnt(gc, &b);
  gl()->LoadName(gc, 4);
  urpftsSelectLine(gc, &n, &f);  // the whole depth range
  EXPECT_EQ(gl()->RenderMode(gc, GL_RENDER), 3);
  // (window z times 2^32 - 1, to the nearest)
  const GLuint z50 = 2147483648u, z25 = 1073741824u;
  const GLuint want[] = {2, z25, z50, 7, 8, 2, z25, z25, 7, 9, 2, 0, 0xFFFFFFFFu, 7, 4, 0xDEAD};
  for (size_t k = 0; k < std::size(want); ++k) EXPECT_EQ(buf[k], want[k]) << k;
  // The 129th name overflows and leaves the stack; a full array gives -1.
  buf.assign(buf.size(), 0xDEAD);
  gl()->SelectBuffer(gc, 12, buf.data());
  gl()->RenderMode(gc, GL_SELECT);
  for (int n = 0; n < 128; ++n) gl()->PushName(gc, n);
  EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
  gl()->PushName(gc, 128);
  EXPECT_EQ(error(), static_cast<GLenum>(GL_STACK_OVERFLOW));
  EXPECT_EQ(gc->fe.select.top - gc->fe.select.names, 128);
  GLint depth = 0;
  gl()->GetIntegerv(gc, GL_NAME_STACK_DEPTH, &depth);
  EXPECT_EQ(depth, 128);
  urpftsSelectPnt(gc, &a);  // 131 words into 12
  EXPECT_EQ(gc->fe.select.hitCount, 1u);
  EXPECT_EQ(gl()->RenderMode(gc, GL_RENDER), -1);
  EXPECT_EQ(buf[12], 0xDEADu);
  // Outside selection the stack is empty.
  gl()->GetIntegerv(gc, GL_NAME_STACK_DEPTH, &depth);
  EXPECT_EQ(depth, 0);
}
}  // namespace

namespace {
// The pixel commands report their token and the current raster position.
TEST_F(RenderModes, PixelTokensCarryTheRasterPosition) {
  UrpRasterPos& rp = gc->urp.rasterPos;
  rp.invalid = 0;
  rp.vertex.xformed[0] = 12.0f + 0.063f, rp.vertex.xformed[1] = 34.0f + 0.001f, rp.vertex.xformed[2] = 0.25f;
  rp.color[0] = 256, rp.color[1] = 128, rp.color[2] = 0, rp.color[3] = 256;
  std::vector<float> buf(40, -7.0f);
  gl()->FeedbackBuffer(gc, 40, GL_3D_COLOR, buf.data());
  gl()->RenderMode(gc, GL_FEEDBACK);
  const GLubyte bits[1] = {0x80};
  gl()->Bitmap(gc, 1, 1, 0, 0, 5, 0, bits, GL_FALSE);
  const GLubyte px[4] = {};
  gl()->DrawPixels(gc, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
  gl()->CopyPixels(gc, 0, 0, 1, 1, GL_COLOR);
  EXPECT_EQ(gl()->RenderMode(gc, GL_RENDER), 24);
  EXPECT_EQ(buf[0], 1796.0f);
  EXPECT_NEAR(buf[1], 12.0f, 1e-5);
  EXPECT_NEAR(buf[2], 34.0f, 1e-5);
  EXPECT_EQ(buf[3], 0.25f);
  EXPECT_EQ(buf[4], 1.0f);
  EXPECT_EQ(buf[5], 0.5f);
  EXPECT_EQ(buf[8], 1797.0f);
  EXPECT_NEAR(buf[9], 17.0f, 1e-5);  // the bitmap moved the raster position
  EXPECT_EQ(buf[16], 1798.0f);
  EXPECT_EQ(buf[24], -7.0f);
  EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
}
}  // namespace

namespace {
// Drawn primitives reach feedback and selection through the pipeline.
TEST_F(RenderModes, DrawnPrimitivesAreReported) {
  auto t = gl();
  // Identity matrices: x = -1..1 spans the 200-pixel window, y = -1..1 its 100 rows.
  std::vector<float> buf(64, -7.0f);
  t->FeedbackBuffer(gc, 64, GL_2D, buf.data());
  t->RenderMode(gc, GL_FEEDBACK);
  t->Begin(gc, GL_TRIANGLES);
  t->Vertex2f(gc, 0, 0);
  t->Vertex2f(gc, 0.5f, 0);
  t->Vertex2f(gc, 0, 0.5f);
  t->End(gc);
  t->Begin(gc, GL_POINTS);
  t->Vertex2f(gc, -0.5f, -0.5f);
  t->End(gc);
  EXPECT_EQ(t->RenderMode(gc, GL_RENDER), 11);
  EXPECT_EQ(buf[0], 1795.0f);
  EXPECT_EQ(buf[1], 3.0f);
  EXPECT_NEAR(buf[2], 100.0f, 1e-3);
  EXPECT_NEAR(buf[3], 50.0f, 1e-3);
  EXPECT_NEAR(buf[4], 150.0f, 1e-3);
  EXPECT_NEAR(buf[7], 75.0f, 1e-3);
  EXPECT_EQ(buf[8], 1793.0f);
  EXPECT_NEAR(buf[9], 50.0f, 1e-3);
  EXPECT_NEAR(buf[10], 25.0f, 1e-3);
  urpftsFlushPingPongBuffers(gc);
  EXPECT_TRUE(BoardTestPrimitives().empty());  // nothing reached the board
  // Selection: one hit record per name-stack state.
  std::vector<GLuint> hits(16, 0xDEAD);
  t->SelectBuffer(gc, 16, hits.data());
  t->RenderMode(gc, GL_SELECT);
  t->InitNames(gc);
  t->PushName(gc, 4);
  t->Begin(gc, GL_TRIANGLES);
  t->Vertex3f(gc, 0, 0, 0.5f);
  t->Vertex3f(gc, 0.5f, 0, 0.5f);
  t->Vertex3f(gc, 0, 0.5f, 0.5f);
  t->End(gc);
  t->LoadName(gc, 5);
  t->Begin(gc, GL_POINTS);
  t->Vertex2f(gc, 3, 3);  // outside the view volume: no hit
  t->End(gc);
  EXPECT_EQ(t->RenderMode(gc, GL_RENDER), 1);
  EXPECT_EQ(hits[0], 1u);
  EXPECT_EQ(hits[3], 4u);
  EXPECT_EQ(hits[4], 0xDEADu);
  EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
}

// A lit textured model drawn from arrays, then the same draw in selection and
// in feedback, on either context: the board gets the first draw's primitives
// and nothing of the others, whose hit and feedback counts are the model's.
TEST_F(RenderModes, ArraysDrawnInSelectionAfterALitTexturedDrawReachNoBoard) {
  GlContext* other = create();
  ASSERT_NE(other, nullptr);
  float positions[8][3], normals[8][3], texCoords[8][2];
  for (int i = 0; i < 8; ++i) {
    positions[i][0] = -0.8f + 0.2f * (i / 2), positions[i][1] = (i & 1) ? 0.5f : -0.5f, positions[i][2] = 0;
    normals[i][0] = 0, normals[i][1] = 0.3f, normals[i][2] = 1;
    texCoords[i][0] = 0.1f * i, texCoords[i][1] = (i & 1) ? 1.0f : 0.0f;
  }
  for (GlContext* g : {gc, other}) {
    SCOPED_TRACE(g == gc ? "first context" : "second context");
    ASSERT_NE(DrvSetContext(hdc, reinterpret_cast<HGLRC>(g), nullptr), nullptr);
    const GlDispatchTable* t = g->dispatch.GlCurrentTable;
    const GLubyte texels[4 * 4 * 4] = {200, 10, 90, 255, 30, 220, 60, 128};
    t->TexParameteri(g, GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    t->TexImage2D(g, GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    t->Enable(g, GL_TEXTURE_2D);
    t->Enable(g, GL_LIGHTING);
    t->Enable(g, GL_LIGHT0);
    __QL_VertexPointerTS(g, 3, GL_FLOAT, 0, positions);
    __QL_NormalPointerTS(g, GL_FLOAT, 0, normals);
    __QL_TexCoordPointerTS(g, 2, GL_FLOAT, 0, texCoords);
    __QL_EnableClientStateTS(g, GL_VERTEX_ARRAY);
    __QL_EnableClientStateTS(g, GL_NORMAL_ARRAY);
    __QL_EnableClientStateTS(g, GL_TEXTURE_COORD_ARRAY);
    urpftsFlushPingPongBuffers(g);
    BoardTestReset();
    t->DrawArrays(g, GL_TRIANGLE_STRIP, 0, 8);
    urpftsFlushPingPongBuffers(g);
    EXPECT_EQ(BoardTestPrimitives().size(), 6u);
    BoardTestReset();
    std::vector<GLuint> hits(16, 0);
    t->SelectBuffer(g, 16, hits.data());
    t->RenderMode(g, GL_SELECT);
    t->InitNames(g);
    t->PushName(g, 9);
    t->DrawArrays(g, GL_TRIANGLE_STRIP, 0, 8);
    EXPECT_EQ(t->RenderMode(g, GL_RENDER), 1);
    std::vector<float> feedback(512, 0.0f);
    t->FeedbackBuffer(g, 512, GL_3D, feedback.data());
    t->RenderMode(g, GL_FEEDBACK);
    t->DrawArrays(g, GL_TRIANGLE_STRIP, 0, 8);
    EXPECT_EQ(t->RenderMode(g, GL_RENDER), 6 * 11);  // six polygons of three vertices
    urpftsFlushPingPongBuffers(g);
    EXPECT_TRUE(BoardTestPrimitives().empty());
    __QL_DisableClientStateTS(g, GL_VERTEX_ARRAY);
    __QL_DisableClientStateTS(g, GL_NORMAL_ARRAY);
    __QL_DisableClientStateTS(g, GL_TEXTURE_COORD_ARRAY);
  }
  DrvDeleteContext(reinterpret_cast<HGLRC>(other));
  ASSERT_NE(DrvSetContext(hdc, reinterpret_cast<HGLRC>(gc), nullptr), nullptr);
}

// GL_4D_COLOR_TEXTURE reports each vertex's clip w, whichever path drew it:
// the core functions (inside the window) and the general path (a vertex
// beyond the window edge makes the primitive go through it).
TEST_F(RenderModes, FeedbackReportsTheClipW) {
  auto t = gl();
  const struct {
    const char* name;
    bool perspective, general;
    float v[3][4];
  } cases[] = {
      {"orthographic", false, false, {{0, 0, 0, 1}, {0.5f, 0, 0, 1}, {0, 0.5f, 0, 1}}},
      {"perspective", true, false, {{0, 0, -1, 1}, {0.5f, 0, -1.7f, 1}, {0, 0.5f, -1.3f, 1}}},
      {"perspective, general path", true, true, {{0, 0, -1, 1}, {5, 0, -1.7f, 1}, {0, 0.5f, -1.3f, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    t->MatrixMode(gc, GL_PROJECTION);
    t->LoadIdentity(gc);
    if (c.perspective) t->Frustum(gc, -1, 1, -1, 1, 1, 10);
    t->MatrixMode(gc, GL_MODELVIEW);
    std::vector<float> buf(256, -7.0f);
    t->FeedbackBuffer(gc, 256, GL_4D_COLOR_TEXTURE, buf.data());
    t->RenderMode(gc, GL_FEEDBACK);
    t->Begin(gc, GL_TRIANGLES);
    for (const auto& v : c.v) t->Vertex4fv(gc, v);
    t->End(gc);
    const int n = t->RenderMode(gc, GL_RENDER);
    ASSERT_GE(n, 2 + 3 * 12);
    // Each polygon: token, count, then 12 values a vertex with w fourth.
    std::vector<float> ws;
    for (int k = 0; k + 1 < n;) {
      EXPECT_EQ(buf[k], 1795.0f);
      const int count = static_cast<int>(buf[k + 1]);
      for (int i = 0; i < count; ++i) ws.push_back(buf[k + 2 + 12 * i + 3]);
      k += 2 + 12 * count;
    }
    for (float w : ws) {
      // The clip w of a point on the triangle: between the vertices' own.
      float lo = 1e9f, hi = -1e9f;
      for (const auto& v : c.v) {
        const float cw = c.perspective ? -v[2] : v[3];
        lo = std::min(lo, cw), hi = std::max(hi, cw);
      }
      EXPECT_GE(w, lo - 1e-5f);
      EXPECT_LE(w, hi + 1e-5f);
    }
    if (!c.general) {
      ASSERT_EQ(ws.size(), 3u);
      for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(ws[i], c.perspective ? -c.v[i][2] : c.v[i][3]) << i;
    }
  }
}
}  // namespace
