// The client driver's entry, thread block and board channel, driven through
// its exports as the OpenGL runtime drives them.
#include "display/display_internal.h"
#include "driver_fixture.h"
#include <thread>
#include "videoreq/mp_registry.h"

namespace {
// Every request the entry points send, byte for byte (reserved header words zero).
TEST_F(Driver, EveryRequestHasItsExactBytes) {
  GlThreadBlock* tb = GlGetThreadBlock();
  ASSERT_NE(tb, nullptr);
  DispTestRecord(TRUE);
  GlContext* gc = create();
  ASSERT_NE(gc, nullptr);
  ASSERT_NE(DrvSetContext(hdc, reinterpret_cast<HGLRC>(gc), nullptr), nullptr);
  GlWord handle = gc->board.kernelHandle;
  DrvReleaseContext(reinterpret_cast<HGLRC>(gc));
  COLORREF pal[3] = {0x010203, 0x040506, 0x070809};
  EXPECT_EQ(DrvSetLayerPaletteEntries(hdc, 1, 5, 3, pal), 3);
  COLORREF back[3] = {};
  EXPECT_EQ(DrvGetLayerPaletteEntries(hdc, 1, 5, 3, back), 3);
  EXPECT_EQ(std::memcmp(pal, back, sizeof pal), 0);
  EXPECT_TRUE(DrvRealizeLayerPalette(hdc, 1, TRUE));
  EXPECT_TRUE(DrvSwapLayerBuffers(hdc, WGL_SWAP_MAIN_PLANE | WGL_SWAP_OVERLAY1));
  GlWord shared = GlPtrWord(gc->board.kernelHw);
  DWORD kword = gc->board.kernelWord;
  EXPECT_TRUE(DrvDeleteContext(reinterpret_cast<HGLRC>(gc)));
  UrpDmaBufferDesc desc = *tb->dma;
  DllInitialize(nullptr, DLL_THREAD_DETACH, nullptr);
  EXPECT_TRUE(DllInitialize(nullptr, DLL_THREAD_ATTACH, nullptr));

  std::vector<uint32_t> setPalette = {13, 1, 0, 0, 0, 1, 5, 3, 0x010203, 0x040506, 0x070809};
  setPalette.resize(1056 / 4, 0);
  struct Expected {
    bool displayDC;
    std::vector<uint32_t> in;
  } expected[] = {
      {false, {9, 1, 0, 0, word(hdc), kFormatFull, 0}},           // create
      {false, {10, 0, 0, 0, kFormatFull, 0, 32}},                 // describe the layer plane at creation
      {false, {1, 3, 0, 0, word(hdc), word(gc), 0, shared}},      // set
      {true, {5, 0, 0, 0, word(gc), 0, handle, shared}},          // release
      {false, setPalette},                                        // set palette entries
      {false, {11, 1, 0, 0, 0, 1, 5, 3}},                         // get palette entries
      {false, {12, 1, 0, 0, 0, 1, 1}},                            // realize
      {false, {14, 1, 0, 0, 0, WGL_SWAP_MAIN_PLANE | WGL_SWAP_OVERLAY1}},  // swap
      {true, {4, 0, 0, 0, 0, 0, shared, kword}},                  // delete (released: handle 0)
      {true, {32, 0, 0, 0, desc.kernelHandle}},                   // thread detach
      {true, {23, 0, 0, 0, 0}},                                   // thread attach
  };
  std::vector<DispRequest> got = DispTestTakeRequests();
  ASSERT_EQ(got.size(), std::size(expected));
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].escape, OPENGL_CMD);
    EXPECT_EQ(got[i].displayDC, expected[i].displayDC);
    EXPECT_EQ(words(got[i].in), expected[i].in);
    EXPECT_GT(got[i].result, 0) << DispTestLastRefusal();
  }
}

TEST_F(Driver, ThreadsHaveTheirOwnBlocksAndBuffers) {
  GlThreadBlock* mine = GlGetThreadBlock();
  GlThreadBlock* theirs = nullptr;
  UrpDmaBufferDesc theirDesc{};
  std::thread t([&] {
    ASSERT_TRUE(DllInitialize(nullptr, DLL_THREAD_ATTACH, nullptr));
    theirs = GlGetThreadBlock();
    theirDesc = *theirs->dma;
    // The buffers are real memory, writable to their last byte.
    GlWordPtr<uint8_t>(theirDesc.buffer1)[theirDesc.bufferBytes - 1] = 0x5A;
    EXPECT_EQ(GlWordPtr<uint8_t>(theirDesc.buffer1View)[theirDesc.bufferBytes - 1], 0x5A);
    EXPECT_EQ(DispTestLiveThreads(), 2);
    DllInitialize(nullptr, DLL_THREAD_DETACH, nullptr);
    EXPECT_EQ(GlGetThreadBlock(), nullptr);
  });
  t.join();
  ASSERT_NE(theirs, nullptr);
  EXPECT_NE(theirs, mine);
  EXPECT_NE(theirDesc.buffer0, mine->dma->buffer0);
  EXPECT_NE(theirDesc.kernelHandle, mine->dma->kernelHandle);
  EXPECT_NE(mine->clipperScratch, nullptr);
  EXPECT_EQ(DispTestLiveThreads(), 1);
}

// Each allocation of thread attach and of context creation failing in turn,
// and each escape failing: every path gives back all it took.
TEST_F(Driver, EveryFailurePathReleasesEverything) {
  DllInitialize(nullptr, DLL_THREAD_DETACH, nullptr);
  unsigned live = NtTestLiveBlocks();
  int dcs = GdiTestLiveDCs();
  for (unsigned n = 1;; ++n) {
    NtTestFailAllocation(n);
    BOOL ok = DllInitialize(nullptr, DLL_THREAD_ATTACH, nullptr);
    NtTestFailAllocation(0);
    if (ok) {
      DllInitialize(nullptr, DLL_THREAD_DETACH, nullptr);
      EXPECT_GT(n, 2u);
      break;
    }
    EXPECT_EQ(GlGetThreadBlock(), nullptr);
    EXPECT_EQ(NtTestLiveBlocks(), live) << "attach, allocation " << n;
    EXPECT_EQ(DispTestLiveThreads(), 0);
    EXPECT_EQ(GdiTestLiveDCs(), dcs);
  }
  DispTestFailSubCommand(OGLCMD_THREAD_ATTACH, 1);
  EXPECT_FALSE(DllInitialize(nullptr, DLL_THREAD_ATTACH, nullptr));
  EXPECT_EQ(NtTestLiveBlocks(), live);
  EXPECT_EQ(GdiTestLiveDCs(), dcs);

  ASSERT_TRUE(DllInitialize(nullptr, DLL_THREAD_ATTACH, nullptr));
  GlContext* first = create();  // the static first context; the next ones are allocated
  ASSERT_EQ(first, &QLgc);
  live = NtTestLiveBlocks();
  for (unsigned n = 1;; ++n) {
    NtTestFailAllocation(n);
    GlContext* gc = create();
    NtTestFailAllocation(0);
    if (gc) {
      EXPECT_TRUE(DrvDeleteContext(reinterpret_cast<HGLRC>(gc)));
      break;
    }
    EXPECT_EQ(NtTestLiveBlocks(), live) << "creation, allocation " << n;
    EXPECT_EQ(DispTestLiveContexts(), 1);
    EXPECT_EQ(QLdContextCount, 1);
  }
  DispTestFailSubCommand(OGLCMD_CREATE_CONTEXT, 1);
  EXPECT_EQ(create(), nullptr);
  // The mutex was released: the next creation does not wait.
  DWORD start = GetTickCount();
  GlContext* gc = create();
  EXPECT_LT(GetTickCount() - start, 1000u);
  ASSERT_NE(gc, nullptr);
  EXPECT_TRUE(DrvDeleteContext(reinterpret_cast<HGLRC>(gc)));
  EXPECT_TRUE(DrvDeleteContext(reinterpret_cast<HGLRC>(first)));
  EXPECT_EQ(QLdContextCount, 0);
}

// Each allocation of a creation failing in turn: the creation fails and
// leaves nothing, or the context it gives is whole, its default textures
// bound and its three matrix stacks as deep as it reports.
TEST_F(Driver, EveryAllocationOfACreationFailsItOrGivesAWholeContext) {
  GlContext* first = create();  // the static first context; the next ones are allocated
  ASSERT_EQ(first, &QLgc);
  const unsigned before = NtTestAllocationCount();
  GlContext* probe = create();
  const unsigned made = NtTestAllocationCount() - before;
  ASSERT_NE(probe, nullptr);
  EXPECT_TRUE(DrvDeleteContext(reinterpret_cast<HGLRC>(probe)));
  const unsigned live = NtTestLiveBlocks();
  for (unsigned n = 1; n <= made; ++n) {
    NtTestFailAllocation(n);
    GlContext* gc = create();
    NtTestFailAllocation(0);
    if (!gc) {
      EXPECT_EQ(NtTestLiveBlocks(), live) << "allocation " << n;
      continue;
    }
    const GlMatrixStacks& st = gc->stacks;
    const bool whole = gc->tex.boundObject && gc->tex.boundMachine && gc->tex.defaults && st.modelview.records &&
                       st.projection.records && st.texture.records;
    EXPECT_TRUE(whole) << "allocation " << n;
    if (whole) {
      ASSERT_NE(DrvSetContext(hdc, reinterpret_cast<HGLRC>(gc), nullptr), nullptr);
      const GlDispatchTable* t = gc->dispatch.GlCurrentTable;
      gc->glError = 0;
      t->BindTexture(gc, GL_TEXTURE_2D, 1);
      GLint most = 0, depth = 0;
      t->GetIntegerv(gc, GL_MAX_MODELVIEW_STACK_DEPTH, &most);
      for (GLint i = 1; i < most; ++i) t->PushMatrix(gc);
      t->GetIntegerv(gc, GL_MODELVIEW_STACK_DEPTH, &depth);
      EXPECT_EQ(depth, most) << "allocation " << n;
      EXPECT_EQ(gc->glError, static_cast<GLenum>(GL_NO_ERROR)) << "allocation " << n;
      DrvReleaseContext(reinterpret_cast<HGLRC>(gc));
    }
    EXPECT_TRUE(DrvDeleteContext(reinterpret_cast<HGLRC>(gc)));
  }
  EXPECT_EQ(NtTestLiveBlocks(), live);
  EXPECT_TRUE(DrvDeleteContext(reinterpret_cast<HGLRC>(first)));
}

TEST_F(Driver, SetContextStoresNothingWhenTheKernelRefuses) {
  GlContext* gc = create();
  ASSERT_NE(gc, nullptr);
  EXPECT_EQ(GlGetCurrentContext(), nullptr);  // creation leaves the caller's current context alone
  DispTestFailSubCommand(OGLCMD_SET_CONTEXT, 1);
  EXPECT_EQ(DrvSetContext(hdc, reinterpret_cast<HGLRC>(gc), nullptr), nullptr);
  EXPECT_EQ(GlGetThreadBlock()->currentDC, nullptr);
  EXPECT_EQ(gc->board.kernelHandle, 0u);
  EXPECT_NE(DrvSetContext(hdc, reinterpret_cast<HGLRC>(gc), nullptr), nullptr);
  EXPECT_EQ(GlGetThreadBlock()->currentDC, hdc);
  EXPECT_EQ(GlGetCurrentContext(), gc);
  DispTestFailSubCommand(OGLCMD_RELEASE_CONTEXT, 1);
  EXPECT_TRUE(DrvReleaseContext(reinterpret_cast<HGLRC>(gc)));  // TRUE even when refused
  EXPECT_NE(gc->board.kernelHandle, 0u);
  DispTestFailSubCommand(OGLCMD_DELETE_CONTEXT, 1);
  EXPECT_FALSE(DrvDeleteContext(reinterpret_cast<HGLRC>(gc)));  // destroyed here all the same
  EXPECT_EQ(GlGetCurrentContext(), nullptr);
  EXPECT_EQ(QLdContextCount, 0);
  // The kernel kept its side: remove it as the display driver would at exit.
  DispTestFailSubCommand(OGLCMD_DELETE_CONTEXT, 0);
  GlDeleteContextIn r{};
  r.hdr = GlHeader(OGLCMD_DELETE_CONTEXT);
  r.sharedHw = GlPtrWord(gc->board.kernelHw);
  r.kernelWord = gc->board.kernelWord;
  r.kernelHandle = gc->board.kernelHandle;
  EXPECT_GT(GlSendCommand(GlGetThreadBlock()->displayDC, &r, sizeof r, nullptr, 0), 0);
}

// A bound context is deleted only with its own handle: handle 0 (or another)
// would unmap the shared block under the process that uses it.
TEST_F(Driver, DeleteContextNeedsTheBoundHandle) {
  GlContext* gc = create();
  ASSERT_NE(DrvSetContext(hdc, reinterpret_cast<HGLRC>(gc), nullptr), nullptr);
  ASSERT_NE(gc->board.kernelHandle, 0u);
  GlDeleteContextIn r{};
  r.hdr = GlHeader(OGLCMD_DELETE_CONTEXT);
  r.sharedHw = GlPtrWord(gc->board.kernelHw);
  r.kernelWord = gc->board.kernelWord;
  for (GlWord wrong : {GlWord(0), GlWord(gc->board.kernelHandle + 4)}) {
    r.kernelHandle = wrong;
    EXPECT_EQ(GlSendCommand(GlGetThreadBlock()->displayDC, &r, sizeof r, nullptr, 0), 0) << wrong;
    EXPECT_EQ(DispTestLiveContexts(), 1);
  }
  volatile DWORD stillMapped = gc->board.kernelHw->w[GLSHW_SCREEN_WIDTH];
  EXPECT_NE(stillMapped, 0u);
  DrvReleaseContext(reinterpret_cast<HGLRC>(gc));
  EXPECT_TRUE(DrvDeleteContext(reinterpret_cast<HGLRC>(gc)));  // unbound: handle 0
}

// A thread that ends with a context current releases it on its way out: the
// kernel unbinds it before the thread's buffers go.
TEST_F(Driver, ThreadDetachReleasesTheCurrentContext) {
  GlContext* gc = create();
  ASSERT_NE(DrvSetContext(hdc, reinterpret_cast<HGLRC>(gc), nullptr), nullptr);
  DispTestRecord(TRUE);
  ASSERT_TRUE(DllInitialize(nullptr, DLL_THREAD_DETACH, nullptr));
  std::vector<DWORD> subs;
  for (const DispRequest& r : DispTestTakeRequests()) {
    subs.push_back(r.subCommand);
    EXPECT_GT(r.result, 0) << r.subCommand;
  }
  EXPECT_EQ(subs, (std::vector<DWORD>{OGLCMD_RELEASE_CONTEXT, OGLCMD_THREAD_DETACH}));
  EXPECT_EQ(gc->board.kernelHandle, 0u);
  EXPECT_TRUE(DrvDeleteContext(reinterpret_cast<HGLRC>(gc)));
}

// The sizes the client driver sends and the sizes the display driver takes,
// each from its own side, agree for every sub-command.
TEST(Escapes, ClientAndDisplayDriverAgreeOnEveryRecordSize) {
  for (const GlSubCommandInfo& c : kGlSubCommands) {
    const DispRecordSize* d = DispFindRecordSize(c.number);
    ASSERT_NE(d, nullptr) << c.name;
    EXPECT_EQ(c.inBytes, d->inBytes) << c.name;
    EXPECT_EQ(c.outBytes, d->outBytes) << c.name;
  }
}

TEST_F(Driver, VersionAndProcAddress) {
  EXPECT_FALSE(DrvValidateVersion(1));
  EXPECT_TRUE(DrvValidateVersion(2));
  EXPECT_FALSE(DrvValidateVersion(3));
  EXPECT_EQ(DrvGetProcAddress("glAddSwapHintRectWIN"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  GlContext* gc = create();
  ASSERT_NE(DrvSetContext(hdc, reinterpret_cast<HGLRC>(gc), nullptr), nullptr);
  for (const char* name : {"glAddSwapHintRectWIN", "glBindTextureEXT"}) {
    SetLastError(0);
    EXPECT_EQ(DrvGetProcAddress(name), nullptr) << name;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND)) << name;
  }
  // The table's one entry is the empty name, found without an error.
  SetLastError(0);
  EXPECT_EQ(DrvGetProcAddress(""), nullptr);
  EXPECT_EQ(GetLastError(), 0u);
  DrvDeleteContext(reinterpret_cast<HGLRC>(gc));
}

// Requests larger than their records hold are refused before anything is sent.
TEST_F(Driver, OversizedLayerRequestsAreRefusedUnsent) {
  DispTestRecord(TRUE);
  LAYERPLANEDESCRIPTOR lpd[2];
  EXPECT_FALSE(DrvDescribeLayerPlane(hdc, kFormatFull, 0, 33, lpd));
  std::vector<COLORREF> big(300);
  EXPECT_EQ(DrvSetLayerPaletteEntries(hdc, 1, 0, 257, big.data()), 0);
  EXPECT_EQ(DrvGetLayerPaletteEntries(hdc, 1, 0, 257, big.data()), 0);
  EXPECT_TRUE(DispTestTakeRequests().empty());
  // A display driver that reports more entries than were asked for: the
  // caller's buffer gets at most what it asked for.
  DispTestPaletteReport(256);
  COLORREF two[3] = {0, 0, 0xDEAD};
  EXPECT_EQ(DrvGetLayerPaletteEntries(hdc, 1, 0, 2, two), 2);
  EXPECT_EQ(two[2], 0xDEADu);
  DispTestPaletteReport(0);
  // A partial descriptor copies just the bytes asked for.
  std::memset(lpd, 0xEE, sizeof lpd);
  EXPECT_TRUE(DrvDescribeLayerPlane(hdc, kFormatFull, 1, 8, lpd));
  EXPECT_EQ(lpd[0].nSize, sizeof(LAYERPLANEDESCRIPTOR));
  EXPECT_EQ(lpd[0].iPixelType, 0xEE);
  EXPECT_FALSE(DrvDescribeLayerPlane(hdc, kFormatFull, 2, 32, lpd));  // no such plane
}

TEST_F(Driver, ShareListsJoinsOnlyUntouchedNameSpaces) {
  GlContext* a = create();
  GlContext* b = create();
  GlContext* c = create();
  ASSERT_TRUE(a && b && c);
  EXPECT_FALSE(DrvShareLists(reinterpret_cast<HGLRC>(a), reinterpret_cast<HGLRC>(a)));
  ASSERT_TRUE(DrvShareLists(reinterpret_cast<HGLRC>(a), reinterpret_cast<HGLRC>(b)));
  EXPECT_EQ(b->list.shared, a->list.shared);
  EXPECT_EQ(b->tex.shared, a->tex.shared);
  EXPECT_EQ(a->list.shared->refCount, 2);
  EXPECT_EQ(a->tex.shared->memberCount, 2);
  // b is shared now: it cannot join another group.
  EXPECT_FALSE(DrvShareLists(reinterpret_cast<HGLRC>(c), reinterpret_cast<HGLRC>(b)));
  EXPECT_EQ(b->list.shared, a->list.shared);
  DrvDeleteContext(reinterpret_cast<HGLRC>(a));
  EXPECT_EQ(b->list.shared->refCount, 1);
  EXPECT_EQ(b->tex.shared->memberCount, 1);
  EXPECT_EQ(b->tex.shared->members[0], b);
  DrvDeleteContext(reinterpret_cast<HGLRC>(b));
  DrvDeleteContext(reinterpret_cast<HGLRC>(c));
}

// A context deleted with a named texture bound gives up its reference; the
// texture stays in the share group's name space for the other member.
TEST_F(Driver, DeletionUnbindsNamedTextures) {
  GlContext* a = create();
  GlContext* b = create();
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(DrvShareLists(reinterpret_cast<HGLRC>(a), reinterpret_cast<HGLRC>(b)));
  // Texture 5, entered in the name space and bound to 2D in a, as binding leaves it.
  TexSharedState* shared = a->tex.shared;
  shared->table = static_cast<TexNameItem**>(__glCalloc(a, TEX_HASH_SIZE, sizeof(TexNameItem*)));
  auto* object = static_cast<TexObject*>(__glCalloc(a, 1, sizeof(TexObject)));
  auto* item = static_cast<TexNameItem*>(__glCalloc(a, 1, sizeof(TexNameItem)));
  ASSERT_TRUE(shared->table && object && item);
  object->refCount = 2;  // the name table's and a's binding
  object->target = 1;
  object->machine.name = 5;
  *item = TexNameItem{5, nullptr, object};
  shared->table[5] = item;
  a->tex.boundObject[1] = object;
  a->tex.boundMachine[1] = &object->machine;
  DrvDeleteContext(reinterpret_cast<HGLRC>(a));
  EXPECT_EQ(object->refCount, 1);
  EXPECT_EQ(b->tex.shared->table[5]->object, object);
  DrvDeleteContext(reinterpret_cast<HGLRC>(b));  // the last member frees the name space and the texture
}

TEST_F(Driver, StaticFirstContextIsReusedOnlyWhenNoneLives) {
  GlContext* a = create();
  GlContext* b = create();
  EXPECT_EQ(a, &QLgc);
  EXPECT_NE(b, &QLgc);
  DrvDeleteContext(reinterpret_cast<HGLRC>(a));
  GlContext* c = create();
  EXPECT_NE(c, &QLgc);  // b still lives
  DrvDeleteContext(reinterpret_cast<HGLRC>(b));
  DrvDeleteContext(reinterpret_cast<HGLRC>(c));
  GlContext* d = create();
  EXPECT_EQ(d, &QLgc);
  EXPECT_EQ(d->modes.doubleBuffered, GL_TRUE);
  EXPECT_EQ(d->modes.depthPresent, GL_TRUE);
  EXPECT_EQ(d->modes.rgbaMode, GL_TRUE);
  EXPECT_STREQ(d->strings.extensions, "GL_EXT_bgra");
  DrvDeleteContext(reinterpret_cast<HGLRC>(d));
}

TEST_F(Driver, RegistryValuesAreReadAtEachCreation) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, MP_DEVICE_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const char* names[] = {"UnigraphicsSupport", "3DStudioMaxSupport", "OpenGL.DebugLevel", "OpenGL.DebugOptions"};
  struct Case {
    int set[4];  // value to store, -1 to remove it
    DWORD expect[4];
  } cases[] = {
      {{-1, -1, -1, -1}, {0, 0, 0, 2}},  // nothing there: defaults
      {{1, 1, 7, -1}, {1, 1, 7, 2}},
      {{-1, -1, -1, 5}, {0, 0, 7, 5}},  // debug words keep their last value when missing
  };
  pelqDebugLevel = 0, pelqDebugOptions = 2;
  for (const Case& c : cases) {
    for (int i = 0; i < 4; ++i) {
      DWORD v = static_cast<DWORD>(c.set[i]);
      if (c.set[i] < 0) RegDeleteValueA(key, names[i]);
      else RegSetValueExA(key, names[i], 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4);
    }
    GlContext* gc = create();
    ASSERT_NE(gc, nullptr);
    DWORD got[4] = {bUnigraphicsSupport, b3DStudioMaxSupport, pelqDebugLevel, pelqDebugOptions};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(got[i], c.expect[i]) << names[i] << " in case " << (&c - cases);
    DrvDeleteContext(reinterpret_cast<HGLRC>(gc));
  }
  RegCloseKey(key);
}

class StereoDriver : public Driver {
  int format() override { return kFormatStereo; }
};

TEST_F(StereoDriver, StereoFormatSwitchesStereoOnOnceAndDeleteOff) {
  int switches = DispTestStereoSwitches();
  int redraws = GdiTestInvalidateCount();
  GlContext* a = create();
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(DispTestStereoOn());
  EXPECT_EQ(GdiTestInvalidateCount(), redraws + 1);
  EXPECT_EQ(GdiTestLastInvalidated(), nullptr);  // every window
  GlContext* b = create();
  EXPECT_EQ(DispTestStereoSwitches(), switches + 1);
  DrvDeleteContext(reinterpret_cast<HGLRC>(a));
  EXPECT_FALSE(DispTestStereoOn());
  EXPECT_EQ(DispTestStereoSwitches(), switches + 2);
  DrvDeleteContext(reinterpret_cast<HGLRC>(b));
  EXPECT_EQ(DispTestStereoSwitches(), switches + 2);
}
}  // namespace
