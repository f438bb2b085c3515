// The output wrappers: outputProc while primitives are drawn on the host.
#pragma once
#include "oglnt/glcontext.h"

void urpftsOutputLineStipple(GlContext* gc, uint32_t bank, uint32_t command);
void urpftsOutputSoftRasterizerPoint(GlContext* gc, uint32_t bank, uint32_t command);
void urpftsOutputSoftRasterizerLine(GlContext* gc, uint32_t bank, uint32_t command);
void urpftsOutputSoftRasterizerTriangle(GlContext* gc, uint32_t bank, uint32_t command);
// Turns the current vertex, which holds a glRasterPos position, into the raster position.
void urpftsDrawRasterPos(GlContext* gc);
