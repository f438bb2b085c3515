// The dispatch tables: slot order and kinds, the contents of every instance and
// where the instances agree and differ, the Begin and End setters, and the
// context's own tables.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "nt_test.h"
#include "oglnt/glcontext.h"

namespace {
using Words = std::array<const void*, GLSLOT_COUNT>;
// Lays a table out as an array of pointers so that slots can be compared by number. The table must
// consist of exactly GLSLOT_COUNT pointers, with nothing before, between or after them, or the
// copy would shift the slots or run past the array.
Words words(const GlDispatchTable& t) {
  Words w;
  std::memcpy(w.data(), &t, sizeof t);
  return w;
}
// Brings a function pointer into the form that words() gives. The bytes are copied because a
// function pointer does not convert implicitly to const void*.
template <class F>
const void* word(F* f) {
  const void* w;
  std::memcpy(&w, &f, sizeof w);
  return w;
}

// Slot kinds as the slot order gives them, written out independently.
bool isSpare(int n) { return n == 149 || n == 269 || n == 270 || (n >= 307 && n <= 316); }
// These slots number 6 single ones, 4 from 264 to 267 and 30 from 271 to 300, which makes the 40
// counted below.
bool isNonListable(int n) {
  return n == 123 || n == 124 || n == 190 || n == 191 || n == 200 || n == 259 || (n >= 264 && n <= 267) ||
         (n >= 271 && n <= 300);
}
bool isListable(int n) { return !isSpare(n) && !isNonListable(n); }
// Slots 2 to 67 are 66 and 69 to 100 are 32, together 98. The gap at 68 is Clear, which can go
// into a list but carries no vertex data.
bool isVertexData(int n) { return (n >= 2 && n <= 67) || (n >= 69 && n <= 100); }

// 'V' __no_op_void, 'Z' __no_op, 'I' __no_op_int, 'E' empty.
char expectedNoop(int n) {
  // Empty and spare are different things: slot 317 is in use but empty in this table, while the
  // spare slots 269 and 307 hold a no-op.
  if (n == 149 || (n >= 317 && n <= 328)) return 'E';
  if (n == 316) return 'I';
  static const std::set<int> zero = {259, 265, 266, 271, 272, 299, 300, 307, 313, 314};
  return zero.count(n) ? 'Z' : 'V';
}
// Takes the return and argument types from the pointer itself, so that it is compared with the
// no-op instances of exactly that signature.
template <class R, class... A>
char noopKind(R (*f)(GlContext*, A...)) {
  using F = R (*)(GlContext*, A...);
  if (!f) return 'E';
  // Decided at compile time, so the void no-op is not compared with a pointer that returns a
  // value, which would not compile.
  if constexpr (std::is_void_v<R>) {
    if (f == static_cast<F>(__no_op_void<A...>)) return 'V';
  }
  if (f == static_cast<F>(__no_op<R, A...>)) return 'Z';
  if (f == static_cast<F>(__no_op_int<R, A...>)) return 'I';
  // No expected character is '?', so a slot holding anything but a known no-op fails the
  // comparison.
  return '?';
}

// One row per slot, read from the slot table; the checks run over the rows.
struct SlotRow {
  int n;
  const char* name;
  const char* kind;  // null for a spare slot
};
// Built by including the slot list with macros that turn an entry into a row, with name and kind
// as strings. The macros are undefined afterwards because a later test includes the same list with
// other definitions.
constexpr SlotRow kSlotRows[] = {
#define GLSLOT(N, UPPER, Name, Kind, Impl, Noop) {N, #Name, #Kind},
#define GLSLOT_SPARE(N, Noop) {N, nullptr, nullptr},
#include "oglnt/frontend/glslots.def"
#undef GLSLOT
#undef GLSLOT_SPARE
};

TEST(SlotOrder, KindsCountsAndTheCommandsOfTheClientTable) {
  int vertex = 0, listable = 0, nonListable = 0, spare = 0;
  std::set<std::string> slotted;
  for (const SlotRow& r : kSlotRows) {
    // Spare rows are handled first, since building a std::string from their null kind is undefined
    // behaviour.
    if (!r.kind) {
      EXPECT_TRUE(isSpare(r.n)) << r.n;
      spare++;
      continue;
    }
    std::string kind = r.kind;
    bool list = kind == "VERTEX" || kind == "LIST" || kind == "LIST_FLAG";
    EXPECT_EQ(list, isListable(r.n)) << r.name;
    EXPECT_EQ(kind == "VERTEX", isVertexData(r.n)) << r.name;
    // The bools count as 0 or 1.
    vertex += kind == "VERTEX";
    listable += list;
    nonListable += !list;
    // The insertion reports false for a name already present, so a command listed in two slots
    // fails here.
    EXPECT_TRUE(slotted.insert(r.name).second) << r.name;
  }
  EXPECT_EQ(vertex, 98);
  EXPECT_EQ(listable, 276);
  EXPECT_EQ(nonListable, 40);
  // With 276 listable and 40 non-listable slots, the 13 spare ones bring the total to 329, which
  // is slots 0 to 328.
  EXPECT_EQ(spare, 13);
  // Slots that callers outside the fillers name.
  EXPECT_EQ(GLSLOT_BEGIN, 0);
  EXPECT_EQ(GLSLOT_END, 1);
  EXPECT_EQ(GLSLOT_VERTEX2FV, 3);
  EXPECT_EQ(GLSLOT_VERTEX3FV, 11);
  EXPECT_EQ(GLSLOT_NORMAL3FV, 27);
  EXPECT_EQ(GLSLOT_COLOR4FV, 55);
  EXPECT_EQ(GLSLOT_CLEAR, 68);
  EXPECT_EQ(GLSLOT_TEXCOORD4FV, 94);
  EXPECT_EQ(GLSLOT_MATERIALFV, 103);
  EXPECT_EQ(GLSLOT_MATERIALIV, 104);
  EXPECT_EQ(GLSLOT_ENABLE, 107);
  EXPECT_EQ(GLSLOT_DISABLE, 108);
  EXPECT_EQ(GLSLOT_LIGHTFV, 132);
  EXPECT_EQ(GLSLOT_LIGHTIV, 133);
  EXPECT_EQ(GLSLOT_LIGHTMODELFV, 136);
  EXPECT_EQ(GLSLOT_LIGHTMODELIV, 137);
  EXPECT_EQ(GLSLOT_BITMAP, 199);
  EXPECT_EQ(GLSLOT_READPIXELS, 200);
  EXPECT_EQ(GLSLOT_SELECTBUFFER, 264);
  EXPECT_EQ(GLSLOT_ISENABLED, 272);
  EXPECT_EQ(GLSLOT_GETERROR, 300);
  EXPECT_EQ(GLSLOT_HINT, 301);
  EXPECT_EQ(GLSLOT_DRAWPIXELS, 306);
  EXPECT_EQ(GLSLOT_PRIORITIZETEXTURES, 328);
  // The 316 commands with a slot and the 20 without make the client table.
  const std::set<std::string> slotless = {"Finish",
                                          "Flush",
                                          "Indexub",
                                          "Indexubv",
                                          "ColorPointer",
                                          "EdgeFlagPointer",
                                          "IndexPointer",
                                          "NormalPointer",
                                          "TexCoordPointer",
                                          "VertexPointer",
                                          "InterleavedArrays",
                                          "EnableClientState",
                                          "DisableClientState",
                                          "GetPointerv",
                                          "GenTextures",
                                          "DeleteTextures",
                                          "IsTexture",
                                          "AreTexturesResident",
                                          "PushClientAttrib",
                                          "PopClientAttrib"};
  // The client table's names come from a separate list, so the comparison below is not one of the
  // slot list with itself.
  std::set<std::string> table;
#define GL11(Name, Ret, Params, Args) table.insert(#Name);
#include "gl11procs.def"
#undef GL11
  std::set<std::string> both = slotted;
  both.insert(slotless.begin(), slotless.end());
  // 316 + 20 = 336 holds just when the two sets share no name. The equality after it then finds
  // names missing on either side.
  EXPECT_EQ(both.size(), 336u);
  EXPECT_EQ(both, table);
}

class Instances : public ::testing::Test {
 protected:
  // The tables as creation leaves them: allocated, then filled through the
  // context's board procedure vector.
  void SetUp() override {
    // A fatal check: if creation fails, the rest of the set-up and the test body are skipped and
    // do not run on null tables.
    ASSERT_TRUE(__glCreateImmedTables(gc.get()));
    _ql_init_context(gc.get());
    _ql_init_tables(gc.get());
  }
  void TearDown() override { __glDestroyImmedTables(gc.get()); }
  std::unique_ptr<GlContext> gc{new GlContext()};
};

TEST_F(Instances, ImmediateTablesAtCreation) {
  const GlDispatchState& d = gc->dispatch;
  ASSERT_NE(d.GlHwImmedTable, d.GlSwImmedTable);
  EXPECT_EQ(d.GlCurrentTable, d.GlHwImmedTable);
  EXPECT_EQ(d.GlCurrentImmedTable, d.GlHwImmedTable);
  EXPECT_EQ(d.vertexProcs, &HWprocp);
  // The software procedures are held by value in the context, so their contents are compared,
  // whereas the vertex procedures are a pointer to the shared hardware set.
  EXPECT_EQ(std::memcmp(&d.swProcs, &SWprocp, sizeof SWprocp), 0);
  Words hw = words(*d.GlHwImmedTable);
  EXPECT_EQ(hw, words(*d.GlSwImmedTable));
  // Checks both directions at once: a spare slot must be null, and a slot in use must not be.
  for (int n = 0; n < GLSLOT_COUNT; ++n) EXPECT_EQ(hw[n] == nullptr, isSpare(n)) << n;
  const GlDispatchTable& t = *d.GlHwImmedTable;
  EXPECT_EQ(t.Begin, __glimql_BeginTS);
  EXPECT_EQ(t.End, __QL_EndTS);
  EXPECT_EQ(t.Vertex3fv, __QL_Vertex3fvTS);
  EXPECT_EQ(t.Color4ubv, __QL_Color4ubvTS);
  EXPECT_EQ(t.TexCoord4sv, __QL_TexCoord4svTS);
  EXPECT_EQ(t.Clear, __QL_ClearTS);
  EXPECT_EQ(t.Enable, __glimql_EnableTS);
  EXPECT_EQ(t.Bitmap, __QL_BitmapTS);
  EXPECT_EQ(t.PixelStorei, __glimql_PixelStoreiTS);
  EXPECT_EQ(t.ReadPixels, __glimql_ReadPixelsTS);
  EXPECT_EQ(t.SelectBuffer, __glim_SelectBufferTS);
  EXPECT_EQ(t.IsEnabled, __glimql_IsEnabledTS);
  EXPECT_EQ(t.GetError, __glim_GetErrorTS);
  EXPECT_EQ(t.Hint, __glimql_HintTS);
  EXPECT_EQ(t.PrioritizeTextures, __glim_PrioritizeTexturesTS);
}

TEST_F(Instances, ListCompileTablesDifferFromImmediateInTheListableSlots) {
  Words q = words(__glqlLCompTable), u = words(__glurpLCompTable);
  Words im = words(*gc->dispatch.GlHwImmedTable);
  EXPECT_EQ(q, u);
  for (int n = 0; n < GLSLOT_COUNT; ++n) {
    SCOPED_TRACE(n);
    // ReadPixels and SelectBuffer are tested before the general rule. They are not listable, so
    // the last branch would expect them to match the immediate table, but here they are empty.
    if (isSpare(n) || n == GLSLOT_READPIXELS || n == GLSLOT_SELECTBUFFER) {
      EXPECT_EQ(q[n], nullptr);
    } else if (isListable(n)) {
      EXPECT_NE(q[n], nullptr);
      // A listable command must be recorded and not executed, so finding the immediate function in
      // this slot would be a mistake.
      EXPECT_NE(q[n], im[n]);
    } else {
      EXPECT_EQ(q[n], im[n]);  // the queries and list commands act at once
    }
  }
  EXPECT_EQ(__glqlLCompTable.Vertex3fv, __gllc_Vertex3fvTS);
  EXPECT_EQ(__glqlLCompTable.Bitmap, __gllc_BitmapTS);
  EXPECT_EQ(__glqlLCompTable.GetIntegerv, __glim_GetIntegervTS);
  EXPECT_EQ(__glqlLCompTable.IsEnabled, __glimql_IsEnabledTS);
}

TEST_F(Instances, NoopTable) {
  std::string want, got;
  // One character per slot, so the position of a difference between the two strings is the slot
  // number. This needs the rows of the slot list to be in slot order with none left out.
  for (int n = 0; n < GLSLOT_COUNT; ++n) want += expectedNoop(n);
#define GLSLOT(N, UPPER, Name, Kind, Impl, Noop) got += noopKind(__glNoopTable.Name);
#define GLSLOT_SPARE(N, Noop) got += noopKind(__glNoopTable.spare##N);
#include "oglnt/frontend/glslots.def"
#undef GLSLOT
#undef GLSLOT_SPARE
  EXPECT_EQ(got, want);
  // The no-ops must also return the right neutral value for their type: zero for a list name, null
  // for a string.
  EXPECT_EQ(__glNoopTable.GenLists(gc.get(), 5), 0u);
  EXPECT_EQ(__glNoopTable.GetString(gc.get(), GL_VENDOR), nullptr);
  EXPECT_EQ(__glNoopTable.RenderMode(gc.get(), GL_SELECT), 0);
  EXPECT_EQ(__no_error(gc.get()), 0);
}

TEST_F(Instances, VertexProcsDifferInAllButIndex) {
  const void* const* hw = reinterpret_cast<const void* const*>(&HWprocp);
  const void* const* sw = reinterpret_cast<const void* const*>(&SWprocp);
  // Index 2 must be the same in both sets and the other twelve must differ, so a function shared
  // by accident fails as well as an Index entry that was split.
  for (int i = 0; i < 13; ++i) EXPECT_EQ(hw[i] == sw[i], i == 2) << i;
  EXPECT_EQ(HWprocp.Begin, __glimql_BeginTS);
  EXPECT_EQ(HWprocp.Vertex3fv, __glimql_Vertex3fvTS);
  EXPECT_EQ(HWprocp.End, __glimql_EndTS);
  EXPECT_EQ(SWprocp.Begin, __glimql_slow_BeginTS);
  EXPECT_EQ(SWprocp.Vertex4dv, __QL_Vertex4dvTS);
  EXPECT_EQ(SWprocp.End, __QL_EndTS);
  EXPECT_EQ(SWprocp.Indexfv, __glimql_IndexfvTS);
}

// Each setter writes its one slot and nothing else.
TEST_F(Instances, BeginAndEndSettersWriteOneSlot) {
  // Slow comes before fast for both commands. The tables start with the fast Begin, so slow
  // changes it and fast changes it back; End starts as __QL_EndTS, which neither End setter
  // writes. A setter that did nothing would thus be noticed each time.
  struct Case {
    void (*setter)(GlDispatchTable*);
    int slot;
    const void* fn;
  } cases[] = {{init_begin_slow_table, GLSLOT_BEGIN, word(__glimql_slow_BeginTS)},
               {init_begin_fast_table, GLSLOT_BEGIN, word(__glimql_BeginTS)},
               {init_end_slow_table, GLSLOT_END, word(__glimql_slow_EndTS)},
               {init_end_fast_table, GLSLOT_END, word(__glimql_EndTS)}};
  GlDispatchTable* t = gc->dispatch.GlSwImmedTable;
  for (const Case& c : cases) {
    Words before = words(*t);
    c.setter(t);
    Words after = words(*t);
    // The old snapshot is edited to what the table should now hold and then compared whole, so a
    // write to any other slot also fails.
    before[c.slot] = c.fn;
    EXPECT_EQ(after, before) << c.slot;
  }
}

// Either table failing to allocate leaves nothing allocated and no table set.
TEST(ImmedTables, CreationFailureLeavesNothing) {
  // There are two tables, so failing the second allocation is the case where the first one has to
  // be given back.
  for (unsigned failing : {1u, 2u}) {
    std::unique_ptr<GlContext> gc{new GlContext()};
    unsigned live = NtTestLiveBlocks();
    NtTestFailAllocation(failing);
    EXPECT_FALSE(__glCreateImmedTables(gc.get()));
    NtTestFailAllocation(0);
    EXPECT_EQ(NtTestLiveBlocks(), live);
    // The pointers must be null, not merely freed, because the destroy call below runs on this
    // same context.
    EXPECT_EQ(gc->dispatch.GlHwImmedTable, nullptr);
    EXPECT_EQ(gc->dispatch.GlSwImmedTable, nullptr);
    EXPECT_EQ(gc->dispatch.GlCurrentTable, nullptr);
    __glDestroyImmedTables(gc.get());  // harmless on a context without tables
  }
}
}  // namespace
