// The optimised array engine's loops with the one-light fast path taken in
// for the combinations with texture coordinates (the textured lit run), for
// every kind of element numbers.
#include "oglnt/urp/urparraylit.h"

urparr::OptimizedLoop urparr::litTexLoop(uint32_t flags, int index) {
  switch (index) {
    case 0: return litLoopOf<NoIndex, true>(flags);
    case 1: return litLoopOf<IndexOf<GLubyte>, true>(flags);
    case 2: return litLoopOf<IndexOf<GLushort>, true>(flags);
    default: return litLoopOf<IndexOf<GLuint>, true>(flags);
  }
}
