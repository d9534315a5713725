// The error reporter: reports, the fatal exit and the retry questions.
//
// Every report formats one string-table text with the file's name as its only
// argument and passes it to the message sink (ReportMessage), which shows
// nothing for an empty text or after a cancel; texts without a placeholder
// (116, 117, 118) simply show no name. The fatal exit runs in a fixed order:
// record the code, close every registered file (deleting unfinished output),
// let the user interface finish, end the process with the code it was given.
#include "errors/error_reporter.h"

#include <windows.h>

#include "core/codepage.h"
#include "core/crc32.h"
#include "core/paths.h"
#include "errors/messages.h"
#include "fileio/open_file_table.h"
#include "fileio/system_calls.h"
#include "installer/installer_state.h"

int32_t ErrorReporter::exitCode = kExitSuccess;

namespace {

constexpr uint32_t kNameTextSize = 1024;
// The classic MAX_PATH: longer full names are what the hint is about.
constexpr uint32_t kPathLengthLimit = 260;

// The text of a name pair for a message: the wide name when it is non-empty,
// else the narrow name converted from the ANSI code page.
struct NameText {
  wchar_t text[kNameTextSize];
  NameText(const char *name, const wchar_t *wideName) {
    NamePairToWide(name, wideName, text, kNameTextSize);
  }
};

void ReportFile(uint32_t id, const char *archiveName, const wchar_t *archiveWideName,
                const char *name, const wchar_t *wideName) {
  const wchar_t *archive = nullptr;
  wchar_t archiveText[kNameTextSize];
  if (archiveName != nullptr || archiveWideName != nullptr) {
    NamePairToWide(archiveName, archiveWideName, archiveText, kNameTextSize);
    archive = archiveText;
  }
  NameText file(name, wideName);
  ReportMessage(archive, GetMsg(id), file.text);
}

}  // namespace

void ErrorReporter::FatalExit(int32_t code) {
  SetExitCode(code);
  CloseAllOpenFiles();
  FinishAfterFatalError();
  ExitProcess(static_cast<UINT>(code));
}

void ErrorReporter::FailOutOfMemory() {
  ShowOutOfMemory();
  FatalExit(kExitMemory);
}

void ErrorReporter::ShowOutOfMemory() {
  // Straight to the log: this line must show even after a cancel.
  LogError(GetMsg(MSG_NOT_ENOUGH_MEMORY));
}

void ErrorReporter::FailClose(const char *name, const wchar_t *wideName) {
  ReportFile(MSG_CLOSE_ERROR, nullptr, nullptr, name, wideName);
  FatalExit(kExitFatal);
}

void ErrorReporter::FailSeek(const char *name, const wchar_t *wideName) {
  // 516 has no text: no line, but the process still ends with 2.
  ReportFile(MSG_SEEK_ERROR, nullptr, nullptr, name, wideName);
  FatalExit(kExitFatal);
}

void ErrorReporter::FailRead(const char *name, const wchar_t *wideName) {
  ShowReadFailure(nullptr, nullptr, name, wideName);
  FatalExit(kExitFatal);
}

void ErrorReporter::FailWrite(const char *archiveName, const wchar_t *archiveWideName,
                              const char *name, const wchar_t *wideName) {
  ShowWriteFailure(archiveName, archiveWideName, name, wideName);
  FatalExit(kExitWrite);
}

void ErrorReporter::ShowCannotOpen(const char *archiveName, const wchar_t *archiveWideName,
                                   const char *name, const wchar_t *wideName) {
  ReportFile(MSG_CANNOT_OPEN, archiveName, archiveWideName, name, wideName);
}

void ErrorReporter::ShowCannotCreate(const char *archiveName, const wchar_t *archiveWideName,
                                     const char *name, const wchar_t *wideName) {
  // The hint reads the create's last-error code; loading and formatting the
  // message must not be what it sees.
  DWORD error = GetLastError();
  ReportFile(MSG_CANNOT_CREATE, archiveName, archiveWideName, name, wideName);
  SetLastError(error);
  ShowPathLengthHint(name, wideName);
}

void ErrorReporter::ShowReadFailure(const char *archiveName, const wchar_t *archiveWideName,
                                    const char *name, const wchar_t *wideName) {
  ReportFile(MSG_READ_ERROR, archiveName, archiveWideName, name, wideName);
}

void ErrorReporter::ShowWriteFailure(const char *archiveName, const wchar_t *archiveWideName,
                                     const char *name, const wchar_t *wideName) {
  ReportFile(MSG_WRITE_ERROR, archiveName, archiveWideName, name, wideName);
}

void ErrorReporter::ShowPathLengthHint(const char *name, const wchar_t *wideName) {
  DWORD error = GetLastError();
  if (error != ERROR_PATH_NOT_FOUND) return;
  NameText file(name, wideName);
  uint32_t length = lstrlenW(file.text);
  if (!IsAbsolutePath(file.text)) {
    wchar_t current[kNameTextSize];
    DWORD n = GetCurrentDirectoryW(kNameTextSize, current);
    // n is the length on success, or the size needed (terminator included)
    // when the folder does not fit; either way it measures the folder.
    if (n >= kNameTextSize) n--;
    length += n + 1;
  }
  if (length > kPathLengthLimit) {
    ReportMessage(nullptr, GetMsg(MSG_PATH_TOO_LONG), kPathLengthLimit);
  }
  SetLastError(error);
}

bool ErrorReporter::AskRetryWrite(const char *name, const wchar_t *wideName) {
  NameText file(name, wideName);
  wchar_t text[kNameTextSize];
  wsprintfW(text, GetMsg(MSG_WRITE_ERROR), file.text);
  DWORD error = GetLastError();
  int answer = SysMessageBoxW(InstallerState::messageOwner, text, GetMsg(MSG_ERROR),
                              MB_RETRYCANCEL | MB_ICONWARNING);
  SetLastError(error);
  return answer == IDRETRY;
}

void PrepareArchiveOperation() {
  Crc32BuildTable();
  ErrorReporter::Reset();
}
