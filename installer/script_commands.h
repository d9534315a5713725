// The commands of the installer script that do more than set a field: the
// pieces ExecuteScriptPass calls, each in the file of its subject.
#pragma once

#include <windows.h>
#include <stddef.h>

#include "installer/script_syntax.h"

// The six fields of one command's value.
typedef wchar_t ScriptFields[6][kScriptLineCapacity];

// A path taken from the script that must stay below a base folder (a Delete
// pattern, a shortcut's subfolder): refused - false - when it holds a ".."
// component (also one the system would read as ".." after dropping trailing
// dots and blanks), a drive, a ':' or a leading separator, or when it does
// not fit in capacity characters; otherwise copied to out without a leading
// run of "." and separators. Never cut: a cut pattern could name more.
bool ContainedScriptPath(const wchar_t *text, wchar_t *out, size_t capacity);

// Removes a folder (a full path) with everything in it: no confirmation, no
// progress, no report; the result is not known. A link to a folder, or a
// folder with such a link inside, stays whole.
void DeleteFolderTree(const wchar_t *path);

// Removes a folder this run made (a full path) with everything in it,
// whatever the lengths of the names inside: the shell's delete where it takes
// the tree, else entry by entry through extended-length paths. A link to a
// folder is never followed nor removed; it stays, with the folders that hold
// it. Nothing is reported.
void RemoveOwnFolderTree(const wchar_t *path);

// Delete (pass 2): the matching files and folders in the current folder.
void RunDeleteCommand(const wchar_t *value);

// Shortcut (pass 6).
void RunShortcutCommand(const ScriptFields &fields);

// TempMode (pass 1): names the folder, puts it into the owner's item 102 and
// asks the question, if any. No cancels the run and keeps the folder
// (userCancelled, keepTempFolder); the owner is left for its caller to end.
void RunTempFolderCommand(HWND owner, const wchar_t *value, const ScriptFields &fields);
