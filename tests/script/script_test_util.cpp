/*
 * Builds a hidden modeless dialog from a template assembled byte by byte in memory, and reads back
 * its caption and the text and list of its combo box, item 102. Alongside it are helpers for the
 * script tests: one puts the InstallerState globals back to their start-up values, one runs chosen
 * script passes against the dialog, and others read and write whole files, list or remove folder
 * trees and find the program's folder. A test makes an OwnerDialog, hands hwnd() to RunPasses and
 * then inspects Destination() or ListItems().
 */
#include "script/script_test_util.h"

#include <string.h>

#include "fileio/scratch_folder.h"

namespace scripttest {

namespace {

// Returns TRUE only for WM_INITDIALOG, so the dialog manager sets the default focus itself; every
// other message gets default dialog handling.
INT_PTR CALLBACK OwnerProc(HWND, UINT message, WPARAM, LPARAM) {
  return message == WM_INITDIALOG ? TRUE : FALSE;
}

// Appends a WORD-aligned piece to a dialog template.
void Align(std::vector<BYTE> &t, size_t alignment) {
  while (t.size() % alignment != 0) t.push_back(0);
}
// Appends the raw bytes of value in memory order, so a struct goes in with its in-memory layout,
// padding included.
template <class T>
void Put(std::vector<BYTE> &t, const T &value) {
  const BYTE *p = reinterpret_cast<const BYTE *>(&value);
  t.insert(t.end(), p, p + sizeof(T));
}
// Writes each character as a 16-bit WORD and then a terminating 0, so L"Owner" adds 12 bytes.
void PutText(std::vector<BYTE> &t, const wchar_t *text) {
  for (; *text != 0; text++) Put<WORD>(t, WORD(*text));
  Put<WORD>(t, 0);
}

}  // namespace

OwnerDialog::OwnerDialog(const wchar_t *title) {
  std::vector<BYTE> t;
  DLGTEMPLATE dialog = {};
  dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT;
  // Must match the single DLGITEMTEMPLATE appended below, or the dialog manager reads past the
  // template.
  dialog.cdit = 1;
  dialog.cx = 200;
  dialog.cy = 100;
  Put(t, dialog);
  Put<WORD>(t, 0);  // no menu
  Put<WORD>(t, 0);  // standard class
  PutText(t, title);
  // DS_SETFONT makes the template carry a point size and a typeface name right after the title;
  // here it is 8 points.
  Put<WORD>(t, 8);
  PutText(t, L"MS Shell Dlg");
  // The item template must start on a DWORD boundary, so the bytes after the font name are padded
  // with zeros.
  Align(t, 4);
  DLGITEMTEMPLATE item = {};
  item.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWN | WS_VSCROLL;
  item.x = 5;
  item.y = 5;
  item.cx = 190;
  item.cy = 80;
  item.id = 102;
  Put(t, item);
  // 0xFFFF announces an ordinal window class instead of a class name string.
  Put<WORD>(t, 0xFFFF);
  Put<WORD>(t, 0x0085);  // combo box
  Put<WORD>(t, 0);       // no text
  Put<WORD>(t, 0);       // no creation data
  // The style has no WS_VISIBLE, so the window stays hidden until Show(); hwnd_ stays null if
  // creation fails, and the destructor checks for that.
  hwnd_ = CreateDialogIndirectParamW(GetModuleHandleW(nullptr),
                                     reinterpret_cast<DLGTEMPLATE *>(t.data()), nullptr, OwnerProc, 0);
}

OwnerDialog::~OwnerDialog() {
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
}

// Reads at most 1023 characters plus the terminator.
std::wstring OwnerDialog::Caption() const {
  wchar_t text[1024];
  GetWindowTextW(hwnd_, text, 1024);
  return text;
}

std::wstring OwnerDialog::Destination() const {
  wchar_t text[1024];
  GetDlgItemTextW(hwnd_, 102, text, 1024);
  return text;
}

std::vector<std::wstring> OwnerDialog::ListItems() const {
  std::vector<std::wstring> items;
  // CB_GETCOUNT returns CB_ERR, which is negative, on failure, so the loop then runs no times and
  // the list comes back empty.
  LRESULT count = SendDlgItemMessageW(hwnd_, 102, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; i++) {
    wchar_t text[1024];
    SendDlgItemMessageW(hwnd_, 102, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
    items.push_back(text);
  }
  return items;
}

// introText and licenseText are freed with HeapFree on the process heap, so they must have been
// allocated there; scriptText is only set to null.
void ResetInstallerState() {
  HANDLE heap = GetProcessHeap();
  if (InstallerState::introText != nullptr) HeapFree(heap, 0, InstallerState::introText);
  if (InstallerState::licenseText != nullptr) HeapFree(heap, 0, InstallerState::licenseText);
  InstallerState::introText = nullptr;
  InstallerState::licenseText = nullptr;
  InstallerState::scriptText = nullptr;
  InstallerState::scriptLength = 0;
  InstallerState::scriptDefaultPath[0] = 0;
  InstallerState::cmdDestination[0] = 0;
  InstallerState::cmdSetupArgs[0] = 0;
  InstallerState::silentFromCommandLine = false;
  InstallerState::silentMode = 0;
  InstallerState::tempMode = false;
  InstallerState::keepTempFolder = false;
  InstallerState::savePathEnabled = false;
  InstallerState::hasSetupCommand = false;
  InstallerState::updateNewer = false;
  InstallerState::freshenOnly = false;
  InstallerState::overwriteAll = false;
  InstallerState::skipAllExisting = false;
  InstallerState::userCancelled = false;
  InstallerState::mainDialog = nullptr;
}

void RunPasses(HWND owner, const std::wstring &script, std::initializer_list<int> passes) {
  // Runs the passes in the order listed; PassSetup gets a null owner and every other pass gets
  // owner.
  for (int pass : passes) ExecuteScriptPass(pass == PassSetup ? nullptr : owner, script.c_str(), pass);
}

std::string ReadFileBytes(const std::wstring &path) {
  std::string bytes;
  // FILE_SHARE_WRITE lets the file be read while another handle still has it open for writing.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  // A file that cannot be opened yields an empty string, so it cannot be told apart from an empty
  // file.
  if (file == INVALID_HANDLE_VALUE) return bytes;
  char buffer[4096];
  DWORD done;
  while (ReadFile(file, buffer, sizeof(buffer), &done, nullptr) && done != 0) bytes.append(buffer, done);
  CloseHandle(file);
  return bytes;
}

void WriteFileBytes(const std::wstring &path, const std::string &bytes) {
  // CREATE_ALWAYS truncates an existing file; failures are silent, and the bytes go out in one
  // WriteFile call.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD done;
  WriteFile(file, bytes.data(), DWORD(bytes.size()), &done, nullptr);
  CloseHandle(file);
}

namespace {
void Collect(const std::wstring &root, const std::wstring &relative, std::set<std::wstring> *out) {
  WIN32_FIND_DATAW data;
  // relative is empty or ends in a backslash, so the pattern is root\sub\* and the names found are
  // joined without an extra separator.
  HANDLE h = FindFirstFileW((root + L"\\" + relative + L"*").c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    std::wstring name = data.cFileName;
    // Skips the . and .. entries, which would otherwise make the recursion revisit the same folder
    // endlessly.
    if (name == L"." || name == L"..") continue;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      // A folder goes in with a trailing backslash, and its contents follow under that prefix, for
      // example "sub\\" and then "sub\\x.txt".
      out->insert(relative + name + L"\\");
      Collect(root, relative + name + L"\\", out);
    } else {
      out->insert(relative + name);
    }
  } while (FindNextFileW(h, &data));
  FindClose(h);
}
}  // namespace

std::set<std::wstring> Tree(const std::wstring &root) {
  std::set<std::wstring> names;
  Collect(root, L"", &names);
  return names;
}

// True for files and folders alike, since any readable attributes count.
bool Exists(const std::wstring &path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void RemoveTreeWhenFree(const std::wstring &path) {
  // Up to 100 tries with 100 ms between them, about ten seconds in all; it returns quietly if the
  // tree is still there at the end.
  for (int i = 0; i < 100; i++) {
    scratch::RemoveTree(path);
    if (!Exists(path)) return;
    Sleep(100);
  }
}

std::wstring ProgramFolder() {
  wchar_t path[1024];
  GetModuleFileNameW(nullptr, path, 1024);
  std::wstring folder = path;
  // Cuts the path at the last backslash, so C:\t\a.exe gives C:\t.
  return folder.substr(0, folder.find_last_of(L'\\'));
}

}  // namespace scripttest
