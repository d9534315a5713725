// The engine callbacks on a real start dialog, in this process: log lines in
// the information pane (errors bold and dark red), the current-file line, the
// progress bar, the cancel rules of the message sink; and the text helpers of
// the start dialog.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <richedit.h>

#include <string>

#include "errors/error_reporter.h"
#include "extract/extraction_command.h"
#include "installer/engine_callbacks.h"
#include "installer/installer_state.h"
#include "installer/start_dialog.h"
#include "resources/start_dialog_ids.h"

// The module defines the one extraction command; the start dialog refers to it.
ExtractionCommand *extractionCommand;

namespace {

INT_PTR CALLBACK BareDialogProc(HWND, UINT message, WPARAM, LPARAM) {
  return message == WM_INITDIALOG ? TRUE : FALSE;
}

class StartDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadLibraryW(L"riched20.dll");
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    InstallerState::instance = InstallerState::resourceModule = GetModuleHandleW(nullptr);
    dialog = CreateDialogParamW(InstallerState::instance, L"STARTDLG", nullptr, BareDialogProc, 0);
    ASSERT_NE(dialog, nullptr);
    InstallerState::mainDialog = dialog;
    InstallerState::userCancelled = false;
    InstallerState::loggedErrorCount = 0;
    InstallerState::logVisible = false;
  }
  void TearDown() override {
    InstallerState::mainDialog = nullptr;
    DestroyWindow(dialog);
  }

  HWND Log() const { return GetDlgItem(dialog, IDC_START_INFO); }

  std::wstring LogText() const {
    wchar_t text[4096];
    GETTEXTEX get = {sizeof(text), GT_DEFAULT, 1200, nullptr, nullptr};
    LRESULT n = SendMessageW(Log(), EM_GETTEXTEX, WPARAM(&get), LPARAM(text));
    return std::wstring(text, size_t(n));
  }

  // The format of the characters [start, end) of the log.
  CHARFORMATW FormatOf(long start, long end) const {
    CHARRANGE range = {start, end};
    SendMessageW(Log(), EM_EXSETSEL, 0, LPARAM(&range));
    CHARFORMATW format = {};
    format.cbSize = sizeof(format);
    SendMessageW(Log(), EM_GETCHARFORMAT, SCF_SELECTION, LPARAM(&format));
    return format;
  }

  std::wstring ItemText(int id) const {
    wchar_t text[1024];
    GetDlgItemTextW(dialog, id, text, 1024);
    return text;
  }

  HWND dialog = nullptr;
};

}  // namespace

TEST_F(StartDialogTest, ErrorLinesAreBoldDarkRedOtherLinesPlain) {
  SetWindowTextW(Log(), L"introduction that the first line removes");
  AppendLogLine(false, L"Extracting files to C:\\Apps folder");
  LogError(L"Cannot create %s", L"C:\\Apps\\a.txt");
  AppendLogLine(false, L"plain again");
  EXPECT_TRUE(InstallerState::logVisible);
  EXPECT_EQ(InstallerState::loggedErrorCount, 1);
  // The rich-edit control keeps CR for each line end.
  std::wstring text = LogText();
  EXPECT_EQ(text, L"Extracting files to C:\\Apps folder\rCannot create C:\\Apps\\a.txt\rplain again\r");

  long first = long(text.find(L"Extracting")), error = long(text.find(L"Cannot")),
       last = long(text.find(L"plain"));
  CHARFORMATW plain = FormatOf(first, first + 10);
  EXPECT_EQ(plain.dwEffects & CFE_BOLD, 0u);
  CHARFORMATW bold = FormatOf(error, error + 14);
  ASSERT_TRUE(bold.dwMask & CFM_BOLD);
  EXPECT_NE(bold.dwEffects & CFE_BOLD, 0u);
  EXPECT_EQ(bold.dwEffects & CFE_AUTOCOLOR, 0u);
  EXPECT_EQ(bold.crTextColor, RGB(160, 0, 0));
  CHARFORMATW after = FormatOf(last, last + 5);
  EXPECT_EQ(after.dwEffects & CFE_BOLD, 0u);
  EXPECT_NE(after.crTextColor, RGB(160, 0, 0));
}

TEST_F(StartDialogTest, MessageSinkRulesAndLastError) {
  LogError(nullptr);  // counted, no line
  LogError(L"");      // nothing
  EXPECT_EQ(InstallerState::loggedErrorCount, 1);
  EXPECT_FALSE(InstallerState::logVisible);

  SetLastError(ERROR_PATH_NOT_FOUND);
  ReportMessage(nullptr, L"Cannot open %s", L"x.zol");
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(InstallerState::loggedErrorCount, 2);
  ReportMessage(nullptr, L"");
  EXPECT_EQ(InstallerState::loggedErrorCount, 2);

  // After a cancel the sink shows nothing; LogError still writes and counts.
  InstallerState::userCancelled = true;
  ReportMessage(nullptr, L"Cannot open %s", L"hidden.zol");
  LogError(L"Not enough memory");
  EXPECT_EQ(InstallerState::loggedErrorCount, 3);
  std::wstring text = LogText();
  EXPECT_EQ(text.find(L"hidden"), std::wstring::npos);
  EXPECT_NE(text.find(L"Not enough memory"), std::wstring::npos);

  // A line is cut at 1,023 characters, never overrun.
  InstallerState::userCancelled = false;
  std::wstring longName(3000, L'n');
  ReportMessage(nullptr, L"Cannot open %s", longName.c_str());
  EXPECT_NE(LogText().find(L"Cannot open " + std::wstring(1023 - 12, L'n') + L"\r"), std::wstring::npos);
}

// The line's text; that an '&' in it shows as itself is the installation's
// doing (the label's style), checked on real installers in installer_gui_test.
TEST_F(StartDialogTest, CurrentFileLineAndProgress) {
  EXPECT_TRUE(ShowExtractingFileName(nullptr, L"Tom & Jerry.txt", false, false, false));
  EXPECT_EQ(ItemText(IDC_START_LABEL), L"Extracting Tom & Jerry.txt");
  EXPECT_TRUE(ShowExtractingFileName("narrow.txt", L"", false, false, true));
  EXPECT_EQ(ItemText(IDC_START_LABEL), L"Skipping narrow.txt");
  InstallerState::userCancelled = true;
  EXPECT_FALSE(ShowExtractingFileName(nullptr, L"b.txt", false, false, false));
  InstallerState::userCancelled = false;

  HWND bar = GetDlgItem(dialog, IDC_START_PROGRESS);
  ReportDataProgress(0, 0, 3000000000ull, 6000000000ull);
  EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 50);
  ReportDataProgress(0, 0, 10, 0);
  EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 0);
  ReportDataProgress(0, 0, 20, 10);
  EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 100);
}

TEST(ProgressPercent, Table) {
  struct Case {
    uint64_t done, total;
    uint32_t percent;
  } cases[] = {
      {3000000000ull, 6000000000ull, 50}, {5, 0, 0},           {7, 3, 100},
      {1000000, 2000000, 50},             {0, 100, 0},         {100, 100, 100},
      // Above 1,000,000 both are shifted by 8 first: 1,000,001 of 1,000,100
      // becomes 3906 of 3906, 100 % (99 % without the shift).
      {1000001, 1000255, 99},             {1000001, 1000100, 100},
      {uint64_t(1) << 62, uint64_t(1) << 63, 50},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ProgressPercent(c.done, c.total), c.percent) << c.done << " of " << c.total;
}

TEST(QuoteIfHasSpaces, Table) {
  struct Case {
    const wchar_t *in, *out;
  } cases[] = {
      {L"C:\\My Apps", L"\"C:\\My Apps\""}, {L"C:\\Apps", L"C:\\Apps"},
      {L"\"C:\\My Apps", L"\"C:\\My Apps"}, {L"C:\\My Apps\"", L"C:\\My Apps\""},
      {L"", L""},                           {L"a b", L"\"a b\""},
  };
  for (const Case &c : cases) {
    wchar_t buffer[64];
    wcscpy(buffer, c.in);
    EXPECT_EQ(std::wstring(QuoteIfHasSpaces(buffer)), c.out) << c.in;
  }
  wchar_t three[8] = L"abc";
  EXPECT_EQ(std::wstring(QuoteInPlace(three)), L"\"abc\"");
}
