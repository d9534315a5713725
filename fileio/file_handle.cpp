// The file object (see file_handle.h).
//
// Every Windows call goes through the Sys... seam of system_calls.h, so tests
// can make any of them fail. Names go to the wide call when a wide name is
// given, else to the ANSI call with the narrow name.
#include "fileio/file_handle.h"

#include <assert.h>

#include "core/text.h"
#include "core/codepage.h"
#include "core/date_time.h"
#include "errors/error_reporter.h"
#include "fileio/file_system.h"
#include "fileio/open_file_table.h"
#include "fileio/system_calls.h"

namespace {

bool HasText(const wchar_t *s) { return s != nullptr && *s != 0; }
bool HasText(const char *s) { return s != nullptr && *s != 0; }

// A character device or a pipe may refuse large reads; this is the size of
// the one smaller try.
constexpr uint32_t kStreamReadRetrySize = 20000;

}  // namespace

FileHandle::FileHandle()
    : handle(INVALID_HANDLE_VALUE),
      createdHere(0),
      deleteAllowed(1),
      reportErrors(1),
      shareWrite(0),
      closeCounter(0) {
  name[0] = 0;
  wideName[0] = 0;
}

FileHandle::~FileHandle() {
  if (handle == INVALID_HANDLE_VALUE) return;
  if (createdHere) {
    CloseAndDelete();
  } else {
    Close();
  }
}

void FileHandle::StoreNames(const char *narrowName, const wchar_t *wide) {
  // The caller's own buffers may be ours (a retry with the stored names).
  if (wide != wideName) {
    if (HasText(wide)) {
      CopyBounded(wideName, wide, kNameSize);
    } else {
      wideName[0] = 0;
    }
  }
  if (narrowName != name) {
    if (HasText(narrowName)) {
      CopyBoundedNarrow(name, narrowName, kNameSize);
    } else if (HasText(wide)) {
      WideToNarrow(wideName, name, kNameSize);
    } else {
      name[0] = 0;
    }
  }
}

bool FileHandle::Open(const char *narrowName, const wchar_t *wide, bool shareWriteArg,
                      bool forUpdate) {
  DWORD access = GENERIC_READ | (forUpdate ? GENERIC_WRITE : 0);
  DWORD share = FILE_SHARE_READ | ((shareWriteArg || shareWrite) ? FILE_SHARE_WRITE : 0);
  HANDLE h = HasText(wide)
                 ? SysCreateFileW(wide, access, share, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN)
                 : SysCreateFileA(narrowName != nullptr ? narrowName : "", access, share,
                                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN);
  createdHere = 0;
  if (h == INVALID_HANDLE_VALUE) return false;
  handle = h;
  StoreNames(narrowName, wide);
  OpenFileTable::Register(this);
  return true;
}

bool FileHandle::OpenOrReport(const char *narrowName, const wchar_t *wide) {
  if (Open(narrowName, wide, false, false)) return true;
  ErrorReporter::ShowCannotOpenFile(narrowName, wide);
  return false;
}

bool FileHandle::Create(const char *narrowName, const wchar_t *wide, bool shareRead) {
  DWORD share = (shareRead || shareWrite) ? FILE_SHARE_READ : 0;
  HANDLE h = HasText(wide)
                 ? SysCreateFileW(wide, GENERIC_READ | GENERIC_WRITE, share, CREATE_ALWAYS, 0)
                 : SysCreateFileA(narrowName != nullptr ? narrowName : "",
                                  GENERIC_READ | GENERIC_WRITE, share, CREATE_ALWAYS, 0);
  DWORD error = GetLastError();
  handle = h;
  createdHere = 1;
  StoreNames(narrowName, wide);
  if (h == INVALID_HANDLE_VALUE) {
    SetLastError(error);  // the caller's path-length hint reads it
    return false;
  }
  OpenFileTable::Register(this);
  return true;
}

bool FileHandle::Close() {
  bool success = true;
  if (handle != INVALID_HANDLE_VALUE) {
    success = SysCloseHandle(handle) == 1;
    // A close that fails while a fatal exit closes everything keeps its slot,
    // so the caller there knows the table is not clean.
    if (success || OpenFileTable::closeAllDepth == 0) OpenFileTable::Unregister(this);
    handle = INVALID_HANDLE_VALUE;
    if (!success && reportErrors) {
      closeCounter++;
      ErrorReporter::FailClose(name, wideName);
    }
  }
  closeCounter++;
  return success;
}

bool FileHandle::CloseAndDelete() {
  if (handle != INVALID_HANDLE_VALUE) Close();
  if (!deleteAllowed) return false;
  return RemoveFile(name, wideName);
}

bool FileHandle::IsStreamDevice() {
  if (handle == INVALID_HANDLE_VALUE) return false;
  DWORD type = GetFileType(handle);
  return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

int32_t FileHandle::Read(void *buffer, uint32_t n) {
  assert(n <= 0x7FFFFFFFu);
  for (;;) {
    DWORD done = 0;
    BOOL ok = SysReadFile(handle, buffer, n, &done);
    if (!ok && n > kStreamReadRetrySize && IsStreamDevice()) {
      done = 0;
      ok = SysReadFile(handle, buffer, kStreamReadRetrySize, &done);
    }
    if (ok) return static_cast<int32_t>(done);
    if (!reportErrors) return -1;
    if (!ErrorReporter::AskRetryRead(name, wideName)) ErrorReporter::FailRead(name, wideName);
  }
}

void FileHandle::Write(const void *buffer, uint32_t n) {
  const uint8_t *data = static_cast<const uint8_t *>(buffer);
  uint32_t left = n;
  while (left > 0) {
    DWORD written = 0;
    BOOL ok = SysWriteFile(handle, data, left, &written);
    if (ok && written >= left) return;
    if (ok && written > 0) {
      // The system took only part of it without an error: go on with the
      // rest. Silently dropping it would be lost data reported as success.
      data += written;
      left -= written;
      continue;
    }
    // A failure, or a "success" that wrote nothing: give up or ask.
    if (!reportErrors) return;
    if (!ErrorReporter::AskRetryWrite(name, wideName)) {
      ErrorReporter::FailWrite(nullptr, nullptr, name, wideName);
    }
    if (!ok && written > 0 && written < left) {
      // Undo the part that did get through, then write the whole span again.
      Seek(Tell() - static_cast<int64_t>(written), FILE_BEGIN);
    }
  }
}

int64_t FileHandle::Tell() {
  if (handle != INVALID_HANDLE_VALUE) {
    LONG high = 0;
    DWORD low = SysSetFilePointer(handle, 0, &high, FILE_CURRENT);
    if (low != INVALID_SET_FILE_POINTER || GetLastError() == NO_ERROR) {
      return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) |
                                  low);
    }
  }
  if (reportErrors) ErrorReporter::FailSeek(name, wideName);
  return -1;
}

bool FileHandle::SeekRaw(int64_t offset, uint32_t method) {
  if (handle == INVALID_HANDLE_VALUE) return true;
  if (offset < 0 && method != FILE_BEGIN) {
    offset += method == FILE_CURRENT ? Tell() : Length();
    method = FILE_BEGIN;
  }
  LONG high = static_cast<LONG>(static_cast<uint64_t>(offset) >> 32);
  DWORD low = SysSetFilePointer(handle, static_cast<LONG>(static_cast<uint32_t>(offset)), &high,
                                method);
  return !(low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR);
}

void FileHandle::Seek(int64_t offset, uint32_t method) {
  if (!SeekRaw(offset, method) && reportErrors) ErrorReporter::FailSeek(name, wideName);
}

int64_t FileHandle::Length() {
  int64_t position = Tell();
  int32_t counter = closeCounter;
  Seek(0, FILE_END);
  int64_t length = Tell();
  if (closeCounter == counter) Seek(position, FILE_BEGIN);
  return length;
}

bool FileHandle::TruncateHere() { return SysSetEndOfFile(handle) != 0; }

void FileHandle::Presize(int64_t size) {
  if (!SeekRaw(size, FILE_BEGIN)) return;
  TruncateHere();
  Seek(0, FILE_BEGIN);
}

bool FileHandle::SetTimes(const DateTime *modified, const DateTime *created,
                          const DateTime *accessed) {
  return SetHandleTimes(handle, modified, created, accessed);
}
