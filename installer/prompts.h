// The questions the extraction asks the user: replace an existing file (with
// its rename dialog) and the password of an encrypted file. The engine's
// entries are AskOverwrite and AskPasswordForwarder (installer_state.h).
#pragma once

#include <windows.h>
#include <stdint.h>

// Asks until answered: 'Y' (the existing file's attributes cleared), 'N', 'R'
// (name, a 1024-character buffer, now holds the new name) or 'C' (cancelled).
// Remembered "all" answers skip the dialog.
char AskReplaceFile(wchar_t *name, uint32_t sizeLow, uint32_t sizeHigh, uint32_t dosTime);

// True with a non-empty password in out: the -p value, the password already
// typed in this run, or the one typed now.
bool AskPassword(int kind, const char *narrowName, const wchar_t *wideName, wchar_t *out,
                 uint32_t outCapacity);

// Decimal digits grouped by threes with the user's thousands separator, no
// decimals; always terminated within outCapacity characters.
void FormatGroupedNumber(uint64_t value, wchar_t *out, uint32_t outCapacity);

// lParam of WM_INITDIALOG: the file name (REPLACEFILEDLG, GETPASSWORD1), or
// the 1024-character name buffer to edit (RENAMEDLG).
INT_PTR CALLBACK ReplaceFileDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK RenameDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK PasswordDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
