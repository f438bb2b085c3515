// Client vertex arrays: the six array descriptors, the engine flag word that
// chooses between the generic and the all-float engine, and the snapshots
// that display lists keep of the elements they draw.
#pragma once
#include <GL/gl.h>
#include <cstdint>

struct GlContext;

// Engine flags: one mask test picks the engine.
enum : uint32_t {
  URP_ARR_EDGE = 0x1,
  URP_ARR_TEXCOORD = 0x2,
  URP_ARR_COLOR3 = 0x4,
  URP_ARR_COLOR4 = 0x8,
  URP_ARR_INDEX = 0x10,
  URP_ARR_NORMAL = 0x20,
  URP_ARR_VERTEX = 0x40,
  URP_ARR_NO_VERTEX = 0x100,
  URP_ARR_TEX_NOT_FLOAT = 0x1000000,
  URP_ARR_COLOR_NOT_FLOAT = 0x2000000,
  URP_ARR_NORMAL_NOT_FLOAT = 0x8000000,
  URP_ARR_VERTEX_NOT_FLOAT = 0x10000000,
  URP_ARR_TEX_NOT_2 = 0x20000000,
  URP_ARR_VERTEX_NOT_3 = 0x40000000,
  URP_ARR_NOT_OPTIMIZABLE = 0xFFFFFF91,  // any of these keeps glDrawArrays on the generic engine
};
// Bits of the client-array enable word.
enum : uint32_t {
  URP_ENABLE_EDGE_ARRAY = 0x01,
  URP_ENABLE_TEXCOORD_ARRAY = 0x02,
  URP_ENABLE_COLOR_ARRAY = 0x04,
  URP_ENABLE_INDEX_ARRAY = 0x08,
  URP_ENABLE_NORMAL_ARRAY = 0x10,
  URP_ENABLE_VERTEX_ARRAY = 0x20,
};

struct UrpArrayDesc {
  const uint8_t* pointer;
  int32_t step;  // bytes from one element to the next
  GLenum type;
  int32_t size;
  int32_t stride;  // as the application passed it
};

struct UrpClientArrays {
  UrpArrayDesc edge, tex, color, index, normal, vertex;
};

struct UrpArrayState {
  uint32_t enables;  // URP_ENABLE_*_ARRAY
  uint32_t engine;   // URP_ARR_*
  uint32_t lanes;    // the attribute bits the enabled arrays supply
  UrpClientArrays live;
  // The application's arrays while a list's snapshot is installed.
  UrpClientArrays saved;
  uint32_t savedEnables, savedEngine, savedLanes;
};

// The elements one compiled drawing command references, as packed floats.
struct UrpArraySnapshot {
  void* link;  // the owning list's chain
  uint32_t mode;
  int32_t count;
  UrpClientArrays arrays;
  uint32_t enables, engine, lanes;
};

void __QL_InitVertexArraysTS(GlContext* gc);
void __QL_EdgeFlagPointerTS(GlContext* gc, GLsizei stride, const GLvoid* pointer);
void __QL_TexCoordPointerTS(GlContext* gc, GLint size, GLenum type, GLsizei stride, const GLvoid* pointer);
void __QL_ColorPointerTS(GlContext* gc, GLint size, GLenum type, GLsizei stride, const GLvoid* pointer);
void __QL_IndexPointerTS(GlContext* gc, GLenum type, GLsizei stride, const GLvoid* pointer);
void __QL_NormalPointerTS(GlContext* gc, GLenum type, GLsizei stride, const GLvoid* pointer);
void __QL_VertexPointerTS(GlContext* gc, GLint size, GLenum type, GLsizei stride, const GLvoid* pointer);
void __QL_EnableClientStateTS(GlContext* gc, GLenum array);
void __QL_DisableClientStateTS(GlContext* gc, GLenum array);
void __QL_InterleavedArraysTS(GlContext* gc, GLenum format, GLsizei stride, const GLvoid* pointer);
void __QL_ArrayElementTS(GlContext* gc, GLint i);
void __QL_DrawArraysTS(GlContext* gc, GLenum mode, GLint first, GLsizei count);
void __QL_DrawElementsTS(GlContext* gc, GLenum mode, GLsizei count, GLenum type, const GLvoid* indices);
void urpftsProcessArrayElements(GlContext* gc, int32_t first, int32_t count, GLenum indexType, bool indexed,
                                const void* indices);
// glArrayElement's element i through the same loop, and (where the arrays
// give a colour other than four unsigned bytes) its colour, A, R, G, B as the
// records take it, into colour.
void urpftsProcessArrayElement(GlContext* gc, int32_t i, float* colour);
// The optimised engine, on consecutive elements or on an index list.
void urpftsProcessArrayElementsOptimized(GlContext* gc, int32_t first, int32_t count, GLenum indexType = 0,
                                         bool indexed = false, const void* indices = nullptr);
// Snapshots for display lists: null when an allocation failed (GL_OUT_OF_MEMORY
// recorded, nothing left allocated).
UrpArraySnapshot* __QL_AllocVertexArraysTS(GlContext* gc, int32_t first, int32_t count, uint32_t mode,
                                           const uint32_t* list);
void __QL_SetupVertexArraysTS(GlContext* gc, const UrpArraySnapshot* s, uint32_t* mode, int32_t* count);
void __QL_UnSetupVertexArraysTS(GlContext* gc);
void __QL_FreeVertexArraysTS(GlContext* gc, UrpArraySnapshot* s);
