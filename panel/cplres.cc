// The panel's resource section: the information page (119), the settings
// pages System Settings (120), Applications (107) and Monitor Settings (121),
// the string table and the board picture (112). The English language library
// is built from this file as well.
#include "cplres.h"
#include <winuser.h>
#include <shres.h>
#include <cstddef>

namespace {
// Describes the panel's dialogs, strings and picture as constant tables instead of a compiled
// resource script. Shared style constants feed one control array per dialog, and the dialog table
// ties each array to its id, size and control count. The picture is the exception: its pixels are
// computed by a static object's constructor. SH_RESOURCES at the end gathers the three tables, so
// a new entry is picked up only through the table it belongs to.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kPush = kChild | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kCheck = kChild | WS_TABSTOP | BS_AUTOCHECKBOX;
// Automatic radio buttons clear the others of their group, so the first button of each set must
// add WS_GROUP.
constexpr DWORD kRadio = kChild | WS_TABSTOP | BS_AUTORADIOBUTTON;
// WS_GROUP on the box also ends the radio group before it.
constexpr DWORD kGroupBox = kChild | BS_GROUPBOX | WS_GROUP;
constexpr DWORD kPageStyle = WS_CHILD | DS_SETFONT;

// The text "#112" makes the bitmap control load resource 112. Labels and values are two separate
// text controls with the same top and height, so the values must come as one line per label, in
// the same order, to stay level with the ten labels.
constexpr ShControlTemplate kInformation[] = {
    {CPL_IDC_STATIC, "Static", "#112", kChild | SS_BITMAP, 7, 7, 246, 40},
    {CPL_IDC_STATIC, "Static", "", kChild | SS_ETCHEDFRAME, 7, 52, 246, 136},
    {CPL_IDC_INFO_LABELS, "Static",
     "Miniport Version:\nDriver Version:\nResolution:\nPixel Depth:\nRefresh Rate:\nAdapter:\nMemory:\nOpenGL "
     "Version:\nChip Type:\nDAC Type:",
     kChild | SS_LEFT, 14, 58, 78, 124},
    {CPL_IDC_INFO_VALUES, "Static", "", kChild | SS_LEFT, 94, 58, 154, 124},
    {CPL_IDC_FACTORY, "Button", "&Factory Settings", kPush, 7, 197, 80, 16},
    {CPL_IDC_CONFIGURE, "Button", "&Configure...", kPush, 173, 197, 80, 16},
};

// The two sync buttons form one radio group, closed by the frame buffer box that follows. Array
// order is also the tab order, so a control belongs next to its neighbours on the page.
constexpr ShControlTemplate kSystemSettings[] = {
    {CPL_IDC_QUALITY_GROUP, "Button", "Frame-to-Frame Image Quality", kGroupBox, 7, 7, 238, 44},
    {CPL_IDC_NO_SYNC, "Button", "Higher Frame Rate Performance (Don't sync to screen refresh)", kRadio | WS_GROUP, 14, 19, 224, 12},
    {CPL_IDC_SYNC, "Button", "Lower Frame Rate Performance (Sync to screen refresh)", kRadio, 14, 33, 224, 12},
    {CPL_IDC_BUFFER_GROUP, "Button", "Frame Buffer Options", kGroupBox, 7, 56, 238, 76},
    {CPL_IDC_GAMMA, "Button", "&Gamma Corrected Visuals", kCheck, 14, 68, 224, 12},
    {CPL_IDC_ALPHA, "Button", "&Alpha Planes", kCheck, 14, 80, 224, 12},
    {CPL_IDC_OVERLAY4, "Button", "4 Bit &Overlay Planes", kCheck, 14, 92, 224, 12},
    {CPL_IDC_OVERLAY8, "Button", "8-bit Overlay &Planes", kCheck, 14, 104, 224, 12},
    {CPL_IDC_STENCIL, "Button", "&Stencil Planes", kCheck, 14, 116, 224, 12},
    {CPL_IDC_ADVANCED_GROUP, "Button", "Advanced Options", kGroupBox, 7, 137, 238, 76},
    {CPL_IDC_TEXELS32, "Button", "&Texel 32 Bit", kCheck, 14, 149, 224, 12},
    {CPL_IDC_HW_CURSOR, "Button", "Use &Hardware Cursor", kCheck, 14, 161, 224, 12},
    {CPL_IDC_DDC, "Button", "&Enable Auto Monitor Detection", kCheck, 14, 173, 224, 12},
    {CPL_IDC_3D_OFF, "Button", "&Disable 3D Hardware", kCheck, 14, 185, 224, 12},
    {CPL_IDC_STEREO, "Button", "&Enable Stereo", kCheck, 14, 197, 224, 12},
};

// The radio ids double as data: CplFindProfile looks profiles up by them, and the chosen one is
// saved as ChosenOpenGLApplication. Renumbering them would change what a stored choice means. Rows
// are 13 units apart, from 19 to 188, and the last one is created hidden but still belongs to the
// group.
constexpr ShControlTemplate kApplications[] = {
    {CPL_IDC_APP_GROUP, "Button", "Optimize for an Application", kGroupBox, 7, 7, 238, 204},
    {CPL_IDC_APP_NONE, "Button", "&No Application Selected (Default State)", kRadio | WS_GROUP, 14, 19, 224, 12},
    {CPL_IDC_APP_AUTOCAD, "Button", "Auto&CAD", kRadio, 14, 32, 224, 12},
    {CPL_IDC_APP_AVS, "Button", "A&VS", kRadio, 14, 45, 224, 12},
    {CPL_IDC_APP_CATIA, "Button", "CA&TIA V5", kRadio, 14, 58, 224, 12},
    {CPL_IDC_APP_IDEAS, "Button", "&I-DEAS Master Series", kRadio, 14, 71, 224, 12},
    {CPL_IDC_APP_MAYA, "Button", "Ma&ya for Windows NT", kRadio, 14, 84, 224, 12},
    {CPL_IDC_APP_MICROSTATION, "Button", "&MicroStation", kRadio, 14, 97, 224, 12},
    {CPL_IDC_APP_PROENGINEER, "Button", "&Pro/ENGINEER", kRadio, 14, 110, 224, 12},
    {CPL_IDC_APP_SOFTIMAGE, "Button", "&SoftImage 3D", kRadio, 14, 123, 224, 12},
    {CPL_IDC_APP_SOLIDDESIGNER, "Button", "S&olidDesigner", kRadio, 14, 136, 224, 12},
    {CPL_IDC_APP_SOLIDWORKS, "Button", "Solid&Works", kRadio, 14, 149, 224, 12},
    {CPL_IDC_APP_UNIGRAPHICS, "Button", "&Unigraphics", kRadio, 14, 162, 224, 12},
    {CPL_IDC_APP_STUDIOMAX, "Button", "&3D Studio MAX", kRadio, 14, 175, 224, 12},
    {CPL_IDC_APP_GENERIC, "Button", "&Generic OpenGL", (kRadio & ~WS_VISIBLE), 14, 188, 224, 12},
};

// The combo box height of 100 includes its dropped-down list, which is why it exceeds the 36-unit
// group around it. LBS_NOTIFY makes the mode list report selection changes to the page.
constexpr ShControlTemplate kMonitorSettings[] = {
    {CPL_IDC_STATIC, "Button", "Monitor Selection", kGroupBox, 7, 7, 238, 36},
    {CPL_IDC_MONITOR_LIST, "ComboBox", "", kChild | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 14, 20, 224, 100},
    {CPL_IDC_STATIC, "Button", "Monitor Information", kGroupBox, 7, 48, 238, 62},
    {CPL_IDC_MONITOR_INFO, "Static", "", kChild | SS_LEFT, 14, 60, 224, 46},
    {CPL_IDC_MODES_GROUP, "Button", "Supported Monitor Modes", kGroupBox, 7, 115, 238, 96},
    {CPL_IDC_MODES, "ListBox", "", kChild | WS_TABSTOP | WS_VSCROLL | WS_BORDER | LBS_NOTIFY, 14, 127, 224, 78},
};

// Takes the length from the array type at compile time, so table counts follow their contents; a
// plain pointer does not compile.
template <class T, size_t N>
constexpr int count(const T (&)[N]) {
  return static_cast<int>(N);
}

// On the three settings pages, the titles set by CplOpenSettingsSheet through PSP_USETITLE replace
// these captions on the tabs.
constexpr ShDialogTemplate kDialogs[] = {
    {CPL_DLG_INFORMATION, "Quenlor", kPageStyle, 260, 220, kInformation, count(kInformation)},
    {CPL_DLG_SYSTEM, "System Settings", kPageStyle, 252, 218, kSystemSettings, count(kSystemSettings)},
    {CPL_DLG_APPLICATIONS, "Applications", kPageStyle, 252, 218, kApplications, count(kApplications)},
    {CPL_DLG_MONITOR, "Monitor Settings", kPageStyle, 252, 218, kMonitorSettings, count(kMonitorSettings)},
};

// Strings are found by number, so an id must not be reused for another text. The panel loads
// captions into 64-character buffers, and LoadStringA cuts off what does not fit.
constexpr ShStringEntry kStrings[] = {
    {2, "Pelquin"},
    {3, "Are you sure you want to restore factory settings?"},
    {4, "System Settings"},
    {5, "Applications"},
    {6, "&No Application Selected (User Defined State)"},
    {7, "not available\n"},
    {8, "PelqPanel - Information Page"},
    {9, "PelqPanel - Applications Page"},
    {10, "PelqPanel - System Settings Page"},
    {11, "Monitor Settings"},
    {12, "PelqPanel - Monitor Settings Page"},
};

// The board picture: a dark blue band shading to light, with a pale stripe
// in the middle, drawn once when the module loads.
constexpr int kPictureWidth = 246 * 2, kPictureHeight = 40 * 2;
// Holds 492 by 80 pixels, row after row, so pixel (x, y) lies at y * 492 + x.
uint32_t picture[kPictureWidth * kPictureHeight];
struct DrawPicture {
  DrawPicture() {
    for (int y = 0; y < kPictureHeight; ++y)
      for (int x = 0; x < kPictureWidth; ++x) {
        // Multiplying before dividing keeps the integer ramp smooth: x = 0 gives 40, x = 246 gives
        // 115 and x = 491 gives 189.
        uint32_t shade = static_cast<uint32_t>(40 + 150 * x / kPictureWidth);
        // With a height of 80 this covers rows 37 to 43, seven rows centred on row 40.
        bool stripe = y > kPictureHeight / 2 - 4 && y < kPictureHeight / 2 + 4;
        uint32_t r = stripe ? 230 : shade / 3, g = stripe ? 230 : shade / 2, b = stripe ? 240 : shade + 60;
        // Packs opaque 0xAARRGGBB: the leftmost band pixel has red 13, green 20 and blue 100,
        // giving 0xFF0D1464. Blue peaks at 249 with the present ramp, so the cap matters only if
        // the shading is made brighter; a larger value would spill into green.
        picture[y * kPictureWidth + x] = 0xFF000000u | r << 16 | g << 8 | (b > 255 ? 255 : b);
      }
  }
} drawPicture;

// Refers to the pixel array itself, so the dimensions here must stay those it was filled with.
const ShBitmap kBitmaps[] = {{CPL_BMP_BOARD, kPictureWidth, kPictureHeight, picture}};
}  // namespace

// Each table is followed by its own count, in the order dialogs, strings, bitmaps.
SH_RESOURCES = {kDialogs, count(kDialogs), kStrings, count(kStrings), kBitmaps, count(kBitmaps)};
