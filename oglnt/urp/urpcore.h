// The per-vertex stage and what chooses it: the core transform functions, the
// general path and the culling hand-over they pass primitives to, Begin and
// End with their End functions, and the Begin-time validation.
#pragma once
#include <emmintrin.h>
#include "oglnt/glcontext.h"

// ---- Core transform functions ----------------------------------------------------
// Each takes the context (the urpfnts twins ignore it and work on QLgc) and
// the current vertex's object coordinates, which they read from the record.
#define URP_CORE_FAMILY(X)                                                            \
  X(Ortho3NoCullNoDraw) X(Ortho3NoCullDraw) X(Ortho3CullNoDraw) X(Ortho3CullDraw)     \
  X(Persp3NoCullNoDraw) X(Persp3NoCullDraw) X(Persp3CullNoDraw) X(Persp3CullDraw)     \
  X(Ortho3NoCullOutput) X(Ortho3NoCullLightsOutput) X(Persp3NoCullOutput) X(Persp3NoCullLightsOutput)
#define URP_DECLARE_CORE(Name) void urpfts##Name(GlContext* gc, const float* v); void urpfnts##Name(GlContext* gc, const float* v);
URP_CORE_FAMILY(URP_DECLARE_CORE)
#undef URP_DECLARE_CORE
void urpfntsPersp3NoCullOutputTrivialIn(GlContext* gc, const float* v);
void urpfntsPersp3NoCullLightsOutputTrivialIn(GlContext* gc, const float* v);
void urpftsPersp4(GlContext* gc, const float* v);
// The reject functions: every vertex so far lies beyond the named bound.
void urpftsOrthoOutMinX(GlContext* gc, const float* v);
void urpftsOrthoOutMaxX(GlContext* gc, const float* v);
void urpftsOrthoOutMinY(GlContext* gc, const float* v);
void urpftsOrthoOutMaxY(GlContext* gc, const float* v);
void urpftsOrthoOutMinZ(GlContext* gc, const float* v);
void urpftsOrthoOutMaxZ(GlContext* gc, const float* v);
void urpftsPerspOutMinX(GlContext* gc, const float* v);
void urpftsPerspOutMaxX(GlContext* gc, const float* v);
void urpftsPerspOutMinY(GlContext* gc, const float* v);
void urpftsPerspOutMaxY(GlContext* gc, const float* v);
void urpftsPerspOutMinZ(GlContext* gc, const float* v);
void urpftsPerspOutMaxZ(GlContext* gc, const float* v);

extern const UrpVertexFn orthoXformFunctions[4];
extern const UrpVertexFn perspXformFunctions[4];
extern const UrpVertexFn orthoXformFunctionsNTS[4];
extern const UrpVertexFn perspXformFunctionsNTS[4];

// ---- General path and culling hand-over -----------------------------------------
// Takes the current vertex and the rest of the open primitive off the core path.
void urpftsTransition(GlContext* gc, const float* v);
// Gives the vertex slots back to the validation's choice.
void urpftsResetVertexTrivialAccept(GlContext* gc);
// Flips (1) or re-derives (0) the current facing and its face flags.
void urpftsSetDirection(GlContext* gc, int flip);
// The per-vertex stage while the current face is culled.
void urpftsModelCull(GlContext* gc, const float* v);
void urpftsModelCullQuads(GlContext* gc, const float* v);
void urpftsModelCullQuadStrip(GlContext* gc, const float* v);

// ---- Begin and End ---------------------------------------------------------------
void __QL_BeginTS(GlContext* gc, GLenum mode);
void __QL_EndTS(GlContext* gc);
void urpftsEndSimple(GlContext* gc);
void urpftsEndQuads(GlContext* gc);
void urpftsEndLineLoopFlatNoStipple(GlContext* gc);
void urpftsEndLineLoopNoFlatNoStipple(GlContext* gc);
void urpftsEndPolygonLinesNoStipple(GlContext* gc);
void urpftsEndSoftRasterizer(GlContext* gc);
void urpftsEndFullMunge(GlContext* gc);
void urpfReplicateInitVertAtEndOfPPBuffer(GlContext* gc, uint32_t bank);
// The last step of every End function: the cursor back to the initial node.
void urpftsEndTail(GlContext* gc);

// ---- Begin-time validation -------------------------------------------------------
void urpftsBeginChanged(GlContext* gc, GLenum mode);
void urpftsSetupCoreRoutinePointers(GlContext* gc);
void urpftsOptimizeCorePipe(GlContext* gc);
void urpftsSetupRasterState(GlContext* gc);
void urpftsSetEnd(GlContext* gc, GLenum mode);
void urpfLineStippleSetup(GlContext* gc);
void urpftsCheckBoundingBoxTrivialAccept(GlContext* gc);
int urpftsCheckBoundingVertexTrivialAccept(GlContext* gc, float x, float y, float z);
void urpftsSetHWRasterState(GlContext* gc);
void urpftsBeginChangedSetPolyOffset(GlContext* gc);
void urpftsBeginChangedFog(GlContext* gc);
void urpftsForceSoftwareRendering(GlContext* gc);
void urpftsForceHWFogOff(GlContext* gc);

// The object position (x, y, z, 1) through the column-major matrix m, the four
// rows at once: row i is ((m[i]·x + m[4 + i]·y) + m[8 + i]·z) + m[12 + i],
// rounded as the same sum written out in scalar code.
inline __m128 urpTransformLanes(const float* m, __m128 x, __m128 y, __m128 z) {
  const __m128 xy = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(m), x), _mm_mul_ps(_mm_loadu_ps(m + 4), y));
  return _mm_add_ps(_mm_add_ps(xy, _mm_mul_ps(_mm_loadu_ps(m + 8), z)), _mm_loadu_ps(m + 12));
}
inline __m128 urpTransformRows(const float* m, const float* o) {
  return urpTransformLanes(m, _mm_set1_ps(o[0]), _mm_set1_ps(o[1]), _mm_set1_ps(o[2]));
}
// The same for a record's four object words (its w unused), spread into the
// lanes from one load.
template <int Lane>
inline __m128 urpSpread(__m128i v) {
  return _mm_castsi128_ps(_mm_shuffle_epi32(v, _MM_SHUFFLE(Lane, Lane, Lane, Lane)));
}
inline __m128 urpTransformObj(const float* m, const float (&obj)[4]) {
  const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i*>(obj));
  return urpTransformLanes(m, urpSpread<0>(o), urpSpread<1>(o), urpSpread<2>(o));
}
template <int Row>
inline float urpRow(__m128 rows) {
  return _mm_cvtss_f32(_mm_shuffle_ps(rows, rows, Row));
}
