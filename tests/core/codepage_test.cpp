// Code-page conversions and the archive-text decoders.
#include <gtest/gtest.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

#include <string>
#include <vector>

#include "core/codepage.h"

namespace {

// Decodes through a buffer with guard units after it and checks none moved.
std::vector<uint16_t> DecodeUtf8(const std::string &bytes, size_t size) {
  std::vector<wchar_t> out(size + 4, wchar_t(0x7777));
  Utf8ToWide(bytes.c_str(), out.data(), size);
  for (size_t i = size; i < size + 4; i++) EXPECT_EQ(out[i], 0x7777) << "written past the buffer";
  std::vector<uint16_t> units;
  for (size_t i = 0; i < size && out[i] != 0; i++) units.push_back(uint16_t(out[i]));
  return units;
}

TEST(Utf8ToWide, DecodesAndStops) {
  struct Case {
    const char *bytes;
    size_t size;
    std::vector<uint16_t> expected;
  };
  const Case cases[] = {
      {"\x61\xC3\xA9", 16, {0x61, 0xE9}},
      {"\xE2\x82\xAC", 16, {0x20AC}},
      {"\xF0\x9F\x98\x80", 16, {0xD83D, 0xDE00}},
      {"\xF4\x8F\xBF\xBF", 16, {0xDBFF, 0xDFFF}},   // U+10FFFF, the last code point
      // Stop rules: everything decoded so far is kept.
      {"\x61\x80\x62", 16, {0x61}},                  // stray continuation byte
      {"\x61\xC3", 16, {0x61}},                      // the input ends inside a sequence
      {"\x61\xE2\x82", 16, {0x61}},
      {"\x61\xF0\x9F\x98", 16, {0x61}},
      {"\x61\xC3\x41", 16, {0x61}},                  // no continuation byte
      {"\x61\xF8\x88\x80\x80\x80", 16, {0x61}},      // 0xF8..0xFF start nothing
      {"\x61\xFF", 16, {0x61}},
      {"\xF4\x90\x80\x80\x61", 16, {}},              // above U+10FFFF
      // Overlong forms and surrogates decode to their arithmetic value.
      {"\xC0\x80\x61", 16, {}},                      // a 0 unit ends the text
      {"\xC1\x81", 16, {0x41}},
      {"\xED\xA0\x80", 16, {0xD800}},
      // Room: size - 1 units; a pair never goes in half.
      {"abc", 3, {0x61, 0x62}},
      {"\x61\xF0\x9F\x98\x80", 3, {0x61}},
      {"\x61\xF0\x9F\x98\x80", 4, {0x61, 0xD83D, 0xDE00}},
      {"abc", 1, {}},
  };
  for (const Case &c : cases) EXPECT_EQ(DecodeUtf8(c.bytes, c.size), c.expected) << c.bytes;
}

TEST(LittleEndianBytesToWide, StopsAfterZeroAddsNoTerminator) {
  const uint8_t bytes[] = {0x41, 0x00, 0x42, 0x00, 0x00, 0x00, 0x43, 0x00, 0x34, 0x12};
  wchar_t out[8];
  wmemset(out, L'Z', 8);
  LittleEndianBytesToWide(bytes, out, 10);
  EXPECT_EQ(out[0], L'A');
  EXPECT_EQ(out[1], L'B');
  EXPECT_EQ(out[2], 0);
  EXPECT_EQ(out[3], L'Z');  // stopped after the 0 character
  wmemset(out, L'Z', 8);
  LittleEndianBytesToWide(bytes, out, 2);
  EXPECT_EQ(out[0], L'A');
  EXPECT_EQ(out[1], L'B');
  EXPECT_EQ(out[2], L'Z');  // no terminator of its own
  LittleEndianBytesToWide(bytes + 6, out, 2);
  EXPECT_EQ(out[1], 0x1234);
}

TEST(CodePage, WideNarrowRoundTripAndCut) {
  char narrow[8];
  wchar_t wide[8];
  EXPECT_TRUE(WideToNarrow(L"abc", narrow, 8));
  EXPECT_STREQ(narrow, "abc");
  EXPECT_TRUE(NarrowToWide("abc", wide, 8));
  EXPECT_STREQ(wide, L"abc");

  // Too small: false, the cut text terminated inside the buffer.
  memset(narrow, 'Z', 8);
  EXPECT_FALSE(WideToNarrow(L"abcdefgh", narrow, 4));
  EXPECT_STREQ(narrow, "abc");
  EXPECT_EQ(narrow[4], 'Z');
  wmemset(wide, L'Z', 8);
  EXPECT_FALSE(NarrowToWide("abcdefgh", wide, 4));
  EXPECT_STREQ(wide, L"abc");
  EXPECT_EQ(wide[4], L'Z');
  // Exactly fitting (terminator in the last place) is success.
  EXPECT_TRUE(WideToNarrow(L"abc", narrow, 4));
  EXPECT_FALSE(WideToNarrow(L"abcd", narrow, 4));
  EXPECT_STREQ(narrow, "abc");
}

TEST(CodePage, NamePairToWide) {
  wchar_t out[8];
  EXPECT_STREQ(NamePairToWide("narrow", L"wide", out, 8), L"wide");
  EXPECT_STREQ(NamePairToWide("narrow", L"", out, 8), L"narrow");  // empty wide: the narrow one
  EXPECT_STREQ(NamePairToWide("narrow", nullptr, out, 8), L"narrow");
  EXPECT_STREQ(NamePairToWide(nullptr, nullptr, out, 8), L"");
  EXPECT_STREQ(NamePairToWide(nullptr, L"a long wide name", out, 8), L"a long ");
  // The output may be the wide name itself: it is only cut.
  wchar_t same[8] = L"abcdefg";
  EXPECT_STREQ(NamePairToWide(nullptr, same, same, 4), L"abc");
}

TEST(CodePage, NarrowToWideTempRotatesFourBuffers) {
  wchar_t *first = NarrowToWideTemp("one");
  wchar_t *second = NarrowToWideTemp("two");
  NarrowToWideTemp("three");
  wchar_t *fourth = NarrowToWideTemp("four");
  EXPECT_STREQ(first, L"one");  // four results can be held at once
  EXPECT_STREQ(second, L"two");
  EXPECT_STREQ(fourth, L"four");
  wchar_t *fifth = NarrowToWideTemp("five");
  EXPECT_EQ(fifth, first);  // the fifth overwrites the first
  EXPECT_STREQ(first, L"five");
  std::string huge(3000, 'x');
  EXPECT_EQ(wcslen(NarrowToWideTemp(huge.c_str())), 1023u);
}

TEST(CodePage, OemToAnsiTempIsBounded) {
  EXPECT_STREQ(OemToAnsiTemp("plain name.txt"), "plain name.txt");
  std::string huge(5000, 'y');
  EXPECT_EQ(strlen(OemToAnsiTemp(huge.c_str())), 1023u);
}

// The in-place conversion of a stored name ends where the name ends and stays
// inside its buffer. Run once more under a Japanese locale (see
// CMakeLists.txt), where a lead byte just before the terminator becomes the
// two-byte default character and left no room for the terminator.
TEST(DbcsSystem, OemToAnsiInPlaceEndsWithTheName) {
  char plain[16] = "plain.txt";
  OemToAnsiInPlace(plain, sizeof(plain));
  EXPECT_STREQ(plain, "plain.txt");
  char small[8] = "abcdef";
  OemToAnsiInPlace(small, 4);
  EXPECT_STREQ(small, "abc");
  if (GetOEMCP() != 932 || GetACP() != 932) GTEST_SKIP() << "needs the code pages 932";
  char name[16];
  memset(name, 'Z', sizeof(name));
  memcpy(name, "x7\x81", 4);
  OemToAnsiInPlace(name, sizeof(name));
  EXPECT_STREQ(name, "x7\x81\x45");  // the default character, U+30FB
  // No room for the default character's second byte: cut before it.
  char full[4] = {'a', 'b', '\x81', 0};
  OemToAnsiInPlace(full, sizeof(full));
  EXPECT_STREQ(full, "ab");
  // The static-buffer conversion ends with its name too, after a longer one.
  EXPECT_STREQ(OemToAnsiTemp("zzzzzzzz.txt"), "zzzzzzzz.txt");
  EXPECT_STREQ(OemToAnsiTemp("x7\x81"), "x7\x81\x45");
}

}  // namespace
