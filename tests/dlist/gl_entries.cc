// The gl* functions for tests inside the driver's objects: each jumps through
// the client procedure table, as the runtime's exports do.
#include <GL/gl.h>
#include "oglnt/frontend/clttable.h"

namespace {
enum {
#define GL11(Name, Ret, Params, Args) POS_##Name,
#include "gl11procs.def"
#undef GL11
};
}  // namespace

#define GL11(Name, Ret, Params, Args)                                                                             \
  extern "C" GLAPI Ret GLAPIENTRY gl##Name Params {                                                           \
    return reinterpret_cast<Ret(GLAPIENTRY*) Params>(reinterpret_cast<void (*)()>(glCltProcTable.entries[POS_##Name])) \
        Args;                                                                                                 \
  }
#include "gl11procs.def"
#undef GL11
