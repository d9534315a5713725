// The view in a real dialog with a rich-edit control. Wine here has no
// browser engine, so the real "Shell.Explorer" control yields no document
// and the view falls back to plain text; a fake control registered under
// the browser's class stands in for an engine that loads the page.
#include <gtest/gtest.h>

#include <string>

#include "fake_browser.h"
#include "htmlview/browser_host_site.h"
#include "htmlview/html_comment_view.h"
#include "test_dialog.h"

namespace {

HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

std::string LoadedPage() {
  const std::vector<unsigned char> &bytes = FakeBrowserConfig::Get().loadedBytes;
  if (bytes.size() < 3) return "";
  return std::string(reinterpret_cast<const char *>(bytes.data() + 3));
}

// The rich-edit control may keep its paragraphs with CR alone.
std::wstring ParagraphsOf(const std::wstring &text) {
  std::wstring result;
  for (size_t i = 0; i < text.size(); i++)
    if (!(text[i] == L'\n' && i > 0 && text[i - 1] == L'\r')) result += text[i];
  return result;
}

class ViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OleInitialize(nullptr);
    FakeBrowserConfig::Get().Reset();
  }
  void TearDown() override { OleUninitialize(); }
  FakeBrowserConfig &config() { return FakeBrowserConfig::Get(); }
};

TEST_F(ViewTest, WithoutABrowserEngineThePlainTextAppearsAtOnce) {
  struct Case {
    std::wstring text, shown;
  } cases[] = {
      {L"Hello\r\nworld\r\n\r\nsecond   line", L"Hello world\r\nsecond line"},
      {L"<p>One</p><p>Two &amp; three</p>", L"One\r\n\r\nTwo three\r\n\r\n"},
      {L"   <HTML><body>Hi</body></html>", L" Hi"},
  };
  TestDialog dialog(true);
  ASSERT_NE(dialog.control(), nullptr);
  ASSERT_TRUE(IsWindowVisible(dialog.control()));
  for (const Case &c : cases) {
    HtmlCommentView view;
    DWORD start = GetTickCount();
    view.ShowText(Instance(), dialog.control(), c.text.c_str());
    DWORD elapsed = GetTickCount() - start;
    // Half the 10 s the view would wait for a document: the first case loads
    // the browser control's libraries, which under emulated Wine and load
    // can take a good part of a second.
    EXPECT_LT(elapsed, 5000u) << "fallback after " << elapsed << " ms";
    EXPECT_EQ(ParagraphsOf(dialog.ControlText()), ParagraphsOf(c.shown));
    EXPECT_EQ(dialog.CountViewWindows(), 0);
    EXPECT_EQ(dialog.CountChildWindows(), 1);  // nothing of the browser either
    EXPECT_EQ(view.viewWindow, nullptr);
    EXPECT_EQ(view.browser, nullptr);
    EXPECT_EQ(view.site, nullptr);
    EXPECT_FALSE(view.documentLoaded);
    EXPECT_TRUE(IsWindowVisible(dialog.control()));
    EXPECT_TRUE(view.oleInitialized);
  }
}

TEST_F(ViewTest, APageReachesTheBrowserInItsWindowOverTheControl) {
  FakeBrowserRegistration registration(kWebBrowserClsid);
  ASSERT_TRUE(registration.ok());
  TestDialog dialog;
  HtmlCommentView view;
  view.displayScalePercent = 100;
  view.ShowText(Instance(), dialog.control(), L"Read <b>this</b>");
  EXPECT_TRUE(view.documentLoaded);
  EXPECT_EQ(config().createdControls, 1);
  EXPECT_EQ(LoadedPage(),
            "<html><head><meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\"></head>"
            "Read <b>this</b></html>");
  EXPECT_EQ(config().loadedBytes[0], 0xEF);
  EXPECT_EQ(config().liveDocuments, 0);
  // Offline, an empty document first, then the page; no zoom at 100 %.
  EXPECT_TRUE(config().Logged("put_Offline(-1)"));
  EXPECT_TRUE(config().Logged("Navigate(about:blank)"));
  EXPECT_TRUE(config().Logged("document.InitNew"));
  EXPECT_TRUE(config().Logged("document.Load"));
  EXPECT_FALSE(config().Logged("ExecWB(63,2)"));

  // The view window lies over the control, one pixel in at either side, and
  // the control fills the view window.
  ASSERT_EQ(dialog.CountViewWindows(), 1);
  EXPECT_FALSE(TestDialog::Shown(dialog.control()));
  EXPECT_TRUE(TestDialog::Shown(view.viewWindow));
  EXPECT_EQ(GetParent(view.viewWindow), dialog.dialog());
  RECT control, window, client;
  GetWindowRect(dialog.control(), &control);
  GetWindowRect(view.viewWindow, &window);
  GetClientRect(view.viewWindow, &client);
  EXPECT_EQ(window.left, control.left + 1);
  EXPECT_EQ(window.right, control.right - 1);
  EXPECT_EQ(window.top, control.top);
  EXPECT_EQ(window.bottom, control.bottom);
  ASSERT_NE(view.site, nullptr);
  EXPECT_TRUE(EqualRect(&view.site->posRect, &client));
  EXPECT_EQ(config().siteWindow, view.viewWindow);

  wchar_t name[64] = {};
  GetClassNameW(view.viewWindow, name, 64);
  EXPECT_STREQ(name, L"ZolHtmlClassName");
  EXPECT_EQ(GetClassLongW(view.viewWindow, GCL_STYLE), 0x828u);

  // The log takes the control over: the view window goes, the control stays hidden.
  config().log.clear();
  view.DestroyViewWindow();
  EXPECT_EQ(view.viewWindow, nullptr);
  EXPECT_EQ(dialog.CountViewWindows(), 0);
  EXPECT_FALSE(TestDialog::Shown(dialog.control()));
  EXPECT_EQ(config().Joined(), "Close(1) SetClientSite(none) UIDeactivate InPlaceDeactivate control.destroyed");
  EXPECT_EQ(config().liveControls, 0);
  EXPECT_EQ(view.site, nullptr);
  EXPECT_EQ(view.browser, nullptr);
}

TEST_F(ViewTest, PlainTextBecomesAStyledPage) {
  FakeBrowserRegistration registration(kWebBrowserClsid);
  TestDialog dialog;
  HtmlCommentView view;
  view.ShowText(Instance(), dialog.control(), L"Hello");
  EXPECT_TRUE(view.documentLoaded);
  EXPECT_EQ(LoadedPage(),
            "<style>body{font-family:\"Arial\";font-size:12;}</style>"
            "<html><head><meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\"></head>"
            "Hello</html>");
}

TEST_F(ViewTest, HighDpiScreensGetTheZoomOnceThePageIsComplete) {
  FakeBrowserRegistration registration(kWebBrowserClsid);
  for (int scale : {100, 120, 200}) {
    config().Reset();
    config().completeAfterTries = 3;
    TestDialog dialog;
    HtmlCommentView view;
    view.displayScalePercent = scale;
    view.ShowText(Instance(), dialog.control(), L"<p>x</p>");
    EXPECT_TRUE(view.documentLoaded);
    if (scale == 100) {
      EXPECT_FALSE(config().Logged("ExecWB(63,2)")) << scale;
      EXPECT_EQ(config().completeAfterTries, 3);
      continue;
    }
    EXPECT_TRUE(config().Logged("ExecWB(63,2)")) << scale;
    EXPECT_EQ(config().completeAfterTries, 0);  // waited for READYSTATE_COMPLETE
    EXPECT_EQ(config().zoomArgument.vt, VT_I4);
    EXPECT_EQ(config().zoomArgument.lVal, 150);
  }
}

int received = 0;
LRESULT CALLBACK ReceiverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_APP) received++;
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(ViewTest, TheWaitForTheDocumentDispatchesMessages) {
  FakeBrowserRegistration browser(kWebBrowserClsid);
  // A document engine is there, so the view waits for the document.
  FakeBrowserRegistration engine(kHtmlDocumentClsid);
  config().documentAfterTries = 5;
  TestDialog dialog;
  // A message waiting for another window of the thread is handled during the wait.
  received = 0;
  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = ReceiverProc;
  windowClass.hInstance = Instance();
  windowClass.lpszClassName = L"ZolTestReceiver";
  RegisterClassW(&windowClass);
  HWND receiver = CreateWindowExW(0, L"ZolTestReceiver", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, Instance(),
                                  nullptr);
  PostMessageW(receiver, WM_APP, 0, 0);
  HtmlCommentView view;
  view.ShowText(Instance(), dialog.control(), L"<p>late</p>");
  EXPECT_TRUE(view.documentLoaded);
  EXPECT_EQ(config().documentAfterTries, 0);
  EXPECT_EQ(dialog.CountViewWindows(), 1);
  EXPECT_EQ(received, 1);
  DestroyWindow(receiver);
}

TEST_F(ViewTest, ADocumentThatRefusesThePageLeavesThePlainText) {
  FakeBrowserRegistration registration(kWebBrowserClsid);
  struct Case {
    bool persist;
    HRESULT initNew, load;
    bool loadCalled;
  } cases[] = {
      {false, S_OK, S_OK, false},
      {true, E_FAIL, S_OK, false},
      {true, S_OK, E_FAIL, true},
  };
  for (const Case &c : cases) {
    config().Reset();
    config().documentPersist = c.persist;
    config().documentInitNew = c.initNew;
    config().documentLoad = c.load;
    TestDialog dialog;
    HtmlCommentView view;
    view.ShowText(Instance(), dialog.control(), L"plain   text");
    EXPECT_FALSE(view.documentLoaded);
    EXPECT_EQ(config().Logged("document.Load"), c.loadCalled);
    EXPECT_EQ(dialog.ControlText(), L"plain text");
    EXPECT_EQ(dialog.CountViewWindows(), 0);
    EXPECT_TRUE(TestDialog::Shown(dialog.control()));
    EXPECT_EQ(config().liveControls, 0);
    EXPECT_EQ(config().liveDocuments, 0);
  }
}

TEST_F(ViewTest, AControlWithoutTheBrowserInterfaceLeavesThePlainText) {
  FakeBrowserRegistration registration(kWebBrowserClsid);
  config().webBrowser = false;
  TestDialog dialog;
  HtmlCommentView view;
  DWORD start = GetTickCount();
  view.ShowText(Instance(), dialog.control(), L"no browser");
  EXPECT_LT(GetTickCount() - start, 5000u);
  EXPECT_EQ(config().createdControls, 1);
  EXPECT_FALSE(config().Logged("Navigate(about:blank)"));
  EXPECT_EQ(dialog.ControlText(), L"no browser");
  EXPECT_EQ(dialog.CountViewWindows(), 0);
  EXPECT_EQ(config().liveControls, 0);
}

// The view ends first while its dialog stays open (the tests above, for
// one): its window and browser go with it, so the dialog's end later reaches
// nothing of the freed view.
TEST_F(ViewTest, AViewEndedBeforeItsDialogTakesItsWindowAlong) {
  FakeBrowserRegistration registration(kWebBrowserClsid);
  TestDialog dialog;
  {
    HtmlCommentView view;
    view.ShowText(Instance(), dialog.control(), L"<p>page</p>");
    ASSERT_EQ(dialog.CountViewWindows(), 1);
  }
  EXPECT_EQ(dialog.CountViewWindows(), 0);
  EXPECT_EQ(config().liveControls, 0);
  DestroyWindow(dialog.dialog());
}

TEST_F(ViewTest, ASecondTextReplacesTheFirstWindowAndBrowser) {
  FakeBrowserRegistration registration(kWebBrowserClsid);
  TestDialog dialog;
  {
    HtmlCommentView view;
    view.ShowText(Instance(), dialog.control(), L"Please wait</b>");
    HWND first = view.viewWindow;
    view.ShowText(Instance(), dialog.control(), L"The script's text</b>");
    EXPECT_TRUE(view.documentLoaded);
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(dialog.CountViewWindows(), 1);
    EXPECT_EQ(config().createdControls, 2);
    EXPECT_EQ(config().liveControls, 1);
    EXPECT_TRUE(view.oleInitialized);
    EXPECT_NE(LoadedPage().find("The script's text"), std::string::npos);
    // The dialog ends first, taking the view window and the browser with it.
    DestroyWindow(dialog.dialog());
    EXPECT_EQ(view.viewWindow, nullptr);
    EXPECT_EQ(view.site, nullptr);
    EXPECT_EQ(view.browser, nullptr);
    EXPECT_EQ(config().liveControls, 0);
  }
}

}  // namespace
