// The request interface: HwStartIO dispatches every request through one
// table, checks the caller's rights, and answers the standard video requests
// and the private ones. Also the contiguous DMA buffers and their records.
#include "q7150.h"

namespace {
// A handler gets the chip MpStartIO picked and returns the status for the packet. It sets *info to
// the bytes it put in the output buffer; MpStartIO starts that count at zero, so a handler that
// returns no data leaves it alone.
typedef VP_STATUS (*MpHandler)(MpDeviceExtension* ext, MpChipContext* c, PVIDEO_REQUEST_PACKET rp, ULONG* info);

// The right a table row demands. MpStartIO lets MP_ANYONE rows through without a look at the
// caller and sends MP_PRIVILEGED rows through Privileged.
enum MpAccess : UCHAR {
  MP_ANYONE,      // any caller that opened the device
  MP_PRIVILEGED,  // the display driver and administrators
};

// A half-open range: 0x1040 is the first byte past the engine. The registers RunDma programs
// (0x101C to 0x1038) and the reset register 0x103C fall inside it, which is why WritableRegister
// can close the engine to the other requests with one overlap test.
constexpr ULONG kDmaEngineFirst = 0x1000, kDmaEngineEnd = 0x1040;
// Counts polls of the semaphore, not time, so the real wait depends on how fast the processor
// reads that memory.
constexpr ULONG kSemaphoreWaitReads = 2097152;
// The repeat count comes from the caller and the loops run to their end inside the request, so
// this cap bounds how long one request can hold the driver.
constexpr ULONG kMaxRepeat = 0x100000;       // repeated register and configuration accesses
constexpr ULONG kMaxPacketRepeat = 0x10000;  // repeats of a timed packet list
// Also the size of the array MpIoTimeRegisterPackets keeps on the kernel stack, which is small;
// raising it here grows that frame too.
constexpr ULONG kMaxPacketBytes = 4000;

// The list is expanded twice. This first pass turns each row into a handler prototype, so that the
// table below can name functions defined further down; the second pass makes the table rows. A
// request added to the list therefore needs a handler of exactly this signature in this namespace.
#define MP_STANDARD(code, access, handler) VP_STATUS handler(MpDeviceExtension*, MpChipContext*, PVIDEO_REQUEST_PACKET, ULONG*);
#define MP_PRIVATE(name, function, group, access, handler) MP_STANDARD(name, access, handler)
#include "videoreq/mp_ioctl.def"
#undef MP_STANDARD
#undef MP_PRIVATE

// One row per request. Group matters after the handler has run: MpStartIO folds the failures of
// group 2 into one status and passes those of groups 0 and 1 on as they are.
struct MpRequestEntry {
  ULONG Code;
  UCHAR Group;  // 0 standard, 1 and 2 private
  UCHAR Access;
  MpHandler Handler;
};
const MpRequestEntry kRequests[] = {
#define MP_STANDARD(code, access, handler) {code, 0, access, handler},
#define MP_PRIVATE(name, function, group, access, handler) {name, group, access, handler},
#include "videoreq/mp_ioctl.def"
#undef MP_STANDARD
#undef MP_PRIVATE
};

// Goes by the caller class in the packet alone. Ownership of a buffer is a separate question,
// settled by process id in FindBuffer and TransferAllowed.
bool Privileged(PVIDEO_REQUEST_PACKET rp) {
  return rp->Caller == VpCallerDisplayDriver || rp->Caller == VpCallerAdministrator;
}

// A bare cast with no length check: the handler has to compare InputBufferLength with what it will
// read first. With buffered requests input and output can be the same memory, so take what is
// needed from the input before writing the answer.
template <typename T>
T* In(PVIDEO_REQUEST_PACKET rp) { return static_cast<T*>(rp->InputBuffer); }
template <typename T>
T* Out(PVIDEO_REQUEST_PACKET rp) { return static_cast<T*>(rp->OutputBuffer); }
// The first `bytes` of the input as a T, the rest zero: for requests whose
// input may stop before the record's last field, which they do not read.
template <class T>
T InPrefix(PVIDEO_REQUEST_PACKET rp, ULONG bytes) {
  // The caller must already know that `bytes` bytes of input exist; the copy is limited only by
  // the size of T. Fields past the prefix read as zero instead of stray memory.
  T t{};
  VideoPortMoveMemory(&t, rp->InputBuffer, bytes < sizeof t ? bytes : sizeof t);
  return t;
}

// A window span [offset, offset + size) inside a window mapped in system space,
// computed without overflow.
bool InWindow(const MpChipContext* c, ULONG w, ULONG offset, ULONG size) {
  // The order of the tests matters: offset <= Length comes first so that the subtraction cannot
  // wrap. With a Length of 0x1000, offset 0xFFC and size 4 pass because 4 bytes remain, while
  // offset 0xFFFFFFFC fails at once. A window without a system mapping fails for every span.
  const MpAperture& a = c->Aperture[w];
  return a.Virtual && offset <= a.Length && size <= a.Length - offset;
}

// Register writes the diagnostic requests may make: inside the register
// window, not into the DMA engine (only the DMA request programs it, with a
// checked buffer), and not single bytes of the board's dword-only registers.
bool WritableRegister(const MpChipContext* c, ULONG offset, ULONG size) {
  // Has to come first: once the span is known to lie in the window, the sums offset + size in the
  // next two tests cannot overflow.
  if (!InWindow(c, 1, offset, size)) return false;
  // Refuses a span that merely touches the engine. Four dwords at 0xFF8 end at 0x1008 and are
  // refused; at 0xFF0 they end at 0x1000 and pass.
  if (offset < kDmaEngineEnd && offset + size > kDmaEngineFirst) return false;
  // The size is that of the whole span, so a packet of two or more dwords that touches this range
  // is refused as well. These registers have to be written one dword per packet.
  if (size != 4 && offset < MP_BOARD_BYTES_END && offset + size > MP_BOARD_BYTES) return false;
  return true;
}

// The offset counts bytes, and nothing is checked here: callers run InWindow on the same window
// and offset beforehand, or the pointer may be built on a null base.
PULONG Reg(MpChipContext* c, ULONG w, ULONG offset) { return reinterpret_cast<PULONG>(c->Aperture[w].Virtual + offset); }

// ---- DMA buffers --------------------------------------------------------------------
MpDmaRecord* FindBuffer(MpChipContext* c, ULONG handle, ULONG process) {
  // Handle 0 marks a free slot, so a request for handle 0 finds nothing. The process has to match
  // too, which keeps one process from naming another's buffer.
  for (MpDmaRecord& r : c->Buffers)
    if (r.Handle && r.Handle == handle && r.Process == process) return &r;
  return nullptr;
}

// A transfer [address, address + length) inside a buffer the caller may use:
// its own buffers, and for the display driver any buffer of the chip, the
// kernel command buffer included.
bool Inside(ULONG physical, ULONG size, ULONG address, ULONG length) {
  // Compares distances instead of end addresses, so a length near 4 GB cannot wrap around. For a
  // buffer at 0x100000 of size 0x2000, address 0x101000 leaves 0x1000 bytes: a length of 0x1000
  // passes and 0x1004 does not.
  return address >= physical && address - physical <= size && length <= size - (address - physical);
}

// Addresses here are physical ones, as the engine takes them. An empty transfer is refused before
// any buffer is looked at.
bool TransferAllowed(MpChipContext* c, PVIDEO_REQUEST_PACKET rp, ULONG address, ULONG length) {
  if (!length) return false;
  const bool displayDriver = rp->Caller == VpCallerDisplayDriver;
  if (displayDriver && c->KernelDmaBase && Inside(c->KernelDma.Physical, c->KernelDma.Size, address, length))
    return true;  // the kernel command buffer
  // The transfer must fit in one record; two neighbouring buffers are not joined. Free slots are
  // skipped, since their zeroed fields describe no buffer.
  for (const MpDmaRecord& r : c->Buffers) {
    if (!r.Handle || (!displayDriver && r.Process != rp->ProcessId)) continue;
    if (Inside(r.Physical, r.Size, address, length)) return true;
  }
  return false;
}

// The first dword of the kernel command buffer. RunDma marks it taken, gives its physical address
// to register 0x1030 and waits for the value to change; volatile makes each poll a real memory
// read. There is no null test, so KernelDmaBase must be set.
volatile ULONG* Semaphore(MpChipContext* c) { return static_cast<volatile ULONG*>(c->KernelDmaBase); }

// Called when a transfer does not finish in time. It takes the chip off the bus for a moment,
// pulses the reset register, clears the semaphore and gives the engine its semaphore address
// again, so that a later RunDma starts from a known state.
void ResetDmaEngine(MpDeviceExtension* ext, MpChipContext* c) {
  // All ones is what a PCI read returns when the device does not answer, so the dword at offset 4
  // (command and status) is read again, up to 1000 times, until something else comes back.
  ULONG status = 0xFFFFFFFF;
  for (int i = 0; i < 1000 && status == 0xFFFFFFFF; ++i)
    VideoPortGetBusData(ext, PCIConfiguration, c->Slot, &status, 4, 4);
  // Bits 0 and 1 of the PCI command register enable I/O and memory decoding. Both go off and are
  // then restored from the saved value; that has to precede the register writes below, which reach
  // the chip through memory decoding.
  ULONG quiet = status & ~3u;
  VideoPortSetBusData(ext, PCIConfiguration, c->Slot, &quiet, 4, 4);
  VideoPortSetBusData(ext, PCIConfiguration, c->Slot, &status, 4, 4);
  MpWriteReg(c, 0x103C, 1);
  MpWriteReg(c, 0x103C, 0);
  *Semaphore(c) = 0;
  MpWriteReg(c, 0x1030, c->KernelDma.Physical);
  MpWriteReg(c, 0x1038, 8);
}

// Runs one transfer to its end: check the buffer, wait for the semaphore, mark it taken, program
// the engine, start it, and poll until the mark is gone. With a non-null timing it also reports
// the clock around the transfer. Bad input and both timeouts give the same status.
VP_STATUS RunDma(MpDeviceExtension* ext, MpChipContext* c, PVIDEO_REQUEST_PACKET rp, MpTimingResult* timing) {
  if (rp->InputBufferLength < sizeof(MpDmaTransfer) || !c->KernelDmaBase) return ERROR_INVALID_PARAMETER;
  // The checks and the register writes below both work from this copy, so the address and length
  // that were checked are the ones programmed.
  MpDmaTransfer t = *In<MpDmaTransfer>(rp);
  if (!TransferAllowed(c, rp, t.Address, t.Length)) return ERROR_INVALID_PARAMETER;
  volatile ULONG* sem = Semaphore(c);
  // Waits for an earlier transfer to let go of the semaphore. Running out of reads here just
  // refuses the request; the engine is reset only when this call's own transfer hangs.
  ULONG reads = 0;
  while (*sem == MP_DMA_SEMAPHORE_TAKEN)
    if (++reads >= kSemaphoreWaitReads) return ERROR_INVALID_PARAMETER;
  *sem = MP_DMA_SEMAPHORE_TAKEN;
  // The semaphore is marked taken before the engine is programmed. Marked after the start, it
  // could overwrite the completion of a short transfer, and the poll below would then run to its
  // timeout.
  MpWriteReg(c, 0x1030, c->KernelDma.Physical);
  MpWriteReg(c, 0x1020, t.Address);
  MpWriteReg(c, 0x1024, t.Length);
  LARGE_INTEGER freq, start;
  start = KeQueryPerformanceCounter(&freq);
  // Comes last, after semaphore address, buffer address and length are in place. The clock is read
  // just before it, so the measured time includes this write.
  MpWriteReg(c, 0x101C, t.Start);
  // A short delay before the first poll. The volatile counter keeps the compiler from removing a
  // loop that has no other effect.
  volatile ULONG spin = 0;
  for (ULONG i = 0; i < 255; ++i) spin = i;
  (void)spin;
  // The first wait may have used up part of the count; starting again gives the transfer its full
  // number of reads.
  reads = 0;
  while (*sem == MP_DMA_SEMAPHORE_TAKEN) {
    if (++reads >= kSemaphoreWaitReads) {
      MpLogError(ext, c, MP_LOG_BOARD_TIMEOUT);
      ResetDmaEngine(ext, c);
      return ERROR_INVALID_PARAMETER;
    }
  }
  // The elapsed time is (end - start) / frequency and includes the delay loop and the polling.
  // 5000 ticks at 10000000 per second are 0.5 ms. The 64-bit values go out as high and low halves.
  if (timing) {
    LARGE_INTEGER end = KeQueryPerformanceCounter(nullptr);
    *timing = {static_cast<ULONG>(start.QuadPart >> 32), static_cast<ULONG>(start.QuadPart),
               static_cast<ULONG>(end.QuadPart >> 32),   static_cast<ULONG>(end.QuadPart),
               static_cast<ULONG>(freq.QuadPart >> 32),  static_cast<ULONG>(freq.QuadPart)};
  }
  return NO_ERROR;
}

// ---- Register packets ------------------------------------------------------------------
// Sends the packets of [data, data + bytes); each packet's count must fit.
VP_STATUS SendPackets(MpDeviceExtension* ext, MpChipContext* c, const UCHAR* data, ULONG bytes) {
  // The input is a run of headers, each followed by its data dwords. Packets are checked and sent
  // one at a time, so when one is refused those before it have already reached the chip.
  ULONG at = 0;
  // `at` does not pass `bytes`, so the difference cannot wrap. A tail shorter than a header is
  // ignored and still counts as success, as does an empty list.
  while (bytes - at >= sizeof(MpRegisterPacket)) {
    MpRegisterPacket p;
    VideoPortMoveMemory(&p, data + at, sizeof p);
    at += sizeof p;
    // The low 16 bits count the data dwords and the top 8 are status bits to wait for; bits 16 to
    // 23 are not looked at. A Head of 0x01000003 waits on 0x01000000 and then writes three dwords.
    ULONG n = p.Head & 0xFFFF, mask = p.Head & 0xFF000000u;
    if (n > (bytes - at) / 4) return ERROR_INVALID_PARAMETER;
    // Checks the packet's whole span once, so the loop below needs no test per dword. A packet
    // with no data skips this and can serve as a pure wait.
    if (n && !WritableRegister(c, p.Offset, 4 * n)) return ERROR_INVALID_PARAMETER;
    if (mask && !MpWaitStatus(ext, c, mask, FALSE)) return ERROR_INVALID_PARAMETER;
    for (ULONG i = 0; i < n; ++i) {
      ULONG v;
      VideoPortMoveMemory(&v, data + at + 4 * i, 4);
      MpWriteReg(c, p.Offset + 4 * i, v);
    }
    at += 4 * n;
  }
  return NO_ERROR;
}

// ---- PCI configuration -------------------------------------------------------------------
// Configuration writes the diagnostic requests may make: the selected chip's
// own slot only, whole aligned dwords, never the base address registers.
bool OwnConfigDword(const MpChipContext* c, ULONG slot, ULONG offset) {
  if (slot != c->Slot || (offset & 3) || offset >= 256) return false;
  // 0x10 to 0x27 are the six base address registers and 0x30 is the expansion ROM base. Changing
  // one would move a window away from the addresses the driver has recorded and mapped.
  return !(offset >= 0x10 && offset < 0x28) && offset != 0x30;
}

// Wider than OwnConfigDword: a plain configuration read may name the slot of either chip on the
// board, not just the selected one.
bool BoardSlot(const MpDeviceExtension* ext, ULONG slot) {
  for (ULONG i = 0; i < ext->ChipCount; ++i)
    if (ext->Chip[i].Slot == slot) return true;
  return false;
}

// ---- Pixels ------------------------------------------------------------------------------------
VP_STATUS ReadPixel(MpDeviceExtension* ext, MpChipContext* c, PVIDEO_REQUEST_PACKET rp, ULONG* info, bool rowOffset) {
  // Turns x, y and buffer into a frame-buffer address, maps those four bytes for the length of the
  // call and reads them. On 12-bit boards buffer 4 has its own layout and needs the display
  // control register changed around the read.
  if (rp->InputBufferLength < 12 || rp->OutputBufferLength < 4) return ERROR_INVALID_PARAMETER;
  MpPixelAccess a = InPrefix<MpPixelAccess>(rp, 12);  // x, y and buffer; a read has no value
  // The start of the chosen buffer in bytes. The real values are multiples of 0x1000000, so 1 is
  // free to mean an unknown buffer code.
  ULONG term = a.Buffer == 1 ? 0 : a.Buffer == 2 ? 0x1000000 : a.Buffer == 4 ? 0x2000000 : 1;
  if (term == 1) return ERROR_INVALID_PARAMETER;
  // On a 12-bit board buffer 4 is `split` (a row spread over two memory rows, 4 bytes a pixel) and
  // the others are `half` (2 bytes a pixel). Elsewhere both are false and a pixel takes 4 bytes.
  bool twelve = c->Board.Word12Bit != 0, split = twelve && a.Buffer == 4, half = twelve && a.Buffer != 4;
  ULONGLONG x = a.X, y = a.Y;
  if (split) {
    // Even and odd pixels of a row lie in two successive memory rows. X 5, Y 3 becomes row 7,
    // column 2: (7 << 13) + (2 << 2) + 0x2000000 = 0x200E008.
    y = 2 * y + (x & 1);
    x /= 2;
    // Two memory rows per line make 1024 lines fill 2048 rows of 8192 bytes, which is 0x1000000
    // bytes. Lines past that get a marker value and success instead of an error.
    if (a.Y >= 1024) {
      *Out<ULONG>(rp) = 0xDEADBEEF;
      *info = 4;
      return NO_ERROR;
    }
  }
  // Rows are 8192 bytes apart. The sum is done in 64 bits because X and Y come unchecked from the
  // caller and could wrap a 32-bit sum back into the window. With rowOffset the read lands
  // DisplayHeight rows further down.
  ULONGLONG address = (y << 13) + (half ? x << 1 : x << 2) + term + (rowOffset ? ULONGLONG(c->Board.DisplayHeight) << 13 : 0);
  if (address > MP_FB_WINDOW_LENGTH - 4) return ERROR_INVALID_PARAMETER;
  PHYSICAL_ADDRESS pa;
  pa.QuadPart = static_cast<LONGLONG>(c->Aperture[3].Physical + address);
  // A mapping made just for this read, so the request works even while the frame-buffer window has
  // no system mapping. Every path after this point has to free it.
  PUCHAR p = static_cast<PUCHAR>(VideoPortGetDeviceBase(ext, pa, 4, 0));
  if (!p) return ERROR_INVALID_PARAMETER;
  ULONG saved = 0;
  bool ok = true;
  if (split) {
    // The register is changed after a retrace wait and put back right after the read. If the wait
    // fails, the register stays untouched and the read is skipped, but the mapping is still freed
    // below.
    saved = MpReadReg(c, MP_REG_DISPLAY_CONTROL);
    ok = MpWaitRetrace(ext, c);
    if (ok) MpWriteReg(c, MP_REG_DISPLAY_CONTROL, (saved & ~0x3Fu) | ((c->Board.FormatCode - 1) | 8));
  }
  ULONG v = 0;
  if (ok) v = half ? VideoPortReadRegisterUshort(reinterpret_cast<PUSHORT>(p)) : VideoPortReadRegisterUlong(reinterpret_cast<PULONG>(p));
  if (split && ok) MpWriteReg(c, MP_REG_DISPLAY_CONTROL, saved);
  VideoPortFreeDeviceBase(ext, p);
  if (!ok) return ERROR_INVALID_PARAMETER;
  *Out<ULONG>(rp) = v;
  *info = 4;
  return NO_ERROR;
}

// The list of registry names a request may write, built from the options list; entries not marked
// writable become null and are skipped. The name must end in a zero, which MpIoWriteRegistryValue
// checks before calling.
bool WritableName(const char16_t* name) {
  static const char16_t* const kNames[] = {
#define MP_OPTION(field, n, def, bit, panel, writable) writable ? n : nullptr,
#define MP_PANEL_OPTION(field, n, panel, writable) writable ? n : nullptr,
#include "videoreq/mp_options.def"
#undef MP_OPTION
#undef MP_PANEL_OPTION
  };
  for (const char16_t* n : kNames) {
    if (!n) continue;
    ULONG i = 0;
    for (; n[i] && name[i]; ++i) {
      char16_t a = name[i], b = n[i];
      // Registry value names ignore case, so both sides are lowered first. Only ASCII letters are
      // folded.
      if (a >= u'A' && a <= u'Z') a = static_cast<char16_t>(a + 32);
      if (b >= u'A' && b <= u'Z') b = static_cast<char16_t>(b + 32);
      if (a != b) break;
    }
    // Both strings must end at the same place; otherwise "ab" would match an entry "abc", since
    // the loop stops at the shorter one's end.
    if (!n[i] && !name[i]) return true;
  }
  return false;
}
}  // namespace

// ---- Dispatch ------------------------------------------------------------------------------------
BOOLEAN MpStartIO(PVOID hwExt, PVIDEO_REQUEST_PACKET rp) {
  // Finds the table row, checks the caller's right to it, runs the handler and fills the status
  // block. An unknown code and a refused caller are answered here and reach no handler.
  MpDeviceExtension* ext = static_cast<MpDeviceExtension*>(hwExt);
  // An index other than 0 or 1 falls back to the first chip. The chip is chosen before the handler
  // runs, so a change made by MpIoSelectChip takes effect from the next request.
  MpChipContext* c = &ext->Chip[ext->SelectedChip < 2 ? ext->SelectedChip : 0];
  const MpRequestEntry* entry = nullptr;
  // The search does not stop at a match: if a code stood in the table twice, the later row would
  // win.
  for (const MpRequestEntry& e : kRequests)
    if (e.Code == rp->IoControlCode) entry = &e;
  ULONG info = 0;
  VP_STATUS status;
  if (!entry) status = ERROR_INVALID_PARAMETER;
  else if (entry->Access == MP_PRIVILEGED && !Privileged(rp)) status = MP_STATUS_ACCESS_DENIED;
  else {
    status = entry->Handler(ext, c, rp, &info);
    // A diagnostic request the caller may send reports every failure as a
    // bad parameter, the refused registers, slots and offsets included.
    if (entry->Group == 2 && status != NO_ERROR) status = ERROR_INVALID_PARAMETER;
  }
  rp->StatusBlock->Status = status;
  rp->StatusBlock->Information = info;
  // TRUE says the request is complete, not that it worked; failures travel in the status block.
  return TRUE;
}

// Allocates contiguous memory, describes it with an MDL and maps it. The size is cut down to whole
// pages and halved until an allocation succeeds: 0x9000 is tried first, then 0x4000. The caller
// must therefore use out->Size, not the size it asked for. Less than a page fails.
BOOLEAN MpAllocateDma(ULONG size, BOOLEAN user, MpDmaRecord* out) {
  size &= ~0xFFFu;
  PHYSICAL_ADDRESS highest;
  // Keeps the buffer below 4 GB, so that its physical address fits the 32-bit Physical field and
  // the engine's address register.
  highest.QuadPart = 0xFFFFFFFFll;
  PVOID base = nullptr;
  while (size >= 0x1000 && !(base = MmAllocateContiguousMemory(size, highest))) size = (size / 2) & ~0xFFFu;
  if (!base) return FALSE;
  PMDL mdl = IoAllocateMdl(base, size);
  if (!mdl) {
    MmFreeContiguousMemory(base);
    return FALSE;
  }
  // Fills in the MDL's page list; the mapping below is made from that list, so this step has to
  // come first.
  MmBuildMdlForNonPagedPool(mdl);
  PVOID view = MmMapLockedPages(mdl, user ? UserMode : KernelMode);
  if (!view) {
    IoFreeMdl(mdl);
    MmFreeContiguousMemory(base);
    return FALSE;
  }
  // The record is written only on success. Handle and Process are left for the caller, who must
  // set a nonzero Handle before the slot counts as in use.
  out->Base = base;
  out->Mdl = mdl;
  out->UserView = user ? view : nullptr;
  out->Physical = static_cast<ULONG>(MmGetPhysicalAddress(base).QuadPart);
  out->Size = size;
  return TRUE;
}

// Undoes MpAllocateDma in reverse: the unmap still needs the MDL, and the MDL describes the pages
// freed last. A user view belongs to the process that allocated it, so the call has to come from
// there. Zeroing the record also frees its slot, since Handle becomes 0.
void MpFreeDma(MpDmaRecord* r) {
  if (r->UserView) MmUnmapLockedPages(r->UserView, r->Mdl);
  IoFreeMdl(r->Mdl);
  MmFreeContiguousMemory(r->Base);
  *r = {};
}

namespace {
// ---- Standard requests --------------------------------------------------------------------------
VP_STATUS MpIoQueryAvailModes(MpDeviceExtension*, MpChipContext* c, PVIDEO_REQUEST_PACKET rp, ULONG* info) {
  // Dividing the buffer length avoids an overflow in count times size. ValidModes comes from the
  // last list build, and this request does not rebuild the list; MpIoQueryNumAvailModes does, so
  // callers ask for the number first.
  if (rp->OutputBufferLength / sizeof(VIDEO_MODE_INFORMATION) < c->ValidModes) return ERROR_INSUFFICIENT_BUFFER;
  PVIDEO_MODE_INFORMATION out = Out<VIDEO_MODE_INFORMATION>(rp);
  ULONG written = 0;  // never more than the count checked against the buffer
  for (ULONG i = 0; i < c->ModeCount && written < c->ValidModes; ++i) {
    MpModeRequest* r = &c->Modes[i];
    if (!r->Valid) continue;
    // Starts from the mode's shared description, then puts in the refresh rate and index of this
    // entry.
    out[written] = *r->Info;
    out[written].Frequency = r->Refresh;
    out[written].ModeIndex = r->Index;
    ++written;
  }
  *info = written * sizeof(VIDEO_MODE_INFORMATION);
  return NO_ERROR;
}

VP_STATUS MpIoQueryNumAvailModes(MpDeviceExtension* ext, MpChipContext* c, PVIDEO_REQUEST_PACKET rp, ULONG* info) {
  if (rp->OutputBufferLength < sizeof(VIDEO_NUM_MODES)) return ERROR_INSUFFICIENT_BUFFER;
  MpBuildModeList(ext, c);
  *Out<VIDEO_NUM_MODES>(rp) = {c->ValidModes, sizeof(VIDEO_MODE_INFORMATION)};
  *info = sizeof(VIDEO_NUM_MODES);
  return NO_ERROR;
}

VP_STATUS MpIoQueryCurrentMode(MpDeviceExtension*, MpChipContext* c, PVIDEO_REQUEST_PACKET rp, ULONG* info) {
  // Having no current mode is reported with the same status as a buffer that is too small.
  if (rp->OutputBufferLength < sizeof(VIDEO_MODE_INFORMATION) || !c->Current) return ERROR_INSUFFICIENT_BUFFER;
  PVIDEO_MODE_INFORMATION out = Out<VIDEO_MODE_INFORMATION>(rp);
  *out = *c->Current->Info;
  out->Frequency = c->Current->Refresh;
  out->ModeIndex = c->Current->Index;
  *info = sizeof(VIDEO_MODE_INFORMATION);
  return NO_ERROR;
}

VP_STATUS MpIoSetCurrentMode(MpDeviceExtension* ext, MpChipContext* c, PVIDEO_REQUEST_PACKET rp, ULONG*) {
  if (rp->InputBufferLength < sizeof(VIDEO_MODE)) return ERROR_INSUFFICIENT_BUFFER;
  ULONG index = In<VIDEO_MODE>(rp)->RequestedMode;
  if (index >= c->ModeCount || !c->Modes[index].Valid) return ERROR_INVALID_PARAMETER;
  MpModeRequest* r = &c->Modes[index];
  // The chip leaves start-up in VGA mode; a mode is set in native mode.
  if (!c->NativeMode) MpSetNativeMode(ext, c, 1);
  // Current and CurrentMode change only after the mode was set, so a failure leaves the earlier
  // mode on record. The switch to native mode above is not undone.
  if (!MpSetMode(ext, c, r->Type, r->Refresh)) return ERROR_INVALID_PARAMETER;
  c->Current = r;
  c->CurrentMode = index;
  return NO_ERROR;
}

VP_STATUS MpIoResetDevice(MpDeviceExtension*, MpChipContext*, PVIDEO_REQUEST_PACKET, ULONG*) { return NO_ERROR; }

VP_STATUS MpIoSetColorRegisters(MpDeviceExtension*, MpChipContext* c, PVIDEO_REQUEST_PACKET rp, ULONG*) {
  if (rp->InputBufferLength < 4) return ERROR_INSUFFICIENT_BUFFER;
  VIDEO_CLUT* clut = In<VIDEO_CLUT>(rp);
  ULONG n = clut->NumEntries, first = clut->FirstEntry;
  // Four header bytes and then four per entry: 256 entries need 1028 bytes.
  if ((rp->InputBufferLength - 4) / 4 < n) return ERROR_INSUFFICIENT_BUFFER;
  if (n == 0 || first >= 256 || first + n > 256) return ERROR_INVALID_PARAMETER;
  for (ULONG i = 0; i < n; ++i) {
    const VIDEO_CLUTDATA& e = clut->LookupTable[i];
    // The index is written again for each entry, followed by red, green and blue in that order, so
    // the loop does not rely on where the palette index stands after an entry.
    MpDacWriteDirect(c, MP_DACD_INDEX, static_cast<UCHAR>(first + i));
    MpDacWriteDirect(c, MP_DACD_PALETTE_DATA, e.Red);
    MpDacWriteDirect(c, MP_DACD_PALETTE_DATA, e.Green);
    MpDacWriteDirect(c, MP_DACD_PALETTE_DATA, e.Blue);
  }
  return NO_ERROR;
}

VP_STATUS MpIoSetPowerManagement(MpDeviceExtension*, MpChipContext* c, PVIDEO_REQUEST_PACKET rp, ULONG*) {
  if (rp->InputBufferLength < sizeof(VIDEO_POWER_MANAGEMENT)) return ERROR_INSUFFICIENT_BUFFER;
  ULONG state = In<VIDEO_POWER_MANAGEMENT>(rp)->PowerState;
  // In VGA mode, or for a state outside 1 to 4, the request succeeds and changes nothing.
  if (!c->NativeMode || state < 1 || state > 4) return NO_ERROR;
  ULONG saved = c->SelectedDac;
  // SecondDac serves as the last head's index: 0 gives one pass, 1 gives two. MpSelectDac changes
  // shared state, so the former selection is put back after the loop.
  for (ULONG d = 0; d <= c->Board.SecondDac; ++d) {
    MpSelectDac(c, d);
    UCHAR r = MpDacRead(c, MP_DACX_MISC_CONTROL);
    // State 1 is on. The three lower-power states are handled alike, so MpIoGetPowerManagement
    // reports 4 even after 2 or 3 was set.
    MpDacWrite(c, MP_DACX_MISC_CONTROL, state == 1 ? r & ~1 : r | 1);
    MpDacWrite(c, MP_DACX_CLOCK_SELECT, state == 1 ? 5 : 6);
  }
  MpSelectDac(c, saved);
  return NO_ERROR;
}

VP_STATUS MpIoGetPowerManagement(MpDeviceExtension*, MpChipContext* c, PVIDEO_REQUEST_PACKET rp, ULONG* info) {
  if (rp->OutputBufferLength < sizeof(VIDEO_POWER_MANAGEMENT)) return ERROR_INSUFFICIENT_BUFFER;
  ULONG state = 1;
  if (c->NativeMode) {
    ULONG saved = c->SelectedDac;
    MpSelectDac(c, 0);
    // Head 0 stands for the board, since the setter treats both heads the same. In VGA mode no
    // register is read and the answer is 1.
    state = (MpDacRead(c, MP_DACX_MISC_CONTROL) & 1) ? 4 : 1;
    MpSelectDac(c, saved);
  }
  *Out<VIDEO_POWER_MANAGEMENT>(rp) = {sizeof(VIDEO_POWER_MANAGEMENT), 1, state};
  *info = sizeof(VIDEO_POWER_MANAGEMENT);
  return NO_ERROR;
}

VP_STATUS MpIoShareVideoMemory(MpDeviceExtension* ext, MpChipContext* c, PVIDEO_REQUEST_PACKET rp, ULONG* info) {
  if (rp->OutputBufferLength < sizeof(VIDEO_SHARE_MEMORY_INFORMATION) || rp->InputBufferLength < 12)
    return ERROR_INSUFFICIENT_BUFFER;
  VIDEO_SHARE_MEMORY s = InPrefix<VIDEO_SHARE_MEMORY>(rp, 12);  // process, offset and size
  ULONG length = c->Aperture[3].Length;
  // Tests the offset first so that the subtraction cannot wrap; the view has to lie wholly in the
  // frame-buffer window.
  if (s.ViewOffset > length || s.ViewSize > length - s.ViewOffset) return ERROR_INVALID_PARAMETER;
  PHYSICAL_ADDRESS pa;
  pa.QuadPart = static_cast<LONGLONG>(c->Aperture[3].Physical + s.ViewOffset);
  ULONG size = s.ViewSize, io = 0;
  // This variable works both ways: VideoPortMapMemory takes the process handle in it and returns
  // the mapped address in the same place.
  PVOID va = s.ProcessHandle;
  VP_STATUS st = VideoPortMapMemory(ext, pa, &size, &io, &va);
  if (st != NO_ERROR) return st;
  *Out<VIDEO_SHARE_MEMORY_INFORMATION>(rp) = {s.ViewOffset, s.ViewSize, va};
  *info = sizeof(VIDEO_SHARE_MEMORY_INFORMATION);
  return NO_ERROR;
}

VP_STATUS MpIoUnshareVideoMemory(MpDeviceExtension* ext, MpChipContext*, PVIDEO_REQUEST_PACKET rp, ULONG*) {
  // Unlike sharing, this needs the full record, because the address to unmap is its last field.
  if (rp->InputBufferLength < sizeof(VIDEO_SHARE_MEMORY)) return ERROR_INSUFFICIENT_BUFFER;
  VIDEO_SHARE_MEMORY s = *In<VIDEO_SHARE_MEMORY>(rp);
  return VideoPortUnmapMemory(ext, s.RequestedVirtualAddress, s.ProcessHandle);
}

// ---- Private requests, first group ----------------------------------------------------------------
VP_STATUS MpIoAllocateDmaBuffer(MpDeviceExtension*, MpChipContext* c, PVIDEO_REQUEST_PACKET rp, ULONG* info) {
  if (rp->InputBufferLength < 4 || rp->OutputBufferLength < sizeof(MpDmaBufferInfo)) return ERROR_INSUFFICIENT_BUFFER;
  ULONG size = *In<ULONG>(rp);
  MpDmaRecord* slot = nullptr;
  for (MpDmaRecord& r : c->Buffers)
    if (!r.Handle && !slot) slot = &r;
  MpDmaRecord r = {};
  // The slot and the process are checked before the allocation, so a refusal here leaves no memory
  // to give back. A process id of 0 is turned away.
  if (!slot || !rp->ProcessId || !MpAllocateDma(size, TRUE, &r)) return ERROR_INVALID_PARAMETER;
  r.Process = rp->ProcessId;
  // A fixed upper part with a 20-bit counter, so a handle is not 0, the value that marks a free
  // slot. The first one is 0x4D500001, and numbers come round again after 1048576 allocations.
  r.Handle = 0x4D500000u | (++c->NextHandle & 0xFFFFF);
  *slot = r;
  MpDmaBufferInfo* out = Out<MpDmaBufferInfo>(rp);
  out->Handle = r.Handle;
  out->Virtual = static_cast<ULONG>(reinterpret_cast<ULONG_PTR>(r.UserView));
  out->Physical = c->DeviceId == MP_DEVICE_ID_304 ? r.Physical : out->Virtual;
  out->Size = r.Size;
  ++c->Board.DmaBuffers;
  *info = sizeof(MpDmaBufferInfo);
  return NO_ERROR;
}

VP_STATUS MpIoFreeDmaBuffer(MpDeviceExtension*, MpChipContext* c, PVIDEO_REQUEST_PACKET rp, ULONG*) {
  if (rp->InputBufferLength < sizeof(MpDmaBufferInfo)) return ERROR_INSUFFICIENT_BUFFER;
  MpDmaBufferInfo b = *In<MpDmaBufferInfo>(rp);
  MpDmaRecord* r = FindBuffer(c, b.Handle, rp->ProcessId);
  // The handle, the process and the user address must all agree, so a stale or altered record
  // frees nothing.
  if (!r || static_cast<ULONG>(reinterpret_cast<ULONG_PTR>(r->UserView)) != b.Virtual) return ERROR_INVALID_PARAMETER;
  MpFreeDma(r);
  --c->Board.DmaBuffers;
  return NO_ERROR;
}

VP_STATUS MpIoSetNativeMode(MpDeviceExtension* ext, MpChipContext* c, PVIDEO_REQUEST_PACKET rp, ULONG*) {
  if (rp->InputBufferLength < 4) return ERROR_INSUFFICIENT_BUFFER;
  MpSetNativeMode(ext, c, *In<ULONG>(rp) ? 1 : 0);
  return NO_ERROR;
}

VP_STATUS MpIoGetFilterSettings(MpDeviceExtension*, MpChipContext* c, PVIDEO_REQUEST_PACKET rp, ULONG* info) {
  if (rp->OutputBufferLength < 8) return ERROR_INSUFFICIENT_BUFFER;
  Out<ULONG>(rp)[0] = c->Options.FilterSelect;
  Out<ULONG>(rp)[1] = c->Options.FilterWidth;
  *info = 8;
  return NO_ERROR;
}

// The kernel buffer's addresses are system-space: for the display driver only.
VP_STATUS MpIoGetCommandDmaBuffer(MpDeviceExtension*, MpChipContext* c, PVIDEO_REQUEST_PACKET rp, ULONG* info) {
  if (rp->OutputBufferLength < sizeof(MpDmaBufferInfo)) return ERROR_INSUFFICIENT_BUFFER;
  // Narrower than the table's privileged right, which would let administrators through as well.
  if (rp->Caller != VpCallerDisplayDriver) return ERROR_INVALID_PARAMETER;
  MpDmaBufferInfo* out = Out<MpDmaBufferInfo>(rp);
  out->Handle = c->KernelDma.Handle;
  out->Virtual = c->KernelDma.Virtual;
  out->Physical = c->KernelDma.Physical;
  out->Size = c->KernelDma.Size;
  *info = sizeof(MpDmaBufferInfo);
  return NO_ERROR;
}

VP_STATUS MpIoGetBoardInfo(MpDeviceExtension*, MpChipContext* c, PVIDEO_REQUEST_PACKET rp, ULONG* info) {
  if (rp->OutputBufferLength < sizeof(MpBoardInfo)) return ERROR_INSUFFICIENT_BUFFER;
  c->Board.DeviceId = c->DeviceId == MP_DEVICE_ID_304 ? MP_DEVICE_ID_304 : 0;
  c->Board.Revision = c->ClassRevision & 0xFF;
  c->Board.BridgeWord = c->Board.BridgeByte = 0;
  ULONG live = 0;
  // Counts the records in use instead of relying on the running total the allocate and free
  // requests keep, and stores the result back before the board record is copied out.
  for (const MpDmaRecord& r : c->Buffers) live += r.Handle != 0;
  c->Board.DmaBuffers = live;
  *Out<MpBoardInfo>(rp) = c->Board;
  *info = sizeof(MpBoardInfo);
  return NO_ERROR;
}

VP_STATUS MpIoSelectChip(MpDeviceExtension* ext, MpChipContext*, PVIDEO_REQUEST_PACKET rp, ULONG*) {
  if (rp->InputBufferLength < 4) return ERROR_INSUFFICIENT_BUFFER;
  ULONG chip = *In<ULONG>(rp);
  if (chip >= ext->ChipCount) return ERROR_INVALID_PARAMETER;
  // The choice is kept in the device extension, not per caller: it holds for later requests from
  // everyone until it is changed again.
  ext->SelectedChip = chip;
  return NO_ERROR;
}

VP_STATUS MpIoGetChipCount(MpDeviceExtension* ext, MpChipContext*, PVIDEO_REQUEST_PACKET rp, ULONG* info) {
  if (rp->OutputBufferLength < 4) return ERROR_INSUFFICIENT_BUFFER;
  *Out<ULONG>(rp) = ext->ChipCount;
  *info = 4;
  return NO_ERROR;
}

VP_STATUS MpIoMapApertures(MpDeviceExtension* ext, MpChipContext* c, PVIDEO_REQUEST_PACKET rp, ULONG* info) {
  if (rp->InputBufferLength < 4 || rp->OutputBufferLength < sizeof(MpApertureMapping)) return ERROR_INSUFFICIENT_BUFFER;
  // Windows the chip does not have are dropped without an error; the caller learns from the
  // returned Mask what was really mapped.
  ULONG want = *In<ULONG>(rp) & c->ApertureMask;
  MpApertureMapping m = {};
  MpApertureView* views[MP_WINDOW_COUNT] = {&m.Aperture0, &m.Aperture1, &m.Aperture2, &m.Aperture3, &m.Aperture4};
  bool failed = false;
  for (ULONG w = 0; w < MP_WINDOW_COUNT; ++w) {
    if (!(want >> w & 1)) continue;
    PHYSICAL_ADDRESS pa;
    pa.QuadPart = static_cast<LONGLONG>(c->Aperture[w].Physical);
    ULONG length = c->Aperture[w].Length, io = 0;
    PVOID va = nullptr;
    if (VideoPortMapMemory(ext, pa, &length, &io, &va) != NO_ERROR) {
      // One failure does not stop the others. The reply is filled in even then, and its Mask names
      // the windows that were mapped and still have to be unmapped.
      failed = true;
      continue;
    }
    *views[w] = {static_cast<ULONG>(c->Aperture[w].Physical), length, static_cast<ULONG>(reinterpret_cast<ULONG_PTR>(va))};
    m.Mask |= 1u << w;
  }
  // Bit 2 stands for window 2. The alias is not a mapping of its own but the first 2048 bytes of
  // that view, so it must not be unmapped separately.
  if (m.Mask & 4) m.Aperture2Alias = {m.Aperture2.Physical, 2048, m.Aperture2.Virtual};
  m.TextureBytes = c->TextureBytes;
  *Out<MpApertureMapping>(rp) = m;
  *info = sizeof(MpApertureMapping);
  return failed ? ERROR_NOT_ENOUGH_MEMORY : NO_ERROR;
}

VP_STATUS MpIoUnmapApertures(MpDeviceExtension* ext, MpChipContext*, PVIDEO_REQUEST_PACKET rp, ULONG* info) {
  if (rp->InputBufferLength < sizeof(MpApertureMapping)) return ERROR_INSUFFICIENT_BUFFER;
  // Takes the record MpIoMapApertures returned and works through its Mask. If there is room for a
  // reply, the Mask sent back holds just the windows that failed, which allows another try with
  // the same record.
  MpApertureMapping m = *In<MpApertureMapping>(rp);
  const MpApertureView* views[MP_WINDOW_COUNT] = {&m.Aperture0, &m.Aperture1, &m.Aperture2, &m.Aperture3, &m.Aperture4};
  ULONG failed = 0;
  for (ULONG w = 0; w < MP_WINDOW_COUNT; ++w)
    if ((m.Mask >> w & 1) &&
        VideoPortUnmapMemory(ext, reinterpret_cast<PVOID>(static_cast<ULONG_PTR>(views[w]->Virtual)), nullptr) != NO_ERROR)
      failed |= 1u << w;
  if (rp->OutputBufferLength >= sizeof(MpApertureMapping)) {
    m.Mask = failed;
    *Out<MpApertureMapping>(rp) = m;
    *info = sizeof(MpApertureMapping);
  }
  return failed ? ERROR_INVALID_PARAMETER : NO_ERROR;
}

VP_STATUS MpIoGetResetFlag(MpDeviceExtension*, MpChipContext* c, PVIDEO_REQUEST_PACKET rp, ULONG* info) {
  if (rp->OutputBufferLength < 4) return ERROR_INSUFFICIENT_BUFFER;
  *Out<ULONG>(rp) = c->ResetFlag;
  *info = 4;
  return NO_ERROR;
}

VP_STATUS MpIoWriteRegistryValue(MpDeviceExtension* ext, MpChipContext*, PVIDEO_REQUEST_PACKET rp, ULONG*) {
  if (rp->InputBufferLength < sizeof(MpRegistryValueWrite)) return ERROR_INSUFFICIENT_BUFFER;
  MpRegistryValueWrite w = *In<MpRegistryValueWrite>(rp);
  // Looks for the terminator within the 52 characters of the field; 52 means there is none. This
  // has to be settled before WritableName, which reads up to the zero. The value must be exactly
  // one dword.
  ULONG n = 0;
  while (n < 52 && w.Name[n]) ++n;
  if (n == 52 || w.Length != 4 || !WritableName(w.Name)) return ERROR_INVALID_PARAMETER;
  return VideoPortSetRegistryParameters(ext, w.Name, w.Data, w.Length);
}

VP_STATUS MpIoSetRetraceFlag(MpDeviceExtension* ext, MpChipContext* c, PVIDEO_REQUEST_PACKET rp, ULONG*) {
  if (rp->InputBufferLength < 1) return ERROR_INSUFFICIENT_BUFFER;
  UCHAR on = *In<UCHAR>(rp);
  // The bit is changed during retrace; if none comes in time, the register is left as it was. The
  // byte's other bits are kept by reading it first.
  if (!MpWaitRetrace(ext, c)) return ERROR_INVALID_PARAMETER;
  UCHAR v = MpReadBoardByte(c, MP_BB_CONTROL_A9);
  MpWriteBoardByte(c, MP_BB_CONTROL_A9, on ? v | 0x20 : v & ~0x20);
  return NO_ERROR;
}

VP_STATUS MpIoGetChosenApplication(MpDeviceExtension* ext, MpChipContext*, PVIDEO_REQUEST_PACKET rp, ULONG* info) {
  if (rp->OutputBufferLength < 4) return ERROR_INSUFFICIENT_BUFFER;
  ULONG v = 0;
  if (!MpReadRegistryDword(ext, u"ChosenOpenGLApplication", &v)) v = 0;
  *Out<ULONG>(rp) = v;
  *info = 4;
  return NO_ERROR;
}

VP_STATUS MpIoGetEdid(MpDeviceExtension*, MpChipContext* c, PVIDEO_REQUEST_PACKET rp, ULONG* info) {
  // Room for both heads is required even if one block is valid. Valid blocks are packed from the
  // start, so a block for head 1 alone lands at offset 0; the returned length is 0, 128 or 256.
  if (rp->OutputBufferLength < 256) return ERROR_INSUFFICIENT_BUFFER;
  UCHAR* out = Out<UCHAR>(rp);
  ULONG n = 0;
  for (int h = 0; h < 2; ++h)
    if (c->EdidValid[h]) {
      VideoPortMoveMemory(out + n, c->Edid[h].Bytes, 128);
      n += 128;
    }
  *info = n;
  return NO_ERROR;
}

// ---- Private requests, second group ----------------------------------------------------------------
VP_STATUS MpIoWriteChipPciConfig(MpDeviceExtension* ext, MpChipContext* c, PVIDEO_REQUEST_PACKET rp, ULONG*) {
  if (rp->InputBufferLength < sizeof(MpPciConfigRequest)) return ERROR_INVALID_PARAMETER;
  MpPciConfigRequest r = *In<MpPciConfigRequest>(rp);
  if (!OwnConfigDword(c, c->Slot, r.Offset)) return ERROR_INVALID_PARAMETER;
  // VideoPortSetBusData returns the number of bytes written, so anything but 4 is a failure.
  return VideoPortSetBusData(ext, PCIConfiguration, c->Slot, &r.Value, r.Offset, 4) == 4 ? NO_ERROR
                                                                                          : ERROR_INVALID_PARAMETER;
}

VP_STATUS MpIoGetChipInfo(MpDeviceExtension*, MpChipContext* c, PVIDEO_REQUEST_PACKET rp, ULONG* info) {
  if (rp->OutputBufferLength < sizeof(MpChipInfo)) return ERROR_INVALID_PARAMETER;
  *Out<MpChipInfo>(rp) = {c->DeviceId, c->VendorId, 2, c->ClassRevision, {0, 0, 0}, c->Board.BoardRevision,
                          c->Num3DRam, c->Board.DacType0, c->Board.BoardRevision};
  *info = sizeof(MpChipInfo);
  return NO_ERROR;
}

VP_STATUS MpIoReadPixel(MpDeviceExtension* ext, MpChipContext* c, PVIDEO_REQUEST_PACKET rp, ULONG* info) {
  return ReadPixel(ext, c, rp, info, false);
}

VP_STATUS MpIoReadPixelOffset(MpDeviceExtension* ext, MpChipContext* c, PVIDEO_REQUEST_PACKET rp, ULONG* info) {
  return ReadPixel(ext, c, rp, info, true);
}

VP_STATUS MpIoReadRegister(MpDeviceExtension*, MpChipContext* c, PVIDEO_REQUEST_PACKET rp, ULONG* info) {
  if (rp->InputBufferLength < 8 || rp->OutputBufferLength < 4) return ERROR_INVALID_PARAMETER;
  ULONG offset = In<MpRegisterAccess>(rp)->Offset;
  if ((offset & 3) || !InWindow(c, 1, offset, 4)) return ERROR_INVALID_PARAMETER;
  *Out<ULONG>(rp) = MpReadReg(c, offset);
  *info = 4;
  return NO_ERROR;
}

VP_STATUS MpIoWriteRegister(MpDeviceExtension*, MpChipContext* c, PVIDEO_REQUEST_PACKET rp, ULONG*) {
  if (rp->InputBufferLength < sizeof(MpRegisterAccess)) return ERROR_INVALID_PARAMETER;
  MpRegisterAccess a = *In<MpRegisterAccess>(rp);
  if ((a.Offset & 3) || !WritableRegister(c, a.Offset, 4)) return ERROR_INVALID_PARAMETER;
  MpWriteReg(c, a.Offset, a.Value);
  return NO_ERROR;
}

VP_STATUS MpIoWritePciConfig(MpDeviceExtension* ext, MpChipContext* c, PVIDEO_REQUEST_PACKET rp, ULONG*) {
  if (rp->InputBufferLength < sizeof(MpPciConfigRequest)) return ERROR_INVALID_PARAMETER;
  MpPciConfigRequest r = *In<MpPciConfigRequest>(rp);
  if (!OwnConfigDword(c, r.Slot, r.Offset)) return ERROR_INVALID_PARAMETER;
  return VideoPortSetBusData(ext, PCIConfiguration, r.Slot, &r.Value, r.Offset, 4) == 4 ? NO_ERROR
                                                                                         : ERROR_INVALID_PARAMETER;
}

VP_STATUS MpIoReadPciConfig(MpDeviceExtension* ext, MpChipContext*, PVIDEO_REQUEST_PACKET rp, ULONG* info) {
  if (rp->InputBufferLength < sizeof(MpPciConfigRequest) || rp->OutputBufferLength < 4) return ERROR_INVALID_PARAMETER;
  MpPciConfigRequest r = *In<MpPciConfigRequest>(rp);
  if (!BoardSlot(ext, r.Slot)) return ERROR_INVALID_PARAMETER;
  ULONG v = 0;
  // Offset 252 is the last place where four bytes still fit in the 256-byte configuration space.
  // Unlike the write path, no alignment is demanded.
  if (r.Offset > 252 || VideoPortGetBusData(ext, PCIConfiguration, r.Slot, &v, r.Offset, 4) != 4)
    return ERROR_INVALID_PARAMETER;
  *Out<ULONG>(rp) = v;
  *info = 4;
  return NO_ERROR;
}

VP_STATUS MpIoWriteRegisterPackets(MpDeviceExtension* ext, MpChipContext* c, PVIDEO_REQUEST_PACKET rp, ULONG*) {
  if (rp->InputBufferLength > kMaxPacketBytes) return ERROR_INVALID_PARAMETER;
  return SendPackets(ext, c, In<UCHAR>(rp), rp->InputBufferLength);
}

VP_STATUS MpIoTimeRegisterPackets(MpDeviceExtension* ext, MpChipContext* c, PVIDEO_REQUEST_PACKET rp, ULONG* info) {
  ULONG bytes = rp->InputBufferLength;
  if (bytes > kMaxPacketBytes || bytes < sizeof(MpRegisterPacket) || rp->OutputBufferLength < sizeof(MpTimingResult))
    return ERROR_INVALID_PARAMETER;
  UCHAR copy[kMaxPacketBytes];
  VideoPortMoveMemory(copy, rp->InputBuffer, bytes);
  // The first packet's Skipped field carries the repeat count; SendPackets does not look at that
  // field. With a count of 0 just the wait for idle is timed.
  ULONG repeat = reinterpret_cast<MpRegisterPacket*>(copy)->Skipped;
  if (repeat > kMaxPacketRepeat) return ERROR_INVALID_PARAMETER;
  LARGE_INTEGER freq, start = KeQueryPerformanceCounter(&freq);
  for (ULONG i = 0; i < repeat; ++i)
    if (SendPackets(ext, c, copy, bytes) != NO_ERROR) return ERROR_INVALID_PARAMETER;
  // Waits until the chip has finished, so the time covers the work the packets caused and not just
  // the writes that queued it.
  if (!MpWaitStatus(ext, c, MP_STATUS_IDLE_MASK, FALSE)) return ERROR_INVALID_PARAMETER;
  LARGE_INTEGER end = KeQueryPerformanceCounter(nullptr);
  *Out<MpTimingResult>(rp) = {static_cast<ULONG>(start.QuadPart >> 32), static_cast<ULONG>(start.QuadPart),
                              static_cast<ULONG>(end.QuadPart >> 32),   static_cast<ULONG>(end.QuadPart),
                              static_cast<ULONG>(freq.QuadPart >> 32),  static_cast<ULONG>(freq.QuadPart)};
  *info = sizeof(MpTimingResult);
  return NO_ERROR;
}

VP_STATUS MpIoStartDma(MpDeviceExtension* ext, MpChipContext* c, PVIDEO_REQUEST_PACKET rp, ULONG*) {
  return RunDma(ext, c, rp, nullptr);
}

VP_STATUS MpIoTimeDma(MpDeviceExtension* ext, MpChipContext* c, PVIDEO_REQUEST_PACKET rp, ULONG* info) {
  // Checked before the transfer runs, so no DMA is started whose timing could not be delivered.
  if (rp->OutputBufferLength < sizeof(MpTimingResult)) return ERROR_INVALID_PARAMETER;
  MpTimingResult t = {};
  VP_STATUS s = RunDma(ext, c, rp, &t);
  if (s != NO_ERROR) return s;
  *Out<MpTimingResult>(rp) = t;
  *info = sizeof t;
  return NO_ERROR;
}

VP_STATUS MpIoRegisterOpList(MpDeviceExtension*, MpChipContext* c, PVIDEO_REQUEST_PACKET rp, ULONG*) {
  // A small program of dwords: w[0] is its length including itself, cut to what was sent, then 0
  // with an offset reads and 1 with an offset and a value writes. {6, 0, 0x40, 1, 0x44, 7} reads
  // 0x40 and writes 7 to 0x44. Values read are dropped.
  ULONG avail = rp->InputBufferLength / 4;
  if (avail < 1) return ERROR_INVALID_PARAMETER;
  const ULONG* w = In<ULONG>(rp);
  ULONG total = w[0] < avail ? w[0] : avail;
  if (total < 2) return ERROR_INVALID_PARAMETER;
  for (ULONG i = 1; i < total;) {
    if (w[i] == 0 && total - i >= 2) {
      if ((w[i + 1] & 3) || !InWindow(c, 1, w[i + 1], 4)) return ERROR_INVALID_PARAMETER;
      MpReadReg(c, w[i + 1]);
      i += 2;
    } else if (w[i] == 1 && total - i >= 3) {
      if ((w[i + 1] & 3) || !WritableRegister(c, w[i + 1], 4)) return ERROR_INVALID_PARAMETER;
      MpWriteReg(c, w[i + 1], w[i + 2]);
      i += 3;
    } else {
      // An unknown operation, or one cut off by the end, stops the list with success. A refused
      // offset fails the request, but earlier operations have already been carried out.
      break;
    }
  }
  return NO_ERROR;
}

VP_STATUS ConfigRepeated(MpDeviceExtension* ext, MpChipContext* c, PVIDEO_REQUEST_PACKET rp, ULONG* info, bool write) {
  if (rp->InputBufferLength < sizeof(MpPciConfigRepeat)) return ERROR_INVALID_PARAMETER;
  MpPciConfigRepeat r = *In<MpPciConfigRepeat>(rp);
  // The PCI slot number: device in bits 0 to 4, function in bits 5 to 7. Device 3, function 1
  // gives 0x23, which must be the selected chip's own slot, for reads too.
  ULONG slot = (r.Device & 0x1F) | (r.Function & 7) << 5;
  if (!OwnConfigDword(c, slot, r.Offset)) return ERROR_INVALID_PARAMETER;
  if (r.Count > kMaxRepeat || (!write && rp->OutputBufferLength < 4)) return ERROR_INVALID_PARAMETER;
  ULONG v = r.Value;
  for (ULONG i = 0; i < r.Count; ++i) {
    if (write) VideoPortSetBusData(ext, PCIConfiguration, slot, &v, r.Offset, 4);
    else VideoPortGetBusData(ext, PCIConfiguration, slot, &v, r.Offset, 4);
  }
  if (!write) {
    *Out<ULONG>(rp) = v;
    *info = 4;
  }
  return NO_ERROR;
}

VP_STATUS MpIoWritePciConfigRepeated(MpDeviceExtension* ext, MpChipContext* c, PVIDEO_REQUEST_PACKET rp, ULONG* info) {
  return ConfigRepeated(ext, c, rp, info, true);
}

VP_STATUS MpIoReadPciConfigRepeated(MpDeviceExtension* ext, MpChipContext* c, PVIDEO_REQUEST_PACKET rp, ULONG* info) {
  return ConfigRepeated(ext, c, rp, info, false);
}

VP_STATUS MpIoWriteRegisterRepeated(MpDeviceExtension*, MpChipContext* c, PVIDEO_REQUEST_PACKET rp, ULONG*) {
  if (rp->InputBufferLength < sizeof(MpRegisterRepeat)) return ERROR_INVALID_PARAMETER;
  MpRegisterRepeat r = *In<MpRegisterRepeat>(rp);
  if ((r.Offset & 3) || !WritableRegister(c, r.Offset, 4)) return ERROR_INVALID_PARAMETER;
  if (r.Count > kMaxRepeat) return ERROR_INVALID_PARAMETER;
  for (ULONG i = 0; i < r.Count; ++i) MpWriteReg(c, r.Offset, r.Value);
  return NO_ERROR;
}

VP_STATUS MpIoReadRegisterRepeated(MpDeviceExtension*, MpChipContext* c, PVIDEO_REQUEST_PACKET rp, ULONG* info) {
  if (rp->InputBufferLength < sizeof(MpRegisterRepeat) || rp->OutputBufferLength < 4) return ERROR_INVALID_PARAMETER;
  MpRegisterRepeat r = *In<MpRegisterRepeat>(rp);
  if ((r.Offset & 3) || !InWindow(c, 1, r.Offset, 4) || r.Count > kMaxRepeat) return ERROR_INVALID_PARAMETER;
  ULONG v = 0;
  // Just the last value read is returned; with a Count of 0 the answer is 0 and the register is
  // not touched.
  for (ULONG i = 0; i < r.Count; ++i) v = MpReadReg(c, r.Offset);
  *Out<ULONG>(rp) = v;
  *info = 4;
  return NO_ERROR;
}

VP_STATUS MpIoReadRegistersStrided(MpDeviceExtension*, MpChipContext* c, PVIDEO_REQUEST_PACKET rp, ULONG* info) {
  if (rp->InputBufferLength < sizeof(MpRegisterStride)) return ERROR_INVALID_PARAMETER;
  MpRegisterStride s = *In<MpRegisterStride>(rp);
  if (s.Count > rp->OutputBufferLength / 4 || (s.Offset & 3) || (s.Stride & 3)) return ERROR_INVALID_PARAMETER;
  // Every address is checked before the first read, so a refused request reads nothing. The sum is
  // 64-bit here; having passed, the 32-bit sum in the read loop cannot wrap. Offset 0x100, stride
  // 8 and count 3 read 0x100, 0x108 and 0x110.
  for (ULONG i = 0; i < s.Count; ++i) {
    ULONGLONG at = s.Offset + ULONGLONG(s.Stride) * i;
    if (at > MP_REG_WINDOW_LENGTH - 4 || !InWindow(c, 1, static_cast<ULONG>(at), 4)) return ERROR_INVALID_PARAMETER;
  }
  ULONG* out = Out<ULONG>(rp);
  for (ULONG i = 0; i < s.Count; ++i) out[i] = MpReadReg(c, s.Offset + s.Stride * i);
  *info = 4 * s.Count;
  return NO_ERROR;
}

VP_STATUS MpIoRegisterPatternTest(MpDeviceExtension*, MpChipContext* c, PVIDEO_REQUEST_PACKET rp, ULONG*) {
  static const ULONG kMasks[16] = {0xFFFFFF, 0xFFFF00, 0xFFFF00, 0x7FFF8000, 0, 0, 0, 0x3FF,
                                   0x3FF,    0x3FF,    0x3FF,    0x3FF,      0x7FFF, 0x7FFF, 0xFFFFFF, 0x1C};
  if (rp->InputBufferLength < 4) return ERROR_INVALID_PARAMETER;
  ULONG iterations = *In<ULONG>(rp);
  if (iterations > kMaxRepeat / 16) return ERROR_INVALID_PARAMETER;
  for (ULONG k = 0; k < iterations; ++k)
    for (ULONG i = 7; i <= 15; ++i) {
      // Index 7 maps to register 0x1C and 15 to 0x3C. The pattern is the index in both halves, cut
      // by its mask: index 12 writes 0x000C000C & 0x7FFF = 0xC to 0x30. The value read back is not
      // compared, so success does not mean the register held it.
      ULONG reg = 0x1C + 4 * (i - 7);
      MpWriteReg(c, reg, (i << 16 | i) & kMasks[i]);
      MpReadReg(c, reg);
    }
  return NO_ERROR;
}

VP_STATUS ByteWrite(MpChipContext* c, PVIDEO_REQUEST_PACKET rp, bool repeated) {
  if (rp->InputBufferLength < (repeated ? 12u : 8u)) return ERROR_INVALID_PARAMETER;
  const ULONG* w = In<ULONG>(rp);
  ULONG offset = w[0], count = repeated ? w[2] : 1;
  // Asking for size 1 makes WritableRegister refuse the board's dword-only registers along with
  // the DMA engine. The input is offset, value and, when repeated, count; just the low byte of the
  // value is written.
  if (!WritableRegister(c, offset, 1)) return ERROR_INVALID_PARAMETER;
  if (count > kMaxRepeat) return ERROR_INVALID_PARAMETER;
  for (ULONG i = 0; i < count; ++i) VideoPortWriteRegisterUchar(c->Aperture[1].Virtual + offset, static_cast<UCHAR>(w[1]));
  return NO_ERROR;
}

VP_STATUS MpIoWriteRegisterByte(MpDeviceExtension*, MpChipContext* c, PVIDEO_REQUEST_PACKET rp, ULONG*) {
  return ByteWrite(c, rp, false);
}

VP_STATUS MpIoWriteRegisterByteRepeated(MpDeviceExtension*, MpChipContext* c, PVIDEO_REQUEST_PACKET rp, ULONG*) {
  return ByteWrite(c, rp, true);
}

VP_STATUS MpIoWriteExtraWindow(MpDeviceExtension*, MpChipContext*, PVIDEO_REQUEST_PACKET, ULONG*) {
  return ERROR_INVALID_PARAMETER;
}

VP_STATUS MpIoSetMemoryClock(MpDeviceExtension* ext, MpChipContext* c, PVIDEO_REQUEST_PACKET rp, ULONG*) {
  if (rp->InputBufferLength < sizeof(MpClockPll)) return ERROR_INVALID_PARAMETER;
  MpClockPll k = *In<MpClockPll>(rp);
  if (k.ModeIndex >= c->ModeCount || !c->Modes[k.ModeIndex].Valid) return ERROR_INVALID_PARAMETER;
  // The memory clock is changed only once the chip is idle; if it stays busy, the clock is left
  // alone.
  if (!MpWaitStatus(ext, c, MP_STATUS_IDLE_MASK, FALSE)) return ERROR_INVALID_PARAMETER;
  static const UCHAR kControl[5] = {0x38, 0x20, 0x28, 0x30, 0x38};
  MpLoadMemoryPll(c, k.N, k.M, k.P, kControl);
  // After the clock change the current mode is set again with its own type and refresh rate.
  // Before a first mode has been set there is nothing to repeat.
  if (!c->Current) return NO_ERROR;
  return MpSetMode(ext, c, c->Current->Type, c->Current->Refresh) ? NO_ERROR : ERROR_INVALID_PARAMETER;
}

VP_STATUS WindowWrite(MpChipContext* c, PVIDEO_REQUEST_PACKET rp, ULONG w) {
  if (rp->InputBufferLength < sizeof(MpRegisterAccess)) return ERROR_INVALID_PARAMETER;
  MpRegisterAccess a = *In<MpRegisterAccess>(rp);
  // Works through the system mapping, so a window that is not mapped is refused, where
  // MpIoWritePixel answers success without writing.
  if ((a.Offset & 3) || !InWindow(c, w, a.Offset, 4)) return ERROR_INVALID_PARAMETER;
  VideoPortWriteRegisterUlong(Reg(c, w, a.Offset), a.Value);
  return NO_ERROR;
}

VP_STATUS MpIoWriteCommandWindow(MpDeviceExtension*, MpChipContext* c, PVIDEO_REQUEST_PACKET rp, ULONG*) {
  return WindowWrite(c, rp, 2);
}

VP_STATUS MpIoWriteFramebuffer(MpDeviceExtension*, MpChipContext* c, PVIDEO_REQUEST_PACKET rp, ULONG*) {
  return WindowWrite(c, rp, 3);
}

// A one-pixel write goes through the frame-buffer window in system space;
// while that window is not mapped (it is not after start-up) it does nothing.
VP_STATUS MpIoWritePixel(MpDeviceExtension*, MpChipContext* c, PVIDEO_REQUEST_PACKET rp, ULONG* info) {
  if (rp->InputBufferLength < sizeof(MpPixelAccess) || rp->OutputBufferLength < 4) return ERROR_INVALID_PARAMETER;
  MpPixelAccess a = *In<MpPixelAccess>(rp);
  ULONG term = a.Buffer == 1 ? 0 : a.Buffer == 2 ? 0x1000000 : a.Buffer == 4 ? 0x2000000 : 1;
  if (term == 1) return ERROR_INVALID_PARAMETER;
  if (!c->Aperture[3].Virtual) return NO_ERROR;
  // Plain 4-byte pixels in rows of 2048, without the 12-bit layouts of ReadPixel. X 10, Y 2 in
  // buffer 2 gives (10 + 4096) * 4 + 0x1000000 = 0x1004028.
  ULONGLONG address = ((ULONGLONG(a.X) + 2048ull * a.Y) << 2) + term;
  if (address > MP_FB_WINDOW_LENGTH - 4) return ERROR_INVALID_PARAMETER;
  VideoPortWriteRegisterUlong(Reg(c, 3, static_cast<ULONG>(address)), a.Value);
  *Out<ULONG>(rp) = a.Value;
  *info = 4;
  return NO_ERROR;
}

VP_STATUS MpIoReadFramebuffer(MpDeviceExtension*, MpChipContext* c, PVIDEO_REQUEST_PACKET rp, ULONG* info) {
  if (rp->InputBufferLength < 8 || rp->OutputBufferLength < 4) return ERROR_INVALID_PARAMETER;
  ULONG offset = *In<ULONG>(rp);
  ULONG v;
  // An offset past the window gets a marker value with success; inside it, a misaligned offset or
  // an unmapped window is an error.
  if (offset >= MP_FB_WINDOW_LENGTH) v = 0xDEADBEEF;
  else if ((offset & 3) || !InWindow(c, 3, offset, 4)) return ERROR_INVALID_PARAMETER;
  else v = VideoPortReadRegisterUlong(Reg(c, 3, offset));
  *Out<ULONG>(rp) = v;
  *info = 4;
  return NO_ERROR;
}

VP_STATUS MpIoToggleBoardBit(MpDeviceExtension*, MpChipContext* c, PVIDEO_REQUEST_PACKET rp, ULONG*) {
  if (rp->InputBufferLength < 4) return ERROR_INVALID_PARAMETER;
  ULONG bit = *In<ULONG>(rp);
  if (bit > 15) return ERROR_INVALID_PARAMETER;
  // Bits 0 to 7 are in the low register and 8 to 15 in the high one: bit 10 flips mask 4 of the
  // high byte. The same request sent twice restores the former state.
  ULONG address = bit < 8 ? MP_BB_TOGGLE_LOW : MP_BB_TOGGLE_HIGH;
  UCHAR v = MpReadBoardByte(c, address);
  MpWriteBoardByte(c, address, static_cast<UCHAR>(v ^ (1u << (bit & 7))));
  return NO_ERROR;
}
}  // namespace
