// Vertex output packets: register-write packets into the vertex banks.
#pragma once
#include <bit>
#include "oglnt/glcontext.h"
#include "urptex.h"

// Completes the current vertex's packet after x, y, z (selected by validation).
void urpftsOutputSmoothNLights(GlContext* gc, uint32_t bank, uint32_t command);
void urpftsOutputSmoothLights(GlContext* gc, uint32_t bank, uint32_t command);
void urpftsOutputFlatNLights(GlContext* gc, uint32_t bank, uint32_t command);
void urpftsOutputFlatLights(GlContext* gc, uint32_t bank, uint32_t command);
void urpftsOutputSmoothFog(GlContext* gc, uint32_t bank, uint32_t command);
void urpftsOutputFlatFog(GlContext* gc, uint32_t bank, uint32_t command);
void urpftsOutputPointFogConforms(GlContext* gc, uint32_t bank, uint32_t command);
void urpftsOutputSmoothTexture(GlContext* gc, uint32_t bank, uint32_t command);
void urpftsOutputFlatTexture(GlContext* gc, uint32_t bank, uint32_t command);
void urpftsOutputTextureReplaceDecal(GlContext* gc, uint32_t bank, uint32_t command);

extern const UrpOutputFn fastOutputFunctions[4];     // 2 x lighting + flat
extern const UrpOutputFn fogOutputFunctions[2];      // flat
extern const UrpOutputFn textureOutputFunctions[4];  // flat + 2 x replace

// A whole packet for a vertex record, the flush test first.
void urpftsOutputVertex(GlContext* gc, uint32_t bank, UrpVertex* v, uint32_t command);
// Keeps the current vertex's output on the host instead of a packet.
void urpftsOutputVertexCapture(GlContext* gc, uint32_t bank, uint32_t command);
// One fragment of the software rasterizer as a one-vertex point.
void urpftsOutputSimplePixel(GlContext* gc, UrpVertex* v);
// Colour (and with a bank, the packet) of one vertex again.
void urpftsShade(GlContext* gc, UrpVertex* v, uint32_t bank);
// The window position and clip code of a record, from its object position.
void urpftsWindowPosition(GlContext* gc, UrpVertex* v);
// Lights the current vertex.
void urpftsLightPipeSupervisor(GlContext* gc);
// The same inline where the pipe is fused: its one routine, called straight.
inline void urpLightCurrentVertex(GlContext* gc) {
  const UrpState& u = gc->urp;
  if (u.flags.pf & URP_PF_LIGHT_PIPE_FUSED) u.lightPipe.stageProcs[2](gc);
  else urpftsLightPipeSupervisor(gc);
}
void urpfStoreInitVertPPBuffer(GlContext* gc);

inline uint32_t urpFloatWord(float f) { return std::bit_cast<uint32_t>(f); }
inline float urpWordFloat(uint32_t w) { return std::bit_cast<float>(w); }
// The short forms the per-vertex paths' integer tests use: a float's bits as
// a signed integer (negative for a negative float), a word as signed, a word
// as the float it holds. Internal linkage, as each file had them: the
// compiler then lays out the core functions' bound tests as before.
namespace urpbits {
static inline int32_t sbits(float f) { return static_cast<int32_t>(std::bit_cast<uint32_t>(f)); }
static inline int32_t sword(uint32_t w) { return static_cast<int32_t>(w); }
static inline float fbits(uint32_t w) { return std::bit_cast<float>(w); }
}  // namespace urpbits

// The packet at the write position: register address before its header,
// header at the write position; returns its first data word.
inline uint32_t* urpPacketStart(UrpPingPong& pp, uint32_t firstRegister, uint32_t dataWords) {
  pp.lastPacketEnd[1] = firstRegister;
  pp.writePos[0] = URP_PKT_WRITE | dataWords;
  return pp.writePos + 1;
}
// Moves past a packet of the given size.
inline void urpPacketAdvance(UrpPingPong& pp, uint32_t dataWords, uint32_t strideWords) {
  pp.prevPacketEnd = pp.lastPacketEnd;
  pp.lastPacketEnd = pp.writePos + dataWords;
  pp.writePos += strideWords;
}
