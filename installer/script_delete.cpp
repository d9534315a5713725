// Delete (pass 2): removes files and folders that match a pattern in the
// destination before the extraction. The pattern comes from the archive, so
// it is held inside the destination: climbing and absolute patterns are
// refused, as is one whose folders pass through a link to another folder, and
// one that does not fit is refused rather than cut. Links to folders that it
// matches stay.
#include <windows.h>
#include <shellapi.h>
#include <string.h>

#include "core/paths.h"
#include "core/text.h"
#include "fileio/dir_scanner.h"
#include "fileio/file_system.h"
#include "installer/script_commands.h"

namespace {

// A component the system reads as "..": two or more dots, perhaps followed
// by more dots and blanks, which Windows drops from the end of a component.
bool IsParentComponent(const wchar_t *begin, const wchar_t *end) {
  size_t dots = 0;
  for (const wchar_t *p = begin; p < end; p++) {
    if (*p == '.')
      dots++;
    else if (*p != ' ')
      return false;
  }
  return dots >= 2;
}

// The first "%s.%d.tmp" name that does not exist.
bool FreeTempName(const wchar_t *name, wchar_t *out) {
  size_t length = wcslen(name);
  for (uint32_t n = 0; n < 100000; n++) {
    wchar_t digits[24];
    UInt64ToDecimal(n, digits, 24);
    size_t digitsLength = wcslen(digits);
    if (length + 1 + digitsLength + 4 + 1 > 1024) return false;
    wcscpy(out, name);
    out[length] = '.';
    wcscpy(out + length + 1, digits);
    wcscpy(out + length + 1 + digitsLength, L".tmp");
    if (!PathExistsWide(out)) return true;
  }
  return false;
}

bool IsFolderLink(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ==
             (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
}

// Whether the folder whose name fills path[0 .. length) and everything in it
// can go to the shell's delete: names below MAX_PATH, and no link to another
// folder inside (Wine's shell goes through such a link and empties the folder
// it leads to, wherever that is). path has room for MAX_PATH + 2 characters
// and is left as given. The depth stays below MAX_PATH / 2, as every level
// adds two characters at least.
bool TreeFitsShell(wchar_t *path, size_t length) {
  if (length + 2 >= MAX_PATH) return false;
  wcscpy(path + length, L"\\*");
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW(path, &data);
  path[length] = 0;
  if (search == INVALID_HANDLE_VALUE) return true;  // nothing the shell could trip on
  bool fits = true;
  do {
    const wchar_t *found = data.cFileName;
    if (found[0] == '.' && (found[1] == 0 || (found[1] == '.' && found[2] == 0))) continue;
    size_t foundLength = wcslen(found);
    if (length + 1 + foundLength >= MAX_PATH || IsFolderLink(data.dwFileAttributes)) {
      fits = false;
    } else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      path[length] = '\\';
      wcscpy(path + length + 1, found);
      fits = TreeFitsShell(path, length + 1 + foundLength);
      path[length] = 0;
    }
  } while (fits && FindNextFileW(search, &data));
  FindClose(search);
  return fits;
}

}  // namespace

void DeleteFolderTree(const wchar_t *name) {
  // A link to a folder stays: Wine removes, empties or moves the folder it
  // leads to (possibly outside the destination) instead of the link.
  if (IsFolderLink(GetFileAttributesW(name))) return;
  // The shell's file operation takes names below MAX_PATH only, and Wine's
  // overruns its own buffers on longer ones, deep inside the folder too, and
  // takes the process down: a folder that holds such a name, or a link to a
  // folder, stays, as when the operation fails.
  wchar_t source[MAX_PATH + 2];
  size_t length = wcslen(name);
  if (length >= MAX_PATH) return;
  memcpy(source, name, (length + 1) * sizeof(wchar_t));
  if (!TreeFitsShell(source, length)) return;
  source[length + 1] = 0;
  SHFILEOPSTRUCTW op = {};
  op.wFunc = FO_DELETE;
  op.pFrom = source;
  op.fFlags = FOF_SILENT | FOF_NOCONFIRMATION;
  SHFileOperationW(&op);
}

bool ContainedScriptPath(const wchar_t *text, wchar_t *out, size_t capacity) {
  if (text[0] == '\\' || text[0] == '/' || wcschr(text, ':') != nullptr) return false;
  const wchar_t *component = text;
  for (const wchar_t *p = text;; p++) {
    if (*p == 0 || IsPathSeparator(*p)) {
      if (IsParentComponent(component, p)) return false;
      if (*p == 0) break;
      component = p + 1;
    }
  }
  const wchar_t *rest = SkipUnsafePathPrefix(text, nullptr);
  if (wcslen(rest) + 1 > capacity) return false;
  wcscpy(out, rest);
  return true;
}

void RunDeleteCommand(const wchar_t *value) {
  wchar_t current[1024];
  if (!GetWorkingDirectory(current, 1024) || wcslen(current) >= 1023) return;
  wchar_t root[1024];
  ExtractPathRoot(current, root, 1024);
  EnsureTrailingBackslash(root, 1024);
  size_t bareLength = wcslen(current);
  bool atRoot = bareLength < 4 || bareLength <= wcslen(root);
  EnsureTrailingBackslash(current, 1024);
  size_t currentLength = wcslen(current);

  wchar_t pattern[1024];
  wcscpy(pattern, current);
  if (!ContainedScriptPath(value, pattern + currentLength, 1024 - currentLength)) return;
  if (pattern[currentLength] == 0) return;  // nothing named: never the whole folder

  // The system's own reading of the pattern must still lie inside.
  wchar_t full[1024];
  DWORD fullLength = GetFullPathNameW(pattern, 1024, full, nullptr);
  if (fullLength == 0 || fullLength >= 1024 || CompareNoCaseN(full, current, currentLength) != 0 ||
      wcslen(full) <= currentLength)
    return;

  // Nor may it reach outside through a link to another folder on its way.
  for (size_t i = currentLength; pattern[i] != 0; i++) {
    if (!IsPathSeparator(pattern[i])) continue;
    wchar_t saved = pattern[i];
    pattern[i] = 0;
    bool link = IsFolderLink(GetFileAttributesW(pattern));
    pattern[i] = saved;
    if (link) return;
  }

  bool wildcards = ContainsWildcards(nullptr, value);

  DirScanner scanner;
  scanner.SetPattern(pattern);
  FoundEntry entry;
  while (scanner.Next(&entry)) {
    const wchar_t *name = entry.wideName;
    if (IsFolderLink(entry.attributes)) continue;  // see DeleteFolderTree
    ClearPathAttributes(nullptr, name);
    if (entry.isFolder) {
      // Never sweep the folders of a drive root with a wildcard.
      if (atRoot && wildcards) return;
      DeleteFolderTree(name);
    }
    if (GetPathAttributes(nullptr, name) != kInvalidAttributes && !RemoveFile(nullptr, name)) {
      // In use: out of the way now, gone at the next restart.
      wchar_t moved[1024];
      if (FreeTempName(name, moved) && MoveFileW(name, moved))
        MoveFileExW(moved, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    }
  }
}
