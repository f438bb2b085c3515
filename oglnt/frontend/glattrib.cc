// glPushAttrib and glPopAttrib. A push refreshes from the pipeline the mirror
// fields it owns, has the pipeline append restore entries, and saves the whole
// mirror; a pop re-issues the saved groups, but only the items changed at or
// above the popped level, then runs that level's restore entries. A context
// copy saves its source's groups as a push does and re-issues every item of
// them in the destination as a pop does.
#include <cstring>

#include "oglnt/core/fbobj.h"
#include "oglnt/core/zanstate.h"
#include "oglnt/frontend/glattrib.h"
#include "oglnt/frontend/glget.h"
#include "oglnt/frontend/glsetters.h"
#include "oglnt/glcontext.h"
#include "oglnt/glmath.h"
#include "oglnt/softrast/sfb.h"
#include "oglnt/urp/urplight.h"
#include "oglnt/urp/urpinput.h"
#include "oglnt/urp/urpstate.h"

// Server attribute state is saved and restored here in two parts: a copy of the front end's
// mirror, and a byte list of restore entries that carry their own restore function. A push fills
// one GlAttribRecord and shifts the level bit left; a pop takes the newest record back and shifts
// it right. In between, the change words hold one bit per level for each item, and a pop tests
// them through Pop to decide which setters to call. The group functions are driven by the kGroups
// table, and a context copy runs the same table with every item counted as changed. Client state
// has a simpler stack of its own, with fixed records and no change tracking.
struct GlAttribRecord {
  // Already cut down to kAttribBits by the push; a pop sets it to 0 once the record is used up.
  GLbitfield mask;
  GlStateMirror saved;  // only the pushed groups are meaningful
  // The pop frees this buffer and resets the list, while the record itself stays allocated for the
  // next push at the same depth.
  GlRestoreList restore;
};

namespace {
// The low twenty bits, one for each row of kGroups.
constexpr GLbitfield kAttribBits = 0x000FFFFF;

GlAttribStack& stackOf(GlContext* gc) { return gc->fe.attrib; }
using fe::hwRaster;

// ---- Refreshing the mirror from the pipeline ------------------------------------
void refreshCurrent(GlContext* gc) {
  const UrpState& u = gc->urp;
  GlCurrentMirror& c = gc->fe.mirror.current;
  // The colour has a refresh of its own; the other fields are copied below from the pipeline's
  // current vertex.
  __glRefreshCurrentColor(gc);
  const UrpVertex* v = u.currentVertex;
  // Only the low byte of the vertex's word carries the flag, so the rest is masked off before the
  // test.
  c.edgeFlag = (v->edgeFlag & 0xFF) != 0;
  std::memcpy(c.normal, v->normal, sizeof c.normal);
  std::memcpy(c.texCoord, v->tex, sizeof c.texCoord);
  c.index = __glCurrentIndex(gc);
  std::memcpy(c.rasterTexCoord, v->tex, sizeof c.rasterTexCoord);
}
void refreshPolygon(GlContext* gc) {
  const UrpFaceState& f = gc->urp.face;
  GlPolygonMirror& p = gc->fe.mirror.polygon;
  p.frontMode = f.frontMode, p.backMode = f.backMode, p.cullFace = f.cullFace;
  // The pipeline keeps a clockwise flag, while the mirror and the setter popPolygon calls use the
  // GL enum.
  p.frontFace = f.clockwise ? GL_CW : GL_CCW;
}
void refreshFog(GlContext* gc) {
  const UrpFogParams& f = gc->urp.fog;
  GlFogMirror& m = gc->fe.mirror.fog;
  m.mode = f.mode;
  __glRefreshFogColor(gc);
  m.density = f.density, m.start = f.start, m.end = f.end;
  // The pipeline holds the index at four times the mirror's scale, so a stored 40 is saved as 10.
  m.index = f.index * 0.25f;
}
void refreshScissor(GlContext* gc) {
  const UrpViewportState& p = gc->urp.viewport;
  // The aggregate is filled by position, so the order x, y, width, height must match the fields of
  // GlScissorMirror.
  gc->fe.mirror.scissor = GlScissorMirror{p.scissorX, p.scissorY, p.scissorWidth, p.scissorHeight};
}

// ---- Enables of one group ---------------------------------------------------------
void reissueEnable(GlContext* gc, GLenum cap, bool saved, bool live) {
  // An equal state issues no command at all, so a pop that changes no enables costs only the
  // comparisons.
  if (saved == live) return;
  saved ? __glimql_EnableTS(gc, cap) : __glimql_DisableTS(gc, cap);
}
struct AbleGroup {
  GLbitfield bit;
  // The list ends at the first zero, which the unused elements supply. A row may therefore name at
  // most 11 entries, or updateAble would run past its end.
  GLenum caps[12];
};
// Markers that stand for a whole family of capabilities in a row of kAbleGroups. updateAble
// expands them and must test for them before it treats an entry as a real capability.
constexpr GLenum kLights = 0xFFFF0001, kClipPlanes = 0xFFFF0002, kMaps = 0xFFFF0003, kTexGen = 0xFFFF0004;
// The mirror byte of a capability, one case per row of glenable.def.
bool enableByte(const GlEnableMirror& e, GLenum cap) {
  switch (cap) {
#define GLENABLE(capability, byte, item, word, bit) case capability: return e.byte;
#include "glenable.def"
#undef GLENABLE
    // An unknown capability reads as false on both the saved and the live side, so the two compare
    // equal and nothing is issued.
    default: return false;
  }
}
// Issues commands only where saved and live differ, and leaves copying the mirror to the caller.
// It must run before that copy, since afterwards both sides would be equal and the pipeline would
// keep the old enables.
void updateAble(GlContext* gc, const GlEnableMirror& saved, const GLenum* caps) {
  const GlEnableMirror& live = gc->fe.mirror.enables;
  for (; *caps; ++caps) {
    GLenum c = *caps;
    if (c == kLights) {
      for (int i = 0; i < 8; ++i) reissueEnable(gc, GL_LIGHT0 + i, saved.light[i], live.light[i]);
    } else if (c == kClipPlanes) {
      // The planes are bits of one mask, not bytes: with saved 5 (binary 101) and live 1 (binary
      // 001) only GL_CLIP_PLANE2 differs and is enabled.
      for (int i = 0; i < 6; ++i)
        reissueEnable(gc, GL_CLIP_PLANE0 + i, (saved.clipPlanes >> i) & 1, (live.clipPlanes >> i) & 1);
    } else if (c == kMaps) {
      // Relies on the nine GL_MAP1_* and the nine GL_MAP2_* enums each being consecutive, with the
      // mirror arrays in the same order.
      for (int i = 0; i < 9; ++i) reissueEnable(gc, GL_MAP1_COLOR_4 + i, saved.map1[i], live.map1[i]);
      for (int i = 0; i < 9; ++i) reissueEnable(gc, GL_MAP2_COLOR_4 + i, saved.map2[i], live.map2[i]);
    } else if (c == kTexGen) {
      for (int i = 0; i < 4; ++i) reissueEnable(gc, GL_TEXTURE_GEN_S + i, saved.texGen[i], live.texGen[i]);
    } else {
      reissueEnable(gc, c, enableByte(saved, c), enableByte(live, c));
    }
  }
}
// The capabilities of each group, in the order they are compared.
constexpr AbleGroup kAbleGroups[] = {
    {GL_COLOR_BUFFER_BIT, {GL_ALPHA_TEST}},  // the alpha-test group
    {GL_POINT_BIT, {GL_POINT_SMOOTH}},
    {GL_LINE_BIT, {GL_LINE_SMOOTH, GL_LINE_STIPPLE}},
    {GL_POLYGON_BIT, {GL_CULL_FACE, GL_POLYGON_SMOOTH, GL_POLYGON_STIPPLE}},
    {GL_LIGHTING_BIT, {GL_COLOR_MATERIAL, GL_LIGHTING, kLights}},
    {GL_FOG_BIT, {GL_FOG}},
    {GL_DEPTH_BUFFER_BIT, {GL_DEPTH_TEST}},
    {GL_STENCIL_BUFFER_BIT, {GL_STENCIL_TEST}},
    {GL_SCISSOR_BIT, {GL_SCISSOR_TEST}},
    {GL_TRANSFORM_BIT, {GL_NORMALIZE, kClipPlanes}},
    {GL_COLOR_BUFFER_BIT, {GL_ALPHA_TEST, GL_BLEND, GL_DITHER, GL_INDEX_LOGIC_OP, GL_COLOR_LOGIC_OP}},
    {GL_EVAL_BIT, {kMaps, GL_AUTO_NORMAL}},
    {GL_TEXTURE_BIT, {GL_TEXTURE_1D, GL_TEXTURE_2D, kTexGen}},
};
// The search starts at row 1 because row 0 shares GL_COLOR_BUFFER_BIT with the full colour buffer
// row and would hide it. Row 0 is what a bit without a row of its own gets.
const GLenum* ableOf(GLbitfield bit) {
  for (size_t k = 1; k < std::size(kAbleGroups); ++k)
    if (kAbleGroups[k].bit == bit) return kAbleGroups[k].caps;
  return kAbleGroups[0].caps;
}

// The front end's matrix mode comes back with the pipeline's current matrix.
void qlp_Pop_MatrixModeTS(GlContext* gc, const GlRestoreEntry* e) {
  // The payload is the GLenum that qlp_Push_MatrixMode appended straight after the entry's header.
  gc->fe.mirror.matrixMode = *static_cast<const GLenum*>(e->payload());
}
void qlp_Push_MatrixMode(GlContext* gc, GlRestoreList* list) {
  // Room is needed for the header and the payload together, because __glRestoreAppend does no
  // check. If it can't be had, neither the front end's mode nor the pipeline's matrix mode is
  // recorded, so the two stay together.
  if (!__glRestoreRoom(gc, list, sizeof(GlRestoreEntry) + sizeof(GLenum))) return;
  const GLenum mode = gc->fe.mirror.matrixMode;
  // Tagged with its item, so the entry runs at the pop only if the matrix mode changed since the
  // push.
  __glRestoreAppend(list, qlp_Pop_MatrixModeTS, GLCHG_MATRIX_MODE, &mode, sizeof mode);
  urpftsPush_MatrixMode(gc, list);
}
void qlp_Push_ClipPlanes(GlContext* gc, GlRestoreList* list) { urpftsPush_ClipPlanes(gc, list); }

// ---- The pop ------------------------------------------------------------------------
// The groups of mask come back from saved. A context copy re-issues every
// item: its snapshot has every bit set and its level bit is 1.
struct Pop {
  GlContext* gc;
  GLbitfield mask;
  // A reference into the attribute record or the caller's state, which must outlive the Pop.
  const GlStateMirror& saved;
  // A copy of the change words taken before anything is restored. reissue clears live words as it
  // goes, so testing those would make a second entry for the same item look unchanged.
  uint32_t snapshot[GLCHG_COUNT + 1];
  // Bits below this one belong to outer levels and are ignored. Deeper bits count too: with
  // levelBit 2, an item changed under a nested push (bit 4) whose mask left its group out is still
  // changed, and 4 & ~1 is not zero, so this pop restores it.
  uint32_t levelBit;
  // An item changed at the popped level or at any deeper one.
  bool changed(int item) const { return (snapshot[item] & ~(levelBit - 1)) != 0; }
  bool changedLight(int base, int light) const { return changed(base + light); }
  // Without GL_ENABLE_BIT the group's own enables come back here.
  void withoutEnable(GLbitfield bit, void (*copy)(GlEnableMirror&, const GlEnableMirror&)) const {
    // popEnable has the first row of kGroups and has then already restored every enable, so the
    // groups leave them alone.
    if (mask & GL_ENABLE_BIT) return;
    // Compare and issue first, copy second: updateAble reads the live mirror that the copy
    // overwrites.
    updateAble(gc, saved.enables, ableOf(bit));
    copy(gc->fe.mirror.enables, saved.enables);
  }
};

void popCurrent(const Pop& p) {
  GlContext* gc = p.gc;
  const GlCurrentMirror& s = p.saved.current;
  gc->fe.mirror.current = s;
  // Colour, normal and texture coordinate are issued without a change test; only the edge flag and
  // the index below are tested.
  __QL_Color4fvTS(gc, s.color);
  __QL_Normal3fvTS(gc, s.normal);
  __QL_TexCoord4fvTS(gc, s.texCoord);
  if (p.changed(GLCHG_EDGE_FLAG)) __QL_EdgeFlagTS(gc, s.edgeFlag);
  if (p.changed(GLCHG_CURRENT_INDEX)) __QL_IndexTS(gc, s.index);
}
void popPoint(const Pop& p) {
  GlContext* gc = p.gc;
  gc->fe.mirror.pointSize = p.saved.pointSize;
  p.withoutEnable(GL_POINT_BIT, [](GlEnableMirror& d, const GlEnableMirror& s) { d.pointSmooth = s.pointSmooth; });
  if (p.changed(GLCHG_POINT_SIZE)) __QL_PointSizeTS(gc, p.saved.pointSize);
}
void popLine(const Pop& p) {
  GlContext* gc = p.gc;
  const GlLineMirror& s = p.saved.line;
  gc->fe.mirror.line = s;
  // Width and stipple share one change item, so a change to either re-issues both.
  if (p.changed(GLCHG_LINE)) {
    __QL_LineWidthTS(gc, s.width);
    __QL_LineStippleTS(gc, s.repeat, s.stipple);
  }
  p.withoutEnable(GL_LINE_BIT, [](GlEnableMirror& d, const GlEnableMirror& s) {
    d.lineSmooth = s.lineSmooth, d.lineStipple = s.lineStipple;
  });
}
void popPolygon(const Pop& p) {
  GlContext* gc = p.gc;
  const GlPolygonMirror& s = p.saved.polygon;
  gc->fe.mirror.polygon = s;
  if (p.changed(GLCHG_CULL_FACE)) __QL_CullFaceTS(gc, s.cullFace);
  if (p.changed(GLCHG_FRONT_FACE)) __QL_FrontFaceTS(gc, s.frontFace);
  // One item covers both faces, so each face gets its own saved mode, even where only one was
  // changed.
  if (p.changed(GLCHG_POLYGON_MODE)) {
    __QL_PolygonModeTS(gc, GL_FRONT, s.frontMode);
    __QL_PolygonModeTS(gc, GL_BACK, s.backMode);
  }
  p.withoutEnable(GL_POLYGON_BIT, [](GlEnableMirror& d, const GlEnableMirror& s) {
    d.cullFace = s.cullFace, d.polygonSmooth = s.polygonSmooth, d.polygonStipple = s.polygonStipple;
  });
}
void popStipple(const Pop& p) {
  GlContext* gc = p.gc;
  std::memcpy(gc->fe.mirror.polygonStipple, p.saved.polygonStipple, sizeof gc->fe.mirror.polygonStipple);
  // The conversion is given only the context, so the mirror must hold the saved pattern before
  // this call. Both consumers below then get the same converted pattern.
  __glConvertStipple(gc);
  ZanSetPolyStipple(gc->board.fb, gc->fe.convertedStipple);
  ffSetStippleBuffer(gc, gc->fe.convertedStipple);
  hwRaster(gc);
}
// The pixel maps belong to no attribute group, and the store modes are client
// state, which the client attribute stack keeps: both stay as they are.
void popPixelMode(const Pop& p) {
  GlContext* gc = p.gc;
  GlPixelMirror& live = gc->fe.mirror.pixel;
  const PixMapTable maps = live.maps;
  const PixStoreModes pack = live.pack, unpack = live.unpack;
  // The whole struct is overwritten, which is why the maps and the store modes were set aside
  // above and are put back below.
  live = p.saved.pixel;
  live.maps = maps, live.pack = pack, live.unpack = unpack;
}
void popLighting(const Pop& p) {
  GlContext* gc = p.gc;
  const GlLightingMirror& s = p.saved.lighting;
  if (p.changed(GLCHG_SHADE_MODEL)) __QL_ShadeModelTS(gc, s.shadeModel);
  if (p.changed(GLCHG_COLOR_MATERIAL)) __QL_ColorMaterialTS(gc, s.colorMaterialFace, s.colorMaterialParam);
  struct {
    int item;
    GLenum name;
    const float* (*of)(const GlMaterialMirror&);
  } const materials[] = {
      {GLCHG_MATERIAL_AMBIENT, GL_AMBIENT, [](const GlMaterialMirror& m) { return m.ambient; }},
      {GLCHG_MATERIAL_DIFFUSE, GL_DIFFUSE, [](const GlMaterialMirror& m) { return m.diffuse; }},
      {GLCHG_MATERIAL_SPECULAR, GL_SPECULAR, [](const GlMaterialMirror& m) { return m.specular; }},
      {GLCHG_MATERIAL_EMISSION, GL_EMISSION, [](const GlMaterialMirror& m) { return m.emission; }},
      {GLCHG_MATERIAL_SHININESS, GL_SHININESS, [](const GlMaterialMirror& m) { return &m.shininess; }},
  };
  // A material item does not tell front from back, so a change to one face re-issues the value for
  // both.
  for (const auto& m : materials) {
    if (!p.changed(m.item)) continue;
    __QL_MaterialfvTS(gc, GL_FRONT, m.name, m.of(s.material[0]));
    __QL_MaterialfvTS(gc, GL_BACK, m.name, m.of(s.material[1]));
  }
  if (p.changed(GLCHG_LIGHT_MODEL_AMBIENT)) __QL_LightModelfvTS(gc, GL_LIGHT_MODEL_AMBIENT, s.lightModelAmbient);
  if (p.changed(GLCHG_LIGHT_MODEL_LOCAL_VIEWER))
    __QL_LightModelfTS(gc, GL_LIGHT_MODEL_LOCAL_VIEWER, s.localViewer ? 1.0f : 0.0f);
  if (p.changed(GLCHG_LIGHT_MODEL_TWO_SIDE)) __QL_LightModelfTS(gc, GL_LIGHT_MODEL_TWO_SIDE, s.twoSide ? 1.0f : 0.0f);
  // Each light parameter owns eight consecutive change items, one per light: the diffuse colour of
  // light 2 is GLCHG_LIGHT_DIFFUSE + 2.
  for (int i = 0; i < 8; ++i) {
    const GlLightMirror& l = s.light[i];
    const GLenum light = GL_LIGHT0 + i;
    struct {
      int item;
      GLenum name;
      const float* values;
    } const rows[] = {
        {GLCHG_LIGHT_AMBIENT, GL_AMBIENT, l.ambient},
        {GLCHG_LIGHT_DIFFUSE, GL_DIFFUSE, l.diffuse},
        {GLCHG_LIGHT_SPECULAR, GL_SPECULAR, l.specular},
        {GLCHG_LIGHT_POSITION, GL_POSITION, l.position},
        {GLCHG_LIGHT_SPOT_DIRECTION, GL_SPOT_DIRECTION, l.spotDirection},
        {GLCHG_LIGHT_SPOT_EXPONENT, GL_SPOT_EXPONENT, &l.spotExponent},
        {GLCHG_LIGHT_SPOT_CUTOFF, GL_SPOT_CUTOFF, &l.spotCutoff},
        {GLCHG_LIGHT_CONSTANT_ATTENUATION, GL_CONSTANT_ATTENUATION, &l.constantAttenuation},
        {GLCHG_LIGHT_LINEAR_ATTENUATION, GL_LINEAR_ATTENUATION, &l.linearAttenuation},
        {GLCHG_LIGHT_QUADRATIC_ATTENUATION, GL_QUADRATIC_ATTENUATION, &l.quadraticAttenuation},
    };
    for (const auto& r : rows) {
      if (!p.changedLight(r.item, i)) continue;
      // glLight transforms these two by the current modelview matrix. The saved values are already
      // in eye space, so going through the normal setter would transform them a second time.
      if (r.name == GL_POSITION || r.name == GL_SPOT_DIRECTION) urpftsRestoreLightEye(gc, light, r.name, r.values);
      else __QL_LightfvTS(gc, light, r.name, r.values);
    }
  }
  // The mirror is replaced whole after the setters, so it ends equal to the saved group whatever
  // they wrote to it.
  gc->fe.mirror.lighting = s;
  p.withoutEnable(GL_LIGHTING_BIT, [](GlEnableMirror& d, const GlEnableMirror& s) {
    d.colorMaterial = s.colorMaterial, d.lighting = s.lighting;
    std::memcpy(d.light, s.light, sizeof d.light);
  });
}
// Colour material changes the material without the material commands: where
// it was on at the push, is on now or was switched in between, the colours it
// can track come back once every group is back (the enables too, whose
// switching off of colour material keeps the last colour in it).
void restoreTrackedMaterial(const Pop& p) {
  GlContext* gc = p.gc;
  if (!p.saved.enables.colorMaterial && !gc->fe.mirror.enables.colorMaterial && !p.changed(GLCHG_ENABLE_LIGHTING)) return;
  const GlMaterialMirror* m = p.saved.lighting.material;
  // Shininess is left out of the calls because glColorMaterial can't track it; popLighting has
  // dealt with it.
  for (int face = 0; face < 2; ++face) {
    const GLenum f = face ? GL_BACK : GL_FRONT;
    __QL_MaterialfvTS(gc, f, GL_AMBIENT, m[face].ambient);
    __QL_MaterialfvTS(gc, f, GL_DIFFUSE, m[face].diffuse);
    __QL_MaterialfvTS(gc, f, GL_SPECULAR, m[face].specular);
    __QL_MaterialfvTS(gc, f, GL_EMISSION, m[face].emission);
  }
  gc->fe.mirror.lighting.material[0] = m[0], gc->fe.mirror.lighting.material[1] = m[1];
}
void popFog(const Pop& p) {
  GlContext* gc = p.gc;
  const GlFogMirror& s = p.saved.fog;
  gc->fe.mirror.fog = s;
  if (p.changed(GLCHG_FOG_COLOR)) {
    // The mirror keeps the fog colour on a scale of 0 to 255 and the setter takes 0 to 1, so a
    // stored 51 goes back as 0.2.
    const float c[4] = {s.color[0] / 255.0f, s.color[1] / 255.0f, s.color[2] / 255.0f, s.color[3] / 255.0f};
    __QL_FogfvTS(gc, GL_FOG_COLOR, c);
  }
  if (p.changed(GLCHG_FOG_INDEX)) __QL_FogfvTS(gc, GL_FOG_INDEX, &s.index);
  if (p.changed(GLCHG_FOG_DENSITY)) __QL_FogfvTS(gc, GL_FOG_DENSITY, &s.density);
  if (p.changed(GLCHG_FOG_START)) __QL_FogfvTS(gc, GL_FOG_START, &s.start);
  if (p.changed(GLCHG_FOG_END)) __QL_FogfvTS(gc, GL_FOG_END, &s.end);
  if (p.changed(GLCHG_FOG_MODE)) {
    // The mode is an enum and goes through the integer setter, unlike the other fog values.
    const GLint mode = static_cast<GLint>(s.mode);
    __QL_FogivTS(gc, GL_FOG_MODE, &mode);
  }
  p.withoutEnable(GL_FOG_BIT, [](GlEnableMirror& d, const GlEnableMirror& s) { d.fog = s.fog; });
}
void popDepth(const Pop& p) {
  GlContext* gc = p.gc;
  const GlDepthMirror& s = p.saved.depth;
  p.withoutEnable(GL_DEPTH_BUFFER_BIT, [](GlEnableMirror& d, const GlEnableMirror& s) { d.depthTest = s.depthTest; });
  if (p.changed(GLCHG_DEPTH_CLEAR)) {
    ZanSetClearDepth(gc->board.fb, static_cast<float>(s.clear));
    hwRaster(gc);
  }
  if (p.changed(GLCHG_DEPTH_FUNC)) __glim_DepthFuncTS(gc, s.function);
  // The write mask is set on every pop of this group, without a change test.
  ZanSetDepthBufWriteEnable(gc->board.fb, s.writemask != 0);
  gc->fe.mirror.depth = s;
}
void popStencil(const Pop& p) {
  GlContext* gc = p.gc;
  const GlStencilMirror& s = p.saved.stencil;
  p.withoutEnable(GL_STENCIL_BUFFER_BIT,
                  [](GlEnableMirror& d, const GlEnableMirror& s) { d.stencilTest = s.stencilTest; });
  // The function and operations are state without stencil planes too; only
  // the clear value and the write mask go to planes that must exist.
  const bool planes = gc->modes.stencilPresent;
  if (planes && p.changed(GLCHG_STENCIL_CLEAR))
    ZanSetClearStencil(gc->board.fb, static_cast<uint32_t>(s.clear)), hwRaster(gc);
  if (p.changed(GLCHG_STENCIL_OP)) __glim_StencilOpTS(gc, s.fail, s.depthFail, s.depthPass);
  if (p.changed(GLCHG_STENCIL_FUNC)) __glim_StencilFuncTS(gc, s.function, s.reference, s.valueMask);
  if (planes && p.changed(GLCHG_STENCIL_WRITEMASK)) ZanSetStencilWriteMask(gc->board.fb, s.writemask), hwRaster(gc);
  gc->fe.mirror.stencil = s;
}
void popViewport(const Pop& p) {
  GlContext* gc = p.gc;
  const GlViewportMirror& s = p.saved.viewport;
  // Must be read before the next line overwrites the live range, or the test for a change of
  // orientation below would never find one.
  const bool wasReversed = gc->fe.mirror.viewport.depthNear > gc->fe.mirror.viewport.depthFar;
  gc->fe.mirror.viewport = s;
  if (p.changed(GLCHG_VIEWPORT))
    __QL_ViewportTS(gc, __glSatInt(s.x), __glSatInt(s.y), __glSatInt(s.width), __glSatInt(s.height));
  if (p.changed(GLCHG_DEPTH_RANGE)) {
    if (gc->urp.flags.pf2 & DEPTH_FLIP_MODE) {
      // A range restored in the other orientation is a reversal as
      // glDepthRange makes one: the depth is cleared and the test mirrored.
      if (wasReversed != (s.depthNear > s.depthFar)) {
        ++gc->depthFlipCount, ++gc->urp.frameStamp, QL_TexCacheNewFrame(gc);
        ZanOglClear(gc->board.fb, 0, 0, ZAN_CLEAR_DEPTH);
        gc->urp.depthUntouched = 1;
        urpLoadDepthTest(gc);
      }
      // In this mode the pipeline gets only the width of the range, starting at 0: a saved range
      // of 0.75 to 0.25 is set as 0 to 0.5. The mirror keeps the real near and far values.
      __QL_DepthRangeTS(gc, 0.0, std::fabs(s.depthFar - s.depthNear));
    } else {
      __QL_DepthRangeTS(gc, s.depthNear, s.depthFar);
    }
  }
}
void popScissor(const Pop& p) {
  GlContext* gc = p.gc;
  const GlScissorMirror& s = p.saved.scissor;
  gc->fe.mirror.scissor = s;
  if (p.changed(GLCHG_SCISSOR_BOX)) __QL_ScissorTS(gc, s.x, s.y, s.width, s.height);
  p.withoutEnable(GL_SCISSOR_BIT, [](GlEnableMirror& d, const GlEnableMirror& s) { d.scissorTest = s.scissorTest; });
}
// Only the enables are restored here. The matrix mode and the clip planes come back through the
// restore entries that __glSaveAttributeGroups has appended for this group.
void popTransform(const Pop& p) {
  p.withoutEnable(GL_TRANSFORM_BIT, [](GlEnableMirror& d, const GlEnableMirror& s) {
    d.normalize = s.normalize, d.clipPlanes = s.clipPlanes;
  });
}
void popColorBuffer(const Pop& p) {
  GlContext* gc = p.gc;
  GlFrameBuffer* fb = gc->board.fb;
  const GlColorBufferMirror& s = p.saved.colorBuffer;
  p.withoutEnable(GL_COLOR_BUFFER_BIT, [](GlEnableMirror& d, const GlEnableMirror& s) {
    d.alphaTest = s.alphaTest, d.blend = s.blend, d.dither = s.dither;
    d.indexLogicOp = s.indexLogicOp, d.colorLogicOp = s.colorLogicOp;
  });
  if (p.changed(GLCHG_DRAW_BUFFER)) {
    // -1 means leave the draw buffer as it is, which is also the outcome for an enum not listed
    // below.
    int loc = -1;
    switch (s.drawBuffer) {
      case GL_NONE: loc = 0; break;
      case GL_FRONT_LEFT: case GL_FRONT_RIGHT: case GL_FRONT: case GL_LEFT: case GL_RIGHT:
        loc = 2, gc->head.drawBuffer = &gc->buffers.front;
        break;
      case GL_BACK_LEFT: case GL_BACK_RIGHT: case GL_BACK:
        // Without a back buffer loc stays -1, so neither the update location nor the buffer
        // pointer changes.
        if (gc->modes.doubleBuffered) loc = 3, gc->head.drawBuffer = &gc->buffers.back;
        break;
      case GL_FRONT_AND_BACK: loc = 16; break;
    }
    if (loc >= 0) ZanOglSetUpdateLoc(fb, static_cast<DWORD>(loc)), hwRaster(gc);
  }
  if (p.changed(GLCHG_WRITEMASK)) {
    const GLboolean* m = s.colorWritemask;
    ZanOglSetColorMasks(fb, m[0] != 0, m[1] != 0, m[2] != 0, m[3] != 0);
    hwRaster(gc);
  }
  if (p.changed(GLCHG_COLOR_CLEAR)) {
    ZanSetClearColorRGBA(fb, s.clearColor[0], s.clearColor[1], s.clearColor[2], s.clearColor[3]);
    hwRaster(gc);
  }
  if (p.changed(GLCHG_INDEX_CLEAR)) ZanSetClearColorIndex(fb, static_cast<uint32_t>(__glSatInt(s.clearIndex))), hwRaster(gc);
  if (p.changed(GLCHG_LOGIC_OP)) __glim_LogicOpTS(gc, s.logicOp);
  if (p.changed(GLCHG_ALPHA_FUNC)) __glim_AlphaFuncTS(gc, s.alphaFunction, s.alphaReference);
  // Has to come before set_blend, which is given only the context and so can't be handed the saved
  // blend function.
  gc->fe.mirror.colorBuffer = s;
  if (p.changed(GLCHG_BLEND_FUNC)) gc->devProcs.set_blend(gc);
  __glSetColorRecordsClear(gc);
}
void popAccum(const Pop& p) {
  GlContext* gc = p.gc;
  const float* c = p.saved.accumClear;
  std::memcpy(gc->fe.mirror.accumClear, c, sizeof gc->fe.mirror.accumClear);
  // Set on every pop of the group, as the clear value has no change test here.
  ZanSetClearAccum(gc->board.fb, c[0], c[1], c[2], c[3]);
  hwRaster(gc);
}
// List and hint state live in the mirror alone as far as a pop goes: the copy is the whole
// restore, with no call to the pipeline.
void popList(const Pop& p) { p.gc->fe.mirror.list = p.saved.list; }
void popHint(const Pop& p) { p.gc->fe.mirror.hints = p.saved.hints; }
void popEval(const Pop& p) {
  p.withoutEnable(GL_EVAL_BIT, [](GlEnableMirror& d, const GlEnableMirror& s) {
    std::memcpy(d.map1, s.map1, sizeof d.map1);
    std::memcpy(d.map2, s.map2, sizeof d.map2);
    d.autoNormal = s.autoNormal;
  });
  p.gc->fe.mirror.evalGrid = p.saved.evalGrid;
  // The evaluator grid goes to the pipeline without a change test; the map enables above are
  // compared one by one.
  urpftsSetEvalGrid(p.gc, p.saved.evalGrid);
}
void popTexture(const Pop& p) {
  p.withoutEnable(GL_TEXTURE_BIT, [](GlEnableMirror& d, const GlEnableMirror& s) {
    d.texture1D = s.texture1D, d.texture2D = s.texture2D;
    std::memcpy(d.texGen, s.texGen, sizeof d.texGen);
  });
  // The four texture parameter items fold into one flag, so a change to any of them has the
  // parameters restored as a set.
  const bool params = p.changed(GLCHG_TEX_BORDER_COLOR) || p.changed(GLCHG_TEX_MIN_FILTER) ||
                      p.changed(GLCHG_TEX_MAG_FILTER) || p.changed(GLCHG_TEX_WRAP);
  __glRestoreTextureGroup(p.gc, p.saved.texture, params,
                          p.changed(GLCHG_TEX_ENV_MODE) || p.changed(GLCHG_TEX_ENV_COLOR), p.changed(GLCHG_TEXGEN));
}
void popEnable(const Pop& p) {
  // All rows are compared while the mirror still holds the live enables; it is replaced only after
  // the loop.
  for (const AbleGroup& g : kAbleGroups) updateAble(p.gc, p.saved.enables, g.caps);
  p.gc->fe.mirror.enables = p.saved.enables;
}

// The groups in the order a pop restores them.
struct GroupRow {
  GLbitfield bit;
  void (*pop)(const Pop& p);
};
// GL_ENABLE_BIT comes first, as Pop::withoutEnable relies on it when it skips a group's own
// enables. A new group needs a row here and its bit inside kAttribBits.
constexpr GroupRow kGroups[] = {
    {GL_ENABLE_BIT, popEnable},       {GL_CURRENT_BIT, popCurrent},          {GL_POINT_BIT, popPoint},
    {GL_LINE_BIT, popLine},           {GL_POLYGON_BIT, popPolygon},          {GL_POLYGON_STIPPLE_BIT, popStipple},
    {GL_PIXEL_MODE_BIT, popPixelMode}, {GL_LIGHTING_BIT, popLighting},       {GL_FOG_BIT, popFog},
    {GL_DEPTH_BUFFER_BIT, popDepth},  {GL_ACCUM_BUFFER_BIT, popAccum},        {GL_STENCIL_BUFFER_BIT, popStencil},
    {GL_VIEWPORT_BIT, popViewport},   {GL_SCISSOR_BIT, popScissor},          {GL_TRANSFORM_BIT, popTransform},
    {GL_COLOR_BUFFER_BIT, popColorBuffer}, {GL_HINT_BIT, popHint},           {GL_EVAL_BIT, popEval},
    {GL_LIST_BIT, popList},           {GL_TEXTURE_BIT, popTexture},
};

// The groups of p.mask are re-issued, then the restore entries run; an entry
// of an item that did not change is skipped. A pop clears the items it
// restored at and above its level.
void reissue(const Pop& p, const GlRestoreList& list, bool pop) {
  GlContext* gc = p.gc;
  for (const GroupRow& g : kGroups)
    if ((p.mask & g.bit) && g.pop) g.pop(p);
  // Entries vary in size and lie end to end, so each one's length leads to the next. They run in
  // the order they were appended.
  for (uint32_t at = 0; at < list.used;) {
    const auto* e = reinterpret_cast<const GlRestoreEntry*>(list.buffer + at);
    // GLCHG_ALWAYS is tested first, so that it is never used as an index into the change words.
    if (e->item == GLCHG_ALWAYS || p.changed(e->item)) {
      e->restore(gc, e);
      // Keeps only the bits of outer levels: with levelBit 4 the mask is 3. An outer pop thus
      // still sees changes made at its own level.
      if (pop && e->item != GLCHG_ALWAYS) gc->fe.changeWords[e->item] &= p.levelBit - 1;
    }
    at += e->length;
  }
}
}  // namespace

// Makes sure n more bytes fit and returns false, with the list unchanged, if memory can't be had.
// Growing may move the buffer, so a pointer to an earlier entry must not be kept across this call.
bool __glRestoreRoom(GlContext* gc, GlRestoreList* list, uint32_t n) {
  if (list->capacity - list->used >= n) return true;
  // Rounds down to 1024 and adds 1024, which always gives more than capacity + n: from 0 with n =
  // 16 it gives 1024, and from 1024 with n = 16 it gives 2048.
  const uint32_t capacity = ((list->capacity + n) & ~1023u) + 1024;
  void* grown = urpftsRealloc(gc, list->buffer, list->capacity, capacity);
  if (!grown) return false;
  list->buffer = static_cast<uint8_t*>(grown);
  list->capacity = capacity;
  return true;
}

// Writes without checking the space: the caller must first have got sizeof(GlRestoreEntry) + bytes
// from __glRestoreRoom. No padding is added, so the payload size must keep the next header
// aligned.
void __glRestoreAppend(GlRestoreList* list, GlRestoreFn restore, int32_t item, const void* payload, uint32_t bytes) {
  auto* e = reinterpret_cast<GlRestoreEntry*>(list->buffer + list->used);
  e->restore = restore;
  e->item = item;
  e->length = static_cast<uint32_t>(sizeof(GlRestoreEntry)) + bytes;
  // The payload starts right behind the header, where payload() finds it again at the pop.
  std::memcpy(e + 1, payload, bytes);
  list->used += e->length;
}

// Resets the position only. The record slots must already be null or valid, because a push reuses
// any slot that is not null.
void __glInitAttributeState(GlContext* gc) {
  stackOf(gc).next = stackOf(gc).records;
  gc->fe.clientAttrib.depth = 0;
}

// Walks every slot, not just those below next, because popped records stay allocated. Slots are
// nulled and next is reset, so a later push would start afresh.
void __glFreeAttributeState(GlContext* gc) {
  GlAttribStack& s = stackOf(gc);
  for (GlAttribRecord*& r : s.records) {
    if (!r) continue;
    urpftsFree(gc, r->restore.buffer);
    __glFree(gc, r);
    r = nullptr;
  }
  s.next = s.records;
}

void __glimql_PushAttribTS(GlContext* gc, GLbitfield mask) {
  if (__glRejectInBegin(gc)) return;
  mask &= kAttribBits;  // bits outside the groups are ignored
  GlAttribStack& st = stackOf(gc);
  // A stack that was never initialised has a null position and starts at the bottom here.
  if (!st.next) st.next = st.records;
  // next points at the first free slot, so one past the last record means full. The test comes
  // before any change, so an overflow leaves the stack and the level bit alone.
  if (st.next == st.records + GL_ATTRIB_DEPTH) return __glSetError(gc, GL_STACK_OVERFLOW);
  GlAttribRecord*& slot = *st.next;
  // Zeroed memory gives the new record an empty restore list with no buffer, which __glRestoreRoom
  // grows from capacity 0.
  if (!slot) slot = static_cast<GlAttribRecord*>(__glCalloc(gc, 1, sizeof(GlAttribRecord)));
  // Returns before the level bit moves, so no level is opened without a record behind it.
  if (!slot) return;
  GlAttribRecord& r = *slot;
  r.mask = mask;
  r.restore.used = 0;
  // Must come before the mirror is copied on the next line, because it brings the pushed groups in
  // the mirror up to date.
  __glSaveAttributeGroups(gc, mask, &r.restore);
  r.saved = gc->fe.mirror;
  ++st.next;
  // From here on changes are marked with the new level's bit, which the matching pop tests before
  // shifting back.
  gc->fe.attribLevelBit <<= 1;
}

// Refreshes the mirror and appends to list, but copies nothing: the caller must copy the mirror
// afterwards. A group with no line here, such as GL_LINE_BIT or GL_HINT_BIT, is saved from the
// mirror as it stands.
void __glSaveAttributeGroups(GlContext* gc, GLbitfield mask, GlRestoreList* list) {
  __glRebuildEnables(gc);
  if (mask & GL_CURRENT_BIT) refreshCurrent(gc), urpftsPush_Current(gc, list);
  if (mask & GL_POINT_BIT) urpftsPush_PointSize(gc, list);
  if (mask & GL_POLYGON_BIT) refreshPolygon(gc), urpftsPush_PolygonOffset(gc, list);
  // The polygon offset enables are not in kAbleGroups, so popEnable can't restore them and they
  // need restore entries of their own. With GL_POLYGON_BIT set the line above has already made its
  // push.
  if ((mask & GL_ENABLE_BIT) && !(mask & GL_POLYGON_BIT)) urpftsPush_Able_PolygonOffset(gc, list);
  if (mask & GL_LIGHTING_BIT) {
    __glRefreshLightingMirror(gc);
    // The shade model is read from the pipeline's flat flag, separately from the rest of the
    // lighting refresh.
    gc->fe.mirror.lighting.shadeModel = (gc->urp.flags.pf & URP_PF_FLAT) ? GL_FLAT : GL_SMOOTH;
    urpftsPush_Lighting(gc, list);
    if (!(mask & GL_ENABLE_BIT)) urpftsPush_Able_Lighting(gc, list);
  }
  if (mask & GL_FOG_BIT) refreshFog(gc);
  if (mask & GL_VIEWPORT_BIT) __glRefreshViewportMirror(gc);
  if (mask & GL_TRANSFORM_BIT) qlp_Push_MatrixMode(gc, list), qlp_Push_ClipPlanes(gc, list);
  if (mask & GL_TEXTURE_BIT) __glRefreshTextureMirror(gc);
  if ((mask & GL_TEXTURE_BIT) && !(mask & GL_ENABLE_BIT)) urpftsPush_Able_Texture(gc, list);
  if (mask & GL_SCISSOR_BIT) refreshScissor(gc);
}

void __glimql_PopAttribTS(GlContext* gc) {
  GlAttribStack& st = stackOf(gc);
  if (__glRejectInBegin(gc)) return;
  // Covers both a stack never used and an empty one; it must come before the decrement below.
  if (!st.next || st.next == st.records) return __glSetError(gc, GL_STACK_UNDERFLOW);
  // next points one past the newest record, hence the decrement before the read. The record is not
  // freed, so r and the reference p keeps to r.saved stay valid to the end.
  GlAttribRecord& r = **--st.next;
  Pop p{gc, r.mask, r.saved, {}, gc->fe.attribLevelBit};
  // Copies sizeof snapshot bytes, so changeWords must have at least GLCHG_COUNT + 1 words.
  std::memcpy(p.snapshot, gc->fe.changeWords, sizeof p.snapshot);
  // The enables are compared with the live mirror during the pop, so that mirror has to be current
  // first.
  __glRebuildEnables(gc);
  reissue(p, r.restore, true);
  if (r.mask & GL_LIGHTING_BIT) restoreTrackedMaterial(p);
  urpftsFree(gc, r.restore.buffer);
  // Clears the freed pointer and the capacity together, so that the next push at this depth
  // allocates a new buffer and __glFreeAttributeState does not free the old one twice.
  r.restore = GlRestoreList{};
  r.mask = 0;
  // Only now, after p has taken the popped level's bit and reissue has used it.
  gc->fe.attribLevelBit >>= 1;
  fe::pickAll(gc);
}

void __glApplyAttributeGroups(GlContext* gc, const GlStateMirror& state, GLbitfield mask, const GlRestoreList& list) {
  fe::beginCommand(gc);  // an error the context's last command left must not stop the setters
  // A level bit of 1 makes ~(levelBit - 1) all ones, so with the filled snapshot every changed()
  // test is true.
  Pop p{gc, mask & ~GL_PIXEL_MODE_BIT, state, {}, 1};  // the maps are the caller's
  std::memset(p.snapshot, 0xFF, sizeof p.snapshot);
  __glRebuildEnables(gc);
  // With pop false the change words are not cleared, since no level of this context is being
  // closed.
  reissue(p, list, false);
  // The copy changed the context at its level, so that a pop there brings
  // back what it replaced.
  for (uint32_t& word : gc->fe.changeWords) word |= gc->fe.attribLevelBit;
  fe::pickAll(gc);
}

// ---- The client attribute stack ------------------------------------------------------
void __glimql_PushClientAttribTS(GlContext* gc, unsigned mask) {
  GlClientAttribStack& st = gc->fe.clientAttrib;
  // Nothing is written on overflow, so the records already pushed stay intact.
  if (st.depth == GL_CLIENT_ATTRIB_DEPTH) return __glSetError(gc, GL_STACK_OVERFLOW);
  GlClientAttribRecord& r = st.records[st.depth++];
  const GlPixelMirror& px = gc->fe.mirror.pixel;
  const UrpArrayState& a = gc->urp.arrays;
  // The mask only steers the pop: both halves are saved below whatever it says.
  r.mask = mask & (GL_CLIENT_PIXEL_STORE_BIT | GL_CLIENT_VERTEX_ARRAY_BIT);  // other bits are ignored
  r.pack = px.pack, r.unpack = px.unpack;
  // The four parts of the array state describe the same arrays and are saved and restored
  // together.
  r.arrays = a.live, r.enables = a.enables, r.engine = a.engine, r.lanes = a.lanes;
}

void __glimql_PopClientAttribTS(GlContext* gc) {
  GlClientAttribStack& st = gc->fe.clientAttrib;
  if (st.depth == 0) return __glSetError(gc, GL_STACK_UNDERFLOW);
  // The record is only marked free by the lower depth; its contents stay readable until the next
  // push.
  const GlClientAttribRecord& r = st.records[--st.depth];
  if (r.mask & GL_CLIENT_PIXEL_STORE_BIT) {
    GlPixelMirror& px = gc->fe.mirror.pixel;
    px.pack = r.pack, px.unpack = r.unpack;
    // The pipeline's copy of the unpack modes follows.
    UrpUnpackModes& u = gc->urp.unpack;
    u.lsbFirst = r.unpack.lsbFirst != 0, u.rowLength = r.unpack.rowLength, u.skipPixels = r.unpack.skipPixels;
    u.skipRows = r.unpack.skipRows, u.alignment = r.unpack.alignment;
    // Needed only when the pixel store modes came back; a pop of vertex arrays alone does not run
    // it.
    fe::pickAll(gc);
  }
  if (r.mask & GL_CLIENT_VERTEX_ARRAY_BIT) {
    UrpArrayState& a = gc->urp.arrays;
    a.live = r.arrays, a.enables = r.enables, a.engine = r.engine, a.lanes = r.lanes;
  }
}
