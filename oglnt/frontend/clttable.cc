// The OpenGL 1.1 client procedure table that DrvSetContext returns.
#include <windows.h>

struct GlCltProcTable {
  int count;
  PROC entries[336];
};

GlCltProcTable glCltProcTable = {336, {}};
extern const void* const glCltProcTablePtr = &glCltProcTable;
