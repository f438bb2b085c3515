// The optimised array engine's loops of consecutive elements with the
// one-light fast path taken in (urplitrun.h), for the combinations without
// texture coordinates.
#include "oglnt/urp/urparraylit.h"

urparr::OptimizedLoop urparr::litLoop(uint32_t flags, int index) {
  return index ? litLoopIndexed(flags, index) : litLoopOf<NoIndex>(flags);
}
