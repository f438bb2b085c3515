// Scripted users of the display panel, end to end: the video port runs the
// miniport on the simulated board, the shell's control panel loads the panel,
// and the panel's requests reach the miniport and its registry.
#include <algorithm>
#include "panel_fixture.h"

namespace {
using Names = std::vector<std::string>;

// One control's line of a dialog's dump.
std::string Line(HWND dialog, int id) {
  std::string dump = ShTestDump(dialog), head = std::to_string(id) + " ";
  for (size_t at = 0; at < dump.size();) {
    size_t end = dump.find('\n', at);
    std::string line = dump.substr(at, end - at);
    if (line.compare(0, head.size(), head) == 0) return line;
    at = end + 1;
  }
  return "";
}

bool Has(const std::string& line, const char* word) { return line.find(word) != std::string::npos; }

// On a fresh key the first opening writes only the monitor index, Cancel
// nothing more. The first OK writes every value the panel shows (the miniport
// runs other defaults for absent ones) and asks for a restart; an OK after
// that writes nothing.
TEST_F(PanelTest, OpeningAndClosingWritesNothing) {
  Boot();
  for (const char* close : {"Cancel", "first OK", "second OK"}) {
    SCOPED_TRACE(close);
    const bool first = close[0] == 'f';
    Values before = Options();
    Run run = Settings([&](ShSheetUser& u) {
      u.Select(kSystemPage);
      u.Select(kApplicationsPage);
      close[0] == 'C' ? u.Cancel() : u.Ok();
    });
    EXPECT_EQ(run.settings.titles, (Names{"System Settings", "Applications"}));
    EXPECT_EQ(run.settings.caption, "Pelquin");
    EXPECT_EQ(run.settings.changed, 0);
    EXPECT_EQ(run.properties.cancelToClose, first);
    EXPECT_EQ(run.properties.restartWindows, first);
    Values after = Options();
    if (!first) {
      EXPECT_EQ(Changed(before, after), close[0] == 'C' ? Names{"MonitorIndex"} : Names{});
      continue;
    }
    for (auto [name, value] : {std::pair<const char*, ULONG>{"SwapSync", 0}, {"FastStrBlt", 1}, {"ForceHwCursor", 1},
                               {"AlphaPlanes", 0}, {"StencilPlanes", 1}, {"UserConfigurationMask", 0x89}})
      EXPECT_EQ(Dword(after, name), value) << name;
  }
}

TEST_F(PanelTest, OneChangedBoxWritesItsValuesAndAsksForARestart) {
  BootSaved();
  Values before = Options();
  Run run = Settings([](ShSheetUser& u) {
    HWND page = u.Select(kSystemPage);
    EXPECT_TRUE(ShUserClick(page, 1037));  // hardware cursor off
    u.Ok();
  });
  EXPECT_EQ(run.settings.changed, 1);
  EXPECT_TRUE(run.properties.cancelToClose);
  EXPECT_TRUE(run.properties.restartWindows);
  EXPECT_EQ(run.properties.result, ID_PSRESTARTWINDOWS);
  Values after = Options();
  EXPECT_EQ(Changed(before, after), Names{"ForceHwCursor"});
  EXPECT_EQ(Dword(after, "ForceHwCursor"), 0u);
}

TEST_F(PanelTest, SyncChoiceWarnsAndWritesFastStrBlt) {
  Boot();
  Settings([](ShSheetUser& u) {
    ShUserClick(u.Select(kSystemPage), 1053);
    u.Ok();
  });
  EXPECT_EQ(Dword(Options(), "SwapSync"), 1u);
  EXPECT_EQ(Dword(Options(), "FastStrBlt"), 0u);
  EXPECT_TRUE(ShTestMessageBoxes().empty());
  Settings([](ShSheetUser& u) {
    HWND page = u.Select(kSystemPage);
    EXPECT_TRUE(ShUserClick(page, 1052));
    u.Ok();
  });
  auto boxes = ShTestMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "High Frame Rate Warning");
  EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_OK | MB_ICONINFORMATION));
  Values v = Options();
  EXPECT_EQ(Dword(v, "SwapSync"), 0u);
  EXPECT_EQ(Dword(v, "FastStrBlt"), 1u);

  // With WFlag 1 FastStrBlt is 0 whatever the sync choice.
  SetOption("WFlag", 1);
  Settings([](ShSheetUser& u) {
    ShUserClick(u.Select(kSystemPage), 1053);
    u.Ok();
  });
  EXPECT_EQ(Dword(Options(), "SwapSync"), 1u);
  EXPECT_EQ(Dword(Options(), "FastStrBlt"), 0u);
}

TEST_F(PanelTest, MonitorChoiceAloneWritesOnlyMonitorIndex) {
  BootSaved("\"OEMId\"=dword:00000001\n");
  Values before = Options();
  Run run = Settings([](ShSheetUser& u) {
    HWND page = u.Select(kMonitorPage);
    // Ostrel R5430K lists the mode in use (1280 x 1024 at 85 Hz), which stays selected.
    EXPECT_TRUE(ShUserSelect(page, 1092, 4));
    EXPECT_TRUE(Has(Line(page, 1093), "selection=9")) << Line(page, 1093);
    u.Ok();
  });
  EXPECT_EQ(run.settings.titles.size(), 3u);
  EXPECT_FALSE(run.properties.restartWindows);
  Values after = Options();
  EXPECT_EQ(Changed(before, after), Names{"MonitorIndex"});
  EXPECT_EQ(Dword(after, "MonitorIndex"), 4u);
}

TEST_F(PanelTest, FactorySettings) {
  Boot("\"UserConfigurationMask\"=dword:0000009f\n\"StencilPlanes\"=dword:00000000\n\"StereoOpenGL\"=dword:00000001\n");
  Values before = Options();
  ShTestPushAnswer(IDNO);
  ShSheetRecord no = Properties([](ShSheetUser& u, HWND info) {
    ShUserClick(info, kFactory);
    u.Ok();
  });
  EXPECT_EQ(Changed(before, Options()), Names{});
  EXPECT_FALSE(no.cancelToClose || no.restartWindows);
  ShTestPushAnswer(IDYES);
  ShSheetRecord yes = Properties([](ShSheetUser& u, HWND info) {
    ShUserClick(info, kFactory);
    u.Ok();
  });
  auto boxes = ShTestMessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, "Are you sure you want to restore factory settings?");
  EXPECT_EQ(boxes[1].caption, "Pelquin");
  EXPECT_EQ(boxes[1].type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
  EXPECT_TRUE(yes.cancelToClose && yes.restartWindows);
  Values after = Options();
  // Base, stencil and depth 3: no alpha planes.
  EXPECT_EQ(Dword(after, "UserConfigurationMask"), 0x89u);
  EXPECT_EQ(Dword(after, "StencilPlanes"), 1u);
  EXPECT_EQ(Dword(after, "StereoOpenGL"), 0u);
  // The options a fresh key gives the panel (an absent value is at its default).
  EXPECT_EQ(Dword(after, "ForceHwCursor", 1), 1u);
  EXPECT_EQ(Dword(after, "SwapSync", 0), 0u);
  EXPECT_EQ(Dword(after, "AlphaPlanes", 0), 0u);
}

// A key without the panel's values shows the panel's defaults: sync only on
// OEM boards, hardware cursor, stencil and stereo on, alpha off.
TEST_F(PanelTest, FreshKeyShowsThePanelsDefaults) {
  const int kBoxes[] = {1052, 1053, 1037, 1016, 1018, 1039};
  const struct { const char* options; bool checked[6]; } cases[] = {
      {"", {true, false, true, false, true, true}},
      {"\"OEMId\"=dword:00000001\n", {false, true, true, false, true, true}},
  };
  for (const auto& k : cases) {
    Boot(k.options);
    Settings([&](ShSheetUser& u) {
      HWND page = u.Select(kSystemPage);
      for (int i = 0; i < 6; ++i) {
        std::string line = Line(page, kBoxes[i]);
        EXPECT_EQ(Has(line, " checked"), k.checked[i]) << k.options << line;
      }
      u.Cancel();
    });
    DispStop();
    VpUnloadAll();
  }
}

// A fresh key, and a key right after the factory settings, are the
// no-application profile's default state.
TEST_F(PanelTest, FreshAndFactorySystemsAreTheDefaultState) {
  const char* kDefault = "1088 Button \"&No Application Selected (Default State)\" checked";
  for (const char* oem : {"", "\"OEMId\"=dword:00000001\n"}) {
    Boot(std::string(oem) + "\"ForceHwCursor\"=dword:00000000\n\"AlphaPlanes\"=dword:00000001\n");
    auto applications = [&] {
      std::string line;
      Settings([&](ShSheetUser& u) {
        line = Line(u.Select(kApplicationsPage), 1088);
        u.Cancel();
      });
      return line;
    };
    EXPECT_NE(applications(), kDefault) << oem;
    ShTestPushAnswer(IDYES);
    Properties([](ShSheetUser& u, HWND info) {
      ShUserClick(info, kFactory);
      u.Ok();
    });
    EXPECT_EQ(applications(), kDefault) << oem;
    DispStop();
    VpUnloadAll();
    Boot(oem);
    EXPECT_EQ(applications(), kDefault) << oem;
    DispStop();
    VpUnloadAll();
  }
}

struct ProfileCase {
  int radio;
  DWORD values[12];
};
// Sync, pixel perfect, stencil, 4-bit overlay, gamma, hardware cursor, SoftImage, Unigraphics, 32-bit texels,
// alpha, 8-bit overlay, 3D Studio MAX.
const char* const kProfileValues[12] = {"SwapSync",      "PixelPerfect",       "StencilPlanes",   "OverlayPlanes",
                                        "DoGammaCorrection", "ForceHwCursor",  "SoftImageSupport", "UnigraphicsSupport",
                                        "Default32BitTexels", "AlphaPlanes",   "Overlay8Planes",  "3DStudioMaxSupport"};
const ProfileCase kProfiles[] = {
    {1088, {0, 0, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0}}, {1057, {0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 0}},
    {1058, {0, 0, 1, 0, 1, 1, 0, 0, 1, 0, 0, 0}}, {1059, {0, 0, 1, 0, 1, 1, 0, 0, 1, 0, 0, 0}},
    {1071, {0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1}}, {1072, {0, 0, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0}},
    {1073, {0, 0, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0}}, {1074, {0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 0, 0}},
    {1075, {0, 0, 1, 0, 1, 1, 0, 0, 1, 0, 0, 0}}, {1076, {0, 0, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0}},
    {1081, {0, 0, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0}}, {1091, {0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0, 0}},
    {1090, {0, 0, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0}},
};

TEST_F(PanelTest, EveryProfileCopiesItsFields) {
  Boot();
  for (const ProfileCase& p : kProfiles) {
    std::string selected;
    Settings([&](ShSheetUser& u) {
      HWND page = u.Select(kApplicationsPage);
      EXPECT_TRUE(ShUserClick(page, p.radio));
      u.Ok();
    });
    // The next visit shows the profile chosen.
    Settings([&](ShSheetUser& u) {
      selected = Line(u.Select(kApplicationsPage), p.radio);
      u.Cancel();
    });
    EXPECT_TRUE(Has(selected, " checked")) << selected;
    Values v = Options();
    EXPECT_EQ(Dword(v, "ChosenOpenGLApplication", 1088), static_cast<DWORD>(p.radio));
    for (int i = 0; i < 12; ++i) {
      // A value still at its default may be absent.
      DWORD want = p.values[i];
      DWORD got = Dword(v, kProfileValues[i], want);
      EXPECT_EQ(got, want) << p.radio << " " << kProfileValues[i];
    }
    std::string env;
    EXPECT_EQ(Environment(&env), p.radio == 1057) << p.radio;
    if (p.radio == 1057) {
      EXPECT_EQ(env, std::string("USE_ONE_BIT", 12));
    }
  }
  // The hidden profile cannot be clicked.
  Settings([](ShSheetUser& u) {
    EXPECT_FALSE(ShUserClick(u.Select(kApplicationsPage), 1060));
    u.Cancel();
  });
}

TEST_F(PanelTest, AutoCadThenStencilOffIsUserDefined) {
  Boot();
  std::string first, later;
  Settings([&](ShSheetUser& u) {
    HWND apps = u.Select(kApplicationsPage);
    ShUserClick(apps, 1072);
    ShUserClick(u.Select(kSystemPage), 1018);
    u.Select(kApplicationsPage);
    first = Line(apps, 1088);
    later = Line(apps, 1072);
    u.Cancel();
  });
  EXPECT_EQ(first, "1088 Button \"&No Application Selected (User Defined State)\" checked");
  EXPECT_TRUE(Has(later, "unchecked"));
}

// The mask is rebuilt from the fields, never from the stored mask's bits.
TEST_F(PanelTest, MaskRebuiltFromTheFields) {
  struct Case {
    const char* options;
    DWORD mask;
  } cases[] = {
      // A colour depth outside 1 to 3 is the default one.
      {"\"ColorDepth\"=dword:00000005\n\"AlphaPlanes\"=dword:00000001\n", 0x8D},
      {"\"ColorDepth\"=dword:00000000\n\"AlphaPlanes\"=dword:00000001\n", 0x8D},
      // Absent plane fields are the panel's defaults (stencil only), whatever the mask holds.
      {"\"UserConfigurationMask\"=dword:0000000d\n", 0x89},
      // 8-bit overlay sets the double-buffer bit.
      {"\"ColorDepth\"=dword:00000001\n\"Overlay8Planes\"=dword:00000001\n\"DoGammaCorrection\"=dword:00000000\n"
       "\"AlphaPlanes\"=dword:00000000\n",
       0x2B},
      // Depth 2 and the 4-bit overlay stay.
      {"\"UserConfigurationMask\"=dword:00000051\n\"ColorDepth\"=dword:00000002\n\"OverlayPlanes\"=dword:00000001\n"
       "\"StencilPlanes\"=dword:00000000\n\"DoGammaCorrection\"=dword:00000000\n",
       0x51},
      // The same with gamma on: the exclusions save the overlay off.
      {"\"UserConfigurationMask\"=dword:00000051\n\"ColorDepth\"=dword:00000002\n\"OverlayPlanes\"=dword:00000001\n"
       "\"StencilPlanes\"=dword:00000000\n",
       0x41},
  };
  for (const Case& c : cases) {
    Boot(c.options);
    Settings([](ShSheetUser& u) {
      HWND page = u.Select(kSystemPage);
      ShUserClick(page, 1037);
      u.Ok();
    });
    EXPECT_EQ(Dword(Options(), "UserConfigurationMask"), c.mask) << c.options;
    DispStop();
    VpUnloadAll();
  }
}

// The five frame-buffer boxes: a ticked box disables the boxes its rule names.
TEST_F(PanelTest, ExclusionsOverEveryCombination) {
  Boot();
  struct Box {
    int id;
    const char* value;
    int disables;  // bits of this table
  };
  const Box boxes[5] = {
      {1017, "OverlayPlanes", 1 << 4 | 1 << 2 | 1 << 3},  // 4-bit overlay: stencil, gamma, 8-bit overlay
      {1016, "AlphaPlanes", 1 << 3},                     // alpha: 8-bit overlay
      {1013, "DoGammaCorrection", 1 << 0 | 1 << 3},      // gamma: both overlays
      {1043, "Overlay8Planes", 1 << 0 | 1 << 2 | 1 << 1},  // 8-bit overlay: 4-bit overlay, gamma, alpha
      {1018, "StencilPlanes", 1 << 0},                   // stencil: 4-bit overlay
  };
  for (int ticks = 0; ticks < 32; ++ticks) {
    int disabled = 0;
    for (int b = 0; b < 5; ++b) {
      SetOption(boxes[b].value, (ticks >> b) & 1);
      if ((ticks >> b) & 1) disabled |= boxes[b].disables;
    }
    Settings([&](ShSheetUser& u) {
      HWND page = u.Select(kSystemPage);
      for (int b = 0; b < 5; ++b) {
        std::string line = Line(page, boxes[b].id);
        EXPECT_EQ(Has(line, " checked"), ((ticks >> b) & 1) != 0) << ticks << ": " << line;
        EXPECT_EQ(Has(line, "disabled"), ((disabled >> b) & 1) != 0) << ticks << ": " << line;
      }
      u.Ok();
    });
    // A box disabled by an exclusion is saved as off.
    Values v = Options();
    for (int b = 0; b < 5; ++b)
      EXPECT_EQ(Dword(v, boxes[b].value), ((ticks >> b) & 1) && !((disabled >> b) & 1) ? 1u : 0u)
          << ticks << " " << boxes[b].value;
  }
}

TEST_F(PanelTest, TickingOverlayGreysWithoutUnchecking) {
  Boot("\"StencilPlanes\"=dword:00000000\n\"DoGammaCorrection\"=dword:00000000\n\"AlphaPlanes\"=dword:00000001\n");
  Settings([](ShSheetUser& u) {
    HWND page = u.Select(kSystemPage);
    ShUserClick(page, 1017);
    EXPECT_EQ(Line(page, 1018), "1018 Button \"&Stencil Planes\" unchecked disabled");
    EXPECT_EQ(Line(page, 1013), "1013 Button \"&Gamma Corrected Visuals\" unchecked disabled");
    EXPECT_EQ(Line(page, 1016), "1016 Button \"&Alpha Planes\" checked");
    EXPECT_EQ(Line(page, 1043), "1043 Button \"8-bit Overlay &Planes\" unchecked disabled");
    EXPECT_FALSE(ShUserClick(page, 1018)) << "a greyed box cannot be clicked";
    u.Cancel();
  });
}

TEST_F(PanelTest, StereoNeedsASecondRamdac) {
  Boot("\"StereoOpenGL\"=dword:00000001\n", PanelBoard{false, true});
  Settings([](ShSheetUser& u) {
    EXPECT_EQ(Line(u.Select(kSystemPage), 1039), "1039 Button \"&Enable Stereo\" unchecked disabled");
    u.Ok();
  });
  EXPECT_EQ(Dword(Options(), "StereoOpenGL"), 0u);
  VpUnloadAll();
  DispStop();
  Boot("\"StereoOpenGL\"=dword:00000001\n");
  Settings([](ShSheetUser& u) {
    EXPECT_EQ(Line(u.Select(kSystemPage), 1039), "1039 Button \"&Enable Stereo\" checked");
    u.Cancel();
  });
}

TEST_F(PanelTest, OemBoardWithDetectionOff) {
  BootSaved("\"OEMId\"=dword:00000001\n");
  Values before = Options();
  Run run = Settings([](ShSheetUser& u) {
    EXPECT_EQ(Line(u.Select(kSystemPage), 1038), "1038 Button \"&Enable Auto Monitor Detection\" unchecked disabled");
    HWND page = u.Select(kMonitorPage);
    EXPECT_TRUE(ShUserSelect(page, 1092, 6));
    EXPECT_EQ(Line(page, 1093), "1093 ListBox \"\" items=[\"Apply and Restart\"] selection=-1");
    EXPECT_EQ(Line(page, 1095), "1095 Static \"\"");
    u.Ok();
  });
  EXPECT_EQ(run.settings.titles, (Names{"System Settings", "Applications", "Monitor Settings"}));
  EXPECT_TRUE(run.properties.restartWindows);
  Values after = Options();
  EXPECT_EQ(Changed(before, after), Names{"EnableDDC"});
  EXPECT_EQ(Dword(after, "EnableDDC"), 1u);
}

TEST_F(PanelTest, OemBoardWithDetectionOnChangesTheMode) {
  Boot("\"OEMId\"=dword:00000001\n\"EnableDDC\"=dword:00000001\n");
  Settings([](ShSheetUser& u) {
    HWND page = u.Select(kMonitorPage);
    EXPECT_TRUE(ShUserSelect(page, 1092, 6));
    EXPECT_EQ(Line(page, 1095),
              "1095 Static \"\\t Manufacturer Name ID:\\t PQN \\n \\t Product Code ID:\\t 23 \\n \\t Week of "
              "Manufacture:\\t 12 \\n \\t Year of Manufacture:\\t 1998 \\n\"");
    std::string list = Line(page, 1093);
    EXPECT_TRUE(Has(list, "\"1024 by 768, True Color, 75 Hertz\", ")) << list;
    EXPECT_TRUE(Has(list, "\"1280 by 1024, 4096 Color, 60 Hertz\", ")) << list;
    EXPECT_TRUE(ShUserSelect(page, 1093, 3));  // 1024 by 768, True Color, 75 Hertz
    u.Ok();
  });
  DispMode m;
  DispCurrentMode(&m);
  EXPECT_EQ(m.width, 1024);
  EXPECT_EQ(m.height, 768);
  EXPECT_EQ(m.bitsPerPixel, 32);
  EXPECT_EQ(m.refresh, 75);
  // The miniport set it.
  VIDEO_MODE_INFORMATION current{};
  ULONG n = 0;
  EXPECT_EQ(VpSendRequest(0, IOCTL_VIDEO_QUERY_CURRENT_MODE, nullptr, 0, &current, sizeof current, &n,
                          VpCallerDisplayDriver, 0),
            NO_ERROR);
  EXPECT_EQ(current.VisScreenWidth, 1024u);
  EXPECT_EQ(current.Frequency, 75u);
  Values v = Options();
  EXPECT_EQ(Dword(v, "DefaultSettings.XResolution"), 1024u);
  EXPECT_EQ(Dword(v, "MonitorIndex"), 6u);
  EXPECT_TRUE(ShTestMessageBoxes().empty());
}

TEST_F(PanelTest, DetectionOnWithoutMonitorSummarisesZeros) {
  Boot("\"OEMId\"=dword:00000001\n\"EnableDDC\"=dword:00000001\n\"MonitorIndex\"=dword:00000006\n",
       PanelBoard{true, false});
  Settings([](ShSheetUser& u) {
    EXPECT_EQ(Line(u.Select(kMonitorPage), 1095),
              "1095 Static \"\\t Manufacturer Name ID:\\t @@@ \\n \\t Product Code ID:\\t 00 \\n \\t Week of "
              "Manufacture:\\t 0 \\n \\t Year of Manufacture:\\t 1990 \\n\"");
    u.Cancel();
  });
}

TEST_F(PanelTest, OrdinaryUserIsRefused) {
  Boot();
  NtTestSetCaller(NtCallerUser, 0);
  Values before = Options();
  Run run = Settings([](ShSheetUser& u) {
    ShUserClick(u.Select(kSystemPage), 1037);
    u.Ok();
  });
  auto boxes = ShTestMessageBoxes();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes[0].caption, "Pelquin");
  EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_OK | MB_ICONERROR));
  EXPECT_TRUE(Has(boxes[0].text, "could not be saved")) << boxes[0].text;
  EXPECT_EQ(Changed(before, Options()), Names{});
  EXPECT_FALSE(run.properties.restartWindows);
}

TEST_F(PanelTest, SoftImageEnvironmentValue) {
  Boot();
  auto choose = [&](int radio) {
    Settings([&](ShSheetUser& u) {
      ShUserClick(u.Select(kApplicationsPage), radio);
      u.Ok();
    });
  };
  choose(1072);
  EXPECT_FALSE(Environment());
  choose(1057);
  EXPECT_TRUE(Environment());
  choose(1072);
  EXPECT_FALSE(Environment());
}

// Another adapter's display device, loaded after the board's so that it is
// the higher-numbered "\\.\DisplayN" the panel opens first: it answers the
// board-information request with another chip and no second RAMDAC, and the
// EDID request with another monitor ("ZZZ", week 1 of 2000).
namespace other {
VP_STATUS find(PVOID, PVOID, PWSTR, PVIDEO_PORT_CONFIG_INFO, PUCHAR again) {
  *again = 0;
  return NO_ERROR;
}
BOOLEAN startIo(PVOID, PVIDEO_REQUEST_PACKET p) {
  p->StatusBlock->Status = NO_ERROR;
  p->StatusBlock->Information = 0;
  if (p->IoControlCode == IOCTL_MP_GET_BOARD_INFO && p->OutputBufferLength >= sizeof(MpBoardInfo)) {
    MpBoardInfo info{};
    info.DeviceId = 0x1234;
    std::memcpy(p->OutputBuffer, &info, sizeof info);
    p->StatusBlock->Information = sizeof info;
  } else if (p->IoControlCode == IOCTL_MP_GET_EDID && p->OutputBufferLength >= 128) {
    uint8_t edid[128] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    edid[8] = 0x6B, edid[9] = 0x5A, edid[16] = 1, edid[17] = 10;
    std::memcpy(p->OutputBuffer, edid, sizeof edid);
    p->StatusBlock->Information = sizeof edid;
  } else {
    p->StatusBlock->Status = ERROR_INVALID_FUNCTION;
  }
  return TRUE;
}
ULONG entry(PVOID driverObject, PVOID registryPath) {
  VIDEO_HW_INITIALIZATION_DATA init{};
  init.HwInitDataSize = sizeof init;
  init.AdapterInterfaceType = PCIBus;
  init.HwFindAdapter = find;
  init.HwStartIO = startIo;
  init.HwDeviceExtensionSize = 4;
  return VideoPortInitialize(driverObject, registryPath, &init, nullptr);
}
}  // namespace other

// With another adapter's device opening first, the stereo capability and the
// monitor summary still come from the board's device, as the registry writes do.
TEST_F(PanelTest, RequestsGoToTheBoardsDeviceWhenAnotherOpensFirst) {
  Boot("\"StereoOpenGL\"=dword:00000001\n\"OEMId\"=dword:00000001\n\"EnableDDC\"=dword:00000001\n");
  ASSERT_EQ(VpLoadMiniport(other::entry, "Other"), NO_ERROR);
  ASSERT_EQ(VpDeviceCount(), 2);
  Settings([](ShSheetUser& u) {
    EXPECT_EQ(Line(u.Select(kSystemPage), 1039), "1039 Button \"&Enable Stereo\" checked");
    HWND page = u.Select(kMonitorPage);
    EXPECT_TRUE(ShUserSelect(page, 1092, 6));
    EXPECT_EQ(Line(page, 1095),
              "1095 Static \"\\t Manufacturer Name ID:\\t PQN \\n \\t Product Code ID:\\t 23 \\n \\t Week of "
              "Manufacture:\\t 12 \\n \\t Year of Manufacture:\\t 1998 \\n\"");
    u.Cancel();
  });
}

// ---- The information page ---------------------------------------------------------------
TEST_F(PanelTest, InformationText) {
  Boot();
  NtTestSetFileVersion("Q7150Ogl.dll", "4,00,1381,1100,036");
  std::string text;
  Properties([&](ShSheetUser& u, HWND info) {
    text = Line(info, 1046);
    u.Cancel();
  });
  EXPECT_EQ(text,
            "1046 Static \"q7150.Sys  1.1 (Build 036)\\nQ7150Ogl.dll  1.1 (Build 036)\\n1280 x 1024\\n32\\n85\\n\\n20 "
            "MB Video / 32 MB Texture\\n1.1\\nZEZIdazer 2100\\nTI 3030/3026 (KRVA2000)\"");

  // A shorter version text, and no options key.
  NtTestSetFileVersion("Q7150Ogl.dll", "4,00,1381,2");
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, MP_DEVICE_KEY);
  Properties([&](ShSheetUser& u, HWND info) {
    text = Line(info, 1046);
    u.Cancel();
  });
  EXPECT_EQ(text, "1046 Static \"q7150.Sys  2. (Build )\\nQ7150Ogl.dll  2. (Build )\\n\"");

  // Without a version block both lines are "not available".
  NtTestSetFileVersion("Q7150Ogl.dll", nullptr);
  Properties([&](ShSheetUser& u, HWND info) {
    text = Line(info, 1046);
    u.Cancel();
  });
  NtTestSetFileVersion("Q7150Ogl.dll", "4,00,1381,1100,036");
  EXPECT_EQ(text, "1046 Static \"not available\\nnot available\\n\"");
}

// Texts longer than the page's limits show their first 50 characters.
TEST_F(PanelTest, LongAdapterTextsAreCut) {
  const std::string description(55, 'd'), chip(60, 'c'), dac(51, 'a');
  Boot("\"Device Description\"=\"" + description + "\"\n");
  HKEY k;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, MP_DEVICE_KEY, 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
  for (auto [name, text] : {std::pair{"HardwareInformation.ChipType", &chip}, {"HardwareInformation.DacType", &dac}}) {
    std::vector<BYTE> wide;
    for (char ch : *text + '\0') wide.insert(wide.end(), {static_cast<BYTE>(ch), 0});
    RegSetValueExA(k, name, 0, REG_BINARY, wide.data(), static_cast<DWORD>(wide.size()));
  }
  RegCloseKey(k);
  std::string text;
  Properties([&](ShSheetUser& u, HWND info) {
    text = Line(info, 1046);
    u.Cancel();
  });
  const std::string tail = "\\n85\\n" + description.substr(0, 50) + "\\n20 MB Video / 32 MB Texture\\n1.1\\n" +
                           chip.substr(0, 50) + "\\n" + dac.substr(0, 50) + "\"";
  EXPECT_EQ(text.substr(text.size() - std::min(text.size(), tail.size())), tail);
}

// A version block of any size is read whole (a real one is larger than a
// page of text); a system folder that does not fit the panel's path, alone or
// with the file's name, gives "not available" and touches nothing beyond it.
TEST_F(PanelTest, TheVersionBlockIsReadWholeAndTheSystemFolderMustFit) {
  Boot();
  auto infoText = [&] {
    std::string text;
    Properties([&](ShSheetUser& u, HWND info) {
      text = Line(info, 1046);
      u.Cancel();
    });
    return text;
  };
  // Characters 10 and 11 and those from 15 on; the page shows 63 characters of it.
  const std::string version = "4,00,1381,1100,036" + std::string(600, '7');
  NtTestSetFileVersion("Q7150Ogl.dll", version.c_str());
  const std::string shown = ("1.1 (Build " + version.substr(15) + ")").substr(0, 63);
  std::string text = infoText();
  const std::string first = "1046 Static \"q7150.Sys  " + shown + "\\n";
  EXPECT_EQ(text.substr(0, first.size()), first);
  EXPECT_TRUE(Has(text, ("Q7150Ogl.dll  " + shown + "\\n").c_str())) << text;
  NtTestSetFileVersion("Q7150Ogl.dll", "4,00,1381,1100,036");
  for (size_t length : {size_t(380), size_t(390), size_t(4000)}) {
    const std::string folder = "C:\\" + std::string(length - 3, 'd');
    NtTestSetSystemDirectory(folder.c_str());
    text = infoText();
    const std::string none = "1046 Static \"not available\\nnot available\\n";
    EXPECT_EQ(text.substr(0, none.size()), none) << length;
  }
  NtTestSetSystemDirectory(nullptr);
  EXPECT_TRUE(Has(infoText(), "q7150.Sys  1.1 (Build 036)"));
}

TEST_F(PanelTest, HelpKeysAndContexts) {
  Boot();
  Settings([](ShSheetUser& u) {
    HWND page = u.Select(kSystemPage);
    u.Help();
    ShUserHelpOn(page, 1018);
    ShUserContextMenuOn(page, 1039);
    u.Cancel();
  });
  auto helps = ShTestHelpCalls();
  ASSERT_EQ(helps.size(), 3u);
  EXPECT_EQ(helps[0].file, "pqipanel.hlp");
  EXPECT_EQ(helps[0].command, static_cast<UINT>(HELP_KEY));
  EXPECT_EQ(helps[0].key, "PelqPanel - System Settings Page");
  EXPECT_EQ(helps[1].command, static_cast<UINT>(HELP_WM_HELP));
  EXPECT_EQ(helps[1].context, 0x67u);
  EXPECT_EQ(helps[2].command, static_cast<UINT>(HELP_CONTEXTMENU));
  EXPECT_EQ(helps[2].context, 0x6Cu);
}

TEST_F(PanelTest, WithoutTheLanguageLibrary) {
  NtTestRefuseModule("PqiELang.dll", TRUE);
  Boot();
  Run run = Settings([](ShSheetUser& u) { u.Cancel(); });
  NtTestRefuseModule("PqiELang.dll", FALSE);
  EXPECT_EQ(run.settings.caption, "Pelquin");
  EXPECT_EQ(run.settings.titles, (Names{"System Settings", "Applications"}));
}

// Another display device (a second video driver) opens first from the top;
// the registry write still goes only to the device that names this board.
namespace other {
std::vector<ULONG> requests;
VP_STATUS FindAdapter(PVOID, PVOID, PWSTR, PVIDEO_PORT_CONFIG_INFO, PUCHAR again) {
  *again = 0;
  return NO_ERROR;
}
BOOLEAN StartIo(PVOID, PVIDEO_REQUEST_PACKET rp) {
  requests.push_back(rp->IoControlCode);
  rp->StatusBlock->Status = ERROR_INVALID_PARAMETER;
  if (rp->IoControlCode == IOCTL_MP_GET_BOARD_INFO && rp->OutputBufferLength >= sizeof(MpBoardInfo)) {
    MpBoardInfo info{};
    info.DeviceId = 0x1234;
    std::memcpy(rp->OutputBuffer, &info, sizeof info);
    rp->StatusBlock->Status = NO_ERROR;
    rp->StatusBlock->Information = sizeof info;
  }
  return TRUE;
}
ULONG Entry(PVOID driverObject, PVOID registryPath) {
  VIDEO_HW_INITIALIZATION_DATA init{};
  init.HwInitDataSize = sizeof init;
  init.AdapterInterfaceType = PCIBus;
  init.HwFindAdapter = FindAdapter;
  init.HwStartIO = StartIo;
  init.HwDeviceExtensionSize = 4;
  return VideoPortInitialize(driverObject, registryPath, &init, nullptr);
}
}  // namespace other

TEST_F(PanelTest, RegistryWritesGoOnlyToTheBoardsDevice) {
  Boot();
  other::requests.clear();
  ASSERT_EQ(VpLoadMiniport(other::Entry, "Q7150"), NO_ERROR);
  ASSERT_EQ(VpDeviceCount(), 2);
  Settings([](ShSheetUser& u) {
    ShUserClick(u.Select(kSystemPage), 1037);  // hardware cursor off
    u.Ok();
  });
  EXPECT_EQ(Dword(Options(), "ForceHwCursor"), 0u);
  EXPECT_TRUE(ShTestMessageBoxes().empty());
  EXPECT_EQ(std::count(other::requests.begin(), other::requests.end(), IOCTL_MP_WRITE_REGISTRY_VALUE), 0);
  EXPECT_GT(std::count(other::requests.begin(), other::requests.end(), IOCTL_MP_GET_BOARD_INFO), 0);
}
}  // namespace
