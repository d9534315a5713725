// Stored names: the removal of prefixes that would let an archive entry climb
// out of the destination folder, the test and repair of names the file
// system refuses, and the ";N" version suffix.
//
// The unsafe-prefix rules work on single code units (bytes for narrow names),
// not on characters: a trail byte taken for a separator or a dot can only make
// more of a name be removed, never less. The wide and narrow forms differ only in that the wide form also
// removes a network head that follows a drive head ("C:\\server\share\").
#include "core/paths.h"

#include <string.h>
#include <wchar.h>

#include "core/text.h"

template <class C>
static const C *FindBackslash(const C *s) {
  for (; *s != 0; s++)
    if (*s == '\\') return s;
  return nullptr;
}

// h stands at "\\server\share\..." : the position after the share's '\', or h
// itself when the head is incomplete.
template <class C>
static const C *SkipNetworkHead(const C *h) {
  if (h[0] != '\\' || h[1] != '\\') return h;
  const C *serverEnd = FindBackslash(h + 2);
  if (serverEnd == nullptr) return h;
  const C *shareEnd = FindBackslash(serverEnd + 1);
  return shareEnd != nullptr ? shareEnd + 1 : h;
}

template <class C>
static const C *SkipUnsafe(const C *name, bool networkAfterDrive) {
  // 1. Past the last separator-".."-separator sequence anywhere in the name.
  const C *start = name;
  for (const C *p = name; *p != 0; p++)
    if (IsPathSeparator(p[0]) && p[1] == '.' && p[2] == '.' && IsPathSeparator(p[3]))
      start = p + 4;

  // 2. Peel heads until none is left: "X:", "\\server\share\", and leading
  //    runs of separators and dots (up to the run's last separator).
  while (*start != 0) {
    const C *h = start;
    bool driveHead = start[1] == ':';
    if (driveHead) h = start + 2;
    if (!driveHead || networkAfterDrive) h = SkipNetworkHead(h);
    for (const C *q = h; IsPathSeparator(*q) || *q == '.'; q++)
      if (IsPathSeparator(*q)) h = q + 1;
    if (h == start) break;
    start = h;
  }

  // 3. A bare ".." names the destination's parent.
  if (start[0] == '.' && start[1] == '.' && start[2] == 0) start += 2;
  return start;
}

template <class C>
static void CopyRest(const C *rest, C *out) {
  if (out == nullptr) return;
  size_t length = 0;
  while (length < 1023 && rest[length] != 0) length++;
  memmove(out, rest, length * sizeof(C));  // out may be the name's own buffer
  out[length] = 0;
}

const wchar_t *SkipUnsafePathPrefix(const wchar_t *name, wchar_t *out) {
  const wchar_t *rest = SkipUnsafe(name, true);
  CopyRest(rest, out);
  return rest;
}

const char *SkipUnsafePathPrefixNarrow(const char *name, char *out) {
  const char *rest = SkipUnsafe(name, false);
  CopyRest(rest, out);
  return rest;
}

static const char kRefusedChars[] = "?*<>|\"";

bool IsAcceptableNameNarrow(const char *name) {
  if (name[0] != 0 && name[1] != 0 && strchr(name + 2, ':') != nullptr) return false;
  if (name[0] == 0) return false;
  for (const char *p = name; *p != 0; p = NextCharDbcs(p)) {
    if (uint8_t(*p) < 0x20) return false;
    if (*p == ' ' && IsPathSeparator(p[1])) return false;
  }
  // A plain byte search: a trail byte equal to one of these fails too.
  return strpbrk(name, kRefusedChars) == nullptr;
}

void ReplaceBadNameCharsNarrow(char *name) {
  // Only a character's first byte is tested; a lead byte is none of these, so
  // two-byte characters are never changed.
  for (char *p = name; *p != 0; p = NextCharDbcs(p)) {
    uint8_t b = uint8_t(*p);
    if (b < 0x20 || strchr(kRefusedChars, b) != nullptr)
      *p = '_';
    else if (b == ':' && p - name >= 2)
      *p = '_';
    else if (b == ' ' && IsPathSeparator(p[1]))
      *p = '_';
  }
}

int32_t SplitVersionSuffix(char *narrow, wchar_t *wide, bool truncate) {
  int32_t value = 0;
  char *semicolon = FindLastCharDbcs(narrow, ';');
  if (semicolon != nullptr) {
    value = ParseDecimalNarrow(semicolon + 1);
    if (truncate) *semicolon = 0;
  }
  if (wide != nullptr) {
    wchar_t *wideSemicolon = wcsrchr(wide, L';');
    if (wideSemicolon != nullptr) {
      if (value == 0) value = ParseDecimal(wideSemicolon + 1);
      if (truncate) *wideSemicolon = 0;
    }
  }
  return value;
}
