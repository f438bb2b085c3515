// The video port's kernel-side entry points (loading a miniport, requests of
// the display driver, the system stopping) and its test hooks.
#pragma once
#include <string>
#include <vector>
#include "videoport.h"

typedef ULONG (*VpDriverEntry)(PVOID driverObject, PVOID registryPath);

// Loads a miniport by calling its driver entry with the registry path of the
// service; returns the entry's status. Devices it creates are numbered from 0
// and opened from user mode as "\\.\Display<n + 1>".
VPAPI ULONG VpLoadMiniport(VpDriverEntry entry, const char* serviceName);
// Unloads every miniport, releasing their devices, mappings and memory.
VPAPI void VpUnloadAll(void);
VPAPI int VpDeviceCount(void);
// The device extension the miniport keeps for a device (null when none).
VPAPI PVOID VpTestDeviceExtension(int device);
VPAPI ULONG VpDeviceFlags(int device);
// A request to the device's miniport; returns its status and the bytes returned.
VPAPI VP_STATUS VpSendRequest(int device, ULONG code, const void* in, ULONG inSize, void* out, ULONG outSize,
                              ULONG* information, ULONG caller, ULONG processId);
// The display driver holds the device open (an exclusive device then refuses others).
VPAPI BOOL VpOpenDevice(int device);
VPAPI void VpCloseDevice(int device);
// The system stops: the miniport's reset routine.
VPAPI BOOLEAN VpResetDevice(int device, ULONG columns, ULONG rows);

struct VpErrorLogEntry {
  int device;
  VP_STATUS errorCode;
  ULONG uniqueId;
};
std::vector<VpErrorLogEntry> VpTestErrorLog();
// Another driver holds a range (the claim of an adapter overlapping it fails
// unless both are shareable). A length of 0 drops every such claim.
VPAPI void VpTestClaimForeignRange(ULONG start, ULONG length, BOOL inIoSpace, BOOL shareable);
// Contiguous allocations larger than this fail (0: no limit).
VPAPI void VpTestLimitContiguous(ULONG bytes);
// The n-th system-space window mapping from now fails (0: off).
VPAPI void VpTestFailMapping(unsigned n);
// Accessor calls on addresses that no mapping covers (a miniport fault).
VPAPI ULONG VpTestStrayAccesses(void);
// Live user-mode views (window mappings and locked pages) of a process.
VPAPI ULONG VpTestUserViews(ULONG processId);
VPAPI ULONG VpTestLiveContiguous(void);
// Registry key of the devices of the loaded service ("System\...\Device0").
std::string VpTestServiceKey();
