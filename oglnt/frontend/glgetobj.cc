// The object queries: clip planes, lights, materials, pixel maps, the polygon
// stipple and the pointers. Each checks its names first and writes nothing
// on an error.
#include <cmath>
#include <cstring>

#include "oglnt/frontend/glget.h"
#include "oglnt/glcontext.h"
#include "oglnt/glmath.h"

namespace {
// Colours go out through the colour mapping, everything else rounded to the
// nearest integer.
void answer(GlContext* gc, const float* values, int count, bool colour, GLint* out) {
  // Zeroing the whole union keeps the entries past count defined, because a one-value parameter
  // fills just the first float before the conversion sees v.
  GlQueryValues v{};
  std::memcpy(v.f, values, count * sizeof(float));
  // A colour of 1.0 must not come out as the integer 1, so it takes the integer colour conversion
  // and skips the rounding loop below.
  if (colour) return __glConvertResult(gc, GLQ_COLOR, v, GLQ_RESULT_INT, out, count);
  for (int k = 0; k < count; ++k) out[k] = __glSatRound(values[k]);
}

// The values of one light parameter and whether they are a colour.
int lightValues(GlContext* gc, GLenum light, GLenum name, float* out, bool* colour) {
  // The range test comes before the subtraction that indexes the mirror. The light names are
  // consecutive, so GL_LIGHT3 gives index 3 and anything outside 0..7 never reaches the array. The
  // result 0 tells the caller to record GL_INVALID_ENUM, and *colour is then not set.
  if (light < GL_LIGHT0 || light > GL_LIGHT7) return 0;
  // The pipeline owns the light values and the mirror is only a copy, so it is brought up to date
  // before the read. Without this a query could answer with values from before the last glLight.
  __glRefreshLightingMirror(gc);
  const GlLightMirror& l = gc->fe.mirror.lighting.light[light - GL_LIGHT0];
  *colour = name == GL_AMBIENT || name == GL_DIFFUSE || name == GL_SPECULAR;
  const float* from;
  int n = 1;
  switch (name) {
    case GL_AMBIENT: from = l.ambient, n = 4; break;
    case GL_DIFFUSE: from = l.diffuse, n = 4; break;
    case GL_SPECULAR: from = l.specular, n = 4; break;
    // The refresh fills position and spotDirection from the pipeline's eye-space fields, so these
    // two answers are in eye coordinates and may differ from what the program passed in.
    case GL_POSITION: from = l.position, n = 4; break;
    case GL_SPOT_DIRECTION: from = l.spotDirection, n = 3; break;
    case GL_SPOT_EXPONENT: from = &l.spotExponent; break;
    case GL_SPOT_CUTOFF: from = &l.spotCutoff; break;
    case GL_CONSTANT_ATTENUATION: from = &l.constantAttenuation; break;
    case GL_LINEAR_ATTENUATION: from = &l.linearAttenuation; break;
    case GL_QUADRATIC_ATTENUATION: from = &l.quadraticAttenuation; break;
    // An unknown name leaves before the copy, so `from` is never read unset.
    default: return 0;
  }
  std::memcpy(out, from, n * sizeof(float));
  return n;
}

// Works like lightValues: returns how many floats it wrote to out, at most 4, or 0 for a bad face
// or name. GL_FRONT_AND_BACK is refused because a query can answer for one face only.
int materialValues(GlContext* gc, GLenum face, GLenum name, float* out, bool* colour) {
  if (face != GL_FRONT && face != GL_BACK) return 0;
  __glRefreshLightingMirror(gc);
  // The comparison serves as the index: GL_FRONT gives 0 and GL_BACK gives 1, the order in which
  // __glRefreshLightingMirror fills the two blocks.
  const GlMaterialMirror& m = gc->fe.mirror.lighting.material[face == GL_BACK];
  *colour = name != GL_SHININESS && name != GL_COLOR_INDEXES;
  const float* from;
  int n = 4;
  switch (name) {
    case GL_AMBIENT: from = m.ambient; break;
    case GL_DIFFUSE: from = m.diffuse; break;
    case GL_SPECULAR: from = m.specular; break;
    case GL_EMISSION: from = m.emission; break;
    case GL_SHININESS: from = &m.shininess, n = 1; break;
    case GL_COLOR_INDEXES: from = m.indexes, n = 3; break;
    // GL_AMBIENT_AND_DIFFUSE also ends here; it can be set but names two values, so it cannot be
    // queried.
    default: return 0;
  }
  std::memcpy(out, from, n * sizeof(float));
  return n;
}

// Returns null for a name outside the ten consecutive map names, which getPixelMap turns into
// GL_INVALID_ENUM. The offset from the first name is the index, so GL_PIXEL_MAP_R_TO_R is entry 6.
const PixMap* pixelMap(GlContext* gc, GLenum map) {
  if (map < GL_PIXEL_MAP_I_TO_I || map > GL_PIXEL_MAP_A_TO_A) return nullptr;
  return &gc->fe.mirror.pixel.maps.map[map - GL_PIXEL_MAP_I_TO_I];
}
// The two index maps hold integers, the colour maps floats in 0..1.
bool indexMap(GLenum map) { return map == GL_PIXEL_MAP_I_TO_I || map == GL_PIXEL_MAP_S_TO_S; }
// Shared body of the three pixel map queries. The callers differ only in the output type and in
// two converters, one for index entries and one for colour entries.
template <class Out, class FromIndex, class FromColour>
void getPixelMap(GlContext* gc, GLenum map, Out* out, FromIndex fromIndex, FromColour fromColour) {
  if (__glRejectInBegin(gc)) return;
  const PixMap* m = pixelMap(gc, map);
  if (!m) return __glSetError(gc, GL_INVALID_ENUM);
  // Writes m->size entries without knowing how large out is, so the caller's array must hold the
  // whole map.
  for (int32_t k = 0; k < m->size; ++k)
    out[k] = indexMap(map) ? fromIndex(static_cast<const int32_t*>(m->base)[k])
                           : fromColour(static_cast<const float*>(m->base)[k]);
}
// c in 0..1 times the unsigned range, rounded to nearest.
template <class T>
T scaledColour(float c, double range) {
  // The product is formed in double because a float cannot hold 4294967295 exactly. In the default
  // rounding mode halves go to the even neighbour: 0.5 with range 65535 is 32767.5 and becomes
  // 32768.
  const double v = std::nearbyint(static_cast<double>(c) * range);
  // The clamp comes before the cast, since converting a floating value outside the target's range
  // is undefined in C++. An entry of 1.5 therefore gives the full range and -0.2 gives 0.
  return static_cast<T>(v <= 0 ? 0 : v >= range ? range : v);
}
}  // namespace

void __glim_GetClipPlaneTS(GlContext* gc, GLenum plane, GLdouble* out) {
  if (__glRejectInBegin(gc)) return;
  if (plane < GL_CLIP_PLANE0 || plane > GL_CLIP_PLANE5) return __glSetError(gc, GL_INVALID_ENUM);
  // The plane is read straight from the pipeline's state, so no mirror refresh is needed here.
  const UrpClipPlane& p = gc->urp.general.planes[plane - GL_CLIP_PLANE0];
  out[0] = p.a, out[1] = p.b, out[2] = p.c, out[3] = p.d;
}

void __glim_GetLightfvTS(GlContext* gc, GLenum light, GLenum name, GLfloat* out) {
  if (__glRejectInBegin(gc)) return;
  // Four floats hold the longest parameter, a colour or a position.
  float v[4];
  bool colour;
  const int n = lightValues(gc, light, name, v, &colour);
  // A count of 0 stands for a bad light as well as a bad name; out has not been touched at this
  // point.
  if (!n) return __glSetError(gc, GL_INVALID_ENUM);
  std::memcpy(out, v, n * sizeof(float));
}
void __glim_GetLightivTS(GlContext* gc, GLenum light, GLenum name, GLint* out) {
  if (__glRejectInBegin(gc)) return;
  float v[4];
  // Left unset on purpose: lightValues writes it before any nonzero return, and it is read only
  // after n has been tested.
  bool colour;
  const int n = lightValues(gc, light, name, v, &colour);
  if (!n) return __glSetError(gc, GL_INVALID_ENUM);
  answer(gc, v, n, colour, out);
}

void __glim_GetMaterialfvTS(GlContext* gc, GLenum face, GLenum name, GLfloat* out) {
  if (__glRejectInBegin(gc)) return;
  float v[4];
  bool colour;
  const int n = materialValues(gc, face, name, v, &colour);
  if (!n) return __glSetError(gc, GL_INVALID_ENUM);
  // Only n floats are copied, so a program asking for GL_SHININESS may pass the address of a
  // single float.
  std::memcpy(out, v, n * sizeof(float));
}
void __glim_GetMaterialivTS(GlContext* gc, GLenum face, GLenum name, GLint* out) {
  if (__glRejectInBegin(gc)) return;
  float v[4];
  bool colour;
  const int n = materialValues(gc, face, name, v, &colour);
  if (!n) return __glSetError(gc, GL_INVALID_ENUM);
  // Shininess and the colour indexes arrive with colour false and are rounded, so a shininess of
  // 12.6 answers 13.
  answer(gc, v, n, colour, out);
}

void __glim_GetPixelMapfvTS(GlContext* gc, GLenum map, GLfloat* out) {
  getPixelMap(gc, map, out, [](int32_t i) { return static_cast<float>(i); }, [](float c) { return c; });
}
void __glim_GetPixelMapuivTS(GlContext* gc, GLenum map, GLuint* out) {
  // Index entries are cast, not scaled; only the colour maps are stretched over the unsigned
  // range.
  getPixelMap(gc, map, out, [](int32_t i) { return static_cast<GLuint>(i); },
              [](float c) { return scaledColour<GLuint>(c, 4294967295.0); });
}
void __glim_GetPixelMapusvTS(GlContext* gc, GLenum map, GLushort* out) {
  // The cast keeps the low 16 bits of an index, so an entry of 65537 comes out as 1.
  getPixelMap(gc, map, out, [](int32_t i) { return static_cast<GLushort>(i); },
              [](float c) { return scaledColour<GLushort>(c, 65535.0); });
}

// The pattern goes out as a 32 x 32 bitmap under the pack modes.
void __glim_GetPolygonStippleTS(GlContext* gc, GLubyte* mask) {
  if (__glRejectInBegin(gc)) return;
  __glEmptyImage(gc, 32, 32, GL_COLOR_INDEX, GL_BITMAP, gc->fe.mirror.polygonStipple, mask);
}

void __glimql_GetPointervTS(GlContext* gc, GLenum name, GLvoid** out) {
  if (__glRejectInBegin(gc)) return;
  const UrpClientArrays& a = gc->urp.arrays.live;
  switch (name) {
    case GL_FEEDBACK_BUFFER_POINTER: *out = gc->fe.feedback.base; return;
    case GL_SELECTION_BUFFER_POINTER: *out = gc->fe.select.base; return;
    // The arrays keep pointers to const data while the GL signature returns a plain void pointer,
    // hence the casts; nothing is written through them here.
    case GL_VERTEX_ARRAY_POINTER: *out = const_cast<uint8_t*>(a.vertex.pointer); return;
    case GL_NORMAL_ARRAY_POINTER: *out = const_cast<uint8_t*>(a.normal.pointer); return;
    case GL_COLOR_ARRAY_POINTER: *out = const_cast<uint8_t*>(a.color.pointer); return;
    case GL_INDEX_ARRAY_POINTER: *out = const_cast<uint8_t*>(a.index.pointer); return;
    case GL_TEXTURE_COORD_ARRAY_POINTER: *out = const_cast<uint8_t*>(a.tex.pointer); return;
    case GL_EDGE_FLAG_ARRAY_POINTER: *out = const_cast<uint8_t*>(a.edge.pointer); return;
    default: __glSetError(gc, GL_INVALID_ENUM);
  }
}
