// The machine a program runs on as the system boots it: a board in the PCI
// bus and the video port with the miniport loaded on it. The display driver
// loads this module at a program's first need of what only the miniport
// knows (the display modes) when nothing has started the video yet.
#include <windows.h>
#include "board/hw_board.h"
#include "q7150.h"
#include "videoport_test.h"
#include "videoreq/mp_registry.h"

// A board a test fitted is kept; a miniport already loaded is left alone.
extern "C" __attribute__((visibility("default"))) BOOL MachineStartVideo(void) {
  if (VpDeviceCount() > 0) return TRUE;
  if (!HwMachineDeviceCount()) HwMachineInstall(HwMachineConfig{0, {HwChipConfig{}}});
  return VpLoadMiniport(DriverEntry, MP_SERVICE_NAME) == NO_ERROR && VpDeviceCount() > 0;
}
