// Test hooks of the display driver stand-in.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "display.h"

// One escape as the display driver received it.
struct DispRequest {
  DWORD thread;
  HDC hdc;
  bool displayDC;  // sent on a display device context (no window)
  int escape;
  DWORD subCommand;  // OPENGL_CMD only
  std::vector<uint8_t> in;
  int outSize;
  int result;
};

// Start recording (clears what was recorded), stop, and take the record.
DISP_API void DispTestRecord(BOOL on);
std::vector<DispRequest> DispTestTakeRequests();
// Make an OPENGL_CMD sub-command (or STEREO_CMD with sub-command 0x802D) fail,
// `times` times (-1: until cleared with times 0).
DISP_API void DispTestFailSubCommand(DWORD subCommand, int times);
// Why the last refused request was refused, empty when none was.
std::string DispTestLastRefusal();
DISP_API void DispTestClearRefusal();
// Live kernel objects.
DISP_API int DispTestLiveThreads();
DISP_API int DispTestLiveContexts();
// Stereo output: current state and the number of times it was switched.
DISP_API BOOL DispTestStereoOn();
DISP_API int DispTestStereoSwitches();
// Offer the colour-index pixel formats 8 (double-buffered, with depth) and 9
// (single-buffered), which programs are not offered, so that tests reach the
// client driver's colour-index code (default off).
DISP_API void DispTestOfferIndexFormats(BOOL on);
// The screen size the display driver reports; windows keep their rectangles.
DISP_API void DispTestSetScreenSize(LONG width, LONG height);
// The layer palette of a window's plane.
DISP_API void DispTestGetPalette(HWND hwnd, int layer, COLORREF out[256]);
// Make palette reads report this many entries whatever was asked (0: off).
DISP_API void DispTestPaletteReport(int entries);
// The driver name OPENGL_GETINFO reports ("q7150" until set).
DISP_API void DispTestSetDriverName(const char* name);
// A fresh board texture memory of this many megabytes (1 to 64); live
// allocations are forgotten.
DISP_API void DispTestSetTextureMemory(DWORD megabytes);
// Live texture-memory allocations, and the pages (32 bytes by 16 lines) they hold.
DISP_API int DispTestTextureAllocations(DWORD* pagesUsed);
