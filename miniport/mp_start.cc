// Start-up: driver entry, adapter discovery on the PCI bus, per-chip
// initialisation and identification (chip and board revision, RAMDACs,
// 3D-RAM, texture memory), registry options, the VGA/native switch, the
// reset routine, the delay routine and the error log.
#include "q7150.h"

namespace {
constexpr ULONG kVendorId = 0x10BA;
constexpr ULONG kVgaClass = 0x030000;
constexpr ULONG kKernelDmaBytes = 0x8000;
// Counts polls of the semaphore in ResetHw, not time; it bounds the wait so that a DMA transfer
// that never ends cannot hang the reset.
constexpr ULONG kSemaphoreWaitReads = 2097152;
// Set by MpDelay(-1) and cleared in DriverEntry; while set, MpDelay spins in a counted loop
// instead of watching the system tick count.
bool busyLoopDelay = false;

const UCHAR kTextPalette[16][3] = {
    {0, 0, 0},          {0, 0, 0x8F},       {0, 0x8F, 0},       {0, 0x8F, 0x8F}, {0x8F, 0, 0},    {0x8F, 0, 0x8F},
    {0x8F, 0x8F, 0},    {0x8F, 0x8F, 0x8F}, {0x82, 0x82, 0x82}, {0, 0, 0xFF},    {0, 0xFF, 0},    {0, 0xFF, 0xFF},
    {0xFF, 0, 0},       {0xFF, 0, 0xFF},    {0xFF, 0xFF, 0},    {0xFF, 0xFF, 0xFF}};

// The UTF-16 strings published as hardware information.
const WCHAR kChipType[] = u"ZEZIdazer 2100";
const WCHAR kAdapterString[] = u"Quenlor Pelquin";

// The shift drops the revision byte, so a ClassRevision of 0x03000001 still matches the VGA class.
bool IsVga304(const MpChipContext* c) { return c->DeviceId == MP_DEVICE_ID_304 && (c->ClassRevision >> 8) == kVgaClass; }

// Copies at most four bytes into a zeroed value, so a shorter registry value keeps its high bytes
// zero. An empty value is an error, which makes MpReadRegistryDword return FALSE and lets the
// caller's default stand.
VP_STATUS RegistryDwordCallback(PVOID, PVOID context, PWSTR, PVOID data, ULONG length) {
  if (length == 0) return ERROR_INVALID_PARAMETER;
  ULONG v = 0;
  VideoPortMoveMemory(&v, data, length < 4 ? length : 4);
  *static_cast<ULONG*>(context) = v;
  return NO_ERROR;
}

// Counts the terminator too: a three-character string gives (3 + 1) * 2 = 8 bytes.
ULONG WideBytes(const WCHAR* s) {
  ULONG n = 0;
  while (s[n]) ++n;
  return (n + 1) * sizeof(WCHAR);
}

void WriteRegistryDword(MpDeviceExtension* ext, PCWSTR name, ULONG value) {
  VideoPortSetRegistryParameters(ext, name, &value, sizeof value);
}

void WriteRegistryString(MpDeviceExtension* ext, PCWSTR name, const WCHAR* text) {
  VideoPortSetRegistryParameters(ext, name, const_cast<WCHAR*>(text), WideBytes(text));
}

// The indirect write through the chip's I/O BAR.
void IoBarWrite(MpChipContext* c, ULONG value) {
  // IoBar is a port number, not a mapped address. The pointer is to ULONG, so port + 1 lies four
  // bytes further on: the register address goes to the first port and the data to the second, and
  // the address is cleared afterwards. Each step is given 10 ms.
  PULONG port = reinterpret_cast<PULONG>(static_cast<ULONG_PTR>(c->IoBar));
  VideoPortWritePortUlong(port, 0x800430);
  MpDelay(100000);
  VideoPortWritePortUlong(port + 1, value);
  MpDelay(100000);
  VideoPortWritePortUlong(port, 0);
  MpDelay(100000);
}

UCHAR ReadSequencer(MpChipContext* c, UCHAR index) {
  MpWritePort(c, 0x3C4, index);
  return MpReadPort(c, 0x3C5);
}

void WriteSequencer(MpChipContext* c, UCHAR index, UCHAR value) {
  MpWritePort(c, 0x3C4, index);
  MpWritePort(c, 0x3C5, value);
}

// ---- PCI scan ------------------------------------------------------------------------
VP_STATUS ScanBus(MpDeviceExtension* ext) {
  // Fills one Chip entry per supported chip found. LogErrors and Bus must be set in both entries
  // before this runs. On success ChipCount is 1 or 2.
  MpChipContext* c0 = &ext->Chip[0];
  VIDEO_ACCESS_RANGE ports = {};
  ports.RangeStart.QuadPart = 0xCF8;
  ports.RangeLength = 8;
  ports.RangeInIoSpace = 1;
  ports.RangeVisible = 1;
  ports.RangeShareable = 1;
  ext->ConfigPorts = ports;
  // A failed claim on the configuration ports is only logged and flagged; the scan goes on, since
  // it reads configuration space through the port driver.
  if (VideoPortVerifyAccessRanges(ext, 1, &ports) != NO_ERROR) {
    MpLogError(ext, c0, MP_LOG_CONFIG_PORTS_HELD);
    c0->ConfigPortsHeld = 1;
  }
  // A call with no ranges gives the claim up again; FindAdapter claims the chips' memory windows
  // later.
  VideoPortVerifyAccessRanges(ext, 0, nullptr);
  PHYSICAL_ADDRESS io;
  io.QuadPart = 0;
  // The mapping starts at port 0 and spans 0xD000 ports, so the result can be added to any
  // absolute port number below that, such as 0x3C4 or 0xCF8.
  c0->IoBase = static_cast<ULONG>(reinterpret_cast<ULONG_PTR>(VideoPortGetDeviceBase(ext, io, 0xD000, 1)));

  // Slots run downwards, so Chip[0] is the chip in the highest-numbered slot. Bits 5 to 7 of the
  // slot number stay zero, so function 0 alone of each device is looked at.
  for (LONG slot = 31; slot >= 0; --slot) {
    ULONG id = 0xFFFFFFFF;
    ULONG got = VideoPortGetBusData(ext, PCIConfiguration, static_cast<ULONG>(slot), &id, 0, 4);
    // A return of 2 means an empty slot. Any other length than 4 means the bus cannot be read: the
    // scan then keeps a chip already found, or fails if there is none.
    if (got == 2) continue;
    if (got != 4) {
      if (ext->ChipCount) break;
      MpLogError(ext, c0, MP_LOG_NO_CHIP);
      return ERROR_DEV_NOT_EXIST;
    }
    ULONG vendor = id & 0xFFFF, device = id >> 16;
    // Only this maker's chips: another vendor's device may share a device id.
    if (vendor != kVendorId) continue;
    if (device != MP_DEVICE_ID_304 && device != MP_DEVICE_ID_300 && device != MP_DEVICE_ID_301 &&
        device != MP_DEVICE_ID_302)
      continue;
    // These two ids fail the whole scan, even if a supported chip was already found in a higher
    // slot.
    if (device == MP_DEVICE_ID_300 || device == MP_DEVICE_ID_301) return ERROR_DEV_NOT_EXIST;

    ULONG i = ext->ChipCount;
    MpChipContext* c = &ext->Chip[i];
    // The first 28 bytes of configuration space: header[1] is command and status, header[2] class
    // and revision, header[4] to header[6] the first three base addresses. MpReadOptions later
    // takes the cache line size from the saved copy.
    ULONG header[7] = {};
    VideoPortGetBusData(ext, PCIConfiguration, static_cast<ULONG>(slot), header, 0, 28);
    VideoPortMoveMemory(ext->PciHeader[i], header, 28);
    c->Bar0 = header[4] & 0xFF000000u;
    c->TextureBase = c->Bar0;
    c->TextureLength = 0x2000000;
    c->IoBar = header[6] & ~7u;
    c->IoBarLength = 8;
    c->Slot = static_cast<ULONG>(slot);
    c->ClassRevision = header[2];
    c->DeviceId = device;
    // The 304 has its texture memory behind a base address of its own; the 302 keeps the
    // TextureBase set above, which equals Bar0.
    if (device == MP_DEVICE_ID_304) {
      c->VendorId = vendor;
      c->TextureBase = header[5] & ~0xFu;
      ULONG sub = 0;
      VideoPortGetBusData(ext, PCIConfiguration, c->Slot, &sub, 0x2C, 4);
      c->SubsystemVendorId = sub & 0xFFFF;
      c->SubsystemId = sub >> 16;
      UCHAR command = static_cast<UCHAR>(header[1]);
      // Bit 2 is bus mastering, which the DMA engine needs. The low command byte is cleared,
      // written back with the bit added, and read again so that Command holds what the chip
      // accepted.
      if (!(command & 4)) {
        UCHAR zero = 0, master = static_cast<UCHAR>(command | 4);
        VideoPortSetBusData(ext, PCIConfiguration, c->Slot, &zero, 4, 1);
        VideoPortSetBusData(ext, PCIConfiguration, c->Slot, &master, 4, 1);
        VideoPortGetBusData(ext, PCIConfiguration, c->Slot, &command, 4, 1);
      }
      c->Command = command;
      // Bit 0 is I/O decoding. A VGA-class chip without it cannot be switched through its ports,
      // so the scan fails.
      if ((c->ClassRevision >> 8) == kVgaClass && !(command & 1)) return ERROR_DEV_NOT_EXIST;
      c->Board.DeviceId = MP_DEVICE_ID_304;
    }
    c->Board.Revision = c->ClassRevision & 0xFF;
    if (++ext->ChipCount == 2) break;
  }
  if (!ext->ChipCount) {
    MpLogError(ext, c0, MP_LOG_NO_CHIP);
    return ERROR_DEV_NOT_EXIST;
  }
  ext->Chip[1].IoBase = c0->IoBase;
  return NO_ERROR;
}

void BuildRanges(MpDeviceExtension* ext) {
  for (ULONG i = 0; i < ext->ChipCount; ++i) {
    MpChipContext* c = &ext->Chip[i];
    // The first four windows are fixed offsets from Bar0: with Bar0 at 0xF0000000 the register
    // window starts at 0xF0800000 and the frame buffer window at 0xF1000000. The order here sets
    // the window numbers used elsewhere, such as 1 for registers and 4 for texture memory.
    const ULONGLONG phys[MP_WINDOW_COUNT] = {c->Bar0, c->Bar0 + 0x800000, c->Bar0 + 0xC00000, c->Bar0 + 0x1000000,
                                             c->TextureBase};
    const ULONG length[MP_WINDOW_COUNT] = {0x5000, MP_REG_WINDOW_LENGTH, 0x400000, MP_FB_WINDOW_LENGTH,
                                           c->TextureLength};
    c->ApertureMask = 31;
    for (ULONG w = 0; w < MP_WINDOW_COUNT; ++w) {
      VIDEO_ACCESS_RANGE& r = ext->Ranges[i][w];
      r = {};
      r.RangeStart.QuadPart = static_cast<LONGLONG>(phys[w]);
      r.RangeLength = length[w];
      r.RangeShareable = 1;
      c->Aperture[w].Physical = phys[w];
      c->Aperture[w].Length = length[w];
    }
  }
}

BOOLEAN MapWindow(MpDeviceExtension* ext, MpChipContext* c, ULONG w) {
  // A window already mapped is kept, so a repeated call neither leaks nor replaces a mapping.
  if (c->Aperture[w].Virtual) return TRUE;
  PHYSICAL_ADDRESS a;
  a.QuadPart = static_cast<LONGLONG>(c->Aperture[w].Physical);
  c->Aperture[w].Virtual = static_cast<PUCHAR>(VideoPortGetDeviceBase(ext, a, c->Aperture[w].Length, 0));
  if (!c->Aperture[w].Virtual) MpLogError(ext, c, MP_LOG_MAP_FAILED);
  return c->Aperture[w].Virtual != nullptr;
}

void UnmapWindow(MpDeviceExtension* ext, MpChipContext* c, ULONG w) {
  // Clearing the pointer makes a second call harmless; the failure path in FindAdapter relies on
  // this for windows that were never mapped.
  if (c->Aperture[w].Virtual) VideoPortFreeDeviceBase(ext, c->Aperture[w].Virtual);
  c->Aperture[w].Virtual = nullptr;
}

// ---- Per-chip steps --------------------------------------------------------------------
void ResetDacAddressing(MpChipContext* c) {
  // Gives both DACs their addressing and a provisional TVP3026 type before IdentifyDacs has read
  // an id. It has to come before MpSetNativeMode, which writes DAC registers at once on a chip
  // other than the 304.
  for (int d = 0; d < 2; ++d) {
    c->DacIndex[d] = MP_DAC_BASE;
    c->DacData[d] = MP_DAC_BASE + 0x28;
    c->DacWindow[d] = d ? 0x40 : 0;
  }
  c->SelectedDac = 0;
  c->Board.DacType0 = MP_DAC_TVP3026;
  c->Board.DacType1 = MP_DAC_NONE;
  c->Board.SecondDac = 0;
  c->DacModeSet[0] = MpDac3026ModeSet;
  c->DacModeSet[1] = nullptr;
  c->DacIdleProc[0] = c->DacIdleProc[1] = MpDacIdleProc;
  if (c->DeviceId == MP_DEVICE_ID_304) {
    c->Vga40000 = 0;
    c->Native40000 = 3;
  }
}

void InitialiseChip(MpDeviceExtension* ext, MpChipContext* c) {
  // Pulses register 0x41C with 200 ms at zero; a 304 that is the VGA adapter skips this.
  if (!IsVga304(c)) {
    MpWriteReg(c, 0x41C, 0);
    MpDelay(2000000);
    MpWriteReg(c, 0x41C, 0xFFFFFFFF);
  }
  MpWriteReg(c, 0x424, 0);
  MpWriteReg(c, 0x103C, 1);
  MpDelay(2000000);
  MpWriteReg(c, 0x103C, 0);
  MpDelay(2000000);
  for (int i = 0; i < 19; ++i) MpWriteReg(c, 0x1000, 0);
  if (c->DeviceId == MP_DEVICE_ID_304) {
    // Tests whether register 0x634 holds a value. The write of a different pattern to 0x610 in
    // between keeps a mere echo of the last write from passing as 0x55. If it holds, the revision
    // becomes 1, for example 0x03000000 to 0x03000001; StartChip turns away a 304 whose revision
    // is still 0.
    MpWriteReg(c, 0x634, 0x55);
    MpWriteReg(c, 0x610, 0xFFFFFFAA);
    if (MpReadReg(c, 0x634) == 0x55) {
      c->ClassRevision = (c->ClassRevision & ~0xFFu) | 1;
      c->Board.Revision = 1;
    }
    MpWriteReg(c, 0x634, 0);
  }
  MpWriteReg(c, 0x42C, 0x80000000);

  ULONG revision = c->ClassRevision & 0xFF;
  // Subsystem 0x1C takes precedence over the revision: such a board runs at 80 even at revision 1.
  // The 92 goes to a revision 0 chip, which StartChip rejects right after this. A nonzero
  // SystemClockSpeed overrides the choice on either chip.
  if (c->DeviceId == MP_DEVICE_ID_304) c->NativeMclk = c->SubsystemId == 0x1C ? 80 : revision >= 1 ? 100 : 92;
  else c->NativeMclk = c->Options.PciBusSpeed == 33 ? 63 : 58;
  if (c->Options.SystemClockSpeed) c->NativeMclk = c->Options.SystemClockSpeed;
  c->VgaMclk = 105;
  MpSetMemoryClock(ext, c, c->NativeMclk);

  if (c->DeviceId == MP_DEVICE_ID_304) {
    MpDmaRecord r = {};
    // Failure is tolerated: KernelDmaBase stays null and ResetHw skips its wait. The chip gets the
    // physical address, while the driver uses the virtual one. The first dword is the semaphore
    // ResetHw polls, and it starts at 0, meaning not taken.
    if (MpAllocateDma(kKernelDmaBytes, FALSE, &r)) {
      c->KernelDmaBase = r.Base;
      c->KernelDmaMdl = r.Mdl;
      c->KernelDma.Virtual = static_cast<ULONG>(reinterpret_cast<ULONG_PTR>(r.Base));
      c->KernelDma.Physical = r.Physical;
      c->KernelDma.Size = r.Size;
      c->KernelDma.Handle = 0;
      MpWriteReg(c, 0x1030, r.Physical);
      MpWriteReg(c, 0x1038, 8);
      *static_cast<volatile ULONG*>(r.Base) = 0;
    }
  }
}

void ReadBoardRevision(MpChipContext* c) {
  // The reset byte is held at 0 for 10 ms and released before the revision is read back.
  MpWriteBoardByte(c, MP_BB_RESET, 0);
  MpDelay(100000);
  MpWriteBoardByte(c, MP_BB_RESET, 1);
  UCHAR b = MpReadBoardByte(c, MP_BB_START_LOW);
  // Any value other than 0, 4 and 0xFF counts as KRVA3, so BoardRevision is always 1 to 4, which
  // DacName needs for its column index. KRVA2 and KRVA3 share one mode-set routine.
  c->Board.BoardRevision = b == 0 ? MP_BOARD_KRVA : b == 4 ? MP_BOARD_KRVA2000 : b == 0xFF ? MP_BOARD_KRVA2 : MP_BOARD_KRVA3;
  c->BoardModeSet = b == 0 ? MpModeSetKrva : b == 4 ? MpModeSetKrva2000 : MpModeSetKrva23;
}

void SetDacType(MpChipContext* c, ULONG d, UCHAR id) {
  // Every id other than 0x30 is taken as a TVP3026, including a value read from a DAC that does
  // not answer properly.
  bool is3030 = id == 0x30;
  ULONG type = is3030 ? MP_DAC_TVP3030 : MP_DAC_TVP3026;
  (d ? c->Board.DacType1 : c->Board.DacType0) = type;
  c->DacModeSet[d] = is3030 ? MpDac3030ModeSet : MpDac3026ModeSet;
  c->DacIdleProc[d] = MpDacIdleProc;
}

void IdentifyDacs(MpChipContext* c) {
  MpSelectDac(c, 0);
  SetDacType(c, 0, MpDacRead(c, MP_DACX_ID));
  // Needs the result of ReadBoardRevision: the second DAC is looked for on a KRVA2000 board with a
  // 304 only.
  if (c->DeviceId == MP_DEVICE_ID_304 && c->Board.BoardRevision == MP_BOARD_KRVA2000) {
    MpSelectDac(c, 0);
    // Writes a different value to each DAC's index register and reads both back. If one DAC
    // answered both selections, the later 0xAA would overwrite 0x55 and be read twice, so 0x55
    // with 0xAA proves two separate DACs. DAC 0 is left selected either way.
    MpDacWriteDirect(c, MP_DACD_INDEX, 0x55);
    MpSelectDac(c, 1);
    MpDacWriteDirect(c, MP_DACD_INDEX, 0xAA);
    UCHAR b = MpDacReadDirect(c, 0);
    MpSelectDac(c, 0);
    UCHAR a = MpDacReadDirect(c, 0);
    if (a == 0x55 && b == 0xAA) {
      c->Board.SecondDac = 1;
      MpSelectDac(c, 1);
      SetDacType(c, 1, MpDacRead(c, MP_DACX_ID));
      MpSelectDac(c, 0);
    }
  }
  if (!c->Board.SecondDac) {
    c->Board.DacType1 = MP_DAC_NONE;
    c->DacModeSet[1] = nullptr;
  }
}

const char* DacName(const MpChipContext* c) {
  static const char* const kNames[5][4] = {
      {"TI 3026 (KRVA)", "TI 3026 (KRVA2)", "TI 3026 (KRVA3)", "TI 3026 (KRVA2000)"},
      {nullptr, "TI 3030 (KRVA2)", "TI 3030 (KRVA3)", "TI 3030 (KRVA2000)"},
      {nullptr, "TI 3030/3026 (KRVA2)", "TI 3030/3026 (KRVA3)", "TI 3030/3026 (KRVA2000)"},
      {nullptr, "TI 3026/3030 (KRVA2)", "TI 3026/3030 (KRVA3)", "TI 3026/3030 (KRVA2000)"},
      {nullptr, "TI 2x3026 (KRVA2)", "TI 2x3026 (KRVA3)", "TI 2x3026 (KRVA2000)"}};
  ULONG d0 = c->Board.DacType0, d1 = c->Board.DacType1;
  // The row comes from the DAC pair and the column from BoardRevision - 1. A TVP3030 first and a
  // TVP3026 second on a KRVA2000 give row 2, column 3: "TI 3030/3026 (KRVA2000)". A pair outside
  // the table, or a null entry such as a TVP3030 on a KRVA, gives the unknown name.
  int row = d0 == MP_DAC_TVP3026 && d1 == MP_DAC_NONE   ? 0
            : d0 == MP_DAC_TVP3030 && d1 == MP_DAC_NONE ? 1
            : d0 == MP_DAC_TVP3030 && d1 == MP_DAC_TVP3026 ? 2
            : d0 == MP_DAC_TVP3026 && d1 == MP_DAC_TVP3030 ? 3
            : d0 == MP_DAC_TVP3026 && d1 == MP_DAC_TVP3026 ? 4
                                                           : -1;
  const char* name = row < 0 ? nullptr : kNames[row][c->Board.BoardRevision - 1];
  return name ? name : "Unknown Video Configuration";
}

void WriteDacName(MpDeviceExtension* ext, MpChipContext* c) {
  WCHAR text[40];
  const char* name = DacName(c);
  ULONG n = 0;
  // Stops at 39 characters to leave room for the terminator; widening byte by byte is enough
  // because the names are plain ASCII.
  for (; name[n] && n < 39; ++n) text[n] = static_cast<WCHAR>(name[n]);
  text[n] = 0;
  WriteRegistryString(ext, u"HardwareInformation.DacType", text);
}

void CountMemory(MpDeviceExtension* ext, MpChipContext* c) {
  // On a KRVA2000 the low two bits pick the chip count and bit 2 the flag; other boards use all
  // three bits for the count. A strap of 7 therefore means 24 chips with the flag on a KRVA2000,
  // but 13 without it elsewhere.
  UCHAR strap = MpReadBoardByte(c, MP_BB_STRAP) & 7;
  ULONG chips;
  c->Board.StrapFlag = 0;
  if (c->Board.BoardRevision == MP_BOARD_KRVA2000) {
    static const ULONG kChips[4] = {12, 16, 8, 24};
    chips = kChips[strap & 3];
    if (strap & 4) c->Board.StrapFlag = 0x20000000;
  } else {
    static const ULONG kChips[8] = {12, 6, 4, 24, 13, 13, 13, 13};
    chips = kChips[strap];
    if (strap == 3) c->Board.StrapFlag = 0x20000000;
  }
  // Counts other than 16 and 24 are treated as 12. The sizes come to 1.25 MB a chip: 15 MB for 12,
  // 20 MB for 16 and 30 MB for 24. The mode table is still chosen by the raw count, so 13 stays
  // distinct from 12 there.
  ULONG effective = chips == 16 || chips == 24 ? chips : 12;
  c->FrameBufferBytes = effective == 16 ? 0x1400000 : effective == 24 ? 0x1E00000 : 0xF00000;
  c->Num3DRam = c->Board.Num3DRam = c->Board.ChipsInEffect = effective;
  c->Modes = MpSelectModeTable(ext, c, chips);
  WriteRegistryDword(ext, u"HardwareInformation.MemorySize", c->FrameBufferBytes);
  WriteRegistryString(ext, u"HardwareInformation.AdapterString", kAdapterString);
  WriteRegistryDword(ext, u"Num3DRamChips", chips == 13 ? 12 : chips);
}

// The zero written to a second address drives the pattern off the data lines, so a match must come
// from memory and not from a floating bus. Both dwords lose their contents.
bool ProbeWord(MpChipContext* c, ULONG at, ULONG discharge) {
  PUCHAR base = c->Aperture[4].Virtual;
  VideoPortWriteRegisterUlong(reinterpret_cast<PULONG>(base + at), 0xFEEDFACE);
  VideoPortWriteRegisterUlong(reinterpret_cast<PULONG>(base + discharge), 0);
  return VideoPortReadRegisterUlong(reinterpret_cast<PULONG>(base + at)) == 0xFEEDFACE;
}

void ProbeTexture(MpDeviceExtension* ext, MpChipContext* c) {
  ULONG mb = 0;
  if (c->DeviceId == MP_DEVICE_ID_304) {
    // Sizes are tried from the largest down and the first offset that holds the pattern decides,
    // so the two tables must keep the same order.
    static const ULONG kSizes[4] = {32, 16, 8, 4};
    static const ULONG kAt[4] = {0x2000, 0x1001000, 0x1000, 0};
    for (int i = 0; i < 4 && !mb; ++i)
      if (ProbeWord(c, kAt[i], 4)) mb = kSizes[i];
  } else {
    // Tests the last dword of each size, halving from 32 MB to 1 MB. For 16 MB, end is 0x1000000,
    // the pattern goes to 0xFFFFFC and the zero to 0xFFFFF8. The length check keeps the probe
    // inside the mapping.
    for (ULONG n = 32; n >= 1 && !mb; n /= 2) {
      ULONG end = n * 0x100000;
      if (end <= c->Aperture[4].Length && ProbeWord(c, end - 4, end - 8)) mb = n;
    }
    // Later mappings of the window then cover just the memory found. With nothing found the window
    // keeps its length, while TextureBytes and the registry value become 0.
    if (mb) c->TextureLength = c->Aperture[4].Length = mb * 0x100000;
  }
  c->TextureBytes = mb * 0x100000;
  WriteRegistryDword(ext, u"TextureMemoryMegs", mb);
}

VP_STATUS StartChip(MpDeviceExtension* ext, ULONG i) {
  // The order matters: windows are mapped before register access, options are read before
  // InitialiseChip picks a clock, and the board revision is known before the DACs and memory are
  // identified. An error return leaves windows mapped and native mode on, for FindAdapter to undo.
  MpChipContext* c = &ext->Chip[i];
  ext->SelectedChip = i;
  for (ULONG w = 0; w < MP_WINDOW_COUNT; ++w)
    if (!MapWindow(ext, c, w)) return ERROR_INVALID_PARAMETER;
  ResetDacAddressing(c);
  MpSetNativeMode(ext, c, 1);
  c->AttributeFlags = 0;
  MpReadOptions(ext, c);
  InitialiseChip(ext, c);
  if (c->DeviceId == MP_DEVICE_ID_304 && (c->ClassRevision & 0xFF) == 0) return ERROR_DEV_NOT_EXIST;
  if (c->DeviceId == MP_DEVICE_ID_304) {
    WriteRegistryString(ext, u"HardwareInformation.ChipType", kChipType);
  } else {
    MpLogError(ext, c, MP_LOG_CHIP_TYPE);
    // A chip other than the 304 is logged in either position but accepted only as the second one.
    if (i == 0) return ERROR_DEV_NOT_EXIST;
  }
  ReadBoardRevision(c);
  IdentifyDacs(c);
  WriteDacName(ext, c);
  CountMemory(ext, c);
  ProbeTexture(ext, c);
  if (c->EnableDdc) MpReadEdid(ext, c);
  // Must come before the unmapping below, because the switch back to VGA goes through the register
  // window.
  MpSetNativeMode(ext, c, 0);
  MpBuildModeList(ext, c);
  for (ULONG w = 0; w < MP_WINDOW_COUNT; ++w) UnmapWindow(ext, c, w);
  return NO_ERROR;
}

VP_STATUS FindAdapter(PVOID hwExt, PVOID, PWSTR, PVIDEO_PORT_CONFIG_INFO config, PUCHAR again) {
  MpDeviceExtension* ext = static_cast<MpDeviceExtension*>(hwExt);
  if (config->Length < sizeof(VIDEO_PORT_CONFIG_INFO)) return ERROR_INVALID_PARAMETER;
  ULONG logErrors = 0;
  // A missing value leaves the preset 0, so logging is off by default.
  MpReadRegistryDword(ext, u"LogErrors", &logErrors);
  for (MpChipContext& c : ext->Chip) {
    c.LogErrors = logErrors;
    c.Bus = config->SystemIoBusNumber;
  }
  MpChipContext* c0 = &ext->Chip[0];
  ext->ChipCount = ext->SelectedChip = 0;
  // Bit 5 of sequencer register 1 turns the screen off during the bus scan. The old value is
  // written back before the status is checked, so a failed scan does not leave the display dark.
  UCHAR seq1 = ReadSequencer(c0, 1);
  c0->SavedSeq1 = seq1;
  WriteSequencer(c0, 1, seq1 | 0x20);
  MpDelay(2000000);
  VP_STATUS status = ScanBus(ext);
  WriteSequencer(c0, 1, seq1);
  if (status != NO_ERROR) return status;

  BuildRanges(ext);
  c0->IoBase = 0;  // the configuration ports take no part in the claim: absolute port numbers
  ext->Chip[1].IoBase = 0;
  // Ranges is one contiguous block with five entries a chip, so the second chip's ranges start at
  // element 5 and one call claims both chips.
  status = VideoPortVerifyAccessRanges(ext, ext->ChipCount * MP_WINDOW_COUNT, &ext->Ranges[0][0]);
  if (status != NO_ERROR) {
    MpLogError(ext, c0, MP_LOG_CLAIM_FAILED);
    return status;
  }
  for (ULONG i = 0; i < ext->ChipCount && status == NO_ERROR; ++i) status = StartChip(ext, i);
  ext->SelectedChip = 0;
  // StartChip unmapped everything; windows 0 and 1 are mapped again here and stay so after a
  // successful start.
  for (ULONG i = 0; i < ext->ChipCount && status == NO_ERROR; ++i)
    for (ULONG w = 0; w < 2 && status == NO_ERROR; ++w)
      if (!MapWindow(ext, &ext->Chip[i], w)) status = ERROR_INVALID_PARAMETER;
  // Undoes a partial start. The return to VGA comes first because it needs the register window.
  // Both entries are then cleaned, whatever ChipCount is, since unmapped windows and a null
  // KernelDmaBase are skipped.
  if (status != NO_ERROR) {
    if (c0->NativeMode && c0->Aperture[1].Virtual) MpSetNativeMode(ext, c0, 0);
    for (ULONG i = 0; i < 2; ++i) {
      MpChipContext* c = &ext->Chip[i];
      for (ULONG w = 0; w < MP_WINDOW_COUNT; ++w) UnmapWindow(ext, c, w);
      if (c->KernelDmaBase) {
        // The chip keeps no DMA record, so one is rebuilt for MpFreeDma; its handle is 1 because 0
        // marks a free slot.
        MpDmaRecord r = {1, 0, c->KernelDmaBase, c->KernelDma.Physical, c->KernelDma.Size, c->KernelDmaMdl, nullptr};
        MpFreeDma(&r);
        c->KernelDmaBase = nullptr;
      }
    }
    VideoPortVerifyAccessRanges(ext, 0, nullptr);
    return status;
  }
  config->NumEmulatorAccessEntries = 0;
  config->EmulatorAccessEntries = nullptr;
  config->EmulatorAccessEntriesContext = 0;
  config->VdmPhysicalVideoMemoryAddress.QuadPart = 0;
  config->VdmPhysicalVideoMemoryLength = 0;
  config->HardwareStateSize = 0;
  *again = FALSE;
  return NO_ERROR;
}

BOOLEAN Initialize(PVOID) { return TRUE; }

BOOLEAN ResetHw(PVOID hwExt, ULONG, ULONG) {
  MpDeviceExtension* ext = static_cast<MpDeviceExtension*>(hwExt);
  // Switches to the counted loop first: a reset may run during a system crash, when the tick count
  // no longer advances and a clock-based wait would never end. Only DriverEntry switches back.
  MpDelay(-1);
  BOOLEAN result = FALSE;
  for (ULONG i = 0; i < ext->ChipCount; ++i) {
    MpChipContext* c = &ext->Chip[i];
    if (c->KernelDmaBase) {
      // Take the DMA engine for good; a transfer that never ends is given up on.
      volatile ULONG* sem = static_cast<volatile ULONG*>(c->KernelDmaBase);
      ULONG reads = 0;
      while (*sem == MP_DMA_SEMAPHORE_TAKEN && ++reads < kSemaphoreWaitReads) {
      }
      // If the semaphore never clears, reads stops exactly at the bound and the timeout is logged;
      // the semaphore is then taken regardless.
      if (reads >= kSemaphoreWaitReads) MpLogError(ext, c, MP_LOG_BOARD_TIMEOUT);
      *sem = MP_DMA_SEMAPHORE_TAKEN;
    }
    c->ResetFlag = 1;
    if (c->NativeMode) {
      // Index 0 is set once and the 48 colour bytes follow in order, as the DAC advances its index
      // after each red, green and blue triple.
      MpDacWriteDirect(c, MP_DACD_INDEX, 0);
      for (int e = 0; e < 16; ++e)
        for (int k = 0; k < 3; ++k) MpDacWriteDirect(c, MP_DACD_PALETTE_DATA, kTextPalette[e][k]);
      // FALSE, returned when no chip was in native mode, tells the port driver to set the text
      // mode itself through the BIOS.
      result = MpSetNativeMode(ext, c, 0);
    }
  }
  return result;
}

void DriverUnload(PDRIVER_OBJECT) {}
}  // namespace

// ---- Shared routines -------------------------------------------------------------------
extern "C" ULONG DriverEntry(PVOID driverObject, PVOID registryPath) {
  VIDEO_HW_INITIALIZATION_DATA init;
  VideoPortZeroMemory(&init, sizeof init);
  init.HwInitDataSize = sizeof init;
  init.AdapterInterfaceType = PCIBus;
  init.HwFindAdapter = FindAdapter;
  init.HwInitialize = Initialize;
  init.HwInterrupt = nullptr;
  init.HwStartIO = MpStartIO;
  init.HwResetHw = ResetHw;
  init.HwTimer = nullptr;
  // One extension holds both chips, so a single FindAdapter call starts the pair and asks for no
  // further call.
  init.HwDeviceExtensionSize = sizeof(MpDeviceExtension);
  init.StartingDeviceNumber = 0;
  busyLoopDelay = false;
  ULONG status = VideoPortInitialize(driverObject, registryPath, &init, nullptr);
  if (status == NO_ERROR) {
    PDRIVER_OBJECT driver = static_cast<PDRIVER_OBJECT>(driverObject);
    // The panel opens the device while the display driver holds it.
    if (driver->DeviceObject) driver->DeviceObject->Flags &= ~DO_EXCLUSIVE;
    driver->DriverUnload = DriverUnload;
  }
  return status;
}

// The count is in units of 100 ns, so 2000000 is 200 ms. The value -1 does not wait but selects
// the loop for later calls.
void MpDelay(LONG count) {
  if (count == -1) {
    busyLoopDelay = true;
    return;
  }
  if (busyLoopDelay) {
    volatile ULONG sink = 0;
    // 100000 gives 100 rounds of 5000 steps, and a count below 1000 gives none. The volatile sink
    // keeps the compiler from dropping the loop.
    for (LONG k = 0; k < count / 1000; ++k)
      for (ULONG j = 0; j < 5000; ++j) sink = j;
    (void)sink;
    return;
  }
  ULONG increment = KeQueryTimeIncrement();
  // With a tick of 156250 units, 2000000 gives 12 ticks and 100000 gives 0, which is raised to 1
  // so that short delays still wait for a tick.
  ULONG ticks = static_cast<ULONG>(count) / increment;
  if (!ticks) ticks = 1;
  LARGE_INTEGER start, now;
  KeQueryTickCount(&start);
  do {
    KeQueryTickCount(&now);
  } while (static_cast<ULONGLONG>(now.QuadPart - start.QuadPart) < ticks);
}

void MpLogError(MpDeviceExtension* ext, MpChipContext* chip, ULONG id) {
  // The error code is the same for each entry, so the id alone tells the causes apart.
  if (chip->LogErrors) VideoPortLogError(ext, nullptr, ERROR_DEV_NOT_EXIST, id);
}

// The caller's variable is written on success only, so a preset default survives a missing value.
BOOLEAN MpReadRegistryDword(MpDeviceExtension* ext, PCWSTR name, ULONG* value) {
  ULONG v = 0;
  if (VideoPortGetRegistryParameters(ext, name, 0, RegistryDwordCallback, &v) != NO_ERROR) return FALSE;
  *value = v;
  return TRUE;
}

void MpReadOptions(MpDeviceExtension* ext, MpChipContext* c) {
  ULONG latency = 0;
  if (MpReadRegistryDword(ext, u"LatencyTimer", &latency) && latency) {
    // A request of 16 becomes 64 and 300 becomes 255; a missing or zero value leaves the timer
    // register alone.
    latency = latency < 64 ? 64 : latency > 255 ? 255 : latency;
    c->Options.LatencyTimer = latency;
    UCHAR* hdr = ext->PciHeader[c - ext->Chip];
    hdr[13] = static_cast<UCHAR>(latency);
    // The timer shares its word with the cache line size at offset 12, which is written back
    // unchanged: latency 64 with a line size of 8 gives 0x4008.
    USHORT word = static_cast<USHORT>(latency << 8 | hdr[12]);
    ULONG id = 0;
    MpConfigRead(ext, c, c->Slot, 0, 4, &id);
    // Direct port access is used only if it reads back the 304's own device and vendor id;
    // otherwise the write goes through the port driver.
    if (id == 0x030410BA) MpConfigWrite(ext, c, c->Slot, 12, 2, &word);
    else VideoPortSetBusData(ext, PCIConfiguration, c->Slot, &word, 12, 2);
  }
  ULONG major = 0;
  PsGetVersion(&major, nullptr, nullptr, nullptr);
  c->Board.OsMajor = major;
  ULONG v;
// Including the option list expands to one registry read with a default for each MP_OPTION line,
// and to nothing for panel options. Flags are only ever added here, so StartChip clears
// AttributeFlags beforehand.
#define MP_PANEL_OPTION(field, name, panel, writable)
#define MP_OPTION(field, name, def, bit, panel, writable)  \
  if (MpReadRegistryDword(ext, name, &v)) {               \
    c->Options.field = v;                                 \
  } else {                                                \
    c->Options.field = def;                               \
  }                                                       \
  if ((bit) && c->Options.field) c->AttributeFlags |= (bit);
#include "videoreq/mp_options.def"
#undef MP_OPTION
#undef MP_PANEL_OPTION
  c->OemId = c->Options.OemId;
  c->EnableDdc = c->Options.EnableDdc;
  if (!MpReadRegistryDword(ext, u"SystemClockSpeed", &c->Options.SystemClockSpeed)) c->Options.SystemClockSpeed = 0;
}

ULONG MpConfigRead(MpDeviceExtension*, MpChipContext* c, ULONG slot, ULONG offset, ULONG length, PVOID buffer) {
  if (offset & 3) return 0;
  // Bit 31 enables the cycle, followed by bus, device, function and offset: bus 1, slot 5, offset
  // 12 gives 0x8001280C. An offset that is not dword-aligned returned 0 above and left the buffer
  // untouched.
  ULONG address = 0x80000000u | c->Bus << 16 | (slot & 0x1F) << 11 | ((slot >> 5) & 7) << 8 | offset;
  VideoPortWritePortUlong(reinterpret_cast<PULONG>(static_cast<ULONG_PTR>(c->IoBase + 0xCF8)), address);
  ULONG v = VideoPortReadPortUlong(reinterpret_cast<PULONG>(static_cast<ULONG_PTR>(c->IoBase + 0xCFC)));
  VideoPortMoveMemory(buffer, &v, length > 4 ? 4 : length);
  return length > 4 ? 4 : length;
}

ULONG MpConfigWrite(MpDeviceExtension*, MpChipContext* c, ULONG slot, ULONG offset, ULONG length, PVOID buffer) {
  if (offset & 3) return 0;
  ULONG address = 0x80000000u | c->Bus << 16 | (slot & 0x1F) << 11 | ((slot >> 5) & 7) << 8 | offset;
  VideoPortWritePortUlong(reinterpret_cast<PULONG>(static_cast<ULONG_PTR>(c->IoBase + 0xCF8)), address);
  ULONG port = c->IoBase + 0xCFC;
  // One and two byte writes use a port access of that width, so neighbouring registers keep their
  // values; any other length takes a full dword from the buffer.
  if (length == 1) VideoPortWritePortUchar(reinterpret_cast<PUCHAR>(static_cast<ULONG_PTR>(port)), *static_cast<UCHAR*>(buffer));
  else if (length == 2)
    VideoPortWritePortUshort(reinterpret_cast<PUSHORT>(static_cast<ULONG_PTR>(port)), *static_cast<USHORT*>(buffer));
  else VideoPortWritePortUlong(reinterpret_cast<PULONG>(static_cast<ULONG_PTR>(port)), *static_cast<ULONG*>(buffer));
  return length > 4 ? 4 : length;
}

BOOLEAN MpSetNativeMode(MpDeviceExtension* ext, MpChipContext* c, ULONG on) {
  if (c->DeviceId != MP_DEVICE_ID_304) {
    // The pin's level is set before it is made an output, so it never drives the wrong level.
    MpDacWrite(c, MP_DACX_GPIO_DATA, on ? 0 : 1);
    MpDacWrite(c, MP_DACX_GPIO_CONTROL, 1);
  } else if (IsVga304(c)) {
    if (on) {
      // Blanks the screen and holds the sequencer in reset before the chip is switched over, and
      // only then sets the mode register and memory clock. On the first call from StartChip,
      // NativeMclk is not yet chosen, and a zero skips the clock.
      UCHAR s1 = ReadSequencer(c, 1);
      c->SavedSeq1 = s1;
      WriteSequencer(c, 1, s1 | 0x20);
      MpDelay(2000000);
      WriteSequencer(c, 0, 1);
      MpDelay(2000000);
      IoBarWrite(c, 0x100000);
      MpWriteReg(c, MP_REG_MODE40000, c->Native40000);
      MpDelay(100000);
      if (c->NativeMclk) MpSetMemoryClock(ext, c, c->NativeMclk);
      MpDelay(100000);
    } else {
      // The DAC, board and clock writes come while the chip is still in native mode; the I/O BAR
      // write then switches it over, the sequencer leaves reset, and the screen comes on last.
      MpDacWrite(c, MP_DACX_RESET, 0);
      MpDelay(100000);
      MpDacWrite(c, MP_DACX_MISC_CONTROL, 8);
      MpWriteBoardByte(c, MP_BB_CONTROL_A9, 0);
      if (c->VgaMclk) MpSetMemoryClock(ext, c, c->VgaMclk);
      MpWriteReg(c, MP_REG_MODE40000, c->Vga40000);
      MpDelay(100000);
      IoBarWrite(c, 0xA0000);
      WriteSequencer(c, 0, 3);
      WriteSequencer(c, 1, ReadSequencer(c, 1) & ~0x20);
      MpDelay(2000000);
    }
  }
  c->NativeMode = on ? 1 : 0;
  return TRUE;
}
