// What the panel takes from the platform: the display driver started on the
// miniport, display settings and device caps from its modes, the driver's
// name escape and the version records.
#include <winver.h>
#include "panel_fixture.h"

namespace {
// Asks for the number of modes first, to size the buffer, then for the modes themselves. The
// miniport's order is kept, because a caller compares entry by entry. If the first request fills
// in nothing, the vector is empty, which that caller checks for.
std::vector<VIDEO_MODE_INFORMATION> MiniportModes() {
  VIDEO_NUM_MODES n{};
  ULONG got = 0;
  VpSendRequest(0, IOCTL_VIDEO_QUERY_NUM_AVAIL_MODES, nullptr, 0, &n, sizeof n, &got, VpCallerDisplayDriver, 0);
  std::vector<VIDEO_MODE_INFORMATION> v(n.NumModes);
  VpSendRequest(0, IOCTL_VIDEO_QUERY_AVAIL_MODES, nullptr, 0, v.data(), n.NumModes * sizeof v[0], &got,
                VpCallerDisplayDriver, 0);
  return v;
}

struct Caps {
  int width, height, bits, refresh;
  bool operator==(const Caps&) const = default;
};
// Reads the caps from the screen's device context, so the result follows whatever mode is set at
// the time of the call.
Caps ScreenCaps() {
  HDC dc = GetDC(nullptr);
  Caps c{GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES), GetDeviceCaps(dc, BITSPIXEL),
         GetDeviceCaps(dc, VREFRESH)};
  ReleaseDC(nullptr, dc);
  return c;
}

TEST_F(PanelTest, DisplayStartsInTheRegistrysModeOrTheDefault) {
  Boot();
  EXPECT_EQ(ScreenCaps(), (Caps{1280, 1024, 32, 85}));
  LONG w, h;
  DispGetScreenSize(&w, &h);
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(h, 1024);
  // The display stops before its miniport is unloaded, the same order as in the fixture's
  // TearDown. Both must be gone before Boot installs a machine again.
  DispStop();
  VpUnloadAll();

  // The registry text is hexadecimal: 0x400 by 0x300 is 1024 by 768, 0x0c is 12 bits and 0x3c is
  // 60 Hz.
  Boot("\"DefaultSettings.XResolution\"=dword:00000400\n\"DefaultSettings.YResolution\"=dword:00000300\n"
       "\"DefaultSettings.BitsPerPel\"=dword:0000000c\n\"DefaultSettings.VRefresh\"=dword:0000003c\n");
  EXPECT_EQ(ScreenCaps(), (Caps{1024, 768, 12, 60}));
  VIDEO_MODE_INFORMATION current{};
  ULONG n = 0;
  ASSERT_EQ(VpSendRequest(0, IOCTL_VIDEO_QUERY_CURRENT_MODE, nullptr, 0, &current, sizeof current, &n,
                          VpCallerDisplayDriver, 0),
            NO_ERROR);
  EXPECT_EQ(current.VisScreenWidth, 1024u);
  EXPECT_EQ(current.BitsPerPlane, 12u);
  DispMode m;
  DispCurrentMode(&m);
  // The display driver and the miniport must agree on the bytes per line, not only on the visible
  // size.
  EXPECT_EQ(m.stride, static_cast<LONG>(current.ScreenStride));
  DispStop();
  VpUnloadAll();

  // A mode the miniport does not offer falls back to the default.
  Boot("\"DefaultSettings.XResolution\"=dword:00000123\n\"DefaultSettings.YResolution\"=dword:00000300\n"
       "\"DefaultSettings.BitsPerPel\"=dword:00000020\n\"DefaultSettings.VRefresh\"=dword:0000003c\n");
  // The width 0x123 is 291. The other three values are ordinary ones, so the width alone rules the
  // mode out, and the whole default mode is used rather than a mix.
  EXPECT_EQ(ScreenCaps(), (Caps{1280, 1024, 32, 85}));
}

TEST_F(PanelTest, DisplaySettingsAreTheMiniportsModes) {
  Boot();
  auto modes = MiniportModes();
  ASSERT_FALSE(modes.empty());
  DEVMODEA dm{};
  DWORD n = 0;
  // `n` is both the index and the final count. The bound check stops the test before it reads past
  // `modes`, and the comparison after the loop catches a list that ends early.
  for (; EnumDisplaySettingsA(nullptr, n, &dm); ++n) {
    ASSERT_LT(n, modes.size());
    EXPECT_EQ(dm.dmPelsWidth, modes[n].VisScreenWidth);
    EXPECT_EQ(dm.dmPelsHeight, modes[n].VisScreenHeight);
    EXPECT_EQ(dm.dmBitsPerPel, modes[n].BitsPerPlane);
    EXPECT_EQ(dm.dmDisplayFrequency, modes[n].Frequency);
  }
  EXPECT_EQ(n, modes.size());

  DEVMODEA want{};
  want.dmPelsWidth = 1024, want.dmPelsHeight = 768, want.dmBitsPerPel = 32, want.dmDisplayFrequency = 60;
  EXPECT_EQ(ChangeDisplaySettingsA(&want, CDS_TEST), DISP_CHANGE_SUCCESSFUL);
  EXPECT_EQ(ScreenCaps(), (Caps{1280, 1024, 32, 85})) << "a test changes nothing";
  DEVMODEA bad = want;
  // Only the refresh rate differs from the mode just accepted, so the refusal shows that the rate
  // is matched exactly, both in a test and in a real change.
  bad.dmDisplayFrequency = 61;
  EXPECT_EQ(ChangeDisplaySettingsA(&bad, CDS_TEST), DISP_CHANGE_BADMODE);
  EXPECT_EQ(ChangeDisplaySettingsA(&bad, CDS_UPDATEREGISTRY), DISP_CHANGE_BADMODE);
  // This one call switches the screen and stores the four DefaultSettings values, the same ones
  // the display reads when it starts.
  EXPECT_EQ(ChangeDisplaySettingsA(&want, CDS_UPDATEREGISTRY), DISP_CHANGE_SUCCESSFUL);
  EXPECT_EQ(ScreenCaps(), (Caps{1024, 768, 32, 60}));
  Values v = Options();
  EXPECT_EQ(Dword(v, "DefaultSettings.XResolution"), 1024u);
  EXPECT_EQ(Dword(v, "DefaultSettings.YResolution"), 768u);
  EXPECT_EQ(Dword(v, "DefaultSettings.BitsPerPel"), 32u);
  EXPECT_EQ(Dword(v, "DefaultSettings.VRefresh"), 60u);
  EXPECT_TRUE(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &dm));
  EXPECT_EQ(dm.dmPelsWidth, 1024u);
}

TEST_F(PanelTest, DriverNameEscape) {
  Boot();
  HDC dc = GetDC(nullptr);
  DWORD zero = 0;
  uint8_t reply[532];
  // The fill makes the zero expected in the last byte prove that the reply was written through to
  // its end.
  std::memset(reply, 0xAA, sizeof reply);
  EXPECT_GT(ExtEscape(dc, 4353, 4, reinterpret_cast<LPCSTR>(&zero), sizeof reply, reinterpret_cast<LPSTR>(reply)), 0);
  // The reply holds the name as 16-bit characters from byte 8. `sizeof name` counts the
  // terminator, so 12 bytes are compared.
  const char16_t name[] = u"q7150";
  EXPECT_EQ(std::memcmp(reply + 8, name, sizeof name), 0);
  EXPECT_EQ(reply[531], 0);
  EXPECT_EQ(ExtEscape(dc, 4353, 4, reinterpret_cast<LPCSTR>(&zero), 531, reinterpret_cast<LPSTR>(reply)), 0)
      << "a short reply buffer is refused";
  ReleaseDC(nullptr, dc);
}

TEST(VersionRecords, DriverModulesHaveProductVersions) {
  char folder[MAX_PATH];
  ASSERT_GT(GetSystemDirectoryA(folder, sizeof folder), 0u);
  std::string path = std::string(folder) + "\\Q7150Ogl.dll";
  // `handle` starts at 1 so that the 0 expected next must have been written by the call.
  DWORD handle = 1, size = GetFileVersionInfoSizeA(path.c_str(), &handle);
  EXPECT_EQ(handle, 0u);
  ASSERT_GT(size, 0u);
  std::vector<char> block(size);
  ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, block.data()));
  void* text = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904B0\\ProductVersion", &text, &length));
  EXPECT_STREQ(static_cast<const char*>(text), "4,00,1381,1100,036");
  // The text has 18 characters, and the length includes the terminator.
  EXPECT_EQ(length, 19u);
  EXPECT_FALSE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904B0\\FileVersion", &text, &length));
  EXPECT_EQ(GetFileVersionInfoSizeA("C:\\WINNT\\system32\\other.dll", &handle), 0u);
  EXPECT_FALSE(GetFileVersionInfoA(path.c_str(), 0, 4, block.data())) << "a block too small";
}

// The settings sheet's monitor page against the miniport's modes: a line
// sets the first display mode of its size and refresh, whatever its depth.
TEST_F(PanelTest, MonitorModeIsTheFirstOfItsSizeAndRefresh) {
  // `monitor` is the entry picked in list 1092, `line` the text looked for in list 1093, and `set`
  // the mode expected after OK. In the second case the line says True Color, yet 12 bits are set,
  // since only size and refresh choose the mode.
  const struct { const char* options; int monitor; const char* line; Caps set; } cases[] = {
      // 1280 x 1024 at 60 Hz is offered at 32 and then at 12 bits per pixel.
      {"\"EnableDDC\"=dword:00000001\n\"MonitorIndex\"=dword:00000006\n", 6, "1280 by 1024, 4096 Color, 60 Hertz",
       {1280, 1024, 32, 60}},
      // The stereo table has 1024 x 768 at 75 Hz only at 12 bits per pixel.
      {"\"StereoOpenGL\"=dword:00000001\n\"UserConfigurationMask\"=dword:00000000\n", 0,
       "1024 by 768, True Color, 75 Hertz", {1024, 768, 12, 75}},
  };
  for (const auto& k : cases) {
    // OEMId 1 gives the sheet its monitor page, on which both cases depend.
    Boot(std::string("\"OEMId\"=dword:00000001\n") + k.options);
    Settings([&](ShSheetUser& u) {
      HWND page = u.Select(kMonitorPage);
      // The monitor is chosen before the list is read, because the choice decides which lines list
      // 1093 holds. The line is then found by its text, not by a fixed position.
      EXPECT_TRUE(ShUserSelect(page, 1092, k.monitor));
      int line = -1;
      for (const ShControlView& c : ShTestControls(page))
        if (c.id == 1093)
          for (size_t i = 0; i < c.items.size(); ++i)
            if (c.items[i] == k.line) line = static_cast<int>(i);
      // Inside a lambda a failed ASSERT leaves only the lambda, so OK is not pressed and the
      // checks after Settings still run.
      ASSERT_GE(line, 0) << k.line;
      EXPECT_TRUE(ShUserSelect(page, 1093, line));
      u.Ok();
    });
    EXPECT_EQ(ScreenCaps(), k.set) << k.line;
    EXPECT_TRUE(ShTestMessageBoxes().empty()) << k.line;
    DispStop();
    VpUnloadAll();
  }
}

TEST_F(PanelTest, DdcEntryHoldsAtMostThirtyModes) {
  Boot("\"OEMId\"=dword:00000001\n\"EnableDDC\"=dword:00000001\n\"MonitorIndex\"=dword:00000006\n",
       PanelBoard{true, false, 3});
  // Counts just the 12-bit and 32-bit modes. The total must exceed 30, or a list of 30 lines would
  // not prove that there is a limit.
  size_t offered = 0;
  DEVMODEA dm{};
  for (DWORD n = 0; EnumDisplaySettingsA(nullptr, n, &dm); ++n)
    offered += dm.dmBitsPerPel == 12 || dm.dmBitsPerPel == 32;
  size_t lines = 0;
  Settings([&](ShSheetUser& u) {
    for (const ShControlView& c : ShTestControls(u.Select(kMonitorPage)))
      if (c.id == 1093) lines = c.items.size();
    // Cancel is enough, as only the number of lines matters and no mode should be set.
    u.Cancel();
  });
  EXPECT_GT(offered, 30u);
  EXPECT_EQ(lines, 30u);
}
}  // namespace
