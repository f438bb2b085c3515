// The list-compile family: one member per listable command, each writing one
// record into the open list (after performing the command under
// GL_COMPILE_AND_EXECUTE). Argument and counted records come from their rows
// in listops.def; vertex data are converted here to the float records the
// pipeline's entries take.
#include <bit>
#include <cmath>
#include "listrec.h"
#include "oglnt/glmath.h"
#include "oglnt/frontend/glget.h"
#include "oglnt/urp/urpinput.h"

// Turns GL calls into records of one shape: an opcode word, then a payload padded to whole words.
// A member first forwards the call to the immediate dispatch table if the list is also executing,
// then works out the record's size, reserves that many bytes, fills them and commits. A failed
// reservation drops the record and nothing is committed. Invalid counts go to __gllc_ErrorTS in
// place of a record. This counter is shared by all contexts: vertex members raise it, and Begin
// reads and clears it to decide where to close one list section and open the next.
std::atomic<int32_t> insertListNodeVertexCount{0};

namespace dl {
namespace {
// Members test this before they build their record, so under GL_COMPILE_AND_EXECUTE the command
// runs with the caller's original arguments and types, not with the converted values that go into
// the list.
inline bool executing(const GlContext* gc) { return gc->list.mode == GL_COMPILE_AND_EXECUTE; }

// Copies an application's array; an empty one may be a null pointer. The
// record's padding after it is zeroed, so that a list's bytes are the same at
// every compile.
inline void copyIn(uint8_t* d, const void* s, size_t bytes) {
  // memcpy with a null source is undefined even for zero bytes, hence the test rather than an
  // unconditional call.
  if (bytes) std::memcpy(d, s, bytes);
  // The caller must have reserved the rounded size, because the padding is written past the data.
  // Six bytes, such as three GLshorts, round to 8, so 2 zero bytes follow; a multiple of 4 writes
  // no padding.
  if (const size_t pad = round4(bytes) - bytes) std::memset(d + bytes, 0, pad);
}

// One record of N values of T, padded to a multiple of 4.
template <ListOpcode Op, class T, unsigned N>
void writeValues(GlContext* gc, const T* v) {
  // The size is fixed at compile time: four floats give 4 + 16 = 20 bytes, three GLshorts give 4 +
  // 8 = 12, and a single GLboolean gives 4 + 4 = 8.
  constexpr uint32_t size = 4 + static_cast<uint32_t>(round4(N * sizeof(T)));
  uint8_t* r = __glListReserve(gc, size);
  // Without space the record is skipped silently here. Returning before the commit matters, since
  // no bytes were reserved for it to cover.
  if (!r) return;
  putWord(r, Op);
  copyIn(r + 4, v, N * sizeof(T));
  // The commit comes last and with the same size as the reservation, so the list only grows by a
  // record whose opcode, payload and padding are already written.
  __glListCommit(gc, size);
}

// Colour and normal components as GL floats, the integers in double precision.
template <class T>
inline float unit(T c) {
  // Integer types land here because the two overloads below are exact matches for GLfloat and
  // GLdouble and a non-template function wins over a template. Without those overloads floating
  // values would also go through the integer conversion.
  return __glIntToFloatDouble(c);
}
// Floating components are taken as they are, with no clamping: a colour of 1.5 is recorded as 1.5.
inline float unit(GLfloat c) { return c; }
inline float unit(GLdouble c) { return static_cast<float>(c); }
// Used for coordinates, which keep their magnitude: a GLshort 5 becomes 5.0, whereas unit() would
// treat it as a fraction of its type's range. Large integers round to float precision, so a GLint
// of 16777217 is recorded as 16777216.0.
template <class T>
inline float value(T c) {
  return static_cast<float>(c);
}

// Every Color3 and Color4 form ends in this one 20-byte record, so the component type is gone once
// the list is compiled. The three-component forms pass 1.0 as alpha, which is GL's default for
// them.
void color(GlContext* gc, float r, float g, float b, float a) {
  const float v[4] = {r, g, b, a};
  writeValues<LISTOP_Color4fv, float, 4>(gc, v);
}
// All Normal3 forms share this 16-byte record. The vector is stored as given after conversion; it
// is not normalised to unit length here.
void normal(GlContext* gc, float x, float y, float z) {
  const float v[3] = {x, y, z};
  writeValues<LISTOP_Normal3fv, float, 3>(gc, v);
}
template <unsigned N>
void texCoord(GlContext* gc, const float* v) {
  // Indexed by the component count, so N = 3 picks LISTOP_TexCoord3fv. Entry 0 only fills the slot
  // that no count uses. The table must be constexpr because the chosen opcode is a template
  // argument of writeValues.
  constexpr ListOpcode ops[5] = {LISTOP_TexCoord1fv, LISTOP_TexCoord1fv, LISTOP_TexCoord2fv, LISTOP_TexCoord3fv,
                                 LISTOP_TexCoord4fv};
  writeValues<ops[N], float, N>(gc, v);
}
template <unsigned N>
void vertex(GlContext* gc, const float* v) {
  // Every Vertex member passes through here, so one call counts as one vertex whatever its size.
  // Rect and EvalCoord records go straight to writeValues and do not count. Relaxed ordering is
  // enough because the number guards no other data.
  insertListNodeVertexCount.fetch_add(1, std::memory_order_relaxed);
  // Entries 0 and 1 are fillers, as GL has no vertex of fewer than two components. The opcode
  // alone tells the reader how many floats follow: 12 bytes in total for N = 2, 16 for 3 and 20
  // for 4.
  constexpr ListOpcode ops[5] = {LISTOP_Vertex2fv, LISTOP_Vertex2fv, LISTOP_Vertex2fv, LISTOP_Vertex3fv,
                                 LISTOP_Vertex4fv};
  writeValues<ops[N], float, N>(gc, v);
}

// What a member does before its record: Begin cuts a new section once more
// than LIST_SECTION_VERTICES vertices were compiled since the last cut.
template <ListOpcode Op>
inline void beforeRecord(GlContext*) {}
// The specialisation has to stand before the LISTOP_ARGS expansion that calls beforeRecord, since
// a template may not be specialised after it has been instantiated. Other opcodes take the empty
// primary template and cost nothing.
template <>
inline void beforeRecord<LISTOP_Begin>(GlContext* gc) {
  // Exactly LIST_SECTION_VERTICES vertices do not yet cause a cut; one more does. The test runs
  // only at Begin, so a primitive is never split by it, and a single long primitive can carry the
  // count far beyond the limit.
  if (insertListNodeVertexCount.load(std::memory_order_relaxed) <= LIST_SECTION_VERTICES) return;
  // The end marker must precede the start marker, so that the old section is closed before the new
  // one opens. The Begin record is written after both and so becomes the first command of the new
  // section.
  __QL_InsertEndListNodeTS(gc);
  __QL_InsertStartListNodeTS(gc);
  // Counting starts again from zero for the section just opened. Without the reset every later
  // Begin would cut too.
  insertListNodeVertexCount.store(0, std::memory_order_relaxed);
}

// Lead is the number of words before the array: 1 for a call such as Fogfv(pname, params), 2 for
// Lightfv(light, pname, params). Count maps pname to a number of T elements, or to a negated GL
// error.
template <ListOpcode Op, auto Member, unsigned Lead, class T, auto Count, class... A>
void compileCounted(GlContext* gc, A... a) {
  // The immediate call comes before pname is checked, so an unknown pname still reaches the
  // immediate entry as well as the error path below.
  if (executing(gc)) (immed(gc)->*Member)(gc, a...);
  // The tuple lets the arguments be picked by position: Lead - 1 is always pname, the last word
  // before the array, and Lead is the array pointer.
  const auto args = std::make_tuple(a...);
  const int32_t c = Count(static_cast<GLenum>(std::get<Lead - 1>(args)));
  // The count functions return errors negated, so -GL_INVALID_ENUM becomes GL_INVALID_ENUM again
  // here. This must come before the size calculation, where a negative count would turn into a
  // huge unsigned one.
  if (c < 0) return __gllc_ErrorTS(gc, static_cast<GLenum>(-c));
  // Lightfv with GL_POSITION gives 4 + 8 + 16 = 28 bytes. The size is not rounded, so T must be a
  // multiple of 4 bytes wide; a narrower type would make copyIn's padding run past the
  // reservation.
  const uint32_t size = 4 + 4 * Lead + static_cast<uint32_t>(c) * sizeof(T);
  uint8_t* r = __glListReserve(gc, size);
  if (!r) return;
  putWord(r, Op);
  putWord(r + 4, static_cast<uint32_t>(std::get<0>(args)));
  if constexpr (Lead == 2) putWord(r + 8, static_cast<uint32_t>(std::get<1>(args)));
  // The array starts right after the leading words, at byte 8 for Lead 1 and byte 12 for Lead 2.
  // Doubles may therefore sit on a 4-byte boundary, which the byte copy tolerates; a reader must
  // not assume 8-byte alignment.
  copyIn(r + 4 + 4 * Lead, std::get<Lead>(args), static_cast<uint32_t>(c) * sizeof(T));
  __glListCommit(gc, size);
}

// A counted record of 64-bit size: too large for any block it is refused.
uint8_t* reserveCounted(GlContext* gc, uint64_t size, uint64_t room = 0) {
  // The size arrives in 64 bits so that a large count cannot wrap: 8 bytes times 0x20000000
  // elements would be 0 in 32 bits. Below this limit the callers' later cast to uint32_t for the
  // commit loses nothing.
  if (size > 0x7FFFFF00u) {
    // This error is set on the context at once, unlike bad arguments, which the callers pass to
    // __gllc_ErrorTS.
    __glSetError(gc, GL_OUT_OF_MEMORY);
    return nullptr;
  }
  return __glListReserve(gc, size, room);
}
}  // namespace
}  // namespace dl

// Placed before a parenthesised argument list, this puts the payload address in front of it: (a,
// b) becomes (r + 4, a, b). __VA_OPT__ leaves out the comma when a command has no arguments, so
// that () becomes (r + 4).
#define DL_AT_PAYLOAD(...) (r + 4 __VA_OPT__(, ) __VA_ARGS__)
// Generates a member for a command whose record has a fixed size. beforeRecord has to run before
// the reservation, because for Begin it may write marker records of its own and these must come
// earlier in the list. The static_assert stops the build if a row's parameters differ from the
// command's function type.
#define LISTOP_ARGS(Op, Name, Bytes, PtrN, Params, Args)                                             \
  void __gllc_##Name##TS GL_GC_PARAMS Params {                                                       \
    using R = dl::ArgRecord<&GlDispatchTable::Name, PtrN>;                                           \
    if (dl::executing(gc)) dl::immed(gc)->Name GL_GC_ARGS Args;                                     \
    dl::beforeRecord<LISTOP_##Name>(gc);                                                             \
    uint8_t* r = __glListReserve(gc, 4 + R::L::size);                                                \
    if (!r) return;                                                                                  \
    dl::putWord(r, LISTOP_##Name);                                                                   \
    R::write DL_AT_PAYLOAD Args;                                                                     \
    __glListCommit(gc, 4 + R::L::size);                                                              \
  }                                                                                                  \
  static_assert(std::is_same_v<decltype(&__gllc_##Name##TS), GlCmdFnT_##Name*>, #Name " signature");
// Generates a member whose array length depends on pname; all the work is in compileCounted. The
// same signature check applies, so a wrong row fails at compile time and not when the member is
// called through a table.
#define LISTOP_COUNTED(Op, Name, Lead, T, Count, Params, Args)                                       \
  void __gllc_##Name##TS GL_GC_PARAMS Params {                                                       \
    dl::compileCounted<LISTOP_##Name, &GlDispatchTable::Name, Lead, T, Count> GL_GC_ARGS Args;       \
  }                                                                                                  \
  static_assert(std::is_same_v<decltype(&__gllc_##Name##TS), GlCmdFnT_##Name*>, #Name " signature");
// Rows of this kind and of the four kinds below expand to nothing at this inclusion, so they
// define no member here. They still need definitions, or the rows in listops.def would not
// compile.
#define LISTOP_VECTOR(...)
#define LISTOP_RECT(...)
#define LISTOP_PIPE(...)
#define LISTOP_OWN(...)
#define LISTOP_NONE(Op)
#include "listops.def"
#include "listops_undef.h"

// ---- Vertex data -------------------------------------------------------------
#define DL_DEFINE_VERTEX(S, T)                                                                      \
  void __gllc_Vertex2##S##TS(GlContext* gc, T x, T y) {                                             \
    if (dl::executing(gc)) dl::immed(gc)->Vertex2##S(gc, x, y);                                     \
    const float v[2] = {dl::value(x), dl::value(y)};                                                \
    dl::vertex<2>(gc, v);                                                                           \
  }                                                                                                 \
  void __gllc_Vertex2##S##vTS(GlContext* gc, const T* p) {                                          \
    if (dl::executing(gc)) dl::immed(gc)->Vertex2##S##v(gc, p);                                     \
    const float v[2] = {dl::value(p[0]), dl::value(p[1])};                                          \
    dl::vertex<2>(gc, v);                                                                           \
  }                                                                                                 \
  void __gllc_Vertex3##S##TS(GlContext* gc, T x, T y, T z) {                                        \
    if (dl::executing(gc)) dl::immed(gc)->Vertex3##S(gc, x, y, z);                                  \
    const float v[3] = {dl::value(x), dl::value(y), dl::value(z)};                                  \
    dl::vertex<3>(gc, v);                                                                           \
  }                                                                                                 \
  void __gllc_Vertex3##S##vTS(GlContext* gc, const T* p) {                                          \
    if (dl::executing(gc)) dl::immed(gc)->Vertex3##S##v(gc, p);                                     \
    const float v[3] = {dl::value(p[0]), dl::value(p[1]), dl::value(p[2])};                         \
    dl::vertex<3>(gc, v);                                                                           \
  }                                                                                                 \
  void __gllc_Vertex4##S##TS(GlContext* gc, T x, T y, T z, T w) {                                   \
    if (dl::executing(gc)) dl::immed(gc)->Vertex4##S(gc, x, y, z, w);                               \
    const float v[4] = {dl::value(x), dl::value(y), dl::value(z), dl::value(w)};                    \
    dl::vertex<4>(gc, v);                                                                           \
  }                                                                                                 \
  void __gllc_Vertex4##S##vTS(GlContext* gc, const T* p) {                                          \
    if (dl::executing(gc)) dl::immed(gc)->Vertex4##S##v(gc, p);                                     \
    const float v[4] = {dl::value(p[0]), dl::value(p[1]), dl::value(p[2]), dl::value(p[3])};        \
    dl::vertex<4>(gc, v);                                                                           \
  }                                                                                                 \
  void __gllc_TexCoord1##S##TS(GlContext* gc, T s) {                                                \
    if (dl::executing(gc)) dl::immed(gc)->TexCoord1##S(gc, s);                                      \
    const float v[1] = {dl::value(s)};                                                              \
    dl::texCoord<1>(gc, v);                                                                         \
  }                                                                                                 \
  void __gllc_TexCoord1##S##vTS(GlContext* gc, const T* p) {                                        \
    if (dl::executing(gc)) dl::immed(gc)->TexCoord1##S##v(gc, p);                                   \
    const float v[1] = {dl::value(p[0])};                                                           \
    dl::texCoord<1>(gc, v);                                                                         \
  }                                                                                                 \
  void __gllc_TexCoord2##S##TS(GlContext* gc, T s, T t) {                                           \
    if (dl::executing(gc)) dl::immed(gc)->TexCoord2##S(gc, s, t);                                   \
    const float v[2] = {dl::value(s), dl::value(t)};                                                \
    dl::texCoord<2>(gc, v);                                                                         \
  }                                                                                                 \
  void __gllc_TexCoord2##S##vTS(GlContext* gc, const T* p) {                                        \
    if (dl::executing(gc)) dl::immed(gc)->TexCoord2##S##v(gc, p);                                   \
    const float v[2] = {dl::value(p[0]), dl::value(p[1])};                                          \
    dl::texCoord<2>(gc, v);                                                                         \
  }                                                                                                 \
  void __gllc_TexCoord3##S##TS(GlContext* gc, T s, T t, T r) {                                      \
    if (dl::executing(gc)) dl::immed(gc)->TexCoord3##S(gc, s, t, r);                                \
    const float v[3] = {dl::value(s), dl::value(t), dl::value(r)};                                  \
    dl::texCoord<3>(gc, v);                                                                         \
  }                                                                                                 \
  void __gllc_TexCoord3##S##vTS(GlContext* gc, const T* p) {                                        \
    if (dl::executing(gc)) dl::immed(gc)->TexCoord3##S##v(gc, p);                                   \
    const float v[3] = {dl::value(p[0]), dl::value(p[1]), dl::value(p[2])};                         \
    dl::texCoord<3>(gc, v);                                                                         \
  }                                                                                                 \
  void __gllc_TexCoord4##S##TS(GlContext* gc, T s, T t, T r, T q) {                                 \
    if (dl::executing(gc)) dl::immed(gc)->TexCoord4##S(gc, s, t, r, q);                             \
    const float v[4] = {dl::value(s), dl::value(t), dl::value(r), dl::value(q)};                    \
    dl::texCoord<4>(gc, v);                                                                         \
  }                                                                                                 \
  void __gllc_TexCoord4##S##vTS(GlContext* gc, const T* p) {                                        \
    if (dl::executing(gc)) dl::immed(gc)->TexCoord4##S##v(gc, p);                                   \
    const float v[4] = {dl::value(p[0]), dl::value(p[1]), dl::value(p[2]), dl::value(p[3])};        \
    dl::texCoord<4>(gc, v);                                                                         \
  }                                                                                                 \
  void __gllc_Index##S##TS(GlContext* gc, T c) {                                                    \
    if (dl::executing(gc)) dl::immed(gc)->Index##S(gc, c);                                          \
    dl::writeValues<LISTOP_Index##S##v, T, 1>(gc, &c);                                              \
  }                                                                                                 \
  void __gllc_Index##S##vTS(GlContext* gc, const T* c) {                                            \
    if (dl::executing(gc)) dl::immed(gc)->Index##S##v(gc, c);                                       \
    dl::writeValues<LISTOP_Index##S##v, T, 1>(gc, c);                                               \
  }                                                                                                 \
  void __gllc_Rect##S##TS(GlContext* gc, T x1, T y1, T x2, T y2) {                                  \
    if (dl::executing(gc)) dl::immed(gc)->Rect##S(gc, x1, y1, x2, y2);                              \
    const T v[4] = {x1, y1, x2, y2};                                                                \
    dl::writeValues<LISTOP_Rect##S##v, T, 4>(gc, v);                                                \
  }                                                                                                 \
  void __gllc_Rect##S##vTS(GlContext* gc, const T* a, const T* b) {                                 \
    if (dl::executing(gc)) dl::immed(gc)->Rect##S##v(gc, a, b);                                     \
    const T v[4] = {a[0], a[1], b[0], b[1]};                                                        \
    dl::writeValues<LISTOP_Rect##S##v, T, 4>(gc, v);                                                \
  }                                                                                                 \
  void __gllc_RasterPos2##S##TS(GlContext* gc, T x, T y) {                                          \
    if (dl::executing(gc)) dl::immed(gc)->RasterPos2##S(gc, x, y);                                  \
    const T v[2] = {x, y};                                                                          \
    dl::writeValues<LISTOP_RasterPos2##S##v, T, 2>(gc, v);                                          \
  }                                                                                                 \
  void __gllc_RasterPos2##S##vTS(GlContext* gc, const T* v) {                                       \
    if (dl::executing(gc)) dl::immed(gc)->RasterPos2##S##v(gc, v);                                  \
    dl::writeValues<LISTOP_RasterPos2##S##v, T, 2>(gc, v);                                          \
  }                                                                                                 \
  void __gllc_RasterPos3##S##TS(GlContext* gc, T x, T y, T z) {                                     \
    if (dl::executing(gc)) dl::immed(gc)->RasterPos3##S(gc, x, y, z);                               \
    const T v[3] = {x, y, z};                                                                       \
    dl::writeValues<LISTOP_RasterPos3##S##v, T, 3>(gc, v);                                          \
  }                                                                                                 \
  void __gllc_RasterPos3##S##vTS(GlContext* gc, const T* v) {                                       \
    if (dl::executing(gc)) dl::immed(gc)->RasterPos3##S##v(gc, v);                                  \
    dl::writeValues<LISTOP_RasterPos3##S##v, T, 3>(gc, v);                                          \
  }                                                                                                 \
  void __gllc_RasterPos4##S##TS(GlContext* gc, T x, T y, T z, T w) {                                \
    if (dl::executing(gc)) dl::immed(gc)->RasterPos4##S(gc, x, y, z, w);                            \
    const T v[4] = {x, y, z, w};                                                                    \
    dl::writeValues<LISTOP_RasterPos4##S##v, T, 4>(gc, v);                                          \
  }                                                                                                 \
  void __gllc_RasterPos4##S##vTS(GlContext* gc, const T* v) {                                       \
    if (dl::executing(gc)) dl::immed(gc)->RasterPos4##S##v(gc, v);                                  \
    dl::writeValues<LISTOP_RasterPos4##S##v, T, 4>(gc, v);                                          \
  }
// Instantiates the block once per input type, S being the name suffix and T the GL type. Vertex
// and TexCoord values are converted, so Vertex2d and Vertex2s both produce a Vertex2fv record.
// Index, Rect and RasterPos keep T and have an opcode per type: RasterPos3s stores 6 bytes of data
// and 2 of padding. Scalar and pointer forms of a command yield identical records.
URP_INPUT_TYPES(DL_DEFINE_VERTEX)
#undef DL_DEFINE_VERTEX

#define DL_DEFINE_COLOR(S, T)                                                                       \
  void __gllc_Color3##S##TS(GlContext* gc, T r, T g, T b) {                                         \
    if (dl::executing(gc)) dl::immed(gc)->Color3##S(gc, r, g, b);                                   \
    dl::color(gc, dl::unit(r), dl::unit(g), dl::unit(b), 1.0f);                                     \
  }                                                                                                 \
  void __gllc_Color3##S##vTS(GlContext* gc, const T* v) {                                           \
    if (dl::executing(gc)) dl::immed(gc)->Color3##S##v(gc, v);                                      \
    dl::color(gc, dl::unit(v[0]), dl::unit(v[1]), dl::unit(v[2]), 1.0f);                            \
  }                                                                                                 \
  void __gllc_Color4##S##TS(GlContext* gc, T r, T g, T b, T a) {                                    \
    if (dl::executing(gc)) dl::immed(gc)->Color4##S(gc, r, g, b, a);                                \
    dl::color(gc, dl::unit(r), dl::unit(g), dl::unit(b), dl::unit(a));                              \
  }                                                                                                 \
  void __gllc_Color4##S##vTS(GlContext* gc, const T* v) {                                           \
    if (dl::executing(gc)) dl::immed(gc)->Color4##S##v(gc, v);                                      \
    dl::color(gc, dl::unit(v[0]), dl::unit(v[1]), dl::unit(v[2]), dl::unit(v[3]));                  \
  }
URP_COLOR_TYPES(DL_DEFINE_COLOR)
#undef DL_DEFINE_COLOR

#define DL_DEFINE_NORMAL(S, T)                                                                      \
  void __gllc_Normal3##S##TS(GlContext* gc, T x, T y, T z) {                                        \
    if (dl::executing(gc)) dl::immed(gc)->Normal3##S(gc, x, y, z);                                  \
    dl::normal(gc, dl::unit(x), dl::unit(y), dl::unit(z));                                          \
  }                                                                                                 \
  void __gllc_Normal3##S##vTS(GlContext* gc, const T* v) {                                          \
    if (dl::executing(gc)) dl::immed(gc)->Normal3##S##v(gc, v);                                     \
    dl::normal(gc, dl::unit(v[0]), dl::unit(v[1]), dl::unit(v[2]));                                 \
  }
URP_NORMAL_TYPES(DL_DEFINE_NORMAL)
#undef DL_DEFINE_NORMAL

#define DL_DEFINE_EVAL(S, T)                                          \
  void __gllc_EvalCoord1##S##TS(GlContext* gc, T u) {                 \
    if (dl::executing(gc)) dl::immed(gc)->EvalCoord1##S(gc, u);       \
    dl::writeValues<LISTOP_EvalCoord1##S##v, T, 1>(gc, &u);           \
  }                                                                   \
  void __gllc_EvalCoord1##S##vTS(GlContext* gc, const T* u) {         \
    if (dl::executing(gc)) dl::immed(gc)->EvalCoord1##S##v(gc, u);    \
    dl::writeValues<LISTOP_EvalCoord1##S##v, T, 1>(gc, u);            \
  }                                                                   \
  void __gllc_EvalCoord2##S##TS(GlContext* gc, T u, T v) {            \
    if (dl::executing(gc)) dl::immed(gc)->EvalCoord2##S(gc, u, v);    \
    const T c[2] = {u, v};                                            \
    dl::writeValues<LISTOP_EvalCoord2##S##v, T, 2>(gc, c);            \
  }                                                                   \
  void __gllc_EvalCoord2##S##vTS(GlContext* gc, const T* c) {         \
    if (dl::executing(gc)) dl::immed(gc)->EvalCoord2##S##v(gc, c);    \
    dl::writeValues<LISTOP_EvalCoord2##S##v, T, 2>(gc, c);            \
  }
DL_DEFINE_EVAL(d, GLdouble)
DL_DEFINE_EVAL(f, GLfloat)
#undef DL_DEFINE_EVAL

void __gllc_EdgeFlagTS(GlContext* gc, GLboolean flag) {
  if (dl::executing(gc)) dl::immed(gc)->EdgeFlag(gc, flag);
  // The flag is a single byte, so the record is 8 bytes: the opcode, the flag and 3 zero bytes.
  // The scalar form borrows the vector opcode by passing its parameter's address.
  dl::writeValues<LISTOP_EdgeFlagv, GLboolean, 1>(gc, &flag);
}
void __gllc_EdgeFlagvTS(GlContext* gc, const GLboolean* flag) {
  if (dl::executing(gc)) dl::immed(gc)->EdgeFlagv(gc, flag);
  // The flag is copied now, so the application may change or free its variable once the call
  // returns.
  dl::writeValues<LISTOP_EdgeFlagv, GLboolean, 1>(gc, flag);
}

// ---- Lists, maps and priorities ----------------------------------------------------
void __gllc_CallListTS(GlContext* gc, GLuint name) {
  if (dl::executing(gc)) dl::immed(gc)->CallList(gc, name);
  // Only the name goes into the record, not the contents of the named list. What runs at playback
  // is therefore whatever list has that name at that time.
  dl::writeValues<LISTOP_CallList, GLuint, 1>(gc, &name);
}

void __gllc_CallListsTS(GlContext* gc, GLsizei n, GLenum type, const GLvoid* names) {
  if (dl::executing(gc)) dl::immed(gc)->CallLists(gc, n, type, names);
  // The result is the byte length of the name array, which depends on both n and type, or a
  // negated GL error. It is checked before any size is built from it.
  const int32_t b = __glCallLists_size(n, type);
  if (b < 0) return __gllc_ErrorTS(gc, static_cast<GLenum>(-b));
  // The 12 fixed bytes are opcode, n and type. Three GL_UNSIGNED_SHORT names take 6 bytes, rounded
  // to 8, for a record of 20 bytes. With a length of 0 the record is just the 12 bytes and names
  // is not read.
  const uint64_t size = 12 + dl::round4(static_cast<uint64_t>(b));
  uint8_t* r = dl::reserveCounted(gc, size);
  if (!r) return;
  dl::putWord(r, LISTOP_CallLists);
  dl::putWord(r + 4, static_cast<uint32_t>(n));
  // The type is kept because the names are stored in the application's own format; a reader needs
  // it to know the width of each element.
  dl::putWord(r + 8, type);
  dl::copyIn(r + 12, names, static_cast<size_t>(b));
  __glListCommit(gc, static_cast<uint32_t>(size));
}

namespace {
// Upper limit on the entries of one pixel map. At 4 bytes an entry the largest record is 12 +
// 262144 = 262156 bytes, far below the limit in reserveCounted.
constexpr GLsizei kMaxPixelMapTable = 65536;

// Shared body of the three PixelMap members. T sets the width of the stored entries and Op records
// which width it was, so the values are kept unconverted. The map name is not checked here, only
// stored.
template <ListOpcode Op, class T, auto Member>
void compilePixelMap(GlContext* gc, GLenum map, GLsizei mapsize, const T* values) {
  if (dl::executing(gc)) (dl::immed(gc)->*Member)(gc, map, mapsize, values);
  // Rejecting zero and negative sizes first keeps the unsigned casts below exact. Both 1 and 65536
  // are accepted; 0 and 65537 give GL_INVALID_VALUE.
  if (mapsize < 1 || mapsize > kMaxPixelMapTable) return __gllc_ErrorTS(gc, GL_INVALID_VALUE);
  // Three GLushort entries are 6 bytes, rounded to 8, giving 20 bytes in all; three GLfloat
  // entries need no padding and give 24.
  const uint64_t size = 12 + dl::round4(uint64_t{sizeof(T)} * static_cast<uint64_t>(mapsize));
  uint8_t* r = dl::reserveCounted(gc, size);
  if (!r) return;
  dl::putWord(r, Op);
  dl::putWord(r + 4, map);
  dl::putWord(r + 8, static_cast<uint32_t>(mapsize));
  dl::copyIn(r + 12, values, sizeof(T) * static_cast<size_t>(mapsize));
  __glListCommit(gc, static_cast<uint32_t>(size));
}
}  // namespace

void __gllc_PixelMapfvTS(GlContext* gc, GLenum map, GLsizei mapsize, const GLfloat* values) {
  compilePixelMap<LISTOP_PixelMapfv, GLfloat, &GlDispatchTable::PixelMapfv>(gc, map, mapsize, values);
}
void __gllc_PixelMapuivTS(GlContext* gc, GLenum map, GLsizei mapsize, const GLuint* values) {
  compilePixelMap<LISTOP_PixelMapuiv, GLuint, &GlDispatchTable::PixelMapuiv>(gc, map, mapsize, values);
}
// The only one of the three whose data can need padding, which happens when mapsize is odd.
void __gllc_PixelMapusvTS(GlContext* gc, GLenum map, GLsizei mapsize, const GLushort* values) {
  compilePixelMap<LISTOP_PixelMapusv, GLushort, &GlDispatchTable::PixelMapusv>(gc, map, mapsize, values);
}

void __gllc_PrioritizeTexturesTS(GlContext* gc, GLsizei n, const GLuint* textures, const GLclampf* priorities) {
  if (dl::executing(gc)) dl::immed(gc)->PrioritizeTextures(gc, n, textures, priorities);
  // Zero is allowed and yields a record of 8 bytes with no data, in which case neither array is
  // read.
  if (n < 0) return __gllc_ErrorTS(gc, GL_INVALID_VALUE);
  // Opcode and n take 8 bytes, then each texture needs 4 for its name and 4 for its priority: n =
  // 3 gives 32 bytes. Widening n before the multiplication keeps a large count from wrapping.
  const uint64_t size = 8 + 8 * static_cast<uint64_t>(n);
  // The room requested is 4 bytes more than the record, while the bytes written and committed stay
  // at size.
  uint8_t* r = dl::reserveCounted(gc, size, size + 4);
  if (!r) return;
  dl::putWord(r, LISTOP_PrioritizeTextures);
  dl::putWord(r + 4, static_cast<uint32_t>(n));
  dl::copyIn(r + 8, textures, 4 * static_cast<size_t>(n));
  // The priorities follow the whole name array and are not interleaved with it. For n = 3 the
  // names start at byte 8 and the priorities at byte 20, so a reader must fetch n before it can
  // find them. They are stored as passed, without clamping.
  dl::copyIn(r + 8 + 4 * static_cast<size_t>(n), priorities, 4 * static_cast<size_t>(n));
  __glListCommit(gc, static_cast<uint32_t>(size));
}

// ---- Section markers -----------------------------------------------------------------
void __QL_InsertStartListNodeTS(GlContext* gc) {
  // The marker carries seven words, all written as zero, which makes it a 32-byte record. The
  // space is part of the record's layout, so its length must agree with whatever steps over a
  // StartList record.
  const uint32_t box[7] = {};
  dl::writeValues<LISTOP_StartList, uint32_t, 7>(gc, box);
}
void __QL_InsertEndListNodeTS(GlContext* gc) {
  // An end marker is the opcode alone, so no payload or padding is needed and 4 bytes are enough.
  uint8_t* r = __glListReserve(gc, 4);
  if (!r) return;
  dl::putWord(r, LISTOP_EndList);
  __glListCommit(gc, 4);
}

// ---- Count functions -------------------------------------------------------------------
int32_t __glFogfv_size(GLenum pname) {
  // Count functions return elements, not bytes, or a negated GL error. The two ranges cannot meet,
  // as counts are positive and errors negative. GL_FOG_COLOR gives 4, so a Fogfv record is 4 + 4 +
  // 16 = 24 bytes.
  switch (pname) {
    case GL_FOG_INDEX:
    case GL_FOG_DENSITY:
    case GL_FOG_START:
    case GL_FOG_END:
    case GL_FOG_MODE: return 1;
    case GL_FOG_COLOR: return 4;
    default: return -GL_INVALID_ENUM;
  }
}
// The integer form takes as many values per pname as the float form, so delegating keeps the two
// from drifting apart. The same holds for the other iv functions below.
int32_t __glFogiv_size(GLenum pname) { return __glFogfv_size(pname); }

int32_t __glLightfv_size(GLenum pname) {
  // Positions count as four values because they are homogeneous, while a spot direction has three:
  // its Lightfv record is 4 + 8 + 12 = 24 bytes. Too small a count would cut the stored array
  // short; too large a one would read past the application's array.
  switch (pname) {
    case GL_AMBIENT:
    case GL_DIFFUSE:
    case GL_SPECULAR:
    case GL_POSITION: return 4;
    case GL_SPOT_DIRECTION: return 3;
    case GL_SPOT_EXPONENT:
    case GL_SPOT_CUTOFF:
    case GL_CONSTANT_ATTENUATION:
    case GL_LINEAR_ATTENUATION:
    case GL_QUADRATIC_ATTENUATION: return 1;
    default: return -GL_INVALID_ENUM;
  }
}
int32_t __glLightiv_size(GLenum pname) { return __glLightfv_size(pname); }

int32_t __glLightModelfv_size(GLenum pname) {
  // LightModel has no light or face argument, so pname is the only leading word: the ambient
  // colour makes a record of 4 + 4 + 16 = 24 bytes and a flag one of 12.
  switch (pname) {
    case GL_LIGHT_MODEL_LOCAL_VIEWER:
    case GL_LIGHT_MODEL_TWO_SIDE: return 1;
    case GL_LIGHT_MODEL_AMBIENT: return 4;
    default: return -GL_INVALID_ENUM;
  }
}
int32_t __glLightModeliv_size(GLenum pname) { return __glLightModelfv_size(pname); }

int32_t __glMaterialfv_size(GLenum pname) {
  // GL_AMBIENT_AND_DIFFUSE is one colour applied to both properties, hence 4 and not 8.
  // GL_COLOR_INDEXES takes three values, the ambient, diffuse and specular indexes.
  switch (pname) {
    case GL_AMBIENT:
    case GL_DIFFUSE:
    case GL_SPECULAR:
    case GL_EMISSION:
    case GL_AMBIENT_AND_DIFFUSE: return 4;
    case GL_SHININESS: return 1;
    case GL_COLOR_INDEXES: return 3;
    default: return -GL_INVALID_ENUM;
  }
}
int32_t __glMaterialiv_size(GLenum pname) { return __glMaterialfv_size(pname); }

int32_t __glTexEnvfv_size(GLenum pname) {
  // The mode is a single value even in the vector forms, so only one element is read from the
  // application's pointer.
  switch (pname) {
    case GL_TEXTURE_ENV_MODE: return 1;
    case GL_TEXTURE_ENV_COLOR: return 4;
    default: return -GL_INVALID_ENUM;
  }
}
int32_t __glTexEnviv_size(GLenum pname) { return __glTexEnvfv_size(pname); }

int32_t __glTexParameterfv_size(GLenum pname) {
  // A border colour record is 4 + 8 + 16 = 28 bytes, counting target and pname as its two leading
  // words; a filter or wrap mode makes one of 16.
  switch (pname) {
    case GL_TEXTURE_MAG_FILTER:
    case GL_TEXTURE_MIN_FILTER:
    case GL_TEXTURE_WRAP_S:
    case GL_TEXTURE_WRAP_T: return 1;
    case GL_TEXTURE_BORDER_COLOR: return 4;
    default: return -GL_INVALID_ENUM;
  }
}
int32_t __glTexParameteriv_size(GLenum pname) { return __glTexParameterfv_size(pname); }

int32_t __glTexGendv_size(GLenum pname) {
  // The count is the same for doubles, floats and integers, and the byte size follows from T in
  // compileCounted. A plane takes 4 + 8 + 32 = 44 bytes as GLdouble and 28 as GLfloat.
  switch (pname) {
    case GL_TEXTURE_GEN_MODE: return 1;
    case GL_OBJECT_PLANE:
    case GL_EYE_PLANE: return 4;
    default: return -GL_INVALID_ENUM;
  }
}
int32_t __glTexGenfv_size(GLenum pname) { return __glTexGendv_size(pname); }
int32_t __glTexGeniv_size(GLenum pname) { return __glTexGendv_size(pname); }

// ---- Colour utilities ------------------------------------------------------------
// Colours between GL values and the internal scale of the front colour
// buffer (the value full intensity has per component).
void __glUnScaleColorf(GlContext* gc, GLfloat* out, const GLfloat* in) {
  // Each channel has its own scale, so the factor is fetched per component. Nothing is clamped: a
  // value above its channel's scale comes out above 1.0. Each element is read before it is
  // written, so out and in may be the same array.
  for (int k = 0; k < 4; ++k) out[k] = in[k] * (1.0f / __glFrontColorScale(gc, k));
}

// floor(c x 2^31) with the product held to the 32-bit range, so that full
// intensity gives 2147483647; NaN gives 0.
void __glUnScaleColori(GlContext* gc, GLint* out, const GLfloat* in) {
  for (int k = 0; k < 4; ++k) {
    // The last factor is exact in double, so the product does not overflow before it is tested.
    // With a scale of 1, 0.5 gives 1073741824 and full intensity gives 2147483648, one more than
    // an int32_t can hold.
    const double v = static_cast<double>(in[k]) * (1.0f / __glFrontColorScale(gc, k)) * 2147483648.0;
    // NaN is tested first because every comparison with it is false, so it would otherwise fall
    // through to the cast. Both range tests also precede the cast, since converting a double
    // outside the int32_t range is undefined. Floor rounds downwards, so -0.3 gives -1 and not 0.
    out[k] = !(v == v) ? 0 : v >= 2147483647.0 ? INT32_MAX : v <= -2147483648.0 ? INT32_MIN
                                                                              : static_cast<int32_t>(std::floor(v));
  }
}

// Held to 0..1 on the bit patterns: a negative value other than -0.0 (above
// 0x80000000 unsigned) becomes 0, a positive one above 1.0 (signed) becomes
// 1; -0.0 stays as it is.
void __glClampColorf(GlContext*, GLfloat* out, const GLfloat* in) {
  for (int k = 0; k < 4; ++k) {
    const uint32_t bits = std::bit_cast<uint32_t>(in[k]);
    // The order matters: negatives are removed first by the unsigned test. -0.5 is 0xBF000000 and
    // gives 0; 1.5 is 0x3FC00000 and gives 1; 1.0 is exactly 0x3F800000 and passes unchanged. A
    // NaN follows its sign bit, to 0 if set and to 1 if clear.
    out[k] = bits > 0x80000000u ? 0.0f : static_cast<int32_t>(bits) > 0x3F800000 ? 1.0f : in[k];
  }
}

void __glClampColori(GlContext* gc, GLfloat* out, const GLint* in) {
  // The converted components need a float array of their own, because the input is integer and
  // __glClampColorf reads floats. Negative integers become negative floats and are then clamped to
  // 0.
  GLfloat c[4];
  for (int k = 0; k < 4; ++k) c[k] = __glIntToFloatDouble(in[k]);
  __glClampColorf(gc, out, c);
}

// A component that is not positive (its bit pattern as a signed integer)
// becomes 0, any other at most its channel's full intensity.
void __glClampRGBColor(GlContext* gc, GLfloat* out, const GLfloat* in) {
  for (int k = 0; k < 4; ++k) {
    // The upper bound is the channel's own scale and not 1.0, because these colours are already in
    // the buffer's internal range.
    const float scale = __glFrontColorScale(gc, k);
    // As signed integers, +0.0 is 0 and every float with the sign bit set is negative, so one test
    // catches them all; -0.0 becomes +0.0 here, unlike in __glClampColorf. With a scale of 255, 12
    // stays 12 and 300 becomes 255. A NaN with a clear sign bit fails the comparison and gives the
    // scale.
    out[k] = std::bit_cast<int32_t>(in[k]) <= 0 ? 0.0f : in[k] < scale ? in[k] : scale;
  }
}
