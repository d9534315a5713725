// The translation table: finding the block in a file (search windows, the
// archive boundary, the file's end), reading it within its limits, the
// rules of its lines and escapes, GetMsg translated, the scale entry and the
// right-to-left switch.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "errors/error_reporter.h"
#include "errors/language_table.h"
#include "errors/messages.h"
#include "fileio/scratch_folder.h"
#include "installer/installer_state.h"
#include "support/recording_callbacks.h"
#include "translation_test_util.h"

namespace {

using namespace translation_test;
using zoltest::TranslationBlock;
using zoltest::TranslationKey;
using zoltest::TranslationLine;

// Marks a case field as absent; npos can never be a real offset inside a test file, so it cannot
// be mistaken for a placement at some position.
constexpr size_t kNone = std::string::npos;
// The key of message "Error" (id 126), as written in blocks.
const std::string kErrorKey = "664abaa4";

// Each test starts from the same installer globals, so results do not depend on what an earlier
// test left behind.
class LanguageTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both module handles point at the running test executable, so any lookup made through them
    // uses this process's own image.
    InstallerState::instance = GetModuleHandleW(nullptr);
    InstallerState::resourceModule = InstallerState::instance;
    InstallerState::userCancelled = false;
    // Emptied before each test, so counts such as the single message expected in
    // GetMsgGivesTheTranslatedText see only that test's output.
    recordedUi.Clear();
  }
  ScratchFolder folder{L"translation"};
};

TEST_F(LanguageTableTest, KeysAreTheCrcOfKindContextAndText) {
  // The tool's keys agree with the documented examples ...
  EXPECT_EQ(kErrorKey, TranslationKey('s', "", "Error"));
  // Empty text with context STARTDLG is the dialog's scale entry; DialogScaleEntry writes this
  // same literal key and reads 120*110 back.
  EXPECT_EQ("3478d231", TranslationKey('$', "STARTDLG", ""));
  // The key DetectRtl looks for; RightToLeftSwitch writes it literally and expects only the exact
  // value RTL to switch the layout.
  EXPECT_EQ("50a17ae8", TranslationKey('$', "LTR", "LTR"));
  // ... and the table computes the same keys from wide texts.
  LanguageTable table;
  // Three lines carry literal keys and one is built by TranslationLine, so the table must derive
  // the LICENSEDLG key from wide texts the same way the tool does.
  Load(table, FileWithBlock({kErrorKey + "=\"Fehler\"", "3478d231=\"120*110\"",
                             "50a17ae8=\"RTL\"",
                             TranslationLine('$', "LICENSEDLG", "Accept", "Annehmen")}));
  ASSERT_TRUE(table.IsLoaded());
  EXPECT_EQ(L"Fehler", Translated(table, L"Error"));
  EXPECT_EQ(L"120*110", Translated(table, L"", '$', L"STARTDLG"));
  EXPECT_EQ(L"RTL", Translated(table, L"LTR", '$', L"LTR"));
  EXPECT_EQ(L"Annehmen", Translated(table, L"Accept", '$', L"LICENSEDLG"));
  // Kind and context are part of the key.
  EXPECT_EQ(L"Error", Translated(table, L"Error", '$', nullptr));
  EXPECT_EQ(L"Accept", Translated(table, L"Accept", '$', L"STARTDLG"));
  EXPECT_EQ(L"Accept", Translated(table, L"Accept", 's', nullptr));
}

TEST_F(LanguageTableTest, NoBlockLeavesEveryTextAsItIs) {
  LanguageTable table;
  // Filler is relied on never to contain the block marker, so 50,000 bytes of it leave the table
  // unloaded.
  Load(table, Filler(50000));
  EXPECT_FALSE(table.IsLoaded());
  EXPECT_EQ(nullptr, table.FindEntry(L"664abaa4"));
  EXPECT_EQ(L"Error", Translated(table, L"Error"));
  // The last argument is the output capacity in wide characters including the terminator: 4 leaves
  // room for "Err" plus NUL.
  EXPECT_EQ(L"Err", Translated(table, L"Error", 's', nullptr, 4));  // bounded copy
  wchar_t same[16] = L"Cancel";
  // Source and destination are the same buffer; the untranslated path must leave the text intact
  // rather than damage it by copying onto itself.
  table.Translate(same, same, 16, '$', L"STARTDLG");
  EXPECT_STREQ(L"Cancel", same);
  int32_t x = 0, y = 0;
  // Even when it reports no scaling, GetDialogScale writes 100 to both outputs, so a caller always
  // gets a usable percentage.
  EXPECT_FALSE(table.GetDialogScale(L"STARTDLG", &x, &y));
  EXPECT_EQ(100, x);
  EXPECT_EQ(100, y);
  table.DetectRtl();
  EXPECT_FALSE(table.rightToLeft);

  LanguageTable missing;
  // A file that cannot be opened is handled like one without a block: the table simply stays
  // empty.
  missing.LoadFromFile(L"no-such-file.exe");
  EXPECT_FALSE(missing.IsLoaded());
}

// Where a block may stand: the windows of 8,192 bytes that overlap by 16,
// their number, the archive that ends the search.
TEST_F(LanguageTableTest, BlockIsFoundWithinTheSearchedRangeBeforeTheArchive) {
  // Windows start every 8,176 bytes (8,192 minus the 16 of overlap), so the 128th and last starts
  // at 127 * 8176 = 1,038,352 and ends at 1,046,544. An ANSI block may start up to 16 bytes before
  // that end (1,046,528) and a UTF-16 block up to 32 bytes before it (1,046,512); one byte further
  // is never found.
  struct Case {
    const char *what;
    size_t blockAt;    // kNone: no block
    bool utf16;
    size_t archiveAt;  // first six bytes of the archive marker; kNone: none
    bool found;
  } cases[] = {
      {"no block at all", kNone, false, kNone, false},
      {"ANSI at the start", 0, false, kNone, true},
      {"UTF-16 at the start", 0, true, kNone, true},
      {"ANSI at an odd offset", 4097, false, kNone, true},
      {"UTF-16 at an odd offset", 4097, true, kNone, true},
      {"ANSI at the first window's last offset", 8176, false, kNone, true},
      {"ANSI straddling the first two windows", 8180, false, kNone, true},
      {"UTF-16 32 bytes before the first window's end", 8160, true, kNone, true},
      {"UTF-16 31 bytes before the first window's end", 8161, true, kNone, true},
      {"UTF-16 24 bytes before the first window's end", 8168, true, kNone, true},
      {"UTF-16 17 bytes before the first window's end", 8175, true, kNone, true},
      {"UTF-16 straddling the first two windows", 8180, true, kNone, true},
      {"UTF-16 at the start of the last window", 127 * 8176, true, kNone, true},
      {"UTF-16 carried into the last window", 127 * 8176 - 8, true, kNone, true},
      {"ANSI at the last offset searched", 1046528, false, kNone, true},
      {"ANSI one byte further", 1046529, false, kNone, false},
      {"UTF-16 at the last offset searched", 1046512, true, kNone, true},
      {"UTF-16 one byte further", 1046513, true, kNone, false},
      {"block before the archive", 100, false, 5000, true},
      {"UTF-16 block right before the archive", 100, true, 172, true},
      {"block after the archive", 9000, false, 5000, false},
      {"UTF-16 block after the archive", 9000, true, 5000, false},
      {"block one byte after the archive marker", 106, false, 100, false},
      {"archive marker straddling two windows", 20000, false, 8180, false},
      {"archive far past the block", 1000000, false, 1040000, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Bytes block = TranslationBlock({kErrorKey + "=\"Fehler\""}, c.utf16);
    size_t size = 50000;
    // The file always extends 4,096 filler bytes past the block and past the marker, so neither
    // touches the file's end, whose own rule FileEndAndTinyFiles checks.
    if (c.blockAt != kNone) size = std::max(size, c.blockAt + block.size() + 4096);
    if (c.archiveAt != kNone) size = std::max(size, c.archiveAt + 4096);
    Bytes file = Filler(size);
    if (c.blockAt != kNone) std::copy(block.begin(), block.end(), file.begin() + c.blockAt);
    if (c.archiveAt != kNone) {
      Bytes marker = zoltest::Marker();
      // Only the first six marker bytes are written; the cases show six are enough to end the
      // search, even where they straddle two windows at 8,180.
      std::copy(marker.begin(), marker.begin() + 6, file.begin() + c.archiveAt);
    }
    LanguageTable table;
    Load(table, file);
    EXPECT_EQ(c.found, table.IsLoaded());
    // Each case checks the lookup as well, so a block found but misread still fails.
    EXPECT_EQ(c.found ? L"Fehler" : L"Error", Translated(table, L"Error"));
  }
}

// The bare marker must begin at least 16 bytes before the file's end: with the 13-byte marker, 3
// trailing bytes give exactly 16 and load, 2 give 15 and do not, and the marker alone never loads.
TEST_F(LanguageTableTest, FileEndAndTinyFiles) {
  const std::string marker = zoltest::TranslationMarker();
  struct Case {
    const char *what;
    size_t before, after;  // filler bytes around the bare marker
    bool found;
  } cases[] = {
      {"marker 16 bytes before the end", 100, 3, true},
      {"marker 15 bytes before the end", 100, 2, false},
      {"file of the marker alone", 0, 0, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Bytes file = Filler(c.before);
    file.insert(file.end(), marker.begin(), marker.end());
    Bytes tail = Filler(c.after);
    file.insert(file.end(), tail.begin(), tail.end());
    LanguageTable table;
    Load(table, file);
    EXPECT_EQ(c.found, table.IsLoaded());
  }
  LanguageTable empty;
  Load(empty, Bytes());
  EXPECT_FALSE(empty.IsLoaded());
}

// A block's text after the 13-byte marker, its form and its end, and what a
// lookup gives.
struct ContentCase {
  const char *what;
  std::string afterMarker;
  bool utf16;
  // Without this, the block runs to the end of the file.
  bool terminated;   // a NUL closes the block, filler follows
  const wchar_t *source;
  std::wstring expected;
  // Output capacity in wide characters, terminator included.
  uint32_t size;
};

// Builds the marker followed by the case's text, as plain bytes or as UTF-16LE; a terminated block
// gets one NUL character (one or two bytes) and then 64 filler bytes, so the block ends before the
// file does.
void CheckContents(const std::vector<ContentCase> &cases) {
  for (const ContentCase &c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = zoltest::TranslationMarker() + c.afterMarker;
    Bytes file = c.utf16 ? zoltest::Utf16LeFromUtf8(text) : Bytes(text.begin(), text.end());
    if (c.terminated) {
      file.insert(file.end(), c.utf16 ? 2 : 1, 0);
      Bytes tail = Filler(64);
      file.insert(file.end(), tail.begin(), tail.end());
    }
    LanguageTable table;
    Load(table, file);
    ASSERT_TRUE(table.IsLoaded());
    EXPECT_EQ(c.expected, Translated(table, c.source, 's', nullptr, c.size));
  }
}

// A line counts only if it begins with eight lower-case hex digits, then =, then a quote; the text
// runs to the last quote on the line, so inner quotes stay and a trailing remark is dropped. The
// first matching line wins, and the marker line itself holds no entry.
TEST_F(LanguageTableTest, EntryLinesFollowTheirForm) {
  const std::string k = kErrorKey;
  CheckContents({
      {"plain entry", "*\r\n" + k + "=\"Fehler\"\r\n", false, true, L"Error", L"Fehler", 512},
      {"remark after the closing quote", "*\r\n" + k + "=\"Fehler\" ; German\r\n", false, true,
       L"Error", L"Fehler", 512},
      {"quote marks inside the text", "*\r\n" + k + "=\"Sag \"hallo\" jetzt\"\r\n", false, true,
       L"Error", L"Sag \"hallo\" jetzt", 512},
      {"upper-case key never matches", "*\r\n664ABAA4=\"Fehler\"\r\n", false, true, L"Error",
       L"Error", 512},
      {"repeated key: the first line counts",
       "*\r\n" + k + "=\"Erste\"\r\n" + k + "=\"Zweite\"\r\n", false, true, L"Error", L"Erste", 512},
      {"malformed lines are passed over",
       "*\r\n " + k + "=\"a\"\r\n" + k + " =\"b\"\r\n" + k + "=c\"\r\n" + k +
           "0=\"d\"\r\n; " + k + "=\"e\"\r\n" + k + "=\"Fehler\"\r\n",
       false, true, L"Error", L"Fehler", 512},
      {"nine hex digits are no key", "*\r\n" + k + "0=\"x\"\r\n", false, true, L"Error", L"Error",
       512},
      {"CR, LF and blank lines all separate", "*\rjunk\n\n\r\r" + k + "=\"Fehler\"\n", false,
       true, L"Error", L"Fehler", 512},
      {"no entry in the marker line", "*" + k + "=\"x\"\r\n", false, true, L"Error", L"Error",
       512},
      {"an entry of the other kind", "*\r\n" + TranslationLine('$', "", "Error", "x") + "\r\n",
       false, true, L"Error", L"Error", 512},
      {"text without a closing quote runs to the line end", "*\r\n" + k + "=\"Fehler\r\nx\r\n",
       false, true, L"Error", L"Fehler", 512},
      {"empty translation", "*\r\n" + k + "=\"\"\r\n", false, true, L"Error", L"", 512},
      {"UTF-16 block", "*\r\n" + k + "=\"\xC3\x96" "ffnen\"\r\n", true, true, L"Error",
       L"\u00D6ffnen", 512},
      {"UTF-16 block, remark after the quote", "*\r\n" + k + "=\"\xD7\xA9\xD7\x92\xD7\x99\xD7\x90\xD7\x94\" x\r\n",
       true, true, L"Error", L"\u05E9\u05D2\u05D9\u05D0\u05D4", 512},
  });
}

TEST_F(LanguageTableTest, EscapesInsideTheBlock) {
  const std::string k = kErrorKey;
  CheckContents({
      {"escaped quote mark", "*\r\n" + k + "=\"Sag \\\"hallo\\\"\"\r\n", false, true, L"Error",
       L"Sag \"hallo\"", 512},
      {"escaped backslash", "*\r\n" + k + "=\"C:\\\\Ordner\"\r\n", false, true, L"Error",
       L"C:\\Ordner", 512},
      {"escaped n, r and t", "*\r\n" + k + "=\"a\\nb\\rc\\td\"\r\n", false, true, L"Error",
       L"a\nb\rc\td", 512},
      {"escaped line end is no line end", "*\r\n" + k + "=\"eins\\r\\nzwei\"\r\n", false, true,
       L"Error", L"eins\r\nzwei", 512},
      {"backslash before another character stays", "*\r\n" + k + "=\"a\\qb\\\"\r\n", false,
       true, L"Error", L"a\\qb", 512},
      {"escapes in a UTF-16 block", "*\r\n" + k + "=\"\\\"x\\\"\\ny\"\r\n", true, true, L"Error",
       L"\"x\"\ny", 512},
      {"escaped key characters are no key", "*\r\n\\" + k + "=\"x\"\r\n", false, true, L"Error",
       L"Error", 512},
  });
}

// Cut-short blocks still yield their entries: an unterminated last line gives at most 255
// characters, a terminated one is cut to the output (512 leaves 511), and a NUL inside the block
// ends it, hiding every line after it.
TEST_F(LanguageTableTest, BlocksCutShortAreReadUpToTheirEnd) {
  const std::string k = kErrorKey;
  const std::string a300(300, 'a');
  CheckContents({
      {"last line without a line end", "*\r\n" + k + "=\"Fehler\"", false, false, L"Error",
       L"Fehler", 512},
      {"last line without its closing quote", "*\r\n" + k + "=\"Fehler", false, false,
       L"Error", L"Fehler", 512},
      {"last line ended by the NUL", "*\r\n" + k + "=\"Fehler\"", false, true, L"Error",
       L"Fehler", 512},
      {"last line gives at most 255 characters", "*\r\n" + k + "=\"" + a300 + "\"", false,
       false, L"Error", std::wstring(255, L'a'), 512},
      {"UTF-16 last line gives at most 255 characters", "*\r\n" + k + "=\"" + a300 + "\"", true,
       false, L"Error", std::wstring(255, L'a'), 512},
      {"over-long line is cut to the output", "*\r\n" + k + "=\"" + std::string(600, 'b') + "\"\r\n",
       false, true, L"Error", std::wstring(511, L'b'), 512},
      {"small output", "*\r\n" + k + "=\"Fehler\"\r\n", false, true, L"Error", L"Feh", 4},
      {"NUL ends an ANSI block", std::string("*\r\n\0\r\n", 6) + k + "=\"Fehler\"\r\n", false,
       true, L"Error", L"Error", 512},
      {"NUL character ends a UTF-16 block", std::string("*\r\n\0\r\n", 6) + k + "=\"Fehler\"\r\n",
       true, true, L"Error", L"Error", 512},
  });
}

// The block's size limits: 524,288 bytes from the marker, 262,144 characters
// of text. Entries past a limit are not found; an entry that the limit cuts
// yields what lies before the cut.
TEST_F(LanguageTableTest, BlockLimits) {
  // entryAt counts characters from the marker's first byte. For the cut cases, the key, =, quote
  // and "Fehler" take 8 + 1 + 1 + 6 = 16 characters, so an entry at 262,144 - 16 ends exactly at
  // the limit and yields "Fehler". In UTF-16 that same index lies at byte 524,256, leaving 32
  // bytes: the byte limit cuts at the same point.
  struct Case {
    const char *what;
    bool utf16;
    size_t entryAt;        // character index of the entry line
    std::wstring expected; // translation of "Error"
  } cases[] = {
      {"ANSI entry well inside", false, 200000, L"Fehler-ganz"},
      {"ANSI entry past 262,144 characters", false, 262144 + 10, L"Error"},
      {"ANSI entry cut by the character limit", false, 262144 - 16, L"Fehler"},
      {"ANSI entry past 524,288 bytes", false, 524288 + 100, L"Error"},
      {"UTF-16 entry well inside", true, 200000, L"Fehler-ganz"},
      {"UTF-16 entry cut by the byte limit", true, 262144 - 16, L"Fehler"},
      {"UTF-16 entry past 524,288 bytes", true, 262144 + 10, L"Error"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = zoltest::TranslationMarker() + "*\r\n";
    while (text.size() + 102 < c.entryAt) text += "; " + std::string(96, 'c') + "\r\n";
    text += std::string(c.entryAt - text.size() - 2, ';') + "\r\n";
    ASSERT_EQ(c.entryAt, text.size());
    text += kErrorKey + "=\"Fehler-ganz\"\r\n";
    while (text.size() < 700000) text += "; " + std::string(96, 'c') + "\r\n";
    Bytes file = c.utf16 ? zoltest::Utf16LeFromUtf8(text) : Bytes(text.begin(), text.end());
    LanguageTable table;
    Load(table, file);
    ASSERT_TRUE(table.IsLoaded());
    // length stays within kMaxTextLength even though far more text follows the marker.
    EXPECT_LE(table.length, LanguageTable::kMaxTextLength);
    EXPECT_EQ(c.expected, Translated(table, L"Error"));
  }
}

// FindEntry skips the line without an opening quote and returns a pointer to the start of the next
// line with the same key; an upper-case lookup key matches nothing.
TEST_F(LanguageTableTest, FindEntryWantsKeyEqualsQuote) {
  LanguageTable table;
  Load(table, FileWithBlock({"0000000a=x", "0000000a=\"y\"", "0000000b=\"z\""}));
  const wchar_t *line = table.FindEntry(L"0000000a");
  ASSERT_NE(nullptr, line);
  // Twelve characters: the 8-digit key, =, quote, y and the closing quote.
  EXPECT_EQ(0, wcsncmp(line, L"0000000a=\"y\"", 12));
  EXPECT_EQ(nullptr, table.FindEntry(L"0000000c"));
  EXPECT_EQ(nullptr, table.FindEntry(L"0000000A"));
}

TEST_F(LanguageTableTest, GetMsgGivesTheTranslatedText) {
  // Written as a UTF-16 block, so the non-ASCII translation reaches GetMsg as wide characters.
  std::wstring path = WriteTestFile(
      FileWithBlock({kErrorKey + "=\"Fehler\"",
                     TranslationLine('s', "", "Cannot open %s", "\xD7\x9C\xD7\x90 %s"),
                     TranslationLine('$', "", "Read error", "nicht so")},
                    true),
      L"translated.bin");
  languageTable.LoadFromFile(path.c_str());
  ASSERT_TRUE(languageTable.IsLoaded());
  EXPECT_STREQ(L"Fehler", GetMsg(126));
  EXPECT_STREQ(L"\u05DC\u05D0 %s", GetMsg(109));
  EXPECT_STREQ(L"Read error", GetMsg(117));        // a dialog-kind entry is no message
  EXPECT_STREQ(L"File close error", GetMsg(118));  // no entry
  // The prompt formats the translated message 109 with the file name, so the recorded text shows
  // the translation with %s filled in.
  ErrorReporter::ShowCannotOpenFile(nullptr, L"setup.dat");
  ASSERT_EQ(1u, recordedUi.messages.size());
  EXPECT_EQ(L"\u05DC\u05D0 setup.dat", recordedUi.messages[0]);

  // A file without a block empties the table again.
  languageTable.LoadFromFile(WriteTestFile(Filler(100), L"plain.bin").c_str());
  EXPECT_FALSE(languageTable.IsLoaded());
  EXPECT_STREQ(L"Error", GetMsg(126));
}

// Message texts are formats that callers fill with the English text's
// arguments: a translation may leave some out, but one asking for more or for
// other kinds would read what was never passed, and stays untranslated.
TEST_F(LanguageTableTest, GetMsgKeepsEnglishWhenATranslationTakesOtherArguments) {
  const std::string open = "Cannot open %s";
  const std::string tooLong = "Total path and file name length must not exceed %d characters";
  struct Case {
    uint32_t id;
    // A reference bound to open or tooLong, which outlive the loop.
    const std::string &english;
    const char *translation;
    bool taken;
  } cases[] = {
      {109, open, "%s kann nicht ge\xC3\xB6""ffnet werden", true},
      {109, open, "%-20s: 100%% kaputt", true},
      {109, open, "Kann nicht \xC3\xB6""ffnen", true},
      {109, open, "%s nach %s", false},
      {109, open, "%S", false},
      {109, open, "%d", false},
      {109, open, "%*s", false},
      {109, open, "%1$s", false},
      {109, open, "%s 100%", false},
      {175, tooLong, "H\xC3\xB6""chstens %d Zeichen", true},
      {175, tooLong, "H\xC3\xB6""chstens %5d Zeichen", true},
      {175, tooLong, "H\xC3\xB6""chstens %s Zeichen", false},
      {175, tooLong, "H\xC3\xB6""chstens %I64d Zeichen", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.translation);
    // Each case rewrites formats.bin and reloads it, so no entry from the previous case remains.
    languageTable.LoadFromFile(
        WriteTestFile(FileWithBlock({TranslationLine('s', "", c.english, c.translation)}, true),
                      L"formats.bin")
            .c_str());
    ASSERT_TRUE(languageTable.IsLoaded());
    // Widens byte by byte, which holds because both English texts are ASCII.
    const std::wstring english(c.english.begin(), c.english.end());
    if (c.taken)
      EXPECT_NE(english, GetMsg(c.id));
    else
      EXPECT_EQ(english, GetMsg(c.id));
  }
}

// Each part is read as leading digits only, so "abc", an empty part, a leading space or a sign
// gives 0 and a third part is ignored. The result is false only when there is no star or when the
// pair is 100*100; in both cases the outputs are 100.
TEST_F(LanguageTableTest, DialogScaleEntry) {
  struct Case {
    const char *entry;  // nullptr: no scale entry
    int32_t x, y;
    bool scaled;
  } cases[] = {
      {nullptr, 100, 100, false}, {"120*110", 120, 110, true}, {"120", 100, 100, false},
      {"100*100", 100, 100, false}, {"80*100", 80, 100, true}, {"*50", 0, 50, true},
      {"150*", 150, 0, true},     {"abc*def", 0, 0, true},    {"90*95*70", 90, 95, true},
      {"120 * 110", 120, 0, true}, {"+120*-110", 0, 0, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.entry != nullptr ? c.entry : "none");
    // Another dialog's entry is always present, so a lookup that ignored the dialog name would
    // return 50*50 and fail.
    std::vector<std::string> lines = {TranslationLine('$', "OTHERDLG", "", "50*50")};
    if (c.entry != nullptr) lines.push_back(TranslationLine('$', "TESTDLG", "", c.entry));
    LanguageTable table;
    Load(table, FileWithBlock(lines));
    int32_t x = -1, y = -1;
    EXPECT_EQ(c.scaled, table.GetDialogScale(L"TESTDLG", &x, &y));
    EXPECT_EQ(c.x, x);
    EXPECT_EQ(c.y, y);
  }
  LanguageTable table;
  Load(table, FileWithBlock({"3478d231=\"120*110\""}));
  int32_t x = 0, y = 0;
  EXPECT_TRUE(table.GetDialogScale(L"STARTDLG", &x, &y));
  EXPECT_EQ(120, x);
  EXPECT_EQ(110, y);
  // No LICENSEDLG scale entry in this block.
  EXPECT_FALSE(table.GetDialogScale(L"LICENSEDLG", &x, &y));
}

// Only the exact text RTL under the $ LTR LTR key switches the layout; a remark after the quote is
// allowed, while case changes, a trailing space inside the quotes, an upper-case key or the s kind
// are not.
TEST_F(LanguageTableTest, RightToLeftSwitch) {
  struct Case {
    std::string line;
    bool rtl;
  } cases[] = {
      {"50a17ae8=\"RTL\"", true},
      {"50a17ae8=\"RTL\" ; mirrored", true},
      {"50a17ae8=\"rtl\"", false},
      {"50a17ae8=\"RTL \"", false},
      {"50a17ae8=\"LTR\"", false},
      {"50A17AE8=\"RTL\"", false},
      {TranslationLine('s', "", "LTR", "RTL"), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    LanguageTable table;
    Load(table, FileWithBlock({c.line}));
    table.DetectRtl();
    EXPECT_EQ(c.rtl, table.rightToLeft);
  }
}

// Init loads the file and then decides the layout, leaving the table as loaded and mirrored in one
// call.
TEST_F(LanguageTableTest, InitLoadsAndDecidesLayout) {
  std::wstring path = WriteTestFile(FileWithBlock({"50a17ae8=\"RTL\"", kErrorKey + "=\"Fehler\""}));
  LanguageTable table;
  table.Init(path.c_str());
  EXPECT_TRUE(table.IsLoaded());
  EXPECT_TRUE(table.rightToLeft);
  EXPECT_EQ(L"Fehler", Translated(table, L"Error"));
}

// zollang, the command-line tool: the block lands right before the archive
// (or where --at says), keys are computed from the English texts, and the
// archive behind it stays whole.
int RunZollang(const std::wstring &arguments) {
  // The tool is expected to sit beside the test executable.
  wchar_t exe[MAX_PATH];
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  std::wstring tool = exe;
  // If no backslash is found, npos + 1 wraps to 0 and the bare name zollang.exe remains.
  tool = tool.substr(0, tool.find_last_of(L'\\') + 1) + L"zollang.exe";
  std::wstring command = L"\"" + tool + L"\" " + arguments;
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  // CreateProcessW may write into the command line, so it gets the string's own mutable buffer,
  // not a literal.
  if (!CreateProcessW(tool.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process))
    return -1;
  WaitForSingleObject(process.hProcess, INFINITE);
  // Starts at 1, so a failed exit-code query reads as failure.
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // -1 means the tool could not be started; any other value is its exit code.
  return int(code);
}

Bytes ReadBack(const wchar_t *name) {
  Bytes out;
  HANDLE h = CreateFileW(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  // An unopenable file reads as empty, and the caller's size check then fails.
  if (h == INVALID_HANDLE_VALUE) return out;
  out.resize(GetFileSize(h, nullptr));
  DWORD done = 0;
  // An empty file skips the read.
  if (!out.empty()) ReadFile(h, out.data(), DWORD(out.size()), &done, nullptr);
  CloseHandle(h);
  return out;
}

// The input is 30,000 filler bytes followed by the archive. Every run grows the file by the
// block's size, and the marker moves to 30000 + grown even with --at 123, because the block is
// always inserted before the archive.
TEST_F(LanguageTableTest, ZollangPutsTheBlockBeforeTheArchive) {
  zoltest::ArchiveBuilder archive;
  archive.AddEntry(zoltest::StoredFile("readme.txt", "hello"));
  archive.AddEnd();
  Bytes sfx = zoltest::SelfExtracting(Filler(30000), archive.bytes);
  WriteTestFile(sfx, L"in.exe");
  struct Case {
    std::wstring arguments;
    size_t blockAt;
  } cases[] = {
      {L"in.exe out.exe --message Error Fehler --dialog STARTDLG Install Installieren", 30000},
      {L"in.exe out.exe --utf16 --message Error Fehler --dialog STARTDLG Install Installieren",
       30000},
      {L"in.exe out.exe --at 123 --message Error Fehler --dialog STARTDLG Install Installieren",
       123},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.arguments.begin(), c.arguments.end()));
    ASSERT_EQ(0, RunZollang(c.arguments));
    Bytes out = ReadBack(L"out.exe");
    ASSERT_GT(out.size(), sfx.size());
    size_t grown = out.size() - sfx.size();
    EXPECT_EQ(30000 + grown, zoltest::FindArchiveMarker(out));
    // The archive must stand unchanged at the end of the output.
    EXPECT_TRUE(std::equal(archive.bytes.begin(), archive.bytes.end(), out.end() - archive.bytes.size()));
    // Everything before the insertion point stays byte for byte.
    EXPECT_EQ(Bytes(sfx.begin(), sfx.begin() + c.blockAt), Bytes(out.begin(), out.begin() + c.blockAt));
    LanguageTable table;
    table.LoadFromFile(L"out.exe");
    ASSERT_TRUE(table.IsLoaded());
    EXPECT_EQ(L"Fehler", Translated(table, L"Error"));
    EXPECT_EQ(L"Installieren", Translated(table, L"Install", '$', L"STARTDLG"));
  }
  // A missing input fails, and so does a file without an archive when --at gives no position.
  EXPECT_NE(0, RunZollang(L"missing.exe out.exe --message Error Fehler"));
  WriteTestFile(Filler(100), L"plain.exe");
  EXPECT_NE(0, RunZollang(L"plain.exe out.exe --message Error Fehler"));  // no archive, no --at
}

}  // namespace
