// Waiting for a started program (a Setup or Presetup program, the elevated
// copy) on the user-interface thread.
#include "installer/installer_state.h"

// Both waits poll every 10 ms. Queued messages are dropped, not dispatched:
// no dialog handler may run while the other process owns the installation,
// yet the queue must not fill up.
namespace {

void DropQueuedMessage() {
  MSG msg;
  PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
}

}  // namespace

void WaitForProcess(HANDLE process) {
  while (WaitForSingleObject(process, 10) == WAIT_TIMEOUT) DropQueuedMessage();
}

void PauseDroppingMessages(DWORD ms) {
  DWORD start = GetTickCount();
  while (GetTickCount() - start < ms) {
    Sleep(10);
    DropQueuedMessage();
  }
}
