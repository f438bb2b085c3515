// Dialogs and their controls, built from a module's resource table, and the
// messages the deliverables send them. Headless: nothing is drawn; the state
// of every control can be dumped as text.
#include <dlfcn.h>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include "shell_internal.h"

namespace {
std::recursive_mutex lock;
// The address of every dialog, control and sheet window from its creation to its destruction. A
// handle is just that address cast, so being in this set is what makes a handle valid.
std::set<ShWindow*> live;

// The low four bits of the style hold one button type as a number, not as separate flags, so they
// are compared whole. BS_AUTORADIOBUTTON is 9 and BS_DEFPUSHBUTTON is 1, and a bit test would
// confuse the two.
bool isButton(const ShWindow* c, DWORD kind) {
  return c->className == "Button" && (c->style & 0xF) == kind;
}

// Accepts null so that callers can pass the result of ShFind straight in. If two controls share an
// id, the first in template order is found.
ShWindow* child(ShWindow* dialog, int id) {
  if (!dialog) return nullptr;
  for (ShWindow* c : dialog->children)
    if (c->id == id) return c;
  return nullptr;
}

// Needs a control with a parent dialog. Only automatic radio buttons with the same group number
// lose their check; check boxes within the group keep theirs.
void uncheckGroup(ShWindow* radio) {
  for (ShWindow* c : radio->parent->children)
    if (c != radio && c->group == radio->group && isButton(c, BS_AUTORADIOBUTTON)) c->check = 0;
}

// Combo boxes and list boxes keep the same state, so each pair of messages shares one branch.
// CB_ERR and LB_ERR are both -1, which lets either stand for the other.
LRESULT listMessage(ShWindow* c, UINT message, WPARAM wParam, LPARAM lParam) {
  int count = static_cast<int>(c->items.size());
  switch (message) {
    case CB_ADDSTRING:
    case LB_ADDSTRING:
      c->items.push_back(lParam ? reinterpret_cast<const char*>(lParam) : "");
      // The count was taken before the insertion, so it is the index of the new item: 0 for the
      // first string added.
      return count;
    case CB_RESETCONTENT:
    case LB_RESETCONTENT:
      c->items.clear();
      c->selection = -1;
      return 0;
    case CB_GETCOUNT:
    case LB_GETCOUNT:
      return count;
    case CB_GETCURSEL:
    case LB_GETCURSEL:
      return c->selection;
    case CB_SETCURSEL:
    case LB_SETCURSEL: {
      int i = static_cast<int>(wParam);
      // An index outside the list clears the selection. With 3 items, index 2 is stored and
      // returned, while 3 stores -1 and returns CB_ERR; passing -1 to clear the selection returns
      // -1 as well.
      c->selection = i >= 0 && i < count ? i : -1;
      return c->selection == i ? i : CB_ERR;
    }
    case LB_GETTEXT: {
      int i = static_cast<int>(wParam);
      if (i < 0 || i >= count || !lParam) return LB_ERR;
      // The message carries no buffer size, so the caller must provide room for the whole item and
      // its terminator.
      std::strcpy(reinterpret_cast<char*>(lParam), c->items[i].c_str());
      return static_cast<LRESULT>(c->items[i].size());
    }
  }
  return 0;
}

LRESULT controlMessage(ShWindow* c, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case BM_GETCHECK: return c->check;
    case BM_SETCHECK:
      // Any nonzero value is stored as BST_CHECKED, so there is no third state. Setting a check
      // this way neither clears the other radios of the group nor notifies the dialog.
      c->check = static_cast<int>(wParam) ? BST_CHECKED : BST_UNCHECKED;
      return 0;
    case WM_SETTEXT:
      c->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
      return TRUE;
    case WM_GETTEXT: {
      if (!wParam || !lParam) return 0;
      // wParam counts the terminator, and 0 was turned away above because wParam - 1 would wrap
      // around to a huge size. With the text "Color" and wParam 4, n is 3: "Col" is copied and 3
      // returned.
      size_t n = std::min<size_t>(c->text.size(), wParam - 1);
      std::memcpy(reinterpret_cast<char*>(lParam), c->text.data(), n);
      reinterpret_cast<char*>(lParam)[n] = 0;
      return static_cast<LRESULT>(n);
    }
  }
  return listMessage(c, message, wParam, lParam);
}

// Matches integer resource ids only; a template name passed as a string finds nothing, and
// ShCreateDialog then returns null.
const ShDialogTemplate* findTemplate(const ShResourceTable* r, LPCSTR name) {
  if (!r || !IS_INTRESOURCE(name)) return nullptr;
  int id = static_cast<int>(reinterpret_cast<ULONG_PTR>(name));
  for (int i = 0; i < r->dialogCount; ++i)
    if (r->dialogs[i].id == id) return &r->dialogs[i];
  return nullptr;
}

// Escapes newlines, tabs, quotes and backslashes, so that a multi-line text still takes one line
// in the dump and its end stays recognisable.
std::string quoted(const std::string& s) {
  std::string q = "\"";
  for (char ch : s) {
    if (ch == '\n') q += "\\n";
    else if (ch == '\t') q += "\\t";
    else if (ch == '"' || ch == '\\') q += std::string("\\") + ch;
    else q += ch;
  }
  return q + "\"";
}
}  // namespace

HWND ShHandle(ShWindow* w) { return reinterpret_cast<HWND>(w); }

// Looks the address up without dereferencing it, so a destroyed window or a handle of another kind
// gives null instead of a bad read. The pointer returned is good only until ShDestroyWindow runs
// on the window or its dialog.
ShWindow* ShFind(HWND h) {
  std::lock_guard<std::recursive_mutex> g(lock);
  auto* w = reinterpret_cast<ShWindow*>(h);
  return live.count(w) ? w : nullptr;
}

const ShResourceTable* ShResources(HINSTANCE instance) {
  // The instance is used as a dlopen handle. Null has to stop here because dlsym may take it as a
  // request to search the global scope and find some other module's table.
  if (!instance) return nullptr;
  return static_cast<const ShResourceTable*>(dlsym(instance, SH_RESOURCE_SYMBOL));
}

// Builds the dialog and all its controls first, then makes them live together, and only then calls
// the dialog procedure. The caller owns the result and must give it to ShDestroyWindow; null means
// that the module has no such template.
ShWindow* ShCreateDialog(HINSTANCE instance, LPCSTR name, ShWindow* parent, DLGPROC proc, LPARAM param) {
  const ShResourceTable* res = ShResources(instance);
  const ShDialogTemplate* t = findTemplate(res, name);
  if (!t) return nullptr;
  auto* d = new ShWindow{ShWindow::Dialog};
  d->parent = parent;
  d->id = t->id;
  d->className = "#32770";
  d->text = t->caption ? t->caption : "";
  d->style = t->style;
  // The origin is 0, so right and bottom are the width and height; ShTestDialogSize relies on
  // this.
  d->rect = RECT{0, 0, t->cx, t->cy};
  d->proc = proc;
  d->instance = instance;
  int group = 0;
  for (int i = 0; i < t->controlCount; ++i) {
    const ShControlTemplate& ct = t->controls[i];
    auto* c = new ShWindow{ShWindow::Control};
    c->parent = d;
    c->id = ct.id;
    c->className = ct.className;
    c->text = ct.text ? ct.text : "";
    c->style = ct.style;
    // The template gives a position and a size, the RECT holds edges: x 10 with cx 50 gives a
    // right edge of 60.
    c->rect = RECT{ct.x, ct.y, ct.x + ct.cx, ct.y + ct.cy};
    c->enabled = !(ct.style & WS_DISABLED);
    c->visible = (ct.style & WS_VISIBLE) != 0;
    // Counted up before it is assigned, so the control with WS_GROUP is the first of its own
    // group. Four controls with the flag on the first and the fourth get 1, 1, 1, 2; controls
    // ahead of any flag stay in group 0.
    if (ct.style & WS_GROUP) ++group;
    c->group = group;
    // A picture's text such as "#12" names bitmap 12 of the same module. The text is cleared even
    // when no bitmap has that id, and the pointer then stays null.
    if (c->className == "Static" && (ct.style & 0x1F) == SS_BITMAP && c->text.size() > 1 && c->text[0] == '#') {
      int bitmap = std::atoi(c->text.c_str() + 1);
      for (int b = 0; res && b < res->bitmapCount; ++b)
        if (res->bitmaps[b].id == bitmap) c->bitmap = &res->bitmaps[b];
      c->text.clear();
    }
    d->children.push_back(c);
  }
  {
    std::lock_guard<std::recursive_mutex> g(lock);
    live.insert(d);
    for (ShWindow* c : d->children) live.insert(c);
  }
  // Must follow the insertion into the live set, or GetDlgItem and the other calls made from
  // WM_INITDIALOG would not find the dialog or its controls. The lock is already released, and the
  // procedure's return value is not used.
  if (proc) proc(ShHandle(d), WM_INITDIALOG, 0, param);
  return d;
}

ShWindow* ShNewSheetWindow(ShSheet* sheet) {
  auto* w = new ShWindow{ShWindow::Sheet};
  w->className = "#32770";
  w->sheet = sheet;
  std::lock_guard<std::recursive_mutex> g(lock);
  live.insert(w);
  return w;
}

// Frees a dialog together with its controls, or a sheet window, without sending any message. Do
// not pass a single control: its pointer would stay in the parent's children and be deleted again
// with the dialog. The ShSheet a window points to is not freed here.
void ShDestroyWindow(ShWindow* w) {
  if (!w) return;
  std::lock_guard<std::recursive_mutex> g(lock);
  for (ShWindow* c : w->children) {
    live.erase(c);
    delete c;
  }
  live.erase(w);
  delete w;
}

// ---- Messages --------------------------------------------------------------
// The window manager (gdi32) hands the calls on dialogs and controls here.
extern "C" LRESULT ShSendMessage(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  ShWindow* w = ShFind(h);
  if (!w) return 0;
  switch (w->kind) {
    case ShWindow::Control: return controlMessage(w, message, wParam, lParam);
    case ShWindow::Sheet: return ShSheetMessage(w->sheet, message, wParam, lParam);
    case ShWindow::Dialog:
      if (message == WM_SETTEXT || message == WM_GETTEXT) return controlMessage(w, message, wParam, lParam);
      return w->proc ? w->proc(h, message, wParam, lParam) : 0;
  }
  return 0;
}

extern "C" HWND GetDlgItem(HWND dialog, int id) { return ShHandle(child(ShFind(dialog), id)); }

extern "C" LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  ShWindow* c = child(ShFind(dialog), id);
  return c ? SendMessageA(ShHandle(c), message, wParam, lParam) : 0;
}

extern "C" int GetDlgCtrlID(HWND control) {
  ShWindow* c = ShFind(control);
  return c ? c->id : 0;
}

extern "C" HWND GetParent(HWND window) {
  ShWindow* w = ShFind(window);
  return w ? ShHandle(w->parent) : nullptr;
}

// Sets the state only: unlike ShUserClick it sends no WM_COMMAND and leaves the other radios of
// the group alone.
extern "C" BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  ShWindow* c = child(ShFind(dialog), id);
  if (!c) return FALSE;
  c->check = check ? BST_CHECKED : BST_UNCHECKED;
  return TRUE;
}

extern "C" UINT IsDlgButtonChecked(HWND dialog, int id) {
  ShWindow* c = child(ShFind(dialog), id);
  return c ? static_cast<UINT>(c->check) : 0;
}

// Goes by the range of ids, not by group number. With first 10, last 12 and check 11 the buttons
// get 0, 1, 0; a check outside the range clears them all.
extern "C" BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
  ShWindow* d = ShFind(dialog);
  if (!d) return FALSE;
  for (ShWindow* c : d->children)
    if (c->id >= first && c->id <= last && c->className == "Button") c->check = c->id == check;
  return TRUE;
}

// The result tells whether the window was disabled before, not whether the call worked, so FALSE
// comes back both for an enabled window and for an unknown handle.
extern "C" BOOL EnableWindow(HWND window, BOOL enable) {
  ShWindow* w = ShFind(window);
  if (!w) return FALSE;
  BOOL wasDisabled = !w->enabled;
  w->enabled = enable != 0;
  return wasDisabled;
}

extern "C" BOOL IsWindowEnabled(HWND window) {
  ShWindow* w = ShFind(window);
  return w && w->enabled;
}

extern "C" BOOL ShShowWindow(HWND window, int command) {
  ShWindow* w = ShFind(window);
  if (!w) return FALSE;
  BOOL was = w->visible;
  w->visible = command != SW_HIDE;
  return was;
}

extern "C" BOOL ShSetWindowText(HWND window, LPCSTR text) {
  return ShFind(window) && SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

extern "C" int ShGetWindowText(HWND window, LPSTR text, int size) {
  ShWindow* w = ShFind(window);
  // A negative size must not get past this point, since the cast to the unsigned WPARAM below
  // would turn it into an enormous buffer length.
  if (!w || size <= 0) return 0;
  return static_cast<int>(controlMessage(w, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(text)));
}

extern "C" BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
  return SetWindowTextA(GetDlgItem(dialog, id), text);
}

extern "C" UINT GetDlgItemTextA(HWND dialog, int id, LPSTR text, int size) {
  return static_cast<UINT>(GetWindowTextA(GetDlgItem(dialog, id), text, size));
}

extern "C" LONG ShSetWindowLong(HWND window, int index, LONG value) {
  ShWindow* w = ShFind(window);
  if (!w || index != DWL_MSGRESULT) return 0;
  LONG old = w->msgResult;
  w->msgResult = value;
  return old;
}

extern "C" LONG ShGetWindowLong(HWND window, int index) {
  ShWindow* w = ShFind(window);
  return w && index == DWL_MSGRESULT ? w->msgResult : 0;
}

// ---- The user ----------------------------------------------------------------
extern "C" BOOL ShUserClick(HWND dialog, int id) {
  ShWindow* c = child(ShFind(dialog), id);
  // A group box has the class Button too but cannot be clicked, so it is ruled out by its type.
  if (!c || !c->visible || !c->enabled || c->className != "Button" || isButton(c, BS_GROUPBOX)) return FALSE;
  if (isButton(c, BS_AUTOCHECKBOX)) c->check = !c->check;
  if (isButton(c, BS_AUTORADIOBUTTON)) {
    // The check is changed before WM_COMMAND goes out, so a handler that calls IsDlgButtonChecked
    // sees the new state. Clicking a radio that is already checked leaves it checked and still
    // notifies.
    c->check = BST_CHECKED;
    uncheckGroup(c);
  }
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(ShHandle(c)));
  return TRUE;
}

extern "C" BOOL ShUserSelect(HWND dialog, int id, int index) {
  ShWindow* c = child(ShFind(dialog), id);
  if (!c || !c->visible || !c->enabled || index < 0 || index >= static_cast<int>(c->items.size())) return FALSE;
  if (c->className != "ComboBox" && c->className != "ListBox") return FALSE;
  c->selection = index;
  // A list box reports a choice only if it has LBS_NOTIFY, while a combo box does so regardless.
  // CBN_SELCHANGE and LBN_SELCHANGE have the same value, so one send serves both.
  if (c->className == "ComboBox" || (c->style & LBS_NOTIFY))
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(ShHandle(c)));
  return TRUE;
}

extern "C" BOOL ShUserHelpOn(HWND dialog, int id) {
  ShWindow* c = child(ShFind(dialog), id);
  if (!c) return FALSE;
  // Lives on the stack for the length of the send, so a handler must not keep the pointer. Hidden
  // and disabled controls get help too, unlike clicks.
  HELPINFO info{sizeof info, 1, id, ShHandle(c), 0, {0, 0}};
  SendMessageA(dialog, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
  return TRUE;
}

extern "C" BOOL ShUserContextMenuOn(HWND dialog, int id) {
  ShWindow* c = child(ShFind(dialog), id);
  if (!c) return FALSE;
  SendMessageA(dialog, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(ShHandle(c)), 0);
  return TRUE;
}

// ---- Inspection ----------------------------------------------------------------
std::string ShTestDump(HWND dialog) {
  ShWindow* d = ShFind(dialog);
  if (!d) return "<no dialog>\n";
  std::string out;
  for (ShWindow* c : d->children) {
    char head[64];
    // Only the id and class go through the fixed buffer, which would cut off anything longer; the
    // text is appended separately and may have any length.
    std::snprintf(head, sizeof head, "%d %s ", c->id, c->className.c_str());
    out += head + quoted(c->text);
    if (c->className == "Button" && !isButton(c, BS_GROUPBOX) && !isButton(c, BS_PUSHBUTTON))
      out += c->check ? " checked" : " unchecked";
    out += c->enabled ? "" : " disabled";
    out += c->visible ? "" : " hidden";
    if (c->className == "ComboBox" || c->className == "ListBox") {
      out += " items=[";
      for (size_t i = 0; i < c->items.size(); ++i) out += (i ? ", " : "") + quoted(c->items[i]);
      out += "] selection=" + std::to_string(c->selection);
    }
    if (c->bitmap) out += " bitmap=" + std::to_string(c->bitmap->id);
    out += "\n";
  }
  return out;
}

// Returns copies that outlive the dialog, except for the bitmap pointer: it leads into the
// module's resource table and is good only while that module stays loaded.
std::vector<ShControlView> ShTestControls(HWND dialog) {
  std::vector<ShControlView> v;
  if (ShWindow* d = ShFind(dialog))
    for (ShWindow* c : d->children)
      v.push_back({c->id, c->className, c->text, c->style, c->rect, c->check, c->enabled, c->visible, c->items,
                   c->selection, c->bitmap});
  return v;
}

ShSize ShTestDialogSize(HWND dialog) {
  ShWindow* d = ShFind(dialog);
  return d ? ShSize{d->rect.right, d->rect.bottom} : ShSize{0, 0};
}

// Counts controls as well as dialogs and sheet windows: one open dialog with 5 controls gives 6.
extern "C" int ShTestLiveWindows(void) {
  std::lock_guard<std::recursive_mutex> g(lock);
  return static_cast<int>(live.size());
}
