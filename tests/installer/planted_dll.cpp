// A DLL planted beside an installer under a system DLL's name (riched20.dll,
// riched32.dll): when any process loads it, it leaves the file
// "planted-dll-loaded" in its own folder.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  wchar_t path[1024];
  DWORD n = GetModuleFileNameW(instance, path, 1000);
  while (n > 0 && path[n - 1] != L'\\' && path[n - 1] != L'/') n--;
  lstrcpyW(path + n, L"planted-dll-loaded");
  HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  return TRUE;
}
