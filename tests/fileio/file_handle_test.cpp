// The file object and the open-file table: create/open/close and deletion of
// unfinished output, reads and writes with their failure paths (through the
// fault-injecting seam), positioning, the table's 256 slots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/date_time.h"
#include "errors/error_reporter.h"
#include "fileio/file_handle.h"
#include "fileio/file_position_keeper.h"
#include "fileio/open_file_table.h"
#include "fileio/scratch_folder.h"
#include "fileio/system_calls.h"
#include "installer/installer_state.h"
#include "support/recording_callbacks.h"

namespace {

// Returns "<missing>" when the file cannot be opened, so a content check fails with a readable
// value. Both share flags are passed so the read works while a FileHandle in the test still has
// the file.
std::string ReadWhole(const std::wstring &name) {
  std::string data;
  HANDLE h = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<missing>";
  char buffer[4096];
  DWORD done = 0;
  while (ReadFile(h, buffer, sizeof buffer, &done, nullptr) && done > 0) data.append(buffer, done);
  CloseHandle(h);
  return data;
}

// Writes test input through FileHandle itself, in the current directory, which is the scratch
// folder. An ASSERT failure here returns only from this helper, not from the calling test.
void WriteWhole(const wchar_t *name, const std::string &data) {
  FileHandle f;
  ASSERT_TRUE(f.Create(nullptr, name, false));
  f.Write(data.data(), static_cast<uint32_t>(data.size()));
  ASSERT_TRUE(f.Close());
}

// Sets only these three fields; partialBytes and reportSuccess keep their defaults unless a caller
// sets them afterwards.
FileCallFault Fault(uint32_t failCount, uint32_t errorCode, uint32_t passFirst = 0) {
  FileCallFault fault;
  fault.failCount = failCount;
  fault.errorCode = errorCode;
  fault.passFirst = passFirst;
  return fault;
}

class FileHandleTest : public ::testing::Test {
 protected:
  // Every test starts with the reporter reset, no injected faults and an empty UI record.
  // ClearFileFaults also zeroes the FileCallCount figures that later checks compare against.
  void SetUp() override {
    InstallerState::instance = GetModuleHandleW(nullptr);
    InstallerState::resourceModule = InstallerState::instance;
    ErrorReporter::Reset();
    ClearFileFaults();
    recordedUi.Clear();
  }
  // Clearing again stops an unconsumed fault from reaching the next test.
  void TearDown() override { ClearFileFaults(); }
};

// A handle made by Create and still open at destruction removes its file. One closed first keeps
// it, and one made by Open is only closed.
TEST_F(FileHandleTest, DestroyingAnOpenCreatedFileDeletesIt) {
  ScratchFolder folder(L"fh_destroy");
  {
    FileHandle f;
    ASSERT_TRUE(f.Create(nullptr, L"left_open.bin", false));
    f.Write("x", 1);
    // A created, open handle is registered in the open-file table; after Close it no longer is.
    EXPECT_TRUE(OpenFileTable::Contains(&f));
  }
  EXPECT_FALSE(scratch::Exists(folder / L"left_open.bin"));
  {
    FileHandle f;
    ASSERT_TRUE(f.Create(nullptr, L"closed.bin", false));
    f.Write("x", 1);
    EXPECT_TRUE(f.Close());
    EXPECT_FALSE(OpenFileTable::Contains(&f));
  }
  EXPECT_EQ("x", ReadWhole(folder / L"closed.bin"));
  {
    FileHandle f;  // opened, not created: only closed
    ASSERT_TRUE(f.Open(nullptr, L"closed.bin", false, false));
  }
  EXPECT_TRUE(scratch::Exists(folder / L"closed.bin"));
}

// With deleteAllowed at 0, CloseAndDelete returns false and the file stays. The second call
// deletes by the stored name even though the handle was already closed.
TEST_F(FileHandleTest, CloseAndDeleteHonoursDeleteAllowed) {
  ScratchFolder folder(L"fh_delete_allowed");
  FileHandle f;
  ASSERT_TRUE(f.Create(nullptr, L"kept.bin", false));
  f.deleteAllowed = 0;
  EXPECT_FALSE(f.CloseAndDelete());
  EXPECT_TRUE(scratch::Exists(folder / L"kept.bin"));
  f.deleteAllowed = 1;
  EXPECT_TRUE(f.CloseAndDelete());  // names stay stored after the close
  EXPECT_FALSE(scratch::Exists(folder / L"kept.bin"));
}

// The wide call also fills the narrow name by conversion. The ANSI call leaves wideName empty, yet
// it creates the file in the same folder.
TEST_F(FileHandleTest, NamesAreStoredAsAPair) {
  ScratchFolder folder(L"fh_names");
  FileHandle wide;
  ASSERT_TRUE(wide.Create(nullptr, L"wide.bin", false));
  EXPECT_STREQ(L"wide.bin", wide.wideName);
  EXPECT_STREQ("wide.bin", wide.name);  // derived from the wide name
  FileHandle narrow;
  ASSERT_TRUE(narrow.Create("narrow.bin", nullptr, false));  // the ANSI call
  EXPECT_STREQ(L"", narrow.wideName);
  EXPECT_STREQ("narrow.bin", narrow.name);
  EXPECT_TRUE(scratch::Exists(folder / L"narrow.bin"));
}

// A failed Open keeps the previous file's stored name and shows nothing. OpenOrReport shows
// "Cannot open <name>" but leaves exitCode at 0, so the failure is not fatal.
TEST_F(FileHandleTest, FailedOpenChangesNothingAndReportsNothing) {
  ScratchFolder folder(L"fh_open_fail");
  WriteWhole(L"there.bin", "abc");
  FileHandle f;
  ASSERT_TRUE(f.Open(nullptr, L"there.bin", false, false));
  f.Close();
  EXPECT_FALSE(f.Open("missing.bin", nullptr, false, false));
  EXPECT_STREQ(L"there.bin", f.wideName);
  EXPECT_FALSE(f.IsOpen());
  EXPECT_TRUE(recordedUi.messages.empty());
  EXPECT_FALSE(f.OpenOrReport(nullptr, L"missing.bin"));
  ASSERT_EQ(1u, recordedUi.messages.size());
  EXPECT_EQ(L"Cannot open missing.bin", recordedUi.messages[0]);
  EXPECT_EQ(0, ErrorReporter::exitCode);
}

// Even after a failed Create, GetLastError still holds the system error. createdHere is already 1
// and the name is stored, but the handle is not in the table.
TEST_F(FileHandleTest, FailedCreateKeepsItsLastErrorForTheCaller) {
  ScratchFolder folder(L"fh_create_fail");
  FileHandle f;
  EXPECT_FALSE(f.Create(nullptr, L"no_such_folder\\x.bin", false));
  EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), GetLastError());
  EXPECT_EQ(1, f.createdHere);
  EXPECT_STREQ(L"no_such_folder\\x.bin", f.wideName);
  EXPECT_FALSE(OpenFileTable::Contains(&f));
}

// At end of file, Read gives 0 on every call, not -1.
TEST_F(FileHandleTest, ReadingAtTheEndReturnsZero) {
  ScratchFolder folder(L"fh_read_end");
  WriteWhole(L"five.bin", "12345");
  FileHandle f;
  ASSERT_TRUE(f.Open(nullptr, L"five.bin", false, false));
  char buffer[16];
  EXPECT_EQ(5, f.Read(buffer, sizeof buffer));
  EXPECT_EQ(0, f.Read(buffer, sizeof buffer));
  EXPECT_EQ(0, f.Read(buffer, sizeof buffer));
}

// With reportErrors at 0, a failed read returns -1 and shows nothing; ReadFailure below is the
// reporting case.
TEST_F(FileHandleTest, SilentReadFailureGivesMinusOne) {
  ScratchFolder folder(L"fh_read_silent");
  WriteWhole(L"data.bin", "12345");
  FileHandle f;
  ASSERT_TRUE(f.Open(nullptr, L"data.bin", false, false));
  f.reportErrors = 0;
  InjectFileFault(FileCall::ReadFile, Fault(1, ERROR_READ_FAULT));
  char buffer[16];
  EXPECT_EQ(-1, f.Read(buffer, sizeof buffer));
  EXPECT_TRUE(recordedUi.messages.empty());
}

// On an unopened handle, SeekRaw does nothing and succeeds. FILE_END and FILE_CURRENT are
// relative: 100 - 10 = 90, then 90 - 20 = 70. Seeking to 200 before the end, which is before the
// start, fails.
TEST_F(FileHandleTest, PositioningAndLength) {
  ScratchFolder folder(L"fh_seek");
  WriteWhole(L"hundred.bin", std::string(100, 'h'));
  FileHandle f;
  EXPECT_TRUE(f.SeekRaw(5, FILE_BEGIN));  // no file: nothing to do
  ASSERT_TRUE(f.Open(nullptr, L"hundred.bin", false, false));
  EXPECT_TRUE(f.SeekRaw(-10, FILE_END));
  EXPECT_EQ(90, f.Tell());
  EXPECT_TRUE(f.SeekRaw(-20, FILE_CURRENT));
  EXPECT_EQ(70, f.Tell());
  f.Seek(33, FILE_BEGIN);
  EXPECT_EQ(100, f.Length());
  EXPECT_EQ(33, f.Tell());  // Length leaves the position where it was
  EXPECT_FALSE(f.SeekRaw(-200, FILE_END));
}

// Tell on an unopened handle gives -1. A failCount of 2 covers both the Tell and the Seek, and
// neither shows a message.
TEST_F(FileHandleTest, SilentPositionFailures) {
  ScratchFolder folder(L"fh_seek_silent");
  FileHandle f;
  f.reportErrors = 0;
  EXPECT_EQ(-1, f.Tell());  // no file
  ASSERT_TRUE(f.Create(nullptr, L"s.bin", false));
  InjectFileFault(FileCall::SetFilePointer, Fault(2, ERROR_INVALID_PARAMETER));
  EXPECT_EQ(-1, f.Tell());
  f.Seek(10, FILE_BEGIN);  // silent
  EXPECT_TRUE(recordedUi.messages.empty());
}

// Presize(5000) gives a 5000-byte file with the position rewound to 0. When positioning fails,
// SetEndOfFile is never reached, so its call count and the length stay unchanged.
TEST_F(FileHandleTest, PresizeGivesTheFinalLengthAndRewinds) {
  ScratchFolder folder(L"fh_presize");
  FileHandle f;
  ASSERT_TRUE(f.Create(nullptr, L"p.bin", false));
  f.Presize(5000);
  EXPECT_EQ(0, f.Tell());
  EXPECT_EQ(5000, f.Length());
  uint32_t truncations = FileCallCount(FileCall::SetEndOfFile);
  InjectFileFault(FileCall::SetFilePointer, Fault(1, ERROR_INVALID_PARAMETER));
  f.Presize(7000);  // failed positioning: nothing happens, nothing reported
  EXPECT_EQ(5000, f.Length());
  EXPECT_EQ(truncations, FileCallCount(FileCall::SetEndOfFile));
}

// Three bytes land at offsets 5 to 7 before ERROR_DISK_FULL. After the "R" answer, Write moves
// back to 5 and writes all 10 bytes again. The position is 5 + 10 = 15 and no "012" is duplicated.
TEST_F(FileHandleTest, WriteRetryMovesBackAndWritesTheWholeSpanAgain) {
  ScratchFolder folder(L"fh_write_retry");
  FileHandle f;
  ASSERT_TRUE(f.Create(nullptr, L"r.bin", false));
  f.Write("head-", 5);
  FileCallFault fault = Fault(1, ERROR_DISK_FULL);
  fault.partialBytes = 3;  // 3 of 10 bytes get through before the failure
  InjectFileFault(FileCall::WriteFile, fault);
  // One letter answers each box shown, in order.
  recordedUi.boxAnswers = "R";
  f.Write("0123456789", 10);
  EXPECT_EQ(1u, recordedUi.boxes.size());
  EXPECT_EQ(15, f.Tell());
  ASSERT_TRUE(f.Close());
  EXPECT_EQ("head-0123456789", ReadWhole(folder / L"r.bin"));
}

// A call that reports success after 4 of 10 bytes counts as progress, so Write goes on with the
// remaining 6 without asking anyone.
TEST_F(FileHandleTest, ShortWriteReportedAsSuccessWritesTheRest) {
  ScratchFolder folder(L"fh_short_write");
  FileHandle f;
  ASSERT_TRUE(f.Create(nullptr, L"s.bin", false));
  FileCallFault fault = Fault(1, 0);
  fault.partialBytes = 4;
  fault.reportSuccess = true;
  InjectFileFault(FileCall::WriteFile, fault);
  f.Write("0123456789", 10);
  EXPECT_TRUE(recordedUi.boxes.empty());  // progress was made: nobody is asked
  ASSERT_TRUE(f.Close());
  EXPECT_EQ("0123456789", ReadWhole(folder / L"s.bin"));
}

// Success with zero bytes written counts as a failure: two such calls give two boxes, each
// answered R, and the third call writes all 3 bytes.
TEST_F(FileHandleTest, WriteThatMakesNoProgressIsAFailure) {
  ScratchFolder folder(L"fh_zero_write");
  FileHandle f;
  ASSERT_TRUE(f.Create(nullptr, L"z.bin", false));
  FileCallFault fault = Fault(2, 0);
  fault.reportSuccess = true;  // "success", 0 bytes written, twice
  InjectFileFault(FileCall::WriteFile, fault);
  recordedUi.boxAnswers = "RR";
  f.Write("abc", 3);
  EXPECT_EQ(2u, recordedUi.boxes.size());
  ASSERT_TRUE(f.Close());
  EXPECT_EQ("abc", ReadWhole(folder / L"z.bin"));
}

// With reporting off, a failed write shows no box and is not retried. A zero-length Write makes no
// system call, so WriteFile is counted once.
TEST_F(FileHandleTest, SilentWriteFailure) {
  ScratchFolder folder(L"fh_write_silent");
  FileHandle f;
  ASSERT_TRUE(f.Create(nullptr, L"w.bin", false));
  f.reportErrors = 0;
  InjectFileFault(FileCall::WriteFile, Fault(1, ERROR_DISK_FULL));
  f.Write("abc", 3);
  f.Write("", 0);  // nothing at all
  EXPECT_TRUE(recordedUi.boxes.empty());
  EXPECT_EQ(1u, FileCallCount(FileCall::WriteFile));
}

// An unset DateTime is handled like a null one, yet SetFileTime is still called once. A DOS stamp
// then round-trips through the file's last-write time.
TEST_F(FileHandleTest, SetTimes) {
  ScratchFolder folder(L"fh_times");
  FileHandle f;
  ASSERT_TRUE(f.Create(nullptr, L"t.bin", false));
  DateTime unset;
  EXPECT_TRUE(f.SetTimes(nullptr, &unset, nullptr));  // three null times
  EXPECT_EQ(1u, FileCallCount(FileCall::SetFileTime));
  DateTime modified;
  modified.FromDos(0x585D6DBD);  // 2024-02-29 13:45:58
  EXPECT_TRUE(f.SetTimes(&modified, nullptr, nullptr));
  ASSERT_TRUE(f.Close());
  WIN32_FILE_ATTRIBUTE_DATA data;
  ASSERT_TRUE(GetFileAttributesExW((folder / L"t.bin").c_str(), GetFileExInfoStandard, &data));
  DateTime back;
  back.FromFileTime(data.ftLastWriteTime);
  EXPECT_EQ(2024, back.year);
  EXPECT_EQ(29, back.day);
  EXPECT_EQ(13, back.hour);
  EXPECT_EQ(58, back.second);
}

// The keeper saves the position when built and restores it when destroyed, so 40 goes back to 12.
// If the file was closed and reopened inside its scope, it leaves the new position alone.
TEST_F(FileHandleTest, PositionKeeperRestoresUnlessTheFileWasClosed) {
  ScratchFolder folder(L"fh_keeper");
  WriteWhole(L"k.bin", std::string(50, 'k'));
  FileHandle f;
  ASSERT_TRUE(f.Open(nullptr, L"k.bin", false, false));
  f.Seek(12, FILE_BEGIN);
  {
    FilePositionKeeper keeper(&f);
    f.Seek(40, FILE_BEGIN);
  }
  EXPECT_EQ(12, f.Tell());
  {
    FilePositionKeeper keeper(&f);
    f.Close();
    ASSERT_TRUE(f.Open(nullptr, L"k.bin", false, false));
    f.Seek(3, FILE_BEGIN);
  }
  EXPECT_EQ(3, f.Tell());  // a reopened file is not moved
}

// Placing the position one byte short of 2^32 + 6 and writing one byte gives 4294967302. That
// needs more than 32 bits, and Tell, Length and a FILE_END seek must all carry it.
TEST_F(FileHandleTest, FileOfFourGiBOrMoreReportsItsWholeSize) {
  ScratchFolder folder(L"fh_large");
  const int64_t size = (int64_t{1} << 32) + 6;
  {
    FileHandle f;
    ASSERT_TRUE(f.Create(nullptr, L"sparse.bin", false));
    ASSERT_TRUE(f.SeekRaw(size - 1, FILE_BEGIN));  // sparse: nothing before it is written
    f.Write("!", 1);
    EXPECT_EQ(size, f.Tell());
    ASSERT_TRUE(f.Close());
  }
  FileHandle f;
  ASSERT_TRUE(f.Open(nullptr, L"sparse.bin", false, false));
  EXPECT_EQ(size, f.Length());
  f.Seek(-1, FILE_END);
  char c = 0;
  EXPECT_EQ(1, f.Read(&c, 1));
  EXPECT_EQ('!', c);
}

// ---- The open-file table ----

TEST_F(FileHandleTest, CloseAllClosesInputsAndDeletesCreatedOutputs) {
  // CloseAllOpenFiles closes inputs and deletes created outputs whose deletion is allowed, turning
  // off reportErrors on each. It returns false because kept.bin survived, and kept keeps its slot.
  ScratchFolder folder(L"fh_close_all");
  WriteWhole(L"in.bin", "in");
  FileHandle in, out, kept;
  ASSERT_TRUE(in.Open(nullptr, L"in.bin", false, false));
  ASSERT_TRUE(out.Create(nullptr, L"out.bin", false));
  ASSERT_TRUE(kept.Create(nullptr, L"kept.bin", false));
  kept.deleteAllowed = 0;
  EXPECT_FALSE(CloseAllOpenFiles());  // kept.bin was not deleted
  EXPECT_FALSE(in.IsOpen());
  EXPECT_FALSE(out.IsOpen());
  EXPECT_EQ(0, in.reportErrors);
  EXPECT_TRUE(scratch::Exists(folder / L"in.bin"));
  EXPECT_FALSE(scratch::Exists(folder / L"out.bin"));
  EXPECT_TRUE(scratch::Exists(folder / L"kept.bin"));
  EXPECT_FALSE(OpenFileTable::Contains(&in));
  EXPECT_FALSE(OpenFileTable::Contains(&out));
  OpenFileTable::Unregister(&kept);  // its slot was kept; clean up for later tests
}

// When both CloseHandle and DeleteFile fail during CloseAllOpenFiles, the handle stays registered.
// No message appears because CloseAll switched reporting off.
TEST_F(FileHandleTest, FailedCloseDuringCloseAllKeepsItsSlot) {
  ScratchFolder folder(L"fh_close_all_fail");
  FileHandle f;
  ASSERT_TRUE(f.Create(nullptr, L"c.bin", false));
  InjectFileFault(FileCall::CloseHandle, Fault(1, ERROR_INVALID_HANDLE));
  InjectFileFault(FileCall::DeleteFile, Fault(1, ERROR_ACCESS_DENIED));
  EXPECT_FALSE(CloseAllOpenFiles());
  EXPECT_TRUE(OpenFileTable::Contains(&f));
  EXPECT_TRUE(recordedUi.messages.empty());  // reporting was switched off
  OpenFileTable::Unregister(&f);
}

// kSlots + 1 = 257 handles: indexes 0 to 255 get slots and index 256 does not. A slot freed later
// does not register an already-open handle.
TEST_F(FileHandleTest, OnlyTwoHundredFiftySixFilesAreRegistered) {
  ScratchFolder folder(L"fh_table_full");
  std::vector<FileHandle> files(OpenFileTable::kSlots + 1);
  for (size_t i = 0; i < files.size(); i++) {
    std::wstring name = L"f" + std::to_wstring(i) + L".bin";
    ASSERT_TRUE(files[i].Create(nullptr, name.c_str(), false));
  }
  EXPECT_TRUE(OpenFileTable::Contains(&files[255]));
  EXPECT_FALSE(OpenFileTable::Contains(&files[256]));
  files[0].Close();  // a slot frees up; the 257th stays unregistered
  EXPECT_FALSE(OpenFileTable::Contains(&files[256]));
}

// ---- Fatal paths (death tests; see the errors tests for the mechanism) ----

using FileHandleDeathTest = FileHandleTest;

// Runs in the death-test child: 257 created outputs, then FatalExit(2) ends the process with code
// 2.
void FatalExitWithAFullTable() {
  static FileHandle files[OpenFileTable::kSlots + 1];
  for (uint32_t i = 0; i <= OpenFileTable::kSlots; i++) {
    std::wstring name = L"f" + std::to_wstring(i) + L".bin";
    files[i].Create(nullptr, name.c_str(), false);
  }
  ErrorReporter::FatalExit(2);
}

// The parent checks the same fixed-name folder after the child exits. The registered outputs f0
// and f255 were deleted; f256, which had no slot, was left.
TEST_F(FileHandleDeathTest, TheTwoHundredFiftySeventhOutputSurvivesAFatalExit) {
  ScratchFolder folder(L"fh_fatal_full");
  EXPECT_EXIT(FatalExitWithAFullTable(), ::testing::ExitedWithCode(2), "");
  EXPECT_FALSE(scratch::Exists(folder / L"f0.bin"));
  EXPECT_FALSE(scratch::Exists(folder / L"f255.bin"));
  EXPECT_TRUE(scratch::Exists(folder / L"f256.bin"));
}

// reportErrors is left on, so the injected read fault takes the fatal path: exit code 2 with
// "message: Read error" on stderr.
void ReadFailure() {
  FileHandle f;
  f.Open(nullptr, L"r.bin", false, false);
  InjectFileFault(FileCall::ReadFile, Fault(1, ERROR_READ_FAULT));
  char buffer[4];
  f.Read(buffer, 4);
}

// A failed Seek is fatal. The created output is still open and registered at that moment, so the
// exit removes it.
void SeekFailure() {
  FileHandle f;
  f.Create(nullptr, L"seek_out.bin", false);
  InjectFileFault(FileCall::SetFilePointer, Fault(1, ERROR_INVALID_PARAMETER));
  f.Seek(10, FILE_BEGIN);
}

// A failed CloseHandle is fatal with the message "File close error".
void CloseFailure() {
  FileHandle f;
  f.Create(nullptr, L"close_out.bin", false);
  InjectFileFault(FileCall::CloseHandle, Fault(1, ERROR_INVALID_HANDLE));
  f.Close();
}

// r.bin is written in the parent before the children run. It survives them because it was only
// opened for reading.
TEST_F(FileHandleDeathTest, ReadSeekAndCloseFailuresAreFatalWithTwo) {
  ScratchFolder folder(L"fh_fatal_io");
  WriteWhole(L"r.bin", "data");
  EXPECT_EXIT(ReadFailure(), ::testing::ExitedWithCode(2), "message: Read error");
  EXPECT_EXIT(SeekFailure(), ::testing::ExitedWithCode(2), "");
  EXPECT_FALSE(scratch::Exists(folder / L"seek_out.bin"));  // still open: deleted
  EXPECT_EXIT(CloseFailure(), ::testing::ExitedWithCode(2), "message: File close error");
  EXPECT_TRUE(scratch::Exists(folder / L"r.bin"));
}

}  // namespace
