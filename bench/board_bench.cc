// The board model's reference rasterizer: how long it takes to draw a full
// screen of triangles, and one polygon of 30,000 vertices drawn as the fan
// the board receives, so that whole programs can be checked by their frames.
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>
#include "board/board.h"
#include "board/board_stream.h"

namespace {
constexpr uint32_t kRegBase = 0x40000000;
constexpr int kW = 1280, kH = 1024;

struct Stream {
  std::vector<uint32_t> w;
  void vertex(int bank, float x, float y, float r, uint32_t command) {
    const float data[7] = {256, r, 128, 64, x, y, 0.5f};
    w.push_back(kRegBase + BOARD_REG_BANK0 + BOARD_BANK_STRIDE * bank + BOARD_BANK_ALPHA);
    w.push_back(BOARD_PKT_WRITE | 8);
    for (float f : data) w.push_back(std::bit_cast<uint32_t>(f));
    w.push_back(command);
  }
};

double run(const char* name, const Stream& s, int triangles) {
  BoardSubmission sub{s.w.data(), static_cast<uint32_t>(4 * s.w.size()), kRegBase, {0, 0, kW, kH}, 0, nullptr};
  const auto start = std::chrono::steady_clock::now();
  const char* error = BoardSubmit(&sub);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%-44s %8d triangles %8.3f s%s%s\n", name, triangles, seconds, error ? "  refused: " : "",
              error ? error : "");
  return seconds;
}
}  // namespace

int main() {
  BoardSetScreenSize(kW, kH);
  // A full screen of triangles: two per 16 x 16 cell.
  Stream grid;
  int n = 0;
  for (int y = 0; y < kH; y += 16)
    for (int x = 0; x < kW; x += 16) {
      grid.vertex(0, x, y, 200, 0), grid.vertex(1, x + 16, y, 100, 0), grid.vertex(2, x, y + 16, 50, BOARD_DRAW_TRIANGLE);
      grid.vertex(0, x + 16, y + 16, 20, BOARD_DRAW_TRIANGLE);
      n += 2;
    }
  run("full screen of triangles (16 x 16 cells)", grid, n);
  // One polygon of 30,000 vertices covering most of the screen: a fan.
  Stream fan;
  constexpr int kVertices = 30000;
  const float cx = kW / 2.0f, cy = kH / 2.0f, radius = 500;
  fan.vertex(0, cx + radius, cy, 255, 0);
  fan.vertex(1, cx + radius * std::cos(6.2832f / kVertices), cy + radius * std::sin(6.2832f / kVertices), 128, 0);
  for (int k = 2; k < kVertices; ++k) {
    const float a = 6.2832f * k / kVertices;
    fan.vertex(k % 2 ? 1 : 2, cx + radius * std::cos(a), cy + radius * std::sin(a), 64, BOARD_DRAW_TRIANGLE);
  }
  run("polygon of 30,000 vertices", fan, kVertices - 2);
  return 0;
}
