// wglCopyContext: the groups an attribute mask names, copied from one context
// to another. The source's mirror is brought up to date and its pipeline's
// records saved as a push would; the destination then takes the groups as a
// pop brings them back, so that it draws with the state it reports.
#include <cstring>
#include "oglnt/core/drv.h"
#include "oglnt/frontend/glattrib.h"
#include "oglnt/glcontext.h"

namespace {
template <class T>
void copy(T& to, const T& from) {
  std::memcpy(&to, &from, sizeof to);
}

void copyGroups(GlStateMirror& d, const GlStateMirror& s, GLbitfield mask) {
  GlEnableMirror& de = d.enables;
  const GlEnableMirror& se = s.enables;
  if (mask & GL_CURRENT_BIT) copy(d.current, s.current);
  if (mask & GL_POINT_BIT) copy(d.pointSize, s.pointSize), copy(de.pointSmooth, se.pointSmooth);
  if (mask & GL_LINE_BIT) {
    copy(d.line, s.line);
    copy(de.lineSmooth, se.lineSmooth), copy(de.lineStipple, se.lineStipple);
  }
  if (mask & GL_POLYGON_BIT) {
    copy(d.polygon, s.polygon);
    copy(de.polygonSmooth, se.polygonSmooth), copy(de.polygonStipple, se.polygonStipple);
    copy(de.cullFace, se.cullFace);
  }
  if (mask & GL_POLYGON_STIPPLE_BIT) copy(d.polygonStipple, s.polygonStipple);
  // The pixel maps are copied apart (their entries need the destination's storage); the pack and
  // unpack modes are client state, which no server attribute group holds.
  if (mask & GL_PIXEL_MODE_BIT) {
    copy(d.pixel.transfer, s.pixel.transfer);
    copy(d.pixel.readBuffer, s.pixel.readBuffer), copy(d.pixel.readBufferMode, s.pixel.readBufferMode);
  }
  if (mask & GL_LIGHTING_BIT) {
    copy(d.lighting, s.lighting);
    copy(de.lighting, se.lighting), copy(de.colorMaterial, se.colorMaterial), copy(de.light, se.light);
  }
  if (mask & GL_FOG_BIT) copy(d.fog, s.fog), copy(de.fog, se.fog);
  if (mask & GL_DEPTH_BUFFER_BIT) copy(d.depth, s.depth), copy(de.depthTest, se.depthTest);
  if (mask & GL_ACCUM_BUFFER_BIT) copy(d.accumClear, s.accumClear);
  if (mask & GL_STENCIL_BUFFER_BIT) copy(d.stencil, s.stencil), copy(de.stencilTest, se.stencilTest);
  if (mask & GL_VIEWPORT_BIT) copy(d.viewport, s.viewport);
  if (mask & GL_TRANSFORM_BIT) {
    copy(d.matrixMode, s.matrixMode);
    copy(de.normalize, se.normalize), copy(de.clipPlanes, se.clipPlanes);
  }
  if (mask & GL_ENABLE_BIT) copy(de, se);
  if (mask & GL_COLOR_BUFFER_BIT) {
    copy(d.colorBuffer, s.colorBuffer);
    copy(de.alphaTest, se.alphaTest), copy(de.blend, se.blend), copy(de.dither, se.dither);
    copy(de.colorLogicOp, se.colorLogicOp), copy(de.indexLogicOp, se.indexLogicOp);
  }
  if (mask & GL_HINT_BIT) copy(d.hints, s.hints);
  if (mask & GL_EVAL_BIT) {
    copy(d.evalGrid, s.evalGrid);
    copy(de.map1, se.map1), copy(de.map2, se.map2), copy(de.autoNormal, se.autoNormal);
  }
  if (mask & GL_TEXTURE_BIT) {
    copy(de.texture1D, se.texture1D), copy(de.texture2D, se.texture2D), copy(de.texGen, se.texGen);
    copy(d.texture.gen, s.texture.gen), copy(d.texture.env, s.texture.env);
    // The parameters of the bound textures; the name and priority stay the
    // destination's own, as they belong to the object it binds.
    for (int t : {TEX_TARGET_1D, TEX_TARGET_2D}) {
      TexTargetParams& to = d.texture.params[t];
      const TexTargetParams& from = s.texture.params[t];
      to.wrapS = from.wrapS, to.wrapT = from.wrapT, to.minFilter = from.minFilter, to.magFilter = from.magFilter;
      copy(to.borderColor, from.borderColor);
    }
  }
  if (mask & GL_SCISSOR_BIT) copy(d.scissor, s.scissor), copy(de.scissorTest, se.scissorTest);
  if (mask & GL_LIST_BIT) copy(d.list, s.list);
}

// A single-buffered destination given a back buffer draws and reads its front,
// and says so.
GLenum frontOf(GLenum buffer) {
  switch (buffer) {
    case GL_BACK: return GL_FRONT;
    case GL_BACK_LEFT: return GL_FRONT_LEFT;
    case GL_BACK_RIGHT: return GL_FRONT_RIGHT;
    default: return buffer;
  }
}
void resolveBuffers(const GlContext* destination, GlStateMirror& d) {
  if (destination->modes.doubleBuffered) return;
  GlColorBufferMirror& c = d.colorBuffer;
  c.drawBuffer = c.drawBuffer == GL_FRONT_AND_BACK ? GL_FRONT : frontOf(c.drawBuffer);
  c.drawBufferMode = frontOf(c.drawBufferMode);
  GlPixelMirror& p = d.pixel;
  p.readBuffer = frontOf(p.readBuffer);
  p.readBufferMode = frontOf(p.readBufferMode);
}

// Each of the ten pixel maps of the source, whole, into the destination. A
// map whose storage cannot be had stays as it was (the allocation records
// GL_OUT_OF_MEMORY in the destination).
void copyPixelMaps(GlContext* destination, const PixMapTable& from) {
  PixMapTable& to = destination->fe.mirror.pixel.maps;
  for (int k = 0; k < PIX_MAP_COUNT; ++k) {
    const PixMap& s = from.map[k];
    const size_t bytes = static_cast<size_t>(s.size) * 4;
    void* entries = GL_MALLOC(destination, bytes);
    if (!entries) continue;
    std::memcpy(entries, s.base, bytes);
    __glFree(destination, to.map[k].base);
    to.map[k] = PixMap{s.size, entries};
  }
}

// The pipeline's records of the source carry pointers into the source (each
// material's specular table, the raster vertex's active material block); the
// destination keeps its own.
struct OwnPointers {
  UrpVertex* vertex[2];
  float* table[2][2];
  UrpMaterial* material[2];
  explicit OwnPointers(UrpState& u) : vertex{u.currentVertex, &u.rasterPos.vertex} {
    for (int k = 0; k < 2; ++k)
      table[k][0] = vertex[k]->front.specularTable, table[k][1] = vertex[k]->back.specularTable,
      material[k] = vertex[k]->material;
  }
  void restore() const {
    for (int k = 0; k < 2; ++k)
      vertex[k]->front.specularTable = table[k][0], vertex[k]->back.specularTable = table[k][1],
      vertex[k]->material = material[k];
  }
};
}  // namespace

int __glCopyContext(GlContext* source, GlContext* destination, unsigned mask) {
  if (!source || !destination) return -1;
  if (source == destination) return 0;
  // A context without texture state (its creation ran out of memory) has none to give or take.
  if (!source->tex.boundMachine || !destination->tex.boundMachine) mask &= ~GL_TEXTURE_BIT;
  auto* state = static_cast<GlStateMirror*>(GL_MALLOC(destination, sizeof(GlStateMirror)));
  if (!state) return -1;
  GlRestoreList list{};
  __glSaveAttributeGroups(source, mask, &list);
  std::memcpy(state, &destination->fe.mirror, sizeof *state);
  copyGroups(*state, source->fe.mirror, mask);
  resolveBuffers(destination, *state);
  // The pixel-mode group lives in the mirror alone: the transfer, the read
  // buffer (picked again when the groups are applied) and the maps.
  GlPixelMirror& pixel = destination->fe.mirror.pixel;
  if (mask & GL_PIXEL_MODE_BIT) {
    pixel.transfer = state->pixel.transfer;
    pixel.readBuffer = state->pixel.readBuffer, pixel.readBufferMode = state->pixel.readBufferMode;
  }
  const OwnPointers own(destination->urp);
  __glApplyAttributeGroups(destination, *state, mask, list);
  own.restore();
  if (mask & GL_PIXEL_MODE_BIT) copyPixelMaps(destination, source->fe.mirror.pixel.maps);
  urpftsFree(source, list.buffer);
  __glFree(destination, state);
  return 0;
}
