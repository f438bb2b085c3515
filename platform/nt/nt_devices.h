// Device handles for kernel drivers: the kernel side registers a router that
// opens "\\.\DisplayN" and carries DeviceIoControl to the driver.
#pragma once
#include <windows.h>

// The identity a request carries (same numbering as the video port's callers).
enum NtCallerKind { NtCallerAdministrator = 1, NtCallerUser = 2 };

struct NtDeviceRouter {
  // Opens display device `number` (1-based); returns a device id >= 0, or -1
  // with *error set.
  int (*open)(unsigned number, DWORD* error);
  void (*close)(int device);
  // Returns the request's status (0 on success) and the bytes returned.
  DWORD (*control)(int device, DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned,
                   DWORD caller, DWORD processId);
};

extern "C" WINBASEAPI void NtRegisterDeviceRouter(const NtDeviceRouter* router);
