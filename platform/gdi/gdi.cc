// Device contexts bound to a window, to the display or to a bitmap (memory
// device contexts), pixel formats, stock objects, fonts, brushes and
// palettes, and ExtEscape routed to the display driver. The windows
// themselves are in user.cc, bitmaps in bitmap.cc.
#include <windows.h>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <strings.h>
#include <type_traits>
#include <vector>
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
bool stockPalette(HGDIOBJ o) { return o == stock + DEFAULT_PALETTE; }

struct DeviceContext {
  HWND hwnd;  // null for the display and for a memory device context
  bool kept = false;  // a window's or a class's own: released only with them
  HGDIOBJ font = stock + SYSTEM_FONT;
  HGDIOBJ brush = stock + WHITE_BRUSH;
  HGDIOBJ palette = stock + DEFAULT_PALETTE;
  HGDIOBJ bitmap = nullptr;  // a memory device context's: what it draws into
};

// A font a program created: what it asked for. It draws with the system's
// glyphs whatever that was.
struct Font {
  int height, width, weight;
};
struct Brush {
  COLORREF color;
};
// A palette a program created. The display is true colour: the entries are
// kept and change nothing shown.
struct Palette {
  std::vector<PALETTEENTRY> entries;
};

std::mutex& lock = gdiLock;
std::set<DeviceContext*> dcs;
std::set<Font*> fonts;
std::set<Brush*> brushes;
std::set<Palette*> palettes;

template <class T>
bool isIn(const std::set<T*>& set, HGDIOBJ o) {
  return set.count(static_cast<T*>(o)) != 0;
}
// A new object of a program's; gdiLock held.
template <class H, class T>
H keep(std::set<T*>& set, T object) {
  auto o = std::make_unique<T>(std::move(object));
  set.insert(o.get());
  return reinterpret_cast<H>(o.release());
}

GdiWindow* window(HWND h) { return GdiFindWindow(h); }
DeviceContext* dc(HDC h) {
  auto* d = reinterpret_cast<DeviceContext*>(h);
  return dcs.count(d) ? d : nullptr;
}
HDC newDC(HWND hwnd, bool kept = false) { return keep<HDC>(dcs, DeviceContext{hwnd, kept}); }
void endDC(DeviceContext* d) {
  if (d->bitmap) GdiSetBitmapSelection(d->bitmap, nullptr);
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

// A window's whole area is its client area: its window device context is
// one like GetDC's, but never the window's own.
extern "C" HDC GetWindowDC(HWND hwnd) {
  return NtGuard<HDC>(nullptr, [&]() -> HDC {
    std::lock_guard<std::mutex> g(lock);
    if (hwnd == GdiDesktop()) hwnd = nullptr;
    if (hwnd && !window(hwnd)) return nullptr;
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

// Every device context here is of the display, so a memory device context is
// compatible with any; it starts with the default bitmap.
extern "C" HDC CreateCompatibleDC(HDC hdc) {
  return NtGuard<HDC>(nullptr, [&]() -> HDC {
    std::lock_guard<std::mutex> g(lock);
    if (hdc && !dc(hdc)) return nullptr;
    HDC m = newDC(nullptr);
    dc(m)->bitmap = GdiDefaultBitmap();
    return m;
  });
}

extern "C" HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
  return NtGuard<HBITMAP>(nullptr, [&]() -> HBITMAP {
    std::lock_guard<std::mutex> g(lock);
    DeviceContext* d = dc(hdc);
    if (!d || width < 0 || height < 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    if (width == 0 || height == 0) return static_cast<HBITMAP>(GdiNewDeviceBitmap(1, 1, true));
    return static_cast<HBITMAP>(d->bitmap ? GdiNewBitmapLike(d->bitmap, width, height)
                                          : GdiNewDeviceBitmap(width, height, false));
  });
}

bool GdiSurfaceOf(HDC hdc, GdiSurface* s) {
  DeviceContext* d = dc(hdc);
  if (!d) return false;
  *s = GdiSurface{};
  if (d->bitmap) return GdiBitmapPixels(d->bitmap, &s->pixels);
  s->screen = true;
  if (!d->hwnd) {
    LONG w, h;
    DispGetScreenSize(&w, &h);
    s->area = RECT{0, 0, w, h};
    return true;
  }
  GdiWindow* w = window(d->hwnd);
  if (w) s->area = w->rect;
  return w != nullptr;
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
    return keep<HFONT>(fonts, Font{height, width, weight});
  });
}

extern "C" HFONT CreateFontIndirectA(const LOGFONTA* f) {
  if (!f) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateFontA(f->lfHeight, f->lfWidth, f->lfEscapement, f->lfOrientation, f->lfWeight, f->lfItalic,
                     f->lfUnderline, f->lfStrikeOut, f->lfCharSet, f->lfOutPrecision, f->lfClipPrecision,
                     f->lfQuality, f->lfPitchAndFamily, f->lfFaceName);
}

extern "C" HBRUSH CreateSolidBrush(COLORREF color) {
  return NtGuard<HBRUSH>(nullptr, [&]() -> HBRUSH {
    std::lock_guard<std::mutex> g(lock);
    return keep<HBRUSH>(brushes, Brush{color});
  });
}

namespace {
// The system's colours by COLOR_ index, 0xRRGGBB: the classic scheme.
constexpr DWORD kSystemColours[] = {
    0xC0C0C0, 0x008080, 0x000080, 0x808080, 0xC0C0C0, 0xFFFFFF, 0x000000, 0x000000, 0x000000,
    0xFFFFFF, 0xC0C0C0, 0xC0C0C0, 0x808080, 0x000080, 0xFFFFFF, 0xC0C0C0, 0x808080, 0x808080,
    0x000000, 0xC0C0C0, 0xFFFFFF, 0x000000, 0xC0C0C0, 0x000000, 0xFFFFE1};
}  // namespace

// A COLORREF (0x00BBGGRR); 0 for an index the system has no colour for.
extern "C" DWORD GetSysColor(int index) {
  if (index < 0 || index >= static_cast<int>(std::size(kSystemColours))) return 0;
  const DWORD c = kSystemColours[index];
  return RGB(c >> 16 & 0xFF, c >> 8 & 0xFF, c & 0xFF);
}

// A brush may also be a system colour's index plus one, as a window class's
// background and FillRect take it.
bool GdiBrushFill(HBRUSH brush, bool* fills, DWORD* rgb) {
  // WHITE_BRUSH to BLACK_BRUSH, then NULL_BRUSH that fills nothing.
  static constexpr DWORD kStockColours[] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0x000000};
  static_assert(std::size(kStockColours) == NULL_BRUSH);
  const uintptr_t value = reinterpret_cast<uintptr_t>(brush);
  if (value >= 1 && value <= std::size(kSystemColours)) {
    *fills = true;
    *rgb = kSystemColours[value - 1];
    return true;
  }
  if (stockBrush(brush)) {
    const auto at = static_cast<size_t>(reinterpret_cast<const char*>(brush) - stock);
    *fills = at < std::size(kStockColours);
    if (*fills) *rgb = kStockColours[at];
    return true;
  }
  if (!isIn(brushes, brush)) return false;
  const COLORREF c = reinterpret_cast<Brush*>(brush)->color;
  *fills = true;
  *rgb = DWORD(GetRValue(c)) << 16 | DWORD(GetGValue(c)) << 8 | GetBValue(c);
  return true;
}

// A bitmap goes into a memory device context only, and into one at a time.
extern "C" HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
  std::lock_guard<std::mutex> g(lock);
  DeviceContext* d = dc(hdc);
  HGDIOBJ* slot = nullptr;
  if (d && (stockFont(object) || isIn(fonts, object))) slot = &d->font;
  else if (d && (stockBrush(object) || isIn(brushes, object))) slot = &d->brush;
  else if (d && d->bitmap && GdiIsBitmap(object) && !GdiBitmapSelectedIn(object)) slot = &d->bitmap;
  else if (d && d->bitmap == object) return object;
  if (!slot) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  HGDIOBJ was = *slot;
  *slot = object;
  if (slot == &d->bitmap) GdiSetBitmapSelection(was, nullptr), GdiSetBitmapSelection(object, hdc);
  return was;
}

extern "C" HPALETTE CreatePalette(const LOGPALETTE* p) {
  return NtGuard<HPALETTE>(nullptr, [&]() -> HPALETTE {
    if (!p || p->palNumEntries == 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    std::lock_guard<std::mutex> g(lock);
    return keep<HPALETTE>(palettes, Palette{{p->palPalEntry, p->palPalEntry + p->palNumEntries}});
  });
}

extern "C" HPALETTE SelectPalette(HDC hdc, HPALETTE palette, BOOL) {
  std::lock_guard<std::mutex> g(lock);
  DeviceContext* d = dc(hdc);
  if (!d || !(stockPalette(palette) || isIn(palettes, palette))) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  HGDIOBJ was = d->palette;
  d->palette = palette;
  return static_cast<HPALETTE>(was);
}

extern "C" UINT RealizePalette(HDC hdc) { return GdiIsDC(hdc) ? 0 : GDI_ERROR; }

// Stock objects are never deleted, nor is a bitmap selected in a device
// context; a font, brush or palette still selected in one leaves it with
// the stock object of its kind.
extern "C" BOOL DeleteObject(HGDIOBJ object) {
  std::lock_guard<std::mutex> g(lock);
  if (stockFont(object) || stockBrush(object) || stockPalette(object)) return TRUE;
  if (GdiBitmapSelectedIn(object)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (GdiDeleteBitmap(object)) return TRUE;
  auto end = [&](auto& set, HGDIOBJ DeviceContext::*slot, HGDIOBJ instead) {
    auto it = set.find(static_cast<typename std::remove_reference_t<decltype(set)>::key_type>(object));
    if (it == set.end()) return false;
    for (DeviceContext* d : dcs)
      if (d->*slot == object) d->*slot = instead;
    delete *it;
    set.erase(it);
    return true;
  };
  if (end(fonts, &DeviceContext::font, stock + SYSTEM_FONT) ||
      end(brushes, &DeviceContext::brush, stock + WHITE_BRUSH) || end(palettes, &DeviceContext::palette, stock + DEFAULT_PALETTE))
    return TRUE;
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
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
    // The fields dmFields names, each given as 0 the one in use (a mode that
    // names none gives those it sets); a refresh not given, or 0, is the
    // new mode's default, or the one in use where size and depth stay.
    DispMode m = now;
    auto take = [dm](LONG& field, DWORD bit, DWORD value) {
      const bool named = dm->dmFields ? (dm->dmFields & bit) != 0 : true;
      if (named && value) field = static_cast<LONG>(value);
      return named && value;
    };
    take(m.width, DM_PELSWIDTH, dm->dmPelsWidth);
    take(m.height, DM_PELSHEIGHT, dm->dmPelsHeight);
    take(m.bitsPerPixel, DM_BITSPERPEL, dm->dmBitsPerPel);
    const bool same = m.width == now.width && m.height == now.height && m.bitsPerPixel == now.bitsPerPixel;
    if (!take(m.refresh, DM_DISPLAYFREQUENCY, dm->dmDisplayFrequency) && !same) m.refresh = 0;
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
