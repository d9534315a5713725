// The command line: argument splitting, quotes, the switches and their
// limits; the parameters of the elevated copy read back by the same parser;
// the hand-over block between the two processes.
#include <gtest/gtest.h>

#include <string>

#include "installer/command_line.h"
#include "installer/installer_state.h"

namespace {

struct Parsed {
  std::wstring destination, password, setupArgs, key;
  int silentMode;
  bool silentFromCommandLine, elevated;
};

Parsed Parse(const std::wstring &commandLine) {
  InstallerState::cmdDestination[0] = 0;
  InstallerState::cmdPassword[0] = 0;
  InstallerState::cmdSetupArgs[0] = 0;
  InstallerState::silentMode = 0;
  InstallerState::silentFromCommandLine = false;
  InstallerState::isElevatedCopy = false;
  handOverKey[0] = 0;
  ParseCommandLine(commandLine.c_str());
  return Parsed{InstallerState::cmdDestination, InstallerState::cmdPassword,
                InstallerState::cmdSetupArgs,   handOverKey,
                InstallerState::silentMode,     InstallerState::silentFromCommandLine,
                InstallerState::isElevatedCopy};
}

}  // namespace

TEST(CommandLine, DestinationForms) {
  struct Case {
    const wchar_t *commandLine;
    const wchar_t *destination;
  } cases[] = {
      {L"setup.exe -dC:\\Apps", L"C:\\Apps"},
      {L"setup.exe /DC:\\Apps", L"C:\\Apps"},
      {L"setup.exe \"-dC:\\My Apps\"", L"C:\\My Apps"},
      {L"setup.exe -d\"C:\\My Apps\"", L"C:\\My Apps"},
      {L"\"C:\\with blank\\setup.exe\" -d\"C:\\My Apps\" -s", L"C:\\My Apps"},
      {L"setup.exe\t-dC:\\Tab", L"C:\\Tab"},
      // A blank after -d: an empty destination, the path an ignored argument.
      {L"setup.exe -dC:\\Old -d C:\\Apps", L""},
      // Two double quotes are one literal quote; three outside quotes open
      // quoting first.
      {L"setup.exe -dA\"\"B", L"A\"B"},
      {L"setup.exe -d\"\"\"A B\"\"\"", L"\"A B\""},
      {L"setup.exe -dfirst -dsecond", L"second"},
      // The program path is never a switch.
      {L"-dC:\\Prog", L""},
      {L"setup.exe dC:\\NoPrefix", L""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Parse(c.commandLine).destination, c.destination) << c.commandLine;
  }
}

TEST(CommandLine, SilentAndElevatedSwitches) {
  struct Case {
    const wchar_t *commandLine;
    int silentMode;
    bool fromCommandLine;
    bool elevated;
  } cases[] = {
      {L"setup.exe", 0, false, false},
      {L"setup.exe -s", 1, true, false},
      {L"setup.exe /S1", 1, true, false},
      {L"setup.exe -s1x", 1, true, false},
      {L"setup.exe -S2", 2, true, false},
      {L"setup.exe /s2anything", 2, true, false},
      {L"setup.exe -s3", 0, false, false},
      {L"setup.exe -sx", 0, false, false},
      {L"setup.exe -s2 -s1", 1, true, false},
      {L"setup.exe -el", 0, false, true},
      {L"setup.exe /EL", 0, false, true},
      {L"setup.exe -eL", 0, false, true},
      {L"setup.exe -elx", 0, false, false},
      {L"setup.exe -el1", 0, false, false},
      {L"setup.exe -e", 0, false, false},
  };
  for (const Case &c : cases) {
    Parsed p = Parse(c.commandLine);
    EXPECT_EQ(p.silentMode, c.silentMode) << c.commandLine;
    EXPECT_EQ(p.silentFromCommandLine, c.fromCommandLine) << c.commandLine;
    EXPECT_EQ(p.elevated, c.elevated) << c.commandLine;
  }
}

TEST(CommandLine, ValuesAndTheirLimits) {
  Parsed p = Parse(L"setup.exe -pSecret \"-sp/quiet /norestart\"");
  EXPECT_EQ(p.password, L"Secret");
  EXPECT_EQ(p.setupArgs, L"/quiet /norestart");
  EXPECT_EQ(Parse(L"setup.exe -pSecret -p").password, L"");
  EXPECT_EQ(Parse(L"setup.exe -sp/a -sp").setupArgs, L"");

  // A password keeps its first 127 characters.
  std::wstring longPassword(200, L'p');
  EXPECT_EQ(Parse(L"setup.exe -p" + longPassword).password, std::wstring(127, L'p'));

  // 1,500 characters: an argument of 1,023, then one of 477. -d keeps 1,021
  // characters; the rest counts as a switch only when it starts like one.
  std::wstring path(1021, L'a');
  Parsed cut = Parse(L"setup.exe -d" + path + L"-s2" + std::wstring(474, L'b'));
  EXPECT_EQ(cut.destination, path);
  EXPECT_EQ(cut.silentMode, 2);
  // Quoting does not survive the cut: the blank ends the next argument.
  Parsed quotedCut = Parse(L"setup.exe \"-d" + path + L"xx -s1\"");
  EXPECT_EQ(quotedCut.destination, path);
  EXPECT_EQ(quotedCut.silentMode, 1);
  std::wstring args(1020, L's');
  EXPECT_EQ(Parse(L"setup.exe -sp" + args + L"tail").setupArgs, args);
}

TEST(ElevatedParameters, ReadBackByTheCopysParser) {
  struct Case {
    std::wstring destination, password, setupArgs;
  } cases[] = {
      {L"C:\\Program Files\\App", L"", L""},
      {L"C:\\A\"B", L"pa\"ss word", L"/x \"quoted arg\""},
      {std::wstring(1020, L'd'), std::wstring(127, L'p'), std::wstring(1019, L's')},
  };
  for (const Case &c : cases) {
    wchar_t params[8192];
    ASSERT_TRUE(BuildElevatedParameters(c.destination.c_str(), c.password.c_str(),
                                        c.setupArgs.c_str(), L"00112233445566778899aabbccddeeff",
                                        params, 8192));
    Parsed p = Parse(std::wstring(L"\"C:\\dl\\setup.exe\" ") + params);
    EXPECT_TRUE(p.elevated);
    EXPECT_EQ(p.silentMode, 2);
    EXPECT_EQ(p.destination, c.destination);
    EXPECT_EQ(p.password, c.password);
    EXPECT_EQ(p.setupArgs, c.setupArgs);
    EXPECT_EQ(p.key, L"00112233445566778899aabbccddeeff");
  }
}

TEST(ElevatedParameters, RefusedRatherThanCut) {
  wchar_t params[8192];
  // The copy would not read these values whole: it would install elsewhere.
  EXPECT_FALSE(BuildElevatedParameters(std::wstring(1021, L'd').c_str(), L"", L"", L"", params, 8192));
  EXPECT_FALSE(BuildElevatedParameters(L"C:\\A", L"", std::wstring(1020, L's').c_str(), L"", params, 8192));
  // A buffer too small is refused as well.
  EXPECT_FALSE(BuildElevatedParameters(L"C:\\Program Files\\App", L"", L"", L"", params, 20));
  // Without a hand-over block there is no key switch.
  ASSERT_TRUE(BuildElevatedParameters(L"C:\\A", L"", L"", L"", params, 8192));
  EXPECT_EQ(std::wstring(params), L"-el -s2 \"-dC:\\A\" \"-p\" \"-sp\"");
}

TEST(HandOverBlock, CarriesTheTextUnderARandomName) {
  HANDLE first = nullptr, second = nullptr;
  wchar_t firstKey[64], secondKey[64];
  std::wstring text = L"\"C:\\dl\\setup.exe\" -s1 \"-dC:\\Program Files\\App\"";
  ASSERT_TRUE(CreateHandOverBlock(text.c_str(), &first, firstKey));
  ASSERT_TRUE(CreateHandOverBlock(L"other", &second, secondKey));
  EXPECT_EQ(wcslen(firstKey), 32u);
  EXPECT_NE(std::wstring(firstKey), std::wstring(secondKey));

  static wchar_t out[kHandOverMaxText + 1];
  ASSERT_TRUE(ReadHandOverBlock(firstKey, out, kHandOverMaxText + 1));
  EXPECT_EQ(std::wstring(out), text);
  ASSERT_TRUE(ReadHandOverBlock(secondKey, out, kHandOverMaxText + 1));
  EXPECT_EQ(std::wstring(out), L"other");

  // The fixed name of old is never opened; neither is a key that is no key.
  EXPECT_FALSE(ReadHandOverBlock(L"", out, kHandOverMaxText + 1));
  EXPECT_FALSE(ReadHandOverBlock(L"..\\..\\x0123456789abcdef", out, kHandOverMaxText + 1));
  EXPECT_FALSE(ReadHandOverBlock(L"ffffffffffffffffffffffffffffffff", out, kHandOverMaxText + 1));
  CloseHandle(first);
  CloseHandle(second);
  EXPECT_FALSE(ReadHandOverBlock(firstKey, out, kHandOverMaxText + 1));
}

TEST(HandOverBlock, LongTextIsCutAndAnUnterminatedBlockIgnored) {
  std::wstring longText(70000, L'x');
  HANDLE block = nullptr;
  wchar_t key[64];
  ASSERT_TRUE(CreateHandOverBlock(longText.c_str(), &block, key));
  static wchar_t out[kHandOverMaxText + 1];
  ASSERT_TRUE(ReadHandOverBlock(key, out, kHandOverMaxText + 1));
  EXPECT_EQ(wcslen(out), size_t(kHandOverMaxText));
  CloseHandle(block);

  // A block filled to its end without a NUL (not one of ours) gives nothing.
  const wchar_t *foreignKey = L"0123456789abcdef0123456789abcdef";
  HANDLE foreign = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kHandOverBlockSize,
                                      L"tavloksfxmappingfile.tmp-0123456789abcdef0123456789abcdef");
  ASSERT_NE(foreign, nullptr);
  wchar_t *view = static_cast<wchar_t *>(MapViewOfFile(foreign, FILE_MAP_WRITE, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  for (uint32_t i = 0; i < kHandOverBlockSize / 2; i++) view[i] = L'A';
  UnmapViewOfFile(view);
  EXPECT_FALSE(ReadHandOverBlock(foreignKey, out, kHandOverMaxText + 1));
  // A smaller block than ours cannot be read past its end either.
  CloseHandle(foreign);
  HANDLE small = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096,
                                    L"tavloksfxmappingfile.tmp-0123456789abcdef0123456789abcdef");
  ASSERT_NE(small, nullptr);
  EXPECT_FALSE(ReadHandOverBlock(foreignKey, out, kHandOverMaxText + 1));
  CloseHandle(small);
}
