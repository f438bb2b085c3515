// The display control panel: it loads an extension module, creates the
// extension through the module's class factory, collects the pages the
// extension adds and shows them in the display properties sheet.
#include "shell_internal.h"

namespace {
// Everything acquired on the way to the extension's pages is kept in one ShHostResult. Acquisition
// stops at the first step that fails and returns what it has so far, so the caller can still hand
// that partial result to ShHostClose. Showing the sheet ends in the same close, which empties the
// result, so closing it once more does nothing.
struct Collect {
  ShHostResult* result;
  int refuseAfter;
};

BOOL addPage(HPROPSHEETPAGE page, LPARAM param) {
  auto* c = reinterpret_cast<Collect*>(param);
  // A negative refuseAfter sets no limit. With 2, the third page gets FALSE and is not recorded,
  // so ShHostClose will not destroy it.
  if (c->refuseAfter >= 0 && static_cast<int>(c->result->pages.size()) >= c->refuseAfter) return FALSE;
  c->result->pages.push_back(page);
  return TRUE;
}
}  // namespace

ShHostResult ShHostAddPages(const char* module, REFCLSID clsid, int refuseAfter) {
  ShHostResult r;
  r.module = LoadLibraryA(module);
  if (!r.module) return r;
  auto get = reinterpret_cast<LPFNGETCLASSOBJECT>(reinterpret_cast<void*>(GetProcAddress(r.module, "DllGetClassObject")));
  void* out = nullptr;
  if (!get || FAILED(get(clsid, IID_IClassFactory, &out))) return r;
  r.factory = static_cast<IClassFactory*>(out);
  out = nullptr;
  if (FAILED(r.factory->CreateInstance(nullptr, IID_IShellPropSheetExt, &out))) return r;
  r.extension = static_cast<IShellPropSheetExt*>(out);
  Collect c{&r, refuseAfter};
  r.addPages = r.extension->AddPages(addPage, reinterpret_cast<LPARAM>(&c));
  return r;
}

INT_PTR ShHostShow(ShHostResult& r) {
  INT_PTR result = -1;
  if (!r.pages.empty()) {
    PROPSHEETHEADERA h{};
    h.dwSize = sizeof h;
    h.pszCaption = "Display Properties";
    h.nPages = static_cast<UINT>(r.pages.size());
    h.phpage = r.pages.data();
    result = PropertySheetA(&h);
    r.pages.clear();  // the sheet destroyed them
  }
  ShHostClose(r);
  return result;
}

// The order matters: pages and interfaces go while the module's code is still loaded, and before
// DllCanUnloadNow is asked, since live objects can make it decline. A module without that export
// is freed outright.
void ShHostClose(ShHostResult& r) {
  for (HPROPSHEETPAGE p : r.pages) DestroyPropertySheetPage(p);
  r.pages.clear();
  if (r.extension) r.extension->Release();
  if (r.factory) r.factory->Release();
  r.extension = nullptr;
  r.factory = nullptr;
  if (r.module) {
    auto canUnload = reinterpret_cast<LPFNCANUNLOADNOW>(reinterpret_cast<void*>(GetProcAddress(r.module, "DllCanUnloadNow")));
    if (!canUnload || canUnload() == S_OK) FreeLibrary(r.module);
    r.module = nullptr;
  }
}
