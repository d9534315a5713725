// argrecorder: records how it was started, for the tests of the programs an
// installer script runs.
//
// Appends one record to the file named by the environment variable
// ZOL_RECORDER_LOG (UTF-8, one "key=value" per line, ending with "end"):
//   program=<own path>  cmdline=<command line>  argc=<n>  arg1=... argN=...
//   cwd=<working folder>  sfxname=...  sfxcmd=...  (absent variables: "<unset>")
//   window=visible|hidden|none  - only when ZOL_RECORDER_WINDOW names a
//                                 top-level window's title
//   entry=<full path>           - one line for everything under each folder
//                                 that ZOL_RECORDER_LIST names ('|' between
//                                 folders, "." the working folder), a folder
//                                 ending in '\'; tells what the program saw
//                                 around it when it started
// ZOL_RECORDER_SLEEP_MS delays the record, so a test can tell whether the
// starter waited for the program to end. The exit code is 7 when the record
// was written, 1 otherwise.
#include <windows.h>
#include <shellapi.h>

#include <string>

namespace {

std::string Utf8(const std::wstring &text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), &out[0], n, nullptr, nullptr);
  return out;
}

bool Variable(const wchar_t *name, std::wstring *value) {
  wchar_t buffer[32768];
  DWORD n = GetEnvironmentVariableW(name, buffer, 32768);
  if (n == 0 || n >= 32768) return false;
  value->assign(buffer, n);
  return true;
}

std::wstring VariableOrUnset(const wchar_t *name) {
  std::wstring value;
  return Variable(name, &value) ? value : L"<unset>";
}

// Everything under folder (which ends in a backslash), depth first.
void ListTree(const std::wstring &folder, std::wstring *record) {
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW((folder + L"*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      *record += L"entry=" + folder + name + L"\\\n";
      ListTree(folder + name + L"\\", record);
    } else {
      *record += L"entry=" + folder + name + L"\n";
    }
  } while (FindNextFileW(h, &found));
  FindClose(h);
}

void ListFolders(const std::wstring &folders, std::wstring *record) {
  size_t start = 0;
  while (start <= folders.size()) {
    size_t end = folders.find(L'|', start);
    if (end == std::wstring::npos) end = folders.size();
    std::wstring folder = folders.substr(start, end - start);
    wchar_t full[1024];
    DWORD length = folder.empty() ? 0 : GetFullPathNameW(folder.c_str(), 1024, full, nullptr);
    if (length > 0 && length < 1024) {
      folder = full;
      if (folder.back() != L'\\') folder += L'\\';
      ListTree(folder, record);
    }
    start = end + 1;
  }
}

}  // namespace

int wmain() {
  std::wstring log;
  if (!Variable(L"ZOL_RECORDER_LOG", &log)) return 1;
  std::wstring sleep;
  if (Variable(L"ZOL_RECORDER_SLEEP_MS", &sleep)) Sleep(DWORD(_wtoi(sleep.c_str())));

  std::wstring record;
  wchar_t path[1024];
  GetModuleFileNameW(nullptr, path, 1024);
  record += L"program=" + std::wstring(path) + L"\n";
  record += L"cmdline=" + std::wstring(GetCommandLineW()) + L"\n";
  int argc = 0;
  wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  record += L"argc=" + std::to_wstring(argc - 1) + L"\n";
  for (int i = 1; i < argc; i++) record += L"arg" + std::to_wstring(i) + L"=" + argv[i] + L"\n";
  LocalFree(argv);
  GetCurrentDirectoryW(1024, path);
  record += L"cwd=" + std::wstring(path) + L"\n";
  record += L"sfxname=" + VariableOrUnset(L"sfxname") + L"\n";
  record += L"sfxcmd=" + VariableOrUnset(L"sfxcmd") + L"\n";
  std::wstring title;
  if (Variable(L"ZOL_RECORDER_WINDOW", &title)) {
    HWND window = FindWindowW(nullptr, title.c_str());
    record += std::wstring(L"window=") +
              (window == nullptr ? L"none" : IsWindowVisible(window) ? L"visible" : L"hidden") + L"\n";
  }
  std::wstring folders;
  if (Variable(L"ZOL_RECORDER_LIST", &folders)) ListFolders(folders, &record);
  record += L"end\n";

  HANDLE file = CreateFileW(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  std::string bytes = Utf8(record);
  DWORD written = 0;
  WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
  CloseHandle(file);
  return written == bytes.size() ? 7 : 1;
}
