// Entry point of the installer module and the life of the process.
//
// The entry point builds the program-wide objects in place, in a fixed order -
// the lead-byte table, the error reporter, the translation table, the
// extraction command - and hands over to InstallerMain, which prepares the
// process, runs the start dialog (the whole installation happens inside it),
// cleans up and ends the process. Nothing is ever destroyed: the process
// always ends through ExitProcess.
#include <new>

#include <windows.h>
#include <commctrl.h>
#include <ole2.h>
#include <shlobj.h>

#include "core/dbcs_table.h"
#include "errors/error_reporter.h"
#include "errors/language_table.h"
#include "extract/extraction_command.h"
#include "htmlview/html_comment_view.h"
#include "installer/command_line.h"
#include "installer/gui_functions.h"
#include "installer/installer_state.h"
#include "installer/script.h"
#include "installer/start_dialog.h"

// Storage of the one extraction command; built in place, never destroyed.
alignas(ExtractionCommand) static unsigned char extractionCommandStorage[sizeof(ExtractionCommand)];
ExtractionCommand *extractionCommand;

namespace {

// The rich-edit libraries, the common controls and the shell's allocator,
// held for the dialogs' lifetime.
class UiLibraries {
 public:
  UiLibraries() : richEdit32(nullptr), richEdit20(nullptr), shellAllocator(nullptr) {
    LoadRichEditLibraries(&richEdit32, &richEdit20);
    INITCOMMONCONTROLSEX controls;
    controls.dwSize = 8;
    controls.dwICC = 0x7FF;
    InitCommonControlsEx(&controls);
    if (FAILED(SHGetMalloc(&shellAllocator))) shellAllocator = nullptr;
  }
  ~UiLibraries() {
    if (richEdit32 != nullptr) FreeLibrary(richEdit32);
    if (richEdit20 != nullptr) FreeLibrary(richEdit20);
    if (shellAllocator != nullptr) shellAllocator->Release();
  }

  HMODULE richEdit32;
  HMODULE richEdit20;

 private:
  IMalloc *shellAllocator;
};

// "sfxcmd" for the programs this installer starts: the command line this
// installation began with.
void SetSfxCommand(const wchar_t *commandLine) {
  if (!InstallerState::isElevatedCopy) {
    SetEnvironmentVariableW(L"sfxcmd", commandLine);
    return;
  }
  // The elevated copy takes its parent's command line from the hand-over
  // block; without one "sfxcmd" stays unset.
  static wchar_t parentCommand[kHandOverMaxText + 1];
  if (ReadHandOverBlock(handOverKey, parentCommand, kHandOverMaxText + 1))
    SetEnvironmentVariableW(L"sfxcmd", parentCommand);
}

[[noreturn]] void InstallerMain() {
  RestrictDllSearchPath(true);
  OleInitialize(nullptr);
  dbcsTable.Init();
  const wchar_t *commandLine = GetCommandLineW();
  if (commandLine != nullptr && commandLine[0] != 0) {
    ParseCommandLine(commandLine);
    SetSfxCommand(commandLine);
  }
  GetModuleFileNameW(nullptr, InstallerState::modulePath, 1024);
  InstallerState::modulePath[1023] = 0;
  SetEnvironmentVariableW(L"sfxname", InstallerState::modulePath);
  InstallerState::instance = InstallerState::resourceModule = GetModuleHandleW(nullptr);
  InstallerState::appIcon = LoadIconW(InstallerState::instance, MAKEINTRESOURCEW(100));
  InstallerState::logoBitmap = LoadBitmapW(InstallerState::resourceModule, MAKEINTRESOURCEW(101));
  {
    UiLibraries libraries;
    languageTable.Init(InstallerState::modulePath);
    {
      HtmlCommentView startView;
      HtmlCommentView licenseView;
      startView.displayScalePercent = ScaleByDpiX(100);
      licenseView.displayScalePercent = ScaleByDpiX(100);
      InstallerState::startView = &startView;
      InstallerState::licenseView = &licenseView;
      // -1 with the dialog never initialised: it could not be created (a
      // missing rich-edit library, say), and nothing was installed. A dialog
      // destroyed at the end of its own initialisation also gives -1.
      if (DialogBoxParamW(InstallerState::instance, L"STARTDLG", nullptr, StartDlgProc, 0) == -1 &&
          !StartDialogInitialised())
        ErrorReporter::SetExitCode(kExitFatal);
      InstallerState::licenseView = nullptr;
      InstallerState::startView = nullptr;
      // Leaving the scope destroys the licence view, then the start view.
    }
  }
  // The temporary folder may hold the installation an elevated copy is still
  // running: it goes only once the copy has ended.
  if (!ElevatedCopyStarted() && InstallerState::tempMode) RemoveTempFolder();
  SecureZeroMemory(InstallerState::enteredPassword, sizeof(InstallerState::enteredPassword));
  if (InstallerState::scriptLength > 0) {
    HeapFree(GetProcessHeap(), 0, InstallerState::scriptText);
    InstallerState::scriptText = nullptr;
  }
  if (InstallerState::logoBitmap != nullptr) DeleteObject(InstallerState::logoBitmap);
  if (ErrorReporter::exitCode == kExitSuccess && InstallerState::userCancelled)
    ErrorReporter::SetExitCode(kExitUserCancel);
  InstallerState::userCancelled = true;
  if (ElevatedCopyStarted()) {
    AwaitElevatedCopy();
    if (InstallerState::tempMode) RemoveTempFolder();
  }
  OleUninitialize();
  ExitProcess(uint32_t(ErrorReporter::exitCode));
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  new (&dbcsTable) DbcsTable();
  ErrorReporter::Reset();
  new (&languageTable) LanguageTable();
  extractionCommand = new (extractionCommandStorage) ExtractionCommand();
  InstallerMain();
}
