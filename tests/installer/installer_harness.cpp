// Installer end-to-end harness (installer_harness.h).
#include "installer/installer_harness.h"

#include <gtest/gtest.h>

using zoltest::Bytes;

const wchar_t kStartCaption[] = L"Tavlok self-extracting archive";

namespace {

struct DialogSearch {
  DWORD processId;
  HWND found;
};

BOOL CALLBACK MatchStartDialog(HWND window, LPARAM context) {
  DialogSearch *s = reinterpret_cast<DialogSearch *>(context);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  wchar_t caption[128];
  if (owner == s->processId && IsWindowVisible(window) && GetWindowTextW(window, caption, 128) > 0 &&
      wcscmp(caption, kStartCaption) == 0) {
    s->found = window;
    return FALSE;
  }
  return TRUE;
}

// The start dialog of that process when it is visible (other programs may
// show one of their own at the same time).
HWND VisibleStartDialog(DWORD processId) {
  DialogSearch search = {processId, nullptr};
  EnumWindows(MatchStartDialog, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

}  // namespace

Bytes ReadBytes(const std::wstring &path) {
  Bytes out;
  zoltest::ReadWholeFile(Utf8(path), out);
  return out;
}

std::string ReadText(const std::wstring &path) {
  Bytes b = ReadBytes(path);
  return std::string(b.begin(), b.end());
}

bool CopyBinFile(const wchar_t *name, const std::wstring &to) {
  return CopyFileW(BinFile(name).c_str(), to.c_str(), FALSE) != 0;
}

std::wstring NoSlash(const std::wstring &folder) { return folder.substr(0, folder.size() - 1); }

std::wstring MakeInstaller(Sandbox &box, const std::wstring &name, const std::string &comment,
                           const std::vector<zoltest::EntrySpec> &entries) {
  zoltest::ArchiveBuilder archive;
  if (!comment.empty()) archive.AddEntry(zoltest::StoredComment(comment));
  for (const zoltest::EntrySpec &e : entries) archive.AddEntry(e);
  archive.AddEnd();
  Bytes module = ReadBytes(BinFile(L"zolsfx.exe"));
  return box.Put(name, zoltest::SelfExtracting(module, archive.bytes));
}

InstallerProcess::InstallerProcess(const std::wstring &exe, const std::wstring &arguments) {
  commandLine_ = L"\"" + exe + L"\" " + arguments;
  std::vector<wchar_t> line(commandLine_.begin(), commandLine_.end());
  line.push_back(0);
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  std::wstring folder = exe.substr(0, exe.find_last_of(L'\\'));
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                      &startup, &process_)) {
    ADD_FAILURE() << "cannot start " << Utf8(commandLine_);
    process_ = PROCESS_INFORMATION();
  }
}

InstallerProcess::~InstallerProcess() {
  if (process_.hProcess == nullptr) return;
  if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(process_.hProcess, 99);
  CloseHandle(process_.hProcess);
  CloseHandle(process_.hThread);
}

HWND InstallerProcess::WaitForStartDialog(DWORD timeoutMs) {
  for (DWORD waited = 0; waited <= timeoutMs && started(); waited += 10) {
    HWND dialog = VisibleStartDialog(process_.dwProcessId);
    if (dialog != nullptr) {
      dialogShown = true;
      return dialog;
    }
    if (WaitForSingleObject(process_.hProcess, 10) != WAIT_TIMEOUT) break;
  }
  return nullptr;
}

int InstallerProcess::Finish(DWORD timeoutMs) {
  if (!started()) return -1;
  DWORD waited = 0;
  while (WaitForSingleObject(process_.hProcess, 10) == WAIT_TIMEOUT) {
    if (VisibleStartDialog(process_.dwProcessId) != nullptr) dialogShown = true;
    waited += 10;
    if (waited > timeoutMs) {
      ADD_FAILURE() << "installer still running after " << timeoutMs << " ms: " << Utf8(commandLine_);
      TerminateProcess(process_.hProcess, 99);
      WaitForSingleObject(process_.hProcess, 5000);
    }
  }
  DWORD code = 0;
  GetExitCodeProcess(process_.hProcess, &code);
  return int(code);
}

RunResult RunInstaller(const std::wstring &exe, const std::wstring &arguments, DWORD timeoutMs) {
  InstallerProcess installer(exe, arguments);
  RunResult result;
  result.exitCode = installer.Finish(timeoutMs);
  result.dialogShown = installer.dialogShown;
  return result;
}
