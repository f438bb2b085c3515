// The attribute stack: sixteen records of the state mirror, each with the
// restore entries that the pipeline appends for state the mirror cannot
// rebuild.
#pragma once
#include <cstdint>

struct GlContext;
struct GlRestoreEntry;
typedef void (*GlRestoreFn)(GlContext* gc, const GlRestoreEntry* entry);

// One restore entry; its payload follows the header, length counts both.
struct GlRestoreEntry {
  GlRestoreFn restore;
  int32_t item;  // a GlChangeItem, or GLCHG_ALWAYS
  uint32_t length;
  const void* payload() const { return this + 1; }
};
static_assert(sizeof(GlRestoreEntry) == 12);

struct GlRestoreList {
  uint8_t* buffer;
  uint32_t capacity;  // bytes
  uint32_t used;
};
static_assert(sizeof(GlRestoreList) == 12);

constexpr int GL_ATTRIB_DEPTH = 16;
struct GlAttribRecord;
struct GlAttribStack {
  GlAttribRecord* records[GL_ATTRIB_DEPTH];  // allocated at first use, kept for reuse
  GlAttribRecord** next;                     // the next free slot
};

// Makes room for n more bytes by the list's growth rule; false when the list
// cannot grow (GL_OUT_OF_MEMORY recorded).
bool __glRestoreRoom(GlContext* gc, GlRestoreList* list, uint32_t n);
// Appends one entry with its payload; room must have been made.
void __glRestoreAppend(GlRestoreList* list, GlRestoreFn restore, int32_t item, const void* payload, uint32_t bytes);
void __glInitAttributeState(GlContext* gc);

// The push's first half: the mirror fields of the groups of mask refreshed
// from the pipeline, and the pipeline's restore entries for them appended.
void __glSaveAttributeGroups(GlContext* gc, unsigned mask, GlRestoreList* list);
// The groups of mask take effect in gc from state, as a pop would bring them
// back, but every item is re-issued and every entry of list (which may come
// from another context's save) runs; the items count as changed at gc's
// attribute level. The pixel-mode group is left out (its maps are the
// caller's to copy).
struct GlStateMirror;
void __glApplyAttributeGroups(GlContext* gc, const GlStateMirror& state, unsigned mask, const GlRestoreList& list);
void __glFreeAttributeState(GlContext* gc);

// glPushClientAttrib and glPopClientAttrib: the pixel store modes and the
// vertex arrays. They act at once, whatever the list mode.
void __glimql_PushClientAttribTS(GlContext* gc, unsigned mask);
void __glimql_PopClientAttribTS(GlContext* gc);

// The pipeline's halves of the push (they append entries) and their restores.
void urpftsPush_Current(GlContext* gc, GlRestoreList* list);
void urpftsPush_PointSize(GlContext* gc, GlRestoreList* list);
void urpftsPush_Lighting(GlContext* gc, GlRestoreList* list);
void urpftsPush_Able_Lighting(GlContext* gc, GlRestoreList* list);
void urpftsPush_Able_Texture(GlContext* gc, GlRestoreList* list);
void urpftsPush_MatrixMode(GlContext* gc, GlRestoreList* list);
void urpftsPush_ClipPlanes(GlContext* gc, GlRestoreList* list);
void urpftsPush_PolygonOffset(GlContext* gc, GlRestoreList* list);
void urpftsPush_Able_PolygonOffset(GlContext* gc, GlRestoreList* list);
