// The one seam between the engine's file access and Windows.
//
// Every Windows call through which the engine touches a file, a folder or a
// directory search - and the write-retry message box - goes through a Sys...
// function declared here. In a normal build each is an inline forward to the
// Windows function of the same name. In a test build (ZOL_FAULT_INJECTION) the
// calls are out of line and a test can make the next n calls of one kind fail
// with a chosen last-error code, transfer only part of a buffer, or report a
// short write as success; and it can answer the message box itself. That is
// how tests reach exit codes 2 and 5 and the deletion of unfinished output
// without a full disk, and refused access without a non-root user.
#pragma once

#include <windows.h>
#include <stdint.h>

#ifdef ZOL_FAULT_INJECTION

// The kinds of call a test can make fail. CreateFile covers both the wide and
// the ANSI call; FindFile covers FindFirstFileW and FindNextFileW.
enum class FileCall : uint32_t {
  CreateFile, ReadFile, WriteFile, SetFilePointer, CloseHandle, SetEndOfFile, SetFileTime,
  CreateDirectory, DeleteFile, SetFileAttributes, FindFile, kCount
};

struct FileCallFault {
  uint32_t passFirst = 0;     // calls of this kind that still succeed first
  uint32_t failCount = 0;     // then this many calls fail (0: the plan is off)
  uint32_t errorCode = ERROR_WRITE_FAULT;  // last-error code of a failing call
  // ReadFile/WriteFile: the failing call really transfers this many bytes
  // (at most the request) and returns that count.
  uint32_t partialBytes = 0;
  // WriteFile: the failing call returns TRUE with the short count, as a
  // device that accepts less than it was given does.
  bool reportSuccess = false;
};

void InjectFileFault(FileCall call, const FileCallFault &fault);
void ClearFileFaults();  // also forgets the call counts and simulated attributes
uint32_t FileCallCount(FileCall call);  // calls of this kind since the last clear

// Makes one name look as if it had these attributes: GetFileAttributes of
// that name returns them and SetFileAttributes of it changes them (the call
// still reaches the system too). For states the host cannot show, such as a
// read-only folder under Wine. A null name ends it.
void SimulateAttributes(const wchar_t *name, uint32_t attributes);

// Replaces the write-retry box while set (null restores MessageBoxW).
typedef int (*MessageBoxHook)(HWND owner, const wchar_t *text, const wchar_t *caption,
                              UINT flags);
void SetMessageBoxHook(MessageBoxHook hook);

HANDLE SysCreateFileW(const wchar_t *name, DWORD access, DWORD share, DWORD disposition,
                      DWORD flags);
HANDLE SysCreateFileA(const char *name, DWORD access, DWORD share, DWORD disposition,
                      DWORD flags);
BOOL SysReadFile(HANDLE file, void *buffer, DWORD count, DWORD *done);
BOOL SysWriteFile(HANDLE file, const void *buffer, DWORD count, DWORD *done);
DWORD SysSetFilePointer(HANDLE file, LONG low, LONG *high, DWORD method);
BOOL SysCloseHandle(HANDLE file);
BOOL SysSetEndOfFile(HANDLE file);
BOOL SysSetFileTime(HANDLE file, const FILETIME *created, const FILETIME *accessed,
                    const FILETIME *modified);
BOOL SysCreateDirectoryW(const wchar_t *name);
BOOL SysCreateDirectoryA(const char *name);
BOOL SysDeleteFileW(const wchar_t *name);
BOOL SysDeleteFileA(const char *name);
BOOL SysSetFileAttributesW(const wchar_t *name, DWORD attributes);
BOOL SysSetFileAttributesA(const char *name, DWORD attributes);
DWORD SysGetFileAttributesW(const wchar_t *name);
DWORD SysGetFileAttributesA(const char *name);
HANDLE SysFindFirstFileW(const wchar_t *pattern, WIN32_FIND_DATAW *data);
BOOL SysFindNextFileW(HANDLE search, WIN32_FIND_DATAW *data);
int SysMessageBoxW(HWND owner, const wchar_t *text, const wchar_t *caption, UINT flags);

#else

inline HANDLE SysCreateFileW(const wchar_t *name, DWORD access, DWORD share,
                             DWORD disposition, DWORD flags) {
  return CreateFileW(name, access, share, nullptr, disposition, flags, nullptr);
}
inline HANDLE SysCreateFileA(const char *name, DWORD access, DWORD share, DWORD disposition,
                             DWORD flags) {
  return CreateFileA(name, access, share, nullptr, disposition, flags, nullptr);
}
inline BOOL SysReadFile(HANDLE file, void *buffer, DWORD count, DWORD *done) {
  return ReadFile(file, buffer, count, done, nullptr);
}
inline BOOL SysWriteFile(HANDLE file, const void *buffer, DWORD count, DWORD *done) {
  return WriteFile(file, buffer, count, done, nullptr);
}
inline DWORD SysSetFilePointer(HANDLE file, LONG low, LONG *high, DWORD method) {
  return SetFilePointer(file, low, high, method);
}
inline BOOL SysCloseHandle(HANDLE file) { return CloseHandle(file); }
inline BOOL SysSetEndOfFile(HANDLE file) { return SetEndOfFile(file); }
inline BOOL SysSetFileTime(HANDLE file, const FILETIME *created, const FILETIME *accessed,
                           const FILETIME *modified) {
  return SetFileTime(file, created, accessed, modified);
}
inline BOOL SysCreateDirectoryW(const wchar_t *name) { return CreateDirectoryW(name, nullptr); }
inline BOOL SysCreateDirectoryA(const char *name) { return CreateDirectoryA(name, nullptr); }
inline BOOL SysDeleteFileW(const wchar_t *name) { return DeleteFileW(name); }
inline BOOL SysDeleteFileA(const char *name) { return DeleteFileA(name); }
inline BOOL SysSetFileAttributesW(const wchar_t *name, DWORD attributes) {
  return SetFileAttributesW(name, attributes);
}
inline BOOL SysSetFileAttributesA(const char *name, DWORD attributes) {
  return SetFileAttributesA(name, attributes);
}
inline DWORD SysGetFileAttributesW(const wchar_t *name) { return GetFileAttributesW(name); }
inline DWORD SysGetFileAttributesA(const char *name) { return GetFileAttributesA(name); }
inline HANDLE SysFindFirstFileW(const wchar_t *pattern, WIN32_FIND_DATAW *data) {
  return FindFirstFileW(pattern, data);
}
inline BOOL SysFindNextFileW(HANDLE search, WIN32_FIND_DATAW *data) {
  return FindNextFileW(search, data);
}
inline int SysMessageBoxW(HWND owner, const wchar_t *text, const wchar_t *caption, UINT flags) {
  return MessageBoxW(owner, text, caption, flags);
}

#endif
