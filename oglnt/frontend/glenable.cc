// glEnable, glDisable and glIsEnabled on the front end. The pipeline decides
// whether a capability is valid and keeps its own flags; the front end keeps
// one byte per capability, marks the enable change items, drives the board's
// enable methods and answers glIsEnabled after rebuilding its bytes.
#include "oglnt/core/fbobj.h"
#include "oglnt/core/zanstate.h"
#include "oglnt/frontend/glsetters.h"
#include "oglnt/glcontext.h"
#include "oglnt/urp/urpstate.h"

namespace {
// The row of a capability with a mirror byte.
struct EnableRow {
  GLenum capability;
  GLboolean GlEnableMirror::*byte;
  GlChangeItem item;  // 0: none
  uint32_t UrpPipeFlags::*word;
  uint32_t bit;
};
constexpr GlChangeItem GLCHG_NONE = static_cast<GlChangeItem>(0);
constexpr uint32_t UrpPipeFlags::*none = nullptr;
constexpr uint32_t UrpPipeFlags::*pf = &UrpPipeFlags::pf;
constexpr uint32_t UrpPipeFlags::*pf2 = &UrpPipeFlags::pf2;
constexpr uint32_t UrpPipeFlags::*pf3 = &UrpPipeFlags::pf3;
constexpr EnableRow kEnables[] = {
#define GLENABLE(cap, byte, item, word, bit) {cap, &GlEnableMirror::byte, GLCHG_##item, word, bit},
#include "glenable.def"
#undef GLENABLE
};

const EnableRow* rowOf(GLenum capability) {
  for (const EnableRow& r : kEnables)
    if (r.capability == capability) return &r;
  return nullptr;
}
using fe::failed, fe::mark, fe::pickAll, fe::hwRaster;

}  // namespace

// The bytes the pipeline also keeps as flags, copied from its flags.
void __glRebuildEnables(GlContext* gc) {
  GlEnableMirror& e = gc->fe.mirror.enables;
  const UrpState& u = gc->urp;
  for (const EnableRow& r : kEnables)
    if (r.word) e.*r.byte = (u.flags.*r.word & r.bit) != 0;
  e.clipPlanes = 0;
  for (int i = 0; i < 6; ++i)
    if (u.clipPlaneEnable[i]) e.clipPlanes |= 1u << i;
  for (int i = 0; i < 8; ++i) e.light[i] = static_cast<GLboolean>(u.lightEnable[i]);
  const uint32_t texGenBits[4] = {URP_TEXGEN_S, URP_TEXGEN_T, URP_TEXGEN_R, URP_TEXGEN_Q};
  for (int i = 0; i < 4; ++i) e.texGen[i] = static_cast<GLboolean>(u.texGenFlags & texGenBits[i]);
}

namespace {

void enable(GlContext* gc, GLenum cap, bool on) {
  on ? __QL_EnableTS(gc, cap) : __QL_DisableTS(gc, cap);
  if (failed(gc)) return;
  if (cap == GL_COLOR_MATERIAL) update_local_changes(gc);  // the current colour first
  GlDeviceProcs& dev = gc->devProcs;
  on ? dev.enable(gc, cap) : dev.disable(gc, cap);
  GlEnableMirror& e = gc->fe.mirror.enables;
  GlFrameBuffer* fb = gc->board.fb;
  const GLboolean value = on ? GL_TRUE : GL_FALSE;
  if (const EnableRow* r = rowOf(cap)) {
    GLboolean& byte = e.*r->byte;
    const bool changed = byte != value;
    // Without a stencil buffer an enable leaves the byte and the board alone.
    if (!(cap == GL_STENCIL_TEST && on && !gc->modes.stencilPresent)) byte = value;
    switch (cap) {
      case GL_DEPTH_TEST: ZanSetDepthTestEnable(fb, on), hwRaster(gc); break;
      case GL_STENCIL_TEST:
        if (on && !gc->modes.stencilPresent) break;
        ZanSetStencilEnable(fb, on), hwRaster(gc);
        dev.set_stencil(gc);
        break;
      case GL_ALPHA_TEST: ZanSetAlphaEnable(fb, on), hwRaster(gc); break;
      case GL_DITHER:
        ZanSetDitherEnable(fb, on), hwRaster(gc);
        // The option keeps dithering off on the board.
        if (on && (gc->render.ditherOption & GL_DITHER_OPTION_OFF)) dev.disable(gc, GL_DITHER);
        break;
      case GL_BLEND:
        ZanSetBlendEnable(fb, on), hwRaster(gc);
        dev.set_blend(gc);
        break;
      case GL_INDEX_LOGIC_OP:
        if (gc->board.layer) ZanOglSetRasterOpEnable(fb, on);
        dev.set_logicop(gc);
        break;
      case GL_COLOR_LOGIC_OP:
        ZanOglSetRasterOpEnable(fb, on), hwRaster(gc);
        dev.set_logicop(gc);
        break;
      case GL_POLYGON_STIPPLE: hwRaster(gc); break;
      case GL_SCISSOR_TEST:
        if (changed) gc->render.tableBits &= ~0x8u;
        break;
      case GL_TEXTURE_1D:
      case GL_TEXTURE_2D: {
        const uint32_t bit = cap == GL_TEXTURE_1D ? URP_PF3_FE_TEXTURE_1D : URP_PF3_FE_TEXTURE_2D;
        gc->urp.flags.pf3 = on ? gc->urp.flags.pf3 | bit : gc->urp.flags.pf3 & ~bit;
        __glTextureChanged(gc);
        break;
      }
      default: break;
    }
    if (r->item != GLCHG_NONE) mark(gc, r->item);
  } else if (cap >= GL_LIGHT0 && cap <= GL_LIGHT7) {
    e.light[cap - GL_LIGHT0] = value;
    mark(gc, GLCHG_ENABLE_LIGHTING);
  } else if (cap >= GL_CLIP_PLANE0 && cap <= GL_CLIP_PLANE5) {
    const uint32_t bit = 1u << (cap - GL_CLIP_PLANE0);
    e.clipPlanes = on ? e.clipPlanes | bit : e.clipPlanes & ~bit;
    mark(gc, GLCHG_ENABLE_TRANSFORM);
  } else if (cap >= GL_MAP1_COLOR_4 && cap <= GL_MAP1_VERTEX_4) {
    e.map1[cap - GL_MAP1_COLOR_4] = value;
    mark(gc, GLCHG_ENABLE_EVAL);
  } else if (cap >= GL_MAP2_COLOR_4 && cap <= GL_MAP2_VERTEX_4) {
    e.map2[cap - GL_MAP2_COLOR_4] = value;
    mark(gc, GLCHG_ENABLE_EVAL);
  } else if (cap >= GL_TEXTURE_GEN_S && cap <= GL_TEXTURE_GEN_Q) {
    __glTextureChanged(gc);
  }
  pickAll(gc);
}
}  // namespace

void __glimql_EnableTS(GlContext* gc, GLenum capability) { enable(gc, capability, true); }
void __glimql_DisableTS(GlContext* gc, GLenum capability) { enable(gc, capability, false); }
// The software fragment state derives itself from the board's state when
// the software rasterizer draws; until then these are the plain setters.
void __glimql_sw_EnableTS(GlContext* gc, GLenum capability) { enable(gc, capability, true); }
void __glimql_sw_DisableTS(GlContext* gc, GLenum capability) { enable(gc, capability, false); }

GLboolean __glimql_IsEnabledTS(GlContext* gc, GLenum cap) {
  if (__glRejectInBegin(gc)) return GL_FALSE;
  // The capability asked, from the pipeline's flags where it keeps one (what
  // __glRebuildEnables would copy into its byte), else from its byte.
  const GlEnableMirror& e = gc->fe.mirror.enables;
  const UrpState& u = gc->urp;
  if (const EnableRow* r = rowOf(cap))
    return (r->word ? (u.flags.*r->word & r->bit) != 0 : e.*r->byte != 0) ? GL_TRUE : GL_FALSE;
  if (cap >= GL_LIGHT0 && cap <= GL_LIGHT7)
    return static_cast<GLboolean>(u.lightEnable[cap - GL_LIGHT0]) ? GL_TRUE : GL_FALSE;
  if (cap >= GL_CLIP_PLANE0 && cap <= GL_CLIP_PLANE5)
    return u.clipPlaneEnable[cap - GL_CLIP_PLANE0] ? GL_TRUE : GL_FALSE;
  if (cap >= GL_MAP1_COLOR_4 && cap <= GL_MAP1_VERTEX_4) return e.map1[cap - GL_MAP1_COLOR_4] ? GL_TRUE : GL_FALSE;
  if (cap >= GL_MAP2_COLOR_4 && cap <= GL_MAP2_VERTEX_4) return e.map2[cap - GL_MAP2_COLOR_4] ? GL_TRUE : GL_FALSE;
  if (cap >= GL_TEXTURE_GEN_S && cap <= GL_TEXTURE_GEN_Q) {
    const uint32_t texGenBits[4] = {URP_TEXGEN_S, URP_TEXGEN_T, URP_TEXGEN_R, URP_TEXGEN_Q};
    return (u.texGenFlags & texGenBits[cap - GL_TEXTURE_GEN_S]) ? GL_TRUE : GL_FALSE;
  }
  switch (cap) {
    case GL_POLYGON_OFFSET_POINT: return (gc->urp.flags.pf2 & URP_PF2_OFFSET_POINT) != 0;
    case GL_POLYGON_OFFSET_LINE: return (gc->urp.flags.pf2 & URP_PF2_OFFSET_LINE) != 0;
    case GL_POLYGON_OFFSET_FILL: return (gc->urp.flags.pf2 & URP_PF2_OFFSET_FILL) != 0;
    case GL_VERTEX_ARRAY: return (gc->urp.arrays.enables & URP_ENABLE_VERTEX_ARRAY) != 0;
    case GL_NORMAL_ARRAY: return (gc->urp.arrays.enables & URP_ENABLE_NORMAL_ARRAY) != 0;
    case GL_COLOR_ARRAY: return (gc->urp.arrays.enables & URP_ENABLE_COLOR_ARRAY) != 0;
    case GL_INDEX_ARRAY: return (gc->urp.arrays.enables & URP_ENABLE_INDEX_ARRAY) != 0;
    case GL_TEXTURE_COORD_ARRAY: return (gc->urp.arrays.enables & URP_ENABLE_TEXCOORD_ARRAY) != 0;
    case GL_EDGE_FLAG_ARRAY: return (gc->urp.arrays.enables & URP_ENABLE_EDGE_ARRAY) != 0;
    default: __glSetError(gc, GL_INVALID_ENUM); return GL_FALSE;
  }
}
