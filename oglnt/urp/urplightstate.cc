// The light, light-model, material and colour-material entries, the colour-
// material hooks, and the small routines the lighting stages rely on (light
// defaults, specular epsilon and power, square-root tables, integer power).
// The entries store what the light pipe reads; lighting itself is computed in
// urplightpipe.cc and urplightfused.cc.
#include <bit>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include "oglnt/glmath.h"
#include "urplight.h"

namespace {
// Index 0 holds alpha and takes no part. The weights add up to 1, so white gives 1 and black 0,
// the same values urpftsInitLight stores directly.
inline float luminance(const float argb[4]) { return 0.3f * argb[1] + 0.59f * argb[2] + 0.11f * argb[3]; }

// Light colours arrive as R, G, B, A and are kept alpha first.
bool storeColor(float argb[4], const float rgba[4]) {
  // The incoming order is R, G, B, A, so argb[0] is compared with rgba[3]. Returning false for an
  // equal colour lets lightParameter leave the changed mask alone.
  if (argb[1] == rgba[0] && argb[2] == rgba[1] && argb[3] == rgba[2] && argb[0] == rgba[3]) return false;
  argb[0] = rgba[3], argb[1] = rgba[0], argb[2] = rgba[1], argb[3] = rgba[2];
  return true;
}
// Reports whether the field really changed. A NaN never compares equal, so it counts as a change
// each time.
bool storeValue(float& field, float value) {
  if (field == value) return false;
  field = value;
  return true;
}
// A direction in eye space: the modelview's upper 3x3 applied to (x, y, z).
void eyeDirection(const float* m, const float* d, float out[3]) {
  // The matrix is stored by columns: m[0], m[4] and m[8] make up the first row. The translation in
  // m[12] to m[14] is left out, and the result is not normalised.
  for (int i = 0; i < 3; ++i) out[i] = m[i] * d[0] + m[4 + i] * d[1] + m[8 + i] * d[2];
}
// The stored w is compared too: a light that was a point and becomes a direction with the same x,
// y and z still counts as changed.
bool storeDirection(float stored[4], const float e[3]) {
  if (stored[0] == e[0] && stored[1] == e[1] && stored[2] == e[2] && stored[3] == 0.0f) return false;
  stored[0] = e[0], stored[1] = e[1], stored[2] = e[2], stored[3] = 0.0f;
  return true;
}

// The GL_LIGHT names are consecutive, so this test also keeps light - GL_LIGHT0 within 0 to 7, the
// index into the light array.
bool validLight(GLenum light) { return light >= GL_LIGHT0 && light <= GL_LIGHT7; }
bool validLightName(GLenum name) {
  return (name >= GL_AMBIENT && name <= GL_SPOT_DIRECTION) ||
         (name >= GL_SPOT_EXPONENT && name <= GL_QUADRATIC_ATTENUATION);
}
// Relies on the enum order, in which the three colour names come first. Any name below GL_SPECULAR
// would give 4, so the name must pass validLightName beforehand.
int lightValueCount(GLenum name) {
  return name == GL_POSITION ? 4 : name == GL_SPOT_DIRECTION ? 3 : name <= GL_SPECULAR ? 4 : 1;
}

// Checks and stores one light parameter; v holds floats already converted.
void lightParameter(GlContext* gc, GLenum light, GLenum name, const float* v, bool checkRanges) {
  // All checks come before the first store, so a rejected call leaves the light as it was.
  if (__glRejectInBegin(gc, __glSetUrpError)) return;
  if (!validLight(light) || !validLightName(name)) return __glSetUrpError(gc, GL_INVALID_ENUM);
  UrpState& u = gc->urp;
  UrpLight& L = u.lights[light - GL_LIGHT0];
  const float x = v[0];
  if (checkRanges) {
    // As an unsigned number, the bit pattern of any value below zero is above 0x80000000, while
    // -0.0f is exactly 0x80000000 and passes. For example, -1.0f is 0xBF800000 and is refused.
    const uint32_t bits = std::bit_cast<uint32_t>(x);
    // The cut-off test is written as a negated acceptance, so a NaN, which fails every comparison,
    // is refused along with values such as 120.
    const bool bad = (name == GL_SPOT_EXPONENT && (bits > 0x80000000u || x > 128.0f)) ||
                     (name == GL_SPOT_CUTOFF && !(x == 180.0f || (x >= 0.0f && x <= 90.0f))) ||
                     (name >= GL_CONSTANT_ATTENUATION && x < 0.0f);
    if (bad) return __glSetUrpError(gc, GL_INVALID_VALUE);
  }
  // Stays false when the value given equals the stored one, so repeating a parameter does not mark
  // the lighting state changed.
  bool changed = false;
  switch (name) {
    case GL_AMBIENT: changed = storeColor(L.ambient, v); break;
    case GL_DIFFUSE:
      // The luminance is derived from the colour and has to be refreshed with it; an unchanged
      // colour keeps the one it has.
      if ((changed = storeColor(L.diffuse, v))) L.diffuseLuminance = luminance(L.diffuse);
      break;
    case GL_SPECULAR:
      if ((changed = storeColor(L.specular, v))) L.specularLuminance = luminance(L.specular);
      break;
    case GL_POSITION: {
      const float* m = u.modelview;
      // Four zeros name neither a point nor a direction. The light gets the eye-space direction
      // (0, 0, 1, 0) without the modelview, and is marked changed even if it already had that
      // value.
      if (v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f && v[3] == 0.0f) {
        const float up[4] = {0, 0, 1, 0};
        std::memcpy(L.eyePosition, up, sizeof up);
        changed = true;
      } else {
        // The whole model-view, bottom row too: a direction given under one
        // whose w follows x, y or z becomes a point, and a point may become a direction.
        float p[4];
        for (int i = 0; i < 4; ++i) p[i] = m[i] * v[0] + m[4 + i] * v[1] + m[8 + i] * v[2] + m[12 + i] * v[3];
        // A transformed w of zero makes a directional light. Only eyePosition is written then, so
        // eyePoint keeps its old contents and means something only while eyePosition[3] is not
        // zero.
        if (p[3] == 0.0f) {
          changed = storeDirection(L.eyePosition, p);
        } else if ((changed = std::memcmp(p, L.eyePosition, sizeof p) != 0)) {
          std::memcpy(L.eyePosition, p, sizeof p);
          // Keeps the point after the division by w beside the homogeneous position: (2, 4, 6, 2)
          // gives the point (1, 2, 3). Both must be updated together, as urpftsRestoreLightEye
          // also does.
          for (int i = 0; i < 3; ++i) L.eyePoint[i] = p[i] / p[3];
        }
      }
      break;
    }
    case GL_SPOT_DIRECTION: {
      float e[3];
      // The modelview in force at this call is applied once and the result kept, so later matrix
      // changes do not turn the spot.
      eyeDirection(u.modelview, v, e);
      changed = storeDirection(L.eyeSpotDirection, e);
      break;
    }
    case GL_SPOT_EXPONENT: changed = storeValue(L.spotExponent, x); break;
    // The cut-off arrives in degrees and the factor turns it into radians: 60 is stored with a
    // cosine of 0.5. Going from 60 to 180 and back to 60 counts as a change each time, so the
    // cosine is computed again.
    case GL_SPOT_CUTOFF:
      // A cut-off of 180 switches the spot off and keeps the old cosine.
      if ((changed = storeValue(L.spotCutoff, x)) && x != 180.0f)
        L.spotCosCutoff = std::cos(x * 0.01745329238474369f);
      break;
    case GL_CONSTANT_ATTENUATION: changed = storeValue(L.constantAttenuation, x); break;
    case GL_LINEAR_ATTENUATION: changed = storeValue(L.linearAttenuation, x); break;
    case GL_QUADRATIC_ATTENUATION: changed = storeValue(L.quadraticAttenuation, x); break;
  }
  if (changed) u.UrpChangedMask |= URP_CHG_LIGHTING;
}

// The sign is -1 for two-sided lighting and 1 otherwise, and goes into every vertex record.
// urpftsSetupColorMaterialFlags reads it back from the first record to learn whether lighting is
// two-sided, so the records must agree.
void setTwoSide(UrpState& u, float value) {
  const float sign = value != 0.0f ? -1.0f : 1.0f;
  for (UrpVertex& v : u.v) v.back.normalSign = sign;
}

// Material ---------------------------------------------------------------------------------
bool validMaterialName(GLenum name) {
  return name == GL_AMBIENT || name == GL_DIFFUSE || name == GL_SPECULAR || name == GL_EMISSION ||
         name == GL_SHININESS || name == GL_AMBIENT_AND_DIFFUSE || name == GL_COLOR_INDEXES;
}

// Stores (A, R, G, B) x 256 from R, G, B, A.
void materialColor(float argb[4], const float* rgba) {
  argb[0] = rgba[3] * 256.0f, argb[1] = rgba[0] * 256.0f, argb[2] = rgba[1] * 256.0f, argb[3] = rgba[2] * 256.0f;
}

// Unlike the light entries, this has no Begin check, since materials may change between vertices.
// It writes to the current vertex record and notes in the masks what was given.
void material(GlContext* gc, GLenum face, GLenum name, const float* v) {
  UrpState& u = gc->urp;
  if (!validMaterialName(name)) return __glSetUrpError(gc, GL_INVALID_ENUM);
  if (face != GL_FRONT && face != GL_BACK && face != GL_FRONT_AND_BACK) return __glSetUrpError(gc, GL_INVALID_ENUM);
  // The last comparison catches NaN, which passes both range tests.
  if (name == GL_SHININESS && (v[0] < 0.0f || v[0] > 128.0f || v[0] != v[0]))
    return __glSetUrpError(gc, GL_INVALID_VALUE);
  // What colour material tracks is not set by glMaterial.
  if ((u.flags.pf & URP_PF_COLOR_MATERIAL) && (face == u.colorMaterialFace || u.colorMaterialFace == GL_FRONT_AND_BACK)) {
    const GLenum mode = u.colorMaterialMode;
    // Everything the call names is tracked, so it ends here with no material stored and no mask
    // touched.
    if (name == mode || (mode == GL_AMBIENT_AND_DIFFUSE && (name == GL_AMBIENT || name == GL_DIFFUSE))) return;
    // Only half of the pair is tracked, so the call is narrowed to the other half. With GL_AMBIENT
    // tracked, GL_AMBIENT_AND_DIFFUSE goes on as GL_DIFFUSE.
    if (name == GL_AMBIENT_AND_DIFFUSE && mode == GL_AMBIENT) name = GL_DIFFUSE;
    else if (name == GL_AMBIENT_AND_DIFFUSE && mode == GL_DIFFUSE) name = GL_AMBIENT;
  }
  u.flags.pf |= URP_PF_MATERIAL_CHANGED;
  // In each byte the low four bits stand for the front material and the high four for the back.
  const uint32_t lanes = face == GL_FRONT ? 0x0f0f0f0fu : face == GL_BACK ? 0xf0f0f0f0u : 0xffffffffu;
  UrpVertex* cv = u.currentVertex;
  // A face that is not addressed gets a null entry, which the loops below skip.
  UrpMaterial* blocks[2] = {face != GL_BACK ? &cv->front : nullptr, face != GL_FRONT ? &cv->back : nullptr};
  UrpAttrMasks& k = u.masks;
  if (name == GL_SHININESS) {
    for (UrpMaterial* m : blocks) {
      if (!m) continue;
      m->shininess = v[0];
      // The epsilon and the specular table belong to one shininess value. Both are dealt with here
      // so that neither outlives the value it was made for.
      m->specularEpsilon = urpftsCalculateSpecularEpsilon(v[0]);
      urpSpecularStoreOf(m->specularTable).reset();
    }
    // Shininess has its own bits in the given mask and leaves before the materialGiven
    // bookkeeping, which covers colours and indexes.
    k.given |= lanes & (URP_ATTR_SHININESS_FRONT | URP_ATTR_SHININESS_BACK);
    return;
  }
  // Each property owns one bit in every group of four, and the face lanes then pick the groups.
  // GL_DIFFUSE on GL_BACK gives 0x22222222 & 0xf0f0f0f0 = 0x20202020.
  uint32_t bits = 0;
  for (UrpMaterial* m : blocks) {
    if (!m) continue;
    switch (name) {
      case GL_AMBIENT: materialColor(m->ambient, v), bits = 0x11111111; break;
      case GL_DIFFUSE: materialColor(m->diffuse, v), bits = 0x22222222; break;
      case GL_SPECULAR: materialColor(m->specular, v), bits = 0x44444444; break;
      case GL_EMISSION: materialColor(m->emission, v), bits = 0x88888888; break;
      case GL_AMBIENT_AND_DIFFUSE:
        materialColor(m->ambient, v), materialColor(m->diffuse, v), bits = 0x33333333;
        break;
      case GL_COLOR_INDEXES:
        // Indexes are stored as given, without the scale of 256 the colours get, and they share
        // the mask bits of emission.
        m->ambientIndex = v[0], m->diffuseIndex = v[1], m->specularIndex = v[2], bits = 0x88888888;
        break;
    }
  }
  if (name == GL_SPECULAR) {
    u.UrpChangedMask |= URP_CHG_LIGHTING;
    // Inside a primitive the pipe chosen at glBegin may leave the specular
    // term out; a highlight given now lights the vertices after it, so the
    // pipe is built again as the next Begin would build it.
    const bool black = v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f;
    // Outside a primitive the changed mask set above is enough. The rebuild is kept to the one
    // case that needs it: a non-black highlight inside Begin, with lighting on and a pipe that
    // leaves specular out.
    if (!black && __glInBegin(gc) && (u.flags.pf & URP_PF_LIGHTING) && urpftsLightPipeSkipsSpecular(gc))
      urpftsSetupLightPipeSupervisor(gc);
  }
  k.given |= URP_ATTR_MATERIAL;
  k.materialGiven |= lanes & bits;
}

// Colour-material hooks -----------------------------------------------------------------------
enum : int { AMB = URP_CM_AMBIENT, DIFF = URP_CM_DIFFUSE, SPECULAR = URP_CM_SPECULAR, EMIS = URP_CM_EMISSION };

// The hooks take the colour from the current record, where the colour
// command (or the array or list step) has stored it.
template <int Faces, int Props, bool Fast>
void colorTo(GlContext* gc) {
  UrpVertex* cv = gc->urp.currentVertex;
  gc->urp.masks.given |= URP_ATTR_MATERIAL;
  urpColorMaterialTo<Faces, Props, Fast>(gc, cv, _mm_loadu_ps(cv->color));
}

// One face and mode pair with its two hooks. Where no separate fast version exists, both members
// name the same function.
struct HookRow {
  GLenum face, mode;
  UrpGcFn slow, fast;
};
}  // namespace

// Gives each template instance an ordinary name that fits the UrpGcFn members of the table. In
// Faces, 1 is the front, 2 the back and 3 both.
#define URP_HOOK(Name, Faces, Props, Fast) \
  void urpftsColorTo##Name(GlContext* gc) { colorTo<Faces, Props, Fast>(gc); }
URP_HOOK(FrontAmbientSlow, 1, AMB, false)
URP_HOOK(FrontAmbientFast, 1, AMB, true)
URP_HOOK(FrontDiffuseSlow, 1, DIFF, false)
URP_HOOK(FrontDiffuseFast, 1, DIFF, true)
URP_HOOK(FrontSpecular, 1, SPECULAR, false)
URP_HOOK(FrontEmissive, 1, EMIS, false)
URP_HOOK(FrontAmbientAndDiffuseSlow, 1, AMB | DIFF, false)
URP_HOOK(FrontAmbientAndDiffuseFast, 1, AMB | DIFF, true)
URP_HOOK(BackAmbient, 2, AMB, false)
URP_HOOK(BackDiffuse, 2, DIFF, false)
URP_HOOK(BackSpecular, 2, SPECULAR, false)
URP_HOOK(BackEmissive, 2, EMIS, false)
URP_HOOK(BackAmbientAndDiffuse, 2, AMB | DIFF, false)
URP_HOOK(FrontAndBackAmbient, 3, AMB, false)
URP_HOOK(FrontAndBackAmbientFast, 3, AMB, true)
URP_HOOK(FrontAndBackDiffuse, 3, DIFF, false)
URP_HOOK(FrontAndBackDiffuseFast, 3, DIFF, true)
URP_HOOK(FrontAndBackSpecular, 3, SPECULAR, false)
URP_HOOK(FrontAndBackEmissive, 3, EMIS, false)
URP_HOOK(FrontAndBackAmbientAndDiffuse, 3, AMB | DIFF, false)
URP_HOOK(FrontAndBackAmbientAndDiffuseFast, 3, AMB | DIFF, true)
#undef URP_HOOK

namespace {
// Holds one row for each of the three faces with each of the five modes, which is every pair
// __QL_ColorMaterialTS accepts. A new mode needs its rows here, or urpftsColorMaterial would keep
// the hooks from before.
const HookRow kHooks[] = {
    {GL_FRONT, GL_AMBIENT, urpftsColorToFrontAmbientSlow, urpftsColorToFrontAmbientFast},
    {GL_FRONT, GL_DIFFUSE, urpftsColorToFrontDiffuseSlow, urpftsColorToFrontDiffuseFast},
    {GL_FRONT, GL_SPECULAR, urpftsColorToFrontSpecular, urpftsColorToFrontSpecular},
    {GL_FRONT, GL_EMISSION, urpftsColorToFrontEmissive, urpftsColorToFrontEmissive},
    {GL_FRONT, GL_AMBIENT_AND_DIFFUSE, urpftsColorToFrontAmbientAndDiffuseSlow, urpftsColorToFrontAmbientAndDiffuseFast},
    {GL_BACK, GL_AMBIENT, urpftsColorToBackAmbient, urpftsColorToBackAmbient},
    {GL_BACK, GL_DIFFUSE, urpftsColorToBackDiffuse, urpftsColorToBackDiffuse},
    {GL_BACK, GL_SPECULAR, urpftsColorToBackSpecular, urpftsColorToBackSpecular},
    {GL_BACK, GL_EMISSION, urpftsColorToBackEmissive, urpftsColorToBackEmissive},
    {GL_BACK, GL_AMBIENT_AND_DIFFUSE, urpftsColorToBackAmbientAndDiffuse, urpftsColorToBackAmbientAndDiffuse},
    {GL_FRONT_AND_BACK, GL_AMBIENT, urpftsColorToFrontAndBackAmbient, urpftsColorToFrontAndBackAmbientFast},
    {GL_FRONT_AND_BACK, GL_DIFFUSE, urpftsColorToFrontAndBackDiffuse, urpftsColorToFrontAndBackDiffuseFast},
    {GL_FRONT_AND_BACK, GL_SPECULAR, urpftsColorToFrontAndBackSpecular, urpftsColorToFrontAndBackSpecular},
    {GL_FRONT_AND_BACK, GL_EMISSION, urpftsColorToFrontAndBackEmissive, urpftsColorToFrontAndBackEmissive},
    {GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, urpftsColorToFrontAndBackAmbientAndDiffuse,
     urpftsColorToFrontAndBackAmbientAndDiffuseFast},
};
}  // namespace

// ---- Entries ---------------------------------------------------------------------------------
void __QL_LightfvTS(GlContext* gc, GLenum light, GLenum name, const GLfloat* values) {
  lightParameter(gc, light, name, values, true);
}

// Takes values already in eye space and so bypasses the modelview, which would otherwise be
// applied a second time. Nothing is checked: light must be one of the eight names, and any name
// but GL_POSITION is taken as the spot direction.
void urpftsRestoreLightEye(GlContext* gc, GLenum light, GLenum name, const float* eye) {
  UrpLight& L = gc->urp.lights[light - GL_LIGHT0];
  float* to = name == GL_POSITION ? L.eyePosition : L.eyeSpotDirection;
  // A spot direction supplies three floats, so its stored fourth component is not touched.
  const size_t bytes = (name == GL_POSITION ? 4 : 3) * sizeof(float);
  if (std::memcmp(to, eye, bytes) == 0) return;
  std::memcpy(to, eye, bytes);
  if (name == GL_POSITION && eye[3] != 0.0f)
    for (int i = 0; i < 3; ++i) L.eyePoint[i] = eye[i] / eye[3];
  gc->urp.UrpChangedMask |= URP_CHG_LIGHTING;
}

void __QL_LightivTS(GlContext* gc, GLenum light, GLenum name, const GLint* values) {
  float v[4] = {};
  // An unknown name reads a single value from the caller's array; lightParameter then raises the
  // error.
  const int n = validLightName(name) ? lightValueCount(name) : 1;
  const bool colour = name == GL_AMBIENT || name == GL_DIFFUSE || name == GL_SPECULAR;
  // Colours go through __glIntToFloat, while other values keep their number: a cut-off of 90
  // becomes 90.0f.
  for (int i = 0; i < n; ++i) v[i] = colour ? __glIntToFloat(values[i]) : static_cast<float>(values[i]);
  lightParameter(gc, light, name, v, true);
}

void __QL_LightfTS(GlContext* gc, GLenum light, GLenum name, GLfloat value) {
  if (__glRejectInBegin(gc, __glSetUrpError)) return;
  // Only single-valued names may pass, because lightParameter gets the address of one float and
  // would read up to four for a colour or position.
  if (!validLight(light) || name < GL_SPOT_EXPONENT || name > GL_QUADRATIC_ATTENUATION)
    return __glSetUrpError(gc, GL_INVALID_ENUM);
  lightParameter(gc, light, name, &value, false);
}

void __QL_LightModelfvTS(GlContext* gc, GLenum name, const GLfloat* values) {
  if (__glRejectInBegin(gc, __glSetUrpError)) return;
  UrpState& u = gc->urp;
  switch (name) {
    case GL_LIGHT_MODEL_LOCAL_VIEWER: u.localViewer = values[0] != 0.0f ? 1 : 0; break;
    case GL_LIGHT_MODEL_TWO_SIDE:
      setTwoSide(u, values[0]);
      u.UrpChangedMask |= URP_CHG_FACES;
      break;
    case GL_LIGHT_MODEL_AMBIENT:
      // Stored alpha first, like the light colours. The ambient sum is computed from the state, so
      // it has to follow these stores.
      u.lightModelAmbient[0] = values[3], u.lightModelAmbient[1] = values[0];
      u.lightModelAmbient[2] = values[1], u.lightModelAmbient[3] = values[2];
      _mm_storeu_ps(u.lightPipe.ambientSum, urpAmbientSum(u));
      break;
    // Returns before the mask is touched, so an unknown name marks nothing as changed.
    default: return __glSetUrpError(gc, GL_INVALID_ENUM);
  }
  u.UrpChangedMask |= URP_CHG_LIGHTING;
}

void __QL_LightModelfTS(GlContext* gc, GLenum name, GLfloat value) {
  if (__glRejectInBegin(gc, __glSetUrpError)) return;
  // GL_LIGHT_MODEL_AMBIENT is refused here because the vector form would read four floats from the
  // address of one.
  if (name != GL_LIGHT_MODEL_LOCAL_VIEWER && name != GL_LIGHT_MODEL_TWO_SIDE)
    return __glSetUrpError(gc, GL_INVALID_ENUM);
  // The facing state depends on two-sided lighting, so this form (the attribute
  // restore's) marks the faces changed as the vector form does.
  __QL_LightModelfvTS(gc, name, &value);
}

void __QL_MaterialfvTS(GlContext* gc, GLenum face, GLenum name, const GLfloat* values) {
  material(gc, face, name, values);
}

void __QL_MaterialivTS(GlContext* gc, GLenum face, GLenum name, const GLint* values) {
  float v[4] = {};
  const bool colour = name == GL_AMBIENT || name == GL_DIFFUSE || name == GL_SPECULAR || name == GL_EMISSION ||
                      name == GL_AMBIENT_AND_DIFFUSE;
  // Shininess and unknown names read one value only; the name itself is checked later, in
  // material.
  const int n = colour ? 4 : name == GL_COLOR_INDEXES ? 3 : 1;
  for (int i = 0; i < n; ++i) v[i] = colour ? __glIntToFloat(values[i]) : static_cast<float>(values[i]);
  material(gc, face, name, v);
}

void __QL_ColorMaterialTS(GlContext* gc, GLenum face, GLenum mode) {
  if (__glRejectInBegin(gc, __glSetUrpError)) return;
  __glMarkChange(gc->fe, GLCHG_COLOR_MATERIAL);
  const bool faceOk = face == GL_FRONT || face == GL_BACK || face == GL_FRONT_AND_BACK;
  const bool modeOk = mode == GL_AMBIENT || mode == GL_DIFFUSE || mode == GL_SPECULAR || mode == GL_EMISSION ||
                      mode == GL_AMBIENT_AND_DIFFUSE;
  if (!faceOk || !modeOk) return __glSetUrpError(gc, GL_INVALID_ENUM);
  // Has to come before urpftsColorMaterial, which replaces the slow hook that this call runs for
  // the old face and mode.
  urpftsTrackColorMaterial(gc);  // what the mode before tracked keeps the last colour
  gc->urp.colorMaterialFace = face;
  gc->urp.colorMaterialMode = mode;
  urpftsColorMaterial(gc);
}

void urpftsColorMaterial(GlContext* gc) {
  UrpState& u = gc->urp;
  UrpStageProcs& p = u.procs;
  if (!(u.flags.pf & URP_PF_COLOR_MATERIAL)) {
    // Clearing both hooks also turns urpftsTrackColorMaterial into a no-op, since it returns when
    // the slow one is null.
    p.colorMaterialProcs[0] = p.colorMaterialProcs[1] = nullptr;
    urpSetColourHook(u, nullptr);
    return;
  }
  for (const HookRow& r : kHooks) {
    if (r.face != u.colorMaterialFace || r.mode != u.colorMaterialMode) continue;
    p.colorMaterialProcs[0] = r.slow;
    p.colorMaterialProcs[1] = r.fast;
  }
  // A tracked specular colour changes with the current colour, so lighting is marked changed just
  // as material does for GL_SPECULAR.
  if (u.colorMaterialMode == GL_SPECULAR) u.UrpChangedMask |= URP_CHG_LIGHTING;
  urpftsSetupColorMaterialFlags(gc);
  // The hooks copy the current vertex record's colour, which after a lit
  // primitive holds the lit result: it takes the current colour first, as
  // a glColor would give it. (unlit, where no hook is installed, the slow one
  // once)
  if (!(u.flags.pf & URP_PF_INDEX_MODE)) std::memcpy(u.currentVertex->color, u.currentColor, sizeof u.currentColor);
  // Running the hook once now gives the tracked material the current colour without waiting for
  // the next colour command.
  if (const UrpGcFn hook = p.colorProc ? p.colorProc : p.colorMaterialProcs[0]) hook(gc);
  u.masks.given |= u.masks.colourLaneMask;
}

// The hook runs per colour only while lighting is on, the one time the
// material is read on the way to the board.
void urpftsSetupColorMaterialFlags(GlContext* gc) {
  UrpState& u = gc->urp;
  UrpStageProcs& p = u.procs;
  _mm_storeu_ps(u.lightPipe.ambientSum, urpAmbientSum(u));
  const uint32_t first = u.lightPipe.firstLight;
  // The fast hook needs exactly one light in the list and one-sided lighting. The end marker is
  // tested first because masking it with 7 would still yield an index into the light array.
  const bool fast = first != URP_LIGHT_END && u.v[0].back.normalSign == 1.0f && u.lights[first & 7].nextLight == URP_LIGHT_END;
  urpSetColourHook(u, (u.flags.pf & URP_PF_LIGHTING) ? p.colorMaterialProcs[fast ? 1 : 0] : nullptr);
}

void urpftsTrackColorMaterial(GlContext* gc, const float* argb) {
  UrpState& u = gc->urp;
  const uint32_t pf = u.flags.pf;
  // Passes only when colour material is on and both lighting and index mode are off. With lighting
  // on, the installed hook already follows each colour.
  if ((pf & (URP_PF_COLOR_MATERIAL | URP_PF_LIGHTING | URP_PF_INDEX_MODE)) != URP_PF_COLOR_MATERIAL) return;
  const UrpGcFn hook = u.procs.colorMaterialProcs[0];
  if (!hook) return;
  // (the slow hook reads the colour from the current record, which keeps its own)
  UrpVertex* cv = u.currentVertex;
  float kept[4];
  std::memcpy(kept, cv->color, sizeof kept);
  // A null argb means the current colour. The record's own colour is borrowed for the hook and put
  // back afterwards, while the material the hook wrote stays.
  std::memcpy(cv->color, argb ? argb : u.currentColor, sizeof kept);
  hook(gc);
  std::memcpy(cv->color, kept, sizeof kept);
}

// ---- Light defaults and the small routines -----------------------------------------------------
void urpftsInitLight(GlContext* gc, int i) {
  UrpLight& L = gc->urp.lights[i];
  L = UrpLight{};
  L.nextLight = URP_LIGHT_END;
  // Light 0 starts with white diffuse and specular, the others with black. The same number serves
  // as the luminance of either colour.
  const float on = i == 0 ? 1.0f : 0.0f;
  // The colours are alpha first, so {1, 0, 0, 0} is opaque black and not red; position and spot
  // are in x, y, z, w order.
  const float ambient[4] = {1, 0, 0, 0}, colour[4] = {1, on, on, on}, position[4] = {0, 0, 1, 0},
              spot[4] = {0, 0, -1, 0};
  std::memcpy(L.ambient, ambient, sizeof ambient);
  std::memcpy(L.diffuse, colour, sizeof colour);
  std::memcpy(L.specular, colour, sizeof colour);
  L.diffuseLuminance = L.specularLuminance = on;
  std::memcpy(L.eyePosition, position, sizeof position);
  std::memcpy(L.eyeSpotDirection, spot, sizeof spot);
  L.spotExponent = 0;
  L.spotCutoff = 180.0f;
  // Set here because lightParameter does not write the cosine for a cut-off of 180. It comes to
  // -1.
  L.spotCosCutoff = std::cos(3.1415927f);
  L.constantAttenuation = 1.0f;
}

void urpftsInitLights(GlContext* gc) {
  UrpState& u = gc->urp;
  for (int i = 0; i < 8; ++i) {
    u.lightEnable[i] = 0;
    urpftsInitLight(gc, i);
  }
  u.lightPipe = UrpLightPipe{};
  u.lightPipe.firstLight = URP_LIGHT_END;
  // Masking with 7 keeps the byte offset within the eight lights even though the list is empty.
  u.lightPipe.firstLightOffset = (URP_LIGHT_END & 7) * sizeof(UrpLight);
  // Must follow the reset of lightPipe, which would wipe the sum.
  _mm_storeu_ps(u.lightPipe.ambientSum, urpAmbientSum(u));
  u.lightPipe.distanceScale = 1.0f;
  u.procs.colorMaterialProcs[0] = u.procs.colorMaterialProcs[1] = nullptr;
  urpftsMakeInverseSqrtLookupTable(gc);
  urpftsBuildFastSqrtTable(gc);
  if (gc->modes.colorIndexMode) u.flags.pf |= URP_PF_INDEX_MODE;
}

float urpftsCalculateSpecularEpsilon(float shininess) {
  // Avoids the division by zero below.
  if (shininess == 0.0f) return 0.0f;
  // The quotient is negative and is added to the bit pattern of 1.0f, so a larger shininess gives
  // a result closer to 1: about 0.002 for a shininess of 1 and about 0.965 for 128.
  const float q = -75498546.0f / shininess;
  return std::bit_cast<float>(static_cast<uint32_t>(0x3F800000 + __glSatInt(q)));
}

void urpftsMakeInverseSqrtLookupTable(GlContext* gc) {
  uint32_t* t = gc->urp.sqrtTables.inverseSqrt;
  for (uint32_t i = 0; i < 128; ++i) {
    // The index supplies the lowest exponent bit and the top six mantissa bits: entries 0 to 63
    // cover 0.5 up to 1, and 64 to 127 cover 1 up to 2.
    const double f = std::bit_cast<float>((i | 0x1F80u) << 17);
    const float r = static_cast<float>(1.0 / std::sqrt(f));
    // Rounds the root's mantissa, keeps its top eight bits and moves them to bits 16 to 23; the
    // exponent is dropped.
    t[i] = (((std::bit_cast<uint32_t>(r) + 0x2000) & 0x7F8000) * 2) | 0xEA5;
  }
  // Entry 64 stands for exactly 1.0, whose mantissa is zero. Its neighbour 65 has a root just
  // under 1 with a mantissa near the top, so without this line the entry would drop to the bottom
  // of the range. The largest mantissa stands in for 1.
  t[64] = 0xFF0000;
}

void urpftsBuildFastSqrtTable(GlContext* gc) {
  UrpSqrtTables& t = gc->urp.sqrtTables;
  for (uint32_t i = 0; i < 128; ++i) {
    // Even entries cover 1 up to 2 and odd ones 2 up to 4. Both roots lie from 1 up to 2, so the
    // exponent is known and seven truncated mantissa bits are enough. Odd entry 0 is the root of
    // 2, 1.414, stored as 53 because 0.414 x 128 is 53.02.
    t.sqrtEven[i] = (std::bit_cast<uint32_t>(std::sqrt(std::bit_cast<float>((i | 0x3F80u) << 16))) >> 16) & 0x7F;
    t.sqrtOdd[i] = (std::bit_cast<uint32_t>(std::sqrt(std::bit_cast<float>((i | 0x4000u) << 16))) >> 16) & 0x7F;
  }
}

float urpftsFastInvSqrt(const GlContext*, float x) {
  // (the estimate of a negative x, which no caller gives, from its magnitude)
  const uint32_t b = std::bit_cast<uint32_t>(x) & 0x7FFFFFFFu;
  // Zero and denormals give 0 instead of a huge or infinite result, so scaling a zero-length
  // vector by it leaves zero.
  return b < 0x800000u ? 0.0f : urpInvSqrtNewton(b, x);
}

float urpftsFastPower(float x, float exponent) {
  const float n = std::nearbyint(exponent);
  // Fractional exponents go to the library; the squaring below works on whole ones only.
  if (exponent != n) return std::pow(x, exponent);
  const int32_t e = __glSatInt(n);
  if (e >= 256 || e < 0) return 1.0f;
  // Squares p at each step and multiplies in the powers whose bit is set. An exponent of 10,
  // binary 1010, gives x^2 times x^8. An exponent of 0 leaves 1.
  float r = 1.0f, p = x;
  for (int bit = 0; bit < 4; ++bit, p *= p)
    if (e & (1 << bit)) r *= p;
  // Splitting the loop spares exponents below 16 the last four squarings.
  if (e >= 16)  // p is now x^16
    for (int bit = 4; bit < 8; ++bit, p *= p)
      if (e & (1 << bit)) r *= p;
  return r;
}

