// Dispatch-table instances: the fillers of the immediate, list-compile and
// no-op tables, the Begin and End setters, the two vertex-procedure tables, the
// process-wide instances and the context's own immediate tables.
#include "oglnt/glcontext.h"

// The acts-at-once slots whose function is the same in the immediate and the
// list-compile tables.
void zanfinit_nonlist_table(GlDispatchTable* t) {
#define GLSLOT_NL_NONLIST(Name, Impl) t->Name = Impl;
#define GLSLOT_NL_NONLIST_IMMED(Name, Impl)
#define GLSLOT_NL_VERTEX(Name, Impl)
#define GLSLOT_NL_LIST(Name, Impl)
#define GLSLOT_NL_LIST_FLAG(Name, Impl)
#define GLSLOT(N, UPPER, Name, Kind, Impl, Noop) GLSLOT_NL_##Kind(Name, Impl)
#define GLSLOT_SPARE(N, Noop)
#include "oglnt/frontend/glslots.def"
#undef GLSLOT
#undef GLSLOT_SPARE
}

// Every slot of the immediate tables but the vertex data and the spares.
void zanfinit_common_immed_table(GlContext*, GlDispatchTable* t) {
  *t = GlDispatchTable{};
  zanfinit_nonlist_table(t);
#define GLSLOT_CI_NONLIST(Name, Impl)
#define GLSLOT_CI_NONLIST_IMMED(Name, Impl) t->Name = Impl;
#define GLSLOT_CI_VERTEX(Name, Impl)
#define GLSLOT_CI_LIST(Name, Impl) t->Name = Impl;
#define GLSLOT_CI_LIST_FLAG(Name, Impl) t->Name = Impl;
#define GLSLOT(N, UPPER, Name, Kind, Impl, Noop) GLSLOT_CI_##Kind(Name, Impl)
#define GLSLOT_SPARE(N, Noop)
#include "oglnt/frontend/glslots.def"
#undef GLSLOT
#undef GLSLOT_SPARE
}

// The vertex-data slots: the pipeline's own entries.
void zanfinit_sw_immed_table(GlContext*, GlDispatchTable* t) {
#define GLSLOT_SW_NONLIST(Name, Impl)
#define GLSLOT_SW_NONLIST_IMMED(Name, Impl)
#define GLSLOT_SW_VERTEX(Name, Impl) t->Name = Impl;
#define GLSLOT_SW_LIST(Name, Impl)
#define GLSLOT_SW_LIST_FLAG(Name, Impl)
#define GLSLOT(N, UPPER, Name, Kind, Impl, Noop) GLSLOT_SW_##Kind(Name, Impl)
#define GLSLOT_SPARE(N, Noop)
#include "oglnt/frontend/glslots.def"
#undef GLSLOT
#undef GLSLOT_SPARE
}

// The list-compile tables: a compile function in every listable slot, the
// acts-at-once functions, IsEnabled; ReadPixels, SelectBuffer and the spares
// stay empty.
void zanfinit_common_dl_table(GlContext*, GlDispatchTable* t) {
  *t = GlDispatchTable{};
  zanfinit_nonlist_table(t);
#define GLSLOT_DL_NONLIST(Name)
#define GLSLOT_DL_NONLIST_IMMED(Name)
#define GLSLOT_DL_VERTEX(Name) t->Name = __gllc_##Name##TS;
#define GLSLOT_DL_LIST(Name) t->Name = __gllc_##Name##TS;
#define GLSLOT_DL_LIST_FLAG(Name) t->Name = __gllc_##Name##TS;
#define GLSLOT(N, UPPER, Name, Kind, Impl, Noop) GLSLOT_DL_##Kind(Name)
#define GLSLOT_SPARE(N, Noop)
#include "oglnt/frontend/glslots.def"
#undef GLSLOT
#undef GLSLOT_SPARE
  t->IsEnabled = __glimql_IsEnabledTS;
}

// The board has nothing of its own to add to either list-compile table.
void zanfinit_hw_dl_table(GlContext*, GlDispatchTable*) {}
void zanfinit_sw_dl_table(GlContext*, GlDispatchTable*) {}

void init_Noop_ImmedTable(GlDispatchTable* t) {
  *t = GlDispatchTable{};
#define GLSLOT_NOOP_VOID(Member) t->Member = __no_op_void;
#define GLSLOT_NOOP_ZERO(Member) t->Member = __no_op;
#define GLSLOT_NOOP_INT(Member) t->Member = __no_op_int;
#define GLSLOT_NOOP_NONE(Member)
#define GLSLOT(N, UPPER, Name, Kind, Impl, Noop) GLSLOT_NOOP_##Noop(Name)
#define GLSLOT_SPARE(N, Noop) GLSLOT_NOOP_##Noop(spare##N)
#include "oglnt/frontend/glslots.def"
#undef GLSLOT
#undef GLSLOT_SPARE
}

GLint __no_error(GlContext*) { return 0; }

void init_begin_fast_table(GlDispatchTable* t) { t->Begin = __glimql_BeginTS; }
void init_begin_slow_table(GlDispatchTable* t) { t->Begin = __glimql_slow_BeginTS; }
void init_end_fast_table(GlDispatchTable* t) { t->End = __glimql_EndTS; }
void init_end_slow_table(GlDispatchTable* t) { t->End = __glimql_slow_EndTS; }

// Hardware path: the board's primitive-buffer procedures.
void zanfinit_HWTable(GlVertexProcs* p) {
  *p = GlVertexProcs{__glimql_BeginTS,       __glimql_Color4fvTS,    __glimql_IndexfvTS,     __glimql_Normal3fvTS,
                     __glimql_TexCoord1fvTS, __glimql_TexCoord2fvTS, __glimql_TexCoord3fvTS, __glimql_TexCoord4fvTS,
                     __glimql_Vertex3fvTS,   __glimql_Vertex3dvTS,   __glimql_Vertex4fvTS,   __glimql_Vertex4dvTS,
                     __glimql_EndTS};
}

// Software path: the pipeline's entries, with the slow Begin.
void zanfinit_URPTable(GlVertexProcs* p) {
  *p =
      GlVertexProcs{__glimql_slow_BeginTS, __QL_Color4fvTS,    __glimql_IndexfvTS, __QL_Normal3fvTS, __QL_TexCoord1fvTS,
                    __QL_TexCoord2fvTS,    __QL_TexCoord3fvTS, __QL_TexCoord4fvTS, __QL_Vertex3fvTS, __QL_Vertex3dvTS,
                    __QL_Vertex4fvTS,      __QL_Vertex4dvTS,   __QL_EndTS};
}

namespace {
using TableFiller = void(GlContext*, GlDispatchTable*);
GlDispatchTable buildTable(TableFiller* common, TableFiller* hook) {
  GlDispatchTable t;
  common(nullptr, &t);
  hook(nullptr, &t);
  return t;
}
GlVertexProcs buildProcs(void (*fill)(GlVertexProcs*)) {
  GlVertexProcs p;
  fill(&p);
  return p;
}
}  // namespace

// Built while the driver is loaded, before any thread can call through them.
GlDispatchTable __glqlLCompTable = buildTable(zanfinit_common_dl_table, zanfinit_hw_dl_table);
GlDispatchTable __glurpLCompTable = buildTable(zanfinit_common_dl_table, zanfinit_sw_dl_table);
const GlDispatchTable __glNoopTable = [] {
  GlDispatchTable t;
  init_Noop_ImmedTable(&t);
  return t;
}();
const GlVertexProcs HWprocp = buildProcs(zanfinit_HWTable);
const GlVertexProcs SWprocp = buildProcs(zanfinit_URPTable);

bool __glCreateImmedTables(GlContext* gc) {
  GlDispatchState& d = gc->dispatch;
  d.GlHwImmedTable = static_cast<GlDispatchTable*>(__glCalloc(nullptr, 1, sizeof(GlDispatchTable)));
  d.GlSwImmedTable = static_cast<GlDispatchTable*>(__glCalloc(nullptr, 1, sizeof(GlDispatchTable)));
  if (!d.GlHwImmedTable || !d.GlSwImmedTable) {
    __glDestroyImmedTables(gc);
    return false;
  }
  d.GlCurrentTable = d.GlCurrentImmedTable = d.GlHwImmedTable;
  d.vertexProcs = &HWprocp;
  d.swProcs = SWprocp;
  return true;
}

void __glDestroyImmedTables(GlContext* gc) {
  GlDispatchState& d = gc->dispatch;
  __glFree(gc, d.GlHwImmedTable);
  __glFree(gc, d.GlSwImmedTable);
  d = GlDispatchState{};
}
