// The front end's state setters. Each calls the pipeline's entry first; when
// the entry recorded an error the setter clears urpError and leaves mirror,
// change words and board as they were. Otherwise it stores the mirror field,
// does its own further steps and marks its change items.
#include <cmath>
#include "oglnt/core/fbobj.h"
#include "oglnt/frontend/glsetters.h"
#include "oglnt/glcontext.h"
#include "oglnt/glmath.h"
#include "oglnt/urp/urpinput.h"
#include "oglnt/urp/urpstate.h"

namespace {
using fe::failed, fe::mark, fe::pickAll, fe::hwRaster;
GlStateMirror& mirror(GlContext* gc) { return gc->fe.mirror; }
}  // namespace

// ---- Points, lines, polygons, shading --------------------------------------------------
void __glimql_PointSizeTS(GlContext* gc, GLfloat size) {
  __QL_PointSizeTS(gc, size);
  if (failed(gc)) return;
  mirror(gc).pointSize = size;
  mark(gc, GLCHG_POINT_SIZE);
}

void __glimql_LineWidthTS(GlContext* gc, GLfloat width) {
  __QL_LineWidthTS(gc, width);
  if (failed(gc)) return;
  mirror(gc).line.width = width;
  mark(gc, GLCHG_LINE);
}

void __glimql_LineStippleTS(GlContext* gc, GLint factor, GLushort pattern) {
  __QL_LineStippleTS(gc, factor, pattern);
  if (failed(gc)) return;
  mirror(gc).line.stipple = pattern;
  mirror(gc).line.repeat = gc->urp.stipple.factor;
  mark(gc, GLCHG_LINE);
}

void __glimql_PolygonModeTS(GlContext* gc, GLenum face, GLenum mode) {
  __QL_PolygonModeTS(gc, face, mode);
  if (failed(gc)) return;
  GlPolygonMirror& p = mirror(gc).polygon;
  if (face != GL_BACK) p.frontMode = mode;
  if (face != GL_FRONT) p.backMode = mode;
  mark(gc, GLCHG_POLYGON_MODE);
}

void __glimql_CullFaceTS(GlContext* gc, GLenum mode) {
  __QL_CullFaceTS(gc, mode);
  if (failed(gc)) return;
  mirror(gc).polygon.cullFace = mode;
  pickAll(gc);
  mark(gc, GLCHG_CULL_FACE);
}

void __glimql_FrontFaceTS(GlContext* gc, GLenum mode) {
  __QL_FrontFaceTS(gc, mode);
  if (failed(gc)) return;
  mirror(gc).polygon.frontFace = mode;
  pickAll(gc);
  mark(gc, GLCHG_FRONT_FACE);
}

void __glimql_ShadeModelTS(GlContext* gc, GLenum mode) {
  __QL_ShadeModelTS(gc, mode);
  if (failed(gc)) return;
  mirror(gc).lighting.shadeModel = mode;
  __glTextureChanged(gc);  // the texture state is validated again
  pickAll(gc);
  mark(gc, GLCHG_SHADE_MODEL);
}

void __glimql_MatrixModeTS(GlContext* gc, GLenum mode) {
  __QL_MatrixModeTS(gc, mode);
  if (failed(gc)) return;
  mirror(gc).matrixMode = mode;
}

// ---- Viewport, scissor, depth range ------------------------------------------------------
void __glimql_ScissorTS(GlContext* gc, GLint x, GLint y, GLsizei width, GLsizei height) {
  __QL_ScissorTS(gc, x, y, width, height);
  if (failed(gc)) return;
  mirror(gc).scissor = GlScissorMirror{x, y, width, height};
  mark(gc, GLCHG_SCISSOR_BOX);
}

void __glimql_ViewportTS(GlContext* gc, GLint x, GLint y, GLsizei width, GLsizei height) {
  // The drawable as the display driver has it now: a program sets its
  // viewport when its window has just been resized, before the framebuffer
  // object has heard of the new size. The box is held to the fixed maximum
  // only; a box larger than the window keeps its scale and is clipped there.
  int32_t fresh[4];
  gc->devProcs.get_win_info(gc, fresh);
  if (width > URP_MAX_VIEWPORT) width = URP_MAX_VIEWPORT;
  if (height > URP_MAX_VIEWPORT) height = URP_MAX_VIEWPORT;
  __QL_ViewportTS(gc, x, y, width, height);
  if (failed(gc)) return;
  GlViewportMirror& v = mirror(gc).viewport;
  v.x = static_cast<float>(x), v.y = static_cast<float>(y);
  v.width = static_cast<float>(width), v.height = static_cast<float>(height);
  __QL_DrawableTS(gc, fresh[0], fresh[1], fresh[2], fresh[3]);
  __QL_ViewportTS(gc, x, y, width, height);
  mark(gc, GLCHG_VIEWPORT);
  ffSetViewport(gc, x, y);
}

// A call inside glBegin/glEnd changes nothing: neither the mirror nor the
// reversal count.
void __glimql_DepthRangeTS(GlContext* gc, GLclampd zNear, GLclampd zFar) {
  if (__glRejectInBegin(gc)) return;
  GlViewportMirror& v = mirror(gc).viewport;
  const bool wasReversed = v.depthNear > v.depthFar, reversed = zFar < zNear;
  v.depthNear = zNear, v.depthFar = zFar;
  if (wasReversed != reversed) ++gc->depthFlipCount, ++gc->urp.frameStamp, QL_TexCacheNewFrame(gc);
  UrpPipeFlags& f = gc->urp.flags;
  const GLenum depthFunc = mirror(gc).depth.function;
  if (gc->depthFlipCount < 6) {
    // Leaving the mode, the depth test is set for the normal orientation
    // again (whatever function is in force).
    if (f.pf2 & DEPTH_FLIP_MODE) f.pf2 &= ~DEPTH_FLIP_MODE, urpLoadDepthTest(gc);
  } else {
    f.pf2 |= DEPTH_FLIP_MODE;
  }
  if (!(f.pf2 & DEPTH_FLIP_MODE)) {
    __QL_DepthRangeTS(gc, zNear, zFar);
  } else {
    // Frequent reversals: the board keeps one orientation and the depth
    // buffer is cleared at each reversal instead.
    if (wasReversed != reversed) {
      ZanOglClear(gc->board.fb, 0, 0, ZAN_CLEAR_DEPTH);
      gc->urp.depthUntouched = 1;  // the next drawing settles the cleared buffer's metric
      __glim_DepthFuncTS(gc, depthFunc);
    }
    __QL_DepthRangeTS(gc, 0.0, std::fabs(zFar - zNear));
  }
  if (failed(gc)) return;
  mark(gc, GLCHG_DEPTH_RANGE);
}

// ---- Buffers and masks -----------------------------------------------------------------
namespace {
// The board's update location and the colour record drawn to (0 unchanged,
// F front, B back) of each mode, double- and single-buffered.
struct DrawBufferRow {
  GLenum mode;
  uint8_t doubleLoc, singleLoc;
  char doubleRec, singleRec;
};
constexpr DrawBufferRow kDrawBuffers[] = {
    {GL_NONE, 0, 0, 0, 0},         {GL_FRONT_LEFT, 8, 8, 'F', 'F'}, {GL_FRONT_RIGHT, 6, 6, 'F', 'F'},
    {GL_BACK_LEFT, 9, 8, 'B', 'F'}, {GL_BACK_RIGHT, 7, 6, 'B', 'F'}, {GL_FRONT, 2, 2, 'F', 'F'},
    {GL_BACK, 3, 2, 'B', 'F'},      {GL_LEFT, 4, 8, 0, 'F'},         {GL_RIGHT, 5, 6, 0, 'F'},
    {GL_FRONT_AND_BACK, 16, 2, 0, 0},
};
bool isBack(GLenum b) { return b == GL_BACK_LEFT || b == GL_BACK_RIGHT || b == GL_BACK; }
}  // namespace

// Tests first and changes nothing on an error: a mode naming only buffers
// the drawable lacks (a back buffer when single-buffered, a right one when
// not stereo, a missing auxiliary one) records GL_INVALID_OPERATION.
void __glimql_DrawBufferTS(GlContext* gc, GLenum mode) {
  if (__glRejectInBegin(gc)) return;
  GlColorBufferMirror& c = mirror(gc).colorBuffer;
  const bool db = gc->modes.doubleBuffered, stereo = gc->modes.stereo;
  GLenum resolved = mode;
  bool exists = true;
  switch (mode) {
    case GL_NONE: case GL_FRONT_LEFT: case GL_FRONT: break;
    case GL_BACK_LEFT: case GL_BACK: exists = db; break;
    case GL_FRONT_RIGHT: exists = stereo; break;
    case GL_BACK_RIGHT: exists = db && stereo; break;
    case GL_LEFT: resolved = isBack(c.drawBuffer) ? GL_BACK_LEFT : GL_FRONT_LEFT; break;
    case GL_RIGHT:
      exists = stereo;
      resolved = isBack(c.drawBuffer) ? GL_BACK_RIGHT : GL_FRONT_RIGHT;
      break;
    case GL_FRONT_AND_BACK: resolved = db ? mode : GL_FRONT; break;
    case GL_AUX0: case GL_AUX1: case GL_AUX2: case GL_AUX3:
      exists = static_cast<int32_t>(mode - GL_AUX0) < gc->modes.auxBuffers;
      break;
    default:
      __glSetError(gc, GL_INVALID_ENUM);
      return mark(gc, GLCHG_DRAW_BUFFER);
  }
  if (!exists) {
    __glSetError(gc, GL_INVALID_OPERATION);
    return mark(gc, GLCHG_DRAW_BUFFER);
  }
  for (const DrawBufferRow& r : kDrawBuffers) {
    if (r.mode != mode) continue;
    const char rec = db ? r.doubleRec : r.singleRec;
    if (rec) gc->head.drawBuffer = rec == 'B' ? &gc->buffers.back : &gc->buffers.front;
    ZanOglSetUpdateLoc(gc->board.fb, db ? r.doubleLoc : r.singleLoc);
    hwRaster(gc);
    break;
  }
  c.drawBuffer = resolved;
  c.drawBufferMode = mode;
  pickAll(gc);
  mark(gc, GLCHG_DRAW_BUFFER);
}

void __glimql_ColorMaskTS(GlContext* gc, GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha) {
  if (__glRejectInBegin(gc)) return;
  GLboolean* m = mirror(gc).colorBuffer.colorWritemask;
  m[0] = red, m[1] = green, m[2] = blue, m[3] = alpha;
  ZanOglSetColorMasks(gc->board.fb, red != 0, green != 0, blue != 0, alpha != 0);
  hwRaster(gc);
  mark(gc, GLCHG_WRITEMASK);
}

void __glimql_DepthMaskTS(GlContext* gc, GLboolean flag) {
  if (__glRejectInBegin(gc)) return;
  mirror(gc).depth.writemask = flag != 0;
  ZanSetDepthBufWriteEnable(gc->board.fb, flag != 0);
  hwRaster(gc);
}

// ---- Fog -------------------------------------------------------------------------------
namespace {
void markFog(GlContext* gc, GLenum name) {
  switch (name) {
    case GL_FOG_COLOR: return mark(gc, GLCHG_FOG_COLOR);
    case GL_FOG_INDEX: return mark(gc, GLCHG_FOG_INDEX);
    case GL_FOG_DENSITY: return mark(gc, GLCHG_FOG_DENSITY);
    case GL_FOG_START: return mark(gc, GLCHG_FOG_START);
    case GL_FOG_END: return mark(gc, GLCHG_FOG_END);
    case GL_FOG_MODE: return mark(gc, GLCHG_FOG_MODE);
    default: return;
  }
}
bool singleFogName(GLenum name) { return name >= GL_FOG_INDEX && name <= GL_FOG_MODE; }
}  // namespace

void __glimql_FogfvTS(GlContext* gc, GLenum name, const GLfloat* values) {
  __QL_FogfvTS(gc, name, values);
  if (!failed(gc)) markFog(gc, name);
}
void __glimql_FogivTS(GlContext* gc, GLenum name, const GLint* values) {
  __QL_FogivTS(gc, name, values);
  if (!failed(gc)) markFog(gc, name);
}
void __glimql_FogfTS(GlContext* gc, GLenum name, GLfloat value) {
  if (!singleFogName(name)) return __glSetError(gc, GL_INVALID_ENUM);
  __glimql_FogfvTS(gc, name, &value);
}
void __glimql_FogiTS(GlContext* gc, GLenum name, GLint value) {
  if (!singleFogName(name)) return __glSetError(gc, GL_INVALID_ENUM);
  __glimql_FogivTS(gc, name, &value);
}

// ---- Colour index ------------------------------------------------------------------------
// On a layer-plane context the index goes to the board's overlay colour.
#define GL_INDEX_SETTER(S, T)                                                   \
  void __glimql_Index##S##TS(GlContext* gc, T c) {                              \
    if (gc->board.layer) {                                                      \
      ZanSetOverlayColor(gc->board.fb, static_cast<uint32_t>(__glSatInt(c)));   \
      hwRaster(gc);                                                             \
    } else {                                                                    \
      __QL_Index##S##TS(gc, c);                                                 \
      if (failed(gc)) return;                                                   \
    }                                                                           \
    mark(gc, GLCHG_CURRENT_INDEX);                                              \
  }                                                                             \
  void __glimql_Index##S##vTS(GlContext* gc, const T* c) { __glimql_Index##S##TS(gc, *c); }
URP_INPUT_TYPES(GL_INDEX_SETTER)
#undef GL_INDEX_SETTER
