// Board texture memory and residency. A texture's levels are packed into one
// rectangle of board memory, placed by a trial on a rectangle heap; textures
// placed are kept in the share group's cache, most recently validated first,
// and evicted in five passes when memory runs short. Every cache operation
// holds the cache's lock; the cache's frame counter, advanced by any context
// of the group, stamps the entries. The slow Begin's validation makes the
// bound texture resident and tells the board where its levels lie; without
// board memory the drawing goes untextured (tried again at the next slow
// Begin), without the host record it goes to the software rasterizer.
#include "texcache.h"
#include <cstring>
#include <new>
#include "glcontext.h"
#include "core/drv.h"
#include "core/fbobj.h"
#include "core/renderinfo.h"
#include "core/rmaheap.h"
#include "softrast/sr.h"
#include "texlevel.h"
#include "urp/urpdma.h"
#include "urp/urpstate.h"
#include "urp/urptex.h"

namespace {

constexpr uint32_t kByteField = 0x3FFF, kLineField = 0xFFF;
constexpr uint32_t kPageBytes = 32, kPageLines = 16;
constexpr int kHeapNodes = 50;
constexpr int kPageEnlargements = 513;
constexpr uint32_t kNoAddress = 0xFFFFFFFFu;

uint32_t bytesOf(TexBoardAddr w) { return w & kByteField; }
uint32_t linesOf(TexBoardAddr w) { return (w >> 14) & kLineField; }

// A size as two separate fields, so that sums neither carry from bytes into
// lines nor out of the line field.
struct Area {
  uint32_t bytes, lines;
};
Area areaOf(TexBoardAddr w) { return {bytesOf(w), linesOf(w)}; }
Area operator+(Area a, Area b) { return {a.bytes + b.bytes, a.lines + b.lines}; }
bool representable(Area a) { return a.bytes <= kByteField && a.lines <= kLineField; }
TexBoardAddr wordOf(Area a) { return a.bytes | a.lines << 14; }

// A level's rectangle in whole pages.
Area roundedArea(const TexLevelSlot* slot) {
  const uint32_t bytes = ql_tex_calc_size_u(slot) * 4, lines = ql_tex_calc_size_v(slot);
  return {(bytes + kPageBytes - 1) / kPageBytes * kPageBytes, (lines + kPageLines - 1) / kPageLines * kPageLines};
}

TexCache* cacheOf(GlContext* gc) {
  ListSharedState* s = gc->list.shared;
  return s ? static_cast<TexCache*>(s->texCacheHead) : nullptr;
}

// Takes the rectangles of levels 0 .. n - 1 from a fresh heap of size S, in
// order; calls at(i, node) for each, and answers whether all fit.
template <class At>
bool place(const TexLevelSlot* slots, int n, Area s, At at) {
  RmaHeap heap;
  RmaNode nodes[kHeapNodes];
  if (!rmafbEnableTexHeapFreeList(&heap, static_cast<int32_t>(s.bytes / 4), static_cast<int32_t>(s.lines), nodes,
                                  kHeapNodes))
    return false;
  bool all = true;
  for (int i = 0; i < n && all; ++i) {
    const Area a = roundedArea(&slots[i]);
    RmaNode* node = rmafpohAllocate(&heap, static_cast<int32_t>(a.bytes / 4), static_cast<int32_t>(a.lines),
                                    RMA_ALLOCATE_OR_FAIL);
    all = node != nullptr;
    at(i, node);
  }
  rmafvDisableHeap(&heap);
  return all;
}

void unlink(TexCache* c, TexCacheEntry* e) {
  for (TexCacheEntry** p = &c->head; *p; p = &(*p)->next)
    if (*p == e) {
      *p = e->next;
      return;
    }
}

void freeLocked(GlContext* gc, TexCache* c, TexCacheEntry* e) {
  if (e->allocated & 1) {
    uint32_t request[4] = {e->reply0, e->base, e->sizeWord, e->reply3};
    qlZanTexAlloc(gc, TEXMEM_OP_FREE, request);
    e->allocated &= ~1u;
  }
  if (c) unlink(c, e);
  __glFree(gc, e);
}

bool sameLevels(const TexCacheEntry* e, const TexMachine* m, int levels) {
  if (e->dimension != m->dimension || e->maxLevel != m->maxLevel || e->count < levels) return false;
  for (int i = 0; i < levels; ++i)
    if (e->levels[i].level != m->levels[i].level || e->levels[i].serial != m->levels[i].serial) return false;
  return true;
}

TexCacheEntry* findLocked(TexCache* c, const TexMachine* m, int levels) {
  for (TexCacheEntry** p = &c->head; *p; p = &(*p)->next) {
    TexCacheEntry* e = *p;
    if (!sameLevels(e, m, levels)) continue;
    *p = e->next;  // to the front
    e->next = c->head;
    c->head = e;
    return e;
  }
  return nullptr;
}

// The entry with the smallest stamp (later entries win ties) among those
// `eligible` accepts, or null.
template <class Eligible>
TexCacheEntry* oldest(TexCache* c, Eligible eligible) {
  TexCacheEntry* best = nullptr;
  for (TexCacheEntry* e = c->head; e; e = e->next)
    if (eligible(e) && (!best || e->frameStamp <= best->frameStamp)) best = e;
  return best;
}
template <class Eligible>
TexCacheEntry* first(TexCache* c, Eligible eligible) {
  for (TexCacheEntry* e = c->head; e; e = e->next)
    if (eligible(e)) return e;
  return nullptr;
}

void clearLocked(GlContext* gc, TexCache* c, TexBoardAddr r) {
  const uint32_t f = c->frame;
  const auto equal = [&](const TexCacheEntry* e) { return ql_tex_area_equal(e->sizeWord, r); };
  const auto larger = [&](const TexCacheEntry* e) { return ql_tex_area_less_than(r, e->sizeWord); };
  TexCacheEntry* victim = oldest(c, [&](const TexCacheEntry* e) { return e->frameStamp != f && equal(e); });
  if (!victim) victim = oldest(c, [&](const TexCacheEntry* e) { return e->frameStamp != f && larger(e); });
  if (!victim) victim = first(c, [&](const TexCacheEntry* e) { return e->frameStamp == f && equal(e); });
  if (!victim) victim = first(c, [&](const TexCacheEntry* e) { return e->frameStamp == f && larger(e); });
  if (victim) return freeLocked(gc, c, victim);
  while (c->head) freeLocked(gc, c, c->head);
}

}  // namespace

// ---- Placement ---------------------------------------------------------------------

TexBoardAddr round_to_full_page(TexBoardAddr w) {
  if (linesOf(w) % kPageLines) w = (w & ~(0xFu << 14)) + (kPageLines << 14);
  if (bytesOf(w) % kPageBytes) w = (w & ~0x1Fu) + kPageBytes;
  return w;
}

uint32_t ql_tex_calc_size_u(const TexLevelSlot* slot) {
  const TexLevel* l = slot->level;
  const uint32_t w = 2 * l->border + (1u << l->log2w);
  switch (l->texelBits) {
    case TEXFMT_SIZE_32: return w;
    case TEXFMT_SIZE_16: return (w + 1) / 2;
    default: return ((w + 1) / 2 + 1) / 2;
  }
}

uint32_t ql_tex_calc_size_v(const TexLevelSlot* slot) {
  const TexLevel* l = slot->level;
  return 2 * l->border + (1u << l->log2h);
}

bool ql_tex_area_equal(TexBoardAddr a, TexBoardAddr b) { return a == b; }
bool ql_tex_area_less_than(TexBoardAddr a, TexBoardAddr b) {
  return bytesOf(a) < bytesOf(b) && linesOf(a) < linesOf(b);
}

// Level 1 goes right of level 0, then below it, then both; later trials add
// a page at a time. Each field stays within its bits: a size that cannot be
// written gives up at once.
TexBoardAddr ql_compute_tex_size(const TexLevelSlot* slots, int n) {
  const Area l0 = roundedArea(&slots[0]);
  if (!representable(l0)) return TEX_SIZE_GIVE_UP;
  if (n <= 1) return wordOf(l0);
  const Area l1 = roundedArea(&slots[1]);
  const Area l2 = n > 2 ? roundedArea(&slots[2]) : Area{0, 0};
  Area s = l0 + Area{l1.bytes, 0};
  for (int failures = 0; failures < kPageEnlargements + 3; ++failures) {
    if (!representable(s)) break;
    if (place(slots, n, s, [](int, RmaNode*) {})) return wordOf(s);
    if (failures == 0) s = l0 + Area{0, l1.lines} + l2;
    else if (failures == 1) s = l0 + l1 + l2;
    else s = s + Area{kPageBytes, kPageLines} + l2;
  }
  return TEX_SIZE_GIVE_UP;
}

void ql_compute_tex_level_addr(TexLevelSlot* slots, int n, TexBoardAddr base, TexBoardAddr size) {
  if (n <= 1) {
    slots[0].boardAddr = round_to_full_page(base);
    return;
  }
  place(slots, n, areaOf(size), [&](int i, RmaNode* node) {
    slots[i].boardAddr =
        node ? round_to_full_page(base + uint32_t(node->y) * TEX_ADDR_LINE + uint32_t(node->x) * 4) : base;
  });
}

// ---- Board memory requests and downloads -------------------------------------------------

int qlZanTexAlloc(GlContext*, int operation, uint32_t request[4]) {
  if (operation != TEXMEM_OP_ALLOC && operation != TEXMEM_OP_FREE) return 1;
  GlTextureMemoryIn r{};
  r.hdr = GlHeader(OGLCMD_TEXTURE_MEMORY);
  r.operation = operation == TEXMEM_OP_ALLOC ? TEXMEM_ALLOC : TEXMEM_FREE;
  r.word0 = request[0], r.word1 = request[1], r.word2 = request[2], r.word3 = request[3];
  GlTextureMemoryOut o{};
  GlThreadBlock* tb = GlGetThreadBlock();
  HDC dc = tb ? tb->displayDC : CreateDCA("display", nullptr, nullptr, nullptr);
  const int result = GlSendCommand(dc, &r, sizeof r, &o, sizeof o);
  if (!tb && dc) DeleteDC(dc);
  if (result > 0) request[0] = o.word0, request[1] = o.word1, request[2] = o.word2, request[3] = o.word3;
  return 0;
}

int zanfDownloadTextureLevel(GlContext* gc, const TexLevelSlot* slot) {
  const uint32_t* image = slot->level->boardImage;
  if (!image) return 0;
  GlLoadTextureLevelIn r{};
  r.hdr = GlHeader(OGLCMD_LOAD_TEXTURE_LEVEL);
  r.boardAddr = slot->boardAddr;
  r.wordsPerRow = ql_tex_calc_size_u(slot);
  r.rows = ql_tex_calc_size_v(slot);
  r.border = static_cast<DWORD>(slot->level->border);
  r.image = GlPtrWord(image);
  if (!zanfAllocSharedTextureBuffer(&r)) return 0;
  const int sent = GlSendCommand(GlGetThreadBlock()->currentDC, &r, sizeof r, nullptr, 0);
  zanfFreeSharedBuffer();
  return sent > 0 ? 0 : -1;
}

// ---- The cache --------------------------------------------------------------------------

TexCache* QL_CreateTexCache(GlContext* gc) {
  void* p = __glCalloc(gc, 1, sizeof(TexCache));
  return p ? new (p) TexCache{} : nullptr;
}

void QL_FreeTexCache(GlContext* gc, ListSharedState* shared) {
  auto* c = static_cast<TexCache*>(shared->texCacheHead);
  if (!c) return;
  {
    std::lock_guard<std::mutex> hold(c->lock);
    while (c->head) freeLocked(gc, c, c->head);
  }
  c->~TexCache();
  __glFree(gc, c);
  shared->texCacheHead = nullptr;
}

void QL_TexCacheNewFrame(GlContext* gc) {
  if (TexCache* c = cacheOf(gc)) {
    std::lock_guard<std::mutex> hold(c->lock);
    ++c->frame;
  }
}

void QL_FreeTexture(GlContext* gc, TexCacheEntry* e) {
  TexCache* c = cacheOf(gc);
  if (!c) return freeLocked(gc, nullptr, e);
  std::lock_guard<std::mutex> hold(c->lock);
  freeLocked(gc, c, e);
}

void QL_FreeTextureLevel(GlContext* gc, TexLevel* level) {
  TexCache* c = cacheOf(gc);
  if (!c) return;
  {
    std::lock_guard<std::mutex> hold(c->lock);
    for (TexCacheEntry* e = c->head; e;) {
      bool uses = false;
      for (int i = 0; i <= e->maxLevel && i < int(TEX_MAX_LEVELS); ++i) uses = uses || e->levels[i].level == level;
      if (!uses) {
        e = e->next;
        continue;
      }
      freeLocked(gc, c, e);
      e = c->head;
    }
  }
  if (!gc->tex.boundMachine) return;
  for (unsigned t = 0; t < TEX_TARGETS; ++t)
    if (TexMachine* m = gc->tex.boundMachine[t])
      for (TexLevelSlot& s : m->levels)
        if (s.level == level) s = TexLevelSlot{};
}

TexCacheEntry* QL_FindCachedTexture(GlContext* gc, TexMachine* machine, int levels) {
  TexCache* c = cacheOf(gc);
  if (!c) return nullptr;
  std::lock_guard<std::mutex> hold(c->lock);
  return findLocked(c, machine, levels);
}

void zanfClearTexCache(GlContext* gc, uint32_t request[4]) {
  TexCache* c = cacheOf(gc);
  if (!c) return;
  std::lock_guard<std::mutex> hold(c->lock);
  clearLocked(gc, c, request[2]);
}

int QL_TexLevelsNeeded(const TexMachine* m, GLenum minFilter) {
  if (minFilter == GL_NEAREST || minFilter == GL_LINEAR) return 1;
  const int n = m->maxLevel + 1;
  return n < 1 ? 1 : n > int(TEX_MAX_LEVELS) ? int(TEX_MAX_LEVELS) : n;
}

bool QL_IsTextureResident(GlContext* gc, TexMachine* m) {
  TexCache* c = cacheOf(gc);
  if (!c || !m->levels[0].level) return false;
  std::lock_guard<std::mutex> hold(c->lock);
  const int n = QL_TexLevelsNeeded(m, m->minFilter);
  for (const TexCacheEntry* e = c->head; e; e = e->next)
    if (sameLevels(e, m, n)) return true;
  return false;
}

// ---- Validation ------------------------------------------------------------------------

namespace {

void textureOff(GlContext* gc) {
  __QL_DisableTS(gc, GL_TEXTURE_2D);
  __QL_DisableTS(gc, GL_TEXTURE_1D);
}

void retryLater(GlContext* gc) { gc->render.tableBits |= GL_TEXTURE_CHANGED; }

// Texturing off for this drawing: both pipeline targets, and no software path for it.
void untextured(GlContext* gc) {
  textureOff(gc);
  ql_clear_render_info(gc, SWREASON_TEXTURE, GL_CLASS_ALL);
}

// Makes the machine's first n levels resident: the cache entry, or null with
// the path already chosen for the drawing.
TexCacheEntry* makeResident(GlContext* gc, TexCache* c, TexMachine* m, int n) {
  if (TexCacheEntry* hit = findLocked(c, m, n)) {
    ql_clear_render_info(gc, SWREASON_TEXTURE, GL_CLASS_ALL);
    return hit;
  }
  urpftsFlushPingPongBuffers(gc);
  const TexBoardAddr s = ql_compute_tex_size(m->levels, n);
  uint32_t request[4] = {0, kNoAddress, s, 0};
  // A size that cannot be written fits nowhere: no request is sent for it.
  if (s != TEX_SIZE_GIVE_UP) {
    qlZanTexAlloc(gc, TEXMEM_OP_ALLOC, request);
    if (request[1] == kNoAddress) {
      clearLocked(gc, c, s);
      uint32_t retry[4] = {0, kNoAddress, s, 0};
      std::memcpy(request, retry, sizeof retry);
      qlZanTexAlloc(gc, TEXMEM_OP_ALLOC, request);
    }
  }
  if (request[1] == kNoAddress) {
    untextured(gc);
    retryLater(gc);
    return nullptr;
  }
  auto* e = static_cast<TexCacheEntry*>(__qlMalloc(sizeof(TexCacheEntry)));
  if (!e) {
    qlZanTexAlloc(gc, TEXMEM_OP_FREE, request);
    ql_set_render_info(gc, SWREASON_TEXTURE, GL_CLASS_ALL);
    retryLater(gc);
    set_begin_fds_slow(gc);
    return nullptr;
  }
  e->owner = gc;
  e->dimension = m->dimension, e->maxLevel = m->maxLevel, e->count = n;
  e->reply0 = request[0], e->base = request[1], e->sizeWord = request[2], e->reply3 = request[3];
  e->allocated = 1;
  for (int i = 0; i < int(TEX_MAX_LEVELS); ++i)
    e->levels[i] = i < n ? TexLevelSlot{m->levels[i].level, 1, 0, m->levels[i].serial} : TexLevelSlot{};
  ql_compute_tex_level_addr(e->levels, n, e->base, e->sizeWord);
  bool loaded = true;
  for (int i = 0; i < n && loaded; ++i) loaded = zanfDownloadTextureLevel(gc, &e->levels[i]) == 0;
  if (!loaded) {
    // The board did not take the texels: no entry claims them, the drawing
    // goes untextured, and the next Begin tries again.
    __glSetError(gc, GL_OUT_OF_MEMORY);
    freeLocked(gc, nullptr, e);
    untextured(gc);
    retryLater(gc);
    set_begin_fds_slow(gc);
    return nullptr;
  }
  ql_clear_render_info(gc, SWREASON_TEXTURE, GL_CLASS_ALL);
  e->next = c->head;
  c->head = e;
  return e;
}

}  // namespace

void QL_ProcessTextureState(GlContext* gc) {
  UrpState& u = gc->urp;
  constexpr uint32_t kApp = URP_PF3_FE_TEXTURE_1D | URP_PF3_FE_TEXTURE_2D;
  constexpr uint32_t kPipe = URP_PF3_TEXTURE_1D | URP_PF3_TEXTURE_2D;
  const uint32_t pf3 = u.flags.pf3;
  if (!(pf3 & (kApp | kPipe)) || !(gc->render.tableBits & GL_TEXTURE_CHANGED)) return;
  gc->render.tableBits &= ~GL_TEXTURE_CHANGED;
  auto group = __glLockTexGroup(gc->tex.shared);  // the levels read here are the group's
  const bool twoD = (pf3 & URP_PF3_FE_TEXTURE_2D) != 0;
  const int target = twoD ? TEX_TARGET_2D : TEX_TARGET_1D;
  TexMachine* m = gc->tex.boundMachine ? gc->tex.boundMachine[target] : nullptr;
  if (!m) return untextured(gc);
  m->dimension = twoD ? 2 : 1;
  const GLenum minFilter = u.texParams[target].minFilter;
  gc->fe.mirror.texture.params[target].minFilter = minFilter;
  __QL_CurrentTexture(gc, m, &gc->urp.texParams[target]);
  const int n = QL_TexLevelsNeeded(m, minFilter);
  if (!IsTextureConsistent(gc, m)) return untextured(gc);
  if (!(u.flags.pf3 & kPipe) && (pf3 & kApp)) {
    if (pf3 & URP_PF3_FE_TEXTURE_2D) __QL_EnableTS(gc, GL_TEXTURE_2D);
    if (pf3 & URP_PF3_FE_TEXTURE_1D) __QL_EnableTS(gc, GL_TEXTURE_1D);
  }
  const UrpTexImage& image = u.texImage[1];
  if (__glCompatWord(gc) && (image.log2Width == 0 || image.log2Height == 0)) return untextured(gc);

  TexCache* c = cacheOf(gc);
  TexCacheEntry* e = nullptr;
  if (c) {
    std::lock_guard<std::mutex> hold(c->lock);
    e = makeResident(gc, c, m, n);
    if (e) {
      e->frameStamp = c->frame;
      for (int i = 0; i < n; ++i) gc->texResidency.levelAddr[i] = e->levels[i].boardAddr;
    }
  } else {
    // Without a cache there is no host record to keep the texture resident.
    ql_set_render_info(gc, SWREASON_TEXTURE, GL_CLASS_ALL);
    return;
  }
  if (!e) return;
  gc->texResidency.levelCount = n;
  if (gc->tex.boundObject && gc->tex.boundObject[target]) gc->tex.boundObject[target]->resident = 1;
  __QL_TexImageInternal(gc, 0, n - 1);
  if (gc->board.fb) ZanSetMipMapBaseLevels(gc->board.fb, gc->texResidency.levelAddr, static_cast<uint32_t>(n));
  u.UrpChangedMask |= URP_CHG_TEXTURE;
}

// ---- Residency queries -----------------------------------------------------------------

GLboolean QL_RefreshResident(GlContext* gc, TexObject* object) {
  object->resident = QL_IsTextureResident(gc, &object->machine) ? 1 : 0;
  return object->resident;
}

GLboolean __glim_AreTexturesResidentTS(GlContext* gc, GLsizei n, const GLuint* textures, GLboolean* residences) {
  if (__glRejectInBegin(gc)) return GL_FALSE;
  if (n < 0) {
    __glSetError(gc, GL_INVALID_VALUE);
    return GL_FALSE;
  }
  auto hold = __glLockTexGroup(gc->tex.shared);
  const auto named = [&](GLuint name) -> TexObject* {
    TexNameItem** item = name ? __glLookupTexObjItem(gc, name) : nullptr;
    return item && *item ? (*item)->object : nullptr;
  };
  // Every name must have an object; the answers are written only when some
  // texture is not resident.
  GLboolean all = GL_TRUE;
  for (GLsizei i = 0; i < n; ++i) {
    TexObject* o = named(textures[i]);
    if (!o) {
      __glSetError(gc, GL_INVALID_VALUE);
      return GL_FALSE;
    }
    if (!QL_RefreshResident(gc, o)) all = GL_FALSE;
  }
  if (all) return GL_TRUE;
  for (GLsizei i = 0; i < n; ++i) residences[i] = named(textures[i])->resident;
  return GL_FALSE;
}
