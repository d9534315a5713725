// What the HTML text conversions need of core/text.cpp, for the native fuzz
// build: a prefix compare that ignores the case of ASCII letters (the
// module asks the system's locale instead).
#include <stddef.h>

#include "core/text.h"

namespace {

size_t BoundedLength(const wchar_t *s, size_t n) {
  size_t i = 0;
  while (i < n && s[i] != 0) i++;
  return i;
}

wchar_t Fold(wchar_t c) { return (c >= L'A' && c <= L'Z') ? wchar_t(c - L'A' + L'a') : c; }

}  // namespace

int CompareNoCaseN(const wchar_t *a, const wchar_t *b, size_t n) {
  size_t la = BoundedLength(a, n), lb = BoundedLength(b, n);
  for (size_t i = 0; i < la && i < lb; i++) {
    wchar_t x = Fold(a[i]), y = Fold(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return la == lb ? 0 : (la < lb ? -1 : 1);
}
