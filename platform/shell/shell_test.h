// Test hooks of the shell stand-in: the scripted user inside modal property
// sheets, scripted message-box answers, and what the shell recorded.
#pragma once
#include <functional>
#include <string>
#include <vector>
#include <shlobj.h>
#include "shres.h"

#define SH_TEST extern "C" __attribute__((visibility("default")))

// What the user can do inside a modal sheet.
struct ShSheetUser {
  virtual int Pages() = 0;
  virtual std::string Title(int page) = 0;
  // Shows a page (creating its dialog the first time) and returns it.
  virtual HWND Select(int page) = 0;
  virtual HWND Current() = 0;
  virtual void Help() = 0;  // the sheet's Help button
  virtual void Apply() = 0;  // "Apply Now"
  virtual void Ok() = 0;     // applies and closes
  virtual void Cancel() = 0;
  virtual ~ShSheetUser() = default;
};
using ShSheetScript = std::function<void(ShSheetUser&)>;
// The next modal sheet runs this script (first in, first out); a sheet without
// one is cancelled at once.
void ShTestPushSheetScript(ShSheetScript script);

// A user's click on a control of a dialog: check boxes toggle, radios take
// the check from their group, then the dialog hears WM_COMMAND. A missing,
// hidden or disabled control is not clicked (false).
SH_TEST BOOL ShUserClick(HWND dialog, int id);
// A user's choice in a drop-down list or list box, with its notification.
SH_TEST BOOL ShUserSelect(HWND dialog, int id, int index);
// F1 on a control (WM_HELP) and a right click on it (WM_CONTEXTMENU).
SH_TEST BOOL ShUserHelpOn(HWND dialog, int id);
SH_TEST BOOL ShUserContextMenuOn(HWND dialog, int id);

// One modal sheet as it ran.
struct ShSheetRecord {
  std::string caption;
  std::vector<std::string> titles;
  int changed = 0;  // PSM_CHANGED messages
  bool cancelToClose = false, restartWindows = false;
  INT_PTR result = -1;
};
std::vector<ShSheetRecord> ShTestSheets();

struct ShMessageBoxRecord {
  std::string text, caption;
  UINT type;
};
// The answer of the next message box (first in, first out); without one an
// OK box answers IDOK and a Yes/No box IDNO.
SH_TEST void ShTestPushAnswer(int answer);
std::vector<ShMessageBoxRecord> ShTestMessageBoxes();

struct ShHelpRecord {
  std::string file;
  UINT command;
  std::string key;   // HELP_KEY
  DWORD context;     // HELP_WM_HELP and HELP_CONTEXTMENU: the context of the control
};
std::vector<ShHelpRecord> ShTestHelpCalls();

// Forgets every record, script and answer; checks that no dialog is left.
SH_TEST void ShTestReset(void);
SH_TEST int ShTestLiveWindows(void);
SH_TEST int ShTestLivePages(void);

// Every control of a dialog, one line each: id, class, text, check, enabled,
// visible, items and selection.
std::string ShTestDump(HWND dialog);

// A control as the picture tool draws it.
struct ShControlView {
  int id;
  std::string className, text;
  DWORD style;
  RECT rect;  // dialog units
  int check;
  bool enabled, visible;
  std::vector<std::string> items;
  int selection;
  const ShBitmap* bitmap;  // a picture's bitmap, else null
};
std::vector<ShControlView> ShTestControls(HWND dialog);
struct ShSize { int cx, cy; };
ShSize ShTestDialogSize(HWND dialog);

// The display control panel: loads an extension module, creates its
// property-sheet extension through the module's class factory and collects
// the pages AddPages gives it.
struct ShHostResult {
  HMODULE module = nullptr;
  IClassFactory* factory = nullptr;
  IShellPropSheetExt* extension = nullptr;
  HRESULT addPages = E_FAIL;
  std::vector<HPROPSHEETPAGE> pages;
};
// Loads `module`, asks it for `clsid`; refuseAfter >= 0 makes the add-page
// callback refuse every page after that many.
ShHostResult ShHostAddPages(const char* module, REFCLSID clsid, int refuseAfter = -1);
// Shows the collected pages in the display properties sheet (scripted user),
// then destroys them, releases the extension and unloads the module when
// DllCanUnloadNow allows it.
INT_PTR ShHostShow(ShHostResult& pages);
void ShHostClose(ShHostResult& pages);
