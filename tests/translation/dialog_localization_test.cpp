// Dialogs through the localisation hook, in-process: a test dialog (caption,
// static texts, an edit field, two buttons) is created with the global
// translation table loaded from a block, and its texts, rectangles and
// layout style are read back.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "errors/language_table.h"
#include "fileio/scratch_folder.h"
#include "installer/dialog_localization.h"
#include "installer/installer_state.h"
#include "translation_test_util.h"

namespace {

using namespace translation_test;
using zoltest::TranslationLine;

const int kItems[] = {101, 102, 103, IDOK, IDCANCEL};

// What the dialog looked like when WM_INITDIALOG arrived, before the hook.
struct Snapshot {
  RECT win, client;
  std::map<int, RECT> items;  // screen rectangles by control id
};

const wchar_t *dialogContext = L"TESTDLG";
Snapshot before;

INT_PTR CALLBACK TestDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    GetWindowRect(dialog, &before.win);
    GetClientRect(dialog, &before.client);
    before.items.clear();
    for (int id : kItems) GetWindowRect(GetDlgItem(dialog, id), &before.items[id]);
  }
  DialogLocalizationHook(dialog, message, wParam, lParam, dialogContext);
  return message == WM_INITDIALOG ? TRUE : FALSE;
}

// A dialog procedure without the hook.
INT_PTR CALLBACK PlainDialogProc(HWND, UINT message, WPARAM, LPARAM) {
  return message == WM_INITDIALOG ? TRUE : FALSE;
}

std::wstring Text(HWND window) {
  wchar_t text[1024] = L"";
  GetWindowTextW(window, text, 1024);
  return text;
}

bool Mirrored(HWND window) { return (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0; }

// The dialog and every control where the template put them.
void ExpectUnscaled(HWND dialog) {
  RECT win;
  GetWindowRect(dialog, &win);
  EXPECT_TRUE(EqualRect(&win, &before.win));
  for (int id : kItems) {
    RECT r;
    GetWindowRect(GetDlgItem(dialog, id), &r);
    EXPECT_TRUE(EqualRect(&r, &before.items[id])) << id;
  }
}

class DialogLocalizationTest : public ::testing::Test {
 protected:
  void SetUp() override { InstallerState::instance = GetModuleHandleW(nullptr); }
  void TearDown() override {
    if (dialog != nullptr) DestroyWindow(dialog);
    languageTable.LoadFromFile(WriteTestFile(Filler(100), L"plain.bin").c_str());
    languageTable.rightToLeft = false;
  }
  void UseBlock(const std::vector<std::string> &lines) {
    languageTable.LoadFromFile(WriteTestFile(FileWithBlock(lines)).c_str());
    ASSERT_TRUE(languageTable.IsLoaded());
    languageTable.DetectRtl();
  }
  HWND Open(const wchar_t *context = L"TESTDLG", const wchar_t *templateName = L"TESTDLG") {
    if (dialog != nullptr) DestroyWindow(dialog);
    dialogContext = context;
    dialog =
        CreateDialogParamW(GetModuleHandleW(nullptr), templateName, nullptr, TestDialogProc, 0);
    EXPECT_NE(nullptr, dialog);
    return dialog;
  }
  HWND Item(int id) { return GetDlgItem(dialog, id); }

  ScratchFolder folder{L"translation_dialog"};
  HWND dialog = nullptr;
};

TEST_F(DialogLocalizationTest, WithoutABlockTheDialogStaysAsBuilt) {
  Open();
  EXPECT_EQ(L"Setup", Text(dialog));
  EXPECT_EQ(L"Destination folder", Text(Item(101)));
  EXPECT_EQ(L"", Text(Item(102)));
  EXPECT_EQ(L"Install", Text(Item(IDOK)));
  EXPECT_EQ(L"Cancel", Text(Item(IDCANCEL)));
  ExpectUnscaled(dialog);
  EXPECT_FALSE(Mirrored(dialog));
}

TEST_F(DialogLocalizationTest, CaptionAndChildTextsAreTranslated) {
  UseBlock({TranslationLine('$', "TESTDLG", "Setup", "Installation"),
            TranslationLine('$', "TESTDLG", "Destination folder", "Zielordner"),
            TranslationLine('$', "TESTDLG", "Install", "Installieren"),
            TranslationLine('$', "TESTDLG", "Cancel", "\\\"Abbrechen\\\""),
            // Neither a message nor another dialog's text applies.
            TranslationLine('s', "", "Install", "falsch"),
            TranslationLine('$', "OTHERDLG", "Setup", "falsch"),
            // The empty text's entry is the scale, never a label.
            TranslationLine('$', "TESTDLG", "", "100*100")});
  Open();
  EXPECT_EQ(L"Installation", Text(dialog));
  EXPECT_EQ(L"Zielordner", Text(Item(101)));
  EXPECT_EQ(L"", Text(Item(102)));
  EXPECT_EQ(L"", Text(Item(103)));
  EXPECT_EQ(L"Installieren", Text(Item(IDOK)));
  EXPECT_EQ(L"\"Abbrechen\"", Text(Item(IDCANCEL)));

  // The same template under another resource name takes that name's entries.
  Open(L"OTHERDLG");
  EXPECT_EQ(L"falsch", Text(dialog));
  EXPECT_EQ(L"Install", Text(Item(IDOK)));
}

// The scale entry resizes the dialog to its client size times the percentages
// plus the frame, and moves and sizes every child in proportion, by the
// formula of the table (all divisions truncate).
void ExpectScaledByFormula(HWND dialog, int32_t x, int32_t y) {
  const RECT &win = before.win, &client = before.client;
  int32_t frameW = win.right - client.right - win.left + 1;
  int32_t frameH = win.bottom - client.bottom - win.top + 1;
  RECT now;
  GetWindowRect(dialog, &now);
  EXPECT_EQ(client.right * x / 100 + frameW, now.right - now.left);
  EXPECT_EQ(client.bottom * y / 100 + frameH, now.bottom - now.top);
  EXPECT_EQ(win.left, now.left);
  EXPECT_EQ(win.top, now.top);
  int32_t top = frameH - GetSystemMetrics(SM_CYDLGFRAME);
  for (int id : kItems) {
    SCOPED_TRACE(id);
    const RECT &c = before.items[id];
    RECT r;
    GetWindowRect(GetDlgItem(dialog, id), &r);
    MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT *>(&r), 2);
    EXPECT_EQ((c.left - frameW / 2 - win.left) * x / 100, r.left);
    EXPECT_EQ((c.top - win.top - top) * y / 100, r.top);
    EXPECT_EQ((c.right - c.left + 1) * x / 100, r.right - r.left);
    EXPECT_EQ((c.bottom - c.top + 1) * y / 100, r.bottom - r.top);
  }
}

TEST_F(DialogLocalizationTest, ScaleEntryEnlargesTheDialogAndMovesItsControls) {
  UseBlock({TranslationLine('$', "TESTDLG", "", "120*110"),
            TranslationLine('$', "TESTDLG", "Install", "Installieren")});
  Open();
  ExpectScaledByFormula(dialog, 120, 110);
  RECT client;
  GetClientRect(dialog, &client);
  EXPECT_GT(client.right, before.client.right * 119 / 100);
  EXPECT_GT(client.bottom, before.client.bottom * 109 / 100);
  // Scaling leaves the texts to their own entries; the empty static and the
  // caption without an entry keep theirs.
  EXPECT_EQ(L"Installieren", Text(Item(IDOK)));
  EXPECT_EQ(L"", Text(Item(102)));
  EXPECT_EQ(L"Setup", Text(dialog));

  // A dialog without a scale entry of its own keeps its size.
  Open(L"OTHERDLG");
  ExpectUnscaled(dialog);
}

// A dialog whose caption is empty keeps it empty beside a scale entry: the
// key of the empty text in the dialog's context is that entry, which is no
// caption. None of the module's templates has an empty caption (the script's
// Title empties STARTDLG's only after the dialog is localised), so a template
// of the tests' own without a caption stands in. The whole dialog and the
// caption alone take the same rule.
TEST_F(DialogLocalizationTest, EmptyCaptionStaysEmptyBesideAScaleEntry) {
  UseBlock({TranslationLine('$', "UNTITLEDDLG", "", "120*110"),
            TranslationLine('$', "UNTITLEDDLG", "Install", "Installieren")});
  Open(L"UNTITLEDDLG", L"UNTITLEDDLG");
  EXPECT_EQ(L"", Text(dialog));
  ExpectScaledByFormula(dialog, 120, 110);  // the entry is read, as the scale
  EXPECT_EQ(L"Installieren", Text(Item(IDOK)));
  languageTable.LocalizeDialog(dialog, L"UNTITLEDDLG", false);
  EXPECT_EQ(L"", Text(dialog));
}

TEST_F(DialogLocalizationTest, ScaleEntryOfStartDialogByItsKey) {
  UseBlock({"3478d231=\"80*125\""});
  Open(L"STARTDLG");
  ExpectScaledByFormula(dialog, 80, 125);
}

TEST_F(DialogLocalizationTest, ScaleWithoutStarChangesNothing) {
  UseBlock({TranslationLine('$', "TESTDLG", "", "120")});
  Open();
  ExpectUnscaled(dialog);
  EXPECT_EQ(L"Setup", Text(dialog));
}

TEST_F(DialogLocalizationTest, RtlEntryMirrorsEveryDialog) {
  UseBlock({"50a17ae8=\"RTL\""});
  ASSERT_TRUE(languageTable.rightToLeft);
  for (const wchar_t *context : {L"STARTDLG", L"LICENSEDLG", L"REPLACEFILEDLG", L"RENAMEDLG",
                                 L"GETPASSWORD1"}) {
    Open(context);
    EXPECT_TRUE(Mirrored(dialog)) << context;
  }
}

TEST_F(DialogLocalizationTest, LowerCaseRtlMirrorsNothing) {
  UseBlock({"50a17ae8=\"rtl\""});
  EXPECT_FALSE(languageTable.rightToLeft);
  Open(L"STARTDLG");
  EXPECT_FALSE(Mirrored(dialog));
}

TEST_F(DialogLocalizationTest, CaptionOnlyLeavesChildrenAndSize) {
  UseBlock({TranslationLine('$', "TESTDLG", "Setup", "Installation"),
            TranslationLine('$', "TESTDLG", "Install", "Installieren"),
            TranslationLine('$', "TESTDLG", "", "150*150")});
  Open();
  RECT scaled;
  GetWindowRect(dialog, &scaled);
  DestroyWindow(dialog);
  dialog = CreateDialogParamW(GetModuleHandleW(nullptr), L"TESTDLG", nullptr, PlainDialogProc, 0);
  ASSERT_NE(nullptr, dialog);
  RECT plain;
  GetWindowRect(dialog, &plain);
  languageTable.LocalizeDialog(dialog, L"TESTDLG", false);
  RECT after;
  GetWindowRect(dialog, &after);
  EXPECT_TRUE(EqualRect(&plain, &after));
  EXPECT_FALSE(EqualRect(&plain, &scaled));
  EXPECT_EQ(L"Installation", Text(dialog));
  EXPECT_EQ(L"Install", Text(Item(IDOK)));
}

}  // namespace
