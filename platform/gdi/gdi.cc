// Device contexts bound to a window or to the display, pixel formats, stock
// objects, and ExtEscape routed to the display driver. The windows themselves
// are in user.cc.
#include <windows.h>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <strings.h>
#include "display/display.h"
#include "gdi_internal.h"
#include "gdi_test.h"
#include "loader.h"
#include "nt_guard.h"

namespace {
// Stock objects are handles to nothing but their place in this table.
char stock[20];
bool stockFont(HGDIOBJ o) {
  const char* p = static_cast<const char*>(o);
  return p >= stock + OEM_FIXED_FONT && p <= stock + DEFAULT_GUI_FONT && p != stock + 15;  // 15 is the palette
}
bool stockBrush(HGDIOBJ o) {
  const char* p = static_cast<const char*>(o);
  return p >= stock + WHITE_BRUSH && p <= stock + NULL_BRUSH;
}

struct DeviceContext {
  HWND hwnd;  // null for the display
  bool kept = false;  // a window's or a class's own: released only with them
  HGDIOBJ font = stock + SYSTEM_FONT;
  HGDIOBJ brush = stock + WHITE_BRUSH;
};

// A font a program created: what it asked for. It draws with the system's
// glyphs whatever that was.
struct Font {
  int height, width, weight;
};

std::mutex& lock = gdiLock;
std::set<DeviceContext*> dcs;
std::set<Font*> fonts;

GdiWindow* window(HWND h) { return GdiFindWindow(h); }
DeviceContext* dc(HDC h) {
  auto* d = reinterpret_cast<DeviceContext*>(h);
  return dcs.count(d) ? d : nullptr;
}
HDC newDC(HWND hwnd, bool kept = false) {
  auto d = std::make_unique<DeviceContext>(DeviceContext{hwnd, kept});
  dcs.insert(d.get());
  return reinterpret_cast<HDC>(d.release());
}
void endDC(DeviceContext* d) {
  dcs.erase(d);
  delete d;
}
}  // namespace

HDC GdiKeptDC(HWND h) { return newDC(h, true); }

void GdiEndKeptDC(HDC hdc) {
  if (DeviceContext* d = dc(hdc)) endDC(d);
}

// The desktop's device context is the display's.
extern "C" HDC GetDC(HWND hwnd) {
  return NtGuard<HDC>(nullptr, [&]() -> HDC {
    std::lock_guard<std::mutex> g(lock);
    if (hwnd == GdiDesktop()) hwnd = nullptr;
    GdiWindow* w = hwnd ? window(hwnd) : nullptr;
    if (hwnd && !w) return nullptr;
    if (DeviceContext* kept = w ? dc(w->keptDC) : nullptr) {
      kept->hwnd = hwnd;  // a class's context is the window's that asked last
      return w->keptDC;
    }
    return newDC(hwnd);
  });
}

// A window's or a class's own device context stays as it is.
extern "C" int ReleaseDC(HWND, HDC hdc) {
  std::lock_guard<std::mutex> g(lock);
  DeviceContext* d = dc(hdc);
  if (!d) return 0;
  if (!d->kept) endDC(d);
  return 1;
}

extern "C" HDC CreateDCA(LPCSTR driver, LPCSTR, LPCSTR, const void*) {
  return NtGuard<HDC>(nullptr, [&]() -> HDC {
    if (!driver || strcasecmp(driver, "display") != 0) return nullptr;
    std::lock_guard<std::mutex> g(lock);
    return newDC(nullptr);
  });
}

extern "C" BOOL DeleteDC(HDC hdc) {
  std::lock_guard<std::mutex> g(lock);
  DeviceContext* d = dc(hdc);
  if (!d || d->kept) return FALSE;
  endDC(d);
  return TRUE;
}

extern "C" HWND WindowFromDC(HDC hdc) {
  std::lock_guard<std::mutex> g(lock);
  DeviceContext* d = dc(hdc);
  return d ? d->hwnd : nullptr;
}

extern "C" int GetPixelFormat(HDC hdc) {
  std::lock_guard<std::mutex> g(lock);
  DeviceContext* d = dc(hdc);
  GdiWindow* w = d ? window(d->hwnd) : nullptr;
  return w ? w->pixelFormat : 0;
}

extern "C" int DescribePixelFormat(HDC hdc, int format, UINT bytes, LPPIXELFORMATDESCRIPTOR pfd) {
  {
    std::lock_guard<std::mutex> g(lock);
    if (!dc(hdc)) return 0;
  }
  int n = DispDescribePixelFormat(0, 0, nullptr);
  if (!pfd) return n;
  if (format < 1 || format > n) {
    SetLastError(ERROR_INVALID_PIXEL_FORMAT);
    return 0;
  }
  return DispDescribePixelFormat(format, bytes, pfd);
}

extern "C" BOOL SetPixelFormat(HDC hdc, int format, const PIXELFORMATDESCRIPTOR*) {
  std::lock_guard<std::mutex> g(lock);
  DeviceContext* d = dc(hdc);
  GdiWindow* w = d ? window(d->hwnd) : nullptr;
  if (!w || format < 1 || format > DispDescribePixelFormat(0, 0, nullptr)) {
    SetLastError(ERROR_INVALID_PIXEL_FORMAT);
    return FALSE;
  }
  if (w->pixelFormat && w->pixelFormat != format) {  // a window's format is set once
    SetLastError(ERROR_INVALID_PIXEL_FORMAT);
    return FALSE;
  }
  w->pixelFormat = format;
  return TRUE;
}

// The format that meets the request best: required flags and type first, then
// the closest colour depth and the most of each requested buffer.
extern "C" int ChoosePixelFormat(HDC hdc, const PIXELFORMATDESCRIPTOR* want) {
  if (!want) return 0;
  int n = DescribePixelFormat(hdc, 1, 0, nullptr);
  int best = 0;
  long bestScore = -1;
  for (int i = 1; i <= n; ++i) {
    PIXELFORMATDESCRIPTOR p;
    DispDescribePixelFormat(i, sizeof p, &p);
    DWORD need = want->dwFlags & (PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DRAW_TO_BITMAP | PFD_SUPPORT_GDI);
    if ((p.dwFlags & need) != need || p.iPixelType != want->iPixelType) continue;
    if (!(want->dwFlags & PFD_DOUBLEBUFFER_DONTCARE) &&
        ((p.dwFlags ^ want->dwFlags) & PFD_DOUBLEBUFFER))
      continue;
    if (!(want->dwFlags & PFD_STEREO_DONTCARE) && ((p.dwFlags ^ want->dwFlags) & PFD_STEREO)) continue;
    long score = 1000;
    score -= 4 * std::labs(static_cast<long>(p.cColorBits) - want->cColorBits);
    // A buffer asked for: one as deep or deeper, else the deepest one short
    // of it, before none at all.
    auto buffer = [&](BYTE have, BYTE asked) {
      score += asked ? (have >= asked ? 100 : have ? 50 - (asked - have) : -200) : (have ? -1 : 0);
    };
    buffer(p.cDepthBits, want->cDepthBits);
    buffer(p.cStencilBits, want->cStencilBits);
    buffer(p.cAlphaBits, want->cAlphaBits);
    buffer(p.cAccumBits, want->cAccumBits);
    if (score > bestScore) bestScore = score, best = i;
  }
  return best;
}

extern "C" HGDIOBJ GetStockObject(int object) {
  return object >= 0 && object < static_cast<int>(sizeof stock) ? &stock[object] : nullptr;
}

extern "C" HFONT CreateFontA(int height, int width, int, int, int weight, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD,
                             DWORD, DWORD, LPCSTR) {
  return NtGuard<HFONT>(nullptr, [&]() -> HFONT {
    std::lock_guard<std::mutex> g(lock);
    auto f = std::make_unique<Font>(Font{height, width, weight});
    fonts.insert(f.get());
    return reinterpret_cast<HFONT>(f.release());
  });
}

extern "C" HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
  std::lock_guard<std::mutex> g(lock);
  DeviceContext* d = dc(hdc);
  HGDIOBJ* slot = nullptr;
  if (d && (stockFont(object) || fonts.count(static_cast<Font*>(object)))) slot = &d->font;
  else if (d && stockBrush(object)) slot = &d->brush;
  if (!slot) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  HGDIOBJ was = *slot;
  *slot = object;
  return was;
}

// Stock objects are never deleted; a font still selected in a device context
// leaves it with the system font.
extern "C" BOOL DeleteObject(HGDIOBJ object) {
  std::lock_guard<std::mutex> g(lock);
  if (stockFont(object) || stockBrush(object) || GdiDeleteBitmap(object)) return TRUE;
  auto* f = static_cast<Font*>(object);
  if (!fonts.erase(f)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  for (DeviceContext* d : dcs)
    if (d->font == object) d->font = stock + SYSTEM_FONT;
  delete f;
  return TRUE;
}

extern "C" int GetDeviceCaps(HDC hdc, int index) {
  DispMode m;
  DispCurrentMode(&m);
  switch (index) {
    case HORZRES: return m.width;
    case VERTRES: return m.height;
    case BITSPIXEL: return m.bitsPerPixel;
    case PLANES: return 1;
    case VREFRESH: return m.refresh;
    default: return 0;
  }
}

// Display settings come from the display driver's modes, which are the
// miniport's valid modes.
extern "C" BOOL EnumDisplaySettingsA(LPCSTR, DWORD n, LPDEVMODEA dm) {
  return NtGuard<BOOL>(FALSE, [&]() -> BOOL {
    if (!dm) return FALSE;
    DispMode m;
    if (n == ENUM_CURRENT_SETTINGS) DispCurrentMode(&m);
    else if (!DispEnumMode(n, &m)) return FALSE;
    dm->dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
    dm->dmBitsPerPel = static_cast<DWORD>(m.bitsPerPixel);
    dm->dmPelsWidth = static_cast<DWORD>(m.width);
    dm->dmPelsHeight = static_cast<DWORD>(m.height);
    dm->dmDisplayFrequency = static_cast<DWORD>(m.refresh);
    return TRUE;
  });
}

namespace {
// The mode a change without CDS_UPDATEREGISTRY replaced, until a null mode
// asks for it back. gdiLock guards it.
bool temporaryMode = false;
DispMode registryMode;
}  // namespace

extern "C" LONG ChangeDisplaySettingsA(LPDEVMODEA dm, DWORD flags) {
  return NtGuard<LONG>(DISP_CHANGE_FAILED, [&]() -> LONG {
    DispMode now;
    DispCurrentMode(&now);
    if (!dm) {
      DispMode back;
      {
        std::lock_guard<std::mutex> g(lock);
        if (!temporaryMode) return DISP_CHANGE_SUCCESSFUL;
        temporaryMode = false;
        back = registryMode;
      }
      return DispChangeMode(&back, FALSE, FALSE);
    }
    DispMode m = now;
    auto take = [](LONG& field, DWORD value) {
      if (value) field = static_cast<LONG>(value);
    };
    take(m.width, dm->dmPelsWidth);
    take(m.height, dm->dmPelsHeight);
    take(m.bitsPerPixel, dm->dmBitsPerPel);
    take(m.refresh, dm->dmDisplayFrequency);
    const bool test = (flags & CDS_TEST) != 0, keep = (flags & CDS_UPDATEREGISTRY) != 0;
    const LONG r = DispChangeMode(&m, test, keep);
    if (r == DISP_CHANGE_SUCCESSFUL && !test) {
      std::lock_guard<std::mutex> g(lock);
      if (keep) temporaryMode = false;
      else if (!temporaryMode) temporaryMode = true, registryMode = now;
    }
    return r;
  });
}

extern "C" int ExtEscape(HDC hdc, int escape, int inSize, LPCSTR in, int outSize, LPSTR out) {
  return NtGuard<int>(-1, [&]() -> int {
    NtStopIfEnding();
    DispTarget t{};
    {
      std::lock_guard<std::mutex> g(lock);
      DeviceContext* d = dc(hdc);
      if (!d) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
      }
      GdiWindow* w = window(d->hwnd);
      if (d->hwnd && !w) return -1;  // the window was destroyed
      t.hwnd = d->hwnd;
      t.pixelFormat = w ? w->pixelFormat : 0;
    }
    return DispEscape(hdc, &t, escape, inSize, in, outSize, out);
  });
}

bool GdiIsDC(HDC hdc) {
  std::lock_guard<std::mutex> g(lock);
  return dc(hdc) != nullptr;
}

extern "C" int GdiTestLiveDCs(void) {
  std::lock_guard<std::mutex> g(lock);
  return static_cast<int>(dcs.size());
}
