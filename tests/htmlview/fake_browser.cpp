/*
 * Implements the fake control, its document and the class factory that makes them, with every
 * flag, counter and log kept in the one process-wide FakeBrowserConfig. The factory is a static
 * object registered with CoRegisterClassObject, and each CreateInstance makes a new FakeControl.
 * Each control answers QueryInterface by the config flags, appends each call it receives as text
 * that tests compare through Joined or Logged, and holds its client site as a counted reference.
 * It lets go of that site on SetClientSite(nullptr) or when it is destroyed. get_Document and
 * get_ReadyState count down config counters, and each document handed out is a new FakeDocument
 * counted in liveDocuments.
 */
#include "fake_browser.h"

#include <stdio.h>

const CLSID kFakeControlClsid = {0x6b8d3c51, 0x2e0a, 0x4f4b, {0x9c, 0x61, 0x0d, 0x5a, 0x8f, 0x1e, 0x7a, 0x21}};
const CLSID kWebBrowserClsid = {0x8856f961, 0x340a, 0x11d0, {0xa9, 0x6b, 0x00, 0xc0, 0x4f, 0xd7, 0x05, 0xa2}};
const CLSID kHtmlDocumentClsid = {0x25336920, 0x03f9, 0x11cf, {0x8f, 0xd0, 0x00, 0xaa, 0x00, 0x68, 0x6f, 0x13}};

// A function-local static: one config for the whole process, built on first use, so it survives
// from one control and one test to the next until Reset is called.
FakeBrowserConfig &FakeBrowserConfig::Get() {
  static FakeBrowserConfig config;
  return config;
}

// A linear search for an exact match anywhere in the log; order and repeats are ignored.
bool FakeBrowserConfig::Logged(const std::string &entry) const {
  for (const std::string &e : log)
    if (e == entry) return true;
  return false;
}

// Entries are joined by single spaces, and an empty log gives an empty string, which tests compare
// with "" to mean no calls.
std::string FakeBrowserConfig::Joined() const {
  std::string all;
  for (const std::string &e : log) all += (all.empty() ? "" : " ") + e;
  return all;
}

namespace {

FakeBrowserConfig &Config() { return FakeBrowserConfig::Get(); }
void Log(const std::string &entry) { Config().log.push_back(entry); }

// A null rectangle prints as "none", as in the expected hide verb "DoVerb(-3,none,site)".
std::string RectText(const RECT *r) {
  if (r == nullptr) return "none";
  char text[64];
  snprintf(text, sizeof text, "%ld,%ld,%ld,%ld", long(r->left), long(r->top), long(r->right), long(r->bottom));
  return text;
}

// A document that answers IDispatch and, only while documentPersist is set, IPersistStreamInit;
// its InitNew and Load results come from the config.
class FakeDocument final : public IDispatch, public PersistStreamInitStubs {
 public:
  FakeDocument() { Config().liveDocuments++; }
  ~FakeDocument() { Config().liveDocuments--; }
  STDMETHODIMP QueryInterface(REFIID riid, void **out) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch)) {
      *out = static_cast<IDispatch *>(this);
    } else if (IsEqualIID(riid, IID_IPersistStreamInit) && Config().documentPersist) {
      *out = static_cast<IPersistStreamInit *>(this);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    // A granted interface carries one added reference for the caller; a refusal writes null and
    // adds none.
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  // Deletes itself when the count reaches zero; refs_ starts at 1, so whoever calls new owns the
  // first reference.
  STDMETHODIMP_(ULONG) Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  STDMETHODIMP GetTypeInfoCount(UINT *) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *, EXCEPINFO *, UINT *) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP InitNew() override {
    Log("document.InitNew");
    return Config().documentInitNew;
  }
  STDMETHODIMP Load(LPSTREAM stream) override {
    Log("document.Load");
    // Cleared first, so loadedBytes holds only the last stream loaded.
    Config().loadedBytes.clear();
    unsigned char buffer[4096];
    ULONG got = 0;
    // Reads in 4096-byte pieces until Read fails or returns nothing; a 5000-byte stream arrives as
    // 4096, then 904, then 0, which ends the loop.
    while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &got)) && got > 0)
      Config().loadedBytes.insert(Config().loadedBytes.end(), buffer, buffer + got);
    return Config().documentLoad;
  }

 private:
  ULONG refs_ = 1;
};

// The fake control: one object behind IOleObject, IOleInPlaceObject, IPersistStreamInit and
// IWebBrowser2, each of which the config can refuse.
class FakeControl final : public OleObjectStubs,
                          public InPlaceObjectStubs,
                          public PersistStreamInitStubs,
                          public WebBrowserStubs {
 public:
  FakeControl() {
    Config().liveControls++;
    Config().createdControls++;
  }
  // A site still held at destruction is released here, so a control that was never told to let go
  // still gives its reference back; "control.destroyed" is always the last entry a control logs.
  ~FakeControl() {
    if (site_ != nullptr) site_->Release();
    Config().liveControls--;
    Log("control.destroyed");
  }

  STDMETHODIMP QueryInterface(REFIID riid, void **out) override {
    const FakeBrowserConfig &c = Config();
    // IUnknown is always granted, through the IOleObject base, even when IOleObject itself is
    // refused; IDispatch is granted through IWebBrowser2 only while webBrowser is set.
    if (IsEqualIID(riid, IID_IUnknown)) {
      *out = static_cast<IOleObject *>(this);
    } else if (IsEqualIID(riid, IID_IOleObject) && c.oleObject) {
      *out = static_cast<IOleObject *>(this);
    } else if (IsEqualIID(riid, IID_IOleInPlaceObject) && c.inPlaceObject) {
      *out = static_cast<IOleInPlaceObject *>(this);
    } else if (IsEqualIID(riid, IID_IPersistStreamInit) && c.persistStreamInit) {
      *out = static_cast<IPersistStreamInit *>(this);
    } else if ((IsEqualIID(riid, IID_IWebBrowser2) || IsEqualIID(riid, IID_IDispatch)) && c.webBrowser) {
      *out = static_cast<IWebBrowser2 *>(this);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }

  // ---- IOleObject ----
  STDMETHODIMP SetClientSite(IOleClientSite *site) override {
    Log(site != nullptr ? "SetClientSite(site)" : "SetClientSite(none)");
    // The new site gets its reference before the old one is released, so passing the same site
    // twice never frees it in between.
    if (site != nullptr) site->AddRef();
    if (site_ != nullptr) site_->Release();
    site_ = site;
    Config().heldSite = site;
    return S_OK;
  }
  STDMETHODIMP DoVerb(LONG verb, LPMSG message, IOleClientSite *site, LONG, HWND parent, LPCRECT rect) override {
    // ",site" means the site passed is the one held through SetClientSite, ",other" means it is
    // not, and ",msg" appears only when a message came with the call.
    Log("DoVerb(" + std::to_string(verb) + "," + RectText(rect) + (site == site_ ? ",site" : ",other") +
        (message == nullptr ? "" : ",msg") + ")");
    // Only OLEIVERB_INPLACEACTIVATE (-5) calls back into the site; the other verbs are only
    // logged.
    if (verb == OLEIVERB_INPLACEACTIVATE) ActivateInPlace(site, parent);
    return S_OK;
  }
  STDMETHODIMP Close(DWORD option) override {
    Log("Close(" + std::to_string(option) + ")");
    return S_OK;
  }

  // ---- IOleInPlaceObject ----
  STDMETHODIMP SetObjectRects(LPCRECT position, LPCRECT clip) override {
    Log("SetObjectRects(" + RectText(position) + "/" + RectText(clip) + ")");
    return S_OK;
  }
  STDMETHODIMP UIDeactivate() override {
    Log("UIDeactivate");
    return S_OK;
  }
  STDMETHODIMP InPlaceDeactivate() override {
    Log("InPlaceDeactivate");
    return S_OK;
  }

  // ---- IPersistStreamInit ----
  STDMETHODIMP InitNew() override {
    Log("InitNew");
    return S_OK;
  }

  // ---- IWebBrowser2 ----
  STDMETHODIMP put_Offline(VARIANT_BOOL offline) override {
    Log("put_Offline(" + std::to_string(offline) + ")");
    return S_OK;
  }
  STDMETHODIMP Navigate(BSTR url, VARIANT *, VARIANT *, VARIANT *, VARIANT *) override {
    std::string narrow;
    for (const wchar_t *p = url; p != nullptr && *p != 0; p++) narrow += char(*p);
    Log("Navigate(" + narrow + ")");
    return S_OK;
  }
  STDMETHODIMP get_Document(IDispatch **document) override {
    // A positive count falls by one per call, and -1 is never decremented, so it never yields a
    // document; with 2, the first two calls return S_FALSE with null and the third returns a
    // document.
    int &after = Config().documentAfterTries;
    *document = nullptr;
    if (after != 0) {
      if (after > 0) after--;
      // Something for the wait to dispatch, as a loading browser would have.
      if (parent_ != nullptr) PostMessageW(parent_, WM_NULL, 0, 0);
      return S_FALSE;
    }
    Log("get_Document");
    *document = static_cast<IDispatch *>(new FakeDocument());
    return S_OK;
  }
  STDMETHODIMP get_ReadyState(READYSTATE *state) override {
    // With 2, the first two calls report READYSTATE_INTERACTIVE and every later call reports
    // READYSTATE_COMPLETE.
    int &after = Config().completeAfterTries;
    if (after > 0) {
      after--;
      *state = READYSTATE_INTERACTIVE;
    } else {
      *state = READYSTATE_COMPLETE;
    }
    return S_OK;
  }
  STDMETHODIMP ExecWB(OLECMDID command, OLECMDEXECOPT option, VARIANT *in, VARIANT *out) override {
    Log("ExecWB(" + std::to_string(int(command)) + "," + std::to_string(int(option)) + (out == nullptr ? ")" : ",out)"));
    // A plain struct copy of the VARIANT: a BSTR or interface inside it is not duplicated.
    if (in != nullptr) Config().zoomArgument = *in;
    return S_OK;
  }

 private:
  // What a control does when activated in place: asks its site for the
  // window and the window context, and tells it that it is active.
  void ActivateInPlace(IOleClientSite *site, HWND parent) {
    // Kept for get_Document, which posts to this window.
    parent_ = parent;
    IOleInPlaceSite *inPlace = nullptr;
    // A site that refuses IOleInPlaceSite ends the activation with no further calls.
    if (site == nullptr || FAILED(site->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void **>(&inPlace))))
      return;
    FakeBrowserConfig &c = Config();
    if (inPlace->CanInPlaceActivate() == S_OK) {
      inPlace->OnInPlaceActivate();
      inPlace->GetWindow(&c.siteWindow);
      // Preset to a non-null value so the log shows "(document!)" if the site fails to write null
      // into it.
      IOleInPlaceUIWindow *document = reinterpret_cast<IOleInPlaceUIWindow *>(1);
      // cb is set before the call, as a caller of GetWindowContext does.
      c.contextFrameInfo.cb = sizeof(OLEINPLACEFRAMEINFO);
      inPlace->GetWindowContext(&c.contextFrame, &document, &c.contextPosition, &c.contextClip,
                                &c.contextFrameInfo);
      Log(std::string("GetWindowContext") + (document == nullptr ? "" : "(document!)"));
      // The frame's added reference is given back at once; the config keeps only the pointer, for
      // comparison.
      if (c.contextFrame != nullptr) c.contextFrame->Release();
    }
    inPlace->Release();
  }

  ULONG refs_ = 1;
  IOleClientSite *site_ = nullptr;
  HWND parent_ = nullptr;
};

// A static factory whose AddRef and Release return fixed values and count nothing, so its lifetime
// is that of the program.
class FakeFactory final : public IClassFactory {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void **out) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
      *out = static_cast<IClassFactory *>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP CreateInstance(IUnknown *outer, REFIID riid, void **out) override {
    *out = nullptr;
    // Aggregation is refused before any control is made, so createdControls stays unchanged.
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    FakeControl *control = new FakeControl();
    // The control starts with one reference, the query adds one for the caller, and the Release
    // drops the first. For a refused interface the count falls to zero, so the control is
    // destroyed at once, logging "control.destroyed" after being counted as created.
    HRESULT hr = control->QueryInterface(riid, out);
    control->Release();
    return hr;
  }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

// The one factory behind every registration.
FakeFactory factory;

}  // namespace

FakeBrowserRegistration::FakeBrowserRegistration(const CLSID &clsid) {
  // A failed registration leaves cookie_ at 0, so ok() reports false and the destructor revokes
  // nothing.
  if (FAILED(CoRegisterClassObject(clsid, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_)))
    cookie_ = 0;
}

FakeBrowserRegistration::~FakeBrowserRegistration() {
  if (cookie_ != 0) CoRevokeClassObject(cookie_);
}
