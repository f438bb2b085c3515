// DMA bytes the display driver was handed since the last call, read from its
// request recorder: what the benchmarks report per vertex or fragment.
#pragma once
#include <cstdint>
#include "display/display_test.h"
#include "oglnt/glescape.h"
#include "program_window.h"

// The benchmarks' window: double-buffered 32-bit RGBA without depth.
inline const ProgramWindowFormat kBenchFormat{PFD_DOUBLEBUFFER, PFD_TYPE_RGBA, 32, 0, 0};

inline uint64_t submittedBytes() {
  uint64_t total = 0;
  for (const DispRequest& r : DispTestTakeRequests()) {
    if (r.subCommand != OGLCMD_FLUSH_DMA || r.in.size() < sizeof(UrpFlushDmaRequest)) continue;
    total += reinterpret_cast<const UrpFlushDmaRequest*>(r.in.data())->bytes;
  }
  return total;
}
