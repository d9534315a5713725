// Whole runs of the installer: the module with an archive appended by the
// test writer, started as a separate process with a command line, judged by
// its exit code, the files it left, what its Setup program saw and whether
// its start dialog was ever shown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "installer/installer_harness.h"

using zoltest::EntrySpec;

namespace {

std::vector<EntrySpec> TwoFiles() {
  return {zoltest::StoredFile("readme.txt", "read me\r\n"),
          zoltest::StoredFile("bin\\tool.dat", std::string(70000, 'x'))};
}

const std::set<std::wstring> kTwoFilesTree = {L"readme.txt", L"bin\\", L"bin\\tool.dat"};

// The lines of probe-out.txt as name=value pairs.
std::string ProbeValue(const std::string &probeOut, const std::string &name) {
  size_t at = probeOut.find(name + "=");
  if (at == std::string::npos) return "<no line>";
  size_t end = probeOut.find('\n', at);
  return probeOut.substr(at + name.size() + 1, end - at - name.size() - 1);
}

}  // namespace

// Silent mode 1: the whole installation without a window, exit 0, exactly the
// archived files (no access-test file left behind).
TEST(InstallerRun, SilentModeOneInstallsWithoutAWindow) {
  Sandbox box("silent1");
  std::wstring exe = MakeInstaller(box, L"setup.exe", "", TwoFiles());
  RunResult r = RunInstaller(exe, L"-s1 \"-d" + NoSlash(box.dest) + L"\"");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_FALSE(r.dialogShown);
  EXPECT_EQ(box.DestTree(), kTwoFilesTree);
  EXPECT_EQ(box.DestText(L"bin\\tool.dat"), std::string(70000, 'x'));
}

// Silent mode 2 starts by itself with the dialog shown.
TEST(InstallerRun, SilentModeTwoStartsByItself) {
  Sandbox box("silent2");
  std::wstring exe = MakeInstaller(box, L"setup.exe", "", TwoFiles());
  RunResult r = RunInstaller(exe, L"/S2 -d" + NoSlash(box.dest));
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(r.dialogShown);
  EXPECT_EQ(box.DestTree(), kTwoFilesTree);
}

// The destination switch in its quoted forms, with either prefix; a folder
// that does not exist yet is made with its parents.
TEST(InstallerRun, DestinationSwitchForms) {
  Sandbox box("dforms");
  std::wstring exe = MakeInstaller(box, L"setup.exe", "", TwoFiles());
  struct Case {
    std::wstring folder, arguments;
  } cases[] = {
      {box.root + L"with blank", L"-s \"-d" + box.root + L"with blank\""},
      {box.root + L"quoted path", L"-s -d\"" + box.root + L"quoted path\""},
      {box.root + L"new\\deep", L"/s1 /D" + box.root + L"new\\deep"},
  };
  for (const Case &c : cases) {
    RunResult r = RunInstaller(exe, c.arguments);
    EXPECT_EQ(r.exitCode, 0) << Utf8(c.arguments);
    EXPECT_EQ(box.Tree(c.folder + L"\\"), kTwoFilesTree) << Utf8(c.arguments);
  }
}

// An archive without a single file installs nothing: exit code 10.
TEST(InstallerRun, NothingToExtractEndsWithTen) {
  Sandbox box("nothing");
  std::wstring exe = MakeInstaller(box, L"setup.exe", "Title=Empty\r\n", {});
  RunResult r = RunInstaller(exe, L"-s1 -d" + NoSlash(box.dest));
  EXPECT_EQ(r.exitCode, 10);
  EXPECT_TRUE(box.DestTree().empty());
}

// The Setup program runs in the destination after the extraction and sees
// "sfxname" (the installer) and "sfxcmd" (its command line); -sp replaces
// the script's parameters.
TEST(InstallerRun, SetupProgramSeesTheInstallersVariables) {
  Sandbox box("setupvars");
  std::wstring probe = box.root + L"env-probe.exe";
  ASSERT_TRUE(CopyBinFile(L"env-probe.exe", probe));
  std::string script = "Setup=" + Utf8(probe) + " /from-script\r\n";
  std::wstring exe = MakeInstaller(box, L"setup.exe", script, TwoFiles());
  std::wstring arguments = L"-s1 \"-d" + NoSlash(box.dest) + L"\" \"-sp/from-switch x\"";
  RunResult r = RunInstaller(exe, arguments);
  EXPECT_EQ(r.exitCode, 0);
  // The installer does not wait for its Setup program.
  std::string out;
  for (int i = 0; i < 400 && out.find("sfxname=") == std::string::npos; i++) {
    Sleep(50);
    out = ReadText(box.root + L"probe-out.txt");
  }
  ASSERT_FALSE(out.empty()) << "the Setup program did not run";
  EXPECT_NE(ProbeValue(out, "cmdline").find("/from-switch x"), std::string::npos) << out;
  EXPECT_EQ(ProbeValue(out, "cmdline").find("/from-script"), std::string::npos) << out;
  EXPECT_EQ(ProbeValue(out, "cwd"), Utf8(NoSlash(box.dest)));
  EXPECT_EQ(ProbeValue(out, "sfxname"), Utf8(exe));
  EXPECT_EQ(ProbeValue(out, "sfxcmd"), Utf8(L"\"" + exe + L"\" " + arguments));
}

// Wine's load order of the rich-edit libraries for one program name: order
// "native,builtin" takes a DLL of a system name from elsewhere than the
// system folder, as a Windows loader would; "" disables them, as on a system
// without them; null goes back to the default (false outside Wine).
bool OverrideRichEdit(const std::wstring &program, const wchar_t *order) {
  std::wstring key = L"Software\\Wine\\AppDefaults\\" + program + L"\\DllOverrides";
  if (order == nullptr) return RegDeleteKeyW(HKEY_CURRENT_USER, key.c_str()) == ERROR_SUCCESS;
  HKEY h;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &h,
                      nullptr) != ERROR_SUCCESS)
    return false;
  DWORD bytes = DWORD((wcslen(order) + 1) * sizeof(wchar_t));
  for (const wchar_t *dll : {L"riched20", L"riched32"})
    RegSetValueExW(h, dll, 0, REG_SZ, reinterpret_cast<const BYTE *>(order), bytes);
  RegCloseKey(h);
  return true;
}

// A riched20.dll / riched32.dll planted beside the installer is never loaded.
TEST(InstallerRun, PlantedRichEditLibraryIsNotLoaded) {
  Sandbox box("planted");
  std::wstring planted = BinFile(L"planted\\riched20.dll");
  std::wstring exe = MakeInstaller(box, L"planted-setup.exe", "", TwoFiles());
  ASSERT_TRUE(CopyFileW(planted.c_str(), (box.root + L"riched20.dll").c_str(), FALSE));
  ASSERT_TRUE(CopyFileW(planted.c_str(), (box.root + L"riched32.dll").c_str(), FALSE));
  std::wstring check = box.root + L"check\\";
  CreateDirectoryW(check.c_str(), nullptr);
  ASSERT_TRUE(CopyFileW(planted.c_str(), (check + L"riched20.dll").c_str(), FALSE));

  ASSERT_TRUE(OverrideRichEdit(L"planted-setup.exe", L"native,builtin"));
  ASSERT_TRUE(OverrideRichEdit(L"rundll32.exe", L"native,builtin"));
  // The planted DLL does record a load: a program that loads it by its path.
  wchar_t system[MAX_PATH];
  GetSystemDirectoryW(system, MAX_PATH);
  RunInstaller(std::wstring(system) + L"\\rundll32.exe", L"\"" + check + L"riched20.dll\",Probe", 60000);
  RunResult r = RunInstaller(exe, L"-s1 -d" + NoSlash(box.dest));
  OverrideRichEdit(L"planted-setup.exe", nullptr);
  OverrideRichEdit(L"rundll32.exe", nullptr);

  ASSERT_NE(GetFileAttributesW((check + L"planted-dll-loaded").c_str()), INVALID_FILE_ATTRIBUTES)
      << "the planted DLL does not record its load";
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(GetFileAttributesW((box.root + L"planted-dll-loaded").c_str()), INVALID_FILE_ATTRIBUTES)
      << "the installer loaded the planted DLL";
}

// Without its rich-edit library the start dialog cannot be made: nothing is
// installed, and the run says so with 2 instead of ending as a success.
TEST(InstallerRun, StartDialogThatCannotBeMadeEndsWithTwo) {
  Sandbox box("nodialog");
  std::wstring exe = MakeInstaller(box, L"no-richedit-setup.exe", "", TwoFiles());
  ASSERT_TRUE(OverrideRichEdit(L"no-richedit-setup.exe", L""));
  RunResult r = RunInstaller(exe, L"-s1 -d" + NoSlash(box.dest));
  OverrideRichEdit(L"no-richedit-setup.exe", nullptr);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_FALSE(r.dialogShown);
  EXPECT_TRUE(box.DestTree().empty());
}

// Temporary-folder mode: the files go into a new "ZolSFX<n>" folder under the
// temporary-files folder, the Setup program runs there, and the folder goes
// away at the end - only the one this run made, never one that was there.
TEST(InstallerRun, TempModeInstallsIntoAFolderOfItsOwnAndRemovesIt) {
  Sandbox box("tempmode");
  std::wstring temp = box.root + L"temp\\";
  CreateDirectoryW(temp.c_str(), nullptr);
  // Someone else's folder of the same form, with something in it.
  CreateDirectoryW((temp + L"ZolSFX0").c_str(), nullptr);
  HANDLE h = CreateFileW((temp + L"ZolSFX0\\keep.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  CloseHandle(h);
  std::wstring probe = box.root + L"env-probe.exe";
  ASSERT_TRUE(CopyBinFile(L"env-probe.exe", probe));
  std::string script = "TempMode\r\nSetup=" + Utf8(probe) + "\r\n";
  std::wstring exe = MakeInstaller(box, L"setup.exe", script, TwoFiles());

  RunResult r;
  {
    TempFolderOverride tempFolder(NoSlash(temp));
    r = RunInstaller(exe, L"-s1");
  }

  EXPECT_EQ(r.exitCode, 0);
  std::string out = ReadText(box.root + L"probe-out.txt");
  ASSERT_FALSE(out.empty()) << "the Setup program did not run";
  std::string cwd = ProbeValue(out, "cwd");
  EXPECT_EQ(cwd.substr(0, Utf8(temp).size() + 6), Utf8(temp) + "ZolSFX") << cwd;
  EXPECT_NE(cwd, Utf8(temp) + "ZolSFX0");
  EXPECT_EQ(GetFileAttributesW(Wide(cwd).c_str()), INVALID_FILE_ATTRIBUTES) << "left behind: " << cwd;
  EXPECT_NE(GetFileAttributesW((temp + L"ZolSFX0\\keep.txt").c_str()), INVALID_FILE_ATTRIBUTES);
}

// A Setup program the script names without ".exe" is the one the archive put
// into the destination, never a file of that name beside the installer (a
// downloads folder anyone can drop a file into; in the elevated copy it would
// run as administrator).
TEST(InstallerRun, SetupNamedWithoutExtensionIsNotTakenFromBesideTheInstaller) {
  Sandbox box("plantedsetup");
  zoltest::Bytes probe = ReadBytes(BinFile(L"env-probe.exe"));
  std::vector<EntrySpec> entries = {zoltest::StoredFile("tool.exe", std::string(probe.begin(), probe.end()))};
  std::wstring exe = MakeInstaller(box, L"setup.exe", "Setup=tool /x\r\n", entries);
  ASSERT_TRUE(CopyBinFile(L"env-probe.exe", box.root + L"tool.exe"));
  RunResult r = RunInstaller(exe, L"-s1 \"-d" + NoSlash(box.dest) + L"\"");
  EXPECT_EQ(r.exitCode, 0);
  std::string inDest, beside;
  for (int i = 0; i < 400 && inDest.empty() && beside.empty(); i++) {
    Sleep(50);
    inDest = ReadText(box.dest + L"probe-out.txt");
    beside = ReadText(box.root + L"probe-out.txt");
  }
  Sleep(500);
  beside = ReadText(box.root + L"probe-out.txt");
  EXPECT_TRUE(beside.empty()) << "the planted program ran:\n" << beside;
  EXPECT_FALSE(ReadText(box.dest + L"probe-out.txt").empty()) << "the destination's program did not run";
}
