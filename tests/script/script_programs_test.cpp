// Setup and Presetup programs: how a command becomes file, parameters and
// verb, and real launches of the argument recorder in a destination folder.
#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fileio/scratch_folder.h"
#include "installer/installer_state.h"
#include "installer/script.h"
#include "script/script_test_util.h"

using scripttest::OwnerDialog;
using scripttest::ResetInstallerState;

namespace {

class ScriptPrograms : public testing::Test {
 protected:
  void SetUp() override {
    OleInitialize(nullptr);
    ResetInstallerState();
  }
  void TearDown() override {
    ResetInstallerState();
    OleUninitialize();
  }
};

struct Prepared {
  bool start;
  std::wstring file, fileAsWritten, parameters, verb;
  DWORD pauseMs;
};

Prepared Prepare(const std::wstring &command, bool isPresetup) {
  ScriptProgramLaunch launch;
  PrepareScriptProgram(command.c_str(), isPresetup, &launch);
  return {launch.start, launch.file, launch.fileAsWritten, launch.parameters,
          launch.verb != nullptr ? launch.verb : L"", launch.pauseMs};
}

TEST_F(ScriptPrograms, CommandSplitting) {
  ScratchFolder dest(L"script_prepare");
  CreateDirectoryW((dest / L"My App").c_str(), nullptr);
  for (const wchar_t *name : {L"setup.exe", L"prep.exe", L"driver.inf", L"My App\\setup.exe"})
    scripttest::WriteFileBytes(dest / name, "x");
  const std::wstring setupFull = dest / L"setup.exe";
  const std::wstring myApp = dest / L"My App\\setup.exe";
  const std::wstring dotSetup = L".\\setup.exe";
  struct Case {
    std::wstring command;
    bool presetup;
    Prepared expected;
  } cases[] = {
      // A program found in the destination goes by its full path; the retry
      // takes the name as written, relative to the current folder alone (a
      // bare name would be searched beside the installer first) and without
      // its quote. Other names stay as written, for the system's own search.
      {L"setup.exe /S", false, {true, setupFull, dotSetup, L"/S", L"", 0}},
      {L"setup.exe/S", false, {true, setupFull, dotSetup, L"/S", L"", 0}},
      {L"setup.exe  /a /b", false, {true, setupFull, dotSetup, L" /a /b", L"", 0}},
      {L"setup.exe", false, {true, setupFull, dotSetup, L"", L"", 0}},
      {L"\"" + myApp + L"\" /S", false, {true, myApp, myApp, L" /S", L"", 0}},
      {L"\"My App\\setup.exe\"", false, {true, myApp, L".\\My App\\setup.exe", L"", L"", 0}},
      {L"\"My App\\setup.exe", false, {true, myApp, L".\\My App\\setup.exe", L"", L"", 0}},
      {L"driver.inf", false, {true, dest / L"driver.inf", L".\\driver.inf", L"", L"Install", 1000}},
      {L"driver.inf", true, {true, dest / L"driver.inf", L".\\driver.inf", L"", L"Install", 200}},
      {L"DRIVER.INF x", false, {true, dest / L"DRIVER.INF", L".\\DRIVER.INF", L"x", L"Install", 1000}},
      {L"notes.txt", false, {true, L"notes.txt", L"notes.txt", L"", L"", 1000}},
      {L"missing.exe /q", false, {true, L"missing.exe", L"missing.exe", L"/q", L"", 0}},
      {L"\"No App\\x.exe\" /q", false, {true, L"No App\\x.exe", L"\"No App\\x.exe", L" /q", L"", 0}},
      // The name may leave out ".exe"; a Presetup must exist.
      {L"prep /x", true, {true, dest / L"prep.exe", L".\\prep.exe", L"/x", L"", 200}},
      {L"prep /x", false, {true, dest / L"prep.exe", L".\\prep.exe", L"/x", L"", 1000}},
      {L"prep.exe", true, {true, dest / L"prep.exe", L".\\prep.exe", L"", L"", 0}},
      {L"missing /x", true, {false, L"", L"", L"", L"", 0}},
      {L"", false, {false, L"", L"", L"", L"", 0}},
      {L"setup.exe " + std::wstring(1003, L'a'), false, {true, setupFull, dotSetup, std::wstring(1003, L'a'), L"", 0}},
      {L"setup.exe " + std::wstring(1004, L'a'), false, {false, L"", L"", L"", L"", 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.command.substr(0, 60) + (c.presetup ? L" (presetup)" : L" (setup)"));
    Prepared p = Prepare(c.command, c.presetup);
    EXPECT_EQ(p.start, c.expected.start);
    if (!c.expected.start) continue;
    EXPECT_EQ(p.file, c.expected.file);
    EXPECT_EQ(p.fileAsWritten, c.expected.fileAsWritten);
    EXPECT_EQ(p.parameters, c.expected.parameters);
    EXPECT_EQ(p.verb, c.expected.verb);
    EXPECT_EQ(p.pauseMs, c.expected.pauseMs);
  }
}

TEST_F(ScriptPrograms, SetupParametersFromTheCommandLineReplaceOnlySetups) {
  wcscpy(InstallerState::cmdSetupArgs, L"/quiet");
  EXPECT_EQ(Prepare(L"setup.exe /S", false).parameters, L"/quiet");
  EXPECT_EQ(Prepare(L"setup.exe", false).parameters, L"/quiet");
  ScratchFolder dest(L"script_prepare_sp");
  scripttest::WriteFileBytes(dest / L"prep.exe", "x");
  EXPECT_EQ(Prepare(L"prep.exe /S", true).parameters, L"/S");
}

TEST_F(ScriptPrograms, NonProgramsPauseLongerInTemporaryFolderMode) {
  InstallerState::tempMode = true;
  EXPECT_EQ(Prepare(L"readme.txt", false).pauseMs, 7000u);
  EXPECT_EQ(Prepare(L"setup.exe", false).pauseMs, 0u);
  EXPECT_EQ(Prepare(L"setup", false).pauseMs, 7000u);
}

// Like every allocation of the run, the launch record's: a failure ends the
// run with the memory error's code, never a silent skip of the program.
void *NoMemory(size_t) { return nullptr; }

TEST(ScriptProgramsDeathTest, NoMemoryForTheLaunchEndsTheRunWithEight) {
  ScriptAllocFunction saved = scriptProgramAlloc;
  scriptProgramAlloc = NoMemory;
  wchar_t setup[] = L"setup.exe /S";
  EXPECT_EXIT(RunScriptProgram(setup, false), testing::ExitedWithCode(8), "");
  wchar_t presetup[] = L"prep.exe";
  EXPECT_EXIT(RunScriptProgram(presetup, true), testing::ExitedWithCode(8), "");
  scriptProgramAlloc = saved;
}

// ---- real launches ----

struct Record {
  std::wstring program, cmdline, cwd, sfxname, sfxcmd, window;
  std::vector<std::wstring> args;
};

std::wstring FromUtf8(const std::string &s) {
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
  std::wstring out(size_t(n), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), &out[0], n);
  return out;
}

std::vector<Record> ParseRecords(const std::wstring &text) {
  std::vector<Record> records;
  Record r;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(L'\n', pos);
    if (end == std::wstring::npos) end = text.size();
    std::wstring line = text.substr(pos, end - pos);
    pos = end + 1;
    if (line == L"end") {
      records.push_back(r);
      r = Record();
      continue;
    }
    size_t eq = line.find(L'=');
    if (eq == std::wstring::npos) continue;
    std::wstring key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == L"program") r.program = value;
    else if (key == L"cmdline") r.cmdline = value;
    else if (key == L"cwd") r.cwd = value;
    else if (key == L"sfxname") r.sfxname = value;
    else if (key == L"sfxcmd") r.sfxcmd = value;
    else if (key == L"window") r.window = value;
    else if (key.compare(0, 3, L"arg") == 0 && key != L"argc") r.args.push_back(value);
  }
  return records;
}

// A destination with the recorder copied in under the given names, and the
// recorder's log outside it.
class RecorderRun {
 public:
  RecorderRun(const wchar_t *tag, std::initializer_list<const wchar_t *> names)
      : dest_(tag), log_(scratch::TempRoot() + L"\\zol_" + tag + L".log") {
    DeleteFileW(log_.c_str());
    std::wstring recorder = scripttest::ProgramFolder() + L"\\argrecorder.exe";
    for (const wchar_t *name : names) {
      std::wstring target = dest_ / name;
      CreateDirectoryW(target.substr(0, target.find_last_of(L'\\')).c_str(), nullptr);
      EXPECT_TRUE(CopyFileW(recorder.c_str(), target.c_str(), FALSE)) << name;
    }
    SetEnvironmentVariableW(L"ZOL_RECORDER_LOG", log_.c_str());
    SetEnvironmentVariableW(L"sfxname", L"C:\\Downloads\\tool-setup.exe");
    SetEnvironmentVariableW(L"sfxcmd", L"-s2 -sp\"a b\"");
  }
  ~RecorderRun() {
    for (const wchar_t *v : {L"ZOL_RECORDER_LOG", L"ZOL_RECORDER_SLEEP_MS", L"ZOL_RECORDER_WINDOW",
                             L"sfxname", L"sfxcmd"})
      SetEnvironmentVariableW(v, nullptr);
    DeleteFileW(log_.c_str());
    // A program that was not waited for may still be ending in the folder.
    SetCurrentDirectoryW(scratch::TempRoot().c_str());
    scripttest::RemoveTreeWhenFree(dest_.path());
  }
  const ScratchFolder &dest() const { return dest_; }
  // The records written so far.
  std::vector<Record> Records() const { return ParseRecords(FromUtf8(scripttest::ReadFileBytes(log_))); }
  // Waits (up to 20 s) for a program that was not waited for.
  std::vector<Record> AwaitRecords(size_t count) const {
    for (int i = 0; i < 200; i++) {
      std::vector<Record> r = Records();
      if (r.size() >= count) return r;
      Sleep(100);
    }
    return Records();
  }

 private:
  ScratchFolder dest_;
  std::wstring log_;
};

TEST_F(ScriptPrograms, SetupRunsInTheDestinationWithItsParametersAndTheEnvironment) {
  RecorderRun run(L"script_setup", {L"setup.exe"});
  ExecuteScriptPass(nullptr, L"Setup=setup.exe /S \"two words\"", PassSetup);
  std::vector<Record> records = run.AwaitRecords(1);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(lstrcmpiW(records[0].program.c_str(), (run.dest() / L"setup.exe").c_str()), 0)
      << records[0].program;
  EXPECT_EQ(records[0].args, (std::vector<std::wstring>{L"/S", L"two words"}));
  EXPECT_EQ(lstrcmpiW(records[0].cwd.c_str(), run.dest().path().c_str()), 0) << records[0].cwd;
  EXPECT_EQ(records[0].sfxname, L"C:\\Downloads\\tool-setup.exe");
  EXPECT_EQ(records[0].sfxcmd, L"-s2 -sp\"a b\"");
}

TEST_F(ScriptPrograms, SetupRunsOnlyInItsPass) {
  RecorderRun run(L"script_setup_passes", {L"setup.exe"});
  for (int pass : {PassSettings, PassIntro, PassLicense, PassTempFolder, PassPresetup, PassDelete, PassShortcut})
    ExecuteScriptPass(nullptr, L"Setup=setup.exe", pass);
  ExecuteScriptPass(nullptr, L"Presetup=setup.exe pre", PassSetup);
  Sleep(1000);
  EXPECT_TRUE(run.Records().empty()) << "Setup runs in pass 4 only, Presetup in pass 5 only";
}

TEST_F(ScriptPrograms, SpSwitchReplacesSetupParameters) {
  RecorderRun run(L"script_setup_sp", {L"setup.exe"});
  wcscpy(InstallerState::cmdSetupArgs, L"/quiet /norestart");
  ExecuteScriptPass(nullptr, L"Presetup=setup.exe /pre\nSetup=setup.exe /S", PassPresetup);
  ExecuteScriptPass(nullptr, L"Presetup=setup.exe /pre\nSetup=setup.exe /S", PassSetup);
  std::vector<Record> records = run.AwaitRecords(2);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].args, std::vector<std::wstring>{L"/pre"});
  EXPECT_EQ(records[1].args, (std::vector<std::wstring>{L"/quiet", L"/norestart"}));
}

TEST_F(ScriptPrograms, PresetupIsWaitedForWithTheDialogHiddenThenShownAgain) {
  RecorderRun run(L"script_presetup", {L"tools\\prep.exe"});
  OwnerDialog owner(L"Zol presetup owner");
  owner.Show();
  InstallerState::mainDialog = owner.hwnd();
  SetEnvironmentVariableW(L"ZOL_RECORDER_SLEEP_MS", L"700");
  SetEnvironmentVariableW(L"ZOL_RECORDER_WINDOW", L"Zol presetup owner");
  ExecuteScriptPass(owner.hwnd(), L"Presetup=tools\\prep -x", PassPresetup);
  // Waited for: the record is there as soon as the pass returns.
  std::vector<Record> records = run.Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].window, L"hidden");
  EXPECT_EQ(records[0].args, std::vector<std::wstring>{L"-x"});
  EXPECT_TRUE(IsWindowVisible(owner.hwnd()));
}

TEST_F(ScriptPrograms, SetupInTemporaryFolderModeIsWaitedForAndTheDialogStaysHidden) {
  RecorderRun run(L"script_setup_temp", {L"setup.exe"});
  OwnerDialog owner(L"Zol temp setup owner");
  owner.Show();
  InstallerState::mainDialog = owner.hwnd();
  InstallerState::tempMode = true;
  SetEnvironmentVariableW(L"ZOL_RECORDER_SLEEP_MS", L"700");
  SetEnvironmentVariableW(L"ZOL_RECORDER_WINDOW", L"Zol temp setup owner");
  ExecuteScriptPass(nullptr, L"Setup=setup.exe", PassSetup);
  std::vector<Record> records = run.Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].window, L"hidden");
  EXPECT_FALSE(IsWindowVisible(owner.hwnd()));
}

TEST_F(ScriptPrograms, QuotedPathWithBlanks) {
  RecorderRun run(L"script_setup_quoted", {L"My App\\setup.exe"});
  InstallerState::tempMode = true;  // waited for
  std::wstring script = L"Setup=\"" + (run.dest() / L"My App\\setup.exe") + L"\" /S";
  ExecuteScriptPass(nullptr, script.c_str(), PassSetup);
  std::vector<Record> records = run.Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].args, std::vector<std::wstring>{L"/S"});
  EXPECT_NE(records[0].program.find(L"My App"), std::wstring::npos);
}

TEST_F(ScriptPrograms, MissingPresetupIsSkipped) {
  RecorderRun run(L"script_presetup_missing", {L"other.exe"});
  ExecuteScriptPass(nullptr, L"Presetup=prep.exe /x\nPresetup=prep", PassPresetup);
  Sleep(500);
  EXPECT_TRUE(run.Records().empty());
}

// Closes every dialog box of this process that the system puts up, as a user
// would, from a thread of its own until stopped, and keeps the text of each.
class BoxCloser {
 public:
  BoxCloser() { thread_ = CreateThread(nullptr, 0, Run, this, 0, nullptr); }
  ~BoxCloser() {
    // It uses this object until it ends.
    if (thread_ != nullptr && !Stop()) WaitForSingleObject(thread_, INFINITE);
  }
  BoxCloser(const BoxCloser &) = delete;
  BoxCloser &operator=(const BoxCloser &) = delete;

  bool started() const { return thread_ != nullptr || stopped_; }
  // True once the thread has ended; only then may texts() be read.
  bool Stop() {
    stop_ = true;
    if (thread_ != nullptr && WaitForSingleObject(thread_, 10000) == WAIT_OBJECT_0) {
      CloseHandle(thread_);
      thread_ = nullptr;
      stopped_ = true;
    }
    return stopped_;
  }
  const std::vector<std::wstring> &texts() const { return texts_; }
  std::string Describe() const {
    std::string out;
    for (const std::wstring &text : texts_) out += testing::PrintToString(text) + "\n";
    return out.empty() ? "no box" : out;
  }

 private:
  static BOOL CALLBACK CloseOwnBox(HWND window, LPARAM parameter) {
    BoxCloser *closer = reinterpret_cast<BoxCloser *>(parameter);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    wchar_t cls[64] = L"";
    GetClassNameW(window, cls, 64);
    if (pid == GetCurrentProcessId() && lstrcmpW(cls, L"#32770") == 0 && IsWindowVisible(window)) {
      // A box stays on screen until its closing is handled.
      if (std::find(closer->seen_.begin(), closer->seen_.end(), window) == closer->seen_.end()) {
        closer->seen_.push_back(window);
        wchar_t text[1024] = L"";
        GetDlgItemTextW(window, 0xFFFF, text, 1024);  // a message box's text
        closer->texts_.push_back(text);
      }
      PostMessageW(window, WM_CLOSE, 0, 0);
    }
    return TRUE;
  }
  static DWORD WINAPI Run(void *parameter) {
    BoxCloser *closer = static_cast<BoxCloser *>(parameter);
    while (!closer->stop_) {
      EnumWindows(CloseOwnBox, reinterpret_cast<LPARAM>(closer));
      Sleep(100);
    }
    return 0;
  }

  std::atomic<bool> stop_{false};
  bool stopped_ = false;
  HANDLE thread_ = nullptr;
  std::vector<HWND> seen_;
  std::vector<std::wstring> texts_;
};

TEST_F(ScriptPrograms, SetupThatCannotBeStartedReturns) {
  // The second try lets the system show its own error; whatever it shows is
  // closed, and the pass goes on with the next line.
  RecorderRun run(L"script_setup_missing", {L"setup.exe"});
  BoxCloser closer;
  ASSERT_TRUE(closer.started());
  InstallerState::tempMode = true;  // so the second Setup is waited for
  ExecuteScriptPass(nullptr, L"Setup=no-such-setup.exe /S\nSetup=setup.exe /after", PassSetup);
  ASSERT_TRUE(closer.Stop()) << "the box closer did not end";
  std::vector<Record> records = run.Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].args, std::vector<std::wstring>{L"/after"});
}


// A program of the destination whose full path reaches MAX_PATH, which the
// shell does not take, is tried by its short form where the system has one
// below MAX_PATH. Wine makes one up for every name, but its CreateProcess
// turns it back into the long form in a MAX_PATH buffer and starts the
// program only when what that buffer held before happens to complete the
// name; otherwise the retry has the system say why: it is never passed over
// without a word.
TEST_F(ScriptPrograms, ProgramWhoseFullPathReachesMaxPathIsTriedByItsShortForm) {
  RecorderRun run(L"script_short_form", {});
  const std::wstring folder = std::wstring(120, L'd') + L"\\" + std::wstring(120, L'e');
  ASSERT_TRUE(CreateDirectoryW((run.dest() / folder.substr(0, 120)).c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW((run.dest() / folder).c_str(), nullptr));
  const std::wstring full = run.dest() / (folder + L"\\setup.exe");
  ASSERT_GE(full.size(), size_t(MAX_PATH));
  std::wstring recorder = scripttest::ProgramFolder() + L"\\argrecorder.exe";
  ASSERT_TRUE(CopyFileW(recorder.c_str(), full.c_str(), FALSE));
  const std::wstring command = folder + L"\\setup.exe /deep";

  Prepared p = Prepare(command, false);
  EXPECT_TRUE(p.start);
  EXPECT_LT(p.file.size(), size_t(MAX_PATH)) << testing::PrintToString(p.file);
  wchar_t longForm[1024] = L"";
  GetLongPathNameW(p.file.c_str(), longForm, 1024);
  EXPECT_EQ(lstrcmpiW(longForm, full.c_str()), 0) << testing::PrintToString(p.file) << " names another file";
  EXPECT_EQ(p.fileAsWritten, L".\\" + folder + L"\\setup.exe");

  InstallerState::tempMode = true;  // waited for
  BoxCloser closer;
  ASSERT_TRUE(closer.started());
  ExecuteScriptPass(nullptr, (L"Setup=" + command).c_str(), PassSetup);
  ASSERT_TRUE(closer.Stop()) << "the box closer did not end";
  std::vector<Record> records = run.Records();
  if (records.empty()) {
    EXPECT_FALSE(closer.texts().empty()) << "neither started nor its failure shown";
  } else {
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].args, std::vector<std::wstring>{L"/deep"});
  }
}

// A name of MAX_PATH characters or more is never handed to the shell, yet a
// Setup that cannot be started by it is still shown in an error box with the
// system's text for the error. Where only the name as written is that long,
// the retry takes the full path, and the shell itself says what is wrong
// with the file. A missing Presetup stays skipped without a word.
TEST_F(ScriptPrograms, FailedStartOfANameTooLongForTheShellIsShown) {
  RecorderRun run(L"script_too_long", {});
  scripttest::WriteFileBytes(run.dest() / L"bad.exe", "x");  // no program
  ASSERT_TRUE(CreateDirectoryW((run.dest() / L"x").c_str(), nullptr));
  std::wstring climb;  // as written past MAX_PATH, a short full path
  for (int i = 0; i < 52; i++) climb += L"x\\..\\";
  wchar_t tooLong[512] = L"";
  ASSERT_NE(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           ERROR_FILENAME_EXCED_RANGE, 0, tooLong, 512, nullptr),
            0u);
  const struct {
    std::wstring script;
    int pass;
    bool shown;       // a box is shown
    bool saysTooLong; // its text is the one for a name too long
  } cases[] = {
      {L"Setup=" + std::wstring(300, L'h') + L".exe /S", PassSetup, true, true},
      {L"Setup=" + (run.dest() / std::wstring(250, L'h')) + L".exe /S", PassSetup, true, true},
      {L"Setup=" + climb + L"bad.exe /S", PassSetup, true, false},
      {L"Presetup=" + std::wstring(300, L'h') + L".exe /S", PassPresetup, false, false},
  };
  InstallerState::tempMode = true;  // waited for
  for (const auto &c : cases) {
    SCOPED_TRACE(c.script.substr(0, 60));
    BoxCloser closer;
    ASSERT_TRUE(closer.started());
    ExecuteScriptPass(nullptr, c.script.c_str(), c.pass);
    ASSERT_TRUE(closer.Stop()) << "the box closer did not end";
    if (!c.shown) {
      EXPECT_TRUE(closer.texts().empty()) << closer.Describe();
      continue;
    }
    ASSERT_EQ(closer.texts().size(), 1u) << closer.Describe();
    EXPECT_FALSE(closer.texts()[0].empty());
    EXPECT_EQ(closer.texts()[0] == tooLong, c.saysTooLong) << closer.Describe();
  }
}

// A program name the script gives without its folder or without ".exe" must
// be found in the destination, never beside the installer (a downloads folder
// anyone can drop a file into).
TEST_F(ScriptPrograms, ProgramBesideTheInstallerIsNotStartedInsteadOfTheDestinations) {
  RecorderRun run(L"script_planted", {L"prep.exe", L"setup.exe"});
  std::wstring recorder = scripttest::ProgramFolder() + L"\\argrecorder.exe";
  std::wstring plantedPrep = scripttest::ProgramFolder() + L"\\prep.exe";
  std::wstring plantedSetup = scripttest::ProgramFolder() + L"\\setup.exe";
  ASSERT_TRUE(CopyFileW(recorder.c_str(), plantedPrep.c_str(), FALSE));
  ASSERT_TRUE(CopyFileW(recorder.c_str(), plantedSetup.c_str(), FALSE));
  InstallerState::tempMode = true;  // waited for
  ExecuteScriptPass(nullptr, L"Presetup=prep /a", PassPresetup);
  ExecuteScriptPass(nullptr, L"Setup=setup /b", PassSetup);
  std::vector<Record> records = run.AwaitRecords(2);
  DeleteFileW(plantedPrep.c_str());
  DeleteFileW(plantedSetup.c_str());
  ASSERT_EQ(records.size(), 2u);
  for (const Record &r : records)
    EXPECT_EQ(lstrcmpiW(r.program.substr(0, run.dest().path().size()).c_str(), run.dest().path().c_str()), 0)
        << "started " << testing::PrintToString(r.program);
}

}  // namespace
