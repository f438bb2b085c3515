// The display driver's start on the video port, as a display driver starts:
// it opens the miniport's device, takes the valid modes, sets the mode the
// registry names (or the default one) and reports the screen from that mode.
// Display-settings changes go through the same requests; a program that asks
// for them first finds the machine's video started.
#include <cstring>
#include <mutex>
#include <string>
#include <vector>
#include "display_internal.h"
#include "videoport/videoport_test.h"

namespace {
constexpr int kDevice = 0;
constexpr char kWidthValue[] = "DefaultSettings.XResolution", kHeightValue[] = "DefaultSettings.YResolution",
               kBitsValue[] = "DefaultSettings.BitsPerPel", kRefreshValue[] = "DefaultSettings.VRefresh";

struct Video {
  std::recursive_mutex lock;
  bool started = false;
  bool booted = false;  // a program's need of the modes has started the machine's video
  DispMode current{1280, 1024, 32, 60, 8192, 0};
};
Video& video() {
  static Video* v = new Video;
  return *v;
}

VP_STATUS request(ULONG code, const void* in, ULONG inSize, void* out, ULONG outSize, ULONG* info = nullptr) {
  ULONG n = 0;
  VP_STATUS s = VpSendRequest(kDevice, code, in, inSize, out, outSize, &n, VpCallerDisplayDriver, 0);
  if (info) *info = n;
  return s;
}

std::vector<VIDEO_MODE_INFORMATION> validModes() {
  VIDEO_NUM_MODES count{};
  std::vector<VIDEO_MODE_INFORMATION> modes;
  if (request(IOCTL_VIDEO_QUERY_NUM_AVAIL_MODES, nullptr, 0, &count, sizeof count) != NO_ERROR || !count.NumModes)
    return modes;
  modes.resize(count.NumModes);
  ULONG got = 0;
  if (request(IOCTL_VIDEO_QUERY_AVAIL_MODES, nullptr, 0, modes.data(),
              static_cast<ULONG>(modes.size() * sizeof modes[0]), &got) != NO_ERROR)
    modes.clear();
  modes.resize(got / sizeof(VIDEO_MODE_INFORMATION));
  return modes;
}

DispMode modeOf(const VIDEO_MODE_INFORMATION& m) {
  return DispMode{static_cast<LONG>(m.VisScreenWidth), static_cast<LONG>(m.VisScreenHeight),
                  static_cast<LONG>(m.BitsPerPlane),   static_cast<LONG>(m.Frequency),
                  static_cast<LONG>(m.ScreenStride),   m.ModeIndex};
}

bool sameMode(const DispMode& a, const DispMode& b) {
  return a.width == b.width && a.height == b.height && a.bitsPerPixel == b.bitsPerPixel && a.refresh == b.refresh;
}

HKEY serviceKey(bool write) {
  HKEY key = nullptr;
  std::string path = VpTestServiceKey();
  LONG r = write ? RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr)
                 : RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key);
  return r == ERROR_SUCCESS ? key : nullptr;
}

bool readDword(HKEY key, const char* name, LONG* out) {
  DWORD v = 0, size = 4;
  if (RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size) != ERROR_SUCCESS || size != 4)
    return false;
  *out = static_cast<LONG>(v);
  return true;
}

// The mode the registry names; false when it names none completely.
bool registryMode(DispMode* m) {
  HKEY key = serviceKey(false);
  if (!key) return false;
  bool ok = readDword(key, kWidthValue, &m->width) && readDword(key, kHeightValue, &m->height) &&
            readDword(key, kBitsValue, &m->bitsPerPixel) && readDword(key, kRefreshValue, &m->refresh);
  RegCloseKey(key);
  return ok;
}

void saveRegistryMode(const DispMode& m) {
  HKEY key = serviceKey(true);
  if (!key) return;
  const std::pair<const char*, LONG> values[] = {
      {kWidthValue, m.width}, {kHeightValue, m.height}, {kBitsValue, m.bitsPerPixel}, {kRefreshValue, m.refresh}};
  for (const auto& [name, v] : values) {
    DWORD d = static_cast<DWORD>(v);
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&d), 4);
  }
  RegCloseKey(key);
}

// Sets a valid mode on the board and takes its screen.
bool setMode(const DispMode& m) {
  VIDEO_MODE mode{m.modeIndex};
  if (request(IOCTL_VIDEO_SET_CURRENT_MODE, &mode, sizeof mode, nullptr, 0) != NO_ERROR) return false;
  video().current = m;
  DispTestSetScreenSize(m.width, m.height);
  return true;
}

// The mode asked for; with anyRefresh, a refresh of 0 asks for the first of
// its size and depth.
const VIDEO_MODE_INFORMATION* findMode(const std::vector<VIDEO_MODE_INFORMATION>& modes, const DispMode& want,
                                       bool anyRefresh = false) {
  for (const VIDEO_MODE_INFORMATION& v : modes) {
    DispMode m = modeOf(v);
    if (anyRefresh && want.refresh == 0) m.refresh = 0;
    if (sameMode(m, want)) return &v;
  }
  return nullptr;
}
// The largest 32-bit mode up to 1280 x 1024 at its highest refresh, else the first mode.
const VIDEO_MODE_INFORMATION* defaultMode(const std::vector<VIDEO_MODE_INFORMATION>& modes) {
  const VIDEO_MODE_INFORMATION* pick = nullptr;
  for (const VIDEO_MODE_INFORMATION& m : modes) {
    if (m.BitsPerPlane != 32 || m.VisScreenWidth > 1280 || m.VisScreenHeight > 1024) continue;
    ULONG area = m.VisScreenWidth * m.VisScreenHeight;
    if (!pick || area > pick->VisScreenWidth * pick->VisScreenHeight ||
        (area == pick->VisScreenWidth * pick->VisScreenHeight && m.Frequency > pick->Frequency))
      pick = &m;
  }
  return pick ? pick : modes.empty() ? nullptr : &modes[0];
}

// Opens the device and sets a mode: the one preferred if the miniport offers
// it, else the registry's, else the default one. v.lock held.
bool start(Video& v, const DispMode* prefer) {
  if (VpDeviceCount() <= kDevice || !VpOpenDevice(kDevice)) return false;
  std::vector<VIDEO_MODE_INFORMATION> modes = validModes();
  DispMode wanted{};
  const VIDEO_MODE_INFORMATION* pick = prefer ? findMode(modes, *prefer) : nullptr;
  if (!pick && registryMode(&wanted)) pick = findMode(modes, wanted);
  if (!pick) pick = defaultMode(modes);
  if (!pick || !setMode(modeOf(*pick))) {
    VpCloseDevice(kDevice);
    return false;
  }
  HKEY key = serviceKey(false);
  LONG megabytes = 0;
  if (key && readDword(key, "TextureMemoryMegs", &megabytes) && megabytes > 0)
    DispTestSetTextureMemory(static_cast<DWORD>(megabytes));
  if (key) RegCloseKey(key);
  v.started = true;
  return true;
}

// A program that needs the modes before anything has started the display
// driver finds the system booted: the machine's video starts then, once,
// and the display driver on it in the mode the screen shows if it can. A
// miniport another has loaded is left to it. v.lock held.
bool started(Video& v) {
  if (v.started || v.booted || VpDeviceCount() > 0) return v.started;
  v.booted = true;
  HMODULE machine = LoadLibraryA("machine");
  auto boot = machine ? reinterpret_cast<BOOL (*)()>(reinterpret_cast<void*>(GetProcAddress(machine, "MachineStartVideo")))
                      : nullptr;
  if (!boot || !boot()) return false;
  DispMode shown = v.current;
  DispGetScreenSize(&shown.width, &shown.height);
  return start(v, &shown);
}
}  // namespace

DISP_API BOOL DispStartOnVideoPort(void) {
  Video& v = video();
  std::lock_guard<std::recursive_mutex> g(v.lock);
  return start(v, nullptr);
}

DISP_API void DispStop(void) {
  Video& v = video();
  std::lock_guard<std::recursive_mutex> g(v.lock);
  if (v.started) VpCloseDevice(kDevice);
  v.started = false;
  v.current = DispMode{1280, 1024, 32, 60, 8192, 0};
  DispTestSetScreenSize(1280, 1024);
}

DISP_API void DispCurrentMode(DispMode* mode) {
  Video& v = video();
  std::lock_guard<std::recursive_mutex> g(v.lock);
  *mode = v.current;
  DispGetScreenSize(&mode->width, &mode->height);  // a test may have set another size
}

DISP_API BOOL DispEnumMode(DWORD n, DispMode* mode) {
  Video& v = video();
  std::lock_guard<std::recursive_mutex> g(v.lock);
  if (!started(v)) return FALSE;
  std::vector<VIDEO_MODE_INFORMATION> modes = validModes();
  if (n >= modes.size()) return FALSE;
  *mode = modeOf(modes[n]);
  return TRUE;
}

DISP_API LONG DispChangeMode(const DispMode* want, BOOL test, BOOL updateRegistry) {
  Video& v = video();
  std::lock_guard<std::recursive_mutex> g(v.lock);
  if (!started(v)) return DISP_CHANGE_FAILED;
  std::vector<VIDEO_MODE_INFORMATION> modes = validModes();
  const VIDEO_MODE_INFORMATION* m = findMode(modes, *want, true);
  if (!m) return DISP_CHANGE_BADMODE;
  if (test) return DISP_CHANGE_SUCCESSFUL;
  if (!setMode(modeOf(*m))) return DISP_CHANGE_FAILED;
  if (updateRegistry) saveRegistryMode(v.current);
  return DISP_CHANGE_SUCCESSFUL;
}
