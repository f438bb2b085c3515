// The display driver's link to the board model: submissions, swaps, the
// screen size, and the outputs the environment asks for.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include "board/board.h"
#include "display_internal.h"

namespace {
// Q7150_BOARD=discard checks and accepts submissions but hands nothing on;
// Q7150_TRACE and Q7150_FRAME name the board's trace and frame outputs.
bool discard() {
  static const bool d = [] {
    const char* v = std::getenv("Q7150_BOARD");
    return v && std::strcmp(v, "discard") == 0;
  }();
  return d;
}

void setUpOutputs() {
  static std::once_flag once;
  std::call_once(once, [] { BoardSetOutputs(std::getenv("Q7150_TRACE"), std::getenv("Q7150_FRAME")); });
}

BoardRect boardRect(const RECT& r) { return BoardRect{r.left, r.top, r.right, r.bottom}; }
}  // namespace

bool DispSubmitToBoard(HWND, const uint8_t* bytes, uint32_t count, bool reemit, const RECT& window,
                       const GlSharedHwState* shared, std::string* error) {
  if (discard()) {
    const char* e = BoardCheckStream(bytes, count, kDispBoardRegBase);
    if (e) *error = e;
    return e == nullptr;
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
  if (discard()) return;
  setUpOutputs();
  BoardRect r = boardRect(window);
  BoardSwap(&r);
}

void DispBoardPresent() {
  if (discard()) return;
  setUpOutputs();
  BoardPresent();
}

void DispBoardScreenSize(LONG width, LONG height) { BoardSetScreenSize(width, height); }
