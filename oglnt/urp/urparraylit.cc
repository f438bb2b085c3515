// The optimised array engine's loops with the one-light fast path taken in
// (urplitrun.h), for the combinations without texture coordinates: those of
// consecutive elements and of unsigned-byte index lists here, those of short
// and int index lists in urparraylitindexed.cc (two units of like size).
#include "oglnt/urp/urparraylit.h"

urparr::OptimizedLoop urparr::litLoop(uint32_t flags, int index) {
  if (index > 1) return litLoopIndexed(flags, index);
  return index ? litLoopOf<IndexOf<GLubyte>>(flags) : litLoopOf<NoIndex>(flags);
}
