// The lighting records of the pipeline's region: the eight lights, the light
// pipe with its per-vertex sums, and the tables the stages look up.
#pragma once
#include <cstdint>

struct GlContext;
typedef void (*UrpGcFn)(GlContext* gc);

// A material's specular table (entry i the power at i / 255, -1.0 until
// computed) and, beside it, each interval's interpolation between its two
// entries written as one line in double: the power at x in interval i is
// intercept[i] + slope[i] x, rounded to a float, the two values taken once
// when the entries are known. An interval not yet taken holds
// URP_NO_INTERVAL_HIGH in the high word of its intercept (a NaN, which a
// computed line never is).
constexpr uint32_t URP_NO_INTERVAL_HIGH = 0xFFF80000u;
struct alignas(16) UrpSpecularStore {
  float table[256];
  double intercept[255], slope[255];
  // Every entry and interval unknown again (a new shininess, a new context).
  void reset() {
    for (float& e : table) e = -1.0f;
    for (double& a : intercept) a = __builtin_bit_cast(double, uint64_t{URP_NO_INTERVAL_HIGH} << 32);
  }
};
// The store a material's specularTable points into (its first member).
inline const UrpSpecularStore& urpSpecularStoreOf(const float* table) {
  return *reinterpret_cast<const UrpSpecularStore*>(table);
}
inline UrpSpecularStore& urpSpecularStoreOf(float* table) { return *reinterpret_cast<UrpSpecularStore*>(table); }

constexpr uint32_t URP_LIGHT_END = 0xa1a5c077u;  // ends the chain of lit lights

// One GL light. Colours are GL values, alpha first. The enable word of each
// light is UrpState::lightEnable.
struct UrpLight {
  uint32_t nextLight;         // next light with a light stage, or URP_LIGHT_END
  float premulDiffuseAlpha;   // (the alpha product, which the colour-material hooks store with the colour's)
  float premulDiffuse[3];     // material diffuse x light diffuse (R, G, B)
  float premulSpecular[3];    // light specular x material specular
  alignas(16) float ambient[4], diffuse[4], specular[4];  // (aligned: the colour-material hooks' operands)
  float diffuseLuminance, specularLuminance;  // for colour-index lighting
  float eyePosition[4];       // in eye space as GL stores it (w kept)
  float eyePoint[3];          // a positional light's eye position divided by w
  float lightingPosition[3];  // lighting space: unit direction, or the light's point
  float lightingSpotDirection[3];
  float halfVector[3];        // directional light, infinite viewer
  float eyeSpotDirection[4];  // x, y, z in eye space; the fourth word is 0
  float spotExponent, spotCutoff, spotCosCutoff;
  float constantAttenuation, linearAttenuation, quadraticAttenuation;
  float constantSpot;         // spot factor of a directional light
};

// Per-vertex sums of the light stages, in light units, and the vertex in
// lighting space.
struct UrpLightAccum {
  float ambient[3], diffuse[3], specular[3];
  float normal[3], position[3];
};

constexpr int URP_LIGHT_STAGES = 12;

// The light pipe: the stage list built at validation and what its stages share.
struct UrpLightPipe {
  UrpGcFn stageProcs[URP_LIGHT_STAGES];
  float diffuseAlpha;
  float baseColor[3];        // emission + ambient x (model ambient + constantAmbient); index: ambientIndex
  float constantAmbient[3];  // ambient of the lights whose ambient term is the same at every vertex
  float ambientSum[4];       // model ambient + constantAmbient, A, R, G, B (the colour-material hooks' factor)
  uint32_t lightCursor;
  uint32_t firstLight;
  uint32_t firstLightOffset;  // of the first light's record in the lights: (firstLight & 7) x its size
  uint32_t combineSlot;
  UrpGcFn specularCombineProc;
  uint32_t fused;
  float viewerPosition[3];
  float normalSign;
  float specularEpsilon;
  float eyeVector[3];
  float distanceScale;  // eye units per lighting-space unit, for attenuation
  uint32_t stageCount;  // low half: stages to run; high half: 0 from slot 0, 2 from slot 2
  UrpLightAccum accum;
};
// What the chain of stages was chosen from beyond the lights, the lighting
// model and the material, whose changes mark the lighting changed: the first
// stage (which follows the modelview's scale), the colour hook, the current
// vertex's specular and the back faces' normal sign.
struct UrpLightChainMemo {
  UrpGcFn firstStage;
  UrpGcFn colorProc;
  uint32_t blackSpecular;  // bit 0 front, bit 1 back
  float normalSign;
  uint32_t made;
};

// The square-root tables of the lighting stages.
struct UrpSqrtTables {
  uint32_t inverseSqrt[128];
  uint32_t sqrtEven[128], sqrtOdd[128];
};
