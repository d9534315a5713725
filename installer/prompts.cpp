// The replace, rename and password prompts. They run as modal dialogs owned
// by the start dialog, nested inside the extraction on the one UI thread.
#include "installer/prompts.h"

#include <shellapi.h>

#include "core/codepage.h"
#include "core/text.h"
#include "errors/messages.h"
#include "installer/dialog_localization.h"
#include "installer/installer_state.h"
#include "resources/prompt_ids.h"

namespace {

// Matches the 1024-character name buffers the engine hands to AskOverwrite and that the rename
// dialog edits in place.
constexpr int kNameSize = 1024;
// Buffer size for one date, one time or one grouped number; a grouped 64-bit value needs at most
// 20 digits plus 6 separators, 26 characters.
constexpr int kDateSize = 50;

// "modified on <date> <time>" of a calendar time, as the user's locale writes it.
void FormatModified(const SYSTEMTIME &time, wchar_t *out) {
  // Both start empty, so wsprintfW still gets terminated text when a format call writes nothing.
  wchar_t date[kDateSize] = L"";
  wchar_t clock[kDateSize] = L"";
  GetDateFormatW(LOCALE_USER_DEFAULT, 0, &time, nullptr, date, kDateSize);
  GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &time, nullptr, clock, kDateSize);
  wsprintfW(out, L"%s %s %s", GetMsg(MSG_TIME_PREFIX), date, clock);
}

// "<grouped size> bytes".
void FormatSize(uint64_t size, wchar_t *out) {
  wchar_t number[kDateSize];
  FormatGroupedNumber(size, number, kDateSize);
  wsprintfW(out, L"%s %s", number, GetMsg(MSG_SIZE_SUFFIX));
}

// Shows the name, icon, time and size of the file already on disk, then the archived file's time
// and size from pendingFileSize and pendingFileDosTime, which AskReplaceFile sets before opening
// the dialog.
void FillReplaceDialog(HWND dialog, const wchar_t *givenName) {
  wchar_t name[kNameSize];
  CopyBounded(name, givenName != nullptr ? givenName : L"", kNameSize);
  for (wchar_t *c = name; *c != 0; c++)
    if (*c == L'/') *c = L'\\';
  SetDlgItemTextW(dialog, IDC_REPLACE_NAME, name);

  SHFILEINFOW info = {};
  // info starts zeroed, so hIcon is null unless the lookup supplies an icon.
  SHGetFileInfoW(name, 0, &info, sizeof info, SHGFI_ICON);
  SendDlgItemMessageW(dialog, IDC_REPLACE_OLD_ICON, STM_SETICON,
                      reinterpret_cast<WPARAM>(info.hIcon), 0);

  WIN32_FIND_DATAW found;
  // Read only for its attributes, time and size; when the name is not found the function stops
  // here, leaving every time and size field and the new-file icon unset.
  HANDLE search = FindFirstFileW(name, &found);
  if (search == INVALID_HANDLE_VALUE) return;
  FindClose(search);

  wchar_t line[1024];
  FILETIME local;
  SYSTEMTIME calendar;
  // The stored write time is UTC; it is shown in local time.
  if (FileTimeToLocalFileTime(&found.ftLastWriteTime, &local) &&
      FileTimeToSystemTime(&local, &calendar)) {
    FormatModified(calendar, line);
    SetDlgItemTextW(dialog, IDC_REPLACE_OLD_TIME, line);
  }
  bool isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (!isFolder) {
    // Example: nFileSizeHigh 1 and nFileSizeLow 16 give 4294967312 bytes.
    FormatSize((uint64_t(found.nFileSizeHigh) << 32) | found.nFileSizeLow, line);
    SetDlgItemTextW(dialog, IDC_REPLACE_OLD_SIZE, line);
  }

  SendDlgItemMessageW(dialog, IDC_REPLACE_NEW_ICON, STM_SETICON,
                      reinterpret_cast<WPARAM>(info.hIcon), 0);

  // A DOS time is already local: no time-zone conversion.
  FILETIME archived;
  uint32_t dosTime = InstallerState::pendingFileDosTime;
  // The high word is the DOS date and the low word the DOS time.
  if (DosDateTimeToFileTime(HIWORD(dosTime), LOWORD(dosTime), &archived) &&
      FileTimeToSystemTime(&archived, &calendar)) {
    FormatModified(calendar, line);
    SetDlgItemTextW(dialog, IDC_REPLACE_NEW_TIME, line);
  }
  // The archived size is left blank only when the existing entry is a folder and the archived size
  // is 0; for an existing file even 0 bytes is shown.
  if (!(isFolder && InstallerState::pendingFileSize == 0)) {
    FormatSize(InstallerState::pendingFileSize, line);
    SetDlgItemTextW(dialog, IDC_REPLACE_NEW_SIZE, line);
  }
}

// OK copies the edit field into out (at most outSize - 1 characters) and ends
// the dialog with 1; Cancel ends it with 0.
INT_PTR EndWithEditText(HWND dialog, WPARAM wParam, int editId, wchar_t *out, int outSize) {
  switch (LOWORD(wParam)) {
    case IDOK:
      // GetDlgItemTextW truncates to outSize - 1 characters and terminates the text.
      GetDlgItemTextW(dialog, editId, out, outSize);
      EndDialog(dialog, 1);
      return TRUE;
    case IDCANCEL:
      EndDialog(dialog, 0);
      return TRUE;
  }
  return FALSE;
}

}  // namespace

INT_PTR CALLBACK ReplaceFileDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  DialogLocalizationHook(dialog, message, wParam, lParam, L"REPLACEFILEDLG");
  if (message == WM_INITDIALOG) {
    // Returning FALSE from WM_INITDIALOG keeps this focus; TRUE would let the dialog manager move
    // it to its default control.
    SetFocus(GetDlgItem(dialog, IDC_REPLACE_YES));
    FillReplaceDialog(dialog, reinterpret_cast<const wchar_t *>(lParam));
    return FALSE;  // the focus is set
  }
  if (message != WM_COMMAND) return FALSE;
  INT_PTR result;
  switch (LOWORD(wParam)) {
    case IDC_REPLACE_YES: result = REPLACE_ANSWER_YES; break;
    case IDC_REPLACE_YES_ALL: result = REPLACE_ANSWER_YES_ALL; break;
    case IDC_REPLACE_NO: result = REPLACE_ANSWER_NO; break;
    case IDC_REPLACE_NO_ALL: result = REPLACE_ANSWER_NO_ALL; break;
    case IDC_REPLACE_RENAME: result = REPLACE_ANSWER_RENAME; break;
    case IDC_REPLACE_CANCEL:
    // Esc and the close box arrive as IDCANCEL and count as Cancel, not as No.
    case IDCANCEL: result = REPLACE_ANSWER_CANCEL; break;
    default: return FALSE;
  }
  // Items 102 and 103 show the same icon: destroyed once.
  HICON icon = reinterpret_cast<HICON>(
      SendDlgItemMessageW(dialog, IDC_REPLACE_OLD_ICON, STM_GETICON, 0, 0));
  // Done for every closing answer, before EndDialog, so the icon from SHGetFileInfoW is released
  // once per dialog.
  if (icon != nullptr) DestroyIcon(icon);
  EndDialog(dialog, result);
  return TRUE;
}

INT_PTR CALLBACK RenameDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  DialogLocalizationHook(dialog, message, wParam, lParam, L"RENAMEDLG");
  // The caller's name buffer, kept for the dialog's lifetime (the dialog is
  // modal, so one at a time).
  static wchar_t *buffer;
  if (message == WM_INITDIALOG) {
    // lParam is the caller's kNameSize buffer; it both seeds the two fields and receives the new
    // name on OK.
    buffer = reinterpret_cast<wchar_t *>(lParam);
    SetDlgItemTextW(dialog, IDC_RENAME_OLD, buffer);
    SetDlgItemTextW(dialog, IDC_RENAME_NEW, buffer);
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  // Cancel returns 0 and leaves the buffer holding the old name.
  return EndWithEditText(dialog, wParam, IDC_RENAME_NEW, buffer, kNameSize);
}

INT_PTR CALLBACK PasswordDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  DialogLocalizationHook(dialog, message, wParam, lParam, L"GETPASSWORD1");
  if (message == WM_INITDIALOG) {
    SetDlgItemTextW(dialog, IDC_PASSWORD_NAME, reinterpret_cast<const wchar_t *>(lParam));
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  // The typed password goes to enteredPassword, up to 127 characters, where AskPassword reads it.
  return EndWithEditText(dialog, wParam, IDC_PASSWORD_EDIT, InstallerState::enteredPassword,
                         ARRAYSIZE(InstallerState::enteredPassword));
}

// Loops only after a cancelled rename; every other answer returns.
char AskReplaceFile(wchar_t *name, uint32_t sizeLow, uint32_t sizeHigh, uint32_t dosTime) {
  for (;;) {
    // Refreshed on each round because FillReplaceDialog reads them; sizeHigh 0 and sizeLow 5000
    // give 5000.
    InstallerState::pendingFileSize = (uint64_t(sizeHigh) << 32) | sizeLow;
    InstallerState::pendingFileDosTime = dosTime;
    INT_PTR answer;
    // At most one of the two flags is ever set: each is set only by a dialog answer, and the
    // dialog is shown only while both are clear.
    if (InstallerState::overwriteAll) {
      answer = REPLACE_ANSWER_YES;
    } else if (InstallerState::skipAllExisting) {
      answer = REPLACE_ANSWER_NO;
    } else {
      answer = DialogBoxParamW(InstallerState::instance, L"REPLACEFILEDLG",
                               InstallerState::mainDialog, ReplaceFileDlgProc,
                               reinterpret_cast<LPARAM>(name));
    }
    switch (answer) {
      case REPLACE_ANSWER_YES_ALL:
        InstallerState::overwriteAll = true;
        [[fallthrough]];
      case REPLACE_ANSWER_YES:
        // So that a read-only file can be replaced.
        SetFileAttributesW(name, 0);
        return 'Y';
      case REPLACE_ANSWER_NO_ALL:
        InstallerState::skipAllExisting = true;
        return 'N';
      case REPLACE_ANSWER_NO:
        return 'N';
      case REPLACE_ANSWER_RENAME:
        // The rename dialog edits name in place; OK gives 1, so 'R' returns with the new name in
        // the buffer.
        if (DialogBoxParamW(InstallerState::instance, L"RENAMEDLG", InstallerState::mainDialog,
                            RenameDlgProc, reinterpret_cast<LPARAM>(name)) != 0)
          return 'R';
        break;  // cancelled: ask again
      case REPLACE_ANSWER_CANCEL:
        InstallerState::userCancelled = true;
        return 'C';
      default:
        return 'N';  // the dialog could not be shown: skip
    }
  }
}

char AskOverwrite(char *narrowName, wchar_t *wideName, uint32_t sizeLow, uint32_t sizeHigh,
                  uint32_t dosTime) {
  wchar_t name[kNameSize];
  NamePairToWide(narrowName, wideName, name, kNameSize);
  char answer = AskReplaceFile(name, sizeLow, sizeHigh, dosTime);
  // The name may have been changed in the rename dialog; a buffer the caller
  // left empty stays empty.
  if (wideName != nullptr && wideName[0] != 0) CopyBounded(wideName, name, kNameSize);
  if (narrowName != nullptr && narrowName[0] != 0) WideToNarrow(name, narrowName, kNameSize);
  return answer;
}

bool AskPassword(int kind, const char *narrowName, const wchar_t *wideName, wchar_t *out,
                 uint32_t outCapacity) {
  if (out == nullptr || outCapacity == 0) return false;
  // A -p value, or a password accepted earlier in this run (copied below), answers without a
  // prompt, truncated to outCapacity.
  if (InstallerState::cmdPassword[0] != 0) {
    CopyBounded(out, InstallerState::cmdPassword, outCapacity);
    return out[0] != 0;
  }
  wchar_t name[kNameSize];
  NamePairToWide(narrowName, wideName, name, kNameSize);
  // A password typed earlier in the dialog is reused without asking again.
  if (InstallerState::enteredPassword[0] != 0) {
    CopyBounded(out, InstallerState::enteredPassword, outCapacity);
  } else if (DialogBoxParamW(InstallerState::instance, L"GETPASSWORD1", InstallerState::mainDialog,
                             PasswordDlgProc, reinterpret_cast<LPARAM>(name)) == 0) {
    out[0] = 0;
    InstallerState::userCancelled = true;
  } else {
    CopyBounded(out, InstallerState::enteredPassword, outCapacity);
  }
  // Every later entry gets the same password without a prompt.
  if (out[0] != 0)
    CopyBounded(InstallerState::cmdPassword, out, ARRAYSIZE(InstallerState::cmdPassword));
  // False for a cancel, or for OK with an empty field.
  return out[0] != 0;
}

bool AskPasswordForwarder(int kind, const char *narrowName, const wchar_t *wideName,
                          wchar_t *out, uint32_t capacity) {
  return AskPassword(kind, narrowName, wideName, out, capacity);
}

void FormatGroupedNumber(uint64_t value, wchar_t *out, uint32_t outCapacity) {
  if (out == nullptr || outCapacity == 0) return;
  // Read once per process: one character, the user's thousands separator.
  static bool separatorRead;
  static wchar_t separator[2];
  if (!separatorRead) {
    wchar_t locale[100] = L"";
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, locale, 100);
    // Only the first character is kept, and an empty answer leaves an empty separator.
    separator[0] = locale[0];
    separator[1] = 0;
    separatorRead = true;
  }
  wchar_t digits[24];
  // 24 characters hold the at most 20 digits of a 64-bit value and the terminator.
  UInt64ToDecimal(value, digits, 24);
  NUMBERFMTW format = {};
  format.NumDigits = 0;
  // With no decimals a leading zero only shows for the value 0, which
  // would otherwise come out as an empty text.
  format.LeadingZero = 1;
  // Groups of three: 1234567 with separator ',' becomes 1,234,567.
  format.Grouping = 3;
  format.lpDecimalSep = const_cast<wchar_t *>(L".");
  format.lpThousandSep = separator;
  format.NegativeOrder = 0;
  // Emptied first and terminated at its last character after the call, so a failed or too-small
  // GetNumberFormatW still leaves terminated text.
  out[0] = 0;
  GetNumberFormatW(LOCALE_USER_DEFAULT, 0, digits, &format, out, static_cast<int>(outCapacity));
  out[outCapacity - 1] = 0;
}
