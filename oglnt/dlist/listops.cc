// The generated executors and size functions, and the two opcode tables.
#include "listrec.h"
#include "oglnt/urp/urpinput.h"

// Argument, counted, vector and rectangle records replay through the slot of
// the immediate table; vertex and attribute records go to the pipeline's own
// entries.
#define LISTOP_ARGS(Op, Name, Bytes, PtrN, Params, Args)                                \
  static_assert(dl::ArgRecord<&GlDispatchTable::Name, PtrN>::L::size == (Bytes), #Name); \
  uint32_t __glle_##Name##TS(GlContext* gc, const uint8_t* p) {                         \
    return dl::ArgRecord<&GlDispatchTable::Name, PtrN>::exec(gc, p);                    \
  }                                                                                     \
  uint32_t __glleSize_##Name(const uint8_t*) { return Bytes; }
// The length of these records depends on their contents, so the size function has to read the
// record, where the other generated ones return a constant. Executor and size function name the
// same CountedRecord instance, which keeps their idea of the layout identical.
#define LISTOP_COUNTED(Op, Name, Lead, T, Count, Params, Args)                                          \
  uint32_t __glle_##Name##TS(GlContext* gc, const uint8_t* p) {                                         \
    return dl::CountedRecord<&GlDispatchTable::Name, Lead, T, Count>::exec(gc, p);                      \
  }                                                                                                     \
  uint32_t __glleSize_##Name(const uint8_t* p) { return dl::CountedRecord<&GlDispatchTable::Name, Lead, T, Count>::size(p); }
// The assertion ties the byte count written in the row to the element type and count, padded to
// whole 4-byte words: three 2-byte elements fill 6 bytes, so the row must say 8.
#define LISTOP_VECTOR(Op, Name, Bytes, T, N)                                                   \
  static_assert(dl::round4(N * sizeof(T)) == (Bytes), #Name);                                 \
  uint32_t __glle_##Name##TS(GlContext* gc, const uint8_t* p) {                                \
    return dl::execVector<&GlDispatchTable::Name, T, N, Bytes>(gc, p);                         \
  }                                                                                            \
  uint32_t __glleSize_##Name(const uint8_t*) { return Bytes; }
// The record holds two corners back to back, and v + 2 is the second one; with 8-byte elements it
// starts at byte 16 of 32. The copy gives the call an aligned array whatever the address of p.
#define LISTOP_RECT(Op, Name, Bytes, T)                           \
  static_assert(4 * sizeof(T) == (Bytes), #Name);                 \
  uint32_t __glle_##Name##TS(GlContext* gc, const uint8_t* p) {   \
    T v[4];                                                       \
    std::memcpy(v, p, sizeof v);                                  \
    dl::immed(gc)->Name(gc, v, v + 2);                            \
    return Bytes;                                                 \
  }                                                               \
  uint32_t __glleSize_##Name(const uint8_t*) { return Bytes; }
// Elements of 8 bytes are copied to a local array first, because record sizes are only kept to
// multiples of 4 and p may not be aligned for them. Smaller elements are passed in place, straight
// from the record. The function is no template, so both branches must compile for every T.
#define LISTOP_PIPE(Op, Name, Bytes, T, N)                                 \
  static_assert(dl::round4(N * sizeof(T)) == (Bytes), #Name);             \
  uint32_t __glle_##Name##TS(GlContext* gc, const uint8_t* p) {            \
    if constexpr (sizeof(T) == 8) {                                        \
      T v[N];                                                              \
      std::memcpy(v, p, sizeof v);                                         \
      __QL_##Name##TS(gc, v);                                              \
    } else {                                                               \
      __QL_##Name##TS(gc, reinterpret_cast<const T*>(p));                  \
    }                                                                      \
    return Bytes;                                                          \
  }                                                                        \
  uint32_t __glleSize_##Name(const uint8_t*) { return Bytes; }
// These rows name their own functions, so nothing is generated, but the macro must exist because
// the row list uses it.
#define LISTOP_OWN(Op, Name, Bytes, Exec, Size)
#define LISTOP_NONE(Op)
#include "listops.def"
#include "listops_undef.h"

// The hand-written executors and size functions.
#define LISTOP_ARGS(...)
#define LISTOP_COUNTED(...)
#define LISTOP_VECTOR(...)
#define LISTOP_RECT(...)
#define LISTOP_PIPE(...)
// ListExecFn and ListSizeFn are function types, so this declares functions, not variables, and
// several rows may name the same function.
#define LISTOP_OWN(Op, Name, Bytes, Exec, Size) ListExecFn Exec; ListSizeFn Size;
#define LISTOP_NONE(Op)
#include "listops.def"
#include "listops_undef.h"

// The rows run from 0 to 255 in order.
static_assert([] {
  int next = 0;
// next is the opcode the coming row must carry. After rows 0 and 1 it is 2; a row 3 there sets it
// to -1000, which no later opcode matches, so the final test fails.
#define LISTOP_ROW(Op) next = (Op) == next ? next + 1 : -1000;
#define LISTOP_ARGS(Op, ...) LISTOP_ROW(Op)
#define LISTOP_COUNTED(Op, ...) LISTOP_ROW(Op)
#define LISTOP_VECTOR(Op, ...) LISTOP_ROW(Op)
#define LISTOP_RECT(Op, ...) LISTOP_ROW(Op)
#define LISTOP_PIPE(Op, ...) LISTOP_ROW(Op)
#define LISTOP_OWN(Op, ...) LISTOP_ROW(Op)
// Opcodes without a record need a row too, or the count would break at the gap.
#define LISTOP_NONE(Op) LISTOP_ROW(Op)
#include "listops.def"
  // Also catches rows missing at the end. The tables below are filled by position alone, so a lost
  // or swapped row would shift handlers to wrong opcodes.
  return next == 256;
}());

#include "listops_undef.h"
#undef LISTOP_ROW

#define LISTOP_ARGS(Op, Name, ...) __glle_##Name##TS,
#define LISTOP_COUNTED(Op, Name, ...) __glle_##Name##TS,
#define LISTOP_VECTOR(Op, Name, ...) __glle_##Name##TS,
#define LISTOP_RECT(Op, Name, ...) __glle_##Name##TS,
#define LISTOP_PIPE(Op, Name, ...) __glle_##Name##TS,
#define LISTOP_OWN(Op, Name, Bytes, Exec, Size) Exec,
// The null keeps the later entries at their own index.
#define LISTOP_NONE(Op) nullptr,
const std::array<ListExecFn*, 256> __glListExecTable = {
#include "listops.def"
};
#include "listops_undef.h"

#define LISTOP_ARGS(Op, Name, ...) __glleSize_##Name,
#define LISTOP_COUNTED(Op, Name, ...) __glleSize_##Name,
#define LISTOP_VECTOR(Op, Name, ...) __glleSize_##Name,
#define LISTOP_RECT(Op, Name, ...) __glleSize_##Name,
#define LISTOP_PIPE(Op, Name, ...) __glleSize_##Name,
#define LISTOP_OWN(Op, Name, Bytes, Exec, Size) Size,
#define LISTOP_NONE(Op) nullptr,
// Indexed by opcode like the executor table, from the same rows.
const std::array<ListSizeFn*, 256> __glListSizeTable = {
#include "listops.def"
};
#include "listops_undef.h"
