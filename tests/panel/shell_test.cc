// The shell stand-in's dialogs and controls, on the panel's own templates
// with a dialog procedure of the test.
#include "panel_fixture.h"

namespace {
// Drives property sheets with scripted user actions and checks what reaches a page's dialog
// procedure. The fixture loads the module, Show queues a script and opens a one-page sheet, and
// the script acts on the live dialog while PropertySheetA runs. Listen, a plain function with no
// object to write to, records into this shared list, so SetUp empties it for each test.
std::vector<std::pair<UINT, WPARAM>> heard;

INT_PTR Listen(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND) heard.push_back({message, wParam});
  // A notification is stored by its code instead of its wParam, so entries compare directly with
  // PSN_ values.
  if (message == WM_NOTIFY) heard.push_back({message, reinterpret_cast<const NMHDR*>(lParam)->code});
  return TRUE;
}

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ShTestReset();
    heard.clear();
    module = LoadLibraryA("Q7150Tab");
    ASSERT_NE(module, nullptr);
  }
  void TearDown() override {
    FreeLibrary(module);
    // Counted after the sheet has closed, so a window or page left behind fails the test that left
    // it.
    EXPECT_EQ(ShTestLiveWindows(), 0);
    EXPECT_EQ(ShTestLivePages(), 0);
  }
  // A sheet with the System Settings template and the test's procedure.
  void Show(const ShSheetScript& script) {
    PROPSHEETPAGEA page{};
    page.dwSize = sizeof page;
    page.hInstance = module;
    page.pszTemplate = MAKEINTRESOURCEA(120);
    page.pfnDlgProc = Listen;
    PROPSHEETHEADERA h{};
    h.dwSize = sizeof h;
    // With this flag the header reads ppsp, an array of page structures, instead of an array of
    // page handles.
    h.dwFlags = PSH_PROPSHEETPAGE;
    h.pszCaption = "test";
    h.nPages = 1;
    h.ppsp = &page;
    // Queued first because PropertySheetA is modal: it returns only once the script has closed the
    // sheet.
    ShTestPushSheetScript(script);
    PropertySheetA(&h);
  }
  HMODULE module = nullptr;
};

TEST_F(ShellTest, ProgrammaticChecksAreSilentUserClicksAreHeard) {
  Show([](ShSheetUser& u) {
    HWND d = u.Current();
    // Opening the sheet has already sent notifications such as PSN_SETACTIVE.
    heard.clear();
    EXPECT_TRUE(CheckDlgButton(d, 1013, BST_CHECKED));
    CheckRadioButton(d, 1052, 1053, 1052);
    SendDlgItemMessageA(d, 1016, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(IsDlgButtonChecked(d, 1013), static_cast<UINT>(BST_CHECKED));

    EXPECT_TRUE(ShUserClick(d, 1013));  // a check box toggles
    EXPECT_EQ(IsDlgButtonChecked(d, 1013), static_cast<UINT>(BST_UNCHECKED));
    EXPECT_TRUE(ShUserClick(d, 1053));  // a radio takes the check from its group
    EXPECT_EQ(IsDlgButtonChecked(d, 1052), static_cast<UINT>(BST_UNCHECKED));
    EXPECT_EQ(IsDlgButtonChecked(d, 1053), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(d, 1016), static_cast<UINT>(BST_CHECKED)) << "check boxes are not in its group";
    ASSERT_EQ(heard.size(), 2u);
    // The id is in the low word and the notification code in the high word.
    EXPECT_EQ(heard[0].second, MAKEWPARAM(1013, BN_CLICKED));
    EXPECT_EQ(heard[1].second, MAKEWPARAM(1053, BN_CLICKED));

    EnableWindow(GetDlgItem(d, 1018), FALSE);
    EXPECT_FALSE(ShUserClick(d, 1018)) << "a greyed box is not clicked";
    EXPECT_FALSE(ShUserClick(d, 1054)) << "nor a group box";
    EXPECT_EQ(heard.size(), 2u);
    u.Cancel();
  });
}

TEST_F(ShellTest, MissingControlIsIgnored) {
  Show([](ShSheetUser& u) {
    HWND d = u.Current();
    // The dump taken before and after shows that no call on the absent id 1041 touched another
    // control.
    std::string before = ShTestDump(d);
    EXPECT_EQ(GetDlgItem(d, 1041), nullptr);
    EXPECT_FALSE(CheckDlgButton(d, 1041, BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(d, 1041), 0u);
    EXPECT_EQ(SendDlgItemMessageA(d, 1041, BM_SETCHECK, 1, 0), 0);
    EXPECT_FALSE(EnableWindow(GetDlgItem(d, 1041), FALSE));
    EXPECT_FALSE(ShUserClick(d, 1041));
    EXPECT_EQ(ShTestDump(d), before);
    u.Cancel();
  });
}

TEST_F(ShellTest, SheetNotifiesItsPages) {
  Show([](ShSheetUser& u) {
    u.Help();
    u.Ok();
  });
  std::vector<WPARAM> codes;
  // Commands are copied too, so a stray WM_COMMAND would also break the exact sequence below.
  for (auto [m, c] : heard) codes.push_back(c);
  EXPECT_EQ(codes, (std::vector<WPARAM>{PSN_SETACTIVE, PSN_HELP, PSN_KILLACTIVE, PSN_APPLY}));
  auto sheets = ShTestSheets();
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(sheets[0].caption, "test");
  EXPECT_EQ(sheets[0].result, 1);
}

TEST_F(ShellTest, DialogFromTheTemplate) {
  Show([](ShSheetUser& u) {
    HWND d = u.Current();
    EXPECT_EQ(ShTestDialogSize(d).cx, 252);
    auto controls = ShTestControls(d);
    ASSERT_EQ(controls.size(), 15u);
    EXPECT_EQ(controls[1].id, 1052);
    EXPECT_EQ(controls[1].className, "Button");
    // The low four bits of a button's style hold its type.
    EXPECT_EQ(controls[1].style & 0xF, static_cast<DWORD>(BS_AUTORADIOBUTTON));
    EXPECT_EQ(controls[1].rect.left, 14);
    EXPECT_EQ(controls[1].rect.right, 238);
    char text[64];
    // The size counts the terminator: 5 leaves room for four characters.
    EXPECT_EQ(GetDlgItemTextA(d, 1018, text, 5), 4u);
    EXPECT_STREQ(text, "&Ste");
    u.Cancel();
  });
  char s[8];
  // Seven characters and the terminator fill the buffer of 8 exactly.
  EXPECT_EQ(LoadStringA(module, 2, s, sizeof s), 7);
  EXPECT_STREQ(s, "Pelquin");
  // The buffer still holds the previous string, so the empty result proves the failed load cleared
  // it.
  EXPECT_EQ(LoadStringA(module, 99, s, sizeof s), 0);
  EXPECT_STREQ(s, "");
}
}  // namespace
