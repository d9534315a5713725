// The extraction command: settings, command letter, mask lists, archive names.
//
// Selection is by narrow names only (masks have empty wide halves). An entry
// name of 1,024 characters or more is never selected: it could not be held by
// the destination buffers anyway. Exclusion and inclusion lists stay empty in
// the installer's run but keep their rules, since they decide about folders
// as well as files.
#include "extract/extraction_command.h"

#include <new>
#include <string.h>

#include "archive/block_headers.h"
#include "core/mask_match.h"
#include "core/name_pair_list.h"
#include "core/paths.h"
#include "core/text.h"
#include "errors/error_reporter.h"

static_assert(sizeof(char) == 1, "masks are byte strings");

namespace {

// Flags 0xE0 all set: the entry is a folder.
const uint16_t kFolderFlags = 0x00E0;

NamePairList *NewList() {
  NamePairList *list = new (std::nothrow) NamePairList();
  if (list == nullptr) ErrorReporter::FailOutOfMemory();
  return list;
}

void DeleteList(NamePairList *&list) {
  if (list == nullptr) return;
  list->FreeStorage();
  delete list;
  list = nullptr;
}

}  // namespace

ExtractionCommand::ExtractionCommand()
    : commandLetter(0),
      fileMasks(nullptr),
      exclusionMasks(nullptr),
      inclusionMasks(nullptr),
      archiveNames(nullptr) {
  Reset();
}

ExtractionCommand::~ExtractionCommand() { FreeLists(); }

void ExtractionCommand::Reset() {
  FreeLists();
  commandLetter = 0;
  fileMasks = NewList();
  exclusionMasks = NewList();
  inclusionMasks = NewList();
  archiveNames = NewList();
}

void ExtractionCommand::FreeLists() {
  DeleteList(fileMasks);
  DeleteList(exclusionMasks);
  DeleteList(inclusionMasks);
  DeleteList(archiveNames);
}

void ExtractionCommand::AddArchiveName(const char *narrowName, const wchar_t *wideName) {
  archiveNames->Add(narrowName, wideName);
}

bool ExtractionCommand::NextArchiveName(char *narrowName, wchar_t *wideName) {
  return archiveNames->GetNextCopy(narrowName, wideName, 1024);
}

int32_t ExtractionCommand::FindMatchingFileMask(const BlockHeaderRecord *header, bool *exact,
                                                uint32_t matchMode) {
  if (strlen(header->name) >= 1024 || wcslen(header->wideName) >= 1024) return 0;
  bool isFolder = (header->flags & kFolderFlags) == kFolderFlags;
  if (IsExcluded(header->name, isFolder, true)) return 0;

  fileMasks->Rewind();
  char mask[1024];
  for (int32_t number = 1; fileMasks->GetNextNarrowCopy(mask, 1024); number++) {
    if (NameMatchesMask(mask, header->name, matchMode)) {
      // A mask with wildcards selects by pattern: a name that spells the
      // pattern out ("*") is no exact hit, or it would end the archive early.
      if (exact != nullptr)
        *exact = !ContainsWildcards(mask, nullptr) && CompareNoCaseNarrow(mask, header->name) == 0;
      return number;
    }
  }
  return 0;
}

bool ExtractionCommand::IsExcluded(const char *narrowName, bool isFolder, bool checkInclusion) {
  if (MatchesMaskList(exclusionMasks, isFolder, narrowName, 5)) return true;
  if (checkInclusion && inclusionMasks->count > 0)
    return !MatchesMaskList(inclusionMasks, isFolder, narrowName, 5);
  return false;
}

bool ExtractionCommand::MatchesMaskList(NamePairList *list, bool isFolder, const char *narrowName,
                                        uint32_t matchMode) {
  const char *name = SkipUnsafePathPrefixNarrow(narrowName, nullptr);

  list->Rewind();
  // One more byte than a list copy can fill, so "*" can always be appended.
  char mask[1024 + 1];
  while (list->GetNextNarrowCopy(mask, 1024)) {
    char *last = LastCharPointerNarrow(mask);
    if (*last != 0 && IsPathSeparator(*last)) {
      if (isFolder) {
        *last = 0;
      } else {
        size_t length = strlen(mask);
        mask[length] = '*';
        mask[length + 1] = 0;
      }
    } else if (isFolder && ContainsWildcards(FileNamePartNarrow(mask), nullptr)) {
      // A wildcard file-name part selects files, never a folder.
      continue;
    }

    // "*\name" masks match at any depth: give the name a leading ".\".
    char dotted[2 + 1024];
    const char *compared = name;
    if (mask[0] == '*' && IsPathSeparator(mask[1])) {
      dotted[0] = '.';
      dotted[1] = '\\';
      CopyBoundedNarrow(dotted + 2, name, 1024);
      compared = dotted;
    }
    if (NameMatchesMask(SkipUnsafePathPrefixNarrow(mask, nullptr), compared, matchMode))
      return true;
  }
  return false;
}
