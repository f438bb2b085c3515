// Pipeline set-up at context creation: the vertex records, the primitive
// assembly graph, the flag words, the pipeline defaults, and the pipeline's
// small memory routines.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include "oglnt/core/drv.h"
#include "oglnt/glcontext.h"
#include "oglnt/glmath.h"
#include "urpcore.h"
#include "urpdma.h"
#include "urpinput.h"
#include "urpoutput.h"
#include "urpwrap.h"
#include "urplight.h"
#include "urptex.h"

namespace {
enum Rec { V0, V1, V2, V3 };
enum Draw { NONE, TRIS, STRIP, FAN, POLY, HALF1, HALF2 };
const UrpDrawFn kDrawFns[] = {nullptr,         urpftsDrawTriangles, urpftsDrawTriangleStrips, urpftsDrawTriFans,
                              urpftsDrawPolys, urpftsDrawQuadHalf1, urpftsDrawQuadHalf2};

// One node of the assembly graph: its record, bank, command word, draw
// function, flags and next node.
struct NodeRow {
  UrpNode node;
  uint8_t rec, bank, cmd, draw, provoking, flip, alt;
  UrpNode next;
};
constexpr uint8_t P = URP_CMD_POINT, L = URP_CMD_LINE, T = URP_CMD_TRIANGLE, N = URP_CMD_NONE;

// In build order: the initial node, then points, lines, line strip, line loop,
// polygon, triangles, triangle strip, fan, quads and quad strip. A provoking
// node's vertex gives a flat primitive its colour (a loop's first vertex its
// closing segment's), and is the one flat shading lights.
constexpr NodeRow kNodes[] = {
    {URP_NODE_INITIAL, V0, 0, N, NONE, 0, 0, 0, URP_NODE_INITIAL},
    {URP_NODE_POINTS_1, V0, 0, P, NONE, 1, 0, 0, URP_NODE_POINTS_2},
    {URP_NODE_POINTS_2, V0, 0, P, NONE, 1, 0, 0, URP_NODE_POINTS_2},
    {URP_NODE_LINES_1, V0, 0, N, NONE, 0, 0, 0, URP_NODE_LINES_2},
    {URP_NODE_LINES_2, V1, 1, L, NONE, 1, 0, 0, URP_NODE_LINES_3},
    {URP_NODE_LINES_3, V0, 0, N, NONE, 0, 0, 0, URP_NODE_LINES_2},
    {URP_NODE_LINE_STRIP_1, V0, 0, N, NONE, 0, 0, 0, URP_NODE_LINE_STRIP_2},
    {URP_NODE_LINE_STRIP_2, V1, 1, L, NONE, 1, 0, 0, URP_NODE_LINE_STRIP_3},
    {URP_NODE_LINE_STRIP_3, V0, 0, L, NONE, 1, 0, 0, URP_NODE_LINE_STRIP_2},
    {URP_NODE_LINE_LOOP_1, V2, 0, N, NONE, 1, 0, 0, URP_NODE_LINE_LOOP_2},
    {URP_NODE_LINE_LOOP_2, V1, 1, L, NONE, 1, 0, 0, URP_NODE_LINE_LOOP_3},
    {URP_NODE_LINE_LOOP_3, V0, 0, L, NONE, 1, 0, 0, URP_NODE_LINE_LOOP_4},
    {URP_NODE_LINE_LOOP_4, V1, 1, L, NONE, 1, 0, 0, URP_NODE_LINE_LOOP_3},
    {URP_NODE_POLYGON_1, V0, 0, N, NONE, 1, 0, 0, URP_NODE_POLYGON_2},
    {URP_NODE_POLYGON_2, V1, 1, N, NONE, 0, 0, 0, URP_NODE_POLYGON_3},
    {URP_NODE_POLYGON_3, V2, 2, T, POLY, 0, 0, 0, URP_NODE_POLYGON_4},
    {URP_NODE_POLYGON_4, V1, 1, T, POLY, 0, 0, 1, URP_NODE_POLYGON_5},
    {URP_NODE_POLYGON_5, V2, 2, T, POLY, 0, 0, 0, URP_NODE_POLYGON_4},
    {URP_NODE_TRIANGLES_1, V0, 0, N, NONE, 0, 0, 0, URP_NODE_TRIANGLES_2},
    {URP_NODE_TRIANGLES_2, V1, 1, N, NONE, 0, 0, 0, URP_NODE_TRIANGLES_3},
    {URP_NODE_TRIANGLES_3, V2, 2, T, TRIS, 1, 0, 0, URP_NODE_TRIANGLES_4},
    {URP_NODE_TRIANGLES_4, V0, 0, N, NONE, 0, 0, 0, URP_NODE_TRIANGLES_2},
    {URP_NODE_TRI_STRIP_1, V0, 0, N, NONE, 0, 0, 0, URP_NODE_TRI_STRIP_2},
    {URP_NODE_TRI_STRIP_2, V1, 1, N, NONE, 0, 0, 0, URP_NODE_TRI_STRIP_3},
    {URP_NODE_TRI_STRIP_3, V2, 2, T, STRIP, 1, 0, 0, URP_NODE_TRI_STRIP_4},
    {URP_NODE_TRI_STRIP_4, V0, 0, T, STRIP, 1, 1, 1, URP_NODE_TRI_STRIP_5},
    {URP_NODE_TRI_STRIP_5, V1, 1, T, STRIP, 1, 0, 0, URP_NODE_TRI_STRIP_6},
    {URP_NODE_TRI_STRIP_6, V2, 2, T, STRIP, 1, 1, 1, URP_NODE_TRI_STRIP_7},
    {URP_NODE_TRI_STRIP_7, V0, 0, T, STRIP, 1, 0, 0, URP_NODE_TRI_STRIP_8},
    {URP_NODE_TRI_STRIP_8, V1, 1, T, STRIP, 1, 1, 1, URP_NODE_TRI_STRIP_9},
    {URP_NODE_TRI_STRIP_9, V2, 2, T, STRIP, 1, 0, 0, URP_NODE_TRI_STRIP_4},
    {URP_NODE_TRI_FAN_1, V0, 0, N, NONE, 0, 0, 0, URP_NODE_TRI_FAN_2},
    {URP_NODE_TRI_FAN_2, V1, 1, N, NONE, 0, 0, 0, URP_NODE_TRI_FAN_3},
    {URP_NODE_TRI_FAN_3, V2, 2, T, FAN, 1, 0, 0, URP_NODE_TRI_FAN_4},
    {URP_NODE_TRI_FAN_4, V1, 1, T, FAN, 1, 0, 1, URP_NODE_TRI_FAN_5},
    {URP_NODE_TRI_FAN_5, V2, 2, T, FAN, 1, 0, 0, URP_NODE_TRI_FAN_4},
    {URP_NODE_QUADS_1, V0, 0, N, NONE, 0, 0, 0, URP_NODE_QUADS_2},
    {URP_NODE_QUADS_2, V1, 1, N, NONE, 0, 0, 0, URP_NODE_QUADS_3},
    {URP_NODE_QUADS_3, V2, 2, T, HALF1, 0, 0, 0, URP_NODE_QUADS_4},
    {URP_NODE_QUADS_4, V3, 1, T, HALF2, 1, 0, 0, URP_NODE_QUADS_5},
    {URP_NODE_QUADS_5, V0, 0, N, NONE, 0, 0, 0, URP_NODE_QUADS_2},
    {URP_NODE_QUAD_STRIP_1, V0, 0, N, NONE, 0, 1, 0, URP_NODE_QUAD_STRIP_2},
    {URP_NODE_QUAD_STRIP_2, V1, 1, N, NONE, 0, 1, 0, URP_NODE_QUAD_STRIP_3},
    {URP_NODE_QUAD_STRIP_3, V2, 2, T, HALF1, 0, 0, 0, URP_NODE_QUAD_STRIP_4},
    {URP_NODE_QUAD_STRIP_4, V3, 0, T, HALF2, 1, 1, 0, URP_NODE_QUAD_STRIP_5},
    {URP_NODE_QUAD_STRIP_5, V0, 1, T, HALF1, 0, 0, 0, URP_NODE_QUAD_STRIP_6},
    {URP_NODE_QUAD_STRIP_6, V1, 2, T, HALF2, 1, 1, 1, URP_NODE_QUAD_STRIP_7},
    {URP_NODE_QUAD_STRIP_7, V2, 0, T, HALF1, 0, 0, 0, URP_NODE_QUAD_STRIP_8},
    {URP_NODE_QUAD_STRIP_8, V3, 1, T, HALF2, 1, 1, 0, URP_NODE_QUAD_STRIP_9},
    {URP_NODE_QUAD_STRIP_9, V0, 2, T, HALF1, 0, 0, 0, URP_NODE_QUAD_STRIP_10},
    {URP_NODE_QUAD_STRIP_10, V1, 0, T, HALF2, 1, 1, 1, URP_NODE_QUAD_STRIP_11},
    {URP_NODE_QUAD_STRIP_11, V2, 1, T, HALF1, 0, 0, 0, URP_NODE_QUAD_STRIP_12},
    {URP_NODE_QUAD_STRIP_12, V3, 2, T, HALF2, 1, 1, 0, URP_NODE_QUAD_STRIP_13},
    {URP_NODE_QUAD_STRIP_13, V0, 0, T, HALF1, 0, 0, 0, URP_NODE_QUAD_STRIP_14},
    {URP_NODE_QUAD_STRIP_14, V1, 1, T, HALF2, 1, 1, 1, URP_NODE_QUAD_STRIP_15},
    {URP_NODE_QUAD_STRIP_15, V2, 2, T, HALF1, 0, 0, 0, URP_NODE_QUAD_STRIP_16},
    {URP_NODE_QUAD_STRIP_16, V3, 0, T, HALF2, 1, 1, 0, URP_NODE_QUAD_STRIP_5},
};
static_assert(sizeof kNodes / sizeof kNodes[0] == URP_GRAPH_NODES);

// Entry node of each GL primitive mode, by mode value.
constexpr UrpNode kEntryNodes[10] = {URP_NODE_POINTS_1,    URP_NODE_LINES_1,     URP_NODE_LINE_LOOP_1, URP_NODE_LINE_STRIP_1,
                                     URP_NODE_TRIANGLES_1, URP_NODE_TRI_STRIP_1, URP_NODE_TRI_FAN_1,   URP_NODE_QUADS_1,
                                     URP_NODE_QUAD_STRIP_1, URP_NODE_POLYGON_1};
}  // namespace

// Fills one node and links it to the node built before it (the builder's
// last node, kept by the caller for the graph being built).
static void urpftsInitNext(UrpState& u, UrpAssemblyNode*& last, UrpAssemblyNode* node, UrpAssemblyNode* next,
                           UrpVertex* vertex, uint32_t bank, UrpDrawFn draw, uint32_t reversed, uint32_t alternate,
                           uint32_t provoking, uint32_t* command, bool restart) {
  UrpAssemblyNode* initial = &u.graph.nodes[URP_NODE_INITIAL];
  UrpAssemblyNode* prev;
  if (restart || !last || last->next != node) {
    prev = initial;
  } else {
    prev = last;
    last->nextVertex = vertex;
  }
  node->vertex = vertex;
  node->drawFn = draw == urpftsDrawQuadHalf1 ? nullptr : draw;
  node->drawCommand = command;
  node->needsDraw = command != &u.drawCommand[URP_CMD_NONE] || draw != nullptr;
  node->bankAddr = bank;
  node->colorReg = bank + URP_BANK_COLOR + u.flatBankOffset;
  node->provoking = provoking;
  node->reversed = reversed;
  node->alternate = alternate;
  node->prev = prev;
  node->next = next;
  node->nextVertex = next->vertex;
  node->attrSource = prev->vertex;
  node->bankIndex = bank == u.regBase + URP_REG_VERTEX_BANK0 ? 0 : bank == u.regBase + URP_REG_VERTEX_BANK1 ? 1 : 2;
  next->prev = node;
  next->attrSource = vertex;
  last = node;
}

void __QL_setupVertexNext(GlContext* gc) {
  UrpState& u = gc->urp;
  UrpAssemblyNode* last = nullptr;
  for (const NodeRow& r : kNodes) {
    urpftsInitNext(u, last, &u.graph.nodes[r.node], &u.graph.nodes[r.next], &u.v[r.rec], urpBankAddress(u.regBase, r.bank),
                   kDrawFns[r.draw], r.flip, r.alt, r.provoking, &u.drawCommand[r.cmd], r.node == URP_NODE_INITIAL);
  }
  for (int m = 0; m < 10; ++m) u.graph.entry[m] = &u.graph.nodes[kEntryNodes[m]];
}

void __QL_setupVertexNextPhysBaseAddr(GlContext* gc) {
  UrpState& u = gc->urp;
  for (UrpAssemblyNode& n : u.graph.nodes) {
    n.bankAddr = urpBankAddress(u.regBase, n.bankIndex);
    n.colorReg = n.bankAddr + URP_BANK_COLOR + u.flatBankOffset;
  }
}

static void initMaterial(UrpMaterial& m) {
  const float ambient[4] = {256, 51.2f, 51.2f, 51.2f}, specular[4] = {256, 0, 0, 0},
              diffuse[4] = {256, 204.8f, 204.8f, 204.8f};
  std::memcpy(m.ambient, ambient, sizeof ambient);
  std::memcpy(m.specular, specular, sizeof specular);
  std::memcpy(m.emission, specular, sizeof specular);
  std::memcpy(m.diffuse, diffuse, sizeof diffuse);
  m.shininess = 0;
  m.specularEpsilon = 0;
  m.normalSign = 1.0f;
  m.ambientIndex = 0;
  m.diffuseIndex = m.specularIndex = 1.0f;
}

void urpftsInitVertex(UrpVertex* v) {
  v->obj[0] = v->obj[1] = v->obj[2] = 0, v->obj[3] = 1;
  v->tex[0] = v->tex[1] = v->tex[2] = 0, v->tex[3] = 1;
  v->normal[0] = v->normal[1] = 0, v->normal[2] = 1;
  for (int i = 0; i < 4; ++i) v->color[i] = v->litColor[i] = 256;
  v->edgeFlag = 1;
  initMaterial(v->front);
  initMaterial(v->back);
  v->material = &v->front;
}

void __QL_InitFbClassTS(GlContext* gc, const void* fbClass) { gc->fbClass = fbClass; }

void __QL_InitUrpFlagsTS(GlContext* gc) {
  UrpPipeFlags& f = gc->urp.flags;
  f.pf = f.pf2 = 0;
  const UrpDmaBufferDesc* d = GlGetThreadBlock()->dma;
  if (d->feature1) f.pf2 |= URP_PF2_THREAD_FEATURE1;
  if (d->feature2) f.pf2 |= URP_PF2_THREAD_FEATURE2;
}

// A decimal number from the environment: leading blanks skipped, parsing
// stops at the first character that does not fit, no number gives 0.
static bool environmentNumber(const char* name, float* value) {
  char buffer[200];
  DWORD n = GetEnvironmentVariableA(name, buffer, sizeof buffer);
  if (n == 0 || n >= sizeof buffer) return false;
  *value = static_cast<float>(std::strtod(buffer, nullptr));
  return true;
}

using glmath::identity;

// ---- Context defaults, one initialiser per state group ----------------------
// Each runs in the order the groups depend on: the window transform reads the
// screen size, the light defaults find the vertex records, the packet pointers
// read the packet size.

// Attribute masks, the vertex records, the assembly cursor, the client
// arrays and the evaluators.
static void initVertexRecords(GlContext* gc) {
  UrpState& u = gc->urp;
  u.masks = UrpAttrMasks{};
  for (int i = 0; i < 4; ++i) {
    urpftsInitVertex(&u.v[i]);
    u.v[i].laneMask = 0xFFu << (8 * i);
    u.v[i].notMaterialLane = ~(u.v[i].laneMask & URP_ATTR_MATERIAL);
  }
  u.currentNode = &u.graph.nodes[URP_NODE_INITIAL];
  u.currentVertex = u.currentNode->vertex;
  __QL_InitVertexArraysTS(gc);
  urpftsInitEvaluatorState(gc);
}

// Identity matrices, model-view current, and the transform stages.
static void initMatrices(UrpState& u) {
  u.currentMatrixChanged = URP_CHG_MODELVIEW;
  u.currentMatrix = u.modelview;
  identity(u.modelview);
  identity(u.modelviewInverse);
  identity(u.projection);
  identity(u.texture);
  u.procs.texUVProc = urpftsCalculate2DTexUV;
  u.procs.vertex4Proc = urpftsPersp4;
  u.procs.vertexProc = urpftsOrtho3NoCullNoDraw;
  u.vertexInBeginProc = urpftsVertexInBegin;
}

// The window transform for a 1 x 1 screen, its depth bounds; the composite
// matrix is the window transform, the boxes the whole screen.
static void initWindowGeometry(UrpState& u) {
  UrpWindowTransform& x = u.xform;
  x.drawableScale = 1.0f;
  x.screenWidth = x.screenHeight = 1.0f;
  x.depthMax = 1.0f;
  x.xScale = 0.5f * x.screenWidth;
  x.yScale = -0.5f * x.screenHeight;
  x.zScale = 0.5f * x.depthMax;
  x.xOffset = x.xScale;
  x.yOffset = -x.yScale;
  x.zOffset = x.zScale;
  x.drawLeft = 0, x.drawRight = x.screenWidth, x.drawTop = 0, x.drawBottom = x.screenHeight;
  float zMin = 0;
  std::memcpy(&u.bounds.zMin, &zMin, 4);
  if (u.dma.option[1]) u.bounds.zMin = 0x80000001u;
  std::memcpy(&u.bounds.zMax, &x.depthMax, 4);
  urpRefreshBoundLanes(u);
  urpSetOrthoDepthBias(u, 0);
  std::memset(u.compositeMatrix, 0, sizeof u.compositeMatrix);
  u.compositeMatrix[0] = x.xScale, u.compositeMatrix[5] = x.yScale, u.compositeMatrix[10] = x.zScale;
  u.compositeMatrix[12] = x.xOffset, u.compositeMatrix[13] = x.yOffset, u.compositeMatrix[14] = x.zOffset;
  u.compositeMatrix[15] = 1.0f;
  const float screen[4] = {0, x.screenWidth, 0, x.screenHeight};
  std::memcpy(u.viewportBox, screen, sizeof screen);
  std::memcpy(u.drawRect, screen, sizeof screen);
  std::memcpy(u.windowRect, screen, sizeof screen);
}

static void initScissorAndDepthRange(UrpState& u) {
  UrpWindowTransform& x = u.xform;
  x.scissorXMin = 0, x.scissorXMax = 1280.0f, x.scissorYMin = 0, x.scissorYMax = 1024.0f;
  u.viewport.depthNear = 0, u.viewport.depthFar = 1.0f;
  // Window z in the depth buffer until perspective drawing settles its metric.
  u.depthFromW = UrpDepthFromW{};
  u.naturalDepth = u.bufferDepth = u.lastPerspDepth = UrpDepthMetric{};
  u.depthUntouched = u.depthForeign = 0;
  u.perspThisFrame = u.perspLastFrame = 0;
  u.clearsThisFrame = u.clearsLastFrame = u.perspAfterClear = u.perspAfterClearLast = 0;
}

// Point size, line width, line stipple and the polygon modes.
static void initPointsLinesPolygons(UrpState& u) {
  u.pointSize = 1.0f;
  u.pointSizeTrunc = u.pointSizeRound = 1;
  u.lineWidth = 1;
  u.stipple = UrpStippleState{0xFFFF, 0xFFFF, 1, 0, 0};
  u.face = UrpFaceState{GL_FILL, GL_FILL, GL_BACK, 0};
}

// The board blend words, the draw commands, the colour lanes and the flag
// bits of a context with nothing enabled.
static void initEnables(UrpState& u) {
  u.blendWords[0] = -1, u.blendWords[1] = 2, u.blendWords[2] = 0;
  std::memcpy(u.drawCommand, kUrpDrawCommandDefaults, sizeof u.drawCommand);
  u.masks.colourLaneMask = URP_ATTR_COLOR;
  u.flags.pf2 |= URP_PF2_TRIGGER;
  u.flags.pf &= ~(URP_PF_CULLED | URP_PF_FACE_POINT | URP_PF_TWO_FACED);
  u.flags.pf |= URP_PF_DIRECT_OUTPUT | URP_PF_FACE_FILL | URP_PF_FOG_BLACK;
}

// No primitive open: the simple End, the rasterizer slots empty.
static void initOpenPrimitive(UrpState& u) {
  u.openMode = 0;
  u.procs.endProc = urpftsEndSimple;
  u.procs.rasterPointProc = nullptr;
  u.procs.rasterLineProc = nullptr;
  u.procs.rasterTriangleProc = nullptr;
}

static void initFog(UrpState& u) { u.fog = UrpFogParams{{0, 0, 0, 0}, 0, GL_EXP, 0, 1.0f, 1.0f}; }

// The current colour, colour material, the specular tables, the light model
// and the lights.
static void initLighting(GlContext* gc) {
  UrpState& u = gc->urp;
  u.lit = UrpLitChoice{};
  u.lightChain = UrpLightChainMemo{};
  urpSetColourHook(u, nullptr);
  u.colorMaterialFace = GL_FRONT_AND_BACK;
  u.colorMaterialMode = GL_AMBIENT_AND_DIFFUSE;
  for (float& c : u.currentColor) c = 256;
  for (UrpSpecularStore& s : u.specular) s.reset();
  for (UrpVertex& v : u.v) {
    v.front.specularTable = u.specular[0].table;
    v.back.specularTable = u.specular[1].table;
  }
  u.lightModelAmbient[0] = 1.0f, u.lightModelAmbient[1] = u.lightModelAmbient[2] = u.lightModelAmbient[3] = 0.2f;
  u.localViewer = 0;
  urpftsInitLights(gc);
  // An index context's records hold the current index where their colour's
  // red lies (as glIndex stores it): 1 at first.
  if (u.flags.pf & URP_PF_INDEX_MODE)
    for (UrpVertex& v : u.v) {
      v.color[1] = v.litColor[1] = 1.0f;
      v.color[2] = v.color[3] = v.litColor[2] = v.litColor[3] = 0.0f;
    }
}

// Everything derived is built by the first validation; the matrices start as
// identities, from which it builds the composite.
static void markForFirstValidation(UrpState& u) {
  u.UrpChangedMask = URP_CHG_TEXTURE_MATRIX | URP_CHG_FRAGMENT | URP_CHG_LIGHTING | URP_CHG_FOG | URP_CHG_TEXTURE |
                     URP_CHG_CLIP_PLANES | URP_CHG_MODE_SWITCH;
  u.UrpChangedMask |= URP_CHG_WINDOW | URP_CHG_DEPTH_RANGE | URP_CHG_PROJECTION | URP_CHG_MODELVIEW;
}

// Environment, generation, both targets, the board's texture coordinate
// range.
static void initTexture(UrpState& u) {
  u.texGenFlags = URP_TEXGEN_IDENTITY | URP_TEXGEN_NO_Q;
  u.texGenPlanesStale = 0;
  u.texEnvMode = GL_MODULATE;
  for (int i = 0; i < 4; ++i) {
    UrpTexGenRecord& g = u.texGen[i];
    g = UrpTexGenRecord{GL_EYE_LINEAR, {}, {}, {}, {}};
    if (i < 2) g.objectPlane[i] = g.eyePlane[i] = g.eyePlaneEye[i] = g.modelPlane[i] = 1.0f;
  }
  const uint32_t boardMin = static_cast<uint32_t>(urpftsBoardMinCode(GL_NEAREST_MIPMAP_LINEAR));
  const uint32_t boardMag = static_cast<uint32_t>(urpftsBoardMagCode(GL_LINEAR));
  for (UrpTexParams& t : u.texParams)
    t = UrpTexParams{GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR, GL_REPEAT, GL_REPEAT, boardMin, boardMag, {}, 0};
  for (UrpTexImage& t : u.texImage) t = UrpTexImage{};
  u.texEnvPname = 0;
  for (float& c : u.texEnvColor) c = 0;
  u.texBaseLevel = u.texMaxLevel = 0;
  identity(u.texMatrixW);
  u.texRange = UrpTexRange{0, 256, 0, 256, 128, 128, 128, 0};
  u.uvScale = 1.0f;
}

// The packet size and the DMA write state.
static void initPackets(GlContext* gc) {
  UrpState& u = gc->urp;
  u.pp.dataWords = 8;
  u.pp.stride = 10;
  __QL_InitUrpPointersTS(gc);
  u.dma.submittedBytes = 0;
}

static void initUnpack(UrpState& u) { u.unpack = UrpUnpackModes{0, 0, 0, 0, 4}; }

// The texture Kt scale and the far-plane clamp, from the environment.
static void initEnvironmentScales(UrpState& u) {
  float value;
  u.ktFactor = environmentNumber("QL_KT_FACTOR", &value) ? value * 0.0635f : 0.0635f;
  u.clampYonBoundary = environmentNumber("RI_CLAMP_YON_BOUNDARY", &value) ? value : 1.0f;
}

void __QL_InitTS(GlContext* gc) {
  UrpState& u = gc->urp;
  initVertexRecords(gc);
  initMatrices(u);
  initWindowGeometry(u);
  initScissorAndDepthRange(u);
  initPointsLinesPolygons(u);
  initEnables(u);
  initOpenPrimitive(u);
  initFog(u);
  initLighting(gc);
  markForFirstValidation(u);
  fftsInitSfb(gc);  // the software fragment state
  initTexture(u);
  // The error words; the line-strip counter of the static context.
  gc->glError = gc->urpError = 0;
  if (gc == &QLgc) u.lineStripCounter = 0;
  initPackets(gc);
  // Every floating-point exception masked.
  _controlfp(_MCW_EM, _MCW_EM);
  u.frameStamp = 0;
  u.renderMode = GL_RENDER;
  urpftsInitRasterPos(gc);
  initUnpack(u);
  initEnvironmentScales(u);
}

// Nothing to free: the pipeline keeps its state inside the context record;
// the evaluator maps and the attribute restore lists it allocates are freed
// at context destruction by urpftsFreeEvaluatorState and
// __glFreeAttributeState.
void urpftsDestroyContext(GlContext*) {}

void* urpftsMalloc(GlContext* gc, size_t size, const char*, int) { return __glMalloc(gc, size, nullptr, 0); }
void urpftsFree(GlContext* gc, void* block) { __glFree(gc, block); }
void* urpftsRealloc(GlContext* gc, void* block, size_t oldSize, size_t newSize) {
  return __glRealloc(gc, block, oldSize, newSize);
}

// ---- Window geometry ------------------------------------------------------------

void __QL_ViewportTS(GlContext* gc, int x, int y, int w, int h) {
  UrpState& u = gc->urp;
  if (__glRejectInBegin(gc, __glSetUrpError)) return;
  if (w < 0 || h < 0) return __glSetUrpError(gc, GL_INVALID_VALUE);
  UrpWindowTransform& t = u.xform;
  float S = t.drawableScale;
  u.viewport.x = x, u.viewport.y = y, u.viewport.width = w, u.viewport.height = h;
  t.xScale = static_cast<float>(w) * S * 0.5f;
  t.yScale = -static_cast<float>(h) * S * 0.5f;
  t.xOffset = static_cast<float>(x) * S + t.drawLeft + t.xScale + (bUnigraphicsSupport ? 0.0625f : 0.0f);
  t.xOffset += 0.063f;
  t.yOffset = t.drawBottom - static_cast<float>(y) * S + t.yScale - 0.001f;
  u.UrpChangedMask |= URP_CHG_WINDOW;
}

// Stores a new drawable rectangle; false when it is the same as before.
static bool setDrawable(UrpWindowTransform& t, int x, int y, int w, int h) {
  float S = t.drawableScale;
  float l = static_cast<float>(x) * S, r = static_cast<float>(x + w) * S;
  float top = static_cast<float>(y) * S, b = static_cast<float>(y + h) * S;
  if (l == t.drawLeft && r == t.drawRight && top == t.drawTop && b == t.drawBottom) return false;
  t.drawLeft = l, t.drawRight = r, t.drawTop = top, t.drawBottom = b;
  return true;
}

void __QL_NewDrawableTS(GlContext* gc, int x, int y, int w, int h) {
  UrpState& u = gc->urp;
  UrpWindowTransform& t = u.xform;
  u.viewport.x = 0, u.viewport.y = 0, u.viewport.width = w, u.viewport.height = h;
  if (!setDrawable(t, x, y, w, h)) return;
  t.xScale = (t.drawRight - t.drawLeft) * 0.5f;
  t.xOffset = (t.drawLeft + t.drawRight) * 0.5f + 0.063f;
  t.yScale = (t.drawTop - t.drawBottom) * 0.5f;
  t.yOffset = (t.drawTop + t.drawBottom) * 0.5f - 0.001f;
  u.UrpChangedMask |= URP_CHG_WINDOW;
}

void __QL_DrawableTS(GlContext* gc, int x, int y, int w, int h) {
  UrpState& u = gc->urp;
  UrpWindowTransform& t = u.xform;
  float oldLeft = t.drawLeft, oldBottom = t.drawBottom;
  if (!setDrawable(t, x, y, w, h)) return;
  t.xOffset += t.drawLeft - oldLeft;
  t.yOffset += t.drawBottom - oldBottom;
  u.UrpChangedMask |= URP_CHG_WINDOW;
}

void __QL_ScreenSizeTS(GlContext* gc, int w, int h) {
  UrpWindowTransform& t = gc->urp.xform;
  t.screenWidth = static_cast<float>(w) * t.drawableScale;
  t.screenHeight = static_cast<float>(h) * t.drawableScale;
  gc->urp.UrpChangedMask |= URP_CHG_WINDOW;
}
