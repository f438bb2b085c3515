// Facing as state: urpftsSetDirection sets everything that depends on the
// face being drawn (polygon mode, cull decision, smoothing, polygon stipple,
// two-sided material) and is run at validation and again whenever a test
// finds that the facing flipped. The general path and the culled state test
// facing in object space against the eye; while a primitive is culled the
// model-cull functions stand in the vertex slots and only watch for the
// facing to flip back.
#include "oglnt/core/fbobj.h"
#include "urpclip.h"
#include "urpcore.h"
#include "urpdma.h"
#include "urptex.h"

namespace {
bool holdsTransition(const UrpState& u) { return u.procs.vertexProc == urpftsTransition; }
bool holdsModelCull(const UrpState& u) {
  const UrpVertexFn f = u.procs.vertexProc;
  return f == urpftsModelCull || f == urpftsModelCullQuads || f == urpftsModelCullQuadStrip;
}
void pendingTexture(GlContext* gc) {
  UrpState& u = gc->urp;
  if (!(u.flags.pf2 & URP_PF2_TEXTURE_PENDING)) return;
  u.flags.pf2 &= ~URP_PF2_TEXTURE_PENDING;
  urpftsSetupTextureState(gc);
  u.flags.pf3 |= URP_PF3_REEMIT;
}

// The facing value of the completed polygon in object space: its sign says
// which side the eye sees. The normal follows the order the vertices were
// given: fans and polygons around their first vertex, quads along their rim;
// a strip's records hold its triangle in turn, the node's parity says which.
float facingValue(const UrpState& u) {
  const UrpVertex* V = u.v;
  const UrpAssemblyNode* n0 = u.currentNode;
  const UrpVertex *a = &V[0], *b = &V[1], *c = &V[0], *d = &V[2];  // n = (a - b) x (c - d)
  if (u.openMode == GL_TRIANGLE_FAN || u.openMode == GL_POLYGON) {
    b = n0->attrSource, d = n0->vertex;
  } else if (u.openMode == GL_QUADS) {
    a = &V[3], b = &V[1], c = &V[0], d = &V[2];
  } else if (u.openMode == GL_QUAD_STRIP) {
    // The rim: the two older vertices, then the current one and its source.
    const int k = static_cast<int>(n0->vertex - V);
    const UrpVertex* p[4] = {&V[(k + 1) & 3], &V[(k + 2) & 3], n0->vertex, n0->attrSource};
    a = p[3], b = p[1], c = p[0], d = p[2];
  }
  float e[3], f[3];
  for (int i = 0; i < 3; ++i) e[i] = a->obj[i] - b->obj[i], f[i] = c->obj[i] - d->obj[i];
  const float n[3] = {e[1] * f[2] - e[2] * f[1], e[2] * f[0] - e[0] * f[2], e[0] * f[1] - e[1] * f[0]};
  const float* eye = u.facing.eye;
  if (!u.facing.eyeIsPoint) return n[0] * eye[0] + n[1] * eye[1] + n[2] * eye[2];
  const float* p = V[0].obj;
  return n[0] * (eye[3] * p[0] - eye[0]) + n[1] * (eye[3] * p[1] - eye[1]) + n[2] * (eye[3] * p[2] - eye[2]);
}

// Flips to the polygon's own facing when it differs; true when it did.
bool followFacing(GlContext* gc) {
  UrpState& u = gc->urp;
  const float f = facingValue(u);
  const uint32_t parity = u.openMode == GL_TRIANGLE_STRIP ? u.currentNode->reversed : 0;
  const uint32_t facing = (f < 0 ? 1u : 0u) ^ parity;
  if (facing == u.facing.facing || f == 0.0f) return false;
  urpftsSetDirection(gc, 1);
  return true;
}

template <GLenum Mode>
void modelCull(GlContext* gc, const float* v) {
  UrpState& u = gc->urp;
  UrpVertex* cv = u.currentVertex;
  urpAttributeBookkeeping(u, cv->laneMask);
  const UrpAssemblyNode* node = u.currentNode;
  if (!node->needsDraw || (Mode != 0 && !node->drawFn)) return;
  if (!followFacing(gc) || (u.flags.pf & URP_PF_CULLED)) return;
  u.procs.vertexProc = u.procs.vertex4Proc = urpftsTransition;
  u.skipCull = 1;
  urpftsTransition(gc, v);
}

// A turn between the halves of a quad belongs to that quad: a new primitive
// starts without one.
void noteQuadTurn(UrpState& u, int m) {
  if (!m) u.facing.reevaluate = 0;
  if (u.currentNode->drawFn == urpftsDrawQuadHalf2 && !holdsModelCull(u) && !holdsTransition(u))
    u.facing.reevaluate = 1;
}

// A flip of the facing inside a primitive, and with it the new face's
// smoothing; true when the board's antialiasing changed.
bool flipFacing(GlContext* gc) {
  UrpState& u = gc->urp;
  UrpPipeFlags& f = u.flags;
  u.facing.facing ^= 1;
  const GLenum pm = u.facing.facing == u.face.clockwise ? u.face.frontMode : u.face.backMode;
  const uint32_t smooth = pm == GL_POINT ? URP_PF2_POINT_SMOOTH : pm == GL_LINE ? URP_PF2_LINE_SMOOTH
                                                                               : URP_PF2_POLYGON_SMOOTH;
  const bool aa = f.pf2 & smooth;
  // The next primitive starts from the validation's facing again.
  u.UrpChangedMask |= URP_CHG_FACES;
  if (aa == static_cast<bool>(f.pf & URP_PF_ANTIALIAS)) return false;
  f.pf ^= URP_PF_ANTIALIAS;
  f.pf2 |= URP_PF2_TEXTURE_PENDING;
  if (GlFrameBuffer* fb = gc->board.fb) ZanSetAntialiasingEnable(fb, aa);
  return true;
}

// The face's flags: culled, filled or drawn as points, and the material
// records its vertices light with.
void chooseFaceFlags(UrpState& u, GLenum mode) {
  UrpPipeFlags& f = u.flags;
  const bool front = u.facing.facing == u.face.clockwise;
  f.pf &= ~(URP_PF_CULLED | URP_PF_FACE_FILL | URP_PF_FACE_POINT);
  for (UrpVertex& v : u.v) v.material = &v.front;
  if (mode == GL_POINTS) {
    f.pf |= URP_PF_FACE_POINT;
    return;
  }
  if (mode < GL_TRIANGLES) return;
  const GLenum pm = front ? u.face.frontMode : u.face.backMode;
  if (pm == GL_FILL) f.pf |= URP_PF_FACE_FILL;
  if (pm == GL_POINT) f.pf |= URP_PF_FACE_POINT;
  if (f.pf & URP_PF_CULL) {
    const GLenum c = u.face.cullFace;
    if (front ? (c == GL_FRONT || c == GL_FRONT_AND_BACK) : (c == GL_BACK || c == GL_FRONT_AND_BACK))
      f.pf |= URP_PF_CULLED;
  }
  if (!front && (f.pf & URP_PF_LIGHTING) && u.v[0].back.normalSign < 0)
    for (UrpVertex& v : u.v) v.material = &v.back;
}

// The vertex functions for the new face.
void chooseFaceVertexProcs(GlContext* gc, int m) {
  UrpState& u = gc->urp;
  UrpPipeFlags& f = u.flags;
  const bool transition = holdsTransition(u);
  const bool offset = f.pf2 & (URP_PF2_OFFSET_POINT | URP_PF2_OFFSET_LINE | URP_PF2_OFFSET_FILL);
  if (m && offset) urpftsBeginChangedSetPolyOffset(gc);
  const bool special = (f.pf & (URP_PF_SOFTWARE_RASTER | URP_PF_STIPPLE)) || (m && offset);
  if ((m && !transition) || special) {
    f.pf &= ~URP_PF_REJECTING;
    pendingTexture(gc);
    if (transition) {
      urpftsSetupCoreRoutinePointers(gc);
      u.procs.vertexProc = u.procs.vertex4Proc = urpftsTransition;
    } else if (special) {
      urpftsSetupCoreRoutinePointers(gc);
    } else {
      u.procs.vertexProc = u.procs.baseVertexProcs[0];
      u.procs.vertex4Proc = u.procs.baseVertexProcs[1];
    }
  }
  if (m && u.openMode == GL_POLYGON && !holdsTransition(u)) urpftsSetEnd(gc, u.openMode);
}

// The board state of the face: polygon stipple, point size or line width;
// true when a word changed.
bool updateFaceRaster(GlContext* gc, int m) {
  UrpState& u = gc->urp;
  UrpPipeFlags& f = u.flags;
  bool changed = false;
  const bool polyStipple = (f.pf2 & URP_PF2_POLYGON_STIPPLE) && (f.pf & URP_PF_FACE_FILL);
  if (polyStipple != static_cast<bool>(f.pf3 & URP_PF3_POLY_STIPPLE)) {
    if (GlFrameBuffer* fb = gc->board.fb) ZanSetPolyStippleEnable(fb, polyStipple);
    f.pf3 ^= URP_PF3_POLY_STIPPLE;
    changed = true;
  }
  // On the software path the board's width stays 1: the software
  // rasterizer's fragments go out as points of that size.
  if (m && u.openMode >= GL_TRIANGLES && !(f.pf & (URP_PF_FACE_FILL | URP_PF_SOFTWARE_RASTER)) &&
      u.pointSizeRound != u.lineWidth) {
    urpftsSetHWRasterState(gc);
    changed = true;
  }
  return changed;
}

// While the face is culled the model-cull functions hold the vertex slots.
void installModelCull(GlContext* gc) {
  UrpState& u = gc->urp;
  const GLenum mode = u.openMode;
  u.flags.pf &= ~URP_PF_REJECTING;
  pendingTexture(gc);
  u.procs.vertexProc = u.procs.vertex4Proc = mode == GL_QUADS        ? urpftsModelCullQuads
                                             : mode == GL_QUAD_STRIP ? urpftsModelCullQuadStrip
                                                                     : urpftsModelCull;
}

// Changed board state goes out at once inside a primitive; at validation the
// raster step that follows sends it.
void sendFaceRaster(GlContext* gc, int m) {
  UrpState& u = gc->urp;
  if (m) {
    u.flags.pf3 |= URP_PF3_REEMIT;
    urpftsProcessPingPongBuffers(gc);
  } else {
    u.UrpChangedMask |= URP_CHG_HW_RASTER;
  }
}
}  // namespace

// m is 0 at validation (the face of the cull mode) and 1 when a test found
// that the facing flipped inside a primitive.
void urpftsSetDirection(GlContext* gc, int m) {
  UrpState& u = gc->urp;
  UrpPipeFlags& f = u.flags;
  noteQuadTurn(u, m);
  bool boardChanged = false;
  if (m && u.openMode >= GL_TRIANGLES) boardChanged = flipFacing(gc);
  else u.facing.facing = u.face.cullFace == GL_BACK ? u.face.clockwise : u.face.clockwise ^ 1u;
  chooseFaceFlags(u, u.openMode);
  chooseFaceVertexProcs(gc, m);
  if (updateFaceRaster(gc, m)) boardChanged = true;
  if (f.pf & URP_PF_CULLED) installModelCull(gc);
  if (boardChanged) sendFaceRaster(gc, m);
  if (!(f.pf & URP_PF_CULLED) && (f.pf & URP_PF_LIGHTING)) f.pf |= URP_PF_MATERIAL_CHANGED;
}

void urpftsTransitionCulling(GlContext* gc) { followFacing(gc); }

void urpftsModelCull(GlContext* gc, const float* v) { modelCull<0>(gc, v); }
void urpftsModelCullQuads(GlContext* gc, const float* v) { modelCull<GL_QUADS>(gc, v); }
void urpftsModelCullQuadStrip(GlContext* gc, const float* v) { modelCull<GL_QUAD_STRIP>(gc, v); }
