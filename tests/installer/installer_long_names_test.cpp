// Whole runs with script values and names inside the destination longer than
// the system's shell functions take: the installer must neither crash nor act
// on a name other than the one the script matched.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "installer/installer_harness.h"
#include "resources/start_dialog_ids.h"

namespace {

std::vector<zoltest::EntrySpec> OneFile() { return {zoltest::StoredFile("readme.txt", "read me\r\n")}; }

// A folder below base (with its final '\') whose full name, without a final
// '\', is exactly `length` characters; made with all its parents.
std::wstring LongFolder(const std::wstring &base, size_t length) {
  std::wstring path = NoSlash(base);
  while (path.size() < length) {
    size_t room = length - path.size() - 1;  // after the '\'
    size_t n = room > 200 ? 200 : room;
    if (room > n && room - n < 3) n -= 5;  // never leave a component too short to make
    path += L"\\" + std::wstring(n, L'd');
    CreateDirectoryW(path.c_str(), nullptr);
  }
  return path;
}

// A message box as it was shown.
struct ShownBox {
  std::wstring caption, text;
  bool owned = false;  // it has an owner window
  bool icon = false;   // it shows an icon
};

// A message box: a dialog whose static control 0xFFFF holds its text, as in
// Wine's boxes and Windows'. The start dialog has statics of that number too
// (its title bitmap and its rule, controls numbered -1), so a dialog with one
// of the start dialog's own controls is none, and neither is one with no text
// there. Read without sending a message to the installer.
bool ReadMessageBox(HWND window, ShownBox *box) {
  wchar_t cls[64] = L"";
  GetClassNameW(window, cls, 64);
  if (lstrcmpW(cls, L"#32770") != 0 || !IsWindowVisible(window)) return false;
  for (int id : {IDC_START_LABEL, IDC_START_DESTINATION, IDC_START_INFO, IDC_START_PROGRESS})
    if (GetDlgItem(window, id) != nullptr) return false;
  HWND textControl = GetDlgItem(window, 0xFFFF);
  if (textControl == nullptr) return false;
  GetClassNameW(textControl, cls, 64);
  if (lstrcmpiW(cls, L"Static") != 0) return false;
  wchar_t text[1024] = L"", caption[256] = L"";
  GetWindowTextW(textControl, text, 1024);
  if (text[0] == 0) return false;
  GetWindowTextW(window, caption, 256);
  box->text = text;
  box->caption = caption;
  box->owned = GetWindow(window, GW_OWNER) != nullptr;
  box->icon = false;
  for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    DWORD_PTR icon = 0;
    if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON && IsWindowVisible(child) &&
        SendMessageTimeoutW(child, STM_GETICON, 0, 0, SMTO_ABORTIFHUNG, 1000, &icon) != 0 && icon != 0)
      box->icon = true;
  }
  return true;
}

// Watches an installer process for message boxes from a thread of its own:
// each one is recorded and closed as a user would once it has been seen.
class BoxWatch {
 public:
  explicit BoxWatch(DWORD processId) : state_(std::make_shared<State>()) {
    state_->processId = processId;
    auto *threadState = new std::shared_ptr<State>(state_);
    thread_ = CreateThread(nullptr, 0, Run, threadState, 0, nullptr);
    if (thread_ == nullptr) delete threadState;
  }
  ~BoxWatch() {
    if (thread_ == nullptr) return;
    state_->stop = true;
    WaitForSingleObject(thread_, 5000);
    CloseHandle(thread_);
  }
  BoxWatch(const BoxWatch &) = delete;
  BoxWatch &operator=(const BoxWatch &) = delete;

  bool started() const { return thread_ != nullptr; }
  // Ends the watch: true once the thread has ended, and only then may what
  // it recorded be read.
  bool Stop() {
    state_->stop = true;
    if (thread_ == nullptr || WaitForSingleObject(thread_, 10000) != WAIT_OBJECT_0) return false;
    CloseHandle(thread_);
    thread_ = nullptr;
    return true;
  }
  const std::vector<ShownBox> &boxes() const { return state_->boxes; }

 private:
  // Shared with the thread, which may outlive the watch if it never ends.
  struct State {
    DWORD processId = 0;
    std::atomic<bool> stop{false};
    std::vector<ShownBox> boxes;
    std::vector<HWND> seen;
  };

  static BOOL CALLBACK CloseBox(HWND window, LPARAM parameter) {
    State *state = reinterpret_cast<State *>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    ShownBox box;
    if (owner != state->processId || !ReadMessageBox(window, &box)) return TRUE;
    // A box stays on screen until its closing is handled.
    if (std::find(state->seen.begin(), state->seen.end(), window) == state->seen.end()) {
      state->seen.push_back(window);
      state->boxes.push_back(box);
    }
    PostMessageW(window, WM_CLOSE, 0, 0);
    return TRUE;
  }

  static DWORD WINAPI Run(void *parameter) {
    std::unique_ptr<std::shared_ptr<State>> state(static_cast<std::shared_ptr<State> *>(parameter));
    while (!(*state)->stop) {
      EnumWindows(CloseBox, reinterpret_cast<LPARAM>(state->get()));
      Sleep(100);
    }
    return 0;
  }

  std::shared_ptr<State> state_;
  HANDLE thread_ = nullptr;
};

// The system's text for an error, without its line end.
std::wstring SystemText(DWORD error) {
  wchar_t text[512] = L"";
  FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text, 512, nullptr);
  std::wstring result = text;
  while (!result.empty() && (result.back() == L'\n' || result.back() == L'\r')) result.pop_back();
  return result;
}

std::string Describe(const std::vector<ShownBox> &boxes) {
  std::string out;
  for (const ShownBox &box : boxes) out += "[" + Utf8(box.caption) + "] " + Utf8(box.text) + "\n";
  return out.empty() ? "no box\n" : out;
}

}  // namespace

// A Setup program whose full path reaches MAX_PATH, in a destination that is
// itself below it: the shell takes no such path, so the program is tried by
// its short form where the system has one below MAX_PATH, and then by the
// name as written, relative to the destination, with the system's own error
// display. Under Wine either may fail (its CreateProcess turns a short form
// back into the long one in a MAX_PATH buffer), but the program is never
// passed over without a word: it runs, or a box says why not. The start
// dialog is on screen meanwhile, and is no such box.
TEST(LongNames, SetupWhoseFullPathReachesMaxPathIsStartedOrItsFailureShown) {
  Sandbox box("long-setup-path");
  std::wstring dest = LongFolder(box.dest, 250);
  const std::string name = std::string(20, 's') + ".exe";  // a full path of 275 characters
  zoltest::Bytes probe = ReadBytes(BinFile(L"env-probe.exe"));
  std::vector<zoltest::EntrySpec> entries = {zoltest::StoredFile(name, std::string(probe.begin(), probe.end()))};
  std::wstring exe = MakeInstaller(box, L"setup.exe", "Setup=" + name + " /x\r\n", entries);

  InstallerProcess installer(exe, L"-s2 \"-d" + dest + L"\"");
  BoxWatch watch(installer.id());
  ASSERT_TRUE(watch.started());
  int exitCode = installer.Finish(60000);
  std::string out;
  for (int i = 0; i < 100 && out.empty(); i++) {
    Sleep(50);
    out = ReadText(dest + L"\\probe-out.txt");
  }
  ASSERT_TRUE(watch.Stop()) << "the box watch did not end";

  EXPECT_EQ(exitCode, 0);
  EXPECT_TRUE(installer.dialogShown) << "the start dialog was never on screen";
  ASSERT_TRUE(Exists(dest + L"\\" + Wide(name))) << "the program was not extracted";
  EXPECT_TRUE(!out.empty() || !watch.boxes().empty()) << "the Setup program neither ran nor was its failure shown";
  if (!out.empty()) EXPECT_NE(out.find("/x"), std::string::npos) << out;
}

// Temporary-folder mode with an archive file whose full path in the
// temporary folder exceeds MAX_PATH: the file is extracted, and the folder
// still goes at the end of the run, though the shell's delete cannot take it.
TEST(LongNames, TempModeFolderWithNamesBeyondMaxPathIsRemoved) {
  Sandbox box("long-tempmode");
  // Three levels of 120, 120 and 64 characters below the folder, stored as a
  // Unicode name: Wine's ANSI file calls take no name beyond MAX_PATH.
  const std::string deep = std::string(120, 'a') + "\\" + std::string(120, 'b') + "\\" + std::string(60, 'c') + ".txt";
  const std::string content = "deep\r\n";
  std::vector<zoltest::EntrySpec> entries = {
      zoltest::StoredFile("readme.txt", "read me\r\n"),
      zoltest::StoredFile(zoltest::Utf8Name(std::u16string(deep.begin(), deep.end())),
                          zoltest::Bytes(content.begin(), content.end()))};
  std::wstring temp = box.root + L"temp\\";
  ASSERT_TRUE(CreateDirectoryW(temp.c_str(), nullptr));
  ASSERT_GT(temp.size() + 7 + 1 + deep.size(), size_t(MAX_PATH));

  // The same files extracted into a folder of that length: the extraction
  // writes them.
  std::wstring plain = box.root + L"plain-folder";
  ASSERT_EQ(plain.size(), temp.size() + 7);  // "temp\\ZolSFX0"
  std::wstring exe = MakeInstaller(box, L"plain.exe", "", entries);
  RunResult r = RunInstaller(exe, L"-s1 \"-d" + plain + L"\"", 60000);
  ASSERT_EQ(r.exitCode, 0);
  ASSERT_EQ(ReadText(L"\\\\?\\" + plain + L"\\" + Wide(deep)), content);

  exe = MakeInstaller(box, L"setup.exe", "TempMode\r\n", entries);
  {
    TempFolderOverride tempFolder(NoSlash(temp));
    r = RunInstaller(exe, L"-s1", 60000);
  }
  EXPECT_EQ(r.exitCode, 0);
  // Nothing of this run is left in the temporary-files folder.
  std::set<std::wstring> left = box.Tree(temp);
  EXPECT_TRUE(left.empty()) << "left behind: " << Utf8(*left.begin());
}

// A Setup name too long for the shell both as written and as a full path
// (the file need not exist): the shell never sees it, yet the failed start is
// shown as the shell shows one for a shorter missing name, in the system's
// error box with the system's text for the error, silent or not, as the
// shell's is. The run ends as it would have, with the files in place. Where
// the start dialog is on screen meanwhile, it is no such box.
TEST(LongNames, SetupNameTooLongForTheShellIsShownInTheSystemsBox) {
  Sandbox box("long-setup");
  const struct {
    const char *what;
    std::string setup;
    const wchar_t *mode;  // -s2 shows the start dialog
  } cases[] = {
      {"a shorter missing name: the shell's own box", "missing-setup.exe /x", L"-s2"},
      {"a relative name near the command limit", std::string(990, 'h') + ".exe /x", L"-s1"},
      {"an absolute name", Utf8(box.dest) + std::string(200, 'a') + "\\" + std::string(100, 'b') + ".exe /x", L"-s2"},
  };
  const std::wstring tooLong = SystemText(ERROR_FILENAME_EXCED_RANGE);
  ASSERT_FALSE(tooLong.empty());
  ShownBox shellBox;
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
    SCOPED_TRACE(cases[i].what);
    std::wstring exe = MakeInstaller(box, L"setup" + std::to_wstring(i) + L".exe", "Setup=" + cases[i].setup + "\r\n",
                                     OneFile());
    DeleteFileW((box.dest + L"readme.txt").c_str());
    InstallerProcess installer(exe, std::wstring(cases[i].mode) + L" \"-d" + NoSlash(box.dest) + L"\"");
    BoxWatch watch(installer.id());
    ASSERT_TRUE(watch.started());
    int exitCode = installer.Finish(60000);
    ASSERT_TRUE(watch.Stop()) << "the box watch did not end";

    EXPECT_EQ(exitCode, 0) << std::hex << "exit code 0x" << unsigned(exitCode);
    EXPECT_TRUE(Exists(box.dest + L"readme.txt"));
    if (cases[i].mode == std::wstring(L"-s2")) EXPECT_TRUE(installer.dialogShown) << "the start dialog was never on screen";
    ASSERT_EQ(watch.boxes().size(), 1u) << Describe(watch.boxes());
    const ShownBox &shown = watch.boxes()[0];
    if (i == 0) {
      shellBox = shown;
      continue;
    }
    EXPECT_NE(shown.text.find(tooLong), std::wstring::npos) << Describe(watch.boxes());
    EXPECT_EQ(shown.caption, shellBox.caption);
    EXPECT_EQ(shown.owned, shellBox.owned);
    EXPECT_EQ(shown.icon, shellBox.icon);
  }
}

// The shell deletes folders whose names, and the names inside them, are
// below MAX_PATH only: any other folder is moved aside for the next restart,
// as one in use is, and the run goes on; a short folder of short names is
// deleted.
TEST(LongNames, DeleteOfFoldersWithLongNames) {
  Sandbox box("long-delete");
  std::wstring deepFolder = LongFolder(box.dest, 400);
  std::wstring relative = deepFolder.substr(box.dest.size());
  ASSERT_TRUE(CreateDirectoryW((deepFolder + L"\\sub").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW((deepFolder + L"\\sub\\deeper").c_str(), nullptr));
  box.PutInDest(relative + L"\\sub\\deeper\\x.txt", "x");
  ASSERT_TRUE(Exists(deepFolder + L"\\sub\\deeper\\x.txt"));
  std::wstring exe = MakeInstaller(box, L"setup.exe", "Delete=" + Utf8(relative) + "\\sub\r\n", OneFile());
  RunResult r = RunInstaller(exe, L"-s1 \"-d" + NoSlash(box.dest) + L"\"", 60000);
  EXPECT_EQ(r.exitCode, 0) << std::hex << "exit code 0x" << unsigned(r.exitCode);
  EXPECT_TRUE(Exists(deepFolder + L"\\sub.0.tmp\\deeper\\x.txt")) << "the folder is not moved aside";
  EXPECT_TRUE(Exists(box.dest + L"readme.txt"));

  Sandbox deep("long-delete-deep");
  ASSERT_TRUE(CreateDirectoryW((deep.dest + L"old").c_str(), nullptr));
  std::wstring tree = LongFolder(deep.dest + L"old\\", 700);
  deep.PutInDest(tree.substr(deep.dest.size()) + L"\\x.txt", "x");
  ASSERT_TRUE(Exists(tree + L"\\x.txt"));
  exe = MakeInstaller(deep, L"setup.exe", "Delete=old\r\n", OneFile());
  r = RunInstaller(exe, L"-s1 \"-d" + NoSlash(deep.dest) + L"\"", 60000);
  EXPECT_EQ(r.exitCode, 0) << std::hex << "exit code 0x" << unsigned(r.exitCode);
  EXPECT_TRUE(Exists(deep.dest + L"old.0.tmp" + tree.substr(deep.dest.size() + 3) + L"\\x.txt"))
      << "the folder is not moved aside";
  EXPECT_TRUE(Exists(deep.dest + L"readme.txt"));

  Sandbox plain("long-delete-plain");
  ASSERT_TRUE(CreateDirectoryW((plain.dest + L"old").c_str(), nullptr));
  std::wstring shortTree = LongFolder(plain.dest + L"old\\", MAX_PATH - 7);  // x.txt: 259 characters
  plain.PutInDest(shortTree.substr(plain.dest.size()) + L"\\x.txt", "x");
  ASSERT_TRUE(Exists(shortTree + L"\\x.txt"));
  exe = MakeInstaller(plain, L"setup.exe", "Delete=old\r\n", OneFile());
  r = RunInstaller(exe, L"-s1 \"-d" + NoSlash(plain.dest) + L"\"", 60000);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_FALSE(Exists(plain.dest + L"old"));
  EXPECT_FALSE(Exists(plain.dest + L"old.0.tmp"));
  EXPECT_TRUE(Exists(plain.dest + L"readme.txt"));
}

// A found name that does not fit the name buffer must not be cut into the
// name of another entry: "Delete=*.bak" never removes a file without ".bak".
// The matching file, whose full name cannot be written, is left alone.
TEST(LongNames, DeleteNeverActsOnACutName) {
  Sandbox box("long-cut");
  std::wstring deepFolder = LongFolder(box.dest, 900);
  std::wstring relative = deepFolder.substr(box.dest.size());
  // What a cut to 1,023 characters leaves of the other name.
  std::wstring innocent = std::wstring(1023 - deepFolder.size() - 1, L'A');
  box.PutInDest(relative + L"\\" + innocent, "not a backup");
  box.PutInDest(relative + L"\\" + innocent + L".bak", "backup");
  ASSERT_TRUE(Exists(deepFolder + L"\\" + innocent));
  ASSERT_TRUE(Exists(deepFolder + L"\\" + innocent + L".bak"));
  std::wstring exe = MakeInstaller(box, L"setup.exe", "Delete=" + Utf8(relative) + "\\*.bak\r\n", OneFile());
  RunResult r = RunInstaller(exe, L"-s1 \"-d" + NoSlash(box.dest) + L"\"", 60000);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(Exists(deepFolder + L"\\" + innocent)) << "a file the pattern does not match was deleted";
  EXPECT_TRUE(Exists(deepFolder + L"\\" + innocent + L".bak"));
  EXPECT_TRUE(Exists(box.dest + L"readme.txt"));
}
