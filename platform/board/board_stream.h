// The board's DMA stream as the board model reads it: packet headers, register
// offsets and draw-command words. The driver writes the stream with names of its
// own; the model's tests and the board benchmark write theirs with these.
// Register offsets are from the board register base that the client addresses
// registers by.
#pragma once
#include <cstdint>

// ---- Packets ------------------------------------------------------------------
// Every packet is a register address word, a header word and the data words
// written to consecutive registers from that address.
constexpr uint32_t BOARD_PKT_WRITE = 0x80000000u;     // register write: OR the data-word count
constexpr uint32_t BOARD_LOAD_FIRST = 0xFE000000u;  // first register-load packet of a load: OR the count
// Later register-load packets of the same load carry the count alone.
constexpr uint32_t BOARD_PKT_KIND_MASK = 0xFF000000u;
constexpr uint32_t BOARD_PKT_COUNT_MASK = 0x00FFFFFFu;

// ---- Vertex register banks --------------------------------------------------
// Three banks of 16 registers; a packet through the flat-shading alias (0x100
// above a bank) writes the same registers.
constexpr uint32_t BOARD_REG_BANK0 = 0x200;
constexpr uint32_t BOARD_REG_BANK1 = 0x240;
constexpr uint32_t BOARD_REG_BANK2 = 0x280;
constexpr uint32_t BOARD_REG_FLAT_ALIAS = 0x100;
constexpr uint32_t BOARD_BANK_STRIDE = 0x40;
constexpr uint32_t BOARD_REG_DRAW_COMMAND = 0x23C;  // bank 0's draw-command register

// Registers of a bank (offsets from the bank).
constexpr uint32_t BOARD_BANK_TEX_U = 0x10;
constexpr uint32_t BOARD_BANK_TEX_V = 0x14;
constexpr uint32_t BOARD_BANK_TEX_KT = 0x18;
constexpr uint32_t BOARD_BANK_FOG = 0x1C;
constexpr uint32_t BOARD_BANK_ALPHA = 0x20;
constexpr uint32_t BOARD_BANK_RED = 0x24;
constexpr uint32_t BOARD_BANK_GREEN = 0x28;
constexpr uint32_t BOARD_BANK_BLUE = 0x2C;
constexpr uint32_t BOARD_BANK_X = 0x30;
constexpr uint32_t BOARD_BANK_Y = 0x34;
constexpr uint32_t BOARD_BANK_Z = 0x38;
constexpr uint32_t BOARD_BANK_COMMAND = 0x3C;

// ---- Draw commands -------------------------------------------------------------
// Written into a bank's command register; 0 loads the vertex without drawing.
constexpr uint32_t BOARD_DRAW_NONE = 0;
constexpr uint32_t BOARD_DRAW_POINT0 = 1;      // point from bank 0
constexpr uint32_t BOARD_DRAW_POINT1 = 5;      // point from bank 1
constexpr uint32_t BOARD_DRAW_POINT2 = 9;      // point from bank 2
constexpr uint32_t BOARD_DRAW_LINE01 = 0x62;   // line from bank 0 to bank 1
constexpr uint32_t BOARD_DRAW_LINE12 = 0x66;   // line from bank 1 to bank 2
constexpr uint32_t BOARD_DRAW_LINE20 = 0x6A;   // line from bank 2 to bank 0
constexpr uint32_t BOARD_DRAW_TRIANGLE = 3;    // triangle of banks 0, 1, 2
constexpr uint32_t BOARD_DRAW_PERSPECTIVE = 0x10;  // set in every non-zero word under perspective
// Line words: bits 21-31 hold the signed line-stipple position of the line's
// first pixel relative to its major coordinate (the pattern counter of a
// pixel is its major coordinate plus this offset).
constexpr uint32_t BOARD_DRAW_STIPPLE_OFFSET = 0xFFE00000u;
constexpr int BOARD_DRAW_STIPPLE_SHIFT = 21;

// ---- Raster-group words -------------------------------------------------------------
constexpr uint32_t BOARD_TEXCTL_POLY_STIPPLE = 0x40000000u;  // polygon stipple on (texture control word)
constexpr uint32_t BOARD_TEXCTL_FOG = 0x20000000u;           // fog on
// Fog colour word: red in bits 22-31, green 12-21, blue 2-11, each 0..255.
// Line stipple word: bit 31 on, bits 27-30 log2 of the repeat factor, bits 0-15 the pattern.
constexpr uint32_t BOARD_STIPPLE_ON = 0x80000000u;
// Mode word (clip group): both antialiasing bits set, points, lines and
// polygons are drawn with coverage.
constexpr uint32_t BOARD_MODE_ANTIALIAS = 0x44;
// Width and format word (clip group): bits 11-15 the line width or point size
// in pixels, below and above them the frame-buffer format.
constexpr int BOARD_WIDTH_SHIFT = 11;
constexpr uint32_t BOARD_WIDTH_MASK = 0x1F;

// ---- Register-load groups --------------------------------------------------------
constexpr uint32_t BOARD_REG_CLIP_GROUP = 0x400;  // 6 words: clip right, bottom, left, top (<< 4), mode, width and format
constexpr uint32_t BOARD_REG_CLIP_WORDS = 6;
constexpr uint32_t BOARD_REG_MIPMAP_GROUP = 0x500;  // 13 words: mipmap base levels
constexpr uint32_t BOARD_REG_MIPMAP_WORDS = 13;
constexpr uint32_t BOARD_REG_RASTER_GROUP = 0x5C0;  // 9 words: texture, border, blend, -, fog, -, stipple, -, env
constexpr uint32_t BOARD_REG_RASTER_WORDS = 9;

constexpr uint32_t BOARD_REG_CLIP_RIGHT = 0x400;
constexpr uint32_t BOARD_REG_CLIP_BOTTOM = 0x404;
constexpr uint32_t BOARD_REG_CLIP_LEFT = 0x408;
constexpr uint32_t BOARD_REG_CLIP_TOP = 0x40C;
constexpr uint32_t BOARD_REG_MODE = 0x410;
constexpr uint32_t BOARD_REG_WIDTH_FORMAT = 0x414;
constexpr uint32_t BOARD_REG_TEXTURE_CONTROL = 0x5C0;
constexpr uint32_t BOARD_REG_TEXTURE_BORDER = 0x5C4;
constexpr uint32_t BOARD_REG_ALPHA_BLEND = 0x5C8;
constexpr uint32_t BOARD_REG_FOG_COLOR = 0x5D0;
constexpr uint32_t BOARD_REG_LINE_STIPPLE = 0x5D8;
constexpr uint32_t BOARD_REG_TEXTURE_ENV = 0x5E0;
