// Checks of caller memory as a kernel driver makes them before it touches a
// buffer a request points to: the whole range must lie in mappings of the
// calling process with the access the request needs.
#include <cstdio>
#include <cstdlib>
#include "display_internal.h"

bool DispUserRange(uint64_t first, uint64_t bytes, bool write) {
  if (bytes == 0) return true;
  if (first == 0 || bytes > (uint64_t{1} << 32) || first + bytes > (uint64_t{1} << 32)) return false;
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
