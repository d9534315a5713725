// Test-only UI driver: finds top-level windows (of this or another process),
// reads and writes their controls, clicks buttons, answers message boxes and
// saves screenshots as PNG files. Used by the ui-driver program (command
// language for shell tests, see ui_driver.cpp) and linked directly by C++
// tests that drive their own dialogs from a helper thread.
//
// Every function is safe to call from a thread other than the window's own:
// clicks are posted, never sent, so a click that opens a modal dialog does
// not block the driver.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace uidriver {

// A window pattern: "*" or empty matches anything; a leading '~' matches a
// substring; anything else must match the whole text (case-insensitive for
// classes, exact for captions).
bool MatchesPattern(const std::wstring &pattern, const std::wstring &text, bool ignoreCase);

std::wstring WindowClass(HWND window);
std::wstring WindowText(HWND window);

// First visible top-level window whose class and caption match, polled every
// 50 ms until timeoutMs has passed; null on timeout. processId 0: any process.
HWND WaitForWindow(const std::wstring &classPattern, const std::wstring &titlePattern,
                   DWORD timeoutMs, DWORD processId = 0);
// True when the window is gone (or hidden) within timeoutMs.
bool WaitForWindowGone(HWND window, DWORD timeoutMs);

struct ControlInfo {
  HWND window;
  int id;
  std::wstring className;
  std::wstring text;
  bool enabled;
  bool visible;
};
// Direct and nested child controls, in Z order.
std::vector<ControlInfo> ListControls(HWND dialog);

// Text of a control: WM_GETTEXT (edit, static, button, rich edit); for a combo
// box the edit text followed by its list items, as "text|item1|item2...".
std::wstring ControlText(HWND control);
std::vector<std::wstring> ComboItems(HWND combo);
HWND ControlById(HWND dialog, int id);
bool SetControlText(HWND dialog, int id, const std::wstring &text);
// Posts WM_COMMAND (id, BN_CLICKED) to the dialog, as a click does. Waits up
// to timeoutMs for the control to become enabled; false when it never does.
// A missing control is still "clicked" (IDCANCEL of a dialog without a
// Cancel button is how the close box reaches a dialog).
bool ClickButton(HWND dialog, int id, DWORD timeoutMs);

// Sends WM_COMMAND (id, BN_CLICKED) and returns once the dialog has handled
// it, where ClickButton only queues the click: a test that must know the click
// took effect before its next step (a Cancel pressed while a modal prompt of
// the same program is up) sends it. False when the window never answered.
bool SendCommand(HWND dialog, int id);

// In the shell's folder browser (SHBrowseForFolder's dialog): walks its tree
// by the first letters of the folders' names, as typing does, and confirms the
// folder reached with OK. Each letter selects the next shown folder below the
// selected one whose name begins with it; before the next letter that folder
// is opened, and a pause lets the tree take the letter as a new prefix. So
// each letter must tell its folder from those shown after the selected one.
// False when the browser has no tree or did not close.
bool ChooseFolderInBrowser(HWND browser, const std::wstring &firstLetters, DWORD timeoutMs);

// A message box: a "#32770" window holding the static text item 0xFFFF.
struct MessageBoxInfo {
  HWND window = nullptr;
  std::wstring caption;
  std::wstring text;
};
MessageBoxInfo WaitForMessageBox(DWORD timeoutMs, const std::wstring &captionPattern = L"*",
                                 DWORD processId = 0);

// Under Wine without a window manager (Xvfb) nobody draws title bars: this
// lets Wine draw them itself, for windows created afterwards.
void LetWineDrawCaptions();

// Posts WM_CLOSE (the title bar's close button).
void PostClose(HWND window);

// Brings the window to the front, captures it (screen copy, or PrintWindow
// when the screen copy yields nothing) and writes a 24-bit PNG file.
bool SaveWindowPng(HWND window, const std::wstring &path, int *width = nullptr,
                   int *height = nullptr);

// Writes rows of 24-bit RGB pixels (top row first) as a PNG file with stored
// (uncompressed) deflate blocks.
bool WritePng(const std::wstring &path, int width, int height,
              const std::vector<unsigned char> &rgb);

// One line of output: UTF-8 on stdout, control characters escaped (\n, \r, \t).
std::string Escape(const std::wstring &text);

}  // namespace uidriver
