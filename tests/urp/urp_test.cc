// Pipeline set-up, the DMA ping-pong buffers and the vertex output packets of
// a context made current on a window.
#include <cstdlib>
#include <set>
#include "context_fixture.h"
#include "oglnt/core/fbobj.h"
#include "oglnt/urp/urpcore.h"
#include "oglnt/urp/urpdma.h"
#include "oglnt/urp/urpinput.h"
#include "oglnt/urp/urpoutput.h"

namespace {
class Pipeline : public CurrentContext {
 protected:
  UrpAssemblyNode* node(int i) { return &gc->urp.graph.nodes[i]; }
  uintptr_t addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }
  // Writes one plain vertex packet as a vertex function does: x, y, z, then the output function.
  void writeVertex(UrpOutputFn out, uint32_t bank, uint32_t command, float x, float y, float z) {
    UrpPingPong& pp = gc->urp.pp;
    uint32_t* xyz = pp.writePos + pp.dataWords - 3;
    xyz[0] = urpFloatWord(x), xyz[1] = urpFloatWord(y), xyz[2] = urpFloatWord(z);
    out(gc, bank, command);
    urpPacketAdvance(pp, pp.dataWords, pp.stride);
  }
};

// Every mode's cycle of nodes, with each node's record and bank.
TEST_F(Pipeline, AssemblyGraphCyclesRecordsAndBanks) {
  struct Mode {
    GLenum mode;
    std::vector<int> nodes;  // the nodes a run of vertices passes through
    std::vector<int> records;
    std::vector<int> banks;
  } modes[] = {
      {GL_POINTS, {1, 2, 2}, {0, 0, 0}, {0, 0, 0}},
      {GL_LINES, {3, 4, 5, 4}, {0, 1, 0, 1}, {0, 1, 0, 1}},
      {GL_LINE_STRIP, {6, 7, 8, 7}, {0, 1, 0, 1}, {0, 1, 0, 1}},
      {GL_LINE_LOOP, {9, 10, 11, 12, 11}, {2, 1, 0, 1, 0}, {0, 1, 0, 1, 0}},
      {GL_TRIANGLES, {13, 14, 15, 16, 14}, {0, 1, 2, 0, 1}, {0, 1, 2, 0, 1}},
      {GL_TRIANGLE_STRIP, {17, 18, 19, 20, 21, 22, 23, 24, 25, 20}, {0, 1, 2, 0, 1, 2, 0, 1, 2, 0},
       {0, 1, 2, 0, 1, 2, 0, 1, 2, 0}},
      {GL_TRIANGLE_FAN, {26, 27, 28, 29, 30, 29}, {0, 1, 2, 1, 2, 1}, {0, 1, 2, 1, 2, 1}},
      {GL_QUADS, {36, 37, 39, 38, 40, 37}, {0, 1, 2, 3, 0, 1}, {0, 1, 2, 1, 0, 1}},
      {GL_QUAD_STRIP, {41, 42, 43, 44, 45, 46, 56, 45}, {0, 1, 2, 3, 0, 1, 3, 0}, {0, 1, 2, 0, 1, 2, 0, 1}},
      {GL_POLYGON, {31, 32, 33, 34, 35, 34}, {0, 1, 2, 1, 2, 1}, {0, 1, 2, 1, 2, 1}},
  };
  const uint32_t base = gc->urp.regBase;
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.mode);
    UrpAssemblyNode* n = gc->urp.graph.entry[m.mode];
    EXPECT_EQ(n->prev, node(0));
    for (size_t i = 0; i < m.nodes.size(); ++i) {
      if (m.nodes[i] == 56) n = node(56);  // skip ahead through the quad strip's cycle
      ASSERT_EQ(n, node(m.nodes[i])) << "step " << i;
      EXPECT_EQ(n->vertex, &gc->urp.v[m.records[i]]);
      EXPECT_EQ(n->bankIndex, static_cast<uint32_t>(m.banks[i]));
      EXPECT_EQ(n->bankAddr, base + 0x200 + 0x40 * m.banks[i]);
      EXPECT_EQ(n->colorReg, n->bankAddr + 0x20);  // the bank's colour registers
      EXPECT_EQ(n->nextVertex, n->next->vertex);
      EXPECT_EQ(n->next->attrSource, n->vertex);
      n = n->next;
    }
  }
  // From every node each record a run of vertices ever reaches is among the
  // first four it takes (the lit runs look no further for pending material).
  for (int i = 0; i < URP_GRAPH_NODES; ++i) {
    std::set<const UrpVertex*> first, all;
    const UrpAssemblyNode* n = node(i);
    for (int step = 0; step < 2 * URP_GRAPH_NODES; ++step, n = n->next) (step < 4 ? first : all).insert(n->vertex);
    for (const UrpVertex* v : all) EXPECT_TRUE(first.count(v)) << "node " << i << ", record " << v - gc->urp.v;
  }
  // The start of a cycle is entered again from the cycle's last node.
  EXPECT_EQ(node(4)->prev, node(5));
  EXPECT_EQ(node(20)->prev, node(25));
  EXPECT_EQ(node(45)->prev, node(56));
  // First-half quad nodes need drawing but keep no draw function.
  for (int i : {39, 43, 45, 47, 55}) {
    EXPECT_EQ(node(i)->needsDraw, 1u) << i;
    EXPECT_EQ(node(i)->drawFn, nullptr) << i;
  }
  EXPECT_EQ(node(38)->drawFn, urpftsDrawQuadHalf2);
  EXPECT_EQ(node(13)->needsDraw, 0u);
  EXPECT_EQ(*node(15)->drawCommand, 3u);
  EXPECT_EQ(*node(4)->drawCommand, 0x62u);
  // A moved register base moves every bank.
  gc->urp.regBase = 0x50000000;
  __QL_setupVertexNextPhysBaseAddr(gc);
  for (const UrpAssemblyNode& n : gc->urp.graph.nodes) {
    EXPECT_EQ(n.bankAddr, 0x50000200u + 0x40 * n.bankIndex);
    EXPECT_EQ(n.colorReg, n.bankAddr + 0x20);
  }
  // The cursor after set-up: the initial node's own record.
  EXPECT_EQ(gc->urp.currentNode, node(0));
  EXPECT_EQ(gc->urp.currentVertex, &gc->urp.v[0]);
  EXPECT_EQ(gc->urp.v[2].laneMask, 0x00FF0000u);
}

TEST_F(Pipeline, BufferLayoutAndLimits) {
  UrpPingPong& pp = gc->urp.pp;
  UrpDmaState& s = gc->urp.dma;
  uintptr_t base = addr(s.base[0]) & ~uintptr_t{31};
  EXPECT_EQ(addr(pp.writePos), base + 60);
  EXPECT_EQ(pp.bufferStart, pp.writePos);
  EXPECT_EQ(addr(pp.softLimit), base + 60 + (7 * s.size) / 8 - 320);
  EXPECT_EQ(addr(pp.hardLimit), base + 60 + s.size - 832);
  EXPECT_EQ(pp.writePos[-1], 0u);
  EXPECT_EQ((addr(pp.writePos) + 4) % 32, 0u);  // the first data word starts a 32-byte line
}

TEST_F(Pipeline, OutputPacketsCarryColourPositionAndCommand) {
  UrpVertex* v = gc->urp.currentVertex;
  const float colour[4] = {256, 128, 64, 32};
  std::memcpy(v->color, colour, sizeof colour);
  uint32_t bank2 = gc->urp.regBase + URP_REG_VERTEX_BANK2;
  uint32_t* at = gc->urp.pp.writePos;
  writeVertex(urpftsOutputSmoothNLights, bank2, 3, 10.0f, 20.0f, 0.5f);
  std::vector<uint32_t> got(at - 1, at + 9);
  std::vector<uint32_t> want = {bank2 + 0x20, 0x80000008, urpFloatWord(256), urpFloatWord(128), urpFloatWord(64),
                                urpFloatWord(32), urpFloatWord(10), urpFloatWord(20), urpFloatWord(0.5f), 3};
  EXPECT_EQ(got, want);
  EXPECT_EQ(gc->urp.pp.lastPacketEnd, at + 8);
  // Flat shading addresses the bank's alias.
  at = gc->urp.pp.writePos;
  writeVertex(urpftsOutputFlatNLights, bank2, 3, 1, 2, 0);
  EXPECT_EQ(at[-1], bank2 + 0x120);
  // A fragment of the software rasterizer is a point in bank 0.
  at = gc->urp.pp.writePos;
  urpftsOutputSimplePixel(gc, v);
  EXPECT_EQ(at[-1], gc->urp.regBase + 0x220);
  EXPECT_EQ(at[0], 0x80000008u);
  EXPECT_EQ(at[8], 1u);
  EXPECT_EQ(gc->urp.pp.writePos, at + 10);
}

TEST_F(Pipeline, DirectTextureCoordinatesAreReducedIntoTheBoardRange) {
  UrpState& u = gc->urp;  // the board range as creation sets it
  u.flags.pf |= URP_PF_TEXTURE;
  u.flags.pf2 |= URP_PF2_DIRECT_TEXCOORD;
  u.pp.dataWords = 12, u.pp.stride = 14;
  struct Case {
    float s, t, u, v;
  } cases[] = {{300, 100, 44, 100}, {100, 100, 100, 100}, {-200, 5, -72, 5}};
  for (const Case& c : cases) {
    u.currentVertex->tex[0] = c.s, u.currentVertex->tex[1] = c.t;
    uint32_t* at = u.pp.writePos;
    writeVertex(urpftsOutputSmoothTexture, u.regBase + URP_REG_VERTEX_BANK0, 1, 0, 0, 0);
    EXPECT_EQ(at[-1], u.regBase + 0x210);
    EXPECT_EQ(at[0], 0x8000000Cu);
    EXPECT_FLOAT_EQ(urpWordFloat(at[1]), c.u) << c.s;
    EXPECT_FLOAT_EQ(urpWordFloat(at[2]), c.v) << c.t;
  }
}

// Every member of the output family through its selection table: the register
// it starts at, the packet size, when it lights, whose colour it sends, and the
// fog and texture words, under each lighting rule's modes.
TEST_F(Pipeline, OutputFamilyPacketsAndLightingRules) {
  enum Light { NEVER, ALWAYS, FLAT_RULE, FLAT_TEXTURE_RULE };
  enum Words { PLAIN, FOG, TEXTURE };
  struct Row {
    const char* name;
    UrpOutputFn fn;
    bool flat;
    Light light;
    Words words;
  } rows[] = {
      {"smooth", fastOutputFunctions[0], false, NEVER, PLAIN},
      {"flat", fastOutputFunctions[1], true, NEVER, PLAIN},
      {"smooth lit", fastOutputFunctions[2], false, ALWAYS, PLAIN},
      {"flat lit", fastOutputFunctions[3], true, FLAT_RULE, PLAIN},
      {"smooth fog", fogOutputFunctions[0], false, ALWAYS, FOG},
      {"flat fog", fogOutputFunctions[1], true, FLAT_RULE, FOG},
      {"smooth texture", textureOutputFunctions[0], false, ALWAYS, TEXTURE},
      {"flat texture", textureOutputFunctions[1], true, FLAT_TEXTURE_RULE, TEXTURE},
  };
  UrpState& u = gc->urp;
  gc->dispatch.GlCurrentTable->Enable(gc, GL_LIGHTING);
  gc->dispatch.GlCurrentTable->Begin(gc, GL_TRIANGLES);
  gc->dispatch.GlCurrentTable->End(gc);
  UrpAssemblyNode node = *u.currentNode;
  UrpAssemblyNode* savedNode = u.currentNode;
  const uint32_t savedMode = u.openMode, savedPf = u.flags.pf, savedPf2 = u.flags.pf2;
  const uint32_t savedWords = u.pp.dataWords, savedStride = u.pp.stride;
  u.flags.pf |= URP_PF_LIGHTING | URP_PF_FOG;
  u.flags.pf2 |= URP_PF2_FOG_LINEAR_Z | URP_PF2_DIRECT_TEXCOORD;
  u.procs.fogProc = nullptr;
  u.fog.zOffset = 0, u.fog.zScale = 1, u.fog.end = 1, u.fog.linearFactor = 1;
  const float first[4] = {1, 2, 3, 4}, given[4] = {7, 8, 9, 10};
  const uint32_t bank = u.regBase + URP_REG_VERTEX_BANK1, command = 0x13;
  for (const Row& r : rows) {
    for (GLenum mode : {GL_POINTS, GL_QUADS, GL_POLYGON}) {
      for (uint32_t provoking : {0u, 1u}) {
        SCOPED_TRACE(testing::Message() << r.name << " mode " << mode << " provoking " << provoking);
        node.provoking = provoking;
        u.currentNode = &node;
        u.openMode = mode;
        u.currentVertex = &u.v[1];
        UrpVertex& cv = u.v[1];
        std::memcpy(u.v[0].color, first, sizeof first);
        std::memcpy(cv.color, given, sizeof given);
        cv.fog = 17, cv.kt = 3, cv.tex[0] = 300, cv.tex[1] = 100;
        const uint32_t D = r.words == TEXTURE ? 12 : r.words == FOG ? 9 : 8;
        u.pp.dataWords = D, u.pp.stride = D + 2;
        uint32_t* at = u.pp.writePos;
        writeVertex(r.fn, bank, command, 5, 6, 0.25f);

        const bool lit = r.light == ALWAYS || (r.light == FLAT_RULE && (provoking || mode == GL_QUADS)) ||
                         (r.light == FLAT_TEXTURE_RULE && (provoking || mode != GL_POINTS));
        EXPECT_EQ(std::memcmp(cv.color, given, sizeof given) != 0, lit);
        const uint32_t reg = (r.flat ? 0x100u : 0u) + (r.words == TEXTURE ? 0x10u : r.words == FOG ? 0x1Cu : 0x20u);
        EXPECT_EQ(at[-1], bank + reg);
        EXPECT_EQ(at[0], 0x80000000u | D);
        const uint32_t* d = at + 1;
        const uint32_t c0 = D - 8;  // the colour's first word
        const float* colour = (r.flat && mode == GL_POLYGON) ? u.v[0].color : cv.color;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(d[c0 + i], urpFloatWord(colour[i])) << i;
        EXPECT_EQ(d[c0 + 4], urpFloatWord(5));
        EXPECT_EQ(d[c0 + 6], urpFloatWord(0.25f));
        EXPECT_EQ(d[D - 1], command);
        if (r.words == FOG) {
          EXPECT_FLOAT_EQ(cv.fog, 0.75f * 255.0f);  // linear fog from the window z written
          EXPECT_EQ(d[0], urpFloatWord(cv.fog));
        }
        if (r.words == TEXTURE) {
          EXPECT_FLOAT_EQ(urpWordFloat(d[0]), r.flat ? 300.0f : 44.0f);  // only smooth reduces
          EXPECT_FLOAT_EQ(urpWordFloat(d[1]), 100.0f);
          EXPECT_EQ(d[2], urpFloatWord(3));
          EXPECT_EQ(d[3], urpFloatWord(17));
        }
      }
    }
  }
  u.currentNode = savedNode, u.openMode = savedMode, u.flags.pf = savedPf, u.flags.pf2 = savedPf2;
  u.pp.dataWords = savedWords, u.pp.stride = savedStride, u.currentVertex = &u.v[0];
}

// A flush submits exactly the packets written, from the buffer's first
// packet, and the next buffer starts so that its first packet ends a line.
TEST_F(Pipeline, FlushSubmitsWhatWasWrittenAndSwitchesBuffers) {
  UrpPingPong& pp = gc->urp.pp;
  uint32_t* start = gc->urp.dma.firstPacket + 1;
  for (int i = 0; i < 3; ++i)
    writeVertex(urpftsOutputSmoothNLights, gc->urp.regBase + URP_REG_VERTEX_BANK0, 1, float(i), 0, 0);
  uint32_t length = static_cast<uint32_t>(reinterpret_cast<uint8_t*>(pp.writePos) -
                                          reinterpret_cast<uint8_t*>(pp.bufferStart));
  EXPECT_EQ(length, 3 * 40u);
  DispTestRecord(TRUE);
  urpftsFlushPingPongBuffers(gc);
  std::vector<DispRequest> got = DispTestTakeRequests();
  ASSERT_EQ(got.size(), 1u);
  std::vector<uint32_t> w = words(got[0].in);
  std::vector<uint32_t> want = {26,
                                1,
                                0,
                                0,
                                word(start),
                                word(start) + static_cast<uint32_t>(gc->urp.dma.bufferViewOffset[0]) + 4,
                                length,
                                word(gc->board.kernelHw),
                                0,
                                GlGetThreadBlock()->dma->submitParam};
  EXPECT_EQ(w, want);
  EXPECT_GT(got[0].result, 0) << DispTestLastRefusal();
  EXPECT_EQ(got[0].hdc, hdc);
  EXPECT_EQ(pp.bufferIndex, 1u);
  EXPECT_EQ(pp.viewOffset, gc->urp.dma.bufferViewOffset[1]);
  EXPECT_EQ((addr(pp.writePos + pp.dataWords)) % 32, 0u);
  EXPECT_GT(addr(pp.writePos), addr(gc->urp.dma.base[1]));
  // Nothing written and nothing pending: nothing is sent, but the yield rule counts.
  uint32_t counted = gc->urp.dma.submittedBytes;
  urpftsFlushPingPongBuffers(gc);
  EXPECT_TRUE(DispTestTakeRequests().empty());
  EXPECT_EQ(gc->urp.dma.submittedBytes, counted + gc->urp.dma.size / 4);
}

// Output past the soft limit submits the buffer before the packet is written.
TEST_F(Pipeline, CrossingTheLimitSubmits) {
  DispTestRecord(TRUE);
  UrpVertex* v = gc->urp.currentVertex;
  int packets = 0;
  while (gc->urp.pp.bufferIndex == 0) {
    urpftsOutputVertex(gc, gc->urp.regBase + URP_REG_VERTEX_BANK0, v, 1);
    ++packets;
  }
  std::vector<DispRequest> got = DispTestTakeRequests();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_GT(got[0].result, 0) << DispTestLastRefusal();
  uint32_t bytes = words(got[0].in)[6];
  EXPECT_EQ(bytes, (packets - 1) * 40u);
  EXPECT_LE(bytes, (7 * gc->urp.dma.size) / 8 - 320);
  EXPECT_GT(bytes, (7 * gc->urp.dma.size) / 8 - 320 - 512 - 40);
}

// A window move reported by the display driver is applied after the next flush.
TEST_F(Pipeline, WindowMoveIsAppliedAtTheNextFlush) {
  EXPECT_FLOAT_EQ(gc->urp.xform.drawLeft, 10);
  MoveWindow(hwnd, 50, 60, 300, 200, TRUE);
  EXPECT_FLOAT_EQ(gc->urp.xform.drawLeft, 10);  // not yet
  writeVertex(urpftsOutputSmoothNLights, gc->urp.regBase + URP_REG_VERTEX_BANK0, 1, 0, 0, 0);
  urpftsFlushPingPongBuffers(gc);
  EXPECT_FLOAT_EQ(gc->urp.xform.drawLeft, 50);
  EXPECT_FLOAT_EQ(gc->urp.xform.drawRight, 350);
  EXPECT_FLOAT_EQ(gc->urp.xform.drawBottom, 260);
  EXPECT_EQ(gc->board.fb->window.right, 350);
  EXPECT_EQ(gc->board.kernelHw->w[GLSHW_STATUS] & 1, 0u);
  EXPECT_TRUE(gc->urp.UrpChangedMask & URP_CHG_WINDOW);
  // A new screen size reaches the pipeline the same way.
  DispTestSetScreenSize(1600, 1200);
  writeVertex(urpftsOutputSmoothNLights, gc->urp.regBase + URP_REG_VERTEX_BANK0, 1, 0, 0, 0);
  urpftsFlushPingPongBuffers(gc);
  EXPECT_FLOAT_EQ(gc->urp.xform.screenWidth, 1600);
  DispTestSetScreenSize(1280, 1024);
}

// Switching contexts on a thread submits what the previous one wrote first.
TEST_F(Pipeline, SwitchingContextsKeepsUnsubmittedPackets) {
  writeVertex(urpftsOutputSmoothNLights, gc->urp.regBase + URP_REG_VERTEX_BANK0, 1, 0, 0, 0);
  GlContext* other = create();
  ASSERT_NE(other, nullptr);
  DispTestRecord(TRUE);
  ASSERT_NE(DrvSetContext(hdc, reinterpret_cast<HGLRC>(other), nullptr), nullptr);
  std::vector<DispRequest> got = DispTestTakeRequests();
  ASSERT_EQ(got.size(), 2u);  // to the window it was drawn for, before the kernel binds the other
  EXPECT_EQ(got[0].subCommand, static_cast<DWORD>(OGLCMD_FLUSH_DMA));
  EXPECT_EQ(words(got[0].in)[6], 40u);
  EXPECT_EQ(got[1].subCommand, static_cast<DWORD>(OGLCMD_SET_CONTEXT));
  // The other context was marked for a full board-state load.
  EXPECT_EQ(other->urp.UrpChangedMask & 0x2200, 0x2200u);
  DrvDeleteContext(reinterpret_cast<HGLRC>(other));
}

TEST_F(Pipeline, EnvironmentSetsKtFactorAndYonClamp) {
  struct Case {
    const char* kt;
    const char* yon;
    float ktFactor, clamp;
  } cases[] = {{nullptr, nullptr, 0.0635f, 1.0f}, {"2", "0.5", 0.127f, 0.5f}, {"  abc", "3x", 0.0f, 3.0f}};
  for (const Case& c : cases) {
    SetEnvironmentVariableA("QL_KT_FACTOR", c.kt);
    SetEnvironmentVariableA("RI_CLAMP_YON_BOUNDARY", c.yon);
    GlContext* other = create();
    ASSERT_NE(other, nullptr);
    EXPECT_FLOAT_EQ(other->urp.ktFactor, c.ktFactor);
    EXPECT_FLOAT_EQ(other->urp.clampYonBoundary, c.clamp);
    DrvDeleteContext(reinterpret_cast<HGLRC>(other));
  }
  SetEnvironmentVariableA("QL_KT_FACTOR", nullptr);
  SetEnvironmentVariableA("RI_CLAMP_YON_BOUNDARY", nullptr);
}

TEST_F(Pipeline, CreationSetsTheFirstGeometryAndUpdateLocation) {
  EXPECT_EQ(gc->board.fb->updateLocMain, 3u);  // double-buffered: back buffer
  EXPECT_EQ(gc->board.fb->window.left, 10);
  EXPECT_EQ(gc->board.fb->window.bottom, 120);
  EXPECT_EQ(gc->board.fb->screen.right, 1280);
  EXPECT_TRUE(gc->urp.flags.pf2 & URP_PF2_DIRECT_VERTEX);
  EXPECT_EQ(gc->urp.pp.stride, 10u);
  EXPECT_EQ(gc->head.primClass, -1);
  EXPECT_EQ(gc->head.lastBeginMode, -1);
}

// The defaults creation gives: eleven texture levels, the two slots only
// initialisers write hold the empty procedure, an RGBA drawable has no index
// bits to write, and the board path's Color4fv entry does nothing.
TEST_F(Pipeline, CreationDefaults) {
  EXPECT_EQ(gc->render.levelCount, 11u);
  ASSERT_NE(gc->urp.procs.initSlot2, nullptr);
  ASSERT_NE(gc->urp.procs.initSlot3, nullptr);
  gc->urp.procs.initSlot2(gc);
  EXPECT_EQ(gc->fe.mirror.colorBuffer.indexWritemask, 0u);
  const GLfloat red[4] = {1, 0, 0, 1};
  HWprocp.Color4fv(gc, red);
  EXPECT_EQ(gc->glError, 0u);
}

// The stage slots and matrices are usable before the first validation: the
// core functions, the simple End, the 2D texture routine, the composite
// matrix and boxes of a 1 x 1 screen; and the texture defaults.
TEST_F(Pipeline, CreationSetsStageSlotsMatricesAndTextureDefaults) {
  const UrpState& u = gc->urp;
  EXPECT_EQ(u.procs.vertexProc, urpftsOrtho3NoCullNoDraw);
  EXPECT_EQ(u.procs.vertex4Proc, urpftsPersp4);
  EXPECT_EQ(u.procs.endProc, urpftsEndSimple);
  EXPECT_EQ(u.procs.texUVProc, urpftsCalculate2DTexUV);
  const float window[16] = {0.5f, 0, 0, 0, 0, -0.5f, 0, 0, 0, 0, 0.5f, 0, 0.5f, 0.5f, 0.5f, 1};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(u.compositeMatrix[i], window[i]) << i;
  EXPECT_EQ(u.viewportBox[1], 1.0f);
  EXPECT_EQ(u.drawRect[3], 1.0f);
  EXPECT_EQ(u.texEnvMode, static_cast<GLenum>(GL_MODULATE));
  EXPECT_EQ(u.texGen[0].eyePlane[0], 1.0f);
  EXPECT_EQ(u.texGen[1].objectPlane[1], 1.0f);
  EXPECT_EQ(u.texGen[2].objectPlane[2], 0.0f);
  EXPECT_EQ(u.texGen[3].mode, static_cast<GLenum>(GL_EYE_LINEAR));
  for (const UrpTexParams& t : u.texParams) {
    EXPECT_EQ(t.minFilter, static_cast<GLenum>(GL_NEAREST_MIPMAP_LINEAR));
    EXPECT_EQ(t.wrapT, static_cast<GLenum>(GL_REPEAT));
    EXPECT_EQ(t.boardMin, 0x200000u);  // the code of GL_NEAREST_MIPMAP_LINEAR
    EXPECT_EQ(t.boardMag, 0x80000u);
  }
  // The 2D routine folds into the board range: s = 300 gives u = 44.
  UrpVertex v = u.v[0];
  v.tex[0] = 300, v.tex[1] = 5, v.tex[2] = 0, v.tex[3] = 1;
  urpftsCalculate2DTexUV(gc, &v);
  EXPECT_EQ(v.boardU, 44.0f);
  EXPECT_EQ(v.boardV, 5.0f);
  // The front end's texture group.
  const GlStateMirror& m = gc->fe.mirror;
  for (const TexTargetParams& t : m.texture.params) {
    EXPECT_EQ(t.wrapS, static_cast<GLenum>(GL_REPEAT));
    EXPECT_EQ(t.magFilter, static_cast<GLenum>(GL_LINEAR));
    EXPECT_EQ(t.priority, 1.0f);
  }
  EXPECT_EQ(m.texture.gen[1].eyePlane[1], 1.0f);
  EXPECT_EQ(m.texture.gen[0].mode, static_cast<GLenum>(GL_EYE_LINEAR));
  EXPECT_EQ(m.texture.env.mode, static_cast<GLenum>(GL_MODULATE));
  EXPECT_EQ(m.current.texCoord[3], 1.0f);
}

// Path selection: the software buffers follow the drawable when the software
// rasterizer is chosen (board drawing is marked), and the return to the board
// path puts the current values into the mirror.
TEST_F(Pipeline, PathSelectionResizesAndResendsIntoTheMirror) {
  UrpState& u = gc->urp;
  gc->head.primClass = GL_PRIM_POLYGONS;
  gc->render.summary[GL_PRIM_POLYGONS] = 3;  // host geometry and software raster
  u.flags.pf3 &= ~URP_PF3_BOARD_DRAW;
  _ql_set_proc_ptrs(gc, 0);
  EXPECT_TRUE(u.flags.pf & URP_PF_SOFTWARE_RASTER);
  EXPECT_TRUE(u.flags.pf3 & URP_PF3_BOARD_DRAW);
  u.currentColor[0] = 128, u.currentColor[1] = 64, u.currentColor[2] = 32, u.currentColor[3] = 16;  // A, R, G, B
  u.currentVertex->normal[0] = 0.5f;
  u.currentVertex->tex[1] = 0.25f;
  gc->head.primClass = GL_PRIM_UNSET;
  _ql_set_proc_ptrs(gc, 0);
  const GlCurrentMirror& m = gc->fe.mirror.current;
  EXPECT_EQ(m.color[0], 0.25f);
  EXPECT_EQ(m.color[1], 0.125f);
  EXPECT_EQ(m.color[2], 0.0625f);
  EXPECT_EQ(m.color[3], 0.5f);
  EXPECT_EQ(m.normal[0], 0.5f);
  EXPECT_EQ(m.texCoord[1], 0.25f);
}

// Enabling colour material hands the board path's current values on first.
TEST_F(Pipeline, ColorMaterialEnableTakesLocalChangesFirst) {
  gc->render.localChanges = 0x1;
  gc->dispatch.GlCurrentTable->Enable(gc, GL_COLOR_MATERIAL);
  EXPECT_EQ(gc->render.localChanges, 0u);
}

// Pending attributes reach all four records when any record the mode uses
// has them pending.
TEST_F(Pipeline, CopyAttributesToAllCopiesToEveryRecord) {
  UrpState& u = gc->urp;
  u.openMode = GL_TRIANGLES;
  UrpVertex* source = &u.v[0];
  u.currentNode->attrSource = source;
  source->color[1] = 77;
  source->normal[2] = -1;
  u.masks.pending = (URP_ATTR_COLOR | URP_ATTR_NORMAL) & 0x0000FF00;  // pending in V1 only
  urpftsCopyAttributesToAll(gc);
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(u.v[i].color[1], 77.0f) << i;
    EXPECT_EQ(u.v[i].normal[2], -1.0f) << i;
  }
}
}  // namespace
