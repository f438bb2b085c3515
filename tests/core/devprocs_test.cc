// The board procedure vector: the matrix commands flush and offer the matrix
// they made to the board's hooks; the window query; the dither option; the
// list, table, Begin and render-info hooks are called where their commands
// are; the primitive-buffer path's values reach the pipeline; creation fills
// the dispatch tables and destruction frees the board units' share through
// their slots.
#include <GL/gl.h>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include "context_fixture.h"
#include "oglnt/core/accum.h"
#include "oglnt/frontend/glmatrix.h"
#include "oglnt/softrast/sr.h"

namespace {
// What the hooks were called with, in order.
std::vector<std::string> calls;
std::vector<float> matrix;
int flushes;

int countFlush(GlContext*) { return ++flushes, 1; }
void onIdentity(GlContext*) { calls.push_back("identity"); }
void onLoad(GlContext*, const GLfloat* m) { calls.push_back("load"), matrix.assign(m, m + 16); }
void onMult(GlContext*, const GLfloat* m) { calls.push_back("mult"), matrix.assign(m, m + 16); }
void onDisable(GlContext*, GLenum c) { calls.push_back("disable " + std::to_string(c)); }
void onEnable(GlContext*, GLenum c) { calls.push_back("enable " + std::to_string(c)); }
void onNewList(GlContext*, ListBody*) { calls.push_back("new list " + std::to_string(flushes)); }
void onCleanup(GlContext*, ListBody* b, ListNode* tail) { calls.push_back(b->tail == tail ? "cleanup" : "cleanup?"); }
void onEndList(GlContext*, ListBody*) { calls.push_back("end list"); }
void onFreeNode(GlContext*, ListNode*) { calls.push_back("free node"); }
void onInfo(GlContext*, int reason) { calls.push_back("info " + std::to_string(reason)); }
void onSlow(GlContext*) { calls.push_back("begin slow"); }
void onTextureState(GlContext*) { calls.push_back("texture state"); }
void onValidate(GlContext*) { calls.push_back("validate"); }
struct FbRead {
  GLenum buffer;
  int x, y, w, h;
};
std::vector<FbRead> reads;
void onFbWords(GlContext* gc, GLenum buffer, int x, int y, int w, int h, uint32_t* d) {
  reads.push_back({buffer, x, y, w, h});
  zanfget_fb_words(gc, buffer, x, y, w, h, d);
}

class DeviceProcs : public CurrentContext {
 protected:
  void SetUp() override {
    CurrentContext::SetUp();
    saved = gc->devProcs;
    savedFlush = gc->render.flushProc;
    GlDeviceProcs& p = gc->devProcs;
    p.load_identity_hook = onIdentity, p.load_matrix_hook = onLoad, p.mult_matrix_hook = onMult;
    p.enable = onEnable, p.disable = onDisable;
    p.new_list_hook = onNewList, p.list_cleanup_hook = onCleanup, p.end_list_hook = onEndList;
    p.free_node_hook = onFreeNode, p.render_info_changed = onInfo, p.begin_slow = onSlow;
    gc->render.flushProc = countFlush;
    calls.clear(), matrix.clear(), flushes = 0;
  }
  void TearDown() override {
    gc->devProcs = saved;
    gc->render.flushProc = savedFlush;
    CurrentContext::TearDown();
  }
  GlDeviceProcs saved;
  int (*savedFlush)(GlContext*);
};

// Each command from the identity: the hook receives the matrix the pipeline
// now holds, after one flush; a rotation about no axis does nothing at all.
TEST_F(DeviceProcs, MatrixCommandsFlushAndOfferWhatTheyMade) {
  const float m[16] = {1, 2, 0, 0, 0, 1, 3, 0, 4, 0, 1, 0, 5, 6, 7, 1};
  const double d[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 1, 1, 1};
  struct Case {
    const char* name;
    GLenum mode;
    std::function<void(GlContext*, const GlDispatchTable*)> run;
    const char* hook;  // nullptr: no hook, no flush
  } cases[] = {
      {"identity", GL_MODELVIEW, [](GlContext* g, const GlDispatchTable* t) { t->LoadIdentity(g); }, "identity"},
      {"load f", GL_MODELVIEW, [&](GlContext* g, const GlDispatchTable* t) { t->LoadMatrixf(g, m); }, "load"},
      {"load d", GL_PROJECTION, [&](GlContext* g, const GlDispatchTable* t) { t->LoadMatrixd(g, d); }, "load"},
      {"mult f", GL_MODELVIEW, [&](GlContext* g, const GlDispatchTable* t) { t->MultMatrixf(g, m); }, "mult"},
      {"mult d", GL_TEXTURE, [&](GlContext* g, const GlDispatchTable* t) { t->MultMatrixd(g, d); }, "mult"},
      {"rotate", GL_MODELVIEW, [](GlContext* g, const GlDispatchTable* t) { t->Rotatef(g, 90, 0, 0, 2); }, "mult"},
      {"rotate d", GL_MODELVIEW, [](GlContext* g, const GlDispatchTable* t) { t->Rotated(g, 30, 1, 2, 2); }, "mult"},
      {"no axis", GL_MODELVIEW, [](GlContext* g, const GlDispatchTable* t) { t->Rotatef(g, 30, 0, -0.0f, 0); }, nullptr},
      {"scale", GL_MODELVIEW, [](GlContext* g, const GlDispatchTable* t) { t->Scalef(g, 2, 3, 4); }, "mult"},
      {"translate", GL_MODELVIEW, [](GlContext* g, const GlDispatchTable* t) { t->Translated(g, 1, 2, 3); }, "mult"},
      {"frustum", GL_PROJECTION, [](GlContext* g, const GlDispatchTable* t) { t->Frustum(g, -1, 2, -1, 1, 1, 10); }, "mult"},
      {"ortho", GL_PROJECTION, [](GlContext* g, const GlDispatchTable* t) { t->Ortho(g, 0, 2, 0, 4, -1, 3); }, "mult"},
  };
  for (const Case& c : cases) {
    gl()->MatrixMode(gc, c.mode);
    gl()->LoadIdentity(gc);
    calls.clear(), matrix.clear(), flushes = 0;
    c.run(gc, gl());
    EXPECT_EQ(gc->glError, static_cast<GLenum>(GL_NO_ERROR)) << c.name;
    if (!c.hook) {
      EXPECT_TRUE(calls.empty()) << c.name;
      EXPECT_EQ(flushes, 0) << c.name;
      continue;
    }
    ASSERT_EQ(calls, std::vector<std::string>{c.hook}) << c.name;
    EXPECT_EQ(flushes, 1) << c.name;
    const float* now = c.mode == GL_PROJECTION ? gc->urp.projection : c.mode == GL_TEXTURE ? gc->urp.texture : gc->urp.modelview;
    if (matrix.empty()) matrix.assign({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(matrix[i], now[i], 1e-5f) << c.name << " element " << i;
  }
  gl()->MatrixMode(gc, GL_MODELVIEW);
  gl()->LoadIdentity(gc);
}

// A pop offers the reloaded matrix only when the popped level changed it.
TEST_F(DeviceProcs, PopOffersTheMatrixItReloads) {
  gl()->LoadIdentity(gc);
  gl()->PushMatrix(gc);
  calls.clear(), flushes = 0;
  gl()->PopMatrix(gc);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(flushes, 1);
  gl()->Translatef(gc, 1, 2, 3);
  gl()->PushMatrix(gc);
  gl()->Scalef(gc, 2, 2, 2);
  calls.clear();
  gl()->PopMatrix(gc);
  ASSERT_EQ(calls, std::vector<std::string>{"load"});
  EXPECT_EQ(matrix[12], 1.0f);
  EXPECT_EQ(matrix[0], 1.0f);
}

TEST(Normalize, UnitLengthOrNothing) {
  struct Case {
    float in[3], out[3];
  } cases[] = {
      {{0, 0, 0}, {0, 0, 0}},       {{-0.0f, 0, 0}, {0, 0, 0}},      {{0, 1, 0}, {0, 1, 0}},
      {{3, 4, 0}, {0.6f, 0.8f, 0}}, {{0, 0, -2}, {0, 0, -1}},        {{NAN, 1, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    float out[3] = {9, 9, 9};
    __glNormalize(c.in, out);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(out[i], c.out[i]) << c.in[0] << "," << c.in[1] << "," << c.in[2];
  }
}

// With the option bit the board's disable hook comes after the enable, so the
// board does not dither; without it only the enable hook runs.
TEST_F(DeviceProcs, DitherOptionCallsTheDisableHookLast) {
  for (bool option : {false, true}) {
    gc->render.ditherOption = option ? uint32_t{GL_DITHER_OPTION_OFF} : 0u;
    calls.clear();
    gl()->Enable(gc, GL_DITHER);
    std::vector<std::string> want{"enable " + std::to_string(GL_DITHER)};
    if (option) want.push_back("disable " + std::to_string(GL_DITHER));
    EXPECT_EQ(calls, want) << option;
    calls.clear();
    gl()->Disable(gc, GL_DITHER);
    EXPECT_EQ(calls, std::vector<std::string>{"disable " + std::to_string(GL_DITHER)}) << option;
  }
  gc->render.ditherOption = 0;
}

// The window of the current device context; zeros without one. glViewport
// takes the drawable from it.
TEST_F(DeviceProcs, WindowQueryAsksTheDisplayDriver) {
  int32_t w[4];
  zanfget_win_info(gc, w);
  EXPECT_EQ(std::vector<int32_t>(w, w + 4), (std::vector<int32_t>{10, 20, 200, 100}));
  GlThreadBlock* tb = GlGetThreadBlock();
  const HDC dc = tb->currentDC;
  tb->currentDC = nullptr;
  zanfget_win_info(gc, w);
  EXPECT_EQ(std::vector<int32_t>(w, w + 4), (std::vector<int32_t>{0, 0, 0, 0}));
  tb->currentDC = dc;
  gl()->Viewport(gc, 0, 0, 200, 100);
  EXPECT_EQ(gc->urp.xform.drawLeft, 10.0f);
}

// glNewList flushes before its hook; glEndList runs the clean-up and end
// hooks; deleting the list runs the free-node hook once per node. A change of
// reasons tells its hook, a repeated one does not; the slow Begin switch runs
// its hook.
TEST_F(DeviceProcs, ListRenderInfoAndBeginHooksRunWithTheirCommands) {
  gl()->NewList(gc, 5, GL_COMPILE);
  gl()->Vertex3f(gc, 0, 0, 0);
  gl()->EndList(gc);
  gl()->DeleteLists(gc, 5, 1);
  EXPECT_EQ(calls, (std::vector<std::string>{"new list 1", "cleanup", "end list", "free node"}));
  calls.clear();
  ql_set_render_info(gc, SWREASON_BLEND, GL_CLASS_POINTS);
  ql_set_render_info(gc, SWREASON_BLEND, GL_CLASS_POINTS);
  ql_set_render_info(gc, SWREASON_BLEND, GL_CLASS_ALL);
  ql_clear_render_info(gc, SWREASON_BLEND, GL_CLASS_ALL);
  set_begin_fds_slow(gc);
  const std::string info = "info " + std::to_string(SWREASON_BLEND);
  EXPECT_EQ(calls, (std::vector<std::string>{info, info, info, "begin slow"}));
  set_begin_fds_fast(gc);
}

// Creation installs the texture-state procedure and the six initialisation
// hooks in their order. The texture state is processed through its slot by
// the slow Begin only: once, before the primitive, and not by the fast Begin
// it puts back.
TEST_F(DeviceProcs, SlowBeginProcessesTheTextureStateThroughItsSlot) {
  EXPECT_EQ(saved.process_texture_state, QL_ProcessTextureState);
  void (*const init[6])(GlContext*) = {zanfgeneric_init_context, zanfsoftrend_init_context, zanfDSP_init_context,
                                       zanfSCAN_init_context, zanfPP_init_context, zanfotherHW_init_context};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(saved.init_hooks[i], init[i]) << i;
  gc->devProcs.process_texture_state = onTextureState;
  set_begin_fds_slow(gc);
  for (int i = 0; i < 2; ++i) {
    gl()->Begin(gc, GL_TRIANGLES);
    calls.push_back("begun");
    gl()->End(gc);
  }
  EXPECT_EQ(calls, (std::vector<std::string>{"begin slow", "texture state", "begun", "begun"}));
  EXPECT_EQ(gc->glError, static_cast<GLenum>(GL_NO_ERROR));
}

// glReadPixels validates the window and reads the frame through the board's
// procedure, naming the buffer of its read buffer; the bands it asks for
// cover the rectangle once, and the pixels are those the board holds.
TEST_F(DeviceProcs, PixelReadGoesThroughTheFrameReadSlot) {
  gl()->ClearColor(gc, 0.25f, 0.5f, 0.75f, 1.0f);
  gl()->Clear(gc, GL_COLOR_BUFFER_BIT);
  std::vector<uint8_t> direct(4 * 37 * 9), slot(direct.size());
  gl()->ReadPixels(gc, 3, 5, 37, 9, GL_RGBA, GL_UNSIGNED_BYTE, direct.data());
  gc->devProcs.validate_window = onValidate, gc->devProcs.get_fb_words = onFbWords;
  for (GLenum buffer : {GL_FRONT, GL_BACK}) {
    if (buffer == GL_BACK && !gc->modes.doubleBuffered) continue;
    gl()->ReadBuffer(gc, buffer);
    calls.clear(), reads.clear();
    gl()->ReadPixels(gc, 3, 5, 37, 9, GL_RGBA, GL_UNSIGNED_BYTE, slot.data());
    EXPECT_EQ(calls, std::vector<std::string>{"validate"}) << buffer;
    ASSERT_FALSE(reads.empty()) << buffer;
    int64_t area = 0;
    for (const FbRead& r : reads) {
      EXPECT_EQ(r.buffer, buffer);
      EXPECT_TRUE(r.x >= 3 && r.y >= 5 && r.x + r.w <= 40 && r.y + r.h <= 14) << r.x << "," << r.y;
      area += int64_t(r.w) * r.h;
    }
    EXPECT_EQ(area, 37 * 9) << buffer;
    if (buffer != (gc->modes.doubleBuffered ? GL_BACK : GL_FRONT)) continue;  // the cleared buffer
    EXPECT_EQ(slot, direct);
    EXPECT_EQ(slot[4 * 20 + 1], 128);  // green 0.5, the nearest byte
  }
}
// The table slots hold the fillers; creation fills both immediate tables
// through them (they start zero-filled) and the result equals the fillers'
// tables: common then vertex data, the Begin switch's fast Begin included.
// With no other context alive the list-compile tables are filled again, in
// the same order, to the same contents.
using Filler = void(GlContext*, GlDispatchTable*);
Filler* realFiller[6] = {zanfinit_common_immed_table, zanfinit_sw_immed_table, zanfinit_sw_immed_table,
                         zanfinit_common_dl_table,    zanfinit_hw_dl_table,    zanfinit_sw_dl_table};
const char* tableName(GlContext* gc, const GlDispatchTable* t) {
  return t == gc->dispatch.GlHwImmedTable ? "hw" : t == gc->dispatch.GlSwImmedTable ? "sw"
         : t == &__glqlLCompTable         ? "ql" : t == &__glurpLCompTable      ? "urp" : "?";
}
template <int I>
void onFill(GlContext* gc, GlDispatchTable* t) {
  calls.push_back(std::to_string(35 + I) + " " + tableName(gc, t));
  realFiller[I](gc, t);
}
bool sameTable(const GlDispatchTable& a, const GlDispatchTable& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST_F(DeviceProcs, CreationFillsTheTablesThroughTheirSlots) {
  Filler* const slots[6] = {saved.init_common_immed, saved.init_sw_immed[0], saved.init_sw_immed[1],
                            saved.init_common_dl,    saved.init_hw_dl,       saved.init_sw_dl};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(slots[i], realFiller[i]) << 35 + i;
  GlDispatchTable immed{}, ql{}, urp{};
  zanfinit_common_immed_table(nullptr, &immed), zanfinit_sw_immed_table(nullptr, &immed);
  zanfinit_common_dl_table(nullptr, &ql), zanfinit_hw_dl_table(nullptr, &ql);
  zanfinit_common_dl_table(nullptr, &urp), zanfinit_sw_dl_table(nullptr, &urp);
  const auto expectTables = [&] {
    EXPECT_TRUE(sameTable(*gc->dispatch.GlHwImmedTable, immed));
    EXPECT_TRUE(sameTable(*gc->dispatch.GlSwImmedTable, immed));
    EXPECT_TRUE(sameTable(__glqlLCompTable, ql));
    EXPECT_TRUE(sameTable(__glurpLCompTable, urp));
  };
  expectTables();

  GlDeviceProcs& p = gc->devProcs;
  p.init_common_immed = onFill<0>, p.init_sw_immed[0] = onFill<1>, p.init_sw_immed[1] = onFill<2>;
  p.init_common_dl = onFill<3>, p.init_hw_dl = onFill<4>, p.init_sw_dl = onFill<5>;
  const int32_t live = QLdContextCount;
  QLdContextCount = 0;  // as for the first context of the process
  _ql_init_tables(gc);
  QLdContextCount = live;
  EXPECT_EQ(calls, (std::vector<std::string>{"35 hw", "36 hw", "35 sw", "37 sw", "38 ql", "39 ql", "38 urp",
                                             "40 urp"}));
  expectTables();
  calls.clear();
  _ql_init_tables(gc);  // another context lives: the process-wide tables stay as they are
  EXPECT_EQ(calls, (std::vector<std::string>{"35 hw", "36 hw", "35 sw", "37 sw"}));
}

// Destruction frees the board units' share through the six destroy slots, in
// order, after the name spaces and before the framebuffer object; the host
// buffers are still there when the generic hook runs, and nothing is left
// once it has freed them.
struct DestroySeen {
  bool fb, textures, stencil, colour, accum;
};
std::vector<DestroySeen> seen;
template <int I>
void onDestroy(GlContext* gc) {
  calls.push_back("destroy " + std::to_string(26 + I));
  seen.push_back({gc->board.fb != nullptr, gc->tex.defaults != nullptr, gc->buffers.stencil.base != nullptr,
                  gc->head.drawBuffer->base != nullptr, gc->accum.allocation != nullptr});
  if (I == 0) zanfgeneric_destroy_context(gc);
}

TEST_F(DeviceProcs, DestructionRunsTheDestroySlotsInOrder) {
  void (*const destroy[6])(GlContext*) = {zanfgeneric_destroy_context, zanfsoftrend_destroy_context,
                                          zanfDSP_destroy_context,     zanfSCAN_destroy_context,
                                          zanfPP_destroy_context,      zanfotherHW_destroy_context};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(saved.destroy_hooks[i], destroy[i]) << 26 + i;
  const unsigned blocks = NtTestLiveBlocks();
  GlContext* other = create();
  ASSERT_NE(other, nullptr);
  ASSERT_NE(other, &QLgc);
  ASSERT_TRUE(srResizeBuffers(other, 32, 16));
  __glResizeAccum(other, &other->accum, 32, 16);
  GlDeviceProcs& p = other->devProcs;
  p.destroy_hooks[0] = onDestroy<0>, p.destroy_hooks[1] = onDestroy<1>, p.destroy_hooks[2] = onDestroy<2>;
  p.destroy_hooks[3] = onDestroy<3>, p.destroy_hooks[4] = onDestroy<4>, p.destroy_hooks[5] = onDestroy<5>;
  seen.clear();
  EXPECT_TRUE(DrvDeleteContext(reinterpret_cast<HGLRC>(other)));
  EXPECT_EQ(calls, (std::vector<std::string>{"destroy 26", "destroy 27", "destroy 28", "destroy 29", "destroy 30",
                                             "destroy 31"}));
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_TRUE(seen[0].fb && !seen[0].textures);
  EXPECT_EQ(seen[0].stencil, gc->modes.stencilPresent != 0);
  EXPECT_TRUE(seen[0].colour && seen[0].accum);
  EXPECT_FALSE(seen[1].stencil || seen[1].colour || seen[1].accum);
  EXPECT_EQ(NtTestLiveBlocks(), blocks);
}

// Each allocation of a creation failing in turn, for the static first
// context and for an allocated one: a creation that fails gives back all it
// took, one that goes on without the block is destroyed without a leak.
class Creation : public Driver {};
TEST_F(Creation, EveryAllocationFailingLeaksNothing) {
  for (bool second : {false, true}) {
    SCOPED_TRACE(second ? "allocated context" : "static first context");
    GlContext* first = second ? create() : nullptr;
    ASSERT_TRUE(!second || first == &QLgc);
    const unsigned blocks = NtTestLiveBlocks(), count = NtTestAllocationCount();
    GlContext* gc = create();
    ASSERT_NE(gc, nullptr);
    const unsigned made = NtTestAllocationCount() - count;
    EXPECT_TRUE(DrvDeleteContext(reinterpret_cast<HGLRC>(gc)));
    ASSERT_EQ(NtTestLiveBlocks(), blocks);
    for (unsigned n = 1; n <= made; ++n) {
      NtTestFailAllocation(n);
      gc = create();
      NtTestFailAllocation(0);
      if (gc) { EXPECT_TRUE(DrvDeleteContext(reinterpret_cast<HGLRC>(gc))); }
      EXPECT_EQ(NtTestLiveBlocks(), blocks) << "allocation " << n;
      EXPECT_EQ(DispTestLiveContexts(), second ? 1 : 0) << "allocation " << n;
      EXPECT_EQ(QLdContextCount, second ? 1 : 0);
    }
    if (first) { EXPECT_TRUE(DrvDeleteContext(reinterpret_cast<HGLRC>(first))); }
  }
}
}  // namespace
