// The request interface: standard requests, caller rights, DMA buffers and
// the semaphore handshake, the checked diagnostic requests, and the device
// handles user-mode programs open.
#include <cstring>
#include <iterator>
#include <vector>
#include "miniport_fixture.h"
#include "nt_devices_test.h"

namespace {
// Sends requests to the miniport through the fixture's Send and SendIn and compares the returned
// status, byte count and output with the simulated board's registers, DMA log, user views and
// registry. SetUp boots a two-chip machine before each test; a test that needs other hardware or
// registry values boots again, and buffers or mappings it uses must come from after that boot.
// Allocate and Semaphore wrap the two DMA buffer requests that several tests build on. A refusal
// is checked twice where it matters: by its status, and by the hardware state it must have left
// alone.
class Requests : public MiniportTest {
 protected:
  // The scan runs from slot 31 down: chip 0 is the one in slot 5.
  void SetUp() override { ASSERT_EQ(Boot(Machine({Chip(5), Chip(2)})), NO_ERROR); }
  // Without a status pointer a refused allocation fails the test here. With one, the caller takes
  // over that check and must look at the status before it uses the returned record.
  MpDmaBufferInfo Allocate(ULONG size, ULONG pid = kPid, VP_STATUS* status = nullptr) {
    MpDmaBufferInfo b{};
    VP_STATUS s = Send(IOCTL_MP_ALLOCATE_DMA_BUFFER, &size, 4, &b, sizeof b, nullptr, VpCallerDisplayDriver, pid);
    if (status) *status = s;
    else EXPECT_EQ(s, NO_ERROR);
    return b;
  }
  // The semaphore is the first dword of the kernel command buffer, so the buffer's virtual address
  // is also the semaphore's. The pointer is volatile because the simulated board changes the value
  // behind the compiler's back.
  volatile ULONG* Semaphore() {
    MpDmaBufferInfo k{};
    EXPECT_EQ(Send(IOCTL_MP_GET_COMMAND_DMA_BUFFER, nullptr, 0, &k, sizeof k), NO_ERROR);
    return reinterpret_cast<volatile ULONG*>(static_cast<ULONG_PTR>(k.Virtual));
  }
};

TEST_F(Requests, ColorRegistersBoundsAndPalette) {
  // A table request is a 4-byte header plus 4 bytes per entry, and the palette has 256 entries.
  // 250 + 6 = 256 just fits and 250 + 7 = 257 does not. The fourth case announces 4 entries but
  // brings bytes for 3, which gets a status of its own.
  struct { USHORT first, count; ULONG bytes; VP_STATUS status; } cases[] = {
      {250, 6, 4 + 24, NO_ERROR}, {250, 7, 4 + 28, ERROR_INVALID_PARAMETER}, {0, 0, 8, ERROR_INVALID_PARAMETER},
      {0, 4, 4 + 12, ERROR_INSUFFICIENT_BUFFER}, {256, 1, 8, ERROR_INVALID_PARAMETER}};
  for (const auto& k : cases) {
    std::vector<uint8_t> in(k.bytes + 4, 0);
    VIDEO_CLUT* clut = reinterpret_cast<VIDEO_CLUT*>(in.data());
    clut->FirstEntry = k.first;
    clut->NumEntries = k.count;
    // The second condition stops at the entries that fit the announced bytes: with 16 bytes only
    // entries 0 to 2 are written, although the count says 4.
    for (ULONG i = 0; i < k.count && 4 + 4 * i + 4 <= k.bytes; ++i) clut->LookupTable[i] = {UCHAR(i), 0x80, 0xFF, 0};
    EXPECT_EQ(Send(IOCTL_VIDEO_SET_COLOR_REGISTERS, in.data(), k.bytes, nullptr, 0), k.status) << k.first << "+" << k.count;
  }
  // Entry 255 is index 5 of the accepted case that starts at 250, so its red is 5, with green 0x80
  // and blue 0xFF.
  EXPECT_EQ(HwTestPalette(0, 0, 255), 0x0580FFu);
}

TEST_F(Requests, PowerStatesInNativeMode) {
  ASSERT_EQ(SetMode(Modes()[0].ModeIndex), NO_ERROR);
  // The state goes to 4 (off) and later back to 1 (on). Reading it back after both writes shows
  // that the query follows the last request and does not return a constant.
  VIDEO_POWER_MANAGEMENT p{12, 1, 4}, got{};
  ASSERT_EQ(SendIn(IOCTL_VIDEO_SET_POWER_MANAGEMENT, p), NO_ERROR);
  ASSERT_EQ(Send(IOCTL_VIDEO_GET_POWER_MANAGEMENT, nullptr, 0, &got, sizeof got), NO_ERROR);
  EXPECT_EQ(got.PowerState, 4u);
  p.PowerState = 1;
  ASSERT_EQ(SendIn(IOCTL_VIDEO_SET_POWER_MANAGEMENT, p), NO_ERROR);
  ASSERT_EQ(Send(IOCTL_VIDEO_GET_POWER_MANAGEMENT, nullptr, 0, &got, sizeof got), NO_ERROR);
  EXPECT_EQ(got.PowerState, 1u);
}

TEST_F(Requests, OrdinaryUsersAreRefusedWhatTouchesTheBoard) {
  MpRegisterAccess reg{0x1C, 1};
  MpPciConfigRequest pci{0, 2, 4, 7};
  ULONG one = 1;
  // Several of these inputs are a single dword, too short for the request's real record. The
  // expected status is still access denied, so the caller's rights have to be judged before the
  // input is.
  struct { ULONG code; const void* in; ULONG size; } refused[] = {
      {IOCTL_MP_WRITE_REGISTER, &reg, 8},         {IOCTL_MP_READ_REGISTER, &reg, 8},
      {IOCTL_MP_WRITE_PCI_CONFIG, &pci, 16},      {IOCTL_MP_WRITE_CHIP_PCI_CONFIG, &pci, 16},
      {IOCTL_MP_ALLOCATE_DMA_BUFFER, &one, 4},    {IOCTL_MP_MAP_APERTURES, &one, 4},
      {IOCTL_MP_SET_NATIVE_MODE, &one, 4},        {IOCTL_MP_SELECT_CHIP, &one, 4},
      {IOCTL_MP_WRITE_REGISTRY_VALUE, &one, 4},   {IOCTL_VIDEO_SET_CURRENT_MODE, &one, 4},
      {IOCTL_MP_START_DMA, &one, 4},              {IOCTL_MP_SET_MEMORY_CLOCK, &one, 4}};
  uint8_t out[256];
  for (const auto& k : refused)
    EXPECT_EQ(Send(k.code, k.in, k.size, out, sizeof out, nullptr, VpCallerUser), MP_STATUS_ACCESS_DENIED)
        << std::hex << k.code;
  // The same register read succeeds for an administrator, which shows that the refusal above hangs
  // on the caller and not on the request.
  EXPECT_EQ(Send(IOCTL_MP_READ_REGISTER, &reg, 8, out, 4, nullptr, VpCallerAdministrator), NO_ERROR);
  MpDmaBufferInfo k{};
  EXPECT_EQ(Send(IOCTL_MP_GET_COMMAND_DMA_BUFFER, nullptr, 0, &k, sizeof k, nullptr, VpCallerAdministrator),
            ERROR_INVALID_PARAMETER);  // a system-space address: the display driver's alone
  // A well-formed video device code with function number 0x999. It must come back as an invalid
  // parameter and not as a success that did nothing.
  EXPECT_EQ(Send(0x230000u | 0x999 << 2, nullptr, 0, out, 4), ERROR_INVALID_PARAMETER);
}

// Refused slots and BARs are failures of a diagnostic request: 87.
TEST_F(Requests, PciConfigOnlyForTheChipsOwnSlot) {
  // Chip 0 sits in slot 5, the other chip in slot 2, and slot 9 is empty. Offset 0x3C is the
  // interrupt line register, harmless to write; 0x10 is the first base address register, and
  // changing it would move the chip's window away from under the driver.
  MpPciConfigRequest own{0, 5, 0x3C, 0x0B}, foreign{0, 2, 0x3C, 0x0B}, bar{0, 5, 0x10, 0}, empty{0, 9, 0x3C, 1};
  EXPECT_EQ(SendIn(IOCTL_MP_WRITE_PCI_CONFIG, own), NO_ERROR);
  EXPECT_EQ(HwTestPciDword(5, 0x3C) & 0xFF, 0x0Bu);
  for (const auto& r : {foreign, bar, empty}) EXPECT_EQ(SendIn(IOCTL_MP_WRITE_PCI_CONFIG, r), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(SendIn(IOCTL_MP_WRITE_CHIP_PCI_CONFIG, bar), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(HwTestPciDword(2, 0x3C) & 0xFF, 0u);
  EXPECT_NE(HwTestPciDword(5, 0x10), 0u);
  // The repeating form of the request must apply the same slot rule, or it would be a way around
  // the single write's check.
  MpPciConfigRepeat rep{0, 2, 0x3C, 1, 0, 3};
  EXPECT_EQ(SendIn(IOCTL_MP_WRITE_PCI_CONFIG_REPEATED, rep), ERROR_INVALID_PARAMETER);
  ULONG v = 0;
  MpPciConfigRequest read{0, 9, 0, 0};
  EXPECT_EQ(Send(IOCTL_MP_READ_PCI_CONFIG, &read, 16, &v, 4), ERROR_INVALID_PARAMETER);
}

TEST_F(Requests, DiagnosticRegisterWritesStayOutOfTheDmaEngine) {
  MpRegisterAccess dma{0x1020, 0x1000}, outside{0x40100, 1}, ok{0x1C, 0x1234};
  EXPECT_EQ(SendIn(IOCTL_MP_WRITE_REGISTER, dma), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(SendIn(IOCTL_MP_WRITE_REGISTER, outside), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(SendIn(IOCTL_MP_WRITE_REGISTER, ok), NO_ERROR);
  EXPECT_EQ(HwTestRegister(0, 0x1C), 0x1234u);
  // A packet whose count runs past the input, and one aimed at the engine.
  ULONG runs[] = {0, 0x20, 5, 1, 2};
  EXPECT_EQ(Send(IOCTL_MP_WRITE_REGISTER_PACKETS, runs, sizeof runs, nullptr, 0), ERROR_INVALID_PARAMETER);
  ULONG engine[] = {0, 0x101C, 1, 7};
  EXPECT_EQ(Send(IOCTL_MP_WRITE_REGISTER_PACKETS, engine, sizeof engine, nullptr, 0), ERROR_INVALID_PARAMETER);
  // Neither the single write to 0x1020 nor the packet for 0x101C may have started a transfer, so
  // the log has to be empty before the accepted packets go out.
  EXPECT_TRUE(HwTestDmaLog(0).empty());
  // Each packet is a skipped dword, a register, a count and that many values. The register
  // advances by 4 per value, so the first packet puts 0xA in 0x20 and 0xB in 0x24, and the second
  // puts 0xC in 0x30.
  ULONG good[] = {0, 0x20, 2, 0xA, 0xB, 0, 0x30, 1, 0xC};
  EXPECT_EQ(Send(IOCTL_MP_WRITE_REGISTER_PACKETS, good, sizeof good, nullptr, 0), NO_ERROR);
  EXPECT_EQ(HwTestRegister(0, 0x24), 0xBu);
  EXPECT_EQ(HwTestRegister(0, 0x30), 0xCu);
  // A write takes three dwords (1, register, value) and the 0 operation two. The leading 6 runs
  // out before the write to 0x44 is complete, so that register must keep its 0 while 0x40 gets 9.
  ULONG ops[] = {6, 1, 0x40, 9, 0, 0x40, 1, 0x44, 10};  // the count stops before the last write
  EXPECT_EQ(Send(IOCTL_MP_REGISTER_OP_LIST, ops, sizeof ops, nullptr, 0), NO_ERROR);
  EXPECT_EQ(HwTestRegister(0, 0x40), 9u);
  EXPECT_EQ(HwTestRegister(0, 0x44), 0u);
  // The repeat count comes from the caller, so it has to be checked before the loop starts;
  // 0xFFFFFFFF writes would hold the machine for a very long time.
  MpRegisterRepeat huge{0x1C, 1, 0xFFFFFFFF};
  EXPECT_EQ(SendIn(IOCTL_MP_WRITE_REGISTER_REPEATED, huge), ERROR_INVALID_PARAMETER);
  MpRegisterAccess byteInBoardBytes{0x380B1, 1};
  EXPECT_EQ(SendIn(IOCTL_MP_WRITE_REGISTER_BYTE, byteInBoardBytes), ERROR_INVALID_PARAMETER);
  // A count of zero shows that the byte write was turned away before it reached the board, not
  // after the board had faulted on it.
  EXPECT_EQ(HwTestBoardByteFaults(), 0u);
}

TEST_F(Requests, DmaBuffersAreOwnedAndTransfersChecked) {
  // The granted size can be smaller than the one asked for: 10000 bytes become 8192, two 4 KB
  // pages. Callers must take their bounds from the returned Size.
  MpDmaBufferInfo b = Allocate(10000);
  EXPECT_EQ(b.Size, 8192u);
  EXPECT_EQ(b.Handle & 0xFFF00000u, 0x4D500000u);  // our handle, not a kernel address
  EXPECT_EQ(VpTestUserViews(kPid), 1u);
  EXPECT_EQ(BoardInfo().DmaBuffers, 1u);

  MpDmaTransfer t{b.Physical + 0x100, 0x200, 0x11};
  volatile ULONG* sem = Semaphore();
  ASSERT_NE(sem, nullptr);
  // The buffer was allocated by a display driver call on behalf of kPid, and an administrator call
  // from kPid may use it. What counts is the process, not the kind of caller that made the
  // allocation.
  EXPECT_EQ(SendIn(IOCTL_MP_START_DMA, t, VpCallerAdministrator, kPid), NO_ERROR);
  auto log = HwTestDmaLog(0);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].address, t.Address);
  EXPECT_EQ(log[0].length, 0x200u);
  EXPECT_EQ(*sem, 0u);  // the board released the semaphore

  // The buffer is 0x2000 bytes long. 0x1F00 + 0x200 = 0x2100 ends past it, and a length of
  // 0xFFFFFFFF brings a 32-bit end address out below the start. The third transfer lies well
  // inside the buffer, so only the process id can refuse it.
  struct { MpDmaTransfer t; ULONG pid; } refused[] = {
      {{b.Physical + 0x1F00, 0x200, 1}, kPid},       // runs past the end
      {{b.Physical, 0xFFFFFFFF, 1}, kPid},           // wraps
      {{b.Physical + 0x100, 0x100, 1}, kPid + 1}};   // another process's buffer
  for (const auto& k : refused)
    EXPECT_EQ(SendIn(IOCTL_MP_START_DMA, k.t, VpCallerAdministrator, k.pid), ERROR_INVALID_PARAMETER);
  // Still the one entry from the accepted transfer: a refused one must never reach the engine.
  EXPECT_EQ(HwTestDmaLog(0).size(), 1u);

  EXPECT_EQ(SendIn(IOCTL_MP_FREE_DMA_BUFFER, b, VpCallerDisplayDriver, kPid + 1), ERROR_INVALID_PARAMETER);
  MpDmaBufferInfo forged = b;
  // One flipped bit makes a handle that was never given out, while the rest of the record stays
  // correct. The free must go by the handle and not by the addresses beside it.
  forged.Handle ^= 1;
  EXPECT_EQ(SendIn(IOCTL_MP_FREE_DMA_BUFFER, forged), ERROR_INVALID_PARAMETER);
  // Taken just before the free, since other contiguous memory such as the command buffer is live
  // as well; the free must release exactly one block.
  ULONG live = VpTestLiveContiguous();
  EXPECT_EQ(SendIn(IOCTL_MP_FREE_DMA_BUFFER, b), NO_ERROR);
  EXPECT_EQ(VpTestLiveContiguous(), live - 1);
  EXPECT_EQ(VpTestUserViews(kPid), 0u);
  EXPECT_EQ(BoardInfo().DmaBuffers, 0u);
  EXPECT_EQ(SendIn(IOCTL_MP_FREE_DMA_BUFFER, b), ERROR_INVALID_PARAMETER);  // twice
}

// The display driver's transfers from the kernel command buffer it was handed
// are taken; nobody else's are, and nothing past its end.
TEST_F(Requests, KernelCommandBufferTransfersForTheDisplayDriver) {
  MpDmaBufferInfo k{};
  ASSERT_EQ(Send(IOCTL_MP_GET_COMMAND_DMA_BUFFER, nullptr, 0, &k, sizeof k), NO_ERROR);
  ASSERT_EQ(k.Size, 0x8000u);
  MpDmaTransfer t{k.Physical + 0x40, 0x100, 0x11};
  EXPECT_EQ(SendIn(IOCTL_MP_START_DMA, t, VpCallerDisplayDriver, 0), NO_ERROR);
  ASSERT_EQ(HwTestDmaLog(0).size(), 1u);
  EXPECT_EQ(HwTestDmaLog(0)[0].address, t.Address);
  // The very transfer that was just accepted, now from an administrator. Its range is fine, so the
  // refusal comes from who is asking.
  EXPECT_EQ(SendIn(IOCTL_MP_START_DMA, t, VpCallerAdministrator, kPid), ERROR_INVALID_PARAMETER);
  // 0x7F00 + 0x200 = 0x8100 runs 0x100 bytes past the 0x8000-byte buffer, although the start lies
  // inside it.
  MpDmaTransfer past{k.Physical + 0x7F00, 0x200, 0x11};
  EXPECT_EQ(SendIn(IOCTL_MP_START_DMA, past, VpCallerDisplayDriver, 0), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(HwTestDmaLog(0).size(), 1u);
}

// Buffers allocated and freed over and over get their addresses back and
// never land on a live buffer (the kernel command buffer included); what one
// process can hold at once is bounded.
TEST_F(Requests, DmaAddressesAreReusedAndNeverOverlap) {
  MpDmaBufferInfo k{};
  ASSERT_EQ(Send(IOCTL_MP_GET_COMMAND_DMA_BUFFER, nullptr, 0, &k, sizeof k), NO_ERROR);
  MpDmaBufferInfo kept = Allocate(0x10000);
  // The ranges are half open, so a buffer that begins exactly where another ends does not count as
  // overlapping.
  const auto overlaps = [](const MpDmaBufferInfo& a, const MpDmaBufferInfo& b) {
    return a.Physical < b.Physical + b.Size && b.Physical < a.Physical + a.Size;
  };
  for (int round = 0; round < 40; ++round) {  // 40 x 128 MB: more than the 32-bit address space
    MpDmaBufferInfo b = Allocate(0x8000000);
    ASSERT_EQ(b.Size, 0x8000000u);
    ASSERT_FALSE(overlaps(b, k)) << round;
    ASSERT_FALSE(overlaps(b, kept)) << round;
    ASSERT_EQ(SendIn(IOCTL_MP_FREE_DMA_BUFFER, b), NO_ERROR);
  }
  std::vector<MpDmaBufferInfo> held;
  ULONG total = 0;
  // Passing &s turns a refusal into the normal end of the loop. A grant may be smaller than the 1
  // GB asked for, so the total adds up the returned sizes.
  for (int i = 0; i < 8; ++i) {
    VP_STATUS s;
    MpDmaBufferInfo b = Allocate(0x40000000, kPid, &s);  // 1 GB each
    if (s != NO_ERROR) break;
    for (const MpDmaBufferInfo& h : held) EXPECT_FALSE(overlaps(b, h));
    total += b.Size;
    held.push_back(b);
  }
  // 0x10000000 is 256 MB. Reaching it by any mix of grants is fine; holding more at once is not.
  EXPECT_LE(total, 0x10000000u);
  for (const MpDmaBufferInfo& b : held) EXPECT_EQ(SendIn(IOCTL_MP_FREE_DMA_BUFFER, b), NO_ERROR);
  EXPECT_EQ(SendIn(IOCTL_MP_FREE_DMA_BUFFER, kept), NO_ERROR);
}

// Input and output lengths near 4 GB are refused before the miniport runs;
// the requests whose input ends before their record's last field read only
// what they were given (the system buffer is exact, so the sanitizer build
// sees any read past it).
TEST_F(Requests, RequestSizesNear4GBAndShortRecords) {
  ULONG word = 0;
  // Sizes that break careless 32-bit arithmetic: 0xFFFFFFFD rounded up to a multiple of 4 wraps to
  // 0. The pointers lead to one dword only, so the refusal has to come before anything is copied.
  for (ULONG size : {0xFFFFFFFFu, 0xFFFFFFFDu, 0x80000000u}) {
    // Starting from 7 shows that a refused request sets the returned byte count to 0 and does not
    // merely leave it alone.
    ULONG info = 7;
    EXPECT_EQ(Send(IOCTL_MP_GET_BOARD_INFO, &word, 4, &word, size, &info), ERROR_NOT_ENOUGH_MEMORY) << size;
    EXPECT_EQ(info, 0u);
    EXPECT_EQ(Send(IOCTL_MP_WRITE_REGISTER_PACKETS, &word, size, nullptr, 0), ERROR_NOT_ENOUGH_MEMORY) << size;
  }
  const ULONG pixel[3] = {2, 3, 1};  // x, y, buffer: 12 bytes
  ULONG value = 0;
  EXPECT_EQ(Send(IOCTL_MP_READ_PIXEL, pixel, 12, &value, 4), NO_ERROR);
  const HANDLE process = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(kPid + 7));
  // This record stops before the requested-address field that ends VIDEO_SHARE_MEMORY. The size of
  // 12 holds only where a HANDLE has 4 bytes, which the assertion pins down.
  struct { HANDLE process; ULONG offset, size; } share{process, 0, 0x1000};
  static_assert(sizeof share == 12);
  VIDEO_SHARE_MEMORY_INFORMATION info{};
  EXPECT_EQ(Send(IOCTL_VIDEO_SHARE_VIDEO_MEMORY, &share, 12, &info, sizeof info), NO_ERROR);
  EXPECT_EQ(info.SharedViewSize, 0x1000u);
  VIDEO_SHARE_MEMORY u{process, 0, 0, info.VirtualAddress};
  EXPECT_EQ(SendIn(IOCTL_VIDEO_UNSHARE_VIDEO_MEMORY, u), NO_ERROR);
}

TEST_F(Requests, DmaBufferSizeHalvesUntilMemoryIsFound) {
  // The size goes 0x10000, 0x8000, 0x4000, 0x2000, and the last is the first to fit under 0x3000.
  // Under the 0x800 limit the request fails instead of halving on to a block smaller than a page.
  VpTestLimitContiguous(0x3000);
  EXPECT_EQ(Allocate(0x10000).Size, 0x2000u);
  VpTestLimitContiguous(0x800);
  VP_STATUS s;
  Allocate(0x10000, kPid, &s);
  EXPECT_EQ(s, ERROR_INVALID_PARAMETER);
  VpTestLimitContiguous(0);
}

TEST_F(Requests, ShareVideoMemoryBoundsCannotWrap) {
  VIDEO_SHARE_MEMORY_INFORMATION info{};
  // Shareable memory ends at 0x2A00000: 0x2900000 + 0x100000 reaches it exactly and is accepted.
  // 0x2000000 + 0xFFFFF000 wraps to 0x1FFF000, which would pass a check of the sum alone, so
  // offset and size must be bounded separately.
  struct { ULONG offset, size; VP_STATUS status; } cases[] = {
      {0, 0x1000000, NO_ERROR}, {0x2000000, 0xFFFFF000, ERROR_INVALID_PARAMETER},
      {0x2A00000, 0, ERROR_INVALID_PARAMETER}, {0x2A00001, 1, ERROR_INVALID_PARAMETER}, {0x2900000, 0x100000, NO_ERROR}};
  for (const auto& k : cases) {
    VIDEO_SHARE_MEMORY s{reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(kPid + 7)), k.offset, k.size, nullptr};
    EXPECT_EQ(Send(IOCTL_VIDEO_SHARE_VIDEO_MEMORY, &s, sizeof s, &info, sizeof info), k.status) << std::hex << k.offset;
  }
  EXPECT_EQ(VpTestUserViews(kPid + 7), 2u);
  // Two cases were accepted, hence the two views. The last case is one of them, so info holds its
  // address here; the second unshare finds nothing at that address any more.
  VIDEO_SHARE_MEMORY u{reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(kPid + 7)), 0, 0, info.VirtualAddress};
  EXPECT_EQ(SendIn(IOCTL_VIDEO_UNSHARE_VIDEO_MEMORY, u), NO_ERROR);
  EXPECT_EQ(SendIn(IOCTL_VIDEO_UNSHARE_VIDEO_MEMORY, u), ERROR_INVALID_PARAMETER);
}

TEST_F(Requests, AperturesMapIntoTheCaller) {
  // The five low bits ask for five apertures, which is why the process gets five user views below.
  ULONG mask = 31;
  MpApertureMapping m{};
  ULONG info = 0;
  ASSERT_EQ(Send(IOCTL_MP_MAP_APERTURES, &mask, 4, &m, sizeof m, &info, VpCallerAdministrator, kPid), NO_ERROR);
  EXPECT_EQ(m.Mask, 31u);
  EXPECT_EQ(info, 80u);
  EXPECT_EQ(m.Aperture2Alias.Length, 2048u);
  EXPECT_EQ(m.Aperture2Alias.Virtual, m.Aperture2.Virtual);
  EXPECT_EQ(m.TextureBytes, 32u << 20);
  EXPECT_EQ(VpTestUserViews(kPid), 5u);
  MpApertureMapping back{};
  // The caller hands the mapping record back itself, so its contents prove nothing about
  // ownership. A different process gets the full mask back, meaning that everything is still
  // mapped.
  EXPECT_EQ(Send(IOCTL_MP_UNMAP_APERTURES, &m, sizeof m, &back, sizeof back, nullptr, VpCallerAdministrator, kPid + 1),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(back.Mask, 31u);  // none was that process's
  EXPECT_EQ(Send(IOCTL_MP_UNMAP_APERTURES, &m, sizeof m, &back, sizeof back, nullptr, VpCallerAdministrator, kPid),
            NO_ERROR);
  EXPECT_EQ(VpTestUserViews(kPid), 0u);
}

TEST_F(Requests, SmallDiagnostics) {
  MpPixelAccess px{1, 1, 1, 0xFF};
  ULONG out = 0;
  EXPECT_EQ(Send(IOCTL_MP_WRITE_PIXEL, &px, sizeof px, &out, 4), NO_ERROR);  // the window is not mapped: nothing done
  EXPECT_EQ(VpTestStrayAccesses(), 0u);
  ULONG fb[2] = {0x2A00000, 0};
  // A read just past the end of the frame buffer succeeds with the marker 0xDEADBEEF, so callers
  // cannot tell it from the status.
  EXPECT_EQ(Send(IOCTL_MP_READ_FRAMEBUFFER, fb, 8, &out, 4), NO_ERROR);
  EXPECT_EQ(out, 0xDEADBEEFu);
  ULONG bit = 16;
  EXPECT_EQ(SendIn(IOCTL_MP_TOGGLE_BOARD_BIT, bit), ERROR_INVALID_PARAMETER);
  // Bits are numbered across bytes: 9 - 8 = 1, so bit 9 is mask 2 in the byte at 0x380B2.
  bit = 9;
  EXPECT_EQ(SendIn(IOCTL_MP_TOGGLE_BOARD_BIT, bit), NO_ERROR);
  EXPECT_EQ(HwTestBoardByte(0, 0x380B2) & 2, 2);
  // Chips count from 0, so with two chips the highest valid number is 1.
  ULONG chip = 2;
  EXPECT_EQ(SendIn(IOCTL_MP_SELECT_CHIP, chip), ERROR_INVALID_PARAMETER);
  VIDEO_MODE_INFORMATION cur;
  // No mode has been set in this test. The query then fails with this status even though the
  // buffer is large enough.
  EXPECT_EQ(Send(IOCTL_VIDEO_QUERY_CURRENT_MODE, nullptr, 0, &cur, sizeof cur), ERROR_INSUFFICIENT_BUFFER);
  ULONG few = 0;
  EXPECT_EQ(Send(IOCTL_VIDEO_QUERY_AVAIL_MODES, nullptr, 0, &few, 4), ERROR_INSUFFICIENT_BUFFER);
}

// One-pixel reads decode (x, y, buffer) to a frame-buffer address; each case
// marks the dword it should land on, so a wrong address reads 0.
TEST_F(Requests, PixelReadsAddressTheFrameBuffer) {
  struct PixelCase { ULONG code, x, y, buffer, offset, mark; ULONG expect; };
  auto run = [&](const PixelCase* cases, size_t n) {
    // The base address is read on each call because the test boots a new machine after defining
    // this lambda. In that machine the only chip is in slot 2, not in slot 5 as after SetUp.
    ULONG fb = (HwTestPciDword(2, 0x10) & 0xFF000000u) + 0x1000000u;  // frame-buffer window of chip 0
    for (size_t i = 0; i < n; ++i) {
      const PixelCase& k = cases[i];
      if (k.mark) HwMemWrite(fb + k.offset, 4, k.mark);
      MpPixelAccess a{k.x, k.y, k.buffer, 0};
      ULONG v = 0, info = 0;
      ULONG reg600 = HwTestRegister(0, 0x600);
      EXPECT_EQ(Send(k.code, &a, 12, &v, 4, &info), NO_ERROR) << i;
      EXPECT_EQ(v, k.expect) << i;
      EXPECT_EQ(info, 4u) << i;
      EXPECT_EQ(HwTestRegister(0, 0x600), reg600) << i;  // restored after a split read
    }
  };
  HwChipConfig twoDacs = Chip(2, kHwBoardKrva2000, 1, kHwDac3030, kHwDac3026);
  ASSERT_EQ(Boot(Machine({twoDacs}), "\"UserConfigurationMask\"=dword:81\n"), NO_ERROR);
  auto modes = Modes();
  ASSERT_EQ(modes[0].BitsPerPlane, 32u);
  ASSERT_EQ(SetMode(modes[0].ModeIndex), NO_ERROR);
  ULONG rows = modes[0].VisScreenHeight << 13;
  // A row is 8192 bytes and a pixel 4, so (3, 2) lies at 2 * 8192 + 12. Buffers 1, 2 and 4 start
  // 16 MB apart, and the offset request adds one screen height of rows.
  const PixelCase full[] = {
      {IOCTL_MP_READ_PIXEL, 3, 2, 1, (2 << 13) + 12, 0x11111111, 0x11111111},
      {IOCTL_MP_READ_PIXEL, 3, 2, 2, 0x1000000 + (2 << 13) + 12, 0x22222222, 0x22222222},
      {IOCTL_MP_READ_PIXEL, 3, 2, 4, 0x2000000 + (2 << 13) + 12, 0x44444444, 0x44444444},
      {IOCTL_MP_READ_PIXEL_OFFSET, 3, 2, 1, rows + (2 << 13) + 12, 0x55555555, 0x55555555}};
  run(full, std::size(full));

  const VIDEO_MODE_INFORMATION* twelve = nullptr;
  for (const auto& m : modes)
    if (m.BitsPerPlane == 12 && !twelve) twelve = &m;
  ASSERT_NE(twelve, nullptr);
  ASSERT_EQ(SetMode(twelve->ModeIndex), NO_ERROR);
  rows = twelve->VisScreenHeight << 13;
  // In this mode buffers 1 and 2 hold two pixels per dword: x 5 is byte 10, the high half of the
  // dword at 8. Buffer 4 keeps whole dwords and spreads each line over two rows. In the last case
  // y 1024 is row 2048, 0x1000000 bytes into buffer 4, where the plain read succeeds with the
  // marker value.
  const PixelCase split[] = {
      {IOCTL_MP_READ_PIXEL, 5, 3, 1, (3 << 13) + 8, 0xBEEF1234, 0xBEEF},  // 16-bit pixels: x 5 is the high half
      {IOCTL_MP_READ_PIXEL, 4, 3, 2, 0x1000000 + (3 << 13) + 8, 0xCAFE5678, 0x5678},
      {IOCTL_MP_READ_PIXEL, 5, 3, 4, 0x2000000 + (7 << 13) + 8, 0x0C0FFEE0, 0x0C0FFEE0},  // odd x: row 2y + 1
      {IOCTL_MP_READ_PIXEL_OFFSET, 4, 3, 4, 0x2000000 + rows + (6 << 13) + 8, 0x0D15EA5E, 0x0D15EA5E},
      {IOCTL_MP_READ_PIXEL, 4, 1024, 4, 0, 0, 0xDEADBEEF}};
  run(split, std::size(split));

  // The last three cases name a valid pixel, so only the short input, the short output or the
  // caller's rights can cause the refusal.
  struct { MpPixelAccess a; ULONG in, out, caller; VP_STATUS status; } refused[] = {
      {{0, 0, 3, 0}, 12, 4, VpCallerDisplayDriver, ERROR_INVALID_PARAMETER},       // no such buffer
      {{0, 1023, 4, 0}, 12, 4, VpCallerDisplayDriver, ERROR_INVALID_PARAMETER},    // past the window
      {{0xFFFFFFFF, 0xFFFFFFFF, 1, 0}, 12, 4, VpCallerDisplayDriver, ERROR_INVALID_PARAMETER},  // no wrap
      {{0, 0, 1, 0}, 8, 4, VpCallerDisplayDriver, ERROR_INVALID_PARAMETER},
      {{0, 0, 1, 0}, 12, 2, VpCallerDisplayDriver, ERROR_INVALID_PARAMETER},
      {{0, 0, 1, 0}, 12, 4, VpCallerUser, MP_STATUS_ACCESS_DENIED}};
  for (const auto& k : refused) {
    ULONG v = 0, info = 7;
    EXPECT_EQ(Send(IOCTL_MP_READ_PIXEL_OFFSET, &k.a, k.in, &v, k.out, &info, k.caller), k.status) << k.a.Y;
    EXPECT_EQ(info, 0u);
  }
  EXPECT_EQ(VpTestStrayAccesses(), 0u);
}

// The timed packet list: the first packet's skipped dword repeats the list;
// the result brackets the sends with the performance counter.
TEST_F(Requests, TimedPacketListRepeatsAndReportsTheCounter) {
  auto timed = [&](ULONG repeat, MpTimingResult* t, ULONG* info) {
    ULONG list[] = {repeat, 0x20, 2, 0xA, 0xB, 0, 0x30, 1, 0xC};
    return Send(IOCTL_MP_TIME_REGISTER_PACKETS, list, sizeof list, t, sizeof *t, info);
  };
  // The halves are widened to 64 bits before the shift, because shifting a 32-bit value by 32 is
  // undefined.
  auto ticks = [](const MpTimingResult& t) {
    return (ULONGLONG(t.EndHigh) << 32 | t.EndLow) - (ULONGLONG(t.StartHigh) << 32 | t.StartLow);
  };
  MpTimingResult once{}, many{};
  ULONG info = 0;
  ASSERT_EQ(timed(1, &once, &info), NO_ERROR);
  EXPECT_EQ(info, sizeof(MpTimingResult));
  EXPECT_EQ(HwTestRegister(0, 0x24), 0xBu);
  EXPECT_EQ(HwTestRegister(0, 0x30), 0xCu);
  EXPECT_EQ(ULONGLONG(once.FrequencyHigh) << 32 | once.FrequencyLow, 1193182u);
  ASSERT_EQ(timed(1000, &many, &info), NO_ERROR);
  // The factor of 10 is far below the 1000 sends, which leaves room for the fixed cost around
  // them.
  EXPECT_GT(ticks(many), 10 * ticks(once));  // a thousand sends take far longer than one
  EXPECT_LT(ULONGLONG(once.EndHigh) << 32 | once.EndLow, ULONGLONG(many.StartHigh) << 32 | many.StartLow);

  MpTimingResult t{};
  EXPECT_EQ(timed(0x7FFFFFFF, &t, &info), ERROR_INVALID_PARAMETER);  // the repeat count is bounded
  EXPECT_EQ(info, 0u);
  ULONG runs[] = {1, 0x20, 5, 1, 2};
  EXPECT_EQ(Send(IOCTL_MP_TIME_REGISTER_PACKETS, runs, sizeof runs, &t, sizeof t, &info), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(info, 0u);
  ULONG list[] = {1, 0x20, 1, 0xD};
  // 20 bytes hold five of the result's six dwords, so the request is refused instead of returning
  // a cut-off result.
  EXPECT_EQ(Send(IOCTL_MP_TIME_REGISTER_PACKETS, list, sizeof list, &t, 20, &info), ERROR_INVALID_PARAMETER);

  HwChipConfig c = Chip(2);
  c.neverIdle = true;
  ASSERT_EQ(Boot(Machine({c}), "\"LogErrors\"=dword:1\n"), NO_ERROR);
  EXPECT_EQ(timed(1, &t, &info), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(info, 0u);
  EXPECT_TRUE(Logged(MP_LOG_BOARD_TIMEOUT));
}

// The memory-clock request loads the caller's PLL bytes and sets the current
// mode again, so the pixel clock is the mode's once more.
TEST_F(Requests, MemoryClockRequestKeepsTheMode) {
  ASSERT_EQ(Boot(Machine({Chip(2)})), NO_ERROR);
  auto modes = Modes();
  // The clock as booted, before any mode is set. The last check compares against it after another
  // boot.
  ULONG vga = HwTestMemoryClockKHz(0);
  MpClockPll k75{0xF1, 0x2C, 0xB1, 0, modes[0].ModeIndex};  // the 75 MHz bytes
  MpClockPll k90{0xFA, 0x36, 0xB1, 0, modes[0].ModeIndex};  // the 90 MHz bytes
  EXPECT_EQ(SendIn(IOCTL_MP_SET_MEMORY_CLOCK, k75), NO_ERROR);  // no mode yet: the clock only
  EXPECT_NEAR(HwTestMemoryClockKHz(0), 75000, 400);
  ASSERT_EQ(SetMode(modes[0].ModeIndex), NO_ERROR);
  ULONG pixel = HwTestPixelClockKHz(0, 0);
  EXPECT_EQ(SendIn(IOCTL_MP_SET_MEMORY_CLOCK, k90), NO_ERROR);
  EXPECT_NEAR(HwTestMemoryClockKHz(0), 90000, 450);
  EXPECT_EQ(HwTestPixelClockKHz(0, 0), pixel);
  VIDEO_MODE_INFORMATION cur{};
  ASSERT_EQ(Send(IOCTL_VIDEO_QUERY_CURRENT_MODE, nullptr, 0, &cur, sizeof cur), NO_ERROR);
  EXPECT_EQ(cur.ModeIndex, modes[0].ModeIndex);

  // The clock is at 90 MHz here while both refused requests carry the 75 MHz bytes, so loading
  // them before checking the mode index or the length would show.
  ULONG before = HwTestMemoryClockKHz(0);
  MpClockPll bad = k75;
  bad.ModeIndex = 0xFFFF;
  EXPECT_EQ(SendIn(IOCTL_MP_SET_MEMORY_CLOCK, bad), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(Send(IOCTL_MP_SET_MEMORY_CLOCK, &k75, 7, nullptr, 0), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(HwTestMemoryClockKHz(0), before);  // a refused request leaves the clock alone

  HwChipConfig c = Chip(2);
  c.neverIdle = true;
  ASSERT_EQ(Boot(Machine({c}), "\"LogErrors\"=dword:1\n"), NO_ERROR);
  EXPECT_EQ(SendIn(IOCTL_MP_SET_MEMORY_CLOCK, k75), ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(Logged(MP_LOG_BOARD_TIMEOUT));
  // On a board that never goes idle the request fails, and the memory clock must still have its
  // boot value.
  EXPECT_EQ(HwTestMemoryClockKHz(0), vga);
}

TEST_F(Requests, DmaOnABoardThatNeverAnswersIsBoundedAndResets) {
  HwChipConfig c = Chip(2);
  c.neverIdle = true;
  ASSERT_EQ(Boot(Machine({c}), "\"LogErrors\"=dword:1\n"), NO_ERROR);
  MpDmaBufferInfo b = Allocate(4096);
  volatile ULONG* sem = Semaphore();
  MpDmaTransfer t{b.Physical, 64, 1};
  // The request must come back with an error after a limited wait instead of hanging on the
  // semaphore.
  EXPECT_EQ(SendIn(IOCTL_MP_START_DMA, t), ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(Logged(MP_LOG_BOARD_TIMEOUT));
  EXPECT_EQ(*sem, 0u);  // the engine reset released it
  ULONG flag = 1;
  EXPECT_EQ(Send(IOCTL_MP_SET_RETRACE_FLAG, &flag, 1, nullptr, 0), NO_ERROR);  // retrace still runs
}

TEST_F(Requests, RegistryWritesOnlyTheWritableValues) {
  // The name is copied without its terminator; the zeroed record supplies it. The length is
  // separate from the value so that a test can announce more data than it brings.
  auto make = [](const char16_t* name, ULONG value, ULONG length = 4) {
    MpRegistryValueWrite w{};
    for (int i = 0; name[i]; ++i) w.Name[i] = name[i];
    std::memcpy(w.Data, &value, 4);
    w.Length = length;
    return w;
  };
  // The lower-case name reaches SwapSync: value names are matched without regard to case, so the
  // list of writable names must be compared that way too.
  EXPECT_EQ(SendIn(IOCTL_MP_WRITE_REGISTRY_VALUE, make(u"swapsync", 0), VpCallerAdministrator), NO_ERROR);
  EXPECT_EQ(RegistryDword("SwapSync"), 0u);
  EXPECT_EQ(SendIn(IOCTL_MP_WRITE_REGISTRY_VALUE, make(u"LogErrors", 1), VpCallerAdministrator), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(SendIn(IOCTL_MP_WRITE_REGISTRY_VALUE, make(u"SwapSync", 1, 101), VpCallerAdministrator),
            ERROR_INVALID_PARAMETER);
  MpRegistryValueWrite unterminated = make(u"SwapSync", 1);
  // Every character is overwritten, which leaves no terminator. The request has to notice this
  // within the array, or it would read on into the fields behind it.
  for (auto& ch : unterminated.Name) ch = u'A';
  EXPECT_EQ(SendIn(IOCTL_MP_WRITE_REGISTRY_VALUE, unterminated, VpCallerAdministrator), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(SendIn(IOCTL_MP_WRITE_REGISTRY_VALUE, make(u"SwapSync", 1), VpCallerUser), MP_STATUS_ACCESS_DENIED);
  // The refused writes all carried a 1 for SwapSync, so the 0 from the first write shows that none
  // of them got through.
  EXPECT_EQ(RegistryDword("SwapSync"), 0u);
  EXPECT_EQ(RegistryDword("LogErrors"), 0xFFFFFFFFu);
  ULONG app = 0;
  EXPECT_EQ(SendIn(IOCTL_MP_WRITE_REGISTRY_VALUE, make(u"ChosenOpenGLApplication", 3), VpCallerAdministrator), NO_ERROR);
  EXPECT_EQ(Send(IOCTL_MP_GET_CHOSEN_APPLICATION, nullptr, 0, &app, 4, nullptr, VpCallerUser), NO_ERROR);
  EXPECT_EQ(app, 3u);
}

TEST_F(Requests, DeviceHandlesCarryTheCallersIdentity) {
  ASSERT_TRUE(VpOpenDevice(0));  // the display driver holds it; the panel may still open it
  HANDLE h = CreateFileA("\\\\.\\Display1", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // Both chips belong to one device: Display1 reports a chip count of 2, and there is no second
  // device to open.
  EXPECT_EQ(CreateFileA("\\\\.\\Display2", 0, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  ULONG count = 0;
  DWORD got = 0;
  // The handle stays open while the caller changes from user to administrator and back. Rights are
  // judged at each call, not fixed when the handle was opened.
  NtTestSetCaller(NtCallerUser, 0);
  EXPECT_TRUE(DeviceIoControl(h, IOCTL_MP_GET_CHIP_COUNT, nullptr, 0, &count, 4, &got, nullptr));
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(got, 4u);
  MpRegisterAccess reg{0x1C, 0};
  ULONG v;
  EXPECT_FALSE(DeviceIoControl(h, IOCTL_MP_READ_REGISTER, &reg, 8, &v, 4, &got, nullptr));
  EXPECT_EQ(GetLastError(), MP_STATUS_ACCESS_DENIED);
  NtTestSetCaller(NtCallerAdministrator, 0);
  EXPECT_TRUE(DeviceIoControl(h, IOCTL_MP_READ_REGISTER, &reg, 8, &v, 4, &got, nullptr));
  NtTestSetCaller(NtCallerUser, 0);
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_FALSE(DeviceIoControl(h, IOCTL_MP_GET_CHIP_COUNT, nullptr, 0, &count, 4, &got, nullptr));
  VpCloseDevice(0);
}
}  // namespace
