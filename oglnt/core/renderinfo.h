// Render info: per primitive class, why the board cannot do the work alone,
// and the choice between the hardware and the software (host pipeline) path.
#pragma once
#include <cstdint>

struct GlContext;

enum GlPrimClass : int32_t { GL_PRIM_UNSET = -1, GL_PRIM_POINTS = 0, GL_PRIM_LINES = 1, GL_PRIM_POLYGONS = 2 };
// Sets of classes, as the reason calls take them.
enum : uint32_t { GL_CLASS_POINTS = 1, GL_CLASS_LINES = 2, GL_CLASS_POLYGONS = 4, GL_CLASS_ALL = 7 };

// Software reasons: bit numbers in the reason words.
enum : uint32_t {
  SWREASON_SPARE1 = 1,  // in the software-raster mask, never set
  SWREASON_TEXTURE = 2,
  SWREASON_RENDER_MODE = 5,
  SWREASON_BLEND = 10,
  SWREASON_SPARE11 = 11,  // in the software-raster mask, never set
  SWREASON_STENCIL = 12,
  SWREASON_DRAW_BUFFER = 14,
  SWREASON_POINT_SMOOTH_CI = 17,
  SWREASON_LINE_SMOOTH_CI = 18,
  SWREASON_POLYGON_SMOOTH_CI = 19,
  SWREASON_HOST_GEOMETRY = 30,
  SWREASON_HOST_RENDER = 31,
};

// Table bits: which kind of table is installed.
enum : uint32_t { GL_TABLES_SOFTWARE = 0x2, GL_TABLES_HARDWARE = 0x4 };
// In the same word: the primitive-buffer path copies the local changes in
// front of a primitive's first vertex (nothing in this system sets it).
enum : uint32_t { GL_TABLES_FIRST_VERTEX_STATE = 0x8000 };
// In the same word: a texture state change the next slow glBegin validates.
enum : uint32_t { GL_TEXTURE_CHANGED = 0x200 };

struct GlRenderInfo {
  uint32_t summary[3];  // bit 0 host geometry, bit 1 software raster
  uint32_t lastAppliedSummary;
  uint32_t reasons[3];
  uint32_t hostGeometryMask[3];
  uint32_t softwareRasterMask[3];
  uint32_t levelCount;  // texture levels a board texture can have
  uint32_t tableBits;
  uint32_t localChanges;  // values of the primitive-buffer path not yet handed on
  int (*flushProc)(GlContext* gc);  // empties the primitive buffer before other work
  uint32_t ditherOption;  // GL_DITHER_OPTION_OFF: dithering stays off on the board
};
enum : uint32_t { GL_DITHER_OPTION_OFF = 0x10 };
// The local-change word: values of the primitive-buffer path not yet handed on.
enum : uint32_t {
  GL_LOCAL_COLOR = 0x1,
  GL_LOCAL_INDEX = 0x2,
  GL_LOCAL_EDGE = 0x4,
  GL_LOCAL_TEXCOORD = 0x8,
  GL_LOCAL_NORMAL = 0x10,
};

// Masks and the host-geometry reason of a new context.
void __glInitRenderInfo(GlContext* gc);
void ql_set_render_info(GlContext* gc, uint32_t reason, uint32_t classes);
void ql_clear_render_info(GlContext* gc, uint32_t reason, uint32_t classes);
void ql_set_dc_info(GlContext* gc, uint32_t reason, uint32_t classes);
void ql_set_sp_info(GlContext* gc, uint32_t reason, uint32_t classes);
void _ql_set_proc_ptrs(GlContext* gc, int force);
void update_local_changes(GlContext* gc);
void set_begin_fds_fast(GlContext* gc);
void set_begin_fds_slow(GlContext* gc);
void set_end_fds_fast(GlContext* gc);
void set_end_fds_slow(GlContext* gc);
