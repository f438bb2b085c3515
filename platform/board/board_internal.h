// Shared inside the board model's drawing side.
#pragma once
#include <cstdio>
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>
#include "board.h"
#include "board_stream.h"
#include "board_test.h"

// Registers 0x000..0x5FF from the register base; the flat alias has no
// storage of its own.
constexpr uint32_t kBoardRegBytes = 0x600;
constexpr size_t kBoardLogLimit = 100000;
constexpr size_t kBoardErrorLimit = 1000;

struct BoardState {
  std::mutex lock;
  uint32_t reg[kBoardRegBytes / 4] = {};
  // Per bank: when its vertex registers were last written, and whether through the alias.
  uint32_t bankStamp[3] = {};
  bool bankFlat[3] = {};
  uint32_t stamp = 0;
  // Kernel-loaded state from the last shared block.
  uint32_t updateLoc = BOARD_UPDATE_FRONT;
  uint32_t writeMask = 0, depthMask = 0, depthControl = 0, zConst = 0;
  uint32_t colorMask = 0xFFFFFFFF;
  uint32_t stencilEnable = 0, stencilMask = 0, stencilOp = 0, stencilValue = 0;
  uint32_t ropBlend = 0x03030303, blendA = 0, blendB = 0, word47 = 0;
  uint32_t polyStipple[32] = {};

  bool sized = false;  // planes allocated (the first use sizes them to the default screen)
  int width = 0, height = 0;
  std::vector<uint32_t> front, back, depth, stencil;
  // The parts of the screen the drawing window owns (none: all of it), as
  // BoardSetVisible gave them.
  std::vector<BoardRect> visible;
  std::vector<uint8_t> texture;  // texture memory, grown to the last line written

  std::vector<BoardPrimitive> log;
  std::vector<std::string> errors;
  BoardCounters counters = {};

  FILE* trace = nullptr;
  std::string framePath;
  // The front buffer as last written to framePath: a swap that leaves it the
  // same writes no new file (a PNG of the screen takes about 0.1 s).
  std::vector<uint32_t> frameWritten;
};

// The one board; its lock is held by every exported call.
BoardState& BoardGet();
// Makes sure the planes exist (the first call sizes them to the default screen).
void BoardEnsurePlanes(BoardState& b);
std::vector<uint32_t>* BoardPlane(BoardState& b, int plane);
// Draws one decoded primitive into the planes, clipped to the window.
void BoardRaster(BoardState& b, const BoardPrimitive& p, const BoardRect& window);
// The kernel-loaded fragment state of a shared block (no clear).
void BoardTakeKernelState(BoardState& b, const uint32_t* h);
// The stencil plane takes the clear value through stencilMask (bits 0-3).
// The rectangle r held to each visible part (to the screen's own r where
// no part is given): fn(part) for each part it meets.
template <class Fn>
void BoardEachVisiblePart(const BoardState& b, const BoardRect& r, Fn fn) {
  if (b.visible.empty()) return fn(r);
  for (const BoardRect& v : b.visible) {
    const BoardRect part{std::max(r.left, v.left), std::max(r.top, v.top), std::min(r.right, v.right),
                         std::min(r.bottom, v.bottom)};
    if (part.left < part.right && part.top < part.bottom) fn(part);
  }
}
void BoardClearLocked(BoardState& b, const BoardRect& rect, uint32_t mask, uint32_t updateLoc, uint32_t color,
                      uint32_t colorMask, uint32_t depth, uint32_t stencil, uint32_t stencilMask);
// The stencil bits the write-mask word of the kernel-loaded state opens
// (its bits 28-31): stencil clears, stencil images and stencil operations
// write only those.
inline uint32_t BoardStencilWriteBits(const BoardState& b) { return b.writeMask >> 28; }
// Trace lines (no-ops while the trace is off).
void BoardTracePrimitive(BoardState& b, const BoardPrimitive& p);
void BoardTraceFlush(BoardState& b, uint32_t bytes);
void BoardTraceComment(BoardState& b, const std::string& text);
bool BoardWriteFrameLocked(BoardState& b, const char* path);
// The frame output at a swap, a present and the process's end: the front
// buffer to framePath where it set one and the buffer changed since.
void BoardOutputFrameLocked(BoardState& b);
