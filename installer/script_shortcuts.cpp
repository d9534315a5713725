// Shortcut files through the shell-link interfaces, and the special folders
// they go into.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include "installer/script.h"

// Each optional setting is applied only when its pointer is not null; the result is true only when
// the link file was saved, while failures of the setters are not checked.
bool CreateShortcut(const wchar_t *target, const wchar_t *linkFile, const wchar_t *workingDir,
                    const wchar_t *description, const wchar_t *icon, const wchar_t *arguments) {
  IShellLinkW *link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void **>(&link))))
    return false;
  link->SetPath(target);
  if (description != nullptr) link->SetDescription(description);
  if (icon != nullptr) link->SetIconLocation(icon, 0);
  if (arguments != nullptr) link->SetArguments(arguments);
  if (workingDir != nullptr) link->SetWorkingDirectory(workingDir);

  bool saved = false;
  IPersistFile *file = nullptr;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file)))) {
    // TRUE makes linkFile the shell link's current file once it is saved.
    saved = SUCCEEDED(file->Save(linkFile, TRUE));
    file->Release();
  }
  link->Release();
  return saved;
}

// path receives the folder through SHGetPathFromIDListW, so it needs at least MAX_PATH characters;
// the result is false with an empty path when the allocator, the folder location or its conversion
// to a file-system path fails.
bool GetSpecialFolderPath(wchar_t *path, int csidl) {
  path[0] = 0;
  IMalloc *allocator = nullptr;
  if (FAILED(SHGetMalloc(&allocator))) return false;
  LPITEMIDLIST items = nullptr;
  if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, csidl, &items)) && items != nullptr) {
    if (!SHGetPathFromIDListW(items, path)) path[0] = 0;
    // The item list from SHGetSpecialFolderLocation is released with the shell allocator.
    allocator->Free(items);
  }
  allocator->Release();
  return path[0] != 0;
}
