// Fog: the fog word of a vertex (0..255) from its distance to the eye, which
// is derived from the window depth already in the vertex's packet, so no
// eye-space position and no square root are needed (but under a projection
// whose depth follows eye x or y, where it is taken from the object position
// and the modelview). The exponential modes
// build 2^x from its integer part and a cubic, without a library call.
#include <bit>
#include <cmath>
#include "oglnt/core/fbobj.h"
#include "urpclip.h"
#include "urpcore.h"
#include "urpfog.h"

namespace {
const float L2E = std::bit_cast<float>(0x3FB8AA14u);  // 1.4426904
const float C1 = std::bit_cast<float>(0x3F31727Bu);   // 0.69315308
const float C2 = std::bit_cast<float>(0x3E75EAD4u);   // 0.24015361
const float C3 = std::bit_cast<float>(0x3D64AA23u);   // 0.055826318
constexpr float kFogScale = 255.0f;
constexpr double kCutOff = -64.0;

// The window depth of the packet being built: its last data word before the command.
inline float packetZ(const GlContext* gc) {
  const UrpPingPong& pp = gc->urp.pp;
  return std::bit_cast<float>(pp.writePos[pp.dataWords - 1]);
}
inline float distance(const GlContext* gc) {
  const UrpState& u = gc->urp;
  float z = packetZ(gc);
  if (urpFogFromWindowZ(u)) [[unlikely]] {
    const UrpDepthMetric& m = u.naturalDepth;  // (its w-linear depth, less the metric's offset)
    const float w = static_cast<float>(urpStoredDepth(m, z)) - m.offset;
    return std::fabs((w - u.fog.wOffset) * u.fog.zScale);
  }
  if (urpFogFromMetric(u)) [[unlikely]] z = static_cast<float>(urpWindowDepth(u.bufferDepth, z));
  return std::fabs((z - u.fog.zOffset) * u.fog.zScale);
}
}  // namespace

float urpFogPow2Word(float a) {
  // A non-finite exponent gives no fog colour weight at all.
  if (!(a > kCutOff) || !std::isfinite(a)) return 0.0f;
  if (a > 0) a = 0;  // fog never weighs more than the fragment
  const float n = std::nearbyint(a);
  const float r = a - n;
  const float p = std::bit_cast<float>(static_cast<uint32_t>(static_cast<int32_t>(n) + 127) << 23);
  return p * (1.0f + r * (C1 + r * (C2 + r * C3))) * kFogScale;
}

namespace {
// The fog word (0..255) of an eye distance under the fog mode.
float fogWordOf(const UrpFogParams& p, float e) {
  if (p.mode == GL_EXP) return urpFogPow2Word(-(p.density * e) * L2E);
  if (p.mode == GL_EXP2) return urpFogPow2Word(-(p.density * p.density * e * e) * L2E);
  if (p.end == p.start) return e < p.end ? kFogScale : 0.0f;  // no ramp: all fog colour beyond the end, none nearer
  float f = (p.end - e) / (p.end - p.start);
  f = f > 0 ? (f < 1 ? f : 1) : 0;  // NaN too
  return f * kFogScale;
}
}  // namespace

void urpftsFogZLinear(GlContext* gc, UrpVertex* v) {
  const UrpFogParams& p = gc->urp.fog;
  const float e = distance(gc);
  if (p.end == p.start) {
    // No ramp: all fog colour beyond the end, none nearer.
    v->fog = e < p.end ? kFogScale : 0.0f;
    return;
  }
  float f = (p.end - e) * p.linearFactor;
  f = f > 0 ? (f < 1 ? f : 1) : 0;  // NaN too
  v->fog = f * kFogScale;
}

void urpftsFogZExp(GlContext* gc, UrpVertex* v) {
  const float e = distance(gc);
  v->fog = urpFogPow2Word(-(gc->urp.fog.density * e) * L2E);
}

void urpftsFogZExp2(GlContext* gc, UrpVertex* v) {
  const float e = distance(gc);
  const float d = gc->urp.fog.density;
  v->fog = urpFogPow2Word(-(d * d * e * e) * L2E);
}

void urpftsFogEye(GlContext* gc, UrpVertex* v) { v->fog = fogWordOf(gc->urp.fog, urpEyeDistance(gc->urp.modelview, v->obj)); }

void urpftsFogRasterPos(GlContext* gc, UrpVertex* v) { v->fog = fogWordOf(gc->urp.fog, gc->urp.rasterPos.eyeDistance); }

namespace {
// The fogProc of the fog mode, which takes the distance from the packet's depth.
void chooseWindowZFog(UrpState& u) {
  UrpFogParams& f = u.fog;
  switch (f.mode) {
    case GL_EXP2: u.procs.fogProc = urpftsFogZExp2; break;
    case GL_EXP: u.procs.fogProc = urpftsFogZExp; break;
    case GL_LINEAR:
      u.procs.fogProc = urpftsFogZLinear;
      // The inline linear fog of the output functions needs a ramp.
      if (f.end != f.start) {
        u.flags.pf2 |= URP_PF2_FOG_LINEAR_Z;
        f.linearFactor = 1.0f / (f.end - f.start);
      }
      break;
    default: break;
  }
}
}  // namespace

void urpftsBeginChangedFog(GlContext* gc) {
  UrpState& u = gc->urp;
  GlFrameBuffer* fb = gc->board.fb;
  if (!(u.flags.pf & URP_PF_FOG)) {
    if (fb) ZanSetFogEnable(fb, 0);
    return;
  }
  u.flags.pf2 &= ~URP_PF2_FOG_LINEAR_Z;
  UrpFogParams& f = u.fog;
  const float* W = u.windowProjMatrix;
  const float* P = u.projection;
  f.orthographic = u.orthographic;
  f.affine = P[3] == 0.0f && P[7] == 0.0f && P[11] == 0.0f;  // (orthographic, or a modelview with a w row)
  if (f.affine) {
    // Window z, from eye z over eye w; the projection's own w scale stays in
    // the window matrix (W[15]) under a modelview with a w row, and is 1 there
    // under glOrtho, which divides it into the rest.
    const float w = W[15];
    f.zOffset = W[14] / w;
    f.zScale = std::fabs(w) / std::sqrt(W[2] * W[2] + W[6] * W[6] + W[10] * W[10]);
  } else {
    const float s = u.depthFromW.depthScale;
    f.wOffset = W[15] * s;
    f.zOffset = f.wOffset + u.depthFromW.depthOffset;
    f.zScale = 1.0f / (-std::sqrt(W[3] * W[3] + W[7] * W[7] + W[11] * W[11]) * s);
  }
  // Window z or clip w following eye x or y give no eye z: each vertex takes
  // its own from its object position.
  f.fromObject = P[2] != 0.0f || P[3] != 0.0f || P[6] != 0.0f || P[7] != 0.0f;
  if (f.fromObject) {
    u.procs.fogProc = urpftsFogEye;
  } else {
    chooseWindowZFog(u);
  }
  if (fb) {
    ZanSetFogEnable(fb, 1);
    // A new colour reaches the board's registers with the primitive it fogs.
    const uint32_t before = fb->change[0];
    ZanSetFogColor(fb, f.color[1], f.color[3], f.color[2], 0);
    if (fb->change[0] != before) u.UrpChangedMask |= URP_CHG_HW_RASTER;
  }
}
