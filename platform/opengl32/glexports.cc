// The 336 OpenGL 1.1 functions: each jumps through the calling thread's client
// procedure table, at its position in gl11procs.def. Without a current context
// that is the table of entries that do nothing and return zero.
#include <GL/gl.h>

#include "icd.h"

namespace {
template <class R>
R noResult() {
  return R();
}

// The entries of the table of a thread without a current context.
#define GL11(Name, Ret, Params, Args) \
  Ret GLAPIENTRY none##Name Params { return noResult<Ret>(); }
#include "gl11procs.def"
#undef GL11
}  // namespace

const GlClientTable IcdNoContextTable = {GLPOS_COUNT,
                                         {
#define GL11(Name, Ret, Params, Args) reinterpret_cast<PROC>(reinterpret_cast<void (*)()>(none##Name)),
#include "gl11procs.def"
#undef GL11
                                         }};

#define GL11(Name, Ret, Params, Args)                                                                            \
  extern "C" GLAPI Ret GLAPIENTRY gl##Name Params {                                                              \
    return reinterpret_cast<Ret(GLAPIENTRY*) Params>(reinterpret_cast<void (*)()>(IcdTable->entries[GLPOS_##Name])) \
        Args;                                                                                                    \
  }
#include "gl11procs.def"
#undef GL11
