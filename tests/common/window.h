// The tests' window: 320 x 240 at (x, 40) of the screen, RGBA with a depth
// buffer, double-buffered unless asked otherwise.
#pragma once
#include "program_window.h"

struct Window : ProgramWindow {
  explicit Window(int x, DWORD buffering = PFD_DOUBLEBUFFER) : ProgramWindow(x, 40, 320, 240, {buffering}) {}
};
