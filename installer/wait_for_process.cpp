// Waiting for a started program (a Setup or Presetup program, the elevated
// copy) on the user-interface thread.
#include "installer/installer_state.h"

// Polls every 10 ms. Queued messages are dropped, not dispatched: no dialog
// handler may run while the other process owns the installation, yet the
// queue must not fill up.
void WaitForProcess(HANDLE process) {
  while (WaitForSingleObject(process, 10) == WAIT_TIMEOUT) {
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
  }
}
