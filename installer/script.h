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
void ExecuteScriptPass(HWND ownerWindow, const wchar_t *scriptText, int pass);

// Removes the temporary folder this run created (the caller tests the mode).
void RemoveTempFolder();

// Remembers the chosen destination under the script's default path.
void SaveDestinationPath(const wchar_t *destination);
