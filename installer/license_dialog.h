// The licence dialog (LICENSEDLG): shows the script's License text and asks
// the user to accept it. Run modally with no owner; the result is 1 for
// accepted (also when the script has no licence text) and 0 for declined.
#pragma once

#include <windows.h>

INT_PTR CALLBACK LicenseDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
