// extract-driver: runs the real extraction engine without a window.
//
//   extract-driver.exe [options] ARCHIVE DESTDIR
//
// ARCHIVE is a plain archive or a self-extracting file; DESTDIR is made when
// missing and becomes the current folder, as the installer does before it
// extracts. The command is the installer's own: 'X', the mask "*", the
// archive as the only archive name, every stored time applied.
//
// Every line the engine shows the user is printed to stdout as one UTF-8 line:
// error and message lines, "Extracting ..." and "Skipping ...", and each
// replace prompt as "Replace NAME? ANSWER". The exit code is the engine's.
//
// Options:
//   --answer=LETTERS  answers to the replace prompts, one letter per prompt:
//                     Y yes, N no, A yes to all, L no to all, R rename (to the
//                     next --rename name), C cancel. Y once the letters run out.
//   --rename=NAME     a name for the next R answer (repeatable). A plain name
//                     stays in the file's folder; a name with a folder part is
//                     taken as it is.
//   --password=TEXT   the password prompt's answer (refused when absent).
//   --freshen, --update   the installer script's Update=F and Update=U.
//
// This is a test tool: it implements the engine callbacks itself, the way the
// dialogs do, and answers from its options instead of asking.
#include <windows.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "archive/command_settings.h"
#include "errors/error_reporter.h"
#include "extract/extraction_command.h"
#include "extract/extractor.h"
#include "installer/installer_state.h"

namespace {

struct DriverOptions {
  std::wstring answers;
  size_t nextAnswer = 0;
  std::vector<std::wstring> renames;
  size_t nextRename = 0;
  std::wstring password;
  bool havePassword = false;
  bool freshen = false;
  bool update = false;
};

DriverOptions options;

void PrintLine(const std::wstring &line) {
  std::wstring text = line + L"\n";
  int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0,
                                 nullptr, nullptr);
  std::string utf8(size_t(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), &utf8[0], size, nullptr,
                      nullptr);
  DWORD written;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), utf8.data(), DWORD(utf8.size()), &written, nullptr);
}

std::wstring ShownName(const char *narrowName, const wchar_t *wideName) {
  if (wideName != nullptr && wideName[0] != 0) return wideName;
  wchar_t buffer[1024] = {0};
  if (narrowName != nullptr) MultiByteToWideChar(CP_ACP, 0, narrowName, -1, buffer, 1024);
  buffer[1023] = 0;
  return buffer;
}

std::wstring FormatText(const wchar_t *format, va_list args) {
  wchar_t buffer[1024];
  wvsprintfW(buffer, format, args);
  buffer[1023] = 0;
  return buffer;
}

bool StartsWith(const wchar_t *arg, const wchar_t *prefix, const wchar_t **rest) {
  size_t n = wcslen(prefix);
  if (wcsncmp(arg, prefix, n) != 0) return false;
  *rest = arg + n;
  return true;
}

int Usage() {
  PrintLine(L"usage: extract-driver [--answer=YNALRC...] [--rename=NAME]... "
            L"[--password=TEXT] [--freshen|--update] ARCHIVE DESTDIR");
  return 2;
}

}  // namespace

// ---- Engine callbacks ----

void ReportMessage(const wchar_t *, const wchar_t *format, ...) {
  if (InstallerState::userCancelled || format == nullptr || format[0] == 0) return;
  DWORD lastError = GetLastError();
  va_list args;
  va_start(args, format);
  std::wstring text = FormatText(format, args);
  va_end(args);
  LogError(L"%s", text.c_str());
  if (lastError != 0) SetLastError(lastError);
}

void LogError(const wchar_t *format, ...) {
  if (format == nullptr) {
    InstallerState::loggedErrorCount++;
    return;
  }
  if (format[0] == 0) return;
  va_list args;
  va_start(args, format);
  std::wstring text = FormatText(format, args);
  va_end(args);
  PrintLine(text);
  InstallerState::loggedErrorCount++;
}

bool ShowExtractingFileName(const char *narrowName, const wchar_t *wideName, bool, bool,
                            bool skipping) {
  PrintLine((skipping ? L"Skipping " : L"Extracting ") + ShownName(narrowName, wideName));
  return !InstallerState::userCancelled;
}

void ReportDataProgress(uint64_t, uint64_t, uint64_t, uint64_t) {}

char AskOverwrite(char *narrowName, wchar_t *wideName, uint32_t, uint32_t, uint32_t) {
  std::wstring name = ShownName(narrowName, wideName);
  // Answers for all files are remembered here, as the replace prompt does.
  if (InstallerState::overwriteAll || InstallerState::skipAllExisting) {
    bool yes = InstallerState::overwriteAll;
    if (yes) SetFileAttributesW(name.c_str(), 0);
    return yes ? 'Y' : 'N';
  }
  for (;;) {
    wchar_t letter = L'Y';
    if (options.nextAnswer < options.answers.size()) letter = options.answers[options.nextAnswer++];
    switch (letter) {
      case L'Y':
      case L'A':
        PrintLine(L"Replace " + name + L"? " + letter);
        if (letter == L'A') InstallerState::overwriteAll = true;
        SetFileAttributesW(name.c_str(), 0);
        return 'Y';
      case L'N':
      case L'L':
        PrintLine(L"Replace " + name + L"? " + letter);
        if (letter == L'L') InstallerState::skipAllExisting = true;
        return 'N';
      case L'R': {
        if (options.nextRename >= options.renames.size()) {
          // The rename box cancelled: the replace prompt comes back.
          PrintLine(L"Replace " + name + L"? R (no name)");
          continue;
        }
        const std::wstring &newName = options.renames[options.nextRename++];
        PrintLine(L"Replace " + name + L"? R " + newName);
        if (wideName[0] != 0) lstrcpynW(wideName, newName.c_str(), 1024);
        if (narrowName[0] != 0) {
          if (WideCharToMultiByte(CP_ACP, 0, newName.c_str(), -1, narrowName, 1024, nullptr,
                                  nullptr) == 0)
            narrowName[1023] = 0;
        }
        return 'R';
      }
      case L'C':
        PrintLine(L"Replace " + name + L"? C");
        InstallerState::userCancelled = true;
        return 'C';
      default:
        PrintLine(L"Replace " + name + L"? " + letter + L" (not an answer: N)");
        return 'N';
    }
  }
}

bool AskPasswordForwarder(int, const char *, const wchar_t *, wchar_t *out, uint32_t capacity) {
  if (!options.havePassword || options.password.empty()) {
    out[0] = 0;
    return false;
  }
  lstrcpynW(out, options.password.c_str(), int(capacity));
  return true;
}

void FinishAfterFatalError() {}

void PumpOneMessage() {}

// ---- Main ----

int wmain(int argc, wchar_t **argv) {
  std::vector<const wchar_t *> positional;
  for (int i = 1; i < argc; i++) {
    const wchar_t *rest;
    if (StartsWith(argv[i], L"--answer=", &rest)) {
      options.answers = rest;
    } else if (StartsWith(argv[i], L"--rename=", &rest)) {
      options.renames.push_back(rest);
    } else if (StartsWith(argv[i], L"--password=", &rest)) {
      options.password = rest;
      options.havePassword = true;
    } else if (wcscmp(argv[i], L"--freshen") == 0) {
      options.freshen = true;
    } else if (wcscmp(argv[i], L"--update") == 0) {
      options.update = true;
    } else if (argv[i][0] == L'-' && argv[i][1] == L'-') {
      return Usage();
    } else {
      positional.push_back(argv[i]);
    }
  }
  if (positional.size() != 2) return Usage();

  InstallerState::instance = GetModuleHandleW(nullptr);
  InstallerState::resourceModule = InstallerState::instance;

  wchar_t archivePath[1024];
  wchar_t destination[1024];
  if (GetFullPathNameW(positional[0], 1024, archivePath, nullptr) - 1 >= 1023 ||
      GetFullPathNameW(positional[1], 1024, destination, nullptr) - 1 >= 1023)
    return Usage();
  lstrcpynW(InstallerState::modulePath, archivePath, 1024);
  SHCreateDirectoryExW(nullptr, destination, nullptr);
  if (!SetCurrentDirectoryW(destination)) {
    PrintLine(std::wstring(L"cannot enter ") + destination);
    return 2;
  }

  // The installer's extraction step.
  PrepareArchiveOperation();
  static ExtractionCommand command;
  command.commandLetter = 'X';
  command.fileMasks->AddNarrow("*");
  command.AddArchiveName(nullptr, archivePath);
  command.modifiedTimeMode = 4;
  command.createdTimeMode = 4;
  command.accessedTimeMode = 4;
  command.freshenOnly = options.freshen;
  command.updateNewer = options.update;
  {
    Extractor extractor;
    extractor.ProcessAllArchives(&command);
  }

  int32_t code = ErrorReporter::exitCode;
  if (InstallerState::userCancelled && code == 0) code = 255;
  ExitProcess(UINT(code));
}
