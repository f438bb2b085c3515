// List records: every opcode's size function and executor against the
// payload-size column of the opcode table, the records the compile members
// write byte by byte, and every generated executor calling its slot with the
// arguments its compile member was given.
#include <array>
#include <bit>
#include <limits>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <type_traits>
#include "dlist_fixture.h"

namespace {
// Sizes are payload bytes, without the 4-byte opcode word in front of each record.
struct OpSize {
  uint32_t op;
  uint32_t bytes;
};
// The payload-size column of the opcode table for the fixed-size records.
const OpSize kFixedSizes[] = {
    {0, 4}, {2, 4}, {3, 4}, {5, 4}, {6, 24}, {7, 12}, {8, 12}, {9, 8}, {10, 4}, {11, 12}, {12, 8}, {13, 4},
    {14, 32}, {15, 16}, {16, 16}, {17, 8}, {18, 4}, {19, 16}, {20, 8}, {21, 4}, {22, 0}, {23, 8}, {24, 4},
    {25, 4}, {26, 4}, {27, 4}, {28, 4}, {29, 24}, {30, 12}, {31, 12}, {32, 8}, {33, 16}, {34, 8}, {35, 8},
    {36, 4}, {37, 24}, {38, 12}, {39, 12}, {40, 8}, {41, 32}, {42, 16}, {43, 16}, {44, 8}, {45, 32}, {46, 16},
    {47, 16}, {48, 8}, {49, 8}, {50, 4}, {51, 4}, {52, 4}, {53, 16}, {54, 8}, {55, 8}, {56, 4}, {57, 24},
    {58, 12}, {59, 12}, {60, 8}, {61, 32}, {62, 16}, {63, 16}, {64, 8}, {65, 16}, {66, 8}, {67, 8}, {68, 4},
    {69, 24}, {70, 12}, {71, 12}, {72, 8}, {73, 32}, {74, 16}, {75, 16}, {76, 8}, {77, 36}, {78, 8}, {79, 4},
    {80, 8}, {82, 8}, {84, 4}, {85, 8}, {86, 12}, {88, 12}, {90, 8}, {92, 8}, {94, 8}, {95, 4}, {96, 12},
    {98, 12}, {100, 4}, {101, 8}, {103, 16}, {104, 4}, {105, 12}, {107, 12}, {109, 8}, {110, 8}, {111, 12},
    {113, 12}, {115, 16}, {117, 12}, {119, 12}, {121, 0}, {122, 4}, {123, 4}, {124, 0}, {125, 4}, {126, 4},
    {127, 4}, {128, 16}, {129, 4}, {130, 16}, {131, 4}, {132, 8}, {133, 4}, {134, 4}, {135, 4}, {136, 4},
    {137, 8}, {138, 4}, {139, 4}, {140, 0}, {141, 4}, {146, 20}, {147, 12}, {148, 40}, {149, 24}, {150, 8},
    {151, 4}, {152, 16}, {153, 8}, {154, 12}, {155, 4}, {156, 20}, {157, 8}, {158, 8}, {159, 8}, {160, 4},
    {161, 12}, {162, 12}, {163, 4}, {164, 8}, {165, 8}, {166, 8}, {170, 4}, {171, 20}, {173, 16}, {174, 48},
    {175, 0}, {176, 64}, {177, 128}, {178, 4}, {179, 64}, {180, 128}, {181, 48}, {182, 0}, {183, 0},
    {184, 32}, {185, 16}, {186, 24}, {187, 12}, {188, 24}, {189, 12}, {190, 16}, {191, 8}, {192, 4}, {193, 4},
    {194, 4}, {197, 28}, {198, 32}, {199, 24}, {200, 32}, {201, 8}, {208, 4}, {210, 4}, {212, 12}, {213, 28},
    {214, 32}, {215, 24}, {216, 48}, {217, 40}, {218, 44}, {219, 60}, {220, 12}, {221, 28}, {222, 32},
    {223, 24}, {224, 48}, {225, 40}, {226, 44}, {227, 60}, {228, 12}, {229, 28}, {230, 32}, {231, 24},
    {232, 48}, {233, 40}, {234, 44}, {235, 60}, {253, 28}, {254, 0},
};

// The counted and client-data records, with the leading fields that give
// their size: {op, {payload words}, size}.
struct Counted {
  uint32_t op;
  // Only the words that decide the size are given; the test fills the rest of the payload with
  // zeros.
  std::vector<uint32_t> lead;
  uint32_t bytes;
};
// For example, five GL_3_BYTES names take two lead words (8 bytes) and 15 bytes of names padded to
// 16, which gives 24. Three fog-independent 16-bit map values likewise take 8 + 6, padded to 16.
const Counted kCountedSizes[] = {
    {1, {5, GL_3_BYTES}, 24},
    {4, {10, 3}, 32},
    {81, {GL_FOG_COLOR}, 20},
    {83, {GL_FOG_DENSITY}, 8},
    {87, {GL_LIGHT0, GL_SPOT_DIRECTION}, 20},
    {89, {GL_LIGHT0, GL_AMBIENT}, 24},
    {91, {GL_LIGHT_MODEL_AMBIENT}, 20},
    {93, {GL_LIGHT_MODEL_TWO_SIDE}, 8},
    {97, {GL_FRONT, GL_SHININESS}, 12},
    {99, {GL_FRONT, GL_COLOR_INDEXES}, 20},
    {102, {}, 148},
    {106, {GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR}, 24},
    {108, {GL_TEXTURE_2D, GL_TEXTURE_WRAP_S}, 12},
    {112, {GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR}, 24},
    {114, {GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE}, 12},
    {116, {GL_S, GL_OBJECT_PLANE}, 40},
    {118, {GL_S, GL_EYE_PLANE}, 24},
    {120, {GL_S, GL_TEXTURE_GEN_MODE}, 12},
    {142, {0, 0, 0, 0, GL_MAP1_VERTEX_3, 2}, 48},
    {143, {GL_MAP1_COLOR_4, 0, 0, 2}, 48},
    {144, {0, 0, 0, 0, 0, 0, 0, 0, GL_MAP2_VERTEX_3, 2, 2}, 92},
    {145, {GL_MAP2_TEXTURE_COORD_2, 0, 0, 2, 0, 0, 3}, 76},
    {167, {GL_PIXEL_MAP_R_TO_R, 3}, 20},
    {168, {GL_PIXEL_MAP_R_TO_R, 3}, 20},
    {169, {GL_PIXEL_MAP_R_TO_R, 3}, 16},
    {172, {}, 4},
    {195, {GL_TEXTURE_1D, 0, 0, 2, GL_RGBA, GL_UNSIGNED_BYTE, 8}, 36},
    {196, {GL_TEXTURE_2D, 0, 0, 0, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, 8}, 44},
    {202, {2}, 20},
    {211, {10, 3}, 32},
    // Prim forms of two vertices: the count in the first inner word.
    {236, {0, 0, 0, 2}, 28},
    {237, {0, 0, 0, 2}, 60},
    {238, {0, 0, 0, 0, 2}, 68},
    {239, {0, 0, 2}, 52},
    {240, {0, 0, 0, 2}, 100},
    {241, {0, 0, 0, 2}, 84},
    {242, {0, 0, 0, 0, 2}, 92},
    {243, {0, 0, 0, 2}, 124},
    {244, {2}, 28},
    {245, {2}, 52},
    {246, {0, 0, 0, 0, 2}, 68},
    {247, {0, 0, 2}, 52},
    {248, {0, 0, 0, 2}, 100},
    {249, {0, 0, 0, 2}, 84},
    {250, {0, 0, 0, 0, 2}, 92},
    {251, {0, 0, 0, 2}, 124},
    {252, {12}, 12},
    {255, {3}, 12},
};

// The recording immediate table: the slot each call reached and its
// arguments, a pointer argument as the bytes it points at.
struct Call {
  // Stays -1 until a recording slot is called, so a replay that reaches no slot is told apart from
  // one that reaches slot 0.
  int slot = -1;
  // Each argument is kept as its raw bits, widened to 64, so arguments of different types compare
  // in one vector.
  std::vector<uint64_t> args;
  std::vector<uint8_t> pointed;
} last;
// Applies to each pointer argument separately and must be set before the call: a command with two
// pointers has this many bytes copied from both.
size_t pointedBytes;  // what a pointer argument of the next call holds

template <class T>
void keep(T v) {
  // Pointers are compared by what they point at. The direct call passes a static array while the
  // replay passes an address inside the list record, so the addresses themselves differ.
  if constexpr (std::is_pointer_v<T>) {
    const auto* b = reinterpret_cast<const uint8_t*>(v);
    // A null pointer adds no bytes, so it shows up as missing data rather than being read.
    if (b) last.pointed.insert(last.pointed.end(), b, b + pointedBytes);
  } else {
    // Zeroed first because the copy fills only sizeof v bytes; the upper bytes of a narrower
    // argument would otherwise be indeterminate and the comparison unreliable.
    uint64_t w = 0;
    std::memcpy(&w, &v, sizeof v);
    last.args.push_back(w);
  }
}
// S is fixed by the table row, while R and A are deduced from the type of the table member the
// function is assigned to. One template thus fits every signature.
template <int S, class R, class... A>
R record(GlContext*, A... a) {
  // Replaces the whole previous call first, since keep() appends and would otherwise add to old
  // arguments.
  last = Call{S, {}, {}};
  (keep(a), ...);
  // Gives a zero value for commands that return something and is also valid when R is void.
  return R();
}
GlDispatchTable recordingTable() {
  GlDispatchTable t{};
// Each slot row stores a recorder that carries the row's own number, so two slots of the same
// signature can still be told apart. Spare rows expand to nothing and keep the initial value.
#define GLSLOT(N, UPPER, Name, Kind, Impl, Noop) t.Name = record<N>;
#define GLSLOT_SPARE(N, Noop)
#include "oglnt/frontend/glslots.def"
#undef GLSLOT
#undef GLSLOT_SPARE
  return t;
}

using Records = Lists;

// Size function, executor and the table's column agree for all 250 opcodes.
TEST_F(Records, SizeFunctionsExecutorsAndTheColumnAgree) {
  // Executors run against this table, so the mostly zero payloads below reach the recorder instead
  // of the real immediate-mode commands.
  const GlDispatchTable quiet = recordingTable();
  const GlDispatchTable* saved = gc->dispatch.GlCurrentImmedTable;
  std::map<uint32_t, std::vector<uint32_t>> payloads;
  std::map<uint32_t, uint32_t> expected;
  for (const OpSize& s : kFixedSizes) payloads[s.op] = {}, expected[s.op] = s.bytes;
  for (const Counted& c : kCountedSizes) payloads[c.op] = c.lead, expected[c.op] = c.bytes;
  // The map merges duplicates, so an opcode listed twice or left out of both tables makes the
  // count differ from 250.
  ASSERT_EQ(expected.size(), 250u);
  // Also covers the six unassigned opcodes, which must have a null entry in both tables.
  for (uint32_t op = 0; op < 256; ++op) {
    const bool assigned = expected.count(op) != 0;
    EXPECT_EQ(__glListExecTable[op] != nullptr, assigned) << op;
    EXPECT_EQ(__glListSizeTable[op] != nullptr, assigned) << op;
  }
  for (const auto& [op, lead] : payloads) {
    // 64 words are 256 bytes, more than the largest expected payload of 148, so size functions and
    // executors stay inside the buffer.
    std::vector<uint32_t> words(64, 0);
    std::copy(lead.begin(), lead.end(), words.begin());
    const auto* p = reinterpret_cast<const uint8_t*>(words.data());
    EXPECT_EQ(__glListSizeTable[op](p), expected[op]) << "size of " << op;
    // The walks over a list step by the fixed size where the opcode gives one.
    if (dl::kFixedPayload[op] != dl::kSizeVaries) {
      EXPECT_EQ(dl::kFixedPayload[op], expected[op]) << "fixed size of " << op;
    }
    // Records that hold a pointer to what the list owns run in the client tests.
    if (op == 109 || op == 110 || op == 192 || op == 193 || op == 210) continue;
    gc->dispatch.GlCurrentImmedTable = &quiet;
    // An executor returns the payload size it consumed. It must match the size function, or
    // running a list and walking it would step to different records.
    EXPECT_EQ(__glListExecTable[op](gc, p), expected[op]) << "executor of " << op;
    gc->dispatch.GlCurrentImmedTable = saved;
  }
  // Clears an error an executor may have raised on its zero payload.
  glGetError();
}

// Records as the compile members write them, word by word.
struct Written {
  const char* what;
  std::function<void()> compile;
  // The full record, opcode word first, with narrower values packed into words and unused bytes
  // zero.
  std::vector<uint32_t> words;
};

TEST_F(Records, CompileMembersWriteTheirRecordsExactly) {
  // These are the floats nearest 1/255 and 1/65535. Signed bytes and shorts map by (2c + 1) / (2^n
  // - 1), so a zero component becomes one of these: byte -128 gives -255/255 = -1, 127 gives 1,
  // and 0 gives 1/255.
  const float k255 = std::bit_cast<float>(0x3B808081u), k65535 = std::bit_cast<float>(0x37800080u);
  const double eq[4] = {1.5, -2, 3, 4};
  const GLfloat spot[3] = {1, 2, 3};
  const GLushort map3[3] = {0x1111, 0x2222, 0x3333};
  // Five names of three bytes each. The last record word holds only three of the bytes, so its top
  // byte shows whether the padding is zero.
  const uint8_t names3[15] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  // Gives one 32-bit half of a double as it lies in memory, half 0 being the first four bytes.
  const auto d = [](double v, int half) {
    uint32_t w[2];
    std::memcpy(w, &v, 8);
    return w[half];
  };
  // The rows cover conversion to float, values kept in their own type, doubles placed ahead of the
  // integers whatever the parameter order, and padding. A call that cannot be recorded leaves an
  // Error record with its code. The count 0x40000000 is refused because that many floats need 2^32
  // bytes, which wraps to 0 in 32 bits.
  const Written cases[] = {
      {"Color3ub", [] { glColor3ub(255, 0, 0); }, {LISTOP_Color4fv, fw(1), fw(0), fw(0), fw(1)}},
      {"Color4b", [] { glColor4b(-128, 127, 0, 0); }, {LISTOP_Color4fv, fw(-1), fw(1), fw(k255), fw(k255)}},
      {"Normal3s", [] { glNormal3s(32767, 0, -32768); }, {LISTOP_Normal3fv, fw(1), fw(k65535), fw(-1)}},
      {"Vertex4d", [] { glVertex4d(2, 4, 6, 2); }, {LISTOP_Vertex4fv, fw(2), fw(4), fw(6), fw(2)}},
      {"Vertex4dv", [] { const GLdouble v[4] = {2, 4, 6, 2}; glVertex4dv(v); },
       {LISTOP_Vertex4fv, fw(2), fw(4), fw(6), fw(2)}},
      {"TexCoord1i", [] { glTexCoord1i(5); }, {LISTOP_TexCoord1fv, fw(5)}},
      {"Vertex2s", [] { glVertex2s(-3, 7); }, {LISTOP_Vertex2fv, fw(-3), fw(7)}},
      {"Indexs", [] { glIndexs(-2); }, {LISTOP_Indexsv, 0xFFFE}},
      {"EdgeFlag", [] { glEdgeFlag(GL_FALSE); }, {LISTOP_EdgeFlagv, 0}},
      {"RasterPos2d", [] { glRasterPos2d(1.5, -2); }, {LISTOP_RasterPos2dv, d(1.5, 0), d(1.5, 1), d(-2, 0), d(-2, 1)}},
      {"Rectsv", [] { const GLshort a[2] = {1, 2}, b[2] = {3, 4}; glRectsv(a, b); }, {LISTOP_Rectsv, 0x20001, 0x40003}},
      {"ClipPlane", [&] { glClipPlane(GL_CLIP_PLANE0 + 1, eq); },
       {LISTOP_ClipPlane, d(1.5, 0), d(1.5, 1), d(-2, 0), d(-2, 1), d(3, 0), d(3, 1), d(4, 0), d(4, 1),
        GL_CLIP_PLANE0 + 1}},
      {"TexGend", [&] { glTexGend(GL_T, GL_TEXTURE_GEN_MODE, 1.5); }, {LISTOP_TexGend, d(1.5, 0), d(1.5, 1), GL_T, GL_TEXTURE_GEN_MODE}},
      {"MapGrid2d", [&] { glMapGrid2d(7, 1.5, -2, 9, 3, 4); },
       {LISTOP_MapGrid2d, d(1.5, 0), d(1.5, 1), d(-2, 0), d(-2, 1), d(3, 0), d(3, 1), d(4, 0), d(4, 1), 7, 9}},
      {"MapGrid1f", [] { glMapGrid1f(7, 1.5f, -2); }, {LISTOP_MapGrid1f, 7, fw(1.5f), fw(-2)}},
      {"ColorMask", [] { glColorMask(1, 0, 1, 1); }, {LISTOP_ColorMask, 0x01010001}},
      {"LineStipple", [] { glLineStipple(3, 0xABCD); }, {LISTOP_LineStipple, 3, 0xABCD}},
      {"Lightfv spot", [&] { glLightfv(GL_LIGHT1, GL_SPOT_DIRECTION, spot); },
       {LISTOP_Lightfv, GL_LIGHT1, GL_SPOT_DIRECTION, fw(1), fw(2), fw(3)}},
      {"Lightfv bad", [&] { glLightfv(GL_LIGHT1, GL_RGB, spot); }, {LISTOP_Error, GL_INVALID_ENUM}},
      {"PixelMapusv", [&] { glPixelMapusv(GL_PIXEL_MAP_I_TO_R, 3, map3); },
       {LISTOP_PixelMapusv, GL_PIXEL_MAP_I_TO_R, 3, 0x22221111, 0x3333}},
      {"PixelMapfv negative", [] { glPixelMapfv(GL_PIXEL_MAP_I_TO_R, -3, nullptr); }, {LISTOP_Error, GL_INVALID_VALUE}},
      {"PixelMapfv huge", [] { glPixelMapfv(GL_PIXEL_MAP_I_TO_R, 0x40000000, nullptr); }, {LISTOP_Error, GL_INVALID_VALUE}},
      {"CallLists 3 bytes", [&] { glCallLists(5, GL_3_BYTES, names3); },
       {LISTOP_CallLists, 5, GL_3_BYTES, 0x04030201, 0x08070605, 0x0C0B0A09, 0x000F0E0D}},
      {"CallLists bad type", [&] { glCallLists(5, GL_RGB, names3); }, {LISTOP_Error, GL_INVALID_ENUM}},
      {"PrioritizeTextures 0", [] { glPrioritizeTextures(0, nullptr, nullptr); }, {LISTOP_PrioritizeTextures, 0}},
      {"CallList", [] { glCallList(77); }, {LISTOP_CallList, 77}},
      {"End", [] { glEnd(); }, {LISTOP_End}},
  };
  for (const Written& c : cases) {
    // (a list of set bytes deleted first, whose memory the next may take: pads are zeroed)
    glNewList(2, GL_COMPILE);
    for (int k = 0; k < 64; ++k) glColor4ub(0xFF, 0xFF, 0xFF, 0xFF);
    glEndList();
    // Must come before list 1 is compiled, so that its storage can be handed out again with old
    // contents in it.
    glDeleteLists(2, 1);
    glNewList(1, GL_COMPILE);
    c.compile();
    glEndList();
    // Stops the test here, because the next step needs the list.
    ASSERT_NE(find(1), nullptr) << c.what;
    std::vector<uint32_t> got = recordWords(find(1));
    EXPECT_EQ(got, c.words) << c.what;
    // Drops any error this case left, so that it cannot carry over into the next one.
    glGetError();
  }
}
// ---- Every generated executor calls its slot with its arguments ------------------
template <class T>
T argument(int i) {
  // The arrays are static because the caller receives a pointer into them that must outlive this
  // call. Their neighbouring elements differ, so a shifted or truncated copy is noticed.
  static const GLdouble doubles[16] = {1.5, -2.25, 3.125, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16.5};
  static const GLfloat floats[16] = {0.5f, -1.75f, 2.5f, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15.5f};
  static const GLint ints[16] = {-7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22};
  static const GLshort shorts[16] = {-3, 4, 5, 6};
  static const GLboolean bools[4] = {1};
  // Pointers to types not named here all view the integer array; only the bytes matter, as both
  // sides of the comparison read the same ones.
  if constexpr (std::is_pointer_v<T>) {
    using E = std::remove_cv_t<std::remove_pointer_t<T>>;
    if constexpr (std::is_same_v<E, GLdouble>) return doubles;
    else if constexpr (std::is_same_v<E, GLfloat>) return floats;
    else if constexpr (std::is_same_v<E, GLshort>) return shorts;
    else if constexpr (std::is_same_v<E, GLboolean>) return bools;
    else return reinterpret_cast<T>(ints);
  } else if constexpr (std::is_same_v<T, GLboolean>) {
    // Booleans alternate with the position: argument 0 is false, argument 1 true.
    return static_cast<T>(i & 1);
  } else if constexpr (std::is_floating_point_v<T>) {
    // Values such as 1.25 and 2.25 are exact in float as well as double, so no rounding enters the
    // comparison.
    return static_cast<T>(1.25 + i);
  } else {
    // The value depends on the position, so swapped arguments are caught: the first is 100, the
    // second 101.
    return static_cast<T>(100 + i);
  }
}

// The element size of a command's pointer parameter.
template <class F>
struct PointerElement;
template <class R, class... A>
struct PointerElement<R(GlContext*, A...)> {
  // Sums the pointed-at sizes over the parameters, with 0 for those that are not pointers. The sum
  // is the element size when the command has one pointer; with several it would be their total.
  static constexpr size_t size = (size_t{0} + ... + (std::is_pointer_v<A> ? sizeof(std::remove_pointer_t<A>) : 0));
};

template <class A>
A pick(int i, int pnameAt, GLenum pname) {
  // The check is made at compile time because a GLenum cannot be static_cast to a pointer type,
  // and pick is instantiated for pointer parameters too.
  if constexpr (std::is_integral_v<A>) {
    // With the default position of -1 no argument matches, so each one keeps its generated value.
    if (i == pnameAt) return static_cast<A>(pname);
  }
  return argument<A>(i);
}

template <class F>
struct Invoke;
template <class R, class... A>
struct Invoke<R(GlContext*, A...)> {
  // The arguments of a call; the pname of a counted command is given.
  template <size_t... I>
  static void call(R (*f)(GlContext*, A...), GlContext* gc, [[maybe_unused]] int pnameAt, [[maybe_unused]] GLenum pname,
                   std::index_sequence<I...>) {
    f(gc, pick<A>(static_cast<int>(I), pnameAt, pname)...);
  }
  // Entry point for callers: it builds the positions 0 to n-1 from the signature and passes them
  // to the overload above.
  static void call(R (*f)(GlContext*, A...), GlContext* gc, int pnameAt = -1, GLenum pname = 0) {
    call(f, gc, pnameAt, pname, std::index_sequence_for<A...>{});
  }
};

class Replay : public Lists {
 protected:
  // Compiles one call, replays its record into the recording table and
  // compares what arrives with the same call made on the table directly.
  template <class F, class M>
  void check(const char* name, uint32_t op, size_t pointed, F* compile, M member, int pnameAt = -1,
             GLenum pname = 0) {
    // Serves both sides of the comparison: called directly for the expected result, and installed
    // later for the replay.
    const GlDispatchTable recording = recordingTable();
    // Set before the direct call and left unchanged, so both calls copy the same number of bytes.
    pointedBytes = pointed;
    Invoke<F>::call(recording.*member, gc, pnameAt, pname);
    // Copied because the replay overwrites last.
    const Call want = last;
    ASSERT_NE(want.slot, -1) << name;
    __glim_NewListTS(gc, 1, GL_COMPILE);
    Invoke<F>::call(compile, gc, pnameAt, pname);
    __glim_EndListTS(gc);
    const ListObject* l = find(1);
    ASSERT_NE(l, nullptr) << name;
    // Skips the leading word and the section box to reach the first record.
    const uint8_t* r = l->firstBlock->data() + 4 + sizeof(ListSectionBox);
    // When a section was closed before the record, an EndList stands here. The skip passes its
    // opcode, the next section's leading word and that section's box.
    if (dl::getWord(r) == LISTOP_EndList) r += 4 + 4 + sizeof(ListSectionBox);  // a section cut before it
    ASSERT_EQ(dl::getWord(r), op) << name;
    // Without this reset an executor that called nothing would pass on the result of the direct
    // call.
    last = Call{};
    const GlDispatchTable* saved = gc->dispatch.GlCurrentImmedTable;
    // Installed only around the executor, so compiling the list and deleting it run with the
    // context's own table.
    gc->dispatch.GlCurrentImmedTable = &recording;
    const uint32_t size = __glListExecTable[op](gc, r + 4);
    gc->dispatch.GlCurrentImmedTable = saved;
    EXPECT_EQ(size, __glListSizeTable[op](r + 4)) << name;
    EXPECT_EQ(last.slot, want.slot) << name;
    EXPECT_EQ(last.args, want.args) << name;
    EXPECT_EQ(last.pointed, want.pointed) << name;
    // Frees list 1 for the next command, which compiles under the same name.
    __glim_DeleteListsTS(gc, 1, 1);
  }
};

// A valid pname of each counted command and the values it takes.
struct Pname {
  GLenum pname;
  // The number of values the pname takes, multiplied by the element size to give the bytes to
  // compare.
  int count;
};
// Matches by prefix: rfind with position 0 can only find the text at the start of the name.
Pname pnameOf(const std::string& name) {
  if (name.rfind("Fog", 0) == 0) return {GL_FOG_COLOR, 4};
  // Must be tested before Light, which is also a prefix of LightModelfv; in the other order that
  // command would be given GL_SPOT_DIRECTION and 3 values.
  if (name.rfind("LightModel", 0) == 0) return {GL_LIGHT_MODEL_AMBIENT, 4};
  if (name.rfind("Light", 0) == 0) return {GL_SPOT_DIRECTION, 3};
  if (name.rfind("Material", 0) == 0) return {GL_COLOR_INDEXES, 3};
  if (name.rfind("TexParameter", 0) == 0) return {GL_TEXTURE_BORDER_COLOR, 4};
  if (name.rfind("TexEnv", 0) == 0) return {GL_TEXTURE_ENV_COLOR, 4};
  return {GL_OBJECT_PLANE, 4};  // TexGen
}

// Expands the opcode table once with checking macros, so each row of the four checked kinds
// becomes one call of check().
TEST_F(Replay, EveryGeneratedExecutorCallsItsSlotWithItsArguments) {
  int checked = 0;
#define LISTOP_ARGS(Op, Name, Bytes, PtrN, Params, Args)                                                  \
  check(#Name, Op, PtrN * PointerElement<GlCmdFnT_##Name>::size, __gllc_##Name##TS, &GlDispatchTable::Name), \
      ++checked;
// Lead - 1 is the index of the pname, the last parameter before the values: with two leading
// parameters it is argument 1. A real pname is needed there because the payload length depends on
// it.
#define LISTOP_COUNTED(Op, Name, Lead, T, Count, Params, Args)                                             \
  check(#Name, Op, pnameOf(#Name).count * sizeof(T), __gllc_##Name##TS, &GlDispatchTable::Name, Lead - 1, \
        pnameOf(#Name).pname),                                                                             \
      ++checked;
#define LISTOP_VECTOR(Op, Name, Bytes, T, N) \
  check(#Name, Op, N * sizeof(T), __gllc_##Name##TS, &GlDispatchTable::Name), ++checked;
// Two elements per pointer, and a rectangle has two pointers, so four values are compared in all.
#define LISTOP_RECT(Op, Name, Bytes, T) \
  check(#Name, Op, 2 * sizeof(T), __gllc_##Name##TS, &GlDispatchTable::Name), ++checked;
// Rows of these three kinds expand to nothing and are not counted.
#define LISTOP_PIPE(...)
#define LISTOP_OWN(...)
#define LISTOP_NONE(...)
#include "oglnt/dlist/listops.def"
#include "oglnt/dlist/listops_undef.h"
  // Guards against rows silently dropping out of the table or moving to a kind that is not
  // checked.
  EXPECT_EQ(checked, 133);  // the other five G rows have executors of their own
}

}  // namespace

namespace {
// The colour utilities: the front colour buffer's scale of 255 per channel
// (an RGBA context), the bit-pattern clamps that keep -0.0, and the integer
// mapping that gives full intensity as the largest integer.
TEST_F(Records, ColourUtilities) {
  // Compares bit patterns because == treats -0.0 and 0.0 as equal, and the clamps are expected to
  // differ on exactly that.
  auto bits = [](const GLfloat* f) {
    std::array<uint32_t, 4> b{};
    for (int k = 0; k < 4; ++k) b[k] = std::bit_cast<uint32_t>(f[k]);
    return b;
  };
  // The 255 scale used below holds for an RGBA context, so nothing after this would mean much
  // without it.
  ASSERT_TRUE(gc->modes.rgbaMode);
  const GLfloat internal[4] = {255, 127.5f, 0, -255};
  GLfloat f[4];
  __glUnScaleColorf(gc, f, internal);
  // The expected value is written as a product with the rounded inverse, matching a multiplication
  // by 1/255 rather than a division.
  EXPECT_EQ(f[0], 255 * (1.0f / 255));
  EXPECT_FLOAT_EQ(f[1], 0.5f);
  EXPECT_EQ(f[2], 0.0f);
  EXPECT_FLOAT_EQ(f[3], -1.0f);
  GLint i[4];
  __glUnScaleColori(gc, i, internal);
  EXPECT_EQ(i[0], 2147483647);
  EXPECT_NEAR(i[1], 1073741824, 128);  // half intensity, through the single-precision inverse
  EXPECT_EQ(i[2], 0);
  // Full negative intensity reaches the smallest integer, one further from zero than the largest
  // positive one.
  EXPECT_EQ(i[3], INT32_MIN);
  const GLfloat nan = std::numeric_limits<float>::quiet_NaN();
  // The first clamp limits to 0..1, the second to 0..255 without rescaling: 300 becomes 1 and 255,
  // while 1.5 becomes 1 and stays 1.5. A NaN goes by its sign bit, to the upper limit when
  // positive and to 0 when negative. The fourth component shows the zeros: the first clamp keeps
  // -0.0, the second gives +0.0.
  const struct {
    GLfloat in[4];
    GLfloat clamped[4];   // __glClampColorf
    GLfloat rgb[4];       // __glClampRGBColor
  } cases[] = {
      {{-0.5f, 1.5f, 0.25f, -0.0f}, {0, 1, 0.25f, -0.0f}, {0, 1.5f, 0.25f, 0}},
      {{300, 255, 254.5f, 0}, {1, 1, 1, 0}, {255, 255, 254.5f, 0}},
      {{nan, -nan, 1.0f, -1e-30f}, {1, 0, 1, 0}, {255, 0, 1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.in[0] << " " << c.in[1] << " " << c.in[2] << " " << c.in[3]);
    __glClampColorf(gc, f, c.in);
    EXPECT_EQ(bits(f), bits(c.clamped));
    __glClampRGBColor(gc, f, c.in);
    EXPECT_EQ(bits(f), bits(c.rgb));
  }
  // Integers map by (2c + 1) / (2^32 - 1) before the clamp.
  const GLint ints[4] = {INT32_MAX, INT32_MIN, 0, -1};
  __glClampColori(gc, f, ints);
  EXPECT_EQ(f[0], 1.0f);
  EXPECT_EQ(f[1], 0.0f);
  // Zero maps to 1 / (2^32 - 1), which rounds to 2^-32 in single precision, so integer zero does
  // not become exactly 0.
  EXPECT_EQ(f[2], std::bit_cast<float>(0x2F800000u));
  // Compared as bits so that a result of -0.0 would fail too.
  EXPECT_EQ(std::bit_cast<uint32_t>(f[3]), 0u) << "-1 maps to -2^-32, below zero";
}
}  // namespace
