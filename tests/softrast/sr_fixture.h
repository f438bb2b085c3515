// A current context on the test window (screen 10, 20, 200 x 100) whose
// software rasterizer is driven directly: records are filled by the test or
// by a rasterizer, the stream is flushed and the board model's decoded
// points and pixels are the result.
#pragma once
#include <algorithm>
#include <array>
#include <vector>
#include "context_fixture.h"
#include "oglnt/core/fbobj.h"
#include "oglnt/softrast/sr.h"
#include "oglnt/urp/urpdma.h"
#include "oglnt/urp/urpcore.h"
#include "oglnt/urp/urpinput.h"

constexpr int kLeft = 10, kTop = 20, kWidth = 200, kHeight = 100;

struct Frag {
  int x, y;
  uint32_t z, color;
  bool operator==(const Frag&) const = default;
};
inline std::ostream& operator<<(std::ostream& o, const Frag& f) {
  return o << "(" << f.x << "," << f.y << " z" << f.z << " #" << std::hex << f.color << std::dec << ")";
}

class SoftRaster : public CurrentContext {
 protected:
  void SetUp() override {
    CurrentContext::SetUp();
    // One validation sets the window's board state up.
    __QL_BeginTS(gc, GL_POINTS);
    __QL_EndTS(gc);
    urpftsProcessPingPongBuffers(gc);
    urpftsFlushPingPongBuffers(gc);
    seen = BoardTestPrimitives().size();
    shadow.assign(kWidth * kHeight, 0);
    ffSetWidthAndHeight(gc, kWidth, kHeight);
    ffSetFrameBuffer(gc, shadow.data());
    gc->sr.sfb.outputRoute = SFB_OUT_BOARD;
    gc->sr.sfb.mode = 0;
    gc->urp.flags.pf &= ~(URP_PF_FLAT | URP_PF_FOG | URP_PF_PERSPECTIVE | URP_PF_TEXTURE | URP_PF_VERTEX4);
    gc->urp.openMode = GL_TRIANGLES;
    gc->urp.currentNode = nullptr;
  }
  // A vertex as the capture stages leave it: window position, colour
  // (A, R, G, B on 0..256), texture coordinates and fog.
  static UrpVertex vertex(float x, float y, float z = 0, std::array<float, 4> argb = {256, 256, 256, 256}, float s = 0,
                          float t = 0, float fog = 255) {
    UrpVertex v{};
    v.sr.window[0] = x, v.sr.window[1] = y, v.sr.window[2] = z;
    for (int k = 0; k < 4; ++k) v.sr.color[k] = argb[k];
    v.sr.u = s, v.sr.v = t, v.sr.fog = fog;
    return v;
  }
  SfbState& sfb() { return gc->sr.sfb; }
  SrSpan& span() { return gc->sr.span; }
  SrPixelArray& pixels() { return gc->sr.pixels; }
  // The fragments the board received since the last call, as points.
  std::vector<Frag> sent() {
    urpftsFlushPingPongBuffers(gc);
    std::vector<Frag> out;
    auto prims = BoardTestPrimitives();
    for (size_t i = seen; i < prims.size(); ++i) {
      const BoardPrimitive& p = prims[i];
      EXPECT_EQ(p.kind, BOARD_PRIM_POINT);
      const BoardVertex& v = p.v[0];
      // The byte the board makes of a colour register (0..256): the nearest.
      auto b = [](float c) { return static_cast<uint32_t>(std::min(255.0, double(c) * 255.0 / 256.0 + 0.5)); };
      // The depth word the board stores of a one-pixel packet's z.
      out.push_back({static_cast<int>(v.x), static_cast<int>(v.y),
                     static_cast<uint32_t>(std::min(static_cast<double>(v.z) * 16777215.0, 16777215.0)),
                     b(v.a) << 24 | b(v.r) << 16 | b(v.g) << 8 | b(v.b)});
    }
    seen = prims.size();
    EXPECT_TRUE(BoardTestErrors().empty());
    return out;
  }
  // The shadow word of window pixel (x, y) in screen coordinates.
  uint32_t& shadowAt(int x, int y) { return *static_cast<uint32_t*>(GetMeAPtrToMyFBPixel(gc, x, y)); }
  // Fills the board's window with a colour per screen row, then reads it
  // back into the shadow copy bottom row first, as the pipeline does.
  void boardWindow(uint32_t (*color)(int y)) {
    std::vector<uint32_t> rows(kWidth * kHeight);
    for (int r = 0; r < kHeight; ++r)
      for (int c = 0; c < kWidth; ++c) rows[r * kWidth + c] = color(kTop + r);
    BoardWriteRect(BOARD_PLANE_BACK, kLeft, kTop, kWidth, kHeight, rows.data(), kWidth);
    for (int r = 0; r < kHeight; ++r)
      BoardReadRect(BOARD_PLANE_BACK, kLeft, kTop + kHeight - 1 - r, kWidth, 1, shadow.data() + r * kWidth, kWidth);
  }
  uint32_t boardPixel(int x, int y) { return BoardTestPixel(BOARD_PLANE_BACK, x, y); }
  void fillSpan(int x, int y, int n, uint32_t color, int startDepth = 0, float slope = 0) {
    SrSpan& s = span();
    s.x = x, s.y = y, s.count = n, s.startDepth = startDepth, s.depthSlope = slope;
    for (int i = 0; i < n; ++i) s.color[i] = color;
  }
  std::vector<uint32_t> shadow;
  size_t seen = 0;
};
