// A write that fails in the middle of an output and is given up: the process
// ends with the write-error code and the half-written output is gone, while
// the files finished before it stay.
#include <gtest/gtest.h>

#include "extract/extraction_command.h"
#include "extract/extractor.h"
#include "fileio/scratch_folder.h"
#include "fileio/system_calls.h"
#include "support/recording_callbacks.h"
#include "writer/archive_writer.h"

TEST(ExtractFaultDeathTest, WriteGivenUpEndsWithFiveAndRemovesTheUnfinishedOutput) {
  ScratchFolder folder(L"extract_write_fault");
  zoltest::Bytes big(300000);
  for (size_t i = 0; i < big.size(); i++) big[i] = uint8_t(i * 7);
  zoltest::ArchiveBuilder a;
  a.AddEntry(zoltest::StoredFile("first.txt", "done before"));
  a.AddEntry(zoltest::StoredFile(zoltest::OemName("big.bin"), big));
  a.AddEnd();
  ASSERT_TRUE(zoltest::WriteWholeFile("arc.zol", a.bytes));
  std::wstring archive = folder / L"arc.zol";
  CreateDirectoryW(L"out", nullptr);

  EXPECT_EXIT(
      {
        SetCurrentDirectoryW(L"out");
        recordedUi.Clear();
        recordedUi.boxAnswers = "C";  // the write-retry box: Cancel
        FileCallFault fault;
        fault.passFirst = 2;  // first.txt, then big.bin's first piece
        fault.failCount = 1;
        fault.errorCode = ERROR_DISK_FULL;
        InjectFileFault(FileCall::WriteFile, fault);
        ExtractionCommand command;
        command.commandLetter = 'X';
        command.fileMasks->AddNarrow("*");
        command.AddArchiveName(nullptr, archive.c_str());
        Extractor extractor;
        extractor.ProcessAllArchives(&command);
        ExitProcess(0);
      },
      ::testing::ExitedWithCode(5), "");

  EXPECT_TRUE(scratch::Exists(folder / L"out\\first.txt"));
  EXPECT_FALSE(scratch::Exists(folder / L"out\\big.bin"));
}
