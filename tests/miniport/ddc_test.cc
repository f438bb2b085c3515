// DDC and EDID: the block read from the simulated monitor, the bus left idle,
// faulty monitors rejected after eight attempts, and the refresh limits.
#include "miniport_fixture.h"

namespace {
HwEdidFields Fields() {
  HwEdidFields s;
  s.established[1] = 0x01;                    // 1280x1024 at 75
  s.detailed.push_back({1280, 408, 1024, 42, 10800});  // 1280x1024 at 60
  return s;
}

class Ddc : public MiniportTest {
 protected:
  // Boots a two-RAMDAC board with the given monitors and returns GET_EDID's bytes.
  std::vector<uint8_t> Edid(const HwMonitor& m0, const HwMonitor& m1, const char* options = "\"EnableDDC\"=dword:1\n") {
    HwChipConfig c = Chip(2, kHwBoardKrva2000, 1, kHwDac3030, kHwDac3026);
    c.monitor[0] = m0;
    c.monitor[1] = m1;
    EXPECT_EQ(Boot(Machine({c}), options), NO_ERROR);
    std::vector<uint8_t> out(256);
    ULONG info = 0;
    EXPECT_EQ(Send(IOCTL_MP_GET_EDID, nullptr, 0, out.data(), 256, &info, VpCallerUser), NO_ERROR);
    out.resize(info);
    return out;
  }
  HwMonitor Good(HwEdidFields s = Fields()) {
    HwMonitor m;
    m.edid = HwBuildEdid(s);
    return m;
  }
  HwMonitor Absent() {
    HwMonitor m;
    m.present = false;
    return m;
  }
};

TEST_F(Ddc, ReadsBothHeadsAndLeavesTheBusIdle) {
  HwEdidFields s1 = Fields();
  s1.maxHCm = 50;
  auto e = Edid(Good(), Good(s1));
  ASSERT_EQ(e.size(), 256u);
  auto g0 = HwBuildEdid(Fields()), g1 = HwBuildEdid(s1);
  EXPECT_TRUE(std::equal(g0.begin(), g0.end(), e.begin()));
  EXPECT_TRUE(std::equal(g1.begin(), g1.end(), e.begin() + 128));
  for (int head = 0; head < 2; ++head) {
    HwDdcStats st = HwTestDdc(0, head);
    EXPECT_TRUE(st.idle) << head;  // every transfer ended with a STOP
  }
}

// The simulated monitor's identity as the miniport reads it: "PQL", product
// 0x0236, serial 71500123, week 14 of 1997, and a block that sums to 0.
TEST_F(Ddc, TheMonitorHasAnIdentity) {
  auto e = Edid(Good(), Absent());
  ASSERT_GE(e.size(), 128u);
  const uint16_t name = static_cast<uint16_t>(e[8] << 8 | e[9]);
  EXPECT_EQ(std::string({char('@' + (name >> 10 & 0x1F)), char('@' + (name >> 5 & 0x1F)), char('@' + (name & 0x1F))}),
            "PQL");
  EXPECT_EQ(e[10] | e[11] << 8, 0x0236);
  EXPECT_EQ(uint32_t(e[12]) | uint32_t(e[13]) << 8 | uint32_t(e[14]) << 16 | uint32_t(e[15]) << 24, 71500123u);
  EXPECT_EQ(e[16], 14);
  EXPECT_EQ(e[17] + 1990, 1997);
  uint8_t sum = 0;
  for (int i = 0; i < 128; ++i) sum = static_cast<uint8_t>(sum + e[i]);
  EXPECT_EQ(sum, 0);
}

TEST_F(Ddc, FaultyMonitorsAreRejected) {
  HwEdidFields bad = Fields();
  bad.checksumError = 1;
  HwMonitor low;
  low.linesLow = true;
  struct { const char* name; HwMonitor m; uint32_t reads; } cases[] = {
      {"bad checksum", Good(bad), 8 + 1}, {"absent", Absent(), 0}, {"lines held low", low, 0}};
  for (auto& k : cases) {
    auto e = Edid(k.m, Good());
    ASSERT_EQ(e.size(), 128u) << k.name;  // only head 1's block
    auto g = HwBuildEdid(Fields());
    EXPECT_TRUE(std::equal(g.begin(), g.end(), e.begin())) << k.name;
    EXPECT_EQ(HwTestDdc(0, 0).readAddresses, k.reads) << k.name;  // eight attempts, then the closing cycle
  }
}

// The older chip found second has its DDC lines on VGA sequencer register 8.
TEST_F(Ddc, OlderChipReadsThroughTheSequencer) {
  HwMonitor low;
  low.linesLow = true;
  HwEdidFields bad = Fields();
  bad.checksumError = 1;
  struct { const char* name; HwMonitor m; ULONG bytes; uint32_t reads; } cases[] = {
      {"good", Good(), 128, 1 + 1}, {"bad checksum", Good(bad), 0, 8 + 1}, {"lines held low", low, 0, 0}};
  for (auto& k : cases) {
    HwChipConfig old = Chip(1);
    old.deviceId = 0x302;
    old.monitor[0] = k.m;
    ASSERT_EQ(Boot(Machine({Chip(9), old}), "\"EnableDDC\"=dword:1\n"), NO_ERROR) << k.name;
    ULONG one = 1;
    ASSERT_EQ(SendIn(IOCTL_MP_SELECT_CHIP, one), NO_ERROR);
    std::vector<uint8_t> e(256);
    ULONG info = 0;
    EXPECT_EQ(Send(IOCTL_MP_GET_EDID, nullptr, 0, e.data(), 256, &info, VpCallerUser), NO_ERROR);
    ASSERT_EQ(info, k.bytes) << k.name;
    auto g = HwBuildEdid(Fields());
    if (info) {
      EXPECT_TRUE(std::equal(g.begin(), g.end(), e.begin())) << k.name;
    }
    HwDdcStats st = HwTestDdc(1, 0);
    EXPECT_EQ(st.readAddresses, k.reads) << k.name;
    if (!k.m.linesLow) {
      EXPECT_TRUE(st.idle) << k.name;  // ended with a STOP, both lines released
    }
  }
}

TEST_F(Ddc, DisabledDdcReadsNothing) {
  EXPECT_TRUE(Edid(Good(), Good(), "").empty());
  EXPECT_EQ(HwTestDdc(0, 0).starts, 0u);
}

// The refresh limit a block gives, with a fixture chip context holding it.
struct LimitCase {
  const char* name;
  HwEdidFields fields;
  ULONG w, h, hz;
};
class EdidLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(EdidLimit, MaxRefresh) {
  static MpChipContext c;
  auto e = HwBuildEdid(GetParam().fields);
  std::copy(e.begin(), e.end(), c.Edid[0].Bytes);
  EXPECT_EQ(MpEdidMaxRefresh(&c, 0, GetParam().w << 16 | GetParam().h), GetParam().hz);
}

HwEdidFields Standard(uint8_t a, uint8_t b) {
  HwEdidFields s;
  s.standard.push_back({a, b});
  return s;
}
HwEdidFields Detailed(uint16_t ha, uint16_t hb, uint16_t va, uint16_t vb, uint16_t clock) {
  HwEdidFields s;
  s.detailed.push_back({ha, hb, va, vb, clock});
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, EdidLimit,
    ::testing::Values(LimitCase{"EstablishedBeatsDetailed", Fields(), 1280, 1024, 75},
                      LimitCase{"UnlistedSize", Fields(), 1024, 768, 0},
                      LimitCase{"Text720OnlyFor720x400", Standard(59, 10), 720, 400, 70},
                      LimitCase{"Text720NotFor800", Standard(59, 10), 800, 600, 0},
                      LimitCase{"AspectFiveFour", Standard(129, 0x80 | 12), 1280, 1024, 72},
                      LimitCase{"AspectFourThreeIs960", Standard(129, 0x40 | 12), 1280, 1024, 0},
                      LimitCase{"AspectFourThree960", Standard(129, 0x40 | 12), 1280, 960, 72},
                      // The rate over each total less one: 59,990,000 / 999 / 999 gives 60.
                      LimitCase{"DetailedTotalsLessOne", Detailed(800, 200, 800, 200, 5999), 800, 800, 60},
                      // 94.5 MHz over 1376 x 808 is the standard 85 Hz timing (84.997 over the totals).
                      LimitCase{"Detailed85", Detailed(1024, 352, 768, 40, 9450), 1024, 768, 85},
                      LimitCase{"Detailed640At60", Detailed(640, 160, 480, 45, 2518), 640, 480, 60},
                      LimitCase{"DetailedTotalOfOneSkipped", Detailed(1, 0, 1, 0, 9450), 1, 1, 0},
                      LimitCase{"SmallClockSkipped", Detailed(640, 160, 480, 45, 257), 640, 480, 0}),
    [](const ::testing::TestParamInfo<LimitCase>& i) { return std::string(i.param.name); });

TEST(EdidHead, OutOfRangeHead) {
  static MpChipContext c;
  EXPECT_EQ(MpEdidMaxRefresh(&c, 2, 640 << 16 | 480), 0xFFFFFFFFu);
}
}  // namespace
