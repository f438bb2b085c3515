// Board state through the board state calls and the framebuffer setters of
// a current context: what the board receives at each flush (its registers
// as the decoder left them and the shared block), what bad arguments leave
// alone, and frames that show depth test, blending, scissor, masks and clears.
#include <cstring>
#include <functional>
#include <vector>
#include "context_fixture.h"
#include "oglnt/core/fbobj.h"
#include "oglnt/core/zanstate.h"
#include "oglnt/urp/urpcore.h"
#include "oglnt/urp/urpdma.h"
#include "oglnt/urp/urpinput.h"

namespace {
// Where a word the board receives is read: a board register (by offset from
// the register base) or a word of the shared block.
enum Where { REG, BLOCK, BACK, DEPTH, STENCIL };  // the planes at (at >> 16, at & 0xFFFF)
struct Word {
  Where where;
  uint32_t at;
  uint32_t value;
};

class BoardState : public CurrentContext {
 protected:
  void SetUp() override {
    CurrentContext::SetUp();
    fb = gc->board.fb;
    // One validation sets the window's board state up; then the state of
    // creation and of making current goes out.
    __QL_BeginTS(gc, GL_POINTS);
    __QL_EndTS(gc);
    flush();
  }
  // What validation does with changed board state, then a submission.
  void flush() {
    urpftsProcessPingPongBuffers(gc);
    urpftsFlushPingPongBuffers(gc);
    ASSERT_TRUE(BoardTestErrors().empty()) << BoardTestErrors().front();
  }
  uint32_t received(const Word& w) {
    const int x = static_cast<int>(w.at >> 16), y = static_cast<int>(w.at & 0xFFFF);
    switch (w.where) {
      case REG: return BoardTestRegister(w.at);
      case BLOCK: return gc->board.kernelHw->w[w.at];
      case BACK: return BoardTestPixel(BOARD_PLANE_BACK, x, y);
      case DEPTH: return BoardTestPixel(BOARD_PLANE_DEPTH, x, y);
      case STENCIL: return BoardTestPixel(BOARD_PLANE_STENCIL, x, y);
    }
    return 0;
  }
  // What glEnable and glDisable(GL_BLEND) do.
  void blend(bool on) {
    gc->fe.mirror.enables.blend = on;
    ZanSetBlendEnable(fb, on);
    if (on) gc->urp.flags.pf3 |= URP_PF3_BLEND;
    else gc->urp.flags.pf3 &= ~URP_PF3_BLEND;
    zanfhw_set_blend(gc);
  }
  bool reason(uint32_t bit) {
    return (gc->render.reasons[0] & gc->render.reasons[1] & gc->render.reasons[2] & (1u << bit)) != 0;
  }
  GlFrameBuffer* fb;
};

constexpr uint32_t kDepthCode = 3u << 30;
// Screen pixels inside and outside the fixture's window (200 x 100 at 10, 20).
constexpr uint32_t kInside = 15u << 16 | 25, kOutside = 5u << 16 | 5;  // the board's colour depth code in the alpha and blend control

// One state group per case, set through the entries (or the framebuffer
// setter where the GL entry is the enable's), then flushed.
TEST_F(BoardState, StateReachesTheBoardAtTheFlush) {
  using Set = std::function<void()>;
  struct Case {
    const char* name;
    Set set;
    std::vector<Word> words;
  } cases[] = {
      {"alpha equal 1 compares with 255",
       [this] { gl()->AlphaFunc(gc, GL_EQUAL, 1.0f), ZanSetAlphaEnable(fb, 1); },
       {{REG, 0x5C8, kDepthCode | 0x10000000 | 0x0A000000 | 0xFFu << 16}}},
      {"alpha reference clamped",
       [this] { gl()->AlphaFunc(gc, GL_LESS, 2.0f), ZanSetAlphaEnable(fb, 1); },
       {{REG, 0x5C8, kDepthCode | 0x10000000 | 0x0C000000 | 0xFFu << 16}}},
      {"blend src alpha, one minus src alpha",
       [this] { blend(true), gl()->BlendFunc(gc, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); },
       {{BLOCK, 43, kDepthCode | 0x20000080}, {BLOCK, 97, 0xD0D0D0D0}, {BLOCK, 101, 0}}},
      {"blend one, one", [this] { blend(true), gl()->BlendFunc(gc, GL_ONE, GL_ONE); },
       {{BLOCK, 43, kDepthCode | 0x10000000}, {BLOCK, 97, 0x10101010}}},
      {"blend off", [this] { gl()->BlendFunc(gc, GL_ONE, GL_ONE), blend(false); },
       {{BLOCK, 97, 0x03030303}}},
      {"depth function", [this] { gl()->DepthFunc(gc, GL_LEQUAL), ZanSetDepthTestEnable(fb, 1); },
       {{BLOCK, 110, 0x0FFF0FFF}, {BLOCK, 112, 0x0A000205}}},
      {"logic op", [this] { gl()->LogicOp(gc, GL_XOR), ZanOglSetRasterOpEnable(fb, 1); },
       {{BLOCK, 97, 0x06060606}}},
      {"clear colour",
       [this] { gl()->ClearColor(gc, 1.0f, 0.5f, -1.0f, 2.0f), ZanOglClear(fb, 0, 0, 0x8); },
       {{BLOCK, GLSHW_CLEAR_REQUEST, 0x8}, {BLOCK, GLSHW_CLEAR_REQUEST + 1, 0xFFFF8000}, {BACK, kInside, 0xFFFF8000},
        {BACK, kOutside, 0}}},
      {"clear depth", [this] { gl()->ClearDepth(gc, 0.5), ZanOglClear(fb, 0, 0, 0x1); },
       {{BLOCK, GLSHW_CLEAR_REQUEST, 0x1}, {BLOCK, GLSHW_CLEAR_REQUEST + 2, 8388607}, {DEPTH, kInside, 8388607}}},
      {"clear stencil", [this] { gl()->ClearStencil(gc, 0x13), ZanOglClear(fb, 0, 0, 0x10); },
       {{BLOCK, GLSHW_CLEAR_REQUEST, 0x10}, {BLOCK, GLSHW_CLEAR_REQUEST + 3, 3}, {STENCIL, kInside, 3}}},
      {"stencil function, reference clamped",
       [this] { ZanSetStencilEnable(fb, 1), gl()->StencilFunc(gc, GL_EQUAL, 20, 0x1F); },
       {{BLOCK, 117, 1}, {BLOCK, 120, 15}, {BLOCK, 118, 0xF0F00000}, {BLOCK, 119, 0x11120000}}},
      {"stencil operations",
       [this] { ZanSetStencilEnable(fb, 1), gl()->StencilOp(gc, GL_ZERO, GL_INCR, GL_REPLACE); },
       {{BLOCK, 119, 0x04300000}}},
      {"stencil write mask",
       [this] {
         fb->state->writeMaskMode = 2;  // the stencil write mask
         ZanSetStencilEnable(fb, 1), gl()->StencilMask(gc, 0x13);
       },
       // The pipeline turns depth writes on only with the depth test.
       {{BLOCK, 107, 0x30000000}}},
      {"polygon stipple",
       [this] {
         GLubyte rows[128] = {};
         rows[0] = 0x12, rows[1] = 0x34, rows[2] = 0x56, rows[3] = 0x78, rows[127] = 0xFF;
         gl()->PolygonStipple(gc, rows);
       },
       {{BLOCK, 61, 0x12345678}, {BLOCK, 92, 0xFF}}},
      {"scissor rectangle", [this] { ZanSetScissorRect(fb, 20, 30, 40, 50); },
       {{REG, 0x400, 40 << 4}, {REG, 0x404, 50 << 4}, {REG, 0x408, 20 << 4}, {REG, 0x40C, 30 << 4}}},
      {"colour masks", [this] { ZanOglSetColorMasks(fb, 0, 1, 1, 0); }, {{BLOCK, 93, 0x0000FFFF}}},
      {"update location", [this] { ZanOglSetUpdateLoc(fb, 2); }, {{BLOCK, 29, 2}}},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    c.set();
    flush();
    for (const Word& w : c.words)
      EXPECT_EQ(received(w), w.value) << c.name << ": " << (w.where == REG ? "register 0x" : "word 0x") << std::hex << w.at;
    EXPECT_EQ(gc->glError, 0u) << c.name;
  }
}

// A bad argument records its error once and changes no state: not the
// mirror, not the change words, not the framebuffer object.
TEST_F(BoardState, BadArgumentsChangeNothing) {
  struct Case {
    const char* name;
    std::function<void()> call;
    GLenum error;
  } cases[] = {
      {"alpha function", [this] { gl()->AlphaFunc(gc, GL_NEVER - 1, 0.5f); }, GL_INVALID_ENUM},
      {"blend source colour", [this] { gl()->BlendFunc(gc, GL_SRC_COLOR, GL_ZERO); }, GL_INVALID_ENUM},
      {"blend destination colour", [this] { gl()->BlendFunc(gc, GL_ONE, GL_DST_COLOR); }, GL_INVALID_ENUM},
      {"depth function", [this] { gl()->DepthFunc(gc, GL_ZERO); }, GL_INVALID_ENUM},
      {"logic op", [this] { gl()->LogicOp(gc, GL_SET + 1); }, GL_INVALID_ENUM},
      {"stencil function", [this] { gl()->StencilFunc(gc, GL_KEEP, 1, 1); }, GL_INVALID_ENUM},
      {"stencil depth-pass op", [this] { gl()->StencilOp(gc, GL_KEEP, GL_INCR, GL_ONE); }, GL_INVALID_ENUM},
      {"read front and back", [this] { gl()->ReadBuffer(gc, GL_FRONT_AND_BACK); }, GL_INVALID_ENUM},
      {"read a missing aux buffer", [this] { gl()->ReadBuffer(gc, GL_AUX0); }, GL_INVALID_OPERATION},
      {"read back, single-buffered",
       [this] {
         gc->modes.doubleBuffered = GL_FALSE;
         gl()->ReadBuffer(gc, GL_BACK);
         gc->modes.doubleBuffered = GL_TRUE;
       },
       GL_INVALID_OPERATION},
      {"inside glBegin",
       [this] {
         gc->urp.flags.pf |= URP_PF_IN_BEGIN;
         gl()->ClearColor(gc, 1, 1, 1, 1);
         gl()->StencilFunc(gc, GL_ALWAYS, 1, 1);
         gc->urp.flags.pf &= ~URP_PF_IN_BEGIN;
       },
       GL_INVALID_OPERATION},
      // Values equal to the stored ones, and stencil state without a stencil buffer, are no changes.
      {"the current depth function", [this] { gl()->DepthFunc(gc, GL_LESS); }, 0},
      {"the current logic op", [this] { gl()->LogicOp(gc, GL_COPY); }, 0},
      {"no stencil buffer",
       [this] {
         gc->modes.stencilPresent = GL_FALSE;
         gl()->StencilFunc(gc, GL_KEEP, 1, 1);
         gl()->StencilOp(gc, GL_ZERO, GL_ZERO, GL_ZERO);
         gl()->StencilMask(gc, 3);
         gl()->ClearStencil(gc, 3);
         gc->modes.stencilPresent = GL_TRUE;
       },
       0},
  };
  for (const Case& c : cases) {
    gc->glError = 0;
    const GlFrontState before = gc->fe;
    std::vector<uint8_t> object(reinterpret_cast<uint8_t*>(fb), reinterpret_cast<uint8_t*>(fb) + fb->allocBytes);
    const uint32_t changed = gc->urp.UrpChangedMask;
    c.call();
    EXPECT_EQ(gc->glError, c.error) << c.name;
    EXPECT_EQ(std::memcmp(&before, &gc->fe, sizeof before), 0) << c.name;
    EXPECT_EQ(std::memcmp(object.data(), fb, object.size()), 0) << c.name;
    EXPECT_EQ(gc->urp.UrpChangedMask, changed) << c.name;
  }
}

// What the calls keep in the mirror and hand to the software fragment state,
// and the change item each marks at the current level.
TEST_F(BoardState, MirrorSoftwareStateAndChangeItems) {
  const GlStateMirror& m = gc->fe.mirror;
  const SfbState& sw = gc->sr.sfb;
  gc->fe.attribLevelBit = 4;  // as at attribute-stack depth 2
  struct Case {
    const char* name;
    std::function<void()> call;
    std::function<bool()> holds;
    GlChangeItem item;
  } cases[] = {
      {"alpha equal 1", [this] { gl()->AlphaFunc(gc, GL_EQUAL, 1.0f); },
       [&] { return m.colorBuffer.alphaFunction == GL_EQUAL && m.colorBuffer.alphaReference == 1.0f; },
       GLCHG_ALPHA_FUNC},
      {"alpha below 0", [this] { gl()->AlphaFunc(gc, GL_LESS, -1.0f); },
       [&] { return m.colorBuffer.alphaReference == 0.0f && sw.alphaFunc == GL_LESS; }, GLCHG_ALPHA_FUNC},
      {"blend", [this] { gl()->BlendFunc(gc, GL_DST_COLOR, GL_ONE); },
       [&] { return m.colorBuffer.blendSrc == GL_DST_COLOR && sw.blendDst == GL_ONE; }, GLCHG_BLEND_FUNC},
      {"clear colour clamped", [this] { gl()->ClearColor(gc, 2, 0.5f, -1, 1); },
       [&] { return m.colorBuffer.clearColor[0] == 1.0f && m.colorBuffer.clearColor[2] == 0.0f; }, GLCHG_COLOR_CLEAR},
      {"clear depth clamped", [this] { gl()->ClearDepth(gc, -3.0); }, [&] { return m.depth.clear == 0.0; },
       GLCHG_DEPTH_CLEAR},
      {"clear index", [this] { gl()->ClearIndex(gc, 2.5f); }, [&] { return m.colorBuffer.clearIndex == 2.5f; },
       GLCHG_INDEX_CLEAR},
      {"clear stencil", [this] { gl()->ClearStencil(gc, 0x13); }, [&] { return m.stencil.clear == 3; },
       GLCHG_STENCIL_CLEAR},
      {"index mask", [this] { gl()->IndexMask(gc, 0xFFFFFFFF); },
       [&] { return m.colorBuffer.indexWritemask == gc->buffers.front.mask[0]; }, GLCHG_WRITEMASK},
      {"depth function", [this] { gl()->DepthFunc(gc, GL_GREATER); },
       [&] { return m.depth.function == GL_GREATER && fb->depthFunc == 1; }, GLCHG_DEPTH_FUNC},
      {"logic op", [this] { gl()->LogicOp(gc, GL_XOR); },
       [&] { return m.colorBuffer.logicOp == GL_XOR && fb->rasterOp == 0x06060606; }, GLCHG_LOGIC_OP},
      {"stencil function", [this] { gl()->StencilFunc(gc, GL_NOTEQUAL, -4, 0x1FF); },
       [&] { return m.stencil.reference == 0 && m.stencil.valueMask == 0xF && sw.stencilValueMask == 0xFF; },
       GLCHG_STENCIL_FUNC},
      {"stencil mask", [this] { gl()->StencilMask(gc, 0x1F); },
       [&] { return m.stencil.writemask == 0xF && sw.stencilWriteMask == 0x1F; }, GLCHG_STENCIL_WRITEMASK},
      {"stencil ops", [this] { gl()->StencilOp(gc, GL_INVERT, GL_DECR, GL_INCR); },
       [&] { return m.stencil.fail == GL_INVERT && fb->stencilFailOp == 2u << 28; }, GLCHG_STENCIL_OP},
  };
  for (const Case& c : cases) {
    std::memset(gc->fe.changeWords, 0, sizeof gc->fe.changeWords);
    c.call();
    EXPECT_TRUE(c.holds()) << c.name;
    EXPECT_EQ(gc->fe.changeWords[c.item], 4u) << c.name;
    EXPECT_EQ(gc->glError, 0u) << c.name;
  }
  // The read buffer follows the buffer asked for (LEFT is the front left
  // one); a right one of this mono drawable is refused and changes nothing.
  const struct {
    GLenum mode, read, mirrored;
  } reads[] = {{GL_BACK, GL_BACK, GL_BACK}, {GL_LEFT, GL_FRONT_LEFT, GL_LEFT}, {GL_FRONT_LEFT, GL_FRONT, GL_FRONT_LEFT},
               {GL_BACK_LEFT, GL_BACK, GL_BACK_LEFT}, {GL_RIGHT, GL_BACK, GL_BACK_LEFT},
               {GL_FRONT_RIGHT, GL_BACK, GL_BACK_LEFT}};
  for (const auto& r : reads) {
    gl()->ReadBuffer(gc, r.mode);
    EXPECT_EQ(gc->glError, r.mode == GL_RIGHT || r.mode == GL_FRONT_RIGHT ? GLenum{GL_INVALID_OPERATION} : 0u);
    gc->glError = 0;
    EXPECT_EQ(m.pixel.readBuffer, r.read) << std::hex << r.mode;
    EXPECT_EQ(m.pixel.readBufferMode, r.mirrored);
  }
}

// Blend pairs the board lacks, and stencil, put every primitive class on the
// software rasterizer.
TEST_F(BoardState, BlendAndStencilChooseTheSoftwareRasterizer) {
  const struct {
    GLenum src, dst;
    bool on, software;
  } cases[] = {
      {GL_SRC_ALPHA_SATURATE, GL_SRC_ALPHA, true, true},   {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, true, false},
      {GL_SRC_ALPHA_SATURATE, GL_SRC_ALPHA, false, false}, {GL_ONE_MINUS_SRC_ALPHA, GL_SRC_COLOR, true, true},
      {GL_ONE, GL_ONE_MINUS_SRC_COLOR, true, true},        {GL_SRC_ALPHA_SATURATE, GL_ONE, true, false},
  };
  for (const auto& c : cases) {
    gc->fe.mirror.enables.blend = c.on;
    gl()->BlendFunc(gc, c.src, c.dst);
    EXPECT_EQ(reason(SWREASON_BLEND), c.software) << std::hex << c.src << " " << c.dst;
    EXPECT_EQ((gc->urp.flags.pf3 & URP_PF3_BLEND_HOOK) != 0, c.software);
    for (int k = 0; k < 3; ++k) EXPECT_EQ((gc->render.summary[k] & 2) != 0, c.software) << "class " << k;
    // The board's codes: ONE, ZERO while blending is off.
    if (!c.on) {
      EXPECT_EQ(fb->srcBlend, 2u);
      EXPECT_EQ(fb->dstBlend, 0u);
    }
  }
  gc->fe.mirror.enables.blend = 0;
  zanfhw_set_blend(gc);
  for (GLboolean on : {GL_TRUE, GL_FALSE}) {
    gc->fe.mirror.enables.stencilTest = on;
    zanfhw_set_stencil(gc);
    EXPECT_EQ(reason(SWREASON_STENCIL), on != 0);
    EXPECT_EQ((gc->render.summary[1] & 2) != 0, on != 0);
  }
}

// A frame through the pipeline: a cleared window, two rectangles in depth
// order, a half-transparent band blended over them, a rectangle cut by the
// scissor and one drawn through a red-only colour mask.
TEST_F(BoardState, FrameShowsDepthBlendingScissorMasksAndClears) {
  const auto rect = [this](float x0, float y0, float x1, float y1, float z, float r, float g, float b, float a) {
    gl()->Begin(gc, GL_QUADS);
    gl()->Color4f(gc, r, g, b, a);
    gl()->Vertex3f(gc, x0, y0, z), gl()->Vertex3f(gc, x1, y0, z);
    gl()->Vertex3f(gc, x1, y1, z), gl()->Vertex3f(gc, x0, y1, z);
    gl()->End(gc);
  };
  // Screen pixels of window coordinates: the window is 200 x 100 at (10, 20).
  const auto pixel = [](float x, float y) {
    return BoardTestPixel(BOARD_PLANE_BACK, static_cast<int>(10 + (x + 1) * 100), static_cast<int>(20 + (1 - y) * 50));
  };
  gl()->ClearColor(gc, 0, 0, 1, 1);
  gl()->ClearDepth(gc, 1.0);
  ZanOglClear(fb, 0, 0, 0x9);
  flush();
  flush();
  EXPECT_EQ(pixel(0.5f, 0.5f), 0xFF0000FFu);
  EXPECT_EQ(BoardTestPixel(BOARD_PLANE_BACK, 5, 5), 0u);  // outside the window
  // What glEnable(GL_DEPTH_TEST) will do.
  gc->urp.flags.pf2 |= URP_PF2_DEPTH_TEST;
  gc->urp.UrpChangedMask |= URP_CHG_FRAGMENT;
  ZanSetDepthTestEnable(fb, 1);
  rect(-1, -1, 0, 1, -0.5f, 1, 0, 0, 1);  // red, near, the left half
  rect(-1, -1, 1, 1, 0.5f, 0, 1, 0, 1);   // green, far, everything
  // White at half alpha over a band.
  blend(true);
  gl()->BlendFunc(gc, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  rect(-1, -0.3f, 1, -0.1f, -0.9f, 1, 1, 1, 0.5f);
  blend(false);
  // Yellow, nearest, cut to the right half of the window's bottom.
  ZanSetScissorRect(fb, 110, 90, 209, 119);
  gc->urp.UrpChangedMask |= URP_CHG_HW_RASTER;
  rect(-1, -1, 1, 1, -0.95f, 1, 1, 0, 1);
  ZanSetScissorRect(fb, 10, 20, 209, 119);
  // White through a red-only mask over the green.
  ZanOglSetColorMasks(fb, 1, 0, 0, 0);
  gc->urp.UrpChangedMask |= URP_CHG_HW_RASTER;
  rect(0.2f, 0.6f, 0.6f, 0.9f, -0.95f, 1, 1, 1, 1);
  ZanOglSetColorMasks(fb, 1, 1, 1, 1);
  flush();

  EXPECT_EQ(pixel(-0.5f, 0.5f), 0xFFFF0000u);  // red in front of green
  EXPECT_EQ(pixel(0.5f, 0.5f), 0xFF00FF00u);
  const auto near = [](uint32_t got, uint32_t want) {
    for (int s = 0; s < 32; s += 8)
      if (std::abs(int((got >> s) & 0xFF) - int((want >> s) & 0xFF)) > 2) return false;
    return true;
  };
  EXPECT_PRED2(near, pixel(-0.5f, -0.2f), 0xBFFF8080u);  // half white over red
  EXPECT_PRED2(near, pixel(0.5f, -0.2f), 0xBF80FF80u);   // half white over green
  EXPECT_EQ(pixel(0.5f, -0.8f), 0xFFFFFF00u);           // inside the scissor
  EXPECT_EQ(pixel(-0.5f, -0.8f), 0xFFFF0000u);          // outside it
  EXPECT_EQ(pixel(0.4f, 0.75f), 0xFFFFFF00u);           // green with red written
  EXPECT_EQ(BoardTestPixel(BOARD_PLANE_BACK, 5, 5), 0u);
}
}  // namespace
