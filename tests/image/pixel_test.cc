// The pixel state and the pixel library: setters with their errors, the
// defaults of a new context, unpacking and packing client images under every
// store mode, extraction, transfer and the element writers' conversions.
#include <bit>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>
#include "context_fixture.h"
#include "nt/nt_test.h"
#include "oglnt/image/pixdraw.h"
#include "oglnt/image/pixel.h"

namespace {
using Call = std::function<void(GlContext*)>;

// Checks the pixel path of a live context, both through its entry points and by calling the
// unpack, pack, extract, transfer and element-writing routines directly. The fixture's accessors
// look straight into the context's pixel mirror, so a test can compare what a setter stored with
// what was passed, or plant a transfer value without going through a setter. The store-mode tests
// need no context state: they hand a mode struct to the fill and empty routines and compare bytes.
// Tests that provoke an error reset the error word themselves, because later checks in the same
// test read it again.
class Pixels : public CurrentContext {
 protected:
  GlPixelMirror& px() { return gc->fe.mirror.pixel; }
  // Takes the raw bytes of the whole mirror, map pointers included, then appends the entries each
  // map points to. Comparing two snapshots therefore shows a changed mode, a replaced map buffer
  // and an entry overwritten in place. The factor 4 holds because float and integer maps both use
  // four-byte entries.
  std::vector<uint8_t> snapshot() {
    std::vector<uint8_t> s(sizeof(GlPixelMirror));
    std::memcpy(s.data(), &px(), s.size());
    for (const PixMap& m : px().maps.map) {
      const auto* b = static_cast<const uint8_t*>(m.base);
      s.insert(s.end(), b, b + 4 * m.size);
    }
    return s;
  }
  // The map enums are consecutive, so subtracting the first gives the array index:
  // GL_PIXEL_MAP_R_TO_R is six past GL_PIXEL_MAP_I_TO_I and selects map[6]. The caller must pick
  // the accessor that matches the entry type, as the base pointer is untyped.
  const float* floats(GLenum map) { return static_cast<const float*>(px().maps.map[map - GL_PIXEL_MAP_I_TO_I].base); }
  const int32_t* ints(GLenum map) { return static_cast<const int32_t*>(px().maps.map[map - GL_PIXEL_MAP_I_TO_I].base); }
  int32_t size(GLenum map) { return px().maps.map[map - GL_PIXEL_MAP_I_TO_I].size; }
};

TEST_F(Pixels, DefaultsOfANewContext) {
  const PixTransferState& t = px().transfer;
  for (float f : {t.redScale, t.greenScale, t.blueScale, t.alphaScale, t.depthScale, t.zoomX, t.zoomY}) EXPECT_EQ(f, 1.0f);
  for (float f : {t.redBias, t.greenBias, t.blueBias, t.alphaBias, t.depthBias}) EXPECT_EQ(f, 0.0f);
  // ORing the fields lets one comparison cover them all, since the result is 0 only if each of
  // them is 0.
  EXPECT_EQ(t.indexShift | t.indexOffset | t.mapColor | t.mapStencil, 0);
  for (const PixStoreModes* m : {&px().pack, &px().unpack}) {
    EXPECT_EQ(m->alignment, 4);
    EXPECT_EQ(m->rowLength | m->skipRows | m->skipPixels | m->swapBytes | m->lsbFirst, 0);
  }
  for (const PixMap& m : px().maps.map) {
    ASSERT_EQ(m.size, 1);
    // Reading the entry as a 32-bit word suits both kinds of map, because integer 0 and float +0.0
    // have the same all-zero bits.
    EXPECT_EQ(*static_cast<const uint32_t*>(m.base), 0u);
  }
}

// Each case makes one refused call and expects the exact error plus an unchanged mirror. Some
// cases also fix the order of the checks: a size of 65537 with a bad map name must give
// GL_INVALID_VALUE, so the upper size limit is tested before the name. Size 3 is refused for
// I_TO_I, I_TO_R and S_TO_S, which need a power of two, while the colour map test further down
// stores three entries in B_TO_B.
TEST_F(Pixels, SetterErrorsLeaveTheStateAlone) {
  const GLfloat three[3] = {1, 2, 3};
  struct Bad {
    const char* name;
    Call call;
    GLenum error;
    bool inBegin = false;
  } cases[] = {
      {"store name", [](auto g) { __glimql_PixelStoreiTS(g, GL_ZOOM_X, 1); }, GL_INVALID_ENUM},
      {"row length", [](auto g) { __glimql_PixelStoreiTS(g, GL_PACK_ROW_LENGTH, -1); }, GL_INVALID_VALUE},
      {"skip rows", [](auto g) { __glimql_PixelStoreiTS(g, GL_UNPACK_SKIP_ROWS, -2); }, GL_INVALID_VALUE},
      {"skip pixels", [](auto g) { __glimql_PixelStoreiTS(g, GL_UNPACK_SKIP_PIXELS, -1); }, GL_INVALID_VALUE},
      {"alignment 3", [](auto g) { __glimql_PixelStoreiTS(g, GL_PACK_ALIGNMENT, 3); }, GL_INVALID_VALUE},
      {"alignment 2.5 rounds to 3", [](auto g) { __glimql_PixelStorefTS(g, GL_UNPACK_ALIGNMENT, 2.5f); }, GL_INVALID_VALUE},
      {"store in begin", [](auto g) { __glimql_PixelStoreiTS(g, GL_PACK_ALIGNMENT, 1); }, GL_INVALID_OPERATION, true},
      {"transfer zoom x", [](auto g) { __glimql_PixelTransferiTS(g, GL_ZOOM_X, 1); }, GL_INVALID_ENUM},
      {"transfer zoom y", [](auto g) { __glimql_PixelTransferfTS(g, GL_ZOOM_Y, 1); }, GL_INVALID_ENUM},
      {"transfer in begin", [](auto g) { __glimql_PixelTransferfTS(g, GL_RED_SCALE, 2); }, GL_INVALID_OPERATION, true},
      {"zoom in begin", [](auto g) { __glimql_PixelZoomTS(g, 2, 2); }, GL_INVALID_OPERATION, true},
      {"map in begin", [&](auto g) { __glimql_PixelMapfvTS(g, GL_PIXEL_MAP_R_TO_R, 3, three); }, GL_INVALID_OPERATION, true},
      {"map size over the limit, bad name too", [&](auto g) { __glimql_PixelMapfvTS(g, GL_RED_SCALE, 65537, three); },
       GL_INVALID_VALUE},
      {"map name", [&](auto g) { __glimql_PixelMapfvTS(g, GL_PIXEL_MAP_A_TO_A + 1, 3, three); }, GL_INVALID_ENUM},
      {"map negative size", [&](auto g) { __glimql_PixelMapfvTS(g, GL_PIXEL_MAP_R_TO_R, -1, three); }, GL_INVALID_VALUE},
      {"map size 0", [&](auto g) { __glimql_PixelMapfvTS(g, GL_PIXEL_MAP_R_TO_R, 0, three); }, GL_INVALID_VALUE},
      {"I_TO_I size 0", [](auto g) {
         // The array is real although the size passed is 0, so the size alone is the ground for
         // the refusal.
         const GLuint v[1] = {};
         __glimql_PixelMapuivTS(g, GL_PIXEL_MAP_I_TO_I, 0, v);
       }, GL_INVALID_VALUE},
      {"S_TO_S size 0", [](auto g) {
         const GLushort v[1] = {};
         __glimql_PixelMapusvTS(g, GL_PIXEL_MAP_S_TO_S, 0, v);
       }, GL_INVALID_VALUE},
      {"I_TO_I size 3", [&](auto g) { __glimql_PixelMapfvTS(g, GL_PIXEL_MAP_I_TO_I, 3, three); }, GL_INVALID_VALUE},
      {"I_TO_R size 3", [&](auto g) { __glimql_PixelMapfvTS(g, GL_PIXEL_MAP_I_TO_R, 3, three); }, GL_INVALID_VALUE},
      {"S_TO_S size 3", [](auto g) {
         const GLushort v[3] = {};
         __glimql_PixelMapusvTS(g, GL_PIXEL_MAP_S_TO_S, 3, v);
       }, GL_INVALID_VALUE},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.name);
    gc->glError = 0;
    // The flag makes the context look as if it were between glBegin and glEnd without starting a
    // primitive.
    if (c.inBegin) gc->urp.flags.pf |= URP_PF_IN_BEGIN;
    std::vector<uint8_t> before = snapshot();
    c.call(gc);
    // The flag must be cleared before the next case, or that case would be refused with
    // GL_INVALID_OPERATION instead of its own error.
    gc->urp.flags.pf &= ~URP_PF_IN_BEGIN;
    EXPECT_EQ(gc->glError, c.error);
    EXPECT_EQ(snapshot(), before);
  }
}

TEST_F(Pixels, SettersStoreWhatThePartsDefine) {
  // 3.6 rounds to 4, a legal alignment. As 4 is also the default, it is the later check for no
  // error that shows the call was accepted; truncation to 3 would have raised GL_INVALID_VALUE.
  __glimql_PixelStorefTS(gc, GL_UNPACK_ALIGNMENT, 3.6f);
  EXPECT_EQ(px().unpack.alignment, 4);
  __glimql_PixelStoreiTS(gc, GL_UNPACK_ALIGNMENT, 8);
  // Rounding comes before the range check: -0.4 becomes 0 and is accepted, though the value passed
  // is negative.
  __glimql_PixelStorefTS(gc, GL_PACK_ROW_LENGTH, -0.4f);
  EXPECT_EQ(px().pack.rowLength, 0);
  // Boolean modes are tested against zero without rounding. Negative zero counts as false, and
  // 0.25 counts as true although it would round to 0.
  __glimql_PixelStorefTS(gc, GL_PACK_LSB_FIRST, -0.0f);
  EXPECT_FALSE(px().pack.lsbFirst);
  __glimql_PixelStorefTS(gc, GL_PACK_LSB_FIRST, 0.25f);
  EXPECT_TRUE(px().pack.lsbFirst);
  zanfPixelStoreiTS(gc, GL_UNPACK_SKIP_ROWS, 5);  // both copies
  EXPECT_EQ(px().unpack.skipRows, 5);
  EXPECT_EQ(gc->urp.unpack.skipRows, 5);
  // Halves round away from zero here, so -2.5 becomes -3. The I_TO_I entries below follow another
  // rule.
  __glimql_PixelTransferfTS(gc, GL_INDEX_SHIFT, -2.5f);
  EXPECT_EQ(px().transfer.indexShift, -3);
  __glimql_PixelTransferiTS(gc, GL_RED_BIAS, 2);
  EXPECT_EQ(px().transfer.redBias, 2.0f);
  // Negative and zero zoom factors are legal and are stored as given.
  __glimql_PixelZoomTS(gc, -1.5f, 0.0f);
  EXPECT_EQ(px().transfer.zoomX, -1.5f);
  EXPECT_EQ(gc->glError, 0u);

  // Index map entries round as floor(x + 0.5): 2.5 gives 3, but -2.5 gives -2, not -3.
  const GLfloat half[2] = {2.5f, -2.5f};
  __glimql_PixelMapfvTS(gc, GL_PIXEL_MAP_I_TO_I, 2, half);
  EXPECT_EQ(ints(GL_PIXEL_MAP_I_TO_I)[0], 3);
  EXPECT_EQ(ints(GL_PIXEL_MAP_I_TO_I)[1], -2);
  // Integer entries for a colour map are scaled so that the largest value of their type becomes
  // 1.0, for GLuint here and for GLushort below.
  const GLuint full = 4294967295u;
  __glimql_PixelMapuivTS(gc, GL_PIXEL_MAP_R_TO_R, 1, &full);
  EXPECT_EQ(floats(GL_PIXEL_MAP_R_TO_R)[0], 1.0f);
  const GLushort us = 65535;
  __glimql_PixelMapusvTS(gc, GL_PIXEL_MAP_G_TO_G, 1, &us);
  EXPECT_EQ(floats(GL_PIXEL_MAP_G_TO_G)[0], 1.0f);
  const GLfloat three[3] = {0.1f, 7.0f, -3.0f};  // colour maps: any size, no clamping
  __glimql_PixelMapfvTS(gc, GL_PIXEL_MAP_B_TO_B, 3, three);
  EXPECT_EQ(size(GL_PIXEL_MAP_B_TO_B), 3);
  EXPECT_EQ(floats(GL_PIXEL_MAP_B_TO_B)[1], 7.0f);
  EXPECT_EQ(gc->glError, 0u);
  __glimql_PixelMapfvTS(gc, GL_PIXEL_MAP_B_TO_B, 0, three);  // size 0 is refused: the map stays
  EXPECT_EQ(gc->glError, static_cast<GLenum>(GL_INVALID_VALUE));
  EXPECT_EQ(size(GL_PIXEL_MAP_B_TO_B), 3);
  EXPECT_EQ(floats(GL_PIXEL_MAP_B_TO_B)[1], 7.0f);
  gc->glError = 0;
}

TEST_F(Pixels, AMapWhoseAllocationFailsKeepsItsEntries) {
  const GLfloat v[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  __glimql_PixelMapfvTS(gc, GL_PIXEL_MAP_R_TO_R, 4, v);
  // The failure is armed only around the second map call, so the first four entries are stored
  // normally and the checks run with allocation working again. The old buffer must survive until
  // the new one has been obtained.
  NtTestFailAllocation(1);
  const GLfloat w[2] = {9, 9};
  __glimql_PixelMapfvTS(gc, GL_PIXEL_MAP_R_TO_R, 2, w);
  NtTestFailAllocation(0);
  EXPECT_EQ(gc->glError, static_cast<GLenum>(GL_OUT_OF_MEMORY));
  ASSERT_EQ(size(GL_PIXEL_MAP_R_TO_R), 4);
  EXPECT_EQ(std::memcmp(floats(GL_PIXEL_MAP_R_TO_R), v, sizeof v), 0);
  // The surviving map must still work for lookups: 0.5 * 3 = 1.5 rounds up to entry 2, which is
  // 0.75.
  EXPECT_EQ(__glMapComponentTS(gc, GL_PIXEL_MAP_R_TO_R, 0.5f), 0.75f);
}

// The entry nearest the component (clamped to 0..1) times the size less one.
TEST_F(Pixels, ColourMapLookupsTakeTheNearestEntry) {
  const GLfloat v[4] = {10, 11, 12, 13};
  __glimql_PixelMapfvTS(gc, GL_PIXEL_MAP_R_TO_R, 4, v);
  // With four entries the factor is 3. 0.16 gives 0.48 and entry 0, while 0.17 gives 0.51 and
  // entry 1, so this pair brackets a rounding boundary. -0.3 and 7.0 clamp to the first and last
  // entries.
  const struct { float c, want; } cases[] = {{0.5f, 12},  {0.24f, 11}, {0.16f, 10}, {0.17f, 11},
                                             {0.84f, 13}, {1.0f, 13},  {-0.3f, 10}, {7.0f, 13}};
  for (auto c : cases) EXPECT_EQ(__glMapComponentTS(gc, GL_PIXEL_MAP_R_TO_R, c.c), c.want) << c.c;
}

TEST_F(Pixels, IndexTransfer) {
  // Colour-index-mode behaviour of the shift: 1.5 shifted by 1 and -1.
  const struct { int32_t shift, index, fraction; } cases[] = {{1, 3, 0}, {-1, 0, 49152}};
  for (auto c : cases) {
    px().transfer.indexShift = c.shift;
    PixGroup g{GL_STENCIL_INDEX, 0, 0, 0, 0, 0, 1, 32768};
    __glModifyPixel(gc, &g);
    EXPECT_EQ(g.index, c.index) << c.shift;
    EXPECT_EQ(g.fraction, c.fraction) << c.shift;
  }
  // Shifts of 32 and more are defined: the value leaves both words.
  for (int32_t shift : {32, 40, 100, -32, -100, INT32_MIN, INT32_MAX}) {
    px().transfer.indexShift = shift;
    PixGroup g{GL_STENCIL_INDEX, 0, 0, 0, 0, 0, 5, 0};
    __glModifyPixel(gc, &g);
    if (shift < 0) { EXPECT_EQ(g.index, 0) << shift; }
    EXPECT_EQ(g.fraction, 0) << shift;
  }
  // A stencil map's entry replaces the shifted index and its fraction: 9 >> 1
  // is 4.5, entry 4 & 1 of {40, 70} is 40.
  const GLuint s[2] = {40, 70};
  __glimql_PixelMapuivTS(gc, GL_PIXEL_MAP_S_TO_S, 2, s);
  px().transfer.indexShift = -1;
  px().transfer.mapStencil = GL_TRUE;
  PixGroup mapped{GL_STENCIL_INDEX, 0, 0, 0, 0, 0, 9, 0};
  __glModifyPixel(gc, &mapped);
  EXPECT_EQ(mapped.index, 40);
  EXPECT_EQ(mapped.fraction, 0);
  // The shift has to go back to 0 before the colour index cases: with -1 still set, index 5 would
  // become 2 and select another entry.
  px().transfer.mapStencil = GL_FALSE;
  px().transfer.indexShift = 0;
  // In an RGBA context a colour index goes through the I_TO_* maps, ANDed with size - 1.
  const GLfloat r[4] = {0.0f, 0.5f, 0.25f, 2.0f};
  // 5 & 3 is 1, so the first lookup gives 0.5. 3 & 3 is 3, whose entry 2.0 comes out as 1.0.
  __glimql_PixelMapfvTS(gc, GL_PIXEL_MAP_I_TO_R, 4, r);
  PixGroup g{GL_COLOR_INDEX, 0, 0, 0, 0, 0, 5, 0};
  __glModifyPixel(gc, &g);
  EXPECT_EQ(g.format, static_cast<GLenum>(GL_RGBA));
  EXPECT_EQ(g.red, 0.5f);
  PixGroup h{GL_COLOR_INDEX, 0, 0, 0, 0, 0, 3, 0};
  __glModifyPixel(gc, &h);
  EXPECT_EQ(h.red, 1.0f);  // clamped
}

TEST_F(Pixels, ElementWritersConvert) {
  // The expected value is 64 bits wide so that one field can hold both 4294967295 and -128. Signed
  // types use the full range, with 1.0 giving 127 and -1.0 giving -128 for a byte, and 0.5 as
  // GL_UNSIGNED_INT rounds 2147483647.5 up to 2147483648.
  struct Case {
    GLenum type;
    float v;
    int64_t want;
  } cases[] = {
      {GL_UNSIGNED_BYTE, 1.0f, 255},       {GL_BYTE, 1.0f, 127},     {GL_SHORT, 1.0f, 32767},
      {GL_UNSIGNED_INT, 1.0f, 4294967295}, {GL_INT, 1.0f, 2147483647}, {GL_UNSIGNED_BYTE, 0.0f, 0},
      {GL_BYTE, 0.0f, 0},                  {GL_UNSIGNED_SHORT, 1.0f, 65535}, {GL_BYTE, -1.0f, -128},
      {GL_UNSIGNED_INT, 0.5f, 2147483648}, {GL_INT, 0.0f, 0},
  };
  for (const Case& c : cases) {
    uint8_t out[8] = {};
    PixGroup g{GL_RGBA, c.v, 0, 0, 0, 0, 0, 0};
    WriteElement(gc, &g, c.type, GL_RGBA, 0, 0, out);
    int64_t got = 0;
    // The bytes are reassembled in the machine's own order and with the signedness of the type, so
    // a negative result stays negative when widened to 64 bits.
    switch (c.type) {
      case GL_UNSIGNED_BYTE: got = out[0]; break;
      case GL_BYTE: got = static_cast<int8_t>(out[0]); break;
      case GL_UNSIGNED_SHORT: got = std::bit_cast<uint16_t>(std::array<uint8_t, 2>{out[0], out[1]}); break;
      case GL_SHORT: got = std::bit_cast<int16_t>(std::array<uint8_t, 2>{out[0], out[1]}); break;
      case GL_UNSIGNED_INT: got = std::bit_cast<uint32_t>(std::array<uint8_t, 4>{out[0], out[1], out[2], out[3]}); break;
      case GL_INT: got = std::bit_cast<int32_t>(std::array<uint8_t, 4>{out[0], out[1], out[2], out[3]}); break;
    }
    EXPECT_EQ(got, c.want) << std::hex << c.type << " " << c.v;
  }
  // Luminance is the clamped sum; luminance-alpha puts alpha second.
  float l[2] = {};
  // The sum 1.5 clamps to 1.0, and alpha is written unchanged.
  PixGroup a{GL_RGBA, 0.5f, 0.5f, 0.5f, 0.25f, 0, 0, 0};
  __glInsertPixel(gc, &a, 0, 0, GL_FLOAT, GL_LUMINANCE_ALPHA, 1, 1, l, WriteElement);
  EXPECT_EQ(l[0], 1.0f);
  EXPECT_EQ(l[1], 0.25f);
  // The sum is -0.1 and clamps to 0. l[0] still holds 1.0 from the call before, so reading 0 also
  // proves that the element was written.
  PixGroup b{GL_RGBA, -0.2f, 0.1f, 0.0f, 1, 0, 0, 0};
  __glInsertPixel(gc, &b, 0, 0, GL_FLOAT, GL_LUMINANCE, 1, 1, l, WriteElement);
  EXPECT_EQ(l[0], 0.0f);
}

TEST_F(Pixels, ExtractionConvertsEachType) {
  const int8_t sb[2] = {127, -128};
  const uint16_t us[1] = {65535};
  const uint8_t bgr[3] = {10, 20, 30};
  PixGroup g{};
  // A signed byte c converts as (2c + 1) / 255, so 127 gives exactly 1.0 and -128 gives -255 times
  // the scale. The expected alpha forms that product in double and rounds once to float, because
  // the comparison is exact.
  __glExtractPixel(gc, &g, 0, 0, GL_BYTE, GL_LUMINANCE_ALPHA, 1, 1, sb);
  EXPECT_EQ(g.red, 1.0f);
  EXPECT_EQ(g.alpha, static_cast<float>(-255.0 * double(std::bit_cast<float>(0x3B808081u))));
  // GL_ALPHA must set the missing colours to 0; g.red still held 1.0 from the previous extraction.
  __glExtractPixel(gc, &g, 0, 0, GL_UNSIGNED_SHORT, GL_ALPHA, 1, 1, us);
  EXPECT_EQ(g.alpha, 1.0f);
  EXPECT_EQ(g.red, 0.0f);
  __glExtractPixel(gc, &g, 0, 0, GL_UNSIGNED_BYTE, GL_BGR_EXT, 1, 1, bgr);
  EXPECT_EQ(g.red, 30 / 255.0f);
  EXPECT_EQ(g.blue, 10 / 255.0f);
  const float idx = 2.75f;
  // The part after the point is kept: 0.75 * 65536 = 49152.
  __glExtractPixel(gc, &g, 0, 0, GL_FLOAT, GL_COLOR_INDEX, 1, 1, &idx);
  EXPECT_EQ(g.index, 2);
  EXPECT_EQ(g.fraction, 49152);
}

TEST_F(Pixels, UnpackingBitmapsAndRows) {
  // Width 10 from skip pixels 3: bits 3..12 of the client row; the last 6 bits are 0.
  const uint8_t row[4] = {0x1F, 0xFF, 0xFF, 0xFF};
  // The initialiser order is swap bytes, LSB first, row length, skip rows, skip pixels, alignment.
  // The mode tables in the tests below rely on the same order.
  PixStoreModes m{0, 0, 0, 0, 3, 1};
  uint8_t out[2] = {};
  __glFillImageModes(m, 10, 1, GL_COLOR_INDEX, GL_BITMAP, row, out);
  EXPECT_EQ(out[0], 0xFF);
  EXPECT_EQ(out[1], 0xC0);
  m.lsbFirst = 1;  // each client byte reversed first: 0xF8 0xFF ...
  __glFillImageModes(m, 10, 1, GL_COLOR_INDEX, GL_BITMAP, row, out);
  // Bits 3 to 7 of 0xF8 are 11000 and the next five are ones, which makes 11000111 11 and so 0xC7,
  // 0xC0.
  EXPECT_EQ(out[0], 0xC7);
  EXPECT_EQ(out[1], 0xC0);
  // Alignment 8: rows 8 bytes apart in the client, 3 in the output.
  const uint8_t rgb[16] = {1, 2, 3, 0, 0, 0, 0, 0, 4, 5, 6};
  PixStoreModes a{0, 0, 0, 0, 0, 8};
  uint8_t packed[6] = {};
  __glFillImageModes(a, 1, 2, GL_RGB, GL_UNSIGNED_BYTE, rgb, packed);
  const uint8_t want[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(std::memcmp(packed, want, 6), 0);
  // Swap bytes: floats reversed, bytes untouched.
  const uint8_t f[4] = {0x3F, 0x80, 0, 0};
  PixStoreModes s{1, 0, 0, 0, 0, 4};
  float one = 0;
  __glFillImageModes(s, 1, 1, GL_LUMINANCE, GL_FLOAT, f, &one);
  EXPECT_EQ(one, 1.0f);
  uint8_t b[4] = {};
  __glFillImageModes(s, 4, 1, GL_LUMINANCE, GL_UNSIGNED_BYTE, f, b);
  EXPECT_EQ(std::memcmp(b, f, 4), 0);
}

TEST_F(Pixels, PackingABitmapRowChangesOnlyItsBits) {
  const uint8_t packed[1] = {0xC0};  // two set bits
  // Skipping four pixels puts the two-pixel row on bits 4 and 5 of the first byte, which is the
  // mask 0x0C.
  PixStoreModes m{0, 0, 0, 0, 4, 1};
  uint8_t dst[2] = {0x00, 0xFF};
  __glEmptyImageModes(m, 2, 1, GL_COLOR_INDEX, GL_BITMAP, packed, dst);
  EXPECT_EQ(dst[0], 0x0C);
  EXPECT_EQ(dst[1], 0xFF);
  // Zero bits have to be written too, not just ones: clearing the same two bits in 0xFF leaves
  // 0xF3.
  const uint8_t clear[1] = {0x00};
  uint8_t ones[1] = {0xFF};
  __glEmptyImageModes(m, 2, 1, GL_COLOR_INDEX, GL_BITMAP, clear, ones);
  EXPECT_EQ(ones[0], 0xF3);
}

// Unpacking then packing with the same modes gives back the image's bytes.
TEST_F(Pixels, RoundTripsUnderEveryStoreMode) {
  struct Mode {
    const char* name;
    PixStoreModes m;
  } modes[] = {
      {"defaults", {0, 0, 0, 0, 0, 4}},      {"alignment 1", {0, 0, 0, 0, 0, 1}},
      {"alignment 8", {0, 0, 0, 0, 0, 8}},   {"row length 9", {0, 0, 9, 0, 0, 2}},
      {"skip rows 2", {0, 0, 0, 2, 0, 4}},   {"skip pixels 3", {0, 0, 7, 0, 3, 4}},
      {"swap bytes", {1, 0, 0, 0, 0, 4}},    {"lsb first", {0, 1, 0, 0, 0, 4}},
      {"everything", {1, 1, 11, 1, 5, 8}},
  };
  struct Image {
    GLenum format, type;
  } images[] = {{GL_RGBA, GL_UNSIGNED_BYTE}, {GL_RGB, GL_SHORT}, {GL_LUMINANCE_ALPHA, GL_FLOAT},
                {GL_COLOR_INDEX, GL_BITMAP}, {GL_BGRA_EXT, GL_UNSIGNED_INT}, {GL_STENCIL_INDEX, GL_BITMAP}};
  const int W = 5, H = 3;
  for (const Mode& md : modes)
    for (const Image& im : images) {
      SCOPED_TRACE(std::string(md.name) + " " + std::to_string(im.format) + "/" + std::to_string(im.type));
      const uint64_t stride = __glRowStride(md.m, W, im.format, im.type);
      // The 64 spare bytes matter when skip pixels plus width passes the row length. With row
      // length 7, skip 3 and width 5, the last pixel of each row is number 7, one beyond the row,
      // and for the final row it can fall past the last stride.
      std::vector<uint8_t> client((md.m.skipRows + H) * stride + 64);
      // 37 is odd, so the pattern does not repeat within 256 bytes and a misplaced row or element
      // shows up.
      for (size_t i = 0; i < client.size(); ++i) client[i] = static_cast<uint8_t>(i * 37 + 11);
      std::vector<uint8_t> packed(__glImageSize(W, H, im.format, im.type));
      __glFillImageModes(md.m, W, H, im.format, im.type, client.data(), packed.data());
      std::vector<uint8_t> back(client.size(), 0);
      std::vector<uint8_t> mask(client.size(), 0);
      std::vector<uint8_t> ones(packed.size(), 0xFF);
      // The bits an image covers: pack an all-ones image into zeros.
      if (im.type == GL_BITMAP)
        for (int r = 0; r < H; ++r) {  // only the row's own bits are ones
          // Bitmap rows start on byte boundaries in the packed image. Five elements take one byte,
          // of which only the first five bits may be set; a row that filled its last byte exactly
          // would keep 0xFF.
          const int e = __glElementsPerGroup(im.format) * W;
          for (int k = 0; k < (e + 7) / 8; ++k)
            ones[r * ((e + 7) / 8) + k] = k == (e - 1) / 8 && e % 8 ? __glHighBitsMask[e % 8] : 0xFF;
        }
      __glEmptyImageModes(md.m, W, H, im.format, im.type, ones.data(), mask.data());
      __glEmptyImageModes(md.m, W, H, im.format, im.type, packed.data(), back.data());
      for (size_t i = 0; i < client.size(); ++i) ASSERT_EQ(back[i] & mask[i], client[i] & mask[i]) << i;
      // Counting the mask's bits guards the comparison above, which an empty mask would pass. A 5
      // by 3 bitmap must cover 15 bits, and a 5 by 3 GL_RGBA byte image 480.
      size_t covered = 0;
      for (uint8_t b : mask) covered += std::popcount(b);
      const size_t bits = im.type == GL_BITMAP ? size_t(H) * W * __glElementsPerGroup(im.format) : 8 * packed.size();
      EXPECT_EQ(covered, bits);
    }
}

TEST_F(Pixels, PolygonStippleUnpacksWithTheModesInForce) {
  uint8_t pattern[128] = {};
  // Unpacking reverses the bits of the byte, so the stored pattern begins with 0x80.
  pattern[0] = 0x01;  // LSB first: the first pixel of row 0
  zanfPixelStoreiTS(gc, GL_UNPACK_LSB_FIRST, 1);
  gc->dispatch.GlCurrentTable->PolygonStipple(gc, pattern);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(gc->fe.mirror.polygonStipple)[0], 0x80);
}
TEST_F(Pixels, AccumulationReturnWritesTheScaledBufferClipped) {
  // Window rows count downwards while GL rows count upwards, so the lambda below maps GL row 0 to
  // bottom - 1.
  const int left = static_cast<int>(gc->urp.xform.drawLeft), bottom = static_cast<int>(gc->urp.xform.drawBottom);
  const int W = static_cast<int>(gc->urp.xform.drawRight) - left;
  const int H = bottom - static_cast<int>(gc->urp.xform.drawTop);
  auto pixel = [&](int x, int y) { return BoardTestPixel(BOARD_PLANE_FRONT, left + x, bottom - 1 - y); };
  GlAccumBufferRec& a = gc->accum;
  std::vector<int16_t> store(size_t(W) * H * 4, 0);
  a = GlAccumBufferRec{{4, gc, W, H, store.data(), nullptr, 0, 8, W}, {}, {}};
  // The factor maps a full accumulation value of 32767 to 255.
  for (int k = 0; k < 4; ++k) a.reciprocal[k] = 255.0f / 32767.0f;
  int16_t* p = &store[(size_t(6) * W + 5) * 4];
  // 16384 scales to about 127.5 and rounds to 128 (0x80), 8192 scales to 63.75 and rounds to 64
  // (0x40), and 32767 gives 255. With alpha in the top byte, followed by red, green and blue, that
  // is 0xFF800040.
  p[0] = 16384, p[1] = 0, p[2] = 8192, p[3] = 32767;
  std::fill_n(&store[(size_t(25) * W + 25) * 4], 4, int16_t{32767});  // outside the scissor box
  const GlDispatchTable* t = gc->dispatch.GlCurrentTable;
  t->DrawBuffer(gc, GL_FRONT);
  t->Enable(gc, GL_SCISSOR_TEST);
  // The box ends before column and row 20, so the pixel at (5, 6) is written and the full-valued
  // one at (25, 25) must stay 0. The negative origin must be clipped to the window, which the
  // check at left - 1 confirms.
  t->Scissor(gc, -10, -10, 30, 30);  // reaches past the window's left and bottom edges
  accumReturn(&a, 1.0f);
  t->Disable(gc, GL_SCISSOR_TEST);
  EXPECT_EQ(pixel(5, 6), 0xFF800040u);  // rounded to nearest: a full value gives 255
  EXPECT_EQ(pixel(0, 0), 0u);
  EXPECT_EQ(pixel(25, 25), 0u);
  EXPECT_EQ(BoardTestPixel(BOARD_PLANE_FRONT, left - 1, bottom - 1), 0u);
  // The record points into the local vector, which is destroyed when the test body ends, so it is
  // emptied before the fixture tears the context down.
  a = GlAccumBufferRec{};
}
}  // namespace

namespace {
// A drawable with neither a depth nor a stencil buffer.
class BarePixels : public CurrentContext {
  int format() override { return kFormatIndexSingle; }
};

// Copying, reading or drawing a buffer the drawable lacks is
// GL_INVALID_OPERATION (a depth copy as much as a stencil one).
TEST_F(BarePixels, ABufferTheDrawableLacksIsAnInvalidOperation) {
  // The error checks mean something only if the drawable really lacks both buffers, so the test
  // stops here if the chosen format provides either.
  ASSERT_FALSE(gc->modes.depthPresent);
  ASSERT_FALSE(gc->modes.stencilPresent);
  // Four GLuints are exactly one 2 by 2 image of GL_UNSIGNED_INT, the largest that the read calls
  // below ask for.
  GLuint data[4] = {};
  const std::pair<const char*, std::function<void()>> calls[] = {
      {"copy depth", [&] { gl()->CopyPixels(gc, 0, 0, 2, 2, GL_DEPTH); }},
      {"copy stencil", [&] { gl()->CopyPixels(gc, 0, 0, 2, 2, GL_STENCIL); }},
      {"read depth", [&] { gl()->ReadPixels(gc, 0, 0, 2, 2, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, data); }},
      {"read stencil", [&] { gl()->ReadPixels(gc, 0, 0, 2, 2, GL_STENCIL_INDEX, GL_UNSIGNED_INT, data); }},
  };
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    call();
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
  }
}
}  // namespace
