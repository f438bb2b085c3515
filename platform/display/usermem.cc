// Checks of caller memory as a kernel driver makes them before it touches a
// buffer a request points to: the whole range must lie in mappings of the
// calling process with the access the request needs.
#include <sys/uio.h>
#include <unistd.h>
#include <cerrno>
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

bool DispUserRange(uint64_t first, uint64_t bytes, bool write) {
  if (bytes == 0) return true;
  if (!inAddressSpace(first, bytes)) return false;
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
  do n = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
  while (n < 0 && errno == EINTR);
  if (n >= 0 || errno == EFAULT) return n == static_cast<ssize_t>(count);
  if (errno != ENOSYS && errno != EPERM) return false;
  if (!DispUserRange(from, bytes, false)) return false;
  std::memcpy(to, source, count);
  return true;
}
