// Begin and End of a primitive, the End functions that close line loops and
// polygon outlines and cancel an unfinished quad, and the replication of a
// primitive's first vertex packet for the closing segment.
#include <cstring>
#include "oglnt/core/drv.h"
#include "urpclip.h"
#include "urpcore.h"
#include "urpinput.h"
#include "urpoutput.h"

void __QL_BeginTS(GlContext* gc, GLenum mode) {
  UrpState& u = gc->urp;
  if (__glRejectInBegin(gc, __glSetUrpError)) return;
  u.flags.pf |= URP_PF_IN_BEGIN | URP_PF_STIPPLE_RESET;
  UrpVertex* cv = u.currentVertex;
  UrpAssemblyNode* node = u.currentNode;
  UrpAttrMasks& m = u.masks;
  if (m.given) {
    urpftsInherit(gc, cv, node->attrSource);
    m.pending = (m.given | m.pending) & ~cv->laneMask;
    m.materialPending = (m.materialGiven | m.materialPending) & ~cv->laneMask;
  } else {
    node->attrSource = cv;
  }
  m.given = m.materialGiven = 0;
  if (u.UrpChangedMask || u.openMode != mode) {
    urpftsBeginChanged(gc, mode);
    u.UrpChangedMask = 0;
  }
  u.pp.beginPos = u.pp.writePos;
  u.dma.flushesSinceBegin = 0;
  UrpAssemblyNode* entry = u.graph.entry[mode];
  u.currentNode = entry;
  entry->attrSource = cv;
  u.currentVertex = entry->vertex;
  if (u.flags.pf2 & URP_PF2_DIRECT_VERTEX) u.flags.pf2 |= URP_PF2_DIRECT_IN_BEGIN;
}

void __QL_EndTS(GlContext* gc) {
  UrpState& u = gc->urp;
  if (!__glInBegin(gc)) return __glSetUrpError(gc, GL_INVALID_OPERATION);
  u.flags.pf &= ~URP_PF_IN_BEGIN;
  u.flags.pf2 &= ~URP_PF2_DIRECT_IN_BEGIN;
  u.procs.endProc(gc);
  u.dma.flushesSinceBegin = URP_NOT_IN_BEGIN;
  if (gc->tex.holding) __glReleaseTexGroup(gc);
}

// With nothing to validate, nothing given to inherit and the current record
// already the points' first one, the pair only sets the links and words it
// always sets: those are set here directly.
void urpftsEmptyPointsPrimitive(GlContext* gc) {
  UrpState& u = gc->urp;
  UrpAssemblyNode* initial = &u.graph.nodes[URP_NODE_INITIAL];
  UrpAssemblyNode* entry = u.graph.entry[GL_POINTS];
  UrpVertex* cv = u.currentVertex;
  const UrpStageProcs& p = u.procs;
  const bool idle = !u.UrpChangedMask && u.openMode == GL_POINTS && !u.masks.given && !u.masks.materialGiven &&
                    entry->vertex == cv && p.endProc == urpftsEndSimple && p.vertexProc == p.baseVertexProcs[0] &&
                    p.vertex4Proc == p.baseVertexProcs[1] && !(u.flags.pf & URP_PF_CULLED) && !gc->tex.holding;
  if (!idle) {
    __QL_BeginTS(gc, GL_POINTS);
    __QL_EndTS(gc);
    return;
  }
  u.flags.pf |= URP_PF_STIPPLE_RESET;
  u.flags.pf2 &= ~URP_PF2_DIRECT_IN_BEGIN;
  u.currentNode->attrSource = entry->attrSource = cv;
  u.pp.beginPos = u.pp.writePos;
  u.dma.flushesSinceBegin = URP_NOT_IN_BEGIN;
  initial->attrSource = initial->vertex = cv;
  u.currentNode = initial;
}

void urpftsEndTail(GlContext* gc) {
  UrpState& u = gc->urp;
  UrpAssemblyNode* initial = &u.graph.nodes[URP_NODE_INITIAL];
  initial->attrSource = u.currentNode->attrSource;
  initial->vertex = u.currentVertex;
  u.currentNode = initial;
  // The current values are the last given: the record the next attributes
  // land in takes what it lacks from the last vertex now, so that queries, the
  // raster position, pushes and the next primitive all read them there.
  UrpVertex* cv = u.currentVertex;
  UrpAttrMasks& m = u.masks;
  if (cv != initial->attrSource && ((m.pending | m.materialPending) & cv->laneMask)) {
    urpftsInherit(gc, cv, initial->attrSource);
    m.pending &= ~cv->laneMask;
    m.materialPending &= ~cv->laneMask;
  }
  // Slots the general path or the culling took within the primitive go back
  // to the validation's choice for the next one; a culled face is chosen
  // again by the next Begin's validation.
  if (u.procs.vertexProc != u.procs.baseVertexProcs[0] || u.procs.vertex4Proc != u.procs.baseVertexProcs[1]) {
    u.procs.vertexProc = u.procs.baseVertexProcs[0];
    u.procs.vertex4Proc = u.procs.baseVertexProcs[1];
    u.flags.pf &= ~URP_PF_REJECTING;
  }
  if (u.flags.pf & URP_PF_CULLED) u.UrpChangedMask |= URP_CHG_FACES;
}

namespace {
// The slots are on the core path: neither the general path nor a reject
// function holds them.
bool onCorePath(UrpState& u) {
  return u.procs.vertex4Proc == u.procs.baseVertexProcs[1] && u.procs.vertex4Proc != urpftsTransition;
}

int nodeId(UrpState& u) { return static_cast<int>(u.currentNode - u.graph.nodes); }

void closeThroughGeneral(GlContext* gc, bool polygon) {
  UrpState& u = gc->urp;
  u.flags.pf2 |= URP_PF2_CLOSING;
  if (polygon) u.skipCull = 1;
  // The closing edge is no vertex of its own: what the records lack of the
  // last vertex stays marked for the end to hand on.
  const UrpAttrMasks masks = u.masks;
  urpftsTransition(gc, u.currentVertex->obj);
  u.masks = masks;
}

// A line loop has a closing edge once it has two vertices (an empty Begin
// and End, as the pixel requests' validation makes, has none).
bool loopCloses(UrpState& u) { return nodeId(u) >= URP_NODE_LINE_LOOP_3; }

bool flatPendingIn(UrpState& u, const UrpVertex& v) {
  return (u.flags.pf & URP_PF_FLAT) && (u.masks.pending & v.laneMask);
}

// A polygon outline's closing edge starts at its last vertex and is drawn
// when that vertex's edge flag is set.
bool closingEdgeFlagged(const UrpState& u) { return u.currentNode->attrSource->edgeFlag != 0; }

// A polygon drawn as points on the general path gets the vertices cuts make
// on its closing edge.
bool closesAsPoints(const UrpState& u, bool viaGeneral, int id) {
  return viaGeneral && u.openMode == GL_POLYGON && (u.flags.pf & URP_PF_FACE_POINT) &&
         !(u.flags.pf & URP_PF_CULLED) && id > URP_NODE_POLYGON_3;
}

void closeLoop(GlContext* gc) {
  UrpState& u = gc->urp;
  if (!onCorePath(u)) return;
  int id = nodeId(u);
  if (id == URP_NODE_LINE_LOOP_4) urpfReplicateInitVertAtEndOfPPBuffer(gc, u.regBase + URP_REG_VERTEX_BANK1);
  else if (id == URP_NODE_LINE_LOOP_3) urpfReplicateInitVertAtEndOfPPBuffer(gc, u.regBase + URP_REG_VERTEX_BANK0);
}

// The closing segment of a host-stippled loop or outline, from the last
// vertex given back to the first.
void closeStippled(GlContext* gc, UrpVertex* first, bool draw) {
  if (draw) urpftsLineStipple(gc, gc->urp.currentNode->attrSource, first);
}

// A loop's closing segment drawn off the general path: marked as the closing
// one while drawn, so that flat shading takes the first vertex's colour (the
// current record may hold none of this loop's, as after two vertices).
void closeLoopSegment(GlContext* gc, UrpVertex* a, UrpVertex* b, void (*draw)(GlContext*, UrpVertex*, UrpVertex*)) {
  uint32_t& pf2 = gc->urp.flags.pf2;
  pf2 |= URP_PF2_CLOSING;
  draw(gc, a, b);
  pf2 &= ~URP_PF2_CLOSING;
}

void endTailClosing(GlContext* gc) {
  gc->urp.flags.pf &= ~URP_PF_CLOSE_VIA_GENERAL;
  urpftsEndTail(gc);
}
}  // namespace

void urpftsEndSimple(GlContext* gc) { urpftsEndTail(gc); }

void urpftsEndQuads(GlContext* gc) {
  UrpState& u = gc->urp;
  if (u.currentNode->drawFn == urpftsDrawQuadHalf2 && onCorePath(u)) *u.pp.lastPacketEnd = 0;
  urpftsEndTail(gc);
}

void urpftsEndLineLoopFlatNoStipple(GlContext* gc) {
  closeLoop(gc);
  endTailClosing(gc);
}

void urpftsEndLineLoopNoFlatNoStipple(GlContext* gc) {
  closeLoop(gc);
  endTailClosing(gc);
}

void urpftsEndPolygonLinesNoStipple(GlContext* gc) {
  UrpState& u = gc->urp;
  int id = nodeId(u);
  if (!(u.flags.pf & URP_PF_CULLED) && id > URP_NODE_POLYGON_3) {
    if (flatPendingIn(u, u.v[0])) {
      closeThroughGeneral(gc, true);
    } else if (onCorePath(u) && closingEdgeFlagged(u)) {
      uint32_t bank = (u.fanCounter & 1) ? URP_REG_VERTEX_BANK1 : URP_REG_VERTEX_BANK0;
      urpfReplicateInitVertAtEndOfPPBuffer(gc, u.regBase + bank);
    }
  }
  endTailClosing(gc);
}

void urpftsEndSoftRasterizer(GlContext* gc) {
  UrpState& u = gc->urp;
  int id = nodeId(u);
  const bool viaGeneral = u.flags.pf & URP_PF_CLOSE_VIA_GENERAL;
  if (u.openMode == GL_LINE_LOOP) {
    if ((viaGeneral || flatPendingIn(u, u.v[2])) && loopCloses(u)) closeThroughGeneral(gc, false);
    else if (u.procs.rasterLineProc && id == URP_NODE_LINE_LOOP_4)
      closeLoopSegment(gc, &u.v[0], &u.v[2], urpftsRasterLine);
    else if (u.procs.rasterLineProc && id == URP_NODE_LINE_LOOP_3)
      closeLoopSegment(gc, &u.v[1], &u.v[2], urpftsRasterLine);
  } else if (closesAsPoints(u, viaGeneral, id)) {
    closeThroughGeneral(gc, true);
  } else if (u.openMode == GL_POLYGON && !(u.flags.pf & (URP_PF_FACE_FILL | URP_PF_FACE_POINT)) &&
             !(u.flags.pf & URP_PF_CULLED) && id > URP_NODE_POLYGON_3) {
    // The closing edge ends at the polygon's first vertex, which V0 holds.
    if (viaGeneral || flatPendingIn(u, u.v[0])) closeThroughGeneral(gc, true);
    else if (u.procs.rasterLineProc && closingEdgeFlagged(u))
      urpftsRasterLine(gc, id == URP_NODE_POLYGON_4 ? &u.v[2] : &u.v[1], &u.v[0]);
  }
  if (viaGeneral) urpftsSetEnd(gc, u.openMode);
  endTailClosing(gc);
}

void urpftsEndFullMunge(GlContext* gc) {
  UrpState& u = gc->urp;
  int id = nodeId(u);
  const bool viaGeneral = u.flags.pf & URP_PF_CLOSE_VIA_GENERAL;
  if (u.openMode == GL_LINE_LOOP) {
    if ((viaGeneral || flatPendingIn(u, u.v[2])) && loopCloses(u)) closeThroughGeneral(gc, false);
    else if (!(u.flags.pf & URP_PF_OUTPUT_WRAPPED)) closeLoop(gc);
    else if (id == URP_NODE_LINE_LOOP_3 || id == URP_NODE_LINE_LOOP_4)
      closeLoopSegment(gc, u.currentNode->attrSource, &u.v[2], urpftsLineStipple);
  } else if (closesAsPoints(u, viaGeneral, id)) {
    closeThroughGeneral(gc, true);
  } else if (u.openMode == GL_POLYGON && !(u.flags.pf & (URP_PF_FACE_FILL | URP_PF_FACE_POINT)) &&
             !(u.flags.pf & URP_PF_CULLED) && id > URP_NODE_POLYGON_3) {
    if (viaGeneral || flatPendingIn(u, u.v[0])) {
      closeThroughGeneral(gc, true);
    } else if (u.flags.pf & URP_PF_OUTPUT_WRAPPED) {
      closeStippled(gc, &u.v[0], closingEdgeFlagged(u));
    } else if (onCorePath(u) && closingEdgeFlagged(u)) {
      uint32_t bank = (u.fanCounter & 1) ? URP_REG_VERTEX_BANK1 : URP_REG_VERTEX_BANK0;
      urpfReplicateInitVertAtEndOfPPBuffer(gc, u.regBase + bank);
    }
  }
  if (viaGeneral) urpftsSetEnd(gc, u.openMode);
  endTailClosing(gc);
}

void urpfReplicateInitVertAtEndOfPPBuffer(GlContext* gc, uint32_t bank) {
  UrpState& u = gc->urp;
  UrpPingPong& pp = u.pp;
  uint32_t n;
  const uint32_t* source;
  if (u.dma.flushesSinceBegin == 0) {
    n = pp.beginPos[0] & 0xFF;
    source = pp.beginPos + 1;
  } else {
    n = u.dma.initVertexWords;
    source = u.dma.initVertex;
  }
  uint32_t first;
  switch (n) {
    case 4: first = 0x30; break;
    case 8: first = 0x20; break;
    case 9: first = 0x1C; break;
    case 12: first = 0x10; break;
    default: return;  // no vertex packet there
  }
  uint32_t* d = urpPacketStart(pp, bank + u.flatBankOffset + first, n);
  std::memcpy(d, source, (n - 1) * sizeof(uint32_t));
  d[n - 1] = u.drawCommand[URP_CMD_LINE];
  urpPacketAdvance(pp, n, n + 2);
}
