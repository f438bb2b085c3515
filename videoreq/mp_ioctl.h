// The miniport's private requests, their records and the driver-specific
// attribute flags of its modes: what a caller of DeviceIoControl on the
// board's device (the display driver, the display panel) sends and gets back.
// Every record has a fixed layout.
#pragma once
#include <stddef.h>
#include <stdint.h>

// Private codes: FILE_DEVICE_VIDEO, buffered, any access.
#define MP_CTL_CODE(function) (0x230000u | ((function) << 2))
enum MpIoctlCode : uint32_t {
#define MP_STANDARD(code, access, handler)
#define MP_PRIVATE(name, function, group, access, handler) name = MP_CTL_CODE(function),
#include "mp_ioctl.def"
#undef MP_STANDARD
#undef MP_PRIVATE
};

// Statuses beyond the video port's usual ones.
#define MP_STATUS_ACCESS_DENIED 5u    // the caller may not send this request
#define MP_STATUS_NOT_SUPPORTED 50u   // the board cannot do what was asked

// DriverSpecificAttributeFlags of every mode the miniport reports.
constexpr uint32_t MP_ATTR_PIXEL_PERFECT = 0x10, MP_ATTR_FORCE_HW_CURSOR = 0x20, MP_ATTR_16BIT_EMULATOR = 0x80,
                   MP_ATTR_FAST_STRBLT = 0x100, MP_ATTR_SWAP_SYNC = 0x10000, MP_ATTR_3DRAM_CONFIG = 0x60000,
                   MP_ATTR_STENCIL_PLANES = 0x80000, MP_ATTR_ALPHA_PLANES = 0x100000,
                   MP_ATTR_OVERLAY4_PLANES = 0x200000, MP_ATTR_DOUBLE_BUFFER = 0x400000,
                   MP_ATTR_DEFAULT_32BIT_TEXELS = 0x800000, MP_ATTR_SOFTIMAGE_SUPPORT = 0x1000000,
                   MP_ATTR_PRODESIGNER_SUPPORT = 0x2000000, MP_ATTR_SPLIT_SCREEN = 0x4000000,
                   MP_ATTR_STEREO = 0x8000000, MP_ATTR_3D_DISABLED = 0x10000000;

struct MpDmaBufferInfo {
  uint32_t Reserved;
  uint32_t Handle;    // the miniport's handle of the buffer, handed back on free
  uint32_t Virtual;   // address in the calling process (or system space for the kernel buffer)
  uint32_t Physical;  // physical address of the first page
  uint32_t Size;      // bytes obtained
};
static_assert(sizeof(MpDmaBufferInfo) == 20);
static_assert(offsetof(MpDmaBufferInfo, Handle) == 4 && offsetof(MpDmaBufferInfo, Virtual) == 8 &&
              offsetof(MpDmaBufferInfo, Physical) == 12 && offsetof(MpDmaBufferInfo, Size) == 16);

struct MpBoardInfo {
  uint32_t DeviceId, Revision, BridgeWord, BridgeByte, DacType0, DacType1, BoardRevision, StrapFlag, SecondDac,
      Num3DRam;
  uint32_t ChipsInEffect, GroupPairs, FormatCode, Zero, PixelFormat, Word12Bit, BankFactor, PixelGroup, Four0,
      GroupWidth, Sixteen, Four1, One, DisplayWidth, DisplayHeight, TimingA, TimingB;
  uint32_t BoardBytes[9];  // shadows of 0x38080, 84, 90, 9C, A8, B0, B4, B8, BC
  uint32_t Signature, HeadMode, HeadOffset, DmaBuffers, OsMajor;
};
static_assert(sizeof(MpBoardInfo) == 164);
static_assert(offsetof(MpBoardInfo, ChipsInEffect) == 40 && offsetof(MpBoardInfo, DisplayWidth) == 92 &&
              offsetof(MpBoardInfo, TimingB) == 104 && offsetof(MpBoardInfo, BoardBytes) == 108 &&
              offsetof(MpBoardInfo, Signature) == 144 && offsetof(MpBoardInfo, DmaBuffers) == 156 &&
              offsetof(MpBoardInfo, OsMajor) == 160);

struct MpChipInfo {
  uint32_t DeviceId, VendorId, Two, ClassRevision, Bridge[3], BoardRevision, Num3DRam, DacType0, BoardRevision2;
};
static_assert(sizeof(MpChipInfo) == 44);
static_assert(offsetof(MpChipInfo, BoardRevision) == 28 && offsetof(MpChipInfo, BoardRevision2) == 40);

struct MpApertureView {
  uint32_t Physical, Length, Virtual;
};
struct MpApertureMapping {
  uint32_t Mask;  // bit n: aperture n
  MpApertureView Aperture0, Aperture1, Aperture2, Aperture2Alias, Aperture3, Aperture4;
  uint32_t TextureBytes;
};
static_assert(sizeof(MpApertureMapping) == 80);
static_assert(offsetof(MpApertureMapping, Aperture1) == 16 && offsetof(MpApertureMapping, Aperture2) == 28 &&
              offsetof(MpApertureMapping, Aperture2Alias) == 40 && offsetof(MpApertureMapping, Aperture3) == 52 &&
              offsetof(MpApertureMapping, Aperture4) == 64 && offsetof(MpApertureMapping, TextureBytes) == 76);

struct MpRegistryValueWrite {
  char16_t Name[52];  // NUL-terminated
  uint8_t Data[100];
  uint32_t Length;
};
static_assert(sizeof(MpRegistryValueWrite) == 208);
static_assert(offsetof(MpRegistryValueWrite, Data) == 104 && offsetof(MpRegistryValueWrite, Length) == 204);

struct MpRegisterAccess { uint32_t Offset, Value; };
static_assert(sizeof(MpRegisterAccess) == 8);
struct MpRegisterRepeat { uint32_t Offset, Value, Count; };
static_assert(sizeof(MpRegisterRepeat) == 12);
struct MpRegisterStride { uint32_t Count, Offset, Stride; };
static_assert(sizeof(MpRegisterStride) == 12);
// A register packet: Skipped, Offset, Head (count in bits 0-15, wait mask in
// bits 24-31), then Count data dwords; packets follow each other.
struct MpRegisterPacket { uint32_t Skipped, Offset, Head; };
static_assert(sizeof(MpRegisterPacket) == 12);
struct MpPciConfigRequest { uint32_t Reserved, Slot, Offset, Value; };
static_assert(sizeof(MpPciConfigRequest) == 16);
struct MpPciConfigRepeat { uint32_t Reserved, Device, Offset, Value, Function, Count; };
static_assert(sizeof(MpPciConfigRepeat) == 24);
struct MpDmaTransfer { uint32_t Address, Length, Start; };
static_assert(sizeof(MpDmaTransfer) == 12);
struct MpTimingResult { uint32_t StartHigh, StartLow, EndHigh, EndLow, FrequencyHigh, FrequencyLow; };
static_assert(sizeof(MpTimingResult) == 24);
struct MpPixelAccess { uint32_t X, Y, Buffer, Value; };
static_assert(sizeof(MpPixelAccess) == 16);
struct MpClockPll { uint8_t N, M, P, Spare; uint32_t ModeIndex; };
static_assert(sizeof(MpClockPll) == 8 && offsetof(MpClockPll, ModeIndex) == 4);
