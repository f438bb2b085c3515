// The display driver's link to the board model: submissions, swaps, the
// screen size, and the outputs the environment asks for.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include "board/board.h"
#include "display_internal.h"
#include "nt/nt_environment.h"

// The display driver hands the board the context's block as the client laid
// it out: the board's word indexes must be the client's.
namespace {
constexpr bool same(int board, int client) { return board == client; }
}  // namespace
static_assert(same(BOARD_HW_WORDS, GLSHW_WORDS) && same(BOARD_HW_FAST_CLEAR, GLSHW_FASTCLEAR) &&
              same(BOARD_HW_CLEAR_MASK, GLSHW_CLEAR_REQUEST) && same(BOARD_HW_UPDATE_LOC, GLSHW_MAIN_LOC) &&
              same(BOARD_HW_REG400, GLSHW_CLIP) && same(BOARD_HW_REG5C0_TEXTURE, GLSHW_TEXTURE) &&
              same(BOARD_HW_REG5C0_BORDER, GLSHW_TEX_BORDER) && same(BOARD_HW_REG5C0_BLEND, GLSHW_ALPHA_BLEND) &&
              same(BOARD_HW_REG5C0_FOG, GLSHW_FOG) && same(BOARD_HW_REG5C0_ENV, GLSHW_TEX_ENV) &&
              same(BOARD_HW_REG5C0_STIPPLE, GLSHW_LINE_STIPPLE) && same(BOARD_HW_WORD47, GLSHW_WORD47) &&
              same(BOARD_HW_REG500, GLSHW_MIP) && same(BOARD_HW_COLOR_MASK, GLSHW_COLOR_MASK) &&
              same(BOARD_HW_ROP_BLEND, GLSHW_ROP_BLEND) && same(BOARD_HW_POLY_STIPPLE, GLSHW_POLY_STIPPLE) &&
              same(BOARD_HW_BLEND_A, GLSHW_BLEND_A) && same(BOARD_HW_BLEND_B, GLSHW_BLEND_B) &&
              same(BOARD_HW_WRITE_MASK, GLSHW_WRITE_MASK) && same(BOARD_HW_ZCONST, GLSHW_ZCONST) &&
              same(BOARD_HW_DEPTH_MASK, GLSHW_DEPTH_MASK) && same(BOARD_HW_DEPTH_CONTROL, GLSHW_DEPTH_CONTROL) &&
              same(BOARD_HW_STENCIL_ENABLE, GLSHW_STENCIL_ENABLE) && same(BOARD_HW_STENCIL_MASK, GLSHW_STENCIL_MASK) &&
              same(BOARD_HW_STENCIL_OP, GLSHW_STENCIL_OP) && same(BOARD_HW_STENCIL_VALUE, GLSHW_STENCIL_VALUE));

namespace {
// Q7150_BOARD=discard accepts what the display driver's own checks passed and
// hands nothing on (no packet is decoded); check also runs the board's checks
// of the stream, then drops it; anything else draws. Looked up again whenever
// SetEnvironmentVariableA has changed the environment, so a program (or test)
// may switch it between submissions.
// Q7150_TRACE and Q7150_FRAME name the board's trace and frame outputs.
enum class BoardMode { draw, check, discard };
BoardMode lookUpBoardMode() {
  const char* v = std::getenv("Q7150_BOARD");
  if (!v) return BoardMode::draw;
  if (std::strcmp(v, "discard") == 0) return BoardMode::discard;
  if (std::strcmp(v, "check") == 0) return BoardMode::check;
  return BoardMode::draw;
}
BoardMode boardMode() {
  // (the environment's count of changes with the mode read at it, in one
  // word, so that a thread never pairs one count with another's mode)
  static std::atomic<uint64_t> seen{~uint64_t{0}};
  const uint64_t changes = NtEnvironmentChanges();
  uint64_t s = seen.load(std::memory_order_relaxed);
  if (s >> 8 != changes) {
    s = changes << 8 | static_cast<uint64_t>(lookUpBoardMode());
    seen.store(s, std::memory_order_relaxed);
  }
  return static_cast<BoardMode>(s & 0xFF);
}
bool drawing() { return boardMode() == BoardMode::draw; }

void setUpOutputs() {
  static std::once_flag once;
  std::call_once(once, [] { BoardSetOutputs(std::getenv("Q7150_TRACE"), std::getenv("Q7150_FRAME")); });
}

BoardRect boardRect(const RECT& r) { return BoardRect{r.left, r.top, r.right, r.bottom}; }

// Q7150_STREAM_DIGEST names a file to which the process appends, when it ends,
// one line: its command line, a digest of everything it handed the board
// (submissions with the shared block's words, texture loads) and their count.
// Two runs of the test suite that gave the board the same streams write the
// same lines.
class StreamDigest {
 public:
  void add(const void* data, size_t bytes) {
    const auto* p = static_cast<const uint8_t*>(data);
    std::lock_guard<std::mutex> hold(lock_);
    for (size_t i = 0; i < bytes; ++i) hash_ = (hash_ ^ p[i]) * 0x100000001B3ull;
    ++items_;
  }
  ~StreamDigest() {
    const char* file = std::getenv("Q7150_STREAM_DIGEST");
    if (!file || !items_) return;
    std::string cmd;
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    for (char c; in.get(c);) cmd += c ? c : ' ';
    const size_t exe = cmd.find(' '), dir = cmd.rfind('/', exe);
    if (dir != std::string::npos) cmd.erase(0, dir + 1);  // the same in every checkout
    if (FILE* f = std::fopen(file, "a")) {
      std::fprintf(f, "%s| %016llx %llu\n", cmd.c_str(), static_cast<unsigned long long>(hash_),
                   static_cast<unsigned long long>(items_));
      std::fclose(f);
    }
  }

 private:
  std::mutex lock_;
  uint64_t hash_ = 0xCBF29CE484222325ull;
  uint64_t items_ = 0;
};
StreamDigest digest;
bool digesting() {
  static const bool on = std::getenv("Q7150_STREAM_DIGEST") != nullptr;
  return on;
}
}  // namespace

bool DispSubmitToBoard(HWND, const uint8_t* bytes, uint32_t count, bool reemit, const RECT& window,
                       const GlSharedHwState* shared, std::string* error) {
  if (digesting()) {
    digest.add(bytes, count);
    if (shared) digest.add(shared->w, sizeof shared->w);
  }
  switch (boardMode()) {
    case BoardMode::discard: return true;
    case BoardMode::check: {
      const char* e = BoardCheckStream(bytes, count, kDispBoardRegBase);
      if (e) *error = e;
      return e == nullptr;
    }
    case BoardMode::draw: break;
  }
  setUpOutputs();
  BoardSubmission s{};
  s.data = bytes;
  s.bytes = count;
  s.regBase = kDispBoardRegBase;
  s.window = boardRect(window);
  s.reemit = reemit;
  s.hwState = shared ? shared->w : nullptr;
  const char* e = BoardSubmit(&s);
  if (e) *error = e;
  return e == nullptr;
}

void DispBoardSwap(const RECT& window) {
  if (!drawing()) return;
  setUpOutputs();
  BoardRect r = boardRect(window);
  BoardSwap(&r);
}

void DispBoardSetVisible(const std::vector<RECT>& parts) {
  std::vector<BoardRect> r;
  for (const RECT& p : parts) r.push_back(boardRect(p));
  BoardSetVisible(r.data(), static_cast<int>(r.size()));
}

void DispBoardPresent() {
  if (!drawing()) return;
  setUpOutputs();
  BoardPresent();
}

void DispBoardScreenSize(LONG width, LONG height) { BoardSetScreenSize(width, height); }

void DispBoardLoadTexture(uint32_t address, uint32_t wordsPerRow, uint32_t rows, const uint32_t* words) {
  if (digesting()) {
    const uint32_t head[3] = {address, wordsPerRow, rows};
    digest.add(head, sizeof head);
    digest.add(words, size_t{wordsPerRow} * rows * 4);
  }
  if (drawing()) BoardWriteTexture(address, wordsPerRow, rows, words);
}
