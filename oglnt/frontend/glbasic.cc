// The front end's smallest commands: the error and string queries, flush and
// finish, and the hint, which this driver ignores.
#include "oglnt/glcontext.h"
#include "oglnt/urp/urpdma.h"

// Returns the first error recorded since the last call and clears both words;
// between glBegin and glEnd the call itself is an error and returns 0.
GLenum __glim_GetErrorTS(GlContext* gc) {
  if (__glRejectInBegin(gc)) return GL_NO_ERROR;
  GLenum e = gc->glError;
  gc->glError = GL_NO_ERROR;
  gc->urpError = GL_NO_ERROR;
  return e;
}

const GLubyte* __glim_GetStringTS(GlContext* gc, GLenum name) {
  if (__glRejectInBegin(gc)) return nullptr;
  const char* s;
  switch (name) {
    case GL_VENDOR:
      s = gc->strings.vendor;
      break;
    case GL_RENDERER:
      s = gc->strings.renderer;
      break;
    case GL_VERSION:
      s = gc->strings.version;
      break;
    case GL_EXTENSIONS:
      s = gc->strings.extensions;
      break;
    default:
      __glSetError(gc, GL_INVALID_ENUM);
      return nullptr;
  }
  return reinterpret_cast<const GLubyte*>(s);
}

// Submits what the current DMA buffer holds. Finish waits for nothing more: the
// board takes each submission before the request returns.
void __glim_FlushTS(GlContext* gc) {
  if (gc && !__glRejectInBegin(gc)) urpftsFlushPingPongBuffers(gc);
}
void __glim_FinishTS(GlContext* gc) {
  if (gc && !__glRejectInBegin(gc)) urpftsFlushPingPongBuffers(gc);
}

// The Color4fv entry of the hardware vertex procedures: the board path keeps
// no colour of its own, so there is nothing to do.
void __glimql_Color4fvTS(GlContext*, const GLfloat*) {}

// Hints are checked and kept for the queries; they change nothing in how this
// driver draws.
void __glimql_HintTS(GlContext* gc, GLenum target, GLenum mode) {
  if (__glRejectInBegin(gc)) return;
  GlHintMirror& h = gc->fe.mirror.hints;
  GLenum* slot;
  switch (target) {
    case GL_PERSPECTIVE_CORRECTION_HINT: slot = &h.perspectiveCorrection; break;
    case GL_POINT_SMOOTH_HINT: slot = &h.pointSmooth; break;
    case GL_LINE_SMOOTH_HINT: slot = &h.lineSmooth; break;
    case GL_POLYGON_SMOOTH_HINT: slot = &h.polygonSmooth; break;
    case GL_FOG_HINT: slot = &h.fog; break;
    default: return __glSetError(gc, GL_INVALID_ENUM);
  }
  if (mode != GL_FASTEST && mode != GL_NICEST && mode != GL_DONT_CARE) return __glSetError(gc, GL_INVALID_ENUM);
  *slot = mode;
}
