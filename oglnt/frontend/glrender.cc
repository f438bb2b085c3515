// Render modes on the front end: glRenderMode, the feedback and selection
// buffers and the selection name stack. Feedback and selection put every
// primitive class on the host pipeline, whose raster slots then report.
#include "oglnt/core/renderinfo.h"
#include "oglnt/frontend/glsetters.h"
#include "oglnt/glcontext.h"
#include "oglnt/urp/urpstate.h"

namespace {
bool selecting(const GlContext* gc) { return gc->head.renderMode == GL_SELECT; }
}  // namespace

// The feedback type answers GL_2D until a glFeedbackBuffer sets another.
void __glInitFeedback(GlContext* gc) {
  gc->fe.feedback.overflow = 0;
  gc->fe.feedback.type = GL_2D;
}
void __glInitSelect(GlContext* gc) {
  UrpSelectBuffer& s = gc->fe.select;
  // With base null, glRenderMode refuses GL_SELECT until glSelectBuffer has supplied a buffer.
  // Setting top to names makes the name stack empty.
  s.hitOpen = s.overflow = 0;
  s.base = s.writePtr = nullptr;
  s.size = 0;
  s.hitCount = 0;
  s.top = s.names;
}

// The return value belongs to the mode being left, not to the one entered. Errors return 0 before
// any state changes.
GLint __glimql_RenderModeTS(GlContext* gc, GLenum mode) {
  if (__glRejectInBegin(gc)) return 0;
  UrpFeedbackBuffer& f = gc->fe.feedback;
  UrpSelectBuffer& s = gc->fe.select;
  switch (mode) {
    case GL_RENDER: ql_clear_render_info(gc, SWREASON_RENDER_MODE, GL_CLASS_ALL); break;
    case GL_FEEDBACK:
    case GL_SELECT:
      // Feedback and selection need a buffer first. The casts give the two differently typed
      // pointers a common type for the conditional.
      if (!(mode == GL_FEEDBACK ? static_cast<void*>(f.base) : static_cast<void*>(s.base))) {
        __glSetError(gc, GL_INVALID_OPERATION);
        return 0;
      }
      ql_set_render_info(gc, SWREASON_RENDER_MODE, GL_CLASS_ALL);
      break;
    default: __glSetError(gc, GL_INVALID_ENUM); return 0;
  }
  __QL_InitSelectTS(gc, &s);
  __QL_InitFeedbackTS(gc, &f);
  __QL_RenderModeTS(gc, mode);
  // The result must be taken while renderMode still holds the old mode and before the resets
  // below. Leaving feedback with writePtr 12 floats past base returns 12, leaving selection
  // returns the number of hits, and an overflow returns -1 in both.
  GLint result = 0;
  if (gc->head.renderMode == GL_FEEDBACK) result = f.overflow ? -1 : static_cast<GLint>(f.writePtr - f.base);
  else if (gc->head.renderMode == GL_SELECT) result = s.overflow ? -1 : static_cast<GLint>(s.hitCount);
  gc->head.renderMode = mode;
  fe::pickAll(gc);
  // Entering a mode starts its buffer afresh, also when it was already the current mode: the old
  // count is returned and writing restarts at base.
  if (mode == GL_FEEDBACK) {
    f.overflow = 0;
    f.writePtr = f.base;
  } else if (mode == GL_SELECT) {
    s.writePtr = s.base;
    s.overflow = 0;
    s.hitOpen = 0;
    s.hitCount = 0;
    s.openRecord = nullptr;
  }
  s.top = s.names;  // the name stack is empty outside selection, and at its start
  return result;
}

void __glim_FeedbackBufferTS(GlContext* gc, GLsizei size, GLenum type, GLfloat* buffer) {
  if (__glRejectInBegin(gc)) return;
  if (type < GL_2D || type > GL_4D_COLOR_TEXTURE) return __glSetError(gc, GL_INVALID_ENUM);
  if (size < 0) return __glSetError(gc, GL_INVALID_VALUE);
  // Refused during feedback, since replacing base and writePtr would break the count that
  // glRenderMode computes from them.
  if (gc->head.renderMode == GL_FEEDBACK) return __glSetError(gc, GL_INVALID_OPERATION);
  UrpFeedbackBuffer& f = gc->fe.feedback;
  f.size = size;
  f.base = f.writePtr = buffer;
  f.overflow = 0;
  f.type = type;
  urpftsFeedbackBuffer(gc, type);
}

void __glim_PassThroughTS(GlContext* gc, GLfloat token) {
  // Outside feedback mode the call is ignored without an error.
  if (__glRejectInBegin(gc) || gc->head.renderMode != GL_FEEDBACK) return;
  __QL_InitFeedbackTS(gc, &gc->fe.feedback);
  // Takes two places in the feedback stream: the fixed tag, then the program's token.
  urpftsFeedbackTag(gc, 1792.0f);
  urpftsFeedbackTag(gc, token);
}

void __glim_SelectBufferTS(GlContext* gc, GLsizei size, GLuint* buffer) {
  if (__glRejectInBegin(gc)) return;
  if (size < 0) return __glSetError(gc, GL_INVALID_VALUE);
  // The buffer cannot be swapped while hits are being recorded in it.
  if (selecting(gc)) return __glSetError(gc, GL_INVALID_OPERATION);
  UrpSelectBuffer& s = gc->fe.select;
  s.size = size;
  s.base = s.writePtr = buffer;
  s.overflow = 0;
}

// Every change of the name stack closes the open hit record.
void __glim_InitNamesTS(GlContext* gc) {
  // Like the other name calls, does nothing outside selection mode and records no error for it.
  if (__glRejectInBegin(gc) || !selecting(gc)) return;
  UrpSelectBuffer& s = gc->fe.select;
  s.hitOpen = 0;
  s.top = s.names;
}
void __glim_LoadNameTS(GlContext* gc, GLuint name) {
  if (__glRejectInBegin(gc) || !selecting(gc)) return;
  UrpSelectBuffer& s = gc->fe.select;
  if (s.top == s.names) return __glSetError(gc, GL_INVALID_OPERATION);
  s.hitOpen = 0;
  // top points one past the newest name, so the name to replace is at top[-1]; the empty-stack
  // test above keeps this inside the array.
  s.top[-1] = name;
}
void __glim_PushNameTS(GlContext* gc, GLuint name) {
  if (__glRejectInBegin(gc) || !selecting(gc)) return;
  UrpSelectBuffer& s = gc->fe.select;
  // Tested before the store, so a full stack keeps its names and the open hit record stays open.
  if (s.top == s.names + URP_NAME_STACK_DEPTH) return __glSetError(gc, GL_STACK_OVERFLOW);
  *s.top++ = name;
  s.hitOpen = 0;
}
void __glim_PopNameTS(GlContext* gc) {
  if (__glRejectInBegin(gc) || !selecting(gc)) return;
  UrpSelectBuffer& s = gc->fe.select;
  // An empty stack records the error and keeps top from moving below names.
  if (s.top == s.names) return __glSetError(gc, GL_STACK_UNDERFLOW);
  s.hitOpen = 0;
  --s.top;
}
