/*
 * Runs first in each dialog procedure, so that a dialog is mirrored when its font arrives and
 * translated when it opens.
 */
#include "installer/dialog_localization.h"

#include "errors/language_table.h"

bool DialogLocalizationHook(HWND dialog, UINT message, WPARAM, LPARAM,
                            const wchar_t *resourceName) {
  if (message == WM_SETFONT) {
    languageTable.ApplyRtlStyle(dialog);
  } else if (message == WM_INITDIALOG) {
    languageTable.LocalizeDialog(dialog, resourceName, true);
  }
  return false;
}
