// The pipeline's texture state: the entries behind glTexEnv, glTexParameter,
// glTexGen and the level-0 image description, the Begin-time set-up of the
// board's texture unit and of the texture-coordinate routines, and the
// per-vertex routines that give each vertex its board u, v and Kt word.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>
#include "oglnt/glcontext.h"
#include "oglnt/image/texlevel.h"
#include "urpclip.h"

// Flags the texture set-up keeps in the pipeline words.
enum : uint32_t {
  URP_PF_TEX_MODULATE = URP_PF_TEX_SETUP,          // the board modulates (GL_MODULATE)
  URP_PF2_TEX_REPLACE = URP_PF2_TEX_KEEP_ALPHA,    // replace/decal packets: white, the vertex alpha
  URP_PF2_TEX_ALPHA_ONLY = URP_PF2_TEX_OPAQUE,     // replace of an alpha texture: the vertex colour, alpha 1
  URP_PF2_TEX_IDENTITY = URP_PF2_DIRECT_TEXCOORD,  // u, v are s, t: identity matrix, no generation
  URP_PF2_TEX_KT = URP_PF2_PRIM_KT,                // Kt computed once per completed primitive
};

// State entries. Each records GL_INVALID_OPERATION inside Begin and its other
// errors in glError and urpError, and then changes nothing.
void __QL_TexEnvfvTS(GlContext* gc, GLenum target, GLenum pname, const GLfloat* params);
void __QL_TexEnvivTS(GlContext* gc, GLenum target, GLenum pname, const GLint* params);
void __QL_TexParameterfvTS(GlContext* gc, GLenum target, GLenum pname, const GLfloat* params);
void __QL_TexParameterivTS(GlContext* gc, GLenum target, GLenum pname, const GLint* params);
void __QL_TexGenfvTS(GlContext* gc, GLenum coord, GLenum pname, const GLfloat* params);
void __QL_TexGendvTS(GlContext* gc, GLenum coord, GLenum pname, const GLdouble* params);
void __QL_TexGenivTS(GlContext* gc, GLenum coord, GLenum pname, const GLint* params);
// The level-0 description of the bound texture of a target.
void __QL_TexImage1DTS(GlContext* gc, GLint level, GLint components, GLenum internalFormat, GLint log2Width,
                       GLint border);
void __QL_TexImage2DTS(GlContext* gc, GLint level, GLint components, GLenum internalFormat, GLint log2Width,
                       GLint log2Height, GLint border);
// The mipmap range of the resident texture.
void __QL_TexImageInternal(GlContext* gc, GLint baseLevel, GLint maxLevel);

// The board's filter codes of a GL filter, or -1 when it is not one.
int32_t urpftsBoardMinCode(GLenum filter);
int32_t urpftsBoardMagCode(GLenum filter);
// The packed border texel of a target's parameters.
void urpftsSetupBorderTexel(GlContext* gc, UrpTexParams* params);
// The eye plane of a generation record under the current modelview, and that
// plane carried back into object space.
void urpftsCalculateEyeParams(GlContext* gc, UrpTexGenRecord* record);
void urpftsCalculateModelParams(GlContext* gc, UrpTexGenRecord* record);
void urpCarryEyeLinearPlanes(GlContext* gc);

// Whether the 2D form serves: the 2D target, or feedback of texture
// coordinates while in feedback mode (the feedback type outlasts the mode).
inline bool urpTexture2DForm(const UrpState& u) {
  return (u.flags.pf3 & URP_PF3_TEXTURE_2D) ||
         (u.renderMode == GL_FEEDBACK && (u.texGenFlags & URP_TEXGEN_FEEDBACK_TEXTURE));
}

// Begin-time set-up.
void urpftsSetupTextureState(GlContext* gc);
void urpftsSetupTextureMatrix(GlContext* gc);
void urpftsSetTexGenRoutine(GlContext* gc, UrpTexGenRecord* record, uint32_t coordinateBit, int slot);

// texUVProc members: board u, v (and the Kt decision) of the vertex.
void urpftsCalculate2DTexUV(GlContext* gc, UrpVertex* v);
void urpftsCalculate2DTexUVNoQ(GlContext* gc, UrpVertex* v);
void urpftsCalculate2DTexUVIdentity(GlContext* gc, UrpVertex* v);
void urpftsCalculate1DTexUV(GlContext* gc, UrpVertex* v);
void urpftsCalculate1DTexUVNoQ(GlContext* gc, UrpVertex* v);
void urpftsCalculate1DTexUVIdentity(GlContext* gc, UrpVertex* v);
void urpftsGenTexUV(GlContext* gc, UrpVertex* v);
void urpftsGenTexUVFastEye(GlContext* gc, UrpVertex* v);

// A q of the vertex's own (glTexCoord4, a texture coordinate array of four):
// the routines that take q as 1 no longer serve; generation divides by q.
inline void urpftsTexCoordQ(GlContext* gc) {
  UrpState& u = gc->urp;
  if (u.flags.pf & URP_PF_TEXGEN) return;
  u.flags.pf2 &= ~URP_PF2_DIRECT_TEXCOORD;
  u.procs.texUVProc = urpTexture2DForm(u) ? urpftsCalculate2DTexUV : urpftsCalculate1DTexUV;
}

// Board u, v folded into the board's range by whole periods: inline where
// both lie inside it (as nearly every vertex's do), the fold out of line.
void urpftsFoldTexUV(const UrpTexRange& r, float* u, float* v);
inline void urpftsReduceTexUV(const UrpTexRange& r, float* u, float* v) {
  // Compared as bit patterns: any negative value is outside.
  const auto outside = [](float biased, float lo, float hi) {
    const int32_t b = std::bit_cast<int32_t>(biased);
    return b < std::bit_cast<int32_t>(lo) || b > std::bit_cast<int32_t>(hi);
  };
  if (!outside(*u + r.uCentre, r.uMin, r.uMax) && !outside(*v + r.vCentre, r.vMin, r.vMax)) [[likely]]
    return;
  // (copies for the fold, so that the caller's values need not live in memory on the inline way)
  float fu = *u, fv = *v;
  urpftsFoldTexUV(r, &fu, &fv);
  *u = fu, *v = fv;
}
// The same for u, v in lanes 0 and 1, with the range's centres and bounds
// kept in lanes (lanes 2 and 3 never outside), for a loop over many vertices.
struct UrpTexRangeLanes {
  __m128 centre;
  __m128i lo, hi;
  explicit UrpTexRangeLanes(const UrpTexRange& r)
      : centre(_mm_setr_ps(r.uCentre, r.vCentre, 0.0f, 0.0f)),
        lo(_mm_setr_epi32(std::bit_cast<int32_t>(r.uMin), std::bit_cast<int32_t>(r.vMin), INT32_MIN, INT32_MIN)),
        hi(_mm_setr_epi32(std::bit_cast<int32_t>(r.uMax), std::bit_cast<int32_t>(r.vMax), INT32_MAX, INT32_MAX)) {}
};
inline __m128 urpReduceTexUVLanes(const UrpTexRange& r, const UrpTexRangeLanes& lanes, __m128 uv) {
  const __m128i b = _mm_castps_si128(_mm_add_ps(uv, lanes.centre));
  if (!_mm_movemask_ps(_mm_castsi128_ps(_mm_or_si128(_mm_cmpgt_epi32(lanes.lo, b), _mm_cmpgt_epi32(b, lanes.hi)))))
    [[likely]] return uv;
  alignas(16) float f[4];
  _mm_store_ps(f, uv);
  urpftsFoldTexUV(r, &f[0], &f[1]);
  return _mm_load_ps(f);
}

// The last step of every u, v routine: Kt once per completed primitive, and
// for every vertex whose packet makes the board draw (a quad's third vertex
// draws its first half).
inline void urpTexKtDecision(GlContext* gc, UrpVertex* v) {
  UrpState& u = gc->urp;
  if ((u.flags.pf2 & URP_PF2_TEX_KT) && u.procs.texKtProc &&
      (urpCompletesPrimitive(u) || u.currentNode->needsDraw || u.general.inTransition == 1))
    u.procs.texKtProc(gc, v);
  else
    v->kt = u.texRange.defaultKt;
}

// What a run that writes the smooth texture output's packets in its loop
// (the lit and unlit runs) keeps of the texture state: the range in lanes,
// whether s and t are u and v as they stand (direct) or go through the
// two-dimensional identity routine, and the identity routine's packet scale.
struct UrpTexRunState {
  const UrpTexRange& range;
  UrpTexRangeLanes lanes;
  bool direct;
  float uvScale;
  explicit UrpTexRunState(const UrpState& u)
      : range(u.texRange), lanes(u.texRange), direct(u.flags.pf2 & URP_PF2_TEX_IDENTITY), uvScale(u.uvScale) {}
};
// Whether such a run can write the smooth texture output's packets for the
// drawing as validated: s and t as u and v or through the two-dimensional
// identity routine, no fog, not the alpha-texture replace.
inline bool urpTexRunnable(const UrpState& u) {
  return ((u.flags.pf2 & URP_PF2_TEX_IDENTITY) || u.procs.texUVProc == urpftsCalculate2DTexUVIdentity) &&
         !(u.flags.pf2 & URP_PF2_TEX_ALPHA_ONLY) && !(u.flags.pf & URP_PF_FOG);
}
// The words of the textured packet at wp before its colour, of the vertex of
// the record cv at node, with s, t in lanes 0 and 1 and the window x, y, z
// already in the packet, as the smooth texture output makes them: board u, v
// (folded into the board's range; through the identity routine, the record's
// window copy and board u, v first, which the level of detail of the
// primitive reads of its records, its Kt, and u, v scaled for the packet),
// then the record's Kt and fog words.
[[gnu::always_inline]] inline void urpTexRunWords(GlContext* gc, const UrpTexRunState& t, UrpAssemblyNode* node,
                                                  UrpVertex* cv, __m128 st, uint32_t* wp) {
  static_assert(offsetof(UrpVertex, boardV) == offsetof(UrpVertex, boardU) + 4);
  __m128 uv = urpReduceTexUVLanes(t.range, t.lanes, st);
  uint32_t* const words = wp + URP_TEX_PACKET_UV;
  if (!t.direct) [[unlikely]] {
    gc->urp.currentNode = node;
    std::memcpy(cv->window, wp + URP_TEX_PACKET_XYZ, sizeof cv->window);
    _mm_storel_pi(reinterpret_cast<__m64*>(&cv->boardU), uv);
    urpTexKtDecision(gc, cv);
    uv = _mm_mul_ps(uv, _mm_set1_ps(t.uvScale));
  }
  _mm_storel_pi(reinterpret_cast<__m64*>(words), uv);
  words[2] = std::bit_cast<uint32_t>(cv->kt), words[3] = std::bit_cast<uint32_t>(cv->fog);
}

// What such a run stores at its end into a record: the texture coordinates
// of its last vertex (s, t in lanes 0 and 1, as s, t, 0, 1), and, where the
// run did not keep them as it went, the board u, v of its packet.
inline void urpRunTexCoordsTo(UrpVertex& r, __m128 st) {
  _mm_storeu_ps(r.tex, _mm_movelh_ps(st, _mm_setr_ps(0.0f, 1.0f, 0.0f, 0.0f)));
}
inline void urpRunBoardUVTo(UrpVertex& r, const uint32_t* packet) {
  r.boardU = std::bit_cast<float>(packet[URP_TEX_PACKET_UV]);
  r.boardV = std::bit_cast<float>(packet[URP_TEX_PACKET_UV + 1]);
}

// OpenGL's s, t, r, q of a vertex: generated and through the texture matrix,
// undivided (feedback and the raster position).
void urpftsTexCoordsOf(GlContext* gc, const UrpVertex* v, float out[4]);

// texGenProcs members: they leave the generated value in the vertex's
// generation scratch (see urpftsGenTexUV), not in its texture coordinates.
float urpftsTexGenObject(GlContext* gc, const UrpVertex* v, const UrpTexGenRecord* g);
float urpftsTexGenEye(GlContext* gc, const UrpVertex* v, const UrpTexGenRecord* g);
float urpftsTexGenSphereMapS(GlContext* gc, const UrpVertex* v, const UrpTexGenRecord* g);
float urpftsTexGenSphereMapT(GlContext* gc, const UrpVertex* v, const UrpTexGenRecord* g);
float urpftsTexGenSphereMapTCalcReflectionVector(GlContext* gc, const UrpVertex* v, const UrpTexGenRecord* g);
void urpftsCalculateReflectionVector(GlContext* gc, const UrpVertex* v);

// texKtProc members: the Kt word of the vertex completing a primitive.
void urpftsCalcKtOrthoFill(GlContext* gc, UrpVertex* v);
void urpftsCalcKtPerspFill(GlContext* gc, UrpVertex* v);
void urpftsCalcKtOrthoLines(GlContext* gc, UrpVertex* v);
void urpftsCalcKtPerspLines(GlContext* gc, UrpVertex* v);
// The table square root of the Kt routines.
float urpftsKtSqrt(const GlContext* gc, float f);
