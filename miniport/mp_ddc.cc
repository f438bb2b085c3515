// DDC and EDID: a bit-banged I2C master on each head's DDC lines (the
// RAMDAC's general-purpose pins on a 0x304 chip, VGA sequencer register 8 on
// older chips), the EDID read with its retries, and the refresh limit an
// EDID block sets for a resolution.
#include "q7150.h"

namespace {
constexpr ULONG kClockWaitReads = 1600;
constexpr int kAttempts = 8;
enum { kAck = 0, kNack = 3, kClockStuck = 2 };

UCHAR ReadSeq8(MpChipContext* c) {
  MpWritePort(c, 0x3C4, 8);
  return MpReadPort(c, 0x3C5);
}

// Drives the lines: a line given as 1 is released (pulled high), 0 is held low.
void SetLines(MpChipContext* c, ULONG data, ULONG clock) {
  if (c->DeviceId == 0x304) {
    MpDacWrite(c, 0x2B, 0);
    MpDacWrite(c, 0x2A, static_cast<UCHAR>((clock ? 0 : 1) | (data ? 0 : 2)));
    MpDacWrite(c, 0x2B, 0);
  } else {
    UCHAR v = static_cast<UCHAR>((ReadSeq8(c) & ~3u) | (clock ? 1 : 0) | (data ? 2 : 0));
    MpWritePort(c, 0x3C5, v);
  }
  VideoPortStallExecution(20);
}

void ReadLines(MpChipContext* c, ULONG* data, ULONG* clock) {
  if (c->DeviceId == 0x304) {
    MpDacWrite(c, 0x2A, 0);
    UCHAR v = MpDacRead(c, 0x2B);
    *clock = v & 1;
    *data = (v >> 1) & 1;
  } else {
    UCHAR v = ReadSeq8(c);
    *clock = (v >> 2) & 1;
    *data = (v >> 7) & 1;
  }
}

ULONG ReadClockHoldingData(MpChipContext* c, ULONG data) {
  if (c->DeviceId == 0x304) {
    MpDacWrite(c, 0x2B, 0);
    MpDacWrite(c, 0x2A, data ? 0 : 2);
    return MpDacRead(c, 0x2B) & 1;
  }
  return (ReadSeq8(c) >> 2) & 1;
}

bool WaitClock(MpChipContext* c, ULONG data) {
  for (ULONG i = 0; i < kClockWaitReads; ++i) {
    if (ReadClockHoldingData(c, data)) return true;
    VideoPortStallExecution(20);
  }
  return false;
}

ULONG ReadData(MpChipContext* c) {
  ULONG data, clock;
  ReadLines(c, &data, &clock);
  return data;
}

void Start(MpChipContext* c) {
  SetLines(c, 1, 1);
  SetLines(c, 0, 1);
  SetLines(c, 0, 0);
}

void Stop(MpChipContext* c) {
  SetLines(c, 0, 0);
  SetLines(c, 0, 1);
  SetLines(c, 1, 1);
}

int SendByte(MpChipContext* c, UCHAR byte) {
  for (int i = 7; i >= 0; --i) {
    ULONG bit = (byte >> i) & 1;
    SetLines(c, bit, 0);
    SetLines(c, bit, 1);
    if (!WaitClock(c, bit)) return kClockStuck;
    SetLines(c, bit, 1);
    SetLines(c, bit, 0);
  }
  SetLines(c, 1, 0);
  SetLines(c, 1, 1);
  if (!WaitClock(c, 1)) return kClockStuck;
  ULONG data = ReadData(c);
  SetLines(c, 1, 1);
  SetLines(c, 1, 0);
  return data ? kNack : kAck;
}

bool ReceiveByte(MpChipContext* c, UCHAR* out, bool more) {
  UCHAR v = 0;
  for (int i = 0; i < 8; ++i) {
    SetLines(c, 1, 1);
    if (!WaitClock(c, 1)) return false;
    v = static_cast<UCHAR>(v << 1 | ReadData(c));
    SetLines(c, 1, 0);
  }
  if (more) {
    SetLines(c, 0, 0);
    SetLines(c, 0, 1);
    if (!WaitClock(c, 0)) return false;
    SetLines(c, 0, 0);
  } else {
    SetLines(c, 1, 0);
    SetLines(c, 1, 1);
    if (!WaitClock(c, 1)) return false;
  }
  SetLines(c, 1, 0);
  *out = v;
  return true;
}

bool BlockValid(const MpEdidBlock& b) {
  static const UCHAR header[8] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
  for (int i = 0; i < 8; ++i)
    if (b.Bytes[i] != header[i]) return false;
  UCHAR sum = 0;
  for (UCHAR v : b.Bytes) sum = static_cast<UCHAR>(sum + v);
  return sum == 0;
}

// One attempt; every transfer that started ends with a STOP so that the
// monitor's EEPROM is left idle.
bool ReadAttempt(MpChipContext* c, MpEdidBlock* block) {
  SetLines(c, 1, 1);
  ULONG data, clock;
  ReadLines(c, &data, &clock);
  if (!data && !clock) return false;
  Start(c);
  bool ok = SendByte(c, 0xA0) == kAck && SendByte(c, 0) == kAck;
  if (ok) {
    Start(c);
    ok = SendByte(c, 0xA1) == kAck;
  }
  for (int i = 0; ok && i < 128; ++i) ok = ReceiveByte(c, &block->Bytes[i], i < 127);
  Stop(c);
  return ok && BlockValid(*block);
}

void ReadHead(MpChipContext* c, ULONG head) {
  MpSelectDac(c, head);
  c->EdidValid[head] = 0;
  if (c->DeviceId != 0x304) {
    UCHAR v = ReadSeq8(c);
    MpWritePort(c, 0x3C5, v | 0x43);
    VideoPortStallExecution(200);
  }
  SetLines(c, 0, 0);
  SetLines(c, 0, 1);
  SetLines(c, 0, 0);
  SetLines(c, 0, 1);
  SetLines(c, 1, 1);
  VideoPortStallExecution(100);
  for (int a = 0; a < kAttempts && !c->EdidValid[head]; ++a)
    if (ReadAttempt(c, &c->Edid[head])) c->EdidValid[head] = 1;
  // Closing address cycle; the addressed EEPROM is read once without an
  // acknowledge so that it lets go of the data line, then the bus is stopped.
  Start(c);
  SendByte(c, 0xA0);
  SendByte(c, 0);
  Start(c);
  bool acked = SendByte(c, 0xA1) == kAck;
  if (acked) {
    UCHAR dummy;
    ReceiveByte(c, &dummy, false);
  }
  Stop(c);
  // Leaving DDC mode (bit 6) keeps both lines released: clearing bits 0 and 1
  // too would hold the monitor's clock and data low after every read.
  if (c->DeviceId != 0x304 && acked) MpWritePort(c, 0x3C5, static_cast<UCHAR>((ReadSeq8(c) & ~0x40u) | 3));
}

struct Established { UCHAR byte, bit; USHORT w, h, hz; };
const Established kEstablished[] = {
    {35, 7, 720, 400, 70},  {35, 6, 720, 400, 88},  {35, 5, 640, 480, 60},  {35, 4, 640, 480, 67},
    {35, 3, 640, 480, 72},  {35, 2, 640, 480, 75},  {35, 1, 800, 600, 56},  {35, 0, 800, 600, 60},
    {36, 7, 800, 600, 72},  {36, 6, 800, 600, 75},  {36, 5, 832, 624, 75},  {36, 4, 1024, 768, 43},
    {36, 3, 1024, 768, 60}, {36, 2, 1024, 768, 70}, {36, 1, 1024, 768, 75}, {36, 0, 1280, 1024, 75},
    {37, 7, 1152, 870, 75}};
}  // namespace

void MpReadEdid(MpDeviceExtension*, MpChipContext* c) {
  ULONG saved = c->SelectedDac;
  ReadHead(c, 0);
  if (c->Board.SecondDac) ReadHead(c, 1);
  else c->EdidValid[1] = 0;
  MpSelectDac(c, saved);
}

ULONG MpEdidMaxRefresh(MpChipContext* c, ULONG head, ULONG resolution) {
  if (head > 1) return 0xFFFFFFFF;
  const UCHAR* e = c->Edid[head].Bytes;
  ULONG w = resolution >> 16, h = resolution & 0xFFFF, best = 0;
  for (const Established& t : kEstablished)
    if ((e[t.byte] >> t.bit & 1) && t.w == w && t.h == h && t.hz > best) best = t.hz;
  // Standard timings: the aspect bits (7-6 of the second byte) give the height.
  for (int i = 0; i < 8; ++i) {
    UCHAR x = e[38 + 2 * i], y = e[39 + 2 * i];
    if (x <= 1) continue;  // unused pair
    ULONG sw = (x + 31) * 8, sh;
    switch (y >> 6) {
      case 0: sh = sw * 10 / 16; break;
      case 1: sh = sw * 3 / 4; break;
      case 2: sh = sw * 4 / 5; break;
      default: sh = sw * 9 / 16; break;
    }
    if (sw == 720) sh = 400;  // no aspect gives 720x400 exactly: 720 wide is the text timing
    ULONG hz = (y & 0x3F) + 60;
    if (sw == w && sh == h && hz > best) best = hz;
  }
  for (int d = 0; d < 4; ++d) {
    const UCHAR* p = e + 54 + 18 * d;
    ULONG clock = p[0] | p[1] << 8;
    if (clock <= 257) continue;
    ULONG ha = (p[4] >> 4) << 8 | p[2], hb = (p[4] & 0xF) << 8 | p[3];
    ULONG va = (p[7] >> 4) << 8 | p[5], vb = (p[7] & 0xF) << 8 | p[6];
    if (ha != w || va != h) continue;
    ULONG ht = ha + hb, vt = va + vb;
    if (!ht || !vt) continue;
    ULONG hz = static_cast<ULONG>(static_cast<ULONGLONG>(clock) * 10000 / ht / vt);
    if (hz > best) best = hz;
  }
  return best;
}
