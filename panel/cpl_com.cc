// The module's entry points and its two COM objects: the class factory and
// the property-sheet extension that adds the information page.
#include <new>
#include "cpl.h"

// Lets the shell load this DLL and obtain a property-sheet page from it. DllGetClassObject hands
// out a class factory, the factory creates the extension, and AddPages then supplies the page, but
// only when the display runs on the board's own driver. Both COM objects count their references
// from zero and delete themselves at the last Release. Three module counters, changed atomically,
// record live extensions, locks and factories, and DllCanUnloadNow agrees to unloading when they
// are all zero.
HINSTANCE CplModule = nullptr;
HINSTANCE CplResource = nullptr;
LONG CplLiveObjects = 0, CplLocks = 0, CplLiveFactories = 0;
const CLSID CLSID_CplPropSheetExt = {0xC28AAB00, 0xD044, 0x11CF, {0xAF, 0xB9, 0xC8, 0x9F, 0x49, 0x00, 0x00, 0x00}};

namespace {
HINSTANCE languageLibrary = nullptr;

struct CplPropSheetExt : IShellPropSheetExt {
  ULONG refs = 0;
  virtual ~CplPropSheetExt() = default;
  IUnknown* outer = nullptr;
  void (*releaseHook)() = nullptr;

  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualGUID(iid, IID_IShellPropSheetExt) || IsEqualGUID(iid, IID_IUnknown)) {
      *out = static_cast<IShellPropSheetExt*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override {
    // The count is kept in a local because the object, and refs with it, is gone after the delete.
    ULONG n = --refs;
    if (n == 0) {
      if (releaseHook) releaseHook();
      delete this;
    }
    return n;
  }
  HRESULT AddPages(LPFNADDPROPSHEETPAGE addPage, LPARAM param) override;
  HRESULT ReplacePage(UINT, LPFNADDPROPSHEETPAGE, LPARAM) override { return 0; }
};

void objectReleased() { __atomic_sub_fetch(&CplLiveObjects, 1, __ATOMIC_SEQ_CST); }

HRESULT CplPropSheetExt::AddPages(LPFNADDPROPSHEETPAGE addPage, LPARAM param) {
  if (!addPage || !CplIsBoardDriver()) return E_FAIL;
  PROPSHEETPAGEA p{};
  p.dwSize = sizeof p;
  // PSP_USETITLE makes the sheet show pszTitle instead of the dialog's caption. PSP_HASHELP
  // enables the Help button, which reaches the page as PSN_HELP.
  p.dwFlags = PSP_USETITLE | PSP_HASHELP;
  p.hInstance = CplModule;
  p.pszTemplate = MAKEINTRESOURCEA(CPL_DLG_INFORMATION);
  p.pszTitle = "PelqPanel";
  p.pfnDlgProc = CplInformationPage;
  p.lParam = 0;
  HPROPSHEETPAGE page = CreatePropertySheetPageA(&p);
  if (!page) return E_OUTOFMEMORY;
  // The page belongs to this method until addPage accepts it, so a refusal must destroy it here.
  if (!addPage(page, param)) {
    DestroyPropertySheetPage(page);
    return E_FAIL;
  }
  return S_OK;
}

// Live factories count toward the module's lifetime as well.
struct CplClassFactory : IClassFactory {
  ULONG refs = 0;
  CplClassFactory() { __atomic_add_fetch(&CplLiveFactories, 1, __ATOMIC_SEQ_CST); }
  virtual ~CplClassFactory() { __atomic_sub_fetch(&CplLiveFactories, 1, __ATOMIC_SEQ_CST); }

  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IClassFactory)) {
      *out = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override {
    ULONG n = --refs;
    if (n == 0) delete this;
    return n;
  }
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    if (!IsEqualGUID(iid, IID_IShellPropSheetExt)) return E_NOINTERFACE;
    auto* ext = new (std::nothrow) CplPropSheetExt;
    if (!ext) return E_OUTOFMEMORY;
    ext->releaseHook = objectReleased;
    // The object starts with no references, and this call takes the caller's first one. The live
    // count rises only after it succeeds, so the failure path can delete directly, without the
    // hook, and the count stays balanced.
    HRESULT hr = ext->QueryInterface(iid, out);
    if (FAILED(hr)) {
      delete ext;
      return hr;
    }
    __atomic_add_fetch(&CplLiveObjects, 1, __ATOMIC_SEQ_CST);
    return hr;
  }
  HRESULT LockServer(BOOL lock) override {
    if (lock) __atomic_add_fetch(&CplLocks, 1, __ATOMIC_SEQ_CST);
    else __atomic_sub_fetch(&CplLocks, 1, __ATOMIC_SEQ_CST);
    return S_OK;
  }
};
}  // namespace

extern "C" __attribute__((visibility("default"))) BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    CplModule = instance;
    DisableThreadLibraryCalls(instance);
    languageLibrary = LoadLibraryA("PqiELang.dll");
    // Without the language library, resources come from this module itself, so CplResource is set
    // either way.
    CplResource = languageLibrary ? languageLibrary : instance;
  } else if (reason == DLL_PROCESS_DETACH) {
    if (languageLibrary) FreeLibrary(languageLibrary);
    languageLibrary = nullptr;
    // CplResource may still name the library just freed, so it is pointed back at the module.
    CplResource = CplModule;
  }
  return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!IsEqualGUID(clsid, CLSID_CplPropSheetExt)) return CLASS_E_CLASSNOTAVAILABLE;
  if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, IID_IClassFactory)) return E_NOINTERFACE;
  auto* f = new (std::nothrow) CplClassFactory;
  if (!f) return E_OUTOFMEMORY;
  // The factory is returned without a QueryInterface, so the caller's reference has to be added by
  // hand.
  f->AddRef();
  *out = static_cast<IClassFactory*>(f);
  return S_OK;
}

STDAPI DllCanUnloadNow(void) {
  return __atomic_load_n(&CplLiveObjects, __ATOMIC_SEQ_CST) == 0 && __atomic_load_n(&CplLocks, __ATOMIC_SEQ_CST) == 0 &&
                 __atomic_load_n(&CplLiveFactories, __ATOMIC_SEQ_CST) == 0
             ? S_OK
             : S_FALSE;
}
