// The start dialog: comment and script passes, introduction, licence,
// destination, and on Install the access test, the elevated re-launch or the
// installation itself, ending with the error summary or the dialog closing.
//
// Everything runs on the one user-interface thread: the extraction runs inside
// the Install handler, and the engine callbacks dispatch one message at a time,
// so this procedure is re-entered (Cancel) while its Install handler runs.
#include "installer/start_dialog.h"

#include <richedit.h>
#include <shellapi.h>

#include "archive/archive_reader.h"
#include "errors/error_reporter.h"
#include "errors/messages.h"
#include "extract/extraction_command.h"
#include "extract/extractor.h"
#include "fileio/file_handle.h"
#include "fileio/file_system.h"
#include "htmlview/html_comment_view.h"
#include "installer/command_line.h"
#include "installer/dialog_localization.h"
#include "installer/engine_callbacks.h"
#include "installer/gui_functions.h"
#include "installer/license_dialog.h"
#include "installer/installer_state.h"
#include "installer/script.h"
#include "resources/start_dialog_ids.h"

extern ExtractionCommand *extractionCommand;

namespace {

constexpr uint32_t kLogLimit = 4194304;

// Set once the dialog has been told to end.
bool startDialogEnded = false;
// Set when the dialog reaches its initialisation: it was made.
bool startDialogInitialised = false;

// Every ending of the dialog goes through here. The dialog is no longer the
// user's from this moment: nothing may wait for it (the fatal finish waits
// while mainDialog is set), and one ended during its initialisation is
// destroyed when that returns (StartDlgProc).
void EndStartDialog(HWND dialog, INT_PTR result) {
  InstallerState::mainDialog = nullptr;
  startDialogEnded = true;
  EndDialog(dialog, result);
}

// The comment is there but failed its checks: the installer itself is
// damaged. Installing without its script - another folder, no licence, no
// Setup - and ending with success would be worse than installing nothing, so
// the run ends like an installation whose files are corrupt: the summary, the
// dialog with its Close button, exit code 3.
void RefuseDamagedInstaller(HWND dialog) {
  ErrorReporter::SetExitCode(kExitCrc);
  InstallerState::loggedErrorCount++;
  InstallerState::okMeansClose = true;
  ShowDialogItem(dialog, IDC_START_BROWSE, false);
  ShowDialogItem(dialog, IDC_START_DESTINATION, false);
  SetDlgItemTextW(dialog, IDOK, GetMsg(MSG_CLOSE));
  MessageBoxW(dialog, GetMsg(MSG_FILES_CORRUPT), GetMsg(MSG_ERROR), MB_ICONWARNING);
}

void InitStartDialog(HWND dialog) {
  InstallerState::mainDialog = InstallerState::messageOwner = dialog;
  if (InstallerState::appIcon != nullptr)
    SendMessageW(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(InstallerState::appIcon));
  if (InstallerState::logoBitmap != nullptr)
    SendDlgItemMessageW(dialog, IDC_START_LOGO, STM_SETIMAGE, IMAGE_BITMAP,
                        reinterpret_cast<LPARAM>(InstallerState::logoBitmap));
  ScaleDialogBitmaps(dialog);
  SendDlgItemMessageW(dialog, IDC_START_INFO, EM_EXLIMITTEXT, 0, kLogLimit);

  wchar_t destination[1024];
  if (InstallerState::cmdDestination[0] != 0) {
    SetDlgItemTextW(dialog, IDC_START_DESTINATION, InstallerState::cmdDestination);
  } else {
    destination[0] = 0;
    GetWorkingDirectory(destination, 1024);
    SetDlgItemTextW(dialog, IDC_START_DESTINATION, destination);
  }
  EnablePathAutoComplete(GetDlgItem(dialog, IDC_START_DESTINATION));
  InstallerState::logVisible = false;

  if (!LoadArchiveComment(InstallerState::modulePath, &InstallerState::scriptText,
                          &InstallerState::scriptLength)) {
    RefuseDamagedInstaller(dialog);
    return;
  }
  if (InstallerState::scriptLength > 0)
    ExecuteScriptPass(dialog, InstallerState::scriptText, PassSettings);

  HWND info = GetDlgItem(dialog, IDC_START_INFO);
  if (!InstallerState::logVisible) {
    wchar_t intro[(MSG_DEFAULT_INTRO_LAST - MSG_DEFAULT_INTRO_FIRST + 1) * 513 + 1];
    size_t used = 0;
    intro[0] = 0;
    for (uint32_t id = MSG_DEFAULT_INTRO_FIRST; id <= MSG_DEFAULT_INTRO_LAST; id++) {
      if (id == MSG_DEFAULT_INTRO_FIRST && !InstallerState::hasSetupCommand) continue;
      if (id == MSG_DEFAULT_INTRO_FIRST + 1 && InstallerState::hasSetupCommand) continue;
      AppendBounded(intro, sizeof(intro) / sizeof(intro[0]), &used, L" ");
      AppendBounded(intro, sizeof(intro) / sizeof(intro[0]), &used, GetMsg(id));
    }
    if (InstallerState::silentMode == 0 && InstallerState::startView != nullptr)
      InstallerState::startView->ShowText(InstallerState::instance, info, intro);
  }
  if (!InstallerState::hasSetupCommand) {
    SetDlgItemTextW(dialog, IDC_START_PROGRESS_CAPTION, GetMsg(MSG_EXTRACTION_PROGRESS));
    SetDlgItemTextW(dialog, IDOK, GetMsg(MSG_EXTRACT_BUTTON));
  }

  if (InstallerState::scriptLength > 0) {
    ExecuteScriptPass(dialog, InstallerState::scriptText, PassIntro);
    if (InstallerState::introText != nullptr) {
      // A line logged while the comment was read (a damaged header before
      // it) stays in view: the page would hide the log, and every later line
      // with it.
      if (InstallerState::silentMode == 0 && !InstallerState::logVisible &&
          InstallerState::startView != nullptr)
        InstallerState::startView->ShowText(InstallerState::instance, info, InstallerState::introText);
      HeapFree(GetProcessHeap(), 0, InstallerState::introText);
      InstallerState::introText = nullptr;
    }
    if (InstallerState::silentMode != 1) {
      SetForegroundWindow(dialog);
      if (!InstallerState::isElevatedCopy &&
          DialogBoxParamW(InstallerState::instance, L"LICENSEDLG", nullptr, LicenseDlgProc, 0) == 0) {
        InstallerState::userCancelled = true;
        EndStartDialog(dialog, 1);
        return;
      }
    }
    ExecuteScriptPass(dialog, InstallerState::scriptText, PassTempFolder);
    // The TempMode question answered No: the pass has cancelled the run.
    if (InstallerState::keepTempFolder) {
      EndStartDialog(dialog, 1);
      return;
    }
  }
  if (InstallerState::silentMode == 2) EnableWindow(GetDlgItem(dialog, IDC_START_DESTINATION), FALSE);
  if (InstallerState::tempMode) {
    EnableWindow(GetDlgItem(dialog, IDC_START_BROWSE), FALSE);
    EnableWindow(GetDlgItem(dialog, IDC_START_DESTINATION), FALSE);
  }
  if (InstallerState::silentMode != 0 && !InstallerState::userCancelled) {
    if (InstallerState::silentMode == 1)
      SendMessageW(dialog, WM_COMMAND, IDOK, 0);
    else
      PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  }
}

// The hand-over block, held open until the elevated copy has ended: the copy
// reads it at its start, which on a slow machine may come late.
HANDLE handOverBlock = nullptr;
// The copy was started (its process handle may still be missing).
bool elevatedCopyStarted = false;

// The longest the block is kept for a copy that cannot be waited for: as long
// as a copy was ever given to open it.
constexpr DWORD kHandOverWithoutProcessMs = 10500;

// Starts this program again elevated, handing over the command line; true
// when the copy runs, or may run.
bool RelaunchElevated(HWND dialog, const wchar_t *destination) {
  wchar_t program[1024];
  program[0] = 0;
  GetModuleFileNameW(nullptr, program, 1024);
  program[1023] = 0;

  HANDLE block = nullptr;
  wchar_t key[64];
  key[0] = 0;
  const wchar_t *commandLine = GetCommandLineW();
  CreateHandOverBlock(commandLine != nullptr ? commandLine : L"", &block, key);

  wchar_t parameters[4096];
  if (BuildElevatedParameters(destination, InstallerState::cmdPassword, InstallerState::cmdSetupArgs,
                              key, parameters, 4096)) {
    SHELLEXECUTEINFOW info;
    ZeroMemory(&info, sizeof(info));
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.hwnd = dialog;
    info.lpVerb = L"runas";
    info.lpFile = program;
    info.lpParameters = parameters;
    info.lpDirectory = L".";
    info.nShow = SW_SHOWNORMAL;
    // Started without a process handle, the copy may still be installing: it
    // is not a refusal, though it cannot be waited for.
    if (elevatedStart(&info)) {
      InstallerState::elevatedProcess = info.hProcess;
      handOverBlock = block;
      elevatedCopyStarted = true;
      return true;
    }
  }
  if (block != nullptr) CloseHandle(block);
  return false;
}

void RunInstallation(HWND dialog, const wchar_t *destination) {
  SaveDestinationPath(destination);
  InstallerState::extractionRunning = 1;
  ShowDialogItem(dialog, IDC_START_BROWSE, false);
  ShowDialogItem(dialog, IDC_START_DESTINATION, false);
  EnableDialogItem(dialog, IDOK, false);
  ShowDialogItem(dialog, IDC_START_LINE, true);
  HWND label = GetDlgItem(dialog, IDC_START_LABEL);
  SetWindowTextW(label, L"");
  // A file name with an ampersand shows it as it is.
  SetWindowLongW(label, GWL_STYLE, GetWindowLongW(label, GWL_STYLE) | SS_NOPREFIX);

  ExecuteScriptPass(dialog, InstallerState::scriptText, PassPresetup);
  ExecuteScriptPass(dialog, InstallerState::scriptText, PassDelete);
  ExtractOwnArchive(InstallerState::modulePath);
  ExecuteScriptPass(dialog, InstallerState::scriptText, PassShortcut);
  if (!InstallerState::userCancelled && InstallerState::loggedErrorCount == 0)
    ExecuteScriptPass(nullptr, InstallerState::scriptText, PassSetup);

  EnableDialogItem(dialog, IDOK, true);
  InstallerState::extractionRunning = 0;
  if (InstallerState::loggedErrorCount > 0 && !InstallerState::userCancelled) {
    InstallerState::okMeansClose = true;
    SetDlgItemTextW(dialog, IDOK, GetMsg(MSG_CLOSE));
    uint32_t text = ErrorReporter::exitCode == kExitCreate ? MSG_FILES_NOT_CREATED
                    : ErrorReporter::exitCode == kExitCrc  ? MSG_FILES_CORRUPT
                                                           : MSG_ERRORS_ENCOUNTERED;
    MessageBoxW(dialog, GetMsg(text), GetMsg(MSG_ERROR), MB_ICONWARNING);
  } else {
    EndStartDialog(dialog, 1);
  }
}

// The Install handler proper: the access test, then the installation, the
// re-launch or the inaccessible-folder box.
// destination: the folder's text in a 1,024-character buffer (temporary-folder
// mode puts the new folder's name there).
void InstallOrRelaunch(HWND dialog, wchar_t *destination) {
  HWND info = GetDlgItem(dialog, IDC_START_INFO);
  if (InstallerState::loggedErrorCount == 0) {
    SendMessageW(info, EM_SETSEL, 0, -1);
    SendMessageW(info, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
  }
  SetFocus(info);

  if (InstallerState::tempMode) {
    AppendLogLine(false, GetMsg(MSG_EXTRACTING_TO_TEMP));
  } else {
    wchar_t quoted[1026];
    size_t used = 0;
    quoted[0] = 0;
    AppendBounded(quoted, 1024, &used, destination);
    wchar_t line[1024];
    wsprintfW(line, GetMsg(MSG_EXTRACTING_TO), QuoteIfHasSpaces(quoted));
    line[1023] = 0;
    AppendLogLine(false, line);
  }

  bool needElevation = false;
  // The temporary folder is made here, exclusively and under a name nobody
  // held before, so that only a folder of this run is ever removed.
  bool tempFolderMade = !InstallerState::tempMode || CreateTempFolder(destination, 1024);
  if (tempFolderMade && !BuildFolderPathWide(destination, false)) {
    DWORD error = GetLastError();
    if (error == ERROR_ACCESS_DENIED || error == ERROR_PATH_NOT_FOUND) needElevation = true;
  }
  bool accessible = tempFolderMade && SetWorkingDirectory(destination);
  if (!accessible && GetLastError() == ERROR_ACCESS_DENIED) needElevation = true;
  if (accessible && !InstallerState::isElevatedCopy) {
    wchar_t testName[64];
    wsprintfW(testName, L"__tmp_zol_sfx_access_check_%u", unsigned(GetTickCount()));
    FileHandle test;
    accessible = test.Create(nullptr, testName, true);
    if (!accessible && GetLastError() == ERROR_ACCESS_DENIED) needElevation = true;
    // Leaving the scope closes and deletes the test file.
  }
  if (accessible) {
    RunInstallation(dialog, destination);
    return;
  }
  if (InstallerState::isElevatedCopy) needElevation = false;
  if (needElevation && RelaunchElevated(dialog, destination)) {
    EndStartDialog(dialog, 0);
    return;
  }
  wchar_t text[1024];
  wsprintfW(text, L"\"%s\"\n%s", destination, GetMsg(MSG_FOLDER_NOT_ACCESSIBLE));
  text[1023] = 0;
  ErrorReporter::SetExitCode(kExitWarning);
  MessageBoxW(dialog, text, GetMsg(MSG_ERROR), MB_ICONWARNING);
  InstallerState::loggedErrorCount++;
  EndStartDialog(dialog, 0);
}

void OnInstall(HWND dialog) {
  wchar_t destination[1024];
  destination[0] = 0;
  GetDlgItemTextW(dialog, IDC_START_DESTINATION, destination, 1024);
  if (InstallerState::okMeansClose) {
    if (InstallerState::finished) InstallerState::userCancelled = true;
    EndStartDialog(dialog, 1);
    return;
  }
  // The callbacks of a running installation, and its message boxes, dispatch
  // queued messages: a second click that was queued before the button was
  // disabled (a double click) reaches this handler again, and would run the
  // whole installation once more inside the first.
  static bool installing = false;
  if (installing) return;
  installing = true;
  InstallOrRelaunch(dialog, destination);
  installing = false;
}

void OnCancel(HWND dialog) {
  InstallerState::mainDialog = nullptr;
  InstallerState::userCancelled = true;
  if (InstallerState::extractionRunning != 0 && InstallerState::loggedErrorCount > 0) return;
  EndStartDialog(dialog, 0);
}

void OnBrowse(HWND dialog) {
  wchar_t folder[1024];
  folder[0] = 0;
  if (BrowseForFolder(dialog, GetMsg(MSG_SELECT_DEST_FOLDER), folder))
    SetDlgItemTextW(dialog, IDC_START_DESTINATION, folder);
}

}  // namespace

INT_PTR CALLBACK StartDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  DialogLocalizationHook(dialog, message, wParam, lParam, L"STARTDLG");
  switch (message) {
    case WM_INITDIALOG:
      startDialogInitialised = true;
      startDialogEnded = false;
      InitStartDialog(dialog);
      // Ended before it was ever shown (licence declined, TempMode question
      // answered No, a silent installation done). Some systems' dialog code
      // still shows a dialog with a visible template once its initialisation
      // returns, ended or not; gone already, it never flashes (nor waits for
      // the screen to take it down again).
      if (startDialogEnded) DestroyWindow(dialog);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          OnInstall(dialog);
          return TRUE;
        case IDCANCEL:
          OnCancel(dialog);
          return TRUE;
        case IDC_START_BROWSE:
          OnBrowse(dialog);
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

wchar_t *QuoteIfHasSpaces(wchar_t *text) {
  size_t length = wcslen(text);
  bool blank = false;
  for (size_t i = 0; i < length; i++) blank = blank || text[i] == L' ';
  if (blank && text[0] != L'"' && text[length - 1] != L'"') QuoteInPlace(text);
  return text;
}

void ExtractOwnArchive(const wchar_t *modulePath) {
  PrepareArchiveOperation();
  ExtractionCommand *command = extractionCommand;
  command->commandLetter = 'X';
  command->fileMasks->AddNarrow("*");
  command->AddArchiveName(nullptr, modulePath);
  command->modifiedTimeMode = 4;
  command->createdTimeMode = 4;
  command->accessedTimeMode = 4;
  command->freshenOnly = InstallerState::freshenOnly;
  command->updateNewer = InstallerState::updateNewer;
  Extractor extractor;
  extractor.ProcessAllArchives(command);
}

ScriptAllocFunction scriptCopyAlloc = [](size_t bytes) { return HeapAlloc(GetProcessHeap(), 0, bytes); };

bool LoadArchiveComment(const wchar_t *modulePath, wchar_t **text, uint32_t *length) {
  PrepareArchiveOperation();
  ArchiveReader reader(nullptr);
  if (!reader.OpenAndVerify(nullptr, modulePath)) return true;
  GrowableArray<uint8_t> narrow;
  GrowableArray<wchar_t> wide;
  if (!reader.ReadComment(&narrow, &wide)) return reader.serviceDataDamaged == 0;
  uint32_t n = wide.size;
  while (n > 0 && wide.data[n - 1] == 0) n--;
  wchar_t *copy = static_cast<wchar_t *>(scriptCopyAlloc((size_t(n) + 1) * sizeof(wchar_t)));
  // Going on without the script would install elsewhere and without its
  // steps: like every allocation, this one is fatal when it fails.
  if (copy == nullptr) ErrorReporter::FailOutOfMemory();
  for (uint32_t i = 0; i < n; i++) copy[i] = wide.data[i];
  copy[n] = 0;
  *text = copy;
  *length = n;
  return true;
}

bool StartDialogInitialised() { return startDialogInitialised; }

bool ElevatedCopyStarted() { return elevatedCopyStarted; }

void AwaitElevatedCopy() {
  if (!elevatedCopyStarted) return;
  HANDLE copy = InstallerState::elevatedProcess;
  // The installation was the copy's: a silent deployment must learn its
  // outcome, not the parent's; one that cannot be learnt is no success.
  int32_t outcome = kExitFatal;
  if (copy != nullptr) {
    WaitForProcess(copy);
    DWORD code;
    if (WaitForSingleObject(copy, 0) == WAIT_OBJECT_0 && GetExitCodeProcess(copy, &code) &&
        IsProgramExitCode(code))
      outcome = int32_t(code);
    CloseHandle(copy);
    InstallerState::elevatedProcess = nullptr;
  } else {
    // Nothing to wait on: the block stays as long as a copy was ever given.
    PauseDroppingMessages(kHandOverWithoutProcessMs);
  }
  if (handOverBlock != nullptr) CloseHandle(handOverBlock);
  handOverBlock = nullptr;
  elevatedCopyStarted = false;
  ErrorReporter::exitCode = outcome;
}

ElevatedStartFunction elevatedStart = ShellExecuteExW;
