// Stands in for the elevated copy in the start dialog's tests: after a delay,
// reads the hand-over block its command line names, as the copy does at its
// start, writes what it found, and ends with the code it is given.
//   handover-probe.exe OUT DELAY_MS EXIT_CODE <the copy's parameters...>
// OUT receives "block=<the parent's command line>" (UTF-8) or "none".
#include <windows.h>

#include <stdlib.h>

#include <string>

#include "installer/command_line.h"

int wmain(int argc, wchar_t **argv) {
  if (argc < 4) return 120;
  Sleep(DWORD(wcstoul(argv[2], nullptr, 10)));
  // The switches among the arguments, -ek with the block's key among them.
  ParseCommandLine(GetCommandLineW());
  static wchar_t text[kHandOverMaxText + 1];
  std::string out = "none";
  if (ReadHandOverBlock(handOverKey, text, kHandOverMaxText + 1)) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(size_t(n > 0 ? n - 1 : 0), '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, &utf8[0], n, nullptr, nullptr);
    out = "block=" + utf8;
  }
  HANDLE file = CreateFileW(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    DWORD written;
    WriteFile(file, out.data(), DWORD(out.size()), &written, nullptr);
    CloseHandle(file);
  }
  return int(wcstoul(argv[3], nullptr, 10));
}
