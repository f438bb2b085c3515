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

float snap(float c, const float* table) {
  const float s = c + kSixteenths;
  return (s + table[std::bit_cast<uint32_t>(s) & 15]) - kSixteenths;
}

// The colour an end of a stippled segment carries.
const float* endColour(const UrpState& u, const UrpVertex* v) {
  if ((u.flags.pf & URP_PF_FLAT) && !u.general.inTransition)
    return (u.openMode == GL_POLYGON ? u.v[0] : *u.currentVertex).sr.color;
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
  float L, s, start[3], delta[3];
  start[0] = ax, start[1] = ay, start[2] = a->sr.window[2];
  delta[0] = dx, delta[1] = dy, delta[2] = b->sr.window[2] - a->sr.window[2];
  if (!bUnigraphicsSupport) {
    const float tx = std::fabs(std::trunc(dx)), ty = std::fabs(std::trunc(dy));
    const bool yMajor = ty >= tx;
    L = yMajor ? ty : tx;
    // Each bit covers factor fragments, counted along the major axis as the
    // board's own stipple and OpenGL count them.
    s = static_cast<float>(st.factor);
  } else {
    const bool yMajor = std::fabs(dx) < std::fabs(dy);
    const int k = yMajor ? 1 : 0;
    const float lo = std::fmin(start[k], start[k] + delta[k]), hi = std::fmax(start[k], start[k] + delta[k]);
    const float slo = snap(lo, yMajor ? constTop_16th : constLeft_16th);
    const float shi = snap(hi, yMajor ? constBot_16th : constRight_16th);
    if (hi == lo) return;
    L = std::fmax(shi - slo, 1.0f);
    const bool up = delta[k] >= 0;
    start[k] = up ? slo : shi;
    delta[k] = up ? shi - slo : slo - shi;
    if (yMajor) start[0] -= 0.0625f;
    s = st.factor * std::fabs(yMajor ? dy : dx) / len;
  }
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
  const bool xMajor = std::fabs(dx) >= std::fabs(dy);
  const float aMajor = a->sr.window[xMajor ? 0 : 1], dMajor = xMajor ? dx : dy;
  const float c = st.carried;
  const int32_t offset = static_cast<int32_t>(dMajor >= 0 ? std::trunc(c - aMajor) : std::trunc(aMajor + c));
  // The distance drawn is only needed modulo the pattern's length.
  const float period = 16.0f * static_cast<float>(st.factor);
  st.carried = std::fmod(c + std::fabs(dMajor), period);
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
