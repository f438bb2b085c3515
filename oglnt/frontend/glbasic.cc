// The front end's smallest commands: the error and string queries, flush and
// finish, and the hint, which this driver ignores.
#include "oglnt/glcontext.h"
#include "oglnt/urp/urpdma.h"

namespace {
bool inBegin(const GlContext* gc) { return (gc->urp.flags.pf & URP_PF_IN_BEGIN) != 0; }
}  // namespace

// Returns the first error recorded since the last call and clears both words;
// between glBegin and glEnd the call itself is an error and returns 0.
GLenum __glim_GetErrorTS(GlContext* gc) {
  if (inBegin(gc)) {
    __glSetError(gc, GL_INVALID_OPERATION);
    return GL_NO_ERROR;
  }
  GLenum e = gc->glError;
  gc->glError = GL_NO_ERROR;
  gc->urpError = GL_NO_ERROR;
  return e;
}

const GLubyte* __glim_GetStringTS(GlContext* gc, GLenum name) {
  if (inBegin(gc)) {
    __glSetError(gc, GL_INVALID_OPERATION);
    return nullptr;
  }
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
  if (gc) urpftsFlushPingPongBuffers(gc);
}
void __glim_FinishTS(GlContext* gc) {
  if (gc) urpftsFlushPingPongBuffers(gc);
}

// Hints change nothing in this driver, whatever their arguments.
void __glimql_HintTS(GlContext*, GLenum, GLenum) {}
