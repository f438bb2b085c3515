// The display driver's escape entry: it checks every request as a kernel
// driver must (sizes, device context, handles and pointers it handed out),
// keeps the per-thread DMA buffers and the kernel side of each context, and
// answers the layer-plane, palette, swap and stereo requests.
#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>
#include "display_internal.h"
#include "dmabuf.h"

namespace {

// Takes escape requests one at a time under one process-wide lock, copies each OpenGL request,
// checks it against the sub-command tables and passes it to a handler found by its code. A client
// first attaches its thread to get DMA buffers, then creates a context, binds it to a window and
// flushes ranges of its buffers to the board; flushing needs both the attached thread and the
// bound context. Window moves and screen-size changes reach the client through the shared block of
// each context. Handlers answer 0 on refusal and leave the reason behind as text.
constexpr uint32_t kDmaBufferBytes = 128 * 1024;

// Exists from thread attach to thread detach. The handle must come back at detach, and flushes are
// accepted only from ranges inside these two buffers.
struct ThreadBuffers {
  DWORD thread;
  GlWord handle;
  DispDmaBuffer buffer[2];
};

// A context is unbound while its handle is 0. Creation leaves it so, SET_CONTEXT gives it a
// handle, and release sets it back to 0 without freeing anything.
struct KernelContext {
  GlWord kernelWord;       // names the context from creation to deletion
  GlWord handle;           // handed out at SET_CONTEXT, 0 while unbound
  HWND hwnd;               // window of the last SET_CONTEXT (or of creation)
  int pixelFormat;
  DWORD layer;
  // Allocated at creation and freed at deletion. Its address, as a word, is also the name by which
  // bind, release and flush requests find the context.
  GlSharedHwState* shared;  // mapped into the process
};

struct Display {
  // Recursive because a swap request already holds it inside DispEscape when DispSwapBuffers takes
  // it again.
  std::recursive_mutex lock;
  std::map<DWORD, ThreadBuffers> threads;      // by thread id
  std::map<GlWord, KernelContext> contexts;    // by kernel word
  std::map<HWND, RECT> windows;
  std::map<HWND, std::vector<RECT>> visible;  // the parts a window owns, where it does not own its whole client area
  std::map<std::pair<HWND, int>, std::array<COLORREF, 256>> palettes;
  LONG screenWidth = 1280, screenHeight = 1024;
  // One counter serves thread handles, kernel words and context handles, so the three kinds do not
  // share values. It is raised by 4 before use, so the first one handed out is 0x51004.
  GlWord nextHandle = 0x51000;
  bool stereoOn = false;
  int stereoSwitches = 0;
  bool recording = false;
  std::vector<DispRequest> requests;
  // Keyed by sub-command, or by STEREO_CMD for the stereo escape. A positive count is used up by
  // one per refusal, a negative one refuses without end, and 0 refuses nothing.
  std::map<DWORD, int> failures;
  // Holds the latest reason only. A request that succeeds does not clear it, so it can belong to
  // an earlier request.
  std::string refusal;
  int paletteReport = 0;  // when set, palette reads report this many entries
};

Display& disp() {
  static Display* d = new Display;  // lives as long as the process: threads may detach at exit
  return *d;
}

// Returns 0, the failure answer of the escape, so that a handler can store the reason and leave in
// one statement.
int refuse(const std::string& why) {
  disp().refusal = why;
  return 0;
}

// Asking uses up a count: with 2 set, the next two calls return true and the third returns false.
// Call it once per request.
bool failureInjected(DWORD sub) {
  auto it = disp().failures.find(sub);
  if (it == disp().failures.end() || it->second == 0) return false;
  if (it->second > 0) --it->second;
  return true;
}

// Searches by address because clients name a context by its shared block. The returned pointer
// stays good while other contexts come and go, since map entries do not move, but not after this
// context is erased.
KernelContext* contextBySharedBlock(GlWord shared) {
  for (auto& [word, c] : disp().contexts)
    if (GlPtrWord(c.shared) == shared) return &c;
  return nullptr;
}

// Writes only the window and screen words and leaves the rest of the block as it is. It reads the
// current screen size from the display state, so the lock must be held.
void fillSharedWindow(GlSharedHwState* s, const RECT& r) {
  s->w[GLSHW_WIN_LEFT] = static_cast<DWORD>(r.left);
  s->w[GLSHW_WIN_TOP] = static_cast<DWORD>(r.top);
  s->w[GLSHW_WIN_RIGHT] = static_cast<DWORD>(r.right);
  s->w[GLSHW_WIN_BOTTOM] = static_cast<DWORD>(r.bottom);
  s->w[GLSHW_SCREEN_WIDTH] = static_cast<DWORD>(disp().screenWidth);
  s->w[GLSHW_SCREEN_HEIGHT] = static_cast<DWORD>(disp().screenHeight);
}

// A window that was never reported, or has been removed, gives an empty rectangle instead of a
// refusal.
RECT windowRect(HWND hwnd) {
  auto it = disp().windows.find(hwnd);
  return it == disp().windows.end() ? RECT{0, 0, 0, 0} : it->second;
}

// The parts of the window's client area it owns, as the window manager told
// them; none where it owns all of it (the window is then drawn whole).
std::vector<RECT> visibleParts(HWND hwnd) {
  const std::map<HWND, std::vector<RECT>>& visible = disp().visible;
  if (!hwnd || visible.empty()) return {};
  const auto it = visible.find(hwnd);
  if (it == visible.end()) return {};
  // An empty list already means "no limit" to the caller, so a fully covered window has to be
  // expressed as one rectangle without area.
  if (it->second.empty()) return {RECT{0, 0, 0, 0}};  // none of it: nothing is drawn
  return it->second;
}

// The board keeps to the window's visible parts while a request of it runs.
class VisibleParts {
 public:
  // Sets a limit only if the window has recorded parts; otherwise the board's setting is not
  // touched and the destructor has nothing to undo.
  explicit VisibleParts(HWND hwnd) {
    const std::vector<RECT> parts = visibleParts(hwnd);
    if (parts.empty()) return;
    DispBoardSetVisible(parts);
    set_ = true;
  }
  // Lifting the limit here covers each way out of a request, refusals included, so the next window
  // does not inherit it.
  ~VisibleParts() {
    if (set_) DispBoardSetVisible({});
  }
  // A copy would lift the limit when it is destroyed, while the original request is still running.
  VisibleParts(const VisibleParts&) = delete;
  VisibleParts& operator=(const VisibleParts&) = delete;

 private:
  bool set_ = false;
};

// Does no checking of its own. It relies on openglCommand having matched the input size to the
// sub-command's record and having put the bytes in 8-byte aligned storage.
template <class T>
const T& rec(const void* in) {
  return *static_cast<const T*>(in);
}

// ---- Sub-commands ------------------------------------------------------------

int threadAttach(HDC, const DispTarget* t, const void*, void* out) {
  Display& d = disp();
  // A target without a window stands for a display device context. Buffers belong to the thread
  // and not to a window, so attach and detach both insist on it.
  if (t->hwnd) return refuse("thread attach must travel on a display device context");
  DWORD tid = GetCurrentThreadId();
  if (d.threads.count(tid)) return refuse("thread already attached");
  ThreadBuffers tb{};
  tb.thread = tid;
  if (!DispAllocDmaBuffer(kDmaBufferBytes, &tb.buffer[0])) return refuse("out of DMA memory");
  if (!DispAllocDmaBuffer(kDmaBufferBytes, &tb.buffer[1])) {
    // The first buffer is not in the thread map yet, so nothing else would free it.
    DispFreeDmaBuffer(&tb.buffer[0]);
    return refuse("out of DMA memory");
  }
  tb.handle = d.nextHandle += 4;
  UrpDmaBufferDesc desc{};
  desc.buffer0 = GlPtrWord(tb.buffer[0].client);
  desc.buffer0View = GlPtrWord(tb.buffer[0].view);
  desc.buffer1 = GlPtrWord(tb.buffer[1].client);
  desc.buffer1View = GlPtrWord(tb.buffer[1].view);
  desc.bufferBytes = tb.buffer[0].size;
  desc.submitParam = 1;
  desc.kernelHandle = tb.handle;
  std::memcpy(out, &desc, sizeof desc);
  // The thread is entered only after both buffers exist and the reply is written, so a refused
  // attach leaves no entry and can be tried again.
  d.threads[tid] = tb;
  return 1;
}

// Must run on the thread that attached, since the entry is looked up by the calling thread's id.
// Both buffers are freed, so the client's addresses for them end here.
int threadDetach(HDC, const DispTarget* t, const void* in, void*) {
  Display& d = disp();
  if (t->hwnd) return refuse("thread detach must travel on a display device context");
  auto it = d.threads.find(GetCurrentThreadId());
  if (it == d.threads.end()) return refuse("thread not attached");
  if (rec<GlThreadDetachIn>(in).kernelHandle != it->second.handle) return refuse("foreign DMA buffer handle");
  DispFreeDmaBuffer(&it->second.buffer[0]);
  DispFreeDmaBuffer(&it->second.buffer[1]);
  d.threads.erase(it);
  return 1;
}

// Layers count from 0, the main plane: a format with layerCount 1 accepts layer 0 only. Gives null
// for an unknown format as well as for a layer out of range, so callers need one test.
const DispPixelFormat* layerFormat(int format, DWORD layer) {
  const DispPixelFormat* f = DispFindFormat(format);
  return f && layer < static_cast<DWORD>(f->layerCount) ? f : nullptr;
}

// Checks that the request agrees with the device context it travels on, then allocates the shared
// block, fills in the window and board words, and records the context. All refusals come before
// the context is recorded.
int createContext(HDC hdc, const DispTarget* t, const void* in, void* out) {
  Display& d = disp();
  const auto& r = rec<GlCreateContextIn>(in);
  if (!t->hwnd) return refuse("context creation needs a window's device context");
  if (r.hdc != GlPtrWord(hdc)) return refuse("device context word does not match");
  if (static_cast<int>(r.pixelFormat) != t->pixelFormat) return refuse("pixel format is not the window's");
  const DispPixelFormat* f = layerFormat(t->pixelFormat, r.layer);
  if (!f) return refuse("no such layer plane");
  auto* shared = static_cast<GlSharedHwState*>(DispAllocGuarded(sizeof(GlSharedHwState)));
  if (!shared) return refuse("out of memory");
  // Words not set below must start at 0, because the client and the board both read this block.
  std::memset(shared, 0, sizeof *shared);
  RECT wr = windowRect(t->hwnd);
  fillSharedWindow(shared, wr);
  shared->w[GLSHW_REG_BASE] = kDispBoardRegBase;
  shared->w[GLSHW_SINGLE_WIDTH] = 1;
  shared->w[GLSHW_CHIP_COUNT] = 1;
  KernelContext kc{};
  // The handle stays 0 from the initialisation above, so the new context cannot flush until
  // SET_CONTEXT binds it.
  kc.kernelWord = d.nextHandle += 4;
  kc.hwnd = t->hwnd;
  kc.pixelFormat = t->pixelFormat;
  kc.layer = r.layer;
  kc.shared = shared;
  d.contexts[kc.kernelWord] = kc;

  const PIXELFORMATDESCRIPTOR& p = f->pfd;
  GlCreateContextReply reply{};
  reply.regBase = kDispBoardRegBase;
  reply.screenWidth = static_cast<DWORD>(d.screenWidth);
  reply.screenHeight = static_cast<DWORD>(d.screenHeight);
  // The main plane, layer 0, answers 3; any other layer answers 1.
  reply.colorDepthCode = r.layer ? 1 : 3;
  reply.defaultAlpha = 0xFF;
  reply.ancillaryPlanes = p.cDepthBits ? 1 : 0;  // depth, stencil and alpha planes come together
  reply.depthVisualCode = 2;
  reply.pixelFormatCode = 17;
  reply.colorOrder = 1;
  reply.writeMaskMode = 2;  // the board writes stencil bits through the stencil write mask
  reply.left = wr.left, reply.top = wr.top, reply.right = wr.right, reply.bottom = wr.bottom;
  reply.sharedHw = GlPtrWord(shared);
  reply.kernelWord = kc.kernelWord;
  std::memcpy(out, &reply, sizeof reply);
  return 1;
}

// Binds a context to the window of the device context, or moves a bound one there. The pixel
// formats must match, and the window words are refreshed because this window may differ from the
// previous one.
int setContext(HDC hdc, const DispTarget* t, const void* in, void* out) {
  const auto& r = rec<GlSetContextIn>(in);
  if (!t->hwnd) return refuse("set context needs a window's device context");
  if (r.hdc != GlPtrWord(hdc)) return refuse("device context word does not match");
  KernelContext* kc = contextBySharedBlock(r.sharedHw);
  if (!kc) return refuse("unknown shared state block");
  // A zero handle is accepted, which a first bind needs. After a release the stored handle is 0,
  // so the old nonzero value is refused here.
  if (r.kernelHandle != 0 && r.kernelHandle != kc->handle) return refuse("foreign context handle");
  if (t->pixelFormat != kc->pixelFormat) return refuse("window pixel format differs from the context's");
  // From now on submissions are drawn to this window, and its moves are reported in this context's
  // block.
  kc->hwnd = t->hwnd;
  // Binding again keeps the handle, so the client's copy stays valid; only an unbound context gets
  // a new one.
  if (!kc->handle) kc->handle = disp().nextHandle += 4;
  RECT wr = windowRect(t->hwnd);
  fillSharedWindow(kc->shared, wr);
  GlSetContextOut o{};
  o.left = wr.left, o.top = wr.top, o.right = wr.right, o.bottom = wr.bottom;
  o.kernelHandle = kc->handle;
  std::memcpy(out, &o, sizeof o);
  return 1;
}

int releaseContext(HDC, const DispTarget* t, const void* in, void*) {
  const auto& r = rec<GlReleaseContextIn>(in);
  KernelContext* kc = contextBySharedBlock(r.sharedHw);
  if (!kc) return refuse("unknown shared state block");
  // Zero needs its own test: an unbound context also stores 0, and the comparison alone would let
  // a second release through.
  if (r.kernelHandle == 0 || r.kernelHandle != kc->handle) return refuse("context is not bound");
  if (r.layer != kc->layer) return refuse("layer plane differs from the context's");
  // The block, the window and the map entry remain, so the context can be bound again and still
  // receives window changes.
  kc->handle = 0;
  return 1;
}

// The kernel word, the shared block and the handle must all name the same context. A bound context
// can be deleted without a release if its current handle is given.
int deleteContext(HDC, const DispTarget* t, const void* in, void*) {
  Display& d = disp();
  const auto& r = rec<GlDeleteContextIn>(in);
  auto it = d.contexts.find(r.kernelWord);
  if (it == d.contexts.end()) return refuse("unknown kernel word");
  KernelContext& kc = it->second;
  if (GlPtrWord(kc.shared) != r.sharedHw) return refuse("shared state block does not match");
  if (r.kernelHandle != kc.handle) return refuse("foreign context handle");  // 0 only for an unbound context
  // The block has to be freed before the erase, because kc refers into the map entry that the
  // erase destroys.
  DispFreeGuarded(kc.shared, sizeof(GlSharedHwState));
  d.contexts.erase(it);
  return 1;
}

int describeLayerPlane(HDC, const DispTarget*, const void* in, void* out) {
  const auto& r = rec<GlDescribeLayerPlaneIn>(in);
  const DispPixelFormat* f = layerFormat(static_cast<int>(r.pixelFormat), r.layer);
  if (!f) return refuse("no such layer plane");
  // The byte count is only checked against this limit; the reply carries the whole descriptor even
  // if fewer bytes were asked for.
  if (r.bytes > sizeof(LAYERPLANEDESCRIPTOR)) return refuse("byte count above the descriptor's size");
  auto* o = static_cast<GlDescribeLayerPlaneOut*>(out);
  o->lpd = f->layers[r.layer];
  return 1;
}

int getLayerPalette(HDC, const DispTarget* t, const void* in, void* out) {
  const auto& r = rec<GlGetLayerPaletteIn>(in);
  if (!t->hwnd || !layerFormat(t->pixelFormat, r.layer) || r.layer == 0) return refuse("no palette on that plane");
  if (r.first >= 256 || r.count == 0 || r.count > 256) return refuse("palette range out of bounds");
  // Clips the range at the end of the table: first 250 with count 16 gives 6 entries. After the
  // check above the result is at least 1, so it cannot be mistaken for a refusal.
  DWORD n = r.count < 256 - r.first ? r.count : 256 - r.first;
  // The first access to a window's layer creates its palette filled with zeros, so reading one
  // that was never set gives zeros.
  auto& pal = disp().palettes[{t->hwnd, static_cast<int>(r.layer)}];
  auto* o = static_cast<GlGetLayerPaletteOut*>(out);
  std::memcpy(o->entries, pal.data() + r.first, n * 4);
  // The test value replaces only the reported count; the entries copied are still the n real ones.
  return disp().paletteReport ? disp().paletteReport : static_cast<int>(n);
}

int setLayerPalette(HDC, const DispTarget* t, const void* in, void*) {
  const auto& r = rec<GlSetLayerPaletteIn>(in);
  if (!t->hwnd || !layerFormat(t->pixelFormat, r.layer) || r.layer == 0) return refuse("no palette on that plane");
  if (r.first >= 256 || r.count == 0 || r.count > 256) return refuse("palette range out of bounds");
  // Same clipping as for reads: entries past index 255 are dropped, and the returned count tells
  // the caller how many were stored.
  DWORD n = r.count < 256 - r.first ? r.count : 256 - r.first;
  auto& pal = disp().palettes[{t->hwnd, static_cast<int>(r.layer)}];
  std::memcpy(pal.data() + r.first, r.entries, n * 4);
  return static_cast<int>(n);
}

// Only checks that the plane can have a palette. The stored entries are neither changed nor sent
// anywhere.
int realizeLayerPalette(HDC, const DispTarget* t, const void* in, void*) {
  const auto& r = rec<GlRealizeLayerPaletteIn>(in);
  if (!t->hwnd || !layerFormat(t->pixelFormat, r.layer) || r.layer == 0) return refuse("no palette on that plane");
  return 1;
}

// Only double-buffered planes swap; the swap of a single-buffered plane has
// no effect on its pixels (what was drawn is already in front).
int swapLayerBuffers(HDC, const DispTarget* t, const void* in, void*) {
  const auto& r = rec<GlSwapLayerBuffersIn>(in);
  const DispPixelFormat* f = DispFindFormat(t->pixelFormat);
  if (!t->hwnd || !f) return refuse("swap needs a window with a pixel format");
  // Requests that name only other planes succeed without doing anything.
  if (r.planes & WGL_SWAP_MAIN_PLANE) {
    if (f->pfd.dwFlags & PFD_DOUBLEBUFFER) DispSwapBuffers(t->hwnd);
    else DispBoardPresent();
  }
  return 1;
}

// A submission of the calling thread's DMA stream: the range must lie inside
// one of the thread's own buffers, and the second-view address must be the
// same position in that buffer's other mapping.
int flushDma(HDC, const DispTarget* t, const void* in, void*) {
  Display& d = disp();
  const auto& r = rec<UrpFlushDmaRequest>(in);
  if (!t->hwnd) return refuse("a submission needs a window's device context");
  KernelContext* kc = contextBySharedBlock(r.sharedHw);
  if (!kc) return refuse("unknown shared state block");
  // A context keeps its block after release, so finding the block is not enough; the handle shows
  // whether it is bound.
  if (!kc->handle) return refuse("context is not bound to a window");
  auto it = d.threads.find(GetCurrentThreadId());
  if (it == d.threads.end()) return refuse("thread not attached");
  if (r.bytes % 4 || r.first % 4) return refuse("submission not made of whole words");
  const DispDmaBuffer* buffer = nullptr;
  for (const DispDmaBuffer& b : it->second.buffer) {
    // The end is computed in 64 bits so that address plus length does not wrap at 32 bits. With a
    // buffer at 0x10000000 of size 0x20000, a range from 0x1001FFF0 of 0x10 bytes ends exactly at
    // the limit and passes, while 0x14 bytes is refused. A range running from one buffer into the
    // other fits neither.
    uint64_t start = GlPtrWord(b.client), first = r.first, end = first + r.bytes;
    if (first >= start && end <= start + b.size) buffer = &b;
  }
  if (!buffer) return refuse("submission outside the thread's DMA buffers");
  // The expected address is one word past the start of the range: a submission at offset 0x100 of
  // the client mapping must name offset 0x104 of the view.
  if (r.secondView != r.first - GlPtrWord(buffer->client) + GlPtrWord(buffer->view) + 4)
    return refuse("second-view address does not match the submission");
  // An empty submission still hands the board the kernel-loaded state and
  // the clear it asks for.
  const uint8_t* words = buffer->view + (r.first - GlPtrWord(buffer->client));
  std::string error;
  // The window is the one the context was last bound to, taken from the driver's own record and
  // not from the request's device context.
  if (!DispSubmitToBoard(kc->hwnd, words, r.bytes, r.reemit != 0, windowRect(kc->hwnd), kc->shared, &error))
    return refuse("board: " + error);
  return 1;
}

// The window of the device context the request travels on.
int getWindowRect(HDC, const DispTarget* t, const void*, void* out) {
  if (!t->hwnd) return refuse("window rectangle needs a window's device context");
  const RECT wr = windowRect(t->hwnd);
  GlGetWindowRectOut o{wr.left, wr.top, wr.right, wr.bottom};
  std::memcpy(out, &o, sizeof o);
  return 1;
}

using SubCommandFn = int (*)(HDC, const DispTarget*, const void*, void*);
// Pairs a sub-command with its handler. The common signature carries no sizes, because
// openglCommand has already checked them when a handler runs.
struct Handler {
  DWORD sub;
  SubCommandFn fn;
};
// An entry here is reached only if the sub-command is also known to GlFindSubCommand and
// DispFindRecordSize. OGLCMD_READ_RECT is dispatched separately, since its handler also takes the
// output size.
constexpr Handler kHandlers[] = {
    {OGLCMD_THREAD_ATTACH, threadAttach},
    {OGLCMD_THREAD_DETACH, threadDetach},
    {OGLCMD_CREATE_CONTEXT, createContext},
    {OGLCMD_SET_CONTEXT, setContext},
    {OGLCMD_RELEASE_CONTEXT, releaseContext},
    {OGLCMD_DELETE_CONTEXT, deleteContext},
    {OGLCMD_DESCRIBE_LAYER_PLANE, describeLayerPlane},
    {OGLCMD_GET_LAYER_PALETTE, getLayerPalette},
    {OGLCMD_SET_LAYER_PALETTE, setLayerPalette},
    {OGLCMD_REALIZE_LAYER_PALETTE, realizeLayerPalette},
    {OGLCMD_SWAP_LAYER_BUFFERS, swapLayerBuffers},
    {OGLCMD_GET_WINDOW_RECT, getWindowRect},
    {OGLCMD_FLUSH_DMA, flushDma},
    {OGLCMD_FLUSH_DMA_WIDE, flushDma},
    {OGLCMD_WRITE_RECT, DispWriteRect},
    {OGLCMD_WRITE_RECT_INVERTED, DispWriteRectInverted},
    {OGLCMD_WRITE_STENCIL_RECT, DispWriteStencilRect},
    {OGLCMD_COPY_PIXELS, DispCopyPixels},
    {OGLCMD_DRAW_BITMAP, DispDrawBitmap},
    {OGLCMD_TEXTURE_MEMORY, DispTextureMemory},
    {OGLCMD_LOAD_TEXTURE_LEVEL, DispLoadTextureLevel},
};

// OPENGL_GETINFO: which OpenGL driver serves this display, the name in
// UTF-16 at offset 8 of the reply.
constexpr int kGetInfoReplyBytes = 532;
std::string& driverName() {
  static std::string* n = new std::string("q7150");
  return *n;
}

// Clears the whole reply, then writes two header words and the name. The name field has (532 - 8)
// / 2 = 262 units and the loop stops after 261, so the last one stays zero and ends even a name
// that was cut short.
int getInfo(int inSize, int outSize, void* out) {
  if (inSize < 4) return refuse("OPENGL_GETINFO: input too small");
  if (!out || outSize < kGetInfoReplyBytes) return refuse("OPENGL_GETINFO: output too small");
  auto* o = static_cast<uint8_t*>(out);
  std::memset(o, 0, kGetInfoReplyBytes);
  const DWORD header[2] = {2, 1};  // reply version, driver version
  std::memcpy(o, header, sizeof header);
  const std::string& name = driverName();
  for (size_t i = 0; i < name.size() && i < (kGetInfoReplyBytes - 8) / 2 - 1; ++i) {
    // Going through unsigned char keeps a byte of 0x80 or above from being sign-extended into a
    // different UTF-16 unit.
    char16_t c = static_cast<unsigned char>(name[i]);
    std::memcpy(o + 8 + 2 * i, &c, 2);
  }
  return 1;
}

// Bounds the copy made of a request, so a caller's size cannot ask for an arbitrarily large
// allocation.
constexpr int kMaxRequestBytes = 64 * 1024;

// Checks in a fixed order: header and length, known sub-command, parameter word, exact input size,
// room for the reply. Handlers depend on all of these and do not repeat them. The captured copy
// lives only for this call, so a handler must not keep a pointer into it.
int openglCommand(HDC hdc, const DispTarget* t, int inSize, const void* request, int outSize, void* out) {
  if (!request || inSize < static_cast<int>(sizeof(GlCmdHeader))) return refuse("request shorter than its header");
  if (inSize > kMaxRequestBytes) return refuse("request longer than any record");
  // The request is taken into the driver's own memory before it is checked,
  // so another thread of the caller cannot change it between check and use
  // (the usual records, of a few words, on the stack).
  uint64_t onStack[32];
  std::vector<uint64_t> onHeap;
  uint64_t* captured = onStack;
  // The stack array holds 256 bytes. A request of 257 bytes goes to the heap, rounded up to (257 +
  // 7) / 8 = 33 whole words.
  if (static_cast<size_t>(inSize) > sizeof onStack) {
    onHeap.resize((static_cast<size_t>(inSize) + 7) / 8);
    captured = onHeap.data();
  }
  std::memcpy(captured, request, static_cast<size_t>(inSize));
  const void* in = captured;
  const auto& h = rec<GlCmdHeader>(in);
  const GlSubCommandInfo* info = GlFindSubCommand(h.subCommand);
  if (!info) return refuse("unknown sub-command " + std::to_string(h.subCommand));
  if (h.param != info->param) return refuse(std::string(info->name) + ": wrong parameter word");
  const DispRecordSize* size = DispFindRecordSize(h.subCommand);  // this driver's own record sizes
  if (!size) return refuse(std::string(info->name) + ": no record of it in this display driver");
  if (inSize != size->inBytes) return refuse(std::string(info->name) + ": wrong input size");
  if (size->outBytes > 0 && (outSize < size->outBytes || !out)) return refuse(std::string(info->name) + ": output too small");
  // Comes after the format checks, so a malformed request is refused for its own reason and does
  // not use up an injected failure.
  if (failureInjected(h.subCommand)) return refuse(std::string(info->name) + ": failure injected");
  // Must stay alive until the handler returns, since its destructor lifts the limit. A display
  // device context has no window and sets none.
  const VisibleParts visible(t->hwnd);
  if (h.subCommand == OGLCMD_READ_RECT) return DispReadRect(hdc, t, in, outSize, out);
  for (const Handler& hd : kHandlers)
    if (hd.sub == h.subCommand) return hd.fn(hdc, t, in, out);
  return refuse(std::string(info->name) + ": not supported by this display driver");
}

int stereoCommand(int inSize, const void* in) {
  if (inSize != 4 || !in) return refuse("stereo request needs one BOOL");
  if (failureInjected(STEREO_CMD)) return refuse("stereo: failure injected");
  bool on = *static_cast<const BOOL*>(in) != 0;
  // Counts real changes only: on, on, off from the initial state makes two switches.
  if (on != disp().stereoOn) {
    disp().stereoOn = on;
    ++disp().stereoSwitches;
  }
  return 1;
}

}  // namespace

// Lets handlers defined outside this namespace refuse in the same way. The caller must hold the
// display lock, as this does not take it.
int DispRefuse(const std::string& why) { return refuse(why); }
std::recursive_mutex& DispLock() { return disp().lock; }

// Gives null both for an unknown block and for a context that is not bound. The lock should be
// held for as long as the result is used, because deleting the context frees the block.
const GlSharedHwState* DispBoundContextBlock(GlWord shared) {
  const KernelContext* kc = contextBySharedBlock(shared);
  return kc && kc->handle ? kc->shared : nullptr;
}

// Holds the lock from dispatch through recording, so requests from different threads do not
// overlap. The target must not be null, since its window is read without a check.
DISP_API int DispEscape(HDC hdc, const DispTarget* target, int escape, int inSize, const void* in, int outSize,
                        void* out) {
  Display& d = disp();
  std::lock_guard<std::recursive_mutex> g(d.lock);
  int result;
  if (escape == OPENGL_CMD) result = openglCommand(hdc, target, inSize, in, outSize, out);
  else if (escape == STEREO_CMD) result = stereoCommand(inSize, in);
  else if (escape == OPENGL_GETINFO) result = getInfo(inSize, outSize, out);
  else result = refuse("unknown escape " + std::to_string(escape));
  // Recording follows the handling so that the result can be stored; refused requests are
  // therefore listed too, with result 0.
  if (d.recording) {
    DispRequest r;
    r.thread = GetCurrentThreadId();
    r.hdc = hdc;
    r.displayDC = target->hwnd == nullptr;
    r.escape = escape;
    // The sub-command is the first word of the request; for other escapes, or input too short to
    // hold it, 0 is recorded.
    r.subCommand = escape == OPENGL_CMD && in && inSize >= 4 ? *static_cast<const DWORD*>(in) : 0;
    if (in && inSize > 0) r.in.assign(static_cast<const uint8_t*>(in), static_cast<const uint8_t*>(in) + inSize);
    r.outSize = outSize;
    r.result = result;
    d.requests.push_back(std::move(r));
  }
  return result;
}

// A null rectangle means the window is gone: its position, visible parts and palettes are dropped.
// Contexts last bound to it survive, and the window lookup then gives them an empty rectangle.
DISP_API void DispWindowChanged(HWND hwnd, const RECT* rect) {
  Display& d = disp();
  std::lock_guard<std::recursive_mutex> g(d.lock);
  if (!rect) {
    d.windows.erase(hwnd);
    d.visible.erase(hwnd);
    // Palettes are keyed by window and layer, so one window can have several, and they have to be
    // found by walking the map.
    for (auto it = d.palettes.begin(); it != d.palettes.end();)
      it = it->first.first == hwnd ? d.palettes.erase(it) : std::next(it);
    return;
  }
  d.windows[hwnd] = *rect;
  for (auto& [w, c] : d.contexts) {
    if (c.hwnd != hwnd) continue;
    fillSharedWindow(c.shared, *rect);
    // Set with OR so that other status bits survive. The client can see it in the mapped block
    // without making a request.
    c.shared->w[GLSHW_STATUS] |= GLSHW_STATUS_WINDOW_CHANGED;
  }
}

DISP_API void DispWindowVisible(HWND hwnd, const RECT* parts, int count) {
  Display& d = disp();
  std::lock_guard<std::recursive_mutex> g(d.lock);
  // A negative count forgets the window's parts, so it is drawn whole. A count of 0, or null
  // parts, stores an empty list, which means that nothing of it shows.
  if (count < 0) d.visible.erase(hwnd);
  else d.visible[hwnd].assign(parts, parts + (parts ? count : 0));
}

DISP_API void DispGetScreenSize(LONG* width, LONG* height) {
  std::lock_guard<std::recursive_mutex> g(disp().lock);
  *width = disp().screenWidth;
  *height = disp().screenHeight;
}

// Also called by swapLayerBuffers with the lock already held. Gives FALSE for a window that
// DispWindowChanged has not reported, before the board is touched.
DISP_API BOOL DispSwapBuffers(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> g(disp().lock);
  if (!disp().windows.count(hwnd)) return FALSE;
  const VisibleParts visible(hwnd);
  DispBoardSwap(windowRect(hwnd));
  return TRUE;
}

// ---- Test hooks --------------------------------------------------------------

DISP_API void DispTestRecord(BOOL on) {
  std::lock_guard<std::recursive_mutex> g(disp().lock);
  disp().recording = on;
  // Switching recording off clears the list as well, so take the requests before stopping.
  disp().requests.clear();
}

// Hands over the list in order of arrival and leaves it empty; recording continues if it was on.
std::vector<DispRequest> DispTestTakeRequests() {
  std::lock_guard<std::recursive_mutex> g(disp().lock);
  std::vector<DispRequest> r;
  r.swap(disp().requests);
  return r;
}

DISP_API void DispTestFailSubCommand(DWORD sub, int times) {
  std::lock_guard<std::recursive_mutex> g(disp().lock);
  // Replaces any earlier count for this sub-command; 0 cancels the injection and a negative value
  // keeps it in force.
  disp().failures[sub] = times;
}

std::string DispTestLastRefusal() {
  std::lock_guard<std::recursive_mutex> g(disp().lock);
  return disp().refusal;
}

DISP_API void DispTestClearRefusal() {
  std::lock_guard<std::recursive_mutex> g(disp().lock);
  disp().refusal.clear();
}

// An entry goes away only through a detach request, so a thread that ended without one is still
// counted.
DISP_API int DispTestLiveThreads() {
  std::lock_guard<std::recursive_mutex> g(disp().lock);
  return static_cast<int>(disp().threads.size());
}

// Counts contexts from creation to deletion, whether or not they are bound.
DISP_API int DispTestLiveContexts() {
  std::lock_guard<std::recursive_mutex> g(disp().lock);
  return static_cast<int>(disp().contexts.size());
}

DISP_API BOOL DispTestStereoOn() { return disp().stereoOn; }
DISP_API int DispTestStereoSwitches() { return disp().stereoSwitches; }

DISP_API void DispTestSetScreenSize(LONG width, LONG height) {
  Display& d = disp();
  std::lock_guard<std::recursive_mutex> g(d.lock);
  d.screenWidth = width;
  d.screenHeight = height;
  DispBoardScreenSize(width, height);
  // Each block carries its own copy of the screen size, so all contexts are updated and flagged,
  // whatever their window. Window rectangles are left as they were.
  for (auto& [w, c] : d.contexts) {
    c.shared->w[GLSHW_SCREEN_WIDTH] = static_cast<DWORD>(width);
    c.shared->w[GLSHW_SCREEN_HEIGHT] = static_cast<DWORD>(height);
    c.shared->w[GLSHW_STATUS] |= GLSHW_STATUS_WINDOW_CHANGED;
  }
}

DISP_API void DispTestGetPalette(HWND hwnd, int layer, COLORREF out[256]) {
  std::lock_guard<std::recursive_mutex> g(disp().lock);
  // Creates a zero-filled palette if none was set, so the caller always receives 256 entries, 1024
  // bytes.
  auto& pal = disp().palettes[{hwnd, layer}];
  std::memcpy(out, pal.data(), 1024);
}

DISP_API void DispTestPaletteReport(int entries) {
  std::lock_guard<std::recursive_mutex> g(disp().lock);
  // Stays in force for later palette reads until it is set back to 0, which restores the true
  // count.
  disp().paletteReport = entries;
}

DISP_API void DispTestSetDriverName(const char* name) {
  std::lock_guard<std::recursive_mutex> g(disp().lock);
  // Null is taken as an empty name, which leaves the name field of the driver-info reply all zero.
  driverName() = name ? name : "";
}
