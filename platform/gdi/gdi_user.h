// What the OpenGL runtime tells the window manager.
#pragma once
#include <windows.h>

extern "C" {
// A frame was shown on the window of the device context (a swap): it counts
// toward the frames after which the user closes the windows.
WINGDIAPI void GdiFrameShown(HDC hdc);
}
