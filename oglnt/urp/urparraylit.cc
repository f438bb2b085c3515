// The optimised array engine's loops with the one-light fast path taken in
// (urplitrun.h), for the combinations without texture coordinates: those of
// consecutive elements and of unsigned-byte index lists here, those of short
// and int index lists in urparraylitindexed.cc (two units of like size); the
// combinations with them in urparraylittex.cc.
#include "oglnt/urp/urparraylit.h"

urparr::OptimizedLoop urparr::litLoop(uint32_t flags, int index) {
  if (flags & URP_ARR_TEXCOORD) return litTexLoop(flags, index);
  if (index > 1) return litLoopIndexed(flags, index);
  return index ? litLoopOf<IndexOf<GLubyte>, false>(flags) : litLoopOf<NoIndex, false>(flags);
}
