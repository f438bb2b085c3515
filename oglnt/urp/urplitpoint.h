// One positional light with the infinite viewer, lit in lighting space: the
// step that the fused routines of one positional light, the one-light fast
// path's per-vertex functions and its run in the callers' loops all light
// through, so that a vertex gets the same colour whichever way it travels.
// OpenGL's terms: the light vector VP = P - V from the vertex to the light,
// its length d, the attenuation 1 / (k0 + k1 d + k2 d^2) (d in eye units),
// the diffuse cosine n.VP / d, the half vector h = VP / d + the viewer
// direction and the specular power of n.h / |h|. Lengths come from the table
// inverse square root with one Newton step, as the fused routines take them.
#pragma once
#include <emmintrin.h>
#include <algorithm>
#include <limits>
#include "urplight.h"

// (p[0], p[1], p[2], 0) without reading past p[2].
inline __m128 urpLoad3(const float* p) {
  return _mm_movelh_ps(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(p))), _mm_load_ss(p + 2));
}
// Lane Lane of v in every lane, by an integer shuffle, which copies as it
// moves, in place of a copy and a float shuffle.
template <int Lane>
[[gnu::always_inline]] inline __m128 urpLaneDown(__m128 v) {
  return _mm_castsi128_ps(_mm_shuffle_epi32(_mm_castps_si128(v), _MM_SHUFFLE(Lane, Lane, Lane, Lane)));
}
// a[0] b[0] + a[1] b[1] + a[2] b[2] of lanes 0 to 2, the operations of
// glmath::dot3 in its order.
[[gnu::always_inline]] inline float urpDot3Lanes(__m128 a, __m128 b) {
  const __m128 t = _mm_mul_ps(a, b);
  return _mm_cvtss_f32(_mm_add_ss(_mm_add_ss(t, urpLaneDown<1>(t)), urpLaneDown<2>(t)));
}
// The same of two pairs at once: a.b in lane 0, c.d in lane 1.
[[gnu::always_inline]] inline __m128 urpDot3Pair(__m128 a, __m128 b, __m128 c, __m128 d) {
  const __m128 p = _mm_mul_ps(a, b), q = _mm_mul_ps(c, d);
  const __m128 lo = _mm_unpacklo_ps(p, q);  // p0 q0 p1 q1
  const __m128 hi = _mm_castsi128_ps(_mm_shuffle_epi32(_mm_castps_si128(lo), _MM_SHUFFLE(3, 2, 3, 2)));
  return _mm_add_ps(_mm_add_ps(lo, hi), _mm_unpackhi_ps(p, q));
}
inline float urpLane1(__m128 v) { return _mm_cvtss_f32(urpLaneDown<1>(v)); }

// The mask of lanes 1 to 3.
inline __m128 urpLanes123() { return _mm_castsi128_ps(_mm_setr_epi32(0, -1, -1, -1)); }

// ---- Four vertices at once, one in each lane ------------------------------------------------
// A run lights four vertices together, each lane computing what the one-vertex
// step computes for its vertex, in the same order: lane-wise operations round
// as the scalar ones do, so each vertex gets the same bits; and the four
// vertices' chains of dependent operations overlap.
// a.b of three-component vectors held by component, ((ax bx + ay by) + az bz).
[[gnu::always_inline]] inline __m128 urpDot3By(__m128 ax, __m128 ay, __m128 az, __m128 bx, __m128 by, __m128 bz) {
  return _mm_add_ps(_mm_add_ps(_mm_mul_ps(ax, bx), _mm_mul_ps(ay, by)), _mm_mul_ps(az, bz));
}
// urpFastInvSqrt in each lane.
[[gnu::always_inline]] inline __m128 urpFastInvSqrt4(__m128 x) {
  const __m128i b = _mm_castps_si128(x);
  // (each lane's index, below 128, read from its low half-word straight into
  // an address register, and its seed loaded into a lane of its own)
  const __m128i k = _mm_and_si128(_mm_srli_epi32(b, 17), _mm_set1_epi32(0x7F));
  const auto seed = [](int index) { return _mm_cvtsi32_si128(static_cast<int32_t>(urpInvSqrtSeeds[index])); };
  const __m128i seeds =
      _mm_unpacklo_epi64(_mm_unpacklo_epi32(seed(_mm_extract_epi16(k, 0)), seed(_mm_extract_epi16(k, 2))),
                         _mm_unpacklo_epi32(seed(_mm_extract_epi16(k, 4)), seed(_mm_extract_epi16(k, 6))));
  const __m128i exponent = _mm_and_si128(_mm_srli_epi32(b, 1), _mm_set1_epi32(0x7F800000));
  const __m128 y = _mm_castsi128_ps(_mm_sub_epi32(seeds, exponent));
  const __m128 half = _mm_mul_ps(y, _mm_set1_ps(0.5f));
  const __m128 r = _mm_mul_ps(half, _mm_sub_ps(_mm_set1_ps(3.0f), _mm_mul_ps(_mm_mul_ps(x, y), y)));
  // (zero and denormals, whose biased exponent is 0, give 0)
  return _mm_andnot_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_srli_epi32(b, 23), _mm_setzero_si128())), r);
}
// n (lanes 0 to 2) scaled to unit length, as GL_NORMALIZE's step takes it
// for one vertex.
[[gnu::always_inline]] inline __m128 urpUnitNormal(__m128 n) {
  return _mm_mul_ps(n, _mm_set1_ps(urpFastInvSqrt(urpDot3Lanes(n, n))));
}
// Four vectors by component scaled to unit length, urpUnitNormal's bits in
// each lane.
[[gnu::always_inline]] inline void urpUnitNormals4(__m128& x, __m128& y, __m128& z) {
  const __m128 r = urpFastInvSqrt4(urpDot3By(x, y, z, x, y, z));
  x = _mm_mul_ps(x, r), y = _mm_mul_ps(y, r), z = _mm_mul_ps(z, r);
}
// Four vectors (lanes 0 to 2 of v[0] to v[3]) by component.
[[gnu::always_inline]] inline void urpByComponent(const __m128 (&v)[4], __m128& x, __m128& y, __m128& z) {
  const __m128 lo01 = _mm_unpacklo_ps(v[0], v[1]), lo23 = _mm_unpacklo_ps(v[2], v[3]);  // x0 x1 y0 y1, x2 x3 y2 y3
  const __m128 hi01 = _mm_unpackhi_ps(v[0], v[1]), hi23 = _mm_unpackhi_ps(v[2], v[3]);  // z0 z1 .., z2 z3 ..
  x = _mm_movelh_ps(lo01, lo23), y = _mm_movehl_ps(lo23, lo01), z = _mm_movelh_ps(hi01, hi23);
}

// What the step reads of the first light of the chain and of the pipe, taken
// once (a run keeps it for its vertices).
struct UrpLitPoint {
  __m128 position;        // the light's lightingPosition, lanes 0 to 2
  __m128 eye;             // the infinite viewer's eyeVector, lanes 0 to 2
  __m128 premulSpecular;  // R, G, B in lanes 1 to 3, lane 0 zero
  float epsilon2;         // the pipe's specularEpsilon squared
  float constant, linear, quadratic, distanceScale;
  bool attenuated;        // other than 1, 0, 0 (1 x c is c: the same colour either way)
  bool normalize;         // GL_NORMALIZE
  bool further;           // either: the step's further form
};
inline UrpLitPoint urpLitPointOf(const UrpState& u) {
  const UrpLightPipe& p = u.lightPipe;
  const UrpLight& L = u.lights[p.firstLight & 7];
  UrpLitPoint r;
  r.position = urpLoad3(L.lightingPosition);
  r.eye = urpLoad3(p.eyeVector);
  r.premulSpecular = urpUpOneLane(urpLoad3(L.premulSpecular));
  r.epsilon2 = p.specularEpsilon * p.specularEpsilon;
  r.constant = L.constantAttenuation, r.linear = L.linearAttenuation, r.quadratic = L.quadraticAttenuation;
  r.distanceScale = p.distanceScale;
  r.attenuated = !(r.constant == 1.0f && r.linear == 0.0f && r.quadratic == 0.0f);
  r.normalize = (u.flags.pf & URP_PF_NORMALIZE) != 0;
  r.further = r.attenuated || r.normalize;
  return r;
}

// The lit colour (A, R, G, B, clamped) of the vertex at obj (x, y, z in lanes
// 0 to 2) with the normal n (lanes 0 to 2, lane 3 zero; the material's sign
// applied), from base (diffuseAlpha, baseColor) and premulDiffuse one lane up
// (R, G, B in lanes 1 to 3; lane 0 is not read). Specular false: the routine
// without the specular term. The specular power from the table given, or for
// entries not yet computed from material(). Nearest: the rounding mode is
// known to be to the nearest. Further: GL_NORMALIZE's step and the
// attenuation where the light asks for them (false: it asks for neither).
template <bool Nearest, bool Specular, bool Further, class MaterialOf>
[[gnu::always_inline]] inline __m128 urpLitPointStep(const UrpLitPoint& L, __m128 n, __m128 obj, const float* table,
                                                     MaterialOf material, __m128 base, __m128 premulDiffuse) {
  const __m128 zero = _mm_setzero_ps();
  if (Further && L.normalize) n = urpUnitNormal(n);
  const __m128 d = _mm_sub_ps(L.position, obj);  // the light vector (lane 3 unused)
  const __m128 cd = urpDot3Pair(n, d, d, d);
  const float dd = urpLane1(cd), r = urpFastInvSqrt(dd);
  // (n.d scaled by a length's inverse, which is not negative, keeps its sign
  // or becomes 0: one test for the light behind the surface)
  const float c = _mm_cvtss_f32(cd) * r;
  if (!(c > 0.0f)) return urpftsClampLitColor(base);
  float kd = c, att = 1.0f;
  if (Further && L.attenuated) {
    const float ds = dd * r * L.distanceScale;
    // (an attenuation of 1 / 0 is held at the largest float: the terms it
    // scales saturate, and a zero light or material colour still adds 0)
    att = urpFiniteOf(1.0f / (L.constant + L.linear * ds + L.quadratic * ds * ds));
    kd = urpFiniteOf(c * att);
  }
  __m128 colour = _mm_add_ps(base, _mm_and_ps(_mm_mul_ps(premulDiffuse, _mm_set1_ps(kd)), urpLanes123()));
  if (!Specular) return urpftsClampLitColor(colour);
  const __m128 h = _mm_add_ps(L.eye, _mm_mul_ps(d, _mm_set1_ps(r)));
  const __m128 xh = urpDot3Pair(n, h, h, h);
  const float hh = urpLane1(xh);
  float x = _mm_cvtss_f32(xh);
  if (!(x > 0.0f) || !(x * x > L.epsilon2 * hh)) return urpftsClampLitColor(colour);
  x *= urpFastInvSqrt(hh);
  float power;
  if (!urpftsSpecularPowerInline<Nearest>(table, x, power)) [[unlikely]] {
    power = urpftsSpecularPowerSlow(material(), x);
    if (Further) power = urpFiniteOf(power * att);
    return urpftsClampLitColor(_mm_add_ps(colour, _mm_move_ss(_mm_mul_ps(L.premulSpecular, _mm_set1_ps(power)), zero)));
  }
  // (a power from the table is finite and not negative, so lane 0 of the
  // product is 0 as it stands; times the attenuation it may not be)
  if (Further)
    return urpftsClampLitColor(
        _mm_add_ps(colour, _mm_move_ss(_mm_mul_ps(L.premulSpecular, _mm_set1_ps(power * att)), zero)));
  return urpftsClampLitColor(_mm_add_ps(colour, _mm_mul_ps(L.premulSpecular, _mm_set1_ps(power))));
}
// The step for four vertices by component, up to what it takes from the
// specular table: in each lane the diffuse cosine c, the cosine x of the
// normal and the half vector (scaled by the half vector's length) and
// highlight, all bits set where the specular term applies; urpLitPointFinish
// (or urpLitPointFinishFurther) then makes each vertex's colour. Further:
// GL_NORMALIZE's step first where the light asks for it, and in att the
// attenuation (1 where the light asks for none); otherwise the plain step.
struct UrpLitPoint4 {
  __m128 px, py, pz, ex, ey, ez, epsilon2;
  __m128 constant, linear, quadratic, distanceScale;
  bool normalize, attenuated;
};
inline UrpLitPoint4 urpLitPoint4Of(const UrpLitPoint& L) {
  return {urpLaneDown<0>(L.position), urpLaneDown<1>(L.position), urpLaneDown<2>(L.position),
          urpLaneDown<0>(L.eye),      urpLaneDown<1>(L.eye),      urpLaneDown<2>(L.eye),
          _mm_set1_ps(L.epsilon2),    _mm_set1_ps(L.constant),    _mm_set1_ps(L.linear),
          _mm_set1_ps(L.quadratic),   _mm_set1_ps(L.distanceScale), L.normalize,
          L.attenuated};
}
template <bool Further = false>
[[gnu::always_inline]] inline void urpLitPointFront4(const UrpLitPoint4& L, __m128 nx, __m128 ny, __m128 nz, __m128 ox,
                                                     __m128 oy, __m128 oz, __m128& c, __m128& x, __m128& highlight,
                                                     __m128* att = nullptr) {
  if (Further && L.normalize) urpUnitNormals4(nx, ny, nz);
  const __m128 dx = _mm_sub_ps(L.px, ox), dy = _mm_sub_ps(L.py, oy), dz = _mm_sub_ps(L.pz, oz);
  const __m128 dd = urpDot3By(dx, dy, dz, dx, dy, dz), r = urpFastInvSqrt4(dd);
  c = _mm_mul_ps(urpDot3By(nx, ny, nz, dx, dy, dz), r);
  if constexpr (Further) {
    // (urpLitPointStep's operations in its order: ds = dd r scale, then
    // 1 / ((k0 + k1 ds) + k2 ds ds))
    *att = _mm_set1_ps(1.0f);
    if (L.attenuated) {
      const __m128 ds = _mm_mul_ps(_mm_mul_ps(dd, r), L.distanceScale);
      // (held at the largest float as the step holds it: the attenuation is
      // positive, or infinite where its sum is 0)
      *att = _mm_min_ps(_mm_div_ps(_mm_set1_ps(1.0f), _mm_add_ps(_mm_add_ps(L.constant, _mm_mul_ps(L.linear, ds)),
                                                                _mm_mul_ps(_mm_mul_ps(L.quadratic, ds), ds))),
                        _mm_set1_ps(std::numeric_limits<float>::max()));
    }
  }
  const __m128 hx = _mm_add_ps(L.ex, _mm_mul_ps(dx, r)), hy = _mm_add_ps(L.ey, _mm_mul_ps(dy, r)),
               hz = _mm_add_ps(L.ez, _mm_mul_ps(dz, r));
  const __m128 hh = urpDot3By(hx, hy, hz, hx, hy, hz), nh = urpDot3By(nx, ny, nz, hx, hy, hz);
  highlight =
      _mm_and_ps(_mm_cmpgt_ps(nh, _mm_setzero_ps()), _mm_cmpgt_ps(_mm_mul_ps(nh, nh), _mm_mul_ps(L.epsilon2, hh)));
  x = _mm_mul_ps(nh, urpFastInvSqrt4(hh));
}
// One vertex's colour from what urpLitPointFront4 gave its lane: the plain
// step's end, as urpLitPointStep ends.
template <bool Nearest, class MaterialOf>
[[gnu::always_inline]] inline __m128 urpLitPointFinish(const UrpLitPoint& L, float c, float x, bool highlight,
                                                       const float* table, MaterialOf material, __m128 base,
                                                       __m128 premulDiffuse) {
  if (!(c > 0.0f)) return urpftsClampLitColor(base);
  const __m128 colour = _mm_add_ps(base, _mm_and_ps(_mm_mul_ps(premulDiffuse, _mm_set1_ps(c)), urpLanes123()));
  if (!highlight) return urpftsClampLitColor(colour);
  float power;
  if (!urpftsSpecularPowerInline<Nearest>(table, x, power)) [[unlikely]] {
    power = urpftsSpecularPowerSlow(material(), x);
    return urpftsClampLitColor(
        _mm_add_ps(colour, _mm_move_ss(_mm_mul_ps(L.premulSpecular, _mm_set1_ps(power)), _mm_setzero_ps())));
  }
  return urpftsClampLitColor(_mm_add_ps(colour, _mm_mul_ps(L.premulSpecular, _mm_set1_ps(power))));
}
// The same for the further step (urpLitPointFront4<true>, whose att is the
// vertex's attenuation, held at the largest float), as urpLitPointStep ends
// with Further: the attenuation on the diffuse term (held too) and on the
// power, which is held where the slow path's product overflows.
template <bool Nearest, class MaterialOf>
[[gnu::always_inline]] inline __m128 urpLitPointFinishFurther(const UrpLitPoint& L, float c, float att, float x,
                                                              bool highlight, const float* table, MaterialOf material,
                                                              __m128 base, __m128 premulDiffuse) {
  if (!(c > 0.0f)) return urpftsClampLitColor(base);
  // (c x 1 is c: the same diffuse term where the light asks for no
  // attenuation; a positive product held at the largest float, as the step
  // holds it)
  const float kd = std::min(c * att, std::numeric_limits<float>::max());
  const __m128 colour = _mm_add_ps(base, _mm_and_ps(_mm_mul_ps(premulDiffuse, _mm_set1_ps(kd)), urpLanes123()));
  if (!highlight) return urpftsClampLitColor(colour);
  float power;
  if (!urpftsSpecularPowerInline<Nearest>(table, x, power)) [[unlikely]]
    power = urpFiniteOf(urpftsSpecularPowerSlow(material(), x) * att);
  else power *= att;
  return urpftsClampLitColor(
      _mm_add_ps(colour, _mm_move_ss(_mm_mul_ps(L.premulSpecular, _mm_set1_ps(power)), _mm_setzero_ps())));
}
// The step's form for a light that asks for GL_NORMALIZE's step or
// attenuation, out of line (urplightfused.cc): the per-vertex functions that
// inline the step keep the plain form alone (the runs make the further form
// in lanes, urpLitPointFront4<true>).
__m128 urpLitPointColourFurther(const UrpLitPoint& L, __m128 n, __m128 obj, const UrpMaterial* m, __m128 base,
                                __m128 premulDiffuse);
__m128 urpLitPointColourFurtherNoSpecular(const UrpLitPoint& L, __m128 n, __m128 obj, const UrpMaterial* m,
                                          __m128 base, __m128 premulDiffuse);
template <bool Nearest, bool Specular = true, class MaterialOf>
[[gnu::always_inline]] inline __m128 urpLitPointColour(const UrpLitPoint& L, __m128 n, __m128 obj, const float* table,
                                                       MaterialOf material, __m128 base, __m128 premulDiffuse) {
  if (L.further) [[unlikely]]
    return (Specular ? urpLitPointColourFurther : urpLitPointColourFurtherNoSpecular)(L, n, obj, material(), base,
                                                                                     premulDiffuse);
  return urpLitPointStep<Nearest, Specular, false>(L, n, obj, table, material, base, premulDiffuse);
}
