// ArchiveReader over archives made by the test writer: finding the marker,
// the main header, the block walk and its damage, names, sizes, times and
// attributes. Each table row is one archive and what the reader must say.
#include <gtest/gtest.h>

#include <string.h>

#include "archive_test_util.h"

using namespace zoltest;
using archivetest::OpenReader;
using archivetest::ResetWorld;

namespace {

// The exact lines the reader sends to the message sink. Rows compare recordedUi.messages as a
// whole vector, so both the wording and the order of these texts matter. kCorruptUnknown is the
// line for a block whose name could not be read.
const wchar_t kMainCorrupt[] = L"The archive header is corrupt";
const wchar_t kUnknownFormat[] = L"The archive is either in unknown format or damaged";
const wchar_t kUnexpectedEnd[] = L"Unexpected end of archive";
const wchar_t kCorruptUnknown[] = L"The file \"???\" header is corrupt";

// Builds the expected message list from wide literals so that a row can state its lines inline.
// The list is compared by vector equality, so it must hold every line in the order it is reported.
std::vector<std::wstring> Msgs(std::initializer_list<const wchar_t *> l) {
  return std::vector<std::wstring>(l.begin(), l.end());
}

// One stored file, "one.txt", then an end block. The Locate rows put this archive behind filler
// bytes.
Bytes SimpleArchive() {
  ArchiveBuilder a;
  a.AddEntry(StoredFile("one.txt", "first file"));
  a.AddEnd();
  return a.bytes;
}

// ---- locating the archive ----

struct LocateCase {
  const char *what;
  // The number of filler bytes that AtOffset puts before the marker. A found archive must report
  // exactly this value as markerOffset.
  size_t markerAt;      // filler bytes before the archive
  bool found;
};

class Locate : public ::testing::TestWithParam<LocateCase> {};

// Passing false to LocateAndVerify makes a wrong main header check fail the locate. Worked
// numbers: 7 marker bytes plus a 13-byte main header leave the reader at markerAt + 20, which is
// 40020 for the module row. The first header then reads 32 + 7 bytes, where 7 is the length of
// "one.txt".
TEST_P(Locate, MarkerOffset) {
  const LocateCase &c = GetParam();
  ResetWorld();
  OpenReader r(AtOffset(SimpleArchive(), c.markerAt));
  ASSERT_TRUE(r.opened);
  EXPECT_EQ(r.reader.LocateAndVerify(false), c.found) << c.what;
  if (c.found) {
    EXPECT_EQ(r.reader.markerOffset, c.markerAt);
    // Positioned at the first block after the main header.
    EXPECT_EQ(r.reader.Tell(), int64_t(c.markerAt + 7 + 13));
    EXPECT_EQ(r.reader.nextBlockStart, int64_t(c.markerAt + 7 + 13));
    EXPECT_EQ(r.reader.ReadBlockHeader(), 32u + 7u);
    EXPECT_STREQ(r.reader.fileHeader.name, "one.txt");
  }
  // A failed search is silent: it shows no line and leaves the exit code at 0.
  EXPECT_TRUE(recordedUi.messages.empty());
  EXPECT_EQ(ErrorReporter::exitCode, 0);
}

// The rows set both edges of the search. A marker at offset 1 is not found, while one at offset 7
// is. A marker at 1048560 is the furthest one found, and one a byte later is missed.
INSTANTIATE_TEST_SUITE_P(
    Archive, Locate,
    ::testing::Values(LocateCase{"at the start", 0, true},
                      LocateCase{"right after the first 7 bytes", 7, true},
                      LocateCase{"inside the first 7 bytes", 1, false},
                      LocateCase{"behind a module", 40000, true},
                      LocateCase{"last place found", 1048560, true},
                      LocateCase{"one byte too far", 1048561, false}));

// The installer module itself, from the folder of this test program.
Bytes InstallerModule() {
  // The test program's own path, cut after its last separator, gives the folder with a trailing
  // separator. The installer module is read from there.
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string dir(path);
  dir.erase(dir.find_last_of("\\/") + 1);
  Bytes module;
  // If the module cannot be read, this only records a failure. The module then stays short, and
  // the size assertion in the caller stops the test.
  EXPECT_TRUE(ReadWholeFile(dir + "zolsfx.exe", module));
  return module;
}

TEST(Archive, SelfExtractingFile) {
  ResetWorld();
  Bytes module = InstallerModule();
  ASSERT_GT(module.size(), 1000u);
  {
    // The module alone is no archive: it never finds itself.
    OpenReader alone(module);
    // The module's own bytes must not pass as an archive, even when LocateAndVerify is told to
    // tolerate a bad main header.
    EXPECT_FALSE(alone.reader.LocateAndVerify(true));
  }
  ArchiveBuilder a;
  a.AddEntry(StoredComment("Setup=setup.exe"));
  a.AddEntry(StoredFile("setup.exe", "MZ"));
  a.AddEnd();
  // SelfExtracting places the archive right behind the module, so markerOffset must equal the
  // module's size.
  OpenReader r(SelfExtracting(module, a.bytes));
  ASSERT_TRUE(r.reader.LocateAndVerify(false));
  EXPECT_EQ(r.reader.markerOffset, module.size());
  // The first block is a comment block, so the locate step's pre-scan sets hasComment.
  EXPECT_EQ(r.reader.hasComment, 1);
  EXPECT_TRUE(recordedUi.messages.empty());
}

// None of these inputs is an archive, even with tolerate set to true. Each one must fail with no
// line shown and an exit code of 0. The last row puts the marker at 100 and cuts the file at 106,
// which leaves 6 of its 7 bytes.
TEST(Archive, NotAnArchive) {
  struct Case {
    const char *what;
    Bytes bytes;
  } cases[] = {
      {"empty file", Bytes()},
      {"six bytes", Bytes{'Z', 'o', 'l', '!', 0x1A, 0x07}},
      {"no marker", Bytes(5000, 'Z')},
      {"marker cut at the end", Cut(AtOffset(Marker(), 100), 106)},
  };
  for (const Case &c : cases) {
    ResetWorld();
    OpenReader r(c.bytes);
    ASSERT_TRUE(r.opened);
    EXPECT_FALSE(r.reader.LocateAndVerify(true)) << c.what;
    EXPECT_TRUE(recordedUi.messages.empty()) << c.what;
    EXPECT_EQ(ErrorReporter::exitCode, 0) << c.what;
  }
}

// OpenAndVerify differs from a bare locate: when it finds no archive, it reports the unknown
// format and leaves the reader closed.
TEST(Archive, OpenAndVerifyReportsUnknownFormat) {
  ResetWorld();
  archivetest::TempArchive file(Bytes(100, 0x11));
  ArchiveReader reader(nullptr);
  EXPECT_FALSE(reader.OpenAndVerify(file.path.c_str(), nullptr));
  EXPECT_EQ(recordedUi.messages, Msgs({kUnknownFormat}));
  EXPECT_FALSE(reader.IsOpen());
}

// ---- main header ----

struct MainCase {
  const char *what;
  MainHeaderSpec main;
  // The argument passed to LocateAndVerify. With true, a failed main header check is still
  // accepted.
  bool tolerate;
  bool result;
  std::vector<std::wstring> messages;
  int exitCode;
};

// Makes a main header spec with the given flags and encryption version byte. badCrc asks the
// builder to write a wrong header check.
MainHeaderSpec Main(uint16_t flags, uint8_t encryptionVersion = 0, bool badCrc = false) {
  MainHeaderSpec m;
  m.flags = flags;
  m.encryptionVersion = encryptionVersion;
  m.badCrc = badCrc;
  return m;
}

// A wrong main header check is always reported, but only the tolerant call goes on to return true.
// Encryption version 36 is accepted, while 37 is refused without a line and sets the exit code to
// 1. A version byte whose flag is not set is ignored.
TEST(Archive, MainHeader) {
  MainCase cases[] = {
      {"plain", Main(0), false, true, {}, 0},
      {"check wrong, comment load", Main(0, 0, true), false, false, Msgs({kMainCorrupt}), 0},
      {"check wrong, extraction", Main(0, 0, true), true, true, Msgs({kMainCorrupt}), 0},
      {"encryption version 36", Main(kMainEncryptVersion, 36), false, true, {}, 0},
      {"encryption version 37", Main(kMainEncryptVersion, 37), false, false, {}, 1},
      {"version byte without its flag", [] {
         MainHeaderSpec m;
         m.extra = Bytes{99};
         return m;
       }(), false, true, {}, 0},
  };
  for (const MainCase &c : cases) {
    ResetWorld();
    // Each row gets a single one-byte file and an end block behind its main header.
    ArchiveBuilder a(c.main);
    a.AddEntry(StoredFile("f", "x"));
    a.AddEnd();
    OpenReader r(a.bytes);
    EXPECT_EQ(r.reader.LocateAndVerify(c.tolerate), c.result) << c.what;
    EXPECT_EQ(recordedUi.messages, c.messages) << c.what;
    EXPECT_EQ(ErrorReporter::exitCode, c.exitCode) << c.what;
  }
  // The comment load reports the unknown format after the header message.
  ResetWorld();
  // The archive holds only a main header with a wrong check, with no blocks and no end block.
  archivetest::TempArchive bad(ArchiveBuilder(Main(0, 0, true)).bytes);
  ArchiveReader reader(nullptr);
  EXPECT_FALSE(reader.OpenAndVerify(bad.path.c_str(), nullptr));
  EXPECT_EQ(recordedUi.messages, Msgs({kMainCorrupt, kUnknownFormat}));
}

// The volume and solid flags are mirrored into their own fields. The whole flag word, including
// kMainNewNumbering, stays in mainHeader.flags. The comment and encrypted-header fields stay 0
// because their flags are not set.
TEST(Archive, MainFlags) {
  ResetWorld();
  ArchiveBuilder a(Main(kMainVolume | kMainSolid | kMainNewNumbering));
  a.AddEnd();
  OpenReader r(a.bytes);
  ASSERT_TRUE(r.reader.LocateAndVerify(false));
  EXPECT_EQ(r.reader.volume, 1);
  EXPECT_EQ(r.reader.solid, 1);
  EXPECT_EQ(r.reader.hasComment, 0);
  EXPECT_EQ(r.reader.encryptedHeaders, 0);
  EXPECT_EQ(r.reader.mainHeader.flags, kMainVolume | kMainSolid | kMainNewNumbering);
}

// With headers marked as encrypted, the locate step still succeeds. The first block read then
// returns 0 at once, without a line or an exit code, so the 64 filler bytes are never parsed.
TEST(Archive, EncryptedHeadersStopAfterMain) {
  ResetWorld();
  ArchiveBuilder a(Main(kMainEncryptedHeaders));
  a.AddRaw(Bytes(64, 0xE7));  // what encrypted headers look like to us
  OpenReader r(a.bytes);
  ASSERT_TRUE(r.reader.LocateAndVerify(false));
  EXPECT_EQ(r.reader.encryptedHeaders, 1);
  EXPECT_EQ(r.reader.ReadBlockHeader(), 0u);
  EXPECT_TRUE(recordedUi.messages.empty());
  EXPECT_EQ(ErrorReporter::exitCode, 0);
}

// ---- the block walk ----

TEST(Archive, WalkOverEveryBlockType) {
  // Builds one block of each kind the reader walks: a service block with service data, a file,
  // blocks of types 0x75 to 0x79, an unknown type, a directory and an end block carrying every
  // optional field.
  ResetWorld();
  ArchiveBuilder a;
  EntrySpec service = StoredFile("STM", "stream data");
  service.blockType = kBlockService;
  service.serviceData = Bytes{1, 2, 3};
  a.AddEntry(service);
  a.AddEntry(StoredFile("file.txt", "file data"));
  OtherBlockSpec other75;
  other75.blockType = 0x75;
  other75.body = Bytes(6, 0);
  a.AddOther(other75);
  // Types 0x76 to 0x79 each appear twice: once with only a body, and once flagged kOtherHasData
  // with 100 bytes of data that the walk must skip.
  for (uint8_t type = 0x76; type <= 0x79; type++) {
    OtherBlockSpec o;
    o.blockType = type;
    o.body = Bytes{1, 2, 3, 4, 5};
    a.AddOther(o);
    o.flags = kOtherHasData;
    o.data = Bytes(100, type);
    a.AddOther(o);
  }
  // The reader knows no block of type 0x80, but with kOtherHasData set, its 3 data bytes must
  // still be counted when the next block's start is worked out.
  OtherBlockSpec unknown;
  unknown.blockType = 0x80;
  unknown.flags = kOtherHasData | 0x0001;
  unknown.data = Bytes(3, 0);
  a.AddOther(unknown);
  a.AddEntry(Directory("dir"));
  EndSpec end;
  end.flags = kEndArchiveCrc | kEndVolumeIndex | kEndNextVolume;
  end.archiveCrc = 0x12345678;
  end.volumeIndex = 4;
  a.AddEnd(end);

  OpenReader r(a.bytes);
  ASSERT_TRUE(r.reader.LocateAndVerify(false));
  // blocks[0] is the main header, which the locate step has already read, so the walk starts at
  // index 1. Each block must match the builder's type and start, and its next start must be the
  // following block's start, or the file's size for the last one. Its computed check must equal
  // the stored one.
  for (size_t i = 1; i < a.blocks.size(); i++) {
    uint32_t got = r.reader.ReadBlockHeader();
    ASSERT_NE(got, 0u) << "block " << i;
    EXPECT_EQ(r.reader.lastBlockType, a.blocks[i].type) << "block " << i;
    EXPECT_EQ(r.reader.blockStart, int64_t(a.blocks[i].start)) << "block " << i;
    size_t next = i + 1 < a.blocks.size() ? a.blocks[i + 1].start : a.bytes.size();
    EXPECT_EQ(r.reader.nextBlockStart, int64_t(next)) << "block " << i;
    EXPECT_EQ(r.reader.computedHeaderCrc, r.reader.commonHeader.headerCrc) << "block " << i;
    r.reader.SeekToNextBlock();
  }
  // After the whole walk, serviceHeader still holds the STM block. File and service headers are
  // kept in separate records, so the later file blocks do not overwrite it.
  EXPECT_STREQ(r.reader.serviceHeader.name, "STM");
  EXPECT_EQ(r.reader.serviceHeader.serviceData.size, 3u);
  EXPECT_EQ(r.reader.serviceHeader.serviceData[2], 3);
  // A later service block without service data leaves none in the record.
  {
    ArchiveBuilder b;
    b.AddEntry(service);
    EntrySpec plainService = StoredFile("AV", "x");
    plainService.blockType = kBlockService;
    b.AddEntry(plainService);
    b.AddEnd();
    OpenReader r2(b.bytes);
    ASSERT_TRUE(r2.reader.LocateAndVerify(false));
    ASSERT_NE(r2.reader.ReadBlockHeader(), 0u);
    r2.reader.SeekToNextBlock();
    ASSERT_NE(r2.reader.ReadBlockHeader(), 0u);
    EXPECT_STREQ(r2.reader.serviceHeader.name, "AV");
    EXPECT_EQ(r2.reader.serviceHeader.serviceData.size, 0u);
  }
  // fileHeader holds the last file entry read, which is the directory, and IsDirectoryEntry
  // confirms it.
  EXPECT_STREQ(r.reader.fileHeader.name, "dir");
  EXPECT_TRUE(r.reader.IsDirectoryEntry());
  EXPECT_EQ(r.reader.endOfArchive.flags, kEndArchiveCrc | kEndVolumeIndex | kEndNextVolume);
  EXPECT_EQ(r.reader.endOfArchive.archiveCrc, 0x12345678u);
  EXPECT_EQ(r.reader.endOfArchive.volumeIndex, 4);
  // Past the end block: the file ends at a block boundary, quietly.
  EXPECT_EQ(r.reader.ReadBlockHeader(), 0u);
  EXPECT_TRUE(recordedUi.messages.empty());
  EXPECT_EQ(ErrorReporter::exitCode, 0);
  EXPECT_EQ(r.reader.headerCorrupt, 0);
}

// Damage along the walk: how many headers read fine, then what the next read
// says.
struct DamageCase {
  const char *what;
  Bytes archive;
  int goodHeaders;          // headers after the main header that read fine
  std::vector<std::wstring> messages;
  int exitCode;
  bool corrupt;
};

TEST(Archive, DamagedWalk) {
  // Two files and no end block; the walk must end quietly at the file's end. second is the
  // builder's index of b.txt, which gives the cut point inside its header.
  ArchiveBuilder plain;
  plain.AddEntry(StoredFile("a.txt", std::string(300, 'a')));
  size_t second = plain.AddEntry(StoredFile("b.txt", "bbb"));
  Bytes noEnd = plain.bytes;

  ArchiveBuilder wrapped;
  EntrySpec w = StoredFile("w.bin", "data");
  // The sum wraps around 64 bits to a position at or before the block. The reader must call the
  // header corrupt instead of stepping backwards.
  w.packedSize = 0xFFFFFFFFFFFFFF00ull;  // blockStart + header + size wraps below
  wrapped.AddEntry(w);
  wrapped.AddEnd();

  ArchiveBuilder negative;
  EntrySpec n = StoredFile("n.bin", "data");
  // With only the top bit set, the size reads as negative when taken as a signed 64-bit value.
  n.packedSize = 0x8000000000000000ull;
  negative.AddEntry(n);
  negative.AddEnd();

  // No end block follows, so after this one header, the walk hits the file's end. The result is
  // "unexpected end" with exit code 1, not a corrupt header.
  ArchiveBuilder otherWrap;
  OtherBlockSpec o;
  o.flags = kOtherHasData;
  o.dataSize = 0xFFFFFFFF;  // far past the end, but ahead: no wrap
  otherWrap.AddOther(o);

  ArchiveBuilder distant;
  EntrySpec farEntry = StoredFile("far.bin", "data");
  farEntry.packedSize = 0x20000A3000756C76ull;  // further than a seek can go
  distant.AddEntry(farEntry);
  distant.AddEnd();

  // A declared header size of 6 is below 7, and the rows expect it to be reported as a corrupt
  // header.
  ArchiveBuilder small;
  OtherBlockSpec tiny;
  tiny.headerSize = 6;
  small.AddOther(tiny);

  DamageCase cases[] = {
      {"no end block", noEnd, 2, {}, 0, false},
      {"cut inside packed data", Cut(noEnd, plain.DataStart(1) + 100), 1,
       Msgs({kUnexpectedEnd}), 1, false},
      // Its fields read as zeros: the check fails on an empty name, then the
      // next read finds the file's end behind it.
      {"cut inside the second header", Cut(noEnd, plain.blocks[second].start + 10), 2,
       Msgs({L"The file \"\" header is corrupt", kUnexpectedEnd}), 1, true},
      {"one stray byte", WithStray(noEnd, Bytes{0x55}), 2, Msgs({kCorruptUnknown}), 3, true},
      {"six stray bytes", WithStray(noEnd, Bytes(6, 0x55)), 2, Msgs({kCorruptUnknown}), 3, true},
      // A damaged first block is reported by the comment pre-scan of the
      // locate step, and again by the walk.
      {"wrapped packed size", wrapped.bytes, 0, Msgs({kCorruptUnknown, kCorruptUnknown}), 3, true},
      {"negative packed size", negative.bytes, 0, Msgs({kCorruptUnknown, kCorruptUnknown}), 3,
       true},
      {"data size beyond the file", otherWrap.bytes, 1, Msgs({kUnexpectedEnd}), 1, false},
      {"packed size beyond any seek", distant.bytes, 1, Msgs({kUnexpectedEnd}), 1, false},
      {"header size below 7", small.bytes, 0, Msgs({kCorruptUnknown, kCorruptUnknown}), 3, true},
  };
  // Every row must still locate. The walk counts the headers read until a read returns 0, and the
  // cap of 100 turns a walk that never ends into a test failure.
  for (const DamageCase &c : cases) {
    ResetWorld();
    OpenReader r(c.archive);
    ASSERT_TRUE(r.reader.LocateAndVerify(false)) << c.what;
    int good = 0;
    while (r.reader.ReadBlockHeader() != 0) {
      good++;
      r.reader.SeekToNextBlock();
      ASSERT_LT(good, 100) << c.what;
    }
    EXPECT_EQ(good, c.goodHeaders) << c.what;
    EXPECT_EQ(recordedUi.messages, c.messages) << c.what;
    EXPECT_EQ(ErrorReporter::exitCode, c.exitCode) << c.what;
    EXPECT_EQ(r.reader.headerCorrupt, c.corrupt ? 1 : 0) << c.what;
  }
}

// A file header whose check fails still yields its size and fields. The ':' in the name comes back
// as '_', and the report names the mapped form. This sets the exit code to 1 and leaves
// headerCorrupt set.
TEST(Archive, BadFileHeaderCheckStillReturnsTheEntry) {
  ResetWorld();
  ArchiveBuilder a;
  EntrySpec e = StoredFile("bad:name.txt", "payload");
  e.badCrc = true;
  a.AddEntry(e);
  a.AddEntry(StoredFile("next.txt", "n"));
  a.AddEnd();
  OpenReader r(a.bytes);
  ASSERT_TRUE(r.reader.LocateAndVerify(false));
  // The comment pre-scan has read (and reported) the first block already.
  EXPECT_EQ(recordedUi.messages.size(), 1u);
  // Cleared so that the check below counts only the walk's own report.
  recordedUi.Clear();
  EXPECT_EQ(r.reader.ReadBlockHeader(), 32u + 12u);
  EXPECT_STREQ(r.reader.fileHeader.name, "bad_name.txt");
  EXPECT_EQ(r.reader.fileHeader.packedSize, 7);
  EXPECT_EQ(recordedUi.messages, Msgs({L"The file \"bad_name.txt\" header is corrupt"}));
  EXPECT_EQ(ErrorReporter::exitCode, 1);
  EXPECT_EQ(r.reader.headerCorrupt, 1);
  // The walk goes on, and the flag stays set.
  r.reader.SeekToNextBlock();
  EXPECT_NE(r.reader.ReadBlockHeader(), 0u);
  EXPECT_STREQ(r.reader.fileHeader.name, "next.txt");
  EXPECT_EQ(r.reader.headerCorrupt, 1);
}

// The builder adds 4 trailing header bytes, and Corrupt changes one of them 2 bytes before the
// data. With kEntryPartialCrc, that change goes unnoticed. Without it, the same change marks the
// header corrupt.
TEST(Archive, PartialHeaderCheck) {
  struct Case {
    const char *what;
    uint16_t flags;
    bool damageTrailing;
    bool corrupt;
  } cases[] = {
      {"partial check, trailing bytes changed", kEntryPartialCrc, true, false},
      {"full check, trailing bytes changed", 0, true, true},
      {"partial check, intact", kEntryPartialCrc, false, false},
  };
  for (const Case &c : cases) {
    ResetWorld();
    ArchiveBuilder a;
    EntrySpec e = StoredFile("p.txt", "abc");
    e.flags = c.flags;
    e.trailing = Bytes{7, 7, 7, 7};
    size_t i = a.AddEntry(e);
    a.AddEnd();
    Bytes b = c.damageTrailing ? Corrupt(a.bytes, a.DataStart(i) - 2) : a.bytes;
    OpenReader r(b);
    ASSERT_TRUE(r.reader.LocateAndVerify(false));
    EXPECT_NE(r.reader.ReadBlockHeader(), 0u) << c.what;
    EXPECT_EQ(r.reader.headerCorrupt, c.corrupt ? 1 : 0) << c.what;
    // The value later checks compare always covers every byte read.
    EXPECT_NE(r.reader.computedHeaderCrc, r.reader.fileHeader.headerCrc) << c.what;
  }
}

// The read returns only the 13 header bytes. The 100 data bytes are added when the next block's
// start is worked out, which gives start + 113.
TEST(Archive, OtherBlockDataAdvancesNextPosition) {
  ResetWorld();
  ArchiveBuilder a;
  OtherBlockSpec o;
  o.blockType = 0x79;
  o.flags = kOtherHasData;
  o.body = Bytes{0xAA, 0xBB};
  o.data = Bytes(100, 0);
  size_t i = a.AddOther(o);
  a.AddEnd();
  OpenReader r(a.bytes);
  ASSERT_TRUE(r.reader.LocateAndVerify(false));
  EXPECT_EQ(r.reader.ReadBlockHeader(), 13u);
  EXPECT_EQ(r.reader.nextBlockStart, int64_t(a.blocks[i].start + 13 + 100));
}

// ---- sizes, attributes, names, times ----

struct EntryCase {
  const char *what;
  EntrySpec spec;
  // Expected record values.
  std::string name;
  std::u16string wideName;
  uint16_t flags;
  int64_t packedSize;
  int64_t unpackedSize;
  uint32_t attributes;
};

// Copies the spec and applies one change to it, so that a row can differ from a helper-made entry
// in a single field.
EntrySpec With(EntrySpec e, void (*change)(EntrySpec &)) {
  change(e);
  return e;
}

// Copies wideName up to its zero terminator, one unit at a time, so that it can be compared with
// the rows' u16 strings.
std::u16string WideOf(const BlockHeaderRecord &h) {
  std::u16string s;
  for (const wchar_t *p = h.wideName; *p != 0; p++) s += char16_t(*p);
  return s;
}

// Worked cases: a 32-bit unpacked size of 0xFFFFFFFF reads as 0x7FFFFFFF7FFFFFFF, but with 64-bit
// size fields it is kept as is. Separators map '/' to '\' and ':' to '_'. Host 6 modes become 0x20
// or 0x10, while host 3 attributes are kept by the read. A 5000-character name is cut to 1023
// characters. A packed or flagged name that decodes to nothing, or an empty name field, clears
// kEntryUnicode.
TEST(Archive, EntryFields) {
  std::string longName(5000, 'n');
  EntryCase cases[] = {
      {"plain", StoredFile("plain.txt", "12345"), "plain.txt", u"", 0, 5, 5, 0x20},
      {"unknown size", With(StoredFile("u", ""), [](EntrySpec &e) { e.unpackedSize = 0xFFFFFFFF; }),
       "u", u"", 0, 0, 0x7FFFFFFF7FFFFFFFll, 0x20},
      {"unknown size marker with 64-bit sizes",
       With(StoredFile("u", ""), [](EntrySpec &e) { e.unpackedSize = 0xFFFFFFFF; e.large = true; }),
       "u", u"", kEntryLarge, 0, 0xFFFFFFFFll, 0x20},
      {"64-bit sizes",
       With(StoredFile("big", ""), [](EntrySpec &e) { e.unpackedSize = 0x123456789Aull; }),
       "big", u"", kEntryLarge, 0, 0x123456789All, 0x20},
      {"separators", StoredFile("a/b:c\\d", ""), "a\\b_c\\d", u"", 0, 0, 0, 0x20},
      {"old directory", With(StoredFile("olddir", ""), [](EntrySpec &e) {
         e.unpackVersion = 15;
         e.attributes = 0x10;
       }), "olddir", u"", kEntryDirectory, 0, 0, 0x10},
      {"host 6 file", With(StoredFile("h6", ""), [](EntrySpec &e) {
         e.hostSystem = 6;
         e.attributes = 0x81A4;
       }), "h6", u"", 0, 0, 0, 0x20},
      {"host 6 directory", With(Directory("d6"), [](EntrySpec &e) {
         e.hostSystem = 6;
         e.attributes = 0x41ED;
       }), "d6", u"", kEntryDirectory, 0, 0, 0x10},
      {"host 3 keeps attributes", With(StoredFile("h3", ""), [](EntrySpec &e) {
         e.hostSystem = 3;
         e.attributes = 0x81A4;
       }), "h3", u"", 0, 0, 0, 0x81A4},
      {"two of three directory bits", With(StoredFile("x", ""), [](EntrySpec &e) { e.flags = 0x00C0; }),
       "x", u"", 0x00C0, 0, 0, 0x20},
      {"long name cut", StoredFile(longName, ""), std::string(1023, 'n'), u"", 0, 0, 0, 0x20},
      {"utf-8 name", StoredFile(Utf8Name(u"abc"), Bytes()), "abc", u"abc", kEntryUnicode, 0, 0, 0x20},
      {"utf-8 name with separators", StoredFile(Utf8Name(u"p/q:r"), Bytes()), "p\\q_r", u"p\\q_r",
       kEntryUnicode, 0, 0, 0x20},
      {"utf-8 non-latin", StoredFile(Utf8Name(u"\u00e9t\u00e9"), Bytes()), "", u"\u00e9t\u00e9",
       kEntryUnicode, 0, 0, 0x20},
      {"packed: high-byte character",
       StoredFile(PackedName("x", PackedNameBuilder(0x04).High(0x30).Build()), Bytes()), "x",
       u"\u0430", kEntryUnicode, 0, 0, 0x20},
      {"packed: each opcode",
       StoredFile(PackedName("abcdefgh", PackedNameBuilder(0x04)
                                             .Low('Q')
                                             .Full(0x4E2D)
                                             .CopyNarrow(3)
                                             .CopyNarrowCorrected(2, 0x20)
                                             .High(0x31)
                                             .Build()),
                  Bytes()),
       "abcdefgh", u"Q\u4e2dcde\u0486\u0487\u0431", kEntryUnicode, 0, 0, 0x20},
      {"packed: run copies a high narrow byte",
       StoredFile(PackedName("\xE9x", PackedNameBuilder(0).CopyNarrow(2).Build()), Bytes()),
       "\xE9x", u"\u00e9x", kEntryUnicode, 0, 0, 0x20},
      {"packed: operand past the end reads 0",
       StoredFile(PackedName("ab", Bytes{0x00, 0x80, 0x41}), Bytes()), "ab", u"\u0041",
       kEntryUnicode, 0, 0, 0x20},
      {"packed: decodes to nothing clears the flag",
       StoredFile(PackedName("plain", Bytes{0x00}), Bytes()), "plain", u"", 0, 0, 0, 0x20},
      {"packed: greedy packer",
       StoredFile(PackedName("d?kument.txt", PackUnicodeName("d?kument.txt", u"d\u00f6kument.txt")),
                  Bytes()),
       "d?kument.txt", u"d\u00f6kument.txt", kEntryUnicode, 0, 0, 0x20},
      {"unicode flag with empty field", StoredFile(NameField{Bytes(), true}, Bytes()), "", u"", 0, 0,
       0, 0x20},
  };
  for (const EntryCase &c : cases) {
    ResetWorld();
    ArchiveBuilder a;
    a.AddEntry(c.spec);
    a.AddEnd();
    OpenReader r(a.bytes);
    ASSERT_TRUE(r.reader.LocateAndVerify(false)) << c.what;
    ASSERT_NE(r.reader.ReadBlockHeader(), 0u) << c.what;
    const BlockHeaderRecord &h = r.reader.fileHeader;
    // The non-Latin UTF-8 row sets no narrow expectation, so only its wide name is compared.
    if (c.what != std::string("utf-8 non-latin")) EXPECT_EQ(std::string(h.name), c.name) << c.what;
    EXPECT_EQ(WideOf(h), c.wideName) << c.what;
    EXPECT_EQ(h.flags, c.flags) << c.what;
    EXPECT_EQ(h.packedSize, c.packedSize) << c.what;
    EXPECT_EQ(h.unpackedSize, c.unpackedSize) << c.what;
    EXPECT_EQ(h.attributes, c.attributes) << c.what;
    // Every row must read cleanly: no corrupt flag and no line shown.
    EXPECT_EQ(r.reader.headerCorrupt, 0) << c.what;
    EXPECT_TRUE(recordedUi.messages.empty()) << c.what;
  }
}

// A salted entry adds kEntrySalt to the flags and 8 salt bytes to the header, giving 32 + 5
// ("s.bin") + 8. The reader ends up at the packed data of block 1, which is the first block after
// the main header.
TEST(Archive, HeaderFieldsAndSalt) {
  ResetWorld();
  ArchiveBuilder a;
  EntrySpec e = StoredFile("s.bin", "salty");
  e.salt = true;
  e.hostSystem = 1;
  e.unpackVersion = 36;
  e.method = '3';
  e.dataCrc = 0xCAFEBABE;
  e.flags = kEntrySolid | kEntryVersion;
  a.AddEntry(e);
  a.AddEnd();
  OpenReader r(a.bytes);
  ASSERT_TRUE(r.reader.LocateAndVerify(false));
  ASSERT_EQ(r.reader.ReadBlockHeader(), 32u + 5u + 8u);
  const BlockHeaderRecord &h = r.reader.fileHeader;
  EXPECT_EQ(h.flags, kEntrySolid | kEntryVersion | kEntrySalt);
  EXPECT_EQ(h.hostSystem, 1);
  EXPECT_EQ(h.unpackVersion, 36);
  EXPECT_EQ(h.method, '3');
  EXPECT_EQ(h.dataCrc, 0xCAFEBABEu);
  EXPECT_EQ(h.dosTime, e.dosTime);
  EXPECT_EQ(h.nameLength, 5);
  EXPECT_EQ(memcmp(h.salt, e.saltBytes, 8), 0);
  EXPECT_EQ(r.reader.Tell(), int64_t(a.DataStart(1)));  // at the packed data
}

TEST(Archive, ExtendedTimes) {
  struct Case {
    const char *what;
    ExtendedTime times[4];
    int second[4];       // -1: unset (year 0)
    int32_t subSecond[4];
  };
  // base has an even second, 58, and other has 30. An extended time flagged as having an odd
  // second adds one, which gives 59 or 31. The sub-second value must come back unchanged at every
  // precision from 0 to 3.
  uint32_t base = DosTime(2024, 2, 29, 13, 45, 58);
  uint32_t other = DosTime(2001, 7, 4, 1, 2, 30);
  Case cases[] = {
      {"modified, precision 3 and odd second",
       {{true, true, 3, 0x3C5986, 0}, {}, {}, {}}, {59, -1, -1, -1}, {0x3C5986, 0, 0, 0}},
      {"modified, precision 1", {{true, false, 1, 0x120000, 0}, {}, {}, {}}, {58, -1, -1, -1},
       {0x120000, 0, 0, 0}},
      {"modified, precision 2", {{true, false, 2, 0xABCD00, 0}, {}, {}, {}}, {58, -1, -1, -1},
       {0xABCD00, 0, 0, 0}},
      {"modified, precision 0", {{true, true, 0, 0, 0}, {}, {}, {}}, {59, -1, -1, -1},
       {0, 0, 0, 0}},
      {"all four",
       {{true, false, 0, 0, 0}, {true, true, 3, 0x010203, other}, {true, false, 2, 0x777700, other},
        {true, true, 1, 0x550000, other}},
       {58, 31, 30, 31}, {0, 0x010203, 0x777700, 0x550000}},
      {"created only", {{}, {true, false, 1, 0x010000, other}, {}, {}}, {58, 30, -1, -1},
       {0, 0x010000, 0, 0}},
  };
  // The modified time always takes its date and minute from the entry's DOS time, even in the
  // "created only" row where it has no extended part. Times that are not present must keep year 0.
  for (const Case &c : cases) {
    ResetWorld();
    ArchiveBuilder a;
    EntrySpec e = StoredFile("t", "");
    e.dosTime = base;
    for (int k = 0; k < 4; k++) e.times[k] = c.times[k];
    e.extTime = true;
    a.AddEntry(e);
    a.AddEnd();
    OpenReader r(a.bytes);
    ASSERT_TRUE(r.reader.LocateAndVerify(false));
    ASSERT_NE(r.reader.ReadBlockHeader(), 0u) << c.what;
    const BlockHeaderRecord &h = r.reader.fileHeader;
    const DateTime *t[4] = {&h.modifiedTime, &h.createdTime, &h.accessedTime, &h.archivedTime};
    EXPECT_EQ(h.modifiedTime.year, 2024) << c.what;
    EXPECT_EQ(h.modifiedTime.minute, 45) << c.what;
    for (int k = 0; k < 4; k++) {
      if (c.second[k] < 0) {
        EXPECT_EQ(t[k]->year, 0) << c.what << " time " << k;
        continue;
      }
      if (k > 0) EXPECT_EQ(t[k]->year, 2001) << c.what << " time " << k;
      EXPECT_EQ(t[k]->second, c.second[k]) << c.what << " time " << k;
      EXPECT_EQ(t[k]->subSecond, c.subSecond[k]) << c.what << " time " << k;
    }
    EXPECT_EQ(r.reader.headerCorrupt, 0) << c.what;
  }
}

TEST(Archive, DamagedCommentHeaderIsNotTheComment) {
  ResetWorld();
  ArchiveBuilder a;
  EntrySpec cmt = StoredComment("hello");
  cmt.badCrc = true;
  a.AddEntry(cmt);
  a.AddEnd();
  OpenReader r(a.bytes);
  ASSERT_TRUE(r.reader.LocateAndVerify(false));
  EXPECT_EQ(r.reader.hasComment, 0);
  EXPECT_TRUE(r.reader.commentHeaderDamaged);
  EXPECT_EQ(recordedUi.messages, Msgs({L"The file \"CMT- ???\" header is corrupt"}));
  EXPECT_EQ(ErrorReporter::exitCode, 1);
  // The pre-scan re-reads it on every locate.
  r.reader.Seek(0, FILE_BEGIN);
  ASSERT_TRUE(r.reader.LocateAndVerify(false));
  EXPECT_EQ(recordedUi.messages.size(), 2u);
}

// The record defaults are checked here. NameEquals is an exact, case-sensitive match that accepts
// no trailing blank. Called directly, MapForeignAttributes turns host 3 attributes into 0x20, or
// 0x10 when kEntryDirectory is set. IsVolumeLabelEntry holds for host 2 with attribute 0x08 but
// not for host 3.
TEST(Archive, RecordsAndHelpers) {
  MainHeaderRecord m;
  EXPECT_EQ(m.blockType, 0x73u);
  EXPECT_EQ(m.headerSize, 13);
  BlockHeaderRecord b;
  EXPECT_EQ(b.serviceData.size, 0u);
  EXPECT_EQ(b.modifiedTime.year, 0);
  strcpy(b.name, "CMT");
  EXPECT_TRUE(b.NameEquals("CMT"));
  EXPECT_FALSE(b.NameEquals("cmt"));
  EXPECT_FALSE(b.NameEquals("CMT "));

  ArchiveReader r(nullptr);
  r.fileHeader.hostSystem = 3;
  r.fileHeader.attributes = 0x81A4;
  r.fileHeader.flags = 0;
  r.MapForeignAttributes();
  EXPECT_EQ(r.fileHeader.attributes, 0x20u);
  r.fileHeader.flags = kEntryDirectory;
  r.MapForeignAttributes();
  EXPECT_EQ(r.fileHeader.attributes, 0x10u);
  r.fileHeader.hostSystem = 2;
  r.fileHeader.attributes = 0x08;
  EXPECT_TRUE(r.IsVolumeLabelEntry());
  r.fileHeader.hostSystem = 3;
  EXPECT_FALSE(r.IsVolumeLabelEntry());
}

}  // namespace

namespace {

// Walks an archive to its end; true when the walk ended by itself.
bool WalkToTheEnd(const Bytes &bytes) {
  // A locate that fails counts as an ended walk. Only a walk still reading headers after 1000
  // blocks counts as stuck.
  OpenReader r(bytes);
  if (!r.reader.LocateAndVerify(true)) return true;
  for (int blocks = 0; blocks < 1000; blocks++) {
    if (r.reader.ReadBlockHeader() == 0) return true;
    r.reader.SeekToNextBlock();
  }
  return false;
}

// Every cut and a spread of flipped bytes: the reader reports what it finds
// and the walk always ends.
TEST(Archive, SurvivesDamageEverywhere) {
  // Mixes the header features the reader parses: a comment, a packed Unicode name with salt and
  // extended times, a block with data, a UTF-8 name and an end block. Damage can therefore land in
  // any of these fields.
  ArchiveBuilder a;
  a.AddEntry(StoredComment("Title=x"));
  EntrySpec packed = StoredFile(PackedName("n\xE9me", PackUnicodeName("n\xE9me", u"n\u0439me")),
                                Bytes(40, 'p'));
  packed.salt = true;
  packed.times[0] = ExtendedTime{true, true, 3, 0x123456, 0};
  packed.times[3] = ExtendedTime{true, false, 2, 0x654300, 0x5A8E6B4D};
  a.AddEntry(packed);
  OtherBlockSpec o;
  o.flags = kOtherHasData;
  o.data = Bytes(9, 1);
  a.AddOther(o);
  a.AddEntry(StoredFile(Utf8Name(u"\u4e2d.txt"), Bytes(3, 'u')));
  a.AddEnd();
  // Every length from an empty file to the whole archive, inclusive.
  for (size_t cut = 0; cut <= a.bytes.size(); cut++) {
    ResetWorld();
    EXPECT_TRUE(WalkToTheEnd(Cut(a.bytes, cut))) << "cut at " << cut;
  }
  // A fixed linear congruential seed gives the same 200 rounds of three flips on each run. The
  // flips never touch the 7 marker bytes. The xor value has its low bit forced to 1, so each flip
  // changes its byte.
  uint32_t seed = 12345;
  for (int round = 0; round < 200; round++) {
    Bytes b = a.bytes;
    for (int flips = 0; flips < 3; flips++) {
      seed = seed * 1103515245u + 12345u;
      b[7 + (seed >> 8) % (b.size() - 7)] ^= uint8_t(seed >> 24 | 1);
    }
    ResetWorld();
    EXPECT_TRUE(WalkToTheEnd(b)) << "round " << round;
  }
}

}  // namespace
