// The 336 OpenGL 1.1 functions: each jumps through the calling thread's copy of
// its client procedure table, at its position in gl11procs.def. Without a
// current context that is the table of entries that do nothing and return zero.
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

// A thread starts with the no-context entries.
__thread PROC IcdDispatch[GLPOS_COUNT] __attribute__((tls_model("initial-exec"), visibility("hidden"))) = {
#define GL11(Name, Ret, Params, Args) reinterpret_cast<PROC>(reinterpret_cast<void (*)()>(none##Name)),
#include "gl11procs.def"
#undef GL11
};

void IcdSetTable(const GlClientTable* t) {
  IcdTable = t;
  const int n = t->count < GLPOS_COUNT ? t->count : GLPOS_COUNT;
  for (int i = 0; i < GLPOS_COUNT; ++i) IcdDispatch[i] = i < n ? t->entries[i] : IcdNoContextTable.entries[i];
}

#define GL11(Name, Ret, Params, Args)                                                                          \
  extern "C" GLAPI Ret GLAPIENTRY gl##Name Params {                                                            \
    return reinterpret_cast<Ret(GLAPIENTRY*) Params>(reinterpret_cast<void (*)()>(IcdDispatch[GLPOS_##Name])) \
        Args;                                                                                                  \
  }
#include "gl11procs.def"
#undef GL11
