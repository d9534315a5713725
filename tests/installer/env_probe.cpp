// env-probe: a stand-in Setup program for end-to-end tests. Writes what it was
// started with - its command line, current folder and the "sfxcmd" and
// "sfxname" variables - as UTF-8 lines into probe-out.txt beside itself.
#include <windows.h>

#include <string>

namespace {

std::string Utf8(const std::wstring &w) {
  int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), int(w.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.c_str(), int(w.size()), &out[0], n, nullptr, nullptr);
  return out;
}

std::wstring Variable(const wchar_t *name) {
  static wchar_t value[70000];
  DWORD n = GetEnvironmentVariableW(name, value, 70000);
  return n == 0 || n >= 70000 ? L"<unset>" : value;
}

}  // namespace

int wmain() {
  wchar_t self[1024], cwd[1024];
  GetModuleFileNameW(nullptr, self, 1024);
  GetCurrentDirectoryW(1024, cwd);
  std::wstring out = self;
  out = out.substr(0, out.find_last_of(L"\\/") + 1) + L"probe-out.txt";
  std::wstring text = std::wstring(L"cmdline=") + GetCommandLineW() + L"\ncwd=" + cwd +
                      L"\nsfxcmd=" + Variable(L"sfxcmd") + L"\nsfxname=" + Variable(L"sfxname") + L"\n";
  std::string bytes = Utf8(text);
  HANDLE h = CreateFileW(out.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 1;
  DWORD written;
  WriteFile(h, bytes.data(), DWORD(bytes.size()), &written, nullptr);
  CloseHandle(h);
  return 0;
}
