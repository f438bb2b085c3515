// The optimised array engine's one-light fast path run, which the loops of
// consecutive elements and unsigned-byte index lists (urparraylit.cc) and of
// short and int index lists (urparraylitindexed.cc) take in, and those with
// texture coordinates (urparraylittex.cc).
#pragma once
#include "oglnt/urp/urparrayloop.h"
#include "oglnt/urp/urplitrun.h"

namespace urparr {
// The elements from i on through the one-light fast path in the engine's
// loop (urpLitRuns), each element into the current record, and the colour
// hook, as the optimised loop does them; stay false where the run does not
// apply for the rest of the draw.
template <class Index, bool Tex, int C, bool Normal, UrpLitKind Kind, bool OneStep>
int32_t litRun(GlContext* gc, int32_t i, int32_t count, const void* indices, const uint8_t*& t, const uint8_t*& c,
               const uint8_t*& n, const uint8_t*& v, int32_t tStep, int32_t cStep, int32_t nStep, int32_t vStep,
               bool& stay) {
  const ArrayElements<Index, C, Normal, OneStep> plain{indices, c, n, v, i, cStep, nStep, vStep, _mm_set_ss(1.0f)};
  const uint32_t given = arraysGive<Tex, C, Normal>(gc->urp);
  int32_t j;
  if constexpr (Tex) {
    TexArrayElements<Index, C, Normal> elements{plain, t, tStep};
    j = urpLitRuns<Kind>(gc, i, count, given, elements, stay);
  } else {
    auto elements = plain;
    j = urpLitRuns<Kind>(gc, i, count, given, elements, stay);
  }
  advance<Index, C, Normal, Tex>(i, j, c, n, v, cStep, nStep, vStep, &t, tStep);
  return j;
}

// The lit loops of the combinations with texture coordinates (Tex) or
// without for the index kind Index, by the engine word's bits of the
// combination. The textured ones light from a normal array.
template <class Index, bool Tex>
OptimizedLoop litLoopOf(uint32_t flags) {
  struct Row {
    uint32_t flags;
    OptimizedLoop loop;
  };
#define URP_LIT_ROW(C, Normal) {engineRow(Tex, C, Normal), optimizedLoop<Index, Tex, C, Normal, URP_STAGE_LIT>}
  if constexpr (Tex) {
    static constexpr Row kRows[] = {URP_LIT_ROW(0, true), URP_LIT_ROW(3, true), URP_LIT_ROW(4, true)};
    for (const Row& r : kRows)
      if (r.flags == flags) return r.loop;
  } else {
    static constexpr Row kRows[] = {URP_LIT_ROW(0, false), URP_LIT_ROW(3, false), URP_LIT_ROW(4, false),
                                    URP_LIT_ROW(0, true),  URP_LIT_ROW(3, true),  URP_LIT_ROW(4, true)};
    for (const Row& r : kRows)
      if (r.flags == flags) return r.loop;
  }
#undef URP_LIT_ROW
  return nullptr;
}
// Those of short and int index lists (urparraylitindexed.cc).
OptimizedLoop litLoopIndexed(uint32_t flags, int index);
}  // namespace urparr
