// The texture name space of a share group and each context's default textures.
#include <cstring>
#include <new>
#include "oglnt/glcontext.h"
#include "oglnt/image/texlevel.h"

void __glTextureChanged(GlContext* gc) {
  gc->render.tableBits |= GL_TEXTURE_CHANGED;
  set_begin_fds_slow(gc);
}

void __glFreeTexObjLevels(GlContext* gc, TexObject* object) {
  for (TexLevelSlot& s : object->machine.levels) {
    __glReleaseTexLevel(gc, s.level);
    s = TexLevelSlot{};
  }
}

static void initPerTextureMachine(GlContext* gc, TexMachine* m, int target) {
  m->owner = gc;
  m->wrapS = m->wrapT = GL_REPEAT;
  m->minFilter = GL_NEAREST_MIPMAP_LINEAR;
  m->magFilter = GL_LINEAR;
  m->priority = 1.0f;
  m->dimension = (target == 0 || target == 2) ? 1 : 2;
  m->allocLevel = target < 2 ? AllocTexLevelImage : AllocProxyTexLevel;
}

void __glInitTextureState(GlContext* gc) {
  GlTexLinks& t = gc->tex;
  t.shared = nullptr;
  t.boundMachine = static_cast<TexMachine**>(__glCalloc(gc, TEX_TARGETS, sizeof(TexMachine*)));
  t.boundObject = static_cast<TexObject**>(__glCalloc(gc, TEX_TARGETS, sizeof(TexObject*)));
  t.defaults = static_cast<TexObject*>(__glCalloc(gc, TEX_TARGETS, sizeof(TexObject)));
  if (!t.boundMachine || !t.boundObject || !t.defaults) return;
  for (unsigned i = 0; i < TEX_TARGETS; ++i) {
    TexObject& o = t.defaults[i];
    o.refCount = 1;
    o.target = static_cast<int32_t>(i);
    initPerTextureMachine(gc, &o.machine, static_cast<int>(i));
    t.boundMachine[i] = &o.machine;
    t.boundObject[i] = &o;
  }
  GlStateMirror& m = gc->fe.mirror;
  for (unsigned i = 0; i < TEX_TARGETS; ++i) {
    const TexMachine& k = t.defaults[i].machine;
    TexTargetParams& p = m.texture.params[i];
    p = TexTargetParams{k.wrapS, k.wrapT, k.minFilter, k.magFilter, {}, k.name, k.priority};
    std::memcpy(p.borderColor, k.borderColor, sizeof p.borderColor);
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
  for (int i = 0; i < s->memberCount; ++i)
    if (s->members[i] == other) return s;
  auto* grown = static_cast<GlContext**>(__glCalloc(gc, s->memberCount + 1, sizeof(GlContext*)));
  if (!grown) return nullptr;
  std::memcpy(grown, s->members, s->memberCount * sizeof(GlContext*));
  grown[s->memberCount] = other;
  __glFree(gc, s->members);
  s->members = grown;
  ++s->memberCount;
  return s;
}

void __glFreeTexObjItemState(GlContext* gc) {
  TexSharedState* s = gc->tex.shared;
  if (!s) return;
  gc->tex.shared = nullptr;
  int k = 0;
  for (int i = 0; i < s->memberCount; ++i)
    if (s->members[i] != gc) s->members[k++] = s->members[i];
  if (k < s->memberCount) s->memberCount = k;
  if (s->memberCount > 0) return;
  if (s->table) {
    for (unsigned b = 0; b < TEX_HASH_SIZE; ++b) {
      while (TexNameItem* item = s->table[b]) {
        s->table[b] = item->next;
        __glFreeTexObjLevels(gc, item->object);
        __glFree(gc, item->object);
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
  // Every target back to its default texture: a bound named texture loses
  // this context's reference.
  if (t.defaults && t.boundObject && t.boundMachine) {
    for (unsigned i = 0; i < TEX_TARGETS; ++i) {
      TexObject* o = t.boundObject[i];
      if (o && o != &t.defaults[i] && --o->refCount == 0) {
        __glFreeTexObjLevels(gc, o);
        __glFree(gc, o);
      }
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
