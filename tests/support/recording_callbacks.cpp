// Recording engine callbacks (see recording_callbacks.h).
#include "support/recording_callbacks.h"

#include <stdio.h>

#include "installer/installer_state.h"
#ifdef ZOL_FAULT_INJECTION
#include "fileio/system_calls.h"
#endif

// The single record that every callback below writes; Clear() puts it back to defaults.
RecordedUi recordedUi;

static std::wstring Format(const wchar_t *format, va_list args) {
  wchar_t buf[1024];
  wvsprintfW(buf, format, args);
  return buf;
}

void ReportMessage(const wchar_t *, const wchar_t *format, ...) {
  // The error code is saved and then restored after recording, so the allocations made while
  // recording cannot change what the engine reads next.
  DWORD lastError = GetLastError();
  // A null or empty format, or a cancelled run, records nothing.
  if (format == nullptr || *format == 0 || InstallerState::userCancelled) return;
  va_list args;
  va_start(args, format);
  recordedUi.messages.push_back(Format(format, args));
  va_end(args);
  SetLastError(lastError);
}

void LogError(const wchar_t *format, ...) {
  // A null format is still counted and leaves an empty line; an empty format is neither recorded
  // nor counted.
  if (format == nullptr) {
    recordedUi.errors.push_back(L"");
    InstallerState::loggedErrorCount++;
    return;
  }
  if (*format == 0) return;
  va_list args;
  va_start(args, format);
  recordedUi.errors.push_back(Format(format, args));
  va_end(args);
  InstallerState::loggedErrorCount++;
}

bool ShowExtractingFileName(const char *narrowName, const wchar_t *wideName, bool, bool,
                            bool skipping) {
  std::wstring line = skipping ? L"Skipping " : L"Extracting ";
  // Prefers the wide name and otherwise converts the narrow one from the ANSI code page; with
  // neither, only the prefix is recorded.
  if (wideName != nullptr && *wideName != 0) {
    line += wideName;
  } else if (narrowName != nullptr) {
    wchar_t buf[1024];
    MultiByteToWideChar(CP_ACP, 0, narrowName, -1, buf, 1024);
    line += buf;
  }
  recordedUi.fileLines.push_back(line);
  // Returns false once AskOverwrite has taken a 'C', which signals the caller to stop.
  return !InstallerState::userCancelled;
}

void ReportDataProgress(uint64_t itemDone, uint64_t itemSize, uint64_t bytesDone,
                        uint64_t bytesTotal) {
  // Only the arguments of the latest call are kept, alongside a running count.
  recordedUi.progressCalls++;
  recordedUi.lastProgress[0] = itemDone;
  recordedUi.lastProgress[1] = itemSize;
  recordedUi.lastProgress[2] = bytesDone;
  recordedUi.lastProgress[3] = bytesTotal;
}

// Takes the next letter from overwriteAnswers, or 'Y' when none are left; 'R' writes renameTo into
// both name buffers, and 'C' sets userCancelled, which silences ReportMessage from then on.
char AskOverwrite(char *narrowName, wchar_t *wideName, uint32_t, uint32_t, uint32_t) {
  recordedUi.overwritePrompts++;
  char answer = 'Y';
  if (!recordedUi.overwriteAnswers.empty()) {
    answer = recordedUi.overwriteAnswers[0];
    recordedUi.overwriteAnswers.erase(0, 1);
  }
  if (answer == 'R') {
    lstrcpynW(wideName, recordedUi.renameTo.c_str(), 1024);
    WideCharToMultiByte(CP_ACP, 0, wideName, -1, narrowName, 1024, nullptr, nullptr);
  }
  if (answer == 'C') InstallerState::userCancelled = true;
  return answer;
}

bool AskPasswordForwarder(int, const char *, const wchar_t *, wchar_t *out, uint32_t capacity) {
  // An empty password answers no; otherwise it is copied, cut to capacity including the
  // terminator.
  if (recordedUi.password.empty()) return false;
  lstrcpynW(out, recordedUi.password.c_str(), int(capacity));
  return true;
}

// A death test sees its child process only through the exit code and stderr,
// so the lines reported before a fatal exit are written there.
void FinishAfterFatalError() {
  recordedUi.finishCalls++;
  for (const std::wstring &line : recordedUi.messages) fprintf(stderr, "message: %ls\n", line.c_str());
  for (const std::wstring &line : recordedUi.errors) fprintf(stderr, "error: %ls\n", line.c_str());
  fflush(stderr);
}

#ifdef ZOL_FAULT_INJECTION
// Test builds answer the engine's message boxes from recordedUi instead of
// showing one.
static int RecordingMessageBox(HWND, const wchar_t *text, const wchar_t *caption, UINT) {
  // Each box is recorded as caption|text; only an 'R' answer retries, and an empty answer list
  // means Cancel.
  recordedUi.boxes.push_back(std::wstring(caption) + L"|" + text);
  char answer = 'C';
  if (!recordedUi.boxAnswers.empty()) {
    answer = recordedUi.boxAnswers[0];
    recordedUi.boxAnswers.erase(0, 1);
  }
  return answer == 'R' ? IDRETRY : IDCANCEL;
}
// Installs the hook during static initialisation; the bool exists only to run that call.
static const bool messageBoxHookInstalled = (SetMessageBoxHook(RecordingMessageBox), true);
#endif

// Only counts the calls; no message is taken from the queue.
void PumpOneMessage() { recordedUi.pumpCalls++; }
