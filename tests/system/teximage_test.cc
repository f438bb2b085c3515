// Texture images through the runtime: the board texel format each internal
// format gets, the board-layout words every builder makes from client images
// and software images and the way back, the argument errors of the image,
// sub-image, copy and query commands, and levels that display lists build.
#include <gtest/gtest.h>
#include <windows.h>
#include <GL/gl.h>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>
#include "oglnt/glcontext.h"
#include "oglnt/image/texlevel.h"
#include "window.h"

namespace {
using Bytes = std::vector<uint8_t>;
using Words = std::vector<uint32_t>;

// Four texels that exercise rounding in every field.
const Bytes kTexels = {0xFF, 0x80, 0x10, 0x40, 0x00, 0x33, 0xCC, 0xFF, 0x07, 0x03, 0xF8, 0x88, 0x12, 0x34, 0x56, 0x78};

class TexImages : public WindowContextTest {
 protected:
  TexImages() : WindowContextTest(100) {}
  void TearDown() override {
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    WindowContextTest::TearDown();
  }
  GlContext* gc() { return GlGetCurrentContext(); }
  void wideTexels(bool on) {
    uint32_t& f = gc()->urp.flags.pf2;
    f = on ? f | URP_PF2_THREAD_FEATURE2 : f & ~uint32_t{URP_PF2_THREAD_FEATURE2};
  }
  TexMachine* machine(GLenum target) { return gc()->tex.boundMachine[target == GL_TEXTURE_1D ? 0 : 1]; }
  TexLevel* level(GLenum target, int i = 0) { return machine(target)->levels[i].level; }
  static Words words(const TexLevel* l) {
    if (!l || !l->boardImage) return {};
    return Words(l->boardImage, l->boardImage + l->boardBytes / 4);
  }
  Words words(GLenum target, int i = 0) { return words(level(target, i)); }
  Bytes readBack(GLenum target, size_t texels, GLenum format = GL_RGBA) {
    Bytes b(texels * (format == GL_RGBA ? 4 : format == GL_LUMINANCE_ALPHA ? 2 : 1), 0xEE);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(target, 0, format, GL_UNSIGNED_BYTE, b.data());
    return b;
  }
};

TEST_F(TexImages, InternalFormatsChooseTheirBoardFormatAndReportItsSizes) {
  struct Case {
    GLint internal;
    bool wide;
    TexBoardFormat format;
    GLint red, green, blue, alpha, luminance, intensity;
  } cases[] = {
      {GL_LUMINANCE, false, TEXFMT_L8, 0, 0, 0, 0, 8, 0},
      {GL_LUMINANCE12, true, TEXFMT_L8, 0, 0, 0, 0, 8, 0},
      {2, false, TEXFMT_LA88, 0, 0, 0, 8, 8, 0},
      {GL_ALPHA4, false, TEXFMT_A8, 0, 0, 0, 8, 0, 0},
      {GL_INTENSITY, false, TEXFMT_I8, 0, 0, 0, 0, 0, 8},
      {GL_RGB, false, TEXFMT_RGB565, 5, 6, 5, 0, 0, 0},
      {GL_RGB, true, TEXFMT_XRGB8888, 8, 8, 8, 0, 0, 0},
      // Sized formats get the board format closest to the sizes they ask for.
      {GL_RGB8, false, TEXFMT_XRGB8888, 8, 8, 8, 0, 0, 0},
      {GL_RGB8, true, TEXFMT_XRGB8888, 8, 8, 8, 0, 0, 0},
      {GL_RGB12, false, TEXFMT_XRGB8888, 8, 8, 8, 0, 0, 0},
      {GL_RGB5, false, TEXFMT_RGB565, 5, 6, 5, 0, 0, 0},
      {GL_R3_G3_B2, false, TEXFMT_RGB565, 5, 6, 5, 0, 0, 0},
      {3, false, TEXFMT_RGB565, 5, 6, 5, 0, 0, 0},
      {GL_RGBA, false, TEXFMT_ARGB4444, 4, 4, 4, 4, 0, 0},
      {GL_RGBA8, false, TEXFMT_ARGB8888, 8, 8, 8, 8, 0, 0},
      {GL_RGBA8, true, TEXFMT_ARGB8888, 8, 8, 8, 8, 0, 0},
      {GL_RGB10_A2, false, TEXFMT_ARGB8888, 8, 8, 8, 8, 0, 0},
      {GL_RGBA16, false, TEXFMT_ARGB8888, 8, 8, 8, 8, 0, 0},
      {GL_RGBA4, false, TEXFMT_ARGB4444, 4, 4, 4, 4, 0, 0},
      {GL_RGBA2, false, TEXFMT_ARGB4444, 4, 4, 4, 4, 0, 0},
      {4, true, TEXFMT_ARGB8888, 8, 8, 8, 8, 0, 0},
      {GL_BGRA_EXT, false, TEXFMT_ARGB4444, 4, 4, 4, 4, 0, 0},
  };
  const GLenum sizes[] = {GL_TEXTURE_RED_SIZE,   GL_TEXTURE_GREEN_SIZE,     GL_TEXTURE_BLUE_SIZE,
                          GL_TEXTURE_ALPHA_SIZE, GL_TEXTURE_LUMINANCE_SIZE, GL_TEXTURE_INTENSITY_SIZE};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.internal << (c.wide ? " wide" : ""));
    wideTexels(c.wide);
    glTexImage2D(GL_TEXTURE_2D, 0, c.internal, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, kTexels.data());
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const TexLevel* l = level(GL_TEXTURE_2D);
    EXPECT_EQ(l->texelBits, c.format & TEXFMT_SIZE_MASK);
    const GLint want[6] = {c.red, c.green, c.blue, c.alpha, c.luminance, c.intensity};
    for (int k = 0; k < 6; ++k) {
      GLint v = -1;
      glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, sizes[k], &v);
      EXPECT_EQ(v, want[k]) << k;
    }
    GLint components = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPONENTS, &components);
    EXPECT_EQ(components, c.internal);
    // Eight bits a component give the image back exactly.
    if (c.format == TEXFMT_ARGB8888) {
      EXPECT_EQ(readBack(GL_TEXTURE_2D, 4), kTexels);
    }
  }
  wideTexels(false);
}

// Every builder packs the same texels into the same words: the direct path of
// glTexImage2D, the general path (1D images and float images), and the
// builder of display-list levels; reading back and loading again gives the
// same words.
TEST_F(TexImages, EveryFormatPacksTheSameWordsByEveryBuilderAndRoundTrips) {
  struct Case {
    const char* name;
    GLint internal;
    bool wide;
    Words golden;
  } cases[] = {
      {"L8", GL_LUMINANCE, false, {0x120700FF}},
      {"A8", GL_ALPHA, false, {0x7888FF40}},
      {"I8", GL_INTENSITY, false, {0x120700FF}},
      {"LA88", GL_LUMINANCE_ALPHA, false, {0xFF0040FF, 0x78128807}},
      {"RGB565", GL_RGB, false, {0x01B9FC02, 0x11AA083E}},
      {"ARGB4444", GL_RGBA, false, {0xF03C4F81, 0x7135800F}},
      {"XRGB8888", GL_RGB, true, {0xFFFF8010, 0xFF0033CC, 0xFF0703F8, 0xFF123456}},
      {"ARGB8888", GL_RGBA, true, {0x40FF8010, 0xFF0033CC, 0x880703F8, 0x78123456}},
  };
  std::vector<float> floats;
  for (uint8_t b : kTexels) floats.push_back(static_cast<float>(b) / 255.0f);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wideTexels(c.wide);
    glTexImage2D(GL_TEXTURE_2D, 0, c.internal, 4, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, kTexels.data());
    EXPECT_EQ(words(GL_TEXTURE_2D), c.golden) << "direct";
    EXPECT_EQ(level(GL_TEXTURE_2D)->softImage, nullptr);
    glTexImage2D(GL_TEXTURE_2D, 0, c.internal, 4, 1, 0, GL_RGBA, GL_FLOAT, floats.data());
    EXPECT_EQ(words(GL_TEXTURE_2D), c.golden) << "float";
    EXPECT_EQ(level(GL_TEXTURE_2D)->softImage, nullptr);
    glTexImage1D(GL_TEXTURE_1D, 0, c.internal, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, kTexels.data());
    EXPECT_EQ(words(GL_TEXTURE_1D), c.golden) << "general";
    glNewList(1, GL_COMPILE);
    glTexImage2D(GL_TEXTURE_2D, 0, c.internal, 4, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, kTexels.data());
    glEndList();
    glCallList(1);
    EXPECT_EQ(words(GL_TEXTURE_2D), c.golden) << "list";
    EXPECT_EQ(level(GL_TEXTURE_2D)->boardSize, static_cast<uint32_t>(c.golden.size() * 4) | 1u << 14);
    // Back to the client and in again.
    const Bytes back = readBack(GL_TEXTURE_2D, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, c.internal, 4, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
    EXPECT_EQ(words(GL_TEXTURE_2D), c.golden) << "round trip";
    glDeleteLists(1, 1);
  }
  wideTexels(false);
  // 8-bit formats read back exactly; luminance and intensity come back as red.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE_ALPHA, 4, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, kTexels.data());
  EXPECT_EQ(readBack(GL_TEXTURE_2D, 4), Bytes({0xFF, 0, 0, 0x40, 0, 0, 0, 0xFF, 0x07, 0, 0, 0x88, 0x12, 0, 0, 0x78}));
  glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, 4, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, kTexels.data());
  EXPECT_EQ(readBack(GL_TEXTURE_2D, 4, GL_ALPHA), Bytes({0x40, 0xFF, 0x88, 0x78}));
}

TEST_F(TexImages, RowLayoutGoldenWords) {
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // A 4 x 4 L8 level with border 1 has 2 words a row; the second holds
  // texels 4 and 5 in its low bytes.
  Bytes l(36);
  for (size_t i = 0; i < l.size(); ++i) l[i] = static_cast<uint8_t>(i + 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, 6, 6, 1, GL_LUMINANCE, GL_UNSIGNED_BYTE, l.data());
  Words w = words(GL_TEXTURE_2D);
  ASSERT_EQ(w.size(), 12u);
  EXPECT_EQ(level(GL_TEXTURE_2D)->boardSize, 8u | 6u << 14);
  for (uint32_t y = 0; y < 6; ++y) {
    const uint32_t t = 6 * y + 1;
    EXPECT_EQ(w[2 * y], t | (t + 1) << 8 | (t + 2) << 16 | (t + 3) << 24) << y;
    EXPECT_EQ(w[2 * y + 1], (t + 4) | (t + 5) << 8) << y;
  }
  // A 3-texel ARGB4444 row ends with the word 0xF000 << 16 | texel 2, from the
  // software image and from a list's builder alike.
  Bytes rgba(36, 0);
  for (int i = 0; i < 9; ++i) rgba[4 * i] = rgba[4 * i + 3] = 0xFF;  // opaque red: 0xFF00
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 3, 3, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  const Words red = {0xFF00FF00, 0xF000FF00, 0xFF00FF00, 0xF000FF00, 0xFF00FF00, 0xF000FF00};
  EXPECT_EQ(words(GL_TEXTURE_2D), red);
  glNewList(1, GL_COMPILE_AND_EXECUTE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 3, 3, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  // The list's builder fills an A8 row's last place from opaque black.
  glTexImage2D(GL_TEXTURE_2D, 1, GL_ALPHA, 3, 3, 1, GL_ALPHA, GL_UNSIGNED_BYTE, l.data());
  glEndList();
  EXPECT_EQ(words(GL_TEXTURE_2D), red);
  EXPECT_EQ(words(GL_TEXTURE_2D, 1), Words({0xFF030201, 0xFF060504, 0xFF090807}));
  glDeleteLists(1, 1);
  // Float components are clamped: 1.5 packs as 255, -0.2 as 0; 0.5 rounds up.
  const float f[4] = {1.5f, -0.2f, 0.5f, 1.0f};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, 4, 1, 0, GL_LUMINANCE, GL_FLOAT, f);
  EXPECT_EQ(words(GL_TEXTURE_2D), Words({0xFF8000FF}));
  glNewList(1, GL_COMPILE_AND_EXECUTE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, 4, 1, 0, GL_LUMINANCE, GL_FLOAT, f);
  glEndList();
  EXPECT_EQ(words(GL_TEXTURE_2D), Words({0xFF8000FF}));
  glDeleteLists(1, 1);
}

// What a bad call may not change: every slot of the four bound machines and
// the level records and images they hold.
struct LevelState {
  std::vector<uint8_t> bytes;
  bool operator==(const LevelState&) const = default;
};
LevelState snapshot(GlContext* gc) {
  LevelState s;
  auto add = [&](const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    s.bytes.insert(s.bytes.end(), b, b + n);
  };
  for (unsigned t = 0; t < TEX_TARGETS; ++t) {
    const TexMachine* m = gc->tex.boundMachine[t];
    add(m->levels, sizeof m->levels);
    add(&m->maxLevel, sizeof m->maxLevel);
    for (const TexLevelSlot& slot : m->levels) {
      if (!slot.level) continue;
      add(slot.level, sizeof(TexLevel));
      if (slot.level->boardImage) add(slot.level->boardImage, slot.level->boardBytes);
    }
  }
  return s;
}

TEST_F(TexImages, BadArgumentsRecordTheirErrorAndChangeNothing) {
  const Bytes px(4 * 2050 * 4, 0x5A);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  glTexImage1D(GL_TEXTURE_1D, 0, GL_RGB, 4, 0, GL_RGB, GL_UNSIGNED_BYTE, px.data());
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  const void* p = px.data();
  void* out = const_cast<uint8_t*>(px.data() + 8192);
  GLint iv;
  struct Bad {
    const char* name;
    std::function<void()> call;
    GLenum error;
  } cases[] = {
      {"2D image on the 1D target", [&] { glTexImage2D(GL_TEXTURE_1D, 0, 4, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, p); }, GL_INVALID_ENUM},
      {"2D image on the 1D proxy", [&] { glTexImage2D(GL_PROXY_TEXTURE_1D, 0, 4, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, p); }, GL_INVALID_ENUM},
      {"1D image on the 2D target", [&] { glTexImage1D(GL_TEXTURE_2D, 0, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, p); }, GL_INVALID_ENUM},
      {"unknown target", [&] { glTexImage2D(GL_TEXTURE_ENV, 0, 4, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, p); }, GL_INVALID_ENUM},
      {"bitmap of colours", [&] { glTexImage2D(GL_TEXTURE_2D, 0, 4, 4, 4, 0, GL_RGBA, GL_BITMAP, p); }, GL_INVALID_ENUM},
      {"unknown type", [&] { glTexImage2D(GL_TEXTURE_2D, 0, 4, 4, 4, 0, GL_RGBA, GL_DOUBLE, p); }, GL_INVALID_ENUM},
      {"depth format", [&] { glTexImage2D(GL_TEXTURE_2D, 0, 4, 4, 4, 0, GL_DEPTH_COMPONENT, GL_FLOAT, p); }, GL_INVALID_ENUM},
      {"stencil format", [&] { glTexImage1D(GL_TEXTURE_1D, 0, 4, 4, 0, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, p); }, GL_INVALID_ENUM},
      {"level -1", [&] { glTexImage2D(GL_TEXTURE_2D, -1, 4, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, p); }, GL_INVALID_VALUE},
      {"level 11", [&] { glTexImage1D(GL_TEXTURE_1D, 11, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, p); }, GL_INVALID_VALUE},
      {"internal format 5", [&] { glTexImage2D(GL_TEXTURE_2D, 0, 5, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, p); }, GL_INVALID_VALUE},
      {"internal format 0", [&] { glTexImage2D(GL_TEXTURE_2D, 0, 0, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, p); }, GL_INVALID_VALUE},
      {"colour-index internal format", [&] { glTexImage2D(GL_TEXTURE_2D, 0, GL_COLOR_INDEX, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, p); }, GL_INVALID_VALUE},
      {"border 2", [&] { glTexImage2D(GL_TEXTURE_2D, 0, 4, 6, 6, 2, GL_RGBA, GL_UNSIGNED_BYTE, p); }, GL_INVALID_VALUE},
      {"border -1", [&] { glTexImage1D(GL_TEXTURE_1D, 0, 4, 4, -1, GL_RGBA, GL_UNSIGNED_BYTE, p); }, GL_INVALID_VALUE},
      {"width 3", [&] { glTexImage2D(GL_TEXTURE_2D, 0, 4, 3, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, p); }, GL_INVALID_VALUE},
      {"height 5", [&] { glTexImage2D(GL_TEXTURE_2D, 0, 4, 4, 5, 0, GL_RGBA, GL_UNSIGNED_BYTE, p); }, GL_INVALID_VALUE},
      {"width -1", [&] { glTexImage1D(GL_TEXTURE_1D, 0, 4, -1, 0, GL_RGBA, GL_UNSIGNED_BYTE, p); }, GL_INVALID_VALUE},
      {"width 0 with a border", [&] { glTexImage1D(GL_TEXTURE_1D, 0, 4, 0, 1, GL_RGBA, GL_UNSIGNED_BYTE, p); }, GL_INVALID_VALUE},
      {"width 2048", [&] { glTexImage2D(GL_TEXTURE_2D, 0, 4, 2048, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, p); }, GL_INVALID_VALUE},
      {"1D width 2048 with border", [&] { glTexImage1D(GL_TEXTURE_1D, 0, 4, 2050, 1, GL_RGBA, GL_UNSIGNED_BYTE, p); }, GL_INVALID_VALUE},
      {"image inside Begin", [&] { glBegin(GL_POINTS); glTexImage2D(GL_TEXTURE_2D, 0, 4, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, p); glEnd(); }, GL_INVALID_OPERATION},
      {"sub-image on a proxy", [&] { glTexSubImage2D(GL_PROXY_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p); }, GL_INVALID_ENUM},
      {"1D sub-image on the 2D target", [&] { glTexSubImage1D(GL_TEXTURE_2D, 0, 0, 1, GL_RGBA, GL_UNSIGNED_BYTE, p); }, GL_INVALID_ENUM},
      {"sub-image bad format", [&] { glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, p); }, GL_INVALID_ENUM},
      {"sub-image level 11", [&] { glTexSubImage2D(GL_TEXTURE_2D, 11, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p); }, GL_INVALID_VALUE},
      {"sub-image of a missing level", [&] { glTexSubImage2D(GL_TEXTURE_2D, 3, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p); }, GL_INVALID_OPERATION},
      {"sub-image left of the level", [&] { glTexSubImage2D(GL_TEXTURE_2D, 0, -1, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p); }, GL_INVALID_VALUE},
      {"sub-image past the top", [&] { glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 2, 1, 3, GL_RGBA, GL_UNSIGNED_BYTE, p); }, GL_INVALID_VALUE},
      {"sub-image width -1", [&] { glTexSubImage1D(GL_TEXTURE_1D, 0, 0, -1, GL_RGBA, GL_UNSIGNED_BYTE, p); }, GL_INVALID_VALUE},
      {"1D sub-image past the end", [&] { glTexSubImage1D(GL_TEXTURE_1D, 0, 3, 2, GL_RGBA, GL_UNSIGNED_BYTE, p); }, GL_INVALID_VALUE},
      {"sub-image inside Begin", [&] { glBegin(GL_POINTS); glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p); glEnd(); }, GL_INVALID_OPERATION},
      {"copy internal format 7", [&] { glCopyTexImage2D(GL_TEXTURE_2D, 0, 7, 0, 0, 4, 4, 0); }, GL_INVALID_VALUE},
      {"copy into the 2D proxy", [&] { glCopyTexImage2D(GL_PROXY_TEXTURE_2D, 0, GL_RGBA, 0, 0, 4, 4, 0); }, GL_INVALID_ENUM},
      {"copy into the 1D proxy", [&] { glCopyTexImage1D(GL_PROXY_TEXTURE_1D, 0, GL_RGBA, 0, 0, 4, 0); }, GL_INVALID_ENUM},
      {"copy width 3", [&] { glCopyTexImage1D(GL_TEXTURE_1D, 0, GL_RGB, 0, 0, 3, 0); }, GL_INVALID_VALUE},
      {"copy into a missing level", [&] { glCopyTexSubImage2D(GL_TEXTURE_2D, 2, 0, 0, 0, 0, 1, 1); }, GL_INVALID_OPERATION},
      {"copy past the end", [&] { glCopyTexSubImage1D(GL_TEXTURE_1D, 0, 2, 0, 0, 3); }, GL_INVALID_VALUE},
      {"level query bad pname", [&] { glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WRAP_S, &iv); }, GL_INVALID_ENUM},
      {"level query level 11", [&] { glGetTexLevelParameteriv(GL_TEXTURE_2D, 11, GL_TEXTURE_WIDTH, &iv); }, GL_INVALID_VALUE},
      {"level query bad target", [&] { glGetTexLevelParameteriv(GL_TEXTURE_ENV, 0, GL_TEXTURE_WIDTH, &iv); }, GL_INVALID_ENUM},
      {"image read of a proxy", [&] { glGetTexImage(GL_PROXY_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out); }, GL_INVALID_ENUM},
      {"image read as colour index", [&] { glGetTexImage(GL_TEXTURE_2D, 0, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, out); }, GL_INVALID_ENUM},
      {"image read level 11", [&] { glGetTexImage(GL_TEXTURE_2D, 11, GL_RGBA, GL_UNSIGNED_BYTE, out); }, GL_INVALID_VALUE},
  };
  for (const Bad& b : cases) {
    SCOPED_TRACE(b.name);
    const LevelState before = snapshot(gc());
    b.call();
    EXPECT_EQ(glGetError(), b.error);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(snapshot(gc()) == before);
  }
}

TEST_F(TexImages, SizesAtTheLimitsAndProxies) {
  const Bytes px(66 * 66 * 4, 0x40);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 0, 0, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(level(GL_TEXTURE_2D)->W, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 66, 66, 1, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  GLint v[4];
  const GLenum pnames[4] = {GL_TEXTURE_WIDTH, GL_TEXTURE_HEIGHT, GL_TEXTURE_BORDER, GL_TEXTURE_COMPONENTS};
  auto query = [&](GLenum target, int lvl) {
    for (int k = 0; k < 4; ++k) glGetTexLevelParameteriv(target, lvl, pnames[k], &v[k]);
    return std::vector<GLint>(v, v + 4);
  };
  EXPECT_EQ(query(GL_TEXTURE_2D, 0), std::vector<GLint>({66, 66, 1, GL_RGBA}));
  EXPECT_EQ(query(GL_TEXTURE_2D, 1), std::vector<GLint>({0, 0, 0, 1}));  // never specified: OpenGL's initial state
  glTexImage1D(GL_TEXTURE_1D, 0, GL_LUMINANCE, 10, 1, GL_LUMINANCE, GL_UNSIGNED_BYTE, px.data());
  EXPECT_EQ(query(GL_TEXTURE_1D, 0), std::vector<GLint>({10, 1, 1, GL_LUMINANCE}));
  // Too large on a proxy: no error, an emptied level (its internal format 0
  // too); in range: sizes, no images.
  glTexImage2D(GL_PROXY_TEXTURE_2D, 0, GL_RGBA, 2048, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(query(GL_PROXY_TEXTURE_2D, 0), std::vector<GLint>({0, 0, 0, 0}));
  glTexImage2D(GL_PROXY_TEXTURE_2D, 0, GL_RGB8, 64, 32, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  EXPECT_EQ(query(GL_PROXY_TEXTURE_2D, 0), std::vector<GLint>({64, 32, 0, GL_RGB8}));
  glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_GREEN_SIZE, &v[0]);
  EXPECT_EQ(v[0], 8);  // GL_RGB8: 8 bits a component
  const TexLevel* proxy = gc()->tex.boundMachine[3]->levels[0].level;
  EXPECT_EQ(proxy->boardImage, nullptr);
  EXPECT_EQ(proxy->softImage, nullptr);
  glTexImage1D(GL_PROXY_TEXTURE_1D, 0, GL_ALPHA, 2050, 1, GL_ALPHA, GL_UNSIGNED_BYTE, nullptr);
  EXPECT_EQ(query(GL_PROXY_TEXTURE_1D, 0), std::vector<GLint>({0, 0, 0, 0}));
  // Level 0 sets the machine's maximum level; other levels fill their slot only.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 16, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  glTexImage2D(GL_TEXTURE_2D, 1, GL_RGBA, 8, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  EXPECT_EQ(machine(GL_TEXTURE_2D)->maxLevel, 4);
  EXPECT_EQ(level(GL_TEXTURE_2D, 1)->W, 8);
}

// A proxy query changes no texture state: the bound 8 x 8 texture draws the
// same texels after proxies of other sizes, in range and too large, 2D and 1D.
// A full-window quad, nearest filtering, modulated by white: each quadrant of
// the window shows its quadrant of the texture.
TEST_F(TexImages, AProxyQueryLeavesTheBoundTextureAsItWas) {
  const uint32_t quadrant[4] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF};  // RGBA bytes, little-endian
  std::vector<uint32_t> texels(64);
  for (int t = 0; t < 8; ++t)
    for (int s = 0; s < 8; ++s) texels[t * 8 + s] = quadrant[(t / 4) * 2 + s / 4];
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glEnable(GL_TEXTURE_2D);
  glDrawBuffer(GL_FRONT);
  glReadBuffer(GL_FRONT);
  auto draw = [&] {
    glClearColor(0.5f, 0.5f, 0.5f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1, 1, 1);
    texturedSquare();
    // The centre of each quadrant, in window rows from the bottom.
    std::vector<uint32_t> got;
    for (auto [x, y] : {std::pair{80, 60}, std::pair{240, 60}, std::pair{80, 180}, std::pair{240, 180}}) {
      uint8_t p[4];
      glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
      got.push_back(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
    }
    return got;
  };
  const std::vector<uint32_t> want(quadrant, quadrant + 4);
  ASSERT_EQ(draw(), want);
  const Bytes none;
  struct Proxy {
    GLenum target;
    GLsizei width, height;
  } proxies[] = {{GL_PROXY_TEXTURE_2D, 64, 64}, {GL_PROXY_TEXTURE_2D, 2, 256}, {GL_PROXY_TEXTURE_2D, 2048, 2048},
                 {GL_PROXY_TEXTURE_1D, 128, 1}};
  for (const Proxy& p : proxies) {
    SCOPED_TRACE(::testing::Message() << p.target << " " << p.width << " x " << p.height);
    if (p.target == GL_PROXY_TEXTURE_2D)
      glTexImage2D(p.target, 0, GL_RGBA, p.width, p.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    else
      glTexImage1D(p.target, 0, GL_RGBA, p.width, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    GLint w = -1;
    glGetTexLevelParameteriv(p.target, 0, GL_TEXTURE_WIDTH, &w);
    EXPECT_EQ(w, p.width > 1024 ? 0 : p.width);
    EXPECT_EQ(draw(), want);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    EXPECT_EQ(w, 8);
  }
}

// The direct path of glTexImage2D takes only what its converter reads and
// only the identity transfer; anything else is converted with the transfer.
TEST_F(TexImages, TheDirectPathAndTheGeneralPathAgree) {
  const Bytes grey = {0x80, 0x80, 0x80, 0x80};
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const auto transfer = [](float scale, float bias) {
    for (GLenum e : {GL_RED_SCALE, GL_GREEN_SCALE, GL_BLUE_SCALE, GL_ALPHA_SCALE}) glPixelTransferf(e, scale);
    for (GLenum e : {GL_RED_BIAS, GL_GREEN_BIAS, GL_BLUE_BIAS, GL_ALPHA_BIAS}) glPixelTransferf(e, bias);
  };
  const auto halfAndQuarter = [&] { transfer(0.5f, 0.25f); };
  struct Case {
    const char* name;
    std::function<void()> setup;
    GLenum format;
    Bytes want;  // the texel read back as RGBA
  } cases[] = {
      {"RGBA", [] {}, GL_RGBA, {0x80, 0x80, 0x80, 0x80}},
      {"red scale 0.5", [] { glPixelTransferf(GL_RED_SCALE, 0.5f); }, GL_RGBA, {0x40, 0x80, 0x80, 0x80}},
      {"alpha bias", [] { glPixelTransferf(GL_ALPHA_BIAS, 0.25f); }, GL_RGBA, {0x80, 0x80, 0x80, 0xC0}},
      {"GL_RED", [] {}, GL_RED, {0x80, 0, 0, 0xFF}},
      {"GL_GREEN", [] {}, GL_GREEN, {0, 0x80, 0, 0xFF}},
      {"GL_ALPHA", [] {}, GL_ALPHA, {0, 0, 0, 0x80}},
      {"luminance", [] {}, GL_LUMINANCE, {0x80, 0x80, 0x80, 0xFF}},
      // Missing components are 0 (colours) and 1 (alpha) before the transfer.
      {"GL_RED, scales 0.5 and biases 0.25", halfAndQuarter, GL_RED, {0x80, 0x40, 0x40, 0xBF}},
      {"GL_ALPHA, scales 0.5 and biases 0.25", halfAndQuarter, GL_ALPHA, {0x40, 0x40, 0x40, 0x80}},
      {"GL_RGB, scales 0.5 and biases 0.25", halfAndQuarter, GL_RGB, {0x80, 0x80, 0x80, 0xBF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.setup();
    wideTexels(true);  // 8 bits a component, so the texel reads back exactly
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, c.format, GL_UNSIGNED_BYTE, grey.data());
    EXPECT_EQ(readBack(GL_TEXTURE_2D, 1), c.want);
    wideTexels(false);
    transfer(1.0f, 0.0f);
  }
}

// Images of unsigned shorts give each texel field the level nearest to the
// short's value on the direct path, as the general path (the same values as
// floats) does; values near a field's rounding boundary, where the high byte
// alone rounds the other way.
TEST_F(TexImages, ShortImagesGiveTheNearestFieldValues) {
  const std::vector<uint16_t> shorts = {2200, 6600, 0xFFFF, 0, 6500, 2150, 34000, 0x8000,
                                        10000, 45000, 1100, 65000, 4400, 30000, 60000, 2230};
  std::vector<float> floats;
  for (uint16_t v : shorts) floats.push_back(static_cast<float>(v / 65535.0));
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (GLint internal : {GL_RGBA, GL_RGB, GL_LUMINANCE_ALPHA}) {
    SCOPED_TRACE(testing::Message() << "internal format 0x" << std::hex << internal);
    const GLenum format = internal == GL_LUMINANCE_ALPHA ? GL_LUMINANCE_ALPHA : GL_RGBA;
    glTexImage2D(GL_TEXTURE_2D, 0, internal, 2, 2, 0, format, GL_FLOAT, floats.data());
    const Words general = words(GL_TEXTURE_2D);
    glTexImage2D(GL_TEXTURE_2D, 0, internal, 2, 2, 0, format, GL_UNSIGNED_SHORT, shorts.data());
    EXPECT_EQ(words(GL_TEXTURE_2D), general);
  }
  // 4-4-4-4: each field round(15 v / 65535), read back as 17 times it.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_SHORT, shorts.data());
  const Bytes back = readBack(GL_TEXTURE_2D, 4);
  for (size_t i = 0; i < shorts.size(); ++i)
    EXPECT_EQ(back[i], 17 * std::lround(15.0 * shorts[i] / 65535)) << "short " << shorts[i];
}

// Colour-index images become texels through the index-to-RGBA maps, after the
// index shift and offset, whatever GL_MAP_COLOR says (as glDrawPixels
// converts them), on 1D and 2D levels and sub-images, bytes and shorts.
TEST_F(TexImages, ColourIndexImagesGoThroughTheIndexMaps) {
  const GLfloat r[4] = {0.0f, 1.0f, 0.2f, 0.6f}, g[4] = {1.0f, 0.0f, 0.4f, 0.8f};
  const GLfloat b[4] = {0.0f, 0.2f, 1.0f, 0.4f}, a[4] = {1.0f, 0.6f, 0.8f, 0.0f};
  glPixelMapfv(GL_PIXEL_MAP_I_TO_R, 4, r);
  glPixelMapfv(GL_PIXEL_MAP_I_TO_G, 4, g);
  glPixelMapfv(GL_PIXEL_MAP_I_TO_B, 4, b);
  glPixelMapfv(GL_PIXEL_MAP_I_TO_A, 4, a);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const auto want = [&](int i) {
    return Bytes{uint8_t(std::lround(255 * r[i & 3])), uint8_t(std::lround(255 * g[i & 3])),
                 uint8_t(std::lround(255 * b[i & 3])), uint8_t(std::lround(255 * a[i & 3]))};
  };
  const auto texels = [&](std::initializer_list<int> indices) {
    Bytes all;
    for (int i : indices) {
      const Bytes t = want(i);
      all.insert(all.end(), t.begin(), t.end());
    }
    return all;
  };
  const GLubyte bytes[4] = {0, 1, 2, 3};
  const GLushort shorts[4] = {3, 2, 1, 0};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, bytes);
  EXPECT_EQ(readBack(GL_TEXTURE_2D, 4), texels({0, 1, 2, 3}));
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_COLOR_INDEX, GL_UNSIGNED_SHORT, shorts);
  EXPECT_EQ(readBack(GL_TEXTURE_2D, 4), texels({3, 2, 1, 0}));
  glPixelTransferi(GL_INDEX_OFFSET, 1);  // indices 1, 2, 3, 4 (4 wraps to map entry 0)
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 1, 2, 1, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, bytes);
  EXPECT_EQ(readBack(GL_TEXTURE_2D, 4), texels({3, 2, 1, 2}));
  glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA8, 4, 0, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, bytes);
  EXPECT_EQ(readBack(GL_TEXTURE_1D, 4), texels({1, 2, 3, 0}));
  glPixelTransferi(GL_INDEX_OFFSET, 0);
}

// A sub-image rebuilds the software image from the board words and packs it
// again: the texels it does not touch keep their words, for every value of
// the 8-bit and 16-bit formats.
TEST_F(TexImages, SubImagesKeepEveryUntouchedTexel) {
  struct Case {
    const char* name;
    GLint internal;
    GLenum format;
    int width, height;
    std::function<void(uint32_t k, uint8_t* texel)> texel;  // bytes whose board texel is k
  } cases[] = {
      {"L8", GL_LUMINANCE, GL_LUMINANCE, 256, 1, [](uint32_t k, uint8_t* t) { t[0] = uint8_t(k); }},
      {"LA88", GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, 256, 256,
       [](uint32_t k, uint8_t* t) { t[0] = uint8_t(k), t[1] = uint8_t(k >> 8); }},
      {"RGB565", GL_RGB, GL_RGB, 256, 256,
       [](uint32_t k, uint8_t* t) {
         t[0] = uint8_t(((k >> 11) * 255 + 15) / 31), t[1] = uint8_t(((k >> 5 & 63) * 255 + 31) / 63);
         t[2] = uint8_t(((k & 31) * 255 + 15) / 31);
       }},
      {"ARGB4444", GL_RGBA, GL_RGBA, 256, 256,
       [](uint32_t k, uint8_t* t) {
         t[0] = uint8_t((k >> 8 & 15) * 17), t[1] = uint8_t((k >> 4 & 15) * 17), t[2] = uint8_t((k & 15) * 17);
         t[3] = uint8_t((k >> 12) * 17);
       }},
  };
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int e = c.format == GL_LUMINANCE ? 1 : c.format == GL_LUMINANCE_ALPHA ? 2 : c.format == GL_RGB ? 3 : 4;
    const uint32_t n = uint32_t(c.width * c.height);
    Bytes image(n * e);
    for (uint32_t k = 0; k < n; ++k) c.texel(k, &image[k * e]);
    glTexImage2D(GL_TEXTURE_2D, 0, c.internal, c.width, c.height, 0, c.format, GL_UNSIGNED_BYTE, image.data());
    const Words before = words(GL_TEXTURE_2D);
    const uint32_t bits = level(GL_TEXTURE_2D)->texelBits == TEXFMT_SIZE_8 ? 8 : 16, per = 32 / bits;
    for (uint32_t k = 0; k < n; ++k)
      ASSERT_EQ(before[k / per] >> (k % per * bits) & ((1u << bits) - 1), k) << k;
    // The general path builds the same words from the same bytes.
    glTexImage1D(GL_TEXTURE_1D, 0, c.internal, c.width, 0, c.format, GL_UNSIGNED_BYTE, image.data());
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + c.width * bits / 32, words(GL_TEXTURE_1D).begin()));
    // One texel changed in the middle: that place alone differs.
    const uint8_t zero[4] = {};
    glTexSubImage2D(GL_TEXTURE_2D, 0, 1, 0, 1, 1, c.format, GL_UNSIGNED_BYTE, zero);
    const Words after = words(GL_TEXTURE_2D);
    EXPECT_EQ(level(GL_TEXTURE_2D)->softImage, nullptr);
    for (uint32_t k = 0; k < n; ++k)
      ASSERT_EQ(after[k / per] >> (k % per * bits) & ((1u << bits) - 1), k == 1 ? 0 : k) << k;
    // Read back and loaded again: the same words.
    Bytes back(n * e);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, c.format, GL_UNSIGNED_BYTE, back.data());
    glTexImage2D(GL_TEXTURE_2D, 0, c.internal, c.width, c.height, 0, c.format, GL_UNSIGNED_BYTE, back.data());
    EXPECT_TRUE(words(GL_TEXTURE_2D) == after);
  }
}

// A 1D level with a border sends three rows to the board; the rows around
// the texel row repeat it, and a sub-image changes only the texels it names.
TEST_F(TexImages, OneDimensionalLevelsAndTheirSubImages) {
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const Bytes l = {10, 20, 30, 40, 50, 60};
  glTexImage1D(GL_TEXTURE_1D, 0, GL_LUMINANCE, 6, 1, GL_LUMINANCE, GL_UNSIGNED_BYTE, l.data());
  const Words row = {0x281E140A, 0x3C32};
  EXPECT_EQ(words(GL_TEXTURE_1D), Words({row[0], row[1], row[0], row[1], row[0], row[1]}));
  EXPECT_EQ(level(GL_TEXTURE_1D)->boardSize, 8u | 3u << 14);
  const uint8_t two[2] = {0xAA, 0xBB};
  glTexSubImage1D(GL_TEXTURE_1D, 0, 1, 2, GL_LUMINANCE, GL_UNSIGNED_BYTE, two);
  const Words changed = {0xBBAA140A, 0x3C32};
  EXPECT_EQ(words(GL_TEXTURE_1D), Words({changed[0], changed[1], changed[0], changed[1], changed[0], changed[1]}));
  // The border texels are written by an offset of -1; the read gives the one row.
  glTexSubImage1D(GL_TEXTURE_1D, 0, -1, 1, GL_LUMINANCE, GL_UNSIGNED_BYTE, two);
  EXPECT_EQ(readBack(GL_TEXTURE_1D, 6, GL_LUMINANCE), Bytes({0xAA, 20, 0xAA, 0xBB, 50, 60}));
  // A list's 1D level repeats its row the same way.
  glNewList(1, GL_COMPILE_AND_EXECUTE);
  glTexImage1D(GL_TEXTURE_1D, 0, GL_LUMINANCE, 6, 1, GL_LUMINANCE, GL_UNSIGNED_BYTE, l.data());
  glEndList();
  EXPECT_EQ(words(GL_TEXTURE_1D), Words({row[0], row[1], row[0], row[1], row[0], row[1]}));
  glDeleteLists(1, 1);
}

// Copies and reads from positions at the ends of the integer range: nothing
// there lies on the screen, so the texels and pixels come back 0, and no
// frame-buffer row or column overflows on the way.
TEST_F(TexImages, CopiesFromTheEndsOfTheIntegerRangeReadNothing) {
  glClearColor(1, 1, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glFinish();
  const GLint big = 0x7FFFFFF0, lo = INT32_MIN, hi = INT32_MAX;
  const GLint at[][2] = {{big, -big}, {-big, big}, {lo, lo}, {hi, hi}, {lo, 0}, {0, lo}, {hi - 1, 0}, {0, hi - 1}};
  for (const auto& p : at) {
    SCOPED_TRACE(::testing::Message() << p[0] << ", " << p[1]);
    glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, p[0], p[1], 4, 4, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(readBack(GL_TEXTURE_2D, 16), Bytes(64, 0));
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, p[0], p[1], 2, 2);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    uint32_t pixels[4] = {1, 1, 1, 1};
    glReadPixels(p[0], p[1], 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    for (uint32_t v : pixels) EXPECT_EQ(v, 0u);
  }
}

// The copy commands read the frame buffer once with the identity transfer and
// apply the transfer as each texel is stored.
TEST_F(TexImages, CopiesApplyThePixelTransferOnce) {
  glDrawBuffer(GL_FRONT);
  glReadBuffer(GL_FRONT);
  glClearColor(0.8f, 0.4f, 0.2f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glFinish();
  wideTexels(true);
  glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 0, 0, 4, 4, 0);
  const Bytes plain = readBack(GL_TEXTURE_2D, 16);
  EXPECT_EQ(Bytes(plain.begin(), plain.begin() + 4), Bytes({0xCC, 0x66, 0x33, 0xFF}));
  glPixelTransferf(GL_RED_SCALE, 0.5f);
  glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 0, 0, 4, 4, 0);
  EXPECT_EQ(readBack(GL_TEXTURE_2D, 16), [] {
    Bytes b;
    for (int i = 0; i < 16; ++i) b.insert(b.end(), {0x66, 0x66, 0x33, 0xFF});
    return b;
  }());
  glPixelTransferf(GL_RED_SCALE, 1.0f);
  // A luminance copy stores the red channel.
  glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, 0, 0, 2, 2, 0);
  EXPECT_EQ(words(GL_TEXTURE_2D), Words({0xCCCC, 0xCCCC}));
  // A sub-copy changes the texels it names only.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, 4, 1, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, "\x01\x02\x03\x04");
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 2, 0, 0, 0, 1, 1);
  EXPECT_EQ(words(GL_TEXTURE_2D), Words({0x04CC0201}));
  wideTexels(false);
}

// A texture image in a list is unpacked by the modes of its compile and goes
// through the pixel transfer of each call; with no transfer at either time
// the list's own level is installed. Colour indexes take the index maps of
// the call.
TEST_F(TexImages, ListImagesTakeThePixelTransferOfTheirCall) {
  wideTexels(true);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const Bytes image = {0, 0, 0, 0, 0x80, 0x80, 0x80, 0x80, 0x40, 0x40, 0x40, 0x40};  // the first texel skipped
  const struct {
    GLenum target;
    float compiled, called;  // the red scale
    Bytes want;
  } cases[] = {
      {GL_TEXTURE_2D, 1, 1, {0x80, 0x80, 0x80, 0x80, 0x40, 0x40, 0x40, 0x40}},
      {GL_TEXTURE_2D, 1, 0.5f, {0x40, 0x80, 0x80, 0x80, 0x20, 0x40, 0x40, 0x40}},
      {GL_TEXTURE_2D, 0.5f, 1, {0x80, 0x80, 0x80, 0x80, 0x40, 0x40, 0x40, 0x40}},
      {GL_TEXTURE_2D, 0.5f, 0, {0x00, 0x80, 0x80, 0x80, 0x00, 0x40, 0x40, 0x40}},
      {GL_TEXTURE_1D, 1, 1, {0x80, 0x80, 0x80, 0x80, 0x40, 0x40, 0x40, 0x40}},
      {GL_TEXTURE_1D, 1, 0.5f, {0x40, 0x80, 0x80, 0x80, 0x20, 0x40, 0x40, 0x40}},
      {GL_TEXTURE_1D, 0.5f, 1, {0x80, 0x80, 0x80, 0x80, 0x40, 0x40, 0x40, 0x40}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.target << " red scale " << c.compiled << " then " << c.called);
    glPixelTransferf(GL_RED_SCALE, c.compiled);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 1);
    glNewList(1, GL_COMPILE);
    if (c.target == GL_TEXTURE_2D) glTexImage2D(c.target, 0, GL_RGBA, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
    else glTexImage1D(c.target, 0, GL_RGBA, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
    glEndList();
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelTransferf(GL_RED_SCALE, c.called);
    glCallList(1);
    glPixelTransferf(GL_RED_SCALE, 1);
    EXPECT_EQ(readBack(c.target, 2), c.want);
    EXPECT_EQ(level(c.target)->owner != nullptr, c.compiled == 1 && c.called == 1);
    glDeleteLists(1, 1);
  }
  const GLfloat dark[2] = {0, 0.2f}, light[2] = {1, 0.6f};
  const GLubyte indices[2] = {1, 0};
  glPixelMapfv(GL_PIXEL_MAP_I_TO_R, 2, dark);
  glNewList(1, GL_COMPILE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 1, 0, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, indices);
  glEndList();
  glPixelMapfv(GL_PIXEL_MAP_I_TO_R, 2, light);
  glCallList(1);
  const Bytes texels = readBack(GL_TEXTURE_2D, 2);
  EXPECT_EQ(texels[0], 0x99);
  EXPECT_EQ(texels[4], 0xFF);
  glDeleteLists(1, 1);
  glPixelMapfv(GL_PIXEL_MAP_I_TO_R, 1, dark);
  wideTexels(false);
}

// Display lists build their levels at compile time and install the same
// level when they run; a sub-image replaces it by a private copy; a level
// outlives its list while a texture holds it.
TEST_F(TexImages, ListLevelsAreSharedAndCopiedOnWrite) {
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const Bytes l = {1, 2, 3, 4};
  glNewList(1, GL_COMPILE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, 2, 2, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, l.data());
  glEndList();
  EXPECT_EQ(level(GL_TEXTURE_2D), nullptr);  // compiled only
  glCallList(1);
  TexLevel* listLevel = level(GL_TEXTURE_2D);
  ASSERT_NE(listLevel, nullptr);
  EXPECT_EQ(words(listLevel), Words({0x0201, 0x0403}));
  glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, 1, 1, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, l.data());
  glCallList(1);
  EXPECT_EQ(level(GL_TEXTURE_2D), listLevel);  // the same level again, not converted twice
  EXPECT_EQ(level(GL_TEXTURE_2D)->serial, listLevel->serial);
  const uint8_t x = 0xEE;
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_LUMINANCE, GL_UNSIGNED_BYTE, &x);
  EXPECT_NE(level(GL_TEXTURE_2D), listLevel);
  EXPECT_EQ(words(GL_TEXTURE_2D), Words({0x02EE, 0x0403}));
  EXPECT_EQ(words(listLevel), Words({0x0201, 0x0403}));
  EXPECT_EQ(listLevel->softImage, nullptr);
  glCallList(1);
  EXPECT_EQ(words(GL_TEXTURE_2D), Words({0x0201, 0x0403}));
  // Deleted while installed: the level stays until the texture lets it go.
  glDeleteLists(1, 1);
  EXPECT_EQ(level(GL_TEXTURE_2D), listLevel);
  EXPECT_EQ(readBack(GL_TEXTURE_2D, 4, GL_LUMINANCE), Bytes({1, 2, 3, 4}));
  glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, 1, 1, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, l.data());
  // One list level in two slots (1D levels of two lists share nothing).
  glNewList(2, GL_COMPILE);
  glTexImage2D(GL_TEXTURE_2D, 1, GL_LUMINANCE, 2, 2, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, l.data());
  glEndList();
  glCallList(2);
  TexLevel* second = level(GL_TEXTURE_2D, 1);
  machine(GL_TEXTURE_2D)->levels[2] = machine(GL_TEXTURE_2D)->levels[1];
  ++second->listRefs;  // as an install into the other slot counts it
  glDeleteLists(2, 1);
  glTexImage2D(GL_TEXTURE_2D, 1, GL_LUMINANCE, 1, 1, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, l.data());
  EXPECT_EQ(words(GL_TEXTURE_2D, 2), Words({0x0201, 0x0403}));  // still alive in slot 2
  // Under GL_COMPILE_AND_EXECUTE the list's level is installed at once.
  glNewList(3, GL_COMPILE_AND_EXECUTE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, 2, 2, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, l.data());
  glEndList();
  ASSERT_NE(level(GL_TEXTURE_2D), nullptr);
  EXPECT_NE(level(GL_TEXTURE_2D)->owner, nullptr);
  glDeleteLists(3, 1);
  // Proxies run at once while a list is compiled and record nothing.
  glNewList(4, GL_COMPILE);
  glTexImage2D(GL_PROXY_TEXTURE_2D, 0, GL_RGBA, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glEndList();
  GLint width = 0;
  glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  EXPECT_EQ(width, 8);
  EXPECT_EQ(gc()->tex.boundMachine[3]->levels[0].level->owner, nullptr);
  glDeleteLists(4, 1);
}
// A sub-image of bytes goes straight into the board-layout words: for every
// board format and every client format it reads, rectangles that start and
// end inside a word, end a row or cover the level (with the row-length and
// skip modes too, and on levels with a border) give the words of the whole
// image loaded through the general path (floats) with that rectangle replaced.
TEST_F(TexImages, SubImagesOfBytesEqualTheWholeImageThroughTheGeneralPath) {
  struct Format {
    const char* name;
    GLint internal;
    bool wide;
  } formats[] = {{"L8", GL_LUMINANCE, false},        {"A8", GL_ALPHA, false},        {"I8", GL_INTENSITY, false},
                 {"LA88", GL_LUMINANCE_ALPHA, false}, {"RGB565", GL_RGB, false},      {"ARGB4444", GL_RGBA, false},
                 {"XRGB8888", GL_RGB, true},          {"ARGB8888", GL_RGBA, true}};
  const std::pair<GLenum, int> clients[] = {{GL_LUMINANCE, 1}, {GL_LUMINANCE_ALPHA, 2}, {GL_RGB, 3},
                                            {GL_RGBA, 4},      {GL_BGR_EXT, 3},         {GL_BGRA_EXT, 4}};
  // W and H count the border's texels; x and y are the sub-image's offsets (from inside the border).
  struct Rect {
    int W, H, x, y, w, h, rowLength, skip, border;
  } rects[] = {{8, 4, 1, 1, 6, 2, 0, 0, 0}, {8, 4, 3, 0, 5, 4, 0, 0, 0}, {8, 4, 0, 0, 8, 4, 0, 0, 0},
               {8, 4, 5, 3, 1, 1, 0, 0, 0}, {2, 2, 1, 0, 1, 2, 0, 0, 0}, {2, 2, 0, 0, 2, 2, 0, 0, 0},
               {8, 4, 2, 1, 3, 3, 7, 2, 0}, {10, 6, -1, 0, 5, 5, 0, 0, 1}, {10, 6, 2, -1, 7, 2, 0, 0, 1}};
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (const Format& f : formats)
    for (auto [client, e] : clients)
      for (const Rect& r : rects) {
        SCOPED_TRACE(testing::Message() << f.name << " client " << client << " rect " << r.x << "," << r.y << " "
                                        << r.w << "x" << r.h << " of " << r.W << "x" << r.H);
        wideTexels(f.wide);
        // The level's bytes and the rectangle's, rows of rowLength texels when given, after skip rows and texels.
        Bytes image(size_t(r.W) * r.H * e), sub;
        for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 37 + 11);
        const int rowTexels = r.rowLength ? r.rowLength : r.w;
        sub.resize(size_t(rowTexels) * (r.h + r.skip) * e + size_t(r.skip) * e);
        for (size_t i = 0; i < sub.size(); ++i) sub[i] = static_cast<uint8_t>(i * 91 + 200);
        Bytes whole = image;
        for (int y = 0; y < r.h; ++y)
          for (int x = 0; x < r.w; ++x)
            for (int k = 0; k < e; ++k)
              whole[(size_t(r.y + r.border + y) * r.W + r.x + r.border + x) * e + k] =
                  sub[(size_t(y + r.skip) * rowTexels + x + r.skip) * e + k];
        std::vector<float> floats;
        for (uint8_t b : whole) floats.push_back(static_cast<float>(b) / 255.0f);
        glTexImage2D(GL_TEXTURE_2D, 0, f.internal, r.W, r.H, r.border, client, GL_FLOAT, floats.data());
        const Words want = words(GL_TEXTURE_2D);
        glTexImage2D(GL_TEXTURE_2D, 0, f.internal, r.W, r.H, r.border, client, GL_UNSIGNED_BYTE, image.data());
        glPixelStorei(GL_UNPACK_ROW_LENGTH, r.rowLength);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, r.skip);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, r.skip);
        glTexSubImage2D(GL_TEXTURE_2D, 0, r.x, r.y, r.w, r.h, client, GL_UNSIGNED_BYTE, sub.data());
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
        EXPECT_EQ(level(GL_TEXTURE_2D)->softImage, nullptr);
        EXPECT_EQ(words(GL_TEXTURE_2D), want);
      }
  wideTexels(false);
}
}  // namespace
