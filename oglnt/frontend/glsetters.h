// The steps the front end's setters share: stopping when the pipeline's
// entry recorded an error, marking a change item, picking the buffer
// procedures again, and having the next validation reload the board's
// raster state; and the start of every command, which clears the pipeline's
// error word for those tests.
#pragma once
#include "oglnt/glcontext.h"

namespace fe {
// Every command (a gl entry, a display-list record, a context copy) starts
// here, so that failed() sees only an error of the command's own calls: the
// pipeline's entries that no setter wraps (glColorMaterial, glClipPlane, the
// array pointers, ...) leave their error in urpError. glGetError keeps the
// first error, in glError.
inline void beginCommand(GlContext* gc) { gc->urpError = 0; }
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
