// The primitive-buffer procedures of HWprocp.
#include "oglnt/core/hwprim.h"

#include <cstring>

#include "oglnt/glcontext.h"
#include "oglnt/urp/urpconvert.h"

namespace {
// Copies the bit pattern instead of converting the value, so 1.0f goes into a packet as
// 0x3F800000. memcpy does this without breaking the aliasing rules.
uint32_t bits(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}
// The low four bits of a header hold the packet's length in words with the header itself counted,
// so a packet with three data words has 4 here and none can exceed 15.
uint32_t words(uint32_t header) { return header & 0xF; }

// The record's current-state packet of a kind, and the lane pattern of its mask.
uint32_t* statePacket(GlPrimBuffer& b, int kind) {
  // All texture coordinate forms fall to the default and share one packet, so a new form replaces
  // the last one. Only the header stored in word 0 still tells which form it was; localKind reads
  // it back from there.
  switch (kind) {
    case GL_PB_COLOR:
    case GL_PB_COLOR + 1: return b.color;
    case GL_PB_INDEX: return b.index;
    case GL_PB_EDGE: return b.edge;
    case GL_PB_NORMAL: return b.normal;
    default: return b.tex;
  }
}
// The pattern is one hex digit repeated eight times: 3 for normals, 4 to 7 for one to four texture
// coordinates, B for the rest. For example the three-coordinate form gives 0x44444444 + 2 *
// 0x11111111 = 0x66666666.
uint32_t lanes(int kind) {
  if (kind == GL_PB_NORMAL) return 0x33333333u;
  if (kind >= GL_PB_TEX1 && kind < GL_PB_TEX1 + 4) return 0x44444444u + 0x11111111u * (kind - GL_PB_TEX1);
  return 0xBBBBBBBBu;
}

// Appends one packet when it fits in the room left; false when it does not.
bool append(GlPrimBuffer& b, uint32_t header, const uint32_t* data) {
  // The count must be at least 1, because n - 1 is unsigned and would wrap to a huge copy length
  // for 0. The room is compared as signed numbers, so a negative remainder also counts as no room.
  const uint32_t n = words(header);
  if (b.remaining < static_cast<int32_t>(n)) return false;
  b.write[0] = header;
  std::memcpy(b.write + 1, data, 4 * (n - 1));
  b.write += n;
  b.remaining -= static_cast<int32_t>(n);
  return true;
}

// An attribute's data words into its current-state packet, and into the
// buffer when a primitive is open.
void attributeWords(GlContext* gc, int kind, const uint32_t* data, int total) {
  GlPrimBuffer* b = gc->head.hwPrim.pb;
  if (!b) return;
  const uint32_t header = gc->head.hwPrim.header[kind];
  uint32_t* packet = statePacket(*b, kind);
  // The state packet is updated whether or not a primitive is open, because set_first_vertex_state
  // and qlb_overflow_pb later copy from it and not from the caller's data.
  packet[0] = header;
  std::memcpy(packet + 1, data, 4 * total);
  if (!b->inPrimitive) return;
  if (!(b->primFlags & GL_PB_FIRST_VERTEX)) {
    b->primFlags |= 1u << (kind - 1);  // taken with the first vertex
    b->given |= lanes(kind) & 0xF;
    return;
  }
  if (b->remaining < static_cast<int32_t>(words(header))) qlb_overflow_pb(gc);
  // The length appended comes from the header's count, not from total, so the header table and the
  // totals passed in have to agree. The lanes are marked as given only when the packet really went
  // into the buffer.
  if (append(*b, header, packet + 1)) b->given |= lanes(kind) & 0xF;
}

// Texture coordinates complete r = 0 and q = 1.
void attribute(GlContext* gc, int kind, const float* v, int count, int total) {
  const float fill[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  uint32_t data[4];
  // A single coordinate 0.5 becomes 0.5, 0, 0, 1. Normals pass the same count and total, so the
  // fill values are not used for them.
  for (int c = 0; c < total; ++c) data[c] = bits(c < count ? v[c] : fill[c]);
  attributeWords(gc, kind, data, total);
}

// The packet kind each bit of the local-change word stands for.
int localKind(const GlContext* gc, const GlPrimBuffer& b, uint32_t bit) {
  switch (bit) {
    case GL_LOCAL_COLOR: return GL_PB_COLOR;
    case GL_LOCAL_INDEX: return GL_PB_INDEX;
    case GL_LOCAL_EDGE: return GL_PB_EDGE;
    case GL_LOCAL_TEXCOORD:
      // The four texture forms share one state packet, so the form is found by comparing its
      // header with the header of each form. With no match the four-coordinate form is assumed.
      for (int k = GL_PB_TEX1; k < GL_PB_TEX1 + 4; ++k)
        if (b.tex[0] == gc->head.hwPrim.header[k]) return k;
      return GL_PB_TEX1 + 3;
    default: return GL_PB_NORMAL;
  }
}
}  // namespace

// Copies the state packets of the requested local-change bits that the open
// primitive does not hold yet in front of its first vertex; the primitive's
// begin word counts their words.
void set_first_vertex_state(GlContext* gc, uint32_t requested) {
  GlPrimBuffer& b = *gc->head.hwPrim.pb;
  // The loop shifts a single bit upwards, so GL_LOCAL_COLOR has to be the lowest of the
  // local-change bits and GL_LOCAL_NORMAL the highest.
  for (uint32_t bit = GL_LOCAL_COLOR; bit <= GL_LOCAL_NORMAL; bit <<= 1) {
    if (!(requested & bit)) continue;
    const int kind = localKind(gc, b, bit);
    const uint32_t* packet = statePacket(b, kind);
    const uint32_t n = words(packet[0]);
    // A count of 0 means that the state packet holds nothing to copy.
    if (!n || (b.primFlags & (1u << (kind - 1)))) continue;
    // The room is measured from the write position, since vertex sets the remaining count only
    // after this call. The first packet that does not fit ends the walk; those already copied
    // stay.
    if (b.write - b.start + n > GL_PB_WORDS) return;
    std::memcpy(b.write, packet, 4 * n);
    b.write += n;
    b.remaining -= static_cast<int32_t>(n);
    b.primFlags |= 1u << (kind - 1);
    // The lanes a copied packet covers are no longer pending. From 0xF, a colour packet (0xB)
    // leaves 0x4, and a one-coordinate texture packet (0x4) then leaves 0.
    b.pending &= ~(lanes(kind) & 0xF);
    // Only a begin word in the buffer's first place is adjusted. Its low half grows by the
    // packet's length, so 1 becomes 5 after a packet of four words, and the masks keep the
    // addition from changing the kind in the high half.
    if ((b.start[0] >> 16) >= GL_PB_KIND_BEGIN && (b.start[0] >> 16) < GL_PB_KIND_BEGIN + 10)
      b.start[0] = (b.start[0] & 0xFFFF0000u) | ((b.start[0] + n) & 0xFFFFu);
  }
}

namespace {

void vertex(GlContext* gc, const float* v, int count) {
  GlPrimBuffer* b = gc->head.hwPrim.pb;
  if (!b) return;
  // Two, three or four components select the three consecutive vertex kinds, so count must lie
  // between 2 and 4.
  const int kind = GL_PB_VERTEX2 + count - 2;
  const uint32_t header = gc->head.hwPrim.header[kind];
  b->used |= b->given & 0xBBBBBBBBu;
  if (!(b->primFlags & GL_PB_FIRST_VERTEX)) {
    if (!__glInBegin(gc)) return;
    // This has to come before the state copy, which clears the pending lanes of each packet it
    // places; merged afterwards, they would be set again.
    b->pending |= b->given;
    const uint32_t local = gc->render.localChanges;
    if ((gc->render.tableBits & GL_TABLES_FIRST_VERTEX_STATE) && local) set_first_vertex_state(gc, local);
    b->primFlags |= GL_PB_FIRST_VERTEX;
    // From here on append and the overflow checks go by this count, so it is taken from the write
    // position after the state packets are in.
    b->remaining = static_cast<int32_t>(GL_PB_WORDS) - static_cast<int32_t>(b->write - b->start);
  }
  if (b->remaining < static_cast<int32_t>(words(header))) qlb_overflow_pb(gc);
  uint32_t data[4];
  for (int c = 0; c < count; ++c) data[c] = bits(v[c]);
  // Both assignments depend on the append. A vertex that does not fit even after the restart
  // leaves the lane words as they were.
  if (append(*b, header, data)) b->pending |= b->given, b->given = 0xF;
}

// How many of the last n vertices (and whether the first) a restarted primitive keeps.
void keptVertices(uint32_t mode, int n, int& first, int& last) {
  first = 0, last = 0;
  // For separate primitives only the unfinished tail is kept: 7 triangle vertices leave 7 % 3 = 1,
  // and 8 leave 2. No mode keeps more than three in total, which is the size of the scratch copy
  // in qlb_overflow_pb.
  switch (mode) {
    case GL_LINES: last = n % 2; break;
    case GL_LINE_STRIP: last = n > 0 ? 1 : 0; break;
    case GL_LINE_LOOP:
    case GL_TRIANGLE_FAN:
    // These modes refer back to their first vertex, so it is kept along with the latest one. With
    // a single vertex the two are the same, and it is kept only once.
    case GL_POLYGON: first = n > 0 ? 1 : 0, last = n > 1 ? 1 : 0; break;
    case GL_TRIANGLES: last = n % 3; break;
    case GL_TRIANGLE_STRIP:
    case GL_QUAD_STRIP: last = n < 2 ? n : 2; break;
    case GL_QUADS: last = n % 4; break;
    default: break;
  }
}
}  // namespace

// Starts the buffer over for the open primitive: a scan finds its mode and vertices, then the
// begin word, the current state and the vertices still needed are written from the start. The
// first-vertex flag stays set, so the caller goes on to append directly.
void qlb_overflow_pb(GlContext* gc) {
  GlPrimBuffer& b = *gc->head.hwPrim.pb;
  // Scan for the open primitive's begin word and its vertex packets.
  const uint32_t* vertices[GL_PB_WORDS];
  int n = 0;
  for (const uint32_t* w = b.start; w < b.write;) {
    const uint32_t kind = *w >> 16;
    if (kind >= GL_PB_KIND_BEGIN && kind < GL_PB_KIND_BEGIN + 10) {
      // Begin words are tested before the length is read, and only one word is skipped. Their low
      // half can also count the state packets behind them, which the scan must still visit one by
      // one.
      b.restartMode = kind - GL_PB_KIND_BEGIN, n = 0, ++w;
      continue;
    }
    if (kind == GL_PB_KIND_END) {
      n = 0, ++w;
      continue;
    }
    const uint32_t count = words(*w);
    // A count of 0 would also leave w in place and the loop would not end.
    if (count == 0) break;  // not a packet this path wrote
    const uint32_t h = *w;
    // The whole header is compared, so other packets of equal length are not taken for vertices.
    // The limit of 5 words, a header and four components, matches a row of the scratch copy.
    for (int k = GL_PB_VERTEX2; k <= GL_PB_VERTEX2 + 2; ++k)
      if (h == gc->head.hwPrim.header[k] && count <= 5) vertices[n++] = w;
    w += count;
  }
  int first, last;
  keptVertices(b.restartMode, n, first, last);
  // The kept vertices move to a scratch copy before the buffer is rewritten.
  uint32_t kept[3][5];
  int k = 0;
  // The first vertex goes in ahead of the later ones, so a restarted fan or polygon turns around
  // the same vertex as before.
  if (first) std::memcpy(kept[k++], vertices[0], 4 * words(*vertices[0]));
  for (int i = n - last; i < n; ++i) std::memcpy(kept[k++], vertices[i], 4 * words(*vertices[i]));
  b.write = b.start;
  b.remaining = static_cast<int32_t>(GL_PB_WORDS);
  *b.write++ = (GL_PB_KIND_BEGIN + b.restartMode) << 16 | 1;
  --b.remaining;
  // State goes in ahead of the kept vertices. Empty packets are left out, as append cannot take a
  // count of 0.
  for (uint32_t* packet : {b.color, b.index, b.edge, b.tex, b.normal})
    if (words(packet[0])) append(b, packet[0], packet + 1);
  for (int i = 0; i < k; ++i) append(b, kept[i][0], kept[i] + 1);
}

void __glimql_Normal3fvTS(GlContext* gc, const GLfloat* v) { attribute(gc, GL_PB_NORMAL, v, 3, 3); }
// All four forms store four data words; the kind, GL_PB_TEX1 plus 0 to 3, records how many the
// caller gave.
void __glimql_TexCoord1fvTS(GlContext* gc, const GLfloat* v) { attribute(gc, GL_PB_TEX1, v, 1, 4); }
void __glimql_TexCoord2fvTS(GlContext* gc, const GLfloat* v) { attribute(gc, GL_PB_TEX1 + 1, v, 2, 4); }
void __glimql_TexCoord3fvTS(GlContext* gc, const GLfloat* v) { attribute(gc, GL_PB_TEX1 + 2, v, 3, 4); }
void __glimql_TexCoord4fvTS(GlContext* gc, const GLfloat* v) { attribute(gc, GL_PB_TEX1 + 3, v, 4, 4); }
void __glimql_Vertex3fvTS(GlContext* gc, const GLfloat* v) { vertex(gc, v, 3); }
void __glimql_Vertex4fvTS(GlContext* gc, const GLfloat* v) { vertex(gc, v, 4); }
void __glimql_Vertex3dvTS(GlContext* gc, const GLdouble* v) {
  const float f[3] = {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
  vertex(gc, f, 3);
}
void __glimql_Vertex4dvTS(GlContext* gc, const GLdouble* v) {
  const float f[4] = {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]),
                      static_cast<float>(v[3])};
  vertex(gc, f, 4);
}

// The other entry forms: components converted to floats (normals of the
// integer types to -1..1), then the forms above.
namespace {
using namespace urpconv;
template <class T>
void vertexOf(GlContext* gc, const T* v, int n) {
  float f[4];
  for (int c = 0; c < n; ++c) f[c] = valueOf(v[c]);
  vertex(gc, f, n);
}
template <class T>
void texOf(GlContext* gc, const T* v, int n) {
  float f[4];
  for (int c = 0; c < n; ++c) f[c] = valueOf(v[c]);
  attribute(gc, GL_PB_TEX1 + n - 1, f, n, 4);
}
template <class T>
void normalOfV(GlContext* gc, const T* v) {
  const float f[3] = {normalOf(v[0]), normalOf(v[1]), normalOf(v[2])};
  attribute(gc, GL_PB_NORMAL, f, 3, 3);
}
}  // namespace

// The Vertex3 and Vertex4 vector forms are not generated here, because the float and double ones
// are written out above and would be defined twice.
#define GL_PB_SCALAR_FORMS(S, T)                                                                               \
  void __glimql_Vertex2##S##TS(GlContext* gc, T x, T y) { const T v[2] = {x, y}; vertexOf(gc, v, 2); }            \
  void __glimql_Vertex3##S##TS(GlContext* gc, T x, T y, T z) { const T v[3] = {x, y, z}; vertexOf(gc, v, 3); }    \
  void __glimql_Vertex4##S##TS(GlContext* gc, T x, T y, T z, T w) {                                             \
    const T v[4] = {x, y, z, w};                                                                                \
    vertexOf(gc, v, 4);                                                                                         \
  }                                                                                                             \
  void __glimql_Vertex2##S##vTS(GlContext* gc, const T* v) { vertexOf(gc, v, 2); }                              \
  void __glimql_TexCoord1##S##TS(GlContext* gc, T s) { texOf(gc, &s, 1); }                                       \
  void __glimql_TexCoord2##S##TS(GlContext* gc, T s, T t) { const T v[2] = {s, t}; texOf(gc, v, 2); }             \
  void __glimql_TexCoord3##S##TS(GlContext* gc, T s, T t, T r) { const T v[3] = {s, t, r}; texOf(gc, v, 3); }     \
  void __glimql_TexCoord4##S##TS(GlContext* gc, T s, T t, T r, T q) {                                           \
    const T v[4] = {s, t, r, q};                                                                                \
    texOf(gc, v, 4);                                                                                            \
  }                                                                                                             \
  void __glimql_Normal3##S##TS(GlContext* gc, T x, T y, T z) { const T v[3] = {x, y, z}; normalOfV(gc, v); }
// The vector forms of the types whose float forms are not among the nine.
#define GL_PB_VECTOR_FORMS(S, T)                                                     \
  void __glimql_TexCoord1##S##vTS(GlContext* gc, const T* v) { texOf(gc, v, 1); }    \
  void __glimql_TexCoord2##S##vTS(GlContext* gc, const T* v) { texOf(gc, v, 2); }    \
  void __glimql_TexCoord3##S##vTS(GlContext* gc, const T* v) { texOf(gc, v, 3); }    \
  void __glimql_TexCoord4##S##vTS(GlContext* gc, const T* v) { texOf(gc, v, 4); }    \
  void __glimql_Normal3##S##vTS(GlContext* gc, const T* v) { normalOfV(gc, v); }
// GLfloat appears only among the scalar forms, since its normal and texture vector forms already
// exist above.
GL_PB_SCALAR_FORMS(d, GLdouble)
GL_PB_SCALAR_FORMS(f, GLfloat)
GL_PB_SCALAR_FORMS(i, GLint)
GL_PB_SCALAR_FORMS(s, GLshort)
GL_PB_VECTOR_FORMS(d, GLdouble)
GL_PB_VECTOR_FORMS(i, GLint)
GL_PB_VECTOR_FORMS(s, GLshort)
#undef GL_PB_SCALAR_FORMS
#undef GL_PB_VECTOR_FORMS
#define GL_PB_VERTEX_VECTORS(S, T)                                                  \
  void __glimql_Vertex3##S##vTS(GlContext* gc, const T* v) { vertexOf(gc, v, 3); } \
  void __glimql_Vertex4##S##vTS(GlContext* gc, const T* v) { vertexOf(gc, v, 4); }
GL_PB_VERTEX_VECTORS(i, GLint)
GL_PB_VERTEX_VECTORS(s, GLshort)
#undef GL_PB_VERTEX_VECTORS
void __glimql_Normal3bTS(GlContext* gc, GLbyte x, GLbyte y, GLbyte z) {
  const GLbyte v[3] = {x, y, z};
  normalOfV(gc, v);
}
void __glimql_Normal3bvTS(GlContext* gc, const GLbyte* v) { normalOfV(gc, v); }
// The edge flag packet carries the flag as 0 or 1.
void __glimql_EdgeFlagTS(GlContext* gc, GLboolean flag) {
  const uint32_t w = flag ? 1 : 0;
  // The flag is an integer word, so it bypasses attribute, which would store the bits of a float.
  attributeWords(gc, GL_PB_EDGE, &w, 1);
}
void __glimql_EdgeFlagvTS(GlContext* gc, const GLboolean* flag) { __glimql_EdgeFlagTS(gc, *flag); }
