// Boots a simulated machine through the video port and talks to the miniport
// with request packets, as the display driver and the panel do.
#pragma once
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "board/hw_board.h"
#include "nt_test.h"
#include "q7150.h"
#include "videoport_test.h"
#include "videoreq/mp_registry.h"

// Puts a simulated machine together, loads the miniport on it and wraps the requests that tests
// send. Chip and Machine describe the hardware, with both monitors absent unless a test plugs one
// in; Boot installs it with the service key's options and runs DriverEntry. The request helpers go
// through Send, and the registry readers look at the device key. A test calls Boot before it sends
// a request and may call it again for another machine.
inline HwChipConfig Chip(uint32_t slot, uint8_t board = kHwBoardKrva2000, uint8_t strap = 1, uint8_t dac0 = kHwDac3030,
                         uint8_t dac1 = kHwDacNone) {
  HwChipConfig c;
  c.slot = slot;
  c.boardRevision = board;
  c.strap = strap;
  c.dac[0] = dac0;
  c.dac[1] = dac1;
  c.monitor[0].present = c.monitor[1].present = false;
  return c;
}

inline HwMachineConfig Machine(std::vector<HwChipConfig> chips) {
  HwMachineConfig m;
  m.devices = std::move(chips);
  return m;
}

class MiniportTest : public ::testing::Test {
 protected:
  static constexpr ULONG kPid = 100;
  void TearDown() override {
    // The driver is unloaded while its machine and registry still exist. The zero-length claim
    // then replaces one that a test may have made.
    VpUnloadAll();
    VpTestClaimForeignRange(0, 0, FALSE, FALSE);
    HwMachineRemove();
    NtTestRegistryClear();
  }
  // Installs the machine and the service key's options, then loads the miniport.
  ULONG Boot(const HwMachineConfig& m, const std::string& options = "") {
    // Clearing first keeps an earlier Boot's options and published values out of this one.
    // Registry and machine must both be in place before the load, since the driver reads them as
    // it starts.
    VpUnloadAll();
    NtTestRegistryClear();
    NtTestRegistryLoad(("[HKEY_LOCAL_MACHINE\\" MP_DEVICE_KEY "]\n" + options).c_str());
    HwMachineInstall(m);
    return VpLoadMiniport(DriverEntry, MP_SERVICE_NAME);
  }
  VP_STATUS Send(ULONG code, const void* in, ULONG inSize, void* out, ULONG outSize, ULONG* info = nullptr,
                 ULONG caller = VpCallerDisplayDriver, ULONG pid = kPid) {
    ULONG n = 0;
    VP_STATUS s = VpSendRequest(0, code, in, inSize, out, outSize, &n, caller, pid);
    if (info) *info = n;
    return s;
  }
  template <typename In>
  VP_STATUS SendIn(ULONG code, const In& in, ULONG caller = VpCallerDisplayDriver, ULONG pid = kPid) {
    return Send(code, &in, sizeof in, nullptr, 0, nullptr, caller, pid);
  }
  std::vector<VIDEO_MODE_INFORMATION> Modes() {
    VIDEO_NUM_MODES n{};
    EXPECT_EQ(Send(IOCTL_VIDEO_QUERY_NUM_AVAIL_MODES, nullptr, 0, &n, sizeof n), NO_ERROR);
    std::vector<VIDEO_MODE_INFORMATION> v(n.NumModes);
    ULONG info = 0;
    // With no modes the second request is not sent, and info stays 0, which still equals 0 * 80.
    // One mode record takes 80 bytes, so ten modes need 800.
    if (n.NumModes) {
      EXPECT_EQ(Send(IOCTL_VIDEO_QUERY_AVAIL_MODES, nullptr, 0, v.data(), n.NumModes * 80, &info), NO_ERROR);
    }
    EXPECT_EQ(info, n.NumModes * 80);
    return v;
  }
  VP_STATUS SetMode(ULONG index) { return SendIn(IOCTL_VIDEO_SET_CURRENT_MODE, VIDEO_MODE{index}); }
  MpBoardInfo BoardInfo() {
    MpBoardInfo b{};
    // EXPECT, because gtest's ASSERT macros work only in functions that return void.
    EXPECT_EQ(Send(IOCTL_MP_GET_BOARD_INFO, nullptr, 0, &b, sizeof b), NO_ERROR);
    return b;
  }
  std::vector<uint8_t> RegistryValue(const char* name) {
    HKEY k;
    std::vector<uint8_t> data;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, MP_DEVICE_KEY, 0, KEY_READ, &k)) return data;
    DWORD size = 0;
    if (RegQueryValueExA(k, name, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
      data.resize(size);
      RegQueryValueExA(k, name, nullptr, nullptr, data.data(), &size);
    }
    RegCloseKey(k);
    return data;
  }
  DWORD RegistryDword(const char* name) {
    auto d = RegistryValue(name);
    // Stands for a value that is missing or not four bytes long.
    DWORD v = 0xFFFFFFFF;
    if (d.size() == 4) std::memcpy(&v, d.data(), 4);
    return v;
  }
  std::string RegistryText(const char* name) {  // a UTF-16 value with its NUL
    auto d = RegistryValue(name);
    std::string s;
    // Both bytes of the last UTF-16 unit must be 0. The loop then keeps each unit's low byte,
    // enough for ASCII text.
    if (d.size() < 2 || d[d.size() - 1] || d[d.size() - 2]) return "<not terminated>";
    for (size_t i = 0; i + 1 < d.size() && (d[i] || d[i + 1]); i += 2) s += static_cast<char>(d[i]);
    return s;
  }
  bool Logged(ULONG id) {
    for (const VpErrorLogEntry& e : VpTestErrorLog())
      if (e.uniqueId == id) return true;
    return false;
  }
};
