// The display panel extension: module state, the device channel, the
// settings record and the pages.
#pragma once
#include <windows.h>
#include <winuser.h>
#include <prsht.h>
#include <shlobj.h>
#include "cplres.h"
#include "videoreq/mp_ioctl.h"
#include "videoreq/mp_registry.h"

// ---- Module ------------------------------------------------------------------
extern HINSTANCE CplModule;    // this module
extern HINSTANCE CplResource;  // the language library, or this module
extern LONG CplLiveObjects, CplLocks, CplLiveFactories;
extern const CLSID CLSID_CplPropSheetExt;

// ---- Device channel --------------------------------------------------------------
// The display driver's OpenGL driver name (OPENGL_GETINFO), at most 100
// characters; false when the escape fails.
bool CplGetDriverName(char* name, size_t size);
BOOL CplIsBoardDriver();
// The first display device that opens, from "\\.\Display100" down; with
// boardOnly, the first whose board information names this board.
HANDLE CplOpenDevice(BOOL boardOnly);
// Sends one 4-byte option to the miniport; the request's status (0: written).
DWORD CplWriteSetting(const char* name, const ULONG* value);
ULONG CplGetStereoCapability();
void CplShowEdidSummary(HWND dialog);
// The summary of the first EDID block (zeros when none came back).
void CplFormatEdidSummary(const UCHAR* block, char* out, size_t size);

// ---- Settings ----------------------------------------------------------------------
constexpr ULONG UCM_BASE = 0x01, UCM_DOUBLE_BUFFER = 0x02, UCM_ALPHA = 0x04, UCM_STENCIL = 0x08,
                UCM_OVERLAY4 = 0x10, UCM_COLOR_DEPTH_1 = 0x20, UCM_COLOR_DEPTH_2 = 0x40, UCM_COLOR_DEPTH_3 = 0x80;

struct CplSettings {
#define CPL_SETTING(field, name) ULONG field;
#include "cpl_settings.def"
#undef CPL_SETTING
};

extern CplSettings CplRecord;
extern ULONG CplRestartFlag, CplSoftImageFlag, CplMonitorIndex;
extern const char CplHelpFile[];

ULONG CplReadValue(HKEY key, const char* name, ULONG* out);
ULONG CplWriteIfChanged(HKEY key, const char* name, const ULONG* value);
ULONG CplGetOemId();
void CplLoadSettings(CplSettings* s);
void CplSaveSettings(CplSettings* s);
void CplApplyProfileChoice(CplSettings* s);
void CplApplySettings();
ULONG CplFactorySettings(HWND page);
ULONG CplOpenSettingsSheet(HWND page);
// Shows one message box for the writes the miniport refused since the last call.
void CplReportWriteFailures(HWND owner);
ULONG CplBuildMask(const CplSettings* s);

// The frame-buffer options that exclude each other: a ticked option disables
// the boxes of its mask.
constexpr ULONG CPL_GAMMA = 1, CPL_ALPHA = 2, CPL_OVERLAY4 = 4, CPL_OVERLAY8 = 8, CPL_STENCIL = 16;
ULONG CplTickedPlanes(const CplSettings* s);
// The planes disabled by the ticked ones.
ULONG CplExcludedPlanes(ULONG ticked);

struct CplAppProfile {
  ULONG Radio, SwapSync, PixelPerfect, StencilPlanes, OverlayPlanes, DoGammaCorrection, ForceHwCursor,
      SoftImageSupport, UnigraphicsSupport, Default32BitTexels, AlphaPlanes, Overlay8Planes, StudioMaxSupport;
};
const CplAppProfile* CplFindProfile(ULONG radio);
bool CplProfileMatches(const CplAppProfile* p, const CplSettings* s);
void CplCopyProfile(const CplAppProfile* p, CplSettings* s);

// ---- Pages ---------------------------------------------------------------------------
INT_PTR CplInformationPage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CplSystemPage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CplApplicationsPage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CplMonitorPage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void CplFillInformation(HWND page);
// The help of a page: its key on the sheet's Help, its context table on F1
// and right clicks. True when the message was one of them.
bool CplPageHelp(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, UINT keyString, const DWORD* contexts);
// The notification code of a WM_NOTIFY, 0 for any other message.
UINT CplNotifyCode(UINT message, LPARAM lParam);
void CplTellChanged(HWND page);
