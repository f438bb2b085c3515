// Lighting: the light, material, light-model and colour-material entries, the
// light pipe with its stages and fused routines, and the static context's fast
// paths for lit and line-strip geometry.
#pragma once
#include <emmintrin.h>
#include <array>
#include <bit>
#include <cmath>
#include "oglnt/glcontext.h"
#include "oglnt/glmath.h"

// ---- State entries -------------------------------------------------------------------
void __QL_LightfvTS(GlContext* gc, GLenum light, GLenum name, const GLfloat* values);
void __QL_LightivTS(GlContext* gc, GLenum light, GLenum name, const GLint* values);
void __QL_LightfTS(GlContext* gc, GLenum light, GLenum name, GLfloat value);
void __QL_LightModelfvTS(GlContext* gc, GLenum name, const GLfloat* values);
void __QL_LightModelfTS(GlContext* gc, GLenum name, GLfloat value);
void __QL_MaterialfvTS(GlContext* gc, GLenum face, GLenum name, const GLfloat* values);
void __QL_MaterialivTS(GlContext* gc, GLenum face, GLenum name, const GLint* values);
void __QL_ColorMaterialTS(GlContext* gc, GLenum face, GLenum mode);
void urpftsColorMaterial(GlContext* gc);
void urpftsSetupColorMaterialFlags(GlContext* gc);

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

// ---- Small routines of the lighting stages -------------------------------------------------
void urpftsInitLight(GlContext* gc, int light);
void urpftsInitLights(GlContext* gc);  // all eight, the tables and the index-mode flag
float urpftsCalculateSpecularEpsilon(float shininess);
void urpftsMakeInverseSqrtLookupTable(GlContext* gc);
void urpftsBuildFastSqrtTable(GlContext* gc);
float urpftsFastPower(float x, float exponent);
// 1 / sqrt(x) from the table estimate and one Newton step; 0 for x = 0.
float urpftsFastInvSqrt(const GlContext* gc, float x);
// The specular power of x > 0 for a material (table lookup with interpolation),
// and the lit colour on the board's scale (every component into 0..256, NaN to
// 0): inline, as every lit vertex takes both. The inline part covers x in
// 0..1 with both table entries known; the rest (N.H above 1, negative, infinite
// or NaN, and entries not yet computed) goes to urpftsSpecularPowerSlow, which
// fills the entries the lookup touches.
float urpftsSpecularPowerSlow(const UrpMaterial* m, float x);
// i x (1 / 255) in double for i = 0..255: the interpolation's interval starts,
// read from memory rather than computed from i on the way to the result.
inline constexpr std::array<double, 256> urpftsSpecularSteps = [] {
  std::array<double, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = i * (1.0 / 255.0);
  return t;
}();
inline float urpftsSpecularPower(const UrpMaterial* m, float x) {
  if (std::bit_cast<uint32_t>(x) > 0x3f800000u) [[unlikely]]  // unsigned: above 1.0, or sign set
    return urpftsSpecularPowerSlow(m, x);
  // i = y - 0.5 rounded to an integer in the current rounding mode, y = x x 255
  // (0 < y <= 255). y - 0.5 is exact, so that to the nearest this is the integer
  // part of y unless y is an integer (a tie), which one conversion gives without
  // the subtraction on the way; a tie or another rounding mode goes to the slow
  // path, which rounds as written.
  const float y = x * 255.0f;
  const int32_t i = _mm_cvttss_si32(_mm_set_ss(y));
  if (static_cast<float>(i) == y || static_cast<uint32_t>(i) > 254u || (_mm_getcsr() & _MM_ROUND_MASK)) [[unlikely]]
    return urpftsSpecularPowerSlow(m, x);
  // Both entries in one load; a computed entry is a power, never negative, so a
  // sign bit marks one not yet computed (-1.0).
  const __m128 e01 = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(m->specularTable + i)));
  if (_mm_movemask_ps(e01)) [[unlikely]] return urpftsSpecularPowerSlow(m, x);
  const float e0 = _mm_cvtss_f32(e01), e1 = _mm_cvtss_f32(_mm_shuffle_ps(e01, e01, _MM_SHUFFLE(1, 1, 1, 1)));
  const double w = (x - urpftsSpecularSteps[i]) * 255.0;  // 0..1 across the interval; exactly 1 at its end
  return static_cast<float>(e0 + (e1 - e0) * w);
}

// maxps gives its second operand for NaN and for equal zeros, minps the same.
inline __m128 urpftsClampLitColor(__m128 argb) {
  return _mm_min_ps(_mm_max_ps(argb, _mm_setzero_ps()), _mm_load_ps(urp256x4));
}
inline void urpftsClampLitColor(float* argb) { _mm_storeu_ps(argb, urpftsClampLitColor(_mm_loadu_ps(argb))); }

// ---- Light pipe ----------------------------------------------------------------------------
void urpftsMoveEyeAndLightsIntoModelSpace(GlContext* gc);
void urpftsSetupLightPipeSupervisor(GlContext* gc);
void urpftsOptimizeLightPipe(GlContext* gc);
int urpftsGetConstantSpot(GlContext* gc, uint32_t light);
void urpftsSetupLightPipeSupervisorChangeMaterialColors(GlContext* gc);
void urpftsReorganizeLightPipe(GlContext* gc);
void urpftsPrepareLightsOnce(GlContext* gc);
void urpftsPrepareLightsOnceOptimized(GlContext* gc);
void urpftsPrepareLightsOnceNoLight(GlContext* gc);
void urpftsMungeMaterialColorsOptimized(GlContext* gc);
float urpfntsCalculateNormalDotMidLightEye(float x);

#define URP_FIRST_STAGES(X)                                                                            \
  X(MovePntEyeSpaceNormalizeInitColorLclEye) X(MovePntEyeSpaceInitColorLclEye)                          \
  X(MovePntModelSpaceNormalizeInitColorLclEye) X(MovePntModelSpaceScaleInitColorLclEye)                 \
  X(MovePntModelSpaceInitColorLclEye) X(MovePntEyeSpaceNormalizeInitColorInfEye)                        \
  X(MovePntEyeSpaceInitColorInfEye) X(MovePntModelSpaceNormalizeInitColorInfEye)                        \
  X(MovePntModelSpaceScaleInitColorInfEye) X(MovePntModelSpaceInitColorInfEye)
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
  X(LightManyDirectLclEye) X(LightManyPointLclEye)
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
void urpfntsPersp3FastSimpleLight(GlContext* gc, const float* v);
void urpfntsPersp3FastSimpleLightTrivialInSmooth(GlContext* gc, const float* v);
void urpfntsPersp3BlazingFastSimpleLightTrivialInSmooth(GlContext* gc, const uint32_t* run);
void urpfntsPersp3BlazingFastSimpleTextureTrivialInSmooth(GlContext* gc, const uint32_t* run);
void urpfntsPersp3BlazingLineStripsTrivialIn(GlContext* gc, const uint32_t* run);
void urpfntsPersp3BlazingLineStrips(GlContext* gc, const uint32_t* run);
// The fast-path replacements of the core-pipe optimizer, after its own rules.
void urpftsOptimizeFastPaths(GlContext* gc);
