// The optional translation table, loaded from a block in the program's own
// file before the archive. One global instance, built in place at start-up
// and never destroyed.
//
// The block starts with a marker (as ANSI bytes or as UTF-16LE) and holds
// lines of the form
//     0123abcd="translated text"
// where the key is the CRC-32 of a kind byte ('s' message, '$' dialog text),
// the context (the dialog's resource name, none for a message) and the English
// text, all in the ANSI code page. Two entries are special: the empty text of
// a dialog gives its scale "X*Y" in percent, and "LTR" in the context "LTR"
// translated to "RTL" mirrors every dialog.
//
// Without a block every text stays as built and no dialog is touched, except
// that a DIALOG resource named "RTL" in the module mirrors them all.
#pragma once

#include <windows.h>
#include <stdint.h>

class LanguageTable {
 public:
  static constexpr uint32_t kSearchWindowSize = 8192;
  static constexpr uint32_t kSearchWindows = 128;
  static constexpr uint32_t kWindowOverlap = 16;
  static constexpr uint32_t kMaxBlockBytes = 0x80000;
  static constexpr uint32_t kMaxTextLength = 0x40000;  // characters
  static constexpr uint32_t kKeyLength = 8;
  // A translation on the block's last line (no line end after it) is taken
  // to be at most this long.
  static constexpr uint32_t kLastLineLength = 255;
  static constexpr uint32_t kMaxDialogChildren = 512;

  LanguageTable();
  // Only test programs ever destroy a table; the global one lives on.
  ~LanguageTable();
  LanguageTable(const LanguageTable &) = delete;
  LanguageTable &operator=(const LanguageTable &) = delete;

  // Loads the block from the program's own file, if it has one, and decides
  // right-to-left layout.
  void Init(const wchar_t *modulePath);
  // Finds and loads the block; leaves the table empty when there is none.
  void LoadFromFile(const wchar_t *path);
  bool IsLoaded() const { return text != nullptr; }
  // The first line that starts with the key (8 characters), '=' and a quote
  // mark, or null.
  const wchar_t *FindEntry(const wchar_t *key) const;
  // The translation of source (kind 's' or '$', context null for none) into
  // output, or the source itself when there is none. Source and output may
  // be the same buffer.
  void Translate(const wchar_t *source, wchar_t *output, uint32_t outputSize, char kind,
                 const wchar_t *context) const;
  // The dialog's scale in percent; true unless both are 100.
  bool GetDialogScale(const wchar_t *dialogName, int32_t *x, int32_t *y) const;
  void DetectRtl();
  // Adds right-to-left layout to the window when the table asks for it.
  void ApplyRtlStyle(HWND window) const;
  // Rescales the dialog and its child windows by the dialog's scale entry and
  // translates its caption and child texts; without wholeDialog only the
  // caption is translated.
  void LocalizeDialog(HWND dialog, const wchar_t *resourceName, bool wholeDialog = true) const;

  wchar_t *text;    // the unescaped block, NUL-terminated; null without one
  uint32_t length;  // characters in text
  bool rightToLeft;

 private:
  void Release();
};

extern LanguageTable languageTable;
