// The licence dialog (LICENSEDLG).
#include "installer/license_dialog.h"

#include <richedit.h>

#include "htmlview/html_comment_view.h"
#include "installer/dialog_localization.h"
#include "installer/gui_functions.h"
#include "installer/installer_state.h"
#include "installer/script.h"
#include "resources/prompt_ids.h"

namespace {

constexpr LPARAM kLicenseTextLimit = 65536;

}  // namespace

INT_PTR CALLBACK LicenseDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  DialogLocalizationHook(dialog, message, wParam, lParam, L"LICENSEDLG");
  if (message == WM_INITDIALOG) {
    if (InstallerState::appIcon != nullptr)
      SendMessageW(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(InstallerState::appIcon));
    if (InstallerState::logoBitmap != nullptr)
      SendDlgItemMessageW(dialog, IDC_LICENSE_LOGO, STM_SETIMAGE, IMAGE_BITMAP,
                          reinterpret_cast<LPARAM>(InstallerState::logoBitmap));
    ScaleDialogBitmaps(dialog);
    HWND text = GetDlgItem(dialog, IDC_LICENSE_TEXT);
    SendMessageW(text, EM_EXLIMITTEXT, 0, kLicenseTextLimit);
    SendMessageW(text, EM_SETBKGNDCOLOR, 0, GetSysColor(COLOR_BTNFACE));
    // The License command sets the caption and the text.
    ExecuteScriptPass(dialog, InstallerState::scriptText, PassLicense);
    if (InstallerState::licenseText == nullptr) {
      // Nothing to agree to: accepted without being seen.
      EndDialog(dialog, 1);
      return TRUE;
    }
    SetForegroundWindow(dialog);
    if (InstallerState::licenseView != nullptr)
      InstallerState::licenseView->ShowText(InstallerState::instance, text,
                                            InstallerState::licenseText);
    else
      SetWindowTextW(text, InstallerState::licenseText);
    HeapFree(GetProcessHeap(), 0, InstallerState::licenseText);
    InstallerState::licenseText = nullptr;
    // The dialog gives the text field the focus, which selects all of it;
    // a licence shown as one highlighted block reads badly.
    PostMessageW(text, EM_SETSEL, 0, 0);
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  switch (LOWORD(wParam)) {
    case IDOK:
      EndDialog(dialog, 1);
      return TRUE;
    case IDCANCEL:  // Decline, Esc, the close box
      EndDialog(dialog, 0);
      return TRUE;
  }
  return FALSE;
}
