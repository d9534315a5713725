// Code-page conversions and the decoders of archive text.
//
// The system conversions fail as a whole when the output is too small; the
// bounded forms then find, by bisection over the input length, the longest
// prefix whose conversion fits and convert just that, so a cut never splits a
// surrogate pair or a double-byte character.
#include "core/codepage.h"

#include <limits.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

#include "core/text.h"

static int ClampToInt(size_t n) { return n > size_t(INT_MAX) ? INT_MAX : int(n); }

// Bytes that the first `length` units of src take in the ANSI code page.
static size_t NarrowLengthOf(const wchar_t *src, size_t length) {
  if (length == 0) return 0;
  int n = WideCharToMultiByte(CP_ACP, 0, src, ClampToInt(length), nullptr, 0, nullptr, nullptr);
  return n > 0 ? size_t(n) : SIZE_MAX;
}

// Wide units that the first `length` bytes of src take.
static size_t WideLengthOf(const char *src, size_t length) {
  if (length == 0) return 0;
  int n = MultiByteToWideChar(CP_ACP, 0, src, ClampToInt(length), nullptr, 0);
  return n > 0 ? size_t(n) : SIZE_MAX;
}

// Largest length in [0, total] with measure(length) <= limit; measure grows
// with the length.
template <class Measure>
static size_t LongestFittingPrefix(size_t total, size_t limit, Measure measure) {
  size_t lo = 0, hi = total;
  while (lo < hi) {
    size_t mid = lo + (hi - lo + 1) / 2;
    if (measure(mid) <= limit)
      lo = mid;
    else
      hi = mid - 1;
  }
  return lo;
}

bool WideToNarrow(const wchar_t *src, char *dst, size_t size) {
  if (size == 0) return false;
  if (WideCharToMultiByte(CP_ACP, 0, src, -1, dst, ClampToInt(size), nullptr, nullptr) != 0)
    return true;
  size_t total = wcslen(src);
  size_t length = LongestFittingPrefix(total, size - 1,
                                       [src](size_t n) { return NarrowLengthOf(src, n); });
  // Never keep the first half of a surrogate pair without the second.
  if (length > 0 && length < total && src[length - 1] >= 0xD800 && src[length - 1] <= 0xDBFF &&
      src[length] >= 0xDC00 && src[length] <= 0xDFFF)
    length--;
  int written = 0;
  if (length > 0)
    written = WideCharToMultiByte(CP_ACP, 0, src, int(length), dst, ClampToInt(size - 1), nullptr, nullptr);
  dst[written > 0 ? written : 0] = 0;
  return false;
}

bool NarrowToWide(const char *src, wchar_t *dst, size_t size) {
  if (size == 0) return false;
  if (MultiByteToWideChar(CP_ACP, 0, src, -1, dst, ClampToInt(size)) != 0) return true;
  size_t total = strlen(src);
  size_t length = LongestFittingPrefix(total, size - 1,
                                       [src](size_t n) { return WideLengthOf(src, n); });
  // Back to the start of the character that holds byte `length`.
  const char *end = src;
  for (const char *p = src; *p != 0;) {
    const char *next = NextCharDbcs(p);
    if (next > src + length) break;
    end = p = next;
  }
  length = size_t(end - src);
  int written = 0;
  if (length > 0) written = MultiByteToWideChar(CP_ACP, 0, src, int(length), dst, ClampToInt(size - 1));
  dst[written > 0 ? written : 0] = 0;
  return false;
}

wchar_t *LittleEndianBytesToWide(const uint8_t *bytes, wchar_t *dst, size_t count) {
  for (size_t i = 0; i < count; i++) {
    dst[i] = wchar_t(bytes[2 * i] + 256 * bytes[2 * i + 1]);
    if (dst[i] == 0) break;
  }
  return dst;
}

static inline bool IsContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

wchar_t *Utf8ToWide(const char *src, wchar_t *dst, size_t size) {
  if (size == 0) return dst;
  const uint8_t *s = reinterpret_cast<const uint8_t *>(src);
  size_t room = size - 1;  // one place stays free for the terminator
  size_t out = 0;
  // A continuation test on the input's terminator fails, and the tests are
  // made in order, so no byte past the terminator is read.
  while (*s != 0) {
    uint32_t b = *s, cp;
    size_t length;
    if (b < 0x80) {
      cp = b;
      length = 1;
    } else if ((b & 0xE0) == 0xC0) {
      if (!IsContinuation(s[1])) break;
      cp = (b & 0x1F) << 6 | (s[1] & 0x3F);
      length = 2;
    } else if ((b & 0xF0) == 0xE0) {
      if (!IsContinuation(s[1]) || !IsContinuation(s[2])) break;
      cp = (b & 0x0F) << 12 | (s[1] & 0x3Fu) << 6 | (s[2] & 0x3F);
      length = 3;
    } else if ((b & 0xF8) == 0xF0) {
      if (!IsContinuation(s[1]) || !IsContinuation(s[2]) || !IsContinuation(s[3])) break;
      cp = (b & 0x07) << 18 | (s[1] & 0x3Fu) << 12 | (s[2] & 0x3Fu) << 6 | (s[3] & 0x3F);
      length = 4;
    } else {
      break;  // a stray continuation byte, or 0xF8..0xFF
    }
    if (cp > 0xFFFF) {
      if (room < 2 || cp > 0x10FFFF) break;
      dst[out++] = wchar_t(0xD800 + ((cp - 0x10000) >> 10));
      dst[out++] = wchar_t(0xDC00 + (cp & 0x3FF));
      room -= 2;
    } else {
      if (room < 1) break;
      dst[out++] = wchar_t(cp);
      room--;
    }
    s += length;
  }
  dst[out] = 0;
  return dst;
}

wchar_t *NamePairToWide(const char *narrow, const wchar_t *wide, wchar_t *dst, size_t size) {
  if (size == 0) return dst;
  if (wide != nullptr && *wide != 0) {
    if (dst != wide) CopyBounded(dst, wide, size);
  } else if (narrow != nullptr) {
    NarrowToWide(narrow, dst, size);
  } else {
    *dst = 0;
  }
  dst[size - 1] = 0;
  return dst;
}

static wchar_t wideTempBuffers[4][1024];
static uint32_t wideTempLast;

wchar_t *NarrowToWideTemp(const char *src) {
  wideTempLast = (wideTempLast + 1) % 4;
  wchar_t *buffer = wideTempBuffers[wideTempLast];
  NarrowToWide(src, buffer, 1024);
  buffer[1023] = 0;
  return buffer;
}

void OemToAnsiInPlace(char *text, size_t size) {
  if (size == 0) return;
  // Not OemToCharA: it converts the text with its terminator into as many
  // bytes, and a lead byte just before the terminator becomes the two-byte
  // default character, which leaves no room for the terminator: the result
  // runs on into whatever the buffer held after the name (an earlier entry's
  // longer name). The text alone is converted here, into a bounded buffer;
  // such a lead byte becomes the default character, never a lead byte of its
  // own that the ANSI file calls would drop ("..<lead>" would name the parent
  // folder).
  wchar_t wide[1024];
  size_t length = 0;
  while (length < size - 1 && length < 1023 && text[length] != 0) length++;
  int n = length == 0 ? 0 : MultiByteToWideChar(CP_OEMCP, 0, text, int(length), wide, 1023);
  wide[n > 0 ? n : 0] = 0;
  WideToNarrow(wide, text, size);
}

static char oemTempBuffer[1024];

char *OemToAnsiTemp(const char *src) {
  CopyBoundedNarrow(oemTempBuffer, src, sizeof(oemTempBuffer));
  OemToAnsiInPlace(oemTempBuffer, sizeof(oemTempBuffer));
  return oemTempBuffer;
}
