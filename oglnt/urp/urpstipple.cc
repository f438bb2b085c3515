// Line stipple for the board path: a stippled segment goes to the board with
// the pattern position in its draw command when the board stipples itself
// (repeat factor a power of two), or is split on the host into dashes that
// are written as ordinary line (or one-pixel point) packets. The pattern runs
// on across the segments of a strip or loop until a reset.
#include <bit>
#include <cmath>
#include <cstring>
#include "oglnt/core/drv.h"
#include "urpclip.h"
#include "urpdma.h"
#include "urpoutput.h"

namespace {
// Added to a dash end coordinate by its sixteenth of a pixel: the centre of
// the first or last pixel the end covers.
constexpr float constLeft_16th[16] = {0.5f, 0.4375f, 0.375f, 0.3125f, 0.25f, 0.1875f, 0.125f, 0.0625f,
                                      0.0f, -0.0625f, 0.875f, 0.8125f, 0.75f, 0.6875f, 0.625f, 0.5625f};
constexpr const float* constTop_16th = constLeft_16th;
constexpr float constRight_16th[16] = {0.5f, 0.4375f, 0.375f, 0.3125f, 0.25f, 0.1875f, 0.125f, 1.0625f,
                                       1.0f, 0.9375f, 0.875f, 0.8125f, 0.75f, 0.6875f, 0.625f, 0.5625f};
constexpr float constBot_16th[16] = {0.5f, 0.4375f, 0.375f, 0.3125f, 0.25f, 0.1875f, 0.125f, 0.0625f,
                                     0.0f, 0.9375f, 0.875f, 0.8125f, 0.75f, 0.6875f, 0.625f, 0.5625f};
constexpr float kSixteenths = 786432.0f;  // 1.5 * 2^19: the sum keeps sixteenths in its low mantissa bits
constexpr double kDiagonal = 0.06125;

// The pixels along its major axis that the board lights for a thin line by
// the diamond-exit rule (its own rule, restated here so that the pattern can
// start at the first of them): the first from a, step +1 or -1 along the
// axis, and how many (0 when none).
struct BoardRun {
  int major;
  int32_t first, step, count;
};

// The part of the line through the diamond |x - c| + |y - r| < 1/2 around a
// pixel centre, as offsets tLo < 0 < tHi along the major axis from the
// centre: delta is the line's minor offset from the centre (|delta| < 1/2),
// k its slope (|k| <= 1).
void diamondSpan(double delta, double k, double& tLo, double& tHi) {
  const auto pick = [](double a, bool aOk, double b, bool bOk) {
    return aOk && bOk ? std::min(std::fabs(a), std::fabs(b)) : aOk ? std::fabs(a) : std::fabs(b);
  };
  // t > 0: t + |delta + k t| = 1/2; t < 0: -t + |delta + k t| = 1/2.
  const double h1 = 1 + k > 0 ? (0.5 - delta) / (1 + k) : INFINITY;
  const double h2 = 1 - k > 0 ? (0.5 + delta) / (1 - k) : INFINITY;
  tHi = pick(h1, delta + k * h1 >= 0, h2, delta + k * h2 <= 0);
  const double l1 = 1 - k > 0 ? -(0.5 - delta) / (1 - k) : -INFINITY;
  const double l2 = 1 + k > 0 ? -(0.5 + delta) / (1 + k) : -INFINITY;
  tLo = -pick(l1, delta + k * l1 >= 0, l2, delta + k * l2 <= 0);
}

// Whether the board lights the pixel at major coordinate m of the line from
// p0 to p1: the segment crosses that pixel's diamond and p1 does not end in it.
bool boardLights(const double* p0, const double* p1, int major, double m) {
  const int minor = 1 - major;
  const double dMajor = p1[major] - p0[major], k = (p1[minor] - p0[minor]) / dMajor;
  const double c = m + 0.5, minorAt = p0[minor] + (c - p0[major]) * k;
  const double n = std::floor(minorAt);
  if (!std::isfinite(n)) return false;
  double tLo, tHi;
  diamondSpan(minorAt - (n + 0.5), k, tLo, tHi);
  const double segLo = std::min(p0[major], p1[major]), segHi = std::max(p0[major], p1[major]);
  if (!(segLo < c + tHi && segHi > c + tLo)) return false;
  return !(p1[major] > c + tLo && p1[major] < c + tHi);
}

BoardRun boardRun(const float* a, const float* b) {
  const double p0[2] = {a[0], a[1]}, p1[2] = {b[0], b[1]};
  BoardRun r{std::fabs(p1[0] - p0[0]) >= std::fabs(p1[1] - p0[1]) ? 0 : 1, 0, 1, 0};
  const double from = p0[r.major], to = p1[r.major];
  // Ends this far out give no run (their pixels must fit 32 bits).
  constexpr double kReach = 1 << 24;
  if (!(std::fabs(from) < kReach && std::fabs(to) < kReach) || from == to) return r;
  r.step = to > from ? 1 : -1;
  // The ends' pixels are lit or not by where the ends lie in their diamonds;
  // every pixel between them is lit.
  const double lo = std::floor(std::min(from, to)) - 1, hi = std::floor(std::max(from, to)) + 1;
  double first = NAN, last = NAN;
  for (double m = std::floor(from) - r.step; m >= lo && m <= hi; m += r.step)
    if (boardLights(p0, p1, r.major, m)) {
      first = m;
      break;
    }
  for (double m = std::floor(to) + r.step; m >= lo && m <= hi; m -= r.step)
    if (boardLights(p0, p1, r.major, m)) {
      last = m;
      break;
    }
  const double count = (last - first) * r.step + 1;
  if (!(count >= 1)) return r;
  r.first = static_cast<int32_t>(first), r.count = static_cast<int32_t>(count);
  return r;
}

float snap(float c, const float* table) {
  const float s = c + kSixteenths;
  return (s + table[std::bit_cast<uint32_t>(s) & 15]) - kSixteenths;
}

// The colour an end of a stippled segment carries.
const float* endColour(const UrpState& u, const UrpVertex* v) {
  if ((u.flags.pf & URP_PF_FLAT) && !u.general.inTransition) {
    if (u.openMode == GL_LINE_LOOP && (u.flags.pf2 & URP_PF2_CLOSING)) return u.v[2].sr.color;
    return (u.openMode == GL_POLYGON ? u.v[0] : *u.currentVertex).sr.color;
  }
  return v->sr.color;
}

// A dash end: the values of a + t * (b - a).
void dashPoint(const UrpState& u, const UrpVertex* a, const UrpVertex* b, float t, const float* win, UrpVertex* out) {
  const float* ca = endColour(u, a);
  const float* cb = endColour(u, b);
  for (int i = 0; i < 3; ++i) out->window[i] = win[i];
  for (int i = 0; i < 4; ++i) out->litColor[i] = ca[i] + t * (cb[i] - ca[i]);
  out->fog = a->sr.fog + t * (b->sr.fog - a->sr.fog);
  out->packetU = a->sr.u + t * (b->sr.u - a->sr.u);
  out->packetV = a->sr.v + t * (b->sr.v - a->sr.v);
}

void roomForDash(GlContext* gc) {
  UrpPingPong& pp = gc->urp.pp;
  if (reinterpret_cast<uint8_t*>(pp.writePos) > reinterpret_cast<uint8_t*>(pp.softLimit) - 0x200 ||
      pp.softLimit == pp.hardLimit) {
    gc->urp.flags.pf3 |= URP_PF3_REEMIT;
    urpftsFlushPingPongBuffers(gc);
  }
}

// The dashes of a segment from start to end (start + delta) by the fragments
// the board lights along it: fragment j (j = 0 for the first lit) takes the
// pattern counter's next step, and each run of one pattern bit becomes one
// dash, from the centre of its first pixel's column (the start itself for the
// first dash) to the centre of the next run's, or to the end. A dash then
// lights exactly its run's pixels. A one-fragment dash is given at its
// pixel's centre column.
template <class Emit>
void fragmentDashes(GlContext* gc, const float* start, const float* delta, const float* end, Emit emit) {
  UrpStippleState& st = gc->urp.stipple;
  const BoardRun run = boardRun(start, end);
  if (run.count == 0) return;
  const int k = run.major;
  const int32_t factor = st.factor < 1 ? 1 : st.factor;
  uint32_t index = st.bitIndex & 15;
  int32_t used = st.carried >= 0 && st.carried < factor ? static_cast<int32_t>(st.carried) : 0;
  // The parameter along the segment of the centre of fragment j's column.
  const auto centre = [&](int32_t j) {
    return static_cast<float>((run.first + double(run.step) * j + 0.5 - start[k]) / delta[k]);
  };
  const auto at = [&](float t, float* p) {
    for (int i = 0; i < 3; ++i) p[i] = start[i] + t * delta[i];
  };
  for (int32_t j = 0; j < run.count;) {
    const uint32_t bit = (st.pattern >> index) & 1;
    const int32_t j0 = j;
    do {
      ++j;
      if (++used == factor) used = 0, index = (index + 1) & 15;
    } while (j < run.count && ((st.pattern >> index) & 1) == bit);
    if (!bit) continue;
    const float t0 = j0 == 0 && j - j0 > 1 ? 0.0f : centre(j0), t1 = j == run.count ? 1.0f : centre(j);
    float from[3], to[3];
    at(t0, from), at(t1, to);
    emit(t0, from, t1, to, static_cast<float>(j - j0));
  }
  st.bitIndex = index;
  st.carried = static_cast<float>(used);
}

// Host splitting of one segment from a to b: emit(t0, from, t1, to, length)
// for each dash, t the parameters along a..b of its ends, from and to their
// window positions.
template <class Emit>
void splitDashes(GlContext* gc, UrpVertex* a, UrpVertex* b, Emit emit) {
  UrpState& u = gc->urp;
  UrpStippleState& st = u.stipple;
  float ax = a->sr.window[0], ay = a->sr.window[1];
  const float bx = b->sr.window[0], by = b->sr.window[1];
  float dx = bx - ax, dy = by - ay;
  // An exact diagonal is moved off by a little towards b.
  if (std::fabs(double(dx) - double(dy)) < kDiagonal) {
    ay = static_cast<float>(dy > 0 ? ay + kDiagonal : ay - kDiagonal);
    dy = by - ay;
  }
  const float len = std::sqrt(dx * dx + dy * dy);
  float start[3], delta[3];
  start[0] = ax, start[1] = ay, start[2] = a->sr.window[2];
  delta[0] = dx, delta[1] = dy, delta[2] = b->sr.window[2] - a->sr.window[2];
  if (!bUnigraphicsSupport) return fragmentDashes(gc, start, delta, b->sr.window, emit);
  const bool yMajor = std::fabs(dx) < std::fabs(dy);
  const int k = yMajor ? 1 : 0;
  const float lo = std::fmin(start[k], start[k] + delta[k]), hi = std::fmax(start[k], start[k] + delta[k]);
  const float slo = snap(lo, yMajor ? constTop_16th : constLeft_16th);
  const float shi = snap(hi, yMajor ? constBot_16th : constRight_16th);
  if (hi == lo) return;
  const float L = std::fmax(shi - slo, 1.0f);
  const bool up = delta[k] >= 0;
  start[k] = up ? slo : shi;
  delta[k] = up ? shi - slo : slo - shi;
  if (yMajor) start[0] -= 0.0625f;
  const float s = st.factor * std::fabs(yMajor ? dy : dx) / len;
  // A segment without a finite length or step draws nothing and keeps the pattern.
  if (!(L > 0) || !std::isfinite(L) || !(s > 0) || !std::isfinite(s)) return;
  const uint32_t pattern = st.pattern;
  uint32_t index = st.bitIndex & 15;
  float used = st.carried;  // of bit `index`, already drawn
  if (!(used >= 0 && used < s)) used = 0;
  float remaining = L;
  float from[3] = {start[0], start[1], start[2]};
  float t0 = 0;
  while (remaining > 0) {
    const uint32_t bit = (pattern >> index) & 1;
    float acc = 0;
    for (;;) {
      const float left = s - used;
      if (acc + left > remaining) {
        used += remaining - acc;  // this bit runs on into the next segment
        acc = remaining;
        break;
      }
      acc += left, used = 0;
      index = (index + 1) & 15;
      if (((pattern >> index) & 1) != bit) break;
    }
    remaining -= acc;
    const float t1 = 1.0f - remaining / L;
    float to[3];
    for (int i = 0; i < 3; ++i) to[i] = start[i] + t1 * delta[i];
    if (bit) emit(t0, from, t1, to, acc);
    std::memcpy(from, to, sizeof from);
    t0 = t1;
  }
  st.bitIndex = index;
  st.carried = used;
}

// The board's dashes: line packets, or a point packet for a one-pixel dash.
void boardDashes(GlContext* gc, UrpVertex* a, UrpVertex* b) {
  UrpState& u = gc->urp;
  splitDashes(gc, a, b, [&](float t0, const float* from, float t1, const float* to, float length) {
    UrpVertex ends[2];
    roomForDash(gc);
    dashPoint(u, a, b, t0, from, &ends[0]);
    if (length == 1.0f && u.lineWidth == 1) {
      urpftsOutputVertex(gc, urpBankAddress(u, 0), &ends[0], u.drawCommand[URP_CMD_POINT]);
    } else {
      dashPoint(u, a, b, t1, to, &ends[1]);
      urpftsOutputVertex(gc, urpBankAddress(u, 0), &ends[0], 0);
      urpftsOutputVertex(gc, urpBankAddress(u, 1), &ends[1], u.drawCommand[URP_CMD_LINE]);
    }
  });
}

}  // namespace

void urpftsLineStippleReset(GlContext* gc) {
  UrpState& u = gc->urp;
  u.flags.pf &= ~URP_PF_STIPPLE_RESET;
  u.stipple.carried = 0;
  u.stipple.bitIndex = 0;
}

void urpftsLineStipple(GlContext* gc, UrpVertex* a, UrpVertex* b) {
  UrpState& u = gc->urp;
  // The pattern restarts before the first segment after a reset.
  if (u.flags.pf & URP_PF_STIPPLE_RESET) urpftsLineStippleReset(gc);
  if (u.flags.pf3 & URP_PF3_HW_STIPPLE)
    return urpftsHwLineStipple(gc, a, b, u.drawCommand[URP_CMD_LINE], urpBankAddress(u, 0), urpBankAddress(u, 1));
  if (u.procs.rasterLineProc) return urpftsSoftRastLineStipple(gc, a, b, 0, 0, 0);
  if (!(u.flags.pf & URP_PF_STIPPLE)) {
    // Not stippled: one plain line.
    UrpVertex ends[2];
    const float* wa = a->sr.window;
    const float* wb = b->sr.window;
    dashPoint(u, a, b, 0, wa, &ends[0]);
    dashPoint(u, a, b, 1, wb, &ends[1]);
    urpftsOutputVertex(gc, urpBankAddress(u, 0), &ends[0], 0);
    urpftsOutputVertex(gc, urpBankAddress(u, 1), &ends[1], u.drawCommand[URP_CMD_LINE]);
    return;
  }
  boardDashes(gc, a, b);
}

void urpftsHwLineStipple(GlContext* gc, UrpVertex* a, UrpVertex* b, uint32_t command, uint32_t bank0,
                         uint32_t bank1) {
  UrpState& u = gc->urp;
  UrpStippleState& st = u.stipple;
  const float dx = b->sr.window[0] - a->sr.window[0], dy = b->sr.window[1] - a->sr.window[1];
  if (dx == 0 && dy == 0) return;
  if (!std::isfinite(dx) || !std::isfinite(dy)) return;
  // The board counts the pattern by major coordinate from the draw word's
  // offset: the first pixel it lights takes the fragments counted so far.
  const BoardRun run = boardRun(a->sr.window, b->sr.window);
  const int32_t period = 16 * st.factor;
  const int32_t c = st.carried >= 0 && st.carried < period ? static_cast<int32_t>(st.carried) : 0;
  const int32_t offset = run.step > 0 ? c - run.first : c + run.first;
  // The fragments drawn are only needed modulo the pattern's length.
  st.carried = static_cast<float>((c + run.count) % period);
  const bool xMajor = std::fabs(dx) >= std::fabs(dy);
  const bool sameSign = (dx >= 0) == (dy >= 0);
  const bool aInB1 = xMajor ? sameSign : !sameSign;
  UrpVertex ends[2];
  dashPoint(u, a, a, 0, a->sr.window, &ends[0]);
  dashPoint(u, b, b, 0, b->sr.window, &ends[1]);
  const uint32_t word = command | (static_cast<uint32_t>(offset) << 21);
  if (aInB1) {
    urpftsOutputVertex(gc, bank1, &ends[0], 0);
    urpftsOutputVertex(gc, bank0, &ends[1], word);
  } else {
    urpftsOutputVertex(gc, bank0, &ends[0], 0);
    urpftsOutputVertex(gc, bank1, &ends[1], word);
  }
}

// The software line rasterizers stipple their own fragments, the counter
// running on in the stipple record: the segment goes to the line slot whole.
void urpftsSoftRastLineStipple(GlContext* gc, UrpVertex* a, UrpVertex* b, uint32_t, uint32_t, uint32_t) {
  if (const UrpRasterLineFn line = gc->urp.procs.rasterLineProc) line(gc, a, b);
}

void urpftsRasterLine(GlContext* gc, UrpVertex* a, UrpVertex* b) {
  UrpState& u = gc->urp;
  // Feedback and selection report whole segments.
  if (!(u.flags.pf & URP_PF_STIPPLE) || u.renderMode != GL_RENDER) return u.procs.rasterLineProc(gc, a, b);
  if (u.flags.pf & URP_PF_STIPPLE_RESET) urpftsLineStippleReset(gc);
  urpftsSoftRastLineStipple(gc, a, b, 0, 0, 0);
}
