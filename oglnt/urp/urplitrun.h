// The one-light fast path inside a caller's loop: the array engine's and the
// list executors' lit run, with the fast colour-material hooks done in the
// loop.
#pragma once
#include <cstring>
#include <type_traits>
#include "urplight.h"
#include "urplitpoint.h"
#include "urptex.h"

// What the lit run of the projection Kind reads to project and test a
// vertex, copied once a run so that the loop keeps no register for the state:
// the composite matrix, and the perspective window bounds and depth terms (the
// trivially-inside form tests nothing) or the orthographic limits and depth
// bias. The perspective test is the fast path's, closed at every end, or
// (core) the core functions', x in [min, max) and y in (min, max], as the
// orthographic one always is.
template <UrpLitKind Kind>
struct UrpLitProjection {
  static constexpr bool Ortho = Kind == URP_LIT_ORTHO, test = Kind != URP_LIT_PERSP_TRIVIAL;
  alignas(16) float compositeMatrix[16];
  UrpBoundLanes boundLanes;
  UrpDepthFromW depthFromW;
  __m128i lo, hi;
  float orthoBias;
  explicit UrpLitProjection(const UrpState& u, bool core = false) {
    std::memcpy(compositeMatrix, u.compositeMatrix, sizeof compositeMatrix);
    if constexpr (Ortho) {
      urpOrthoLimits(u.bounds, lo, hi);
      orthoBias = u.orthoDepthBias;
    } else {
      boundLanes = u.boundLanes, depthFromW = u.depthFromW;
      // (the closed test of x <= max - 1 and y >= min + 1 on the bit patterns)
      if (core) {
        boundLanes.lo[3] += 1u;
        boundLanes.hi[2] -= 1u;
      }
    }
  }
  // Window x, y, z of the position (x, y, z, 1) in lanes 0 to 2, by the
  // arithmetic of the core function the fast path stands in for; false where
  // it lies outside the window.
  [[gnu::always_inline]] bool project(__m128 obj, __m128& xyz) const {
    if constexpr (Ortho) {
      const __m128i o = _mm_castps_si128(obj);
      xyz = urpOrthoWindow(urpTransformLanes<true>(compositeMatrix, urpSpread<0>(o), urpSpread<1>(o), urpSpread<2>(o)),
                           orthoBias);
      return !urpOutsideOrtho(lo, hi, xyz);
    } else {
      __m128 w;
      xyz = urpProjectLanes(*this, obj, w);
      return !test || urpInsideLanes(*this, xyz, w);
    }
  }
};

// What the tracked run lights from of the light: its lightingPosition and
// halfVector in lanes 0 to 2 (lane 3 zero), and premulSpecular in lanes 1 to
// 3 (lane 0 zero), copied where the loop reaches them without the light's
// address.
struct UrpLitRunLight {
  __m128 lightingPosition, halfVector, premulSpecular;
};
inline UrpLitRunLight urpLitRunLight(const UrpLight& L) {
  return {urpLoad3(L.lightingPosition), urpLoad3(L.halfVector), urpUpOneLane(urpLoad3(L.premulSpecular))};
}
// The lit colour urpLitColourFrom gives (to the nearest, a spot factor of 1)
// from the normal's two dot products c and x (urpDot3Pair), stored at out
// on each of its ways; the specular power from the table given (the material
// of the node's record only for entries not yet computed). premulDiffuse is
// held one lane up, R, G, B in lanes 1 to 3, as the light's products are
// added to A, R, G, B.
[[gnu::always_inline]] inline void urpLitRunColourTo(const UrpLitRunLight& L, float c, float x, const float* table,
                                                     int32_t specularEpsilon, const UrpAssemblyNode* node, __m128 base,
                                                     __m128 premulDiffuse, float* out) {
  if (std::bit_cast<int32_t>(c) <= 0) {
    _mm_storeu_ps(out, urpftsClampLitColor(base));
    return;
  }
  const __m128 zero = _mm_setzero_ps();
  const __m128 colour = _mm_add_ps(base, _mm_and_ps(_mm_mul_ps(premulDiffuse, _mm_set1_ps(c)), urpLanes123()));
  if (std::bit_cast<int32_t>(x) > specularEpsilon) {
    float power;
    if (urpftsSpecularPowerInline<true>(table, x, power)) [[likely]] {
      // (a power from the table is finite and not negative, so lane 0 of the
      // product is 0 as it stands)
      _mm_storeu_ps(out, urpftsClampLitColor(_mm_add_ps(colour, _mm_mul_ps(L.premulSpecular, _mm_set1_ps(power)))));
      return;
    }
    power = urpftsSpecularPowerSlow(node->vertex->material, x);
    const __m128 specular = _mm_move_ss(_mm_mul_ps(L.premulSpecular, _mm_set1_ps(power)), zero);
    _mm_storeu_ps(out, urpftsClampLitColor(_mm_add_ps(colour, specular)));
    return;
  }
  _mm_storeu_ps(out, urpftsClampLitColor(colour));
}
// The fast colour-material hook's base and premulDiffuse (of the URP_CM_
// properties props) for the colour c, with the record's emission and the
// pipe's factors; premulDiffuse one lane up (R, G, B in lanes 1 to 3).
[[gnu::always_inline]] inline void urpLitTrackedHook(int32_t props, __m128& base, __m128& premulDiffuse, __m128 c,
                                                     const float* emission, __m128 ambientSum, __m128 lightDiffuse) {
  if (props & URP_CM_AMBIENT)
    base = _mm_move_ss(_mm_add_ps(_mm_mul_ps(ambientSum, c), _mm_loadu_ps(emission)),
                       (props & URP_CM_DIFFUSE) ? c : base);
  else base = _mm_move_ss(base, c);
  if (props & URP_CM_DIFFUSE) premulDiffuse = _mm_mul_ps(c, lightDiffuse);
}
// The hook of a run (its faces and properties, none where faces is 0) with
// its factors, and the base and premulDiffuse the pipe holds, which a vertex
// lit with no hook (or a hook tracking one property) keeps of them.
struct UrpLitHook {
  int32_t faces, props;
  __m128 noHookBase, noHookPremulDiffuse, ambientSum, lightDiffuse;
  // The base and premulDiffuse of a vertex of the colour c at the node.
  [[gnu::always_inline]] void colour(__m128 c, const UrpAssemblyNode* node, __m128& base, __m128& premulDiffuse) const {
    base = noHookBase, premulDiffuse = noHookPremulDiffuse;
    // (the default mode, ambient and diffuse, as a constant)
    if (props == (URP_CM_AMBIENT | URP_CM_DIFFUSE)) [[likely]]
      urpLitTrackedHook(URP_CM_AMBIENT | URP_CM_DIFFUSE, base, premulDiffuse, c, node->vertex->front.emission,
                        ambientSum, lightDiffuse);
    else if (faces)
      urpLitTrackedHook(props, base, premulDiffuse, c, node->vertex->front.emission, ambientSum, lightDiffuse);
  }
};
constexpr uint32_t URP_LIT_STRIDE = URP_PACKET_STRIDE;
// The packet a lit run writes: the inline output's, or (Textured) the smooth
// texture output's, offsets from the header.
template <bool Textured>
struct UrpLitPacket {
  static constexpr uint32_t stride = Textured ? URP_TEX_PACKET_STRIDE : URP_PACKET_STRIDE,
                            dataWords = Textured ? URP_TEX_PACKET_DATA_WORDS : URP_PACKET_DATA_WORDS,
                            colour = Textured ? URP_TEX_PACKET_COLOUR : URP_PACKET_COLOUR,
                            xyz = Textured ? URP_TEX_PACKET_XYZ : URP_PACKET_XYZ,
                            command = Textured ? URP_TEX_PACKET_COMMAND : URP_PACKET_COMMAND;
  // The header and the node's command, and the packet's first register into
  // reg (the word before the header): the colour register, or the bank's
  // texture register.
  [[gnu::always_inline]] static void frame(uint32_t* wp, uint32_t* reg, const UrpAssemblyNode* node) {
    if constexpr (Textured) urpTexPacketFrame(wp, reg, node);
    else urpPacketFrame(wp, reg, node);
  }
};

// What the tracked run leaves to its end, done once a run out of its loop
// (urpftsLitRunEnd): the vertices start to end - 1 it took, its packets from
// firstWp to wp, the node after them, the hook's faces and properties, what
// every vertex adds to the given and material-given masks, and the hook's
// factors. restore(element, j, r) stores vertex j into the record r as the
// caller's step does and returns its colour. Gives the last vertex's colour.
struct UrpLitRunEnd {
  bool textured;  // the packets are textured
  bool boardUV;   // their u, v are the records' board u, v (else the run stored those)
  int32_t start, end;
  uint32_t *firstWp, *wp;
  UrpAssemblyNode* node;
  int32_t faces, props;
  uint32_t perVertex, materialGiven;
  __m128 noHookBase, noHookPremulDiffuse, ambientSum, lightDiffuse;
};
using UrpLitRestoreFn = __m128 (*)(const void* element, int32_t j, UrpVertex* r);
__m128 urpftsLitRunEnd(GlContext* gc, const UrpLitRunEnd& e, UrpLitRestoreFn restore, const void* element);
template <class Element>
__m128 urpLitRestore(const void* element, int32_t j, UrpVertex* r) {
  const Element& el = *static_cast<const Element*>(element);
  __m128 obj;
  const float* normal;
  const __m128 c = el.fetch(j, r, obj, normal);
  el.store(r, obj, normal);
  if constexpr (urpElementTextured<Element>()) urpRunTexCoordsTo(*r, el.texCoord(j));
  return c;
}

// Vertices i to count - 1 through the one-light fast path validation chose
// (u.lit: its projection Kind, GL_NORMALIZE's step) in a caller's loop
// while they take its straight way, each vertex's attributes into its record
// as the caller's step does, then the lit colour, the window position and the
// packet as the fast path makes them; with the fast colour-material hook (the
// one u.lit records, its faces and properties, where element.colours() is
// true) done in the loop on the colour in a register: the colour into the record's material blocks, and the base and
// premulDiffuse the hook leaves in the light pipe and the light computed from
// it and the factors the pipe keeps for the hook (the ambient sum, the
// light's diffuse) and kept in registers.
// element.fetch(j, cv, obj, normal) returns vertex j's colour (A, R, G, B x
// 256; none where element.colours() is false), its position (x, y, z, 1) in obj
// and where its normal lies (the record's own where it has none), storing
// nothing, and may be asked again for any vertex of the run;
// element.store(cv, obj, normal) stores them into the record as the caller's
// step does. given is what the step adds to the given mask for every vertex.
// The run stops before a vertex past the buffer's soft limit or outside the
// window, which the caller's step takes, and returns its number.
// Nothing inside the run reads what a vertex stores in its record, so each
// record the run uses takes its stores once at the end, from the last vertex
// that used it (its colour from that vertex's packet). What the hook and the
// vertex stage leave in the pipe, the light, the masks and the cursor is
// stored once at the end too, with the result they give one vertex at a time
// (the bookkeeping as urpInlineRun does it); element.done(colour) then gets
// the last vertex's colour. No material refresh may be flagged, the rounding
// must be to the nearest, no record the run reaches may have material pending
// that the hook does not give, the packets must follow one another at the
// run's stride (UrpLitPacket) and every record reached must light from the one
// specular table, and the spot factor must be 1 (the caller checks all six).
// An element that gives texture coordinates (urpElementTextured) makes the run
// stand in for the core function and the smooth texture output instead: the
// core window test, the textured packets with u, v from s, t folded into the
// board's range and each record's Kt and fog words, and the records' board u,
// v stored at the end with the rest.
// Whether an element kind takes the positional light's step into its runs
// (Element::pointRuns(); the loops of byte and int indexes leave it to the
// per-vertex function, which keeps their units' size down).
template <class Element>
constexpr bool urpLitPointRuns() {
  if constexpr (requires { Element::pointRuns(); }) return Element::pointRuns();
  else return true;
}

// Whether an element kind's runs make the positional light's further step
// (GL_NORMALIZE's step, the attenuation) in lanes too
// (Element::furtherRuns(); the generic engine's leaves it to the step out of
// line, a vertex at a time: taken in there, it cost that unit's directional
// light's run a register and an instruction a vertex).
template <class Element>
constexpr bool urpLitFurtherRuns() {
  if constexpr (requires { Element::furtherRuns(); }) return Element::furtherRuns();
  else return true;
}

// What the run makes in lanes for a block of up to URP_LIT_AHEAD_BLOCK
// vertices ahead of their colours, four vertices at a time: for vertices j
// to j + n - 1, whose records start at node's, group(k, v, o) gets the normals
// (v) and positions (o) of the four from k (a short last group repeats its
// last vertex in the idle lanes).
constexpr int32_t URP_LIT_AHEAD_BLOCK = 16;
template <class Element, class Group>
[[gnu::always_inline]] inline void urpLitAhead(const Element& element, int32_t j, int32_t n,
                                               const UrpAssemblyNode* node, Group group) {
  // (a copy of its own, whose fields the loop then keeps apart from what it
  // stores, so that each element is reached a step from the one before:
  // 5 instructions a vertex fewer under GL_NORMALIZE)
  const Element el = element;
  // (the four from k, of which m are its own)
  const auto four = [&](int32_t k, int32_t m) __attribute__((always_inline)) {
    const UrpAssemblyNode* const nodes[4] = {node, node->next, node->next->next, node->next->next->next};
    __m128 v[4], o[4];
#pragma GCC unroll 4
    for (int32_t q = 0; q < 4; ++q) {
      const int32_t at = q < m ? q : (m - 1) & 3;
      const float* normal;
      el.fetch(j + k + at, nodes[at]->vertex, o[q], normal);
      v[q] = urpLoad3(normal);
    }
    group(k, v, o);
    node = nodes[3]->next;
  };
  int32_t k = 0;
  for (; k + 4 <= n; k += 4) four(k, 4);
  if (k < n) four(k, n - k);
}
// What a block made ahead gives each of its vertices: the diffuse cosine c
// and the specular cosine x it lights from, and (the positional light) the
// highlight test, all bits set where the specular term applies; and (its
// further step) the attenuation.
template <int32_t N>
struct UrpLitFronts {
  alignas(16) float c[N];
  alignas(16) float x[N];
  alignas(16) int32_t highlight[N];
};
template <int32_t N>
struct UrpLitPointFronts : UrpLitFronts<N> {
  alignas(16) float att[N];
};
// The directional light's lightingPosition (p) and halfVector (h) by
// component, each spread over the lanes.
struct UrpLitRunLight4 {
  __m128 px, py, pz, hx, hy, hz;
};
inline UrpLitRunLight4 urpLitRunLight4(const UrpLitRunLight& L) {
  return {urpLaneDown<0>(L.lightingPosition), urpLaneDown<1>(L.lightingPosition), urpLaneDown<2>(L.lightingPosition),
          urpLaneDown<0>(L.halfVector),       urpLaneDown<1>(L.halfVector),       urpLaneDown<2>(L.halfVector)};
}
// GL_NORMALIZE's step with the directional light for each vertex: its normal
// scaled to unit length (urpUnitNormal's bits), then the two products the
// plain step takes of it (urpDot3Pair's sums in their order), into c and x.
// Out of line: one for an element kind serves the runs of every projection.
template <class Element, int32_t N>
[[gnu::noinline]] void urpLitUnitFrontsOf(const Element& element, const UrpLitRunLight4& light, int32_t j, int32_t n,
                                          const UrpAssemblyNode* node, UrpLitFronts<N>& fronts) {
  const auto frontsOf = [&](int32_t k, const __m128(&v)[4], const __m128(&)[4]) __attribute__((always_inline)) {
    __m128 x, y, z;
    urpByComponent(v, x, y, z);
    urpUnitNormals4(x, y, z);
    _mm_store_ps(fronts.c + k, urpDot3By(x, y, z, light.px, light.py, light.pz));
    _mm_store_ps(fronts.x + k, urpDot3By(x, y, z, light.hx, light.hy, light.hz));
  };
  urpLitAhead(element, j, n, node, frontsOf);
}
// The positional light's step up to the specular table
// (urpLitPointFront4, plain or Further) for each vertex: its cosines and
// highlight test, and (Further) its attenuation.
template <bool Further, class Element, int32_t N>
[[gnu::noinline]] void urpLitPointFrontsOf(const Element& element, const UrpLitPoint4& point4, int32_t j, int32_t n,
                                           const UrpAssemblyNode* node, UrpLitPointFronts<N>& fronts) {
  const auto frontsOf = [&](int32_t k, const __m128(&v)[4], const __m128(&o)[4]) __attribute__((always_inline)) {
    __m128 nx, ny, nz, ox, oy, oz, c4, x4, highlight4, att4;
    urpByComponent(v, nx, ny, nz);
    urpByComponent(o, ox, oy, oz);
    urpLitPointFront4<Further>(point4, nx, ny, nz, ox, oy, oz, c4, x4, highlight4, &att4);
    _mm_store_ps(fronts.c + k, c4), _mm_store_ps(fronts.x + k, x4);
    _mm_store_ps(reinterpret_cast<float*>(fronts.highlight + k), highlight4);
    if constexpr (Further) _mm_store_ps(fronts.att + k, att4);
  };
  urpLitAhead(element, j, n, node, frontsOf);
}

// How the run lights a vertex: the directional light from the normal as
// given (PLAIN) or scaled to unit length first (NORMALIZE, GL_NORMALIZE's
// step as the fused routines take it), or the positional light's step
// (urplitpoint.h; POINT), which normalises itself where GL_NORMALIZE asks.
enum UrpLitStep { URP_LIT_STEP_PLAIN, URP_LIT_STEP_NORMALIZE, URP_LIT_STEP_POINT };
template <UrpLitKind Kind, UrpLitStep Step, class Element>
[[gnu::always_inline]] inline int32_t urpLitTrackedRun(GlContext* gc, int32_t i, int32_t count, uint32_t given,
                                                       Element& element) {
  static_assert(offsetof(UrpLightPipe, baseColor) == offsetof(UrpLightPipe, diffuseAlpha) + 4 &&
                offsetof(UrpLight, premulDiffuse) == offsetof(UrpLight, premulDiffuseAlpha) + 4);
  constexpr bool Textured = urpElementTextured<Element>();
  using Packet = UrpLitPacket<Textured>;
  constexpr uint32_t stride = Packet::stride;
  UrpState& u = gc->urp;
  UrpPingPong& pp = u.pp;
  UrpLightPipe& lp = u.lightPipe;
  UrpLight& L = u.lights[lp.firstLight & 7];
  UrpAssemblyNode* node = u.currentNode;
  uint32_t* wp = pp.writePos;
  uint32_t* const firstWp = wp;
  // The vertices the buffer takes before its soft limit.
  const int32_t start = i;
  const int32_t room = wp > pp.softLimit ? 0 : static_cast<int32_t>((pp.softLimit - wp) / stride) + 1;
  // (the loop counts by the write position, which it moves anyway)
  uint32_t* const endWp = wp + (count - i > room ? room : count - i) * stride;
  // The hook's faces and properties, and its factors, which nothing in the run changes.
  const int32_t faces = element.colours() ? u.lit.hookFaces : 0, props = faces ? u.lit.hookProps : 0;
  const __m128 ambientSum = _mm_loadu_ps(lp.ambientSum);
  const __m128 lightDiffuse = _mm_loadu_ps(L.diffuse);
  // The base and premulDiffuse (one lane up) as the pipe holds them, what a
  // vertex lit with no hook (or a hook tracking one property) keeps of them.
  const __m128 noHookBase = _mm_loadu_ps(&lp.diffuseAlpha);
  const __m128 noHookPremulDiffuse = _mm_loadu_ps(&L.premulDiffuseAlpha);
  const uint32_t materialGiven = urpColorMaterialBits(faces, props);
  const uint32_t perVertex = given | (faces ? uint32_t{URP_ATTR_MATERIAL} : 0u);
  // The specular table every record the run reaches lights from.
  const float* const table = u.currentVertex->material->specularTable;
  const int32_t specularEpsilon = std::bit_cast<int32_t>(lp.specularEpsilon);
  // (the textured run stands in for the core function, with its window test)
  const UrpLitProjection<Kind> projection(u, Textured);
  const UrpTexRunState tex(u);
  const UrpLitHook hook{faces, props, noHookBase, noHookPremulDiffuse, ambientSum, lightDiffuse};
  __m128 base, premulDiffuse;
  // One vertex at a time, whose few operations overlap from one vertex to
  // the next as they stand. The directional light's two products of the
  // normal come before the window position, as the colour's chain through
  // them and the specular table is the longest: it starts earlier so (8% more
  // vertices a second for arrays). The window position and frame are written
  // out here, not through a helper: one for the placing alone gave gcc a loop
  // 16% slower.
  // (The whole directional light four vertices in lanes cost more in moving
  // vertices into and out of lanes than the overlap gave back.)
  // What has a long chain of its own is made in lanes for a block of vertices
  // ahead of their colours, so that it is off the colours' chains and shares
  // its operations: GL_NORMALIZE's unit normals with the two products made of
  // them (134 instructions a vertex in place of 150 for the unit normals
  // alone, which were a fifth fewer cycles than the step a vertex at a time),
  // and the positional light's step up to the specular table (its lengths'
  // inverse square roots), in its further form (GL_NORMALIZE's step, the
  // attenuation) too.
  static_assert(Step != URP_LIT_STEP_POINT || !Textured);
  const UrpLitRunLight light = urpLitRunLight(L);
  const UrpLitPoint point = Step == URP_LIT_STEP_POINT ? urpLitPointOf(u) : UrpLitPoint{};
  const UrpLitPoint4 point4 = urpLitPoint4Of(point);
  const UrpLitRunLight4 light4 = Step == URP_LIT_STEP_NORMALIZE ? urpLitRunLight4(light) : UrpLitRunLight4{};
  constexpr bool furtherRuns = urpLitFurtherRuns<Element>();
  const bool ahead = Step == URP_LIT_STEP_NORMALIZE || (Step == URP_LIT_STEP_POINT && (furtherRuns || !point.further));
  const int32_t last = i + static_cast<int32_t>((endWp - wp) / stride);  // one past the last that fits
  constexpr int32_t block = Step == URP_LIT_STEP_PLAIN ? 1 : URP_LIT_AHEAD_BLOCK;
  std::conditional_t<Step == URP_LIT_STEP_POINT, UrpLitPointFronts<block>,
                     UrpLitFronts<Step == URP_LIT_STEP_PLAIN ? 4 : block>>
      fronts;
  int32_t f = block;  // the vertex's place in the block made ahead
  for (int32_t j = i; wp != endWp; ++j, ++f) {
    __m128 obj;
    const float* normal;
    UrpVertex* const cv = node->vertex;
    const __m128 c = element.fetch(j, cv, obj, normal);
    if (ahead && f == block) [[unlikely]] {
      const int32_t n = std::min(block, last - j);
      if constexpr (Step == URP_LIT_STEP_NORMALIZE) urpLitUnitFrontsOf(element, light4, j, n, node, fronts);
      if constexpr (Step == URP_LIT_STEP_POINT && furtherRuns)
        point.further ? urpLitPointFrontsOf<true>(element, point4, j, n, node, fronts)
                      : urpLitPointFrontsOf<false>(element, point4, j, n, node, fronts);
      else if constexpr (Step == URP_LIT_STEP_POINT) urpLitPointFrontsOf<false>(element, point4, j, n, node, fronts);
      f = 0;
    }
    __m128 cx = _mm_setzero_ps();
    if constexpr (Step == URP_LIT_STEP_PLAIN) {
      const __m128 n = urpLoad3(normal);
      cx = urpDot3Pair(n, light.lightingPosition, n, light.halfVector);
    }
    __m128 xyz;
    if (!projection.project(obj, xyz)) break;
    cv->litRunPacket = wp;
    _mm_storeu_ps(reinterpret_cast<float*>(wp + Packet::xyz), xyz);
    Packet::frame(wp, wp - 1, node);
    if constexpr (Textured) urpTexRunWords(gc, tex, node, cv, element.texCoord(j), wp);
    hook.colour(c, node, base, premulDiffuse);
    float* const out = reinterpret_cast<float*>(wp + Packet::colour);
    if constexpr (Step == URP_LIT_STEP_PLAIN) {
      urpLitRunColourTo(light, _mm_cvtss_f32(cx), urpLane1(cx), table, specularEpsilon, node, base, premulDiffuse,
                        out);
    } else if constexpr (Step == URP_LIT_STEP_NORMALIZE) {
      urpLitRunColourTo(light, fronts.c[f], fronts.x[f], table, specularEpsilon, node, base, premulDiffuse, out);
    } else if (point.further && !furtherRuns) {
      _mm_storeu_ps(out, urpLitPointColourFurther(point, urpLoad3(normal), obj, cv->material, base, premulDiffuse));
    } else if (point.further) {
      const auto material = [cv] { return cv->material; };
      _mm_storeu_ps(out, urpLitPointFinishFurther<true>(point, fronts.c[f], fronts.att[f], fronts.x[f],
                                                        fronts.highlight[f] != 0, table, material, base,
                                                        premulDiffuse));
    } else {
      const auto material = [cv] { return cv->material; };
      _mm_storeu_ps(out, urpLitPointFinish<true>(point, fronts.c[f], fronts.x[f], fronts.highlight[f] != 0, table,
                                                 material, base, premulDiffuse));
    }
    wp += stride;
    node = node->next;
  }
  i = start + static_cast<int32_t>((wp - firstWp) / stride);
  if (i == start) return i;
  const UrpLitRunEnd end{Textured, Textured && tex.direct, start,      i,         firstWp,    wp,           node,         faces,
                         props,      perVertex, materialGiven, noHookBase, noHookPremulDiffuse, ambientSum,
                         lightDiffuse};
  // (a copy: the element whose address is taken is not the one the loop keeps in registers)
  const Element restorer = element;
  element.done(urpftsLitRunEnd(gc, end, urpLitRestore<Element>, &restorer));
  return i;
}

// Vertices from i on through urpLitTrackedRun while its conditions hold; the
// caller has checked that the installed vertexProc is the fast path
// validation chose, of the projection Kind. A refresh flagged, or material
// pending that the hook does not give, leaves the vertex to the caller's step
// (whose refresh clears them), and so for the rest of the draw (stay false)
// does what the run cannot take: another hook, a spot factor other than 1, a
// rounding mode other than to the nearest, packets of another size, records
// lighting from different tables. The caller's step is the fast path's own
// function, called per vertex. The hook and the spot factor are validation's
// choice (u.lit); the rest is tested here, as it changes where validation does
// not run: the rounding mode with any control-word call, the packets with
// every packet and flush, the records' tables and pending material with the
// material commands and the inheritance between vertices.
template <UrpLitKind Kind, class Element>
[[gnu::always_inline]] inline int32_t urpLitRuns(GlContext* gc, int32_t i, int32_t count, uint32_t given,
                                                 Element& element, bool& stay) {
  constexpr bool Textured = urpElementTextured<Element>();
  UrpState& u = gc->urp;
  // (vertices without a colour of their own run no hook)
  const int32_t faces = element.colours() ? u.lit.hookFaces : 0;
  const UrpPingPong& pp = u.pp;
  const float* const table = u.currentVertex->material->specularTable;
  bool oneTable = true;
  for (const UrpVertex& r : u.v) oneTable = oneTable && r.material->specularTable == table;
  // The textured run writes what the smooth texture output writes with s and
  // t as u and v (no texture matrix, no generation; or through the
  // two-dimensional identity routine), without fog and without the
  // alpha-texture replace; the element gives texture
  // coordinates exactly where validation chose it.
  const bool packets = Textured ? u.lit.textured && urpTexRunnable(u) : !u.lit.textured;
  if (faces < 0 || !u.lit.spotOne || (u.lit.point && !urpLitPointRuns<Element>()) || (_mm_getcsr() & _MM_ROUND_MASK) ||
      !packets || pp.stride != UrpLitPacket<Textured>::stride || pp.writePos != pp.lastPacketEnd + 2 || !oneTable) {
    stay = false;
    return i;
  }
  // A material refresh flagged (after a glMaterial between draws, say): the
  // caller's step takes the vertex, whose refresh clears the flag.
  if (u.flags.pf & URP_PF_MATERIAL_CHANGED) return i;
  // A record with material pending that the hook does not give needs the
  // refresh, which the hook would have inherit: while one of the records the
  // run would reach (each within four steps of the assembly graph) has it, the
  // caller's step takes the vertex, its refresh clearing the lane.
  if (const uint32_t untracked = faces ? u.masks.materialPending & ~urpColorMaterialBits(faces, u.lit.hookProps) : 0) {
    uint32_t reached = 0;
    const UrpVertex* v = u.currentVertex;
    const UrpAssemblyNode* n = u.currentNode;
    for (int k = 0; k < 4; ++k, v = n->nextVertex, n = n->next) reached |= v->laneMask;
    if (untracked & reached) return i;
  }
  if constexpr (urpLitPointRuns<Element>() && !Textured)
    if (u.lit.point) return urpLitTrackedRun<Kind, URP_LIT_STEP_POINT>(gc, i, count, given, element);
  return u.lit.normalize ? urpLitTrackedRun<Kind, URP_LIT_STEP_NORMALIZE>(gc, i, count, given, element)
                         : urpLitTrackedRun<Kind, URP_LIT_STEP_PLAIN>(gc, i, count, given, element);
}

// The one-light fast path's run for the installed vertexProc:
// run(std::integral_constant<UrpLitKind, Kind>) for the projection validation
// chose while its function is still the one installed; false otherwise. The
// trivially-inside form, which validation installs inside an accepted list
// section only, runs as the tested one unless Trivial (the same packets, as
// every vertex lies inside).
template <bool Trivial = false, class Run>
[[gnu::always_inline]] inline bool urpWithLitKind(const UrpState& u, Run&& run) {
  if (!u.lit.proc || u.procs.vertexProc != u.lit.proc) return false;
  if (u.lit.kind == URP_LIT_ORTHO) run(std::integral_constant<UrpLitKind, URP_LIT_ORTHO>{});
  else if (Trivial && u.lit.kind == URP_LIT_PERSP_TRIVIAL) run(std::integral_constant<UrpLitKind, URP_LIT_PERSP_TRIVIAL>{});
  else run(std::integral_constant<UrpLitKind, URP_LIT_PERSP>{});
  return true;
}
