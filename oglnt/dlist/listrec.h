// Payload layouts shared by the compile members and the executors: one
// template per record rule, instantiated from the rows of listops.def.
#pragma once
#include <array>
#include <cstddef>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>
#include "oglnt/glcontext.h"

namespace dl {
constexpr uint64_t round4(uint64_t x) { return (x + 3) & ~uint64_t{3}; }

template <class T>
using Elem = std::remove_cv_t<std::remove_pointer_t<T>>;

// An argument as the executor hands it on: a scalar read from the payload, or
// an aligned copy of the values a pointer argument stands for (doubles may sit
// at 4-byte alignment in list memory).
template <class T, unsigned N>
struct Holder {
  T v;
  explicit Holder(const uint8_t* p) { std::memcpy(&v, p, sizeof v); }
  T get() const { return v; }
};
template <class T, unsigned N>
struct Holder<const T*, N> {
  T v[N ? N : 1];
  explicit Holder(const uint8_t* p) { std::memcpy(v, p, sizeof(T) * N); }
  const T* get() const { return v; }
};

template <class T>
inline void put(uint8_t* d, T a, uint32_t) {
  std::memcpy(d, &a, sizeof a);
}
template <class T>
inline void put(uint8_t* d, const T* a, uint32_t bytes) {
  std::memcpy(d, a, bytes);
}

// Doubles first, in parameter order, then the other arguments in parameter
// order, each at its natural width; a pointer argument holds PtrN values.
template <unsigned PtrN, class... A>
struct ArgLayout {
  static constexpr size_t n = sizeof...(A);
  static constexpr std::array<uint32_t, n> bytes{
      static_cast<uint32_t>(std::is_pointer_v<A> ? PtrN * sizeof(Elem<A>) : sizeof(A))...};
  static constexpr std::array<bool, n> dbl{std::is_same_v<Elem<A>, GLdouble>...};
  static constexpr std::array<uint32_t, n> off = [] {
    std::array<uint32_t, n> o{};
    uint32_t at = 0;
    for (bool pass : {true, false})
      for (size_t i = 0; i < n; ++i)
        if (dbl[i] == pass) o[i] = at, at += bytes[i];
    return o;
  }();
  static constexpr uint32_t used = [] {
    uint32_t total = 0;
    for (uint32_t b : bytes) total += b;
    return total;
  }();
  static constexpr uint32_t size = static_cast<uint32_t>(round4(used));
};

template <class M>
struct SlotFn;
template <class F>
struct SlotFn<F* GlDispatchTable::*> {
  using Type = F;
};

inline const GlDispatchTable* immed(GlContext* gc) { return gc->dispatch.GlCurrentImmedTable; }

// A record of the command's arguments, replayed through its slot.
template <auto Member, unsigned PtrN, class F = typename SlotFn<decltype(Member)>::Type>
struct ArgRecord;
template <auto Member, unsigned PtrN, class R, class... A>
struct ArgRecord<Member, PtrN, R(GlContext*, A...)> {
  using L = ArgLayout<PtrN, A...>;
  static void write([[maybe_unused]] uint8_t* p, A... a) {
    size_t i = 0;
    ((put(p + L::off[i], a, L::bytes[i]), ++i), ...);
    // (the padding zeroed, so that a list's bytes are the same at every compile)
    if constexpr (L::size > L::used) std::memset(p + L::used, 0, L::size - L::used);
  }
  static uint32_t exec(GlContext* gc, const uint8_t* p) {
    return execI(gc, p, std::index_sequence_for<A...>{});
  }
  template <size_t... I>
  static uint32_t execI(GlContext* gc, [[maybe_unused]] const uint8_t* p, std::index_sequence<I...>) {
    [[maybe_unused]] std::tuple<Holder<A, PtrN>...> h{Holder<A, PtrN>(p + L::off[I])...};
    (immed(gc)->*Member)(gc, std::get<I>(h).get()...);
    return L::size;
  }
};

// Lead 32-bit arguments, then Count(last lead argument) values of T.
template <auto Member, unsigned Lead, class T, auto Count>
struct CountedRecord {
  static uint32_t size(const uint8_t* p) {
    uint32_t pname;
    std::memcpy(&pname, p + 4 * (Lead - 1), 4);
    const int32_t c = Count(pname);
    return 4 * Lead + static_cast<uint32_t>(c > 0 ? c : 0) * sizeof(T);
  }
  static uint32_t exec(GlContext* gc, const uint8_t* p) {
    uint32_t w[Lead];
    std::memcpy(w, p, sizeof w);
    T v[4];
    const uint32_t bytes = size(p);
    std::memcpy(v, p + 4 * Lead, bytes - 4 * Lead);
    if constexpr (Lead == 1) (immed(gc)->*Member)(gc, w[0], v);
    else (immed(gc)->*Member)(gc, w[0], w[1], v);
    return bytes;
  }
};

// N values of T handed on as the vector argument of a slot.
template <auto Member, class T, unsigned N, uint32_t Bytes>
uint32_t execVector(GlContext* gc, const uint8_t* p) {
  T v[N];
  std::memcpy(v, p, sizeof v);
  (immed(gc)->*Member)(gc, v);
  return Bytes;
}
}  // namespace dl

namespace dl {
inline void putWord(uint8_t* p, uint32_t w) { std::memcpy(p, &w, 4); }
inline uint32_t getWord(const uint8_t* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

// The payload size of each record whose size its opcode alone gives, and
// kSizeVaries for the others (and for a row whose bytes are 0 but whose size
// is fixed at 0 all the same, which its size function then returns): the
// walks over a list's records step by it without calling the size function.
constexpr uint32_t kSizeVaries = 0xFFFFFFFFu;
constexpr std::array<uint32_t, 256> kFixedPayload = {
#define LISTOP_ARGS(Op, Name, Bytes, ...) Bytes,
#define LISTOP_COUNTED(Op, ...) kSizeVaries,
#define LISTOP_VECTOR(Op, Name, Bytes, ...) Bytes,
#define LISTOP_RECT(Op, Name, Bytes, ...) Bytes,
#define LISTOP_PIPE(Op, Name, Bytes, ...) Bytes,
#define LISTOP_OWN(Op, Name, Bytes, ...) (Bytes) ? (Bytes) : kSizeVaries,
#define LISTOP_NONE(Op) kSizeVaries,
#include "listops.def"
#include "listops_undef.h"
};

// The bytes of the record at r, opcode word included.
inline uint32_t recordBytes(const uint8_t* r) {
  const uint32_t op = getWord(r);
  const uint32_t fixed = kFixedPayload[op];
  return 4 + (fixed != kSizeVaries ? fixed : __glListSizeTable[op](r + 4));
}
}  // namespace dl

// Room for a record of bytes (opcode word included) at the write pointer. A
// record longer than the headroom asks for room bytes free (bytes + headroom
// when 0) and otherwise starts a new block of that room. Null when no room can
// be had; then GL_OUT_OF_MEMORY is recorded and the record must be dropped.
// A record within the headroom finds its room in the current block unless a
// new block could not be had before.
inline uint8_t* __glListReserve(GlContext* gc, uint64_t bytes, uint64_t room = 0) {
  const ListBlock* b = gc->list.openList->currentBlock;
  if (bytes <= LIST_RECORD_HEADROOM && b && b->capacity - b->used >= static_cast<int32_t>(bytes))
    return gc->list.writePtr;
  return __glListReserveRoom(gc, bytes, room);
}

// Commits the record just written at the write pointer: used bytes, node
// bookkeeping, and the headroom after it. A record that leaves the headroom
// free in a block whose run has begun only moves the ends.
inline void __glListCommit(GlContext* gc, uint32_t bytes) {
  GlListState& s = gc->list;
  ListBlock* b = s.openList->currentBlock;
  ListNode* tail = s.openList->body->tail;
  if (!tail || !tail->firstRecord ||
      b->capacity - b->used - static_cast<int32_t>(bytes) < static_cast<int32_t>(LIST_RECORD_HEADROOM))
    return __glListCommitRecord(gc, bytes);
  b->used += static_cast<int32_t>(bytes);
  s.writePtr = b->data() + b->used;
  tail->recordsEnd = s.writePtr;
}

// Payloads of the records that carry client data, as they follow the opcode
// word. Variable data (an image, control points) follows the fixed part at
// sizeof the payload. List memory is only 4-byte aligned, so payloads are
// copied in and out with putRecord and getPayload, never cast.
namespace dl {
constexpr uint32_t kOpcodeBytes = 4;

// The opcode and the fixed part of a record; returns where its variable data goes.
template <class P>
inline uint8_t* putRecord(uint8_t* r, ListOpcode op, const P& payload) {
  putWord(r, op);
  std::memcpy(r + kOpcodeBytes, &payload, sizeof payload);
  return r + kOpcodeBytes + sizeof payload;
}
template <class P>
inline P getPayload(const uint8_t* p) {
  P v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
// The bytes of a record up to its variable data.
template <class P>
constexpr uint32_t kHeadBytes = kOpcodeBytes + sizeof(P);

struct BitmapPayload {  // then the bitmap unpacked as GL_COLOR_INDEX / GL_BITMAP
  int32_t width, height;
  float xorig, yorig, xmove, ymove;
};
static_assert(sizeof(BitmapPayload) == 24 && offsetof(BitmapPayload, height) == 4 &&
              offsetof(BitmapPayload, xorig) == 8 && offsetof(BitmapPayload, yorig) == 12 &&
              offsetof(BitmapPayload, xmove) == 16 && offsetof(BitmapPayload, ymove) == 20);

struct PolygonStipplePayload {
  uint8_t pattern[128];  // the 32 x 32 stipple unpacked as GL_COLOR_INDEX / GL_BITMAP
  uint8_t unused[20];
};
static_assert(sizeof(PolygonStipplePayload) == 148 && offsetof(PolygonStipplePayload, unused) == 128);

// glTexImage1D and glTexImage2D: a level built at compile time.
struct TexImagePayload {
  int32_t level;
  GlWord texLevel;  // the list-owned TexLevel
};
static_assert(sizeof(TexImagePayload) == 8 && offsetof(TexImagePayload, texLevel) == 4);

// The maps: then the control values as floats, k of each point, u-major.
struct Map1dPayload {
  double u1, u2;
  uint32_t target;
  int32_t order;
};
static_assert(sizeof(Map1dPayload) == 24 && offsetof(Map1dPayload, u2) == 8 && offsetof(Map1dPayload, target) == 16 &&
              offsetof(Map1dPayload, order) == 20);
struct Map1fPayload {
  uint32_t target;
  float u1, u2;
  int32_t order;
};
static_assert(sizeof(Map1fPayload) == 16 && offsetof(Map1fPayload, u1) == 4 && offsetof(Map1fPayload, u2) == 8 &&
              offsetof(Map1fPayload, order) == 12);
struct Map2dPayload {
  double u1, u2, v1, v2;
  uint32_t target;
  int32_t uorder, vorder;
};
static_assert(sizeof(Map2dPayload) == 44 && offsetof(Map2dPayload, u2) == 8 && offsetof(Map2dPayload, v1) == 16 &&
              offsetof(Map2dPayload, v2) == 24 && offsetof(Map2dPayload, target) == 32 &&
              offsetof(Map2dPayload, uorder) == 36 && offsetof(Map2dPayload, vorder) == 40);
struct Map2fPayload {
  uint32_t target;
  float u1, u2;
  int32_t uorder;
  float v1, v2;
  int32_t vorder;
};
static_assert(sizeof(Map2fPayload) == 28 && offsetof(Map2fPayload, u1) == 4 && offsetof(Map2fPayload, u2) == 8 &&
              offsetof(Map2fPayload, uorder) == 12 && offsetof(Map2fPayload, v1) == 16 &&
              offsetof(Map2fPayload, v2) == 20 && offsetof(Map2fPayload, vorder) == 24);

// glTexSubImage1D and glTexSubImage2D: then imageBytes of the image, packed.
struct TexSubImage1DPayload {
  uint32_t target;
  int32_t level, xoffset, width;
  uint32_t format, type, imageBytes;
};
static_assert(sizeof(TexSubImage1DPayload) == 28 && offsetof(TexSubImage1DPayload, level) == 4 &&
              offsetof(TexSubImage1DPayload, xoffset) == 8 && offsetof(TexSubImage1DPayload, width) == 12 &&
              offsetof(TexSubImage1DPayload, format) == 16 && offsetof(TexSubImage1DPayload, type) == 20 &&
              offsetof(TexSubImage1DPayload, imageBytes) == 24);
struct TexSubImage2DPayload {
  uint32_t target;
  int32_t level, xoffset, yoffset, width, height;
  uint32_t format, type, imageBytes;
};
static_assert(sizeof(TexSubImage2DPayload) == 36 && offsetof(TexSubImage2DPayload, level) == 4 &&
              offsetof(TexSubImage2DPayload, xoffset) == 8 && offsetof(TexSubImage2DPayload, yoffset) == 12 &&
              offsetof(TexSubImage2DPayload, width) == 16 && offsetof(TexSubImage2DPayload, height) == 20 &&
              offsetof(TexSubImage2DPayload, format) == 24 && offsetof(TexSubImage2DPayload, type) == 28 &&
              offsetof(TexSubImage2DPayload, imageBytes) == 32);

// glArrayElement and glDrawArrays (and glDrawElements, which compiles to
// glDrawArrays): the list-owned UrpArraySnapshot.
struct SnapshotPayload {
  GlWord snapshot;
};
static_assert(sizeof(SnapshotPayload) == 4 && offsetof(SnapshotPayload, snapshot) == 0);

// glDrawPixels: the list-owned DrawPixelsObject.
struct DrawPixelsObjectPayload {
  GlWord object;
};
static_assert(sizeof(DrawPixelsObjectPayload) == 4 && offsetof(DrawPixelsObjectPayload, object) == 0);
}  // namespace dl

// Components of an evaluator target, -1 for an unknown one.
int32_t __QL_EvalComputeKTS(GLenum target);

namespace dl {
// Runs the names of a glCallLists array against the list base.
void callNames(GlContext* gc, GLsizei n, GLenum type, const void* names);
}  // namespace dl
