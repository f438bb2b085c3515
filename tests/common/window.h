// The tests' window: 320 x 240 at (x, 40) of the screen, RGBA with a depth
// buffer, double-buffered unless asked otherwise.
#pragma once
#include <gtest/gtest.h>
#include <cstdint>
#include <vector>
#include <GL/gl.h>
#include "board/board.h"
#include "board/board_test.h"
#include "program_window.h"

struct Window : ProgramWindow {
  static constexpr int kWidth = 320, kHeight = 240, kTop = 40;
  explicit Window(int x, DWORD buffering = PFD_DOUBLEBUFFER) : ProgramWindow(x, kTop, kWidth, kHeight, {buffering}) {}
};

// The square from (-1, -1) to (1, 1), counter-clockwise, its texture
// coordinates 0 to 1 across it.
inline void texturedSquare() {
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0), glVertex2f(-1, -1);
  glTexCoord2f(1, 0), glVertex2f(1, -1);
  glTexCoord2f(1, 1), glVertex2f(1, 1);
  glTexCoord2f(0, 1), glVertex2f(-1, 1);
  glEnd();
}

// A window with a context of its own current on it; the context is released
// and deleted with the window.
struct CurrentWindow : Window {
  HGLRC rc;
  explicit CurrentWindow(int x, DWORD buffering = PFD_DOUBLEBUFFER) : Window(x, buffering), rc(wglCreateContext(hdc)) {
    wglMakeCurrent(hdc, rc);
  }
  ~CurrentWindow() {
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(rc);
  }
  bool current() const { return rc && wglGetCurrentContext() == rc; }
};

// A window at the screen's left edge with a context current on it, one unit a
// pixel (x right, y up from the bottom row) and a black clear colour.
struct PixelWindow : CurrentWindow {
  PixelWindow() : CurrentWindow(0) {
    glMatrixMode(GL_PROJECTION);
    glOrtho(0, kWidth, 0, kHeight, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glClearColor(0, 0, 0, 1);
  }
  // The front buffer's colour at window pixel (x, y), y counted up from the bottom row.
  static uint32_t front(int x, int y) { return BoardTestPixel(BOARD_PLANE_FRONT, x, kTop + kHeight - 1 - y) & 0xFFFFFF; }
};

// A test fixture with a context of its own current on a window at column x
// of the screen (see Window).
class WindowContextTest : public ::testing::Test {
 protected:
  explicit WindowContextTest(int x = 0, DWORD buffering = PFD_DOUBLEBUFFER) : w(x, buffering) {}
  Window w;
  HGLRC rc = nullptr;
  void SetUp() override {
    rc = wglCreateContext(w.hdc);
    ASSERT_TRUE(wglMakeCurrent(w.hdc, rc));
  }
  void TearDown() override {
    wglMakeCurrent(nullptr, nullptr);
    if (rc) wglDeleteContext(rc);
  }
};

// A test fixture drawing through the driver into a single-buffered window at
// the screen's left edge, on board planes of the display's screen size (board
// tests may shrink them); the test ends with no GL error.
class DriverWindowTest : public WindowContextTest {
 protected:
  DriverWindowTest() : WindowContextTest(0, 0) {}
  void SetUp() override {
    BoardSetScreenSize(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    WindowContextTest::SetUp();
    if (HasFatalFailure()) return;
    glViewport(0, 0, Window::kWidth, Window::kHeight);
  }
  void TearDown() override {
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    WindowContextTest::TearDown();
  }
  // The window's front buffer as RGBA bytes, bottom row first.
  static std::vector<uint8_t> frame() {
    std::vector<uint8_t> px(size_t(Window::kWidth) * Window::kHeight * 4);
    glFinish();
    glReadBuffer(GL_FRONT);
    glReadPixels(0, 0, Window::kWidth, Window::kHeight, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
  }
};
