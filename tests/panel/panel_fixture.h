// A whole machine for the display panel: the video port loads the miniport
// on a simulated board, the display driver starts on it, and the shell's
// display control panel loads the panel, whose requests reach the miniport
// through "\\.\DisplayN" and its registry writes the options key.
#pragma once
#include <gtest/gtest.h>
#include <cstring>
#include <map>
#include <string>
#include <vector>
#include "board/hw_board.h"
#include "display/display.h"
#include "display/display_test.h"
#include "nt_devices_test.h"
#include "nt_test.h"
#include "q7150.h"  // DriverEntry, which the video port loads
#include "shell_test.h"
#include "videoport_test.h"
#include "videoreq/mp_ioctl.h"
#include "videoreq/mp_registry.h"

inline const CLSID kPanelClass = {0xC28AAB00, 0xD044, 0x11CF, {0xAF, 0xB9, 0xC8, 0x9F, 0x49, 0x00, 0x00, 0x00}};
inline constexpr char kEnvironmentKey[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

// The info page's buttons and the settings sheet's pages.
enum { kConfigure = 1045, kFactory = 1049, kSystemPage = 0, kApplicationsPage = 1, kMonitorPage = 2 };

using Values = std::map<std::string, std::vector<uint8_t>>;

struct PanelBoard {
  bool secondDac = true;
  bool monitor = true;
  uint8_t strap = 1;  // 3D-RAM strap: 1 gives 16 chips, 3 gives 24
};

class PanelTest : public ::testing::Test {
 protected:
  using Board = PanelBoard;
  void SetUp() override { ShTestReset(); }
  void TearDown() override {
    DispStop();
    DispTestSetDriverName("q7150");
    VpUnloadAll();
    HwMachineRemove();
    NtTestRegistryClear();
    NtTestSetCaller(NtCallerUser, 0);
    ShTestReset();
    EXPECT_EQ(ShTestLiveWindows(), 0);
    EXPECT_EQ(ShTestLivePages(), 0);
  }
  // Boots the board with these options in the key, starts the display on it
  // and makes the caller an administrator.
  void Boot(const std::string& options = "", Board b = {}) {
    NtTestRegistryClear();
    NtTestRegistryLoad((std::string("[HKEY_LOCAL_MACHINE\\" MP_DEVICE_KEY "]\n") + options +
                        "[HKEY_LOCAL_MACHINE\\" + kEnvironmentKey + "]\n"
                        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\OpenGLDrivers]\n"
                        "\"q7150\"=\"Q7150Ogl\"\n")
                           .c_str());
    HwChipConfig chip;
    chip.slot = 4;
    chip.strap = b.strap;
    chip.dac[0] = kHwDac3030;
    chip.dac[1] = b.secondDac ? kHwDac3026 : kHwDacNone;
    HwEdidFields fields;
    fields.established[0] = 0x0F;  // 640x480 and 800x600 at every rate
    fields.established[1] = 0xFF;  // 800x600, 1024x768 and 1280x1024 at every rate
    auto edid = HwBuildEdid(fields);
    // Manufacturer "PQN", product bytes 2 and 3, week 12 of 1998.
    const std::pair<int, uint8_t> identity[] = {{8, 0x42}, {9, 0x2E}, {10, 2}, {11, 3}, {16, 12}, {17, 8}};
    for (auto [at, v] : identity) edid[at] = v;
    uint8_t sum = 0;
    for (int i = 0; i < 127; ++i) sum = static_cast<uint8_t>(sum + edid[i]);
    edid[127] = static_cast<uint8_t>(-sum);
    chip.monitor[0].present = b.monitor;
    chip.monitor[0].edid = edid;
    chip.monitor[1].present = false;
    HwMachineConfig machine;
    machine.devices.push_back(chip);
    HwMachineInstall(machine);
    ASSERT_EQ(VpLoadMiniport(DriverEntry, MP_SERVICE_NAME), NO_ERROR);
    ASSERT_TRUE(DispStartOnVideoPort());
    NtTestSetCaller(NtCallerAdministrator, 0);
  }

  // Every value of the options key.
  Values Options() {
    Values v;
    HKEY k;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, MP_DEVICE_KEY, 0, KEY_READ, &k)) return v;
    for (DWORD i = 0;; ++i) {
      char name[128];
      BYTE data[256];
      DWORD n = sizeof name, size = sizeof data, type = 0;
      if (RegEnumValueA(k, i, name, &n, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
      v[name] = std::vector<uint8_t>(data, data + size);
    }
    RegCloseKey(k);
    return v;
  }
  // The names whose values differ between two snapshots.
  static std::vector<std::string> Changed(const Values& before, const Values& after) {
    std::vector<std::string> names;
    for (const auto& [n, d] : after)
      if (!before.count(n) || before.at(n) != d) names.push_back(n);
    for (const auto& [n, d] : before)
      if (!after.count(n)) names.push_back(n);
    return names;
  }
  static DWORD Dword(const Values& v, const std::string& name, DWORD absent = 0xFFFFFFFF) {
    auto it = v.find(name);
    DWORD d = absent;
    if (it != v.end() && it->second.size() == 4) std::memcpy(&d, it->second.data(), 4);
    return d;
  }
  void SetOption(const char* name, DWORD value) {
    HKEY k;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, MP_DEVICE_KEY, 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
    RegSetValueExA(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
    RegCloseKey(k);
  }
  bool Environment(std::string* value = nullptr) {
    HKEY k;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kEnvironmentKey, 0, KEY_READ, &k)) return false;
    char data[64] = {};
    DWORD size = sizeof data;
    bool found = RegQueryValueExA(k, "SI_OVERLAY", nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size) == 0;
    RegCloseKey(k);
    if (found && value) *value = std::string(data, size);
    return found;
  }

  // Opens the display properties with the panel's page; `onInfo` acts on the
  // information page inside the sheet.
  ShSheetRecord Properties(const std::function<void(ShSheetUser&, HWND)>& onInfo) {
    ShHostResult r = ShHostAddPages("Q7150Tab", kPanelClass);
    EXPECT_EQ(r.addPages, S_OK);
    EXPECT_EQ(r.pages.size(), 1u);
    size_t first = ShTestSheets().size();
    ShTestPushSheetScript([&](ShSheetUser& u) { onInfo(u, u.Select(0)); });
    ShHostShow(r);
    return ShTestSheets().at(first);
  }
  // Opens the settings sheet from the information page and runs `user` in it;
  // then OK on the display properties.
  struct Run {
    ShSheetRecord properties, settings;
  };
  Run Settings(const ShSheetScript& user) {
    Run run;
    size_t first = ShTestSheets().size();
    run.properties = Properties([&](ShSheetUser& u, HWND info) {
      ShTestPushSheetScript(user);
      EXPECT_TRUE(ShUserClick(info, kConfigure));
      u.Ok();
    });
    auto sheets = ShTestSheets();
    EXPECT_GE(sheets.size(), first + 2);
    if (sheets.size() >= first + 2) run.settings = sheets[first + 1];
    return run;
  }
  // Boots as Boot does, then saves the settings sheet once unchanged, as a
  // system whose options the panel has written: every value it keeps is in
  // the key.
  void BootSaved(const std::string& options = "", Board b = {}) {
    Boot(options, b);
    Settings([](ShSheetUser& u) { u.Ok(); });
  }
};
