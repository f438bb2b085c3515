// Vertex and attribute input: the pipeline's entries for glVertex, glColor,
// glNormal, glTexCoord, glIndex and glRect, and the attribute inheritance
// between the vertex records.
#pragma once
#include "oglnt/glcontext.h"

#define URP_INPUT_TYPES(X) X(d, GLdouble) X(f, GLfloat) X(i, GLint) X(s, GLshort)
#define URP_COLOR_TYPES(X) \
  X(b, GLbyte) X(d, GLdouble) X(f, GLfloat) X(i, GLint) X(s, GLshort) X(ub, GLubyte) X(ui, GLuint) X(us, GLushort)
#define URP_NORMAL_TYPES(X) X(b, GLbyte) X(d, GLdouble) X(f, GLfloat) X(i, GLint) X(s, GLshort)

#define URP_DECLARE_VERTEX(S, T)                                   \
  void __QL_Vertex2##S##TS(GlContext* gc, T x, T y);               \
  void __QL_Vertex2##S##vTS(GlContext* gc, const T* v);            \
  void __QL_Vertex3##S##TS(GlContext* gc, T x, T y, T z);          \
  void __QL_Vertex3##S##vTS(GlContext* gc, const T* v);            \
  void __QL_Vertex4##S##TS(GlContext* gc, T x, T y, T z, T w);     \
  void __QL_Vertex4##S##vTS(GlContext* gc, const T* v);            \
  void __QL_TexCoord1##S##TS(GlContext* gc, T s);                  \
  void __QL_TexCoord1##S##vTS(GlContext* gc, const T* v);          \
  void __QL_TexCoord2##S##TS(GlContext* gc, T s, T t);             \
  void __QL_TexCoord2##S##vTS(GlContext* gc, const T* v);          \
  void __QL_TexCoord3##S##TS(GlContext* gc, T s, T t, T r);        \
  void __QL_TexCoord3##S##vTS(GlContext* gc, const T* v);          \
  void __QL_TexCoord4##S##TS(GlContext* gc, T s, T t, T r, T q);   \
  void __QL_TexCoord4##S##vTS(GlContext* gc, const T* v);          \
  void __QL_Index##S##TS(GlContext* gc, T c);                      \
  void __QL_Index##S##vTS(GlContext* gc, const T* c);              \
  void __glimql_Rect##S##TS(GlContext* gc, T x1, T y1, T x2, T y2); \
  void __glimql_Rect##S##vTS(GlContext* gc, const T* v1, const T* v2);
URP_INPUT_TYPES(URP_DECLARE_VERTEX)
#undef URP_DECLARE_VERTEX

#define URP_DECLARE_COLOR(S, T)                                  \
  void __QL_Color3##S##TS(GlContext* gc, T r, T g, T b);         \
  void __QL_Color3##S##vTS(GlContext* gc, const T* v);           \
  void __QL_Color4##S##TS(GlContext* gc, T r, T g, T b, T a);    \
  void __QL_Color4##S##vTS(GlContext* gc, const T* v);
URP_COLOR_TYPES(URP_DECLARE_COLOR)
#undef URP_DECLARE_COLOR

#define URP_DECLARE_NORMAL(S, T)                           \
  void __QL_Normal3##S##TS(GlContext* gc, T x, T y, T z); \
  void __QL_Normal3##S##vTS(GlContext* gc, const T* v);
URP_NORMAL_TYPES(URP_DECLARE_NORMAL)
#undef URP_DECLARE_NORMAL

// The colour index as a float word, stored unchanged.
void __QL_IndexTS(GlContext* gc, GLfloat index);
void __glqlRectTS(GlContext* gc, GLfloat x1, GLfloat y1, GLfloat x2, GLfloat y2);

// Copies into v what it inherits from the attribute source s (the inheritance
// test of a vertex command or of Begin).
void urpftsInherit(GlContext* gc, UrpVertex* v, UrpVertex* s);
void urpftsCopyAttributes(GlContext* gc);
void urpftsCopyAttributesToAll(GlContext* gc);
