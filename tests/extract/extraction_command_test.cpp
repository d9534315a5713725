// The extraction command's selection rules: mask numbering, exact matches,
// the reserved "__zol_" names, exclusion and inclusion lists, archive names.
#include <gtest/gtest.h>

#include <string.h>

#include "archive/block_headers.h"
#include "extract/extraction_command.h"
#include "support/recording_callbacks.h"

namespace {

struct Entry {
  const char *name;
  bool folder;
};

int32_t Select(ExtractionCommand &command, Entry entry, bool *exact) {
  BlockHeaderRecord header;
  strcpy(header.name, entry.name);
  header.wideName[0] = 0;
  header.flags = entry.folder ? 0x00E0 : 0;
  *exact = false;
  return command.FindMatchingFileMask(&header, exact, 5);
}

}  // namespace

TEST(ExtractionCommand, SelectionTable) {
  struct Row {
    std::vector<const char *> masks, exclusions, inclusions;
    Entry entry;
    int32_t number;
    bool exact;
  };
  const Row rows[] = {
      // The installer's single "*": everything but reserved names, never exact.
      {{"*"}, {}, {}, {"a.txt", false}, 1, false},
      {{"*"}, {}, {}, {"dir\\sub\\file.bin", false}, 1, false},
      {{"*"}, {}, {}, {"docs", true}, 1, false},
      {{"*"}, {}, {}, {"__zol_setup.txt", false}, 0, false},
      {{"*"}, {}, {}, {"dir\\__ZOL_x", false}, 0, false},
      {{"*"}, {}, {}, {"__zo", false}, 1, false},
      {{"*"}, {}, {}, {"*", false}, 1, false},  // a name that spells the mask out
      {{"*.txt"}, {}, {}, {"*.TXT", false}, 1, false},
      // Masks are numbered from 1 in order; the first match decides.
      {{"*.bin", "*.txt", "a.txt"}, {}, {}, {"a.txt", false}, 2, false},
      {{"A.TXT"}, {}, {}, {"a.txt", false}, 1, true},
      {{"b.txt"}, {}, {}, {"a.txt", false}, 0, false},
      // Exclusions win; a folder is excluded by a mask that ends in a separator.
      {{"*"}, {"*.tmp"}, {}, {"x.tmp", false}, 0, false},
      {{"*"}, {"*.tmp"}, {}, {"x.txt", false}, 1, false},
      {{"*"}, {"cache\\"}, {}, {"cache", true}, 0, false},
      {{"*"}, {"cache\\"}, {}, {"cache\\f.txt", false}, 0, false},
      {{"*"}, {"*.tmp"}, {}, {"x.tmp", true}, 1, false},  // wildcard names never exclude folders
      // Inclusions, when present, must match.
      {{"*"}, {}, {"*.txt"}, {"x.txt", false}, 1, false},
      {{"*"}, {}, {"*.txt"}, {"x.bin", false}, 0, false},
      // Unsafe prefixes are gone before exclusion masks see a name.
      {{"*"}, {"up.txt"}, {}, {"..\\..\\up.txt", false}, 0, false},
  };
  recordedUi.Clear();
  int line = 0;
  for (const Row &row : rows) {
    SCOPED_TRACE(line++);
    ExtractionCommand command;
    for (const char *m : row.masks) command.fileMasks->AddNarrow(m);
    for (const char *m : row.exclusions) command.exclusionMasks->AddNarrow(m);
    for (const char *m : row.inclusions) command.inclusionMasks->AddNarrow(m);
    bool exact;
    EXPECT_EQ(Select(command, row.entry, &exact), row.number) << row.entry.name;
    EXPECT_EQ(exact, row.exact) << row.entry.name;
  }
}

TEST(ExtractionCommand, ArchiveNamesInOrderThenFalse) {
  ExtractionCommand command;
  command.AddArchiveName(nullptr, L"C:\\setup.exe");
  command.AddArchiveName("b.zol", L"");
  char narrow[1024];
  wchar_t wide[1024];
  ASSERT_TRUE(command.NextArchiveName(narrow, wide));
  EXPECT_STREQ(narrow, "");
  EXPECT_STREQ(wide, L"C:\\setup.exe");
  ASSERT_TRUE(command.NextArchiveName(narrow, wide));
  EXPECT_STREQ(narrow, "b.zol");
  EXPECT_FALSE(command.NextArchiveName(narrow, wide));
  command.archiveNames->Rewind();
  EXPECT_TRUE(command.NextArchiveName(narrow, wide));

  command.Reset();
  EXPECT_EQ(command.commandLetter, 0);
  EXPECT_EQ(command.archiveNames->count, 0u);
  EXPECT_FALSE(command.NextArchiveName(narrow, wide));
}
