// The core transform functions: the per-vertex stage while a primitive lies
// inside the window bounds. One template over the variant axes (projection,
// facing test, draw function, output form, window test, static context) gives
// every member of the family; the named functions below are its instances.
#include "urpcore.h"
#include "urpclip.h"
#include <emmintrin.h>
#include <bit>
#include "urpdma.h"
#include "urpinput.h"
#include "urplight.h"
#include "urpoutput.h"

namespace {
// OUT_TEX_LIGHTS: the smooth texture output's packet, the vertex lit first
// by the one-light fast path's colour (the fused routine's), both inline.
// OUT_TEX: the smooth texture output inline, lighting as it lights.
enum Out { OUT_PROC, OUT_INLINE, OUT_LIGHTS, OUT_TEX_LIGHTS, OUT_TEX };

using urpbits::sbits, urpbits::sword;

// The w floor of the four-component core function (as float bits): a vertex whose
// clip w is below it leaves the core path.
constexpr int32_t kCoreMinWBits = std::bit_cast<int32_t>(1e-6f);
static_assert(kCoreMinWBits == 0x358637BD);

// Buffer past the soft limit: the first time only raise it to the hard limit
// (the buffer is processed at the next Begin); past the hard limit flush now,
// except between the third and fourth vertex of a quad whose packets the
// quad's draw function still rewrites.
[[gnu::noinline]] void bufferFull(GlContext* gc) {
  UrpState& u = gc->urp;
  UrpPingPong& pp = u.pp;
  if (pp.softLimit != pp.hardLimit) {
    u.UrpChangedMask |= URP_CHG_BUFFER;
    pp.softLimit = pp.hardLimit;
  } else if ((u.flags.pf & URP_PF_NODRAW) || u.currentNode->drawFn != urpftsDrawQuadHalf2) {
    u.flags.pf3 |= URP_PF3_REEMIT;
    urpftsFlushPingPongBuffers(gc);
  }
}

inline void attributeBookkeeping(UrpState& u, uint32_t lane) { urpAttributeBookkeeping(u, lane); }

// The vertex left the window bounds: the general path takes it and the rest of
// the primitive. A quad's fourth vertex also cancels the half-triangle that the
// third vertex's packet carries. The general path reads the vertex from the
// current record, as the core functions do.
[[gnu::noinline]] void leaveCorePath(GlContext* gc) {
  UrpState& u = gc->urp;
  u.procs.vertexProc = u.procs.vertex4Proc = urpftsTransition;
  urpftsCancelQuadHalf(gc);
  urpftsTransition(gc, u.currentVertex->obj);
}

void installModelCull(UrpState& u) {
  UrpVertexFn f = u.openMode == GL_QUADS ? urpftsModelCullQuads
                  : u.openMode == GL_QUAD_STRIP ? urpftsModelCullQuadStrip
                                                : urpftsModelCull;
  u.procs.vertexProc = u.procs.vertex4Proc = f;
}

inline void rollFacing(UrpFacingState& f, float x, float y, bool anchor) {
  if (anchor) f.p1[0] = f.p0[0], f.p1[1] = f.p0[1];
  f.p0[0] = f.p1[0], f.p0[1] = f.p1[1];
  f.p1[0] = x, f.p1[1] = y;
}

// The facing test of a vertex that completes a triangle. False when the face
// it turned to is culled: the vertex is not output.
[[gnu::noinline]] bool facingTest(GlContext* gc, float x, float y, float z, bool clearOnCull) {
  UrpState& u = gc->urp;
  UrpFacingState& f = u.facing;
  UrpAssemblyNode* node = u.currentNode;
  if (!node->needsDraw) {
    rollFacing(f, x, y, false);
    return true;
  }
  float area = (f.p0[0] - f.p1[0]) * (f.p0[1] - y) - (f.p0[0] - x) * (f.p0[1] - f.p1[1]);
  uint32_t o = (area > 0.0f ? 1u : 0u) ^ f.facing;
  if (o != node->reversed && area != 0.0f) {
    // A wrapped quad is handed on whole at its fourth vertex: the wrapper
    // hands on the first half under the face it was tested for and then
    // looks at the facing again for the second.
    if ((u.flags.pf & URP_PF_OUTPUT_WRAPPED) && node->drawFn == urpftsDrawQuadHalf2) {
      u.facing.reevaluate = 1;
      rollFacing(f, x, y, u.flags.pf & URP_PF_FIRST_ANCHOR);
      return true;
    }
    urpftsSetDirection(gc, 1);
    if (u.flags.pf & URP_PF_CULLED) {
      // Outlines and points: the command the previous packet carries goes,
      // a quad's first half-triangle too, which its fourth vertex culls.
      if ((clearOnCull || node->drawFn == urpftsDrawQuadHalf2) && !(u.flags.pf & URP_PF_FACE_FILL))
        *u.pp.lastPacketEnd = 0;
      installModelCull(u);
      return false;
    }
    uint32_t* c = u.pp.writePos + u.pp.dataWords;
    c[-3] = std::bit_cast<uint32_t>(x), c[-2] = std::bit_cast<uint32_t>(y), c[-1] = std::bit_cast<uint32_t>(z);
  }
  rollFacing(f, x, y, u.flags.pf & URP_PF_FIRST_ANCHOR);
  return true;
}

inline __m128i colourWords(const UrpVertex* v) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(v->color)); }
inline void inlineOutput(UrpState& u, UrpAssemblyNode* node, __m128i argb, uint32_t* wp) {
  urpInlineOutput(u, node, argb, wp);
}

// (Advance: the vertex entry's in-Begin step, which moves the cursor on after
// the stage on every way out, so that each is a jump)
template <bool Persp, bool Cull, bool Draw, int Output, bool Test, bool Nts, bool Room = false, bool Advance = false>
[[gnu::always_inline]] inline void core3(GlContext* arg, const float* v);

// A vertex past the soft limit: the limit handled, then the same stage. Out of
// line, so that the core functions themselves make no call on their way.
template <bool Persp, bool Cull, bool Draw, int Output, bool Test, bool Nts, bool Advance = false>
[[gnu::noinline]] void coreAfterFull(GlContext* gc, const float* v) {
  bufferFull(Nts ? &QLgc : gc);
  core3<Persp, Cull, Draw, Output, Test, Nts, true, Advance>(gc, v);
}

// The current record lit by the one light (u.lit), its colour into the record.
[[gnu::always_inline]] inline void lightOne(GlContext* gc, UrpVertex* cv) {
  UrpState& u = gc->urp;
  urpRefreshMaterial(gc);
  bool lit;
  float unit[3];
  _mm_storeu_ps(cv->color, urpLitColour(u, urpLitNormal(gc, cv->normal, unit, u.lit.normalize), cv->material, lit));
}

// leaveCorePath, then the cursor on.
[[gnu::noinline]] void leaveCorePathAdvancing(GlContext* gc) {
  leaveCorePath(gc);
  urpin::advanceCursor(gc->urp, gc->urp.currentNode);
}

template <bool Persp, bool Cull, bool Draw, int Output, bool Test, bool Nts, bool Room, bool Advance>
[[gnu::always_inline]] inline void core3(GlContext* arg, const float* v) {
  static_assert(!Advance ||
                ((Output == OUT_INLINE || Output == OUT_TEX_LIGHTS || Output == OUT_TEX) && !Cull && !Draw));
  constexpr bool texture = Output == OUT_TEX_LIGHTS || Output == OUT_TEX;
  GlContext* gc = Nts ? &QLgc : arg;
  UrpState& u = gc->urp;
  UrpPingPong& pp = u.pp;
  // Room in the buffer.
  if (!Room && pp.writePos > pp.softLimit) return coreAfterFull<Persp, Cull, Draw, Output, Test, Nts, Advance>(arg, v);
  // Attributes given to this vertex become pending for the other records.
  UrpVertex* cv = u.currentVertex;
  attributeBookkeeping(u, cv->laneMask);
  // Transform: the four rows at once, each lane summed in the order
  // m[row]·x + m[4 + row]·y + m[8 + row]·z + m[12 + row].
  const float* m = u.compositeMatrix;
  const __m128 t = urpTransformObj(m, cv->obj);
  float wx, wy, wz, w = 0;
  uint32_t* const wp = pp.writePos;
  uint32_t* c = wp + (Output == OUT_PROC || texture ? pp.dataWords : URP_PACKET_DATA_WORDS);
  // The unlit colour, read before the packet is written.
  const __m128i argb = Output == OUT_INLINE ? colourWords(cv) : __m128i{};
  if (Persp) {
    w = urpRow<3>(t);
    float r = 1.0f / w;
    wx = urpRow<0>(t) * r;
    wy = urpRow<1>(t) * r;
    wz = u.depthFromW.depthScale * w + u.depthFromW.depthOffset;
    // The packet's position words.
    c[-3] = std::bit_cast<uint32_t>(wx), c[-2] = std::bit_cast<uint32_t>(wy), c[-1] = std::bit_cast<uint32_t>(wz);
    // Window test on the bit patterns: x in [min, max), y in (min, max].
    if (Test) {
      const UrpWindowBounds& b = u.bounds;
      const int32_t ix = sbits(wx), iy = sbits(wy);
      const bool inside = ix >= urpLowerBoundWord(b.xMin) && ix < urpUpperBoundWord(b.xMax) &&
                          iy > urpLowerBoundWord(b.yMin) && iy <= urpUpperBoundWord(b.yMax) &&
                          sbits(w) >= sword(b.wMin) && sbits(w) <= sword(b.wMax);
      if (!inside) return Advance ? leaveCorePathAdvancing(gc) : leaveCorePath(gc);
    }
  } else {
    // Window x, y and z = row 2 + bias, in lanes 0..2. The position words
    // are stored as one 16-byte move; the fourth word is the command's,
    // written later.
    const __m128 p = urpOrthoWindow(t, u.orthoBiasLanes);
    _mm_storeu_ps(reinterpret_cast<float*>(c - 3), p);
    if (Test && urpOutsideOrtho(u.orthoLanes, p)) return Advance ? leaveCorePathAdvancing(gc) : leaveCorePath(gc);
    if (Cull) wx = urpRow<0>(p), wy = urpRow<1>(p), wz = urpRow<2>(p);
  }
  // Inside.
  if (Cull && !facingTest(gc, wx, wy, wz, false)) return;
  UrpAssemblyNode* node = u.currentNode;
  if (Output == OUT_PROC) {
    u.procs.outputProc(gc, node->bankAddr, *node->drawCommand);
    urpPacketAdvance(pp, pp.dataWords, pp.stride);
  } else if (texture) {
    if (Output == OUT_TEX_LIGHTS) lightOne(gc, cv);
    else if (u.flags.pf & URP_PF_LIGHTING) urpLightCurrentVertex(gc);
    urpout::textureWords<false>(gc, node->bankAddr, *node->drawCommand);
    urpPacketAdvance(pp, pp.dataWords, pp.stride);
    if (Advance) urpin::advanceCursor(u, node);
  } else {
    if (Output == OUT_LIGHTS) {
      urpLightCurrentVertex(gc);
      inlineOutput(u, node, colourWords(cv), pp.writePos);
    } else {
      // (the cursor first: the packet is written from registers)
      if (Advance) urpin::advanceCursor(u, node);
      inlineOutput(u, node, argb, wp);
    }
  }
  if (Draw && node->drawFn && !(u.flags.pf & URP_PF_OUTPUT_WRAPPED)) node->drawFn(gc);
}

// Reject functions: Row is the matrix row of the bound's axis.
template <int Row, bool Max, bool Persp>
void rejectTest(GlContext* gc, const float* v) {
  UrpState& u = gc->urp;
  UrpVertex* cv = u.currentVertex;
  attributeBookkeeping(u, cv->laneMask);
  u.flags.pf2 |= URP_PF2_TRANSITIONED;
  const float* m = u.compositeMatrix;
  const float* o = cv->obj;
  float value = m[Row] * o[0] + m[4 + Row] * o[1] + m[8 + Row] * o[2] + m[12 + Row] * o[3];
  const uint32_t* b = &u.bounds.xMin;
  float bound = std::bit_cast<float>(b[2 * Row + (Max ? 1 : 0)]);
  if (Persp) bound *= m[3] * o[0] + m[7] * o[1] + m[11] * o[2] + m[15] * o[3];
  if (Max ? value > bound : value < bound) return;
  u.procs.vertexProc = u.procs.vertex4Proc = urpftsTransition;
  urpftsTransition(gc, v);
}
}  // namespace

// The named members: projection, facing test, draw function, output, window test.
#define URP_CORE_INSTANCE(Name, P, C, D, O, T)                                                    \
  void urpfts##Name(GlContext* gc, const float* v) { core3<P, C, D, O, T, false>(gc, v); }      \
  void urpfnts##Name(GlContext* gc, const float* v) { core3<P, C, D, O, T, true>(gc, v); }
URP_CORE_INSTANCE(Ortho3NoCullNoDraw, false, false, false, OUT_PROC, true)
URP_CORE_INSTANCE(Ortho3NoCullDraw, false, false, true, OUT_PROC, true)
URP_CORE_INSTANCE(Ortho3CullNoDraw, false, true, false, OUT_PROC, true)
URP_CORE_INSTANCE(Ortho3CullDraw, false, true, true, OUT_PROC, true)
URP_CORE_INSTANCE(Persp3NoCullNoDraw, true, false, false, OUT_PROC, true)
URP_CORE_INSTANCE(Persp3NoCullDraw, true, false, true, OUT_PROC, true)
URP_CORE_INSTANCE(Persp3CullNoDraw, true, true, false, OUT_PROC, true)
URP_CORE_INSTANCE(Persp3CullDraw, true, true, true, OUT_PROC, true)
URP_CORE_INSTANCE(Ortho3NoCullOutput, false, false, false, OUT_INLINE, true)
URP_CORE_INSTANCE(Ortho3NoCullLightsOutput, false, false, false, OUT_LIGHTS, true)
URP_CORE_INSTANCE(Persp3NoCullOutput, true, false, false, OUT_INLINE, true)
URP_CORE_INSTANCE(Persp3NoCullLightsOutput, true, false, false, OUT_LIGHTS, true)
#undef URP_CORE_INSTANCE
void urpfntsPersp3NoCullOutputTrivialIn(GlContext* gc, const float* v) {
  core3<true, false, false, OUT_INLINE, false, true>(gc, v);
}
void urpfntsPersp3NoCullLightsOutputTrivialIn(GlContext* gc, const float* v) {
  core3<true, false, false, OUT_LIGHTS, false, true>(gc, v);
}
void urpfntsOrtho3NoCullTextureLights(GlContext* gc, const float* v) {
  core3<false, false, false, OUT_TEX_LIGHTS, true, true>(gc, v);
}
void urpfntsPersp3NoCullTextureLights(GlContext* gc, const float* v) {
  core3<true, false, false, OUT_TEX_LIGHTS, true, true>(gc, v);
}

// The in-Begin steps of the static context's core functions: the inline-output
// ones, unlit and the textured twins, the smooth texture output's and the
// drawing ones without a facing test (with the plain smooth output, that
// output inline): the core function's body inline after the record's stores.
// A step takes the generic one where Core is no longer the installed
// vertexProc, or the output it writes inline is no longer the installed one;
// a record that inherits takes the Inherit twin, which copies what it
// inherits first, out of the way of the others.
namespace {
template <UrpVertexFn Core, bool Persp, bool Test, int Output = OUT_INLINE, bool Draw = false, bool Inherit = false>
[[gnu::noinline, gnu::regparm(1), gnu::sseregparm]] void outputInBegin(GlContext*, float x, float y, float z) {
  GlContext* gc = &QLgc;
  UrpState& u = gc->urp;
  UrpVertex* cv = u.currentVertex;
  if (!Inherit) {
    constexpr bool texture = Output == OUT_TEX, plain = Draw && Output == OUT_INLINE;
    const UrpOutputFn o = u.procs.outputProc;
    if (u.procs.vertexProc != Core || (texture && o != urpftsOutputSmoothTexture) ||
        (plain && o != urpftsOutputSmoothNLights)) [[unlikely]]
      return urpftsVertexInBegin(gc, x, y, z);
    if (urpInheritsOf(u.masks, cv)) [[unlikely]]
      return outputInBegin<Core, Persp, Test, Output, Draw, true>(gc, x, y, z);
  }
  urpStore4(cv->obj, _mm_setr_ps(x, y, z, 1.0f));
  if (Inherit) {
    // (the colour alone, as a colour given before glBegin or glRect leaves it, copied here)
    UrpVertex* s = u.currentNode->attrSource;
    if (urpInheritsOf(u.masks, cv) == (URP_ATTR_COLOR & cv->laneMask)) _mm_storeu_ps(cv->color, _mm_loadu_ps(s->color));
    else urpftsInherit(gc, cv, s);
    cv = u.currentVertex;
  }
  if constexpr (!Draw) {
    core3<Persp, false, false, Output, Test, true, false, true>(gc, cv->obj);
  } else {
    // (the draw function reads the cursor at the vertex's node: it moves on after)
    core3<Persp, false, true, Output, Test, true>(gc, cv->obj);
    urpin::advanceCursor(u, u.currentNode);
  }
}

// The steps of the function f that write the installed output inline: the
// smooth texture one's for the NoCullNoDraw functions, the plain smooth one's
// for the NoCullDraw ones.
UrpInBeginFn inlineOutputInBeginOf(UrpVertexFn f, UrpOutputFn output) {
  if (output == urpftsOutputSmoothTexture) {
    if (f == urpfntsOrtho3NoCullNoDraw) return outputInBegin<urpfntsOrtho3NoCullNoDraw, false, true, OUT_TEX>;
    if (f == urpfntsPersp3NoCullNoDraw) return outputInBegin<urpfntsPersp3NoCullNoDraw, true, true, OUT_TEX>;
  } else if (output == urpftsOutputSmoothNLights) {
    if (f == urpfntsOrtho3NoCullDraw) return outputInBegin<urpfntsOrtho3NoCullDraw, false, true, OUT_INLINE, true>;
    if (f == urpfntsPersp3NoCullDraw) return outputInBegin<urpfntsPersp3NoCullDraw, true, true, OUT_INLINE, true>;
  }
  return nullptr;
}
}  // namespace

UrpInBeginFn urpInBeginProcOf(const GlContext* gc, UrpVertexFn f) {
  struct Row {
    UrpVertexFn core;
    UrpInBeginFn step;
  };
  static const Row rows[] = {
      {urpfntsOrtho3NoCullOutput, outputInBegin<urpfntsOrtho3NoCullOutput, false, true>},
      {urpfntsPersp3NoCullOutput, outputInBegin<urpfntsPersp3NoCullOutput, true, true>},
      {urpfntsPersp3NoCullOutputTrivialIn, outputInBegin<urpfntsPersp3NoCullOutputTrivialIn, true, false>},
      {urpfntsPersp3FastSimpleLight, urpfntsPersp3FastSimpleLightInBegin},
      {urpfntsOrtho3FastSimpleLight, urpfntsOrtho3FastSimpleLightInBegin},
      {urpfntsOrtho3NoCullTextureLights, outputInBegin<urpfntsOrtho3NoCullTextureLights, false, true, OUT_TEX_LIGHTS>},
      {urpfntsPersp3NoCullTextureLights, outputInBegin<urpfntsPersp3NoCullTextureLights, true, true, OUT_TEX_LIGHTS>},
      {urpfntsOrtho3NoCullDraw, outputInBegin<urpfntsOrtho3NoCullDraw, false, true, OUT_PROC, true>},
      {urpfntsPersp3NoCullDraw, outputInBegin<urpfntsPersp3NoCullDraw, true, true, OUT_PROC, true>},
  };
  // (the instances work on the static context: only its own validation installs them)
  if (gc != &QLgc) return urpftsVertexInBegin;
  if (UrpInBeginFn step = inlineOutputInBeginOf(f, gc->urp.procs.outputProc)) return step;
  for (const Row& r : rows)
    if (r.core == f) return r.step;
  return urpftsVertexInBegin;
}

void urpftsOrthoOutMinX(GlContext* gc, const float* v) { rejectTest<0, false, false>(gc, v); }
void urpftsOrthoOutMaxX(GlContext* gc, const float* v) { rejectTest<0, true, false>(gc, v); }
void urpftsOrthoOutMinY(GlContext* gc, const float* v) { rejectTest<1, false, false>(gc, v); }
void urpftsOrthoOutMaxY(GlContext* gc, const float* v) { rejectTest<1, true, false>(gc, v); }
void urpftsOrthoOutMinZ(GlContext* gc, const float* v) { rejectTest<2, false, false>(gc, v); }
void urpftsOrthoOutMaxZ(GlContext* gc, const float* v) { rejectTest<2, true, false>(gc, v); }
void urpftsPerspOutMinX(GlContext* gc, const float* v) { rejectTest<0, false, true>(gc, v); }
void urpftsPerspOutMaxX(GlContext* gc, const float* v) { rejectTest<0, true, true>(gc, v); }
void urpftsPerspOutMinY(GlContext* gc, const float* v) { rejectTest<1, false, true>(gc, v); }
void urpftsPerspOutMaxY(GlContext* gc, const float* v) { rejectTest<1, true, true>(gc, v); }
void urpftsPerspOutMinZ(GlContext* gc, const float* v) { rejectTest<2, false, true>(gc, v); }
void urpftsPerspOutMaxZ(GlContext* gc, const float* v) { rejectTest<2, true, true>(gc, v); }

// Four-component vertices (and every vertex while the model-view has a w row):
// the object w takes part, the window test has closed ends and a w floor.
void urpftsPersp4(GlContext* gc, const float* v) {
  UrpState& u = gc->urp;
  UrpPingPong& pp = u.pp;
  UrpVertex* cv = u.currentVertex;
  attributeBookkeeping(u, cv->laneMask);
  if (pp.writePos > pp.softLimit) bufferFull(gc);
  const float* m = u.compositeMatrix;
  const float x = cv->obj[0], y = cv->obj[1], z = cv->obj[2], ow = cv->obj[3];
  float xc = m[0] * x + m[4] * y + m[8] * z + m[12] * ow;
  float yc = m[1] * x + m[5] * y + m[9] * z + m[13] * ow;
  float zc = m[2] * x + m[6] * y + m[10] * z + m[14] * ow;
  float w = m[3] * x + m[7] * y + m[11] * z + m[15] * ow;
  float r = 1.0f / w;
  float wx = xc * r, wy = yc * r, zr = zc * r;
  float wz = zr;
  if (u.flags.pf & URP_PF_PERSPECTIVE)
    wz = urpEyeDepthPath(u, ow) ? urpDepthOfClip(u.depthFromW, zc, w)
                                                     : u.depthFromW.depthScale * w + u.depthFromW.depthOffset;
  uint32_t* c = pp.writePos + pp.dataWords;
  c[-3] = std::bit_cast<uint32_t>(wx), c[-2] = std::bit_cast<uint32_t>(wy), c[-1] = std::bit_cast<uint32_t>(wz);
  cv->window[0] = wx, cv->window[1] = wy, cv->window[2] = wz;
  const UrpWindowBounds& b = u.bounds;
  const int32_t ix = sbits(wx), iy = sbits(wy), iz = sbits(zr);
  bool inside = sbits(w) >= kCoreMinWBits && ix >= urpLowerBoundWord(b.xMin) && ix <= urpUpperBoundWord(b.xMax) &&
                iy >= urpLowerBoundWord(b.yMin) && iy <= urpUpperBoundWord(b.yMax) && iz >= sword(b.zMin) &&
                iz <= sword(b.zMax);
  if (!inside) return leaveCorePath(gc);
  if ((u.flags.pf & URP_PF_TWO_FACED) && !facingTest(gc, wx, wy, wz, true)) return;
  UrpAssemblyNode* node = u.currentNode;
  u.procs.outputProc(gc, node->bankAddr, *node->drawCommand);
  urpPacketAdvance(pp, pp.dataWords, pp.stride);
  if (!(u.flags.pf & (URP_PF_NODRAW | URP_PF_OUTPUT_WRAPPED)) && node->drawFn) node->drawFn(gc);
}

const UrpVertexFn orthoXformFunctions[4] = {urpftsOrtho3NoCullNoDraw, urpftsOrtho3NoCullDraw, urpftsOrtho3CullNoDraw,
                                            urpftsOrtho3CullDraw};
const UrpVertexFn perspXformFunctions[4] = {urpftsPersp3NoCullNoDraw, urpftsPersp3NoCullDraw, urpftsPersp3CullNoDraw,
                                            urpftsPersp3CullDraw};
const UrpVertexFn orthoXformFunctionsNTS[4] = {urpfntsOrtho3NoCullNoDraw, urpfntsOrtho3NoCullDraw,
                                               urpfntsOrtho3CullNoDraw, urpfntsOrtho3CullDraw};
const UrpVertexFn perspXformFunctionsNTS[4] = {urpfntsPersp3NoCullNoDraw, urpfntsPersp3NoCullDraw,
                                               urpfntsPersp3CullNoDraw, urpfntsPersp3CullDraw};
