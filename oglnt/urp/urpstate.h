// The pipeline's state entry points: everything but matrices, lights and
// evaluators, and the matrix entries. Each validates, records its error in
// urpError and glError, stores the state and marks UrpChangedMask; derived
// work waits for the next glBegin or glClear.
#pragma once
#include "oglnt/glcontext.h"

void __QL_EdgeFlagTS(GlContext* gc, GLboolean flag);
void __QL_EdgeFlagvTS(GlContext* gc, const GLboolean* flag);
void __QL_PointSizeTS(GlContext* gc, GLfloat size);
void __QL_LineWidthTS(GlContext* gc, GLfloat width);
void __QL_LineStippleTS(GlContext* gc, GLint factor, GLushort pattern);
void __QL_PolygonModeTS(GlContext* gc, GLenum face, GLenum mode);
void __QL_CullFaceTS(GlContext* gc, GLenum mode);
void __QL_FrontFaceTS(GlContext* gc, GLenum mode);
void __QL_PolygonOffsetTS(GlContext* gc, GLfloat factor, GLfloat units);
void __QL_ShadeModelTS(GlContext* gc, GLenum mode);
void __QL_EnableTS(GlContext* gc, GLenum capability);
void __QL_DisableTS(GlContext* gc, GLenum capability);
void __QL_RenderModeTS(GlContext* gc, GLenum mode);
void __QL_ScissorTS(GlContext* gc, GLint x, GLint y, GLsizei width, GLsizei height);
void __QL_DepthRangeTS(GlContext* gc, GLclampd zNear, GLclampd zFar);
void __QL_FogfvTS(GlContext* gc, GLenum name, const GLfloat* values);
void __QL_FogivTS(GlContext* gc, GLenum name, const GLint* values);
void __QL_PixelStorefTS(GlContext* gc, GLenum name, GLfloat value);
void __QL_PixelStoreiTS(GlContext* gc, GLenum name, GLint value);
// List-section markers: take the record payload, return the bytes consumed.
uint32_t __QL_StartListTS(GlContext* gc, const uint8_t* payload);
uint32_t __QL_EndListTS(GlContext* gc, const uint8_t* payload);
void __QL_ClearTS(GlContext* gc, GLbitfield mask);

// Matrix entries: the current matrix changed in place.
void __QL_MatrixModeTS(GlContext* gc, GLenum mode);
void __QL_LoadMatrixfTS(GlContext* gc, const GLfloat* m);
void __QL_LoadIdentityTS(GlContext* gc);
void __QL_MultMatrixfTS(GlContext* gc, const GLfloat* m);
void __QL_MultMatrixdTS(GlContext* gc, const GLdouble* m);
void __QL_RotatefTS(GlContext* gc, GLfloat angle, GLfloat x, GLfloat y, GLfloat z);
void __QL_RotatedTS(GlContext* gc, GLdouble angle, GLdouble x, GLdouble y, GLdouble z);
void __QL_TranslatefTS(GlContext* gc, GLfloat x, GLfloat y, GLfloat z);
void __QL_TranslatedTS(GlContext* gc, GLdouble x, GLdouble y, GLdouble z);
void __QL_ScalefTS(GlContext* gc, GLfloat x, GLfloat y, GLfloat z);
void __QL_ScaledTS(GlContext* gc, GLdouble x, GLdouble y, GLdouble z);
void __QL_OrthoTS(GlContext* gc, GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear,
                  GLdouble zFar);
void __QL_FrustumTS(GlContext* gc, GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear,
                    GLdouble zFar);
