// Scripts carried by real archives: zolwrite puts a script file into an
// archive or installer as its comment (stored, UTF-16 or packed), the archive
// reader loads it the way the start dialog does, and the passes act on it.
#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "archive/archive_reader.h"
#include "core/growable_array.h"
#include "errors/error_reporter.h"
#include "fileio/scratch_folder.h"
#include "installer/installer_state.h"
#include "installer/script.h"
#include "script/script_test_util.h"

using scripttest::OwnerDialog;
using scripttest::ResetInstallerState;

namespace {

// Runs a program of the build and returns its exit code (-1: not started).
int RunProgram(const std::wstring &commandLine) {
  std::wstring line = commandLine;
  STARTUPINFOW si = {};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return -1;
  WaitForSingleObject(pi.hProcess, 60000);
  DWORD code = DWORD(-1);
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  return int(code);
}

// The comment as the start dialog loads it: UTF-16 text.
std::wstring LoadComment(const std::wstring &archive) {
  ErrorReporter::Reset();
  PrepareArchiveOperation();
  ArchiveReader reader(nullptr);
  if (!reader.OpenAndVerify(nullptr, archive.c_str())) return L"<not opened>";
  GrowableArray<uint8_t> narrow;
  GrowableArray<wchar_t> wide;
  if (!reader.ReadComment(&narrow, &wide)) return L"<no comment>";
  return std::wstring(wide.data, wide.size);
}

class ScriptComment : public testing::Test {
 protected:
  ScriptComment() : scratch_(L"script_comment") {}
  void SetUp() override { ResetInstallerState(); }
  void TearDown() override { ResetInstallerState(); }

  // zolwrite OUT [options] --comment-file script.txt payload.txt
  std::wstring Write(const std::string &scriptBytes, const std::wstring &options) {
    scripttest::WriteFileBytes(scratch_ / L"script.txt", scriptBytes);
    scripttest::WriteFileBytes(scratch_ / L"payload.txt", "payload");
    std::wstring out = scratch_ / L"out.exe";
    DeleteFileW(out.c_str());
    std::wstring bin = scripttest::ProgramFolder();
    int code = RunProgram(L"\"" + bin + L"\\zolwrite.exe\" \"" + out + L"\" " + options + L" --comment-file \"" +
                   (scratch_ / L"script.txt") + L"\" \"" + (scratch_ / L"payload.txt") + L"\"");
    EXPECT_EQ(code, 0);
    return out;
  }

  ScratchFolder scratch_;
};

const char kAsciiScript[] =
    "Welcome text that is no command\r\n"
    "Title=Tool setup\r\n"
    "Text\r\n"
    "{\r\n"
    "<b>Tool</b> 2.0\r\n"
    "}\r\n"
    "Path=C:\\Tool\r\n"
    "Overwrite=2\r\n";

TEST_F(ScriptComment, StoredPackedAndInAnInstaller) {
  const std::wstring module = L"--module \"" + scripttest::ProgramFolder() + L"\\zolsfx.exe\"";
  for (const std::wstring &options : {std::wstring(), std::wstring(L"--pack"), std::wstring(L"--utf16-comment"),
                                      std::wstring(L"--utf16-comment --pack"), module, module + L" --pack"}) {
    SCOPED_TRACE(options);
    ResetInstallerState();
    std::wstring comment = LoadComment(Write(kAsciiScript, options));
    ASSERT_EQ(comment.substr(0, 7), L"Welcome");
    OwnerDialog owner;
    ExecuteScriptPass(owner.hwnd(), comment.c_str(), PassSettings);
    ExecuteScriptPass(owner.hwnd(), comment.c_str(), PassIntro);
    EXPECT_EQ(owner.Caption(), L"Tool setup");
    ASSERT_NE(InstallerState::introText, nullptr);
    EXPECT_STREQ(InstallerState::introText, L"<b>Tool</b> 2.0\r\n");
    EXPECT_EQ(owner.Destination(), L"C:\\Tool");
    EXPECT_TRUE(InstallerState::skipAllExisting);
  }
}

TEST_F(ScriptComment, Utf16CommentFromAUtf8File) {
  // "Title=Setup – Ünïcode ✓" in UTF-8, with a byte-order mark.
  const std::string script = "\xEF\xBB\xBFTitle=Setup \xE2\x80\x93 \xC3\x9Cn\xC3\xAF" "code \xE2\x9C\x93\r\n";
  std::wstring comment = LoadComment(Write(script, L"--utf16-comment"));
  OwnerDialog owner;
  ExecuteScriptPass(owner.hwnd(), comment.c_str(), PassIntro);
  EXPECT_EQ(owner.Caption(), L"Setup \u2013 \u00DCn\u00EFcode \u2713");
}

}  // namespace
