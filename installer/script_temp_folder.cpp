// Temporary-folder mode: the folder's name (pass 1), its creation by the
// Install step and its removal at the end of the run.
//
// Only the folder that CreateTempFolder made in this run is ever removed. A
// folder that merely looks like one by its name - left by another run, or
// made by someone else between pass 1 and Install - is never touched.
#include <windows.h>
#include <string.h>

#include "core/paths.h"
#include "core/text.h"
#include "fileio/file_system.h"
#include "installer/installer_state.h"
#include "installer/script.h"
#include "installer/script_commands.h"

ScriptMessageBoxFunction scriptMessageBox = MessageBoxW;

namespace {

constexpr int kDestinationItem = 102;
// Far beyond any real count of left-over folders; only bounds the search.
constexpr uint32_t kMaxTempNumber = 1000000;

uint32_t firstTempNumber;       // the number pass 1 chose
wchar_t createdFolder[1024];    // the folder this run made, empty when none

// The temporary-files folder with a final '\'; false when it cannot be named
// in 1024 characters.
bool TempFilesFolder(wchar_t *folder) {
  DWORD length = GetTempPathW(1024, folder);
  if (length == 0 || length >= 1023) return false;
  EnsureTrailingBackslash(folder, 1024);
  return true;
}

// base + "ZolSFX" + number; false when it does not fit capacity.
bool TempFolderName(const wchar_t *base, uint32_t number, wchar_t *out, size_t capacity) {
  wchar_t digits[24];
  UInt64ToDecimal(number, digits, 24);
  size_t baseLength = wcslen(base);
  if (baseLength + 6 + wcslen(digits) + 1 > capacity) return false;
  wcscpy(out, base);
  wcscpy(out + baseLength, L"ZolSFX");
  wcscpy(out + baseLength + 6, digits);
  return true;
}

// Pass 1: the first name that does not exist yet; it is not created here.
void ChooseTempFolderName(wchar_t *folder) {
  folder[0] = 0;
  wchar_t base[1024];
  if (!TempFilesFolder(base)) return;
  for (uint32_t n = 0; n < kMaxTempNumber; n++) {
    if (!TempFolderName(base, n, folder, 1024)) break;
    if (GetFileAttributesW(folder) == INVALID_FILE_ATTRIBUTES) {
      firstTempNumber = n;
      return;
    }
  }
  folder[0] = 0;
}

}  // namespace

void RunTempFolderCommand(HWND owner, const wchar_t *value, const ScriptFields &fields) {
  wchar_t folder[1024];
  ChooseTempFolderName(folder);
  if (owner != nullptr) SetDlgItemTextW(owner, kDestinationItem, folder);
  if (value[0] == 0 || InstallerState::silentFromCommandLine) return;

  wchar_t question[kScriptLineCapacity];
  wchar_t caption[kScriptLineCapacity];
  question[0] = caption[0] = 0;
  const wchar_t *at = wcschr(value, '@');
  if (wcschr(value, ',') == nullptr && at != nullptr) {
    size_t before = size_t(at - value);
    memcpy(question, value, before * sizeof(wchar_t));
    question[before] = 0;
    CopyBounded(caption, at + 1, kScriptLineCapacity);
  }
  if (caption[0] == 0) {
    CopyBounded(question, fields[0], kScriptLineCapacity);
    CopyBounded(caption, fields[1], kScriptLineCapacity);
  }
  UnescapeScriptText(question);
  question[2048] = 0;
  caption[511] = 0;

  // No cancels the run; the start dialog ends itself once the pass is over
  // (its one way of ending, which also forgets it as the user's dialog).
  if (scriptMessageBox(owner, question, caption, MB_YESNO | MB_ICONQUESTION) != IDYES) {
    InstallerState::keepTempFolder = true;
    InstallerState::userCancelled = true;
  }
}

bool CreateTempFolder(wchar_t *destination, size_t capacity) {
  wchar_t base[1024];
  if (!TempFilesFolder(base)) return false;
  BuildFolderPathWide(base, false);  // the temporary-files folder itself may be missing
  wchar_t folder[1024];
  for (uint32_t n = firstTempNumber; n < kMaxTempNumber; n++) {
    if (!TempFolderName(base, n, folder, capacity < 1024 ? capacity : 1024)) return false;
    if (CreateDirectoryW(folder, nullptr)) {
      wcscpy(createdFolder, folder);
      wcscpy(destination, folder);
      return true;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}

const wchar_t *CreatedTempFolder() { return createdFolder; }

void RemoveTempFolder() {
  if (InstallerState::keepTempFolder || createdFolder[0] == 0) return;

  // A folder in use cannot be removed: step out of it first.
  wchar_t current[1024];
  if (GetWorkingDirectory(current, 1024)) {
    size_t length = wcslen(createdFolder);
    if (CompareNoCaseN(current, createdFolder, length) == 0 && wcslen(current) >= length &&
        (current[length] == 0 || current[length] == '\\')) {
      wchar_t parent[1024];
      wcscpy(parent, createdFolder);
      TruncateToDirectory(parent);
      SetWorkingDirectory(parent);
    }
  }

  RemoveOwnFolderTree(createdFolder);
  createdFolder[0] = 0;
}
