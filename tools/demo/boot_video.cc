// Demo stage 1: the video port loads the miniport, which finds and identifies
// the simulated board and reads the monitor's EDID; the display driver
// starts on it and sets its mode.
#include <cstring>
#include <string>
#include "board/hw_board.h"
#include "demo.h"
#include "display/display.h"
#include "nt_test.h"
#include "q7150.h"
#include "videoport_test.h"
#include "videoreq/mp_registry.h"

namespace {
// Takes the value as two-byte characters, low byte first, and keeps the low byte of each, so only
// Latin-1 text survives. A missing key, a missing value or one longer than 128 bytes gives an
// empty string.
std::string RegistryText(const char* name) {
  HKEY k;
  std::string s;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, MP_DEVICE_KEY, 0, KEY_READ, &k)) return s;
  BYTE data[128];
  DWORD size = sizeof data;
  // Stops at a zero pair or before an incomplete one: bytes 51 00 37 00 00 00 give "Q7".
  if (RegQueryValueExA(k, name, nullptr, nullptr, data, &size) == ERROR_SUCCESS)
    for (DWORD i = 0; i + 1 < size && (data[i] || data[i + 1]); i += 2) s += static_cast<char>(data[i]);
  RegCloseKey(k);
  return s;
}

// Sends as the display driver. The count starts at zero, so info gets a defined value even if the
// request writes none.
VP_STATUS Request(ULONG code, const void* in, ULONG inSize, void* out, ULONG outSize, ULONG* info = nullptr) {
  ULONG n = 0;
  VP_STATUS s = VpSendRequest(0, code, in, inSize, out, outSize, &n, VpCallerDisplayDriver, GetCurrentProcessId());
  if (info) *info = n;
  return s;
}
}  // namespace

bool DemoBootVideo() {
  HwEdidFields monitor;
  monitor.maxHCm = 40;
  monitor.maxVCm = 30;
  monitor.established[1] = 0x02 | 0x01;                    // 1024x768 and 1280x1024 at 75 Hz
  // Active and blanking sizes, then the clock in 10 kHz units: 108 MHz / ((1280 + 408) * (1024 +
  // 42)) is about 60 Hz.
  monitor.detailed.push_back({1280, 408, 1024, 42, 10800});  // 1280x1024 at 60 Hz
  HwChipConfig chip;
  chip.slot = 4;
  chip.dac[0] = kHwDac3030;
  chip.dac[1] = kHwDac3026;
  chip.monitor[0].edid = HwBuildEdid(monitor);
  chip.monitor[1].present = false;
  HwMachineConfig machine;
  machine.devices.push_back(chip);
  // The simulated machine and the registry settings must be in place before the miniport loads,
  // since it looks for the board while starting.
  HwMachineInstall(machine);
  NtTestRegistryLoad("[HKEY_LOCAL_MACHINE\\" MP_DEVICE_KEY "]\n"
                     "\"EnableDDC\"=dword:00000001\n");

  ULONG status = VpLoadMiniport(DriverEntry, MP_SERVICE_NAME);
  if (status != NO_ERROR) {
    DEMO_SAY("video: the miniport did not start (status %u)", status);
    return false;
  }
  // Zeroed so that a failed request prints zeros, not stack contents.
  MpBoardInfo board{};
  Request(IOCTL_MP_GET_BOARD_INFO, nullptr, 0, &board, sizeof board);
  DEMO_SAY("video: board %s, %s, chip 0x%X revision %u, %u 3D-RAM chips, %s",
           RegistryText("HardwareInformation.AdapterString").c_str(),
           RegistryText("HardwareInformation.ChipType").c_str(), board.DeviceId, board.Revision, board.Num3DRam,
           board.SecondDac ? "two RAMDACs" : "one RAMDAC");
  DEMO_SAY("video: RAMDACs %s", RegistryText("HardwareInformation.DacType").c_str());

  UCHAR edid[256];
  ULONG got = 0;
  Request(IOCTL_MP_GET_EDID, nullptr, 0, edid, sizeof edid, &got);
  // 128 bytes is one EDID block; bytes 21 and 22 hold the screen size in centimetres, here 40 and
  // 30.
  if (got >= 128) DEMO_SAY("video: monitor EDID %u bytes, screen %u x %u cm", got, edid[21], edid[22]);
  else DEMO_SAY("video: no monitor identification");

  // The display driver starts on the miniport: it takes the valid modes and
  // sets the registry's mode or its default one.
  if (!DispStartOnVideoPort()) {
    DEMO_SAY("video: the display driver did not start");
    return false;
  }
  VIDEO_NUM_MODES count{};
  Request(IOCTL_VIDEO_QUERY_NUM_AVAIL_MODES, nullptr, 0, &count, sizeof count);
  DispMode mode;
  DispCurrentMode(&mode);
  DEMO_SAY("video: %u valid modes; display driver started at %ldx%ld, %ld bits per pixel, %ld Hz; pixel clock %.2f MHz",
           count.NumModes, static_cast<long>(mode.width), static_cast<long>(mode.height),
           static_cast<long>(mode.bitsPerPixel), static_cast<long>(mode.refresh), HwTestPixelClockKHz(0, 0) / 1000.0);
  return true;
}

// Reverse of the start order: the display driver runs on the miniport, so it stops first.
void DemoShutdownVideo() {
  DispStop();
  VpUnloadAll();
}
