// Primitive drawing on the host-assembled path: the draw functions of the
// assembly graph's nodes. The board assembles filled primitives from the draw
// commands itself; these functions rework the packets just written when a
// face is drawn as points or outlines. They are reached only from the core
// vertex functions, which install them with the polygon modes.
#include "oglnt/glcontext.h"

void urpftsDrawTriangles(GlContext*) {}
void urpftsDrawTriangleStrips(GlContext*) {}
void urpftsDrawTriFans(GlContext*) {}
void urpftsDrawPolys(GlContext*) {}
void urpftsDrawQuadHalf1(GlContext*) {}
void urpftsDrawQuadHalf2(GlContext*) {}
