// The list optimizer, run once when a list is ended: it boxes every section of
// the list, and rewrites the vertex runs of Begin/End blocks into Fast records.
// Every rewrite keeps the bytes in place: no record moves to another block and
// no block changes size.
#include <algorithm>
#include <bit>
#include <utility>
#include "listrec.h"

namespace {
// Calls f(record, block) for every record of the list, in order.
template <class F>
void forEachRecord(ListObject* list, F&& f) {
  ListBlock* b = list->firstBlock;
  if (!b || !list->body) return;
  // The callers rewrite records, never block headers: the bounds stay put.
  uint8_t* data = b->data();
  uint8_t* used = data + b->used;
  for (ListNode* n = list->body->head; n; n = n->next) {
    uint8_t* p = n->firstRecord;
    uint8_t* const end = n->recordsEnd;
    while (p && p != end) {
      while (p >= used || p < data) {
        if (!b->next) return;
        b = b->next;
        data = b->data(), used = data + b->used;
        if (p < data || p > used) p = data;
      }
      if (p == end) break;
      const uint32_t bytes = dl::recordBytes(p);
      f(p, b);
      p += bytes;
    }
  }
}

const float kFar = std::bit_cast<float>(0x7149F2CAu);  // 1.0e30

// Records whose geometry a section's box does not follow: they move or add
// geometry the positions of its vertex records do not show.
constexpr bool boxCannotFollowCase(uint32_t op) {
  switch (op) {
    case LISTOP_CallList:
    case LISTOP_CallLists:
    case LISTOP_Vertex4fv:
    case LISTOP_LoadIdentity:
    case LISTOP_LoadMatrixf:
    case LISTOP_LoadMatrixd:
    case LISTOP_MultMatrixf:
    case LISTOP_MultMatrixd:
    case LISTOP_MatrixMode:
    case LISTOP_PopMatrix:
    case LISTOP_PushMatrix:
    case LISTOP_Rotated:
    case LISTOP_Rotatef:
    case LISTOP_Scaled:
    case LISTOP_Scalef:
    case LISTOP_Translated:
    case LISTOP_Translatef:
    case LISTOP_Frustum:
    case LISTOP_Ortho:
    case LISTOP_Viewport:
    case LISTOP_DepthRange:
    case LISTOP_PopAttrib:
    case LISTOP_Rectdv:
    case LISTOP_Rectfv:
    case LISTOP_Rectiv:
    case LISTOP_Rectsv:
    case LISTOP_RasterPos2dv:
    case LISTOP_RasterPos2fv:
    case LISTOP_RasterPos2iv:
    case LISTOP_RasterPos2sv:
    case LISTOP_RasterPos3dv:
    case LISTOP_RasterPos3fv:
    case LISTOP_RasterPos3iv:
    case LISTOP_RasterPos3sv:
    case LISTOP_RasterPos4dv:
    case LISTOP_RasterPos4fv:
    case LISTOP_RasterPos4iv:
    case LISTOP_RasterPos4sv:
    case LISTOP_Bitmap:
    case LISTOP_Map1d:
    case LISTOP_Map1f:
    case LISTOP_Map2d:
    case LISTOP_Map2f:
    case LISTOP_EvalCoord1dv:
    case LISTOP_EvalCoord1fv:
    case LISTOP_EvalCoord2dv:
    case LISTOP_EvalCoord2fv:
    case LISTOP_EvalMesh1:
    case LISTOP_EvalMesh2:
    case LISTOP_EvalPoint1:
    case LISTOP_EvalPoint2:
    case LISTOP_ArrayElement:
    case LISTOP_DrawArrays:
    case LISTOP_DrawPixelsObject: return true;
    default: return false;
  }
}
constexpr std::array<bool, 256> kBoxCannotFollow = [] {
  std::array<bool, 256> t{};
  for (uint32_t op = 0; op < 256; ++op) t[op] = boxCannotFollowCase(op);
  return t;
}();
inline bool boxCannotFollow(uint32_t op) { return kBoxCannotFollow[op]; }

// Widens the box to a Vertex2fv or Vertex3fv record's position.
void growBox(ListSectionBox& box, const uint8_t* r) {
  float v[3];
  std::memcpy(v, r + 4, 8);
  if (dl::getWord(r) == LISTOP_Vertex2fv) v[2] = 0;
  else std::memcpy(v + 2, r + 12, 4);
  box.minX = std::min(box.minX, v[0]), box.maxX = std::max(box.maxX, v[0]);
  box.minY = std::min(box.minY, v[1]), box.maxY = std::max(box.maxY, v[1]);
  box.minZ = std::min(box.minZ, v[2]), box.maxZ = std::max(box.maxZ, v[2]);
}

// Writes a section's box into its StartList record; an unboxable section
// gets the empty, invalid box.
void closeSection(uint8_t* start, ListSectionBox box, bool unboxable) {
  box.valid = unboxable ? 0 : 1;
  if (unboxable) box = ListSectionBox{};
  std::memcpy(start + 4, &box, sizeof box);
}

// Pass 1: the bounds of each section's positions; a section with a record
// that moves or adds geometry the box cannot see is left unboxed.
void boxSections(ListObject* list) {
  ListSectionBox box{};
  uint8_t* start = nullptr;
  bool unboxable = false;
  const auto reset = [&] {
    box = ListSectionBox{0, kFar, -kFar, kFar, -kFar, kFar, -kFar};
    unboxable = false;
  };
  reset();
  forEachRecord(list, [&](uint8_t* r, ListBlock*) {
    switch (const uint32_t op = dl::getWord(r)) {
      case LISTOP_Vertex2fv:
      case LISTOP_Vertex3fv: growBox(box, r); break;
      case LISTOP_StartList: start = r; break;
      case LISTOP_EndList:
        if (start) closeSection(start, box, unboxable);
        start = nullptr;
        reset();
        break;
      default:
        if (boxCannotFollow(op)) unboxable = true;
        break;
    }
  });
}
}  // namespace

// ---- Pass 2: Begin/End blocks into Fast records ----------------------------------
namespace {
enum : uint32_t { kCodeTex = 1, kCodeNormal = 2, kCodeColor = 4, kCodeOther = 8 };
constexpr uint32_t kBitsColor = 0x01010101u, kBitsNormal = 0x02020202u, kBitsTex = 0x20202020u,
                   kBitsOther = 0x80808080u;

inline uint32_t appendCode(uint32_t h, uint32_t code) { return (h << 8) | (h & 0xFF000000u) | code; }
constexpr uint32_t attributeBytes(uint32_t code) { return code == kCodeTex ? 12 : code == kCodeNormal ? 16 : 20; }

// The Fast kinds in opcode order: the attribute history each stands for, how
// far before the vertex record its group starts, its record size and where
// its Prim form keeps the vertex count.
struct FastKind {
  uint32_t history, back, bytes, countAt;
};
constexpr FastKind kKinds[8] = {
    {0, 0, 16, 16},         {0x2, 16, 32, 16},      {0x4, 20, 36, 20},      {0x1, 12, 28, 12},
    {0x204, 36, 52, 16},    {0x201, 28, 44, 16},    {0x401, 32, 48, 20},    {0x20401, 48, 64, 16},
};
constexpr int kindOfHistory(uint32_t h) {
  switch (h) {
    case 0: return 0;
    case 0x2: return 1;
    case 0x4: return 2;
    case 0x1: return 3;
    case 0x204: return 4;
    case 0x201: return 5;
    case 0x401: return 6;
    case 0x20401: return 7;
    default: return -1;
  }
}
static_assert([] {
  for (int k = 0; k < 8; ++k)
    if (kindOfHistory(kKinds[k].history) != k) return false;
  return true;
}());

// How the attribute records in front of a vertex with history h are put into
// the order normal, colour, texture coordinate: the bytes they take, and for
// each record of the new order where it lies among them as compiled, where it
// goes and its size; and the history after.
struct Reorder {
  uint32_t bytes, parts, from[3], to[3], size[3], canonical;
};
constexpr Reorder reorderOf(uint32_t h) {
  Reorder r{};
  uint32_t codes[3] = {}, n = 0;
  for (uint32_t x = h; x && n < 3; x >>= 8) codes[n++] = x & 0xFF;  // newest first
  uint32_t at[5] = {};
  for (uint32_t i = n; i-- > 0;) at[codes[i]] = r.bytes, r.bytes += attributeBytes(codes[i]);
  uint32_t out = 0;
  for (uint32_t code : {kCodeNormal, kCodeColor, kCodeTex}) {
    bool present = false;
    for (uint32_t i = 0; i < n; ++i) present |= codes[i] == code;
    if (!present) continue;
    r.from[r.parts] = at[code], r.to[r.parts] = out, r.size[r.parts] = attributeBytes(code);
    out += attributeBytes(code);
    ++r.parts;
    r.canonical = (r.canonical << 8) | code;
  }
  return r;
}
template <uint32_t H>
uint32_t reorder(uint8_t* vertex) {
  static constexpr Reorder r = reorderOf(H);
  uint8_t* start = vertex - r.bytes;
  uint8_t saved[r.bytes];
  std::memcpy(saved, start, r.bytes);
  [&]<size_t... I>(std::index_sequence<I...>) {
    (std::memcpy(start + r.to[I], saved + r.from[I], r.size[I]), ...);
  }(std::make_index_sequence<r.parts>{});
  return r.canonical;
}

// Rewrites the attribute records in front of a vertex into the order normal,
// colour, texture coordinate (same bytes) when its history has two or three
// of them out of that order; returns the new history, or h when it has none
// to reorder.
uint32_t canonicalOrder(uint8_t* vertex, uint32_t h) {
  switch (h) {
    case 0x402: return reorder<0x402>(vertex);
    case 0x102: return reorder<0x102>(vertex);
    case 0x104: return reorder<0x104>(vertex);
    case 0x10402: return reorder<0x10402>(vertex);
    case 0x10204: return reorder<0x10204>(vertex);
    case 0x20104: return reorder<0x20104>(vertex);
    case 0x40102: return reorder<0x40102>(vertex);
    case 0x40201: return reorder<0x40201>(vertex);
    default: return h;
  }
}

struct BlockVertex {
  uint8_t* record;  // the Vertex3fv record
  uint8_t* start;   // start of its Fast record
  int kind;         // Fast kind 0..7, or -1 for a plain vertex
  bool crossed;
};

void writeSpacer(uint8_t* at, uint32_t count) {
  dl::putWord(at, LISTOP_ListSpacer);
  dl::putWord(at + 4, count);
  for (uint32_t i = 1; i < count; ++i) dl::putWord(at + 4 + 4 * i, 0xDEADFEFEu);
}

// Packs a VertexFastPrim or NormalVertexFastPrim run in place: the count,
// the positions (or normal and position pairs), then a spacer over the rest.
void pack(uint8_t* r, uint32_t n, bool normals) {
  const uint32_t step = normals ? 32 : 16, each = normals ? 24 : 12;
  for (uint32_t j = 0; j < n; ++j) {
    uint8_t* src = r + step * j;
    uint8_t* dst = r + 8 + each * j;
    if (normals) {
      std::memmove(dst, src + 4, 12);
      std::memmove(dst + 12, src + 20, 12);
    } else {
      std::memmove(dst, src + 4, 12);
    }
  }
  dl::putWord(r, normals ? LISTOP_NormalVertexFastPrimPacked : LISTOP_VertexFastPrimPacked);
  dl::putWord(r + 4, n);
  writeSpacer(r + 8 + each * n, normals ? 2 * n - 3 : n - 3);
}

// Canonical order and Fast records for the vertices that inherit nothing and
// sit in one block with their attributes.
void markFast(uint32_t found, const uint32_t* history, const uint32_t* inherited, BlockVertex* v) {
  for (uint32_t i = 0; i < found; ++i) {
    if (v[i].crossed || inherited[i]) continue;
    const int k = kindOfHistory(canonicalOrder(v[i].record, history[i]));
    if (k < 0) continue;
    v[i].kind = k;
    v[i].start = v[i].record - kKinds[k].back;
    dl::putWord(v[i].start, LISTOP_VertexFast + static_cast<uint32_t>(k));
  }
}

// Whether two Fast records of one kind carry the same bytes after their opcodes.
bool sameFast(const uint8_t* a, const uint8_t* b, uint32_t bytes) {
  for (uint32_t at = 4; at < bytes; at += 4)
    if (dl::getWord(a + at) != dl::getWord(b + at)) return false;
  return true;
}

// Repeated strip vertices: a Fast vertex equal in every attribute to the one
// before it becomes the Nop form, and the draw after it waits one vertex.
void markStripRepeats(uint32_t found, BlockVertex* v) {
  bool repeated = false;
  for (uint32_t i = 0; i < found; ++i) {
    BlockVertex& c = v[i];
    const BlockVertex* prev = i ? &v[i - 1] : nullptr;
    if (c.kind >= 0 && i > 2 && prev->kind == c.kind && sameFast(c.start, prev->start, kKinds[c.kind].bytes)) {
      dl::putWord(c.start, LISTOP_VertexFastNop + static_cast<uint32_t>(c.kind));
      repeated = true;
      continue;
    }
    if (repeated) {
      if (c.kind < 0) dl::putWord(prev->start, LISTOP_VertexFastNoTrigger + static_cast<uint32_t>(prev->kind));
      else dl::putWord(c.start, LISTOP_VertexFastNoTrigger + static_cast<uint32_t>(c.kind));
    }
    repeated = false;
  }
}

// The end of the run of adjacent Fast records of v[i]'s kind that starts at i.
uint32_t fastRunEnd(uint32_t found, const BlockVertex* v, uint32_t i) {
  const int k = v[i].kind;
  const uint32_t fast = LISTOP_VertexFast + static_cast<uint32_t>(k);
  uint32_t j = i + 1;
  if (k < 0 || dl::getWord(v[i].start) != fast) return j;
  while (j < found && v[j].kind == k && !v[j].crossed && dl::getWord(v[j].start) == fast &&
         v[j].start == v[j - 1].start + kKinds[k].bytes)
    ++j;
  return j;
}

// Runs of four or more adjacent Fast records of one kind become Prim
// records; the two smallest kinds are then packed. True when a run was
// packed, which leaves a spacer behind it.
bool makePrims(uint32_t found, BlockVertex* v) {
  bool packed = false;
  for (uint32_t i = 0; i < found;) {
    const uint32_t j = fastRunEnd(found, v, i);
    const int k = v[i].kind;
    const uint32_t n = j - i;
    if (n >= 4) {
      uint8_t* r = v[i].start;
      if (k <= 1) {
        pack(r, n, k == 1);
        packed = true;
      } else {
        dl::putWord(r, LISTOP_VertexFastPrim + static_cast<uint32_t>(k));
        dl::putWord(r + kKinds[k].countAt, n);
      }
    }
    i = j;
  }
  return packed;
}
}  // namespace

// One Begin/End block, given its vertex records as the walk over the list
// found them from its Begin record (with whether the walk had moved to
// another list block just before each), at most count of them. True when it
// left a spacer.
bool urpftsProcessDLBeginEndBlock(GlContext*, ListObject*, uint8_t* begin, uint32_t count, uint32_t* history,
                                  uint32_t* inherited, BlockVertex* v, uint32_t found) {
  const uint32_t mode = dl::getWord(begin + 4);
  found = std::min(found, count);
  markFast(found, history, inherited, v);
  if (mode == GL_TRIANGLE_STRIP) markStripRepeats(found, v);
  return makePrims(found, v);
}

namespace {
void* scratch(GlContext* gc, int i) {
  void*& s = gc->list.optScratch[i];
  if (!s) s = GL_MALLOC(gc, i == 2 ? sizeof(BlockVertex) * (LIST_OPT_MAX_VERTICES + 1) : LIST_OPT_SCRATCH_SIZE);
  return s;
}

// The list block holding the first spacer pass 2 left, null when it left
// none; false when the scratch arrays cannot be had (GL_OUT_OF_MEMORY
// recorded).
bool fastRecords(GlContext* gc, ListObject* list, ListBlock*& firstSpacer) {
  firstSpacer = nullptr;
  auto* history = static_cast<uint32_t*>(scratch(gc, 0));
  auto* inherited = static_cast<uint32_t*>(scratch(gc, 1));
  auto* vertices = static_cast<BlockVertex*>(scratch(gc, 2));
  if (!history || !inherited || !vertices) return false;
  const UrpAssemblyGraph& graph = gc->urp.graph;
  const UrpAssemblyNode* cursor = &graph.nodes[0];
  uint32_t count = 0, pending = 0, stale = 0xFFFFFFFFu;
  bool unpackable = false, inBegin = false;
  uint8_t* begin = nullptr;
  ListBlock* beginBlock = nullptr;
  // The vertex records from the last Begin on, as the block's rewrite takes
  // them, and whether the walk moved to another list block since the last.
  uint32_t found = 0;
  bool crossed = false;
  ListBlock* walkBlock = nullptr;
  uint32_t h = 0;  // the history of the vertex to come, stored when it comes
  // A vertex or End outside a block and a Begin that fails (inside a block,
  // or with a bad mode) are ignored when the list runs, or belong to a block
  // its caller opened. Each counts as a record of unknown effect; a failing
  // Begin inside a block leaves that block as compiled, the others the next
  // block, whose vertices may not be the ones it counts.
  bool misplaced = false;
  const auto unknown = [&] {
    h = appendCode(h, kCodeOther);
    pending |= kBitsOther;
  };
  forEachRecord(list, [&](uint8_t* r, ListBlock* b) {
    if (b != walkBlock) walkBlock = b, crossed = true;
    const uint32_t op = dl::getWord(r);
    switch (op) {
      case LISTOP_Begin: {
        const uint32_t mode = dl::getWord(r + 4);
        if (inBegin || mode >= 10) {
          (inBegin ? unpackable : misplaced) = true;
          return unknown();
        }
        if (pending) stale |= pending;
        pending = 0;
        cursor = graph.entry[mode];
        unpackable |= misplaced, misplaced = false;
        begin = r, beginBlock = b, inBegin = true;
        found = 0, crossed = false;
        return;
      }
      case LISTOP_Vertex3fv:
      case LISTOP_Vertex2fv:
      case LISTOP_Vertex4fv: {
        if (!inBegin) {
          misplaced = true;
          return unknown();
        }
        if (op != LISTOP_Vertex3fv) {
          unpackable = true;
        } else {
          if (found < LIST_OPT_MAX_VERTICES) vertices[found++] = BlockVertex{r, r, -1, crossed};
          crossed = false;
        }
        if (count >= LIST_OPT_MAX_VERTICES || !cursor || !cursor->vertex) return;
        const uint32_t L = cursor->vertex->laneMask;
        inherited[count] = L ? (stale & ~pending & L) >> std::countr_zero(L) : 0;
        history[count++] = h;
        stale = (stale | pending) & ~L;
        pending = 0, h = 0;
        cursor = cursor->next;
        return;
      }
      case LISTOP_TexCoord2fv:
      case LISTOP_Normal3fv:
      case LISTOP_Color4fv: {
        const uint32_t code = op == LISTOP_TexCoord2fv ? kCodeTex : op == LISTOP_Normal3fv ? kCodeNormal : kCodeColor;
        h = appendCode(h, inBegin ? code : kCodeOther);
        pending |= op == LISTOP_TexCoord2fv ? kBitsTex : op == LISTOP_Normal3fv ? kBitsNormal : kBitsColor;
        return;
      }
      case LISTOP_End:
        if (!inBegin) {
          misplaced = true;
          return unknown();
        }
        if (!unpackable && count &&
            urpftsProcessDLBeginEndBlock(gc, list, begin, count, history, inherited, vertices, found) &&
            !firstSpacer)
          firstSpacer = beginBlock;
        unpackable = false, inBegin = false;
        count = 0, h = 0;
        cursor = &graph.nodes[0];
        return;
      default: unknown();
    }
  });
  return true;
}
}  // namespace

// ---- Pass 3: spacers sink past the vertex runs that follow them -----------------------
namespace {
bool sinksPast(uint32_t op) {
  return op == LISTOP_Vertex3fv || op == LISTOP_NormalVertexFastNoTrigger || op == LISTOP_NormalVertexFastNop ||
         op == LISTOP_VertexFastPrimPacked || op == LISTOP_NormalVertexFastPrimPacked;
}

// One spacer at s in a block ending at end: moves each following group (an
// optional End with an optional section cut, the Begin after it, then a
// vertex record) in front of it, and merges it with a spacer right after it.
// Returns where the spacer ends up.
uint8_t* sinkSpacer(uint8_t* s, const uint8_t* end) {
  for (;;) {
    const uint32_t count = dl::getWord(s + 4);
    uint8_t* q = s + 4 + 4 * count;
    uint8_t* g = q;
    const auto at = [&](uint32_t op) { return g + 4 <= end && dl::getWord(g) == op; };
    if (at(LISTOP_End)) {
      g += 4;
      if (at(LISTOP_EndList)) {
        g += 4;
        if (!at(LISTOP_StartList)) return s;
        g += 4 + sizeof(ListSectionBox);
      }
      if (!at(LISTOP_Begin)) return s;
      g += 8;
    }
    if (g + 4 > end) return s;
    const uint32_t op = dl::getWord(g);
    if (g == q && op == LISTOP_ListSpacer) {
      const uint32_t other = dl::getWord(g + 4);
      dl::putWord(g, 0xDEADFEFEu), dl::putWord(g + 4, 0xDEADFEFEu);
      dl::putWord(s + 4, count + other + 1);
      continue;
    }
    if (!sinksPast(op)) return s;
    const uint32_t group = static_cast<uint32_t>(g - q) + dl::recordBytes(g);
    if (g + group - (g - q) > end) return s;
    std::memmove(s, q, group);
    s += group;
    writeSpacer(s, count);
  }
}

// The blocks from the one where the first Begin/End block that left a spacer
// begins: no spacer lies before it, and nothing moves in a block without one.
void sinkSpacers(ListBlock* first) {
  for (ListBlock* b = first; b; b = b->next) {
    const uint8_t* end = b->data() + b->used;
    for (uint8_t* p = b->data(); p < end; p += dl::recordBytes(p))
      if (dl::getWord(p) == LISTOP_ListSpacer) p = sinkSpacer(p, end);
  }
}
}  // namespace

void urpftsOptimizeDisplayLists(GlContext* gc, ListObject* list) {
  if (gc->list.optimizedLists >= LIST_OPT_MAX_LISTS) return;
  ++gc->list.optimizedLists;
  boxSections(list);
  ListBlock* firstSpacer;
  if (fastRecords(gc, list, firstSpacer)) sinkSpacers(firstSpacer);
}
