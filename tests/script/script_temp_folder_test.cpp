// Temporary-folder mode: the folder pass 1 names, its exclusive creation at
// Install, its removal (only the folder this run made), and the TempMode
// question - answered through the replaceable message box, and once through
// a real box that a second thread answers.
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fileio/scratch_folder.h"
#include "installer/installer_state.h"
#include "installer/script.h"
#include "script/script_test_util.h"

using scripttest::Exists;
using scripttest::OwnerDialog;
using scripttest::ResetInstallerState;

namespace {

std::wstring TempFolderName(int n) {
  wchar_t temp[1024];
  GetTempPathW(1024, temp);
  std::wstring base = temp;
  if (base.back() != L'\\') base += L'\\';
  return base + L"ZolSFX" + std::to_wstring(n);
}

int FirstFreeNumber(int from = 0) {
  int n = from;
  while (Exists(TempFolderName(n))) n++;
  return n;
}

struct Box {
  HWND owner;
  std::wstring text, caption;
  UINT type;
};
std::vector<Box> boxes;
int boxAnswer = IDYES;

int WINAPI RecordingBox(HWND owner, const wchar_t *text, const wchar_t *caption, UINT type) {
  boxes.push_back({owner, text, caption, type});
  return boxAnswer;
}

class ScriptTempFolder : public testing::Test {
 protected:
  void SetUp() override {
    ResetInstallerState();
    boxes.clear();
    boxAnswer = IDYES;
    scriptMessageBox = RecordingBox;
    GetCurrentDirectoryW(1024, previous_);
  }
  void TearDown() override {
    scriptMessageBox = MessageBoxW;
    SetCurrentDirectoryW(previous_);
    for (const std::wstring &f : madeByTest_) scratch::RemoveTree(f);
    // Nothing of this run is left to a later test.
    InstallerState::keepTempFolder = false;
    RemoveTempFolder();
    ResetInstallerState();
  }
  std::wstring MakeForeignFolder(int n) {
    std::wstring f = TempFolderName(n);
    CreateDirectoryW(f.c_str(), nullptr);
    scripttest::WriteFileBytes(f + L"\\foreign.txt", "not ours");
    madeByTest_.push_back(f);
    return f;
  }

  wchar_t previous_[1024];
  std::vector<std::wstring> madeByTest_;
};

TEST_F(ScriptTempFolder, PassOneNamesTheFirstUnusedFolderWithoutMakingIt) {
  int free = FirstFreeNumber();
  MakeForeignFolder(free);
  OwnerDialog owner;
  ExecuteScriptPass(owner.hwnd(), L"TempMode", PassTempFolder);
  int expected = FirstFreeNumber(free);
  EXPECT_EQ(owner.Destination(), TempFolderName(expected));
  EXPECT_FALSE(Exists(TempFolderName(expected)));
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(CreatedTempFolder()[0] == 0);
}

TEST_F(ScriptTempFolder, InstallMakesAFreshFolderEvenWhenTheNameWasTakenMeanwhile) {
  OwnerDialog owner;
  ExecuteScriptPass(owner.hwnd(), L"TempMode", PassTempFolder);
  std::wstring named = owner.Destination();
  ASSERT_EQ(named, TempFolderName(FirstFreeNumber()));
  // Someone makes that very folder before Install.
  int n = FirstFreeNumber();
  std::wstring foreign = MakeForeignFolder(n);

  std::wstring expected = TempFolderName(FirstFreeNumber(n));
  wchar_t destination[1024];
  wcscpy(destination, named.c_str());
  ASSERT_TRUE(CreateTempFolder(destination, 1024));
  EXPECT_EQ(std::wstring(destination), expected);
  EXPECT_NE(std::wstring(destination), foreign);
  EXPECT_EQ(std::wstring(CreatedTempFolder()), std::wstring(destination));
  EXPECT_TRUE(Exists(destination));

  // The Install step extracts into it as the current folder.
  ASSERT_TRUE(SetCurrentDirectoryW(destination));
  CreateDirectoryW(L"sub", nullptr);
  scripttest::WriteFileBytes(L"sub\\file.txt", "extracted");
  ASSERT_TRUE(SetCurrentDirectoryW(L"sub"));
  InstallerState::tempMode = true;
  RemoveTempFolder();
  EXPECT_FALSE(Exists(destination));
  EXPECT_TRUE(Exists(foreign + L"\\foreign.txt"));
  EXPECT_TRUE(CreatedTempFolder()[0] == 0);
  // The current folder moved out to the temporary-files folder.
  wchar_t current[1024];
  GetCurrentDirectoryW(1024, current);
  std::wstring parent = std::wstring(destination).substr(0, std::wstring(destination).find_last_of(L'\\'));
  EXPECT_EQ(lstrcmpiW(current, parent.c_str()), 0) << current;
  // A second call (the fatal path and the main routine both call it) is harmless.
  RemoveTempFolder();
  EXPECT_TRUE(Exists(foreign));
}

// The shell's delete takes names below MAX_PATH only: the folder goes all the
// same when names inside it are longer, read-only or not, however many.
TEST_F(ScriptTempFolder, RemovalTakesNamesOfAnyLength) {
  wchar_t destination[1024] = L"";
  ASSERT_TRUE(CreateTempFolder(destination, 1024));
  const std::wstring folder = destination;
  const std::wstring extended = L"\\\\?\\" + folder;
  // Many entries beside one another: removed while their folder is listed.
  for (int i = 0; i < 300; i++) scripttest::WriteFileBytes(folder + L"\\f" + std::to_wstring(i) + L".txt", "x");
  // A chain of folders to about 1,500 characters, a read-only file and a
  // read-only folder at its end.
  std::wstring deep = extended;
  while (deep.size() < 1500) {
    deep += L"\\" + std::wstring(200, L'd');
    ASSERT_TRUE(CreateDirectoryW(deep.c_str(), nullptr)) << deep.size();
  }
  scripttest::WriteFileBytes(deep + L"\\last.txt", "x");
  ASSERT_TRUE(SetFileAttributesW((deep + L"\\last.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(CreateDirectoryW((deep + L"\\ro").c_str(), nullptr));
  ASSERT_TRUE(SetFileAttributesW((deep + L"\\ro").c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(Exists(deep + L"\\last.txt"));

  InstallerState::tempMode = true;
  ASSERT_TRUE(SetCurrentDirectoryW(destination));
  RemoveTempFolder();
  EXPECT_FALSE(Exists(folder)) << "left behind: " << scripttest::Tree(folder).size() << " entries";
}

TEST_F(ScriptTempFolder, AFolderThisRunDidNotMakeIsNeverRemoved) {
  // A current folder named like a temporary folder, from another run.
  int n = FirstFreeNumber();
  std::wstring foreign = MakeForeignFolder(n);
  ASSERT_TRUE(SetCurrentDirectoryW(foreign.c_str()));
  InstallerState::tempMode = true;
  RemoveTempFolder();
  EXPECT_TRUE(Exists(foreign + L"\\foreign.txt"));

  // Nor one whose name merely begins like a temporary folder's, in any case.
  std::wstring lower = TempFolderName(n).substr(0, TempFolderName(n).find_last_of(L'\\') + 1) + L"zolsfx_other";
  CreateDirectoryW(lower.c_str(), nullptr);
  madeByTest_.push_back(lower);
  ASSERT_TRUE(SetCurrentDirectoryW(lower.c_str()));
  RemoveTempFolder();
  EXPECT_TRUE(Exists(lower));
}

TEST_F(ScriptTempFolder, DeclinedQuestionKeepsTheFolder) {
  wchar_t destination[1024] = L"";
  ASSERT_TRUE(CreateTempFolder(destination, 1024));
  madeByTest_.push_back(destination);
  InstallerState::keepTempFolder = true;
  RemoveTempFolder();
  EXPECT_TRUE(Exists(destination));
}

TEST_F(ScriptTempFolder, CreateRefusesADestinationBufferTooSmall) {
  wchar_t destination[8] = L"";
  EXPECT_FALSE(CreateTempFolder(destination, 8));
  EXPECT_TRUE(CreatedTempFolder()[0] == 0);
}

TEST_F(ScriptTempFolder, QuestionAndCaption) {
  struct Case {
    std::wstring value;
    bool asked;
    std::wstring question, caption;
  } cases[] = {
      {L"Extract now?@Setup", true, L"Extract now?", L"Setup"},
      {L"Extract\\nnow?,Setup", true, L"Extract\nnow?", L"Setup"},
      {L"Path C:\\\\Temp?", true, L"Path C:\\Temp?", L""},
      {L"Question only", true, L"Question only", L""},
      {L"Ask@", true, L"Ask@", L""},
      {L"@Caption only", true, L"", L"Caption only"},
      {L"One@Two,Three", true, L"One@Two", L"Three"},
      {L"\"Quoted, with comma\",Cap", true, L"Quoted, with comma", L"Cap"},
      {L"Q@" + std::wstring(600, L'c'), true, L"Q", std::wstring(511, L'c')},
      {std::wstring(3000, L'q') + L"@C", true, std::wstring(2048, L'q'), L"C"},
      {L"", false, L"", L""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value.substr(0, 40));
    ResetInstallerState();
    boxes.clear();
    OwnerDialog owner;
    std::wstring script = L"TempMode" + (c.value.empty() ? std::wstring() : L"=" + c.value);
    ExecuteScriptPass(owner.hwnd(), script.c_str(), PassTempFolder);
    ASSERT_EQ(boxes.size(), c.asked ? 1u : 0u);
    const std::wstring prefix = TempFolderName(0).substr(0, TempFolderName(0).size() - 1);  // "...\ZolSFX"
    EXPECT_EQ(owner.Destination().compare(0, prefix.size(), prefix), 0) << owner.Destination();
    if (!c.asked) continue;
    EXPECT_EQ(boxes[0].text, c.question);
    EXPECT_EQ(boxes[0].caption, c.caption);
    EXPECT_EQ(boxes[0].owner, owner.hwnd());
    EXPECT_EQ(boxes[0].type, UINT(MB_YESNO | MB_ICONQUESTION));
    EXPECT_FALSE(InstallerState::userCancelled);
  }
}

TEST_F(ScriptTempFolder, NoQuestionAfterASilentSwitch) {
  InstallerState::silentFromCommandLine = true;
  OwnerDialog owner;
  ExecuteScriptPass(owner.hwnd(), L"TempMode=Extract now?@Setup", PassTempFolder);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(owner.Destination(), TempFolderName(FirstFreeNumber()));
}

TEST_F(ScriptTempFolder, QuestionOnlyInPassOne) {
  for (int pass : {PassSettings, PassIntro, PassLicense, PassPresetup, PassDelete, PassShortcut, PassSetup})
    ExecuteScriptPass(nullptr, L"TempMode=Extract now?@Setup", pass);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(ScriptTempFolder, NoCancelsTheInstallationAndKeepsTheFolder) {
  boxAnswer = IDNO;
  OwnerDialog owner;
  ExecuteScriptPass(owner.hwnd(), L"TempMode=Extract now?@Setup\nSilent=5", PassTempFolder);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(InstallerState::keepTempFolder);
  EXPECT_TRUE(InstallerState::userCancelled);
  // The pass still reads the lines after it.
  EXPECT_EQ(InstallerState::silentMode, 5);
}

// The real box, found and answered by a second thread as a user would.
struct BoxDriver {
  std::wstring caption;
  std::wstring seenText;
  int button;
  bool answered = false;
};

DWORD WINAPI AnswerBox(void *parameter) {
  BoxDriver *driver = static_cast<BoxDriver *>(parameter);
  for (int i = 0; i < 300 && !driver->answered; i++) {
    HWND box = FindWindowW(L"#32770", driver->caption.c_str());
    if (box != nullptr) {
      wchar_t text[512] = L"";
      GetDlgItemTextW(box, 0xFFFF, text, 512);
      driver->seenText = text;
      PostMessageW(box, WM_COMMAND, MAKEWPARAM(driver->button, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(box, driver->button)));
      driver->answered = true;
    }
    Sleep(100);
  }
  return 0;
}

TEST_F(ScriptTempFolder, RealQuestionBoxAnsweredNo) {
  scriptMessageBox = MessageBoxW;
  BoxDriver driver{L"Zol temp question", L"", IDNO};
  HANDLE thread = CreateThread(nullptr, 0, AnswerBox, &driver, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  OwnerDialog owner;
  ExecuteScriptPass(owner.hwnd(), L"TempMode=Extract\\nnow?@Zol temp question", PassTempFolder);
  WaitForSingleObject(thread, 40000);
  CloseHandle(thread);
  ASSERT_TRUE(driver.answered);
  EXPECT_EQ(driver.seenText, L"Extract\nnow?");
  EXPECT_TRUE(InstallerState::keepTempFolder);
  EXPECT_TRUE(InstallerState::userCancelled);
}

}  // namespace
