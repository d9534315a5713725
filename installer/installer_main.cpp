// Entry point of the installer module.
//
// The entry point builds the program-wide objects in place, in a fixed order -
// the lead-byte table, the error reporter, the translation table, the
// extraction command - and hands over to InstallerMain. Nothing is ever
// destroyed: the process always ends through ExitProcess with the error
// reporter's exit code.
//
// The dialogs and the script interpreter are not built yet: InstallerMain
// records the module, its path and its resources and ends at once.
#include <new>

#include "core/dbcs_table.h"
#include "errors/error_reporter.h"
#include "errors/language_table.h"
#include "extract/extraction_command.h"
#include "installer/installer_state.h"

// Storage of the one extraction command; built in place, never destroyed.
alignas(ExtractionCommand) static unsigned char extractionCommandStorage[sizeof(ExtractionCommand)];
ExtractionCommand *extractionCommand;

[[noreturn]] static void InstallerMain() {
  dbcsTable.Init();
  GetModuleFileNameW(nullptr, InstallerState::modulePath, 1024);
  InstallerState::instance = InstallerState::resourceModule = GetModuleHandleW(nullptr);
  ExitProcess(uint32_t(ErrorReporter::exitCode));
}

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  new (&dbcsTable) DbcsTable();
  ErrorReporter::Reset();
  new (&languageTable) LanguageTable();
  extractionCommand = new (extractionCommandStorage) ExtractionCommand();
  InstallerMain();
}
