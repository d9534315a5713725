// Text and character functions shared by every subsystem.
//
// Wide strings are UTF-16; narrow strings are in the ANSI code page unless a
// function says OEM. Lengths and sizes count characters of the string's own
// kind (bytes for narrow strings). A wide function and its narrow twin share
// one name, the narrow one with the suffix Narrow. Bounded copies copy at
// most size - 1 characters and always terminate; a size of 0 writes nothing.
// Case-insensitive work follows the user's locale through the system, not a
// fixed table. Narrow strings in a double-byte code page are walked by
// characters (NextCharDbcs), so a search never matches a trail byte.
#pragma once

#include <stddef.h>
#include <stdint.h>

static_assert(sizeof(wchar_t) == 2, "wide strings are UTF-16 code units");

// ---- Bounded copies ----
wchar_t *CopyBounded(wchar_t *dst, const wchar_t *src, size_t size);
// May cut a double-byte character in half at the limit.
char *CopyBoundedNarrow(char *dst, const char *src, size_t size);

// ---- Case-insensitive compares (user locale, ignore case, string sort) ----
// -1 less, 0 equal, +1 greater; -2 when the system call fails (callers only
// test for 0, so a failure counts as a difference).
int CompareNoCase(const wchar_t *a, const wchar_t *b);
int CompareNoCaseNarrow(const char *a, const char *b);
// Over the first min(length, n) characters of each string; never reads past
// either terminator.
int CompareNoCaseN(const wchar_t *a, const wchar_t *b, size_t n);
int CompareNoCaseNarrowN(const char *a, const char *b, size_t n);

// ---- Numbers ----
// Value of the leading digits; no sign, no blanks; signed 32-bit, wrapping.
int32_t ParseDecimal(const wchar_t *s);
int32_t ParseDecimalNarrow(const char *s);
// Decimal digits of value, terminated; 21 characters always suffice. With a
// smaller size the digits are cut like a bounded copy.
wchar_t *UInt64ToDecimal(uint64_t value, wchar_t *out, size_t size);

// ---- Characters ----
// 'i' gives 'I' directly, whatever the locale (a Turkish user locale would
// give a dotted capital); anything else goes to the system.
wchar_t ToUpperChar(wchar_t c);
wchar_t SystemUpperChar(wchar_t c);
// The same for one byte of the OEM code page (via ANSI and back).
char ToUpperCharOem(char c);
char SystemUpperCharOem(char c);
// Narrow callers pass bytes sign-extended, so bytes from 0x80 are no digits.
inline bool IsDigit(int32_t c) { return c >= '0' && c <= '9'; }
inline bool IsSpaceOrTab(int32_t c) { return c == ' ' || c == '\t'; }

// ---- Null and empty ----
inline const wchar_t *NullToEmpty(const wchar_t *s) { return s != nullptr ? s : L""; }
// For optional arguments of system calls.
inline const wchar_t *EmptyToNull(const wchar_t *s) { return s != nullptr && *s != 0 ? s : nullptr; }

// ---- Double-byte aware walking of narrow strings (reads dbcsTable) ----
// The next character: two bytes at a lead byte unless the terminator follows.
const char *NextCharDbcs(const char *p);
inline char *NextCharDbcs(char *p) { return const_cast<char *>(NextCharDbcs(static_cast<const char *>(p))); }
// First / last single-byte character equal to c; a trail byte never matches;
// c = 0 and no match give null.
const char *FindCharDbcs(const char *s, int c);
inline char *FindCharDbcs(char *s, int c) { return const_cast<char *>(FindCharDbcs(static_cast<const char *>(s), c)); }
const char *FindLastCharDbcs(const char *s, int c);
inline char *FindLastCharDbcs(char *s, int c) { return const_cast<char *>(FindLastCharDbcs(static_cast<const char *>(s), c)); }

// ---- Windows version ----
// (major << 8) + minor on the NT family, 0x0501 elsewhere; never 0. Asked of
// the system once and cached.
uint32_t QueryWindowsVersion();
