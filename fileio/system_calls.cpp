// Test builds only: the file-call seam with fault injection (see
// system_calls.h). Each kind of call has one plan: let passFirst calls
// through, fail the next failCount, then behave normally again.
//
// A failing CloseHandle still closes the handle, so that a test which makes a
// close fail does not leave the file locked for its own clean-up (and the
// deletion of unfinished output can still be checked). A failing read or
// write really transfers its partialBytes first, so the file shows what a
// half-done write leaves behind.
#include "fileio/system_calls.h"

namespace {

// One per kind of call: the fault plan now in force, plus how many times that kind was called.
// calls counts every call, passed or failed, and only ClearFileFaults resets it.
struct Plan {
  FileCallFault fault;
  uint32_t calls = 0;
};

// Indexed by FileCall. The wide and ANSI forms of a call share one entry, and so do FindFirstFile
// and FindNextFile.
Plan plans[static_cast<uint32_t>(FileCall::kCount)];
MessageBoxHook messageBoxHook = nullptr;

// The one name whose attributes are simulated (empty: none).
wchar_t simulatedName[1024];
// Returned in place of the real attributes for simulatedName, and kept in step by the
// SetFileAttributes wrappers.
DWORD simulatedAttributes;

// The comparison ignores case, so "A.TXT" matches a simulated "a.txt".
bool IsSimulated(const wchar_t *name) {
  return simulatedName[0] != 0 && name != nullptr && lstrcmpiW(name, simulatedName) == 0;
}

// The narrow name is widened through the ANSI code page. If that conversion fails, for example
// because the name needs more than 1024 wide characters, the name is never taken as simulated.
bool IsSimulated(const char *name) {
  if (simulatedName[0] == 0 || name == nullptr) return false;
  wchar_t wide[1024];
  if (MultiByteToWideChar(CP_ACP, 0, name, -1, wide, 1024) == 0) return false;
  return IsSimulated(wide);
}

// Counts the call and says whether this one must fail.
bool Fails(FileCall call) {
  // The count grows before the plan is checked, so FileCallCount also includes calls that were
  // made to fail.
  Plan &plan = plans[static_cast<uint32_t>(call)];
  plan.calls++;
  if (plan.fault.failCount == 0) return false;
  // passFirst is spent before any failure. With passFirst 2 and failCount 1, calls 1 and 2 pass,
  // call 3 fails and call 4 passes again.
  if (plan.fault.passFirst > 0) {
    plan.fault.passFirst--;
    return false;
  }
  plan.fault.failCount--;
  return true;
}

const FileCallFault &FaultOf(FileCall call) { return plans[static_cast<uint32_t>(call)].fault; }

// Returns FALSE for the BOOL wrappers. Wrappers that return a handle or a position ignore that
// value and return their own failure value.
BOOL FailWith(FileCall call) {
  SetLastError(FaultOf(call).errorCode);
  return FALSE;
}

}  // namespace

// This replaces only the fault. The call count keeps running, so a count taken afterwards still
// includes earlier calls.
void InjectFileFault(FileCall call, const FileCallFault &fault) {
  plans[static_cast<uint32_t>(call)].fault = fault;
}

void ClearFileFaults() {
  // Resets every plan, including its call count, and ends the attribute simulation. The
  // message-box hook stays set.
  for (Plan &plan : plans) plan = Plan();
  simulatedName[0] = 0;
}

uint32_t FileCallCount(FileCall call) { return plans[static_cast<uint32_t>(call)].calls; }

void SetMessageBoxHook(MessageBoxHook hook) { messageBoxHook = hook; }

// A null or empty name leaves simulatedName empty, which switches the simulation off. Longer names
// are cut to 1023 characters.
void SimulateAttributes(const wchar_t *name, uint32_t attributes) {
  simulatedName[0] = 0;
  if (name != nullptr) lstrcpynW(simulatedName, name, 1024);
  simulatedAttributes = attributes;
}

HANDLE SysCreateFileW(const wchar_t *name, DWORD access, DWORD share, DWORD disposition,
                      DWORD flags) {
  if (Fails(FileCall::CreateFile)) {
    FailWith(FileCall::CreateFile);
    return INVALID_HANDLE_VALUE;
  }
  return CreateFileW(name, access, share, nullptr, disposition, flags, nullptr);
}

HANDLE SysCreateFileA(const char *name, DWORD access, DWORD share, DWORD disposition,
                      DWORD flags) {
  if (Fails(FileCall::CreateFile)) {
    FailWith(FileCall::CreateFile);
    return INVALID_HANDLE_VALUE;
  }
  return CreateFileA(name, access, share, nullptr, disposition, flags, nullptr);
}

BOOL SysReadFile(HANDLE file, void *buffer, DWORD count, DWORD *done) {
  if (!Fails(FileCall::ReadFile)) return ReadFile(file, buffer, count, done, nullptr);
  DWORD partial = FaultOf(FileCall::ReadFile).partialBytes;
  if (partial > count) partial = count;
  *done = 0;
  // done ends up holding the bytes really read, while the result still reports a failure with the
  // planned error code.
  if (partial > 0) ReadFile(file, buffer, partial, done, nullptr);
  return FailWith(FileCall::ReadFile);
}

BOOL SysWriteFile(HANDLE file, const void *buffer, DWORD count, DWORD *done) {
  if (!Fails(FileCall::WriteFile)) return WriteFile(file, buffer, count, done, nullptr);
  const FileCallFault &fault = FaultOf(FileCall::WriteFile);
  DWORD partial = fault.partialBytes < count ? fault.partialBytes : count;
  *done = 0;
  if (partial > 0) WriteFile(file, buffer, partial, done, nullptr);
  // With reportSuccess the write reports success after writing only partialBytes, or nothing when
  // that is 0. FileHandle::Write then goes on with the rest after a short count, or asks the user
  // after a count of zero.
  if (fault.reportSuccess) return TRUE;
  return FailWith(FileCall::WriteFile);
}

DWORD SysSetFilePointer(HANDLE file, LONG low, LONG *high, DWORD method) {
  if (Fails(FileCall::SetFilePointer)) {
    FailWith(FileCall::SetFilePointer);
    // The planned error code is what tells this result apart from a real position. If errorCode is
    // NO_ERROR, the checks in FileHandle take the sentinel as a valid low part.
    return INVALID_SET_FILE_POINTER;
  }
  return SetFilePointer(file, low, high, method);
}

BOOL SysCloseHandle(HANDLE file) {
  if (!Fails(FileCall::CloseHandle)) return CloseHandle(file);
  // The handle is closed for real before the failure is reported, as described above.
  CloseHandle(file);
  return FailWith(FileCall::CloseHandle);
}

BOOL SysSetEndOfFile(HANDLE file) {
  // An injected failure returns before the real call, so the file is not changed.
  if (Fails(FileCall::SetEndOfFile)) return FailWith(FileCall::SetEndOfFile);
  return SetEndOfFile(file);
}

BOOL SysSetFileTime(HANDLE file, const FILETIME *created, const FILETIME *accessed,
                    const FILETIME *modified) {
  if (Fails(FileCall::SetFileTime)) return FailWith(FileCall::SetFileTime);
  return SetFileTime(file, created, accessed, modified);
}

BOOL SysCreateDirectoryW(const wchar_t *name) {
  if (Fails(FileCall::CreateDirectory)) return FailWith(FileCall::CreateDirectory);
  return CreateDirectoryW(name, nullptr);
}

BOOL SysCreateDirectoryA(const char *name) {
  if (Fails(FileCall::CreateDirectory)) return FailWith(FileCall::CreateDirectory);
  return CreateDirectoryA(name, nullptr);
}

BOOL SysDeleteFileW(const wchar_t *name) {
  if (Fails(FileCall::DeleteFile)) return FailWith(FileCall::DeleteFile);
  return DeleteFileW(name);
}

BOOL SysDeleteFileA(const char *name) {
  if (Fails(FileCall::DeleteFile)) return FailWith(FileCall::DeleteFile);
  return DeleteFileA(name);
}

BOOL SysSetFileAttributesW(const wchar_t *name, DWORD attributes) {
  if (Fails(FileCall::SetFileAttributes)) return FailWith(FileCall::SetFileAttributes);
  BOOL done = SetFileAttributesW(name, attributes);
  // The directory bit always comes from the simulation, and every other bit comes from the new
  // value. For example, a simulated directory that is also read-only, set to 0, becomes a plain
  // directory.
  if (done && IsSimulated(name)) {
    simulatedAttributes = (simulatedAttributes & FILE_ATTRIBUTE_DIRECTORY) |
                          (attributes & ~FILE_ATTRIBUTE_DIRECTORY);
  }
  return done;
}

BOOL SysSetFileAttributesA(const char *name, DWORD attributes) {
  if (Fails(FileCall::SetFileAttributes)) return FailWith(FileCall::SetFileAttributes);
  BOOL done = SetFileAttributesA(name, attributes);
  if (done && IsSimulated(name)) {
    simulatedAttributes = (simulatedAttributes & FILE_ATTRIBUTE_DIRECTORY) |
                          (attributes & ~FILE_ATTRIBUTE_DIRECTORY);
  }
  return done;
}

DWORD SysGetFileAttributesW(const wchar_t *name) {
  // A simulated name gets the stored attributes back. These calls have no plan, so they are never
  // made to fail or counted.
  if (IsSimulated(name)) return simulatedAttributes;
  return GetFileAttributesW(name);
}

DWORD SysGetFileAttributesA(const char *name) {
  if (IsSimulated(name)) return simulatedAttributes;
  return GetFileAttributesA(name);
}

HANDLE SysFindFirstFileW(const wchar_t *pattern, WIN32_FIND_DATAW *data) {
  if (Fails(FileCall::FindFile)) {
    FailWith(FileCall::FindFile);
    return INVALID_HANDLE_VALUE;
  }
  return FindFirstFileW(pattern, data);
}

BOOL SysFindNextFileW(HANDLE search, WIN32_FIND_DATAW *data) {
  if (Fails(FileCall::FindFile)) return FailWith(FileCall::FindFile);
  return FindNextFileW(search, data);
}

int SysMessageBoxW(HWND owner, const wchar_t *text, const wchar_t *caption, UINT flags) {
  // A hook answers in place of the dialog, and no window is shown.
  if (messageBoxHook != nullptr) return messageBoxHook(owner, text, caption, flags);
  return MessageBoxW(owner, text, caption, flags);
}
