// The fog stage: one fogProc per fog mode, chosen at validation.
#pragma once
#include <cmath>
#include "oglnt/glcontext.h"

void urpftsFogZLinear(GlContext* gc, UrpVertex* v);
void urpftsFogZExp(GlContext* gc, UrpVertex* v);
void urpftsFogZExp2(GlContext* gc, UrpVertex* v);
// The fog word of the vertex's eye distance from its object position: the
// fogProc of a projection whose window z or clip w follow eye x or y, from
// which the packet's depth gives no eye z.
void urpftsFogEye(GlContext* gc, UrpVertex* v);
// The fog word of the raster position's eye distance, whatever the vertex:
// the fogProc of the points of pixel rectangles and bitmaps.
void urpftsFogRasterPos(GlContext* gc, UrpVertex* v);
// An orthographic draw into perspective depths, whose packets hold depths in
// the buffer's metric rather than window z: fog takes the window z back from
// them (urpWindowDepth).
inline bool urpFogFromMetric(const UrpState& u) { return u.fog.affine && u.depthForeign && u.bufferDepth.wLinear; }
// A perspective draw into window-z depths (a buffer orthographic drawing
// left): its packets hold window z, from which fog takes the w-linear depth
// of the projection's own mapping back.
inline bool urpFogFromWindowZ(const UrpState& u) { return !u.fog.affine && u.depthForeign && !u.bufferDepth.wLinear; }
// The eye distance |eye z / eye w| of the object position o under the
// modelview m (|eye z| where eye w is 0).
inline float urpEyeDistance(const float* m, const float* o) {
  const float z = m[2] * o[0] + m[6] * o[1] + m[10] * o[2] + m[14] * o[3];
  const float w = m[3] * o[0] + m[7] * o[1] + m[11] * o[2] + m[15] * o[3];
  return std::fabs(w != 0 ? z / w : z);
}
// 255 * 2^a by the board's polynomial: 0 at a <= -64 and for a non-finite a.
float urpFogPow2Word(float a);
