// The window manager: windows with their classes and procedures, painting,
// and the user who closes the windows (there is nobody at the screen, so the
// stand-in closes them the way a user would once the program has shown its
// frames or waits for input). The message queues are in messages.cc.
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
#include "gdi_runtime.h"
#include "loader.h"
#include "nt_guard.h"
#include "user_internal.h"

std::mutex gdiLock;

namespace gdiuser {
constexpr ATOM kFirstClassAtom = 0xC000;
constexpr int kDefaultWidth = 640, kDefaultHeight = 480;  // for CW_USEDEFAULT

std::set<GdiWindow*> windows;
std::atomic<int> invalidations{0};
std::atomic<HWND> lastInvalidated{nullptr};

struct WindowClass {
  std::string name;  // empty once unregistered
  WNDPROC proc;
  UINT style;
  HBRUSH background;  // what WM_ERASEBKGND paints its windows with, or none
  HDC dc = nullptr;  // a CS_CLASSDC class's device context, from its first window on
};
std::vector<WindowClass> classes;  // the atom of classes[i] is kFirstClassAtom + i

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

ATOM registerClass(LPCSTR name, WNDPROC proc, UINT style, HBRUSH background) {
  if (!name || IS_INTRESOURCE(name) || !*name || !proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard<std::mutex> g(gdiLock);
  if (findClass(name)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  classes.push_back({name, proc, style, background});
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
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  *thread = w->thread;
  return true;
}

// The window's client area in its own coordinates.
RECT clientOf(const GdiWindow* w) { return RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top}; }

// Adds a part of the client area (all of it for null) to what must be
// painted, with its background erased first where erase says (as the window
// manager's own invalidations, of a window shown, moved or sized, do).
// gdiLock held.
void invalidate(GdiWindow* w, const RECT* part, bool erase = true) {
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
  w->erase = (w->invalid && w->erase) || erase;
  w->update = r;
  w->invalid = true;
  wake(w->thread);
}

// The parts of a that b does not cover: up to four bands.
std::vector<RECT> subtract(const RECT& a, const RECT& b) {
  if (a.left >= a.right || a.top >= a.bottom) return {};
  if (b.left >= a.right || b.right <= a.left || b.top >= a.bottom || b.bottom <= a.top || b.left >= b.right ||
      b.top >= b.bottom)
    return {a};
  std::vector<RECT> out;
  const LONG top = std::max(a.top, b.top), bottom = std::min(a.bottom, b.bottom);
  if (b.top > a.top) out.push_back(RECT{a.left, a.top, a.right, b.top});
  if (b.bottom < a.bottom) out.push_back(RECT{a.left, b.bottom, a.right, a.bottom});
  if (b.left > a.left) out.push_back(RECT{a.left, top, b.left, bottom});
  if (b.right < a.right) out.push_back(RECT{b.right, top, a.right, bottom});
  return out;
}

// Whether a window shows on the screen: it and the windows it lies in are
// visible and not minimized. gdiLock held.
bool shows(const GdiWindow* w) {
  for (; w; w = parentOf(w))
    if (!w->visible || w->destroying || (w->style & WS_MINIMIZE)) return false;
  return true;
}

// The screen a window covered and no longer does (it was hidden, minimized,
// moved or sized): each other window that shows there paints its part
// again, and where none does the desktop's colour is painted. gdiLock held.
void uncover(const GdiWindow* gone, const RECT& before, const RECT& after) {
  const std::vector<RECT> left = subtract(before, after);
  std::vector<RECT> bare = left;
  for (GdiWindow* w : windows) {
    if (w == gone || !shows(w)) continue;
    std::vector<RECT> stillBare;
    for (const RECT& r : left) {
      const RECT part{r.left - w->rect.left, r.top - w->rect.top, r.right - w->rect.left, r.bottom - w->rect.top};
      invalidate(w, &part);
    }
    for (const RECT& r : bare)
      for (const RECT& piece : subtract(r, w->rect)) stillBare.push_back(piece);
    bare = std::move(stillBare);
  }
  bool fills = false;
  DWORD rgb = 0;
  GdiBrushFill(reinterpret_cast<HBRUSH>(COLOR_DESKTOP + 1), &fills, &rgb);
  for (const RECT& r : bare) {
    const std::vector<DWORD> desktop(size_t(r.right - r.left) * size_t(r.bottom - r.top), rgb);
    DispWriteScreen(r.left, r.top, r.right - r.left, r.bottom - r.top, desktop.data());
  }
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

// The highest and lowest ranks given so far.
int64_t highestRank = 0, lowestRank = 0;

// The parts of rects left when c is cut from each.
void cut(std::vector<RECT>& rects, const RECT& c) {
  std::vector<RECT> left;
  for (const RECT& p : rects)
    for (const RECT& piece : subtract(p, c)) left.push_back(piece);
  rects.swap(left);
}

// The parts of a window's client area it owns, as a window's device context
// draws there: a child's inside its parents' client areas and nothing while
// it does not show; less its shown children where it clips them
// (WS_CLIPCHILDREN), and less its shown siblings above it (and above each of
// its parents) where that window clips its siblings (WS_CLIPSIBLINGS).
// Top-level windows do not clip one another. Whole: all of the client area
// (then the parts are that rectangle). gdiLock held.
std::vector<RECT> visibleParts(GdiWindow* w, bool& whole) {
  whole = false;
  if (!topLevel(w) && !shows(w)) return {};
  std::vector<RECT> parts{w->rect};
  const auto siblingsAbove = [&](GdiWindow* x) {
    for (GdiWindow* s : windows)
      if (s != x && s->parent == x->parent && !topLevel(s) && s->rank > x->rank && shows(s)) cut(parts, s->rect);
  };
  for (GdiWindow* x = w; x && !topLevel(x); x = parentOf(x)) {
    if (x->style & WS_CLIPSIBLINGS) siblingsAbove(x);
    if (GdiWindow* p = parentOf(x)) {
      // (held to the parent's client area)
      std::vector<RECT> inside;
      for (const RECT& q : parts) {
        const RECT r{std::max(q.left, p->rect.left), std::max(q.top, p->rect.top), std::min(q.right, p->rect.right),
                     std::min(q.bottom, p->rect.bottom)};
        if (r.left < r.right && r.top < r.bottom) inside.push_back(r);
      }
      parts.swap(inside);
    }
  }
  if (w->style & WS_CLIPCHILDREN)
    for (GdiWindow* c : windows)
      if (c->parent == reinterpret_cast<HWND>(w) && !topLevel(c) && shows(c)) cut(parts, c->rect);
  // (cuts only take away: one part as large as the client area is all of it)
  const RECT& r = w->rect;
  whole = parts.size() == 1 && parts[0].left == r.left && parts[0].top == r.top && parts[0].right == r.right &&
          parts[0].bottom == r.bottom;
  return parts;
}

// Tells the display driver the parts of each window's client area it owns
// (where they changed), which its OpenGL drawing keeps to. gdiLock held.
void tellVisibleParts() {
  const auto same = [](const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  };
  for (GdiWindow* w : windows) {
    bool whole;
    std::vector<RECT> parts = visibleParts(w, whole);
    if (whole) parts.clear();
    if (whole == w->visibleWhole &&
        std::equal(parts.begin(), parts.end(), w->visibleTold.begin(), w->visibleTold.end(), same))
      continue;
    DispWindowVisible(reinterpret_cast<HWND>(w), parts.data(), whole ? -1 : static_cast<int>(parts.size()));
    w->visibleTold = std::move(parts);
    w->visibleWhole = whole;
  }
}
void tellVisiblePartsNow() {
  std::lock_guard<std::mutex> g(gdiLock);
  tellVisibleParts();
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
    if (q.capture == h) q.capture = nullptr;
  }
  DispWindowChanged(h, nullptr);
  tellVisibleParts();
  if (!w->classDC) GdiEndKeptDC(w->keptDC);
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
    if (!(flags & SWP_NOZORDER)) {
      // Its place among its siblings: above them all, below them all, or
      // just below the window named.
      const GdiWindow* after = GdiFindWindow(insertAfter);
      if (insertAfter == HWND_BOTTOM) w->rank = --lowestRank;
      else if (after && after != w) w->rank = after->rank - 1;  // (a tie with another sibling lies either way)
      else if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST) w->rank = ++highestRank;
    }
    moveChildren(h, r.left - w->rect.left, r.top - w->rect.top, moved);
    const RECT before = w->rect;
    w->rect = r;
    if ((pos.flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE)) w->placed = true;
    if (!(flags & SWP_NOREDRAW)) {
      invalidate(w, nullptr);
      if (shows(w)) uncover(w, before, r);
    }
    moved.insert(moved.begin(), {h, r});
  }
  for (const auto& [window, rect] : moved) DispWindowChanged(window, &rect);
  tellVisiblePartsNow();
  send(h, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
  return TRUE;
}
}  // namespace gdiuser

using namespace gdiuser;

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

namespace {
// The window's limits as its procedure answers them, from the most it can
// take: the area given.
MINMAXINFO askLimits(HWND h, const RECT& area) {
  const POINT size{area.right - area.left, area.bottom - area.top};
  MINMAXINFO limits{{0, 0}, size, {area.left, area.top}, {0, 0}, size};
  send(h, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  return limits;
}

constexpr LONG kSizeStates = WS_MINIMIZE | WS_MAXIMIZE;

// The size state a show command leaves a window in: minimized, maximized,
// or restored (which for a window minimized from maximized is maximized
// again); other commands keep the state.
LONG stateAfter(const GdiWindow* w, int command) {
  switch (command) {
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE: return WS_MINIMIZE;
    case SW_MAXIMIZE: return WS_MAXIMIZE;
    case SW_RESTORE:
    case SW_SHOWNORMAL: return (w->style & WS_MINIMIZE) && w->restoreMaximized ? WS_MAXIMIZE : 0;
    default: return w->style & kSizeStates;
  }
}

// The area a window maximized fills: the screen, or its parent's client
// area for a child. gdiLock held.
RECT maximizedArea(const GdiWindow* w) {
  const GdiWindow* p = parentOf(w);
  return p ? clientOf(p) : screenRect();
}

// Puts a window in a size state: minimized it has no client area and keeps
// its corner, maximized it takes the place its limits give, restored the
// place it had. gdiLock held.
void resize(HWND h, GdiWindow* w, LONG state, const MINMAXINFO& limits, std::vector<std::pair<HWND, RECT>>& moved) {
  const POINT o = originOf(w);
  const RECT now{w->rect.left - o.x, w->rect.top - o.y, w->rect.right - o.x, w->rect.bottom - o.y};
  const LONG from = w->style & kSizeStates;
  if (!from) w->restore = now;
  if (state == WS_MINIMIZE) w->restoreMaximized = from == WS_MAXIMIZE;
  const POINT at = limits.ptMaxPosition, size = limits.ptMaxSize;
  const RECT r = state == WS_MAXIMIZE   ? RECT{at.x, at.y, at.x + size.x, at.y + size.y}
                 : state == WS_MINIMIZE ? RECT{now.left, now.top, now.left, now.top}
                                        : w->restore;
  w->style = (w->style & ~kSizeStates) | state;
  const RECT s{o.x + r.left, o.y + r.top, o.x + r.right, o.y + r.bottom};
  moveChildren(h, s.left - w->rect.left, s.top - w->rect.top, moved);
  w->rect = s;
  moved.insert(moved.begin(), {h, s});
}
}  // namespace

GdiWindow* GdiFindWindow(HWND h) {
  auto* w = reinterpret_cast<GdiWindow*>(h);
  return windows.count(w) ? w : nullptr;
}

// ---- Classes -----------------------------------------------------------------

extern "C" ATOM RegisterClassA(const WNDCLASSA* c) {
  return NtGuard<ATOM>(0, [&]() -> ATOM {
    if (!c) return registerClass(nullptr, nullptr, 0, nullptr);
    return registerClass(c->lpszClassName, c->lpfnWndProc, c->style, c->hbrBackground);
  });
}

extern "C" ATOM RegisterClassExA(const WNDCLASSEXA* c) {
  return NtGuard<ATOM>(0, [&]() -> ATOM {
    if (!c || c->cbSize != sizeof(WNDCLASSEXA)) return registerClass(nullptr, nullptr, 0, nullptr);
    return registerClass(c->lpszClassName, c->lpfnWndProc, c->style, c->hbrBackground);
  });
}

extern "C" BOOL UnregisterClassA(LPCSTR name, HINSTANCE) {
  std::lock_guard<std::mutex> g(gdiLock);
  WindowClass* c = findClass(name);
  if (!c) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  c->name.clear();
  if (c->dc) {
    for (GdiWindow* w : windows)
      if (w->keptDC == c->dc) w->keptDC = nullptr;
    GdiEndKeptDC(c->dc);
    c->dc = nullptr;
  }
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
    w->style = static_cast<LONG>(style & ~kSizeStates);  // the show minimizes or maximizes it
    w->exStyle = static_cast<LONG>(exStyle);
    w->id = parent ? static_cast<LONG>(reinterpret_cast<intptr_t>(menu)) : 0;  // a child's menu is its id
    w->parent = parent;
    w->thread = self();
    w->title = windowName ? windowName : "";
    HWND h = reinterpret_cast<HWND>(w);
    {
      std::lock_guard<std::mutex> g(gdiLock);
      if (WindowClass* c = findClass(className)) {
        w->proc = c->proc;
        w->background = c->background;
        if (c->style & CS_OWNDC) {
          w->keptDC = GdiKeptDC(h);
        } else if (c->style & CS_CLASSDC) {
          if (!c->dc) c->dc = GdiKeptDC(h);
          w->keptDC = c->dc;
          w->classDC = true;
        }
      }
      const POINT o = originOf(w);
      w->rect = RECT{o.x + x, o.y + y, o.x + x + width, o.y + y + height};
      queues[w->thread];  // the thread has a queue from its first window, until it ends
      w->rank = ++highestRank;  // above every window made before it
      windows.insert(w);
      made.release();  // the set holds it
    }
    DispWindowChanged(h, &w->rect);
    tellVisiblePartsNow();
    CREATESTRUCTA create{param, instance, menu, parent, height, width, y, x, static_cast<LONG>(style), windowName,
                         className, exStyle};
    LPARAM cs = reinterpret_cast<LPARAM>(&create);
    // A window that can be sized, or an overlapped one, is asked its limits
    // first (windows here have no frame: the screen is the most).
    if ((style & WS_THICKFRAME) || !(style & (WS_POPUP | WS_CHILD))) askLimits(h, screenRect());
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
    // WM_SIZE and WM_MOVE come with the first show.
    if (style & WS_VISIBLE)
      ShowWindow(h, (style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : (style & WS_MINIMIZE) ? SW_SHOWMINIMIZED : SW_SHOW);
    return h;
  });
}

extern "C" BOOL DestroyWindow(HWND h) {
  return NtGuard<BOOL>(FALSE, [&]() -> BOOL {
    {
      std::lock_guard<std::mutex> g(gdiLock);
      GdiWindow* w = GdiFindWindow(h);
      if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
      }
      if (w->destroying) return TRUE;
      // (what a child showed on is uncovered: its parent paints it again; a
      // top-level window's picture stays on the screen until another window
      // draws there)
      const bool showed = !topLevel(w) && shows(w);
      w->destroying = true;
      if (showed) uncover(w, w->rect, RECT{});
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
// A command that minimizes, maximizes or restores it changes its place
// with the rest (a window about to be maximized is asked its limits first).
extern "C" BOOL ShowWindow(HWND h, int command) {
  return NtGuard<BOOL>(FALSE, [&]() -> BOOL {
    BOOL was;
    bool activate, first, shown;
    HWND wasActive = nullptr;
    WINDOWPOS pos{h, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE};
    LPARAM size = 0, place = 0;
    std::vector<std::pair<HWND, RECT>> moved;
    MINMAXINFO limits{};
    RECT area{};
    bool maximizing;
    {
      std::lock_guard<std::mutex> g(gdiLock);
      GdiWindow* w = GdiFindWindow(h);
      if (!w) return ShShowWindow ? ShShowWindow(h, command) : FALSE;
      maximizing = stateAfter(w, command) == WS_MAXIMIZE && !(w->style & WS_MAXIMIZE);
      area = maximizedArea(w);
    }
    if (maximizing) limits = askLimits(h, area);
    {
      std::lock_guard<std::mutex> g(gdiLock);
      GdiWindow* w = GdiFindWindow(h);
      if (!w) return FALSE;
      was = w->visible;
      const bool showed = shows(w);
      const RECT before = w->rect;
      const LONG state = stateAfter(w, command);
      const bool resized = state != (w->style & kSizeStates);
      w->visible = command != SW_HIDE;
      shown = w->visible != (was != 0);
      if (!shown && !resized) return was;
      if (shown && w->visible) invalidate(w, nullptr);
      Queue& q = queues[w->thread];
      activate = w->visible && topLevel(w) && command != SW_SHOWNOACTIVATE && command != SW_SHOWMINNOACTIVE &&
                 command != SW_SHOWNA && command != SW_MINIMIZE && (shown || q.active != h);
      if (activate) {
        wasActive = q.active != h ? q.active : nullptr;
        q.active = h;
      }
      first = w->visible && !w->placed;
      w->placed = true;
      if (resized) {  // told by WM_WINDOWPOSCHANGED, with its new size state
        const RECT before = w->rect;
        resize(h, w, state, limits, moved);
        pos.flags = first || before.left != w->rect.left || before.top != w->rect.top ? 0 : SWP_NOMOVE;
        if (state != WS_MINIMIZE) invalidate(w, nullptr);
        first = false;
      }
      const POINT o = originOf(w);
      pos.x = w->rect.left - o.x, pos.y = w->rect.top - o.y;
      pos.cx = w->rect.right - w->rect.left, pos.cy = w->rect.bottom - w->rect.top;
      pos.flags |= (shown ? (w->visible ? SWP_SHOWWINDOW : SWP_HIDEWINDOW) : 0) | (activate ? 0 : SWP_NOACTIVATE);
      if (showed) uncover(w, before, shows(w) ? w->rect : RECT{});
      size = MAKELPARAM(pos.cx, pos.cy);
      place = MAKELPARAM(pos.x, pos.y);
    }
    for (const auto& [window, rect] : moved) DispWindowChanged(window, &rect);
    tellVisiblePartsNow();
    if (shown) send(h, WM_SHOWWINDOW, !was, 0);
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

// The title, cut to the size given with its terminating zero; its length.
extern "C" int GetWindowTextA(HWND h, LPSTR text, int size) {
  {
    std::lock_guard<std::mutex> g(gdiLock);
    if (const GdiWindow* w = GdiFindWindow(h)) {
      if (!text || size <= 0) return 0;
      const size_t n = std::min(w->title.size(), static_cast<size_t>(size - 1));
      w->title.copy(text, n);
      text[n] = 0;
      return static_cast<int>(n);
    }
  }
  return ShGetWindowText ? ShGetWindowText(h, text, size) : 0;
}

extern "C" int GetWindowTextLengthA(HWND h) {
  std::lock_guard<std::mutex> g(gdiLock);
  const GdiWindow* w = GdiFindWindow(h);
  return w ? static_cast<int>(w->title.size()) : 0;
}

namespace {
BOOL hasStyle(HWND h, LONG bits) {
  std::lock_guard<std::mutex> g(gdiLock);
  const GdiWindow* w = GdiFindWindow(h);
  return w && (w->style & bits);
}
}  // namespace

extern "C" BOOL IsIconic(HWND h) { return hasStyle(h, WS_MINIMIZE); }
extern "C" BOOL IsZoomed(HWND h) { return hasStyle(h, WS_MAXIMIZE); }

// There is no loudspeaker.
extern "C" BOOL MessageBeep(UINT) { return TRUE; }

// The longs of a window; a program's procedure set through GWL_WNDPROC
// takes the window's messages from then on.
extern "C" LONG GetWindowLongA(HWND h, int index) {
  {
    std::lock_guard<std::mutex> g(gdiLock);
    if (GdiWindow* w = GdiFindWindow(h)) {
      if (LONG* l = windowLong(w, index)) return *l;
      if (index == GWL_WNDPROC) return static_cast<LONG>(reinterpret_cast<intptr_t>(w->proc ? w->proc : DefWindowProcA));
      SetLastError(ERROR_INVALID_INDEX);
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
        SetLastError(ERROR_INVALID_INDEX);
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

// The mouse capture of the calling thread's queue. No mouse moves here, but
// a program that captures it while it drags finds it as it left it; the
// window that loses it is told (WM_CAPTURECHANGED, with the window that
// takes it).
extern "C" HWND SetCapture(HWND h) {
  return NtGuard<HWND>(nullptr, [&]() -> HWND {
    HWND was;
    {
      std::lock_guard<std::mutex> g(gdiLock);
      if (!GdiFindWindow(h)) return nullptr;
      Queue& q = queues[self()];
      was = q.capture;
      q.capture = h;
    }
    if (was && was != h && IsWindow(was)) send(was, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(h));
    return was;
  });
}

extern "C" BOOL ReleaseCapture(void) {
  return NtGuard<BOOL>(FALSE, [&]() -> BOOL {
    HWND was;
    {
      std::lock_guard<std::mutex> g(gdiLock);
      Queue& q = queues[self()];
      was = q.capture;
      q.capture = nullptr;
    }
    if (was && IsWindow(was)) send(was, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
  });
}

extern "C" HWND GetCapture(void) {
  std::lock_guard<std::mutex> g(gdiLock);
  const auto q = queues.find(self());
  return q == queues.end() ? nullptr : q->second.capture;
}

namespace {
// The cursor's place on the screen: nothing moves it but SetCursorPos, and
// it starts at the screen's centre. gdiLock held.
POINT& cursor() {
  static POINT p = [] {
    const RECT s = screenRect();
    return POINT{(s.right - s.left) / 2, (s.bottom - s.top) / 2};
  }();
  return p;
}
}  // namespace

extern "C" BOOL GetCursorPos(LPPOINT point) {
  if (!point) return FALSE;
  std::lock_guard<std::mutex> g(gdiLock);
  *point = cursor();
  return TRUE;
}

// Kept on the screen, as the system keeps the cursor.
extern "C" BOOL SetCursorPos(int x, int y) {
  const RECT s = screenRect();
  std::lock_guard<std::mutex> g(gdiLock);
  cursor() = POINT{std::clamp<LONG>(x, s.left, s.right - 1), std::clamp<LONG>(y, s.top, s.bottom - 1)};
  return TRUE;
}

namespace {
// Windows have no frame: a window's client area starts at its screen
// rectangle's corner, which sign times is added to the point.
BOOL moveByClientOrigin(HWND h, LPPOINT point, LONG sign) {
  std::lock_guard<std::mutex> g(gdiLock);
  const GdiWindow* w = GdiFindWindow(h);
  if (!w || !point) return FALSE;
  point->x += sign * w->rect.left, point->y += sign * w->rect.top;
  return TRUE;
}
}  // namespace

extern "C" BOOL ScreenToClient(HWND h, LPPOINT point) { return moveByClientOrigin(h, point, -1); }
extern "C" BOOL ClientToScreen(HWND h, LPPOINT point) { return moveByClientOrigin(h, point, 1); }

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
extern "C" BOOL InvalidateRect(HWND h, const RECT* rect, BOOL erase) {
  invalidations.fetch_add(1);
  lastInvalidated.store(h);
  std::lock_guard<std::mutex> g(gdiLock);
  if (!h) {
    for (GdiWindow* w : windows) invalidate(w, nullptr, erase);
    return TRUE;
  }
  GdiWindow* w = GdiFindWindow(h);
  if (w) invalidate(w, rect, erase);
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

// The background of a part invalidated with erasing is erased first, by
// WM_ERASEBKGND; fErase tells the program where that erased nothing.
extern "C" HDC BeginPaint(HWND h, LPPAINTSTRUCT paint) {
  if (!paint) return nullptr;
  *paint = PAINTSTRUCT{};
  bool erase;
  {
    std::lock_guard<std::mutex> g(gdiLock);
    GdiWindow* w = GdiFindWindow(h);
    if (!w) return nullptr;
    erase = w->invalid && w->erase;
    paint->rcPaint = w->invalid ? w->update : clientOf(w);
    w->invalid = w->erase = w->paintUnanswered = false;
  }
  paint->hdc = GetDC(h);
  if (erase && paint->hdc)
    paint->fErase = SendMessageA(h, WM_ERASEBKGND, reinterpret_cast<WPARAM>(paint->hdc), 0) == 0;
  return paint->hdc;
}

// What DefWindowProcA does for WM_ERASEBKGND: fills the client area with the
// class's brush; 0 where there is none, or it fills nothing.
LRESULT GdiEraseBackground(HWND h, HDC hdc) {
  HBRUSH brush;
  RECT client;
  {
    std::lock_guard<std::mutex> g(gdiLock);
    GdiWindow* w = GdiFindWindow(h);
    if (!w || !w->background) return 0;
    brush = w->background;
    client = clientOf(w);
  }
  return FillRect(hdc, &client, brush) ? 1 : 0;
}

extern "C" BOOL EndPaint(HWND h, const PAINTSTRUCT* paint) {
  if (paint && paint->hdc) ReleaseDC(h, paint->hdc);
  return TRUE;
}

// ---- For the runtime and the tests --------------------------------------------

extern "C" void GdiFrameShown(HDC hdc) {
  HWND h = WindowFromDC(hdc);
  std::lock_guard<std::mutex> g(gdiLock);
  if (GdiWindow* w = GdiFindWindow(h)) frameShown(w);
}

extern "C" int GdiTestInvalidateCount(void) { return invalidations.load(); }
extern "C" HWND GdiTestLastInvalidated(void) { return lastInvalidated.load(); }
