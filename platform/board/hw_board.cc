// The simulated machine: PCI bus 0 with the board's chips, their windows and
// responders, the VGA and configuration ports, and DMA-reachable host memory.
#include <sys/mman.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include "hw_internal.h"

namespace {
// Recursive because the entry points call one another while holding it: HwMachineInstall calls
// HwMachineRemove, and HwMemRead calls HwClockAdvance. A plain mutex would deadlock there.
std::recursive_mutex machineLock;
// Simulated time in tenths of a microsecond. It moves only through HwClockAdvance, which the bus
// accesses call themselves, so runs do not depend on the host's speed.
uint64_t clockNow = 0;
HwMachineConfig machine;
std::vector<std::unique_ptr<HwChip>> chips;
// The first counts board-byte accesses that are not aligned 32-bit ones, the second memory and
// port accesses that nothing decodes.
uint32_t boardByteFaults = 0, strayAccesses = 0;
uint8_t sequencerIndex = 0, sequencer[256] = {};
uint32_t configAddress = 0;

constexpr uint32_t kRegWindow = 0x800000, kRegLength = 0x40100;
constexpr uint32_t kCmdWindow = 0xC00000, kCmdLength = 0x400000;
constexpr uint32_t kFbWindow = 0x1000000, kFbLength = 0x2A00000;
constexpr uint32_t kBoardBytes = 0x38080, kBoardBytesEnd = 0x380C0;
constexpr uint32_t kStatus = 0x420, kBusyBits = 0xFE000001u, kRetrace = 0x1000000u;
constexpr uint64_t kFrame = 166667, kRetraceLength = 8000;  // 60 Hz, 0.8 ms

// Host memory the board reaches by physical address: system RAM from 128 MB up
// to the chips' windows at 2.5 GB, of which at most 256 MB is handed out at
// once. Freed ranges are reused; blocks never overlap and keep a page apart.
struct PhysBlock { void* host; uint32_t phys, size; };
// The order matters: findPhysRange sweeps the gaps from low to high, and HwPhysToHost finds a
// block by its nearest lower start.
std::map<uint32_t, PhysBlock> physBlocks;  // by physical address
// The end is where HwMachineInstall puts the first BAR 1, so host blocks and chip windows cannot
// share an address.
constexpr uint32_t kPhysFirst = 0x08000000u, kPhysEnd = 0xA0000000u, kPhysGap = 4096u;
constexpr uint32_t kPhysBlockMax = 0x10000000u, kPhysLiveMax = 0x10000000u;
uint32_t physLive = 0;

// The lowest address where `size` bytes fit between the blocks, 0 when none.
uint32_t findPhysRange(uint32_t size) {
  // 64 bits keep the sums below from wrapping near the top of the 32-bit space.
  uint64_t at = kPhysFirst;
  for (const auto& [phys, b] : physBlocks) {
    if (at + size + kPhysGap <= phys) break;
    // With one block of 0x1000 bytes at 0x08000000, the candidate moves to 0x08002000: past the
    // block and one page of gap.
    at = std::max<uint64_t>(at, uint64_t(phys) + b.size + kPhysGap);
  }
  return at + size <= kPhysEnd ? static_cast<uint32_t>(at) : 0;
}

HwChip* chipAt(int i) { return i >= 0 && i < static_cast<int>(chips.size()) ? chips[i].get() : nullptr; }

void put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
uint32_t get32(const uint8_t* p) { uint32_t v; std::memcpy(&v, p, 4); return v; }

void buildConfigSpace(HwChip& c) {
  const HwChipConfig& k = c.cfg;
  put32(c.pci + 0, k.vendorId | uint32_t(k.deviceId) << 16);
  // The command register is the low half; the constant sets bit 9 of the status half, medium
  // device-select timing.
  put32(c.pci + 4, k.command | 0x02000000u);
  put32(c.pci + 8, k.revision | k.classCode << 8);
  c.pci[0x0C] = 8;
  put32(c.pci + 0x10, c.bar0);
  // Bit 3 marks the range as prefetchable memory. A chip without a BAR 1 shows a plain 0.
  put32(c.pci + 0x14, c.bar1 ? c.bar1 | 8 : 0);
  // Bit 0 marks the base as I/O space.
  put32(c.pci + 0x18, c.ioBar | 1);
  put32(c.pci + 0x2C, k.subsystemVendorId | uint32_t(k.subsystemId) << 16);
}

HwChip* chipInSlot(uint32_t bus, uint32_t slot) {
  if (bus != machine.bus || (slot & ~0x1Fu)) return nullptr;  // function 0 only
  for (auto& c : chips)
    if (c->cfg.slot == slot) return c.get();
  return nullptr;
}

// Only the command byte, cache line, latency timer and interrupt line are writable.
void configWrite(HwChip& c, uint32_t offset, uint8_t v) {
  // Works on single bytes, so a 32-bit write at offset 4 changes the low command byte and leaves
  // the status half alone. Base address writes are dropped, which keeps the windows where
  // HwMachineInstall put them.
  if (offset == 4 || offset == 0x0C || offset == 0x0D || offset == 0x3C) c.pci[offset] = v;
}

uint32_t statusWord(HwChip& c) {
  // This also lets a loop that polls for retrace finish: with the unit HwMemRead adds, each poll
  // moves the clock by 11.
  HwClockAdvance(10);  // a status read takes a microsecond on the bus
  // Retrace fills the end of each frame: the bit is set while the clock modulo 166667 is 158667 or
  // more.
  uint32_t s = (clockNow % kFrame) >= kFrame - kRetraceLength ? kRetrace : 0;
  if (c.cfg.neverIdle) s |= kBusyBits;
  return s;
}

void startDma(HwChip& c, uint32_t startWord) {
  // Takes 0x1020 and 0x1024 as they stand now, so they must be written before 0x101C. The transfer
  // is only logged; the data it points to is not read.
  c.dma.push_back({c.regs[0x1020], c.regs[0x1024], startWord});
  // A chip that is never idle logs the start but leaves the semaphore as it was, so a wait on it
  // does not end.
  if (c.cfg.neverIdle) return;
  // The engine signals completion by clearing the semaphore word.
  if (void* sem = HwPhysToHost(c.regs[0x1030], 4)) std::memset(sem, 0, 4);
}

void registerWrite(HwChip& c, uint32_t off, unsigned size, uint32_t v) {
  // Two DACs, 0x40 bytes apart with one register every 4 bytes: offset 0x38044 is DAC 1, register
  // 1.
  if (off >= 0x38000 && off < kBoardBytes) {
    HwDacWriteDirect(c, (off - 0x38000) / 0x40, (off & 0x3F) / 4, static_cast<uint8_t>(v));
    return;
  }
  if (off >= kBoardBytes && off < kBoardBytesEnd) {
    // These bytes answer only to aligned 32-bit accesses; other writes are counted and dropped.
    if (size != 4 || (off & 3)) {
      ++boardByteFaults;
      return;
    }
    put32(c.boardBytes + (off - kBoardBytes), v);
    return;
  }
  uint32_t a = off & ~3u;
  if (size == 4) c.regs[a] = v;
  else {
    // Merges a narrow write into its word: a byte written at offset 0x622 gets shift 16 and mask
    // 0xFF0000, and the other three bytes stay.
    uint32_t shift = (off & 3) * 8, mask = (size == 1 ? 0xFFu : 0xFFFFu) << shift;
    c.regs[a] = (c.regs[a] & ~mask) | ((v << shift) & mask);
  }
  if (a == 0x610 && !c.cfg.revisionEcho) c.regs[0x634] = v & 0xFF;  // revision-0 silicon aliases the two
  // Runs after the store above, so the start word is already in the register when the DMA is
  // logged.
  if (a == 0x101C) startDma(c, v);
  // Needs 0x610 and 0x62C to be written first. The sum adds one to each 16-bit half, turning last
  // coordinates into sizes: 0x01FF027F becomes 0x02000280, or 512 and 640.
  if (a == 0x64C && v == 0x9047832u && c.regs[0x610] == 0xFFFFFF) c.patternSize = c.regs[0x62C] + 0x10001u;
}

uint32_t registerRead(HwChip& c, uint32_t off, unsigned size) {
  if (off >= 0x38000 && off < kBoardBytes) return HwDacReadDirect(c, (off - 0x38000) / 0x40, (off & 0x3F) / 4);
  if (off >= kBoardBytes && off < kBoardBytesEnd) {
    if (size != 4 || (off & 3)) {
      ++boardByteFaults;
      return 0xFFFFFFFFu;
    }
    uint8_t b[4];
    std::memcpy(b, c.boardBytes + (off - kBoardBytes), 4);
    // Patches the copy only. The stored byte keeps what was written, and HwTestBoardByte still
    // shows it.
    if (off == 0x380B0) b[3] = c.cfg.boardRevision;  // 0x380B3 reads the revision
    if (off == 0x380BC) b[2] = c.cfg.strap;          // 0x380BE reads the strap
    return get32(b);
  }
  uint32_t a = off & ~3u;
  // The status word is computed on each read, so a value written to its offset is stored but does
  // not come back here. Other registers read 0 until written.
  uint32_t v = a == kStatus ? statusWord(c) : c.regs[a];
  if (size == 4) return v;
  return (v >> ((off & 3) * 8)) & (size == 1 ? 0xFFu : 0xFFFFu);
}

// Texture memory present at an offset of the texture window. On a 0x304 chip
// address bits 12, 24 and 13 select the 8, 16 and 32 MB banks; on older chips
// the memory is linear from the BAR 0 base.
bool textureAt(const HwChip& c, uint32_t off) {
  // The largest bank is tested first, since an offset with several of the bits set needs the
  // largest memory among them.
  uint32_t need;
  if (c.cfg.deviceId == 0x304)
    need = (off & 0x2000) ? 32 : (off & 0x1000000) ? 16 : (off & 0x1000) ? 8 : 4;
  else
    need = off / 0x100000 + 1;
  // On an older chip with 8 MB, offset 0x7FFFFC needs 8 and is present; 0x800000 needs 9 and is
  // not.
  return c.cfg.textureMB >= need && off < c.cfg.textureMB * 0x100000u;
}

// Finds the chip and window for a physical address; false when none decodes it.
enum Window { WinLow, WinReg, WinCmd, WinFb, WinTex };
bool decode(uint64_t phys, HwChip** chip, Window* win, uint32_t* off) {
  for (auto& c : chips) {
    // Chips of other vendors appear in configuration space but decode no memory.
    if (c->cfg.vendorId != kHwVendorId) continue;
    if (phys >= c->bar0 && phys < uint64_t(c->bar0) + 0x4000000u) {
      uint32_t o = static_cast<uint32_t>(phys - c->bar0);
      *chip = c.get();
      // The register window must be tested first: on older chips the texture window covers the
      // rest of BAR 0 and would otherwise swallow it. On a 0x304 chip an offset between the
      // windows decodes to nothing.
      if (o >= kRegWindow && o < kRegWindow + kRegLength) *win = WinReg, *off = o - kRegWindow;
      else if (c->cfg.deviceId != 0x304) *win = WinTex, *off = o;
      else if (o < 0x5000) *win = WinLow, *off = o;
      else if (o >= kCmdWindow && o < kCmdWindow + kCmdLength) *win = WinCmd, *off = o - kCmdWindow;
      else if (o >= kFbWindow && o < kFbWindow + kFbLength) *win = WinFb, *off = o - kFbWindow;
      else return false;
      return true;
    }
    // Without the test for zero, a chip that has no BAR 1 would claim the lowest 32 MB of physical
    // memory.
    if (c->bar1 && phys >= c->bar1 && phys < uint64_t(c->bar1) + 0x2000000u) {
      *chip = c.get();
      *win = WinTex;
      *off = static_cast<uint32_t>(phys - c->bar1);
      return true;
    }
  }
  return false;
}

HwChip* chipWithIoBar(uint32_t port) {
  for (auto& c : chips)
    if (port >= c->ioBar && port < c->ioBar + 8) return c.get();
  return nullptr;
}

HwChip* vgaDdcChip() {
  // The first chip of this vendor that is not a 0x304 has its first DDC bus wired to sequencer
  // register 8.
  for (auto& c : chips)
    if (c->cfg.vendorId == kHwVendorId && c->cfg.deviceId != 0x304) return c.get();
  return nullptr;
}
}  // namespace

uint64_t HwClockNow() {
  std::lock_guard<std::recursive_mutex> g(machineLock);
  return clockNow;
}
void HwClockAdvance(uint64_t units) {
  std::lock_guard<std::recursive_mutex> g(machineLock);
  clockNow += units;
}

void HwMachineInstall(const HwMachineConfig& config) {
  std::lock_guard<std::recursive_mutex> g(machineLock);
  HwMachineRemove();
  machine = config;
  for (size_t i = 0; i < config.devices.size(); ++i) {
    auto c = std::make_unique<HwChip>();
    c->cfg = config.devices[i];
    // The steps match the spans decode() tests, 64 MB for BAR 0 and 32 MB for BAR 1. Device 1 gets
    // 0xC4000000, 0xA2000000 and port 0x1010; sixteen devices fill both memory ranges exactly.
    c->bar0 = 0xC0000000u + static_cast<uint32_t>(i) * 0x4000000u;
    c->bar1 = c->cfg.deviceId == 0x304 ? 0xA0000000u + static_cast<uint32_t>(i) * 0x2000000u : 0;
    c->ioBar = 0x1000u + static_cast<uint32_t>(i) * 0x10u;
    for (int d = 0; d < 2; ++d) {
      c->dac[d].id = c->cfg.dac[d];
      c->ddc[d].monitor = c->cfg.monitor[d];
    }
    // Must follow the base assignments above, which it copies into configuration space.
    buildConfigSpace(*c);
    chips.push_back(std::move(c));
  }
}

void HwMachineRemove() {
  std::lock_guard<std::recursive_mutex> g(machineLock);
  // Host memory blocks are not touched: they belong to their callers until HwPhysFree, even across
  // a reinstall.
  chips.clear();
  machine = HwMachineConfig{};
  clockNow = 0;
  boardByteFaults = strayAccesses = 0;
  sequencerIndex = 0;
  std::memset(sequencer, 0, sizeof sequencer);
  configAddress = 0;
}

size_t HwMachineDeviceCount() {
  std::lock_guard<std::recursive_mutex> g(machineLock);
  return machine.devices.size();
}

uint32_t HwMachineBus() {
  std::lock_guard<std::recursive_mutex> g(machineLock);
  return machine.bus;
}

uint32_t HwPciRead(uint32_t bus, uint32_t slot, uint32_t offset, void* buffer, uint32_t length) {
  std::lock_guard<std::recursive_mutex> g(machineLock);
  if (bus != machine.bus) return 0;
  HwChip* c = chipInSlot(bus, slot);
  // An empty slot differs from a wrong bus: it returns 2 and a vendor ID of 0xFFFF, where a wrong
  // bus returns 0 and leaves the buffer alone.
  if (!c) {
    if (length >= 2) std::memset(buffer, 0xFF, 2);
    return 2;
  }
  if (offset >= 256) return 0;
  uint32_t n = length < 256 - offset ? length : 256 - offset;
  std::memcpy(buffer, c->pci + offset, n);
  return n;
}

uint32_t HwPciWrite(uint32_t bus, uint32_t slot, uint32_t offset, const void* buffer, uint32_t length) {
  std::lock_guard<std::recursive_mutex> g(machineLock);
  HwChip* c = chipInSlot(bus, slot);
  if (!c || offset >= 256) return 0;
  uint32_t n = length < 256 - offset ? length : 256 - offset;
  // The result counts the bytes offered, including those configWrite ignores.
  for (uint32_t i = 0; i < n; ++i) configWrite(*c, offset + i, static_cast<const uint8_t*>(buffer)[i]);
  return n;
}

bool HwMemRead(uint64_t phys, unsigned size, uint32_t* value) {
  std::lock_guard<std::recursive_mutex> g(machineLock);
  HwClockAdvance(1);
  HwChip* c;
  Window w;
  uint32_t off;
  if (!decode(phys, &c, &w, &off)) {
    ++strayAccesses;
    *value = 0xFFFFFFFFu;
    return false;
  }
  // All ones is what absent texture memory reads as. Such a read still returns true and is not
  // counted as stray.
  uint32_t a = off & ~3u, v = 0xFFFFFFFFu;
  switch (w) {
    case WinReg: *value = registerRead(*c, off, size); return true;
    case WinTex: if (textureAt(*c, a)) v = c->texture[a]; break;
    case WinCmd: v = c->command[a]; break;
    case WinFb: v = c->frame[a]; break;
    // The low window shares the register map; bit 31 in the key keeps its words apart from
    // register offsets.
    case WinLow: v = c->regs[0x80000000u | a]; break;
  }
  *value = size == 4 ? v : (v >> ((off & 3) * 8)) & (size == 1 ? 0xFFu : 0xFFFFu);
  return true;
}

bool HwMemWrite(uint64_t phys, unsigned size, uint32_t value) {
  std::lock_guard<std::recursive_mutex> g(machineLock);
  HwClockAdvance(1);
  HwChip* c;
  Window w;
  uint32_t off;
  if (!decode(phys, &c, &w, &off)) {
    ++strayAccesses;
    return false;
  }
  // Registers go their own way because writing them can have side effects; the other windows are
  // plain storage.
  if (w == WinReg) {
    registerWrite(*c, off, size, value);
    return true;
  }
  uint32_t a = off & ~3u;
  std::unordered_map<uint32_t, uint32_t>* store =
      w == WinTex ? &c->texture : w == WinCmd ? &c->command : w == WinFb ? &c->frame : &c->regs;
  if (w == WinLow) a |= 0x80000000u;
  // The write is accepted and lost, so reading it back gives all ones and shows that the bank is
  // absent.
  if (w == WinTex && !textureAt(*c, off & ~3u)) return true;
  uint32_t& slotValue = (*store)[a];
  if (size == 4) slotValue = value;
  else {
    uint32_t shift = (off & 3) * 8, mask = (size == 1 ? 0xFFu : 0xFFFFu) << shift;
    slotValue = (slotValue & ~mask) | ((value << shift) & mask);
  }
  return true;
}

uint32_t HwPortRead(uint32_t port, unsigned size) {
  std::lock_guard<std::recursive_mutex> g(machineLock);
  HwClockAdvance(1);
  if (port == 0x3C4) return sequencerIndex;
  if (port == 0x3C5) {
    uint8_t v = sequencer[sequencerIndex];
    if (sequencerIndex == 8) {
      // The mask 0x7B clears bits 2 and 7, which then carry the live clock and data lines instead
      // of the stored bits.
      if (HwChip* c = vgaDdcChip()) v = (v & 0x7B) | (c->ddc[0].scl() ? 4 : 0) | (c->ddc[0].sda() ? 0x80 : 0);
    }
    return v;
  }
  if (port == 0xCF8) return configAddress;
  if (port >= 0xCFC && port < 0xD00) {
    uint32_t v = 0xFFFFFFFFu;
    if (configAddress & 0x80000000u) {
      uint32_t bus = (configAddress >> 16) & 0xFF, slot = (configAddress >> 11) & 0x1F;
      // With address 0x80005004, port 0xCFE reads bus 0, slot 10, offset 6. Functions other than 0
      // leave the value at all ones.
      if (((configAddress >> 8) & 7) == 0) HwPciRead(bus, slot, (configAddress & 0xFC) + (port - 0xCFC), &v, size);
    }
    return size == 4 ? v : v & (size == 1 ? 0xFFu : 0xFFFFu);
  }
  // The port at base + 4 is the data port, the others hold the index. The key prefix keeps these
  // words apart from registers and the low window.
  if (HwChip* c = chipWithIoBar(port)) return port - c->ioBar == 4 ? c->regs[0x90000000u | c->ioIndex] : c->ioIndex;
  ++strayAccesses;
  return 0xFFFFFFFFu;
}

void HwPortWrite(uint32_t port, unsigned size, uint32_t value) {
  std::lock_guard<std::recursive_mutex> g(machineLock);
  HwClockAdvance(1);
  if (port == 0x3C4) {
    sequencerIndex = static_cast<uint8_t>(value);
    // A 16-bit write carries the index in its low byte and the data in the next: 0x0308 selects
    // register 8 and stores 3.
    if (size >= 2) port = 0x3C5, value >>= 8;
    else return;
  }
  if (port == 0x3C5) {
    sequencer[sequencerIndex] = static_cast<uint8_t>(value);
    if (sequencerIndex == 8)
      if (HwChip* c = vgaDdcChip()) c->ddc[0].drive(value & 1, value & 2);
    return;
  }
  if (port == 0xCF8) {
    configAddress = value;
    return;
  }
  if (port >= 0xCFC && port < 0xD00) {
    if (configAddress & 0x80000000u && ((configAddress >> 8) & 7) == 0)
      HwPciWrite((configAddress >> 16) & 0xFF, (configAddress >> 11) & 0x1F, (configAddress & 0xFC) + (port - 0xCFC),
                 &value, size);
    return;
  }
  if (HwChip* c = chipWithIoBar(port)) {
    if (port - c->ioBar == 4) c->regs[0x90000000u | c->ioIndex] = value;
    else c->ioIndex = value;
    return;
  }
  ++strayAccesses;
}

void* HwPhysAlloc(uint32_t bytes, uint32_t* phys) {
  std::lock_guard<std::recursive_mutex> g(machineLock);
  // The size limit comes before the rounding, which therefore cannot overflow. physLive counts
  // whole pages and the limit is a multiple of a page, so the rounded size still fits what is
  // left.
  if (!bytes || bytes > kPhysBlockMax || bytes > kPhysLiveMax - physLive) return nullptr;
  const uint32_t size = (bytes + 4095u) & ~4095u;
  const uint32_t at = findPhysRange(size);
  if (!at) return nullptr;
  void* host = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);  // zeroed pages
  if (host == MAP_FAILED) return nullptr;
  // Recorded only once the mapping has succeeded, so a failure leaves the books unchanged.
  physBlocks[at] = PhysBlock{host, at, size};
  physLive += size;
  *phys = at;
  return host;
}

void HwPhysFree(void* host) {
  std::lock_guard<std::recursive_mutex> g(machineLock);
  // Only the exact pointer HwPhysAlloc returned matches; null or an address inside a block does
  // nothing.
  for (auto it = physBlocks.begin(); it != physBlocks.end(); ++it)
    if (it->second.host == host) {
      munmap(host, it->second.size);
      physLive -= it->second.size;
      physBlocks.erase(it);
      return;
    }
}

void* HwPhysToHost(uint32_t phys, uint32_t length) {
  std::lock_guard<std::recursive_mutex> g(machineLock);
  // Finds the first block above the address; the one before it is the only block that can contain
  // it.
  auto it = physBlocks.upper_bound(phys);
  if (it == physBlocks.begin()) return nullptr;
  --it;
  const PhysBlock& b = it->second;
  uint32_t off = phys - b.phys;
  // Comparing against the remaining size avoids the overflow that off + length could have. A range
  // must lie within one block.
  if (off >= b.size || length > b.size - off) return nullptr;
  return static_cast<uint8_t*>(b.host) + off;
}

uint32_t HwPhysLiveBlocks() {
  std::lock_guard<std::recursive_mutex> g(machineLock);
  return static_cast<uint32_t>(physBlocks.size());
}

// ---- Test hooks -------------------------------------------------------------------
uint32_t HwTestPixelClockKHz(int chip, int dac) {
  std::lock_guard<std::recursive_mutex> g(machineLock);
  HwChip* c = chipAt(chip);
  return c ? HwPllKHz(c->dac[dac & 1].pixel) : 0;
}
uint32_t HwTestMemoryClockKHz(int chip) {
  std::lock_guard<std::recursive_mutex> g(machineLock);
  HwChip* c = chipAt(chip);
  return c ? HwPllKHz(c->dac[0].memory) : 0;
}
uint32_t HwTestPalette(int chip, int dac, int index) {
  std::lock_guard<std::recursive_mutex> g(machineLock);
  HwChip* c = chipAt(chip);
  return c ? c->dac[dac & 1].palette[index & 0xFF] : 0;
}
uint8_t HwTestReadMask(int chip, int dac) {
  std::lock_guard<std::recursive_mutex> g(machineLock);
  HwChip* c = chipAt(chip);
  return c ? c->dac[dac & 1].readMask : 0;
}
uint8_t HwTestDacIndirect(int chip, int dac, uint8_t index) {
  std::lock_guard<std::recursive_mutex> g(machineLock);
  HwChip* c = chipAt(chip);
  return c ? c->dac[dac & 1].reg[index] : 0;
}
uint8_t HwTestBoardByte(int chip, uint32_t offset) {
  std::lock_guard<std::recursive_mutex> g(machineLock);
  HwChip* c = chipAt(chip);
  return c && offset >= kBoardBytes && offset < kBoardBytesEnd ? c->boardBytes[offset - kBoardBytes] : 0;
}
uint32_t HwTestBoardByteFaults() {
  std::lock_guard<std::recursive_mutex> g(machineLock);
  return boardByteFaults;
}
uint32_t HwTestStrayAccesses() {
  std::lock_guard<std::recursive_mutex> g(machineLock);
  return strayAccesses;
}
uint32_t HwTestRegister(int chip, uint32_t offset) {
  std::lock_guard<std::recursive_mutex> g(machineLock);
  HwChip* c = chipAt(chip);
  // Gives the stored word without advancing the clock; for the status offset that is the last
  // value written, not the computed status.
  return c ? c->regs[offset & ~3u] : 0;
}
HwDdcStats HwTestDdc(int chip, int head) {
  std::lock_guard<std::recursive_mutex> g(machineLock);
  HwChip* c = chipAt(chip);
  if (!c) return {};
  HwDdcBus& b = c->ddc[head & 1];
  HwDdcStats s = b.stats;
  // Idle means that no transfer is open and both lines are high.
  s.idle = !b.open && b.scl() && b.sda();
  return s;
}
std::vector<HwDmaRecord> HwTestDmaLog(int chip) {
  std::lock_guard<std::recursive_mutex> g(machineLock);
  HwChip* c = chipAt(chip);
  return c ? c->dma : std::vector<HwDmaRecord>{};
}
uint32_t HwTestPciDword(uint32_t slot, uint32_t offset) {
  uint32_t v = 0xFFFFFFFFu;
  HwPciRead(machine.bus, slot, offset, &v, 4);
  return v;
}
uint8_t HwTestSequencer(uint8_t index) {
  std::lock_guard<std::recursive_mutex> g(machineLock);
  return sequencer[index];
}
