// Vertex output packets: register-write packets into the vertex banks.
#pragma once
#include <xmmintrin.h>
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
// Colour (and with a bank, the packet) of one vertex again; with a flat
// source, that vertex's colour instead of its own.
void urpftsShade(GlContext* gc, UrpVertex* v, uint32_t bank, const UrpVertex* flatSource = nullptr);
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

// ---- The texture outputs' packet -----------------------------------------------------------
// What the texture outputs write once the vertex is lit, which the core
// function that lights the vertex itself (urpcore.cc) writes inline.
namespace urpout {
inline void putColor(uint32_t* d, const float c[4]) {
  for (int i = 0; i < 4; ++i) d[i] = urpFloatWord(c[i]);
}
inline void fog(GlContext* gc, UrpVertex* v) {
  if (gc->urp.procs.fogProc) gc->urp.procs.fogProc(gc, v);
}
// The vertex whose colour a flat-shaded primitive takes.
inline UrpVertex* flatSource(UrpState& u) { return u.openMode == GL_POLYGON ? &u.v[0] : u.currentVertex; }

// Board u, v of the current vertex; window x, y, z are the three words at xyz.
inline void texCoords(GlContext* gc, const uint32_t* xyz, bool reduce, float* u, float* v) {
  UrpState& s = gc->urp;
  UrpVertex* cv = s.currentVertex;
  if (!(s.flags.pf2 & URP_PF2_DIRECT_TEXCOORD)) {
    for (int i = 0; i < 3; ++i) cv->window[i] = urpWordFloat(xyz[i]);
    if (s.procs.texUVProc) s.procs.texUVProc(gc, cv);
    *u = cv->boardU * s.uvScale;
    *v = cv->boardV * s.uvScale;
    return;
  }
  *u = cv->tex[0];
  *v = cv->tex[1];
  if (reduce) urpftsReduceTexUV(s.texRange, u, v);
  cv->boardU = *u;
  cv->boardV = *v;
}
// Texture u, v, the current vertex's Kt and fog into the packet's first four words.
inline void putTexture(GlContext* gc, uint32_t* d, bool reduce) {
  float u, v;
  texCoords(gc, d + 8, reduce, &u, &v);
  const UrpVertex* cv = gc->urp.currentVertex;
  d[0] = urpFloatWord(u), d[1] = urpFloatWord(v), d[2] = urpFloatWord(cv->kt), d[3] = urpFloatWord(cv->fog);
}

// The packet of the lit current vertex after x, y, z: fog, then u, v, Kt,
// fog and the colour from the bank's texture register (flat: its flat alias,
// the flat colour source's colour, the coordinates not folded).
template <bool Flat>
[[gnu::always_inline]] inline void textureWords(GlContext* gc, uint32_t bank, uint32_t command) {
  UrpState& s = gc->urp;
  if (s.flags.pf & URP_PF_FOG) fog(gc, s.currentVertex);
  uint32_t* d = urpPacketStart(s.pp, bank + (Flat ? uint32_t{URP_REG_FLAT_ALIAS} : 0u) + URP_BANK_TEX, s.pp.dataWords);
  const float* colour = (Flat ? flatSource(s) : s.currentVertex)->color;
  putTexture(gc, d, !Flat);
  // (the four words as one 16-byte move; opaque: the texel's alpha alone, the packet's is 1)
  __m128 c = _mm_loadu_ps(colour);
  if (s.flags.pf2 & URP_PF2_TEX_OPAQUE) c = _mm_move_ss(c, _mm_set_ss(256.0f));
  _mm_storeu_ps(reinterpret_cast<float*>(d + 4), c);
  d[11] = command;
}
}  // namespace urpout
