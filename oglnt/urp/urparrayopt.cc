// The optimised array engine: all-float layouts walked by pointer
// increments, one loop per combination of arrays and kind of element
// numbers, and one for each unlit stage the loop takes in (with texture
// coordinates, the orthographic and perspective stages, textured).
#include "oglnt/urp/urparrayloop.h"

using namespace urparr;

namespace {
// One loop for each combination and kind of element numbers, and one for each
// unlit stage taken in (the lit one: urparraylit.cc).
struct OptimizedRow {
  uint32_t flags;  // the engine word's bits of the combination (engineRow)
  OptimizedLoop loops[4];  // consecutive, unsigned byte, short and int indexes
  OptimizedLoop inlined[3][4];  // the stage taken in: ORTHO, PERSP, PERSP_TRIVIAL (none with texture coordinates)
};
template <bool Tex, int C, bool Normal>
constexpr OptimizedRow row() {
  OptimizedRow r{engineRow(Tex, C, Normal), {}, {}};
  const auto plain = loopsOf<Tex, C, Normal, URP_STAGE_CALL>();
  for (int i = 0; i < 4; ++i) r.loops[i] = plain[i];
  const std::array<OptimizedLoop, 4> stages[2] = {loopsOf<Tex, C, Normal, URP_STAGE_ORTHO>(),
                                                  loopsOf<Tex, C, Normal, URP_STAGE_PERSP>()};
  for (int s = 0; s < 2; ++s)
    for (int i = 0; i < 4; ++i) r.inlined[s][i] = stages[s][i];
  if constexpr (!Tex) {
    const auto trivial = loopsOf<Tex, C, Normal, URP_STAGE_PERSP_TRIVIAL>();
    for (int i = 0; i < 4; ++i) r.inlined[2][i] = trivial[i];
  }
  return r;
}
constexpr OptimizedRow kOptimized[] = {
    row<false, 0, false>(), row<true, 0, false>(), row<false, 3, false>(), row<false, 4, false>(),
    row<true, 3, false>(),  row<true, 4, false>(), row<false, 0, true>(),  row<true, 0, true>(),
    row<false, 3, true>(),  row<false, 4, true>(), row<true, 3, true>(),   row<true, 4, true>(),
};
int loopOf(GLenum indexType, bool indexed) {
  if (!indexed) return 0;
  return indexType == GL_UNSIGNED_BYTE ? 1 : indexType == GL_UNSIGNED_SHORT ? 2 : 3;
}

}  // namespace

void urpftsProcessArrayElementsOptimized(GlContext* gc, int32_t first, int32_t count, GLenum indexType, bool indexed,
                                         const void* indices) {
  const uint32_t flags = gc->urp.arrays.engine & kEngineRowBits;
  const int loop = loopOf(indexType, indexed);
  const UrpState& u = gc->urp;
  const UrpVertexFn installed = u.procs.vertexProc;
  // (a colour hook, or colour words that hold an index, leave the stage to its function)
  const bool plain = !u.procs.colorProc && (!(u.arrays.engine & (URP_ARR_COLOR3 | URP_ARR_COLOR4)) || !(u.flags.pf & URP_PF_INDEX_MODE));
  const bool lit = u.lit.proc && installed == u.lit.proc;
  const bool colours = !(u.arrays.engine & (URP_ARR_COLOR3 | URP_ARR_COLOR4)) || !(u.flags.pf & URP_PF_INDEX_MODE);
  // (textured, the core function's textured packets, unlit)
  const int stage = lit && colours ? URP_STAGE_LIT
                    : !plain       ? URP_STAGE_CALL
                    : (flags & URP_ARR_TEXCOORD) ? urpInlineTexStageOf(gc, installed)
                                                 : urpInlineStageOf(gc, installed);
  for (const OptimizedRow& r : kOptimized) {
    if (r.flags != flags) continue;
    const OptimizedLoop chosen = stage == URP_STAGE_LIT    ? litLoop(flags, loop)
                                : stage != URP_STAGE_CALL ? r.inlined[stage - 1][loop]
                                                          : nullptr;
    return (chosen ? chosen : r.loops[loop])(gc, first, count, indices, installed);
  }
}
