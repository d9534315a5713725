// One block of the archive turned into a file or folder on disk.
//
// Every name that leaves the archive goes through the unsafe-prefix stripping
// before anything is built from it: the narrow name always, the wide name when
// the header carries one (the wide name is what the file system then sees, and
// it may climb where the narrow one looks harmless). The narrow name is the
// one shown in messages.
//
// Solid archives are one decoder stream over all their entries, so an entry
// that is not written (not selected, declined, not creatable) is still decoded
// with its output discarded; in a non-solid archive such an entry is never
// read at all.
#include "extract/extractor.h"

#include <windows.h>

#include <string.h>

#include "archive/archive_reader.h"
#include "core/codepage.h"
#include "core/paths.h"
#include "core/text.h"
#include "errors/error_reporter.h"
#include "errors/messages.h"
#include "extract/extraction_command.h"
#include "extract/output_file.h"
#include "extract/stored_copy.h"
#include "fileio/dir_scanner.h"
#include "fileio/file_handle.h"
#include "fileio/file_system.h"
#include "installer/installer_state.h"
#include "unpack/decompressor.h"

namespace {

// Block types.
const uint32_t kBlockFile = 0x74;
const uint32_t kBlockOldAuthenticity = 0x76;
const uint32_t kBlockNewAuthenticity = 0x79;
const uint32_t kBlockService = 0x7A;
const uint32_t kBlockEnd = 0x7B;

// File flags.
const uint16_t kFlagFromPreviousVolume = 0x0001;
const uint16_t kFlagToNextVolume = 0x0002;
const uint16_t kFlagEncrypted = 0x0004;
const uint16_t kFlagSolid = 0x0010;
const uint16_t kFlagUnicodeName = 0x0200;
const uint16_t kFlagSalt = 0x0400;
const uint16_t kFlagVersionSuffix = 0x0800;

const uint32_t kAttrArchive = 0x20;

// Outputs of this size or more are presized only when the archive could hold
// their packed data at all.
const int64_t kPresizeTrustLimit = 100000000;
// A packed byte may stand for at most 2048 unpacked ones before a presize is
// refused as implausible.
const int kPresizeRatioShift = 11;

// Whether a stored name's last component is only dots and blanks ("." or
// "a\.." once the unsafe prefixes are gone, "...", ".. "): the system reads
// it as the folder the name starts from or one above, so it names no entry
// of its own, and at the top it names the destination itself, which may be
// one of the user's folders.
template <typename Char>
bool NamesAFolderAbove(const Char *name) {
  const Char *end = name;
  while (*end != 0) end++;
  while (end > name && IsPathSeparator(end[-1])) end--;
  const Char *start = end;
  while (start > name && !IsPathSeparator(start[-1])) start--;
  if (start == end) return false;  // an empty name is refused on its own
  for (const Char *p = start; p < end; p++)
    if (*p != '.' && *p != ' ') return false;
  return true;
}

}  // namespace

bool Extractor::ProcessBlock(ExtractionCommand *command, ArchiveReader *archive,
                             uint32_t headerSize) {
  if (headerSize == 0) return false;
  switch (archive->lastBlockType) {
    case kBlockOldAuthenticity:
    case kBlockNewAuthenticity:
      authenticityBlockSeen = true;
      archive->SeekToNextBlock();
      return true;
    case kBlockService:
      if (archive->serviceHeader.NameEquals("AV")) authenticityBlockSeen = true;
      archive->SeekToNextBlock();
      return true;
    case kBlockEnd:
      // Also when the end block announces a next volume: there is no switching.
      return false;
    case kBlockFile:
      return ProcessFileEntry(command, archive);
    default:
      archive->SeekToNextBlock();
      return true;
  }
}

bool Extractor::BuildDestination(ExtractionCommand *command, const char *entryName,
                                 const wchar_t *entryWideName, bool useWide) {
  // A destination prefix plus a stored name that does not fit is refused (the
  // caller treats it as a name that cannot be created), never cut: a cut name
  // could name some other file. So is a name of the folder it starts from or
  // one above: the entry would take over that folder's attributes and times.
  bool fits = !NamesAFolderAbove(entryName) && !(useWide && NamesAFolderAbove(entryWideName));
  size_t prefix = strlen(command->destPath);
  if (prefix + strlen(entryName) >= 1024) {
    fits = false;
    destName[0] = 0;
  } else {
    CopyBoundedNarrow(destName, command->destPath, 1024);
    CopyBoundedNarrow(destName + prefix, entryName, 1024 - prefix);
  }
  destNameW[0] = 0;
  if (useWide) {
    wchar_t prefixW[1024];
    if (command->destPathWide[0] != 0)
      CopyBounded(prefixW, command->destPathWide, 1024);
    else
      NarrowToWide(command->destPath, prefixW, 1024);
    size_t prefixLength = wcslen(prefixW);
    if (prefixLength + wcslen(entryWideName) >= 1024) {
      fits = false;
    } else {
      CopyBounded(destNameW, prefixW, 1024);
      CopyBounded(destNameW + prefixLength, entryWideName, 1024 - prefixLength);
    }
  }
  return fits;
}

void Extractor::ExtractFolder(ExtractionCommand *command, ArchiveReader *archive, bool useWide) {
  BlockHeaderRecord &header = archive->fileHeader;
  wchar_t *wide = useWide ? destNameW : nullptr;
  bool setAttributes = command->noAttributes == 0;
  entriesDone++;

  bool written = MakeFolder(destName, wide, setAttributes, header.attributes) == 0;
  if (!written) {
    bool existed = PathExists(destName, wide);
    if (existed && !IsDirectoryAttr(GetPathAttributes(destName, wide))) {
      // A file stands in the way: the replace prompt decides; a rename answer
      // moves the folder to the new name.
      bool skipped = false;
      CreateOutputFile(command, nullptr, destName, wide, command->overwriteMode, &skipped,
                       uint32_t(uint64_t(header.unpackedSize)),
                       uint32_t(uint64_t(header.unpackedSize) >> 32), header.dosTime);
      existed = false;
    }
    BuildFolderPath(destName, wide, true);
    if (MakeFolder(destName, wide, setAttributes, header.attributes) == 0) {
      written = true;
    } else if (existed) {
      if (setAttributes) SetPathAttributes(destName, wide, header.attributes);
      written = true;
    } else {
      ReportMessage(arcNameW, GetMsg(MSG_CANNOT_CREATE_FOLDER), NarrowToWideTemp(destName));
      ErrorReporter::ShowPathLengthHint(destName, wide);
      ErrorReporter::SetExitCode(9);
    }
  }
  if (written) {
    entryWritten = true;
    SetPathTimes(destName, wide, command->modifiedTimeMode != 0 ? &header.modifiedTime : nullptr,
                 command->createdTimeMode != 0 ? &header.createdTime : nullptr,
                 command->accessedTimeMode != 0 ? &header.accessedTime : nullptr);
  }
}

bool Extractor::ProcessFileEntry(ExtractionCommand *command, ArchiveReader *archive) {
  BlockHeaderRecord &header = archive->fileHeader;

  // F1-F2: early stops.
  entryWritten = false;
  if (authenticityBlockSeen) return false;
  if (command->scanAllEntries == 0 && allMatchesExact &&
      entriesMatched >= command->fileMasks->count)
    return false;

  // F3: names and selection. Masks see the stored name before stripping.
  OemToAnsiInPlace(header.name, sizeof(header.name));
  char entryName[1024];
  wchar_t entryWideName[1024];
  CopyBoundedNarrow(entryName, header.name, 1024);
  entryWideName[0] = 0;
  bool exact = false;
  bool wanted = command->FindMatchingFileMask(&header, &exact, 5) != 0;
  if (wanted && !exact) allMatchesExact = false;

  // F4: safe names. The stripped wide name also gives the narrow name when it
  // converts cleanly; either way the narrow name is stripped last, after any
  // conversion could have turned look-alike characters into separators.
  bool useWide = (header.flags & kFlagUnicodeName) != 0;
  if (useWide) {
    SkipUnsafePathPrefix(header.wideName, entryWideName);
    char converted[1024];
    if (WideToNarrow(entryWideName, converted, 1024) && IsAcceptableNameNarrow(converted))
      CopyBoundedNarrow(entryName, converted, 1024);
  }
  SkipUnsafePathPrefixNarrow(entryName, entryName);

  // F5: a volume label is no file; the next header follows its header.
  if (archive->IsVolumeLabelEntry()) return true;

  // F6: a version-suffixed name is wanted only when a mask names it exactly.
  if ((header.flags & kFlagVersionSuffix) != 0 && command->versionSelect == 0 && !exact)
    wanted = false;

  // F7: position at the entry's packed data.
  archive->MapForeignAttributes();
  io.continuesInNextVolume = (header.flags & kFlagToNextVolume) != 0;
  io.nextVolumeNeeded = 0;
  archive->Seek(archive->nextBlockStart - header.packedSize, FILE_BEGIN);

  // F8-F9.
  bool decodeOnly = false;
  if (!wanted) {
    if (!archive->solid) {
      archive->SeekToNextBlock();
      return true;  // not wanted, hence not counted
    }
    decodeOnly = true;
  }
  if (!ShowExtractingFileName(entryName, entryWideName, false, false, decodeOnly)) return false;

  // F10: the password, asked once per run.
  if ((header.flags & kFlagEncrypted) != 0 && password[0] == 0 &&
      !AskPasswordForwarder(1, entryName, entryWideName, password, 128)) {
    LogError(nullptr);
    LogError(GetMsg(MSG_WRONG_PASSWORD), NarrowToWideTemp(entryName));
    cancelled = true;
    return false;
  }

  // F11-F12.
  bool nameFits = BuildDestination(command, entryName, entryWideName, useWide);
  wchar_t *wide = useWide ? destNameW : nullptr;
  bool extract = !decodeOnly && (header.flags & kFlagFromPreviousVolume) == 0;

  // F13: freshen and update.
  if (extract && nameFits && (command->freshenOnly || command->updateNewer)) {
    FoundEntry target;
    if (LookupEntry(destName, wide, &target)) {
      if (target.modifiedTime.IsNewerOrEqual(header.modifiedTime)) {
        // A folder made or changed during this run is still handled.
        if (!target.isFolder || target.modifiedTime.IsOlderThan(startTime)) extract = false;
      }
    } else if (command->freshenOnly) {
      extract = false;
    }
  }

  // F14: unknown method, reported also for entries that are only decoded.
  if (header.unpackVersion != 29 && header.unpackVersion != 36 && header.method != '0') {
    ReportMessage(arcNameW, GetMsg(MSG_UNKNOWN_METHOD), NarrowToWideTemp(entryName));
    ErrorReporter::SetExitCode(1);
    extract = false;
  }

  uint32_t sizeLow = uint32_t(uint64_t(header.unpackedSize));
  uint32_t sizeHigh = uint32_t(uint64_t(header.unpackedSize) >> 32);

  // F15: folders. The next header is read where the folder's data would begin.
  if (archive->IsDirectoryEntry()) {
    if (extract) {
      if (nameFits) {
        ExtractFolder(command, archive, useWide);
      } else {
        entriesDone++;
        ReportMessage(arcNameW, GetMsg(MSG_CANNOT_CREATE_FOLDER), NarrowToWideTemp(entryName));
        ErrorReporter::SetExitCode(9);
      }
    }
    return true;
  }

  // F16: files.
  FileHandle output;
  if (extract) {
    bool skipped = false;
    if (nameFits && CreateOutputFile(command, &output, destName, wide, command->overwriteMode,
                                     &skipped, sizeLow, sizeHigh, header.dosTime)) {
      // created
    } else if (skipped) {
      extract = false;
    } else {
      ErrorReporter::ShowCannotCreate(arcName, arcNameW, nameFits ? destName : entryName,
                                      nameFits ? wide : nullptr);
      ErrorReporter::SetExitCode(9);
      extract = false;
      if (nameFits && !IsAcceptableNameNarrow(destName)) {
        // One retry under the narrow name with the refused characters replaced.
        ReportMessage(arcNameW, GetMsg(MSG_NARROW_NAME_RETRY));
        ReplaceBadNameCharsNarrow(destName);
        BuildFolderPath(destName, nullptr, true);
        wide = nullptr;
        if (CreateOutputFile(command, &output, destName, nullptr, command->overwriteMode,
                             &skipped, sizeLow, sizeHigh, header.dosTime))
          extract = true;
        else
          ErrorReporter::ShowCannotCreate(arcName, arcNameW, destName, nullptr);
      }
    }
  }

  if (!extract) {
    if (!archive->solid) {
      if (wanted) entriesMatched++;
      archive->SeekToNextBlock();
      return true;
    }
    // Still decoded, so the solid stream stays in step. An entry already shown
    // as skipped keeps its line.
    if (!decodeOnly && !ShowExtractingFileName(entryName, entryWideName, false, false, true))
      return false;
    decodeOnly = true;
  }

  if (!decodeOnly) {
    // A device or pipe would swallow or block the data: the write error.
    if (output.IsStreamDevice()) {
      ReportMessage(arcNameW, GetMsg(MSG_WRITE_FAILED_OUTPUT));
      ErrorReporter::FailWrite(arcName, arcNameW, output.name, output.wideName);
    }
    entriesDone++;
  }

  // F16.4-F16.8: decode.
  bool encrypted = (header.flags & kFlagEncrypted) != 0;
  io.packedRead = 0;
  io.unpackedWritten = 0;
  io.packedCrc = 0xFFFFFFFF;
  io.unpackedCrc = 0xFFFFFFFF;
  io.RecordCipherMethod(encrypted ? header.unpackVersion : 0, password,
                        (header.flags & kFlagSalt) != 0 ? header.salt : nullptr, false, false);
  io.packedLeft = header.packedSize;
  io.BindFiles(archive, &output);
  io.testMode = decodeOnly;
  io.skipUnpackedCrc = decodeOnly;

  const bool presized = !decodeOnly && !archive->headerCorrupt &&
                       int64_t(uint64_t(header.packedSize) << kPresizeRatioShift) > header.unpackedSize &&
                       (header.unpackedSize < kPresizeTrustLimit || archive->Length() > header.packedSize);
  if (presized) output.Presize(header.unpackedSize);

  output.deleteAllowed = command->keepDamaged == 0;

  if ((header.flags & kFlagFromPreviousVolume) == 0) {
    if (header.method == '0') {
      CopyStoredData(&io, header.unpackedSize);
    } else {
      decompressor->expectedSize = header.unpackedSize;
      decompressor->Decompress(header.unpackVersion, (header.flags & kFlagSolid) != 0);
    }
  }
  archive->SeekToNextBlock();

  // F16.9-F16.11: the CRC check.
  bool crcOk = io.unpackedCrc == ~header.dataCrc;
  if ((header.flags & kFlagSolid) == 0)
    solidPasswordProven = false;
  else if (header.method != '0' && header.unpackedSize > 0 && crcOk)
    solidPasswordProven = true;

  bool crcFailed = false;
  if (!decodeOnly && !crcOk) {
    uint32_t id = encrypted && !solidPasswordProven ? MSG_CRC_FAILED_ENCRYPTED : MSG_CRC_FAILED;
    ReportMessage(arcNameW, GetMsg(id), NarrowToWideTemp(entryName));
    ErrorReporter::SetExitCode(3);
    crcFailed = true;
  }

  // F16.12: finish. A damaged output stays open and unfinished, so that the
  // output object deletes it when it goes (unless damaged files are kept).
  if (!decodeOnly) {
    uint32_t attributes = header.attributes;
    if (command->clearArchiveAttr) attributes &= ~kAttrArchive;
    // The file holds exactly the bytes written, which the CRC covered: data
    // that ended before the size its header gave leaves no tail of zeros
    // from the presize (without one the file would end there as well).
    if ((crcFailed && command->keepDamaged) || (presized && io.unpackedWritten < header.unpackedSize))
      output.TruncateHere();
    if (!crcFailed || command->keepDamaged) {
      output.SetTimes(command->modifiedTimeMode != 0 ? &header.modifiedTime : nullptr,
                      command->createdTimeMode != 0 ? &header.createdTime : nullptr,
                      command->accessedTimeMode != 0 ? &header.accessedTime : nullptr);
      output.Close();
      if (!command->noAttributes) SetPathAttributes(output.name, output.wideName, attributes);
      entryWritten = true;
    }
  }

  // F17.
  if (wanted) entriesMatched++;
  return io.nextVolumeNeeded == 0;
}
