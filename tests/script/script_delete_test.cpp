// Delete: wildcards, folders, read-only and locked files in the destination,
// and patterns from a hostile archive that must touch nothing outside it.
#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fileio/scratch_folder.h"
#include "fileio/system_calls.h"
#include "installer/installer_state.h"
#include "installer/script.h"
#include "installer/script_commands.h"
#include "script/script_test_util.h"

using scripttest::Exists;
using scripttest::ResetInstallerState;
using scripttest::Tree;
using scripttest::WriteFileBytes;

namespace {

// A destination "dest" and, beside it, a folder "outside" with files that a
// climbing pattern would reach; the destination is the current folder.
class ScriptDelete : public testing::Test {
 protected:
  // Named by the process: the drive-root run of this program may run beside it.
  ScriptDelete() : base_((L"script_delete_" + std::to_wstring(GetCurrentProcessId())).c_str()) {
    dest_ = base_ / L"dest";
    outside_ = base_ / L"outside";
    CreateDirectoryW(dest_.c_str(), nullptr);
    CreateDirectoryW(outside_.c_str(), nullptr);
    for (const wchar_t *name : {L"victim.txt", L"victim.log"}) WriteFileBytes(outside_ + L"\\" + name, "keep");
    WriteFileBytes(base_ / L"base.txt", "keep");
    Fill(dest_);
    SetCurrentDirectoryW(dest_.c_str());
    ResetInstallerState();
    ClearFileFaults();
  }
  ~ScriptDelete() override {
    ClearFileFaults();
    SetCurrentDirectoryW(base_.path().c_str());
  }

  static void Fill(const std::wstring &folder) {
    CreateDirectoryW((folder + L"\\sub").c_str(), nullptr);
    CreateDirectoryW((folder + L"\\Old").c_str(), nullptr);
    CreateDirectoryW((folder + L"\\Old\\deep").c_str(), nullptr);
    for (const wchar_t *name : {L"a.txt", L"b.txt", L"c.log", L"sub\\x.txt", L"sub\\y.log", L"Old\\o.txt",
                                L"Old\\deep\\d.txt"})
      WriteFileBytes(folder + L"\\" + name, "data");
  }

  void Delete(const std::wstring &value) {
    std::wstring script = L"Delete=" + value;
    ExecuteScriptPass(nullptr, script.c_str(), PassDelete);
  }

  std::set<std::wstring> Outside() const { return Tree(base_.path()); }

  ScratchFolder base_;
  std::wstring dest_, outside_;
};

const std::set<std::wstring> kFull = {L"a.txt", L"b.txt", L"c.log", L"sub\\", L"sub\\x.txt", L"sub\\y.log",
                                      L"Old\\", L"Old\\o.txt", L"Old\\deep\\", L"Old\\deep\\d.txt"};

std::set<std::wstring> Without(std::set<std::wstring> names, std::initializer_list<const wchar_t *> gone) {
  for (const wchar_t *g : gone) names.erase(g);
  return names;
}

TEST_F(ScriptDelete, PatternsInTheDestination) {
  struct Case {
    const wchar_t *value;
    std::set<std::wstring> left;
  } cases[] = {
      {L"*.txt", Without(kFull, {L"a.txt", L"b.txt"})},
      {L"?.log", Without(kFull, {L"c.log"})},
      {L"a.txt", Without(kFull, {L"a.txt"})},
      {L"Old", Without(kFull, {L"Old\\", L"Old\\o.txt", L"Old\\deep\\", L"Old\\deep\\d.txt"})},
      {L"sub\\*.txt", Without(kFull, {L"sub\\x.txt"})},
      {L"sub/y.log", Without(kFull, {L"sub\\y.log"})},
      {L".\\a.txt", Without(kFull, {L"a.txt"})},
      {L"Old\\deep", Without(kFull, {L"Old\\deep\\", L"Old\\deep\\d.txt"})},
      {L"*", {}},
      {L"missing*", kFull},
      {L"", kFull},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value);
    scratch::RemoveTree(dest_);
    CreateDirectoryW(dest_.c_str(), nullptr);
    SetCurrentDirectoryW(dest_.c_str());
    Fill(dest_);
    std::set<std::wstring> outsideBefore = Outside();
    Delete(c.value);
    EXPECT_EQ(Tree(dest_), c.left);
    EXPECT_EQ(Outside().count(L"outside\\victim.txt"), 1u);
  }
}

TEST_F(ScriptDelete, ReadOnlyFilesAndFoldersGoToo) {
  SetFileAttributesW((dest_ + L"\\a.txt").c_str(), FILE_ATTRIBUTE_READONLY);
  SetFileAttributesW((dest_ + L"\\Old\\o.txt").c_str(), FILE_ATTRIBUTE_READONLY);
  Delete(L"a.txt");
  Delete(L"Old");
  EXPECT_EQ(Tree(dest_), Without(kFull, {L"a.txt", L"Old\\", L"Old\\o.txt", L"Old\\deep\\", L"Old\\deep\\d.txt"}));
}

TEST_F(ScriptDelete, ExpandsTheEnvironment) {
  SetEnvironmentVariableW(L"ZOL_SCRIPT_EXT", L"log");
  Delete(L"*.%ZOL_SCRIPT_EXT%");
  SetEnvironmentVariableW(L"ZOL_SCRIPT_EXT", nullptr);
  EXPECT_EQ(Tree(dest_), Without(kFull, {L"c.log"}));
}

TEST_F(ScriptDelete, OnlyInPassTwo) {
  for (int pass : {PassSettings, PassIntro, PassLicense, PassTempFolder, PassPresetup, PassShortcut, PassSetup})
    ExecuteScriptPass(nullptr, L"Delete=*", pass);
  EXPECT_EQ(Tree(dest_), kFull);
}

TEST_F(ScriptDelete, HostilePatternsTouchNothingOutside) {
  const std::set<std::wstring> before = Outside();
  std::wstring longValue = L"*" + std::wstring(1100, L' ') + L".bak";
  std::wstring fitsNot = std::wstring(1024 - dest_.size() - 1, L'a');  // one too many with the '\'
  const std::wstring cases[] = {
      L"..\\*",
      L"..\\outside\\*",
      L"..",
      L"..\\",
      L"sub\\..\\..\\*",
      L"sub/../../outside/victim.txt",
      L"... \\*",
      L".. \\outside\\*",
      L"..\\outside",
      outside_ + L"\\*",
      outside_,
      L"\\" + outside_.substr(3) + L"\\*",
      L"/" + outside_.substr(3),
      L"C:*",
      L"\\\\?\\" + outside_ + L"\\*",
      L"\\\\.\\" + outside_ + L"\\victim.txt",
      L"a.txt:stream",
      L"\\*",
      L"/",
      L".\\",
      longValue,
      fitsNot,
  };
  for (const std::wstring &value : cases) {
    SCOPED_TRACE(value.substr(0, 60));
    Delete(value);
    EXPECT_EQ(Outside(), before);
    EXPECT_EQ(Tree(dest_), kFull);
  }
}

TEST_F(ScriptDelete, LongestPatternThatFitsStillWorks) {
  // dest + '\' + the value = 1023 characters, padded with ".\" components.
  size_t room = 1023 - dest_.size() - 1 - 4 - 5;
  std::wstring value = room % 2 != 0 ? L"sub\\\\" : L"sub\\";
  for (size_t i = 0; i < room / 2; i++) value += L".\\";
  value += L"x.txt";
  ASSERT_EQ(dest_.size() + 1 + value.size(), 1023u);
  Delete(value);
  EXPECT_EQ(Tree(dest_), Without(kFull, {L"sub\\x.txt"}));
  // One character more is refused, not cut back to the pattern above.
  WriteFileBytes(dest_ + L"\\sub\\x.txt", "data");
  Delete(value + L"x");
  EXPECT_EQ(Tree(dest_), kFull);
}

std::vector<std::wstring> PendingRenames() {
  std::vector<std::wstring> entries;
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Control\\Session Manager", 0, KEY_QUERY_VALUE,
                    &key) != ERROR_SUCCESS)
    return entries;
  DWORD size = 0, type;
  if (RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
    std::vector<wchar_t> data(size / 2 + 2, 0);
    RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, &type, reinterpret_cast<BYTE *>(data.data()),
                     &size);
    // Pairs of strings, an empty second one for a deletion; keep their order.
    const wchar_t *p = data.data();
    const wchar_t *end = data.data() + size / 2;
    while (p < end) {
      entries.push_back(p);
      p += wcslen(p) + 1;
    }
  }
  RegCloseKey(key);
  return entries;
}

// Removes the pending operations on files below folder (the test's own).
void ForgetPendingRenames(const std::wstring &folder) {
  std::vector<std::wstring> entries = PendingRenames();
  std::vector<wchar_t> kept;
  for (size_t i = 0; i + 1 < entries.size(); i += 2) {
    if (entries[i].find(folder) != std::wstring::npos) continue;
    for (size_t j = i; j < i + 2; j++) {
      kept.insert(kept.end(), entries[j].begin(), entries[j].end());
      kept.push_back(0);
    }
  }
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Control\\Session Manager", 0, KEY_SET_VALUE,
                    &key) != ERROR_SUCCESS)
    return;
  if (kept.empty()) {
    RegDeleteValueW(key, L"PendingFileRenameOperations");
  } else {
    kept.push_back(0);
    RegSetValueExW(key, L"PendingFileRenameOperations", 0, REG_MULTI_SZ, reinterpret_cast<BYTE *>(kept.data()),
                   DWORD(kept.size() * 2));
  }
  RegCloseKey(key);
}

bool ScheduledForDeletion(const std::wstring &file) {
  std::vector<std::wstring> entries = PendingRenames();
  for (size_t i = 0; i + 1 < entries.size(); i += 2) {
    const std::wstring &from = entries[i];
    if (from.size() >= file.size() && lstrcmpiW(from.substr(from.size() - file.size()).c_str(), file.c_str()) == 0 &&
        entries[i + 1].empty())
      return true;
  }
  return false;
}

TEST_F(ScriptDelete, FileThatCannotBeDeletedIsRenamedAndDeletedAtRestart) {
  WriteFileBytes(dest_ + L"\\a.txt.0.tmp", "an older leftover");
  FileCallFault fault;
  fault.failCount = 1;
  fault.errorCode = ERROR_SHARING_VIOLATION;
  InjectFileFault(FileCall::DeleteFile, fault);
  Delete(L"a.txt");
  ClearFileFaults();

  EXPECT_FALSE(Exists(dest_ + L"\\a.txt"));
  EXPECT_EQ(scripttest::ReadFileBytes(dest_ + L"\\a.txt.1.tmp"), "data");
  EXPECT_EQ(scripttest::ReadFileBytes(dest_ + L"\\a.txt.0.tmp"), "an older leftover");
  EXPECT_TRUE(ScheduledForDeletion(dest_ + L"\\a.txt.1.tmp"));
  EXPECT_FALSE(ScheduledForDeletion(dest_ + L"\\a.txt.0.tmp"));
  ForgetPendingRenames(base_.path());
  EXPECT_FALSE(ScheduledForDeletion(dest_ + L"\\a.txt.1.tmp"));
}

TEST_F(ScriptDelete, RunningProgramIsRenamedAndDeletedAtRestart) {
  // A program image in use can be renamed but not deleted.
  std::wstring program = dest_ + L"\\tool.exe";
  ASSERT_TRUE(CopyFileW((scripttest::ProgramFolder() + L"\\argrecorder.exe").c_str(), program.c_str(), FALSE));
  HANDLE file = CreateFileW(program.c_str(), GENERIC_READ | GENERIC_EXECUTE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  HANDLE section = CreateFileMappingW(file, nullptr, PAGE_READONLY | SEC_IMAGE, 0, 0, nullptr);
  CloseHandle(file);
  ASSERT_NE(section, nullptr);
  void *view = MapViewOfFile(section, FILE_MAP_READ, 0, 0, 0);
  ASSERT_NE(view, nullptr);
  Delete(L"tool.exe");
  bool stillThere = Exists(program);
  bool renamed = Exists(program + L".0.tmp");
  UnmapViewOfFile(view);
  CloseHandle(section);
  if (!stillThere && !renamed) GTEST_SKIP() << "this system deletes a program image in use";
  EXPECT_FALSE(stillThere);
  EXPECT_TRUE(renamed);
  EXPECT_TRUE(ScheduledForDeletion(program + L".0.tmp"));
  ForgetPendingRenames(base_.path());
}

// The root rules need a drive root that may be emptied: script_drive_root.sh
// maps a spare drive letter of the test prefix to a scratch folder and names
// it in ZOL_SCRIPT_ROOT_DRIVE; without it the test is skipped.
TEST_F(ScriptDelete, AtADriveRootAWildcardNeverSweepsFolders) {
  wchar_t drive[16];
  DWORD n = GetEnvironmentVariableW(L"ZOL_SCRIPT_ROOT_DRIVE", drive, 16);
  if (n != 2 || drive[1] != L':') GTEST_SKIP() << "no scratch drive (run by script_drive_root.sh)";
  const std::wstring root = std::wstring(drive) + L"\\";
  // Only a drive that holds nothing but what the script put there.
  if (!Exists(root + L"zol-scratch-drive") || !SetCurrentDirectoryW(root.c_str()))
    GTEST_SKIP() << "the drive is not the scratch drive";
  Fill(root.substr(0, 2));
  wchar_t current[1024];
  GetCurrentDirectoryW(1024, current);
  ASSERT_EQ(std::wstring(current), root);

  Delete(L"*");
  std::set<std::wstring> left = Tree(root.substr(0, 2));
  // Every folder and everything in it stays (files met before the first
  // folder are gone; which ones depends on the order of the scan).
  for (const wchar_t *kept : {L"sub\\", L"sub\\x.txt", L"sub\\y.log", L"Old\\", L"Old\\o.txt", L"Old\\deep\\d.txt"})
    EXPECT_EQ(left.count(kept), 1u) << kept;

  // A folder named without a wildcard goes at a root as well.
  Delete(L"Old");
  EXPECT_FALSE(Exists(root + L"Old"));
  EXPECT_TRUE(Exists(root + L"sub\\x.txt"));
  SetCurrentDirectoryW(base_.path().c_str());
  EXPECT_EQ(Outside().count(L"outside\\victim.txt"), 1u);
}

// The scratch folder with links that script_folder_links.sh makes (named in
// ZOL_SCRIPT_LINK_ROOT), or "" when the test runs without it; outside\ in it
// holds what the links lead to.
std::wstring LinkScratchRoot() {
  wchar_t root[1024];
  DWORD n = GetEnvironmentVariableW(L"ZOL_SCRIPT_LINK_ROOT", root, 1024);
  if (n == 0 || n >= 1024 || !Exists(std::wstring(root) + L"\\zol-scratch-links")) return L"";
  return root;
}
const std::set<std::wstring> kOutside = {L"deep\\", L"deep\\victim.log", L"victim.txt"};

// Links to folders (made by script_folder_links.sh): what a link leads to is
// outside the destination, whatever the system makes of the link itself.
TEST_F(ScriptDelete, FolderLinksNeverLeadOutside) {
  const std::wstring root = LinkScratchRoot();
  if (root.empty()) GTEST_SKIP() << "no folder with links (run by script_folder_links.sh)";
  const std::wstring dest = root + L"\\dest";
  const std::wstring outside = root + L"\\outside";
  ASSERT_EQ(Tree(outside), kOutside);
  ASSERT_TRUE(SetCurrentDirectoryW(dest.c_str()));

  // The link named, a pattern through it, a folder holding one, everything.
  for (const wchar_t *value :
       {L"link", L"link\\*", L"link\\victim.txt", L"link/deep", L"sub", L"sub\\inner\\*", L"*"}) {
    Delete(value);
    EXPECT_EQ(Tree(outside), kOutside) << value;
  }
  // The rest of the destination still goes.
  EXPECT_FALSE(Exists(dest + L"\\a.txt"));
  SetCurrentDirectoryW(base_.path().c_str());
}

// The removal of a whole folder of this run (the temporary folder) goes past
// MAX_PATH on its own, never through a link: the link stays, with the folders
// that hold it, and what it leads to is untouched.
TEST_F(ScriptDelete, WholeTreeRemovalLeavesFolderLinks) {
  const std::wstring root = LinkScratchRoot();
  if (root.empty()) GTEST_SKIP() << "no folder with links (run by script_folder_links.sh)";
  const std::wstring own = root + L"\\own";
  const std::wstring outside = root + L"\\outside";
  const std::wstring longA = own + L"\\" + std::wstring(120, L'a');
  const std::wstring longFile = longA + L"\\" + std::wstring(120, L'b') + L"\\" + std::wstring(60, L'c') + L".txt";
  ASSERT_EQ(Tree(outside), kOutside);
  ASSERT_TRUE(Exists(longFile));
  ASSERT_GT(longFile.size(), size_t(MAX_PATH));

  RemoveOwnFolderTree((std::wstring(root) + L"\\ownlink").c_str());
  EXPECT_EQ(Tree(outside), kOutside);
  RemoveOwnFolderTree(own.c_str());
  EXPECT_EQ(Tree(outside), kOutside);
  EXPECT_FALSE(Exists(longFile));
  EXPECT_FALSE(Exists(longA + L"\\" + std::wstring(120, L'b')));
  EXPECT_FALSE(Exists(own + L"\\plain.txt"));
  EXPECT_TRUE(Exists(longA + L"\\link"));
}

}  // namespace
