// Shortcut (pass 6): a link in the programs, start-menu, startup or desktop
// folder, optionally in a subfolder there.
//
// Fields: 0 folder letter, 1 target with optional arguments, 2 subfolder,
// 3 description, 4 link name, 5 icon file. The subfolder and the name come
// from the archive and stay inside the special folder (a subfolder's leading
// separators read as none; one that climbs out or names a drive skips the
// shortcut); a value that does not fit its buffer skips it rather than being
// cut.
#include <windows.h>
#include <shlobj.h>
#include <string.h>

#include "core/paths.h"
#include "core/text.h"
#include "fileio/file_system.h"
#include "installer/script.h"
#include "installer/script_commands.h"

namespace {

int FolderOfLetter(const wchar_t *field) {
  switch (SystemUpperCharOem(char(field[0] & 0xFF))) {
    case 'P':
      return CSIDL_PROGRAMS;
    case 'S':
      return CSIDL_STARTMENU;
    case 'T':
      return CSIDL_STARTUP;
    default:
      return CSIDL_DESKTOPDIRECTORY;
  }
}

bool CopyFitting(wchar_t *out, const wchar_t *text, size_t length) {
  if (length > 1023) return false;
  memcpy(out, text, length * sizeof(wchar_t));
  out[length] = 0;
  return true;
}

// Target and arguments of field 1; false when either does not fit.
bool SplitTarget(const wchar_t *field, wchar_t *target, wchar_t *arguments) {
  arguments[0] = 0;
  size_t length = wcslen(field);
  if (field[0] == '"') {
    const wchar_t *close = wcschr(field + 1, '"');
    if (close == nullptr) return CopyFitting(target, field + 1, length - 1);
    return CopyFitting(target, field + 1, size_t(close - field - 1)) &&
           CopyFitting(arguments, close + 1, wcslen(close + 1));
  }
  if (length == 0 || length > 1023 || PathExistsWide(field)) return CopyFitting(target, field, length);

  // The longest prefix before a blank or '/' that exists is the target.
  wchar_t prefix[1024];
  size_t targetLength = length;
  const wchar_t *argumentsStart = nullptr;
  bool slash = false;
  for (size_t i = 0; i < length; i++) {
    if (field[i] != ' ' && field[i] != '/') continue;
    memcpy(prefix, field, i * sizeof(wchar_t));
    prefix[i] = 0;
    if (!PathExistsWide(prefix)) continue;
    targetLength = i;
    slash = field[i] == '/';
    argumentsStart = field + i + 1;
    if (!slash)
      while (*argumentsStart == ' ') argumentsStart++;
  }
  if (!CopyFitting(target, field, targetLength)) return false;
  if (argumentsStart == nullptr) return true;
  size_t argumentsLength = wcslen(argumentsStart);
  if (!slash) return CopyFitting(arguments, argumentsStart, argumentsLength);
  if (argumentsLength + 1 > 1023) return false;
  arguments[0] = '/';
  wcscpy(arguments + 1, argumentsStart);
  return true;
}

// Appends text to path (1024 characters); false when it does not fit.
bool Append(wchar_t *path, const wchar_t *text) {
  size_t length = wcslen(path);
  if (length + wcslen(text) > 1023) return false;
  wcscpy(path + length, text);
  return true;
}

}  // namespace

void RunShortcutCommand(const ScriptFields &fields) {
  wchar_t target[1024], arguments[1024];
  if (!SplitTarget(fields[1], target, arguments)) return;

  wchar_t icon[1024];
  icon[0] = 0;
  if (fields[5][0] != 0) {
    if (wcslen(fields[5]) > 1023) return;
    ExpandToFullPath(fields[5], icon);
  }
  wchar_t fullTarget[1024];
  ExpandToFullPath(target, fullTarget);

  // No folder, no shortcut: never one at the drive root instead.
  wchar_t linkFolder[1024];
  if (!GetSpecialFolderPath(linkFolder, FolderOfLetter(fields[0]))) return;
  EnsureTrailingBackslash(linkFolder, 1024);
  if (fields[2][0] != 0) {
    // Joined after the folder's own '\', leading separators read as none (a
    // doubled one names the same folder); what follows stays inside.
    const wchar_t *rest = fields[2];
    while (IsPathSeparator(*rest)) rest++;
    wchar_t subfolder[1024];
    if (!ContainedScriptPath(rest, subfolder, 1024)) return;
    if (subfolder[0] != 0 && (!Append(linkFolder, subfolder) || !Append(linkFolder, L"\\")))
      return;
  }

  // The link is named by field 4, else after the target's file name (as the
  // full path gives it: without blanks the split may have left at its end).
  const wchar_t *name = FileNamePart(fields[4][0] != 0 ? fields[4] : fullTarget);
  if (name[0] == 0) return;
  wchar_t linkFile[1024];
  wcscpy(linkFile, linkFolder);
  if (!Append(linkFile, name)) return;
  const wchar_t *dot = ExtensionDot(linkFile);
  if ((dot == nullptr || CompareNoCase(dot, L".lnk") != 0) && !Append(linkFile, L".lnk")) return;

  BuildFolderPathWide(linkFile, true);
  wchar_t workingDir[1024];
  wcscpy(workingDir, fullTarget);
  TruncateToDirectory(workingDir);
  CreateShortcut(fullTarget, linkFile, EmptyToNull(workingDir), EmptyToNull(fields[3]),
                 EmptyToNull(icon), EmptyToNull(arguments));
  SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHW, linkFolder, nullptr);
}
