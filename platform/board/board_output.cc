// The board model's outputs for tools and tests: a text trace of the decoded
// stream and PNG frames of the front colour buffer.
//
// Trace: one line per primitive drawn, the kind ("point", "line", "tri") and
// per vertex "x y z a r g b u v" as the registers held them (shortest float
// text that reads back to the same value), single spaces; "flush N" after
// each accepted submission of N bytes; lines starting with '#' are comments.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include "board_internal.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

void appendFloat(std::string& line, float f) {
  char text[32];
  const auto r = std::to_chars(text, text + sizeof text, f);
  line.push_back(' ');
  line.append(text, r.ptr);
}

// Writes the last frame and closes the trace when the process ends.
void atExit() {
  BoardState& b = BoardGet();
  std::lock_guard<std::mutex> hold(b.lock);
  BoardOutputFrameLocked(b);
  if (b.trace) std::fclose(b.trace);
  b.trace = nullptr;
}

}  // namespace

void BoardTracePrimitive(BoardState& b, const BoardPrimitive& p) {
  if (!b.trace) return;
  static const char* const kKinds[] = {"", "point", "line", "tri"};
  std::string line = kKinds[p.kind];
  for (int i = 0; i < p.count; ++i) {
    const BoardVertex& v = p.v[i];
    for (float f : {v.x, v.y, v.z, v.a, v.r, v.g, v.b, v.u, v.v}) appendFloat(line, f);
  }
  line.push_back('\n');
  std::fputs(line.c_str(), b.trace);
}

void BoardTraceFlush(BoardState& b, uint32_t bytes) {
  if (b.trace) std::fprintf(b.trace, "flush %u\n", bytes);
}

void BoardTraceComment(BoardState& b, const std::string& text) {
  if (b.trace) std::fprintf(b.trace, "# %s\n", text.c_str());
}

bool BoardWriteFrameLocked(BoardState& b, const char* path) {
  BoardEnsurePlanes(b);
  if (b.width == 0 || b.height == 0) return false;
  std::vector<uint8_t> rgb(static_cast<size_t>(b.width) * b.height * 3);
  for (size_t i = 0; i < b.front.size(); ++i) {
    const uint32_t p = b.front[i];
    rgb[3 * i] = static_cast<uint8_t>(p >> 16);
    rgb[3 * i + 1] = static_cast<uint8_t>(p >> 8);
    rgb[3 * i + 2] = static_cast<uint8_t>(p);
  }
  // Written beside the file and renamed over it, so that a reader (or a
  // process ending while a frame is written) never meets half a picture.
  const std::string part = std::string(path) + ".part";
  // Each row through the Sub filter, with stb's quickest matching: half the
  // time of its default choice of filter for each row, at about the same size.
  stbi_write_force_png_filter = 1;
  stbi_write_png_compression_level = 1;
  if (!stbi_write_png(part.c_str(), b.width, b.height, 3, rgb.data(), b.width * 3)) return false;
  return std::rename(part.c_str(), path) == 0;
}

void BoardOutputFrameLocked(BoardState& b) {
  if (b.framePath.empty()) return;
  BoardEnsurePlanes(b);
  if (b.front == b.frameWritten) return;
  if (BoardWriteFrameLocked(b, b.framePath.c_str())) b.frameWritten = b.front;
}

bool BoardWriteFrame(const char* path) {
  BoardState& b = BoardGet();
  std::lock_guard<std::mutex> hold(b.lock);
  return BoardWriteFrameLocked(b, path);
}

bool BoardSetOutputs(const char* tracePath, const char* framePath) {
  BoardState& b = BoardGet();
  std::lock_guard<std::mutex> hold(b.lock);
  static bool exitHook = false;
  if (!exitHook) std::atexit(atExit);
  exitHook = true;
  if (b.trace) std::fclose(b.trace);
  b.trace = nullptr;
  b.framePath = framePath ? framePath : "";
  b.frameWritten.clear();
  if (!tracePath || !*tracePath) return true;
  b.trace = std::fopen(tracePath, "w");
  if (!b.trace) return false;
  std::fputs("# board trace: kind, then x y z a r g b u v per vertex; flush N after each submission\n", b.trace);
  return true;
}
