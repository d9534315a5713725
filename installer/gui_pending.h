// Window helpers and the licence dialog, built in their own files; these
// placeholders stand in for them until they arrive.
#pragma once

#include <windows.h>

void EnableDialogItem(HWND dialog, int id, bool enable);
void ShowDialogItem(HWND dialog, int id, bool show);
bool BrowseForFolder(HWND owner, const wchar_t *title, wchar_t *outPath);
int ScaleByDpiX(int value);
void ScaleDialogBitmaps(HWND dialog);
void EnablePathAutoComplete(HWND window);
INT_PTR CALLBACK LicenseDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// riched32.dll and riched20.dll from the system folder (null when absent).
void LoadRichEditLibraries(HMODULE *richEdit32, HMODULE *richEdit20);
