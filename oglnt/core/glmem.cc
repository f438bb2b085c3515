// Memory wrappers around the local heap and GL error recording.
#include "oglnt/glmem.h"
#include <cstdint>
#include "oglnt/glcontext.h"

void __glSetError(GlContext* gc, GLenum code) {
  if (gc && gc->glError == GL_NO_ERROR) gc->glError = code;
}

void __glSetUrpError(GlContext* gc, GLenum code) {
  gc->urpError = code;
  __glSetError(gc, code);
}

void* __glMalloc(GlContext* gc, size_t size, const char*, int) {
  if (size == 0) return nullptr;
  void* p = LocalAlloc(LMEM_FIXED, size);
  if (!p) __glSetError(gc, GL_OUT_OF_MEMORY);
  return p;
}

void* __qlMalloc(size_t size) { return __glMalloc(GlGetCurrentContext(), size, nullptr, 0); }

void* __glCalloc(GlContext* gc, size_t count, size_t size) {
  uint64_t total = static_cast<uint64_t>(count) * size;
  if (total == 0) return nullptr;
  void* p = total > UINT32_MAX ? nullptr : LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, static_cast<SIZE_T>(total));
  if (!p) __glSetError(gc, GL_OUT_OF_MEMORY);
  return p;
}

// A block with an unknown old size is still reallocated, never dropped: the
// heap knows its size and keeps its contents.
void* __glRealloc(GlContext* gc, void* block, size_t, size_t newSize) {
  if (!block) return __glMalloc(gc, newSize, nullptr, 0);
  if (newSize == 0) {
    LocalFree(block);
    return nullptr;
  }
  void* p = LocalReAlloc(block, newSize, LMEM_MOVEABLE);
  if (!p) __glSetError(gc, GL_OUT_OF_MEMORY);
  return p;
}

void __glFree(GlContext*, void* block) {
  if (block) LocalFree(block);
}

void __glError(GlContext*, int) {}
