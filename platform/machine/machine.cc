// The machine a program runs on as the system boots it: a board in the PCI
// bus and the video port with the miniport loaded on it. The display driver
// loads this module at a program's first need of what only the miniport
// knows (the display modes) when nothing has started the video yet.
#include <windows.h>
#include <cstdlib>
#include "board/hw_board.h"
#include "display/display.h"
#include "q7150.h"
#include "videoport_test.h"
#include "videoreq/mp_registry.h"

namespace {
// The video this module started stops with the process: the display driver,
// then the miniport and what the video port gave it.
void stopVideo() {
  DispStop();
  VpUnloadAll();
}
}  // namespace

// A board a test fitted is kept; a miniport already loaded is left alone.
extern "C" __attribute__((visibility("default"))) BOOL MachineStartVideo(void) {
  if (VpDeviceCount() > 0) return TRUE;
  if (!HwMachineDeviceCount()) HwMachineInstall(HwMachineConfig{0, {HwChipConfig{}}});
  if (VpLoadMiniport(DriverEntry, MP_SERVICE_NAME) != NO_ERROR) return FALSE;
  std::atexit(stopVideo);
  return VpDeviceCount() > 0;
}
