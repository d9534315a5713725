// The interpreter's commands in their passes, with a stand-in start dialog:
// which command acts in which pass, and what each leaves in InstallerState
// and in the owner window.
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "installer/installer_state.h"
#include "installer/script.h"
#include "script/script_test_util.h"

using scripttest::OwnerDialog;
using scripttest::ResetInstallerState;
using scripttest::RunPasses;

namespace {

const int kAllPasses[] = {PassSettings, PassIntro, PassLicense, PassTempFolder,
                          PassPresetup, PassDelete, PassShortcut, PassSetup};

class ScriptPasses : public testing::Test {
 protected:
  void SetUp() override { ResetInstallerState(); }
  void TearDown() override { ResetInstallerState(); }
};

std::wstring Intro() { return InstallerState::introText ? InstallerState::introText : L"<none>"; }

TEST_F(ScriptPasses, KeywordsIgnoreCaseButNotBlanks) {
  OwnerDialog owner;
  // Only "text=Hello" and "TEXT=World" count. A blank before '=', a leading blank, the longer word
  // "Texts" and a line with no keyword at all are each refused.
  RunPasses(owner.hwnd(), L"text=Hello\nTEXT=World\nText =Not\n Text=Not\nTexts=Not\nfree text", {PassIntro});
  EXPECT_EQ(Intro(), L"Hello<br>World");
}

TEST_F(ScriptPasses, TextLinesJoinWithBreaks) {
  OwnerDialog owner;
  // The empty "Text=" still adds an empty piece, so two breaks stand between One and Two.
  RunPasses(owner.hwnd(), L"Text=One\r\nText=\r\nText=Two\r\n", {PassIntro});
  EXPECT_EQ(Intro(), L"One<br><br>Two");
}

// The text grows in steps while pieces of every length join it: nothing is
// lost or repeated, also when it starts again after being released.
TEST_F(ScriptPasses, ManyTextPiecesJoinWhole) {
  std::wstring script, expected;
  for (int i = 0; i < 3000; i++) {
    // Lengths run from 0 to 192 characters (i*7 mod 193), and the letter cycles through a to z.
    std::wstring piece((size_t)(i * 7 % 193), wchar_t(L'a' + i % 26));
    // Rounds 250, 750, …, 2750 use the block form, which keeps the line end of its content. That
    // is why the expected piece gets "\r\n" as well.
    if (i % 500 == 250) {
      script += L"Text\r\n{\r\n" + piece + L"\r\n}\r\n";
      piece += L"\r\n";
    } else {
      script += L"Text=" + piece + L"\r\n";
    }
    expected += (i != 0 ? L"<br>" : L"") + piece;
  }
  // The second round runs after ResetInstallerState has released the text, so the text is built
  // again from nothing.
  for (int round = 0; round < 2; round++) {
    ResetInstallerState();
    OwnerDialog owner;
    RunPasses(owner.hwnd(), script, {PassIntro});
    EXPECT_EQ(Intro(), expected) << round;
  }
}

TEST_F(ScriptPasses, TextBlockIsReadOnlyInItsPass) {
  OwnerDialog owner;
  const std::wstring script = L"Text\n{\n<b>Welcome</b>  \nSilent=1\n}\nText=after";
  RunPasses(owner.hwnd(), script, {PassIntro});
  // The trailing blanks of the block line are dropped, and block lines end with "\r\n" even though
  // the script used "\n".
  EXPECT_EQ(Intro(), L"<b>Welcome</b>\r\nSilent=1\r\n<br>after");
  EXPECT_EQ(InstallerState::silentMode, 0) << "a line inside the block is no command in its pass";
  // In every other pass the block's lines are ordinary lines.
  RunPasses(owner.hwnd(), script, {PassSettings});
  EXPECT_EQ(InstallerState::silentMode, 1);
}

TEST_F(ScriptPasses, TextAndTitleActOnlyInPassZero) {
  for (int pass : kAllPasses) {
    if (pass == PassIntro) continue;
    ResetInstallerState();
    OwnerDialog owner;
    RunPasses(owner.hwnd(), L"Text=x\nTitle=Caption\nPath=C:\\App\nLicense=Lic\nSavePath", {pass});
    EXPECT_EQ(InstallerState::introText, nullptr) << pass;
    // Only License=Lic in PassLicense changes the caption. Title, Text and Path have no effect
    // outside PassIntro.
    EXPECT_EQ(owner.Caption(), pass == PassLicense ? L"Lic" : L"Owner") << pass;
    EXPECT_EQ(owner.Destination(), L"") << pass;
    EXPECT_STREQ(InstallerState::scriptDefaultPath, L"") << pass;
    // SavePath turns savePathEnabled on only in PassSettings.
    EXPECT_EQ(InstallerState::savePathEnabled, pass == PassSettings) << pass;
  }
}

TEST_F(ScriptPasses, Title) {
  OwnerDialog owner;
  SetEnvironmentVariableW(L"ZOL_SCRIPT_PRODUCT", L"Tool 2");
  RunPasses(owner.hwnd(), L"Title=Setup of %ZOL_SCRIPT_PRODUCT%", {PassIntro});
  EXPECT_EQ(owner.Caption(), L"Setup of Tool 2");
  SetEnvironmentVariableW(L"ZOL_SCRIPT_PRODUCT", nullptr);
  // An empty value still sets the caption, here to the empty string.
  RunPasses(owner.hwnd(), L"Title=", {PassIntro});
  EXPECT_EQ(owner.Caption(), L"");
}

std::wstring ProgramFilesFolder() {
  wchar_t data[1024] = {};
  // RegGetValueW takes the size in bytes. Its result is not checked: on failure the buffer stays
  // empty, and the assertion below stops the test.
  DWORD size = sizeof(data);
  RegGetValueW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion", L"ProgramFilesDir",
               RRF_RT_REG_SZ, nullptr, data, &size);
  return data;
}

TEST_F(ScriptPasses, PathForms) {
  const std::wstring pf = ProgramFilesFolder();
  ASSERT_FALSE(pf.empty());
  // Guarantees exactly one backslash between the Program Files folder and a relative name.
  const std::wstring pfSlash = pf.back() == L'\\' ? pf : pf + L"\\";
  struct Case {
    std::wstring line;
    std::wstring path;  // empty: the command does nothing
  } cases[] = {
      {L"Path=.\\Sub", L"Sub"},
      {L"Path=.\\", L""},
      {L"Path=C:\\App", L"C:\\App"},
      {L"Path=\\App", L"\\App"},
      {L"Path=App", pfSlash + L"App"},
      {L"Path=\"App Dir\"", pfSlash + L"App Dir"},
      {L"Path=\"C:\\Quoted\"", L"C:\\Quoted"},
      {L"Path=C:\\Trailing\"", L"C:\\Trailing"},
      {L"Path=Vendor\\App", pfSlash + L"Vendor\\App"},
      {L"Path=" + std::wstring(1023, L'a'), pfSlash},
      {L"Path=C:\\" + std::wstring(1020, L'b'), L"C:\\" + std::wstring(1020, L'b')},
      {L"Path=C:\\" + std::wstring(1021, L'b'), L""},
      {L"Path=\"C:\\" + std::wstring(1019, L'b') + L"\"", L"C:\\" + std::wstring(1019, L'b')},
      {L"Path=\"C:\\" + std::wstring(1020, L'b') + L"\"", L""},
  };
  // Read from the table: ".\" makes the path relative and is stripped, and ".\" alone sets
  // nothing. A rooted or drive path is kept, and a bare name goes under Program Files. Quotes and
  // a stray trailing quote are removed. An unquoted 1023-character drive path is kept while 1024
  // is refused, and inside quotes 1022 characters are kept while 1023 are refused.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line.substr(0, 40));
    ResetInstallerState();
    OwnerDialog owner;
    // Both passes run, so the stored default and the dialog's destination and list are checked
    // together.
    RunPasses(owner.hwnd(), c.line, {PassSettings, PassIntro});
    EXPECT_EQ(std::wstring(InstallerState::scriptDefaultPath), c.path);
    EXPECT_EQ(owner.Destination(), c.path);
    if (c.path.empty()) {
      EXPECT_TRUE(owner.ListItems().empty());
    } else {
      EXPECT_EQ(owner.ListItems(), std::vector<std::wstring>{c.path});
    }
  }
}

TEST_F(ScriptPasses, PathIsIgnoredWhenTheDestinationWasGiven) {
  OwnerDialog owner;
  // A destination given on the command line makes Path leave both the stored default and the
  // dialog empty.
  wcscpy(InstallerState::cmdDestination, L"D:\\Given");
  RunPasses(owner.hwnd(), L"Path=C:\\App", {PassSettings, PassIntro});
  EXPECT_STREQ(InstallerState::scriptDefaultPath, L"");
  EXPECT_EQ(owner.Destination(), L"");
}

TEST_F(ScriptPasses, PathExpandsTheEnvironment) {
  OwnerDialog owner;
  SetEnvironmentVariableW(L"ZOL_SCRIPT_ROOT", L"C:\\Root");
  RunPasses(owner.hwnd(), L"Path=%ZOL_SCRIPT_ROOT%\\App", {PassIntro});
  EXPECT_EQ(owner.Destination(), L"C:\\Root\\App");
  SetEnvironmentVariableW(L"ZOL_SCRIPT_ROOT", nullptr);
}

TEST_F(ScriptPasses, SilentValues) {
  struct Case {
    const wchar_t *script;
    int mode;
  } cases[] = {
      {L"Silent", 2},
      {L"Silent=", 2},
      {L"Silent=x", 2},
      {L"Silent=1", 1},
      {L"Silent=0", 0},
      {L"Silent=7z", 7},
      {L"Silent=1\nSilent=0", 1},
      {L"Silent=0\nSilent=2", 2},
      {L"Silent=2\nSilent=0", 0},
  };
  // No value or a non-numeric value gives 2, and "7z" gives 7 from its leading digits. When there
  // are several lines, the last one wins in every pass.
  for (const Case &c : cases) {
    for (int pass : kAllPasses) {
      ResetInstallerState();
      RunPasses(nullptr, c.script, {pass});
      EXPECT_EQ(InstallerState::silentMode, c.mode) << c.script << " pass " << pass;
    }
  }
}

TEST_F(ScriptPasses, OverwriteValues) {
  struct Case {
    const wchar_t *script;
    bool overwriteAll, skipAll;
  } cases[] = {
      {L"Overwrite", true, false},   {L"Overwrite=", true, false},   {L"Overwrite=1", true, false},
      {L"Overwrite=10", true, false}, {L"Overwrite=0", false, false}, {L"Overwrite=2", false, true},
      {L"Overwrite=2\nOverwrite=3", false, true}, {L"Overwrite=2\nOverwrite=1", true, false},
  };
  // 0 clears both flags and 2 means skip. Any other value, including none, empty and 10, means
  // overwrite all, and a later line replaces an earlier one.
  for (const Case &c : cases) {
    for (int pass : kAllPasses) {
      ResetInstallerState();
      RunPasses(nullptr, c.script, {pass});
      EXPECT_EQ(InstallerState::overwriteAll, c.overwriteAll) << c.script << " pass " << pass;
      EXPECT_EQ(InstallerState::skipAllExisting, c.skipAll) << c.script << " pass " << pass;
    }
  }
  // '3' leaves an earlier answer as it was.
  ResetInstallerState();
  InstallerState::overwriteAll = true;
  RunPasses(nullptr, L"Overwrite=3", {PassIntro});
  EXPECT_TRUE(InstallerState::overwriteAll);
}

TEST_F(ScriptPasses, UpdateValues) {
  struct Case {
    const wchar_t *script;
    bool update, freshen;
  } cases[] = {
      {L"Update=u", true, false},          {L"Update=U", true, false},
      {L"Update=f", false, true},          {L"Update=F\nUpdate=U", true, true},
      {L"Update=F\nUpdate=", false, false}, {L"Update", false, false},
      {L"Update=U\nUpdate=x", false, false},
  };
  // u or U sets update and f or F sets freshen, and the two add up. An empty or unknown value
  // clears both, while a bare "Update" sets neither.
  for (const Case &c : cases) {
    for (int pass : kAllPasses) {
      ResetInstallerState();
      RunPasses(nullptr, c.script, {pass});
      EXPECT_EQ(InstallerState::updateNewer, c.update) << c.script << " pass " << pass;
      EXPECT_EQ(InstallerState::freshenOnly, c.freshen) << c.script << " pass " << pass;
    }
  }
}

TEST_F(ScriptPasses, SetupAndPresetupMarkASetupStepInEveryPass) {
  const wchar_t *scripts[] = {L"Setup=<>", L"Setup=", L"Setup", L"Presetup=", L"presetup=<>"};
  for (const wchar_t *script : scripts) {
    for (int pass : kAllPasses) {
      // These two passes are skipped because a setup line would actually run something in them.
      if (pass == PassSetup || pass == PassPresetup) continue;  // those would run something
      ResetInstallerState();
      RunPasses(nullptr, script, {pass});
      EXPECT_TRUE(InstallerState::hasSetupCommand) << script << " pass " << pass;
    }
  }
  // "<>" and an empty Setup run nothing even in their own pass.
  ResetInstallerState();
  RunPasses(nullptr, L"Setup=<>\nSetup=", {PassSetup});
  EXPECT_TRUE(InstallerState::hasSetupCommand);
  ResetInstallerState();
  RunPasses(nullptr, L"Text=no setup here", {PassSettings});
  EXPECT_FALSE(InstallerState::hasSetupCommand);
}

TEST_F(ScriptPasses, TempModeSettingsPass) {
  // TempMode in PassSettings sets tempMode and, with silent mode still 0, makes it 2.
  RunPasses(nullptr, L"TempMode", {PassSettings});
  EXPECT_TRUE(InstallerState::tempMode);
  EXPECT_EQ(InstallerState::silentMode, 2);

  ResetInstallerState();
  InstallerState::silentMode = 1;
  // Silent mode 1 is already set, so TempMode leaves it at 1.
  RunPasses(nullptr, L"TempMode=Go?", {PassSettings});
  EXPECT_EQ(InstallerState::silentMode, 1);

  // Only pass 7 turns mode 0 into 2: a later Silent line undoes it from the
  // next pass on.
  ResetInstallerState();
  RunPasses(nullptr, L"TempMode\nSilent=0", {PassSettings});
  EXPECT_EQ(InstallerState::silentMode, 0);
  ResetInstallerState();
  RunPasses(nullptr, L"Silent=0\nTempMode", {PassSettings});
  EXPECT_EQ(InstallerState::silentMode, 2);
  // Running the same script in PassIntro, where TempMode does nothing, lets Silent=0 set the mode
  // back to 0.
  RunPasses(nullptr, L"Silent=0\nTempMode", {PassIntro});
  EXPECT_EQ(InstallerState::silentMode, 0);

  for (int pass : kAllPasses) {
    // PassTempFolder is left out of this check, so it says nothing either way about that pass.
    if (pass == PassSettings || pass == PassTempFolder) continue;
    ResetInstallerState();
    RunPasses(nullptr, L"TempMode", {pass});
    EXPECT_FALSE(InstallerState::tempMode) << pass;
  }
}

TEST_F(ScriptPasses, LicenseBlockAndCaption) {
  OwnerDialog owner(L"License");
  // In PassLicense the License value becomes the caption and its block becomes licenseText. Text
  // and Title=after are ignored, so the caption stays "Terms of use".
  RunPasses(owner.hwnd(), L"Text=intro\nLicense=Terms of use\n{\nLine 1\nLine 2\n}\nTitle=after",
            {PassLicense});
  EXPECT_EQ(owner.Caption(), L"Terms of use");
  ASSERT_NE(InstallerState::licenseText, nullptr);
  EXPECT_STREQ(InstallerState::licenseText, L"Line 1\r\nLine 2\r\n");
  EXPECT_EQ(InstallerState::introText, nullptr);

  // Without '=' the caption stays; a later License replaces the text.
  ResetInstallerState();
  OwnerDialog second(L"License");
  // The caption keeps the text the dialog was made with, and the second block replaces the first
  // instead of adding to it.
  RunPasses(second.hwnd(), L"License\n{\nfirst\n}\nLicense=\n{\nsecond\n}", {PassLicense});
  EXPECT_EQ(second.Caption(), L"License");
  EXPECT_STREQ(InstallerState::licenseText, L"second\r\n");
}

TEST_F(ScriptPasses, LicenseBlockLinesAreCommandsInOtherPasses) {
  OwnerDialog owner;
  const std::wstring script = L"License\n{\nTitle=Inside\nText=inside\n}\n";
  RunPasses(owner.hwnd(), script, {PassIntro});
  EXPECT_EQ(owner.Caption(), L"Inside");
  EXPECT_EQ(Intro(), L"inside");
  EXPECT_EQ(InstallerState::licenseText, nullptr);
}

TEST_F(ScriptPasses, OverLongLineRestIsReadAsTheNextLine) {
  // The rest of a 4,095-character line starts a line of its own: here a command.
  std::wstring script = L"Text=" + std::wstring(4091, L'x') + L"Title=Rest\n";
  OwnerDialog owner;
  RunPasses(owner.hwnd(), script, {PassIntro});
  EXPECT_EQ(owner.Caption(), L"Rest");
  EXPECT_EQ(Intro(), std::wstring(4091, L'x'));
}

TEST_F(ScriptPasses, NoScriptDoesNothing) {
  OwnerDialog owner;
  // A null script and an empty script both leave the constructed caption "Owner" and no intro
  // text.
  for (int pass : kAllPasses) ExecuteScriptPass(owner.hwnd(), nullptr, pass);
  for (int pass : kAllPasses) ExecuteScriptPass(owner.hwnd(), L"", pass);
  EXPECT_EQ(owner.Caption(), L"Owner");
  EXPECT_EQ(InstallerState::introText, nullptr);
}

}  // namespace

namespace {

// Matches the MessageBoxW signature and always answers IDYES, so a prompt from a script never
// waits for a user.
int WINAPI AnswerYes(HWND, const wchar_t *, const wchar_t *, UINT) { return IDYES; }

// Odd scripts of every kind: keywords, quotes, braces, blanks, line ends and
// environment references thrown together must never crash a pass. Only the
// passes without side effects outside the process run here.
TEST_F(ScriptPasses, RandomScriptsAreReadSafely) {
  const wchar_t *pieces[] = {L"Text",  L"Title", L"Path",   L"Silent", L"Overwrite", L"TempMode", L"License",
                             L"Update", L"SavePath", L"=",   L",",      L"\"",        L"\"\"",      L"{",
                             L"}",     L"\r",    L"\n",     L"\r\n",   L" ",         L"\t",        L"@",
                             L"\\n",   L"\\\\",  L".\\",    L"C:\\",   L"%sfxname%", L"%",         L"x",
                             L"<br>",  L"\\"};
  OwnerDialog owner;
  // Every script message box goes through this answer until the original is put back at the end of
  // the test.
  scriptMessageBox = AnswerYes;
  uint32_t seed = 12345;
  auto next = [&seed]() {
    // A linear congruential step from a fixed seed makes the same 1500 scripts on every run. The
    // shift drops the weak low bits.
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (int round = 0; round < 1500; round++) {
    std::wstring script;
    // Each script has between 0 and 59 pieces.
    int count = int(next() % 60);
    for (int i = 0; i < count; i++) script += pieces[next() % (sizeof(pieces) / sizeof(pieces[0]))];
    // Every hundredth round adds 5000 to 9999 quote characters, so lines overrun the line length
    // and quotes never close.
    if (round % 100 == 0) script += std::wstring(5000 + next() % 5000, L'"');
    ResetInstallerState();
    // Only these four passes run, because the others can delete files or start programs.
    for (int pass : {PassSettings, PassIntro, PassLicense, PassTempFolder})
      ExecuteScriptPass(owner.hwnd(), script.c_str(), pass);
    // The checks bound the collected text: the intro stays under 20000 characters and the license
    // at most 65535.
    if (InstallerState::introText != nullptr) EXPECT_LT(wcslen(InstallerState::introText), 20000u);
    if (InstallerState::licenseText != nullptr) EXPECT_LE(wcslen(InstallerState::licenseText), 65535u);
  }
  scriptMessageBox = MessageBoxW;
}

}  // namespace
