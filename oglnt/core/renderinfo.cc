// Render info and path selection. The host-geometry reason is set for every
// class at creation and never cleared, so a known class always takes the
// software path (the host pipeline); the software-raster bit decides whether
// the software rasterizer draws. The hardware path serves only while the
// class is unset.
#include "renderinfo.h"
#include <cstring>
#include "fbobj.h"
#include "oglnt/glcontext.h"
#include "oglnt/urp/urpinput.h"
#include "oglnt/urp/urpstate.h"

namespace {
void summarise(GlRenderInfo& r) {
  for (int c = 0; c < 3; ++c)
    r.summary[c] = ((r.reasons[c] & r.hostGeometryMask[c]) ? 1u : 0u) |
                   ((r.reasons[c] & r.softwareRasterMask[c]) ? 2u : 0u);
}

void change(GlContext* gc, uint32_t reason, uint32_t classes, bool set) {
  GlRenderInfo& r = gc->render;
  const uint32_t bit = 1u << reason;
  bool changed = false;
  for (int c = 0; c < 3; ++c) {
    if (!(classes & (1u << c))) continue;
    changed |= set != ((r.reasons[c] & bit) != 0);
    r.reasons[c] = set ? r.reasons[c] | bit : r.reasons[c] & ~bit;
  }
  if (!changed) return;
  gc->head.primClass = GL_PRIM_UNSET;
  gc->head.lastBeginMode = -1;
  summarise(r);
  gc->devProcs.render_info_changed(gc, static_cast<int>(reason));
}

void forClasses(uint32_t* words, uint32_t reason, uint32_t classes) {
  for (int c = 0; c < 3; ++c)
    if (classes & (1u << c)) words[c] |= 1u << reason;
}
}  // namespace

void __glInitRenderInfo(GlContext* gc) {
  GlRenderInfo& r = gc->render;
  for (int c = 0; c < 3; ++c) {
    r.hostGeometryMask[c] = 1u << SWREASON_HOST_GEOMETRY;
    r.softwareRasterMask[c] = (1u << SWREASON_HOST_RENDER) | (1u << SWREASON_TEXTURE) | (1u << SWREASON_RENDER_MODE) |
                              (1u << SWREASON_STENCIL) | (1u << SWREASON_SPARE11) | (1u << SWREASON_BLEND) |
                              (1u << SWREASON_SPARE1);
  }
  r.softwareRasterMask[0] |= 1u << SWREASON_POINT_SMOOTH_CI;
  r.softwareRasterMask[1] |= 1u << SWREASON_LINE_SMOOTH_CI;
  r.softwareRasterMask[2] |= 1u << SWREASON_POLYGON_SMOOTH_CI;
  r.localChanges = 0;
  ql_set_render_info(gc, SWREASON_HOST_GEOMETRY, GL_CLASS_ALL);
  ql_clear_render_info(gc, SWREASON_HOST_RENDER, GL_CLASS_ALL);
}

void ql_set_render_info(GlContext* gc, uint32_t reason, uint32_t classes) { change(gc, reason, classes, true); }
void ql_clear_render_info(GlContext* gc, uint32_t reason, uint32_t classes) { change(gc, reason, classes, false); }
void ql_set_dc_info(GlContext* gc, uint32_t reason, uint32_t classes) {
  forClasses(gc->render.hostGeometryMask, reason, classes);
}
void ql_set_sp_info(GlContext* gc, uint32_t reason, uint32_t classes) {
  forClasses(gc->render.softwareRasterMask, reason, classes);
}

namespace {
// The software buffers follow the drawable.
void resizeBuffers(GlContext* gc) {
  const RECT& w = gc->board.fb->window;
  zanGCresizebuffersTS(gc, w.right - w.left, w.bottom - w.top);
}
}  // namespace

void _ql_set_proc_ptrs(GlContext* gc, int force) {
  GlRenderInfo& r = gc->render;
  GlDispatchState& d = gc->dispatch;
  UrpPipeFlags& f = gc->urp.flags;
  if (f.pf2 & URP_PF2_THREAD_FEATURE1) resizeBuffers(gc);
  const int32_t cls = gc->head.primClass;
  const uint32_t summary = cls < 0 || cls > 2 ? 0 : r.summary[cls];
  // A list is being compiled exactly while one is open; glNewList and glEndList
  // open and close it before they reselect.
  const bool compiling = gc->list.openList != nullptr;
  if (summary) {
    if ((summary & 2) || (f.pf3 & URP_PF3_WIDE)) {
      f.pf2 |= URP_PF2_SOFTWARE_ASKED;
      f.pf |= URP_PF_SOFTWARE_RASTER;
      resizeBuffers(gc);
    } else {
      f.pf2 &= ~URP_PF2_SOFTWARE_ASKED;
      f.pf &= ~URP_PF_SOFTWARE_RASTER;
    }
    gc->urp.UrpChangedMask |= URP_CHG_FRAGMENT;
    d.vertexProcs = &d.swProcs;
    if (force || !(r.tableBits & GL_TABLES_SOFTWARE)) {
      d.GlCurrentTable = compiling ? &__glurpLCompTable : d.GlSwImmedTable;
      gc->devProcs.table_hooks[compiling ? 0 : 1](gc);
      r.tableBits = (r.tableBits | GL_TABLES_SOFTWARE) & ~GL_TABLES_HARDWARE;
      urpSetDirectVertex(gc, !compiling);
    }
    d.GlCurrentImmedTable = d.GlSwImmedTable;
    update_local_changes(gc);
  } else {
    d.vertexProcs = &HWprocp;
    if (force || !(r.tableBits & GL_TABLES_HARDWARE)) {
      d.GlCurrentTable = compiling ? &__glqlLCompTable : d.GlHwImmedTable;
      gc->devProcs.table_hooks[compiling ? 0 : 2](gc);
      r.tableBits = (r.tableBits | GL_TABLES_HARDWARE) & ~GL_TABLES_SOFTWARE;
      urpSetDirectVertex(gc, !compiling);
    }
    d.GlCurrentImmedTable = d.GlHwImmedTable;
    if (r.lastAppliedSummary && d.GlHwImmedTable) {
      // Back from the software path: the current values again, into the
      // mirror and through the board path's table.
      const UrpState& u = gc->urp;
      const UrpVertex* v = u.currentVertex;
      GlCurrentMirror& m = gc->fe.mirror.current;
      for (int i = 0; i < 4; ++i) m.color[i] = u.currentColor[(i + 1) & 3] * 0.00390625f;  // A, R, G, B to RGBA
      std::memcpy(m.normal, v->normal, sizeof m.normal);
      std::memcpy(m.texCoord, v->tex, sizeof m.texCoord);
      d.GlHwImmedTable->Color4fv(gc, m.color);
      d.GlHwImmedTable->Normal3fv(gc, m.normal);
      d.GlHwImmedTable->TexCoord4fv(gc, m.texCoord);
    }
  }
  r.lastAppliedSummary = summary;
}

// The current values the primitive-buffer path holds and the pipeline has not
// received, handed on; without a record there are none.
void update_local_changes(GlContext* gc) {
  uint32_t& w = gc->render.localChanges;
  const GlPrimBuffer* pb = gc->head.hwPrim.pb;
  if (pb && w) {
    const auto f = [](const uint32_t* words) { return reinterpret_cast<const GLfloat*>(words); };
    if (w & GL_LOCAL_COLOR) __QL_Color4fvTS(gc, f(pb->color + 1));
    if (w & GL_LOCAL_INDEX) __QL_IndexfTS(gc, *f(pb->index + 1));
    if (w & GL_LOCAL_EDGE) __QL_EdgeFlagTS(gc, pb->edge[1] != 0);
    if (w & GL_LOCAL_TEXCOORD) __QL_TexCoord4fvTS(gc, f(pb->tex + 1));
    if (w & GL_LOCAL_NORMAL) __QL_Normal3fvTS(gc, f(pb->normal + 1));
  }
  w = 0;
}

namespace {
void forBothImmedTables(GlContext* gc, void (*fill)(GlDispatchTable*)) {
  GlDispatchState& d = gc->dispatch;
  if (d.GlHwImmedTable) fill(d.GlHwImmedTable);
  if (d.GlSwImmedTable) fill(d.GlSwImmedTable);
}
}  // namespace

// The hook switches the software table and the evaluators' Begin; then both
// immediate tables take the function.
void set_begin_fds_fast(GlContext* gc) {
  if (!gc) return;
  gc->devProcs.begin_fast(gc);
  forBothImmedTables(gc, init_begin_fast_table);
}
void set_begin_fds_slow(GlContext* gc) {
  if (!gc) return;
  gc->devProcs.begin_slow(gc);
  forBothImmedTables(gc, init_begin_slow_table);
}
void set_end_fds_fast(GlContext* gc) {
  if (!gc) return;
  gc->devProcs.end_fast(gc);
  forBothImmedTables(gc, init_end_fast_table);
}
void set_end_fds_slow(GlContext* gc) {
  if (!gc) return;
  gc->devProcs.end_slow(gc);
  forBothImmedTables(gc, init_end_slow_table);
}
