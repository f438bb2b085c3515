// The board's stream decoder: packets into registers, draw commands into the
// primitive log, and the strict refusal of streams it cannot decode.
#include <atomic>
#include <thread>
#include "board_fixture.h"

namespace {

const StreamVertex kV0{10, 20, 0.25f, 256, 128, 64, 32};
const StreamVertex kV1{30, 22, 0.5f, 200, 100, 50, 25, 7, 0.125f, 0.75f};
const StreamVertex kV2{12, 40, 0.75f, 10, 20, 30, 40};

void expectVertex(const BoardVertex& got, const StreamVertex& want, int bank) {
  EXPECT_EQ(got.x, want.x);
  EXPECT_EQ(got.y, want.y);
  EXPECT_EQ(got.z, want.z);
  EXPECT_EQ(got.a, want.a);
  EXPECT_EQ(got.r, want.r);
  EXPECT_EQ(got.g, want.g);
  EXPECT_EQ(got.b, want.b);
  EXPECT_EQ(got.bank, bank);
}

TEST_F(BoardTest, SmoothTriangleReachesTheLogAsWritten) {
  Stream s;
  s.vertex(0, kV0, 0).vertex(1, kV1, 0).vertex(2, kV2, BOARD_DRAW_TRIANGLE | BOARD_DRAW_PERSPECTIVE);
  ASSERT_EQ(submit(s), "");
  auto log = BoardTestPrimitives();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].kind, BOARD_PRIM_TRIANGLE);
  EXPECT_EQ(log[0].command, BOARD_DRAW_TRIANGLE | BOARD_DRAW_PERSPECTIVE);
  EXPECT_FALSE(log[0].flat);
  EXPECT_EQ(log[0].submission, 1u);
  expectVertex(log[0].v[0], kV0, 0);
  expectVertex(log[0].v[1], kV1, 1);
  expectVertex(log[0].v[2], kV2, 2);
  EXPECT_EQ(f(BoardTestRegister(BOARD_REG_BANK1 + BOARD_BANK_X)), 30.0f);
  EXPECT_EQ(BoardTestRegister(BOARD_REG_BANK2 + BOARD_BANK_COMMAND), BOARD_DRAW_TRIANGLE | BOARD_DRAW_PERSPECTIVE);
  const BoardCounters c = BoardTestCounters();
  EXPECT_EQ(c.submissions, 1u);
  EXPECT_EQ(c.bytes, s.bytes());
  EXPECT_EQ(c.packets, 3u);
  EXPECT_EQ(c.primitives, 1u);
}

// Each packet form writes its registers and leaves the lower ones alone.
TEST_F(BoardTest, PacketFormsWriteFromTheirFirstRegister) {
  struct Case {
    int words;
    float fog, u;  // what the fog and u registers hold afterwards
  };
  const Case cases[] = {{4, -1, -1}, {8, -1, -1}, {9, 7, -1}, {12, 7, 0.125f}};
  for (const Case& c : cases) {
    BoardTestReset();
    Stream pre;  // fill the bank with -1 first
    StreamVertex minus{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    pre.vertex(1, minus, 0, 12);
    ASSERT_EQ(submit(pre), "");
    Stream s;
    s.vertex(1, kV1, BOARD_DRAW_POINT1, c.words);
    ASSERT_EQ(submit(s), "") << c.words;
    auto log = BoardTestPrimitives();
    ASSERT_EQ(log.size(), 1u);
    const BoardVertex& v = log[0].v[0];
    EXPECT_EQ(v.x, 30.0f) << c.words;
    EXPECT_EQ(v.a, c.words >= 8 ? 200.0f : -1.0f) << c.words;
    EXPECT_EQ(v.fog, c.fog) << c.words;
    EXPECT_EQ(v.u, c.u) << c.words;
  }
}

TEST_F(BoardTest, DrawCommandsPickKindAndBanks) {
  struct Case {
    uint32_t command;
    BoardPrimKind kind;
    int banks[3];
  };
  const Case cases[] = {
      {BOARD_DRAW_POINT0, BOARD_PRIM_POINT, {0}},        {BOARD_DRAW_POINT1, BOARD_PRIM_POINT, {1}},
      {BOARD_DRAW_POINT2 | 0x10, BOARD_PRIM_POINT, {2}}, {BOARD_DRAW_LINE01, BOARD_PRIM_LINE, {0, 1}},
      {BOARD_DRAW_LINE12 | 0x10, BOARD_PRIM_LINE, {1, 2}}, {BOARD_DRAW_LINE20, BOARD_PRIM_LINE, {2, 0}},
      {BOARD_DRAW_TRIANGLE, BOARD_PRIM_TRIANGLE, {0, 1, 2}},
  };
  Stream banks;
  banks.vertex(0, kV0, 0).vertex(1, kV1, 0).vertex(2, kV2, 0);
  ASSERT_EQ(submit(banks), "");
  EXPECT_TRUE(BoardTestPrimitives().empty());
  for (const Case& c : cases) {
    Stream s;
    s.command(c.command);
    ASSERT_EQ(submit(s), "") << std::hex << c.command;
    const BoardPrimitive p = BoardTestPrimitives().back();
    EXPECT_EQ(p.kind, c.kind) << std::hex << c.command;
    for (int i = 0; i < p.count; ++i) EXPECT_EQ(p.v[i].bank, c.banks[i]) << std::hex << c.command;
  }
  EXPECT_EQ(BoardTestPrimitives().size(), std::size(cases));
}

// Flat: taken from the vertex written last among the primitive's banks; a
// command write afterwards changes neither flag nor colour source.
TEST_F(BoardTest, FlatAliasMarksTheLastWrittenVertex) {
  Stream s;
  s.vertex(0, kV0, 0, 8, true).vertex(2, kV2, 0, 8, true).vertex(1, kV1, 0, 8, true).command(BOARD_DRAW_TRIANGLE);
  s.vertex(2, kV2, BOARD_DRAW_LINE12, 8, false);
  ASSERT_EQ(submit(s), "");
  auto log = BoardTestPrimitives();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_TRUE(log[0].flat);
  EXPECT_EQ(log[0].flatVertex, 1);  // bank 1
  EXPECT_EQ(log[0].v[1].r, kV1.r);
  EXPECT_FALSE(log[1].flat);
  EXPECT_EQ(log[1].flatVertex, 1);  // bank 2, the second vertex of the line
  // The alias addresses the same registers.
  EXPECT_EQ(BoardTestRegister(BOARD_REG_BANK0 + BOARD_REG_FLAT_ALIAS + BOARD_BANK_X), BoardTestRegister(BOARD_REG_BANK0 + BOARD_BANK_X));
}

TEST_F(BoardTest, RegisterLoadsFillTheGroups) {
  Stream s;
  s.load(BOARD_REG_CLIP_GROUP, {0x3F0, 0x2F0, 0x10, 0x20, 0x180, 0x20011})
      .load(BOARD_REG_RASTER_GROUP, {1, 2, 3, 0, 5, 0, 7, 0, 9}, false)
      .load(BOARD_REG_MIPMAP_GROUP, {11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23});
  ASSERT_EQ(submit(s), "");
  EXPECT_EQ(BoardTestRegister(BOARD_REG_CLIP_LEFT), 0x10u);
  EXPECT_EQ(BoardTestRegister(BOARD_REG_WIDTH_FORMAT), 0x20011u);
  EXPECT_EQ(BoardTestRegister(BOARD_REG_TEXTURE_ENV), 9u);
  EXPECT_EQ(BoardTestRegister(BOARD_REG_LINE_STIPPLE), 7u);
  EXPECT_EQ(BoardTestRegister(BOARD_REG_MIPMAP_GROUP + 4 * 12), 23u);
  EXPECT_TRUE(BoardTestPrimitives().empty());
}

// A stream the board cannot decode is refused whole: the valid packets before
// the fault do not act either.
TEST_F(BoardTest, StreamsItCannotDecodeAreRefusedWhole) {
  const uint32_t bank0 = kRegBase + BOARD_REG_BANK0;
  struct Case {
    const char* name;
    std::vector<uint32_t> tail;  // after one good point packet
    const char* error;           // part of the text
    uint32_t cutBytes;           // bytes left off the end of the submission
  };
  const Case cases[] = {
      {"unknown header", {bank0 + 0x30, 0x40000004, 0, 0, 0, 0}, "unknown packet header 0x40000004", 0},
      {"count alone outside a load", {kRegBase + 0x400, 6, 0, 0, 0, 0, 0, 0}, "unknown packet header 0x00000006", 0},
      {"empty packet", {bank0 + 0x30, BOARD_PKT_WRITE}, "empty packet", 0},
      {"gap between alias and groups", {kRegBase + 0x3C0, BOARD_PKT_WRITE | 1, 0}, "outside the board's windows", 0},
      {"past the last bank", {kRegBase + 0x2B0, BOARD_PKT_WRITE | 5, 0, 0, 0, 0, 0}, "outside the board's windows", 0},
      {"below the register base", {kRegBase - 4, BOARD_PKT_WRITE | 1, 0}, "outside the board's windows", 0},
      {"unaligned register", {bank0 + 0x31, BOARD_PKT_WRITE | 1, 0}, "outside the board's windows", 0},
      {"load into a vertex bank", {bank0 + 0x30, BOARD_LOAD_FIRST | 1, 0}, "register load of 1 words", 0},
      {"load past its group", {kRegBase + 0x400, BOARD_LOAD_FIRST | 7, 0, 0, 0, 0, 0, 0, 0}, "outside", 0},
      {"data past the bytes", {bank0 + 0x30, BOARD_PKT_WRITE | 4, 0, 0, 0, 0}, "runs past the", 8},
      {"header past the bytes", {bank0 + 0x30}, "packet header runs past", 0},
      {"unknown draw command", {bank0 + 0x30, BOARD_PKT_WRITE | 4, 0, 0, 0, 0x7}, "unknown draw command 0x7", 0},
      {"perspective bit alone", {kRegBase + BOARD_REG_DRAW_COMMAND, BOARD_PKT_WRITE | 1, 0x10}, "unknown draw command 0x10", 0},
      {"not whole words", {}, "not a whole number of words", 2},
  };
  for (const Case& c : cases) {
    BoardTestReset();
    Stream s;
    s.vertex(0, kV0, BOARD_DRAW_POINT0).raw(c.tail);
    const uint32_t bytes = s.bytes() - c.cutBytes;
    const std::string error = submit(s, nullptr, kWholeScreen, bytes);
    EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(BoardTestErrors(), std::vector<std::string>{error}) << c.name;
    EXPECT_TRUE(BoardTestPrimitives().empty()) << c.name;
    EXPECT_EQ(BoardTestRegister(BOARD_REG_BANK0 + BOARD_BANK_X), 0u) << c.name;
    const BoardCounters n = BoardTestCounters();
    EXPECT_EQ(n.refused, 1u) << c.name;
    EXPECT_EQ(n.submissions, 0u) << c.name;
    EXPECT_NE(BoardCheckStream(s.w.data(), bytes, kRegBase), nullptr) << c.name;
  }
}

TEST_F(BoardTest, EmptySubmissionIsAccepted) {
  BoardSubmission sub{nullptr, 0, kRegBase, kWholeScreen, 1, nullptr};
  EXPECT_EQ(BoardSubmit(&sub), nullptr);
  const BoardCounters c = BoardTestCounters();
  EXPECT_EQ(c.submissions, 1u);
  EXPECT_EQ(c.reemits, 1u);
}

// The banks keep their vertices from one submission to the next, so that a
// primitive split by a flush draws as one.
TEST_F(BoardTest, BanksSurviveASubmission) {
  Stream a, b;
  a.vertex(0, kV0, 0).vertex(1, kV1, 0);
  b.vertex(2, kV2, BOARD_DRAW_TRIANGLE);
  ASSERT_EQ(submit(a), "");
  ASSERT_EQ(submit(b), "");
  auto log = BoardTestPrimitives();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].submission, 2u);
  expectVertex(log[0].v[0], kV0, 0);
}

// Another thread of the client rewrites a packet's count while the board has
// the submission: what runs is what was checked (a count raised after the
// check would run past the submitted words).
TEST_F(BoardTest, SubmissionRewrittenWhileOnTheBoardRunsAsChecked) {
  Stream s;
  for (int i = 0; i < 300; ++i) s.vertex(i % 3, kV0, 0);  // long, so that checking and running lie apart
  s.vertex(0, kV0, 0).vertex(1, kV1, 0);
  const size_t header = s.w.size() + 1;  // the last packet's header word
  s.vertex(2, kV2, BOARD_DRAW_TRIANGLE);
  std::vector<uint32_t> words = s.w;
  const uint32_t good = words[header], bad = BOARD_PKT_WRITE | 0xFFFF;
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    volatile uint32_t* h = &words[header];
    while (!stop) *h = *h == good ? bad : good;
  });
  int accepted = 0;
  for (int i = 0; i < 500; ++i) {
    BoardSubmission sub{words.data(), s.bytes(), kRegBase, kWholeScreen, 0, nullptr};
    if (!BoardSubmit(&sub)) ++accepted;
  }
  stop = true;
  writer.join();
  EXPECT_EQ(BoardTestCounters().primitives, static_cast<uint32_t>(accepted));
}
}  // namespace
