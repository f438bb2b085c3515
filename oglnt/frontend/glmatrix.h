// The front end's matrix stacks: one per matrix mode, with a changed flag per
// level so that a pop reloads the pipeline's matrix only when that level
// changed it.
#pragma once
#include <cstdint>

// One level: its matrix (column-major), and a second matrix carried along
// whenever the record is copied.
struct GlMatrixRecord {
  float matrix[16];
  float second[16];
};

struct GlMatrixStack {
  GlMatrixRecord* records;  // capacity records, allocated with the context
  GlMatrixRecord* top;
  uint32_t* changed;        // one flag per level
  int32_t depth;            // 0 at the bottom
};

// Capacities in levels.
enum : int32_t { GL_MODELVIEW_LEVELS = 32, GL_PROJECTION_LEVELS = 10, GL_TEXTURE_LEVELS = 10 };

struct GlMatrixStacks {
  GlMatrixStack modelview, projection, texture;
};

struct GlContext;
// Stacks allocated at context creation and freed at its destruction.
void __glAllocMatrixStacks(GlContext* gc);
void __glFreeMatrixStacks(GlContext* gc);
// Matrix mode, depth range, the stacks' first levels and the current normal.
void __glInitTransformState(GlContext* gc);
void glqlSetDepthRange(GlContext* gc, double zNear, double zFar);
// The rotation, scale and translation matrices of OpenGL, marked on the
// current level and offered to the board's multiply hook.
void __glDoRotate(GlContext* gc, float angle, float x, float y, float z);
void __glDoScale(GlContext* gc, float x, float y, float z);
void __glDoTranslate(GlContext* gc, float x, float y, float z);
// The vector made unit length; the zero vector for one without length.
void __glNormalize(const float in[3], float out[3]);
