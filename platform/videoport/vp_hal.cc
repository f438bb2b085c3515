// The HAL side of the video port: window mappings into system space and into
// processes, the register and port accessors that carry every access to the
// board model, the virtual clock, and contiguous memory with its descriptors
// and process views.
#include <algorithm>
#include <iterator>
#include <map>
#include <mutex>
#include "board/hw_board.h"
#include "videoport_test.h"
#include "vp_internal.h"

// Simulates the memory side of a kernel for miniports by handing out made-up addresses and keeping
// records of them in maps. A register address is good for nothing but the accessors, which look it
// up in the window map and pass the resulting board address on, while port numbers go straight to
// the board. Process views are bookkeeping entries tied to the process set for the current
// request. Contiguous blocks are real host memory paired with a board physical address. One lock
// guards the maps, and VpReleaseAllMemory empties them together.
struct _MDL {
  PVOID base;
  ULONG length;
  bool built;
};

namespace {
std::recursive_mutex halLock;

// A window mapped into system space: a range of addresses that only the
// accessors understand.
struct Window {
  PVOID owner;
  uint64_t phys;
  ULONG length;
};
std::map<ULONG, Window> systemWindows;  // by base address
// Held in 64 bits so that the sums in the search for a free stretch cannot wrap near the top of
// the 32-bit range.
constexpr ULONGLONG kSystemSpaceBase = 0x80000000u, kSystemSpaceEnd = 0xFFFF0000u;
// Zero means off. A test sets it to n, and the n-th window mapping brings it back to zero.
unsigned failMappingCountdown = 0;
ULONG strayAccesses = 0;

struct UserView {
  ULONG process;
  ULONG length;
  // A set pointer marks a view made by MmMapLockedPages, which VideoPortUnmapMemory refuses to
  // remove.
  PMDL mdl;  // null for a board window
};
std::map<ULONG, UserView> userViews;  // by address
constexpr ULONG kUserSpaceBase = 0x40000000u, kUserSpaceEnd = 0x7F000000u;
// Grows with each board window view and is not lowered by unmapping, so an address is not handed
// out again until VpReleaseAllMemory resets it.
ULONG nextUserBase = kUserSpaceBase;
ULONG currentProcess = 0;

// The size is rounded up to whole pages, so it can exceed what the caller asked for.
struct Contiguous {
  ULONG phys, size;
};
std::map<PVOID, Contiguous> contiguous;
ULONG contiguousLimit = 0;
// Being in the map is what makes a descriptor valid; the stored flag is not consulted. The calls
// that take a descriptor look here before touching it.
std::map<PMDL, bool> mdls;

// Rounds up to 4 KiB pages: 0x1234 becomes 0x2000, and 0x1000 stays as it is.
ULONG pages(ULONG length) { return (length + 0xFFFu) & ~0xFFFu; }

// The board address behind an accessor address, or false (counted as stray).
bool translate(const void* address, unsigned size, uint64_t* phys) {
  std::lock_guard<std::recursive_mutex> g(halLock);
  ULONG a = static_cast<ULONG>(reinterpret_cast<ULONG_PTR>(address));
  // Finds the first window above the address, then steps back to the one that starts at or below
  // it, the only one that can cover it.
  auto it = systemWindows.upper_bound(a);
  if (it != systemWindows.begin()) {
    --it;
    ULONG off = a - it->first;
    // The whole access must fit, not just its first byte. In a window of 0x1000 bytes, a 4-byte
    // access at offset 0xFFE has 2 bytes left and counts as stray. Comparing against the remainder
    // avoids an addition that could overflow.
    if (off < it->second.length && size <= it->second.length - off) {
      *phys = it->second.phys + off;
      return true;
    }
  }
  ++strayAccesses;
  return false;
}

ULONG readRegister(const void* address, unsigned size) {
  uint64_t phys;
  // A read that no window covers yields all ones, which the narrower accessors cut to 0xFF or
  // 0xFFFF.
  uint32_t v = 0xFFFFFFFFu;
  if (translate(address, size, &phys)) HwMemRead(phys, size, &v);
  return v;
}

// A write that no window covers is dropped, leaving just the stray count as a trace.
void writeRegister(void* address, unsigned size, ULONG value) {
  uint64_t phys;
  if (translate(address, size, &phys)) HwMemWrite(phys, size, value);
}

ULONG port(const void* p) { return static_cast<ULONG>(reinterpret_cast<ULONG_PTR>(p)); }
}  // namespace

// VpSendRequest sets this before it calls the miniport and puts it back to 0 afterwards, so views
// made during a request belong to its sender.
void VpSetCurrentProcess(ULONG processId) {
  std::lock_guard<std::recursive_mutex> g(halLock);
  currentProcess = processId;
}

void VpReleaseDeviceResources(PVOID ext) {
  std::lock_guard<std::recursive_mutex> g(halLock);
  // Erasing invalidates the iterator, so the loop goes on from the one that erase returns.
  for (auto it = systemWindows.begin(); it != systemWindows.end();)
    it = it->second.owner == ext ? systemWindows.erase(it) : std::next(it);
}

void VpReleaseAllMemory() {
  std::lock_guard<std::recursive_mutex> g(halLock);
  // Views hold raw descriptor pointers, so they go before the descriptors are deleted.
  userViews.clear();
  nextUserBase = kUserSpaceBase;
  for (auto& [m, live] : mdls) delete m;
  mdls.clear();
  for (auto& [base, c] : contiguous) HwPhysFree(base);
  contiguous.clear();
  systemWindows.clear();
}

// ---- Windows ---------------------------------------------------------------------
extern "C" PVOID VideoPortGetDeviceBase(PVOID ext, PHYSICAL_ADDRESS address, ULONG length, UCHAR inIoSpace) {
  std::lock_guard<std::recursive_mutex> g(halLock);
  if (inIoSpace) return reinterpret_cast<PVOID>(static_cast<ULONG_PTR>(address.QuadPart));  // ports map 1:1
  // With the countdown at 2, the first call lowers it to 1 and maps normally, the second reaches 0
  // and fails, and later calls see it switched off. I/O ranges have already returned above and are
  // not counted.
  if (failMappingCountdown && --failMappingCountdown == 0) return nullptr;
  if (!length || length > kSystemSpaceEnd - kSystemSpaceBase) return nullptr;
  // The lowest free stretch of system space, with a guard page after each window.
  ULONGLONG base = kSystemSpaceBase, need = ULONGLONG(pages(length)) + 0x1000u;
  // The map is ordered by base, so one pass finds the first gap that is large enough. After a
  // window of 0x1800 bytes at 0x80000000 the next candidate is 0x80003000: two pages for the
  // window and one as guard.
  for (const auto& [start, w] : systemWindows) {
    if (base + need <= start) break;
    base = std::max<ULONGLONG>(base, start + ULONGLONG(pages(w.length)) + 0x1000u);
  }
  if (base + need > kSystemSpaceEnd) return nullptr;
  systemWindows[static_cast<ULONG>(base)] = {ext, static_cast<uint64_t>(address.QuadPart), length};
  return reinterpret_cast<PVOID>(static_cast<ULONG_PTR>(base));
}

// Works on the exact base that VideoPortGetDeviceBase returned; an address inside a window matches
// no entry and frees nothing.
extern "C" void VideoPortFreeDeviceBase(PVOID, PVOID base) {
  std::lock_guard<std::recursive_mutex> g(halLock);
  systemWindows.erase(static_cast<ULONG>(reinterpret_cast<ULONG_PTR>(base)));
}

// The address parameter works both ways: on entry it carries a process handle, or null for the
// process of the current request, and on success it receives the view's address. The view is
// recorded for counting and unmapping, and the physical address is not used.
extern "C" VP_STATUS VideoPortMapMemory(PVOID, PHYSICAL_ADDRESS, PULONG length, PULONG inIoSpace,
                                        PVOID* virtualAddress) {
  std::lock_guard<std::recursive_mutex> g(halLock);
  if (!length || !*length || !virtualAddress || (inIoSpace && *inIoSpace)) return ERROR_INVALID_PARAMETER;
  ULONG process = static_cast<ULONG>(reinterpret_cast<ULONG_PTR>(*virtualAddress));
  if (!process) process = currentProcess;
  if (!process) return ERROR_INVALID_PARAMETER;  // system space is VideoPortGetDeviceBase's
  if (pages(*length) > kUserSpaceEnd - nextUserBase) return ERROR_NOT_ENOUGH_MEMORY;
  ULONG base = nextUserBase;
  // Leaves an unused page between views, so a view of 0x1800 bytes moves the next one up by
  // 0x3000.
  nextUserBase += pages(*length) + 0x1000u;
  userViews[base] = {process, *length, nullptr};
  *virtualAddress = reinterpret_cast<PVOID>(static_cast<ULONG_PTR>(base));
  return NO_ERROR;
}

// The view must belong to the named process, or to the current one when the handle is null, and
// must be a board window. Locked pages are released through MmUnmapLockedPages.
extern "C" VP_STATUS VideoPortUnmapMemory(PVOID, PVOID virtualAddress, HANDLE processHandle) {
  std::lock_guard<std::recursive_mutex> g(halLock);
  ULONG process = static_cast<ULONG>(reinterpret_cast<ULONG_PTR>(processHandle));
  if (!process) process = currentProcess;
  auto it = userViews.find(static_cast<ULONG>(reinterpret_cast<ULONG_PTR>(virtualAddress)));
  if (it == userViews.end() || it->second.process != process || it->second.mdl) return ERROR_INVALID_PARAMETER;
  userViews.erase(it);
  return NO_ERROR;
}

// ---- Accessors -----------------------------------------------------------------------
extern "C" UCHAR VideoPortReadRegisterUchar(PUCHAR a) { return static_cast<UCHAR>(readRegister(a, 1)); }
extern "C" USHORT VideoPortReadRegisterUshort(PUSHORT a) { return static_cast<USHORT>(readRegister(a, 2)); }
extern "C" ULONG VideoPortReadRegisterUlong(PULONG a) { return readRegister(a, 4); }
extern "C" void VideoPortWriteRegisterUchar(PUCHAR a, UCHAR v) { writeRegister(a, 1, v); }
extern "C" void VideoPortWriteRegisterUshort(PUSHORT a, USHORT v) { writeRegister(a, 2, v); }
extern "C" void VideoPortWriteRegisterUlong(PULONG a, ULONG v) { writeRegister(a, 4, v); }
extern "C" UCHAR VideoPortReadPortUchar(PUCHAR p) { return static_cast<UCHAR>(HwPortRead(port(p), 1)); }
extern "C" USHORT VideoPortReadPortUshort(PUSHORT p) { return static_cast<USHORT>(HwPortRead(port(p), 2)); }
extern "C" ULONG VideoPortReadPortUlong(PULONG p) { return HwPortRead(port(p), 4); }
extern "C" void VideoPortWritePortUchar(PUCHAR p, UCHAR v) { HwPortWrite(port(p), 1, v); }
extern "C" void VideoPortWritePortUshort(PUSHORT p, USHORT v) { HwPortWrite(port(p), 2, v); }
extern "C" void VideoPortWritePortUlong(PULONG p, ULONG v) { HwPortWrite(port(p), 4, v); }

// ---- Time ----------------------------------------------------------------------------
// Every query costs a little virtual time, so that a loop polling the clock ends.
constexpr ULONG kTimeIncrement = 100144;  // 10.0144 ms per tick
constexpr LONGLONG kCounterFrequency = 1193182;

// The virtual clock counts units of 100 ns, ten to a microsecond.
extern "C" void VideoPortStallExecution(ULONG microseconds) { HwClockAdvance(uint64_t(microseconds) * 10); }
extern "C" ULONG KeQueryTimeIncrement(void) { return kTimeIncrement; }
extern "C" void KeQueryTickCount(PLARGE_INTEGER ticks) {
  // Each query costs 100 microseconds, so a polling loop sees a new tick after about a hundred
  // calls.
  HwClockAdvance(1000);
  ticks->QuadPart = static_cast<LONGLONG>(HwClockNow() / kTimeIncrement);
}
extern "C" LARGE_INTEGER KeQueryPerformanceCounter(PLARGE_INTEGER frequency) {
  // One microsecond is about 1.19 counts at this frequency, so two successive queries never return
  // the same value.
  HwClockAdvance(10);
  if (frequency) frequency->QuadPart = kCounterFrequency;
  LARGE_INTEGER v;
  // Multiplying before dividing keeps the fraction of a second: 10000000 clock units, one second,
  // give 1193182 counts.
  v.QuadPart = static_cast<LONGLONG>(HwClockNow() * kCounterFrequency / 10000000ull);
  return v;
}
extern "C" BOOLEAN PsGetVersion(PULONG major, PULONG minor, PULONG build, PVOID) {
  if (major) *major = 4;
  if (minor) *minor = 0;
  if (build) *build = 1381;
  return FALSE;
}

// ---- Contiguous memory -------------------------------------------------------------------
extern "C" PVOID MmAllocateContiguousMemory(ULONG bytes, PHYSICAL_ADDRESS highest) {
  std::lock_guard<std::recursive_mutex> g(halLock);
  if (!bytes || (contiguousLimit && bytes > contiguousLimit)) return nullptr;
  uint32_t phys = 0;
  void* host = HwPhysAlloc(bytes, &phys);
  if (!host) return nullptr;
  // The limit is tested on the last byte after allocating, since the request cannot steer where
  // the block lands. A block of 0x2000 bytes at 0xFFF000 ends at 0x1000FFF and is given back if
  // the limit is 0xFFFFFF.
  if (uint64_t(phys) + bytes - 1 > static_cast<uint64_t>(highest.QuadPart)) {
    HwPhysFree(host);
    return nullptr;
  }
  contiguous[host] = {phys, pages(bytes)};
  return host;
}

// A pointer that is not a live block, such as one already freed, is ignored.
extern "C" void MmFreeContiguousMemory(PVOID base) {
  std::lock_guard<std::recursive_mutex> g(halLock);
  if (contiguous.erase(base)) HwPhysFree(base);
}

// Accepts addresses inside a block as well as its base, and returns 0 for one that no block
// covers.
extern "C" PHYSICAL_ADDRESS MmGetPhysicalAddress(PVOID base) {
  std::lock_guard<std::recursive_mutex> g(halLock);
  PHYSICAL_ADDRESS p;
  p.QuadPart = 0;
  auto it = contiguous.upper_bound(base);
  if (it != contiguous.begin()) {
    --it;
    ULONG off = static_cast<ULONG>(static_cast<uint8_t*>(base) - static_cast<uint8_t*>(it->first));
    if (off < it->second.size) p.QuadPart = it->second.phys + off;
  }
  return p;
}

extern "C" PMDL IoAllocateMdl(PVOID base, ULONG length) {
  std::lock_guard<std::recursive_mutex> g(halLock);
  PMDL m = new _MDL{base, length, false};
  mdls[m] = true;
  return m;
}

// The descriptor is deleted only if it was still registered, so a second free does nothing.
extern "C" void IoFreeMdl(PMDL mdl) {
  std::lock_guard<std::recursive_mutex> g(halLock);
  if (mdls.erase(mdl)) delete mdl;
}

extern "C" void MmBuildMdlForNonPagedPool(PMDL mdl) {
  std::lock_guard<std::recursive_mutex> g(halLock);
  if (mdls.count(mdl)) mdl->built = true;
}

// The stand-in's processes share one address space, so a process view of
// locked pages is the pages' own address; the view is recorded per process.
extern "C" PVOID MmMapLockedPages(PMDL mdl, ULONG mode) {
  std::lock_guard<std::recursive_mutex> g(halLock);
  // A descriptor has to pass through MmBuildMdlForNonPagedPool before it can be mapped.
  if (!mdls.count(mdl) || !mdl->built) return nullptr;
  if (mode == UserMode) {
    ULONG a = static_cast<ULONG>(reinterpret_cast<ULONG_PTR>(mdl->base));
    // Views are keyed by address and these pages keep their own, so a second user view is refused
    // while the first lives, even for another process.
    if (!currentProcess || userViews.count(a)) return nullptr;
    userViews[a] = {currentProcess, mdl->length, mdl};
  }
  return mdl->base;
}

extern "C" void MmUnmapLockedPages(PVOID base, PMDL mdl) {
  std::lock_guard<std::recursive_mutex> g(halLock);
  auto it = userViews.find(static_cast<ULONG>(reinterpret_cast<ULONG_PTR>(base)));
  // The descriptor must match too, so a board window view at that address stays.
  if (it != userViews.end() && it->second.mdl == mdl) userViews.erase(it);
}

// ---- Test hooks ---------------------------------------------------------------------------
extern "C" void VpTestLimitContiguous(ULONG bytes) {
  std::lock_guard<std::recursive_mutex> g(halLock);
  contiguousLimit = bytes;
}
extern "C" void VpTestFailMapping(unsigned n) {
  std::lock_guard<std::recursive_mutex> g(halLock);
  failMappingCountdown = n;
}
extern "C" ULONG VpTestStrayAccesses(void) {
  std::lock_guard<std::recursive_mutex> g(halLock);
  return strayAccesses;
}
extern "C" ULONG VpTestUserViews(ULONG processId) {
  std::lock_guard<std::recursive_mutex> g(halLock);
  ULONG n = 0;
  for (auto& [a, v] : userViews) n += v.process == processId;
  return n;
}
extern "C" ULONG VpTestLiveContiguous(void) {
  std::lock_guard<std::recursive_mutex> g(halLock);
  return static_cast<ULONG>(contiguous.size());
}
