// Paths and file names: tests, parts of a path, rewriting.
#include "core/paths.h"

#include <string.h>
#include <wchar.h>
#include <windows.h>

#include "core/text.h"

bool ContainsWildcards(const char *narrow, const wchar_t *wide) {
  // An empty wide string falls back to the narrow one: ("a*", L"") is true, but ("a*", L"b") is
  // false because the narrow string is then ignored.
  if (wide != nullptr && *wide != 0) return wcspbrk(wide, L"*?") != nullptr;
  return narrow != nullptr && strpbrk(narrow, "*?") != nullptr;
}

bool HasDriveLetter(const wchar_t *path) {
  // Lower-case letters count after folding; path[1] is read only when path[0] is a letter, so an
  // empty path stops at its terminator.
  wchar_t c = ToUpperChar(path[0]);
  return c >= L'A' && c <= L'Z' && path[1] == L':';
}

bool IsAbsolutePath(const wchar_t *path) {
  if (path[0] == L'\\' && path[1] == L'\\') return true;
  if (HasDriveLetter(path) && IsPathSeparator(path[2])) return true;
  wchar_t folder[1024];
  // Only the folder part, cut to 1024 characters, is searched, so "dir\*.txt" is false while
  // "d*\x" is true.
  CopyDirectoryPart(path, folder, 1024);
  return wcspbrk(folder, L"*?") != nullptr;
}

const wchar_t *LastCharPointer(const wchar_t *s) {
  size_t length = wcslen(s);
  return length == 0 ? s : s + length - 1;
}

const char *LastCharPointerNarrow(const char *s) {
  const char *last = s;
  for (const char *p = s; *p != 0; p = NextCharDbcs(p)) last = p;
  return last;
}

const wchar_t *FileNamePart(const wchar_t *path) {
  const wchar_t *name = nullptr;
  for (const wchar_t *p = path; *p != 0; p++)
    if (IsPathSeparator(*p)) name = p + 1;
  if (name != nullptr) return name;
  // Any first character followed by ':' counts here, not only a letter; path[0] is tested first so
  // path[1] is never read past an empty string.
  if (path[0] != 0 && path[1] == L':') return path + 2;
  return path;
}

const char *FileNamePartNarrow(const char *path) {
  // A lead byte is never a separator, so testing each character's first byte
  // is enough.
  const char *name = nullptr;
  for (const char *p = path; *p != 0; p = NextCharDbcs(p))
    if (IsPathSeparator(*p)) name = p + 1;
  if (name != nullptr) return name;
  // Comparing NextCharDbcs with path + 1 keeps a trail byte equal to ':' from being taken for a
  // drive colon.
  if (path[0] != 0 && NextCharDbcs(path) == path + 1 && path[1] == ':') return path + 2;
  return path;
}

const wchar_t *ExtensionDot(const wchar_t *name) {
  if (name == nullptr) return nullptr;
  // Searching only the file-name part means a dot in a folder name, as in "a.b\c", gives null.
  return wcsrchr(FileNamePart(name), L'.');
}

const char *ExtensionDotNarrow(const char *name) {
  if (name == nullptr) return nullptr;
  return FindLastCharDbcs(FileNamePartNarrow(name), '.');
}

bool ExtensionEqualsNarrow(const char *name, const char *ext) {
  const char *dot = ExtensionDotNarrow(name);
  return dot != nullptr && CompareNoCaseNarrow(dot + 1, ext) == 0;
}

void CopyDirectoryPart(const wchar_t *path, wchar_t *out, size_t size) {
  if (size == 0) return;
  // The folder part keeps its trailing separator: "a\b.txt" gives "a\" with length 2, then cut to
  // size - 1 characters.
  size_t length = size_t(FileNamePart(path) - path);
  if (length > size - 1) length = size - 1;
  memmove(out, path, length * sizeof(wchar_t));
  out[length] = 0;
}

void CopyDirectoryPartNarrow(const char *path, char *out, size_t size) {
  if (size == 0) return;
  size_t length = size_t(FileNamePartNarrow(path) - path);
  if (length > size - 1) length = size - 1;
  memmove(out, path, length);
  out[length] = 0;
}

void TruncateToDirectory(wchar_t *path) {
  size_t cut = size_t(FileNamePart(path) - path);
  // Step back onto the separator, except for the root separator of "\f" and
  // "C:\f" and for the bare "C:" of "C:f".
  if (cut >= 2 && (path[1] != L':' || cut >= 4)) cut--;
  // With "C:\a\f" the cut is 5 and steps back to 4, giving "C:\a"; a bare "f" has cut 0 and
  // becomes empty.
  path[cut] = 0;
}

void ExtractPathRoot(const wchar_t *path, wchar_t *out, size_t size) {
  if (size == 0) return;
  out[0] = 0;
  if (HasDriveLetter(path)) {
    wchar_t root[4] = {path[0], L':', L'\\', 0};
    CopyBounded(out, root, size);
    return;
  }
  if (path[0] != L'\\' || path[1] != L'\\') return;
  const wchar_t *serverEnd = wcschr(path + 2, L'\\');
  if (serverEnd == nullptr) return;
  const wchar_t *shareEnd = wcschr(serverEnd + 1, L'\\');
  // For "\\srv\share\x" the share ends at index 11, so the 12 characters "\\srv\share\" are kept;
  // without a share separator the whole path is kept.
  size_t length = shareEnd != nullptr ? size_t(shareEnd - path) + 1 : wcslen(path);
  CopyBounded(out, path, length + 1 < size ? length + 1 : size);
}

void EnsureTrailingBackslash(wchar_t *path, size_t size) {
  size_t length = wcslen(path);
  if (length == 0 || path[length - 1] == L'\\') return;
  if (length + 2 > size) return;  // no room for the separator and terminator
  path[length] = L'\\';
  path[length + 1] = 0;
}

wchar_t *SlashesToBackslashes(wchar_t *src, wchar_t *dst, size_t size) {
  wchar_t *target = src;
  if (dst != nullptr && dst != src) {
    // A source that leaves no room for the terminator is not converted at all; the result is empty
    // rather than cut.
    if (wcslen(src) >= size) {
      if (size != 0) dst[0] = 0;
      return dst;
    }
    wcscpy(dst, src);
    target = dst;
  }
  for (wchar_t *p = target; *p != 0; p++)
    if (*p == L'/') *p = L'\\';
  return dst != nullptr ? dst : src;
}

const wchar_t *ToExtendedLengthPath(const wchar_t *fullPath, wchar_t *out, size_t size) {
  const wchar_t *head = L"\\\\?\\";
  const wchar_t *rest = fullPath;
  // For "\\srv\s" the rest keeps the second separator, giving "\\?\UNC" + "\srv\s" =
  // "\\?\UNC\srv\s"; "\\?\" and "\\.\" paths get the empty head.
  if (fullPath[0] == '\\' && fullPath[1] == '\\') {
    if (fullPath[2] == '?' || fullPath[2] == '.') {
      head = L"";
    } else {
      head = kExtendedUncHead;
      rest = fullPath + 1;
    }
  }
  size_t headLength = wcslen(head);
  size_t restLength = wcslen(rest);
  if (headLength + restLength >= size) return nullptr;
  memcpy(out, head, headLength * sizeof(wchar_t));
  memcpy(out + headLength, rest, (restLength + 1) * sizeof(wchar_t));
  return head;
}

void ExpandToFullPath(const wchar_t *src, wchar_t *dst) {
  if (src == nullptr || *src == 0) {
    dst[0] = 0;
    return;
  }
  wchar_t full[1024];
  DWORD length = GetFullPathNameW(src, 1024, full, nullptr);
  // GetFullPathNameW returns 0 on failure and the needed size, terminator included, when the
  // buffer is too small, so 1..1023 means a full path that fit.
  if (length >= 1 && length <= 1023) {
    memcpy(dst, full, (length + 1) * sizeof(wchar_t));
    return;
  }
  if (dst != src) CopyBounded(dst, src, 1024);
}
