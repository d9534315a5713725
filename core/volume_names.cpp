// Volume names: where the volume number of a multi-volume archive's name
// sits, and the name of the next volume in the old ("name.z00", "name.z01",
// ...) and the new ("name.part1.zol", "name.part2.zol", ...) numbering.
//
// One template serves both twins; the narrow one finds the file-name part's
// first '.' by characters and otherwise works on bytes.
#include "core/paths.h"

#include <string.h>
#include <wchar.h>

#include "core/text.h"

static size_t Length(const char *s) { return strlen(s); }
static size_t Length(const wchar_t *s) { return wcslen(s); }
static const char *FirstDotOfName(const char *name) { return FindCharDbcs(FileNamePartNarrow(name), '.'); }
static const wchar_t *FirstDotOfName(const wchar_t *name) { return wcschr(FileNamePart(name), L'.'); }
static char *ExtensionOf(char *name) { return ExtensionDotNarrow(name); }
static wchar_t *ExtensionOf(wchar_t *name) { return ExtensionDot(name); }
static bool SameNoCase(const char *a, const char *b) { return CompareNoCaseNarrow(a, b) == 0; }
static bool SameNoCase(const wchar_t *a, const char *b) {
  wchar_t wide[8];
  size_t i = 0;
  for (; b[i] != 0 && i < 7; i++) wide[i] = wchar_t(b[i]);
  wide[i] = 0;
  return CompareNoCase(a, wide) == 0;
}

// The last digit of the volume number. It is the name's last digit run,
// unless an earlier number stands after the first '.' of the file-name part
// with only letters between ("a.part1of5.zol": the 1, not the 5); a run that
// follows a '.' directly ("a.part01.zol") is the number itself. With no digit
// at all, the first character.
template <class C>
static const C *Locate(const C *name) {
  size_t length = Length(name);
  size_t e = length;
  while (e > 0 && !IsDigit(name[e - 1])) e--;
  if (e == 0) return name;  // no digit
  e--;
  size_t runStart = e;
  while (runStart > 0 && IsDigit(name[runStart - 1])) runStart--;
  if (runStart == 0) return name + e;
  for (size_t i = runStart - 1; i >= 1; i--) {
    if (name[i] == '.') return name + e;
    if (IsDigit(name[i])) {
      const C *dot = FirstDotOfName(name);
      return dot != nullptr && dot < name + i ? name + i : name + e;
    }
  }
  return name + e;
}

const wchar_t *LocateVolumeNumber(const wchar_t *name) { return Locate(name); }
const char *LocateVolumeNumberNarrow(const char *name) { return Locate(name); }

// Growth: ".zol" appended (4) plus one digit inserted (1).
static const size_t kMaxGrowth = 5;

template <class C>
static bool Advance(C *name, size_t size, bool oldNumbering) {
  if (name == nullptr || *name == 0) return true;
  size_t length = Length(name);
  if (length + kMaxGrowth + 1 > size) {
    if (size != 0) name[0] = 0;  // no next name: a volume walk ends here
    return false;
  }

  // 1. The extension: ".zol" for none, an empty one, "exe" or "sfx".
  C *dot = ExtensionOf(name);
  if (dot == nullptr) {
    dot = name + length;
    dot[0] = '.';
    dot[1] = 0;
  }
  if (dot[1] == 0 || SameNoCase(dot + 1, "exe") || SameNoCase(dot + 1, "sfx")) {
    dot[1] = 'z';
    dot[2] = 'o';
    dot[3] = 'l';
    dot[4] = 0;
  }

  if (oldNumbering) {
    // 2. "ext" -> "e00"; "eNN" counts up, a carry out of the two digits going
    //    into the first character as a character code ('9' carries to 'A').
    if (IsDigit(dot[2]) && IsDigit(dot[3])) {
      for (C *p = dot + 3;; p--) {
        if (p == dot + 1) {
          *p = *p == '9' ? C('A') : C(*p + 1);
          break;
        }
        if (*p != '9') {
          *p = C(*p + 1);
          break;
        }
        *p = '0';
      }
    } else {
      dot[2] = '0';
      dot[3] = '0';
      dot[4] = 0;
    }
    return true;
  }

  // 3. Count the volume number up, inserting a '1' when it gains a digit.
  C *q = name + (Locate(name) - name);
  *q = C(*q + 1);
  while (*q == '9' + 1) {
    *q = '0';
    if (q > name && IsDigit(q[-1])) {
      q--;
      *q = C(*q + 1);
    } else {
      memmove(q + 1, q, (Length(q) + 1) * sizeof(C));
      *q = '1';
      break;
    }
  }
  return true;
}

bool AdvanceVolumeName(char *narrow, size_t narrowSize, wchar_t *wide, size_t wideSize,
                       bool oldNumbering) {
  bool narrowDone = Advance(narrow, narrowSize, oldNumbering);
  bool wideDone = Advance(wide, wideSize, oldNumbering);
  return narrowDone && wideDone;
}
