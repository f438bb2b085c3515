// Textures shared by contexts that draw on several threads at once: one thread
// changes a texture (its texels, its size, or the object itself) while another
// draws with it, and every frame shows one of the images whole; a list that
// holds a texture image, called on three threads at once, keeps its level and
// leaves nothing behind; a context left inside a primitive by wglMakeCurrent
// holds the group only while it is current. Each case is bounded in rounds and in time; the
// sanitizer build watches for freed or half-built levels being read.
#include <gtest/gtest.h>
#include <windows.h>
#include <GL/gl.h>
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>
#include "nt_test.h"
#include "window.h"

namespace {
using Clock = std::chrono::steady_clock;
constexpr auto kTimeLimit = std::chrono::milliseconds(700);

constexpr uint32_t kRed = 0xFF0000FF, kGreen = 0xFF00FF00, kWhite = 0xFFFFFFFF;  // RGBA bytes, little-endian

// An n x n image of one colour.
std::vector<uint32_t> image(int n, uint32_t colour) { return std::vector<uint32_t>(size_t(n) * n, colour); }

void loadDriver() {
  Window w(0);
  HGLRC warm = wglCreateContext(w.hdc);  // loads the driver and attaches this thread
  ASSERT_TRUE(wglDeleteContext(warm));
}

enum class Change { SubImage, SizedImage, DeleteAndRemake };

class TextureChangedWhileDrawn : public ::testing::TestWithParam<Change> {};

TEST_P(TextureChangedWhileDrawn, EveryFrameShowsOneImage) {
  const Change change = GetParam();
  loadDriver();
  const unsigned live = NtTestLiveBlocks();
  {
    Window wa(0), wb(400);
    HGLRC a = wglCreateContext(wa.hdc), b = wglCreateContext(wb.hdc);
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(wglShareLists(a, b));
    const std::vector<uint32_t> red4 = image(4, kRed), green4 = image(4, kGreen), green8 = image(8, kGreen);
    const auto make = [&] {
      glBindTexture(GL_TEXTURE_2D, 1);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, red4.data());
    };
    ASSERT_TRUE(wglMakeCurrent(wa.hdc, a));
    make();
    glFinish();
    ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));

    std::atomic<bool> done{false};
    std::atomic<int> rounds{0};
    std::thread writer([&] {
      ASSERT_TRUE(wglMakeCurrent(wa.hdc, a));
      for (int k = 0; !done; ++k, ++rounds) {
        if (k % 4 == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));  // the drawing thread gets turns
        const bool green = k % 2 != 0;
        switch (change) {
          case Change::SubImage:
            glBindTexture(GL_TEXTURE_2D, 1);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, (green ? green4 : red4).data());
            break;
          case Change::SizedImage:
            glBindTexture(GL_TEXTURE_2D, 1);
            if (green) glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, green8.data());
            else glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, red4.data());
            break;
          case Change::DeleteAndRemake: {
            const GLuint one = 1;
            glDeleteTextures(1, &one);
            make();
            if (green) glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, green4.data());
            break;
          }
        }
      }
      glFinish();
      ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
    });
    int frames = 0, wrong = 0;
    {
      ASSERT_TRUE(wglMakeCurrent(wb.hdc, b));
      glDrawBuffer(GL_FRONT);
      glReadBuffer(GL_FRONT);
      glViewport(0, 0, 32, 32);  // small frames: many of them
      glNewList(7, GL_COMPILE);  // every other frame draws the quad from a list
      texturedSquare();
      glEndList();
      const auto until = Clock::now() + kTimeLimit;
      for (; frames < 2000 && (frames < 20 || Clock::now() < until); ++frames) {
        glBindTexture(GL_TEXTURE_2D, 1);
        glEnable(GL_TEXTURE_2D);
        if (frames % 2) glCallList(7);
        else texturedSquare();
        glFinish();
        // Four pixels far apart: one image, whole.
        uint32_t p[4] = {};
        glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &p[0]);
        glReadPixels(30, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &p[1]);
        glReadPixels(1, 30, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &p[2]);
        glReadPixels(16, 16, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &p[3]);
        // An object re-made and not yet given its image draws untextured.
        const bool known = p[0] == kRed || p[0] == kGreen || (change == Change::DeleteAndRemake && p[0] == kWhite);
        if (!known || p[1] != p[0] || p[2] != p[0] || p[3] != p[0]) {
          if (++wrong <= 3)
            ADD_FAILURE() << "frame " << frames << ": " << std::hex << p[0] << " " << p[1] << " " << p[2] << " " << p[3];
        }
      }
      EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
      ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
    }
    done = true;
    writer.join();
    EXPECT_EQ(wrong, 0) << frames << " frames, " << rounds << " changes";
    EXPECT_TRUE(wglDeleteContext(b));
    EXPECT_TRUE(wglDeleteContext(a));
  }
  EXPECT_EQ(NtTestLiveBlocks(), live);
}
INSTANTIATE_TEST_SUITE_P(SharedTextures, TextureChangedWhileDrawn,
                         ::testing::Values(Change::SubImage, Change::SizedImage, Change::DeleteAndRemake));

// A texture parameter set in one context of a group holds for the texture
// object in every context: one that bound and drew the texture before the
// change (binding it again, or drawing on without binding), one that binds
// the name for the first time, and the setting context drawing again. Each
// answers the queries and draws the frame of the setting context right after
// its change.
TEST(SharedTextures, AParameterSetInOneContextHoldsInEvery) {
  struct Param {
    GLenum pname;
    GLfloat v[4];
  };
  struct Case {
    const char* name;
    std::vector<Param> before;  // set with the image, before the other contexts draw
    Param change;
    bool drawn;  // the change shows in the frame
  } cases[] = {
      {"wrap s", {}, {GL_TEXTURE_WRAP_S, {GL_CLAMP}}, true},
      {"wrap t", {}, {GL_TEXTURE_WRAP_T, {GL_CLAMP}}, true},
      {"mipmap min filter: incomplete", {}, {GL_TEXTURE_MIN_FILTER, {GL_NEAREST_MIPMAP_NEAREST}}, true},
      {"mag filter", {}, {GL_TEXTURE_MAG_FILTER, {GL_LINEAR}}, true},
      {"border colour",
       {{GL_TEXTURE_WRAP_S, {GL_CLAMP}}, {GL_TEXTURE_WRAP_T, {GL_CLAMP}}, {GL_TEXTURE_MAG_FILTER, {GL_LINEAR}}},
       {GL_TEXTURE_BORDER_COLOR, {0, 1, 0, 1}},
       true},
      {"priority", {}, {GL_TEXTURE_PRIORITY, {0.25f}}, false},
  };
  constexpr int kSize = 16;
  struct Seen {
    std::array<GLfloat, 9> params;  // wrap s, wrap t, min, mag, border colour, priority
    std::vector<uint32_t> frame;
  };
  loadDriver();
  Window w(0);
  HGLRC rc[3];
  for (HGLRC& r : rc) {
    r = wglCreateContext(w.hdc);
    ASSERT_NE(r, nullptr);
    if (&r != rc) {
      ASSERT_TRUE(wglShareLists(rc[0], r));
    }
    ASSERT_TRUE(wglMakeCurrent(w.hdc, r));
    glViewport(0, 0, kSize, kSize);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  }
  const uint32_t texels[4] = {kRed, kGreen, 0xFFFF0000, kWhite};
  GLuint name = 10;
  // Queries first, then a square whose texture coordinates run from -0.5 to 1.5.
  const auto look = [&](int k, bool bind) {
    Seen s{};
    EXPECT_TRUE(wglMakeCurrent(w.hdc, rc[k]));
    if (bind) glBindTexture(GL_TEXTURE_2D, name);
    const GLenum pnames[] = {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER};
    for (int i = 0; i < 4; ++i) glGetTexParameterfv(GL_TEXTURE_2D, pnames[i], &s.params[i]);
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, &s.params[4]);
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_PRIORITY, &s.params[8]);
    glClear(GL_COLOR_BUFFER_BIT);
    glBegin(GL_QUADS);
    glTexCoord2f(-0.5f, -0.5f), glVertex2f(-1, -1);
    glTexCoord2f(1.5f, -0.5f), glVertex2f(1, -1);
    glTexCoord2f(1.5f, 1.5f), glVertex2f(1, 1);
    glTexCoord2f(-0.5f, 1.5f), glVertex2f(-1, 1);
    glEnd();
    s.frame.resize(kSize * kSize);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, s.frame.data());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return s;
  };
  for (const bool rebind : {true, false})
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(rebind ? "the second context binds again" : "the second context draws on");
      ++name;  // a fresh object at its defaults
      ASSERT_TRUE(wglMakeCurrent(w.hdc, rc[0]));
      glBindTexture(GL_TEXTURE_2D, name);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      for (const Param& p : c.before) glTexParameterfv(GL_TEXTURE_2D, p.pname, p.v);
      const Seen before = look(0, false);
      look(1, true);  // the second context draws with the values before the change
      ASSERT_TRUE(wglMakeCurrent(w.hdc, rc[0]));
      glTexParameterfv(GL_TEXTURE_2D, c.change.pname, c.change.v);
      const Seen want = look(0, false);
      EXPECT_NE(want.params, before.params);
      EXPECT_EQ(want.frame != before.frame, c.drawn);
      for (const int k : {1, 2, 0}) {  // the third context binds the name for the first time
        SCOPED_TRACE(k);
        const Seen s = look(k, k != 1 || rebind);
        EXPECT_EQ(s.params, want.params);
        EXPECT_TRUE(s.frame == want.frame);
      }
    }
  ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
  for (HGLRC r : rc) EXPECT_TRUE(wglDeleteContext(r));
}

// A change a context makes to a shared texture holds after that context is
// deleted: the other one, left alone in the group, draws the new image and
// answers the new parameters (deleted while current, or after the other was
// made current again; on the board and on the software path, which reads the
// texels itself: the old image is freed).
TEST(SharedTextures, AChangeHoldsAfterTheContextThatMadeItIsDeleted) {
  constexpr int kSize = 8;
  loadDriver();
  Window w(0);
  for (const bool software : {false, true})
    for (const bool whileCurrent : {false, true}) {
      SCOPED_TRACE(software ? "software path" : "board");
      SCOPED_TRACE(whileCurrent ? "deleted while current" : "deleted after the other is current");
      HGLRC first = wglCreateContext(w.hdc), second = wglCreateContext(w.hdc);
      ASSERT_TRUE(first && second);
      ASSERT_TRUE(wglShareLists(first, second));
      ASSERT_TRUE(wglMakeCurrent(w.hdc, first));
      glViewport(0, 0, kSize, kSize);
      glBindTexture(GL_TEXTURE_2D, 5);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, image(kSize, kGreen).data());
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
      glEnable(GL_TEXTURE_2D);
      if (software) glEnable(GL_STENCIL_TEST), glStencilFunc(GL_ALWAYS, 0, 0xFF);
      const auto draw = [] {
        glClear(GL_COLOR_BUFFER_BIT);
        texturedSquare();
        std::vector<uint32_t> frame(kSize * kSize);
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
        return frame;
      };
      EXPECT_EQ(draw(), image(kSize, kGreen));
      ASSERT_TRUE(wglMakeCurrent(w.hdc, second));
      glBindTexture(GL_TEXTURE_2D, 5);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, image(4, kRed).data());
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      if (!whileCurrent) {
        ASSERT_TRUE(wglMakeCurrent(w.hdc, first));
      }
      ASSERT_TRUE(wglDeleteContext(second));
      if (whileCurrent) {
        ASSERT_TRUE(wglMakeCurrent(w.hdc, first));
      }
      EXPECT_EQ(draw(), image(kSize, kRed));
      GLint width = 0, mag = 0;
      glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
      glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
      EXPECT_EQ(width, 4);
      EXPECT_EQ(mag, GL_NEAREST);
      EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
      ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
      EXPECT_TRUE(wglDeleteContext(first));
    }
}

// A list holding a glTexImage2D image, called on three threads at once: each
// call installs the list's level in that thread's texture, so the level is
// held by the list and by every texture that shows it. It stays whole while
// any of them holds it, and goes with the last.
TEST(SharedTextures, AListImageCalledOnThreeThreadsKeepsItsLevel) {
  loadDriver();
  const unsigned live = NtTestLiveBlocks();
  {
    std::vector<std::unique_ptr<Window>> windows;
    std::vector<HGLRC> contexts;
    for (int i = 0; i < 3; ++i) {
      windows.push_back(std::make_unique<Window>(320 * i));
      contexts.push_back(wglCreateContext(windows.back()->hdc));
      ASSERT_NE(contexts.back(), nullptr);
      if (i) {
        ASSERT_TRUE(wglShareLists(contexts[0], contexts[i]));
      }
    }
    const std::vector<uint32_t> green = image(4, kGreen);
    ASSERT_TRUE(wglMakeCurrent(windows[0]->hdc, contexts[0]));
    glNewList(1, GL_COMPILE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, green.data());
    glEndList();
    ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
    std::vector<int> wrong(3);
    std::vector<std::thread> threads;
    const auto until = Clock::now() + kTimeLimit;
    for (int t = 0; t < 3; ++t)
      threads.emplace_back([&, t] {
        ASSERT_TRUE(wglMakeCurrent(windows[t]->hdc, contexts[t]));
        for (int k = 0; k < 200000 && (k % 256 || Clock::now() < until); ++k) {
          glCallList(1);
          if (k % 512 == 0) {
            uint32_t texels[16] = {};
            glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
            for (uint32_t v : texels) wrong[t] += v != kGreen;
          }
        }
        glFinish();
        ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
      });
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < 3; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
    ASSERT_TRUE(wglMakeCurrent(windows[0]->hdc, contexts[0]));
    glDeleteLists(1, 1);
    ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
    for (HGLRC rc : contexts) EXPECT_TRUE(wglDeleteContext(rc));
  }
  EXPECT_EQ(NtTestLiveBlocks(), live);
}

// A context left inside a textured glBegin by wglMakeCurrent holds nothing
// while it is not current: another context of the group changes the texture
// meanwhile. Made current again (on the same thread or on another) inside the
// primitive, it holds the group again until its glEnd.
TEST(SharedTextures, AContextLeftInsideBeginHoldsTheGroupOnlyWhileCurrent) {
  loadDriver();
  Window wa(0), wb(400);
  HGLRC a = wglCreateContext(wa.hdc), b = wglCreateContext(wb.hdc);
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(wglShareLists(a, b));
  const std::vector<uint32_t> red4 = image(4, kRed);
  ASSERT_TRUE(wglMakeCurrent(wa.hdc, a));
  glBindTexture(GL_TEXTURE_2D, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, red4.data());
  glEnable(GL_TEXTURE_2D);
  // Another thread changes texture 1 through b and says when it is done.
  const auto changeOnAnotherThread = [&](std::atomic<bool>& done) {
    return std::thread([&] {
      ASSERT_TRUE(wglMakeCurrent(wb.hdc, b));
      glBindTexture(GL_TEXTURE_2D, 1);
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, red4.data());
      done = true;
      glFinish();
      ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
    });
  };
  const auto waitFor = [](const std::atomic<bool>& done, std::chrono::milliseconds limit) {
    for (const auto until = Clock::now() + limit; !done && Clock::now() < until;)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done.load();
  };
  for (const bool toNone : {true, false}) {
    SCOPED_TRACE(toNone ? "made current to none" : "another context made current");
    glBegin(GL_TRIANGLES);
    glTexCoord2f(0, 0), glVertex2f(-1, -1);
    if (toNone) {
      ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
    } else {
      HGLRC c = wglCreateContext(wa.hdc);
      ASSERT_TRUE(wglMakeCurrent(wa.hdc, c));
      ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
      ASSERT_TRUE(wglDeleteContext(c));
    }
    std::atomic<bool> free{false};
    std::thread t = changeOnAnotherThread(free);
    const bool wasFree = waitFor(free, std::chrono::seconds(2));
    EXPECT_TRUE(wasFree);
    ASSERT_TRUE(wglMakeCurrent(wa.hdc, a));
    if (!wasFree) glEnd();  // lets the waiting change go
    t.join();
    if (!wasFree) continue;
    // Current again inside the primitive: the group is held until glEnd.
    std::atomic<bool> held{false};
    t = changeOnAnotherThread(held);
    EXPECT_FALSE(waitFor(held, std::chrono::milliseconds(50)));
    glTexCoord2f(1, 0), glVertex2f(1, -1);
    glTexCoord2f(0, 1), glVertex2f(-1, 1);
    glEnd();
    t.join();
    EXPECT_TRUE(held);
  }
  // Left inside the primitive on this thread, ended on another: that thread
  // holds the group from its wglMakeCurrent to its glEnd, and lets it go.
  glBegin(GL_TRIANGLES);
  glTexCoord2f(0, 0), glVertex2f(-1, -1);
  ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
  std::thread([&] {
    ASSERT_TRUE(wglMakeCurrent(wa.hdc, a));
    glTexCoord2f(1, 0), glVertex2f(1, -1);
    glTexCoord2f(0, 1), glVertex2f(-1, 1);
    glEnd();
    glFinish();
    ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
  }).join();
  std::atomic<bool> after{false};
  std::thread t = changeOnAnotherThread(after);
  EXPECT_TRUE(waitFor(after, std::chrono::seconds(2)));
  ASSERT_TRUE(wglMakeCurrent(wa.hdc, a));
  t.join();
  // Deleted while left inside the primitive: the group stays free.
  glBegin(GL_TRIANGLES);
  glTexCoord2f(0, 0), glVertex2f(-1, -1);
  ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
  EXPECT_TRUE(wglDeleteContext(a));
  std::atomic<bool> deleted{false};
  changeOnAnotherThread(deleted).join();
  EXPECT_TRUE(deleted);
  EXPECT_TRUE(wglDeleteContext(b));
}
}  // namespace
