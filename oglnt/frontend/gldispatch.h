// Dispatch tables: the slot order and the table record, the vertex-procedure
// tables, the process-wide instances and their fillers, the implementations the
// slots and the gl* entries call, and the context's dispatch words.
#pragma once
#include <GL/gl.h>

#include <cstddef>

#include "glforms.h"

struct GlContext;

// Put the context in front of a parenthesised parameter or argument list.
#define GL_GC_PARAMS(...) (GlContext * gc __VA_OPT__(, ) __VA_ARGS__)
#define GL_GC_ARGS(...) (gc __VA_OPT__(, ) __VA_ARGS__)

// GlCmdFnT_<Command>: the type of an implementation of a GL command, the
// context first and then the command's own parameters.
#define GL11(Name, Ret, Params, Args) using GlCmdFnT_##Name = Ret GL_GC_PARAMS Params;
#include "gl11procs.def"
#undef GL11
// The Bitmap slot takes one more argument: 0 when the image comes from the
// application, 1 when a display list replays an image it stored unpacked.
using GlCmdFnT_BitmapFlag = void(GlContext* gc, GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig,
                                 GLfloat xmove, GLfloat ymove, const GLubyte* bitmap, GLboolean fromList);
// A spare slot has no command; only the no-op table fills it.
using GlCmdFnT_Spare = void(GlContext* gc);

// The function type of a slot, by its kind.
#define GLSLOT_FNT_VERTEX(Name) GlCmdFnT_##Name
#define GLSLOT_FNT_LIST(Name) GlCmdFnT_##Name
#define GLSLOT_FNT_LIST_FLAG(Name) GlCmdFnT_##Name##Flag
#define GLSLOT_FNT_NONLIST(Name) GlCmdFnT_##Name
#define GLSLOT_FNT_NONLIST_IMMED(Name) GlCmdFnT_##Name

enum GlDispatchSlot {
#define GLSLOT(N, UPPER, Name, Kind, Impl, Noop) GLSLOT_##UPPER = N,
#define GLSLOT_SPARE(N, Noop) GLSLOT_SPARE_##N = N,
#include "glslots.def"
#undef GLSLOT
#undef GLSLOT_SPARE
  GLSLOT_COUNT = 329
};

// One typed function pointer per slot, in slot order; an empty slot is null.
struct GlDispatchTable {
#define GLSLOT(N, UPPER, Name, Kind, Impl, Noop) GLSLOT_FNT_##Kind(Name) * Name;
#define GLSLOT_SPARE(N, Noop) GlCmdFnT_Spare* spare##N;
#include "glslots.def"
#undef GLSLOT
#undef GLSLOT_SPARE
};
static_assert(sizeof(GlDispatchTable) == GLSLOT_COUNT * sizeof(void*));
#define GLSLOT(N, UPPER, Name, Kind, Impl, Noop) \
  static_assert(offsetof(GlDispatchTable, Name) == N * sizeof(void*) && GLSLOT_##UPPER == N, #Name);
#define GLSLOT_SPARE(N, Noop) static_assert(offsetof(GlDispatchTable, spare##N) == N * sizeof(void*));
#include "glslots.def"
#undef GLSLOT
#undef GLSLOT_SPARE

// The vertex procedures through which the evaluators feed evaluated points.
struct GlVertexProcs {
  GlCmdFnT_Begin* Begin;
  GlCmdFnT_Color4fv* Color4fv;
  GlCmdFnT_Indexfv* Indexfv;
  GlCmdFnT_Normal3fv* Normal3fv;
  GlCmdFnT_TexCoord1fv* TexCoord1fv;
  GlCmdFnT_TexCoord2fv* TexCoord2fv;
  GlCmdFnT_TexCoord3fv* TexCoord3fv;
  GlCmdFnT_TexCoord4fv* TexCoord4fv;
  GlCmdFnT_Vertex3fv* Vertex3fv;
  GlCmdFnT_Vertex3dv* Vertex3dv;
  GlCmdFnT_Vertex4fv* Vertex4fv;
  GlCmdFnT_Vertex4dv* Vertex4dv;
  GlCmdFnT_End* End;
};
static_assert(sizeof(GlVertexProcs) == 13 * sizeof(void*));

// The dispatch words of the context.
struct GlDispatchState {
  const GlDispatchTable* GlCurrentTable;       // the table the gl* entries call
  const GlDispatchTable* GlCurrentImmedTable;  // the immediate table now chosen
  GlDispatchTable* GlSwImmedTable;             // the context's software-path immediate table
  GlDispatchTable* GlHwImmedTable;             // the context's hardware-path immediate table
  // The vertex procedures the evaluators call: &HWprocp on the hardware path,
  // &swProcs on the software path.
  const GlVertexProcs* vertexProcs;
  // The context's own copy of SWprocp. Its Begin follows the Begin slot of the
  // context's immediate tables, so that one context's switch between the fast
  // and the slow Begin never reaches another context.
  GlVertexProcs swProcs;
};

// ---- Instances ---------------------------------------------------------------
// The process-wide tables are built when the driver is loaded: threads may
// call through them while contexts are created. The list-compile tables are
// filled again, through the table slots of the new context's vector, only by
// a creation while no other context lives (no thread calls through them then);
// that fill gives the same tables.
extern GlDispatchTable __glqlLCompTable;         // list compilation, hardware path
extern GlDispatchTable __glurpLCompTable;        // list compilation, software path
extern const GlDispatchTable __glNoopTable;      // no-op functions; never current
extern const GlVertexProcs HWprocp;
extern const GlVertexProcs SWprocp;

// Allocates the context's two immediate tables, zero-filled (creation fills
// them later through the context's board procedure vector); points
// GlCurrentTable and GlCurrentImmedTable at the hardware table, vertexProcs at
// HWprocp, and copies SWprocp into swProcs. Returns false, with nothing left
// allocated, when memory runs out.
bool __glCreateImmedTables(GlContext* gc);
// Frees what __glCreateImmedTables made and clears the dispatch words; for a
// context whose tables were never made it does nothing.
void __glDestroyImmedTables(GlContext* gc);

// ---- Fillers and setters -------------------------------------------------------
// The common fillers and init_Noop_ImmedTable clear all slots first; the others
// write only their own slots. The context is the one being created (unused by
// these fillers; null while the driver loads).
void zanfinit_common_immed_table(GlContext* gc, GlDispatchTable* t);
void zanfinit_sw_immed_table(GlContext* gc, GlDispatchTable* t);
void zanfinit_common_dl_table(GlContext* gc, GlDispatchTable* t);
void zanfinit_hw_dl_table(GlContext* gc, GlDispatchTable* t);
void zanfinit_sw_dl_table(GlContext* gc, GlDispatchTable* t);
void zanfinit_nonlist_table(GlDispatchTable* t);
void init_Noop_ImmedTable(GlDispatchTable* t);
void zanfinit_HWTable(GlVertexProcs* p);
void zanfinit_URPTable(GlVertexProcs* p);
// Begin slot: the fast or the slow Begin; End slot: the fast or the slow End.
void init_begin_fast_table(GlDispatchTable* t);
void init_begin_slow_table(GlDispatchTable* t);
void init_end_fast_table(GlDispatchTable* t);
void init_end_slow_table(GlDispatchTable* t);

// ---- No-op family --------------------------------------------------------------
// Each takes the shape of the slot it is put in.
template <class... A>
void __no_op_void(GlContext*, A...) {}
template <class R, class... A>
R __no_op(GlContext*, A...) {
  return R();
}
template <class R, class... A>
R __no_op_int(GlContext*, A...) {
  return R();
}
GLint __no_error(GlContext* gc);

// ---- Implementations -------------------------------------------------------------
// What the slots of the immediate tables hold.
#define GLSLOT(N, UPPER, Name, Kind, Impl, Noop) GLSLOT_FNT_##Kind(Name) Impl;
#define GLSLOT_SPARE(N, Noop)
#include "glslots.def"
#undef GLSLOT
#undef GLSLOT_SPARE

// The list-compile functions of the listable slots, __gllc_<Command>TS.
#define GLSLOT_LC_VERTEX(Name) GlCmdFnT_##Name __gllc_##Name##TS;
#define GLSLOT_LC_LIST(Name) GlCmdFnT_##Name __gllc_##Name##TS;
#define GLSLOT_LC_LIST_FLAG(Name) GlCmdFnT_##Name##Flag __gllc_##Name##TS;
#define GLSLOT_LC_NONLIST(Name)
#define GLSLOT_LC_NONLIST_IMMED(Name)
#define GLSLOT(N, UPPER, Name, Kind, Impl, Noop) GLSLOT_LC_##Kind(Name)
#define GLSLOT_SPARE(N, Noop)
#include "glslots.def"
#undef GLSLOT
#undef GLSLOT_SPARE

// What the gl* entries call without a table.
#define GL_CALLEE_VERTEX(Name, Callee) GlCmdFnT_##Name Callee;
#define GL_CALLEE_POSITION(Name, Callee) GlCmdFnT_##Name Callee;
#define GL_CALLEE_COLOUR(Name, Callee) GlCmdFnT_##Name Callee;
#define GL_CALLEE_DIRECT(Name, Callee) GlCmdFnT_##Name Callee;
#define GL_CALLEE_FLUSH(Name, Callee) GlCmdFnT_##Name Callee;
#define GL_CALLEE_GETSTRING(Name, Callee) GlCmdFnT_##Name Callee;
#define GL_CALLEE_PRIORITIZE(Name, Callee) GlCmdFnT_##Name Callee;
#define GL_CALLEE_LIST(Name, Callee)
#define GL_CALLEE_BITMAP(Name, Callee)
#define GL_CALLEE_INDEX(Name, Callee)
#define GL_CALLEE_OF(Name, Form, Callee) GL_CALLEE_##Form(Name, Callee)
#define GL_CALLEE(Name, FormAndCallee) GL_CALLEE_OF(Name, FormAndCallee)
#define GL11(Name, Ret, Params, Args) GL_CALLEE(Name, GL_FORM(Name))
#include "gl11procs.def"
#undef GL11

// The vertex procedures of the board's primitive-buffer path, and the Begin,
// End, Enable and Disable variants that the setters and glBegin switch in.
GlCmdFnT_Color4fv __glimql_Color4fvTS;
GlCmdFnT_Normal3fv __glimql_Normal3fvTS;
GlCmdFnT_TexCoord1fv __glimql_TexCoord1fvTS;
GlCmdFnT_TexCoord2fv __glimql_TexCoord2fvTS;
GlCmdFnT_TexCoord3fv __glimql_TexCoord3fvTS;
GlCmdFnT_TexCoord4fv __glimql_TexCoord4fvTS;
GlCmdFnT_Vertex3fv __glimql_Vertex3fvTS;
GlCmdFnT_Vertex3dv __glimql_Vertex3dvTS;
GlCmdFnT_Vertex4fv __glimql_Vertex4fvTS;
GlCmdFnT_Vertex4dv __glimql_Vertex4dvTS;
GlCmdFnT_Begin __glimql_slow_BeginTS;
GlCmdFnT_End __glimql_EndTS;
GlCmdFnT_End __glimql_slow_EndTS;
GlCmdFnT_Enable __glimql_sw_EnableTS;
GlCmdFnT_Disable __glimql_sw_DisableTS;
