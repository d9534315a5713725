// Small window functions the dialogs share: dialog items, the folder browser,
// scaling by the screen's DPI, bitmap rescaling on high-DPI screens, path
// auto-completion, and loading the rich-edit libraries.
#pragma once

#include <windows.h>

void EnableDialogItem(HWND dialog, int id, bool enable);
// SW_RESTORE when shown, SW_HIDE otherwise.
void ShowDialogItem(HWND dialog, int id, bool show);

// The shell's folder browser. True when a folder was chosen; its path is then
// in outPath (1024 characters), which is otherwise left unchanged.
bool BrowseForFolder(HWND owner, const wchar_t *title, wchar_t *outPath);

// value x the screen's pixels per logical inch / 96. Each DPI value is read
// once, on the first call that gets a screen device context; until then the
// result is 0.
int ScaleByDpiX(int value);
int ScaleByDpiY(int value);
// 120 DPI and above.
bool IsHighDpi();
// Replaces the kept DPI values (tests of high-DPI scaling on a 96-DPI screen).
void OverrideScreenDpiForTesting(int dpiX, int dpiY);

// A new bitmap: the source stretched to width, at the height that keeps its
// aspect ratio without exceeding height. The caller owns both bitmaps.
HBITMAP ScaleBitmap(HBITMAP bitmap, int width, int height);
// On high-DPI screens, every bitmap static of the dialog gets a scaled copy of
// its bitmap (the logo bitmap itself is never deleted).
void ScaleDialogBitmaps(HWND dialog);

// File-system auto-completion for an edit field, or for the edit field inside
// a combo box.
void EnablePathAutoComplete(HWND window);

// riched20.dll, then riched32.dll, each by its full path in the system
// folder, so that a DLL of that name beside the program is never loaded.
// A handle is null when its library could not be loaded.
void LoadRichEditLibraries(HMODULE *richEdit32, HMODULE *richEdit20);
