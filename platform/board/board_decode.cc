// The board's DMA stream decoder. A submission is checked whole first (packet
// headers, register windows, lengths, draw commands) and refused before any
// of it acts; an accepted one is then run packet by packet into the register
// file, and every draw command adds a primitive to the log, the trace and the
// planes.
#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include "board_internal.h"

namespace {

// The address ranges the board decodes, by offset from the register base.
struct RegWindow {
  uint32_t first, end;  // offsets, end exclusive
  uint32_t storage;     // where the window's registers live in the file
  bool vertex;          // vertex banks: the command registers draw
  bool flat;            // the flat-shading alias
  bool loadable;        // register-load packets may write here
};
constexpr RegWindow kWindows[] = {
    {BOARD_REG_BANK0, BOARD_REG_BANK0 + 3 * BOARD_BANK_STRIDE, BOARD_REG_BANK0, true, false, false},
    {BOARD_REG_BANK0 + BOARD_REG_FLAT_ALIAS, BOARD_REG_BANK0 + BOARD_REG_FLAT_ALIAS + 3 * BOARD_BANK_STRIDE,
     BOARD_REG_BANK0, true, true, false},
    {BOARD_REG_CLIP_GROUP, BOARD_REG_CLIP_GROUP + 4 * BOARD_REG_CLIP_WORDS, BOARD_REG_CLIP_GROUP, false, false, true},
    {BOARD_REG_MIPMAP_GROUP, BOARD_REG_MIPMAP_GROUP + 4 * BOARD_REG_MIPMAP_WORDS, BOARD_REG_MIPMAP_GROUP, false, false,
     true},
    {BOARD_REG_RASTER_GROUP, BOARD_REG_RASTER_GROUP + 4 * BOARD_REG_RASTER_WORDS, BOARD_REG_RASTER_GROUP, false, false,
     true},
};

const RegWindow* findWindow(uint32_t offset, uint32_t words) {
  if (offset & 3) return nullptr;
  for (const RegWindow& w : kWindows)
    if (offset >= w.first && offset < w.end) return words <= (w.end - offset) / 4 ? &w : nullptr;
  return nullptr;
}

// What a draw-command word draws: kind and banks, or kind 0 for none and -1
// for a word the board does not know.
struct DrawShape {
  int kind;
  int banks[3];
};
DrawShape drawShape(uint32_t command) {
  if (command == BOARD_DRAW_NONE) return {0, {}};
  // A line word may carry the stipple position in its high bits.
  const uint32_t low = command & ~BOARD_DRAW_PERSPECTIVE & ~BOARD_DRAW_STIPPLE_OFFSET;
  if ((command & BOARD_DRAW_STIPPLE_OFFSET) && low != BOARD_DRAW_LINE01 && low != BOARD_DRAW_LINE12 &&
      low != BOARD_DRAW_LINE20)
    return {-1, {}};
  switch (low) {
    case BOARD_DRAW_POINT0: return {BOARD_PRIM_POINT, {0}};
    case BOARD_DRAW_POINT1: return {BOARD_PRIM_POINT, {1}};
    case BOARD_DRAW_POINT2: return {BOARD_PRIM_POINT, {2}};
    case BOARD_DRAW_LINE01: return {BOARD_PRIM_LINE, {0, 1}};
    case BOARD_DRAW_LINE12: return {BOARD_PRIM_LINE, {1, 2}};
    case BOARD_DRAW_LINE20: return {BOARD_PRIM_LINE, {2, 0}};
    case BOARD_DRAW_TRIANGLE: return {BOARD_PRIM_TRIANGLE, {0, 1, 2}};
    default: return {-1, {}};
  }
}

float regFloat(const BoardState& b, uint32_t offset) { return std::bit_cast<float>(b.reg[offset / 4]); }

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
  char text[256];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  return text;
}

// Checks one stream; empty when the board accepts it.
std::string checkStream(const uint32_t* w, uint32_t bytes, uint32_t regBase) {
  if (bytes % 4) return format("length of %u bytes is not a whole number of words", bytes);
  if (bytes && !w) return format("no data for %u bytes", bytes);
  const uint32_t words = bytes / 4;
  bool inLoad = false;
  for (uint32_t i = 0; i < words;) {
    const uint32_t at = i * 4;
    if (words - i < 2) return format("byte %u: packet header runs past the %u submitted bytes", at, bytes);
    const uint32_t addr = w[i], header = w[i + 1];
    const uint32_t kind = header & BOARD_PKT_KIND_MASK, n = header & BOARD_PKT_COUNT_MASK;
    const bool load = kind == BOARD_LOAD_FIRST || (kind == 0 && inLoad);
    if (kind != BOARD_PKT_WRITE && !load) return format("byte %u: unknown packet header 0x%08X", at, header);
    if (n == 0) return format("byte %u: empty packet (header 0x%08X)", at, header);
    if (n > words - i - 2)
      return format("byte %u: packet of %u data words runs past the %u submitted bytes", at, n, bytes);
    const RegWindow* win = findWindow(addr - regBase, n);
    if (!win || (load && !win->loadable))
      return format("byte %u: %s of %u words at register 0x%08X lies outside the board's windows", at,
                    load ? "register load" : "register write", n, addr);
    if (win->vertex) {
      // The command registers this packet writes, every 16 words.
      const uint32_t store = win->storage + (addr - regBase - win->first);
      for (uint32_t k = ((BOARD_BANK_COMMAND - (store & 0x3F)) & 0x3F) / 4; k < n; k += 16)
        if (drawShape(w[i + 2 + k]).kind < 0)
          return format("byte %u: unknown draw command 0x%X", at + 8 + 4 * k, w[i + 2 + k]);
    }
    inLoad = load;
    i += 2 + n;
  }
  return {};
}

void draw(BoardState& b, uint32_t command, const BoardRect& window) {
  const DrawShape shape = drawShape(command);
  if (shape.kind <= 0) return;
  BoardPrimitive p{};
  p.kind = static_cast<BoardPrimKind>(shape.kind);
  p.command = command;
  p.submission = b.counters.submissions + 1;
  p.count = shape.kind;
  uint32_t newest = 0;
  for (int i = 0; i < p.count; ++i) {
    const int bank = shape.banks[i];
    const uint32_t base = BOARD_REG_BANK0 + BOARD_BANK_STRIDE * bank;
    BoardVertex& v = p.v[i];
    v.x = regFloat(b, base + BOARD_BANK_X);
    v.y = regFloat(b, base + BOARD_BANK_Y);
    v.z = regFloat(b, base + BOARD_BANK_Z);
    v.a = regFloat(b, base + BOARD_BANK_ALPHA);
    v.r = regFloat(b, base + BOARD_BANK_RED);
    v.g = regFloat(b, base + BOARD_BANK_GREEN);
    v.b = regFloat(b, base + BOARD_BANK_BLUE);
    v.u = regFloat(b, base + BOARD_BANK_TEX_U);
    v.v = regFloat(b, base + BOARD_BANK_TEX_V);
    v.kt = regFloat(b, base + BOARD_BANK_TEX_KT);
    v.fog = regFloat(b, base + BOARD_BANK_FOG);
    v.bank = bank;
    if (i == 0 || b.bankStamp[bank] > newest) {
      newest = b.bankStamp[bank];
      p.flatVertex = i;
    }
  }
  p.flat = b.bankFlat[shape.banks[p.flatVertex]];
  ++b.counters.primitives;
  if (b.log.size() < kBoardLogLimit)
    b.log.push_back(p);
  else
    ++b.counters.droppedFromLog;
  BoardTracePrimitive(b, p);
  BoardRaster(b, p, window);
}

// Runs a checked stream.
void runStream(BoardState& b, const uint32_t* w, uint32_t words, uint32_t regBase, const BoardRect& window) {
  for (uint32_t i = 0; i < words;) {
    const uint32_t offset = w[i] - regBase, n = w[i + 1] & BOARD_PKT_COUNT_MASK;
    const uint32_t* d = w + i + 2;
    const RegWindow* win = findWindow(offset, n);
    uint32_t store = win->storage + (offset - win->first);
    if (!win->vertex) {
      std::memcpy(&b.reg[store / 4], d, 4 * n);
    } else {
      ++b.stamp;
      for (uint32_t k = 0; k < n; ++k, store += 4) {
        b.reg[store / 4] = d[k];
        const int bank = static_cast<int>((store - BOARD_REG_BANK0) / BOARD_BANK_STRIDE);
        if ((store & 0x3F) == BOARD_BANK_COMMAND) {
          draw(b, d[k], window);
        } else {
          b.bankStamp[bank] = b.stamp;
          b.bankFlat[bank] = win->flat;
        }
      }
    }
    ++b.counters.packets;
    i += 2 + n;
  }
}

// The kernel-loaded registers of the shared block, and the clear it asks for.
void takeSharedState(BoardState& b, const uint32_t* h, const BoardRect& window) {
  for (uint32_t k = 0; k < BOARD_REG_CLIP_WORDS; ++k) b.reg[BOARD_REG_CLIP_GROUP / 4 + k] = h[BOARD_HW_REG400 + k];
  for (uint32_t k = 0; k < BOARD_REG_MIPMAP_WORDS; ++k)
    b.reg[BOARD_REG_MIPMAP_GROUP / 4 + k] = h[BOARD_HW_REG500 + k];
  const uint32_t raster[BOARD_REG_RASTER_WORDS] = {
      h[BOARD_HW_REG5C0_TEXTURE], h[BOARD_HW_REG5C0_BORDER], h[BOARD_HW_REG5C0_BLEND], 0, h[BOARD_HW_REG5C0_FOG], 0,
      h[BOARD_HW_REG5C0_STIPPLE], 0, h[BOARD_HW_REG5C0_ENV]};
  std::memcpy(&b.reg[BOARD_REG_RASTER_GROUP / 4], raster, sizeof raster);
  BoardTakeKernelState(b, h);
  const uint32_t fast = h[BOARD_HW_FAST_CLEAR];
  if (fast & BOARD_FAST_CLEAR_REQUEST) {
    BoardRect r = window;
    if (!(fast & BOARD_FAST_CLEAR_COVERS)) {
      const auto* border = reinterpret_cast<const int32_t*>(h + BOARD_HW_CLEAR_BORDER);
      r.left = std::max(r.left, border[0]);
      r.top = std::max(r.top, border[1]);
      r.right = std::min(r.right, border[2]);
      r.bottom = std::min(r.bottom, border[3]);
    }
    BoardClearLocked(b, r, h[BOARD_HW_CLEAR_MASK], b.updateLoc, h[BOARD_HW_CLEAR_COLOR], h[BOARD_HW_CLEAR_COLOR_MASK],
                     h[BOARD_HW_CLEAR_DEPTH], h[BOARD_HW_CLEAR_STENCIL], BoardStencilWriteBits(b));
  }
}

// A thread's last submission may come from a destructor that runs as the
// thread ends (the runtime flushes the context current on it), after the
// thread's own objects with destructors are gone: what the board keeps for a
// caller has none. The refusal text is the thread's, read after the board's
// lock is let go; the copy of a submission is used under the lock only, and
// lives as long as the process.
thread_local char tError[256];

const char* keepError(const std::string& e) {
  if (e.empty()) return nullptr;
  std::snprintf(tError, sizeof tError, "%s", e.c_str());
  return tError;
}

std::vector<uint32_t>& submissionCopy() {
  static auto* copy = new std::vector<uint32_t>;
  return *copy;
}

}  // namespace

void BoardTakeKernelState(BoardState& b, const uint32_t* h) {
  b.updateLoc = h[BOARD_HW_UPDATE_LOC];
  b.writeMask = h[BOARD_HW_WRITE_MASK];
  b.depthMask = h[BOARD_HW_DEPTH_MASK];
  b.depthControl = h[BOARD_HW_DEPTH_CONTROL];
  b.zConst = h[BOARD_HW_ZCONST];
  b.colorMask = h[BOARD_HW_COLOR_MASK];
  b.stencilEnable = h[BOARD_HW_STENCIL_ENABLE];
  b.stencilMask = h[BOARD_HW_STENCIL_MASK];
  b.stencilOp = h[BOARD_HW_STENCIL_OP];
  b.stencilValue = h[BOARD_HW_STENCIL_VALUE];
  b.ropBlend = h[BOARD_HW_ROP_BLEND];
  b.blendA = h[BOARD_HW_BLEND_A];
  b.blendB = h[BOARD_HW_BLEND_B];
  b.word47 = h[BOARD_HW_WORD47];
  std::memcpy(b.polyStipple, h + BOARD_HW_POLY_STIPPLE, sizeof b.polyStipple);
}

BoardState& BoardGet() {
  static BoardState* b = new BoardState;  // lives as long as the process: the exit output reads it
  return *b;
}

const char* BoardCheckStream(const void* data, uint32_t bytes, uint32_t regBase) {
  return keepError(checkStream(static_cast<const uint32_t*>(data), bytes, regBase));
}

const char* BoardSubmit(const BoardSubmission* s) {
  BoardState& b = BoardGet();
  std::lock_guard<std::mutex> hold(b.lock);
  // The submission lives in the client's memory, which another of its threads
  // may change meanwhile: the board checks and runs its own copy.
  std::vector<uint32_t>& copy = submissionCopy();
  const auto* from = static_cast<const uint32_t*>(s->data);
  const uint32_t* w = nullptr;
  if (from) {
    copy.assign(from, from + s->bytes / 4);
    w = copy.data();
  }
  const std::string error = checkStream(w, s->bytes, s->regBase);
  if (!error.empty()) {
    ++b.counters.refused;
    if (b.errors.size() < kBoardErrorLimit) b.errors.push_back(error);
    BoardTraceComment(b, "refused: " + error);
    return keepError(error);
  }
  BoardEnsurePlanes(b);
  if (s->hwState) takeSharedState(b, s->hwState, s->window);
  runStream(b, w, s->bytes / 4, s->regBase, s->window);
  ++b.counters.submissions;
  b.counters.bytes += s->bytes;
  if (s->reemit) ++b.counters.reemits;
  BoardTraceFlush(b, s->bytes);
  return nullptr;
}

// ---- Test hooks -----------------------------------------------------------------

std::vector<BoardPrimitive> BoardTestPrimitives() {
  BoardState& b = BoardGet();
  std::lock_guard<std::mutex> hold(b.lock);
  return b.log;
}

std::vector<std::string> BoardTestErrors() {
  BoardState& b = BoardGet();
  std::lock_guard<std::mutex> hold(b.lock);
  return b.errors;
}

BoardCounters BoardTestCounters() {
  BoardState& b = BoardGet();
  std::lock_guard<std::mutex> hold(b.lock);
  return b.counters;
}

uint32_t BoardTestRegister(uint32_t offset) {
  BoardState& b = BoardGet();
  std::lock_guard<std::mutex> hold(b.lock);
  const RegWindow* win = findWindow(offset, 1);
  return win ? b.reg[(win->storage + offset - win->first) / 4] : 0;
}

void BoardTestReset() {
  BoardState& b = BoardGet();
  std::lock_guard<std::mutex> hold(b.lock);
  std::memset(b.reg, 0, sizeof b.reg);
  for (int i = 0; i < 3; ++i) b.bankStamp[i] = 0, b.bankFlat[i] = false;
  b.stamp = 0;
  b.updateLoc = BOARD_UPDATE_FRONT;
  b.writeMask = b.depthMask = b.depthControl = b.zConst = 0;
  b.colorMask = 0xFFFFFFFF;
  b.ropBlend = 0x03030303, b.blendA = b.blendB = b.word47 = 0;
  for (auto* plane : {&b.front, &b.back, &b.depth, &b.stencil}) std::fill(plane->begin(), plane->end(), 0u);
  b.texture.clear();
  b.log.clear();
  b.errors.clear();
  b.counters = {};
}
