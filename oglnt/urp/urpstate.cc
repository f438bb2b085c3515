// The pipeline's state entry points other than matrices, lights and
// evaluators. Each compares the new value with the stored one and marks
// UrpChangedMask only on a change (except where the bit is always set);
// derived work waits for the next glBegin or glClear.
#include "oglnt/core/accum.h"
#include "urpstate.h"
#include "urplight.h"
#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>
#include <utility>
#include "oglnt/core/fbobj.h"
#include "oglnt/glmath.h"
#include "urpcore.h"
#include "urpdma.h"
#include "urpinput.h"

namespace {
bool isFace(GLenum f) { return f == GL_FRONT || f == GL_BACK || f == GL_FRONT_AND_BACK; }
// Sets or clears bits of a flag word; true when the word changed.
bool setBits(uint32_t& word, uint32_t bits, bool on) {
  const uint32_t old = word;
  word = on ? word | bits : word & ~bits;
  return word != old;
}
void setFloatBits(uint32_t& word, float f) { word = std::bit_cast<uint32_t>(f); }
}  // namespace

// ---- Edge flag -------------------------------------------------------------------
// Both forms compare with the edge flag in force and store into the current
// vertex only when it differs. While the current record's edge lane is
// pending, the flag in force is the one its attribute source carries, not
// the record's own stale one.
void __QL_EdgeFlagvTS(GlContext* gc, const GLboolean* flag) {
  UrpState& u = gc->urp;
  UrpVertex* cv = u.currentVertex;
  const uint32_t f = *flag;
  const UrpAssemblyNode* node = u.currentNode;
  const bool inherits = node && (u.masks.pending & cv->laneMask & URP_ATTR_EDGE) && !(u.masks.given & URP_ATTR_EDGE);
  const uint32_t inForce = inherits ? node->attrSource->edgeFlag : cv->edgeFlag;
  if (inForce != f) {
    cv->edgeFlag = f;
    u.masks.given |= URP_ATTR_EDGE;
  }
  __glMarkChange(gc->fe, GLCHG_EDGE_FLAG);
}
void __QL_EdgeFlagTS(GlContext* gc, GLboolean flag) { __QL_EdgeFlagvTS(gc, &flag); }

// ---- Points, lines, polygons ---------------------------------------------------------
void __QL_PointSizeTS(GlContext* gc, GLfloat size) {
  UrpState& u = gc->urp;
  if (__glRejectInBegin(gc, __glSetUrpError)) return;
  if (std::bit_cast<int32_t>(size) <= 0) return __glSetUrpError(gc, GL_INVALID_VALUE);
  u.pointSize = size;
  // A NaN that passed the sign test is taken as the smallest size.
  const float clamped = !(size >= 1.0f) ? 1.0f : size > 11.0f ? 11.0f : size;
  u.pointSizeTrunc = __glSatInt(clamped);
  u.pointSizeRound = __glSatInt(clamped + 0.5f);
  u.UrpChangedMask |= URP_CHG_POINT_LINE;
}

void __QL_LineWidthTS(GlContext* gc, GLfloat width) {
  UrpState& u = gc->urp;
  if (__glRejectInBegin(gc, __glSetUrpError)) return;
  if (std::bit_cast<int32_t>(width) <= 0) return __glSetUrpError(gc, GL_INVALID_VALUE);
  u.lineWidth = __glSatIntRange(width + 0.5f, 1, 11);
  u.UrpChangedMask |= URP_CHG_POINT_LINE;
}

void __QL_LineStippleTS(GlContext* gc, GLint factor, GLushort pattern) {
  UrpState& u = gc->urp;
  if (__glRejectInBegin(gc, __glSetUrpError)) return;
  u.stipple.factor = factor < 1 ? 1 : factor > 256 ? 256 : factor;  // OpenGL's range, 1 to 256
  u.stipple.pattern = pattern;
  u.stipple.carried = 0, u.stipple.bitIndex = 0;
  u.UrpChangedMask |= URP_CHG_STIPPLE;
}

void __QL_PolygonModeTS(GlContext* gc, GLenum face, GLenum mode) {
  UrpState& u = gc->urp;
  if (__glRejectInBegin(gc, __glSetUrpError)) return;
  if (!isFace(face) || (mode != GL_POINT && mode != GL_LINE && mode != GL_FILL))
    return __glSetUrpError(gc, GL_INVALID_ENUM);
  if (face != GL_BACK) u.face.frontMode = mode;
  if (face != GL_FRONT) u.face.backMode = mode;
  u.UrpChangedMask |= URP_CHG_FACES;
}

void __QL_CullFaceTS(GlContext* gc, GLenum mode) {
  UrpState& u = gc->urp;
  if (__glRejectInBegin(gc, __glSetUrpError)) return;
  if (!isFace(mode)) return __glSetUrpError(gc, GL_INVALID_ENUM);
  if (u.face.cullFace == mode) return;
  u.face.cullFace = mode;
  u.UrpChangedMask |= URP_CHG_FACES;
}

void __QL_FrontFaceTS(GlContext* gc, GLenum mode) {
  UrpState& u = gc->urp;
  if (__glRejectInBegin(gc, __glSetUrpError)) return;
  if (mode != GL_CW && mode != GL_CCW) return __glSetUrpError(gc, GL_INVALID_ENUM);
  const uint32_t cw = mode == GL_CW ? 1 : 0;
  if (u.face.clockwise == cw) return;
  u.face.clockwise = cw;
  u.UrpChangedMask |= URP_CHG_FACES;
}

void __QL_PolygonOffsetTS(GlContext* gc, GLfloat factor, GLfloat units) {
  UrpState& u = gc->urp;
  if (__glRejectInBegin(gc, __glSetUrpError)) return;
  u.offsetFactor = factor;
  u.offsetUnits = units;
  u.UrpChangedMask |= URP_CHG_OFFSET_SCISSOR;
}

void __QL_ShadeModelTS(GlContext* gc, GLenum mode) {
  UrpState& u = gc->urp;
  if (__glRejectInBegin(gc, __glSetUrpError)) return;
  if (mode != GL_FLAT && mode != GL_SMOOTH) return __glSetUrpError(gc, GL_INVALID_ENUM);
  if (setBits(u.flags.pf, URP_PF_FLAT, mode == GL_FLAT)) u.UrpChangedMask |= URP_CHG_FRAGMENT;
}

// ---- Enable and disable ---------------------------------------------------------------
namespace {
// Texturing stays on after a target is disabled while either target is on,
// or in feedback mode when the feedback type carries texture coordinates.
bool texturingStays(const UrpState& u) {
  return (u.flags.pf3 & (URP_PF3_TEXTURE_1D | URP_PF3_TEXTURE_2D)) ||
         (u.renderMode == GL_FEEDBACK && (u.texGenFlags & URP_TEXGEN_FEEDBACK_TEXTURE));
}

void texture(UrpState& u, uint32_t targetBit, bool on, bool is2D) {
  if (!setBits(u.flags.pf3, targetBit, on)) return;
  if (on) {
    u.flags.pf |= URP_PF_TEXTURE;
    u.UrpChangedMask |=
        URP_CHG_MODE_SWITCH | URP_CHG_BUFFER | URP_CHG_TEXTURE | URP_CHG_LIGHTING | URP_CHG_TEXTURE_MATRIX;
    return;
  }
  u.UrpChangedMask |= URP_CHG_MODE_SWITCH | URP_CHG_BUFFER | URP_CHG_TEXTURE | URP_CHG_LIGHTING;
  if (!texturingStays(u)) u.flags.pf &= ~URP_PF_TEXTURE;
  else if (is2D) u.UrpChangedMask |= URP_CHG_TEXTURE_MATRIX;
}

// A pipeline flag with its changed bits, set only on a change.
void flag(UrpState& u, uint32_t& word, uint32_t bits, bool on, uint32_t changed) {
  if (setBits(word, bits, on)) u.UrpChangedMask |= changed;
}

void enable(GlContext* gc, GLenum cap, bool on) {
  UrpState& u = gc->urp;
  if (__glRejectInBegin(gc, __glSetUrpError)) return;
  UrpPipeFlags& f = u.flags;
  switch (cap) {
    case GL_POINT_SMOOTH: return flag(u, f.pf2, URP_PF2_POINT_SMOOTH, on, URP_CHG_POINT_LINE);
    case GL_LINE_SMOOTH: return flag(u, f.pf2, URP_PF2_LINE_SMOOTH, on, URP_CHG_POINT_LINE);
    case GL_POLYGON_SMOOTH: return flag(u, f.pf2, URP_PF2_POLYGON_SMOOTH, on, URP_CHG_POINT_LINE);
    case GL_POLYGON_STIPPLE: return flag(u, f.pf2, URP_PF2_POLYGON_STIPPLE, on, URP_CHG_POINT_LINE);
    case GL_LINE_STIPPLE: return flag(u, f.pf3, URP_PF3_LINE_STIPPLE, on, URP_CHG_STIPPLE);
    case GL_CULL_FACE: return flag(u, f.pf, URP_PF_CULL, on, URP_CHG_FACES);
    case GL_LIGHTING:
      if (!setBits(f.pf, URP_PF_LIGHTING, on)) return;
      if (on) {
        u.masks.colourLaneMask = 0;
        u.UrpChangedMask |= URP_CHG_LIGHTING | URP_CHG_FRAGMENT | URP_CHG_MODELVIEW | URP_CHG_FACES;
        // The colour-material hook again, the material taking the current colour.
        if (f.pf & URP_PF_COLOR_MATERIAL) urpftsColorMaterial(gc);
        return;
      }
      urpSetColourHook(u, nullptr);  // (the material has tracked every colour so far)
      u.masks.colourLaneMask = gc->modes.colorIndexMode ? URP_ATTR_INDEX : URP_ATTR_COLOR;
      u.UrpChangedMask |= URP_CHG_FRAGMENT;
      if (!gc->modes.colorIndexMode) {
        // The current vertex takes the current colour again, and the mirror with it.
        const float s = 0.00390625f;
        float rgba[4] = {u.currentColor[1] * s, u.currentColor[2] * s, u.currentColor[3] * s, u.currentColor[0] * s};
        std::memcpy(gc->fe.mirror.current.color, rgba, sizeof rgba);
        __QL_Color4fTS(gc, rgba[0], rgba[1], rgba[2], rgba[3]);
      }
      return;
    case GL_COLOR_MATERIAL:
      if (!on) urpftsTrackColorMaterial(gc);  // the material keeps the last colour
      if (setBits(f.pf, URP_PF_COLOR_MATERIAL, on)) u.UrpChangedMask |= URP_CHG_LIGHTING, urpftsColorMaterial(gc);
      return;
    case GL_FOG: return flag(u, f.pf, URP_PF_FOG, on, URP_CHG_BUFFER | URP_CHG_FOG | URP_CHG_FRAGMENT);
    case GL_NORMALIZE: return flag(u, f.pf, URP_PF_NORMALIZE, on, URP_CHG_LIGHTING);
    case GL_DEPTH_TEST: return flag(u, f.pf2, URP_PF2_DEPTH_TEST, on, URP_CHG_FRAGMENT);
    case GL_STENCIL_TEST: setBits(f.pf2, URP_PF2_STENCIL_TEST, on); return;
    case GL_BLEND:
      if (!setBits(f.pf3, URP_PF3_BLEND, on)) return;
      if (on) f.pf3 |= URP_PF3_BOARD_DRAW;
      u.UrpChangedMask |= URP_CHG_BLEND;
      return;
    case GL_SCISSOR_TEST: return flag(u, f.pf, URP_PF_SCISSOR, on, URP_CHG_OFFSET_SCISSOR | URP_CHG_WINDOW);
    case GL_TEXTURE_GEN_S: return flag(u, u.texGenFlags, URP_TEXGEN_S, on, URP_CHG_TEXTURE | URP_CHG_TEXTURE_MATRIX);
    case GL_TEXTURE_GEN_T: return flag(u, u.texGenFlags, URP_TEXGEN_T, on, URP_CHG_TEXTURE | URP_CHG_TEXTURE_MATRIX);
    case GL_TEXTURE_GEN_R: return flag(u, u.texGenFlags, URP_TEXGEN_R, on, URP_CHG_TEXTURE | URP_CHG_TEXTURE_MATRIX);
    case GL_TEXTURE_GEN_Q: return flag(u, u.texGenFlags, URP_TEXGEN_Q, on, URP_CHG_TEXTURE | URP_CHG_TEXTURE_MATRIX);
    case GL_TEXTURE_1D: return texture(u, URP_PF3_TEXTURE_1D, on, false);
    case GL_TEXTURE_2D: return texture(u, URP_PF3_TEXTURE_2D, on, true);
    case GL_POLYGON_OFFSET_POINT: return flag(u, f.pf2, URP_PF2_OFFSET_POINT, on, URP_CHG_MODELVIEW);
    case GL_POLYGON_OFFSET_LINE: return flag(u, f.pf2, URP_PF2_OFFSET_LINE, on, URP_CHG_MODELVIEW);
    case GL_POLYGON_OFFSET_FILL: return flag(u, f.pf2, URP_PF2_OFFSET_FILL, on, URP_CHG_MODELVIEW);
    case GL_AUTO_NORMAL: u.autoNormal = on; return;
    case GL_ALPHA_TEST:
    case GL_DITHER:
    case GL_INDEX_LOGIC_OP:
    case GL_COLOR_LOGIC_OP: return;
    default: break;
  }
  if (cap >= GL_CLIP_PLANE0 && cap <= GL_CLIP_PLANE5) {
    uint32_t& w = u.clipPlaneEnable[cap - GL_CLIP_PLANE0];
    if (w != static_cast<uint32_t>(on)) w = on, u.UrpChangedMask |= URP_CHG_CLIP_PLANES;
  } else if (cap >= GL_LIGHT0 && cap <= GL_LIGHT7) {
    uint32_t& w = u.lightEnable[cap - GL_LIGHT0];
    if (w != static_cast<uint32_t>(on)) w = on, u.UrpChangedMask |= URP_CHG_LIGHTING;
  } else if (cap >= GL_MAP1_COLOR_4 && cap <= GL_MAP1_VERTEX_4) {
    u.mapEnable[cap - GL_MAP1_COLOR_4] = on;
  } else if (cap >= GL_MAP2_COLOR_4 && cap <= GL_MAP2_VERTEX_4) {
    u.mapEnable[9 + cap - GL_MAP2_COLOR_4] = on;
  } else {
    __glSetUrpError(gc, GL_INVALID_ENUM);
  }
}
}  // namespace

void __QL_EnableTS(GlContext* gc, GLenum capability) { enable(gc, capability, true); }
void __QL_DisableTS(GlContext* gc, GLenum capability) { enable(gc, capability, false); }

void __QL_RenderModeTS(GlContext* gc, GLenum mode) {
  UrpState& u = gc->urp;
  if (mode == u.renderMode) return;
  u.UrpChangedMask |= URP_CHG_WINDOW;  // the bounds of the reporting modes differ
  // Feedback of texture coordinates textures in the 2D form. Back out of it
  // texturing ends when no target is on, and the 1D target takes its own form
  // again.
  if (u.texGenFlags & URP_TEXGEN_FEEDBACK_TEXTURE) {
    constexpr uint32_t kChanged = URP_CHG_MODE_SWITCH | URP_CHG_BUFFER | URP_CHG_TEXTURE | URP_CHG_TEXTURE_MATRIX;
    if (mode == GL_FEEDBACK) {
      u.flags.pf |= URP_PF_TEXTURE;
      u.UrpChangedMask |= kChanged;
    } else if (u.renderMode == GL_FEEDBACK && !(u.flags.pf3 & URP_PF3_TEXTURE_2D)) {
      if (!(u.flags.pf3 & URP_PF3_TEXTURE_1D)) u.flags.pf &= ~URP_PF_TEXTURE;
      u.UrpChangedMask |= kChanged;
    }
  }
  u.renderMode = mode;
}

// ---- Scissor and depth range ----------------------------------------------------------
void __QL_ScissorTS(GlContext* gc, GLint x, GLint y, GLsizei w, GLsizei h) {
  UrpState& u = gc->urp;
  if (__glRejectInBegin(gc, __glSetUrpError)) return;
  if (w < 0 || h < 0) return __glSetUrpError(gc, GL_INVALID_VALUE);
  u.viewport.scissorX = x, u.viewport.scissorY = y, u.viewport.scissorWidth = w, u.viewport.scissorHeight = h;
  UrpWindowTransform& t = u.xform;
  const float S = t.drawableScale;
  // In double: x + w may pass the integer range.
  t.scissorXMin = static_cast<float>(x * static_cast<double>(S));
  t.scissorXMax = static_cast<float>((static_cast<double>(x) + w) * S);
  t.scissorYMin = static_cast<float>(y * static_cast<double>(S));
  t.scissorYMax = static_cast<float>((static_cast<double>(y) + h) * S);
  u.UrpChangedMask |= URP_CHG_OFFSET_SCISSOR | URP_CHG_WINDOW;
}

void __QL_DepthRangeTS(GlContext* gc, GLclampd zNear, GLclampd zFar) {
  UrpState& u = gc->urp;
  if (__glRejectInBegin(gc, __glSetUrpError)) return;
  auto clamp01 = [](double v) { return v < 0 ? 0.0f : !(v <= 1) ? 1.0f : static_cast<float>(v); };
  const float n = clamp01(zNear), f = clamp01(zFar);
  u.viewport.depthNear = n, u.viewport.depthFar = f;
  UrpWindowTransform& t = u.xform;
  float zMin = n * t.depthMax, zMax = f * t.depthMax;
  t.zScale = (zMax - zMin) * 0.5f;
  t.zOffset = (zMin + zMax) * 0.5f;
  // The bounds hold the near and far clip planes as vertices on them come out
  // (offset -/+ scale, which may round past the range's ends), so that a
  // vertex on one is kept under every range as under the default one.
  const float faceNear = t.zOffset - t.zScale, faceFar = t.zOffset + t.zScale;
  if (zMin > zMax) std::swap(zMin, zMax);
  zMin = std::min({zMin, faceNear, faceFar}), zMax = std::max({zMax, faceNear, faceFar});
  setFloatBits(u.bounds.zMin, zMin);
  setFloatBits(u.bounds.zMax, zMax);
  urpRefreshBoundLanes(u);  // the orthographic window test takes z from its lanes
  u.UrpChangedMask |= URP_CHG_DEPTH_RANGE;
}

// ---- Fog --------------------------------------------------------------------------------
namespace {
// One fog parameter; the values are given as floats or as integers.
template <class T>
void fog(GlContext* gc, GLenum name, const T* v) {
  UrpState& u = gc->urp;
  if (__glRejectInBegin(gc, __glSetUrpError)) return;
  UrpFogParams& p = u.fog;
  auto store = [&](float& field, float value) {
    if (field == value) return;
    field = value;
    u.UrpChangedMask |= URP_CHG_FOG;
  };
  switch (name) {
    case GL_FOG_INDEX: {
      const int32_t i = std::is_floating_point_v<T> ? __glSatInt(static_cast<double>(v[0])) : static_cast<int32_t>(v[0]);
      // (signed: a negative index reads back as itself)
      return store(p.index, static_cast<float>(static_cast<double>(i) * 4.0));
    }
    case GL_FOG_DENSITY:
      if (v[0] < 0) return __glSetUrpError(gc, GL_INVALID_VALUE);
      return store(p.density, static_cast<float>(v[0]));
    case GL_FOG_START: return store(p.start, static_cast<float>(v[0]));
    case GL_FOG_END: return store(p.end, static_cast<float>(v[0]));
    case GL_FOG_MODE: {
      const int32_t m = std::is_floating_point_v<T> ? __glSatInt(static_cast<double>(v[0])) : static_cast<int32_t>(v[0]);
      if (m != GL_LINEAR && m != GL_EXP && m != GL_EXP2) return __glSetUrpError(gc, GL_INVALID_ENUM);
      if (p.mode == static_cast<GLenum>(m)) return;
      p.mode = m;
      u.UrpChangedMask |= URP_CHG_FOG;
      return;
    }
    case GL_FOG_COLOR: {
      float c[4];  // red, green, blue, alpha
      for (int i = 0; i < 4; ++i) {
        if constexpr (std::is_floating_point_v<T>) c[i] = static_cast<float>(v[i]) * 255.0f;
        else c[i] = __glIntToFloat(v[i]) * 255.0f;
      }
      // Compared before clamping: a colour outside the range stores again.
      if (c[0] == p.color[1] && c[1] == p.color[2] && c[2] == p.color[3] && c[3] == p.color[0]) return;
      auto clamp = [](float x) { return !(x > 0) ? 0.0f : x > 255.0f ? 255.0f : x; };
      p.color[0] = clamp(c[3]), p.color[1] = clamp(c[0]), p.color[2] = clamp(c[1]), p.color[3] = clamp(c[2]);
      u.UrpChangedMask |= URP_CHG_FOG;
      return;
    }
    default: __glSetUrpError(gc, GL_INVALID_ENUM);
  }
}
}  // namespace

void __QL_FogfvTS(GlContext* gc, GLenum name, const GLfloat* values) { fog(gc, name, values); }
void __QL_FogivTS(GlContext* gc, GLenum name, const GLint* values) { fog(gc, name, values); }

// ---- Pipeline copy of the unpack modes ------------------------------------------------
// Values it does not take are ignored: the front end keeps the full set and
// reports the errors.
void __QL_PixelStoreiTS(GlContext* gc, GLenum name, GLint value) {
  UrpUnpackModes& m = gc->urp.unpack;
  switch (name) {
    case GL_UNPACK_LSB_FIRST: m.lsbFirst = value != 0; break;
    case GL_UNPACK_ROW_LENGTH: if (value >= 0) m.rowLength = value; break;
    case GL_UNPACK_SKIP_ROWS: if (value >= 0) m.skipRows = value; break;
    case GL_UNPACK_SKIP_PIXELS: if (value >= 0) m.skipPixels = value; break;
    case GL_UNPACK_ALIGNMENT:
      if (value == 1 || value == 2 || value == 4 || value == 8) m.alignment = value;
      break;
    default: break;
  }
}

void __QL_PixelStorefTS(GlContext* gc, GLenum name, GLfloat value) {
  if (name == GL_UNPACK_LSB_FIRST) {
    gc->urp.unpack.lsbFirst = value != 0.0f;
    return;
  }
  __QL_PixelStoreiTS(gc, name, __glSatInt(value > 0 ? value + 0.5 : value - 0.5));
}

// ---- List sections -----------------------------------------------------------------------
namespace {
// A section ends: core functions chosen for its accepted box must not draw
// what follows, so the next Begin takes up the accept again (and chooses the
// stage functions again when it differs from the one they were chosen with).
void endAccept(UrpState& u) {
  u.listBoxValid = 0;
  if (!(u.flags.pf3 & URP_PF3_LIST_ACCEPT)) return;
  u.flags.pf3 &= ~URP_PF3_LIST_ACCEPT;
  u.UrpChangedMask |= URP_CHG_LIST_BOX;
}
}  // namespace

// The payload: a box-valid word, then minimum and maximum x, y and z.
uint32_t __QL_StartListTS(GlContext* gc, const uint8_t* payload) {
  UrpState& u = gc->urp;
  uint32_t valid;
  float b[6];  // x min, x max, y min, y max, z min, z max
  std::memcpy(&valid, payload, 4);
  std::memcpy(b, payload + 4, sizeof b);
  endAccept(u);
  const float box[6] = {b[0], b[2], b[4], b[1], b[3], b[5]};
  std::memcpy(u.listSectionBox, box, sizeof box);
  if (valid) {
    u.listBoxValid = 1;
    if (urpftsListAcceptStands(gc)) u.UrpChangedMask &= ~uint32_t{URP_CHG_LIST_BOX};
    else u.UrpChangedMask |= URP_CHG_LIST_BOX;
  }
  return 28;
}

uint32_t __QL_EndListTS(GlContext* gc, const uint8_t*) {
  endAccept(gc->urp);
  return 0;
}

// ---- Clear -----------------------------------------------------------------------------------
void __QL_ClearTS(GlContext* gc, GLbitfield mask) {
  UrpState& u = gc->urp;
  // No front-end wrapper reads urpError for this command: glError only.
  if (__glRejectInBegin(gc)) return;
  constexpr GLbitfield kBuffers = GL_DEPTH_BUFFER_BIT | GL_ACCUM_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_COLOR_BUFFER_BIT;
  if (mask & ~kBuffers) return __glSetError(gc, GL_INVALID_VALUE);  // in every render mode
  if (u.renderMode != GL_RENDER) return;
  ++u.frameStamp;
  QL_TexCacheNewFrame(gc);
  uint32_t board = 0;
  if (mask & GL_COLOR_BUFFER_BIT) board |= ZAN_CLEAR_COLOR;
  // The write masks apply to clears: the colour and stencil masks on the
  // board, the depth mask here.
  if ((mask & GL_DEPTH_BUFFER_BIT) && gc->fe.mirror.depth.writemask) board |= ZAN_CLEAR_DEPTH;
  // Reversals of the depth range count towards the flip mode until the
  // depth buffer is cleared: a program that reverses the range every frame
  // in place of clearing depth may still clear its colour.
  if (board & ZAN_CLEAR_DEPTH) gc->depthFlipCount = 0;
  if ((mask & GL_STENCIL_BUFFER_BIT) && gc->modes.stencilPresent) board |= ZAN_CLEAR_STENCIL;
  if (board & ZAN_CLEAR_DEPTH) urpftsClearDepthMetric(gc);
  if (board && gc->board.fb) ZanOglClear(gc->board.fb, 0, 0, board);
  if ((mask & GL_ACCUM_BUFFER_BIT) && gc->modes.accumPresent) gc->accum.clear(&gc->accum);
  if (mask & GL_COLOR_BUFFER_BIT) u.flags.pf3 |= URP_PF3_BOARD_DRAW;
  if (u.UrpChangedMask) {
    // The validation draws nothing: a buffer the clear left untouched stays
    // so for the next primitive, which settles its metric, and no
    // perspective drawing counts for the next clear.
    const uint32_t untouched = u.depthUntouched, persp = u.perspThisFrame, after = u.perspAfterClear;
    const UrpDepthMetric lastPersp = u.lastPerspDepth;
    u.UrpChangedMask |= URP_CHG_BUFFER;
    urpftsBeginChanged(gc, u.openMode);
    u.UrpChangedMask = 0;
    u.depthUntouched = untouched, u.perspThisFrame = persp, u.perspAfterClear = after;
    u.lastPerspDepth = lastPersp;
  } else {
    u.UrpChangedMask |= URP_CHG_BUFFER;
    urpftsFlushPingPongBuffers(gc);
  }
  if (QLdContextCount > 1) {
    u.UrpChangedMask |= URP_CHG_BUFFER;
    urpftsFlushPingPongBuffers(gc);
  }
  // The next primitive settles the cleared buffer's metric.
  if (board & ZAN_CLEAR_DEPTH) u.UrpChangedMask |= URP_CHG_BUFFER;
  // The host blends against its copy of the window (and of the depth plane
  // under it), which the cleared board has left behind: the next primitive's
  // validation reads it back.
  if (board & ZAN_CLEAR_DEPTH) gc->sr.boardDepthValid = 0;
  if (((mask & GL_COLOR_BUFFER_BIT) || (board & ZAN_CLEAR_DEPTH)) && (u.flags.pf & URP_PF_SOFTWARE_RASTER) &&
      (u.flags.pf3 & URP_PF3_BLEND_HOOK))
    u.UrpChangedMask |= URP_CHG_HW_RASTER;
}
