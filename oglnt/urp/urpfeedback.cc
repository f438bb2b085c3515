// Feedback and selection on the pipeline side: primitives that leave clipping
// are reported into the application's arrays instead of being drawn.
#include "oglnt/urp/urpfeedback.h"

#include <cmath>
#include <cstring>

#include "oglnt/core/drv.h"
#include "oglnt/glcontext.h"
#include "oglnt/urp/urpclip.h"
#include "oglnt/urp/urptex.h"

namespace {
UrpFeedbackBuffer& feedbackOf(GlContext* gc) { return *gc->urp.feedbackBuffer; }
UrpSelectBuffer& selectOf(GlContext* gc) { return *gc->urp.selectBuffer; }
constexpr float kPointToken = 1793.0f, kLineToken = 1794.0f, kPolygonToken = 1795.0f, kLineResetToken = 1799.0f;
}  // namespace

void __QL_InitFeedbackTS(GlContext* gc, UrpFeedbackBuffer* feedback) { gc->urp.feedbackBuffer = feedback; }
void __QL_InitSelectTS(GlContext* gc, UrpSelectBuffer* select) { gc->urp.selectBuffer = select; }

void urpftsFeedbackBuffer(GlContext* gc, GLenum type) {
  if (type == GL_3D_COLOR_TEXTURE || type == GL_4D_COLOR_TEXTURE) gc->urp.texGenFlags |= URP_TEXGEN_FEEDBACK_TEXTURE;
  else gc->urp.texGenFlags &= ~URP_TEXGEN_FEEDBACK_TEXTURE;
}

// Values are never split or reordered: once one is dropped, all later ones are.
void urpftsFeedbackTag(GlContext* gc, float value) {
  UrpFeedbackBuffer& fb = feedbackOf(gc);
  if (fb.overflow) return;
  if (fb.writePtr - fb.base >= fb.size) {
    fb.overflow = 1;
    return;
  }
  *fb.writePtr++ = value;
}

namespace {
// A vertex's window z: under perspective the vertex carries the w-linear
// depth of its eye depth (without the polygon offset, which only fragments
// take), which the depth mapping turns back.
float windowZOf(const UrpState& u, float d) {
  const UrpDepthFromW& m = u.depthFromW;
  if (!(u.flags.pf & URP_PF_PERSPECTIVE) || m.windowZ) return d;
  const double w = double(d) - m.depthOffset;
  return w != 0 ? static_cast<float>(m.zA - m.zB / w) : 0.0f;
}
}  // namespace

// GL window coordinates: the window transform's offsets are taken back out and
// y turned to grow upwards. The colour is that of the record colour (A, R, G,
// B on 0..256) names, clamped to 0..1 in RGBA mode as OpenGL clamps colours
// after lighting.
namespace {
void feedbackVertex(GlContext* gc, const UrpVertex* v, const UrpVertex* colour) {
  const UrpState& u = gc->urp;
  const GLenum type = feedbackOf(gc).type;
  const float xBias = 0.063f + (bUnigraphicsSupport ? 0.0625f : 0.0f);
  urpftsFeedbackTag(gc, v->sr.window[0] - u.xform.drawLeft - xBias);
  urpftsFeedbackTag(gc, static_cast<float>(static_cast<double>(u.xform.drawBottom) - v->sr.window[1] - 0.001f));
  if (type == GL_2D) return;
  urpftsFeedbackTag(gc, windowZOf(u, v->sr.window[2]));
  if (type == GL_4D_COLOR_TEXTURE)
    urpftsFeedbackTag(gc, (u.flags.pf & URP_PF_PERSPECTIVE) ? v->clipW : urpOrthoClipW(u, v->clipW));
  if (type == GL_3D) return;
  const float* c = colour->sr.color;
  if (u.flags.pf & URP_PF_INDEX_MODE) {
    urpftsFeedbackTag(gc, c[1]);
  } else {
    const auto unit = [](float k) { return k > 0.0f ? (k < 256.0f ? k * (1.0f / 256.0f) : 1.0f) : 0.0f; };
    urpftsFeedbackTag(gc, unit(c[1])), urpftsFeedbackTag(gc, unit(c[2]));
    urpftsFeedbackTag(gc, unit(c[3])), urpftsFeedbackTag(gc, unit(c[0]));
  }
  if (type == GL_3D_COLOR) return;
  // OpenGL's s, t, r, q: those the clipper interpolated for a vertex it made.
  float tex[4];
  if (urpClipMade(v)) std::memcpy(tex, v->tex, sizeof tex);
  else urpftsTexCoordsOf(gc, v, tex);
  for (float t : tex) urpftsFeedbackTag(gc, t);
}

// Under flat shading every vertex of a line or triangle reports the colour of
// the primitive's flat source; the general path's vertices (the clipper's, a
// loop's closing segment) carry it already.
const UrpVertex* colourSource(GlContext* gc, const UrpVertex* v) {
  if (!(gc->urp.flags.pf & URP_PF_FLAT) || gc->urp.general.inTransition) return v;
  const UrpVertex* source = urpFlatSource(gc->urp);
  return source ? source : v;
}
}  // namespace

void urpftsFeedback(GlContext* gc, const UrpVertex* v) { feedbackVertex(gc, v, v); }

// A pixel command's token, followed by the current raster position as a
// feedback vertex of the current type.
void urpftsFeedbackPixelToken(GlContext* gc, float token) {
  const UrpState& u = gc->urp;
  const UrpRasterPos& rp = u.rasterPos;
  const GLenum type = feedbackOf(gc).type;
  urpftsFeedbackTag(gc, token);
  urpftsFeedbackTag(gc, rp.vertex.xformed[0] - 0.063f - (bUnigraphicsSupport ? 0.0625f : 0.0f));
  urpftsFeedbackTag(gc, rp.vertex.xformed[1] - 0.001f);
  if (type == GL_2D) return;
  urpftsFeedbackTag(gc, rp.vertex.xformed[2]);
  if (type == GL_4D_COLOR_TEXTURE) urpftsFeedbackTag(gc, rp.vertex.clipW);
  if (type == GL_3D) return;
  if (u.flags.pf & URP_PF_INDEX_MODE) {
    urpftsFeedbackTag(gc, rp.index);
  } else {
    for (float c : rp.color) urpftsFeedbackTag(gc, c * (1.0f / 256.0f));  // R, G, B, A
  }
  if (type == GL_3D_COLOR) return;
  for (float t : rp.vertex.tex) urpftsFeedbackTag(gc, t);
}

void urpftsFeedbackPnt(GlContext* gc, UrpVertex* v) {
  urpftsFeedbackTag(gc, kPointToken);
  urpftsFeedback(gc, v);
}
// A segment resets the stipple where the pattern restarts, and continues it
// elsewhere.
void urpftsFeedbackLine(GlContext* gc, UrpVertex* a, UrpVertex* b) {
  uint32_t& pf = gc->urp.flags.pf;
  urpftsFeedbackTag(gc, (pf & URP_PF_STIPPLE_RESET) ? kLineResetToken : kLineToken);
  pf &= ~URP_PF_STIPPLE_RESET;
  feedbackVertex(gc, a, colourSource(gc, a));
  feedbackVertex(gc, b, colourSource(gc, b));
}
void urpftsFeedbackTri(GlContext* gc, UrpVertex* a, UrpVertex* b, UrpVertex* c) {
  urpftsFeedbackTag(gc, kPolygonToken);
  urpftsFeedbackTag(gc, 3.0f);
  feedbackVertex(gc, a, colourSource(gc, a));
  feedbackVertex(gc, b, colourSource(gc, b));
  feedbackVertex(gc, c, colourSource(gc, c));
}

// OpenGL feeds a clipped polygon back as one polygon. The clipper hands its
// vertices on one at a time, as a fan: the first triangle opens the record
// with the count 3, and each further one adds its newest vertex and counts it.
// The count stays the polygon's when the buffer runs out after it.
float* urpftsFeedbackCutPolygon(GlContext* gc, float* count, int k, UrpVertex* first, UrpVertex* prev, UrpVertex* v) {
  if (k > 2) {
    if (count) *count += 1.0f;
    urpftsFeedback(gc, v);
    return count;
  }
  UrpFeedbackBuffer& fb = feedbackOf(gc);
  urpftsFeedbackTag(gc, kPolygonToken);
  count = fb.writePtr;
  urpftsFeedbackTag(gc, 3.0f);
  if (fb.writePtr == count) count = nullptr;
  urpftsFeedback(gc, first);
  urpftsFeedback(gc, prev);
  urpftsFeedback(gc, v);
  return count;
}

// A hit opens a record for the present name stack, or widens the open one.
void urpftsSelectHit(GlContext* gc, float z) {
  UrpSelectBuffer& s = selectOf(gc);
  if (s.overflow) return;
  // Window z times 2^32 - 1 to the nearest, as OpenGL records a hit's depths
  // (in double, which holds the 32 bits).
  const double scaled = std::floor(double{z} * 4294967295.0 + 0.5);
  const uint32_t Z = !(scaled > 0.0) ? 0u : scaled >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(scaled);
  if (s.hitOpen) {
    if (s.openRecord[0] > Z) s.openRecord[0] = Z;
    if (s.openRecord[1] < Z) s.openRecord[1] = Z;
    return;
  }
  s.hitOpen = 1;
  uint32_t* const end = s.base + s.size;
  auto put = [&](uint32_t word) {
    if (s.writePtr >= end) {
      s.overflow = 1;
      s.writePtr = end;
      return false;
    }
    *s.writePtr++ = word;
    return true;
  };
  if (s.writePtr >= end) {
    s.overflow = 1;
    s.writePtr = end;
    return;
  }
  s.hitCount++;
  if (!put(static_cast<uint32_t>(s.top - s.names))) return;
  uint32_t* zmin = s.writePtr;
  if (!put(Z)) return;
  s.openRecord = zmin;
  if (!put(Z)) return;
  for (const uint32_t* n = s.names; n < s.top; ++n)
    if (!put(*n)) return;
}

void urpftsSelectPnt(GlContext* gc, UrpVertex* v) { urpftsSelectHit(gc, windowZOf(gc->urp, v->window[2])); }
void urpftsSelectLine(GlContext* gc, UrpVertex* a, UrpVertex* b) {
  urpftsSelectHit(gc, windowZOf(gc->urp, a->window[2]));
  urpftsSelectHit(gc, windowZOf(gc->urp, b->window[2]));
}
void urpftsSelectTri(GlContext* gc, UrpVertex* a, UrpVertex* b, UrpVertex* c) {
  urpftsSelectHit(gc, windowZOf(gc->urp, a->window[2]));
  urpftsSelectHit(gc, windowZOf(gc->urp, b->window[2]));
  urpftsSelectHit(gc, windowZOf(gc->urp, c->window[2]));
}

void urpftsSetupRenderModeSlots(GlContext* gc) {
  UrpStageProcs& p = gc->urp.procs;
  if (gc->urp.renderMode == GL_SELECT) {
    p.rasterPointProc = urpftsSelectPnt;
    p.rasterLineProc = urpftsSelectLine;
    p.rasterTriangleProc = urpftsSelectTri;
  } else if (gc->urp.renderMode == GL_FEEDBACK) {
    p.rasterPointProc = urpftsFeedbackPnt;
    p.rasterLineProc = urpftsFeedbackLine;
    p.rasterTriangleProc = urpftsFeedbackTri;
  }
}
