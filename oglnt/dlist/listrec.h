// Payload layouts shared by the compile members and the executors: one
// template per record rule, instantiated from the rows of listops.def.
#pragma once
#include <array>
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
  static constexpr uint32_t size = [] {
    uint64_t total = 0;
    for (uint32_t b : bytes) total += b;
    return static_cast<uint32_t>(round4(total));
  }();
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
}  // namespace dl

// Components of an evaluator target, -1 for an unknown one.
int32_t __QL_EvalComputeKTS(GLenum target);

namespace dl {
// Runs the names of a glCallLists array against the list base.
void callNames(GlContext* gc, GLsizei n, GLenum type, const void* names);
}  // namespace dl
