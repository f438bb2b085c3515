// The message queue of each thread: sending and posting, the loop's calls
// that take messages and wait for them, and timers.
#include <windows.h>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <utility>
#include "gdi_internal.h"
#include "loader.h"
#include "nt_guard.h"
#include "user_internal.h"

using namespace gdiuser;

namespace gdiuser {
// By thread; never destroyed, so that threads ending at exit still find it.
std::map<DWORD, Queue>& queues = *new std::map<DWORD, Queue>;
}  // namespace gdiuser

namespace {
// A program that polls without drawing a frame is closed after this many
// times the frames' number of PeekMessage calls that found nothing.
constexpr int kIdlePeeksPerFrame = 100;

std::condition_variable sentDone;  // with gdiLock: a sent message was answered
UINT_PTR nextThreadTimer = 1;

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
}  // namespace

namespace gdiuser {
DWORD self() {
  DWORD t = GetCurrentThreadId();
  queueEnd.thread = t;
  return t;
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

}  // namespace gdiuser

namespace {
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

// The keyboard and the mouse buttons, a byte a virtual key: kKeyDown while
// held, kKeyToggled flipped by each press (Caps Lock's light). The simulated
// user's input is the key and button messages posted to windows: the state
// of the input now follows them as they are posted (GetAsyncKeyState), and a
// thread's own as it takes them from its queue (GetKeyState).
constexpr BYTE kKeyDown = 0x80, kKeyToggled = 0x01;
constexpr BYTE kRightShiftScan = 0x36;  // the left shift's is 0x2A
constexpr LPARAM kExtendedKey = 1 << 24;  // a key message's bit for the right Ctrl and Alt
BYTE asyncKeys[256];  // gdiLock held
// Keys pressed since the last GetAsyncKeyState asked about them (its low bit).
bool asyncPressed[256];  // gdiLock held

void setKey(BYTE* keys, int vk, bool down) {
  if (down && !(keys[vk] & kKeyDown)) keys[vk] ^= kKeyToggled;
  keys[vk] = down ? keys[vk] | kKeyDown : keys[vk] & ~kKeyDown;
}

// The key a key message is about, the side of Shift, Ctrl and Alt taken from
// its scan code or its extended bit.
int sidedKey(WPARAM vk, LPARAM lParam) {
  const bool rightShift = (lParam >> 16 & 0xFF) == kRightShiftScan, extended = (lParam & kExtendedKey) != 0;
  switch (vk) {
    case VK_SHIFT: return rightShift ? VK_RSHIFT : VK_LSHIFT;
    case VK_CONTROL: return extended ? VK_RCONTROL : VK_LCONTROL;
    case VK_MENU: return extended ? VK_RMENU : VK_LMENU;
  }
  return static_cast<int>(vk & 0xFF);
}

// What a key or button message does to a key state; the generic Shift, Ctrl
// and Alt are down while either side is. A press marks the key, and the
// generic one with a side, in pressed where given.
void applyInput(BYTE* keys, UINT message, WPARAM wParam, LPARAM lParam, bool* pressed = nullptr) {
  int vk;
  bool down;
  switch (message) {
    case WM_KEYDOWN: case WM_SYSKEYDOWN: vk = sidedKey(wParam, lParam), down = true; break;
    case WM_KEYUP: case WM_SYSKEYUP: vk = sidedKey(wParam, lParam), down = false; break;
    case WM_LBUTTONDOWN: case WM_LBUTTONUP: vk = VK_LBUTTON, down = message == WM_LBUTTONDOWN; break;
    case WM_RBUTTONDOWN: case WM_RBUTTONUP: vk = VK_RBUTTON, down = message == WM_RBUTTONDOWN; break;
    case WM_MBUTTONDOWN: case WM_MBUTTONUP: vk = VK_MBUTTON, down = message == WM_MBUTTONDOWN; break;
    default: return;
  }
  setKey(keys, vk, down);
  if (pressed && down) pressed[vk] = true;
  static constexpr int kSides[][3] = {
      {VK_SHIFT, VK_LSHIFT, VK_RSHIFT}, {VK_CONTROL, VK_LCONTROL, VK_RCONTROL}, {VK_MENU, VK_LMENU, VK_RMENU}};
  for (const auto& k : kSides)
    if (vk == k[1] || vk == k[2]) {
      setKey(keys, k[0], ((keys[k[1]] | keys[k[2]]) & kKeyDown) != 0);
      if (pressed && down) pressed[k[0]] = true;
    }
}

// A message taken from the queue: a key or button changes the thread's key
// state, and a mouse message says which of Shift and Ctrl are held.
void taken(Queue& q, MSG* m) {
  applyInput(q.keys, m->message, m->wParam, m->lParam);
  if (m->message < WM_MOUSEMOVE || m->message > WM_MOUSEWHEEL) return;
  if (q.keys[VK_SHIFT] & kKeyDown) m->wParam |= MK_SHIFT;
  if (q.keys[VK_CONTROL] & kKeyDown) m->wParam |= MK_CONTROL;
}

bool matches(const MSG& m, HWND filter, UINT low, UINT high) {
  if (filter && m.hwnd != filter && m.hwnd) return false;
  return (low == 0 && high == 0) || (m.message >= low && m.message <= high);
}

// The next message for the thread, in the order of the system: posted
// messages, then the quit its program asked for, then WM_PAINT for an
// invalid visible window, then WM_TIMER for the timer due first of those that
// are. gdiLock held.
bool nextMessage(DWORD thread, MSG* out, HWND filter, UINT low, UINT high, bool remove) {
  Queue& q = queues[thread];
  for (auto it = q.posted.begin(); it != q.posted.end(); ++it)
    if (matches(*it, filter, low, high)) {
      *out = *it;
      if (remove) {
        q.posted.erase(it);
        taken(q, out);
      }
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
  // Of the timers due, the one due first: a loop that comes late, with
  // several due, takes them in the order they fell due.
  const DWORD now = GetTickCount();
  Timer* first = nullptr;
  for (Timer& t : q.timers) {
    const MSG m{t.hwnd, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc), now, {0, 0}};
    if (static_cast<int32_t>(now - t.due) < 0 || !matches(m, filter, low, high)) continue;
    if (!first || static_cast<int32_t>(t.due - first->due) < 0) first = &t;
  }
  if (!first) return false;
  *out = MSG{first->hwnd, WM_TIMER, first->id, reinterpret_cast<LPARAM>(first->proc), now, {0, 0}};
  if (remove) {
    first->due = now + first->elapse;
    timerShown(q, *first, thread);
  }
  return true;
}

}  // namespace

namespace gdiuser {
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
}  // namespace gdiuser

namespace {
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
}  // namespace

// ---- Messages ----------------------------------------------------------------

extern "C" LRESULT DefWindowProcA(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE: return TRUE;
    case WM_WINDOWPOSCHANGED: {
      const WINDOWPOS* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
      if (!(pos->flags & SWP_NOMOVE)) send(h, WM_MOVE, 0, MAKELPARAM(pos->x, pos->y));
      if (!(pos->flags & SWP_NOSIZE)) {
        const WPARAM type = IsIconic(h) ? SIZE_MINIMIZED : IsZoomed(h) ? SIZE_MAXIMIZED : SIZE_RESTORED;
        send(h, WM_SIZE, type, MAKELPARAM(pos->cx, pos->cy));
      }
      return 0;
    }
    case WM_CLOSE: DestroyWindow(h); return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      BeginPaint(h, &paint);
      EndPaint(h, &paint);
      return 0;
    }
    case WM_ERASEBKGND: return GdiEraseBackground(h, reinterpret_cast<HDC>(wParam));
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
    applyInput(asyncKeys, message, wParam, lParam, asyncPressed);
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
      SetLastError(msg ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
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

// The key now: the high bit set while it is held, the low bit where it was
// pressed since the last call asked about it.
extern "C" SHORT GetAsyncKeyState(int vk) {
  std::lock_guard<std::mutex> g(gdiLock);
  vk &= 0xFF;
  const bool pressed = std::exchange(asyncPressed[vk], false);
  return static_cast<SHORT>((asyncKeys[vk] & kKeyDown ? 0x8000 : 0) | (pressed ? 1 : 0));
}

// The key as of the last message the thread took: the high bit while held,
// the low bit while toggled.
extern "C" SHORT GetKeyState(int vk) {
  const DWORD thread = self();
  std::lock_guard<std::mutex> g(gdiLock);
  const BYTE k = queues[thread].keys[vk & 0xFF];
  return static_cast<SHORT>((k & kKeyDown ? 0xFF80 : 0) | (k & kKeyToggled));
}

namespace {
constexpr int kNone = -1;
// The US layout's characters of the keys other than the letters: alone, with
// Shift, with Ctrl, with both; kNone where the key gives none.
struct KeyCharacters {
  BYTE vk;
  int plain, shift, ctrl, shiftCtrl;
};
constexpr KeyCharacters kUsKeys[] = {
    {'0', '0', ')', kNone, kNone},        {'1', '1', '!', kNone, kNone},
    {'2', '2', '@', kNone, 0},            {'3', '3', '#', kNone, kNone},
    {'4', '4', '$', kNone, kNone},        {'5', '5', '%', kNone, kNone},
    {'6', '6', '^', kNone, 0x1E},         {'7', '7', '&', kNone, kNone},
    {'8', '8', '*', kNone, kNone},        {'9', '9', '(', kNone, kNone},
    {VK_OEM_1, ';', ':', kNone, kNone},   {VK_OEM_PLUS, '=', '+', kNone, kNone},
    {VK_OEM_COMMA, ',', '<', kNone, kNone}, {VK_OEM_MINUS, '-', '_', kNone, 0x1F},
    {VK_OEM_PERIOD, '.', '>', kNone, kNone}, {VK_OEM_2, '/', '?', kNone, kNone},
    {VK_OEM_3, '`', '~', kNone, kNone},   {VK_OEM_4, '[', '{', 0x1B, kNone},
    {VK_OEM_5, '\\', '|', 0x1C, kNone},   {VK_OEM_6, ']', '}', 0x1D, kNone},
    {VK_OEM_7, '\'', '"', kNone, kNone},  {VK_SPACE, ' ', ' ', ' ', kNone},
    {VK_TAB, '\t', '\t', kNone, kNone},   {VK_RETURN, '\r', '\r', '\n', kNone},
    {VK_BACK, 8, 8, 0x7F, kNone},         {VK_ESCAPE, 27, 27, 27, kNone},
    {VK_CANCEL, 3, 3, 3, kNone},
};

// The character a key gives in the US layout with the keys held as the
// state says, kNone for none. Caps Lock turns the letters' case, Ctrl makes
// them control characters; Alt changes nothing alone, and with Ctrl leaves
// no character.
int characterOf(WPARAM vk, const BYTE* keys) {
  const bool shift = keys[VK_SHIFT] & kKeyDown, ctrl = keys[VK_CONTROL] & kKeyDown;
  if (ctrl && (keys[VK_MENU] & kKeyDown)) return kNone;
  if (vk >= 'A' && vk <= 'Z') {
    if (ctrl) return static_cast<int>(vk - 'A' + 1);
    return shift != ((keys[VK_CAPITAL] & kKeyToggled) != 0) ? static_cast<int>(vk) : static_cast<int>(vk - 'A' + 'a');
  }
  for (const KeyCharacters& k : kUsKeys)
    if (k.vk == vk) return ctrl ? (shift ? k.shiftCtrl : k.ctrl) : shift ? k.shift : k.plain;
  return kNone;
}
}  // namespace

// A key press that gives a character puts WM_CHAR (WM_SYSCHAR for a system
// key) at the head of the thread's queue, so that it comes before anything
// posted after the press; nonzero for every key message, as documented.
extern "C" BOOL TranslateMessage(const MSG* msg) {
  if (!msg) return FALSE;
  const UINT m = msg->message;
  if (m != WM_KEYDOWN && m != WM_SYSKEYDOWN) return m == WM_KEYUP || m == WM_SYSKEYUP;
  const DWORD caller = self();
  std::lock_guard<std::mutex> g(gdiLock);
  const int c = characterOf(msg->wParam, queues[caller].keys);
  DWORD thread;
  if (c != kNone && queueOf(msg->hwnd, &thread)) {
    queues[thread].posted.push_front(MSG{msg->hwnd, m == WM_KEYDOWN ? UINT{WM_CHAR} : UINT{WM_SYSCHAR},
                                         static_cast<WPARAM>(c), msg->lParam, GetTickCount(), {0, 0}});
    wake(thread);
  }
  return TRUE;
}

// The keys as of the last message the thread took, a byte each as GetKeyState
// gives its low byte.
extern "C" BOOL GetKeyboardState(LPBYTE keys) {
  if (!keys) return FALSE;
  const DWORD thread = self();
  std::lock_guard<std::mutex> g(gdiLock);
  std::copy_n(queues[thread].keys, 256, keys);
  return TRUE;
}

// The character a key gives with the keys held as the caller's state says:
// 1 with it in *out, 0 for none.
extern "C" int ToAscii(UINT vk, UINT /*scanCode*/, const BYTE* keys, LPWORD out, UINT /*flags*/) {
  if (!keys || !out) return 0;
  const int c = characterOf(vk, keys);
  if (c == kNone) return 0;
  *out = static_cast<WORD>(c);
  return 1;
}

extern "C" LRESULT DispatchMessageA(const MSG* msg) {
  if (msg && msg->message == WM_TIMER && msg->lParam) {
    reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
    return 0;
  }
  if (!msg || !msg->hwnd) return 0;
  return send(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}
