// Placeholders of the window helpers and the licence dialog (gui_pending.h).
#include "installer/gui_pending.h"

void EnableDialogItem(HWND dialog, int id, bool enable) { EnableWindow(GetDlgItem(dialog, id), enable); }
void ShowDialogItem(HWND dialog, int id, bool show) {
  ShowWindow(GetDlgItem(dialog, id), show ? SW_RESTORE : SW_HIDE);
}
// Reports no folder chosen, so outPath keeps the caller's text.
bool BrowseForFolder(HWND, const wchar_t *, wchar_t *) { return false; }
// Returns value unchanged, so a 100 percent display scale stays 100.
int ScaleByDpiX(int value) { return value; }
void ScaleDialogBitmaps(HWND) {}
void EnablePathAutoComplete(HWND) {}
INT_PTR CALLBACK LicenseDlgProc(HWND dialog, UINT message, WPARAM, LPARAM) {
  // Ends the dialog at once with 1, which callers read as an accepted licence.
  if (message == WM_INITDIALOG) EndDialog(dialog, 1);
  return FALSE;
}
// Loads both libraries by plain name; a handle is null when its library cannot be loaded.
void LoadRichEditLibraries(HMODULE *richEdit32, HMODULE *richEdit20) {
  *richEdit32 = LoadLibraryW(L"riched32.dll");
  *richEdit20 = LoadLibraryW(L"riched20.dll");
}
