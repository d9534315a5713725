// The engine callbacks as the start dialog implements them: error lines in the
// log, the current-file line, the progress bar, one-message pumping and the
// finish after a fatal error. They run on the user-interface thread inside
// the Install handler and act on InstallerState::mainDialog; once the user has
// closed the dialog (null) the window calls do nothing.
#include "installer/engine_callbacks.h"

#include <richedit.h>
#include <commctrl.h>

#include "core/codepage.h"
#include "errors/messages.h"
#include "htmlview/html_comment_view.h"
#include "installer/installer_state.h"
#include "installer/script.h"
#include "resources/start_dialog_ids.h"

namespace {

constexpr COLORREF kErrorColour = RGB(160, 0, 0);

// Least time between two looks at the message queue.
constexpr DWORD kPumpIntervalMs = 10;

// The percentage last sent to the progress bar; -1 before the first.
int32_t shownPercent = -1;

}  // namespace

void AppendLogLine(bool bold, const wchar_t *text) {
  HWND log = GetDlgItem(InstallerState::mainDialog, IDC_START_INFO);
  if (!InstallerState::logVisible) {
    if (InstallerState::startView != nullptr) InstallerState::startView->DestroyViewWindow();
    ShowWindow(log, SW_SHOW);
    SendMessageW(log, EM_SETSEL, 0, -1);
    SendMessageW(log, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
    InstallerState::logVisible = true;
  }
  SendMessageW(log, EM_SETSEL, 100000000, 100000000);
  CHARFORMATW format;
  ZeroMemory(&format, sizeof(format));
  format.cbSize = sizeof(format);
  SendMessageW(log, EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format));
  format.bPitchAndFamily = 0;
  format.dwMask = CFM_BOLD;
  if (bold) {
    format.dwEffects = (format.dwEffects | CFE_BOLD) & ~DWORD(CFE_AUTOCOLOR);
    format.crTextColor = kErrorColour;
    format.dwMask = CFM_BOLD | CFM_COLOR;
  }
  SendMessageW(log, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
  SendMessageW(log, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text));
  SendMessageW(log, EM_SETSEL, 100000000, 100000000);
  if (bold) {
    format.dwEffects = (format.dwEffects & ~DWORD(CFE_BOLD)) | CFE_AUTOCOLOR;
    SendMessageW(log, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
  }
  SendMessageW(log, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L"\r\n"));
}

uint32_t ProgressPercent(uint64_t done, uint64_t total) {
  if (done > 1000000) {
    done >>= 8;
    total >>= 8;
  }
  if (total == 0) return 0;
  if (total < done) return 100;
  return uint32_t(done * 100 / total);
}

void SetProgressPosition(uint64_t done, uint64_t total) {
  // Called for every block of data: a message to the control only when the
  // bar would move keeps the dialog's cost off the decoding.
  int32_t percent = int32_t(ProgressPercent(done, total));
  if (percent == shownPercent) return;
  shownPercent = percent;
  SendDlgItemMessageW(InstallerState::mainDialog, IDC_START_PROGRESS, PBM_SETPOS, WPARAM(percent), 0);
}

wchar_t *QuoteInPlace(wchar_t *text) {
  size_t length = wcslen(text);
  text[length + 2] = 0;
  text[length + 1] = L'"';
  for (size_t i = length; i > 0; i--) text[i] = text[i - 1];
  text[0] = L'"';
  return text;
}

namespace {

// One line of at most 1,023 characters: longer text is cut, never overrun.
void FormatLine(wchar_t (&text)[1024], const wchar_t *format, va_list args) {
  wvsprintfW(text, format, args);
  text[1023] = 0;
}

}  // namespace

void ReportMessage(const wchar_t *, const wchar_t *format, ...) {
  if (InstallerState::userCancelled || format == nullptr || format[0] == 0) return;
  DWORD lastError = GetLastError();
  wchar_t text[1024];
  va_list args;
  va_start(args, format);
  FormatLine(text, format, args);
  va_end(args);
  LogError(L"%s", text);
  if (lastError != 0) SetLastError(lastError);
}

void LogError(const wchar_t *format, ...) {
  if (format == nullptr) {
    InstallerState::loggedErrorCount++;
    return;
  }
  if (format[0] == 0) return;
  wchar_t text[1024];
  va_list args;
  va_start(args, format);
  FormatLine(text, format, args);
  va_end(args);
  AppendLogLine(true, text);
  InstallerState::loggedErrorCount++;
}

bool ShowExtractingFileName(const char *narrowName, const wchar_t *wideName, bool, bool,
                            bool skipping) {
  wchar_t name[1024];
  NamePairToWide(narrowName, wideName, name, 1024);
  wchar_t line[1024];
  wsprintfW(line, GetMsg(skipping ? MSG_SKIPPING : MSG_EXTRACTING), name);
  line[1023] = 0;
  SetDlgItemTextW(InstallerState::mainDialog, IDC_START_LABEL, line);
  PumpOneMessage();
  return !InstallerState::userCancelled;
}

void ReportDataProgress(uint64_t, uint64_t, uint64_t done, uint64_t total) {
  SetProgressPosition(done, total);
  PumpOneMessage();
}

void PumpOneMessage() {
  // A look at the queue is a round trip to the window system, and the engine
  // calls this for every block it reads or writes - far more often than
  // anyone clicks or a window needs repainting. A look every 10 ms keeps the
  // dialog responsive at a negligible cost.
  static DWORD lastLook = 0;
  DWORD now = GetTickCount();
  if (now - lastLook < kPumpIntervalMs) return;
  lastLook = now;
  MSG msg;
  if (PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE) && GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void FinishAfterFatalError() {
  InstallerState::okMeansClose = true;
  HWND dialog = InstallerState::mainDialog;
  if (dialog != nullptr) SetDlgItemTextW(dialog, IDCANCEL, GetMsg(MSG_CLOSE));
  InstallerState::extractionRunning = 0;
  InstallerState::finished = true;
  if (dialog != nullptr) {
    ShowWindow(dialog, SW_SHOWNORMAL);
    if ((InstallerState::scriptLength == 0 && !InstallerState::logVisible) ||
        InstallerState::loggedErrorCount == 0)
      SendMessageW(dialog, WM_COMMAND, IDOK, 0);
    // The user reads the log and closes the dialog (OK or Close): one message
    // at a time as the pump gives them, but asleep until the next one comes,
    // not spinning a processor while the person reads. A quit message, which
    // the pump would drop as well, does not end the wait.
    while (InstallerState::mainDialog != nullptr) {
      MSG msg;
      BOOL got = GetMessageW(&msg, nullptr, 0, 0);
      if (got == -1) break;
      if (got != 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
  }
  if (InstallerState::tempMode) RemoveTempFolder();
}
