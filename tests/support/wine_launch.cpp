// wine-launch.exe: starts the program scripts/wine-run was asked to run as a
// child, waits for it and ends with its exit code.
//
// Why: 32-bit Wine sometimes crashes with SIGSEGV while a process that was
// started straight from Unix is ending (one run in a few hundred when the
// machine is busy; one of its threads faults in a signal handler). The
// program has finished by then, but its exit code is lost and the run fails.
// A process started inside Wine does not meet this, and this launcher does
// too little to meet it itself: measured, 7 crashes in 1,200 direct runs of a
// test program under load against none in 1,200 runs through the launcher.
// In case it crashes all the same, it writes the child's exit code to a file
// first, and wine-run takes the code from there.
//
// The child gets what a direct run would have given it: the same command
// line (the program as Wine names a Unix path, then the arguments exactly as
// Wine quoted them for the launcher), the launcher's start-up information,
// its standard handles, environment and current folder.
//
// wine-run passes the program and the result file in the environment, so the
// command line needs no parsing beyond the launcher's own name:
//   ZOL_LAUNCH_PROGRAM  Unix path of the program
//   ZOL_LAUNCH_RESULT   Unix path of the file that receives the exit code
// Both are removed before the child starts.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// error 0: none to report.
void Fail(const char* what, DWORD error) {
  char text[256];
  int n = error != 0 ? std::snprintf(text, sizeof text, "wine-launch: %s (error %lu)\n", what,
                                     static_cast<unsigned long>(error))
                     : std::snprintf(text, sizeof text, "wine-launch: %s\n", what);
  DWORD written;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(n), &written, nullptr);
}

std::wstring TakeVariable(const wchar_t* name) {
  wchar_t value[4096];
  DWORD n = GetEnvironmentVariableW(name, value, sizeof value / sizeof value[0]);
  SetEnvironmentVariableW(name, nullptr);
  return n > 0 && n < sizeof value / sizeof value[0] ? std::wstring(value, n) : std::wstring();
}

// Wine's own Unix-to-Windows path conversion, so the name is the one Wine
// would have put first on the command line (Z:\..., or C:\... inside the
// prefix's drive).
std::wstring DosName(const std::wstring& unix_path) {
  using ToDos = WCHAR*(CDECL*)(const char*);
  auto to_dos = reinterpret_cast<ToDos>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
  if (!to_dos) return std::wstring();
  char utf8[4 * 4096];
  if (!WideCharToMultiByte(CP_UTF8, 0, unix_path.c_str(), -1, utf8, sizeof utf8, nullptr, nullptr))
    return std::wstring();
  WCHAR* dos = to_dos(utf8);
  if (!dos) return std::wstring();
  std::wstring name(dos);
  HeapFree(GetProcessHeap(), 0, dos);
  return name;
}

// The arguments after the launcher's own name, as Wine quoted them. Wine
// always quotes that first name, and a Windows path holds no quote, so the
// first token ends at the second quote or, unquoted, at the first blank.
const wchar_t* Arguments(const wchar_t* line) {
  bool quoted = false;
  for (; *line && (quoted || (*line != L' ' && *line != L'\t')); ++line)
    if (*line == L'"') quoted = !quoted;
  while (*line == L' ' || *line == L'\t') ++line;
  return line;
}

void WriteResult(const std::wstring& file, DWORD code) {
  std::wstring dos = DosName(file);
  if (dos.empty()) return;
  HANDLE f = CreateFileW(dos.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  char text[16];
  int n = std::snprintf(text, sizeof text, "%lu\n", static_cast<unsigned long>(code));
  DWORD written;
  WriteFile(f, text, static_cast<DWORD>(n), &written, nullptr);
  CloseHandle(f);
}

}  // namespace

int main() {
  std::wstring program = TakeVariable(L"ZOL_LAUNCH_PROGRAM");
  std::wstring result = TakeVariable(L"ZOL_LAUNCH_RESULT");
  std::wstring dos = program.empty() ? std::wstring() : DosName(program);
  if (dos.empty()) {
    Fail("no program to start (ZOL_LAUNCH_PROGRAM)", 0);
    return 125;
  }
  std::wstring line = L"\"" + dos + L"\"";
  const wchar_t* args = Arguments(GetCommandLineW());
  if (*args) line += L" " + std::wstring(args);

  STARTUPINFOW startup;
  GetStartupInfoW(&startup);
  PROCESS_INFORMATION process;
  if (!CreateProcessW(dos.c_str(), &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process)) {
    Fail("cannot start the program", GetLastError());
    return 126;
  }
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  if (!GetExitCodeProcess(process.hProcess, &code)) code = 1;
  CloseHandle(process.hProcess);
  if (!result.empty()) WriteResult(result, code);
  return static_cast<int>(code);
}
