// The static context's fast paths: three per-vertex functions that stand in
// vertexProc for line strips and for geometry lit by one directional light
// with the infinite viewer, and four run routines that a list executor hands a
// whole run of packed vertices. All work on QLgc alone.
#include <bit>
#include <cmath>
#include <cstring>
#include "oglnt/glmath.h"
#include "urpclip.h"
#include "urpcore.h"
#include "urpdma.h"
#include "urpinput.h"
#include "urplight.h"
#include "urpoutput.h"
#include "urplitpoint.h"
#include "urplitrun.h"

namespace {

using urpbits::sbits, urpbits::sword, urpbits::fbits, glmath::dot3;

inline void bookkeeping(UrpState& u, uint32_t lane) { urpAttributeBookkeeping(u, lane); }

// The buffer check and the material refresh: a test on the straight path, the
// work out of it.
[[gnu::noinline]] void makeRoom(GlContext* gc) {
  UrpState& u = gc->urp;
  UrpPingPong& pp = u.pp;
  if (pp.softLimit != pp.hardLimit) {
    u.UrpChangedMask |= URP_CHG_BUFFER;
    pp.softLimit = pp.hardLimit;
  } else {
    u.flags.pf3 |= URP_PF3_REEMIT;
    urpftsFlushPingPongBuffers(gc);
  }
}
inline void roomCheck(GlContext* gc) {
  if (gc->urp.pp.writePos > gc->urp.pp.softLimit) [[unlikely]] makeRoom(gc);
}

struct Window {
  float x, y, z, w;
};
inline Window project(const UrpState& u, const float* o, bool offset) {
  const __m128 t = urpTransformRows(u.compositeMatrix, o);
  Window p;
  p.w = urpRow<3>(t);
  const float r = 1.0f / p.w;
  p.x = urpRow<0>(t) * r;
  p.y = urpRow<1>(t) * r;
  p.z = u.depthFromW.depthScale * p.w + (offset ? u.depthFromW.depthOffset : 0.0f);
  return p;
}
// Closed at every end, on the bit patterns.
inline bool inside(const UrpState& u, const Window& p) {
  const UrpWindowBounds& b = u.bounds;
  return urpInsideXY(b, p.x, p.y) && sbits(p.w) >= sword(b.wMin) && sbits(p.w) <= sword(b.wMax);
}

void putXyz(uint32_t* d, const Window& p) {
  d[0] = std::bit_cast<uint32_t>(p.x), d[1] = std::bit_cast<uint32_t>(p.y), d[2] = std::bit_cast<uint32_t>(p.z);
}

// A packet of the given data words at the write position, contiguous with the last.
uint32_t* packet(UrpPingPong& pp, uint32_t reg, uint32_t words) {
  uint32_t* d = urpPacketStart(pp, reg, words);
  pp.prevPacketEnd = pp.lastPacketEnd;
  pp.lastPacketEnd = pp.writePos + words;
  pp.writePos = pp.lastPacketEnd + 2;
  return d;
}

void leave(GlContext* gc, const float* v, bool quadRule) {
  UrpState& u = gc->urp;
  u.procs.vertexProc = u.procs.vertex4Proc = urpftsTransition;
  if (quadRule && (u.openMode == GL_QUADS || u.openMode == GL_QUAD_STRIP) && u.currentNode->drawFn &&
      !(u.flags.pf & URP_PF_OUTPUT_WRAPPED))
    *u.pp.lastPacketEnd = 0;
  urpftsTransition(gc, v);
}

// (POINT_: one positional light in place of the directional one)
enum Kind { LINE_STRIP, SIMPLE_LIGHT, SIMPLE_LIGHT_TRIVIAL, SIMPLE_LIGHT_ORTHO, POINT_LIGHT, POINT_LIGHT_TRIVIAL, POINT_LIGHT_ORTHO };
constexpr bool orthoKind(Kind k) { return k == SIMPLE_LIGHT_ORTHO || k == POINT_LIGHT_ORTHO; }
constexpr bool trivialKind(Kind k) { return k == SIMPLE_LIGHT_TRIVIAL || k == POINT_LIGHT_TRIVIAL; }
constexpr bool pointKind(Kind k) { return k >= POINT_LIGHT; }

// The lit colour of the record cv with GL_NORMALIZE's step: out of the
// per-vertex function's way, so that it keeps no frame for the unit normal.
[[gnu::noinline]] __m128 litColourNormalized(const GlContext* gc, const UrpVertex* cv) {
  bool lit;
  float unit[3];
  return urpLitColour(gc->urp, urpLitNormal(gc, cv->normal, unit, true), cv->material, lit);
}

template <Kind K, bool Nts>
[[gnu::always_inline]] inline void fastVertexBody(GlContext* arg) {
  GlContext* gc = Nts ? &QLgc : arg;
  UrpState& u = gc->urp;
  UrpPingPong& pp = u.pp;
  if (K != LINE_STRIP) urpRefreshMaterial(gc);
  roomCheck(gc);
  UrpVertex* cv = u.currentVertex;
  // The colour first: its chain (two dot products, the specular lookup) is the
  // longest, and it does not depend on the position. It is stored only for a
  // vertex inside the window; the general path lights the others.
  __m128 colour;
  if (K == LINE_STRIP) {
    colour = _mm_loadu_ps(cv->color);
  } else if (pointKind(K)) {
    // (one-sided: the material's normal sign is 1)
    const UrpLightPipe& lp = u.lightPipe;
    const UrpMaterial* m = cv->material;
    colour = urpLitPointColour<false>(urpLitPointOf(u), urpLoad3(cv->normal), _mm_loadu_ps(cv->obj), m->specularTable,
                                      [m] { return m; }, _mm_loadu_ps(&lp.diffuseAlpha),
                                      _mm_loadu_ps(&u.lights[lp.firstLight & 7].premulDiffuseAlpha));
  } else {
    bool lit;
    colour = u.lit.normalize ? litColourNormalized(gc, cv) : urpLitColour(u, cv->normal, cv->material, lit);
  }
  bookkeeping(u, cv->laneMask);
  __m128 xyz;
  bool inside = true;
  if (orthoKind(K)) {
    xyz = urpOrthoWindow(urpTransformObj(u.compositeMatrix, cv->obj), u.orthoBiasLanes);
    inside = !urpOutsideOrtho(u.orthoLanes, xyz);
  } else {
    __m128 w;
    xyz = urpProjectRecord(u, cv->obj, w);
    if (!trivialKind(K)) inside = urpInsideLanes(u, xyz, w);
  }
  if (!inside) [[unlikely]] {
    uint32_t* slot = pp.writePos + pp.dataWords - 3;  // the packet's x, y, z, as the general path finds them
    _mm_storel_pi(reinterpret_cast<__m64*>(slot), xyz);
    _mm_store_ss(reinterpret_cast<float*>(slot + 2), _mm_movehl_ps(xyz, xyz));
    return leave(gc, cv->obj, K != LINE_STRIP);  // (v is the record's position)
  }
  // A, R, G, B, then x, y, z (and a word the command replaces): two stores.
  if (K != LINE_STRIP) _mm_storeu_ps(cv->color, colour);
  UrpAssemblyNode* node = u.currentNode;
  const uint32_t reg = K == LINE_STRIP ? node->bankAddr + URP_BANK_COLOR + u.flatBankOffset
                                       : node->colorReg;
  uint32_t* const last = pp.lastPacketEnd;
  uint32_t* const d = pp.writePos + 1;
  const uint32_t stride = URP_PACKET_STRIDE, command = *node->drawCommand;  // (the inline output's packet)
  last[1] = reg;
  d[-1] = URP_PKT_WRITE | 8;
  // (the packet stores between the pointer stores keep them two plain moves)
  pp.prevPacketEnd = last;
  _mm_storeu_ps(reinterpret_cast<float*>(d), colour);
  pp.lastPacketEnd = d + 7;
  _mm_storeu_ps(reinterpret_cast<float*>(d + 4), xyz);
  d[7] = command;
  pp.writePos = d - 1 + stride;
}
// The body as the per-vertex functions run it; the in-Begin steps below take
// the body itself inline.
template <Kind K, bool Nts>
void fastVertex(GlContext* arg) {
  fastVertexBody<K, Nts>(arg);
}
}  // namespace

void urpfntsPersp3FastLineStrips(GlContext* gc, const float*) { fastVertex<LINE_STRIP, true>(gc); }
void urpfntsPersp3FastSimpleLight(GlContext* gc, const float*) { fastVertex<SIMPLE_LIGHT, true>(gc); }
void urpfntsPersp3FastSimpleLightTrivialInSmooth(GlContext* gc, const float*) {
  fastVertex<SIMPLE_LIGHT_TRIVIAL, true>(gc);
}
void urpfntsOrtho3FastSimpleLight(GlContext* gc, const float*) { fastVertex<SIMPLE_LIGHT_ORTHO, true>(gc); }
void urpftsPersp3FastSimpleLight(GlContext* gc, const float*) { fastVertex<SIMPLE_LIGHT, false>(gc); }
void urpftsOrtho3FastSimpleLight(GlContext* gc, const float*) { fastVertex<SIMPLE_LIGHT_ORTHO, false>(gc); }
// The in-Begin steps (urpin::vertexInBeginInline) of the directional forms.
namespace {
template <UrpVertexFn Core, Kind K>
[[gnu::always_inline]] inline void fastVertexInBegin(float x, float y, float z) {
  GlContext* gc = &QLgc;
  if (!urpin::vertexInBeginInline<Core>(gc, x, y, z)) return urpftsVertexInBegin(gc, x, y, z);
  fastVertexBody<K, true>(gc);
  urpin::advanceCursor(gc->urp, gc->urp.currentNode);
}
}  // namespace
void urpfntsPersp3FastSimpleLightInBegin(GlContext*, float x, float y, float z) {
  fastVertexInBegin<urpfntsPersp3FastSimpleLight, SIMPLE_LIGHT>(x, y, z);
}
void urpfntsOrtho3FastSimpleLightInBegin(GlContext*, float x, float y, float z) {
  fastVertexInBegin<urpfntsOrtho3FastSimpleLight, SIMPLE_LIGHT_ORTHO>(x, y, z);
}
void urpfntsPersp3FastPointLight(GlContext* gc, const float*) { fastVertex<POINT_LIGHT, true>(gc); }
void urpfntsPersp3FastPointLightTrivialInSmooth(GlContext* gc, const float*) { fastVertex<POINT_LIGHT_TRIVIAL, true>(gc); }
void urpfntsOrtho3FastPointLight(GlContext* gc, const float*) { fastVertex<POINT_LIGHT_ORTHO, true>(gc); }
void urpftsPersp3FastPointLight(GlContext* gc, const float*) { fastVertex<POINT_LIGHT, false>(gc); }
void urpftsOrtho3FastPointLight(GlContext* gc, const float*) { fastVertex<POINT_LIGHT_ORTHO, false>(gc); }

// The one-light fast path in the vertex slot where the core choice put the
// lit inline-output function of either projection, for one directional light
// or one positional light (attenuated or not, no spot cut-off) and the
// infinite viewer (with the specular term, or a black one, which the material
// refresh leaves out), one-sided lighting:
// recorded in u.lit, with what the lighting adds (GL_NORMALIZE's step, flat
// shading's colour register), for the runs that take it into their loops.
void urpftsClearFastPaths(GlContext* gc) {
  UrpLitChoice& lit = gc->urp.lit;
  lit.proc = nullptr, lit.kind = URP_LIT_NONE, lit.point = 0, lit.textured = 0;
}

void urpftsOptimizeFastPaths(GlContext* gc) {
  UrpState& u = gc->urp;
  UrpStageProcs& p = u.procs;
  const UrpLightPipe& lp = u.lightPipe;
  const bool nts = gc == &QLgc;
  urpftsClearFastPaths(gc);
  const UrpGcFn routine = lp.stageProcs[2];
  const bool specular = routine == (nts ? urpfntsLightOneDirectInfEye : urpftsLightOneDirectInfEye) ||
                        routine == (nts ? urpfntsLightOneDirectInfEyeNorm : urpftsLightOneDirectInfEyeNorm);
  // (without the specular term the viewer plays no part; the infinite one's
  // half vector stands ready for a specular material given later)
  const bool noSpecular = u.localViewer != 1 &&
                          (routine == (nts ? urpfntsLightOneDirectNoSpec : urpftsLightOneDirectNoSpec) ||
                           routine == (nts ? urpfntsLightOneDirectNoSpecNorm : urpftsLightOneDirectNoSpecNorm));
  const bool point = routine == (nts ? urpfntsLightOnePointInfEye : urpftsLightOnePointInfEye) ||
                     routine == (nts ? urpfntsLightOnePointAttenInfEye : urpftsLightOnePointAttenInfEye) ||
                     (u.localViewer != 1 && routine == (nts ? urpfntsLightOnePointNoSpec : urpftsLightOnePointNoSpec));
  // (lighting on: the pipe keeps its fused routine after lighting is turned
  // off, and the textured rule starts from a core function unlit drawing
  // installs too)
  const bool oneLight = (u.flags.pf & URP_PF_LIGHTING) && lp.fused && (specular || noSpecular || point) &&
                        lp.firstLight != URP_LIGHT_END && u.v[0].back.normalSign == 1.0f;
  if (oneLight) {
    struct Rule {
      UrpVertexFn from, to, toPoint;
      UrpLitKind kind;
    };
    static const Rule rules[] = {
        {urpfntsPersp3NoCullLightsOutput, urpfntsPersp3FastSimpleLight, urpfntsPersp3FastPointLight, URP_LIT_PERSP},
        {urpfntsPersp3NoCullLightsOutputTrivialIn, urpfntsPersp3FastSimpleLightTrivialInSmooth,
         urpfntsPersp3FastPointLightTrivialInSmooth, URP_LIT_PERSP_TRIVIAL},
        {urpfntsOrtho3NoCullLightsOutput, urpfntsOrtho3FastSimpleLight, urpfntsOrtho3FastPointLight, URP_LIT_ORTHO},
        {urpftsPersp3NoCullLightsOutput, urpftsPersp3FastSimpleLight, urpftsPersp3FastPointLight, URP_LIT_PERSP},
        {urpftsOrtho3NoCullLightsOutput, urpftsOrtho3FastSimpleLight, urpftsOrtho3FastPointLight, URP_LIT_ORTHO},
    };
    for (const Rule& r : rules) {
      if (p.vertexProc != r.from) continue;
      p.vertexProc = u.lit.proc = point ? r.toPoint : r.to;
      u.lit.kind = r.kind;
      break;
    }
    // Textured, the directional light: the core function, whose output
    // lights the vertex and writes the textured packet, or on the static
    // context its twin that does both inline; the runs take both into their
    // loops.
    struct TexturedRule {
      UrpVertexFn core, to;
      UrpLitKind kind;
    };
    static const TexturedRule texturedRules[] = {
        {urpfntsPersp3NoCullNoDraw, urpfntsPersp3NoCullTextureLights, URP_LIT_PERSP},
        {urpftsPersp3NoCullNoDraw, urpftsPersp3NoCullNoDraw, URP_LIT_PERSP},
        {urpfntsOrtho3NoCullNoDraw, urpfntsOrtho3NoCullTextureLights, URP_LIT_ORTHO},
        {urpftsOrtho3NoCullNoDraw, urpftsOrtho3NoCullNoDraw, URP_LIT_ORTHO}};
    if (!point && p.outputProc == urpftsOutputSmoothTexture)
      for (const TexturedRule& r : texturedRules)
        if (p.vertexProc == r.core) p.vertexProc = u.lit.proc = r.to, u.lit.kind = r.kind, u.lit.textured = 1;
    // The fused routines of the normalising first stages scale the normal, the others where GL_NORMALIZE asks.
    const bool always = routine == urpfntsLightOneDirectInfEyeNorm || routine == urpftsLightOneDirectInfEyeNorm;
    const bool never = routine == urpfntsLightOneDirectInfEye || routine == urpftsLightOneDirectInfEye;
    u.lit.normalize = always || (!never && (u.flags.pf & URP_PF_NORMALIZE));
    // (a positional light without a cut-off has no spot factor)
    u.lit.spotOne = point || std::bit_cast<uint32_t>(u.lights[lp.firstLight & 7].constantSpot) == 0x3f800000u;
    u.lit.point = point;
  }
  const bool blazing = p.vertexProc == urpfntsPersp3NoCullNoDraw && p.outputProc == urpftsOutputTextureReplaceDecal &&
                       !(u.flags.pf & URP_PF_FOG) && (u.flags.pf2 & URP_PF2_DIRECT_TEXCOORD);
  u.flags.pf3 = blazing ? u.flags.pf3 | URP_PF3_BLAZING_TEXTURE : u.flags.pf3 & ~URP_PF3_BLAZING_TEXTURE;
}

// Each record the run used: its last vertex's stores, the colour as its
// packet has it; the last vertex's colour and what the hook left of it in the
// pipe; the packet pointers, the cursor and the masks.
__m128 urpftsLitRunEnd(GlContext* gc, const UrpLitRunEnd& e, UrpLitRestoreFn restore, const void* element) {
  UrpState& u = gc->urp;
  UrpLightPipe& lp = u.lightPipe;
  UrpLight& L = u.lights[lp.firstLight & 7];
  const uint32_t stride = e.textured ? URP_TEX_PACKET_STRIDE : URP_LIT_STRIDE;
  urpRunPacketsEnd(u, e.wp, stride, e.end - e.start, e.node, e.textured ? URP_TEX_PACKET_COMMAND : URP_PACKET_COMMAND);
  uint32_t lanes = 0, lastLane = 0;
  __m128 lastColour = _mm_setzero_ps();
  urpEachRunRecord(u, e.firstWp, stride, e.start, [&](UrpVertex& r, int32_t j, const uint32_t* packet) {
    const __m128 c = restore(element, j, &r);
    if (e.faces & 1) urpcm::copyColor(r.front, e.props, c);
    if (e.faces & 2) urpcm::copyColor(r.back, e.props, c);
    if (e.boardUV) urpRunBoardUVTo(r, packet);
    std::memcpy(r.color, packet + (e.textured ? URP_TEX_PACKET_COLOUR : URP_PACKET_COLOUR), sizeof r.color);
    lanes |= r.laneMask;
    if (j != e.end - 1) return;
    lastLane = r.laneMask, lastColour = c;
    if (e.faces) {
      __m128 base = e.noHookBase, premulDiffuse = e.noHookPremulDiffuse;
      urpLitTrackedHook(e.props, base, premulDiffuse, c, r.front.emission, e.ambientSum, e.lightDiffuse);
      _mm_storeu_ps(&lp.diffuseAlpha, base);
      if (e.props & URP_CM_DIFFUSE) {  // R, G, B
        _mm_storeh_pi(reinterpret_cast<__m64*>(L.premulDiffuse + 1), premulDiffuse);
        _mm_store_ss(L.premulDiffuse, _mm_shuffle_ps(premulDiffuse, premulDiffuse, _MM_SHUFFLE(1, 1, 1, 1)));
      }
    }
  });
  UrpAttrMasks& k = u.masks;
  k.given |= e.perVertex;
  k.materialGiven |= e.materialGiven;
  urpAttributeBookkeeping(u, lanes);
  k.pending |= e.perVertex & ~lastLane;
  k.materialPending |= e.materialGiven & ~lastLane;
  return lastColour;
}

// ---- Run routines ------------------------------------------------------------------------------
void urpfntsPersp3BlazingFastSimpleLightTrivialInSmooth(GlContext*, const uint32_t* run) {
  GlContext* gc = &QLgc;
  UrpState& u = gc->urp;
  UrpPingPong& pp = u.pp;
  const int32_t n = static_cast<int32_t>(run[0]);
  if (n <= 0) return;
  urpRefreshMaterial(gc);
  const uint32_t* w = run + 1;
  int unlit = 0;
  uint32_t banksSeen = 0;  // the run's first packet into each bank sets its alpha too
  float colour[4] = {};
  const float* normal = nullptr;
  for (int32_t i = 0; i < n; ++i, w += 6) {
    UrpAssemblyNode* node = u.currentNode;
    const float nrm[3] = {fbits(w[0]), fbits(w[1]), fbits(w[2])}, obj[3] = {fbits(w[3]), fbits(w[4]), fbits(w[5])};
    u.readAhead = w[i + 4 < n ? 24 : 0];
    normal = reinterpret_cast<const float*>(w);
    const Window p = project(u, obj, true);
    bool lit;
    _mm_storeu_ps(colour, urpLitColour(u, nrm, node->vertex->material, lit));
    const uint32_t bankBit = 1u << node->bankIndex;
    const bool last = (n & 1) && i == n - 1;
    uint32_t words;
    if (!(banksSeen & bankBit)) words = 8;
    else if (lit || last || unlit <= 2) words = 7;
    else words = 4;
    if (lit) unlit = 0;
    else if (words != 4 && !last) ++unlit;
    banksSeen |= bankBit;
    const uint32_t reg = node->bankAddr + (words == 8 ? URP_BANK_COLOR : words == 7 ? URP_BANK_ALPHA_SKIP : URP_BANK_XYZ);
    uint32_t* d = packet(pp, reg, words);
    int k = 0;
    if (words == 8) d[k++] = std::bit_cast<uint32_t>(colour[0]);  // the alpha, clamped with the colour
    if (words >= 7)
      for (int c = 1; c < 4; ++c) d[k++] = std::bit_cast<uint32_t>(colour[c]);
    putXyz(d + k, p);
    d[k + 3] = *node->drawCommand;
    u.currentNode = node->next;
  }
  UrpVertex* cv = u.currentVertex = u.currentNode->vertex;
  cv->color[1] = colour[1], cv->color[2] = colour[2], cv->color[3] = colour[3];
  std::memcpy(cv->normal, normal, sizeof cv->normal);
  u.masks.given |= URP_ATTR_NORMAL;
  bookkeeping(u, cv->laneMask);
}

void urpfntsPersp3BlazingFastSimpleTextureTrivialInSmooth(GlContext*, const uint32_t* run) {
  GlContext* gc = &QLgc;
  UrpState& u = gc->urp;
  UrpPingPong& pp = u.pp;
  const int32_t n = static_cast<int32_t>(run[3]);
  if (n <= 0) return;
  UrpVertex* cv = u.currentVertex;
  if (u.flags.pf & URP_PF_LIGHTING) cv->color[0] = cv->material->diffuse[0];
  float a = 256.0f;
  if (u.flags.pf2 & URP_PF2_TEX_KEEP_ALPHA)
    a = (u.openMode == GL_POLYGON && (u.flags.pf & URP_PF_FLAT)) ? u.v[0].color[0] : cv->color[0];
  const uint32_t* w = run;
  for (int32_t i = 0; i < n; ++i, w += 11) {
    UrpAssemblyNode* node = u.currentNode;
    const float obj[3] = {fbits(w[7]), fbits(w[8]), fbits(w[9])};
    const Window p = project(u, obj, true);
    uint32_t* d = urpPacketStart(pp, node->bankAddr + URP_BANK_TEX, 12);
    d[0] = w[4], d[1] = w[5], d[2] = std::bit_cast<uint32_t>(u.currentVertex->kt);  // word 3, fog, is left
    d[4] = std::bit_cast<uint32_t>(a);
    d[5] = d[6] = d[7] = std::bit_cast<uint32_t>(256.0f);
    putXyz(d + 8, p);
    d[11] = *node->drawCommand;
    urpPacketAdvance(pp, 12, pp.stride);
    u.currentVertex = node->nextVertex;
    u.currentNode = node->next;
  }
  w -= 11;
  cv = u.currentVertex;
  for (int i = 0; i < 3; ++i) cv->normal[i] = fbits(w[i]);
  cv->tex[0] = fbits(w[4]), cv->tex[1] = fbits(w[5]);
  u.masks.given |= URP_ATTR_NORMAL | URP_ATTR_TEXCOORD;
  bookkeeping(u, cv->laneMask);
}

namespace {
// Room for bytes more below the soft limit, computed without overflow.
bool room(const UrpPingPong& pp, uint64_t bytes) {
  return reinterpret_cast<uintptr_t>(pp.writePos) + bytes <= reinterpret_cast<uintptr_t>(pp.softLimit);
}
void noRoom(UrpState& u) {
  u.UrpChangedMask |= URP_CHG_BUFFER;
  u.pp.softLimit = u.pp.hardLimit;
}
// One vertex of a run through the vertex slot.
void throughVertexProc(GlContext* gc, const uint32_t* w) {
  UrpState& u = gc->urp;
  UrpVertex* cv = u.currentVertex;
  cv->obj[0] = fbits(w[0]), cv->obj[1] = fbits(w[1]), cv->obj[2] = fbits(w[2]), cv->obj[3] = 1.0f;
  u.procs.vertexProc(gc, cv->obj);
  UrpAssemblyNode* node = u.currentNode;
  u.currentVertex = node->nextVertex;
  u.currentNode = node->next;
}
uint32_t* xyzPacket(UrpPingPong& pp, uint32_t bank, const Window& p, uint32_t command) {
  uint32_t* d = packet(pp, bank + URP_BANK_XYZ, 4);
  putXyz(d, p);
  d[3] = command;
  return d;
}
}  // namespace

void urpfntsPersp3BlazingLineStrips(GlContext*, const uint32_t* run) {
  GlContext* gc = &QLgc;
  UrpState& u = gc->urp;
  UrpPingPong& pp = u.pp;
  const int32_t n = static_cast<int32_t>(run[0]);
  if (n <= 0) return;
  const uint64_t bytes = static_cast<uint64_t>(n) * pp.stride * 4;
  bool fits = room(pp, bytes);
  if (!fits) noRoom(u);
  const uint32_t* w = run + 1;
  for (int32_t i = 0; i < n; ++i, w += 3) {
    if (u.procs.vertexProc != urpfntsPersp3FastLineStrips || !fits) {
      throughVertexProc(gc, w);
      fits = room(pp, bytes);
      continue;
    }
    UrpVertex* cv = u.currentVertex;
    cv->obj[0] = fbits(w[0]), cv->obj[1] = fbits(w[1]), cv->obj[2] = fbits(w[2]), cv->obj[3] = 1.0f;
    const Window p = project(u, cv->obj, true);
    UrpAssemblyNode* node = u.currentNode;
    if (inside(u, p)) {
      xyzPacket(pp, node->bankAddr, p, *node->drawCommand);
    } else {
      u.procs.vertexProc = u.procs.vertex4Proc = urpftsTransition;
      urpftsTransition(gc, cv->obj);
      node = u.currentNode;
    }
    u.currentVertex = node->nextVertex;
    u.currentNode = node->next;
  }
}

void urpfntsPersp3BlazingLineStripsTrivialIn(GlContext*, const uint32_t* run) {
  GlContext* gc = &QLgc;
  UrpState& u = gc->urp;
  UrpPingPong& pp = u.pp;
  const int32_t n = static_cast<int32_t>(run[0]);
  if (n <= 0) return;
  const uint32_t* w = run + 1;
  int32_t i = 0;
  for (;;) {
    const bool fits = room(pp, 24ull * static_cast<uint64_t>(n));
    if (!fits) noRoom(u);
    if (u.procs.vertexProc == urpfntsPersp3FastLineStrips && fits) break;
    do {
      u.flags.pf3 |= URP_PF3_REEMIT;
      if (i == 0 || pp.writePos > pp.softLimit) urpftsFlushPingPongBuffers(gc);
      throughVertexProc(gc, w + 3 * i);
      if (++i == n) return;
    } while (!(i <= 2 || i % 16 == 0));
  }
  // The rest of the run inside the window: 4-word packets only.
  const int32_t m = n - i;
  const uint32_t lineCommand = u.drawCommand[URP_CMD_LINE];
  const uint32_t* v = w + 3 * i;
  auto at = [&](int32_t k) {
    const float o[3] = {fbits(v[3 * k]), fbits(v[3 * k + 1]), fbits(v[3 * k + 2])};
    return project(u, o, false);
  };
  if (u.lineStripCounter > 0) {
    u.lineStripCounter -= m;
    UrpAssemblyNode* node = u.currentNode;
    const uint32_t first = node->bankAddr, second = node->next->bankAddr;
    xyzPacket(pp, first, at(0), *node->drawCommand);
    u.currentNode = node->next;
    for (int32_t k = 1; k < m; ++k) xyzPacket(pp, (k & 1) ? second : first, at(k), lineCommand);
    if ((m - 1) & 1) u.currentNode = u.currentNode->next;
  } else {
    u.lineStripCounter += m;
    for (int32_t k = 0; k < m; ++k) {
      const Window p = at(k);
      const int32_t px = __glSatInt(std::nearbyint(p.x)), py = __glSatInt(std::nearbyint(p.y));
      const bool sent = k == 0 || px != u.lastStripPixel[0] || py != u.lastStripPixel[1];
      u.lastStripPixel[0] = px, u.lastStripPixel[1] = py;
      if (!sent) continue;
      UrpAssemblyNode* node = u.currentNode;
      xyzPacket(pp, node->bankAddr, p, k == 0 ? *node->drawCommand : lineCommand);
      u.currentNode = node->next;
    }
  }
  pp.prevPacketEnd = pp.lastPacketEnd - 6;
  u.currentVertex = u.currentNode->vertex;
}
