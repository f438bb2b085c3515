// The per-vertex stage and what chooses it: the core transform functions, the
// general path and the culling hand-over they pass primitives to, Begin and
// End with their End functions, and the Begin-time validation.
#pragma once
#include <emmintrin.h>
#include <bit>
#include "oglnt/glcontext.h"
#include "urpclip.h"
#include "urpoutput.h"
#include "urptex.h"

// ---- Core transform functions ----------------------------------------------------
// Each takes the context (the urpfnts twins ignore it and work on QLgc) and
// the current vertex's object coordinates, which they read from the record.
#define URP_CORE_FAMILY(X)                                                            \
  X(Ortho3NoCullNoDraw) X(Ortho3NoCullDraw) X(Ortho3CullNoDraw) X(Ortho3CullDraw)     \
  X(Persp3NoCullNoDraw) X(Persp3NoCullDraw) X(Persp3CullNoDraw) X(Persp3CullDraw)     \
  X(Ortho3NoCullOutput) X(Ortho3NoCullLightsOutput) X(Persp3NoCullOutput) X(Persp3NoCullLightsOutput)
#define URP_DECLARE_CORE(Name) void urpfts##Name(GlContext* gc, const float* v); void urpfnts##Name(GlContext* gc, const float* v);
URP_CORE_FAMILY(URP_DECLARE_CORE)
#undef URP_DECLARE_CORE
void urpfntsPersp3NoCullOutputTrivialIn(GlContext* gc, const float* v);
void urpfntsPersp3NoCullLightsOutputTrivialIn(GlContext* gc, const float* v);
// The static context's NoCullNoDraw functions with the smooth texture output
// under one directional light (the one-light fast path's set-ups, u.lit): the
// light and the packet inline.
void urpfntsOrtho3NoCullTextureLights(GlContext* gc, const float* v);
void urpfntsPersp3NoCullTextureLights(GlContext* gc, const float* v);
void urpftsPersp4(GlContext* gc, const float* v);
// The reject functions: every vertex so far lies beyond the named bound.
void urpftsOrthoOutMinX(GlContext* gc, const float* v);
void urpftsOrthoOutMaxX(GlContext* gc, const float* v);
void urpftsOrthoOutMinY(GlContext* gc, const float* v);
void urpftsOrthoOutMaxY(GlContext* gc, const float* v);
void urpftsOrthoOutMinZ(GlContext* gc, const float* v);
void urpftsOrthoOutMaxZ(GlContext* gc, const float* v);
void urpftsPerspOutMinX(GlContext* gc, const float* v);
void urpftsPerspOutMaxX(GlContext* gc, const float* v);
void urpftsPerspOutMinY(GlContext* gc, const float* v);
void urpftsPerspOutMaxY(GlContext* gc, const float* v);
void urpftsPerspOutMinZ(GlContext* gc, const float* v);
void urpftsPerspOutMaxZ(GlContext* gc, const float* v);

// The vertex entry's in-Begin step for the core function f the validation
// chose (UrpState::vertexInBeginProc): an instance that runs f inline on
// the static context, or the generic urpftsVertexInBegin.
UrpInBeginFn urpInBeginProcOf(const GlContext* gc, UrpVertexFn f);
// The one-light fast path's instances (urplightfast.cc).
[[gnu::regparm(1), gnu::sseregparm]] void urpfntsPersp3FastSimpleLightInBegin(GlContext* gc, float x, float y, float z);
[[gnu::regparm(1), gnu::sseregparm]] void urpfntsOrtho3FastSimpleLightInBegin(GlContext* gc, float x, float y, float z);

extern const UrpVertexFn orthoXformFunctions[4];
extern const UrpVertexFn perspXformFunctions[4];
extern const UrpVertexFn orthoXformFunctionsNTS[4];
extern const UrpVertexFn perspXformFunctionsNTS[4];

// ---- General path and culling hand-over -----------------------------------------
// Takes the current vertex and the rest of the open primitive off the core path.
void urpftsTransition(GlContext* gc, const float* v);
// Gives the vertex slots back to the validation's choice.
void urpftsResetVertexTrivialAccept(GlContext* gc);
// Flips (1) or re-derives (0) the current facing and its face flags.
void urpftsSetDirection(GlContext* gc, int flip);
// The per-vertex stage while the current face is culled.
void urpftsModelCull(GlContext* gc, const float* v);
void urpftsModelCullQuads(GlContext* gc, const float* v);
void urpftsModelCullQuadStrip(GlContext* gc, const float* v);

// ---- Begin and End ---------------------------------------------------------------
void __QL_BeginTS(GlContext* gc, GLenum mode);
void __QL_EndTS(GlContext* gc);
// __QL_BeginTS(GL_POINTS) and __QL_EndTS with no vertex between: the
// pipeline revalidated for points, as glRasterPos needs it.
void urpftsEmptyPointsPrimitive(GlContext* gc);
void urpftsEndSimple(GlContext* gc);
void urpftsEndQuads(GlContext* gc);
void urpftsEndLineLoopFlatNoStipple(GlContext* gc);
void urpftsEndLineLoopNoFlatNoStipple(GlContext* gc);
void urpftsEndPolygonLinesNoStipple(GlContext* gc);
void urpftsEndSoftRasterizer(GlContext* gc);
void urpftsEndFullMunge(GlContext* gc);
void urpfReplicateInitVertAtEndOfPPBuffer(GlContext* gc, uint32_t bank);
// The last step of every End function: the cursor back to the initial node.
void urpftsEndTail(GlContext* gc);

// ---- Begin-time validation -------------------------------------------------------
void urpftsBeginChanged(GlContext* gc, GLenum mode);
void urpftsSetupCoreRoutinePointers(GlContext* gc);
void urpftsOptimizeCorePipe(GlContext* gc);
void urpftsSetupRasterState(GlContext* gc);
void urpftsSetEnd(GlContext* gc, GLenum mode);
void urpfLineStippleSetup(GlContext* gc);
void urpftsCheckBoundingBoxTrivialAccept(GlContext* gc);
bool urpftsListAcceptStands(GlContext* gc);
int urpftsCheckBoundingVertexTrivialAccept(GlContext* gc, float x, float y, float z);
void urpftsSetHWRasterState(GlContext* gc);
void urpftsBeginChangedSetPolyOffset(GlContext* gc);
void urpftsBeginChangedFog(GlContext* gc);
void urpftsForceSoftwareRendering(GlContext* gc);
void urpftsForceHWFogOff(GlContext* gc);

// The object position (x, y, z, 1) through the column-major matrix m, the four
// rows at once: row i is ((m[i]·x + m[4 + i]·y) + m[8 + i]·z) + m[12 + i],
// rounded as the same sum written out in scalar code.
// (Aligned: m is 16-byte aligned, so that its columns are the products' operands.)
template <bool Aligned = false>
inline __m128 urpTransformLanes(const float* m, __m128 x, __m128 y, __m128 z) {
  const auto column = [m](int k) { return Aligned ? _mm_load_ps(m + k) : _mm_loadu_ps(m + k); };
  const __m128 xy = _mm_add_ps(_mm_mul_ps(column(0), x), _mm_mul_ps(column(4), y));
  return _mm_add_ps(_mm_add_ps(xy, _mm_mul_ps(column(8), z)), column(12));
}
inline __m128 urpTransformRows(const float* m, const float* o) {
  return urpTransformLanes(m, _mm_set1_ps(o[0]), _mm_set1_ps(o[1]), _mm_set1_ps(o[2]));
}
// The same for a record's four object words (its w unused), spread into the
// lanes from one load.
template <int Lane>
inline __m128 urpSpread(__m128i v) {
  return _mm_castsi128_ps(_mm_shuffle_epi32(v, _MM_SHUFFLE(Lane, Lane, Lane, Lane)));
}
inline __m128 urpTransformObj(const float* m, const float (&obj)[4]) {
  const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i*>(obj));
  return urpTransformLanes(m, urpSpread<0>(o), urpSpread<1>(o), urpSpread<2>(o));
}
template <int Row>
inline float urpRow(__m128 rows) {
  return _mm_cvtss_f32(_mm_shuffle_ps(rows, rows, Row));
}

// ---- The unlit inline-output core functions inside a caller's loop ------------------
// What those functions read that nothing inside a primitive changes: the
// composite matrix's columns, the orthographic window bounds as lower and
// upper limits of x, y, z (the open ends folded in: x max - 1, y min + 1; as
// no x max is -0 and no y min a NaN, neither wraps), the perspective window
// bounds folded so in the lanes of urpInsideLanes (w, w, x, y), the depth
// terms.
struct UrpCoreConsts {
  __m128 m[4];
  __m128i lo, hi;
  __m128i perspLo, perspHi;
  float orthoBias, depthScale, depthOffset;
};
inline void urpOrthoLimits(const UrpWindowBounds& b, __m128i& lo, __m128i& hi) {
  const int32_t x0 = urpLowerBoundWord(b.xMin), x1 = urpUpperBoundWord(b.xMax);
  const int32_t y0 = urpLowerBoundWord(b.yMin), y1 = urpUpperBoundWord(b.yMax);
  const int32_t z0 = static_cast<int32_t>(b.zMin), z1 = static_cast<int32_t>(b.zMax);
  lo = _mm_setr_epi32(x0, y0 + 1, z0, z0);
  hi = _mm_setr_epi32(x1 - 1, y1, z1, z1);
}
inline UrpCoreConsts urpCoreConsts(const UrpState& u) {
  UrpCoreConsts k;
  for (int i = 0; i < 4; ++i) k.m[i] = _mm_loadu_ps(u.compositeMatrix + 4 * i);
  k.lo = _mm_load_si128(reinterpret_cast<const __m128i*>(u.orthoLanes.lo));
  k.hi = _mm_load_si128(reinterpret_cast<const __m128i*>(u.orthoLanes.hi));
  k.perspLo = _mm_add_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(u.boundLanes.lo)), _mm_setr_epi32(0, 0, 0, 1));
  k.perspHi = _mm_sub_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(u.boundLanes.hi)), _mm_setr_epi32(0, 0, 1, 0));
  k.orthoBias = u.orthoDepthBias, k.depthScale = u.depthFromW.depthScale, k.depthOffset = u.depthFromW.depthOffset;
  return k;
}
// Window x, y and z = row 2 + bias in lanes 0 to 2 of the composite's rows t
// under an orthographic projection.
inline __m128 urpOrthoWindow(__m128 t, float bias) {
  const __m128 zw = _mm_add_ss(_mm_castsi128_ps(_mm_shuffle_epi32(_mm_castps_si128(t), _MM_SHUFFLE(3, 2, 3, 2))),
                               _mm_set_ss(bias));
  return _mm_movelh_ps(t, zw);
}
// The same from the state's bias lanes, in one add (UrpState::orthoBiasLanes;
// the rows are sums, never signalling NaNs, which the add of -0 would change).
inline __m128 urpOrthoWindow(__m128 t, const float (&biasLanes)[4]) { return _mm_add_ps(t, _mm_load_ps(biasLanes)); }
// Whether window x, y, z (lanes 0..2 of p, compared as the signed integers of
// their bit patterns) lie outside the limits: x in [min, max), y in (min, max],
// z in [min, max].
inline bool urpOutsideOrtho(__m128i lo, __m128i hi, __m128 p) {
  const __m128i t = _mm_castps_si128(p);
  const __m128i out = _mm_or_si128(_mm_cmpgt_epi32(lo, t), _mm_cmpgt_epi32(t, hi));
  return _mm_movemask_ps(_mm_castsi128_ps(out)) & 7;
}
// The same against the limits the state keeps (UrpState::orthoLanes).
inline bool urpOutsideOrtho(const UrpBoundLanes& limits, __m128 p) {
  return urpOutsideOrtho(_mm_load_si128(reinterpret_cast<const __m128i*>(limits.lo)),
                         _mm_load_si128(reinterpret_cast<const __m128i*>(limits.hi)), p);
}
// The words of a vertex packet (URP_PACKET_) other than its colour and
// position, the header at wp: the node's draw command, its colour register
// into reg (the word after the packet before) and the header.
inline void urpPacketFrame(uint32_t* wp, uint32_t* reg, const UrpAssemblyNode* node, uint32_t colourReg) {
  wp[URP_PACKET_COMMAND] = *node->drawCommand;
  *reg = colourReg;
  wp[0] = uint32_t{URP_PKT_WRITE} | URP_PACKET_DATA_WORDS;
}
inline void urpPacketFrame(uint32_t* wp, uint32_t* reg, const UrpAssemblyNode* node) {
  urpPacketFrame(wp, reg, node, node->colorReg);
}
// The same for the textured packet (URP_TEX_PACKET_*), from the bank's texture register.
inline void urpTexPacketFrame(uint32_t* wp, uint32_t* reg, const UrpAssemblyNode* node) {
  wp[URP_TEX_PACKET_COMMAND] = *node->drawCommand;
  *reg = node->bankAddr + URP_BANK_TEX;
  wp[0] = uint32_t{URP_PKT_WRITE} | URP_TEX_PACKET_DATA_WORDS;
}
// The inline output: colour, the window position already stored, the node's
// command, into registers 8..15 of the bank. Each word is read just before it
// is stored, in an order that leaves nothing read before a store that the
// store could change, so that three registers carry it all.
inline void urpInlineOutput(UrpState& u, UrpAssemblyNode* node, __m128i argb, uint32_t* wp) {
  UrpPingPong& pp = u.pp;
  uint32_t* last = pp.lastPacketEnd;
  urpPacketFrame(wp, last + 1, node);
  // The four colour words copied as one 16-byte move.
  _mm_storeu_si128(reinterpret_cast<__m128i*>(wp + URP_PACKET_COLOUR), argb);
  pp.prevPacketEnd = last;
  pp.lastPacketEnd = wp + URP_PACKET_COMMAND;
  pp.writePos = wp + URP_PACKET_STRIDE;
}
// The window position of Ortho3NoCullOutput (Persp false) or
// Persp3NoCullOutput for the position (x, y, z, 1) in obj, by their
// arithmetic, stored as they store it in the packet's position words c[-3]
// to c[-1]; with Test, false when it lies outside the window (the TrivialIn
// form tests nothing).
template <bool Persp, bool Test>
[[gnu::always_inline]] inline bool urpCorePosition(const UrpCoreConsts& k, __m128 obj, uint32_t* c) {
  const __m128 xy = _mm_add_ps(_mm_mul_ps(k.m[0], _mm_shuffle_ps(obj, obj, _MM_SHUFFLE(0, 0, 0, 0))),
                               _mm_mul_ps(k.m[1], _mm_shuffle_ps(obj, obj, _MM_SHUFFLE(1, 1, 1, 1))));
  const __m128 t = _mm_add_ps(_mm_add_ps(xy, _mm_mul_ps(k.m[2], _mm_shuffle_ps(obj, obj, _MM_SHUFFLE(2, 2, 2, 2)))), k.m[3]);
  if (Persp) {
    // x and y times 1 / w, z = depthScale w + depthOffset, in lanes; the
    // fourth word stored is the packet's next, which its frame writes after.
    const __m128 w = _mm_castsi128_ps(_mm_shuffle_epi32(_mm_castps_si128(t), _MM_SHUFFLE(3, 3, 3, 3)));
    const __m128 xy = _mm_mul_ps(t, _mm_div_ps(_mm_set1_ps(1.0f), w));
    const __m128 z = _mm_add_ss(_mm_mul_ss(_mm_set_ss(k.depthScale), w), _mm_set_ss(k.depthOffset));
    const __m128 p = _mm_movelh_ps(xy, z);
    _mm_storeu_ps(reinterpret_cast<float*>(c - 3), p);
    if (!Test) return true;
    // (x >= x min, x < x max, y > y min, y <= y max and w within its bounds,
    // as signed compares of the bit patterns)
    const __m128i q = _mm_castps_si128(_mm_shuffle_ps(w, p, _MM_SHUFFLE(1, 0, 0, 0)));  // w, w, x, y
    return _mm_movemask_ps(_mm_castsi128_ps(_mm_or_si128(_mm_cmpgt_epi32(k.perspLo, q), _mm_cmpgt_epi32(q, k.perspHi)))) == 0;
  }
  const __m128 p = urpOrthoWindow(t, k.orthoBias);
  _mm_storeu_ps(reinterpret_cast<float*>(c - 3), p);
  return !(Test && urpOutsideOrtho(k.lo, k.hi, p));
}

// The unlit inline-output stages a caller's loop can take in (URP_STAGE_CALL:
// none), and the one whose function f is: an urpfnts twin only on the static
// context it works on.
// (The one-light fast path's forms follow: urplitrun.h's urpLitTrackedRun.)
enum UrpInlineStage {
  URP_STAGE_CALL,
  URP_STAGE_ORTHO,
  URP_STAGE_PERSP,
  URP_STAGE_PERSP_TRIVIAL,
  URP_STAGE_LIT  // the one-light fast path in the form validation chose (urplitrun.h)
};
inline UrpInlineStage urpInlineStageOf(const GlContext* gc, UrpVertexFn f) {
  const bool nts = gc == &QLgc;
  if (f == urpftsOrtho3NoCullOutput || (nts && f == urpfntsOrtho3NoCullOutput)) return URP_STAGE_ORTHO;
  if (f == urpftsPersp3NoCullOutput || (nts && f == urpfntsPersp3NoCullOutput)) return URP_STAGE_PERSP;
  if (nts && f == urpfntsPersp3NoCullOutputTrivialIn) return URP_STAGE_PERSP_TRIVIAL;
  return URP_STAGE_CALL;
}
// The same for textured vertices: the core function that hands the packet to
// the smooth texture output, unlit, where a run can write that output's
// packets (urpTexRunnable); the run then writes them.
inline UrpInlineStage urpInlineTexStageOf(const GlContext* gc, UrpVertexFn f) {
  const UrpState& u = gc->urp;
  if (u.procs.outputProc != urpftsOutputSmoothTexture || (u.flags.pf & URP_PF_LIGHTING) || !urpTexRunnable(u))
    return URP_STAGE_CALL;
  const bool nts = gc == &QLgc;
  if (f == urpftsOrtho3NoCullNoDraw || (nts && f == urpfntsOrtho3NoCullNoDraw)) return URP_STAGE_ORTHO;
  if (f == urpftsPersp3NoCullNoDraw || (nts && f == urpfntsPersp3NoCullNoDraw)) return URP_STAGE_PERSP;
  return URP_STAGE_CALL;
}
// Whether an element kind gives texture coordinates (Element::texCoord(j):
// s, t in lanes 0 and 1): its runs write textured packets.
template <class Element>
constexpr bool urpElementTextured() {
  return requires(const Element& e) { e.texCoord(0); };
}

// The vertices a caller's loop hands to a run (urpInlineRun here, the lit
// run of urplitrun.h), one interface for the array engine's and the list
// executors' elements:
// - colours(), constexpr: whether the vertices carry colours of their own;
// - fetch(j, cv, obj, normal): vertex j's colour words (A, R, G, B x 256; zero
//   where colours() is false), its position (x, y, z, 1) in obj and where its
//   normal lies (the record cv's own where it has none), storing nothing; any
//   vertex of the run, any number of times;
// - store(cv, obj, normal): what the caller's step stores of the vertex into
//   its record cv, but its colour words;
// - done(colour): after a run of one vertex or more, the last one's colour
//   words (the current colour of a list's vertices).

// The end of a run of `taken` vertices (one or more) whose packets, stride
// words each with the draw command `command` words after the header, end at
// wp, the node after its last vertex's being node: the packet pointers and
// the cursor as the vertices one by one leave them.
inline void urpRunPacketsEnd(UrpState& u, uint32_t* wp, uint32_t stride, int32_t taken, UrpAssemblyNode* node,
                             uint32_t command = URP_PACKET_COMMAND) {
  UrpPingPong& pp = u.pp;
  uint32_t* const lastWp = wp - stride;
  // (the packet before the last: the one before the run, or the run's own)
  pp.prevPacketEnd = taken == 1 ? pp.lastPacketEnd : lastWp - stride + command;
  pp.lastPacketEnd = lastWp + command;
  pp.writePos = wp;
  u.currentNode = node, u.currentVertex = node->vertex;
}
// Each record a run marked with the packet of the last vertex that used it
// (litRunPacket), unmarked: fn(record, that vertex's number, its packet), the
// run's first vertex start having its packet at firstWp, stride words each.
template <class Fn>
inline void urpEachRunRecord(UrpState& u, const uint32_t* firstWp, uint32_t stride, int32_t start, Fn fn) {
  for (UrpVertex& r : u.v) {
    uint32_t* const packet = r.litRunPacket;
    if (!packet) continue;
    r.litRunPacket = nullptr;
    fn(r, start + static_cast<int32_t>(static_cast<uint32_t>(packet - firstWp) / stride), packet);
  }
}

// The loop of urpInlineRun from vertex i, the node and the write position
// moved on past the vertices it takes; returns the number of the vertex it
// stops before. Tight: the packets follow one another at URP_PACKET_STRIDE
// words, the first's colour register into the word before it, so that the
// loop keeps no register for the stride, the data words or the packet before,
// and counts by the write position up to the buffer's soft limit. An element
// that gives texture coordinates makes the smooth texture output's packets
// (urpTexRunWords), always tight, at URP_TEX_PACKET_STRIDE words.
template <UrpInlineStage S, bool Tight, class Element>
[[gnu::always_inline]] inline int32_t urpInlineLoop(GlContext* gc, const UrpCoreConsts& k, int32_t i, int32_t count,
                                                    Element& element, UrpAssemblyNode*& nodeRef, uint32_t*& wpRef) {
  constexpr bool Textured = urpElementTextured<Element>();
  static_assert(Tight || !Textured);
  constexpr uint32_t tightStride = Textured ? URP_TEX_PACKET_STRIDE : URP_PACKET_STRIDE;
  constexpr uint32_t colourAt = Textured ? URP_TEX_PACKET_COLOUR : URP_PACKET_COLOUR;
  UrpState& u = gc->urp;
  const UrpPingPong& pp = u.pp;
  UrpAssemblyNode* node = nodeRef;
  uint32_t* wp = wpRef;
  const uint32_t colourReg = u.flatBankOffset + URP_BANK_COLOR;
  const uint32_t* const soft = pp.softLimit;
  const uint32_t stride = Tight ? tightStride : pp.stride;
  const uint32_t dataWords = Tight ? (Textured ? URP_TEX_PACKET_DATA_WORDS : URP_PACKET_DATA_WORDS) : pp.dataWords;
  // (textured: what the packets' texture words come from, made as a value
  // returned: gcc then keeps it out of memory, 4 instructions a vertex fewer)
  [[maybe_unused]] const auto tex = [&u] {
    if constexpr (Textured) return UrpTexRunState(u);
    else return 0;
  }();
  // (Tight: the vertices the buffer takes before its soft limit)
  const int32_t room = !Tight || wp > soft ? 0 : static_cast<int32_t>((soft - wp) / tightStride) + 1;
  uint32_t* const endWp = Tight ? wp + (count - i > room ? room : count - i) * tightStride : nullptr;
  uint32_t* reg = pp.lastPacketEnd + 1;  // (not Tight) the word after the packet before
  uint32_t* const firstWp = wp;
  for (int32_t j = i; Tight ? wp != endWp : j < count && wp <= soft; ++j) {
    // (the current record from its node, as the cursor keeps them)
    UrpVertex* const cv = node->vertex;
    __m128 obj;
    const float* normal;
    const __m128 c = element.fetch(j, cv, obj, normal);
    const __m128i argb =
        Element::colours() ? _mm_castps_si128(c) : _mm_loadu_si128(reinterpret_cast<const __m128i*>(cv->color));
    if (!urpCorePosition<S != URP_STAGE_ORTHO, S != URP_STAGE_PERSP_TRIVIAL>(k, obj, wp + dataWords)) break;
    node->vertex->litRunPacket = wp;  // (read again: the record is not kept across the projection)
    if constexpr (Textured) {
      urpTexPacketFrame(wp, wp - 1, node);
      urpTexRunWords(gc, tex, node, node->vertex, element.texCoord(j), wp);
    } else {
      urpPacketFrame(wp, Tight ? wp - 1 : reg, node, node->bankAddr + colourReg);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(wp + colourAt), argb);
    if (!Tight) reg = wp + URP_PACKET_COMMAND + 1;
    wp += stride;
    node = node->next;
  }
  nodeRef = node, wpRef = wp;
  // (the vertices taken counted by the write position, which the loop moves anyway)
  return i + static_cast<int32_t>(static_cast<uint32_t>(wp - firstWp) / stride);
}

// Vertices i to count - 1 through the stage S, its work done in the caller's
// loop while they take its straight way: the window position and the packet
// as the core function makes them, and the cursor on; given is what the
// caller's step ORs into the given mask for every vertex. The run stops before
// a vertex that needs the core function itself (the buffer past its soft
// limit, a vertex outside the window), which the caller's step takes, and
// returns its number. Nothing inside the run reads what a vertex stores in its
// record, so the loop only marks each record with the packet of the last
// vertex that used it (litRunPacket, null outside a run), and each record
// marked takes that vertex's stores once at the end, as the caller's step
// makes them (its colour words where it has them). The packet pointers and the
// cursor live in registers; the bookkeeping of the vertices run is done once
// at their end, with the same result as one a vertex: what was given or
// pending before them, or given to any of them, loses every lane they took,
// and what the last was given stays pending for the other lanes.
template <UrpInlineStage S, class Element>
[[gnu::always_inline]] inline int32_t urpInlineRun(GlContext* gc, const UrpCoreConsts& k, int32_t i, int32_t count,
                                                   uint32_t given, Element& element) {
  constexpr bool Textured = urpElementTextured<Element>();
  UrpState& u = gc->urp;
  UrpPingPong& pp = u.pp;
  UrpAssemblyNode* node = u.currentNode;
  uint32_t* wp = pp.writePos;
  uint32_t* const firstWp = wp;
  const uint32_t stride = pp.stride;
  const int32_t start = i;
  if constexpr (Textured) {
    // (the textured packets only as the tight loop writes them)
    if (stride != URP_TEX_PACKET_STRIDE || pp.dataWords != URP_TEX_PACKET_DATA_WORDS || wp != pp.lastPacketEnd + 2)
      return i;
    i = urpInlineLoop<S, true>(gc, k, i, count, element, node, wp);
  } else {
    i = stride == URP_PACKET_STRIDE && pp.dataWords == URP_PACKET_DATA_WORDS && wp == pp.lastPacketEnd + 2
            ? urpInlineLoop<S, true>(gc, k, i, count, element, node, wp)
            : urpInlineLoop<S, false>(gc, k, i, count, element, node, wp);
  }
  if (i == start) return i;
  const bool boardUV = Textured && (u.flags.pf2 & URP_PF2_TEX_IDENTITY);
  uint32_t* const lastWp = wp - stride;
  uint32_t lanes = 0, lastLane = 0;
  __m128 colour = _mm_setzero_ps();
  urpEachRunRecord(u, firstWp, stride, start, [&](UrpVertex& r, int32_t j, const uint32_t* packet) {
    __m128 obj;
    const float* normal;
    const __m128 c = element.fetch(j, &r, obj, normal);
    element.store(&r, obj, normal);
    if constexpr (Element::colours()) _mm_storeu_ps(r.color, c);
    if constexpr (Textured) {
      urpRunTexCoordsTo(r, element.texCoord(j));
      if (boardUV) urpRunBoardUVTo(r, packet);
    }
    lanes |= r.laneMask;
    if (packet == lastWp) lastLane = r.laneMask, colour = c;
  });
  element.done(colour);
  urpRunPacketsEnd(u, wp, stride, i - start, node, Textured ? URP_TEX_PACKET_COMMAND : URP_PACKET_COMMAND);
  u.masks.given |= given;
  urpAttributeBookkeeping(u, lanes);
  u.masks.pending |= given & ~lastLane;
  return i;
}
