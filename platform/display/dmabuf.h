// DMA memory as the display driver hands it to a process: one buffer seen at
// two addresses (the client's and the kernel's second view), each mapping
// followed by an inaccessible guard page.
#pragma once
#include <cstdint>

struct DispDmaBuffer {
  uint8_t* client;
  uint8_t* view;
  uint32_t size;
};
bool DispAllocDmaBuffer(uint32_t size, DispDmaBuffer* buffer);
void DispFreeDmaBuffer(DispDmaBuffer* buffer);
// A page-aligned block with a guard page after it (the shared state blocks).
void* DispAllocGuarded(uint32_t size);
void DispFreeGuarded(void* block, uint32_t size);
