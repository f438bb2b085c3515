// Display lists shared by contexts that draw on several threads at once: each
// call runs the list it names, a name is handed out once, and a list deleted
// or replaced while other threads run it stays whole until their calls end.
// Each case is bounded in calls and in time.
#include <gtest/gtest.h>
#include <windows.h>
#include <GL/gl.h>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>
#include "nt_test.h"
#include "window.h"

namespace {
using Clock = std::chrono::steady_clock;
constexpr auto kTimeLimit = std::chrono::milliseconds(1000);

// Contexts of one share group, each with a window of its own, for one thread each.
struct Group {
  std::vector<std::unique_ptr<Window>> windows;
  std::vector<HGLRC> contexts;
  explicit Group(int n) {
    for (int i = 0; i < n; ++i) windows.push_back(std::make_unique<Window>(320 * (i % 4)));
  }
  void create() {
    for (auto& w : windows) {
      contexts.push_back(wglCreateContext(w->hdc));
      ASSERT_NE(contexts.back(), nullptr);
      if (contexts.size() > 1) {
        ASSERT_TRUE(wglShareLists(contexts[0], contexts.back()));
      }
    }
  }
  void destroy() {
    for (HGLRC rc : contexts) EXPECT_TRUE(wglDeleteContext(rc));
    contexts.clear();
  }
  ~Group() { destroy(); }
  // fn(i) on thread i with context i current; the calling thread is left as it was.
  void run(const std::function<void(int)>& fn) {
    std::vector<std::thread> threads;
    for (size_t i = 0; i < contexts.size(); ++i)
      threads.emplace_back([&, i] {
        ASSERT_TRUE(wglMakeCurrent(windows[i]->hdc, contexts[i]));
        fn(static_cast<int>(i));
        glFinish();
        wglMakeCurrent(nullptr, nullptr);
      });
    for (std::thread& t : threads) t.join();
  }
};

float currentRed() {
  GLfloat c[4];
  glGetFloatv(GL_CURRENT_COLOR, c);
  return c[0];
}

// Lists 5, 1026, 2047 and 3068 share one hash bucket, so that every lookup of
// one moves it in front of the others.
class OneBucket : public ::testing::TestWithParam<int> {};

TEST_P(OneBucket, EveryCallRunsItsOwnList) {
  const int n = GetParam();
  Group g(n);
  g.create();
  const auto name = [](int i) { return static_cast<GLuint>(5 + 1021 * i); };
  const auto red = [](int i) { return 0.125f * static_cast<float>(i + 1); };
  ASSERT_TRUE(wglMakeCurrent(g.windows[0]->hdc, g.contexts[0]));
  for (int i = 0; i < n; ++i) {
    glNewList(name(i), GL_COMPILE);
    glColor3f(red(i), 0, 0);
    glEndList();
  }
  ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
  std::vector<int> calls(n), wrong(n);
  const auto until = Clock::now() + kTimeLimit;
  g.run([&](int i) {
    for (int k = 0; k < 50000 && (k % 256 || Clock::now() < until); ++k, ++calls[i]) {
      glCallList(name(i));
      if (currentRed() != red(i)) ++wrong[i];
    }
  });
  for (int i = 0; i < n; ++i) EXPECT_EQ(wrong[i], 0) << "list " << name(i) << " in " << calls[i] << " calls";
}
INSTANTIATE_TEST_SUITE_P(SharedLists, OneBucket, ::testing::Values(2, 4));

// Two threads reserving, compiling and deleting names at once: no name is
// handed out while it is reserved, and nothing is left once all are deleted.
TEST(SharedLists, NamesGeneratedAndDeletedOnTwoThreads) {
  Group g(2);
  HGLRC warm = wglCreateContext(g.windows[0]->hdc);  // loads the driver and attaches this thread
  ASSERT_TRUE(wglDeleteContext(warm));
  const unsigned live = NtTestLiveBlocks();
  g.create();
  std::mutex heldLock;
  std::set<GLuint> held;  // names some thread holds from glGenLists
  std::atomic<int> twice{0};
  const auto until = Clock::now() + kTimeLimit;
  g.run([&](int t) {
    std::deque<GLuint> mine;
    const auto drop = [&] {
      const GLuint name = mine.front();
      mine.pop_front();
      {
        std::lock_guard<std::mutex> hold(heldLock);
        held.erase(name);
      }
      glDeleteLists(name, 1);
    };
    // Names of this thread's own, far from what glGenLists hands out: each
    // glEndList reserves one, merged into its neighbours or not.
    const GLuint own = 1000000 + 100000 * static_cast<GLuint>(t);
    for (int k = 0; k < 20000 && (k % 64 || Clock::now() < until); ++k) {
      const GLsizei count = 1 + k % 3;
      const GLuint first = glGenLists(count);
      ASSERT_NE(first, 0u);
      for (GLsizei i = 0; i < count; ++i) {
        mine.push_back(first + i);
        std::lock_guard<std::mutex> hold(heldLock);
        if (!held.insert(first + i).second) ++twice;
      }
      glNewList(first, GL_COMPILE);
      glColor3f(1, 0, 0);
      glEndList();
      const GLuint a = own + static_cast<GLuint>(k % 7) * 2 + static_cast<GLuint>(k % 2);
      glNewList(a, GL_COMPILE);
      glEndList();
      if (k % 5 == 4) glDeleteLists(own, 16);
      while (mine.size() > 24) drop();
    }
    while (!mine.empty()) drop();
    glDeleteLists(own, 16);
  });
  EXPECT_EQ(twice.load(), 0);
  ASSERT_TRUE(wglMakeCurrent(g.windows[0]->hdc, g.contexts[0]));
  EXPECT_EQ(glGenLists(1), 1u);  // every range gone
  glDeleteLists(1, 1);
  ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
  g.destroy();
  EXPECT_EQ(NtTestLiveBlocks(), live);
}

// One thread replaces and deletes the lists that the others call, list 1
// calling list 2 of several blocks, with every shrinking resize moving its
// block: a call runs a whole version of each list or finds none, and reads
// no freed memory (the sanitizer build watches that).
TEST(SharedLists, ListsDeletedAndRecompiledWhileOthersCallThem) {
  Group g(3);
  g.create();
  NtTestMoveEveryReAlloc(TRUE);
  constexpr float kNone = -1.0f, kBetween = 0.5f;
  const auto compile2 = [&](int version) {
    glNewList(2, GL_COMPILE);
    for (int i = 0; i < 600; ++i) glColor3f(kBetween, 0, 0);
    glColor3f(static_cast<float>(version % 8), 0, 0);
    glEndList();
  };
  const auto compile1 = [] {
    glNewList(1, GL_COMPILE);
    glCallList(2);
    glEndList();
  };
  std::atomic<bool> done{false};
  std::vector<int> wrong(3), calls(3);
  g.run([&](int t) {
    if (t == 0) {
      const auto until = Clock::now() + kTimeLimit;
      for (int round = 0; round < 400 && Clock::now() < until; ++round) {
        compile2(round);
        compile1();
        compile2(round + 1);  // replaces the list 1 may be running
        if (round % 3 == 0) glDeleteLists(2, 1);
        if (round % 4 == 0) glDeleteLists(1, 2);
      }
      done = true;
      return;
    }
    while (!done) {
      glColor3f(kNone, 0, 0);
      glCallList(1);
      const float r = currentRed();
      if (r != kNone && (r < 0 || r > 7 || r != static_cast<float>(static_cast<int>(r)))) ++wrong[t];
      ++calls[t];
    }
  });
  NtTestMoveEveryReAlloc(FALSE);
  for (int t = 1; t < 3; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t << " in " << calls[t] << " calls";
}
}  // namespace
