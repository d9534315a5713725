// The extraction run: the archive list, one archive, the progress totals and
// the "nothing extracted" outcome.
//
// The run walks its archive names twice: first only to add up their sizes for
// the progress bar, then to extract. Each archive gets its own ArchiveReader
// on this stack; the decoder and its window belong to the Extractor and
// outlive every archive. Following volumes of a multi-volume archive are only
// looked up and counted; none is ever opened.
#include "extract/extractor.h"

#include <windows.h>

#include <new>
#include <string.h>

#include "archive/archive_reader.h"
#include "core/paths.h"
#include "core/text.h"
#include "errors/error_reporter.h"
#include "errors/messages.h"
#include "extract/extraction_command.h"
#include "fileio/dir_scanner.h"
#include "installer/installer_state.h"
#include "unpack/decompressor.h"

namespace {

// Main header flag 0x10: following volumes use the newer numbering.
const uint16_t kMainNewNumbering = 0x0010;
// Volume names grow by at most five characters per step; stop well before a
// step could outgrow the 1,024-element name buffers.
const size_t kVolumeNameLimit = 1024 - 16;

int64_t SizeOfFile(const char *name, const wchar_t *wideName, bool *exists) {
  FoundEntry found;
  *exists = LookupEntry(name, wideName, &found);
  return *exists ? found.size : 0;
}

}  // namespace

Extractor::Extractor()
    : decompressor(nullptr),
      entriesDone(0),
      entriesMatched(0),
      allMatchesExact(true),
      solidPasswordProven(false),
      entryWritten(false),
      cancelled(false),
      authenticityBlockSeen(false) {
  arcName[0] = 0;
  arcNameW[0] = 0;
  password[0] = 0;
  destName[0] = 0;
  destNameW[0] = 0;
  decompressor = new (std::nothrow) Decompressor(&io);
  if (decompressor == nullptr) ErrorReporter::FailOutOfMemory();
  decompressor->AllocateWindow();
}

Extractor::~Extractor() {
  delete decompressor;
  SecureZeroMemory(password, sizeof(password));
}

void Extractor::ProcessAllArchives(ExtractionCommand *command) {
  cancelled = false;

  // First pass: sizes only, so the progress bar knows the whole run.
  bool exists;
  while (command->NextArchiveName(arcName, arcNameW)) {
    int64_t size = SizeOfFile(arcName, arcNameW, &exists);
    if (exists) io.grandTotal += size;
  }
  command->archiveNames->Rewind();

  while (command->NextArchiveName(arcName, arcNameW)) {
    ProcessArchive(command);
    int64_t size = SizeOfFile(arcName, arcNameW, &exists);
    if (exists) io.processedBefore += size;
  }

  if (entriesDone == 0) {
    // Id 835 has no text: the line stays invisible, the code tells.
    if (!cancelled) ReportMessage(arcNameW, GetMsg(MSG_NOTHING_EXTRACTED));
    ErrorReporter::SetExitCode(10);
  }
}

void Extractor::ProcessArchive(ExtractionCommand *command) {
  ArchiveReader archive(command);
  if (!archive.OpenOrReport(arcName, arcNameW)) {
    ErrorReporter::SetExitCode(6);
    return;
  }
  if (!archive.LocateAndVerify(true)) {
    // Only a file that claims to be an archive by its name is worth a warning.
    if (ExtensionEqualsNarrow(arcName, "zol")) ErrorReporter::SetExitCode(1);
    return;
  }

  if (archive.volume) {
    char nextName[1024];
    wchar_t nextNameW[1024];
    CopyBoundedNarrow(nextName, arcName, 1024);
    CopyBounded(nextNameW, arcNameW, 1024);
    bool oldNumbering = (archive.mainHeader.flags & kMainNewNumbering) == 0;
    int64_t sum = 0;
    while (strlen(nextName) < kVolumeNameLimit && wcslen(nextNameW) < kVolumeNameLimit) {
      AdvanceVolumeName(nextName, 1024, nextNameW, 1024, oldNumbering);
      bool exists;
      int64_t size = SizeOfFile(nextName, nextNameW, &exists);
      if (!exists) break;
      sum += size;
    }
    io.grandTotal += sum;
  }

  BeginArchive(command, &archive);
  for (;;) {
    uint32_t headerSize = archive.ReadBlockHeader();
    if (!ProcessBlock(command, &archive, headerSize)) break;
  }
}

void Extractor::BeginArchive(ExtractionCommand *command, ArchiveReader *archive) {
  io.progressTotal = archive->Length();
  entriesMatched = 0;
  // A password given earlier in the run stays when the command has none.
  if (command->password[0] != 0) CopyBounded(password, command->password, 128);
  io.continuesInNextVolume = 0;
  entryWritten = false;
  authenticityBlockSeen = false;
  allMatchesExact = true;
  solidPasswordProven = false;
  startTime.SetCurrent();
}
