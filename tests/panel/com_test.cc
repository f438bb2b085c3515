// The panel's COM server: the class object, the extension, their reference
// counts and results, and the page it adds.
#include "panel_fixture.h"

namespace {
// Neither identifier is one the module serves, so this class must give CLASS_E_CLASSNOTAVAILABLE
// and the interface below E_NOINTERFACE.
constexpr CLSID kOtherClass = {0x12345678, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr IID kOtherInterface = {0x87654321, 0x3, 0x4, {8, 7, 6, 5, 4, 3, 2, 1}};

class ComTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    module = LoadLibraryA("Q7150Tab");
    ASSERT_NE(module, nullptr);
    get = reinterpret_cast<LPFNGETCLASSOBJECT>(reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
    canUnload = reinterpret_cast<LPFNCANUNLOADNOW>(reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow")));
    ASSERT_TRUE(get && canUnload);
  }
  void TearDown() override {
    // Each test must have given back its references and server locks by now, or this reports
    // S_FALSE. It has to run before FreeLibrary, since the pointer leads into the module.
    EXPECT_EQ(canUnload(), S_OK);
    FreeLibrary(module);
    PanelTest::TearDown();
  }
  HMODULE module = nullptr;
  LPFNGETCLASSOBJECT get = nullptr;
  LPFNCANUNLOADNOW canUnload = nullptr;
};

TEST_F(ComTest, ClassObjectResultsAndCounts) {
  // A non-null start value lets the null check afterwards prove that the failing call cleared the
  // pointer. The same trick is repeated below.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(get(kOtherClass, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(out, nullptr);
  out = reinterpret_cast<void*>(1);
  EXPECT_EQ(get(kPanelClass, IID_IShellPropSheetExt, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(get(kPanelClass, IID_IUnknown, &out), S_OK);
  static_cast<IUnknown*>(out)->Release();
  EXPECT_EQ(canUnload(), S_OK);

  ASSERT_EQ(get(kPanelClass, IID_IClassFactory, &out), S_OK);
  auto* factory = static_cast<IClassFactory*>(out);
  EXPECT_EQ(canUnload(), S_FALSE) << "a live class object keeps the module";
  // QueryInterface of the factory.
  struct Case {
    const IID* iid;
    HRESULT result;
  } cases[] = {{&IID_IUnknown, S_OK}, {&IID_IClassFactory, S_OK}, {&IID_IShellPropSheetExt, E_NOINTERFACE},
               {&kOtherInterface, E_NOINTERFACE}};
  for (const Case& c : cases) {
    out = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->QueryInterface(*c.iid, &out), c.result);
    if (c.result == S_OK) {
      // Both identifiers must yield the very same pointer. The query added a reference, so
      // releasing it leaves 1, the one from DllGetClassObject.
      EXPECT_EQ(out, factory);
      EXPECT_EQ(factory->Release(), 1u);
    } else {
      EXPECT_EQ(out, nullptr);
    }
  }
  EXPECT_EQ(factory->AddRef(), 2u);
  EXPECT_EQ(factory->Release(), 1u);

  // CreateInstance.
  out = reinterpret_cast<void*>(1);
  // A non-null outer object asks for aggregation, which is refused. The factory merely serves as a
  // convenient non-null pointer.
  EXPECT_EQ(factory->CreateInstance(factory, IID_IShellPropSheetExt, &out), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(out, nullptr);
  // CreateInstance accepts less than the extension's own QueryInterface: IID_IUnknown is refused
  // here, yet succeeds on the finished object further down.
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IShellPropSheetExt, &out), S_OK);
  auto* ext = static_cast<IShellPropSheetExt*>(out);
  // The last factory reference goes while the extension lives, so the S_FALSE that follows can
  // come only from the extension's own hold on the module.
  EXPECT_EQ(factory->Release(), 0u);
  EXPECT_EQ(canUnload(), S_FALSE) << "a live extension keeps the module";

  Case extCases[] = {{&IID_IUnknown, S_OK}, {&IID_IShellPropSheetExt, S_OK}, {&IID_IClassFactory, E_NOINTERFACE},
                     {&kOtherInterface, E_NOINTERFACE}};
  for (const Case& c : extCases) {
    out = reinterpret_cast<void*>(1);
    EXPECT_EQ(ext->QueryInterface(*c.iid, &out), c.result);
    if (c.result == S_OK) EXPECT_EQ(ext->Release(), 1u);
    else EXPECT_EQ(out, nullptr);
  }
  // The callback is null, so the call must return 0 without using it.
  EXPECT_EQ(ext->ReplacePage(0, nullptr, 0), 0);
  EXPECT_EQ(ext->AddRef(), 2u);
  EXPECT_EQ(ext->Release(), 1u);
  EXPECT_EQ(ext->Release(), 0u);
  EXPECT_EQ(canUnload(), S_OK);
}

TEST_F(ComTest, LockServerHoldsTheModule) {
  void* out = nullptr;
  ASSERT_EQ(get(kPanelClass, IID_IClassFactory, &out), S_OK);
  auto* factory = static_cast<IClassFactory*>(out);
  // The lock must outlast the factory that took it. It is later undone through a second class
  // object, which shows that the count belongs to the module and not to one factory.
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  factory->Release();
  EXPECT_EQ(canUnload(), S_FALSE);
  ASSERT_EQ(get(kPanelClass, IID_IClassFactory, &out), S_OK);
  factory = static_cast<IClassFactory*>(out);
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  factory->Release();
  EXPECT_EQ(canUnload(), S_OK);
}

// The display control panel asking for pages.
TEST_F(PanelTest, PageOnlyForTheBoardsDriver) {
  Boot();
  ShHostResult r = ShHostAddPages("Q7150Tab", kPanelClass);
  EXPECT_EQ(r.addPages, S_OK);
  ASSERT_EQ(r.pages.size(), 1u);
  // The script is queued before ShHostShow, which runs the sheet and lets the script close it with
  // Cancel.
  ShTestPushSheetScript([](ShSheetUser& u) {
    EXPECT_EQ(u.Title(0), "PelqPanel");
    u.Cancel();
  });
  ShHostShow(r);

  // With another driver's name the extension must fail and leave no page alive, not just add none
  // to the result.
  DispTestSetDriverName("otherdrv");
  r = ShHostAddPages("Q7150Tab", kPanelClass);
  EXPECT_EQ(r.addPages, E_FAIL);
  EXPECT_TRUE(r.pages.empty());
  EXPECT_EQ(ShTestLivePages(), 0);
  ShHostClose(r);

  // The name also carries text after "Q7150", and the page is still offered.
  DispTestSetDriverName("Q7150 display");  // the name compares without case
  r = ShHostAddPages("Q7150Tab", kPanelClass);
  EXPECT_EQ(r.addPages, S_OK);
  ShHostClose(r);
}

// The driver name matches here, so E_FAIL comes from the final 0, with which the host keeps no
// page. The page already created must then be destroyed, hence the live count of 0.
TEST_F(PanelTest, RefusedPageIsDestroyed) {
  Boot();
  ShHostResult r = ShHostAddPages("Q7150Tab", kPanelClass, 0);
  EXPECT_EQ(r.addPages, E_FAIL);
  EXPECT_TRUE(r.pages.empty());
  EXPECT_EQ(ShTestLivePages(), 0);
  ShHostClose(r);
}
}  // namespace
