// The fused lighting routines: the whole light pipe of common light set-ups in
// one call per vertex, in model space, with the light-by-material products
// computed once per material change. One template over the light count, the
// light kind, the specular term, the viewer and the normalisation gives every
// routine; the urpfnts twins address the static context directly.
#include <bit>
#include <cmath>
#include <limits>
#include "urplight.h"
#include "urplitpoint.h"

namespace {
using glmath::dot3;

enum Count { NONE = 0, ONE = 1, MANY = -1 };  // or an exact count 2..8 (unrolled, normal sign dropped)
enum Norm { NEVER, ALWAYS, FLAG };           // FLAG: normalise while GL_NORMALIZE is on

inline void writeBase(UrpLightPipe& p, float* out) {
  out[0] = p.diffuseAlpha, out[1] = p.baseColor[0], out[2] = p.baseColor[1], out[3] = p.baseColor[2];
  urpftsClampLitColor(out);
}

// What summing the lights came to: the one light (C == ONE) faces away, which
// leaves the base colour alone; the sum is made; or a specular factor passed 1
// outside the careful form, which must then sum the vertex's lights again.
enum Summed { AWAY, SUMMED, PAST };

// The lights' terms added to sum, light by light. Careful: each specular term
// of a power past 1 (N.H above 1) is held at the largest float and summed
// apart, so that two past the range with opposite signs (specular colours may
// be negative) cancel instead of making inf - inf, and the rest of the sum
// stays as it is. Otherwise every term goes into the sum in place, which is
// the same sum while no specular factor passes 1; the first that does (rare)
// stops the sum.
// (the three components are written out: gcc keeps three-step loops as loops
// through memory at -O2)
template <int C, bool Direct, bool Specular, bool Local, bool Careful>
[[gnu::always_inline]] inline Summed sumLights(const UrpState& u, const float n[3], const float* pos,
                                               const float view[3], const UrpMaterial* m, float sum[3]) {
  constexpr bool unrolled = C >= 2;
  const UrpLightPipe& p = u.lightPipe;
  float past[3] = {0, 0, 0};
  bool anyPast = false;
  uint32_t i = p.firstLight;
  for (int k = 0; i != URP_LIGHT_END && (C == MANY || k < (C == ONE ? 1 : C)); ++k) {
    const UrpLight& L = u.lights[i & 7];
    i = L.nextLight;
    float dir[3] = {0, 0, 0}, c;
    if (Direct) {
      dir[0] = L.lightingPosition[0], dir[1] = L.lightingPosition[1], dir[2] = L.lightingPosition[2];
      c = dot3(n, dir);
    } else {
      float d[3] = {L.lightingPosition[0] - pos[0], L.lightingPosition[1] - pos[1], L.lightingPosition[2] - pos[2]};
      c = dot3(n, d);
      if (c > 0.0f) {
        const float r = urpFastInvSqrt(dot3(d, d));
        c *= r;
        dir[0] = d[0] * r, dir[1] = d[1] * r, dir[2] = d[2] * r;
      }
    }
    if (!(c > 0.0f)) {
      if (C == ONE) return AWAY;
      continue;
    }
    const float spot = Direct ? L.constantSpot : 1.0f;
    const float kd = c * spot;
    sum[0] += L.premulDiffuse[0] * kd, sum[1] += L.premulDiffuse[1] * kd, sum[2] += L.premulDiffuse[2] * kd;
    if (!Specular) continue;
    float x;
    if (Direct && !Local) {
      x = dot3(n, L.halfVector);
      if (!(x > p.specularEpsilon)) continue;
    } else {
      const float* e = Local ? view : p.eyeVector;
      float h[3] = {e[0] + dir[0], e[1] + dir[1], e[2] + dir[2]};
      const float hh = dot3(h, h);
      x = dot3(n, h);
      if (!(x > 0.0f) || !(x * x > p.specularEpsilon * p.specularEpsilon * hh)) continue;
      x *= urpFastInvSqrt(hh);
    }
    const float power = unrolled ? urpfntsCalculateNormalDotMidLightEye(x) : urpftsSpecularPower(m, x);
    const float ks = power * spot;
    if (ks > 1.0f) [[unlikely]] {
      if (!Careful) return PAST;
      anyPast = true;
      past[0] += urpFiniteOf(L.premulSpecular[0] * ks), past[1] += urpFiniteOf(L.premulSpecular[1] * ks),
          past[2] += urpFiniteOf(L.premulSpecular[2] * ks);
      continue;
    }
    sum[0] += L.premulSpecular[0] * ks, sum[1] += L.premulSpecular[1] * ks, sum[2] += L.premulSpecular[2] * ks;
  }
  if (Careful && anyPast)
    sum[0] += urpFiniteOf(past[0]), sum[1] += urpFiniteOf(past[1]), sum[2] += urpFiniteOf(past[2]);
  return SUMMED;
}

template <int C, bool Direct, bool Specular, bool Local, int N, bool Nts>
void fused(GlContext* arg) {
  GlContext* gc = Nts ? &QLgc : arg;
  UrpState& u = gc->urp;
  UrpLightPipe& p = u.lightPipe;
  urpRefreshMaterial(gc);
  UrpVertex* v = u.currentVertex;
  float* out = v->color;
  if (C == NONE) return writeBase(p, out);
  constexpr bool unrolled = C >= 2;
  float n[3] = {v->normal[0], v->normal[1], v->normal[2]};
  if (!unrolled) n[0] *= p.normalSign, n[1] *= p.normalSign, n[2] *= p.normalSign;
  if (N == ALWAYS || (N == FLAG && (u.flags.pf & URP_PF_NORMALIZE))) {
    const float r = urpFastInvSqrt(dot3(n, n));
    n[0] *= r, n[1] *= r, n[2] *= r;
  }
  if constexpr (C == ONE && Direct && Specular && !Local) {
    // One directional light, the infinite viewer and no spot factor: the
    // colour in lanes, as the one-light fast path makes it, by the same
    // operations in the same order as the sums below.
    const UrpLight& L = u.lights[p.firstLight & 7];
    if (p.firstLight != URP_LIGHT_END && std::bit_cast<uint32_t>(L.constantSpot) == 0x3f800000u) {
      const float c = dot3(n, L.lightingPosition);
      if (!(c > 0.0f)) return writeBase(p, out);
      _mm_storeu_ps(out, urpLitColourSpot<false, false>(u, L, n, v->material, _mm_loadu_ps(&p.diffuseAlpha),
                                                        _mm_loadu_ps(L.premulDiffuse), c));
      return;
    }
  }
  const float* pos = v->obj;
  float view[3];
  if (Specular && Local) {
    float e[3] = {p.viewerPosition[0] - pos[0], p.viewerPosition[1] - pos[1], p.viewerPosition[2] - pos[2]};
    const float r = urpFastInvSqrt(dot3(e, e));
    view[0] = e[0] * r, view[1] = e[1] * r, view[2] = e[2] * r;
  }
  const UrpMaterial* m = v->material;
  float sum[3] = {p.baseColor[0], p.baseColor[1], p.baseColor[2]};
  const Summed summed = sumLights<C, Direct, Specular, Local, false>(u, n, pos, view, m, sum);
  if (summed == AWAY) return writeBase(p, out);
  if (summed == PAST) [[unlikely]] {
    sum[0] = p.baseColor[0], sum[1] = p.baseColor[1], sum[2] = p.baseColor[2];
    sumLights<C, Direct, Specular, Local, true>(u, n, pos, view, m, sum);
  }
  out[0] = p.diffuseAlpha, out[1] = sum[0], out[2] = sum[1], out[3] = sum[2];
  urpftsClampLitColor(out);
}

// One positional light with the infinite viewer (Specular false: the routine
// without the specular term), attenuated or not: the step the one-light fast
// path takes (urplitpoint.h), on the normal with the material's sign.
template <bool Specular, bool Nts>
void onePoint(GlContext* arg) {
  GlContext* gc = Nts ? &QLgc : arg;
  UrpState& u = gc->urp;
  UrpLightPipe& p = u.lightPipe;
  urpRefreshMaterial(gc);
  UrpVertex* v = u.currentVertex;
  const UrpMaterial* m = v->material;
  const UrpLight& L = u.lights[p.firstLight & 7];
  const __m128 n = _mm_mul_ps(urpLoad3(v->normal), _mm_set1_ps(p.normalSign));
  _mm_storeu_ps(v->color, urpLitPointColour<false, Specular>(urpLitPointOf(u), n, _mm_loadu_ps(v->obj),
                                                             m->specularTable, [m] { return m; },
                                                             _mm_loadu_ps(&p.diffuseAlpha),
                                                             _mm_loadu_ps(&L.premulDiffuseAlpha)));
}
}  // namespace

__m128 urpLitPointColourFurther(const UrpLitPoint& L, __m128 n, __m128 obj, const UrpMaterial* m, __m128 base,
                                __m128 premulDiffuse) {
  return urpLitPointStep<false, true, true>(L, n, obj, m->specularTable, [m] { return m; }, base, premulDiffuse);
}
__m128 urpLitPointColourFurtherNoSpecular(const UrpLitPoint& L, __m128 n, __m128 obj, const UrpMaterial* m,
                                          __m128 base, __m128 premulDiffuse) {
  return urpLitPointStep<false, false, true>(L, n, obj, m->specularTable, [m] { return m; }, base, premulDiffuse);
}

void urpftsMungeMaterialColorsOptimized(GlContext* gc) {
  UrpState& u = gc->urp;
  UrpLightPipe& p = u.lightPipe;
  const UrpMaterial* m = u.currentVertex->material;
  for (int c = 0; c < 3; ++c)
    p.baseColor[c] = (u.lightModelAmbient[1 + c] + p.constantAmbient[c]) * m->ambient[1 + c] + m->emission[1 + c];
  p.diffuseAlpha = m->diffuse[0];
  p.specularEpsilon = m->specularEpsilon;
  p.normalSign = m->normalSign;
  bool specular = false;
  for (uint32_t i = p.firstLight; i != URP_LIGHT_END; i = u.lights[i & 7].nextLight) {
    UrpLight& L = u.lights[i & 7];
    for (int c = 0; c < 3; ++c) {
      L.premulDiffuse[c] = m->diffuse[1 + c] * L.diffuse[1 + c];
      L.premulSpecular[c] = L.specular[1 + c] * m->specular[1 + c];
      specular = specular || L.premulSpecular[c] != 0.0f;
    }
  }
  // A black specular term (the default material, or lights without one) adds
  // nothing: an epsilon no N.H exceeds leaves it out of every routine.
  if (!specular) p.specularEpsilon = std::numeric_limits<float>::infinity();
}

float urpfntsCalculateNormalDotMidLightEye(float x) { return urpftsSpecularPower(QLgc.urp.currentVertex->material, x); }

// Count, directional, specular, local viewer, normalisation.
#define URP_FUSED(Name, C, D, S, L, N)                                    \
  void urpfts##Name(GlContext* gc) { fused<C, D, S, L, N, false>(gc); } \
  void urpfnts##Name(GlContext* gc) { fused<C, D, S, L, N, true>(gc); }
URP_FUSED(LightOneNoDiff, NONE, true, false, false, NEVER)
URP_FUSED(LightOneDirectNoSpec, ONE, true, false, false, FLAG)
URP_FUSED(LightOneDirectNoSpecNorm, ONE, true, false, false, FLAG)
URP_FUSED(LightOneDirectInfEye, ONE, true, true, false, NEVER)
URP_FUSED(LightOneDirectInfEyeNorm, ONE, true, true, false, ALWAYS)
URP_FUSED(LightOneDirectLclEye, ONE, true, true, true, FLAG)
URP_FUSED(LightOnePointLclEye, ONE, false, true, true, FLAG)
URP_FUSED(LightManyDirectNoSpec, MANY, true, false, false, NEVER)
URP_FUSED(LightManyDirectNoSpecNorm, MANY, true, false, false, ALWAYS)
URP_FUSED(LightManyPointNoSpec, MANY, false, false, false, FLAG)
URP_FUSED(LightManyDirectInfEye, MANY, true, true, false, NEVER)
URP_FUSED(LightManyDirectInfEyeNorm, MANY, true, true, false, ALWAYS)
URP_FUSED(LightManyPointInfEye, MANY, false, true, false, FLAG)
URP_FUSED(LightManyDirectLclEye, MANY, true, true, true, FLAG)
URP_FUSED(LightManyPointLclEye, MANY, false, true, true, FLAG)
#undef URP_FUSED
// One positional light: specular; the attenuated light's twin (the light's
// own factors at every vertex) is the same routine.
#define URP_ONE_POINT(Name, S)                                            \
  void urpfts##Name(GlContext* gc) { onePoint<S, false>(gc); } \
  void urpfnts##Name(GlContext* gc) { onePoint<S, true>(gc); }
URP_ONE_POINT(LightOnePointNoSpec, false)
URP_ONE_POINT(LightOnePointInfEye, true)
URP_ONE_POINT(LightOnePointAttenInfEye, true)
#undef URP_ONE_POINT
#define URP_UNROLLED(Word, N) \
  void urpfntsLight##Word##DirectInfEye(GlContext* gc) { fused<N, true, true, false, NEVER, true>(gc); }
URP_UNROLLED_ROUTINES(URP_UNROLLED)
#undef URP_UNROLLED

const UrpGcFn lightNoSpecFuncts[4] = {urpftsLightManyPointNoSpec, urpftsLightManyDirectNoSpec,
                                      urpftsLightOnePointNoSpec, urpftsLightOneDirectNoSpec};
const UrpGcFn lightNoSpecFunctsNTS[4] = {urpfntsLightManyPointNoSpec, urpfntsLightManyDirectNoSpec,
                                         urpfntsLightOnePointNoSpec, urpfntsLightOneDirectNoSpec};
const UrpGcFn lightFunctions[8] = {urpftsLightManyPointLclEye, urpftsLightManyPointInfEye,
                                   urpftsLightManyDirectLclEye, urpftsLightManyDirectInfEye,
                                   urpftsLightOnePointLclEye, urpftsLightOnePointInfEye,
                                   urpftsLightOneDirectLclEye, urpftsLightOneDirectInfEye};
const UrpGcFn lightFunctionsNTS[8] = {urpfntsLightManyPointLclEye, urpfntsLightManyPointInfEye,
                                      urpfntsLightManyDirectLclEye, urpfntsLightManyDirectInfEye,
                                      urpfntsLightOnePointLclEye, urpfntsLightOnePointInfEye,
                                      urpfntsLightOneDirectLclEye, urpfntsLightOneDirectInfEye};
const UrpGcFn unrolledDirectInfEyeNTS[9] = {nullptr,
                                            nullptr,
                                            urpfntsLightTwoDirectInfEye,
                                            urpfntsLightThreeDirectInfEye,
                                            urpfntsLightFourDirectInfEye,
                                            urpfntsLightFiveDirectInfEye,
                                            urpfntsLightSixDirectInfEye,
                                            urpfntsLightSevenDirectInfEye,
                                            urpfntsLightEightDirectInfEye};
