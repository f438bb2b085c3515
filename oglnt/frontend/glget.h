// The query procedure and its value conversion, shared by the typed glGet
// commands and the object queries.
#pragma once
#include <GL/gl.h>
#include <cstdint>

struct GlContext;

// Source kinds of collected values.
enum : int { GLQ_FLOAT = 0, GLQ_INT = 3, GLQ_BOOL = 4, GLQ_COLOR = 5, GLQ_SCALED = 6 };
// Result types of the typed commands.
enum : int { GLQ_RESULT_FLOAT = 1, GLQ_RESULT_DOUBLE = 2, GLQ_RESULT_INT = 3, GLQ_RESULT_BOOLEAN = 4 };

// The values one query collects: at most a matrix.
struct GlQueryValues {
  float f[16];
  int32_t i[16];
  GLboolean b[16];
};

void __glDoGetTS(GlContext* gc, GLenum pname, void* out, int resultType);
void __glConvertResult(GlContext* gc, int kind, const GlQueryValues& v, int resultType, void* out, int count);
// Mirror fields the pipeline owns, brought up to date from it.
void __glRefreshCurrentColor(GlContext* gc);
float __glCurrentIndex(GlContext* gc);
void __glRefreshFogColor(GlContext* gc);
void __glRefreshViewportMirror(GlContext* gc);
// The front colour buffer's scale of a component (red, green, blue, alpha).
float __glFrontColorScale(const GlContext* gc, int component);
// The names the typed queries answer and how many values each writes (0: not
// a name of the table).
int __glQueryCount(GLenum pname);
int __glQueryNames(const GLenum** names);
