// Software fill rate: fragments per second through the software triangle
// rasterizers and the fragment back end, with the DMA bytes each fragment
// costs, for 32 x 32 and 256 x 256 pixel triangles: smooth and depth-tested,
// affinely textured, perspective textured, and smooth under a blend pair the
// board lacks (blended against the shadow copy). The driver is driven as the
// pipeline drives it once the stencil test has put triangles on the software
// path; the display driver checks and discards what it is given.
#include <windows.h>
#include <chrono>
#include <cstdio>
#include <vector>
#include "display/display_test.h"
#include "oglnt/core/fbobj.h"
#include "oglnt/glcontext.h"
#include "bench_dma.h"
#include "oglnt/glescape.h"
#include "oglnt/softrast/sr.h"
#include "oglnt/urp/urpdma.h"

extern "C" {
BOOL DllInitialize(HMODULE, DWORD, LPVOID);
HGLRC DrvCreateLayerContext(HDC, int);
const void* DrvSetContext(HDC, HGLRC, void*);
BOOL DrvDeleteContext(HGLRC);
}

namespace {

UrpVertex vertex(float x, float y, float z, float r, float g, float b, float s, float t) {
  UrpVertex v{};
  v.sr.window[0] = x, v.sr.window[1] = y, v.sr.window[2] = z;
  v.sr.color[0] = 200, v.sr.color[1] = r, v.sr.color[2] = g, v.sr.color[3] = b;
  v.sr.u = s, v.sr.v = t, v.sr.fog = 255;
  return v;
}

struct Run {
  const char* name;
  SrTriangleFn fn;
  uint32_t pf;
  bool blend;
};

void measure(GlContext* gc, const Run& run, int size, int left, int top) {
  UrpState& u = gc->urp;
  u.flags.pf = (u.flags.pf & ~(URP_PF_TEXTURE | URP_PF_PERSPECTIVE | URP_PF_FLAT | URP_PF_FOG)) | run.pf;
  u.openMode = GL_TRIANGLES;
  u.depthFromW.depthScale = 0.5f, u.depthFromW.depthOffset = 0.0f;
  gc->sr.sfb.mode = run.blend ? SFB_MODE_BLEND : 0;
  gc->sr.sfb.blendSrc = GL_ONE_MINUS_DST_ALPHA, gc->sr.sfb.blendDst = GL_ONE_MINUS_SRC_COLOR;
  gc->sr.sfb.blendShortcut = SFB_BLEND_GENERAL;
  urpftsFlushPingPongBuffers(gc);
  submittedBytes();
  const int triangles = size > 100 ? 200 : 10000;
  const float x0 = left + 4.0f, y0 = top + 4.0f, e = static_cast<float>(size);
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < triangles; ++i) {
    // Two halves of a size x size square, so each pair covers it once.
    UrpVertex a = vertex(x0, y0, 0.2f, 256, 0, 0, 0, 0), b = vertex(x0 + e, y0, 0.6f, 0, 256, 0, 1, 0),
              c = vertex(x0 + e, y0 + e, 0.9f, 0, 0, 256, 1, 1), d = vertex(x0, y0 + e, 0.4f, 128, 128, 0, 0, 1);
    if (i & 1) run.fn(gc, &a, &c, &d);
    else run.fn(gc, &a, &b, &c);
  }
  urpftsFlushPingPongBuffers(gc);
  const double seconds = secondsSince(start);
  const uint64_t bytes = submittedBytes();
  const double fragments = static_cast<double>(bytes) / 40.0;  // one 10-word point packet each
  std::printf("%-44s %4d x %-4d %12.0f fragments/s %6.2f DMA bytes/fragment\n", run.name, size, size,
              fragments / seconds, fragments > 0 ? static_cast<double>(bytes) / fragments : 0.0);
}

}  // namespace

int main() {
  SetEnvironmentVariableA("Q7150_BOARD", "discard");
  if (!DllInitialize(nullptr, DLL_PROCESS_ATTACH, nullptr)) return 1;
  HWND hwnd = CreateWindowExA(0, "bench", "bench", 0, 16, 24, 300, 300, nullptr, nullptr, nullptr, nullptr);
  HDC hdc = GetDC(hwnd);
  if (!SetPixelFormat(hdc, 1, nullptr)) return 1;
  auto* gc = reinterpret_cast<GlContext*>(DrvCreateLayerContext(hdc, 0));
  if (!gc || !DrvSetContext(hdc, reinterpret_cast<HGLRC>(gc), nullptr)) return 1;
  DispTestRecord(TRUE);
  const RECT w = gc->board.fb->window;
  srResizeBuffers(gc, w.right - w.left, w.bottom - w.top);
  // A 64 x 64 ARGB texture, sampled nearest under GL_MODULATE.
  std::vector<uint32_t> texels(64 * 64);
  for (size_t i = 0; i < texels.size(); ++i) texels[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
  SrTexture t{};
  t.levels[0] = {texels.data(), 64, 64, 6, 6, 0, 64};
  t.texelBits = 32, t.components = 4, t.minFilter = GL_NEAREST, t.envMode = GL_MODULATE;
  t.wrapS = t.wrapT = GL_REPEAT;
  __QL_CurrentTexture(gc, &t);
  const Run runs[] = {
      {"smooth, depth-tested", urpftsSmoothZbufScanTri, 0, false},
      {"affinely textured", urpftsSmoothZbufScanTexTri, URP_PF_TEXTURE, false},
      {"perspective textured", urpftsSmoothZbufScanPerspTexTri, URP_PF_TEXTURE | URP_PF_PERSPECTIVE, false},
      {"smooth, blended in software", urpftsSmoothZbufScanTri, 0, true},
  };
  for (int size : {32, 256})
    for (const Run& r : runs) measure(gc, r, size, w.left, w.top);
  DrvDeleteContext(reinterpret_cast<HGLRC>(gc));
  DllInitialize(nullptr, DLL_PROCESS_DETACH, nullptr);
  return 0;
}
