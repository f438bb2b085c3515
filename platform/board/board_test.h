// Test hooks of the board model: what it decoded, what it refused, its
// register file and its pixels.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "board.h"

#define BOARD_TEST_API __attribute__((visibility("default")))

enum BoardPrimKind : int { BOARD_PRIM_POINT = 1, BOARD_PRIM_LINE = 2, BOARD_PRIM_TRIANGLE = 3 };

// A vertex as its bank held it when the draw command arrived.
struct BoardVertex {
  float x, y, z;     // window position; z as the depth register holds it
  float a, r, g, b;  // colour registers
  float u, v;        // texture registers
  float kt;          // the level-of-detail word
  float fog;
  int bank;
};

struct BoardPrimitive {
  BoardPrimKind kind;
  uint32_t command;    // the draw-command word as written
  bool flat;           // the last vertex written came through the flat-shading alias
  int flatVertex;      // the vertex whose colour a flat primitive takes
  uint32_t submission; // 1 for the first accepted submission since reset
  int count;           // 1, 2 or 3
  BoardVertex v[3];
};

struct BoardCounters {
  uint32_t submissions;  // accepted
  uint32_t refused;
  uint32_t bytes;        // of accepted submissions
  uint32_t packets;
  uint32_t primitives;   // drawn
  uint32_t droppedFromLog;  // drawn but not kept: the log was full
  uint32_t reemits;      // accepted submissions with the re-emit flag
  uint32_t clears;
  uint32_t swaps;
};

// The decoded primitives since reset (at most the first 100000 are kept).
BOARD_TEST_API std::vector<BoardPrimitive> BoardTestPrimitives();
BOARD_TEST_API std::vector<std::string> BoardTestErrors();
BOARD_TEST_API BoardCounters BoardTestCounters();
// A register by its offset from the register base (the flat alias reads the
// bank); 0 outside the board's windows.
BOARD_TEST_API uint32_t BoardTestRegister(uint32_t offset);
// A pixel of a plane; 0 outside the screen or for an unknown plane.
BOARD_TEST_API uint32_t BoardTestPixel(int plane, int x, int y);
// The 32-bit word of texture memory at a (word-aligned) address; 0 where
// nothing was written.
BOARD_TEST_API uint32_t BoardTestTextureWord(uint32_t address);
// Registers, logs, counters, planes and texture memory back to zero; outputs and screen size stay.
BOARD_TEST_API void BoardTestReset();
