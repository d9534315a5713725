// The installer script: the archive comment read as name=value lines.
//
// The dialogs call ExecuteScriptPass at eight fixed points of a run; each call
// reads the whole script and carries out the commands that act in that pass,
// leaving their results in InstallerState. Nothing here reports to the user.
#pragma once

#include <windows.h>
#include <stdint.h>

// The commands, numbered by their place in the keyword table.
enum ScriptCommand : int {
  CmdDelete = 0,
  CmdText = 1,
  CmdTitle = 2,
  CmdPath = 3,
  CmdSilent = 4,
  CmdOverwrite = 5,
  CmdSetup = 6,
  CmdTempMode = 7,
  CmdLicense = 8,
  CmdPresetup = 9,
  CmdShortcut = 10,
  CmdSavePath = 11,
  CmdUpdate = 12,
};

// The passes, by the number the caller passes; they run in the order
// 7, 0, 3, 1, 5, 2, 6, 4.
enum ScriptPass : int {
  PassIntro = 0,
  PassTempFolder = 1,
  PassDelete = 2,
  PassLicense = 3,
  PassSetup = 4,
  PassPresetup = 5,
  PassShortcut = 6,
  PassSettings = 7,
};

// Runs one pass over the whole script; returns at once without a script.
// The owner window is the dialog whose caption and item 102 (the destination
// combo box) the commands address; it may be null. introText and licenseText
// are left on the process heap for the dialogs to show and release.
void ExecuteScriptPass(HWND ownerWindow, const wchar_t *scriptText, int pass);

// ---- Setup and Presetup programs ----

// What RunScriptProgram would start for a command: the file (a full path when
// it exists, or its short form where the full path reaches MAX_PATH and the
// system has one below it), the file as written in the command (the retry's
// name; for a file that exists, without its quote and, when relative, as
// ".\name"), the parameters and the verb ("Install" for an .inf file, else
// none).
struct ScriptProgramLaunch {
  bool start;                 // false: nothing is started
  wchar_t file[1024];
  wchar_t fileAsWritten[1024];
  wchar_t parameters[1024];
  const wchar_t *verb;
  DWORD pauseMs;              // pause after the launch
};
void PrepareScriptProgram(const wchar_t *command, bool isPresetup, ScriptProgramLaunch *launch);

// Starts a Setup (after extraction) or Presetup (before it) program in the
// current folder and, for a Presetup or in temporary-folder mode, waits for
// it with the start dialog hidden. An empty command or one of 1014
// characters or more starts nothing; -sp replaces a Setup's parameters; a
// Presetup whose file is missing (also with ".exe") is skipped. A program
// that cannot be started is reported in the system's error box, the shell's
// own or, for a name too long to hand to it, one like it.
void RunScriptProgram(wchar_t *command, bool isPresetup);
// Where RunScriptProgram's record comes from (the process heap); a test build
// may replace it with one that fails. A failure is the fatal memory error.
typedef void *(*ScriptAllocFunction)(size_t bytes);
extern ScriptAllocFunction scriptProgramAlloc;

// ---- Shortcuts ----

// Saves a shell link; the optional texts are null when not wanted. True only
// when the link file was saved. COM must be initialised.
bool CreateShortcut(const wchar_t *target, const wchar_t *linkFile, const wchar_t *workingDir,
                    const wchar_t *description, const wchar_t *icon, const wchar_t *arguments);
// The folder of a CSIDL value into path (1024 characters); false, with an
// empty path, when the system cannot name it.
bool GetSpecialFolderPath(wchar_t *path, int csidl);

// ---- Temporary folder ----

// Pass 1 names the folder (the temporary-files folder, "ZolSFX" and the first
// unused number) without creating it and shows it in item 102. The Install
// step, in temporary-folder mode, calls CreateTempFolder(destination, 1024)
// right after it has read item 102 and before it builds and enters the
// destination. CreateTempFolder creates a folder of that form exclusively -
// a name that exists by then is never reused, the next number is taken -
// writes its path into destination (capacity in characters) and remembers it
// as this run's folder, the only one RemoveTempFolder will remove. False when
// no folder could be made: nothing is remembered, destination is unchanged,
// and the Install step takes the destination for one it cannot enter - the
// inaccessible-folder box, or the elevated re-launch when the refusal was a
// denied access. Nothing is ever installed into a folder this run did not
// make.
bool CreateTempFolder(wchar_t *destination, size_t capacity);
// The folder CreateTempFolder made in this run, empty when none.
const wchar_t *CreatedTempFolder();

// Removes the folder CreateTempFolder made in this run, with everything in
// it, unless the user declined the TempMode question; a folder this run did
// not create is never removed, whatever its name. Leaves it first when it is
// the current folder (or one inside it). The caller tests the mode.
void RemoveTempFolder();

// The TempMode question box; a test build may replace it.
typedef int(WINAPI *ScriptMessageBoxFunction)(HWND owner, const wchar_t *text,
                                              const wchar_t *caption, UINT type);
extern ScriptMessageBoxFunction scriptMessageBox;

// ---- Saved destination (HKCU "Software\Tavlok SFX") ----

// path with every ':', '\' and '/' turned into '%' (name: 1024 characters).
void MakeSavePathValueName(wchar_t *name, const wchar_t *path);
// Remembers the chosen destination under the script's default path, when
// SavePath is on and the script gave a default path.
void SaveDestinationPath(const wchar_t *destination);
// Replaces path by the destination remembered for it, when SavePath is on and
// one is stored.
void LoadSavedDestinationPath(wchar_t *path, size_t capacity);
