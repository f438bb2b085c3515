// Lighting: the light, material, light-model and colour-material entries, the
// light pipe with its stages and fused routines, and the static context's fast
// paths for lit and line-strip geometry.
#pragma once
#include <emmintrin.h>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include "oglnt/glcontext.h"
#include "oglnt/glmath.h"
#include "urpcore.h"

// ---- State entries -------------------------------------------------------------------
void __QL_LightfvTS(GlContext* gc, GLenum light, GLenum name, const GLfloat* values);
// A light's GL_POSITION or GL_SPOT_DIRECTION in eye coordinates, as
// glGetLightfv gives it, stored back as it is (glPopAttrib, a context copy):
// the model-view of the time it was given is not the current one.
void urpftsRestoreLightEye(GlContext* gc, GLenum light, GLenum name, const float* eye);
void __QL_LightivTS(GlContext* gc, GLenum light, GLenum name, const GLint* values);
void __QL_LightfTS(GlContext* gc, GLenum light, GLenum name, GLfloat value);
void __QL_LightModelfvTS(GlContext* gc, GLenum name, const GLfloat* values);
void __QL_LightModelfTS(GlContext* gc, GLenum name, GLfloat value);
void __QL_MaterialfvTS(GlContext* gc, GLenum face, GLenum name, const GLfloat* values);
void __QL_MaterialivTS(GlContext* gc, GLenum face, GLenum name, const GLint* values);
void __QL_ColorMaterialTS(GlContext* gc, GLenum face, GLenum mode);
void urpftsColorMaterial(GlContext* gc);
void urpftsSetupColorMaterialFlags(GlContext* gc);
// Colour material with lighting off installs no hook: the material takes the
// colour argb (A, R, G, B x 256; null: the current colour) where it is looked
// at or an array draw has given colours. Does nothing otherwise.
void urpftsTrackColorMaterial(GlContext* gc, const float* argb = nullptr);

// Colour-material hooks, run through colorProc after a colour command.
#define URP_COLOR_MATERIAL_HOOKS(X)                                                                     \
  X(FrontAmbientSlow) X(FrontAmbientFast) X(FrontDiffuseSlow) X(FrontDiffuseFast) X(FrontSpecular)       \
  X(FrontEmissive) X(FrontAmbientAndDiffuseSlow) X(FrontAmbientAndDiffuseFast) X(BackAmbient)            \
  X(BackDiffuse) X(BackSpecular) X(BackEmissive) X(BackAmbientAndDiffuse) X(FrontAndBackAmbient)         \
  X(FrontAndBackDiffuse) X(FrontAndBackSpecular) X(FrontAndBackEmissive) X(FrontAndBackAmbientAndDiffuse)       \
  X(FrontAndBackAmbientFast) X(FrontAndBackDiffuseFast) X(FrontAndBackAmbientAndDiffuseFast)
#define URP_DECLARE_HOOK(Name) void urpftsColorTo##Name(GlContext* gc);
URP_COLOR_MATERIAL_HOOKS(URP_DECLARE_HOOK)
#undef URP_DECLARE_HOOK

// The body of the hooks: the colour c (A, R, G, B, as the current record cv
// holds it) into the properties Props (URP_CM_*) of the faces Faces (1 front,
// 2 back, 3 both); the caller has added URP_ATTR_MATERIAL to the given mask.
// The hooks run it on the colour they read back from the record; the colour
// entries run it on the colour they have just stored, for the mode they
// inline. Fast forms (one light, one-sided lighting, so that the front block
// is the one lit) update the fused routines' colours instead of flagging a
// refresh; while the record has other material still to inherit they flag
// it, as the refresh then reads the inherited values.
enum : int { URP_CM_AMBIENT = 1, URP_CM_DIFFUSE = 2, URP_CM_SPECULAR = 4, URP_CM_EMISSION = 8 };
namespace urpcm {
// The colour, all four components, into each property tracked, as OpenGL
// has the current colour update them.
inline void copyColor(UrpMaterial& m, int props, __m128 c) {
  if (props & URP_CM_AMBIENT) _mm_storeu_ps(m.ambient, c);
  if (props & URP_CM_DIFFUSE) _mm_storeu_ps(m.diffuse, c);
  if (props & URP_CM_SPECULAR) _mm_storeu_ps(m.specular, c);
  if (props & URP_CM_EMISSION) _mm_storeu_ps(m.emission, c);
}
}  // namespace urpcm
// The material-mask bits of the properties props of the faces (1 front, 2
// back, 3 both) in every lane: a property's URP_CM_ value is its bit in a
// lane's front nibble, the back nibble above it.
constexpr uint32_t urpColorMaterialBits(int faces, int props) {
  return (((faces & 1) ? props : 0) | ((faces & 2) ? props << 4 : 0)) * 0x01010101u;
}
static_assert(urpColorMaterialBits(3, URP_CM_AMBIENT | URP_CM_DIFFUSE) == 0x33333333u &&
              urpColorMaterialBits(2, URP_CM_EMISSION) == 0x80808080u);

// Installs the colour-material hook (null: none) in colorProc, with the faces
// and properties the lit runs read of it: the fast hooks (one light,
// one-sided lighting) by the faces they write (1 front, 3 front and back) and
// the properties they track (URP_CM_AMBIENT, URP_CM_DIFFUSE or both); {0, 0}
// is no hook, and faces -1 any other hook, which the tracked run leaves to
// the general one.
inline void urpSetColourHook(UrpState& u, UrpGcFn hook) {
  struct Row {
    UrpGcFn hook;
    int32_t faces, props;
  };
  static constexpr Row kTracked[] = {
      {urpftsColorToFrontAndBackAmbientAndDiffuseFast, 3, URP_CM_AMBIENT | URP_CM_DIFFUSE},
      {urpftsColorToFrontAmbientAndDiffuseFast, 1, URP_CM_AMBIENT | URP_CM_DIFFUSE},
      {urpftsColorToFrontAndBackDiffuseFast, 3, URP_CM_DIFFUSE},
      {urpftsColorToFrontDiffuseFast, 1, URP_CM_DIFFUSE},
      {urpftsColorToFrontAndBackAmbientFast, 3, URP_CM_AMBIENT},
      {urpftsColorToFrontAmbientFast, 1, URP_CM_AMBIENT},
  };
  u.procs.colorProc = hook;
  u.lit.hookFaces = hook ? -1 : 0, u.lit.hookProps = 0;
  for (const Row& r : kTracked)
    if (r.hook == hook) u.lit.hookFaces = r.faces, u.lit.hookProps = r.props;
}

// The model ambient and the lights' constant ambient, A, R, G, B, as the
// light pipe's sums add them (kept in the pipe's ambientSum).
inline __m128 urpAmbientSum(const UrpState& u) {
  return _mm_add_ps(_mm_loadu_ps(u.lightModelAmbient),
                    _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(_mm_loadu_ps(u.lightPipe.constantAmbient)), 4)));
}

template <int Faces, int Props, bool Fast>
[[gnu::always_inline]] inline void urpColorMaterialTo(GlContext* gc, UrpVertex* cv, __m128 c) {
  UrpState& u = gc->urp;
  if (Faces & 1) urpcm::copyColor(cv->front, Props, c);
  if (Faces & 2) urpcm::copyColor(cv->back, Props, c);
  constexpr uint32_t given = urpColorMaterialBits(Faces, Props);
  u.masks.materialGiven |= given;
  // Inside a primitive, with every material property the record has pending
  // given again: it inherits no material, and its vertex need not look for any.
  // (the lane mask read twice, so that the test needs one register: the
  // colour entries keep this within three)
  const bool stillPending = (u.masks.materialPending & ~given) & cv->laneMask;
  asm("" : "+r"(cv));
  if (!stillPending && (u.flags.pf & URP_PF_IN_BEGIN)) u.masks.pending &= cv->notMaterialLane;
  if (!Fast || stillPending) {
    u.flags.pf |= URP_PF_MATERIAL_CHANGED;
    return;
  }
  // The refresh's sums lane by lane: A, R, G, B with the alpha lane set apart.
  static_assert(offsetof(UrpLightPipe, baseColor) == offsetof(UrpLightPipe, diffuseAlpha) + 4 &&
                offsetof(UrpLight, premulSpecular) == offsetof(UrpLight, premulDiffuse) + 12);
  UrpLightPipe& p = u.lightPipe;
  const UrpMaterial& m = cv->front;
  if (Props & URP_CM_AMBIENT) {
    const __m128 base = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(p.ambientSum), c), _mm_loadu_ps(m.emission));
    _mm_storeu_ps(&p.diffuseAlpha, _mm_move_ss(base, (Props & URP_CM_DIFFUSE) ? c : _mm_load_ss(&p.diffuseAlpha)));
  } else if (Props & URP_CM_DIFFUSE) {
    _mm_store_ss(&p.diffuseAlpha, c);
  }
  if (Props & URP_CM_DIFFUSE) {
    // A, R, G, B in one store, R, G, B into premulDiffuse. The light is reached
    // from the context and the offset in each access; the offset passes an
    // empty asm once the product is made, so that the store computes no
    // address of its own for both.
    static_assert(offsetof(UrpLight, premulDiffuse) == offsetof(UrpLight, premulDiffuseAlpha) + 4);
    uint32_t at = p.firstLightOffset;
    const __m128 d = _mm_mul_ps(c, _mm_load_ps(reinterpret_cast<UrpLight*>(reinterpret_cast<char*>(u.lights) + at)->diffuse));
    asm("" : "+r"(at) : "x"(d));
    _mm_storeu_ps(&reinterpret_cast<UrpLight*>(reinterpret_cast<char*>(u.lights) + at)->premulDiffuseAlpha, d);
  }
}

// ---- Small routines of the lighting stages -------------------------------------------------
void urpftsInitLight(GlContext* gc, int light);
void urpftsInitLights(GlContext* gc);  // all eight, the tables and the index-mode flag
float urpftsCalculateSpecularEpsilon(float shininess);
void urpftsMakeInverseSqrtLookupTable(GlContext* gc);
void urpftsBuildFastSqrtTable(GlContext* gc);
float urpftsFastPower(float x, float exponent);
// 1 / sqrt(x) from the table estimate and one Newton step; 0 for x = 0.
float urpftsFastInvSqrt(const GlContext* gc, float x);
// The same inline. The estimates of the context's table (its entries' eight
// mantissa bits, under the exponent 190) as one constant table: an estimate is
// the entry less half x's biased exponent E, rounded up, in the exponent field
// (190 - (E + 1) / 2 is the exponent 1 / sqrt gives x = f x 4^k with f in
// [0.5, 2)). Every lit vertex that normalises takes it, so no call (whose
// float result comes back through memory on this target, and which spills
// every vector register the caller keeps) stands on the way to the colour.
inline constexpr std::array<uint32_t, 128> urpInvSqrtSeeds = [] {
  std::array<uint32_t, 128> t{};
  for (uint32_t i = 0; i < 128; ++i) {
    // (the context table's entry i, as urpftsMakeInverseSqrtLookupTable makes it)
    const float r = static_cast<float>(1.0 / __builtin_sqrt(double{std::bit_cast<float>((i | 0x1F80u) << 17)}));
    const uint32_t entry = i == 64 ? 0xFF0000u : (((std::bit_cast<uint32_t>(r) + 0x2000) & 0x7F8000) * 2) | 0xEA5;
    // (less one in the exponent where E is odd, bit 6 of i, as (E + 1) / 2 =
    // E / 2 + 1 there)
    t[i] = ((190u - (i >> 6)) << 23) | ((entry >> 1) & 0x7F8000u);
  }
  return t;
}();
// The estimate for x's magnitude bits b (x not zero nor denormal), and one Newton step.
[[gnu::always_inline]] inline float urpInvSqrtNewton(uint32_t b, float x) {
  const float y = std::bit_cast<float>(urpInvSqrtSeeds[(b >> 17) & 0x7F] - ((b >> 1) & 0x7F800000u));
  // (y x (3 - x y y) x 0.5 with the exact halving taken first, off the chain)
  const float half = y * 0.5f;
  return half * (3.0f - x * y * y);
}
// x is a sum of squares: not negative, or NaN (whose result is NaN whatever
// the estimate).
[[gnu::always_inline]] inline float urpFastInvSqrt(float x) {
  const uint32_t b = std::bit_cast<uint32_t>(x);
  if (b < 0x800000u) [[unlikely]] return 0.0f;  // zero (and denormals): a zero vector stays zero
  return urpInvSqrtNewton(b, x);
}
// The specular power of x > 0 for a material (table lookup with interpolation),
// and the lit colour on the board's scale (every component into 0..256, NaN to
// 0): inline, as every lit vertex takes both. The inline part covers x in
// 0..1 with both table entries known, in the rounding mode to the nearest; the
// rest (N.H above 1, negative, infinite or NaN, entries not yet computed, and
// another rounding mode) goes to urpftsSpecularPowerSlow, which fills the
// entries the lookup touches.
float urpftsSpecularPowerSlow(const UrpMaterial* m, float x);
// x with an infinity taken back to the largest float of its sign (NaN stays):
// a specular power or product beyond the float range, which a black specular
// must still turn into 0 and any other into a saturated colour.
inline float urpFiniteOf(float x) {
  constexpr float kMax = std::numeric_limits<float>::max();
  return x > kMax ? kMax : x < -kMax ? -kMax : x;
}
// The power on an interval's line (UrpSpecularStore) at x: e0 + (e1 - e0) w
// with w = (x - i / 255) x 255, rounded to a float, as intercept + slope x,
// which takes two operations after the interval's values are loaded.
[[gnu::always_inline]] inline float urpSpecularLine(double intercept, double slope, float x) {
  return static_cast<float>(intercept + slope * x);
}
// (Nearest true: the caller has checked that the rounding mode is to the nearest.)
// The inline part alone: false where urpftsSpecularPowerSlow must give the
// power, so that a caller can reach the material only then.
template <bool Nearest = false>
[[gnu::always_inline]] inline bool urpftsSpecularPowerInline(const float* table, float x, float& power) {
  if (std::bit_cast<uint32_t>(x) > 0x3f800000u) [[unlikely]]  // unsigned: above 1.0, or sign set
    return false;
  // i = x x 255 - 0.5 rounded to an integer in the current rounding mode, the
  // operations the slow path does. To the nearest, with 0 <= x <= 1, that is 0
  // to 254 (254.5, a tie, goes to the even 254), so that entries i and i + 1
  // exist; another rounding mode goes to the slow path.
  const int32_t i = _mm_cvtss_si32(_mm_set_ss(x * 255.0f - 0.5f));
  if (!Nearest && (_mm_getcsr() & _MM_ROUND_MASK)) [[unlikely]] return false;
  // The interval's line, once the slow path has taken it (tested on the
  // intercept's high word, off the way to the power).
  const UrpSpecularStore& s = urpSpecularStoreOf(table);
  uint32_t high;
  std::memcpy(&high, reinterpret_cast<const char*>(&s.intercept[i]) + 4, sizeof high);
  if (high == URP_NO_INTERVAL_HIGH) [[unlikely]] return false;
  power = urpSpecularLine(s.intercept[i], s.slope[i], x);
  return true;
}
template <bool Nearest = false>
[[gnu::always_inline]] inline float urpftsSpecularPower(const UrpMaterial* m, float x) {
  float power;
  return urpftsSpecularPowerInline<Nearest>(m->specularTable, x, power) ? power : urpftsSpecularPowerSlow(m, x);
}

// maxps gives its second operand for NaN and for equal zeros, minps the same.
inline __m128 urpftsClampLitColor(__m128 argb) {
  return _mm_min_ps(_mm_max_ps(argb, _mm_setzero_ps()), _mm_load_ps(urp256x4));
}
inline void urpftsClampLitColor(float* argb) { _mm_storeu_ps(argb, urpftsClampLitColor(_mm_loadu_ps(argb))); }

// The same in lanes: window x, y, z (depth offset added) in lanes 0 to 2 and 0
// in lane 3; w receives w' in every lane. (urpWindowLanes: from the composite's
// rows as they come out of the transform) These three read the state's
// compositeMatrix, depthFromW and boundLanes, of the UrpState or of a copy of
// those members that a loop keeps instead.
template <class State>
inline __m128 urpWindowLanes(const State& u, __m128 t, __m128& w) {
  w = _mm_castsi128_ps(_mm_shuffle_epi32(_mm_castps_si128(t), _MM_SHUFFLE(3, 3, 3, 3)));
  const __m128 xy = _mm_mul_ps(t, _mm_div_ps(_mm_load_ps(urpOnes4), w));
  const __m128 z = _mm_add_ss(_mm_mul_ss(_mm_set_ss(u.depthFromW.depthScale), w), _mm_set_ss(u.depthFromW.depthOffset));
  return _mm_movelh_ps(xy, z);
}
// The same for a position in a register, spread into the lanes by integer
// shuffles, which copy as they spread, onto the aligned matrix's columns.
template <class State>
inline __m128 urpProjectLanes(const State& u, __m128 obj, __m128& w) {
  const __m128i o = _mm_castps_si128(obj);
  return urpWindowLanes(u, urpTransformLanes<true>(u.compositeMatrix, urpSpread<0>(o), urpSpread<1>(o), urpSpread<2>(o)), w);
}
// The same for a record's position.
inline __m128 urpProjectRecord(const UrpState& u, const float (&o)[4], __m128& w) {
  return urpWindowLanes(u, urpTransformObj(u.compositeMatrix, o), w);
}
// The closed window test of x, y and w' at once: signed compares of the bit
// patterns against the bounds as the state keeps them in lanes (w' shuffled
// in front, so that the shuffle may take w's register).
template <class State>
inline bool urpInsideLanes(const State& u, __m128 xyz, __m128 w) {
  const UrpBoundLanes& b = u.boundLanes;
  const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b.lo));
  const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b.hi));
  const __m128i p = _mm_castps_si128(_mm_shuffle_ps(w, xyz, _MM_SHUFFLE(1, 0, 0, 0)));  // w', w', x, y
  return _mm_movemask_ps(_mm_castsi128_ps(_mm_or_si128(_mm_cmpgt_epi32(lo, p), _mm_cmpgt_epi32(p, hi)))) == 0;
}

// Lanes 0 to 2 moved to lanes 1 to 3, lane 0 exactly +0.0.
inline __m128 urpUpOneLane(__m128 v) { return _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(v), 4)); }

// The colour (A, R, G, B) of one directional light L and the infinite viewer,
// the normal as given, clamped to the board's scale, from the pipe's base
// (diffuseAlpha, baseColor) and the light's premulDiffuse in lanes 0 to 2;
// lit is false when the light is behind the surface, and the colour is then
// base, clamped as every lit colour is. Every lane takes the scalar sums' operations in their
// order; alpha is clamped with the colour.
// (Spotted false: the spot factor is 1, which changes no product, none being
// a signalling NaN, and is left off the way to the colour.)
template <bool Nearest, bool Spotted, class Light>
[[gnu::always_inline]] inline __m128 urpLitColourSpot(const UrpState& u, const Light& L, const float* n,
                                                      const UrpMaterial* m, __m128 base, __m128 premulDiffuse, float c) {
  const float spot = L.constantSpot;
  // R, G, B += premulDiffuse x c x spot (lane 3 is shifted out)
  __m128 diffuse = _mm_mul_ps(premulDiffuse, _mm_set1_ps(c));
  if (Spotted) diffuse = _mm_mul_ps(diffuse, _mm_set1_ps(spot));
  __m128 colour = _mm_add_ps(base, urpUpOneLane(diffuse));
  const float x = n[0] * L.halfVector[0] + n[1] * L.halfVector[1] + n[2] * L.halfVector[2];
  if (std::bit_cast<int32_t>(x) > std::bit_cast<int32_t>(u.lightPipe.specularEpsilon)) {
    float power = urpftsSpecularPower<Nearest>(m, x);
    if (Spotted) power *= spot;
    colour = _mm_add_ps(colour, urpUpOneLane(_mm_mul_ps(_mm_loadu_ps(L.premulSpecular), _mm_set1_ps(power))));
  }
  return urpftsClampLitColor(colour);
}
template <bool Nearest = false, class Light>
[[gnu::always_inline]] inline __m128 urpLitColourFrom(const UrpState& u, const Light& L, const float* n, const UrpMaterial* m,
                               __m128 base, __m128 premulDiffuse, bool& lit) {
  const float c = n[0] * L.lightingPosition[0] + n[1] * L.lightingPosition[1] + n[2] * L.lightingPosition[2];
  lit = std::bit_cast<int32_t>(c) > 0;
  if (!lit) return urpftsClampLitColor(base);
  // (on the bits, as only 1.0 compares equal to 1.0: one compare with the word in memory)
  bool spotted;
  asm("cmpl $0x3f800000, %1" : "=@ccne"(spotted) : "m"(L.constantSpot));
  if (spotted) [[unlikely]]
    return urpLitColourSpot<Nearest, true>(u, L, n, m, base, premulDiffuse, c);
  return urpLitColourSpot<Nearest, false>(u, L, n, m, base, premulDiffuse, c);
}
// The same with the base and premulDiffuse the pipe holds.
[[gnu::always_inline]] inline __m128 urpLitColour(const UrpState& u, const float* n, const UrpMaterial* m, bool& lit) {
  static_assert(offsetof(UrpLightPipe, baseColor) == offsetof(UrpLightPipe, diffuseAlpha) + 4);
  const UrpLightPipe& p = u.lightPipe;
  const UrpLight& L = *reinterpret_cast<const UrpLight*>(reinterpret_cast<const char*>(u.lights) + p.firstLightOffset);
  return urpLitColourFrom(u, L, n, m, _mm_loadu_ps(&p.diffuseAlpha), _mm_loadu_ps(L.premulDiffuse), lit);
}

// The normal the one-light fast path lights from: n as given, or with
// GL_NORMALIZE's step (normalize) scaled to unit length into unit as the
// fused routines scale it.
[[gnu::always_inline]] inline const float* urpLitNormal(const GlContext* gc, const float* n, float* unit, bool normalize) {
  if (!normalize) [[likely]] return n;
  const float r = urpFastInvSqrt(glmath::dot3(n, n));
  unit[0] = n[0] * r, unit[1] = n[1] * r, unit[2] = n[2] * r;
  return unit;
}

// ---- The one-light fast path inside a caller's loop -----------------------------------------
void urpftsMungeMaterialColorsOptimized(GlContext* gc);
// A material changed since the last lit vertex: the pipe's colours from it
// first, as every per-vertex lighting step takes them (a test on the
// straight path, the work out of it).
[[gnu::noinline]] inline void urpMungeMaterialNow(GlContext* gc) {
  gc->urp.flags.pf &= ~URP_PF_MATERIAL_CHANGED;
  urpftsMungeMaterialColorsOptimized(gc);
}
inline void urpRefreshMaterial(GlContext* gc) {
  if (gc->urp.flags.pf & URP_PF_MATERIAL_CHANGED) [[unlikely]] urpMungeMaterialNow(gc);
}
// (the runs that take it into a caller's loop: urplitrun.h)

// ---- Light pipe ----------------------------------------------------------------------------
void urpftsMoveEyeAndLightsIntoModelSpace(GlContext* gc);
void urpftsSetupLightPipeSupervisor(GlContext* gc);
bool urpftsLightChainHolds(const GlContext* gc);
void urpftsRefreshLightPipe(GlContext* gc);
void urpftsOptimizeLightPipe(GlContext* gc);
// The fused routine installed leaves the specular term out (the specular was
// black, or no light has one, when the pipe was built).
bool urpftsLightPipeSkipsSpecular(const GlContext* gc);
int urpftsGetConstantSpot(GlContext* gc, uint32_t light);
void urpftsSetupLightPipeSupervisorChangeMaterialColors(GlContext* gc);
void urpftsReorganizeLightPipe(GlContext* gc);
void urpftsPrepareLightsOnce(GlContext* gc);
void urpftsPrepareLightsOnceOptimized(GlContext* gc);
void urpftsPrepareLightsOnceNoLight(GlContext* gc);
float urpfntsCalculateNormalDotMidLightEye(float x);

#define URP_FIRST_STAGES(X)                                                                            \
  X(MovePntEyeSpaceNormalizeInitColorLclEye) X(MovePntEyeSpaceInitColorLclEye)                          \
  X(MovePntModelSpaceNormalizeInitColorLclEye) X(MovePntModelSpaceScaleInitColorLclEye)                 \
  X(MovePntModelSpaceInitColorLclEye) X(MovePntEyeSpaceNormalizeInitColorInfEye)                        \
  X(MovePntEyeSpaceInitColorInfEye) X(MovePntModelSpaceNormalizeInitColorInfEye)                        \
  X(MovePntModelSpaceScaleInitColorInfEye) X(MovePntModelSpaceInitColorInfEye)                          \
  X(MovePntProjEyeSpaceNormalizeInitColorLclEye) X(MovePntProjEyeSpaceInitColorLclEye)                  \
  X(MovePntProjEyeSpaceNormalizeInitColorInfEye) X(MovePntProjEyeSpaceInitColorInfEye)
#define URP_LIGHT_STAGE_NAMES(X)                                                                       \
  X(CalcVertexLightDirectNAttenLclEyeOGLSpec) X(CalcVertexLightDirectNAttenInfEyeOGLSpec)               \
  X(CalcVertexLightNDirectNAttenSpotLclEyeOGLSpec) X(CalcVertexLightNDirectNAttenSpotInfEyeOGLSpec)     \
  X(CalcVertexLightNDirectNAttenNSpotLclEyeOGLSpec) X(CalcVertexLightNDirectNAttenNSpotInfEyeOGLSpec)   \
  X(CalcVertexLightAmbNDirectAttenSpotOGLSpec) X(CalcVertexLightDiffSpecNDirectAttenSpotLclEyeOGLSpec)  \
  X(CalcVertexLightDiffSpecNDirectAttenSpotInfEyeOGLSpec)                                               \
  X(CalcVertexLightAmbDiffSpecNDirectAttenSpotLclEyeOGLSpec)                                            \
  X(CalcVertexLightAmbDiffSpecNDirectAttenSpotInfEyeOGLSpec) X(CalcVertexLightAmbNDirectAttenNSpotOGLSpec) \
  X(CalcVertexLightDiffSpecNDirectAttenNSpotLclEyeOGLSpec)                                              \
  X(CalcVertexLightDiffSpecNDirectAttenNSpotInfEyeOGLSpec)                                              \
  X(CalcVertexLightAmbDiffSpecNDirectAttenNSpotLclEyeOGLSpec)                                           \
  X(CalcVertexLightAmbDiffSpecNDirectAttenNSpotInfEyeOGLSpec)                                           \
  X(ProcessVertexColorDiff) X(ProcessVertexColorDiffSpec) X(ProcessVertexColorAmbDiff)                  \
  X(ProcessVertexColorAmbDiffSpec)
#define URP_DECLARE_STAGE(Name) void urpfts##Name(GlContext* gc);
URP_FIRST_STAGES(URP_DECLARE_STAGE)
URP_LIGHT_STAGE_NAMES(URP_DECLARE_STAGE)
#undef URP_DECLARE_STAGE

// ---- Fused routines (each urpfts routine has an urpfnts twin on QLgc) -------------------
#define URP_FUSED_ROUTINES(X)                                                                          \
  X(LightOneNoDiff) X(LightOneDirectNoSpec) X(LightOneDirectNoSpecNorm) X(LightOnePointNoSpec)          \
  X(LightOneDirectInfEye) X(LightOneDirectInfEyeNorm) X(LightOnePointInfEye) X(LightOneDirectLclEye)    \
  X(LightOnePointLclEye) X(LightManyDirectNoSpec) X(LightManyDirectNoSpecNorm) X(LightManyPointNoSpec)  \
  X(LightManyDirectInfEye) X(LightManyDirectInfEyeNorm) X(LightManyPointInfEye)                         \
  X(LightManyDirectLclEye) X(LightManyPointLclEye) X(LightOnePointAttenInfEye)
#define URP_UNROLLED_ROUTINES(X) X(Two, 2) X(Three, 3) X(Four, 4) X(Five, 5) X(Six, 6) X(Seven, 7) X(Eight, 8)
#define URP_DECLARE_FUSED(Name) void urpfts##Name(GlContext* gc); void urpfnts##Name(GlContext* gc);
URP_FUSED_ROUTINES(URP_DECLARE_FUSED)
#undef URP_DECLARE_FUSED
#define URP_DECLARE_UNROLLED(Word, N) void urpfntsLight##Word##DirectInfEye(GlContext* gc);
URP_UNROLLED_ROUTINES(URP_DECLARE_UNROLLED)
#undef URP_DECLARE_UNROLLED
extern const UrpGcFn lightNoSpecFuncts[4], lightNoSpecFunctsNTS[4];
extern const UrpGcFn lightFunctions[8], lightFunctionsNTS[8];
extern const UrpGcFn unrolledDirectInfEyeNTS[9];  // by light count 2..8

// ---- Fast paths of the static context --------------------------------------------------
void urpfntsPersp3FastLineStrips(GlContext* gc, const float* v);
// The one-light fast path (one directional light, the infinite viewer; the
// specular term, or a black one left out; GL_NORMALIZE's step
// and flat shading's register as validation recorded them in u.lit): under
// either projection, with the window test or trivially inside, on the static
// context (urpfnts) or any other (urpfts).
void urpfntsPersp3FastSimpleLight(GlContext* gc, const float* v);
void urpfntsPersp3FastSimpleLightTrivialInSmooth(GlContext* gc, const float* v);
void urpfntsOrtho3FastSimpleLight(GlContext* gc, const float* v);
void urpftsPersp3FastSimpleLight(GlContext* gc, const float* v);
void urpftsOrtho3FastSimpleLight(GlContext* gc, const float* v);
// The same for one positional light (attenuated or not, no cut-off), the infinite viewer.
void urpfntsPersp3FastPointLight(GlContext* gc, const float* v);
void urpfntsPersp3FastPointLightTrivialInSmooth(GlContext* gc, const float* v);
void urpfntsOrtho3FastPointLight(GlContext* gc, const float* v);
void urpftsPersp3FastPointLight(GlContext* gc, const float* v);
void urpftsOrtho3FastPointLight(GlContext* gc, const float* v);
void urpfntsPersp3BlazingFastSimpleLightTrivialInSmooth(GlContext* gc, const uint32_t* run);
void urpfntsPersp3BlazingFastSimpleTextureTrivialInSmooth(GlContext* gc, const uint32_t* run);
void urpfntsPersp3BlazingLineStripsTrivialIn(GlContext* gc, const uint32_t* run);
void urpfntsPersp3BlazingLineStrips(GlContext* gc, const uint32_t* run);
// The fast-path replacements of the core-pipe optimizer, after its own rules.
void urpftsOptimizeFastPaths(GlContext* gc);
// No one-light choice for the runs (u.lit): where validation installs none of its stages.
void urpftsClearFastPaths(GlContext* gc);
