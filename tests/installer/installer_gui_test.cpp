// The start dialog of real installers driven through its windows: Install,
// Cancel, the close box, the error summaries with their texts and exit codes,
// the first log line, the inaccessible-folder box, and silent mode 2's locked
// destination.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "installer/installer_harness.h"
#include "ui_driver.h"

using zoltest::EntrySpec;

namespace {

constexpr DWORD kWait = 60000;  // generous: the suite may run under emulation

std::vector<EntrySpec> OneFile() { return {zoltest::StoredFile("readme.txt", "read me\r\n")}; }

std::wstring Text(HWND dialog, int id) { return uidriver::ControlText(uidriver::ControlById(dialog, id)); }

bool Enabled(HWND dialog, int id) { return IsWindowEnabled(uidriver::ControlById(dialog, id)) != FALSE; }

EntrySpec UnknownMethodFile(const std::string &name) {
  EntrySpec e = zoltest::StoredFile(name, "from the future\r\n");
  e.method = '3';
  e.unpackVersion = 99;
  return e;
}

// How a silent run with errors ends: the summary box, then the start dialog
// with the log, each closed with OK in turn.
struct ErrorEnd {
  std::wstring summary;  // empty when no summary box came
  std::wstring log;      // empty when no dialog came
  int exitCode;
};

ErrorEnd CloseSummaryThenDialog(InstallerProcess &installer) {
  ErrorEnd end{};
  uidriver::MessageBoxInfo summary = uidriver::WaitForMessageBox(kWait, L"Error", installer.id());
  if (summary.window != nullptr) {
    end.summary = summary.text;
    uidriver::ClickButton(summary.window, IDOK, kWait);
    uidriver::WaitForWindowGone(summary.window, kWait);
  }
  HWND dialog = installer.WaitForStartDialog(kWait);
  if (dialog != nullptr) {
    end.log = Text(dialog, 104);
    uidriver::ClickButton(dialog, IDOK, kWait);
  }
  end.exitCode = installer.Finish();
  return end;
}

}  // namespace

// Install: the destination proposed is the -d folder, the button reads
// "Extract" without a Setup line; a click installs and closes with 0.
TEST(StartDialog, InstallClickInstalls) {
  Sandbox box("gui-install");
  std::wstring exe = MakeInstaller(box, L"setup.exe", "", OneFile());
  InstallerProcess installer(exe, L"-d" + NoSlash(box.dest));
  HWND dialog = installer.WaitForStartDialog(kWait);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(Text(dialog, 102).substr(0, NoSlash(box.dest).size()), NoSlash(box.dest));
  EXPECT_EQ(Text(dialog, IDOK), L"Extract");
  EXPECT_TRUE(Enabled(dialog, 102));
  ASSERT_TRUE(uidriver::ClickButton(dialog, IDOK, kWait));
  EXPECT_EQ(installer.Finish(), 0);
  EXPECT_EQ(box.DestText(L"readme.txt"), "read me\r\n");
}

// Leaving before Install - Cancel, the close box, -s3 that is no silent
// switch - installs nothing and ends with 255.
TEST(StartDialog, LeavingBeforeInstallEndsWith255) {
  Sandbox box("gui-cancel");
  std::wstring exe = MakeInstaller(box, L"setup.exe", "", OneFile());
  struct Case {
    const wchar_t *switches;
    bool closeBox;
  } cases[] = {{L"", false}, {L"", true}, {L"-s3", false}};
  for (const Case &c : cases) {
    InstallerProcess installer(exe, std::wstring(c.switches) + L" -d" + NoSlash(box.dest));
    HWND dialog = installer.WaitForStartDialog(kWait);
    ASSERT_NE(dialog, nullptr);
    if (c.closeBox)
      uidriver::PostClose(dialog);
    else
      uidriver::ClickButton(dialog, IDCANCEL, kWait);
    EXPECT_EQ(installer.Finish(), 255) << "close box " << c.closeBox;
    EXPECT_TRUE(box.DestTree().empty());
  }
}

// Error lines end in the summary box, whose text depends on the exit code
// (each case extracts one good file too: with nothing extracted at all the
// code would be 10);
// the dialog then stays with the log and its Close button. The first log
// line quotes a destination with a blank.
TEST(StartDialog, ErrorSummaries) {
  struct Case {
    const char *name;
    std::vector<EntrySpec> entries;
    bool blockWithFile;         // a file in the way of the folder "sub": cannot create
    bool blankInDestination;
    const wchar_t *summary;
    const wchar_t *errorLine;
    int exitCode;
    const wchar_t *currentFileLine;  // the last file named above the destination
  } cases[] = {
      {"corrupt", {CorruptFile("Tom & Jerry.txt")}, false, true,
       L"Some installation files are corrupt.\nPlease download a fresh copy and retry the installation",
       L"CRC failed in", 3, L"Extracting Tom & Jerry.txt"},
      {"create", {zoltest::StoredFile("sub\\a.txt", "x"), zoltest::StoredFile("b.txt", "y")}, true, false,
       L"Some files could not be created.\nPlease close all applications, reboot Windows and restart this installation",
       L"Cannot create", 9, L"Extracting b.txt"},
      {"other", {UnknownMethodFile("a.txt"), zoltest::StoredFile("b.txt", "y")}, false, false,
       L"Errors encountered while performing the operation\nLook at the information window for more details",
       L"Unknown method in", 1, L"Extracting b.txt"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox box(std::string("gui-summary-") + c.name);
    std::wstring dest = c.blankInDestination ? box.root + L"my dest" : NoSlash(box.dest);
    CreateDirectoryW(dest.c_str(), nullptr);
    if (c.blockWithFile) {
      HANDLE h = CreateFileW((dest + L"\\sub").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
      CloseHandle(h);
    }
    std::wstring exe = MakeInstaller(box, L"setup.exe", "", c.entries);
    InstallerProcess installer(exe, L"\"-d" + dest + L"\"");
    HWND dialog = installer.WaitForStartDialog(kWait);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(uidriver::ClickButton(dialog, IDOK, kWait));
    uidriver::MessageBoxInfo summary = uidriver::WaitForMessageBox(kWait, L"Error", installer.id());
    ASSERT_NE(summary.window, nullptr);
    EXPECT_EQ(summary.text, c.summary);
    uidriver::ClickButton(summary.window, IDOK, kWait);
    ASSERT_TRUE(uidriver::WaitForWindowGone(summary.window, kWait));

    std::wstring log = Text(dialog, 104);
    std::wstring quoted = c.blankInDestination ? L"\"" + dest + L"\"" : dest;
    EXPECT_EQ(log.find(L"Extracting files to " + quoted + L" folder"), 0u) << Utf8(log);
    EXPECT_NE(log.find(c.errorLine), std::wstring::npos) << Utf8(log);
    EXPECT_EQ(Text(dialog, IDOK), L"Close");
    EXPECT_FALSE(IsWindowVisible(uidriver::ControlById(dialog, 102)));
    // The current-file line shows a name as it is: an '&' is no mnemonic.
    HWND label = uidriver::ControlById(dialog, 101);
    EXPECT_EQ(uidriver::ControlText(label), c.currentFileLine);
    EXPECT_NE(GetWindowLongW(label, GWL_STYLE) & SS_NOPREFIX, 0);
    ASSERT_TRUE(uidriver::ClickButton(dialog, IDOK, kWait));
    EXPECT_EQ(installer.Finish(), c.exitCode);
    // Nothing but what the archive holds (no access-test file).
    std::set<std::wstring> tree = box.Tree(dest + L"\\");
    for (const std::wstring &name : tree) EXPECT_EQ(name.find(L"__tmp_zol_sfx"), std::wstring::npos);
  }
}

// The bare module, with no archive appended: the message of an unreadable
// archive in the log, the summary, and nothing installed.
TEST(StartDialog, ModuleWithoutArchive) {
  Sandbox box("gui-bare");
  std::wstring exe = box.root + L"bare.exe";
  ASSERT_TRUE(CopyBinFile(L"zolsfx.exe", exe));
  InstallerProcess installer(exe, L"-s1 -d" + NoSlash(box.dest));
  ErrorEnd end = CloseSummaryThenDialog(installer);
  EXPECT_FALSE(end.summary.empty());
  EXPECT_NE(end.log.find(L"The archive is either in unknown format or damaged"), std::wstring::npos);
  EXPECT_EQ(end.exitCode, 10);
  EXPECT_TRUE(box.DestTree().empty());
}

// Silent mode 2 locks the destination; leaving the summary with Cancel keeps
// the code of the reports.
TEST(StartDialog, SilentModeTwoLocksTheDestination) {
  Sandbox box("gui-silent2");
  std::wstring exe = MakeInstaller(box, L"setup.exe", "", {CorruptFile("a.txt")});
  InstallerProcess installer(exe, L"-s2 -d" + NoSlash(box.dest));
  uidriver::MessageBoxInfo summary = uidriver::WaitForMessageBox(kWait, L"Error", installer.id());
  ASSERT_NE(summary.window, nullptr);
  HWND dialog = installer.WaitForStartDialog(kWait);
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(Enabled(dialog, 102));
  uidriver::ClickButton(summary.window, IDOK, kWait);
  uidriver::WaitForWindowGone(summary.window, kWait);
  uidriver::ClickButton(dialog, IDCANCEL, kWait);
  EXPECT_EQ(installer.Finish(), 3);
}

// Silent mode 1 with errors: the summary, then the dialog with the log.
TEST(StartDialog, SilentModeOneShowsErrors) {
  Sandbox box("gui-silent1-errors");
  std::wstring exe = MakeInstaller(box, L"setup.exe", "", {CorruptFile("a.txt")});
  InstallerProcess installer(exe, L"-s1 -d" + NoSlash(box.dest));
  ErrorEnd end = CloseSummaryThenDialog(installer);
  EXPECT_FALSE(end.summary.empty());
  EXPECT_NE(end.log.find(L"CRC failed in"), std::wstring::npos);
  EXPECT_EQ(end.exitCode, 3);
}

// A comment that cannot be loaded - a size no script has, or data that fails
// its check - makes a damaged installer: even silently it is refused with the
// corrupt-files summary and exit code 3, never installed without its script.
TEST(StartDialog, DamagedCommentRefusesTheInstallation) {
  struct Case {
    const char *name;
    void (*damage)(EntrySpec &);
  } cases[] = {
      {"claims 2 GB", [](EntrySpec &e) { e.unpackedSize = 0x80000000u; }},
      {"fails its data check", [](EntrySpec &e) { e.dataCrc = 0x1234; }},
      // The reader renames such a block, so that no search finds it.
      {"fails its header check", [](EntrySpec &e) { e.badCrc = true; }},
  };
  for (const Case &c : cases) {
    for (const wchar_t *mode : {L"-s1 ", L""}) {
      SCOPED_TRACE(std::string(c.name) + (mode[0] != 0 ? ", silent" : ", shown"));
      Sandbox box("gui-damaged-comment");
      EntrySpec comment = zoltest::StoredComment("Title=Damaged\r\nPath=" +
                                                 Utf8(box.root) + "elsewhere\r\n");
      c.damage(comment);
      zoltest::ArchiveBuilder archive;
      archive.AddEntry(comment);
      for (const EntrySpec &e : OneFile()) archive.AddEntry(e);
      archive.AddEnd();
      std::wstring exe = box.Put(L"setup.exe", zoltest::SelfExtracting(ReadBytes(BinFile(L"zolsfx.exe")), archive.bytes));
      InstallerProcess installer(exe, mode + (L"-d" + NoSlash(box.dest)));
      ErrorEnd end = CloseSummaryThenDialog(installer);
      EXPECT_EQ(end.summary,
                L"Some installation files are corrupt.\nPlease download a fresh copy and retry the installation");
      EXPECT_EQ(end.exitCode, 3);
      EXPECT_TRUE(box.DestTree().empty());
      EXPECT_FALSE(Exists(box.root + L"elsewhere"));
    }
  }
}

// A line logged while the comment is read (a damaged header before it) stays
// in view: the script's introduction does not cover the log.
TEST(StartDialog, IntroductionNeverCoversTheLog) {
  Sandbox box("gui-intro-log");
  EntrySpec damaged = zoltest::StoredComment("another service block");
  damaged.name = zoltest::OemName("STM");
  damaged.badCrc = true;
  zoltest::ArchiveBuilder archive;
  archive.AddEntry(damaged);
  archive.AddEntry(zoltest::StoredComment("Text=Welcome to the introduction\r\n"));
  for (const EntrySpec &e : OneFile()) archive.AddEntry(e);
  archive.AddEnd();
  std::wstring exe = box.Put(L"setup.exe", zoltest::SelfExtracting(ReadBytes(BinFile(L"zolsfx.exe")), archive.bytes));
  InstallerProcess installer(exe, L"-d" + NoSlash(box.dest));
  HWND dialog = installer.WaitForStartDialog(kWait);
  ASSERT_NE(dialog, nullptr);
  std::wstring log = Text(dialog, 104);
  EXPECT_NE(log.find(L"header is corrupt"), std::wstring::npos) << Utf8(log);
  EXPECT_EQ(log.find(L"Welcome"), std::wstring::npos) << Utf8(log);
  EXPECT_TRUE(IsWindowVisible(uidriver::ControlById(dialog, 104)));
  uidriver::ClickButton(dialog, IDCANCEL, kWait);
  installer.Finish();
}

// A destination that cannot be made for a reason other than access, or one
// longer than Windows takes as the current folder (from -d or from the
// script): the inaccessible-folder box, exit code 1, no second process.
TEST(StartDialog, InvalidDestinationIsNotAccessible) {
  Sandbox box("gui-invalid");
  std::wstring longDest = box.root + L"long";
  while (longDest.size() < 600) longDest += L"\\" + std::wstring(100, L'x');
  struct Case {
    std::wstring dest;
    bool fromScript;
  } cases[] = {{box.root + L"bad|name", false}, {longDest, false}, {longDest, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(Utf8(c.dest.substr(0, 60)) + (c.fromScript ? " (Path)" : " (-d)"));
    std::string script = c.fromScript ? "Path=" + Utf8(c.dest) + "\r\n" : "";
    std::wstring exe = MakeInstaller(box, L"setup.exe", script, OneFile());
    InstallerProcess installer(exe, c.fromScript ? L"-s1" : L"-s1 \"-d" + c.dest + L"\"");
    uidriver::MessageBoxInfo box1 = uidriver::WaitForMessageBox(kWait, L"Error", installer.id());
    ASSERT_NE(box1.window, nullptr);
    EXPECT_EQ(box1.text, L"\"" + c.dest + L"\"\nfolder is not accessible");
    uidriver::ClickButton(box1.window, IDOK, kWait);
    EXPECT_EQ(installer.Finish(), 1);
  }
}

namespace {

const char kLicenseScript[] = "License=Terms of use\r\n{\r\nThe licence text\r\n}\r\n";

}  // namespace

// The licence comes before the start dialog: Accept goes on to the
// installation; Decline and the close box end the run with 255 before
// anything is installed. Silent mode 1 never shows it.
TEST(LicenceDialog, AcceptDeclineAndCloseBox) {
  Sandbox box("gui-licence");
  std::wstring exe = MakeInstaller(box, L"setup.exe", kLicenseScript, OneFile());
  enum Action { kAccept, kDecline, kCloseBox };
  for (Action action : {kAccept, kDecline, kCloseBox}) {
    SCOPED_TRACE(action);
    DeleteFileW((box.dest + L"readme.txt").c_str());
    InstallerProcess installer(exe, L"-d" + NoSlash(box.dest));
    HWND licence = uidriver::WaitForWindow(L"#32770", L"Terms of use", kWait, installer.id());
    ASSERT_NE(licence, nullptr);
    EXPECT_NE(Text(licence, 101).find(L"The licence text"), std::wstring::npos);
    EXPECT_EQ(Text(licence, IDOK), L"Accept");
    if (action == kAccept) {
      uidriver::ClickButton(licence, IDOK, kWait);
      HWND dialog = installer.WaitForStartDialog(kWait);
      ASSERT_NE(dialog, nullptr);
      uidriver::ClickButton(dialog, IDOK, kWait);
      EXPECT_EQ(installer.Finish(), 0);
      EXPECT_EQ(box.DestText(L"readme.txt"), "read me\r\n");
    } else {
      if (action == kDecline)
        uidriver::ClickButton(licence, IDCANCEL, kWait);
      else
        uidriver::PostClose(licence);
      EXPECT_EQ(installer.Finish(), 255);
      EXPECT_FALSE(installer.dialogShown);
      EXPECT_TRUE(box.DestTree().empty());
    }
  }
  RunResult silent = RunInstaller(exe, L"-s1 -d" + NoSlash(box.dest));
  EXPECT_EQ(silent.exitCode, 0);
  EXPECT_FALSE(silent.dialogShown);
}

namespace {

// One answer to the replace prompt: a button, and for Rename what the rename
// dialog gets (a new name and OK, or Cancel when the name is empty).
struct Answer {
  int button;
  std::wstring renameTo;
};

// Runs an installer over a destination that already holds old a.txt and
// b.txt, answering each replace prompt in turn; the exit code.
int InstallOver(Sandbox &box, const std::vector<Answer> &answers, int *prompts) {
  box.PutInDest(L"a.txt", "old a");
  box.PutInDest(L"b.txt", "old b");
  std::wstring exe = MakeInstaller(box, L"setup.exe", "",
                                   {zoltest::StoredFile("a.txt", "new a"), zoltest::StoredFile("b.txt", "new b")});
  InstallerProcess installer(exe, L"-s2 -d" + NoSlash(box.dest));
  *prompts = 0;
  for (const Answer &answer : answers) {
    HWND prompt = uidriver::WaitForWindow(L"#32770", L"Confirm file replace", kWait, installer.id());
    if (prompt == nullptr) break;
    ++*prompts;
    uidriver::ClickButton(prompt, answer.button, kWait);
    uidriver::WaitForWindowGone(prompt, kWait);
    if (answer.button != 110) continue;
    HWND rename = uidriver::WaitForWindow(L"#32770", L"Rename", kWait, installer.id());
    if (rename == nullptr) break;
    if (answer.renameTo.empty()) {
      uidriver::ClickButton(rename, IDCANCEL, kWait);
    } else {
      uidriver::SetControlText(rename, 102, answer.renameTo);
      uidriver::ClickButton(rename, IDOK, kWait);
    }
    uidriver::WaitForWindowGone(rename, kWait);
  }
  int code = installer.Finish();
  if (uidriver::WaitForWindow(L"#32770", L"Confirm file replace", 0, installer.id()) != nullptr) ++*prompts;
  return code;
}

}  // namespace

// Every answer of the replace prompt, through the real installer.
TEST(ReplacePrompt, Answers) {
  enum { kYes = 108, kNo = 109, kRename = 110, kYesAll = 111, kNoAll = 112, kCancel = 113 };
  struct Case {
    const char *name;
    std::vector<Answer> answers;
    int prompts;
    const char *a, *b, *renamed;
    int exitCode;  // -1: not checked
  } cases[] = {
      {"yes-no", {{kYes, L""}, {kNo, L""}}, 2, "new a", "old b", nullptr, 0},
      {"yes-to-all", {{kYesAll, L""}}, 1, "new a", "new b", nullptr, 0},
      {"no-to-all", {{kNoAll, L""}}, 1, "old a", "old b", nullptr, -1},
      {"rename", {{kRename, L"a-new.txt"}, {kNo, L""}}, 2, "old a", "old b", "new a", 0},
      {"rename-cancelled", {{kRename, L""}, {kYes, L""}, {kYes, L""}}, 3, "new a", "new b", nullptr, 0},
      {"cancel", {{kCancel, L""}}, 1, nullptr, "old b", nullptr, 255},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox box(std::string("gui-replace-") + c.name);
    int prompts = 0;
    int code = InstallOver(box, c.answers, &prompts);
    EXPECT_EQ(prompts, c.prompts);
    if (c.exitCode >= 0) EXPECT_EQ(code, c.exitCode);
    if (c.a != nullptr) EXPECT_EQ(box.DestText(L"a.txt"), c.a);
    EXPECT_EQ(box.DestText(L"b.txt"), c.b);
    EXPECT_EQ(box.DestText(L"a-new.txt"), c.renamed != nullptr ? c.renamed : "<missing>");
  }
}

// Cancel while the installation runs (here while the replace prompt is up,
// so the moment is certain): the run stops with 255, what follows is not
// installed.
TEST(StartDialog, CancelDuringInstallation) {
  Sandbox box("gui-cancel-running");
  box.PutInDest(L"a.txt", "old a");
  std::wstring exe = MakeInstaller(box, L"setup.exe", "",
                                   {zoltest::StoredFile("a.txt", "new a"),
                                    zoltest::StoredFile("later.txt", "never")});
  InstallerProcess installer(exe, L"-d" + NoSlash(box.dest));
  HWND dialog = installer.WaitForStartDialog(kWait);
  ASSERT_NE(dialog, nullptr);
  uidriver::ClickButton(dialog, IDOK, kWait);
  HWND prompt = uidriver::WaitForWindow(L"#32770", L"Confirm file replace", kWait, installer.id());
  ASSERT_NE(prompt, nullptr);
  PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);  // the dialog's Cancel
  Sleep(200);
  uidriver::ClickButton(prompt, 108, kWait);      // Yes: the extraction goes on
  EXPECT_EQ(installer.Finish(), 255);
  EXPECT_EQ(box.DestText(L"later.txt"), "<missing>");
}

// Two Install clicks that reach the dialog before the first is handled (a
// double click): the second is ignored while the installation runs - the
// archive is extracted once, and the replace prompt asks once, not again for
// the file this very run has just written.
TEST(StartDialog, SecondInstallClickIsIgnored) {
  Sandbox box("gui-install-twice");
  box.PutInDest(L"a.txt", "old a");
  std::wstring exe = MakeInstaller(box, L"setup.exe", "",
                                   {zoltest::StoredFile("a.txt", "new a"),
                                    zoltest::StoredFile("b.txt", "new b")});
  InstallerProcess installer(exe, L"-d" + NoSlash(box.dest));
  HWND dialog = installer.WaitForStartDialog(kWait);
  ASSERT_NE(dialog, nullptr);
  PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  int prompts = 0;
  for (;;) {
    HWND prompt = uidriver::WaitForWindow(L"#32770", L"Confirm file replace",
                                          prompts == 0 ? kWait : 5000, installer.id());
    if (prompt == nullptr || prompts == 5) break;
    ++prompts;
    uidriver::ClickButton(prompt, 108, kWait);  // Yes
    uidriver::WaitForWindowGone(prompt, kWait);
  }
  EXPECT_EQ(prompts, 1);
  EXPECT_EQ(installer.Finish(), 0);
  EXPECT_EQ(box.DestText(L"a.txt"), "new a");
  EXPECT_EQ(box.DestText(L"b.txt"), "new b");
}

// Yes at the replace prompt for a file that another program holds open
// without sharing: "Cannot create", the summary of files that could not be
// created, exit code 9; the file keeps its bytes and its read-only and hidden
// marks (the yes clears them to replace it, and it was not replaced), and the
// next file is installed.
TEST(ReplacePrompt, YesForAFileHeldOpenElsewhere) {
  Sandbox box("gui-replace-held");
  box.PutInDest(L"a.txt", "old a");
  std::wstring path = box.dest + L"a.txt";
  HANDLE held = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  DWORD before = GetFileAttributesW(path.c_str()) | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;
  ASSERT_TRUE(SetFileAttributesW(path.c_str(), before));
  std::wstring exe = MakeInstaller(box, L"setup.exe", "",
                                   {zoltest::StoredFile("a.txt", "new a"), zoltest::StoredFile("b.txt", "new b")});
  InstallerProcess installer(exe, L"-s2 -d" + NoSlash(box.dest));
  HWND prompt = uidriver::WaitForWindow(L"#32770", L"Confirm file replace", kWait, installer.id());
  ASSERT_NE(prompt, nullptr);
  uidriver::ClickButton(prompt, 108, kWait);  // Yes
  uidriver::WaitForWindowGone(prompt, kWait);
  ErrorEnd end = CloseSummaryThenDialog(installer);
  CloseHandle(held);
  EXPECT_EQ(end.summary, L"Some files could not be created.\nPlease close all applications, reboot "
                         L"Windows and restart this installation");
  EXPECT_NE(end.log.find(L"Cannot create"), std::wstring::npos);
  EXPECT_EQ(end.exitCode, 9);
  EXPECT_EQ(box.DestText(L"a.txt"), "old a");
  EXPECT_EQ(GetFileAttributesW(path.c_str()), before);
  EXPECT_EQ(box.DestText(L"b.txt"), "new b");
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// The file is replaced by a folder while the replace prompt is up: the yes
// cannot replace a folder, so "Cannot create" and exit code 9, and the folder
// keeps what it holds.
TEST(ReplacePrompt, FileBecomesAFolderWhileThePromptIsUp) {
  Sandbox box("gui-replace-race");
  box.PutInDest(L"a.txt", "old a");
  std::wstring path = box.dest + L"a.txt";
  std::wstring exe = MakeInstaller(box, L"setup.exe", "",
                                   {zoltest::StoredFile("a.txt", "new a"), zoltest::StoredFile("b.txt", "new b")});
  InstallerProcess installer(exe, L"-s2 -d" + NoSlash(box.dest));
  HWND prompt = uidriver::WaitForWindow(L"#32770", L"Confirm file replace", kWait, installer.id());
  ASSERT_NE(prompt, nullptr);
  ASSERT_TRUE(DeleteFileW(path.c_str()));
  ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr));
  box.PutInDest(L"a.txt\\inside.txt", "kept");
  uidriver::ClickButton(prompt, 108, kWait);  // Yes
  uidriver::WaitForWindowGone(prompt, kWait);
  ErrorEnd end = CloseSummaryThenDialog(installer);
  EXPECT_FALSE(end.summary.empty());
  EXPECT_NE(end.log.find(L"Cannot create"), std::wstring::npos);
  EXPECT_EQ(end.exitCode, 9);
  EXPECT_EQ(box.DestText(L"a.txt\\inside.txt"), "kept");
  EXPECT_EQ(box.DestText(L"b.txt"), "new b");
}
