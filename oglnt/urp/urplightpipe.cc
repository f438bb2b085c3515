// The light pipe: at validation the lights and the viewer are moved into the
// lighting space and a short list of stages is built for the enabled lights
// (first stage, one stage per light of the chain, colour combine); per vertex
// the supervisor runs the list. Where the lights allow it the optimizer
// replaces the list by one fused routine (urplightfused.cc).
#include <bit>
#include <cmath>
#include <cstring>
#include "urplight.h"

namespace {
using glmath::dot3;
inline bool black(const float argb[4]) { return argb[1] == 0.0f && argb[2] == 0.0f && argb[3] == 0.0f; }

// Exact normalisation; a zero vector stays zero.
void normalise(float v[3]) {
  const float len = std::sqrt(dot3(v, v));
  if (!(len > 0.0f)) return;
  for (int i = 0; i < 3; ++i) v[i] /= len;
}
// The transpose of the modelview's upper 3x3 applied to d.
void transposeApply(const float* m, const float* d, float out[3]) {
  for (int j = 0; j < 3; ++j) out[j] = m[4 * j] * d[0] + m[4 * j + 1] * d[1] + m[4 * j + 2] * d[2];
}

inline UrpMaterial* activeMaterial(UrpState& u) { return u.currentVertex->material; }
inline bool directional(const UrpLight& L) { return L.eyePosition[3] == 0.0f; }

void halfVectorOf(UrpLightPipe& p, UrpLight& L) {
  const float* e = p.eyeVector;
  float h[3] = {L.lightingPosition[0] + e[0], L.lightingPosition[1] + e[1], L.lightingPosition[2] + e[2]};
  const float hh = dot3(h, h);
  if (hh >= 0.001f) {
    const float len = std::sqrt(hh);
    for (int i = 0; i < 3; ++i) L.halfVector[i] = h[i] / len;
    return;
  }
  // The light lies opposite the viewer: a short vector perpendicular to the
  // viewer keeps the highlight practically 0.
  const float a[3] = {0, 0, 1}, b[3] = {1, 0, 0};
  const float* axis = (e[0] > e[1] && e[0] > e[2]) ? a : b;
  float c[3] = {e[1] * axis[2] - e[2] * axis[1], e[2] * axis[0] - e[0] * axis[2], e[0] * axis[1] - e[1] * axis[0]};
  const float len = std::sqrt(dot3(c, c));
  for (int i = 0; i < 3; ++i) L.halfVector[i] = len > 0.0f ? c[i] * 0.001f / len : 0.0f;
}

// The eye point of a vertex whose eye w is 0: the point at infinity along its
// (x, y, z), the limit of (x, y, z) / w as w falls to +0. It stands at a
// distance far beyond any light (the square of each coordinate, and their
// sum, stay finite), so directions to it are those of the limit and any
// distance term of the attenuation takes the light to 0. A zero (x, y, z)
// names no point; the eye's origin stands for it.
void eyePointAtInfinity(const float e[3], float out[3]) {
  constexpr float kFar = 1e18f;
  const float len = std::sqrt(dot3(e, e));
  const bool direction = len > 0.0f && std::isfinite(len);
  for (int i = 0; i < 3; ++i) out[i] = direction ? e[i] / len * kFar : 0.0f;
}

// ---- Stage templates ---------------------------------------------------------------------
enum Norm { NORM_NONE, NORM_FAST, NORM_SCALE };

// Eye: lighting in eye space, else in model space; N: how the normal comes
// to unit length; Local: the viewer at the eye's origin; Projective: the eye
// position divided by its w, for a modelview whose last row is not 0 0 0 1.
template <bool Eye, int N, bool Local, bool Projective = false>
void firstStage(GlContext* gc) {
  UrpState& u = gc->urp;
  UrpLightPipe& p = u.lightPipe;
  if (u.flags.pf & URP_PF_MATERIAL_CHANGED) {
    u.flags.pf &= ~URP_PF_MATERIAL_CHANGED;
    urpftsPrepareLightsOnce(gc);
  }
  const UrpVertex* v = u.currentVertex;
  UrpLightAccum& a = p.accum;
  const float* n = v->normal;
  const float* o = v->obj;
  if (Eye) {
    const float* inv = u.modelviewInverse;
    const float* m = u.modelview;
    for (int j = 0; j < 3; ++j) a.normal[j] = inv[4 * j] * n[0] + inv[4 * j + 1] * n[1] + inv[4 * j + 2] * n[2];
    if (Projective) {
      float e[4];
      for (int i = 0; i < 4; ++i) e[i] = m[i] * o[0] + m[4 + i] * o[1] + m[8 + i] * o[2] + m[12 + i] * o[3];
      if (e[3] != 0.0f) {
        for (int i = 0; i < 3; ++i) a.position[i] = e[i] / e[3];
      } else {
        eyePointAtInfinity(e, a.position);
      }
    } else {
      for (int i = 0; i < 3; ++i) a.position[i] = m[i] * o[0] + m[4 + i] * o[1] + m[8 + i] * o[2] + m[12 + i];
    }
  } else {
    std::memcpy(a.normal, n, sizeof a.normal);
    std::memcpy(a.position, o, sizeof a.position);
  }
  float f = v->material->normalSign;
  if (N == NORM_FAST) f *= urpftsFastInvSqrt(gc, dot3(a.normal, a.normal));
  if (N == NORM_SCALE) f /= u.modelScale;
  for (float& c : a.normal) c *= f;
  if (Local) {
    float e[3] = {p.viewerPosition[0] - a.position[0], p.viewerPosition[1] - a.position[1],
                  p.viewerPosition[2] - a.position[2]};
    const float r = urpftsFastInvSqrt(gc, dot3(e, e));
    for (int i = 0; i < 3; ++i) p.eyeVector[i] = e[i] * r;
  }
  std::memset(a.ambient, 0, sizeof a.ambient);
  std::memset(a.diffuse, 0, sizeof a.diffuse);
  std::memset(a.specular, 0, sizeof a.specular);
  p.lightCursor = p.firstLight;
}

// x, held at the largest float of its sign in the careful form.
template <bool Careful>
inline float heldIf(float x) {
  return Careful ? urpFiniteOf(x) : x;
}

// One light of the chain. Positional: Atten and Spot per vertex; Amb adds the
// light's ambient term per vertex; DiffSpec adds diffuse and specular terms;
// Stored takes the directional light's half vector of the infinite viewer.
// Careful holds what may pass the float range (an attenuation of 1 / 0, each
// term) at the largest float, so that what it scales saturates and opposite
// overflowing terms cancel. Otherwise nothing is held: a value past the range
// makes its term, and so its sum, inf or NaN, and the combine then lights the
// vertex again in the careful form; where every sum is finite no held value
// was past the range, and the two forms agree.
template <bool Direct, bool Atten, bool Spot, bool Amb, bool DiffSpec, bool Stored, bool Careful>
void lightStage(GlContext* gc) {
  UrpState& u = gc->urp;
  UrpLightPipe& p = u.lightPipe;
  UrpLightAccum& a = p.accum;
  const UrpLight& L = u.lights[p.lightCursor & 7];
  p.lightCursor = L.nextLight;
  const float* n = a.normal;
  float dir[3], c, cosine, f = 1.0f;
  if (Direct) {
    std::memcpy(dir, L.lightingPosition, sizeof dir);
    c = cosine = dot3(n, dir);
    f = L.constantSpot;
  } else {
    float v[3] = {L.lightingPosition[0] - a.position[0], L.lightingPosition[1] - a.position[1],
                  L.lightingPosition[2] - a.position[2]};
    const float d = std::sqrt(dot3(v, v));
    if (!(d > 0.0f)) {
      // The light sits on the vertex: no direction, only its ambient term.
      if (Amb) {
        const float k = Atten ? heldIf<Careful>(1.0f / L.constantAttenuation) : 1.0f;
        for (int i = 0; i < 3; ++i) a.ambient[i] += L.ambient[1 + i] * k;
      }
      return;
    }
    for (int i = 0; i < 3; ++i) dir[i] = v[i] / d;
    c = dot3(n, v);
    cosine = c / d;
    if (Atten) {
      const float ds = d * p.distanceScale;
      // (1 / 0 held at the largest float: what it scales saturates)
      f = heldIf<Careful>(1.0f / (L.constantAttenuation + L.linearAttenuation * ds + L.quadraticAttenuation * ds * ds));
    }
    if (Spot) {
      const float s = -dot3(dir, L.lightingSpotDirection);
      if (!(s > L.spotCosCutoff)) return;
      f *= urpftsFastPower(s, L.spotExponent);
    }
  }
  if (Amb)
    for (int i = 0; i < 3; ++i) a.ambient[i] += L.ambient[1 + i] * f;
  if (!DiffSpec || !(c > 0.0f)) return;
  const bool index = u.flags.pf & URP_PF_INDEX_MODE;
  const float kd = heldIf<Careful>(cosine * f);
  if (index) a.diffuse[0] += L.diffuseLuminance * kd;
  else
    for (int i = 0; i < 3; ++i) a.diffuse[i] += L.diffuse[1 + i] * kd;
  const UrpMaterial* m = activeMaterial(u);
  float x;
  if (Direct && Stored) {
    x = m->shininess == 0.0f ? 1.0f : dot3(n, L.halfVector);
    if (!(x > p.specularEpsilon)) return;
  } else {
    float h[3] = {p.eyeVector[0] + dir[0], p.eyeVector[1] + dir[1], p.eyeVector[2] + dir[2]};
    const float hl = std::sqrt(dot3(h, h));
    x = m->shininess == 0.0f ? 1.0f : dot3(n, h);
    if (!(x > 0.0f) || !(x > p.specularEpsilon * hl)) return;
    x /= hl;
  }
  const float ks = heldIf<Careful>(urpftsSpecularPower(m, x) * f);
  if (index) {
    a.specular[0] += heldIf<Careful>(L.specularLuminance * ks);
    return;
  }
  // (each light's term held before the sum: two past the range with
  // opposite signs, which specular colours may have, then cancel to a
  // finite sum instead of inf - inf)
  for (int i = 0; i < 3; ++i) a.specular[i] += heldIf<Careful>(L.specular[1 + i] * ks);
  p.stageProcs[p.combineSlot] = p.specularCombineProc;
}

void indexCombine(GlContext* gc) {
  UrpState& u = gc->urp;
  UrpLightAccum& a = u.lightPipe.accum;
  const UrpMaterial* m = activeMaterial(u);
  const float s = a.specular[0] < 1.0f ? a.specular[0] : 1.0f;
  a.specular[0] = s;
  const float am = m->ambientIndex, dm = m->diffuseIndex, sm = m->specularIndex;
  float c = am + (dm - am) * (1.0f - s) * a.diffuse[0] + (sm - am) * s;
  if (c >= sm) c = sm;
  if (c != c) c = am;
  // Lit and unlit indexes reach the board on one scale: GL's own index.
  u.currentVertex->color[1] = c;
}

void relightCarefully(GlContext* gc);

template <bool Amb, bool Specular, bool Careful>
void combineSums(GlContext* gc) {
  UrpState& u = gc->urp;
  UrpLightPipe& p = u.lightPipe;
  if (Amb && Specular && (u.flags.pf & URP_PF_INDEX_MODE)) return indexCombine(gc);
  const UrpLightAccum& a = p.accum;
  const UrpMaterial* m = activeMaterial(u);
  float* out = u.currentVertex->color;
  out[0] = m->diffuse[0];
  for (int i = 0; i < 3; ++i) {
    // (the sums over the lights may have overflowed: finite again, so that a
    // black material colour takes them to 0)
    float c = heldIf<Careful>(a.diffuse[i]) * m->diffuse[1 + i] + p.baseColor[i];
    if (Amb) c += heldIf<Careful>(a.ambient[i]) * m->ambient[1 + i];
    if (Specular) c += heldIf<Careful>(a.specular[i]) * m->specular[1 + i];
    out[1 + i] = c;
  }
  urpftsClampLitColor(out);
  if (Specular) p.stageProcs[p.combineSlot] = Amb ? urpftsProcessVertexColorAmbDiff : urpftsProcessVertexColorDiff;
}

// The colour of the sums over the lights. A term or a sum past the float
// range (rare) makes the sum of the sums inf or NaN: the lights are then
// summed again in the careful form, and the sums held.
template <bool Amb, bool Specular>
void combine(GlContext* gc) {
  const UrpLightAccum& a = gc->urp.lightPipe.accum;
  float all = a.diffuse[0] + a.diffuse[1] + a.diffuse[2];
  if (Amb) all += a.ambient[0] + a.ambient[1] + a.ambient[2];
  if (Specular) all += a.specular[0] + a.specular[1] + a.specular[2];
  if (std::isfinite(all)) [[likely]] return combineSums<Amb, Specular, false>(gc);
  relightCarefully(gc);
  combineSums<Amb, Specular, true>(gc);
}

template <int N>
inline void runSlots(GlContext* gc, const UrpGcFn* slots) {
  if constexpr (N > 0) {
    runSlots<N - 1>(gc, slots);
    slots[N - 1](gc);
  }
}
template <int... N>
inline void runCount(GlContext* gc, const UrpGcFn* slots, uint32_t n, std::integer_sequence<int, N...>) {
  (void)((n == N + 1 ? (runSlots<N + 1>(gc, slots), true) : false) || ...);
}
}  // namespace

// The specular power of any x for a material: pow above 1, else the table
// interpolation, computing each entry the lookup touches on first use.
float urpftsSpecularPowerSlow(const UrpMaterial* m, float x) {
  if (!std::isfinite(x)) return 0.0f;  // NaN or infinite N.H: no highlight
  // (N.H above 1, of a normal the modelview lengthened, can take the power
  // past the float range)
  if (x > 1.0f) return urpFiniteOf(std::pow(x, m->shininess));
  const float inv255 = __glK255;
  int32_t i = _mm_cvtss_si32(_mm_set_ss(x * 255.0f - 0.5f));
  // a value beyond the integers gives the lowest one, which lands in interval 0.
  i = i < 0 ? 0 : i > 254 ? 254 : i;
  float* table = m->specularTable;
  float e0 = table[i];
  if (e0 == -1.0f) e0 = table[i] = std::pow(static_cast<float>(i) * inv255, m->shininess);
  float e1 = table[i + 1];
  if (e1 == -1.0f) e1 = table[i + 1] = std::pow(static_cast<float>(i + 1) * inv255, m->shininess);
  // The interval's line (slope 255 (e1 - e0), exact in double), kept for
  // the inline path when taken in the rounding mode to the nearest, which
  // that path runs in.
  const double slope = 255.0 * (e1 - e0), intercept = e0 - slope * (i * (1.0 / 255.0));
  if (!(_mm_getcsr() & _MM_ROUND_MASK)) {
    UrpSpecularStore& s = urpSpecularStoreOf(table);
    s.intercept[i] = intercept, s.slope[i] = slope;
  }
  return urpSpecularLine(intercept, slope, x);
}

// ---- Named stages ----------------------------------------------------------------------------
#define URP_FIRST(Name, Eye, N, Local) \
  void urpfts##Name(GlContext* gc) { firstStage<Eye, N, Local>(gc); }
#define URP_FIRST_PROJECTIVE(Name, N, Local) \
  void urpfts##Name(GlContext* gc) { firstStage<true, N, Local, true>(gc); }
URP_FIRST(MovePntEyeSpaceNormalizeInitColorLclEye, true, NORM_FAST, true)
URP_FIRST(MovePntEyeSpaceInitColorLclEye, true, NORM_NONE, true)
URP_FIRST(MovePntModelSpaceNormalizeInitColorLclEye, false, NORM_FAST, true)
URP_FIRST(MovePntModelSpaceScaleInitColorLclEye, false, NORM_SCALE, true)
URP_FIRST(MovePntModelSpaceInitColorLclEye, false, NORM_NONE, true)
URP_FIRST(MovePntEyeSpaceNormalizeInitColorInfEye, true, NORM_FAST, false)
URP_FIRST(MovePntEyeSpaceInitColorInfEye, true, NORM_NONE, false)
URP_FIRST(MovePntModelSpaceNormalizeInitColorInfEye, false, NORM_FAST, false)
URP_FIRST(MovePntModelSpaceScaleInitColorInfEye, false, NORM_SCALE, false)
URP_FIRST(MovePntModelSpaceInitColorInfEye, false, NORM_NONE, false)
URP_FIRST_PROJECTIVE(MovePntProjEyeSpaceNormalizeInitColorLclEye, NORM_FAST, true)
URP_FIRST_PROJECTIVE(MovePntProjEyeSpaceInitColorLclEye, NORM_NONE, true)
URP_FIRST_PROJECTIVE(MovePntProjEyeSpaceNormalizeInitColorInfEye, NORM_FAST, false)
URP_FIRST_PROJECTIVE(MovePntProjEyeSpaceInitColorInfEye, NORM_NONE, false)
#undef URP_FIRST_PROJECTIVE
#undef URP_FIRST

// Direct, Atten, Spot, Amb, DiffSpec, Stored. The local- and infinite-viewer
// forms of a positional light are the same arithmetic: both read eyeVector.
#define URP_STAGES(X) \
  X(CalcVertexLightDirectNAttenLclEyeOGLSpec, true, false, false, false, true, false) \
  X(CalcVertexLightDirectNAttenInfEyeOGLSpec, true, false, false, false, true, true) \
  X(CalcVertexLightNDirectNAttenSpotLclEyeOGLSpec, false, false, true, true, true, false) \
  X(CalcVertexLightNDirectNAttenSpotInfEyeOGLSpec, false, false, true, true, true, true) \
  X(CalcVertexLightNDirectNAttenNSpotLclEyeOGLSpec, false, false, false, false, true, false) \
  X(CalcVertexLightNDirectNAttenNSpotInfEyeOGLSpec, false, false, false, false, true, true) \
  X(CalcVertexLightAmbNDirectAttenSpotOGLSpec, false, true, true, true, false, false) \
  X(CalcVertexLightDiffSpecNDirectAttenSpotLclEyeOGLSpec, false, true, true, false, true, false) \
  X(CalcVertexLightDiffSpecNDirectAttenSpotInfEyeOGLSpec, false, true, true, false, true, true) \
  X(CalcVertexLightAmbDiffSpecNDirectAttenSpotLclEyeOGLSpec, false, true, true, true, true, false) \
  X(CalcVertexLightAmbDiffSpecNDirectAttenSpotInfEyeOGLSpec, false, true, true, true, true, true) \
  X(CalcVertexLightAmbNDirectAttenNSpotOGLSpec, false, true, false, true, false, false) \
  X(CalcVertexLightDiffSpecNDirectAttenNSpotLclEyeOGLSpec, false, true, false, false, true, false) \
  X(CalcVertexLightDiffSpecNDirectAttenNSpotInfEyeOGLSpec, false, true, false, false, true, true) \
  X(CalcVertexLightAmbDiffSpecNDirectAttenNSpotLclEyeOGLSpec, false, true, false, true, true, false) \
  X(CalcVertexLightAmbDiffSpecNDirectAttenNSpotInfEyeOGLSpec, false, true, false, true, true, true)
#define URP_STAGE(Name, D, A, S, Amb, DS, St) \
  void urpfts##Name(GlContext* gc) { lightStage<D, A, S, Amb, DS, St, false>(gc); }
URP_STAGES(URP_STAGE)
#undef URP_STAGE

namespace {
// Each light stage and its careful form.
struct CarefulStage {
  UrpGcFn stage, careful;
};
#define URP_CAREFUL(Name, D, A, S, Amb, DS, St) {urpfts##Name, lightStage<D, A, S, Amb, DS, St, true>},
const CarefulStage carefulStages[] = {URP_STAGES(URP_CAREFUL)};
#undef URP_CAREFUL
#undef URP_STAGES

// The vertex's lights summed again from 0, each stage in its careful form.
void relightCarefully(GlContext* gc) {
  UrpLightPipe& p = gc->urp.lightPipe;
  UrpLightAccum& a = p.accum;
  std::memset(a.ambient, 0, sizeof a.ambient);
  std::memset(a.diffuse, 0, sizeof a.diffuse);
  std::memset(a.specular, 0, sizeof a.specular);
  p.lightCursor = p.firstLight;
  for (uint32_t slot = 3; slot < p.combineSlot; ++slot)
    for (const CarefulStage& s : carefulStages)
      if (p.stageProcs[slot] == s.stage) s.careful(gc);
}
}  // namespace

void urpftsProcessVertexColorDiff(GlContext* gc) { combine<false, false>(gc); }
void urpftsProcessVertexColorDiffSpec(GlContext* gc) { combine<false, true>(gc); }
void urpftsProcessVertexColorAmbDiff(GlContext* gc) { combine<true, false>(gc); }
void urpftsProcessVertexColorAmbDiffSpec(GlContext* gc) { combine<true, true>(gc); }

// ---- Prepare stages ----------------------------------------------------------------------------
namespace {
void baseColorOf(UrpState& u, const UrpMaterial* m) {
  UrpLightPipe& p = u.lightPipe;
  for (int i = 0; i < 3; ++i)
    p.baseColor[i] = (u.lightModelAmbient[1 + i] + p.constantAmbient[i]) * m->ambient[1 + i] + m->emission[1 + i];
}
}  // namespace

void urpftsPrepareLightsOnce(GlContext* gc) {
  UrpState& u = gc->urp;
  const UrpMaterial* m = activeMaterial(u);
  if (u.flags.pf & URP_PF_INDEX_MODE) u.lightPipe.baseColor[0] = m->ambientIndex;
  else baseColorOf(u, m);
  u.lightPipe.specularEpsilon = m->specularEpsilon;
}

void urpftsPrepareLightsOnceOptimized(GlContext* gc) {
  UrpState& u = gc->urp;
  const UrpMaterial* m = activeMaterial(u);
  baseColorOf(u, m);
  u.lightPipe.specularEpsilon = m->specularEpsilon;
  u.lightPipe.normalSign = m->normalSign;
}

void urpftsPrepareLightsOnceNoLight(GlContext* gc) { baseColorOf(gc->urp, activeMaterial(gc->urp)); }

void urpftsReorganizeLightPipe(GlContext* gc) {
  UrpState& u = gc->urp;
  UrpLightPipe& p = u.lightPipe;
  p.stageCount = ((p.stageCount - 2) & 0xFFFF) | (2u << 16);
  if (p.fused) u.flags.pf |= URP_PF_LIGHT_PIPE_FUSED;
}

void urpftsSetupLightPipeSupervisorChangeMaterialColors(GlContext* gc) {
  UrpState& u = gc->urp;
  UrpLightPipe& p = u.lightPipe;
  if (p.stageCount >> 16) p.stageCount = (p.stageCount & 0xFFFF) + 2;
  u.flags.pf &= ~URP_PF_LIGHT_PIPE_FUSED;
  u.flags.pf |= URP_PF_MATERIAL_CHANGED;
}

void urpftsLightPipeSupervisor(GlContext* gc) {
  UrpState& u = gc->urp;
  UrpLightPipe& p = u.lightPipe;
  if (u.flags.pf & URP_PF_LIGHT_PIPE_FUSED) return p.stageProcs[2](gc);
  if (u.flags.pf & URP_PF_MATERIAL_CHANGED) {
    u.flags.pf &= ~URP_PF_MATERIAL_CHANGED;
    urpftsSetupLightPipeSupervisorChangeMaterialColors(gc);
  }
  const uint32_t count = p.stageCount;  // read once: a stage that changes it acts from the next vertex
  const uint32_t n = count & 0xFFFF, from = count >> 16;
  if (from == 0) runCount(gc, p.stageProcs, n, std::make_integer_sequence<int, 12>{});
  else if (from == 2) runCount(gc, p.stageProcs + 2, n, std::make_integer_sequence<int, 10>{});
}

// ---- Set-up at validation ----------------------------------------------------------------------
void urpftsMoveEyeAndLightsIntoModelSpace(GlContext* gc) {
  UrpState& u = gc->urp;
  UrpLightPipe& p = u.lightPipe;
  const float* m = u.modelview;
  const float* inv = u.modelviewInverse;
  const bool model = u.modelScale != 0.0f;
  // Points come into model space by the whole inverse, which for a last
  // row other than 0 0 0 1 is not the normals' affine one.
  float whole[16];
  if (model && !urpIsAffine(m)) urpftsInvertMatrix(gc, whole, m), inv = whole;
  p.viewerPosition[0] = p.viewerPosition[1] = p.viewerPosition[2] = 0;
  if (model) {
    for (int i = 0; i < 3; ++i) p.viewerPosition[i] = inv[12 + i] / inv[15];
    p.eyeVector[0] = m[2], p.eyeVector[1] = m[6], p.eyeVector[2] = m[10];
    normalise(p.eyeVector);
  } else {
    p.eyeVector[0] = p.eyeVector[1] = 0, p.eyeVector[2] = 1;
  }
  // Attenuation measures distance in eye units; model-space distances scale
  // by the model scale over the eye w.
  p.distanceScale = model ? u.modelScale / m[15] : 1.0f;
  for (int i = 0; i < 8; ++i) {
    if (u.lightEnable[i] != 1) continue;
    UrpLight& L = u.lights[i];
    if (directional(L)) {
      if (model) transposeApply(m, L.eyePosition, L.lightingPosition);
      else std::memcpy(L.lightingPosition, L.eyePosition, sizeof L.lightingPosition);
      normalise(L.lightingPosition);
    } else if (model) {
      const float* e = L.eyePoint;
      float q[4];
      for (int r = 0; r < 4; ++r) q[r] = inv[r] * e[0] + inv[4 + r] * e[1] + inv[8 + r] * e[2] + inv[12 + r];
      for (int r = 0; r < 3; ++r) L.lightingPosition[r] = q[r] / q[3];
    } else {
      std::memcpy(L.lightingPosition, L.eyePoint, sizeof L.lightingPosition);
    }
    if (model) transposeApply(m, L.eyeSpotDirection, L.lightingSpotDirection);
    else std::memcpy(L.lightingSpotDirection, L.eyeSpotDirection, sizeof L.lightingSpotDirection);
    normalise(L.lightingSpotDirection);
  }
}

int urpftsGetConstantSpot(GlContext* gc, uint32_t light) {
  UrpLight& L = gc->urp.lights[light & 7];
  const float s = -dot3(L.lightingPosition, L.lightingSpotDirection);
  if (s > L.spotCosCutoff) {
    L.constantSpot = urpftsFastPower(s, L.spotExponent);
    return 1;
  }
  L.constantSpot = 0;
  return 0;
}

namespace {
// The first stage by lighting space, normalisation and viewer.
UrpGcFn firstStageFor(const UrpState& u) {
  const bool local = u.localViewer == 1, normalize = u.flags.pf & URP_PF_NORMALIZE;
  if (u.modelScale == 0.0f && !urpIsAffine(u.modelview))
    return normalize ? (local ? urpftsMovePntProjEyeSpaceNormalizeInitColorLclEye
                              : urpftsMovePntProjEyeSpaceNormalizeInitColorInfEye)
                     : (local ? urpftsMovePntProjEyeSpaceInitColorLclEye : urpftsMovePntProjEyeSpaceInitColorInfEye);
  if (u.modelScale == 0.0f)
    return normalize ? (local ? urpftsMovePntEyeSpaceNormalizeInitColorLclEye : urpftsMovePntEyeSpaceNormalizeInitColorInfEye)
                     : (local ? urpftsMovePntEyeSpaceInitColorLclEye : urpftsMovePntEyeSpaceInitColorInfEye);
  if (normalize)
    return local ? urpftsMovePntModelSpaceNormalizeInitColorLclEye : urpftsMovePntModelSpaceNormalizeInitColorInfEye;
  const double s = u.modelScale;
  if (s > 0.99 && s < 1.01) return local ? urpftsMovePntModelSpaceInitColorLclEye : urpftsMovePntModelSpaceInitColorInfEye;
  return local ? urpftsMovePntModelSpaceScaleInitColorLclEye : urpftsMovePntModelSpaceScaleInitColorInfEye;
}

// The light's stage by its classification; ambient is set when the stage adds
// an ambient term per vertex. Lights whose ambient is the same at every vertex
// add it to constantAmbient here.
[[gnu::always_inline]] inline UrpGcFn lightStageFor(GlContext* gc, uint32_t i, bool local, bool* ambient) {
  UrpState& u = gc->urp;
  UrpLight& L = u.lights[i];
  UrpLightPipe& p = u.lightPipe;
  const bool dark = black(L.diffuse) && black(L.specular);
  const bool spot = L.spotCutoff != 180.0f;
  auto addAmbient = [&](float k) {
    for (int c = 0; c < 3; ++c) p.constantAmbient[c] += L.ambient[1 + c] * k;
  };
  if (directional(L)) {
    L.constantSpot = spot ? (urpftsGetConstantSpot(gc, i), L.constantSpot) : 1.0f;
    addAmbient(L.constantSpot);
    if (dark) return nullptr;
    if (local) return urpftsCalcVertexLightDirectNAttenLclEyeOGLSpec;
    halfVectorOf(p, L);
    return urpftsCalcVertexLightDirectNAttenInfEyeOGLSpec;
  }
  const bool attenuated =
      !(L.constantAttenuation == 1.0f && L.linearAttenuation == 0.0f && L.quadraticAttenuation == 0.0f);
  if (!attenuated) {
    if (spot) {
      *ambient = true;
      return local ? urpftsCalcVertexLightNDirectNAttenSpotLclEyeOGLSpec : urpftsCalcVertexLightNDirectNAttenSpotInfEyeOGLSpec;
    }
    addAmbient(1.0f);
    if (dark) return nullptr;
    return local ? urpftsCalcVertexLightNDirectNAttenNSpotLclEyeOGLSpec : urpftsCalcVertexLightNDirectNAttenNSpotInfEyeOGLSpec;
  }
  if (black(L.ambient))
    return spot ? (local ? urpftsCalcVertexLightDiffSpecNDirectAttenSpotLclEyeOGLSpec
                         : urpftsCalcVertexLightDiffSpecNDirectAttenSpotInfEyeOGLSpec)
                : (local ? urpftsCalcVertexLightDiffSpecNDirectAttenNSpotLclEyeOGLSpec
                         : urpftsCalcVertexLightDiffSpecNDirectAttenNSpotInfEyeOGLSpec);
  *ambient = true;
  if (dark) return spot ? urpftsCalcVertexLightAmbNDirectAttenSpotOGLSpec : urpftsCalcVertexLightAmbNDirectAttenNSpotOGLSpec;
  return spot ? (local ? urpftsCalcVertexLightAmbDiffSpecNDirectAttenSpotLclEyeOGLSpec
                       : urpftsCalcVertexLightAmbDiffSpecNDirectAttenSpotInfEyeOGLSpec)
              : (local ? urpftsCalcVertexLightAmbDiffSpecNDirectAttenNSpotLclEyeOGLSpec
                       : urpftsCalcVertexLightAmbDiffSpecNDirectAttenNSpotInfEyeOGLSpec);
}

// What the chain is chosen from beside the lights, the lighting model and the
// material (UrpLightChainMemo).
UrpLightChainMemo chainInputs(const UrpState& u) {
  const UrpVertex& v = *u.currentVertex;
  const uint32_t blackSpecular = (black(v.front.specular) ? 1u : 0u) | (black(v.back.specular) ? 2u : 0u);
  return {firstStageFor(u), u.procs.colorProc, blackSpecular, u.v[0].back.normalSign, 1};
}
}  // namespace

void urpftsSetupLightPipeSupervisor(GlContext* gc) {
  UrpState& u = gc->urp;
  UrpLightPipe& p = u.lightPipe;
  u.lightChain = chainInputs(u);
  std::memset(p.constantAmbient, 0, sizeof p.constantAmbient);
  p.stageProcs[0] = urpftsReorganizeLightPipe;
  p.stageProcs[1] = urpftsPrepareLightsOnce;
  p.stageProcs[2] = u.lightChain.firstStage;
  p.stageCount = 3;
  const bool local = u.localViewer == 1;
  for (UrpLight& L : u.lights) L.nextLight = URP_LIGHT_END;
  p.firstLight = URP_LIGHT_END;
  uint32_t* link = &p.firstLight;
  bool ambient = false;
  for (uint32_t i = 0; i < 8; ++i) {
    if (u.lightEnable[i] != 1) continue;
    UrpGcFn stage = lightStageFor(gc, i, local, &ambient);
    if (!stage) continue;
    p.stageProcs[p.stageCount++] = stage;
    *link = i;
    link = &u.lights[i].nextLight;
  }
  p.firstLightOffset = (p.firstLight & 7) * sizeof(UrpLight);
  _mm_storeu_ps(p.ambientSum, urpAmbientSum(u));
  p.combineSlot = p.stageCount;
  if (u.flags.pf & URP_PF_INDEX_MODE) {
    p.stageProcs[p.combineSlot] = p.specularCombineProc = urpftsProcessVertexColorAmbDiffSpec;
  } else if (ambient) {
    p.stageProcs[p.combineSlot] = urpftsProcessVertexColorAmbDiff;
    p.specularCombineProc = urpftsProcessVertexColorAmbDiffSpec;
  } else {
    p.stageProcs[p.combineSlot] = urpftsProcessVertexColorDiff;
    p.specularCombineProc = urpftsProcessVertexColorDiffSpec;
  }
  ++p.stageCount;
  urpftsOptimizeLightPipe(gc);
  u.flags.pf &= ~URP_PF_LIGHT_PIPE_FUSED;
  u.flags.pf |= URP_PF_MATERIAL_CHANGED;
}

// Whether the set-up would choose the chain it last chose, the lighting not
// having changed since.
bool urpftsLightChainHolds(const GlContext* gc) {
  const UrpState& u = gc->urp;
  const UrpLightChainMemo& m = u.lightChain;
  const UrpLightChainMemo now = chainInputs(u);
  return m.made && m.firstStage == now.firstStage && m.colorProc == now.colorProc &&
         m.blackSpecular == now.blackSpecular &&
         std::bit_cast<uint32_t>(m.normalSign) == std::bit_cast<uint32_t>(now.normalSign);
}

// The stages stand; the terms they take from the lights' lighting-space
// positions (half vectors, constant spots and the ambient those give) are made
// again as the set-up makes them, and the chain starts afresh at the next
// vertex as it does after the set-up.
void urpftsRefreshLightPipe(GlContext* gc) {
  UrpState& u = gc->urp;
  UrpLightPipe& p = u.lightPipe;
  std::memset(p.constantAmbient, 0, sizeof p.constantAmbient);
  const bool local = u.localViewer == 1;
  bool ambient = false;
  for (uint32_t i = 0; i < 8; ++i)
    if (u.lightEnable[i] == 1) lightStageFor(gc, i, local, &ambient);
  _mm_storeu_ps(p.ambientSum, urpAmbientSum(u));
  if (u.flags.pf & URP_PF_INDEX_MODE) p.stageProcs[p.combineSlot] = urpftsProcessVertexColorAmbDiffSpec;
  else p.stageProcs[p.combineSlot] = ambient ? urpftsProcessVertexColorAmbDiff : urpftsProcessVertexColorDiff;
  if (p.stageCount >> 16) p.stageCount = (p.stageCount & 0xFFFF) + 2;
  u.flags.pf &= ~URP_PF_LIGHT_PIPE_FUSED;
  u.flags.pf |= URP_PF_MATERIAL_CHANGED;
}

bool urpftsLightPipeSkipsSpecular(const GlContext* gc) {
  const UrpLightPipe& p = gc->urp.lightPipe;
  if (!p.fused) return false;
  const UrpGcFn r = p.stageProcs[2];
  for (int i = 0; i < 4; ++i)
    if (r == lightNoSpecFuncts[i] || r == lightNoSpecFunctsNTS[i]) return true;
  return r == urpftsLightOneDirectNoSpecNorm || r == urpfntsLightOneDirectNoSpecNorm ||
         r == urpftsLightManyDirectNoSpecNorm || r == urpfntsLightManyDirectNoSpecNorm;
}

void urpftsOptimizeLightPipe(GlContext* gc) {
  UrpState& u = gc->urp;
  UrpLightPipe& p = u.lightPipe;
  p.fused = 0;
  if (u.flags.pf & URP_PF_INDEX_MODE) return;
  const bool nts = gc == &QLgc;
  const int n = static_cast<int>(p.stageCount) - 4;
  UrpGcFn routine;
  if (n == 0) {
    p.stageProcs[1] = urpftsPrepareLightsOnceNoLight;
    routine = nts ? urpfntsLightOneNoDiff : urpftsLightOneNoDiff;
  } else {
    const int one = n == 1;
    const UrpVertex& v = *u.currentVertex;
    const UrpGcFn cp = u.procs.colorProc;
    bool noSpec = black(v.front.specular) && black(v.back.specular) && cp != urpftsColorToFrontSpecular &&
                  cp != urpftsColorToBackSpecular && cp != urpftsColorToFrontAndBackSpecular;
    bool anySpecular = false;
    for (int i = 0; i < 8; ++i) anySpecular |= u.lightEnable[i] == 1 && !black(u.lights[i].specular);
    noSpec = noSpec || !anySpecular;
    const UrpGcFn s3 = p.stageProcs[3];
    for (int i = 4; i <= static_cast<int>(p.stageCount) - 2; ++i)
      if (p.stageProcs[i] != s3) return;
    const UrpGcFn s2 = p.stageProcs[2];
    int norm;
    if (s2 == urpftsMovePntModelSpaceInitColorInfEye || s2 == urpftsMovePntModelSpaceInitColorLclEye) norm = 0;
    else if (s2 == urpftsMovePntModelSpaceNormalizeInitColorInfEye || s2 == urpftsMovePntModelSpaceNormalizeInitColorLclEye)
      norm = 1;
    else return;
    int direct, inf;
    if (s3 == urpftsCalcVertexLightDirectNAttenInfEyeOGLSpec) direct = 1, inf = 1;
    else if (s3 == urpftsCalcVertexLightNDirectNAttenNSpotInfEyeOGLSpec) direct = 0, inf = 1;
    else if (s3 == urpftsCalcVertexLightDirectNAttenLclEyeOGLSpec) direct = 1, inf = 0;
    else if (s3 == urpftsCalcVertexLightNDirectNAttenNSpotLclEyeOGLSpec) direct = 0, inf = 0;
    else if (one && s3 == urpftsCalcVertexLightDiffSpecNDirectAttenNSpotInfEyeOGLSpec) direct = 0, inf = -1;
    else return;
    // One attenuated positional light without an ambient term, the infinite
    // viewer: its own routine, which leaves a black specular out as the
    // material refresh's epsilon says.
    if (inf < 0) {
      routine = nts ? urpfntsLightOnePointAttenInfEye : urpftsLightOnePointAttenInfEye;
    } else if (noSpec) {
      routine = (nts ? lightNoSpecFunctsNTS : lightNoSpecFuncts)[2 * one + direct];
      if (norm && direct)
        routine = one ? (nts ? urpfntsLightOneDirectNoSpecNorm : urpftsLightOneDirectNoSpecNorm)
                      : (nts ? urpfntsLightManyDirectNoSpecNorm : urpftsLightManyDirectNoSpecNorm);
    } else {
      routine = (nts ? lightFunctionsNTS : lightFunctions)[4 * one + 2 * direct + inf];
      if (norm && direct && inf)
        routine = one ? (nts ? urpfntsLightOneDirectInfEyeNorm : urpftsLightOneDirectInfEyeNorm)
                      : (nts ? urpfntsLightManyDirectInfEyeNorm : urpftsLightManyDirectInfEyeNorm);
    }
    if (routine == urpfntsLightManyDirectInfEye && u.v[0].back.normalSign == 1.0f && n >= 2 && n <= 8)
      routine = unrolledDirectInfEyeNTS[n];
    p.stageProcs[1] = urpftsPrepareLightsOnceOptimized;
  }
  p.stageProcs[2] = routine;
  p.stageCount = 3;
  p.fused = 1;
}
