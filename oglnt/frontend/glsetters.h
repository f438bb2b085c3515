// The steps the front end's setters share: stopping when the pipeline's
// entry recorded an error, marking a change item, picking the buffer
// procedures again, and having the next validation reload the board's
// raster state.
#pragma once
#include "oglnt/glcontext.h"

namespace fe {
// The pipeline's entry recorded an error: the setter stops, urpError is cleared.
inline bool failed(GlContext* gc) {
  if (!gc->urpError) return false;
  gc->urpError = 0;
  return true;
}
inline void mark(GlContext* gc, GlChangeItem item) { __glMarkChange(gc->fe, item); }
inline void pickAll(GlContext* gc) {
  if (gc->fe.pickAllProcs) gc->fe.pickAllProcs(gc);
}
inline void hwRaster(GlContext* gc) { gc->urp.UrpChangedMask |= URP_CHG_HW_RASTER; }
}  // namespace fe
