// The browser host site: its COM answers, and the calls it makes on a fake
// in-process control (answered and refused interfaces, references, window
// context, the order of closing).
#include <gtest/gtest.h>

#include "fake_browser.h"
#include "htmlview/browser_host_site.h"

namespace {

// Each test gets OLE, a freshly reset config, the fake class registered under kFakeControlClsid, a
// 300 by 200 popup as the host window and a new site whose only reference is the one site_ holds.
class HostSiteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // OLE comes first because the registration calls CoRegisterClassObject.
    OleInitialize(nullptr);
    // The config is a process-wide static, so flags, counters and logs of an earlier test would
    // otherwise leak into this one.
    FakeBrowserConfig::Get().Reset();
    registration_ = new FakeBrowserRegistration(kFakeControlClsid);
    ASSERT_TRUE(registration_->ok());
    // A popup without a border has no non-client area, so its client rectangle is 0,0,300,200, the
    // size the window-context checks expect.
    window_ = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
    site_ = new BrowserHostSite();
    site_->hostWindow = window_;
  }
  void TearDown() override {
    // Tests that give the site away set site_ to null so it is not released twice; closing comes
    // before the window is destroyed and before the live-control count is checked.
    if (site_ != nullptr) {
      site_->CloseControl();
      site_->Release();
    }
    DestroyWindow(window_);
    // Every control made during the test must be destroyed by now; a reference kept anywhere shows
    // up here.
    EXPECT_EQ(FakeBrowserConfig::Get().liveControls, 0);
    delete registration_;
    OleUninitialize();
  }
  FakeBrowserConfig &config() { return FakeBrowserConfig::Get(); }
  // Each static_cast selects a different base of the site, so the four accessors can return four
  // different pointers to one object.
  IOleClientSite *clientSite() { return static_cast<IOleClientSite *>(site_); }
  IOleInPlaceSite *inPlaceSite() { return static_cast<IOleInPlaceSite *>(site_); }
  IOleInPlaceFrame *frame() { return static_cast<IOleInPlaceFrame *>(site_); }
  IDispatch *dispatch() { return static_cast<IDispatch *>(site_); }
  // The string is the text form of kFakeControlClsid, so creation reaches the registered factory;
  // success is judged only by whether control was set.
  bool CreateFake() {
    site_->CreateControl(L"{6B8D3C51-2E0A-4F4B-9C61-0D5A8F1E7A21}");
    return site_->control != nullptr;
  }

  HWND window_ = nullptr;
  BrowserHostSite *site_ = nullptr;
  FakeBrowserRegistration *registration_ = nullptr;  // needs OLE first
};

// Asks each of the four interfaces for every interface and expects the same pointer from all of
// them; IUnknown must map to the client-site pointer, because COM identity comparisons depend on
// it.
TEST_F(HostSiteTest, QueryInterfaceGivesTheSameAnswerThroughEveryInterface) {
  IUnknown *entries[] = {clientSite(), inPlaceSite(), frame(), dispatch()};
  struct Case {
    const IID *iid;
    void *expected;  // null: refused
  } cases[] = {
      {&IID_IOleClientSite, clientSite()},
      {&IID_IOleInPlaceSite, inPlaceSite()},
      {&IID_IOleInPlaceFrame, frame()},
      {&IID_IDispatch, dispatch()},
      {&IID_IUnknown, clientSite()},
      {&IID_IOleWindow, nullptr},
      {&IID_IOleInPlaceUIWindow, nullptr},
      {&IID_IOleContainer, nullptr},
      {&IID_IServiceProvider, nullptr},
  };
  for (IUnknown *entry : entries) {
    for (const Case &c : cases) {
      // Preset to a non-null value so a refusal is seen to write null.
      void *out = reinterpret_cast<void *>(0x1234);
      // A grant adds exactly one reference, which the Release returns, and a refusal adds none, so
      // the count is back at before in both branches.
      LONG before = site_->refCount;
      HRESULT hr = entry->QueryInterface(*c.iid, &out);
      EXPECT_EQ(out, c.expected);
      if (c.expected != nullptr) {
        EXPECT_EQ(hr, S_OK);
        EXPECT_EQ(site_->refCount, before + 1);
        static_cast<IUnknown *>(out)->Release();
      } else {
        EXPECT_EQ(hr, E_NOINTERFACE);
      }
      EXPECT_EQ(site_->refCount, before);
    }
    // A null out pointer is refused with E_POINTER and leaves the owner's single reference
    // untouched.
    EXPECT_EQ(entry->QueryInterface(IID_IOleClientSite, nullptr), E_POINTER);
    EXPECT_EQ(site_->refCount, 1);
  }
  // All interfaces share one counter: the AddRef through the client site gives 2, and the Release
  // through the frame brings it back to 1.
  EXPECT_EQ(clientSite()->AddRef(), 2u);
  EXPECT_EQ(frame()->Release(), 1u);
}

TEST_F(HostSiteTest, MethodResults) {
  RECT rect = {};
  SIZE size = {};
  MSG message = {};
  IMoniker *moniker = nullptr;
  IOleContainer *container = reinterpret_cast<IOleContainer *>(0x99);
  // Every call is made while the array is built, in order, and only compared afterwards; the name
  // tells which entry failed.
  struct Case {
    const char *name;
    HRESULT result;
    HRESULT expected;
  } cases[] = {
      {"SaveObject", clientSite()->SaveObject(), E_NOTIMPL},
      {"GetMoniker", clientSite()->GetMoniker(OLEGETMONIKER_ONLYIFTHERE, OLEWHICHMK_CONTAINER, &moniker), E_NOTIMPL},
      {"GetContainer", clientSite()->GetContainer(&container), E_NOINTERFACE},
      {"ShowObject", clientSite()->ShowObject(), S_OK},
      {"OnShowWindow", clientSite()->OnShowWindow(TRUE), S_OK},
      {"RequestNewObjectLayout", clientSite()->RequestNewObjectLayout(), E_NOTIMPL},
      {"site ContextSensitiveHelp", inPlaceSite()->ContextSensitiveHelp(TRUE), E_NOTIMPL},
      {"CanInPlaceActivate", inPlaceSite()->CanInPlaceActivate(), S_OK},
      {"OnInPlaceActivate", inPlaceSite()->OnInPlaceActivate(), S_OK},
      {"OnUIActivate", inPlaceSite()->OnUIActivate(), S_OK},
      {"Scroll", inPlaceSite()->Scroll(size), E_NOTIMPL},
      {"OnUIDeactivate", inPlaceSite()->OnUIDeactivate(FALSE), E_NOTIMPL},
      {"OnInPlaceDeactivate", inPlaceSite()->OnInPlaceDeactivate(), S_OK},
      {"DiscardUndoState", inPlaceSite()->DiscardUndoState(), E_NOTIMPL},
      {"DeactivateAndUndo", inPlaceSite()->DeactivateAndUndo(), E_NOTIMPL},
      {"OnPosRectChange", inPlaceSite()->OnPosRectChange(&rect), S_OK},
      {"frame ContextSensitiveHelp", frame()->ContextSensitiveHelp(FALSE), E_NOTIMPL},
      {"GetBorder", frame()->GetBorder(&rect), E_NOTIMPL},
      {"RequestBorderSpace", frame()->RequestBorderSpace(nullptr), E_NOTIMPL},
      {"SetBorderSpace", frame()->SetBorderSpace(nullptr), E_NOTIMPL},
      {"SetActiveObject", frame()->SetActiveObject(nullptr, nullptr), E_NOTIMPL},
      {"InsertMenus", frame()->InsertMenus(nullptr, nullptr), E_NOTIMPL},
      {"SetMenu", frame()->SetMenu(nullptr, nullptr, nullptr), E_NOTIMPL},
      {"RemoveMenus", frame()->RemoveMenus(nullptr), E_NOTIMPL},
      {"SetStatusText", frame()->SetStatusText(L"status"), S_OK},
      {"EnableModeless", frame()->EnableModeless(TRUE), E_NOTIMPL},
      {"TranslateAccelerator", frame()->TranslateAccelerator(&message, 0), S_OK},
      {"GetTypeInfoCount", dispatch()->GetTypeInfoCount(nullptr), E_NOTIMPL},
      {"GetTypeInfo", dispatch()->GetTypeInfo(0, 0, nullptr), E_NOTIMPL},
      {"Invoke", dispatch()->Invoke(-709 /* the user-mode ambient property */, IID_NULL, 0, DISPATCH_PROPERTYGET, nullptr, nullptr,
                                    nullptr, nullptr),
       DISP_E_MEMBERNOTFOUND},
  };
  for (const Case &c : cases) EXPECT_EQ(c.result, c.expected) << c.name;
  EXPECT_EQ(container, reinterpret_cast<IOleContainer *>(0x99));  // left untouched
  // None of these calls may keep a reference.
  EXPECT_EQ(site_->refCount, 1);

  // Whatever name is asked, it is unknown.
  LPOLESTR names[] = {const_cast<LPOLESTR>(L"UserMode"), const_cast<LPOLESTR>(L"Other")};
  // Preset to 7 so the test sees the site write DISPID_UNKNOWN into the first slot; only that slot
  // is checked.
  DISPID ids[2] = {7, 7};
  EXPECT_EQ(dispatch()->GetIDsOfNames(IID_NULL, names, 2, 0, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], DISPID_UNKNOWN);
}

TEST_F(HostSiteTest, GetWindowFollowsTheHostWindow) {
  for (IOleWindow *window : {static_cast<IOleWindow *>(inPlaceSite()), static_cast<IOleWindow *>(frame())}) {
    HWND out = nullptr;
    EXPECT_EQ(window->GetWindow(&out), S_OK);
    EXPECT_EQ(out, window_);
  }
  // Once the window is gone, both interfaces answer S_FALSE and leave the out value alone, so
  // their answer depends on the window still existing, not only on hostWindow being set.
  DestroyWindow(window_);
  for (IOleWindow *window : {static_cast<IOleWindow *>(inPlaceSite()), static_cast<IOleWindow *>(frame())}) {
    HWND out = reinterpret_cast<HWND>(0x77);
    EXPECT_EQ(window->GetWindow(&out), S_FALSE);
    EXPECT_EQ(out, reinterpret_cast<HWND>(0x77));
  }
}

TEST_F(HostSiteTest, WindowContextIsTheSiteItselfAndTheClientArea) {
  IOleInPlaceFrame *contextFrame = nullptr;
  IOleInPlaceUIWindow *document = reinterpret_cast<IOleInPlaceUIWindow *>(0x55);
  // Every out value starts as a wrong value, so each check below proves that the site wrote it.
  RECT position = {9, 9, 9, 9}, clip = {9, 9, 9, 9};
  OLEINPLACEFRAMEINFO info = {};
  // The caller's cb is 0, and the site sets it itself.
  info.cb = 0;
  info.fMDIApp = TRUE;
  info.cAccelEntries = 5;
  EXPECT_EQ(inPlaceSite()->GetWindowContext(&contextFrame, &document, &position, &clip, &info), S_OK);
  // The frame handed out carries its own reference, taking the count from 1 to 2; the query below
  // makes it 3.
  EXPECT_EQ(site_->refCount, 2);
  IOleInPlaceFrame *queried = nullptr;
  ASSERT_EQ(clientSite()->QueryInterface(IID_IOleInPlaceFrame, reinterpret_cast<void **>(&queried)), S_OK);
  EXPECT_EQ(queried, contextFrame);
  EXPECT_EQ(site_->refCount, 3);
  EXPECT_EQ(document, nullptr);
  RECT client;
  GetClientRect(window_, &client);
  EXPECT_TRUE(EqualRect(&position, &client));
  EXPECT_TRUE(EqualRect(&clip, &client));
  EXPECT_EQ(position.right, 300);
  EXPECT_EQ(position.bottom, 200);
  EXPECT_EQ(info.cb, sizeof(OLEINPLACEFRAMEINFO));
#ifndef _WIN64
  // On 32-bit builds the structure is five 4-byte fields (cb, fMDIApp, hwndFrame, haccel,
  // cAccelEntries), 5 × 4 = 20.
  EXPECT_EQ(info.cb, 20u);
#endif
  EXPECT_FALSE(info.fMDIApp);
  EXPECT_EQ(info.hwndFrame, window_);
  EXPECT_EQ(info.haccel, nullptr);
  EXPECT_EQ(info.cAccelEntries, 0u);
  // Both references keep the object alive.
  EXPECT_EQ(contextFrame->Release(), 2u);
  EXPECT_EQ(queried->Release(), 1u);
}

TEST_F(HostSiteTest, DrivesTheControlThroughItsLife) {
  ASSERT_TRUE(CreateFake());
  // Creation hands the control the site and then initialises it through IPersistStreamInit.
  EXPECT_EQ(config().Joined(), "SetClientSite(site) InitNew");
  EXPECT_EQ(config().heldSite, clientSite());
  EXPECT_EQ(site_->refCount, 2);  // the control holds the site

  config().log.clear();
  site_->SetControlRect(0, 0, 120, 80);
  site_->SetControlVisible(true);
  site_->ActivateControlUi(true);
  site_->ActivateControlUi(false);
  site_->SetControlVisible(false);
  // In the expected log, -5 is OLEIVERB_INPLACEACTIVATE, during which the fake asks for the window
  // context, -1 OLEIVERB_SHOW, -4 OLEIVERB_UIACTIVATE and -3 OLEIVERB_HIDE, sent with no
  // rectangle; nothing in the log comes from ActivateControlUi(false).
  EXPECT_EQ(config().Joined(),
            "SetObjectRects(0,0,120,80/0,0,120,80) DoVerb(-5,0,0,120,80,site) GetWindowContext "
            "DoVerb(-1,0,0,120,80,site) DoVerb(-4,0,0,120,80,site) DoVerb(-3,none,site)");
  EXPECT_EQ(config().siteWindow, window_);
  EXPECT_EQ(config().contextFrame, frame());
  EXPECT_EQ(config().contextFrameInfo.hwndFrame, window_);
  EXPECT_EQ(config().contextPosition.right, 300);
  EXPECT_EQ(site_->refCount, 2);  // the context frame was given back

  // GetControl returns an added reference, which is given back here so the control can still be
  // destroyed at close.
  IUnknown *control = site_->GetControl();
  ASSERT_EQ(control, site_->control);
  control->Release();

  config().log.clear();
  site_->CloseControl();
  // Close(1) is OLECLOSE_NOSAVE; the site is taken back before the in-place deactivations, and the
  // site's own release is the last reference, so the control's destructor logs last.
  EXPECT_EQ(config().Joined(), "Close(1) SetClientSite(none) UIDeactivate InPlaceDeactivate control.destroyed");
  EXPECT_EQ(site_->control, nullptr);
  EXPECT_EQ(site_->GetControl(), nullptr);
  // SetClientSite(none) returned the control's reference to the site.
  EXPECT_EQ(site_->refCount, 1);
  config().log.clear();
  site_->CloseControl();  // nothing left to close
  EXPECT_TRUE(config().log.empty());
}

// Each case refuses one interface. Without IOleObject there is no SetClientSite, InitNew, DoVerb
// or Close; without IOleInPlaceObject there is no SetObjectRects and no deactivation; without
// IPersistStreamInit there is no InitNew.
TEST_F(HostSiteTest, AControlWithoutItsInterfacesIsDrivenAsFarAsItGoes) {
  struct Case {
    bool oleObject, inPlaceObject, persist;
    const char *create, *use, *close;
  } cases[] = {
      {false, true, true, "", "SetObjectRects(1,2,3,4/1,2,3,4)", "UIDeactivate InPlaceDeactivate"},
      {true, false, true, "SetClientSite(site) InitNew", "DoVerb(-5,1,2,3,4,site) DoVerb(-1,1,2,3,4,site) DoVerb(-4,1,2,3,4,site)",
       "Close(1) SetClientSite(none)"},
      {true, true, false, "SetClientSite(site)",
       "SetObjectRects(1,2,3,4/1,2,3,4) DoVerb(-5,1,2,3,4,site) DoVerb(-1,1,2,3,4,site) DoVerb(-4,1,2,3,4,site)",
       "Close(1) SetClientSite(none) UIDeactivate InPlaceDeactivate"},
  };
  for (const Case &c : cases) {
    // Reset clears the previous case's log as well as its flags.
    config().Reset();
    config().oleObject = c.oleObject;
    config().inPlaceObject = c.inPlaceObject;
    config().persistStreamInit = c.persist;
    ASSERT_TRUE(CreateFake());
    EXPECT_EQ(config().Joined(), c.create);
    config().log.clear();
    site_->SetControlRect(1, 2, 3, 4);
    site_->SetControlVisible(true);
    site_->ActivateControlUi(true);
    // The fake's in-place activation asks the site for its context.
    std::string use;
    for (const std::string &e : config().log)
      if (e != "GetWindowContext") use += (use.empty() ? "" : " ") + e;
    EXPECT_EQ(use, c.use);
    config().log.clear();
    site_->CloseControl();
    // "control.destroyed" always ends the close log, with a separating space only when the close
    // part is not empty.
    EXPECT_EQ(config().Joined(), std::string(c.close) + (*c.close ? " " : "") + "control.destroyed");
    EXPECT_EQ(site_->refCount, 1);
  }
}

TEST_F(HostSiteTest, NoControlWhenTheClassCannotBeHad) {
  // An unregistered ProgID, an unregistered well-formed class identifier and malformed text: none
  // yields a control, and the calls that follow must then do nothing harmful.
  for (const wchar_t *name : {L"Zol.NoSuchControl", L"{00000000-1111-2222-3333-444444444444}", L"{broken"}) {
    site_->CreateControl(name);
    EXPECT_EQ(site_->control, nullptr);
    site_->SetControlVisible(true);
    site_->ActivateControlUi(true);
    site_->SetControlRect(0, 0, 5, 6);
    site_->CloseControl();
  }
  // The rectangle is still stored on the site without a control, and createdControls at 0 shows
  // the factory was never reached.
  EXPECT_EQ(site_->posRect.right, 5);
  EXPECT_EQ(config().createdControls, 0);
}

// The last reference to the site releases a control that was never closed.
TEST_F(HostSiteTest, ReleasingTheLastReferenceReleasesTheControl) {
  config().oleObject = false;  // so the control holds no reference to the site
  ASSERT_TRUE(CreateFake());
  EXPECT_EQ(config().liveControls, 1);
  // With no reference held by the control, the owner's is the last: the site is destroyed and
  // releases the control with it; site_ is cleared so TearDown skips it.
  EXPECT_EQ(site_->Release(), 0u);
  site_ = nullptr;
  EXPECT_EQ(config().liveControls, 0);
}

// The control may keep the site after the owner let go; the site then lives
// until the control releases it.
TEST_F(HostSiteTest, TheSiteOutlivesItsOwnerWhileTheControlHoldsIt) {
  // After creation the site has two references, the owner's and the control's.
  ASSERT_TRUE(CreateFake());
  IUnknown *control = site_->GetControl();
  EXPECT_EQ(site_->Release(), 1u);  // the owner's reference
  BrowserHostSite *site = site_;
  site_ = nullptr;
  EXPECT_EQ(site->refCount, 1);
  // The control lets go of its site, which frees it and, with it, the
  // site's reference to the control.
  IOleObject *object = nullptr;
  // SetClientSite(nullptr) drops the last reference to the site, which frees it; the control stays
  // alive only because of the reference GetControl gave the test, released below.
  ASSERT_EQ(control->QueryInterface(IID_IOleObject, reinterpret_cast<void **>(&object)), S_OK);
  object->SetClientSite(nullptr);
  object->Release();
  EXPECT_EQ(config().liveControls, 1);
  control->Release();
  EXPECT_EQ(config().liveControls, 0);
}

}  // namespace
