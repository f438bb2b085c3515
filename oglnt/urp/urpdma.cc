// The thread's two DMA buffers as one context writes them: layout, limits,
// submission with the buffer switch, what the kernel reports back, and the
// re-emit of a primitive that was open at the flush.
#include "urpdma.h"
#include <cstring>
#include <initializer_list>
#include "oglnt/core/drv.h"
#include "oglnt/core/fbobj.h"
#include "oglnt/glcontext.h"
#include "urpoutput.h"

namespace {
uint8_t* aligned60(uint8_t* base) {
  return reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(base) & ~uintptr_t{31}) + 60;
}
uint32_t* words(uint8_t* p) { return reinterpret_cast<uint32_t*>(p); }
uint8_t* bytes(uint32_t* p) { return reinterpret_cast<uint8_t*>(p); }

void setLimits(GlContext* gc) {
  UrpPingPong& pp = gc->urp.pp;
  uint32_t size = gc->urp.dma.size;
  pp.softLimit = words(bytes(pp.bufferStart) + ((7 * size) >> 3) - 320);
  pp.hardLimit = words(bytes(pp.bufferStart) + size - 832);
}

// Packet size from the state at validation: texturing, else fog, else plain.
void setPacketSize(GlContext* gc) {
  UrpPingPong& pp = gc->urp.pp;
  uint32_t pf = gc->urp.flags.pf;
  pp.dataWords = (pf & URP_PF_TEXTURE) ? 12 : (pf & URP_PF_FOG) ? 9 : 8;
  pp.stride = pp.dataWords + 2;
}
}  // namespace

void __QL_InitPPBuffersTS(GlContext* gc) {
  const UrpDmaBufferDesc* d = GlGetThreadBlock()->dma;
  UrpDmaState& s = gc->urp.dma;
  s.base[0] = GlWordPtr<uint8_t>(d->buffer0);
  s.base[1] = GlWordPtr<uint8_t>(d->buffer1);
  s.size = d->bufferBytes;
  s.view[0] = d->buffer0View;
  s.view[1] = d->buffer1View;
  s.submitParam = d->submitParam;
  s.option[0] = d->option0;
  s.option[1] = d->option1;
  __QL_InitUrpPointersTS(gc);
}

void __QL_InitUrpPointersTS(GlContext* gc) {
  UrpDmaState& s = gc->urp.dma;
  UrpPingPong& pp = gc->urp.pp;
  for (int i = 0; i < 2; ++i)
    s.bufferViewOffset[i] = static_cast<int32_t>((s.view[i] - GlPtrWord(s.base[i])) & ~3u);
  pp.bufferIndex = 0;
  pp.viewOffset = s.bufferViewOffset[0];
  pp.writePos = words(aligned60(s.base[0]));
  pp.bufferStart = pp.writePos;
  pp.lastPacketEnd = pp.writePos + (static_cast<int>(pp.dataWords) - static_cast<int>(pp.stride));
  pp.prevPacketEnd = pp.lastPacketEnd;
  pp.writePos[-1] = 0;  // the first packet's register-address word
  s.firstPacket = pp.lastPacketEnd;
  setLimits(gc);
}

void urpftsProcessPingPongBuffers(GlContext* gc) {
  UrpState& u = gc->urp;
  UrpPingPong& pp = u.pp;
  GlFrameBuffer* fb = gc->board.fb;
  uint32_t used = static_cast<uint32_t>(bytes(pp.writePos) - bytes(pp.bufferStart));
  uint32_t half = (((7 * u.dma.size) >> 3) - 320) / 2;
  bool inPlace = used <= half && MayILoad(fb) && !ZanGetFlushNecessary(fb, 0) && !(u.flags.pf3 & URP_PF3_WIDE);
  if (inPlace) {
    ZanOglRealizeState(fb);
    uint32_t* previous = pp.prevPacketEnd + 1;
    uint32_t* position = pp.lastPacketEnd + 1;
    uint32_t* view = words(bytes(position) + pp.viewOffset);
    uint32_t* end = LoadState(fb, position, &view, &previous);
    pp.lastPacketEnd = end - 1;
    pp.prevPacketEnd = previous - 1;
    pp.writePos = pp.lastPacketEnd + 2;
    setPacketSize(gc);
  } else {
    u.UrpChangedMask |= URP_CHG_BUFFER;
    urpftsFlushPingPongBuffers(gc);
  }
  u.UrpChangedMask &= ~URP_CHG_BUFFER;
}

// The vertices of the open primitive before the current one that the
// current vertex's draw function reaches back to (Pk, counted from the packet
// it is about to write), sent again with draw command 0. They go to bank 2,
// which no outline or point rework reads, so that the board's banks 0 and 1
// keep the vertices the next line needs.
static void reemitOpenPrimitive(GlContext* gc) {
  UrpState& u = gc->urp;
  const uint32_t bank = u.regBase + URP_REG_VERTEX_BANK2;
  UrpAssemblyNode* n = u.currentNode;
  const int id = static_cast<int>(n - u.graph.nodes);
  UrpVertex* V = u.v;
  UrpVertex* prev = n->attrSource;
  UrpVertex* pp = n->prev->attrSource;
  UrpVertex* list[4];
  int count = 0;
  auto put = [&](std::initializer_list<UrpVertex*> l) {
    for (UrpVertex* v : l) list[count++] = v;
  };
  switch (u.openMode) {
    case GL_TRIANGLES:
      if (id == URP_NODE_TRIANGLES_2) put({&V[0]});
      else if (id == URP_NODE_TRIANGLES_3) put({&V[0], &V[1]});
      break;
    case GL_TRIANGLE_STRIP:
      if (id == URP_NODE_TRI_STRIP_2) put({&V[0]});
      else if (id == URP_NODE_TRI_STRIP_3) put({&V[0], &V[1]});
      else if (id > URP_NODE_TRI_STRIP_3) put({prev, pp});
      break;
    case GL_TRIANGLE_FAN:
      if (id == URP_NODE_TRI_FAN_2) put({&V[0]});
      else if (id == URP_NODE_TRI_FAN_3) put({&V[0], &V[1]});
      else if (id > URP_NODE_TRI_FAN_3) put({&V[0], prev, prev});
      break;
    case GL_POLYGON:
      if (id == URP_NODE_POLYGON_2) put({&V[0]});
      else if (id == URP_NODE_POLYGON_3) put({&V[0], &V[1]});
      else if (id > URP_NODE_POLYGON_3) put({prev});
      break;
    case GL_QUADS:
      if (id == URP_NODE_QUADS_2) put({&V[0]});
      else if (id == URP_NODE_QUADS_3) put({&V[0], &V[1]});
      else if (id == URP_NODE_QUADS_4) put({&V[0], &V[1], &V[2]});
      break;
    case GL_QUAD_STRIP:
      if (id == URP_NODE_QUAD_STRIP_2) put({&V[0]});
      else if (id == URP_NODE_QUAD_STRIP_3) put({&V[0], &V[1]});
      else if (id == URP_NODE_QUAD_STRIP_4) put({&V[0], &V[1], &V[2]});
      else if (n->drawFn == urpftsDrawQuadHalf2) put({pp, prev, prev, prev});
      else if (id > URP_NODE_QUAD_STRIP_4) put({prev, pp, pp});
      break;
    default:
      break;
  }
  // A flat polygon's packets all carry its first vertex's colour: an outline's
  // next edge takes its colour from the packet sent before it.
  const UrpVertex* flat = u.openMode == GL_POLYGON && (u.flags.pf & URP_PF_FLAT) ? &V[0] : nullptr;
  for (int i = 0; i < count; ++i) urpftsShade(gc, list[i], bank, flat);
}

// What the kernel reports after a submission: a moved register base, double
// width, a new screen size, a moved or resized window.
static void applyWindowChange(GlContext* gc) {
  UrpState& u = gc->urp;
  GlSharedHwState* k = gc->board.kernelHw;
  GlFrameBuffer* fb = gc->board.fb;
  k->w[GLSHW_STATUS] &= ~GLSHW_STATUS_WINDOW_CHANGED;
  if (k->w[GLSHW_CHIP_COUNT] > 1) {
    if (k->w[GLSHW_REG_BASE] != gc->board.regBase) {
      gc->board.regBase = u.regBase = k->w[GLSHW_REG_BASE];
      gc->board.privateHw->w[GLSHW_REG_BASE] = k->w[GLSHW_REG_BASE];
      __QL_setupVertexNextPhysBaseAddr(gc);
    }
    int sw = fb->screen.right - fb->screen.left, sh = fb->screen.bottom - fb->screen.top;
    if (k->w[GLSHW_SINGLE_WIDTH] == 0) {
      u.flags.pf2 |= URP_PF2_SOFTWARE_ASKED;
      u.flags.pf3 |= URP_PF3_WIDE;
      __QL_ScreenSizeTS(gc, 2 * sw, sh);
    } else if (u.flags.pf3 & URP_PF3_WIDE) {
      u.flags.pf3 &= ~URP_PF3_WIDE;
      u.flags.pf2 &= ~URP_PF2_SOFTWARE_ASKED;
      __QL_ScreenSizeTS(gc, sw, sh);
    }
  }
  fb->screen.right = static_cast<LONG>(k->w[GLSHW_SCREEN_WIDTH]);
  fb->screen.bottom = static_cast<LONG>(k->w[GLSHW_SCREEN_HEIGHT]);
  __QL_ScreenSizeTS(gc, fb->screen.right, fb->screen.bottom);
  RECT r{static_cast<LONG>(k->w[GLSHW_WIN_LEFT]), static_cast<LONG>(k->w[GLSHW_WIN_TOP]),
         static_cast<LONG>(k->w[GLSHW_WIN_RIGHT]), static_cast<LONG>(k->w[GLSHW_WIN_BOTTOM])};
  ZanSetGeometry(fb, &r);
  __QL_DrawableTS(gc, r.left, r.top, r.right - r.left, r.bottom - r.top);
  // The rest of an open primitive goes to the new window at once.
  urpftsBeginChangedMatrix(gc, u.UrpChangedMask);
  zanGCresizebuffersTS(gc, r.right - r.left, r.bottom - r.top);
  zanGCresizeAccumTS(gc, r.right - r.left, r.bottom - r.top);
}

void urpftsFlushPingPongBuffers(GlContext* gc) {
  UrpState& u = gc->urp;
  UrpPingPong& pp = u.pp;
  UrpDmaState& s = u.dma;
  GlFrameBuffer* fb = gc->board.fb;
  uint32_t* dataStart;
  uint32_t length;
  bool submit = true;
  // What to submit.
  if (pp.writePos == pp.bufferStart) {
    pp.writePos[2] = URP_PKT_WRITE;
    dataStart = pp.writePos + 1;
    length = 0;
    submit = ZanGetFlushNecessary(fb, bUnigraphicsSupport ? 1 : 0) || (u.UrpChangedMask & URP_CHG_BUFFER);
  } else {
    dataStart = s.firstPacket + 1;
    length = static_cast<uint32_t>(bytes(pp.writePos) - bytes(pp.bufferStart));
    if (s.flushesSinceBegin == 0 && (u.openMode == GL_LINE_LOOP || u.openMode == GL_POLYGON))
      urpfStoreInitVertPPBuffer(gc);
    ++s.flushesSinceBegin;
  }
  // Yield now and then.
  s.submittedBytes += s.size / 4 + static_cast<uint32_t>(bytes(pp.writePos) - bytes(pp.bufferStart));
  if (s.submittedBytes > 256000) {
    Sleep(0);
    s.submittedBytes = 0;
  }
  if (!submit) return;
  // Switch buffers.
  if (u.flags.pf2 & URP_PF2_OPTIMIZED_CORE) u.flags.pf3 |= URP_PF3_REEMIT;
  uint32_t submitted = pp.bufferIndex;
  pp.bufferIndex ^= 1;
  pp.viewOffset = s.bufferViewOffset[pp.bufferIndex];
  pp.writePos = words(aligned60(s.base[pp.bufferIndex]));
  // The request.
  UrpFlushDmaRequest r{};
  r.hdr = GlHeader((u.flags.pf3 & URP_PF3_WIDE) ? OGLCMD_FLUSH_DMA_WIDE : OGLCMD_FLUSH_DMA);
  r.first = GlPtrWord(dataStart);
  r.secondView = GlPtrWord(dataStart) + static_cast<uint32_t>(s.bufferViewOffset[submitted]) + 4;
  r.bytes = length;
  r.sharedHw = GlPtrWord(gc->board.kernelHw);
  r.reemit = (u.flags.pf3 & URP_PF3_REEMIT) ? 1 : 0;
  r.param = s.submitParam;
  if (b3DStudioMaxSupport) ZanSetClearFlags(fb, gc->board.privateHw, gc->board.kernelHw);
  GlSendCommand(GlGetThreadBlock()->currentDC, &r, sizeof r, nullptr, 0);
  // Window changes reported back (not while the host's fragment stages hold
  // its buffers: the next flush takes the change, remembered here, as the
  // status word goes back to the kernel without it below).
  if ((gc->board.kernelHw->w[GLSHW_STATUS] & GLSHW_STATUS_WINDOW_CHANGED) || gc->sr.windowChangeWaits) {
    gc->sr.windowChangeWaits = gc->sr.staging != 0;
    if (!gc->sr.staging) applyWindowChange(gc);
  }
  // The new buffer.
  setPacketSize(gc);
  uint8_t* W = aligned60(s.base[pp.bufferIndex]);
  uint32_t mis = static_cast<uint32_t>((reinterpret_cast<uintptr_t>(W) + 4 * pp.stride) % 32);
  pp.writePos = words(W + 8 - mis);
  pp.bufferStart = pp.writePos;
  pp.lastPacketEnd = pp.prevPacketEnd = s.firstPacket = pp.writePos - 2;
  setLimits(gc);
  if (gc == &QLgc) gc->urp.lineStripCounter = 0;  // only the static context's own flushes
  u.UrpChangedMask &= ~URP_CHG_BUFFER;
  // The open primitive again.
  if ((u.flags.pf3 & URP_PF3_REEMIT) && !(u.flags.pf & (URP_PF_FACE_FILL | URP_PF_FACE_POINT)) &&
      u.openMode >= GL_TRIANGLES && u.openMode <= GL_POLYGON)
    reemitOpenPrimitive(gc);
  // Hand the board state back to the kernel.
  GlSharedHwState* k = gc->board.kernelHw;
  GlSharedHwState* p = gc->board.privateHw;
  for (unsigned w : {3u, 4u, 5u, 6u, 47u}) p->w[w] = k->w[w];
  ZanOglRealizeState(fb);
  std::memcpy(k, p, sizeof *k);
  for (unsigned w = 11; w <= 15; ++w) p->w[w] = 0;
  k->w[26] = 0xFFFFFFFFu;
  u.flags.pf3 &= ~URP_PF3_REEMIT;
}
