// The primitive-buffer procedures of HWprocp.
#include "oglnt/core/hwprim.h"

#include <cstring>

#include "oglnt/glcontext.h"

namespace {
uint32_t bits(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}
uint32_t words(uint32_t header) { return header & 0xF; }

// The record's current-state packet of a kind, and the lane pattern of its mask.
uint32_t* statePacket(GlPrimBuffer& b, int kind) {
  switch (kind) {
    case GL_PB_COLOR:
    case GL_PB_COLOR + 1: return b.color;
    case GL_PB_INDEX: return b.index;
    case GL_PB_EDGE: return b.edge;
    case GL_PB_NORMAL: return b.normal;
    default: return b.tex;
  }
}
uint32_t lanes(int kind) {
  if (kind == GL_PB_NORMAL) return 0x33333333u;
  if (kind >= GL_PB_TEX1 && kind < GL_PB_TEX1 + 4) return 0x44444444u + 0x11111111u * (kind - GL_PB_TEX1);
  return 0xBBBBBBBBu;
}

// Appends one packet when it fits in the room left; false when it does not.
bool append(GlPrimBuffer& b, uint32_t header, const uint32_t* data) {
  const uint32_t n = words(header);
  if (b.remaining < static_cast<int32_t>(n)) return false;
  b.write[0] = header;
  std::memcpy(b.write + 1, data, 4 * (n - 1));
  b.write += n;
  b.remaining -= static_cast<int32_t>(n);
  return true;
}

void attribute(GlContext* gc, int kind, const float* v, int count, int total) {
  GlPrimBuffer* b = gc->head.hwPrim.pb;
  if (!b) return;
  const uint32_t header = gc->head.hwPrim.header[kind];
  uint32_t* packet = statePacket(*b, kind);
  packet[0] = header;
  const float fill[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  for (int c = 0; c < total; ++c) packet[1 + c] = bits(c < count ? v[c] : fill[c]);
  if (!b->inPrimitive) return;
  if (!(b->primFlags & GL_PB_FIRST_VERTEX)) {
    b->primFlags |= 1u << (kind - 1);  // taken with the first vertex
    b->given |= lanes(kind) & 0xF;
    return;
  }
  if (b->remaining < static_cast<int32_t>(words(header))) qlb_overflow_pb(gc);
  if (append(*b, header, packet + 1)) b->given |= lanes(kind) & 0xF;
}

void vertex(GlContext* gc, const float* v, int count) {
  GlPrimBuffer* b = gc->head.hwPrim.pb;
  if (!b) return;
  const int kind = GL_PB_VERTEX2 + count - 2;
  const uint32_t header = gc->head.hwPrim.header[kind];
  b->used |= b->given & 0xBBBBBBBBu;
  if (!(b->primFlags & GL_PB_FIRST_VERTEX)) {
    if (!__glInBegin(gc)) return;
    b->pending |= b->given;
    b->primFlags |= GL_PB_FIRST_VERTEX;
    b->remaining = static_cast<int32_t>(GL_PB_WORDS) - static_cast<int32_t>(b->write - b->start);
  }
  if (b->remaining < static_cast<int32_t>(words(header))) qlb_overflow_pb(gc);
  uint32_t data[4];
  for (int c = 0; c < count; ++c) data[c] = bits(v[c]);
  if (append(*b, header, data)) b->pending |= b->given, b->given = 0xF;
}

// How many of the last n vertices (and whether the first) a restarted primitive keeps.
void keptVertices(uint32_t mode, int n, int& first, int& last) {
  first = 0, last = 0;
  switch (mode) {
    case GL_LINES: last = n % 2; break;
    case GL_LINE_STRIP: last = n > 0 ? 1 : 0; break;
    case GL_LINE_LOOP:
    case GL_TRIANGLE_FAN:
    case GL_POLYGON: first = n > 0 ? 1 : 0, last = n > 1 ? 1 : 0; break;
    case GL_TRIANGLES: last = n % 3; break;
    case GL_TRIANGLE_STRIP:
    case GL_QUAD_STRIP: last = n < 2 ? n : 2; break;
    case GL_QUADS: last = n % 4; break;
    default: break;
  }
}
}  // namespace

void qlb_overflow_pb(GlContext* gc) {
  GlPrimBuffer& b = *gc->head.hwPrim.pb;
  // Scan for the open primitive's begin word and its vertex packets.
  const uint32_t* vertices[GL_PB_WORDS];
  int n = 0;
  for (const uint32_t* w = b.start; w < b.write;) {
    const uint32_t kind = *w >> 16;
    if (kind >= GL_PB_KIND_BEGIN && kind < GL_PB_KIND_BEGIN + 10) {
      b.restartMode = kind - GL_PB_KIND_BEGIN, n = 0, ++w;
      continue;
    }
    if (kind == GL_PB_KIND_END) {
      n = 0, ++w;
      continue;
    }
    const uint32_t count = words(*w);
    if (count == 0) break;  // not a packet this path wrote
    const uint32_t h = *w;
    for (int k = GL_PB_VERTEX2; k <= GL_PB_VERTEX2 + 2; ++k)
      if (h == gc->head.hwPrim.header[k] && count <= 5) vertices[n++] = w;
    w += count;
  }
  int first, last;
  keptVertices(b.restartMode, n, first, last);
  // The kept vertices move to a scratch copy before the buffer is rewritten.
  uint32_t kept[3][5];
  int k = 0;
  if (first) std::memcpy(kept[k++], vertices[0], 4 * words(*vertices[0]));
  for (int i = n - last; i < n; ++i) std::memcpy(kept[k++], vertices[i], 4 * words(*vertices[i]));
  b.write = b.start;
  b.remaining = static_cast<int32_t>(GL_PB_WORDS);
  *b.write++ = (GL_PB_KIND_BEGIN + b.restartMode) << 16 | 1;
  --b.remaining;
  for (uint32_t* packet : {b.color, b.index, b.edge, b.tex, b.normal})
    if (words(packet[0])) append(b, packet[0], packet + 1);
  for (int i = 0; i < k; ++i) append(b, kept[i][0], kept[i] + 1);
}

void __glimql_Normal3fvTS(GlContext* gc, const GLfloat* v) { attribute(gc, GL_PB_NORMAL, v, 3, 3); }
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
