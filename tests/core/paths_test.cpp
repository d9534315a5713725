// Paths and file names: parts, rewriting, unsafe prefixes, name validity,
// version suffixes and volume names.
#include <gtest/gtest.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

#include <string>

#include "core/paths.h"
#include "dbcs_fixture.h"

namespace {

// Widens byte by byte, casting each byte through uint8_t so 0x80 to 0xFF become U+0080 to U+00FF
// instead of sign-extended values; the wide functions thus get exactly the cases the narrow ones
// get, with no code page conversion in between.
std::wstring Wide(const char *s) {
  std::wstring w;
  for (; *s; s++) w.push_back(wchar_t(uint8_t(*s)));
  return w;
}

// Each name goes through the wide and the narrow form twice. The first time the output is null and
// only the returned pointer to the kept part counts. The second time the result is written into
// the name's own buffer, which must give the same text.
TEST(Paths, UnsafePrefixes) {
  struct Case {
    const char *name;
    const char *wide;    // result of the wide form
    const char *narrow;  // result of the narrow form
  };
  // Drive heads, network heads and "\\?\" heads are dropped, and so are leading separators. A "."
  // or ".." goes only with a separator behind it, and in every case here a "..\" takes the text
  // before it along, so "a/../../b" keeps only "b".
  const Case cases[] = {
      {"..\\..\\windows\\x.dll", "windows\\x.dll", "windows\\x.dll"},
      {"a/../../b", "b", "b"},
      {"/etc/x", "etc/x", "etc/x"},
      {"C:\\Windows\\x", "Windows\\x", "Windows\\x"},
      {"C:..\\x", "x", "x"},
      {"\\\\server\\share\\dir\\f", "dir\\f", "dir\\f"},
      {"x:y:z", "z", "z"},
      {"...\\x", "x", "x"},
      {"..", "", ""},
      {"a\\..", "a\\..", "a\\.."},  // no trailing separator: stays
      {"ab:cd", "ab:cd", "ab:cd"},
      {"dir\\sub\\f.txt", "dir\\sub\\f.txt", "dir\\sub\\f.txt"},
      {"\\\\?\\C:\\x", "x", "x"},
      {"\\\\server", "server", "server"},  // an incomplete network head: separators only
      {".\\.\\a", "a", "a"},
      {"a\\.\\..\\..\\..\\b", "b", "b"},
      {"C:\\..\\D:\\..\\e", "e", "e"},
      {"", "", ""},
      // The one difference: a network head behind a drive head.
      {"C:\\\\server\\share\\a", "a", "server\\share\\a"},
  };
  for (const Case &c : cases) {
    std::wstring wideName = Wide(c.name);
    const wchar_t *rest = SkipUnsafePathPrefix(wideName.c_str(), nullptr);
    EXPECT_EQ(std::wstring(rest), Wide(c.wide)) << c.name;
    EXPECT_STREQ(SkipUnsafePathPrefixNarrow(c.name, nullptr), c.narrow) << c.name;

    // The output may be the name's own buffer.
    wchar_t wbuf[64];
    // 64 places hold the longest case name, about fifteen characters, with its terminator; the
    // unbounded copies below rely on that.
    char nbuf[64];
    wcscpy(wbuf, wideName.c_str());
    strcpy(nbuf, c.name);
    // Output equal to input: the kept part has to move from a later position to the start of the
    // same buffer, so the copy must run forward over the overlap.
    SkipUnsafePathPrefix(wbuf, wbuf);
    SkipUnsafePathPrefixNarrow(nbuf, nbuf);
    EXPECT_EQ(std::wstring(wbuf), Wide(c.wide)) << c.name;
    EXPECT_STREQ(nbuf, c.narrow) << c.name;
  }
}

// Whatever a stored name holds, what is left of it resolves to the
// destination folder or below. Short names over the characters that matter
// ("a", '.', both separators, ':' and ' '), from a fixed seed.
TEST(Paths, UnsafePrefixNeverClimbsOut) {
  // Six characters, indexed by next() % 6, so the string's terminator is never picked.
  const char alphabet[] = "a.\\/: ";
  // A fixed seed gives the same 20000 names on every run, so a failing name printed below can be
  // replayed.
  uint32_t seed = 12345;
  auto next = [&seed]() {
    // A linear congruential step that wraps modulo 2^32; the upper 16 bits are returned because
    // the low bits of such a generator repeat with short periods.
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  // Compares the first seven characters with "C:\dest" and then needs the end or a backslash, so a
  // resolved "C:\destx" counts as outside.
  auto inside = [](const std::string &full) {
    return full.compare(0, 7, "C:\\dest") == 0 && (full.size() == 7 || full[7] == '\\');
  };
  for (int i = 0; i < 20000; i++) {
    std::string name;
    for (uint32_t n = 1 + next() % 9; n > 0; n--) name += alphabet[next() % 6];
    std::wstring wideName = Wide(name.c_str());

    char full[1024];
    // GetFullPathNameA folds the "." and ".." of the joined path as text, so a kept part such as
    // "..\x" would resolve to "C:\x" and fail the check.
    GetFullPathNameA(("C:\\dest\\" + std::string(SkipUnsafePathPrefixNarrow(name.c_str(), nullptr))).c_str(),
                     1024, full, nullptr);
    ASSERT_TRUE(inside(full)) << "[" << name << "] -> " << full;
    wchar_t wideFull[1024];
    GetFullPathNameW((L"C:\\dest\\" + std::wstring(SkipUnsafePathPrefix(wideName.c_str(), nullptr))).c_str(),
                     1024, wideFull, nullptr);
    std::string narrowed;
    // Each wide character is cut to a char; the names and "C:\dest" hold only ASCII, so nothing is
    // lost before inside() runs.
    for (const wchar_t *p = wideFull; *p; p++) narrowed += char(*p);
    ASSERT_TRUE(inside(narrowed)) << "[" << name << "] -> " << narrowed;
  }
}

TEST(Paths, UnsafePrefixOutputIsBounded) {
  // "..\" plus 2000 letters: after the prefix goes, 2000 characters remain, far more than the
  // output can take.
  std::string name = "..\\" + std::string(2000, 'a');
  char out[1024 + 4];
  // The output is 1024 bytes plus four guard bytes, all filled with 'Z' so that anything the call
  // writes shows.
  memset(out, 'Z', sizeof(out));
  SkipUnsafePathPrefixNarrow(name.c_str(), out);
  // 1023 characters and a terminator at out[1023] fill exactly 1024 bytes, and out[1024] still
  // being 'Z' shows the copy stops there.
  EXPECT_EQ(strlen(out), 1023u);
  EXPECT_EQ(out[1024], 'Z');
}

// The file name part begins after the last '\' or '/', or after a single-letter "X:" head. The dot
// is searched only in that part, so "dir.x\file" has no extension, ".profile" is its own extension
// and "b.tar.gz" yields the last dot.
TEST(Paths, FileNameAndExtension) {
  struct Case {
    const char *path;
    const char *fileName;
    const char *extension;  // from the dot, null when none
  };
  const Case cases[] = {
      {"C:name", "name", nullptr},   {"dir/sub\\f", "f", nullptr},  {"f", "f", nullptr},
      {"dir.x\\file", "file", nullptr}, {".profile", ".profile", ".profile"},
      {"a\\b.tar.gz", "b.tar.gz", ".gz"}, {"a\\", "", nullptr},     {"", "", nullptr},
  };
  for (const Case &c : cases) {
    std::wstring w = Wide(c.path);
    EXPECT_EQ(std::wstring(FileNamePart(w.c_str())), Wide(c.fileName)) << c.path;
    EXPECT_STREQ(FileNamePartNarrow(c.path), c.fileName) << c.path;
    const wchar_t *dot = ExtensionDot(w.c_str());
    const char *ndot = ExtensionDotNarrow(c.path);
    if (c.extension == nullptr) {
      EXPECT_EQ(dot, nullptr) << c.path;
      EXPECT_EQ(ndot, nullptr) << c.path;
    } else {
      ASSERT_NE(dot, nullptr) << c.path;
      EXPECT_EQ(std::wstring(dot), Wide(c.extension));
      EXPECT_STREQ(ndot, c.extension);
    }
  }
  EXPECT_EQ(ExtensionDot(static_cast<const wchar_t *>(nullptr)), nullptr);
  EXPECT_EQ(ExtensionDotNarrow(static_cast<const char *>(nullptr)), nullptr);
  // The extension is given without its dot and compared without case; only the last extension
  // counts, so "setup.exe.bak" does not match.
  EXPECT_TRUE(ExtensionEqualsNarrow("setup.EXE", "exe"));
  EXPECT_FALSE(ExtensionEqualsNarrow("setup", "exe"));
  EXPECT_FALSE(ExtensionEqualsNarrow("setup.exe.bak", "exe"));
}

TEST(Paths, LastCharPointer) {
  const wchar_t *w = L"abc";
  // The pointer goes to the last character itself, 'c' at offset 2, and an empty string gives its
  // own start.
  EXPECT_EQ(LastCharPointer(w), w + 2);
  const wchar_t *e = L"";
  EXPECT_EQ(LastCharPointer(e), e);
  const char *n = "abc";
  EXPECT_EQ(LastCharPointerNarrow(n), n + 2);
}

TEST(Paths, CopyDirectoryPartIsBounded) {
  wchar_t out[1024];
  // The directory part runs up to and including the last separator, here "a\b\".
  CopyDirectoryPart(L"a\\b\\c", out, 1024);
  EXPECT_STREQ(out, L"a\\b\\");
  wchar_t small[6];
  wmemset(small, L'Z', 6);
  // With room for 3, the four characters "a\b\" are cut to two plus a terminator at small[2], and
  // small[3] stays untouched.
  CopyDirectoryPart(L"a\\b\\c", small, 3);
  EXPECT_STREQ(small, L"a\\");
  EXPECT_EQ(small[3], L'Z');
  char nout[3];
  CopyDirectoryPartNarrow("a\\b\\c", nout, 3);
  EXPECT_STREQ(nout, "a\\");
  // A drive head with no separator still counts as the directory part.
  CopyDirectoryPart(L"C:f", out, 1024);
  EXPECT_STREQ(out, L"C:");
}

TEST(Paths, TruncateToDirectory) {
  struct Case {
    const wchar_t *path, *expected;
  };
  // The cut falls at the last separator, which is kept only when it belongs to the root: "C:\f"
  // gives "C:\" and "\f" gives "\". "C:f" keeps its drive head, and a bare name becomes empty.
  const Case cases[] = {{L"C:\\d\\f", L"C:\\d"}, {L"C:\\f", L"C:\\"}, {L"C:f", L"C:"},
                        {L"\\f", L"\\"},         {L"a\\f", L"a"},     {L"f", L""}};
  for (const Case &c : cases) {
    wchar_t buf[32];
    wcscpy(buf, c.path);
    TruncateToDirectory(buf);
    EXPECT_STREQ(buf, c.expected) << c.path;
  }
}

TEST(Paths, RootsAndAbsolutePaths) {
  struct RootCase {
    const wchar_t *path, *root;
  };
  // A drive root always ends in a backslash, even for a bare "D:". A network root needs a server
  // and a share, so "\\srv" alone, like a relative path, gives an empty root.
  const RootCase roots[] = {{L"c:\\x", L"c:\\"},          {L"\\\\srv\\share\\x", L"\\\\srv\\share\\"},
                            {L"\\\\srv\\share", L"\\\\srv\\share"}, {L"\\\\srv", L""},
                            {L"x\\y", L""},              {L"D:", L"D:\\"}};
  for (const RootCase &c : roots) {
    wchar_t out[64];
    ExtractPathRoot(c.path, out, 64);
    EXPECT_STREQ(out, c.root) << c.path;
  }
  wchar_t small[8];
  wmemset(small, L'Z', 8);
  // With room for 5, only four characters and the terminator fit, so "\\server\share\" comes out
  // as "\\se" and small[5] is untouched.
  ExtractPathRoot(L"\\\\server\\share\\x", small, 5);  // bounded
  EXPECT_STREQ(small, L"\\\\se");
  EXPECT_EQ(small[5], L'Z');

  const wchar_t *absolute[] = {L"\\\\srv\\s\\x", L"C:\\x", L"C:/x", L"d?\\x", L"z:\\"};
  // Drive paths need a letter first, so "1:\x" is relative, matching HasDriveLetter("1:") below;
  // "C:x" without a separator and "\x" without a drive are relative as well.
  const wchar_t *relative[] = {L"C:x", L"x\\y", L"\\x", L"", L"1:\\x"};
  for (const wchar_t *p : absolute) EXPECT_TRUE(IsAbsolutePath(p)) << p;
  for (const wchar_t *p : relative) EXPECT_FALSE(IsAbsolutePath(p)) << p;
  EXPECT_TRUE(HasDriveLetter(L"q:"));
  EXPECT_FALSE(HasDriveLetter(L"1:"));
  EXPECT_FALSE(HasDriveLetter(L""));
}

TEST(Paths, Rewriting) {
  struct Case {
    const wchar_t *path, *expected;
  };
  // A backslash is added only when the last character is not one. A slash does not count, so "C:/"
  // gets one too, and an empty path stays empty.
  const Case cases[] = {{L"C:", L"C:\\"}, {L"C:/", L"C:/\\"}, {L"", L""}, {L"C:\\", L"C:\\"}};
  for (const Case &c : cases) {
    wchar_t buf[16];
    wcscpy(buf, c.path);
    EnsureTrailingBackslash(buf, 16);
    EXPECT_STREQ(buf, c.expected) << c.path;
  }
  // "abc" and its terminator fill all 4 places, so an added backslash would not fit and nothing
  // changes.
  wchar_t full[4] = L"abc";  // no room for one more character: unchanged
  EnsureTrailingBackslash(full, 4);
  EXPECT_STREQ(full, L"abc");

  wchar_t src[16] = L"a/b\\c/";
  wchar_t dst[16];
  // With a separate destination, the source is copied with each '/' turned into '\', and the
  // destination is returned.
  EXPECT_EQ(SlashesToBackslashes(src, dst, 16), dst);
  EXPECT_STREQ(dst, L"a\\b\\c\\");
  EXPECT_STREQ(src, L"a/b\\c/");  // the source is left alone
  // Six characters need seven places with the terminator; with only six, the destination is left
  // empty rather than cut.
  EXPECT_EQ(SlashesToBackslashes(src, dst, 6), dst);  // 6 characters do not fit in 6
  EXPECT_STREQ(dst, L"");
  // With no destination the conversion runs in place, and the source itself is returned.
  EXPECT_EQ(SlashesToBackslashes(src, nullptr, 0), src);
  EXPECT_STREQ(src, L"a\\b\\c\\");

  // The wide name is checked when it is non-null and non-empty; otherwise the narrow one is
  // checked, and with neither the answer is false.
  EXPECT_TRUE(ContainsWildcards(nullptr, L"a*"));
  EXPECT_FALSE(ContainsWildcards("a*", L"a"));  // a non-empty wide name decides
  EXPECT_TRUE(ContainsWildcards("a?", L""));
  EXPECT_FALSE(ContainsWildcards(nullptr, nullptr));
}

TEST(Paths, ExpandToFullPath) {
  wchar_t buf[1024];
  ExpandToFullPath(L"C:\\a\\..\\b", buf);
  EXPECT_STREQ(buf, L"C:\\b");
  wcscpy(buf, L"C:\\x\\.\\y");
  // Source and output may be the same buffer.
  ExpandToFullPath(buf, buf);
  EXPECT_STREQ(buf, L"C:\\x\\y");
  ExpandToFullPath(nullptr, buf);
  EXPECT_STREQ(buf, L"");
  // "C:\" plus 1100 letters is 1103 characters, so the 1024-place buffer gets the first 1023 and a
  // terminator.
  std::wstring longPath = L"C:\\" + std::wstring(1100, L'a');
  ExpandToFullPath(longPath.c_str(), buf);  // would not fit: the source, cut
  EXPECT_EQ(wcslen(buf), 1023u);
}

TEST(Paths, ExtendedLengthForm) {
  struct Case {
    const wchar_t *path;
    const wchar_t *extended;  // null: no room in 16 characters
    const wchar_t *head;
  } cases[] = {
      {L"C:\\a\\b", L"\\\\?\\C:\\a\\b", L"\\\\?\\"},
      {L"\\\\s\\sh\\f", L"\\\\?\\UNC\\s\\sh\\f", kExtendedUncHead},
      {L"\\\\?\\C:\\x", L"\\\\?\\C:\\x", L""},
      {L"\\\\.\\COM1", L"\\\\.\\COM1", L""},
      {L"C:\\abcdefgh", L"\\\\?\\C:\\abcdefgh", L"\\\\?\\"},  // 15 characters and the end
      {L"C:\\abcdefghi", nullptr, nullptr},
      {L"\\\\srv\\sharesx", nullptr, nullptr},
  };
  // Each call gets 16 places. On success it returns the head it added: "\\?\" for drive paths, or
  // kExtendedUncHead for network paths, which replaces their two leading backslashes. A path that
  // already has a "\\?\" or "\\.\" head is copied as is, with an empty head. "C:\abcdefgh" is 11
  // characters, 15 with its head and 16 with the terminator, so it fits. One letter more returns
  // null and leaves out as it was, and so does "\\srv\sharesx", which would become 19 characters.
  for (const Case &c : cases) {
    wchar_t out[16] = L"unchanged";
    const wchar_t *head = ToExtendedLengthPath(c.path, out, 16);
    if (c.extended == nullptr) {
      EXPECT_EQ(head, nullptr) << testing::PrintToString(std::wstring(c.path));
      EXPECT_STREQ(out, L"unchanged");
      continue;
    }
    ASSERT_NE(head, nullptr) << testing::PrintToString(std::wstring(c.path));
    EXPECT_STREQ(head, c.head);
    EXPECT_STREQ(out, c.extended);
  }
}

TEST(Paths, AcceptableNames) {
  struct Case {
    const char *name;
    bool acceptable;
    const char *repaired;
  };
  // A ':' passes only as the second character behind a letter ("C:x", "a:b") and fails elsewhere
  // ("ab:c"). Tab, '|', '?', '"', '<', '>' and '*' fail, and a space fails only right before
  // either separator. An empty name is refused, yet leaves nothing to repair.
  const Case cases[] = {
      {"ab:c", false, "ab_c"},  {"C:x", true, "C:x"},     {"a:b", true, "a:b"},
      {"a\tb", false, "a_b"},   {"a \\b", false, "a_\\b"}, {"a /b", false, "a_/b"},
      {"a|b", false, "a_b"},    {"", false, ""},          {"a b\\c", true, "a b\\c"},
      {"a?b:c \\d", false, "a_b_c_\\d"}, {"x\"<>*", false, "x____"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(IsAcceptableNameNarrow(c.name), c.acceptable) << c.name;
    char buf[32];
    strcpy(buf, c.name);
    // Repair turns each refused character into '_' and keeps the rest, so "a?b:c \d" becomes
    // "a_b_c_\d", the space before '\' included.
    ReplaceBadNameCharsNarrow(buf);
    EXPECT_STREQ(buf, c.repaired) << c.name;
  }
}

TEST(Paths, VersionSuffix) {
  char narrow[32];
  wchar_t wide[32];
  strcpy(narrow, "file.txt;3");
  // The number after ';' is returned, and with the last argument true the name is cut at the ';'.
  EXPECT_EQ(SplitVersionSuffix(narrow, nullptr, true), 3);
  EXPECT_STREQ(narrow, "file.txt");
  strcpy(narrow, "file.txt;x");
  EXPECT_EQ(SplitVersionSuffix(narrow, nullptr, true), 0);
  EXPECT_STREQ(narrow, "file.txt");  // still cut at the ';'
  strcpy(narrow, "f;7");
  // With false, the number is only read and the name keeps its suffix.
  EXPECT_EQ(SplitVersionSuffix(narrow, nullptr, false), 7);
  EXPECT_STREQ(narrow, "f;7");
  strcpy(narrow, "file");
  wcscpy(wide, L"f;7");
  // The narrow name has no ';', so the wide name supplies the number and is cut.
  EXPECT_EQ(SplitVersionSuffix(narrow, wide, true), 7);
  EXPECT_STREQ(wide, L"f");
  strcpy(narrow, "a;2");
  wcscpy(wide, L"a;9");
  // When both names carry a suffix, both are cut.
  EXPECT_EQ(SplitVersionSuffix(narrow, wide, true), 2);  // the narrow number wins
  EXPECT_STREQ(narrow, "a");
  EXPECT_STREQ(wide, L"a");
}

TEST(Paths, VolumeNames) {
  struct Case {
    const char *name;
    bool oldNumbering;
    const char *next;
  };
  // Old numbering: a name without a numbered extension gets ".z00", and the two digits count up
  // with a carry into the character before them. So ".z09" gives ".z10", ".z99" gives ".{00"
  // (since '{' follows 'z'), and ".999" gives ".A00".
  const Case cases[] = {
      {"setup.exe", true, "setup.z00"}, {"a.z00", true, "a.z01"},   {"a.z09", true, "a.z10"},
      {"a.z99", true, "a.{00"},          {"a.999", true, "a.A00"},   {"name", true, "name.z00"},
      {"a.", true, "a.z00"},             {"a.z", true, "a.z00"},     {"x.SFX", true, "x.z00"},
      {"a.part1.zol", false, "a.part2.zol"},   {"a.part9.zol", false, "a.part10.zol"},
      {"a.part99.zol", false, "a.part100.zol"}, {"vol9.exe", false, "vol10.zol"},
      {"a.zol", false, "b.zol"},               {"a.part1of5.zol", false, "a.part2of5.zol"},
      {"a.part01.zol", false, "a.part02.zol"}, {"9", false, "10.zol"},
      {"dir.1\\name", false, "dir.2\\name.zol"},  // the last digit may sit in a folder
  };
  // New numbering: the last number counts up, keeping its width ("part01" to "part02") or growing
  // ("part99" to "part100"), and in "part1of5" the number before "of" counts. A name with no digit
  // has its first letter raised ("a.zol" to "b.zol"), and the extension becomes ".zol".
  for (const Case &c : cases) {
    char narrow[64];
    wchar_t wide[64];
    strcpy(narrow, c.name);
    wcscpy(wide, Wide(c.name).c_str());
    // One call advances both names, and each must come out as the same next name.
    EXPECT_TRUE(AdvanceVolumeName(narrow, 64, wide, 64, c.oldNumbering));
    EXPECT_STREQ(narrow, c.next) << c.name;
    EXPECT_EQ(std::wstring(wide), Wide(c.next)) << c.name;
  }
  // With no names and no room, the call has nothing to do and reports success.
  EXPECT_TRUE(AdvanceVolumeName(nullptr, 0, nullptr, 0, false));  // nothing to do

  // Too little room for the growth: the name is emptied, so a walk over the
  // volumes stops instead of looking at the same name again.
  char tight[10] = "abcd.exe";
  wchar_t roomy[64] = L"abcd.exe";
  // The 10-byte tight name fails, so the call returns false and empties it, while roomy is
  // advanced on its own.
  EXPECT_FALSE(AdvanceVolumeName(tight, 10, roomy, 64, false));
  EXPECT_STREQ(tight, "");
  EXPECT_STREQ(roomy, L"bbcd.zol");  // the other name still advances
}

TEST(Paths, LocateVolumeNumber) {
  struct Case {
    const char *name;
    int offset;
  };
  // The pointer goes to the last digit of the volume number: "a.part12of15.zol" gives offset 7,
  // the '2'. With "of" it is the number before it, and a name with no digit gives its start, as
  // "a.zol" gives 0.
  const Case cases[] = {{"a.part1of5.zol", 6}, {"a.part12of15.zol", 7}, {"a.part01.zol", 7},
                        {"a.zol", 0},          {"vol9.exe", 3},          {"12", 1}};
  for (const Case &c : cases) {
    EXPECT_EQ(int(LocateVolumeNumberNarrow(c.name) - c.name), c.offset) << c.name;
    std::wstring w = Wide(c.name);
    EXPECT_EQ(int(LocateVolumeNumber(w.c_str()) - w.c_str()), c.offset) << c.name;
  }
}

// ---- Double-byte names (code page 932 table injected) ----

using Paths932 = CodePage932;

TEST_F(Paths932, TrailByteIsNoSeparator) {
  // "dir\<sjis 5C>.txt": the trail byte 0x5C is no separator.
  const char *path = "dir\\" SJIS_5C ".txt";
  // The character ending in byte 0x5C is walked as one unit, so the name part starts after "dir\"
  // and takes that character whole.
  EXPECT_STREQ(FileNamePartNarrow(path), SJIS_5C ".txt");
  EXPECT_STREQ(ExtensionDotNarrow(path), ".txt");
  char folder[16];
  CopyDirectoryPartNarrow(path, folder, 16);
  EXPECT_STREQ(folder, "dir\\");
  const char *alone = SJIS_5C "x";
  // A name that starts with such a character has no separator at all and is its own name part.
  EXPECT_STREQ(FileNamePartNarrow(alone), alone);
}

TEST_F(Paths932, NamesWalkByCharacters) {
  const char *last = "a" SJIS_5C;
  // The last character is the two-byte one, so the pointer goes to its first byte at offset 1, not
  // to the trail byte.
  EXPECT_EQ(LastCharPointerNarrow(last), last + 1);
  // A two-byte character is never repaired, even when its trail byte is a
  // byte that the plain test refuses ('|' = 0x7C as trail byte of 0x81 0x7C).
  char name[16] = "\x81\x7C" "a";
  EXPECT_FALSE(IsAcceptableNameNarrow(name));
  ReplaceBadNameCharsNarrow(name);
  EXPECT_STREQ(name, "\x81\x7C" "a");
  // A space followed by a trail byte 0x5C is no space before a separator.
  EXPECT_TRUE(IsAcceptableNameNarrow("a " SJIS_5C));
  // A version suffix behind a two-byte character.
  char versioned[16] = SJIS_5C ";4";
  // The ';' behind the two-byte character is found by walking characters, so 4 is read and the
  // name is cut there.
  EXPECT_EQ(SplitVersionSuffix(versioned, nullptr, true), 4);
  EXPECT_STREQ(versioned, SJIS_5C);
  // The "X:" rule needs a single-byte first character.
  EXPECT_STREQ(FileNamePartNarrow("\x81:x"), "\x81:x");
  EXPECT_STREQ(FileNamePartNarrow("C:x"), "x");
}

}  // namespace
