// The optimised array engine's one-light fast path run, which the loops of
// consecutive elements and unsigned-byte index lists (urparraylit.cc) and of
// short and int index lists (urparraylitindexed.cc) take in.
#pragma once
#include "oglnt/urp/urparrayloop.h"
#include "oglnt/urp/urplitrun.h"

namespace urparr {
// The elements from i on through the one-light fast path in the engine's
// loop (urpLitRuns): each element into the current record, and the colour
// hook, as the optimised loop does them; stay false where the run does not
// apply for the rest of the draw.
// OneStep: the colours, normals and positions share their step, and each
// element's are reached from its colour's, at fixed distances.
template <class Index, int C, bool Normal, UrpLitKind Kind, bool OneStep>
int32_t litRun(GlContext* gc, int32_t i, int32_t count, const void* indices, const uint8_t*& c, const uint8_t*& n,
               const uint8_t*& v, int32_t cStep, int32_t nStep, int32_t vStep, bool& stay) {
  static_assert(!OneStep || (C && Normal));
  static constexpr bool indexed = !std::is_void_v<typename Index::Type>;
  // Elements reached from their number: consecutive ones from element i's
  // pointers.
  const int64_t from = indexed ? 0 : i;
  struct Source {
    static constexpr bool colours() { return C != 0; }
    const void* indices;
    const uint8_t *c, *n, *v;  // element 0 (indexed) or i (consecutive)
    int64_t from;
    int32_t cStep, nStep, vStep;
    __m128 one;
    // Element j's colour (A, R, G, B x 256; none without a colour array), its
    // position and its normal (the record's without a normal array).
    __m128 fetch(int32_t j, UrpVertex* cv, __m128& obj, const float*& normal) const {
      const int64_t e = indexed ? elementOf<Index>(indices, j) : j - from;
      const uint8_t* const ce = C ? c + e * cStep : nullptr;
      normal = Normal ? reinterpret_cast<const float*>(OneStep ? ce + (n - c) : n + e * nStep) : cv->normal;
      obj = load3(OneStep ? ce + (v - c) : v + e * vStep, one);
      if constexpr (C == 0) return _mm_setzero_ps();
      else return urpColourWords<C>(ce);
    }
    void store(UrpVertex* cv, __m128 obj, const float* normal) const {
      if (Normal) std::memcpy(cv->normal, normal, 3 * sizeof(float));
      urpStore4(cv->obj, obj);
    }
    void done(__m128) const {}
  } source{indices, c, n, v, from, cStep, nStep, vStep, _mm_set_ss(1.0f)};
  const int32_t j = urpLitRuns<Kind>(gc, i, count, 0, source, stay);
  if (!indexed) c += (j - i) * cStep, n += (j - i) * nStep, v += (j - i) * vStep;
  return j;
}

// The lit loops of the combinations without texture coordinates for the
// index kind Index, by the engine word's low byte.
template <class Index>
OptimizedLoop litLoopOf(uint32_t flags) {
  struct Row {
    uint32_t flags;
    OptimizedLoop loop;
  };
  static constexpr Row kRows[] = {
      {0x40, optimizedLoop<Index, false, 0, false, URP_STAGE_LIT>}, {0x44, optimizedLoop<Index, false, 3, false, URP_STAGE_LIT>},
      {0x48, optimizedLoop<Index, false, 4, false, URP_STAGE_LIT>}, {0x60, optimizedLoop<Index, false, 0, true, URP_STAGE_LIT>},
      {0x64, optimizedLoop<Index, false, 3, true, URP_STAGE_LIT>},  {0x68, optimizedLoop<Index, false, 4, true, URP_STAGE_LIT>},
  };
  for (const Row& r : kRows)
    if (r.flags == flags) return r.loop;
  return nullptr;
}
// Those of short and int index lists (urparraylitindexed.cc).
OptimizedLoop litLoopIndexed(uint32_t flags, int index);
}  // namespace urparr
