// The replace, rename and password prompts, driven through their real
// dialogs by a helper thread.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog_test_util.h"
#include "fileio/scratch_folder.h"
#include "installer/installer_state.h"
#include "installer/prompts.h"
#include "resources/prompt_ids.h"

using namespace dialogtest;

namespace {

// These captions are what FindDialog matches against to tell the three prompts apart.
const wchar_t kReplaceCaption[] = L"Confirm file replace";
const wchar_t kRenameCaption[] = L"Rename";
const wchar_t kPasswordCaption[] = L"Enter password";

// Clears the globals in which AskOverwrite and AskPassword remember earlier answers. Tests that
// loop over cases call SetUp again for each case, so no flag from one case reaches the next.
class PromptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallerState::instance = GetModuleHandleW(nullptr);
    InstallerState::mainDialog = nullptr;
    InstallerState::overwriteAll = false;
    InstallerState::skipAllExisting = false;
    InstallerState::userCancelled = false;
    InstallerState::cmdPassword[0] = 0;
    InstallerState::enteredPassword[0] = 0;
  }
  void TearDown() override { CancelAnyDialog(); }

  // A read-only file of `size` bytes.
  std::wstring MakeExisting(const wchar_t *name, DWORD size = 12) {
    std::wstring path = folder_ / name;
    // CREATE_ALWAYS truncates an existing file. With a size of 0, nothing is written and the file
    // stays empty.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    std::vector<char> data(size, 'x');
    DWORD written = 0;
    if (size > 0) WriteFile(h, data.data(), size, &written, nullptr);
    CloseHandle(h);
    // The file is made read-only so a test can tell from the attribute whether an answer cleared
    // it before replacing.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY);
    return path;
  }

  static bool IsReadOnly(const std::wstring &path) {
    return (GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_READONLY) != 0;
  }

  ScratchFolder folder_{L"prompts_test"};
};

// Watches for a dialog that must not appear; cancels it if it does.
class NoDialogWatch {
 public:
  // The watching thread starts in the constructor and waits up to 1.5 s. seen_ is declared before
  // helper_, so it is already false when the thread that may set it starts.
  explicit NoDialogWatch(const wchar_t *caption)
      : helper_([this, caption] {
          HWND dialog = FindDialog(caption, 1500);
          if (dialog != nullptr) {
            seen_ = true;
            CancelAnyDialog();
          }
        }) {}
  bool Seen() {
    // Joining first makes the result final before it is read.
    helper_.Join();
    return seen_;
  }

 private:
  bool seen_ = false;
  Helper helper_;
};

char AskWide(const std::wstring &path, wchar_t *wide, char *narrow, uint32_t sizeLow = 5,
             uint32_t sizeHigh = 0, uint32_t dosTime = 0x52640000) {
  // Only the wide name is filled and the narrow one is emptied, so AskOverwrite works from the
  // wide buffer alone. The defaults describe a 5-byte archived entry.
  wcscpy(wide, path.c_str());
  narrow[0] = 0;
  return AskOverwrite(narrow, wide, sizeLow, sizeHigh, dosTime);
}

// Each button maps to its letter: Yes-to-all also sets overwriteAll, No-to-all sets
// skipAllExisting, and only the two Yes answers clear the read-only attribute. Esc (IDCANCEL)
// behaves like the Cancel button.
TEST_F(PromptTest, EachReplaceButtonGivesItsAnswer) {
  struct Case {
    int button;
    char letter;
    bool overwriteAll, skipAll, cancelled, attributesCleared;
  } cases[] = {
      {IDC_REPLACE_YES, 'Y', false, false, false, true},
      {IDC_REPLACE_YES_ALL, 'Y', true, false, false, true},
      {IDC_REPLACE_NO, 'N', false, false, false, false},
      {IDC_REPLACE_NO_ALL, 'N', false, true, false, false},
      {IDC_REPLACE_CANCEL, 'C', false, false, true, false},
      {IDCANCEL, 'C', false, false, true, false},  // Esc
  };
  for (const Case &c : cases) {
    // Resets the remembered flags left by the previous case before a new dialog is expected.
    SetUp();
    std::wstring path = MakeExisting(L"existing.txt");
    bool found = false;
    Helper helper([&] {
      HWND dialog = FindDialog(kReplaceCaption);
      found = dialog != nullptr;
      if (found) ClickAndWait(dialog, c.button);
    });
    wchar_t wide[1024];
    char narrow[1024];
    char answer = AskWide(path, wide, narrow);
    helper.Join();
    EXPECT_TRUE(found) << c.button;
    EXPECT_EQ(c.letter, answer) << c.button;
    EXPECT_EQ(c.overwriteAll, InstallerState::overwriteAll) << c.button;
    EXPECT_EQ(c.skipAll, InstallerState::skipAllExisting) << c.button;
    EXPECT_EQ(c.cancelled, InstallerState::userCancelled) << c.button;
    EXPECT_EQ(c.attributesCleared, !IsReadOnly(path)) << c.button;
    // The file is made writable again so that MakeExisting's CREATE_ALWAYS can reopen it in the
    // next case; that open fails on a read-only file.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

TEST_F(PromptTest, CloseBoxCancels) {
  std::wstring path = MakeExisting(L"existing.txt");
  Helper helper([&] {
    HWND dialog = FindDialog(kReplaceCaption);
    if (dialog != nullptr) {
      uidriver::PostClose(dialog);
      uidriver::WaitForWindowGone(dialog, kWaitMs);
    }
  });
  wchar_t wide[1024];
  char narrow[1024];
  EXPECT_EQ('C', AskWide(path, wide, narrow));
  helper.Join();
  // The close box sets the same cancel flag as the Cancel button.
  EXPECT_TRUE(InstallerState::userCancelled);
}

TEST_F(PromptTest, RememberedAnswersAskNoMore) {
  std::wstring path = MakeExisting(L"existing.txt");
  wchar_t wide[1024];
  char narrow[1024];
  {
    // With skipAllExisting set, the answer is 'N' at once, and the file keeps its read-only
    // attribute.
    InstallerState::skipAllExisting = true;
    NoDialogWatch watch(kReplaceCaption);
    EXPECT_EQ('N', AskWide(path, wide, narrow));
    EXPECT_FALSE(watch.Seen());
    EXPECT_TRUE(IsReadOnly(path));
  }
  {
    // skipAllExisting is cleared first so that this block tests overwriteAll on its own.
    InstallerState::skipAllExisting = false;
    InstallerState::overwriteAll = true;
    NoDialogWatch watch(kReplaceCaption);
    EXPECT_EQ('Y', AskWide(path, wide, narrow));
    EXPECT_FALSE(watch.Seen());
    EXPECT_FALSE(IsReadOnly(path)) << "a read-only file must be replaceable";
  }
}

TEST_F(PromptTest, YesToAllIsRememberedForTheNextFile) {
  std::wstring first = MakeExisting(L"first.txt");
  std::wstring second = MakeExisting(L"second.txt");
  Helper helper([&] {
    HWND dialog = FindDialog(kReplaceCaption);
    if (dialog != nullptr) ClickAndWait(dialog, IDC_REPLACE_YES_ALL);
  });
  wchar_t wide[1024];
  char narrow[1024];
  // Yes-to-all sets overwriteAll in InstallerState. The second file is therefore answered 'Y'
  // without a dialog, and its read-only attribute is cleared.
  EXPECT_EQ('Y', AskWide(first, wide, narrow));
  helper.Join();
  NoDialogWatch watch(kReplaceCaption);
  EXPECT_EQ('Y', AskWide(second, wide, narrow));
  EXPECT_FALSE(watch.Seen());
  EXPECT_FALSE(IsReadOnly(second));
}

TEST_F(PromptTest, RenameReachesBothBuffersOfTheCaller) {
  std::wstring path = MakeExisting(L"existing.txt");
  std::wstring renamed = folder_ / L"renamed.txt";
  struct Case {
    bool wide, narrow;
  } cases[] = {{true, true}, {true, false}, {false, true}};
  for (const Case &c : cases) {
    std::wstring seenOld, seenNew;
    Helper helper([&] {
      HWND replace = FindDialog(kReplaceCaption);
      if (replace == nullptr) return;
      // No wait for the replace dialog to close here; the helper goes straight on to look for the
      // rename dialog.
      uidriver::ClickButton(replace, IDC_REPLACE_RENAME, kWaitMs);
      HWND rename = FindDialog(kRenameCaption);
      if (rename == nullptr) return;
      seenOld = Text(rename, IDC_RENAME_OLD);
      seenNew = Text(rename, IDC_RENAME_NEW);
      if (c.wide && c.narrow) Screenshot(rename, L"rename_dialog");
      uidriver::SetControlText(rename, IDC_RENAME_NEW, renamed);
      ClickAndWait(rename, IDOK);
    });
    wchar_t wide[1024] = L"";
    char narrow[1024] = "";
    if (c.wide) wcscpy(wide, path.c_str());
    // The narrow name uses the ANSI code page, and the check below converts it back the same way
    // for comparison.
    if (c.narrow) WideCharToMultiByte(CP_ACP, 0, path.c_str(), -1, narrow, 1024, nullptr, nullptr);
    // 'R' is the answer for a rename that was confirmed. Both fields of the rename dialog must
    // first show the old path.
    EXPECT_EQ('R', AskOverwrite(narrow, wide, 5, 0, 0));
    helper.Join();
    EXPECT_EQ(path, seenOld);
    EXPECT_EQ(path, seenNew);
    EXPECT_EQ(c.wide ? renamed : L"", std::wstring(wide));
    wchar_t narrowAsWide[1024];
    MultiByteToWideChar(CP_ACP, 0, narrow, -1, narrowAsWide, 1024);
    EXPECT_EQ(c.narrow ? renamed : L"", std::wstring(narrowAsWide));
    EXPECT_FALSE(InstallerState::userCancelled);
  }
}

// Cancelling the rename brings the replace dialog back for the same file, and the second answer,
// No, gives 'N'. The name typed before cancelling must not reach the caller's buffer.
TEST_F(PromptTest, CancelledRenameAsksAgainForTheSameFile) {
  std::wstring path = MakeExisting(L"existing.txt");
  std::vector<std::wstring> shownNames;
  Helper helper([&] {
    HWND replace = FindDialog(kReplaceCaption);
    if (replace == nullptr) return;
    shownNames.push_back(Text(replace, IDC_REPLACE_NAME));
    uidriver::ClickButton(replace, IDC_REPLACE_RENAME, kWaitMs);
    HWND rename = FindDialog(kRenameCaption);
    if (rename == nullptr) return;
    uidriver::SetControlText(rename, IDC_RENAME_NEW, L"ignored.txt");
    ClickAndWait(rename, IDCANCEL);
    // Waiting for the first replace window to go makes sure the next FindDialog finds the reopened
    // dialog and not the closing one.
    uidriver::WaitForWindowGone(replace, kWaitMs);
    replace = FindDialog(kReplaceCaption);
    if (replace == nullptr) return;
    shownNames.push_back(Text(replace, IDC_REPLACE_NAME));
    ClickAndWait(replace, IDC_REPLACE_NO);
  });
  wchar_t wide[1024];
  char narrow[1024];
  EXPECT_EQ('N', AskWide(path, wide, narrow));
  helper.Join();
  ASSERT_EQ(2u, shownNames.size());
  EXPECT_EQ(path, shownNames[0]);
  EXPECT_EQ(path, shownNames[1]);
  EXPECT_EQ(path, std::wstring(wide));
}

std::wstring Modified(const SYSTEMTIME &time) {
  // Builds the expected time line with the user's default locale, formatting the time without
  // seconds.
  wchar_t date[50], clock[50];
  GetDateFormatW(LOCALE_USER_DEFAULT, 0, &time, nullptr, date, 50);
  GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &time, nullptr, clock, 50);
  return std::wstring(L"modified on ") + date + L" " + clock;
}

std::wstring Separator() {
  wchar_t text[100] = L"";
  // Only the first character of the locale's thousands separator is used in the expected texts.
  GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, text, 100);
  return std::wstring(1, text[0]);
}

TEST_F(PromptTest, ReplaceDialogDescribesBothFiles) {
  std::wstring path = MakeExisting(L"existing file.txt", 1234567);
  // Last write 2020-01-15 12:00 UTC: shown in local time.
  SYSTEMTIME utc = {2020, 1, 3, 15, 12, 0, 0, 0};
  FILETIME written;
  // The existing file's last-write time is set from this UTC value. The dialog is expected to show
  // it converted to local time, computed below with the active time zone.
  SystemTimeToFileTime(&utc, &written);
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  HANDLE h = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  SetFileTime(h, nullptr, nullptr, &written);
  CloseHandle(h);
  SYSTEMTIME localWrite;
  SystemTimeToTzSpecificLocalTime(nullptr, &utc, &localWrite);
  // Archived: 5,000,000,000 bytes, DOS time 2021-03-04 05:06:08, shown as stored.
  uint32_t dosTime = (uint32_t((2021 - 1980) << 9 | 3 << 5 | 4) << 16) | (5 << 11 | 6 << 5 | 4);
  SYSTEMTIME archived = {2021, 3, 4, 4, 5, 6, 8, 0};
  // Five billion does not fit in 32 bits, so the high word passed to AskWide is nonzero (1) and
  // must be combined with the low word.
  uint64_t size = 5000000000ull;

  // The name is passed with forward slashes, and the dialog must show it with backslashes, equal
  // to path.
  std::wstring slashed = path;
  for (auto &ch : slashed)
    if (ch == L'\\') ch = L'/';
  // Indexed by id - IDC_REPLACE_NAME, while the checks below subtract 101; the two agree only if
  // IDC_REPLACE_NAME is 101 and the ids run without gaps up to IDC_REPLACE_NEW_TIME.
  std::wstring texts[8];
  bool icons = false;
  Helper helper([&] {
    HWND dialog = FindDialog(kReplaceCaption);
    if (dialog == nullptr) return;
    for (int id = IDC_REPLACE_NAME; id <= IDC_REPLACE_NEW_TIME; id++)
      texts[id - IDC_REPLACE_NAME] = Text(dialog, id);
    icons = SendDlgItemMessageW(dialog, IDC_REPLACE_OLD_ICON, STM_GETICON, 0, 0) != 0 &&
            SendDlgItemMessageW(dialog, IDC_REPLACE_NEW_ICON, STM_GETICON, 0, 0) != 0;
    Screenshot(dialog, L"replace_file_dialog");
    ClickAndWait(dialog, IDC_REPLACE_NO);
  });
  wchar_t wide[1024];
  char narrow[1024];
  EXPECT_EQ('N', AskWide(slashed, wide, narrow, uint32_t(size), uint32_t(size >> 32), dosTime));
  helper.Join();
  std::wstring sep = Separator();
  EXPECT_EQ(path, texts[0]) << "'/' is shown as '\\'";
  EXPECT_TRUE(icons);
  // 1234567 grouped by threes gives 1, 234, 567 joined by the locale separator, followed by "
  // bytes".
  EXPECT_EQ(L"1" + sep + L"234" + sep + L"567 bytes", texts[IDC_REPLACE_OLD_SIZE - 101]);
  EXPECT_EQ(L"5" + sep + L"000" + sep + L"000" + sep + L"000 bytes",
            texts[IDC_REPLACE_NEW_SIZE - 101]);
  EXPECT_EQ(Modified(localWrite), texts[IDC_REPLACE_OLD_TIME - 101]);
  EXPECT_EQ(Modified(archived), texts[IDC_REPLACE_NEW_TIME - 101]);
}

// For a folder, no size is shown for the existing side. The archived size line appears only when
// the entry is not empty. For a missing file, only the name is filled in.
TEST_F(PromptTest, ReplaceDialogForAFolderOrAMissingFile) {
  std::wstring dir = folder_ / L"subdir";
  CreateDirectoryW(dir.c_str(), nullptr);
  struct Case {
    std::wstring name;
    uint32_t archivedSize;
    bool oldSize, newSize, times;
  } cases[] = {
      {dir, 0, false, false, true},       // a folder with an empty entry: no size lines
      {dir, 5, false, true, true},        // a folder and a file of 5 bytes
      {folder_ / L"gone.txt", 5, false, false, false},  // only the name is shown
  };
  for (const Case &c : cases) {
    std::wstring texts[7];
    Helper helper([&] {
      HWND dialog = FindDialog(kReplaceCaption);
      if (dialog == nullptr) return;
      for (int id = IDC_REPLACE_NAME; id <= IDC_REPLACE_NEW_TIME; id++)
        texts[id - IDC_REPLACE_NAME] = Text(dialog, id);
      ClickAndWait(dialog, IDC_REPLACE_NO);
    });
    wchar_t wide[1024];
    char narrow[1024];
    EXPECT_EQ('N', AskWide(c.name, wide, narrow, c.archivedSize, 0, 0x52640000));
    helper.Join();
    EXPECT_EQ(c.name, texts[0]);
    EXPECT_EQ(c.oldSize, !texts[IDC_REPLACE_OLD_SIZE - 101].empty()) << texts[3];
    EXPECT_EQ(c.newSize, !texts[IDC_REPLACE_NEW_SIZE - 101].empty()) << texts[4];
    EXPECT_EQ(c.times, !texts[IDC_REPLACE_OLD_TIME - 101].empty());
    EXPECT_EQ(c.times, !texts[IDC_REPLACE_NEW_TIME - 101].empty());
  }
}

// A password already in cmdPassword is copied out and the call succeeds without opening the
// prompt.
TEST_F(PromptTest, PasswordFromTheCommandLineNeedsNoPrompt) {
  wcscpy(InstallerState::cmdPassword, L"from-command-line");
  NoDialogWatch watch(kPasswordCaption);
  wchar_t out[128] = L"";
  EXPECT_TRUE(AskPasswordForwarder(1, "file.txt", L"", out, 128));
  EXPECT_STREQ(L"from-command-line", out);
  EXPECT_FALSE(watch.Seen());
}

TEST_F(PromptTest, TypedPasswordIsAskedOnceAndKept) {
  std::wstring shownName;
  Helper helper([&] {
    HWND dialog = FindDialog(kPasswordCaption);
    if (dialog == nullptr) return;
    shownName = Text(dialog, IDC_PASSWORD_NAME);
    uidriver::SetControlText(dialog, IDC_PASSWORD_EDIT, L"secret");
    Screenshot(dialog, L"password_dialog");
    ClickAndWait(dialog, IDOK);
  });
  wchar_t out[128] = L"";
  // The narrow name is given with an empty wide name, and the prompt shows the narrow one.
  EXPECT_TRUE(AskPasswordForwarder(1, "dir\\locked.txt", L"", out, 128));
  helper.Join();
  EXPECT_EQ(L"dir\\locked.txt", shownName);
  EXPECT_STREQ(L"secret", out);
  // The typed password is stored in cmdPassword, so the second call, for a different file named
  // only in the wide argument, gets it without a prompt.
  EXPECT_STREQ(L"secret", InstallerState::cmdPassword);

  NoDialogWatch watch(kPasswordCaption);
  wchar_t again[128] = L"";
  EXPECT_TRUE(AskPasswordForwarder(1, nullptr, L"other.txt", again, 128));
  EXPECT_STREQ(L"secret", again);
  EXPECT_FALSE(watch.Seen());
}

TEST_F(PromptTest, PasswordPromptCancelledOrLeftEmpty) {
  struct Case {
    int button;
    bool cancelled;
  } cases[] = {{IDCANCEL, true}, {IDOK, false}};
  for (const Case &c : cases) {
    SetUp();
    Helper helper([&] {
      HWND dialog = FindDialog(kPasswordCaption);
      if (dialog != nullptr) ClickAndWait(dialog, c.button);
    });
    wchar_t out[128] = L"x";
    EXPECT_FALSE(AskPasswordForwarder(1, "a.txt", L"", out, 128)) << c.button;
    helper.Join();
    EXPECT_STREQ(L"", out) << c.button;
    EXPECT_EQ(c.cancelled, InstallerState::userCancelled) << c.button;
    EXPECT_STREQ(L"", InstallerState::cmdPassword) << c.button;
  }
}

TEST_F(PromptTest, PasswordIsCutToTheCallersBuffer) {
  wcscpy(InstallerState::cmdPassword, L"0123456789abcdef");
  wchar_t out[8];
  // A 16-character password in an 8-element buffer gives the first 7 characters and the
  // terminator.
  EXPECT_TRUE(AskPassword(1, "a.txt", nullptr, out, 8));
  EXPECT_STREQ(L"0123456", out);
}

TEST(FormatGroupedNumber, GroupsByThreesWithTheLocaleSeparator) {
  std::wstring s = Separator();
  struct Case {
    uint64_t value;
    std::wstring text;
  } cases[] = {
      {0, L"0"},
      {999, L"999"},
      {1000, L"1" + s + L"000"},
      {1234567, L"1" + s + L"234" + s + L"567"},
      {18446744073709551615ull,
       L"18" + s + L"446" + s + L"744" + s + L"073" + s + L"709" + s + L"551" + s + L"615"},
  };
  for (const Case &c : cases) {
    wchar_t out[50];
    FormatGroupedNumber(c.value, out, 50);
    EXPECT_EQ(c.text, std::wstring(out)) << c.value;
  }
  // A buffer too small for the number stays terminated inside it.
  wchar_t small[6];
  wmemset(small, L'#', 6);
  // The size passed is 4, not 6: the terminator must land at index 3 and index 4 must keep its
  // '#', so nothing is written past the given size.
  FormatGroupedNumber(1234567, small, 4);
  EXPECT_EQ(0, small[3]);
  EXPECT_EQ(L'#', small[4]);
}

}  // namespace
