// A fresh, empty folder for one test, made the current directory while the
// test runs and removed with everything in it afterwards.
//
// Its name is fixed (not random) so that a death test's child process, which
// runs the test body again, works in the same folder as its parent.
#pragma once

#include <windows.h>

#include <string>

namespace scratch {

inline void RemoveTree(const std::wstring &path) {
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileW((path + L"\\*").c_str(), &data);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = data.cFileName;
      if (name == L"." || name == L"..") continue;
      std::wstring full = path + L"\\" + name;
      SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(full);
      } else {
        DeleteFileW(full.c_str());
      }
    } while (FindNextFileW(h, &data));
    FindClose(h);
  }
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  RemoveDirectoryW(path.c_str());
}

inline bool Exists(const std::wstring &path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

inline std::wstring TempRoot() {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  std::wstring root = temp;
  if (!root.empty() && root.back() == L'\\') root.pop_back();
  return root;
}

}  // namespace scratch

class ScratchFolder {
 public:
  explicit ScratchFolder(const wchar_t *tag) {
    GetCurrentDirectoryW(MAX_PATH, previous_);
    path_ = scratch::TempRoot() + L"\\zol_" + tag;
    scratch::RemoveTree(path_);
    CreateDirectoryW(path_.c_str(), nullptr);
    SetCurrentDirectoryW(path_.c_str());
  }
  ~ScratchFolder() {
    SetCurrentDirectoryW(previous_);
    scratch::RemoveTree(path_);
  }
  const std::wstring &path() const { return path_; }
  std::wstring operator/(const std::wstring &name) const { return path_ + L"\\" + name; }

 private:
  std::wstring path_;
  wchar_t previous_[MAX_PATH];
};
