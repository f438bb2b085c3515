// The general path: once a vertex leaves the window bounds (or the state
// needs per-polygon work such as a sloped polygon offset) urpftsTransition
// holds both vertex slots. For each completed primitive it transforms every
// vertex again with full clip codes, culls, shades, and draws it straight
// into the banks or through the clipper; then it hands the slots back to the
// core functions (wholly inside), to a reject function (wholly beyond one
// plane), or keeps them.
#include "urpclip.h"
#include <bit>
#include <cmath>
#include <cstring>
#include "urpcore.h"
#include "urpdma.h"
#include "urpoutput.h"
#include "urptex.h"

namespace {
using urpbits::sbits, urpbits::sword, urpbits::fbits;
inline bool isZero(float f) { return f == 0.0f; }

// Nudges and tolerance bands of the bound tests (single precision unless noted).
constexpr float kBand = 0.002f;
constexpr double kBandExtra = 0.0001;
constexpr float kNudge = 0.063f;
constexpr double kPushLimit = 0.001;

bool polygonMode(GLenum m) { return m >= GL_TRIANGLES; }

// The host's slots report primitives (feedback, selection) rather than draw them.
bool reportsPrimitives(const UrpState& u) {
  return (u.flags.pf & URP_PF_SOFTWARE_RASTER) && u.renderMode != GL_RENDER;
}

// The vertices of the primitive the current node completes, in the order the
// clipper takes them (quads in perimeter order, polygons as the fan triangle
// around the first vertex); the count.
int primitiveVertices(UrpState& u, UrpVertex* out[4]) {
  UrpAssemblyNode* n = u.currentNode;
  UrpVertex* V = u.v;
  switch (u.openMode) {
    case GL_POINTS:
      out[0] = n->vertex;
      return 1;
    case GL_LINES:
    case GL_LINE_STRIP:
    case GL_LINE_LOOP:
      out[0] = n->attrSource, out[1] = n->vertex;
      if (u.flags.pf2 & URP_PF2_CLOSING) out[1] = &V[2];
      return 2;
    case GL_QUADS:
      for (int i = 0; i < 4; ++i) out[i] = &V[i];
      return 4;
    case GL_QUAD_STRIP: {
      const int k = static_cast<int>(n->vertex - V);
      out[0] = &V[(k + 1) & 3], out[1] = &V[(k + 2) & 3], out[2] = n->vertex, out[3] = n->attrSource;
      return 4;
    }
    case GL_TRIANGLE_STRIP:
      // Feedback and selection take OpenGL's order, which keeps the face's
      // winding: (v[i], v[i+1], v[i+2]), the first two swapped for odd i.
      // What is drawn takes the records in turn on either path, so that the
      // clipper cuts the same polygon from the same vertex and the host's
      // fan is the board's.
      if (!reportsPrimitives(u)) break;
      out[0] = n->reversed ? n->attrSource : n->prev->attrSource;
      out[1] = n->reversed ? n->prev->attrSource : n->attrSource;
      out[2] = n->vertex;
      return 3;
    case GL_TRIANGLE_FAN:
      if (!reportsPrimitives(u)) break;
      out[0] = &V[0], out[1] = n->attrSource, out[2] = n->vertex;
      return 3;
    case GL_POLYGON:
      out[0] = &V[0], out[1] = n->attrSource, out[2] = n->vertex;
      if (u.flags.pf2 & URP_PF2_CLOSING) out[0] = n->attrSource, out[1] = &V[0];  // the closing edge
      return (u.flags.pf2 & URP_PF2_CLOSING) ? 2 : 3;
    default:
      break;
  }
  out[0] = &V[0], out[1] = &V[1], out[2] = &V[2];
  return 3;
}

// The node completes a primitive.
bool completes(const UrpState& u) { return urpCompletesPrimitive(u); }

void seedFacing(UrpState& u, const UrpVertex* older, const UrpVertex* newer) {
  u.facing.p0[0] = older->window[0], u.facing.p0[1] = older->window[1];
  u.facing.p1[0] = newer->window[0], u.facing.p1[1] = newer->window[1];
}

// Vertices of one primitive into the banks, fill face, nothing to clip.
void drawDirect(GlContext* gc, UrpVertex* const* p) {
  UrpState& u = gc->urp;
  const uint32_t T = u.drawCommand[URP_CMD_TRIANGLE];
  UrpVertex* V = u.v;
  auto put = [&](UrpVertex* v, int bank, uint32_t command) { urpftsOutputVertex(gc, urpBankAddress(u, bank), v, command); };
  switch (u.openMode) {
    case GL_QUADS:
      // The quad's halves around the diagonal the board's own halves use.
      put(p[0], 0, 0);
      put(p[2], 1, 0);
      if (!u.general.halfDrawn) put(p[1], 2, T);
      put(p[3], 2, T);
      break;
    case GL_QUAD_STRIP: {
      // The halves (oldest, older, newer) and (older, newer, newest) over the
      // banks the strip's nodes give the two newest vertices, so that the
      // next core vertex finds them where it expects: the older vertex and
      // the newer one in their own banks, the oldest and then the newest in
      // the newest one's bank.
      const UrpAssemblyNode* node = u.currentNode;
      const int newest = static_cast<int>(node->bankIndex), newer = static_cast<int>(node->prev->bankIndex);
      put(p[1], 3 - newest - newer, 0);
      put(p[3], newer, 0);
      if (!u.general.halfDrawn) put(p[0], newest, T);
      put(p[2], newest, T);
      break;
    }
    default:
      // Record k in bank k: the layout the next core vertex of a strip, fan
      // or polygon expects.
      put(&V[0], 0, 0), put(&V[1], 1, 0), put(&V[2], 2, T);
      if (u.openMode != GL_TRIANGLES) {
        const bool fan = u.openMode != GL_TRIANGLE_STRIP;
        seedFacing(u, fan ? &V[0] : u.currentNode->attrSource, u.currentNode->vertex);
      }
      break;
  }
}

// The primitive through the clipper, or as outlines and points of its own.
void drawClipped(GlContext* gc, UrpVertex* const* p, int n) {
  UrpState& u = gc->urp;
  const uint32_t OR = u.general.clipOr;
  const uint32_t pf = u.flags.pf;
  u.general.clipPolygonMode = (pf & URP_PF_FACE_FILL) ? GL_FILL : (pf & URP_PF_FACE_POINT) ? GL_POINT : GL_LINE;
  if (n == 1) {
    if (!OR) urpftsClip(gc, 0, 0, p[0]);
    return;
  }
  if (n == 2 && u.openMode == GL_POLYGON && u.general.clipPolygonMode == GL_POINT) {
    // A polygon's closing edge drawn as points: only the vertices cuts make
    // on it, its ends being drawn with the fan.
    if (!OR) return;
    const uint32_t saved[2] = {p[0]->edgeFlag, p[1]->edgeFlag};
    for (UrpVertex* v : {p[0], p[1]}) v->edgeFlag = (v->edgeFlag != 0) | URP_EDGE_UNDRAWN;
    urpftsClip(gc, OR, 0, p[0]);
    urpftsClip(gc, OR, 1, p[1]);
    p[0]->edgeFlag = saved[0], p[1]->edgeFlag = saved[1];
    return;
  }
  if (n == 2) {
    // Each of GL_LINES's segments restarts the stipple, cut or not.
    if (u.openMode == GL_LINES) u.flags.pf |= URP_PF_STIPPLE_RESET;
    if (pf & URP_PF_SOFTWARE_RASTER) {
      u.general.clipPolygonMode = GL_LINE;
      urpftsClip(gc, OR, 0, p[0]);
      urpftsClip(gc, OR, 1, p[1]);
    } else {
      urpftsClipLine(gc, OR, p[0], p[1]);
    }
    return;
  }
  auto triangle = [&](UrpVertex* a, UrpVertex* b, UrpVertex* c) {
    urpftsClip(gc, OR, 0, a);
    urpftsClip(gc, OR, 1, b);
    urpftsClip(gc, OR, 2, c);
    urpftsClip(gc, OR, -1, a);
  };
  if (n == 4) {
    // Feedback reports a quad the clipper cuts as the one polygon it is.
    const bool whole = OR && u.renderMode == GL_FEEDBACK && !u.general.halfDrawn;
    if (u.general.clipPolygonMode == GL_FILL && !whole) {
      // Two triangles around the diagonal of the board's own halves.
      if (u.openMode == GL_QUADS) {
        if (!u.general.halfDrawn) triangle(p[0], p[1], p[2]);
        triangle(p[0], p[2], p[3]);
      } else {
        // (reported in the quad's own winding)
        if (!u.general.halfDrawn) triangle(p[0], p[1], p[3]);
        if (reportsPrimitives(u)) triangle(p[1], p[2], p[3]);
        else triangle(p[1], p[3], p[2]);
      }
      return;
    }
    for (int i = 0; i < 4; ++i) urpftsClip(gc, OR, i, p[i]);
    urpftsClip(gc, OR, -1, p[0]);
    return;
  }
  if (u.openMode != GL_POLYGON || u.general.clipPolygonMode == GL_FILL) return triangle(p[0], p[1], p[2]);
  // A polygon's fan triangle drawn as outline or points: only its rim edges
  // (the closing one comes at End) and each vertex once. As points the flags
  // stay for the cuts to take, the other edges marked inner.
  const uint32_t saved[3] = {p[0]->edgeFlag, p[1]->edgeFlag, p[2]->edgeFlag};
  const bool first = u.currentNode == &u.graph.nodes[URP_NODE_POLYGON_3];
  if (u.general.clipPolygonMode == GL_LINE) {
    p[2]->edgeFlag = 0;
    if (!first) p[0]->edgeFlag = 0;
  } else {
    for (int i = 0; i < 3; ++i) p[i]->edgeFlag = saved[i] != 0;
    p[2]->edgeFlag |= URP_EDGE_INNER;
    if (!first) p[0]->edgeFlag |= URP_EDGE_INNER | URP_EDGE_UNDRAWN, p[1]->edgeFlag |= URP_EDGE_UNDRAWN;
  }
  triangle(p[0], p[1], p[2]);
  for (int i = 0; i < 3; ++i) p[i]->edgeFlag = saved[i];
}
}  // namespace

// ---- Transform with full clip codes ---------------------------------------------------

namespace {
// A vertex transformed with full clip codes: its clip position (X, Y, Z), W
// and its reciprocal R, its window position and its bound codes.
struct FullXform {
  float X, Y, Z, W, R;
  float win[3];
  uint32_t code;
};

// The bound codes of an orthographic vertex in window coordinates. When drawn,
// one just inside the right bound or just below the top one is nudged further
// in; in feedback and selection (exact) the bounds hold as they are, a vertex
// on one inside.
uint32_t orthoBoundCodes(const UrpWindowBounds& b, FullXform& t, bool exact) {
  uint32_t code = 0;
  const float x0 = fbits(b.xMin), x1 = fbits(b.xMax), y0 = fbits(b.yMin), y1 = fbits(b.yMax);
  if (t.X < x0) code |= URP_CLIP_XMIN;
  else if (exact ? t.X > x1 : t.X > x1 + kBand + kBandExtra) code |= URP_CLIP_XMAX;
  else if (!exact && t.X >= x1 - kNudge) t.X -= 2 * kNudge;
  if (t.Y > y1) code |= URP_CLIP_YMAX;
  else if (exact ? t.Y < y0 : t.Y < y0 - kBand - kBandExtra) code |= URP_CLIP_YMIN;
  else if (!exact && t.Y <= y0 - kPushLimit) t.Y = static_cast<float>(t.Y + kNudge + kPushLimit);
  if (t.Z < fbits(b.zMin)) code |= URP_CLIP_ZMIN;
  else if (t.Z > fbits(b.zMax)) code |= URP_CLIP_ZMAX;
  return code;
}

// Under an orthographic projection W is the vertex's own w: the composite
// divides the projection's and the modelview's w scales out.
void xformOrtho(const UrpState& u, float objW, FullXform& t) {
  const UrpWindowBounds& b = u.bounds;
  t.W = objW * u.compositeMatrix[15];
  if (!(t.W > 0.0f)) {
    // At or behind the eye: tested and clipped in homogeneous window
    // coordinates like a perspective vertex; outside the near bound.
    t.Z += u.orthoDepthBias * t.W;
    t.R = 0;
    t.win[0] = t.X, t.win[1] = t.Y, t.win[2] = t.Z;
    t.code = urpClipCodeOf(b, t.X, t.Y, t.Z, t.W) | URP_CLIP_ZMIN;
    return;
  }
  if (t.W != 1.0f) {
    t.R = 1.0f / t.W;
    t.X *= t.R, t.Y *= t.R, t.Z *= t.R;
  }
  t.W = t.R = 1.0f;  // the position is in window coordinates now
  // (the depth range bounds the depth before its offset, which OpenGL adds
  // to the fragments of what clipping keeps)
  const bool inside = urpInsideXY(b, t.X, t.Y) && sbits(t.Z) >= sword(b.zMin) && sbits(t.Z) <= sword(b.zMax);
  if (!inside) t.code = orthoBoundCodes(b, t, u.renderMode != GL_RENDER);
  t.Z += u.orthoDepthBias;
  t.win[0] = t.X, t.win[1] = t.Y, t.win[2] = t.Z;
}

// A perspective W kept off zero and within 1e20 either way.
float boundedW(float W, float X, float Y) {
  if (isZero(W)) {
    W = (!isZero(X) && !isZero(Y)) ? static_cast<float>(1.0 / (double(Y) * double(X) * 1e6)) : 1e-20f;
    if (isZero(W)) W = 1e-20f;
  }
  if (W > 1e20f) W = 1e20f;
  else if (W < -1e20f) W = -1e20f;
  return W;
}

// The bound codes of a perspective vertex, tested against the bounds times
// W; the nudges (when drawn, as above) move its window position and its clip
// position with it.
uint32_t perspBoundCodes(const UrpWindowBounds& b, FullXform& t, bool exact) {
  uint32_t code = 0;
  const float W = t.W;
  const float x0 = fbits(b.xMin) * W, x1 = fbits(b.xMax) * W, y0 = fbits(b.yMin) * W, y1 = fbits(b.yMax) * W;
  if (t.X < x0) code |= URP_CLIP_XMIN;
  else if (exact ? t.X > x1 : t.X > x1 + kBand + kBandExtra) code |= URP_CLIP_XMAX;
  else if (!exact && t.X >= x1 - kNudge) t.win[0] -= kNudge, t.X = t.win[0] * W;
  if (exact ? t.Y < y0 : t.Y < y0 - kBand - kBandExtra) code |= URP_CLIP_YMIN;
  else if (!exact && t.Y <= y0 - kPushLimit) t.win[1] += kNudge, t.Y = t.win[1] * W;
  else if (t.Y > y1) code |= URP_CLIP_YMAX;
  if (t.Z < fbits(b.zMin) * W) code |= URP_CLIP_ZMIN;
  else if (t.Z > fbits(b.zMax) * W) code |= URP_CLIP_ZMAX;
  return code;
}

void xformPersp(const UrpState& u, float objW, float clipW, FullXform& t) {
  const UrpWindowBounds& b = u.bounds;
  t.W = boundedW(clipW, t.X, t.Y);
  t.R = 1.0f / t.W;
  t.win[0] = t.X * t.R, t.win[1] = t.Y * t.R;
  // A vertex whose eye w is not 1 lies between the depth bounds by its own
  // window z: the w bounds hold for eye w 1 only.
  const bool eyeW = urpEyeDepthPath(u, objW);
  t.win[2] = eyeW ? urpDepthOfClip(u.depthFromW, t.Z, t.W) : t.W * u.depthFromW.depthScale + u.depthFromW.depthOffset;
  const bool depthInside = eyeW ? t.W > 0 && t.Z >= fbits(b.zMin) * t.W && t.Z <= fbits(b.zMax) * t.W
                                : sbits(t.W) >= sword(b.wMin) && sbits(t.W) <= sword(b.wMax);
  const bool inside = urpInsideXY(b, t.win[0], t.win[1]) && depthInside;
  if (!inside) t.code = perspBoundCodes(b, t, u.renderMode != GL_RENDER);
}

// One bit for each active user plane the object position lies outside of,
// the first plane's highest.
uint32_t userPlaneCodes(const UrpState& u, const float* obj) {
  uint32_t user = 0;
  for (const UrpClipPlane* p = u.general.active; p->enable; ++p) {
    user <<= 1;
    if (p->a * obj[0] + p->b * obj[1] + p->c * obj[2] + p->d * obj[3] < 0) user |= URP_CLIP_USER;
  }
  return user;
}

// urpftsXform with the vertex's clip position c already taken.
void xformFrom(GlContext* gc, UrpVertex* v, const float c[4]) {
  UrpState& u = gc->urp;
  FullXform t{c[0], c[1], c[2], 0, 0, {}, 0};
  if (u.flags.pf & URP_PF_PERSPECTIVE) xformPersp(u, v->obj[3], c[3], t);
  else xformOrtho(u, v->obj[3], t);
  // A vertex without a finite position lies outside every bound.
  if (!std::isfinite(t.X) || !std::isfinite(t.Y) || !std::isfinite(t.Z) || !std::isfinite(t.W)) {
    t.code = URP_CLIP_BOUNDS;
    t.win[0] = t.win[1] = t.win[2] = 0;
    ++u.general.nonFinite;
  }
  v->xformed[0] = t.X, v->xformed[1] = t.Y, v->xformed[2] = t.Z;
  v->clipW = t.W, v->invW = t.R;
  for (int i = 0; i < 3; ++i) v->window[i] = v->sr.window[i] = t.win[i];
  v->clipCode = t.code | userPlaneCodes(u, v->obj);
}
}  // namespace

void urpftsXform(GlContext* gc, UrpVertex* v) {
  float c[4];
  urpMatrixVector(gc->urp.compositeMatrix, v->obj, c);
  xformFrom(gc, v, c);
}

void urpftsXformRasterPos(GlContext* gc, UrpVertex* v) {
  UrpState& u = gc->urp;
  // A y just above the maximum counts as on it (kUrpRasterOnBound). The
  // transform tests the bounds, not their lanes, so only the bound moves here
  // and is put back after.
  const uint32_t saved = u.bounds.yMax;
  const float* m = u.compositeMatrix;
  const float* o = v->obj;
  const bool persp = u.flags.pf & URP_PF_PERSPECTIVE;
  float c[4];
  urpMatrixVector(m, o, c);
  const float Y = c[1], W = persp ? c[3] : o[3] * m[15];
  const float yMax = fbits(u.bounds.yMax);
  const bool onBound = W > 0 && Y / W > yMax && Y / W < yMax + kUrpRasterOnBound;
  if (onBound) u.bounds.yMax = std::bit_cast<uint32_t>(Y / W);
  xformFrom(gc, v, c);
  u.bounds.yMax = saved;
  if (onBound && !(v->clipCode & URP_CLIP_BOUNDS)) urpRasterYOnBound(u, v, yMax);
}

namespace {
// The packet u, v of a vertex the general path draws: board u, v as the core
// functions give them (texture matrix or generation, folded into the board's
// range), or the coordinates as they stand when they go to the board directly.
void packetTexCoords(GlContext* gc, UrpVertex* v) {
  UrpState& u = gc->urp;
  if ((u.flags.pf & URP_PF_TEXTURE) && u.procs.texUVProc && !(u.flags.pf2 & URP_PF2_DIRECT_TEXCOORD)) {
    u.procs.texUVProc(gc, v);
    v->packetU = v->boardU, v->packetV = v->boardV;
    return;
  }
  v->packetU = v->tex[0];
  v->packetV = v->tex[1];
}
}  // namespace

void urpftsWindowPosition(GlContext* gc, UrpVertex* v) {
  urpftsXform(gc, v);
  packetTexCoords(gc, v);
}

void urpftsXformAll(GlContext* gc) {
  UrpState& u = gc->urp;
  UrpGeneralState& g = u.general;
  UrpVertex* p[4];
  const int n = primitiveVertices(u, p);
  const bool offset = polygonMode(u.openMode) && (u.flags.pf2 & URP_PF2_POLY_OFFSET);
  if (offset) urpftsTransCalcPolyOffset(gc);
  g.clipOr = 0, g.clipAnd = ~0u, g.nonFinite = 0;
  for (int i = 0; i < n; ++i) {
    urpftsWindowPosition(gc, p[i]);
    g.clipOr |= p[i]->clipCode;
    g.clipAnd &= p[i]->clipCode;
  }
  if (offset) urpftsTransUncalcPolyOffset(gc);
  if (u.openMode == GL_LINE_LOOP || u.openMode == GL_POLYGON) {
    u.flags.pf |= URP_PF_CLOSE_VIA_GENERAL;
    if (!(u.flags.pf & URP_PF_SOFTWARE_RASTER)) u.procs.endProc = urpftsEndFullMunge;
    if (u.openMode == GL_POLYGON) g.transitionVertex = &u.v[0];
    else if (u.flags.pf2 & URP_PF2_CLOSING) g.transitionVertex = &u.v[2];
  }
}

// ---- Shading ----------------------------------------------------------------------------

void urpftsShadeAll(GlContext* gc) {
  UrpState& u = gc->urp;
  const uint32_t pf2 = u.flags.pf2;
  u.flags.pf2 &= ~URP_PF2_PRIM_KT;
  UrpVertex* t = u.general.transitionVertex;
  urpftsShade(gc, t, 0);
  UrpVertex* p[4];
  const int n = primitiveVertices(u, p);
  const bool flat = u.flags.pf & URP_PF_FLAT;
  // The rasterizer takes a flat primitive's colour from its source's copy,
  // which a quad's first half reaches before the source is drawn.
  if (flat) std::memcpy(t->sr.color, t->litColor, sizeof t->litColor);
  for (int i = 0; i < n; ++i) {
    if (p[i] == t) continue;
    if (flat) {
      std::memcpy(p[i]->litColor, t->litColor, sizeof t->litColor);
      std::memcpy(p[i]->sr.color, t->litColor, sizeof t->litColor);
    } else {
      urpftsShade(gc, p[i], 0);
    }
  }
  u.flags.pf2 = pf2;
  UrpVertex* own = u.currentNode->vertex;
  u.currentVertex = own;
  if ((pf2 & URP_PF2_PRIM_KT) && (u.flags.pf & URP_PF_TEXTURE) && u.procs.texKtProc) u.procs.texKtProc(gc, own);
  else own->kt = u.texRange.defaultKt;
}

// ---- Drawing -------------------------------------------------------------------------------

void urpftsTransitionClip(GlContext* gc) {
  UrpState& u = gc->urp;
  UrpAssemblyNode* node = u.currentNode;
  u.currentVertex = node->vertex;
  UrpVertex* p[4];
  const int n = primitiveVertices(u, p);
  const uint32_t pf = u.flags.pf;
  const bool direct = polygonMode(u.openMode) && n > 2 && u.general.clipOr == 0 && (pf & URP_PF_FACE_FILL) &&
                      (pf & URP_PF_DIRECT_OUTPUT) && !(pf & URP_PF_SOFTWARE_RASTER);
  if (direct) drawDirect(gc, p);
  else drawClipped(gc, p, n);
  if (pf & URP_PF_SOFTWARE_RASTER) urpfTransitionCapture(gc);
  u.currentVertex = node->vertex;
}

void urpftsRestoreVertex(GlContext* gc, uint32_t bank, UrpVertex* v) {
  UrpFacingState& f = gc->urp.facing;
  f.p0[0] = f.p1[0], f.p0[1] = f.p1[1];
  f.p1[0] = v->window[0], f.p1[1] = v->window[1];
  urpftsOutputVertex(gc, bank, v, 0);
}

// Whether the banks are as the next core vertex expects after the general
// path drew the primitive: independent primitives need nothing, line strips
// got their last vertex back, filled strips and fans were drawn record k into
// bank k. Outlines and points of strips and fans stay on the general path to
// the end of the primitive.
static bool banksReady(const UrpState& u, bool direct) {
  switch (u.openMode) {
    case GL_POINTS:
    case GL_LINES:
    case GL_LINE_STRIP:
    case GL_LINE_LOOP:
    case GL_TRIANGLES:
    case GL_QUADS:
      return true;
    default:
      return direct;
  }
}

void urpftsResetVertexTrivialAccept(GlContext* gc) {
  UrpState& u = gc->urp;
  if (u.flags.pf & URP_PF_STIPPLE) {
    urpftsSetupCoreRoutinePointers(gc);
  } else {
    u.procs.vertexProc = u.procs.baseVertexProcs[0];
    u.procs.vertex4Proc = u.procs.baseVertexProcs[1];
  }
  UrpAssemblyNode* n = u.currentNode;
  seedFacing(u, (u.flags.pf & URP_PF_FIRST_ANCHOR) ? &u.v[0] : n->attrSource, n->vertex);
}

void urpftsSetupRejectFunctions(GlContext* gc) {
  UrpState& u = gc->urp;
  const uint32_t AND = u.general.clipAnd;
  u.flags.pf |= URP_PF_REJECTING;
  static const UrpVertexFn ortho[6] = {urpftsOrthoOutMinX, urpftsOrthoOutMaxX, urpftsOrthoOutMinY,
                                       urpftsOrthoOutMaxY, urpftsOrthoOutMinZ, urpftsOrthoOutMaxZ};
  static const UrpVertexFn persp[6] = {urpftsPerspOutMinX, urpftsPerspOutMaxX, urpftsPerspOutMinY,
                                       urpftsPerspOutMaxY, urpftsPerspOutMinZ, urpftsPerspOutMaxZ};
  UrpVertexFn f = nullptr;
  for (int i = 0; i < 6 && !f; ++i)
    if (AND & (1u << i)) f = ((u.flags.pf & URP_PF_PERSPECTIVE) ? persp : ortho)[i];
  if (!f) {
    int count = 0;
    while (u.general.active[count].enable) ++count;
    for (int i = 0; i < count; ++i)
      if (AND & (URP_CLIP_USER << (count - 1 - i))) {
        u.general.rejectPlane = &u.general.active[i];
        break;
      }
    f = urpftsModelClipOut;
  }
  u.procs.vertexProc = u.procs.vertex4Proc = f;
}

void urpftsTransCalcPolyOffset(GlContext* gc) {
  UrpState& u = gc->urp;
  const float* m = u.compositeMatrix;
  const bool persp = u.flags.pf & URP_PF_PERSPECTIVE;
  // Drawn into a buffer of another metric, the slope is window z's: it moves
  // window z before the conversion (zBias), where a stored-depth slope would
  // read back larger or smaller than it is by the metric's curvature.
  const bool foreign = u.depthForeign;
  float x[3], y[3], z[3];
  for (int i = 0; i < 3; ++i) {
    const float* o = u.v[i].obj;
    float c[4];
    urpMatrixVector(m, o, c);
    const float X = c[0], Y = c[1], Z = c[2];
    const float W = persp ? c[3] : o[3] * m[15];
    const float R = W != 0 ? 1.0f / W : 1.0f;
    x[i] = X * R, y[i] = Y * R;
    if (!persp || foreign) z[i] = Z * R;
    else if (urpEyeDepthPath(u, o[3])) z[i] = urpDepthOfClip(u.depthFromW, Z, W) - u.depthFromW.depthOffset;
    else z[i] = W * u.depthFromW.depthScale;
  }
  const float Nz = (y[1] - y[2]) * x[0] + (y[0] - y[1]) * x[2] + (y[2] - y[0]) * x[1];
  const float Nx = y[2] * (z[0] - z[1]) + y[1] * (z[2] - z[0]) + y[0] * (z[1] - z[2]);
  const float Ny = x[2] * (z[0] - z[1]) + x[1] * (z[2] - z[0]) + x[0] * (z[1] - z[2]);
  float dzdx = 0, dzdy = 0;
  if (!isZero(Nz)) dzdx = -Nx / Nz, dzdy = -Ny / Nz;
  float offset = u.offsetFactor * std::sqrt(dzdx * dzdx + dzdy * dzdy);
  if (!std::isfinite(offset)) offset = 0;
  // The units term as the Begin-time set-up scaled it.
  if (foreign) u.depthFromW.depthOffset = u.offsetPerspBase, u.depthFromW.zBias = offset;
  else if (persp) u.depthFromW.depthOffset = u.offsetPerspBase + offset * urpStoredDepthSense(u.depthFromW);
  else urpSetOrthoDepthBias(u, u.offsetScaledUnits + offset);
}

// Nothing to undo: the per-polygon offset stays in the depth bias until the
// next polygon computes its own or the Begin-time set-up restores the base.
void urpftsTransUncalcPolyOffset(GlContext*) {}

void urpfTransitionCapture(GlContext* gc) {
  UrpVertex* v = gc->urp.currentNode->vertex;
  v->sr.u = v->packetU, v->sr.v = v->packetV, v->sr.kt = v->kt, v->sr.fog = v->fog;
  std::memcpy(v->sr.color, v->litColor, sizeof v->sr.color);
  std::memcpy(v->sr.window, v->window, sizeof v->sr.window);
}

void urpftsTransitionOutputVertexCapture(GlContext* gc) {
  UrpState& u = gc->urp;
  UrpVertex* v = u.currentVertex;
  if (u.flags.pf & URP_PF_LIGHTING) urpLightCurrentVertex(gc);
  std::memcpy(v->litColor, v->color, sizeof v->litColor);
  if ((u.flags.pf & URP_PF_FOG) && u.procs.fogProc) {
    u.procs.fogProc(gc, v);
    v->sr.fog = v->fog;
  }
  if ((u.flags.pf & URP_PF_TEXTURE) && u.procs.texUVProc) {
    u.procs.texUVProc(gc, v);
    v->sr.u = v->boardU, v->sr.v = v->boardV, v->sr.kt = v->kt;
  }
  const float* c = (u.openMode == GL_POLYGON && (u.flags.pf & URP_PF_FLAT)) ? u.v[0].litColor : v->litColor;
  std::memcpy(v->sr.color, c, sizeof v->sr.color);
}

// The vertex left the bounds between a quad's third and fourth vertex: the
// board must not draw the half-triangle the third vertex's packet carries,
// unless that packet has gone to the board already with a flush.
void urpftsCancelQuadHalf(GlContext* gc) {
  UrpState& u = gc->urp;
  if ((u.openMode != GL_QUADS && u.openMode != GL_QUAD_STRIP) || !u.currentNode->drawFn ||
      (u.flags.pf & URP_PF_OUTPUT_WRAPPED))
    return;
  if (u.pp.lastPacketEnd == u.dma.firstPacket) u.general.halfDrawn = 1;
  else *u.pp.lastPacketEnd = 0;
}

// ---- The general-path vertex function ------------------------------------------------

void urpftsTransition(GlContext* gc, const float*) {
  UrpState& u = gc->urp;
  UrpGeneralState& g = u.general;
  UrpVertex* cv = u.currentVertex;
  urpAttributeBookkeeping(u, cv->laneMask);
  u.flags.pf2 |= URP_PF2_TRANSITIONED;
  if (!(u.flags.pf2 & URP_PF2_TRIGGER)) return;
  const bool closing = u.flags.pf2 & URP_PF2_CLOSING;
  UrpAssemblyNode* node = u.currentNode;
  if (closing) {
    // The closing edge of a line loop or polygon outline: from the last
    // vertex given back to the first, when there are two.
    const bool loop = u.openMode == GL_LINE_LOOP;
    if (node->attrSource == (loop ? &u.v[2] : &u.v[0])) return (void)(u.flags.pf2 &= ~URP_PF2_CLOSING);
  } else if (!completes(u)) {
    return;
  }
  g.transitionVertex = cv;
  g.inTransition = 1;
  if (u.openMode == GL_TRIANGLE_FAN || u.openMode == GL_POLYGON) {
    if (node == u.graph.entry[u.openMode]->next->next) u.fanCounter = -1;
    else ++u.fanCounter;
  }
  if (closing) g.transitionVertex = &u.v[u.openMode == GL_LINE_LOOP ? 2 : 0];
  urpftsXformAll(gc);
  if (g.nonFinite) {
    // Nothing of a primitive with a vertex at no finite position is drawn.
  } else if (g.clipAnd) {
    urpftsSetupRejectFunctions(gc);
  } else {
    u.flags.pf &= ~URP_PF_REJECTING;
    if (u.flags.pf2 & URP_PF2_TEXTURE_PENDING) {
      u.flags.pf2 &= ~URP_PF2_TEXTURE_PENDING;
      urpftsSetupTextureState(gc);
      u.flags.pf3 |= URP_PF3_REEMIT;
      urpftsProcessPingPongBuffers(gc);
    }
    bool culled = false;
    if ((u.flags.pf & URP_PF_TWO_FACED) && polygonMode(u.openMode) && !u.skipCull && !closing) {
      const float bias = u.orthoDepthBias, depthOffset = u.depthFromW.depthOffset, zBias = u.depthFromW.zBias;
      const uint32_t sloped = u.flags.pf2 & URP_PF2_POLY_OFFSET;
      urpftsTransitionCulling(gc);
      culled = u.flags.pf & URP_PF_CULLED;
      // A polygon that turned takes the offset of its own face's mode: its
      // window depths are computed again with it.
      if (!culled && (bias != u.orthoDepthBias || depthOffset != u.depthFromW.depthOffset ||
                      zBias != u.depthFromW.zBias || sloped != (u.flags.pf2 & URP_PF2_POLY_OFFSET)))
        urpftsXformAll(gc);
    }
    if (!culled) {
      urpftsShadeAll(gc);
      urpftsTransitionClip(gc);
      const bool direct = polygonMode(u.openMode) && (u.flags.pf & URP_PF_FACE_FILL) &&
                          (u.flags.pf & URP_PF_DIRECT_OUTPUT) && !(u.flags.pf & URP_PF_SOFTWARE_RASTER);
      if (!closing && g.clipOr == 0 && !(u.flags.pf2 & URP_PF2_POLY_OFFSET) && banksReady(u, direct) &&
          u.procs.vertexProc == urpftsTransition) {
        urpftsResetVertexTrivialAccept(gc);
        if (u.flags.pf & URP_PF_LIGHTING) u.flags.pf |= URP_PF_MATERIAL_CHANGED;
      }
      u.facing.reevaluate = 0;
    }
  }
  g.inTransition = 0;
  g.halfDrawn = 0;
  u.flags.pf2 &= ~URP_PF2_CLOSING;
  u.skipCull = 0;
  u.currentVertex = node->vertex;
}
