// The framebuffer object on its own: creation from a create reply, the
// setters' change bits, the register words realisation composes, the
// register-load packets and when they may be used, clears.
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <vector>
#include "oglnt/core/fbobj.h"
#include "oglnt/glcontext.h"

namespace {
// Stored in the shadow as the register base, so a packet's address word is this value plus a
// register offset: offset 0x400 appears as 0x40000400.
constexpr uint32_t kBase = 0x40000000;

// Shadow word indexes the tests read.
enum : unsigned {
  // Indexes count 32-bit words in the shadow. W_CLIP is the first of four consecutive clip words,
  // 34 to 37, and with W_MODE and W_WIDTH behind it makes up the six data words of the packet at
  // offset 0x400.
  W_CLIP = 34, W_MODE = 38, W_WIDTH = 39, W_TEXTURE = 41, W_BORDER = 42, W_ALPHA_BLEND = 43, W_FOG = 44, W_ENV = 45,
  W_STIPPLE = 46, W_47 = 47, W_COLOR_MASK = 93, W_ROP = 97, W_BLEND_A = 101, W_BLEND_B = 102, W_WRITE_MASK = 107,
  W_DEPTH_MASK = 110, W_DEPTH_CONTROL = 112, W_STENCIL_ENABLE = 117, W_STENCIL_MASK = 118, W_STENCIL_OP = 119,
  W_STENCIL_VALUE = 120,
};

// A framebuffer object made from a hand-filled reply, with its two blocks.
struct Fb {
  // The defaults give the format word 0x20011, that is 2 << 16 | 17, and eight bits for each
  // colour component. A depthCode of 1 gives four bits a component, and planes of 0 takes away
  // board alpha, depth and stencil.
  explicit Fb(uint32_t planes = 1, uint32_t depthVisual = 2, uint32_t pixelFormat = 17, uint32_t depthCode = 3) {
    reply.fbArgs0 = 2;
    reply.screenWidth = 640, reply.screenHeight = 480;
    reply.colorDepthCode = depthCode;
    reply.defaultAlpha = 0xFF;
    reply.ancillaryPlanes = planes;
    reply.depthVisualCode = depthVisual, reply.pixelFormatCode = pixelFormat;
    reply.colorOrder = 1;
    // The object reaches both blocks through these addresses, so they must stay in place as long
    // as it lives. An Fb must not be copied: the copy's reply would still point into the first Fb,
    // and both destructors would free the same object.
    reply.privateCopy = GlPtrWord(&shadow);
    reply.sharedHwCopy = GlPtrWord(&kernel);
    shadow.w[GLSHW_REG_BASE] = kBase;
    // A window of 200 by 100 pixels, kept smaller than the 640 by 480 screen so that a value taken
    // from one can be told from a value taken from the other.
    shadow.w[GLSHW_WIN_LEFT] = 10, shadow.w[GLSHW_WIN_TOP] = 20;
    shadow.w[GLSHW_WIN_RIGHT] = 210, shadow.w[GLSHW_WIN_BOTTOM] = 120;
    cls = ZanBoot3DFrameBuffer();
    fb = cls->create(cls, nullptr, 0, &reply.fbArgs0);
  }
  // The object is destroyed through its own method table first, and the class that created it is
  // freed after it.
  ~Fb() {
    fb->m._DestroyFBogl(fb);
    ZanFreeFbClass(cls);
  }
  // Realises what is pending and forgets what the shadow had marked.
  void settle() {
    // Realising clears the change words but marks dirty words in the shadow, so both steps are
    // needed before a test can tell its own marks from those creation left behind. The loop
    // includes GLSHW_FASTCLEAR itself.
    ZanOglRealizeState(fb);
    for (unsigned w = GLSHW_DIRTY11; w <= GLSHW_FASTCLEAR; ++w) shadow.w[w] = 0;
  }
  // The packets, checked against the second-view position, which moves as far.
  std::vector<uint32_t> load() {
    // LoadState is given no length here, so the array must hold the longest run of packets a test
    // provokes. The largest expected below is 19 words: a packet of 8 and one of 11.
    uint32_t buffer[64] = {};
    uint32_t* previous = nullptr;
    uint32_t second[64] = {};
    uint32_t* view = second;
    uint32_t* end = LoadState(fb, buffer, &view, &previous);
    EXPECT_EQ(view - second, end - buffer);
    return std::vector<uint32_t>(buffer, end);
  }
  // The blocks start zeroed, so a word that reads non-zero later was written by the constructor,
  // the driver code or the test.
  GlSharedHwState shadow{}, kernel{};
  GlCreateContextReply reply{};
  GlFbClass* cls;
  GlFrameBuffer* fb;
};

TEST(FbObject, CreationTakesTheReplyIntoOneBlock) {
  struct Case {
    // The format is depthVisual << 16 | pixelFormat: 3 and 33 give 0x30021. Codes that are not
    // taken fall back on their own: pixel format 12 becomes 17 and depth visual 9 becomes 2, while
    // depth visual 0 is kept and leaves just 0x56.
    uint32_t depthVisual, pixelFormat, format;
  } cases[] = {{2, 17, 0x20011}, {3, 33, 0x30021}, {2, 12, 0x20011}, {9, 17, 0x20011}, {0, 86, 0x56}};
  for (const Case& c : cases) {
    Fb f(1, c.depthVisual, c.pixelFormat);
    EXPECT_EQ(f.fb->state->fbFormat, c.format) << c.depthVisual << " " << c.pixelFormat;
  }
  Fb f;
  GlFrameBuffer* fb = f.fb;
  auto* lo = reinterpret_cast<uint8_t*>(fb);
  // The state, the extension table and its first entry must all lie within allocBytes of the
  // object's start, which shows that they share its one allocation.
  auto inside = [&](const void* p) { return p >= lo && p < lo + fb->allocBytes; };
  EXPECT_TRUE(inside(fb->state) && inside(fb->ext) && inside(fb->ext[0]));
  EXPECT_EQ(fb->kind, 2u);
  // Creation leaves change bits pending, 0x10000, 0x100, 0x80 and 0x4. Tests that look at a single
  // setter have to clear them first.
  EXPECT_EQ(fb->change[0], 0x10184u);
  // The scissor rectangle and the window start out as the whole screen from the reply, not as the
  // window rectangle in the shadow.
  EXPECT_EQ(fb->scissorRect[2], 640);
  EXPECT_EQ(fb->window.bottom, 480);
  // The largest 24-bit depth, 2^24 - 1, held as a float.
  EXPECT_EQ(fb->clearDepth, 16777215.0f);
  EXPECT_EQ(fb->m.ZanSetGeometry, &ZanSetGeometry);
  EXPECT_EQ(ZanOglExt(fb)->ZanSetLineStipple, &ZanSetLineStipple);
  EXPECT_EQ(f.cls->getExtensionIndex(f.cls, "anything"), -1);
  // Alpha, green, red, blue into alpha, red, green, blue order.
  EXPECT_EQ(ZanPackColorAGRB(fb, 0x80, 0x20, 0x10, 0x30), 0x80102030u);
  Fb noPlanes(0);
  EXPECT_EQ(ZanPackColorAGRB(noPlanes.fb, 0x80, 0x20, 0x10, 0x30), 0x00102030u);  // no board alpha
  // With depth code 1 each component keeps its top four bits: 0x80, 0x10, 0x20 and 0x30 become 8,
  // 1, 2 and 3, packed as 0x8123.
  Fb four(1, 2, 17, 1);
  EXPECT_EQ(ZanPackColorAGRB(four.fb, 0x80, 0x20, 0x10, 0x30), 0x8123u);
}

// Each setter's change bits; a value equal to the stored one marks nothing
// except for the setters that always mark.
TEST(FbObject, SettersMarkTheirChangeBits) {
  // The lambdas capture these arrays and the rectangle by reference, so they have to outlive the
  // loop that runs the cases.
  const uint32_t rows[32] = {1, 2, 3};
  const uint32_t bases[2] = {0x100, 0x200};
  const RECT r{1, 2, 3, 4};
  struct Case {
    // One setter call with a value that differs from the one creation stores, since an equal value
    // would mark nothing. This is why scissor, dither and depth write are turned off here while
    // depth test, fog and blending are turned on.
    const char* name;
    std::function<void(GlFrameBuffer*)> set;
    // The bits expected in change words 0 to 3 after the first call. All four are compared, so a
    // stray bit in another group fails the case too.
    uint32_t c[4];
    // True for setters that mark even when the value is the stored one. It has no effect where c
    // is all zero: geometry marks nothing while scissoring is on, and the clear values are picked
    // up when a clear is requested.
    bool always;
  } cases[] = {
      {"scissor enable", [](GlFrameBuffer* f) { ZanSetScissorEnable(f, 0); }, {0x1, 0, 0, 0x40000000}, false},
      {"scissor rect", [](GlFrameBuffer* f) { ZanSetScissorRect(f, 1, 2, 3, 4); }, {0x1, 0, 0, 0}, true},
      {"depth enable", [](GlFrameBuffer* f) { ZanSetDepthTestEnable(f, 1); }, {0, 0, 0x880, 0}, false},
      {"depth func", [](GlFrameBuffer* f) { ZanSetDepthTest(f, 5); }, {0, 0, 0x880, 0}, false},
      {"depth write", [](GlFrameBuffer* f) { ZanSetDepthBufWriteEnable(f, 0); }, {0, 0, 0x2, 0}, false},
      {"colour masks", [](GlFrameBuffer* f) { ZanOglSetColorMasks(f, 1, 0, 1, 1); }, {0, 0x1, 0, 0}, false},
      {"alpha enable", [](GlFrameBuffer* f) { ZanSetAlphaEnable(f, 1); }, {0x100, 0, 0, 0}, false},
      {"alpha test", [](GlFrameBuffer* f) { ZanSetAlphaTest(f, 0x0C000000); }, {0x100, 0, 0, 0}, false},
      {"alpha ref", [](GlFrameBuffer* f) { ZanSetAlphaRef(f, 0.5f); }, {0x100, 0, 0, 0}, false},
      {"tex enable", [](GlFrameBuffer* f) { ZanSetTexEnable(f, 1); }, {0x40, 0, 0, 0}, false},
      {"tex format", [](GlFrameBuffer* f) { ZanSetTexFormat(f, 0x8000000); }, {0xC0, 0, 0, 0}, false},
      {"tex size", [](GlFrameBuffer* f) { ZanSetTexSize(f, 3, 4, 9); }, {0x40, 0, 0, 0}, false},
      {"direct mip", [](GlFrameBuffer* f) { ZanSetTexDirectMipSel(f, 1); }, {0x40, 0, 0, 0}, false},
      {"dither", [](GlFrameBuffer* f) { ZanSetDitherEnable(f, 0); }, {0x40, 0, 0, 0}, false},
      {"fog enable", [](GlFrameBuffer* f) { ZanSetFogEnable(f, 1); }, {0x40, 0, 0, 0}, false},
      {"border colour", [](GlFrameBuffer* f) { ZanSetTexBorderColor(f, 1, 0, 0, 0); }, {0x80, 0, 0, 0}, false},
      {"env colour", [](GlFrameBuffer* f) { ZanSetTexEnvColor(f, 0, 1, 0, 0); }, {0x4000, 0, 0, 0}, false},
      {"mip bases", [&](GlFrameBuffer* f) { ZanSetMipMapBaseLevels(f, bases, 2); }, {0x10, 0, 0, 0}, true},
      {"poly stipple", [&](GlFrameBuffer* f) { ZanSetPolyStipple(f, rows); }, {0x20, 0, 0, 0}, true},
      {"line width", [](GlFrameBuffer* f) { ZanSetLineWidth(f, 2.0f); }, {0x4, 0, 0, 0}, false},
      {"fog colour", [](GlFrameBuffer* f) { ZanSetFogColor(f, 1, 2, 3, 4); }, {0x400, 0, 0, 0}, false},
      {"line stipple", [](GlFrameBuffer* f) { ZanSetLineStipple(f, 2, 0xF0F0); }, {0x8000000, 0, 0, 0}, false},
      {"stipple enable", [](GlFrameBuffer* f) { ZanSetLineStippleEnable(f, 1); }, {0x8000000, 0, 0, 0}, false},
      {"z write mode", [](GlFrameBuffer* f) { ZanSetZpWMode(f, 1); }, {0x2, 0, 0, 0}, false},
      {"antialias", [](GlFrameBuffer* f) { ZanSetAntialiasingEnable(f, 1); }, {0x2, 0, 0, 0}, false},
      {"rop enable", [](GlFrameBuffer* f) { ZanOglSetRasterOpEnable(f, 1); }, {0x10000, 0x100, 0, 0}, false},
      {"rop", [](GlFrameBuffer* f) { ZanOglSetRasterOp(f, 0x06060606); }, {0, 0x100, 0, 0}, false},
      {"blend enable", [](GlFrameBuffer* f) { ZanSetBlendEnable(f, 1); }, {0x10100, 0x14100, 0, 0}, false},
      {"src blend", [](GlFrameBuffer* f) { ZanSetSrcBlend(f, 3); }, {0x10100, 0x14100, 0, 0}, false},
      {"dst blend", [](GlFrameBuffer* f) { ZanSetDstBlend(f, 5); }, {0x10100, 0x14100, 0, 0}, false},
      {"stencil enable", [](GlFrameBuffer* f) { ZanSetStencilEnable(f, 1); }, {0, 0, 0x80002, 0}, false},
      {"stencil writemask", [](GlFrameBuffer* f) { ZanSetStencilWriteMask(f, 3); }, {0, 0, 0x2, 0}, false},
      {"stencil mask", [](GlFrameBuffer* f) { ZanSetStencilMask(f, 3); }, {0, 0, 0x80000, 0}, false},
      {"stencil value", [](GlFrameBuffer* f) { ZanSetStencilValue(f, 3); }, {0, 0, 0x80000, 0}, false},
      {"stencil test", [](GlFrameBuffer* f) { ZanSetStencilTest(f, 0x20000); }, {0, 0, 0x80000, 0}, false},
      {"stencil ops", [](GlFrameBuffer* f) { ZanSetStencilUpdate(f, 0, 0, 0, 0); }, {0, 0, 0x80000, 0}, false},
      {"const source", [](GlFrameBuffer* f) { ZanOglEnableConstSrc(f, 0); }, {0, 0x504, 0, 0}, false},
      {"z const", [](GlFrameBuffer* f) { ZanOglSetZConst(f, 1, 2); }, {0, 0, 0xA08, 0}, true},
      {"overlay colour", [](GlFrameBuffer* f) { ZanSetOverlayColor(f, 5); }, {0x10000, 0x4, 0, 0x80000000}, false},
      {"update loc", [](GlFrameBuffer* f) { ZanOglSetUpdateLoc(f, 3); }, {0x10000, 0, 0, 0x20000000}, true},
      {"update layer", [](GlFrameBuffer* f) { ZanSetUpdateLayer(f, 0); }, {0, 0x1, 0x2, 0x80000000}, false},
      {"geometry, scissor on", [&](GlFrameBuffer* f) { ZanSetGeometry(f, &r); }, {0, 0, 0, 0}, true},
      {"clear values", [](GlFrameBuffer* f) { ZanSetClearColorRGBA(f, 1, 1, 1, 1), ZanSetClearDepth(f, 0.5f); },
       {0, 0, 0, 0}, true},
  };
  for (const Case& c : cases) {
    Fb f;
    // Drops the bits creation left in word 0, which would otherwise be mixed with the setter's
    // own.
    f.fb->change[0] = 0;
    c.set(f.fb);
    EXPECT_EQ(std::vector<uint32_t>(f.fb->change, f.fb->change + 4), std::vector<uint32_t>(c.c, c.c + 4)) << c.name;
    // The second call starts from clean change words, so whatever is set afterwards comes from
    // repeating the same value.
    for (uint32_t& w : f.fb->change) w = 0;
    c.set(f.fb);
    const uint32_t again = f.fb->change[0] | f.fb->change[1] | f.fb->change[2] | f.fb->change[3];
    // Both sides are booleans: a second call marks something exactly when the setter always marks
    // and has bits to mark.
    EXPECT_EQ(again != 0, c.always && (c.c[0] | c.c[1] | c.c[2] | c.c[3])) << c.name << " set twice";
  }
}

TEST(FbObject, SettersStoreBoardValues) {
  Fb f;
  GlFrameBuffer* fb = f.fb;
  const struct {
    float ref;
    // The reference is clamped to 0..1, with NaN taken as 0, and scaled to eight bits held in bits
    // 16 to 23. So 0.5 is stored as 0x80 << 16, and 2.0 is stored like 1.0.
    uint32_t stored;
  } refs[] = {{1.0f, 0xFF0000}, {0.5f, 0x800000}, {2.0f, 0xFF0000}, {-1.0f, 0}, {NAN, 0}};
  for (const auto& r : refs) {
    ZanSetAlphaRef(fb, r.ref);
    EXPECT_EQ(fb->alphaRef, r.stored) << r.ref;
  }
  ZanSetStencilWriteMask(fb, 0xF);
  // The low four mask bits move to the top of the word, 0xF << 28, which are the bits that stay
  // set in the write-mask word when depth writes are off.
  EXPECT_EQ(fb->stencilWriteMask, 0xF0000000u);
  // Point size and line width share one field: the last one set is realised.
  ZanSetLineWidth(fb, 3.0f);
  ZanSetPointSize(fb, 5.0f);
  f.settle();
  // The size sits at bit 11 and the framebuffer format shares the word. Width 3 was set first, but
  // the field holds 5.
  EXPECT_EQ(f.shadow.w[W_WIDTH], 5u << 11 | 0x20011);
  ZanSetAntialiasingEnable(fb, 1);
  ZanSetZpWMode(fb, 1);
  f.settle();
  EXPECT_EQ(f.shadow.w[W_MODE], 0x180u | 0x44 | 0x10);
}

// Register words composed from the state, one state group per case.
TEST(FbObject, RealisationComposesRegisterWords) {
  using Set = std::function<void(GlFrameBuffer*)>;
  // A shadow word and the value it must hold. A case lists just the words it is about, so other
  // words the same group composes are not checked.
  struct Word {
    unsigned index;
    uint32_t value;
  };
  // Some cases show which state wins. With blending and the raster op both enabled, the raster
  // op's 0x06060606 goes into W_ROP and W_BLEND_A is 0. With stencil disabled, a mask of 3 still
  // composes a mask word of 0. The "depth write on" case enables stencil because depth write is
  // already on: setting it again would mark nothing, while stencil enable also marks the
  // write-mask group.
  struct Case {
    const char* name;
    Set set;
    // Colour fractions are truncated here: the environment colour's 0.5 gives 127.5, stored as
    // 0x7F, and 0.25 gives 63.75, stored as 0x3F. Sizes are truncated too, 3.7 to 3, and are
    // limited to the five bits from bit 11: a point size of 40 becomes 31, as 40 << 11 would run
    // into the format at bit 16.
    std::vector<Word> words;
  } cases[] = {
      {"scissor rectangle", [](GlFrameBuffer* f) { ZanSetScissorRect(f, 10, 20, 30, 40); },
       {{W_CLIP, 30 << 4}, {W_CLIP + 1, 40 << 4}, {W_CLIP + 2, 10 << 4}, {W_CLIP + 3, 20 << 4}}},
      {"window when scissoring is off, inclusive",
       [](GlFrameBuffer* f) {
         // A RECT's right and bottom lie just outside it, while the clip words are inclusive, so
         // 210 and 120 become 209 and 119 before the shift by four. A scissor rectangle's 30 and
         // 40 go in unchanged.
         const RECT r{10, 20, 210, 120};
         ZanSetScissorEnable(f, 0), ZanSetGeometry(f, &r);
       },
       {{W_CLIP, 209 << 4}, {W_CLIP + 1, 119 << 4}, {W_CLIP + 2, 10 << 4}, {W_CLIP + 3, 20 << 4}}},
      {"fog colour zero", [](GlFrameBuffer* f) { ZanSetFogColor(f, 0, 0, 0, 0); }, {{W_FOG, 0}}},
      {"fog colour", [](GlFrameBuffer* f) { ZanSetFogColor(f, 255, 16, 1, 0); },
       {{W_FOG, (255u << 20 | 1u << 10 | 16u) << 2}}},
      {"blending off", [](GlFrameBuffer* f) { ZanSetSrcBlend(f, 1), ZanSetDstBlend(f, 0); },
       {{W_ROP, 0x3030303}, {W_ALPHA_BLEND, 0xD0000000}}},
      {"raster op", [](GlFrameBuffer* f) { ZanSetBlendEnable(f, 1), ZanOglSetRasterOp(f, 0x06060606), ZanOglSetRasterOpEnable(f, 1); },
       {{W_ROP, 0x06060606}, {W_BLEND_A, 0}}},
      {"blend zero, zero", [](GlFrameBuffer* f) { ZanSetBlendEnable(f, 1), ZanSetSrcBlend(f, 1), ZanSetDstBlend(f, 0); },
       {{W_ROP, 0}, {W_ALPHA_BLEND, 0xD0000000}}},
      {"blend src alpha, one minus src alpha",
       [](GlFrameBuffer* f) { ZanSetBlendEnable(f, 1), ZanSetSrcBlend(f, 3), ZanSetDstBlend(f, 5); },
       {{W_ROP, 0xD0D0D0D0}, {W_BLEND_A, 0}, {W_BLEND_B, 0}, {W_ALPHA_BLEND, 0xE0000080}, {W_47, 0}}},
      {"blend src alpha, src colour",
       [](GlFrameBuffer* f) { ZanSetBlendEnable(f, 1), ZanSetSrcBlend(f, 3), ZanSetDstBlend(f, 2); },
       {{W_ROP, 0x90909090}, {W_BLEND_B, 0x18080808}, {W_ALPHA_BLEND, 0xD0000000}, {W_47, 0x40000000}}},
      {"blend one minus src alpha class", [](GlFrameBuffer* f) { ZanSetBlendEnable(f, 1), ZanSetSrcBlend(f, 4), ZanSetDstBlend(f, 3); },
       {{W_ROP, 0x90909090}, {W_ALPHA_BLEND, 0xF00000C0}}},
      {"blend dst alpha, one", [](GlFrameBuffer* f) { ZanSetBlendEnable(f, 1), ZanSetSrcBlend(f, 7), ZanSetDstBlend(f, 1); },
       {{W_ROP, 0xB0B0B0B0}, {W_BLEND_A, 0x29090909}}},
      {"alpha test", [](GlFrameBuffer* f) { ZanSetAlphaEnable(f, 1), ZanSetAlphaTest(f, 0x02000000), ZanSetAlphaRef(f, 1); },
       {{W_ALPHA_BLEND, 0xC0000000 | 0x02000000 | 0xFF0000 | 0x10000000}}},
      {"depth test", [](GlFrameBuffer* f) { ZanSetDepthTestEnable(f, 1), ZanSetDepthTest(f, 5); },
       {{W_DEPTH_MASK, 0x0FFF0FFF}, {W_DEPTH_CONTROL, 0x0A000205}}},
      {"depth test off", [](GlFrameBuffer* f) { ZanSetDepthTest(f, 5); }, {{W_DEPTH_MASK, 0}, {W_DEPTH_CONTROL, 0x0A000200}}},
      {"depth write off", [](GlFrameBuffer* f) { ZanSetDepthBufWriteEnable(f, 0); }, {{W_WRITE_MASK, 0xF0000000}}},
      {"depth write on", [](GlFrameBuffer* f) { ZanSetStencilEnable(f, 1); }, {{W_WRITE_MASK, 0xFFFF0FFF}}},
      {"colour masks", [](GlFrameBuffer* f) { ZanOglSetColorMasks(f, 1, 0, 1, 1); }, {{W_COLOR_MASK, 0xFFFF00FF}}},
      {"stencil on",
       [](GlFrameBuffer* f) {
         // The mask's low four bits are placed twice, at bits 20 and 28, so 0xF composes
         // 0xF0F00000.
         ZanSetStencilEnable(f, 1), ZanSetStencilValue(f, 3), ZanSetStencilMask(f, 0xF);
         // The test and the operations arrive already in position and are combined: 0x20000, 3 <<
         // 20 and 1 << 24 make 0x01320000.
         ZanSetStencilTest(f, 0x20000), ZanSetStencilUpdate(f, 3 << 20, 1 << 24, 0, 0);
       },
       {{W_STENCIL_ENABLE, 1}, {W_STENCIL_VALUE, 3}, {W_STENCIL_MASK, 0xF0F00000}, {W_STENCIL_OP, 0x01320000},
        {GLSHW_DIRTY12, 0x10000}}},
      {"stencil off", [](GlFrameBuffer* f) { ZanSetStencilMask(f, 3); },
       {{W_STENCIL_ENABLE, 0}, {W_STENCIL_MASK, 0}, {W_STENCIL_OP, 0x33300000}}},
      {"line stipple", [](GlFrameBuffer* f) { ZanSetLineStippleEnable(f, 1), ZanSetLineStipple(f, 3, 0xF0F0); },
       {{W_STIPPLE, 0x80000000 | 3u << 27 | 0xF0F0}}},
      {"texture control",
       [](GlFrameBuffer* f) { ZanSetTexEnable(f, 1), ZanSetTexSize(f, 5, 4, 0), ZanSetPolyStippleEnable(f, 1); },
       {{W_TEXTURE, 0x80000000 | 0x40000000 | 0x10000000 | 5 << 8 | 4 << 4 | 0x200000 | 0x4000000 | 0x8000 | 0x80000}}},
      // Border colour (a, r, g, b) = (1, 0.5, 0, 1): eight bits a component whatever the board format.
      {"border colour, ARGB8888", [](GlFrameBuffer* f) { ZanSetTexFormat(f, 0x0d003000), ZanSetTexBorderColor(f, 1, 0.5f, 0, 1); },
       {{W_BORDER, 0xFF7F00FF}}},
      {"border colour, XRGB8888", [](GlFrameBuffer* f) { ZanSetTexFormat(f, 0x0d002000), ZanSetTexBorderColor(f, 0, 0.5f, 0, 1); },
       {{W_BORDER, 0x007F00FF}}},
      {"border colour, ARGB4444", [](GlFrameBuffer* f) { ZanSetTexFormat(f, 0x09003000), ZanSetTexBorderColor(f, 1, 0.5f, 0, 1); },
       {{W_BORDER, 0xFF7F00FF}}},
      {"border colour, L8", [](GlFrameBuffer* f) { ZanSetTexFormat(f, 0x04000000), ZanSetTexBorderColor(f, 1, 0.5f, 0, 1); },
       {{W_BORDER, 0xFF7F00FF}}},
      {"environment colour", [](GlFrameBuffer* f) { ZanSetTexEnvColor(f, 0.5f, 1, 0.5f, 0.25f); }, {{W_ENV, 0x7FFF7F3F}}},
      {"line width, truncated", [](GlFrameBuffer* f) { ZanSetLineWidth(f, 3.7f); }, {{W_WIDTH, 3u << 11 | 2u << 16 | 17}}},
      {"point size beyond the field keeps the format", [](GlFrameBuffer* f) { ZanSetPointSize(f, 40.0f); },
       {{W_WIDTH, 31u << 11 | 2u << 16 | 17}}},
  };
  for (const Case& c : cases) {
    Fb f;
    // Creation's pending groups are realised first, so the words checked below come from this
    // case's setters.
    f.settle();
    c.set(f.fb);
    ZanOglRealizeState(f.fb);
    for (const Word& w : c.words) EXPECT_EQ(f.shadow.w[w.index], w.value) << c.name << ", word " << w.index;
    // Realisation must use up every change bit; one left behind would be composed again at the
    // next call.
    EXPECT_EQ(f.fb->change[0] | f.fb->change[1] | f.fb->change[2] | f.fb->change[3], 0u) << c.name;
  }
}

// Without board alpha, depth and stencil planes, no depth or stencil word is composed.
TEST(FbObject, NoAncillaryPlanesComposeNoDepthOrStencil) {
  Fb f(0);
  f.settle();
  // A marker value that composition would overwrite. ZanOglRealizeAll composes regardless of
  // change bits, so a marker that survives shows that the group was skipped for lack of planes,
  // not for lack of a change.
  for (unsigned w : {W_WRITE_MASK, W_DEPTH_MASK, W_DEPTH_CONTROL, W_STENCIL_OP}) f.shadow.w[w] = 0x5A5A5A5A;
  ZanOglRealizeAll(f.fb);
  for (unsigned w : {W_WRITE_MASK, W_DEPTH_MASK, W_DEPTH_CONTROL, W_STENCIL_OP}) EXPECT_EQ(f.shadow.w[w], 0x5A5A5A5Au);
  // The same value that a disabled depth test composes in W_DEPTH_CONTROL on a board with planes.
  EXPECT_EQ(f.shadow.w[98], 0x0A000200u);  // the unit word says so
}

TEST(FbObject, LoadPacketsForTheDirtyGroups) {
  Fb f;
  f.settle();
  EXPECT_EQ(MayILoad(f.fb), 0);  // nothing pending
  ZanSetScissorRect(f.fb, 10, 20, 30, 40);
  EXPECT_EQ(MayILoad(f.fb), 1);
  ZanOglRealizeState(f.fb);
  // Realising moved the scissor's mark from the change words to dirty word 12. Loading is allowed
  // on either side of that step, but not with marks in both places.
  EXPECT_EQ(MayILoad(f.fb), 1);  // only dirty word 12
  // The address, a header whose low bits count the six data words, then right, bottom, left and
  // top of the clip, the mode and the width word. The width is the initial 1 at bit 11.
  std::vector<uint32_t> want = {kBase + 0x400, 0xFE000006, 30 << 4, 40 << 4, 10 << 4, 20 << 4, f.shadow.w[W_MODE],
                                1 << 11 | 0x20011};
  EXPECT_EQ(f.load(), want);
  EXPECT_EQ(f.shadow.w[GLSHW_LOAD_MARKER], 0xFFFFFFFFu);
  // The load above cleared the dirty marks it sent, so the same call now returns its buffer
  // unmoved.
  EXPECT_TRUE(f.load().empty());  // nothing dirty: nothing written
  // The clip rectangle and the texture control: two packets, the second with the count alone.
  ZanSetScissorRect(f.fb, 1, 2, 3, 4);
  ZanSetTexEnable(f.fb, 1);
  ZanSetFogColor(f.fb, 0, 0, 0, 0);
  ZanOglRealizeState(f.fb);
  std::vector<uint32_t> got = f.load();
  // Two words of address and header for each packet, with six data words in the first and nine in
  // the second.
  ASSERT_EQ(got.size(), 8u + 11u);
  EXPECT_EQ(got[0], kBase + 0x400);
  EXPECT_EQ(got[1], 0xFE000006u);
  EXPECT_EQ(got[8], kBase + 0x5C0);
  EXPECT_EQ(got[9], 9u);
  EXPECT_EQ(got[10], f.shadow.w[W_TEXTURE]);
  EXPECT_EQ(got[14], 0u);  // 0x5D0: fog colour 0
  // Data starts at index 10 for offset 0x5C0 and each word adds 4, so these are offsets 0x5D0,
  // 0x5D8 and 0x5E0.
  EXPECT_EQ(got[11 + 3] | got[11 + 5] | got[11 + 7], 0u);
  // A line-stipple change sends the raster group and stays dirty.
  ZanSetLineStippleEnable(f.fb, 1);
  ZanOglRealizeState(f.fb);
  EXPECT_EQ(f.load().size(), 11u);
  // Loading again without any new change sends the same eleven words, unlike the clip group, whose
  // mark is gone after one load.
  EXPECT_EQ(f.load().size(), 11u);
}

TEST(FbObject, WhenTheClientMayLoad) {
  struct Case {
    const char* name;
    // Raw change words and dirty words 11 to 14, written straight into the object and the shadow
    // to reach combinations the setters would not give one at a time.
    uint32_t c[4], d11, d12, d13, d14;
    // Loading needs marks in exactly one of change word 0 and dirty word 12. Marks in change word
    // 1 or 3, or in dirty word 11 or 14, refuse it, and so do bits 0x20 and 0x10000 of change word
    // 0 although they are in the permitted word.
    int may;
  } cases[] = {
      {"change word 0 only", {0x1, 0, 0, 0}, 0, 0, 0, 0, 1},
      {"dirty word 12 only", {0, 0, 0, 0}, 0, 0x40, 0, 0, 1},
      {"nothing", {0, 0, 0, 0}, 0, 0, 0, 0, 0},
      {"both", {0x1, 0, 0, 0}, 0, 0x40, 0, 0, 0},
      {"change word 3", {0x1, 0, 0, 0x1}, 0, 0, 0, 0, 0},
      {"dirty word 11", {0, 0, 0, 0}, 1, 0x1, 0, 0, 0},
      {"polygon stipple", {0x20, 0, 0, 0}, 0, 0, 0, 0, 0},
      {"word 47", {0x10000, 0, 0, 0}, 0, 0, 0, 0, 0},
      {"change word 1", {0, 0x1, 0, 0}, 0, 0, 0, 0, 0},
      {"dirty word 14", {0, 0, 0, 0}, 0, 0x1, 0, 0x2, 0},
  };
  for (const Case& c : cases) {
    Fb f;
    // Overwrites the bits creation left pending as well, so the case's values are the whole state
    // that MayILoad sees.
    for (int i = 0; i < 4; ++i) f.fb->change[i] = c.c[i];
    f.shadow.w[GLSHW_DIRTY11] = c.d11, f.shadow.w[GLSHW_DIRTY12] = c.d12;
    f.shadow.w[GLSHW_DIRTY13] = c.d13, f.shadow.w[GLSHW_DIRTY14] = c.d14;
    EXPECT_EQ(MayILoad(f.fb), c.may) << c.name;
  }
  Fb f;
  ZanOglRealizeAll(f.fb);
  EXPECT_EQ(f.shadow.w[GLSHW_DIRTY12], 0xFFFFFFFFu);
  // Every bit but 0x08000000. Dirty word 11 being non-zero is enough to refuse the load that
  // follows.
  EXPECT_EQ(f.shadow.w[GLSHW_DIRTY11], 0xF7FFFFFFu);
  EXPECT_EQ(MayILoad(f.fb), 0);
}

TEST(FbObject, ClearRequests) {
  Fb f;
  GlFbStateExt* s = f.fb->state;
  f.settle();
  ZanOglClear(f.fb, 0, 0, 0x20);
  // Mask bit 0x20 requests nothing, so no clear becomes pending and no flush is called for.
  EXPECT_EQ(s->clearPending, 0u);
  EXPECT_FALSE(ZanGetFlushNecessary(f.fb, 0));
  // Depth alone: only the depth value is raised.
  ZanSetClearDepth(f.fb, 0.5f);
  // The clear values move into the state when a clear asks for them. Depth 0.5 becomes 0.5 *
  // 16777215 = 8388607.5, truncated to 8388607, and the colour stays 0 because its bit is not in
  // the mask.
  ZanOglClear(f.fb, 0, 0, 0x1);
  EXPECT_EQ(s->clearMask, 0x1u);
  EXPECT_EQ(s->clearDepth, 8388607u);
  EXPECT_EQ(s->clearColor, 0u);
  EXPECT_TRUE(ZanGetFlushNecessary(f.fb, 0));
  // Colour through the colour masks, realised with a border that does not cover the window.
  ZanSetClearColorRGBA(f.fb, 1.0f, 0.5f, 0.0f, 1.0f);
  ZanOglSetColorMasks(f.fb, 1, 1, 0, 1);
  ZanSetClearBorder(f.fb, 0, 0, 100, 100);
  // The depth clear above has not been realised yet, so this request joins it: 0x1 and 0x8 are
  // sent together as 0x9, with the depth value still in place.
  ZanOglClear(f.fb, 0, 0, 0x8);
  ZanOglRealizeState(f.fb);
  // Points into the shadow itself, so the checks after later calls read the current words.
  const uint32_t* h = f.shadow.w;
  EXPECT_EQ(h[GLSHW_FASTCLEAR], 0x1000u);
  EXPECT_EQ(h[GLSHW_CLEAR_REQUEST], 0x9u);
  // Alpha, red, green and blue from the top byte down. Unlike border and environment colours, 0.5
  // is rounded up here, to 0x80.
  EXPECT_EQ(h[GLSHW_CLEAR_REQUEST + 1], 0xFFFF8000u);
  EXPECT_EQ(h[GLSHW_CLEAR_REQUEST + 2], 8388607u);
  // The colour mask with blue switched off, as set before the clear was requested.
  EXPECT_EQ(h[GLSHW_CLEAR_REQUEST + 5], 0xFFFFFF00u);
  EXPECT_EQ(s->clearPending, 0u);
  // A border covering the window.
  ZanSetClearBorder(f.fb, 0, 0, 640, 480);
  ZanOglClear(f.fb, 0, 0, 0x10);
  ZanOglRealizeState(f.fb);
  // A border over the whole 640 by 480 screen adds 0x2000 to the 0x1000 seen with the 100 by 100
  // border.
  EXPECT_EQ(h[GLSHW_FASTCLEAR], 0x3000u);
  // The flags a flush may set for a pending depth clear.
  ZanOglClear(f.fb, 0, 0, 0x1);
  // The clear is still pending, as nothing was realised since the request. The flags go to the
  // kernel's block, which has been zero until now, and bit 0x2000 is absent even though the border
  // still covers the window.
  ZanSetClearFlags(f.fb, &f.shadow, &f.kernel);
  EXPECT_EQ(f.kernel.w[GLSHW_CLEAR_REQUEST], 1u);
  EXPECT_EQ(f.kernel.w[GLSHW_FASTCLEAR], 0x1000u);
}
}  // namespace
