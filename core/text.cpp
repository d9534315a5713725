// Text and character functions: bounded copies, locale compares, upper-casing,
// decimal numbers and the double-byte aware narrow walks.
#include "core/text.h"

#include <string.h>
#include <wchar.h>
#include <windows.h>

#include "core/dbcs_table.h"

wchar_t *CopyBounded(wchar_t *dst, const wchar_t *src, size_t size) {
  if (size == 0) return dst;
  size_t i = 0;
  for (; i + 1 < size && src[i] != 0; i++) dst[i] = src[i];
  dst[i] = 0;
  return dst;
}

char *CopyBoundedNarrow(char *dst, const char *src, size_t size) {
  if (size == 0) return dst;
  size_t i = 0;
  for (; i + 1 < size && src[i] != 0; i++) dst[i] = src[i];
  dst[i] = 0;
  return dst;
}

// ---- Compares ----

static const DWORD kNoCaseFlags = NORM_IGNORECASE | SORT_STRINGSORT;

// Length of s, but no more than n: reads nothing past the terminator.
static size_t BoundedLength(const wchar_t *s, size_t n) {
  size_t i = 0;
  while (i < n && s[i] != 0) i++;
  return i;
}
static size_t BoundedLengthNarrow(const char *s, size_t n) {
  size_t i = 0;
  while (i < n && s[i] != 0) i++;
  return i;
}

// CompareString yields 1, 2, 3 for less, equal, greater and 0 on failure.
int CompareNoCase(const wchar_t *a, const wchar_t *b) {
  return CompareStringW(LOCALE_USER_DEFAULT, kNoCaseFlags, a, -1, b, -1) - 2;
}

int CompareNoCaseNarrow(const char *a, const char *b) {
  return CompareStringA(LOCALE_USER_DEFAULT, kNoCaseFlags, a, -1, b, -1) - 2;
}

int CompareNoCaseN(const wchar_t *a, const wchar_t *b, size_t n) {
  return CompareStringW(LOCALE_USER_DEFAULT, kNoCaseFlags, a, int(BoundedLength(a, n)), b,
                        int(BoundedLength(b, n))) - 2;
}

int CompareNoCaseNarrowN(const char *a, const char *b, size_t n) {
  return CompareStringA(LOCALE_USER_DEFAULT, kNoCaseFlags, a, int(BoundedLengthNarrow(a, n)), b,
                        int(BoundedLengthNarrow(b, n))) - 2;
}

// ---- Numbers ----

int32_t ParseDecimal(const wchar_t *s) {
  uint32_t value = 0;  // wraps like a signed 32-bit number, without overflow
  for (; *s >= L'0' && *s <= L'9'; s++) value = value * 10 + uint32_t(*s - L'0');
  return int32_t(value);
}

int32_t ParseDecimalNarrow(const char *s) {
  uint32_t value = 0;
  for (; *s >= '0' && *s <= '9'; s++) value = value * 10 + uint32_t(*s - '0');
  return int32_t(value);
}

wchar_t *UInt64ToDecimal(uint64_t value, wchar_t *out, size_t size) {
  wchar_t scratch[21];  // 2^64 - 1 has 20 digits
  size_t n = 0;
  do {
    scratch[n++] = wchar_t(L'0' + value % 10);
    value /= 10;
  } while (value != 0);
  if (size == 0) return out;
  size_t i = 0;
  for (; i < n && i + 1 < size; i++) out[i] = scratch[n - 1 - i];
  out[i] = 0;
  return out;
}

// ---- Upper-casing ----

// CharUpper upper-cases a single character when it is passed in place of the
// string pointer (high word zero) and returns it the same way.
wchar_t SystemUpperChar(wchar_t c) {
  return wchar_t(reinterpret_cast<uintptr_t>(CharUpperW(reinterpret_cast<LPWSTR>(uintptr_t(uint16_t(c))))));
}

wchar_t ToUpperChar(wchar_t c) { return c == L'i' ? L'I' : SystemUpperChar(c); }

char SystemUpperCharOem(char c) {
  char ansi, upper, oem;
  OemToCharBuffA(&c, &ansi, 1);
  upper = char(reinterpret_cast<uintptr_t>(CharUpperA(reinterpret_cast<LPSTR>(uintptr_t(uint8_t(ansi))))));
  CharToOemBuffA(&upper, &oem, 1);
  return oem;
}

char ToUpperCharOem(char c) { return c == 'i' ? 'I' : SystemUpperCharOem(c); }

// ---- Double-byte aware walks ----

const char *NextCharDbcs(const char *p) {
  return dbcsTable.multiByteCodePage ? dbcsTable.NextChar(p) : p + 1;
}

const char *FindCharDbcs(const char *s, int c) {
  if (dbcsTable.multiByteCodePage) return dbcsTable.FindChar(s, c);
  if (char(c) == 0) return nullptr;
  return strchr(s, c);
}

const char *FindLastCharDbcs(const char *s, int c) {
  if (dbcsTable.multiByteCodePage) return dbcsTable.FindLastChar(s, c);
  if (char(c) == 0) return nullptr;
  return strrchr(s, c);
}
