// The display driver's copy request sent by a program straight to its window,
// as any user-mode program may: how long one request takes (and so holds the
// display lock) for a screen-sized copy, for the largest size it accepts, and
// for one that lies off the screen.
#include <windows.h>
#include <GL/gl.h>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include "display/display_test.h"
#include "oglnt/glescape.h"
#include "program_window.h"

namespace {
constexpr int kRequests = 64;

void measure(HDC hdc, const char* name, GlCopyPixelsIn r) {
  int accepted = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRequests; ++i)
    accepted += ExtEscape(hdc, OPENGL_CMD, sizeof r, reinterpret_cast<LPCSTR>(&r), 0, nullptr) > 0;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%-44s %9.3f ms/request (%d of %d accepted)\n", name, 1e3 * seconds / kRequests, accepted, kRequests);
}
}  // namespace

int main() {
  ProgramWindow window(0, 0, 640, 480, {}, "bench");
  if (!window.format) return 1;
  HGLRC rc = wglCreateContext(window.hdc);
  if (!rc || !wglMakeCurrent(window.hdc, rc)) return 1;
  // The context's shared block, as its first submission names it.
  DispTestRecord(TRUE);
  glClear(GL_COLOR_BUFFER_BIT);
  glFlush();
  GlWord shared = 0;
  for (const DispRequest& q : DispTestTakeRequests())
    if (q.subCommand == OGLCMD_FLUSH_DMA) std::memcpy(&shared, q.in.data() + offsetof(UrpFlushDmaRequest, sharedHw), 4);
  DispTestRecord(FALSE);
  if (!shared) return 1;
  const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  GlCopyPixelsIn r{};
  r.hdr = GlCmdHeader{OGLCMD_COPY_PIXELS, 1, 0, 0};
  r.sharedHw = shared;
  r.readCode = r.drawCode = 3;  // back to back
  r.dstX = 1, r.dstTop = 1;
  r.width = sw, r.height = sh;
  measure(window.hdc, "screen-sized copy, one pixel down and right", r);
  r.width = r.height = 8192;
  measure(window.hdc, "8192 x 8192 copy, one pixel down and right", r);
  r.srcX = 0x7FFFFFFF;
  measure(window.hdc, "8192 x 8192 copy from x 0x7FFFFFFF (refused)", r);
  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(rc);
  return 0;
}
