// The directory scan and the one-name lookup.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "fileio/dir_scanner.h"
#include "fileio/file_handle.h"
#include "fileio/scratch_folder.h"
#include "fileio/system_calls.h"

namespace {

// Faults are cleared before and after each test, so the access-denied fault injected by one test
// cannot fail a find call in another.
class DirScannerTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearFileFaults(); }
  void TearDown() override { ClearFileFaults(); }
};

// With the default empty data the file is zero bytes long; an existing file is truncated.
void Touch(const wchar_t *name, const char *data = "") {
  HANDLE h = CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD done;
  WriteFile(h, data, static_cast<DWORD>(strlen(data)), &done, nullptr);
  CloseHandle(h);
}

TEST_F(DirScannerTest, EmptyFolderYieldsNothing) {
  ScratchFolder folder(L"ds_empty");
  ASSERT_TRUE(CreateDirectoryW(L"empty", nullptr));
  DirScanner scan;
  scan.SetPattern(L"empty\\*");
  FoundEntry entry;
  // An empty folder's search still returns "." and "..", which the scanner passes over, so the
  // very first Next is false and errorFlag stays 0.
  EXPECT_FALSE(scan.Next(&entry));  // only "." and ".." are there
  EXPECT_EQ(0, entry.errorFlag);
  EXPECT_FALSE(scan.Next(&entry));  // and it stays at the end
}

TEST_F(DirScannerTest, ScanSkipsDotEntriesAndKeepsTheFolderText) {
  ScratchFolder folder(L"ds_scan");
  ASSERT_TRUE(CreateDirectoryW(L"d", nullptr));
  ASSERT_TRUE(CreateDirectoryW(L"d\\sub", nullptr));
  Touch(L"d\\one.txt", "12345");
  Touch(L"d\\Two.dat", "");
  DirScanner scan;
  // The folder part of the search text, forward slash included, is kept as given and put in front
  // of each found name, as the expected "d/one.txt" shows.
  scan.SetPattern(L"d/*");
  EXPECT_STREQ("d/*", scan.pattern);
  std::set<std::wstring> names;
  FoundEntry entry;
  while (scan.Next(&entry)) {
    names.insert(entry.wideName);
    std::string narrow = entry.name;
    // For these ASCII names the narrow name must be the wide name byte for byte.
    EXPECT_EQ(std::wstring(narrow.begin(), narrow.end()), entry.wideName);
    if (std::wstring(entry.wideName) == L"d/sub") {
      EXPECT_EQ(1, entry.isFolder);
    } else {
      EXPECT_EQ(0, entry.isFolder);
    }
    if (std::wstring(entry.wideName) == L"d/one.txt") {
      EXPECT_EQ(5, entry.size);
      EXPECT_NE(0, entry.modifiedTime.year);
      // The DOS-format time must agree with the broken-down modified time.
      EXPECT_EQ(entry.modifiedTime.AsDosTime(), entry.dosTime);
    }
  }
  EXPECT_EQ(0, entry.errorFlag);
  std::set<std::wstring> expected = {L"d/one.txt", L"d/Two.dat", L"d/sub"};
  EXPECT_EQ(expected, names);
}

// Next returns false when no pattern was ever set, when it was set to null, and when the folder
// does not exist. None of these counts as an error.
TEST_F(DirScannerTest, NoPatternAndMissingFolder) {
  ScratchFolder folder(L"ds_missing");
  DirScanner scan;
  FoundEntry entry;
  EXPECT_FALSE(scan.Next(&entry));
  scan.SetPattern(nullptr);
  EXPECT_FALSE(scan.Next(&entry));
  scan.SetPattern(L"nowhere\\*");
  EXPECT_FALSE(scan.Next(&entry));
  EXPECT_EQ(0, entry.errorFlag);  // a missing path is no error
}

// A search the system refuses (access denied on the first find call) is the case that sets
// errorFlag to 1. This is how a caller tells a refused search apart from an empty or missing
// folder.
TEST_F(DirScannerTest, RefusedSearchSetsTheErrorFlag) {
  ScratchFolder folder(L"ds_denied");
  FileCallFault fault;
  fault.failCount = 1;
  fault.errorCode = ERROR_ACCESS_DENIED;
  InjectFileFault(FileCall::FindFile, fault);
  DirScanner scan;
  scan.SetPattern(L"*");
  FoundEntry entry;
  EXPECT_FALSE(scan.Next(&entry));
  EXPECT_EQ(1, entry.errorFlag);
}

TEST_F(DirScannerTest, DrivePrefixIsKeptInFoundNames) {
  ScratchFolder folder(L"ds_drive");
  ASSERT_EQ(L'C', folder.path()[0]);
  Touch(L"only.txt");
  DirScanner scan;
  // "C:*" has no separator, yet the drive prefix "C:" is still kept as the folder part of each
  // found name.
  scan.SetPattern(L"C:*");
  FoundEntry entry;
  ASSERT_TRUE(scan.Next(&entry));
  EXPECT_STREQ(L"C:only.txt", entry.wideName);
  EXPECT_FALSE(scan.Next(&entry));
}

TEST_F(DirScannerTest, LookupTakesTheStoredName) {
  ScratchFolder folder(L"ds_lookup");
  Touch(L"MixedCase.txt", "abc");
  FoundEntry entry;
  // LookupEntry takes either a narrow or a wide name, with the other null. It returns the name as
  // stored on disk, keeping the given folder prefix such as ".\\" but taking its case from the
  // disk. A missing file gives false and leaves errorFlag at 0.
  ASSERT_TRUE(LookupEntry(nullptr, L"mixedcase.TXT", &entry));
  EXPECT_STREQ(L"MixedCase.txt", entry.wideName);
  EXPECT_STREQ("MixedCase.txt", entry.name);
  EXPECT_EQ(3, entry.size);
  EXPECT_EQ(0, entry.isFolder);
  ASSERT_TRUE(LookupEntry(".\\MIXEDCASE.txt", nullptr, &entry));  // narrow name
  EXPECT_STREQ(L".\\MixedCase.txt", entry.wideName);
  EXPECT_FALSE(LookupEntry(nullptr, L"absent.txt", &entry));
  EXPECT_EQ(0, entry.errorFlag);
}

TEST_F(DirScannerTest, LookupOfAWildcardNameTouchesNothing) {
  ScratchFolder folder(L"ds_wild");
  Touch(L"a.txt");
  FoundEntry entry;
  EXPECT_FALSE(LookupEntry(nullptr, L"?.txt", &entry));
  EXPECT_FALSE(LookupEntry("*.txt", nullptr, &entry));
  // Names holding "?" or "*" are turned down before any find call is made.
  EXPECT_EQ(0u, FileCallCount(FileCall::FindFile));
}

TEST_F(DirScannerTest, ShortAliasLookupYieldsTheLongName) {
  ScratchFolder folder(L"ds_alias");
  Touch(L"A Rather Long File Name.text");
  Touch(L"short.txt");
  FoundEntry entry;
  ASSERT_TRUE(LookupEntry(nullptr, L"short.txt", &entry));
  EXPECT_STREQ(L"", entry.shortName);  // already 8.3: no alias
  ASSERT_TRUE(LookupEntry(nullptr, L"A Rather Long File Name.text", &entry));
  std::wstring alias = entry.shortName;
  // A file system without 8.3 aliases leaves shortName empty, so the rest of the test cannot run
  // there.
  if (alias.empty()) GTEST_SKIP() << "this file system keeps no 8.3 aliases";
  ASSERT_TRUE(LookupEntry(nullptr, alias.c_str(), &entry));
  EXPECT_STREQ(L"A Rather Long File Name.text", entry.wideName);
  EXPECT_EQ(alias, entry.shortName);
}

// A found name is never cut: a cut one may be another entry's name (or, cut
// to "..", the folder's), and the caller would act on that entry instead.
TEST_F(DirScannerTest, EntriesWhoseFullNameDoesNotFitArePassedOver) {
  ScratchFolder folder(L"ds_bound");
  // A search text whose folder part is 1,018 characters: "abcde" makes a full
  // name of 1,023 characters, the most that fits; "abcdef" one more.
  std::wstring pattern = L".\\";
  while (pattern.size() < 1018) pattern += L".\\";
  // The loop stops at exactly 1,018 characters (509 pairs of ".\\"), and the "*" makes the search
  // text 1,019 long.
  pattern += L"*";
  for (const wchar_t *name : {L"abcde", L"abcdef", L"a_long_enough_name.txt"}) Touch(name);
  DirScanner scan;
  scan.SetPattern(pattern.c_str());
  FoundEntry entry;
  std::set<std::wstring> found;
  while (scan.Next(&entry)) {
    // Each found name must begin with the search text minus its "*", and the set keeps only the
    // rest. "abcdef" and the long name are passed over silently: errorFlag stays 0.
    ASSERT_EQ(0, wmemcmp(entry.wideName, pattern.c_str(), pattern.size() - 1));
    found.insert(entry.wideName + pattern.size() - 1);
  }
  EXPECT_EQ(std::set<std::wstring>({L"abcde"}), found);
  EXPECT_EQ(0, entry.errorFlag);
}

TEST_F(DirScannerTest, FileOfFourGiBOrMoreReportsItsWholeSize) {
  ScratchFolder folder(L"ds_large");
  // The size is 5,368,709,123 bytes; a size kept to its low 32 bits would read 1,073,741,827.
  const int64_t size = (int64_t{5} << 30) + 3;  // 5 GiB + 3, sparse
  {
    FileHandle f;
    ASSERT_TRUE(f.Create(nullptr, L"big.bin", false));
    ASSERT_TRUE(f.SeekRaw(size - 1, FILE_BEGIN));
    f.Write("z", 1);
    ASSERT_TRUE(f.Close());
  }
  FoundEntry entry;
  // The one-name lookup and the scan must both report all 64 bits of the size.
  ASSERT_TRUE(LookupEntry(nullptr, L"big.bin", &entry));
  EXPECT_EQ(size, entry.size);
  DirScanner scan;
  scan.SetPattern(L"*.bin");
  ASSERT_TRUE(scan.Next(&entry));
  EXPECT_EQ(size, entry.size);
}

}  // namespace
