// The OpenGL 1.1 client procedure table that DrvSetContext returns: the entry
// count, then the 336 gl* entries in the order of gl11procs.def.
#pragma once
#include <windows.h>

constexpr int GL_CLT_PROC_COUNT = 336;

struct GlCltProcTable {
  int count;
  PROC entries[GL_CLT_PROC_COUNT];
};
static_assert(sizeof(GlCltProcTable) == 4 + GL_CLT_PROC_COUNT * 4);

extern const GlCltProcTable glCltProcTable;
extern const void* const glCltProcTablePtr;
