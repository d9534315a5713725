// The directory scan and the found-entry record.
//
// DirScanner walks the entries that match a pattern (folder part plus a name
// that may hold '*' and '?'), skipping "." and ".."; LookupEntry describes one
// name without wildcards. Both keep the caller's folder text and take the
// last component as the file system stores it, so a lookup by an 8.3 alias or
// in other letter case yields the stored long name (the short-name collision
// fix depends on that). Every name built here is cut to its 1024-element
// buffer. Nothing is reported; errorFlag tells a real failure (access denied,
// a bad name) from "no such entry" and "no more entries".
#pragma once

#include <windows.h>
#include <stdint.h>

#include "core/date_time.h"

struct FoundEntry {
  static constexpr uint32_t kNameSize = 1024;

  // Only marks the three times unset; everything else is filled by a scan.
  FoundEntry();

  char name[kNameSize];          // wideName in the ANSI code page
  wchar_t wideName[kNameSize];   // search text with its last component replaced
  int64_t size;
  uint32_t attributes;
  uint32_t dosTime;              // modifiedTime as a DOS date-time
  uint8_t isFolder;
  DateTime modifiedTime;         // local time
  DateTime createdTime;
  DateTime accessedTime;
  wchar_t shortName[kNameSize];  // 8.3 alias; empty when there is none
  uint8_t errorFlag;             // the search failed for a real reason
};

class DirScanner {
 public:
  DirScanner();
  ~DirScanner();
  DirScanner(const DirScanner &) = delete;
  DirScanner &operator=(const DirScanner &) = delete;

  // A null pattern changes nothing. The narrow pattern is taken from the
  // first wide one only. A running search is not closed.
  void SetPattern(const wchar_t *pattern);
  // The next match other than "." and ".." whose full name fits the name
  // buffer; false at the end, on an error, or with no pattern set.
  bool Next(FoundEntry *entry);
  // One find step: FindFirstFileW without a handle, FindNextFileW with one;
  // fills the entry on success and returns the (new or same) handle, else
  // INVALID_HANDLE_VALUE (a handle given is not closed here). *nameFits, when
  // given, tells whether the full name fitted uncut.
  static HANDLE FillEntry(HANDLE search, const char *narrowPattern, const wchar_t *widePattern,
                          FoundEntry *entry, bool *nameFits = nullptr);

  char pattern[FoundEntry::kNameSize];
  wchar_t widePattern[FoundEntry::kNameSize];
  uint8_t needFirstSearch;
  HANDLE searchHandle;
};

// True when the name (without wildcards) exists; the entry then describes it.
// A name with '*' or '?' gives false without touching the file system.
bool LookupEntry(const char *name, const wchar_t *wideName, FoundEntry *entry);
