// The message helpers programs take from windowsx.h: the signed client
// coordinates a mouse message carries in its lParam (negative while the
// mouse is captured and left of or above the window).
#pragma once
#include <windows.h>

#define GET_X_LPARAM(lp) ((int)(short)LOWORD(lp))
#define GET_Y_LPARAM(lp) ((int)(short)HIWORD(lp))
