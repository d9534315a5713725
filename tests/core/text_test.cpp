// Text and character functions, the lead-byte table and its walks.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

#include "core/dbcs_table.h"
#include "core/text.h"
#include "dbcs_fixture.h"

namespace {

TEST(Text, BoundedCopies) {
  struct Case {
    size_t size;
    const char *expected;  // null: destination untouched
  };
  const Case cases[] = {{7, "abcdef"}, {100, "abcdef"}, {4, "abc"}, {1, ""}, {0, nullptr}};
  for (const Case &c : cases) {
    char narrow[16];
    wchar_t wide[16];
    memset(narrow, 'Z', sizeof(narrow));
    wmemset(wide, L'Z', 16);
    EXPECT_EQ(CopyBoundedNarrow(narrow, "abcdef", c.size), narrow);
    EXPECT_EQ(CopyBounded(wide, L"abcdef", c.size), wide);
    if (c.expected == nullptr) {
      EXPECT_EQ(narrow[0], 'Z');
      EXPECT_EQ(wide[0], L'Z');
      continue;
    }
    EXPECT_STREQ(narrow, c.expected) << c.size;
    size_t n = strlen(c.expected);
    for (size_t i = 0; i <= n; i++) EXPECT_EQ(wide[i], wchar_t(uint8_t(c.expected[i])));
    EXPECT_EQ(narrow[n + 1], 'Z');  // nothing written past the terminator
    EXPECT_EQ(wide[n + 1], L'Z');
  }
}

TEST(Text, CompareNoCase) {
  struct Case {
    const char *a, *b;
    size_t n;  // 0: whole strings
    int expected;
  };
  const Case cases[] = {
      {"ABC", "abc", 0, 0}, {"abc", "abd", 0, -1}, {"b", "A", 0, 1},
      {"abcdef", "ABCxyz", 3, 0}, {"ab", "abc", 3, -1},  // the shorter counts as itself
      {"abc", "abd", 2, 0},
  };
  for (const Case &c : cases) {
    wchar_t wa[16], wb[16];
    for (size_t i = 0; i <= strlen(c.a); i++) wa[i] = wchar_t(c.a[i]);
    for (size_t i = 0; i <= strlen(c.b); i++) wb[i] = wchar_t(c.b[i]);
    if (c.n == 0) {
      EXPECT_EQ(CompareNoCaseNarrow(c.a, c.b), c.expected) << c.a << " " << c.b;
      EXPECT_EQ(CompareNoCase(wa, wb), c.expected) << c.a << " " << c.b;
    } else {
      EXPECT_EQ(CompareNoCaseNarrowN(c.a, c.b, c.n), c.expected) << c.a << " " << c.b;
      EXPECT_EQ(CompareNoCaseN(wa, wb, c.n), c.expected) << c.a << " " << c.b;
    }
  }
}

// The prefix compare must stop at the shorter string's terminator: the bytes
// after it belong to someone else.
TEST(Text, CompareNoCaseNReadsNothingPastTerminator) {
  // "__zo" sits at the very end of a committed page; the next page is
  // reserved but not committed, so one byte too far is an access violation.
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  char *base = static_cast<char *>(VirtualAlloc(nullptr, 2 * info.dwPageSize, MEM_RESERVE, PAGE_NOACCESS));
  ASSERT_NE(base, nullptr);
  ASSERT_NE(VirtualAlloc(base, info.dwPageSize, MEM_COMMIT, PAGE_READWRITE), nullptr);
  char *name = base + info.dwPageSize - 5;
  memcpy(name, "__zo", 5);
  EXPECT_NE(CompareNoCaseNarrowN("__zol_", name, 6), 0);
  wchar_t *wideName = reinterpret_cast<wchar_t *>(base + info.dwPageSize) - 5;
  memcpy(wideName, L"__zo", 5 * sizeof(wchar_t));
  EXPECT_NE(CompareNoCaseN(L"__zol_", wideName, 6), 0);
  VirtualFree(base, 0, MEM_RELEASE);
}

TEST(Text, ParseDecimal) {
  struct Case {
    const char *text;
    int32_t expected;
  };
  const Case cases[] = {{"123abc", 123}, {"+5", 0}, {" 5", 0}, {"", 0}, {"0042", 42},
                        {"4294967296", 0},        // 2^32 wraps to 0
                        {"2147483648", INT32_MIN},  // wraps into the negative range
                        {"4294967295", -1}, {"99999999999", int32_t(1215752191)}};
  for (const Case &c : cases) {
    wchar_t wide[32];
    for (size_t i = 0; i <= strlen(c.text); i++) wide[i] = wchar_t(c.text[i]);
    EXPECT_EQ(ParseDecimalNarrow(c.text), c.expected) << c.text;
    EXPECT_EQ(ParseDecimal(wide), c.expected) << c.text;
  }
}

TEST(Text, UInt64ToDecimal) {
  wchar_t out[32];
  EXPECT_STREQ(UInt64ToDecimal(0, out, 32), L"0");
  EXPECT_STREQ(UInt64ToDecimal(UINT64_MAX, out, 21), L"18446744073709551615");
  EXPECT_STREQ(UInt64ToDecimal(1234567, out, 32), L"1234567");
  wmemset(out, L'Z', 32);
  EXPECT_STREQ(UInt64ToDecimal(1234567, out, 4), L"123");  // bounded like a copy
  EXPECT_EQ(out[4], L'Z');
}

TEST(Text, CharacterTests) {
  EXPECT_TRUE(IsDigit('0'));
  EXPECT_TRUE(IsDigit('9'));
  EXPECT_FALSE(IsDigit('a'));
  EXPECT_FALSE(IsDigit(char(0xB2)));  // sign-extended byte, no digit
  EXPECT_FALSE(IsDigit(int32_t(0xB2 - 0x80 + '0')));
  EXPECT_TRUE(IsSpaceOrTab(' '));
  EXPECT_TRUE(IsSpaceOrTab('\t'));
  EXPECT_FALSE(IsSpaceOrTab('\n'));
  EXPECT_STREQ(NullToEmpty(nullptr), L"");
  EXPECT_STREQ(NullToEmpty(L"x"), L"x");
  EXPECT_EQ(EmptyToNull(nullptr), nullptr);
  EXPECT_EQ(EmptyToNull(L""), nullptr);
  EXPECT_STREQ(EmptyToNull(L"x"), L"x");
}

TEST(Text, UpperCasing) {
  EXPECT_EQ(ToUpperChar(L'a'), L'A');
  EXPECT_EQ(ToUpperChar(L'A'), L'A');
  EXPECT_EQ(ToUpperChar(L'1'), L'1');
  EXPECT_EQ(ToUpperChar(0x00E9), 0x00C9);
  EXPECT_EQ(ToUpperCharOem('a'), 'A');
  EXPECT_EQ(ToUpperCharOem('z'), 'Z');

  // 'i' gives 'I' whatever the locale, even a Turkish one (whose system
  // upper case of 'i' is U+0130).
  LCID saved = GetThreadLocale();
  SetThreadLocale(MAKELCID(MAKELANGID(LANG_TURKISH, SUBLANG_DEFAULT), SORT_DEFAULT));
  EXPECT_EQ(ToUpperChar(L'i'), L'I');
  EXPECT_EQ(ToUpperCharOem('i'), 'I');
  SetThreadLocale(saved);
}

TEST(Text, WindowsVersionIsCached) {
  uint32_t first = QueryWindowsVersion();
  EXPECT_NE(first, 0u);
  EXPECT_GE(first, 0x0500u);
  EXPECT_EQ(QueryWindowsVersion(), first);
}

// ---- Single-byte code page (the table as the system fills it here) ----

TEST(DbcsSingleByte, NoLeadBytesAndPlainWalks) {
  DbcsTable table;
  CPINFO info;
  ASSERT_TRUE(GetCPInfo(CP_ACP, &info));
  if (info.MaxCharSize > 1) GTEST_SKIP() << "the ANSI code page here is multi-byte";
  EXPECT_EQ(table.multiByteCodePage, 0);
  for (int c = 0; c < 256; c++) EXPECT_EQ(table.isLeadByte[c], 0) << c;
  const char *s = "a\x95\\b";
  EXPECT_EQ(NextCharDbcs(s + 1), s + 2);
  EXPECT_EQ(FindCharDbcs(s, '\\'), s + 2);
  const char *t = "a\\b\\c";
  EXPECT_EQ(FindLastCharDbcs(t, '\\'), t + 3);
  EXPECT_EQ(FindCharDbcs(t, 0), nullptr);
  EXPECT_EQ(FindCharDbcs(t, 'x'), nullptr);
}

// ---- Double-byte code page 932, injected ----

using Dbcs932 = CodePage932;

// The injected table is the system's own for code page 932.
TEST_F(Dbcs932, TableMatchesTheSystemsCodePage932) {
  CPINFO info;
  if (!GetCPInfo(932, &info)) GTEST_SKIP() << "code page 932 is not installed";
  EXPECT_EQ(info.MaxCharSize, 2u);
  for (int c = 0; c < 256; c++)
    EXPECT_EQ(dbcsTable.isLeadByte[c] != 0, IsDBCSLeadByteEx(932, BYTE(c)) != 0) << c;
}

TEST_F(Dbcs932, StepsOverTwoByteCharacters) {
  const char *s = "a" SJIS_5C "b";
  EXPECT_EQ(NextCharDbcs(s), s + 1);
  EXPECT_EQ(NextCharDbcs(s + 1), s + 3);  // lead byte: two bytes
  EXPECT_EQ(NextCharDbcs(s + 3), s + 4);
  // A lead byte that ends the string is one byte: no walk passes the end.
  const char lone[] = "ab\x95";
  EXPECT_EQ(NextCharDbcs(lone + 2), lone + 3);
  int steps = 0;
  for (const char *p = lone; *p != 0; p = NextCharDbcs(p)) steps++;
  EXPECT_EQ(steps, 3);
}

TEST_F(Dbcs932, SearchesNeverMatchATrailByte) {
  struct Case {
    const char *text;
    int c;
    int first, last;  // offsets, -1 for null
  };
  const Case cases[] = {
      {SJIS_5C, '\\', -1, -1},                 // the only 0x5C is a trail byte
      {"a" SJIS_5C "\\b", '\\', 3, 3},         // the real separator after it
      {"\\" SJIS_5C "x\\", '\\', 0, 4},
      {"x.y" SJIS_5C ".z", '.', 1, 5},
      {"ab\x95", '\x95', 2, 2},                // a lone final lead byte counts as a byte
      {"abc", 0, -1, -1},                      // the terminator is never found
  };
  for (const Case &c : cases) {
    const char *first = FindCharDbcs(c.text, c.c);
    const char *last = FindLastCharDbcs(c.text, c.c);
    EXPECT_EQ(first == nullptr ? -1 : int(first - c.text), c.first) << c.text;
    EXPECT_EQ(last == nullptr ? -1 : int(last - c.text), c.last) << c.text;
  }
}

}  // namespace

namespace {

// The table as the system fills it. Run once more under a Japanese locale
// (see CMakeLists.txt), where the ANSI code page is 932.
TEST(DbcsSystem, InitFollowsTheAnsiCodePage) {
  DbcsTable table;
  UINT acp = GetACP();
  CPINFO info;
  ASSERT_TRUE(GetCPInfo(CP_ACP, &info));
  EXPECT_EQ(table.multiByteCodePage, info.MaxCharSize > 1 ? 1 : 0);
  for (int c = 0; c < 256; c++)
    EXPECT_EQ(table.isLeadByte[c] != 0, IsDBCSLeadByteEx(acp, BYTE(c)) != 0) << c;
  if (acp == 932) {
    EXPECT_EQ(table.multiByteCodePage, 1);
    EXPECT_EQ(table.isLeadByte[0x81], 1);
    EXPECT_EQ(table.isLeadByte[0xA0], 0);
    EXPECT_EQ(table.isLeadByte[0xE0], 1);
    EXPECT_EQ(table.isLeadByte[0x5C], 0);
  }
  const char *env = getenv("ZOL_EXPECT_ACP");
  if (env != nullptr) EXPECT_EQ(acp, UINT(atoi(env)));
}

}  // namespace
