// Primitive drawing on the host-assembled path: the draw functions of the
// assembly graph's nodes. The board has no polygon modes: when a face is drawn
// as points or outlines (or a quad needs its colour evened out), these rework
// the vertex packets just written in place, moving them between banks,
// changing their draw commands and appending copies, so that the board draws
// what the polygon mode asks for. Packets are found backwards from the last
// packet end, every vertex packet one stride long.
#include <cstring>
#include <utility>
#include "urpcore.h"
#include "urpoutput.h"

namespace {
struct Packets {
  GlContext* gc;
  UrpState& u;
  explicit Packets(GlContext* g) : gc(g), u(g->urp) {}
  // The command word of the packet k places back (P0 the one just written).
  uint32_t* cmd(int k) const { return u.pp.lastPacketEnd - k * static_cast<int>(u.pp.stride); }
  static uint32_t* reg(uint32_t* c, uint32_t stride) { return c - stride + 1; }
  uint32_t word(int w) const { return u.drawCommand[w]; }
  uint32_t edge(int record) const { return u.v[record].edgeFlag ? word(URP_CMD_LINE) : word(URP_CMD_NONE); }
  uint32_t bankBits(int bank) const { return urpBankAddress(u, bank) & 0xC0; }
  void move(uint32_t* c, int bank, uint32_t command) const {
    uint32_t* r = reg(c, u.pp.stride);
    *r = (*r & ~0xC0u) | bankBits(bank);
    *c = command;
  }
  // A copy of the packet whose command word is c, into bank, with command.
  uint32_t* append(const uint32_t* c, int bank, uint32_t command) const {
    UrpPingPong& pp = u.pp;
    const uint32_t n = pp.dataWords;
    const uint32_t* src = c - n + 1;
    const uint32_t header = *(c - n);
    const uint32_t address = (*(c - n - 1) & ~0xC0u) | bankBits(bank);
    uint32_t* d = urpPacketStart(pp, address, n);
    d[-1] = header;
    std::memcpy(d, src, (n - 1) * sizeof(uint32_t));
    d[n - 1] = command;
    urpPacketAdvance(pp, n, pp.stride);
    return pp.lastPacketEnd;
  }
  // A one-word packet to the draw-command register.
  void command(uint32_t c) const {
    UrpPingPong& pp = u.pp;
    uint32_t* d = urpPacketStart(pp, u.regBase + URP_REG_DRAW_COMMAND, 1);
    d[0] = c;
    urpPacketAdvance(pp, 1, 3);
  }
  static void colour(const uint32_t* from, uint32_t* to) { std::memcpy(to - 7, from - 7, 4 * sizeof(uint32_t)); }
  bool flat() const { return u.flags.pf & URP_PF_FLAT; }
  int node() const { return static_cast<int>(u.currentNode - u.graph.nodes); }
};

constexpr int kPointWords[3] = {URP_CMD_POINT, URP_CMD_POINT1, URP_CMD_POINT2};

// Steps shared by the triangle, strip, fan and polygon functions: culled,
// filled and point faces. True when the face is drawn as lines.
bool commonFace(const Packets& p, bool edgeFlags) {
  const uint32_t pf = p.u.flags.pf;
  if (pf & URP_PF_CULLED) return false;
  if (pf & URP_PF_FACE_FILL) {
    *p.cmd(0) = 0;
    p.command(p.word(URP_CMD_TRIANGLE));
    return false;
  }
  if (pf & URP_PF_FACE_POINT) {
    *p.cmd(0) = 0;
    for (int b = 0; b < 3; ++b)
      if (!edgeFlags || p.u.v[b].edgeFlag) p.command(p.word(kPointWords[b]));
    return false;
  }
  return true;
}

// Moves the quad's fourth packet out of the way while point commands go in
// before it, then puts it back with command 0.
void pointsAroundFourth(const Packets& p, const int before[2], const int after[2], const bool draw[4]) {
  UrpState& u = p.u;
  UrpPingPong& pp = u.pp;
  *p.cmd(1) = 0;
  const uint32_t n = pp.dataWords;
  std::memcpy(u.quadScratch, pp.lastPacketEnd - n + 1, n * sizeof(uint32_t));
  pp.writePos -= pp.stride;
  pp.lastPacketEnd = pp.prevPacketEnd;
  for (int i = 0; i < 2; ++i)
    if (draw[i]) p.command(p.word(kPointWords[before[i]]));
  const uint32_t first = n == 8 ? 0x20 : n == 9 ? 0x1C : 0x10;
  uint32_t* d = urpPacketStart(pp, u.currentNode->bankAddr + first, n);
  std::memcpy(d, u.quadScratch, (n - 1) * sizeof(uint32_t));
  d[n - 1] = 0;
  urpPacketAdvance(pp, n, pp.stride);
  for (int i = 0; i < 2; ++i)
    if (draw[2 + i]) p.command(p.word(kPointWords[after[i]]));
}
}  // namespace

void urpftsDrawTriangles(GlContext* gc) {
  Packets p(gc);
  if (!commonFace(p, true)) return;
  uint32_t *P2 = p.cmd(2), *P1 = p.cmd(1), *P0 = p.cmd(0);
  p.move(P2, 0, p.word(URP_CMD_NONE));
  p.move(P1, 1, p.edge(0));
  p.move(P0, 0, p.edge(1));
  uint32_t* copy = p.append(P2, 1, p.edge(2));
  if (p.flat()) Packets::colour(P0, P1), Packets::colour(P0, copy);
}

void urpftsDrawTriangleStrips(GlContext* gc) {
  Packets p(gc);
  if (!commonFace(p, false)) return;
  const uint32_t line = p.word(URP_CMD_LINE);
  uint32_t *P2 = p.cmd(2), *P1 = p.cmd(1), *P0 = p.cmd(0), *copy;
  if (p.node() == 19) {
    p.move(P2, 1, p.word(URP_CMD_NONE));
    p.move(P1, 0, line);
    p.move(P0, 0, line);
    copy = p.append(P1, 1, line);
  } else {
    p.move(P0, 0, line);
    copy = p.append(P2, 1, line);
  }
  if (p.flat()) Packets::colour(P0, P1), Packets::colour(P0, copy);
}

void urpftsDrawTriFans(GlContext* gc) {
  Packets p(gc);
  if (!commonFace(p, false)) return;
  UrpState& u = p.u;
  const uint32_t line = p.word(URP_CMD_LINE);
  uint32_t *P3 = p.cmd(3), *P2 = p.cmd(2), *P1 = p.cmd(1), *P0 = p.cmd(0), *copy, *colourTo;
  if (p.node() == 28) {
    u.fanCounter = -1;
    p.move(P2, 0, p.word(URP_CMD_NONE));
    p.move(P1, 1, line);
    p.move(P0, 0, line);
    copy = p.append(P2, 1, line);
    colourTo = P1;
  } else {
    ++u.fanCounter;
    switch (u.fanCounter & 3) {
      case 0: p.move(P0, 0, line), copy = p.append(P2, 1, line), colourTo = P1; break;
      case 1: p.move(P0, 1, line), copy = p.append(P3, 0, line), colourTo = P2; break;
      case 2: p.move(P0, 1, line), copy = p.append(P2, 0, line), colourTo = P1; break;
      default: p.move(P0, 0, line), copy = p.append(P3, 1, line), colourTo = P2; break;
    }
  }
  if (p.flat()) Packets::colour(P0, colourTo), Packets::colour(P0, copy);
}

void urpftsDrawPolys(GlContext* gc) {
  Packets p(gc);
  UrpState& u = p.u;
  // The fan counter counts every rim step whatever its face: an outline step
  // after a filled one still finds the previous rim vertex in the other bank.
  const bool first = p.node() == 33;
  if (first) u.fanCounter = -1;
  else ++u.fanCounter;
  if (!commonFace(p, true)) return;
  uint32_t *P2 = p.cmd(2), *P1 = p.cmd(1), *P0 = p.cmd(0);
  if (first) {
    p.move(P2, 0, p.word(URP_CMD_NONE));
    p.move(P1, 1, p.edge(0));
    p.move(P0, 0, p.edge(1));
    if (p.flat()) Packets::colour(P2, P1), Packets::colour(P2, P0);
    return;
  }
  const int previous = u.currentNode->vertex == &u.v[1] ? 2 : 1;
  p.move(P0, (u.fanCounter & 1) ? 0 : 1, p.edge(previous));
  if (p.flat()) Packets::colour(P1, P0);
}

// A quad's first half needs nothing of the host: the third vertex's packet
// carries the triangle command itself. The graph builder stores no draw
// function in its place, so this is never called.
void urpftsDrawQuadHalf1(GlContext*) {}

void urpftsDrawQuadHalf2(GlContext* gc) {
  Packets p(gc);
  UrpState& u = p.u;
  const uint32_t pf = u.flags.pf;
  if (pf & URP_PF_CULLED) {
    *u.pp.prevPacketEnd = 0;
    *u.pp.lastPacketEnd = 0;
    return;
  }
  if (pf & URP_PF_FACE_FILL) {
    if (p.flat() && !u.facing.reevaluate) Packets::colour(p.cmd(0), p.cmd(1));
    u.facing.reevaluate = 0;
    return;
  }
  const uint32_t line = p.word(URP_CMD_LINE), none = p.word(URP_CMD_NONE);
  if (u.openMode == GL_QUADS) {
    if (pf & URP_PF_FACE_POINT) {
      const int before[2] = {0, 1}, after[2] = {2, 1};
      const bool draw[4] = {u.v[0].edgeFlag != 0, u.v[1].edgeFlag != 0, u.v[2].edgeFlag != 0, u.v[3].edgeFlag != 0};
      return pointsAroundFourth(p, before, after, draw);
    }
    uint32_t *P3 = p.cmd(3), *P2 = p.cmd(2), *P1 = p.cmd(1), *P0 = p.cmd(0);
    p.move(P3, 0, none);
    p.move(P2, 1, p.edge(0));
    p.move(P1, 0, p.edge(1));
    p.move(P0, 1, p.edge(2));
    uint32_t* copy = p.append(P3, 0, p.edge(3));
    if (p.flat()) Packets::colour(P0, P2), Packets::colour(P0, P1), Packets::colour(P0, copy);
    return;
  }
  if (pf & URP_PF_FACE_POINT) {
    const int B = static_cast<int>(u.currentNode->bankIndex);
    const int before[2] = {(B + 2) % 3, B}, after[2] = {(B + 1) % 3, B};
    const bool draw[4] = {true, true, true, true};
    return pointsAroundFourth(p, before, after, draw);
  }
  uint32_t* copy;
  if (p.node() == 44) {
    urpfInvertVertsInPPBuffers(gc, 3, 2);
    p.move(p.cmd(3), 0, none);
    p.move(p.cmd(2), 1, line);
    p.move(p.cmd(1), 0, line);
    p.move(p.cmd(0), 1, line);
    copy = p.append(p.cmd(3), 0, line);
    p.append(p.cmd(2), 1, none);  // P1 of before the first copy
  } else {
    p.move(p.cmd(1), 0, line);
    p.move(p.cmd(0), 1, line);
    copy = p.append(p.cmd(4), 0, line);
    p.append(p.cmd(2), 1, none);
  }
  if (p.flat()) {
    uint32_t* P0 = copy - u.pp.stride;  // the quad's last vertex packet, before the copies
    Packets::colour(P0, P0 - u.pp.stride);
    Packets::colour(P0, P0 - 2 * u.pp.stride);
    Packets::colour(P0, copy);
  }
}

void urpfInvertVertsInPPBuffers(GlContext* gc, int a, int b) {
  Packets p(gc);
  const uint32_t stride = p.u.pp.stride;
  uint32_t* ca = p.cmd(a);
  uint32_t* cb = p.cmd(b);
  const uint32_t n = *(ca - p.u.pp.dataWords) & 0xFF;
  if (n != 8 && n != 9 && n != 12) return;
  uint32_t* ra = Packets::reg(ca, stride);
  uint32_t* rb = Packets::reg(cb, stride);
  for (uint32_t i = 0; i < n + 1; ++i) std::swap(ra[i], rb[i]);  // address, header, data before the command
  *ca = *cb = 0;
}
