// Vertices per second through the pipeline's Begin, Color, Vertex and End
// entries for triangle strips and independent triangles, flat and smooth,
// with the display driver told to discard what it is given, so that the
// driver's own cost is measured; also the DMA bytes each vertex costs.
#include <windows.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include "display/display_test.h"
#include "oglnt/glcontext.h"
#include "oglnt/urp/urpcore.h"
#include "oglnt/urp/urpdma.h"
#include "oglnt/urp/urpinput.h"

extern "C" {
BOOL DllInitialize(HMODULE, DWORD, LPVOID);
HGLRC DrvCreateLayerContext(HDC, int);
BOOL DrvDeleteContext(HGLRC);
const void* DrvSetContext(HDC, HGLRC, void*);
}

namespace {
struct Run {
  const char* name;
  GLenum mode;
  bool flat;
};

// DMA bytes the display driver was handed since the last call.
uint64_t submittedBytes() {
  uint64_t total = 0;
  for (const DispRequest& r : DispTestTakeRequests()) {
    if (r.subCommand != OGLCMD_FLUSH_DMA || r.in.size() < sizeof(UrpFlushDmaRequest)) continue;
    total += reinterpret_cast<const UrpFlushDmaRequest*>(r.in.data())->bytes;
  }
  return total;
}

void measure(GlContext* gc, const Run& run) {
  gc->urp.flags.pf = run.flat ? gc->urp.flags.pf | URP_PF_FLAT : gc->urp.flags.pf & ~URP_PF_FLAT;
  gc->urp.UrpChangedMask |= URP_CHG_FACES;
  constexpr int kPerPrimitive = 300;  // vertices per glBegin/glEnd
  constexpr int kPrimitives = 20000;
  submittedBytes();
  auto start = std::chrono::steady_clock::now();
  for (int p = 0; p < kPrimitives; ++p) {
    __QL_BeginTS(gc, run.mode);
    for (int i = 0; i < kPerPrimitive; ++i) {
      const float x = -0.9f + 1.8f * static_cast<float>(i) / kPerPrimitive, y = (i & 1) ? 0.5f : -0.5f;
      __QL_Color3fTS(gc, 0.5f, static_cast<float>(i & 7) * 0.125f, 0.25f);
      __QL_Vertex3fTS(gc, x, y, 0.0f);
    }
    __QL_EndTS(gc);
  }
  urpftsFlushPingPongBuffers(gc);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double vertices = static_cast<double>(kPerPrimitive) * kPrimitives;
  std::printf("%-28s %12.0f vertices/s %8.2f DMA bytes/vertex\n", run.name, vertices / seconds,
              static_cast<double>(submittedBytes()) / vertices);
}
}  // namespace

int main() {
  setenv("Q7150_BOARD", "discard", 1);
  if (!DllInitialize(nullptr, DLL_PROCESS_ATTACH, nullptr)) return 1;
  HWND hwnd = CreateWindowExA(0, "", "", 0, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
  HDC hdc = GetDC(hwnd);
  if (!SetPixelFormat(hdc, 1, nullptr)) return 1;
  HGLRC rc = DrvCreateLayerContext(hdc, 0);
  if (!rc || !DrvSetContext(hdc, rc, nullptr)) return 1;
  GlContext* gc = reinterpret_cast<GlContext*>(rc);
  DispTestRecord(TRUE);
  const Run runs[] = {
      {"triangle strip, smooth", GL_TRIANGLE_STRIP, false},
      {"triangle strip, flat", GL_TRIANGLE_STRIP, true},
      {"independent triangles, smooth", GL_TRIANGLES, false},
      {"independent triangles, flat", GL_TRIANGLES, true},
  };
  for (const Run& r : runs) measure(gc, r);
  DispTestRecord(FALSE);
  DrvDeleteContext(rc);
  ReleaseDC(hwnd, hdc);
  DestroyWindow(hwnd);
  DllInitialize(nullptr, DLL_PROCESS_DETACH, nullptr);
  return 0;
}
