// The board texel format of every internal format, with and without the
// pipeline's 32-bit texel flag, and the extract procedures of levels.
#include "context_fixture.h"
#include <vector>
#include "oglnt/image/texlevel.h"
#include "oglnt/softrast/sr.h"

namespace {
using TexFormats = CurrentContext;

TEST_F(TexFormats, TableAndTheWideTexelFlag) {
  struct Case {
    GLenum internal;
    TexBoardFormat narrow, wide;
  } cases[] = {
      {1, TEXFMT_L8, TEXFMT_L8},
      {GL_LUMINANCE16, TEXFMT_L8, TEXFMT_L8},
      {GL_LUMINANCE8_ALPHA8, TEXFMT_LA88, TEXFMT_LA88},
      {GL_ALPHA12, TEXFMT_A8, TEXFMT_A8},
      {GL_INTENSITY4, TEXFMT_I8, TEXFMT_I8},
      {3, TEXFMT_RGB565, TEXFMT_XRGB8888},
      {GL_RGB, TEXFMT_RGB565, TEXFMT_XRGB8888},
      {GL_R3_G3_B2, TEXFMT_RGB565, TEXFMT_RGB565},
      {GL_BGR_EXT, TEXFMT_RGB565, TEXFMT_RGB565},
      {GL_RGB10, TEXFMT_XRGB8888, TEXFMT_XRGB8888},
      {4, TEXFMT_ARGB4444, TEXFMT_ARGB8888},
      {GL_RGBA, TEXFMT_ARGB4444, TEXFMT_ARGB8888},
      {GL_RGBA4, TEXFMT_ARGB4444, TEXFMT_ARGB4444},
      {GL_RGB5_A1, TEXFMT_ARGB8888, TEXFMT_ARGB8888},
      {GL_RGBA8, TEXFMT_ARGB8888, TEXFMT_ARGB8888},
  };
  for (const Case& c : cases) {
    gc->urp.flags.pf2 &= ~uint32_t{URP_PF2_THREAD_FEATURE2};
    EXPECT_EQ(__glTexBoardFormat(gc, c.internal), c.narrow) << std::hex << c.internal;
    gc->urp.flags.pf2 |= URP_PF2_THREAD_FEATURE2;
    EXPECT_EQ(__glTexBoardFormat(gc, c.internal), c.wide) << std::hex << c.internal;
  }
  gc->urp.flags.pf2 &= ~uint32_t{URP_PF2_THREAD_FEATURE2};
  TexBoardFormat unchanged = 0x1234;
  urpftsSetTexelFormat(gc, GL_COLOR_INDEX, &unchanged);
  EXPECT_EQ(unchanged, 0x1234u);
}

// The extract procedures: outside a level without border they give the
// texture's border colour, in a level with border its border texels; each
// writes only the fields of its base format.
TEST_F(TexFormats, ExtractProceduresReadBordersAndOnlyTheirFields) {
  const std::vector<uint8_t> a = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99};
  gc->fe.mirror.pixel.unpack.alignment = 1;
  TexMachine* m = gc->tex.boundMachine[1];
  const float border[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  std::memcpy(m->borderColor, border, sizeof border);
  auto extract = [&](int i, int j) {
    TexLevel* l = m->levels[0].level;
    if (!l->softImage) { EXPECT_TRUE(QL_CreateSILevelfromHW(gc, l)); }
    TexTexel t{-1, -1, -1, -1, -1, -1};
    l->extract(m, l, i, j, &t);
    return std::vector<float>({t.red, t.green, t.blue, t.luminance, t.alpha, t.intensity});
  };
  __glim_TexImage2DTS(gc, GL_TEXTURE_2D, 0, GL_ALPHA, 2, 2, 0, GL_ALPHA, GL_UNSIGNED_BYTE, a.data());
  EXPECT_EQ(extract(1, 0), std::vector<float>({-1, -1, -1, -1, 0x33 / 255.0f, -1}));
  EXPECT_EQ(extract(-1, 0), std::vector<float>({-1, -1, -1, -1, 1.0f, -1}));
  __glim_TexImage2DTS(gc, GL_TEXTURE_2D, 0, GL_RGB, 2, 2, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, a.data());
  EXPECT_EQ(extract(0, 2), std::vector<float>({0.25f, 0.5f, 0.75f, -1, -1, -1}));
  __glim_TexImage2DTS(gc, GL_TEXTURE_2D, 0, GL_INTENSITY, 3, 3, 1, GL_LUMINANCE, GL_UNSIGNED_BYTE, a.data());
  EXPECT_EQ(extract(-1, -1), std::vector<float>({-1, -1, -1, -1, -1, 0x11 / 255.0f}));
  EXPECT_EQ(extract(1, 1), std::vector<float>({-1, -1, -1, -1, -1, 0x99 / 255.0f}));
  __glim_TexImage2DTS(gc, GL_TEXTURE_2D, 0, GL_LUMINANCE_ALPHA, 2, 2, 0, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, a.data());
  EXPECT_EQ(extract(0, 5), std::vector<float>({-1, -1, -1, 0.25f, 1.0f, -1}));
  __glFree(gc, m->levels[0].level->softImage);
  m->levels[0].level->softImage = nullptr;
}


// Level 0 describes the texture to the pipeline, and the software sampler
// reads the board-layout images of the levels in place.
TEST_F(TexFormats, LevelsReachThePipelineAndTheSoftwareSampler) {
  std::vector<uint8_t> l(36);
  for (size_t i = 0; i < l.size(); ++i) l[i] = static_cast<uint8_t>(10 + i);
  gc->fe.mirror.pixel.unpack.alignment = 1;
  __glim_TexImage2DTS(gc, GL_TEXTURE_2D, 0, GL_LUMINANCE8, 6, 6, 1, GL_LUMINANCE, GL_UNSIGNED_BYTE, l.data());
  __glim_TexImage2DTS(gc, GL_TEXTURE_2D, 1, GL_LUMINANCE8, 4, 4, 1, GL_LUMINANCE, GL_UNSIGNED_BYTE, l.data());
  ASSERT_EQ(gc->glError, static_cast<GLenum>(GL_NO_ERROR));
  const UrpTexImage& d = gc->urp.texImage[1];
  EXPECT_EQ(d.components, 1);
  EXPECT_EQ(d.internalFormat, static_cast<GLenum>(GL_LUMINANCE));
  EXPECT_EQ(d.log2Width, 2);
  EXPECT_EQ(d.log2Height, 2);
  EXPECT_EQ(d.border, 1);
  TexMachine* m = gc->tex.boundMachine[1];
  EXPECT_EQ(m->maxLevel, 2);
  __QL_CurrentTexture(gc, m, &gc->urp.texParams[1]);
  const SrTexture& t = gc->sr.texture;
  EXPECT_EQ(t.texelBits, 8);
  EXPECT_EQ(t.components, 1);
  EXPECT_EQ(t.maxLevel, 2);
  EXPECT_EQ(t.levels[0].image, m->levels[0].level->boardImage);
  EXPECT_EQ(t.levels[0].wordsPerRow, 2);
  EXPECT_EQ(t.levels[1].width, 2);
  EXPECT_EQ(t.levels[2].image, nullptr);
  // (u, v) of the level proper; -1 reaches the border.
  const int uv[][2] = {{-1, -1}, {0, 0}, {3, 0}, {4, 4}, {2, 3}};
  for (auto [u, v] : uv) {
    uint8_t out[4] = {};
    slufGetTexel(out, u, v, 8, 1, &t.levels[0]);
    EXPECT_EQ(out[1], 10 + (u + 1) + 6 * (v + 1)) << u << "," << v;
  }
}
// Client bytes of every format the direct converters read into every board
// format, against the packing rule per texel: each field is
// (c * (2^n - 1) + 127) / 255 of its byte, an 8-bit format holds alpha (A8)
// or else red, luminance is red. The widths cover rows shorter than one step
// of the converters, odd rows and their pad, rows that end part way through a
// step, and rows long enough that every component takes every byte value;
// skipped pixels and a longer row length move the client texels off any
// alignment. A sub-image at an odd offset then merges into the words it
// shares with the texels around it. One texture object takes every case in turn.
TEST_F(TexFormats, ClientBytesPackByTheRuleAtEveryWidthAndOffset) {
  struct Target {
    GLenum internal;
    TexBoardFormat board;
  } targets[] = {{GL_LUMINANCE, TEXFMT_L8},     {GL_ALPHA, TEXFMT_A8},      {GL_INTENSITY, TEXFMT_I8},
                 {GL_LUMINANCE_ALPHA, TEXFMT_LA88}, {GL_RGB, TEXFMT_RGB565}, {GL_RGBA, TEXFMT_ARGB4444},
                 {GL_RGB8, TEXFMT_XRGB8888},    {GL_RGBA8, TEXFMT_ARGB8888}};
  struct Client {
    GLenum format;
    int elements, r, g, b, a;
  } clients[] = {{GL_LUMINANCE, 1, 0, 0, 0, -1}, {GL_LUMINANCE_ALPHA, 2, 0, 0, 0, 1}, {GL_RGB, 3, 0, 1, 2, -1},
                 {GL_RGBA, 4, 0, 1, 2, 3},       {GL_BGR_EXT, 3, 2, 1, 0, -1},        {GL_BGRA_EXT, 4, 2, 1, 0, 3}};
  struct Shape {
    int w, h, border, skip, extra;  // extra: row length past the width
  } shapes[] = {{1, 1, 0, 0, 0},  {2, 2, 0, 1, 0},  {3, 3, 1, 0, 0},   {6, 3, 1, 1, 2},   {8, 4, 0, 3, 1},
                {10, 6, 1, 0, 0}, {18, 3, 1, 2, 3}, {34, 3, 1, 1, 0},  {258, 3, 1, 0, 0}, {256, 2, 0, 1, 5}};
  auto field = [](uint32_t c, uint32_t max) { return (c * max + 127) / 255; };
  auto pack = [&](TexBoardFormat board, uint32_t r, uint32_t g, uint32_t b, uint32_t a) -> uint32_t {
    switch (board) {
      case TEXFMT_L8:
      case TEXFMT_I8: return r;
      case TEXFMT_A8: return a;
      case TEXFMT_LA88: return a << 8 | r;
      case TEXFMT_RGB565: return field(r, 31) << 11 | field(g, 63) << 5 | field(b, 31);
      case TEXFMT_ARGB4444: return field(a, 15) << 12 | field(r, 15) << 8 | field(g, 15) << 4 | field(b, 15);
      case TEXFMT_XRGB8888: return 0xFF000000u | r << 16 | g << 8 | b;
      default: return a << 24 | r << 16 | g << 8 | b;
    }
  };
  gc->fe.mirror.pixel.unpack.alignment = 1;
  TexMachine* m = gc->tex.boundMachine[1];
  for (const Target& target : targets)
    for (const Client& client : clients)
      for (const Shape& shape : shapes) {
        const int W = shape.w, H = shape.h, e = client.elements;  // the border is inside the sizes
        const uint32_t bits = target.board & TEXFMT_SIZE_MASK, perWord = TexTexelsPerWord(bits);
        const uint32_t texelBits = 32 / perWord, rowWords = TexWordsPerRow(bits, static_cast<uint32_t>(W));
        // What every texel place of the image must hold, past the row ends too.
        std::vector<uint32_t> want(rowWords * perWord * static_cast<uint32_t>(H),
                                   target.board == TEXFMT_ARGB4444 ? 0xF000u : 0);
        // Client texels of w x h at (x0, y0) of the image (border included) with seed k.
        auto load = [&](int x0, int y0, int w, int h, int k, bool sub) {
          const int rowLength = w + shape.skip + shape.extra;
          std::vector<uint8_t> bytes(static_cast<size_t>(rowLength * h * e));
          for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>(i / e * 97 + i % e * 61 + i / (rowLength * e) * 13 + k);
          gc->fe.mirror.pixel.unpack.rowLength = rowLength;
          gc->fe.mirror.pixel.unpack.skipPixels = shape.skip;
          if (sub)
            __glim_TexSubImage2DTS(gc, GL_TEXTURE_2D, 0, x0 - shape.border, y0 - shape.border, w, h, client.format,
                                   GL_UNSIGNED_BYTE, bytes.data());
          else
            __glim_TexImage2DTS(gc, GL_TEXTURE_2D, 0, target.internal, shape.w, shape.h, shape.border,
                                client.format, GL_UNSIGNED_BYTE, bytes.data());
          for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
              const uint8_t* t = &bytes[static_cast<size_t>((y * rowLength + shape.skip + x) * e)];
              want[static_cast<size_t>(y0 + y) * rowWords * perWord + static_cast<size_t>(x0 + x)] =
                  pack(target.board, t[client.r], t[client.g], t[client.b], client.a < 0 ? 255 : t[client.a]);
            }
        };
        auto check = [&](const char* pass) {
          ASSERT_EQ(gc->glError, static_cast<GLenum>(GL_NO_ERROR));
          const TexLevel* l = m->levels[0].level;
          ASSERT_EQ(__glTexBoardFormat(gc, l->storedFormat), target.board);
          const auto* words = static_cast<const uint32_t*>(l->boardImage);
          for (size_t i = 0; i < want.size(); ++i) {
            const uint32_t mask = texelBits == 32 ? 0xFFFFFFFFu : (1u << texelBits) - 1;
            const uint32_t got = words[i / perWord] >> (i % perWord * texelBits) & mask;
            ASSERT_EQ(got, want[i]) << pass << ": " << std::hex << target.internal << " from " << client.format
                                    << std::dec << " width " << shape.w << " at " << i % (rowWords * perWord) << ","
                                    << i / (rowWords * perWord);
          }
        };
        load(0, 0, W, H, 0, false);
        check("image");
        if (W < 3) continue;
        load(1, H / 2, W - 2, (H + 1) / 2, 5, true);
        check("sub-image");
      }
  gc->fe.mirror.pixel.unpack.rowLength = 0;
  gc->fe.mirror.pixel.unpack.skipPixels = 0;
}
}  // namespace
