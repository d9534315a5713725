// The start dialog (STARTDLG): the whole installation flow of a run.
#pragma once

#include <windows.h>
#include <shellapi.h>
#include <stdint.h>

#include "installer/script.h"

INT_PTR CALLBACK StartDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Extracts the whole archive of the program's own file into the current folder.
void ExtractOwnArchive(const wchar_t *modulePath);
// The archive comment as a new heap text; both outputs stay as they are when
// there is no comment. False when the comment is there but failed its checks
// (a damaged installer); a failed allocation is the fatal memory error.
bool LoadArchiveComment(const wchar_t *modulePath, wchar_t **text, uint32_t *length);
// Where that copy comes from (the process heap, which frees it); a test build
// may replace it with one that fails.
extern ScriptAllocFunction scriptCopyAlloc;
// Whether STARTDLG reached its initialisation: a dialog that never did could
// not be made at all.
bool StartDialogInitialised();
// Quotes the text in place when it holds a blank and is not quoted already.
wchar_t *QuoteIfHasSpaces(wchar_t *text);

// ---- The elevated copy ----

// Whether the Install step handed the installation to an elevated copy.
bool ElevatedCopyStarted();
// After STARTDLG has ended: waits for the elevated copy (if one was started),
// lets go of the hand-over block it reads at its start, and makes the copy's
// exit code the run's - 2 when the copy cannot be waited for or ends with a
// code that is none of this program's.
void AwaitElevatedCopy();

// The shell call that starts the copy with the verb "runas"; a test build may
// replace it.
typedef BOOL(WINAPI *ElevatedStartFunction)(SHELLEXECUTEINFOW *info);
extern ElevatedStartFunction elevatedStart;
