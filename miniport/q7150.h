// The video miniport's records and its routines shared between its parts.
#pragma once
#include "videoreq/mp_ioctl.h"
#include "videoport.h"

// ---- Attribute flags (the flags themselves: videoreq/mp_ioctl.h) -----------------
// A mode-list rebuild keeps these and sets the others again.
constexpr ULONG MP_ATTR_REBUILD_KEEP = 0xF800FF4F;

enum MpDacType : ULONG { MP_DAC_NONE = 0, MP_DAC_TVP3026 = 2, MP_DAC_TVP3030 = 3 };
enum MpBoardRevision : ULONG { MP_BOARD_KRVA = 1, MP_BOARD_KRVA2 = 2, MP_BOARD_KRVA3 = 3, MP_BOARD_KRVA2000 = 4 };

// Error-log identifiers.
constexpr ULONG MP_LOG_NO_CHIP = 0xE5000030, MP_LOG_MAP_FAILED = 0xE5000031, MP_LOG_CLAIM_FAILED = 0xE5000032,
                MP_LOG_CONFIG_PORTS_HELD = 0xE500003B, MP_LOG_CHIP_TYPE = 0xE5000046,
                MP_LOG_BOARD_TIMEOUT = 0xE5000050;  // the board did not answer within its bound

// Register window offsets.
constexpr ULONG MP_REG_STATUS = 0x420, MP_REG_DISPLAY_CONTROL = 0x600, MP_REG_MODE40000 = 0x40000;
constexpr ULONG MP_STATUS_RETRACE = 0x1000000, MP_STATUS_IDLE_MASK = 0xEC000001, MP_STATUS_DRAW_MASK = 0xFE000001;
constexpr ULONG MP_DAC_BASE = 0x38000, MP_BOARD_BYTES = 0x38080, MP_BOARD_BYTES_END = 0x380C0;

// PCI device identifiers of the board's chips.
constexpr ULONG MP_DEVICE_ID_304 = 0x304, MP_DEVICE_ID_302 = 0x302, MP_DEVICE_ID_301 = 0x301, MP_DEVICE_ID_300 = 0x300;

// Board byte registers, from MP_BOARD_BYTES; the board takes them only as whole
// aligned dwords (see MpWriteBoardByte).
constexpr ULONG MP_BB_CONTROL_A9 = MP_BOARD_BYTES + 0x29;   // low-clock, format code, double buffer
constexpr ULONG MP_BB_CONTROL_B0 = MP_BOARD_BYTES + 0x30;   // swap sync, pixel format
constexpr ULONG MP_BB_TOGGLE_LOW = MP_BOARD_BYTES + 0x31;   // bits 0-7 of the toggle request
constexpr ULONG MP_BB_TOGGLE_HIGH = MP_BOARD_BYTES + 0x32;  // bits 8-15
constexpr ULONG MP_BB_START_LOW = MP_BOARD_BYTES + 0x33;    // reads back the board revision
constexpr ULONG MP_BB_REVISION = MP_BB_START_LOW;
constexpr ULONG MP_BB_START_HIGH = MP_BOARD_BYTES + 0x34;
constexpr ULONG MP_BB_END_LOW = MP_BOARD_BYTES + 0x35, MP_BB_END_HIGH = MP_BOARD_BYTES + 0x36;
constexpr ULONG MP_BB_PIXEL_PHASE = MP_BOARD_BYTES + 0x37;
constexpr ULONG MP_BB_STRAP = MP_BOARD_BYTES + 0x3E;        // 3D-RAM strap
constexpr ULONG MP_BB_RESET = MP_BOARD_BYTES + 0x3F;

// RAMDAC direct registers (MpDacWriteDirect) and indirect ones (MpDacWrite).
enum MpDacDirect : ULONG { MP_DACD_INDEX = 0, MP_DACD_PALETTE_DATA = 1, MP_DACD_READ_MASK = 2 };
enum MpDacIndirect : UCHAR {
  MP_DACX_CURSOR_CONTROL = 0x06,
  MP_DACX_3030_CONTROL = 0x07,    // TVP3030 only
  MP_DACX_SIGNATURE_HOLD = 0x08,  // cleared while the signature is taken
  MP_DACX_LATCH_CONTROL = 0x0F,
  MP_DACX_TRUE_COLOR = 0x18,
  MP_DACX_MULTIPLEX = 0x19,
  MP_DACX_CLOCK_SELECT = 0x1A,
  MP_DACX_GENERAL_CONTROL = 0x1D,
  MP_DACX_MISC_CONTROL = 0x1E,
  MP_DACX_GPIO_CONTROL = 0x2A,    // general-purpose pins: direction
  MP_DACX_GPIO_DATA = 0x2B,
  MP_DACX_PLL_ADDRESS = 0x2C,
  MP_DACX_PIXEL_PLL = 0x2D,
  MP_DACX_MEMORY_PLL = 0x2E,
  MP_DACX_LOOP_PLL = 0x2F,
  MP_DACX_KEY_OVERLAY_LOW = 0x30,
  MP_DACX_KEY_OVERLAY_HIGH = 0x31,
  MP_DACX_KEY_FIRST = 0x32,       // 0x32 to 0x37: the colour keys
  MP_DACX_KEY_LAST = 0x37,
  MP_DACX_KEY_CONTROL = 0x38,
  MP_DACX_CLOCK_CONTROL = 0x39,
  MP_DACX_SIGNATURE_LOW = 0x3C,
  MP_DACX_SIGNATURE_HIGH = 0x3D,
  MP_DACX_SIGNATURE_CONTROL = 0x3E,
  MP_DACX_ID = 0x3F,
  MP_DACX_RESET = 0xFF,
};
constexpr UCHAR MP_DAC_PLL_LOCKED = 0x40;  // in a PLL's data register

// Limits of a PLL search: f(M, N) = 8 x reference x (65 - M) / (65 - N),
// N from NMax down to NMin, M from 1 to MMax, P (the output shift) 0 to PMax.
struct MpPllLimits {
  ULONG Reference, VcoMin, VcoMax;  // in units of 100 Hz
  ULONG NMin, NMax, MMax, PMax;
};
constexpr MpPllLimits MP_MEMORY_PLL_LIMITS = {143182, 1100000, 2200000, 40, 62, 62, 3};
constexpr ULONG MP_WINDOW_COUNT = 5, MP_REG_WINDOW_LENGTH = 0x40100, MP_FB_WINDOW_LENGTH = 0x2A00000;
constexpr ULONG MP_DMA_SEMAPHORE_TAKEN = 0xFFFFFFFF;
constexpr ULONG MP_MAX_DMA_BUFFERS = 32;

// ---- Modes -------------------------------------------------------------------------
struct MpModeRequest {
  ULONG Bpp, Width, Height, Refresh;
  PVIDEO_MODE_INFORMATION Info;
  ULONG Index, Valid, Type;
};

// A chip's own copy of its mode-request table (the longest, with its end
// entry) and of the mode descriptions its requests bind to.
constexpr ULONG MP_MAX_MODE_REQUESTS = 40, MP_MODE_RECORDS = 32;

struct MpModeTypeInfo {
  ULONG Type, Width, Height, PixelFormat, Word12Bit, Doubling, Phase, HeadMode, HeadOffset, Signature, As16Of24;
};

struct MpTimingEntry {
  ULONG Width, Height, Refresh, PixelClock;
  UCHAR Bytes[10];  // entry bytes 16 to 25
  USHORT Sync;
};

struct MpPllEntry {
  ULONG Clock;
  UCHAR N, M, P, LoopM;
};

// ---- Chip and adapter ----------------------------------------------------------------
struct MpAperture {
  ULONGLONG Physical;
  ULONG Length;
  PUCHAR Virtual;  // system-space mapping, reached only through the accessors
};

struct MpEdidBlock {
  UCHAR Bytes[128];
};
static_assert(sizeof(MpEdidBlock) == 128);

// A DMA buffer handed out to a process.
struct MpDmaRecord {
  ULONG Handle;  // 0: slot free
  ULONG Process;
  PVOID Base;
  ULONG Physical, Size;
  PMDL Mdl;
  PVOID UserView;
};

struct MpChipContext;
struct MpDeviceExtension;
typedef BOOLEAN (*MpBoardModeSet)(MpDeviceExtension* ext, MpChipContext* chip, ULONG type, ULONG refresh);
typedef BOOLEAN (*MpDacModeSet)(MpDeviceExtension* ext, MpChipContext* chip, const MpTimingEntry* entry,
                                ULONG lowClock);
typedef void (*MpDacIdle)(MpChipContext* chip);

struct MpOptions {
#define MP_OPTION(field, name, def, bit, panel, writable) ULONG field;
#define MP_PANEL_OPTION(field, name, panel, writable)
#include "videoreq/mp_options.def"
#undef MP_OPTION
#undef MP_PANEL_OPTION
  ULONG LatencyTimer, SystemClockSpeed;
};

struct MpChipContext {
  ULONG Num3DRam;
  ULONGLONG Bar0, TextureBase;
  ULONG TextureLength, IoBar, IoBarLength;
  ULONG ConfigPortsHeld;
  ULONG FrameBufferBytes;
  ULONG VendorId, DeviceId, SubsystemId, SubsystemVendorId, Bus, Slot, ClassRevision, Command;
  ULONG ApertureMask;
  MpAperture Aperture[MP_WINDOW_COUNT];
  ULONG TextureBytes;
  ULONG AttributeFlags;
  MpModeRequest* Modes;  // ModeTable once the table is chosen
  ULONG ValidModes, ModeCount, CurrentMode;
  MpModeRequest* Current;
  ULONG LogErrors;
  const USHORT* ResolutionClasses;
  ULONG DacIndex[2], DacData[2], DacWindow[2];
  ULONG SelectedDac;
  ULONG IoBase;
  MpOptions Options;
  ULONG NativeMclk, VgaMclk, Native40000, Vga40000;
  ULONG NativeMode, SimOTWMode, ResetFlag;
  MpDmaBufferInfo KernelDma;
  PMDL KernelDmaMdl;
  PVOID KernelDmaBase;
  UCHAR BridgeFlag;
  ULONG BridgeWords[3];
  MpBoardInfo Board;
  MpBoardModeSet BoardModeSet;
  MpDacModeSet DacModeSet[2];
  MpDacIdle DacIdleProc[2];
  ULONG OemId;
  UCHAR SavedSeq1;
  ULONG DdcIoBase;
  ULONG EnableDdc;
  MpEdidBlock Edid[2];
  UCHAR EdidValid[2];
  MpDmaRecord Buffers[MP_MAX_DMA_BUFFERS];
  ULONG NextHandle;
  MpModeRequest ModeTable[MP_MAX_MODE_REQUESTS];
  VIDEO_MODE_INFORMATION ModeRecords[MP_MODE_RECORDS];
};

struct MpDeviceExtension {
  ULONG ChipCount;
  ULONG SelectedChip;
  UCHAR PciHeader[2][28];
  VIDEO_ACCESS_RANGE ConfigPorts;
  VIDEO_ACCESS_RANGE Ranges[2][MP_WINDOW_COUNT];
  MpChipContext Chip[2];
};

// ---- Start-up, options, delay, error log -----------------------------------------------
extern "C" ULONG DriverEntry(PVOID driverObject, PVOID registryPath);
void MpDelay(LONG count);
BOOLEAN MpSetNativeMode(MpDeviceExtension* ext, MpChipContext* chip, ULONG on);
void MpReadOptions(MpDeviceExtension* ext, MpChipContext* chip);
void MpLogError(MpDeviceExtension* ext, MpChipContext* chip, ULONG id);
BOOLEAN MpReadRegistryDword(MpDeviceExtension* ext, PCWSTR name, ULONG* value);
ULONG MpConfigRead(MpDeviceExtension* ext, MpChipContext* chip, ULONG slot, ULONG offset, ULONG length, PVOID buffer);
ULONG MpConfigWrite(MpDeviceExtension* ext, MpChipContext* chip, ULONG slot, ULONG offset, ULONG length,
                    PVOID buffer);
// DMA memory: a buffer for the calling process (user) or system space (kernel).
BOOLEAN MpAllocateDma(ULONG size, BOOLEAN user, MpDmaRecord* out);
void MpFreeDma(MpDmaRecord* record);

// ---- Register window helpers -------------------------------------------------------------
ULONG MpReadReg(MpChipContext* chip, ULONG offset);
void MpWriteReg(MpChipContext* chip, ULONG offset, ULONG value);
// Polls the status register until (status & mask) is 0 (or, with set, nonzero);
// FALSE (and an error-log entry) when the board does not answer within its bound.
BOOLEAN MpWaitStatus(MpDeviceExtension* ext, MpChipContext* chip, ULONG mask, BOOLEAN set);
BOOLEAN MpWaitRetrace(MpDeviceExtension* ext, MpChipContext* chip);
UCHAR MpReadBoardByte(MpChipContext* chip, ULONG address);
void MpWriteBoardByte(MpChipContext* chip, ULONG address, UCHAR value);
UCHAR MpReadPort(MpChipContext* chip, ULONG port);
void MpWritePort(MpChipContext* chip, ULONG port, UCHAR value);

// ---- Modes ----------------------------------------------------------------------------------
void MpBuildModeList(MpDeviceExtension* ext, MpChipContext* chip);
BOOLEAN MpSetMode(MpDeviceExtension* ext, MpChipContext* chip, ULONG type, ULONG refresh);
// Copies the chip's table into its ModeTable and returns that.
MpModeRequest* MpSelectModeTable(MpDeviceExtension* ext, MpChipContext* chip, ULONG chips);
const MpModeTypeInfo* MpFindModeType(ULONG type);

// ---- RAMDAC and clocks -------------------------------------------------------------------------
void MpDacWrite(MpChipContext* chip, ULONG index, UCHAR value);
UCHAR MpDacRead(MpChipContext* chip, ULONG index);
void MpDacWriteDirect(MpChipContext* chip, ULONG reg, UCHAR value);
UCHAR MpDacReadDirect(MpChipContext* chip, ULONG reg);
void MpSelectDac(MpChipContext* chip, ULONG dac);
void MpSetMemoryClock(MpDeviceExtension* ext, MpChipContext* chip, ULONG mhz);
void MpLoadMemoryPll(MpChipContext* chip, UCHAR n, UCHAR m, UCHAR p, const UCHAR control[5]);
ULONG MpPllSearch(const MpPllLimits& limits, ULONG target, ULONG* n, ULONG* m, ULONG* p);
const MpTimingEntry* MpFindTiming(ULONG width, ULONG height, ULONG refresh);
BOOLEAN MpModeSetKrva(MpDeviceExtension* ext, MpChipContext* chip, ULONG type, ULONG refresh);
BOOLEAN MpModeSetKrva23(MpDeviceExtension* ext, MpChipContext* chip, ULONG type, ULONG refresh);
BOOLEAN MpModeSetKrva2000(MpDeviceExtension* ext, MpChipContext* chip, ULONG type, ULONG refresh);
BOOLEAN MpDac3026ModeSet(MpDeviceExtension* ext, MpChipContext* chip, const MpTimingEntry* entry, ULONG lowClock);
BOOLEAN MpDac3030ModeSet(MpDeviceExtension* ext, MpChipContext* chip, const MpTimingEntry* entry, ULONG lowClock);
void MpDacIdleProc(MpChipContext* chip);

// ---- DDC -------------------------------------------------------------------------------------------
void MpReadEdid(MpDeviceExtension* ext, MpChipContext* chip);
ULONG MpEdidMaxRefresh(MpChipContext* chip, ULONG head, ULONG resolution);

// ---- Requests -----------------------------------------------------------------------------------------
BOOLEAN MpStartIO(PVOID ext, PVIDEO_REQUEST_PACKET packet);
