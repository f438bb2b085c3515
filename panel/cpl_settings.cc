// The settings record: loaded from the options key, saved through the
// miniport value by value where the registry differs, the application
// profile's environment value, the factory settings and the settings sheet.
#include <cctype>
#include <cstdio>
#include <cstring>
#include "cpl.h"

// Keeps the panel's settings in one shared record and moves them to and from the registry. Loading
// reads through a query-only key and fills gaps from the option table, while saving compares value
// by value and hands the differences to CplWriteSetting, counting refusals until
// CplReportWriteFailures shows them. Copying a profile changes only the record in memory;
// CplApplyProfileChoice is what saves it. The factory reset and the settings sheet both clear
// CplRestartFlag first and return it, so the result covers the writes of that one operation.
CplSettings CplRecord;
ULONG CplRestartFlag = 0, CplSoftImageFlag = 0, CplMonitorIndex = 0;
const char CplHelpFile[] = "pqipanel.hlp";

namespace {
constexpr char kEnvironmentKey[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
// Refusals add up across a whole save, because one failed value does not stop the next. Only the
// latest error code is kept beside the count.
ULONG writeFailures = 0;
DWORD lastFailure = 0;
constexpr ULONG kDefaultColorDepth = 3;

// The miniport's option table: defaults and writability by value name.
struct OptionRow {
  const char16_t* name;
  ULONG panelDefault;
};
// Both macros expand to the same pair, so the two kinds of option land in one table and their
// other columns are dropped.
constexpr OptionRow kOptions[] = {
#define MP_OPTION(field, name, def, bit, panel, writable) {name, panel},
#define MP_PANEL_OPTION(field, name, panel, writable) {name, panel},
#include "videoreq/mp_options.def"
#undef MP_OPTION
#undef MP_PANEL_OPTION
};

// Compares a 16-bit name with a narrow one, ignoring case. Both must end together, so "Overlay"
// does not match "OverlayPlanes".
bool sameName(const char16_t* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<int>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  return !*a && !*b;
}

// Resolves the MP_PER_OEM marker to 1 when the OEM id is 1 and to 0 otherwise; other values pass
// through. The marker must go through here before it is stored or compared as a setting.
ULONG perOem(ULONG v) { return v == MP_PER_OEM ? CplGetOemId() == 1 : v; }

// The value a field takes when its registry value is absent.
ULONG defaultOf(const char* name) {
  for (const OptionRow& o : kOptions)
    if (sameName(o.name, name)) return perOem(o.panelDefault);
  // A setting with no row in the option table defaults to off.
  return 0;
}

// The record a key without any of the panel's values gives.
CplSettings defaultRecord() {
  CplSettings s{};
#define CPL_SETTING(field, name) s.field = defaultOf(name);
#include "cpl_settings.def"
#undef CPL_SETTING
  return s;
}

// Gives null when the key cannot be opened, which callers treat as every value being absent. The
// caller closes the handle; it carries query access only, so writes go through send instead.
HKEY openOptions() {
  HKEY key = nullptr;
  return RegOpenKeyExA(HKEY_LOCAL_MACHINE, MP_DEVICE_KEY, 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS ? key : nullptr;
}

// The SoftImage 3D profile's system environment value.
void setSoftImageOverlay(bool on) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kEnvironmentKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  static const char kValue[] = "USE_ONE_BIT";
  // sizeof counts the terminating zero, as REG_SZ data needs: 11 characters give 12 bytes.
  if (on) RegSetValueExA(key, "SI_OVERLAY", 0, REG_SZ, reinterpret_cast<const BYTE*>(kValue), sizeof kValue);
  else RegDeleteValueA(key, "SI_OVERLAY");
  RegCloseKey(key);
}

// Sends a value and counts a refusal for the next report.
DWORD send(const char* name, const ULONG* value) {
  DWORD status = CplWriteSetting(name, value);
  if (status != ERROR_SUCCESS) {
    ++writeFailures;
    lastFailure = status;
  }
  return status;
}

void loadString(UINT id, char* buffer, int size) { LoadStringA(CplResource, id, buffer, size); }
}  // namespace

// ---- Values -----------------------------------------------------------------------
ULONG CplReadValue(HKEY key, const char* name, ULONG* out) {
  // Returns 0 on success and 1 on failure, and leaves *out untouched on failure, so callers can
  // preset a fallback. Data of another size than four bytes counts as a failure.
  ULONG v = 0;
  DWORD size = sizeof v, type = 0;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&v), &size) != ERROR_SUCCESS || size != 4)
    return 1;
  *out = v;
  return 0;
}

// Writes a value that differs from the registry's; an absent value differs
// from any (the miniport's defaults for absent values are not the panel's).
// Only a write that succeeded asks for a restart, and never the monitor
// choice.
ULONG CplWriteIfChanged(HKEY key, const char* name, const ULONG* value) {
  ULONG old = 0;
  // With a null key nothing can be compared, so the value is sent. A return of 0 means either
  // unchanged or refused; the failure count tells the two apart.
  if (key && CplReadValue(key, name, &old) == 0 && old == *value) return 0;
  if (send(name, value) != ERROR_SUCCESS) return 0;
  if (std::strcmp(name, "MonitorIndex") != 0) CplRestartFlag = 1;
  return 1;
}

ULONG CplGetOemId() {
  ULONG id = 0;
  if (HKEY key = openOptions()) {
    CplReadValue(key, "OEMId", &id);
    RegCloseKey(key);
  }
  return id;
}

void CplReportWriteFailures(HWND owner) {
  if (!writeFailures) return;
  char caption[64], text[160];
  loadString(CPL_STR_COMPANY, caption, sizeof caption);
  std::snprintf(text, sizeof text, "The settings could not be saved: the display driver refused %lu value%s (error %lu).",
                static_cast<unsigned long>(writeFailures), writeFailures == 1 ? "" : "s",
                static_cast<unsigned long>(lastFailure));
  // Cleared once the text is formatted and before the box opens, so that failures arising while
  // the box is up count towards the next report.
  writeFailures = 0;
  MessageBoxA(owner, text, caption, MB_OK | MB_ICONERROR);
}

// ---- The record ---------------------------------------------------------------------
ULONG CplTickedPlanes(const CplSettings* s) {
  return (s->DoGammaCorrection ? CPL_GAMMA : 0) | (s->AlphaPlanes ? CPL_ALPHA : 0) |
         (s->OverlayPlanes ? CPL_OVERLAY4 : 0) | (s->Overlay8Planes ? CPL_OVERLAY8 : 0) |
         (s->StencilPlanes ? CPL_STENCIL : 0);
}

// Returns the planes that the ticked ones rule out. The table is symmetric, so two conflicting
// ticks switch each other off: gamma with 4-bit overlay excludes both, while gamma with alpha
// keeps both and excludes only the two overlays. A new rule needs a row entry in both directions.
ULONG CplExcludedPlanes(ULONG ticked) {
  static const struct {
    ULONG plane, disables;
  } kExclusions[] = {
      {CPL_OVERLAY4, CPL_STENCIL | CPL_GAMMA | CPL_OVERLAY8},
      {CPL_ALPHA, CPL_OVERLAY8},
      {CPL_STENCIL, CPL_OVERLAY4},
      {CPL_GAMMA, CPL_OVERLAY4 | CPL_OVERLAY8},
      {CPL_OVERLAY8, CPL_OVERLAY4 | CPL_GAMMA | CPL_ALPHA},
  };
  ULONG off = 0;
  for (const auto& e : kExclusions)
    if (ticked & e.plane) off |= e.disables;
  return off;
}

ULONG CplBuildMask(const CplSettings* s) {
  ULONG m = UCM_BASE;
  // 8-bit overlay planes bring double buffering with them, even when DoubleBuffer is off.
  if (s->DoubleBuffer || s->Overlay8Planes) m |= UCM_DOUBLE_BUFFER;
  if (s->AlphaPlanes) m |= UCM_ALPHA;
  if (s->StencilPlanes) m |= UCM_STENCIL;
  if (s->OverlayPlanes) m |= UCM_OVERLAY4;
  // At most one depth bit is set; a depth outside 1 to 3 sets none, which is why CplLoadSettings
  // replaces such values.
  if (s->ColorDepth == 1) m |= UCM_COLOR_DEPTH_1;
  if (s->ColorDepth == 2) m |= UCM_COLOR_DEPTH_2;
  if (s->ColorDepth == 3) m |= UCM_COLOR_DEPTH_3;
  return m;
}

void CplLoadSettings(CplSettings* s) {
  HKEY key = openOptions();
// Expands once per setting. The null test comes first, so a missing key goes straight to the
// default, and WFlag is left as it was because CplSaveSettings reads it itself.
#define CPL_SETTING(field, name)                                                        \
  if (std::strcmp(name, "WFlag") != 0 && (!key || CplReadValue(key, name, &s->field))) \
    s->field = defaultOf(name);
#include "cpl_settings.def"
#undef CPL_SETTING
  if (key) RegCloseKey(key);
  // Only choices 1 to 3 have a depth bit; the mask must keep one.
  if (s->ColorDepth < 1 || s->ColorDepth > 3) s->ColorDepth = kDefaultColorDepth;
}

// Saves the record; a frame-buffer option whose box an exclusion disables is
// saved as off, whatever its check mark.
void CplSaveSettings(CplSettings* s) {
  HKEY key = openOptions();
  // Exclusions are applied to a copy, so the caller's record keeps its check marks. Only WFlag and
  // UserConfigurationMask are written back to it.
  CplSettings out = *s;
  ULONG off = CplExcludedPlanes(CplTickedPlanes(s));
  if (off & CPL_GAMMA) out.DoGammaCorrection = 0;
  if (off & CPL_ALPHA) out.AlphaPlanes = 0;
  if (off & CPL_OVERLAY4) out.OverlayPlanes = 0;
  if (off & CPL_OVERLAY8) out.Overlay8Planes = 0;
  if (off & CPL_STENCIL) out.StencilPlanes = 0;
  CplWriteIfChanged(key, "SwapSync", &out.SwapSync);
  // Read afresh on each save and never written here; the zero stands when the value is absent.
  s->WFlag = 0;
  if (key) CplReadValue(key, "WFlag", &s->WFlag);
  // FastStrBlt is derived, not chosen: SwapSync 0 gives 1 and SwapSync 1 gives 0, but a WFlag of 1
  // forces 0 in both cases.
  ULONG fastStrBlt = s->WFlag == 1 ? 0 : !out.SwapSync;
  CplWriteIfChanged(key, "FastStrBlt", &fastStrBlt);
  CplWriteIfChanged(key, "DoGammaCorrection", &out.DoGammaCorrection);
  CplWriteIfChanged(key, "OverlayPlanes", &out.OverlayPlanes);
  CplWriteIfChanged(key, "Overlay8Planes", &out.Overlay8Planes);
  CplWriteIfChanged(key, "AlphaPlanes", &out.AlphaPlanes);
  CplWriteIfChanged(key, "StencilPlanes", &out.StencilPlanes);
  CplWriteIfChanged(key, "Default32BitTexels", &out.Default32BitTexels);
  CplWriteIfChanged(key, "EnableDDC", &out.EnableDDC);
  CplWriteIfChanged(key, "ForceHwCursor", &out.ForceHwCursor);
  CplWriteIfChanged(key, "PixelPerfect", &out.PixelPerfect);
  CplWriteIfChanged(key, "SoftImageSupport", &out.SoftImageSupport);
  CplWriteIfChanged(key, "UnigraphicsSupport", &out.UnigraphicsSupport);
  CplWriteIfChanged(key, "3DStudioMaxSupport", &out.StudioMaxSupport);
  CplWriteIfChanged(key, "StereoOpenGL", &out.StereoOpenGL);
  CplWriteIfChanged(key, "3DExtensions.Disable", &out.Disable3D);
  CplWriteIfChanged(key, "16BitEmulator", &out.Emulator16Bit);
  // Built from the copy, so an excluded plane does not appear in the mask either. DoubleBuffer and
  // ColorDepth have no write of their own in this function and are saved only as bits of this
  // value.
  s->UserConfigurationMask = CplBuildMask(&out);
  CplWriteIfChanged(key, "UserConfigurationMask", &s->UserConfigurationMask);
  if (key) RegCloseKey(key);
}

// Sends the chosen profile (every time; no restart), saves the record, and
// keeps the SoftImage environment value present exactly while SoftImage 3D
// is chosen.
void CplApplyProfileChoice(CplSettings* s) {
  // Uses send directly, because CplWriteIfChanged would skip an equal value and raise the restart
  // flag.
  send("ChosenOpenGLApplication", &s->ChosenApplication);
  CplSaveSettings(s);
  CplSoftImageFlag = s->ChosenApplication == CPL_IDC_APP_SOFTIMAGE;
  setSoftImageOverlay(CplSoftImageFlag != 0);
}

void CplApplySettings() { CplApplyProfileChoice(&CplRecord); }

// ---- Profiles ---------------------------------------------------------------------------
namespace {
// The columns fill CplAppProfile by position, so their order in the .def file must follow the
// order of its members.
constexpr CplAppProfile kProfiles[] = {
#define CPL_PROFILE(radio, a, b, c, d, e, f, g, h, i, j, k, l) {radio, a, b, c, d, e, f, g, h, i, j, k, l},
#include "cpl_profiles.def"
#undef CPL_PROFILE
};
}  // namespace

// The pointer refers to the static table and stays valid; an unknown radio id gives null, which
// the caller must check before matching or copying.
const CplAppProfile* CplFindProfile(ULONG radio) {
  for (const CplAppProfile& p : kProfiles)
    if (p.Radio == radio) return &p;
  return nullptr;
}

// One list drives both the comparison and the copy, so a field added here takes part in both.
// Settings not listed, such as StereoOpenGL and EnableDDC, are left alone by a profile.
#define CPL_PROFILE_FIELDS(X)                                                                               \
  X(SwapSync) X(PixelPerfect) X(StencilPlanes) X(OverlayPlanes) X(DoGammaCorrection) X(ForceHwCursor)     \
  X(SoftImageSupport) X(UnigraphicsSupport) X(Default32BitTexels) X(AlphaPlanes) X(Overlay8Planes)        \
  X(StudioMaxSupport)

bool CplProfileMatches(const CplAppProfile* p, const CplSettings* s) {
#define CPL_SAME(f) &&perOem(p->f) == s->f
  // The leading true lets each expanded field begin with &&. Values must be equal exactly, so a
  // registry value of 2 does not match a profile's 1.
  return true CPL_PROFILE_FIELDS(CPL_SAME);
#undef CPL_SAME
}

void CplCopyProfile(const CplAppProfile* p, CplSettings* s) {
#define CPL_COPY(f) s->f = perOem(p->f);
  CPL_PROFILE_FIELDS(CPL_COPY)
#undef CPL_COPY
  s->ChosenApplication = p->Radio;
}

// ---- Factory settings and the sheet ------------------------------------------------------
ULONG CplFactorySettings(HWND page) {
  // Cleared before the question, so answering No returns 0.
  CplRestartFlag = 0;
  char text[128], caption[64];
  loadString(CPL_STR_FACTORY_QUESTION, text, sizeof text);
  loadString(CPL_STR_COMPANY, caption, sizeof caption);
  if (MessageBoxA(page, text, caption, MB_YESNO | MB_ICONQUESTION) != IDYES) return CplRestartFlag;
  // The record of a fresh key (the no-application profile), with stereo off.
  CplSettings& s = CplRecord;
  // defaultRecord replaces the whole record, so WFlag is carried across by hand.
  ULONG wflag = s.WFlag;
  s = defaultRecord();
  s.WFlag = wflag;
  s.StereoOpenGL = 0;
  CplApplySettings();
  CplReportWriteFailures(page);
  return CplRestartFlag;
}

ULONG CplOpenSettingsSheet(HWND page) {
  CplRestartFlag = 0;
  HKEY key = openOptions();
  ULONG index = 0;
  // Seeds the monitor choice only when none is stored. This write does not raise the restart flag.
  if (!key || CplReadValue(key, "MonitorIndex", &index)) CplWriteIfChanged(key, "MonitorIndex", &CplMonitorIndex);
  if (key) RegCloseKey(key);
  CplLoadSettings(&CplRecord);
  PROPSHEETPAGEA pages[3] = {};
  const struct {
    int dialog;
    UINT title;
    DLGPROC proc;
  } kPages[] = {{CPL_DLG_SYSTEM, CPL_STR_SYSTEM_TITLE, CplSystemPage},
                {CPL_DLG_APPLICATIONS, CPL_STR_APPLICATIONS_TITLE, CplApplicationsPage},
                {CPL_DLG_MONITOR, CPL_STR_MONITOR_TITLE, CplMonitorPage}};
  // The monitor page is last in the table so that leaving it out for other OEM ids only shortens
  // the count.
  UINT n = CplGetOemId() == 1 ? 3 : 2;
  for (UINT i = 0; i < n; ++i) {
    pages[i].dwSize = sizeof pages[i];
    pages[i].dwFlags = PSP_USETITLE | PSP_HASHELP;
    pages[i].hInstance = CplResource;
    pages[i].pszTemplate = MAKEINTRESOURCEA(kPages[i].dialog);
    pages[i].pszTitle = MAKEINTRESOURCEA(kPages[i].title);
    pages[i].pfnDlgProc = kPages[i].proc;
  }
  PROPSHEETHEADERA h{};
  h.dwSize = sizeof h;
  // Makes the header take the ppsp array of page structures instead of page handles.
  h.dwFlags = PSH_PROPSHEETPAGE;
  h.hwndParent = page;
  h.hInstance = CplResource;
  h.pszCaption = MAKEINTRESOURCEA(CPL_STR_COMPANY);
  h.nPages = n;
  h.nStartPage = 0;
  h.ppsp = pages;
  // Without PSH_MODELESS the call returns only after the sheet closes, so the local page array
  // outlives its use and the flag returned below includes writes made while the sheet was open.
  PropertySheetA(&h);
  return CplRestartFlag;
}
