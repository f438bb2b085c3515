// Checks of caller memory as a kernel driver makes them before it touches a
// buffer a request points to: the whole range must lie in mappings of the
// calling process with the access the request needs.
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "display_internal.h"

namespace {
// A range that can lie in a 32-bit caller's address space at all.
bool inAddressSpace(uint64_t first, uint64_t bytes) {
  return first != 0 && bytes <= (uint64_t{1} << 32) && first + bytes <= (uint64_t{1} << 32);
}
}  // namespace

namespace {
// The mappings file, walked until the range is covered: exact, but a parse of
// the whole file each time.
bool rangeInMaps(uint64_t first, uint64_t bytes, bool write) {
  FILE* maps = std::fopen("/proc/self/maps", "r");
  if (!maps) return false;
  // Mappings are listed in address order; walk them until the range is covered.
  uint64_t covered = first, end = first + bytes;
  char line[512];
  while (covered < end && std::fgets(line, sizeof line, maps)) {
    unsigned long long lo = 0, hi = 0;
    char perms[5] = {};
    if (std::sscanf(line, "%llx-%llx %4s", &lo, &hi, perms) != 3) continue;
    if (hi <= covered) continue;
    if (lo > covered) break;  // a hole
    if (perms[0] != 'r' || (write && perms[1] != 'w')) break;
    covered = hi;
  }
  std::fclose(maps);
  return covered >= end;
}

// The kernel's own answer for the pages of the range: faulting them in for
// reading (or writing) without touching their bytes fails on a page that is
// not mapped (ENOMEM) or lacks the access (EINVAL). Pages are only made
// resident, as the access that follows would make them. 1 yes, 0 no, -1 when
// the kernel has no such request.
int pagesAllow(uint64_t first, uint64_t bytes, bool write) {
#if defined(MADV_POPULATE_READ) && defined(MADV_POPULATE_WRITE)
  static const bool available = [] {
    static char probe;
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    return madvise(reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(&probe) & ~(page - 1)), page,
                   MADV_POPULATE_READ) == 0;
  }();
  if (!available) return -1;
  const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  const uint64_t lo = first & ~(page - 1), hi = (first + bytes + page - 1) & ~(page - 1);
  if (hi - lo > SIZE_MAX) return -1;  // all of a 32-bit address space: the file answers
  void* start = reinterpret_cast<void*>(static_cast<uintptr_t>(lo));
  const size_t length = static_cast<size_t>(hi - lo);
  // Readable always; writable too when asked.
  for (int advice : {MADV_POPULATE_READ, MADV_POPULATE_WRITE}) {
    if (advice == MADV_POPULATE_WRITE && !write) break;
    int r;
    do r = madvise(start, length, advice);
    while (r != 0 && errno == EINTR);
    if (r != 0) return 0;
  }
  return 1;
#else
  (void)first, (void)bytes, (void)write;
  return -1;
#endif
}
}  // namespace

// Asked of the kernel at each call, so that a range unmapped or with its
// rights taken away since an earlier request is refused; the mappings file
// where the kernel cannot answer.
bool DispUserRange(uint64_t first, uint64_t bytes, bool write) {
  if (bytes == 0) return true;
  if (!inAddressSpace(first, bytes)) return false;
  const int kernel = pagesAllow(first, bytes, write);
  return kernel >= 0 ? kernel == 1 : rangeInMaps(first, bytes, write);
}

// The copy a kernel driver makes of a caller's buffer before it uses it: the
// kernel reads the caller's pages and reports a page it cannot read instead of
// faulting, so a range that is not readable now (unmapped, or its rights taken
// away since an earlier request) is refused, and what is used afterwards is the
// copy, which the caller can no longer change or take away. Where the kernel
// offers no such read the mappings are checked first.
bool DispCopyFromUser(void* to, uint64_t from, uint64_t bytes) {
  if (bytes == 0) return true;
  if (!inAddressSpace(from, bytes)) return false;
  void* source = reinterpret_cast<void*>(static_cast<uintptr_t>(from));
  const size_t count = static_cast<size_t>(bytes);
  iovec local{to, count}, remote{source, count};
  ssize_t n;
  do n = process_vm_readv(static_cast<pid_t>(GetCurrentProcessId()), &local, 1, &remote, 1, 0);
  while (n < 0 && errno == EINTR);
  if (n >= 0 || errno == EFAULT) return n == static_cast<ssize_t>(count);
  if (errno != ENOSYS && errno != EPERM) return false;
  if (!DispUserRange(from, bytes, false)) return false;
  std::memcpy(to, source, count);
  return true;
}
