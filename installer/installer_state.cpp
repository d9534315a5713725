// Storage of the installer's program-wide record (all zero at start-up).
#include "installer/installer_state.h"

// No initializers: as statics, every field below starts zero, null or false until InstallerMain
// and the dialogs set it; instance and resourceModule both receive the program's own module there.
HINSTANCE InstallerState::instance;
HINSTANCE InstallerState::resourceModule;
wchar_t InstallerState::modulePath[1024];
HICON InstallerState::appIcon;
HBITMAP InstallerState::logoBitmap;
HtmlCommentView *InstallerState::startView;
HtmlCommentView *InstallerState::licenseView;

wchar_t InstallerState::cmdDestination[1024];
// Holds the -p value and, after a successful prompt, the password AskPassword copies in for every
// later file.
wchar_t InstallerState::cmdPassword[128];
wchar_t InstallerState::cmdSetupArgs[1024];
bool InstallerState::isElevatedCopy;
bool InstallerState::silentFromCommandLine;
int32_t InstallerState::silentMode;

wchar_t *InstallerState::scriptText;
uint32_t InstallerState::scriptLength;
wchar_t *InstallerState::introText;
wchar_t *InstallerState::licenseText;
wchar_t InstallerState::scriptDefaultPath[1024];
bool InstallerState::tempMode;
bool InstallerState::keepTempFolder;
bool InstallerState::savePathEnabled;
bool InstallerState::hasSetupCommand;
bool InstallerState::updateNewer;
bool InstallerState::freshenOnly;

HWND InstallerState::mainDialog;
HWND InstallerState::messageOwner;
bool InstallerState::userCancelled;
uint32_t InstallerState::extractionRunning;
int32_t InstallerState::loggedErrorCount;
bool InstallerState::logVisible;
bool InstallerState::okMeansClose;
bool InstallerState::finished;
HANDLE InstallerState::elevatedProcess;

// Set by a Yes-to-all or No-to-all answer; either one makes AskReplaceFile answer without the
// dialog.
bool InstallerState::overwriteAll;
bool InstallerState::skipAllExisting;
uint64_t InstallerState::pendingFileSize;
uint32_t InstallerState::pendingFileDosTime;
// Filled by the password dialog and wiped with SecureZeroMemory before the process ends.
wchar_t InstallerState::enteredPassword[128];
