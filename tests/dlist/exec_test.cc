// Running lists: nesting, missing names, the name types of glCallLists, the
// precision around list execution, and lists that span blocks.
#include <cmath>
#include <limits>
#include "dlist_fixture.h"

namespace {
// What the recording immediate table saw: the PassThrough values in order,
// and the precision field of the control word at each.
std::vector<float> passed;
std::vector<unsigned> precision;
// Stands in for the PassThrough entry, so each call that reaches the immediate table leaves one
// value and one precision sample at the same index.
void recordPass(GlContext*, GLfloat v) {
  passed.push_back(v);
  // A zero mask makes _controlfp return the control word without changing it.
  precision.push_back(_controlfp(0, 0) & _MCW_PC);
}

class Exec : public Lists {
 protected:
  void SetUp() override {
    // The base set-up comes first because the lines below write through gc.
    Lists::SetUp();
    // Both vectors are globals and outlive a test, so values from the one before would otherwise
    // be counted.
    passed.clear(), precision.clear();
    // The context's own immediate tables, whichever the reselection picks.
    gc->dispatch.GlHwImmedTable->PassThrough = recordPass;
    gc->dispatch.GlSwImmedTable->PassThrough = recordPass;
  }
  // List n passes n through.
  void marker(GLuint n) {
    // GL_COMPILE only records, so making a marker adds nothing to passed.
    glNewList(n, GL_COMPILE);
    glPassThrough(static_cast<GLfloat>(n));
    glEndList();
  }
};

// List 1 passes a value and then calls itself, so the size of passed is the number of levels that
// ran. The call past level 64 is dropped without an error, and callDepth must be back at 0 once
// the levels unwind.
TEST_F(Exec, NestingStopsAt64) {
  glNewList(1, GL_COMPILE);
  glPassThrough(1);
  glCallList(1);
  glEndList();
  glCallList(1);
  EXPECT_EQ(passed.size(), 64u);
  EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(gc->list.callDepth, 0);
}

TEST_F(Exec, MissingNamesAreSkippedWithoutDepth) {
  marker(3);
  glNewList(2, GL_COMPILE);
  // These are 65 missing names, one more than the nesting limit: if each used up a level, list 3
  // would no longer run.
  for (GLuint n = 1000; n < 1065; ++n) glCallList(n);
  glCallList(3);
  glEndList();
  glCallList(2);
  EXPECT_EQ(passed, std::vector<float>{3});
  EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
}

// One call of glCallLists: the raw client bytes, the list base added to each decoded name, and the
// markers expected to run, in order.
struct NameCase {
  GLenum type;
  std::vector<uint8_t> bytes;
  GLuint base;
  std::vector<float> called;
};

TEST_F(Exec, CallListsDecodesEveryNameType) {
  for (GLuint n : {1u, 2u, 3u, 5u, 11u, 12u, 266u, 300u}) marker(n);
  // With base 1, 2.9 truncates to 2 and runs list 3, and 10 runs list 11. The other three values
  // must reach no list.
  const float f29 = 2.9f, fnan = std::numeric_limits<float>::quiet_NaN(), fneg = -7.0f, fbig = 1e30f;
  const auto floats = [](std::initializer_list<float> v) {
    std::vector<uint8_t> b(v.size() * 4);
    std::memcpy(b.data(), v.begin(), b.size());
    return b;
  };
  // GL_SHORT, GL_INT and the like are read low byte first: 0x2A, 0x01 is 298, and base 2 gives
  // 300. The GL_2_BYTES to GL_4_BYTES types are high byte first: 1, 0 is 256, and base 10 gives
  // 266.
  const NameCase cases[] = {
      {GL_BYTE, {0xFF, 2}, 2, {1}},  // 1 and 4; 4 has no list
      {GL_UNSIGNED_BYTE, {0, 1, 0xFF}, 1, {1, 2}},  // 256 has no list
      {GL_SHORT, {0xFF, 0xFF, 11, 0}, 1, {12}},  // -1 + 1 is 0, no list
      {GL_UNSIGNED_SHORT, {0x2A, 0x01, 3, 0}, 2, {300, 5}},
      {GL_INT, {0xFE, 0xFF, 0xFF, 0xFF}, 3, {1}},
      {GL_UNSIGNED_INT, {11, 0, 0, 0}, 0, {11}},
      {GL_2_BYTES, {0, 1, 0, 2, 1, 0}, 10, {11, 12, 266}},
      {GL_3_BYTES, {0, 1, 0x2C}, 0, {300}},
      {GL_4_BYTES, {0, 0, 0, 5}, 0, {5}},
      {GL_FLOAT, floats({f29, fnan, fneg, fbig, 10.0f}), 1, {3, 11}},
  };
  for (const NameCase& c : cases) {
    passed.clear();
    glListBase(c.base);
    // The size of one name in bytes, which turns the byte count into a name count: three bytes of
    // GL_3_BYTES are one name.
    const int size = __glCallLists_size(1, c.type);
    glCallLists(static_cast<GLsizei>(c.bytes.size() / size), c.type, c.bytes.data());
    const std::vector<float>& want = c.called;
    EXPECT_EQ(passed, want) << std::hex << c.type;
    // The same names through a CallLists record.
    passed.clear();
    glNewList(900, GL_COMPILE);
    glCallLists(static_cast<GLsizei>(c.bytes.size() / size), c.type, c.bytes.data());
    glEndList();
    glCallList(900);
    EXPECT_EQ(passed, want) << std::hex << c.type;
  }
  EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
}

// A negative count is reported ahead of a bad type, and a bad type is reported even when the count
// is 0.
TEST_F(Exec, CallListsErrorsAndThePrecisionAroundThem) {
  marker(1);
  // 53 bits differs from the 24 bits that lists run with, so a call that failed to restore the
  // precision would show.
  _controlfp(_PC_53, _MCW_PC);
  const uint8_t one = 1;
  struct Case {
    GLsizei n;
    GLenum type;
    GLenum error;
  } const cases[] = {
      {-1, GL_UNSIGNED_BYTE, GL_INVALID_VALUE}, {-1, GL_RGB, GL_INVALID_VALUE}, {0, GL_RGB, GL_INVALID_ENUM},
      {0, 0, GL_INVALID_ENUM},                  {1, GL_RGB, GL_INVALID_ENUM},   {0, GL_UNSIGNED_BYTE, GL_NO_ERROR},
  };
  for (const Case& c : cases) {
    glCallLists(c.n, c.type, &one);
    EXPECT_EQ(error(), c.error) << c.n << " " << std::hex << c.type;
    EXPECT_EQ(_controlfp(0, 0) & _MCW_PC, _PC_53);
    // The same call compiled raises its error when the list runs.
    glNewList(2, GL_COMPILE);
    glCallLists(c.n, c.type, &one);
    glEndList();
    glCallList(2);
    EXPECT_EQ(error(), c.error) << "compiled " << c.n << " " << std::hex << c.type;
  }
  precision.clear();
  glCallList(1);
  EXPECT_EQ(precision, std::vector<unsigned>{_PC_24});
  EXPECT_EQ(_controlfp(0, 0) & _MCW_PC, _PC_53);
  // The control word belongs to the thread, not to the context, so the 53-bit setting would carry
  // over into later tests.
  _controlfp(_PC_64, _MCW_PC);
}

// Errors found while compiling are raised when the list runs, under both modes.
TEST_F(Exec, DeferredErrorsRaiseWhenTheListRuns) {
  for (GLenum mode : {GL_COMPILE, GL_COMPILE_AND_EXECUTE}) {
    glNewList(1, mode);
    glCallLists(-2, GL_BYTE, nullptr);
    // Reading the error also clears it, so the one seen after glCallList can only come from
    // running the list.
    const GLenum atOnce = error();
    glEndList();
    EXPECT_EQ(atOnce, mode == GL_COMPILE ? GL_NO_ERROR : GL_INVALID_VALUE);
    glCallList(1);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_VALUE));
    // A pending error stays first.
    glNewList(2, GL_COMPILE);
    glPixelMapfv(GL_PIXEL_MAP_R_TO_R, -3, nullptr);
    glCallLists(1, GL_RGB, nullptr);
    glEndList();
    // The list raises GL_INVALID_VALUE for the negative map size, then GL_INVALID_ENUM for the
    // type. The second is dropped, so the next read finds no error.
    glCallList(2);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_VALUE));
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

TEST_F(Exec, AListOverSeveralBlocksRunsEveryRecordOnceInOrder) {
  glNewList(1, GL_COMPILE);
  for (int i = 0; i < 1500; ++i) glPassThrough(static_cast<GLfloat>(i));
  glEndList();
  int blocks = 0;
  for (ListBlock* b = find(1)->firstBlock; b; b = b->next) ++blocks;
  // Guards the test itself: with fewer blocks the run would hardly cross from one to the next.
  EXPECT_GE(blocks, 3);
  glCallList(1);
  // Stops the test on a wrong count, before the loop indexes passed.
  ASSERT_EQ(passed.size(), 1500u);
  for (int i = 0; i < 1500; ++i) ASSERT_EQ(passed[i], static_cast<float>(i));
}

TEST_F(Exec, CompileAndExecuteRunsOnceNowAndOnceAtEachCall) {
  glNewList(1, GL_COMPILE_AND_EXECUTE);
  glPassThrough(4);
  glEndList();
  EXPECT_EQ(passed, std::vector<float>{4});
  glCallList(1);
  EXPECT_EQ(passed, (std::vector<float>{4, 4}));
}
}  // namespace
