// Defaults of the mirror groups that the pipeline's setters keep: hints,
// viewport and scissor boxes, line, point, polygon and stipple, pixel modes,
// the lighting head, fog and the current values.
#include <cstring>
#include "oglnt/core/fbobj.h"
#include "oglnt/glcontext.h"

void __glInitFrontEndDefaults(GlContext* gc) {
  GlStateMirror& m = gc->fe.mirror;
  m.hints = GlHintMirror{GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE};
  const RECT& w = gc->board.fb->window;
  const int32_t width = w.right - w.left, height = w.bottom - w.top;
  m.viewport.x = m.viewport.y = 0;
  m.viewport.width = static_cast<float>(width), m.viewport.height = static_cast<float>(height);
  m.scissor = GlScissorMirror{0, 0, width, height};
  m.line = GlLineMirror{1.0f, 0xFFFF, 1};
  m.pointSize = 1.0f;
  m.polygon = GlPolygonMirror{GL_FILL, GL_FILL, GL_BACK, GL_CCW};
  std::memset(m.polygonStipple, 0xFF, sizeof m.polygonStipple);
  std::memset(gc->fe.convertedStipple, 0xFF, sizeof gc->fe.convertedStipple);
  m.lighting = GlLightingMirror{GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, GL_SMOOTH};
  m.fog = GlFogMirror{GL_EXP, {0, 0, 0, 0}, 1.0f, 0.0f, 1.0f, 0.0f};
  GlCurrentMirror& c = m.current;
  const float one[4] = {1, 1, 1, 1}, texOrigin[4] = {0, 0, 0, 1};
  std::memcpy(c.rasterTexCoord, texOrigin, sizeof texOrigin);
  c.rasterPos[0] = 1.0f;  // w
  c.rasterPosValid = GL_TRUE;
  std::memcpy(c.listRestoreColor, one, sizeof one);
  c.index = 1.0f;
  std::memcpy(c.color, one, sizeof one);
  c.normal[2] = 1.0f;
  std::memcpy(c.texCoord, texOrigin, sizeof texOrigin);
  c.edgeFlag = GL_TRUE;
}
