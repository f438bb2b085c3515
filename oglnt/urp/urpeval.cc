// Evaluators. Each evaluation computes the enabled maps in Bernstein form and
// feeds the results through the context's vertex procedures, as if the
// application had issued them, then puts the current values back.
#include "oglnt/urp/urpeval.h"

#include <cmath>
#include <cstring>

#include "oglnt/glcontext.h"
#include "oglnt/urp/urp.h"
#include "oglnt/urp/urpinput.h"

// Keeps polynomial curve and surface maps with their sampling grids, and turns parameter values
// into colours or indices, texture coordinates, normals and vertices. Definitions pass through
// map1 or map2 to defineMap, which packs the control points as floats in one block per slot,
// curves in the first URP_EVAL_MAPS slots and surfaces in the next. An evaluation runs keep, an
// issue function and restore in that order, and a mesh wraps its whole run of points in a single
// keep and restore. Within a point the vertex is issued last, because it takes up the attributes
// current at that moment. The maps share one basis cache per direction, keyed by order and
// normalised parameter, so maps with the same order and domain reuse one basis.
int32_t __QL_EvalComputeKTS(GLenum target);

namespace {
// Bounds the stack array in mesh2Fill, not the mesh: columns past this number still draw, but are
// evaluated again for each row instead of being replayed.
constexpr int kFillCacheColumns = 1024;

// Defaults: {map index, k, values}.
struct DefaultMap {
  // k is the number of components in a control point, and so how many entries of value are used.
  int index, k;
  float value[4];
};
// Each entry becomes an order 1 map, whose single control point makes it constant over the domain.
// The same table initialises the curve and the surface slots.
constexpr DefaultMap kDefaultMaps[URP_EVAL_MAPS] = {
    {URP_EVAL_COLOR, 4, {1, 1, 1, 1}},   {URP_EVAL_INDEX, 1, {1}},         {URP_EVAL_NORMAL, 3, {0, 0, 1}},
    {URP_EVAL_TEX1, 1, {0}},             {URP_EVAL_TEX2, 2, {0, 0}},       {URP_EVAL_TEX3, 3, {0, 0, 0}},
    {URP_EVAL_TEX4, 4, {0, 0, 0, 1}},    {URP_EVAL_VERTEX3, 3, {0, 0, 0}}, {URP_EVAL_VERTEX4, 4, {0, 0, 0, 1}},
};

bool indexMode(const GlContext* gc) { return (gc->urp.flags.pf & URP_PF_INDEX_MODE) != 0; }
// When this returns true the caller must return at once, before it reads or changes evaluator
// state.
bool inBegin(GlContext* gc) { return __glRejectInBegin(gc, __glSetUrpError); }

// The map slot of a target of the given dimension, or -1.
int mapSlot(GLenum target, int dim) {
  // Relies on the GL map targets being consecutive and in the order of the URP_EVAL_ indices.
  // GL_MAP2_NORMAL, for example, is two past GL_MAP2_COLOR_4 and gives slot URP_EVAL_MAPS + 2.
  const GLenum first = dim == 1 ? GL_MAP1_COLOR_4 : GL_MAP2_COLOR_4;
  if (target < first || target >= first + URP_EVAL_MAPS) return -1;
  return (dim == 1 ? 0 : URP_EVAL_MAPS) + static_cast<int>(target - first);
}

// Stores a checked map definition; the fill function copies the points.
template <class T, class Fill>
void defineMap(GlContext* gc, int slot, const UrpEvalMap& shape, const T* points, Fill fill) {
  UrpEvalState& e = gc->urp.eval;
  const UrpEvalMap& old = e.maps[slot];
  // The old size comes from the stored shape, so a slot's shape and block must change together or
  // the next reallocation is given a wrong size.
  const size_t oldSize = sizeof(float) * old.k * old.uOrder * old.vOrder;
  const size_t newSize = sizeof(float) * shape.k * shape.uOrder * shape.vOrder;
  float* block = static_cast<float*>(urpftsRealloc(gc, e.points[slot], oldSize, newSize));
  if (!block) return;  // GL_OUT_OF_MEMORY is recorded; the map stays as it was
  e.points[slot] = block;
  // The basis cache needs no reset here: it depends on order and parameter, not on control points.
  e.maps[slot] = shape;
  fill(points, block);
}

// The parameter of grid index i.
float gridParam(const UrpEvalAxis& g, GLint i) {
  // Returns the end point exactly, since n * d + a can round to something other than b and leave a
  // gap between neighbouring meshes. With a = 0, b = 1, n = 4, index 3 gives 0.75 and index 4
  // gives b itself. Indices outside 0..n extrapolate.
  if (i == g.n) return g.b;
  const float d = (g.b - g.a) / static_cast<float>(g.n);
  return static_cast<float>(i) * d + g.a;
}

// The basis of one direction, recomputed only when it differs from the cache.
const UrpEvalBasisDir& basisOf(UrpEvalBasisDir& d, int32_t order, float t, bool derivs) {
  // The exact float comparison is deliberate: the slightest change of t needs a new basis. An
  // entry holding derivatives also serves a request without them, because both basis functions
  // arrive at the same b values. The reference returned is valid until the next change to the same
  // direction's entry.
  if (d.order == order && d.t == t && (d.hasDerivs || !derivs)) return d;
  if (derivs) urpftsBernsteinBasisDerivs(order, t, d.basis, d.derivs);
  else urpftsBernsteinBasis(order, t, d.basis);
  // hasDerivs is overwritten even when false, because d.derivs then still belongs to an earlier t
  // or order.
  d.order = order, d.t = t, d.hasDerivs = derivs;
  return d;
}

// A curve's k components at a basis: the sums from 0 in control-point order.
template <int K>
void curvePoint(const float* basis, int32_t order, const float* p, float* out) {
  float sum[K] = {};
  // For order 2 with basis {0.75, 0.25} and one-component points 0 and 8, the sum is 0.75 * 0 +
  // 0.25 * 8 = 2.
  for (int32_t i = 0; i < order; ++i, p += K)
    for (int c = 0; c < K; ++c) sum[c] += basis[i] * p[c];
  for (int c = 0; c < K; ++c) out[c] = sum[c];
}

// A curve map (slot below URP_EVAL_MAPS) at u into out[k].
void evalCurve(GlContext* gc, int slot, float u, float* out) {
  UrpEvalState& e = gc->urp.eval;
  const UrpEvalMap& m = e.maps[slot];
  // Maps the domain u1..u2 to 0..1: with u1 = 2 and u2 = 4, u = 3 gives t = 0.5. Nothing is
  // clamped, so a u outside the domain extrapolates the polynomial.
  const float t = (u - m.u1) / (m.u2 - m.u1);
  // Curves share this entry with the u direction of surfaces, so either may find or replace the
  // other's basis.
  UrpEvalBasisDir& d = e.cache.u;
  if (d.order != m.uOrder || d.t != t) {
    if (m.uOrder == 2) d.basis[0] = 1.0f - t, d.basis[1] = t;  // the basis below for order 2
    else urpftsBernsteinBasis(m.uOrder, t, d.basis);
    // Clearing hasDerivs makes a later surface evaluation that needs derivatives recompute them,
    // even at the same order and t.
    d.order = m.uOrder, d.t = t, d.hasDerivs = false;
  }
  const float* p = e.points[slot];
  switch (m.k) {
    case 1: return curvePoint<1>(d.basis, m.uOrder, p, out);
    case 2: return curvePoint<2>(d.basis, m.uOrder, p, out);
    case 3: return curvePoint<3>(d.basis, m.uOrder, p, out);
    case 4: return curvePoint<4>(d.basis, m.uOrder, p, out);
    default: return;
  }
}

// Evaluates a map at (u, v) into out[k]; with du and dv also the partial
// derivatives in the two directions (up to the constant factors).
void evalMap(GlContext* gc, int slot, float u, float v, float* out, float* du = nullptr, float* dv = nullptr) {
  // For a curve v, du and dv are ignored, so callers must not expect derivatives from a slot below
  // URP_EVAL_MAPS.
  if (slot < URP_EVAL_MAPS) return evalCurve(gc, slot, u, out);
  UrpEvalState& e = gc->urp.eval;
  const UrpEvalMap& m = e.maps[slot];
  const float* p = e.points[slot];
  const int k = m.k;
  // Only du is tested, so du and dv must be passed together or not at all.
  const bool derivs = du != nullptr;
  const UrpEvalBasisDir& bu = basisOf(e.cache.u, m.uOrder, (u - m.u1) / (m.u2 - m.u1), derivs);
  for (int c = 0; c < k; ++c) out[c] = 0.0f;
  if (derivs)
    for (int c = 0; c < k; ++c) du[c] = dv[c] = 0.0f;
  // Along a mesh row v stays fixed, so this basis is usually found in the cache while the u basis
  // changes from point to point.
  const UrpEvalBasisDir& bv = basisOf(e.cache.v, m.vOrder, (v - m.v1) / (m.v2 - m.v1), derivs);
  // Tensor product: the inner loop sums one row of points over v, and the outer step weights that
  // row by the u basis. This takes one pass over the points for position and both derivatives.
  for (int i = 0; i < m.uOrder; ++i) {
    float row[4] = {}, rowDv[4] = {};
    for (int j = 0; j < m.vOrder; ++j) {
      // Points are stored with v running fastest. With vOrder 4 and k 3, point (2, 1) starts at
      // float (2 * 4 + 1) * 3 = 27.
      const float* q = p + (i * m.vOrder + j) * k;
      for (int c = 0; c < k; ++c) {
        row[c] += bv.basis[j] * q[c];
        if (derivs) rowDv[c] += bv.derivs[j] * q[c];
      }
    }
    for (int c = 0; c < k; ++c) {
      out[c] += bu.basis[i] * row[c];
      // The u derivative pairs the derived u basis with the plain v sum; the v derivative pairs
      // the plain u basis with the derived v sum.
      if (derivs) du[c] += bu.derivs[i] * row[c], dv[c] += bu.basis[i] * rowDv[c];
    }
  }
}

// The current values an evaluation replaces, kept in GL units.
struct Kept {
  // These flags choose what restore issues again; the value arrays are filled whichever flags are
  // set.
  bool color, index, normal, tex;
  float c[4], i, n[3], t[4];
};
// base is 0 for curves and URP_EVAL_MAPS for surfaces, and selects which half of the enables
// decides what must be kept.
Kept keep(GlContext* gc, int base) {
  // The current record takes what it still lacks from the vertex before, so
  // that what is kept is the current values, not the record's older ones.
  urpftsInherit(gc, gc->urp.currentVertex, gc->urp.currentNode->attrSource);
  const UrpState& u = gc->urp;
  const uint32_t* on = u.mapEnable + base;
  Kept k{};
  if (indexMode(gc)) k.index = on[URP_EVAL_INDEX] != 0;
  else k.color = on[URP_EVAL_COLOR] != 0;
  // Automatic normals replace the current normal even with no normal map enabled, but just for
  // surfaces with a vertex map, hence the test of base.
  k.normal = on[URP_EVAL_NORMAL] || (base && u.autoNormal && (on[URP_EVAL_VERTEX3] || on[URP_EVAL_VERTEX4]));
  k.tex = on[URP_EVAL_TEX1] || on[URP_EVAL_TEX2] || on[URP_EVAL_TEX3] || on[URP_EVAL_TEX4];
  const float s = 1.0f / 256.0f;  // the pipeline keeps A, R, G, B on 0..256
  const float* cc = u.currentColor;
  // Reorders A, R, G, B into the R, G, B, A that Color4fv takes. A stored {256, 128, 0, 64}
  // becomes {0.5, 0, 0.25, 1}.
  k.c[0] = cc[1] * s, k.c[1] = cc[2] * s, k.c[2] = cc[3] * s, k.c[3] = cc[0] * s;
  // In index mode the index sits in the second colour component, and it is not scaled as the
  // colours are.
  k.i = u.currentVertex->color[1];
  std::memcpy(k.n, u.currentVertex->normal, sizeof k.n);
  std::memcpy(k.t, u.currentVertex->tex, sizeof k.t);
  return k;
}
// The values go back through the vertex procedures, which take GL units; this is why keep converts
// the colour first.
void restore(GlContext* gc, const Kept& k) {
  const GlVertexProcs* p = gc->dispatch.vertexProcs;
  if (k.color) p->Color4fv(gc, k.c);
  if (k.index) p->Indexfv(gc, &k.i);
  if (k.normal) p->Normal3fv(gc, k.n);
  if (k.tex) p->TexCoord4fv(gc, k.t);
}

// Callers that may pass no record test rec themselves as well, because the field argument is
// formed from rec before this call.
void store(UrpEvalPoint* rec, uint32_t flag, float* field, const float* v, int n) {
  if (!rec) return;
  rec->flags |= flag;
  std::memcpy(field, v, sizeof(float) * n);
}

// Colour (clamped) or index, then the texture coordinates of the highest
// enabled size, completed to s, t, 0, 1.
void issueColorAndTex(GlContext* gc, int base, float u, float v, UrpEvalPoint* rec) {
  const GlVertexProcs* p = gc->dispatch.vertexProcs;
  const uint32_t* on = gc->urp.mapEnable + base;
  float val[4];
  if (indexMode(gc)) {
    if (on[URP_EVAL_INDEX]) {
      evalMap(gc, base + URP_EVAL_INDEX, u, v, val);
      p->Indexfv(gc, val);
      if (rec) store(rec, URP_EVPT_COLOR, rec->color, val, 1);
    }
  } else if (on[URP_EVAL_COLOR]) {
    evalMap(gc, base + URP_EVAL_COLOR, u, v, val);
    // Control points outside 0..1, or a parameter outside the domain, can push the polynomial out
    // of range. Clamping before the store lets a replayed point issue the same colour.
    for (float& c : val) c = c < 0.0f ? 0.0f : c > 1.0f ? 1.0f : c;
    p->Color4fv(gc, val);
    if (rec) store(rec, URP_EVPT_COLOR, rec->color, val, 4);
  }
  // Goes from four components down and stops at the first enabled map: with the two- and
  // three-component maps both on, just the three-component one is evaluated.
  for (int size = 4; size >= 1; --size) {
    if (!on[URP_EVAL_TEX1 + size - 1]) continue;
    // evalMap writes k components, so the rest keep these defaults. The record takes all four,
    // which lets reissue use TexCoord4fv whatever the map's size.
    float t[4] = {0, 0, 0, 1};
    evalMap(gc, base + URP_EVAL_TEX1 + size - 1, u, v, t);
    switch (size) {
      case 1: p->TexCoord1fv(gc, t); break;
      case 2: p->TexCoord2fv(gc, t); break;
      case 3: p->TexCoord3fv(gc, t); break;
      default: p->TexCoord4fv(gc, t); break;
    }
    if (rec) store(rec, URP_EVPT_TEX, rec->tex, t, 4);
    break;
  }
}

// Must follow the attributes of the same point, or the vertex would be drawn with those of the
// point before.
void issueVertex(GlContext* gc, const float* x, bool four, UrpEvalPoint* rec) {
  const GlVertexProcs* p = gc->dispatch.vertexProcs;
  four ? p->Vertex4fv(gc, x) : p->Vertex3fv(gc, x);
  if (rec) store(rec, four ? URP_EVPT_VERTEX4 : URP_EVPT_VERTEX3, rec->vertex, x, four ? 4 : 3);
}

// The curve maps an evaluation issues, found once for a whole mesh.
struct CurveMaps {
  // The enables are read once per mesh, so these flags hold as long as no enable changes while the
  // points are issued.
  bool colourOrTex;  // a colour, index or texture-coordinate map
  bool normal, vertex4, vertex3;
};
CurveMaps curveMaps(const GlContext* gc) {
  const uint32_t* on = gc->urp.mapEnable;
  CurveMaps m{};
  m.colourOrTex = (indexMode(gc) ? on[URP_EVAL_INDEX] : on[URP_EVAL_COLOR]) || on[URP_EVAL_TEX1] || on[URP_EVAL_TEX2] ||
                  on[URP_EVAL_TEX3] || on[URP_EVAL_TEX4];
  m.normal = on[URP_EVAL_NORMAL] != 0;
  m.vertex4 = on[URP_EVAL_VERTEX4] != 0;
  m.vertex3 = on[URP_EVAL_VERTEX3] != 0;
  return m;
}

void evalCoord1Issue(GlContext* gc, float u, const CurveMaps& on) {
  const GlVertexProcs* p = gc->dispatch.vertexProcs;
  if (on.colourOrTex) issueColorAndTex(gc, 0, u, 0.0f, nullptr);
  if (on.normal) {
    float n[3];
    evalMap(gc, URP_EVAL_NORMAL, u, 0.0f, n);
    p->Normal3fv(gc, n);
  }
  float x[4];
  // The four-component vertex map wins when both are enabled. With neither, the attributes are
  // still issued but no vertex follows.
  if (on.vertex4) {
    evalMap(gc, URP_EVAL_VERTEX4, u, 0.0f, x);
    issueVertex(gc, x, true, nullptr);
  } else if (on.vertex3) {
    evalMap(gc, URP_EVAL_VERTEX3, u, 0.0f, x);
    issueVertex(gc, x, false, nullptr);
  }
}

// Du x Dv normalised; derivatives of a homogeneous map are made affine first.
void autoNormal(float* n, float* du, float* dv, const float* x, bool four) {
  // Quotient rule for x / w: the derivative is (x' * w - x * w') / (w * w). The divisor is dropped
  // because it is positive and the result is normalised anyway. du and dv are changed in place.
  if (four)
    for (int c = 0; c < 3; ++c) du[c] = du[c] * x[3] - x[c] * du[3], dv[c] = dv[c] * x[3] - x[c] * dv[3];
  // The order of the cross product sets the side the normal faces: du = (1, 0, 0) and dv = (0, 1,
  // 0) give (0, 0, 1).
  n[0] = du[1] * dv[2] - du[2] * dv[1];
  n[1] = du[2] * dv[0] - du[0] * dv[2];
  n[2] = du[0] * dv[1] - du[1] * dv[0];
  const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  // Where the surface degenerates, as at a pole where one derivative vanishes, the zero normal is
  // left as it is rather than divided by zero.
  if (len > 0.0f)
    for (int c = 0; c < 3; ++c) n[c] /= len;
}

void evalCoord2Issue(GlContext* gc, float u, float v, UrpEvalPoint* rec) {
  const GlVertexProcs* p = gc->dispatch.vertexProcs;
  const uint32_t* on = gc->urp.mapEnable + URP_EVAL_MAPS;
  // three is false when four is set, so at most one vertex map is used. vertexSlot below means
  // something just when one of the two is true.
  const bool four = on[URP_EVAL_VERTEX4] != 0, three = !four && on[URP_EVAL_VERTEX3];
  const int vertexSlot = URP_EVAL_MAPS + (four ? URP_EVAL_VERTEX4 : URP_EVAL_VERTEX3);
  // A mesh reuses its records row after row, so flags from the earlier row must go before new ones
  // are added.
  if (rec) rec->flags = 0;
  float x[4], n[3];
  bool haveVertex = false;
  // The position falls out of the derivative evaluation and is kept for the vertex below. While
  // automatic normals are on, an enabled normal map is not evaluated, even if there is no vertex
  // map to derive a normal from.
  if (gc->urp.autoNormal && (four || three)) {
    float du[4], dv[4];
    evalMap(gc, vertexSlot, u, v, x, du, dv);
    haveVertex = true;
    autoNormal(n, du, dv, x, four);
    p->Normal3fv(gc, n);
    if (rec) store(rec, URP_EVPT_NORMAL, rec->normal, n, 3);
  } else if (!gc->urp.autoNormal && on[URP_EVAL_NORMAL]) {
    evalMap(gc, URP_EVAL_MAPS + URP_EVAL_NORMAL, u, v, n);
    p->Normal3fv(gc, n);
    if (rec) store(rec, URP_EVPT_NORMAL, rec->normal, n, 3);
  }
  issueColorAndTex(gc, URP_EVAL_MAPS, u, v, rec);
  if (!four && !three) return;
  if (!haveVertex) evalMap(gc, vertexSlot, u, v, x);
  issueVertex(gc, x, four, rec);
}

// Issues a recorded point again instead of evaluating it.
void reissue(GlContext* gc, const UrpEvalPoint& r) {
  const GlVertexProcs* p = gc->dispatch.vertexProcs;
  // Depends on the colour mode being the same as when the point was recorded: in index mode just
  // color[0] was stored.
  if (r.flags & URP_EVPT_COLOR) indexMode(gc) ? p->Indexfv(gc, r.color) : p->Color4fv(gc, r.color);
  if (r.flags & URP_EVPT_TEX) p->TexCoord4fv(gc, r.tex);
  if (r.flags & URP_EVPT_NORMAL) p->Normal3fv(gc, r.normal);
  if (r.flags & URP_EVPT_VERTEX4) p->Vertex4fv(gc, r.vertex);
  else if (r.flags & URP_EVPT_VERTEX3) p->Vertex3fv(gc, r.vertex);
}

// The 2D grid point (i, j).
void gridPoint2(GlContext* gc, GLint i, GLint j, UrpEvalPoint* rec = nullptr) {
  const UrpEvalGrid& g = gc->urp.eval.grid;
  evalCoord2Issue(gc, gridParam(g.u, i), gridParam(g.v, j), rec);
}

// The per-column cache of a fill mesh's next row of v: column c = i - i1 for
// the point at u index i, never i itself.
struct MeshCache {
  // Borrowed from mesh2Fill's stack frame, so the cache must not outlive that call.
  UrpEvalPoint* cols;
  int size;
  GLint i1;
  bool valid;  // a row has been recorded
  UrpEvalPoint* at(GLint i) const {
    // Widened before subtracting, since i - i1 can overflow 32 bits when i1 is negative and i is
    // large. With i1 = 5, i = 7 is column 2; a column beyond size gives null, meaning neither
    // record nor replay.
    const int64_t c = static_cast<int64_t>(i) - i1;
    return c >= 0 && c < size ? cols + c : nullptr;
  }
  // The grid point (i, j): from the cache when the row before recorded it.
  void issue(GlContext* gc, GLint i, GLint j) const {
    const UrpEvalPoint* r = valid ? at(i) : nullptr;
    r ? reissue(gc, *r) : gridPoint2(gc, i, j);
  }
};

// As OpenGL defines it: a quad strip for each row of v, along u, each
// column's point at v before the one at the next v (so that u along x and v
// along y wind clockwise).
void mesh2Fill(GlContext* gc, GLint i1, GLint i2, GLint j1, GLint j2) {
  const GlVertexProcs* p = gc->dispatch.vertexProcs;
  UrpEvalPoint cols[kFillCacheColumns];
  MeshCache cache{cols, kFillCacheColumns, i1, false};
  for (GLint j = j1; j < j2; ++j) {
    p->Begin(gc, GL_QUAD_STRIP);
    for (GLint i = i1; i <= i2; ++i) {
      // The old row's point must be issued before the next line overwrites the same column with
      // the point at j + 1. For 4 rows of 10 columns this takes 50 evaluations instead of 80: 20
      // for the first row and 10 for each later one.
      cache.issue(gc, i, j);
      gridPoint2(gc, i, j + 1, cache.at(i));
    }
    p->End(gc);
    // Set after the first strip, when the columns in reach hold the points at j + 1, which is the
    // next strip's j.
    cache.valid = true;
  }
}

// As OpenGL defines it: a line strip along u for each v, then one along v for
// each u (so that a stipple runs on along each).
void mesh2Line(GlContext* gc, GLint i1, GLint i2, GLint j1, GLint j2) {
  const GlVertexProcs* p = gc->dispatch.vertexProcs;
  // For i in 0..2 and j in 0..1 this draws two strips of three points, then three strips of two.
  // Each grid point is evaluated once per direction.
  for (GLint j = j1; j <= j2; ++j) {
    p->Begin(gc, GL_LINE_STRIP);
    for (GLint i = i1; i <= i2; ++i) gridPoint2(gc, i, j);
    p->End(gc);
  }
  for (GLint i = i1; i <= i2; ++i) {
    p->Begin(gc, GL_LINE_STRIP);
    for (GLint j = j1; j <= j2; ++j) gridPoint2(gc, i, j);
    p->End(gc);
  }
}

void fillGrid(UrpEvalAxis& g, GLint n, float a, float b) { g.a = a, g.b = b, g.n = n; }
// Copies the whole grid, so it must run after each change made here for the mirror to agree with
// the evaluator.
void mirrorGrid(GlContext* gc) { gc->fe.mirror.evalGrid = gc->urp.eval.grid; }

// There is no begin check because OpenGL allows evaluation between glBegin and glEnd, where it
// supplies the primitive's vertices.
void doEvalCoord1(GlContext* gc, float u) {
  const Kept k = keep(gc, 0);
  evalCoord1Issue(gc, u, curveMaps(gc));
  restore(gc, k);
}
void doEvalCoord2(GlContext* gc, float u, float v) {
  const Kept k = keep(gc, URP_EVAL_MAPS);
  evalCoord2Issue(gc, u, v, nullptr);
  restore(gc, k);
}
}  // namespace

// ---- State ------------------------------------------------------------------

void urpftsInitEvaluatorState(GlContext* gc) {
  UrpEvalState& e = gc->urp.eval;
  for (int dim = 0; dim < 2; ++dim)
    for (const DefaultMap& d : kDefaultMaps) {
      const int slot = dim * URP_EVAL_MAPS + d.index;
      // Order 1 in both directions and a 0..1 domain; for curves the v fields are placeholders
      // that keep the size products valid.
      e.maps[slot] = UrpEvalMap{d.k, 1, 1, 0.0f, 1.0f, 0.0f, 1.0f};
      e.points[slot] = static_cast<float*>(urpftsMalloc(gc, sizeof(float) * d.k, __FILE__, __LINE__));
      if (e.points[slot]) std::memcpy(e.points[slot], d.value, sizeof(float) * d.k);
      else e.maps[slot].k = 0;  // evaluates to nothing rather than through a null array
    }
  e.grid = UrpEvalGrid{{0.0f, 1.0f, 1}, {0.0f, 1.0f, 1}, {0.0f, 1.0f, 1}};
  e.cache = UrpEvalBasisCache{};
  for (uint32_t& on : gc->urp.mapEnable) on = 0;
  gc->urp.autoNormal = 0;
  mirrorGrid(gc);
}

void urpftsFreeEvaluatorState(GlContext* gc) {
  // The shapes in maps are left standing, so urpftsInitEvaluatorState must run again before a map
  // is evaluated or redefined.
  for (float*& p : gc->urp.eval.points) urpftsFree(gc, p), p = nullptr;
}

// Unlike grid1 and grid2 this leaves the mirror alone and takes the step counts as given; the mesh
// functions test for a count of 0.
void urpftsSetEvalGrid(GlContext* gc, const UrpEvalGrid& grid) { gc->urp.eval.grid = grid; }

// ---- Basis ------------------------------------------------------------------

void urpftsBernsteinBasis(int32_t order, float t, float* b) {
  // Writes order values, which sum to 1 apart from rounding.
  b[0] = 1.0f;
  if (order == 1) return;
  const float s = 1.0f - t;
  b[0] = s, b[1] = t;
  // Each pass raises the degree by one. For order 3 at t = 0.25, {0.75, 0.25} becomes {0.5625,
  // 0.375, 0.0625}.
  for (int i = 2; i < order; ++i) {
    b[i] = t * b[i - 1];
    // Runs downwards because b[j] needs b[j - 1] from the lower degree; going upwards would read
    // values already replaced.
    for (int j = i - 1; j > 0; --j) b[j] = t * b[j - 1] + s * b[j];
    b[0] = s * b[0];
  }
}

void urpftsBernsteinBasisDerivs(int32_t order, float t, float* b, float* d) {
  if (order == 1) {
    b[0] = 1.0f, d[0] = 0.0f;
    return;
  }
  if (order == 2) {
    b[0] = 1.0f - t, b[1] = t, d[0] = -1.0f, d[1] = 1.0f;
    return;
  }
  // Derivatives are differences of the basis one degree lower. For order 3 at t = 0.25 that basis
  // is {0.75, 0.25}, giving d = {-0.75, 0.5, 0.25}; the true derivatives are twice these, the
  // degree being left out.
  urpftsBernsteinBasis(order - 1, t, b);
  const int n = order - 1;
  d[0] = -b[0];
  for (int j = 1; j < n; ++j) d[j] = b[j - 1] - b[j];
  d[n] = b[n - 1];
  const float s = 1.0f - t;
  // Raises b to the full degree, repeating the last pass of urpftsBernsteinBasis. It must come
  // after d is filled, since d is built from the lower-degree values.
  b[n] = t * b[n - 1];
  for (int j = n - 1; j > 0; --j) b[j] = t * b[j - 1] + s * b[j];
  b[0] = s * b[0];
}

// ---- Recording helpers --------------------------------------------------------

int32_t urpftsMap1f_size(GlContext*, int32_t k, int32_t order) { return k * order; }
// Counts values, not bytes, and matches the float version because double control points are stored
// as floats.
int32_t urpftsMap1d_size(GlContext*, int32_t k, int32_t order) { return k * order; }
int32_t urpftsMap2f_size(GlContext*, int32_t k, int32_t uOrder, int32_t vOrder) { return k * uOrder * vOrder; }
int32_t urpftsMap2d_size(GlContext*, int32_t k, int32_t uOrder, int32_t vOrder) { return k * uOrder * vOrder; }

namespace {
template <class T>
void fill1(int32_t k, int32_t order, int32_t stride, const T* src, GLfloat* dst) {
  // Non-positive counts copy nothing, which matters to the exported fill functions, as they do no
  // checks of their own.
  if (order <= 0 || k <= 0) return;
  // src advances by the caller's stride, counted in elements of T, while dst is packed. With k = 3
  // and stride = 5, source elements 0-2 and 5-7 land in 0-5.
  for (int32_t i = 0; i < order; ++i, src += stride, dst += k)
    for (int32_t c = 0; c < k; ++c) dst[c] = static_cast<GLfloat>(src[c]);
}
template <class T>
void fill2(int32_t k, int32_t uOrder, int32_t vOrder, int32_t uStride, int32_t vStride, const T* src, GLfloat* dst) {
  if (uOrder <= 0 || vOrder <= 0) return;
  // The two strides let the application store either direction fastest; the copy has v fastest in
  // both cases, as evalMap expects. The product is widened so that it cannot overflow 32 bits.
  for (int32_t i = 0; i < uOrder; ++i, src += uStride, dst += static_cast<ptrdiff_t>(k > 0 ? k : 0) * vOrder)
    fill1(k, vOrder, vStride, src, dst);
}
}  // namespace

void urpftsFillMap1f(GlContext*, int32_t k, int32_t order, int32_t stride, const GLfloat* src, GLfloat* dst) {
  fill1(k, order, stride, src, dst);
}
void urpftsFillMap1d(GlContext*, int32_t k, int32_t order, int32_t stride, const GLdouble* src, GLfloat* dst) {
  fill1(k, order, stride, src, dst);
}
void urpftsFillMap2f(GlContext*, int32_t k, int32_t uOrder, int32_t vOrder, int32_t uStride, int32_t vStride,
                     const GLfloat* src, GLfloat* dst) {
  fill2(k, uOrder, vOrder, uStride, vStride, src, dst);
}
void urpftsFillMap2d(GlContext*, int32_t k, int32_t uOrder, int32_t vOrder, int32_t uStride, int32_t vStride,
                     const GLdouble* src, GLfloat* dst) {
  fill2(k, uOrder, vOrder, uStride, vStride, src, dst);
}

// ---- Map and grid definition --------------------------------------------------------

namespace {
template <class T>
void map1(GlContext* gc, GLenum target, T u1, T u2, GLint stride, GLint order, const T* points) {
  if (inBegin(gc)) return;
  const int slot = mapSlot(target, 1);
  if (slot < 0) return __glSetUrpError(gc, GL_INVALID_ENUM);
  const int32_t k = __QL_EvalComputeKTS(target);
  // Equal ends would make the parameter mapping divide by zero, and a stride below k would make
  // neighbouring points overlap.
  if (order < 1 || order > URP_EVAL_MAX_ORDER || u1 == u2 || stride < k) return __glSetUrpError(gc, GL_INVALID_VALUE);
  // A v order of 1 lets defineMap use the same size formula for curves and surfaces.
  const UrpEvalMap shape{k, order, 1, static_cast<float>(u1), static_cast<float>(u2), 0.0f, 1.0f};
  defineMap(gc, slot, shape, points, [&](const T* src, float* dst) { fill1(k, order, stride, src, dst); });
}
template <class T>
void map2(GlContext* gc, GLenum target, T u1, T u2, GLint uStride, GLint uOrder, T v1, T v2, GLint vStride,
          GLint vOrder, const T* points) {
  if (inBegin(gc)) return;
  const int slot = mapSlot(target, 2);
  if (slot < 0) return __glSetUrpError(gc, GL_INVALID_ENUM);
  const int32_t k = __QL_EvalComputeKTS(target);
  // Both directions are checked before anything is stored, so a rejected call leaves the existing
  // map intact.
  if (uOrder < 1 || uOrder > URP_EVAL_MAX_ORDER || vOrder < 1 || vOrder > URP_EVAL_MAX_ORDER || u1 == u2 ||
      v1 == v2 || uStride < k || vStride < k)
    return __glSetUrpError(gc, GL_INVALID_VALUE);
  const UrpEvalMap shape{k,
                         uOrder,
                         vOrder,
                         static_cast<float>(u1),
                         static_cast<float>(u2),
                         static_cast<float>(v1),
                         static_cast<float>(v2)};
  defineMap(gc, slot, shape, points,
            [&](const T* src, float* dst) { fill2(k, uOrder, vOrder, uStride, vStride, src, dst); });
}
void grid1(GlContext* gc, GLint n, float u1, float u2) {
  if (inBegin(gc)) return;
  // gridParam divides by n, so a count of zero or less must not reach the grid.
  if (n <= 0) return __glSetUrpError(gc, GL_INVALID_VALUE);
  fillGrid(gc->urp.eval.grid.g1, n, u1, u2);
  mirrorGrid(gc);
}
void grid2(GlContext* gc, GLint un, float u1, float u2, GLint vn, float v1, float v2) {
  if (inBegin(gc)) return;
  // Testing both counts first means a bad vn does not leave a new u axis beside an old v axis.
  if (un <= 0 || vn <= 0) return __glSetUrpError(gc, GL_INVALID_VALUE);
  fillGrid(gc->urp.eval.grid.u, un, u1, u2);
  fillGrid(gc->urp.eval.grid.v, vn, v1, v2);
  mirrorGrid(gc);
}
}  // namespace

void __QL_Map1fTS(GlContext* gc, GLenum target, GLfloat u1, GLfloat u2, GLint stride, GLint order,
                  const GLfloat* points) {
  map1(gc, target, u1, u2, stride, order, points);
}
void __QL_Map1dTS(GlContext* gc, GLenum target, GLdouble u1, GLdouble u2, GLint stride, GLint order,
                  const GLdouble* points) {
  map1(gc, target, u1, u2, stride, order, points);
}
void __QL_Map2fTS(GlContext* gc, GLenum target, GLfloat u1, GLfloat u2, GLint uStride, GLint uOrder, GLfloat v1,
                  GLfloat v2, GLint vStride, GLint vOrder, const GLfloat* points) {
  map2(gc, target, u1, u2, uStride, uOrder, v1, v2, vStride, vOrder, points);
}
void __QL_Map2dTS(GlContext* gc, GLenum target, GLdouble u1, GLdouble u2, GLint uStride, GLint uOrder, GLdouble v1,
                  GLdouble v2, GLint vStride, GLint vOrder, const GLdouble* points) {
  map2(gc, target, u1, u2, uStride, uOrder, v1, v2, vStride, vOrder, points);
}
void __QL_MapGrid1fTS(GlContext* gc, GLint n, GLfloat u1, GLfloat u2) { grid1(gc, n, u1, u2); }
void __QL_MapGrid1dTS(GlContext* gc, GLint n, GLdouble u1, GLdouble u2) {
  grid1(gc, n, static_cast<float>(u1), static_cast<float>(u2));
}
void __QL_MapGrid2fTS(GlContext* gc, GLint un, GLfloat u1, GLfloat u2, GLint vn, GLfloat v1, GLfloat v2) {
  grid2(gc, un, u1, u2, vn, v1, v2);
}
void __QL_MapGrid2dTS(GlContext* gc, GLint un, GLdouble u1, GLdouble u2, GLint vn, GLdouble v1, GLdouble v2) {
  grid2(gc, un, static_cast<float>(u1), static_cast<float>(u2), vn, static_cast<float>(v1), static_cast<float>(v2));
}

// ---- Evaluation ------------------------------------------------------------------

void __QL_EvalCoord1fTS(GlContext* gc, GLfloat u) { doEvalCoord1(gc, u); }
void __QL_EvalCoord1dTS(GlContext* gc, GLdouble u) { doEvalCoord1(gc, static_cast<float>(u)); }
void __QL_EvalCoord1fvTS(GlContext* gc, const GLfloat* u) { doEvalCoord1(gc, u[0]); }
void __QL_EvalCoord1dvTS(GlContext* gc, const GLdouble* u) { doEvalCoord1(gc, static_cast<float>(u[0])); }
void __QL_EvalCoord2fTS(GlContext* gc, GLfloat u, GLfloat v) { doEvalCoord2(gc, u, v); }
void __QL_EvalCoord2dTS(GlContext* gc, GLdouble u, GLdouble v) {
  doEvalCoord2(gc, static_cast<float>(u), static_cast<float>(v));
}
void __QL_EvalCoord2fvTS(GlContext* gc, const GLfloat* u) { doEvalCoord2(gc, u[0], u[1]); }
void __QL_EvalCoord2dvTS(GlContext* gc, const GLdouble* u) {
  doEvalCoord2(gc, static_cast<float>(u[0]), static_cast<float>(u[1]));
}
// Uses the separate one-dimensional axis g1, so glMapGrid2 does not affect it. The index is not
// range-checked and extrapolates outside 0..n.
void __QL_EvalPoint1TS(GlContext* gc, GLint i) { doEvalCoord1(gc, gridParam(gc->urp.eval.grid.g1, i)); }
void __QL_EvalPoint2TS(GlContext* gc, GLint i, GLint j) {
  const UrpEvalGrid& g = gc->urp.eval.grid;
  doEvalCoord2(gc, gridParam(g.u, i), gridParam(g.v, j));
}

void __QL_EvalMesh1TS(GlContext* gc, GLenum mode, GLint i1, GLint i2) {
  if (inBegin(gc)) return;
  if (mode != GL_POINT && mode != GL_LINE) return __glSetUrpError(gc, GL_INVALID_ENUM);
  const UrpEvalAxis& g = gc->urp.eval.grid.g1;
  if (g.n == 0) return;
  const GlVertexProcs* p = gc->dispatch.vertexProcs;
  // Taken once before Begin and restored after End, so the current values are not put back between
  // points.
  const Kept k = keep(gc, 0);
  p->Begin(gc, mode == GL_POINT ? GL_POINTS : GL_LINE_STRIP);
  // gridParam's step, divided once for the mesh.
  const UrpEvalAxis axis = g;
  const float d = (axis.b - axis.a) / static_cast<float>(axis.n);
  const CurveMaps maps = curveMaps(gc);
  // Must give the same values as gridParam, including the exact end point, so that a mesh and
  // single glEvalPoint1 calls meet at the same positions. When i1 > i2 the Begin and End pair is
  // empty.
  for (GLint i = i1; i <= i2; ++i) evalCoord1Issue(gc, i == axis.n ? axis.b : static_cast<float>(i) * d + axis.a, maps);
  p->End(gc);
  restore(gc, k);
}

void __QL_EvalMesh2TS(GlContext* gc, GLenum mode, GLint i1, GLint i2, GLint j1, GLint j2) {
  if (inBegin(gc)) return;
  if (mode != GL_POINT && mode != GL_LINE && mode != GL_FILL) return __glSetUrpError(gc, GL_INVALID_ENUM);
  const UrpEvalGrid& g = gc->urp.eval.grid;
  if (g.u.n == 0 || g.v.n == 0) return;
  // Covers the several primitives that the fill and line modes issue, so one restore at the end
  // suffices.
  const Kept k = keep(gc, URP_EVAL_MAPS);
  if (mode == GL_FILL) {
    mesh2Fill(gc, i1, i2, j1, j2);
  } else if (mode == GL_LINE) {
    mesh2Line(gc, i1, i2, j1, j2);
  } else {
    // (a row of u for each v, as OpenGL orders them)
    const GlVertexProcs* p = gc->dispatch.vertexProcs;
    p->Begin(gc, GL_POINTS);
    for (GLint j = j1; j <= j2; ++j)
      for (GLint i = i1; i <= i2; ++i) gridPoint2(gc, i, j);
    p->End(gc);
  }
  restore(gc, k);
}
