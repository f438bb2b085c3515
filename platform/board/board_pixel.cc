// One-pixel packets, as the software rasterizer sends its fragments: a point
// of size 1 lights exactly its pixel, and its window depth is the fragment's
// depth word scaled back by 1/16777215, so the plane gets that word again.
#include "board_pixel.h"

uint32_t BoardPixelDepth(double z) {
  const double v = z * 16777215.0;
  if (!(v > 0.0)) return 0;
  if (v >= 16777215.0) return 0xFFFFFF;
  return static_cast<uint32_t>(v);
}
