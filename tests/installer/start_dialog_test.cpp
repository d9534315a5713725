// The start dialog's endings, in this process: the real STARTDLG and its
// procedure over an archive made by the test writer, run modally as the main
// routine runs it, with a second thread in the user's place. Every way the
// dialog can end must leave it no longer the user's (InstallerState::
// mainDialog cleared), so that a fatal report after it finishes at once
// instead of waiting for a dialog that is gone; a dialog ended while it
// initialises is never shown. The elevated re-launch runs against a stand-in
// for the shell's "runas" that starts handover-probe.exe as the copy.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "errors/error_reporter.h"
#include "extract/extraction_command.h"
#include "installer/engine_callbacks.h"
#include "installer/installer_harness.h"
#include "installer/installer_state.h"
#include "installer/script.h"
#include "installer/start_dialog.h"
#include "script/script_test_util.h"
#include "ui_driver.h"

// The module defines the one extraction command; the start dialog uses it.
ExtractionCommand *extractionCommand;

namespace {

constexpr DWORD kWait = 60000;
// A drive no prefix maps: the destination's folder cannot be made there.
const wchar_t kUnreachable[] = L"Q:\\zol-unreachable\\dest";

// ---- STARTDLG shown or not: its WM_SHOWWINDOW, seen by a hook on this thread ----

std::atomic<bool> startDialogShown{false};
HHOOK showHook = nullptr;

LRESULT CALLBACK WatchShow(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION) {
    const CWPSTRUCT *message = reinterpret_cast<const CWPSTRUCT *>(lParam);
    if (message->message == WM_SHOWWINDOW && message->wParam != 0) {
      wchar_t caption[128] = L"";
      GetWindowTextW(message->hwnd, caption, 128);
      if (wcscmp(caption, kStartCaption) == 0) startDialogShown = true;
    }
  }
  return CallNextHookEx(showHook, code, wParam, lParam);
}

// ---- the user: a thread that acts on this process's windows ----

class User {
 public:
  explicit User(std::function<void()> steps) : steps_(std::move(steps)) {
    thread_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
  }
  ~User() {
    if (thread_ == nullptr) return;
    WaitForSingleObject(thread_, kWait);
    CloseHandle(thread_);
  }

 private:
  static DWORD WINAPI Run(void *self) {
    static_cast<User *>(self)->steps_();
    return 0;
  }
  std::function<void()> steps_;
  HANDLE thread_ = nullptr;
};

HWND WaitForOwnWindow(const wchar_t *caption) {
  return uidriver::WaitForWindow(L"#32770", caption, kWait, GetCurrentProcessId());
}

// Answers this process's next "Error" box with OK; its text, or "" when none
// came.
std::wstring AnswerErrorBox(DWORD timeoutMs = kWait) {
  uidriver::MessageBoxInfo box = uidriver::WaitForMessageBox(timeoutMs, L"Error", GetCurrentProcessId());
  if (box.window == nullptr) return L"";
  uidriver::ClickButton(box.window, IDOK, kWait);
  uidriver::WaitForWindowGone(box.window, kWait);
  return box.text;
}

int WINAPI AnswerNo(HWND, const wchar_t *, const wchar_t *, UINT) { return IDNO; }

// ---- the elevated copy's stand-in ----

// What the stand-in for the shell does with the copy it is asked to start.
struct CopyPlan {
  DWORD delayMs = 0;     // before the copy reads the hand-over block
  DWORD exitCode = 0;    // the copy's own exit code
  bool noHandle = false; // the shell reports success without a process handle
};
CopyPlan copyPlan;
std::wstring copyParameters;
std::wstring probeOut;

BOOL WINAPI StartCopy(SHELLEXECUTEINFOW *info) {
  copyParameters = info->lpParameters != nullptr ? info->lpParameters : L"";
  std::wstring line = L"\"" + BinFile(L"handover-probe.exe") + L"\" \"" + probeOut + L"\" " +
                      std::to_wstring(copyPlan.delayMs) + L" " + std::to_wstring(copyPlan.exitCode) + L" " +
                      copyParameters;
  std::vector<wchar_t> buffer(line.begin(), line.end());
  buffer.push_back(0);
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process))
    return FALSE;
  CloseHandle(process.hThread);
  if (copyPlan.noHandle) {
    CloseHandle(process.hProcess);
    process.hProcess = nullptr;
  }
  info->hProcess = process.hProcess;
  return TRUE;
}

class StartDialogEnding : public ::testing::Test {
 protected:
  void SetUp() override {
    // The rich-edit classes of STARTDLG and LICENSEDLG, as the main routine loads them.
    LoadLibraryW(L"riched20.dll");
    LoadLibraryW(L"riched32.dll");
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    ResetState();
    InstallerState::instance = InstallerState::resourceModule = GetModuleHandleW(nullptr);
    extractionCommand = new ExtractionCommand();
    startDialogShown = false;
    showHook = SetWindowsHookExW(WH_CALLWNDPROC, WatchShow, nullptr, GetCurrentThreadId());
    ASSERT_NE(showHook, nullptr);
  }
  void TearDown() override {
    UnhookWindowsHookEx(showHook);
    scriptMessageBox = MessageBoxW;
    elevatedStart = ShellExecuteExW;
    ResetState();
  }

  static void ResetState() {
    // The comment's copy here is the dialog's own, made by LoadArchiveComment.
    if (InstallerState::scriptText != nullptr) HeapFree(GetProcessHeap(), 0, InstallerState::scriptText);
    scripttest::ResetInstallerState();
    // What the passes leave alone and the dialog and the re-launch set.
    InstallerState::isElevatedCopy = false;
    InstallerState::messageOwner = nullptr;
    InstallerState::extractionRunning = 0;
    InstallerState::loggedErrorCount = 0;
    InstallerState::logVisible = false;
    InstallerState::okMeansClose = false;
    InstallerState::finished = false;
    InstallerState::elevatedProcess = nullptr;
    ErrorReporter::Reset();
  }

  // The archive the dialog installs from (the program's own file in a real run).
  void UseArchive(Sandbox &box, const std::string &comment, const std::vector<zoltest::EntrySpec> &entries) {
    zoltest::ArchiveBuilder archive;
    if (!comment.empty()) archive.AddEntry(zoltest::StoredComment(comment));
    for (const zoltest::EntrySpec &e : entries) archive.AddEntry(e);
    archive.AddEnd();
    std::wstring path = box.Put(L"setup.zol", archive.bytes);
    wcscpy(InstallerState::modulePath, path.c_str());
  }

  // STARTDLG, modal, as the main routine runs it; its result.
  static INT_PTR RunStartDialog() {
    return DialogBoxParamW(InstallerState::instance, L"STARTDLG", nullptr, StartDlgProc, 0);
  }

  // A fatal report after the dialog has ended must finish at once: nothing is
  // left for the user to read. A stuck finish is freed after 10 s (and fails).
  static void ExpectFatalFinishReturns() {
    std::atomic<bool> returned{false};
    DWORD uiThread = GetCurrentThreadId();
    User watchdog([&] {
      for (int i = 0; i < 1000 && !returned; i++) Sleep(10);
      if (!returned) {
        InstallerState::mainDialog = nullptr;
        PostThreadMessageW(uiThread, WM_NULL, 0, 0);
      }
    });
    DWORD start = GetTickCount();
    FinishAfterFatalError();
    returned = true;
    EXPECT_LT(GetTickCount() - start, 10000u) << "the fatal finish waited for a dialog that had ended";
  }
};

std::vector<zoltest::EntrySpec> OneFile() { return {zoltest::StoredFile("readme.txt", "read me\r\n")}; }

}  // namespace

// Every ending, one run each: what ends it, whether the dialog may be shown
// at all, and how the run's code and flags come out. After each, the dialog
// is no longer the user's and a fatal report finishes at once.
TEST_F(StartDialogEnding, EveryEndingLeavesNoDialogBehind) {
  enum Ending { kLicenceDeclined, kTempQuestionNo, kCancelWaiting, kInstalled, kSummaryClosed,
                kSummaryCancelled, kNotAccessible, kSilentInstalled };
  struct Case {
    const char *name;
    Ending ending;
    const char *script;
    bool corrupt;       // the archive holds a file that fails its check
    bool mayBeShown;    // the dialog may appear before it ends
    INT_PTR result;     // DialogBoxParamW's (-1: destroyed at the end of its initialisation)
    int exitCode;       // ErrorReporter's code when the dialog has ended
    bool cancelled;
  } cases[] = {
      {"licence declined", kLicenceDeclined, "License\r\n{\r\nTerms\r\n}\r\n", false, false, -1, 0, true},
      {"TempMode question answered No", kTempQuestionNo, "TempMode=Go on?@Question\r\n", false, false, -1, 0,
       true},
      {"Cancel before Install", kCancelWaiting, "", false, true, 0, 0, true},
      {"installed", kInstalled, "Silent=2\r\n", false, true, 1, 0, false},
      {"summary closed", kSummaryClosed, "Silent=2\r\n", true, true, 1, 3, false},
      {"summary cancelled", kSummaryCancelled, "Silent=2\r\n", true, true, 0, 3, true},
      {"folder not accessible", kNotAccessible, "Silent=2\r\n", false, true, 0, 1, false},
      {"silent installation", kSilentInstalled, "Silent=1\r\n", false, false, -1, 0, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ResetState();
    extractionCommand = new ExtractionCommand();
    startDialogShown = false;
    Sandbox box(std::string("endings-") + std::to_string(int(c.ending)));
    UseArchive(box, c.script, {c.corrupt ? CorruptFile("a.txt") : zoltest::StoredFile("a.txt", "x")});
    wcscpy(InstallerState::cmdDestination, NoSlash(box.dest).c_str());
    if (c.ending == kTempQuestionNo) scriptMessageBox = AnswerNo;
    if (c.ending == kNotAccessible) {
      // The elevated copy never re-launches: an unreachable folder is the box.
      wcscpy(InstallerState::cmdDestination, kUnreachable);
      InstallerState::isElevatedCopy = true;
    }

    std::wstring boxText;
    User user([&] {
      switch (c.ending) {
        case kLicenceDeclined:
          uidriver::ClickButton(WaitForOwnWindow(L"License"), IDCANCEL, kWait);
          break;
        case kCancelWaiting:
          uidriver::ClickButton(WaitForOwnWindow(kStartCaption), IDCANCEL, kWait);
          break;
        case kSummaryClosed:
        case kSummaryCancelled:
          boxText = AnswerErrorBox();
          uidriver::ClickButton(WaitForOwnWindow(kStartCaption), c.ending == kSummaryClosed ? IDOK : IDCANCEL,
                                kWait);
          break;
        case kNotAccessible:
          boxText = AnswerErrorBox();
          break;
        default:
          break;
      }
    });
    INT_PTR result = RunStartDialog();
    scriptMessageBox = MessageBoxW;

    EXPECT_EQ(result, c.result);
    EXPECT_EQ(InstallerState::mainDialog, nullptr);
    if (!c.mayBeShown) EXPECT_FALSE(startDialogShown) << "the dialog flashed up before it ended";
    EXPECT_EQ(ErrorReporter::exitCode, c.exitCode);
    EXPECT_EQ(InstallerState::userCancelled, c.cancelled);
    if (c.ending == kNotAccessible) EXPECT_NE(boxText.find(L"folder is not accessible"), std::wstring::npos);
    if (c.ending == kTempQuestionNo) EXPECT_TRUE(InstallerState::keepTempFolder);
    if (c.ending == kInstalled || c.ending == kSilentInstalled) EXPECT_EQ(box.DestText(L"a.txt"), "x");
    ExpectFatalFinishReturns();
  }
}

// The elevated copy reads the parent's command line from the hand-over block
// whenever it gets to it: the parent keeps the block until the copy has
// ended, then ends with the copy's code when it is one of the program's own,
// else with 2. A copy started without a process handle may be installing: it
// is no refusal (no inaccessible-folder box, no 1), and its outcome is
// unknown (2).
TEST_F(StartDialogEnding, ElevatedCopyKeepsTheHandOverBlockAndItsCodeCounts) {
  struct Case {
    const char *name;
    CopyPlan plan;
    int exitCode;
  } cases[] = {
      {"late reader", {3000, 0, false}, 0},
      {"copy's own code", {0, 3, false}, 3},
      {"still active", {0, STILL_ACTIVE, false}, 2},
      {"crashed", {0, 0xC0000005, false}, 2},
      {"no process handle", {1000, 0, true}, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ResetState();
    extractionCommand = new ExtractionCommand();
    Sandbox box("relaunch");
    UseArchive(box, "Silent=2\r\n", OneFile());
    wcscpy(InstallerState::cmdDestination, kUnreachable);
    copyPlan = c.plan;
    probeOut = box.root + L"probe-out.txt";
    DeleteFileW(probeOut.c_str());
    elevatedStart = StartCopy;

    std::wstring boxText;
    User user([&] { boxText = AnswerErrorBox(5000); });
    EXPECT_EQ(RunStartDialog(), 0);
    EXPECT_EQ(InstallerState::mainDialog, nullptr);
    ASSERT_TRUE(ElevatedCopyStarted());
    AwaitElevatedCopy();
    EXPECT_FALSE(ElevatedCopyStarted());
    EXPECT_EQ(ErrorReporter::exitCode, c.exitCode);
    EXPECT_EQ(boxText, L"") << "a copy that runs was taken for a refused one";
    EXPECT_NE(copyParameters.find(L"-el -s2 \"-d" + std::wstring(kUnreachable) + L"\""), std::wstring::npos)
        << Utf8(copyParameters);

    // The copy found this process's command line in the block, late or not.
    for (int i = 0; i < 500 && ReadText(probeOut).empty(); i++) Sleep(20);
    std::string seen = ReadText(probeOut);
    EXPECT_EQ(seen.substr(0, 6), "block=") << seen;
    EXPECT_NE(seen.find(Utf8(GetCommandLineW())), std::string::npos) << seen;
    ExpectFatalFinishReturns();
  }
}

namespace {

void *NoMemory(size_t) { return nullptr; }

}  // namespace

// The script's copy is allocated like everything else of the run: without it
// the installation would go elsewhere and skip its steps, so a failure ends
// the run with the memory error's code instead.
TEST(LoadArchiveCommentDeathTest, NoMemoryForTheScriptEndsTheRunWithEight) {
  Sandbox box("load-comment-memory");
  zoltest::ArchiveBuilder archive;
  archive.AddEntry(zoltest::StoredComment("Title=Memory\r\nSilent=1\r\n"));
  archive.AddEntry(zoltest::StoredFile("readme.txt", "text"));
  archive.AddEnd();
  std::wstring path = box.Put(L"setup.zol", archive.bytes);
  wchar_t *text = nullptr;
  uint32_t length = 0;
  ASSERT_TRUE(LoadArchiveComment(path.c_str(), &text, &length));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::wstring(text, length), L"Title=Memory\r\nSilent=1\r\n");
  HeapFree(GetProcessHeap(), 0, text);

  ScriptAllocFunction saved = scriptCopyAlloc;
  scriptCopyAlloc = NoMemory;
  EXPECT_EXIT(LoadArchiveComment(path.c_str(), &text, &length), testing::ExitedWithCode(8), "");
  scriptCopyAlloc = saved;
}
