// The 336 OpenGL 1.1 functions: each jumps through the calling thread's client
// procedure table, at its position in gl11procs.def. Without a current table a
// call does nothing and returns zero.
#include <GL/gl.h>

#include "icd.h"

namespace {

template <class R>
R noResult() {
  return R();
}
}  // namespace

#define GL11(Name, Ret, Params, Args)                                                                             \
  extern "C" GLAPI Ret GLAPIENTRY gl##Name Params {                                                               \
    const GlClientTable* table_ = IcdCurrentTable();                                                              \
    if (!table_) return noResult<Ret>();                                                                          \
    return reinterpret_cast<Ret(GLAPIENTRY*) Params>(reinterpret_cast<void (*)()>(table_->entries[GLPOS_##Name])) \
        Args;                                                                                                     \
  }
#include "gl11procs.def"
#undef GL11
