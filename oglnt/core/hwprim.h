// The board's primitive-buffer path: untransformed attribute and vertex packets
// appended to a buffer of the context, for a board that assembles primitives
// itself. Nothing here creates the record; without one the procedures return.
#pragma once
#include <GL/gl.h>
#include <cstdint>

struct GlContext;

enum : uint32_t {
  GL_PB_WORDS = 2028,              // words of a primitive buffer
  GL_PB_KIND_BEGIN = 0x190,        // + GL primitive mode
  GL_PB_KIND_END = 0x10E,
  GL_PB_FIRST_VERTEX = 0x80000,    // primitive flag: the first vertex is written
};
// Packet kinds, the index of their header word in GlHwPrimHead.
enum : int {
  GL_PB_COLOR = 1,
  GL_PB_INDEX = 3,
  GL_PB_TEX1 = 4,  // to GL_PB_TEX1 + 3 for 4 components
  GL_PB_EDGE = 8,
  GL_PB_NORMAL = 9,
  GL_PB_VERTEX2 = 10,  // 10, 11, 12: 2, 3 and 4 components
  GL_PB_MATERIAL = 13,
};

struct GlPrimBuffer {
  uint32_t* start;
  uint32_t* write;
  int32_t remaining;  // negative before the first vertex of a primitive
  uint32_t inPrimitive;
  // The latest values given: header word, then the components.
  uint32_t color[5], index[2], edge[2], tex[5], normal[4];
  uint32_t primFlags;  // GL_PB_FIRST_VERTEX, and bit (kind - 1) per state packet written
  uint32_t given, used, pending;
  uint32_t restartMode;  // GL mode of the open primitive, from its begin word
};

struct GlHwPrimHead {
  GlPrimBuffer* pb;
  uint32_t header[14];  // indexed by packet kind, 1 to 13; low 16 bits the word count
};

// Full buffer inside a primitive: restarts the buffer with a new begin word,
// the state packets and the vertices the open primitive still needs.
void qlb_overflow_pb(GlContext* gc);
// Copies the state packets of the requested local-change bits that the open
// primitive lacks in front of its first vertex.
void set_first_vertex_state(GlContext* gc, uint32_t requested);

// The entry forms besides the nine of the vertex-procedure table.
#define GL_PB_DECLARE_SCALAR(S, T)                                    \
  void __glimql_Vertex2##S##TS(GlContext*, T, T);                     \
  void __glimql_Vertex3##S##TS(GlContext*, T, T, T);                  \
  void __glimql_Vertex4##S##TS(GlContext*, T, T, T, T);               \
  void __glimql_Vertex2##S##vTS(GlContext*, const T*);                \
  void __glimql_TexCoord1##S##TS(GlContext*, T);                      \
  void __glimql_TexCoord2##S##TS(GlContext*, T, T);                   \
  void __glimql_TexCoord3##S##TS(GlContext*, T, T, T);                \
  void __glimql_TexCoord4##S##TS(GlContext*, T, T, T, T);             \
  void __glimql_Normal3##S##TS(GlContext*, T, T, T);
#define GL_PB_DECLARE_VECTOR(S, T)                         \
  void __glimql_TexCoord1##S##vTS(GlContext*, const T*);   \
  void __glimql_TexCoord2##S##vTS(GlContext*, const T*);   \
  void __glimql_TexCoord3##S##vTS(GlContext*, const T*);   \
  void __glimql_TexCoord4##S##vTS(GlContext*, const T*);   \
  void __glimql_Normal3##S##vTS(GlContext*, const T*);
GL_PB_DECLARE_SCALAR(d, GLdouble)
GL_PB_DECLARE_SCALAR(f, GLfloat)
GL_PB_DECLARE_SCALAR(i, GLint)
GL_PB_DECLARE_SCALAR(s, GLshort)
GL_PB_DECLARE_VECTOR(d, GLdouble)
GL_PB_DECLARE_VECTOR(i, GLint)
GL_PB_DECLARE_VECTOR(s, GLshort)
#undef GL_PB_DECLARE_SCALAR
#undef GL_PB_DECLARE_VECTOR
void __glimql_Vertex3ivTS(GlContext*, const GLint*);
void __glimql_Vertex4ivTS(GlContext*, const GLint*);
void __glimql_Vertex3svTS(GlContext*, const GLshort*);
void __glimql_Vertex4svTS(GlContext*, const GLshort*);
void __glimql_Normal3bTS(GlContext*, GLbyte, GLbyte, GLbyte);
void __glimql_Normal3bvTS(GlContext*, const GLbyte*);
void __glimql_EdgeFlagTS(GlContext*, GLboolean);
void __glimql_EdgeFlagvTS(GlContext*, const GLboolean*);
