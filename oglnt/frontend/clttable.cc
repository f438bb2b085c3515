// The gl* entries and the client procedure table. Each entry takes the calling
// thread's current context and passes the call on in the form glforms.h gives
// for it. The runtime calls the entries only through the table DrvSetContext
// returned, on a thread with one of this driver's contexts current, so they read
// the context without testing it; glFlush and glFinish alone are safe to reach
// on a thread without one (the runtime flushes through them).
#include "clttable.h"

#include "oglnt/core/drv.h"
#include "oglnt/frontend/glsetters.h"
#include "oglnt/glcontext.h"
#include "oglnt/urp/urpinput.h"

namespace {
// Through the generic function type, which is how a table of entries of
// different types is stored.
template <class F>
PROC asProc(F* fn) {
  return reinterpret_cast<PROC>(reinterpret_cast<void (*)()>(fn));
}
}  // namespace

#define GL_ENTRY_HEAD(Ret) GlContext* gc = GlEntryContext;
// Every command but vertex data, which records no pipeline error and does
// not pay for this, begins as fe::beginCommand says.
#define GL_COMMAND_HEAD(Ret) \
  GL_ENTRY_HEAD(Ret)         \
  fe::beginCommand(gc);

// Vertex data: straight to the pipeline unless a list is being compiled. The
// compiling case is a function of its own that the entry jumps to, so that the
// direct case sets up no call.
#define GL_ENTRY_VERTEX(Name, Ret, Params, Args, Callee)                                 \
  namespace compiling {                                                                  \
  [[gnu::noinline]] Ret gl##Name Params {                                                \
    GL_ENTRY_HEAD(Ret)                                                                   \
    return gc->dispatch.GlCurrentTable->Name GL_GC_ARGS Args;                            \
  }                                                                                      \
  }                                                                                      \
  Ret gl##Name Params {                                                                  \
    GL_ENTRY_HEAD(Ret)                                                                   \
    if (!(gc->urp.flags.pf2 & URP_PF2_DIRECT_VERTEX)) return compiling::gl##Name Args; \
    return urpin::Callee GL_GC_ARGS Args;                                                \
  }
// Vertex data in one test of a flag (Flag) that holds only where the body in
// urpin::Fast serves; every other case as VERTEX, out of line.
#define GL_ENTRY_ONE_TEST(Name, Ret, Params, Args, Callee, Flag, Fast)           \
  namespace anywhere {                                                         \
  [[gnu::noinline]] Ret gl##Name Params {                                      \
    GL_ENTRY_HEAD(Ret)                                                         \
    if (!(gc->urp.flags.pf2 & URP_PF2_DIRECT_VERTEX))                          \
      return gc->dispatch.GlCurrentTable->Name GL_GC_ARGS Args;                \
    return urpin::Callee GL_GC_ARGS Args;                                      \
  }                                                                            \
  }                                                                            \
  Ret gl##Name Params {                                                        \
    GL_ENTRY_HEAD(Ret)                                                         \
    if (!(gc->urp.flags.pf2 & Flag)) return anywhere::gl##Name Args;           \
    return urpin::Fast::Callee GL_GC_ARGS Args;                                \
  }
// The vertex itself: the flag holds exactly while vertices go straight to the
// pipeline and glBegin is open.
#define GL_ENTRY_POSITION(Name, Ret, Params, Args, Callee) \
  GL_ENTRY_ONE_TEST(Name, Ret, Params, Args, Callee, URP_PF2_DIRECT_IN_BEGIN, inBegin)
// A colour: the flag holds exactly while vertex data goes straight to the
// pipeline in RGBA mode.
#define GL_ENTRY_COLOUR(Name, Ret, Params, Args, Callee) \
  GL_ENTRY_ONE_TEST(Name, Ret, Params, Args, Callee, URP_PF2_DIRECT_RGBA, rgba)
#define GL_ENTRY_LIST(Name, Ret, Params, Args, Callee)        \
  Ret gl##Name Params {                                       \
    GL_COMMAND_HEAD(Ret)                                      \
    return gc->dispatch.GlCurrentTable->Name GL_GC_ARGS Args; \
  }
// The image comes from the application: flag 0.
#define GL_ENTRY_BITMAP(Name, Ret, Params, Args, Callee)                                                  \
  Ret gl##Name(GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig, GLfloat xmove, GLfloat ymove, \
               const GLubyte* bitmap) {                                                                   \
    GL_COMMAND_HEAD(Ret)                                                                                  \
    gc->dispatch.GlCurrentTable->Name(gc, width, height, xorig, yorig, xmove, ymove, bitmap, GL_FALSE);   \
  }
// Recorded into a list being compiled, and in effect at once in every mode.
#define GL_ENTRY_PRIORITIZE(Name, Ret, Params, Args, Callee) \
  Ret gl##Name Params {                                      \
    GL_COMMAND_HEAD(Ret)                                     \
    gc->dispatch.GlCurrentTable->Name GL_GC_ARGS Args;       \
    Callee GL_GC_ARGS Args;                                  \
  }
#define GL_ENTRY_DIRECT(Name, Ret, Params, Args, Callee) \
  Ret gl##Name Params {                                  \
    GL_COMMAND_HEAD(Ret)                                 \
    return Callee GL_GC_ARGS Args;                       \
  }
// Flush and Finish: the callee does nothing without a current context.
#define GL_ENTRY_FLUSH(Name, Ret, Params, Args, Callee) \
  Ret gl##Name Params { return Callee(GlGetCurrentContext()); }
#define GL_ENTRY_GETSTRING(Name, Ret, Params, Args, Callee)                        \
  Ret gl##Name Params {                                                            \
    if (const char* s = qlPartnerGetString(name)) return reinterpret_cast<Ret>(s); \
    GL_COMMAND_HEAD(Ret)                                                           \
    return Callee GL_GC_ARGS Args;                                                 \
  }
#define GL_ENTRY_INDEX(Name, Ret, Params, Args, Callee) \
  Ret gl##Name Params {                                \
    GL_COMMAND_HEAD(Ret)                               \
    gc->dispatch.GlCurrentTable->Indexf(gc, static_cast<GLfloat>(Callee)); \
  }

#define GL_ENTRY_OF(Name, Ret, Params, Args, Form, Callee) GL_ENTRY_##Form(Name, Ret, Params, Args, Callee)
#define GL_ENTRY(Name, Ret, Params, Args, FormAndCallee) GL_ENTRY_OF(Name, Ret, Params, Args, FormAndCallee)
namespace entry {
#define GL11(Name, Ret, Params, Args) GL_ENTRY(Name, Ret, Params, Args, GL_FORM(Name))
#include "gl11procs.def"
#undef GL11
}  // namespace entry

namespace {
enum {
#define GL11(Name, Ret, Params, Args) GLPOS_##Name,
#include "gl11procs.def"
#undef GL11
  GLPOS_COUNT
};
static_assert(GLPOS_COUNT == GL_CLT_PROC_COUNT);
}  // namespace

const GlCltProcTable glCltProcTable = {GL_CLT_PROC_COUNT,
                                       {
#define GL11(Name, Ret, Params, Args) asProc(entry::gl##Name),
#include "gl11procs.def"
#undef GL11
                                       }};
extern const void* const glCltProcTablePtr = &glCltProcTable;
