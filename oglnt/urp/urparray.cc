// Client vertex arrays: the setters and enables, which keep the engine flag
// word up to date so that glDrawArrays picks its engine with one mask test
// (the generic engine, urparraygeneric.cc, converts every type and reads index
// lists, the edge-flag and colour-index arrays; the optimised one,
// urparrayopt.cc and urparraylit.cc, walks all-float layouts by pointer
// increments, one loop per combination of arrays), the drawing entries, and
// the snapshots display lists keep.
#include "oglnt/urp/urparray.h"

#include "oglnt/urp/urparrayloop.h"

using namespace urparr;

namespace {
UrpArrayState& arraysOf(GlContext* gc) { return gc->urp.arrays; }
void fail(GlContext* gc, GLenum code) { __glSetUrpError(gc, code); }

// Feeds the packed step: a setter given stride 0 advances by size * typeBytes(type), so three
// GL_SHORT components give 6 bytes. The setters check the type first, so the default stands for
// the four-byte types they admit: GL_INT, GL_UNSIGNED_INT and GL_FLOAT.
int32_t typeBytes(GLenum type) {
  switch (type) {
    case GL_BYTE: case GL_UNSIGNED_BYTE: return 1;
    case GL_SHORT: case GL_UNSIGNED_SHORT: return 2;
    case GL_DOUBLE: return 8;
    default: return 4;
  }
}
void setFlag(uint32_t& word, uint32_t bit, bool on) { word = on ? word | bit : word & ~bit; }
// The attribute lanes the colour array supplies: the colour, the material and
// both faces' shininess bits.
constexpr uint32_t kColorArrayLanes = URP_ATTR_COLOR | URP_ATTR_SHININESS_FRONT | URP_ATTR_SHININESS_BACK | URP_ATTR_MATERIAL;

// One component of an element by the conversion of its attribute.
float colorAt(const uint8_t* p, GLenum type, int k) {
  switch (type) {
    case GL_BYTE: return colorOf(load<GLbyte>(p, k));
    case GL_UNSIGNED_BYTE: return colorOf(load<GLubyte>(p, k));
    case GL_SHORT: return colorOf(load<GLshort>(p, k));
    case GL_UNSIGNED_SHORT: return colorOf(load<GLushort>(p, k));
    case GL_INT: return colorOf(load<GLint>(p, k));
    case GL_UNSIGNED_INT: return colorOf(load<GLuint>(p, k));
    case GL_DOUBLE: return colorOf(load<GLdouble>(p, k));
    default: return colorOf(load<GLfloat>(p, k));
  }
}
// The unsigned types have no case because __QL_NormalPointerTS turns them away with
// GL_INVALID_ENUM.
float normalAt(const uint8_t* p, GLenum type, int k) {
  switch (type) {
    case GL_BYTE: return normalOf(load<GLbyte>(p, k));
    case GL_SHORT: return normalOf(load<GLshort>(p, k));
    case GL_INT: return normalOf(load<GLint>(p, k));
    case GL_DOUBLE: return normalOf(load<GLdouble>(p, k));
    default: return normalOf(load<GLfloat>(p, k));
  }
}
// Serves texture coordinates, vertices and colour indices. GL_UNSIGNED_BYTE can come from the
// index array alone, since the other two setters refuse it.
float valueAt(const uint8_t* p, GLenum type, int k) {
  switch (type) {
    case GL_UNSIGNED_BYTE: return valueOf(load<GLubyte>(p, k));
    case GL_SHORT: return valueOf(load<GLshort>(p, k));
    case GL_INT: return valueOf(load<GLint>(p, k));
    case GL_DOUBLE: return valueOf(load<GLdouble>(p, k));
    default: return valueOf(load<GLfloat>(p, k));
  }
}

// One comparison is enough: the primitive modes run from GL_POINTS, 0, to GL_POLYGON, 9, and
// GLenum is unsigned.
bool validMode(GLenum mode) { return mode <= GL_POLYGON; }

// What the engines give every element of the enabled arrays: the attributes
// of the arrays' lanes, but of the material (whose bits a colour array's lanes
// carry) only what the colour hook the engines run gives; shininess never.
uint32_t suppliedByArrays(const UrpState& u, uint32_t& material) {
  const bool hooked = (u.arrays.enables & URP_ENABLE_COLOR_ARRAY) && !(u.flags.pf & URP_PF_INDEX_MODE);
  material = hooked && u.lit.hookFaces > 0 ? urpColorMaterialBits(u.lit.hookFaces, u.lit.hookProps) : 0;
  return u.arrays.lanes & ~(URP_ATTR_SHININESS_FRONT | URP_ATTR_SHININESS_BACK | URP_ATTR_MATERIAL);
}

// Begin, the inheritance the engines leave out, the engine, End. What is
// pending in the mode's lanes and not given to every element (a material or a
// shininess given between draws among them) goes to every record first.
template <class Engine>
void drawArrays(GlContext* gc, GLenum mode, Engine engine) {
  UrpState& u = gc->urp;
  const GlDispatchTable* t = gc->dispatch.GlCurrentImmedTable;
  t->Begin(gc, mode);
  // openMode is read after Begin has run. A value of 10 or more uses entry 0, which keeps the
  // table index within the ten primitive modes.
  const uint32_t m = kModeLanes[u.openMode < 10 ? u.openMode : 0];
  if (u.masks.pending & m) {
    uint32_t material;
    const uint32_t supplied = suppliedByArrays(u, material);
    // Material is masked out of the first test because one lane bit can't tell which properties
    // the arrays give; the second test decides it property by property. For example, a pending
    // normal with no normal array enabled forces the copy, and with the array enabled it doesn't.
    if ((u.masks.pending & m & ~supplied & ~URP_ATTR_MATERIAL) || (u.masks.materialPending & m & ~material))
      urpftsCopyAttributesToAll(gc);
    // Just the lanes this mode uses are cleared; anything pending outside m stays pending for a
    // later primitive that does use it.
    u.masks.pending &= ~m;
    u.masks.materialPending &= ~m;
  }
  // The callable runs between Begin and End and after the pending attributes are settled, so the
  // flag word it tests is the one in force at that point.
  engine();
  t->End(gc);
}

// The interleaved formats: stride, then size, type and offset of texture
// coordinates, colour, normal and vertex (size 0: absent).
struct InterleavedRow {
  int32_t stride;
  int8_t texSize, texOffset;
  int8_t colorSize;
  GLenum colorType;
  int8_t colorOffset;
  int8_t normalOffset;  // -1: none
  int8_t vertexSize, vertexOffset;
};
// Indexed by format - GL_V2F, so the rows must stay in the order of the GL constants. The last row
// adds up as 16 bytes of texture coordinates, 16 of colour, 12 of normal and 16 of vertex: offsets
// 0, 16, 32 and 44, stride 60.
constexpr InterleavedRow kInterleaved[] = {
    {8, 0, 0, 0, 0, 0, -1, 2, 0},                     // GL_V2F
    {12, 0, 0, 0, 0, 0, -1, 3, 0},                    // GL_V3F
    {12, 0, 0, 4, GL_UNSIGNED_BYTE, 0, -1, 2, 4},     // GL_C4UB_V2F
    {16, 0, 0, 4, GL_UNSIGNED_BYTE, 0, -1, 3, 4},     // GL_C4UB_V3F
    {24, 0, 0, 3, GL_FLOAT, 0, -1, 3, 12},            // GL_C3F_V3F
    {24, 0, 0, 0, 0, 0, 0, 3, 12},                    // GL_N3F_V3F
    {40, 0, 0, 4, GL_FLOAT, 0, 16, 3, 28},            // GL_C4F_N3F_V3F
    {20, 2, 0, 0, 0, 0, -1, 3, 8},                    // GL_T2F_V3F
    {32, 4, 0, 0, 0, 0, -1, 4, 16},                   // GL_T4F_V4F
    {24, 2, 0, 4, GL_UNSIGNED_BYTE, 8, -1, 3, 12},    // GL_T2F_C4UB_V3F
    {32, 2, 0, 3, GL_FLOAT, 8, -1, 3, 20},            // GL_T2F_C3F_V3F
    {32, 2, 0, 0, 0, 0, 8, 3, 20},                    // GL_T2F_N3F_V3F
    {48, 2, 0, 4, GL_FLOAT, 8, 24, 3, 36},            // GL_T2F_C4F_N3F_V3F
    {60, 4, 0, 4, GL_FLOAT, 16, 32, 4, 44},           // GL_T4F_C4F_N3F_V4F
};
// Catches a missing or extra row at compile time, but not two rows that have changed places.
static_assert(std::size(kInterleaved) == GL_T4F_C4F_N3F_V4F - GL_V2F + 1);
}  // namespace

// OpenGL's defaults: four floats a vertex, colour and texture coordinate,
// packed; nothing enabled.
void __QL_InitVertexArraysTS(GlContext* gc) {
  UrpArrayState& s = arraysOf(gc);
  s.live = UrpClientArrays{};
  // Edge flags are one byte each, so packed flags are 1 byte apart; value initialisation alone
  // doesn't give that step.
  s.live.edge.step = 1;
  for (UrpArrayDesc* d : {&s.live.tex, &s.live.color, &s.live.vertex}) *d = UrpArrayDesc{nullptr, 16, GL_FLOAT, 4, 0};
  s.live.normal = UrpArrayDesc{nullptr, 12, GL_FLOAT, 3, 0};
  s.live.index = UrpArrayDesc{nullptr, 4, GL_FLOAT, 1, 0};
  s.enables = 0;
  s.lanes = 0;
  // With no array enabled the flag word isn't zero: the absence of a vertex array has its own bit,
  // which __QL_EnableClientStateTS takes away.
  s.engine = URP_ARR_NO_VERTEX;
}

// ---- Pointer setters ------------------------------------------------------------------
void __QL_EdgeFlagPointerTS(GlContext* gc, GLsizei stride, const GLvoid* pointer) {
  if (stride < 0) return fail(gc, GL_INVALID_VALUE);
  UrpArrayDesc& d = arraysOf(gc).live.edge;
  d.pointer = static_cast<const uint8_t*>(pointer);
  d.stride = stride;
  d.step = stride ? stride : 1;
}

// The arguments are checked before the descriptor is touched, so a call that fails leaves the
// earlier array in place. Example: size 2, GL_FLOAT and stride 0 give a step of 8 and clear both
// texture flags.
void __QL_TexCoordPointerTS(GlContext* gc, GLint size, GLenum type, GLsizei stride, const GLvoid* pointer) {
  if (stride < 0 || size < 1 || size > 4) return fail(gc, GL_INVALID_VALUE);
  if (type != GL_SHORT && type != GL_INT && type != GL_FLOAT && type != GL_DOUBLE) return fail(gc, GL_INVALID_ENUM);
  UrpArrayState& s = arraysOf(gc);
  s.live.tex = UrpArrayDesc{static_cast<const uint8_t*>(pointer), stride ? stride : size * typeBytes(type), type, size,
                            stride};
  setFlag(s.engine, URP_ARR_TEX_NOT_FLOAT, type != GL_FLOAT);
  setFlag(s.engine, URP_ARR_TEX_NOT_2, size != 2);
}

void __QL_ColorPointerTS(GlContext* gc, GLint size, GLenum type, GLsizei stride, const GLvoid* pointer) {
  if (stride < 0 || size < 3 || size > 4) return fail(gc, GL_INVALID_VALUE);
  // The colour array takes the whole run of types from GL_BYTE to GL_FLOAT, plus GL_DOUBLE; the
  // constants between GL_FLOAT and GL_DOUBLE (GL_2_BYTES and its neighbours) are refused.
  if (type < GL_BYTE || (type > GL_FLOAT && type != GL_DOUBLE)) return fail(gc, GL_INVALID_ENUM);
  UrpArrayState& s = arraysOf(gc);
  s.live.color = UrpArrayDesc{static_cast<const uint8_t*>(pointer), stride ? stride : size * typeBytes(type), type,
                              size, stride};
  setFlag(s.engine, URP_ARR_COLOR_NOT_FLOAT, type != GL_FLOAT);
  // URP_ARR_COLOR3 and URP_ARR_COLOR4 tell both that the array is enabled and how many components
  // it has. Setting one while the array is disabled would announce a colour array that isn't on,
  // so in that case the choice waits for __QL_EnableClientStateTS, which reads the size from the
  // descriptor.
  if (s.enables & URP_ENABLE_COLOR_ARRAY) {
    setFlag(s.engine, URP_ARR_COLOR3, size == 3);
    setFlag(s.engine, URP_ARR_COLOR4, size == 4);
  }
}

void __QL_IndexPointerTS(GlContext* gc, GLenum type, GLsizei stride, const GLvoid* pointer) {
  if (stride < 0) return fail(gc, GL_INVALID_VALUE);
  if (type != GL_UNSIGNED_BYTE && type != GL_SHORT && type != GL_INT && type != GL_FLOAT && type != GL_DOUBLE)
    return fail(gc, GL_INVALID_ENUM);
  // The type is recorded in the descriptor alone: unlike the other typed arrays, this one has no
  // flag for not being float.
  arraysOf(gc).live.index = UrpArrayDesc{static_cast<const uint8_t*>(pointer), stride ? stride : typeBytes(type), type,
                                         1, stride};
}

void __QL_NormalPointerTS(GlContext* gc, GLenum type, GLsizei stride, const GLvoid* pointer) {
  if (stride < 0) return fail(gc, GL_INVALID_VALUE);
  if (type != GL_BYTE && type != GL_SHORT && type != GL_INT && type != GL_FLOAT && type != GL_DOUBLE)
    return fail(gc, GL_INVALID_ENUM);
  UrpArrayState& s = arraysOf(gc);
  // A normal has three components whatever its type, so a packed GL_BYTE array steps by 3 and a
  // packed GL_DOUBLE array by 24.
  s.live.normal = UrpArrayDesc{static_cast<const uint8_t*>(pointer), stride ? stride : 3 * typeBytes(type), type, 3,
                               stride};
  setFlag(s.engine, URP_ARR_NORMAL_NOT_FLOAT, type != GL_FLOAT);
}

void __QL_VertexPointerTS(GlContext* gc, GLint size, GLenum type, GLsizei stride, const GLvoid* pointer) {
  if (stride < 0 || size < 2 || size > 4) return fail(gc, GL_INVALID_VALUE);
  if (type != GL_SHORT && type != GL_INT && type != GL_FLOAT && type != GL_DOUBLE) return fail(gc, GL_INVALID_ENUM);
  UrpArrayState& s = arraysOf(gc);
  s.live.vertex = UrpArrayDesc{static_cast<const uint8_t*>(pointer), stride ? stride : size * typeBytes(type), type,
                               size, stride};
  setFlag(s.engine, URP_ARR_VERTEX_NOT_FLOAT, type != GL_FLOAT);
  setFlag(s.engine, URP_ARR_VERTEX_NOT_3, size != 3);
}

// ---- Enables ----------------------------------------------------------------------------
void __QL_EnableClientStateTS(GlContext* gc, GLenum array) {
  UrpArrayState& s = arraysOf(gc);
  uint32_t& e = s.engine;
  switch (array) {
    case GL_VERTEX_ARRAY:
      s.enables |= URP_ENABLE_VERTEX_ARRAY;
      // URP_ARR_VERTEX and URP_ARR_NO_VERTEX are kept as opposites and change in one step. The
      // vertex array adds no lane: lanes describe the attributes that go with a vertex.
      e = (e | URP_ARR_VERTEX) & ~URP_ARR_NO_VERTEX;
      setFlag(e, URP_ARR_VERTEX_NOT_3, s.live.vertex.size != 3);
      setFlag(e, URP_ARR_VERTEX_NOT_FLOAT, s.live.vertex.type != GL_FLOAT);
      return;
    case GL_NORMAL_ARRAY:
      s.lanes |= URP_ATTR_NORMAL;
      s.enables |= URP_ENABLE_NORMAL_ARRAY;
      e |= URP_ARR_NORMAL;
      setFlag(e, URP_ARR_NORMAL_NOT_FLOAT, s.live.normal.type != GL_FLOAT);
      return;
    case GL_COLOR_ARRAY:
      s.lanes |= kColorArrayLanes;
      s.enables |= URP_ENABLE_COLOR_ARRAY;
      setFlag(e, URP_ARR_COLOR3, s.live.color.size == 3);
      // The setter admits sizes 3 and 4 and the default is 4, so "not 3" means 4 and exactly one
      // of the two flags ends up set.
      setFlag(e, URP_ARR_COLOR4, s.live.color.size != 3);
      setFlag(e, URP_ARR_COLOR_NOT_FLOAT, s.live.color.type != GL_FLOAT);
      return;
    case GL_INDEX_ARRAY:
      s.lanes |= URP_ATTR_INDEX;
      s.enables |= URP_ENABLE_INDEX_ARRAY;
      e |= URP_ARR_INDEX;
      return;
    case GL_TEXTURE_COORD_ARRAY:
      s.lanes |= URP_ATTR_TEXCOORD;
      s.enables |= URP_ENABLE_TEXCOORD_ARRAY;
      e |= URP_ARR_TEXCOORD;
      setFlag(e, URP_ARR_TEX_NOT_2, s.live.tex.size != 2);
      setFlag(e, URP_ARR_TEX_NOT_FLOAT, s.live.tex.type != GL_FLOAT);
      return;
    case GL_EDGE_FLAG_ARRAY:
      s.lanes |= URP_ATTR_EDGE;
      s.enables |= URP_ENABLE_EDGE_ARRAY;
      e |= URP_ARR_EDGE;
      return;
    default: return fail(gc, GL_INVALID_ENUM);
  }
}

// The descriptor is left as it is, so enabling the array again brings back the same pointer, type
// and step without another pointer call.
void __QL_DisableClientStateTS(GlContext* gc, GLenum array) {
  UrpArrayState& s = arraysOf(gc);
  uint32_t& e = s.engine;
  switch (array) {
    case GL_VERTEX_ARRAY:
      s.enables &= ~URP_ENABLE_VERTEX_ARRAY;
      e = (e & ~(URP_ARR_VERTEX | URP_ARR_VERTEX_NOT_FLOAT)) | URP_ARR_NO_VERTEX;
      return;
    case GL_NORMAL_ARRAY:
      s.lanes &= ~URP_ATTR_NORMAL;
      s.enables &= ~URP_ENABLE_NORMAL_ARRAY;
      e &= ~(URP_ARR_NORMAL | URP_ARR_NORMAL_NOT_FLOAT);
      return;
    case GL_COLOR_ARRAY:
      s.lanes &= ~kColorArrayLanes;
      s.enables &= ~URP_ENABLE_COLOR_ARRAY;
      // Both size flags go, whichever was set, since either one marks the colour array as enabled.
      e &= ~(URP_ARR_COLOR3 | URP_ARR_COLOR4 | URP_ARR_COLOR_NOT_FLOAT);
      return;
    case GL_INDEX_ARRAY:
      s.lanes &= ~URP_ATTR_INDEX;
      s.enables &= ~URP_ENABLE_INDEX_ARRAY;
      e &= ~URP_ARR_INDEX;
      return;
    case GL_TEXTURE_COORD_ARRAY:
      s.lanes &= ~URP_ATTR_TEXCOORD;
      s.enables &= ~URP_ENABLE_TEXCOORD_ARRAY;
      e &= ~(URP_ARR_TEXCOORD | URP_ARR_TEX_NOT_FLOAT);
      return;
    case GL_EDGE_FLAG_ARRAY:
      s.lanes &= ~URP_ATTR_EDGE;
      s.enables &= ~URP_ENABLE_EDGE_ARRAY;
      e &= ~URP_ARR_EDGE;
      return;
    default: return fail(gc, GL_INVALID_ENUM);
  }
}

// The checks come before the state is cleared, so a refused call changes nothing. After them,
// arrays the format doesn't name, including edge flags and colour indices, end up disabled.
void __QL_InterleavedArraysTS(GlContext* gc, GLenum format, GLsizei stride, const GLvoid* pointer) {
  if (__glRejectInBegin(gc, __glSetUrpError)) return;
  if (stride < 0) return fail(gc, GL_INVALID_VALUE);
  if (format < GL_V2F || format > GL_T4F_C4F_N3F_V4F) return fail(gc, GL_INVALID_ENUM);
  const InterleavedRow& r = kInterleaved[format - GL_V2F];
  UrpArrayState& s = arraysOf(gc);
  // This also drops URP_ARR_NO_VERTEX for a moment; the words are consistent again because every
  // format has a vertex array, which is enabled at the end.
  s.enables = s.engine = s.lanes = 0;
  // The setters must get the whole element's stride: with 0 each would take its array as packed.
  // GL_T2F_V3F with stride 0 becomes 20, with texture coordinates at byte 0 and vertices at byte
  // 8.
  if (!stride) stride = r.stride;
  const uint8_t* p = static_cast<const uint8_t*>(pointer);
  if (r.texSize) {
    // Enabling first sets the flags from the old descriptor; the pointer call that follows
    // corrects them for the new size and type.
    __QL_EnableClientStateTS(gc, GL_TEXTURE_COORD_ARRAY);
    __QL_TexCoordPointerTS(gc, r.texSize, GL_FLOAT, stride, p + r.texOffset);
  }
  if (r.colorSize) {
    __QL_EnableClientStateTS(gc, GL_COLOR_ARRAY);
    __QL_ColorPointerTS(gc, r.colorSize, r.colorType, stride, p + r.colorOffset);
  }
  if (r.normalOffset >= 0) {
    __QL_EnableClientStateTS(gc, GL_NORMAL_ARRAY);
    __QL_NormalPointerTS(gc, GL_FLOAT, stride, p + r.normalOffset);
  }
  __QL_EnableClientStateTS(gc, GL_VERTEX_ARRAY);
  __QL_VertexPointerTS(gc, r.vertexSize, GL_FLOAT, stride, p + r.vertexOffset);
}

namespace {
// Colour material with lighting off runs no hook per element: the current
// colour becomes the draw's last, which the material takes where it is read
// (urpftsTrackColorMaterial).
void lastColourToCurrent(GlContext* gc, int64_t e) {
  UrpState& u = gc->urp;
  const UrpClientArrays& a = u.arrays.live;
  const __m128 rgba = colourOf(a.color, e);
  urpStore4(u.currentColor, urpArgbOf(rgba));
}
// The masked comparison asks for three things at once: colour material on, lighting off and index
// mode off. A count of 0 is refused because there is then no last element to read.
bool colourTracked(const GlContext* gc, int32_t count) {
  const UrpState& u = gc->urp;
  return count > 0 && (u.arrays.enables & URP_ENABLE_COLOR_ARRAY) &&
         (u.flags.pf & (URP_PF_COLOR_MATERIAL | URP_PF_LIGHTING | URP_PF_INDEX_MODE)) == URP_PF_COLOR_MATERIAL;
}
}  // namespace

// The element's colour becomes the current colour, as glColor makes it (the
// records take it from the arrays' loop; the queries, the attribute stack and
// colour material read it here).
void __QL_ArrayElementTS(GlContext* gc, GLint i) {
  UrpState& u = gc->urp;
  const UrpArrayDesc& colours = u.arrays.live.color;
  const bool coloured = (u.arrays.enables & URP_ENABLE_COLOR_ARRAY) && !(u.flags.pf & URP_PF_INDEX_MODE);
  // (the colour the loop converted, but for four bytes, which it converts its own way)
  const bool taken = coloured && !(colours.type == GL_UNSIGNED_BYTE && colours.size == 4);
  // Left uninitialised on purpose: it is read back only when its address was passed to the loop,
  // that is, when taken is true.
  alignas(16) float colour[4];
  urpftsProcessArrayElement(gc, i, taken ? colour : nullptr);
  if (taken) std::memcpy(u.currentColor, colour, sizeof colour);
  else if (coloured) lastColourToCurrent(gc, i);
}

// A call that fails a check returns before Begin, so it neither opens a primitive nor consumes
// pending attributes.
void __QL_DrawArraysTS(GlContext* gc, GLenum mode, GLint first, GLsizei count) {
  if (__glRejectInBegin(gc, __glSetUrpError)) return;
  if (count < 0) return fail(gc, GL_INVALID_VALUE);
  if (!validMode(mode)) return fail(gc, GL_INVALID_ENUM);
  drawArrays(gc, mode, [&] {
    // Any bit of URP_ARR_NOT_OPTIMIZABLE sends the draw to the generic engine. Its type 0, false
    // and null list mean consecutive elements from first.
    if (!(gc->urp.arrays.engine & URP_ARR_NOT_OPTIMIZABLE)) urpftsProcessArrayElementsOptimized(gc, first, count);
    else urpftsProcessArrayElements(gc, first, count, 0, false, nullptr);
  });
  // The sum is done in 64 bits: first 2147483647 with count 2 would overflow a GLint.
  if (colourTracked(gc, count)) lastColourToCurrent(gc, int64_t{first} + count - 1);
}

void __QL_DrawElementsTS(GlContext* gc, GLenum mode, GLsizei count, GLenum type, const GLvoid* indices) {
  if (__glRejectInBegin(gc, __glSetUrpError)) return;
  if (count < 0) return fail(gc, GL_INVALID_VALUE);
  if (!validMode(mode)) return fail(gc, GL_INVALID_ENUM);
  if (type != GL_UNSIGNED_BYTE && type != GL_UNSIGNED_SHORT && type != GL_UNSIGNED_INT)
    return fail(gc, GL_INVALID_ENUM);
  // Indexed float data is as common as consecutive: the same mask test.
  drawArrays(gc, mode, [&] {
    // Here 0 and count are positions in the index list, not element numbers; the elements come
    // from the list in the given type.
    if (!(gc->urp.arrays.engine & URP_ARR_NOT_OPTIMIZABLE)) urpftsProcessArrayElementsOptimized(gc, 0, count, type, true, indices);
    else urpftsProcessArrayElements(gc, 0, count, type, true, indices);
  });
  if (colourTracked(gc, count)) {
    const auto* ix = static_cast<const uint8_t*>(indices);
    const int last = count - 1;
    // The last drawn element is the last list entry, not the highest index: for 4, 7, 2 the
    // current colour comes from element 2. A GLuint is widened rather than cast to int, so indices
    // from 2147483648 up stay positive.
    lastColourToCurrent(gc, type == GL_UNSIGNED_BYTE    ? load<GLubyte>(ix, last)
                            : type == GL_UNSIGNED_SHORT ? load<GLushort>(ix, last)
                                                        : static_cast<int64_t>(load<GLuint>(ix, last)));
  }
}

// ---- Snapshots for display lists -------------------------------------------------------
namespace {
struct SnapshotArray {
  uint32_t enable, engine;
  // A pointer to member lets one row find the same array in live, in saved and in a snapshot's
  // arrays, so the loops below need no case for each array.
  UrpArrayDesc UrpClientArrays::*desc;
  // Sets the width of the copy. Texture coordinates, colours and vertices keep their own size,
  // while the edge flag takes one four-byte slot.
  int32_t floats;  // per element; 0: the array's size
};
// In the order the copies are made and freed.
constexpr SnapshotArray kSnapshotArrays[] = {
    {URP_ENABLE_EDGE_ARRAY, URP_ARR_EDGE, &UrpClientArrays::edge, 1},
    {URP_ENABLE_TEXCOORD_ARRAY, URP_ARR_TEXCOORD, &UrpClientArrays::tex, 0},
    {URP_ENABLE_COLOR_ARRAY, 0, &UrpClientArrays::color, 0},
    {URP_ENABLE_NORMAL_ARRAY, URP_ARR_NORMAL, &UrpClientArrays::normal, 3},
    {URP_ENABLE_INDEX_ARRAY, URP_ARR_INDEX, &UrpClientArrays::index, 1},
    {URP_ENABLE_VERTEX_ARRAY, URP_ARR_VERTEX, &UrpClientArrays::vertex, 0},
};

// Relies on an enable bit being set in the snapshot only once its copy exists, which lets it clean
// up a half-built snapshot as well as a finished one.
void freeCopies(UrpArraySnapshot* s) {
  for (const SnapshotArray& r : kSnapshotArrays)
    if (s->enables & r.enable) LocalFree(const_cast<uint8_t*>((s->arrays.*r.desc).pointer));
}

// The components of one element as floats; colours without the 256 scale.
void convertElement(const SnapshotArray& r, const UrpArrayDesc& d, int64_t e, float* out) {
  const uint8_t* p = element(d, e);
  if (r.enable == URP_ENABLE_EDGE_ARRAY) {
    // The flag isn't converted to a float: its byte is widened to a 32-bit word and the bits are
    // copied. On this little-endian platform the flag stays in the first byte, where a one-byte
    // read at the element's address finds it.
    const uint32_t word = *p;
    std::memcpy(out, &word, 4);
  } else if (r.enable == URP_ENABLE_COLOR_ARRAY) {
    // The copy is marked GL_FLOAT and converted again when drawn, which applies the scale then;
    // leaving it in here would apply it twice.
    for (int c = 0; c < d.size; ++c) out[c] = colorAt(p, d.type, c) * (1.0f / 256.0f);
  } else if (r.enable == URP_ENABLE_NORMAL_ARRAY) {
    for (int c = 0; c < 3; ++c) out[c] = normalAt(p, d.type, c);
  } else {
    const int n = r.enable == URP_ENABLE_INDEX_ARRAY ? 1 : d.size;
    for (int c = 0; c < n; ++c) out[c] = valueAt(p, d.type, c);
  }
}
}  // namespace

// Gathers the listed elements into tightly packed float arrays, so that they can be drawn as
// elements 0 to count - 1 without the list. With first 2 and count 3, the entries list[2], list[3]
// and list[4] become elements 0, 1 and 2. The caller owns the result and gives it back through
// __QL_FreeVertexArraysTS; null means GL_OUT_OF_MEMORY was set.
UrpArraySnapshot* __QL_AllocVertexArraysTS(GlContext* gc, int32_t first, int32_t count, uint32_t mode,
                                           const uint32_t* list) {
  const UrpArrayState& st = arraysOf(gc);
  auto* s = static_cast<UrpArraySnapshot*>(__qlMalloc(sizeof(UrpArraySnapshot)));
  if (!s) return __glSetError(gc, GL_OUT_OF_MEMORY), nullptr;
  std::memset(s, 0, sizeof *s);
  s->enables = 0;
  s->lanes = st.lanes;
  s->mode = mode;
  s->count = count;
  s->engine = URP_ARR_NO_VERTEX;
  for (const SnapshotArray& r : kSnapshotArrays) {
    if (!(st.enables & r.enable)) continue;
    const UrpArrayDesc& from = st.live.*r.desc;
    const int32_t floats = r.floats ? r.floats : from.size;
    // Computed in 64 bits, with a negative count taken as 0. 200000000 elements of four floats
    // need 3200000000 bytes, which is over the limit and handled like a failed allocation. An
    // empty copy still asks for 4 bytes, so null can only mean failure.
    const uint64_t bytes = static_cast<uint64_t>(count < 0 ? 0 : count) * static_cast<uint64_t>(floats) * 4;
    void* copy = bytes <= 0x7FFFFFFF ? __qlMalloc(bytes ? static_cast<size_t>(bytes) : 4) : nullptr;
    if (!copy) {
      // The bit of the array that failed isn't set yet, so just the copies already made are freed,
      // then the snapshot itself.
      freeCopies(s);
      LocalFree(s);
      __glSetError(gc, GL_OUT_OF_MEMORY);
      return nullptr;
    }
    s->enables |= r.enable;
    float* out = static_cast<float*>(copy);
    for (int32_t k = 0; k < count; ++k) convertElement(r, from, list[first + k], out + static_cast<int64_t>(k) * floats);
    UrpArrayDesc& d = s->arrays.*r.desc;
    d.pointer = static_cast<const uint8_t*>(copy);
    // Every copy is float whatever the source was, so none of the NOT_FLOAT flags is ever put in
    // the snapshot's flag word.
    d.type = GL_FLOAT;
    d.size = from.size;
    d.step = floats * 4;
    uint32_t engine = r.engine;
    if (r.enable == URP_ENABLE_TEXCOORD_ARRAY && from.size != 2) engine |= URP_ARR_TEX_NOT_2;
    // The colour row carries no flag of its own because the right one depends on the size, which
    // is known only here.
    if (r.enable == URP_ENABLE_COLOR_ARRAY) engine = from.size == 3 ? URP_ARR_COLOR3 : URP_ARR_COLOR4;
    if (r.enable == URP_ENABLE_VERTEX_ARRAY) {
      s->engine &= ~URP_ARR_NO_VERTEX;
      if (from.size != 3) engine |= URP_ARR_VERTEX_NOT_3;
    }
    s->engine |= engine;
  }
  return s;
}

// Swaps the snapshot in for the live arrays; __QL_UnSetupVertexArraysTS swaps it out. There is one
// set of saved fields, so the calls must pair up: a second setup before the undo would overwrite
// the application's state with the first snapshot's.
void __QL_SetupVertexArraysTS(GlContext* gc, const UrpArraySnapshot* s, uint32_t* mode, int32_t* count) {
  UrpArrayState& st = arraysOf(gc);
  st.savedEnables = st.enables, st.savedEngine = st.engine, st.savedLanes = st.lanes;
  st.enables = s->enables, st.engine = s->engine, st.lanes = s->lanes;
  *mode = s->mode;
  *count = s->count;
  for (const SnapshotArray& r : kSnapshotArrays) {
    if (!(s->enables & r.enable)) continue;
    UrpArrayDesc& live = st.live.*r.desc;
    UrpArrayDesc& saved = st.saved.*r.desc;
    const UrpArrayDesc& from = s->arrays.*r.desc;
    // The application's stride isn't saved because it isn't replaced; only the four fields the
    // snapshot overrides are exchanged. Arrays the snapshot lacks keep their live descriptors and
    // are merely disabled.
    saved.pointer = live.pointer, saved.step = live.step, saved.type = live.type, saved.size = live.size;
    live.pointer = from.pointer, live.step = from.step, live.type = from.type, live.size = from.size;
  }
}

void __QL_UnSetupVertexArraysTS(GlContext* gc) {
  UrpArrayState& st = arraysOf(gc);
  for (const SnapshotArray& r : kSnapshotArrays) {
    // Here enables still holds the snapshot's bits, which name exactly the descriptors that were
    // replaced. The saved words must therefore come back after this loop; restoring them first
    // would pick the wrong arrays.
    if (!(st.enables & r.enable)) continue;
    UrpArrayDesc& live = st.live.*r.desc;
    const UrpArrayDesc& saved = st.saved.*r.desc;
    live.pointer = saved.pointer, live.step = saved.step, live.type = saved.type, live.size = saved.size;
  }
  st.enables = st.savedEnables, st.engine = st.savedEngine, st.lanes = st.savedLanes;
}

// Accepts null. A snapshot must be swapped out before it is freed, since the live descriptors
// point straight into its copies while it is set up.
void __QL_FreeVertexArraysTS(GlContext*, UrpArraySnapshot* s) {
  if (!s) return;
  freeCopies(s);
  LocalFree(s);
}
