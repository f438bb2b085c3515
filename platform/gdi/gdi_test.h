// Test hooks of the GDI stand-in.
#pragma once
#include <windows.h>

extern "C" {
// InvalidateRect calls so far, and the window of the last one (null: all windows).
WINGDIAPI int GdiTestInvalidateCount(void);
WINGDIAPI HWND GdiTestLastInvalidated(void);
WINGDIAPI int GdiTestLiveDCs(void);
}
