// Host memory for the client driver and the rule by which GL errors are recorded.
#pragma once
#include <cstddef>
#include <GL/gl.h>

struct GlContext;

// Process-heap blocks; a failure records GL_OUT_OF_MEMORY in the context (none
// is recorded when the context is null).
void* __glMalloc(GlContext* gc, size_t size, const char* file, int line);
void* __qlMalloc(size_t size);
void* __glCalloc(GlContext* gc, size_t count, size_t size);
void* __glRealloc(GlContext* gc, void* block, size_t oldSize, size_t newSize);
void __glFree(GlContext* gc, void* block);
// Diagnostic hook of the pixel code; records nothing.
void __glError(GlContext* gc, int code);

// Records an error: the first one stays until glGetError takes it.
void __glSetError(GlContext* gc, GLenum code);
// A pipeline state function's error: sets urpError and records it in glError.
void __glSetUrpError(GlContext* gc, GLenum code);

// Frees every record of a singly linked chain.
template <class T>
void __glFreeChain(GlContext* gc, T* head) {
  while (head) {
    T* next = head->next;
    __glFree(gc, head);
    head = next;
  }
}

#define GL_MALLOC(gc, size) __glMalloc((gc), (size), __FILE__, __LINE__)
