// The pipeline's save and restore records of the attribute stack: state that
// the front end's mirror cannot rebuild (eye-space lights, the current
// vertex's materials and attributes, the point sizes in use, the current
// matrix) is saved whole at the push and copied back at the pop, after the
// front end has re-issued the same group through the entry points.
#include <cstring>

#include "oglnt/core/fbobj.h"
#include "oglnt/frontend/glattrib.h"
#include "oglnt/glcontext.h"
#include "oglnt/glmath.h"
#include "oglnt/urp/urplight.h"
#include "oglnt/urp/urpstate.h"

namespace {
// Each push function reserves room for all its entries at once, then appends one or more pairs of
// a restore function and a byte copy of pipeline state, tagged with a change item or GLCHG_ALWAYS.
// At the pop, each restore function reads the payload back as the type its push stored and writes
// it into gc->urp. The entry carries no type check, so a payload struct, its append and its pop
// function must change together. Where other state depends on the restored values, the pop also
// recomputes it, sets change bits, or goes through the regular setters.
template <class T>
const T& payloadOf(const GlRestoreEntry* e) {
  return *static_cast<const T*>(e->payload());
}
template <class T>
void append(GlRestoreList* list, GlRestoreFn fn, int32_t item, const T& payload) {
  // An array argument binds by reference, so T is the array type and sizeof covers all of it: the
  // light model ambient is stored as four floats, not as a pointer. The bytes have to be taken
  // during the call, because callers pass temporaries and locals.
  __glRestoreAppend(list, fn, item, &payload, sizeof payload);
}
template <class T>
constexpr uint32_t entryBytes() {
  // Callers add these up before appending, so an entry added to a push needs its term in that
  // push's sum too.
  return sizeof(GlRestoreEntry) + sizeof(T);
}

struct CurrentAttributes {
  float color[4], normal[3], tex[4];
};
struct PointSizes {
  float size;
  int32_t trunc, round;
};
struct Materials {
  UrpMaterial front, back;
};
struct ColorMaterial {
  GLenum face, mode;
};
struct Lights {
  UrpLight light[8];
};
struct LightingEnables {
  // Holds just the lighting and colour-material bits of pf.
  uint32_t flags;
  uint32_t enable[8];
};
struct MatrixMode {
  GLenum mode;
  uint32_t changed;
};
struct ClipPlanes {
  UrpClipPlane plane[6];
};
struct PolygonOffset {
  float factor, units;
};
constexpr uint32_t kOffsetEnables = URP_PF2_OFFSET_POINT | URP_PF2_OFFSET_LINE | URP_PF2_OFFSET_FILL;

void popColorNormalTexCoord(GlContext* gc, const GlRestoreEntry* e) {
  const auto& p = payloadOf<CurrentAttributes>(e);
  UrpVertex* v = gc->urp.currentVertex;
  // In index mode color[1] holds the colour index, which popIndex restores from its own entry, so
  // the colour words are left alone here.
  if (!(gc->urp.flags.pf & URP_PF_INDEX_MODE)) std::memcpy(v->color, p.color, sizeof p.color);
  std::memcpy(v->normal, p.normal, sizeof p.normal);
  std::memcpy(v->tex, p.tex, sizeof p.tex);
}
void popEdgeFlag(GlContext* gc, const GlRestoreEntry* e) { gc->urp.currentVertex->edgeFlag = payloadOf<uint32_t>(e); }
void popRasterPos(GlContext* gc, const GlRestoreEntry* e) { gc->urp.rasterPos = payloadOf<UrpRasterPos>(e); }
void popIndex(GlContext* gc, const GlRestoreEntry* e) {
  const float index = payloadOf<float>(e);
  if (gc->board.layer) {
    ZanSetOverlayColor(gc->board.fb, static_cast<uint32_t>(__glSatInt(index)));
    gc->urp.UrpChangedMask |= URP_CHG_HW_RASTER;
  }
  // Outside index mode color[1] is a component of the colour, so the saved value is dropped.
  if (gc->urp.flags.pf & URP_PF_INDEX_MODE) gc->urp.currentVertex->color[1] = index;
}
void popPointSize(GlContext* gc, const GlRestoreEntry* e) {
  const auto& p = payloadOf<PointSizes>(e);
  gc->urp.pointSize = p.size, gc->urp.pointSizeTrunc = p.trunc, gc->urp.pointSizeRound = p.round;
}
void popMaterials(GlContext* gc, const GlRestoreEntry* e) {
  UrpState& u = gc->urp;
  const auto& p = payloadOf<Materials>(e);
  u.currentVertex->front = p.front;
  u.currentVertex->back = p.back;
  // The materials were replaced without their setters, so what these stores hold for the old ones
  // is discarded.
  for (UrpSpecularStore& s : u.specular) s.reset();
  u.UrpChangedMask |= URP_CHG_LIGHTING;
  u.masks.materialGiven = 0xFFFFFFFF;
  // The materials went into the current record alone. Marking them as given makes the other
  // records take them as pending, as if a material command had just been issued.
  u.masks.given |= URP_ATTR_MATERIAL | URP_ATTR_SHININESS_FRONT | URP_ATTR_SHININESS_BACK;
}
void popShadeModel(GlContext* gc, const GlRestoreEntry* e) {
  uint32_t& pf = gc->urp.flags.pf;
  // Takes the flat bit alone from the payload; the rest of pf belongs to other state and keeps its
  // present value.
  pf = (pf & ~URP_PF_FLAT) | (payloadOf<uint32_t>(e) & URP_PF_FLAT);
}
void popColorMaterial(GlContext* gc, const GlRestoreEntry* e) {
  const auto& p = payloadOf<ColorMaterial>(e);
  gc->urp.colorMaterialFace = p.face, gc->urp.colorMaterialMode = p.mode;
}
void popLightModelAmbient(GlContext* gc, const GlRestoreEntry* e) {
  std::memcpy(gc->urp.lightModelAmbient, e->payload(), sizeof gc->urp.lightModelAmbient);
  // Computed from the state itself, so it has to follow the copy above.
  _mm_storeu_ps(gc->urp.lightPipe.ambientSum, urpAmbientSum(gc->urp));  // the colour-material hooks' factor
}
void popLocalViewer(GlContext* gc, const GlRestoreEntry* e) { gc->urp.localViewer = payloadOf<uint32_t>(e); }
// The two-side setting lives as a sign in record 0, whichever record is current.
void popTwoSide(GlContext* gc, const GlRestoreEntry* e) { gc->urp.v[0].back.normalSign = payloadOf<float>(e); }
void popLights(GlContext* gc, const GlRestoreEntry* e) {
  // (copied from the bytes: a payload keeps no more than 8-byte alignment, less than the lights')
  static_assert(offsetof(Lights, light) == 0);
  std::memcpy(gc->urp.lights, e->payload(), sizeof gc->urp.lights);
}
void popAbleLighting(GlContext* gc, const GlRestoreEntry* e) {
  UrpState& u = gc->urp;
  const auto& p = payloadOf<LightingEnables>(e);
  const uint32_t bits = URP_PF_LIGHTING | URP_PF_COLOR_MATERIAL;
  u.flags.pf = (u.flags.pf & ~bits) | (p.flags & bits);
  std::memcpy(u.lightEnable, p.enable, sizeof u.lightEnable);
  // The colour is an attribute of the records only while unlit, as the enable sets it.
  const uint32_t unlitLane = gc->modes.colorIndexMode ? URP_ATTR_INDEX : URP_ATTR_COLOR;
  // Reads the lighting bit just restored, so pf must be written first. With lighting on the mask
  // is 0, and colour arrays then add nothing to the given mask.
  u.masks.colourLaneMask = (u.flags.pf & URP_PF_LIGHTING) ? 0u : unlitLane;
  urpftsColorMaterial(gc);
  u.UrpChangedMask |= URP_CHG_LIGHTING | URP_CHG_FRAGMENT | URP_CHG_MODELVIEW | URP_CHG_FACES;
}
void popClipPlanes(GlContext* gc, const GlRestoreEntry* e) {
  std::memcpy(gc->urp.general.planes, payloadOf<ClipPlanes>(e).plane, sizeof gc->urp.general.planes);
  gc->urp.UrpChangedMask |= URP_CHG_CLIP_PLANES;
}
// Factor and units through the setter, which marks what the next Begin
// derives from them.
void popPolygonOffset(GlContext* gc, const GlRestoreEntry* e) {
  const auto& p = payloadOf<PolygonOffset>(e);
  const UrpState& u = gc->urp;
  // The entry runs at every pop, so the setter is skipped when nothing differs. The comparison is
  // bitwise: a NaN matches itself, while 0.0 and -0.0 count as different.
  if (std::memcmp(&p.factor, &u.offsetFactor, sizeof p.factor) || std::memcmp(&p.units, &u.offsetUnits, sizeof p.units))
    __QL_PolygonOffsetTS(gc, p.factor, p.units);
}
void popPolygonOffsetEnables(GlContext* gc, const GlRestoreEntry* e) {
  const uint32_t saved = payloadOf<uint32_t>(e);
  const struct {
    GLenum cap;
    uint32_t bit;
  } rows[] = {{GL_POLYGON_OFFSET_POINT, URP_PF2_OFFSET_POINT},
              {GL_POLYGON_OFFSET_LINE, URP_PF2_OFFSET_LINE},
              {GL_POLYGON_OFFSET_FILL, URP_PF2_OFFSET_FILL}};
  for (const auto& r : rows) {
    // Only enables that differ are switched. If fill was saved on and is now off, while point and
    // line match, the single call made is the enable for fill.
    if ((saved & r.bit) == (gc->urp.flags.pf2 & r.bit)) continue;
    (saved & r.bit) ? __QL_EnableTS(gc, r.cap) : __QL_DisableTS(gc, r.cap);
  }
}
void popMatrixMode(GlContext* gc, const GlRestoreEntry* e) {
  UrpState& u = gc->urp;
  const auto& p = payloadOf<MatrixMode>(e);
  // The payload names the mode, and the matrix is looked up at the pop, so it is the one in use
  // for that mode by then. Any mode but modelview and texture selects projection.
  u.currentMatrix = p.mode == GL_MODELVIEW ? u.modelview : p.mode == GL_TEXTURE ? u.texture : u.projection;
  u.currentMatrixChanged = p.changed;
}
}  // namespace

void urpftsPush_Current(GlContext* gc, GlRestoreList* list) {
  // The two float-sized entries are the colour index and the edge flag, a 32-bit word of the same
  // size.
  constexpr uint32_t need = entryBytes<CurrentAttributes>() + 2 * entryBytes<float>() + entryBytes<UrpRasterPos>();
  // Checked before the first append, so a failed reservation adds none of the group's entries.
  if (!__glRestoreRoom(gc, list, need)) return;
  const UrpVertex* v = gc->urp.currentVertex;
  CurrentAttributes a;
  std::memcpy(a.color, v->color, sizeof a.color);
  std::memcpy(a.normal, v->normal, sizeof a.normal);
  std::memcpy(a.tex, v->tex, sizeof a.tex);
  append(list, popColorNormalTexCoord, GLCHG_ALWAYS, a);
  append(list, popEdgeFlag, GLCHG_EDGE_FLAG, v->edgeFlag);
  // With an overlay layer the index comes from the front end's mirror, since color[1] holds an
  // index only in index mode. In plain RGB mode this saves a colour component, which popIndex then
  // ignores.
  const float index = gc->board.layer ? gc->fe.mirror.current.index : v->color[1];
  append(list, popIndex, GLCHG_CURRENT_INDEX, index);
  // The whole raster-position record, at every pop: glBitmap moves the
  // position without marking a change.
  append(list, popRasterPos, GLCHG_ALWAYS, gc->urp.rasterPos);
}

void urpftsPush_PointSize(GlContext* gc, GlRestoreList* list) {
  if (!__glRestoreRoom(gc, list, entryBytes<PointSizes>())) return;
  const UrpState& u = gc->urp;
  append(list, popPointSize, GLCHG_POINT_SIZE, PointSizes{u.pointSize, u.pointSizeTrunc, u.pointSizeRound});
}

void urpftsPush_Lighting(GlContext* gc, GlRestoreList* list) {
  // The two uint32_t terms are the shade model and local viewer entries, and the lone float is the
  // two-side sign.
  constexpr uint32_t need = entryBytes<Materials>() + entryBytes<uint32_t>() * 2 + entryBytes<ColorMaterial>() +
                            entryBytes<float[4]>() + entryBytes<float>() + entryBytes<Lights>();
  if (!__glRestoreRoom(gc, list, need)) return;
  const UrpState& u = gc->urp;
  // Taken from the record current now; popMaterials writes to whichever record is current at the
  // pop.
  append(list, popMaterials, GLCHG_MATERIAL, Materials{u.currentVertex->front, u.currentVertex->back});
  append(list, popShadeModel, GLCHG_SHADE_MODEL, u.flags.pf & URP_PF_FLAT);
  append(list, popColorMaterial, GLCHG_COLOR_MATERIAL, ColorMaterial{u.colorMaterialFace, u.colorMaterialMode});
  append(list, popLightModelAmbient, GLCHG_LIGHT_MODEL_AMBIENT, u.lightModelAmbient);
  append(list, popLocalViewer, GLCHG_LIGHT_MODEL_LOCAL_VIEWER, u.localViewer);
  append(list, popTwoSide, GLCHG_LIGHT_MODEL_TWO_SIDE, u.v[0].back.normalSign);
  Lights l;
  std::memcpy(l.light, u.lights, sizeof l.light);
  append(list, popLights, GLCHG_LIGHTS, l);
}

void urpftsPush_Able_Lighting(GlContext* gc, GlRestoreList* list) {
  if (!__glRestoreRoom(gc, list, entryBytes<LightingEnables>())) return;
  LightingEnables p;
  p.flags = gc->urp.flags.pf & (URP_PF_LIGHTING | URP_PF_COLOR_MATERIAL);
  std::memcpy(p.enable, gc->urp.lightEnable, sizeof p.enable);
  append(list, popAbleLighting, GLCHG_ENABLE_LIGHTING, p);
}

// The texture enables travel with the enable mirror.
void urpftsPush_Able_Texture(GlContext*, GlRestoreList*) {}

void urpftsPush_MatrixMode(GlContext* gc, GlRestoreList* list) {
  if (!__glRestoreRoom(gc, list, entryBytes<MatrixMode>())) return;
  const UrpState& u = gc->urp;
  // The inverse of the choice in popMatrixMode, with the same fallback to projection, so a saved
  // mode selects the same kind of matrix again.
  const GLenum mode = u.currentMatrix == u.modelview ? GL_MODELVIEW
                      : u.currentMatrix == u.texture ? GL_TEXTURE
                                                     : GL_PROJECTION;
  append(list, popMatrixMode, GLCHG_MATRIX_MODE, MatrixMode{mode, u.currentMatrixChanged});
}

void urpftsPush_ClipPlanes(GlContext* gc, GlRestoreList* list) {
  if (!__glRestoreRoom(gc, list, entryBytes<ClipPlanes>())) return;
  ClipPlanes p;
  std::memcpy(p.plane, gc->urp.general.planes, sizeof p.plane);
  append(list, popClipPlanes, GLCHG_CLIP_PLANE, p);
}

// Polygon offset belongs to the polygon group (factor, units and its three
// enables) and to the enable group (the enables). glPolygonOffset marks no
// change item, so the entries run at every pop of their level.
void urpftsPush_PolygonOffset(GlContext* gc, GlRestoreList* list) {
  if (!__glRestoreRoom(gc, list, entryBytes<PolygonOffset>() + entryBytes<uint32_t>())) return;
  const UrpState& u = gc->urp;
  append(list, popPolygonOffset, GLCHG_ALWAYS, PolygonOffset{u.offsetFactor, u.offsetUnits});
  append(list, popPolygonOffsetEnables, GLCHG_ALWAYS, u.flags.pf2 & kOffsetEnables);
}

void urpftsPush_Able_PolygonOffset(GlContext* gc, GlRestoreList* list) {
  if (!__glRestoreRoom(gc, list, entryBytes<uint32_t>())) return;
  // The polygon group saves the same enables. When one push covers both groups, the entry run
  // second finds the bits already equal and calls nothing.
  append(list, popPolygonOffsetEnables, GLCHG_ALWAYS, gc->urp.flags.pf2 & kOffsetEnables);
}
