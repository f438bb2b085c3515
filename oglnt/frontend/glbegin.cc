// The front end's glBegin and glEnd: the primitive class of the first
// primitive, the dispatch tables picked again when the class becomes known,
// then the pipeline's Begin and End.
#include "oglnt/glcontext.h"
#include "oglnt/urp/urpcore.h"

namespace {
int32_t classOf(GlContext* gc, GLenum mode) {
  if (mode == GL_POINTS) return GL_PRIM_POINTS;
  if (mode <= GL_LINE_STRIP) return GL_PRIM_LINES;
  switch (gc->urp.face.frontMode) {
    case GL_POINT: return GL_PRIM_POINTS;
    case GL_LINE: return GL_PRIM_LINES;
    default: return GL_PRIM_POLYGONS;
  }
}
}  // namespace

void __glimql_BeginTS(GlContext* gc, GLenum mode) {
  if (__glRejectInBegin(gc)) return;
  // Every mode is checked: the first glBegin finds no last mode to compare with.
  if (mode > GL_POLYGON) return __glSetError(gc, GL_INVALID_ENUM);
  __glHoldTexGroup(gc);
  if (static_cast<int32_t>(mode) != gc->head.lastBeginMode) {
    gc->head.lastBeginMode = static_cast<int32_t>(mode);
    const int32_t cls = classOf(gc, mode);
    if (cls != gc->head.primClass) {
      const int32_t before = gc->head.primClass;
      gc->head.primClass = cls;
      if (before == GL_PRIM_UNSET) {
        _ql_set_proc_ptrs(gc, 0);
        GlDispatchTable* sw = gc->dispatch.GlSwImmedTable;
        if (gc->urp.flags.pf & URP_PF_SOFTWARE_RASTER) {
          gc->urp.flags.pf2 |= URP_PF2_SOFT_TRIANGLES;
          if (sw) sw->Enable = __glimql_sw_EnableTS, sw->Disable = __glimql_sw_DisableTS;
        } else {
          gc->urp.flags.pf2 &= ~URP_PF2_SOFT_TRIANGLES;
          if (sw) sw->Enable = __glimql_EnableTS, sw->Disable = __glimql_DisableTS;
        }
      }
    }
  }
  __QL_BeginTS(gc, mode);
}

void __glimql_EndTS(GlContext* gc) {
  if (!__glInBegin(gc)) return __glSetError(gc, GL_INVALID_OPERATION);
  __QL_EndTS(gc);
}

// The Begin that state changes install: the texture state is processed once
// (the bound texture made resident), then the fast Begin goes back into the
// tables unless validation asked for the slow one again.
void __glimql_slow_BeginTS(GlContext* gc, GLenum mode) {
  set_begin_fds_fast(gc);
  if (!__glInBegin(gc) && mode <= GL_POLYGON) __glHoldTexGroup(gc);
  if (!__glInBegin(gc)) gc->devProcs.process_texture_state(gc);
  __glimql_BeginTS(gc, mode);
}

// The End for a class with software-path reasons.
void __glim_EndTS(GlContext* gc) {
  if (!__glInBegin(gc)) return __glSetError(gc, GL_INVALID_OPERATION);
  __QL_EndTS(gc);
  gc->urpError = 0;
}

void __glimql_slow_EndTS(GlContext* gc) {
  const int32_t cls = gc->head.primClass;
  if (cls >= GL_PRIM_POINTS && cls <= GL_PRIM_POLYGONS &&
      (gc->render.reasons[cls] & gc->render.softwareRasterMask[cls]))
    return __glim_EndTS(gc);
  if (!__glInBegin(gc)) return __glSetError(gc, GL_INVALID_OPERATION);
  set_end_fds_fast(gc);
  __QL_EndTS(gc);
}
