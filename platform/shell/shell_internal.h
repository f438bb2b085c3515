// Shared inside the shell stand-in.
#pragma once
#include <string>
#include <vector>
#include "shell_test.h"

struct ShSheet;

struct ShWindow {
  enum Kind { Dialog, Control, Sheet } kind;
  ShWindow* parent = nullptr;
  int id = 0;
  std::string className, text;
  DWORD style = 0;
  RECT rect{};  // dialog units
  bool enabled = true, visible = true;
  int check = 0;
  std::vector<std::string> items;
  int selection = -1;
  int group = 0;  // radios of one group share the number
  const ShBitmap* bitmap = nullptr;
  // Dialogs.
  DLGPROC proc = nullptr;
  HINSTANCE instance = nullptr;
  LONG msgResult = 0;
  std::vector<ShWindow*> children;
  ShSheet* sheet = nullptr;  // the sheet of a page, or of the sheet window
};

// The calls on dialogs and controls that the window manager (gdi32) hands on
// for the handles that are not its windows.
extern "C" {
LRESULT ShSendMessage(HWND h, UINT message, WPARAM wParam, LPARAM lParam);
BOOL ShShowWindow(HWND window, int command);
BOOL ShSetWindowText(HWND window, LPCSTR text);
int ShMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
LONG ShSetWindowLong(HWND window, int index, LONG value);
LONG ShGetWindowLong(HWND window, int index);
}

HWND ShHandle(ShWindow* w);
ShWindow* ShFind(HWND h);
const ShResourceTable* ShResources(HINSTANCE instance);
// Builds a dialog from its template (id or name) and sends WM_INITDIALOG.
ShWindow* ShCreateDialog(HINSTANCE instance, LPCSTR templateName, ShWindow* parent, DLGPROC proc, LPARAM param);
void ShDestroyWindow(ShWindow* w);
ShWindow* ShNewSheetWindow(ShSheet* sheet);
// A page's message to its sheet (PSM_*).
LRESULT ShSheetMessage(ShSheet* sheet, UINT message, WPARAM wParam, LPARAM lParam);
