// End-to-end harness (see driver_harness.h).
#include "driver_harness.h"

#include <string.h>

namespace {

// Expects a folder ending in '\', since "*" and each name are appended to it directly. Attributes
// are reset before each delete so read-only entries go too. The contents are removed depth first,
// then the folder itself. A folder that does not exist makes both the search and RemoveDirectoryW
// fail without harm.
void RemoveTree(const std::wstring &folder) {
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW((folder + L"*").c_str(), &found);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      std::wstring path = folder + name;
      SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveTree(path + L"\\");
      else
        DeleteFileW(path.c_str());
    } while (FindNextFileW(h, &found));
    FindClose(h);
  }
  RemoveDirectoryW(folder.c_str());
}

// Adds paths relative to base and recurses into each subfolder. A folder is added with a final '\'
// before its contents, so base holding sub\a.txt gives "sub\" and "sub\a.txt".
void Walk(const std::wstring &base, const std::wstring &relative, std::set<std::wstring> *out) {
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW((base + relative + L"*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      out->insert(relative + name + L"\\");
      Walk(base, relative + name + L"\\", out);
    } else {
      out->insert(relative + name);
    }
  } while (FindNextFileW(h, &found));
  FindClose(h);
}

std::wstring Quote(const std::wstring &s) { return L"\"" + s + L"\""; }

}  // namespace

std::wstring Wide(const std::string &utf8) {
  // The first call, given no buffer, returns the length needed. No terminator is counted because
  // the input length is passed explicitly.
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
  std::wstring out(size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), &out[0], n);
  return out;
}

std::string Utf8(const std::wstring &wide) {
  // Uses the same two-call sizing as Wide, in the other direction.
  int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr,
                              nullptr);
  std::string out(size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), &out[0], n, nullptr, nullptr);
  return out;
}

zoltest::Bytes ToBytes(const std::string &s) { return zoltest::Bytes(s.begin(), s.end()); }

std::wstring BinFile(const wchar_t *name) {
  wchar_t self[1024];
  GetModuleFileNameW(nullptr, self, 1024);
  std::wstring path = self;
  // Keeps this program's path up to and including its last separator, then appends the name.
  return path.substr(0, path.find_last_of(L"\\/") + 1) + name;
}

std::wstring DriverPath() { return BinFile(L"extract-driver.exe"); }

Sandbox::Sandbox(const std::string &name) {
  wchar_t temp[1024];
  GetTempPathW(1024, temp);
  // The process id in the name keeps concurrent test programs apart.
  root = std::wstring(temp) + L"zolx-" + Wide(name) + L"-" + std::to_wstring(GetCurrentProcessId()) +
         L"\\";
  // Clears anything left under the same name, such as a sandbox kept by ZOLX_KEEP.
  RemoveTree(root);
  CreateDirectoryW(root.c_str(), nullptr);
  dest = root + L"dest\\";
  CreateDirectoryW(dest.c_str(), nullptr);
}

Sandbox::~Sandbox() {
  // ZOLX_KEEP=1 keeps every sandbox for a look after a failure.
  if (GetEnvironmentVariableW(L"ZOLX_KEEP", nullptr, 0) == 0) RemoveTree(root);
}

std::wstring Sandbox::Put(const std::wstring &fileName, const zoltest::Bytes &bytes) {
  std::wstring path = root + fileName;
  zoltest::WriteWholeFile(Utf8(path), bytes);  // narrow API: keep sandbox names ASCII
  return path;
}

void Sandbox::PutInDest(const std::wstring &relative, const std::string &content) {
  std::wstring path = dest + relative;
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  if (h != INVALID_HANDLE_VALUE) {
    WriteFile(h, content.data(), DWORD(content.size()), &written, nullptr);
    CloseHandle(h);
  }
}

DriverResult Sandbox::Run(const std::wstring &archive, const std::vector<std::wstring> &options) {
  DriverResult result;
  std::wstring commandLine = Quote(DriverPath());
  for (const std::wstring &option : options) commandLine += L" " + Quote(option);
  // The destination is passed without its final '\', because a backslash right before a closing
  // quote would escape that quote when the driver parses its command line.
  commandLine += L" " + Quote(archive) + L" " + Quote(dest.substr(0, dest.size() - 1));

  SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
  HANDLE readEnd, writeEnd;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return result;
  // Only the write end is inherited by the child; the read end stays with this process.
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writeEnd;
  // Stderr shares the pipe, so its lines land in result.lines mixed with stdout.
  startup.hStdError = writeEnd;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION process = {};
  // CreateProcessW needs a writable command-line buffer.
  std::vector<wchar_t> mutableLine(commandLine.begin(), commandLine.end());
  mutableLine.push_back(0);
  // The child starts in the sandbox root; the driver itself then moves into dest.
  BOOL started = CreateProcessW(nullptr, mutableLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                root.c_str(), &startup, &process);
  // The parent must drop its own write end, or ReadFile would never see the pipe close when the
  // child exits.
  CloseHandle(writeEnd);
  if (!started) {
    CloseHandle(readEnd);
    return result;
  }

  std::string output;
  char buffer[4096];
  DWORD got;
  // Output is drained before waiting, so a child that fills the pipe buffer cannot block forever.
  while (ReadFile(readEnd, buffer, sizeof(buffer), &got, nullptr) && got > 0)
    output.append(buffer, got);
  CloseHandle(readEnd);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  // exitCode stays -1 when the pipe or the process could not be created.
  result.exitCode = int(code);

  // Splits on '\n' and strips one trailing '\r'. A final newline adds no empty line: "a\r\nb\n"
  // gives {"a", "b"}, while empty lines in the middle are kept.
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    std::string line = output.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    result.lines.push_back(line);
    start = end + 1;
  }
  return result;
}

bool Sandbox::ReadDest(const std::wstring &relative, std::string *content) const {
  HANDLE h = CreateFileW((dest + relative).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  // Content is cleared only once the file has opened; on failure the caller's string is left
  // untouched.
  content->clear();
  char buffer[65536];
  DWORD got;
  while (ReadFile(h, buffer, sizeof(buffer), &got, nullptr) && got > 0) content->append(buffer, got);
  CloseHandle(h);
  return true;
}

std::string Sandbox::DestText(const std::wstring &relative) const {
  std::string content;
  return ReadDest(relative, &content) ? content : "<missing>";
}

std::set<std::wstring> Sandbox::Tree(const std::wstring &folder) const {
  std::set<std::wstring> out;
  // The folder must end in '\', as dest does.
  Walk(folder, L"", &out);
  return out;
}
