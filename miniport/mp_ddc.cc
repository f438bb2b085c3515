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

// The four line primitives of a chip's DDC bus, picked once per chip: on a
// 0x304 chip the RAMDAC's general-purpose pins, on older chips VGA sequencer
// register 8, which also has to enter and leave DDC mode around a read.
// A line given as 1 is released (pulled high), 0 is held low.
struct DdcLines {
  void (*set)(MpChipContext* c, ULONG data, ULONG clock);
  void (*read)(MpChipContext* c, ULONG* data, ULONG* clock);
  ULONG (*clockHoldingData)(MpChipContext* c, ULONG data);  // the clock line, data driven as given
  void (*enter)(MpChipContext* c);
  void (*leave)(MpChipContext* c);  // after a read the monitor acknowledged
};

void GpioSet(MpChipContext* c, ULONG data, ULONG clock) {
  MpDacWrite(c, MP_DACX_GPIO_DATA, 0);
  MpDacWrite(c, MP_DACX_GPIO_CONTROL, static_cast<UCHAR>((clock ? 0 : 1) | (data ? 0 : 2)));
  MpDacWrite(c, MP_DACX_GPIO_DATA, 0);
}
void GpioRead(MpChipContext* c, ULONG* data, ULONG* clock) {
  MpDacWrite(c, MP_DACX_GPIO_CONTROL, 0);
  UCHAR v = MpDacRead(c, MP_DACX_GPIO_DATA);
  *clock = v & 1;
  *data = (v >> 1) & 1;
}
ULONG GpioClock(MpChipContext* c, ULONG data) {
  MpDacWrite(c, MP_DACX_GPIO_DATA, 0);
  MpDacWrite(c, MP_DACX_GPIO_CONTROL, data ? 0 : 2);
  return MpDacRead(c, MP_DACX_GPIO_DATA) & 1;
}
void GpioNothing(MpChipContext*) {}

void SeqSet(MpChipContext* c, ULONG data, ULONG clock) {
  UCHAR v = static_cast<UCHAR>((ReadSeq8(c) & ~3u) | (clock ? 1 : 0) | (data ? 2 : 0));
  MpWritePort(c, 0x3C5, v);
}
void SeqRead(MpChipContext* c, ULONG* data, ULONG* clock) {
  UCHAR v = ReadSeq8(c);
  *clock = (v >> 2) & 1;
  *data = (v >> 7) & 1;
}
ULONG SeqClock(MpChipContext* c, ULONG) { return (ReadSeq8(c) >> 2) & 1; }
void SeqEnter(MpChipContext* c) {
  UCHAR v = ReadSeq8(c);
  MpWritePort(c, 0x3C5, v | 0x43);
  VideoPortStallExecution(200);
}
// Leaving DDC mode (bit 6) keeps both lines released: clearing bits 0 and 1
// too would hold the monitor's clock and data low after every read.
void SeqLeave(MpChipContext* c) { MpWritePort(c, 0x3C5, static_cast<UCHAR>((ReadSeq8(c) & ~0x40u) | 3)); }

const DdcLines kGpioLines = {GpioSet, GpioRead, GpioClock, GpioNothing, GpioNothing};
const DdcLines kSequencerLines = {SeqSet, SeqRead, SeqClock, SeqEnter, SeqLeave};

// One head's bus: the chip and its primitives.
struct Ddc {
  MpChipContext* c;
  const DdcLines* lines;
};

void SetLines(const Ddc& d, ULONG data, ULONG clock) {
  d.lines->set(d.c, data, clock);
  VideoPortStallExecution(20);
}
void ReadLines(const Ddc& d, ULONG* data, ULONG* clock) { d.lines->read(d.c, data, clock); }

bool WaitClock(const Ddc& d, ULONG data) {
  for (ULONG i = 0; i < kClockWaitReads; ++i) {
    if (d.lines->clockHoldingData(d.c, data)) return true;
    VideoPortStallExecution(20);
  }
  return false;
}

ULONG ReadData(const Ddc& d) {
  ULONG data, clock;
  ReadLines(d, &data, &clock);
  return data;
}

void Start(const Ddc& d) {
  SetLines(d, 1, 1);
  SetLines(d, 0, 1);
  SetLines(d, 0, 0);
}

void Stop(const Ddc& d) {
  SetLines(d, 0, 0);
  SetLines(d, 0, 1);
  SetLines(d, 1, 1);
}

int SendByte(const Ddc& d, UCHAR byte) {
  for (int i = 7; i >= 0; --i) {
    ULONG bit = (byte >> i) & 1;
    SetLines(d, bit, 0);
    SetLines(d, bit, 1);
    if (!WaitClock(d, bit)) return kClockStuck;
    SetLines(d, bit, 1);
    SetLines(d, bit, 0);
  }
  SetLines(d, 1, 0);
  SetLines(d, 1, 1);
  if (!WaitClock(d, 1)) return kClockStuck;
  ULONG data = ReadData(d);
  SetLines(d, 1, 1);
  SetLines(d, 1, 0);
  return data ? kNack : kAck;
}

bool ReceiveByte(const Ddc& d, UCHAR* out, bool more) {
  UCHAR v = 0;
  for (int i = 0; i < 8; ++i) {
    SetLines(d, 1, 1);
    if (!WaitClock(d, 1)) return false;
    v = static_cast<UCHAR>(v << 1 | ReadData(d));
    SetLines(d, 1, 0);
  }
  if (more) {
    SetLines(d, 0, 0);
    SetLines(d, 0, 1);
    if (!WaitClock(d, 0)) return false;
    SetLines(d, 0, 0);
  } else {
    SetLines(d, 1, 0);
    SetLines(d, 1, 1);
    if (!WaitClock(d, 1)) return false;
  }
  SetLines(d, 1, 0);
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
bool ReadAttempt(const Ddc& d, MpEdidBlock* block) {
  SetLines(d, 1, 1);
  ULONG data, clock;
  ReadLines(d, &data, &clock);
  if (!data && !clock) return false;
  Start(d);
  bool ok = SendByte(d, 0xA0) == kAck && SendByte(d, 0) == kAck;
  if (ok) {
    Start(d);
    ok = SendByte(d, 0xA1) == kAck;
  }
  for (int i = 0; ok && i < 128; ++i) ok = ReceiveByte(d, &block->Bytes[i], i < 127);
  Stop(d);
  return ok && BlockValid(*block);
}

void ReadHead(MpChipContext* c, const DdcLines* lines, ULONG head) {
  const Ddc d{c, lines};
  MpSelectDac(c, head);
  c->EdidValid[head] = 0;
  lines->enter(c);
  SetLines(d, 0, 0);
  SetLines(d, 0, 1);
  SetLines(d, 0, 0);
  SetLines(d, 0, 1);
  SetLines(d, 1, 1);
  VideoPortStallExecution(100);
  for (int a = 0; a < kAttempts && !c->EdidValid[head]; ++a)
    if (ReadAttempt(d, &c->Edid[head])) c->EdidValid[head] = 1;
  // Closing address cycle; the addressed EEPROM is read once without an
  // acknowledge so that it lets go of the data line, then the bus is stopped.
  Start(d);
  SendByte(d, 0xA0);
  SendByte(d, 0);
  Start(d);
  bool acked = SendByte(d, 0xA1) == kAck;
  if (acked) {
    UCHAR dummy;
    ReceiveByte(d, &dummy, false);
  }
  Stop(d);
  if (acked) lines->leave(c);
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
  const DdcLines* lines = c->DeviceId == MP_DEVICE_ID_304 ? &kGpioLines : &kSequencerLines;
  ReadHead(c, lines, 0);
  if (c->Board.SecondDac) ReadHead(c, lines, 1);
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
    // The rate over one less than each total, so a timing a hair below a whole
    // rate (1376 x 808 at 94.5 MHz for 85 Hz) counts as that rate.
    ULONG ht = ha + hb, vt = va + vb;
    if (ht <= 1 || vt <= 1) continue;
    ULONG hz = static_cast<ULONG>(static_cast<ULONGLONG>(clock) * 10000 / (ht - 1) / (vt - 1));
    if (hz > best) best = hz;
  }
  return best;
}
