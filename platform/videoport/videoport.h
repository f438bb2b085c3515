// The video port driver and HAL as a video miniport sees them: types, the
// initialisation record, request packets, and the services (bus data, access
// ranges, window mapping, register and port accessors, registry, error log,
// time, contiguous memory).
//
// A miniport never dereferences an address it got from VideoPortGetDeviceBase:
// board windows are reached only through the Read/Write accessors.
#pragma once
#include <windows.h>

#define VPAPI extern "C" __attribute__((visibility("default")))

typedef char16_t WCHAR;
typedef WCHAR* PWSTR;
typedef const WCHAR* PCWSTR;
typedef UCHAR BOOLEAN;
typedef UCHAR* PUCHAR;
typedef USHORT* PUSHORT;
typedef ULONG* PULONG;
typedef LONG VP_STATUS;
typedef LARGE_INTEGER PHYSICAL_ADDRESS;
typedef LARGE_INTEGER* PLARGE_INTEGER;

#define ERROR_DEV_NOT_EXIST 55L
#define ERROR_INVALID_FUNCTION 1L

// ---- Initialisation -------------------------------------------------------------
enum INTERFACE_TYPE { Internal = 0, Isa = 1, Eisa = 2, MicroChannel = 3, TurboChannel = 4, PCIBus = 5 };
enum BUS_DATA_TYPE { PCIConfiguration = 4 };

#define DO_EXCLUSIVE 0x00000008u

typedef struct _DEVICE_OBJECT {
  ULONG Flags;
  PVOID DeviceExtension;
} DEVICE_OBJECT, *PDEVICE_OBJECT;

typedef struct _DRIVER_OBJECT DRIVER_OBJECT, *PDRIVER_OBJECT;
typedef void (*PDRIVER_UNLOAD)(PDRIVER_OBJECT driver);
struct _DRIVER_OBJECT {
  PDEVICE_OBJECT DeviceObject;  // the last device the video port created
  PDRIVER_UNLOAD DriverUnload;
};

typedef struct _VIDEO_ACCESS_RANGE {
  PHYSICAL_ADDRESS RangeStart;
  ULONG RangeLength;
  UCHAR RangeInIoSpace;
  UCHAR RangeVisible;
  UCHAR RangeShareable;
  UCHAR Reserved;
} VIDEO_ACCESS_RANGE, *PVIDEO_ACCESS_RANGE;
static_assert(sizeof(VIDEO_ACCESS_RANGE) == 16);

typedef struct _VIDEO_PORT_CONFIG_INFO {
  ULONG Length;
  ULONG SystemIoBusNumber;
  ULONG AdapterInterfaceType;
  ULONG BusInterruptLevel;
  ULONG BusInterruptVector;
  ULONG InterruptMode;
  ULONG NumEmulatorAccessEntries;
  PVOID EmulatorAccessEntries;
  ULONG_PTR EmulatorAccessEntriesContext;
  PHYSICAL_ADDRESS VdmPhysicalVideoMemoryAddress;
  ULONG VdmPhysicalVideoMemoryLength;
  ULONG HardwareStateSize;
  ULONG DmaChannel;
  ULONG DmaPort;
  UCHAR DmaShareable;
  UCHAR InterruptShareable;
  UCHAR Reserved[2];
  ULONG BusSlotNumber;
  ULONG Reserved2;
} VIDEO_PORT_CONFIG_INFO, *PVIDEO_PORT_CONFIG_INFO;
static_assert(sizeof(VIDEO_PORT_CONFIG_INFO) == 72);
static_assert(offsetof(VIDEO_PORT_CONFIG_INFO, VdmPhysicalVideoMemoryAddress) == 36);

typedef struct _STATUS_BLOCK {
  VP_STATUS Status;
  ULONG_PTR Information;
} STATUS_BLOCK, *PSTATUS_BLOCK;

// Who sent a request: the display driver (kernel mode), or a user-mode
// process of an administrator or of an ordinary user.
enum VP_CALLER { VpCallerDisplayDriver = 0, VpCallerAdministrator = 1, VpCallerUser = 2 };

// One request: input and output share one system buffer.
typedef struct _VIDEO_REQUEST_PACKET {
  ULONG IoControlCode;
  PSTATUS_BLOCK StatusBlock;
  PVOID InputBuffer;
  ULONG InputBufferLength;
  PVOID OutputBuffer;
  ULONG OutputBufferLength;
  ULONG Caller;     // VP_CALLER
  ULONG ProcessId;  // the calling process (the display driver runs in the context of one too)
} VIDEO_REQUEST_PACKET, *PVIDEO_REQUEST_PACKET;

typedef VP_STATUS (*PVIDEO_HW_FIND_ADAPTER)(PVOID ext, PVOID context, PWSTR arguments,
                                            PVIDEO_PORT_CONFIG_INFO config, PUCHAR again);
typedef BOOLEAN (*PVIDEO_HW_INITIALIZE)(PVOID ext);
typedef BOOLEAN (*PVIDEO_HW_INTERRUPT)(PVOID ext);
typedef BOOLEAN (*PVIDEO_HW_START_IO)(PVOID ext, PVIDEO_REQUEST_PACKET packet);
typedef BOOLEAN (*PVIDEO_HW_RESET_HW)(PVOID ext, ULONG columns, ULONG rows);
typedef void (*PVIDEO_HW_TIMER)(PVOID ext);

typedef struct _VIDEO_HW_INITIALIZATION_DATA {
  ULONG HwInitDataSize;
  ULONG AdapterInterfaceType;
  PVIDEO_HW_FIND_ADAPTER HwFindAdapter;
  PVIDEO_HW_INITIALIZE HwInitialize;
  PVIDEO_HW_INTERRUPT HwInterrupt;
  PVIDEO_HW_START_IO HwStartIO;
  ULONG HwDeviceExtensionSize;
  ULONG StartingDeviceNumber;
  PVIDEO_HW_RESET_HW HwResetHw;
  PVIDEO_HW_TIMER HwTimer;
} VIDEO_HW_INITIALIZATION_DATA, *PVIDEO_HW_INITIALIZATION_DATA;

typedef VP_STATUS (*PMINIPORT_GET_REGISTRY_ROUTINE)(PVOID ext, PVOID context, PWSTR valueName, PVOID valueData,
                                                    ULONG valueLength);

// ---- Standard video requests ------------------------------------------------------
#define FILE_DEVICE_VIDEO 0x23u
#define VIDEO_CTL_CODE(function) ((FILE_DEVICE_VIDEO << 16) | ((function) << 2))
#define IOCTL_VIDEO_QUERY_AVAIL_MODES VIDEO_CTL_CODE(0x100)
#define IOCTL_VIDEO_QUERY_NUM_AVAIL_MODES VIDEO_CTL_CODE(0x101)
#define IOCTL_VIDEO_QUERY_CURRENT_MODE VIDEO_CTL_CODE(0x102)
#define IOCTL_VIDEO_SET_CURRENT_MODE VIDEO_CTL_CODE(0x103)
#define IOCTL_VIDEO_RESET_DEVICE VIDEO_CTL_CODE(0x104)
#define IOCTL_VIDEO_SET_COLOR_REGISTERS VIDEO_CTL_CODE(0x105)
#define IOCTL_VIDEO_SET_POWER_MANAGEMENT VIDEO_CTL_CODE(0x106)
#define IOCTL_VIDEO_GET_POWER_MANAGEMENT VIDEO_CTL_CODE(0x107)
#define IOCTL_VIDEO_SHARE_VIDEO_MEMORY VIDEO_CTL_CODE(0x108)
#define IOCTL_VIDEO_UNSHARE_VIDEO_MEMORY VIDEO_CTL_CODE(0x109)

#define VIDEO_MODE_COLOR 0x1u
#define VIDEO_MODE_GRAPHICS 0x2u
#define VIDEO_MODE_PALETTE_DRIVEN 0x4u
#define VIDEO_MODE_MANAGED_PALETTE 0x8u

typedef struct _VIDEO_MODE_INFORMATION {
  ULONG Length;
  ULONG ModeIndex;
  ULONG VisScreenWidth;
  ULONG VisScreenHeight;
  ULONG ScreenStride;
  ULONG NumberOfPlanes;
  ULONG BitsPerPlane;
  ULONG Frequency;
  ULONG XMillimeter;
  ULONG YMillimeter;
  ULONG NumberRedBits;
  ULONG NumberGreenBits;
  ULONG NumberBlueBits;
  ULONG RedMask;
  ULONG GreenMask;
  ULONG BlueMask;
  ULONG AttributeFlags;
  ULONG VideoMemoryBitmapWidth;
  ULONG VideoMemoryBitmapHeight;
  ULONG DriverSpecificAttributeFlags;
} VIDEO_MODE_INFORMATION, *PVIDEO_MODE_INFORMATION;
static_assert(sizeof(VIDEO_MODE_INFORMATION) == 80);
static_assert(offsetof(VIDEO_MODE_INFORMATION, Frequency) == 28);
static_assert(offsetof(VIDEO_MODE_INFORMATION, DriverSpecificAttributeFlags) == 76);

typedef struct _VIDEO_NUM_MODES {
  ULONG NumModes;
  ULONG ModeInformationLength;
} VIDEO_NUM_MODES;
static_assert(sizeof(VIDEO_NUM_MODES) == 8);

typedef struct _VIDEO_MODE {
  ULONG RequestedMode;
} VIDEO_MODE;

typedef struct _VIDEO_CLUTDATA {
  UCHAR Red, Green, Blue, Unused;
} VIDEO_CLUTDATA;
typedef struct _VIDEO_CLUT {
  USHORT NumEntries;
  USHORT FirstEntry;
  VIDEO_CLUTDATA LookupTable[1];
} VIDEO_CLUT;
static_assert(sizeof(VIDEO_CLUT) == 8);
static_assert(offsetof(VIDEO_CLUT, LookupTable) == 4);

typedef struct _VIDEO_POWER_MANAGEMENT {
  ULONG Length;
  ULONG DPMSVersion;
  ULONG PowerState;
} VIDEO_POWER_MANAGEMENT;
static_assert(sizeof(VIDEO_POWER_MANAGEMENT) == 12);

typedef struct _VIDEO_SHARE_MEMORY {
  HANDLE ProcessHandle;  // the process's identifier
  ULONG ViewOffset;
  ULONG ViewSize;
  PVOID RequestedVirtualAddress;
} VIDEO_SHARE_MEMORY;
static_assert(sizeof(VIDEO_SHARE_MEMORY) == 16);
static_assert(offsetof(VIDEO_SHARE_MEMORY, RequestedVirtualAddress) == 12);

typedef struct _VIDEO_SHARE_MEMORY_INFORMATION {
  ULONG SharedViewOffset;
  ULONG SharedViewSize;
  PVOID VirtualAddress;
} VIDEO_SHARE_MEMORY_INFORMATION;
static_assert(sizeof(VIDEO_SHARE_MEMORY_INFORMATION) == 12);

// ---- Video port services ------------------------------------------------------------
VPAPI ULONG VideoPortInitialize(PVOID driverObject, PVOID registryPath, PVIDEO_HW_INITIALIZATION_DATA init,
                                PVOID context);
VPAPI ULONG VideoPortGetBusData(PVOID ext, ULONG busDataType, ULONG slot, PVOID buffer, ULONG offset, ULONG length);
VPAPI ULONG VideoPortSetBusData(PVOID ext, ULONG busDataType, ULONG slot, PVOID buffer, ULONG offset, ULONG length);
// Claims the ranges for the adapter (replacing its earlier claim); 0 ranges releases all.
VPAPI VP_STATUS VideoPortVerifyAccessRanges(PVOID ext, ULONG count, PVIDEO_ACCESS_RANGE ranges);
// Maps a window into system space; null on failure. I/O space maps one to one.
VPAPI PVOID VideoPortGetDeviceBase(PVOID ext, PHYSICAL_ADDRESS address, ULONG length, UCHAR inIoSpace);
VPAPI void VideoPortFreeDeviceBase(PVOID ext, PVOID base);
// Maps a window into a process: *virtualAddress holds the process identifier
// on entry (0: the calling process) and the address on return.
VPAPI VP_STATUS VideoPortMapMemory(PVOID ext, PHYSICAL_ADDRESS address, PULONG length, PULONG inIoSpace,
                                   PVOID* virtualAddress);
VPAPI VP_STATUS VideoPortUnmapMemory(PVOID ext, PVOID virtualAddress, HANDLE process);

VPAPI UCHAR VideoPortReadRegisterUchar(PUCHAR address);
VPAPI USHORT VideoPortReadRegisterUshort(PUSHORT address);
VPAPI ULONG VideoPortReadRegisterUlong(PULONG address);
VPAPI void VideoPortWriteRegisterUchar(PUCHAR address, UCHAR value);
VPAPI void VideoPortWriteRegisterUshort(PUSHORT address, USHORT value);
VPAPI void VideoPortWriteRegisterUlong(PULONG address, ULONG value);
VPAPI UCHAR VideoPortReadPortUchar(PUCHAR port);
VPAPI USHORT VideoPortReadPortUshort(PUSHORT port);
VPAPI ULONG VideoPortReadPortUlong(PULONG port);
VPAPI void VideoPortWritePortUchar(PUCHAR port, UCHAR value);
VPAPI void VideoPortWritePortUshort(PUSHORT port, USHORT value);
VPAPI void VideoPortWritePortUlong(PULONG port, ULONG value);

VPAPI void VideoPortStallExecution(ULONG microseconds);
// Reads a value of the adapter's registry key and hands it to the callback.
VPAPI VP_STATUS VideoPortGetRegistryParameters(PVOID ext, PCWSTR name, UCHAR isFileName,
                                               PMINIPORT_GET_REGISTRY_ROUTINE callback, PVOID context);
VPAPI VP_STATUS VideoPortSetRegistryParameters(PVOID ext, PCWSTR name, PVOID data, ULONG length);
VPAPI void VideoPortLogError(PVOID ext, PVIDEO_REQUEST_PACKET packet, VP_STATUS errorCode, ULONG uniqueId);
VPAPI void VideoPortZeroMemory(PVOID destination, ULONG length);
VPAPI void VideoPortMoveMemory(PVOID destination, const void* source, ULONG length);

// ---- Kernel and HAL services -----------------------------------------------------------
enum KPROCESSOR_MODE { KernelMode = 0, UserMode = 1 };
typedef struct _MDL MDL, *PMDL;

VPAPI ULONG KeQueryTimeIncrement(void);  // 100 ns units per tick
VPAPI void KeQueryTickCount(PLARGE_INTEGER ticks);
VPAPI LARGE_INTEGER KeQueryPerformanceCounter(PLARGE_INTEGER frequency);
VPAPI BOOLEAN PsGetVersion(PULONG major, PULONG minor, PULONG build, PVOID csd);
// Contiguous memory below the given physical address, zeroed; null on failure.
VPAPI PVOID MmAllocateContiguousMemory(ULONG bytes, PHYSICAL_ADDRESS highest);
VPAPI void MmFreeContiguousMemory(PVOID base);
VPAPI PHYSICAL_ADDRESS MmGetPhysicalAddress(PVOID base);
VPAPI PMDL IoAllocateMdl(PVOID base, ULONG length);
VPAPI void IoFreeMdl(PMDL mdl);
VPAPI void MmBuildMdlForNonPagedPool(PMDL mdl);
// Maps the pages into system space or into the calling process; null on failure.
VPAPI PVOID MmMapLockedPages(PMDL mdl, ULONG mode);
VPAPI void MmUnmapLockedPages(PVOID base, PMDL mdl);
