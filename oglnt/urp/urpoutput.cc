// The output functions: each completes a vertex packet in the current DMA
// buffer with the words its state needs (colour, fog, texture), ending at the
// bank's draw-command register.
#include "urpoutput.h"
#include <cmath>
#include <cstring>
#include "urpdma.h"
#include "urpfog.h"

namespace {
using urpout::putColor, urpout::fog, urpout::flatSource, urpout::putTexture;

inline void light(GlContext* gc) {
  if (gc->urp.flags.pf & URP_PF_LIGHTING) urpLightCurrentVertex(gc);
}

// Flat shading lights only on the vertex that gives the primitive its colour.
inline bool flatLights(const UrpState& u) {
  return u.currentNode->provoking || u.openMode == GL_QUADS || u.openMode == GL_QUAD_STRIP;
}
inline void lightFlat(GlContext* gc) {
  if (flatLights(gc->urp)) light(gc);
}

// A colour (A, R, G, B) mixed with the fog colour by a fog word (0..255), for
// points, whose fog the board leaves to the host.
struct Argb {
  float c[4];
  operator const float*() const { return c; }
};
// The fog colour is held on 0..255, the colour words on 0..256 (1.0 as 256),
// as the board's fog takes them.
inline Argb fogged(const UrpState& u, float fogWord, const float* c) {
  float f = fogWord / 255.0f;
  f = f < 0 ? 0 : f > 1 ? 1 : f;
  Argb m{{c[0], 0, 0, 0}};
  for (int i = 1; i < 4; ++i) m.c[i] = u.fog.color[i] * (256.0f / 255.0f) * (1 - f) + f * c[i];
  return m;
}

// Fog of the current vertex, inline from window z when linear fog allows it.
void fogValue(GlContext* gc, const uint32_t* zWord) {
  UrpState& u = gc->urp;
  if (!(u.flags.pf2 & URP_PF2_FOG_LINEAR_Z) || urpFogFromMetric(u) || urpFogFromWindowZ(u)) return fog(gc, u.currentVertex);
  float d = std::fabs((urpWordFloat(*zWord) - u.fog.zOffset) * u.fog.zScale);
  float f = (u.fog.end - d) * u.fog.linearFactor;
  f = f < 0 ? 0 : f > 1 ? 1 : f;
  u.currentVertex->fog = f * 255.0f;
}

// The packet's first data word for the context's packet size, its first
// register at bank + offset; x, y, z are already written before the command.
inline uint32_t* begin(GlContext* gc, uint32_t bank, uint32_t offset) {
  return urpPacketStart(gc->urp.pp, bank + offset, gc->urp.pp.dataWords);
}
inline uint32_t* xyzOf(GlContext* gc) { return gc->urp.pp.writePos + gc->urp.pp.dataWords - 3; }
}  // namespace

namespace {
// The words after the colour's lead: plain colour, fog then colour, or texture
// u, v, Kt and fog then colour.
enum Words { WORDS_PLAIN, WORDS_FOG, WORDS_TEXTURE };
// When the function lights: never, always (chosen only under lighting), or
// whenever lighting is on.
enum Light { LIGHT_NEVER, LIGHT_ALWAYS, LIGHT_IF_ON };

// Flat: the bank's flat alias, the flat colour source's colour, and lighting
// only on the vertex that gives the primitive its colour (with texture: every
// vertex but a non-provoking point's). Smooth texture coordinates are folded
// into the board's range; flat ones are not.
template <bool Flat, Words W, Light L>
[[gnu::always_inline]] inline void output(GlContext* gc, uint32_t bank, uint32_t command) {
  UrpState& s = gc->urp;
  if (L != LIGHT_NEVER) {
    bool lights = true;
    if (Flat && W == WORDS_TEXTURE) lights = s.currentNode->provoking || s.openMode != GL_POINTS;
    else if (Flat) lights = flatLights(s);
    if (lights) {
      if (L == LIGHT_ALWAYS) urpLightCurrentVertex(gc);
      else light(gc);
    }
  }
  if constexpr (W == WORDS_TEXTURE) {
    urpout::textureWords<Flat>(gc, bank, command);
  } else {
    constexpr uint32_t lead = W == WORDS_FOG ? 1 : 0;
    uint32_t* d = begin(gc, bank, (Flat ? uint32_t{URP_REG_FLAT_ALIAS} : 0u) + (W == WORDS_FOG ? URP_BANK_FOG : URP_BANK_COLOR));
    if (W == WORDS_FOG) {
      fogValue(gc, d + 7);
      d[0] = urpFloatWord(s.currentVertex->fog);
    }
    putColor(d + lead, (Flat ? flatSource(s) : s.currentVertex)->color);
    d[lead + 7] = command;
  }
}
}  // namespace

// The named members: flat shading, the words after x, y, z, the lighting.
#define URP_OUTPUT_INSTANCE(Name, Flat, W, L) \
  void urpftsOutput##Name(GlContext* gc, uint32_t bank, uint32_t command) { output<Flat, W, L>(gc, bank, command); }
URP_OUTPUT_INSTANCE(SmoothNLights, false, WORDS_PLAIN, LIGHT_NEVER)
URP_OUTPUT_INSTANCE(FlatNLights, true, WORDS_PLAIN, LIGHT_NEVER)
URP_OUTPUT_INSTANCE(SmoothLights, false, WORDS_PLAIN, LIGHT_ALWAYS)
URP_OUTPUT_INSTANCE(FlatLights, true, WORDS_PLAIN, LIGHT_ALWAYS)
URP_OUTPUT_INSTANCE(SmoothFog, false, WORDS_FOG, LIGHT_IF_ON)
URP_OUTPUT_INSTANCE(FlatFog, true, WORDS_FOG, LIGHT_IF_ON)
URP_OUTPUT_INSTANCE(SmoothTexture, false, WORDS_TEXTURE, LIGHT_IF_ON)
URP_OUTPUT_INSTANCE(FlatTexture, true, WORDS_TEXTURE, LIGHT_IF_ON)
#undef URP_OUTPUT_INSTANCE

void urpftsOutputPointFogConforms(GlContext* gc, uint32_t bank, uint32_t command) {
  UrpState& u = gc->urp;
  light(gc);
  fog(gc, u.currentVertex);
  uint32_t* d = begin(gc, bank, URP_BANK_FOG);
  putColor(d + 1, fogged(u, u.currentVertex->fog, u.currentVertex->color));  // the board's fog is off: its word is left as it is
  d[8] = command;
}

void urpftsOutputTextureReplaceDecal(GlContext* gc, uint32_t bank, uint32_t command) {
  UrpState& s = gc->urp;
  UrpVertex* cv = s.currentVertex;
  if (s.flags.pf & URP_PF_LIGHTING) cv->color[0] = cv->material->diffuse[0];
  if (s.flags.pf & URP_PF_FOG) fog(gc, cv);
  // Flat: through the bank's flat alias, so that the board gives the whole
  // primitive the flat source's alpha rather than blending the vertices'.
  const bool flat = s.flags.pf & URP_PF_FLAT;
  uint32_t* d = begin(gc, bank, s.flatBankOffset + URP_BANK_TEX);
  putTexture(gc, d, false);
  float alpha = 256.0f;
  if (s.flags.pf2 & URP_PF2_TEX_KEEP_ALPHA) alpha = (flat ? flatSource(s) : cv)->color[0];
  const float colour[4] = {alpha, 256.0f, 256.0f, 256.0f};
  putColor(d + 4, colour);
  d[11] = command;
}

const UrpOutputFn fastOutputFunctions[4] = {urpftsOutputSmoothNLights, urpftsOutputFlatNLights,
                                            urpftsOutputSmoothLights, urpftsOutputFlatLights};
const UrpOutputFn fogOutputFunctions[2] = {urpftsOutputSmoothFog, urpftsOutputFlatFog};
const UrpOutputFn textureOutputFunctions[4] = {urpftsOutputSmoothTexture, urpftsOutputFlatTexture,
                                               urpftsOutputTextureReplaceDecal, urpftsOutputTextureReplaceDecal};

// A whole packet must fit before the soft limit, with room to spare.
static void flushWhenFull(GlContext* gc) {
  UrpPingPong& pp = gc->urp.pp;
  if (reinterpret_cast<uint8_t*>(pp.softLimit) - 512 < reinterpret_cast<uint8_t*>(pp.writePos) ||
      pp.softLimit == pp.hardLimit) {
    gc->urp.flags.pf3 |= URP_PF3_REEMIT;
    urpftsFlushPingPongBuffers(gc);
  }
}

void urpftsOutputVertex(GlContext* gc, uint32_t bank, UrpVertex* v, uint32_t command) {
  flushWhenFull(gc);
  UrpState& s = gc->urp;
  UrpPingPong& pp = s.pp;
  uint32_t D = pp.dataWords;
  uint32_t* xyz = pp.writePos + D - 3;
  for (int i = 0; i < 3; ++i) xyz[i] = urpFloatWord(v->window[i]);
  if (s.flags.pf & URP_PF_TEXTURE) {
    if (s.flags.pf & URP_PF_FOG) fog(gc, v);
    uint32_t* d = urpPacketStart(pp, bank + URP_BANK_TEX, D);
    d[0] = urpFloatWord(v->packetU * s.uvScale);
    d[1] = urpFloatWord(v->packetV * s.uvScale);
    d[2] = urpFloatWord(s.currentVertex->kt);
    d[3] = urpFloatWord(v->fog);
    if (s.flags.pf2 & URP_PF2_TEX_OPAQUE) {
      const float c[4] = {256.0f, v->litColor[1], v->litColor[2], v->litColor[3]};
      putColor(d + 4, c);
    } else if (s.texEnvMode == GL_REPLACE) {
      const float c[4] = {(s.flags.pf2 & URP_PF2_TEX_KEEP_ALPHA) ? v->litColor[0] : 256.0f, 256.0f, 256.0f, 256.0f};
      putColor(d + 4, c);
    } else {
      putColor(d + 4, v->litColor);
    }
  } else if (s.flags.pf & URP_PF_FOG) {
    fog(gc, v);
    uint32_t* d = urpPacketStart(pp, bank + URP_BANK_FOG, D);
    d[0] = urpFloatWord(v->fog);
    if (s.flags.pf2 & URP_PF2_POINT_FOG) {
      // The board's fog is off for points: the colour is fogged here.
      putColor(d + 1, fogged(s, v->fog, v->litColor));
    } else {
      putColor(d + 1, v->litColor);
    }
  } else {
    uint32_t* d = urpPacketStart(pp, bank + URP_BANK_COLOR, D);
    putColor(d, v->litColor);
  }
  pp.writePos[D] = command;
  urpPacketAdvance(pp, D, pp.stride);
}

void urpftsOutputSimplePixel(GlContext* gc, UrpVertex* v) {
  flushWhenFull(gc);
  UrpPingPong& pp = gc->urp.pp;
  uint32_t* d = urpPacketStart(pp, gc->urp.regBase + URP_REG_VERTEX_BANK0 + URP_BANK_COLOR, 8);
  putColor(d, v->litColor);
  for (int i = 0; i < 3; ++i) d[4 + i] = urpFloatWord(v->window[i]);
  d[7] = kUrpDrawCommandDefaults[URP_CMD_POINT];  // the plain point, without the perspective bit
  urpPacketAdvance(pp, 8, 10);
}

void urpftsOutputVertexCapture(GlContext* gc, uint32_t, uint32_t) {
  UrpState& s = gc->urp;
  UrpVertex* cv = s.currentVertex;
  const uint32_t* xyz = xyzOf(gc);
  bool flat = s.flags.pf & URP_PF_FLAT;
  if (flat) lightFlat(gc);
  else light(gc);
  if (s.flags.pf & URP_PF_FOG) {
    cv->window[2] = urpWordFloat(xyz[2]);
    fog(gc, cv);
    cv->sr.fog = cv->fog;
  }
  if (s.flags.pf & URP_PF_TEXTURE) {
    for (int i = 0; i < 3; ++i) cv->window[i] = urpWordFloat(xyz[i]);
    if (s.procs.texUVProc) s.procs.texUVProc(gc, cv);
    cv->sr.u = cv->boardU, cv->sr.v = cv->boardV, cv->sr.kt = cv->kt;
  }
  const float* c = (flat && s.openMode == GL_POLYGON) ? s.v[0].color : cv->color;
  std::memcpy(cv->litColor, c, sizeof cv->litColor);
  std::memcpy(cv->sr.color, c, sizeof cv->sr.color);
  for (int i = 0; i < 3; ++i) cv->window[i] = cv->sr.window[i] = urpWordFloat(xyz[i]);
}

void urpftsShade(GlContext* gc, UrpVertex* v, uint32_t bank, const UrpVertex* flatSource) {
  // A vertex sent again (the re-emit after a flush) may have come through a
  // core function, which keeps no window copy: transform it again.
  if (bank) urpftsWindowPosition(gc, v);
  if (flatSource && flatSource != v) {
    // (the source was shaded when it was given)
    std::memcpy(v->litColor, flatSource->color, sizeof v->litColor);
  } else {
    UrpVertex* saved = gc->urp.currentVertex;
    gc->urp.currentVertex = v;
    if (gc->urp.flags.pf & URP_PF_LIGHTING) {
      gc->urp.flags.pf |= URP_PF_MATERIAL_CHANGED;  // the record's own material, maybe the other face's
      urpLightCurrentVertex(gc);
    }
    std::memcpy(v->litColor, v->color, sizeof v->litColor);
    gc->urp.currentVertex = saved;
  }
  if (bank) urpftsOutputVertex(gc, bank + gc->urp.flatBankOffset, v, 0);
}

void urpfStoreInitVertPPBuffer(GlContext* gc) {
  UrpState& u = gc->urp;
  uint32_t n = u.pp.beginPos[0] & 0xFF;
  if (n < 1 || n > 12) n = 1;
  u.dma.initVertexWords = n;
  std::memcpy(u.dma.initVertex, u.pp.beginPos + 1, (n - 1) * sizeof(uint32_t));
}
