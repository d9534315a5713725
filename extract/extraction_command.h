// The description of one extraction run: the operation settings, the command
// letter, the masks that select entries and the archives to walk.
//
// The installer fills one such object per process (command 'X', the mask "*",
// its own file as the only archive) and hands it to the Extractor, which asks
// it two things: which archive comes next, and whether a mask selects an
// entry. Masks are narrow (ANSI) strings and are matched against narrow names
// after their unsafe prefixes are removed, so a stored name can never be
// selected through a path that climbs out of the destination.
#pragma once

#include <stdint.h>

#include "archive/command_settings.h"
#include "core/name_pair_list.h"

struct BlockHeaderRecord;

// No virtual operations. The four lists are owned heap objects with one read
// cursor each; every walk of a mask list rewinds it first.
class ExtractionCommand : public CommandSettings {
 public:
  ExtractionCommand();
  ~ExtractionCommand();

  void Reset();
  void FreeLists();

  void AddArchiveName(const char *narrowName, const wchar_t *wideName);
  // Next archive into two 1024-element buffers; false after the last one.
  bool NextArchiveName(char *narrowName, wchar_t *wideName);

  // 0 when no mask selects the entry, else the 1-based number of the first
  // mask that does; exact (when given) tells whether that mask equals the name.
  int32_t FindMatchingFileMask(const BlockHeaderRecord *header, bool *exact, uint32_t matchMode);
  bool IsExcluded(const char *narrowName, bool isFolder, bool checkInclusion);
  bool MatchesMaskList(NamePairList *list, bool isFolder, const char *narrowName,
                       uint32_t matchMode);

  char commandLetter;
  NamePairList *fileMasks;
  NamePairList *exclusionMasks;
  NamePairList *inclusionMasks;
  NamePairList *archiveNames;

 private:
  ExtractionCommand(const ExtractionCommand &) = delete;
  ExtractionCommand &operator=(const ExtractionCommand &) = delete;
};
