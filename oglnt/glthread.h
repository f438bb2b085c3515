// The per-thread block of the client driver, kept in the thread's OpenGL slot.
#pragma once
#include <windows.h>
#include "glescape.h"

struct GlContext;

constexpr unsigned kClipperScratchBytes = 4516;

struct GlThreadBlock {
  GlContext* currentContext;  // the context current on this thread
  HDC currentDC;              // application device context of the last DrvSetContext
  HDC displayDC;              // the thread's own display device context
  UrpDmaBufferDesc* dma;      // the thread's two DMA buffers, filled by the kernel
  void* clipperScratch;       // the clipper's work area
};

inline GlThreadBlock* GlGetThreadBlock() { return static_cast<GlThreadBlock*>(NtCurrentTeb()->glSlot); }
inline GlContext* GlGetCurrentContext() {
  GlThreadBlock* tb = GlGetThreadBlock();
  return tb ? tb->currentContext : nullptr;
}
