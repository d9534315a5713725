// The HTML comment view (see the header).
#include "htmlview/html_comment_view.h"

#include <commctrl.h>
#include <limits.h>
#include <ole2.h>
#include <stdint.h>
#include <wchar.h>

#include <new>

#include "core/text.h"
#include "htmlview/browser_host_site.h"

const wchar_t kHtmlViewClassName[] = L"ZolHtmlClassName";

namespace {

const wchar_t kPageHead[] =
    L"<html><head><meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\"></head>";
// Both waits give the browser this long before the view gives up on it.
const DWORD kBrowserWaitMs = 10000;
const int32_t kZoomPercent = 150;

wchar_t *Append(wchar_t *out, const wchar_t *s) {
  while (*s != 0) *out++ = *s++;
  return out;
}

// The waits keep the dialogs working: one waiting message per try.
void DispatchWaitingMessage() {
  MSG message;
  if (!PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE)) return;
  if (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

bool TimedOut(DWORD start) { return GetTickCount() - start > kBrowserWaitMs; }

// The system's HTML document, which every page of the browser lives in.
const CLSID kHtmlDocumentClass = {0x25336920, 0x03f9, 0x11cf, {0x8f, 0xd0, 0x00, 0xaa, 0x00, 0x68, 0x6f, 0x13}};

// Without an HTML engine the browser control exists but never makes a
// document, and waiting for one would only hold the dialog up.
bool HtmlEngineAvailable() {
  IClassFactory *factory = nullptr;
  if (FAILED(CoGetClassObject(kHtmlDocumentClass, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                              reinterpret_cast<void **>(&factory))) ||
      factory == nullptr)
    return false;
  factory->Release();
  return true;
}

// The page in a new[] buffer, or null when there is no memory for it.
wchar_t *BuildPage(const wchar_t *text) {
  bool hasTag = HtmlCommentView::HasClosingTag(text);
  size_t length = wcslen(text);
  if (length > SIZE_MAX / sizeof(wchar_t) - 256) return nullptr;
  wchar_t *page = new (std::nothrow) wchar_t[length + 256];
  if (page == nullptr) return nullptr;
  wchar_t *out = Append(page, kPageHead);
  const wchar_t *afterBlanks = text;
  while (*afterBlanks == L' ') afterBlanks++;
  if (CompareNoCaseN(afterBlanks, L"<html>", 6) == 0) {
    // The text's own document replaces the "<html>" it begins with.
    out = Append(out, afterBlanks + 6);
  } else {
    out = Append(out, text);
    out = Append(out, L"</html>");
  }
  *out = 0;
  if (!hasTag) page = HtmlCommentView::TextToHtml(page);
  return page;
}

}  // namespace

HtmlCommentView::HtmlCommentView()
    : instance(nullptr),
      viewWindow(nullptr),
      site(nullptr),
      browser(nullptr),
      text(nullptr),
      oleInitialized(false),
      documentLoaded(false),
      displayScalePercent(100) {}

HtmlCommentView::~HtmlCommentView() {
  // A view window that outlives its view (its dialog still open) would reach
  // back into freed memory when the dialog goes: it goes now, with the
  // browser, before OLE does.
  DestroyViewWindow();
  if (oleInitialized) OleUninitialize();
}

void HtmlCommentView::ShowText(HINSTANCE hInstance, HWND control, const wchar_t *newText) {
  if (!oleInitialized) {
    OleInitialize(nullptr);
    InitCommonControls();
    oleInitialized = true;
  }
  documentLoaded = false;
  ShowWindow(control, SW_HIDE);
  RegisterViewClass(hInstance);
  text = NullToEmpty(newText);

  HWND parent = GetParent(control);
  RECT rect = {0, 0, 0, 0};
  GetWindowRect(control, &rect);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT *>(&rect), 2);

  DestroyViewWindow();
  // The browser is created and the page loaded inside WM_CREATE.
  viewWindow = CreateWindowExW(0, kHtmlViewClassName, nullptr, WS_CHILD, rect.left + 1, rect.top,
                               rect.right - rect.left - 2, rect.bottom - rect.top, parent, nullptr,
                               instance, this);
  if (viewWindow != nullptr) {
    ShowWindow(viewWindow, SW_SHOW);
    UpdateWindow(viewWindow);
  }
  if (documentLoaded) {
    if (displayScalePercent > 100) ApplyDisplayZoom();
    return;
  }
  ShowPlainText(control);
}

// The fallback without a browser: the text as plain text in the control.
void HtmlCommentView::ShowPlainText(HWND control) {
  DestroyViewWindow();
  ShowWindow(control, SW_SHOW);
  size_t length = wcslen(text);
  wchar_t *copy = new (std::nothrow) wchar_t[length + 1];
  if (copy == nullptr) return;
  for (size_t i = 0; i <= length; i++) copy[i] = text[i];
  if (!HasClosingTag(copy)) copy = TextToHtml(copy);
  wchar_t *plain = HtmlToText(copy);
  if (plain != nullptr) SetWindowTextW(control, plain);
  delete[] plain;
  delete[] copy;
}

void HtmlCommentView::DestroyViewWindow() {
  if (viewWindow == nullptr) return;
  DestroyWindow(viewWindow);
  viewWindow = nullptr;
}

void HtmlCommentView::RegisterViewClass(HINSTANCE hInstance) {
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.style = CS_DBLCLKS | CS_OWNDC | CS_SAVEBITS;
  windowClass.lpfnWndProc = HtmlCommentViewWndProc;
  windowClass.hInstance = hInstance;
  windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  windowClass.lpszClassName = kHtmlViewClassName;
  RegisterClassExW(&windowClass);  // a second registration fails harmlessly
  instance = hInstance;
}

void HtmlCommentView::OnCreate(HWND window) {
  viewWindow = window;
  site = new (std::nothrow) BrowserHostSite();
  if (site == nullptr) return;
  site->hostWindow = window;
  site->CreateControl(L"Shell.Explorer");
  site->SetControlVisible(true);
  site->ActivateControlUi(true);
  IUnknown *control = site->GetControl();
  if (control != nullptr) {
    if (SUCCEEDED(control->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void **>(&browser))) &&
        browser != nullptr) {
      // The page is local: the browser fetches nothing from the network.
      browser->put_Offline(VARIANT_TRUE);
    } else {
      browser = nullptr;
    }
    control->Release();
  }
  LoadHtml(text);
}

void HtmlCommentView::OnDestroy() {
  if (browser != nullptr) {
    browser->Release();
    browser = nullptr;
  }
  if (site != nullptr) {
    site->CloseControl();
    site->Release();
    site = nullptr;
  }
}

void HtmlCommentView::OnSize(int width, int height) {
  if (site != nullptr) site->SetControlRect(0, 0, width, height);
}

bool HtmlCommentView::BuildPageBlock(const wchar_t *pageText, HGLOBAL *block) {
  *block = nullptr;
  wchar_t *page = BuildPage(pageText);
  if (page == nullptr) return false;
  size_t n = wcslen(page);
  if (n <= (SIZE_MAX - 9) / 6) *block = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, 6 * n + 9);
  if (*block != nullptr) {
    auto *bytes = static_cast<unsigned char *>(*block);  // a fixed block's handle is its address
    size_t room = 6 * n + 6;
    int written = WideCharToMultiByte(CP_UTF8, 0, page, -1, reinterpret_cast<char *>(bytes + 3),
                                      room > INT_MAX ? INT_MAX : int(room), nullptr, nullptr);
    if (written > 0) {
      bytes[0] = 0xEF;
      bytes[1] = 0xBB;
      bytes[2] = 0xBF;
    } else {
      bytes[0] = 0;
    }
  }
  delete[] page;
  return true;
}

void HtmlCommentView::LoadHtml(const wchar_t *pageText) {
  if (browser == nullptr) return;
  // about:blank makes the browser create the empty document the page goes into.
  VARIANT empty;
  VariantInit(&empty);
  BSTR blank = SysAllocString(L"about:blank");
  browser->Navigate(blank, &empty, &empty, &empty, &empty);
  SysFreeString(blank);

  HGLOBAL block = nullptr;
  if (!BuildPageBlock(pageText, &block)) return;
  // Without a block the stream starts empty; the stream frees the block.
  IStream *stream = nullptr;
  if (FAILED(CreateStreamOnHGlobal(block, TRUE, &stream)) || stream == nullptr) {
    if (block != nullptr) GlobalFree(block);
    return;
  }
  documentLoaded = LoadDocumentStream(browser, stream);
  stream->Release();
}

bool LoadDocumentStream(IWebBrowser2 *browser, IStream *stream) {
  IDispatch *document = nullptr;
  DWORD start = GetTickCount();
  for (bool engineChecked = false;; engineChecked = true) {
    if (SUCCEEDED(browser->get_Document(&document)) && document != nullptr) break;
    document = nullptr;
    if (TimedOut(start)) return false;
    if (!engineChecked && !HtmlEngineAvailable()) return false;
    DispatchWaitingMessage();
  }
  bool loaded = false;
  IPersistStreamInit *persist = nullptr;
  if (SUCCEEDED(document->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void **>(&persist))) &&
      persist != nullptr) {
    if (SUCCEEDED(persist->InitNew())) loaded = SUCCEEDED(persist->Load(stream));
    persist->Release();
  }
  document->Release();
  return loaded;
}

void HtmlCommentView::ApplyDisplayZoom() {
  if (browser == nullptr) return;
  DWORD start = GetTickCount();
  for (;;) {
    READYSTATE state = READYSTATE_UNINITIALIZED;
    if (SUCCEEDED(browser->get_ReadyState(&state)) && state == READYSTATE_COMPLETE) break;
    if (TimedOut(start)) break;  // zoom anyway
    DispatchWaitingMessage();
  }
  VARIANT zoom;
  VariantInit(&zoom);
  zoom.vt = VT_I4;
  zoom.lVal = kZoomPercent;
  browser->ExecWB(OLECMDID_OPTICAL_ZOOM, OLECMDEXECOPT_DONTPROMPTUSER, &zoom, nullptr);
}

LRESULT CALLBACK HtmlCommentViewWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto *create = reinterpret_cast<CREATESTRUCTW *>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto *view = reinterpret_cast<HtmlCommentView *>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (view != nullptr) {
    switch (message) {
      case WM_CREATE:
        view->OnCreate(window);
        break;
      case WM_DESTROY:
        view->OnDestroy();
        // Destroyed with its dialog: the handle must not be destroyed again later.
        if (view->viewWindow == window) view->viewWindow = nullptr;
        break;
      case WM_SIZE:
        view->OnSize(LOWORD(lParam), HIWORD(lParam));
        break;
      default:
        break;
    }
  }
  return DefWindowProcW(window, message, wParam, lParam);
}
