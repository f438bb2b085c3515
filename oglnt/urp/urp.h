// The geometry pipeline's region of the context: flag words, changed mask and
// the rest of its per-context state.
#pragma once
#include <emmintrin.h>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <GL/gl.h>
#include "oglnt/glescape.h"
#include "oglnt/urp/urparray.h"
#include "oglnt/urp/urpeval.h"
#include "oglnt/urp/urpfeedback.h"
#include "urplighttypes.h"

// First pipeline flag word.
enum : uint32_t {
  URP_PF_SLOW_PATH = 0x1,
  URP_PF_MATERIAL_CHANGED = 0x2,
  URP_PF_TEXGEN = 0x4,
  URP_PF_LIGHTING = 0x8,
  URP_PF_NORMALIZE = 0x10,
  URP_PF_CULL = 0x20,
  URP_PF_COLOR_MATERIAL = 0x40,
  URP_PF_SCISSOR = 0x80,
  URP_PF_CLOSE_VIA_GENERAL = 0x100,
  URP_PF_FOG = 0x200,
  URP_PF_STIPPLE = 0x400,
  URP_PF_PERSPECTIVE = 0x800,
  URP_PF_TEXTURE = 0x1000,
  URP_PF_SOFTWARE_RASTER = 0x2000,
  URP_PF_STIPPLE_RESET = 0x4000,
  URP_PF_INDEX_MODE = 0x8000,
  URP_PF_TWO_FACED = 0x10000,
  URP_PF_CULLED = 0x20000,
  URP_PF_FACE_FILL = 0x40000,
  URP_PF_FACE_POINT = 0x80000,
  URP_PF_FIRST_ANCHOR = 0x100000,
  URP_PF_FLAT = 0x200000,
  URP_PF_LIGHT_PIPE_FUSED = 0x400000,
  URP_PF_TEX_SETUP = 0x800000,
  URP_PF_REJECTING = 0x1000000,
  URP_PF_ANTIALIAS = 0x2000000,
  URP_PF_IN_BEGIN = 0x4000000,
  URP_PF_NODRAW = 0x8000000,
  URP_PF_DIRECT_OUTPUT = 0x10000000,
  URP_PF_FOG_BLACK = 0x20000000,
  URP_PF_VERTEX4 = 0x40000000,
  URP_PF_OUTPUT_WRAPPED = 0x80000000,
};

// Second pipeline flag word.
enum : uint32_t {
  URP_PF2_DEPTH_TEST = 0x1,
  URP_PF2_POINT_SMOOTH = 0x4,
  URP_PF2_LINE_SMOOTH = 0x8,
  URP_PF2_POLYGON_SMOOTH = 0x10,
  URP_PF2_TRIGGER = 0x40,
  URP_PF2_POLYGON_STIPPLE = 0x80,
  URP_PF2_SOFT_TRIANGLES = 0x100,
  URP_PF2_DIRECT_TEXCOORD = 0x200,
  URP_PF2_FOG_LINEAR_Z = 0x400,
  URP_PF2_PRIM_KT = 0x800,
  URP_PF2_OFFSET_POINT = 0x1000,
  URP_PF2_OFFSET_LINE = 0x2000,
  URP_PF2_OFFSET_FILL = 0x4000,
  URP_PF2_POLY_OFFSET = 0x8000,
  URP_PF2_DIRECT_VERTEX = 0x10000,
  URP_PF2_TEX_OPAQUE = 0x20000,
  URP_PF2_TEXTURE_PENDING = 0x40000,
  URP_PF2_DIRECT_IN_BEGIN = 0x80000,  // URP_PF2_DIRECT_VERTEX inside glBegin/glEnd: the vertex entries' one test
  URP_PF2_OPTIMIZED_CORE = 0x100000,
  URP_PF2_TEX_KEEP_ALPHA = 0x200000,
  URP_PF2_SOFTWARE_ASKED = 0x400000,
  URP_PF2_THREAD_FEATURE1 = 0x800000,
  URP_PF2_THREAD_FEATURE2 = 0x2000000,
  URP_PF2_DIRECT_RGBA = 0x4000000,  // URP_PF2_DIRECT_VERTEX in RGBA mode: the colour entries' one test
  DEPTH_FLIP_MODE = 0x8000000,
  URP_PF2_CLOSING = 0x10000000,
  URP_PF2_TRANSITIONED = 0x20000000,
  URP_PF2_POINT_FOG = 0x40000000,
  URP_PF2_STENCIL_TEST = 0x80000000,
};

// Third pipeline flag word.
enum : uint32_t {
  URP_PF3_BLEND = 0x1,
  URP_PF3_BLEND_HOOK = 0x2,
  URP_PF3_BOARD_DRAW = 0x4,
  URP_PF3_POLY_STIPPLE = 0x10,
  URP_PF3_REEMIT = 0x20,
  URP_PF3_LIST_ACCEPT = 0x40,
  URP_PF3_VIEWPORT = 0x100,
  URP_PF3_TEXGEN = 0x200,
  URP_PF3_LINE_STIPPLE = 0x400,
  URP_PF3_WIDE = 0x2000,
  URP_PF3_BLAZING_TEXTURE = 0x4000,
  URP_PF3_FE_TEXTURE_1D = 0x8000,
  URP_PF3_FE_TEXTURE_2D = 0x10000,
  URP_PF3_TEXTURE_1D = 0x20000,
  URP_PF3_TEXTURE_2D = 0x40000,
  URP_PF3_HW_STIPPLE = 0x80000,
};

// Changed-state bits, consumed by the Begin-time validation.
enum : uint32_t {
  URP_CHG_FACES = 0x1,
  URP_CHG_WINDOW = 0x2,
  URP_CHG_DEPTH_RANGE = 0x4,
  URP_CHG_PROJECTION = 0x8,
  URP_CHG_MODELVIEW = 0x10,
  URP_CHG_TEXTURE_MATRIX = 0x20,
  URP_CHG_FRAGMENT = 0x40,
  URP_CHG_LIGHTING = 0x80,
  URP_CHG_FOG = 0x100,
  URP_CHG_TEXTURE = 0x200,
  URP_CHG_CLIP_PLANES = 0x400,
  URP_CHG_POINT_LINE = 0x800,
  URP_CHG_BUFFER = 0x1000,
  URP_CHG_MODE_SWITCH = 0x2000,
  URP_CHG_HW_RASTER = 0x4000,
  URP_CHG_OFFSET_SCISSOR = 0x8000,
  URP_CHG_BLEND = 0x10000,
  URP_CHG_LIST_BOX = 0x20000,
  URP_CHG_STIPPLE = 0x40000,
};
// The changes each step of the Begin-time validation answers to.
enum : uint32_t {
  // The facing and vertex-slot choice.
  URP_CHG_DIRECTION_MASK = URP_CHG_FACES | URP_CHG_WINDOW | URP_CHG_DEPTH_RANGE | URP_CHG_PROJECTION |
                           URP_CHG_MODELVIEW | URP_CHG_FRAGMENT | URP_CHG_LIGHTING | URP_CHG_FOG | URP_CHG_MODE_SWITCH,
  // The composite matrix, window bounds and scissor.
  URP_CHG_MATRIX_MASK = URP_CHG_FACES | URP_CHG_WINDOW | URP_CHG_DEPTH_RANGE | URP_CHG_PROJECTION |
                        URP_CHG_MODELVIEW | URP_CHG_TEXTURE_MATRIX | URP_CHG_OFFSET_SCISSOR,
  // The stage functions (user planes turned on or off put their test in the
  // vertex slots, or take it out).
  URP_CHG_STAGES_MASK = URP_CHG_FACES | URP_CHG_WINDOW | URP_CHG_DEPTH_RANGE | URP_CHG_PROJECTION |
                        URP_CHG_MODELVIEW | URP_CHG_TEXTURE_MATRIX | URP_CHG_FRAGMENT | URP_CHG_LIGHTING |
                        URP_CHG_FOG | URP_CHG_TEXTURE | URP_CHG_MODE_SWITCH | URP_CHG_STIPPLE | URP_CHG_CLIP_PLANES,
};
static_assert(URP_CHG_DIRECTION_MASK == 0x21DF && URP_CHG_MATRIX_MASK == 0x803F && URP_CHG_STAGES_MASK == 0x427FF);

struct GlContext;

// out = m x v for a column-major 4 x 4 matrix and a 4-vector, column by
// column in four lanes: row r is ((m[r] v0 + m[4 + r] v1) + m[8 + r] v2) +
// m[12 + r] v3.
inline void urpMatrixVector(const float* m, const float* v, float out[4]) {
  __m128 o = _mm_mul_ps(_mm_loadu_ps(m), _mm_set1_ps(v[0]));
  o = _mm_add_ps(o, _mm_mul_ps(_mm_loadu_ps(m + 4), _mm_set1_ps(v[1])));
  o = _mm_add_ps(o, _mm_mul_ps(_mm_loadu_ps(m + 8), _mm_set1_ps(v[2])));
  o = _mm_add_ps(o, _mm_mul_ps(_mm_loadu_ps(m + 12), _mm_set1_ps(v[3])));
  _mm_storeu_ps(out, o);
}

struct UrpPipeFlags {
  uint32_t pf;   // first word
  uint32_t pf2;  // second word
  uint32_t pf3;  // third word
};

// Attribute bits, one byte lane per vertex record.
enum : uint32_t {
  URP_ATTR_COLOR = 0x01010101,
  URP_ATTR_NORMAL = 0x02020202,
  URP_ATTR_INDEX = 0x04040404,
  URP_ATTR_SHININESS_FRONT = 0x08080808,
  URP_ATTR_SHININESS_BACK = 0x10101010,
  URP_ATTR_TEXCOORD = 0x20202020,
  URP_ATTR_EDGE = 0x40404040,
  URP_ATTR_MATERIAL = 0x80808080,
};

// One record's byte of an attribute mask.
constexpr uint32_t urpLane(uint32_t attr) { return attr & 0xFF; }

struct UrpAttrMasks {
  uint32_t given;
  uint32_t materialGiven;
  uint32_t pending;
  uint32_t materialPending;
  uint32_t colourLaneMask;
};

// Material block of a vertex; colours alpha first, times 256.
struct UrpMaterial {
  float ambient[4];
  float specular[4];
  float emission[4];
  float diffuse[4];
  float shininess;
  float specularEpsilon;
  float normalSign;
  float* specularTable;
  float ambientIndex, diffuseIndex, specularIndex;
};

// One vertex in flight. Colours are alpha first on a 0..256 scale.
struct UrpVertex {
  uint32_t laneMask;
  float obj[4];     // object x, y, z, w
  float tex[4];     // s, t, r, q
  float normal[3];
  float boardU, boardV, kt;
  float fog;        // 0..255
  float color[4];   // A, R, G, B
  float window[3];  // window copy for the general path's packets
  UrpMaterial front, back;
  UrpMaterial* material;  // the active block
  float xformed[3];
  float clipW, invW;
  float packetU, packetV;
  float litColor[4];
  uint32_t clipCode;
  uint32_t edgeFlag;
  struct {
    float u, v, kt, fog;
    float color[4];
    float window[3];
  } sr;  // snapshot for the software rasterizer
  uint32_t notMaterialLane;  // ~(laneMask & URP_ATTR_MATERIAL): clears the record's pending material bit
  uint32_t* litRunPacket;    // inside a lit or unlit run, the packet of its last vertex to use the record; null outside
};

typedef void (*UrpDrawFn)(GlContext* gc);

struct UrpAssemblyNode {
  UrpVertex* nextVertex;
  UrpAssemblyNode* next;
  uint32_t bankAddr;
  uint32_t* drawCommand;
  UrpAssemblyNode* prev;
  UrpVertex* vertex;
  UrpVertex* attrSource;
  uint32_t bankIndex;
  UrpDrawFn drawFn;
  uint32_t provoking;
  uint32_t needsDraw;
  uint32_t reversed;
  uint32_t alternate;
  uint32_t colorReg;  // bankAddr + URP_BANK_COLOR + the flat offset, where the one-light path's packets start
};

// One cyclic chain of nodes per primitive mode; nodes[0] is the initial node.
constexpr int URP_GRAPH_NODES = 57;
// The assembly graph's nodes, named by mode and by the vertex of a run that
// reaches each (a cycle then repeats the later ones); quads take their fourth
// vertex at node 38 and their third at 39.
enum UrpNode : uint8_t {
  URP_NODE_INITIAL = 0,
  URP_NODE_POINTS_1 = 1, URP_NODE_POINTS_2,
  URP_NODE_LINES_1 = 3, URP_NODE_LINES_2, URP_NODE_LINES_3,
  URP_NODE_LINE_STRIP_1 = 6, URP_NODE_LINE_STRIP_2, URP_NODE_LINE_STRIP_3,
  URP_NODE_LINE_LOOP_1 = 9, URP_NODE_LINE_LOOP_2, URP_NODE_LINE_LOOP_3, URP_NODE_LINE_LOOP_4,
  URP_NODE_TRIANGLES_1 = 13, URP_NODE_TRIANGLES_2, URP_NODE_TRIANGLES_3, URP_NODE_TRIANGLES_4,
  URP_NODE_TRI_STRIP_1 = 17, URP_NODE_TRI_STRIP_2, URP_NODE_TRI_STRIP_3, URP_NODE_TRI_STRIP_4, URP_NODE_TRI_STRIP_5,
  URP_NODE_TRI_STRIP_6, URP_NODE_TRI_STRIP_7, URP_NODE_TRI_STRIP_8, URP_NODE_TRI_STRIP_9,
  URP_NODE_TRI_FAN_1 = 26, URP_NODE_TRI_FAN_2, URP_NODE_TRI_FAN_3, URP_NODE_TRI_FAN_4, URP_NODE_TRI_FAN_5,
  URP_NODE_POLYGON_1 = 31, URP_NODE_POLYGON_2, URP_NODE_POLYGON_3, URP_NODE_POLYGON_4, URP_NODE_POLYGON_5,
  URP_NODE_QUADS_1 = 36, URP_NODE_QUADS_2 = 37, URP_NODE_QUADS_4 = 38, URP_NODE_QUADS_3 = 39, URP_NODE_QUADS_5 = 40,
  URP_NODE_QUAD_STRIP_1 = 41, URP_NODE_QUAD_STRIP_2, URP_NODE_QUAD_STRIP_3, URP_NODE_QUAD_STRIP_4,
  URP_NODE_QUAD_STRIP_5, URP_NODE_QUAD_STRIP_6, URP_NODE_QUAD_STRIP_7, URP_NODE_QUAD_STRIP_8, URP_NODE_QUAD_STRIP_9,
  URP_NODE_QUAD_STRIP_10, URP_NODE_QUAD_STRIP_11, URP_NODE_QUAD_STRIP_12, URP_NODE_QUAD_STRIP_13,
  URP_NODE_QUAD_STRIP_14, URP_NODE_QUAD_STRIP_15, URP_NODE_QUAD_STRIP_16,
};
static_assert(URP_NODE_QUAD_STRIP_16 + 1 == URP_GRAPH_NODES);
struct UrpAssemblyGraph {
  UrpAssemblyNode nodes[URP_GRAPH_NODES];
  UrpAssemblyNode* entry[10];  // by GL primitive mode
};

// The board's draw-command words, in this order.
enum { URP_CMD_NONE, URP_CMD_POINT, URP_CMD_POINT1, URP_CMD_POINT2, URP_CMD_LINE, URP_CMD_LINE1, URP_CMD_LINE2,
       URP_CMD_TRIANGLE, URP_CMD_WORDS };
constexpr uint32_t kUrpDrawCommandDefaults[URP_CMD_WORDS] = {0, 1, 5, 9, 0x62, 0x66, 0x6A, 3};

// Board register offsets of the vertex banks, one stride apart.
enum : uint32_t {
  URP_REG_VERTEX_BANK0 = 0x200,
  URP_REG_BANK_STRIDE = 0x40,
  URP_REG_VERTEX_BANK1 = URP_REG_VERTEX_BANK0 + URP_REG_BANK_STRIDE,
  URP_REG_VERTEX_BANK2 = URP_REG_VERTEX_BANK0 + 2 * URP_REG_BANK_STRIDE,
  URP_REG_DRAW_COMMAND = 0x23C,
  URP_REG_FLAT_ALIAS = 0x100,
  URP_PKT_WRITE = 0x80000000,
};
// The vertex packet of the inline-output core functions and of the runs that
// take them into their loops: its register address (the word after the packet
// before), the header, then 8 data words from the bank's colour register: A,
// R, G, B, x, y, z, the draw command. Offsets from the header. Then the
// textured packet of the smooth texture output and of the lit run that takes
// it into its loop: 12 data words from the bank's texture register: u, v, Kt,
// fog, then A, R, G, B, x, y, z, the draw command.
enum : uint32_t {
  URP_PACKET_DATA_WORDS = 8,
  URP_PACKET_STRIDE = 10,  // register address, header, data words
  URP_PACKET_COLOUR = 1,
  URP_PACKET_XYZ = 5,
  URP_PACKET_COMMAND = 8,
  URP_TEX_PACKET_DATA_WORDS = 12,
  URP_TEX_PACKET_STRIDE = 14,
  URP_TEX_PACKET_UV = 1,
  URP_TEX_PACKET_COLOUR = 5,
  URP_TEX_PACKET_XYZ = 9,
  URP_TEX_PACKET_COMMAND = 12,
};
// Register offsets within one vertex bank: texture u, v, Kt; fog; colour (its
// alpha word skipped by 7-word packets); window x, y, z.
enum : uint32_t {
  URP_BANK_TEX = 0x10,
  URP_BANK_FOG = 0x1C,
  URP_BANK_COLOR = 0x20,
  URP_BANK_ALPHA_SKIP = 0x24,
  URP_BANK_XYZ = 0x30,
};

typedef void (*UrpVertexFn)(GlContext* gc, const float* v);
// glVertex3f inside glBegin/glEnd while vertices go straight to the pipeline:
// the context and the coordinates in registers, so that the entry jumps to it.
typedef void (__attribute__((regparm(1), sseregparm)) *UrpInBeginFn)(GlContext* gc, float x, float y, float z);
typedef void (*UrpOutputFn)(GlContext* gc, uint32_t bank, uint32_t command);
typedef void (*UrpGcFn)(GlContext* gc);
typedef void (*UrpVertexRecFn)(GlContext* gc, UrpVertex* v);
struct UrpTexGenRecord;
// One coordinate's generated value for a vertex.
typedef float (*UrpTexGenFn)(GlContext* gc, const UrpVertex* v, const UrpTexGenRecord* g);
// The raster slots: one point, one segment (start first), one filled triangle.
typedef void (*UrpRasterPointFn)(GlContext* gc, UrpVertex* v);
typedef void (*UrpRasterLineFn)(GlContext* gc, UrpVertex* a, UrpVertex* b);
typedef void (*UrpRasterTriangleFn)(GlContext* gc, UrpVertex* a, UrpVertex* b, UrpVertex* c);

// The pipeline's function slots.
struct UrpStageProcs {
  UrpOutputFn savedOutputProc;
  UrpGcFn initSlot2, initSlot3;
  UrpRasterPointFn rasterPointProc;
  UrpRasterLineFn rasterLineProc;
  UrpRasterTriangleFn rasterTriangleProc;
  UrpVertexFn savedVertexProcs[3];
  UrpVertexFn vertex4Proc;
  UrpVertexFn baseVertexProcs[2];
  UrpGcFn colorMaterialProcs[2];
  const void* deviceVertexProcs;
  UrpTexGenFn texGenProcs[4];
  UrpVertexRecFn texUVProc;
  UrpVertexRecFn fogProc;
  UrpVertexRecFn texKtProc;
  UrpGcFn endProc;
  UrpGcFn colorProc;
  UrpOutputFn outputProc;
  UrpVertexFn vertexProc;
};

// Write state of the thread's two DMA buffers.
struct UrpPingPong {
  uint32_t* writePos;       // header word of the next packet
  uint32_t* bufferStart;
  uint32_t* softLimit;
  uint32_t* hardLimit;
  uint32_t stride;          // words per vertex packet, headers included
  uint32_t dataWords;
  int32_t viewOffset;       // second view minus client address of the current buffer
  uint32_t* prevPacketEnd;  // last data word of the packet before the last
  uint32_t* lastPacketEnd;  // last data word of the last packet
  uint32_t* beginPos;
  uint32_t bufferIndex;
};

// flushesSinceBegin outside a primitive: no count a primitive reaches.
constexpr uint32_t URP_NOT_IN_BEGIN = 0xDEADBEEF;

struct UrpDmaState {
  uint32_t submittedBytes;  // for the yield rule
  uint8_t* base[2];
  uint32_t size;
  GlWord view[2];
  uint32_t* firstPacket;
  int32_t bufferViewOffset[2];
  uint32_t submitParam;
  uint32_t option[2];       // extra words of the thread's descriptor
  uint32_t flushesSinceBegin;  // URP_NOT_IN_BEGIN between primitives
  uint32_t initVertexWords;  // data words of the stored initial vertex
  uint32_t initVertex[12];
};

// Viewport, depth range and scissor as the pipeline transforms with them.
struct UrpWindowTransform {
  float xScale, yScale, zScale;
  float xOffset, yOffset, zOffset;
  float drawLeft, drawRight, drawTop, drawBottom;
  float scissorXMin, scissorXMax, scissorYMin, scissorYMax;
  float screenWidth, screenHeight;
  float depthMax;
  float drawableScale;
};

// The largest viewport width and height (GL_MAX_VIEWPORT_DIMS): a fixed
// maximum well inside what window coordinates in floats and the board's
// clip words in sixteenths of a pixel carry. A viewport larger than the
// window is kept; what falls outside the window is clipped there.
constexpr int32_t URP_MAX_VIEWPORT = 16384;

struct UrpViewportState {
  int32_t x, y, width, height;
  int32_t scissorX, scissorY, scissorWidth, scissorHeight;
  float depthNear, depthFar;
};

// The bounds the core functions test window coordinates against, as the bit
// patterns of their floats: x and y in window pixels with the guard band
// (below zero where the viewport reaches past the screen's left or top edge:
// the integer tests take them by urpLowerBoundWord and urpUpperBoundWord), z
// in window depth, w the clip w of the near and far planes (perspective only).
struct UrpWindowBounds {
  uint32_t xMin, xMax, yMin, yMax, zMin, zMax, wMin, wMax;
};
// The last list section box tested for its trivial accept, with the composite
// matrix and window bounds it was tested under and the answer: a list called
// again under the same transform is not tested again.
struct UrpAcceptMemo {
  float box[6];
  float matrix[16];
  UrpWindowBounds bounds;
  uint32_t tested, accept;
};
// The same x, y and w bounds in the lanes of the one-light fast path's window
// test (w, w, x, y): the lower bounds, then the upper ones, so that the test
// loads them as they stand. Refreshed wherever x, y or w bounds are written.
struct alignas(16) UrpBoundLanes {
  uint32_t lo[4], hi[4];
};

// Window depth from clip w under perspective: z = w * depthScale + depthOffset,
// clip z = k * w - c. A vertex whose eye w is not 1 (a projective model-view,
// a four-component vertex) has the depth of its eye depth clip w / eye w,
// which its composite z Zc gives: depthOffset + zB * w / (zA * w - Zc). While
// only the model-view is projective (windowZ), the depth is window z itself.
// zBias moves window z before that conversion: the slope term of a polygon
// offset drawn into a buffer of another metric, which must move window z, not
// the stored depth, to read back as the slope it is.
struct UrpDepthFromW {
  float depthScale, depthOffset, baseOffset;
  float k, c;
  float zA, zB;
  uint32_t windowZ;
  float zBias;
};
// How a stored depth d (0..1) of the depth buffer stands for window z:
// window z itself, or the w-linear depth of one perspective mapping,
// d = offset + zB / (zA - z). The buffer keeps one metric whatever projection
// draws into it, so that depths of every projection compare as window z does.
// sense is the sign of the depth's growth with eye depth (negative only under
// a projection whose depth scale comes out negative; a range from far to near
// stores w-linear depths growing as well, in the opposite order to window z).
struct UrpDepthMetric {
  uint32_t wLinear;
  float offset, zA, zB, sense;
  bool operator==(const UrpDepthMetric&) const = default;
};
// Whether the metric stores depths in the opposite order to window z (a
// w-linear depth under a range from far to near): the depth test compares
// them mirrored, and a depth offset moves them the other way.
inline bool urpDepthOrderReversed(const UrpDepthMetric& m) { return m.wLinear && m.zB < 0; }
inline double urpStoredDepth(const UrpDepthMetric& m, double z) {
  double d = z;
  // Window z's own far end (a clear to 1, or to 0 in reversed order) is the
  // top stored depth, past every depth drawn: a sky drawn under
  // glDepthRange(1, 1) passes GL_LEQUAL against it.
  if (m.wLinear && m.sense > 0 && (urpDepthOrderReversed(m) ? z <= 0.0 : z >= 1.0)) return 1.0;
  if (m.wLinear) {
    const double w = m.zA != z ? m.zB / (m.zA - z) : 0.0;  // the depth's distance from the eye's
    d = w * m.sense > 0 ? m.offset + w : m.sense > 0 ? 1.0 : 0.0;  // past the eye's infinity: its far end
  }
  return d > 0 ? (d < 1 ? d : 1.0) : 0.0;
}
// The window z a stored depth stands for in the metric's own mapping.
inline double urpMetricWindowDepth(const UrpDepthMetric& m, double d) {
  double z = d;
  if (m.wLinear) z = (d - m.offset) * m.sense > 0 ? m.zA - m.zB / (d - m.offset) : m.sense > 0 ? 0.0 : 1.0;
  return z > 0 ? (z < 1 ? z : 1.0) : 0.0;
}
// The window z a stored depth reads back as. The top stored depth holds what
// lies at or past the metric's far end, which a narrower range leaves short
// of window z's own end (a clear to 1 under (0.2, 0.7)): it reads back as
// that end.
inline double urpWindowDepth(const UrpDepthMetric& m, double d) {
  if (m.wLinear && m.sense > 0 && d >= 1.0) return urpDepthOrderReversed(m) ? 0.0 : 1.0;
  return urpMetricWindowDepth(m, d);
}

// 1 where the stored depths drawn now grow with window z, -1 where they run
// against it: the sign a depth offset takes in stored depth.
inline float urpStoredDepthSense(const UrpDepthFromW& d) { return !d.windowZ && d.zB < 0 ? -1.0f : 1.0f; }

inline float urpDepthOfClip(const UrpDepthFromW& d, float Zc, float W) {
  if (d.windowZ) return Zc / W + d.zBias + d.depthOffset;
  const double den = (double(d.zA) - d.zBias) * W - Zc;
  return static_cast<float>(d.depthOffset + (den != 0 ? double(d.zB) * W / den : 1e20));
}

// Facing history of the core functions: window x, y of the two vertices before
// the current one, and the current facing (0 front, 1 back).
struct UrpFacingState {
  float p0[2], p1[2];
  uint32_t facing;
  uint32_t reevaluate;  // set when the facing changed between the halves of a quad
  float eye[4];         // eye direction (orthographic) or position (perspective) in object space
  // The eye is a position: the projection is perspective. (URP_PF_PERSPECTIVE
  // also stands for an orthographic draw into a buffer of perspective depths.)
  uint32_t eyeIsPoint;
};

// One user clip plane: enable word, then a*x + b*y + c*z + d*w >= 0 inside.
struct UrpClipPlane {
  uint32_t enable;
  float a, b, c, d;
};

// The general path's words for the open primitive and the user clip planes
// (see urpclip.cc and urpclipper.cc).
struct UrpGeneralState {
  uint32_t clipOr, clipAnd;     // over the clip codes of the primitive's vertices
  UrpVertex* transitionVertex;  // current when the primitive completed
  uint32_t inTransition;        // 1 while urpftsTransition works
  uint32_t halfDrawn;           // the board already drew the open quad's first half
  uint32_t nonFinite;           // a vertex of the primitive has no finite position
  UrpClipPlane* rejectPlane;    // the active plane urpftsModelClipOut watches
  GLenum clipPolygonMode;       // GL_POINT, GL_LINE or GL_FILL for the clipper's run
  UrpVertex* drawn[3];          // the last point, line or triangle handed on
  UrpClipPlane planes[6];       // GL_CLIP_PLANE0..5 in eye space (enable words in clipPlaneEnable)
  UrpClipPlane active[7];       // the enabled planes in object space, then entries with enable 0
};

struct UrpFaceState {
  GLenum frontMode, backMode, cullFace;
  uint32_t clockwise;
};

struct UrpStippleState {
  uint32_t pattern;
  uint32_t pattern2;
  int32_t factor;
  float carried;      // host splitting: what is left of the current bit; board: the distance drawn
  uint32_t bitIndex;  // 0..15
};

struct UrpFogParams {
  float color[4];  // A, R, G, B on 0..255
  float index;
  GLenum mode;
  float start;
  float density, end;
  float zOffset, zScale, linearFactor;  // linear fog from window z
  float wOffset;  // under perspective: the w-linear depth's term of the eye plane, zOffset less the depth offset
  // Whether the projection is affine, so that window z is the depth: under
  // glOrtho, and under a modelview with a w row, whose vertices each take
  // their own z_c / w_c (eye z / eye w along the view).
  uint32_t affine;
  uint32_t orthographic;  // the UrpState::orthographic they were made for (the modelview's w row moves it)
  // Each vertex takes its eye distance from its object position (urpftsFogEye),
  // so the clipper gives the vertices it makes theirs.
  uint32_t fromObject;
};

// The board's texture coordinate range.
struct UrpTexRange {
  float uMin, uMax, vMin, vMax;
  float period, uCentre, vCentre;
  float defaultKt;
  uint32_t clampU, clampV;  // the axis clamps (GL_CLAMP): held at the range's ends instead of folded
};

// Texture parameters of one target (1D, 2D) as drawing uses them.
struct UrpTexParams {
  GLenum minFilter, magFilter, wrapS, wrapT;
  uint32_t boardMin, boardMag;  // the board's filter codes
  float border[4];              // A, R, G, B
  uint32_t borderTexel;
};

// Level 0 of the texture bound to one target (1D, 2D), as drawing uses it.
struct UrpTexImage {
  int32_t level;
  int32_t components;
  GLenum internalFormat;  // the level's stored internal format
  int32_t log2Width, log2Height;  // log2 height 2D only
  int32_t border;
};

// Texture-coordinate generation of one coordinate (S, T, R, Q).
struct UrpTexGenRecord {
  GLenum mode;
  float objectPlane[4], eyePlane[4];
  float eyePlaneEye[4];  // the eye plane times the inverse of the modelview it was given under
  float modelPlane[4];   // that plane carried into object space by the current modelview
};

// The pipeline's copy of the pixel unpack modes.
struct UrpUnpackModes {
  uint32_t lsbFirst;
  int32_t rowLength, skipPixels, skipRows, alignment;
};

// The raster position: a copy of the vertex whose transformed x, y, z and
// clip w hold the window position (drawable-relative, y up, with the
// viewport's +0.063 and +0.001 biases), then the invalid flag and the colour.
struct UrpRasterPos {
  UrpVertex vertex;
  uint32_t invalid;  // 1: the raster position is invalid
  uint32_t packedColor;
  float color[4];  // R, G, B, A on 0..256 (RGBA mode)
  float index;     // colour-index mode
  float eyeDistance;  // |eye z / eye w|: the raster distance, and the fog distance of pixel rectangles and bitmaps
};

// Bits of the texture-generation flag word.
enum : uint32_t {
  URP_TEXGEN_Q = 0x04,
  URP_TEXGEN_R = 0x08,
  URP_TEXGEN_S = 0x10,
  URP_TEXGEN_T = 0x20,
  URP_TEXGEN_IDENTITY = 0x01000000,          // the texture matrix is the identity
  URP_TEXGEN_NO_Q = 0x02000000,              // the texture matrix has no q row
  URP_TEXGEN_FEEDBACK_TEXTURE = 0x04000000,  // the feedback type carries texture coordinates
};

// The one-light fast path's forms: the projection its run makes (0: none).
enum UrpLitKind : uint32_t { URP_LIT_NONE, URP_LIT_PERSP, URP_LIT_PERSP_TRIVIAL, URP_LIT_ORTHO };
// What validation chose of the one-light fast path, which the array engine
// and the list executors take into their loops while its function is still
// the installed vertexProc: the function, its projection, what the lighting
// adds (GL_NORMALIZE's step; flat shading's register is the nodes' colorReg), whether
// the light's spot factor is 1, which the tracked run takes for granted, and
// the colour-material hook installed with colorProc (faces 1 front, 3 both, 0
// none, -1 a hook the tracked run leaves to the general one; the URP_CM_
// properties it tracks); point: the light is positional (urplitpoint.h's
// step, which normalises where GL_NORMALIZE asks); textured: the function is
// the core one whose output is the smooth texture output, and the run writes
// its textured packets.
struct UrpLitChoice {
  UrpVertexFn proc;
  UrpLitKind kind;
  uint32_t normalize;
  uint32_t spotOne;
  int32_t hookFaces, hookProps;
  uint32_t point;
  uint32_t textured;
};

// The pipeline's region of the context.
struct UrpState {
  UrpStageProcs procs;
  UrpPipeFlags flags;
  UrpVertex* currentVertex;
  UrpAssemblyNode* currentNode;
  UrpAttrMasks masks;
  UrpVertex v[4];
  uint32_t UrpChangedMask;
  UrpAssemblyGraph graph;
  uint32_t drawCommand[URP_CMD_WORDS];
  uint32_t regBase;
  uint32_t flatBankOffset;
  UrpPingPong pp;
  UrpDmaState dma;
  GLenum openMode;  // the open primitive's mode
  float modelview[16], modelviewInverse[16], projection[16], texture[16];
  uint32_t currentMatrixChanged;
  UrpWindowTransform xform;
  UrpViewportState viewport;
  UrpWindowBounds bounds;
  // Where a raster position is valid (x min, x max, y min, y max): the
  // viewport box with the board's nudge, and that box held to the drawable
  // and the screen; made with the bounds (urpRefreshRasterBoxes).
  float rasterViewport[4], rasterBounds[4];
  // The bounds are the viewport's own, without the guard band: in feedback and
  // selection, and while wide points are drawn (a point outside the viewport is
  // not drawn at all, however far it reaches into it).
  bool tightBounds;
  // The board's scissor is windowRect rather than drawRect: while wide points
  // and lines draw (their fragments reach past the viewport) and while a pixel
  // rectangle or bitmap draws (pixelDraw), in GL_RENDER.
  bool scissorWide;
  bool pixelDraw;
  // The validation is a read of the buffers' pixels (glReadPixels, the
  // texture copies): it draws nothing, and so settles no depth metric.
  bool pixelRead;
  UrpBoundLanes boundLanes;  // kept from bounds by urpRefreshBoundLanes
  UrpBoundLanes orthoLanes;  // the same, for the orthographic window test (urpOrthoLimits)
  UrpFaceState face;
  UrpStippleState stipple;
  UrpFogParams fog;
  float pointSize;
  int32_t pointSizeTrunc, pointSizeRound;
  int32_t lineWidth;
  float offsetFactor, offsetUnits;
  float offsetScaledUnits;  // units x 2^-23, in window depth
  float offsetPerspBase;    // scaled units + the base depth offset (perspective)
  int32_t blendWords[3];
  float currentColor[4];
  GLenum colorMaterialFace, colorMaterialMode;
  UrpSpecularStore specular[2];  // the front and back materials' tables
  float lightModelAmbient[4];
  uint32_t localViewer;
  GLenum renderMode;
  uint32_t frameStamp;
  float ktFactor;
  float clampYonBoundary;
  float uvScale;
  UrpTexRange texRange;
  GLenum texEnvMode;          // the texture environment: GL_MODULATE, GL_DECAL, GL_BLEND, GL_REPLACE
  UrpTexParams texParams[2];  // GL_TEXTURE_1D, GL_TEXTURE_2D
  UrpTexGenRecord texGen[4];
  uint32_t texGenPlanesStale;  // bit i: texGen[i]'s model plane was carried by an earlier modelview
  UrpTexImage texImage[2];    // GL_TEXTURE_1D, GL_TEXTURE_2D
  GLenum texEnvPname;         // the environment pname last set
  float texEnvColor[4];       // A, R, G, B
  int32_t texBaseLevel, texMaxLevel;  // mipmap range of the resident texture, times 256
  float texMatrixW[16];       // the texture matrix with its s and t rows scaled by uvScale
  float reflection[3];        // sphere map: reflection vector of the vertex at hand
  float sphereInvM;           // and 1 / m
  int32_t lineStripCounter;
  int32_t fanCounter;
  // The vertex entry's step inside glBegin/glEnd, chosen with the core
  // function the validation put in procs.vertexProc: an instance that runs
  // that function's body inline while it is still the one installed, or the
  // generic step (urpftsVertexInBegin) that calls vertexProc. (Here, in the
  // room the matrix's alignment leaves, so that the vertex records and the
  // state before it keep their places and their alignment.)
  UrpInBeginFn vertexInBeginProc;
  // Matrices and bounds rebuilt at validation.
  alignas(16) float compositeMatrix[16];  // object to window, column-major (aligned: its columns are operands)
  float windowProjMatrix[16];
  UrpDepthFromW depthFromW;
  // The metric the projection in force gives (natural), the one the depth
  // buffer holds, whether the buffer holds nothing but a whole clear since,
  // and whether drawing now converts into the buffer's metric (foreign: every
  // vertex through the four-component path, urpEyeDepthPath).
  UrpDepthMetric naturalDepth, bufferDepth, lastPerspDepth;
  uint32_t depthUntouched, depthForeign;
  // Perspective drawing wrote depths in the frame being drawn, in the one
  // shown last (the frames between the swaps of the buffers).
  uint32_t perspThisFrame, perspLastFrame;
  // The whole clears of the frame being drawn and of the one shown last, and
  // for each of the first 32 (bit k), whether perspective drawing wrote
  // depths after it, before the next.
  uint32_t clearsThisFrame, clearsLastFrame;
  uint32_t perspAfterClear, perspAfterClearLast;
  // The projection is orthographic. (URP_PF_PERSPECTIVE is also set for an
  // orthographic draw that converts its depths into a perspective metric.)
  uint32_t orthographic;
  float viewportBox[4];  // x min, x max, y min, y max after the scissor
  float drawRect[4];     // the clamped drawing rectangle
  float windowRect[4];   // the drawable on the screen after the scissor (the viewport not applied)
  float modelScale;
  float texLodDepthScale;
  float orthoDepthBias;
  // -0, -0, orthoDepthBias, -0: what window x, y, z under an orthographic
  // projection add to the composite's rows (-0 changes no sum's bits), kept
  // with it by urpSetOrthoDepthBias
  alignas(16) float orthoBiasLanes[4];
  UrpFacingState facing;
  uint32_t quadScratch[12];
  uint32_t skipCull;
  float listSectionBox[6];  // x, y, z minimum, then maximum
  uint32_t listBoxValid;    // the section being run has a box (its EndList clears it)
  uint32_t acceptChosen;    // URP_PF3_LIST_ACCEPT when the stage functions were last chosen
  UrpAcceptMemo acceptMemo;
  UrpGeneralState general;
  float* currentMatrix;  // the matrix the matrix entries change; its bit is currentMatrixChanged
  UrpUnpackModes unpack;
  uint32_t autoNormal;
  uint32_t mapEnable[18];  // GL_MAP1_* then GL_MAP2_*, in GL order
  UrpEvalState eval;        // maps, grids and the basis cache
  uint32_t texGenFlags;
  uint32_t lightEnable[8];      // the enable word of each light
  uint32_t clipPlaneEnable[6];  // the enable word of each user clip plane
  UrpArrayState arrays;  // client vertex arrays
  UrpFeedbackBuffer* feedbackBuffer;  // the front end's descriptors
  UrpSelectBuffer* selectBuffer;
  UrpLight lights[8];
  UrpLightPipe lightPipe;
  UrpLightChainMemo lightChain;  // what lightPipe's stages were chosen from
  UrpSqrtTables sqrtTables;
  int32_t lastStripPixel[2];  // rounded window x, y of the last thinned line-strip vertex
  uint32_t readAhead;         // receives the word the run routines read ahead
  UrpRasterPos rasterPos;
  UrpLitChoice lit;
};

// The register address of vertex bank k (0 to 2) at a register base; with the
// state, moved by the flat-shading offset as the banks are written.
// The clip w of a vertex under an orthographic projection, whose transform
// keeps the vertex's own w (the projection's w scale and the modelview's,
// their last elements, divided into the rest): feedback and the raster
// position report clip w.
inline float urpOrthoClipW(const UrpState& u, float objW) { return objW * u.modelview[15] * u.projection[15]; }
// Whether a vertex takes its depth from its composite z and clip w
// (urpDepthOfClip): its eye w may not be 1, drawing converts into the
// buffer's metric, or the projection's depth is window z, not w-linear.
inline bool urpEyeDepthPath(const UrpState& u, float objW) {
  return (u.flags.pf & URP_PF_VERTEX4) || u.depthForeign || u.depthFromW.windowZ || objW != 1.0f;
}
inline uint32_t urpBankAddress(uint32_t regBase, uint32_t k) {
  return regBase + URP_REG_VERTEX_BANK0 + URP_REG_BANK_STRIDE * k;
}
inline uint32_t urpBankAddress(const UrpState& u, uint32_t k) {
  return u.regBase + URP_REG_VERTEX_BANK0 + URP_REG_BANK_STRIDE * k + u.flatBankOffset;
}

// An x or y bound as the signed word the integer window tests compare. The
// bounds go below zero where the viewport reaches past the screen's left or
// top edge; the bit patterns of negative floats order backwards, so such a
// bound is taken as +0 at the lower end and as -1 at the upper one: no
// negative coordinate passes, and the float tests of the general path decide.
inline int32_t urpLowerBoundWord(uint32_t b) { return std::max(static_cast<int32_t>(b), 0); }
inline int32_t urpUpperBoundWord(uint32_t b) { return std::max(static_cast<int32_t>(b), -1); }

// The orthographic test's lanes: x, y, z, z, the open ends folded in (x max -
// 1, y min + 1; as no x max word is below -1 and no y min a NaN, neither wraps).
inline void urpRefreshBoundLanes(UrpState& u) {
  const UrpWindowBounds& b = u.bounds;
  const uint32_t x0 = urpLowerBoundWord(b.xMin), x1 = urpUpperBoundWord(b.xMax);
  const uint32_t y0 = urpLowerBoundWord(b.yMin), y1 = urpUpperBoundWord(b.yMax);
  u.boundLanes = {{b.wMin, b.wMin, x0, y0}, {b.wMax, b.wMax, x1, y1}};
  u.orthoLanes = {{x0, y0 + 1, b.zMin, b.zMin}, {x1 - 1, y1, b.zMax, b.zMax}};
}

inline void urpSetOrthoDepthBias(UrpState& u, float bias) {
  u.orthoDepthBias = bias;
  u.orthoBiasLanes[0] = u.orthoBiasLanes[1] = u.orthoBiasLanes[3] = -0.0f;
  u.orthoBiasLanes[2] = bias;
}

// Pipeline set-up at context creation.
void __QL_setupVertexNext(GlContext* gc);
void __QL_setupVertexNextPhysBaseAddr(GlContext* gc);
void urpftsInitVertex(UrpVertex* v);
void __QL_InitFbClassTS(GlContext* gc, const void* fbClass);
void __QL_InitUrpFlagsTS(GlContext* gc);
void __QL_InitTS(GlContext* gc);
void urpftsDestroyContext(GlContext* gc);
void* urpftsMalloc(GlContext* gc, size_t size, const char* file, int line);
void urpftsFree(GlContext* gc, void* block);
void* urpftsRealloc(GlContext* gc, void* block, size_t oldSize, size_t newSize);

// Window geometry entries.
void __QL_ViewportTS(GlContext* gc, int x, int y, int width, int height);
void __QL_NewDrawableTS(GlContext* gc, int x, int y, int width, int height);
void __QL_DrawableTS(GlContext* gc, int x, int y, int width, int height);
void __QL_ScreenSizeTS(GlContext* gc, int width, int height);

// Matrix validation, window bounds and the model-view inverse.
void urpftsBeginChangedMatrix(GlContext* gc, uint32_t changed);
// Loads the board's and the software path's scissor with the rectangle
// scissorWide chooses; the two rectangles differ where the viewport does not
// cover the drawable (or the scissor box).
void urpLoadScissor(GlContext* gc);
bool urpScissorsDiffer(const UrpState& u);
void urpftsPerspectiveCorrection(GlContext* gc);
// Sets the perspective bit of the draw words: on while the board is sent
// w-linear depths.
void urpSetDrawWordsPerspective(UrpState& u);
// At validation: the depth buffer's metric for what is drawn next.
void urpftsChooseDepthMetric(GlContext* gc);
// At a depth clear: the metric the cleared buffer holds, and its clear word.
void urpftsClearDepthMetric(GlContext* gc);
// The board's and the host's depth test for the depth function in force and
// the order the buffer's metric stores depths in.
void urpLoadDepthTest(GlContext* gc);
// A swap of the buffers ends the frame the depth metric's choice looks back on.
void urpftsFrameShown(GlContext* gc);
void urpftsCheckIfModelMatrixInverts(GlContext* gc);
int urpftsInvertMatrixAffine(GlContext* gc, float out[16], const float m[16]);
// Whether the bottom row is 0 0 0 1, where the affine inverse is the inverse.
bool urpIsAffine(const float m[16]);
// The inverse of any invertible matrix; the affine one where it serves.
int urpftsInvertMatrix(GlContext* gc, float out[16], const float m[16]);

// Primitive drawing on the host-assembled path.
void urpftsDrawTriangles(GlContext* gc);
void urpftsDrawTriangleStrips(GlContext* gc);
void urpftsDrawTriFans(GlContext* gc);
void urpftsDrawPolys(GlContext* gc);
void urpftsDrawQuadHalf1(GlContext* gc);
void urpftsDrawQuadHalf2(GlContext* gc);
void urpfInvertVertsInPPBuffers(GlContext* gc, int a, int b);

// Vector constants defined out of line, so that an operation takes them from
// memory instead of building them in a register.
alignas(16) extern const float urpOnes4[4];  // 1 in every lane
alignas(16) extern const float urp256x4[4];  // 256 in every lane
