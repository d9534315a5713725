// Entry point of the installer module.
//
// The dialogs and the script interpreter are not built yet: the module starts,
// records its own module and path, and ends with the error reporter's code.
#include "installer/installer_state.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
  InstallerState::instance = instance;
  InstallerState::resourceModule = instance;
  GetModuleFileNameW(nullptr, InstallerState::modulePath, 1024);
  ExitProcess(0);
}

// Until the dialogs exist the callbacks do nothing visible.
void ReportMessage(const wchar_t *, const wchar_t *, ...) {}
void LogError(const wchar_t *, ...) {}
bool ShowExtractingFileName(const char *, const wchar_t *, bool, bool, bool) { return !InstallerState::userCancelled; }
void ReportDataProgress(uint64_t, uint64_t, uint64_t, uint64_t) {}
char AskOverwrite(char *, wchar_t *, uint32_t, uint32_t, uint32_t) { return 'Y'; }
bool AskPasswordForwarder(int, const char *, const wchar_t *, wchar_t *, uint32_t) { return false; }
void FinishAfterFatalError() {}
void PumpOneMessage() {
  MSG msg;
  if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}
