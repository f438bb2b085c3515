// The client driver's face to the OpenGL runtime: DllInitialize, the thread
// block, the Drv* exports, the create-context mutex, the registry values, the
// stereo switch and the shared-buffer hooks.
#include "drv.h"
#include <cstring>
#include <mutex>
#include "fbobj.h"
#include "oglnt/glcontext.h"
#include "oglnt/urp/urpdma.h"
#include "videoreq/mp_registry.h"

#define DRV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
HANDLE CreateContextMutex;  // opened once per process, kept
HKEY driverKey;             // opened at the first context creation that finds the key, kept
std::mutex processWordsLock;
}  // namespace

const void* pfnCallbackProcs;
DWORD bUnigraphicsSupport;
DWORD b3DStudioMaxSupport;
DWORD pelqDebugLevel, pelqDebugMask, pelqDebugOptions = 2;
int32_t stereoOn;
int32_t stereoPixelFormat = -1;

// Extension procedures by name; the single empty entry answers no name.
struct GlExtProc {
  const char* name;
  PROC proc;
};
static const GlExtProc glExtProcs[] = {{"", nullptr}};

// ---- Shared-buffer hooks: nothing to prepare on this board -----------------
int zanfAllocSharedStateBuffer(HDC, unsigned, const void*) { return 1; }
int zanfAllocSharedDmaBuffers(HDC, UrpDmaBufferDesc*) { return 1; }
void zanfFreeSharedThreadBuffers(UrpDmaBufferDesc*) {}
int zanfAllocSharedPixelBuffer(const void*) { return 1; }
int zanfAllocSharedTextureBuffer(const void*) { return 1; }
int zanfAllocSharedBitmapBuffer(const void*) { return 1; }
void zanfFreeSharedBuffer() {}

const char* qlPartnerGetString(unsigned) { return nullptr; }

// ---- Escapes ----------------------------------------------------------------
int GlSendCommand(HDC hdc, void* in, int inSize, void* out, int outSize) {
  return ExtEscape(hdc, OPENGL_CMD, inSize, static_cast<LPCSTR>(in), outSize, static_cast<LPSTR>(out));
}

// ---- Thread block -------------------------------------------------------------
static void sendThreadDetach(HDC displayDC, UrpDmaBufferDesc* desc) {
  GlThreadDetachIn r{};
  r.hdr = GlHeader(OGLCMD_THREAD_DETACH);
  r.kernelHandle = desc->kernelHandle;
  GlSendCommand(displayDC, &r, sizeof r, nullptr, 0);
}

static void openMutexOnce() {
  std::lock_guard<std::mutex> g(processWordsLock);
  if (!CreateContextMutex) CreateContextMutex = CreateMutexA(nullptr, FALSE, "ZanCreateContextMutex");
}

__thread GlContext* GlEntryContext __attribute__((tls_model("initial-exec"))) = nullptr;

BOOL GLInitializeThread() {
  auto* tb = static_cast<GlThreadBlock*>(LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, sizeof(GlThreadBlock)));
  if (!tb) return FALSE;
  NtCurrentTeb()->glSlot = tb;
  openMutexOnce();
  tb->displayDC = CreateDCA("display", nullptr, nullptr, nullptr);
  bool ok = tb->displayDC && CreateContextMutex;
  bool attached = false;
  UrpDmaBufferDesc* desc = nullptr;
  if (ok) {
    desc = static_cast<UrpDmaBufferDesc*>(LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, sizeof(UrpDmaBufferDesc)));
    GlThreadAttachIn r{};
    r.hdr = GlHeader(OGLCMD_THREAD_ATTACH);
    attached = desc && GlSendCommand(tb->displayDC, &r, sizeof r, desc, sizeof *desc) > 0;
    ok = attached && zanfAllocSharedDmaBuffers(tb->displayDC, desc);
  }
  if (ok) {
    tb->dma = desc;
    tb->clipperScratch = LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, kClipperScratchBytes);
    ok = tb->clipperScratch != nullptr;
  }
  if (!ok) {
    // Give back everything, the kernel's buffers included: a thread without
    // scratch or buffers must not keep a block.
    if (attached) {
      zanfFreeSharedThreadBuffers(desc);
      sendThreadDetach(tb->displayDC, desc);
    }
    if (tb->displayDC) DeleteDC(tb->displayDC);
    if (desc) LocalFree(desc);
    LocalFree(tb);
    NtCurrentTeb()->glSlot = nullptr;
    return FALSE;
  }
  return TRUE;
}

extern "C" BOOL DrvReleaseContext(HGLRC hglrc);

void GLUninitializeThread() {
  GlThreadBlock* tb = GlGetThreadBlock();
  if (!tb) return;
  // A context still current when its thread ends is released as the runtime
  // would: its commands go out and the kernel unbinds it for the next thread.
  if (tb->currentContext && tb->currentDC) DrvReleaseContext(reinterpret_cast<HGLRC>(tb->currentContext));
  GlSetCurrentContext(tb, nullptr);
  zanfFreeSharedThreadBuffers(tb->dma);
  if (tb->dma) sendThreadDetach(tb->displayDC, tb->dma);
  if (tb->displayDC) DeleteDC(tb->displayDC);
  if (tb->clipperScratch) LocalFree(tb->clipperScratch);
  if (tb->dma) LocalFree(tb->dma);
  LocalFree(tb);
  NtCurrentTeb()->glSlot = nullptr;
}

BOOL GLCheckThread() { return GlGetThreadBlock() ? TRUE : GLInitializeThread(); }

// ---- Registry -----------------------------------------------------------------
static void readWord(const char* name, DWORD* word, bool zeroWhenMissing) {
  DWORD value = 0, size = sizeof value;
  if (driverKey && RegQueryValueExA(driverKey, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) ==
                       ERROR_SUCCESS && size == sizeof value)
    *word = value;
  else if (zeroWhenMissing)
    *word = 0;
}

void ConfigureEnvironment() {
  if (!driverKey)
    RegOpenKeyExA(HKEY_LOCAL_MACHINE, MP_DEVICE_KEY, 0, KEY_READ | KEY_SET_VALUE, &driverKey);
  readWord("UnigraphicsSupport", &bUnigraphicsSupport, true);
  readWord("3DStudioMaxSupport", &b3DStudioMaxSupport, true);
}

void ReadDebugRegistry() {
  readWord("OpenGL.DebugLevel", &pelqDebugLevel, false);
  readWord("OpenGL.DebugMask", &pelqDebugMask, false);
  readWord("OpenGL.DebugOptions", &pelqDebugOptions, false);
}

// ---- Stereo -------------------------------------------------------------------
void StereoEnable(BOOL flag) {
  HDC dc = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  if (!dc) return;
  int r = ExtEscape(dc, STEREO_CMD, sizeof flag, reinterpret_cast<LPCSTR>(&flag), 0, nullptr);
  DeleteDC(dc);
  if (flag && r != 0) InvalidateRect(nullptr, nullptr, FALSE);
}

void StereoCheck(const LAYERPLANEDESCRIPTOR* lpd) {
  bool wants = (lpd->dwFlags & LPD_STEREO) != 0;
  if (wants && !stereoOn) {
    StereoEnable(TRUE);
    stereoOn = 1;
  } else if (!wants && stereoOn) {
    stereoOn = 0;
    StereoEnable(FALSE);
  }
}

void StereoHookSet(const LAYERPLANEDESCRIPTOR* lpd, int pixelFormat) {
  if (pixelFormat == stereoPixelFormat) return;
  stereoPixelFormat = pixelFormat;
  StereoCheck(lpd);
}

void StereoExit() {
  if (stereoOn) {
    StereoEnable(FALSE);
    stereoOn = 0;
  }
}

// ---- Exports --------------------------------------------------------------------
DRV_EXPORT BOOL DllInitialize(HMODULE, DWORD reason, LPVOID) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
    case DLL_THREAD_ATTACH:
      return GLInitializeThread();
    case DLL_PROCESS_DETACH:
      GLUninitializeThread();
      if (driverKey) RegCloseKey(driverKey), driverKey = nullptr;
      if (CreateContextMutex) CloseHandle(CreateContextMutex), CreateContextMutex = nullptr;
      return TRUE;
    case DLL_THREAD_DETACH:
      GLUninitializeThread();
      return TRUE;
    default:
      return FALSE;
  }
}

DRV_EXPORT BOOL DrvValidateVersion(ULONG version) { return version == 2; }

DRV_EXPORT void DrvSetCallbackProcs(int, const void* procs) { pfnCallbackProcs = procs; }

DRV_EXPORT PROC DrvGetProcAddress(LPCSTR name) {
  if (!GlGetCurrentContext()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  for (const GlExtProc& e : glExtProcs)
    if (name && std::strcmp(name, e.name) == 0) return e.proc;
  SetLastError(ERROR_PROC_NOT_FOUND);
  return nullptr;
}

// The mutex guards creation and deletion, and with them the live-context
// count and the choice of the static first context.
static bool lockCreation() {
  openMutexOnce();
  DWORD w = WaitForSingleObject(CreateContextMutex, 10000);  // after a time-out, go on without it
  return w == WAIT_OBJECT_0 || w == WAIT_ABANDONED;
}

DRV_EXPORT HGLRC DrvCreateLayerContext(HDC hdc, int layer) {
  bool owned = lockCreation();
  GlContext* gc = nullptr;
  if (GLCheckThread()) {
    GlCreateContextIn r{};
    r.hdr = GlHeader(OGLCMD_CREATE_CONTEXT);
    r.hdc = GlPtrWord(hdc);
    r.pixelFormat = static_cast<DWORD>(GetPixelFormat(hdc));
    r.layer = static_cast<DWORD>(layer);
    GlCreateContextReply reply{};
    zanfAllocSharedStateBuffer(GlGetThreadBlock()->displayDC, sizeof(GlSharedHwState), &r);
    if (GlSendCommand(hdc, &r, sizeof r, &reply, sizeof reply) > 0) {
      gc = __glDrvCreateLayerContext(hdc, static_cast<int>(r.pixelFormat), layer, &reply);
      if (gc) ++QLdContextCount;
    }
  }
  if (owned) ReleaseMutex(CreateContextMutex);
  return reinterpret_cast<HGLRC>(gc);
}

// A drawing holds its texture group from glBegin to glEnd, but owns the
// group's lock only while its context is current: the thread that lets the
// context go lets the lock go, and the thread that makes it current again
// takes it back, so that no other member waits on a context nobody draws with.
static bool currentHere(const GlThreadBlock* tb, const GlContext* gc) {
  return tb->currentContext == gc && tb->currentDC;
}
static void suspendTexHold(GlContext* gc) {
  if (gc->tex.holding) gc->tex.shared->lock.unlock();
}
static void resumeTexHold(GlContext* gc) {
  if (gc->tex.holding) gc->tex.shared->lock.lock();
}

DRV_EXPORT BOOL DrvDeleteContext(HGLRC hglrc) {
  auto* gc = reinterpret_cast<GlContext*>(hglrc);
  GlDeleteContextIn r{};
  r.hdr = GlHeader(OGLCMD_DELETE_CONTEXT);
  r.layer = gc->board.layer;
  r.kernelHandle = gc->board.kernelHandle;
  r.sharedHw = GlPtrWord(gc->board.kernelHw);
  r.kernelWord = gc->board.kernelWord;
  GlThreadBlock* tb = GlGetThreadBlock();
  int result;
  if (tb) {
    result = GlSendCommand(tb->displayDC, &r, sizeof r, nullptr, 0);
  } else {
    HDC dc = CreateDCA("display", nullptr, nullptr, nullptr);
    result = GlSendCommand(dc, &r, sizeof r, nullptr, 0);
    DeleteDC(dc);
  }
  // A context left inside glBegin elsewhere does not own its group's lock.
  if (!tb || !currentHere(tb, gc)) gc->tex.holding = 0;
  bool owned = lockCreation();
  pffWEXDestroyContext(gc);
  StereoExit();
  --QLdContextCount;
  if (owned) ReleaseMutex(CreateContextMutex);
  return result > 0;
}

// Submits what the thread's current context has queued for the drawable it
// is current on: the packets it wrote, and a clear not yet carried out. A
// clear goes to the kernel's block after one submission and is done at the
// next, so it may take two.
static void submitPending(GlThreadBlock* tb) {
  GlContext* gc = tb->currentContext;
  if (!gc || !tb->currentDC) return;
  if (gc->urp.pp.writePos != gc->urp.pp.bufferStart) urpftsFlushPingPongBuffers(gc);
  for (int i = 0; i < 2 && ZanGetFlushNecessary(gc->board.fb, 0); ++i) urpftsFlushPingPongBuffers(gc);
}

DRV_EXPORT const void* DrvSetContext(HDC hdc, HGLRC hglrc, void*) {
  auto* gc = reinterpret_cast<GlContext*>(hglrc);
  if (!GLCheckThread()) return nullptr;
  GlThreadBlock* tb = GlGetThreadBlock();
  GlSetContextIn r{};
  r.hdr = GlHeader(OGLCMD_SET_CONTEXT);
  r.hdc = GlPtrWord(hdc);
  r.context = GlPtrWord(gc);
  r.kernelHandle = gc->board.kernelHandle;
  r.sharedHw = GlPtrWord(gc->board.kernelHw);
  // What was queued goes out to the drawable it was meant for before the
  // kernel binds the context to the new one; the buffers start afresh.
  submitPending(tb);
  GlSetContextOut out{};
  if (GlSendCommand(hdc, &r, sizeof r, &out, sizeof out) <= 0) return nullptr;
  const bool already = currentHere(tb, gc);
  if (!already && tb->currentContext && tb->currentDC) suspendTexHold(tb->currentContext);
  tb->currentDC = hdc;  // only once the kernel took the context
  gc->board.hwnd = WindowFromDC(hdc);
  gc->board.kernelHandle = out.kernelHandle;
  const void* table = GlMakeContextCurrent(gc, out);
  if (!already) resumeTexHold(gc);
  return table;
}

DRV_EXPORT BOOL DrvReleaseContext(HGLRC hglrc) {
  auto* gc = reinterpret_cast<GlContext*>(hglrc);
  GlThreadBlock* tb = GlGetThreadBlock();
  if (!tb) return TRUE;
  if (currentHere(tb, gc)) {
    submitPending(tb);  // what it drew goes out before the texture memory it names is let go
    suspendTexHold(gc);
  }
  tb->currentDC = nullptr;
  GlReleaseContextIn r{};
  r.hdr = GlHeader(OGLCMD_RELEASE_CONTEXT);
  r.context = GlPtrWord(gc);
  r.layer = gc->board.layer;
  r.kernelHandle = gc->board.kernelHandle;
  r.sharedHw = GlPtrWord(gc->board.kernelHw);
  if (GlSendCommand(tb->displayDC, &r, sizeof r, nullptr, 0) > 0) gc->board.kernelHandle = 0;
  return TRUE;
}

// The destination joins the source's name spaces only while its own are
// untouched: no list or texture made, no list being compiled (its record
// would be freed under the compile dispatch the context keeps), and no name
// reserved (a name glGenLists or glGenTextures handed out is the
// destination's, and the group would hand it out again).
static bool untouched(const ListSharedState* l) { return !l || (l->refCount == 1 && !l->buckets && !l->ranges); }
static bool untouched(const TexSharedState* t) { return !t || (t->memberCount == 1 && !t->table && !t->ranges); }

DRV_EXPORT BOOL DrvShareLists(HGLRC source, HGLRC destination) {
  auto* src = reinterpret_cast<GlContext*>(source);
  auto* dst = reinterpret_cast<GlContext*>(destination);
  if (!src || !dst || src == dst) return FALSE;  // sharing with itself would free what it then uses
  if (dst->list.openList || !untouched(dst->list.shared) || !untouched(dst->tex.shared)) return FALSE;
  __glFreeListState(dst);
  __glFreeTexObjItemState(dst);
  dst->list.shared = __glShareListSharedState(src);
  dst->tex.shared = __glShareTextureSharedState1(src, dst);
  return TRUE;
}

DRV_EXPORT BOOL DrvCopyContext(HGLRC source, HGLRC destination, UINT mask) {
  return __glCopyContext(reinterpret_cast<GlContext*>(source), reinterpret_cast<GlContext*>(destination), mask) >= 0;
}

DRV_EXPORT BOOL DrvDescribeLayerPlane(HDC hdc, int pixelFormat, int layer, UINT bytes, LAYERPLANEDESCRIPTOR* lpd) {
  if (!GLCheckThread() || bytes > sizeof(LAYERPLANEDESCRIPTOR) || !lpd) return FALSE;
  GlDescribeLayerPlaneIn r{};
  r.hdr = GlHeader(OGLCMD_DESCRIBE_LAYER_PLANE);
  r.pixelFormat = static_cast<DWORD>(pixelFormat);
  r.layer = static_cast<DWORD>(layer);
  r.bytes = bytes;
  GlDescribeLayerPlaneOut out{};
  if (GlSendCommand(hdc, &r, sizeof r, &out, sizeof out) <= 0) return FALSE;
  std::memcpy(lpd, &out.lpd, bytes);
  return TRUE;
}

DRV_EXPORT int DrvGetLayerPaletteEntries(HDC hdc, int layer, int first, int count, COLORREF* entries) {
  if (!GLCheckThread() || count < 0 || count > 256 || !entries) return 0;
  GlGetLayerPaletteIn r{};
  r.hdr = GlHeader(OGLCMD_GET_LAYER_PALETTE);
  r.layer = static_cast<DWORD>(layer);
  r.first = static_cast<DWORD>(first);
  r.count = static_cast<DWORD>(count);
  static_assert(sizeof(GlGetLayerPaletteOut) == 1040);
  GlGetLayerPaletteOut out{};
  int n = GlSendCommand(hdc, &r, sizeof r, &out, sizeof out);
  if (n <= 0) return 0;
  if (n > count) n = count;  // never more than the caller has room for
  std::memcpy(entries, out.entries, static_cast<size_t>(n) * sizeof(COLORREF));
  return n;
}

DRV_EXPORT int DrvSetLayerPaletteEntries(HDC hdc, int layer, int first, int count, const COLORREF* entries) {
  if (!GLCheckThread() || count < 0 || count > 256 || (count && !entries)) return 0;
  GlSetLayerPaletteIn r{};
  r.hdr = GlHeader(OGLCMD_SET_LAYER_PALETTE);
  r.layer = static_cast<DWORD>(layer);
  r.first = static_cast<DWORD>(first);
  r.count = static_cast<DWORD>(count);
  if (count) std::memcpy(r.entries, entries, static_cast<size_t>(count) * sizeof(COLORREF));
  return GlSendCommand(hdc, &r, sizeof r, nullptr, 0);
}

DRV_EXPORT BOOL DrvRealizeLayerPalette(HDC hdc, int layer, BOOL realize) {
  GlRealizeLayerPaletteIn r{};
  r.hdr = GlHeader(OGLCMD_REALIZE_LAYER_PALETTE);
  r.layer = static_cast<DWORD>(layer);
  r.realize = realize;
  return GlSendCommand(hdc, &r, sizeof r, nullptr, 0) > 0;
}

DRV_EXPORT BOOL DrvSwapLayerBuffers(HDC hdc, UINT planes) {
  if (GlContext* gc = GlGetCurrentContext(); gc && (planes & WGL_SWAP_MAIN_PLANE)) urpftsFrameShown(gc);
  GlSwapLayerBuffersIn r{};
  r.hdr = GlHeader(OGLCMD_SWAP_LAYER_BUFFERS);
  r.planes = planes;
  return GlSendCommand(hdc, &r, sizeof r, nullptr, 0) > 0;
}
