// The clipper: a re-entrant pipeline of single-plane polygon clippers over
// the six window bounds and up to six user planes. Each vertex is pushed
// through the planes one at a time, each plane keeping its own state in the
// thread's clipper scratch, so no polygon is ever buffered whole. What comes
// out is drawn by the polygon mode in use: as a fan of triangles, as outline
// edges or as points, into the vertex banks or through the software
// rasterizer's slots and the line-stipple splitter. Also the user clip
// planes: glClipPlane, the object-space active list and the vertex-function
// wrappers that hand a vertex outside a plane to the general path.
#include <bit>
#include <cmath>
#include <cstring>
#include "oglnt/frontend/glstate.h"
#include "urpclip.h"
#include "urpcore.h"
#include "urpfeedback.h"
#include "urpoutput.h"
#include "urptex.h"

namespace {
using urpbits::fbits;

// The bounds the intersections are moved to, so that clipped vertices land
// just inside what the board draws. In feedback and selection nothing is
// drawn: the planes are the bounds themselves, a vertex on one inside.
constexpr float kMoveXMin = 0.002f, kMoveXMax = 0.0943f, kMoveYMax = 0.0333f;
constexpr double kMoveYMin = 0.0323f;  // the single-precision value, widened
constexpr float kClampYMax = 0.063f;

bool exactPlanes(const UrpState& u) { return u.renderMode != GL_RENDER; }

bool edgeModes(GLenum m) { return m == GL_TRIANGLES || m == GL_QUADS || m == GL_POLYGON; }

float planeValue(const UrpClipPlane& p, const float* o) { return p.a * o[0] + p.b * o[1] + p.c * o[2] + p.d * o[3]; }

// The depth bounds as the clipped position holds them: an orthographic
// position's z carries the polygon offset, which OpenGL adds to the fragments
// of what clipping keeps, so the bounds move with it.
float depthBound(const UrpState& u, uint32_t bound) {
  return (u.flags.pf & URP_PF_PERSPECTIVE) ? fbits(bound) : fbits(bound) + u.orthoDepthBias;
}

bool insidePlane(const UrpState& u, int i, const UrpClipVertex* v) {
  const UrpWindowBounds& b = u.bounds;
  const float X = v->pos[0], Y = v->pos[1], Z = v->pos[2], W = v->pos[3];
  switch (i) {
    case 0: return fbits(b.xMin) * W <= X;
    case 1: return exactPlanes(u) ? X <= fbits(b.xMax) * W : X < fbits(b.xMax) * W;
    case 2: return exactPlanes(u) ? fbits(b.yMin) * W <= Y : fbits(b.yMin) * W < Y;
    case 3: return Y <= fbits(b.yMax) * W;
    case 4: return depthBound(u, b.zMin) * W <= Z;
    case 5: return Z <= depthBound(u, b.zMax) * W;
    default: {
      const UrpClipPlane& p = u.general.active[i - 6];
      return !p.enable || planeValue(p, v->obj) >= 0;
    }
  }
}

// Fog of a vertex that is not being written as a packet: the fog stage reads
// window z from the packet word the core functions store it in.
void fogOf(GlContext* gc, UrpVertex* v) {
  UrpState& u = gc->urp;
  if (!(u.flags.pf & URP_PF_FOG) || !u.procs.fogProc) return;
  u.pp.writePos[u.pp.dataWords - 1] = std::bit_cast<uint32_t>(v->window[2]);
  u.procs.fogProc(gc, v);
}
void snapshot(GlContext* gc, UrpVertex* v) {
  fogOf(gc, v);
  v->sr.u = v->packetU, v->sr.v = v->packetV, v->sr.kt = v->kt, v->sr.fog = v->fog;
  std::memcpy(v->sr.color, v->litColor, sizeof v->sr.color);
  std::memcpy(v->sr.window, v->window, sizeof v->sr.window);
}

// One vertex of the clipped primitive or of an unclipped outline, with the
// drawing state (previous vertex and its edge flag) of its caller; cut says
// the primitive was clipped.
void drawVertex(GlContext* gc, int k, UrpVertex* d, uint32_t& prevEdge, UrpVertex*& prev, bool cut) {
  UrpState& u = gc->urp;
  UrpGeneralState& g = u.general;
  const uint32_t edge = edgeModes(u.openMode) ? d->edgeFlag : 1;
  uint32_t bank = 0, command = 0;
  switch (g.clipPolygonMode) {
    case GL_POINT:
      if (!(edge & 1) || (edge & URP_EDGE_UNDRAWN)) return;
      command = u.drawCommand[URP_CMD_POINT];
      g.drawn[0] = d;
      break;
    case GL_LINE:
      bank = (k & 1) ? 1 : 0;
      if (k > 0 && prevEdge) command = u.drawCommand[URP_CMD_LINE];
      g.drawn[(k & 1) ? 1 : 0] = d;
      break;
    default:
      bank = k == 0 ? 0 : (k & 1) ? 1 : 2;
      if (k >= 2) command = u.drawCommand[URP_CMD_TRIANGLE];
      g.drawn[bank] = d;
      break;
  }
  prevEdge = edge;
  if (u.flags.pf & URP_PF_DIRECT_OUTPUT) {
    urpftsOutputVertex(gc, urpBankAddress(u, bank), d, command);
  } else if (command) {
    const bool soft = u.flags.pf & URP_PF_SOFTWARE_RASTER;
    if (g.clipPolygonMode == GL_POINT) {
      if (soft && u.procs.rasterPointProc) snapshot(gc, d), u.procs.rasterPointProc(gc, d);
    } else if (g.clipPolygonMode == GL_LINE) {
      snapshot(gc, prev), snapshot(gc, d);
      if (!soft) urpftsLineStipple(gc, prev, d);
      else if (u.procs.rasterLineProc) urpftsRasterLine(gc, prev, d);
    } else if (soft && u.procs.rasterTriangleProc) {
      for (UrpVertex* v : g.drawn) snapshot(gc, v);
      // The fan around the first vertex in the polygon's own order; feedback
      // reports a cut polygon whole.
      UrpClipScratch& T = urpClipScratch();
      if (cut && u.renderMode == GL_FEEDBACK)
        T.feedbackCount = urpftsFeedbackCutPolygon(gc, T.feedbackCount, k, g.drawn[0], prev, d);
      else
        u.procs.rasterTriangleProc(gc, g.drawn[0], prev, d);
    }
  }
  prev = d;
}

// Window depth from the position and clip w; objW is the object w of the
// vertex (or of the clipped edge's end), which tells a four-component one.
float windowZ(const UrpState& u, const float* pos, float objW, float R) {
  if (!(u.flags.pf & URP_PF_PERSPECTIVE)) return pos[2] * R;
  if (urpEyeDepthPath(u, objW)) return urpDepthOfClip(u.depthFromW, pos[2], pos[3]);
  return pos[3] * u.depthFromW.depthScale + u.depthFromW.depthOffset;
}
}  // namespace

void urpftsClip(GlContext* gc, uint32_t clipOr, int index, UrpVertex* v) {
  UrpState& u = gc->urp;
  UrpClipScratch& T = urpClipScratch();
  if (clipOr == 0) {
    if (index == 0) T.outlineFirst = v;
    if (index >= 0) urpftsClipDrawIn(gc, index, v);
    else if (u.general.clipPolygonMode == GL_LINE) urpftsClipDrawIn(gc, T.nextIndex, T.outlineFirst);
  } else {
    const int planes = urpUserPlanesActive(u) ? URP_CLIP_PLANES : 6;
    if (index == 0) T.poolUsed = 0, T.exhausted = 0;
    if (index >= 0) {
      UrpClipVertex& c = T.input[index];
      c.source = v;
      std::memcpy(c.obj, v->obj, sizeof c.obj);
      std::memcpy(c.pos, v->xformed, 3 * sizeof(float));
      c.pos[3] = v->clipW;
      c.u = v->packetU, c.v = v->packetV;
      c.edgeFlag = v->edgeFlag;
      std::memcpy(c.color, v->litColor, sizeof c.color);
      if (u.renderMode == GL_FEEDBACK) urpftsTexCoordsOf(gc, v, c.tex);
      urpftsClipIt(gc, planes, index, &c);
    } else {
      urpftsClipIt(gc, planes, -1, &T.input[0]);
    }
  }
  T.nextIndex = index + 1;
}

void urpftsClipIt(GlContext* gc, int p, int k, UrpClipVertex* v) {
  UrpState& u = gc->urp;
  UrpClipScratch& T = urpClipScratch();
  if (T.exhausted) return;
  if (p == 0) {
    // A close is ignored where it would draw the first vertex again.
    if (k >= 0) urpftsClipDraw(gc, k, v);
    else if (u.general.clipPolygonMode == GL_LINE) urpftsClipDraw(gc, -k, v);
    return;
  }
  const int i = p - 1;
  if (k == 0) T.count[i] = 0;
  const bool in = insidePlane(u, i, v);
  auto pass = [&](UrpClipVertex* n) {
    if (T.count[i] == 0) T.first[i] = n;
    urpftsClipIt(gc, i, T.count[i]++, n);
  };
  auto cut = [&](UrpClipVertex* inside, UrpClipVertex* outside, uint32_t edge) {
    if (T.poolUsed == URP_CLIP_POOL) {
      T.exhausted = 1;  // more cuts than convex input can make: the rest is dropped
      return false;
    }
    UrpClipVertex* n = &T.pool[T.poolUsed++];
    urpftsClipVertex(gc, i, n, inside, outside);
    n->edgeFlag = edge;
    pass(n);
    return true;
  };
  if (k != 0 && in != static_cast<bool>(T.inside[i])) {
    // Entering, the cut starts the rest of the edge, leaving, the plane's
    // own edge; a cut on an edge inside the polygon is no vertex of it.
    const uint32_t e = T.prev[i]->edgeFlag;
    const uint32_t inner = (e & URP_EDGE_INNER) ? uint32_t{URP_EDGE_UNDRAWN} : 0u;
    const bool ok = in ? cut(v, T.prev[i], (e & (1 | URP_EDGE_INNER)) | inner)
                       : cut(T.prev[i], v, (u.openMode >= GL_TRIANGLES ? 1 : 0) | inner);
    if (!ok) return;
  }
  if (in && k >= 0) pass(v);
  if (T.exhausted) return;
  if (k < 0 && T.count[i] != 0) urpftsClipIt(gc, i, -T.count[i], T.first[i]);
  T.prev[i] = v;
  T.inside[i] = in;
}

void urpftsClipVertex(GlContext* gc, int i, UrpClipVertex* n, const UrpClipVertex* A, const UrpClipVertex* B) {
  UrpState& u = gc->urp;
  float t;
  if (i >= 6) {
    const UrpClipPlane& p = u.general.active[i - 6];
    const float dB = planeValue(p, B->obj), dA = planeValue(p, A->obj);
    t = dB / (dB - dA);
  } else {
    const UrpWindowBounds& b = u.bounds;
    double bound;
    int c = i >> 1;  // x, y or z
    const uint32_t planes[4] = {b.xMin, b.xMax, b.yMin, b.yMax};
    if (exactPlanes(u) && i < 4) bound = fbits(planes[i]);
    else switch (i) {
      case 0: bound = fbits(b.xMin) + kMoveXMin; break;
      case 1: bound = fbits(b.xMax) - kMoveXMax; break;
      case 2: bound = fbits(b.yMin) + kMoveYMin; break;
      case 3: bound = fbits(b.yMax) - kMoveYMax; break;
      case 4: bound = depthBound(u, b.zMin); break;
      default: bound = depthBound(u, b.zMax); break;
    }
    const float s = static_cast<float>(bound);
    t = (B->pos[3] * s - B->pos[c]) / ((A->pos[c] - B->pos[c]) - (A->pos[3] - B->pos[3]) * s);
  }
  if (!(t > 0.0f)) t = 0.0f;  // NaN too
  if (t > 1.0f) t = 1.0f;
  const float r = 1.0f - t;
  auto mix = [&](float b, float a) { return r * b + t * a; };
  n->source = nullptr;
  // A coordinate both ends share (a flat polygon's depth, w under an affine
  // projection) is kept exactly: the mix would round it.
  for (int k = 0; k < 4; ++k) n->pos[k] = A->pos[k] == B->pos[k] ? A->pos[k] : mix(B->pos[k], A->pos[k]);
  if (urpUserPlanesActive(u) || ((u.flags.pf & URP_PF_FOG) && u.fog.fromObject))
    for (int k = 0; k < 4; ++k) n->obj[k] = mix(B->obj[k], A->obj[k]);
  else
    std::memcpy(n->obj, A->obj, sizeof n->obj);
  if (u.flags.pf & URP_PF_TEXTURE) n->u = mix(B->u, A->u), n->v = mix(B->v, A->v);
  else n->u = A->u, n->v = A->v;
  for (int k = 0; k < 4; ++k) n->color[k] = mix(B->color[k], A->color[k]);
  if (u.renderMode == GL_FEEDBACK)
    for (int k = 0; k < 4; ++k) n->tex[k] = mix(B->tex[k], A->tex[k]);
}

void urpftsClipDraw(GlContext* gc, int k, UrpClipVertex* v) {
  UrpState& u = gc->urp;
  UrpClipScratch& T = urpClipScratch();
  UrpVertex* d = v->source;
  if (!d) {
    d = &T.made[k == 0 ? 0 : (k & 1) ? 1 : 2];
    std::memcpy(d->obj, v->obj, sizeof d->obj);
    std::memcpy(d->xformed, v->pos, 3 * sizeof(float));
    d->clipW = v->pos[3];
    d->packetU = v->u, d->packetV = v->v;
    d->kt = u.currentVertex->kt;
    d->edgeFlag = v->edgeFlag;
    std::memcpy(d->litColor, v->color, sizeof d->litColor);
    if (u.renderMode == GL_FEEDBACK) std::memcpy(d->tex, v->tex, sizeof d->tex);
  }
  // Window coordinates, held inside the moved bounds (the bounds themselves
  // when exact) and the depth range.
  const float R = 1.0f / v->pos[3];
  float x = v->pos[0] * R, y = v->pos[1] * R, z = windowZ(u, v->pos, v->obj[3], R);
  const UrpWindowBounds& b = u.bounds;
  if (std::signbit(z)) z = 0;
  else if (z > u.xform.depthMax) z = u.xform.depthMax;
  const bool exact = exactPlanes(u);
  const float x0 = fbits(b.xMin), x1 = exact ? fbits(b.xMax) : fbits(b.xMax) - kMoveXMax;
  const float y0 = exact ? fbits(b.yMin) : static_cast<float>(fbits(b.yMin) + kMoveYMin);
  const float y1 = exact ? fbits(b.yMax) : fbits(b.yMax) - kClampYMax;
  if (!(x >= x0)) x = x0;
  else if (x > x1) x = x1;
  if (!(y >= y0)) y = y0;
  else if (y > y1) y = y1;
  d->window[0] = x, d->window[1] = y, d->window[2] = z;
  drawVertex(gc, k, d, T.drawEdge, T.drawPrev, true);
}

void urpftsClipDrawIn(GlContext* gc, int k, UrpVertex* v) {
  UrpState& u = gc->urp;
  UrpClipScratch& T = urpClipScratch();
  const float R = 1.0f / v->clipW;
  v->window[0] = v->xformed[0] * R, v->window[1] = v->xformed[1] * R;
  const float pos[4] = {v->xformed[0], v->xformed[1], v->xformed[2], v->clipW};
  v->window[2] = windowZ(u, pos, v->obj[3], R);
  drawVertex(gc, k, v, T.inEdge, T.inPrev, false);
}

void urpftsClipLine(GlContext* gc, uint32_t clipOr, UrpVertex* a, UrpVertex* b) {
  UrpState& u = gc->urp;
  u.general.clipPolygonMode = GL_LINE;
  urpftsClip(gc, clipOr, 0, a);
  urpftsClip(gc, clipOr, 1, b);
  UrpAssemblyNode* n = u.currentNode;
  u.currentVertex = n->vertex;
  // The strip goes on in the board from its last vertex.
  if ((u.openMode == GL_LINE_STRIP || u.openMode == GL_LINE_LOOP) && n->vertex->clipCode == 0 &&
      !(u.flags.pf2 & URP_PF2_CLOSING) && (u.flags.pf & URP_PF_DIRECT_OUTPUT))
    urpftsOutputVertex(gc, n->bankAddr + u.flatBankOffset, n->vertex, 0);
}

// ---- User clip planes ------------------------------------------------------------------

void __QL_ClipPlaneTS(GlContext* gc, GLenum plane, const GLdouble* e) {
  UrpState& u = gc->urp;
  if (plane < GL_CLIP_PLANE0 || plane > GL_CLIP_PLANE5) return __glSetUrpError(gc, GL_INVALID_ENUM);
  if (__glRejectInBegin(gc, __glSetUrpError)) return;
  __glMarkChange(gc->fe, GLCHG_CLIP_PLANE);
  u.UrpChangedMask |= URP_CHG_CLIP_PLANES;
  // Eye space: the equation times the inverse of the current model-view.
  float inv[16];
  urpftsInvertMatrix(gc, inv, u.modelview);
  UrpClipPlane& p = u.general.planes[plane - GL_CLIP_PLANE0];
  float* out[4] = {&p.a, &p.b, &p.c, &p.d};
  for (int c = 0; c < 4; ++c)
    *out[c] = static_cast<float>(e[0] * inv[4 * c] + e[1] * inv[4 * c + 1] + e[2] * inv[4 * c + 2] +
                                 e[3] * inv[4 * c + 3]);
}

void urpftsBeginChangedClipPlanes(GlContext* gc) {
  UrpState& u = gc->urp;
  const float* m = u.modelview;
  int n = 0;
  for (int i = 0; i < 6; ++i) {
    if (!u.clipPlaneEnable[i]) continue;
    const UrpClipPlane& s = u.general.planes[i];
    UrpClipPlane& a = u.general.active[n++];
    float* out[4] = {&a.a, &a.b, &a.c, &a.d};
    a.enable = 1;
    for (int c = 0; c < 4; ++c)
      *out[c] = s.a * m[4 * c] + s.b * m[4 * c + 1] + s.c * m[4 * c + 2] + s.d * m[4 * c + 3];
  }
  for (; n < 7; ++n) u.general.active[n] = UrpClipPlane{};
}

namespace {
template <bool Four>
void modelClip(GlContext* gc, const float* v) {
  UrpState& u = gc->urp;
  const float* o = u.currentVertex->obj;
  for (const UrpClipPlane* p = u.general.active; p->enable; ++p) {
    const float w = Four ? o[3] : 1.0f;
    if (p->a * o[0] + p->b * o[1] + p->c * o[2] + p->d * w < 0) {
      u.procs.vertexProc = u.procs.vertex4Proc = urpftsTransition;
      urpftsCancelQuadHalf(gc);
      return urpftsTransition(gc, v);
    }
  }
  u.procs.savedVertexProcs[Four ? 2 : 1](gc, v);
}
}  // namespace

void urpftsModelClip3(GlContext* gc, const float* v) { modelClip<false>(gc, v); }
void urpftsModelClip4(GlContext* gc, const float* v) { modelClip<true>(gc, v); }

void urpftsModelClipOut(GlContext* gc, const float* v) {
  UrpState& u = gc->urp;
  UrpVertex* cv = u.currentVertex;
  urpAttributeBookkeeping(u, cv->laneMask);
  u.flags.pf2 |= URP_PF2_TRANSITIONED;
  const UrpClipPlane* p = u.general.rejectPlane;
  if (!(planeValue(*p, cv->obj) >= 0)) return;
  u.procs.vertexProc = u.procs.vertex4Proc = urpftsTransition;
  urpftsTransition(gc, v);
}
