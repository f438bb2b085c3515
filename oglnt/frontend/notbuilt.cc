// Definitions for the implementations that are not built yet: each records
// GL_INVALID_OPERATION, remembers its name for diagnostics and returns a zero
// result, so that reaching one is seen instead of silently doing nothing.
#include <tuple>
#include <type_traits>

#include "oglnt/glcontext.h"

namespace {
thread_local const char* lastNotBuilt;

template <class F>
struct GlNbSig;
template <class R, class... A>
struct GlNbSig<R(GlContext*, A...)> {
  using Ret = R;
  template <int I>
  using Arg = std::tuple_element_t<I, std::tuple<A...>>;
};
template <class F>
using GlNbRet = typename GlNbSig<F>::Ret;
template <class F, int I>
using GlNbArg = typename GlNbSig<F>::template Arg<I>;

template <class R>
R notBuilt(GlContext* gc, const char* name) {
  lastNotBuilt = name;
  __glSetError(gc, GL_INVALID_OPERATION);
  return R();
}
}  // namespace

const char* __glTakeLastNotBuilt() {
  const char* name = lastNotBuilt;
  lastNotBuilt = nullptr;
  return name;
}

// The parameter list of a function of type F with N parameters after the context.
#define GL_NB_A(F, I) , GlNbArg<F, I>
#define GL_NB_PARAMS_0(F) (GlContext * gc)
#define GL_NB_PARAMS_1(F) (GlContext * gc GL_NB_A(F, 0))
#define GL_NB_PARAMS_2(F) (GlContext * gc GL_NB_A(F, 0) GL_NB_A(F, 1))
#define GL_NB_PARAMS_3(F) (GlContext * gc GL_NB_A(F, 0) GL_NB_A(F, 1) GL_NB_A(F, 2))
#define GL_NB_PARAMS_4(F) (GlContext * gc GL_NB_A(F, 0) GL_NB_A(F, 1) GL_NB_A(F, 2) GL_NB_A(F, 3))
#define GL_NB_PARAMS_5(F) (GlContext * gc GL_NB_A(F, 0) GL_NB_A(F, 1) GL_NB_A(F, 2) GL_NB_A(F, 3) GL_NB_A(F, 4))
#define GL_NB_PARAMS_6(F) \
  (GlContext * gc GL_NB_A(F, 0) GL_NB_A(F, 1) GL_NB_A(F, 2) GL_NB_A(F, 3) GL_NB_A(F, 4) GL_NB_A(F, 5))
#define GL_NB_PARAMS_7(F) \
  (GlContext * gc GL_NB_A(F, 0) GL_NB_A(F, 1) GL_NB_A(F, 2) GL_NB_A(F, 3) GL_NB_A(F, 4) GL_NB_A(F, 5) GL_NB_A(F, 6))
#define GL_NB_PARAMS_8(F)                                                                                           \
  (GlContext * gc GL_NB_A(F, 0) GL_NB_A(F, 1) GL_NB_A(F, 2) GL_NB_A(F, 3) GL_NB_A(F, 4) GL_NB_A(F, 5) GL_NB_A(F, 6) \
                   GL_NB_A(F, 7))
#define GL_NB_PARAMS_9(F)                                                                                           \
  (GlContext * gc GL_NB_A(F, 0) GL_NB_A(F, 1) GL_NB_A(F, 2) GL_NB_A(F, 3) GL_NB_A(F, 4) GL_NB_A(F, 5) GL_NB_A(F, 6) \
                   GL_NB_A(F, 7) GL_NB_A(F, 8))
#define GL_NB_PARAMS_10(F)                                                                                          \
  (GlContext * gc GL_NB_A(F, 0) GL_NB_A(F, 1) GL_NB_A(F, 2) GL_NB_A(F, 3) GL_NB_A(F, 4) GL_NB_A(F, 5) GL_NB_A(F, 6) \
                   GL_NB_A(F, 7) GL_NB_A(F, 8) GL_NB_A(F, 9))

// The definition must be the declared function itself, not an overload: a row
// whose signature or count is wrong fails the static_assert.
#define GL_NOT_BUILT(Fn, Sig, N)                                                                                     \
  GlNbRet<GlCmdFnT_##Sig> Fn GL_NB_PARAMS_##N(GlCmdFnT_##Sig) { return notBuilt<GlNbRet<GlCmdFnT_##Sig>>(gc, #Fn); } \
  static_assert(std::is_same_v<decltype(&Fn), GlCmdFnT_##Sig*>, #Fn " signature");
#include "glnotbuilt.def"
#undef GL_NOT_BUILT
