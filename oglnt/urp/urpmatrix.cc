// Matrices rebuilt at validation: the composite matrix from object to window
// coordinates, the window bounds with their guard band, the scissor handed to
// the board, the depth-from-w mapping under perspective, and the model-view
// inverse and scale that lighting reads.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>
#include "oglnt/core/fbobj.h"
#include "oglnt/frontend/glstate.h"
#include "oglnt/glcontext.h"
#include "oglnt/glmath.h"
#include "urptex.h"
#include "urpwrap.h"

namespace {
inline uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }
inline float fromBits(uint32_t w) { return std::bit_cast<float>(w); }
inline bool isZero(float f) { return f == 0.0f; }  // either sign
constexpr uint32_t kJustAboveOne = 0x3F800001u;
// The share of a projection's z row (its eye part) off the line of its w row
// past which depth is not w-linear: far above rounding, far below any
// projection built to have w follow other than depth.
constexpr float kNotAlongW = 1e-5f;
// How far a depth may read back from where it was stored and still count as
// held: the rounding of a metric's float terms, far below a range's change.
constexpr double kDepthRangeSlack = 0x1p-16;

// Row r of the product a x b, column-major 4x4, into out.
void productRow(float* out, const float* a, const float* b, int r) {
  for (int c = 0; c < 4; ++c)
    out[4 * c + r] = a[r] * b[4 * c] + a[4 + r] * b[4 * c + 1] + a[8 + r] * b[4 * c + 2] + a[12 + r] * b[4 * c + 3];
}

float dot3(const float* m, int r1, int r2) { return m[r1] * m[r2] + m[4 + r1] * m[4 + r2] + m[8 + r1] * m[8 + r2]; }

// 3x3 determinant of the rows a, b, c over columns i, j, k.
double minor3(const double a[4], const double b[4], const double c[4], int i, int j, int k) {
  return a[i] * (b[j] * c[k] - b[k] * c[j]) - a[j] * (b[i] * c[k] - b[k] * c[i]) + a[k] * (b[i] * c[j] - b[j] * c[i]);
}

// What the x and y bounds are held to (x min, x max, y min, y max): the
// screen, reaching out to the viewport's edge where the viewport lies past
// the screen. The clip volume holds there: a window at the screen's left or
// top edge shows wide points whose centres lie past its edge and the pixels
// of lines crossing it as the viewport has them.
std::array<float, 4> boundLimits(const UrpState& u) {
  const UrpWindowTransform& t = u.xform;
  const UrpViewportState& v = u.viewport;
  const float S = t.drawableScale;
  const float left = t.drawLeft + S * static_cast<float>(v.x);
  const float right = t.drawLeft + S * (static_cast<float>(v.x) + static_cast<float>(v.width));
  const float top = t.drawBottom - S * (static_cast<float>(v.y) + static_cast<float>(v.height));
  const float bottom = t.drawBottom - S * static_cast<float>(v.y);
  return {std::min(0.0f, left), std::max(t.screenWidth, right), std::min(0.0f, top), std::max(t.screenHeight, bottom)};
}
// v held to [lo, hi]; a NaN takes lo.
float within(float v, float lo, float hi) { return !(v >= lo) ? lo : v > hi ? hi : v; }

// The guard band of one axis: both ends widened by a fifth of its length,
// kept inside the limits.
void guardBand(float lo, float hi, const float* limit, uint32_t* outLo, uint32_t* outHi) {
  float margin = 0.2f * (hi - lo);
  float a = lo - margin, b = hi + margin;
  if (!(a >= limit[0])) a = limit[0];
  if (b > limit[1]) b = limit[1];
  *outLo = bits(a);
  *outHi = bits(b);
}

// The viewport box itself, without a guard band. In feedback and selection
// nothing is drawn and no scissor cuts what lies past the viewport: the
// bounds are the clip volume's, the viewport's edges exactly. While wide
// points draw (one past the viewport must not reach into it) they sit a
// little inside, where the board's pixels are.
void reportingBounds(UrpState& u, const UrpWindowTransform& t) {
  if (u.renderMode != GL_RENDER) {
    u.bounds.xMin = bits(t.xOffset - t.xScale), u.bounds.xMax = bits(t.xOffset + t.xScale);
    u.bounds.yMin = bits(std::min(t.yOffset + t.yScale, t.yOffset - t.yScale));
    u.bounds.yMax = bits(std::max(t.yOffset + t.yScale, t.yOffset - t.yScale));
    return;
  }
  const std::array<float, 4> lim = boundLimits(u);
  const float x0 = t.xOffset - 0.063f - t.xScale, x1 = t.xOffset - 0.063f + t.xScale;
  const float y0 = t.yOffset + 0.001f + t.yScale, y1 = t.yOffset + 0.001f - t.yScale;
  u.bounds.xMin = bits(within(x0 + 0.061f, lim[0], lim[1]));
  u.bounds.xMax = bits(within(x1 + 0.061f, lim[0], lim[1]));
  u.bounds.yMin = bits(within(std::min(y0, y1) + 0.001f, lim[2], lim[3]));
  u.bounds.yMax = bits(within(std::max(y0, y1) + 0.001f, lim[2], lim[3]));
}

void windowChanged(GlContext* gc) {
  UrpState& u = gc->urp;
  const UrpWindowTransform& t = u.xform;
  float x0 = std::trunc(t.xOffset - 0.063f - t.xScale + 0.5f);
  float x1 = std::trunc(t.xOffset - 0.063f + t.xScale + 0.5f);
  float y0 = std::trunc(t.yOffset + 0.001f + t.yScale + 0.5f);
  float y1 = std::trunc(t.yOffset + 0.001f - t.yScale + 0.5f);
  float box[4] = {x0, x1, y0, y1};
  // The drawable on the screen: what the viewport is cut to, and what
  // fragments outside the viewport (wide points and lines, pixel rectangles)
  // and clears are cut to.
  float win[4] = {std::max(0.0f, t.drawLeft), std::min(t.screenWidth, t.drawRight), std::max(0.0f, t.drawTop),
                  std::min(t.screenHeight, t.drawBottom)};
  x0 = std::max(x0, win[0]), x1 = std::min(x1, win[1]), y0 = std::max(y0, win[2]), y1 = std::min(y1, win[3]);
  float border[4] = {0, 0, t.screenWidth, t.screenHeight};
  if (u.flags.pf & URP_PF_SCISSOR) {
    const float s[4] = {t.drawLeft + t.scissorXMin, t.drawLeft + t.scissorXMax, t.drawBottom - t.scissorYMax,
                        t.drawBottom - t.scissorYMin};
    for (float* r : {box, win})
      r[0] = std::max(r[0], s[0]), r[1] = std::min(r[1], s[1]), r[2] = std::max(r[2], s[2]), r[3] = std::min(r[3], s[3]);
    x0 = std::max(x0, s[0]), x1 = std::min(x1, s[1]), y0 = std::max(y0, s[2]), y1 = std::min(y1, s[3]);
    border[0] = win[0], border[1] = win[2], border[2] = win[1], border[3] = win[3];
  }
  u.texLodDepthScale = 1000.0f;
  std::memcpy(u.viewportBox, box, sizeof box);
  std::memcpy(u.windowRect, win, sizeof win);
  u.drawRect[0] = x0, u.drawRect[1] = x1, u.drawRect[2] = y0, u.drawRect[3] = y1;
  if (GlFrameBuffer* fb = gc->board.fb) {
    ZanSetScissorEnable(fb, 1);
    ZanSetClearBorder(fb, __glSatInt(border[0]), __glSatInt(border[1]), __glSatInt(border[2]),
                      __glSatInt(border[3]));
  }
  urpLoadScissor(gc);
  float gx0 = x0 + 0.061f, gy0 = y0 + 0.001f;
  if (!(gx0 >= 0)) gx0 = 0;
  if (!(gy0 >= 0)) gy0 = 0;
  const std::array<float, 4> lim = boundLimits(u);
  guardBand(gx0, x1 + 0.061f, &lim[0], &u.bounds.xMin, &u.bounds.xMax);
  guardBand(gy0, y1 + 0.001f, &lim[2], &u.bounds.yMin, &u.bounds.yMax);
  if (u.renderMode != GL_RENDER || u.tightBounds) reportingBounds(u, t);
  urpRefreshBoundLanes(u);
  urpRefreshRasterBoxes(u);
  u.UrpChangedMask |= URP_CHG_HW_RASTER;
}

// The vector that rows 0, 1 and 3 of the composite map to 0: the eye
// position in object space.
void eyePosition(UrpState& u) {
  const float* m = u.compositeMatrix;
  double a[4], b[4], d[4];
  for (int c = 0; c < 4; ++c) a[c] = m[4 * c], b[c] = m[4 * c + 1], d[c] = m[4 * c + 3];
  u.facing.eye[0] = static_cast<float>(minor3(a, b, d, 1, 2, 3));
  u.facing.eye[1] = static_cast<float>(-minor3(a, b, d, 0, 2, 3));
  u.facing.eye[2] = static_cast<float>(minor3(a, b, d, 0, 1, 3));
  u.facing.eye[3] = static_cast<float>(-minor3(a, b, d, 0, 1, 2));
  u.facing.eyeIsPoint = 1;
}
}  // namespace

void urpLoadScissor(GlContext* gc) {
  UrpState& u = gc->urp;
  const float* r = u.scissorWide ? u.windowRect : u.drawRect;
  // In float: a viewport far off the screen leaves x1 or y1 at the integer limit.
  if (GlFrameBuffer* fb = gc->board.fb)
    ZanSetScissorRect(fb, __glSatInt(r[0]), __glSatInt(r[2]), __glSatInt(r[1] - 1.0f), __glSatInt(r[3] - 1.0f));
  ffSetScissorBounds(gc, __glSatInt(r[0]), __glSatInt(r[2]), __glSatInt(r[1] - r[0]), __glSatInt(r[3] - r[2]));
}

bool urpScissorsDiffer(const UrpState& u) { return std::memcmp(u.windowRect, u.drawRect, sizeof u.drawRect) != 0; }

void urpftsBeginChangedMatrix(GlContext* gc, uint32_t changed) {
  UrpState& u = gc->urp;
  const UrpWindowTransform& t = u.xform;
  const float* P = u.projection;
  const float* MV = u.modelview;
  float* W = u.windowProjMatrix;
  float* C = u.compositeMatrix;
  if (changed & URP_CHG_WINDOW) windowChanged(gc);
  if (changed & URP_CHG_MODELVIEW) {
    if (!isZero(MV[3]) || !isZero(MV[7]) || !isZero(MV[11])) u.flags.pf |= URP_PF_VERTEX4;
    else u.flags.pf &= ~URP_PF_VERTEX4;
    // Eye-linear generation follows the modelview into object space: the
    // planes of the coordinates generated eye-linear now; a coordinate
    // enabled or made eye-linear later is carried when it is set up.
    u.texGenPlanesStale = 0xF;
    urpCarryEyeLinearPlanes(gc);
  }
  // The orthographic transform divides the projection's w scale and the
  // modelview's (an affine modelview's last element) into the composite, so
  // that a vertex keeps its own w, whose sign is then clip w's where the two
  // scales' product is positive; where it is not, the general transform,
  // whose clip w is exactly P M v.
  bool ortho = isZero(P[3]) && isZero(P[7]) && isZero(P[11]) && P[15] * MV[15] > 0.0f &&
               !(u.flags.pf & URP_PF_VERTEX4);
  // The two forms build the window matrix differently: a switch rebuilds it.
  if (ortho != static_cast<bool>(u.orthographic)) changed |= URP_CHG_WINDOW | URP_CHG_DEPTH_RANGE | URP_CHG_PROJECTION;
  u.orthographic = ortho;
  if (ortho) {
    u.flags.pf &= ~URP_PF_PERSPECTIVE;
    W[3] = W[7] = W[11] = 0, W[15] = 1;
    if (changed & (URP_CHG_WINDOW | URP_CHG_PROJECTION)) {
      float sx = t.xScale / P[15], sy = t.yScale / P[15];
      for (int c = 0; c < 4; ++c) W[4 * c] = P[4 * c] * sx, W[4 * c + 1] = P[4 * c + 1] * sy;
      W[12] += t.xOffset;
      W[13] += t.yOffset;
    }
    if (changed & (URP_CHG_DEPTH_RANGE | URP_CHG_PROJECTION)) {
      float sz = t.zScale / P[15];
      for (int c = 0; c < 4; ++c) W[4 * c + 2] = P[4 * c + 2] * sz;
      W[14] += t.zOffset;
    }
    // (M / its eye w of w 1 gives every vertex the same point with eye w 1)
    float scaled[16];
    const float* M = MV;
    if (MV[15] != 1.0f) {
      for (int i = 0; i < 16; ++i) scaled[i] = MV[i] / MV[15];
      M = scaled;
    }
    if (changed & (URP_CHG_WINDOW | URP_CHG_PROJECTION | URP_CHG_MODELVIEW)) {
      productRow(C, W, M, 0);
      productRow(C, W, M, 1);
    }
    if (changed & (URP_CHG_DEPTH_RANGE | URP_CHG_PROJECTION | URP_CHG_MODELVIEW)) productRow(C, W, M, 2);
    if (changed & (URP_CHG_PROJECTION | URP_CHG_MODELVIEW))
      for (int c = 0; c < 4; ++c) C[4 * c + 3] = M[4 * c + 3];
    if (u.flags.pf & URP_PF_TWO_FACED) {
      // Row 1 x row 0 over the first three columns.
      const float r0[3] = {C[0], C[4], C[8]}, r1[3] = {C[1], C[5], C[9]};
      u.facing.eye[0] = r1[1] * r0[2] - r1[2] * r0[1];
      u.facing.eye[1] = r1[2] * r0[0] - r1[0] * r0[2];
      u.facing.eye[2] = r1[0] * r0[1] - r1[1] * r0[0];
      u.facing.eye[3] = 0;
      u.facing.eyeIsPoint = 0;
    }
  } else {
    if (changed & (URP_CHG_WINDOW | URP_CHG_DEPTH_RANGE | URP_CHG_PROJECTION)) {
      const float scale[3] = {t.xScale, t.yScale, t.zScale}, offset[3] = {t.xOffset, t.yOffset, t.zOffset};
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) W[4 * c + r] = scale[r] * P[4 * c + r] + offset[r] * P[4 * c + 3];
      for (int c = 0; c < 4; ++c) W[4 * c + 3] = P[4 * c + 3];
    }
    for (int r = 0; r < 4; ++r) productRow(C, W, MV, r);
    urpftsPerspectiveCorrection(gc);
    if (u.flags.pf & URP_PF_TWO_FACED) eyePosition(u);
  }
  const UrpDepthFromW& d = u.depthFromW;
  const bool wLinear = (u.flags.pf & URP_PF_PERSPECTIVE) && !d.windowZ;
  u.naturalDepth = wLinear ? UrpDepthMetric{1, d.baseOffset, d.zA, d.zB, d.depthScale < 0 ? -1.0f : 1.0f}
                          : UrpDepthMetric{};
  urpSetDrawWordsPerspective(u);
}

// The board interpolates depth as w-linear under the perspective bit, and
// texture coordinates perspective-correct with that depth as w; window z is
// linear in window space. An orthographic draw into perspective depths keeps
// the bit: its depths, converted at the vertices, then come out right between
// them too, which visibility needs, while its texture coordinates follow the
// converted depth. (Textured or not alike, as a polygon drawn again in
// another pass must have the same depths.)
void urpSetDrawWordsPerspective(UrpState& u) {
  const bool persp = (u.flags.pf & URP_PF_PERSPECTIVE) && !u.depthFromW.windowZ;
  for (int i = URP_CMD_POINT; i < URP_CMD_WORDS; ++i)
    u.drawCommand[i] = persp ? (u.drawCommand[i] | 0x10u) : (u.drawCommand[i] & ~0x10u);
}

namespace {
// Whether what is drawn now compares with the depth buffer, and writes it.
bool depthTested(const GlContext* gc) {
  const UrpState& u = gc->urp;
  return u.renderMode == GL_RENDER && (u.flags.pf2 & URP_PF2_DEPTH_TEST) && gc->modes.depthPresent;
}
bool depthWritten(const GlContext* gc) { return depthTested(gc) && gc->fe.mirror.depth.writemask; }

// The buffer's clear word in a metric.
float clearWord(const GlContext* gc, const UrpDepthMetric& m) {
  return static_cast<float>(urpStoredDepth(m, gc->fe.mirror.depth.clear));
}

// Whether a metric stores the clear value so that it reads back: one taken
// under a narrowed range holds nothing past its far end but window z's own
// end (its top stored depth).
bool holdsClearDepth(const GlContext* gc, const UrpDepthMetric& m) {
  const double c = gc->fe.mirror.depth.clear;
  return std::fabs(urpWindowDepth(m, urpStoredDepth(m, c)) - c) <= kDepthRangeSlack;
}

// The buffer's metric; the depth test follows the order it stores depths in.
void setBufferDepth(GlContext* gc, const UrpDepthMetric& m) {
  UrpState& u = gc->urp;
  const bool reloaded = urpDepthOrderReversed(m) != urpDepthOrderReversed(u.bufferDepth);
  u.bufferDepth = m;
  if (reloaded) urpLoadDepthTest(gc);
}

// A buffer that holds nothing but a whole clear takes the metric of the
// perspective drawing into it; the clear is made again where its word moves.
void adoptDepthMetric(GlContext* gc) {
  UrpState& u = gc->urp;
  const float before = clearWord(gc, u.bufferDepth), after = clearWord(gc, u.naturalDepth);
  setBufferDepth(gc, u.naturalDepth);
  if (before == after || !gc->board.fb) return;
  ZanSetClearDepth(gc->board.fb, after);
  ZanOglClear(gc->board.fb, 0, 0, ZAN_CLEAR_DEPTH);
  u.UrpChangedMask |= URP_CHG_BUFFER | URP_CHG_HW_RASTER;
}

// Drawing into a buffer of another metric: every vertex gets the depth of its
// window z in the buffer's metric (urpDepthOfClip), w-linear under the
// perspective bit, or window z itself.
void drawForeign(UrpState& u) {
  UrpDepthFromW& d = u.depthFromW;
  const UrpDepthMetric& m = u.bufferDepth;
  d.windowZ = !m.wLinear;
  d.zA = m.zA, d.zB = m.zB;
  d.baseOffset = d.depthOffset = m.offset;
  d.zBias = 0;
  u.flags.pf |= URP_PF_PERSPECTIVE;
  u.depthForeign = 1;
  urpSetDrawWordsPerspective(u);
}
}  // namespace

void urpftsChooseDepthMetric(GlContext* gc) {
  UrpState& u = gc->urp;
  const bool writes = depthWritten(gc) && !u.pixelRead;
  if (writes && u.naturalDepth.wLinear) {
    if (u.depthUntouched && !(u.bufferDepth == u.naturalDepth) && holdsClearDepth(gc, u.naturalDepth))
      adoptDepthMetric(gc);
    u.lastPerspDepth = u.naturalDepth;
    u.perspThisFrame = 1;
    if (u.clearsThisFrame - 1 < 32) u.perspAfterClear |= 1u << (u.clearsThisFrame - 1);
  }
  if (writes) u.depthUntouched = 0;
  const bool foreign = depthTested(gc) && !(u.bufferDepth == u.naturalDepth);
  if (!foreign && !u.depthForeign) return;
  u.UrpChangedMask |= URP_CHG_FRAGMENT;  // the stage functions follow
  if (foreign) return drawForeign(u);
  u.depthForeign = 0;
  urpftsBeginChangedMatrix(gc, URP_CHG_PROJECTION | URP_CHG_DEPTH_RANGE | URP_CHG_MODELVIEW);
}

namespace {
// Whether a metric stores both ends of the depth range in force so that they
// read back: a w-linear metric taken under a narrower range ends short of the
// far end (at most at the eye's infinity of that range), and what lies past
// it would all read back as that end.
bool holdsDepthRange(const GlContext* gc, const UrpDepthMetric& m) {
  const GlViewportMirror& v = gc->fe.mirror.viewport;
  for (const double z : {v.depthNear, v.depthFar})  // (clamped to 0..1 as they were set)
    if (std::fabs(urpMetricWindowDepth(m, urpStoredDepth(m, z)) - z) > kDepthRangeSlack) return false;
  return true;
}
}  // namespace

void urpftsClearDepthMetric(GlContext* gc) {
  UrpState& u = gc->urp;
  // A whole clear (no scissor, or one that holds the drawable, as a program
  // that scissors to its one viewport has it): the metric of the last
  // perspective drawing, which what follows most likely draws in too; window
  // z where neither this frame nor the last drew in perspective (a program
  // that left perspective for orthographic views draws those in their own
  // metric from then on), or where the last frame drew nothing in
  // perspective after its clear of the same place in the frame (a program
  // that clears again for orthographic views after its perspective scene
  // draws those in their own metric). Window z too where the depth range in
  // force reaches past what that metric holds (one a perspective drawing took
  // under a narrower range, since reset).
  const UrpWindowTransform& t = u.xform;
  const bool unscissored = !(u.flags.pf & URP_PF_SCISSOR) ||
                           (t.scissorXMin <= 0 && t.scissorYMin <= 0 && t.scissorXMax >= t.drawRight - t.drawLeft &&
                            t.scissorYMax >= t.drawBottom - t.drawTop);
  const bool whole = unscissored && gc->fe.mirror.depth.writemask;
  if (whole) {
    const uint32_t k = u.clearsThisFrame++;
    const bool known = k < u.clearsLastFrame && k < 32;
    const bool persp = known ? (u.perspAfterClearLast >> k & 1) : u.perspThisFrame || u.perspLastFrame;
    u.depthUntouched = 1;
    const UrpDepthMetric& last = u.lastPerspDepth;
    setBufferDepth(gc, persp && holdsDepthRange(gc, last) && holdsClearDepth(gc, last) ? last : UrpDepthMetric{});
  }
  if (gc->board.fb) ZanSetClearDepth(gc->board.fb, clearWord(gc, u.bufferDepth));
}

void urpftsFrameShown(GlContext* gc) {
  UrpState& u = gc->urp;
  u.perspLastFrame = u.perspThisFrame;
  u.perspThisFrame = 0;
  u.clearsLastFrame = u.clearsThisFrame, u.perspAfterClearLast = u.perspAfterClear;
  u.clearsThisFrame = u.perspAfterClear = 0;
}

namespace {
// Widens the w bounds to the near and far clip planes' own w, taken from the
// projection alone: its z is k w - c (eye w), -w and w at w = c / (k + 1) and
// c / (k - 1). The bounds above come through the depth range's mapping and
// may round short of them; a vertex on either plane is kept under every range.
void holdClipPlanes(const UrpState& u, float& wMin, float& wMax) {
  const float* M = u.projection;
  const float r33 = dot3(M, 3, 3), eyeW = u.modelview[15];
  if (r33 == 0 || !(eyeW > 0.0f)) return;
  const float k = dot3(M, 2, 3) / r33, c = (M[15] * k - M[14]) * eyeW;
  for (const float w : {c / (k + 1), c / (k - 1)}) {
    if (!(w > 0.0f) || !std::isfinite(w)) continue;
    wMin = std::min(wMin, w), wMax = std::max(wMax, w);
  }
}
}  // namespace

void urpftsPerspectiveCorrection(GlContext* gc) {
  UrpState& u = gc->urp;
  UrpDepthFromW& d = u.depthFromW;
  const UrpWindowTransform& t = u.xform;
  d.depthScale = 1.0f;
  d.depthOffset = d.baseOffset = 0;
  d.zA = d.zB = d.zBias = 0;
  u.flags.pf |= URP_PF_PERSPECTIVE;
  // The depth mapping is the projection's: a projective model-view changes
  // each vertex's eye w, not the mapping (urpDepthOfClip). Under an
  // orthographic projection window z is the depth.
  const float* M = u.projection;
  // So is it under a depth range of one depth, which no w-linear depth keeps.
  d.windowZ = (isZero(M[3]) && isZero(M[7]) && isZero(M[11])) || isZero(t.zScale);
  float r33 = dot3(M, 3, 3);
  float k = r33 != 0 ? dot3(M, 2, 3) / r33 : 1e20f;
  // Window z is a function of w alone (k - c / w) only where the projection's
  // z follows the eye the way its w does; one whose w follows eye x or y
  // where its z does not has no w-linear depth, and window z is the depth.
  if (!d.windowZ && dot3(M, 2, 2) - k * dot3(M, 2, 3) > kNotAlongW * dot3(M, 2, 2)) d.windowZ = true;
  float c = M[15] * k - M[14];
  if (k > 0.9999999f && k < 1.0000001f) k = fromBits(kJustAboveOne);
  // A negative k flips the depth direction. The flipped z scale stays local:
  // writing it back would flip it again at every rebuild.
  float zScale = t.zScale;
  if (k < 0) k = -k, c = -c, zScale = -zScale;
  d.k = k;
  d.c = c;
  float scale = isZero(c) ? 1e20f : (2 * k - 2) * zScale / c;
  float least = u.clampYonBoundary * 0.000001f;
  if (std::fabs(scale) < least) scale = std::copysign(least, scale);
  d.zA = k * zScale + t.zOffset;
  // The board divides texture coordinates by the stored depth and takes its
  // reciprocal as screen-linear, so the stored depth is w times a positive
  // scale, whatever the range: an offset, or a scale that runs the depth down
  // from the near end under a range from far to near, would bend textures and
  // depths between the vertices. Such a range stores depths in the opposite
  // order to window z (zB negative, d = zB / (zA - z)), and the depth test
  // compares them mirrored (urpDepthOrderReversed).
  if (zScale < 0) scale = -scale;
  d.zB = scale * c * zScale;
  // An affine model-view with a last element other than 1 gives every vertex
  // that eye w: the eye depth is clip w over it.
  const float eyeW = u.modelview[15];
  if (!(u.flags.pf & URP_PF_VERTEX4) && eyeW != 1.0f && eyeW > 0.0f) scale /= eyeW;
  d.depthScale = scale;
  d.depthOffset = d.baseOffset = 0;
  if (d.windowZ) d.depthScale = 1.0f;
  // The perspective Kt measures a triangle in window x, y times depth and
  // depth times this scale: the projection's focal length in pixels makes
  // those axes alike, as the eye's are.
  const float focal = std::sqrt(std::fabs(t.xScale * u.projection[0] * t.yScale * u.projection[5]));
  u.texLodDepthScale = std::isfinite(focal) && focal > 0 ? focal : 1000.0f;
  // The w bounds of the near and far planes, from the composite.
  const float* C = u.compositeMatrix;
  float cr33 = dot3(C, 3, 3);
  if (cr33 == 0) return;
  float k2 = dot3(C, 2, 3) / cr33;
  if (k2 > 0.9999f && k2 < 1.0001f) k2 = fromBits(kJustAboveOne);
  float c2 = C[15] * k2 - C[14];
  float zMin = fromBits(u.bounds.zMin), zMax = fromBits(u.bounds.zMax);
  float wMin = (k2 - zMin) != 0 ? c2 / (k2 - zMin) : 1e20f;
  float wMax = (k2 - zMax) != 0 ? c2 / (k2 - zMax) : 1e20f;
  const int32_t least6 = static_cast<int32_t>(bits(1e-6f));
  if (static_cast<int32_t>(bits(wMin)) < least6) wMin = 1e-6f;
  if (static_cast<int32_t>(bits(wMax)) < least6) wMax = 1e-6f;
  if (wMin > wMax) std::swap(wMin, wMax);
  holdClipPlanes(u, wMin, wMax);
  u.bounds.wMin = bits(wMin);
  u.bounds.wMax = bits(wMax);
  urpRefreshBoundLanes(u);
}

void urpftsCheckIfModelMatrixInverts(GlContext* gc) {
  UrpState& u = gc->urp;
  const float* m = u.modelview;
  u.modelScale = 0;
  // Any w row, however small, makes eye w vary over the vertices, which
  // model space cannot follow: such a model-view lights in eye space.
  if (!isZero(m[3]) || !isZero(m[7]) || !isZero(m[11])) return;
  // So does a w that is not positive, which turns eye points round the eye.
  if (!(m[15] > 0.0f)) return;
  // The scale of the upper 3x3, which the normals take; distances take it
  // over w as well (urpftsMoveEyeAndLightsIntoModelSpace).
  const float* r[3] = {m, m + 4, m + 8};
  auto col2 = [&](int c) { return glmath::dot3(r[c], r[c]); };
  auto dot = [&](int a, int b) { return glmath::dot3(r[a], r[b]); };
  float a = col2(0), b = col2(1), c = col2(2);
  float n = std::sqrt(a * a + b * b + c * c);
  if (!(n > 0)) return;
  float d01 = dot(0, 1), d02 = dot(0, 2), d12 = dot(1, 2);
  if (std::fabs(a / n - b / n) <= 0.01f && std::fabs(b / n - c / n) <= 0.01f && d01 * d01 <= 0.0001f &&
      d02 * d02 <= 0.0001f && d12 * d12 <= 0.0001f)
    u.modelScale = std::sqrt(a);
}

int urpftsInvertMatrixAffine(GlContext*, float out[16], const float in[16]) {
  float m[16];
  std::memcpy(m, in, sizeof m);  // out may be the input
  float c00 = m[5] * m[10] - m[9] * m[6], c01 = m[9] * m[2] - m[1] * m[10], c02 = m[1] * m[6] - m[5] * m[2];
  float c10 = m[8] * m[6] - m[4] * m[10], c11 = m[0] * m[10] - m[8] * m[2], c12 = m[4] * m[2] - m[0] * m[6];
  float c20 = m[4] * m[9] - m[8] * m[5], c21 = m[8] * m[1] - m[0] * m[9], c22 = m[0] * m[5] - m[4] * m[1];
  float det = m[0] * c00 + m[4] * c01 + m[8] * c02;
  int ok = det != 0.0f;
  // A singular 3x3 is scaled by its zero determinant: a zero matrix.
  float f = ok ? 1.0f / det : det;
  out[0] = c00 * f, out[1] = c01 * f, out[2] = c02 * f;
  out[4] = c10 * f, out[5] = c11 * f, out[6] = c12 * f;
  out[8] = c20 * f, out[9] = c21 * f, out[10] = c22 * f;
  out[12] = -(out[0] * m[12] + out[4] * m[13] + out[8] * m[14]);
  out[13] = -(out[1] * m[12] + out[5] * m[13] + out[9] * m[14]);
  out[14] = -(out[2] * m[12] + out[6] * m[13] + out[10] * m[14]);
  out[3] = out[7] = out[11] = 0;
  out[15] = 1.0f;
  return ok;
}

bool urpIsAffine(const float m[16]) { return m[3] == 0.0f && m[7] == 0.0f && m[11] == 0.0f && m[15] == 1.0f; }

// Any other matrix by Gauss-Jordan elimination on [M | I] with partial
// pivoting, in double precision; a singular one gives the zero matrix.
int urpftsInvertMatrix(GlContext* gc, float out[16], const float in[16]) {
  if (urpIsAffine(in)) return urpftsInvertMatrixAffine(gc, out, in);
  double a[4][8];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) a[r][c] = in[4 * c + r], a[r][4 + c] = r == c;
  for (int c = 0; c < 4; ++c) {
    int p = c;
    for (int r = c + 1; r < 4; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
    if (a[p][c] == 0.0) {
      std::memset(out, 0, 16 * sizeof(float));
      return 0;
    }
    std::swap(a[p], a[c]);
    const double k = 1.0 / a[c][c];
    for (double& x : a[c]) x *= k;
    for (int r = 0; r < 4; ++r) {
      const double f = a[r][c];
      if (r == c || f == 0.0) continue;
      for (int j = 0; j < 8; ++j) a[r][j] -= f * a[c][j];
    }
  }
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out[4 * c + r] = static_cast<float>(a[r][4 + c]);
  return 1;
}
