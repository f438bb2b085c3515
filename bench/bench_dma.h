// DMA bytes the display driver was handed since the last call, read from its
// request recorder: what the benchmarks report per vertex or fragment.
#pragma once
#include <chrono>
#include <cstdint>
#include "display/display_test.h"
#include "oglnt/glescape.h"
#include "program_window.h"
#include <GL/gl.h>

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

inline double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Seconds of `frames` calls of frame, from a finished pipeline to a finished
// one; the submitted-byte count starts again at zero.
template <class F>
double timeFrames(int frames, F&& frame) {
  glFinish();
  submittedBytes();
  const auto start = std::chrono::steady_clock::now();
  for (int f = 0; f < frames; ++f) frame();
  glFinish();
  return secondsSince(start);
}
