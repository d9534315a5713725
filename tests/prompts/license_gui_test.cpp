// The licence dialog and the shared window functions: DPI scaling, bitmap
// rescaling, folder browser, rich-edit loading.
#include <gtest/gtest.h>

#include <ole2.h>

#include <string>

#include "dialog_test_util.h"
#include "htmlview/html_comment_view.h"
#include "installer/gui_functions.h"
#include "installer/installer_state.h"
#include "installer/license_dialog.h"
#include "resources/prompt_ids.h"

using namespace dialogtest;

namespace {

// Sets the installer's global state before each test so that LicenseDlgProc reads the test's
// script and view, and ends any dialog still open after each test so that a failed helper thread
// cannot leave the next test blocked in a dialog loop.
class LicenseDialogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Runs once for the whole suite. The rich-edit module handles are kept in static fields so
    // that RichEditLibrariesComeFromTheSystemFolder can check where they were loaded from.
    OleInitialize(nullptr);
    LoadRichEditLibraries(&richEdit32, &richEdit20);
  }
  void SetUp() override {
    // Resources such as icon 100 and LICENSEDLG are loaded from the test executable itself, so the
    // process's own module is the instance.
    InstallerState::instance = GetModuleHandleW(nullptr);
    InstallerState::appIcon = LoadIconW(InstallerState::instance, MAKEINTRESOURCEW(100));
    // Points at the fixture's own view_, which lives only as long as the test; TearDown sets it
    // back to null.
    InstallerState::licenseView = &view_;
    // Starts null on purpose: the accept, decline and close-box cases check that the dialog leaves
    // it null again.
    InstallerState::licenseText = nullptr;
    InstallerState::scriptText = nullptr;
    InstallerState::scriptLength = 0;
  }
  void TearDown() override {
    // Runs before licenseView is cleared, so any dialog still open is ended while the view pointer
    // is still valid.
    CancelAnyDialog();
    InstallerState::licenseView = nullptr;
  }

  // The archive comment the dialog's licence pass reads.
  void SetScript(const wchar_t *text) {
    script_ = text;
    // scriptText points into script_, so it stays valid only until the next SetScript or the end
    // of the test. scriptLength counts wchar_t values without the terminator.
    InstallerState::scriptText = &script_[0];
    InstallerState::scriptLength = static_cast<uint32_t>(script_.size());
  }

  static INT_PTR RunLicenseDialog() {
    // Runs modally on the calling thread and returns the value the dialog ended with. The tests
    // below expect 1 for accept or no licence, and 0 for decline or close.
    return DialogBoxParamW(InstallerState::instance, L"LICENSEDLG", nullptr, LicenseDlgProc, 0);
  }

  // These are static because the static SetUpTestSuite fills them.
  static HMODULE richEdit32, richEdit20;
  HtmlCommentView view_;
  std::wstring script_;
};

HMODULE LicenseDialogTest::richEdit32;
HMODULE LicenseDialogTest::richEdit20;

// This script has no License= section. The helper waits 1.5 s for a window captioned "License" and
// cancels it if one appears, so a wrongly shown dialog fails the test instead of hanging it.
TEST_F(LicenseDialogTest, WithoutLicenceTextAcceptsUnseen) {
  SetScript(L"Title=Sample\nText=Welcome\nPath=C:\\Sample\n");
  bool seen = false;
  Helper helper([&] {
    if (FindDialog(L"License", 1500) != nullptr) {
      seen = true;
      CancelAnyDialog();
    }
  });
  EXPECT_EQ(1, RunLicenseDialog());
  helper.Join();
  EXPECT_FALSE(seen);
}

TEST_F(LicenseDialogTest, AcceptDeclineAndCloseBox) {
  // The License= line gives the dialog caption and the braced block gives the licence text. The
  // later Text= line must not be shown.
  const wchar_t kScript[] =
      L"Title=Sample\nLicense=Sample licence agreement\n{\n"
      L"You may install this program on any number of computers.\n"
      L"It comes without any warranty.\n}\nText=Welcome\n";
  struct Case {
    const char *how;
    int button;  // 0: the close box
    INT_PTR result;
  } cases[] = {{"accept", IDOK, 1}, {"decline", IDCANCEL, 0}, {"close box", 0, 0}};
  for (const Case &c : cases) {
    // The script is set again for every case, and each case gets its own helper thread.
    SetScript(kScript);
    std::wstring shown;
    bool icon = false, enabled = false;
    Helper helper([&] {
      HWND dialog = FindDialog(L"Sample licence agreement");
      if (dialog == nullptr) return;
      // The text reaches the control once the dialog has settled.
      for (int i = 0; i < 50 && shown.empty(); i++, Sleep(50)) shown = Text(dialog, IDC_LICENSE_TEXT);
      icon = SendMessageW(dialog, WM_GETICON, ICON_BIG, 0) != 0;
      enabled = IsWindowEnabled(GetDlgItem(dialog, IDOK)) && IsWindowEnabled(GetDlgItem(dialog, IDCANCEL));
      // Only the accept case saves a screenshot, so there is one image for the dialog.
      if (c.button == IDOK) Screenshot(dialog, L"license_dialog");
      if (c.button == 0) {
        uidriver::PostClose(dialog);
        uidriver::WaitForWindowGone(dialog, kWaitMs);
      } else {
        ClickAndWait(dialog, c.button);
      }
    });
    EXPECT_EQ(c.result, RunLicenseDialog()) << c.how;
    helper.Join();
    EXPECT_NE(std::wstring::npos, shown.find(L"You may install this program on any number of "
                                             L"computers.")) << c.how;
    EXPECT_NE(std::wstring::npos, shown.find(L"It comes without any warranty.")) << c.how;
    // Welcome comes from the Text= line after the braces, so finding it would mean the licence
    // text ran past its block.
    EXPECT_EQ(std::wstring::npos, shown.find(L"Welcome")) << c.how;
    EXPECT_TRUE(icon) << c.how;
    EXPECT_TRUE(enabled) << c.how;
    EXPECT_EQ(nullptr, InstallerState::licenseText) << "the text is released once shown";
  }
}

TEST_F(LicenseDialogTest, RichEditLibrariesComeFromTheSystemFolder) {
  ASSERT_NE(nullptr, richEdit20);
  ASSERT_NE(nullptr, richEdit32);
  wchar_t system[MAX_PATH];
  GetSystemDirectoryW(system, MAX_PATH);
  for (HMODULE module : {richEdit20, richEdit32}) {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(module, path, MAX_PATH);
    // The case-insensitive prefix compare, over the length of the system folder path, requires
    // each module's file to lie under the system directory.
    EXPECT_EQ(0, _wcsnicmp(system, path, wcslen(system))) << path;
  }
}

// ---- DPI and bitmaps ----

class DpiTest : public ::testing::Test {
 protected:
  // Zero for both axes returns to the real screen DPI, so an override cannot leak into later
  // tests.
  void TearDown() override { OverrideScreenDpiForTesting(0, 0); }
};

SIZE BitmapSize(HBITMAP bitmap) {
  BITMAP info = {};
  // If GetObjectW fails, info stays zeroed and the size reads as 0 x 0, which makes the size
  // assertions fail.
  GetObjectW(bitmap, sizeof info, &info);
  return {info.bmWidth, info.bmHeight};
}

TEST_F(DpiTest, ScalesByTheScreensDpi) {
  OverrideScreenDpiForTesting(0, 0);
  HDC screen = GetDC(nullptr);
  int dpiX = GetDeviceCaps(screen, LOGPIXELSX), dpiY = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  // Expected values use integer division: value * dpi / 96, truncated.
  EXPECT_EQ(100 * dpiX / 96, ScaleByDpiX(100));
  EXPECT_EQ(100 * dpiY / 96, ScaleByDpiY(100));

  struct Case {
    int dpiX, dpiY;
    int x261, y49;
    bool high;
  } cases[] = {
      {96, 96, 261, 49, false},
      {119, 96, 323, 49, false},  // 123 %: not yet high
      {96, 120, 261, 61, true},
      {120, 120, 326, 61, true},
      {144, 144, 391, 73, true},
  };
  for (const Case &c : cases) {
    OverrideScreenDpiForTesting(c.dpiX, c.dpiY);
    EXPECT_EQ(c.x261, ScaleByDpiX(261)) << c.dpiX;
    EXPECT_EQ(c.y49, ScaleByDpiY(49)) << c.dpiY;
    EXPECT_EQ(c.high, IsHighDpi()) << c.dpiX << "x" << c.dpiY;
  }
}

TEST_F(DpiTest, ScaleBitmapKeepsTheAspectRatio) {
  // 100 x 20: left half red, right half blue.
  HDC screen = GetDC(nullptr);
  HBITMAP source = CreateCompatibleBitmap(screen, 100, 20);
  HDC dc = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(dc, source);
  RECT left = {0, 0, 50, 20}, right = {50, 0, 100, 20};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0)), blue = CreateSolidBrush(RGB(0, 0, 255));
  FillRect(dc, &left, red);
  FillRect(dc, &right, blue);
  // The source is deselected before scaling, since a GDI bitmap can be selected into only one DC
  // at a time.
  SelectObject(dc, old);

  struct Case {
    int width, height, outWidth, outHeight;
  } cases[] = {{200, 100, 200, 40}, {200, 30, 200, 30}, {50, 100, 50, 10}, {100, 20, 100, 20}};
  for (const Case &c : cases) {
    HBITMAP scaled = ScaleBitmap(source, c.width, c.height);
    ASSERT_NE(nullptr, scaled);
    SIZE size = BitmapSize(scaled);
    EXPECT_EQ(c.outWidth, size.cx) << c.width << "x" << c.height;
    EXPECT_EQ(c.outHeight, size.cy) << c.width << "x" << c.height;
    old = SelectObject(dc, scaled);
    // Reads one pixel near each edge on the middle row. This checks that the red left half and
    // blue right half keep their places after scaling.
    EXPECT_EQ(RGB(255, 0, 0), GetPixel(dc, 1, size.cy / 2));
    EXPECT_EQ(RGB(0, 0, 255), GetPixel(dc, size.cx - 2, size.cy / 2));
    SelectObject(dc, old);
    DeleteObject(scaled);
  }
  // ScaleBitmap must return a new bitmap, leaving the 100 x 20 source as it was.
  EXPECT_EQ(100, BitmapSize(source).cx) << "the source is left alone";
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  DeleteObject(source);
  DeleteObject(red);
  DeleteObject(blue);
}

INT_PTR CALLBACK PlainDlgProc(HWND, UINT message, WPARAM, LPARAM) {
  // Returns TRUE only for WM_INITDIALOG and FALSE otherwise, so the system does all other
  // handling.
  return message == WM_INITDIALOG;
}

TEST_F(DpiTest, DialogBitmapsGrowOnHighDpiScreensOnly) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  HBITMAP logo = LoadBitmapW(instance, L"TITLE_BMP");
  ASSERT_NE(nullptr, logo);
  ASSERT_EQ(261, BitmapSize(logo).cx);
  ASSERT_EQ(49, BitmapSize(logo).cy);
  InstallerState::logoBitmap = logo;
  struct Case {
    int dpi, width, height;
  } cases[] = {{96, 261, 49}, {120, 326, 61}, {144, 391, 73}};
  for (const Case &c : cases) {
    OverrideScreenDpiForTesting(c.dpi, c.dpi);
    HWND dialog = CreateDialogParamW(instance, L"BITMAPTESTDLG", nullptr, PlainDlgProc, 0);
    ASSERT_NE(nullptr, dialog);
    // Only item 108 is given the logo here. After ScaleDialogBitmaps, both 107 and 108 must hold a
    // bitmap of the expected size.
    SendDlgItemMessageW(dialog, 108, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(logo));
    ScaleDialogBitmaps(dialog);
    for (int id : {107, 108}) {
      HBITMAP shown = reinterpret_cast<HBITMAP>(
          SendDlgItemMessageW(dialog, id, STM_GETIMAGE, IMAGE_BITMAP, 0));
      ASSERT_NE(nullptr, shown) << id;
      EXPECT_EQ(c.width, BitmapSize(shown).cx) << c.dpi << " item " << id;
      EXPECT_EQ(c.height, BitmapSize(shown).cy) << c.dpi << " item " << id;
    }
    if (c.dpi == 96) Screenshot(dialog, L"title_bitmap");
    DestroyWindow(dialog);
    EXPECT_EQ(261, BitmapSize(logo).cx) << "the logo bitmap is never deleted";
  }
  // The global is cleared before the logo is deleted, so no stale handle is left in
  // InstallerState.
  InstallerState::logoBitmap = nullptr;
  DeleteObject(logo);
}

// ---- Folder browser ----
// (Path auto-completion is not checked here: Wine's SHAutoComplete is a stub
// that attaches nothing.)

TEST(GuiFunctions, CancelledFolderBrowserLeavesThePathAlone) {
  // The shell's folder browser needs COM initialised on the calling thread.
  OleInitialize(nullptr);
  std::wstring title;
  Helper helper([&] {
    // The caption "*" matches any visible dialog of this process. The title is then found by
    // scanning the browser's controls for the text that was passed in.
    HWND browser = FindDialog(L"*");
    if (browser == nullptr) return;
    for (const auto &c : uidriver::ListControls(browser))
      if (c.text == L"Select destination folder") title = c.text;
    ClickAndWait(browser, IDCANCEL);
  });
  wchar_t path[1024] = L"C:\\unchanged";
  // Cancelling makes BrowseForFolder return false and leave the caller's path buffer as it was.
  EXPECT_FALSE(BrowseForFolder(nullptr, L"Select destination folder", path));
  helper.Join();
  EXPECT_EQ(L"Select destination folder", title);
  EXPECT_STREQ(L"C:\\unchanged", path);
}

}  // namespace
