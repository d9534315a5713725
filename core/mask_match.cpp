// Name-against-mask matching.
//
// WildcardMatch recurses once per '*' and tries each later position of the
// name, so k stars may cost the name's length to the power k; masks here are
// short, and the common forms "*", "*.*", "*." and "*.ext" against a name with
// one dot are answered without a scan.
#include "core/mask_match.h"

#include <string.h>
#include <windows.h>

#include "core/paths.h"
#include "core/text.h"

// Names whose file-name part starts with this are the archiver's own and are
// never selected by the file-name rules.
static const char kReservedPrefix[] = "__zol_";
static const size_t kReservedPrefixLength = sizeof(kReservedPrefix) - 1;
static_assert(kReservedPrefixLength == 6, "the reserved prefix is six characters");

uint8_t FoldCharForMatch(uint8_t c, bool caseSensitive) {
  if (caseSensitive || c == 0) return c;  // the terminator stays the terminator
  uintptr_t upper = reinterpret_cast<uintptr_t>(CharUpperW(reinterpret_cast<LPWSTR>(uintptr_t(c))));
  return uint8_t(upper & 0xFF);
}

int CompareForMatch(const char *a, const char *b, bool caseSensitive) {
  if (caseSensitive) return strcmp(a, b) == 0 ? 0 : -1;
  return CompareNoCaseNarrow(a, b);
}

int CompareForMatchN(const char *a, const char *b, size_t n, bool caseSensitive) {
  if (caseSensitive) return strncmp(a, b, n) == 0 ? 0 : -1;
  return CompareNoCaseNarrowN(a, b, n);
}

static bool StarMatch(const char *rest, const char *name, bool caseSensitive);

bool WildcardMatch(const char *mask, const char *name, bool caseSensitive) {
  for (;;) {
    uint8_t mc = FoldCharForMatch(uint8_t(*mask++), caseSensitive);
    uint8_t nc = FoldCharForMatch(uint8_t(*name), caseSensitive);
    if (mc == 0) return nc == 0;
    if (mc == '*') return StarMatch(mask, name, caseSensitive);
    if (mc == '?') {
      if (nc == 0) return false;
      name++;
    } else if (mc == nc) {
      name++;
    } else if (mc == '.' && (nc == 0 || nc == '\\')) {
      // "abc." matches "abc": the mask's '.' is passed over.
    } else {
      return false;
    }
  }
}

// `rest` is the mask after a '*' (as stored, unfolded); the name stands at
// its current position.
static bool StarMatch(const char *rest, const char *name, bool caseSensitive) {
  if (*rest == 0) return true;
  if (*rest == '.') {
    if (strcmp(rest, ".*") == 0) return true;  // "*.*": any rest, dot or not
    const char *dot = strchr(name, '.');
    if (strcmp(rest, ".") == 0) return dot == nullptr || dot[1] == 0;
    if (dot != nullptr) {
      // "*.ext" against a name with one dot: compare the extensions whole.
      if (strpbrk(rest, "*?") == nullptr && strchr(dot + 1, '.') == nullptr)
        return CompareForMatch(rest + 1, dot + 1, caseSensitive) == 0;
      name = dot;
    }
  }
  // The empty rest of the name is never tried: the mask after '*' is not
  // empty here, and only a trailing '.' could match it, handled above.
  for (; *name != 0; name++)
    if (WildcardMatch(rest, name, caseSensitive)) return true;
  return false;
}

bool NameMatchesMask(const char *mask, const char *name, uint32_t modeWord) {
  uint32_t mode = modeWord & 0xFFFF;
  bool caseSensitive = (modeWord & kMatchCaseSensitive) != 0;

  // Prefix rule: the mask names this entry or a folder that holds it.
  if (mode == 1 || mode == 4 || mode == 5) {
    size_t maskLength = strlen(mask);
    // Look at the character after the prefix only when the name is that long.
    size_t nameLength = 0;
    while (nameLength < maskLength && name[nameLength] != 0) nameLength++;
    if (nameLength == maskLength && CompareForMatchN(name, mask, maskLength, caseSensitive) == 0 &&
        (IsPathSeparator(name[maskLength]) || name[maskLength] == 0))
      return true;
    if (mode == 1) return false;
  }

  if (mode >= 2 && mode <= 5) {
    char maskFolder[1024], nameFolder[1024];
    CopyDirectoryPartNarrow(mask, maskFolder, sizeof(maskFolder));
    CopyDirectoryPartNarrow(name, nameFolder, sizeof(nameFolder));
    if (mode == 2 || mode == 3) {
      if (CompareForMatch(maskFolder, nameFolder, caseSensitive) != 0) return false;
    } else {
      if (strpbrk(maskFolder, "*?") != nullptr) return WildcardMatch(mask, name, caseSensitive);
      bool maskHasWildcards = strpbrk(mask, "*?") != nullptr;
      if (mode == 4 || maskHasWildcards) {
        // The mask's file-name part matches in every folder below its folder.
        if (maskFolder[0] != 0 &&
            CompareForMatchN(maskFolder, nameFolder, strlen(maskFolder), caseSensitive) != 0)
          return false;
      } else if (CompareForMatch(maskFolder, nameFolder, caseSensitive) != 0) {
        return false;
      }
    }
  }

  const char *maskPart = FileNamePartNarrow(mask);
  const char *namePart = FileNamePartNarrow(name);
  if (CompareNoCaseNarrowN(kReservedPrefix, namePart, kReservedPrefixLength) == 0) return false;
  if (mode == 2) return CompareForMatch(maskPart, namePart, caseSensitive) == 0;
  return WildcardMatch(maskPart, namePart, caseSensitive);
}
