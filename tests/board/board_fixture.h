// Hand-built DMA streams for the board model, and a fixture that gives each
// test a small, clean board.
#pragma once
#include <gtest/gtest.h>
#include <bit>
#include <cstdint>
#include <vector>
#include "board/board.h"
#include "board/board_stream.h"
#include "board/board_test.h"

constexpr uint32_t kRegBase = 0x40000000;
constexpr int kScreenW = 64, kScreenH = 48;

// One vertex as a packet carries it; the packet size picks the fields sent.
struct StreamVertex {
  float x, y, z = 0.5f;
  float a = 256, r = 256, g = 256, b = 256;
  float fog = 0, u = 0, v = 0, kt = 0;
};

class Stream {
 public:
  // A vertex packet of 4, 8, 9 or 12 data words into a bank, ending in `command`.
  Stream& vertex(int bank, const StreamVertex& v, uint32_t command, int words = 8, bool flat = false) {
    const float all[11] = {v.u, v.v, v.kt, v.fog, v.a, v.r, v.g, v.b, v.x, v.y, v.z};
    const uint32_t first = 0x3C - 4 * (words - 1);
    w.push_back(kRegBase + BOARD_REG_BANK0 + BOARD_BANK_STRIDE * bank + (flat ? BOARD_REG_FLAT_ALIAS : 0) + first);
    w.push_back(BOARD_PKT_WRITE | words);
    for (int i = 11 - (words - 1); i < 11; ++i) w.push_back(std::bit_cast<uint32_t>(all[i]));
    w.push_back(command);
    return *this;
  }
  // A one-word packet into bank 0's draw-command register.
  Stream& command(uint32_t command) { return raw({kRegBase + BOARD_REG_DRAW_COMMAND, BOARD_PKT_WRITE | 1, command}); }
  // A register-load packet; `first` marks the first packet of a load.
  Stream& load(uint32_t offset, std::vector<uint32_t> data, bool first = true) {
    w.push_back(kRegBase + offset);
    w.push_back((first ? BOARD_LOAD_FIRST : 0) | static_cast<uint32_t>(data.size()));
    w.insert(w.end(), data.begin(), data.end());
    return *this;
  }
  Stream& raw(std::vector<uint32_t> words) {
    w.insert(w.end(), words.begin(), words.end());
    return *this;
  }
  uint32_t bytes() const { return static_cast<uint32_t>(4 * w.size()); }

  std::vector<uint32_t> w;
};

inline const BoardRect kWholeScreen = {0, 0, kScreenW, kScreenH};

// Submits a stream on the whole screen; returns the error text or "".
inline std::string submit(const Stream& s, const uint32_t* hwState = nullptr, BoardRect window = kWholeScreen,
                          uint32_t bytes = ~0u) {
  BoardSubmission sub{s.w.data(), bytes == ~0u ? s.bytes() : bytes, kRegBase, window, 0, hwState};
  const char* e = BoardSubmit(&sub);
  return e ? e : "";
}

class BoardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BoardSetScreenSize(kScreenW, kScreenH);
    BoardTestReset();
  }
};

inline float f(uint32_t w) { return std::bit_cast<float>(w); }
