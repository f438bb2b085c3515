// The output wrappers: outputProc while primitives are drawn on the host.
#pragma once
#include "oglnt/glcontext.h"

void urpftsOutputLineStipple(GlContext* gc, uint32_t bank, uint32_t command);
void urpftsOutputSoftRasterizerPoint(GlContext* gc, uint32_t bank, uint32_t command);
void urpftsOutputSoftRasterizerLine(GlContext* gc, uint32_t bank, uint32_t command);
void urpftsOutputSoftRasterizerTriangle(GlContext* gc, uint32_t bank, uint32_t command);
// Turns the current vertex, which holds a glRasterPos position, into the raster position.
void urpftsDrawRasterPos(GlContext* gc);
void urpftsInitRasterPos(GlContext* gc);
// The boxes a raster position is tested against, from the window transform.
void urpRefreshRasterBoxes(UrpState& u);

// The pipeline's glRasterPos entries, every size and type.
#define URP_RASTER_POS_DECL(S, T)                                  \
  void __QL_RasterPos2##S##TS(GlContext* gc, T x, T y);            \
  void __QL_RasterPos2##S##vTS(GlContext* gc, const T* v);         \
  void __QL_RasterPos3##S##TS(GlContext* gc, T x, T y, T z);       \
  void __QL_RasterPos3##S##vTS(GlContext* gc, const T* v);         \
  void __QL_RasterPos4##S##TS(GlContext* gc, T x, T y, T z, T w);  \
  void __QL_RasterPos4##S##vTS(GlContext* gc, const T* v);
URP_RASTER_POS_DECL(f, GLfloat)
URP_RASTER_POS_DECL(d, GLdouble)
URP_RASTER_POS_DECL(i, GLint)
URP_RASTER_POS_DECL(s, GLshort)
#undef URP_RASTER_POS_DECL
