// The directory scan and the one-name lookup (see dir_scanner.h).
#include "fileio/dir_scanner.h"

#include "core/codepage.h"
#include "core/paths.h"
#include "core/text.h"
#include "fileio/file_system.h"
#include "fileio/system_calls.h"

namespace {

bool HasText(const wchar_t *s) { return s != nullptr && *s != 0; }

bool IsDotEntry(const char *name) {
  const char *last = FileNamePartNarrow(name);
  return (last[0] == '.' && last[1] == 0) || (last[0] == '.' && last[1] == '.' && last[2] == 0);
}

// The entry's name: the folder part of the search text, then the name found,
// cut to the buffer; false when it had to be cut.
bool BuildFoundName(const wchar_t *search, const wchar_t *found, wchar_t *out) {
  const uint32_t size = FoundEntry::kNameSize;
  uint32_t folder = static_cast<uint32_t>(FileNamePart(search) - search);
  uint32_t n = 0;
  for (; n < folder && n < size - 1; n++) out[n] = search[n];
  for (const wchar_t *p = found; *p != 0 && n < size - 1; p++) out[n++] = *p;
  out[n] = 0;
  return folder + wcslen(found) < size;
}

}  // namespace

// The DateTime members construct unset; nothing else is read before a scan
// fills it.
FoundEntry::FoundEntry() {}

DirScanner::DirScanner() : needFirstSearch(1), searchHandle(INVALID_HANDLE_VALUE) {
  pattern[0] = 0;
  widePattern[0] = 0;
}

DirScanner::~DirScanner() {
  if (searchHandle != INVALID_HANDLE_VALUE) FindClose(searchHandle);
}

void DirScanner::SetPattern(const wchar_t *newPattern) {
  if (newPattern == nullptr) return;
  CopyBounded(widePattern, newPattern, FoundEntry::kNameSize);
  if (pattern[0] == 0) WideToNarrow(widePattern, pattern, FoundEntry::kNameSize);
  needFirstSearch = 1;
}

HANDLE DirScanner::FillEntry(HANDLE search, const char *narrowPattern,
                             const wchar_t *wide, FoundEntry *entry, bool *nameFits) {
  wchar_t text[FoundEntry::kNameSize];
  if (HasText(wide)) {
    CopyBounded(text, wide, FoundEntry::kNameSize);
  } else {
    NarrowToWide(narrowPattern != nullptr ? narrowPattern : "", text, FoundEntry::kNameSize);
  }

  WIN32_FIND_DATAW data;
  if (search == INVALID_HANDLE_VALUE) {
    search = SysFindFirstFileW(text, &data);
    if (search == INVALID_HANDLE_VALUE) {
      DWORD error = GetLastError();
      entry->errorFlag = error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND &&
                         error != ERROR_NO_MORE_FILES;
      return INVALID_HANDLE_VALUE;
    }
  } else if (!SysFindNextFileW(search, &data)) {
    entry->errorFlag = GetLastError() != ERROR_NO_MORE_FILES;
    return INVALID_HANDLE_VALUE;
  }

  bool fits = BuildFoundName(text, data.cFileName, entry->wideName);
  if (nameFits != nullptr) *nameFits = fits;
  WideToNarrow(entry->wideName, entry->name, FoundEntry::kNameSize);
  entry->size = static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) |
                                     data.nFileSizeLow);
  entry->attributes = data.dwFileAttributes;
  CopyBounded(entry->shortName, data.cAlternateFileName, FoundEntry::kNameSize);
  entry->modifiedTime.FromFileTime(data.ftLastWriteTime);
  entry->createdTime.FromFileTime(data.ftCreationTime);
  entry->accessedTime.FromFileTime(data.ftLastAccessTime);
  entry->dosTime = entry->modifiedTime.AsDosTime();
  return search;
}

bool DirScanner::Next(FoundEntry *entry) {
  for (;;) {
    entry->errorFlag = 0;
    if (pattern[0] == 0) return false;
    HANDLE found;
    bool nameFits = true;
    if (needFirstSearch) {
      // A search left running by a new pattern would otherwise leak.
      if (searchHandle != INVALID_HANDLE_VALUE) FindClose(searchHandle);
      found = FillEntry(INVALID_HANDLE_VALUE, pattern, widePattern, entry, &nameFits);
      searchHandle = found;
    } else {
      found = FillEntry(searchHandle, pattern, widePattern, entry, &nameFits);
    }
    if (found == INVALID_HANDLE_VALUE) return false;
    entry->isFolder = IsDirectoryAttr(entry->attributes);
    needFirstSearch = 0;
    // A cut name may be another entry's (or the folder's own, through a cut
    // that leaves ".."): a caller would act on that one. Such entries are
    // passed over.
    if (nameFits && !IsDotEntry(entry->name)) return true;
  }
}

bool LookupEntry(const char *name, const wchar_t *wideName, FoundEntry *entry) {
  entry->errorFlag = 0;
  if (ContainsWildcards(name, wideName)) return false;
  HANDLE search = DirScanner::FillEntry(INVALID_HANDLE_VALUE, name, wideName, entry);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  entry->isFolder = IsDirectoryAttr(entry->attributes);
  return true;
}
