// The destination remembered in the registry: one value per default path
// under HKCU "Software\Tavlok SFX", written at Install when SavePath is on and
// proposed by the next run's Path command.
#include <windows.h>
#include <string.h>

#include "core/text.h"
#include "installer/installer_state.h"
#include "installer/script.h"

// Both SaveDestinationPath and LoadSavedDestinationPath open this one key, so a value written by
// one run is the value the next run reads back.
static const wchar_t kSavedPathKey[] = L"Software\\Tavlok SFX";

// Turns a path into a value name by replacing ':', '\' and '/' with '%', so "C:\Apps" becomes
// "C%%Apps"; at most 1023 characters are copied, so name needs room for 1024.
void MakeSavePathValueName(wchar_t *name, const wchar_t *path) {
  size_t i = 0;
  for (; path[i] != 0 && i < 1023; i++) {
    wchar_t c = path[i];
    name[i] = c == ':' || c == '\\' || c == '/' ? wchar_t('%') : c;
  }
  name[i] = 0;
}

void SaveDestinationPath(const wchar_t *destination) {
  // The value is named after the script's default path, not after the chosen destination, so the
  // next run with the same default path finds it.
  if (!InstallerState::savePathEnabled || InstallerState::scriptDefaultPath[0] == 0) return;
  wchar_t valueName[1024];
  MakeSavePathValueName(valueName, InstallerState::scriptDefaultPath);
  HKEY key;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kSavedPathKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return;
  // The byte count includes the terminating zero, so the stored string reads back terminated.
  RegSetValueExW(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE *>(destination),
                 DWORD((wcslen(destination) + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

// path is both the lookup key (the default path) and the result; on any failure it is left as it
// came in.
void LoadSavedDestinationPath(wchar_t *path, size_t capacity) {
  if (!InstallerState::savePathEnabled) return;
  wchar_t valueName[1024];
  MakeSavePathValueName(valueName, path);
  HKEY key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kSavedPathKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return;
  wchar_t data[1024];
  DWORD size = sizeof(data);
  DWORD type;
  if (RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE *>(data), &size) ==
      ERROR_SUCCESS) {
    // Registry data need not end in a zero: the byte size becomes characters (10 bytes give 5) and
    // is clamped to 1023 so the terminator always fits.
    size_t chars = size / sizeof(wchar_t);
    if (chars > 1023) chars = 1023;
    data[chars] = 0;
    CopyBounded(path, data, capacity);
  }
  RegCloseKey(key);
}
