// The error reporter: exit-code precedence, message texts, reports, the
// path-length hint, the write-retry box and the fatal exit.
//
// A fatal exit ends the process, so those cases run as death tests: the test
// program starts itself again and the parent checks the exit code, the lines
// the child wrote to stderr (FinishAfterFatalError of the recording callbacks
// prints every reported line there) and what is left on disk.
#include <gtest/gtest.h>

#include <string>

#include "errors/error_reporter.h"
#include "errors/messages.h"
#include "fileio/file_handle.h"
#include "fileio/scratch_folder.h"
#include "fileio/system_calls.h"
#include "installer/installer_state.h"
#include "support/recording_callbacks.h"

namespace {

// Fixture for the reporter tests. The reporter, the installer state, injected file faults and
// recordedUi are process-wide statics, so SetUp puts each back before every test; otherwise codes,
// the cancel flag and recorded lines from an earlier test would carry over.
class ErrorReporterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both module handles point at the test program itself, so GetMsg loads its texts from that
    // program's string table.
    InstallerState::instance = GetModuleHandleW(nullptr);
    InstallerState::resourceModule = InstallerState::instance;
    InstallerState::userCancelled = false;
    ErrorReporter::Reset();
    ClearFileFaults();
    recordedUi.Clear();
  }
};

// The table fixes SetExitCode's precedence. From 0 any code is taken, and 1 never replaces another
// code. In the cases shown, 2 replaces only 0 and 1, and 255 replaces only 0. Codes 3, 5, 6, 8 and
// 9 replace whatever is stored, so the later one wins. For example, with 9 stored, recording 2
// leaves 9.
TEST_F(ErrorReporterTest, ExitCodePrecedence) {
  struct Case {
    int32_t before, recorded, after;
  } cases[] = {
      {0, 1, 1},     {0, 255, 255}, {0, 2, 2},     {0, 3, 3},   {0, 9, 9},
      {3, 1, 3},     // a warning never hides an error
      {1, 2, 2},     {9, 2, 9},     {3, 2, 3},     // 2 only over 0 and 1
      {3, 9, 9},     {9, 3, 3},     {5, 6, 6},     {255, 8, 8}, // later one wins
      {1, 255, 1},   {255, 1, 255}, {2, 255, 2},   {1, 1, 1},   {2, 1, 2},
  };
  for (const Case &c : cases) {
    // exitCode is written directly, so each case starts from its own stored code rather than the
    // previous case's result.
    ErrorReporter::exitCode = c.before;
    ErrorReporter::SetExitCode(c.recorded);
    EXPECT_EQ(c.after, ErrorReporter::exitCode) << c.recorded << " after " << c.before;
  }
}

// The codes a caller of the installer is told of; an elevated copy's code is
// passed on only when it is one of them, anything else (a crash, a copy
// ending with STILL_ACTIVE's value) becomes the fatal code.
TEST_F(ErrorReporterTest, ProgramExitCodesAreTheDocumentedOnes) {
  // Every code from 0 to 299 is checked, so an extra accepted code would show. The accepted set is
  // 0 to 3, 5, 6, 8, 9, 10 and 255.
  for (uint32_t code = 0; code < 300; code++) {
    bool documented = code <= 3 || code == 5 || code == 6 || code == 8 || code == 9 ||
                      code == 10 || code == 255;
    EXPECT_EQ(IsProgramExitCode(code), documented) << code;
  }
  // Large values, such as the access-violation status 0xC0000005 or all bits set, are refused too.
  EXPECT_FALSE(IsProgramExitCode(0xC0000005u));
  EXPECT_FALSE(IsProgramExitCode(0xFFFFFFFFu));
}

TEST_F(ErrorReporterTest, PrepareArchiveOperationForgetsEarlierCode) {
  ErrorReporter::SetExitCode(9);
  // The earlier code 9 is dropped, so a new archive operation starts from 0.
  PrepareArchiveOperation();
  EXPECT_EQ(0, ErrorReporter::exitCode);
}

TEST_F(ErrorReporterTest, MessageTextsComeFromTheStringTable) {
  struct Case {
    uint32_t id;
    const wchar_t *text;
  } cases[] = {
      {100, L"Select destination folder"},
      {101, L"Extracting %s"},
      {102, L"Skipping %s"},
      {103, L"Unexpected end of archive"},
      {104, L"The file \"%s\" header is corrupt"},
      {107, L"Not enough memory"},
      {108, L"Unknown method in %s"},
      {109, L"Cannot open %s"},
      {110, L"Cannot create %s"},
      {111, L"Cannot create folder %s"},
      {112, L"CRC failed in the encrypted file %s. Corrupt file or wrong password."},
      {113, L"CRC failed in %s"},
      {115, L"Wrong password for %s"},
      {116, L"Write error. Probably the disk is full"},
      {117, L"Read error"},
      {118, L"File close error"},
      {120, L"The archive is either in unknown format or damaged"},
      {124, L"The archive header is corrupt"},
      {125, L"Close"},
      {126, L"Error"},
      {127, L"Errors encountered while performing the operation\n"
            L"Look at the information window for more details"},
      {128, L"bytes"},
      {129, L"modified on"},
      {130, L"folder is not accessible"},
      {131, L"Some files could not be created.\n"
            L"Please close all applications, reboot Windows and restart this installation"},
      {132, L"Some installation files are corrupt.\n"
            L"Please download a fresh copy and retry the installation"},
      {165, L"Extracting files to %s folder"},
      {166, L"Extracting files to temporary folder"},
      {170, L"Extract"},
      {171, L"Extraction progress"},
      {175, L"Total path and file name length must not exceed %d characters"},
      // Ids without text.
      {105, L""}, {150, L""}, {156, L""}, {516, L""}, {1135, L""},
  };
  // Ids with no entry must give an empty string, not null, because EXPECT_STREQ treats a null
  // pointer and an empty string as different.
  for (const Case &c : cases) EXPECT_STREQ(c.text, GetMsg(c.id)) << c.id;
}

TEST_F(ErrorReporterTest, NullModulesReadTheProgramsOwnTable) {
  // Test programs that never set the modules still get the texts.
  InstallerState::instance = nullptr;
  InstallerState::resourceModule = nullptr;
  EXPECT_STREQ(L"Read error", GetMsg(117));
}

TEST_F(ErrorReporterTest, NinthMessageReusesTheFirstBuffer) {
  // GetMsg hands out buffers in turn. The first call takes one, each of the seven calls after it
  // gets another, and the ninth comes back to the first and overwrites "Read error" with "Error".
  // A caller can therefore keep at most eight texts, since a ninth call replaces the oldest.
  const wchar_t *first = GetMsg(117);
  const wchar_t *held[7];
  for (const wchar_t *&p : held) {
    p = GetMsg(118);
    EXPECT_NE(first, p);
  }
  EXPECT_STREQ(L"Read error", first);  // eight texts can be held at once
  const wchar_t *ninth = GetMsg(126);
  EXPECT_EQ(first, ninth);
  EXPECT_STREQ(L"Error", first);
}

TEST_F(ErrorReporterTest, ReportsNameTheFileWhereTheTextHasAPlace) {
  // Each report fills %s with the name given: the wide name where one is set, and the narrow one
  // when the wide name is empty. The read and write failure texts have no %s and show no name.
  ErrorReporter::ShowCannotOpen("arc.exe", nullptr, nullptr, L"wide.txt");
  ErrorReporter::ShowCannotOpenFile("narrow.txt", L"");
  ErrorReporter::ShowReadFailure(nullptr, nullptr, "x.bin", nullptr);
  ErrorReporter::ShowWriteFailure(nullptr, nullptr, "y.bin", nullptr);
  // Only ERROR_PATH_NOT_FOUND brings the length hint, as the hint tests below show, so this error
  // keeps the create report to one line.
  SetLastError(ERROR_ACCESS_DENIED);  // no path-length hint
  ErrorReporter::ShowCannotCreate(nullptr, nullptr, nullptr, L"z.bin");
  std::vector<std::wstring> expected = {L"Cannot open wide.txt", L"Cannot open narrow.txt",
                                        L"Read error", L"Write error. Probably the disk is full",
                                        L"Cannot create z.bin"};
  EXPECT_EQ(expected, recordedUi.messages);
  EXPECT_EQ(0, ErrorReporter::exitCode);  // none of these records a code
}

TEST_F(ErrorReporterTest, OutOfMemoryLineShowsEvenAfterCancel) {
  // The cancel flag is set first, yet the out-of-memory report still lands in errors while
  // messages stays empty.
  InstallerState::userCancelled = true;
  ErrorReporter::ShowOutOfMemory();
  ErrorReporter::ShowReadFailure(nullptr, nullptr, "x", nullptr);  // suppressed by the sink
  ASSERT_EQ(1u, recordedUi.errors.size());
  EXPECT_EQ(L"Not enough memory", recordedUi.errors[0]);
  EXPECT_TRUE(recordedUi.messages.empty());
}

// The current directory is made exactly currentLength characters long.
class PathLengthHintTest : public ErrorReporterTest {
 protected:
  // The folder is the base path, a backslash and enough 'd's to make exactly currentLength
  // characters; the assertion keeps at least two 'd's. Entering it changes the process's current
  // directory, which stays changed after the call.
  void EnterFolderOfLength(ScratchFolder &base, size_t currentLength) {
    std::wstring folder = base.path() + L"\\";
    ASSERT_LT(folder.size() + 1, currentLength);
    folder.append(currentLength - folder.size(), L'd');
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    ASSERT_TRUE(SetCurrentDirectoryW(folder.c_str()));
  }
};

TEST_F(PathLengthHintTest, RelativeNameCountsTheCurrentFolder) {
  struct Case {
    size_t currentLength;
    DWORD error;
    bool shown;
  } cases[] = {
      {60, ERROR_PATH_NOT_FOUND, true},    // 200 + 60 + 1 = 261
      {59, ERROR_PATH_NOT_FOUND, false},   // exactly 260
      {60, ERROR_ACCESS_DENIED, false},    // not a missing path
      {60, ERROR_FILE_NOT_FOUND, false},
  };
  // A 200-character relative name. The hint adds the current folder's length and one separator,
  // and shows its line only when the sum passes 260 and the last error is ERROR_PATH_NOT_FOUND.
  std::wstring name(200, L'n');
  for (const Case &c : cases) {
    // Each case gets a fresh scratch folder and creates and enters a folder of the wanted length
    // inside it.
    ScratchFolder base(L"hint");
    EnterFolderOfLength(base, c.currentLength);
    recordedUi.Clear();
    SetLastError(c.error);
    ErrorReporter::ShowPathLengthHint(nullptr, name.c_str());
    if (c.shown) {
      ASSERT_EQ(1u, recordedUi.messages.size()) << c.currentLength;
      EXPECT_EQ(L"Total path and file name length must not exceed 260 characters",
                recordedUi.messages[0]);
    } else {
      EXPECT_TRUE(recordedUi.messages.empty()) << c.currentLength << " " << c.error;
    }
    // The hint must leave the last error as it found it, whether it showed a line or not.
    EXPECT_EQ(c.error, GetLastError());  // the caller still sees the create's error
  }
}

TEST_F(PathLengthHintTest, AbsoluteNameIsMeasuredAlone) {
  // For an absolute name the current folder is not added, so the name is measured alone: the hint
  // shows at 261 characters and not at 260.
  std::wstring name = L"C:\\" + std::wstring(258, L'a');  // 261 characters
  SetLastError(ERROR_PATH_NOT_FOUND);
  ErrorReporter::ShowPathLengthHint(nullptr, name.c_str());
  EXPECT_EQ(1u, recordedUi.messages.size());
  recordedUi.Clear();
  name.pop_back();  // 260
  SetLastError(ERROR_PATH_NOT_FOUND);
  ErrorReporter::ShowPathLengthHint(nullptr, name.c_str());
  EXPECT_TRUE(recordedUi.messages.empty());
}

TEST_F(PathLengthHintTest, CannotCreateIsFollowedByTheHint) {
  std::wstring name = L"C:\\" + std::wstring(300, L'a');
  SetLastError(ERROR_PATH_NOT_FOUND);
  // With ERROR_PATH_NOT_FOUND and a 303-character name, the create report comes first and the
  // length hint follows as a second message.
  ErrorReporter::ShowCannotCreate(nullptr, nullptr, nullptr, name.c_str());
  ASSERT_EQ(2u, recordedUi.messages.size());
  EXPECT_EQ(L"Cannot create " + name, recordedUi.messages[0]);
  EXPECT_EQ(L"Total path and file name length must not exceed 260 characters",
            recordedUi.messages[1]);
}

TEST_F(ErrorReporterTest, WriteRetryBoxAsksAndKeepsTheLastError) {
  // The boxes take one answer each, in order: 'R' makes the ask return true and 'C' makes it
  // return false. Each box is recorded as its title and text joined by '|'.
  recordedUi.boxAnswers = "RC";
  SetLastError(ERROR_DISK_FULL);
  EXPECT_TRUE(ErrorReporter::AskRetryWrite("out.bin", nullptr));
  // Asking must not disturb the write's error code, which the caller may still read.
  EXPECT_EQ(static_cast<DWORD>(ERROR_DISK_FULL), GetLastError());
  EXPECT_FALSE(ErrorReporter::AskRetryWrite(nullptr, L"out.bin"));
  ASSERT_EQ(2u, recordedUi.boxes.size());
  EXPECT_EQ(L"Error|Write error. Probably the disk is full", recordedUi.boxes[0]);
  EXPECT_FALSE(ErrorReporter::AskRetryRead("in.bin", nullptr));
  EXPECT_EQ(2u, recordedUi.boxes.size());  // a read is never retried, nobody is asked
}

// ---- Fatal exits (death tests) ----

using ErrorReporterDeathTest = ErrorReporterTest;

// In the child, the recorded 9 is passed over and the process ends with the code handed to
// FatalExit or Terminate. The empty pattern places no demand on stderr.
TEST_F(ErrorReporterDeathTest, FatalExitEndsWithTheCodeGivenNotTheRecordedOne) {
  // A fatal read error after a create error: 9 stays recorded, the process
  // ends with 2.
  EXPECT_EXIT(
      {
        ErrorReporter::SetExitCode(9);
        ErrorReporter::FatalExit(2);
      },
      ::testing::ExitedWithCode(2), "");
  EXPECT_EXIT(
      {
        ErrorReporter::SetExitCode(9);
        ErrorReporter::Terminate(255);
      },
      ::testing::ExitedWithCode(255), "");
}

TEST_F(ErrorReporterDeathTest, FatalReportsAndTheirCodes) {
  // Each child writes its report to stderr, where EXPECT_EXIT matches the pattern. Close and read
  // failures end with 2 and a write failure with 5. Out of memory ends with 8 and writes an
  // "error:" line rather than a "message:" line.
  EXPECT_EXIT(ErrorReporter::FailClose("c.bin", nullptr), ::testing::ExitedWithCode(2),
              "message: File close error");
  EXPECT_EXIT(ErrorReporter::FailRead(nullptr, L"r.bin"), ::testing::ExitedWithCode(2),
              "message: Read error");
  EXPECT_EXIT(ErrorReporter::FailWrite(nullptr, nullptr, "w.bin", nullptr),
              ::testing::ExitedWithCode(5), "message: Write error. Probably the disk is full");
  EXPECT_EXIT(ErrorReporter::FailOutOfMemory(), ::testing::ExitedWithCode(8),
              "error: Not enough memory");
}

TEST_F(ErrorReporterDeathTest, SeekFailureShowsNoLineButEndsWithTwo) {
  // Only the exit code 2 is checked here, because the empty pattern accepts any stderr.
  EXPECT_EXIT(
      {
        ErrorReporter::FailSeek("s.bin", nullptr);
      },
      ::testing::ExitedWithCode(2), "");
}

// Three outputs half written and one input open when a fatal error strikes.
void CreateThreeOutputsThenFail() {
  // Runs in the child: input is opened for reading, three outputs are created through narrow and
  // wide names and half written, and FatalExit(2) is called while all four handles are open.
  FileHandle input;
  FileHandle a;
  FileHandle b;
  FileHandle c;
  input.Open(nullptr, L"input.bin", false, false);
  a.Create("a.bin", nullptr, false);
  b.Create(nullptr, L"b.bin", false);
  c.Create(nullptr, L"c.bin", false);
  a.Write("aaaa", 4);
  b.Write("bbbb", 4);
  c.Write("cccc", 4);
  ErrorReporter::FatalExit(2);
}

TEST_F(ErrorReporterDeathTest, FatalExitDeletesEveryUnfinishedOutput) {
  ScratchFolder folder(L"fatal_outputs");
  {
    // The parent writes input.bin before the child starts, and closes it at the end of the block
    // so the child can open it.
    FileHandle input;
    ASSERT_TRUE(input.Create(nullptr, L"input.bin", false));
    input.Write("keep", 4);
    input.Close();
  }
  // After the child ends, the three files made by Create are gone and the one opened by Open is
  // still there.
  EXPECT_EXIT(CreateThreeOutputsThenFail(), ::testing::ExitedWithCode(2), "");
  EXPECT_FALSE(scratch::Exists(folder / L"a.bin"));
  EXPECT_FALSE(scratch::Exists(folder / L"b.bin"));
  EXPECT_FALSE(scratch::Exists(folder / L"c.bin"));
  EXPECT_TRUE(scratch::Exists(folder / L"input.bin"));  // opened for reading: only closed
}

TEST_F(ErrorReporterDeathTest, WriteRetryCancelEndsWithFiveAndDeletesTheOutput) {
  ScratchFolder folder(L"write_cancel");
  // In the child, "head" is written normally. Then WriteFile is made to fail once with
  // ERROR_DISK_FULL and the retry box is answered 'C'. The second write therefore shows its
  // message and ends the process with 5, and out.bin, which already holds "head", is deleted.
  EXPECT_EXIT(
      {
        FileHandle out;
        out.Create(nullptr, L"out.bin", false);
        out.Write("head", 4);
        FileCallFault fault;
        fault.failCount = 1;
        fault.errorCode = ERROR_DISK_FULL;
        InjectFileFault(FileCall::WriteFile, fault);
        recordedUi.boxAnswers = "C";
        out.Write("tail", 4);
      },
      ::testing::ExitedWithCode(5), "message: Write error. Probably the disk is full");
  EXPECT_FALSE(scratch::Exists(folder / L"out.bin"));
}

}  // namespace
