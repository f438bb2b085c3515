// Display modes: the valid-mode list for a few boards and monitors, and
// every valid mode set on the board with its pixel clock decoded.
#include <cstdio>
#include "board/board.h"
#include "board/board_test.h"
#include "display/display.h"
#include "miniport_fixture.h"

namespace {
// Checks which display modes the miniport offers and what setting them does to the simulated
// board. A mode list is turned into one line of text, so that its order and repeats count when it
// is compared with a golden string. One table of boards checks the lists; a second sets every
// listed mode and compares pixel clock and control bytes. The other tests cover EDID sizes, flags,
// two-chip boards, calibration, failing mode sets, the palette and the display driver. Modes are
// read after Boot, and SetMode takes a record's ModeIndex, not its place in the list.
std::string Describe(const std::vector<VIDEO_MODE_INFORMATION>& modes) {
  std::string s;
  char buf[40];
  for (const auto& m : modes) {
    std::snprintf(buf, sizeof buf, "%s%ux%u@%u/%u", s.empty() ? "" : " ", m.VisScreenWidth, m.VisScreenHeight,
                  m.Frequency, m.BitsPerPlane);
    s += buf;
  }
  return s;
}

HwMonitor Monitor(const HwEdidFields& fields) {
  HwMonitor m;
  m.edid = HwBuildEdid(fields);
  return m;
}

// A monitor that lists 1024x768 at 75, 1280x1024 at 75 (established) and
// 1600x1200 at 65 (standard timing).
HwMonitor MidMonitor() {
  HwEdidFields s;
  // EDID gives the image size in centimetres; the mode records hold millimetres, so 36 by 27 comes
  // back as 360 by 270.
  s.maxHCm = 36;
  s.maxVCm = 27;
  s.established[1] = 0x02 | 0x01;
  // A standard timing stores width / 8 - 31 and, in the second byte, the aspect ratio above the
  // refresh less 60. Here (169 + 31) * 8 = 1600, 0x40 is 4:3 and so 1200 lines, and 5 + 60 = 65
  // Hz.
  s.standard.push_back({169, 0x40 | 5});
  return Monitor(s);
}

// Each entry reads width x height @ refresh / bits. The plane flag test uses this list too, so a
// change to the default modes shows up in both places.
const char kOneChip16[] =
    "640x480@72/32 640x480@85/32 800x600@60/32 800x600@85/32 1024x768@60/32 1024x768@75/32 "
    "1024x768@85/32 1280x1024@60/32 1280x1024@75/32 1280x1024@85/32";

// The golden text is compared as a whole: a mode that moves, vanishes or appears twice fails the
// case.
struct ListCase {
  const char* name;
  std::vector<HwChipConfig> chips;
  const char* options;
  const char* golden;
};

class ModeList : public MiniportTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(ModeList, MatchesGolden) {
  const ListCase& k = GetParam();
  ASSERT_EQ(Boot(Machine(k.chips), k.options), NO_ERROR);
  EXPECT_EQ(Describe(Modes()), k.golden);
}

// Plugs a monitor into head 0 only; the second head keeps what Chip gave it, no monitor. The
// limits take effect only in cases that also set EnableDDC.
HwChipConfig WithMonitor(HwChipConfig c, HwMonitor m0) {
  c.monitor[0] = m0;
  return c;
}

// The lists can be read against each other. Mask 81 gives the ten 32-bit modes of kOneChip16
// followed by thirteen 12-bit ones, and mask 21 gives just those thirteen, with 1280x1024@75/12
// listed twice. The monitor case is the mask 81 list cut to what the monitor allows: 1024x768@85
// goes as its limit is 75, 1600x1200@70 as its limit is 65, and 640x480 as it is not listed. The
// two-chip board has fifteen modes, then the same fifteen at twice the width.
INSTANTIATE_TEST_SUITE_P(
    Boards, ModeList,
    ::testing::Values(
        ListCase{"OneChip16_OneDac", {Chip(2)}, "", kOneChip16},
        // A mask without a colour depth is taken as the default one.
        ListCase{"MaskWithoutDepth1", {Chip(2)}, "\"UserConfigurationMask\"=dword:1\n", kOneChip16},
        ListCase{"MaskWithoutDepth0D", {Chip(2)}, "\"UserConfigurationMask\"=dword:d\n", kOneChip16},
        ListCase{"OneChip16_TwoDacs_Mask81", {Chip(2, kHwBoardKrva2000, 1, kHwDac3030, kHwDac3026)},
                 "\"UserConfigurationMask\"=dword:81\n",
                 "640x480@72/32 640x480@85/32 800x600@60/32 800x600@85/32 1024x768@60/32 1024x768@75/32 "
                 "1024x768@85/32 1280x1024@60/32 1280x1024@75/32 1280x1024@85/32 1024x768@60/12 1024x768@75/12 "
                 "1024x768@85/12 1280x1024@75/12 1280x1024@60/12 1280x1024@72/12 1280x1024@75/12 1600x1200@65/12 "
                 "1600x1200@70/12 1920x1080@72/12 2048x768@60/12 2048x768@75/12 2048x768@85/12"},
        ListCase{"Mask21_TwelveBitOnly", {Chip(2, kHwBoardKrva2000, 1, kHwDac3030, kHwDac3026)},
                 "\"UserConfigurationMask\"=dword:21\n",
                 "1024x768@60/12 1024x768@75/12 1024x768@85/12 1280x1024@75/12 1280x1024@60/12 1280x1024@72/12 "
                 "1280x1024@75/12 1600x1200@65/12 1600x1200@70/12 1920x1080@72/12 2048x768@60/12 2048x768@75/12 "
                 "2048x768@85/12"},
        ListCase{"Monitor_Limits", {WithMonitor(Chip(2, kHwBoardKrva2000, 1, kHwDac3030, kHwDac3026), MidMonitor())},
                 "\"EnableDDC\"=dword:1\n\"UserConfigurationMask\"=dword:81\n",
                 "1024x768@60/32 1024x768@75/32 1280x1024@60/32 1280x1024@75/32 1024x768@60/12 1024x768@75/12 "
                 "1280x1024@75/12 1280x1024@60/12 1280x1024@72/12 1280x1024@75/12 1600x1200@65/12 2048x768@60/12 "
                 "2048x768@75/12"},
        ListCase{"Oem12Chip", {Chip(2, kHwBoardKrva2, 0, kHwDac3026)}, "\"OEMId\"=dword:1\n",
                 "640x480@75/32 640x480@85/32 800x600@60/32 800x600@75/32 800x600@85/32 1024x768@60/32 "
                 "1024x768@75/32 1024x768@85/32 1280x1024@60/32 1280x1024@75/32 1280x1024@85/32"},
        ListCase{"Stereo16", {Chip(2, kHwBoardKrva2000, 1, kHwDac3030, kHwDac3026)},
                 "\"StereoOpenGL\"=dword:1\n\"UserConfigurationMask\"=dword:0\n",
                 "640x480@72/32 640x480@85/32 800x600@60/32 800x600@85/32 1024x768@75/12 1024x768@85/12 "
                 "1280x1024@72/12 1280x1024@75/12"},
        ListCase{"SimOTW24", {Chip(2, kHwBoardKrva2, 3, kHwDac3030)}, "\"SimOTWMode\"=dword:1\n",
                 "1304x1141@60/32 1024x768@60/32"},
        ListCase{"TwoChipBoard", {Chip(4, kHwBoardKrva2, 0, kHwDac3026), Chip(2, kHwBoardKrva2, 0, kHwDac3026)}, "",
                 "1280x1024@60/32 1280x1024@72/32 1280x1024@75/32 1024x768@60/32 1024x768@70/32 1024x768@75/32 "
                 "1024x768@85/32 800x600@60/32 800x600@72/32 800x600@75/32 800x600@85/32 640x480@60/32 640x480@72/32 "
                 "640x480@75/32 640x480@85/32 2560x1024@60/32 2560x1024@72/32 2560x1024@75/32 2048x768@60/32 "
                 "2048x768@70/32 2048x768@75/32 2048x768@85/32 1600x600@60/32 1600x600@72/32 1600x600@75/32 "
                 "1600x600@85/32 1280x480@60/32 1280x480@72/32 1280x480@75/32 1280x480@85/32"}),
    [](const ::testing::TestParamInfo<ListCase>& i) { return std::string(i.param.name); });

TEST_F(MiniportTest, EdidSetsScreenSizeAndAttributeFlags) {
  ASSERT_EQ(Boot(Machine({WithMonitor(Chip(2), MidMonitor())}), "\"EnableDDC\"=dword:1\n\"PixelPerfect\"=dword:1\n"),
            NO_ERROR);
  auto modes = Modes();
  ASSERT_FALSE(modes.empty());
  EXPECT_EQ(modes[0].XMillimeter, 360u);
  EXPECT_EQ(modes[0].YMillimeter, 270u);
  ULONG flags = modes[0].DriverSpecificAttributeFlags;
  EXPECT_TRUE(flags & MP_ATTR_PIXEL_PERFECT);
  EXPECT_TRUE(flags & MP_ATTR_SWAP_SYNC);  // default on
  // Compared with the whole constant, since a plain truth test would pass with only some of its
  // bits set.
  EXPECT_EQ(flags & MP_ATTR_3DRAM_CONFIG, MP_ATTR_3DRAM_CONFIG);
  EXPECT_TRUE(flags & MP_ATTR_STENCIL_PLANES);  // 0x8D carries 0x08
  EXPECT_FALSE(flags & MP_ATTR_DOUBLE_BUFFER);
}

// The plane flags come from the mask's own bits, also from a mask without a
// colour depth, whose modes are still the default configuration's.
TEST_F(MiniportTest, PlaneFlagsFollowTheMasksOwnBits) {
  // The other attribute flags are masked off below, so that defaults such as swap sync do not
  // disturb the comparison.
  constexpr ULONG kPlanes =
      MP_ATTR_DOUBLE_BUFFER | MP_ATTR_OVERLAY4_PLANES | MP_ATTR_ALPHA_PLANES | MP_ATTR_STENCIL_PLANES;
  // Taken together the rows tell the bits apart: 0x02 brings double buffering, 0x04 alpha, 0x08
  // stencil and 0x10 overlay. 0x1b and 0x9b differ by 0x80 and expect the same flags, and 0x81
  // expects none, so 0x80 and 0x01 add no plane flag.
  const struct { const char* options; ULONG planes; } cases[] = {
      {"", MP_ATTR_ALPHA_PLANES | MP_ATTR_STENCIL_PLANES},  // 0x8D
      {"\"UserConfigurationMask\"=dword:b\n", MP_ATTR_DOUBLE_BUFFER | MP_ATTR_STENCIL_PLANES},
      {"\"UserConfigurationMask\"=dword:1b\n", MP_ATTR_DOUBLE_BUFFER | MP_ATTR_OVERLAY4_PLANES | MP_ATTR_STENCIL_PLANES},
      {"\"UserConfigurationMask\"=dword:9b\n", MP_ATTR_DOUBLE_BUFFER | MP_ATTR_OVERLAY4_PLANES | MP_ATTR_STENCIL_PLANES},
      {"\"UserConfigurationMask\"=dword:81\n", 0},
  };
  for (const auto& k : cases) {
    ASSERT_EQ(Boot(Machine({Chip(2)}), k.options), NO_ERROR);
    auto modes = Modes();
    // The list must stay the same for each mask, so the differences checked next come from the
    // flags alone.
    ASSERT_EQ(Describe(modes), kOneChip16) << k.options;
    EXPECT_EQ(modes[0].DriverSpecificAttributeFlags & kPlanes, k.planes) << k.options;
  }
}

// An image size byte of 0 (undefined) leaves the records' own size.
TEST_F(MiniportTest, EdidWithoutImageSizeKeepsTheRecordsSize) {
  // One undefined dimension is enough to drop both: with 0 by 27 the height stays 240 and does not
  // become 270.
  for (auto [h, v] : {std::pair<uint8_t, uint8_t>{0, 27}, {36, 0}, {0, 0}}) {
    HwEdidFields f;
    f.established[1] = 0x02;  // 1024x768 at 75
    f.maxHCm = h;
    f.maxVCm = v;
    ASSERT_EQ(Boot(Machine({WithMonitor(Chip(2), Monitor(f))}), "\"EnableDDC\"=dword:1\n"), NO_ERROR);
    auto modes = Modes();
    // Shows that the block was read and its refresh limit applied, so the sizes below are not the
    // result of a rejected EDID.
    ASSERT_EQ(Describe(modes), "1024x768@60/32 1024x768@75/32");
    EXPECT_EQ(modes[0].XMillimeter, 320u) << int(h) << " " << int(v);
    EXPECT_EQ(modes[0].YMillimeter, 240u) << int(h) << " " << int(v);
  }
}

// The chips of a two-chip board keep their own lists: after chip 1's rebuild,
// chip 0 still answers with its own modes and sizes, within the count it gave,
// and refuses a mode that only chip 1 offers.
TEST_F(MiniportTest, TwoChipBoardChipsKeepTheirOwnModeLists) {
  HwEdidFields f;
  f.established[0] = 0x2C;  // 640x480 at 60, 72 and 75
  f.maxHCm = 36;
  f.maxVCm = 27;
  // Only the first chip has a monitor. The second is therefore not limited and offers the full
  // list, which makes the two lists easy to tell apart.
  ASSERT_EQ(Boot(Machine({WithMonitor(Chip(5), Monitor(f)), Chip(2)}), "\"EnableDDC\"=dword:1\n"), NO_ERROR);
  EXPECT_EQ(Describe(Modes()), "640x480@60/32 640x480@72/32 640x480@75/32");
  ASSERT_EQ(SendIn(IOCTL_MP_SELECT_CHIP, ULONG(1)), NO_ERROR);
  auto other = Modes();
  // Fifteen modes for one screen and the same fifteen at double width.
  EXPECT_EQ(other.size(), 30u);
  // 240 is the records' own height; 270 here would mean that the first chip's monitor size had
  // leaked into this list.
  for (const auto& m : other) EXPECT_EQ(m.YMillimeter, 240u) << Describe({m});
  ASSERT_EQ(SendIn(IOCTL_MP_SELECT_CHIP, ULONG(0)), NO_ERROR);
  // Room for exactly the three modes reported earlier, without asking for the count again. The
  // other chip's thirty records would need 2400 bytes and could not fit in these 240.
  std::vector<VIDEO_MODE_INFORMATION> own(3);
  ULONG info = 0;
  ASSERT_EQ(Send(IOCTL_VIDEO_QUERY_AVAIL_MODES, nullptr, 0, own.data(), 3 * 80, &info), NO_ERROR);
  EXPECT_EQ(info, 3u * 80);
  EXPECT_EQ(Describe(own), "640x480@60/32 640x480@72/32 640x480@75/32");
  EXPECT_EQ(own[0].XMillimeter, 360u);
  EXPECT_EQ(SetMode(0), ERROR_INVALID_PARAMETER);  // 1280x1024 at 60: chip 1's only
  // The first record's index is not 0, which was refused just above: indexes name modes and are
  // not positions in the list.
  EXPECT_EQ(SetMode(own[0].ModeIndex), NO_ERROR);
}

// The clock each valid mode runs at: the timing entry for one head's size at
// the highest listed refresh not above the mode's.
ULONG ExpectedClockMHz(const VIDEO_MODE_INFORMATION& m) {
  struct T { ULONG w, h, hz, mhz; };
  // The table is built from mp_timing.def by defining MP_TIMING around the include; the first four
  // arguments of each entry are kept and the rest dropped.
  static const T kTimings[] = {
#define MP_TIMING(w, h, hz, clk, ...) {w, h, hz, clk},
#include "mp_timing.def"
#undef MP_TIMING
  };
  // The low word of the bitmap width is taken as one head's width, which on a double-width mode is
  // less than the visible width.
  ULONG w = m.VideoMemoryBitmapWidth & 0xFFFF, h = m.VisScreenHeight, best = 0, bestHz = 0;
  // The 12-bit 2048-wide modes are the exception and are looked up by their full width.
  if (m.BitsPerPlane == 12 && m.VisScreenWidth == 2048) w = 2048;
  // An entry above the mode's refresh is passed over, and among the others the highest wins: for a
  // 72 Hz mode a 75 Hz entry does not count. With no match the result stays 0, which the caller
  // rejects.
  for (const T& t : kTimings)
    if (t.w == w && t.h == h && t.hz <= m.Frequency && t.hz >= bestHz) best = t.mhz, bestHz = t.hz;
  return best;
}

struct SetCase {
  const char* name;
  std::vector<HwChipConfig> chips;
  const char* options;
};
class EveryMode : public MiniportTest, public ::testing::WithParamInterface<SetCase> {};

TEST_P(EveryMode, ProgramsThePixelClockAndWritesBoardBytesAsDwords) {
  ASSERT_EQ(Boot(Machine(GetParam().chips), GetParam().options), NO_ERROR);
  auto modes = Modes();
  ASSERT_FALSE(modes.empty());
  // The modes are set one after another on the same boot, so each one also has to undo what the
  // previous one programmed.
  for (const auto& m : modes) {
    SCOPED_TRACE(Describe({m}));
    ASSERT_EQ(SetMode(m.ModeIndex), NO_ERROR);
    ULONG mhz = ExpectedClockMHz(m);
    ASSERT_NE(mhz, 0u);
    // The tolerance is in kHz: 130 MHz is compared as 130000 within 2600. Only head 0 of chip 0 is
    // measured, also on the two-chip board.
    EXPECT_NEAR(HwTestPixelClockKHz(0, 0), mhz * 1000.0, mhz * 20.0);  // within 2 %
    VIDEO_MODE_INFORMATION cur{};
    ASSERT_EQ(Send(IOCTL_VIDEO_QUERY_CURRENT_MODE, nullptr, 0, &cur, sizeof cur), NO_ERROR);
    EXPECT_EQ(cur.ModeIndex, m.ModeIndex);
    EXPECT_EQ(cur.Frequency, m.Frequency);
    MpBoardInfo b = BoardInfo();
    for (int g = 0; g < 9; ++g) {  // the board holds what the shadow says
      // Group addresses in the order of BoardBytes; each entry there packs the four bytes from its
      // address upwards, lowest address in the low bits.
      static const ULONG kGroups[9] = {0x38080, 0x38084, 0x38090, 0x3809C, 0x380A8, 0x380B0, 0x380B4, 0x380B8, 0x380BC};
      // For example, byte 2 of group 0 is the board byte at 0x38082 and bits 16 to 23 of
      // BoardBytes[0]. Bytes 0x380B3 and 0x380BE are left out, so 34 of the 36 are compared.
      for (int i = 0; i < 4; ++i)
        if (kGroups[g] + i != 0x380B3 && kGroups[g] + i != 0x380BE) {
          EXPECT_EQ(HwTestBoardByte(0, kGroups[g] + i), (b.BoardBytes[g] >> (8 * i)) & 0xFF);
        }
    }
  }
  // Checked after the last mode, so one bad access in any mode set fails the case.
  EXPECT_EQ(HwTestBoardByteFaults(), 0u);
  EXPECT_EQ(VpTestStrayAccesses(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Boards, EveryMode,
    ::testing::Values(SetCase{"Krva2000_TwoDacs", {Chip(2, kHwBoardKrva2000, 1, kHwDac3030, kHwDac3026)},
                              "\"UserConfigurationMask\"=dword:81\n"},
                      SetCase{"Krva_12Chip", {Chip(2, kHwBoardKrva, 0, kHwDac3026)}, "\"SwapSync\"=dword:0\n"},
                      SetCase{"Krva3_24Chip", {Chip(2, kHwBoardKrva3, 3, kHwDac3030)}, ""},
                      SetCase{"Krva2000_24Chip", {Chip(2, kHwBoardKrva2000, 7, kHwDac3030)}, ""},
                      SetCase{"TwoChipBoard",
                              {Chip(4, kHwBoardKrva2, 0, kHwDac3026), Chip(2, kHwBoardKrva2, 0, kHwDac3026)}, ""}),
    [](const ::testing::TestParamInfo<SetCase>& i) { return std::string(i.param.name); });

TEST_F(MiniportTest, CalibrationFindsThePixelPhase) {
  HwChipConfig c = Chip(2);
  c.goodPhase = 5;
  ASSERT_EQ(Boot(Machine({c})), NO_ERROR);
  auto modes = Modes();
  // Guards the test itself: if another mode came first in the list, the calibration might not run.
  ASSERT_EQ(Describe({modes[0]}), "640x480@72/32");  // 32 MHz: a low-clock mode, calibrated
  ASSERT_EQ(SetMode(modes[0].ModeIndex), NO_ERROR);
  // The phase that the simulated chip accepts has to end up in this board byte.
  EXPECT_EQ(HwTestBoardByte(0, 0x380B7), 5);

  c.goodPhase = 9;  // no phase gives the right signature
  // Machine takes a copy of the chip, so the changed phase only counts after another Boot.
  // Start-up still succeeds; the failure shows at the mode set.
  ASSERT_EQ(Boot(Machine({c})), NO_ERROR);
  EXPECT_EQ(SetMode(Modes()[0].ModeIndex), ERROR_INVALID_PARAMETER);
}

TEST_F(MiniportTest, BoardThatNeverLeavesBusyFailsTheModeSet) {
  HwChipConfig c = Chip(2);
  c.neverIdle = true;
  // Start-up does not fail on a busy board, so the error belongs to the mode set. LogErrors is
  // needed for the timeout entry to be written.
  ASSERT_EQ(Boot(Machine({c}), "\"LogErrors\"=dword:1\n"), NO_ERROR);
  EXPECT_EQ(SetMode(Modes()[0].ModeIndex), ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(Logged(MP_LOG_BOARD_TIMEOUT));
  VIDEO_MODE_INFORMATION cur;
  // The buffer has the full size; this status is how the driver answers when no mode is set, so
  // the failed mode has not become the current one.
  EXPECT_EQ(Send(IOCTL_VIDEO_QUERY_CURRENT_MODE, nullptr, 0, &cur, sizeof cur), ERROR_INSUFFICIENT_BUFFER);
}
// A KRVA2000 mode set whose timing fails still leaves the board's control
// bytes and the calibration pattern as a mode set does, and reports failure.
BOOLEAN FailingDacModeSet(MpDeviceExtension*, MpChipContext*, const MpTimingEntry*, ULONG) { return FALSE; }

TEST_F(MiniportTest, Krva2000ModeSetRunsToTheEndWhenTheTimingFails) {
  ASSERT_EQ(Boot(Machine({Chip(2)})), NO_ERROR);
  auto modes = Modes();
  ASSERT_FALSE(modes.empty());
  auto* ext = static_cast<MpDeviceExtension*>(VpTestDeviceExtension(0));
  ASSERT_NE(ext, nullptr);
  // The replacement goes into the loaded driver's own extension. It must come after Boot, which
  // loads the driver afresh, and before SetMode, which calls it.
  ext->Chip[0].DacModeSet[0] = FailingDacModeSet;
  // Makes sure the register does not hold the pattern's value beforehand; otherwise the last check
  // would pass without any drawing.
  ASSERT_NE(HwTestRegister(0, 0x64C), 0x10478B2u);
  EXPECT_EQ(SetMode(modes[0].ModeIndex), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(HwTestBoardByte(0, 0x380A9) & 1, 1);            // the low-clock bit of a clock of 0
  EXPECT_EQ(HwTestRegister(0, 0x64C), 0x10478B2u);           // the pattern was drawn
}

// The palette gets the ramp whether or not the RAMDAC corrects gamma.
TEST_F(MiniportTest, GammaRampIsLoadedWithOrWithoutCorrection) {
  // Both settings expect the same three entries. The ramp starts at 0x15, not at black, and entry
  // 128 is 0x8B (139), so a palette loaded with plain index values would fail.
  for (const char* option : {"\"DoGammaCorrection\"=dword:1\n", "\"DoGammaCorrection\"=dword:0\n"}) {
    SCOPED_TRACE(option);
    ASSERT_EQ(Boot(Machine({Chip(2)}), option), NO_ERROR);
    ASSERT_EQ(SetMode(Modes()[0].ModeIndex), NO_ERROR);
    EXPECT_EQ(HwTestPalette(0, 0, 0), 0x151515u);
    EXPECT_EQ(HwTestPalette(0, 0, 128), 0x8B8B8Bu);
    EXPECT_EQ(HwTestPalette(0, 0, 255), 0xFFFFFFu);
  }
}

// The display driver started on the two-chip board takes its widest mode:
// the screen, and the board's planes, become 2,560 pixels wide.
TEST_F(MiniportTest, TheTwoChipBoardsWidestModeSizesTheScreen) {
  ASSERT_EQ(Boot(Machine({Chip(4, kHwBoardKrva2, 0, kHwDac3026), Chip(2, kHwBoardKrva2, 0, kHwDac3026)})), NO_ERROR);
  // The display driver works through the video port, so the miniport has to be loaded first.
  ASSERT_TRUE(DispStartOnVideoPort());
  // 2560 is two 1280-pixel screens side by side, the widest entry in this board's list.
  const DispMode wide{2560, 1024, 32, 60, 0, 0};
  EXPECT_EQ(DispChangeMode(&wide, FALSE, FALSE), DISP_CHANGE_SUCCESSFUL);
  LONG w = 0, h = 0;
  DispGetScreenSize(&w, &h);
  EXPECT_EQ(w, 2560);
  EXPECT_EQ(h, 1024);
  int bw = 0, bh = 0;
  BoardGetScreenSize(&bw, &bh);
  EXPECT_EQ(bw, 2560);
  EXPECT_EQ(bh, 1024);
  // The last valid pixel in both directions, 2560 - 1 and 1024 - 1, so the plane must have grown
  // to its full size to hold it.
  BoardWritePixel(BOARD_PLANE_FRONT, 2559, 1023, 7);
  EXPECT_EQ(BoardTestPixel(BOARD_PLANE_FRONT, 2559, 1023), 7u);
  // Stops the display driver while the miniport is still loaded; TearDown unloads that afterwards.
  DispStop();
}
}  // namespace
