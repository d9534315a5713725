// Placeholder engine callbacks until the start dialog exists.
#include "installer/installer_state.h"

// Until the dialogs exist the callbacks show nothing and answer for the user.
void ReportMessage(const wchar_t *, const wchar_t *, ...) {}
void LogError(const wchar_t *, ...) {}
bool ShowExtractingFileName(const char *, const wchar_t *, bool, bool, bool) {
  return !InstallerState::userCancelled;
}
void ReportDataProgress(uint64_t, uint64_t, uint64_t, uint64_t) {}
void FinishAfterFatalError() {}
void PumpOneMessage() {
  MSG msg;
  if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}
