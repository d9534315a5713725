// Shortcut: links written in each special folder and read back through the
// shell-link interface. The special folders of the test prefix are pointed at
// scratch folders for the test (and Wine's menu builder is kept from copying
// links into the host's menus), so nothing outside the scratch area is touched.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "fileio/scratch_folder.h"
#include "installer/installer_state.h"
#include "installer/script.h"
#include "script/script_test_util.h"
#include "support/shell_links.h"

using scripttest::Exists;
using scripttest::ResetInstallerState;
using scripttest::WriteFileBytes;
using zoltest::DisableWineMenuBuilder;
using zoltest::SavedUserValue;
using zoltest::WineMenuBuilderDisabled;
using Link = zoltest::ShellLinkFields;

namespace {

struct FolderRedirect {
  const wchar_t *valueName;
  int csidl;
  const wchar_t *scratchName;
};
const FolderRedirect kFolders[] = {
    {L"Desktop", CSIDL_DESKTOPDIRECTORY, L"desktop"},
    {L"Programs", CSIDL_PROGRAMS, L"programs"},
    {L"Start Menu", CSIDL_STARTMENU, L"startmenu"},
    {L"Startup", CSIDL_STARTUP, L"startup"},
};

class ScriptShortcut : public testing::Test {
 protected:
  ScriptShortcut() : base_(L"script_shortcut") {}

  void SetUp() override {
    OleInitialize(nullptr);
    ResetInstallerState();
    // Links must never reach the host's menus or desktop: Wine starts its
    // menu builder for every link saved. It stays disabled in the test
    // prefix (an override in the registry, read by every new process).
    DisableWineMenuBuilder();
    for (const FolderRedirect &f : kFolders) {
      std::wstring folder = base_ / f.scratchName;
      CreateDirectoryW(folder.c_str(), nullptr);
      for (const wchar_t *key : {zoltest::kShellFoldersKey, zoltest::kUserShellFoldersKey}) {
        saved_.push_back(std::make_unique<SavedUserValue>(key, f.valueName));
        saved_.back()->Set(folder);
      }
    }
    redirected_ = WineMenuBuilderDisabled() || GetEnvironmentVariableW(L"WINEPREFIX", nullptr, 0) == 0;
    for (const FolderRedirect &f : kFolders) {
      wchar_t path[1024];
      if (!GetSpecialFolderPath(path, f.csidl) || lstrcmpiW(path, (base_ / f.scratchName).c_str()) != 0) {
        redirected_ = false;
        break;
      }
    }
    dest_ = base_ / L"dest";
    CreateDirectoryW(dest_.c_str(), nullptr);
    CreateDirectoryW((dest_ + L"\\App").c_str(), nullptr);
    CreateDirectoryW((dest_ + L"\\My App").c_str(), nullptr);
    for (const wchar_t *name : {L"App\\app.exe", L"App\\app.ico", L"My App\\app.exe", L"app.exe"})
      WriteFileBytes(dest_ + L"\\" + name, "MZ");
    SetCurrentDirectoryW(dest_.c_str());
  }
  void TearDown() override {
    while (!saved_.empty()) saved_.pop_back();  // put back, the last saved first
    // Saving a link starts Wine's menu builder (kept from doing anything) in
    // the current folder; it may still be ending.
    SetCurrentDirectoryW(scratch::TempRoot().c_str());
    scripttest::RemoveTreeWhenFree(base_.path());
    ResetInstallerState();
    OleUninitialize();
  }

  // Runs one Shortcut line in pass 6; false when the folders could not be
  // redirected (the test is then skipped before any link is made).
  void Shortcut(const std::wstring &value) {
    std::wstring script = L"Shortcut=" + value;
    ExecuteScriptPass(nullptr, script.c_str(), PassShortcut);
  }
  std::wstring In(const wchar_t *scratchName, const std::wstring &rest) const {
    return base_ / scratchName + L"\\" + rest;
  }
  std::set<std::wstring> AllLinks() const {
    std::set<std::wstring> links;
    for (const std::wstring &f : scripttest::Tree(base_.path()))
      if (f.back() != L'\\' && f.compare(0, 5, L"dest\\") != 0) links.insert(f);
    return links;
  }

  ScratchFolder base_;
  std::wstring dest_;
  std::vector<std::unique_ptr<SavedUserValue>> saved_;
  bool redirected_ = true;
};

#define REQUIRE_REDIRECTED() \
  if (!redirected_) GTEST_SKIP() << "the special folders could not be isolated in scratch folders"

TEST_F(ScriptShortcut, FullShortcutInAProgramsSubfolder) {
  REQUIRE_REDIRECTED();
  Shortcut(L"P,\"" + dest_ + L"\\App\\app.exe\" -x,Group,My app,App," + dest_ + L"\\App\\app.ico");
  Link link;
  ASSERT_TRUE(zoltest::ReadShellLink(In(L"programs", L"Group\\App.lnk"), &link));
  EXPECT_EQ(link.path, dest_ + L"\\App\\app.exe");
  EXPECT_EQ(link.arguments, L"-x");
  EXPECT_EQ(link.description, L"My app");
  EXPECT_EQ(link.workingDir, dest_ + L"\\App");
  EXPECT_EQ(link.icon, dest_ + L"\\App\\app.ico");
  EXPECT_EQ(link.iconIndex, 0);
  EXPECT_EQ(AllLinks(), std::set<std::wstring>{L"programs\\Group\\App.lnk"});
}

TEST_F(ScriptShortcut, QuotedTargetWithBlanksKeepsTheArgumentsAsWritten) {
  REQUIRE_REDIRECTED();
  Shortcut(L"D,\"\"" + dest_ + L"\\My App\\app.exe\"\" -x,,,Quoted");
  Link link;
  ASSERT_TRUE(zoltest::ReadShellLink(In(L"desktop", L"Quoted.lnk"), &link));
  EXPECT_EQ(link.path, dest_ + L"\\My App\\app.exe");
  EXPECT_EQ(link.arguments, L" -x");
  EXPECT_EQ(link.workingDir, dest_ + L"\\My App");
  EXPECT_EQ(link.description, L"");
}

TEST_F(ScriptShortcut, ArgumentsSplitAtTheLastExistingPrefix) {
  REQUIRE_REDIRECTED();
  struct Case {
    std::wstring value;
    std::wstring link;
    std::wstring path, arguments;
  } cases[] = {
      {L"D,App\\app.exe /s,,,Run", L"Run.lnk", dest_ + L"\\App\\app.exe", L"/s"},
      {L"D,App\\app.exe/s,,,RunSlash", L"RunSlash.lnk", dest_ + L"\\App\\app.exe", L"/s"},
      {L"D,My App\\app.exe  -a -b,,,Blanks", L"Blanks.lnk", dest_ + L"\\My App\\app.exe", L"-a -b"},
      {L"D,missing.exe -q,,,NoTarget", L"NoTarget.lnk", dest_ + L"\\missing.exe -q", L""},
      {L"x,app.exe,,,Start.lnk", L"Start.lnk", dest_ + L"\\app.exe", L""},
      {L"x,app.exe,,,Start2", L"Start2.lnk", dest_ + L"\\app.exe", L""},
      {L",app.exe,,,Empty letter.LNK", L"Empty letter.LNK", dest_ + L"\\app.exe", L""},
      {L"D,app.exe,,,Name.txt", L"Name.txt.lnk", dest_ + L"\\app.exe", L""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value);
    Shortcut(c.value);
    Link link;
    ASSERT_TRUE(zoltest::ReadShellLink(In(L"desktop", c.link), &link));
    EXPECT_EQ(link.path, c.path);
    EXPECT_EQ(link.arguments, c.arguments);
  }
}

TEST_F(ScriptShortcut, EachSpecialFolder) {
  REQUIRE_REDIRECTED();
  Shortcut(L"P,app.exe,,,InPrograms");
  Shortcut(L"p,app.exe,,,InProgramsLower");
  Shortcut(L"S,app.exe,,,InStartMenu");
  Shortcut(L"T,app.exe,Sub\\Deeper,,InStartup");
  Shortcut(L"D,app.exe,,,OnDesktop");
  Shortcut(L"Q,app.exe,,,OtherLetter");
  EXPECT_EQ(AllLinks(), (std::set<std::wstring>{L"programs\\InPrograms.lnk", L"programs\\InProgramsLower.lnk",
                                                 L"startmenu\\InStartMenu.lnk", L"startup\\Sub\\Deeper\\InStartup.lnk",
                                                 L"desktop\\OnDesktop.lnk", L"desktop\\OtherLetter.lnk"}));
}

TEST_F(ScriptShortcut, WithoutANameTheLinkIsNamedAfterTheTarget) {
  REQUIRE_REDIRECTED();
  Shortcut(L"D,App\\app.exe /s");
  Shortcut(L"P,\"" + dest_ + L"\\My App\\app.exe\" -x");
  Link link;
  ASSERT_TRUE(zoltest::ReadShellLink(In(L"desktop", L"app.exe.lnk"), &link));
  EXPECT_EQ(link.arguments, L"/s");
  ASSERT_TRUE(zoltest::ReadShellLink(In(L"programs", L"app.exe.lnk"), &link));
  EXPECT_EQ(link.path, dest_ + L"\\My App\\app.exe");
  EXPECT_EQ(AllLinks(), (std::set<std::wstring>{L"desktop\\app.exe.lnk", L"programs\\app.exe.lnk"}));
}

TEST_F(ScriptShortcut, SubfolderAndNameStayInsideTheSpecialFolder) {
  REQUIRE_REDIRECTED();
  Shortcut(L"D,app.exe,..\\..\\escape,,Esc1");
  Shortcut(L"D,app.exe,Sub\\..\\..\\escape,,Esc2");
  Shortcut(L"D,app.exe," + base_.path() + L"\\escape,,Esc3");
  Shortcut(L"D,app.exe,.. ,,Esc5");
  // A name is only ever a file name: its folders are dropped.
  Shortcut(L"D,app.exe,,,..\\..\\Named");
  Shortcut(L"D,app.exe,.\\Group,,Dotted");
  EXPECT_EQ(AllLinks(), (std::set<std::wstring>{L"desktop\\Named.lnk", L"desktop\\Group\\Dotted.lnk"}));
}

// The subfolder is joined to the special folder after its own '\': leading
// separators, one or a run of them, read as none. What follows them is held
// inside like any subfolder.
TEST_F(ScriptShortcut, LeadingSeparatorsOfTheSubfolderReadAsNone) {
  REQUIRE_REDIRECTED();
  struct Case {
    const wchar_t *value;
    const wchar_t *link;  // null: no link
  } cases[] = {
      {L"D,app.exe,\\Group,,Lead1", L"desktop\\Group\\Lead1.lnk"},
      {L"P,app.exe,/Group\\Sub,,Lead2", L"programs\\Group\\Sub\\Lead2.lnk"},
      {L"S,app.exe,\\/\\Group,,Lead3", L"startmenu\\Group\\Lead3.lnk"},
      {L"T,app.exe,\\,,Lead4", L"startup\\Lead4.lnk"},
      {L"D,app.exe,\\\\server\\share,,Lead5", L"desktop\\server\\share\\Lead5.lnk"},
      {L"D,app.exe,\\..\\escape,,Climb1", nullptr},
      {L"D,app.exe,//..,,Climb2", nullptr},
      {L"D,app.exe,\\Group\\..\\..\\escape,,Climb3", nullptr},
      {L"D,app.exe,\\C:\\escape,,Drive1", nullptr},
      {L"D,app.exe,\\\\?\\C:\\escape,,Drive2", nullptr},
  };
  std::set<std::wstring> expected;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value);
    Shortcut(c.value);
    if (c.link != nullptr) expected.insert(c.link);
    EXPECT_EQ(AllLinks(), expected);
  }
}

TEST_F(ScriptShortcut, OverLongValuesSkipTheShortcut) {
  REQUIRE_REDIRECTED();
  Shortcut(L"D,app.exe,,," + std::wstring(1100, L'n'));
  Shortcut(L"D,app.exe " + std::wstring(1100, L'a') + L",,,LongArguments");
  Shortcut(L"D,app.exe," + std::wstring(1100, L's') + L",,LongFolder");
  EXPECT_TRUE(AllLinks().empty());
}

TEST_F(ScriptShortcut, OnlyInPassSix) {
  REQUIRE_REDIRECTED();
  for (int pass : {PassSettings, PassIntro, PassLicense, PassTempFolder, PassPresetup, PassDelete, PassSetup})
    ExecuteScriptPass(nullptr, L"Shortcut=D,app.exe,,,Never", pass);
  EXPECT_TRUE(AllLinks().empty());
}

TEST_F(ScriptShortcut, CreateShortcutWithOnlyATarget) {
  REQUIRE_REDIRECTED();
  std::wstring file = In(L"desktop", L"Bare.lnk");
  EXPECT_TRUE(CreateShortcut((dest_ + L"\\app.exe").c_str(), file.c_str(), nullptr, nullptr, nullptr, nullptr));
  Link link;
  ASSERT_TRUE(zoltest::ReadShellLink(file, &link));
  EXPECT_EQ(link.path, dest_ + L"\\app.exe");
  EXPECT_EQ(link.arguments, L"");
  // A link that cannot be saved reports it.
  EXPECT_FALSE(CreateShortcut((dest_ + L"\\app.exe").c_str(), In(L"desktop", L"no\\such\\folder\\x.lnk").c_str(),
                              nullptr, nullptr, nullptr, nullptr));
}

TEST(ScriptSpecialFolder, UnknownFolderGivesAnEmptyPath) {
  wchar_t path[1024] = L"unchanged";
  EXPECT_FALSE(GetSpecialFolderPath(path, 0x7E));
  EXPECT_STREQ(path, L"");
}

}  // namespace
