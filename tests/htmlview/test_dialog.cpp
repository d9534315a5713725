/*
 * Builds a modeless dialog from an in-memory template with one read-only multiline rich-edit
 * control, so the view tests have a real control to cover. The constructor loads the rich-edit
 * library, creates the dialog, sets the control's text and pumps pending messages; the destructor
 * destroys the dialog and pumps again. The counting helpers walk all of the dialog's descendant
 * windows, counting either every one or only those of the view's window class.
 */
#include "test_dialog.h"

#include <vector>

#include "htmlview/html_comment_view.h"

namespace {

// Returns TRUE only for WM_INITDIALOG, which lets the dialog set the default focus; every other
// message gets the default dialog handling.
INT_PTR CALLBACK TestDialogProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

void PutWord(std::vector<WORD> &t, WORD w) { t.push_back(w); }
void PutDword(std::vector<WORD> &t, DWORD d) {
  t.push_back(LOWORD(d));
  t.push_back(HIWORD(d));
}
void PutString(std::vector<WORD> &t, const wchar_t *s) {
  // The loop copies the terminating zero too, which the template's strings need.
  do t.push_back(WORD(*s)); while (*s++ != 0);
}

BOOL CALLBACK CountAny(HWND, LPARAM count) {
  ++*reinterpret_cast<int *>(count);
  return TRUE;
}

BOOL CALLBACK CountView(HWND window, LPARAM count) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  if (lstrcmpW(name, kHtmlViewClassName) == 0) ++*reinterpret_cast<int *>(count);
  return TRUE;
}

}  // namespace

TestDialog::TestDialog(bool visible) {
  // The RichEdit20W class named in the template exists only once this library is loaded, so it has
  // to be loaded before the dialog is created.
  LoadLibraryW(L"riched20.dll");
  std::vector<WORD> t;
  // DLGTEMPLATE: style, extended style, one item, position and size; no menu,
  // default class, no title.
  PutDword(t, WS_POPUP | WS_CAPTION | (visible ? WS_VISIBLE : 0));
  PutDword(t, 0);
  PutWord(t, 1);
  PutWord(t, 10), PutWord(t, 10), PutWord(t, 200), PutWord(t, 150);
  PutWord(t, 0), PutWord(t, 0), PutWord(t, 0);
  if (t.size() % 2 != 0) t.push_back(0);  // items start on a DWORD boundary
  PutDword(t, WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY | WS_VSCROLL);
  PutDword(t, 0);
  PutWord(t, 10), PutWord(t, 10), PutWord(t, 180), PutWord(t, 120);
  PutWord(t, kControlId);
  PutString(t, L"RichEdit20W");
  PutString(t, L"");
  // This zero is the item's creation-data size and ends the template.
  PutWord(t, 0);
  dialog_ = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(t.data()),
                                       nullptr, TestDialogProc, 0);
  control_ = GetDlgItem(dialog_, kControlId);
  SetWindowTextW(control_, L"before");
  // Handles messages posted during creation, so tests see the dialog settled.
  Pump();
}

TestDialog::~TestDialog() {
  DestroyWindow(dialog_);
  Pump();
}

bool TestDialog::Shown(HWND window) { return (GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE) != 0; }

std::wstring TestDialog::ControlText() const {
  int length = GetWindowTextLengthW(control_);
  std::wstring text(size_t(length) + 1, L'\0');
  text.resize(size_t(GetWindowTextW(control_, &text[0], length + 1)));
  return text;
}

int TestDialog::CountViewWindows() const {
  int count = 0;
  EnumChildWindows(dialog_, CountView, reinterpret_cast<LPARAM>(&count));
  return count;
}

int TestDialog::CountChildWindows() const {
  int count = 0;
  EnumChildWindows(dialog_, CountAny, reinterpret_cast<LPARAM>(&count));
  return count;
}

void TestDialog::Pump() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}
