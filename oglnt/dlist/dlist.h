// Display lists: the name space, list objects and record blocks, the record
// format and opcode tables, the list bodies the interpreter walks, and the
// list commands.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <GL/gl.h>

struct GlContext;
struct TexLevel;

constexpr unsigned LIST_HASH_SIZE = 1021;
constexpr unsigned LIST_BLOCK_SIZE = 4088;
constexpr unsigned LIST_RECORD_HEADROOM = 84;
constexpr int32_t LIST_MAX_NESTING = 64;
constexpr int32_t LIST_SECTION_VERTICES = 400;
constexpr uint32_t LIST_OPT_MAX_LISTS = 1001;
constexpr uint32_t LIST_OPT_MAX_VERTICES = 9999;
constexpr uint32_t LIST_OPT_SCRATCH_SIZE = 40000;

// A range of reserved names; the chain is sorted, disjoint and never adjacent.
struct GlNameRange {
  GlNameRange* next;
  uint32_t first;
  uint32_t count;
};
static_assert(sizeof(GlNameRange) == 12);
bool __glMarkNameUsed(GlContext* gc, GlNameRange*& ranges, uint32_t name);

struct ListBlock {
  int32_t used;
  int32_t capacity;
  ListBlock* next;
  // capacity data bytes follow
  uint8_t* data() { return reinterpret_cast<uint8_t*>(this + 1); }
  const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(this + 1); }
};
static_assert(sizeof(ListBlock) == 12);

// One execution node: a run of records from firstRecord to recordsEnd, which
// may span blocks. Every node this driver makes is a record run.
struct ListNode {
  ListNode* next;
  uint32_t kind;  // 1 record run
  uint32_t vertexMask;
  uint8_t* firstRecord;
  uint8_t* recordsEnd;
  uint32_t modeFlags;
  uint32_t contextWord;
};

// The payload of a StartList record: the bounds of its section's vertices.
struct ListSectionBox {
  uint32_t valid;
  float minX, maxX, minY, maxY, minZ, maxZ;
};
static_assert(sizeof(ListSectionBox) == 28);

// What one list owns besides its records.
struct ListBody {
  uint32_t name;
  uint32_t flags;
  ListNode* head;
  ListNode* tail;
  uint32_t stateAnchor;
  uint8_t* stateRecordPtr;  // points at stateRecord
  TexLevel* texLevels;      // list-owned texture levels, linked through the level
  void* pixmaps;            // pixel-rectangle objects, linked through their first word
  uint32_t kind0Nodes, kind0Words, smallBuffer;
  void** spareBufferSlot;
  void* vertexArrays;  // vertex-array snapshots, linked through their first word
  void* vertexArraysTail;
  uint8_t stateRecord[92];
};

struct ListObject {
  uint32_t name;
  ListObject* next;
  ListBlock* firstBlock;
  ListBlock* currentBlock;
  ListBody* body;
  // One for the bucket table while the list is in it, one for each call that
  // runs it; the last to let go frees the list.
  int32_t refCount;
};

// One list name space, shared by the contexts of a share group.
struct ListSharedState {
  ListObject** buckets;  // LIST_HASH_SIZE heads, allocated at the first insert
  GlNameRange* ranges;
  int32_t refCount;
  void* texCacheHead;  // the share group's texture residency cache
};

// The list-compile region of the context.
struct GlListState {
  ListSharedState* shared;
  ListObject* openList;
  uint8_t* writePtr;
  GLenum mode;
  int32_t callDepth;
  void* optScratch[3];       // the optimizer's scratch buffers
  uint32_t optimizedLists;   // lists the optimizer has run on
  uint32_t savedControlWord; // the caller's floating-point control word during glCallList(s)
  void* spareBuffer;         // the spare vertex buffer slot the bodies point at
};

// ---- Records ---------------------------------------------------------------
enum ListOpcode : uint32_t {
#define LISTOP_ARGS(Op, Name, ...) LISTOP_##Name = Op,
#define LISTOP_COUNTED(Op, Name, ...) LISTOP_##Name = Op,
#define LISTOP_VECTOR(Op, Name, ...) LISTOP_##Name = Op,
#define LISTOP_RECT(Op, Name, ...) LISTOP_##Name = Op,
#define LISTOP_PIPE(Op, Name, ...) LISTOP_##Name = Op,
#define LISTOP_OWN(Op, Name, ...) LISTOP_##Name = Op,
#define LISTOP_NONE(Op)
#include "listops.def"
#include "listops_undef.h"
};

// An executor performs the record whose payload it is given and returns the
// payload size; a size function only returns it.
using ListExecFn = uint32_t(GlContext* gc, const uint8_t* payload);
using ListSizeFn = uint32_t(const uint8_t* payload);
extern const std::array<ListExecFn*, 256> __glListExecTable;
extern const std::array<ListSizeFn*, 256> __glListSizeTable;

// Test-harness switch: false leaves every ended list as compiled.
extern bool __glListOptimizerEnabled;
// Vertex records compiled since the last section cut, for all lists.
extern std::atomic<int32_t> insertListNodeVertexCount;

// ---- Name space and blocks -------------------------------------------------
ListSharedState* __glCreateListSharedState(GlContext* gc);
ListSharedState* __glShareListSharedState(GlContext* gc);
void __glFreeListState(GlContext* gc);
void __glInitListState(GlContext* gc);
// The finished list of a name, held for its caller (null when none): it stays
// alive, unmoved, until __glReleaseList, whatever other threads delete meanwhile.
ListObject* __glLookupList(GlContext* gc, GLuint name);
void __glReleaseList(GlContext* gc, ListObject* list);
ListBlock* __glNewItem(GlContext* gc, uint32_t capacity);
ListBlock* __glListResize(GlContext* gc, ListBlock* block, uint32_t size, bool exact);
// Starts a new block with at least need bytes of room; false when it cannot.
bool __glMakeNewSpaceInList(GlContext* gc, uint64_t need);
void __glReclaimListSpace(GlContext* gc);
int32_t __glCallLists_size(GLsizei n, GLenum type);

// ---- Record writing ----------------------------------------------------------
// __glListReserve and __glListCommit (listrec.h) take these when the current
// block cannot simply take the record: the full rule of each.
uint8_t* __glListReserveRoom(GlContext* gc, uint64_t bytes, uint64_t room);
void __glListCommitRecord(GlContext* gc, uint32_t bytes);
void __gllc_ErrorTS(GlContext* gc, GLenum error);
void __QL_InsertStartListNodeTS(GlContext* gc);
void __QL_InsertEndListNodeTS(GlContext* gc);

// ---- Bodies and execution ------------------------------------------------------
ListBody* __ql_NewListTS(GlContext* gc, GLuint name, GLenum mode);
ListNode* __ql_NewNodeTS(GlContext* gc, uint32_t kind, ListBody* body);
void ql_cleanup_listTS(GlContext* gc, ListObject* list);
void __ql_FreeList(GlContext* gc, ListObject* list);
void __qlListRelocate(ListObject* list, uintptr_t oldStart, uintptr_t oldEnd, uint8_t* newStart);
void __ql_CallList(GlContext* gc, ListObject* list, GLuint name);
void __glDoCallList(GlContext* gc, GLuint name);
void urpftsOptimizeDisplayLists(GlContext* gc, ListObject* list);

// ---- Count functions -----------------------------------------------------------
int32_t __glFogfv_size(GLenum pname);
int32_t __glFogiv_size(GLenum pname);
int32_t __glLightfv_size(GLenum pname);
int32_t __glLightiv_size(GLenum pname);
int32_t __glLightModelfv_size(GLenum pname);
int32_t __glLightModeliv_size(GLenum pname);
int32_t __glMaterialfv_size(GLenum pname);
int32_t __glMaterialiv_size(GLenum pname);
int32_t __glTexEnvfv_size(GLenum pname);
int32_t __glTexEnviv_size(GLenum pname);
int32_t __glTexParameterfv_size(GLenum pname);
int32_t __glTexParameteriv_size(GLenum pname);
int32_t __glTexGendv_size(GLenum pname);
int32_t __glTexGenfv_size(GLenum pname);
int32_t __glTexGeniv_size(GLenum pname);
// Colour utilities: four components, red, green, blue, alpha, between GL
// values and the front colour buffer's internal scale.
void __glUnScaleColorf(GlContext* gc, GLfloat* out, const GLfloat* in);
void __glUnScaleColori(GlContext* gc, GLint* out, const GLfloat* in);
void __glClampColorf(GlContext* gc, GLfloat* out, const GLfloat* in);
void __glClampColori(GlContext* gc, GLfloat* out, const GLint* in);
void __glClampRGBColor(GlContext* gc, GLfloat* out, const GLfloat* in);
