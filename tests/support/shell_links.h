// For tests that make shortcuts: values of the current user's registry saved
// and put back (the special folders are pointed at scratch folders through
// them), Wine's menu builder kept off, and a link read back.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace zoltest {

// Where the shell reads the current user's special folders (Wine reads both).
extern const wchar_t kShellFoldersKey[];
extern const wchar_t kUserShellFoldersKey[];

// A value of HKEY_CURRENT_USER as it was when the object was made, put back
// when it goes (removed when there was none).
class SavedUserValue {
 public:
  SavedUserValue(const wchar_t *key, const wchar_t *name);
  ~SavedUserValue();
  SavedUserValue(const SavedUserValue &) = delete;
  SavedUserValue &operator=(const SavedUserValue &) = delete;
  // Sets the value to text (REG_SZ), making the key when needed.
  void Set(const std::wstring &text) const;

 private:
  std::wstring key_, name_;
  bool present_ = false;
  DWORD type_ = 0;
  std::vector<BYTE> data_;
};

// Links must never reach the host's menus or desktop: Wine starts its menu
// builder for every link saved. Disabled by an override in the test prefix's
// registry, which every new process reads.
void DisableWineMenuBuilder();
bool WineMenuBuilderDisabled();

struct ShellLinkFields {
  std::wstring path, arguments, description, workingDir, icon;
  int iconIndex = -1;
};
// Reads a link file; COM must be initialised on the calling thread. False
// when it cannot be loaded.
bool ReadShellLink(const std::wstring &file, ShellLinkFields *out);

}  // namespace zoltest
