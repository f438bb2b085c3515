// The pixel state entries: store modes, transfer and zoom, the ten pixel
// maps, and their defaults. Every error is recorded only while none is
// pending, and the failing command changes nothing.
#include <cmath>
#include <cstring>
#include "oglnt/frontend/glsetters.h"
#include "oglnt/glcontext.h"
#include "oglnt/glmath.h"
#include "oglnt/image/pixel.h"
#include "oglnt/urp/urpstate.h"

namespace {
// Turns pixel state calls into writes on the context's mirror, gc->fe.mirror.pixel. The public
// entries reduce their argument to the forms a setter may need (integer, float and boolean), and
// setStore, setTransfer or setMap picks the one that fits the name. Each setter finishes its
// checks before its first write, and the store, transfer and zoom paths end in pickAll. The maps
// are owned heap blocks, so __glInitPixelState gives each a one-entry default and
// __glFreePixelState releases them.
PixStoreModes* storeModes(GlContext* gc, GLenum pname, int* field) {
  GlPixelMirror& p = gc->fe.mirror.pixel;
  switch (pname) {
    case GL_PACK_SWAP_BYTES: *field = 0; return &p.pack;
    case GL_PACK_LSB_FIRST: *field = 1; return &p.pack;
    case GL_PACK_ROW_LENGTH: *field = 2; return &p.pack;
    case GL_PACK_SKIP_ROWS: *field = 3; return &p.pack;
    case GL_PACK_SKIP_PIXELS: *field = 4; return &p.pack;
    case GL_PACK_ALIGNMENT: *field = 5; return &p.pack;
    case GL_UNPACK_SWAP_BYTES: *field = 0; return &p.unpack;
    case GL_UNPACK_LSB_FIRST: *field = 1; return &p.unpack;
    case GL_UNPACK_ROW_LENGTH: *field = 2; return &p.unpack;
    case GL_UNPACK_SKIP_ROWS: *field = 3; return &p.unpack;
    case GL_UNPACK_SKIP_PIXELS: *field = 4; return &p.unpack;
    case GL_UNPACK_ALIGNMENT: *field = 5; return &p.unpack;
    default: return nullptr;
  }
}

using fe::pickAll;

// Sets one store mode; flag is the boolean a boolean mode takes.
void setStore(GlContext* gc, GLenum pname, int32_t value, bool flag) {
  if (__glRejectInBegin(gc)) return;
  int field = 0;
  PixStoreModes* m = storeModes(gc, pname, &field);
  if (!m) return __glSetError(gc, GL_INVALID_ENUM);
  switch (field) {
    case 0: m->swapBytes = flag; break;
    case 1: m->lsbFirst = flag; break;
    case 5:
      // Only these four pass; 3 or 0 is refused and the old alignment stays.
      if (value != 1 && value != 2 && value != 4 && value != 8) return __glSetError(gc, GL_INVALID_VALUE);
      m->alignment = value;
      break;
    default:
      // Fields 2 to 4 share this branch: zero is allowed and there is no upper limit.
      if (value < 0) return __glSetError(gc, GL_INVALID_VALUE);
      (field == 2 ? m->rowLength : field == 3 ? m->skipRows : m->skipPixels) = value;
      break;
  }
  pickAll(gc);
}

// Halves move away from zero: 2.5 gives 3 and -2.5 gives -3, while -0.4 becomes trunc(-0.9), which
// is 0. The sum is taken in double because in float the value just below 0.5 would round up to 1.
int32_t roundAway(float v) { return __glSatInt(v > 0 ? std::trunc(double(v) + 0.5) : std::trunc(double(v) - 0.5)); }

// The float field of a scale or bias, null for any other name.
float* transferFloat(PixTransferState& t, GLenum pname) {
  switch (pname) {
    case GL_RED_SCALE: return &t.redScale;
    case GL_GREEN_SCALE: return &t.greenScale;
    case GL_BLUE_SCALE: return &t.blueScale;
    case GL_ALPHA_SCALE: return &t.alphaScale;
    case GL_DEPTH_SCALE: return &t.depthScale;
    case GL_RED_BIAS: return &t.redBias;
    case GL_GREEN_BIAS: return &t.greenBias;
    case GL_BLUE_BIAS: return &t.blueBias;
    case GL_ALPHA_BIAS: return &t.alphaBias;
    case GL_DEPTH_BIAS: return &t.depthBias;
    default: return nullptr;
  }
}

// One transfer parameter, given both as the float and as the integer the
// entry point derived from its argument.
void setTransfer(GlContext* gc, GLenum pname, float asFloat, int32_t asInt, bool flag) {
  if (__glRejectInBegin(gc)) return;
  PixTransferState& t = gc->fe.mirror.pixel.transfer;
  // The float names are tried first; a null result leads on to the booleans and integers, and a
  // name matching none of them is the enum error.
  if (float* f = transferFloat(t, pname)) *f = asFloat;
  else if (pname == GL_MAP_COLOR) t.mapColor = flag;
  else if (pname == GL_MAP_STENCIL) t.mapStencil = flag;
  else if (pname == GL_INDEX_SHIFT) t.indexShift = asInt;
  else if (pname == GL_INDEX_OFFSET) t.indexOffset = asInt;
  else return __glSetError(gc, GL_INVALID_ENUM);
  pickAll(gc);
}

bool isIntegerMap(int m) { return m == 0 || m == 1; }  // I_TO_I, S_TO_S
// The index is the offset from GL_PIXEL_MAP_I_TO_I, so 0 to 5 are the maps looked up by an index;
// 6 to 9 are looked up by a colour component and take any size from 1 up.
bool isPowerOfTwoMap(int m) { return m <= 5; }          // the I_TO_* maps and S_TO_S

// Replaces one map. The new entries are allocated before the old ones are
// released, so that a failed allocation leaves the old map in place.
template <class T, class IntConv, class FloatConv>
void setMap(GlContext* gc, GLenum map, GLsizei size, const T* values, IntConv toInt, FloatConv toFloat) {
  if (__glRejectInBegin(gc)) return;
  // This test comes before the map name is checked, so an oversized call with a bad name reports
  // GL_INVALID_VALUE, while a size below 1 with a bad name reports GL_INVALID_ENUM.
  if (size > PIX_MAP_MAX) return __glSetError(gc, GL_INVALID_VALUE);
  const int m = static_cast<int>(map) - GL_PIXEL_MAP_I_TO_I;
  if (m < 0 || m >= PIX_MAP_COUNT) return __glSetError(gc, GL_INVALID_ENUM);
  // Size 8 passes since 8 & 7 is 0; size 6 fails since 6 & 5 is 4. Zero would pass the bit test,
  // so it is caught first.
  if (size < 1 || (isPowerOfTwoMap(m) && (size & (size - 1)) != 0)) return __glSetError(gc, GL_INVALID_VALUE);
  void* block = GL_MALLOC(gc, static_cast<size_t>(size) * 4);
  if (!block) return;
  for (GLsizei i = 0; i < size; ++i) {
    // The map, not the caller's type, decides how entries are stored. Both kinds are four bytes
    // wide, so a reader must make the same isIntegerMap choice to interpret base.
    if (isIntegerMap(m)) static_cast<int32_t*>(block)[i] = toInt(values[i]);
    else static_cast<float*>(block)[i] = toFloat(values[i]);
  }
  PixMap& e = gc->fe.mirror.pixel.maps.map[m];
  __glFree(gc, e.base);
  e.base = block;
  e.size = size;
}

}  // namespace

void __glimql_PixelStoreiTS(GlContext* gc, GLenum pname, GLint value) { setStore(gc, pname, value, value != 0); }
// The flag comes from the unrounded value: 0.4 rounds to integer 0 but still turns a boolean mode
// on.
void __glimql_PixelStorefTS(GlContext* gc, GLenum pname, GLfloat value) {
  setStore(gc, pname, roundAway(value), value != 0.0f);
}
// Both calls get the same arguments, and the second is made even when the first recorded an error.
void zanfPixelStoreiTS(GlContext* gc, GLenum pname, GLint value) {
  __glimql_PixelStoreiTS(gc, pname, value);
  __QL_PixelStoreiTS(gc, pname, value);
}
void zanfPixelStorefTS(GlContext* gc, GLenum pname, GLfloat value) {
  __glimql_PixelStorefTS(gc, pname, value);
  __QL_PixelStorefTS(gc, pname, value);
}

// A scale or bias above 2^24 may lose low bits in the float, while index shift and offset take the
// integer exactly.
void __glimql_PixelTransferiTS(GlContext* gc, GLenum pname, GLint value) {
  setTransfer(gc, pname, static_cast<float>(value), value, value != 0);
}
void __glimql_PixelTransferfTS(GlContext* gc, GLenum pname, GLfloat value) {
  setTransfer(gc, pname, value, roundAway(value), value != 0.0f);
}

// Any factor is stored as given, zero and negative ones included.
void __glimql_PixelZoomTS(GlContext* gc, GLfloat x, GLfloat y) {
  if (__glRejectInBegin(gc)) return;
  gc->fe.mirror.pixel.transfer.zoomX = x;
  gc->fe.mirror.pixel.transfer.zoomY = y;
  pickAll(gc);
}

// Float maps keep the values unclamped; only the two integer maps round, so 2.5 is stored as 3.
void __glimql_PixelMapfvTS(GlContext* gc, GLenum map, GLsizei size, const GLfloat* values) {
  setMap(gc, map, size, values, [](float v) { return __glSatInt(std::trunc(double(v) + 0.5)); },
         [](float v) { return v; });
}
void __glimql_PixelMapuivTS(GlContext* gc, GLenum map, GLsizei size, const GLuint* values) {
  setMap(gc, map, size, values, [](GLuint v) { return static_cast<int32_t>(v); },
         [](GLuint v) { return __glIntToFloatDouble(v); });
}
void __glimql_PixelMapusvTS(GlContext* gc, GLenum map, GLsizei size, const GLushort* values) {
  setMap(gc, map, size, values, [](GLushort v) { return static_cast<int32_t>(v); },
         [](GLushort v) { return __glIntToFloatDouble(v); });
}

// Resets one map to a single zero entry, a size that also meets the power-of-two rule.
void __glInitDefaultPixelMap(GlContext* gc, GLenum map) {
  const int m = static_cast<int>(map) - GL_PIXEL_MAP_I_TO_I;
  if (m < 0 || m >= PIX_MAP_COUNT) return __glSetError(gc, GL_INVALID_ENUM);
  void* block = GL_MALLOC(gc, 4);
  if (!block) return;  // the old entries stay
  std::memset(block, 0, 4);  // integer 0 and float 0.0 alike
  PixMap& e = gc->fe.mirror.pixel.maps.map[m];
  // Whatever base holds is freed, so it must not be uninitialised on the first call.
  __glFree(gc, e.base);
  e.base = block;
  e.size = 1;
}

// Only these defaults are written. Biases, index shift and offset, the boolean modes, row lengths
// and skips keep what the context already held.
void __glInitPixelState(GlContext* gc) {
  GlPixelMirror& p = gc->fe.mirror.pixel;
  PixTransferState& t = p.transfer;
  t.redScale = t.greenScale = t.blueScale = t.alphaScale = t.depthScale = 1.0f;
  t.zoomX = t.zoomY = 1.0f;
  p.pack.alignment = p.unpack.alignment = 4;
  for (int m = 0; m < PIX_MAP_COUNT; ++m) __glInitDefaultPixelMap(gc, GL_PIXEL_MAP_I_TO_I + m);
  // The raster position's default, (0, 0, 0, 1) through the identity
  // matrices: the centre of the viewport, white.
  UrpRasterPos& r = gc->urp.rasterPos;
  const GlViewportMirror& v = gc->fe.mirror.viewport;
  // The viewport must be set before this runs: x 0 and width 640 give 320.063.
  r.vertex.xformed[0] = v.x + v.width * 0.5f + 0.063f;
  r.vertex.xformed[1] = v.y + v.height * 0.5f + 0.001f;
  r.vertex.xformed[2] = 0.5f;
  r.vertex.clipW = 1.0f;
  r.invalid = 0;
  // Raster colours are not on 0..1; __glPixRasterColorTextured multiplies them by __glColorToByte
  // and clamps to 0..255.
  r.color[0] = r.color[1] = r.color[2] = r.color[3] = 256.0f;
}

void __glFreePixelState(GlContext* gc) {
  for (PixMap& e : gc->fe.mirror.pixel.maps.map) {
    __glFree(gc, e.base);
    // Clearing the entry keeps a later init or a second call from freeing the block again.
    e = PixMap{};
  }
  __glFree(gc, gc->pix.scratch);
  gc->pix.scratch = nullptr;
  gc->pix.scratchBytes = 0;
}
