// Delete (pass 2): removes files and folders that match a pattern in the
// destination before the extraction. The pattern comes from the archive, so
// it is held inside the destination: climbing and absolute patterns are
// refused, as is one whose folders pass through a link to another folder, and
// one that does not fit is refused rather than cut. Links to folders that it
// matches stay.
//
// Also the removal of a whole folder this run made (the temporary folder),
// which must go whatever the lengths of the names in it: where the shell's
// delete cannot take it, it goes entry by entry through extended-length
// paths, with one path buffer and one search per level kept in static
// storage, so that neither the stack nor the heap limits its depth.
#include <windows.h>
#include <assert.h>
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

// An extended-length path holds at most 32,767 characters; every level of a
// tree adds two at least (a separator and a name), which bounds the depth.
constexpr size_t kExtendedPathCapacity = 32768;
constexpr size_t kMaxRemovalDepth = kExtendedPathCapacity / 2;

struct RemovalLevel {
  HANDLE search;   // null until the level's first entry is asked for
  size_t length;   // the level's folder fills removalPath[0 .. length)
};
wchar_t removalPath[kExtendedPathCapacity];
RemovalLevel removalLevels[kMaxRemovalDepth];

// "\\?\" + the full path of folder into removalPath ("\\?\UNC\" for a
// network path), without a final '\'; its length, or 0 when it cannot be
// named so.
size_t ExtendedFolderPath(const wchar_t *folder) {
  wchar_t full[1024];
  DWORD length = GetFullPathNameW(folder, 1024, full, nullptr);
  if (length == 0 || length >= 1024) return 0;
  while (length > 0 && full[length - 1] == '\\') full[--length] = 0;
  if (length == 0 || ToExtendedLengthPath(full, removalPath, kExtendedPathCapacity) == nullptr) return 0;
  return wcslen(removalPath);
}

// Removes everything inside removalPath[0 .. rootLength) and then the folder,
// deepest first. A link to a folder is neither followed nor removed (Wine
// removes or empties what it leads to), so it stays with the folders that
// hold it; so does anything the system refuses to remove.
void RemoveByExtendedPaths(size_t rootLength) {
  WIN32_FIND_DATAW data;
  size_t depth = 0;
  removalLevels[0] = {nullptr, rootLength};
  for (;;) {
    RemovalLevel &level = removalLevels[depth];
    bool found;
    if (level.search == nullptr) {
      wcscpy(removalPath + level.length, L"\\*");
      level.search = FindFirstFileW(removalPath, &data);
      found = level.search != INVALID_HANDLE_VALUE;
    } else {
      found = FindNextFileW(level.search, &data) != 0;
    }
    removalPath[level.length] = 0;
    if (!found) {
      if (level.search != INVALID_HANDLE_VALUE) FindClose(level.search);
      RemoveDirectoryW(removalPath);  // fails while anything stayed inside
      if (depth == 0) return;
      depth--;
      continue;
    }
    const wchar_t *name = data.cFileName;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    if (IsFolderLink(data.dwFileAttributes)) continue;
    size_t length = level.length + 1 + wcslen(name);
    if (length + 2 >= kExtendedPathCapacity) continue;  // cannot be named, nor searched
    removalPath[level.length] = '\\';
    wcscpy(removalPath + level.length + 1, name);
    if (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(removalPath, FILE_ATTRIBUTE_NORMAL);
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      // Fits: the path grows by two characters at least per level.
      assert(depth + 1 < kMaxRemovalDepth);
      depth++;
      removalLevels[depth] = {nullptr, length};
      continue;
    }
    DeleteFileW(removalPath);
    removalPath[level.length] = 0;
  }
}

}  // namespace

void RemoveOwnFolderTree(const wchar_t *name) {
  if (IsFolderLink(GetFileAttributesW(name))) return;
  DeleteFolderTree(name);  // the shell's delete, wherever it takes the tree
  if (GetFileAttributesW(name) == INVALID_FILE_ATTRIBUTES) return;
  size_t length = ExtendedFolderPath(name);
  if (length != 0) RemoveByExtendedPaths(length);
}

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
