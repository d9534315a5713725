// test-dialog.exe: the dialog the UI driver's own test drives. OK prints the
// edit field's text and ends with 3, Cancel (or the close box) ends with 4;
// "Ask" asks a Yes/No question and shows the answer's id in item 104.
#include <windows.h>
#include <stdio.h>

namespace {

INT_PTR CALLBACK TestDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      SendDlgItemMessageW(dialog, 102, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"alpha"));
      SendDlgItemMessageW(dialog, 102, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"beta"));
      SetDlgItemTextW(dialog, 102, L"gamma");
      SetDlgItemTextW(dialog, 105, L"rich line one\r\nrich line two");
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case 103: {
          int answer = MessageBoxW(dialog, L"Proceed?", L"Question", MB_YESNO | MB_ICONQUESTION);
          wchar_t text[32];
          wsprintfW(text, L"answer %d", answer);
          SetDlgItemTextW(dialog, 104, text);
          return TRUE;
        }
        case IDOK: {
          wchar_t text[256];
          GetDlgItemTextW(dialog, 101, text, 256);
          char narrow[512];
          WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow, sizeof narrow, nullptr, nullptr);
          printf("edit=%s\n", narrow);
          fflush(stdout);
          EndDialog(dialog, 3);
          return TRUE;
        }
        case IDCANCEL:
          EndDialog(dialog, 4);
          return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

}  // namespace

int main() {
  LoadLibraryW(L"riched20.dll");
  INT_PTR result = DialogBoxParamW(GetModuleHandleW(nullptr), L"TESTDLG", nullptr, TestDlgProc, 0);
  return static_cast<int>(result);
}
