// CreateFileA for "\\.\DisplayN" and DeviceIoControl, carried to the kernel
// side through the router it registers.
#include <windows.h>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include "handles.h"
#include "nt_devices_test.h"
#include "nt_guard.h"

namespace {
// Turns a display device name into a handle and carries control requests on it to the registered
// router. CreateFileA opens the device through the router and wraps its id in a DeviceObject;
// DeviceIoControl finds that object by its handle and calls the router stored in it. The mutex
// guards the router pointer and the caller identity, and is released before the router's open or
// control function runs.
std::mutex routerLock;
const NtDeviceRouter* router = nullptr;
NtCallerKind callerKind = NtCallerUser;
DWORD callerProcess = 0;

// Keeps the router that opened the device, so registering another one later does not redirect open
// handles; the router must outlive them.
struct DeviceObject : NtObject {
  DeviceObject(const NtDeviceRouter* r, int d) : NtObject(Device), route(r), device(d) {}
  const NtDeviceRouter* route;
  int device;
  void close() override {
    if (route->close) route->close(device);
  }
};

// "\\.\Display<n>" with n a decimal number from 1; 0 when the name is another.
unsigned displayNumber(const char* name) {
  static const char prefix[] = "\\\\.\\display";
  size_t n = sizeof prefix - 1;
  if (!name || std::strlen(name) <= n) return 0;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(name[i])) != prefix[i]) return 0;
  unsigned v = 0;
  for (const char* p = name + n; *p; ++p) {
    // The limit is tested before the multiplication, so v never passes 10009 and cannot overflow.
    // For "12" it goes 0, 1, 12.
    if (*p < '0' || *p > '9' || v > 1000) return 0;
    v = v * 10 + static_cast<unsigned>(*p - '0');
  }
  return v;
}
}  // namespace

extern "C" void NtRegisterDeviceRouter(const NtDeviceRouter* r) {
  std::lock_guard<std::mutex> g(routerLock);
  router = r;
}

extern "C" void NtTestSetCaller(NtCallerKind kind, DWORD processId) {
  std::lock_guard<std::mutex> g(routerLock);
  callerKind = kind;
  callerProcess = processId;
}

extern "C" HANDLE CreateFileA(LPCSTR fileName, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD creation, DWORD, HANDLE) {
  return NtGuard<HANDLE>(INVALID_HANDLE_VALUE, [&]() -> HANDLE {
    const NtDeviceRouter* r;
    {
      std::lock_guard<std::mutex> g(routerLock);
      r = router;
    }
    unsigned number = displayNumber(fileName);
    if (!number || !r || creation != OPEN_EXISTING) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
    DWORD error = ERROR_FILE_NOT_FOUND;
    int device = r->open(number, &error);
    if (device < 0) {
      SetLastError(error);
      return INVALID_HANDLE_VALUE;
    }
    DeviceObject* object;
    try {
      object = new DeviceObject(r, device);
    } catch (const std::bad_alloc&) {
      // No object owns the device yet, so it must be closed here before NtGuard turns the
      // exception into INVALID_HANDLE_VALUE.
      if (r->close) r->close(device);
      throw;
    }
    // Cleared before the insertion, so that an error set by NtInsertHandle is still there for the
    // caller.
    SetLastError(ERROR_SUCCESS);
    HANDLE h = NtInsertHandle(object);
    if (!h) {
      NtDereference(object);  // closes the device again
      return INVALID_HANDLE_VALUE;
    }
    return h;
  });
}

extern "C" BOOL DeviceIoControl(HANDLE handle, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize,
                                LPDWORD returned, LPOVERLAPPED) {
  return NtGuard<BOOL>(FALSE, [&]() -> BOOL {
    // The reference lasts until the lambda returns, so closing the handle on another thread cannot
    // close the device during the request.
    NtHandleRef<DeviceObject> ref(handle, NtObject::Device);
    DeviceObject* d = ref.object;
    if (!d) return FALSE;
    if ((inSize && !in) || (outSize && !out)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    NtCallerKind kind;
    DWORD pid;
    {
      std::lock_guard<std::mutex> g(routerLock);
      kind = callerKind;
      pid = callerProcess ? callerProcess : GetCurrentProcessId();
    }
    DWORD n = 0;
    DWORD status = d->route->control(d->device, code, in, inSize, out, outSize, &n, kind, pid);
    // Passed on before the status is tested, so a failed request reports its byte count too.
    if (returned) *returned = n;
    if (status != ERROR_SUCCESS) {
      SetLastError(status);
      return FALSE;
    }
    return TRUE;
  });
}
