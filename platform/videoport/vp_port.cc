// The video port driver: loads a miniport by its driver entry, runs adapter
// discovery on the PCI bus, owns the device objects and their extensions,
// passes request packets (one shared system buffer, the caller's identity)
// to the miniport one at a time, keeps the claimed access ranges, the
// registry key, the error log, and routes user-mode device handles here.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <mutex>
#include <string>
#include <vector>
#include "board/hw_board.h"
#include "nt/nt_devices.h"
#include "videoport_test.h"
#include "vp_internal.h"

namespace {
// A service's key under HKEY_LOCAL_MACHINE is this followed by its name.
constexpr char kServicesKey[] = "System\\CurrentControlSet\\Services\\";

// A claim on bus addresses, covering start up to but not including start + length.
// VideoPortVerifyAccessRanges replaces the claims of one extension as a set, and the owner pointer
// is what ties a claim to its device for removal.
struct Range {
  PVOID owner;  // the claiming extension, null for another driver
  ULONG start, length;
  bool io, shareable;
};

// The address of the extension's bytes serves as the device's identity in windows, claims and the
// error log, so the vector must not be resized once the device exists. Devices are held by pointer
// so that addresses into them survive growth of the list.
struct Device {
  DEVICE_OBJECT object{};
  std::vector<uint8_t> extension;
  VIDEO_HW_INITIALIZATION_DATA init{};
  int opens = 0;
};

struct Driver {
  DRIVER_OBJECT object{};
  std::string service;
};

// Recursive because a miniport calls back into the port while the port is calling it:
// VpLoadMiniport runs the driver entry, which calls VideoPortInitialize, whose HwFindAdapter may
// claim access ranges, all on one thread.
std::recursive_mutex portLock;
std::vector<std::unique_ptr<Driver>> drivers;
std::vector<std::unique_ptr<Device>> devices;
std::vector<Range> ranges;
std::vector<VpErrorLogEntry> errorLog;
Driver* loading = nullptr;
// The largest system buffer a request gets: the non-paged pool has no more.
constexpr uint64_t kMaxSystemBufferBytes = 64u << 20;

// Compares addresses without following the pointer, so any value may be passed in.
Device* deviceOf(PVOID ext) {
  for (auto& d : devices)
    if (d->extension.data() == ext) return d.get();
  return nullptr;
}

Device* deviceAt(int i) {
  return i >= 0 && i < static_cast<int>(devices.size()) ? devices[i].get() : nullptr;
}

// Ports and memory are separate spaces and never collide. Ranges that merely touch do not overlap:
// 0x3C0 with length 0x10 ends just before 0x3D0.
bool overlaps(const Range& a, const Range& b) {
  return a.io == b.io && a.start < b.start + b.length && b.start < a.start + a.length;
}

// Characters outside ASCII become question marks, so two names that differ only in those end up as
// the same value name. A null name gives an empty string.
std::string narrow(PCWSTR w) {
  std::string s;
  for (; w && *w; ++w) s += static_cast<char>(*w < 0x80 ? *w : '?');
  return s;
}

// Writers create the key when it is missing, while readers just open it and get null if it is not
// there. The caller closes the key.
HKEY openServiceKey(bool create) {
  HKEY key = nullptr;
  std::string path = VpTestServiceKey();
  LONG r = create ? RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                    nullptr)
                  : RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key);
  return r == ERROR_SUCCESS ? key : nullptr;
}

// ---- The user-mode route ------------------------------------------------------
int routeOpen(unsigned number, DWORD* error) {
  std::lock_guard<std::recursive_mutex> g(portLock);
  // User-mode names count from 1 and devices from 0, so number 1 opens device 0. Number 0 turns
  // into -1, which deviceAt rejects.
  Device* d = deviceAt(static_cast<int>(number) - 1);
  if (!d) {
    *error = ERROR_FILE_NOT_FOUND;
    return -1;
  }
  // The count includes opens made through VpOpenDevice, so a display driver holding the device
  // keeps user mode out of it.
  if ((d->object.Flags & DO_EXCLUSIVE) && d->opens > 0) {
    *error = ERROR_ACCESS_DENIED;
    return -1;
  }
  ++d->opens;
  return static_cast<int>(number) - 1;
}

void routeClose(int device) { VpCloseDevice(device); }

DWORD routeControl(int device, DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned,
                   DWORD caller, DWORD processId) {
  ULONG info = 0;
  // Any caller that is not an administrator is passed on as a plain user, so this route cannot
  // present a request as coming from anyone more privileged.
  ULONG who = caller == NtCallerAdministrator ? VpCallerAdministrator : VpCallerUser;
  VP_STATUS s = VpSendRequest(device, code, in, inSize, out, outSize, &info, who, processId);
  *returned = info;
  return static_cast<DWORD>(s);
}

const NtDeviceRouter kRouter = {routeOpen, routeClose, routeControl};
// The constructor of this static object registers the route during program start-up, so no
// explicit call is needed.
struct RegisterRoute {
  RegisterRoute() { NtRegisterDeviceRouter(&kRouter); }
} registerRoute;
}  // namespace

// ---- Loading and discovery --------------------------------------------------------
extern "C" ULONG VpLoadMiniport(VpDriverEntry entry, const char* serviceName) {
  std::lock_guard<std::recursive_mutex> g(portLock);
  auto drv = std::make_unique<Driver>();
  drv->service = serviceName ? serviceName : "";
  std::string path = std::string("\\Registry\\Machine\\") + kServicesKey + drv->service;
  // Widens character by character, which is right for ASCII service names.
  std::u16string wpath(path.begin(), path.end());
  // Taken before the move below, which leaves drv empty. The driver itself stays at the same
  // address.
  loading = drv.get();
  // The driver joins the list before its entry runs because VpTestServiceKey uses the last one,
  // and the miniport may read its registry parameters during discovery. It stays listed even if
  // the entry fails.
  drivers.push_back(std::move(drv));
  // The path string lives only as long as this call, so an entry that needs it later must copy it.
  ULONG status = entry(&loading->object, const_cast<char16_t*>(wpath.c_str()));
  loading = nullptr;
  return status;
}

extern "C" ULONG VideoPortInitialize(PVOID driverObject, PVOID, PVIDEO_HW_INITIALIZATION_DATA init, PVOID context) {
  std::lock_guard<std::recursive_mutex> g(portLock);
  // The size is checked before the later fields are read, since a shorter structure might not
  // contain them.
  if (!init || init->HwInitDataSize < sizeof(VIDEO_HW_INITIALIZATION_DATA) || !init->HwFindAdapter ||
      !init->HwStartIO || init->AdapterInterfaceType != PCIBus)
    return ERROR_INVALID_PARAMETER;
  auto dev = std::make_unique<Device>();
  // Copied, so the miniport may build the structure on its stack.
  dev->init = *init;
  // A miniport that asks for no extension still gets 4 bytes, because the address has to be
  // non-null and distinct to identify the device. The bytes start out as zero.
  dev->extension.assign(init->HwDeviceExtensionSize ? init->HwDeviceExtensionSize : 4, 0);
  dev->object.Flags = DO_EXCLUSIVE;
  dev->object.DeviceExtension = dev->extension.data();
  Device* d = dev.get();
  // The device is listed before discovery so that calls made from HwFindAdapter, such as
  // VideoPortLogError, can already find it by its extension.
  devices.push_back(std::move(dev));

  VIDEO_PORT_CONFIG_INFO config{};
  config.Length = sizeof config;
  config.SystemIoBusNumber = HwMachineBus();
  config.AdapterInterfaceType = PCIBus;
  UCHAR again = 0;
  // Runs once per VideoPortInitialize call, whatever the miniport stores in the last argument.
  VP_STATUS status = init->HwFindAdapter(d->extension.data(), context, nullptr, &config, &again);
  // HwInitialize is optional and runs only once an adapter was found; a false result turns the
  // whole load into a failure.
  if (status == NO_ERROR && init->HwInitialize && !init->HwInitialize(d->extension.data()))
    status = ERROR_DEV_NOT_EXIST;
  if (status != NO_ERROR) {
    // Windows and claims are looked up by the extension's address, so they are released while the
    // device still exists; pop_back then destroys it.
    VpReleaseDeviceResources(d->extension.data());
    ranges.erase(std::remove_if(ranges.begin(), ranges.end(), [&](const Range& r) { return r.owner == d->extension.data(); }),
                 ranges.end());
    devices.pop_back();
    return static_cast<ULONG>(status);
  }
  static_cast<PDRIVER_OBJECT>(driverObject)->DeviceObject = &d->object;
  return NO_ERROR;
}

extern "C" void VpUnloadAll(void) {
  std::lock_guard<std::recursive_mutex> g(portLock);
  // Unload routines run first, while the extensions, mappings and memory they may want to clean up
  // still exist.
  for (auto& drv : drivers)
    if (drv->object.DriverUnload) drv->object.DriverUnload(&drv->object);
  for (auto& d : devices) VpReleaseDeviceResources(d->extension.data());
  VpReleaseAllMemory();
  devices.clear();
  drivers.clear();
  // Claims of other drivers outlive ours.
  ranges.erase(std::remove_if(ranges.begin(), ranges.end(), [](const Range& r) { return r.owner != nullptr; }),
               ranges.end());
  errorLog.clear();
}

extern "C" int VpDeviceCount(void) {
  std::lock_guard<std::recursive_mutex> g(portLock);
  return static_cast<int>(devices.size());
}

extern "C" PVOID VpTestDeviceExtension(int device) {
  std::lock_guard<std::recursive_mutex> g(portLock);
  Device* d = deviceAt(device);
  return d ? d->extension.data() : nullptr;
}

extern "C" ULONG VpDeviceFlags(int device) {
  std::lock_guard<std::recursive_mutex> g(portLock);
  Device* d = deviceAt(device);
  return d ? d->object.Flags : 0;
}

// Does not test the exclusive flag, so the display driver can open a device that is already open;
// the refusal happens in routeOpen.
extern "C" BOOL VpOpenDevice(int device) {
  std::lock_guard<std::recursive_mutex> g(portLock);
  Device* d = deviceAt(device);
  if (!d) return FALSE;
  ++d->opens;
  return TRUE;
}

// A close without a matching open is ignored, which keeps the count from dropping below zero.
extern "C" void VpCloseDevice(int device) {
  std::lock_guard<std::recursive_mutex> g(portLock);
  if (Device* d = deviceAt(device))
    if (d->opens > 0) --d->opens;
}

extern "C" VP_STATUS VpSendRequest(int device, ULONG code, const void* in, ULONG inSize, void* out, ULONG outSize,
                                   ULONG* information, ULONG caller, ULONG processId) {
  std::lock_guard<std::recursive_mutex> g(portLock);
  // Cleared first, so a request that fails before reaching the miniport reports no bytes.
  if (information) *information = 0;
  Device* d = deviceAt(device);
  if (!d) return ERROR_INVALID_HANDLE;
  if ((inSize && !in) || (outSize && !out)) return ERROR_INVALID_PARAMETER;
  // One system buffer for both directions, as buffered requests have, sized
  // exactly so that a miniport reading or writing past either length is seen.
  // A buffer the pool cannot give fails the request before the miniport runs.
  const uint64_t bytes = std::max<uint64_t>(std::max(inSize, outSize), 1);
  if (bytes > kMaxSystemBufferBytes) return ERROR_NOT_ENOUGH_MEMORY;
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[bytes]());
  if (!buffer) return ERROR_NOT_ENOUGH_MEMORY;
  // Input and output share the buffer, so output the miniport does not overwrite still holds the
  // input bytes, or zeros past their end.
  if (inSize) std::memcpy(buffer.get(), in, inSize);
  // A miniport that leaves the status block alone thereby reports the request code as unknown.
  STATUS_BLOCK status{ERROR_INVALID_FUNCTION, 0};
  VIDEO_REQUEST_PACKET packet{code, &status, buffer.get(), inSize, buffer.get(), outSize, caller, processId};
  VpSetCurrentProcess(packet.ProcessId);
  // The port lock is held across this call, which is what makes requests run one at a time.
  d->init.HwStartIO(d->extension.data(), &packet);
  VpSetCurrentProcess(0);
  // The miniport's count is capped at the caller's buffer: a reported 100 with room for 16 copies
  // and returns 16. The copy does not depend on the status, so a failing request can still return
  // data.
  ULONG n = std::min<ULONG>(static_cast<ULONG>(status.Information), outSize);
  if (n) std::memcpy(out, buffer.get(), n);
  if (information) *information = n;
  return status.Status;
}

// Returns FALSE both for an unknown device and for a miniport that has no reset routine.
extern "C" BOOLEAN VpResetDevice(int device, ULONG columns, ULONG rows) {
  std::lock_guard<std::recursive_mutex> g(portLock);
  Device* d = deviceAt(device);
  return d && d->init.HwResetHw ? d->init.HwResetHw(d->extension.data(), columns, rows) : FALSE;
}

// ---- Bus data and access ranges -------------------------------------------------
extern "C" ULONG VideoPortGetBusData(PVOID, ULONG type, ULONG slot, PVOID buffer, ULONG offset, ULONG length) {
  if (type != PCIConfiguration) return 0;
  return HwPciRead(HwMachineBus(), slot, offset, buffer, length);
}

extern "C" ULONG VideoPortSetBusData(PVOID, ULONG type, ULONG slot, PVOID buffer, ULONG offset, ULONG length) {
  if (type != PCIConfiguration) return 0;
  return HwPciWrite(HwMachineBus(), slot, offset, buffer, length);
}

extern "C" VP_STATUS VideoPortVerifyAccessRanges(PVOID ext, ULONG count, PVIDEO_ACCESS_RANGE list) {
  std::lock_guard<std::recursive_mutex> g(portLock);
  std::vector<Range> claim;
  for (ULONG i = 0; i < count; ++i)
    claim.push_back({ext, static_cast<ULONG>(list[i].RangeStart.QuadPart), list[i].RangeLength,
                     list[i].RangeInIoSpace != 0, list[i].RangeShareable != 0});
  // All new ranges are checked before anything changes, so a refusal leaves the earlier claims in
  // force. The extension's own old ranges are skipped, and an overlap with another owner passes
  // only if both sides are shareable.
  for (const Range& c : claim)
    for (const Range& r : ranges)
      if (r.owner != ext && overlaps(c, r) && !(c.shareable && r.shareable)) return ERROR_INVALID_PARAMETER;
  // The new list replaces the old one rather than adding to it, so a count of 0 gives up every
  // range of this extension.
  ranges.erase(std::remove_if(ranges.begin(), ranges.end(), [&](const Range& r) { return r.owner == ext; }),
               ranges.end());
  ranges.insert(ranges.end(), claim.begin(), claim.end());
  return NO_ERROR;
}

extern "C" void VpTestClaimForeignRange(ULONG start, ULONG length, BOOL inIoSpace, BOOL shareable) {
  std::lock_guard<std::recursive_mutex> g(portLock);
  if (!length) {
    ranges.erase(std::remove_if(ranges.begin(), ranges.end(), [](const Range& r) { return r.owner == nullptr; }),
                 ranges.end());
    return;
  }
  // Added without a conflict check. The null owner keeps the claim through VpUnloadAll until a
  // call with length 0 removes it.
  ranges.push_back({nullptr, start, length, inIoSpace != 0, shareable != 0});
}

// ---- Registry and error log ------------------------------------------------------------
std::string VpTestServiceKey() {
  std::lock_guard<std::recursive_mutex> g(portLock);
  // The driver loaded last decides the key, whichever device is asking.
  std::string service = drivers.empty() ? "" : drivers.back()->service;
  return kServicesKey + service + "\\Device0";
}

extern "C" VP_STATUS VideoPortGetRegistryParameters(PVOID ext, PCWSTR name, UCHAR, PMINIPORT_GET_REGISTRY_ROUTINE callback,
                                                    PVOID context) {
  HKEY key = openServiceKey(false);
  if (!key) return ERROR_INVALID_PARAMETER;
  std::string n = narrow(name);
  DWORD size = 0;
  // The first query asks only for the size, and the second fetches the data into a buffer made to
  // fit.
  LONG r = RegQueryValueExA(key, n.c_str(), nullptr, nullptr, nullptr, &size);
  // The two extra zero bytes end a string that was stored without a terminator; the size given to
  // the callback does not include them.
  std::vector<BYTE> data(size + 2, 0);
  if (r == ERROR_SUCCESS) r = RegQueryValueExA(key, n.c_str(), nullptr, nullptr, data.data(), &size);
  RegCloseKey(key);
  if (r != ERROR_SUCCESS) return ERROR_INVALID_PARAMETER;
  // The callback's own status becomes the result. It is not called when the key or the value is
  // missing.
  return callback(ext, context, const_cast<PWSTR>(name), data.data(), size);
}

extern "C" VP_STATUS VideoPortSetRegistryParameters(PVOID, PCWSTR name, PVOID data, ULONG length) {
  HKEY key = openServiceKey(true);
  if (!key) return ERROR_INVALID_PARAMETER;
  // The type follows from the length alone: 4 bytes are stored as a DWORD, whatever they mean, and
  // other lengths as binary.
  LONG r = RegSetValueExA(key, narrow(name).c_str(), 0, length == 4 ? REG_DWORD : REG_BINARY,
                          static_cast<const BYTE*>(data), length);
  RegCloseKey(key);
  return r == ERROR_SUCCESS ? NO_ERROR : ERROR_INVALID_PARAMETER;
}

extern "C" void VideoPortLogError(PVOID ext, PVIDEO_REQUEST_PACKET, VP_STATUS errorCode, ULONG uniqueId) {
  std::lock_guard<std::recursive_mutex> g(portLock);
  // Stays -1 when the extension belongs to no listed device. The index is a position in the list,
  // so after a failed discovery the next device gets the same number as the one already logged.
  int index = -1;
  for (size_t i = 0; i < devices.size(); ++i)
    if (devices[i]->extension.data() == ext) index = static_cast<int>(i);
  errorLog.push_back({index, errorCode, uniqueId});
}

std::vector<VpErrorLogEntry> VpTestErrorLog() {
  std::lock_guard<std::recursive_mutex> g(portLock);
  return errorLog;
}

extern "C" void VideoPortZeroMemory(PVOID destination, ULONG length) { std::memset(destination, 0, length); }
// Source and destination may overlap.
extern "C" void VideoPortMoveMemory(PVOID destination, const void* source, ULONG length) {
  std::memmove(destination, source, length);
}

bool VpIsAdapterExtension(PVOID ext) {
  std::lock_guard<std::recursive_mutex> g(portLock);
  return deviceOf(ext) != nullptr;
}
