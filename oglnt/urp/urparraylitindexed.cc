// The optimised array engine's loops of short and int index lists with the
// one-light fast path taken in, for the combinations without texture
// coordinates.
#include "oglnt/urp/urparraylit.h"

urparr::OptimizedLoop urparr::litLoopIndexed(uint32_t flags, int index) {
  return index == 2 ? litLoopOf<IndexOf<GLushort>, false>(flags) : litLoopOf<IndexOf<GLuint>, false>(flags);
}
