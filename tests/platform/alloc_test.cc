// With memory running out, every C entry point of the stand-ins reports the
// failure the platform reports (NULL, FALSE, an error code) and leaves its
// state sound for the next call; none lets an exception out into a C
// caller. Each call is swept: its first allocation fails, then its second,
// and so on until it makes no more. This executable replaces the allocation
// operators of the whole process to make them fail.
#include <gtest/gtest.h>
#include <windows.h>
#include <GL/gl.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include "program_window.h"

namespace {
// Makes one chosen allocation fail, and repeats a call with a later one chosen each time. sweep
// sets countdown and then armed; the replaced operators all pass through allocate, which counts
// down, throws at the chosen allocation and records that in hit. sweep reads hit to learn whether
// the call got that far. The three are atomic because the operators serve every thread of the
// process.
std::atomic<bool> armed{false}, hit{false};
std::atomic<long> countdown{0};

void* allocate(size_t n) {
  // fetch_sub returns the value before the subtraction: from 3 it yields 3, 2, 1, so the third
  // allocation fails. Unarmed allocations are not counted.
  if (armed.load() && countdown.fetch_sub(1) == 1) {
    // Disarmed before the throw, so a round has a single failure and whatever handles it can
    // allocate again.
    armed = false;
    hit = true;
    throw std::bad_alloc();
  }
  // malloc(0) may return null, which would pass for exhausted memory, while new must return a
  // valid pointer even for size zero.
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  return p;
}
}  // namespace

void* operator new(size_t n) { return allocate(n); }
void* operator new[](size_t n) { return allocate(n); }
// Shares the countdown with the throwing form but reports the failure as null, since an exception
// leaving a noexcept function would end the process.
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  try {
    return allocate(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
// Every form of new takes its memory from malloc, so every form of delete must give it back with
// free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace {
// Runs the call with its n-th allocation failing, for n from 1 until the
// call makes fewer than n; then once with none failing, which must succeed.
// The call returns whether it succeeded and undoes what it made.
template <class Call>
void sweep(const char* what, Call call) {
  long n = 1;
  // The bound ends the loop for a call that never stops reaching its n-th allocation.
  for (; n < 5000; ++n) {
    hit = false;
    // Set before armed, or an allocation on another thread could count from the last round's
    // leftover value.
    countdown = n;
    armed = true;
    bool threw = false;
    try {
      // The result is ignored here: under a failed allocation the call may fail or recover, but it
      // must not throw.
      call();
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    // Disarmed before the check below, whose message allocates memory itself.
    armed = false;
    EXPECT_FALSE(threw) << what << ": std::bad_alloc out of the call at its allocation " << n;
    // A call with three allocations is hit at n = 1, 2 and 3; at n = 4 nothing fails and the loop
    // ends, so n - 1 is the number of failures tried.
    if (!hit) break;
  }
  EXPECT_LT(n, 5000) << what;
  EXPECT_TRUE(call()) << what << ": fails with memory enough, after " << n - 1 << " failures";
}

TEST(OutOfMemory, KernelObjectsRegistryAndModules) {
  sweep("CreateMutexA", [] {
    HANDLE h = CreateMutexA(nullptr, TRUE, "Q7150Test.Alloc.Mutex");
    return h && CloseHandle(h);
  });
  sweep("CreateEventA", [] {
    HANDLE h = CreateEventA(nullptr, TRUE, FALSE, "Q7150Test.Alloc.Event");
    return h && CloseHandle(h);
  });
  sweep("CreateThread", [] {
    // The wait keeps the new thread's own allocations inside the armed round.
    HANDLE h = CreateThread(nullptr, 0, [](LPVOID) -> DWORD { return 0; }, nullptr, 0, nullptr);
    return h && WaitForSingleObject(h, 5000) == WAIT_OBJECT_0 && CloseHandle(h);
  });
  // The key and its value stay in the registry, because the next sweep opens the key and expects
  // to read 7.
  sweep("RegCreateKeyExA and RegSetValueExA", [] {
    HKEY k;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Q7150Test\\Alloc", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                        nullptr) != ERROR_SUCCESS)
      return false;
    const DWORD v = 7;
    const LONG r = RegSetValueExA(k, "Value", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
    RegCloseKey(k);
    return r == ERROR_SUCCESS;
  });
  sweep("RegOpenKeyExA and RegQueryValueExA", [] {
    HKEY k;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Q7150Test\\Alloc", 0, KEY_READ, &k) != ERROR_SUCCESS)
      return false;
    DWORD v = 0, size = sizeof v;
    const LONG r = RegQueryValueExA(k, "Value", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size);
    RegCloseKey(k);
    return r == ERROR_SUCCESS && v == 7;
  });
  sweep("LoadLibraryA", [] {
    HMODULE m = LoadLibraryA("winmm");
    return m && FreeLibrary(m);
  });
}

TEST(OutOfMemory, WindowsDeviceContextsAndGdiObjects) {
  sweep("RegisterClassA", [] {
    WNDCLASSA c{};
    c.lpfnWndProc = DefWindowProcA;
    c.lpszClassName = "AllocClass";
    // Unregistered in each successful round, since registering the same class name again would
    // fail.
    return RegisterClassA(&c) && UnregisterClassA("AllocClass", nullptr);
  });
  sweep("CreateWindowExA", [] {
    HWND h = CreateWindowExA(0, "alloc", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 32, 32, nullptr, nullptr,
                             nullptr, nullptr);
    return h && DestroyWindow(h);
  });
  ProgramWindow w(0, 0, 32, 32);
  sweep("GetDC and CreateDCA", [&] {
    HDC a = GetDC(w.hwnd), b = CreateDCA("display", nullptr, nullptr, nullptr);
    // Both are requested before either is tested, so the one that was made is still released when
    // the other fails.
    const bool ok = a && b;
    if (a) ReleaseDC(w.hwnd, a);
    if (b) DeleteDC(b);
    return ok;
  });
  sweep("PostMessageA and PeekMessageA", [&] {
    MSG m;
    const bool posted = PostMessageA(w.hwnd, WM_USER, 1, 2);
    // Peeks even if the post reported failure, so that no message stays queued for the next round.
    const bool got = PeekMessageA(&m, nullptr, WM_USER, WM_USER, PM_REMOVE) && m.wParam == 1;
    return posted && got;
  });
  sweep("SetTimer", [&] { return SetTimer(w.hwnd, 3, 1000, nullptr) && KillTimer(w.hwnd, 3); });
  sweep("CreateFontA", [] {
    HFONT f = CreateFontA(12, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "any");
    return f && DeleteObject(f);
  });
  sweep("CreateFontIndirectA, CreateSolidBrush and CreatePalette", [] {
    LOGFONTA lf{};
    LOGPALETTE lp{0x300, 1, {{1, 2, 3, 0}}};
    HGDIOBJ made[] = {CreateFontIndirectA(&lf), CreateSolidBrush(RGB(1, 2, 3)), CreatePalette(&lp)};
    bool ok = true;
    // ok stands last so that short-circuiting cannot skip DeleteObject after an earlier object
    // failed.
    for (HGDIOBJ o : made) ok = o && DeleteObject(o) && ok;
    return ok;
  });
  // A screenshot and the picture shown again: each transfer reads and
  // writes blocks of pixels.
  sweep("memory device contexts, bitmaps and transfers", [&] {
    BITMAPINFO info{};
    // Eight pixels of 24 bits make rows of 24 bytes, already a multiple of four, so the rows need
    // no padding.
    info.bmiHeader = BITMAPINFOHEADER{sizeof info.bmiHeader, 8, 8, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC window = GetWindowDC(w.hwnd), memory = CreateCompatibleDC(window);
    HBITMAP section = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HBITMAP device = CreateCompatibleBitmap(window, 8, 8);
    HGDIOBJ was = memory && section ? SelectObject(memory, section) : nullptr;
    const RECT r{0, 0, 4, 4};
    // The chain stops at the first failure, and the cleanup below tests each handle separately.
    // The two DIB transfers return the number of scan lines, 8 when complete.
    bool ok = window && memory && section && device && was && BitBlt(memory, 0, 0, 8, 8, window, 0, 0, SRCCOPY) &&
              FillRect(memory, &r, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH))) &&
              StretchDIBits(window, 0, 0, 16, 16, 0, 0, 8, 8, bits, &info, DIB_RGB_COLORS, SRCCOPY) == 8 &&
              SetDIBitsToDevice(window, 0, 0, 8, 8, 0, 0, 0, 8, bits, &info, DIB_RGB_COLORS) == 8;
    // Puts the old bitmap back first: GetDIBits requires a bitmap that is not selected into a
    // device context, and a selected one cannot be deleted.
    if (was) SelectObject(memory, was);
    ok = ok && GetDIBits(memory, section, 0, 8, bits, &info, DIB_RGB_COLORS) == 8;
    for (HBITMAP b : {section, device})
      if (b) DeleteObject(b);
    if (memory) DeleteDC(memory);
    if (window) ReleaseDC(w.hwnd, window);
    return ok;
  });
}

TEST(OutOfMemory, TheRuntimeLoadsAndMakesContexts) {
  // Releasing the current context needs neither a window nor a context, so this can run before the
  // test has made either.
  sweep("the runtime's load", [] { return wglMakeCurrent(nullptr, nullptr) != FALSE; });
  ProgramWindow w(0, 0, 32, 32);
  sweep("wglCreateContext", [&] {
    HGLRC rc = wglCreateContext(w.hdc);
    return rc && wglDeleteContext(rc);
  });
  // Made outside the sweep, so the rounds share one context and only binding, drawing and swapping
  // are subject to failure.
  HGLRC rc = wglCreateContext(w.hdc);
  sweep("drawing and swapping (the display's requests)", [&] {
    const bool made = wglMakeCurrent(w.hdc, rc);
    glClear(GL_COLOR_BUFFER_BIT);
    const bool swapped = SwapBuffers(w.hdc);
    glGetError();
    // A failed bind or swap skips the release, which may leave the context current; the next round
    // binds the same one again, and the final successful call releases it before it is deleted.
    return made && swapped && wglMakeCurrent(nullptr, nullptr);
  });
  EXPECT_TRUE(wglDeleteContext(rc));
}
}  // namespace
