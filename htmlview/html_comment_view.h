// Shows a text as an HTML page over a dialog's rich-edit control: a child
// window of its own hosts the system web-browser control, which loads the
// page from memory. A text that is not HTML is first turned into a simple
// page. When no browser or no document can be had, the view removes its
// window and puts a plain-text rendering into the rich-edit control instead.
// Nothing is ever reported to the user.
#pragma once

#include <windows.h>
#include <exdisp.h>
#include <stdint.h>

#include "htmlview/html_text_conversions.h"

class BrowserHostSite;

class HtmlCommentView : public HtmlTextConversions {
 public:
  HtmlCommentView();
  // Destroys a view window still there (and its browser), then uninitialises
  // OLE when this view initialised it.
  ~HtmlCommentView();

  // Shows the text (HTML, or plain text turned into a page) over the control;
  // may be called again with another text, which replaces the earlier window
  // and browser. The caller keeps text alive during the call.
  void ShowText(HINSTANCE hInstance, HWND control, const wchar_t *text);
  // Removes the view window without showing the control again (the caller
  // takes the control over).
  void DestroyViewWindow();

  // The page handed to the browser: a zero-filled global block of 6n + 9
  // bytes for a page of n UTF-16 units, holding EF BB BF and the page in
  // UTF-8 with its terminator. False when no page buffer could be had; true
  // with a null block when the global block could not be allocated.
  static bool BuildPageBlock(const wchar_t *text, HGLOBAL *block);

  // Window messages of the view window.
  void RegisterViewClass(HINSTANCE hInstance);
  void OnCreate(HWND window);
  void OnDestroy();
  void OnSize(int width, int height);
  void LoadHtml(const wchar_t *text);
  void ApplyDisplayZoom();

  HINSTANCE instance;
  HWND viewWindow;
  BrowserHostSite *site;  // one reference held
  IWebBrowser2 *browser;  // one reference held
  const wchar_t *text;    // not owned
  bool oleInitialized;
  bool documentLoaded;
  int32_t displayScalePercent;  // set by the owner

 private:
  void ShowPlainText(HWND control);
};

// Waits for the browser's document (dispatching messages) and loads the
// stream into it; true when the document took it.
bool LoadDocumentStream(IWebBrowser2 *browser, IStream *stream);

LRESULT CALLBACK HtmlCommentViewWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The class name of the view window.
extern const wchar_t kHtmlViewClassName[];
