// The host accumulation buffer: four signed 16-bit components a pixel, on a
// scale where 32767 is full intensity.
#pragma once
#include <GL/gl.h>
#include <cstdint>

struct GlContext;
struct GlAccumBufferRec;

void __glInitAccum64(GlContext* gc, GlAccumBufferRec* a);
void __glFreeAccum(GlContext* gc, GlAccumBufferRec* a);
// Sizes the storage to width x height; the storage only grows. A failure
// leaves the record without storage (GL_OUT_OF_MEMORY recorded).
void __glResizeAccum(GlContext* gc, GlAccumBufferRec* a, int32_t width, int32_t height);
