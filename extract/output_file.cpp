// Output-file creation, overwrite answers, numbered names and the short-name
// collision fix.
//
// Everything here works on name pairs in the caller's 1,024-element buffers:
// the wide name, when there is one, is what the file system sees. The replace
// prompt gets copies, so an answer can only change the caller's names through
// the rename rule below. The alias fix moves a foreign file away for a moment;
// if it cannot be moved back the user is told which file it was, because a
// file silently left under "rtmpN" is a file lost to its owner.
#include "extract/output_file.h"

#include <windows.h>

#include <string.h>

#include <initializer_list>

#include "archive/command_settings.h"
#include "core/codepage.h"
#include "core/paths.h"
#include "core/text.h"
#include "errors/error_reporter.h"
#include "fileio/dir_scanner.h"
#include "fileio/file_handle.h"
#include "fileio/file_system.h"
#include "installer/installer_state.h"

namespace {

// Temporary names of the alias fix: "rtmp0", "rtmp123", ... below 10,000.
const int kTempStep = 123;
const int kTempLimit = 10000;
static_assert((kTempLimit + kTempStep - 1) / kTempStep == 82, "82 temporary names are tried");

const int32_t kMaxNumberedName = 1000000;
// Room for "(1000000)" in a 1,024-element buffer.
const size_t kNumberedNameMaxLength = 1014;

template <typename Char>
size_t Length(const Char *s) {
  size_t n = 0;
  while (s[n] != 0) n++;
  return n;
}

// dst (size elements) := the first prefixLength elements of prefix, then each
// terminated part; false (dst undefined) when the result does not fit.
template <typename Char>
bool Join(Char *dst, size_t size, const Char *prefix, size_t prefixLength,
          std::initializer_list<const Char *> parts) {
  size_t pos = 0;
  auto put = [&](const Char *s, size_t n) {
    if (pos + n >= size) return false;
    for (size_t i = 0; i < n; i++) dst[pos + i] = s[i];
    pos += n;
    return true;
  };
  if (!put(prefix, prefixLength)) return false;
  for (const Char *part : parts) {
    if (!put(part, Length(part))) return false;
  }
  dst[pos] = 0;
  return true;
}

// The rename answer: a plain new name keeps the old folder, a new name with a
// folder part replaces the whole name.
void ApplyRenameNarrow(char *name, const char *answer) {
  char result[1024];
  if (FileNamePartNarrow(answer) == answer) {
    size_t folderLength = size_t(FileNamePartNarrow(name) - name);
    if (!Join(result, 1024, name, folderLength, {answer})) return;
  } else {
    CopyBoundedNarrow(result, answer, 1024);
  }
  CopyBoundedNarrow(name, result, 1024);
}

void ApplyRenameWide(wchar_t *name, const wchar_t *answer) {
  wchar_t result[1024];
  if (FileNamePart(answer) == answer) {
    size_t folderLength = size_t(FileNamePart(name) - name);
    if (!Join(result, 1024, name, folderLength, {answer})) return;
  } else {
    CopyBounded(result, answer, 1024);
  }
  CopyBounded(name, result, 1024);
}

void DecimalNarrow(int32_t value, char *out) {
  wchar_t digits[24];
  UInt64ToDecimal(uint64_t(value), digits, 24);
  size_t i = 0;
  for (; digits[i] != 0; i++) out[i] = char(digits[i]);
  out[i] = 0;
}

}  // namespace

bool CreateOutputFile(CommandSettings *command, FileHandle *file, char *name, wchar_t *wideName,
                      int32_t overwriteMode, bool *skipped, uint32_t sizeLow, uint32_t sizeHigh,
                      uint32_t dosTime) {
  if (skipped != nullptr) *skipped = false;
  bool hasWide = wideName != nullptr && wideName[0] != 0;
  bool aliasJustFreed = false;
  // The attributes of what a yes or the replace mode is about to replace,
  // read before the prompt clears them.
  uint32_t replacedAttributes = kInvalidAttributes;

  while (PathExists(name, wideName)) {
    replacedAttributes = kInvalidAttributes;
    if (!aliasJustFreed) {
      wchar_t path[1024];
      NamePairToWide(name, wideName, path, 1024);
      if (FreeShortNameAlias(path)) {
        if (name[0] != 0) {
          char narrow[1024];
          if (WideToNarrow(path, narrow, 1024)) CopyBoundedNarrow(name, narrow, 1024);
        }
        if (hasWide) CopyBounded(wideName, path, 1024);
        aliasJustFreed = true;
        continue;
      }
    }
    aliasJustFreed = false;

    if (overwriteMode == 2) {
      if (skipped != nullptr) *skipped = true;
      return false;
    }
    if (overwriteMode == 3) {
      if (!MakeNumberedName(name, wideName)) overwriteMode = 0;
      continue;
    }
    replacedAttributes = GetPathAttributes(name, wideName);
    if (command->assumeYes || overwriteMode == 1) break;
    // Modes 0 and 4 ask. So does any other value: looping on an unknown mode
    // would never end.

    char narrowCopy[1024];
    wchar_t wideCopy[1024];
    CopyBoundedNarrow(narrowCopy, name, 1024);
    CopyBounded(wideCopy, hasWide ? wideName : L"", 1024);
    char answer = AskOverwrite(narrowCopy, wideCopy, sizeLow, sizeHigh, dosTime);
    if (answer == 'Y') break;
    if (answer == 'N') {
      if (skipped != nullptr) *skipped = true;
      return false;
    }
    if (answer == 'A') {
      command->overwriteMode = 1;
      break;
    }
    if (answer == 'R') {
      ApplyRenameNarrow(name, narrowCopy);
      if (hasWide) ApplyRenameWide(wideName, wideCopy);
      replacedAttributes = kInvalidAttributes;
      continue;
    }
    if (answer == 'C') ErrorReporter::Terminate(255);
    // Any other answer: ask again.
  }

  if (file != nullptr && file->Create(name, wideName, true)) return true;
  // A read-only file in the way, or a missing parent folder: clear, build,
  // and try once more. What still stands there when that fails too (a file
  // another program holds open, a folder) gets its attributes back: it was
  // not replaced, so it must not be left writable or visible either.
  uint32_t attributes =
      replacedAttributes != kInvalidAttributes ? replacedAttributes : GetPathAttributes(name, wideName);
  ClearPathAttributes(name, wideName);
  BuildFolderPath(name, wideName, true);
  bool done = file != nullptr ? file->Create(name, wideName, true) : RemoveFile(name, wideName);
  DWORD error = GetLastError();  // the caller's path-length hint reads it
  uint32_t now = done ? kInvalidAttributes : GetPathAttributes(name, wideName);
  if (attributes != kInvalidAttributes && now != kInvalidAttributes &&
      IsDirectoryAttr(now) == IsDirectoryAttr(attributes))
    SetPathAttributes(name, wideName, attributes);
  SetLastError(error);
  return done;
}

bool FreeShortNameAlias(const wchar_t *path) {
  FoundEntry found;
  if (!LookupEntry(nullptr, path, &found)) return false;
  if (found.shortName[0] == 0) return false;
  const wchar_t *longPart = FileNamePart(found.wideName);
  if (CompareNoCase(longPart, found.shortName) == 0) return false;
  if (CompareNoCase(FileNamePart(path), found.shortName) != 0) return false;

  size_t folderLength = size_t(FileNamePart(path) - path);
  wchar_t tempName[1024];
  bool haveTemp = false;
  for (int n = 0; n < kTempLimit && !haveTemp; n += kTempStep) {
    wchar_t suffix[32];
    wchar_t digits[24];
    UInt64ToDecimal(uint64_t(n), digits, 24);
    Join(suffix, 32, L"rtmp", 4, {digits});
    if (!Join(tempName, 1024, path, folderLength, {suffix})) return false;
    haveTemp = !PathExists(nullptr, tempName);
  }
  if (!haveTemp) return false;

  wchar_t longName[1024];
  if (!Join(longName, 1024, path, folderLength, {longPart})) return false;
  if (!MoveFileW(longName, tempName)) return false;

  // Hold the alias with a placeholder while the file comes back, so that it
  // gets a new alias instead of the old one.
  FileHandle placeholder;
  bool placeholderMade = false;
  if (!PathExists(nullptr, path)) placeholderMade = placeholder.Create(nullptr, path, true);
  bool movedBack = MoveFileW(tempName, longName) != FALSE;
  if (placeholderMade) {
    placeholder.Close();
    placeholder.CloseAndDelete();
  }
  if (!movedBack) movedBack = MoveFileW(tempName, longName) != FALSE;
  if (!movedBack) {
    // The user's file now sits under the temporary name: say which file.
    ErrorReporter::ShowCannotCreate(nullptr, nullptr, nullptr, longName);
    ErrorReporter::SetExitCode(9);
  }
  return true;
}

bool MakeNumberedName(char *name, wchar_t *wideName) {
  if (name != nullptr && strlen(name) > kNumberedNameMaxLength) return false;
  if (wideName != nullptr && wcslen(wideName) > kNumberedNameMaxLength) return false;
  bool hasNarrow = name != nullptr && name[0] != 0;
  bool hasWide = wideName != nullptr && wideName[0] != 0;

  const char *dot = hasNarrow ? ExtensionDotNarrow(name) : nullptr;
  size_t baseLength = hasNarrow ? (dot != nullptr ? size_t(dot - name) : strlen(name)) : 0;
  const char *extension = dot != nullptr ? dot : "";
  const wchar_t *dotW = hasWide ? ExtensionDot(wideName) : nullptr;
  size_t baseLengthW = hasWide ? (dotW != nullptr ? size_t(dotW - wideName) : wcslen(wideName)) : 0;
  const wchar_t *extensionW = dotW != nullptr ? dotW : L"";

  char candidate[1024];
  wchar_t candidateW[1024];
  for (int32_t n = 1; n <= kMaxNumberedName; n++) {
    char number[24];
    wchar_t numberW[24];
    DecimalNarrow(n, number);
    UInt64ToDecimal(uint64_t(n), numberW, 24);
    candidate[0] = 0;
    candidateW[0] = 0;
    if (hasNarrow && !Join(candidate, 1024, name, baseLength, {"(", number, ")", extension}))
      return false;
    if (hasWide && !Join(candidateW, 1024, wideName, baseLengthW, {L"(", numberW, L")", extensionW}))
      return false;
    if (!PathExists(candidate, candidateW)) {
      if (hasNarrow) CopyBoundedNarrow(name, candidate, 1024);
      if (hasWide) CopyBounded(wideName, candidateW, 1024);
      return true;
    }
  }
  return false;
}
