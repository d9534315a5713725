// The command line, the DLL search path and the hand-over of the command line
// to an elevated copy: the parts of start-up that need no window.
#pragma once

#include <windows.h>
#include <stdint.h>

// Splits the whole command line (program path first) into arguments and sets
// the command-line fields of InstallerState from the switches among them:
// -d<dest>, -p<password>, -s / -s1 / -s2, -sp<setup args>, -el, and the
// hand-over key -ek<key> of an elevated copy. '-' or '/', letters without case.
void ParseCommandLine(const wchar_t *commandLine);

// Key of the hand-over block named on an elevated copy's command line (-ek).
extern wchar_t handOverKey[64];

// Stops DLLs being looked up in the current folder (SetDllDirectoryW) and,
// where the system has it, limits the search to the system folder
// (SetDefaultDllDirectories), so a DLL planted beside the program is never
// loaded. Both functions are looked up at run time.
void RestrictDllSearchPath(bool enable);

// ---- Hand-over of the parent's command line to the elevated copy ----

// Size of the shared block, in bytes.
constexpr uint32_t kHandOverBlockSize = 0x20000;
// Characters of text the block carries at most (a NUL follows).
constexpr uint32_t kHandOverMaxText = 65535;

// Creates a new shared block whose name ends in a random key, and writes the
// text into it (at most kHandOverMaxText characters and a NUL). A block that
// already exists is refused. On success *mapping holds the block open until
// the caller closes it, and key (64 characters) names it for -ek.
bool CreateHandOverBlock(const wchar_t *text, HANDLE *mapping, wchar_t *key);

// Reads the block the key names into out (capacity in characters, at least
// kHandOverMaxText + 1). False when there is no key, no such block, or the
// block holds no terminated text.
bool ReadHandOverBlock(const wchar_t *key, wchar_t *out, uint32_t capacity);

// Appends src at out[*used] and terminates, doubling every double quote when
// doubleQuotes is set (the copy's parser reads "" inside quotes as one);
// false, with out ending where it stopped, when it would not fit.
bool AppendBounded(wchar_t *out, size_t capacity, size_t *used, const wchar_t *src,
                   bool doubleQuotes = false);

// The elevated copy's parameters for this destination, password and Setup
// arguments (and the hand-over key when there is one), into out of the given
// capacity. False, and nothing to start, when a value would not reach the
// copy whole: the copy reads at most 1,023 characters per argument.
bool BuildElevatedParameters(const wchar_t *destination, const wchar_t *password,
                             const wchar_t *setupArgs, const wchar_t *key, wchar_t *out,
                             size_t capacity);
