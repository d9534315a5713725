// Installer end-to-end harness (installer_harness.h).
#include "installer/installer_harness.h"

#include <gtest/gtest.h>

#include <cstdio>

using zoltest::Bytes;

const wchar_t kStartCaption[] = L"Tavlok self-extracting archive";

namespace {

constexpr int kStartAttempts = 3;
constexpr DWORD kStartRetryMs = 1000;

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

bool Exists(const std::wstring &path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

zoltest::EntrySpec CorruptFile(const std::string &name) {
  zoltest::EntrySpec e = zoltest::StoredFile(name, "damaged on the way\r\n");
  e.dataCrc = 0x12345678;
  return e;
}

std::wstring MakeInstaller(Sandbox &box, const std::wstring &name, const std::string &comment,
                           const std::vector<zoltest::EntrySpec> &entries) {
  zoltest::ArchiveBuilder archive;
  if (!comment.empty()) archive.AddEntry(zoltest::StoredComment(comment));
  for (const zoltest::EntrySpec &e : entries) archive.AddEntry(e);
  archive.AddEnd();
  Bytes module = ReadBytes(BinFile(L"zolsfx.exe"));
  return box.Put(name, zoltest::SelfExtracting(module, archive.bytes));
}

ScopedVariable::ScopedVariable(const wchar_t *name, const std::wstring &value) : name_(name) {
  wchar_t buffer[4096];
  DWORD n = GetEnvironmentVariableW(name, buffer, 4096);
  present_ = n > 0 && n < 4096;
  if (present_) saved_ = buffer;
  SetEnvironmentVariableW(name, value.c_str());
}

ScopedVariable::~ScopedVariable() { SetEnvironmentVariableW(name_.c_str(), present_ ? saved_.c_str() : nullptr); }

InstallerProcess::InstallerProcess(const std::wstring &exe, const std::wstring &arguments) : program_(exe) {
  commandLine_ = L"\"" + exe + L"\" " + arguments;
  std::wstring folder = exe.substr(0, exe.find_last_of(L'\\'));
  // A start that fails is tried again. Once, an installer could not be
  // started right after it had run fine from the same file; in thousands of
  // starts since, none failed, and the file could be opened exclusively the
  // moment each run had ended (a hold stops a start here only when it writes
  // or shares no reading, with error 32, and an installer reads itself with
  // reading shared). So the failure was Wine's, before the program ran a line
  // of its own. Only a start that keeps failing fails the test, with every
  // error code.
  std::string errors;
  for (int attempt = 1; attempt <= kStartAttempts; attempt++) {
    std::vector<wchar_t> line(commandLine_.begin(), commandLine_.end());
    line.push_back(0);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                       &startup, &process_)) {
      if (!errors.empty())
        std::fprintf(stderr, "harness: started %s after failed starts (error%s)\n", Utf8(commandLine_).c_str(),
                     errors.c_str());
      return;
    }
    errors += " " + std::to_string(GetLastError());
    process_ = PROCESS_INFORMATION();
    if (attempt < kStartAttempts) Sleep(kStartRetryMs);
  }
  ADD_FAILURE() << "cannot start " << Utf8(commandLine_) << " (error" << errors << ")";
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

namespace {

// Under Wine, GetProcessTimes of another process gives figures that do not
// move while it runs; the Linux process behind it has the real ones in the
// host's /proc (Z: is the host's root). It is found by the program's path in
// its command line, which Wine (or qemu running Wine) carries. -1 elsewhere.
int64_t HostCpuMs(const std::wstring &program) {
  std::string needle = Utf8(program);
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(L"Z:\\proc\\*", &found);
  if (search == INVALID_HANDLE_VALUE) return -1;
  int64_t ms = -1;
  do {
    if (found.cFileName[0] < L'0' || found.cFileName[0] > L'9') continue;
    std::wstring entry = std::wstring(L"Z:\\proc\\") + found.cFileName;
    std::string line = ReadText(entry + L"\\cmdline");
    for (char &c : line) c = c == 0 ? ' ' : c;
    if (line.find(needle) == std::string::npos) continue;
    // utime and stime, the 14th and 15th fields, after the name in parentheses.
    std::string stat = ReadText(entry + L"\\stat");
    size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::vector<std::string> fields;
    size_t at = close + 2;
    while (at < stat.size() && fields.size() < 13) {
      size_t space = stat.find(' ', at);
      if (space == std::string::npos) space = stat.size();
      fields.push_back(stat.substr(at, space - at));
      at = space + 1;
    }
    if (fields.size() < 13 || fields[0] == "Z") continue;  // a zombie has ended
    ms = (std::stoll(fields[11]) + std::stoll(fields[12])) * 10;  // ticks of 10 ms
    break;
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return ms;
}

// Wine's ntdll has this export; Windows' has not.
bool RunningUnderWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace

int64_t InstallerProcess::CpuMs() const {
  if (!started()) return -1;
  int64_t ms = HostCpuMs(program_);
  // Wine's own figures stand still: without the host's there is no measure.
  if (ms >= 0 || RunningUnderWine()) return ms;
  FILETIME created, ended, kernel, user;
  if (!GetProcessTimes(process_.hProcess, &created, &ended, &kernel, &user)) return -1;
  auto ticks = [](const FILETIME &t) { return (int64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
  return (ticks(kernel) + ticks(user)) / 10000;
}

RunResult RunInstaller(const std::wstring &exe, const std::wstring &arguments, DWORD timeoutMs) {
  InstallerProcess installer(exe, arguments);
  RunResult result;
  result.exitCode = installer.Finish(timeoutMs);
  result.dialogShown = installer.dialogShown;
  return result;
}
