// The program's one error state: the process exit code and every report that
// the engine makes about a failure.
//
// There is exactly one error state per process, so the reporter is a class of
// static members: callers write ErrorReporter::SetExitCode(3) from anywhere,
// and its single field is constant-initialised to 0 before any code runs (that
// is what "constructed in place at start-up" amounts to; nothing is ever
// destroyed). A file is named by a name pair: a narrow (ANSI) name and a wide
// name, either may be null; the wide one wins when it is non-empty.
//
// This header is included by the Windows-free decoder core for the
// out-of-memory report, so it must not pull in <windows.h>; the native fuzz
// build links its own stub of the few functions it calls.
#pragma once

#include <stdint.h>

// Exit codes of the process.
enum : int32_t {
  kExitSuccess = 0,
  kExitWarning = 1,        // damaged data passed over, destination not accessible
  kExitFatal = 2,          // read, seek or close failure
  kExitCrc = 3,            // CRC mismatch, impossible header
  kExitWrite = 5,          // write failure given up by the user
  kExitOpen = 6,           // archive cannot be opened
  kExitMemory = 8,         // out of memory
  kExitCreate = 9,         // a file or folder cannot be created
  kExitNothingDone = 10,   // nothing extracted
  kExitUserCancel = 255,   // cancelled by the user
};

// Whether a process exit code is one of the codes above: a code added there
// belongs here too. An elevated copy's code passes on only when it is one; a
// crash's is not, nor 259 (STILL_ACTIVE), which a copy that ends with it
// leaves looking as if it still ran.
constexpr bool IsProgramExitCode(uint32_t code) {
  switch (code) {
    case kExitSuccess:
    case kExitWarning:
    case kExitFatal:
    case kExitCrc:
    case kExitWrite:
    case kExitOpen:
    case kExitMemory:
    case kExitCreate:
    case kExitNothingDone:
    case kExitUserCancel:
      return true;
    default:
      return false;
  }
}

class ErrorReporter {
 public:
  // The exit code recorded so far; raised only through SetExitCode.
  static int32_t exitCode;

  static void Reset() { exitCode = kExitSuccess; }

  // Precedence: 1 and 255 replace only 0; 2 replaces only 0 and 1; every
  // other code replaces whatever was recorded (the later one wins).
  static void SetExitCode(int32_t code) {
    if (code == kExitWarning || code == kExitUserCancel) {
      if (exitCode == kExitSuccess) exitCode = code;
    } else if (code == kExitFatal) {
      if (exitCode == kExitSuccess || exitCode == kExitWarning) exitCode = code;
    } else {
      exitCode = code;
    }
  }

  // Records the code, closes every registered file (deleting unfinished
  // output), lets the user interface finish, and ends the process with this
  // code - not with the recorded one, which may have won by precedence.
  [[noreturn]] static void FatalExit(int32_t code);
  [[noreturn]] static void Terminate(int32_t code) { FatalExit(code); }

  // Fatal reports. The name pair names the file that failed.
  [[noreturn]] static void FailOutOfMemory();
  [[noreturn]] static void FailClose(const char *name, const wchar_t *wideName);
  [[noreturn]] static void FailSeek(const char *name, const wchar_t *wideName);
  [[noreturn]] static void FailRead(const char *name, const wchar_t *wideName);
  [[noreturn]] static void FailWrite(const char *archiveName, const wchar_t *archiveWideName,
                                     const char *name, const wchar_t *wideName);

  // Reports that leave the decision (and the exit code) to the caller.
  static void ShowOutOfMemory();
  static void ShowCannotOpen(const char *archiveName, const wchar_t *archiveWideName,
                             const char *name, const wchar_t *wideName);
  static void ShowCannotOpenFile(const char *name, const wchar_t *wideName) {
    ShowCannotOpen(nullptr, nullptr, name, wideName);
  }
  static void ShowCannotCreate(const char *archiveName, const wchar_t *archiveWideName,
                               const char *name, const wchar_t *wideName);
  static void ShowReadFailure(const char *archiveName, const wchar_t *archiveWideName,
                              const char *name, const wchar_t *wideName);
  static void ShowWriteFailure(const char *archiveName, const wchar_t *archiveWideName,
                               const char *name, const wchar_t *wideName);
  // Message 175 after a failed create whose last-error code says the path was
  // not found and whose full length would exceed 260 characters.
  static void ShowPathLengthHint(const char *name, const wchar_t *wideName);

  // The Retry/Cancel question after a failed write; true means Retry.
  static bool AskRetryWrite(const char *name, const wchar_t *wideName);
  // A failed read is never retried.
  static bool AskRetryRead(const char *name, const wchar_t *wideName) { return false; }
};

// Start of every archive operation (the comment load, the extraction run):
// builds the CRC-32 table and forgets any exit code recorded before.
void PrepareArchiveOperation();
