// Defaults of the front end's state mirror.
#include <cstring>
#include "oglnt/glcontext.h"
#include "oglnt/glmath.h"

void __glInitStateMirror(GlContext* gc) {
  GlFrontState& fe = gc->fe;
  std::memset(&fe.mirror, 0, sizeof fe.mirror);
  std::memset(fe.changeWords, 0, sizeof fe.changeWords);
  fe.attribLevelBit = 1;
  GlStateMirror& m = fe.mirror;
  m.enables.dither = GL_TRUE;
  // The board's depth maximum is that of its 24-bit depth plane.
  m.viewport.depthNear = 0.0, m.viewport.depthFar = 1.0;
  m.viewport.depthScale = m.viewport.depthOffset = __glDepthScale * 0.5f;
  m.stencil = {GL_ALWAYS, 0, 0, 0xFFFFFFFF, GL_KEEP, GL_KEEP, GL_KEEP, 0xFFFFFFFF};
  m.depth = {GL_LESS, 1.0, GL_TRUE};
  GlColorBufferMirror& c = m.colorBuffer;
  c.alphaFunction = GL_ALWAYS;
  c.blendSrc = GL_ONE, c.blendDst = GL_ZERO;
  c.logicOp = GL_COPY;
  // The index writemask is the front colour record's index mask; an RGBA
  // drawable has none.
  c.indexWritemask = gc->modes.colorIndexMode ? gc->buffers.front.mask[0] : 0u;
  for (GLboolean& w : c.colorWritemask) w = GL_TRUE;
  c.drawBuffer = c.drawBufferMode = gc->modes.doubleBuffered ? GL_BACK : GL_FRONT;
  m.pixel.readBuffer = m.pixel.readBufferMode = c.drawBuffer;
}
