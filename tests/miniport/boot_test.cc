// Start-up: discovery, identification, the hardware information in the
// registry, options, memory clock and the reset routine.
#include "miniport_fixture.h"

namespace {
// Boots simulated machines with chosen chips and registry options, then compares what the miniport
// shows with expected values: registry entries, replies to requests, PCI configuration dwords,
// memory clock and palette. The identification cases are rows of chips and answers run through one
// test body; the other tests build their machine in place. Requests need a preceding Boot, which
// starts with a fresh registry and a newly loaded driver, so one test can run several machines in
// turn. The PLL search and timing lookup are called directly, without a machine.
struct IdCase {
  const char* name;
  std::vector<HwChipConfig> chips;
  const char* dacName;
  ULONG boardRevision, dac0, dac1, num3dram, memory, registryChips, textureMB;
};

class Identification : public MiniportTest, public ::testing::WithParamInterface<IdCase> {};

TEST_P(Identification, BootsAndPublishesTheHardware) {
  const IdCase& k = GetParam();
  ASSERT_EQ(Boot(Machine(k.chips)), NO_ERROR);
  EXPECT_EQ(RegistryText("HardwareInformation.ChipType"), "ZEZIdazer 2100");
  EXPECT_EQ(RegistryText("HardwareInformation.AdapterString"), "Quenlor Pelquin");
  EXPECT_EQ(RegistryText("HardwareInformation.DacType"), k.dacName);
  EXPECT_EQ(RegistryDword("HardwareInformation.MemorySize"), k.memory);
  EXPECT_EQ(RegistryDword("Num3DRamChips"), k.registryChips);
  EXPECT_EQ(RegistryDword("TextureMemoryMegs"), k.textureMB);
  ULONG count = 0;
  EXPECT_EQ(Send(IOCTL_MP_GET_CHIP_COUNT, nullptr, 0, &count, 4), NO_ERROR);
  // At most two chips are counted: the three-chip row expects 2, a single chip 1.
  EXPECT_EQ(count, k.chips.size() > 2 ? 2u : k.chips.size());
  MpBoardInfo b = BoardInfo();
  EXPECT_EQ(b.DeviceId, 0x304u);
  EXPECT_EQ(b.Revision, 1u);
  EXPECT_EQ(b.BoardRevision, k.boardRevision);
  EXPECT_EQ(b.DacType0, k.dac0);
  EXPECT_EQ(b.DacType1, k.dac1);
  EXPECT_EQ(b.SecondDac, k.dac1 != MP_DAC_NONE ? 1u : 0u);
  EXPECT_EQ(b.Num3DRam, k.num3dram);
  EXPECT_EQ(b.OsMajor, 4u);
  // Read last, so that they cover the start-up and the requests above.
  EXPECT_EQ(HwTestBoardByteFaults(), 0u);
  EXPECT_EQ(VpTestStrayAccesses(), 0u);
  EXPECT_EQ(HwTestStrayAccesses(), 0u);
}

// The configuration comes in by value, so the change stays out of the caller's copy and the call
// can be nested in a table row.
HwChipConfig WithTexture(HwChipConfig c, uint32_t mb) {
  c.textureMB = mb;
  return c;
}
HwChipConfig WithRevision(HwChipConfig c, uint8_t rev) {
  c.revision = rev;
  return c;
}

// In these rows the memory size works out at 1.25 MB for each chip in num3dram: 12 give 0xF00000
// (15 MB), 16 give 0x1400000 (20 MB), 24 give 0x1E00000 (30 MB). The registry's chip count has its
// own column because it can differ: the KRVA3 board with strap 1 expects 12 in the board
// information but 6 in the registry. With two chips the registry's texture size is 32, although
// the chip in slot 7 has 16.
INSTANTIATE_TEST_SUITE_P(
    Boards, Identification,
    ::testing::Values(
        IdCase{"Krva3026", {Chip(3, kHwBoardKrva, 0, kHwDac3026)}, "TI 3026 (KRVA)", 1, 2, 0, 12, 0xF00000, 12, 32},
        IdCase{"Krva2_3030_24", {Chip(3, kHwBoardKrva2, 3, kHwDac3030)}, "TI 3030 (KRVA2)", 2, 3, 0, 24, 0x1E00000, 24, 32},
        IdCase{"Krva3_Strap6", {WithTexture(Chip(3, kHwBoardKrva3, 1, kHwDac3026), 8)}, "TI 3026 (KRVA3)", 3, 2, 0, 12,
               0xF00000, 6, 8},
        IdCase{"Krva3_Strap4To7", {Chip(3, kHwBoardKrva3, 5, kHwDac3026)}, "TI 3026 (KRVA3)", 3, 2, 0, 12, 0xF00000, 12, 32},
        IdCase{"Krva2000_TwoDacs", {Chip(3, kHwBoardKrva2000, 1, kHwDac3030, kHwDac3026)}, "TI 3030/3026 (KRVA2000)", 4,
               3, 2, 16, 0x1400000, 16, 32},
        IdCase{"Krva2000_2x3026_NoTexture", {WithTexture(Chip(3, kHwBoardKrva2000, 5, kHwDac3026, kHwDac3026), 0)},
               "TI 2x3026 (KRVA2000)", 4, 2, 2, 16, 0x1400000, 16, 0},
        IdCase{"Krva_3030_Unknown", {Chip(3, kHwBoardKrva, 0, kHwDac3030)}, "Unknown Video Configuration", 1, 3, 0, 12,
               0xF00000, 12, 32},
        IdCase{"Revision2", {WithRevision(Chip(3, kHwBoardKrva2, 0, kHwDac3026), 2)}, "TI 3026 (KRVA2)", 2, 2, 0, 12,
               0xF00000, 12, 32},
        IdCase{"TwoChips", {Chip(3), WithTexture(Chip(7), 16)}, "TI 3030 (KRVA2000)", 4, 3, 0, 16, 0x1400000, 16, 32},
        IdCase{"ThirdChipIgnored", {Chip(1), Chip(3), Chip(7)}, "TI 3030 (KRVA2000)", 4, 3, 0, 16, 0x1400000, 16, 32}),
    [](const ::testing::TestParamInfo<IdCase>& i) { return std::string(i.param.name); });

TEST_F(MiniportTest, RevisionProbeAndChipOrderRules) {
  HwChipConfig echo = Chip(4);
  echo.revision = 0;
  ASSERT_EQ(Boot(Machine({echo})), NO_ERROR);
  EXPECT_EQ(BoardInfo().Revision, 1u);  // revision-1 silicon behind a 0 in configuration space

  HwChipConfig dead = echo;
  // Revision 0 was accepted above because the echo answered; with the echo off the same chip fails
  // the start.
  dead.revisionEcho = false;
  EXPECT_EQ(Boot(Machine({dead})), static_cast<ULONG>(ERROR_DEV_NOT_EXIST));

  HwChipConfig old = Chip(9);
  old.deviceId = 0x302;
  // A 0x302 chip fails the whole start here, although the machine also holds a default chip in
  // slot 2.
  EXPECT_EQ(Boot(Machine({old, Chip(2)}), "\"LogErrors\"=dword:1\n"), static_cast<ULONG>(ERROR_DEV_NOT_EXIST));
  EXPECT_TRUE(Logged(MP_LOG_CHIP_TYPE));
  old.slot = 1;  // found second: passed over for its name, started otherwise
  ASSERT_EQ(Boot(Machine({Chip(9), old})), NO_ERROR);
  // Chip indexes count from 0, so 1 selects the second chip.
  ULONG two = 1;
  ASSERT_EQ(SendIn(IOCTL_MP_SELECT_CHIP, two), NO_ERROR);
  // Board information for the older chip carries 0 here, not its 0x302.
  EXPECT_EQ(BoardInfo().DeviceId, 0u);

  HwChipConfig early = Chip(5);
  early.deviceId = 0x300;
  EXPECT_EQ(Boot(Machine({early, Chip(20)})), static_cast<ULONG>(ERROR_DEV_NOT_EXIST));
}

TEST_F(MiniportTest, OnlyThisVendorsChipsAreTaken) {
  HwChipConfig foreign = Chip(6);
  foreign.vendorId = 0x1234;
  EXPECT_EQ(Boot(Machine({foreign}), "\"LogErrors\"=dword:1\n"), static_cast<ULONG>(ERROR_DEV_NOT_EXIST));
  EXPECT_TRUE(Logged(MP_LOG_NO_CHIP));
  // Beside a chip of the right vendor the foreign one is skipped and the start succeeds.
  ASSERT_EQ(Boot(Machine({foreign, Chip(2)})), NO_ERROR);
  MpChipInfo ci{};
  ASSERT_EQ(Send(IOCTL_MP_GET_CHIP_INFO, nullptr, 0, &ci, sizeof ci), NO_ERROR);
  EXPECT_EQ(ci.VendorId, 0x10BAu);
}

TEST_F(MiniportTest, ErrorsAreLoggedOnlyWithLogErrors) {
  // The claim has to come before Boot, since the driver meets the conflict while it loads. 0xCF8
  // to 0xCFF are the PCI configuration ports; finding them held is logged but does not fail the
  // start.
  VpTestClaimForeignRange(0xCF8, 8, TRUE, FALSE);
  ASSERT_EQ(Boot(Machine({Chip(2)}), "\"LogErrors\"=dword:1\n"), NO_ERROR);
  EXPECT_TRUE(Logged(MP_LOG_CONFIG_PORTS_HELD));
  HwChipConfig foreign = Chip(6);
  foreign.vendorId = 0x1234;
  EXPECT_EQ(Boot(Machine({foreign})), static_cast<ULONG>(ERROR_DEV_NOT_EXIST));
  // The first boot did log an entry, so this also relies on the log starting anew with each load.
  EXPECT_TRUE(VpTestErrorLog().empty());
}

TEST_F(MiniportTest, LatencyTimerIsClamped) {
  // The registry numbers are hexadecimal: 14 is 20 and is raised to 64, 12c is 300 and is cut to
  // 255, the most a one-byte timer holds. A value without data gives 0, not the lower limit.
  struct { const char* value; uint8_t expect; } cases[] = {
      {"\"LatencyTimer\"=dword:14\n", 64}, {"\"LatencyTimer\"=dword:12c\n", 255}, {"\"LatencyTimer\"=hex:\n", 0}};
  for (const auto& k : cases) {
    ASSERT_EQ(Boot(Machine({Chip(2)}), k.value), NO_ERROR) << k.value;
    // The latency timer is the second byte of the PCI configuration dword at 0xC.
    EXPECT_EQ((HwTestPciDword(2, 0xC) >> 8) & 0xFF, k.expect) << k.value;
  }
}

TEST_F(MiniportTest, BusMasteringIsEnabledAndDeviceCleared) {
  ASSERT_EQ(Boot(Machine({Chip(2)})), NO_ERROR);
  // Bit 2 of the PCI command register lets the device master the bus.
  EXPECT_TRUE(HwTestPciDword(2, 4) & 4);
  EXPECT_EQ(VpDeviceFlags(0) & DO_EXCLUSIVE, 0u);
}

// The native memory clock decoded from the memory PLL once the chip runs a mode.
TEST_F(MiniportTest, NativeMemoryClock) {
  // SystemClockSpeed is in MHz and written in hexadecimal: 5d is 93, hence 93000 kHz. Without the
  // option, subsystem id 0x1C lowers the clock from 100 to 80 MHz.
  struct { uint16_t subsystem; const char* options; uint32_t khz; } cases[] = {
      {0, "", 100000}, {0x1C, "", 80000}, {0, "\"SystemClockSpeed\"=dword:5d\n", 93000}};
  for (const auto& k : cases) {
    HwChipConfig c = Chip(2);
    c.subsystemId = k.subsystem;
    ASSERT_EQ(Boot(Machine({c}), k.options), NO_ERROR);
    EXPECT_NEAR(HwTestMemoryClockKHz(0), 105000, 600);  // VGA clock after start-up
    ASSERT_EQ(SetMode(Modes()[0].ModeIndex), NO_ERROR);
    // Half a percent either way: 500 kHz at 100 MHz, narrow enough to tell it from 93 MHz.
    EXPECT_NEAR(HwTestMemoryClockKHz(0), k.khz, k.khz / 200) << k.subsystem << k.options;
  }
}

TEST_F(MiniportTest, PllSearchAndTimingLookup) {
  ULONG n = 0, m = 0, p = 0;
  // The return value is the rate reached, not the one asked for: 1002272 is about 0.23 % above the
  // target.
  EXPECT_EQ(MpPllSearch(MP_MEMORY_PLL_LIMITS, 1000000, &n, &m, &p), 1002272u);
  EXPECT_EQ(m, 58u);
  EXPECT_EQ(n, 61u);
  EXPECT_EQ(p, 1u);
  EXPECT_EQ(MpFindTiming(1280, 1024, 73)->PixelClock, 130u);
  // A refresh that is not listed falls to a lower entry, 80 to 75; where none is that low a higher
  // one is taken, 50 giving 60. An unknown size still yields an entry, 640 wide, so the result can
  // be dereferenced.
  EXPECT_EQ(MpFindTiming(1280, 1024, 80)->Refresh, 75u);
  EXPECT_EQ(MpFindTiming(640, 480, 50)->Refresh, 60u);
  EXPECT_EQ(MpFindTiming(999, 999, 60)->Width, 640u);
}

TEST_F(MiniportTest, ResetTakesTheDmaEngineAndRestoresTextPalette) {
  ASSERT_EQ(Boot(Machine({Chip(2)})), NO_ERROR);
  ASSERT_EQ(SetMode(Modes()[0].ModeIndex), NO_ERROR);
  MpDmaBufferInfo k{};
  // Fetched before the reset, because its address is needed afterwards to see what the reset left
  // there.
  ASSERT_EQ(Send(IOCTL_MP_GET_COMMAND_DMA_BUFFER, nullptr, 0, &k, sizeof k), NO_ERROR);
  EXPECT_TRUE(VpResetDevice(0, 80, 25));
  EXPECT_EQ(*reinterpret_cast<volatile ULONG*>(static_cast<ULONG_PTR>(k.Virtual)), 0xFFFFFFFFu);  // taken for good
  ULONG flag = 0;
  ASSERT_EQ(Send(IOCTL_MP_GET_RESET_FLAG, nullptr, 0, &flag, 4, nullptr, VpCallerUser), NO_ERROR);
  EXPECT_EQ(flag, 1u);
  // Colours read as 0xRRGGBB: entry 4 is the text palette's dark red, 8 its dark grey, 15 white.
  EXPECT_EQ(HwTestPalette(0, 0, 4), 0x8F0000u);
  EXPECT_EQ(HwTestPalette(0, 0, 8), 0x828282u);
  EXPECT_EQ(HwTestPalette(0, 0, 15), 0xFFFFFFu);
  EXPECT_EQ(HwTestSequencer(1) & 0x20, 0);  // screen on in VGA mode
}
}  // namespace
