// The texture name space of a share group (the name table, the ranges of
// reserved names, the reference counts), each context's default textures, and
// the commands glGenTextures, glDeleteTextures, glBindTexture, glIsTexture
// and glPrioritizeTextures.
#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include "oglnt/frontend/glsetters.h"
#include "oglnt/glcontext.h"
#include "oglnt/image/texcache.h"
#include "oglnt/image/texlevel.h"
#include "oglnt/urp/urpdma.h"
#include "oglnt/urp/urptex.h"

void __glTextureChanged(GlContext* gc) {
  gc->render.tableBits |= GL_TEXTURE_CHANGED;
  set_begin_fds_slow(gc);
}

void __glTextureObjectChanged(GlContext* gc) {
  __glTextureChanged(gc);
  TexSharedState* s = gc->tex.shared;
  if (!s) return;
  auto lock = __glLockTexGroup(s);
  for (int i = 0; i < s->memberCount; ++i)
    if (s->members[i] != gc) std::atomic_ref<uint32_t>(s->members[i]->tex.othersChanged).store(1);
}

void __glReleaseTexGroup(GlContext* gc) {
  if (!gc->tex.holding) return;
  urpftsFlushPingPongBuffers(gc);
  gc->tex.holding = 0;
  gc->tex.shared->lock.unlock();
}

namespace {
using fe::pickAll;

void freeObject(GlContext* gc, TexObject* o) {
  __glFreeTexObjLevels(gc, o);
  __glFree(gc, o);
}

GlNameRange* newRange(GlContext* gc, GlNameRange* next, uint32_t first, uint32_t count) {
  auto* r = static_cast<GlNameRange*>(GL_MALLOC(gc, sizeof(GlNameRange)));
  if (r) *r = GlNameRange{next, first, count};
  return r;
}

// The mirror record takes wrap, filters, border, name and priority from the
// machine: the object holds them for every context of the group.
void machineToParams(TexTargetParams& p, const TexMachine& m) {
  p.wrapS = m.wrapS, p.wrapT = m.wrapT, p.minFilter = m.minFilter, p.magFilter = m.magFilter;
  std::memcpy(p.borderColor, m.borderColor, sizeof p.borderColor);
  p.name = m.name, p.priority = m.priority;
}

// The pipeline's parameters and level-0 description of target t (0 or 1)
// come from the object bound now; without a level 0 the description is
// empty, so nothing of the texture bound before stays in the pipeline.
void loadPipeline(GlContext* gc, int t, const TexMachine& m) {
  UrpState& u = gc->urp;
  UrpTexParams& p = u.texParams[t];
  p.minFilter = m.minFilter, p.magFilter = m.magFilter, p.wrapS = m.wrapS, p.wrapT = m.wrapT;
  p.boardMin = static_cast<uint32_t>(std::max(urpftsBoardMinCode(m.minFilter), 0));
  p.boardMag = static_cast<uint32_t>(std::max(urpftsBoardMagCode(m.magFilter), 0));
  p.border[0] = m.borderColor[3];
  p.border[1] = m.borderColor[0], p.border[2] = m.borderColor[1], p.border[3] = m.borderColor[2];
  urpftsSetupBorderTexel(gc, &p);
  UrpTexImage& img = u.texImage[t];
  img = UrpTexImage{};
  if (const TexLevel* l = m.levels[0].level) {
    img.components = l->components;
    img.internalFormat = l->storedFormat;
    img.log2Width = l->log2w;
    img.log2Height = t == TEX_TARGET_2D ? l->log2h : 0;
    img.border = l->border;
  }
  u.UrpChangedMask |= URP_CHG_TEXTURE;
  __glTextureChanged(gc);
}

// Binds name 0 to the first of this context's targets whose object has this name.
void unbindName(GlContext* gc, uint32_t name) {
  for (unsigned t = 0; t < TEX_TARGETS; ++t) {
    if (gc->tex.boundObject[t]->machine.name == name) {
      __glBindTexture(gc, static_cast<int>(t), 0);
      return;
    }
  }
}

// Deletes the objects of the run [s, s + c) and frees its names (those
// glGenTextures handed out or a bind used). A range that cannot be split
// keeps its names.
void DeleteTexObjItemRangeTS(GlContext* gc, uint32_t s, uint64_t c) {
  const uint64_t end = s + c;
  for (uint64_t n = s; n < end; ++n) __glRemoveTexObjItem(gc, static_cast<uint32_t>(n));
  GlNameRange** link = &gc->tex.shared->ranges;
  while (GlNameRange* r = *link) {
    if (r->first >= end) break;
    const uint64_t f = r->first, fe = f + r->count;
    const uint64_t lo = std::max<uint64_t>(s, f), hi = std::min(end, fe);
    if (lo >= hi) {
      link = &r->next;
    } else if (lo > f) {
      if (hi < fe) {
        GlNameRange* tail = newRange(gc, r->next, static_cast<uint32_t>(hi), static_cast<uint32_t>(fe - hi));
        if (!tail) return;
        r->next = tail;
      }
      r->count = static_cast<uint32_t>(lo - f);
      link = &r->next;
    } else if (hi < fe) {
      r->first = static_cast<uint32_t>(hi);
      r->count = static_cast<uint32_t>(fe - hi);
      link = &r->next;
    } else {
      *link = r->next;
      __glFree(gc, r);
    }
  }
}
}  // namespace

void __glHoldTexGroup(GlContext* gc) {
  TexSharedState* s = gc->tex.shared;
  constexpr uint32_t kTexturing =
      URP_PF3_FE_TEXTURE_1D | URP_PF3_FE_TEXTURE_2D | URP_PF3_TEXTURE_1D | URP_PF3_TEXTURE_2D;
  if (!s || gc->tex.holding || !(gc->urp.flags.pf3 & kTexturing)) return;
  // Alone in the group nobody changes the objects under this context, but a
  // change another member made before it left is still to be taken.
  if (std::atomic_ref<int32_t>(s->memberCount).load(std::memory_order_relaxed) < 2 &&
      !std::atomic_ref<uint32_t>(gc->tex.othersChanged).load(std::memory_order_relaxed))
    return;
  s->lock.lock();
  gc->tex.holding = 1;
  if (std::atomic_ref<uint32_t>(gc->tex.othersChanged).exchange(0) && !__glInBegin(gc)) {
    // The bound objects as they are now: their level-0 descriptions and
    // parameters, then their residency.
    for (int t : {TEX_TARGET_1D, TEX_TARGET_2D})
      if (const TexMachine* m = gc->tex.boundMachine ? gc->tex.boundMachine[t] : nullptr) loadPipeline(gc, t, *m);
    gc->devProcs.process_texture_state(gc);
  }
}


// ---- Default objects and share groups ------------------------------------------
void __glFreeTexObjLevels(GlContext* gc, TexObject* object) {
  for (TexLevelSlot& s : object->machine.levels) {
    __glReleaseTexLevel(gc, s.level);
    s = TexLevelSlot{};
  }
}

void __glInitPerTextureMachine(GlContext* gc, int target, TexMachine* m) {
  m->owner = gc;
  m->wrapS = m->wrapT = GL_REPEAT;
  m->minFilter = GL_NEAREST_MIPMAP_LINEAR;
  m->magFilter = GL_LINEAR;
  m->priority = 1.0f;
  m->dimension = (target == TEX_TARGET_1D || target == TEX_TARGET_PROXY_1D) ? 1 : 2;
  m->allocLevel = target < TEX_TARGET_PROXY_1D ? AllocTexLevelImage : AllocProxyTexLevel;
  for (TexLevelSlot& s : m->levels) s.level = nullptr;
}

void __glInitTextureState(GlContext* gc) {
  GlTexLinks& t = gc->tex;
  t.shared = nullptr;
  t.boundMachine = static_cast<TexMachine**>(__glCalloc(gc, TEX_TARGETS, sizeof(TexMachine*)));
  t.boundObject = static_cast<TexObject**>(__glCalloc(gc, TEX_TARGETS, sizeof(TexObject*)));
  t.defaults = static_cast<TexObject*>(__glCalloc(gc, TEX_TARGETS, sizeof(TexObject)));
  if (!t.boundMachine || !t.boundObject || !t.defaults) {
    // All or nothing: a context without its default textures is not made.
    __glFree(gc, t.boundMachine), __glFree(gc, t.boundObject), __glFree(gc, t.defaults);
    t.boundMachine = nullptr, t.boundObject = nullptr, t.defaults = nullptr;
    return;
  }
  GlStateMirror& m = gc->fe.mirror;
  for (unsigned i = 0; i < TEX_TARGETS; ++i) {
    TexObject& o = t.defaults[i];
    o.refCount = 1;
    o.target = static_cast<int32_t>(i);
    __glInitPerTextureMachine(gc, static_cast<int>(i), &o.machine);
    t.boundMachine[i] = &o.machine;
    t.boundObject[i] = &o;
    machineToParams(m.texture.params[i], o.machine);
  }
  for (int c = 0; c < 4; ++c) {
    GlTexGenMirror& g = m.texture.gen[c];
    g = GlTexGenMirror{GL_EYE_LINEAR, {}, {}};
    if (c < 2) g.objectPlane[c] = g.eyePlane[c] = 1.0f;  // S (1, 0, 0, 0), T (0, 1, 0, 0)
  }
  m.texture.env = GlTexEnvMirror{GL_MODULATE, {}};
  m.current.texCoord[3] = 1.0f;
}

TexSharedState* __glCreateTextureSharedState(GlContext* gc) {
  auto* members = static_cast<GlContext**>(__glCalloc(gc, 1, sizeof(GlContext*)));
  void* p = members ? __glCalloc(gc, 1, sizeof(TexSharedState)) : nullptr;
  if (!p) {
    __glFree(gc, members);
    return nullptr;
  }
  auto* s = new (p) TexSharedState{};
  s->members = members;
  s->members[0] = gc;
  s->memberCount = 1;
  return s;
}

TexSharedState* __glShareTextureSharedState1(GlContext* gc, GlContext* other) {
  TexSharedState* s = gc->tex.shared;
  if (!s) return nullptr;
  auto lock = __glLockTexGroup(s);
  for (int i = 0; i < s->memberCount; ++i)
    if (s->members[i] == other) return s;
  auto* grown = static_cast<GlContext**>(__glCalloc(gc, s->memberCount + 1, sizeof(GlContext*)));
  if (!grown) return nullptr;
  std::memcpy(grown, s->members, s->memberCount * sizeof(GlContext*));
  grown[s->memberCount] = other;
  __glFree(gc, s->members);
  s->members = grown;
  std::atomic_ref<int32_t>(s->memberCount).store(s->memberCount + 1);  // read by drawings without the lock
  return s;
}

void __glFreeTexObjItemState(GlContext* gc) {
  TexSharedState* s = gc->tex.shared;
  if (!s) return;
  {
    auto lock = __glLockTexGroup(s);
    gc->tex.shared = nullptr;
    int k = 0;
    for (int i = 0; i < s->memberCount; ++i)
      if (s->members[i] != gc) s->members[k++] = s->members[i];
    std::atomic_ref<int32_t>(s->memberCount).store(k);
    if (k > 0) return;
  }
  // The last member: nobody else can reach the group any more.
  if (s->table) {
    for (unsigned b = 0; b < TEX_HASH_SIZE; ++b) {
      while (TexNameItem* item = s->table[b]) {
        s->table[b] = item->next;
        freeObject(gc, item->object);
        __glFree(gc, item);
      }
    }
    __glFree(gc, s->table);
  }
  __glFreeChain(gc, s->ranges);
  __glFree(gc, s->members);
  s->~TexSharedState();
  __glFree(gc, s);
}

void __glFreeTextureState(GlContext* gc) {
  GlTexLinks& t = gc->tex;
  __glReleaseTexGroup(gc);  // a context deleted inside glBegin
  if (t.defaults && t.boundObject && t.boundMachine) {
    auto lock = __glLockTexGroup(t.shared);
    // Every target back to its default texture: a bound named texture loses
    // this context's reference.
    for (unsigned i = 0; i < TEX_TARGETS; ++i) {
      TexObject* o = t.boundObject[i];
      if (o != &t.defaults[i]) UnrefTexObj(gc, o);
      t.boundObject[i] = &t.defaults[i];
      t.boundMachine[i] = &t.defaults[i].machine;
    }
  }
  if (t.defaults)
    for (unsigned i = 0; i < TEX_TARGETS; ++i) __glFreeTexObjLevels(gc, &t.defaults[i]);
  __glFreeTexObjItemState(gc);
  __glFree(gc, t.boundMachine);
  __glFree(gc, t.boundObject);
  __glFree(gc, t.defaults);
  t.boundMachine = nullptr;
  t.boundObject = nullptr;
  t.defaults = nullptr;
}

// ---- Name table (the caller holds the group's lock) -----------------------------------
TexNameItem** __glLookupTexObjItem(GlContext* gc, uint32_t name) {
  TexSharedState* s = gc->tex.shared;
  if (!s || !s->table) return nullptr;
  TexNameItem** head = &s->table[name % TEX_HASH_SIZE];
  for (TexNameItem** link = head; *link; link = &(*link)->next) {
    TexNameItem* item = *link;
    if (item->name != name) continue;
    if (link != head) {  // move to the front: a name bound again is found at once
      *link = item->next;
      item->next = *head;
      *head = item;
    }
    return head;
  }
  return nullptr;
}

GLboolean __glAddTexObjItem(GlContext* gc, uint32_t name, TexObject* object) {
  TexSharedState* s = gc->tex.shared;
  if (!s) return GL_FALSE;
  if (!s->table) {
    s->table = static_cast<TexNameItem**>(__glCalloc(gc, TEX_HASH_SIZE, sizeof(TexNameItem*)));
    if (!s->table) return GL_FALSE;
  }
  auto* item = static_cast<TexNameItem*>(GL_MALLOC(gc, sizeof(TexNameItem)));
  if (!item) return GL_FALSE;
  TexNameItem*& head = s->table[name % TEX_HASH_SIZE];
  *item = TexNameItem{name, head, object};
  head = item;
  return GL_TRUE;
}

GLboolean __glRemoveTexObjItem(GlContext* gc, uint32_t name) {
  TexNameItem** head = __glLookupTexObjItem(gc, name);
  if (!head) return GL_FALSE;
  TexNameItem* item = *head;  // found items are at the front
  *head = item->next;
  TexObject* o = item->object;
  __glFree(gc, item);
  if (o->refCount <= 1) freeObject(gc, o);
  else --o->refCount;
  return GL_TRUE;
}

TexObject* RefTexObj(GlContext* gc, uint32_t name) {
  TexNameItem** head = __glLookupTexObjItem(gc, name);
  if (!head) return nullptr;
  TexObject* o = (*head)->object;
  ++o->refCount;
  return o;
}

void UnrefTexObj(GlContext* gc, TexObject* object) {
  if (object && --object->refCount == 0) freeObject(gc, object);
}

// ---- Binding and lookups ----------------------------------------------------------
int __glTexTargetIndex(GLenum target) {
  switch (target) {
    case GL_TEXTURE_1D: return TEX_TARGET_1D;
    case GL_TEXTURE_2D: return TEX_TARGET_2D;
    case GL_PROXY_TEXTURE_1D: return TEX_TARGET_PROXY_1D;
    case GL_PROXY_TEXTURE_2D: return TEX_TARGET_PROXY_2D;
    default: return -1;
  }
}

TexMachine* __glLookUpTexture(GlContext* gc, GLenum target) {
  const int t = __glTexTargetIndex(target);
  return t < 0 || !gc->tex.boundMachine ? nullptr : gc->tex.boundMachine[t];
}
TexObject* __glLookUpTextureObject(GlContext* gc, GLenum target) {
  const int t = __glTexTargetIndex(target);
  return t < 0 || !gc->tex.boundObject ? nullptr : gc->tex.boundObject[t];
}
TexTargetParams* __glLookUpTextureParams(GlContext* gc, GLenum target) {
  const int t = __glTexTargetIndex(target);
  return t == TEX_TARGET_1D || t == TEX_TARGET_2D ? &gc->fe.mirror.texture.params[t] : nullptr;
}
TexTargetParams* __glLookUpTextureTexobjs(GlContext* gc, GLenum target) {
  const int t = __glTexTargetIndex(target);
  return t < 0 ? nullptr : &gc->fe.mirror.texture.params[t];
}

void __glUpdateLibTexParamsFromObject(GlContext* gc, int target) {
  if (!gc->tex.boundMachine) return;
  auto lock = __glLockTexGroup(gc->tex.shared);  // another member may be setting them
  machineToParams(gc->fe.mirror.texture.params[target], *gc->tex.boundMachine[target]);
}

// Binds name to target index t, creating the named object at its first bind.
// The caller holds the group's lock.
void __glBindTexture(GlContext* gc, int t, uint32_t name) {
  GlTexLinks& k = gc->tex;
  if (!k.shared) return;
  TexObject* o;
  if (name == 0) {
    o = &k.defaults[t];
  } else if ((o = RefTexObj(gc, name)) != nullptr) {
    if (o->target != t) {
      UnrefTexObj(gc, o);
      __glSetError(gc, GL_INVALID_OPERATION);
      return;
    }
  } else {
    o = static_cast<TexObject*>(__glCalloc(gc, 1, sizeof(TexObject)));
    if (!o) return;
    __glInitPerTextureMachine(gc, t, &o->machine);
    o->target = t;
    o->machine.name = name;
    if (!__glAddTexObjItem(gc, name, o)) {
      // An object the table cannot hold would be bound with no name: drop it.
      __glFree(gc, o);
      __glSetError(gc, GL_OUT_OF_MEMORY);
      return;
    }
    // A bound name is in use: glGenTextures must not hand it out.
    if (!__glMarkNameUsed(gc, k.shared->ranges, name)) {
      __glRemoveTexObjItem(gc, name);  // frees the object, which nothing holds yet
      __glSetError(gc, GL_OUT_OF_MEMORY);
      return;
    }
    o->refCount = 2;  // the table's entry and this binding
  }
  // The pipeline's copy of the parameters comes from the object; nothing goes
  // back: glTexParameter stores into the object itself, and another context
  // of the group may have changed it since this one loaded it.
  if (t == TEX_TARGET_1D || t == TEX_TARGET_2D) loadPipeline(gc, t, o->machine);
  TexObject* old = k.boundObject[t];
  if (old->machine.name != 0) UnrefTexObj(gc, old);
  k.boundObject[t] = o;
  k.boundMachine[t] = &o->machine;
  machineToParams(gc->fe.mirror.texture.params[t], o->machine);
}

// ---- Consistency --------------------------------------------------------------------
bool IsTextureConsistent(GlContext* gc, TexMachine* m) {
  if (!m) return false;
  const TexLevel* l0 = m->levels[0].level;
  if (!l0 || l0->W == 0 || l0->H == 0) return false;
  const GLenum minFilter = gc->urp.texParams[m->dimension == 2 ? 1 : 0].minFilter;
  if (minFilter == GL_NEAREST || minFilter == GL_LINEAR) return true;
  int w = l0->w, h = l0->h;
  for (unsigned i = 1; i < TEX_MAX_LEVELS; ++i) {
    if (w == 1 && h == 1) return true;
    w = std::max(w / 2, 1), h = std::max(h / 2, 1);
    const TexLevel* l = m->levels[i].level;
    if (!l || l->border != l0->border || l->components != l0->components ||
        l->requestedFormat != l0->requestedFormat || l->w != w || l->h != h)
      return false;
  }
  return true;
}

// ---- GL entries ------------------------------------------------------------------
void __glim_GenTexturesTS(GlContext* gc, GLsizei n, GLuint* names) {
  if (__glRejectInBegin(gc)) return;
  if (n < 0) return __glSetError(gc, GL_INVALID_VALUE);
  TexSharedState* s = gc->tex.shared;
  if (n == 0 || !s) return;
  auto lock = __glLockTexGroup(s);
  uint32_t first;
  if (!s->ranges) {
    if (!(s->ranges = newRange(gc, nullptr, 1, static_cast<uint32_t>(n)))) return;
    first = 1;
  } else {
    GlNameRange* r = s->ranges;
    for (;;) {
      const int64_t e = int64_t(r->first) + r->count;
      if (e + n - 1 > INT32_MAX) return __glSetError(gc, GL_OUT_OF_MEMORY);  // out of names
      GlNameRange* next = r->next;
      if (!next || next->first > e + n) {
        r->count += static_cast<uint32_t>(n);
      } else if (next->first == e + n) {
        r->count += static_cast<uint32_t>(n) + next->count;
        r->next = next->next;
        __glFree(gc, next);
      } else {
        r = next;
        continue;
      }
      first = static_cast<uint32_t>(e);
      break;
    }
  }
  for (GLsizei i = 0; i < n; ++i) names[i] = first + static_cast<uint32_t>(i);
}

void __glim_DeleteTexturesTS(GlContext* gc, GLsizei n, const GLuint* names) {
  if (__glRejectInBegin(gc)) return;
  if (n < 0) return __glSetError(gc, GL_INVALID_VALUE);
  if (n == 0 || !gc->tex.shared) return;
  auto lock = __glLockTexGroup(gc->tex.shared);
  uint32_t start = 0;
  uint64_t count = 0;
  for (GLsizei i = 0; i < n; ++i) {
    const uint32_t name = names[i];
    if (count && (name == 0 || name != start + count)) {
      DeleteTexObjItemRangeTS(gc, start, count);
      count = 0;
    }
    if (name == 0) continue;
    unbindName(gc, name);
    if (count++ == 0) start = name;
  }
  if (count) DeleteTexObjItemRangeTS(gc, start, count);
}

void __glim_BindTextureTS(GlContext* gc, GLenum target, GLuint name) {
  if (__glRejectInBegin(gc)) return;
  if (target != GL_TEXTURE_1D && target != GL_TEXTURE_2D) return __glSetError(gc, GL_INVALID_ENUM);
  {
    auto lock = __glLockTexGroup(gc->tex.shared);
    __glBindTexture(gc, __glTexTargetIndex(target), name);
  }
  pickAll(gc);
}

GLboolean __glim_IsTextureTS(GlContext* gc, GLuint name) {
  if (__glRejectInBegin(gc) || name == 0) return GL_FALSE;
  auto lock = __glLockTexGroup(gc->tex.shared);
  TexObject* o = RefTexObj(gc, name);
  UnrefTexObj(gc, o);
  return o ? GL_TRUE : GL_FALSE;
}

void __glim_PrioritizeTexturesTS(GlContext* gc, GLsizei n, const GLuint* names, const GLclampf* priorities) {
  if (__glRejectInBegin(gc)) return;
  if (n < 0) return __glSetError(gc, GL_INVALID_VALUE);
  if (!gc->tex.shared) return;
  auto lock = __glLockTexGroup(gc->tex.shared);
  for (GLsizei i = 0; i < n; ++i) {
    if (names[i] == 0) continue;
    TexObject* o = RefTexObj(gc, names[i]);
    if (!o) continue;
    const float v = priorities[i];
    const float p = v > 1.0f ? 1.0f : v >= 0.0f ? v : 0.0f;  // NaN goes to 0
    o->machine.priority = p;
    for (unsigned t = 0; t < TEX_TARGETS; ++t) {
      if (gc->tex.boundObject[t] == o) {
        gc->fe.mirror.texture.params[t].priority = p;
        break;
      }
    }
    UnrefTexObj(gc, o);
  }
}

// ---- Helpers of other parts ------------------------------------------------------------
float Log2(float x) { return std::log2(x); }
