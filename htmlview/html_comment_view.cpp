// Placeholder of the HTML view: the text goes into the control as it is.
#include "htmlview/html_comment_view.h"

HtmlCommentView::HtmlCommentView() {}
HtmlCommentView::~HtmlCommentView() {}
void HtmlCommentView::ShowText(HINSTANCE, HWND control, const wchar_t *text) {
  SetWindowTextW(control, text);
}
void HtmlCommentView::DestroyViewWindow() {}
