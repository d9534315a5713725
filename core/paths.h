// Paths and file names: separators, drive heads and roots, the file-name,
// folder and extension parts, full-path expansion, the stripping of stored
// names' unsafe prefixes, the test and repair of names the file system
// refuses, the ";N" version suffix and the next name of a multi-volume archive.
//
// All functions work in place on the caller's buffers (1024 characters unless
// a size is given). The narrow twins walk double-byte ANSI strings by
// characters wherever a rule walks by characters, so a trail byte is never
// taken for '\', '/', '.', ':' or ';'. Functions that grow a buffer take its
// size and never write past it.
#pragma once

#include <stddef.h>
#include <stdint.h>

// ---- Characters and tests ----
inline bool IsPathSeparator(int32_t c) { return c == '\\' || c == '/'; }
inline bool IsColonChar(int32_t c) { return c == ':'; }
// The wide string when non-null and non-empty, else the narrow one: holds
// '*' or '?'.
bool ContainsWildcards(const char *narrow, const wchar_t *wide);
// A letter A..Z in either case followed by ':'.
bool HasDriveLetter(const wchar_t *path);
// "\\...", "X:\" or "X:/", or a folder part with a wildcard.
bool IsAbsolutePath(const wchar_t *path);
// The last character; the string itself when empty.
const wchar_t *LastCharPointer(const wchar_t *s);
// The start of the last character, by characters.
const char *LastCharPointerNarrow(const char *s);

// ---- Parts of a path ----
// After the last separator; else after "X:" when the second character is
// ':'; else the path itself.
const wchar_t *FileNamePart(const wchar_t *path);
// The same by characters; the "X:" rule only when the first character is a
// single byte.
const char *FileNamePartNarrow(const char *path);
// The last '.' of the file-name part; null when none or for a null name.
const wchar_t *ExtensionDot(const wchar_t *name);
const char *ExtensionDotNarrow(const char *name);
// The name has an extension equal (without case) to ext, given without dot.
bool ExtensionEqualsNarrow(const char *name, const char *ext);
// The folder part (everything before the file-name part), bounded by size.
void CopyDirectoryPart(const wchar_t *path, wchar_t *out, size_t size);
void CopyDirectoryPartNarrow(const char *path, char *out, size_t size);
// Cuts the file-name part and the separator before it; a root keeps its
// separator ("C:\f" -> "C:\", "\f" -> "\", "C:f" -> "C:").
void TruncateToDirectory(wchar_t *path);
// "X:\" for a drive path (the letter as written), the network head
// "\\server\share\" for a network path, else empty; bounded by size.
void ExtractPathRoot(const wchar_t *path, wchar_t *out, size_t size);

// ---- Rewriting ----
// Appends '\' unless empty or already ending in '\' (a '/' does not count).
// Leaves the path as it is when the buffer of `size` characters has no room.
void EnsureTrailingBackslash(wchar_t *path, size_t size);
// Copies src to dst (when dst is given and is not src; a source of size
// characters or more gives an empty dst), then turns every '/' into '\' in
// dst, or in src itself when dst is null. Returns dst, or src for a null dst.
wchar_t *SlashesToBackslashes(wchar_t *src, wchar_t *dst, size_t size);
// GetFullPathNameW into dst (1024 characters, may be src); falls back to the
// unchanged source on failure or when the full path would not fit.
void ExpandToFullPath(const wchar_t *src, wchar_t *dst);
// The head of a network path's extended-length form; it stands in for the
// first of the path's two leading separators.
inline constexpr wchar_t kExtendedUncHead[] = L"\\\\?\\UNC";
// The extended-length form of a full path, the one form the file functions
// read beyond MAX_PATH, into out (size characters): "\\?\" in front,
// "\\?\UNC\server\share" for "\\server\share", a device or extended-length
// path as it is. The head put in front ("", "\\?\" or kExtendedUncHead), or
// null when out has no room.
const wchar_t *ToExtendedLengthPath(const wchar_t *fullPath, wchar_t *out, size_t size);

// ---- Stored names ----
// The position where the part usable below the destination begins: past
// every "\..\" sequence, drive heads, network heads and leading runs of
// separators and dots. With an output (which may be the name's own buffer)
// that part is copied there too, at most 1023 characters and a terminator.
// The wide form also strips a network head that follows a drive head.
const wchar_t *SkipUnsafePathPrefix(const wchar_t *name, wchar_t *out);
const char *SkipUnsafePathPrefixNarrow(const char *name, char *out);
// False for names the file system refuses: empty, a ':' from the third byte
// on, a control character, a space before a separator, any of ?*<>|".
bool IsAcceptableNameNarrow(const char *name);
// Replaces each refused single-byte character by '_'.
void ReplaceBadNameCharsNarrow(char *name);
// The number after the last ';' of the narrow name (else of the wide name);
// with truncate, each name's ';' becomes its terminator.
int32_t SplitVersionSuffix(char *narrow, wchar_t *wide, bool truncate);

// ---- Volume names ----
// Position of the last digit of the volume number.
const wchar_t *LocateVolumeNumber(const wchar_t *name);
const char *LocateVolumeNumberNarrow(const char *name);
// Turns each non-null, non-empty name into the next volume's name, in place
// (".zol" for "exe", "sfx" or no extension; old numbering "name.z00",
// "name.z01", ...; new numbering counts the number before the extension up).
// A name may grow by five characters; a name whose buffer has no room for
// that is emptied, so that a walk over the volumes ends there, and the result
// is false.
bool AdvanceVolumeName(char *narrow, size_t narrowSize, wchar_t *wide, size_t wideSize,
                       bool oldNumbering);

// ---- Non-const forms of the position functions ----
inline wchar_t *LastCharPointer(wchar_t *s) { return const_cast<wchar_t *>(LastCharPointer(static_cast<const wchar_t *>(s))); }
inline char *LastCharPointerNarrow(char *s) { return const_cast<char *>(LastCharPointerNarrow(static_cast<const char *>(s))); }
inline wchar_t *FileNamePart(wchar_t *p) { return const_cast<wchar_t *>(FileNamePart(static_cast<const wchar_t *>(p))); }
inline char *FileNamePartNarrow(char *p) { return const_cast<char *>(FileNamePartNarrow(static_cast<const char *>(p))); }
inline wchar_t *ExtensionDot(wchar_t *n) { return const_cast<wchar_t *>(ExtensionDot(static_cast<const wchar_t *>(n))); }
inline char *ExtensionDotNarrow(char *n) { return const_cast<char *>(ExtensionDotNarrow(static_cast<const char *>(n))); }
inline wchar_t *SkipUnsafePathPrefix(wchar_t *n, wchar_t *out) { return const_cast<wchar_t *>(SkipUnsafePathPrefix(static_cast<const wchar_t *>(n), out)); }
inline char *SkipUnsafePathPrefixNarrow(char *n, char *out) { return const_cast<char *>(SkipUnsafePathPrefixNarrow(static_cast<const char *>(n), out)); }
inline wchar_t *LocateVolumeNumber(wchar_t *n) { return const_cast<wchar_t *>(LocateVolumeNumber(static_cast<const wchar_t *>(n))); }
inline char *LocateVolumeNumberNarrow(char *n) { return const_cast<char *>(LocateVolumeNumberNarrow(static_cast<const char *>(n))); }
