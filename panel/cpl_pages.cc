// The information page and the settings sheet's pages: System Settings,
// Applications and Monitor Settings. Every page edits the settings record
// and tells the sheet of each change; the record is written at apply.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <winver.h>
#include "cpl.h"

namespace {
// ---- Common -----------------------------------------------------------------------------
void loadString(UINT id, char* buffer, int size) { LoadStringA(CplResource, id, buffer, size); }

// Runs the panel's four dialog pages. Each page procedure offers a message to CplPageHelp first,
// then looks at the sheet's notifications, then at ordinary dialog messages. System Settings and
// Applications share CplRecord and redraw from it on PSN_SETACTIVE, so an edit on one shows on the
// other when it is activated. The information page collects driver, screen and registry values and
// remembers whether one of its buttons asked for a restart. The monitor page works from a table of
// modes, with CplMonitorIndex as the chosen row.
constexpr DWORD kInformationHelp[] = {CPL_IDC_CONFIGURE, 0x55, CPL_IDC_FACTORY, 0x54, CPL_IDC_INFO_VALUES, 0x32, CPL_IDC_INFO_LABELS, 0x32, 0, 0};
// The help tables hold pairs of control id and help context number, and the zero pair ends each
// one. CplPageHelp passes the whole table to WinHelp, which finds the control in it.
constexpr DWORD kSystemHelp[] = {CPL_IDC_NO_SYNC, 0x63, CPL_IDC_SYNC, 0x64, CPL_IDC_GAMMA, 0x65, CPL_IDC_OVERLAY4, 0x6A, CPL_IDC_OVERLAY8, 0x66, CPL_IDC_STENCIL, 0x67, CPL_IDC_TEXELS32, 0x5E,
                                 CPL_IDC_DDC, 0x60, CPL_IDC_HW_CURSOR, 0x68, CPL_IDC_ALPHA, 0x69, CPL_IDC_QUALITY_GROUP, 0x5D, CPL_IDC_BUFFER_GROUP, 0x62, CPL_IDC_ADVANCED_GROUP, 0x61, CPL_IDC_STEREO, 0x6C,
                                 0,    0};
constexpr DWORD kApplicationsHelp[] = {CPL_IDC_APP_NONE, 0xC,  CPL_IDC_APP_AUTOCAD, 0xB, CPL_IDC_APP_AVS, 0xB, CPL_IDC_APP_CATIA, 0xB, CPL_IDC_APP_IDEAS, 0xB, CPL_IDC_APP_MAYA, 0xB,
                                       CPL_IDC_APP_MICROSTATION, 0xB,  CPL_IDC_APP_PROENGINEER, 0xB, CPL_IDC_APP_SOFTIMAGE, 0xB, CPL_IDC_APP_SOLIDDESIGNER, 0xB, CPL_IDC_APP_SOLIDWORKS, 0xB, CPL_IDC_APP_UNIGRAPHICS, 0xB,
                                       CPL_IDC_APP_STUDIOMAX, 0xB,  CPL_IDC_APP_GENERIC, 0xB, CPL_IDC_APP_GROUP, 0,   0,    0};
constexpr DWORD kMonitorHelp[] = {CPL_IDC_MONITOR_LIST, 0x6E, CPL_IDC_MONITOR_INFO, 0x6F, CPL_IDC_MODES_GROUP, 0x70, 0, 0};

// ---- Information page ---------------------------------------------------------------------
constexpr char kDriversKey[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\OpenGLDrivers";
// The version text is looked up under this one language and code page, so a DLL without that block
// counts as having no version.
constexpr char kVersionPath[] = "\\StringFileInfo\\040904B0\\ProductVersion";
// Set when a button on the information page reports that a restart is needed, and used up by the
// next PSN_APPLY.
ULONG informationRestart = 0;

// Copies the first `limit` bytes of a value into out (at least `limit` bytes);
// a longer value is read whole first, since a short buffer gets none of it.
// The bytes copied, 0 when the value is absent.
DWORD readPrefix(HKEY key, const char* name, BYTE* out, DWORD limit) {
  DWORD n = 0;
  // A query without a buffer returns only the size. If the value grows before the second query,
  // that one fails and the result is 0, as for an absent value.
  if (RegQueryValueExA(key, name, nullptr, nullptr, nullptr, &n) != ERROR_SUCCESS || !n) return 0;
  std::unique_ptr<BYTE[]> data(new (std::nothrow) BYTE[n]);
  if (!data || RegQueryValueExA(key, name, nullptr, nullptr, data.get(), &n) != ERROR_SUCCESS) return 0;
  if (n > limit) n = limit;
  std::memcpy(out, data.get(), n);
  return n;
}

// The first size - 1 bytes of a text value, terminated.
void readText(HKEY key, const char* name, char* out, DWORD size) {
  // Registry text need not end in a NUL, so one byte is held back for it. An absent value gives n
  // = 0 and therefore an empty string.
  DWORD n = readPrefix(key, name, reinterpret_cast<BYTE*>(out), size - 1);
  out[n] = 0;
}

// The first `bytes` bytes of a UTF-16 value (as the miniport writes it), as text.
void readWideText(HKEY key, const char* name, char* out, DWORD bytes) {
  BYTE data[128] = {};
  DWORD n = readPrefix(key, name, data, bytes < sizeof data ? bytes : sizeof data), o = 0;
  // The loop ends at a UTF-16 NUL or before an odd last byte. Two bytes become one character, so
  // out needs bytes / 2 + 1 places: a limit of 100 bytes fits a buffer of 51. Characters above
  // 0xFF turn into '?'.
  for (DWORD i = 0; i + 1 < n && (data[i] || data[i + 1]); i += 2)
    out[o++] = data[i + 1] ? '?' : static_cast<char>(data[i]);
  out[o] = 0;
}

// "%c.%c (Build %s)" from characters 10, 11 and 15 on of the version text;
// a position past the end of a shorter text is left out.
void versionText(const char* v, char* out, size_t size) {
  size_t n = std::strlen(v);
  // Both are strings rather than single characters so that a missing position prints as nothing.
  // The text "0123456789abcdefgh" gives "a.b (Build fgh)", while an empty text gives ". (Build )".
  char major[2] = {n > 10 ? v[10] : '\0', '\0'}, minor[2] = {n > 11 ? v[11] : '\0', '\0'};
  std::snprintf(out, size, "%s.%s (Build %s)", major, minor, n > 15 ? v + 15 : "");
}

// The OpenGL driver's DLL and its version text; false when not found.
bool driverVersion(char* dll, size_t dllSize, char* version, size_t versionSize) {
  char name[101];
  if (!CplGetDriverName(name, sizeof name)) return false;
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kDriversKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
  char file[101];
  // The driver name is the name of a registry value, and the data of that value is the DLL's name
  // without its extension.
  readText(key, name, file, sizeof file);
  RegCloseKey(key);
  std::snprintf(dll, dllSize, "%s.dll", file);
  // The system folder must fit with room for the file's name; a longer one
  // returns the size it needs and leaves the buffer unset.
  char path[MAX_PATH + 128];
  const UINT n = GetSystemDirectoryA(path, sizeof path);
  if (n == 0 || n >= sizeof path) return false;
  const int written = std::snprintf(path + n, sizeof path - n, "\\%s", dll);
  if (written < 0 || size_t(written) >= sizeof path - n) return false;
  // The version block as large as the file says it is.
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeA(path, &handle);
  if (!size) return false;
  std::unique_ptr<char[]> block(new (std::nothrow) char[size]);
  if (!block || !GetFileVersionInfoA(path, handle, size, block.get())) return false;
  void* text = nullptr;
  UINT length = 0;
  // The text pointer leads into block, so it has to be formatted before block is released at the
  // return.
  if (!VerQueryValueA(block.get(), kVersionPath, &text, &length) || !text) return false;
  versionText(static_cast<const char*>(text), version, versionSize);
  return true;
}
}  // namespace

void CplFillInformation(HWND page) {
  char lines[2][192];
  // Both lines start with the "not available" text and are replaced together, only when the whole
  // version lookup succeeds.
  loadString(CPL_STR_NOT_AVAILABLE, lines[0], sizeof lines[0]);
  loadString(CPL_STR_NOT_AVAILABLE, lines[1], sizeof lines[1]);
  char dll[112], version[64];
  if (driverVersion(dll, sizeof dll, version, sizeof version)) {
    std::snprintf(lines[0], sizeof lines[0], "q7150.Sys  %s\n", version);
    std::snprintf(lines[1], sizeof lines[1], "%s  %s\n", dll, version);
  }
  char text[1024];
  std::snprintf(text, sizeof text, "%s%s", lines[0], lines[1]);
  HKEY key;
  // Without the device key the page shows just the two driver lines; the screen values are left
  // out too, since they are part of the same formatted text.
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, MP_DEVICE_KEY, 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
    HDC dc = GetDC(nullptr);
    long width = GetDeviceCaps(dc, HORZRES), height = GetDeviceCaps(dc, VERTRES);
    long bits = GetDeviceCaps(dc, BITSPIXEL), refresh = GetDeviceCaps(dc, VREFRESH);
    ReleaseDC(nullptr, dc);
    char description[51], chip[51], dac[51];
    readText(key, "Device Description", description, sizeof description);
    readWideText(key, "HardwareInformation.ChipType", chip, 100);
    readWideText(key, "HardwareInformation.DacType", dac, 100);
    // Both start at zero so that they hold a defined number even if a read stores nothing.
    ULONG memory = 0, texture = 0;
    CplReadValue(key, "HardwareInformation.MemorySize", &memory);
    CplReadValue(key, "TextureMemoryMegs", &texture);
    RegCloseKey(key);
    size_t used = std::strlen(text);
    // The text is appended after the driver lines, with the remaining space as its limit. Video
    // memory is stored in bytes and divided down, so 16777216 prints as 16 MB, while the texture
    // size is already in megabytes.
    std::snprintf(text + used, sizeof text - used, "%ld x %ld\n%ld\n%ld\n%s\n%ld MB Video / %ld MB Texture\n%s\n%s\n%s",
                  width, height, bits, refresh, description, static_cast<long>(memory / 1048576),
                  static_cast<long>(texture), "1.1", chip, dac);
  }
  SetDlgItemTextA(page, CPL_IDC_INFO_VALUES, text);
}

UINT CplNotifyCode(UINT message, LPARAM lParam) {
  // Property-sheet notification codes are nonzero, so the 0 returned for other messages matches no
  // case in the callers' switches.
  return message == WM_NOTIFY && lParam ? reinterpret_cast<const NMHDR*>(lParam)->code : 0;
}

void CplTellChanged(HWND page) {
  // The parent of a page is the sheet, and PSM_CHANGED makes it enable the Apply button.
  SendMessageA(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
}

bool CplPageHelp(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, UINT keyString, const DWORD* contexts) {
  ULONG_PTR table = reinterpret_cast<ULONG_PTR>(contexts);
  if (CplNotifyCode(message, lParam) == PSN_HELP) {
    char key[96];
    loadString(keyString, key, sizeof key);
    WinHelpA(dialog, CplHelpFile, HELP_KEY, reinterpret_cast<ULONG_PTR>(key));
    return true;
  }
  if (message == WM_HELP && lParam) {
    // For F1 the control comes from the HELPINFO structure; for a right click, below, wParam
    // already is the window under the pointer.
    WinHelpA(static_cast<HWND>(reinterpret_cast<const HELPINFO*>(lParam)->hItemHandle), CplHelpFile, HELP_WM_HELP, table);
    return true;
  }
  if (message == WM_CONTEXTMENU) {
    WinHelpA(reinterpret_cast<HWND>(wParam), CplHelpFile, HELP_CONTEXTMENU, table);
    return true;
  }
  return false;
}

INT_PTR CplInformationPage(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  if (CplPageHelp(page, message, wParam, lParam, CPL_STR_HELP_INFORMATION, kInformationHelp)) return TRUE;
  switch (CplNotifyCode(message, lParam)) {
    case PSN_SETACTIVE:
      CplFillInformation(page);
      return TRUE;
    case PSN_APPLY:
      // The restart is requested only when the sheet applies. Clearing the flag afterwards keeps a
      // second apply from asking again.
      if (informationRestart) SendMessageA(GetParent(page), PSM_RESTARTWINDOWS, 0, 0);
      informationRestart = 0;
      return TRUE;
  }
  if (message == WM_INITDIALOG) {
    informationRestart = 0;
    return TRUE;
  }
  if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
    ULONG restart = 0;
    // Both actions return nonzero when a restart is needed. Commands from other controls return
    // FALSE and stay unhandled.
    if (LOWORD(wParam) == CPL_IDC_CONFIGURE) restart = CplOpenSettingsSheet(page);
    else if (LOWORD(wParam) == CPL_IDC_FACTORY) restart = CplFactorySettings(page);
    else return FALSE;
    if (restart) {
      informationRestart = 1;
      // What the button did can't be undone by cancelling this sheet, so the sheet is told to
      // disable Cancel and turn OK into Close.
      SendMessageA(GetParent(page), PSM_CANCELTOCLOSE, 0, 0);
    }
    return TRUE;
  }
  return FALSE;
}

// ---- System Settings ----------------------------------------------------------------------
namespace {
// Ties a check box to its bit in the exclusion masks and to its field in the record. Showing,
// disabling and storing all loop over the same table, so a new plane option needs one row here as
// well as its bit in the mask logic.
struct PlaneBox {
  int id;
  ULONG plane;
  ULONG CplSettings::*field;
};
constexpr PlaneBox kPlaneBoxes[] = {
    {CPL_IDC_GAMMA, CPL_GAMMA, &CplSettings::DoGammaCorrection}, {CPL_IDC_ALPHA, CPL_ALPHA, &CplSettings::AlphaPlanes},
    {CPL_IDC_OVERLAY4, CPL_OVERLAY4, &CplSettings::OverlayPlanes},  {CPL_IDC_OVERLAY8, CPL_OVERLAY8, &CplSettings::Overlay8Planes},
    {CPL_IDC_STENCIL, CPL_STENCIL, &CplSettings::StencilPlanes},
};
// The other check boxes of the page (1041 is not part of the dialog).
constexpr struct {
  int id;
  ULONG CplSettings::*field;
} kOptionBoxes[] = {
    {CPL_IDC_TEXELS32, &CplSettings::Default32BitTexels}, {CPL_IDC_HW_CURSOR, &CplSettings::ForceHwCursor}, {CPL_IDC_3D_OFF, &CplSettings::Disable3D},
    {CPL_IDC_EMULATOR16, &CplSettings::Emulator16Bit},      {CPL_IDC_DDC, &CplSettings::EnableDDC},     {CPL_IDC_STEREO, &CplSettings::StereoOpenGL},
};

void applyExclusions(HWND page) {
  // The ticked planes are read from the record, not from the boxes, so the record must be current
  // before this is called. All boxes in the table are set each time, which enables a box again
  // once nothing excludes it.
  ULONG off = CplExcludedPlanes(CplTickedPlanes(&CplRecord));
  for (const PlaneBox& b : kPlaneBoxes) EnableWindow(GetDlgItem(page, b.id), !(off & b.plane));
}

void showSystem(HWND page) {
  CplSettings& s = CplRecord;
  CheckRadioButton(page, CPL_IDC_NO_SYNC, CPL_IDC_SYNC, s.SwapSync ? CPL_IDC_SYNC : CPL_IDC_NO_SYNC);
  for (const PlaneBox& b : kPlaneBoxes) CheckDlgButton(page, b.id, s.*b.field ? BST_CHECKED : BST_UNCHECKED);
  // The DDC and stereo boxes are skipped here because they depend on the OEM id and the board, and
  // are handled below.
  for (const auto& b : kOptionBoxes)
    if (b.id != CPL_IDC_DDC && b.id != CPL_IDC_STEREO) CheckDlgButton(page, b.id, s.*b.field ? BST_CHECKED : BST_UNCHECKED);
  // For OEM id 1 the box is disabled without being ticked or cleared, and EnableDDC in the record
  // keeps its value.
  if (CplGetOemId() == 1) EnableWindow(GetDlgItem(page, CPL_IDC_DDC), FALSE);
  else CheckDlgButton(page, CPL_IDC_DDC, s.EnableDDC ? BST_CHECKED : BST_UNCHECKED);
  if (CplGetStereoCapability() == 2) {
    CheckDlgButton(page, CPL_IDC_STEREO, s.StereoOpenGL ? BST_CHECKED : BST_UNCHECKED);
  } else {
    CheckDlgButton(page, CPL_IDC_STEREO, BST_UNCHECKED);
    EnableWindow(GetDlgItem(page, CPL_IDC_STEREO), FALSE);
    // The record is cleared along with the box, so an earlier stereo choice can't stay on behind a
    // box the user is unable to change.
    s.StereoOpenGL = 0;
  }
}
}  // namespace

INT_PTR CplSystemPage(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  if (CplPageHelp(page, message, wParam, lParam, CPL_STR_HELP_SYSTEM, kSystemHelp)) return TRUE;
  switch (CplNotifyCode(message, lParam)) {
    case PSN_SETACTIVE:
      // The boxes are drawn again at each activation because choosing a profile on the
      // Applications page rewrites the same record.
      showSystem(page);
      applyExclusions(page);
      return TRUE;
    case PSN_APPLY:
      CplSaveSettings(&CplRecord);
      CplReportWriteFailures(page);
      return TRUE;
  }
  if (message == WM_INITDIALOG) {
    showSystem(page);
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  int id = LOWORD(wParam);
  bool checked = IsDlgButtonChecked(page, id) == BST_CHECKED;
  for (const PlaneBox& b : kPlaneBoxes)
    if (b.id == id) {
      // The record is updated first, since applyExclusions works out the disabled boxes from it.
      CplRecord.*b.field = checked;
      applyExclusions(page);
    }
  for (const auto& b : kOptionBoxes)
    if (b.id == id) CplRecord.*b.field = checked;
  if (id == CPL_IDC_NO_SYNC)
    MessageBoxA(page,
                "You will get higher frame rate performance from double buffered OpenGL applications but will see "
                "some visual artifacts",
                "High Frame Rate Warning", MB_OK | MB_ICONINFORMATION);
  // Either radio button leads here, and reading the state of the sync button alone gives the right
  // value for both: 1 when it is selected, 0 when the other one is.
  if (id == CPL_IDC_NO_SYNC || id == CPL_IDC_SYNC) CplRecord.SwapSync = IsDlgButtonChecked(page, CPL_IDC_SYNC) == BST_CHECKED;
  CplTellChanged(page);
  return TRUE;
}

// ---- Applications ---------------------------------------------------------------------------
namespace {
// The caption of the CPL_IDC_APP_NONE button as the dialog template has it, saved at
// WM_INITDIALOG. The page swaps that caption for the "user defined" text when no profile fits, and
// puts this one back when one does.
char defaultText[96];
// True while the page sets its own radio buttons, so that a command arriving meanwhile is not
// taken for a user's choice and no profile is copied over the record.
bool ignoreCommands = false;
}  // namespace

INT_PTR CplApplicationsPage(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  if (CplPageHelp(page, message, wParam, lParam, CPL_STR_HELP_APPLICATIONS, kApplicationsHelp)) return TRUE;
  switch (CplNotifyCode(message, lParam)) {
    case PSN_SETACTIVE: {
      ignoreCommands = true;
      CplSettings& s = CplRecord;
      const CplAppProfile* p = CplFindProfile(s.ChosenApplication);
      // The remembered application counts only while the record still matches its profile. Once an
      // edit on the System page breaks the match, the choice falls back to CPL_IDC_APP_NONE.
      if (p && CplProfileMatches(p, &s)) {
        // CheckRadioButton clears every button in the id range before it checks one, so the range
        // has to span all application buttons. A profile's Radio value is the control id itself.
        CheckRadioButton(page, CPL_IDC_APP_SOFTIMAGE, CPL_IDC_APP_MAYA, static_cast<int>(p->Radio));
        SetDlgItemTextA(page, CPL_IDC_APP_NONE, defaultText);
      } else {
        CheckRadioButton(page, CPL_IDC_APP_SOFTIMAGE, CPL_IDC_APP_MAYA, CPL_IDC_APP_NONE);
        char text[96];
        loadString(CPL_STR_USER_DEFINED, text, sizeof text);
        SetDlgItemTextA(page, CPL_IDC_APP_NONE, text);
        s.ChosenApplication = CPL_IDC_APP_NONE;
      }
      ignoreCommands = false;
      return TRUE;
    }
    case PSN_APPLY:
      CplApplyProfileChoice(&CplRecord);
      CplReportWriteFailures(page);
      return TRUE;
  }
  if (message == WM_INITDIALOG) {
    GetDlgItemTextA(page, CPL_IDC_APP_NONE, defaultText, sizeof defaultText);
    return TRUE;
  }
  if (message == WM_COMMAND && !ignoreCommands) {
    // The control id doubles as the search key, so a command from a control without a profile
    // changes nothing.
    if (const CplAppProfile* p = CplFindProfile(LOWORD(wParam))) {
      // The profile fills the shared record at once, but it is applied only at PSN_APPLY.
      CplCopyProfile(p, &CplRecord);
      CplTellChanged(page);
    }
    return TRUE;
  }
  return FALSE;
}

// ---- Monitor Settings --------------------------------------------------------------------------
namespace {
// kMaxModes limits the built-in lists as well as the one read from the display. kDdcEntry is the
// index of the last row of monitors and has to move with it.
constexpr int kMaxModes = 30, kDdcEntry = 6;
struct CplMonitorMode {
  USHORT Width, Height, Bpp, Refresh;
};
struct CplMonitorEntry {
  const char* Name;
  USHORT Count;
  CplMonitorMode Modes[kMaxModes];
};
#define M(w, h, r) {w, h, 32, r}
// Not constant, because the last row is filled at run time. The row number is what gets stored as
// MonitorIndex, so reordering rows would change the meaning of stored choices, and the range tests
// against 6 and 7 below follow the number of rows.
CplMonitorEntry monitors[7] = {
    {"Generic Multisync", 6, {M(640, 480, 75), M(800, 600, 60), M(800, 600, 75), M(1024, 768, 60), M(1024, 768, 75),
                             M(1280, 1024, 60)}},
    {"Ostrel R5229KPZ", 8, {M(640, 480, 75), M(800, 600, 60), M(800, 600, 75), M(800, 600, 85), M(1024, 768, 60),
                           M(1024, 768, 75), M(1024, 768, 85), M(1280, 1024, 60)}},
    {"Ostrel R5229VN", 9, {M(640, 480, 75), M(800, 600, 60), M(800, 600, 75), M(800, 600, 85), M(1024, 768, 60),
                          M(1024, 768, 75), M(1024, 768, 85), M(1280, 1024, 60), M(1280, 1024, 75)}},
    {"Ostrel R5232M", 8, {M(640, 480, 75), M(800, 600, 60), M(800, 600, 75), M(800, 600, 85), M(1024, 768, 60),
                         M(1024, 768, 75), M(1024, 768, 85), M(1280, 1024, 60)}},
    {"Ostrel R5430K", 10, {M(640, 480, 75), M(800, 600, 60), M(800, 600, 75), M(800, 600, 85), M(1024, 768, 60),
                          M(1024, 768, 75), M(1024, 768, 85), M(1280, 1024, 60), M(1280, 1024, 75),
                          M(1280, 1024, 85)}},
    {"Ostrel R5830KP", 6, {M(640, 480, 85), M(800, 600, 75), M(1024, 768, 75), M(1024, 768, 85), M(1280, 1024, 75),
                          M(1280, 1024, 85)}},
    {"DDC Capable", 0, {}},
};
#undef M

struct Screen {
  long width, height, refresh;
};
Screen currentScreen() {
  HDC dc = GetDC(nullptr);
  Screen s{GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES), GetDeviceCaps(dc, VREFRESH)};
  ReleaseDC(nullptr, dc);
  return s;
}

void fillDdcEntry() {
  CplMonitorEntry& e = monitors[kDdcEntry];
  // The list is rebuilt from the start each time, so selecting the entry again does not append
  // duplicates.
  e.Count = 0;
  DEVMODEA dm{};
  // EnumDisplaySettings needs dmSize set before the call.
  dm.dmSize = sizeof dm;
  for (DWORD n = 0; e.Count < kMaxModes && EnumDisplaySettingsA(nullptr, n, &dm); ++n)
    if (dm.dmPelsWidth && dm.dmPelsHeight && dm.dmDisplayFrequency && (dm.dmBitsPerPel == 12 || dm.dmBitsPerPel == 32))
      e.Modes[e.Count++] = {static_cast<USHORT>(dm.dmPelsWidth), static_cast<USHORT>(dm.dmPelsHeight),
                            static_cast<USHORT>(dm.dmBitsPerPel), static_cast<USHORT>(dm.dmDisplayFrequency)};
}

void refreshModes(HWND page) {
  SendDlgItemMessageA(page, CPL_IDC_MODES, LB_RESETCONTENT, 0, 0);
  LRESULT sel = SendDlgItemMessageA(page, CPL_IDC_MONITOR_LIST, CB_GETCURSEL, 0, 0);
  // With nothing selected the combo box answers -1, which becomes row 0.
  CplMonitorIndex = sel >= 0 && sel < 7 ? static_cast<ULONG>(sel) : 0;
  if (CplMonitorIndex == kDdcEntry && CplRecord.EnableDDC) {
    CplShowEdidSummary(page);
  } else {
    SetDlgItemTextA(page, CPL_IDC_MONITOR_INFO, "");
    if (CplMonitorIndex == kDdcEntry) {
      // DDC is still off, so there are no modes to list. This single line stands for the action of
      // PSN_APPLY, which then switches DDC on.
      SendDlgItemMessageA(page, CPL_IDC_MODES, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Apply and Restart"));
      return;
    }
  }
  if (CplMonitorIndex == kDdcEntry) fillDdcEntry();
  const CplMonitorEntry& e = monitors[CplMonitorIndex];
  Screen screen = currentScreen();
  // Row 0 is selected unless a mode equals the current screen. For the second monitor in the
  // table, a screen of 1024 by 768 at 75 Hertz picks index 5. If two modes differ only in depth,
  // the later one wins.
  int pick = 0;
  for (int i = 0; i < e.Count; ++i) {
    const CplMonitorMode& m = e.Modes[i];
    char line[80];
    std::snprintf(line, sizeof line, "%d by %d, %s, %d Hertz", m.Width, m.Height,
                  m.Bpp == 32 ? "True Color" : "4096 Color", m.Refresh);
    // applyMode uses the position in the list box as an index into Modes, so the lines have to be
    // added in table order and without gaps.
    SendDlgItemMessageA(page, CPL_IDC_MODES, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
    if (m.Width == screen.width && m.Height == screen.height && m.Refresh == screen.refresh) pick = i;
  }
  if (e.Count) SendDlgItemMessageA(page, CPL_IDC_MODES, LB_SETCURSEL, static_cast<WPARAM>(pick), 0);
}

// Changes the display to the selected mode: the first display mode of the
// same size and refresh, whatever its depth, that the display accepts.
void applyMode(HWND page) {
  CplMonitorIndex = static_cast<ULONG>(SendDlgItemMessageA(page, CPL_IDC_MONITOR_LIST, CB_GETCURSEL, 0, 0));
  // An empty selection returns -1, which is a huge number as ULONG and is caught here too.
  if (CplMonitorIndex > 6) CplMonitorIndex = 0;
  HKEY key = nullptr;
  RegOpenKeyExA(HKEY_LOCAL_MACHINE, MP_DEVICE_KEY, 0, KEY_QUERY_VALUE, &key);
  CplWriteIfChanged(key, "MonitorIndex", &CplMonitorIndex);
  if (key) RegCloseKey(key);
  LRESULT sel = SendDlgItemMessageA(page, CPL_IDC_MODES, LB_GETCURSEL, 0, 0);
  const CplMonitorEntry& e = monitors[CplMonitorIndex];
  // The monitor choice has been handed on by now; with no mode selected, the display itself is
  // left as it is.
  if (sel < 0 || sel >= e.Count) return;
  const CplMonitorMode& want = e.Modes[sel];
  Screen screen = currentScreen();
  if (want.Width == screen.width && want.Height == screen.height && want.Refresh == screen.refresh) return;
  DEVMODEA dm{};
  dm.dmSize = sizeof dm;
  for (DWORD n = 0; EnumDisplaySettingsA(nullptr, n, &dm); ++n) {
    if (dm.dmPelsWidth != want.Width || dm.dmPelsHeight != want.Height || dm.dmDisplayFrequency != want.Refresh)
      continue;
    // CDS_TEST only asks whether the mode would work. The second call makes the change and stores
    // it in the registry, also when the answer is that a restart is needed.
    LONG r = ChangeDisplaySettingsA(&dm, CDS_TEST);
    if (r == DISP_CHANGE_SUCCESSFUL || r == DISP_CHANGE_RESTART) {
      ChangeDisplaySettingsA(&dm, CDS_UPDATEREGISTRY);
      return;
    }
    MessageBoxA(page, "The graphics mode is not supported", "Mode Error", MB_OK | MB_ICONWARNING);
  }
  if (e.Count) MessageBoxA(page, "Selected mode do not Match", "Mode Error", MB_OK | MB_ICONERROR);
}
}  // namespace

INT_PTR CplMonitorPage(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  if (CplPageHelp(page, message, wParam, lParam, CPL_STR_HELP_MONITOR, kMonitorHelp)) return TRUE;
  if (CplNotifyCode(message, lParam) == PSN_APPLY) {
    // Choosing the DDC entry while DDC is off only switches DDC on. In any other case the selected
    // mode is applied.
    if (CplMonitorIndex != kDdcEntry || CplRecord.EnableDDC) {
      applyMode(page);
    } else {
      CplRecord.EnableDDC = 1;
      HKEY key = nullptr;
      RegOpenKeyExA(HKEY_LOCAL_MACHINE, MP_DEVICE_KEY, 0, KEY_QUERY_VALUE, &key);
      CplWriteIfChanged(key, "EnableDDC", &CplRecord.EnableDDC);
      if (key) RegCloseKey(key);
    }
    CplReportWriteFailures(page);
    return TRUE;
  }
  if (message == WM_INITDIALOG) {
    for (const CplMonitorEntry& e : monitors)
      SendDlgItemMessageA(page, CPL_IDC_MONITOR_LIST, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.Name));
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, MP_DEVICE_KEY, 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
      CplReadValue(key, "MonitorIndex", &CplMonitorIndex);
      RegCloseKey(key);
    }
    // A stored index outside the table, or one naming the DDC entry while DDC is off, falls back
    // to the first row.
    if (CplMonitorIndex > 6 || (!CplRecord.EnableDDC && CplMonitorIndex == kDdcEntry)) CplMonitorIndex = 0;
    SendDlgItemMessageA(page, CPL_IDC_MONITOR_LIST, CB_SETCURSEL, CplMonitorIndex, 0);
    // Selecting a row by message sends no CBN_SELCHANGE, so the mode list is filled explicitly.
    // This has to follow the selection, because refreshModes reads the row back from the combo
    // box.
    refreshModes(page);
    return TRUE;
  }
  if (message == WM_COMMAND) {
    if (LOWORD(wParam) == CPL_IDC_MONITOR_LIST && HIWORD(wParam) == CBN_SELCHANGE) {
      refreshModes(page);
      CplTellChanged(page);
    }
    return TRUE;
  }
  return FALSE;
}
