// Shared inside the board's hardware model.
#pragma once
#include <cstdint>
#include <map>
#include <unordered_map>
#include "hw_board.h"

// The DDC bus of one head: an open-drain clock and data line that the driver
// and the monitor's EEPROM pull low. The EEPROM is a plain I2C slave.
struct HwDdcBus {
  HwMonitor monitor;
  bool masterScl = true, masterSda = true;  // true: released
  bool slaveSda = true;
  enum State { Idle, Address, AckAddress, Write, AckWrite, Read, AckRead } state = Idle;
  int bit = 0;
  uint8_t shift = 0, pointer = 0, out = 0;
  bool ack = false, reading = false, open = false;
  HwDdcStats stats{};

  bool scl() const { return !monitor.linesLow && masterScl; }
  bool sda() const { return !monitor.linesLow && masterSda && slaveSda; }
  void drive(bool sclHigh, bool sdaHigh);

 private:
  void rising();
  void falling();
};

struct HwRamdac {
  uint8_t id = 0;  // 0: not fitted
  uint8_t index = 0;
  uint8_t paletteAddress = 0;
  int component = 0;
  uint32_t palette[256] = {};
  uint8_t readMask = 0xFF;
  uint8_t reg[256] = {};
  uint8_t pllIndex = 0;  // indirect 0x2C: pixel bits 0-1, memory bits 2-3, loop bits 4-5
  uint8_t pixel[3] = {}, memory[3] = {}, loop[3] = {};
};

struct HwChip {
  HwChipConfig cfg;
  uint8_t pci[256] = {};
  uint32_t bar0 = 0, bar1 = 0, ioBar = 0;
  std::unordered_map<uint32_t, uint32_t> regs;     // register window, by dword offset
  uint8_t boardBytes[64] = {};                     // 0x38080..0x380BF
  std::unordered_map<uint32_t, uint32_t> command;  // command window
  std::unordered_map<uint32_t, uint32_t> frame;    // frame-buffer window
  std::unordered_map<uint32_t, uint32_t> texture;  // texture memory
  HwRamdac dac[2];
  HwDdcBus ddc[2];
  uint32_t patternSize = 0;  // size of the last full-screen fill (calibration)
  std::vector<HwDmaRecord> dma;
  uint32_t ioIndex = 0;
};

// RAMDAC direct registers (n = 0..15) of RAMDAC d.
uint8_t HwDacReadDirect(HwChip& chip, int d, unsigned n);
void HwDacWriteDirect(HwChip& chip, int d, unsigned n, uint8_t value);
uint32_t HwPllKHz(const uint8_t nmp[3]);
