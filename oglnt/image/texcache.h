// Board texture memory and residency: the cache of textures placed in board
// memory (one per share group, headed in its list name space), the placement
// of a texture's levels inside one allocation, the memory requests, the
// downloads, eviction, and the validation the slow Begin runs.
#pragma once
#include <cstdint>
#include <mutex>
#include <GL/gl.h>
#include "texobj.h"

struct GlContext;
struct ListSharedState;
struct TexLevel;

// A board address or size word: byte x in a line in bits 0-13, line y in bits
// 14-25; one line is 0x4000.
using TexBoardAddr = uint32_t;
constexpr uint32_t TEX_ADDR_LINE = 0x4000;
constexpr uint32_t TEX_SIZE_GIVE_UP = 0xffc3fe0;  // byte field 16,352, line field 4,080: fits nowhere

// One texture resident in board memory.
struct TexCacheEntry {
  GlContext* owner;
  TexLevelSlot levels[TEX_MAX_LEVELS];  // the first `count` hold level, flag 1, address, serial
  int32_t dimension, maxLevel;
  int32_t count;                        // levels placed
  uint32_t reply0, sizeWord, base, reply3;  // the allocation as the kernel returned it
  uint32_t frameStamp;                  // the share group's frame when last validated
  TexCacheEntry* next;
  uint32_t allocated;                   // bit 0: the board memory is held
};

// The share group's cache: its list, the frame counter its stamps come from,
// and the lock every cache operation holds.
struct TexCache {
  std::mutex lock;
  TexCacheEntry* head;
  uint32_t frame;
};

// The board addresses of the current texture's levels, as validation last
// handed them to the board.
struct GlTexResidency {
  uint32_t levelAddr[TEX_MAX_LEVELS];
  int32_t levelCount;
};

// Request words of a memory request: reply word 0, board base, size, reply word 3.
enum : int { TEXMEM_OP_ALLOC = 0, TEXMEM_OP_FREE = 1 };

// Placement.
TexBoardAddr round_to_full_page(TexBoardAddr word);
uint32_t ql_tex_calc_size_u(const TexLevelSlot* slot);
uint32_t ql_tex_calc_size_v(const TexLevelSlot* slot);
bool ql_tex_area_equal(TexBoardAddr a, TexBoardAddr b);
bool ql_tex_area_less_than(TexBoardAddr a, TexBoardAddr b);
TexBoardAddr ql_compute_tex_size(const TexLevelSlot* slots, int levels);
void ql_compute_tex_level_addr(TexLevelSlot* slots, int levels, TexBoardAddr base, TexBoardAddr size);

// Board memory requests and downloads.
int qlZanTexAlloc(GlContext* gc, int operation, uint32_t request[4]);
// 0 when the level's texels reached the board (or it has none to send), -1
// when the display driver refused them.
int zanfDownloadTextureLevel(GlContext* gc, const TexLevelSlot* slot);

// The cache.
TexCache* QL_CreateTexCache(GlContext* gc);
void QL_FreeTexCache(GlContext* gc, ListSharedState* shared);  // frees every entry and its memory
void QL_TexCacheNewFrame(GlContext* gc);                        // glClear, depth-range flips
void QL_FreeTexture(GlContext* gc, TexCacheEntry* entry);
void QL_FreeTextureLevel(GlContext* gc, TexLevel* level);
TexCacheEntry* QL_FindCachedTexture(GlContext* gc, TexMachine* machine, int levels);
void zanfClearTexCache(GlContext* gc, uint32_t request[4]);
// Levels a machine needs: 1 for GL_NEAREST and GL_LINEAR, else maximum level + 1.
int QL_TexLevelsNeeded(const TexMachine* machine, GLenum minFilter);
// Whether the machine's levels are resident now (no move to the front).
bool QL_IsTextureResident(GlContext* gc, TexMachine* machine);

// Validation at the slow Begin.
void QL_ProcessTextureState(GlContext* gc);
// The object's resident byte, set from the cache now.
GLboolean QL_RefreshResident(GlContext* gc, TexObject* object);
