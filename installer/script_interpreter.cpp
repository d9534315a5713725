// ExecuteScriptPass: every pass reads the whole script and carries out, in
// script order, the commands that act in it. Results stay in InstallerState.
#include <windows.h>
#include <string.h>

#include "core/paths.h"
#include "core/text.h"
#include "errors/error_reporter.h"
#include "installer/installer_state.h"
#include "installer/script.h"
#include "installer/script_commands.h"
#include "installer/script_syntax.h"

namespace {

const wchar_t *const kKeywords[] = {
    L"Delete", L"Text",     L"Title",    L"Path",     L"Silent",   L"Overwrite", L"Setup",
    L"TempMode", L"License", L"Presetup", L"Shortcut", L"SavePath", L"Update",
};
static_assert(sizeof(kKeywords) / sizeof(kKeywords[0]) == CmdUpdate + 1, "one keyword per command");

constexpr int kDestinationItem = 102;

// One line's buffers: on the heap, since the passes run deep inside dialog
// procedures and these hold 64 KB.
struct LineBuffers {
  wchar_t name[kScriptLineCapacity];
  wchar_t value[kScriptLineCapacity];
  ScriptFields fields;
};

int FindCommand(const wchar_t *name) {
  for (int i = 0; i <= CmdUpdate; i++)
    if (CompareNoCase(name, kKeywords[i]) == 0) return i;
  return -1;
}

void *HeapAllocOrFail(size_t bytes) {
  void *p = HeapAlloc(GetProcessHeap(), 0, bytes);
  if (p == nullptr) ErrorReporter::FailOutOfMemory();
  return p;
}

// Text: each piece joins the introduction, after "<br>" when one came before.
// The text grows by at least half its room at a time and its length is kept,
// so that a script of many Text lines takes time in proportion to its size.
wchar_t *introHeld;  // the text as this function left it
size_t introLength, introRoom;

void AppendIntroText(const wchar_t *piece) {
  size_t pieceLength = wcslen(piece);
  wchar_t *old = InstallerState::introText;
  if (old != introHeld) {  // released (or set) elsewhere since
    introHeld = old;
    introLength = old != nullptr ? wcslen(old) : 0;
    introRoom = introLength + 1;
  }
  size_t separator = old != nullptr ? 4 : 0;
  size_t needed = introLength + separator + pieceLength + 1;
  wchar_t *text = old;
  if (old == nullptr || needed > introRoom) {
    size_t room = old != nullptr && needed < introRoom + introRoom / 2 ? introRoom + introRoom / 2 : needed;
    size_t bytes = room * sizeof(wchar_t);
    text = static_cast<wchar_t *>(old != nullptr ? HeapReAlloc(GetProcessHeap(), 0, old, bytes)
                                                 : HeapAlloc(GetProcessHeap(), 0, bytes));
    if (text == nullptr) ErrorReporter::FailOutOfMemory();
    introRoom = room;
  }
  if (separator != 0) memcpy(text + introLength, L"<br>", 4 * sizeof(wchar_t));
  memcpy(text + introLength + separator, piece, (pieceLength + 1) * sizeof(wchar_t));
  introLength = needed - 1;
  InstallerState::introText = introHeld = text;
}

// "ProgramFilesDir" of the local machine, cut to 1023 characters; empty when
// it cannot be read.
void ReadProgramFilesFolder(wchar_t *folder) {
  folder[0] = 0;
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion", 0,
                    KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return;
  wchar_t data[1024];
  DWORD size = sizeof(data);
  DWORD type;
  if (RegQueryValueExW(key, L"ProgramFilesDir", nullptr, &type, reinterpret_cast<BYTE *>(data),
                       &size) == ERROR_SUCCESS) {
    size_t chars = size / sizeof(wchar_t);
    if (chars > 1023) chars = 1023;
    data[chars] = 0;
    CopyBounded(folder, data, 1024);
  }
  RegCloseKey(key);
}

// Path: the default destination - relative with ".\", as written when it
// starts with '\' or a drive, else under the program-files folder.
void RunPathCommand(HWND owner, const wchar_t *value) {
  if (InstallerState::cmdDestination[0] != 0) return;
  const wchar_t *source = value[0] == '"' ? value + 1 : value;
  size_t sourceLength = wcslen(source);
  if (sourceLength > 1023) return;

  wchar_t path[1024];
  if (source[0] == '.' && source[1] == '\\') {
    if (source[2] == 0) return;
    CopyBounded(path, source + 2, 1024);
  } else if (source[0] == '\\' || (source[0] != 0 && source[1] == ':')) {
    CopyBounded(path, source, 1024);
  } else {
    ReadProgramFilesFolder(path);
    // A folder of 1,023 characters has no room for the separator; then nothing
    // fits after it either and the path is the folder alone.
    EnsureTrailingBackslash(path, 1024);
    size_t length = wcslen(path);
    if (length + sourceLength < 1023) wcscpy(path + length, source);
  }
  size_t length = wcslen(path);
  if (length != 0 && path[length - 1] == '"') path[length - 1] = 0;

  CopyBounded(InstallerState::scriptDefaultPath, path, 1024);
  LoadSavedDestinationPath(path, 1024);
  if (owner == nullptr) return;
  SetDlgItemTextW(owner, kDestinationItem, path);
  SendDlgItemMessageW(owner, kDestinationItem, CB_ADDSTRING, 0,
                      reinterpret_cast<LPARAM>(InstallerState::scriptDefaultPath));
  if (wcscmp(path, InstallerState::scriptDefaultPath) != 0)
    SendDlgItemMessageW(owner, kDestinationItem, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(path));
}

void RunSilentCommand(const wchar_t *value) {
  if (InstallerState::silentMode == 1) return;
  InstallerState::silentMode = IsDigit(value[0]) ? value[0] - '0' : 2;
}

void RunOverwriteCommand(const wchar_t *value) {
  switch (value[0]) {
    case 0:
    case '1':
      InstallerState::overwriteAll = true;
      InstallerState::skipAllExisting = false;
      break;
    case '0':
      InstallerState::overwriteAll = false;
      InstallerState::skipAllExisting = false;
      break;
    case '2':
      InstallerState::overwriteAll = false;
      InstallerState::skipAllExisting = true;
      break;
    default:
      break;
  }
}

void RunUpdateCommand(const wchar_t *value) {
  char first = SystemUpperCharOem(char(value[0] & 0xFF));
  if (first == 'F') {
    InstallerState::freshenOnly = true;
  } else if (first == 'U') {
    InstallerState::updateNewer = true;
  } else {
    InstallerState::freshenOnly = false;
    InstallerState::updateNewer = false;
  }
}

}  // namespace

void ExecuteScriptPass(HWND ownerWindow, const wchar_t *scriptText, int pass) {
  if (scriptText == nullptr) return;
  LineBuffers *b = static_cast<LineBuffers *>(HeapAllocOrFail(sizeof(LineBuffers)));

  const wchar_t *cursor = scriptText;
  for (;;) {
    bool hasEquals, truncated;
    // The rest of an over-long line comes back as the next line.
    cursor = ReadScriptLine(&hasEquals, b->name, cursor, b->value, &truncated, kScriptLineCapacity);
    if (cursor == nullptr) break;
    const wchar_t *rest = b->value;
    for (int i = 0; i < 6; i++) rest = NextScriptField(rest, b->fields[i], kScriptLineCapacity);

    switch (FindCommand(b->name)) {
      case CmdDelete:
        if (pass == PassDelete) RunDeleteCommand(b->value);
        break;
      case CmdText:
        if (pass == PassIntro) {
          if (hasEquals) {
            AppendIntroText(b->value);
          } else {
            wchar_t *block = ReadScriptBlock(&cursor);
            AppendIntroText(block);
            HeapFree(GetProcessHeap(), 0, block);
          }
        }
        break;
      case CmdTitle:
        if (pass == PassIntro && ownerWindow != nullptr) SetWindowTextW(ownerWindow, b->value);
        break;
      case CmdPath:
        if (pass == PassIntro) RunPathCommand(ownerWindow, b->value);
        break;
      case CmdSilent:
        RunSilentCommand(b->value);
        break;
      case CmdOverwrite:
        RunOverwriteCommand(b->value);
        break;
      case CmdSetup:
        InstallerState::hasSetupCommand = true;
        if (pass == PassSetup && wcscmp(b->value, L"<>") != 0) RunScriptProgram(b->value, false);
        break;
      case CmdTempMode:
        if (pass == PassSettings) {
          InstallerState::tempMode = true;
          if (InstallerState::silentMode == 0) InstallerState::silentMode = 2;
        } else if (pass == PassTempFolder) {
          RunTempFolderCommand(ownerWindow, b->value, b->fields);
        }
        break;
      case CmdLicense:
        if (pass == PassLicense) {
          if (b->value[0] != 0 && ownerWindow != nullptr) SetWindowTextW(ownerWindow, b->value);
          wchar_t *block = ReadScriptBlock(&cursor);
          if (InstallerState::licenseText != nullptr)
            HeapFree(GetProcessHeap(), 0, InstallerState::licenseText);
          InstallerState::licenseText = block;
        }
        break;
      case CmdPresetup:
        InstallerState::hasSetupCommand = true;
        if (pass == PassPresetup) RunScriptProgram(b->value, true);
        break;
      case CmdShortcut:
        if (pass == PassShortcut) RunShortcutCommand(b->fields);
        break;
      case CmdSavePath:
        if (pass == PassSettings) InstallerState::savePathEnabled = true;
        break;
      case CmdUpdate:
        RunUpdateCommand(b->value);
        break;
      default:
        break;
    }
  }
  HeapFree(GetProcessHeap(), 0, b);
}
