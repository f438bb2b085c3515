// The 336 gl* entries of the client procedure table: every entry, called with
// distinct arguments, reaches the slot or the implementation its form says,
// with its arguments in order, or (the byte index forms) glIndexf's slot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "oglnt/frontend/clttable.h"
#include "oglnt/glcontext.h"
#include "oglnt/urp/urpinput.h"

namespace {
template <class T>
uint64_t bits(T v) {
  uint64_t b = 0;
  std::memcpy(&b, &v, sizeof v);
  return b;
}

// What the last probe saw.
struct Hit {
  int calls = 0;
  int slot = -1;
  GlContext* gc = nullptr;
  std::vector<uint64_t> args;
} hit;

template <int S, class R, class... A>
R probe(GlContext* gc, A... a) {
  hit.calls++;
  hit.slot = S;
  hit.gc = gc;
  hit.args = {bits(a)...};
  return R();
}

GlDispatchTable probeTable() {
  GlDispatchTable t{};
#define GLSLOT(N, UPPER, Name, Kind, Impl, Noop) t.Name = probe<N>;
#define GLSLOT_SPARE(N, Noop)
#include "oglnt/frontend/glslots.def"
#undef GLSLOT
#undef GLSLOT_SPARE
  return t;
}

// Argument i of a call: distinct per position, pointers never dereferenced.
template <class T>
T argValue(size_t i) {
  if constexpr (std::is_pointer_v<T>)
    return reinterpret_cast<T>(uintptr_t(0x10000 + 16 * i));
  else if constexpr (std::is_floating_point_v<T>)
    return T(i + 0.25);
  else
    return T(i + 2);
}

template <class R, class... A, size_t... I>
std::vector<uint64_t> callWith(R (*fn)(A...), std::index_sequence<I...>) {
  fn(argValue<A>(I)...);
  return {bits(argValue<A>(I))...};
}
template <class R, class... A>
constexpr size_t arity(R (*)(A...)) {
  return sizeof...(A);
}
// Calls an entry of the table as type F; returns the arguments it passed.
template <class F>
std::vector<uint64_t> call(PROC p) {
  F fn = reinterpret_cast<F>(reinterpret_cast<void (*)()>(p));
  return callWith(fn, std::make_index_sequence<arity(F{})>{});
}

struct EntryCase {
  const char* name;
  std::vector<uint64_t> (*call)(PROC);
};
const EntryCase kEntries[] = {
#define GL11(Name, Ret, Params, Args) {#Name, call<Ret(*) Params>},
#include "gl11procs.def"
#undef GL11
};

enum class Form { Vertex, Listable, ListableAndDirect, Direct, AsIndexf };

// The classification of the client procedure table, written out independently.
const std::set<std::string> kAsIndexf = {"Indexub", "Indexubv"};
const std::set<std::string> kDirectNamed = {"NewList",         "EndList",
                                            "DeleteLists",     "GenLists",
                                            "IsList",          "FeedbackBuffer",
                                            "SelectBuffer",    "RenderMode",
                                            "Finish",          "Flush",
                                            "PixelStoref",     "PixelStorei",
                                            "ReadPixels",      "IsEnabled",
                                            "GetPointerv",     "DeleteTextures",
                                            "GenTextures",     "IsTexture",
                                            "AreTexturesResident",
                                            "ColorPointer",    "DisableClientState",
                                            "EdgeFlagPointer", "EnableClientState",
                                            "IndexPointer",    "InterleavedArrays",
                                            "NormalPointer",   "TexCoordPointer",
                                            "VertexPointer",   "PushClientAttrib",
                                            "PopClientAttrib"};
// Direct entries that are called through to their implementations here: they need no context state.
const std::set<std::string> kBuilt = {"GetError", "GetString", "Flush", "Finish"};

// Color3/4, Normal3, TexCoord1-4 and Vertex2-4 followed by a type suffix.
bool isVertexCommand(const std::string& n) {
  for (const char* prefix : {"Color3", "Color4", "Normal3", "TexCoord1", "TexCoord2", "TexCoord3", "TexCoord4",
                             "Vertex2", "Vertex3", "Vertex4"}) {
    const size_t k = std::strlen(prefix);
    if (n.size() > k && n.compare(0, k, prefix) == 0 &&
        std::all_of(n.begin() + k, n.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
      return true;
  }
  return false;
}

Form formOf(const std::string& n) {
  if (kAsIndexf.count(n)) return Form::AsIndexf;
  if (kDirectNamed.count(n) || n.rfind("Get", 0) == 0) return Form::Direct;
  if (isVertexCommand(n)) return Form::Vertex;
  if (n == "PrioritizeTextures") return Form::ListableAndDirect;
  return Form::Listable;
}

const std::map<std::string, int> kSlotOf = {
#define GLSLOT(N, UPPER, Name, Kind, Impl, Noop) {#Name, N},
#define GLSLOT_SPARE(N, Noop)
#include "oglnt/frontend/glslots.def"
#undef GLSLOT
#undef GLSLOT_SPARE
};

class Entries : public ::testing::Test {
 protected:
  void SetUp() override {
    savedSlot = NtCurrentTeb()->glSlot;
    savedContext = GlEntryContext;
    NtCurrentTeb()->glSlot = &tb;
    GlSetCurrentContext(&tb, gc.get());
    gc->dispatch.GlCurrentTable = &probes;
    gc->strings = {"v", "r", "1.1", "e"};
  }
  void TearDown() override {
    NtCurrentTeb()->glSlot = savedSlot;
    GlEntryContext = savedContext;
  }
  void reset() {
    hit = Hit{};
    gc->glError = GL_NO_ERROR;
  }
  void setDirectVertex(bool on) { urpSetDirectVertex(gc.get(), on); }
  // The table's entry for a command, as its own type.
  template <class F>
  F entry(const char* name) {
    for (size_t i = 0; i < std::size(kEntries); ++i)
      if (std::strcmp(kEntries[i].name, name) == 0)
        return reinterpret_cast<F>(reinterpret_cast<void (*)()>(glCltProcTable.entries[i]));
    return nullptr;
  }
  std::unique_ptr<GlContext> gc{new GlContext()};
  GlDispatchTable probes = probeTable();
  GlThreadBlock tb{};
  void* savedSlot = nullptr;
  GlContext* savedContext = nullptr;
};

TEST_F(Entries, EveryEntryReachesItsSlotOrImplementation) {
  ASSERT_EQ(glCltProcTable.count, 336);
  ASSERT_EQ(std::size(kEntries), 336u);
  std::map<Form, int> counts;
  std::set<std::string> names;
  for (size_t i = 0; i < std::size(kEntries); ++i) {
    const std::string n = kEntries[i].name;
    SCOPED_TRACE(std::to_string(i) + " gl" + n);
    ASSERT_NE(glCltProcTable.entries[i], nullptr);
    EXPECT_TRUE(names.insert(n).second) << "listed twice";
    Form f = formOf(n);
    counts[f]++;
    if (f != Form::Vertex && f != Form::AsIndexf && f != Form::Direct) {
      ASSERT_TRUE(kSlotOf.count(n));
    }
    if (n == "Flush" || n == "Finish") continue;  // they submit DMA buffers this context lacks
    if (f == Form::AsIndexf) continue;            // (ByteIndexesReachIndexfUnscaled)
    for (bool direct : {true, false}) {
      if (!direct && f != Form::Vertex) break;
      bool callsImplementation = (f == Form::Vertex && direct) || f == Form::Direct || f == Form::ListableAndDirect;
      // An entry that calls an implementation other than these is not called here, since the
      // implementation would work on this test's empty context; its own tests cover it.
      if (callsImplementation && !kBuilt.count(n)) continue;
      setDirectVertex(direct);
      reset();
      std::vector<uint64_t> args = kEntries[i].call(glCltProcTable.entries[i]);
      bool toSlot = f == Form::Listable || f == Form::ListableAndDirect || (f == Form::Vertex && !direct);
      if (toSlot) {
        if (n == "Bitmap") args.push_back(0);  // from the application, not a list
        EXPECT_EQ(hit.calls, 1);
        EXPECT_EQ(hit.slot, kSlotOf.at(n));
        EXPECT_EQ(hit.gc, gc.get());
        EXPECT_EQ(hit.args, args);
      } else {
        EXPECT_EQ(hit.calls, 0) << "reached slot " << hit.slot;
      }
      if (toSlot && f != Form::ListableAndDirect) {
        EXPECT_EQ(gc->glError, GLenum(GL_NO_ERROR));
      }
    }
  }
  EXPECT_EQ(counts[Form::Vertex], 98);
  EXPECT_EQ(counts[Form::Listable], 177);  // glHint is checked, so it reaches its slot
  EXPECT_EQ(counts[Form::ListableAndDirect], 1);
  EXPECT_EQ(counts[Form::Direct], 58);
  EXPECT_EQ(counts[Form::AsIndexf], 2);
}

// glFlush and glFinish do nothing on a thread without a current context, with
// and without a thread block (the runtime keeps every other entry from such a
// thread: Exports.WithoutCurrentContextCallsDoNothing).
TEST_F(Entries, FlushAndFinishWithoutCurrentContextDoNothing) {
  GlSetCurrentContext(&tb, nullptr);
  entry<void (*)()>("Flush")();
  entry<void (*)()>("Finish")();
  NtCurrentTeb()->glSlot = nullptr;  // a thread the driver never saw
  entry<void (*)()>("Flush")();
  entry<void (*)()>("Finish")();
}

TEST_F(Entries, GetErrorReturnsTheFirstErrorAndClearsBoth) {
  auto getError = entry<GLenum (*)()>("GetError");
  __glSetError(gc.get(), GL_INVALID_ENUM);
  __glSetUrpError(gc.get(), GL_INVALID_VALUE);
  EXPECT_EQ(getError(), GLenum(GL_INVALID_ENUM));
  EXPECT_EQ(gc->glError, GLenum(GL_NO_ERROR));
  EXPECT_EQ(gc->urpError, GLenum(GL_NO_ERROR));
  EXPECT_EQ(getError(), GLenum(GL_NO_ERROR));
  // Between glBegin and glEnd the call is itself the error, reported afterwards.
  gc->urp.flags.pf |= URP_PF_IN_BEGIN;
  __glSetError(gc.get(), GL_INVALID_VALUE);
  EXPECT_EQ(getError(), GLenum(GL_NO_ERROR));
  gc->urp.flags.pf &= ~URP_PF_IN_BEGIN;
  EXPECT_EQ(getError(), GLenum(GL_INVALID_VALUE));
  gc->urp.flags.pf |= URP_PF_IN_BEGIN;
  EXPECT_EQ(getError(), GLenum(GL_NO_ERROR));
  gc->urp.flags.pf &= ~URP_PF_IN_BEGIN;
  EXPECT_EQ(getError(), GLenum(GL_INVALID_OPERATION));
}

TEST_F(Entries, GetStringAnswersTheContextsStrings) {
  auto getString = entry<const GLubyte* (*)(GLenum)>("GetString");
  const std::pair<GLenum, const char*> cases[] = {
      {GL_VENDOR, "v"}, {GL_RENDERER, "r"}, {GL_VERSION, "1.1"}, {GL_EXTENSIONS, "e"}};
  for (auto [name, want] : cases) {
    EXPECT_STREQ(reinterpret_cast<const char*>(getString(name)), want);
    EXPECT_EQ(gc->glError, GLenum(GL_NO_ERROR));
  }
  EXPECT_EQ(getString(GL_VENDOR + 4), nullptr);
  EXPECT_EQ(gc->glError, GLenum(GL_INVALID_ENUM));
  gc->glError = GL_NO_ERROR;
  gc->urp.flags.pf |= URP_PF_IN_BEGIN;
  EXPECT_EQ(getString(GL_VENDOR), nullptr);
  EXPECT_EQ(gc->glError, GLenum(GL_INVALID_OPERATION));
}

// glIndexub and glIndexubv pass the index on as glIndexf, as it stands (an
// unsigned byte index is not scaled), inside glBegin too.
TEST_F(Entries, ByteIndexesReachIndexfUnscaled) {
  gc->urp.flags.pf |= URP_PF_IN_BEGIN;
  for (const GLubyte index : {GLubyte{7}, GLubyte{200}, GLubyte{255}})
    for (const bool vector : {false, true}) {
      reset();
      vector ? entry<void (*)(const GLubyte*)>("Indexubv")(&index) : entry<void (*)(GLubyte)>("Indexub")(index);
      EXPECT_EQ(hit.calls, 1);
      EXPECT_EQ(hit.slot, kSlotOf.at("Indexf"));
      EXPECT_EQ(hit.args, std::vector<uint64_t>{bits(static_cast<GLfloat>(index))});
      EXPECT_EQ(gc->glError, GLenum(GL_NO_ERROR));
    }
}

// glAreTexturesResident answers from the residency cache (tests/system); between
// glBegin and glEnd it is an error that writes no residences.
TEST_F(Entries, AreTexturesResidentInsideBeginIsAnError) {
  gc->urp.flags.pf |= URP_PF_IN_BEGIN;
  reset();
  GLuint names[2] = {1, 2};
  GLboolean residences[2] = {7, 7};
  auto resident = entry<GLboolean (*)(GLsizei, const GLuint*, GLboolean*)>("AreTexturesResident");
  EXPECT_EQ(resident(2, names, residences), GL_FALSE);
  EXPECT_EQ(residences[0], 7);
  EXPECT_EQ(residences[1], 7);
  EXPECT_EQ(gc->glError, GLenum(GL_INVALID_OPERATION));
  EXPECT_EQ(hit.calls, 0);
}
}  // namespace
