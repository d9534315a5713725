// Driving the program's own modal dialogs from a test: the test thread opens
// the dialog (it blocks in the dialog's loop) while a helper thread finds the
// window through the UI driver, reads it and clicks. A dialog the helper
// cannot find is cancelled so that a failing test never hangs.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <thread>

#include "ui_driver.h"

#ifndef ZOL_SCREENSHOT_DIR
#define ZOL_SCREENSHOT_DIR "."
#endif

namespace dialogtest {

constexpr DWORD kWaitMs = 10000;

// A visible dialog of this process with that caption, or null after the wait.
inline HWND FindDialog(const wchar_t *caption, DWORD waitMs = kWaitMs) {
  return uidriver::WaitForWindow(L"#32770", caption, waitMs, GetCurrentProcessId());
}

// Ends every visible dialog of this process (used when a step went wrong).
inline void CancelAnyDialog() {
  for (int i = 0; i < 20; i++) {
    HWND window = uidriver::WaitForWindow(L"#32770", L"*", 200, GetCurrentProcessId());
    if (window == nullptr) return;
    PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
    uidriver::WaitForWindowGone(window, 2000);
  }
}

// Runs the steps on a helper thread for as long as the object lives.
class Helper {
 public:
  explicit Helper(std::function<void()> steps) : thread_(std::move(steps)) {}
  ~Helper() { Join(); }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
};

inline std::wstring Text(HWND dialog, int id) {
  HWND control = GetDlgItem(dialog, id);
  return control != nullptr ? uidriver::ControlText(control) : L"<no control>";
}

// Clicks a button of the dialog and waits until the dialog has gone.
inline bool ClickAndWait(HWND dialog, int id) {
  return uidriver::ClickButton(dialog, id, kWaitMs) &&
         uidriver::WaitForWindowGone(dialog, kWaitMs);
}

// build/screenshots/<name>.png, for a look at the layout and the texts.
inline std::wstring ScreenshotPath(const wchar_t *name) {
  std::string dir = ZOL_SCREENSHOT_DIR;
  std::wstring path(dir.begin(), dir.end());
  for (auto &c : path)
    if (c == L'/') c = L'\\';
  return L"Z:" + path + L"\\" + name + L".png";
}

inline bool Screenshot(HWND dialog, const wchar_t *name) {
  return uidriver::SaveWindowPng(dialog, ScreenshotPath(name));
}

}  // namespace dialogtest
