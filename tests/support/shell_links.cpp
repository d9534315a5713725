/*
 * Keeps a current-user registry value and puts it back when the object goes, writes the Wine DLL
 * override that keeps winemenubuilder.exe from running, and reads a shortcut's fields through
 * IShellLinkW. A SavedUserValue takes its snapshot in the constructor, Set overwrites the value as
 * often as needed, and the destructor restores the saved bytes and type, or deletes the value if
 * there was none at the start.
 */
#include "support/shell_links.h"

#include <objbase.h>
#include <shlobj.h>

namespace zoltest {

const wchar_t kShellFoldersKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const wchar_t kUserShellFoldersKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

SavedUserValue::SavedUserValue(const wchar_t *key, const wchar_t *name) : key_(key), name_(name) {
  wchar_t buffer[2048];
  DWORD size = sizeof(buffer);
  // RRF_NOEXPAND keeps REG_EXPAND_SZ data unexpanded, so the destructor writes back the exact
  // bytes and type that were read.
  present_ = RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_ANY | RRF_NOEXPAND, &type_, buffer, &size) ==
             ERROR_SUCCESS;
  if (present_) data_.assign(reinterpret_cast<const BYTE *>(buffer), reinterpret_cast<const BYTE *>(buffer) + size);
}

SavedUserValue::~SavedUserValue() {
  HKEY h;
  // If the key cannot be opened for writing, nothing is restored.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, key_.c_str(), 0, KEY_SET_VALUE, &h) != ERROR_SUCCESS) return;
  if (present_)
    RegSetValueExW(h, name_.c_str(), 0, type_, data_.data(), DWORD(data_.size()));
  else
    RegDeleteValueW(h, name_.c_str());
  RegCloseKey(h);
}

void SavedUserValue::Set(const std::wstring &text) const {
  HKEY h;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, key_.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &h, nullptr) !=
      ERROR_SUCCESS)
    return;
  // The size includes the terminating null, as REG_SZ data expects.
  RegSetValueExW(h, name_.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()),
                 DWORD((text.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(h);
}

void DisableWineMenuBuilder() {
  HKEY key;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\DllOverrides", 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                      &key, nullptr) != ERROR_SUCCESS)
    return;
  // An empty string value, one wchar_t holding only the terminator, is the override that keeps
  // winemenubuilder.exe from running.
  RegSetValueExW(key, L"winemenubuilder.exe", 0, REG_SZ, reinterpret_cast<const BYTE *>(L""), sizeof(wchar_t));
  RegCloseKey(key);
}

bool WineMenuBuilderDisabled() {
  wchar_t value[16];
  DWORD size = sizeof(value);
  // True only when the value exists as REG_SZ and is empty.
  return RegGetValueW(HKEY_CURRENT_USER, L"Software\\Wine\\DllOverrides", L"winemenubuilder.exe", RRF_RT_REG_SZ,
                      nullptr, value, &size) == ERROR_SUCCESS &&
         value[0] == 0;
}

bool ReadShellLink(const std::wstring &file, ShellLinkFields *out) {
  IShellLinkW *link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void **>(&link))))
    return false;
  IPersistFile *persist = nullptr;
  bool ok = SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&persist))) &&
            SUCCEEDED(persist->Load(file.c_str(), STGM_READ));
  // The fields in out are written only after the link file has loaded; on failure they keep
  // whatever they held before.
  if (ok) {
    wchar_t text[1024];
    // The buffer is cleared before each getter, so a getter that fails yields an empty field
    // instead of the previous one.
    text[0] = 0;
    // SLGP_RAWPATH returns the stored path without expanding environment variables.
    link->GetPath(text, 1024, nullptr, SLGP_RAWPATH);
    out->path = text;
    text[0] = 0;
    link->GetArguments(text, 1024);
    out->arguments = text;
    text[0] = 0;
    link->GetDescription(text, 1024);
    out->description = text;
    text[0] = 0;
    link->GetWorkingDirectory(text, 1024);
    out->workingDir = text;
    text[0] = 0;
    link->GetIconLocation(text, 1024, &out->iconIndex);
    out->icon = text;
  }
  if (persist != nullptr) persist->Release();
  link->Release();
  return ok;
}

}  // namespace zoltest
