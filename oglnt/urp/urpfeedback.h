// Feedback and selection: the two descriptors the front end owns and the
// pipeline writes through, and the pipeline's feedback and selection forms of
// the raster slots.
#pragma once
#include <GL/gl.h>
#include <cstdint>

struct GlContext;
struct UrpVertex;

struct UrpFeedbackBuffer {
  uint8_t overflow;  // 1 once a value was dropped for want of room
  float* base;
  float* writePtr;
  int32_t size;  // floats
  GLenum type;
};

constexpr int URP_NAME_STACK_DEPTH = 128;
struct UrpSelectBuffer {
  uint8_t hitOpen;  // a hit record is open for the present name stack
  uint32_t names[URP_NAME_STACK_DEPTH];
  uint32_t* top;  // one past the last name
  uint8_t overflow;
  uint32_t* base;
  uint32_t* writePtr;
  int32_t size;  // words
  uint32_t hitCount;
  uint32_t* openRecord;  // z minimum of the open record; z maximum follows
};

void __QL_InitFeedbackTS(GlContext* gc, UrpFeedbackBuffer* feedback);
void __QL_InitSelectTS(GlContext* gc, UrpSelectBuffer* select);
void urpftsFeedbackBuffer(GlContext* gc, GLenum type);
void urpftsFeedbackTag(GlContext* gc, float value);
void urpftsFeedback(GlContext* gc, const UrpVertex* v);
void urpftsFeedbackPnt(GlContext* gc, UrpVertex* v);
void urpftsFeedbackLine(GlContext* gc, UrpVertex* a, UrpVertex* b);
void urpftsFeedbackTri(GlContext* gc, UrpVertex* a, UrpVertex* b, UrpVertex* c);
// A polygon the clipper cut, fed back as one polygon from the fan it comes out
// as: triangle k (from 2) of the fan around first; returns where its count is.
float* urpftsFeedbackCutPolygon(GlContext* gc, float* count, int k, UrpVertex* first, UrpVertex* prev, UrpVertex* v);
// glDrawPixels, glCopyPixels and glBitmap in feedback: their token and the raster position.
void urpftsFeedbackPixelToken(GlContext* gc, float token);
void urpftsSelectHit(GlContext* gc, float z);
void urpftsSelectPnt(GlContext* gc, UrpVertex* v);
void urpftsSelectLine(GlContext* gc, UrpVertex* a, UrpVertex* b);
void urpftsSelectTri(GlContext* gc, UrpVertex* a, UrpVertex* b, UrpVertex* c);
// In GL_FEEDBACK and GL_SELECT the three raster slots report instead of draw.
void urpftsSetupRenderModeSlots(GlContext* gc);
