// Texture images through the runtime: the board texel format each internal
// format gets, the board-layout words every builder makes from client images
// and software images and the way back, the argument errors of the image,
// sub-image, copy and query commands, and levels that display lists build.
#include <gtest/gtest.h>
#include <windows.h>
#include <GL/gl.h>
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

class TexImages : public ::testing::Test {
 protected:
  Window w{100, PFD_DOUBLEBUFFER};
  HGLRC rc = nullptr;
  void SetUp() override {
    rc = wglCreateContext(w.hdc);
    ASSERT_TRUE(wglMakeCurrent(w.hdc, rc));
  }
  void TearDown() override {
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(rc);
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
      {GL_RGB8, false, TEXFMT_RGB565, 5, 6, 5, 0, 0, 0},  // sized formats are stored as their base
      {GL_RGB8, true, TEXFMT_XRGB8888, 8, 8, 8, 0, 0, 0},
      {3, false, TEXFMT_RGB565, 5, 6, 5, 0, 0, 0},
      {GL_RGBA, false, TEXFMT_ARGB4444, 4, 4, 4, 4, 0, 0},
      {GL_RGBA8, false, TEXFMT_ARGB4444, 4, 4, 4, 4, 0, 0},  // kept: RGBA8 is 16-bit without the wide flag
      {GL_RGBA8, true, TEXFMT_ARGB8888, 8, 8, 8, 8, 0, 0},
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
}  // namespace
