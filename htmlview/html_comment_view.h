// Shows a text as an HTML page over a dialog's rich-edit control.
#pragma once

#include <windows.h>

class HtmlCommentView {
 public:
  HtmlCommentView();
  ~HtmlCommentView();
  // Shows the text (HTML, or plain text turned into a page) over the control;
  // may be called again with another text. Falls back to the plain text in
  // the control itself when no browser control can be had.
  void ShowText(HINSTANCE instance, HWND control, const wchar_t *text);
  void DestroyViewWindow();
};
