// Property-sheet pages and the modal sheet. Inside PropertySheetA the next
// scripted user acts on the pages; the messages the pages send their sheet
// are recorded.
#include <cstring>
#include <deque>
#include <mutex>
#include "shell_internal.h"

// Runs a property sheet without a user: PropertySheetA records the sheet, takes the oldest queued
// script, and lets it drive the sheet through the ShSheetUser calls. Those calls become WM_NOTIFY
// messages to the page dialogs, while messages from the pages come back through ShSheetMessage
// into the sheet's record. Scripts, records and the live page count are shared by all threads
// under one lock, which is released before the script runs. Closing destroys the dialogs, then the
// window, then the pages.
struct _PSP {
  PROPSHEETPAGEA page;
};

namespace {
std::recursive_mutex lock;
std::deque<ShSheetScript> scripts;
std::vector<ShSheetRecord> records;
int livePages = 0;

// The text is either a real string or an integer resource id cast to a pointer. A resource string
// is cut at 255 characters, and one that cannot be loaded gives an empty string, as the buffer
// starts zeroed.
std::string resourceText(HINSTANCE instance, LPCSTR text) {
  if (!text) return "";
  if (!IS_INTRESOURCE(text)) return text;
  char buffer[256] = {};
  LoadStringA(instance, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(text)), buffer, sizeof buffer);
  return buffer;
}
}  // namespace

struct ShSheet : ShSheetUser {
  std::vector<HPROPSHEETPAGE> pages;
  bool ownsPages = false;
  std::vector<ShWindow*> dialogs;
  ShWindow* window = nullptr;
  int current = -1;
  size_t record = 0;
  bool closed = false;

  // Looked up by index each time, because a sheet opened meanwhile can grow the vector and move
  // its elements.
  ShSheetRecord& rec() { return records[record]; }

  LRESULT notify(ShWindow* d, UINT code) {
    PSHNOTIFY n{{ShHandle(window), 0, code}, 0};
    // Cleared first, so a page that sets no result reads as 0 and not as its answer to the
    // previous notification.
    d->msgResult = 0;
    SendMessageA(ShHandle(d), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
    return d->msgResult;
  }

  int Pages() override { return static_cast<int>(pages.size()); }
  std::string Title(int i) override { return i >= 0 && i < Pages() ? rec().titles[i] : ""; }
  HWND Current() override { return current >= 0 ? ShHandle(dialogs[current]) : nullptr; }

  HWND Select(int i) override {
    if (closed || i < 0 || i >= Pages()) return nullptr;
    if (current >= 0 && current != i) notify(dialogs[current], PSN_KILLACTIVE);
    // A dialog is created the first time its page is selected, so pages never visited keep a null
    // entry. The dialog gets the address of the page's own structure, so the page must outlive it.
    if (!dialogs[i]) {
      const PROPSHEETPAGEA& p = pages[i]->page;
      dialogs[i] = ShCreateDialog(p.hInstance, p.pszTemplate, window, p.pfnDlgProc,
                                  reinterpret_cast<LPARAM>(&pages[i]->page));
      if (!dialogs[i]) return nullptr;
    }
    current = i;
    notify(dialogs[i], PSN_SETACTIVE);
    return ShHandle(dialogs[i]);
  }

  void Help() override {
    if (!closed && current >= 0) notify(dialogs[current], PSN_HELP);
  }

  // Only pages that have a dialog are told to apply. The sheet stays open afterwards.
  void Apply() override {
    if (closed) return;
    if (current >= 0) notify(dialogs[current], PSN_KILLACTIVE);
    for (ShWindow* d : dialogs)
      if (d) notify(d, PSN_APPLY);
  }

  void Ok() override {
    if (closed) return;
    Apply();
    closed = true;
    // Read after Apply, because a page may ask for the restart while it handles PSN_APPLY.
    rec().result = rec().restartWindows ? ID_PSRESTARTWINDOWS : 1;
  }

  void Cancel() override {
    if (closed) return;
    for (ShWindow* d : dialogs)
      if (d) notify(d, PSN_RESET);
    closed = true;
    rec().result = 0;
  }
};

LRESULT ShSheetMessage(ShSheet* sheet, UINT message, WPARAM, LPARAM) {
  std::lock_guard<std::recursive_mutex> g(lock);
  switch (message) {
    case PSM_CHANGED: ++sheet->rec().changed; return TRUE;
    case PSM_CANCELTOCLOSE: sheet->rec().cancelToClose = true; return TRUE;
    case PSM_RESTARTWINDOWS: sheet->rec().restartWindows = true; return TRUE;
  }
  return 0;
}

extern "C" HPROPSHEETPAGE CreatePropertySheetPageA(LPCPROPSHEETPAGEA page) {
  // The copy below reads a whole PROPSHEETPAGEA, so a smaller declared size is rejected.
  if (!page || page->dwSize < sizeof(PROPSHEETPAGEA) || !page->pfnDlgProc) return nullptr;
  std::lock_guard<std::recursive_mutex> g(lock);
  ++livePages;
  // A shallow copy: strings and templates the structure points to must stay valid as long as the
  // page uses them.
  return new _PSP{*page};
}

extern "C" BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page) {
  if (!page) return FALSE;
  std::lock_guard<std::recursive_mutex> g(lock);
  --livePages;
  delete page;
  return TRUE;
}

extern "C" INT_PTR PropertySheetA(LPCPROPSHEETHEADERA header) {
  if (!header || !header->nPages) return -1;
  ShSheet sheet;
  if (header->dwFlags & PSH_PROPSHEETPAGE) {
    sheet.ownsPages = true;
    for (UINT i = 0; i < header->nPages; ++i) sheet.pages.push_back(CreatePropertySheetPageA(&header->ppsp[i]));
  } else {
    sheet.pages.assign(header->phpage, header->phpage + header->nPages);
  }
  ShSheetScript script;
  {
    std::lock_guard<std::recursive_mutex> g(lock);
    ShSheetRecord r;
    r.caption = resourceText(header->hInstance, header->pszCaption);
    for (HPROPSHEETPAGE p : sheet.pages)
      r.titles.push_back(p && (p->page.dwFlags & PSP_USETITLE) ? resourceText(p->page.hInstance, p->page.pszTitle)
                                                               : "");
    sheet.record = records.size();
    records.push_back(r);
    if (!scripts.empty()) {
      script = std::move(scripts.front());
      scripts.pop_front();
    }
  }
  sheet.window = ShNewSheetWindow(&sheet);
  sheet.dialogs.assign(sheet.pages.size(), nullptr);
  // A start page out of range falls back to the first: 5 with three pages selects 0.
  sheet.Select(static_cast<int>(header->nStartPage < header->nPages ? header->nStartPage : 0));
  if (script) script(sheet);
  // Does nothing if the script already closed the sheet. Otherwise, also when no script was
  // queued, it ends the sheet with result 0.
  sheet.Cancel();
  INT_PTR result;
  {
    std::lock_guard<std::recursive_mutex> g(lock);
    result = sheet.rec().result;
  }
  for (ShWindow* d : sheet.dialogs) ShDestroyWindow(d);
  ShDestroyWindow(sheet.window);
  // The sheet destroys its pages when it closes.
  for (HPROPSHEETPAGE p : sheet.pages) DestroyPropertySheetPage(p);
  return result;
}

void ShTestPushSheetScript(ShSheetScript script) {
  std::lock_guard<std::recursive_mutex> g(lock);
  scripts.push_back(std::move(script));
}

std::vector<ShSheetRecord> ShTestSheets() {
  std::lock_guard<std::recursive_mutex> g(lock);
  return records;
}

extern "C" int ShTestLivePages(void) {
  std::lock_guard<std::recursive_mutex> g(lock);
  return livePages;
}

// Call this with no sheet open, since an open one finds its record by index. The live page count
// is kept, as existing pages are not destroyed here.
void ShTestResetSheets() {
  std::lock_guard<std::recursive_mutex> g(lock);
  scripts.clear();
  records.clear();
}
