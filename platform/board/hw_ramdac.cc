// The RAMDACs: palette, read mask, indirect registers, the pixel, memory and
// loop PLLs (with the programmed frequency decoded), the signature register
// and the general-purpose pins that carry a 0x304 board's DDC lines.
#include "hw_internal.h"

namespace {
constexpr uint32_t kRefClock100Hz = 143182;  // 14.31818 MHz crystal

// The signature the RAMDAC computes over the calibration pattern at a screen
// size when the pixel phase is right; 0 for a size with no known pattern.
struct PatternSignature { uint16_t w, h; bool twelveBit; uint16_t signature; };
constexpr PatternSignature kSignatures[] = {
    {1280, 1024, false, 0xC688}, {1024, 768, false, 0x9E80}, {800, 600, false, 0xC45E}, {640, 480, false, 0x553A},
    {1280, 1024, true, 0x64D9},  {1024, 768, true, 0x63EB},  {800, 600, true, 0x4B1B},  {640, 480, true, 0x5D73},
    {1920, 1080, false, 0x343D}, {1600, 1200, true, 0x415F}, {1304, 1141, false, 0x84A9}, {640, 1024, true, 0x64D9},
};

uint16_t signature(const HwChip& c) {
  uint32_t w = c.patternSize & 0xFFFF, h = c.patternSize >> 16;
  auto reg600 = c.regs.find(0x600);
  bool twelve = reg600 != c.regs.end() && (reg600->second & 0x40);
  uint16_t truth = 0;
  for (const PatternSignature& s : kSignatures)
    if (s.w == w && s.h == h && s.twelveBit == twelve) truth = s.signature;
  uint8_t phase = c.boardBytes[0x37];  // board byte 0x380B7
  bool right = c.cfg.goodPhase == 0xFF || phase == c.cfg.goodPhase;
  return right ? truth : static_cast<uint16_t>(truth ^ 0x5A5A ^ phase);
}

// One of the three PLLs behind indirect registers 0x2D, 0x2E, 0x2F; the PLL
// address register 0x2C holds a two-bit index per PLL that steps on each access.
uint8_t* pllData(HwRamdac& r, uint8_t reg, int* shift) {
  *shift = reg == 0x2D ? 0 : reg == 0x2E ? 2 : 4;
  return reg == 0x2D ? r.pixel : reg == 0x2E ? r.memory : r.loop;
}

void indirectWrite(HwChip& c, int d, uint8_t index, uint8_t v) {
  HwRamdac& r = c.dac[d];
  if (index == 0x2D || index == 0x2E || index == 0x2F) {
    int shift;
    uint8_t* data = pllData(r, index, &shift);
    unsigned i = (r.pllIndex >> shift) & 3;
    if (i < 3) {
      data[i] = v;
      r.pllIndex = static_cast<uint8_t>((r.pllIndex & ~(3u << shift)) | ((i + 1) << shift));
    }
    return;
  }
  r.reg[index] = v;
  if (index == 0x2C) r.pllIndex = v & 0x3F;
  if (index == 0x2A && c.cfg.deviceId == 0x304) c.ddc[d].drive(!(v & 1), !(v & 2));
}

uint8_t indirectRead(HwChip& c, int d, uint8_t index) {
  HwRamdac& r = c.dac[d];
  switch (index) {
    case 0x2D:
    case 0x2E:
    case 0x2F: {
      int shift;
      uint8_t* data = pllData(r, index, &shift);
      unsigned i = (r.pllIndex >> shift) & 3;
      if (i == 3) return (data[2] & 0x80) ? 0x40 : 0;  // status: locked while running
      r.pllIndex = static_cast<uint8_t>((r.pllIndex & ~(3u << shift)) | ((i + 1) << shift));
      return data[i];
    }
    case 0x2B:
      if (c.cfg.deviceId != 0x304) return r.reg[0x2B];
      return static_cast<uint8_t>((r.reg[0x2B] & 0xFC) | (c.ddc[d].scl() ? 1 : 0) | (c.ddc[d].sda() ? 2 : 0));
    case 0x3C: return static_cast<uint8_t>(signature(c));
    case 0x3D: return static_cast<uint8_t>(signature(c) >> 8);
    case 0x3F: return r.id;
    default: return r.reg[index];
  }
}
}  // namespace

uint32_t HwPllKHz(const uint8_t nmp[3]) {
  if (!(nmp[2] & 0x80)) return 0;
  uint32_t n = nmp[0] & 0x3F, m = nmp[1] & 0x3F, p = nmp[2] & 3;
  if (n >= 65) return 0;
  uint64_t f100 = 8ull * kRefClock100Hz * (65 - m) / (65 - n);
  return static_cast<uint32_t>((f100 >> p) / 10);
}

uint8_t HwDacReadDirect(HwChip& c, int d, unsigned n) {
  HwRamdac& r = c.dac[d & 1];
  if (!r.id) return 0xFF;  // not fitted: the bus floats
  switch (n) {
    case 0: return r.index;
    case 1: {
      uint8_t v = static_cast<uint8_t>(r.palette[r.paletteAddress] >> (16 - 8 * r.component));
      if (++r.component == 3) r.component = 0, ++r.paletteAddress;
      return v;
    }
    case 2: return r.readMask;
    case 0xA: return indirectRead(c, d & 1, r.index);
    default: return 0;
  }
}

void HwDacWriteDirect(HwChip& c, int d, unsigned n, uint8_t v) {
  HwRamdac& r = c.dac[d & 1];
  if (!r.id) return;
  switch (n) {
    case 0:
      r.index = r.paletteAddress = v;
      r.component = 0;
      break;
    case 1: {
      uint32_t shift = 16 - 8 * r.component;
      r.palette[r.paletteAddress] = (r.palette[r.paletteAddress] & ~(0xFFu << shift)) | uint32_t(v) << shift;
      if (++r.component == 3) r.component = 0, ++r.paletteAddress;
      break;
    }
    case 2: r.readMask = v; break;
    case 0xA: indirectWrite(c, d & 1, r.index, v); break;
    default: break;
  }
}
