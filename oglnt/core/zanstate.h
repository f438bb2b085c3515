// Board state calls: the GL state that only configures the fragment stage of
// the board (and of the software rasterizer), and the board hooks that decide
// whether blending and stenciling need the software rasterizer.
#pragma once
#include <GL/gl.h>
#include <cstdint>

struct GlContext;

// Entry [source index][destination index] is 1 when the board blends the pair.
extern const int32_t BlendFuncHWTable[9][8];
// The table index of a blend factor; -1 for a value that is none.
int MapBlendingModeToTableIndex(GLenum factor);

// The factor the board and the software fragment stage blend with for the
// GL factor f: a drawable without alpha planes has destination alpha 1, so
// its destination-alpha factors are constants there.
GLenum __glBlendFactorOnPlanes(const GlContext* gc, GLenum f);

void zanfhw_set_blend(GlContext* gc);
void zanfhw_set_stencil(GlContext* gc);
void zanfhw_set_logicop(GlContext* gc);
void zanfhw_enable(GlContext* gc, GLenum capability);
void zanfhw_disable(GlContext* gc, GLenum capability);
// Converts the mirror's polygon stipple bytes into the rows the board takes.
void __glConvertStipple(GlContext* gc);
