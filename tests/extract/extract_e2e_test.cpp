// End-to-end checks of the extraction engine: archives made by the test
// writer, extracted by extract-driver.exe in a separate process, judged by
// the lines it printed, its exit code and the files it left.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "driver_harness.h"

using zoltest::ArchiveBuilder;
using zoltest::Bytes;
using zoltest::EntrySpec;
using zoltest::StoredFile;

namespace {

using Lines = std::vector<std::string>;
using Tree = std::set<std::wstring>;

Bytes Archive(const std::vector<EntrySpec> &entries, uint16_t mainFlags = 0) {
  zoltest::MainHeaderSpec main;
  main.flags = mainFlags;
  ArchiveBuilder a(main);
  for (const EntrySpec &e : entries) a.AddEntry(e);
  a.AddEnd();
  return a.bytes;
}

EntrySpec Stored(const std::string &name, const std::string &content) {
  return StoredFile(name, content);
}

EntrySpec Folder(const std::string &name) {
  EntrySpec e = zoltest::Directory(name);
  return e;
}

Bytes Pattern(size_t size, uint32_t seed) {
  Bytes out(size);
  for (size_t i = 0; i < size; i++) {
    seed = seed * 1103515245u + 12345u;
    out[i] = uint8_t(seed >> 16);
  }
  return out;
}

// The UTC FILETIME of a DOS time read as local time.
uint64_t DosToUtc(uint32_t dos, uint32_t subSecond = 0) {
  FILETIME local, utc;
  DosDateTimeToFileTime(WORD(dos >> 16), WORD(dos), &local);
  uint64_t v = (uint64_t(local.dwHighDateTime) << 32 | local.dwLowDateTime) + subSecond;
  local.dwLowDateTime = DWORD(v);
  local.dwHighDateTime = DWORD(v >> 32);
  LocalFileTimeToFileTime(&local, &utc);
  return uint64_t(utc.dwHighDateTime) << 32 | utc.dwLowDateTime;
}

struct Times {
  uint64_t created = 0, accessed = 0, modified = 0;
};

Times TimesOf(const std::wstring &path) {
  Times t;
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return t;
  FILETIME c, a, m;
  GetFileTime(h, &c, &a, &m);
  CloseHandle(h);
  t.created = uint64_t(c.dwHighDateTime) << 32 | c.dwLowDateTime;
  t.accessed = uint64_t(a.dwHighDateTime) << 32 | a.dwLowDateTime;
  t.modified = uint64_t(m.dwHighDateTime) << 32 | m.dwLowDateTime;
  return t;
}

}  // namespace

// A whole tree: folders, files across the 64 KB copy piece, bytes, times and
// attributes as stored.
TEST(ExtractEndToEnd, TreeWithFoldersBytesTimesAndAttributes) {
  Sandbox box("tree");
  const uint32_t mtime = zoltest::DosTime(2021, 6, 15, 10, 20, 30);
  const uint32_t atime = zoltest::DosTime(2020, 1, 2, 3, 4, 6);
  Bytes big = Pattern(200000, 7);

  EntrySpec top = Stored("top.txt", "top file");
  top.dosTime = mtime;
  top.attributes = 0x21;  // read-only + archive
  top.times[0].present = true;
  top.times[0].addSecond = true;
  top.times[0].precision = 3;
  top.times[0].subSecond = 0x3C5986;
  top.times[2].present = true;  // accessed (creation times cannot be set everywhere)
  top.times[2].dosTime = atime;
  EntrySpec bin = StoredFile(zoltest::OemName("docs\\sub\\b.bin"), big);
  bin.dosTime = mtime;
  EntrySpec empty = Stored("docs\\empty.txt", "");

  std::wstring arc = box.Put(L"tree.zol", Archive({Folder("docs"), Folder("docs\\sub"),
                                                   Stored("docs\\a.txt", "alpha"), bin, empty,
                                                   top}));
  DriverResult r = box.Run(arc);
  // Times first: reading a file may move its access time.
  Times t = TimesOf(box.dest + L"top.txt");
  EXPECT_EQ(t.modified, DosToUtc(mtime, 10000000 + 0x3C5986));  // odd second, 100 ns units
  EXPECT_EQ(t.accessed, DosToUtc(atime));
  EXPECT_EQ(TimesOf(box.dest + L"docs\\sub\\b.bin").modified, DosToUtc(mtime));

  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.lines, (Lines{"Extracting docs", "Extracting docs\\sub", "Extracting docs\\a.txt",
                            "Extracting docs\\sub\\b.bin", "Extracting docs\\empty.txt",
                            "Extracting top.txt"}));
  EXPECT_EQ(box.DestTree(), (Tree{L"docs\\", L"docs\\sub\\", L"docs\\a.txt", L"docs\\sub\\b.bin",
                                  L"docs\\empty.txt", L"top.txt"}));
  EXPECT_EQ(box.DestText(L"docs\\a.txt"), "alpha");
  EXPECT_EQ(box.DestText(L"docs\\empty.txt"), "");
  EXPECT_EQ(box.DestText(L"docs\\sub\\b.bin"), std::string(big.begin(), big.end()));
  EXPECT_EQ(box.DestText(L"top.txt"), "top file");

  EXPECT_EQ(GetFileAttributesW((box.dest + L"top.txt").c_str()) & FILE_ATTRIBUTE_READONLY,
            DWORD(FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(GetFileAttributesW((box.dest + L"docs\\a.txt").c_str()) & FILE_ATTRIBUTE_READONLY,
            0u);
}

// The same archive appended to the installer module extracts the same way.
TEST(ExtractEndToEnd, SelfExtractingFile) {
  Sandbox box("sfx");
  Bytes module;
  ASSERT_TRUE(zoltest::ReadWholeFile(Utf8(BinFile(L"zolsfx.exe")), module));
  std::wstring arc = box.Put(L"setup.exe", zoltest::SelfExtracting(
                                               module, Archive({Stored("readme.txt", "hello")})));
  DriverResult r = box.Run(arc);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.lines, (Lines{"Extracting readme.txt"}));
  EXPECT_EQ(box.DestText(L"readme.txt"), "hello");
}

// Stored names never leave the destination: each lands where the stripping
// rules put it, and nothing appears beside the destination.
TEST(ExtractEndToEnd, HostileNamesStayInsideTheDestination) {
  struct Row {
    zoltest::NameField name;
    std::wstring landsAt;  // relative to the destination
  };
  const Row rows[] = {
      {zoltest::OemName("..\\..\\up1.txt"), L"up1.txt"},
      {zoltest::OemName("a/../../up2.txt"), L"up2.txt"},
      {zoltest::OemName("/etc/x3"), L"etc\\x3"},
      {zoltest::OemName("\\\\server\\share\\dir\\x4"), L"dir\\x4"},
      {zoltest::OemName("C:\\x5"), L"C_\\x5"},  // ':' is no name character: no drive head
      {zoltest::OemName("...\\x6"), L"x6"},
      {zoltest::OemName("a:b"), L"a_b"},  // no alternate data stream
      {zoltest::OemName("trail. "), L"trail"},
      {zoltest::OemName("dots..."), L"dots"},
      // The narrow form looks harmless; only the Unicode form climbs.
      {zoltest::PackedName("harmless7.txt",
                           zoltest::PackUnicodeName("harmless7.txt", u"..\\..\\..\\up7.txt")),
       L"up7.txt"},
      {zoltest::Utf8Name(u"..\\..\\up8.txt"), L"up8.txt"},
      {zoltest::Utf8Name(u"d9/../../../up9.txt"), L"up9.txt"},
      // Full-width solidus: a plain character for the file system, a '/' once
      // squeezed into the ANSI code page. The wide name is what gets created.
      {zoltest::Utf8Name(u"..\uFF0F..\uFF0Fx10"), L"..\uFF0F..\uFF0Fx10"},
      // A wide "\\?\" path: its head is a network head like any other.
      {zoltest::Utf8Name(u"\\\\?\\C:\\up11.txt"), L"up11.txt"},
  };
  Sandbox box("hostile");
  std::vector<EntrySpec> entries;
  for (const Row &row : rows) entries.push_back(StoredFile(row.name, ToBytes("x")));
  std::wstring arc = box.Put(L"hostile.zol", Archive(entries));
  DriverResult r = box.Run(arc);
  EXPECT_EQ(r.exitCode, 0);
  Tree expected;
  for (const Row &row : rows) {
    expected.insert(row.landsAt);
    size_t slash = row.landsAt.find(L'\\');
    if (slash != std::wstring::npos) expected.insert(row.landsAt.substr(0, slash + 1));
  }
  EXPECT_EQ(box.DestTree(), expected);
  Tree outside = box.Tree(box.root);
  for (auto it = outside.begin(); it != outside.end();) {
    if (it->compare(0, 5, L"dest\\") == 0)
      it = outside.erase(it);
    else
      ++it;
  }
  EXPECT_EQ(outside, (Tree{L"hostile.zol"}));
  for (const std::string &line : r.lines) EXPECT_EQ(line.rfind("Extracting ", 0), 0u) << line;
}

// Device names: a character device as output is the write error, never a
// hang; a device that cannot be opened is a file that cannot be created.
// Which devices open depends on the machine, so only NUL is pinned down.
TEST(ExtractEndToEnd, DeviceNamesEndWithTheWriteErrorOrCannotCreate) {
  struct Row {
    const char *name;
    int exitCode;  // 0: 5 or 9, whichever the machine gives
  };
  const Row rows[] = {{"NUL", 5},  {"sub\\NUL.txt", 5}, {"COM1", 0},    {"AUX", 0},
                      {"CON", 0},  {"CONOUT$", 0},       {"CONIN$", 0}, {"PRN", 0}};
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    Sandbox box("device");
    std::wstring arc = box.Put(L"dev.zol", Archive({Stored(row.name, "data"), Stored("after.txt", "a")}));
    DriverResult r = box.Run(arc);
    if (row.exitCode != 0) EXPECT_EQ(r.exitCode, row.exitCode);
    ASSERT_TRUE(r.exitCode == 5 || r.exitCode == 9) << r.exitCode;
    ASSERT_FALSE(r.lines.empty());
    if (r.exitCode == 5) {
      EXPECT_EQ(r.lines.back(), "Write error. Probably the disk is full");
      for (const std::wstring &name : box.DestTree())
        EXPECT_EQ(name.back(), L'\\') << Utf8(name);  // folders at most, no file
    } else {
      EXPECT_NE(std::find(r.lines.begin(), r.lines.end(), std::string("Cannot create ") + row.name),
                r.lines.end());
      EXPECT_EQ(r.lines.back(), "Extracting after.txt");
      EXPECT_EQ(box.DestTree(), (Tree{L"after.txt"}));
    }
  }
}

// A CRC failure names the entry, sets 3, and removes the damaged output; the
// entries around it are not disturbed.
TEST(ExtractEndToEnd, CrcFailureRemovesTheDamagedOutput) {
  Sandbox box("crc");
  EntrySpec bad = Stored("bad.bin", "damaged bytes");
  bad.dataCrc = 0x12345678;
  EntrySpec badBig = StoredFile(zoltest::OemName("big.bin"), Pattern(150000, 3));
  badBig.dataCrc = 0;
  std::wstring arc = box.Put(L"crc.zol", Archive({Stored("good.txt", "good"), bad, badBig,
                                                  Stored("after.txt", "after")}));
  DriverResult r = box.Run(arc);
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.lines, (Lines{"Extracting good.txt", "Extracting bad.bin", "CRC failed in bad.bin",
                            "Extracting big.bin", "CRC failed in big.bin",
                            "Extracting after.txt"}));
  EXPECT_EQ(box.DestTree(), (Tree{L"good.txt", L"after.txt"}));
}

// An encrypted entry is never decrypted: with a password it fails its CRC
// check with the encrypted-file message; without one the archive ends.
TEST(ExtractEndToEnd, EncryptedEntries) {
  EntrySpec secret = Stored("secret.txt", "cipher text");
  secret.flags |= zoltest::kEntryEncrypted;
  secret.dataCrc = zoltest::Crc32(ToBytes("plain text"));  // the CRC is of the plain bytes
  {
    Sandbox box("encrypted-pw");
    std::wstring arc = box.Put(L"enc.zol", Archive({secret, Stored("after.txt", "a")}));
    DriverResult r = box.Run(arc, {L"--password=pw"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.lines, (Lines{"Extracting secret.txt",
                              "CRC failed in the encrypted file secret.txt. Corrupt file or wrong "
                              "password.",
                              "Extracting after.txt"}));
    EXPECT_EQ(box.DestTree(), (Tree{L"after.txt"}));
  }
  {
    Sandbox box("encrypted-nopw");
    std::wstring arc = box.Put(L"enc.zol", Archive({secret, Stored("after.txt", "a")}));
    DriverResult r = box.Run(arc);
    EXPECT_EQ(r.exitCode, 10);
    EXPECT_EQ(r.lines, (Lines{"Extracting secret.txt", "Wrong password for secret.txt"}));
    EXPECT_TRUE(box.DestTree().empty());
  }
}

// The replace prompt: each answer, the "for all" answers, rename, cancel.
TEST(ExtractEndToEnd, ReplacePromptAnswers) {
  struct Row {
    const char *label;
    std::vector<std::wstring> options;
    Lines prompts;  // the "Replace" lines in order
    const char *a, *b, *c;
    const wchar_t *renamedTo;  // where a.txt's new bytes went, or null
    int exitCode;
  };
  const Row rows[] = {
      {"yes", {L"--answer=YY"}, {"Replace a.txt? Y", "Replace b.txt? Y"}, "new a", "new b", "new c",
       nullptr, 0},
      {"no", {L"--answer=NN"}, {"Replace a.txt? N", "Replace b.txt? N"}, "old a", "old b", "new c",
       nullptr, 0},
      {"no-yes", {L"--answer=NY"}, {"Replace a.txt? N", "Replace b.txt? Y"}, "old a", "new b",
       "new c", nullptr, 0},
      {"yes-to-all", {L"--answer=A"}, {"Replace a.txt? A"}, "new a", "new b", "new c", nullptr, 0},
      {"no-to-all", {L"--answer=L"}, {"Replace a.txt? L"}, "old a", "old b", "new c", nullptr, 0},
      {"rename", {L"--answer=RN", L"--rename=a2.txt"},
       {"Replace a.txt? R a2.txt", "Replace b.txt? N"}, "old a", "old b", "new c", L"a2.txt", 0},
      {"rename-taken", {L"--answer=RRY", L"--rename=b.txt", L"--rename=a3.txt"},
       {"Replace a.txt? R b.txt", "Replace b.txt? R a3.txt", "Replace b.txt? Y"}, "old a",
       "new b", "new c", L"a3.txt", 0},
      {"cancel", {L"--answer=C"}, {"Replace a.txt? C"}, "old a", "old b", "<missing>", nullptr,
       255},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.label);
    Sandbox box(std::string("prompt-") + row.label);
    box.PutInDest(L"a.txt", "old a");
    box.PutInDest(L"b.txt", "old b");
    std::wstring arc = box.Put(L"p.zol", Archive({Stored("a.txt", "new a"), Stored("b.txt", "new b"),
                                                  Stored("c.txt", "new c")}));
    DriverResult r = box.Run(arc, row.options);
    EXPECT_EQ(r.exitCode, row.exitCode);
    Lines prompts;
    for (const std::string &line : r.lines)
      if (line.rfind("Replace ", 0) == 0) prompts.push_back(line);
    EXPECT_EQ(prompts, row.prompts);
    EXPECT_EQ(box.DestText(L"a.txt"), row.a);
    EXPECT_EQ(box.DestText(L"b.txt"), row.b);
    EXPECT_EQ(box.DestText(L"c.txt"), row.c);
    if (row.renamedTo != nullptr) EXPECT_EQ(box.DestText(row.renamedTo), "new a");
    // Nothing half-written is left behind.
    for (const std::wstring &name : box.DestTree())
      EXPECT_TRUE(name == L"a.txt" || name == L"b.txt" || name == L"c.txt" || name == L"a2.txt" ||
                  name == L"a3.txt")
          << Utf8(name);
  }
}

// "Nothing extracted" is 10, also over an earlier code such as 6.
TEST(ExtractEndToEnd, NothingExtractedGivesTen) {
  struct Row {
    const char *label;
    Bytes archive;  // empty: no archive file at all
    std::vector<std::wstring> options;
    Lines lines;
  };
  Sandbox box("nothing");
  const Row rows[] = {
      {"reserved-name-only", Archive({Stored("__zol_hidden.txt", "x")}), {}, {}},
      {"empty-archive", Archive({}), {}, {}},
      {"not-an-archive", ToBytes("just some bytes, no marker"), {}, {}},
      {"declined", Archive({Stored("a.txt", "x")}), {L"--answer=N"},
       {"Extracting a.txt", "Replace a.txt? N"}},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.label);
    Sandbox each(std::string("nothing-") + row.label);
    if (std::string(row.label) == "declined") each.PutInDest(L"a.txt", "old");
    std::wstring arc = each.Put(L"n.zol", row.archive);
    DriverResult r = each.Run(arc, row.options);
    EXPECT_EQ(r.exitCode, 10);
    EXPECT_EQ(r.lines, row.lines);
  }
  DriverResult missing = box.Run(box.root + L"missing.zol");
  EXPECT_EQ(missing.exitCode, 10);
  ASSERT_EQ(missing.lines.size(), 1u);
  EXPECT_EQ(missing.lines[0], "Cannot open " + Utf8(box.root) + "missing.zol");
}

// An entry of an unknown method is reported and passed over.
TEST(ExtractEndToEnd, UnknownMethod) {
  Sandbox box("method");
  EntrySpec odd = Stored("odd.bin", "whatever");
  odd.method = '3';
  odd.unpackVersion = 20;
  std::wstring arc = box.Put(L"m.zol", Archive({odd, Stored("after.txt", "a")}));
  DriverResult r = box.Run(arc);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.lines,
            (Lines{"Extracting odd.bin", "Unknown method in odd.bin", "Extracting after.txt"}));
  EXPECT_EQ(box.DestTree(), (Tree{L"after.txt"}));
}

// In a solid archive an entry that is not written is still read, shown as
// skipped, and the entries after it come out right.
TEST(ExtractEndToEnd, SolidArchiveSkipsStayInStep) {
  Sandbox box("solid");
  box.PutInDest(L"b.txt", "old b");
  EntrySpec odd = Stored("odd.bin", "whatever");
  odd.method = '3';
  odd.unpackVersion = 20;
  odd.flags |= zoltest::kEntrySolid;
  std::vector<EntrySpec> entries = {Stored("a.txt", "new a"), Stored("__zol_x", "hidden"),
                                    Stored("b.txt", "new b"), odd, Stored("c.txt", "new c")};
  for (size_t i = 1; i < entries.size(); i++) entries[i].flags |= zoltest::kEntrySolid;
  std::wstring arc = box.Put(L"s.zol", Archive(entries, zoltest::kMainSolid));
  DriverResult r = box.Run(arc, {L"--answer=N"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.lines, (Lines{"Extracting a.txt", "Skipping __zol_x", "Extracting b.txt",
                            "Replace b.txt? N", "Skipping b.txt", "Extracting odd.bin",
                            "Unknown method in odd.bin", "Skipping odd.bin",
                            "Extracting c.txt"}));
  EXPECT_EQ(box.DestTree(), (Tree{L"a.txt", L"b.txt", L"c.txt"}));
  EXPECT_EQ(box.DestText(L"b.txt"), "old b");
  EXPECT_EQ(box.DestText(L"c.txt"), "new c");
}

// An archive spread over volumes extracts what this file holds: the entry
// that runs on into the next volume fails its check and ends the archive.
TEST(ExtractEndToEnd, VolumesExtractWhatTheFileHolds) {
  Sandbox box("volume");
  Bytes whole = Pattern(5000, 11);
  EntrySpec split = StoredFile(zoltest::OemName("split.bin"), Bytes(whole.begin(), whole.begin() + 3000));
  split.flags |= zoltest::kEntryToNextVolume;
  split.unpackedSize = whole.size();
  split.dataCrc = zoltest::Crc32(whole);
  zoltest::MainHeaderSpec main;
  main.flags = zoltest::kMainVolume;
  ArchiveBuilder a(main);
  a.AddEntry(Stored("first.txt", "first"));
  a.AddEntry(split);
  zoltest::EndSpec end;
  end.flags = zoltest::kEndNextVolume;
  a.AddEnd(end);
  std::wstring arc = box.Put(L"vol.zol", a.bytes);
  box.Put(L"vol.z00", Bytes(2000, 0x55));  // counted for progress, never opened

  DriverResult r = box.Run(arc);
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.lines, (Lines{"Extracting first.txt", "Extracting split.bin",
                            "CRC failed in split.bin"}));
  EXPECT_EQ(box.DestTree(), (Tree{L"first.txt"}));

  // The continuation of an entry from a previous volume: its line, then nothing.
  Sandbox next("volume-next");
  EntrySpec rest = StoredFile(zoltest::OemName("split.bin"), Bytes(whole.begin() + 3000, whole.end()));
  rest.flags |= zoltest::kEntryFromPrevVolume;
  rest.unpackedSize = whole.size();
  rest.dataCrc = zoltest::Crc32(whole);
  std::wstring arc2 = next.Put(L"vol.z00", Archive({rest, Stored("last.txt", "last")},
                                                   zoltest::kMainVolume));
  DriverResult r2 = next.Run(arc2);
  EXPECT_EQ(r2.exitCode, 0);
  EXPECT_EQ(r2.lines, (Lines{"Extracting split.bin", "Extracting last.txt"}));
  EXPECT_EQ(next.DestTree(), (Tree{L"last.txt"}));
}

// A folder entry blocked by a file asks the replace prompt.
TEST(ExtractEndToEnd, FolderBlockedByAFile) {
  struct Row {
    const wchar_t *answer;
    int exitCode;
    bool folderMade;
  };
  const Row rows[] = {{L"--answer=Y", 0, true}, {L"--answer=N", 9, false}};
  for (const Row &row : rows) {
    SCOPED_TRACE(Utf8(row.answer));
    Sandbox box("blocked");
    box.PutInDest(L"docs", "a file");
    std::wstring arc = box.Put(L"f.zol", Archive({Folder("docs"), Stored("docs\\in.txt", "in")}));
    DriverResult r = box.Run(arc, {row.answer});
    EXPECT_EQ(r.exitCode, row.exitCode);
    DWORD attributes = GetFileAttributesW((box.dest + L"docs").c_str());
    EXPECT_EQ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0, row.folderMade);
    if (!row.folderMade) {
      Lines expected = {"Extracting docs", "Replace docs? N", "Cannot create folder docs",
                        "Extracting docs\\in.txt", "Cannot create docs\\in.txt"};
      EXPECT_EQ(Lines(r.lines.begin(), r.lines.begin() + std::min<size_t>(r.lines.size(), 5)),
                expected);
    } else {
      EXPECT_EQ(box.DestText(L"docs\\in.txt"), "in");
    }
  }
}

// A name the file system refuses: "Cannot create", then one retry with the
// refused characters replaced.
TEST(ExtractEndToEnd, RefusedCharactersAreReplacedOnRetry) {
  Sandbox box("badchars");
  std::wstring arc = box.Put(L"b.zol", Archive({Stored("what?.txt", "q"), Stored("a|b<c>.txt", "p")}));
  DriverResult r = box.Run(arc);
  EXPECT_EQ(r.exitCode, 9);
  EXPECT_EQ(r.lines, (Lines{"Extracting what?.txt", "Cannot create what?.txt",
                            "Extracting a|b<c>.txt", "Cannot create a|b<c>.txt"}));
  EXPECT_EQ(box.DestTree(), (Tree{L"what_.txt", L"a_b_c_.txt"}));
  EXPECT_EQ(box.DestText(L"what_.txt"), "q");
}

// Freshen and update compare the stored time with the file on disk.
TEST(ExtractEndToEnd, FreshenAndUpdate) {
  struct Row {
    const wchar_t *option;
    const char *older, *newer, *absent;
  };
  const Row rows[] = {{L"--freshen", "new", "disk newer", "<missing>"},
                      {L"--update", "new", "disk newer", "new"}};
  for (const Row &row : rows) {
    SCOPED_TRACE(Utf8(row.option));
    Sandbox box("fresh");
    box.PutInDest(L"older.txt", "disk older");
    box.PutInDest(L"newer.txt", "disk newer");
    // Make older.txt older than its stored copy; newer.txt stays "now".
    HANDLE h = CreateFileW((box.dest + L"older.txt").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    FILETIME old = {0, 0};
    uint64_t v = DosToUtc(zoltest::DosTime(2000, 1, 1, 0, 0, 0));
    old.dwLowDateTime = DWORD(v);
    old.dwHighDateTime = DWORD(v >> 32);
    SetFileTime(h, nullptr, nullptr, &old);
    CloseHandle(h);
    EntrySpec older = Stored("older.txt", "new");
    EntrySpec newer = Stored("newer.txt", "new");
    EntrySpec absent = Stored("absent.txt", "new");
    older.dosTime = newer.dosTime = absent.dosTime = zoltest::DosTime(2010, 1, 1, 0, 0, 0);
    std::wstring arc = box.Put(L"u.zol", Archive({older, newer, absent}));
    DriverResult r = box.Run(arc, {row.option});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(box.DestText(L"older.txt"), row.older);
    EXPECT_EQ(box.DestText(L"newer.txt"), row.newer);
    EXPECT_EQ(box.DestText(L"absent.txt"), row.absent);
  }
}

// An entry named like the 8.3 alias of a user's file: whatever the answer,
// the user's file keeps its long name and bytes, and no temporary name stays.
TEST(ExtractEndToEnd, ShortAliasCollisionKeepsTheUsersFile) {
  Sandbox box("alias");
  box.PutInDest(L"Program Files Long.txt", "user data");
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW((box.dest + L"Program Files Long.txt").c_str(), &found);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  FindClose(h);
  std::string alias = Utf8(found.cAlternateFileName);
  if (alias.empty()) GTEST_SKIP() << "no 8.3 aliases on this file system";
  std::wstring arc = box.Put(L"s.zol", Archive({Stored(alias, "archive data")}));
  DriverResult r = box.Run(arc, {L"--answer=N"});
  EXPECT_EQ(box.DestText(L"Program Files Long.txt"), "user data");
  for (const std::wstring &name : box.DestTree()) EXPECT_NE(name.rfind(L"rtmp", 0), 0u);
  (void)r;
}

// Which blocks end an archive, which are passed over, which entries are no
// files: one archive per row, judged by lines, exit code and files.
TEST(ExtractEndToEnd, BlockRules) {
  struct Row {
    const char *label;
    Bytes archive;
    Lines lines;
    int exitCode;
    Tree files;
  };
  auto build = [](std::function<void(ArchiveBuilder &)> body, zoltest::MainHeaderSpec main =
                                                                 zoltest::MainHeaderSpec()) {
    ArchiveBuilder a(main);
    body(a);
    a.AddEnd();
    return a.bytes;
  };
  zoltest::MainHeaderSpec badMain;
  badMain.badCrc = true;
  EntrySpec badHeader = Stored("damaged.txt", "d");
  badHeader.badCrc = true;
  EntrySpec label = Stored("LABEL", "");
  label.attributes = 0x08;
  EntrySpec versioned = Stored("file.txt;2", "v2");
  versioned.flags |= zoltest::kEntryVersion;
  zoltest::OtherBlockSpec authenticity;
  authenticity.blockType = 0x79;
  EntrySpec av = zoltest::StoredComment("");
  av.name = zoltest::OemName("AV");
  zoltest::EndSpec nextVolume;
  nextVolume.flags = zoltest::kEndNextVolume;

  const Row rows[] = {
      {"damaged main header is reported and tolerated",
       build([](ArchiveBuilder &a) { a.AddEntry(Stored("a.txt", "a")); }, badMain),
       {"The archive header is corrupt", "Extracting a.txt"}, 0, {L"a.txt"}},
      {"damaged file header is reported and the entry still used",
       // (after a sound entry: the opening look for a comment stops there)
       build([&](ArchiveBuilder &a) {
         a.AddEntry(Stored("a.txt", "a"));
         a.AddEntry(badHeader);
       }),
       {"Extracting a.txt", "The file \"damaged.txt\" header is corrupt",
        "Extracting damaged.txt"},
       1, {L"a.txt", L"damaged.txt"}},
      {"comment block is passed over",
       build([](ArchiveBuilder &a) {
         a.AddEntry(zoltest::StoredComment("Title=x\r\n"));
         a.AddEntry(Stored("a.txt", "a"));
       }),
       {"Extracting a.txt"}, 0, {L"a.txt"}},
      {"authenticity block ends the archive at the next file",
       build([&](ArchiveBuilder &a) {
         a.AddEntry(Stored("a.txt", "a"));
         a.AddOther(authenticity);
         a.AddEntry(Stored("b.txt", "b"));
       }),
       {"Extracting a.txt"}, 0, {L"a.txt"}},
      {"service block AV ends the archive at the next file",
       build([&](ArchiveBuilder &a) {
         a.AddEntry(av);
         a.AddEntry(Stored("b.txt", "b"));
       }),
       {}, 10, {}},
      {"end block announcing a next volume ends the archive",
       [&] {
         ArchiveBuilder a;
         a.AddEntry(Stored("a.txt", "a"));
         a.AddEnd(nextVolume);
         a.AddEntry(Stored("b.txt", "b"));
         return a.bytes;
       }(),
       {"Extracting a.txt"}, 0, {L"a.txt"}},
      {"volume label is no file",
       build([&](ArchiveBuilder &a) {
         a.AddEntry(label);
         a.AddEntry(Stored("a.txt", "a"));
       }),
       {"Extracting a.txt"}, 0, {L"a.txt"}},
      {"versioned name is not selected by *",
       build([&](ArchiveBuilder &a) {
         a.AddEntry(versioned);
         a.AddEntry(Stored("a.txt", "a"));
       }),
       {"Extracting a.txt"}, 0, {L"a.txt"}},
      {"stored data longer than the size writes the size",
       [&] {
         EntrySpec longer = Stored("cut.txt", "0123456789");
         longer.unpackedSize = 4;
         longer.dataCrc = zoltest::Crc32(ToBytes("0123"));
         return build([&](ArchiveBuilder &a) { a.AddEntry(longer); });
       }(),
       {"Extracting cut.txt"}, 0, {L"cut.txt"}},
  };
  int index = 0;
  for (const Row &row : rows) {
    SCOPED_TRACE(row.label);
    Sandbox box("blocks" + std::to_string(index++));
    std::wstring arc = box.Put(L"b.zol", row.archive);
    DriverResult r = box.Run(arc);
    EXPECT_EQ(r.exitCode, row.exitCode);
    EXPECT_EQ(r.lines, row.lines);
    EXPECT_EQ(box.DestTree(), row.files);
    if (row.files.count(L"cut.txt") != 0) EXPECT_EQ(box.DestText(L"cut.txt"), "0123");
  }
}

// A folder that exists already takes the stored time and counts as made, so
// a run that only made folders has extracted something.
TEST(ExtractEndToEnd, ExistingFolderCountsAsMade) {
  Sandbox box("existing-folder");
  CreateDirectoryW((box.dest + L"docs").c_str(), nullptr);
  box.PutInDest(L"a.txt", "old");
  const uint32_t stamp = zoltest::DosTime(2019, 3, 4, 5, 6, 8);
  EntrySpec docs = Folder("docs");
  docs.dosTime = stamp;
  std::wstring arc = box.Put(L"f.zol", Archive({docs, Stored("a.txt", "new")}));
  DriverResult r = box.Run(arc, {L"--answer=N"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.lines, (Lines{"Extracting docs", "Extracting a.txt", "Replace a.txt? N"}));
  EXPECT_EQ(TimesOf(box.dest + L"docs").modified, DosToUtc(stamp));
  EXPECT_EQ(box.DestText(L"a.txt"), "old");
}

// Entries whose names still name the destination itself once the unsafe
// prefixes are gone (".", "a\..", "...", ".. "): the destination may be one
// of the user's own folders, and it must not take an entry's attributes and
// times (an archive could hide it). Such names cannot be created, like names
// that do not fit; the entries after them are extracted.
TEST(ExtractEndToEnd, FolderEntryNamingTheDestinationLeavesItAlone) {
  const char *names[] = {".", "a\\..", "...", ".. "};
  for (const char *name : names) {
    SCOPED_TRACE(name);
    Sandbox box("dest-itself");
    EntrySpec folder = Folder(name);
    folder.attributes = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    std::wstring arc = box.Put(L"d.zol", Archive({folder, Stored("after.txt", "a")}));
    DriverResult r = box.Run(arc);
    EXPECT_EQ(r.exitCode, 9);
    EXPECT_EQ(box.DestText(L"after.txt"), "a");
    DWORD attributes = GetFileAttributesW(box.dest.c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM), 0u);
    SetFileAttributesW(box.dest.c_str(), FILE_ATTRIBUTE_DIRECTORY);
  }
}

// The same names as file entries: no replace answer or retry clears the
// attributes of the destination itself on the way to "cannot create".
TEST(ExtractEndToEnd, FileEntryNamingTheDestinationKeepsItsAttributes) {
  const char *names[] = {".", "a\\.."};
  const DWORD marked = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  for (const char *name : names) {
    SCOPED_TRACE(name);
    Sandbox box("dest-itself-file");
    ASSERT_TRUE(SetFileAttributesW(box.dest.c_str(), marked));
    std::wstring arc = box.Put(L"f.zol", Archive({Stored(name, "x"), Stored("after.txt", "a")}));
    DriverResult r = box.Run(arc, {L"--answer=Y"});
    EXPECT_EQ(r.exitCode, 9);
    EXPECT_EQ(box.DestText(L"after.txt"), "a");
    DWORD attributes = GetFileAttributesW(box.dest.c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(attributes & marked, marked);
    SetFileAttributesW(box.dest.c_str(), FILE_ATTRIBUTE_DIRECTORY);
  }
}

// A stored entry whose header promises more bytes than its packed data holds,
// with the CRC of the bytes it does hold: the output is presized to the
// promised length (unless that is past 2048 times the packed size), and the
// copy ends early. The file keeps exactly the bytes copied, which the CRC
// covered, as it does without a presize: never a tail of zeros passed as fine.
TEST(ExtractEndToEnd, StoredDataShorterThanItsSizeLeavesNoPaddedTail) {
  Sandbox box("shortdata");
  const Bytes data = Pattern(10240, 7);
  for (uint64_t promised : {uint64_t(10240 + 5), uint64_t(10240) * 2047, uint64_t(1) << 32}) {
    SCOPED_TRACE(promised);
    EntrySpec e = StoredFile(zoltest::OemName("short.bin"), data);
    e.unpackedSize = promised;
    e.large = true;
    std::wstring arc = box.Put(L"short.zol", Archive({e}));
    DeleteFileW((box.dest + L"short.bin").c_str());
    DriverResult r = box.Run(arc);
    EXPECT_EQ(r.exitCode, 0);
    std::string content;
    ASSERT_TRUE(box.ReadDest(L"short.bin", &content));
    EXPECT_EQ(content.size(), data.size());
    EXPECT_TRUE(content == std::string(data.begin(), data.end()));
  }
}

// Odd stored attributes (a directory bit on a file, all bits, none on a
// folder) and stored times the calendar cannot hold (month 13, day 0, hour
// 25, a second past the last of 2107): every output stays usable, so a later
// entry of the same name replaces it; a time that cannot be applied leaves
// the file's own time, never a made-up one.
TEST(ExtractEndToEnd, OddAttributesAndTimesLeaveReplaceableOutputs) {
  Sandbox box("odd-attrs");
  const uint32_t badTimes[] = {(40u << 25) | (13u << 21) | (1u << 16), (40u << 25) | (1u << 21),
                               (40u << 25) | (1u << 21) | (1u << 16) | (25u << 11), 0xFFFFFFFFu};
  std::vector<EntrySpec> first, second;
  for (size_t i = 0; i < 4; i++) {
    std::string name = "f" + std::to_string(i) + ".txt";
    EntrySpec e = Stored(name, "first");
    e.attributes = i == 0 ? 0x17u : i == 1 ? 0xFFFFFFF7u : 0x07u;
    e.dosTime = badTimes[i];
    e.times[0].present = true;
    e.times[0].addSecond = true;
    e.times[0].precision = 3;
    e.times[0].subSecond = 0xFFFFFF;
    e.times[2].present = true;
    e.times[2].dosTime = badTimes[i];
    first.push_back(e);
    EntrySpec again = Stored(name, "second");
    again.dosTime = badTimes[i];
    second.push_back(again);
  }
  EntrySpec folder = Folder("docs");
  folder.attributes = 0x07;  // no directory bit
  folder.dosTime = badTimes[0];
  first.push_back(folder);
  first.push_back(Stored("docs\\in.txt", "in"));

  std::vector<EntrySpec> all = first;
  all.insert(all.end(), second.begin(), second.end());
  std::wstring arc = box.Put(L"odd.zol", Archive(all));
  FILETIME before;
  GetSystemTimeAsFileTime(&before);
  DriverResult r = box.Run(arc, {L"--answer=YYYY"});
  EXPECT_EQ(r.exitCode, 0);
  for (size_t i = 0; i < 4; i++) {
    std::wstring name = L"f" + std::to_wstring(i) + L".txt";
    SCOPED_TRACE(Utf8(name));
    EXPECT_EQ(box.DestText(name), "second");
    // Extraction time, at the file system's two-second granularity at worst.
    uint64_t start = uint64_t(before.dwHighDateTime) << 32 | before.dwLowDateTime;
    EXPECT_GE(TimesOf(box.dest + name).modified + 20000000, start);
  }
  EXPECT_EQ(box.DestText(L"docs\\in.txt"), "in");
  EXPECT_NE(GetFileAttributesW((box.dest + L"docs").c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
}

// A folder entry and a file entry of the same name: a file never replaces a
// folder (the file cannot be created, the folder and what is in it stay); a
// folder replaces a file only on a yes, even a read-only one.
TEST(ExtractEndToEnd, FolderAndFileOfTheSameName) {
  {
    Sandbox box("folder-then-file");
    std::wstring arc = box.Put(L"a.zol", Archive({Folder("x"), Stored("x\\in.txt", "in"),
                                                  Stored("x", "file"), Stored("after.txt", "a")}));
    DriverResult r = box.Run(arc, {L"--answer=Y"});
    EXPECT_EQ(r.exitCode, 9);
    EXPECT_EQ(r.lines, (Lines{"Extracting x", "Extracting x\\in.txt", "Extracting x",
                              "Replace x? Y", "Cannot create x", "Extracting after.txt"}));
    EXPECT_EQ(box.DestTree(), (Tree{L"x\\", L"x\\in.txt", L"after.txt"}));
  }
  {
    Sandbox box("file-then-folder");
    EntrySpec file = Stored("x", "file");
    file.attributes = 0x07;
    std::wstring arc = box.Put(L"a.zol", Archive({file, Folder("x"), Stored("x\\in.txt", "in")}));
    DriverResult r = box.Run(arc, {L"--answer=Y"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(box.DestTree(), (Tree{L"x\\", L"x\\in.txt"}));
  }
}

// An entry named "*" spells out the run's only mask: it is no exact match.
// Counted as one, it ended the archive (every mask had found its one file),
// and the entries after it were left out without a word.
TEST(ExtractEndToEnd, EntryNamedLikeTheMaskEndsNothing) {
  Sandbox box("named-like-mask");
  std::wstring arc =
      box.Put(L"a.zol", Archive({Stored("*", "star"), Stored("after.txt", "after")}));
  DriverResult r = box.Run(arc);
  EXPECT_EQ(r.exitCode, 9);  // "*" cannot be created; its retry makes "_"
  EXPECT_EQ(box.DestText(L"after.txt"), "after");
  EXPECT_EQ(box.DestText(L"_"), "star");
}

// A replace that cannot happen: the file is held open by another program
// (without sharing, or shared for deletion only), or a folder stands under
// the name. The entry cannot be created (exit 9), the next entry still is,
// and what stands there keeps its bytes and its attributes: a yes to replace
// is no consent to a file left read-write and visible without being replaced.
TEST(ExtractEndToEnd, ReplaceThatCannotHappenLeavesTheUsersFileAsItWas) {
  struct Row {
    const char *label;
    DWORD share;    // sharing of the other program's handle on the file
    bool isFolder;  // a folder stands under the name instead
  };
  const Row rows[] = {{"held-open", 0, false},
                      {"held-open-delete-share", FILE_SHARE_DELETE, false},
                      {"folder", 0, true}};
  for (const Row &row : rows) {
    SCOPED_TRACE(row.label);
    Sandbox box(std::string("in-use-") + row.label);
    std::wstring path = box.dest + L"a.txt";
    HANDLE held = INVALID_HANDLE_VALUE;
    if (row.isFolder) {
      ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr));
    } else {
      box.PutInDest(L"a.txt", "old a");
      held = CreateFileW(path.c_str(), GENERIC_READ, row.share, nullptr, OPEN_EXISTING, 0, nullptr);
      ASSERT_NE(held, INVALID_HANDLE_VALUE);
    }
    // Wine keeps no read-only mark on folders.
    DWORD marked = FILE_ATTRIBUTE_HIDDEN |
                   (row.isFolder ? FILE_ATTRIBUTE_SYSTEM : FILE_ATTRIBUTE_READONLY);
    DWORD before = GetFileAttributesW(path.c_str()) | marked;
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), before));
    ASSERT_EQ(GetFileAttributesW(path.c_str()), before);
    std::wstring arc = box.Put(L"a.zol", Archive({Stored("a.txt", "new a"), Stored("b.txt", "b")}));
    DriverResult r = box.Run(arc, {L"--answer=Y"});
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    EXPECT_EQ(r.exitCode, 9);
    EXPECT_EQ(r.lines, (Lines{"Extracting a.txt", "Replace a.txt? Y", "Cannot create a.txt",
                              "Extracting b.txt"}));
    EXPECT_EQ(GetFileAttributesW(path.c_str()), before);
    if (!row.isFolder) EXPECT_EQ(box.DestText(L"a.txt"), "old a");
    EXPECT_EQ(box.DestText(L"b.txt"), "b");
    SetFileAttributesW(path.c_str(), row.isFolder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL);
  }
  // A folder entry whose yes cannot remove the file in its way.
  Sandbox box("in-use-folder-entry");
  std::wstring path = box.dest + L"docs";
  box.PutInDest(L"docs", "a file");
  HANDLE held = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  DWORD before = GetFileAttributesW(path.c_str()) | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;
  ASSERT_TRUE(SetFileAttributesW(path.c_str(), before));
  std::wstring arc = box.Put(L"f.zol", Archive({Folder("docs"), Stored("b.txt", "b")}));
  DriverResult r = box.Run(arc, {L"--answer=Y"});
  CloseHandle(held);
  EXPECT_EQ(r.exitCode, 9);
  EXPECT_EQ(r.lines, (Lines{"Extracting docs", "Replace docs? Y", "Cannot create folder docs",
                            "Extracting b.txt"}));
  EXPECT_EQ(GetFileAttributesW(path.c_str()), before);
  EXPECT_EQ(box.DestText(L"docs"), "a file");
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// ---- Under a double-byte ANSI code page (run with code page 932, see
// CMakeLists.txt; skipped under any other) ----

// A stored name whose last byte is a lead byte: its conversion to the ANSI
// code page must end where the name ends. The lead byte becomes the two-byte
// default character, and the conversion used to leave no room for the
// terminator and run on into the rest of the name buffer, which still held
// the tail of an earlier, longer name: "b\..<lead>" after
// "zzzzzz\..\t.txt" became "b\..<char>\..\t.txt" and replaced t.txt. The lead
// byte becomes the default character (U+30FB); kept alone, the system's ANSI
// calls would drop it, and a folder entry "..<lead>" would be the parent of
// the destination, taking the entry's attributes.
TEST(ExtractDbcs, LeadByteBeforeTheTerminator) {
  if (GetACP() != 932) GTEST_SKIP() << "needs the ANSI code page 932";
  {
    Sandbox box("dbcs-lone-lead");
    std::wstring arc = box.Put(
        L"a.zol", Archive({Stored("zzzzzz\\..\\t.txt", "first"), Stored("b\\..\x81", "second")}));
    DriverResult r = box.Run(arc, {L"--answer=Y"});
    EXPECT_EQ(box.DestText(L"t.txt"), "first");
    ASSERT_EQ(r.lines.size() >= 2, true);
    EXPECT_EQ(r.lines[0], "Extracting t.txt");
    EXPECT_EQ(r.lines[1], "Extracting b\\..\xE3\x83\xBB");
    for (const std::string &line : r.lines) EXPECT_NE(line.rfind("Replace", 0), 0u) << line;
  }
  {
    Sandbox box("dbcs-lone-lead-folder");
    const DWORD marked = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    EntrySpec folder = Folder("..\x81");
    folder.attributes = FILE_ATTRIBUTE_DIRECTORY | marked;
    std::wstring arc = box.Put(L"f.zol", Archive({folder, Stored("after.txt", "a")}));
    std::wstring parent = box.root.substr(0, box.root.size() - 1);
    DriverResult r = box.Run(arc);
    EXPECT_EQ(box.DestText(L"after.txt"), "a");
    DWORD attributes = GetFileAttributesW(parent.c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(attributes & marked, 0u);
    SetFileAttributesW(parent.c_str(), FILE_ATTRIBUTE_DIRECTORY);
  }
}
