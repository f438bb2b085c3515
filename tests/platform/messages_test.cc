// The window manager: classes, the messages a window procedure gets, the
// order of a thread's queue, painting, and the user who closes the windows.
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>
#include "gdi_runtime.h"
#include "gdi_test.h"

namespace {
struct Seen {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
std::vector<Seen> seen;
int createResult = 0;
bool paintValidates = true;
void* createParam = nullptr;
WINDOWPOS lastPos{};  // what the last WM_WINDOWPOSCHANGED pointed to
MINMAXINFO limits{};  // what WM_GETMINMAXINFO pointed to
RECT clientAsked{};   // and WM_NCCALCSIZE

// Records every message, answers WM_CREATE with createResult, paints with
// BeginPaint/EndPaint when paintValidates, quits at WM_DESTROY and leaves the
// rest to DefWindowProcA.
LRESULT CALLBACK recordingProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  seen.push_back({h, message, wParam, lParam});
  switch (message) {
    case WM_CREATE:
      createParam = reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams;
      return createResult;
    case WM_PAINT:
      if (!paintValidates) return 0;
      PAINTSTRUCT ps;
      EXPECT_NE(BeginPaint(h, &ps), nullptr);
      EndPaint(h, &ps);
      return 0;
    case WM_DESTROY: PostQuitMessage(5); return 0;
    case WM_WINDOWPOSCHANGED: lastPos = *reinterpret_cast<WINDOWPOS*>(lParam); break;
    case WM_GETMINMAXINFO: limits = *reinterpret_cast<MINMAXINFO*>(lParam); break;
    case WM_NCCALCSIZE: clientAsked = *reinterpret_cast<RECT*>(lParam); break;
  }
  return DefWindowProcA(h, message, wParam, lParam);
}

std::vector<UINT> messages() {
  std::vector<UINT> m;
  for (const Seen& s : seen) m.push_back(s.message);
  return m;
}

class Messages : public ::testing::Test {
 protected:
  void SetUp() override {
    MSG m;  // what an earlier test left (its quit)
    for (int i = 0; i < 16 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); ++i) {
    }
    seen.clear();
    createResult = 0;
    paintValidates = true;
    WNDCLASSA c{};
    c.style = CS_OWNDC;
    c.lpfnWndProc = recordingProc;
    c.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    c.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    c.lpszClassName = "Recording";
    atom = RegisterClassA(&c);
    ASSERT_NE(atom, 0);
  }
  void TearDown() override { UnregisterClassA("Recording", nullptr); }
  HWND create(DWORD style = WS_OVERLAPPEDWINDOW) {
    return CreateWindowExA(0, "recording", "t", style, 10, 20, 160, 120, nullptr, nullptr, nullptr, &createParam);
  }
  ATOM atom = 0;
};
}  // namespace

// Creation asks the window's limits and client area, and tells it of its
// size and place only when it is first shown, at the end of the show.
TEST_F(Messages, CreationAndDestructionReachTheProcedureInOrder) {
  HWND h = create();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(messages(), (std::vector<UINT>{WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE}));
  EXPECT_EQ(createParam, &createParam);
  EXPECT_EQ(limits.ptMaxTrackSize.x, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(limits.ptMaxSize.y, GetSystemMetrics(SM_CYSCREEN));
  EXPECT_EQ(clientAsked.left, 10);
  EXPECT_EQ(clientAsked.top, 20);
  EXPECT_EQ(clientAsked.right, 170);
  EXPECT_EQ(clientAsked.bottom, 140);
  seen.clear();
  ShowWindow(h, SW_SHOWNORMAL);
  ASSERT_EQ(messages(), (std::vector<UINT>{WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_ACTIVATE, WM_SETFOCUS,
                                           WM_WINDOWPOSCHANGED, WM_SIZE, WM_MOVE}));
  EXPECT_EQ(seen[5].lParam, MAKELPARAM(160, 120));
  EXPECT_EQ(seen[6].lParam, MAKELPARAM(10, 20));
  EXPECT_EQ(lastPos.flags & (SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE), static_cast<UINT>(SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE));
  seen.clear();
  EXPECT_TRUE(MoveWindow(h, 0, 0, 300, 200, TRUE));
  ASSERT_EQ(messages(), (std::vector<UINT>{WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}));
  EXPECT_EQ(seen[1].lParam, MAKELPARAM(0, 0));
  EXPECT_EQ(seen[2].lParam, MAKELPARAM(300, 200));
  seen.clear();
  EXPECT_TRUE(DestroyWindow(h));
  EXPECT_EQ(messages(), (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
  EXPECT_FALSE(IsWindow(h));
  EXPECT_FALSE(DestroyWindow(h));
}

// What CreateWindowEx sends, by style: the limits only for a window that can
// be sized or an overlapped one; the show, with the size and place at its
// end, for a visible one; activation only for a top-level window. A window
// moved before it is shown has been told its place then, not again.
TEST_F(Messages, CreationSendsWhatTheStyleCallsFor) {
  const std::vector<UINT> created{WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE};
  const std::vector<UINT> shown{WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_ACTIVATE, WM_SETFOCUS, WM_WINDOWPOSCHANGED,
                                WM_SIZE, WM_MOVE};
  auto join = [](std::vector<UINT> a, const std::vector<UINT>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  HWND parent = create(WS_POPUP);
  struct Case {
    DWORD style;
    bool child;
    std::vector<UINT> messages;
  } const cases[] = {
      {WS_OVERLAPPEDWINDOW, false, join({WM_GETMINMAXINFO}, created)},
      {WS_OVERLAPPEDWINDOW | WS_VISIBLE, false, join(join({WM_GETMINMAXINFO}, created), shown)},
      {WS_POPUP | WS_VISIBLE, false, join(created, shown)},
      {WS_POPUP | WS_THICKFRAME, false, join({WM_GETMINMAXINFO}, created)},
      {WS_CHILD | WS_VISIBLE, true,
       join(created, {WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_SIZE, WM_MOVE})},
  };
  for (const Case& c : cases) {
    seen.clear();
    HWND h = CreateWindowExA(0, "recording", "", c.style, 5, 6, 70, 80, c.child ? parent : nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(messages(), c.messages) << std::hex << c.style;
    DestroyWindow(h);
  }
  HWND h = create();
  EXPECT_TRUE(MoveWindow(h, 1, 2, 30, 40, FALSE));
  seen.clear();
  ShowWindow(h, SW_SHOW);
  EXPECT_EQ(messages(), (std::vector<UINT>{WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_ACTIVATE, WM_SETFOCUS,
                                           WM_WINDOWPOSCHANGED}));
  DestroyWindow(h);
  DestroyWindow(parent);
}

TEST_F(Messages, ClassesAreNamedWithoutCaseAndRegisteredOnce) {
  WNDCLASSA again{};
  again.lpfnWndProc = recordingProc;
  again.lpszClassName = "RECORDING";
  EXPECT_EQ(RegisterClassA(&again), 0);
  EXPECT_EQ(GetLastError(), 1410u);  // ERROR_CLASS_ALREADY_EXISTS
  WNDCLASSEXA ex{};
  ex.lpfnWndProc = recordingProc;
  ex.lpszClassName = "Other";
  EXPECT_EQ(RegisterClassExA(&ex), 0);  // cbSize not set
  ex.cbSize = sizeof ex;
  EXPECT_NE(RegisterClassExA(&ex), 0);
  EXPECT_TRUE(UnregisterClassA("other", nullptr));
  // By atom, too.
  HWND h = CreateWindowA(MAKEINTRESOURCEA(atom), "t", 0, 0, 0, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                         nullptr, nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(messages().size(), 4u);
  RECT r;
  EXPECT_TRUE(GetClientRect(h, &r));
  EXPECT_GT(r.right, 0);
  EXPECT_GT(r.bottom, 0);
  DestroyWindow(h);
}

// A class never registered gives a window that behaves as DefWindowProcA.
TEST_F(Messages, AnUnregisteredClassGivesAWindowWithoutAProcedure) {
  HWND h = CreateWindowExA(0, "never registered", "", WS_VISIBLE, 0, 0, 64, 64, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(seen.empty());
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_PAINT));
  DispatchMessageA(&m);  // DefWindowProcA validates
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  SendMessageA(h, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(h));
}

TEST_F(Messages, CreateFailsWhenTheProcedureRefuses) {
  createResult = -1;
  EXPECT_EQ(create(), nullptr);
  EXPECT_EQ(messages(), (std::vector<UINT>{WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_DESTROY,
                                           WM_NCDESTROY}));
}

// Posted messages in order, then the quit, then WM_PAINT until the window is
// validated.
TEST_F(Messages, TheQueueGivesPostedMessagesThenQuitThenPaint) {
  HWND h = create();
  ASSERT_NE(h, nullptr);
  MSG m;
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));  // hidden: nothing to paint
  ShowWindow(h, SW_SHOW);
  PostMessageA(h, WM_USER + 1, 1, 0);
  PostMessageA(nullptr, WM_USER + 2, 2, 0);  // to the thread
  PostQuitMessage(9);
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 1));
  ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 1));
  EXPECT_EQ(m.hwnd, h);
  ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 2));
  EXPECT_EQ(m.hwnd, nullptr);
  EXPECT_FALSE(GetMessageA(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(m.wParam, 9u);
  paintValidates = false;
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_PAINT));
    EXPECT_EQ(m.hwnd, h);
    DispatchMessageA(&m);
  }
  ValidateRect(h, nullptr);
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  InvalidateRect(h, nullptr, FALSE);
  paintValidates = true;
  EXPECT_TRUE(UpdateWindow(h));  // paints at once
  EXPECT_EQ(seen.back().message, static_cast<UINT>(WM_PAINT));
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  DestroyWindow(h);
}

// A GetMessage loop ends by itself: with nothing queued and nothing to paint
// the user closes the window, DefWindowProcA destroys it and its procedure
// quits.
TEST_F(Messages, TheUserClosesTheWindowsOfAnIdleLoop) {
  HWND h = create(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  ASSERT_NE(h, nullptr);
  seen.clear();
  MSG m;
  int got = 0;
  while (GetMessageA(&m, nullptr, 0, 0)) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
    ASSERT_LT(++got, 10);
  }
  EXPECT_EQ(m.wParam, 5u);
  EXPECT_EQ(messages(), (std::vector<UINT>{WM_PAINT, WM_ERASEBKGND, WM_CLOSE, WM_DESTROY, WM_NCDESTROY}));
  EXPECT_FALSE(IsWindow(h));
  // Nothing is left to close: the loop does not wait for ever either.
  EXPECT_FALSE(GetMessageA(&m, nullptr, 0, 0));
}

// A drawing loop is closed after Q7150_CLOSE_AFTER frames.
TEST_F(Messages, ALoopThatSwapsIsClosedAfterTheFramesItWasGiven) {
  setenv("Q7150_CLOSE_AFTER", "5", 1);
  HWND h = create(WS_OVERLAPPEDWINDOW);
  HDC dc = GetDC(h);
  MSG m;
  for (int frame = 1; frame <= 5; ++frame) {
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) << frame;
    GdiFrameShown(dc);
  }
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_CLOSE));
  GdiFrameShown(dc);
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));  // closed once
  ReleaseDC(h, dc);
  DestroyWindow(h);
  unsetenv("Q7150_CLOSE_AFTER");
}

// A window's messages go to the queue of the thread that made it.
TEST_F(Messages, PostedMessagesGoToTheWindowsThread) {
  HWND h = create();
  std::thread([h] {
    MSG m;
    EXPECT_TRUE(PostMessageA(h, WM_USER, 3, 4));
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  }).join();
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER));
  EXPECT_EQ(m.lParam, 4);
  DestroyWindow(h);
  EXPECT_FALSE(PostMessageA(h, WM_USER, 0, 0));
}

namespace {
int threadTimerCalls = 0;
void CALLBACK threadTimer(HWND h, UINT message, UINT_PTR, DWORD) {
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(message, static_cast<UINT>(WM_TIMER));
  ++threadTimerCalls;
}
}  // namespace

// WM_TIMER comes after the paints; GetMessage waits for the first timer due;
// a timer procedure is called by DispatchMessageA.
TEST_F(Messages, TimersComeAfterPaintsAndTheLoopWaitsForThem) {
  threadTimerCalls = 0;  // the count of this run only, also when the test is repeated
  HWND h = create(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  EXPECT_EQ(SetTimer(h, 7, 20, nullptr), 7u);
  const UINT_PTR own = SetTimer(nullptr, 0, 30, threadTimer);
  EXPECT_NE(own, 0u);
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_PAINT));
  DispatchMessageA(&m);
  ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
  EXPECT_EQ(m.hwnd, h);
  EXPECT_EQ(m.wParam, 7u);
  ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
  EXPECT_EQ(m.wParam, own);
  DispatchMessageA(&m);
  EXPECT_EQ(threadTimerCalls, 1);
  EXPECT_TRUE(KillTimer(h, 7));
  EXPECT_TRUE(KillTimer(nullptr, own));
  EXPECT_FALSE(KillTimer(h, 7));
  ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));  // nothing left to wait for
  EXPECT_EQ(m.message, static_cast<UINT>(WM_CLOSE));
  DestroyWindow(h);
}

// A loop that comes late, with several timers due, takes them in the order
// they fell due, whatever order they were set in; so the test above holds
// however late its thread runs.
TEST_F(Messages, TimersDueTogetherComeInTheOrderTheyFellDue) {
  HWND h = create();
  SetTimer(h, 1, 60, nullptr);
  SetTimer(h, 2, 20, nullptr);
  SetTimer(h, 3, 40, nullptr);
  Sleep(80);
  MSG m;
  for (UINT_PTR id : {2, 3, 1}) {
    ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
    EXPECT_EQ(m.wParam, id);
  }
  for (UINT_PTR id : {1, 2, 3}) KillTimer(h, id);
  DestroyWindow(h);
}

// A loop driven by a timer is closed after Q7150_CLOSE_AFTER timer messages.
TEST_F(Messages, ATimerLoopIsClosedAfterTheTicksItWasGiven) {
  setenv("Q7150_CLOSE_AFTER", "4", 1);
  HWND h = create();
  SetTimer(h, 1, 10, nullptr);
  MSG m;
  int ticks = 0;
  while (GetMessageA(&m, nullptr, 0, 0)) {
    ticks += m.message == WM_TIMER;
    DispatchMessageA(&m);
    ASSERT_LT(ticks, 10);
  }
  EXPECT_EQ(ticks, 4);
  EXPECT_FALSE(IsWindow(h));
  unsetenv("Q7150_CLOSE_AFTER");
}


namespace {
WNDPROC previous = nullptr;
int subclassed = 0;
LRESULT CALLBACK subclassProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  ++subclassed;
  return CallWindowProcA(previous, h, message, wParam, lParam);
}
}  // namespace

// A window's longs: styles, user data, and its procedure replaced by a
// subclass that passes the messages on.
TEST_F(Messages, AWindowsLongsHoldItsStyleDataAndProcedure) {
  subclassed = 0;
  HWND h = create();
  EXPECT_EQ(GetWindowLongA(h, GWL_STYLE), WS_OVERLAPPEDWINDOW);
  EXPECT_EQ(SetWindowLongPtrA(h, GWLP_USERDATA, 1234), 0);
  EXPECT_EQ(GetWindowLongPtrA(h, GWLP_USERDATA), 1234);
  previous = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(h, GWLP_WNDPROC, static_cast<LONG>(reinterpret_cast<intptr_t>(subclassProc))));
  EXPECT_EQ(previous, recordingProc);
  seen.clear();
  SendMessageA(h, WM_USER, 0, 0);
  EXPECT_EQ(subclassed, 1);
  EXPECT_EQ(messages(), (std::vector<UINT>{WM_USER}));
  EXPECT_EQ(GetWindowLongA(h, 99), 0);
  EXPECT_EQ(GetLastError(), 1413u);  // ERROR_INVALID_INDEX
  DestroyWindow(h);
}

// A child's place counts from its parent's and moves with it; destroying the
// parent destroys the child after telling the parent.
TEST_F(Messages, ChildWindowsFollowTheirParent) {
  HWND parent = create();
  HWND child = CreateWindowExA(0, "recording", "", WS_CHILD | WS_VISIBLE, 5, 6, 50, 40, parent, nullptr, nullptr,
                               nullptr);
  ASSERT_NE(child, nullptr);
  RECT r;
  GetWindowRect(child, &r);
  EXPECT_EQ(r.left, 10 + 5);
  EXPECT_EQ(r.top, 20 + 6);
  MoveWindow(parent, 100, 200, 160, 120, TRUE);
  GetWindowRect(child, &r);
  EXPECT_EQ(r.left, 100 + 5);
  EXPECT_EQ(r.top, 200 + 6);
  SetWindowPos(child, HWND_TOP, 0, 0, 20, 10, SWP_NOMOVE | SWP_NOZORDER);
  GetWindowRect(child, &r);
  EXPECT_EQ(r.left, 100 + 5);
  EXPECT_EQ(r.right, 100 + 5 + 20);
  seen.clear();
  DestroyWindow(parent);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].hwnd, parent);
  EXPECT_EQ(seen[0].message, static_cast<UINT>(WM_DESTROY));
  EXPECT_EQ(seen[1].hwnd, child);
  EXPECT_EQ(seen[1].message, static_cast<UINT>(WM_DESTROY));
  EXPECT_EQ(seen[3].hwnd, parent);
  EXPECT_EQ(seen[3].message, static_cast<UINT>(WM_NCDESTROY));
  EXPECT_FALSE(IsWindow(child));
}

// Showing a top-level window activates it and gives it the focus; hiding it
// only tells it.
TEST_F(Messages, AShownWindowIsActivatedAndFocused) {
  HWND h = create();
  seen.clear();
  EXPECT_FALSE(ShowWindow(h, SW_SHOWNORMAL));
  EXPECT_EQ(messages(), (std::vector<UINT>{WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_ACTIVATE, WM_SETFOCUS,
                                           WM_WINDOWPOSCHANGED, WM_SIZE, WM_MOVE}));
  EXPECT_EQ(seen[0].wParam, static_cast<WPARAM>(TRUE));
  EXPECT_EQ(LOWORD(seen[2].wParam), WA_ACTIVE);
  seen.clear();
  EXPECT_TRUE(ShowWindow(h, SW_SHOW));
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(ShowWindow(h, SW_HIDE));
  ASSERT_EQ(messages(), (std::vector<UINT>{WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED}));
  EXPECT_EQ(seen[0].wParam, static_cast<WPARAM>(FALSE));
  EXPECT_TRUE(lastPos.flags & SWP_HIDEWINDOW);
  seen.clear();
  EXPECT_FALSE(ShowWindow(h, SW_SHOWNA));  // shown again: no activation, no size
  EXPECT_EQ(messages(), (std::vector<UINT>{WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED}));
  EXPECT_TRUE(lastPos.flags & SWP_NOACTIVATE);
  DestroyWindow(h);
}

// Minimized, a window has no client area and is told so; maximized it
// fills the screen (it has no frame), asking its limits first; restored it
// has its place back, and one minimized from maximized is maximized again.
// Each change is told by WM_WINDOWPOSCHANGED, whose WM_SIZE says the state.
TEST_F(Messages, MinimizingMaximizingAndRestoringChangeThePlaceAndSayTheState) {
  HWND h = create(WS_POPUP | WS_VISIBLE);
  const LONG screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
  const struct {
    int command;
    BOOL iconic, zoomed;
    WPARAM type;
    LONG x, y, width, height;
    std::vector<UINT> messages;
  } cases[] = {
      {SW_MINIMIZE, TRUE, FALSE, SIZE_MINIMIZED, 10, 20, 0, 0, {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_SIZE}},
      {SW_RESTORE, FALSE, FALSE, SIZE_RESTORED, 10, 20, 160, 120,
       {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_SIZE}},
      {SW_MAXIMIZE, FALSE, TRUE, SIZE_MAXIMIZED, 0, 0, screenW, screenH,
       {WM_GETMINMAXINFO, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}},
      {SW_SHOWMINIMIZED, TRUE, FALSE, SIZE_MINIMIZED, 0, 0, 0, 0,
       {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_SIZE}},
      {SW_RESTORE, FALSE, TRUE, SIZE_MAXIMIZED, 0, 0, screenW, screenH,
       {WM_GETMINMAXINFO, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_SIZE}},
      {SW_SHOWNORMAL, FALSE, FALSE, SIZE_RESTORED, 10, 20, 160, 120,
       {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}},
  };
  for (const auto& k : cases) {
    seen.clear();
    ShowWindow(h, k.command);
    EXPECT_EQ(IsIconic(h), k.iconic) << k.command;
    EXPECT_EQ(IsZoomed(h), k.zoomed) << k.command;
    std::vector<UINT> got;
    for (UINT m : messages())
      if (m != WM_ACTIVATE && m != WM_SETFOCUS && m != WM_KILLFOCUS) got.push_back(m);
    EXPECT_EQ(got, k.messages) << k.command;
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().message, static_cast<UINT>(WM_SIZE)) << k.command;
    EXPECT_EQ(seen.back().wParam, k.type) << k.command;
    EXPECT_EQ(seen.back().lParam, MAKELPARAM(k.width, k.height)) << k.command;
    RECT r{}, c{};
    GetWindowRect(h, &r);
    GetClientRect(h, &c);
    EXPECT_EQ(r.left, k.x) << k.command;
    EXPECT_EQ(r.top, k.y) << k.command;
    EXPECT_EQ(c.right, k.width) << k.command;
    EXPECT_EQ(c.bottom, k.height) << k.command;
  }
  seen.clear();
  ShowWindow(h, SW_RESTORE);  // already as it was: nothing to tell
  EXPECT_TRUE(seen.empty());
  DestroyWindow(h);
}

// A move or a size is told with the window's new place, and only what
// changed is passed on as WM_MOVE or WM_SIZE.
TEST_F(Messages, PlacingAWindowTellsItsNewPlace) {
  HWND h = create();
  struct Case {
    int x, y, width, height;
    UINT flags;  // what WINDOWPOS says did not change
    std::vector<UINT> then;
  } cases[] = {
      {10, 20, 200, 100, SWP_NOMOVE, {WM_SIZE}},
      {30, 40, 200, 100, SWP_NOSIZE, {WM_MOVE}},
      {0, 5, 50, 60, 0, {WM_MOVE, WM_SIZE}},
      {0, 5, 50, 60, SWP_NOMOVE | SWP_NOSIZE, {}},
  };
  for (const Case& c : cases) {
    seen.clear();
    EXPECT_TRUE(MoveWindow(h, c.x, c.y, c.width, c.height, TRUE));
    ASSERT_FALSE(seen.empty());
    ASSERT_EQ(seen[0].message, static_cast<UINT>(WM_WINDOWPOSCHANGED));
    const std::vector<UINT> all = messages();
    const std::vector<UINT> rest(all.begin() + 1, all.end());
    EXPECT_EQ(rest, c.then) << c.x << "," << c.y;
    EXPECT_EQ(lastPos.hwnd, h);
    EXPECT_EQ(lastPos.x, c.x);
    EXPECT_EQ(lastPos.y, c.y);
    EXPECT_EQ(lastPos.cx, c.width);
    EXPECT_EQ(lastPos.cy, c.height);
    EXPECT_EQ(lastPos.flags & (SWP_NOMOVE | SWP_NOSIZE), c.flags);
  }
  DestroyWindow(h);
}

// The mouse capture passes between the thread's windows as a dragging
// program takes and releases it, the window that loses it told which takes
// it; a window destroyed holds it no longer. The cursor starts at the
// screen's centre and stays on the screen; points go between the screen and
// a window's client area.
TEST_F(Messages, TheCaptureAndTheCursorAreWhereTheProgramLeftThem) {
  HWND a = create(), b = create();
  seen.clear();
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(SetCapture(a), nullptr);
  EXPECT_EQ(GetCapture(), a);
  EXPECT_EQ(SetCapture(b), a);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].hwnd, a);
  EXPECT_EQ(seen[0].message, static_cast<UINT>(WM_CAPTURECHANGED));
  EXPECT_EQ(seen[0].lParam, reinterpret_cast<LPARAM>(b));
  seen.clear();
  EXPECT_TRUE(ReleaseCapture());
  EXPECT_EQ(GetCapture(), nullptr);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].hwnd, b);
  EXPECT_EQ(seen[0].lParam, 0);
  EXPECT_EQ(SetCapture(a), nullptr);
  DestroyWindow(a);
  EXPECT_EQ(GetCapture(), nullptr);

  RECT screen;
  GetWindowRect(GetDesktopWindow(), &screen);
  POINT p{-1, -1};
  ASSERT_TRUE(GetCursorPos(&p));
  EXPECT_EQ(p.x, screen.right / 2);
  EXPECT_EQ(p.y, screen.bottom / 2);
  EXPECT_TRUE(SetCursorPos(-20, screen.bottom + 5));
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, screen.bottom - 1);
  SetCursorPos(screen.right / 2, screen.bottom / 2);

  p = POINT{15, 25};  // b's client area starts at (10, 20) on the screen
  ASSERT_TRUE(ScreenToClient(b, &p));
  EXPECT_EQ(p.x, 5);
  EXPECT_EQ(p.y, 5);
  ASSERT_TRUE(ClientToScreen(b, &p));
  EXPECT_EQ(p.x, 15);
  EXPECT_EQ(p.y, 25);
  EXPECT_FALSE(ScreenToClient(a, &p));
  DestroyWindow(b);
}

// A window's title is what the program gave it, cut to the buffer it is
// read into; no window is ever minimized or maximized here.
TEST_F(Messages, AWindowsTitleReadsBackAsItWasSet) {
  HWND h = create();
  char text[16] = "unchanged";
  EXPECT_EQ(GetWindowTextA(h, text, sizeof text), 1);
  EXPECT_STREQ(text, "t");
  ASSERT_TRUE(SetWindowTextA(h, "Viewer, frame 12"));
  EXPECT_EQ(GetWindowTextLengthA(h), 16);
  EXPECT_EQ(GetWindowTextA(h, text, 7), 6);
  EXPECT_STREQ(text, "Viewer");
  EXPECT_EQ(GetWindowTextA(h, text, 0), 0);
  EXPECT_FALSE(IsIconic(h));
  EXPECT_FALSE(IsZoomed(h));
  DestroyWindow(h);
  EXPECT_EQ(GetWindowTextA(h, text, sizeof text), 0);
}

// What must be painted grows with each invalidation and is what BeginPaint
// gives; painting makes the window valid.
TEST_F(Messages, TheUpdateRectangleIsTheUnionOfWhatWasInvalidated) {
  HWND h = create();
  RECT r{1, 1, 1, 1};
  EXPECT_FALSE(GetUpdateRect(h, &r, FALSE));
  EXPECT_EQ(r.right, 0);
  const RECT a{10, 10, 20, 20}, b{30, 5, 400, 15};
  InvalidateRect(h, &a, FALSE);
  EXPECT_TRUE(GetUpdateRect(h, &r, FALSE));
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.bottom, 20);
  InvalidateRect(h, &b, FALSE);
  EXPECT_TRUE(GetUpdateRect(h, &r, FALSE));
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 5);
  EXPECT_EQ(r.right, 160);  // the client area's edge
  EXPECT_EQ(r.bottom, 20);
  PAINTSTRUCT ps;
  BeginPaint(h, &ps);
  EXPECT_EQ(ps.rcPaint.right, 160);
  EXPECT_EQ(ps.rcPaint.top, 5);
  EndPaint(h, &ps);
  EXPECT_FALSE(GetUpdateRect(h, nullptr, FALSE));
  InvalidateRect(h, nullptr, FALSE);
  EXPECT_TRUE(GetUpdateRect(h, &r, FALSE));
  EXPECT_EQ(r.right, 160);
  EXPECT_EQ(r.bottom, 120);
  DestroyWindow(h);
}

// TranslateMessage makes a key press's character, next in the queue before
// what was posted after the press: WM_CHAR, WM_SYSCHAR for a system key,
// none for a key without one; it answers nonzero for every key message.
TEST_F(Messages, TranslatedKeyPressesGiveTheirCharactersNext) {
  HWND h = create();
  const struct {
    UINT message;
    WPARAM key;
    BOOL translated;
    UINT made;
    WPARAM character;
  } cases[] = {{WM_KEYDOWN, 'F', TRUE, WM_CHAR, 'f'},       {WM_KEYDOWN, '7', TRUE, WM_CHAR, '7'},
               {WM_KEYDOWN, VK_ESCAPE, TRUE, WM_CHAR, 27},  {WM_KEYDOWN, VK_RETURN, TRUE, WM_CHAR, '\r'},
               {WM_SYSKEYDOWN, 'X', TRUE, WM_SYSCHAR, 'x'}, {WM_KEYDOWN, VK_F1, TRUE, 0, 0},
               {WM_KEYUP, 'F', TRUE, 0, 0},                 {WM_USER, 'F', FALSE, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "message " << c.message << ", key " << c.key);
    PostMessageA(h, c.message, c.key, 1);
    PostMessageA(h, WM_USER + 1, 0, 0);
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, h, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, c.message);
    EXPECT_EQ(TranslateMessage(&m), c.translated);
    ASSERT_TRUE(PeekMessageA(&m, h, 0, 0, PM_REMOVE));
    if (c.made) {
      EXPECT_EQ(m.message, c.made);
      EXPECT_EQ(m.wParam, c.character);
      EXPECT_EQ(m.lParam, 1);
      ASSERT_TRUE(PeekMessageA(&m, h, 0, 0, PM_REMOVE));
    }
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 1));
  }
  DestroyWindow(h);
}

namespace {
constexpr LPARAM kLeftShift = 0x002A0001, kRightShift = 0x00360001;  // the shift keys' scan codes
constexpr LPARAM kExtended = 0x01000001;  // the right Ctrl and Alt
constexpr LPARAM kRelease = 0xC0000001, kRepeat = 0x40000001;

// Posts an input message to a window of the calling thread and takes it.
MSG take(HWND h, UINT message, WPARAM wParam, LPARAM lParam = 1) {
  EXPECT_TRUE(PostMessageA(h, message, wParam, lParam));
  MSG m{};
  EXPECT_TRUE(PeekMessageA(&m, h, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, message);
  return m;
}
}  // namespace

// The user's key and button messages change the input's state as they are
// posted (GetAsyncKeyState) and a thread's as it takes them (GetKeyState):
// a message left in the queue changes nothing, nor another thread's state.
// Shift, Ctrl and Alt are held while either side is, the side told by the
// scan code or the extended bit, or named by the key; each press of a key,
// not its repeat, flips its toggle.
TEST_F(Messages, KeysAreHeldAsOfTheLastMessageTheThreadTook) {
  std::thread([this] {
    HWND h = create();
    MSG m;
    ASSERT_TRUE(PostMessageA(h, WM_KEYDOWN, VK_SHIFT, kLeftShift));
    EXPECT_EQ(GetAsyncKeyState(VK_SHIFT), static_cast<SHORT>(0x8001));  // held, and pressed since last asked
    EXPECT_EQ(GetAsyncKeyState(VK_SHIFT), static_cast<SHORT>(0x8000));
    EXPECT_EQ(GetAsyncKeyState(VK_LSHIFT), static_cast<SHORT>(0x8001));
    EXPECT_EQ(GetKeyState(VK_SHIFT), 0);
    ASSERT_TRUE(PeekMessageA(&m, h, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(GetKeyState(VK_SHIFT), 0);
    ASSERT_TRUE(PeekMessageA(&m, h, 0, 0, PM_REMOVE));
    EXPECT_EQ(GetKeyState(VK_SHIFT), static_cast<SHORT>(0xFF81));  // held, and toggled by its first press
    EXPECT_EQ(GetKeyState(VK_LSHIFT), static_cast<SHORT>(0xFF81));
    std::thread([] { EXPECT_EQ(GetKeyState(VK_SHIFT), 0); }).join();
    take(h, WM_KEYUP, VK_SHIFT, kLeftShift | kRelease);
    EXPECT_EQ(GetAsyncKeyState(VK_SHIFT), 0);
    EXPECT_EQ(GetKeyState(VK_SHIFT), 1);

    const struct {
      UINT message;
      WPARAM key;
      LPARAM lParam;
      int asked;
      bool held, toggled;
    } steps[] = {
        {WM_KEYDOWN, VK_SHIFT, kRightShift, VK_RSHIFT, true, true},
        {WM_KEYDOWN, VK_SHIFT, kRightShift | kRepeat, VK_SHIFT, true, false},  // pressed again: the generic key
        {WM_KEYUP, VK_SHIFT, kLeftShift | kRelease, VK_SHIFT, true, false},     // the right one still held
        {WM_KEYUP, VK_SHIFT, kRightShift | kRelease, VK_SHIFT, false, false},
        {WM_KEYUP, VK_SHIFT, kRightShift | kRelease, VK_RSHIFT, false, true},
        {WM_KEYDOWN, VK_LCONTROL, 1, VK_CONTROL, true, true},
        {WM_SYSKEYDOWN, VK_MENU, kExtended, VK_RMENU, true, true},
        {WM_SYSKEYDOWN, VK_MENU, kExtended | kRepeat, VK_MENU, true, true},
        {WM_SYSKEYUP, VK_MENU, kExtended | kRelease, VK_MENU, false, true},
        {WM_KEYUP, VK_LCONTROL, kRelease, VK_CONTROL, false, true},
        {WM_KEYDOWN, VK_CAPITAL, 1, VK_CAPITAL, true, true},
        {WM_KEYUP, VK_CAPITAL, kRelease, VK_CAPITAL, false, true},
        {WM_KEYDOWN, VK_CAPITAL, 1, VK_CAPITAL, true, false},
        {WM_KEYDOWN, VK_CAPITAL, kRepeat, VK_CAPITAL, true, false},
        {WM_KEYUP, VK_CAPITAL, kRelease, VK_CAPITAL, false, false},
        {WM_LBUTTONDOWN, MK_LBUTTON, 0, VK_LBUTTON, true, true},
        {WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, 0, VK_RBUTTON, true, true},
        {WM_LBUTTONUP, MK_RBUTTON, 0, VK_LBUTTON, false, true},
        {WM_MBUTTONDOWN, MK_RBUTTON | MK_MBUTTON, 0, VK_MBUTTON, true, true},
        {WM_MBUTTONUP, MK_RBUTTON, 0, VK_MBUTTON, false, true},
        {WM_RBUTTONUP, 0, 0, VK_RBUTTON, false, true},
    };
    for (const auto& s : steps) {
      SCOPED_TRACE(testing::Message() << "message " << s.message << ", key " << s.key << ", asked " << s.asked);
      for (const int vk : {s.asked, VK_SHIFT, VK_CONTROL, VK_MENU}) GetAsyncKeyState(vk);  // (its press seen)
      take(h, s.message, s.key, s.lParam);
      EXPECT_EQ(GetKeyState(s.asked), static_cast<SHORT>((s.held ? 0xFF80 : 0) | s.toggled));
      const bool press = s.message == WM_KEYDOWN || s.message == WM_SYSKEYDOWN || s.message == WM_LBUTTONDOWN ||
                         s.message == WM_RBUTTONDOWN || s.message == WM_MBUTTONDOWN;
      EXPECT_EQ(GetAsyncKeyState(s.asked), static_cast<SHORT>((s.held ? 0x8000 : 0) | (press ? 1 : 0)));
      EXPECT_EQ(GetAsyncKeyState(s.asked), s.held ? static_cast<SHORT>(0x8000) : 0);
    }
    DestroyWindow(h);
  }).join();
}

// TranslateMessage gives the US layout's character of a key with the keys
// the thread holds: Shift's capitals, digits and punctuation, Caps Lock's
// capitals (and Shift's small letters under it), Ctrl's control characters,
// the Alt key's system characters; none for Ctrl with Alt.
TEST_F(Messages, TranslatedCharactersFollowTheKeysHeld) {
  constexpr int kNone = -1;
  const std::vector<std::pair<UINT, WPARAM>> shift{{WM_KEYDOWN, VK_SHIFT}}, ctrl{{WM_KEYDOWN, VK_CONTROL}},
      caps{{WM_KEYDOWN, VK_CAPITAL}, {WM_KEYUP, VK_CAPITAL}},
      capsShift{{WM_KEYDOWN, VK_CAPITAL}, {WM_KEYUP, VK_CAPITAL}, {WM_KEYDOWN, VK_SHIFT}},
      ctrlShift{{WM_KEYDOWN, VK_CONTROL}, {WM_KEYDOWN, VK_SHIFT}}, alt{{WM_SYSKEYDOWN, VK_MENU}},
      altShift{{WM_KEYDOWN, VK_SHIFT}, {WM_SYSKEYDOWN, VK_MENU}},
      ctrlAlt{{WM_KEYDOWN, VK_CONTROL}, {WM_SYSKEYDOWN, VK_MENU}}, rightShift{{WM_KEYDOWN, VK_RSHIFT}},
      shiftReleased{{WM_KEYDOWN, VK_SHIFT}, {WM_KEYUP, VK_SHIFT}};
  const struct {
    const char* held;
    const std::vector<std::pair<UINT, WPARAM>>& before;
    UINT message;
    WPARAM key;
    int character;
  } cases[] = {
      {"shift", shift, WM_KEYDOWN, 'A', 'A'},
      {"right shift", rightShift, WM_KEYDOWN, 'Q', 'Q'},
      {"shift released", shiftReleased, WM_KEYDOWN, 'A', 'a'},
      {"shift", shift, WM_KEYDOWN, '1', '!'},
      {"shift", shift, WM_KEYDOWN, '2', '@'},
      {"shift", shift, WM_KEYDOWN, '0', ')'},
      {"shift", shift, WM_KEYDOWN, VK_OEM_1, ':'},
      {"shift", shift, WM_KEYDOWN, VK_OEM_7, '"'},
      {"shift", shift, WM_KEYDOWN, VK_OEM_2, '?'},
      {"shift", shift, WM_KEYDOWN, VK_OEM_MINUS, '_'},
      {"shift", shift, WM_KEYDOWN, VK_SPACE, ' '},
      {"caps lock", caps, WM_KEYDOWN, 'G', 'G'},
      {"caps lock", caps, WM_KEYDOWN, '5', '5'},
      {"caps lock", caps, WM_KEYDOWN, VK_OEM_COMMA, ','},
      {"caps lock and shift", capsShift, WM_KEYDOWN, 'G', 'g'},
      {"caps lock and shift", capsShift, WM_KEYDOWN, '5', '%'},
      {"ctrl", ctrl, WM_KEYDOWN, 'A', 1},
      {"ctrl", ctrl, WM_KEYDOWN, 'Z', 26},
      {"ctrl", ctrl, WM_KEYDOWN, VK_OEM_4, 27},
      {"ctrl", ctrl, WM_KEYDOWN, VK_BACK, 127},
      {"ctrl", ctrl, WM_KEYDOWN, VK_RETURN, '\n'},
      {"ctrl", ctrl, WM_KEYDOWN, '1', kNone},
      {"ctrl and shift", ctrlShift, WM_KEYDOWN, '6', 0x1E},
      {"alt", alt, WM_SYSKEYDOWN, 'X', 'x'},
      {"alt and shift", altShift, WM_SYSKEYDOWN, 'X', 'X'},
      {"alt", alt, WM_SYSKEYDOWN, '3', '3'},
      {"ctrl and alt", ctrlAlt, WM_KEYDOWN, 'A', kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.held << ", key " << c.key);
    std::thread([&] {  // a thread of its own: no key held, none toggled
      HWND h = create();
      for (const auto& [message, key] : c.before) take(h, message, key);
      const MSG press = take(h, c.message, c.key);
      EXPECT_TRUE(TranslateMessage(&press));
      PostMessageA(h, WM_USER + 1, 0, 0);
      MSG m;
      ASSERT_TRUE(PeekMessageA(&m, h, 0, 0, PM_REMOVE));
      if (c.character != kNone) {
        EXPECT_EQ(m.message, c.message == WM_KEYDOWN ? UINT{WM_CHAR} : UINT{WM_SYSCHAR});
        EXPECT_EQ(m.wParam, static_cast<WPARAM>(c.character));
        ASSERT_TRUE(PeekMessageA(&m, h, 0, 0, PM_REMOVE));
      }
      EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 1));
      for (const auto& [message, key] : c.before)  // the input goes back to no key held
        if (message != WM_KEYUP) take(h, message == WM_KEYDOWN ? WM_KEYUP : WM_SYSKEYUP, key, kRelease);
      DestroyWindow(h);
    }).join();
  }
}

// A mouse message taken says in its wParam which of Shift and Ctrl the
// thread holds, with the buttons it was posted with; a procedure it is
// dispatched to finds the keys and the button held.
namespace {
SHORT shiftInProc = 0, controlInProc = 0, buttonInProc = 0;
LRESULT CALLBACK keysProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_LBUTTONDOWN)
    shiftInProc = GetKeyState(VK_SHIFT), controlInProc = GetKeyState(VK_CONTROL), buttonInProc = GetKeyState(VK_LBUTTON);
  return DefWindowProcA(h, message, wParam, lParam);
}
}  // namespace

TEST_F(Messages, MouseMessagesSayWhichOfShiftAndCtrlAreHeld) {
  std::thread([this] {
    HWND h = create();
    SetWindowLongA(h, GWL_WNDPROC, reinterpret_cast<LONG>(keysProc));
    EXPECT_EQ(take(h, WM_MOUSEMOVE, 0).wParam, 0u);
    take(h, WM_KEYDOWN, VK_SHIFT);
    EXPECT_EQ(take(h, WM_MOUSEMOVE, MK_RBUTTON).wParam, static_cast<WPARAM>(MK_RBUTTON | MK_SHIFT));
    take(h, WM_KEYDOWN, VK_CONTROL);
    const MSG press = take(h, WM_LBUTTONDOWN, MK_LBUTTON);
    EXPECT_EQ(press.wParam, static_cast<WPARAM>(MK_LBUTTON | MK_SHIFT | MK_CONTROL));
    DispatchMessageA(&press);
    EXPECT_LT(shiftInProc, 0);
    EXPECT_LT(controlInProc, 0);
    EXPECT_LT(buttonInProc, 0);
    take(h, WM_KEYUP, VK_SHIFT, kRelease);
    EXPECT_EQ(take(h, WM_LBUTTONUP, 0).wParam, static_cast<WPARAM>(MK_CONTROL));
    take(h, WM_KEYUP, VK_CONTROL, kRelease);
    EXPECT_EQ(take(h, WM_MOUSEWHEEL, 0).wParam, 0u);
    DestroyWindow(h);
  }).join();
}

// Painting erases first where the invalidation asked it: BeginPaint sends
// WM_ERASEBKGND, which DefWindowProcA answers by filling the client area
// with the class's brush; fErase says where nothing was erased (no brush, or
// a procedure that answered 0). An invalidation without erasing sends none.
int eraseAnswer = -1;  // what erasingProc answers WM_ERASEBKGND with, -1 DefWindowProcA's
int erases = 0;
BOOL lastErase = -1;
LRESULT CALLBACK erasingProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND:
      ++erases;
      if (eraseAnswer >= 0) return eraseAnswer;
      break;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(h, &ps);
      lastErase = ps.fErase;
      EndPaint(h, &ps);
      return 0;
    }
  }
  return DefWindowProcA(h, message, wParam, lParam);
}

TEST_F(Messages, PaintingErasesWithTheClassBrushWhereAsked) {
  constexpr int kWindowColour = 100;
  const auto centre = [](HWND h) {  // what the screen shows at the window's centre, 0xRRGGBB
    BITMAPINFO info{};
    info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 1, -1, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP b = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC mem = CreateCompatibleDC(nullptr), dc = GetDC(h);
    HGDIOBJ was = SelectObject(mem, b);
    BitBlt(mem, 0, 0, 1, 1, dc, 40, 30, SRCCOPY);
    const DWORD rgb = *static_cast<DWORD*>(bits) & 0xFFFFFF;
    SelectObject(mem, was);
    DeleteDC(mem);
    ReleaseDC(h, dc);
    DeleteObject(b);
    return rgb;
  };
  const struct {
    const char* name;
    int brush;  // a stock brush, -1 none, kWindowColour the system colour (HBRUSH)(COLOR_WINDOW + 1)
    int answer;
    BOOL erase;
    DWORD after;  // the centre after a paint over grey
    BOOL fErase;
  } cases[] = {
      {"a white brush", WHITE_BRUSH, -1, TRUE, 0xFFFFFF, FALSE},
      {"the window colour", kWindowColour, -1, TRUE, 0xFFFFFF, FALSE},
      {"a white brush, invalidated without erasing", WHITE_BRUSH, -1, FALSE, 0x808080, FALSE},
      {"no brush", -1, -1, TRUE, 0x808080, TRUE},
      {"a procedure that erases itself", WHITE_BRUSH, 1, TRUE, 0x808080, FALSE},
      {"a procedure that leaves it to the painting", WHITE_BRUSH, 0, TRUE, 0x808080, TRUE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WNDCLASSA wc{};
    wc.lpfnWndProc = erasingProc;
    wc.hbrBackground = c.brush == kWindowColour ? reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1)
                       : c.brush >= 0           ? static_cast<HBRUSH>(GetStockObject(c.brush))
                                                : nullptr;
    wc.lpszClassName = "Erasing";
    ASSERT_NE(RegisterClassA(&wc), 0);
    HWND h = CreateWindowExA(0, "Erasing", "", WS_POPUP | WS_VISIBLE, 10, 20, 80, 60, nullptr, nullptr, nullptr, nullptr);
    UpdateWindow(h);
    HDC dc = GetDC(h);
    const RECT all{0, 0, 80, 60};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    ReleaseDC(h, dc);
    eraseAnswer = c.answer, erases = 0, lastErase = -1;
    InvalidateRect(h, nullptr, c.erase);
    UpdateWindow(h);
    EXPECT_EQ(erases, c.erase ? 1 : 0);
    EXPECT_EQ(lastErase, c.fErase);
    EXPECT_EQ(centre(h), c.after);
    DestroyWindow(h);
    UnregisterClassA("Erasing", nullptr);
  }
  eraseAnswer = -1;
}

namespace {
// What the screen shows at a point, 0xRRGGBB.
DWORD screenAt(int x, int y) {
  BITMAPINFO info{};
  info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 1, -1, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP b = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC mem = CreateCompatibleDC(nullptr), screen = GetDC(nullptr);
  HGDIOBJ was = SelectObject(mem, b);
  BitBlt(mem, 0, 0, 1, 1, screen, x, y, SRCCOPY);
  const DWORD rgb = *static_cast<DWORD*>(bits) & 0xFFFFFF;
  SelectObject(mem, was);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  DeleteObject(b);
  return rgb;
}

// Takes and runs what the queue holds, the windows' paints among it.
void pump() {
  MSG m;
  for (int i = 0; i < 32 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); ++i) DispatchMessageA(&m);
}
}  // namespace

// Screen a window no longer covers, once hidden, minimized, moved or shrunk,
// is painted again: the window under it is to paint its part (in its client
// coordinates), and where no window shows the desktop takes its colour. A
// move that asks for no redrawing repaints nothing; a child hidden uncovers
// its parent. The lower window is at (10, 20), 160 by 120, the upper at
// (100, 60), 160 by 120; the screen at (200, 100) was the upper one's alone.
TEST_F(Messages, UncoveredScreenIsPaintedAgain) {
  constexpr DWORD kDesktop = 0x008080, kWhite = 0xFFFFFF, kBlack = 0;  // the windows' class erases black
  constexpr RECT kUnderUpper{90, 40, 160, 120};
  const struct {
    const char* name;
    bool child;  // the upper window a child of the lower at (20, 20), 50 by 40
    void (*change)(HWND upper);
    bool invalid;
    RECT update;
    DWORD bare;  // the screen at (200, 100) after
  } cases[] = {
      {"hidden", false, [](HWND u) { ShowWindow(u, SW_HIDE); }, true, kUnderUpper, kDesktop},
      {"minimized", false, [](HWND u) { ShowWindow(u, SW_MINIMIZE); }, true, kUnderUpper, kDesktop},
      {"moved", false, [](HWND u) { MoveWindow(u, 300, 60, 160, 120, TRUE); }, true, kUnderUpper, kDesktop},
      {"moved, no redraw", false, [](HWND u) { MoveWindow(u, 300, 60, 160, 120, FALSE); }, false, {}, kBlack},
      {"shrunk", false, [](HWND u) { MoveWindow(u, 100, 60, 50, 50, TRUE); }, true, kUnderUpper, kDesktop},
      {"child hidden", true, [](HWND u) { ShowWindow(u, SW_HIDE); }, true, {20, 20, 70, 60}, kWhite},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HDC screen = GetDC(nullptr);
    const RECT all{0, 0, 480, 200};
    FillRect(screen, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ReleaseDC(nullptr, screen);
    HWND lower = create(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    HWND upper = c.child ? CreateWindowExA(0, "recording", "c", WS_CHILD | WS_VISIBLE, 20, 20, 50, 40, lower, nullptr,
                                           nullptr, nullptr)
                         : CreateWindowExA(0, "recording", "u", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 60, 160, 120,
                                           nullptr, nullptr, nullptr, nullptr);
    pump();
    ASSERT_FALSE(GetUpdateRect(lower, nullptr, FALSE));
    ASSERT_EQ(screenAt(200, 100), c.child ? kWhite : kBlack);
    c.change(upper);
    RECT r{};
    EXPECT_EQ(GetUpdateRect(lower, &r, FALSE), c.invalid);
    if (c.invalid) {
      EXPECT_EQ(r.left, c.update.left);
      EXPECT_EQ(r.top, c.update.top);
      EXPECT_EQ(r.right, c.update.right);
      EXPECT_EQ(r.bottom, c.update.bottom);
    }
    EXPECT_EQ(screenAt(200, 100), c.bare);
    EXPECT_EQ(screenAt(50, 50), kBlack);  // the lower window is not painted over
    DestroyWindow(upper);
    DestroyWindow(lower);
    pump();
  }
}

// A window of a CS_OWNDC class has a device context of its own, from its
// creation to its end: GetDC and BeginPaint give it every time, and
// ReleaseDC leaves it with the window's pixel format. The windows of a
// CS_CLASSDC class share their class's, which goes with the class. Other
// windows get a new one each time.
TEST_F(Messages, AClassStyleGivesTheWindowItsOwnDeviceContext) {
  const struct {
    const char* name;
    UINT style;
    bool kept, shared;
  } cases[] = {{"Own", CS_OWNDC, true, false}, {"Shared", CS_CLASSDC, true, true}, {"Plain", 0, false, false}};
  for (const auto& k : cases) {
    WNDCLASSA c{};
    c.style = k.style;
    c.lpfnWndProc = DefWindowProcA;
    c.lpszClassName = k.name;
    ASSERT_NE(RegisterClassA(&c), 0);
    const int live = GdiTestLiveDCs();
    HWND a = CreateWindowExA(0, k.name, "", WS_POPUP, 0, 0, 32, 32, nullptr, nullptr, nullptr, nullptr);
    HWND b = CreateWindowExA(0, k.name, "", WS_POPUP, 40, 0, 32, 32, nullptr, nullptr, nullptr, nullptr);
    HDC dc = GetDC(a), again = GetDC(a);
    ASSERT_TRUE(SetPixelFormat(dc, 1, nullptr));
    EXPECT_EQ(again == dc, k.kept) << k.name;
    EXPECT_EQ(ReleaseDC(a, dc), 1) << k.name;
    EXPECT_EQ(GetPixelFormat(dc), k.kept ? 1 : 0) << k.name;
    EXPECT_EQ(GetPixelFormat(again), 1) << k.name;
    PAINTSTRUCT ps;
    EXPECT_EQ(BeginPaint(a, &ps) == again, k.kept) << k.name;
    EndPaint(a, &ps);
    EXPECT_EQ(GetPixelFormat(again), 1) << k.name;
    HDC other = GetDC(b);
    EXPECT_EQ(other == again, k.shared) << k.name;
    EXPECT_EQ(WindowFromDC(other), b) << k.name;
    ReleaseDC(a, again);
    ReleaseDC(b, other);
    DestroyWindow(a);
    DestroyWindow(b);
    EXPECT_EQ(GdiTestLiveDCs(), live + k.shared) << k.name << ": the windows' own contexts end with them";
    UnregisterClassA(k.name, nullptr);
    EXPECT_EQ(GdiTestLiveDCs(), live) << k.name;
  }
}

// The wait ends for the first of the objects, for input of the mask's kinds
// in the queue (a message posted by another thread, a paint, a timer due),
// or at its time-out.
TEST_F(Messages, MsgWaitEndsForAnObjectOrForInput) {
  HANDLE e[2] = {CreateEventA(nullptr, TRUE, FALSE, nullptr), CreateEventA(nullptr, TRUE, FALSE, nullptr)};
  EXPECT_EQ(MsgWaitForMultipleObjects(2, e, FALSE, 20, QS_ALLINPUT), static_cast<DWORD>(WAIT_TIMEOUT));
  SetEvent(e[1]);
  EXPECT_EQ(MsgWaitForMultipleObjects(2, e, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
  ResetEvent(e[1]);

  HWND h = create();
  std::thread poster([h] {
    Sleep(30);
    PostMessageA(h, WM_USER, 1, 2);
  });
  EXPECT_EQ(MsgWaitForMultipleObjects(2, e, FALSE, 5000, QS_ALLINPUT), WAIT_OBJECT_0 + 2);
  poster.join();
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER));
  // A paint counts for QS_PAINT only.
  ShowWindow(h, SW_SHOW);
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_POSTMESSAGE), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_PAINT), WAIT_OBJECT_0);
  ValidateRect(h, nullptr);
  // A timer due wakes the wait.
  SetTimer(h, 9, 30, nullptr);
  const DWORD start = GetTickCount();
  EXPECT_EQ(MsgWaitForMultipleObjects(2, e, FALSE, 5000, QS_TIMER), WAIT_OBJECT_0 + 2);
  EXPECT_GE(GetTickCount() - start, 25u);
  KillTimer(h, 9);
  // Waiting for all: the objects, then the input.
  SetEvent(e[0]);
  SetEvent(e[1]);
  PostMessageA(h, WM_USER, 0, 0);
  EXPECT_EQ(MsgWaitForMultipleObjects(2, e, TRUE, 1000, QS_ALLINPUT), WAIT_OBJECT_0 + 2);
  DestroyWindow(h);
  for (HANDLE x : e) CloseHandle(x);
}

// Waiting for ever on the queue alone, with nothing that could come: the user
// closes the thread's windows, and with none left the queue gets a quit.
TEST_F(Messages, AnEndlessMsgWaitIsAnsweredByTheUser) {
  HWND h = create();
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0);
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_CLOSE));
  EXPECT_EQ(m.hwnd, h);
  DispatchMessageA(&m);  // DefWindowProcA destroys it
  EXPECT_FALSE(IsWindow(h));
  PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);  // the procedure's own quit at WM_DESTROY
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0);
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
}

// The objects come before the queue: a signalled one is given ahead of
// queued input, the lowest first, and a handle that is none fails the wait
// though input is queued. So a loop that invalidates its window every frame
// still sees its event.
TEST_F(Messages, MsgWaitGivesASignalledObjectBeforeInputAndFailsForABadHandle) {
  HWND h = create(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HANDLE e[2] = {CreateEventA(nullptr, TRUE, FALSE, nullptr), CreateEventA(nullptr, FALSE, FALSE, nullptr)};
  PostMessageA(h, WM_USER, 0, 0);
  SetEvent(e[1]);
  EXPECT_EQ(MsgWaitForMultipleObjects(2, e, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(MsgWaitForMultipleObjects(2, e, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0 + 2);  // taken
  SetEvent(e[0]);
  SetEvent(e[1]);
  EXPECT_EQ(MsgWaitForMultipleObjects(2, e, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0);
  ResetEvent(e[0]);
  const HANDLE bad[2] = {e[0], reinterpret_cast<HANDLE>(0x7)};
  SetLastError(0);
  EXPECT_EQ(MsgWaitForMultipleObjects(2, bad, FALSE, 0, QS_ALLINPUT), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // A loop drawing each frame, with its event set after its third.
  int frame = 0;
  DWORD r;
  while ((r = MsgWaitForMultipleObjects(1, e, FALSE, 1000, QS_ALLINPUT)) != WAIT_OBJECT_0) {
    ASSERT_EQ(r, WAIT_OBJECT_0 + 1);
    ASSERT_LT(++frame, 10);
    InvalidateRect(h, nullptr, FALSE);
    if (frame == 3) SetEvent(e[0]);
  }
  EXPECT_EQ(frame, 3);
  MSG m;
  while (PeekMessageA(&m, nullptr, WM_USER, WM_USER, PM_REMOVE)) {
  }
  DestroyWindow(h);
  for (HANDLE x : e) CloseHandle(x);
}

// A message sent to a window of another thread runs on the window's thread,
// when that thread next takes its messages; the sender waits for its answer.
// Two threads sending to each other's windows both go on.
namespace {
struct Ran {
  WPARAM wParam;
  DWORD thread;
};
std::mutex ranLock;
std::vector<Ran> ran;  // WM_USER + 5 as the procedure below got it, and where
WNDPROC recording;
LRESULT CALLBACK answering(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m != WM_USER + 5) return recording(w, m, wp, lp);
  std::lock_guard<std::mutex> g(ranLock);
  ran.push_back({wp, GetCurrentThreadId()});
  return static_cast<LRESULT>(wp * 10);
}
}  // namespace

TEST_F(Messages, SendingToAnotherThreadsWindowRunsOnThatThread) {
  HWND h = create();
  recording = reinterpret_cast<WNDPROC>(GetWindowLongA(h, GWL_WNDPROC));
  SetWindowLongA(h, GWL_WNDPROC, static_cast<LONG>(reinterpret_cast<intptr_t>(answering)));
  ran.clear();
  struct Call {
    HWND to;
    LRESULT answer;
  } call{h, -1};
  HANDLE t = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        auto* c = static_cast<Call*>(p);
        c->answer = SendMessageA(c->to, WM_USER + 5, 4, 0);
        return 0;
      },
      &call, 0, nullptr);
  // The sender waits: nothing runs until this thread takes its messages.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &t, FALSE, 5000, QS_SENDMESSAGE), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(call.answer, -1);
  EXPECT_TRUE(ran.empty());
  MSG m;
  EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_USER, WM_USER, PM_REMOVE));  // runs it, retrieves nothing
  ASSERT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(call.answer, 40);
  ASSERT_EQ(ran.size(), 1u);
  EXPECT_EQ(ran[0].thread, GetCurrentThreadId());
  CloseHandle(t);

  // Each thread sends to the other's window while the other sends to its.
  struct Pair {
    HWND mine, theirs;
    HANDLE ready;
    LRESULT answer;
  } pair{h, nullptr, CreateEventA(nullptr, TRUE, FALSE, nullptr), -1};
  ran.clear();
  DWORD other = 0;
  t = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        auto* q = static_cast<Pair*>(p);
        q->theirs = CreateWindowExA(0, "never registered", "", WS_POPUP, 0, 0, 8, 8, nullptr, nullptr, nullptr,
                                    nullptr);
        SetWindowLongA(q->theirs, GWL_WNDPROC, static_cast<LONG>(reinterpret_cast<intptr_t>(answering)));
        SetEvent(q->ready);
        q->answer = SendMessageA(q->mine, WM_USER + 5, 2, 0);
        MSG msg;  // answers what the main thread sends until it is told to end
        while (GetMessageA(&msg, nullptr, 0, 0) && msg.message != WM_USER + 9) DispatchMessageA(&msg);
        DestroyWindow(q->theirs);
        return 0;
      },
      &pair, 0, &other);
  ASSERT_EQ(WaitForSingleObject(pair.ready, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(SendMessageA(pair.theirs, WM_USER + 5, 3, 0), 30);  // may run the other's to this one meanwhile
  PostMessageA(pair.theirs, WM_USER + 9, 0, 0);
  // What the other sent may still wait for this thread to take its messages.
  DWORD r;
  while ((r = MsgWaitForMultipleObjects(1, &t, FALSE, 5000, QS_SENDMESSAGE)) == WAIT_OBJECT_0 + 1)
    PeekMessageA(&m, nullptr, WM_USER, WM_USER, PM_REMOVE);
  ASSERT_EQ(r, WAIT_OBJECT_0);
  EXPECT_EQ(pair.answer, 20);
  ASSERT_EQ(ran.size(), 2u);
  for (const Ran& r : ran) EXPECT_EQ(r.thread, r.wParam == 2 ? GetCurrentThreadId() : other) << r.wParam;
  CloseHandle(t);
  CloseHandle(pair.ready);
  DestroyWindow(h);
}

// A GetMessage loop waiting for its timer takes what another thread sends
// meanwhile: the sender has its answer long before the timer is due.
TEST_F(Messages, AGetMessageLoopWaitingForItsTimerRunsWhatIsSent) {
  HWND h = create();
  recording = reinterpret_cast<WNDPROC>(GetWindowLongA(h, GWL_WNDPROC));
  SetWindowLongA(h, GWL_WNDPROC, static_cast<LONG>(reinterpret_cast<intptr_t>(answering)));
  SetTimer(h, 1, 1000, nullptr);
  struct Call {
    HWND to;
    DWORD sent, answered;
  } call{h, GetTickCount(), 0};
  HANDLE t = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        auto* c = static_cast<Call*>(p);
        Sleep(20);  // the main thread waits in GetMessage by then
        const LRESULT r = SendMessageA(c->to, WM_USER + 5, 6, 0);
        c->answered = GetTickCount();
        return static_cast<DWORD>(r);
      },
      &call, 0, nullptr);
  MSG m;
  ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
  ASSERT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeThread(t, &code);
  EXPECT_EQ(code, 60u);
  EXPECT_LT(call.answered - call.sent, 500u);
  KillTimer(h, 1);
  CloseHandle(t);
  DestroyWindow(h);
}
