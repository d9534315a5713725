// The installer's one program-wide record, and the callbacks through which the
// engine reaches the user.
//
// The engine (errors, file access, archive, decoder, extraction) never touches a
// window: it reads only userCancelled, messageOwner, instance and resourceModule,
// and it reports, asks and lets the window breathe only through the free
// functions declared below. The dialogs implement them; test programs and the
// headless driver link their own implementation instead.
#pragma once

#include <windows.h>
#include <stdarg.h>
#include <stdint.h>

class HtmlCommentView;

// All zero at start-up; no constructor, no destructor.
struct InstallerState {
  // Program and resources.
  static HINSTANCE instance;
  static HINSTANCE resourceModule;
  static wchar_t modulePath[1024];
  static HICON appIcon;
  static HBITMAP logoBitmap;
  static HtmlCommentView *startView;
  static HtmlCommentView *licenseView;

  // Command line.
  static wchar_t cmdDestination[1024];
  static wchar_t cmdPassword[128];
  static wchar_t cmdSetupArgs[1024];
  static bool isElevatedCopy;
  static bool silentFromCommandLine;
  static int32_t silentMode;

  // Installer script.
  static wchar_t *scriptText;
  static uint32_t scriptLength;
  static wchar_t *introText;
  static wchar_t *licenseText;
  static wchar_t scriptDefaultPath[1024];
  static bool tempMode;
  static bool keepTempFolder;
  static bool savePathEnabled;
  static bool hasSetupCommand;
  static bool updateNewer;
  static bool freshenOnly;

  // Start dialog and flow.
  static HWND mainDialog;
  static HWND messageOwner;
  static bool userCancelled;
  static uint32_t extractionRunning;
  static int32_t loggedErrorCount;
  static bool logVisible;
  static bool okMeansClose;
  static bool finished;
  static HANDLE elevatedProcess;

  // Prompts.
  static bool overwriteAll;
  static bool skipAllExisting;
  static uint64_t pendingFileSize;
  static uint32_t pendingFileDosTime;
  static wchar_t enteredPassword[128];
};

// ---- Engine callbacks (implemented by the user interface) ----

// One error line in the information pane; nothing once the user cancelled or
// when the format is empty. Keeps the thread's last-error code.
void ReportMessage(const wchar_t *archiveName, const wchar_t *format, ...);
// Null format: count one error without a line; empty: nothing; else a bold,
// counted error line, shown even after a cancel.
void LogError(const wchar_t *format, ...);
// "Extracting %s" or "Skipping %s"; false once the user cancelled.
bool ShowExtractingFileName(const char *narrowName, const wchar_t *wideName,
                            bool unused1, bool unused2, bool skipping);
void ReportDataProgress(uint64_t itemDone, uint64_t itemSize,
                        uint64_t bytesDone, uint64_t bytesTotal);
// 'Y' replace, 'N' skip, 'R' the buffers (1024 each) hold a new name, 'C' cancel.
char AskOverwrite(char *narrowName, wchar_t *wideName, uint32_t sizeLow,
                  uint32_t sizeHigh, uint32_t dosTime);
// True with a non-empty password in out (capacity in characters).
bool AskPasswordForwarder(int kind, const char *narrowName, const wchar_t *wideName,
                          wchar_t *out, uint32_t capacity);
void FinishAfterFatalError();
void PumpOneMessage();

// Returns when the process has ended; queued messages are dropped meanwhile.
void WaitForProcess(HANDLE process);
// Returns after ms milliseconds, dropping queued messages meanwhile as
// WaitForProcess does (for a started program that cannot be waited on).
void PauseDroppingMessages(DWORD ms);
