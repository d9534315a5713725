// A modeless dialog of the tests with one rich-edit control, built from an
// in-memory template, standing in for the start and licence dialogs.
#pragma once

#include <windows.h>

#include <string>

class TestDialog {
 public:
  static const int kControlId = 100;
  // Under Wine without a window manager, destroying a shown top-level window
  // waits two seconds for the X server; most tests need no shown dialog.
  explicit TestDialog(bool visible = false);
  ~TestDialog();
  HWND dialog() const { return dialog_; }
  HWND control() const { return control_; }
  std::wstring ControlText() const;
  // Windows of the view class anywhere under the dialog.
  int CountViewWindows() const;
  // Every window under the dialog, the control included.
  int CountChildWindows() const;
  // The window's own WS_VISIBLE, whatever its parent's state.
  static bool Shown(HWND window);
  // Dispatches what is waiting for the thread.
  static void Pump();

 private:
  HWND dialog_ = nullptr;
  HWND control_ = nullptr;
};
