// The process's local heap. Blocks carry their size in a small header so that
// LocalReAlloc and LocalSize work; a test can make the n-th allocation fail.
#include <windows.h>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include "nt_test.h"

namespace {
// Implements the local heap on malloc, with a header in front of each block that holds its size
// and a marker. Callers get the address just past the header, and the other functions step back
// over it and check the marker before they use the block. The 16-byte alignment also rounds the
// header's size up to 16, so the caller's address stays aligned as malloc's was. Atomic counters
// shared by the functions track requests and live blocks and drive the injected failures.
struct alignas(16) BlockHeader {
  SIZE_T size;
  DWORD magic;
};
constexpr DWORD kMagic = 0x4C4D454Du;
std::atomic<unsigned> failCountdown{0};
std::atomic<unsigned> allocations{0};
std::atomic<unsigned> liveBlocks{0};
std::atomic<bool> moveEveryReAlloc{false};

// Counts the request, even one that is then made to fail, and steps the countdown. Set to 3, it
// goes to 2, 1 and 0, and the third request fails; at 0 it stays off. The exchange reloads n when
// another thread got in first, so just one request sees the step from 1.
bool injectFailure() {
  allocations.fetch_add(1, std::memory_order_relaxed);
  unsigned n = failCountdown.load(std::memory_order_relaxed);
  while (n != 0) {
    if (failCountdown.compare_exchange_weak(n, n - 1)) return n == 1;
  }
  return false;
}

BlockHeader* headerOf(HLOCAL mem) {
  BlockHeader* h = static_cast<BlockHeader*>(mem) - 1;
  return h->magic == kMagic ? h : nullptr;
}
}  // namespace

extern "C" HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) {
  if (injectFailure()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  BlockHeader* h = static_cast<BlockHeader*>((flags & LMEM_ZEROINIT) ? std::calloc(1, sizeof(BlockHeader) + bytes)
                                                                       : std::malloc(sizeof(BlockHeader) + bytes));
  if (!h) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  h->size = bytes;
  h->magic = kMagic;
  liveBlocks.fetch_add(1, std::memory_order_relaxed);
  return h + 1;
}

extern "C" HLOCAL LocalReAlloc(HLOCAL mem, SIZE_T bytes, UINT flags) {
  BlockHeader* h = mem ? headerOf(mem) : nullptr;
  if (!h) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  SIZE_T old = h->size;
  // Only growth counts as an allocation; shrinking never uses up the countdown.
  if (bytes > old && injectFailure()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (bytes > old && !(flags & LMEM_MOVEABLE)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);  // a fixed block cannot move
    return nullptr;
  }
  BlockHeader* n;
  if (moveEveryReAlloc.load(std::memory_order_relaxed)) {
    // A new place every time, so that callers that keep old addresses are seen.
    n = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + bytes));
    if (n) {
      // The copy includes the header, so the marker moves along with the data that fits the new
      // size.
      std::memcpy(n, h, sizeof(BlockHeader) + (bytes < old ? bytes : old));
      std::memset(h, 0xDD, sizeof(BlockHeader) + old);
      std::free(h);
    }
  } else {
    n = static_cast<BlockHeader*>(std::realloc(h, sizeof(BlockHeader) + bytes));
  }
  // The old block was not freed on this path and still belongs to the caller.
  if (!n) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Only the added tail is cleared: growing from 8 to 20 bytes zeroes bytes 8 to 19.
  if ((flags & LMEM_ZEROINIT) && bytes > old) std::memset(reinterpret_cast<char*>(n + 1) + old, 0, bytes - old);
  n->size = bytes;
  return n + 1;
}

extern "C" void NtTestMoveEveryReAlloc(BOOL on) { moveEveryReAlloc.store(on != FALSE); }

extern "C" HLOCAL LocalFree(HLOCAL mem) {
  if (!mem) return nullptr;
  BlockHeader* h = headerOf(mem);
  if (!h) return mem;  // not ours: fails as Windows does, returning the handle
  h->magic = 0;
  std::free(h);
  liveBlocks.fetch_sub(1, std::memory_order_relaxed);
  return nullptr;
}

extern "C" SIZE_T LocalSize(HLOCAL mem) {
  BlockHeader* h = mem ? headerOf(mem) : nullptr;
  return h ? h->size : 0;
}

extern "C" void NtTestFailAllocation(unsigned n) { failCountdown.store(n); }
extern "C" unsigned NtTestAllocationCount(void) { return allocations.load(); }
extern "C" unsigned NtTestLiveBlocks(void) { return liveBlocks.load(); }
