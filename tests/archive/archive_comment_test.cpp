// The archive comment: found among the service blocks after the main header,
// unpacked into memory and turned into a narrow and a wide text. Rows are
// archives from the test writer and what the comment load must get from them.
#include <gtest/gtest.h>

#include "archive_test_util.h"
#include "lzenc/lz_encoder.h"

using namespace zoltest;
using archivetest::ResetWorld;
using archivetest::TempArchive;

namespace {

struct CommentResult {
  bool found;
  std::string narrow;
  std::u16string wide;
  bool damaged;  // the reader's word for the caller: a comment that failed a check
};

// The comment load: a reader without settings, OpenAndVerify, ReadComment.
CommentResult LoadComment(const Bytes &archive, bool wantWide = true) {
  TempArchive file(archive);
  ArchiveReader reader(nullptr);
  CommentResult r{false, "", u"", false};
  if (!reader.OpenAndVerify(file.path.c_str(), nullptr)) return r;
  GrowableArray<uint8_t> narrow;
  GrowableArray<wchar_t> wide;
  r.found = reader.ReadComment(&narrow, wantWide ? &wide : nullptr);
  r.narrow.assign(reinterpret_cast<const char *>(narrow.data), narrow.size);
  for (uint32_t i = 0; i < wide.size; i++) r.wide += char16_t(wide[i]);
  r.damaged = reader.serviceDataDamaged != 0;
  return r;
}

Bytes WithComment(const EntrySpec &comment, bool fileFirst = false) {
  ArchiveBuilder a;
  if (fileFirst) a.AddEntry(StoredFile("readme.txt", "text"));
  a.AddEntry(comment);
  a.AddEntry(StoredFile("setup.exe", "MZ"));
  a.AddEnd();
  return a.bytes;
}

EntrySpec Changed(EntrySpec e, void (*change)(EntrySpec &)) {
  change(e);
  return e;
}

std::string AnsiOf(const std::u16string &s) {
  std::wstring w(s.begin(), s.end());
  char buf[256];
  WideCharToMultiByte(CP_ACP, 0, w.c_str(), -1, buf, sizeof buf, nullptr, nullptr);
  return buf;
}

struct CommentCase {
  const char *what;
  Bytes archive;
  bool found;
  std::string narrow;
  std::u16string wide;
  int exitCode;
  std::vector<std::wstring> lines = {};  // lines the user reads
};

TEST(Comment, Table) {
  std::string script = "Title=Setup\r\nPath=MyApp\r\n";
  std::string withZero("ab\0cd", 5);
  Bytes oddUtf16 = Utf16LeBytes(u"ABC");
  oddUtf16.push_back('D');
  EntrySpec odd = StoredCommentUtf16(u"");
  odd.data = oddUtf16;
  ArchiveBuilder oldForm([] {
    MainHeaderSpec m;
    m.flags = kMainOldComment;
    m.embeddedComment = OldCommentBlock("old comment");
    return m;
  }());
  oldForm.AddEnd();
  ArchiveBuilder twoServices;
  EntrySpec stm = StoredComment("stream");
  stm.name = OemName("STM");
  twoServices.AddEntry(stm);
  twoServices.AddEntry(StoredComment("second"));
  twoServices.AddEnd();
  ArchiveBuilder noCmt;
  noCmt.AddEntry(StoredFile("a", "b"));
  noCmt.AddEnd();
  // A damaged block of another kind before the comment keeps the comment.
  ArchiveBuilder damagedStm;
  EntrySpec badStm = StoredComment("stream");
  badStm.name = OemName("STM");
  badStm.badCrc = true;
  damagedStm.AddEntry(badStm);
  damagedStm.AddEntry(StoredComment(script));
  damagedStm.AddEnd();
  // The first block named "CMT" is the comment: damaged, a later one does not
  // stand in for it.
  ArchiveBuilder damagedThenWhole;
  damagedThenWhole.AddEntry(Changed(StoredComment("first"), [](EntrySpec &e) { e.badCrc = true; }));
  damagedThenWhole.AddEntry(StoredComment(script));
  damagedThenWhole.AddEnd();

  CommentCase cases[] = {
      {"no comment block", noCmt.bytes, false, "", u"", 0},
      {"stored ANSI", WithComment(StoredComment(script)), true, script,
       std::u16string(script.begin(), script.end()), 0},
      {"stored UTF-16", WithComment(StoredCommentUtf16(u"Hi \u0436!")), true,
       AnsiOf(u"Hi \u0436!"), u"Hi \u0436!", 0},
      {"UTF-16 of 7 bytes", WithComment(odd), true, "ABC", u"ABC", 0},
      {"UTF-16 with a 0 character", WithComment(StoredCommentUtf16(std::u16string(u"ab\0cd", 5))),
       true, "ab", u"ab", 0},
      {"ANSI with a 0 byte", WithComment(StoredComment(withZero)), true, withZero, u"ab", 0},
      {"wrong data CRC",
       WithComment(Changed(StoredComment(script), [](EntrySpec &e) { e.dataCrc = 0x1234; })),
       false, "", u"", 3},
      {"empty", WithComment(StoredComment("")), false, "", u"", 0},
      {"after the first file", WithComment(StoredComment(script), true), false, "", u"", 0},
      {"after another service block", twoServices.bytes, true, "second", u"second", 0},
      {"version 37",
       WithComment(Changed(StoredComment(script), [](EntrySpec &e) { e.unpackVersion = 37; })),
       false, "", u"", 0},
      {"unknown method",
       WithComment(Changed(StoredComment(script), [](EntrySpec &e) { e.method = '6'; })), false,
       "", u"", 0},
      {"encrypted, no password",
       WithComment(Changed(StoredComment(script), [](EntrySpec &e) { e.flags = kEntryEncrypted; })),
       false, "", u"", 0},
      {"claims an unknown size",
       WithComment(Changed(StoredComment(script), [](EntrySpec &e) { e.unpackedSize = 0xFFFFFFFF; })),
       false, "", u"", 3},
      {"claims more than 4 MB",
       WithComment(Changed(StoredComment(script), [](EntrySpec &e) { e.unpackedSize = (4u << 20) + 1; })),
       false, "", u"", 3},
      // The check matches the bytes present; the rest of the text is zeros,
      // never stale memory.
      {"claims more than it holds",
       WithComment(Changed(StoredComment(script), [](EntrySpec &e) {
         e.unpackedSize = 4000;
         e.dataCrc = Crc32(e.data);
       })),
       true, script + std::string(4000 - script.size(), '\0'),
       std::u16string(script.begin(), script.end()), 0},
      {"old form in the main header", oldForm.bytes, false, "", u"", 0},
      // Service data would take every byte after the name; with the 64-bit
      // size fields it claims 8 more than there are, so it reads as zeros, the
      // partial check stops after the name and misses the trailing bytes.
      {"header check fails only in full",
       WithComment(Changed(StoredComment(script), [](EntrySpec &e) {
         e.flags = kEntryPartialCrc;
         e.large = true;
         e.trailing = Bytes{1, 2};
       })),
       false, "", u"", 3},
      // The reader renames a block whose header fails its full check, so no
      // search finds it; the comment is damaged all the same, not missing.
      {"header check fails",
       WithComment(Changed(StoredComment(script), [](EntrySpec &e) { e.badCrc = true; })), false,
       "", u"", 3, {L"The file \"CMT- ???\" header is corrupt"}},
      {"first of two comments damaged", damagedThenWhole.bytes, false, "", u"", 3,
       {L"The file \"CMT- ???\" header is corrupt"}},
      // Read twice, by the look for a comment and by the search for it.
      {"damaged block before the comment", damagedStm.bytes, true, script,
       std::u16string(script.begin(), script.end()), 1,
       {L"The file \"STM- ???\" header is corrupt", L"The file \"STM- ???\" header is corrupt"}},
  };
  for (const CommentCase &c : cases) {
    ResetWorld();
    CommentResult r = LoadComment(c.archive);
    EXPECT_EQ(r.found, c.found) << c.what;
    EXPECT_EQ(r.narrow, c.narrow) << c.what;
    EXPECT_EQ(r.wide, c.wide) << c.what;
    EXPECT_EQ(ErrorReporter::exitCode, c.exitCode) << c.what;
    // A comment that failed a check is told from none (or an encrypted or
    // unsupported one): the installer refuses to run without its script.
    EXPECT_EQ(r.damaged, c.exitCode == 3) << c.what;
    // The comment's own reports (1135-1137) have no text: no line is shown.
    EXPECT_EQ(recordedUi.messages, c.lines) << c.what;
  }
}

TEST(Comment, NarrowOnly) {
  ResetWorld();
  CommentResult r = LoadComment(WithComment(StoredCommentUtf16(u"narrow only")), false);
  EXPECT_TRUE(r.found);
  EXPECT_EQ(r.narrow, "narrow only");
  EXPECT_EQ(r.wide, u"");
}

TEST(Comment, FilePositionUnchanged) {
  ResetWorld();
  Bytes archive = WithComment(StoredComment("Silent=1"));
  TempArchive file(archive);
  ArchiveReader reader(nullptr);
  ASSERT_TRUE(reader.OpenAndVerify(file.path.c_str(), nullptr));
  EXPECT_EQ(reader.hasComment, 1);
  // Somewhere in the walk: after the comment block's header.
  ASSERT_NE(reader.ReadBlockHeader(), 0u);
  int64_t before = reader.Tell();
  GrowableArray<uint8_t> narrow;
  GrowableArray<wchar_t> wide;
  EXPECT_TRUE(reader.ReadComment(&narrow, &wide));
  EXPECT_EQ(reader.Tell(), before);
  // Not open: nothing.
  reader.Close();
  GrowableArray<uint8_t> again;
  EXPECT_FALSE(reader.ReadComment(&again, nullptr));
}

TEST(Comment, FindServiceBlockStopsAtTheEndBlock) {
  ResetWorld();
  ArchiveBuilder a;
  a.AddEntry(StoredFile("f", "x"));
  a.AddEnd();
  a.AddEntry(StoredComment("after the end"));
  TempArchive file(a.bytes);
  ArchiveReader reader(nullptr);
  ASSERT_TRUE(reader.OpenAndVerify(file.path.c_str(), nullptr));
  EXPECT_EQ(reader.FindServiceBlock("CMT"), 0u);
}

// Packed comments: the text through the test LZ encoder, decoded by the
// reader's own decoder into memory.
EntrySpec Packed(const Bytes &text, uint8_t version, bool utf16, uint8_t method = '3') {
  lzenc::LzEncoder encoder;
  Bytes packed = encoder.EncodeEntry(text, false);
  return PackedComment(packed, method, version, uint32_t(text.size()), Crc32(text), utf16);
}

Bytes BytesOf(const std::string &s) { return Bytes(s.begin(), s.end()); }

TEST(Comment, PackedTable) {
  std::string script;
  for (int i = 0; i < 3000; i++) script += "Shortcut=D, \"app" + std::to_string(i % 17) + ".exe\", \"\", \"App\"\r\n";
  std::u16string wide = u"Title=\u0423\u0441\u0442\u0430\u043d\u043e\u0432\u043a\u0430\r\nText\r\n{\r\n<b>hi</b>\r\n}\r\n";
  Bytes big(4u << 20, 'a');
  for (size_t i = 0; i < big.size(); i += 4099) big[i] = uint8_t('A' + i % 26);

  struct Case {
    const char *what;
    EntrySpec comment;
    bool found;
    size_t narrowSize;
    int exitCode;
  } cases[] = {
      {"version 29, ANSI", Packed(BytesOf(script), 29, false), true, script.size(), 0},
      {"version 36, ANSI, method 5", Packed(BytesOf(script), 36, false, '5'), true, script.size(), 0},
      {"version 29, UTF-16", Packed(Utf16LeBytes(wide), 29, true), true, wide.size(), 0},
      {"exactly 4 MB", Packed(big, 29, false), true, big.size(), 0},
      {"wrong CRC", [&] {
         EntrySpec e = Packed(BytesOf(script), 29, false);
         e.dataCrc = ~*e.dataCrc;
         return e;
       }(), false, 0, 3},
      {"damaged data", [&] {
         EntrySpec e = Packed(BytesOf(script), 29, false);
         for (size_t i = 10; i < e.data.size(); i += 7) e.data[i] ^= 0x5A;
         return e;
       }(), false, 0, 3},
      {"cut data", [&] {
         EntrySpec e = Packed(BytesOf(script), 29, false);
         e.data.resize(e.data.size() / 2);
         return e;
       }(), false, 0, 3},
      {"version 20", Packed(BytesOf(script), 20, false), false, 0, 3},
  };
  for (const Case &c : cases) {
    ResetWorld();
    CommentResult r = LoadComment(WithComment(c.comment));
    EXPECT_EQ(r.found, c.found) << c.what;
    EXPECT_EQ(r.narrow.size(), c.narrowSize) << c.what;
    EXPECT_EQ(ErrorReporter::exitCode, c.exitCode) << c.what;
    EXPECT_TRUE(recordedUi.messages.empty()) << c.what;
  }
  ResetWorld();
  CommentResult ansi = LoadComment(WithComment(Packed(BytesOf(script), 29, false)));
  EXPECT_EQ(ansi.narrow, script);
  EXPECT_EQ(ansi.wide, std::u16string(script.begin(), script.end()));
  CommentResult utf16 = LoadComment(WithComment(Packed(Utf16LeBytes(wide), 36, true)));
  EXPECT_EQ(utf16.wide, wide);
  EXPECT_EQ(utf16.narrow, AnsiOf(wide));
}

}  // namespace
