// Begin-time set-up of texturing: the board's texture unit from the pipeline's
// texture state, and the texture-coordinate routines every vertex runs, chosen
// once per change by the class of the texture matrix and the generation modes.
#include "urptex.h"
#include "oglnt/core/fbobj.h"

namespace {
void setBit(uint32_t& word, uint32_t bit, bool on) { word = on ? word | bit : word & ~bit; }

// Replace and decal packets carry white; the vertex alpha goes with them
// unless the texel has an alpha of its own (intensity is its own alpha).
bool texelHasAlpha(uint32_t format) {
  return format == TEXFMT_A8 || format == TEXFMT_LA88 || format == TEXFMT_ARGB4444 || format == TEXFMT_ARGB8888 ||
         format == TEXFMT_I8;
}
}  // namespace

void urpftsSetupTextureState(GlContext* gc) {
  UrpState& u = gc->urp;
  UrpPipeFlags& f = u.flags;
  GlFrameBuffer* fb = gc->board.fb;
  if (!(f.pf & URP_PF_TEXTURE)) {
    if (fb) ZanSetTexEnable(fb, 0);
    return;
  }
  const int target = urpTexture2DForm(u) ? 1 : 0;
  const UrpTexImage& image = u.texImage[target];
  const UrpTexParams& t = u.texParams[target];
  const TexBoardFormat format = __glTexBoardFormat(gc, image.internalFormat);
  const uint32_t border = static_cast<uint32_t>(image.border);
  if (fb) {
    ZanSetTexEnable(fb, 1);
    if (target) {
      ZanSetTexDimension(fb, ZAN_TEX_DIMENSION_2D);
      ZanSetTexBorderType(fb, border);
      ZanSetTexSize(fb, static_cast<uint32_t>(image.log2Width), static_cast<uint32_t>(image.log2Height), 0);
    } else {
      ZanSetTexDimension(fb, ZAN_TEX_DIMENSION_1D);
      ZanSetTexBorderType(fb, border);
      ZanSetTexSize(fb, static_cast<uint32_t>(image.log2Width), 1, 0);
    }
    ZanSetTexFormat(fb, format);
  }
  uint32_t blend = ZAN_TEX_BLEND_MODULATE;
  bool replace = false;
  switch (u.texEnvMode) {
    case GL_DECAL:
      blend = ZAN_TEX_BLEND_DECAL;
      replace = format == TEXFMT_RGB565 || format == TEXFMT_XRGB8888;
      break;
    case GL_BLEND: blend = ZAN_TEX_BLEND_BLEND; break;
    case GL_REPLACE: replace = !texelHasAlpha(format); break;
    default: break;
  }
  setBit(f.pf, URP_PF_TEX_MODULATE, u.texEnvMode == GL_MODULATE);
  setBit(f.pf2, URP_PF2_TEX_REPLACE, replace);
  // An alpha texture replaces only the alpha: the board modulates the vertex
  // colour, which it leaves, with an alpha of 1.
  setBit(f.pf2, URP_PF2_TEX_ALPHA_ONLY, u.texEnvMode == GL_REPLACE && format == TEXFMT_A8);
  // Clamped axes are held at the ends of the board's range, repeated ones folded.
  u.texRange.clampU = t.wrapS == GL_CLAMP;
  u.texRange.clampV = t.wrapT == GL_CLAMP;
  // Kt is needed when the board must choose between minification and
  // magnification; points never need it.
  const bool kt = u.openMode != GL_POINTS && t.minFilter != t.magFilter;
  const bool ktWas = f.pf2 & URP_PF2_TEX_KT;
  setBit(f.pf2, URP_PF2_TEX_KT, kt);
  if (fb) {
    ZanSetTexBlend(fb, blend);
    ZanSetTexUWrap(fb, u.texRange.clampU ? ZAN_TEX_U_CLAMP : 0u);
    ZanSetTexVWrap(fb, u.texRange.clampV ? ZAN_TEX_V_CLAMP : 0u);
    ZanSetTexMag(fb, t.boardMag);
    ZanSetTexMin(fb, t.boardMin);
    ZanSetTexEnvColor(fb, u.texEnvColor[0], u.texEnvColor[1], u.texEnvColor[2], u.texEnvColor[3]);
    ZanSetTexBorderColor(fb, t.border[0], t.border[1], t.border[2], t.border[3]);
  }
  // The coordinate routines depend on the Kt flag (identity and fast eye forms).
  if (kt != ktWas) urpftsSetupTextureMatrix(gc);
}

void urpftsSetTexGenRoutine(GlContext* gc, UrpTexGenRecord* g, uint32_t coordinateBit, int slot) {
  UrpState& u = gc->urp;
  UrpTexGenFn fn = urpftsTexGenObject;
  if (g->mode == GL_EYE_LINEAR) {
    fn = urpftsTexGenEye;
  } else if (g->mode == GL_SPHERE_MAP) {
    // T reuses the reflection vector S left for the same vertex.
    const bool sphereS = u.texGen[0].mode == GL_SPHERE_MAP && (u.texGenFlags & URP_TEXGEN_S);
    if (coordinateBit == URP_TEXGEN_S) fn = urpftsTexGenSphereMapS;
    else fn = sphereS ? urpftsTexGenSphereMapT : urpftsTexGenSphereMapTCalcReflectionVector;
  }
  u.procs.texGenProcs[slot] = fn;
}

void urpftsSetupTextureMatrix(GlContext* gc) {
  UrpState& u = gc->urp;
  UrpPipeFlags& f = u.flags;
  float* W = u.texMatrixW;
  for (int i = 0; i < 16; ++i) W[i] = u.texture[i];
  for (int c = 0; c < 4; ++c) W[4 * c] *= u.uvScale, W[4 * c + 1] *= u.uvScale;
  u.texGenFlags &= ~(URP_TEXGEN_IDENTITY | URP_TEXGEN_NO_Q);
  f.pf2 &= ~URP_PF2_TEX_IDENTITY;
  bool identity = true;
  for (int i = 0; i < 16; ++i) identity = identity && (i % 5 == 0 ? W[i] == 1.0f : W[i] == 0.0f);
  const bool noQ = W[3] == 0.0f && W[7] == 0.0f && W[11] == 0.0f && W[15] == 1.0f;
  UrpVertexRecFn uv2 = urpftsCalculate2DTexUV, uv1 = urpftsCalculate1DTexUV;
  if (identity) {
    u.texGenFlags |= URP_TEXGEN_IDENTITY;
    // With Kt to compute the vertex goes through a routine.
    if (!(f.pf2 & URP_PF2_TEX_KT)) f.pf2 |= URP_PF2_TEX_IDENTITY;
    uv2 = urpftsCalculate2DTexUVIdentity, uv1 = urpftsCalculate1DTexUVIdentity;
  } else if (noQ) {
    u.texGenFlags |= URP_TEXGEN_NO_Q;
    uv2 = urpftsCalculate2DTexUVNoQ, uv1 = urpftsCalculate1DTexUVNoQ;
  }
  f.pf &= ~URP_PF_TEXGEN;
  constexpr uint32_t bits[4] = {URP_TEXGEN_S, URP_TEXGEN_T, URP_TEXGEN_R, URP_TEXGEN_Q};
  if (u.texGenFlags & (URP_TEXGEN_S | URP_TEXGEN_T | URP_TEXGEN_R | URP_TEXGEN_Q)) {
    urpCarryEyeLinearPlanes(gc);
    for (int i = 0; i < 4; ++i)
      if (u.texGenFlags & bits[i]) urpftsSetTexGenRoutine(gc, &u.texGen[i], bits[i], i);
    f.pf2 &= ~URP_PF2_TEX_IDENTITY;
    f.pf |= URP_PF_TEXGEN;
    const uint32_t g = u.texGenFlags;
    const bool fastEye = (g & URP_TEXGEN_S) && (g & URP_TEXGEN_T) && !(g & URP_TEXGEN_R) && (g & URP_TEXGEN_NO_Q) &&
                         (f.pf3 & URP_PF3_TEXTURE_2D) && !(f.pf2 & URP_PF2_TEX_KT) &&
                         u.texGen[0].mode == GL_EYE_LINEAR && u.texGen[1].mode == GL_EYE_LINEAR;
    uv1 = uv2 = fastEye ? urpftsGenTexUVFastEye : urpftsGenTexUV;
  }
  u.procs.texUVProc = urpTexture2DForm(u) ? uv2 : uv1;
}
