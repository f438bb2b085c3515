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

// The context current on this thread as the gl* entries read it: a copy of the
// thread block's currentContext in a thread-local word of the driver's own, so
// that one load fetches it. Every change goes through GlSetCurrentContext,
// which keeps the two equal.
extern __thread GlContext* GlEntryContext __attribute__((tls_model("initial-exec")));
inline void GlSetCurrentContext(GlThreadBlock* tb, GlContext* gc) {
  tb->currentContext = gc;
  GlEntryContext = gc;
}
inline GlContext* GlGetCurrentContext() {
  GlThreadBlock* tb = GlGetThreadBlock();
  return tb ? tb->currentContext : nullptr;
}
