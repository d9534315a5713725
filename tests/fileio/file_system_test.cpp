// File-system functions: MakeFolder results, the whole-path walk, times by
// name on read-only folders, attributes and existence.
//
// Refused access: this suite runs as root under Wine, where Unix permissions
// deny nothing, so a refused open or folder creation is produced through the
// fault-injecting seam (ERROR_ACCESS_DENIED) instead.
#include <gtest/gtest.h>

#include <string>

#include "core/date_time.h"
#include "fileio/file_system.h"
#include "fileio/scratch_folder.h"
#include "fileio/system_calls.h"

namespace {

FileCallFault Fault(uint32_t failCount, uint32_t errorCode) {
  FileCallFault fault;
  fault.failCount = failCount;
  fault.errorCode = errorCode;
  return fault;
}

class FileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearFileFaults(); }
  void TearDown() override { ClearFileFaults(); }
};

bool IsFolder(const std::wstring &path) {
  DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

TEST_F(FileSystemTest, MakeFolderResults) {
  ScratchFolder folder(L"fs_make");
  EXPECT_EQ(kFolderMade, MakeFolder(nullptr, L"new", false, 0));
  EXPECT_TRUE(IsFolder(folder / L"new"));
  EXPECT_EQ(kFolderNotMade, MakeFolder(nullptr, L"new", false, 0));     // exists
  EXPECT_EQ(kFolderNoParent, MakeFolder(nullptr, L"none\\sub", false, 0));
  EXPECT_EQ(kFolderMade, MakeFolder("narrow", nullptr, false, 0));      // ANSI call
  EXPECT_TRUE(IsFolder(folder / L"narrow"));
  ClearFileFaults();
  EXPECT_EQ(kFolderNoParent, MakeFolder(nullptr, L"", false, 0));       // no usable name
  EXPECT_EQ(kFolderNoParent, MakeFolder("", nullptr, false, 0));
  EXPECT_EQ(0u, FileCallCount(FileCall::CreateDirectory));              // no system call
  InjectFileFault(FileCall::CreateDirectory, Fault(1, ERROR_ACCESS_DENIED));
  EXPECT_EQ(kFolderNotMade, MakeFolder(nullptr, L"denied", false, 0));
  EXPECT_EQ(kFolderMade, MakeFolder(nullptr, L"hidden", true, FILE_ATTRIBUTE_HIDDEN));
  EXPECT_TRUE(GetFileAttributesW((folder / L"hidden").c_str()) & FILE_ATTRIBUTE_HIDDEN);
}

TEST_F(FileSystemTest, BuildFolderPathOfARelativePath) {
  ScratchFolder folder(L"fs_build");
  EXPECT_TRUE(BuildFolderPathWide(L"a\\b\\c", false));
  EXPECT_TRUE(IsFolder(folder / L"a\\b\\c"));
  EXPECT_FALSE(BuildFolderPathWide(L"a\\b\\c", false));  // all exist: not newly made

  ClearFileFaults();
  EXPECT_TRUE(BuildFolderPathWide(L"d\\e\\", false));
  EXPECT_TRUE(IsFolder(folder / L"d\\e"));
  EXPECT_EQ(2u, FileCallCount(FileCall::CreateDirectory));  // no second try of d\e\ itself

  ClearFileFaults();
  EXPECT_TRUE(BuildFolderPathWide(L"f\\g\\file.txt", true));  // parents only
  EXPECT_TRUE(IsFolder(folder / L"f\\g"));
  EXPECT_FALSE(scratch::Exists(folder / L"f\\g\\file.txt"));
  EXPECT_EQ(2u, FileCallCount(FileCall::CreateDirectory));

  // '/' separates nothing inside the walk: h is not made first, so h/i fails.
  EXPECT_FALSE(BuildFolderPathWide(L"h/i", false));
  EXPECT_FALSE(scratch::Exists(folder / L"h"));
  EXPECT_FALSE(BuildFolderPathWide(L"", false));
  EXPECT_FALSE(BuildFolderPathWide(nullptr, false));
  EXPECT_FALSE(BuildFolderPath(nullptr, L"", false));
}

TEST_F(FileSystemTest, BuildFolderPathNarrowAndByPair) {
  ScratchFolder folder(L"fs_build_narrow");
  EXPECT_TRUE(BuildFolderPathNarrow("n\\m", false));
  EXPECT_TRUE(IsFolder(folder / L"n\\m"));
  EXPECT_TRUE(BuildFolderPath("unused", L"w\\v", false));  // the wide name wins
  EXPECT_TRUE(IsFolder(folder / L"w\\v"));
  EXPECT_FALSE(scratch::Exists(folder / L"unused"));
  EXPECT_TRUE(BuildFolderPath("p\\q", L"", false));
  EXPECT_TRUE(IsFolder(folder / L"p\\q"));
}

TEST_F(FileSystemTest, AbsolutePathTriesTheDrivePrefixAndFails) {
  const wchar_t *path = L"C:\\zol_fs_absolute\\y";
  scratch::RemoveTree(L"C:\\zol_fs_absolute");
  EXPECT_FALSE(BuildFolderPathWide(path, true));  // "C:" is tried and fails
  EXPECT_EQ(2u, FileCallCount(FileCall::CreateDirectory));  // C: and C:\zol_fs_absolute
  EXPECT_TRUE(IsFolder(L"C:\\zol_fs_absolute"));
  EXPECT_FALSE(scratch::Exists(L"C:\\zol_fs_absolute\\y"));
  scratch::RemoveTree(L"C:\\zol_fs_absolute");
}

TEST_F(FileSystemTest, AttributesExistenceAndRemoval) {
  ScratchFolder folder(L"fs_attr");
  HANDLE h = CreateFileW(L"f.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  CloseHandle(h);
  EXPECT_TRUE(PathExists(nullptr, L"f.txt"));
  EXPECT_TRUE(PathExists("f.txt", nullptr));
  EXPECT_TRUE(PathExistsWide(L"f.txt"));
  EXPECT_FALSE(PathExistsWide(L""));
  EXPECT_FALSE(PathExists(nullptr, nullptr));
  EXPECT_FALSE(IsDirectoryAttr(GetPathAttributes(nullptr, L"f.txt")));
  EXPECT_TRUE(IsDirectoryAttr(GetPathAttributes(nullptr, L".")));
  EXPECT_FALSE(IsDirectoryAttr(kInvalidAttributes));
  EXPECT_EQ(kInvalidAttributes, GetPathAttributes(nullptr, L"missing"));
  EXPECT_TRUE(SetPathAttributes(nullptr, L"f.txt", FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(GetPathAttributes("f.txt", nullptr) & FILE_ATTRIBUTE_READONLY);
  EXPECT_TRUE(ClearPathAttributes(nullptr, L"f.txt"));
  EXPECT_FALSE(GetPathAttributes("f.txt", nullptr) & FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(AttrMarksNonFileEntry(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_TRUE(RemoveFile("f.txt", L""));
  EXPECT_FALSE(PathExists(nullptr, L"f.txt"));
  EXPECT_FALSE(RemoveFile(nullptr, L"f.txt"));
}

DateTime Stamp(uint32_t dosTime) {
  DateTime t;
  t.FromDos(dosTime);
  return t;
}

DateTime WriteTimeOf(const std::wstring &path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  FILETIME created, accessed, modified;
  GetFileTime(h, &created, &accessed, &modified);
  CloseHandle(h);
  DateTime t;
  t.FromFileTime(modified);
  return t;
}

TEST_F(FileSystemTest, TimesOnAReadOnlyFolderLeaveItReadOnly) {
  ScratchFolder folder(L"fs_times");
  ASSERT_TRUE(CreateDirectoryW(L"ro", nullptr));
  ASSERT_TRUE(SetFileAttributesW(L"ro", FILE_ATTRIBUTE_READONLY));
  // Wine accepts the read-only attribute of a folder but does not keep it;
  // there the seam plays the part of a file system that does.
  if (!(GetFileAttributesW(L"ro") & FILE_ATTRIBUTE_READONLY)) {
    SimulateAttributes(L"ro", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY);
  }
  ASSERT_TRUE(GetPathAttributes(nullptr, L"ro") & FILE_ATTRIBUTE_READONLY);

  DateTime modified = Stamp(0x585D6DBD);  // 2024-02-29 13:45:58
  SetPathTimes(nullptr, L"ro", &modified, nullptr, nullptr);
  DateTime back = WriteTimeOf(folder / L"ro");
  EXPECT_EQ(2024, back.year);
  EXPECT_EQ(13, back.hour);
  EXPECT_EQ(58, back.second);
  EXPECT_EQ(static_cast<uint32_t>(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY),
            GetPathAttributes(nullptr, L"ro"));
  EXPECT_EQ(2u, FileCallCount(FileCall::SetFileAttributes));  // cleared, then restored

  // A refused open still leaves it read-only.
  InjectFileFault(FileCall::CreateFile, Fault(1, ERROR_ACCESS_DENIED));
  DateTime other = Stamp(0x00210000);
  SetPathTimes("ro", nullptr, &other, nullptr, nullptr);
  EXPECT_EQ(1u, FileCallCount(FileCall::SetFileTime));  // none for the refused open
  EXPECT_TRUE(GetPathAttributes("ro", nullptr) & FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(2024, WriteTimeOf(folder / L"ro").year);

  // Unset times: the entry is opened but no time changes.
  DateTime unset;
  SetPathTimes(nullptr, L"ro", &unset, nullptr, nullptr);
  EXPECT_EQ(2024, WriteTimeOf(folder / L"ro").year);
  EXPECT_TRUE(GetPathAttributes(nullptr, L"ro") & FILE_ATTRIBUTE_READONLY);
}

TEST_F(FileSystemTest, TimesOnAReadOnlyFileLeaveItReadOnly) {
  ScratchFolder folder(L"fs_times_file");
  HANDLE h = CreateFileW(L"ro.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  CloseHandle(h);
  ASSERT_TRUE(SetFileAttributesW(L"ro.txt", FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(GetFileAttributesW(L"ro.txt") & FILE_ATTRIBUTE_READONLY);
  DateTime modified = Stamp(0x585D6DBD);
  SetPathTimes("ro.txt", nullptr, &modified, nullptr, nullptr);
  EXPECT_EQ(2024, WriteTimeOf(folder / L"ro.txt").year);
  EXPECT_TRUE(GetFileAttributesW(L"ro.txt") & FILE_ATTRIBUTE_READONLY);
}

TEST_F(FileSystemTest, WorkingDirectory) {
  ScratchFolder folder(L"fs_cwd");
  ASSERT_TRUE(CreateDirectoryW(L"inner", nullptr));
  EXPECT_TRUE(SetWorkingDirectory(L"inner"));
  wchar_t current[1024];
  EXPECT_TRUE(GetWorkingDirectory(current, 1024));
  EXPECT_EQ(folder / L"inner", current);
  wchar_t tiny[4];
  EXPECT_TRUE(GetWorkingDirectory(tiny, 4));  // too small still counts
  EXPECT_FALSE(SetWorkingDirectory(L"missing"));
}

// As on Windows, the current folder takes MAX_PATH - 1 characters with its
// final backslash; a longer one is refused before the system sees it (Wine
// would take it, and then overrun its own buffers loading libraries).
TEST_F(FileSystemTest, WorkingDirectoryKeepsTheWindowsLimit) {
  ScratchFolder folder(L"fs_cwd_limit");
  const std::wstring base = folder / L"";  // with its final backslash
  ASSERT_LT(base.size(), 200u);
  const std::wstring longest = base + std::wstring(MAX_PATH - 2 - base.size(), L'a');
  const std::wstring tooLong = longest + L"b";
  ASSERT_TRUE(CreateDirectoryW(longest.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(tooLong.c_str(), nullptr));
  EXPECT_FALSE(SetWorkingDirectory(tooLong.c_str()));
  EXPECT_EQ(DWORD(ERROR_FILENAME_EXCED_RANGE), GetLastError());
  EXPECT_FALSE(SetWorkingDirectory((tooLong + L"\\").c_str()));
  EXPECT_TRUE(SetWorkingDirectory((longest + L"\\").c_str()));
  wchar_t current[1024];
  ASSERT_TRUE(GetWorkingDirectory(current, 1024));
  EXPECT_EQ(longest, current);
  EXPECT_TRUE(SetWorkingDirectory(base.c_str()));
}

}  // namespace
