// Contexts as an application sees them: the runtime loads the client driver,
// two threads draw into two windows, share lists, copy and delete contexts.
#include <gtest/gtest.h>
#include <windows.h>
#include <GL/gl.h>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include "display/display_test.h"
#include "nt_test.h"
#include "oglnt/glescape.h"
#include "window.h"

namespace {
// The OPENGL_CMD sub-commands one thread sent, by name.
std::vector<std::string> sent(const std::vector<DispRequest>& all, DWORD thread) {
  std::vector<std::string> names;
  for (const DispRequest& r : all) {
    if (r.thread != thread) continue;
    const GlSubCommandInfo* c = r.escape == OPENGL_CMD ? GlFindSubCommand(r.subCommand) : nullptr;
    names.push_back(c ? c->name : "escape " + std::to_string(r.escape));
    EXPECT_GT(r.result, 0) << names.back();
  }
  return names;
}

TEST(Contexts, TwoThreadsTwoWindowsShareCopyAndDelete) {
  DispTestRecord(TRUE);
  Window w1(0), w2(400);
  HGLRC a = wglCreateContext(w1.hdc);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(wglGetCurrentContext(), nullptr);  // creation does not make it current
  ASSERT_TRUE(wglMakeCurrent(w1.hdc, a));
  EXPECT_EQ(wglGetCurrentContext(), a);
  EXPECT_EQ(wglGetCurrentDC(), w1.hdc);
  HGLRC b = nullptr;
  DWORD other = 0;
  std::thread t([&] {
    other = GetCurrentThreadId();
    b = wglCreateContext(w2.hdc);
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(wglMakeCurrent(w2.hdc, a));  // current on the first thread
    ASSERT_TRUE(wglMakeCurrent(w2.hdc, b));
    glFlush();
    ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
  });
  t.join();
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(wglShareLists(a, b));
  SetLastError(0);
  EXPECT_FALSE(wglShareLists(a, a));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_OPERATION));
  EXPECT_TRUE(wglCopyContext(a, b, GL_ALL_ATTRIB_BITS));
  EXPECT_TRUE(wglDeleteContext(b));
  EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
  EXPECT_TRUE(wglDeleteContext(a));
  EXPECT_FALSE(wglDeleteContext(a));
  EXPECT_EQ(DispTestLiveContexts(), 0);

  std::vector<DispRequest> all = DispTestTakeRequests();
  std::vector<std::string> first = sent(all, GetCurrentThreadId());
  std::vector<std::string> second = sent(all, other);
  // The first thread loaded the driver (process attach); the second attached
  // at its first call and detached when it ended.
  std::vector<std::string> wantFirst = {"THREAD_ATTACH",   "CREATE_CONTEXT",  "DESCRIBE_LAYER_PLANE", "SET_CONTEXT",
                                        "DELETE_CONTEXT",  "RELEASE_CONTEXT", "DELETE_CONTEXT"};
  std::vector<std::string> wantSecond = {"THREAD_ATTACH", "CREATE_CONTEXT",  "DESCRIBE_LAYER_PLANE",
                                         "SET_CONTEXT",   "RELEASE_CONTEXT", "THREAD_DETACH"};
  if (first.size() && first[0] != "THREAD_ATTACH") wantFirst.erase(wantFirst.begin());  // loaded by an earlier test
  EXPECT_EQ(first, wantFirst);
  EXPECT_EQ(second, wantSecond);
  EXPECT_EQ(DispTestLiveThreads(), 1);
}

TEST(Contexts, AThousandCreateDeleteCyclesLeaveNothingBehind) {
  Window w(0);
  HGLRC warm = wglCreateContext(w.hdc);  // loads the driver and attaches this thread
  ASSERT_TRUE(wglDeleteContext(warm));
  unsigned live = NtTestLiveBlocks();
  for (int i = 0; i < 1000; ++i) {
    HGLRC rc = wglCreateContext(w.hdc);
    ASSERT_NE(rc, nullptr) << i;
    ASSERT_TRUE(wglMakeCurrent(w.hdc, rc));
    ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
    ASSERT_TRUE(wglDeleteContext(rc));
  }
  EXPECT_EQ(NtTestLiveBlocks(), live);
  EXPECT_EQ(DispTestLiveContexts(), 0);
}
// Leaving a context inside glBegin (to none, or to another context) and
// coming back records no error on it: the switch sends what it drew without
// the glFlush a program may not call there, and the primitive ends as given.
TEST(Contexts, MakeCurrentInsideBeginRecordsNoError) {
  Window w(0);
  HGLRC a = wglCreateContext(w.hdc), b = wglCreateContext(w.hdc);
  ASSERT_TRUE(a && b);
  for (HGLRC away : {HGLRC{}, b}) {
    ASSERT_TRUE(wglMakeCurrent(w.hdc, a));
    glBegin(GL_TRIANGLES);
    glVertex2f(-1, -1);
    ASSERT_TRUE(wglMakeCurrent(away ? w.hdc : nullptr, away));
    if (away) {
      EXPECT_EQ(glGetError(), GLenum{GL_NO_ERROR});
    }
    ASSERT_TRUE(wglMakeCurrent(w.hdc, a));
    glVertex2f(1, -1), glVertex2f(0, 1);
    glEnd();
    EXPECT_EQ(glGetError(), GLenum{GL_NO_ERROR}) << (away ? "another context" : "none");
  }
  ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
  EXPECT_TRUE(wglDeleteContext(a) && wglDeleteContext(b));
}
// Drawing and a clear left unflushed in window 1 land there, and nowhere
// else, whatever the next make-current does: the context is flushed for the
// window it was current on before it moves or is let go. The rows with one
// context keep it the only one alive, as most programs have it.
TEST(Contexts, MakeCurrentAndReleaseSendWhatWasQueuedToItsOwnWindow) {
  enum Switch { kSameContextOtherWindow, kReleaseToNone, kOtherContextOtherWindow, kOtherContextSameWindow };
  const char* const switches[] = {"same context, other window", "released to none", "other context, other window",
                                  "other context, same window"};
  const uint32_t yellow = 0xFFFF00, blue = 0x0000FF;
  const auto centre = [](int left) {
    return BoardTestPixel(BOARD_PLANE_FRONT, left + Window::kWidth / 2, Window::kTop + Window::kHeight / 2) & 0xFFFFFF;
  };
  for (Switch s : {kSameContextOtherWindow, kReleaseToNone, kOtherContextOtherWindow, kOtherContextSameWindow})
    for (bool clear : {false, true}) {
      SCOPED_TRACE(std::string(switches[s]) + (clear ? ", a clear pending" : ", a rectangle pending"));
      Window w1(0, 0), w2(400, 0);
      HGLRC r1 = wglCreateContext(w1.hdc);
      HGLRC r2 = s >= kOtherContextOtherWindow ? wglCreateContext(w2.hdc) : r1;
      ASSERT_TRUE(r1 && r2);
      ASSERT_TRUE(wglMakeCurrent(w2.hdc, r2));
      glClearColor(0, 0, 1, 1);
      glClear(GL_COLOR_BUFFER_BIT);
      glFinish();
      ASSERT_TRUE(wglMakeCurrent(w1.hdc, r1));
      glClearColor(0, 0, 0, 1);
      glClear(GL_COLOR_BUFFER_BIT);
      glFinish();
      glColor3f(1, 1, 0);
      glClearColor(1, 1, 0, 1);
      if (clear) glClear(GL_COLOR_BUFFER_BIT);
      else glRectf(-1, -1, 1, 1);
      const bool release = s == kReleaseToNone;
      ASSERT_TRUE(wglMakeCurrent(release ? nullptr : s == kOtherContextSameWindow ? w1.hdc : w2.hdc,
                                 release ? nullptr : r2));
      glFinish();  // whatever the new binding sends goes to its own window
      EXPECT_EQ(centre(0), yellow);
      EXPECT_EQ(centre(400), blue);
      ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
      EXPECT_TRUE(wglDeleteContext(r1));
      if (r2 != r1) {
        EXPECT_TRUE(wglDeleteContext(r2));
      }
    }
}

// A worker thread that loads the driver and ends with its context current:
// it detaches like any thread (its buffers go back to the kernel), and the
// context it left can be deleted by another thread.
TEST(Contexts, WorkerThatLoadsTheDriverAndEndsWithAContextCurrent) {
  Window w(0);
  const int threadsBefore = DispTestLiveThreads();  // 0 unless an earlier test loaded the driver here
  HGLRC rc = nullptr;
  std::thread worker([&] {
    rc = wglCreateContext(w.hdc);
    ASSERT_TRUE(wglMakeCurrent(w.hdc, rc));
    glClear(GL_COLOR_BUFFER_BIT);
  });
  worker.join();
  ASSERT_NE(rc, nullptr);
  EXPECT_EQ(DispTestLiveThreads(), threadsBefore);
  EXPECT_TRUE(wglDeleteContext(rc));
  EXPECT_EQ(DispTestLiveContexts(), 0);
}

// Making one context current on two threads while a third deletes it: it is
// current on at most one thread at a time, and a deleted context is never
// made current again.
TEST(Contexts, MakeCurrentRacingDeleteAndAnotherThread) {
  Window w(0);
  HGLRC warm = wglCreateContext(w.hdc);
  ASSERT_TRUE(wglDeleteContext(warm));
  for (int round = 0; round < 30; ++round) {
    HGLRC rc = wglCreateContext(w.hdc);
    ASSERT_NE(rc, nullptr);
    std::atomic<int> holders{0}, most{0};
    std::atomic<bool> deleted{false}, madeAfterDelete{false};
    auto user = [&] {
      for (int i = 0; i < 200; ++i) {
        const bool wasDeleted = deleted.load();
        if (!wglMakeCurrent(w.hdc, rc)) continue;
        if (wasDeleted) madeAfterDelete = true;
        int now = ++holders;
        for (int m = most.load(); now > m && !most.compare_exchange_weak(m, now);) {
        }
        glClear(GL_COLOR_BUFFER_BIT);
        --holders;
        wglMakeCurrent(nullptr, nullptr);
      }
    };
    std::thread a(user), b(user);
    std::thread killer([&] {
      while (!wglDeleteContext(rc)) std::this_thread::yield();
      deleted = true;
    });
    a.join();
    b.join();
    killer.join();
    EXPECT_LE(most.load(), 1) << round;
    EXPECT_FALSE(madeAfterDelete.load()) << round;
  }
  EXPECT_EQ(DispTestLiveContexts(), 0);
}

// wglShareLists releases the destination's own name spaces: it is refused
// while another thread has the destination current (the runtime's rule, as
// for deleting it), and once the destination has reserved names of its own.
// Each refusal sets the last error to its kind: busy, no context, or the
// operation not allowed; a join sets none.
TEST(Contexts, ShareListsRefusesABusyOrUsedDestination) {
  Window w1(0), w2(400);
  HGLRC a = wglCreateContext(w1.hdc), b = wglCreateContext(w2.hdc);
  ASSERT_TRUE(a && b);
  std::atomic<int> step{0};
  std::thread t([&] {
    ASSERT_TRUE(wglMakeCurrent(w2.hdc, b));
    step = 1;
    while (step != 2) std::this_thread::yield();
    glClear(GL_COLOR_BUFFER_BIT);  // b goes on drawing
    glFinish();
    ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
  });
  while (step != 1) std::this_thread::yield();
  SetLastError(0);
  EXPECT_FALSE(wglShareLists(a, b));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUSY));
  step = 2;
  t.join();
  SetLastError(0);
  EXPECT_TRUE(wglShareLists(a, b));  // no longer current anywhere, and nothing reserved
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_TRUE(wglDeleteContext(b));
  // A handle that is no context: b is deleted.
  for (HGLRC bad : {b, static_cast<HGLRC>(nullptr)}) {
    SetLastError(0);
    EXPECT_FALSE(wglShareLists(a, bad));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    SetLastError(0);
    EXPECT_FALSE(wglShareLists(bad, a));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  }

  // Names the destination reserved are its own: the join is refused and it
  // keeps them. Names reserved and given back leave it untouched.
  const struct {
    const char* what;
    void (*use)();
    bool joins;
  } cases[] = {
      {"a list name reserved", [] { glGenLists(1); }, false},
      {"two texture names reserved", [] {
         GLuint names[2];
         glGenTextures(2, names);
       }, false},
      {"a list name reserved and deleted", [] { glDeleteLists(glGenLists(1), 1); }, true},
      {"texture names reserved and deleted", [] {
         GLuint names[2];
         glGenTextures(2, names);
         glDeleteTextures(2, names);
       }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HGLRC d = wglCreateContext(w2.hdc);
    ASSERT_TRUE(wglMakeCurrent(w2.hdc, d));
    c.use();
    ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
    SetLastError(0);
    EXPECT_EQ(wglShareLists(a, d), c.joins);
    EXPECT_EQ(GetLastError(), c.joins ? 0u : static_cast<DWORD>(ERROR_INVALID_OPERATION));
    ASSERT_TRUE(wglMakeCurrent(w2.hdc, d));
    if (!c.joins) {
      // The names go on counting from the destination's own.
      GLuint next = 0;
      glGenTextures(1, &next);
      const GLuint list = glGenLists(1);
      EXPECT_TRUE(next == 3 || list == 2) << next << " " << list;
    }
    ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
    EXPECT_TRUE(wglDeleteContext(d));
  }
  EXPECT_TRUE(wglDeleteContext(a));
}

// A destination compiling a list is not untouched: the join would free the
// list under compilation while the context goes on compiling into it, current
// or not. The list compiles on and lands in the destination's own name space.
TEST(Contexts, ShareListsRefusesADestinationCompilingAList) {
  Window w1(0), w2(400);
  HGLRC a = wglCreateContext(w1.hdc), d = wglCreateContext(w2.hdc);
  ASSERT_TRUE(a && d);
  ASSERT_TRUE(wglMakeCurrent(w2.hdc, d));
  glNewList(1, GL_COMPILE);
  SetLastError(0);
  EXPECT_FALSE(wglShareLists(a, d));  // current here
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_OPERATION));
  ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
  EXPECT_FALSE(wglShareLists(a, d));  // current nowhere
  ASSERT_TRUE(wglMakeCurrent(w2.hdc, d));
  glLightf(GL_LIGHT1, GL_CONSTANT_ATTENUATION, 2.0f);
  glEndList();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  float k = 0;
  glGetLightfv(GL_LIGHT1, GL_CONSTANT_ATTENUATION, &k);
  EXPECT_EQ(k, 1.0f);  // compiled, not executed
  glCallList(1);
  glGetLightfv(GL_LIGHT1, GL_CONSTANT_ATTENUATION, &k);
  EXPECT_EQ(k, 2.0f);
  ASSERT_TRUE(wglMakeCurrent(w1.hdc, a));
  EXPECT_FALSE(glIsList(1));  // the source never saw it
  ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
  EXPECT_TRUE(wglDeleteContext(d));
  EXPECT_TRUE(wglDeleteContext(a));
}

}  // namespace

namespace {
// A context's viewport and scissor box are the size of the window it is
// first made current on, at that time: after the window grew since the
// context's creation, or on another window of the same format.
TEST(Contexts, TheFirstAttachSetsTheViewportAndScissorBox) {
  ProgramWindow a(0, 40, 50, 40), b(60, 40, 70, 30);
  ASSERT_TRUE(a.format && b.format);
  const auto boxes = [](GLint viewport[4], GLint scissor[4]) {
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_SCISSOR_BOX, scissor);
  };
  GLint viewport[4], scissor[4];
  HGLRC rc = wglCreateContext(a.hdc);
  ASSERT_NE(rc, nullptr);
  MoveWindow(a.hwnd, 0, 40, 90, 60, TRUE);
  ASSERT_TRUE(wglMakeCurrent(a.hdc, rc));
  boxes(viewport, scissor);
  EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{0, 0, 90, 60}));
  EXPECT_EQ(std::vector<GLint>(scissor, scissor + 4), (std::vector<GLint>{0, 0, 90, 60}));
  // Attached once: a later resize is the program's to follow.
  MoveWindow(a.hwnd, 0, 40, 80, 50, TRUE);
  wglMakeCurrent(nullptr, nullptr);
  ASSERT_TRUE(wglMakeCurrent(a.hdc, rc));
  boxes(viewport, scissor);
  EXPECT_EQ(viewport[2], 90);
  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(rc);
  rc = wglCreateContext(a.hdc);
  ASSERT_NE(rc, nullptr);
  ASSERT_TRUE(wglMakeCurrent(b.hdc, rc));
  boxes(viewport, scissor);
  EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{0, 0, 70, 30}));
  EXPECT_EQ(std::vector<GLint>(scissor, scissor + 4), (std::vector<GLint>{0, 0, 70, 30}));
  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(rc);
}
}  // namespace

namespace {
// A window with a pixel format that has depth and stencil, and a context of
// its own.
struct DrawnWindow {
  HWND hwnd;
  HDC hdc;
  HGLRC rc = nullptr;
  DrawnWindow(DWORD style, int x, int y, int width, int height, HWND parent)
      : hwnd(CreateWindowExA(0, "program", "", style, x, y, width, height, parent, nullptr, nullptr, nullptr)),
        hdc(GetDC(hwnd)) {
    PIXELFORMATDESCRIPTOR want{};
    want.nSize = sizeof want, want.nVersion = 1;
    want.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    want.iPixelType = PFD_TYPE_RGBA, want.cColorBits = 32, want.cDepthBits = 24, want.cStencilBits = 4;
    if (SetPixelFormat(hdc, ChoosePixelFormat(hdc, &want), &want)) rc = wglCreateContext(hdc);
  }
  ~DrawnWindow() {
    wglDeleteContext(rc);
    ReleaseDC(hwnd, hdc);
    DestroyWindow(hwnd);
  }
  // A clear of every buffer, a square over the whole window and a swap.
  void frame(float red, float green, float blue, double depth, int stencil) const {
    wglMakeCurrent(hdc, rc);
    glClearColor(red, green, blue, 1), glClearDepth(depth), glClearStencil(stencil);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glColor3f(red, green, blue);
    glRectf(-1, -1, 1, 1);
    SwapBuffers(hdc);
    wglMakeCurrent(nullptr, nullptr);
  }
};
struct Pixel {
  uint32_t front, back, depth, stencil;
  bool operator==(const Pixel&) const = default;
};
Pixel pixelAt(int x, int y) {
  return {BoardTestPixel(BOARD_PLANE_FRONT, x, y) & 0xFFFFFF, BoardTestPixel(BOARD_PLANE_BACK, x, y) & 0xFFFFFF,
          BoardTestPixel(BOARD_PLANE_DEPTH, x, y), BoardTestPixel(BOARD_PLANE_STENCIL, x, y)};
}
}  // namespace

// A window that clips its children (WS_CLIPCHILDREN, as OpenGL windows are
// made) does not own the pixels its shown child windows take: its clears,
// primitives, pixel images and swaps leave the child's colour, depth and
// stencil alone, and reach them again once the child is hidden. A parent
// that does not clip its children draws over them.
TEST(Contexts, AParentThatClipsItsChildrenLeavesTheirPixelsAlone) {
  for (const bool clips : {true, false}) {
    SCOPED_TRACE(clips ? "clips its children" : "draws over its children");
    BoardTestReset();
    const DrawnWindow parent(WS_OVERLAPPEDWINDOW | WS_VISIBLE | (clips ? WS_CLIPCHILDREN : 0), 0, 40, 200, 160,
                             nullptr);
    const DrawnWindow child(WS_CHILD | WS_VISIBLE, 50, 40, 80, 60, parent.hwnd);
    ASSERT_TRUE(parent.rc && child.rc);
    child.frame(0, 1, 0, 0.25, 5);
    const Pixel inChild = pixelAt(90, 110), edge = pixelAt(50, 80), underCopy = pixelAt(60, 109);
    EXPECT_EQ(inChild.front, 0x00FF00u);
    EXPECT_EQ(inChild.stencil, 5u);
    parent.frame(1, 0, 0, 1, 1);
    // (a pixel image over the child too)
    wglMakeCurrent(parent.hdc, parent.rc);
    std::vector<uint32_t> blue(200 * 160, 0xFFFF0000u);
    glRasterPos2f(-1, -1);
    glDrawPixels(200, 160, GL_RGBA, GL_UNSIGNED_BYTE, blue.data());
    // (and a copy of a yellow corner to where the child's left edge lies)
    glMatrixMode(GL_PROJECTION), glLoadIdentity(), glOrtho(0, 200, 0, 160, -1, 1);
    glColor3f(1, 1, 0);
    glRectf(0, 0, 40, 40);
    glRasterPos2i(30, 70);
    glCopyPixels(0, 0, 40, 40, GL_COLOR);
    SwapBuffers(parent.hdc);
    wglMakeCurrent(nullptr, nullptr);
    EXPECT_EQ(pixelAt(20, 60).front, 0x0000FFu) << "the parent's own pixels";
    EXPECT_EQ(pixelAt(49, 80).front, 0x0000FFu) << "beside the child";
    EXPECT_EQ(pixelAt(40, 109).front, 0xFFFF00u) << "the copy beside the child";
    if (clips) {
      EXPECT_EQ(pixelAt(90, 110), inChild);
      EXPECT_EQ(pixelAt(50, 80), edge);
      EXPECT_EQ(pixelAt(60, 109), underCopy);
    } else {
      EXPECT_EQ(pixelAt(90, 110).front, 0x0000FFu);
      EXPECT_EQ(pixelAt(90, 110).stencil, 1u);
      EXPECT_EQ(pixelAt(60, 109).front, 0xFFFF00u) << "the copy over the child";
    }
    // Hidden, the child takes nothing.
    ShowWindow(child.hwnd, SW_HIDE);
    parent.frame(1, 0, 0, 1, 1);
    EXPECT_EQ(pixelAt(90, 110).front, 0xFF0000u);
    EXPECT_EQ(pixelAt(90, 110).stencil, 1u);
  }
}

// A child window owns only what lies inside its parent's client area and
// what no sibling above it takes where it clips its siblings
// (WS_CLIPSIBLINGS); a window made later lies above, and SetWindowPos moves
// it. While its parent is hidden it owns nothing; destroyed, it leaves its
// place to its parent, which is told to paint it.
TEST(Contexts, ChildWindowsKeepToTheirParentAndTheSiblingsAboveThem) {
  BoardTestReset();
  const DrawnWindow beside(WS_POPUP | WS_VISIBLE, 200, 40, 100, 160, nullptr);
  beside.frame(0, 1, 0, 1, 0);
  const DrawnWindow parent(WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN, 0, 40, 200, 160, nullptr);
  const DWORD child = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
  const DrawnWindow a(child, 20, 20, 80, 60, parent.hwnd), b(child, 60, 40, 80, 60, parent.hwnd);
  auto c = std::make_unique<DrawnWindow>(child, 150, 100, 100, 40, parent.hwnd);
  ASSERT_TRUE(a.rc && b.rc && c->rc);
  // (screen points: in a alone, in both, in c inside the parent, beside the parent under c)
  const auto front = [](int x, int y) { return BoardTestPixel(BOARD_PLANE_FRONT, x, y) & 0xFFFFFF; };
  b.frame(0, 1, 0, 1, 0), a.frame(1, 0, 0, 1, 0), c->frame(0, 0, 1, 1, 0);
  EXPECT_EQ(front(30, 70), 0xFF0000u);
  EXPECT_EQ(front(90, 90), 0x00FF00u) << "b lies above a";
  EXPECT_EQ(front(160, 150), 0x0000FFu);
  EXPECT_EQ(front(220, 150), 0x00FF00u) << "c keeps to its parent";
  SetWindowPos(a.hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  a.frame(1, 0, 0, 1, 0), b.frame(0, 1, 0, 1, 0);
  EXPECT_EQ(front(90, 90), 0xFF0000u) << "a lies above b";
  ShowWindow(parent.hwnd, SW_HIDE);
  const uint32_t uncovered = front(30, 70);
  a.frame(1, 1, 0, 1, 0);
  EXPECT_EQ(front(30, 70), uncovered) << "a child of a hidden parent owns nothing";
  ShowWindow(parent.hwnd, SW_SHOW);
  ValidateRect(parent.hwnd, nullptr);
  c.reset();
  RECT update{};
  EXPECT_TRUE(GetUpdateRect(parent.hwnd, &update, FALSE));
  EXPECT_EQ(update.left, 150);
  EXPECT_EQ(update.top, 100);
}
