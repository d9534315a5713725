// Setup and Presetup programs: the command split into file and parameters,
// the launch through the shell, and the wait for the program.
#include <windows.h>
#include <shellapi.h>
#include <string.h>

#include "core/paths.h"
#include "core/text.h"
#include "errors/error_reporter.h"
#include "fileio/file_system.h"
#include "installer/installer_state.h"
#include "installer/script.h"

namespace {

constexpr size_t kMaxCommandLength = 1013;

bool HasExtension(const wchar_t *name, const wchar_t *extension) {
  const wchar_t *dot = ExtensionDot(name);
  return dot != nullptr && CompareNoCase(dot, extension) == 0;
}

// The box the shell shows for a program it cannot start, for a failure the
// shell never saw: the system's text for the error under the system's own
// caption, with the error icon, owned as the shell's would be.
void ShowStartFailure(HWND owner, DWORD error) {
  wchar_t text[512];
  if (FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                     512, nullptr) == 0)
    wsprintfW(text, L"%u", unsigned(error));
  MessageBoxW(owner, text, nullptr, MB_OK | MB_ICONERROR);
}

// The shell starts files named below MAX_PATH only; Wine's overruns its own
// buffers on a name of about a thousand characters, so a longer one counts
// as a failed start without being handed over, shown as the shell would show
// it unless its display is turned off.
bool StartThroughShell(SHELLEXECUTEINFOW *info) {
  if (wcslen(info->lpFile) < MAX_PATH) return ShellExecuteExW(info) != FALSE;
  if ((info->fMask & SEE_MASK_FLAG_NO_UI) == 0) ShowStartFailure(info->hwnd, ERROR_FILENAME_EXCED_RANGE);
  return false;
}

// The short form of a full path the shell cannot take, into out (MAX_PATH
// characters) when the system has one below MAX_PATH. Asked for through the
// extended-length form, the only one Windows reads beyond MAX_PATH.
bool ShortFormBelowMaxPath(const wchar_t *fullPath, wchar_t *out) {
  wchar_t extended[1032];
  const wchar_t *head = ToExtendedLengthPath(fullPath, extended, 1032);
  if (head == nullptr) return false;
  wchar_t shortForm[1032];
  DWORD length = GetShortPathNameW(extended, shortForm, 1032);
  if (length == 0 || length >= 1032) return false;
  // Back to the form the path was given in: "\\?\UNC\server" to "\\server".
  size_t headLength = wcslen(head);
  if (wcsncmp(shortForm, head, headLength) != 0) return false;
  wchar_t *result = shortForm + headLength;
  if (wcscmp(head, kExtendedUncHead) == 0) *--result = '\\';
  if (wcslen(result) >= MAX_PATH) return false;
  wcscpy(out, result);
  return true;
}

// A name the system resolves against the current folder alone: neither a
// drive nor a leading separator.
bool IsRelativeName(const wchar_t *name) {
  return !IsPathSeparator(name[0]) && !HasDriveLetter(name);
}

void *AllocFromProcessHeap(size_t bytes) { return HeapAlloc(GetProcessHeap(), 0, bytes); }

}  // namespace

ScriptAllocFunction scriptProgramAlloc = AllocFromProcessHeap;

void PrepareScriptProgram(const wchar_t *command, bool isPresetup, ScriptProgramLaunch *launch) {
  launch->start = false;
  launch->file[0] = launch->fileAsWritten[0] = launch->parameters[0] = 0;
  launch->verb = nullptr;
  launch->pauseMs = 0;
  size_t length = wcslen(command);
  if (length == 0 || length > kMaxCommandLength) return;

  // The scan works on a copy: a closing quote becomes a blank.
  wchar_t text[1024];
  wcscpy(text, command);
  size_t fileEnd = length;       // the file name ends before this position
  size_t parametersStart = length;
  for (size_t i = 0; i < length; i++) {
    if (text[i] == '"') {
      wchar_t *close = wcschr(text + i + 1, '"');
      if (close == nullptr) break;  // runs to the end of the command
      *close = ' ';
      i = size_t(close - text);
    }
    if (text[i] == ' ') {
      fileEnd = i;
      parametersStart = i + 1;
      break;
    }
    if (text[i + 1] == '/') {
      fileEnd = i + 1;
      parametersStart = i + 1;
      break;
    }
  }
  size_t fileStart = text[0] == '"' ? 1 : 0;
  if (fileEnd < fileStart) fileEnd = fileStart;
  memcpy(launch->file, text + fileStart, (fileEnd - fileStart) * sizeof(wchar_t));
  launch->file[fileEnd - fileStart] = 0;
  memcpy(launch->fileAsWritten, command, fileEnd * sizeof(wchar_t));
  launch->fileAsWritten[fileEnd] = 0;
  wcscpy(launch->parameters, text + parametersStart);
  if (!isPresetup && InstallerState::cmdSetupArgs[0] != 0)
    CopyBounded(launch->parameters, InstallerState::cmdSetupArgs, 1024);

  if (HasExtension(launch->file, L".inf")) launch->verb = L"Install";
  bool isExe = HasExtension(launch->file, L".exe");
  if (!isExe) launch->pauseMs = isPresetup ? 200 : InstallerState::tempMode ? 7000 : 1000;

  // A program of the destination is started by its full path, and the retry
  // hands over the name as the script wrote it. A bare name would go through
  // the system's search, which looks beside the installer first (a downloads
  // folder anyone can drop a file into): a relative one goes as ".\name",
  // which names the current folder alone. The name may leave out ".exe".
  bool found = PathExistsWide(launch->file);
  if (!found) {
    wchar_t withExe[1024];
    CopyBounded(withExe, launch->file, 1024);
    size_t nameLength = wcslen(withExe);
    if (nameLength + 4 <= 1023) {
      wcscpy(withExe + nameLength, L".exe");
      found = PathExistsWide(withExe);
      if (found) wcscpy(launch->file, withExe);
    }
  }
  if (found) {
    // The name as written less its quote (Wine's shell takes a lone leading
    // quote for part of the name); it fits, being at most 1,017 characters.
    wcscpy(launch->fileAsWritten, IsRelativeName(launch->file) ? L".\\" : L"");
    wcscat(launch->fileAsWritten, launch->file);
    ExpandToFullPath(launch->file, launch->file);
    // A full path the shell cannot take goes by its short form, where the
    // system has one that it can. (Wine's CreateProcess turns it back into
    // the long form in a MAX_PATH buffer and starts the program only when
    // what that buffer held completes the name; else the retry has the
    // system say why.)
    wchar_t shortForm[MAX_PATH];
    if (wcslen(launch->file) >= MAX_PATH && ShortFormBelowMaxPath(launch->file, shortForm))
      wcscpy(launch->file, shortForm);
  } else if (isPresetup) {
    return;  // a missing Presetup is skipped
  }
  launch->start = true;
}

void RunScriptProgram(wchar_t *command, bool isPresetup) {
  // On the heap: three path buffers, deep inside a dialog procedure.
  ScriptProgramLaunch *launch =
      static_cast<ScriptProgramLaunch *>(scriptProgramAlloc(sizeof(ScriptProgramLaunch)));
  if (launch == nullptr) ErrorReporter::FailOutOfMemory();
  PrepareScriptProgram(command, isPresetup, launch);
  if (!launch->start) {
    HeapFree(GetProcessHeap(), 0, launch);
    return;
  }

  SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_CONNECTNETDRV | SEE_MASK_FLAG_DDEWAIT |
               SEE_MASK_FLAG_NO_UI;
  info.lpVerb = launch->verb;
  info.lpFile = launch->file;
  info.lpParameters = launch->parameters;
  info.nShow = SW_SHOWNORMAL;
  if (!StartThroughShell(&info)) {
    // Once more as written, and with the system's own error display, so that
    // a program that cannot be started is never passed over without a word:
    // a name as written too long for the shell gives way to the first one.
    info.fMask &= ~SEE_MASK_FLAG_NO_UI;
    info.lpFile = wcslen(launch->fileAsWritten) < MAX_PATH ? launch->fileAsWritten : launch->file;
    info.hProcess = nullptr;
    if (!StartThroughShell(&info)) {
      HeapFree(GetProcessHeap(), 0, launch);
      return;
    }
  }

  bool hidden = false;
  if (InstallerState::tempMode || isPresetup) {
    HWND dialog = InstallerState::mainDialog;
    if (dialog != nullptr && IsWindowVisible(dialog)) {
      ShowWindow(dialog, SW_HIDE);
      hidden = true;
    }
    if (info.hProcess != nullptr) {
      WaitForInputIdle(info.hProcess, 2000);
      WaitForProcess(info.hProcess);
    }
  }
  if (info.hProcess != nullptr) CloseHandle(info.hProcess);
  if (launch->pauseMs != 0) Sleep(launch->pauseMs);
  if (isPresetup && hidden) ShowWindow(InstallerState::mainDialog, SW_SHOWNORMAL);
  HeapFree(GetProcessHeap(), 0, launch);
}
