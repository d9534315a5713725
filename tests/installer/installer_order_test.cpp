// The order of an installation on the real module: at Install the Presetup
// program, the Delete lines, the extraction, the Shortcut lines and the Setup
// program follow each other in that order; Setup is left out after an error
// line or a cancel, Shortcut is not. Also what reaches the extraction or the
// destination field from outside the archive: the Update modes, the saved
// destination of SavePath and the folder chosen with Browse.
//
// The recorder (argrecorder.exe) stands in for Presetup and Setup and lists
// the destination and the links folder as it finds them when it starts: what
// each program saw tells which steps had run before it. The desktop folder
// that Shortcut writes into is pointed at the sandbox for each test.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "installer/installer_harness.h"
#include "support/shell_links.h"
#include "ui_driver.h"

using zoltest::EntrySpec;
using zoltest::SavedUserValue;

namespace {

constexpr DWORD kWait = 60000;  // generous: the suite may run under emulation
constexpr int kDestinationId = 102;
constexpr int kBrowseId = 103;
constexpr int kLogId = 104;
constexpr int kReplaceNo = 109;
const wchar_t kBrowserCaption[] = L"Browse for Folder";  // the shell's folder browser

std::wstring Text(HWND dialog, int id) { return uidriver::ControlText(uidriver::ControlById(dialog, id)); }

// A special folder of the test prefix (a value of "User Shell Folders", and
// of "Shell Folders", which Wine also reads) pointed at a sandbox folder
// while the object lives. Wine's menu builder, which it starts for every link
// saved, stays off in the test prefix so that no link reaches the host's
// menus.
class ShellFolderInSandbox {
 public:
  ShellFolderInSandbox(const wchar_t *valueName, int csidl, const std::wstring &folder)
      : shellFolders_(zoltest::kShellFoldersKey, valueName),
        userShellFolders_(zoltest::kUserShellFoldersKey, valueName) {
    CreateDirectoryW(folder.c_str(), nullptr);
    zoltest::DisableWineMenuBuilder();
    shellFolders_.Set(folder);
    userShellFolders_.Set(folder);
    wchar_t path[MAX_PATH] = L"";
    redirected_ = SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path) == S_OK &&
                  lstrcmpiW(path, folder.c_str()) == 0;
  }
  bool redirected() const { return redirected_; }

 private:
  SavedUserValue shellFolders_, userShellFolders_;
  bool redirected_ = false;
};

// The desktop, where the Shortcut lines of the scripts here put their links.
class DesktopInSandbox : public ShellFolderInSandbox {
 public:
  explicit DesktopInSandbox(const std::wstring &folder)
      : ShellFolderInSandbox(L"Desktop", CSIDL_DESKTOPDIRECTORY, folder) {}
};

// What one start of the recorder wrote.
struct Record {
  std::string arg1;                  // "before" for Presetup, "after" for Setup
  std::wstring cwd;                  // its working folder
  std::set<std::wstring> entries;    // everything it found under the listed folders
  bool Saw(const std::wstring &path) const { return entries.count(path) != 0; }
};

std::vector<Record> ReadRecords(const std::wstring &log) {
  std::vector<Record> records;
  Record current;
  std::string text = ReadText(log);
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) break;  // a record still being written
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line.compare(0, 5, "arg1=") == 0) current.arg1 = line.substr(5);
    if (line.compare(0, 4, "cwd=") == 0) current.cwd = Wide(line.substr(4));
    if (line.compare(0, 6, "entry=") == 0) current.entries.insert(Wide(line.substr(6)));
    if (line == "end") {
      records.push_back(current);
      current = Record();
    }
  }
  return records;
}

// The programs of one installer script: the recorder as Presetup ("before")
// and as Setup ("after"), each a copy of its own name, listing its working
// folder (the destination) and the sandbox's desktop.
class RecordedPrograms {
 public:
  explicit RecordedPrograms(Sandbox &box)
      : log_(box.root + L"record.txt"),
        logVariable_(L"ZOL_RECORDER_LOG", log_),
        listVariable_(L"ZOL_RECORDER_LIST", L".|" + box.root + L"desktop") {
    before_ = box.root + L"probe-before.exe";
    after_ = box.root + L"probe-after.exe";
    copied_ = CopyBinFile(L"argrecorder.exe", before_) && CopyBinFile(L"argrecorder.exe", after_);
  }
  bool copied() const { return copied_; }
  std::string ScriptLines() const {
    return "Presetup=" + Utf8(before_) + " before\r\nSetup=" + Utf8(after_) + " after\r\n";
  }
  // The record of "before" or "after"; waited for up to kWait (the installer
  // does not wait for its Setup program). False when none came.
  bool WaitFor(const std::string &who, Record *out) const {
    for (DWORD waited = 0; waited < kWait; waited += 50) {
      for (const Record &r : ReadRecords(log_))
        if (r.arg1 == who) {
          *out = r;
          return true;
        }
      Sleep(50);
    }
    return false;
  }
  // Whether the Setup program was ever started, asked once the installer has
  // ended (it starts Setup before it ends, if at all): the program is either
  // still running or has written its record, which it does before it ends, so
  // looking at the processes first and the log second misses no start.
  bool SetupStarted() const {
    bool running = false;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W process = {};
    process.dwSize = sizeof(process);
    if (snapshot != INVALID_HANDLE_VALUE && Process32FirstW(snapshot, &process)) {
      do {
        running = running || lstrcmpiW(process.szExeFile, L"probe-after.exe") == 0;
      } while (Process32NextW(snapshot, &process));
    }
    if (snapshot != INVALID_HANDLE_VALUE) CloseHandle(snapshot);
    if (running) return true;
    for (const Record &r : ReadRecords(log_))
      if (r.arg1 == "after") return true;
    return false;
  }

 private:
  std::wstring log_;
  ScopedVariable logVariable_, listVariable_;
  std::wstring before_, after_;
  bool copied_ = false;
};

// A link the installer made, read back; false when there is none.
bool ReadLink(const std::wstring &file, zoltest::ShellLinkFields *out) {
  CoInitialize(nullptr);
  bool read = zoltest::ReadShellLink(file, out);
  CoUninitialize();
  return read;
}

// The start dialog of an installer started with -d, its Install clicked, and
// the replace prompt that comes up for a file already in the destination.
struct AtThePrompt {
  HWND dialog = nullptr;
  HWND prompt = nullptr;
};

AtThePrompt InstallUntilThePrompt(InstallerProcess &installer) {
  AtThePrompt at;
  at.dialog = installer.WaitForStartDialog(kWait);
  if (at.dialog == nullptr || !uidriver::ClickButton(at.dialog, IDOK, kWait)) return at;
  at.prompt = uidriver::WaitForWindow(L"#32770", L"Confirm file replace", kWait, installer.id());
  return at;
}

}  // namespace

// Presetup, Delete, the extraction, Shortcut, in a plain installation. The
// destination holds what two Delete lines remove (a file the archive brings
// again, and a folder) and a file they leave. Presetup still sees all of it
// and none of the payload or the link; the archive's own old.dat survives, so
// Delete ran before the extraction and not after it (with Overwrite=2 an
// old.dat still there would have been kept); the link's arguments were split
// off at the payload's readme, which existed by then, so Shortcut ran after
// the extraction. Setup runs last; what it saw is checked in temporary-folder
// mode, where the installer waits for it.
TEST(InstallOrder, PresetupDeleteExtractionShortcut) {
  Sandbox box("order-steps");
  DesktopInSandbox desktop(box.root + L"desktop");
  ASSERT_TRUE(desktop.redirected()) << "the desktop folder could not be pointed at the sandbox";
  RecordedPrograms programs(box);
  ASSERT_TRUE(programs.copied());
  box.PutInDest(L"old.dat", "previous");
  CreateDirectoryW((box.dest + L"obsolete").c_str(), nullptr);
  box.PutInDest(L"obsolete\\inner.txt", "previous");
  box.PutInDest(L"unrelated.txt", "kept");
  std::string script = "Overwrite=2\r\n" + programs.ScriptLines() +
                       "Delete=old.dat\r\nDelete=obsolete\r\n"
                       "Shortcut=D," + Utf8(box.dest) + "readme.txt -flag,Zol order,,Readme\r\n";
  std::wstring exe = MakeInstaller(box, L"setup.exe", script,
                                   {zoltest::StoredFile("old.dat", "new"), zoltest::StoredFile("readme.txt", "read me"),
                                    zoltest::StoredFile("bin\\tool.dat", "tool")});
  RunResult r = RunInstaller(exe, L"-s1 -d" + NoSlash(box.dest));
  EXPECT_EQ(r.exitCode, 0);

  const std::wstring link = box.root + L"desktop\\Zol order\\Readme.lnk";
  Record before, after;
  ASSERT_TRUE(programs.WaitFor("before", &before)) << "the Presetup program did not run";
  for (const wchar_t *name : {L"old.dat", L"obsolete\\", L"obsolete\\inner.txt", L"unrelated.txt"})
    EXPECT_TRUE(before.Saw(box.dest + name)) << "Presetup after Delete: " << Utf8(name);
  for (const wchar_t *name : {L"readme.txt", L"bin\\", L"bin\\tool.dat"})
    EXPECT_FALSE(before.Saw(box.dest + name)) << "Presetup after the extraction: " << Utf8(name);
  EXPECT_FALSE(before.Saw(link)) << "Presetup after Shortcut";
  ASSERT_TRUE(programs.WaitFor("after", &after)) << "the Setup program did not run";
  EXPECT_EQ(after.cwd, NoSlash(box.dest));

  EXPECT_EQ(box.DestTree(),
            (std::set<std::wstring>{L"old.dat", L"readme.txt", L"bin\\", L"bin\\tool.dat", L"unrelated.txt"}));
  EXPECT_EQ(box.DestText(L"old.dat"), "new") << "Delete ran after the extraction, or not at all";
  zoltest::ShellLinkFields made;
  ASSERT_TRUE(ReadLink(link, &made)) << "no link";
  EXPECT_EQ(made.path, box.dest + L"readme.txt") << "Shortcut ran before the extraction";
  EXPECT_EQ(made.arguments, L"-flag");
}

// Setup after the extraction and after Shortcut. In temporary-folder mode the
// installer waits for its Setup program to end before it goes on (elsewhere
// Setup starts while the installer goes on, and would find whatever came
// after it all the same), so what Setup saw is what the steps before it left:
// the payload in its working folder (the run's new temporary folder) and the
// link. Presetup, waited for as well, saw none of it.
TEST(InstallOrder, SetupSeesThePayloadAndTheLinks) {
  Sandbox box("order-setup");
  DesktopInSandbox desktop(box.root + L"desktop");
  ASSERT_TRUE(desktop.redirected());
  std::wstring temp = box.root + L"temp";
  ASSERT_TRUE(CreateDirectoryW(temp.c_str(), nullptr));
  TempFolderOverride tempFolder(temp);
  RecordedPrograms programs(box);
  ASSERT_TRUE(programs.copied());
  std::string script = "TempMode\r\n" + programs.ScriptLines() + "Shortcut=D,app.exe,,,App\r\n";
  std::wstring exe = MakeInstaller(box, L"setup.exe", script,
                                   {zoltest::StoredFile("readme.txt", "read me"),
                                    zoltest::StoredFile("bin\\tool.dat", "tool")});
  EXPECT_EQ(RunInstaller(exe, L"-s1").exitCode, 0);

  const std::wstring link = box.root + L"desktop\\App.lnk";
  Record before, after;
  ASSERT_TRUE(programs.WaitFor("before", &before)) << "the Presetup program did not run";
  ASSERT_TRUE(programs.WaitFor("after", &after)) << "the Setup program did not run";
  EXPECT_EQ(after.cwd.substr(0, temp.size() + 7), temp + L"\\ZolSFX");
  EXPECT_EQ(before.cwd, after.cwd);
  for (const wchar_t *name : {L"readme.txt", L"bin\\", L"bin\\tool.dat"}) {
    EXPECT_FALSE(before.Saw(before.cwd + L"\\" + name)) << "Presetup after the extraction: " << Utf8(name);
    EXPECT_TRUE(after.Saw(after.cwd + L"\\" + name)) << "Setup before the extraction: " << Utf8(name);
  }
  EXPECT_FALSE(before.Saw(link)) << "Presetup after Shortcut";
  EXPECT_TRUE(after.Saw(link)) << "Setup before Shortcut";
}

// Setup runs only when nothing went wrong: after an error line (a file whose
// data fails its check) it is left out, while Shortcut still runs. The clean
// run beside it shows that the recorder would have told a start.
TEST(InstallOrder, SetupIsLeftOutAfterAnErrorLine) {
  struct Case {
    const char *name;
    bool corrupt;
    int exitCode;
  } cases[] = {{"clean", false, 0}, {"error-line", true, 3}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox box(std::string("order-error-") + c.name);
    DesktopInSandbox desktop(box.root + L"desktop");
    ASSERT_TRUE(desktop.redirected());
    RecordedPrograms programs(box);
    ASSERT_TRUE(programs.copied());
    std::string script = programs.ScriptLines() + "Shortcut=D,app.exe,,,App\r\n";
    std::wstring exe = MakeInstaller(box, L"setup.exe", script,
                                     {zoltest::StoredFile("a.txt", "a"),
                                      c.corrupt ? CorruptFile("b.txt") : zoltest::StoredFile("b.txt", "b")});
    InstallerProcess installer(exe, L"-s1 -d" + NoSlash(box.dest));
    if (c.corrupt) {
      // Silent mode 1 shows the summary, then the dialog with the log.
      uidriver::MessageBoxInfo summary = uidriver::WaitForMessageBox(kWait, L"Error", installer.id());
      ASSERT_NE(summary.window, nullptr);
      uidriver::ClickButton(summary.window, IDOK, kWait);
      HWND dialog = installer.WaitForStartDialog(kWait);
      ASSERT_NE(dialog, nullptr);
      EXPECT_NE(Text(dialog, kLogId).find(L"CRC failed in"), std::wstring::npos);
      uidriver::ClickButton(dialog, IDOK, kWait);
    }
    EXPECT_EQ(installer.Finish(), c.exitCode);
    EXPECT_TRUE(Exists(box.root + L"desktop\\App.lnk"));
    Record after;
    if (c.corrupt)
      EXPECT_FALSE(programs.SetupStarted());
    else
      EXPECT_TRUE(programs.WaitFor("after", &after));
  }
}

// Cancel between two files: the replace prompt for a file already in the
// destination (Overwrite=0 asks) holds the extraction between two entries;
// the start dialog's Cancel is pressed while it is up, then No. The next
// entry's file callback sees the cancel and stops the archive; the Shortcut
// pass still runs, the Setup pass does not, the dialog has closed, and the
// exit code is 10 when nothing had been extracted yet, else 255.
TEST(InstallOrder, CancelBetweenTwoFilesMakesTheLinksButRunsNoSetup) {
  struct Case {
    const char *name;
    const wchar_t *existing;  // the entry the prompt asks about
    const char *a;            // a.txt afterwards
    int exitCode;
  } cases[] = {
      {"at-the-first-file", L"a.txt", "old", 10},
      {"at-the-second-file", L"b.txt", "new a", 255},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox box(std::string("order-cancel-") + c.name);
    DesktopInSandbox desktop(box.root + L"desktop");
    ASSERT_TRUE(desktop.redirected());
    RecordedPrograms programs(box);
    ASSERT_TRUE(programs.copied());
    box.PutInDest(c.existing, "old");
    std::string script = "Overwrite=0\r\n" + programs.ScriptLines() + "Shortcut=D,app.exe,,,App\r\n";
    std::wstring exe = MakeInstaller(box, L"setup.exe", script,
                                     {zoltest::StoredFile("a.txt", "new a"), zoltest::StoredFile("b.txt", "new b"),
                                      zoltest::StoredFile("c.txt", "new c")});
    InstallerProcess installer(exe, L"-d" + NoSlash(box.dest));
    AtThePrompt at = InstallUntilThePrompt(installer);
    ASSERT_NE(at.prompt, nullptr);
    ASSERT_TRUE(uidriver::SendCommand(at.dialog, IDCANCEL));
    // No error line yet: Cancel ends the dialog, which hides it at once (it
    // goes when the Install handler returns).
    EXPECT_FALSE(IsWindowVisible(at.dialog));
    ASSERT_TRUE(uidriver::ClickButton(at.prompt, kReplaceNo, kWait));
    EXPECT_EQ(installer.Finish(), c.exitCode);
    EXPECT_EQ(box.DestText(L"a.txt"), c.a);
    EXPECT_EQ(box.DestText(L"b.txt"), c.existing == std::wstring(L"b.txt") ? "old" : "<missing>");
    EXPECT_EQ(box.DestText(L"c.txt"), "<missing>");
    EXPECT_TRUE(Exists(box.root + L"desktop\\App.lnk")) << "no Shortcut pass after the cancel";
    Record before;
    EXPECT_TRUE(programs.WaitFor("before", &before));
    EXPECT_FALSE(programs.SetupStarted()) << "the Setup pass ran after the cancel";
  }
}

// Cancel while error lines are already in the log keeps the dialog open with
// them while the extraction goes on to its next callback; the extraction then
// stops there, Shortcut runs, Setup does not, and the dialog closes by itself
// without the error summary. The exit code is the one of the error lines.
TEST(InstallOrder, CancelWithErrorsInTheLogKeepsTheDialogUntilTheExtractionStops) {
  Sandbox box("order-cancel-errors");
  DesktopInSandbox desktop(box.root + L"desktop");
  ASSERT_TRUE(desktop.redirected());
  RecordedPrograms programs(box);
  ASSERT_TRUE(programs.copied());
  box.PutInDest(L"b.txt", "old");
  std::string script = "Overwrite=0\r\n" + programs.ScriptLines() + "Shortcut=D,app.exe,,,App\r\n";
  std::wstring exe = MakeInstaller(box, L"setup.exe", script,
                                   {CorruptFile("a.txt"), zoltest::StoredFile("b.txt", "new b"),
                                    zoltest::StoredFile("c.txt", "new c")});
  InstallerProcess installer(exe, L"-d" + NoSlash(box.dest));
  AtThePrompt at = InstallUntilThePrompt(installer);
  ASSERT_NE(at.prompt, nullptr);
  ASSERT_TRUE(uidriver::SendCommand(at.dialog, IDCANCEL));
  EXPECT_TRUE(IsWindowVisible(at.dialog)) << "Cancel closed the dialog with errors in the log";
  EXPECT_NE(Text(at.dialog, kLogId).find(L"CRC failed in"), std::wstring::npos);
  ASSERT_TRUE(uidriver::ClickButton(at.prompt, kReplaceNo, kWait));
  EXPECT_EQ(installer.Finish(), 3);
  EXPECT_EQ(box.DestText(L"b.txt"), "old");
  EXPECT_EQ(box.DestText(L"c.txt"), "<missing>");
  EXPECT_TRUE(Exists(box.root + L"desktop\\App.lnk")) << "no Shortcut pass after the cancel";
  EXPECT_FALSE(programs.SetupStarted()) << "the Setup pass ran after the cancel";
}

namespace {

void SetWriteTime(const std::wstring &path, WORD year) {
  SYSTEMTIME st = {};
  st.wYear = year;
  st.wMonth = 6;
  st.wDay = 15;
  st.wHour = 12;
  FILETIME ft;
  SystemTimeToFileTime(&st, &ft);
  HANDLE h = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  SetFileTime(h, nullptr, nullptr, &ft);
  CloseHandle(h);
}

}  // namespace

// Update=U and Update=F reach the module's extraction: over a destination
// with an older and a newer copy of two archived files (stored 2020, the
// copies five years either side), update replaces the older and adds the
// missing file, freshen replaces the older only; neither mode leaves the newer
// copy. Without Update every file is written (Overwrite=1 asks nothing).
TEST(InstallOrder, UpdateModesReachTheExtraction) {
  struct Case {
    const char *name;
    const char *update;
    const char *older, *newer, *added;
  } cases[] = {
      {"update", "Update=U\r\n", "archived", "newer copy", "archived"},
      {"freshen", "Update=F\r\n", "archived", "newer copy", "<missing>"},
      {"neither", "", "archived", "archived", "archived"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox box(std::string("order-update-") + c.name);
    box.PutInDest(L"older.txt", "older copy");
    SetWriteTime(box.dest + L"older.txt", 2015);
    box.PutInDest(L"newer.txt", "newer copy");
    SetWriteTime(box.dest + L"newer.txt", 2025);
    std::vector<EntrySpec> entries;
    for (const char *name : {"older.txt", "newer.txt", "added.txt"}) {
      entries.push_back(zoltest::StoredFile(name, "archived"));
      entries.back().dosTime = zoltest::DosTime(2020, 6, 15, 12, 0, 0);
    }
    std::wstring exe = MakeInstaller(box, L"setup.exe", std::string("Overwrite=1\r\n") + c.update, entries);
    EXPECT_EQ(RunInstaller(exe, L"-s1 -d" + NoSlash(box.dest)).exitCode, 0);
    EXPECT_EQ(box.DestText(L"older.txt"), c.older);
    EXPECT_EQ(box.DestText(L"newer.txt"), c.newer);
    EXPECT_EQ(box.DestText(L"added.txt"), c.added);
  }
}

namespace {

const wchar_t kSavedPathKey[] = L"Software\\Tavlok SFX";

// The saved destination under its value name; false when there is none.
bool ReadSavedPath(const std::wstring &valueName, std::wstring *data, DWORD *type) {
  wchar_t buffer[2048];
  DWORD size = sizeof(buffer);
  if (RegGetValueW(HKEY_CURRENT_USER, kSavedPathKey, valueName.c_str(), RRF_RT_ANY | RRF_NOEXPAND, type, buffer,
                   &size) != ERROR_SUCCESS)
    return false;
  data->assign(buffer, size / sizeof(wchar_t));
  return true;
}

}  // namespace

// SavePath: an installation into a folder typed over the script's default
// path saves it under HKCU "Software\Tavlok SFX", named after the default path
// with ':', '\' and '/' as '%'; the next run of the same installer proposes it
// in the destination field and lists both folders.
TEST(InstallOrder, SavedDestinationIsProposedByTheNextRun) {
  Sandbox box("order-savepath");
  std::wstring defaultPath = L"C:\\Zol order/default " + std::to_wstring(GetCurrentProcessId());
  std::wstring valueName = L"C%%Zol order%default " + std::to_wstring(GetCurrentProcessId());
  SavedUserValue cleanup(kSavedPathKey, valueName.c_str());
  std::wstring chosen = box.dest + L"chosen";
  std::wstring exe = MakeInstaller(box, L"setup.exe", "SavePath\r\nPath=" + Utf8(defaultPath) + "\r\n",
                                   {zoltest::StoredFile("readme.txt", "read me")});
  {
    InstallerProcess installer(exe, L"");
    HWND dialog = installer.WaitForStartDialog(kWait);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Text(dialog, kDestinationId), defaultPath + L"|" + defaultPath);
    ASSERT_TRUE(uidriver::SetControlText(dialog, kDestinationId, chosen));
    ASSERT_TRUE(uidriver::ClickButton(dialog, IDOK, kWait));
    EXPECT_EQ(installer.Finish(), 0);
  }
  EXPECT_EQ(box.DestText(L"chosen\\readme.txt"), "read me");
  std::wstring saved;
  DWORD type = 0;
  ASSERT_TRUE(ReadSavedPath(valueName, &saved, &type)) << "nothing saved under " << Utf8(valueName);
  EXPECT_EQ(type, DWORD(REG_SZ));
  EXPECT_EQ(saved, chosen + L'\0');  // with its terminating zero

  InstallerProcess again(exe, L"");
  HWND dialog = again.WaitForStartDialog(kWait);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(Text(dialog, kDestinationId), chosen + L"|" + defaultPath + L"|" + chosen);
  uidriver::ClickButton(dialog, IDCANCEL, kWait);
  EXPECT_EQ(again.Finish(), 255);
}

// Browse: the folder chosen in the shell's folder browser becomes the
// destination, and Install installs there; leaving the browser with Cancel
// keeps the field as it was. The folder is chosen in the browser's tree as a
// user would, by typing: the tree opens at the desktop, whose only folder
// beginning with 'd' after itself is Documents (here a sandbox folder), and
// in there the one folder is "zol-picked".
TEST(InstallOrder, BrowseFillsTheDestination) {
  Sandbox box("order-browse");
  ShellFolderInSandbox documents(L"Personal", CSIDL_PERSONAL, box.root + L"documents");
  ASSERT_TRUE(documents.redirected());
  std::wstring picked = box.root + L"documents\\zol-picked";
  ASSERT_TRUE(CreateDirectoryW(picked.c_str(), nullptr));
  std::wstring exe = MakeInstaller(box, L"setup.exe", "", {zoltest::StoredFile("readme.txt", "read me")});
  InstallerProcess installer(exe, L"-d" + NoSlash(box.dest));
  HWND dialog = installer.WaitForStartDialog(kWait);
  ASSERT_NE(dialog, nullptr);

  ASSERT_TRUE(uidriver::ClickButton(dialog, kBrowseId, kWait));
  HWND browser = uidriver::WaitForWindow(L"#32770", kBrowserCaption, kWait, installer.id());
  ASSERT_NE(browser, nullptr);
  uidriver::ClickButton(browser, IDCANCEL, kWait);
  ASSERT_TRUE(uidriver::WaitForWindowGone(browser, kWait));
  EXPECT_EQ(Text(dialog, kDestinationId), NoSlash(box.dest));

  ASSERT_TRUE(uidriver::ClickButton(dialog, kBrowseId, kWait));
  browser = uidriver::WaitForWindow(L"#32770", kBrowserCaption, kWait, installer.id());
  ASSERT_NE(browser, nullptr);
  ASSERT_TRUE(uidriver::ChooseFolderInBrowser(browser, L"dz", kWait));
  EXPECT_EQ(Text(dialog, kDestinationId), picked);

  ASSERT_TRUE(uidriver::ClickButton(dialog, IDOK, kWait));
  EXPECT_EQ(installer.Finish(), 0);
  EXPECT_EQ(ReadText(picked + L"\\readme.txt"), "read me");
  EXPECT_TRUE(box.DestTree().empty());
}
