// The OpenGL runtime: loads the client driver, attaches processes and threads
// as the loader would, and offers the wgl calls that put a context on a window.
#include <atomic>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include "gdi_runtime.h"
#include "icd.h"
#include "loader.h"
#include "opengl32_test.h"

namespace {
// A runtime context wraps the driver's context handle.
struct RuntimeContext {
  HGLRC driver;
  DWORD thread;  // thread on which it is current, 0 when none
  HDC hdc;
  int pixelFormat;  // of the device context it was made for
};

std::mutex lock;
std::set<RuntimeContext*> contexts;
IcdProcs procs;
HMODULE module;
// Set under the lock once the driver is attached; read without it by a
// thread that ends, and cleared at process end.
std::atomic<bool> loaded{false};
std::string loadLog;

// Callback procedures the driver may keep; this runtime has none to offer.
void* const callbackProcs[3] = {nullptr, nullptr, nullptr};

template <class F>
bool resolve(F*& fn, const char* name) {
  fn = reinterpret_cast<F*>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  return fn != nullptr;
}

void releaseCurrent();

// A thread that ends releases its current context (so that another thread can
// delete it) and detaches from the driver, whichever thread loaded it.
struct ThreadState {
  bool attached = false;
  bool mainThread = false;
  RuntimeContext* current = nullptr;
  void detach() {
    if (!attached || !loaded) return;
    releaseCurrent();
    procs.DllInitialize(module, DLL_THREAD_DETACH, nullptr);
    attached = false;
  }
  ~ThreadState() { detach(); }
};
thread_local ThreadState threadState;
}  // namespace

__thread const GlClientTable* IcdTable __attribute__((tls_model("initial-exec"), visibility("hidden"))) =
    &IcdNoContextTable;

namespace {

// At process end: the other threads end first, as the platform ends them,
// then the driver's process detach frees what the process holds (the
// exiting thread's block, when it still has one). A thread that had to be
// stopped inside a call may hold what the detach needs: then the driver is
// left as it is to the end of the process.
void unload() {
  const bool quiet = NtEndOtherThreads();
  if (!loaded || !quiet) return;
  loaded = false;
  procs.DllInitialize(module, DLL_PROCESS_DETACH, nullptr);
  FreeLibrary(module);
}

bool load() {
  const char* path = getenv("Q7150_ICD");
  module = LoadLibraryA(path && *path ? path : "libQ7150Ogl.so");
  if (!module) {
    loadLog += "runtime: client driver not found\n";
    return false;
  }
  loadLog += "runtime: client driver loaded\n";
  bool ok = resolve(procs.DllInitialize, "DllInitialize") && resolve(procs.DrvValidateVersion, "DrvValidateVersion") &&
            resolve(procs.DrvSetCallbackProcs, "DrvSetCallbackProcs") &&
            resolve(procs.DrvCreateLayerContext, "DrvCreateLayerContext") &&
            resolve(procs.DrvDeleteContext, "DrvDeleteContext") && resolve(procs.DrvSetContext, "DrvSetContext") &&
            resolve(procs.DrvReleaseContext, "DrvReleaseContext") && resolve(procs.DrvShareLists, "DrvShareLists") &&
            resolve(procs.DrvCopyContext, "DrvCopyContext") && resolve(procs.DrvGetProcAddress, "DrvGetProcAddress") &&
            resolve(procs.DrvDescribeLayerPlane, "DrvDescribeLayerPlane") &&
            resolve(procs.DrvGetLayerPaletteEntries, "DrvGetLayerPaletteEntries") &&
            resolve(procs.DrvSetLayerPaletteEntries, "DrvSetLayerPaletteEntries") &&
            resolve(procs.DrvRealizeLayerPalette, "DrvRealizeLayerPalette") &&
            resolve(procs.DrvSwapLayerBuffers, "DrvSwapLayerBuffers");
  if (!ok) {
    loadLog += "runtime: driver lacks an entry point\n";
    FreeLibrary(module);
    return false;
  }
  if (!procs.DllInitialize(module, DLL_PROCESS_ATTACH, nullptr)) {
    loadLog += "runtime: process attach refused\n";
    FreeLibrary(module);
    return false;
  }
  threadState.attached = threadState.mainThread = true;
  loadLog += "runtime: process attached (thread block, display DC, DMA buffers)\n";
  if (!procs.DrvValidateVersion(2)) {
    loadLog += "runtime: driver refused version 2\n";
    procs.DllInitialize(module, DLL_PROCESS_DETACH, nullptr);
    FreeLibrary(module);
    return false;
  }
  loadLog += "runtime: version 2 accepted\n";
  procs.DrvSetCallbackProcs(3, callbackProcs);
  std::atexit(unload);
  return true;
}

RuntimeContext* lookup(HGLRC rc) {
  auto* c = reinterpret_cast<RuntimeContext*>(rc);
  return contexts.count(c) ? c : nullptr;
}
}  // namespace

const IcdProcs* IcdGet() {
  bool ready;
  {
    // A load that failed (no driver, no memory) is tried again at the next
    // call: what failed may have passed.
    std::lock_guard<std::mutex> g(lock);
    try {
      if (!loaded) loaded = load();
    } catch (const std::bad_alloc&) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    ready = loaded;
  }
  if (!ready) return nullptr;
  if (!threadState.attached) {
    // A thread the driver has not seen yet: the loader's thread attach.
    threadState.attached = procs.DllInitialize(module, DLL_THREAD_ATTACH, nullptr) != FALSE;
  }
  return &procs;
}

// The loader's calls for the threads of the process: a thread that starts is
// attached to the driver if the driver is loaded (else at its first wgl call);
// one that ends releases its context and detaches.
extern "C" __attribute__((visibility("default"))) BOOL DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_THREAD_ATTACH) {
    bool driver;
    {
      std::lock_guard<std::mutex> g(lock);
      driver = loaded;
    }
    if (driver && !threadState.attached)
      threadState.attached = procs.DllInitialize(module, DLL_THREAD_ATTACH, nullptr) != FALSE;
  } else if (reason == DLL_THREAD_DETACH) {
    threadState.detach();
  }
  return TRUE;
}

// ---- wgl ----------------------------------------------------------------------

extern "C" HGLRC wglCreateLayerContext(HDC hdc, int layer) {
  const IcdProcs* d = IcdGet();
  if (!d) return nullptr;
  HGLRC h = d->DrvCreateLayerContext(hdc, layer);
  if (!h) {
    if (WindowFromDC(hdc) && !GetPixelFormat(hdc)) SetLastError(ERROR_INVALID_PIXEL_FORMAT);  // none set yet
    return nullptr;
  }
  RuntimeContext* c = nullptr;
  try {
    c = new RuntimeContext{h, 0, nullptr, GetPixelFormat(hdc)};
    std::lock_guard<std::mutex> g(lock);
    contexts.insert(c);
  } catch (const std::bad_alloc&) {  // no memory for the runtime's part: the driver's goes too
    delete c;
    d->DrvDeleteContext(h);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return reinterpret_cast<HGLRC>(c);
}

extern "C" HGLRC wglCreateContext(HDC hdc) { return wglCreateLayerContext(hdc, 0); }

// Submits what the current context has drawn and not yet sent.
static void flushCurrent() {
  const GlClientTable* t = IcdTable;
  if (t->count > GLPOS_Flush && t->entries[GLPOS_Flush]) t->entries[GLPOS_Flush]();
}

namespace {
void releaseCurrent() {
  RuntimeContext* c = threadState.current;
  if (!c) return;
  // (the driver sends what the context drew as it lets it go; a glFlush here
  // would be an error on a context left inside glBegin)
  procs.DrvReleaseContext(c->driver);
  c->hdc = nullptr;
  threadState.current = nullptr;
  IcdSetTable(&IcdNoContextTable);
  std::lock_guard<std::mutex> g(lock);
  c->thread = 0;
}

// A context of this runtime that is current on no other thread, claimed for
// this one in the same step: no other thread can make it current or delete
// it until this thread lets it go.
RuntimeContext* claimHere(HGLRC rc) {
  std::lock_guard<std::mutex> g(lock);
  RuntimeContext* c = lookup(rc);
  const DWORD self = GetCurrentThreadId();
  if (!c || (c->thread && c->thread != self)) {
    SetLastError(c ? ERROR_BUSY : ERROR_INVALID_HANDLE);  // busy: current on another thread
    return nullptr;
  }
  c->thread = self;
  return c;
}

void disown(RuntimeContext* c) {
  std::lock_guard<std::mutex> g(lock);
  c->thread = 0;
}
}  // namespace

extern "C" BOOL wglMakeCurrent(HDC hdc, HGLRC rc) {
  NtStopIfEnding();
  const IcdProcs* d = IcdGet();
  if (!d) return FALSE;
  if (!rc) {
    releaseCurrent();
    return TRUE;
  }
  // Whatever fails, the thread is left with no current context.
  RuntimeContext* c = claimHere(rc);
  if (!c) {
    releaseCurrent();
    return FALSE;
  }
  if (threadState.current && threadState.current != c) releaseCurrent();
  if (GetPixelFormat(hdc) != c->pixelFormat) {  // a window of another format: none is current after
    releaseCurrent();
    disown(c);
    SetLastError(ERROR_INVALID_PIXEL_FORMAT);
    return FALSE;
  }
  const void* table = d->DrvSetContext(hdc, c->driver, nullptr);
  if (!table) {
    threadState.current = nullptr;
    IcdSetTable(&IcdNoContextTable);
    disown(c);
    return FALSE;
  }
  c->hdc = hdc;
  threadState.current = c;
  IcdSetTable(static_cast<const GlClientTable*>(table));
  return TRUE;
}

extern "C" BOOL wglDeleteContext(HGLRC rc) {
  const IcdProcs* d = IcdGet();
  if (!d) return FALSE;
  RuntimeContext* c;
  {
    // Taken out of the set in the same step as the check: from here on no
    // other thread finds it.
    std::lock_guard<std::mutex> g(lock);
    c = lookup(rc);
    if (!c || (c->thread && c->thread != GetCurrentThreadId())) {
      SetLastError(c ? ERROR_BUSY : ERROR_INVALID_HANDLE);  // busy: current on another thread
      return FALSE;
    }
    contexts.erase(c);
  }
  if (threadState.current == c) releaseCurrent();
  BOOL ok = d->DrvDeleteContext(c->driver);
  delete c;
  return ok;
}

extern "C" BOOL wglShareLists(HGLRC source, HGLRC destination) {
  const IcdProcs* d = IcdGet();
  std::lock_guard<std::mutex> g(lock);  // neither can be deleted meanwhile
  RuntimeContext* s = lookup(source);
  RuntimeContext* t = lookup(destination);
  // The destination's own name spaces are released by the join: not while
  // another thread draws with it.
  if (!d || !s || !t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (t->thread && t->thread != GetCurrentThreadId()) {
    SetLastError(ERROR_BUSY);
    return FALSE;
  }
  // The driver refuses a destination that has names of its own, or the
  // source itself.
  if (!d->DrvShareLists(s->driver, t->driver)) {
    SetLastError(ERROR_INVALID_OPERATION);
    return FALSE;
  }
  return TRUE;
}

extern "C" BOOL wglCopyContext(HGLRC source, HGLRC destination, UINT mask) {
  const IcdProcs* d = IcdGet();
  std::lock_guard<std::mutex> g(lock);  // neither can be deleted meanwhile
  RuntimeContext* s = lookup(source);
  RuntimeContext* t = lookup(destination);
  return d && s && t && d->DrvCopyContext(s->driver, t->driver, mask);
}

extern "C" HGLRC wglGetCurrentContext(void) { return reinterpret_cast<HGLRC>(threadState.current); }
extern "C" HDC wglGetCurrentDC(void) { return threadState.current ? threadState.current->hdc : nullptr; }

extern "C" PROC wglGetProcAddress(LPCSTR name) {
  const IcdProcs* d = IcdGet();
  return d ? d->DrvGetProcAddress(name) : nullptr;
}

extern "C" BOOL wglDescribeLayerPlane(HDC hdc, int format, int layer, UINT bytes, LPLAYERPLANEDESCRIPTOR lpd) {
  const IcdProcs* d = IcdGet();
  return d && d->DrvDescribeLayerPlane(hdc, format, layer, bytes, lpd);
}

extern "C" int wglGetLayerPaletteEntries(HDC hdc, int layer, int start, int count, COLORREF* entries) {
  const IcdProcs* d = IcdGet();
  return d ? d->DrvGetLayerPaletteEntries(hdc, layer, start, count, entries) : 0;
}

extern "C" int wglSetLayerPaletteEntries(HDC hdc, int layer, int start, int count, const COLORREF* entries) {
  const IcdProcs* d = IcdGet();
  return d ? d->DrvSetLayerPaletteEntries(hdc, layer, start, count, entries) : 0;
}

extern "C" BOOL wglRealizeLayerPalette(HDC hdc, int layer, BOOL realize) {
  const IcdProcs* d = IcdGet();
  return d && d->DrvRealizeLayerPalette(hdc, layer, realize);
}

extern "C" BOOL wglSwapLayerBuffers(HDC hdc, UINT planes) {
  const IcdProcs* d = IcdGet();
  if (d && threadState.current && threadState.current->hdc == hdc) flushCurrent();
  return d && d->DrvSwapLayerBuffers(hdc, planes);
}

extern "C" BOOL SwapBuffers(HDC hdc) {
  NtStopIfEnding();
  if (!wglSwapLayerBuffers(hdc, WGL_SWAP_MAIN_PLANE)) return FALSE;
  GdiFrameShown(hdc);
  return TRUE;
}

// ---- Test hooks ------------------------------------------------------------------

extern "C" const char* OglTestLoadLog(void) { return loadLog.empty() ? nullptr : loadLog.c_str(); }

extern "C" HGLRC OglTestDriverContext(HGLRC rc) {
  std::lock_guard<std::mutex> g(lock);
  RuntimeContext* c = lookup(rc);
  return c ? c->driver : nullptr;
}

extern "C" void OglTestDetachThread(void) {
  if (threadState.attached && loaded) {
    releaseCurrent();
    procs.DllInitialize(module, threadState.mainThread ? DLL_PROCESS_DETACH : DLL_THREAD_DETACH, nullptr);
    threadState.attached = false;
  }
}
