// Display timing, RAMDAC and clock programming: the register-window and
// board-byte accessors, RAMDAC indirect access, the pixel, loop and memory
// PLLs, the timing bytes, the board-revision back ends and the KRVA2000
// pixel-phase calibration.
#include "q7150.h"

namespace {
// The zero Width in the last row ends the table for MpFindTiming. The first row doubles as the
// fallback when no row of the requested size fits, so the order of rows in the .def file matters
// there.
const MpTimingEntry kTimings[] = {
#define MP_TIMING(w, h, hz, clk, b0, b1, b2, b3, b4, b5, b6, b7, b8, b9, sync) \
  {w, h, hz, clk, {b0, b1, b2, b3, b4, b5, b6, b7, b8, b9}, sync},
#include "mp_timing.def"
#undef MP_TIMING
    {0, 0, 0, 0, {}, 0}};

// Both PLL tables come from one .def file: here MP_MCLK expands to nothing, in the next table
// MP_PLL does. A zero Clock ends each table, so no real row may have one.
const MpPllEntry kPixelPlls[] = {
#define MP_PLL(clk, n, m, p, loopM) {clk, n, m, p, loopM},
#define MP_MCLK(mhz, n, m, p)
#include "mp_pll.def"
#undef MP_PLL
#undef MP_MCLK
    {0, 0, 0, 0, 0}};

// Clock holds whole MHz here, since MpSetMemoryClock compares it with its mhz argument. LoopM is
// zero because the memory PLL load takes only N, M and P.
const MpPllEntry kMemoryPlls[] = {
#define MP_PLL(clk, n, m, p, loopM)
#define MP_MCLK(mhz, n, m, p) {mhz, n, m, p, 0},
#include "mp_pll.def"
#undef MP_PLL
#undef MP_MCLK
    {0, 0, 0, 0, 0}};

constexpr ULONG kStatusWaitReads = 200000;  // 200 ms of status reads: far beyond a frame
constexpr ULONG kPllLockReads = 100001;

// Board byte groups and their shadow slots.
const ULONG kGroups[9] = {MP_BOARD_BYTES + 0x00, MP_BOARD_BYTES + 0x04, MP_BOARD_BYTES + 0x10,
                          MP_BOARD_BYTES + 0x1C, MP_BOARD_BYTES + 0x28, MP_BOARD_BYTES + 0x30,
                          MP_BOARD_BYTES + 0x34, MP_BOARD_BYTES + 0x38, MP_BOARD_BYTES + 0x3C};
// Where the ten display-timing bytes of a timing entry go.
const ULONG kTimingBytes[10] = {MP_BOARD_BYTES + 0x00, MP_BOARD_BYTES + 0x01, MP_BOARD_BYTES + 0x04,
                                MP_BOARD_BYTES + 0x05, MP_BOARD_BYTES + 0x06, MP_BOARD_BYTES + 0x07,
                                MP_BOARD_BYTES + 0x10, MP_BOARD_BYTES + 0x11, MP_BOARD_BYTES + 0x12,
                                MP_BOARD_BYTES + 0x1E};

// Index of the dword group that holds a board byte, or -1 if the address lies in none of the nine.
// MP_BOARD_BYTES + 0x1E masks down to + 0x1C, which is group 3.
int GroupOf(ULONG address) {
  for (int i = 0; i < 9; ++i)
    if ((address & ~3u) == kGroups[i]) return i;
  return -1;
}

// Offsets count bytes from the start of aperture 1, so consecutive registers are 4 apart.
PULONG RegAddress(MpChipContext* c, ULONG offset) { return reinterpret_cast<PULONG>(c->Aperture[1].Virtual + offset); }

// A linear ramp from 21 to 255; adding 254 before the division rounds up. Entry 0 gives 21, entry
// 1 gives 21 + 488 / 255 = 22, and entry 255 gives 21 + 234 = 255.
UCHAR GammaByte(ULONG i) { return static_cast<UCHAR>(21 + (234 * i + 254) / 255); }

// The read limit keeps a PLL that does not report lock from hanging the driver. Nothing is
// returned, so the caller goes on in either case.
void WaitPllLock(MpChipContext* c, ULONG reg) {
  for (ULONG i = 0; i < kPllLockReads; ++i)
    if (MpDacRead(c, reg) & MP_DAC_PLL_LOCKED) return;
}

// The loop PLL for a mode's pixel format and width argument.
void ProgramLoopPll(MpChipContext* c, const MpTimingEntry* e, const MpPllEntry* pll, ULONG width, ULONG lowClock) {
  ULONG format = c->Board.PixelFormat;
  ULONG u = format == 0x10 ? 16 : format == 0x20 ? 8 : 32;
  // Replaces the 128 that DacModeSet may have passed for a TVP3030, so k is 64 / 16 = 4 for this
  // format.
  if (format == 0x10 && c->Num3DRam == 24) width = 64;
  // Comes last because it overrides both the argument and the line above: with two heads k is 2
  // for each format.
  if (c->Board.HeadMode) width = 2 * u;
  ULONG k = width / u;
  // With width 64, format 0x20 gives k = 8 and n = 33, written below as 0xE1; format 0x10 gives k
  // = 4 and n = 49, written as 0xF1.
  ULONG n = 65 - 4 * k;
  // PixelClock cannot be zero here, because DacModeSet has already matched it to a PLL row. For k
  // = 8 and a clock of 135, 1760 / 135 is 13 and q is 6; with lowClock set, 1760 / 270 is 6 and q
  // is 3.
  ULONG q = ((220 * k) / (e->PixelClock * (lowClock ? 2 : 1))) / 2;
  // The power of two at or below q, held at 3: q = 3 gives 1, q = 6 gives 2, and 8 or more gives
  // 3.
  ULONG p = q < 2 ? 0 : q < 4 ? 1 : q < 8 ? 2 : 3;
  // Takes up what p can no longer express. It stays 0 up to q = 31 and becomes 1 at q = 32.
  ULONG r = q >= 16 ? (q - 16) / 16 : 0;
  MpDacWrite(c, MP_DACX_CLOCK_CONTROL, static_cast<UCHAR>(r | 0x38));
  MpDelay(100000);
  MpDacWrite(c, MP_DACX_PLL_ADDRESS, 0);
  MpDelay(100000);
  // With the PLL address set to 0, three writes to the same data register carry N, M and P, so
  // their order must not change.
  MpDacWrite(c, MP_DACX_LOOP_PLL, static_cast<UCHAR>(n | 0xC0));
  MpDelay(100000);
  MpDacWrite(c, MP_DACX_LOOP_PLL, pll->LoopM);
  MpDelay(100000);
  MpDacWrite(c, MP_DACX_LOOP_PLL, static_cast<UCHAR>(p | 0xF0));
  MpDelay(100000);
  // The lock bit is not polled for the loop PLL; these fixed waits take the place of WaitPllLock.
  MpDelay(2000000);
  MpDelay(100000);
}

// Matches the clock exactly and returns null otherwise. Unlike the memory clock, a pixel clock
// that is not in the table is not searched for, and the mode set fails.
const MpPllEntry* FindPixelPll(ULONG clock) {
  for (const MpPllEntry* p = kPixelPlls; p->Clock; ++p)
    if (p->Clock == clock) return p;
  return nullptr;
}

// The steps both RAMDAC types share; the TVP3030 differs in the loop width,
// register 0x19 and register 0x07.
BOOLEAN DacModeSet(MpChipContext* c, const MpTimingEntry* e, ULONG lowClock, bool is3030) {
  // Looked up before the first RAMDAC write, so an unknown clock leaves the RAMDAC as it was.
  const MpPllEntry* pll = FindPixelPll(e->PixelClock);
  if (!pll) return FALSE;
  // Register and value pairs, sent in order: stop the pixel PLL, stop the loop PLL, switch the
  // clock select, then point back to address 0 and load N, M and P. The new values must not go in
  // before both PLLs are stopped.
  const UCHAR stop[][2] = {{MP_DACX_PLL_ADDRESS, 2},    {MP_DACX_PIXEL_PLL, 0},      {MP_DACX_PLL_ADDRESS, 0x20},
                           {MP_DACX_LOOP_PLL, 0},       {MP_DACX_CLOCK_SELECT, 5},   {MP_DACX_PLL_ADDRESS, 0},
                           {MP_DACX_PIXEL_PLL, pll->N}, {MP_DACX_PIXEL_PLL, pll->M}, {MP_DACX_PIXEL_PLL, pll->P}};
  for (const auto& w : stop) {
    MpDacWrite(c, w[0], w[1]);
    MpDelay(100000);
  }
  MpDelay(2000000);
  ProgramLoopPll(c, e, pll, is3030 && c->Board.ChipsInEffect == 24 ? 128 : 64, lowClock);

  bool gamma = c->Options.DoGammaCorrection != 0;
  ULONG format = c->Board.PixelFormat;
  bool head = c->Board.HeadMode != 0;
  // Gamma adds bit 0x40 (0x41 against 0x01, 0x46 against 0x06), except for format 0x20, which has
  // 0x80 either way. ReadDacCrc clears the same bit while it takes a signature.
  UCHAR r18 = format == 0x10 ? (gamma ? 0x41 : 0x01) : format == 0x20 ? 0x80 : (gamma ? 0x46 : 0x06);
  UCHAR r19;
  if (format == 0x10) r19 = is3030 ? 0x54 : head ? 0x53 : 0x54;
  else if (format == 0x20) r19 = 0x49;
  else r19 = is3030 && !head && c->Board.ChipsInEffect == 24 ? 0x5D : 0x5C;
  MpDacWrite(c, MP_DACX_TRUE_COLOR, r18);
  MpDacWrite(c, MP_DACX_MULTIPLEX, r19);
  if (gamma) {
    MpDacWrite(c, MP_DACX_KEY_CONTROL, 0x10);
    if (is3030) MpDacWrite(c, MP_DACX_3030_CONTROL, 0xE4);
    MpDacWrite(c, MP_DACX_MISC_CONTROL, 0x4C);
  } else {
    // ReadDacCrc forces these same key-control and misc-control values, 0x11 and 0x7C, so a change
    // here concerns the signature as well.
    MpDacWrite(c, MP_DACX_KEY_CONTROL, 0x11);
    if (is3030) MpDacWrite(c, MP_DACX_3030_CONTROL, 0xE4);
    MpDacWrite(c, MP_DACX_MISC_CONTROL, 0x7C);
    MpDacWrite(c, MP_DACX_KEY_OVERLAY_LOW, 1);
    MpDacWrite(c, MP_DACX_KEY_OVERLAY_HIGH, 0xFF);
  }
  MpDacWrite(c, MP_DACX_GENERAL_CONTROL, static_cast<UCHAR>(e->Sync));
  MpDacWrite(c, MP_DACX_LATCH_CONTROL, 7);
  for (ULONG r = MP_DACX_KEY_FIRST; r <= MP_DACX_KEY_LAST; ++r) MpDacWrite(c, static_cast<UCHAR>(r), 0);
  // Bit 7 of timing byte 9 is also the ninth bit of timing byte 0, as ProgramTiming decodes it.
  MpDacWrite(c, MP_DACX_CURSOR_CONTROL, (e->Bytes[9] & 0x80) ? 0x10 : 0);
  // The ramp is loaded whatever the gamma option: the option switches the
  // RAMDAC's own correction, not the palette.
  MpDacWriteDirect(c, MP_DACD_INDEX, 0);
  // The index is written once; the RAMDAC advances it after each group of three bytes. All three
  // components get the same value, which makes the ramp grey.
  for (ULONG i = 0; i < 256; ++i)
    for (int k = 0; k < 3; ++k) MpDacWriteDirect(c, MP_DACD_PALETTE_DATA, GammaByte(i));
  ULONG flags = c->AttributeFlags;
  // Double buffering is tested first, so a mode with both attributes gets 0xFF and not 0xF0.
  MpDacWriteDirect(c, MP_DACD_READ_MASK, (flags & MP_ATTR_DOUBLE_BUFFER) ? 0xFF : (flags & MP_ATTR_OVERLAY4_PLANES) ? 0xF0 : 0);
  return TRUE;
}

// Programs RAMDACs and board timing for the mode and returns the pixel clock, or 0 if the deciding
// RAMDAC back end failed. It expects RAMDAC 0 to be selected on entry and leaves it selected. The
// back ends write their own control bytes after it returns.
ULONG ProgramTiming(MpDeviceExtension* ext, MpChipContext* c, ULONG type, ULONG refresh, ULONG delay, ULONG lowClock) {
  MpBoardInfo& b = c->Board;
  // MpFindTiming falls back to a table row and does not return null, so e needs no check.
  const MpTimingEntry* e = MpFindTiming(b.DisplayWidth, b.DisplayHeight, refresh);
  bool krva2000 = b.BoardRevision == MP_BOARD_KRVA2000;
  // The KRVA2000 ignores the caller's lowClock. MpModeSetKrva2000 repeats these thresholds on the
  // returned clock, so the two places must change together.
  if (krva2000) lowClock = e->PixelClock < (b.FormatCode == 3 ? 160u : 50u);
  // With a second head only that head's back end decides the result, as on
  // a one-head board RAMDAC 0's does.
  BOOLEAN ok = c->DacModeSet[0] ? c->DacModeSet[0](ext, c, e, lowClock) : FALSE;
  if (b.HeadMode) {
    UCHAR r = MpDacRead(c, MP_DACX_CLOCK_SELECT) & ~7;
    // Replaces the low three bits that the mode set left in the clock select, so it has to come
    // after the back end call. The same is done for RAMDAC 1 while that one is selected.
    MpDacWrite(c, MP_DACX_CLOCK_SELECT, static_cast<UCHAR>(r | (b.DacType0 == MP_DAC_TVP3026 ? 1 : 0)));
    MpSelectDac(c, 1);
    ok = c->DacModeSet[1] ? c->DacModeSet[1](ext, c, e, lowClock) : FALSE;
    r = MpDacRead(c, MP_DACX_CLOCK_SELECT) & ~7;
    MpDacWrite(c, MP_DACX_CLOCK_SELECT, static_cast<UCHAR>(r | (b.DacType1 == MP_DAC_TVP3026 ? 1 : 0)));
    MpSelectDac(c, 0);
  } else if (b.SecondDac) {
    // The idle procedure acts on whichever RAMDAC is selected, so the unused one is selected
    // around the call and RAMDAC 0 restored afterwards.
    MpSelectDac(c, 1);
    if (c->DacIdleProc[1]) c->DacIdleProc[1](c);
    MpSelectDac(c, 0);
  }
  MpWriteBoardByte(c, MP_BB_RESET, 0);
  MpDelay(100000);
  MpWriteBoardByte(c, MP_BB_RESET, 1);
  MpDelay(200000);
  // Bit 0x80 holds only until the KRVA back ends rewrite the whole byte, which they do once this
  // function has returned.
  MpWriteBoardByte(c, MP_BB_CONTROL_B0, static_cast<UCHAR>(MpReadBoardByte(c, MP_BB_CONTROL_B0) | 0x80));

  const UCHAR* t = e->Bytes;
  LONG d = static_cast<LONG>(delay);
  LONG start, end;
  if (b.ChipsInEffect == 24 && !krva2000) {
    // Byte 9 carries the ninth bits: 0x80 for byte 0 and 0x40 for byte 1. With t[0] = 46 and bit
    // 0x80 set the count is 302, so h = (302 + 10) / 2 = 156 and the byte written is 151.
    LONG h = ((((t[9] & 0x80) << 1) | t[0]) + 10) / 2;
    LONG v = (((t[9] & 0x40) << 2) | t[1]) + 1;
    const UCHAR bytes[10] = {static_cast<UCHAR>(h - 5), static_cast<UCHAR>(v / 2 - 1), static_cast<UCHAR>(t[2] / 2),
                             static_cast<UCHAR>((t[3] + t[2]) / 2), t[4], t[5], t[6], t[7], t[8],
                             static_cast<UCHAR>(((v / 2 - 1) & 0x100) >> 2 | (h & 0x100) >> 1 | (t[9] & 0x3F))};
    for (int i = 0; i < 10; ++i) MpWriteBoardByte(c, kTimingBytes[i], bytes[i]);
    // For h = 156 and a delay of 10 this is 614, or 0x266, which goes out below as 0x66 and 0x02.
    start = 4 * h - d;
    end = 2 * v - d;
  } else {
    LONG s = 2;
    if (krva2000) {
      // The shift shrinks as FormatCode grows: code 3 gives 1, code 2 gives 2, and a low clock
      // adds one more doubling. The delay argument is replaced too, which is why MpModeSetKrva2000
      // passes 0.
      s = 4 - static_cast<LONG>(b.FormatCode) + (lowClock ? 1 : 0);
      d = b.FormatCode == 3 ? (lowClock ? 16 : 10) : (lowClock ? 12 : 8);
    }
    UCHAR b85 = t[3];
    if (c->SubsystemId < 27) {
      // Reduces the byte to four bits, or to 15 when bit 0x10 is set while bit 0x20 of t[2] is
      // clear. For t[3] = 0x1A that gives 15 with t[2] = 0x10, and 10 with t[2] = 0x30.
      if (lowClock && b.FormatCode == 2) b85 = ((t[3] & 0x10) && !(t[2] & 0x20)) ? 15 : (t[3] & 0xF);
      else if (!lowClock && b.FormatCode == 3 && !(t[2] & 0x20)) b85 = 0;
    }
    const UCHAR bytes[10] = {t[0], t[1], t[2], b85, t[4], t[5], t[6], t[7], t[8], t[9]};
    for (int i = 0; i < 10; ++i) MpWriteBoardByte(c, kTimingBytes[i], bytes[i]);
    // A nine-bit count of 302 with s = 2 and a delay of 5 gives 306 * 4 - 5 = 1219.
    start = (((((t[9] & 0x80) << 1) | t[0]) + 4) << s) - d;
    end = ((((t[9] & 0x40) << 2) | t[1]) << s) - d;
  }
  MpWriteBoardByte(c, MP_BB_START_LOW, static_cast<UCHAR>(start));
  MpWriteBoardByte(c, MP_BB_START_HIGH, static_cast<UCHAR>(start >> 8));
  MpWriteBoardByte(c, MP_BB_END_LOW, static_cast<UCHAR>(end));
  MpWriteBoardByte(c, MP_BB_END_HIGH, static_cast<UCHAR>(end >> 8));
  if (c->DeviceId == MP_DEVICE_ID_304) MpWriteReg(c, MP_REG_MODE40000, c->Native40000);
  // The failure is reported only after the board bytes are written, because MpModeSetKrva2000
  // carries on with them. Just the two registers below are skipped.
  if (!ok) return 0;
  MpWriteReg(c, 0x604, b.TimingA);
  MpWriteReg(c, 0x608, b.TimingB);
  (void)type;
  return e->PixelClock;
}

// Takes the 16-bit signature of the picture on screen from the selected RAMDAC. Four registers are
// saved, forced to fixed values so that the gamma option does not affect the result, and put back.
// If the first wait fails, crc is left unset.
BOOLEAN ReadDacCrc(MpDeviceExtension* ext, MpChipContext* c, USHORT* crc) {
  if (!MpWaitStatus(ext, c, MP_STATUS_DRAW_MASK, FALSE)) return FALSE;
  UCHAR s08 = MpDacRead(c, MP_DACX_SIGNATURE_HOLD), s18 = MpDacRead(c, MP_DACX_TRUE_COLOR), s38 = MpDacRead(c, MP_DACX_KEY_CONTROL), s1e = MpDacRead(c, MP_DACX_MISC_CONTROL);
  MpDacWrite(c, MP_DACX_TRUE_COLOR, s18 & 0xBF);
  MpDacWrite(c, MP_DACX_SIGNATURE_HOLD, 0);
  MpDacWrite(c, MP_DACX_KEY_CONTROL, 0x11);
  MpDacWrite(c, MP_DACX_MISC_CONTROL, 0x7C);
  MpDacWrite(c, MP_DACX_SIGNATURE_CONTROL, 0x17);
  BOOLEAN ok = TRUE;
  // The first timeout ends the waiting but not the function: the registers below must still be
  // restored, and the result then tells the caller to ignore crc.
  for (int i = 0; i < 4 && ok; ++i) ok = MpWaitRetrace(ext, c);
  *crc = static_cast<USHORT>(MpDacRead(c, MP_DACX_SIGNATURE_LOW) | MpDacRead(c, MP_DACX_SIGNATURE_HIGH) << 8);
  MpDacWrite(c, MP_DACX_SIGNATURE_HOLD, s08);
  MpDacWrite(c, MP_DACX_TRUE_COLOR, s18);
  MpDacWrite(c, MP_DACX_KEY_CONTROL, s38);
  MpDacWrite(c, MP_DACX_MISC_CONTROL, s1e);
  return ok;
}

// Draws the calibration pattern: two fills and a pattern through the drawing registers.
BOOLEAN DrawPattern(MpDeviceExtension* ext, MpChipContext* c) {
  MpBoardInfo& b = c->Board;
  // With two heads the pattern covers half of the display width.
  ULONG w = b.HeadMode ? b.DisplayWidth / 2 : b.DisplayWidth, h = b.DisplayHeight;
  struct Fill { ULONG words[7], size, command; bool wait; };
  // The size word packs height less one above width less one: 1280 x 1024 gives 0x3FF04FF. The
  // second fill is two pixels smaller each way.
  const Fill fills[3] = {
      {{0xFFFFFF, 0xFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0}, (h - 1) << 16 | (w - 1), 0x9047832, true},
      {{0, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0x10001}, (h - 3) << 16 | (w - 3), 0x9047832, true},
      {{0xF0, 0xF00F00, 0xF0F0F0F0, 0xF0F0F0F0, 0xF0F0F0F0, 0xF0F0F0F0, 0x100010}, 0x3F003F, 0x10478B2, false}};
  for (const Fill& f : fills) {
    // The seven words go to 0x610 through 0x628, and the command follows last, when its operands
    // are in place.
    for (ULONG i = 0; i < 7; ++i) MpWriteReg(c, 0x610 + 4 * i, f.words[i]);
    MpWriteReg(c, 0x62C, f.size);
    MpWriteReg(c, 0x64C, f.command);
    // The last fill is not waited for here; ReadDacCrc starts by waiting for drawing to end.
    if (f.wait && !MpWaitStatus(ext, c, MP_STATUS_IDLE_MASK, FALSE)) return FALSE;
  }
  return TRUE;
}

// Maps aperture 2 just for this call and releases it on each path after a successful mapping. The
// aperture must reach at least 0x3FE740 bytes, the end of the last word written.
BOOLEAN LoadCommandBlock(MpDeviceExtension* ext, MpChipContext* c) {
  PHYSICAL_ADDRESS a;
  a.QuadPart = static_cast<LONGLONG>(c->Aperture[2].Physical);
  PUCHAR win = static_cast<PUCHAR>(VideoPortGetDeviceBase(ext, a, c->Aperture[2].Length, 0));
  if (!win) return FALSE;
  BOOLEAN ok = MpWaitStatus(ext, c, MP_STATUS_DRAW_MASK, FALSE);
  if (ok) {
    ULONG saved = MpReadReg(c, MP_REG_DISPLAY_CONTROL);
    // Keeps the low 24 bits except 12 to 14, which are set, and puts 5 in the top byte.
    MpWriteReg(c, MP_REG_DISPLAY_CONTROL, (saved & 0xFF8FFF) | 0x5007000);
    const ULONG block[][2] = {{0x3FE700, 0xFFFFFFFF}, {0x3FE704, 0},          {0x3FE708, 0},
                              {0x3FE70C, 0},          {0x3FE710, 0x03030303}, {0x3FE714, 0x0A000000},
                              {0x3FE718, 0},          {0x3FE720, 0},          {0x3FE724, 0},
                              {0x3FE728, 0xFF0000},   {0x3FE72C, 0x33300000}, {0x3FE738, 0x100},
                              {0x3FE73C, c->Board.PixelFormat == 0x10 ? 1u : 0u}};
    for (const auto& w : block) VideoPortWriteRegisterUlong(reinterpret_cast<PULONG>(win + w[0]), w[1]);
    // The writes must have drained before the display control goes back; it is restored even if
    // this wait times out.
    ok = MpWaitStatus(ext, c, MP_STATUS_DRAW_MASK, FALSE);
    MpWriteReg(c, MP_REG_DISPLAY_CONTROL, saved);
  }
  VideoPortFreeDeviceBase(ext, win);
  return ok;
}
}  // namespace

// ---- Accessors --------------------------------------------------------------------
ULONG MpReadReg(MpChipContext* c, ULONG offset) { return VideoPortReadRegisterUlong(RegAddress(c, offset)); }
void MpWriteReg(MpChipContext* c, ULONG offset, ULONG value) { VideoPortWriteRegisterUlong(RegAddress(c, offset), value); }

UCHAR MpReadPort(MpChipContext* c, ULONG port) {
  return VideoPortReadPortUchar(reinterpret_cast<PUCHAR>(static_cast<ULONG_PTR>(c->IoBase + port)));
}
void MpWritePort(MpChipContext* c, ULONG port, UCHAR value) {
  VideoPortWritePortUchar(reinterpret_cast<PUCHAR>(static_cast<ULONG_PTR>(c->IoBase + port)), value);
}

// With set TRUE one bit of the mask is enough; with set FALSE all of them must be clear. A timeout
// is logged here, so callers need only pass the failure on.
BOOLEAN MpWaitStatus(MpDeviceExtension* ext, MpChipContext* c, ULONG mask, BOOLEAN set) {
  for (ULONG i = 0; i < kStatusWaitReads; ++i) {
    ULONG s = MpReadReg(c, MP_REG_STATUS) & mask;
    if (set ? s != 0 : s == 0) return TRUE;
  }
  MpLogError(ext, c, MP_LOG_BOARD_TIMEOUT);
  return FALSE;
}

// Waits for a retrace to begin and then to end. A call made during a retrace passes the first half
// at once, so the first of several calls in a row may cover less than a frame.
BOOLEAN MpWaitRetrace(MpDeviceExtension* ext, MpChipContext* c) {
  return MpWaitStatus(ext, c, MP_STATUS_RETRACE, TRUE) && MpWaitStatus(ext, c, MP_STATUS_RETRACE, FALSE);
}

// The board takes its byte registers only as whole aligned dwords: reads take
// the dword, writes go through the shadow of the group.
UCHAR MpReadBoardByte(MpChipContext* c, ULONG address) {
  // For an address ending in 0x1E the dword at 0x1C is read and shifted right by 16.
  ULONG v = MpReadReg(c, address & ~3u);
  return static_cast<UCHAR>(v >> (8 * (address & 3)));
}

// The other three bytes of the dword come from the shadow, not from the board. A group register
// written by any other route would be put back to its old contents by the next byte write.
// Addresses outside the nine groups are ignored.
void MpWriteBoardByte(MpChipContext* c, ULONG address, UCHAR value) {
  int g = GroupOf(address);
  if (g < 0) return;
  ULONG shift = 8 * (address & 3);
  ULONG& shadow = c->Board.BoardBytes[g];
  shadow = (shadow & ~(0xFFu << shift)) | ULONG(value) << shift;
  MpWriteReg(c, kGroups[g], shadow);
}

// The selection persists and steers each RAMDAC access below, so code that changes it must set it
// back. The mask keeps it a valid index into the two-entry arrays.
void MpSelectDac(MpChipContext* c, ULONG dac) { c->SelectedDac = dac & 1; }

// Direct registers sit 4 bytes apart in the window of the selected RAMDAC.
void MpDacWriteDirect(MpChipContext* c, ULONG reg, UCHAR value) {
  ULONG d = c->SelectedDac;
  VideoPortWriteRegisterUchar(c->Aperture[1].Virtual + c->DacIndex[d] + c->DacWindow[d] + 4 * reg, value);
}

UCHAR MpDacReadDirect(MpChipContext* c, ULONG reg) {
  ULONG d = c->SelectedDac;
  return VideoPortReadRegisterUchar(c->Aperture[1].Virtual + c->DacIndex[d] + c->DacWindow[d] + 4 * reg);
}

// An indexed write is two accesses, index then data, and nothing may touch the RAMDAC in between.
// The palette load uses the same index register, so an indexed access in the middle of it would
// move its position.
void MpDacWrite(MpChipContext* c, ULONG index, UCHAR value) {
  ULONG d = c->SelectedDac;
  MpDacWriteDirect(c, MP_DACD_INDEX, static_cast<UCHAR>(index));
  VideoPortWriteRegisterUchar(c->Aperture[1].Virtual + c->DacData[d] + c->DacWindow[d], value);
}

UCHAR MpDacRead(MpChipContext* c, ULONG index) {
  ULONG d = c->SelectedDac;
  MpDacWriteDirect(c, MP_DACD_INDEX, static_cast<UCHAR>(index));
  return VideoPortReadRegisterUchar(c->Aperture[1].Virtual + c->DacData[d] + c->DacWindow[d]);
}

void MpDacIdleProc(MpChipContext* c) { MpDacWrite(c, MP_DACX_CLOCK_SELECT, 6); }

// ---- Clocks ---------------------------------------------------------------------------
ULONG MpPllSearch(const MpPllLimits& l, ULONG target, ULONG* n, ULONG* m, ULONG* p) {
  // The best error starts at 100000, so only candidates closer than that count. If there are none,
  // the result is 0 and n, m and p stay untouched. NMin must be at least 1 for the unsigned
  // countdown to end, and NMax below 65 for the division.
  ULONG best = 100000, tolerance = 0, found = 0;
  for (ULONG nn = l.NMax; nn >= l.NMin; --nn) {
    for (ULONG mm = 1; mm <= l.MMax; ++mm) {
      // The 64-bit product avoids overflow. With mm = 40 and nn = 60 the factor is 25 / 5 * 8, or
      // 40 times the reference.
      ULONG f = static_cast<ULONG>(static_cast<ULONGLONG>(l.Reference) * (65 - mm) / (65 - nn) * 8);
      if (f < l.VcoMin || f > l.VcoMax) continue;
      for (ULONG pp = 0; pp <= l.PMax; ++pp) {
        ULONG cand = f >> pp;
        ULONG diff = cand > target ? cand - target : target - cand;
        if (diff < best) {
          best = diff;
          found = cand;
          *n = nn, *m = mm, *p = pp;
          if (diff == 0) return found;
        }
      }
    }
    // Each further N allows an error larger by target / 800. For a target of 1000000 the second
    // pass settles for an error below 1250, the third for one below 2500, so high N values are
    // preferred over a slightly closer match.
    if (found && tolerance > best) return found;
    tolerance += target / 800;
  }
  return found;
}

void MpSetMemoryClock(MpDeviceExtension*, MpChipContext* c, ULONG mhz) {
  UCHAR n = 0xFD, m = 0x3A, p = 0xB1;  // 100 MHz when nothing better is found
  const MpPllEntry* e = kMemoryPlls;
  while (e->Clock && e->Clock != mhz) ++e;
  // Table values are complete register bytes. Values from the search are bare counts and need 0xC0
  // and 0xB0 added before loading.
  if (e->Clock) {
    n = e->N, m = e->M, p = e->P;
  } else {
    ULONG sn = 0, sm = 0, sp = 0;
    // The search works in units of 1/10000 MHz, so 100 MHz is passed as 1000000. A result of 0
    // rounds to 0 MHz below and keeps the defaults.
    ULONG f = MpPllSearch(MP_MEMORY_PLL_LIMITS, mhz * 10000, &sn, &sm, &sp);
    if ((f + 5000) / 10000) {
      n = static_cast<UCHAR>(sn | 0xC0), m = static_cast<UCHAR>(sm), p = static_cast<UCHAR>(sp | 0xB0);
    }
  }
  static const UCHAR kControl[5] = {0x18, 0, 8, 0x10, 0x18};
  MpLoadMemoryPll(c, n, m, p, kControl);
  ULONG saved = c->SelectedDac;
  MpSelectDac(c, 0);
  // MpLoadMemoryPll leaves the clock select at 5, so this has to follow it.
  MpDacWrite(c, MP_DACX_CLOCK_SELECT, 7);
  MpSelectDac(c, saved);
}

// Stops a PLL, loads its N, M and P registers and waits for it to lock.
static void LoadPll(MpChipContext* c, UCHAR stopAddress, UCHAR dataReg, UCHAR n, UCHAR m, UCHAR p) {
  MpDacWrite(c, MP_DACX_PLL_ADDRESS, stopAddress);
  MpDacWrite(c, dataReg, 0);
  MpDacWrite(c, MP_DACX_PLL_ADDRESS, 0);
  MpDacWrite(c, dataReg, n);
  MpDacWrite(c, dataReg, m);
  MpDacWrite(c, dataReg, p);
  WaitPllLock(c, dataReg);
}

// The memory clock comes up through the pixel PLL: with the loop PLL stopped
// the pixel PLL is loaded first, then the memory PLL, with the clock-control
// register stepping through the given values.
void MpLoadMemoryPll(MpChipContext* c, UCHAR n, UCHAR m, UCHAR p, const UCHAR control[5]) {
  ULONG saved = c->SelectedDac;
  MpSelectDac(c, 0);
  MpDacWrite(c, MP_DACX_PLL_ADDRESS, 0x20);
  MpDacWrite(c, MP_DACX_LOOP_PLL, 0);
  MpDacWrite(c, MP_DACX_CLOCK_CONTROL, control[0]);
  // Both PLLs get the same N, M and P, so the frequency is the same before and after the memory
  // PLL takes over.
  LoadPll(c, 2, MP_DACX_PIXEL_PLL, n, m, p);
  MpDacWrite(c, MP_DACX_CLOCK_SELECT, 5);
  MpDacWrite(c, MP_DACX_CLOCK_CONTROL, control[1]);
  MpDacWrite(c, MP_DACX_CLOCK_CONTROL, control[2]);
  LoadPll(c, 8, MP_DACX_MEMORY_PLL, n, m, p);
  MpDacWrite(c, MP_DACX_CLOCK_CONTROL, control[3]);
  MpDacWrite(c, MP_DACX_CLOCK_CONTROL, control[4]);
  MpSelectDac(c, saved);
}

// Prefers the exact refresh, then the highest one below it: with rows at 60 and 75, a request for
// 72 gets 60. If nothing is at or below the request, the first table row is returned, which may
// have another size.
const MpTimingEntry* MpFindTiming(ULONG width, ULONG height, ULONG refresh) {
  const MpTimingEntry* below = nullptr;
  for (const MpTimingEntry* e = kTimings; e->Width; ++e) {
    if (e->Width != width || e->Height != height) continue;
    if (e->Refresh == refresh) return e;
    if (e->Refresh < refresh && (!below || e->Refresh > below->Refresh)) below = e;
  }
  return below ? below : &kTimings[0];
}

// ---- RAMDAC and board back ends ---------------------------------------------------------
BOOLEAN MpDac3026ModeSet(MpDeviceExtension*, MpChipContext* c, const MpTimingEntry* e, ULONG lowClock) {
  return DacModeSet(c, e, lowClock, false);
}

BOOLEAN MpDac3030ModeSet(MpDeviceExtension*, MpChipContext* c, const MpTimingEntry* e, ULONG lowClock) {
  return DacModeSet(c, e, lowClock, true);
}

// The KRVA board's swap byte goes through the shadow like every board byte:
// the board does not take single bytes.
BOOLEAN MpModeSetKrva(MpDeviceExtension* ext, MpChipContext* c, ULONG type, ULONG refresh) {
  ULONG clock = ProgramTiming(ext, c, type, refresh, 5, 0);
  // Written after ProgramTiming, since it replaces the whole byte including the bit set there.
  MpWriteBoardByte(c, MP_BB_CONTROL_B0, c->Options.SwapSync ? 0 : 0x40);
  return clock > 0;
}

BOOLEAN MpModeSetKrva23(MpDeviceExtension* ext, MpChipContext* c, ULONG type, ULONG refresh) {
  ULONG clock = ProgramTiming(ext, c, type, refresh, c->Board.ChipsInEffect == 24 ? 10 : 6, 0);
  UCHAR b0 = static_cast<UCHAR>(((c->AttributeFlags & MP_ATTR_DOUBLE_BUFFER) ? 0x12 : 0) |
                                (c->Options.SwapSync ? 0 : 0x40));
  MpWriteBoardByte(c, MP_BB_CONTROL_B0, b0);
  return clock > 0;
}

BOOLEAN MpModeSetKrva2000(MpDeviceExtension* ext, MpChipContext* c, ULONG type, ULONG refresh) {
  MpBoardInfo& b = c->Board;
  // A failed timing still leaves the board's control bytes, the command block
  // and the calibration in their mode-set state; the result reports it.
  ULONG p = ProgramTiming(ext, c, type, refresh, 0, 0);
  // A starting value. At a low clock the calibration below may replace it.
  UCHAR phase = b.FormatCode == 3 && b.DisplayWidth < 1600 ? 3 : (type == 3 && refresh == 60) ? 0 : 2;
  MpWriteBoardByte(c, MP_BB_PIXEL_PHASE, phase);
  ULONG low = p < (b.FormatCode == 3 ? 160u : 50u);
  // Low clock, FormatCode 3 and double buffering give 1 + 6 + 0x40 = 0x47.
  UCHAR a9 = static_cast<UCHAR>(low | 2 * b.FormatCode | ((c->AttributeFlags & MP_ATTR_DOUBLE_BUFFER) ? 0x40 : 0));
  UCHAR b0 = static_cast<UCHAR>((c->Options.SwapSync ? 0 : 0x40) |
                                (b.PixelFormat == 0x10 ? 0x28 : b.PixelFormat == 0x20 ? 0x10 : 0));
  ULONG r = MpReadReg(c, MP_REG_MODE40000);
  if (b.HeadMode) {
    r = (r & ~0xC0u) | 4;
    // Native40000 follows the register change, because ProgramTiming writes the stored value back
    // on some devices.
    c->Native40000 = (c->Native40000 & ~0xC0u) | 4;
    if (c->Num3DRam == 24) a9 |= 0x10;
  } else {
    r &= 0x33;
    c->Native40000 &= 0x33;
    if (b.StrapFlag) {
      if (b.ChipsInEffect == 24) {
        r |= 4;
        c->Native40000 |= 4;
        c->Vga40000 |= 4;
      }
    } else {
      a9 |= 0x10;
    }
  }
  MpWriteReg(c, MP_REG_MODE40000, r);
  MpDacWrite(c, MP_DACX_GPIO_DATA, 0x30);
  MpDacWrite(c, MP_DACX_GPIO_CONTROL, 0x30);
  MpDelay(100000);
  MpDacWrite(c, MP_DACX_GPIO_DATA, 0x30);
  MpDacWrite(c, MP_DACX_GPIO_CONTROL, 0);
  MpWriteBoardByte(c, MP_BB_CONTROL_A9, a9);
  MpWriteBoardByte(c, MP_BB_CONTROL_B0, b0);
  if (b.SecondDac) {
    // Picks RAMDAC 0 if it is not a TVP3030, otherwise RAMDAC 1. RAMDAC 0 must be selected again
    // before the signature is read.
    MpSelectDac(c, b.DacType0 == MP_DAC_TVP3030 ? 1 : 0);
    MpDacWrite(c, MP_DACX_GPIO_DATA, 0);
    MpDacWrite(c, MP_DACX_GPIO_CONTROL, 0x10);
    MpSelectDac(c, 0);
  }
  // The pattern has to be on screen before a signature means anything, so a failure here ends the
  // mode set.
  if (!LoadCommandBlock(ext, c) || !DrawPattern(ext, c)) return FALSE;
  USHORT crc = 0;
  if (!ReadDacCrc(ext, c, &crc)) return FALSE;
  if (low && crc != b.Signature) {
    BOOLEAN matched = FALSE;
    // Tries the eight phases in turn and stops at the first whose signature matches, which leaves
    // that phase set in the board.
    for (UCHAR ph = 0; ph < 8 && !matched; ++ph) {
      MpWriteBoardByte(c, MP_BB_PIXEL_PHASE, ph);
      if (!ReadDacCrc(ext, c, &crc)) return FALSE;
      matched = crc == b.Signature;
    }
    if (!matched) return FALSE;
  }
  // Reports a timing failure that was held back so that the steps above could run.
  return p > 0;
}
