// Name-against-mask matching for the extraction's file masks.
//
// NameMatchesMask splits mask and name into folder and file-name parts,
// applies the folder rules of the matching mode and hands the file-name parts
// to WildcardMatch, the recursive matcher of '*' and '?'. Everything works on
// narrow ANSI strings; entry names arrive with their unsafe prefixes removed.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Mode word: bits 0-15 the matching mode 0..5, bit 31 case-sensitive.
static const uint32_t kMatchCaseSensitive = 0x80000000u;

// Unchanged when case-sensitive; otherwise the byte taken as U+0000..U+00FF,
// upper-cased by the system, low 8 bits (0xE9 -> 0xC9, 0xFF -> 0x78).
uint8_t FoldCharForMatch(uint8_t c, bool caseSensitive);
// 0 when equal: exact bytes (-1 otherwise) or CompareNoCaseNarrow.
int CompareForMatch(const char *a, const char *b, bool caseSensitive);
// The same over the first n characters.
int CompareForMatchN(const char *a, const char *b, size_t n, bool caseSensitive);
// The whole name against the whole mask.
bool WildcardMatch(const char *mask, const char *name, bool caseSensitive);
bool NameMatchesMask(const char *mask, const char *name, uint32_t modeWord);
