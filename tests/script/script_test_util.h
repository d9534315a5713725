// Shared pieces of the script tests: a stand-in for the start dialog (a
// dialog with the destination combo box, item 102), the reset of the
// installer state the passes write, and small file helpers.
#pragma once

#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "installer/installer_state.h"
#include "installer/script.h"

namespace scripttest {

// A modeless dialog with a drop-down combo box as item 102, made from an
// in-memory template so the tests need no resources. Hidden until Show():
// under Wine every visible window costs seconds of waiting for the X server.
class OwnerDialog {
 public:
  explicit OwnerDialog(const wchar_t *title = L"Owner");
  ~OwnerDialog();
  OwnerDialog(const OwnerDialog &) = delete;
  OwnerDialog &operator=(const OwnerDialog &) = delete;

  HWND hwnd() const { return hwnd_; }
  void Show() const { ShowWindow(hwnd_, SW_SHOWNORMAL); }
  std::wstring Caption() const;
  std::wstring Destination() const;           // item 102's text
  std::vector<std::wstring> ListItems() const; // item 102's list

 private:
  HWND hwnd_ = nullptr;
};

// Everything the passes read or write, back to the start-up state (the
// script text, introduction and licence texts are released).
void ResetInstallerState();

// Runs the passes of a start-dialog initialisation and Install in their order,
// as far as the given list says: e.g. {7, 0} for the first two.
void RunPasses(HWND owner, const std::wstring &script, std::initializer_list<int> passes);

std::string ReadFileBytes(const std::wstring &path);
void WriteFileBytes(const std::wstring &path, const std::string &bytes);
bool Exists(const std::wstring &path);
// Every file and folder below root as relative names ("sub\\x.txt"; a
// folder's name ends in '\\').
std::set<std::wstring> Tree(const std::wstring &root);

// Removes a folder tree, waiting up to ten seconds for programs started in
// it (their current folder) to let go of it.
void RemoveTreeWhenFree(const std::wstring &path);

// The folder of this test program (where the tools are built).
std::wstring ProgramFolder();

}  // namespace scripttest
