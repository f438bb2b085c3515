// The window toolkit: each window is a window of the window manager with
// its own device context, pixel format and rendering context. The event
// loop takes the messages, runs the reshapes and displays a window has
// pending, then the idle callback, and otherwise waits for the next message
// or timer. Menus are kept as state and drawn nowhere: a button with one
// attached holds it up from its press to its release, and no item is chosen.
#include <windows.h>
#include <mmsystem.h>
#include <windowsx.h>
#include <GL/glut.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {
constexpr int kButtons = 3;

struct Window {
  int id = 0, parent = 0;
  HWND hwnd = nullptr;
  HDC hdc = nullptr;
  HGLRC rc = nullptr;
  unsigned mode = 0;
  int width = 0, height = 0;
  bool reshape = true, redisplay = true, damaged = true;
  bool shown = false;
  bool iconic = false;  // minimized: not visible, its size kept for when it comes back
  int notifiedVisible = -1;  // the visibility last told the program, -1 none yet
  bool ignoreKeyRepeat = false;
  int cursor = GLUT_CURSOR_INHERIT;
  int menu[kButtons] = {};
  void (*display)() = nullptr;
  void (*reshapeFunc)(int, int) = nullptr;
  void (*keyboard)(unsigned char, int, int) = nullptr;
  void (*keyboardUp)(unsigned char, int, int) = nullptr;
  void (*special)(int, int, int) = nullptr;
  void (*specialUp)(int, int, int) = nullptr;
  void (*mouse)(int, int, int, int) = nullptr;
  void (*motion)(int, int) = nullptr;
  void (*passive)(int, int) = nullptr;
  void (*entry)(int) = nullptr;
  void (*visibility)(int) = nullptr;
  void (*status)(int) = nullptr;
};

struct MenuItem {
  std::string label;
  int value = 0;
  int submenu = 0;  // 0: an entry that gives value
};

struct Menu {
  void (*func)(int) = nullptr;
  std::vector<MenuItem> items;
};

struct Timer {
  void (*func)(int);
  int value;
};

struct State {
  bool initialised = false;
  DWORD start = 0;
  int initX = -1, initY = -1, initWidth = 300, initHeight = 300;
  unsigned initMode = GLUT_RGB | GLUT_SINGLE;
  std::vector<std::unique_ptr<Window>> windows;  // window id - 1; null once destroyed
  int current = 0;
  HGLRC madeCurrent = nullptr;
  std::vector<std::unique_ptr<Menu>> menus;  // menu id - 1
  int currentMenu = 0;
  std::map<UINT_PTR, Timer> timers;  // by the window manager's timer id
  void (*idle)() = nullptr;
  void (*menuStatus)(int, int, int) = nullptr;
  int menuUp = 0, menuWindow = 0, menuButton = -1;  // the menu a button holds up, in its window
  int pointerIn = 0;  // the window whose client area the pointer is in, 0 none
  int modifiers = 0;
  int keyRepeat = GLUT_KEY_REPEAT_DEFAULT;
  bool closing = false;
  bool iconic = false;   // -iconic: top-level windows start minimized
  bool glDebug = false;  // -gldebug: GL errors reported after each callback
};
State& st = *new State;  // never destroyed: callbacks may run while the process ends

const char kClass[] = "ToolkitWindow";

void warn(const char* what) { std::fprintf(stderr, "glut: %s\n", what); }

[[noreturn]] void fatal(const char* what) {
  std::fprintf(stderr, "glut: fatal error: %s\n", what);
  std::exit(1);
}

// The GL errors of the current context, on stderr.
void reportErrors(const char* after) {
  for (GLenum e; (e = glGetError()) != GL_NO_ERROR;)
    std::fprintf(stderr, "glut: GL error%s%s: %s\n", after ? " after " : "", after ? after : "",
                 reinterpret_cast<const char*>(gluErrorString(e)));
}

// With -gldebug, what a callback left in the GL error state is reported.
void checkErrors(const char* callback) {
  if (st.glDebug && wglGetCurrentContext()) reportErrors(callback);
}

Window* find(int id) {
  return id > 0 && id <= static_cast<int>(st.windows.size()) ? st.windows[id - 1].get() : nullptr;
}

Window* byHandle(HWND h) {
  for (auto& w : st.windows)
    if (w && w->hwnd == h) return w.get();
  return nullptr;
}

Window* cur() { return find(st.current); }

Menu* findMenu(int id) { return id > 0 && id <= static_cast<int>(st.menus.size()) ? st.menus[id - 1].get() : nullptr; }

// Makes the window the current one, its context current on the thread.
void makeCurrent(Window* w) {
  st.current = w->id;
  if (st.madeCurrent != w->rc) {
    wglMakeCurrent(w->hdc, w->rc);
    st.madeCurrent = w->rc;
  }
}

// The pixel format the display mode asks for.
PIXELFORMATDESCRIPTOR formatFor(unsigned mode) {
  PIXELFORMATDESCRIPTOR p{};
  p.nSize = sizeof p;
  p.nVersion = 1;
  p.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | ((mode & GLUT_DOUBLE) ? PFD_DOUBLEBUFFER : 0) |
              ((mode & GLUT_STEREO) ? PFD_STEREO : 0);
  p.iPixelType = (mode & GLUT_INDEX) ? PFD_TYPE_COLORINDEX : PFD_TYPE_RGBA;
  p.cColorBits = (mode & GLUT_INDEX) ? 8 : 24;
  p.cAlphaBits = (mode & GLUT_ALPHA) ? 8 : 0;
  p.cDepthBits = (mode & GLUT_DEPTH) ? 16 : 0;
  p.cStencilBits = (mode & GLUT_STENCIL) ? 1 : 0;
  p.cAccumBits = (mode & GLUT_ACCUM) ? 32 : 0;
  p.iLayerType = PFD_MAIN_PLANE;
  return p;
}

// Whether the format has every buffer the mode asks for.
bool formatMeets(const PIXELFORMATDESCRIPTOR& have, unsigned mode) {
  const PIXELFORMATDESCRIPTOR want = formatFor(mode);
  return have.iPixelType == want.iPixelType && !((have.dwFlags ^ want.dwFlags) & (PFD_DOUBLEBUFFER | PFD_STEREO)) &&
         (!want.cAlphaBits || have.cAlphaBits) && (!want.cDepthBits || have.cDepthBits) &&
         (!want.cStencilBits || have.cStencilBits) && (!want.cAccumBits || have.cAccumBits);
}

// The cursor's place in the window's client area.
POINT cursorIn(HWND h) {
  POINT p{0, 0};
  GetCursorPos(&p);
  ScreenToClient(h, &p);
  return p;
}

// The special key of a virtual key, 0 for none.
int specialKey(WPARAM vk) {
  if (vk >= VK_F1 && vk <= VK_F12) return static_cast<int>(vk - VK_F1) + GLUT_KEY_F1;
  switch (vk) {
    case VK_LEFT: return GLUT_KEY_LEFT;
    case VK_UP: return GLUT_KEY_UP;
    case VK_RIGHT: return GLUT_KEY_RIGHT;
    case VK_DOWN: return GLUT_KEY_DOWN;
    case VK_PRIOR: return GLUT_KEY_PAGE_UP;
    case VK_NEXT: return GLUT_KEY_PAGE_DOWN;
    case VK_HOME: return GLUT_KEY_HOME;
    case VK_END: return GLUT_KEY_END;
    case VK_INSERT: return GLUT_KEY_INSERT;
  }
  return 0;
}

// The character a released key gives with the keys now held, 0 for none.
unsigned char keyCharacter(WPARAM vk) {
  if (vk == VK_DELETE) return 127;  // as its press gives it
  BYTE keys[256];
  WORD c;
  if (!GetKeyboardState(keys) || ToAscii(static_cast<UINT>(vk), 0, keys, &c, 0) != 1) return 0;
  return static_cast<unsigned char>(c);
}

int modifiersNow() {
  return (GetKeyState(VK_SHIFT) < 0 ? GLUT_ACTIVE_SHIFT : 0) | (GetKeyState(VK_CONTROL) < 0 ? GLUT_ACTIVE_CTRL : 0) |
         (GetKeyState(VK_MENU) < 0 ? GLUT_ACTIVE_ALT : 0);
}

// Runs an input callback with the window current and the modifiers known.
template <typename F>
void input(Window* w, F call) {
  makeCurrent(w);
  st.modifiers = modifiersNow();
  call();
  st.modifiers = 0;
  checkErrors("an input callback");
}

// A key pressed or released: a character key or a special one.
void key(Window* w, WPARAM vk, LPARAM lParam, bool down) {
  const POINT p = cursorIn(w->hwnd);
  const bool repeat = down && (lParam & (1L << 30));
  if (repeat && (w->ignoreKeyRepeat || st.keyRepeat == GLUT_KEY_REPEAT_OFF)) return;
  if (int k = specialKey(vk)) {
    if (auto f = down ? w->special : w->specialUp) input(w, [&] { f(k, p.x, p.y); });
  } else if (vk == VK_DELETE && down && w->keyboard) {  // no WM_CHAR comes for it
    input(w, [&] { w->keyboard(127, p.x, p.y); });
  } else if (!down && w->keyboardUp) {
    if (unsigned char c = keyCharacter(vk)) input(w, [&] { w->keyboardUp(c, p.x, p.y); });
  }
}

// Tells the entry callbacks where a mouse message finds the pointer: in the
// client area of the window it came to, or (a captured message outside it)
// in none of the windows. False when a callback destroyed the window.
bool pointerAt(Window* w, LPARAM lParam) {
  const int id = w->id, x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
  const int in = x >= 0 && y >= 0 && x < w->width && y < w->height ? id : 0;
  if (st.pointerIn == in) return true;
  Window* left = find(st.pointerIn);
  st.pointerIn = in;
  if (left && left->entry) input(left, [&] { left->entry(GLUT_LEFT); });
  if (in && find(in) && w->entry) input(w, [&] { w->entry(GLUT_ENTERED); });
  return find(id) != nullptr;
}

// The menu held up by a button is in use or no longer; the callback finds it
// the current menu, and the window it came up in the current window.
void menuStatus(Window* w, int menu, int status, LPARAM lParam) {
  if (!st.menuStatus) return;
  if (findMenu(menu)) st.currentMenu = menu;
  input(w, [&] { st.menuStatus(status, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); });
}

// A press of a button with a menu attached pops the menu up, and its release
// takes it down; while it is up the mouse drives the menu alone, so the
// window's mouse and motion callbacks see none of it.
void button(Window* w, int which, int state, LPARAM lParam) {
  if (!pointerAt(w, lParam)) return;
  if (st.menuButton >= 0) {
    if (state == GLUT_UP && which == st.menuButton) {
      ReleaseCapture();
      Window* m = find(st.menuWindow);
      const int menu = st.menuUp;
      st.menuUp = 0, st.menuButton = -1, st.menuWindow = 0;
      if (m) menuStatus(m, menu, GLUT_MENU_NOT_IN_USE, lParam);
    }
    return;
  }
  if (state == GLUT_DOWN) SetCapture(w->hwnd);
  else ReleaseCapture();
  if (state == GLUT_DOWN && findMenu(w->menu[which])) {
    st.menuUp = w->menu[which], st.menuButton = which, st.menuWindow = w->id;
    menuStatus(w, st.menuUp, GLUT_MENU_IN_USE, lParam);
  } else if (w->mouse) {
    input(w, [&] { w->mouse(which, state, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); });
  }
}

LRESULT CALLBACK windowProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = byHandle(h);
  if (!w) return DefWindowProcA(h, message, wParam, lParam);
  switch (message) {
    case WM_SIZE: {
      // Minimized, the window keeps its size and is not drawn; restored, it
      // is reshaped only if its size changed, and shown again.
      if (wParam == SIZE_MINIMIZED) {
        w->iconic = true;
        return 0;
      }
      const int width = LOWORD(lParam), height = HIWORD(lParam);
      if (!w->iconic || width != w->width || height != w->height) w->reshape = true;
      w->iconic = false;
      w->width = width, w->height = height;
      w->redisplay = w->damaged = true;
      return 0;
    }
    case WM_SHOWWINDOW: w->shown = wParam != 0; return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      BeginPaint(h, &paint);
      EndPaint(h, &paint);
      w->redisplay = w->damaged = true;
      return 0;
    }
    case WM_CLOSE: st.closing = true; return 0;
    case WM_CHAR: case WM_SYSCHAR:  // Alt with a key gives its character, the modifiers say Alt
      if (w->keyboard && wParam != 127) {
        const POINT p = cursorIn(h);
        if (!((lParam & (1L << 30)) && (w->ignoreKeyRepeat || st.keyRepeat == GLUT_KEY_REPEAT_OFF)))
          input(w, [&] { w->keyboard(static_cast<unsigned char>(wParam), p.x, p.y); });
      }
      return 0;
    case WM_KEYDOWN: case WM_SYSKEYDOWN: key(w, wParam, lParam, true); return 0;
    case WM_KEYUP: case WM_SYSKEYUP: key(w, wParam, lParam, false); return 0;
    case WM_LBUTTONDOWN: button(w, GLUT_LEFT_BUTTON, GLUT_DOWN, lParam); return 0;
    case WM_LBUTTONUP: button(w, GLUT_LEFT_BUTTON, GLUT_UP, lParam); return 0;
    case WM_MBUTTONDOWN: button(w, GLUT_MIDDLE_BUTTON, GLUT_DOWN, lParam); return 0;
    case WM_MBUTTONUP: button(w, GLUT_MIDDLE_BUTTON, GLUT_UP, lParam); return 0;
    case WM_RBUTTONDOWN: button(w, GLUT_RIGHT_BUTTON, GLUT_DOWN, lParam); return 0;
    case WM_RBUTTONUP: button(w, GLUT_RIGHT_BUTTON, GLUT_UP, lParam); return 0;
    case WM_MOUSEMOVE: {
      if (!pointerAt(w, lParam) || st.menuButton >= 0) return 0;
      auto f = (wParam & (MK_LBUTTON | MK_MBUTTON | MK_RBUTTON)) ? w->motion : w->passive;
      if (f) input(w, [&] { f(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); });
      return 0;
    }
  }
  return DefWindowProcA(h, message, wParam, lParam);
}

void init() {
  if (st.initialised) return;
  st.initialised = true;
  st.start = timeGetTime();
  WNDCLASSA c{};
  c.style = CS_OWNDC;
  c.lpfnWndProc = windowProc;
  c.hInstance = GetModuleHandleA(nullptr);
  c.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  c.lpszClassName = kClass;
  RegisterClassA(&c);
}

void destroyAll();

// A window of the window manager with a context on it; parent 0 for a
// top-level window.
int createWindow(const char* title, int parent, int x, int y, int width, int height) {
  init();
  Window* p = find(parent);
  auto made = std::make_unique<Window>();
  Window* w = made.get();
  w->id = static_cast<int>(st.windows.size()) + 1;
  w->parent = parent;
  w->mode = st.initMode;
  w->width = width, w->height = height;
  st.windows.push_back(std::move(made));
  const DWORD style = (p ? WS_CHILD : WS_OVERLAPPEDWINDOW) | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  w->hwnd = CreateWindowExA(0, kClass, title ? title : "", style, x, y, width, height, p ? p->hwnd : nullptr,
                            nullptr, GetModuleHandleA(nullptr), nullptr);
  if (w->hwnd) w->hdc = GetDC(w->hwnd);
  const PIXELFORMATDESCRIPTOR pfd = formatFor(w->mode);
  const int format = w->hdc ? ChoosePixelFormat(w->hdc, &pfd) : 0;
  if (format && SetPixelFormat(w->hdc, format, &pfd)) w->rc = wglCreateContext(w->hdc);
  if (!w->rc) {
    warn("could not create a window with the display mode asked for");
    std::exit(1);
  }
  makeCurrent(w);
  // A program may end by exit from any callback: the windows and contexts
  // go as the thread's own state does, before what the driver and the
  // system keep for the thread, which is made by now.
  static thread_local struct Cleanup {
    ~Cleanup() { destroyAll(); }
  } cleanup;
  (void)cleanup;
  ShowWindow(w->hwnd, st.iconic && !p ? SW_SHOWMINNOACTIVE : SW_SHOW);
  return w->id;
}

void destroy(Window* w) {
  for (auto& c : st.windows)
    if (c && c->parent == w->id) destroy(c.get());
  if (st.madeCurrent == w->rc) {
    wglMakeCurrent(nullptr, nullptr);
    st.madeCurrent = nullptr;
  }
  wglDeleteContext(w->rc);
  ReleaseDC(w->hwnd, w->hdc);
  DestroyWindow(w->hwnd);
  if (st.current == w->id) st.current = 0;
  if (st.pointerIn == w->id) st.pointerIn = 0;
  if (st.menuWindow == w->id) st.menuUp = 0, st.menuButton = -1, st.menuWindow = 0;
  st.windows[w->id - 1].reset();
}

void destroyAll() {
  for (auto& w : st.windows)
    if (w && !w->parent) destroy(w.get());
}

// The user closed a window: the program ends, as it does when the toolkit's
// window is closed.
[[noreturn]] void finish() {
  destroyAll();
  std::exit(0);
}

void post(Window* w) {
  if (w) w->redisplay = true;
}

// A timer of the toolkit fell due: it runs once.
bool runTimer(const MSG& m) {
  if (m.message != WM_TIMER || m.hwnd) return false;
  auto it = st.timers.find(m.wParam);
  if (it == st.timers.end()) return false;
  const Timer t = it->second;
  KillTimer(nullptr, m.wParam);
  st.timers.erase(it);
  t.func(t.value);
  checkErrors("a timer callback");
  return true;
}

// Whether the window can be seen: shown, not minimized, and in a parent
// that can be seen.
bool visible(const Window* w) {
  for (; w; w = find(w->parent))
    if (!w->shown || w->iconic) return false;
  return true;
}

// What a window has pending: its visibility told, its reshape, its display.
// A sub-window shares its parent's buffers (the display draws a window
// over its sub-windows' places), so it shows again after its parent has.
void runPending(Window* w) {
  const int id = w->id;  // a callback may destroy the window
  const bool shown = visible(w);
  const int visibility = shown ? GLUT_VISIBLE : GLUT_NOT_VISIBLE;
  if (w->notifiedVisible != visibility) {
    w->notifiedVisible = visibility;
    if (w->visibility) {
      makeCurrent(w);
      w->visibility(visibility);
      checkErrors("the visibility callback");
    }
    if (find(id) && w->status) {
      makeCurrent(w);
      w->status(shown ? GLUT_FULLY_RETAINED : GLUT_HIDDEN);
      checkErrors("the window status callback");
    }
  }
  if (!shown || !find(id)) return;
  if (!w->display) fatal("a window is shown that has no display callback");
  if (w->reshape) {
    w->reshape = false;
    makeCurrent(w);
    if (w->reshapeFunc) w->reshapeFunc(w->width, w->height);
    else glViewport(0, 0, w->width, w->height);
    checkErrors("the reshape callback");
  }
  if (!find(id) || !w->redisplay) return;
  w->redisplay = false;
  makeCurrent(w);
  w->display();
  checkErrors("the display callback");
  if (!find(id)) return;
  w->damaged = false;
  // A single-buffered window's picture is shown when its display is done
  // (the swap of a single buffer leaves its pixels as they are).
  if (!(w->mode & GLUT_DOUBLE)) SwapBuffers(w->hdc);
  for (auto& c : st.windows)
    if (c && c->parent == w->id) c->redisplay = true;
}

// Whether a window has its visibility to tell or a display to run.
bool anyPending() {
  for (auto& w : st.windows) {
    if (!w) continue;
    const bool shown = visible(w.get());
    if (w->notifiedVisible != (shown ? GLUT_VISIBLE : GLUT_NOT_VISIBLE) || (shown && w->redisplay)) return true;
  }
  return false;
}

// Parses "-geometry WxH+X+Y" (any part may be left out). An offset after
// '-' places the window's right or bottom edge that far from the screen's.
void geometry(const char* g) {
  int w = 0, h = 0;
  const char* s = g;
  if (std::sscanf(s, "%dx%d", &w, &h) == 2) {
    st.initWidth = w, st.initHeight = h;
    s += std::strcspn(s, "+-");
  }
  int offset[2], n = 0;
  bool fromEnd[2];
  for (; n < 2 && (*s == '+' || *s == '-'); ++n) {
    fromEnd[n] = *s++ == '-';
    char* end;
    offset[n] = static_cast<int>(std::strtol(s, &end, 10));
    if (end == s) return;
    s = end;
  }
  if (n < 2) return;
  st.initX = fromEnd[0] ? GetSystemMetrics(SM_CXSCREEN) - st.initWidth - offset[0] : offset[0];
  st.initY = fromEnd[1] ? GetSystemMetrics(SM_CYSCREEN) - st.initHeight - offset[1] : offset[1];
}
}  // namespace

// ---- Initialisation -----------------------------------------------------------

extern "C" void glutInit(int* argcp, char** argv) {
  init();
  if (!argcp || !argv) return;
  // The options the toolkit knows are taken out; the others stay for the
  // program.
  int out = 1;
  for (int i = 1; i < *argcp; ++i) {
    const char* a = argv[i];
    const bool last = i + 1 == *argcp;
    if (!std::strcmp(a, "-geometry")) {
      if (last) fatal("-geometry needs a geometry to follow it");
      geometry(argv[++i]);
    } else if (!std::strcmp(a, "-display")) {
      if (last) fatal("-display needs a display name to follow it");
      ++i;
    } else if (!std::strcmp(a, "-iconic")) {
      st.iconic = true;
    } else if (!std::strcmp(a, "-gldebug")) {
      st.glDebug = true;
    } else if (!std::strcmp(a, "-direct") || !std::strcmp(a, "-indirect") || !std::strcmp(a, "-sync")) {
    } else {
      argv[out++] = argv[i];
    }
  }
  if (out < *argcp) argv[out] = nullptr;
  *argcp = out;
}

extern "C" void glutInitDisplayMode(unsigned int mode) { st.initMode = mode; }

// The words of a display string that name a buffer; the others are ignored.
// The board's accumulation buffers all have alpha, so "acc" and "acca" ask
// for the same.
extern "C" void glutInitDisplayString(const char* s) {
  if (!s) return;
  static const struct {
    const char* word;
    unsigned bit;
  } words[] = {{"rgba", GLUT_RGBA},     {"rgb", GLUT_RGB},         {"index", GLUT_INDEX},
               {"single", GLUT_SINGLE}, {"double", GLUT_DOUBLE},   {"acc", GLUT_ACCUM},
               {"acca", GLUT_ACCUM},    {"alpha", GLUT_ALPHA},     {"depth", GLUT_DEPTH},
               {"stencil", GLUT_STENCIL}, {"stereo", GLUT_STEREO}, {"samples", GLUT_MULTISAMPLE},
               {"luminance", GLUT_LUMINANCE}};
  unsigned mode = 0;
  std::string all(s);
  size_t at = 0;
  while (at < all.size()) {
    const size_t end = std::min(all.find_first_of(" \t", at), all.size());
    std::string word = all.substr(at, end - at);
    word = word.substr(0, word.find_first_of("=<>!~"));
    for (const auto& w : words)
      if (word == w.word) mode |= w.bit;
    at = end + 1;
  }
  st.initMode = mode;
}

extern "C" void glutInitWindowPosition(int x, int y) { st.initX = x, st.initY = y; }

extern "C" void glutInitWindowSize(int width, int height) {
  if (width > 0 && height > 0) st.initWidth = width, st.initHeight = height;
}

extern "C" void glutMainLoop(void) {
  init();
  for (;;) {
    MSG m;
    while (!st.closing && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message == WM_QUIT) finish();
      if (runTimer(m)) continue;
      TranslateMessage(&m);  // a key press's character comes as WM_CHAR
      DispatchMessageA(&m);
    }
    if (st.closing) finish();
    for (size_t i = 0; i < st.windows.size() && !st.closing; ++i)
      if (Window* w = st.windows[i].get()) runPending(w);
    if (st.closing) continue;
    if (st.idle) {
      st.idle();
      checkErrors("the idle callback");
      continue;
    }
    // Nothing to do until a message or a timer comes; where nothing could
    // come, the window manager's user closes the windows.
    if (!anyPending()) WaitMessage();
  }
}

// ---- Windows -------------------------------------------------------------------

extern "C" int glutCreateWindow(const char* title) {
  return createWindow(title, 0, st.initX >= 0 ? st.initX : 0, st.initY >= 0 ? st.initY : 0, st.initWidth,
                      st.initHeight);
}

extern "C" int glutCreateSubWindow(int win, int x, int y, int width, int height) {
  if (!find(win)) {
    warn("glutCreateSubWindow: no such window");
    return 0;
  }
  return createWindow(nullptr, win, x, y, width, height);
}

extern "C" void glutDestroyWindow(int win) {
  if (Window* w = find(win)) destroy(w);
}

extern "C" void glutPostRedisplay(void) { post(cur()); }
extern "C" void glutPostWindowRedisplay(int win) { post(find(win)); }

extern "C" void glutSwapBuffers(void) {
  Window* w = cur();
  if (!w) return;
  if (w->mode & GLUT_DOUBLE) SwapBuffers(w->hdc);
  else glFlush();
}

extern "C" int glutGetWindow(void) { return cur() ? st.current : 0; }

extern "C" void glutSetWindow(int win) {
  if (Window* w = find(win)) makeCurrent(w);
  else warn("glutSetWindow: no such window");
}

extern "C" void glutSetWindowTitle(const char* title) {
  if (Window* w = cur(); w && !w->parent) SetWindowTextA(w->hwnd, title);
}
extern "C" void glutSetIconTitle(const char*) {}

namespace {
// The window's place relative to its parent (the screen for a top-level one).
POINT placeOf(const Window* w) {
  RECT r{};
  GetWindowRect(w->hwnd, &r);
  POINT p{r.left, r.top};
  if (const Window* parent = find(w->parent)) {
    RECT pr{};
    GetWindowRect(parent->hwnd, &pr);
    p.x -= pr.left, p.y -= pr.top;
  }
  return p;
}
}  // namespace

extern "C" void glutPositionWindow(int x, int y) {
  if (Window* w = cur()) MoveWindow(w->hwnd, x, y, w->width, w->height, TRUE);
}

extern "C" void glutReshapeWindow(int width, int height) {
  Window* w = cur();
  if (!w || width <= 0 || height <= 0) return;
  const POINT p = placeOf(w);
  MoveWindow(w->hwnd, p.x, p.y, width, height, TRUE);
}

extern "C" void glutFullScreen(void) {
  if (Window* w = cur(); w && !w->parent)
    MoveWindow(w->hwnd, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), TRUE);
}

extern "C" void glutPopWindow(void) {
  if (Window* w = cur()) SetWindowPos(w->hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}
extern "C" void glutPushWindow(void) {
  if (Window* w = cur()) SetWindowPos(w->hwnd, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}
extern "C" void glutIconifyWindow(void) {
  if (Window* w = cur(); w && !w->parent) ShowWindow(w->hwnd, SW_MINIMIZE);
}
// A minimized window is restored.
extern "C" void glutShowWindow(void) {
  if (Window* w = cur()) ShowWindow(w->hwnd, IsIconic(w->hwnd) ? SW_RESTORE : SW_SHOW);
}
extern "C" void glutHideWindow(void) {
  if (Window* w = cur()) ShowWindow(w->hwnd, SW_HIDE);
}

extern "C" void glutSetCursor(int cursor) {
  if (Window* w = cur()) w->cursor = cursor;
}

extern "C" void glutWarpPointer(int x, int y) {
  Window* w = cur();
  if (!w) return;
  POINT p{x, y};
  ClientToScreen(w->hwnd, &p);
  SetCursorPos(p.x, p.y);
}

// ---- Overlays: there are none -----------------------------------------------

extern "C" void glutEstablishOverlay(void) { fatal("glutEstablishOverlay: no overlay is possible"); }
extern "C" void glutRemoveOverlay(void) {}
extern "C" void glutUseLayer(GLenum) {}
extern "C" void glutPostOverlayRedisplay(void) {}
extern "C" void glutPostWindowOverlayRedisplay(int) {}
extern "C" void glutShowOverlay(void) {}
extern "C" void glutHideOverlay(void) {}

// ---- Menus --------------------------------------------------------------------

extern "C" int glutCreateMenu(void (*func)(int)) {
  auto m = std::make_unique<Menu>();
  m->func = func;
  st.menus.push_back(std::move(m));
  return st.currentMenu = static_cast<int>(st.menus.size());
}

extern "C" void glutDestroyMenu(int menu) {
  if (!findMenu(menu)) return;
  st.menus[menu - 1].reset();
  for (auto& w : st.windows)
    if (w)
      for (int& b : w->menu)
        if (b == menu) b = 0;
  if (st.currentMenu == menu) st.currentMenu = 0;
}

extern "C" int glutGetMenu(void) { return findMenu(st.currentMenu) ? st.currentMenu : 0; }

extern "C" void glutSetMenu(int menu) {
  if (findMenu(menu)) st.currentMenu = menu;
  else warn("glutSetMenu: no such menu");
}

namespace {
// The current menu's item, counted from 1; null when there is none.
MenuItem* item(int n) {
  Menu* m = findMenu(st.currentMenu);
  return m && n >= 1 && n <= static_cast<int>(m->items.size()) ? &m->items[n - 1] : nullptr;
}

void addItem(const char* label, int value, int submenu) {
  if (Menu* m = findMenu(st.currentMenu)) m->items.push_back(MenuItem{label ? label : "", value, submenu});
}

void changeItem(int n, const char* label, int value, int submenu) {
  if (MenuItem* i = item(n)) *i = MenuItem{label ? label : "", value, submenu};
}

void attach(int button, int menu) {
  if (Window* w = cur(); w && button >= 0 && button < kButtons) w->menu[button] = menu;
}
}  // namespace

extern "C" void glutAddMenuEntry(const char* label, int value) { addItem(label, value, 0); }
extern "C" void glutAddSubMenu(const char* label, int submenu) { addItem(label, 0, submenu); }
extern "C" void glutChangeToMenuEntry(int n, const char* label, int value) { changeItem(n, label, value, 0); }
extern "C" void glutChangeToSubMenu(int n, const char* label, int submenu) { changeItem(n, label, 0, submenu); }

extern "C" void glutRemoveMenuItem(int n) {
  if (item(n)) {
    auto& items = findMenu(st.currentMenu)->items;
    items.erase(items.begin() + (n - 1));
  }
}

extern "C" void glutAttachMenu(int button) { attach(button, glutGetMenu()); }
extern "C" void glutDetachMenu(int button) { attach(button, 0); }

// ---- Callbacks -------------------------------------------------------------------

#define Q7_WINDOW_CALLBACK(name, field)             \
  extern "C" void name(decltype(Window::field) func) { \
    if (Window* w = cur()) w->field = func;           \
  }
Q7_WINDOW_CALLBACK(glutKeyboardFunc, keyboard)
Q7_WINDOW_CALLBACK(glutKeyboardUpFunc, keyboardUp)
Q7_WINDOW_CALLBACK(glutSpecialFunc, special)
Q7_WINDOW_CALLBACK(glutSpecialUpFunc, specialUp)
Q7_WINDOW_CALLBACK(glutMouseFunc, mouse)
Q7_WINDOW_CALLBACK(glutMotionFunc, motion)
Q7_WINDOW_CALLBACK(glutPassiveMotionFunc, passive)
Q7_WINDOW_CALLBACK(glutEntryFunc, entry)
Q7_WINDOW_CALLBACK(glutWindowStatusFunc, status)
#undef Q7_WINDOW_CALLBACK

extern "C" void glutDisplayFunc(void (*func)(void)) {
  if (!func) fatal("glutDisplayFunc: a null display callback");
  if (Window* w = cur()) w->display = func;
}

// A new reshape callback is called for the window's size before its next
// display, as the first one is.
extern "C" void glutReshapeFunc(void (*func)(int, int)) {
  if (Window* w = cur()) w->reshapeFunc = func;
}

// A new visibility callback is told the window's visibility.
extern "C" void glutVisibilityFunc(void (*func)(int)) {
  if (Window* w = cur()) {
    w->visibility = func;
    w->notifiedVisible = -1;
  }
}

extern "C" void glutIdleFunc(void (*func)(void)) { st.idle = func; }

extern "C" void glutTimerFunc(unsigned int millis, void (*func)(int), int value) {
  if (!func) return;
  init();
  if (UINT_PTR id = SetTimer(nullptr, 0, millis, nullptr)) st.timers[id] = Timer{func, value};
}

extern "C" void glutMenuStatusFunc(void (*func)(int, int, int)) { st.menuStatus = func; }

namespace {
void (*menuState)(int);
void menuStateShim(int status, int, int) { menuState(status); }
}  // namespace

extern "C" void glutMenuStateFunc(void (*func)(int)) {
  menuState = func;
  st.menuStatus = func ? menuStateShim : nullptr;
}

// Devices this machine does not have: their callbacks are never called.
extern "C" void glutSpaceballMotionFunc(void (*)(int, int, int)) {}
extern "C" void glutSpaceballRotateFunc(void (*)(int, int, int)) {}
extern "C" void glutSpaceballButtonFunc(void (*)(int, int)) {}
extern "C" void glutButtonBoxFunc(void (*)(int, int)) {}
extern "C" void glutDialsFunc(void (*)(int, int)) {}
extern "C" void glutTabletMotionFunc(void (*)(int, int)) {}
extern "C" void glutTabletButtonFunc(void (*)(int, int, int, int)) {}
extern "C" void glutOverlayDisplayFunc(void (*)(void)) {}

// ---- Colour maps: RGBA windows have none ----------------------------------------

extern "C" void glutSetColor(int, GLfloat, GLfloat, GLfloat) { warn("glutSetColor: the window has no colour map"); }
extern "C" GLfloat glutGetColor(int, int) { return -1.0f; }
extern "C" void glutCopyColormap(int) {}

// ---- State ------------------------------------------------------------------------

namespace {
PIXELFORMATDESCRIPTOR formatOf(const Window* w) {
  PIXELFORMATDESCRIPTOR p{};
  DescribePixelFormat(w->hdc, GetPixelFormat(w->hdc), sizeof p, &p);
  return p;
}

bool modePossible(unsigned mode) {
  HDC dc = GetDC(nullptr);
  const PIXELFORMATDESCRIPTOR want = formatFor(mode);
  PIXELFORMATDESCRIPTOR have{};
  const int format = ChoosePixelFormat(dc, &want);
  const bool ok = format && DescribePixelFormat(dc, format, sizeof have, &have) && formatMeets(have, mode);
  ReleaseDC(nullptr, dc);
  return ok;
}

int windowGet(const Window* w, GLenum what) {
  const PIXELFORMATDESCRIPTOR f = formatOf(w);
  switch (what) {
    case GLUT_WINDOW_X: return placeOf(w).x;
    case GLUT_WINDOW_Y: return placeOf(w).y;
    case GLUT_WINDOW_WIDTH: return w->width;
    case GLUT_WINDOW_HEIGHT: return w->height;
    case GLUT_WINDOW_BUFFER_SIZE: return f.cColorBits;
    case GLUT_WINDOW_STENCIL_SIZE: return f.cStencilBits;
    case GLUT_WINDOW_DEPTH_SIZE: return f.cDepthBits;
    case GLUT_WINDOW_RED_SIZE: return f.cRedBits;
    case GLUT_WINDOW_GREEN_SIZE: return f.cGreenBits;
    case GLUT_WINDOW_BLUE_SIZE: return f.cBlueBits;
    case GLUT_WINDOW_ALPHA_SIZE: return f.cAlphaBits;
    case GLUT_WINDOW_ACCUM_RED_SIZE: return f.cAccumRedBits;
    case GLUT_WINDOW_ACCUM_GREEN_SIZE: return f.cAccumGreenBits;
    case GLUT_WINDOW_ACCUM_BLUE_SIZE: return f.cAccumBlueBits;
    case GLUT_WINDOW_ACCUM_ALPHA_SIZE: return f.cAccumAlphaBits;
    case GLUT_WINDOW_DOUBLEBUFFER: return (f.dwFlags & PFD_DOUBLEBUFFER) != 0;
    case GLUT_WINDOW_RGBA: return f.iPixelType == PFD_TYPE_RGBA;
    case GLUT_WINDOW_STEREO: return (f.dwFlags & PFD_STEREO) != 0;
    case GLUT_WINDOW_COLORMAP_SIZE: return f.iPixelType == PFD_TYPE_RGBA ? 0 : 1 << f.cColorBits;
    case GLUT_WINDOW_NUM_SAMPLES: return 0;
    case GLUT_WINDOW_PARENT: return w->parent;
    case GLUT_WINDOW_CURSOR: return w->cursor;
    case GLUT_WINDOW_FORMAT_ID: return GetPixelFormat(w->hdc);
    case GLUT_WINDOW_NUM_CHILDREN: {
      int n = 0;
      for (auto& c : st.windows) n += c && c->parent == w->id;
      return n;
    }
  }
  return -1;
}
}  // namespace

extern "C" int glutGet(GLenum what) {
  switch (what) {
    case GLUT_SCREEN_WIDTH: return GetSystemMetrics(SM_CXSCREEN);
    case GLUT_SCREEN_HEIGHT: return GetSystemMetrics(SM_CYSCREEN);
    case GLUT_SCREEN_WIDTH_MM: return GetSystemMetrics(SM_CXSCREEN) * 254 / 960;  // at 96 pixels an inch
    case GLUT_SCREEN_HEIGHT_MM: return GetSystemMetrics(SM_CYSCREEN) * 254 / 960;
    case GLUT_INIT_WINDOW_X: return st.initX;
    case GLUT_INIT_WINDOW_Y: return st.initY;
    case GLUT_INIT_WINDOW_WIDTH: return st.initWidth;
    case GLUT_INIT_WINDOW_HEIGHT: return st.initHeight;
    case GLUT_INIT_DISPLAY_MODE: return static_cast<int>(st.initMode);
    case GLUT_DISPLAY_MODE_POSSIBLE: return modePossible(st.initMode);
    case GLUT_ELAPSED_TIME: init(); return static_cast<int>(timeGetTime() - st.start);
    case GLUT_MENU_NUM_ITEMS: {
      const Menu* m = findMenu(st.currentMenu);
      return m ? static_cast<int>(m->items.size()) : 0;
    }
  }
  if (const Window* w = cur()) return windowGet(w, what);
  return what >= GLUT_WINDOW_X && what <= GLUT_WINDOW_FORMAT_ID ? 0 : -1;
}

extern "C" int glutDeviceGet(GLenum what) {
  switch (what) {
    case GLUT_HAS_KEYBOARD: case GLUT_HAS_MOUSE: return 1;
    case GLUT_NUM_MOUSE_BUTTONS: return kButtons;
    case GLUT_DEVICE_IGNORE_KEY_REPEAT: return cur() ? cur()->ignoreKeyRepeat : 0;
    case GLUT_DEVICE_KEY_REPEAT: return st.keyRepeat;
  }
  return 0;
}

extern "C" int glutLayerGet(GLenum what) {
  switch (what) {
    case GLUT_OVERLAY_POSSIBLE: case GLUT_HAS_OVERLAY: return 0;
    case GLUT_LAYER_IN_USE: return GLUT_NORMAL;
    case GLUT_TRANSPARENT_INDEX: case GLUT_OVERLAY_DAMAGED: return -1;
    case GLUT_NORMAL_DAMAGED: return cur() ? cur()->damaged : 0;
  }
  return -1;
}

// Whether the current context's extension string holds the name as a whole
// word.
extern "C" int glutExtensionSupported(const char* name) {
  if (!name || !*name || std::strchr(name, ' ')) return 0;
  const char* all = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  const size_t n = std::strlen(name);
  for (const char* at = all; at && (at = std::strstr(at, name)); at += n)
    if ((at == all || at[-1] == ' ') && (at[n] == ' ' || at[n] == '\0')) return 1;
  return 0;
}

extern "C" int glutGetModifiers(void) { return st.modifiers; }

extern "C" void glutIgnoreKeyRepeat(int ignore) {
  if (Window* w = cur()) w->ignoreKeyRepeat = ignore != 0;
}
extern "C" void glutSetKeyRepeat(int mode) { st.keyRepeat = mode; }

extern "C" void glutReportErrors(void) { reportErrors(nullptr); }
