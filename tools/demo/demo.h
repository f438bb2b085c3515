// The demo's stages; each prints what happens and returns false on failure.
#pragma once
#include <cstdio>

#define DEMO_SAY(...) (std::printf(__VA_ARGS__), std::printf("\n"), std::fflush(stdout))

// Boot: the video port loads the miniport, which finds the board and sets a mode.
bool DemoBootVideo() __attribute__((weak));
// The system stops: the video port unloads the miniport.
void DemoShutdownVideo() __attribute__((weak));
// The OpenGL program: runtime, client driver, contexts and drawing.
bool DemoRunOpenGL() __attribute__((weak));
