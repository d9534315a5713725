// File-system functions (see file_system.h).
//
// The whole-path walk is deliberately literal: only '\' separates folders
// inside the path, and every prefix is tried, so that the result tells the
// start dialog whether each folder was newly made (it takes a false result
// together with the last-error code as its test for a destination that needs
// elevation). Names built here never exceed their 1024-element buffers.
#include "fileio/file_system.h"

#include <windows.h>

#include "core/codepage.h"
#include "core/date_time.h"
#include "core/text.h"
#include "fileio/system_calls.h"

static_assert(kInvalidAttributes == INVALID_FILE_ATTRIBUTES, "attribute sentinel");
static_assert(kAttrReadOnly == FILE_ATTRIBUTE_READONLY, "read-only bit");
static_assert(kAttrDirectory == FILE_ATTRIBUTE_DIRECTORY, "directory bit");

namespace {

constexpr uint32_t kPathSize = 1024;

bool HasText(const wchar_t *s) { return s != nullptr && *s != 0; }
bool HasText(const char *s) { return s != nullptr && *s != 0; }

}  // namespace

bool PathExists(const char *name, const wchar_t *wideName) {
  return GetPathAttributes(name, wideName) != kInvalidAttributes;
}

bool PathExistsWide(const wchar_t *wideName) { return PathExists(nullptr, wideName); }

uint32_t GetPathAttributes(const char *name, const wchar_t *wideName) {
  if (HasText(wideName)) return SysGetFileAttributesW(wideName);
  if (HasText(name)) return SysGetFileAttributesA(name);
  return kInvalidAttributes;
}

bool SetPathAttributes(const char *name, const wchar_t *wideName, uint32_t attributes) {
  if (HasText(wideName)) return SysSetFileAttributesW(wideName, attributes) != 0;
  if (HasText(name)) return SysSetFileAttributesA(name, attributes) != 0;
  return false;
}

bool RemoveFile(const char *name, const wchar_t *wideName) {
  if (HasText(wideName)) return SysDeleteFileW(wideName) != 0;
  if (HasText(name)) return SysDeleteFileA(name) != 0;
  return false;
}

int32_t MakeFolder(const char *name, const wchar_t *wideName, bool setAttributes,
                   uint32_t attributes) {
  BOOL made;
  if (HasText(wideName)) {
    made = SysCreateDirectoryW(wideName);
  } else if (HasText(name)) {
    made = SysCreateDirectoryA(name);
  } else {
    return kFolderNoParent;
  }
  if (made) {
    if (setAttributes) SetPathAttributes(name, wideName, attributes);
    return kFolderMade;
  }
  DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return kFolderNoParent;
  return kFolderNotMade;
}

bool BuildFolderPathWide(const wchar_t *path, bool parentsOnly) {
  if (!HasText(path)) return false;
  bool result = true;
  wchar_t prefix[kPathSize];
  uint32_t i = 0;
  for (; path[i] != 0 && i < kPathSize; i++) {
    if (path[i] != '\\') continue;
    // i < kPathSize, so the prefix and its terminator fit.
    for (uint32_t k = 0; k < i; k++) prefix[k] = path[k];
    prefix[i] = 0;
    if (MakeFolder(nullptr, prefix, true, 0) != kFolderMade) result = false;
  }
  while (path[i] != 0) i++;
  wchar_t last = path[i - 1];
  if (!parentsOnly && last != '\\' && last != '/') {
    if (MakeFolder(nullptr, path, true, 0) != kFolderMade) result = false;
  }
  return result;
}

bool BuildFolderPathNarrow(const char *path, bool parentsOnly) {
  if (!HasText(path)) return false;
  bool result = true;
  char prefix[kPathSize];
  const char *p = path;
  for (; *p != 0 && static_cast<uint32_t>(p - path) < kPathSize; p = NextCharDbcs(p)) {
    if (*p != '\\') continue;
    uint32_t n = static_cast<uint32_t>(p - path);
    for (uint32_t k = 0; k < n; k++) prefix[k] = path[k];
    prefix[n] = 0;
    if (MakeFolder(prefix, nullptr, true, 0) != kFolderMade) result = false;
  }
  // The last character of the path, by characters (a trail byte equal to '\'
  // is not a trailing separator).
  const char *last = path;
  for (const char *q = path; *q != 0; q = NextCharDbcs(q)) last = q;
  if (!parentsOnly && *last != '\\' && *last != '/') {
    if (MakeFolder(path, nullptr, true, 0) != kFolderMade) result = false;
  }
  return result;
}

bool BuildFolderPath(const char *name, const wchar_t *wideName, bool parentsOnly) {
  if (HasText(wideName)) return BuildFolderPathWide(wideName, parentsOnly);
  if (HasText(name)) return BuildFolderPathNarrow(name, parentsOnly);
  return false;
}

bool SetHandleTimes(void *handle, const DateTime *modified, const DateTime *created,
                    const DateTime *accessed) {
  FILETIME times[3];
  const FILETIME *use[3] = {nullptr, nullptr, nullptr};
  const DateTime *given[3] = {modified, created, accessed};
  for (int i = 0; i < 3; i++) {
    if (given[i] != nullptr && given[i]->year != 0) {
      given[i]->ToFileTime(&times[i]);
      use[i] = &times[i];
    }
  }
  return SysSetFileTime(handle, use[1], use[2], use[0]) != 0;
}

void SetPathTimes(const char *name, const wchar_t *wideName, const DateTime *modified,
                  const DateTime *created, const DateTime *accessed) {
  uint32_t attributes = GetPathAttributes(name, wideName);
  bool restore = attributes != kInvalidAttributes && (attributes & kAttrReadOnly) != 0;
  if (restore) SetPathAttributes(name, wideName, 0);

  wchar_t text[kPathSize];
  NamePairToWide(name, wideName, text, kPathSize);
  // Backup semantics let a folder be opened as well as a file.
  HANDLE h = SysCreateFileW(text, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (h != INVALID_HANDLE_VALUE) {
    SetHandleTimes(h, modified, created, accessed);
    SysCloseHandle(h);
  }
  if (restore) SetPathAttributes(name, wideName, attributes);
}

bool SetWorkingDirectory(const wchar_t *path) {
  // Windows takes a current folder of MAX_PATH - 1 characters at most, its
  // final backslash included. Wine takes longer ones, and then overruns its
  // own buffers whenever a library is loaded or a program started from
  // there, so the limit holds here too.
  wchar_t full[MAX_PATH + 1];
  DWORD length = GetFullPathNameW(path, MAX_PATH + 1, full, nullptr);
  if (length > MAX_PATH || (length > 0 && length + (full[length - 1] != '\\') > MAX_PATH - 1)) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  return SetCurrentDirectoryW(path) != 0;
}

bool GetWorkingDirectory(wchar_t *buffer, uint32_t length) {
  return GetCurrentDirectoryW(length, buffer) != 0;
}
