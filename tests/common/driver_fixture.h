// A process with the client driver attached, a window with a pixel format and
// its device context: what the runtime sets up before it creates contexts.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>
#include <cstring>
#include <vector>
#include "display/display_test.h"
#include "gdi_test.h"
#include "nt_test.h"
#include "oglnt/core/drv.h"
#include "oglnt/glcontext.h"

extern "C" {
BOOL DllInitialize(HMODULE, DWORD, LPVOID);
BOOL DrvValidateVersion(ULONG);
HGLRC DrvCreateLayerContext(HDC, int);
BOOL DrvDeleteContext(HGLRC);
const void* DrvSetContext(HDC, HGLRC, void*);
BOOL DrvReleaseContext(HGLRC);
BOOL DrvShareLists(HGLRC, HGLRC);
PROC DrvGetProcAddress(LPCSTR);
int DrvGetLayerPaletteEntries(HDC, int, int, int, COLORREF*);
int DrvSetLayerPaletteEntries(HDC, int, int, int, const COLORREF*);
BOOL DrvRealizeLayerPalette(HDC, int, BOOL);
BOOL DrvSwapLayerBuffers(HDC, UINT);
}


constexpr int kFormatFull = 1;    // RGBA with an overlay plane
constexpr int kFormatStereo = 5;  // stereo RGBA
// The colour-index formats, which only tests are offered (DispTestOfferIndexFormats).
constexpr int kFormatIndex = 8;        // double-buffered with depth
constexpr int kFormatIndexSingle = 9;  // single-buffered, nothing else

inline std::vector<uint32_t> words(const std::vector<uint8_t>& bytes) {
  std::vector<uint32_t> w(bytes.size() / 4);
  std::memcpy(w.data(), bytes.data(), w.size() * 4);
  return w;
}
inline uint32_t word(const void* p) { return GlPtrWord(p); }

class Driver : public ::testing::Test {
 protected:
  void SetUp() override {
    NtTestRegistryClear();
    ASSERT_TRUE(DllInitialize(nullptr, DLL_PROCESS_ATTACH, nullptr));
    hwnd = CreateWindowExA(0, "", "", 0, 10, 20, 200, 100, nullptr, nullptr, nullptr, nullptr);
    hdc = GetDC(hwnd);
    DispTestOfferIndexFormats(TRUE);  // the driver's colour-index code stays under test
    ASSERT_TRUE(SetPixelFormat(hdc, format(), nullptr));
  }
  void TearDown() override {
    DllInitialize(nullptr, DLL_PROCESS_DETACH, nullptr);
    ReleaseDC(hwnd, hdc);
    DestroyWindow(hwnd);
    DispTestOfferIndexFormats(FALSE);
    DispTestRecord(FALSE);
    NtTestFailAllocation(0);
    EXPECT_EQ(DispTestLiveThreads(), 0);
    EXPECT_EQ(DispTestLiveContexts(), 0);
  }
  virtual int format() { return kFormatFull; }
  GlContext* create() { return reinterpret_cast<GlContext*>(DrvCreateLayerContext(hdc, 0)); }
  HWND hwnd;
  HDC hdc;
};

