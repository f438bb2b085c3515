// The window manager: windows with their classes and procedures, the message
// queue of each thread, painting, and the user who closes the windows (there
// is nobody at the screen, so the stand-in closes them the way a user would
// once the program has shown its frames or waits for input).
#include <windows.h>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <strings.h>
#include <vector>
#include "display/display.h"
#include "gdi_internal.h"
#include "gdi_test.h"
#include "gdi_user.h"
#include "loader.h"
#include "nt_guard.h"

// Dialogs and their controls belong to the shell stand-in. Where it is loaded,
// the calls made on both kinds of window hand it the handles that are not
// windows of this library.
extern "C" {
LRESULT ShSendMessage(HWND, UINT, WPARAM, LPARAM) __attribute__((weak));
BOOL ShShowWindow(HWND, int) __attribute__((weak));
BOOL ShSetWindowText(HWND, LPCSTR) __attribute__((weak));
int ShMessageBox(HWND, LPCSTR, LPCSTR, UINT) __attribute__((weak));
LONG ShSetWindowLong(HWND, int, LONG) __attribute__((weak));
LONG ShGetWindowLong(HWND, int) __attribute__((weak));
}

std::mutex gdiLock;

namespace {
constexpr DWORD kErrorInvalidWindowHandle = 1400;
constexpr DWORD kErrorClassAlreadyExists = 1410;
constexpr DWORD kErrorClassDoesNotExist = 1411;
constexpr DWORD kErrorInvalidIndex = 1413;
constexpr ATOM kFirstClassAtom = 0xC000;
constexpr int kDefaultWidth = 640, kDefaultHeight = 480;  // for CW_USEDEFAULT
// A program that polls without drawing a frame is closed after this many
// times the frames' number of PeekMessage calls that found nothing.
constexpr int kIdlePeeksPerFrame = 100;

std::set<GdiWindow*> windows;
std::atomic<int> invalidations{0};
std::atomic<HWND> lastInvalidated{nullptr};

struct WindowClass {
  std::string name;  // empty once unregistered
  WNDPROC proc;
};
std::vector<WindowClass> classes;  // the atom of classes[i] is kFirstClassAtom + i

struct Timer {
  HWND hwnd;  // null: a timer of the thread
  UINT_PTR id;
  DWORD elapse, due;  // milliseconds; due in GetTickCount's time
  TIMERPROC proc;
};

// A message another thread sent to one of the queue's windows: the sender
// waits until the owner has run the window's procedure on it.
struct SentMessage {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT result = 0;
  bool done = false;
};
std::condition_variable sentDone;  // with gdiLock: a sent message was answered

struct Queue {
  std::deque<SentMessage*> sent;
  std::deque<MSG> posted;
  bool quit = false;
  int quitCode = 0;
  int idlePeeks = 0;
  std::vector<Timer> timers;  // of the thread's windows and of the thread
  int threadTicks = 0;  // timer messages of the thread's own timers
  HWND focus = nullptr;
  HWND active = nullptr;  // the thread's active top-level window
  HANDLE input = nullptr;  // set when input comes, for MsgWaitForMultipleObjects
};
UINT_PTR nextThreadTimer = 1;
// By thread; never destroyed, so that threads ending at exit still find it.
std::map<DWORD, Queue>& queues = *new std::map<DWORD, Queue>;

// A thread's queue goes with the thread.
struct QueueEnd {
  DWORD thread = 0;
  ~QueueEnd() {
    if (!thread) return;
    std::lock_guard<std::mutex> g(gdiLock);
    auto it = queues.find(thread);
    if (it == queues.end()) return;
    if (it->second.input) CloseHandle(it->second.input);
    for (SentMessage* m : it->second.sent) m->done = true;  // no one is left to answer: 0
    if (!it->second.sent.empty()) sentDone.notify_all();
    queues.erase(it);
  }
};
thread_local QueueEnd queueEnd;

DWORD self() {
  DWORD t = GetCurrentThreadId();
  queueEnd.thread = t;
  return t;
}

int closeAfter() {
  const char* v = std::getenv("Q7150_CLOSE_AFTER");
  int n = v ? std::atoi(v) : 0;
  return n > 0 ? n : 3;
}

WindowClass* findClass(LPCSTR name) {
  if (!name) return nullptr;
  if (IS_INTRESOURCE(name)) {
    size_t i = reinterpret_cast<ULONG_PTR>(name) - kFirstClassAtom;
    return i < classes.size() && !classes[i].name.empty() ? &classes[i] : nullptr;
  }
  for (WindowClass& c : classes)
    if (!c.name.empty() && strcasecmp(c.name.c_str(), name) == 0) return &c;
  return nullptr;
}

ATOM registerClass(LPCSTR name, WNDPROC proc) {
  if (!name || IS_INTRESOURCE(name) || !*name || !proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard<std::mutex> g(gdiLock);
  if (findClass(name)) {
    SetLastError(kErrorClassAlreadyExists);
    return 0;
  }
  classes.push_back({name, proc});
  return static_cast<ATOM>(kFirstClassAtom + classes.size() - 1);
}

// The window's long at a GWL_ index, null for an index with no plain long.
LONG* windowLong(GdiWindow* w, int index) {
  switch (index) {
    case GWL_STYLE: return &w->style;
    case GWL_EXSTYLE: return &w->exStyle;
    case GWL_USERDATA: return &w->userData;
    case GWL_ID: return &w->id;
  }
  return nullptr;
}

bool topLevel(const GdiWindow* w) { return !(w->style & WS_CHILD); }

// The parent of a child window, null for a top-level one. gdiLock held.
GdiWindow* parentOf(const GdiWindow* w) { return topLevel(w) ? nullptr : GdiFindWindow(w->parent); }

// The top-level window a window belongs to. gdiLock held.
GdiWindow* rootOf(GdiWindow* w) {
  while (GdiWindow* p = parentOf(w)) w = p;
  return w;
}

// Where a window's coordinates count from: the screen for a top-level
// window, its parent's top left for a child. gdiLock held.
POINT originOf(const GdiWindow* w) {
  const GdiWindow* p = parentOf(w);
  return p ? POINT{p->rect.left, p->rect.top} : POINT{0, 0};
}

// The thread whose queue takes a window's messages, the caller's for a null
// window; false when the handle is no window. gdiLock held.
bool queueOf(HWND h, DWORD* thread) {
  *thread = self();
  if (!h) return true;
  GdiWindow* w = GdiFindWindow(h);
  if (!w) {
    SetLastError(kErrorInvalidWindowHandle);
    return false;
  }
  *thread = w->thread;
  return true;
}

// Input has come for the thread: one waiting in MsgWaitForMultipleObjects
// looks again. gdiLock held.
void wake(DWORD thread) {
  auto it = queues.find(thread);
  if (it != queues.end() && it->second.input) SetEvent(it->second.input);
}

void post(DWORD thread, HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  queues[thread].posted.push_back(MSG{h, message, wParam, lParam, GetTickCount(), {0, 0}});
  wake(thread);
}

// The window's client area in its own coordinates.
RECT clientOf(const GdiWindow* w) { return RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top}; }

// Adds a part of the client area (all of it for null) to what must be
// painted. gdiLock held.
void invalidate(GdiWindow* w, const RECT* part) {
  const RECT all = clientOf(w);
  RECT r = part ? RECT{std::max(part->left, all.left), std::max(part->top, all.top),
                       std::min(part->right, all.right), std::min(part->bottom, all.bottom)}
                : all;
  if (r.left >= r.right || r.top >= r.bottom) {
    if (part) return;  // nothing of the window
    r = all;
  }
  if (w->invalid)  // with what was left of the window before, if it shrank
    r = RECT{std::min(r.left, w->update.left), std::min(r.top, w->update.top),
             std::min(all.right, std::max(r.right, w->update.right)),
             std::min(all.bottom, std::max(r.bottom, w->update.bottom))};
  w->update = r;
  w->invalid = true;
  wake(w->thread);
}

// The user closes a top-level window once. gdiLock held.
bool userCloses(GdiWindow* w) {
  if (!topLevel(w) || w->closeAsked || w->destroying) return false;
  w->closeAsked = true;
  post(w->thread, reinterpret_cast<HWND>(w), WM_CLOSE, 0, 0);
  return true;
}

// The user closes the thread's top-level windows; false when there is none
// left to close. gdiLock held.
bool userCloses(DWORD thread) {
  bool any = false;
  for (GdiWindow* w : windows)
    if (w->thread == thread) any |= userCloses(w);
  return any;
}

// A frame shown in a window counts for its top-level window. gdiLock held.
void frameShown(GdiWindow* w) {
  w = rootOf(w);
  if (++w->frames >= closeAfter()) userCloses(w);
}

// A timer message counts for the user who closes the windows as a frame
// does, for the timer's window or for all of the thread's. gdiLock held.
void timerShown(Queue& q, const Timer& t, DWORD thread) {
  GdiWindow* w = GdiFindWindow(t.hwnd);
  if (!w) {
    if (++q.threadTicks >= closeAfter()) userCloses(thread);
    return;
  }
  w = rootOf(w);
  if (++w->ticks >= closeAfter()) userCloses(w);
}

// Milliseconds until the thread's first timer is due (0: one is), -1 when
// it has none. gdiLock held.
long untilTimer(const Queue& q) {
  long wait = -1;
  const DWORD now = GetTickCount();
  for (const Timer& t : q.timers) {
    const long left = std::max<long>(0, static_cast<int32_t>(t.due - now));
    if (wait < 0 || left < wait) wait = left;
  }
  return wait;
}

bool matches(const MSG& m, HWND filter, UINT low, UINT high) {
  if (filter && m.hwnd != filter && m.hwnd) return false;
  return (low == 0 && high == 0) || (m.message >= low && m.message <= high);
}

// The next message for the thread, in the order of the system: posted
// messages, then the quit its program asked for, then WM_PAINT for an
// invalid visible window, then WM_TIMER for a timer that is due. gdiLock held.
bool nextMessage(DWORD thread, MSG* out, HWND filter, UINT low, UINT high, bool remove) {
  Queue& q = queues[thread];
  for (auto it = q.posted.begin(); it != q.posted.end(); ++it)
    if (matches(*it, filter, low, high)) {
      *out = *it;
      if (remove) q.posted.erase(it);
      return true;
    }
  if (q.quit) {
    *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, GetTickCount(), {0, 0}};
    if (remove) q.quit = false;
    return true;
  }
  for (GdiWindow* w : windows) {
    HWND h = reinterpret_cast<HWND>(w);
    if (w->thread != thread || !w->visible || !w->invalid || w->destroying) continue;
    if (!matches(MSG{h, WM_PAINT}, filter, low, high)) continue;
    *out = MSG{h, WM_PAINT, 0, 0, GetTickCount(), {0, 0}};
    if (remove) {
      if (w->paintUnanswered) frameShown(w);  // the last WM_PAINT did not validate it
      w->paintUnanswered = true;
    }
    return true;
  }
  const DWORD now = GetTickCount();
  for (Timer& t : q.timers) {
    MSG m{t.hwnd, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc), now, {0, 0}};
    if (static_cast<int32_t>(now - t.due) < 0 || !matches(m, filter, low, high)) continue;
    *out = m;
    if (remove) {
      t.due = now + t.elapse;
      timerShown(q, t, thread);
    }
    return true;
  }
  return false;
}

// Calls the window's procedure, without the lock: it calls back in.
LRESULT send(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc;
  {
    std::lock_guard<std::mutex> g(gdiLock);
    GdiWindow* w = GdiFindWindow(h);
    if (!w) return 0;
    proc = w->proc;
  }
  return proc ? proc(h, message, wParam, lParam) : DefWindowProcA(h, message, wParam, lParam);
}

// Runs the messages other threads sent to the calling thread's windows, in
// the order they came; the lock is let go around each procedure.
void runSent(DWORD thread, std::unique_lock<std::mutex>& g) {
  for (;;) {
    auto it = queues.find(thread);
    if (it == queues.end() || it->second.sent.empty()) return;
    SentMessage* m = it->second.sent.front();
    it->second.sent.pop_front();
    g.unlock();
    const LRESULT result = send(m->hwnd, m->message, m->wParam, m->lParam);
    g.lock();
    m->result = result;
    m->done = true;
    sentDone.notify_all();
  }
}

// A message to a window of another thread: it runs there, when that thread
// next takes its messages or waits for them; meanwhile the sender runs what
// is sent to it, so that two threads sending to each other go on.
LRESULT sendAcross(DWORD owner, HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  const DWORD thread = self();
  SentMessage m{h, message, wParam, lParam};
  std::unique_lock<std::mutex> g(gdiLock);
  auto it = queues.find(owner);
  if (it == queues.end()) return 0;  // the owner has ended
  it->second.sent.push_back(&m);
  wake(owner);
  while (!m.done) {
    runSent(thread, g);
    if (!m.done) sentDone.wait(g);
  }
  return m.result;
}

// Removes a window that is already told (or never told) of its end.
void removeWindow(HWND h) {
  std::lock_guard<std::mutex> g(gdiLock);
  GdiWindow* w = GdiFindWindow(h);
  if (!w) return;
  windows.erase(w);
  for (auto& [thread, q] : queues) {
    for (auto it = q.posted.begin(); it != q.posted.end();) it = it->hwnd == h ? q.posted.erase(it) : std::next(it);
    std::erase_if(q.timers, [h](const Timer& t) { return t.hwnd == h; });
    if (q.focus == h) q.focus = nullptr;
    if (q.active == h) q.active = nullptr;
  }
  DispWindowChanged(h, nullptr);
  delete w;
}

// The windows whose parent (or owner) is the window. gdiLock held.
std::vector<GdiWindow*> childrenOf(HWND h) {
  std::vector<GdiWindow*> c;
  for (GdiWindow* w : windows)
    if (w->parent == h) c.push_back(w);
  return c;
}

// Moves a window's children with it. gdiLock held.
void moveChildren(HWND h, LONG dx, LONG dy, std::vector<std::pair<HWND, RECT>>& moved) {
  for (GdiWindow* c : childrenOf(h)) {
    if (topLevel(c)) continue;
    c->rect = RECT{c->rect.left + dx, c->rect.top + dy, c->rect.right + dx, c->rect.bottom + dy};
    moved.push_back({reinterpret_cast<HWND>(c), c->rect});
    moveChildren(reinterpret_cast<HWND>(c), dx, dy, moved);
  }
}

// Moves or sizes a window (a child's x and y count from its parent), and its
// children with it, and tells it with WM_WINDOWPOSCHANGED.
BOOL place(HWND h, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  std::vector<std::pair<HWND, RECT>> moved;
  WINDOWPOS pos{h, insertAfter, x, y, width, height, flags & ~(SWP_NOMOVE | SWP_NOSIZE)};
  {
    std::lock_guard<std::mutex> g(gdiLock);
    GdiWindow* w = GdiFindWindow(h);
    if (!w || width < 0 || height < 0) return FALSE;
    const POINT o = originOf(w);
    const RECT r{o.x + x, o.y + y, o.x + x + width, o.y + y + height};
    if (w->rect.right - w->rect.left == width && w->rect.bottom - w->rect.top == height) pos.flags |= SWP_NOSIZE;
    if (w->rect.left == r.left && w->rect.top == r.top) pos.flags |= SWP_NOMOVE;
    moveChildren(h, r.left - w->rect.left, r.top - w->rect.top, moved);
    w->rect = r;
    if ((pos.flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE)) w->placed = true;
    if (!(flags & SWP_NOREDRAW)) invalidate(w, nullptr);
    moved.insert(moved.begin(), {h, r});
  }
  for (const auto& [window, rect] : moved) DispWindowChanged(window, &rect);
  send(h, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
  return TRUE;
}
}  // namespace

HWND GdiDesktop() {
  static int desktop;
  return reinterpret_cast<HWND>(&desktop);
}

extern "C" HWND GetDesktopWindow(void) { return GdiDesktop(); }

namespace {
// The desktop covers the screen.
RECT screenRect() {
  DispMode m;
  DispCurrentMode(&m);
  return RECT{0, 0, m.width, m.height};
}
}  // namespace

GdiWindow* GdiFindWindow(HWND h) {
  auto* w = reinterpret_cast<GdiWindow*>(h);
  return windows.count(w) ? w : nullptr;
}

// ---- Classes -----------------------------------------------------------------

extern "C" ATOM RegisterClassA(const WNDCLASSA* c) {
  return NtGuard<ATOM>(0, [&]() -> ATOM {
    if (!c) return registerClass(nullptr, nullptr);
    return registerClass(c->lpszClassName, c->lpfnWndProc);
  });
}

extern "C" ATOM RegisterClassExA(const WNDCLASSEXA* c) {
  return NtGuard<ATOM>(0, [&]() -> ATOM {
    if (!c || c->cbSize != sizeof(WNDCLASSEXA)) return registerClass(nullptr, nullptr);
    return registerClass(c->lpszClassName, c->lpfnWndProc);
  });
}

extern "C" BOOL UnregisterClassA(LPCSTR name, HINSTANCE) {
  std::lock_guard<std::mutex> g(gdiLock);
  WindowClass* c = findClass(name);
  if (!c) {
    SetLastError(kErrorClassDoesNotExist);
    return FALSE;
  }
  c->name.clear();
  return TRUE;
}

// ---- Windows -----------------------------------------------------------------

// A class name that is not registered gives a window without a procedure:
// the programs that only draw in a window make theirs so.
extern "C" HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                                int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  return NtGuard<HWND>(nullptr, [&]() -> HWND {
    if (x == CW_USEDEFAULT) x = y = 0;
    if (y == CW_USEDEFAULT) y = 0;
    if (width == CW_USEDEFAULT) width = kDefaultWidth, height = kDefaultHeight;
    if (height == CW_USEDEFAULT) height = kDefaultHeight;
    if (width < 0 || height < 0) return nullptr;
    auto made = std::make_unique<GdiWindow>();
    GdiWindow* w = made.get();
    w->style = static_cast<LONG>(style);
    w->exStyle = static_cast<LONG>(exStyle);
    w->id = parent ? static_cast<LONG>(reinterpret_cast<intptr_t>(menu)) : 0;  // a child's menu is its id
    w->parent = parent;
    w->thread = self();
    w->title = windowName ? windowName : "";
    HWND h = reinterpret_cast<HWND>(w);
    {
      std::lock_guard<std::mutex> g(gdiLock);
      if (WindowClass* c = findClass(className)) w->proc = c->proc;
      const POINT o = originOf(w);
      w->rect = RECT{o.x + x, o.y + y, o.x + x + width, o.y + y + height};
      queues[w->thread];  // the thread has a queue from its first window, until it ends
      windows.insert(w);
      made.release();  // the set holds it
    }
    DispWindowChanged(h, &w->rect);
    CREATESTRUCTA create{param, instance, menu, parent, height, width, y, x, static_cast<LONG>(style), windowName,
                         className, exStyle};
    LPARAM cs = reinterpret_cast<LPARAM>(&create);
    // A window that can be sized, or an overlapped one, is asked its limits
    // first (windows here have no frame: the screen is the most).
    if ((style & WS_THICKFRAME) || !(style & (WS_POPUP | WS_CHILD))) {
      const RECT screen = screenRect();
      MINMAXINFO limits{{0, 0}, {screen.right, screen.bottom}, {0, 0}, {0, 0}, {screen.right, screen.bottom}};
      send(h, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    }
    if (!send(h, WM_NCCREATE, 0, cs)) {
      removeWindow(h);
      return nullptr;
    }
    // Its client area: all of the window, which has no frame, whatever the
    // procedure answers.
    RECT client{x, y, x + width, y + height};
    send(h, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&client));
    if (send(h, WM_CREATE, 0, cs) == -1) {
      DestroyWindow(h);
      return nullptr;
    }
    if (!IsWindow(h)) return nullptr;  // the procedure destroyed it
    if (style & WS_VISIBLE) ShowWindow(h, SW_SHOW);  // WM_SIZE and WM_MOVE come with the first show
    return h;
  });
}

extern "C" BOOL DestroyWindow(HWND h) {
  return NtGuard<BOOL>(FALSE, [&]() -> BOOL {
    {
      std::lock_guard<std::mutex> g(gdiLock);
      GdiWindow* w = GdiFindWindow(h);
      if (!w) {
        SetLastError(kErrorInvalidWindowHandle);
        return FALSE;
      }
      if (w->destroying) return TRUE;
      w->destroying = true;
    }
    send(h, WM_DESTROY, 0, 0);
    for (;;) {  // then its children and the windows it owns
      HWND child;
      {
        std::lock_guard<std::mutex> g(gdiLock);
        std::vector<GdiWindow*> c = childrenOf(h);
        auto left = std::find_if(c.begin(), c.end(), [](const GdiWindow* w) { return !w->destroying; });
        if (left == c.end()) break;
        child = reinterpret_cast<HWND>(*left);
      }
      DestroyWindow(child);
    }
    send(h, WM_NCDESTROY, 0, 0);
    removeWindow(h);
    return TRUE;
  });
}

extern "C" BOOL IsWindow(HWND h) {
  std::lock_guard<std::mutex> g(gdiLock);
  return h == GdiDesktop() || GdiFindWindow(h) != nullptr;
}

extern "C" BOOL IsWindowVisible(HWND h) {
  if (h == GdiDesktop()) return TRUE;
  std::lock_guard<std::mutex> g(gdiLock);
  GdiWindow* w = GdiFindWindow(h);
  return w && w->visible;
}

extern "C" BOOL MoveWindow(HWND h, int x, int y, int width, int height, BOOL repaint) {
  return place(h, HWND_TOP, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

extern "C" BOOL SetWindowPos(HWND h, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  {
    std::lock_guard<std::mutex> g(gdiLock);
    GdiWindow* w = GdiFindWindow(h);
    if (!w) return FALSE;
    const POINT o = originOf(w);
    if (flags & SWP_NOMOVE) x = w->rect.left - o.x, y = w->rect.top - o.y;
    if (flags & SWP_NOSIZE) width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
  }
  return place(h, insertAfter, x, y, width, height, flags);
}

extern "C" BOOL GetWindowRect(HWND h, LPRECT rect) {
  if (h == GdiDesktop() && rect) {
    *rect = screenRect();
    return TRUE;
  }
  std::lock_guard<std::mutex> g(gdiLock);
  GdiWindow* w = GdiFindWindow(h);
  if (!w || !rect) return FALSE;
  *rect = w->rect;
  return TRUE;
}

extern "C" BOOL GetClientRect(HWND h, LPRECT rect) {
  if (h == GdiDesktop() && rect) {
    *rect = screenRect();
    return TRUE;
  }
  std::lock_guard<std::mutex> g(gdiLock);
  GdiWindow* w = GdiFindWindow(h);
  if (!w || !rect) return FALSE;
  *rect = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  return TRUE;
}

// Windows have no frame: the window is its client area.
extern "C" BOOL AdjustWindowRect(LPRECT rect, DWORD, BOOL) { return rect != nullptr; }
extern "C" BOOL AdjustWindowRectEx(LPRECT rect, DWORD, BOOL, DWORD) { return rect != nullptr; }

// A window shown or hidden is told so, then of its place changing and
// changed; a top-level window shown is activated (after the one that was
// active is told it no longer is) and takes the focus between the two,
// unless the command says otherwise. The first time it is shown it
// learns its size and place (WM_SIZE with the client area's, WM_MOVE with
// the client area's origin) unless a move or a size has told it already.
extern "C" BOOL ShowWindow(HWND h, int command) {
  return NtGuard<BOOL>(FALSE, [&]() -> BOOL {
    BOOL was;
    bool activate, first;
    HWND wasActive = nullptr;
    WINDOWPOS pos{h, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE};
    LPARAM size = 0, place = 0;
    {
      std::lock_guard<std::mutex> g(gdiLock);
      GdiWindow* w = GdiFindWindow(h);
      if (!w) return ShShowWindow ? ShShowWindow(h, command) : FALSE;
      was = w->visible;
      w->visible = command != SW_HIDE;
      if (w->visible == (was != 0)) return was;
      if (w->visible) invalidate(w, nullptr);
      activate = w->visible && topLevel(w) && command != SW_SHOWNOACTIVATE && command != SW_SHOWMINNOACTIVE &&
                 command != SW_SHOWNA;
      if (activate) {
        Queue& q = queues[w->thread];
        wasActive = q.active != h ? q.active : nullptr;
        q.active = h;
      }
      first = w->visible && !w->placed;
      w->placed = true;
      const POINT o = originOf(w);
      pos.x = w->rect.left - o.x, pos.y = w->rect.top - o.y;
      pos.cx = w->rect.right - w->rect.left, pos.cy = w->rect.bottom - w->rect.top;
      pos.flags |= (w->visible ? SWP_SHOWWINDOW : SWP_HIDEWINDOW) | (activate ? 0 : SWP_NOACTIVATE);
      size = MAKELPARAM(pos.cx, pos.cy);
      place = MAKELPARAM(pos.x, pos.y);
    }
    send(h, WM_SHOWWINDOW, !was, 0);
    send(h, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    if (activate) {  // the window that was active is told first
      if (wasActive) send(wasActive, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(h));
      send(h, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(wasActive));
      SetFocus(h);
    }
    send(h, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
    if (first) {
      send(h, WM_SIZE, SIZE_RESTORED, size);
      send(h, WM_MOVE, 0, place);
    }
    return was;
  });
}

extern "C" BOOL SetWindowTextA(HWND h, LPCSTR text) {
  {
    std::lock_guard<std::mutex> g(gdiLock);
    if (GdiWindow* w = GdiFindWindow(h)) {
      w->title = text ? text : "";
      return TRUE;
    }
  }
  return ShSetWindowText ? ShSetWindowText(h, text) : FALSE;
}

// The longs of a window; a program's procedure set through GWL_WNDPROC
// takes the window's messages from then on.
extern "C" LONG GetWindowLongA(HWND h, int index) {
  {
    std::lock_guard<std::mutex> g(gdiLock);
    if (GdiWindow* w = GdiFindWindow(h)) {
      if (LONG* l = windowLong(w, index)) return *l;
      if (index == GWL_WNDPROC) return static_cast<LONG>(reinterpret_cast<intptr_t>(w->proc ? w->proc : DefWindowProcA));
      SetLastError(kErrorInvalidIndex);
      return 0;
    }
  }
  return ShGetWindowLong ? ShGetWindowLong(h, index) : 0;
}

extern "C" LONG SetWindowLongA(HWND h, int index, LONG value) {
  {
    std::lock_guard<std::mutex> g(gdiLock);
    if (GdiWindow* w = GdiFindWindow(h)) {
      LONG old = 0;
      if (LONG* l = windowLong(w, index)) {
        old = *l;
        *l = value;
      } else if (index == GWL_WNDPROC) {
        old = static_cast<LONG>(reinterpret_cast<intptr_t>(w->proc ? w->proc : DefWindowProcA));
        w->proc = reinterpret_cast<WNDPROC>(static_cast<intptr_t>(value));
      } else {
        SetLastError(kErrorInvalidIndex);
      }
      return old;
    }
  }
  return ShSetWindowLong ? ShSetWindowLong(h, index, value) : 0;
}

extern "C" int wsprintfA(LPSTR buffer, LPCSTR format, ...) {
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buffer, 1024, format, args);
  va_end(args);
  return n < 1024 ? n : 1023;
}

extern "C" BOOL SetForegroundWindow(HWND h) { return IsWindow(h); }

extern "C" HWND SetFocus(HWND h) {
  return NtGuard<HWND>(nullptr, [&]() -> HWND {
    DWORD thread = self();
    HWND was;
    {
      std::lock_guard<std::mutex> g(gdiLock);
      if (h && !GdiFindWindow(h)) return nullptr;
      was = queues[thread].focus;
      queues[thread].focus = h;
    }
    if (was != h && IsWindow(was)) send(was, WM_KILLFOCUS, reinterpret_cast<WPARAM>(h), 0);
    if (h && was != h) send(h, WM_SETFOCUS, reinterpret_cast<WPARAM>(was), 0);
    return was;
  });
}

extern "C" int ShowCursor(BOOL show) {
  static thread_local int count = 0;
  return count += show ? 1 : -1;
}

extern "C" HCURSOR LoadCursorA(HINSTANCE, LPCSTR name) {
  static int cursor;
  return name ? reinterpret_cast<HCURSOR>(&cursor) : nullptr;
}

extern "C" HICON LoadIconA(HINSTANCE, LPCSTR name) {
  static int icon;
  return name ? reinterpret_cast<HICON>(&icon) : nullptr;
}

extern "C" int GetSystemMetrics(int index) {
  DispMode m;
  DispCurrentMode(&m);
  return index == SM_CXSCREEN ? m.width : index == SM_CYSCREEN ? m.height : 0;
}

// With no user to read it, a message box is printed and answered as a user
// who takes the default would.
extern "C" int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  if (ShMessageBox) return ShMessageBox(owner, text, caption, type);
  std::fprintf(stderr, "%s: %s\n", caption ? caption : "Error", text ? text : "");
  return (type & 0xF) == MB_YESNO ? IDNO : IDOK;
}

// ---- Painting ----------------------------------------------------------------

// A null window invalidates every window, as the client driver asks when the
// screen must be redrawn.
extern "C" BOOL InvalidateRect(HWND h, const RECT* rect, BOOL) {
  invalidations.fetch_add(1);
  lastInvalidated.store(h);
  std::lock_guard<std::mutex> g(gdiLock);
  if (!h) {
    for (GdiWindow* w : windows) invalidate(w, nullptr);
    return TRUE;
  }
  GdiWindow* w = GdiFindWindow(h);
  if (w) invalidate(w, rect);
  return w != nullptr;
}

extern "C" BOOL GetUpdateRect(HWND h, LPRECT rect, BOOL) {
  std::lock_guard<std::mutex> g(gdiLock);
  GdiWindow* w = GdiFindWindow(h);
  const bool any = w && w->invalid;
  if (rect) *rect = any ? w->update : RECT{0, 0, 0, 0};
  return any;
}

extern "C" BOOL ValidateRect(HWND h, const RECT*) {
  std::lock_guard<std::mutex> g(gdiLock);
  GdiWindow* w = GdiFindWindow(h);
  if (w) w->invalid = w->paintUnanswered = false;
  return w != nullptr;
}

extern "C" BOOL UpdateWindow(HWND h) {
  bool paint;
  {
    std::lock_guard<std::mutex> g(gdiLock);
    GdiWindow* w = GdiFindWindow(h);
    if (!w) return FALSE;
    paint = w->visible && w->invalid;
  }
  if (paint) send(h, WM_PAINT, 0, 0);
  return TRUE;
}

extern "C" HDC BeginPaint(HWND h, LPPAINTSTRUCT paint) {
  if (!paint) return nullptr;
  *paint = PAINTSTRUCT{};
  {
    std::lock_guard<std::mutex> g(gdiLock);
    GdiWindow* w = GdiFindWindow(h);
    if (!w) return nullptr;
    paint->fErase = w->invalid;
    paint->rcPaint = w->invalid ? w->update : clientOf(w);
    w->invalid = w->paintUnanswered = false;
  }
  paint->hdc = GetDC(h);
  return paint->hdc;
}

extern "C" BOOL EndPaint(HWND h, const PAINTSTRUCT* paint) {
  if (paint && paint->hdc) ReleaseDC(h, paint->hdc);
  return TRUE;
}

// ---- Messages ----------------------------------------------------------------

extern "C" LRESULT DefWindowProcA(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE: return TRUE;
    case WM_WINDOWPOSCHANGED: {
      const WINDOWPOS* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
      if (!(pos->flags & SWP_NOMOVE)) send(h, WM_MOVE, 0, MAKELPARAM(pos->x, pos->y));
      if (!(pos->flags & SWP_NOSIZE)) send(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(pos->cx, pos->cy));
      return 0;
    }
    case WM_CLOSE: DestroyWindow(h); return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      BeginPaint(h, &paint);
      EndPaint(h, &paint);
      return 0;
    }
    case WM_ERASEBKGND: return 1;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_CLOSE) send(h, WM_CLOSE, 0, 0);
      return 0;
  }
  return 0;
}

extern "C" LRESULT CallWindowProcA(WNDPROC proc, HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(h, message, wParam, lParam) : 0;
}

// A window of another thread gets the message on its own thread.
extern "C" LRESULT SendMessageA(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  return NtGuard<LRESULT>(0, [&]() -> LRESULT {
    NtStopIfEnding();
    DWORD owner = 0;
    bool window;
    {
      std::lock_guard<std::mutex> g(gdiLock);
      GdiWindow* w = GdiFindWindow(h);
      window = w != nullptr;
      if (w) owner = w->thread;
    }
    if (window && owner != self()) return sendAcross(owner, h, message, wParam, lParam);
    if (window) return send(h, message, wParam, lParam);
    return ShSendMessage ? ShSendMessage(h, message, wParam, lParam) : 0;
  });
}

// A null window posts to the calling thread itself.
extern "C" BOOL PostMessageA(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  return NtGuard<BOOL>(FALSE, [&]() -> BOOL {
    DWORD thread;
    std::lock_guard<std::mutex> g(gdiLock);
    if (!queueOf(h, &thread)) return FALSE;
    post(thread, h, message, wParam, lParam);
    return TRUE;
  });
}

extern "C" void PostQuitMessage(int exitCode) {
  DWORD thread = self();
  std::lock_guard<std::mutex> g(gdiLock);
  Queue& q = queues[thread];
  q.quit = true;
  q.quitCode = exitCode;
  wake(thread);
}

namespace {
// Whether the thread's queue holds input of the mask's kinds. gdiLock held.
bool hasInput(DWORD thread, DWORD mask) {
  Queue& q = queues[thread];
  if ((mask & QS_SENDMESSAGE) && !q.sent.empty()) return true;
  if ((mask & QS_POSTMESSAGE) && (!q.posted.empty() || q.quit)) return true;
  if (mask & QS_PAINT)
    for (GdiWindow* w : windows)
      if (w->thread == thread && w->visible && w->invalid && !w->destroying) return true;
  return (mask & QS_TIMER) && untilTimer(q) == 0;
}
}  // namespace

// With waitAll, the objects are waited for first, then the input. Where the
// thread waits for ever for its queue alone, with nothing that could come,
// the user closes its windows, and with none left the queue gets the quit
// that GetMessage would give.
extern "C" DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                           DWORD mask) {
  return NtGuard<DWORD>(WAIT_FAILED, [&]() -> DWORD {
    if (count >= MAXIMUM_WAIT_OBJECTS || (count && !handles)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return WAIT_FAILED;
    }
    const DWORD thread = self();
    const DWORD start = GetTickCount();
    const DWORD inputResult = WAIT_OBJECT_0 + count;
    if (waitAll && count) {
      const DWORD r = WaitForMultipleObjects(count, handles, TRUE, milliseconds);
      if (r != WAIT_OBJECT_0) return r;
      const DWORD spent = GetTickCount() - start;
      if (milliseconds != INFINITE) milliseconds = spent < milliseconds ? milliseconds - spent : 0;
      count = 0;
    }
    HANDLE wait[MAXIMUM_WAIT_OBJECTS];
    for (DWORD i = 0; i < count; ++i) wait[i] = handles[i];
    for (;;) {
      // The objects come before the input, the lowest signalled first, and a
      // handle that is none fails the wait whatever is queued.
      if (count) {
        const DWORD r = WaitForMultipleObjects(count, wait, FALSE, 0);
        if (r != WAIT_TIMEOUT) return r;
      }
      long timer;
      {
        std::lock_guard<std::mutex> g(gdiLock);
        Queue& q = queues[thread];
        if (!q.input) q.input = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        wait[count] = q.input;
        if (hasInput(thread, mask)) return inputResult;
        timer = (mask & QS_TIMER) ? untilTimer(q) : -1;
        if (count == 0 && milliseconds == INFINITE && timer < 0 && (mask & QS_POSTMESSAGE) && !userCloses(thread)) {
          q.quit = true;
          continue;
        }
      }
      DWORD left = INFINITE;
      if (milliseconds != INFINITE) {
        const DWORD spent = GetTickCount() - start;
        left = spent < milliseconds ? milliseconds - spent : 0;
      }
      const DWORD slice = timer >= 0 && (left == INFINITE || static_cast<DWORD>(timer) < left) ? timer : left;
      const DWORD r = WaitForMultipleObjects(count + 1, wait, FALSE, slice);
      if (r == WAIT_FAILED || r < WAIT_OBJECT_0 + count) return r;
      if (r == WAIT_TIMEOUT && slice == left) return WAIT_TIMEOUT;
    }
  });
}

extern "C" BOOL WaitMessage(void) {
  return MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT) != WAIT_FAILED;
}

// A loop with a timer waits for it. Where the program would wait for ever,
// the user closes its windows; with none left to close nothing could ever
// come, and the loop ends as if it had quit.
extern "C" BOOL GetMessageA(LPMSG msg, HWND h, UINT low, UINT high) {
  return NtGuard<BOOL>(-1, [&]() -> BOOL {
    NtStopIfEnding();
    DWORD thread = self();
    std::unique_lock<std::mutex> g(gdiLock);
    if (!msg || (h && !GdiFindWindow(h))) {
      SetLastError(msg ? kErrorInvalidWindowHandle : ERROR_INVALID_PARAMETER);
      return -1;
    }
    for (;;) {
      runSent(thread, g);
      if (nextMessage(thread, msg, h, low, high, true)) break;
      if (long wait = untilTimer(queues[thread]); wait >= 0) {
        g.unlock();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(wait), QS_ALLINPUT);  // or what is sent
        g.lock();
      } else if (!userCloses(thread)) {
        *msg = MSG{nullptr, WM_QUIT, 0, 0, GetTickCount(), {0, 0}};
        break;
      }
    }
    return msg->message != WM_QUIT;
  });
}

extern "C" BOOL PeekMessageA(LPMSG msg, HWND h, UINT low, UINT high, UINT remove) {
  return NtGuard<BOOL>(FALSE, [&]() -> BOOL {
    NtStopIfEnding();
    DWORD thread = self();
    std::unique_lock<std::mutex> g(gdiLock);
    if (!msg) return FALSE;
    runSent(thread, g);
    if (nextMessage(thread, msg, h, low, high, (remove & PM_REMOVE) != 0)) return TRUE;
    Queue& q = queues[thread];
    if (++q.idlePeeks >= kIdlePeeksPerFrame * closeAfter()) userCloses(thread);
    return FALSE;
  });
}

// A window's timer goes to its thread's queue; one without a window gets a
// number of its own, unless it names a timer of the thread.
extern "C" UINT_PTR SetTimer(HWND h, UINT_PTR id, UINT milliseconds, TIMERPROC proc) {
  return NtGuard<UINT_PTR>(0, [&]() -> UINT_PTR {
    DWORD thread;
    std::lock_guard<std::mutex> g(gdiLock);
    if (!queueOf(h, &thread)) return 0;
    Queue& q = queues[thread];
    const DWORD elapse = std::max<UINT>(milliseconds, 10);  // the system's least
    auto same = [&](const Timer& t) { return t.hwnd == h && t.id == id; };
    if (!h && std::none_of(q.timers.begin(), q.timers.end(), same)) id = nextThreadTimer++;
    std::erase_if(q.timers, same);
    q.timers.push_back(Timer{h, id, elapse, GetTickCount() + elapse, proc});
    return id ? id : 1;
  });
}

extern "C" BOOL KillTimer(HWND h, UINT_PTR id) {
  DWORD thread = self();
  std::lock_guard<std::mutex> g(gdiLock);
  if (GdiWindow* w = GdiFindWindow(h)) thread = w->thread;
  return std::erase_if(queues[thread].timers, [&](const Timer& t) { return t.hwnd == h && t.id == id; }) != 0;
}

extern "C" SHORT GetAsyncKeyState(int) { return 0; }
extern "C" SHORT GetKeyState(int) { return 0; }

// No keyboard: there are no key messages to translate.
extern "C" BOOL TranslateMessage(const MSG*) { return FALSE; }

extern "C" LRESULT DispatchMessageA(const MSG* msg) {
  if (msg && msg->message == WM_TIMER && msg->lParam) {
    reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
    return 0;
  }
  if (!msg || !msg->hwnd) return 0;
  return send(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// ---- For the runtime and the tests --------------------------------------------

extern "C" void GdiFrameShown(HDC hdc) {
  HWND h = WindowFromDC(hdc);
  std::lock_guard<std::mutex> g(gdiLock);
  if (GdiWindow* w = GdiFindWindow(h)) frameShown(w);
}

extern "C" int GdiTestInvalidateCount(void) { return invalidations.load(); }
extern "C" HWND GdiTestLastInvalidated(void) { return lastInvalidated.load(); }
