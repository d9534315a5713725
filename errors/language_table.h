// The optional translation table, loaded from a block in the program's own
// file before the archive. One global instance, built in place at start-up.
#pragma once

#include <windows.h>
#include <stdint.h>

class LanguageTable {
 public:
  LanguageTable();
  // Loads the block from the program's own file, if it has one.
  void Init(const wchar_t *modulePath);
  bool IsLoaded() const;
  // Adds right-to-left layout to the window when the table asks for it.
  void ApplyRtlStyle(HWND window);
  // Rescales the dialog and translates its caption and child texts.
  void LocalizeDialog(HWND dialog, const wchar_t *resourceName);

  bool rightToLeft;
};

extern LanguageTable languageTable;
