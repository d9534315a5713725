// Name-against-mask matching: the wildcard rules and the folder rules of the
// matching modes.
#include <gtest/gtest.h>

#include <string>

#include "core/mask_match.h"

namespace {

TEST(MaskMatch, WildcardRules) {
  struct Case {
    const char *mask, *name;
    bool match;
  };
  const Case cases[] = {
      {"*", "", true},          {"*", "anything.at.all", true},
      {"*.*", "abc", true},     {"*.*", "a.b", true},         {"*.*", "", true},
      {"*.", "abc", true},      {"*.", "abc.", true},         {"*.", "a.b", false},
      {"*.txt", "a.txt", true}, {"*.txt", "A.TXT", true},     {"*.txt", "a.b.txt", true},
      {"*.txt", "a.txt.bak", false}, {"*.txt", "txt", false}, {"*.txt", "a.tx", false},
      {"*.tx", "a.txt", false},
      {"*.t?t", "a.txt", true}, {"*.t?t", "b.tat", true},     {"*.t?t", "b.tt", false},
      {"a?c", "abc", true},     {"a?c", "ac", false},         {"abc.", "abc", true},
      {"**", "", false},        {"**", "a", true},            {"*?", "", false},
      {"*?", "a", true},        {"a*b*c", "aXbYc", true},     {"a*b*c", "aXbY", false},
      {"?", "", false},         {"abc", "abcd", false},       {"abcd", "abc", false},
      {"x*", "X", true},        {"*a", "bbba", true},         {"*a", "", false},
  };
  for (const Case &c : cases) EXPECT_EQ(WildcardMatch(c.mask, c.name, false), c.match) << c.mask << " vs " << c.name;
}

TEST(MaskMatch, CaseSensitivity) {
  EXPECT_FALSE(WildcardMatch("*.TXT", "a.txt", true));
  EXPECT_TRUE(WildcardMatch("*.txt", "a.txt", true));
  EXPECT_FALSE(NameMatchesMask("*.TXT", "a.txt", 5 | kMatchCaseSensitive));
  EXPECT_TRUE(NameMatchesMask("*.TXT", "a.txt", 5));
  for (int c = 0; c < 256; c++) EXPECT_EQ(FoldCharForMatch(uint8_t(c), true), c);
}

TEST(MaskMatch, FoldingTakesBytesAsLatin1) {
  EXPECT_EQ(FoldCharForMatch(0xE9, false), 0xC9);
  EXPECT_EQ(FoldCharForMatch(0xFF, false), 0x78);  // low byte of U+0178
  EXPECT_EQ(FoldCharForMatch('x', false), 0x58);
  EXPECT_EQ(FoldCharForMatch('X', false), 0x58);
  // So a mask byte 0xFF matches only a name byte 0xFF, not 'x'.
  EXPECT_TRUE(WildcardMatch("\xFF", "\xFF", false));
  EXPECT_FALSE(WildcardMatch("\xFF", "x", false));
}

TEST(MaskMatch, Modes) {
  struct Case {
    const char *mask, *name;
    uint32_t mode;
    bool match;
  };
  const Case cases[] = {
      // Mode 5, the extraction's.
      {"*", "dir\\file.txt", 5, true},
      {"dir", "dir\\file.txt", 5, true},   // prefix rule: the folder holds it
      {"dir", "dir", 5, true},
      {"DIR", "dir/x", 5, true},
      {"dir", "dirx\\f", 5, false},
      {"dir", "di", 5, false},
      {"dir\\*.txt", "dir\\a.txt", 5, true},
      {"dir\\*.txt", "dir\\sub\\a.txt", 5, true},
      {"dir\\*.txt", "other\\a.txt", 5, false},
      {"dir\\a.txt", "dir\\a.txt", 5, true},
      {"dir\\a.txt", "dir\\sub\\a.txt", 5, false},
      {"d*\\a.txt", "dir\\a.txt", 5, true},  // whole-path match
      {"a.txt", "dir\\a.txt", 5, false},     // no wildcard: folders must be equal
      // The reserved prefix, in any case; shorter parts are not reserved.
      {"*", "__ZOL_x", 5, false},
      {"*", "dir\\__zol_", 5, false},
      {"*", "__zo", 5, true},
      {"__zol_x", "__zol_x", 5, true},       // a match by the prefix rule does not look
      // Mode 4: the file-name part in every folder below the mask's folder.
      {"a.txt", "dir\\a.txt", 4, true},
      {"dir\\a.txt", "dir\\sub\\a.txt", 4, true},
      {"dir\\a.txt", "other\\a.txt", 4, false},
      // Mode 2: equal folders, exact names.
      {"dir\\a.txt", "DIR\\A.TXT", 2, true},
      {"dir\\a.txt", "dir\\sub\\a.txt", 2, false},
      {"dir\\*.txt", "dir\\a.txt", 2, false},
      {"dir\\*.txt", "dir\\*.txt", 2, true},
      // Mode 3: equal folders, wildcards.
      {"dir\\*.txt", "dir\\a.txt", 3, true},
      {"dir\\*.txt", "dir\\sub\\a.txt", 3, false},
      // Mode 1: the prefix rule only.
      {"dir", "dir\\a", 1, true},
      {"*", "a", 1, false},
      // Mode 0: file-name parts only.
      {"x\\*.txt", "y\\a.txt", 0, true},
      {"*.txt", "y\\a.doc", 0, false},
      // Bits 16-30 are ignored.
      {"dir\\a.txt", "dir\\sub\\a.txt", 0x00FF0004, true},
  };
  for (const Case &c : cases)
    EXPECT_EQ(NameMatchesMask(c.mask, c.name, c.mode), c.match)
        << c.mask << " vs " << c.name << " mode " << c.mode;
}

TEST(MaskMatch, LongNamesAreCutForFolderRules) {
  std::string name = std::string(1500, 'd') + "\\a.txt";
  EXPECT_TRUE(NameMatchesMask("*", name.c_str(), 5));
  EXPECT_FALSE(NameMatchesMask("x\\a.txt", name.c_str(), 5));
}

}  // namespace
