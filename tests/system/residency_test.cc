// Textures made resident through the runtime, against the display stand-in's
// board texture memory: what is allocated and downloaded and when, eviction,
// textures that find no memory, the software path when the host record is
// missing, glAreTexturesResident, and the memory given back when a share
// group ends.
#include <unistd.h>
#include <gtest/gtest.h>
#include <windows.h>
#include <GL/gl.h>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "board/board.h"
#include "board/board_test.h"
#include "display/display_test.h"
#include "nt_test.h"
#include "oglnt/glescape.h"
#include "window.h"

namespace {

constexpr uint32_t kLine = 0x4000;
constexpr uint32_t size(uint32_t bytes, uint32_t lines) { return bytes | lines << 14; }

struct Escape {
  DWORD sub, op;
  std::vector<uint32_t> w;  // the record's words after the header
};
std::vector<Escape> textureEscapes() {
  std::vector<Escape> out;
  for (const DispRequest& r : DispTestTakeRequests()) {
    if (r.subCommand != OGLCMD_TEXTURE_MEMORY && r.subCommand != OGLCMD_LOAD_TEXTURE_LEVEL) continue;
    Escape e{r.subCommand, 0, {}};
    e.w.resize((r.in.size() - 16) / 4);
    std::memcpy(e.w.data(), r.in.data() + 16, e.w.size() * 4);
    if (r.subCommand == OGLCMD_TEXTURE_MEMORY) e.op = e.w[0];
    out.push_back(e);
  }
  return out;
}
int count(const std::vector<Escape>& v, DWORD sub, DWORD op = 0) {
  int n = 0;
  for (const Escape& e : v) n += e.sub == sub && (!op || e.op == op);
  return n;
}

// A square texture image of one colour (RGB bytes).
void image(GLenum target, int level, int side, uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> px(size_t(side) * side * 3);
  for (size_t i = 0; i < px.size(); i += 3) px[i] = r, px[i + 1] = g, px[i + 2] = b;
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);  // the rows are tightly packed
  glTexImage2D(target, level, GL_RGB, side, side, 0, GL_RGB, GL_UNSIGNED_BYTE, px.data());
}

void quad() {
  glBegin(GL_QUADS);
  glColor3f(1, 1, 1);
  glTexCoord2f(0, 0), glVertex2f(-0.5f, -0.5f);
  glTexCoord2f(1, 0), glVertex2f(0.5f, -0.5f);
  glTexCoord2f(1, 1), glVertex2f(0.5f, 0.5f);
  glTexCoord2f(0, 1), glVertex2f(-0.5f, 0.5f);
  glEnd();
  glFlush();
}

class Residency : public WindowContextTest {
 protected:
  Residency() : WindowContextTest(100) {}
  void SetUp() override {
    DispTestSetTextureMemory(megabytes());
    WindowContextTest::SetUp();
    if (HasFatalFailure()) return;
    BoardTestReset();
    glEnable(GL_TEXTURE_2D);
  }
  void TearDown() override {
    DispTestRecord(FALSE);
    NtTestFailAllocation(0);
    WindowContextTest::TearDown();
    EXPECT_EQ(DispTestTextureAllocations(nullptr), 0);  // nothing outlives the share group
    DispTestSetTextureMemory(32);
  }
  virtual DWORD megabytes() { return 32; }
  // A square RGB mipmap chain down to 1 x 1 (the default minification filter
  // uses every level), level i of grey 20 * i.
  void chain(GLuint name, int side = 256) {
    glBindTexture(GL_TEXTURE_2D, name);
    for (int i = 0; side >> i; ++i) image(GL_TEXTURE_2D, i, side >> i, uint8_t(20 * i), uint8_t(20 * i), uint8_t(20 * i));
  }
};

// Line and byte of each level of the chain within its allocation.
constexpr uint32_t kChainAt[9][2] = {{0, 0},     {0, 512},   {128, 512}, {128, 640}, {128, 704},
                                     {128, 736}, {144, 704}, {144, 736}, {160, 640}};

TEST_F(Residency, AChainIsPlacedAndDownloadedOnceUntilALevelIsReplaced) {
  chain(1);
  DispTestRecord(TRUE);
  quad();
  std::vector<Escape> first = textureEscapes();
  ASSERT_EQ(count(first, OGLCMD_TEXTURE_MEMORY, TEXMEM_ALLOC), 1);
  EXPECT_EQ(first[0].w[4], size(768, 256));  // request word 2
  ASSERT_EQ(count(first, OGLCMD_LOAD_TEXTURE_LEVEL), 9);
  for (int i = 0; i < 9; ++i) {
    const Escape& d = first[1 + i];  // level 0 first
    EXPECT_EQ(d.w[0], kChainAt[i][0] * kLine + kChainAt[i][1]) << i;  // the memory was empty: base 0
    EXPECT_EQ(d.w[1], uint32_t(128 >> i > 0 ? 128 >> i : 1)) << i;  // words per row (16-bit texels)
    EXPECT_EQ(d.w[2], uint32_t(256 >> i)) << i;
  }
  // Level 5 (8 x 8, grey 100) is in board memory as RGB565.
  EXPECT_EQ(BoardTestTextureWord(kChainAt[5][0] * kLine + kChainAt[5][1]), 0x632C632Cu);

  glClear(GL_COLOR_BUFFER_BIT);
  quad();
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindTexture(GL_TEXTURE_2D, 1);
  quad();
  EXPECT_EQ(textureEscapes().size(), 0u);  // drawn again, bound again: resident already

  image(GL_TEXTURE_2D, 3, 32, 1, 2, 3);
  quad();
  std::vector<Escape> again = textureEscapes();
  EXPECT_EQ(count(again, OGLCMD_TEXTURE_MEMORY, TEXMEM_FREE), 1);
  EXPECT_EQ(count(again, OGLCMD_TEXTURE_MEMORY, TEXMEM_ALLOC), 1);
  EXPECT_EQ(count(again, OGLCMD_LOAD_TEXTURE_LEVEL), 9);
  glDeleteTextures(1, std::vector<GLuint>{1}.data());
}

TEST_F(Residency, AreTexturesResidentAnswersFromTheCache) {
  chain(1);
  chain(2);
  glBindTexture(GL_TEXTURE_2D, 1);
  quad();
  const GLuint names[2] = {1, 2};
  GLboolean res[2] = {7, 7};
  EXPECT_EQ(glAreTexturesResident(1, names, res), GL_TRUE);
  EXPECT_EQ(res[0], 7);  // all resident: the answers are not written
  EXPECT_EQ(glAreTexturesResident(2, names, res), GL_FALSE);
  EXPECT_EQ(res[0], GL_TRUE);
  EXPECT_EQ(res[1], GL_FALSE);
  const GLuint bad[2] = {1, 99};
  EXPECT_EQ(glAreTexturesResident(2, bad, res), GL_FALSE);
  EXPECT_EQ(glGetError(), GLenum(GL_INVALID_VALUE));
  glDeleteTextures(2, names);
}

// One megabyte of texture memory: 64 lines of 16 KB.
class SmallMemory : public Residency {
  DWORD megabytes() override { return 1; }
};

// Five 1024 x 64 chains (3072 bytes by 64 lines each) fill the width of the
// memory; the sixth takes the place of the one drawn longest ago.
TEST_F(SmallMemory, EvictionTakesTheOlderOfEqualTextures) {
  DispTestRecord(TRUE);
  std::vector<uint32_t> base(7);
  for (GLuint t = 1; t <= 6; ++t) {
    glBindTexture(GL_TEXTURE_2D, t);
    for (int i = 0; i <= 10; ++i) {
      const int wd = 1024 >> i, ht = 64 >> i > 0 ? 64 >> i : 1;
      std::vector<uint8_t> px(size_t(wd) * ht * 3, uint8_t(t));
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      glTexImage2D(GL_TEXTURE_2D, i, GL_RGB, wd, ht, 0, GL_RGB, GL_UNSIGNED_BYTE, px.data());
    }
    glClear(GL_COLOR_BUFFER_BIT);  // each in a frame of its own
    textureEscapes();
    quad();
    std::vector<Escape> e = textureEscapes();
    if (t <= 5) {
      ASSERT_EQ(e.size(), 12u) << t;  // the allocation and 11 levels
      EXPECT_EQ(e[0].w[4], size(3072, 64)) << t;
      base[t] = e[1].w[0];  // where its level 0 went
    } else {
      // A request that finds no room, the free of texture 1, the request again, the levels.
      ASSERT_EQ(e.size(), 14u);
      EXPECT_EQ(e[0].op, DWORD(TEXMEM_ALLOC));
      EXPECT_EQ(e[1].op, DWORD(TEXMEM_FREE));
      EXPECT_EQ(e[1].w[3], base[1]);  // the free's board address (request word 1)
      EXPECT_EQ(e[2].op, DWORD(TEXMEM_ALLOC));
      EXPECT_EQ(e[3].w[0], base[1]);
    }
  }
  // The resident byte follows the cache: texture 1 was evicted.
  GLint resident = -1;
  glBindTexture(GL_TEXTURE_2D, 1);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_RESIDENT, &resident);
  EXPECT_EQ(resident, GL_FALSE);
  glBindTexture(GL_TEXTURE_2D, 6);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_RESIDENT, &resident);
  EXPECT_EQ(resident, GL_TRUE);
  std::vector<GLuint> names{1, 2, 3, 4, 5, 6};
  GLboolean res[6];
  EXPECT_EQ(glAreTexturesResident(6, names.data(), res), GL_FALSE);
  const GLboolean want[6] = {GL_FALSE, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(res[i], want[i]) << i;
  glDeleteTextures(6, names.data());
}

// A 128 x 128 chain needs 128 lines, the memory has 64: the request is made
// twice (around the eviction pass), nothing is downloaded, and the quad draws
// untextured, in the vertex's colour.
TEST_F(SmallMemory, ATextureLargerThanTheMemoryDrawsUntextured) {
  chain(1, 128);
  DispTestRecord(TRUE);
  quad();
  const std::vector<Escape> e = textureEscapes();
  EXPECT_EQ(count(e, OGLCMD_TEXTURE_MEMORY, TEXMEM_ALLOC), 2);
  EXPECT_EQ(count(e, OGLCMD_LOAD_TEXTURE_LEVEL), 0);
  EXPECT_EQ(BoardTestRegister(0x5C0) & 0x80000000u, 0u);  // the board's texturing is off
  EXPECT_EQ(BoardTestPixel(BOARD_PLANE_BACK, 100 + 160, 40 + 120), 0xFFFFFFFFu);
  GLboolean res;
  const GLuint one = 1;
  EXPECT_EQ(glAreTexturesResident(1, &one, &res), GL_FALSE);
  glDeleteTextures(1, &one);
}

// Without the host record that keeps a texture resident, primitives go to the
// software rasterizer, which sends pixels instead of triangles.
TEST_F(Residency, AFailedHostRecordPutsPrimitivesOnTheSoftwarePath) {
  chain(1, 8);
  glFlush();
  BoardTestReset();
  NtTestFailAllocation(1);
  quad();
  NtTestFailAllocation(0);
  int triangles = 0, points = 0;
  for (const BoardPrimitive& p : BoardTestPrimitives()) triangles += p.kind == BOARD_PRIM_TRIANGLE, points += p.kind == BOARD_PRIM_POINT;
  EXPECT_EQ(triangles, 0);
  EXPECT_GT(points, 100);
  EXPECT_EQ(DispTestTextureAllocations(nullptr), 0);  // the memory was given back
  const GLuint one = 1;
  glDeleteTextures(1, &one);
}

TEST_F(Residency, MemoryIsGivenBackWhenTheShareGroupEnds) {
  Window w2{500};
  HGLRC other = wglCreateContext(w2.hdc);
  ASSERT_TRUE(wglShareLists(rc, other));
  chain(1);
  quad();
  ASSERT_EQ(DispTestTextureAllocations(nullptr), 1);
  ASSERT_TRUE(wglMakeCurrent(w2.hdc, other));
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, 1);
  quad();
  EXPECT_EQ(DispTestTextureAllocations(nullptr), 1);  // one cache for the group
  ASSERT_TRUE(wglMakeCurrent(w.hdc, rc));
  wglDeleteContext(other);
  EXPECT_EQ(DispTestTextureAllocations(nullptr), 1);  // the group lives on in rc

  // A context with a cache of its own that then joins the group gives its memory back.
  HGLRC lone = wglCreateContext(w2.hdc);
  ASSERT_TRUE(wglMakeCurrent(w2.hdc, lone));
  glEnable(GL_TEXTURE_2D);
  chain(0);  // the default texture: a named one would make the name space refuse to be shared
  quad();
  EXPECT_EQ(DispTestTextureAllocations(nullptr), 2);
  ASSERT_TRUE(wglMakeCurrent(w.hdc, rc));
  ASSERT_TRUE(wglShareLists(rc, lone));
  EXPECT_EQ(DispTestTextureAllocations(nullptr), 1);
  wglDeleteContext(lone);
}

// A 2 x 2 texture (ARGB 4444 on the board) over the whole window: each
// quarter of the frame shows one texel, and the trace carries each vertex's u
// and v.
TEST_F(Residency, ATexturedQuadShowsItsTextureInTheFrameAndItsUVInTheTrace) {
  const std::string trace = testing::TempDir() + "residency_trace_" + std::to_string(getpid()) + ".txt";
  glFinish();  // the display driver has set the board's outputs once for the process
  ASSERT_TRUE(BoardSetOutputs(trace.c_str(), nullptr));
  const uint8_t texels[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
  const uint8_t last[4] = {9, 9, 9, 255};
  glBindTexture(GL_TEXTURE_2D, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  glTexImage2D(GL_TEXTURE_2D, 1, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, last);
  glColor3f(1, 1, 1);  // modulated by white
  texturedSquare();
  glFinish();
  BoardSetOutputs(nullptr, nullptr);
  // Window (100, 40), 320 x 240; texel row 0 is the bottom of the window. The
  // default filters magnify linearly: the pixels over the texel centres show
  // each texel (within 2 levels: the neighbours' weight).
  const struct {
    int x, y;
    uint32_t argb;
  } at[] = {{100 + 80, 40 + 179, 0xFFFF0000}, {100 + 240, 40 + 179, 0xFF00FF00},
            {100 + 80, 40 + 59, 0xFF0000FF}, {100 + 240, 40 + 59, 0xFFFFFFFF}};
  for (const auto& p : at)
    for (int shift = 0; shift < 32; shift += 8)
      EXPECT_NEAR(int(BoardTestPixel(BOARD_PLANE_BACK, p.x, p.y) >> shift & 0xFF), int(p.argb >> shift & 0xFF), 2)
          << p.x << "," << p.y;
  std::ifstream in(trace);
  std::stringstream text;
  text << in.rdbuf();
  std::remove(trace.c_str());
  // "tri" lines: x y z a r g b u v per vertex; the corners carry u and v of 0 and 1.
  int tris = 0, ones = 0;
  std::string line;
  while (std::getline(text, line)) {
    if (line.rfind("tri ", 0) != 0) continue;
    ++tris;
    std::istringstream f(line.substr(4));
    for (int v = 0; v < 3; ++v) {
      float x, y, z, a, r, g, b, u, tv;
      f >> x >> y >> z >> a >> r >> g >> b >> u >> tv;
      EXPECT_TRUE((u == 0 || u == 1) && (tv == 0 || tv == 1)) << line;
      ones += (u == 1) + (tv == 1);
    }
  }
  EXPECT_EQ(tris, 2);
  EXPECT_EQ(ones, 6);  // two triangles of a quad: three of their six corners at u = 1, three at v = 1
  const GLuint one = 1;
  glDeleteTextures(1, &one);
}

}  // namespace
