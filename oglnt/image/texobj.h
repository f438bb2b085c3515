// Texture objects and the texture name space of a share group.
#pragma once
#include <cstdint>
#include <mutex>
#include <GL/gl.h>

struct GlContext;
struct TexLevel;

constexpr unsigned TEX_HASH_SIZE = 1021;
constexpr unsigned TEX_MAX_LEVELS = 11;
constexpr unsigned TEX_TARGETS = 4;  // 1D, 2D, proxy 1D, proxy 2D
constexpr GLenum TEXENV_PRIVATE_PNAME = 108000;  // accepted by glTexEnv, changes nothing

// Target indexes.
enum : int32_t { TEX_TARGET_1D = 0, TEX_TARGET_2D = 1, TEX_TARGET_PROXY_1D = 2, TEX_TARGET_PROXY_2D = 3 };

struct TexLevelSlot {
  TexLevel* level;  // NULL: no image
  uint32_t flags;
  uint32_t boardAddr;
  uint32_t serial;  // the level's serial when it was installed
};

struct TexMachine;
// Allocates the image of a level (gc, machine, level index, requested internal
// format, W, H, border, dimension) and returns its software image, or NULL.
typedef float* (*TexAllocLevelFn)(GlContext* gc, TexMachine* m, int level, GLenum internalFormat, int w, int h,
                                  int border, int dimension);

// The per-object texture state.
struct TexMachine {
  GlContext* owner;
  GLenum wrapS, wrapT;
  GLenum minFilter, magFilter;
  float borderColor[4];  // red, green, blue, alpha
  uint32_t name;         // 0 for a default object
  float priority;
  TexLevelSlot levels[TEX_MAX_LEVELS];
  int32_t dimension;  // 1 or 2
  int32_t maxLevel;   // max(log2 w, log2 h) of level 0
  uint32_t cacheWords[4];  // the residency cache record's words at this place; unset here
  TexAllocLevelFn allocLevel;
};

struct TexObject {
  int32_t refCount;  // the name table's entry plus one per context binding it
  int32_t target;    // target index, fixed at creation
  uint8_t resident;
  TexMachine machine;
};

struct TexNameItem {
  uint32_t name;
  TexNameItem* next;
  TexObject* object;
};

struct GlNameRange;
// The texture name space of a share group. Contexts of a group may be current
// on several threads: the lock guards the table, the ranges, the reference
// counts, the members and the group's residency cache. It is recursive, since
// freeing a level drops it from the cache under the same lock.
struct TexSharedState {
  TexNameItem** table;  // TEX_HASH_SIZE heads, allocated at the first named object
  GlNameRange* ranges;
  int32_t memberCount;
  GlContext** members;  // in joining order
  std::recursive_mutex lock;
};

// Holds the lock of the context's share group (none while it has no name space).
inline std::unique_lock<std::recursive_mutex> __glLockTexGroup(TexSharedState* s) {
  return s ? std::unique_lock<std::recursive_mutex>(s->lock) : std::unique_lock<std::recursive_mutex>();
}

// The texture group of the state mirror: the parameters of the texture bound
// to each target as the front end sees them, and the generation and
// environment records (the pipeline keeps the live ones).
struct TexTargetParams {
  GLenum wrapS, wrapT, minFilter, magFilter;
  float borderColor[4];  // red, green, blue, alpha
  uint32_t name;
  float priority;
};
struct GlTexGenMirror {
  GLenum mode;
  float objectPlane[4], eyePlane[4];
};
struct GlTexEnvMirror {
  GLenum mode;
  float color[4];
};
struct GlTextureMirror {
  TexTargetParams params[TEX_TARGETS];
  GlTexGenMirror gen[4];  // S, T, R, Q
  GlTexEnvMirror env;
};

// The texture links of the context.
struct GlTexLinks {
  TexSharedState* shared;
  TexMachine** boundMachine;  // TEX_TARGETS entries
  TexObject** boundObject;    // TEX_TARGETS entries
  TexObject* defaults;        // TEX_TARGETS default objects in one block
  uint32_t othersChanged;     // another member changed a texture of the group (atomic)
  uint8_t holding;            // a drawing holds the group's lock, from glBegin to glEnd
};

// Share groups and the context's texture state.
TexSharedState* __glCreateTextureSharedState(GlContext* gc);
TexSharedState* __glShareTextureSharedState1(GlContext* gc, GlContext* other);
void __glFreeTexObjItemState(GlContext* gc);
void __glInitTextureState(GlContext* gc);
void __glFreeTextureState(GlContext* gc);
void __glInitPerTextureMachine(GlContext* gc, int target, TexMachine* m);
// Frees the levels an object owns (list-owned levels stay with their list).
void __glFreeTexObjLevels(GlContext* gc, TexObject* object);
// Sets the texture-changed bit and sends the next glBegin the slow way.
void __glTextureChanged(GlContext* gc);
// A texture object of the group changed: this context validates again, and
// every other member of the group at its next glBegin.
void __glTextureObjectChanged(GlContext* gc);
// While other contexts share its textures, a drawing holds the group's lock
// from glBegin to glEnd, so that no texture it uses changes or goes under it;
// the hold begins with the validation another member's change asked for. The
// release sends the drawing to the board first: what it drew no longer needs
// the texture memory it named.
void __glHoldTexGroup(GlContext* gc);
void __glReleaseTexGroup(GlContext* gc);

// The name table.
TexNameItem** __glLookupTexObjItem(GlContext* gc, uint32_t name);
GLboolean __glAddTexObjItem(GlContext* gc, uint32_t name, TexObject* object);
GLboolean __glRemoveTexObjItem(GlContext* gc, uint32_t name);
TexObject* RefTexObj(GlContext* gc, uint32_t name);
void UnrefTexObj(GlContext* gc, TexObject* object);

// Binding, lookups, consistency.
void __glBindTexture(GlContext* gc, int target, uint32_t name);
// The mirror record of target index t from the object bound there.
void __glUpdateLibTexParamsFromObject(GlContext* gc, int target);
int __glTexTargetIndex(GLenum target);  // -1 for anything but the four targets
TexMachine* __glLookUpTexture(GlContext* gc, GLenum target);
TexObject* __glLookUpTextureObject(GlContext* gc, GLenum target);
TexTargetParams* __glLookUpTextureParams(GlContext* gc, GLenum target);
// The mirror record of any of the four targets, for its name and priority.
TexTargetParams* __glLookUpTextureTexobjs(GlContext* gc, GLenum target);
bool IsTextureConsistent(GlContext* gc, TexMachine* m);
float Log2(float x);

// The texture group of the mirror brought up to date from the pipeline, and
// put back by a pop: the bindings always, the parameters of the bound
// textures, the environment and the generation when they changed.
void __glRefreshTextureMirror(GlContext* gc);
void __glRestoreTextureGroup(GlContext* gc, const GlTextureMirror& saved, bool params, bool env, bool gen);

// The GL entries.
void __glim_GenTexturesTS(GlContext* gc, GLsizei n, GLuint* names);
void __glim_DeleteTexturesTS(GlContext* gc, GLsizei n, const GLuint* names);
void __glim_BindTextureTS(GlContext* gc, GLenum target, GLuint name);
GLboolean __glim_IsTextureTS(GlContext* gc, GLuint name);
void __glim_PrioritizeTexturesTS(GlContext* gc, GLsizei n, const GLuint* names, const GLclampf* priorities);
