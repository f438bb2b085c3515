// The general path as far as it stands: it takes a primitive off the core path
// once a vertex leaves the window bounds, keeps the vertices on the host with
// their clip codes, and writes whole primitives from the vertex records. A
// primitive wholly beyond one bound is rejected; the rest is drawn unclipped
// (the board's scissor clips in x and y), except that a primitive with a
// vertex at or behind the eye (clip w <= 0) is left undrawn and counted in
// `general.unclipped`: it needs the clipper. The general path keeps the vertex
// slots until the primitive ends.
#include <bit>
#include <cstring>
#include "urpcore.h"
#include "urpoutput.h"

namespace {
enum : uint32_t {
  CLIP_XMIN = 0x1,
  CLIP_XMAX = 0x2,
  CLIP_YMIN = 0x4,
  CLIP_YMAX = 0x8,
  CLIP_ZMIN = 0x10,
  CLIP_ZMAX = 0x20,
  CLIP_BEHIND = 0x40,  // clip w <= 0: no window position
};

inline float boundOf(uint32_t w) { return std::bit_cast<float>(w); }

}  // namespace

void urpftsWindowPosition(GlContext* gc, UrpVertex* v) {
  UrpState& u = gc->urp;
  const float* m = u.compositeMatrix;
  const float* o = v->obj;
  const float X = m[0] * o[0] + m[4] * o[1] + m[8] * o[2] + m[12] * o[3];
  const float Y = m[1] * o[0] + m[5] * o[1] + m[9] * o[2] + m[13] * o[3];
  const float Z = m[2] * o[0] + m[6] * o[1] + m[10] * o[2] + m[14] * o[3];
  const float W = m[3] * o[0] + m[7] * o[1] + m[11] * o[2] + m[15] * o[3];
  const UrpWindowBounds& b = u.bounds;
  const bool persp = u.flags.pf & URP_PF_PERSPECTIVE;
  uint32_t code = 0;
  if (X < boundOf(b.xMin) * W) code |= CLIP_XMIN;
  if (X > boundOf(b.xMax) * W) code |= CLIP_XMAX;
  if (Y < boundOf(b.yMin) * W) code |= CLIP_YMIN;
  if (Y > boundOf(b.yMax) * W) code |= CLIP_YMAX;
  if (persp) {
    if (W < boundOf(b.wMin)) code |= CLIP_ZMIN;
    if (W > boundOf(b.wMax)) code |= CLIP_ZMAX;
  } else {
    if (Z < boundOf(b.zMin) * W) code |= CLIP_ZMIN;
    if (Z > boundOf(b.zMax) * W) code |= CLIP_ZMAX;
  }
  if (!(W > 0)) {
    code |= CLIP_BEHIND;
    v->window[0] = v->window[1] = v->window[2] = 0;
  } else {
    const float r = 1.0f / W;
    v->window[0] = X * r;
    v->window[1] = Y * r;
    v->window[2] = persp ? u.depthFromW.depthScale * W + u.depthFromW.depthOffset : Z * r + u.orthoDepthBias;
  }
  v->clipW = W;
  v->clipCode = code;
  v->packetU = v->tex[0];
  v->packetV = v->tex[1];
}

namespace {
// Window position, clip code and colour of a record.
void project(GlContext* gc, UrpVertex* v) {
  urpftsWindowPosition(gc, v);
  urpftsShade(gc, v, 0);
}

// One packet from a record into a bank. Under flat shading every vertex of a
// primitive carries the colour of its provoking vertex (colour, when given).
void emit(GlContext* gc, UrpVertex* v, uint32_t bank, uint32_t command, const UrpVertex* colour) {
  UrpState& u = gc->urp;
  const uint32_t address = u.regBase + URP_REG_VERTEX_BANK0 + 0x40 * bank + u.flatBankOffset;
  if (!colour || colour == v) return urpftsOutputVertex(gc, address, v, command);
  float own[4];
  std::memcpy(own, v->litColor, sizeof own);
  std::memcpy(v->litColor, colour->litColor, sizeof own);
  urpftsOutputVertex(gc, address, v, command);
  std::memcpy(v->litColor, own, sizeof own);
}

void line(GlContext* gc, UrpVertex* a, UrpVertex* b, const UrpVertex* colour) {
  emit(gc, a, 0, 0, colour);
  emit(gc, b, 1, gc->urp.drawCommand[URP_CMD_LINE], colour);
}
void point(GlContext* gc, UrpVertex* a, const UrpVertex* colour) {
  emit(gc, a, 0, gc->urp.drawCommand[URP_CMD_POINT], colour);
}

struct Prim {
  UrpVertex* v[4];
  int n;
  int provoking;     // index of the vertex a flat primitive takes its colour from
  bool connected;    // strip or fan: every edge is drawn whatever the edge flags
  bool polygonStep;  // a later vertex of a polygon: one rim edge
};

// The primitive the current vertex completes, if any.
bool completed(UrpState& u, Prim& p) {
  UrpAssemblyNode* node = u.currentNode;
  const int id = static_cast<int>(node - u.graph.nodes);
  UrpVertex* cur = node->vertex;
  UrpVertex* prev = node->attrSource;
  UrpVertex* V = u.v;
  p = Prim{{cur}, 1, 0, false, false};
  switch (u.openMode) {
    case GL_POINTS:
      return true;
    case GL_LINES:
      if (id != 4) return false;
      p = Prim{{prev, cur}, 2, 1, false, false};
      return true;
    case GL_LINE_STRIP:
    case GL_LINE_LOOP:
      if (id == 6 || id == 9) return false;
      p = Prim{{prev, cur}, 2, 1, false, false};
      return true;
    case GL_TRIANGLES:
      if (id != 15) return false;
      p = Prim{{&V[0], &V[1], &V[2]}, 3, 2, false, false};
      return true;
    case GL_TRIANGLE_STRIP: {
      if (id < 19) return false;
      UrpVertex* pp = &V[3 - static_cast<int>(cur - V) - static_cast<int>(prev - V)];
      if (node->reversed) p = Prim{{prev, pp, cur}, 3, 2, true, false};
      else p = Prim{{pp, prev, cur}, 3, 2, true, false};
      return true;
    }
    case GL_TRIANGLE_FAN:
      if (id < 28) return false;
      p = Prim{{&V[0], prev, cur}, 3, 2, true, false};
      return true;
    case GL_POLYGON:
      if (id < 33) return false;
      p = Prim{{&V[0], prev, cur}, 3, 0, false, id != 33};
      return true;
    case GL_QUADS:
      if (id != 38) return false;
      p = Prim{{&V[0], &V[1], &V[2], &V[3]}, 4, 3, false, false};
      return true;
    case GL_QUAD_STRIP: {
      if (node->drawFn != urpftsDrawQuadHalf2) return false;
      const int k = static_cast<int>(cur - V);
      p = Prim{{&V[(k + 1) & 3], &V[(k + 2) & 3], cur, prev}, 4, 2, true, false};
      return true;
    }
    default:
      return false;
  }
}

// Front or back, and culled, from the winding in window coordinates (y down:
// a counter-clockwise triangle of the application has a negative area here).
bool culledFace(UrpState& u, const Prim& p, GLenum* mode) {
  const float* a = p.v[0]->window;
  const float* b = p.v[1]->window;
  const float* c = p.v[2]->window;
  float area = (b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]);
  bool front = (area < 0) != (u.face.clockwise != 0);
  *mode = front ? u.face.frontMode : u.face.backMode;
  if (u.skipCull || !(u.flags.pf & URP_PF_CULL)) return false;
  return u.face.cullFace == GL_FRONT_AND_BACK || (u.face.cullFace == GL_FRONT) == front;
}

void drawPolygonPrim(GlContext* gc, const Prim& p) {
  UrpState& u = gc->urp;
  GLenum mode;
  if (culledFace(u, p, &mode)) return;
  UrpVertex* const* v = p.v;
  const UrpVertex* colour = (u.flags.pf & URP_PF_FLAT) ? v[p.provoking] : nullptr;
  if (mode == GL_FILL) {
    // A triangle, or a quad as (0, 1, 2) and (0, 2, 3).
    for (int t = 0; t < p.n - 2; ++t) {
      emit(gc, v[0], 0, 0, colour);
      emit(gc, v[t + 1], 1, 0, colour);
      emit(gc, v[t + 2], 2, u.drawCommand[URP_CMD_TRIANGLE], colour);
    }
    return;
  }
  if (p.polygonStep) {
    // One rim edge of a polygon outline, or its new vertex as a point.
    if (mode == GL_LINE) {
      if (v[1]->edgeFlag) line(gc, v[1], v[2], colour);
    } else if (v[2]->edgeFlag) {
      point(gc, v[2], colour);
    }
    return;
  }
  const bool polygonFirst = u.openMode == GL_POLYGON;
  for (int i = 0; i < p.n; ++i) {
    UrpVertex* a = v[i];
    if (!p.connected && !a->edgeFlag) continue;
    if (mode == GL_POINT) point(gc, a, colour);
    else if (!(polygonFirst && i == p.n - 1)) line(gc, a, v[(i + 1) % p.n], colour);  // a polygon closes at End
  }
}

void drawPrim(GlContext* gc, const Prim& p) {
  UrpState& u = gc->urp;
  uint32_t all = ~0u, any = 0;
  for (int i = 0; i < p.n; ++i) all &= p.v[i]->clipCode, any |= p.v[i]->clipCode;
  if (all & ~CLIP_BEHIND) return;  // wholly beyond one bound
  if (any & CLIP_BEHIND) {
    ++u.general.unclipped;
    return;
  }
  if (p.n >= 3 && (u.flags.pf2 & URP_PF2_POLY_OFFSET)) urpftsTransCalcPolyOffset(gc, p.v, p.n);
  const UrpVertex* colour = (u.flags.pf & URP_PF_FLAT) ? p.v[p.provoking] : nullptr;
  if (p.n == 1) return point(gc, p.v[0], colour);
  if (p.n == 2) return line(gc, p.v[0], p.v[1], colour);
  drawPolygonPrim(gc, p);
}

// The closing edge of a line loop or polygon outline at End.
void closeFromRecords(GlContext* gc) {
  UrpState& u = gc->urp;
  const int id = static_cast<int>(u.currentNode - u.graph.nodes);
  UrpVertex* last = u.currentNode->attrSource;
  Prim p{};
  if (u.openMode == GL_LINE_LOOP) {
    if (id != 11 && id != 12) return;
    p = Prim{{last, &u.v[2]}, 2, 1, false, false};
  } else {
    if (id < 34 || !last->edgeFlag) return;
    p = Prim{{last, &u.v[0]}, 2, 1, false, false};
  }
  drawPrim(gc, p);
}
}  // namespace

void urpftsTransition(GlContext* gc, const float*) {
  UrpState& u = gc->urp;
  if (u.flags.pf2 & URP_PF2_CLOSING) {
    u.flags.pf2 &= ~URP_PF2_CLOSING;
    if (!u.general.active)
      for (UrpVertex& r : u.v) project(gc, &r);
    closeFromRecords(gc);
    u.skipCull = 0;
    return;
  }
  UrpVertex* cv = u.currentVertex;
  UrpAttrMasks& m = u.masks;
  m.pending = (m.given | m.pending) & ~cv->laneMask;
  m.materialPending = (m.materialGiven | m.materialPending) & ~cv->laneMask;
  m.given = m.materialGiven = 0;
  u.flags.pf2 |= URP_PF2_TRANSITIONED;
  if (!u.general.active) {
    // The records of the vertices the core path wrote get their window
    // positions and codes now; the closing edge of a loop or an outline is
    // drawn from them at End.
    u.general.active = 1;
    for (UrpVertex& r : u.v)
      if (&r != cv) project(gc, &r);
    bool outline = u.openMode == GL_POLYGON && !(u.flags.pf & (URP_PF_FACE_FILL | URP_PF_FACE_POINT));
    if (u.openMode == GL_LINE_LOOP || outline) {
      u.flags.pf |= URP_PF_CLOSE_VIA_GENERAL;
      u.procs.endProc = urpftsEndFullMunge;
    }
  }
  project(gc, cv);
  Prim p;
  if (completed(u, p)) drawPrim(gc, p);
}

void urpftsResetVertexTrivialAccept(GlContext* gc) {
  UrpState& u = gc->urp;
  u.general.active = 0;
  u.procs.vertexProc = u.procs.baseVertexProcs[0];
  u.procs.vertex4Proc = u.procs.baseVertexProcs[1];
  u.flags.pf2 &= ~URP_PF2_TRANSITIONED;
}
