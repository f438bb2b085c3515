// Texture objects and the texture name space of a share group.
#pragma once
#include <cstdint>
#include <GL/gl.h>

struct GlContext;
struct TexLevel;

constexpr unsigned TEX_HASH_SIZE = 1021;
constexpr unsigned TEX_MAX_LEVELS = 11;
constexpr unsigned TEX_TARGETS = 4;  // 1D, 2D, proxy 1D, proxy 2D

struct TexLevelSlot {
  TexLevel* level;
  uint32_t flags;
  uint32_t boardAddr;
  uint32_t serial;
};

struct TexMachine;
// A machine's level-allocation procedure: sizes and formats the level in slot
// index and returns its software image (NULL when none is to be filled).
typedef float* (*TexAllocLevelProc)(GlContext* gc, TexMachine* machine, int32_t index, GLenum internalFormat,
                                    int32_t W, int32_t H, int32_t border, int32_t dimension);

struct TexMachine {
  GlContext* owner;
  GLenum wrapS, wrapT;
  GLenum minFilter, magFilter;
  float borderColor[4];
  uint32_t name;
  float priority;
  TexLevelSlot levels[TEX_MAX_LEVELS];
  int32_t dimension;
  int32_t maxLevel;
  uint32_t cacheWords[4];
  TexAllocLevelProc allocLevel;
};

struct TexObject {
  int32_t refCount;
  int32_t target;
  uint8_t resident;
  TexMachine machine;
};

struct TexNameItem {
  uint32_t name;
  TexNameItem* next;
  TexObject* object;
};

struct GlNameRange;
struct TexSharedState {
  TexNameItem** table;  // TEX_HASH_SIZE heads, allocated at the first named object
  GlNameRange* ranges;
  int32_t memberCount;
  GlContext** members;
};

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
};

TexSharedState* __glCreateTextureSharedState(GlContext* gc);
TexSharedState* __glShareTextureSharedState1(GlContext* gc, GlContext* other);
void __glFreeTexObjItemState(GlContext* gc);
void __glInitTextureState(GlContext* gc);
void __glFreeTextureState(GlContext* gc);
void __glFreeTexObjLevels(GlContext* gc, TexObject* object);
