// The first step of every dialog procedure of the program.
#pragma once

#include <windows.h>

// Mirrors the dialog on WM_SETFONT and relabels and rescales it on
// WM_INITDIALOG through the translation table; never consumes the message
// (always false), so the procedure goes on with it.
bool DialogLocalizationHook(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam,
                            const wchar_t *resourceName);
