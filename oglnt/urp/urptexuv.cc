// Per-vertex texture coordinates: board u, v through the texture matrix (in
// three speed classes) or from generated coordinates, folded into the board's
// range, and the per-primitive level-of-detail word Kt.
#include <bit>
#include <cmath>
#include "urpclip.h"
#include "urplight.h"
#include "urptex.h"

void urpftsFoldTexUV(const UrpTexRange& r, float* u, float* v) {
  // A repeated axis loses whole periods; a clamped one is held at the range's
  // end, which the board clamps to the same edge texel.
  const auto reduce = [&r](float* c, float lo, float hi, float centre, uint32_t clamp) {
    const float biased = *c + centre;
    if (biased >= lo && biased <= hi) return;
    if (clamp) *c = biased < lo ? lo - centre : hi - centre;
    else *c -= std::trunc(*c / r.period) * r.period;
  };
  reduce(u, r.uMin, r.uMax, r.uCentre, r.clampU);
  reduce(v, r.vMin, r.vMax, r.vCentre, r.clampV);
}

namespace {
// Board words of a Kt value: the float's bit pattern with its 4 low bits clear.
float ktWord(const UrpState& u, float kt) {
  if (!std::isfinite(kt)) return u.texRange.defaultKt;
  return std::bit_cast<float>(std::bit_cast<uint32_t>(kt) & ~0xFu);
}

inline void store(GlContext* gc, UrpVertex* v, float bu, float bv) {
  urpftsReduceTexUV(gc->urp.texRange, &bu, &bv);
  v->boardU = bu, v->boardV = bv;
  urpTexKtDecision(gc, v);
}

enum MatrixClass { GENERAL, NO_Q, IDENTITY };

// u, v from s, t, r, q through the working matrix W.
template <bool TWO_D, MatrixClass K>
inline void throughMatrix(const float* W, const float* c, float* bu, float* bv) {
  if (K == IDENTITY) {
    *bu = c[0], *bv = TWO_D ? c[1] : 0.0f;
    return;
  }
  const float q = K == NO_Q ? 1.0f : c[3];
  float x = W[0] * c[0] + W[4] * c[1] + W[8] * c[2] + W[12] * q;
  float y = TWO_D ? W[1] * c[0] + W[5] * c[1] + W[9] * c[2] + W[13] * q : 0.0f;
  if (K == GENERAL) {
    const float w = W[3] * c[0] + W[7] * c[1] + W[11] * c[2] + W[15] * q;
    x /= w;
    if (TWO_D) y /= w;
  }
  *bu = x, *bv = y;
}

template <bool TWO_D, MatrixClass K>
void texUV(GlContext* gc, UrpVertex* v) {
  float bu, bv;
  throughMatrix<TWO_D, K>(gc->urp.texMatrixW, v->tex, &bu, &bv);
  store(gc, v, bu, bv);
}

inline float dot4(const float* p, const float* x) { return p[0] * x[0] + p[1] * x[1] + p[2] * x[2] + p[3] * x[3]; }
using glmath::dot3;
}  // namespace

void urpftsCalculate2DTexUV(GlContext* gc, UrpVertex* v) { texUV<true, GENERAL>(gc, v); }
void urpftsCalculate2DTexUVNoQ(GlContext* gc, UrpVertex* v) { texUV<true, NO_Q>(gc, v); }
void urpftsCalculate2DTexUVIdentity(GlContext* gc, UrpVertex* v) { texUV<true, IDENTITY>(gc, v); }
void urpftsCalculate1DTexUV(GlContext* gc, UrpVertex* v) { texUV<false, GENERAL>(gc, v); }
void urpftsCalculate1DTexUVNoQ(GlContext* gc, UrpVertex* v) { texUV<false, NO_Q>(gc, v); }
void urpftsCalculate1DTexUVIdentity(GlContext* gc, UrpVertex* v) { texUV<false, IDENTITY>(gc, v); }

// ---- Generation --------------------------------------------------------------------------

float urpftsTexGenObject(GlContext*, const UrpVertex* v, const UrpTexGenRecord* g) {
  return dot4(g->objectPlane, v->obj);
}
float urpftsTexGenEye(GlContext*, const UrpVertex* v, const UrpTexGenRecord* g) { return dot4(g->modelPlane, v->obj); }

void urpftsCalculateReflectionVector(GlContext* gc, const UrpVertex* v) {
  UrpState& u = gc->urp;
  // The eye position by the model-view, the eye normal by its inverse
  // transposed, as lighting takes it.
  const float* M = u.modelview;
  const float* inv = u.modelviewInverse;
  float n[3], e[4];
  for (int r = 0; r < 3; ++r)
    n[r] = inv[4 * r] * v->normal[0] + inv[4 * r + 1] * v->normal[1] + inv[4 * r + 2] * v->normal[2];
  for (int r = 0; r < 4; ++r)
    e[r] = M[r] * v->obj[0] + M[4 + r] * v->obj[1] + M[8 + r] * v->obj[2] + M[12 + r] * v->obj[3];
  if (u.flags.pf & URP_PF_NORMALIZE) {
    const float k = urpftsFastInvSqrt(gc, dot3(n, n)) * v->material->normalSign;
    for (float& c : n) c *= k;
  }
  // The unit vector to the eye point e / w: a negative w turns it round.
  float ke = urpftsFastInvSqrt(gc, dot3(e, e));
  if (e[3] < 0.0f) ke = -ke;
  for (int i = 0; i < 3; ++i) e[i] *= ke;
  const float d = 2.0f * dot3(n, e);
  float* r = u.reflection;
  for (int i = 0; i < 3; ++i) r[i] = e[i] - d * n[i];
  // m = 2 sqrt(rx^2 + ry^2 + (rz + 1)^2), kept as 1 / m; a zero m gives 0.
  const float z = r[2] + 1.0f;
  u.sphereInvM = 0.5f * urpftsFastInvSqrt(gc, r[0] * r[0] + r[1] * r[1] + z * z);
}

float urpftsTexGenSphereMapS(GlContext* gc, const UrpVertex* v, const UrpTexGenRecord*) {
  urpftsCalculateReflectionVector(gc, v);
  return gc->urp.reflection[0] * gc->urp.sphereInvM + 0.5f;
}
float urpftsTexGenSphereMapT(GlContext* gc, const UrpVertex*, const UrpTexGenRecord*) {
  return gc->urp.reflection[1] * gc->urp.sphereInvM + 0.5f;
}
float urpftsTexGenSphereMapTCalcReflectionVector(GlContext* gc, const UrpVertex* v, const UrpTexGenRecord*) {
  urpftsCalculateReflectionVector(gc, v);
  return gc->urp.reflection[1] * gc->urp.sphereInvM + 0.5f;
}

namespace {
constexpr uint32_t kGenBits[4] = {URP_TEXGEN_S, URP_TEXGEN_T, URP_TEXGEN_R, URP_TEXGEN_Q};

// s, t, r, q of the vertex with the enabled coordinates generated; the
// vertex's own coordinates stay as given.
inline void generated(GlContext* gc, const UrpVertex* v, float c[4]) {
  UrpState& u = gc->urp;
  for (int i = 0; i < 4; ++i)
    c[i] = (u.texGenFlags & kGenBits[i]) ? u.procs.texGenProcs[i](gc, v, &u.texGen[i]) : v->tex[i];
}
}  // namespace

void urpftsGenTexUV(GlContext* gc, UrpVertex* v) {
  UrpState& u = gc->urp;
  float c[4];
  generated(gc, v, c);
  const float* W = u.texMatrixW;
  const float q = (u.texGenFlags & URP_TEXGEN_NO_Q) ? c[3] : W[3] * c[0] + W[7] * c[1] + W[11] * c[2] + W[15] * c[3];
  const float bu = (W[0] * c[0] + W[4] * c[1] + W[8] * c[2] + W[12] * c[3]) / q;
  const float bv = urpTexture2DForm(u) ? (W[1] * c[0] + W[5] * c[1] + W[9] * c[2] + W[13] * c[3]) / q : 0.0f;
  store(gc, v, bu, bv);
}

void urpftsGenTexUVFastEye(GlContext* gc, UrpVertex* v) {
  UrpState& u = gc->urp;
  const float s = dot4(u.texGen[0].modelPlane, v->obj), t = dot4(u.texGen[1].modelPlane, v->obj), r = v->tex[2];
  const float q = (u.texGenFlags & URP_TEXGEN_Q) ? u.procs.texGenProcs[3](gc, v, &u.texGen[3]) : v->tex[3];
  const float* W = u.texMatrixW;
  float bu = (W[0] * s + W[4] * t + W[8] * r + W[12] * q) / q;
  float bv = (W[1] * s + W[5] * t + W[9] * r + W[13] * q) / q;
  urpftsReduceTexUV(u.texRange, &bu, &bv);
  v->boardU = bu, v->boardV = bv;  // runs only without Kt: the vertex keeps its Kt word
}

// OpenGL's texture coordinates of a vertex, as feedback and the raster
// position report them: the enabled coordinates generated, then the texture
// matrix itself (without the board's scale), not divided by q.
void urpftsTexCoordsOf(GlContext* gc, const UrpVertex* v, float out[4]) {
  UrpState& u = gc->urp;
  float c[4] = {v->tex[0], v->tex[1], v->tex[2], v->tex[3]};
  if (u.texGenFlags & (URP_TEXGEN_S | URP_TEXGEN_T | URP_TEXGEN_R | URP_TEXGEN_Q)) {
    float eye[4];
    urpMatrixVector(u.modelview, v->obj, eye);
    bool reflected = false;
    for (int i = 0; i < 4; ++i) {
      const UrpTexGenRecord& g = u.texGen[i];
      if (!(u.texGenFlags & kGenBits[i])) continue;
      if (g.mode == GL_OBJECT_LINEAR) c[i] = dot4(g.objectPlane, v->obj);
      else if (g.mode == GL_EYE_LINEAR) c[i] = dot4(g.eyePlaneEye, eye);
      else {  // the sphere map, of s and t only
        if (!reflected) urpftsCalculateReflectionVector(gc, v), reflected = true;
        c[i] = u.reflection[i == 0 ? 0 : 1] * u.sphereInvM + 0.5f;
      }
    }
  }
  urpMatrixVector(u.texture, c, out);
}

// ---- Kt -----------------------------------------------------------------------------------

float urpftsKtSqrt(const GlContext* gc, float f) {
  if (!(f > 0.0f)) return 0.0f;
  const uint32_t b = std::bit_cast<uint32_t>(f);
  // The lowest exponent bit and the top seven mantissa bits index the table:
  // odd exponents (even powers of two) the roots of 1..2, even ones of 2..4.
  const int index = static_cast<int8_t>((b >> 16) & 0xFF) + 128;
  const UrpSqrtTables& t = gc->urp.sqrtTables;
  const uint32_t entry = index < 128 ? t.sqrtEven[index] : t.sqrtOdd[index - 128];
  const int32_t e = static_cast<int32_t>(b >> 23);
  const uint32_t exponent = static_cast<uint32_t>(((e - 127) >> 1) + 127);
  return std::bit_cast<float>(exponent << 23 | entry << 16);
}

namespace {
constexpr float kExpTable[14] = {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192};
constexpr float kTwoToMinus48 = 3.5527136788005009e-15f;
float twoTo(int32_t n) { return kExpTable[n < 0 ? 0 : n > 13 ? 13 : n]; }
}  // namespace

void urpftsCalcKtOrthoFill(GlContext* gc, UrpVertex* v) {
  UrpState& u = gc->urp;
  const UrpVertex *a = &u.v[0], *b = &u.v[1], *c = &u.v[2];
  const auto sum = [](float p, float q, float r) { return std::fabs(p - q) + std::fabs(r - q) + std::fabs(r - p); };
  const float dx = sum(a->window[0], b->window[0], c->window[0]);
  const float dy = sum(a->window[1], b->window[1], c->window[1]);
  float du = sum(a->boardU, b->boardU, c->boardU);
  float dv = sum(a->boardV, b->boardV, c->boardV);
  // A triangle without extent in x or y has no level of detail.
  if (dx == 0.0f || dy == 0.0f) return (void)(v->kt = u.texRange.defaultKt);
  const int32_t L = u.texImage[1].log2Width, H = u.texImage[1].log2Height;
  float scale = 1.0f;
  if (L != H) {
    dv *= twoTo(H), du *= twoTo(L);
    scale = twoTo(L > H ? L : H);
  }
  const float ka = std::fmax(dv / dy, dv / dx), kb = std::fmax(du / dy, du / dx);
  v->kt = ktWord(u, (ka + kb + std::fmax(ka, kb)) / scale);
}

void urpftsCalcKtPerspFill(GlContext* gc, UrpVertex* v) {
  UrpState& u = gc->urp;
  const UrpVertex* p[3] = {&u.v[0], &u.v[1], &u.v[2]};
  if ((u.openMode == GL_QUADS || u.openMode == GL_QUAD_STRIP) && u.general.inTransition == 0) {
    const UrpAssemblyNode* node = u.currentNode;
    p[0] = v, p[1] = node->attrSource, p[2] = node->prev->attrSource;
  }
  // Each vertex as (Z, Y, X): eye-like coordinates from window x, y and z,
  // Z = depth scale x z, Y = (y - y offset) x z, X = (x - x offset) x z; the
  // edges e1 = P0 - P2 and e2 = P0 - P1, the normal N = e1 x e2 and the dot
  // products N.P0 and N.N, each sum taken Z, Y, X in turn. In lanes: X, Y, Z
  // in lanes 0 to 2, so that every lane makes its component's operations in
  // their order.
  const __m128 offsets = _mm_setr_ps(u.xform.xOffset, u.xform.yOffset, 0.0f, 0.0f);
  const __m128 depthScale = _mm_setr_ps(0.0f, 0.0f, u.texLodDepthScale, 0.0f);
  const __m128 keepXY = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, 0, 0));
  const auto eyeLike = [&](const UrpVertex* q) {
    const __m128 w = _mm_movelh_ps(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(q->window))),
                                   _mm_load_ss(q->window + 2));
    const __m128 d = _mm_or_ps(_mm_and_ps(_mm_sub_ps(w, offsets), keepXY), depthScale);
    return _mm_mul_ps(d, _mm_shuffle_ps(w, w, _MM_SHUFFLE(2, 2, 2, 2)));
  };
  const __m128 P0 = eyeLike(p[0]);
  const __m128 e1 = _mm_sub_ps(P0, eyeLike(p[2])), e2 = _mm_sub_ps(P0, eyeLike(p[1]));
  // (Z = e1.Y e2.X - e1.X e2.Y, Y = e1.X e2.Z - e1.Z e2.X, X = e1.Z e2.Y - e1.Y e2.Z)
  const __m128 N = _mm_sub_ps(_mm_mul_ps(_mm_shuffle_ps(e1, e1, _MM_SHUFFLE(3, 1, 0, 2)),
                                         _mm_shuffle_ps(e2, e2, _MM_SHUFFLE(3, 0, 2, 1))),
                              _mm_mul_ps(_mm_shuffle_ps(e1, e1, _MM_SHUFFLE(3, 0, 2, 1)),
                                         _mm_shuffle_ps(e2, e2, _MM_SHUFFLE(3, 1, 0, 2))));
  const auto zyxSum = [](__m128 t) {
    return (urpRow<2>(t) + urpRow<1>(t)) + _mm_cvtss_f32(t);
  };
  const float np = zyxSum(_mm_mul_ps(N, P0));
  if (np == 0.0f) return (void)(v->kt = u.texRange.defaultKt);
  const float u0 = p[0]->boardU, v0 = p[0]->boardV;
  const float A = std::fabs((u0 - p[1]->boardU) * (v0 - p[2]->boardV) - (u0 - p[2]->boardU) * (v0 - p[1]->boardV));
  const float lengthN = urpftsKtSqrt(gc, zyxSum(_mm_mul_ps(N, N)));
  // |N| times the texel scale: the root of the texel area times |N|, or where
  // the texel area is nothing (a 1D texture, or coordinates along one line of
  // the texture) the longer of the u and v gradients in the plane, each as
  // |N| times it: |(c0 - c1) e1 - (c0 - c2) e2|.
  float root;
  if (A != 0.0f) {
    root = urpftsKtSqrt(gc, A * lengthN);
  } else {
    const auto gradient = [&](float c0, float c1, float c2) {
      const __m128 g = _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(c0 - c1), e1), _mm_mul_ps(_mm_set1_ps(c0 - c2), e2));
      return zyxSum(_mm_mul_ps(g, g));
    };
    const float gu = gradient(u0, p[1]->boardU, p[2]->boardU), gv = gradient(v0, p[1]->boardV, p[2]->boardV);
    root = urpftsKtSqrt(gc, std::fmax(gu, gv));
  }
  v->kt = ktWord(u, u.ktFactor * kTwoToMinus48 * u.texLodDepthScale * root / np);
}

namespace {
template <bool PERSP>
void ktLines(GlContext* gc, UrpVertex* v) {
  UrpState& u = gc->urp;
  const UrpVertex *a = &u.v[0], *b = &u.v[1];
  const float sa = PERSP ? a->window[2] : 256.0f, sb = PERSP ? b->window[2] : 256.0f;
  const float X0 = (a->window[0] - u.xform.xOffset) * sa, X1 = (b->window[0] - u.xform.xOffset) * sb;
  const float Y0 = (a->window[1] - u.xform.yOffset) * sa, Y1 = (b->window[1] - u.xform.yOffset) * sb;
  float d = (X0 - X1) * X0 + (Y0 - Y1) * Y0;
  if (PERSP) d += (a->window[2] - b->window[2]) * a->window[2];
  if (d == 0.0f) return (void)(v->kt = u.texRange.defaultKt);
  const float du = a->boardU - b->boardU, dv = a->boardV - b->boardV;
  v->kt = ktWord(u, kTwoToMinus48 * urpftsKtSqrt(gc, du * du + dv * dv) / d);
}
}  // namespace

void urpftsCalcKtOrthoLines(GlContext* gc, UrpVertex* v) { ktLines<false>(gc, v); }
void urpftsCalcKtPerspLines(GlContext* gc, UrpVertex* v) { ktLines<true>(gc, v); }
