// The static context's fast paths for lit and line-strip geometry.
#include "urplight.h"

void urpftsOptimizeFastPaths(GlContext*) {}
