/*
 * Reserves whole-page blocks whose trailing page stays inaccessible, so running off the end faults
 * at once. A DMA buffer maps one memfd twice, making writes through either address visible at the
 * other, while a guarded block is private zeroed memory.
 */
#include "dmabuf.h"
#include <sys/mman.h>
#include <unistd.h>

namespace {
uint32_t pageSize() { return static_cast<uint32_t>(sysconf(_SC_PAGESIZE)); }
// The mask relies on a power-of-two page size: with 4096-byte pages, 5000 becomes 8192 and 4096
// stays.
uint32_t roundUp(uint32_t n) { return (n + pageSize() - 1) & ~(pageSize() - 1); }

uint8_t* mapWithGuard(int fd, uint32_t size) {
  void* region = mmap(nullptr, size + pageSize(), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (region == MAP_FAILED) return nullptr;
  int flags = fd >= 0 ? MAP_SHARED | MAP_FIXED : MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED;
  // MAP_FIXED replaces only the front of the reservation, leaving its last page PROT_NONE.
  if (mmap(region, size, PROT_READ | PROT_WRITE, flags, fd, 0) == MAP_FAILED) {
    munmap(region, size + pageSize());
    return nullptr;
  }
  return static_cast<uint8_t*>(region);
}
}  // namespace

bool DispAllocDmaBuffer(uint32_t size, DispDmaBuffer* b) {
  size = roundUp(size);
  int fd = memfd_create("q7150-dma", MFD_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ftruncate(fd, size) == 0;
  b->client = ok ? mapWithGuard(fd, size) : nullptr;
  b->view = b->client ? mapWithGuard(fd, size) : nullptr;
  // The mappings keep the memory alive without the descriptor.
  close(fd);
  if (!b->view) {
    if (b->client) munmap(b->client, size + pageSize());
    return false;
  }
  // The rounded size is kept because freeing derives the unmap length from it.
  b->size = size;
  return true;
}

void DispFreeDmaBuffer(DispDmaBuffer* b) {
  if (b->client) munmap(b->client, b->size + pageSize());
  if (b->view) munmap(b->view, b->size + pageSize());
  b->client = b->view = nullptr;
}

void* DispAllocGuarded(uint32_t size) { return mapWithGuard(-1, roundUp(size)); }
// Pass the size given at allocation; it is rounded again here.
void DispFreeGuarded(void* block, uint32_t size) {
  if (block) munmap(block, roundUp(size) + pageSize());
}
