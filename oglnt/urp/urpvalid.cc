// Begin-time validation: brings derived state up to date once per change and
// installs the stage functions every vertex of the primitive runs. Nothing in
// the per-vertex path tests state; all choices are made here by table index.
#include <bit>
#include <cstring>
#include <emmintrin.h>
#include "oglnt/core/fbobj.h"
#include "oglnt/glmath.h"
#include "urpclip.h"
#include "urpcore.h"
#include "urpdma.h"
#include "urplight.h"
#include "urpoutput.h"
#include "urptex.h"
#include "urpwrap.h"
#include "urpfeedback.h"
#include "oglnt/softrast/sr.h"

namespace {
bool isLineMode(GLenum m) { return m >= GL_LINES && m <= GL_LINE_STRIP; }
GlFrameBuffer* fbOf(GlContext* gc) { return gc->board.fb; }

// The flags the open primitive decides: the software raster asked for, host
// line stipple, the fan anchor and whether the two faces draw differently.
void chooseModeFlags(GlContext* gc, GLenum mode, bool newMode) {
  UrpState& u = gc->urp;
  UrpPipeFlags& f = u.flags;
  f.pf = (f.pf2 & URP_PF2_SOFTWARE_ASKED) ? f.pf | URP_PF_SOFTWARE_RASTER : f.pf & ~URP_PF_SOFTWARE_RASTER;
  const bool stipple = (f.pf3 & URP_PF3_LINE_STIPPLE) && (u.stipple.pattern & 0xFFFF) != 0xFFFF;
  f.pf = stipple ? f.pf | URP_PF_STIPPLE : f.pf & ~URP_PF_STIPPLE;
  if (newMode) {
    const bool anchor = mode == GL_TRIANGLE_FAN || mode == GL_QUADS || mode == GL_POLYGON;
    f.pf = anchor ? f.pf | URP_PF_FIRST_ANCHOR : f.pf & ~URP_PF_FIRST_ANCHOR;
    f.pf &= ~URP_PF_CLOSE_VIA_GENERAL;
  }
  if ((u.UrpChangedMask & URP_CHG_FACES) || newMode) {
    const bool twoSidedLight = (f.pf & URP_PF_LIGHTING) && u.v[0].back.normalSign < 0;
    const bool two = mode >= GL_TRIANGLES && ((f.pf & URP_PF_CULL) || twoSidedLight || u.face.frontMode != u.face.backMode);
    f.pf = two ? f.pf | URP_PF_TWO_FACED : f.pf & ~URP_PF_TWO_FACED;
  }
}

// Depth writes need the depth test and the mirror's write mask.
void updateDepthWrite(GlContext* gc) {
  uint32_t& changed = gc->urp.UrpChangedMask;
  if (!(changed & URP_CHG_FRAGMENT)) return;
  const bool write = (gc->urp.flags.pf2 & URP_PF2_DEPTH_TEST) && gc->fe.mirror.depth.writemask;
  if (GlFrameBuffer* fb = fbOf(gc)) ZanSetDepthBufWriteEnable(fb, write ? 1 : 0);
  changed |= URP_CHG_HW_RASTER;
}

// Direction, the eye for object-space facing, the user planes and the list
// section's accept follow the matrices, the window and the mode.
void updateTransform(GlContext* gc, bool newMode) {
  UrpState& u = gc->urp;
  UrpPipeFlags& f = u.flags;
  uint32_t& changed = u.UrpChangedMask;
  if ((changed & URP_CHG_DIRECTION_MASK) || (f.pf2 & URP_PF2_TEXTURE_PENDING) || newMode) urpftsSetDirection(gc, 0);
  if ((changed & URP_CHG_MATRIX_MASK) || (newMode && (f.pf & URP_PF_TWO_FACED))) urpftsBeginChangedMatrix(gc, changed);
  if ((changed & (uint32_t{URP_CHG_MATRIX_MASK} | URP_CHG_FRAGMENT)) || u.depthUntouched || u.depthForeign)
    urpftsChooseDepthMetric(gc);
  if ((changed & URP_CHG_CLIP_PLANES) || ((changed & URP_CHG_MODELVIEW) && urpUserPlanesActive(u)))
    urpftsBeginChangedClipPlanes(gc);
  // The list section's box was accepted against the old transform and window.
  constexpr uint32_t kAcceptInputs =
      URP_CHG_MODELVIEW | URP_CHG_PROJECTION | URP_CHG_WINDOW | URP_CHG_DEPTH_RANGE | URP_CHG_CLIP_PLANES;
  if (changed & kAcceptInputs) f.pf3 &= ~URP_PF3_LIST_ACCEPT;
  if (changed & URP_CHG_LIST_BOX) urpftsCheckBoundingBoxTrivialAccept(gc);
}

// No polygon offset: the depths of the projection's mapping as they are.
void clearPolyOffset(UrpState& u) {
  u.depthFromW.depthOffset = u.depthFromW.baseOffset, u.depthFromW.zBias = 0;
  u.flags.pf2 &= ~URP_PF2_POLY_OFFSET;
  urpSetOrthoDepthBias(u, 0);
}

// The polygon offset in force for the open primitive.
void updatePolyOffset(GlContext* gc) {
  UrpState& u = gc->urp;
  UrpPipeFlags& f = u.flags;
  if (f.pf2 & (URP_PF2_OFFSET_POINT | URP_PF2_OFFSET_LINE | URP_PF2_OFFSET_FILL)) {
    urpftsBeginChangedSetPolyOffset(gc);
  } else {
    clearPolyOffset(u);
  }
}

// Fog, the model-view inverse, the lights and texturing follow their change
// bits; the Kt flag follows the open primitive too: points never compute it.
void updateShading(GlContext* gc, GLenum old, GLenum mode, bool newMode) {
  UrpState& u = gc->urp;
  UrpPipeFlags& f = u.flags;
  uint32_t& changed = u.UrpChangedMask;
  if ((changed & (URP_CHG_FOG | URP_CHG_PROJECTION | URP_CHG_DEPTH_RANGE)) ||
      ((changed & URP_CHG_MODELVIEW) && u.fog.orthographic != u.orthographic))
    urpftsBeginChangedFog(gc);
  if (changed & URP_CHG_MODELVIEW) {
    urpftsCheckIfModelMatrixInverts(gc);
    urpftsInvertMatrixAffine(gc, u.modelviewInverse, u.modelview);
  }
  if ((f.pf & URP_PF_LIGHTING) && (changed & (URP_CHG_LIGHTING | URP_CHG_MODELVIEW))) {
    urpftsMoveEyeAndLightsIntoModelSpace(gc);
    // The modelview alone moved under the same choice: the stages stand.
    if (!(changed & URP_CHG_LIGHTING) && urpftsLightChainHolds(gc)) urpftsRefreshLightPipe(gc);
    else urpftsSetupLightPipeSupervisor(gc);
    urpftsSetupColorMaterialFlags(gc);
  }
  if (changed & URP_CHG_TEXTURE_MATRIX) urpftsSetupTextureMatrix(gc);
  const bool ktMode = newMode && (f.pf & URP_PF_TEXTURE) && ((old == GL_POINTS) != (mode == GL_POINTS));
  if ((changed & URP_CHG_TEXTURE) || ktMode) {
    urpftsSetupTextureState(gc);
    changed |= URP_CHG_HW_RASTER;
  }
}

// The smoothing enable of what the primitive draws.
uint32_t smoothEnableOf(const UrpState& u, GLenum mode) {
  if (mode == GL_POINTS || (mode >= GL_TRIANGLES && u.face.frontMode == GL_POINT)) return URP_PF2_POINT_SMOOTH;
  if (isLineMode(mode) || (mode >= GL_TRIANGLES && u.face.frontMode == GL_LINE)) return URP_PF2_LINE_SMOOTH;
  return URP_PF2_POLYGON_SMOOTH;
}

// The board's raster state: antialiasing, point size or line width, polygon
// and line stipple.
void updateBoardRaster(GlContext* gc, GLenum mode, bool newMode) {
  UrpState& u = gc->urp;
  UrpPipeFlags& f = u.flags;
  uint32_t& changed = u.UrpChangedMask;
  const bool aa = f.pf2 & smoothEnableOf(u, mode);
  if (aa != static_cast<bool>(f.pf & URP_PF_ANTIALIAS)) {
    f.pf ^= URP_PF_ANTIALIAS;
    if (GlFrameBuffer* fb = fbOf(gc)) ZanSetAntialiasingEnable(fb, aa);
    changed |= URP_CHG_HW_RASTER;
  }
  // The board has one width register for points and lines: a primitive that
  // draws points or lines (outlines and vertices of polygons too) loads the
  // size it draws with where the register holds the other one. Filled
  // polygons take no width; the software path keeps the register at 1.
  const bool fillOnly = mode >= GL_TRIANGLES && u.face.frontMode == GL_FILL && u.face.backMode == GL_FILL;
  const GlFrameBuffer* fb = fbOf(gc);
  const bool points = mode == GL_POINTS || (f.pf & URP_PF_FACE_POINT);
  const float width = static_cast<float>(points ? u.pointSizeRound : u.lineWidth);
  if ((changed & URP_CHG_POINT_LINE) ||
      (!fillOnly && !(f.pf & URP_PF_SOFTWARE_RASTER) && fb && fb->width != width)) {
    urpftsSetHWRasterState(gc);
    changed |= URP_CHG_HW_RASTER;
  }
  const bool polyStipple = (f.pf2 & URP_PF2_POLYGON_STIPPLE) && (f.pf & URP_PF_FACE_FILL);
  if (polyStipple != static_cast<bool>(f.pf3 & URP_PF3_POLY_STIPPLE)) {
    if (GlFrameBuffer* fb = fbOf(gc)) ZanSetPolyStippleEnable(fb, polyStipple);
    f.pf3 ^= URP_PF3_POLY_STIPPLE;
    changed |= URP_CHG_HW_RASTER;
  }
  if (changed & URP_CHG_STIPPLE) urpfLineStippleSetup(gc);
}

// The board's alpha test: the GL state's, off where the host tests before it
// blends.
int boardAlphaTest(const GlContext* gc, bool hostStages) {
  return gc->fe.mirror.enables.alphaTest && !(hostStages && ffHostAlphaTest(gc));
}

// The software path turns the board's fog, texturing and antialiasing off
// while it draws; back on the board they follow the state again.
void restoreBoardEnables(GlContext* gc) {
  UrpState& u = gc->urp;
  GlFrameBuffer* fb = fbOf(gc);
  if (!fb) return;
  const UrpPipeFlags& f = u.flags;
  const uint32_t fog = (f.pf & URP_PF_FOG) && !(f.pf2 & URP_PF2_POINT_FOG);
  const uint32_t tex = (f.pf & URP_PF_TEXTURE) && !(f.pf2 & URP_PF2_TEXTURE_PENDING);
  const uint32_t aa = (f.pf & URP_PF_ANTIALIAS) != 0;
  // (the software path turns the board's blending off while the host blends,
  // and its alpha test while the host tests)
  const uint32_t blend = (f.pf3 & URP_PF3_BLEND) != 0;
  const uint32_t alpha = boardAlphaTest(gc, false);
  if (fb->fogEnable == fog && fb->texEnable == tex && fb->antialiasEnable == aa && fb->blendEnable == blend &&
      fb->alphaEnable == alpha)
    return;
  ZanSetFogEnable(fb, static_cast<int>(fog));
  ZanSetTexEnable(fb, static_cast<int>(tex));
  ZanSetAntialiasingEnable(fb, static_cast<int>(aa));
  ZanSetBlendEnable(fb, static_cast<int>(blend));
  ZanSetAlphaEnable(fb, static_cast<int>(alpha));
  u.UrpChangedMask |= URP_CHG_HW_RASTER;
}
}  // namespace

void urpftsBeginChanged(GlContext* gc, GLenum mode) {
  UrpState& u = gc->urp;
  UrpPipeFlags& f = u.flags;
  uint32_t& changed = u.UrpChangedMask;
  const GLenum old = u.openMode;
  const bool newMode = old != mode;
  u.openMode = mode;
  if ((f.pf & URP_PF_REJECTING) && changed == URP_CHG_TEXTURE && !newMode) {
    changed &= ~URP_CHG_TEXTURE;
    f.pf2 |= URP_PF2_TEXTURE_PENDING;
    return;
  }
  chooseModeFlags(gc, mode, newMode);
  updateDepthWrite(gc);
  // Wide points and lines are cut by the clip volume itself (a point whose
  // centre lies outside is not drawn, a line is cut where it leaves), and
  // their fragments reach past the viewport as far as the window; pixel
  // rectangles too reach past it.
  const bool polygon = mode >= GL_TRIANGLES;
  const bool pointFaces = polygon && (u.face.frontMode == GL_POINT || u.face.backMode == GL_POINT);
  const bool lineFaces = polygon && (u.face.frontMode == GL_LINE || u.face.backMode == GL_LINE);
  const bool tight = (u.pointSizeRound > 1 && (mode == GL_POINTS || pointFaces)) ||
                     (u.lineWidth > 1 && (isLineMode(mode) || lineFaces));
  if (tight != u.tightBounds) u.tightBounds = tight, changed |= URP_CHG_WINDOW;
  const bool wide = (tight || u.pixelDraw) && u.renderMode == GL_RENDER;
  if (wide != u.scissorWide) {
    u.scissorWide = wide;
    if (!(changed & URP_CHG_WINDOW) && urpScissorsDiffer(u)) urpLoadScissor(gc), changed |= URP_CHG_HW_RASTER;
  }
  updateTransform(gc, newMode);
  // The trivially-inside core functions follow the section's accept.
  const bool acceptMoved = (f.pf3 & URP_PF3_LIST_ACCEPT) != u.acceptChosen;
  // A sloped offset puts the general path in the vertex slots: a factor that
  // starts or stops applying chooses the stage functions again.
  const uint32_t offsetBefore = f.pf2 & URP_PF2_POLY_OFFSET;
  updatePolyOffset(gc);
  updateShading(gc, old, mode, newMode);
  const bool offsetMoved = (f.pf2 & URP_PF2_POLY_OFFSET) != offsetBefore;
  if ((changed & URP_CHG_STAGES_MASK) || (f.pf2 & URP_PF2_TEXTURE_PENDING) || newMode || acceptMoved || offsetMoved) {
    urpftsSetupCoreRoutinePointers(gc);
    if (newMode || (changed & (URP_CHG_FACES | URP_CHG_FRAGMENT | URP_CHG_STIPPLE))) urpftsSetEnd(gc, mode);
  }
  updateBoardRaster(gc, mode, newMode);
  if (f.pf & URP_PF_SOFTWARE_RASTER) {
    urpftsForceSoftwareRendering(gc);
  } else {
    f.pf3 |= URP_PF3_BOARD_DRAW;
    srForcePointSize(gc, false);
    restoreBoardEnables(gc);
  }
  const uint32_t words = (f.pf & URP_PF_TEXTURE) ? 12 : (f.pf & URP_PF_FOG) ? 9 : 8;
  if (words != u.pp.dataWords) changed |= URP_CHG_BUFFER;
  if (changed & (URP_CHG_HW_RASTER | URP_CHG_BUFFER)) urpftsProcessPingPongBuffers(gc);
}

namespace {
// The texture run writes its packets itself, past outputProc and vertexProc:
// it may stand in only where the optimised core choice put it. Any host
// stage (feedback, selection, host stipple, the software rasterizer, the
// model-cull functions) rules it out.
void clearTextureRun(UrpPipeFlags& f) { f.pf3 &= ~URP_PF3_BLAZING_TEXTURE; }

// Stippled lines and outlines go through the line-stipple wrapper.
bool hostLineStipple(const UrpPipeFlags& f, GLenum mode) {
  const bool faceFillOrPoint = f.pf & (URP_PF_FACE_FILL | URP_PF_FACE_POINT);
  const bool soft = f.pf & URP_PF_SOFTWARE_RASTER;
  return (f.pf & URP_PF_STIPPLE) && !soft && mode != GL_POINTS && (isLineMode(mode) || !faceFillOrPoint);
}

// The transform stage of the vertex slots: orthographic, perspective or
// four-component, drawing or not, behind the user planes, or the general
// path where each polygon needs its own work.
void chooseVertexStage(GlContext* gc, bool flat) {
  UrpState& u = gc->urp;
  UrpPipeFlags& f = u.flags;
  UrpStageProcs& p = u.procs;
  const GLenum mode = u.openMode;
  const bool soft = f.pf & URP_PF_SOFTWARE_RASTER;
  const uint32_t flatOffset = flat ? uint32_t{URP_REG_FLAT_ALIAS} : 0u;
  if (flatOffset != u.flatBankOffset)
    for (UrpAssemblyNode& n : u.graph.nodes) n.colorReg += flatOffset - u.flatBankOffset;
  u.flatBankOffset = flatOffset;
  const bool bothFill = u.face.frontMode == GL_FILL && u.face.backMode == GL_FILL;
  bool nodraw = mode == GL_POINTS || isLineMode(mode) ||
                ((mode == GL_TRIANGLES || mode == GL_TRIANGLE_STRIP || mode == GL_TRIANGLE_FAN || mode == GL_POLYGON) &&
                 bothFill) ||
                ((mode == GL_QUADS || mode == GL_QUAD_STRIP) && !flat && bothFill) || soft;
  f.pf = nodraw ? f.pf | URP_PF_NODRAW : f.pf & ~URP_PF_NODRAW;
  const int i = 2 * ((f.pf & URP_PF_TWO_FACED) ? 1 : 0) + (nodraw ? 0 : 1);
  const bool nts = gc == &QLgc;
  if (!(f.pf & URP_PF_PERSPECTIVE)) p.vertexProc = (nts ? orthoXformFunctionsNTS : orthoXformFunctions)[i];
  // (a depth in window z, not w-linear, takes every vertex's own: urpEyeDepthPath)
  else if (!(f.pf & URP_PF_VERTEX4) && !u.depthForeign && !u.depthFromW.windowZ)
    p.vertexProc = (nts ? perspXformFunctionsNTS : perspXformFunctions)[i];
  else p.vertexProc = urpftsPersp4;
  p.vertex4Proc = urpftsPersp4;
  // User planes: the chosen functions run behind the plane test.
  if (urpUserPlanesActive(u)) {
    p.savedVertexProcs[0] = p.savedVertexProcs[1] = p.vertexProc;
    p.savedVertexProcs[2] = p.vertex4Proc;
    p.vertexProc = urpftsModelClip3;
    p.vertex4Proc = urpftsModelClip4;
  }
  // A sloped offset is computed per polygon; faces whose modes or materials
  // differ are drawn from the vertex records, whose banks a flip re-targets.
  const bool twoSidedLight = (f.pf & URP_PF_LIGHTING) && u.v[0].back.normalSign < 0;
  const bool faceSwitch = (f.pf & URP_PF_TWO_FACED) && mode >= GL_TRIANGLES &&
                          (u.face.frontMode != u.face.backMode || twoSidedLight);
  // Flat faces drawn as points (each point of a face in the face's colour),
  // and flat quad strips drawn as outlines (an edge two quads share in the
  // later one's colour), are drawn from the records, which the general path
  // gives the primitive's colour. (A polygon's packets carry its colour.)
  const auto faceMode = [&u](GLenum m) { return u.face.frontMode == m || u.face.backMode == m; };
  const bool flatFaces = flat && mode >= GL_TRIANGLES && !soft &&
                         ((mode != GL_POLYGON && faceMode(GL_POINT)) || (mode == GL_QUAD_STRIP && faceMode(GL_LINE)));
  if ((f.pf2 & URP_PF2_POLY_OFFSET) || faceSwitch || flatFaces) p.vertexProc = p.vertex4Proc = urpftsTransition;
}

// The packet writer: textured, fogged or plain, flat or smooth, lit or not.
void chooseOutput(GlContext* gc, bool flat) {
  UrpState& u = gc->urp;
  const UrpPipeFlags& f = u.flags;
  UrpStageProcs& p = u.procs;
  const int fi = flat ? 1 : 0;
  if (f.pf & URP_PF_TEXTURE) {
    // Decal of a texture without alpha is a replace: the packet carries white.
    // Replace of an alpha texture keeps the colour: an ordinary textured packet.
    const TexBoardFormat format = __glTexBoardFormat(gc, u.texImage[urpTexture2DForm(u) ? 1 : 0].internalFormat);
    const bool replace = (u.texEnvMode == GL_REPLACE && format != TEXFMT_A8) ||
                         (u.texEnvMode == GL_DECAL && (format == TEXFMT_RGB565 || format == TEXFMT_XRGB8888));
    p.outputProc = textureOutputFunctions[fi + 2 * (replace ? 1 : 0)];
  } else if (f.pf & URP_PF_FOG) p.outputProc = fogOutputFunctions[fi];
  else p.outputProc = fastOutputFunctions[2 * ((f.pf & URP_PF_LIGHTING) ? 1 : 0) + fi];
}

// Wrappers: primitives drawn on the host keep their vertices off the board.
// The software rasterizer's wrapper goes in only where its slot is filled.
UrpOutputFn chooseWrapper(GlContext* gc, bool hostStipple, bool soft) {
  if (hostStipple) return urpftsOutputLineStipple;
  if (!soft) return nullptr;
  UrpState& u = gc->urp;
  const UrpPipeFlags& f = u.flags;
  const UrpStageProcs& p = u.procs;
  const GLenum mode = u.openMode;
  urpftsSetupRasterState(gc);
  const bool points = mode == GL_POINTS || (mode >= GL_TRIANGLES && (f.pf & URP_PF_FACE_POINT));
  const bool fill = mode >= GL_TRIANGLES && (f.pf & URP_PF_FACE_FILL);
  if (points) return p.rasterPointProc ? urpftsOutputSoftRasterizerPoint : nullptr;
  if (fill) return p.rasterTriangleProc ? urpftsOutputSoftRasterizerTriangle : nullptr;
  return p.rasterLineProc ? urpftsOutputSoftRasterizerLine : nullptr;
}

// The texture Kt stage: lines or fill, perspective or orthographic. The
// board selects the mipmap level itself under the orthographic fill form.
void chooseKt(GlContext* gc) {
  UrpStageProcs& p = gc->urp.procs;
  const bool persp = gc->urp.flags.pf & URP_PF_PERSPECTIVE;
  if (isLineMode(gc->urp.openMode)) p.texKtProc = persp ? urpftsCalcKtPerspLines : urpftsCalcKtOrthoLines;
  else p.texKtProc = persp ? urpftsCalcKtPerspFill : urpftsCalcKtOrthoFill;
  if (GlFrameBuffer* fb = fbOf(gc)) ZanSetTexDirectMipSel(fb, p.texKtProc == urpftsCalcKtOrthoFill ? 1 : 0);
}

// Fogged points: the smooth fog writer gives way to the point form, which
// mixes the fog colour into the packet's colour itself with the board's fog
// off.
void choosePointFog(GlContext* gc) {
  UrpState& u = gc->urp;
  UrpPipeFlags& f = u.flags;
  UrpStageProcs& p = u.procs;
  if (f.pf2 & URP_PF2_POINT_FOG) {
    u.UrpChangedMask |= URP_CHG_HW_RASTER;
    urpftsBeginChangedFog(gc);
  }
  if (u.openMode == GL_POINTS && p.outputProc == urpftsOutputSmoothFog) {
    p.outputProc = urpftsOutputPointFogConforms;
    f.pf2 |= URP_PF2_POINT_FOG;
    u.UrpChangedMask |= URP_CHG_HW_RASTER;
    urpftsForceHWFogOff(gc);
  } else {
    f.pf2 &= ~URP_PF2_POINT_FOG;
  }
}

// Culling in model space takes the vertex slots ahead of everything else.
void chooseModelCull(GlContext* gc) {
  UrpState& u = gc->urp;
  UrpStageProcs& p = u.procs;
  if (!(u.flags.pf & URP_PF_CULLED)) return;
  const GLenum mode = u.openMode;
  p.vertexProc = p.vertex4Proc = mode == GL_QUADS        ? urpftsModelCullQuads
                                 : mode == GL_QUAD_STRIP ? urpftsModelCullQuadStrip
                                                         : urpftsModelCull;
  clearTextureRun(u.flags);
}
}  // namespace

void urpftsSetupCoreRoutinePointers(GlContext* gc) {
  UrpState& u = gc->urp;
  UrpPipeFlags& f = u.flags;
  UrpStageProcs& p = u.procs;
  u.acceptChosen = f.pf3 & URP_PF3_LIST_ACCEPT;
  f.pf &= ~URP_PF_REJECTING;
  for (UrpVertex& v : u.v) v.kt = u.texRange.defaultKt;
  if (f.pf2 & URP_PF2_TEXTURE_PENDING) {
    f.pf2 &= ~URP_PF2_TEXTURE_PENDING;
    urpftsSetupTextureState(gc);
    u.UrpChangedMask |= URP_CHG_HW_RASTER;
  }
  const bool soft = f.pf & URP_PF_SOFTWARE_RASTER;
  const bool s = hostLineStipple(f, u.openMode);
  const bool flat = !s && (f.pf & URP_PF_FLAT);
  chooseVertexStage(gc, flat);
  f.pf &= ~URP_PF_OUTPUT_WRAPPED;
  p.rasterPointProc = nullptr;
  p.rasterLineProc = nullptr;
  p.rasterTriangleProc = nullptr;
  f.pf |= URP_PF_DIRECT_OUTPUT;
  chooseOutput(gc, flat);
  f.pf2 &= ~URP_PF2_OPTIMIZED_CORE;
  const UrpOutputFn wrapper = chooseWrapper(gc, s, soft);
  if (wrapper) {
    p.savedOutputProc = p.outputProc;
    p.outputProc = wrapper;
    f.pf |= URP_PF_OUTPUT_WRAPPED;
    f.pf &= ~URP_PF_DIRECT_OUTPUT;
  }
  if (!wrapper && !s && !soft) {
    urpftsOptimizeCorePipe(gc);
  } else {
    // (what an earlier Begin chose for the runs must not stay: in selection
    // and feedback the core function can be the one it named)
    clearTextureRun(f);
    urpftsClearFastPaths(gc);
  }
  chooseKt(gc);
  p.baseVertexProcs[0] = p.vertexProc;
  p.baseVertexProcs[1] = p.vertex4Proc;
  u.vertexInBeginProc = urpInBeginProcOf(gc, p.vertexProc);
  choosePointFog(gc);
  chooseModelCull(gc);
  const bool slow = wrapper || s || (f.pf & (URP_PF_TWO_FACED | URP_PF_SOFTWARE_RASTER));
  f.pf = slow ? f.pf | URP_PF_SLOW_PATH : f.pf & ~URP_PF_SLOW_PATH;
  // The fragment back end and its state for the software rasterizer.
  srSetBackEnd();
  ffMungeFramedState(gc);
  if (soft) urpftsSetupRasterState(gc);
}

void urpftsOptimizeCorePipe(GlContext* gc) {
  UrpState& u = gc->urp;
  UrpStageProcs& p = u.procs;
  const bool polygon = u.openMode == GL_POLYGON;
  const bool fused = u.lightPipe.fused != 0;
  int kind = -1;  // 0 output inline, 1 lights then output inline
  if (p.outputProc == urpftsOutputSmoothNLights || (p.outputProc == urpftsOutputFlatNLights && !polygon)) kind = 0;
  else if (fused && (p.outputProc == urpftsOutputSmoothLights || (p.outputProc == urpftsOutputFlatLights && !polygon)))
    kind = 1;
  struct Rule {
    UrpVertexFn base, output, lightsOutput;
  };
  static const Rule rules[] = {
      {urpftsOrtho3NoCullNoDraw, urpftsOrtho3NoCullOutput, urpftsOrtho3NoCullLightsOutput},
      {urpfntsOrtho3NoCullNoDraw, urpfntsOrtho3NoCullOutput, urpfntsOrtho3NoCullLightsOutput},
      {urpftsPersp3NoCullNoDraw, urpftsPersp3NoCullOutput, urpftsPersp3NoCullLightsOutput},
      {urpfntsPersp3NoCullNoDraw, urpfntsPersp3NoCullOutput, urpfntsPersp3NoCullLightsOutput},
  };
  for (const Rule& r : rules) {
    if (kind < 0 || p.vertexProc != r.base) continue;
    p.vertexProc = kind ? r.lightsOutput : r.output;
    u.flags.pf2 |= URP_PF2_OPTIMIZED_CORE;
    break;
  }
  if (u.openMode == GL_LINE_STRIP && p.vertexProc == urpfntsPersp3NoCullOutput)
    p.vertexProc = urpfntsPersp3FastLineStrips;
  if (u.flags.pf3 & URP_PF3_LIST_ACCEPT) {
    if (p.vertexProc == urpfntsPersp3NoCullOutput) p.vertexProc = urpfntsPersp3NoCullOutputTrivialIn;
    else if (p.vertexProc == urpfntsPersp3NoCullLightsOutput) p.vertexProc = urpfntsPersp3NoCullLightsOutputTrivialIn;
  }
  urpftsOptimizeFastPaths(gc);
}

void urpftsSetEnd(GlContext* gc, GLenum mode) {
  UrpState& u = gc->urp;
  const uint32_t pf = u.flags.pf;
  UrpGcFn e;
  if (pf & URP_PF_SOFTWARE_RASTER) e = urpftsEndSoftRasterizer;
  else if (mode == GL_LINE_LOOP)
    e = (pf & (URP_PF_STIPPLE | URP_PF_TEXTURE)) ? urpftsEndFullMunge
        : (pf & URP_PF_FLAT)                     ? urpftsEndLineLoopFlatNoStipple
                                                 : urpftsEndLineLoopNoFlatNoStipple;
  else if (mode == GL_POLYGON)
    e = (pf & (URP_PF_FACE_FILL | URP_PF_FACE_POINT)) ? urpftsEndSimple
        : (pf & URP_PF_STIPPLE)                       ? urpftsEndFullMunge
                                                      : urpftsEndPolygonLinesNoStipple;
  else if (mode == GL_QUADS || mode == GL_QUAD_STRIP) e = urpftsEndQuads;
  else e = urpftsEndSimple;
  u.procs.endProc = e;
}

void urpfLineStippleSetup(GlContext* gc) {
  UrpState& u = gc->urp;
  int code = -1;
  for (int c = 0; c <= 8; ++c)
    if (u.stipple.factor == (1 << c)) code = c;
  const bool h = (u.flags.pf & URP_PF_STIPPLE) && code >= 0;
  if (h == static_cast<bool>(u.flags.pf3 & URP_PF3_HW_STIPPLE) && !(u.UrpChangedMask & URP_CHG_STIPPLE)) return;
  GlFrameBuffer* fb = fbOf(gc);
  if (h) {
    u.flags.pf3 |= URP_PF3_HW_STIPPLE;
    if (fb) ZanSetLineStippleEnable(fb, 1), ZanSetLineStipple(fb, code, u.stipple.pattern);
  } else {
    u.flags.pf3 &= ~URP_PF3_HW_STIPPLE;
    if (fb) ZanSetLineStippleEnable(fb, 0);
  }
  u.UrpChangedMask |= URP_CHG_HW_RASTER;
}

int urpftsCheckBoundingVertexTrivialAccept(GlContext* gc, float x, float y, float z) {
  const UrpState& u = gc->urp;
  const float point[4] = {x, y, z, 1};
  float c[4];
  urpMatrixVector(u.compositeMatrix, point, c);
  const float X = c[0], Y = c[1], Z = c[2], W = c[3];
  if (W == 0.0f) return -1;
  return static_cast<int>(urpClipCodeOf(u.bounds, X, Y, Z, W));
}

namespace {
// Whether every corner of the box is inside the window, each corner tested
// as urpftsCheckBoundingVertexTrivialAccept tests it (urpClipCodeOf's bounds,
// closed or open as there), in four lanes. The corners share the products of
// the composite's columns with the box's two x, y and z values, summed in
// urpMatrixVector's order ((x + y) + z) + w, w 1 adding the last column
// exactly.
bool boxInside(GlContext* gc, const float* box) {
  const UrpState& u = gc->urp;
  const UrpWindowBounds& b = u.bounds;
  const float* m = u.compositeMatrix;
  __m128 z[2], xy[4];
  for (int k = 0; k < 2; ++k) z[k] = _mm_mul_ps(_mm_loadu_ps(m + 8), _mm_set1_ps(box[3 * k + 2]));
  for (int k = 0; k < 4; ++k)
    xy[k] = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(m), _mm_set1_ps(box[(k & 1) ? 3 : 0])),
                       _mm_mul_ps(_mm_loadu_ps(m + 4), _mm_set1_ps(box[(k & 2) ? 4 : 1])));
  const __m128 w = _mm_loadu_ps(m + 12);
  const auto f = [](uint32_t v) { return std::bit_cast<float>(v); };
  const __m128 lo = _mm_setr_ps(f(b.xMin), f(b.yMin), f(b.zMin), 0.0f);
  const __m128 hi = _mm_setr_ps(f(b.xMax), f(b.yMax), f(b.zMax), 0.0f);
  // The open ends: y's lower bound and x's upper one.
  const __m128 openLo = _mm_castsi128_ps(_mm_setr_epi32(0, -1, 0, 0));
  const __m128 openHi = _mm_castsi128_ps(_mm_setr_epi32(-1, 0, 0, 0));
  for (int corner = 0; corner < 8; ++corner) {
    const __m128 c = _mm_add_ps(_mm_add_ps(xy[corner & 3], z[corner >> 2]), w);
    const __m128 W = _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 3, 3, 3));
    if (_mm_cvtss_f32(W) == 0.0f) return false;
    const __m128 l = _mm_mul_ps(lo, W), h = _mm_mul_ps(hi, W);
    const __m128 above = _mm_or_ps(_mm_and_ps(openLo, _mm_cmplt_ps(l, c)), _mm_andnot_ps(openLo, _mm_cmple_ps(l, c)));
    const __m128 below = _mm_or_ps(_mm_and_ps(openHi, _mm_cmplt_ps(c, h)), _mm_andnot_ps(openHi, _mm_cmple_ps(c, h)));
    if ((_mm_movemask_ps(_mm_and_ps(above, below)) & 7) != 7) return false;
  }
  return true;
}

// The bits of n bytes (a multiple of 8) at a and b, XORed and ORed into d.
inline __m128i differ(__m128i d, const void* a, const void* b, size_t n) {
  const auto* p = static_cast<const uint8_t*>(a);
  const auto* q = static_cast<const uint8_t*>(b);
  size_t i = 0;
  for (; i + 16 <= n; i += 16)
    d = _mm_or_si128(d, _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)),
                                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + i))));
  if (i < n)
    d = _mm_or_si128(d, _mm_xor_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + i)),
                                      _mm_loadl_epi64(reinterpret_cast<const __m128i*>(q + i))));
  return d;
}

// Whether the memo was made for the current box, composite matrix and bounds,
// compared bit for bit.
bool memoHolds(const UrpState& u) {
  const UrpAcceptMemo& m = u.acceptMemo;
  static_assert(sizeof m.box == 24 && sizeof m.matrix == 64 && sizeof m.bounds == sizeof u.bounds);
  __m128i d = differ(_mm_setzero_si128(), m.box, u.listSectionBox, sizeof m.box);
  d = differ(d, m.matrix, u.compositeMatrix, sizeof m.matrix);
  d = differ(d, &m.bounds, &u.bounds, sizeof m.bounds);
  return m.tested && _mm_movemask_epi8(_mm_cmpeq_epi8(d, _mm_setzero_si128())) == 0xFFFF;
}
}  // namespace

// The answer depends on the box, the composite matrix and the window bounds
// alone: the last one is kept with them.
void urpftsCheckBoundingBoxTrivialAccept(GlContext* gc) {
  UrpState& u = gc->urp;
  u.flags.pf3 &= ~URP_PF3_LIST_ACCEPT;
  if (!u.listBoxValid) return;
  const float* box = u.listSectionBox;  // x, y, z minimum, then maximum
  UrpAcceptMemo& m = u.acceptMemo;
  if (!memoHolds(u)) {
    m.accept = boxInside(gc, box) ? 1 : 0;
    std::memcpy(m.box, box, sizeof m.box);
    std::memcpy(m.matrix, u.compositeMatrix, sizeof m.matrix);
    m.bounds = u.bounds;
    m.tested = 1;
  }
  if (m.accept) u.flags.pf3 |= URP_PF3_LIST_ACCEPT;
}

// A section starts with nothing else changed since the last validation (the
// composite matrix and bounds are current): when its box is the one last
// tested under them, the answer stands, and when the stage functions were
// chosen with that answer the next Begin has nothing to validate for it.
bool urpftsListAcceptStands(GlContext* gc) {
  UrpState& u = gc->urp;
  if ((u.UrpChangedMask & ~uint32_t{URP_CHG_LIST_BOX}) || !memoHolds(u)) return false;
  const uint32_t accept = u.acceptMemo.accept ? uint32_t{URP_PF3_LIST_ACCEPT} : 0u;
  if (accept != u.acceptChosen) return false;
  u.flags.pf3 = (u.flags.pf3 & ~uint32_t{URP_PF3_LIST_ACCEPT}) | accept;
  return true;
}

void urpftsSetHWRasterState(GlContext* gc) {
  UrpState& u = gc->urp;
  GlFrameBuffer* fb = fbOf(gc);
  if (!fb) return;
  if (u.openMode != GL_POINTS && !(u.flags.pf & URP_PF_FACE_POINT))
    ZanSetLineWidth(fb, static_cast<float>(u.lineWidth));
  else
    ZanSetPointSize(fb, static_cast<float>(u.pointSizeRound));
}

void urpftsBeginChangedSetPolyOffset(GlContext* gc) {
  UrpState& u = gc->urp;
  UrpPipeFlags& f = u.flags;
  clearPolyOffset(u);
  // The offset moves the depths of fragments only: selection and feedback,
  // which rasterize nothing, report the depths of the vertices.
  if (u.openMode < GL_TRIANGLES || u.renderMode != GL_RENDER) return;
  const bool applies = ((f.pf & URP_PF_FACE_FILL) && (f.pf2 & URP_PF2_OFFSET_FILL)) ||
                       ((f.pf & URP_PF_FACE_POINT) && (f.pf2 & URP_PF2_OFFSET_POINT)) ||
                       (!(f.pf & (URP_PF_FACE_FILL | URP_PF_FACE_POINT)) && (f.pf2 & URP_PF2_OFFSET_LINE));
  if (!applies) return;
  const bool persp = f.pf & URP_PF_PERSPECTIVE;
  // One unit is two steps of the 24-bit depth plane, 2^-23 of window depth,
  // under either projection (the depth offset adds to window depth directly):
  // the board's interpolated depth of a flat polygon may differ from pixel to
  // pixel by one step, and a unit must always separate a surface from its copy.
  u.offsetScaledUnits = u.offsetUnits * 0x1p-23f;
  if (persp) u.offsetPerspBase = u.offsetScaledUnits * urpStoredDepthSense(u.depthFromW) + u.depthFromW.baseOffset;
  // A slope term is per polygon: the general path computes it.
  if (u.offsetFactor != 0.0f) f.pf2 |= URP_PF2_POLY_OFFSET;
  else if (persp) u.depthFromW.depthOffset = u.offsetPerspBase;
  else urpSetOrthoDepthBias(u, u.offsetScaledUnits);
}

void urpftsForceSoftwareRendering(GlContext* gc) {
  UrpState& u = gc->urp;
  if (GlFrameBuffer* fb = fbOf(gc)) {
    ZanSetFogEnable(fb, 0);
    ZanSetTexEnable(fb, 0);
    ZanSetAntialiasingEnable(fb, 0);
    // (the fragments of pixel rectangles and bitmaps too go through the
    // host's stages where it tests)
    const int alpha = boardAlphaTest(gc, true);
    if (fb->alphaEnable != static_cast<uint32_t>(alpha))
      ZanSetAlphaEnable(fb, alpha), u.UrpChangedMask |= URP_CHG_HW_RASTER;
  }
  if (u.flags.pf3 & URP_PF3_BLEND) {
    // The host blends only under the hook; the shadow copy it blends against
    // is read back below when stale.
    const bool hook = u.flags.pf3 & URP_PF3_BLEND_HOOK;
    if (GlFrameBuffer* fb = fbOf(gc)) ZanSetBlendEnable(fb, hook ? 0 : 1);
  }
  srBeginSoftware(gc);
  urpftsSetDirection(gc, 0);
  urpftsSetupCoreRoutinePointers(gc);
  urpftsSetEnd(gc, u.openMode);
}

void urpftsForceHWFogOff(GlContext* gc) {
  if (GlFrameBuffer* fb = fbOf(gc)) ZanSetFogEnable(fb, 0);
}
