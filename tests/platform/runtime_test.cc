// The OpenGL runtime's wgl calls where a program gets them wrong or races
// another thread: font lists that cannot be made, a context made current on
// a window of another format, a context deleted while another thread has it,
// make-currents and formats refused, and a first load of the driver that fails.
#include <gtest/gtest.h>
#include <windows.h>
#include <GL/gl.h>
#include <sys/wait.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include "program_window.h"

namespace {
struct Current {
  ProgramWindow w{0, 0, 64, 64, {0}};
  HGLRC rc = wglCreateContext(w.hdc);
  Current() { EXPECT_TRUE(wglMakeCurrent(w.hdc, rc)); }
  ~Current() {
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(rc);
  }
};

struct GlState {
  GLfloat raster[4], modelView[16], colour[4];
  bool operator==(const GlState& o) const { return !std::memcmp(this, &o, sizeof o); }
};
GlState glState() {
  GlState s;
  glGetFloatv(GL_CURRENT_RASTER_POSITION, s.raster);
  glGetFloatv(GL_MODELVIEW_MATRIX, s.modelView);
  glGetFloatv(GL_CURRENT_COLOR, s.colour);
  return s;
}

typedef BOOL (*UseFont)(HDC, DWORD first, DWORD count, DWORD base);
BOOL bitmaps(HDC dc, DWORD first, DWORD count, DWORD base) { return wglUseFontBitmapsA(dc, first, count, base); }
BOOL outlines(HDC dc, DWORD first, DWORD count, DWORD base) {
  return wglUseFontOutlinesA(dc, first, count, base, 0.0f, 0.1f, WGL_FONT_POLYGONS, nullptr);
}

// Lists that cannot all be made are not made at all: the call fails with
// the reason, the program's own lists, the one it is compiling among them,
// stay as they were, nothing is drawn or moved, and no GL error is left. In
// one context, each case after the one before.
TEST(FontLists, WhatCannotAllBeMadeIsRefusedAndTouchesNothing) {
  Current c;
  HDC dc = c.w.hdc;
  glNewList(1, GL_COMPILE);  // the program's list 1 sets its colour
  glColor3f(0.25f, 0.5f, 0.75f);
  glEndList();
  glRasterPos2f(-0.5f, -0.5f);
  const GlState before = glState();
  struct Case {
    const char* what;
    DWORD first, count, base, error;
  } const cases[] = {
      {"base 0", 'A', 4, 0, ERROR_INVALID_PARAMETER},
      {"names past 2^32 - 1", 'A', 4, 0xFFFFFFFEu, ERROR_INVALID_PARAMETER},
      {"characters past 16 bits", 0xFFFF, 2, 100, ERROR_INVALID_PARAMETER},
      {"a count past the characters", 0, 0x80000000u, 100, ERROR_INVALID_PARAMETER},
  };
  for (UseFont use : {bitmaps, outlines})
    for (const Case& k : cases) {
      SetLastError(0);
      EXPECT_FALSE(use(dc, k.first, k.count, k.base)) << k.what;
      EXPECT_EQ(GetLastError(), k.error) << k.what;
      EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << k.what;
      EXPECT_TRUE(glState() == before) << k.what << ": a glyph ran outside a list";
      EXPECT_FALSE(glIsList(k.base ? k.base : 2)) << k.what << ": a glyph's list was made";
    }
  // Inside the program's own list: refused, and its list stays open.
  for (UseFont use : {bitmaps, outlines}) {
    glNewList(5, GL_COMPILE);
    glColor3f(1, 0, 0);
    SetLastError(0);
    EXPECT_FALSE(use(dc, 'A', 2, 300));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_OPERATION));
    GLint open = 0;
    glGetIntegerv(GL_LIST_INDEX, &open);
    EXPECT_EQ(open, 5);
    glEndList();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_FALSE(glIsList(300));
  }
  // The last names there are, and the program's list 1 as it made it.
  EXPECT_TRUE(bitmaps(dc, 'A', 2, 0xFFFFFFFEu));
  EXPECT_TRUE(glIsList(0xFFFFFFFFu));
  EXPECT_TRUE(outlines(dc, 'A', 2, 0xFFFFFFFEu));
  glColor3f(0, 0, 0);
  glCallList(1);
  GLfloat colour[4];
  glGetFloatv(GL_CURRENT_COLOR, colour);
  EXPECT_FLOAT_EQ(colour[0], 0.25f);
  EXPECT_FLOAT_EQ(colour[2], 0.75f);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A context is made current only on a window of its own pixel format; after
// the failure none is current on the thread.
TEST(Contexts, MadeCurrentOnAWindowOfAnotherFormatFailsAsThePlatformDoes) {
  ProgramWindow a(0, 0, 64, 64, {PFD_DOUBLEBUFFER}), b(100, 0, 64, 64, {0});
  ProgramWindow none(200, 0, 64, 64, {0, PFD_TYPE_RGBA, 32, 24});
  ASSERT_NE(a.format, b.format);
  HDC bare = GetDC(CreateWindowExA(0, "program", "", WS_POPUP, 0, 0, 8, 8, nullptr, nullptr, nullptr, nullptr));
  HGLRC rc = wglCreateContext(a.hdc);
  ASSERT_TRUE(wglMakeCurrent(a.hdc, rc));
  for (HDC other : {b.hdc, bare}) {
    SetLastError(0);
    EXPECT_FALSE(wglMakeCurrent(other, rc));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PIXEL_FORMAT));
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    EXPECT_TRUE(wglMakeCurrent(a.hdc, rc));  // and it may be made current again
  }
  EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
  EXPECT_TRUE(wglDeleteContext(rc));
  HWND bareWindow = WindowFromDC(bare);
  ReleaseDC(bareWindow, bare);
  DestroyWindow(bareWindow);
}

// A context current on another thread cannot be deleted: busy, until that
// thread lets it go.
TEST(Contexts, DeletingAContextCurrentOnAnotherThreadIsBusy) {
  ProgramWindow w(0, 0, 64, 64);
  struct Job {
    HDC dc;
    HGLRC rc;
    HANDLE current, release;
  } job{w.hdc, wglCreateContext(w.hdc), CreateEventA(nullptr, TRUE, FALSE, nullptr),
        CreateEventA(nullptr, TRUE, FALSE, nullptr)};
  HANDLE t = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        auto* j = static_cast<Job*>(p);
        const BOOL made = wglMakeCurrent(j->dc, j->rc);
        SetEvent(j->current);
        WaitForSingleObject(j->release, INFINITE);
        return made && wglMakeCurrent(nullptr, nullptr) ? 0 : 1;
      },
      &job, 0, nullptr);
  ASSERT_EQ(WaitForSingleObject(job.current, 5000), WAIT_OBJECT_0);
  SetLastError(0);
  EXPECT_FALSE(wglDeleteContext(job.rc));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUSY));
  SetEvent(job.release);
  ASSERT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
  DWORD code = 1;
  GetExitCodeThread(t, &code);
  EXPECT_EQ(code, 0u);
  EXPECT_TRUE(wglDeleteContext(job.rc));
  SetLastError(0);
  EXPECT_FALSE(wglDeleteContext(job.rc));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  for (HANDLE h : {t, job.current, job.release}) CloseHandle(h);
}

// A make-current that fails, for whatever reason, leaves the thread with no
// current context, and says why: a handle that is no context (never one,
// or deleted), or a context busy on another thread.
TEST(Contexts, AFailedMakeCurrentLeavesNoneCurrent) {
  ProgramWindow w(0, 0, 64, 64);
  HGLRC rc = wglCreateContext(w.hdc), deleted = wglCreateContext(w.hdc), busy = wglCreateContext(w.hdc);
  ASSERT_TRUE(wglDeleteContext(deleted));
  struct Job {
    HDC dc;
    HGLRC rc;
    HANDLE current, release;
  } job{w.hdc, busy, CreateEventA(nullptr, TRUE, FALSE, nullptr), CreateEventA(nullptr, TRUE, FALSE, nullptr)};
  HANDLE t = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        auto* j = static_cast<Job*>(p);
        wglMakeCurrent(j->dc, j->rc);
        SetEvent(j->current);
        WaitForSingleObject(j->release, INFINITE);
        return wglMakeCurrent(nullptr, nullptr) ? 0 : 1;
      },
      &job, 0, nullptr);
  ASSERT_EQ(WaitForSingleObject(job.current, 5000), WAIT_OBJECT_0);
  const struct {
    const char* what;
    HGLRC rc;
    DWORD error;
  } cases[] = {{"no context", reinterpret_cast<HGLRC>(&job), ERROR_INVALID_HANDLE},
               {"deleted", deleted, ERROR_INVALID_HANDLE},
               {"current on another thread", busy, ERROR_BUSY}};
  for (const auto& k : cases) {
    ASSERT_TRUE(wglMakeCurrent(w.hdc, rc));
    SetLastError(0);
    EXPECT_FALSE(wglMakeCurrent(w.hdc, k.rc)) << k.what;
    EXPECT_EQ(GetLastError(), k.error) << k.what;
    EXPECT_EQ(wglGetCurrentContext(), nullptr) << k.what;
  }
  SetEvent(job.release);
  ASSERT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
  EXPECT_TRUE(wglDeleteContext(rc));
  EXPECT_TRUE(wglDeleteContext(busy));
  for (HANDLE h : {t, job.current, job.release}) CloseHandle(h);
}

// A window's pixel format is set once: another one is refused with the
// reason and the first kept; a context needs one set first.
TEST(Formats, AWindowWithoutItsFormatOrWithAnotherIsRefusedWithTheReason) {
  ProgramWindow a(0, 0, 64, 64, {PFD_DOUBLEBUFFER}), b(100, 0, 64, 64, {0});
  ASSERT_NE(a.format, b.format);
  SetLastError(0);
  EXPECT_FALSE(SetPixelFormat(a.hdc, b.format, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PIXEL_FORMAT));
  EXPECT_EQ(GetPixelFormat(a.hdc), a.format);
  HWND bare = CreateWindowExA(0, "program", "", WS_POPUP, 0, 0, 8, 8, nullptr, nullptr, nullptr, nullptr);
  HDC dc = GetDC(bare);
  SetLastError(0);
  EXPECT_EQ(wglCreateContext(dc), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PIXEL_FORMAT));
  ReleaseDC(bare, dc);
  DestroyWindow(bare);
}

// A program whose first wgl call finds no memory for the driver's first
// allocations gets OpenGL at its next call (see load_retry.c).
TEST(Runtime, AFirstLoadThatFailsIsTriedAgain) {
  const int status = std::system(LOAD_RETRY_PROGRAM);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
}  // namespace
