// The fatal endings of real installers: a write error ends the extraction at
// once, the start dialog stays with the log until the user closes it (shown
// even in silent mode 1), the unfinished output is deleted, the temporary
// folder of the run is removed, and the process ends with the fatal code.
//
// Two triggers: an entry named after a character device ("NUL"), which the
// extraction refuses to write into, and - when the suite may mount one - a
// destination on a small filesystem that fills up, which brings the
// write-retry box first. The disk-full cases run through
// installer_fatal_disk_full.sh, which mounts the filesystem and names it in
// ZOL_SMALL_FS; without it they are skipped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "installer/installer_harness.h"
#include "ui_driver.h"

using zoltest::EntrySpec;

namespace {

constexpr DWORD kWait = 60000;  // generous: the suite may run under emulation
constexpr int kExitWrite = 5;
constexpr int kLogId = 104;
const wchar_t kWriteError[] = L"Write error. Probably the disk is full";

std::wstring Text(HWND dialog, int id) { return uidriver::ControlText(uidriver::ControlById(dialog, id)); }

// The installer must still be running, waiting for the user, a while after
// the fatal error: the dialog does not close by itself.
bool StillWaiting(InstallerProcess &installer, HWND dialog) {
  Sleep(1000);
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, installer.id());
  bool running = process != nullptr && WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  if (process != nullptr) CloseHandle(process);
  return running && IsWindowVisible(dialog);
}

// The fatal exit relabels the Cancel button "Close" before it waits.
void WaitForFatalFinish(HWND dialog) {
  for (int i = 0; i < 600 && Text(dialog, IDCANCEL) != L"Close"; ++i) Sleep(100);
}

// The dialog after a fatal write error: the log with the error, the Cancel
// button now reading "Close", and no end until it is closed.
void ExpectFatalDialog(InstallerProcess &installer, HWND dialog) {
  std::wstring log = Text(dialog, kLogId);
  EXPECT_NE(log.find(kWriteError), std::wstring::npos) << Utf8(log);
  EXPECT_EQ(Text(dialog, IDCANCEL), L"Close");
  EXPECT_TRUE(StillWaiting(installer, dialog)) << "the dialog did not wait for the user";
  // While the person reads, the wait sleeps: over two seconds of it the
  // process takes about 20 ms of processor time. A spinning wait takes a
  // whole processor, and still far more than the bound when it gets only a
  // part of a busy one.
  int64_t before = installer.CpuMs();
  Sleep(2000);
  int64_t after = installer.CpuMs();
  ASSERT_GE(before, 0) << "no processor time to be had for the installer";
  ASSERT_GE(after, before) << "no processor time to be had for the installer";
  EXPECT_LT(after - before, 300) << "the dialog spins while it waits for the user";
}


// Someone else's folder of the temporary folder's form, which must survive.
void PutForeignTempFolder(const std::wstring &temp) {
  CreateDirectoryW((temp + L"ZolSFX0").c_str(), nullptr);
  HANDLE h = CreateFileW((temp + L"ZolSFX0\\keep.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  CloseHandle(h);
}

std::vector<EntrySpec> DeviceEntries() {
  return {zoltest::StoredFile("first.txt", "first\r\n"), zoltest::StoredFile("NUL", "into a device\r\n"),
          zoltest::StoredFile("later.txt", "never\r\n")};
}

}  // namespace

// An entry that names a character device: the write error at once (no retry
// box), the dialog waits with the log, Close ends the process with 5; what
// came before stays, what comes after is never extracted. In silent mode 1
// the hidden dialog comes up with the log.
TEST(FatalEnding, DeviceOutputIsAWriteError) {
  for (const wchar_t *switches : {L"", L"-s1 "}) {
    SCOPED_TRACE(Utf8(switches));
    Sandbox box("fatal-device");
    std::wstring exe = MakeInstaller(box, L"setup.exe", "", DeviceEntries());
    InstallerProcess installer(exe, switches + (L"-d" + NoSlash(box.dest)));
    HWND dialog = nullptr;
    if (switches[0] == 0) {
      dialog = installer.WaitForStartDialog(kWait);
      ASSERT_NE(dialog, nullptr);
      ASSERT_TRUE(uidriver::ClickButton(dialog, IDOK, kWait));
    }
    // The device looks like an existing file: replace it.
    HWND prompt = uidriver::WaitForWindow(L"#32770", L"Confirm file replace", kWait, installer.id());
    ASSERT_NE(prompt, nullptr);
    uidriver::ClickButton(prompt, 108, kWait);
    if (dialog == nullptr) {
      EXPECT_FALSE(installer.dialogShown);
      dialog = installer.WaitForStartDialog(kWait);  // silent: shown now
    }
    ASSERT_NE(dialog, nullptr);
    WaitForFatalFinish(dialog);
    ExpectFatalDialog(installer, dialog);
    ASSERT_TRUE(uidriver::ClickButton(dialog, IDCANCEL, kWait));
    EXPECT_EQ(installer.Finish(), kExitWrite);
    EXPECT_EQ(box.DestText(L"first.txt"), "first\r\n");
    EXPECT_EQ(box.DestText(L"later.txt"), "<missing>");
  }
}

// Temporary-folder mode with a fatal ending: the folder this run made is
// removed once the dialog is closed; someone else's folder of the same form
// stays.
TEST(FatalEnding, TempModeRemovesTheFolderOfTheRun) {
  Sandbox box("fatal-tempmode");
  std::wstring temp = box.root + L"temp\\";
  CreateDirectoryW(temp.c_str(), nullptr);
  PutForeignTempFolder(temp);
  std::wstring exe = MakeInstaller(box, L"setup.exe", "TempMode\r\n", DeviceEntries());
  TempFolderOverride override(NoSlash(temp));
  InstallerProcess installer(exe, L"");  // the mode starts the installation by itself
  HWND dialog = installer.WaitForStartDialog(kWait);
  ASSERT_NE(dialog, nullptr);
  HWND prompt = uidriver::WaitForWindow(L"#32770", L"Confirm file replace", kWait, installer.id());
  ASSERT_NE(prompt, nullptr);
  uidriver::ClickButton(prompt, 108, kWait);
  WaitForFatalFinish(dialog);
  // While the dialog waits, the run's folder holds what was extracted.
  EXPECT_TRUE(Exists(temp + L"ZolSFX1\\first.txt"));
  ExpectFatalDialog(installer, dialog);
  uidriver::PostClose(dialog);  // the close box ends the wait as well
  EXPECT_EQ(installer.Finish(), kExitWrite);
  EXPECT_EQ(box.Tree(temp), (std::set<std::wstring>{L"ZolSFX0\\", L"ZolSFX0\\keep.txt"}));
}

namespace {

// The small filesystem's folder as Wine sees it (Z:), empty when the suite
// did not mount one.
std::wstring SmallFilesystem() {
  wchar_t unixPath[1024];
  DWORD n = GetEnvironmentVariableW(L"ZOL_SMALL_FS", unixPath, 1024);
  if (n == 0 || n >= 1024) return L"";
  std::wstring folder = L"Z:" + std::wstring(unixPath);
  for (wchar_t &c : folder)
    if (c == L'/') c = L'\\';
  if (folder.back() != L'\\') folder += L'\\';
  return folder;
}

#define REQUIRE_SMALL_FILESYSTEM(folder)                                                   \
  std::wstring folder = SmallFilesystem();                                                 \
  if (folder.empty()) GTEST_SKIP() << "no small filesystem mounted (run as root through " \
                                      "installer_fatal_disk_full.sh)"

// Bigger than the whole small filesystem (256 KB).
std::vector<EntrySpec> TooBigEntries() {
  return {zoltest::StoredFile("small.txt", "small\r\n"), zoltest::StoredFile("big.bin", std::string(600000, 'b')),
          zoltest::StoredFile("later.txt", "never\r\n")};
}

// Everything under the folder, removed (the filesystem is shared by the cases).
void Empty(Sandbox &box, const std::wstring &folder) {
  std::set<std::wstring> tree = box.Tree(folder);
  for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
    std::wstring path = folder + *it;
    if (path.back() == L'\\')
      RemoveDirectoryW(path.c_str());
    else
      DeleteFileW(path.c_str());
  }
}

// The write-retry box of the installer, owned by its start dialog; answered
// with Cancel.
void CancelWriteRetry(InstallerProcess &installer, HWND dialog) {
  uidriver::MessageBoxInfo retry = uidriver::WaitForMessageBox(kWait, L"Error", installer.id());
  ASSERT_NE(retry.window, nullptr);
  EXPECT_EQ(retry.text, kWriteError);
  EXPECT_EQ(GetWindow(retry.window, GW_OWNER), dialog);
  EXPECT_NE(uidriver::ControlById(retry.window, IDRETRY), nullptr);
  ASSERT_TRUE(uidriver::ClickButton(retry.window, IDCANCEL, kWait));
  ASSERT_TRUE(uidriver::WaitForWindowGone(retry.window, kWait));
}

}  // namespace

// The destination fills up: the write-retry box, Cancel, the dialog with the
// log until it is closed, exit 5; the half-written file is deleted and
// nothing but the finished file is left. In silent mode 1 the box comes
// first and the hidden dialog then shows the log.
TEST(DiskFull, CancelInTheWriteRetryBoxEndsWithWriteError) {
  REQUIRE_SMALL_FILESYSTEM(small);
  for (const wchar_t *switches : {L"", L"-s1 "}) {
    SCOPED_TRACE(Utf8(switches));
    Sandbox box("fatal-diskfull");
    Empty(box, small);
    std::wstring exe = MakeInstaller(box, L"setup.exe", "", TooBigEntries());
    InstallerProcess installer(exe, switches + (L"\"-d" + NoSlash(small) + L"\""));
    HWND dialog = nullptr;
    if (switches[0] == 0) {
      dialog = installer.WaitForStartDialog(kWait);
      ASSERT_NE(dialog, nullptr);
      ASSERT_TRUE(uidriver::ClickButton(dialog, IDOK, kWait));
      CancelWriteRetry(installer, dialog);
    } else {
      // Silent: the box's owner is the hidden dialog, found through the box.
      uidriver::MessageBoxInfo retry = uidriver::WaitForMessageBox(kWait, L"Error", installer.id());
      ASSERT_NE(retry.window, nullptr);
      HWND owner = GetWindow(retry.window, GW_OWNER);
      ASSERT_NE(owner, nullptr);
      EXPECT_FALSE(IsWindowVisible(owner));
      EXPECT_FALSE(installer.dialogShown);
      CancelWriteRetry(installer, owner);
      dialog = installer.WaitForStartDialog(kWait);
      ASSERT_EQ(dialog, owner);
    }
    WaitForFatalFinish(dialog);
    ExpectFatalDialog(installer, dialog);
    ASSERT_TRUE(uidriver::ClickButton(dialog, IDCANCEL, kWait));
    EXPECT_EQ(installer.Finish(), kExitWrite);
    EXPECT_EQ(box.Tree(small), std::set<std::wstring>{L"small.txt"});
    Empty(box, small);
  }
}

// Temporary-folder mode on the full filesystem: after Cancel in the retry
// box and Close, the folder of the run is gone with its half-written file.
TEST(DiskFull, TempModeRemovesTheFolderOfTheRun) {
  REQUIRE_SMALL_FILESYSTEM(small);
  Sandbox box("fatal-diskfull-temp");
  Empty(box, small);
  PutForeignTempFolder(small);
  std::wstring exe = MakeInstaller(box, L"setup.exe", "TempMode\r\n", TooBigEntries());
  TempFolderOverride override(NoSlash(small));
  InstallerProcess installer(exe, L"");  // the mode starts the installation by itself
  HWND dialog = installer.WaitForStartDialog(kWait);
  ASSERT_NE(dialog, nullptr);
  CancelWriteRetry(installer, dialog);
  WaitForFatalFinish(dialog);
  EXPECT_TRUE(Exists(small + L"ZolSFX1\\small.txt"));
  EXPECT_FALSE(Exists(small + L"ZolSFX1\\big.bin"));
  ExpectFatalDialog(installer, dialog);
  ASSERT_TRUE(uidriver::ClickButton(dialog, IDCANCEL, kWait));
  EXPECT_EQ(installer.Finish(), kExitWrite);
  EXPECT_EQ(box.Tree(small), (std::set<std::wstring>{L"ZolSFX0\\", L"ZolSFX0\\keep.txt"}));
  Empty(box, small);
}
