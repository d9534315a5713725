// Code-page conversions: UTF-16 <-> the ANSI code page, the two decoders of
// archive text (little-endian byte pairs and UTF-8), the display form of a
// name pair, and two conversions into static buffers for message arguments.
//
// Every conversion into a caller's buffer takes that buffer's size and always
// terminates inside it; a text that does not fit is cut at a character
// boundary.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The whole string with its terminator, to the ANSI code page (unmappable
// characters become the system default character). False when the buffer is
// too small; the buffer then holds the longest whole-character prefix that
// fits in size - 1 bytes, terminated.
bool WideToNarrow(const wchar_t *src, char *dst, size_t size);
// The same from the ANSI code page into size wide characters.
bool NarrowToWide(const char *src, wchar_t *dst, size_t size);

// For i < count: dst[i] = bytes[2i] + 256 * bytes[2i+1]; stops after storing
// a 0 character and adds no terminator of its own.
wchar_t *LittleEndianBytesToWide(const uint8_t *bytes, wchar_t *dst, size_t count);

// Decodes 0-terminated UTF-8 into size (>= 1) wide characters, always
// terminated. Stops quietly at an invalid byte, a truncated sequence, a code
// point above 0x10FFFF or a full buffer, keeping what was decoded so far.
// Overlong forms and encoded surrogates decode to their arithmetic value.
wchar_t *Utf8ToWide(const char *src, wchar_t *dst, size_t size);

// The wide name when non-null and non-empty (copied unless dst is that very
// string), else the narrow name converted, else empty; dst[size - 1] is then
// set to 0. Size at least 1.
wchar_t *NamePairToWide(const char *narrow, const wchar_t *wide, wchar_t *dst, size_t size);

// The next of four static 1024-character buffers, filled by NarrowToWide;
// valid until four more calls.
wchar_t *NarrowToWideTemp(const char *src);
// A stored OEM name converted to the ANSI code page in its own buffer of size
// bytes (at most 1024), always terminated inside it; a lead byte with no
// trail byte before the terminator becomes the default character.
void OemToAnsiInPlace(char *text, size_t size);
// OEM to ANSI into one static 1024-byte buffer (input beyond 1023 bytes is
// cut); valid until the next call.
char *OemToAnsiTemp(const char *src);
