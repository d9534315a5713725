// Output-file creation: the overwrite modes, the replace prompt's answers
// (through the recording callbacks), rename rules, numbered names, and the
// removal of a file that blocks a folder.
#include <gtest/gtest.h>

#include <string.h>

#include "archive/command_settings.h"
#include "extract/output_file.h"
#include "fileio/file_handle.h"
#include "fileio/scratch_folder.h"
#include "support/recording_callbacks.h"

namespace {

// The read-only attribute is set only after the handle is closed, so the write itself never meets
// a read-only file; the content is written without its terminating zero.
void MakeFile(const wchar_t *name, const char *content, bool readOnly = false) {
  HANDLE h = CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written;
  WriteFile(h, content, DWORD(strlen(content)), &written, nullptr);
  CloseHandle(h);
  if (readOnly) SetFileAttributesW(name, FILE_ATTRIBUTE_READONLY);
}

// At most 256 bytes are read, which is plenty for the short "old" and "new" contents; a file that
// cannot be opened reads as "<missing>", so a test can tell an absent file from an empty one.
std::string Content(const wchar_t *name) {
  HANDLE h = CreateFileW(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<missing>";
  char buffer[256];
  DWORD got = 0;
  ReadFile(h, buffer, sizeof(buffer), &got, nullptr);
  CloseHandle(h);
  return std::string(buffer, got);
}

}  // namespace

TEST(CreateOutputFile, ModesAnswersAndRenames) {
  struct Row {
    const char *label;
    bool exists, readOnly;
    int32_t mode;
    const char *answers;
    const wchar_t *renameTo;
    const char *name;      // narrow name given
    bool withWide;         // the same name given as the wide name too
    bool created, skipped;
    const char *finalName;  // the name the buffers hold afterwards
    int prompts;
  };
  // Mode 0 asks through the prompt, 1 replaces without asking even a read-only file, 2 skips, 3
  // picks a numbered name, and an unknown mode such as 7 falls back to asking. The answers string
  // is used one letter per prompt, so "RN" renames onto the taken "a.txt", is asked again and
  // declines, giving two prompts.
  const Row rows[] = {
      {"absent", false, false, 0, "", L"", "a.txt", false, true, false, "a.txt", 0},
      {"missing parent", false, false, 0, "", L"", "sub\\deep\\a.txt", false, true, false,
       "sub\\deep\\a.txt", 0},
      {"no", true, false, 0, "N", L"", "a.txt", false, false, true, "a.txt", 1},
      {"yes", true, false, 0, "Y", L"", "a.txt", false, true, false, "a.txt", 1},
      {"replace read-only without asking", true, true, 1, "", L"", "a.txt", false, true, false,
       "a.txt", 0},
      {"skip mode", true, false, 2, "", L"", "a.txt", false, false, true, "a.txt", 0},
      {"numbered name", true, false, 3, "", L"", "a.txt", false, true, false, "a(1).txt", 0},
      {"rename keeps the folder", true, false, 0, "R", L"b.txt", "a.txt", true, true, false,
       "b.txt", 1},
      {"rename with a path", true, false, 0, "R", L"other\\c.txt", "a.txt", false, true, false,
       "other\\c.txt", 1},
      {"rename onto a taken name asks again", true, false, 0, "RN", L"a.txt", "a.txt", false,
       false, true, "a.txt", 2},
      {"unknown mode asks instead of looping", true, false, 7, "N", L"", "a.txt", false, false,
       true, "a.txt", 1},
      {"yes for all", true, false, 0, "A", L"", "a.txt", false, true, false, "a.txt", 1},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.label);
    // Each row gets a new scratch folder, so a file one row creates never counts as existing in
    // the next.
    ScratchFolder folder(L"create_output");
    recordedUi.Clear();
    recordedUi.overwriteAnswers = row.answers;
    recordedUi.renameTo = row.renameTo;
    // Only "a.txt" is ever made beforehand, so the rename and numbered rows can check at the end
    // that the old file still holds "old".
    if (row.exists) MakeFile(L"a.txt", "old", row.readOnly);

    CommandSettings settings;
    char name[1024];
    wchar_t wide[1024];
    strcpy(name, row.name);
    // The wide copy is passed only when withWide is set; in the "rename keeps the folder" row this
    // proves the wide buffer is rewritten to "b.txt" along with the narrow one.
    MultiByteToWideChar(CP_ACP, 0, row.name, -1, wide, 1024);
    bool skipped = false;
    bool created;
    {
      // The handle is closed and destroyed inside this block, before Content reopens the file with
      // read sharing only.
      FileHandle output;
      created = CreateOutputFile(&settings, &output, name, row.withWide ? wide : nullptr, row.mode,
                                 &skipped, 3, 0, 0);
      if (created) output.Write("new", 3);
      output.Close();
    }
    EXPECT_EQ(created, row.created);
    EXPECT_EQ(skipped, row.skipped);
    EXPECT_STREQ(name, row.finalName);
    if (row.withWide) {
      wchar_t expected[1024];
      MultiByteToWideChar(CP_ACP, 0, row.finalName, -1, expected, 1024);
      EXPECT_STREQ(wide, expected);
    }
    EXPECT_EQ(recordedUi.overwritePrompts, row.prompts);
    wchar_t finalWide[1024];
    MultiByteToWideChar(CP_ACP, 0, row.finalName, -1, finalWide, 1024);
    // A created file must hold "new", a refused one keeps "old" if it existed, and one never made
    // reads "<missing>". For example, the "numbered name" row finds "new" in "a(1).txt" and, on
    // the next line, "old" still in "a.txt".
    EXPECT_EQ(Content(finalWide), created ? "new" : (row.exists ? "old" : "<missing>"));
    if (row.exists && strcmp(row.finalName, "a.txt") != 0) EXPECT_EQ(Content(L"a.txt"), "old");
    // The "A" answer leaves settings.overwriteMode at 1, the same value as the
    // replace-without-asking mode, so files after it are no longer asked about.
    if (std::string(row.label) == "yes for all") EXPECT_EQ(settings.overwriteMode, 1);
  }
}

// With no FileHandle the call creates nothing but deletes the file named "docs", even though it is
// read-only. skipped starts true to prove the call clears it.
TEST(CreateOutputFile, WithoutAFileObjectRemovesTheBlockingFile) {
  ScratchFolder folder(L"create_output_remove");
  recordedUi.Clear();
  MakeFile(L"docs", "a file", true);
  CommandSettings settings;
  char name[1024] = "docs";
  bool skipped = true;
  EXPECT_TRUE(CreateOutputFile(&settings, nullptr, name, nullptr, 0, &skipped, 0, 0, 0));
  EXPECT_FALSE(skipped);
  EXPECT_EQ(GetFileAttributesW(L"docs"), INVALID_FILE_ATTRIBUTES);
}

// "a.txt" and "a(1).txt" both exist, so the first free number is 2. The number goes before the
// last dot of the final path part only ("dir.x\\file" becomes "file(1)"), or at the end when that
// part has no dot.
TEST(MakeNumberedName, FirstFreeNumber) {
  ScratchFolder folder(L"numbered_name");
  MakeFile(L"a.txt", "");
  MakeFile(L"a(1).txt", "");
  MakeFile(L"README", "");
  char name[1024] = "a.txt";
  wchar_t wide[1024] = L"a.txt";
  EXPECT_TRUE(MakeNumberedName(name, wide));
  EXPECT_STREQ(name, "a(2).txt");
  EXPECT_STREQ(wide, L"a(2).txt");
  char plain[1024] = "README";
  EXPECT_TRUE(MakeNumberedName(plain, nullptr));
  EXPECT_STREQ(plain, "README(1)");
  char dotted[1024] = "dir.x\\file";
  EXPECT_TRUE(MakeNumberedName(dotted, nullptr));
  EXPECT_STREQ(dotted, "dir.x\\file(1)");
  char longName[1024];
  memset(longName, 'x', 1015);
  longName[1015] = 0;
  // With a name of 1,015 characters the call returns false instead of making a longer name.
  EXPECT_FALSE(MakeNumberedName(longName, nullptr));
}
